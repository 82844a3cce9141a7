/*
 * Runs real programs through the process helpers and checks what comes back: exit status, captured
 * output, errors, operand spelling and the life of temporary files. The children are ordinary Unix
 * tools such as sh, cat and printf, and process_gone reads /proc, so the tests count on a Linux
 * system. Tests that write files do so inside a TemporaryDirectory, whose destructor removes them.
 */
#include "core/process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace vorozo {
namespace {

using ::testing::HasSubstr;

TEST(RunProgram, ArgumentsReachTheProgramAsTheyStand) {
  // Shell syntax in an argument is text: nothing expands, nothing else runs.
  const std::string tricky = "a;b $(echo no) `echo no` \"q\" 'q' > out * \\";
  // printf's %s copies its argument without reading the backslashes in it, so any change in the
  // output comes from how the argument was passed.
  const ProgramResult r = run_program({"printf", "%s|%s", tricky, ""});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.output, tricky + "|");
}

TEST(RunProgram, ExitStatusSignalAndBothStreamsAreKept) {
  EXPECT_EQ(run_program({"sh", "-c", "exit 3"}).exit_status, 3);
  EXPECT_TRUE(run_program({"true"}).succeeded());
  // $$ is the shell's own process id, so the shell dies by SIGTERM (15) instead of exiting; the
  // expected status is 128 + 15 = 143.
  EXPECT_EQ(run_program({"sh", "-c", "kill -TERM $$"}).exit_status, 128 + 15);
  // The lines keep this order only if both streams end in one place as they are written; two
  // buffers joined afterwards would move "err" to one end.
  const ProgramResult r = run_program({"sh", "-c", "echo out; echo err >&2; echo more"});
  EXPECT_EQ(r.output, "out\nerr\nmore\n");
}

TEST(RunProgram, StandardInputIsEmptySoNothingWaits) {
  // Without operands cat reads until end of input, so with an inherited terminal this call would
  // block.
  const ProgramResult r = run_program({"cat"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.output, "");
}

TEST(RunProgram, OutputCanGoToTheHostStreams) {
  ProgramOptions options;
  options.capture_output = false;
  const ProgramResult r = run_program({"true"}, options);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.output, "");
}

TEST(RunProgram, MissingProgramOrEmptyVectorIsAnError) {
  EXPECT_THROW(run_program({}), ArgumentError);
  // EXPECT_THROW would not give access to the message, which has to name the program that could
  // not be started.
  try {
    run_program({"vorozo-no-such-program-xyz", "a"});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("vorozo-no-such-program-xyz"));
  }
}

// True once the process is gone from the process table: ended and reaped.
bool process_gone(long pid) {
  return !std::filesystem::exists("/proc/" + std::to_string(pid));
}

TEST(StartProgram, ReturnsAtOnceAndTheEndedProgramIsReaped) {
  TemporaryDirectory dir("vorozo-test-");
  // After the script, sh -c takes the next argument as $0; the extra "sh" fills that place, so go
  // and done become $1 and $2.
  const std::string go = dir.file("go");
  const std::string done = dir.file("done");
  // The program waits for a file that only appears after start_program has
  // returned, so the call cannot have waited for it.
  const long pid = start_program(
      {"sh", "-c", "while [ ! -e \"$1\" ]; do sleep 0.01; done; echo x > \"$2\"", "sh", go, done});
  EXPECT_GT(pid, 0);
  EXPECT_FALSE(std::filesystem::exists(done));
  std::ofstream(go) << "go";
  // A zombie would stay in /proc forever; a generous bound only ends a broken run.
  for (int n = 0; n < 3000 && !process_gone(pid); ++n) {
    // 3000 rounds of 10 ms end the wait after about 30 seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(process_gone(pid)) << "process " << pid << " was not reaped";
  // Writing this file is the script's last step, so it can be expected only now that the process
  // has ended.
  EXPECT_TRUE(std::filesystem::exists(done));

  EXPECT_THROW(start_program({}), ArgumentError);
  EXPECT_THROW(start_program({"vorozo-no-such-program-xyz"}), Error);
}

TEST(FindProgram, SearchesPathAndTakesNamesWithSlashAsTheyStand) {
  EXPECT_THAT(find_program("sh"), HasSubstr("/sh"));
  EXPECT_EQ(find_program("/bin/sh"), "/bin/sh");
  EXPECT_EQ(find_program("/etc/passwd"), "");  // not executable
  EXPECT_EQ(find_program(""), "");
  const std::string tool = image_tool_program();
  EXPECT_TRUE(tool.empty() || tool == "magick" || tool == "convert") << tool;
}

TEST(ProgramOperand, NamesThatLookLikeOptionsAreMadeRelativePaths) {
  EXPECT_EQ(program_operand("-of.tif"), "./-of.tif");
  EXPECT_EQ(program_operand("grid.tif"), "grid.tif");
  EXPECT_EQ(program_operand("/tmp/-x.tif"), "/tmp/-x.tif");
}

TEST(ImageToolOperand, NoLeadingWordOfANameIsReadAsAFormat) {
  // Each case is {{name, format}, expected}. ImageMagick gives a meaning to a leading "gif:", "@"
  // or "-"; the "./" in front takes it away, also behind an explicit format prefix. An absolute
  // path needs no "./".
  const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> cases{
      {{"gif:f.png", ""}, "./gif:f.png"},
      {{"gif:f.png", "png"}, "png:./gif:f.png"},
      {{"@list.ppm", "ppm"}, "ppm:./@list.ppm"},
      {{"-", ""}, "./-"},
      {{"/tmp/a b.ppm", "ppm"}, "ppm:/tmp/a b.ppm"},
      {{"dir\\x.png", ""}, "./dir/x.png"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(image_tool_operand(in.first, in.second), out);
}

TEST(TemporaryDirectory, UniqueAndRemovedWithItsContent) {
  std::string kept;
  {
    TemporaryDirectory a("vorozo-test-");
    TemporaryDirectory b("vorozo-test-");
    EXPECT_NE(a.path(), b.path());
    EXPECT_TRUE(std::filesystem::is_directory(a.path()));
    std::filesystem::create_directory(a.file("sub"));
    std::ofstream(a.file("sub/x.txt")) << "x";
    kept = a.path();
    // The move hands over the directory and leaves the source with an empty path, so one object
    // alone removes it at the end of the block.
    TemporaryDirectory moved(std::move(a));
    EXPECT_EQ(moved.path(), kept);
    EXPECT_TRUE(a.path().empty());
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(CreateUniqueFile, EachCallMakesANewEmptyFileWithTheSuffix) {
  TemporaryDirectory dir("vorozo-test-");
  std::set<std::string> names;
  for (int n = 0; n < 20; ++n) {
    const std::string name = create_unique_file(dir.path(), "grid_", ".flt");
    EXPECT_TRUE(std::filesystem::is_regular_file(name));
    EXPECT_EQ(std::filesystem::file_size(name), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".flt");
    // The set drops duplicates, so 20 entries at the end mean 20 different names.
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 20u);
  EXPECT_THROW(create_unique_file(dir.file("missing"), "x", ""), IoError);
}

}  // namespace
}  // namespace vorozo
