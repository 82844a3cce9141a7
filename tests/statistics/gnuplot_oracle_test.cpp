// gnuplot itself as the oracle: every kind of script runs with the png
// terminal, ends with status 0 and draws a 1024 x 768 image; titles and
// names built to run commands draw their image and run nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "statistics/gnuplot_figure.hpp"
#include "statistics/gnuplot_support.hpp"

namespace vorozo {
namespace {

// Runs the figures' scripts through the installed gnuplot and judges the outcome by the console
// transcript, which stays empty on success, and by the picture that was drawn. A test fills a GPF,
// usually one from png_figure, calls a plot and then reads both. SetUp looks for the two tools
// first; a missing one fails the test, and that failure keeps the test body from running. Figures
// write into the fixture's working folder, so a bare file name and the same name under dir_ mean
// one file.
class GnuplotOracleTest : public test::InWorkingFolder {
 protected:
  void SetUp() override {
    for (const char* tool : {"gnuplot", "identify"}) {
      const std::string missing =
          test::missing_tool(tool, std::string(tool) == "gnuplot" ? "gnuplot-nox" : "imagemagick");
      if (!missing.empty()) GTEST_FAIL() << missing;
    }
  }

  // A figure that writes stem.plt, runs it and draws stem.png.
  static GPF png_figure(const std::string& stem) {
    GPF figure;
    // The second argument asks for the script to be run; without it the script is only written and
    // no image would appear.
    figure.set_filename_gpf(stem, true);
    figure.set_data_extension_gpf(".png");
    return figure;
  }

