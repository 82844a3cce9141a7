// Where a figure meant for a window goes: the window where a display is
// open and gnuplot has the window terminal, else a PNG file beside its
// script, written before the plot returns, and the console says where.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/process.hpp"
#include "statistics/gnuplot_figure.hpp"
#include "statistics/gnuplot_support.hpp"

namespace vorozo {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

// DISPLAY as given (unset for null) and WAYLAND_DISPLAY unset while the
// object lives.
class ScopedDisplay {
 public:
  explicit ScopedDisplay(const char* display) {
    set("DISPLAY", display);
    set("WAYLAND_DISPLAY", nullptr);
  }
  ~ScopedDisplay() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  ScopedDisplay(const ScopedDisplay&) = delete;
  ScopedDisplay& operator=(const ScopedDisplay&) = delete;

 private:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// Width and height of a PNG file's header; {0, 0} when it is not one.
std::pair<int, int> png_size(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  const auto word = [&](std::size_t at) {
    int v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v * 256 + static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {word(16), word(20)};
}

bool gnuplot_has_window_terminal() {
  return run_program({"gnuplot", "-e", "set term wxt"}).succeeded();
}

class GnuplotScreenTest : public test::InWorkingFolder {
 protected:
  GnuplotScreenTest() { set_gnuplot_screen(GnuplotScreen::kDetect); }
};

TEST_F(GnuplotScreenTest, WithoutAWindowTheFigureIsAPngBesideItsScript) {
  if (const std::string missing = test::missing_tool("gnuplot", "gnuplot-nox"); !missing.empty()) {
    FAIL() << missing;
  }
  std::filesystem::create_directories(dir_ / "figs");
  struct Case {
    const char* display;  // null: unset
    const char* stem;     // null: a numbered script in the working folder
    bool persist;
    const char* script;
    const char* picture;
  };
  const Case cases[] = {
      {nullptr, nullptr, true, "gnuplot_1.plt", "gnuplot_1.png"},
      {nullptr, "figs/fit", false, "figs/fit.plt", "figs/fit.png"},
      // A display, but a gnuplot without the window terminal.
      {":97", "figs/open", true, "figs/open.plt", "figs/open.png"},
  };
  const bool window_terminal = gnuplot_has_window_terminal();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    if (c.display != nullptr && window_terminal) continue;  // would try that display
    const ScopedDisplay display(c.display);
    console_.clear();
    GPF figure;
    if (c.stem) {
      figure.set_filename_gpf(c.stem, true);
    } else {
      figure.set_numbered_filename_gpf();
    }
    figure.set_persist_gpf(c.persist ? "on" : "off");
    figure.set_title_gpf("levels");
    const std::vector<double> x{1.0, 2.0, 3.0};
    const std::vector<double> y{0.5, -1.0, 2.0};
    figure.plot_vectors_gpf(x, y);
    const std::string text = script(c.script);
    EXPECT_THAT(text, HasSubstr("reset\nset term pngcairo font \"Arial,10\" size 1024,768\n"
                                "set output \"" +
                                std::string(c.picture) + "\"\n"));
    // Ended, not left reading the console.
    EXPECT_THAT(text, EndsWith("e\nq\n"));
    EXPECT_EQ(console_.transcript(), " gnuplot figure: " + (dir_ / c.picture) + "\n");
    ASSERT_TRUE(exists(c.picture));
    EXPECT_EQ(png_size(script(c.picture)), std::make_pair(1024, 768));
  }
}

TEST_F(GnuplotScreenTest, AFileTerminalIsKeptWithoutADisplay) {
  const ScopedDisplay display(nullptr);
  test::StandInGnuplot gnuplot;
  set_gnuplot_screen(GnuplotScreen::kDetect);
  GPF figure;
  figure.set_filename_gpf("chart", true);
  figure.set_data_extension_gpf(".eps");
  figure.plot_vectors_gpf(std::vector<double>{1.0, 2.0}, std::vector<double>{3.0, 4.0});
  EXPECT_THAT(script("chart.plt"), HasSubstr("reset\nset term postscript eps"));
  EXPECT_THAT(script("chart.plt"), ::testing::Not(HasSubstr("pngcairo")));
  EXPECT_THAT(gnuplot.arguments(), ::testing::ElementsAre("chart.plt"));
  EXPECT_EQ(console_.transcript(), "");
}

}  // namespace
}  // namespace vorozo
