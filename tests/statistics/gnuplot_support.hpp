// What the figure tests share: a working folder of their own (scripts are
// written there), a recording console, and a stand-in `gnuplot` first on
// PATH that records its argument vector.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "statistics/gnuplot_figure.hpp"
#include "support/test_support.hpp"

namespace vorozo::test {

// The figures meant for a window drawn as the given choice says while the
// object lives, then as found on the machine.
class ScopedGnuplotScreen {
 public:
  explicit ScopedGnuplotScreen(GnuplotScreen screen) { set_gnuplot_screen(screen); }
  ~ScopedGnuplotScreen() { set_gnuplot_screen(GnuplotScreen::kDetect); }
  ScopedGnuplotScreen(const ScopedGnuplotScreen&) = delete;
  ScopedGnuplotScreen& operator=(const ScopedGnuplotScreen&) = delete;
};

// Every test runs in a new empty working folder with a recording console,
// its figures meant for a window written for one.
class InWorkingFolder : public ::testing::Test {
 protected:
  ScopedGnuplotScreen window_{GnuplotScreen::kWindow};
  TempDir dir_;
  WorkingDirectory cwd_{dir_.path()};
  RecordingConsole console_;
  ScopedConsole scoped_console_{console_};

  std::string script(const std::string& name) const { return read_file(dir_ / name); }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }
};

// A script object to write into, for the writers that take one.
struct GnuplotScriptText {
  TempDir dir;
  GnuplotScript script = *GnuplotScript::open(dir / "script.plt");
  const std::string& written() { return script.text(); }
};

// A `gnuplot` that writes its arguments, one a line, to a record file (whole,
// by a rename, so a reader never sees half of it) and exits with the given
// status. First on PATH while the object lives, and taken for one that
// draws in a window, so that a figure meant for a window keeps its terminal.
class StandInGnuplot {
 public:
  explicit StandInGnuplot(int exit_status = 0) {
    set_gnuplot_screen(GnuplotScreen::kWindow);
    const std::string program = tools_ / "gnuplot";
    write_file(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record_ + ".part'\nmv '" +
                            record_ + ".part' '" + record_ + "'\nexit " +
                            std::to_string(exit_status) + "\n");
    ::chmod(program.c_str(), 0755);
    path_ = std::make_unique<ProgramPath>(tools_.path());
  }
  ~StandInGnuplot() { set_gnuplot_screen(GnuplotScreen::kDetect); }
  StandInGnuplot(const StandInGnuplot&) = delete;
  StandInGnuplot& operator=(const StandInGnuplot&) = delete;

  bool ran() const { return std::filesystem::exists(record_); }
  // The arguments after the program name; waits for a run started without
  // waiting.
  std::vector<std::string> arguments() const {
    std::vector<std::string> args;
    if (!wait_for_file(record_)) return args;
    const std::string text = read_file(record_);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      args.push_back(text.substr(start, end - start));
    }
    return args;
  }
  void forget() { std::filesystem::remove(record_); }

 private:
  TempDir tools_{"vorozo-gnuplot-"};
  std::string record_ = tools_ / "arguments";
  std::unique_ptr<ProgramPath> path_;
};

}  // namespace vorozo::test