  // The image's format and size as identify reports them.
  std::string image(const std::string& name) {
    // The bracketed text can equal no expected size, so a missing image shows up as a mismatch
    // that names the file.
    if (!exists(name)) return "(no image " + name + ")";
    return test::run_tool({"identify", "-format", "%m %w %h", dir_ / name}, "imagemagick").output;
  }
};

TEST_F(GnuplotOracleTest, EveryKindOfScriptDrawsItsImage) {
  const std::vector<double> x = linspace(1, 10, 30);
  std::vector<double> y(x.size()), y2(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    y[i] = std::sin(x[i]) + 2;
    y2[i] = std::log(x[i]) + 1;
  }
  // The pair plots leave out -99999, so this point vanishes there. The arrays below keep it, and
  // its double, -199998, is too wide for their 14-character field, so gnuplot also meets a row of
  // asterisks.
  y[3] = -99999.0;
  GPF_VECTOR a, b;
  a.x = x;
  a.y = y;
  a.line_spec = "with lines title 'a \"b\"' axes x1y2";
  b.x = x;
  b.y = y2;
  // The marker is copied from the data, so it compares equal to that one point and leaves it out.
  b.missing_value = y2[5];
  const std::vector<GPF_VECTOR> curves{a, b};
  const std::vector<GPF_VECTOR> none;
  // The unset reference is passed over, so b becomes the first item of the command and a the
  // second.
  const std::vector<const GPF_VECTOR*> refs{nullptr, &b, &a};
  std::vector<double> columns(x.size() * 3);
  // Column-major: row i of column j sits at i + j * rows, and column j holds y times j + 1.
  for (std::size_t j = 0; j < 3; ++j)
    for (std::size_t i = 0; i < x.size(); ++i) columns[i + j * x.size()] = y[i] * (j + 1.0);
  // Two styles for three columns, so the last column is drawn without a style of its own.
  const std::vector<std::string> styles{"with lines title 'one'", "with points"};
  Matrix gx, gy;
  const std::vector<double> xgv{-2, 2, 0.25};
  ASSERT_EQ(meshgrid(gx, gy, xgv), 0);
  // The copy gives gz the shape of the grid; its values are overwritten next.
  Matrix gz = gx;
  for (std::size_t k = 0; k < gz.values.size(); ++k)
    gz.values[k] = std::exp(-(gx.values[k] * gx.values[k] + gy.values[k] * gy.values[k]));
  std::vector<double> u(x.size(), 0.3), v(x.size(), -0.2);
  const std::vector<double> hx = linspace(0, 1, 12);
  const std::vector<double> hy = linspace(0, 2, 8);
  std::vector<double> hz(hx.size() * hy.size());
  std::vector<std::uint8_t> hmask(hz.size(), 0xFF);
  for (std::size_t k = 0; k < hz.size(); ++k) hz[k] = std::sin(0.3 * static_cast<double>(k));
  // Cells 0, 7, ... 91 are masked, 14 of the 96. The others hold 0xFF, which counts as true like
  // any nonzero byte.
  for (std::size_t k = 0; k < hz.size(); k += 7) hmask[k] = 0;  // masked cells

  // The stem names the script, the image and the title, so it must differ from case to case.
  struct Case {
    const char* stem;
    std::function<void(GPF&)> plot;
  };
  // The lambdas capture the data above by reference, so those locals must outlive this list.
  const std::vector<Case> cases{
      {"vectors", [&](GPF& f) { f.plot_vectors_gpf(x, y, "with lines", x, y2, "title 'log'"); }},
      {"x_alone", [&](GPF& f) { f.plot_vectors_gpf(y); }},
      {"semilogx", [&](GPF& f) { f.semilogx_gpf(x, y); }},
      {"semilogy", [&](GPF& f) { f.semilogy_gpf(x, y); }},
      {"loglog", [&](GPF& f) { f.loglog_gpf(x, y, {}, x, y2); }},
      {"curves", [&](GPF& f) { f.plot_curves_gpf(curves); }},
      {"curve_sets", [&](GPF& f) { f.plot_curve_sets_gpf(none, curves, curves); }},
      {"curve_refs", [&](GPF& f) { f.plot_curve_refs_gpf(refs); }},
      {"arrays",
       [&](GPF& f) {
         f.plot_arrays_gpf(x, {columns, x.size(), 3});
       }},
      {"arrays_styles",
       [&](GPF& f) {
         f.plot_arrays_gpf(x, {columns, x.size(), 3}, styles);
       }},
      {"surface", [&](GPF& f) { f.splot_gpf(gx.view(), gy.view(), gz.view(), "with lines"); }},
      {"surface_x", [&](GPF& f) { f.splot_gpf(gz.view()); }},
      {"field", [&](GPF& f) { f.plot_vector_field_gpf(x, y, u, v, 2.0, "title 'w'"); }},
      {"heat_map",
       [&](GPF& f) {
         f.plot_heat_map_gpf(hx, hy, {hz, 12, 8}, {hmask, 12, 8});
       }},
      {"given", [&](GPF& f) { f.run_script_gpf(f.options + ";plot sin(x) title 'given'"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stem);
    // The transcript accumulates, so a message left from an earlier case would fail this one.
    console_.clear();
    GPF figure = png_figure(c.stem);
    figure.set_title_gpf(std::string("kind ") + c.stem);
    figure.set_xlabel_gpf("x");
    figure.set_ylabel_gpf("y");
    figure.set_zlabel_gpf("z");
    // The format is handed over with its own quotes, unlike the title and labels.
    figure.set_xformat_gpf("\"%.1f\"");
    figure.set_options_gpf("set grid;set key left");
    if (std::string(c.stem) == "given") {
      // A given script has no preamble: it names its terminal itself.
      figure.options = "set term png size 1024,768;set output \"given.png\"";
    }
    c.plot(figure);
    EXPECT_EQ(console_.transcript(), "");  // gnuplot ended with 0
    EXPECT_EQ(image(std::string(c.stem) + ".png"), "PNG 1024 768");
  }

  // The eps terminal draws a PostScript file.
  GPF eps;
  eps.set_filename_gpf("eps", true);
  eps.set_data_extension_gpf(".eps");
  eps.plot_vectors_gpf(x, y);
  EXPECT_EQ(console_.transcript(), "");
  // The script helper returns the text of a named file, here the drawing itself, so identify is
  // not needed.
  EXPECT_THAT(script("eps.eps"), ::testing::StartsWith("%!PS-Adobe"));
}

TEST_F(GnuplotOracleTest, GnuplotErrorsReachTheConsoleAsOneLine) {
  GPF figure = png_figure("broken");
  figure.set_options_gpf("set nosuchoption");
  const std::vector<double> x{1, 2};
  figure.plot_vectors_gpf(x, x);
  // The pattern must match the whole transcript, so any further output fails too, and the first
  // digit rules out status 0.
  EXPECT_THAT(console_.transcript(),
              ::testing::MatchesRegex(" gnuplot failed on the script broken.plt: exit status "
                                      "[1-9][0-9]* \\(.*\\)\n"));
}

TEST_F(GnuplotOracleTest, TitlesAndNamesCannotRunCommands) {
  const std::vector<double> x{1, 2, 3};
  // The embedded commands would create these two files, so their absence at the end shows that
  // none ran.
  const std::string sentinel = dir_ / "sentinel";
  const std::string other = dir_ / "other";

  GPF figure = png_figure("title");
  // The title combines a backquoted command, quotes and a line break, each of which has a meaning
  // in a gnuplot script.
  figure.set_title_gpf("`touch " + sentinel + "` \"quoted\"\nsecond line; !touch " + other);
  figure.set_xlabel_gpf("x `touch " + sentinel + "`");
  figure.plot_vectors_gpf(x, x);
  EXPECT_EQ(console_.transcript(), "");
  EXPECT_EQ(image("title.png"), "PNG 1024 768");

  // A station-like name passed through the options inside a label.
  const std::string station = "\"; ! touch " + sentinel + "; \"";
  GPF label = png_figure("label");
  // Options go into the script as commands, so the caller has to escape text placed inside a
  // quoted string.
  label.set_options_gpf("set label \"" + escape_gnuplot_text(station) +
                        "\" at graph 0.5, graph 0.5");
  label.plot_vectors_gpf(x, x);
  EXPECT_EQ(console_.transcript(), "");
  EXPECT_EQ(image("label.png"), "PNG 1024 768");

  // A script and output name with blanks, quotes and ";".
  const std::string stem = "a b\"c;d 'e' `touch sentinel`";
  // The command inside this name uses a relative path, which leads to the same sentinel file in
  // the working folder.
  GPF named = png_figure(stem);
  named.plot_vectors_gpf(x, x);
  EXPECT_EQ(console_.transcript(), "");
  EXPECT_EQ(image(stem + ".png"), "PNG 1024 768");

  // Checked once after the three figures, as they share these files.
  EXPECT_FALSE(std::filesystem::exists(sentinel));
  EXPECT_FALSE(std::filesystem::exists(other));
}

}  // namespace
}  // namespace vorozo
