// What the tests of every area share: a temporary folder of their own, whole
// files read and written, and the outside tools they check against (GDAL,
// gfortran, PROJ, xmllint, Debian's Python), started from an argument vector
// through the library's own program runner.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/binary_file.hpp"
#include "core/process.hpp"

namespace vorozo::test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// Fields of a binary file held in a string: big- and little-endian.
inline std::int32_t be32(const std::string& bytes, std::size_t at) {
  return binary::load<std::int32_t>(bytes.data() + at, Endian::big);
}
inline std::int32_t le32(const std::string& bytes, std::size_t at) {
  return binary::load<std::int32_t>(bytes.data() + at);
}
inline double le64(const std::string& bytes, std::size_t at) {
  return binary::load<double>(bytes.data() + at);
}

// A new empty folder for one test, removed with everything in it at the end.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "vorozo-test-") : dir_(prefix) {}

  const std::string& path() const { return dir_.path(); }
  // path() + "/" + name.
  std::string file(const std::string& name) const { return dir_.file(name); }
  std::string operator/(const std::string& name) const { return dir_.file(name); }

 private:
  TemporaryDirectory dir_;
};

// Makes folder the working directory for the lifetime of the object, for
// code that writes its files there.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& folder) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingDirectory() {
    std::error_code ec;
    std::filesystem::current_path(saved_, ec);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path saved_;
};

// Puts folder first on PATH (alone, with `alone`) for the lifetime of the
// object, so a stand-in program of that folder is the one started.
class ProgramPath {
 public:
  explicit ProgramPath(const std::string& folder, bool alone = false) {
    const char* path = std::getenv("PATH");
    if (path != nullptr) saved_ = path;
    const std::string value = alone || saved_.empty() ? folder : folder + ":" + saved_;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~ProgramPath() { ::setenv("PATH", saved_.c_str(), 1); }
  ProgramPath(const ProgramPath&) = delete;
  ProgramPath& operator=(const ProgramPath&) = delete;

 private:
  std::string saved_;
};

// Waits until a file that a program started without waiting writes exists;
// the bound (a minute) only ends a broken run, nothing is timed.
inline bool wait_for_file(const std::string& path) {
  for (int n = 0; n < 6000; ++n) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::filesystem::exists(path);
}

// A whole file as bytes; a missing or unreadable file throws IoError naming it.
inline std::string read_file(const std::string& path) {
  return read_binary_file(path);
}
inline void write_file(const std::string& path, std::string_view bytes) {
  write_binary_file(path, bytes);
}

// Debian's Python, which has numpy, scipy and shapely; the python3 first on
// PATH may be another one without them.
inline constexpr const char* python = "/usr/bin/python3";

// "" when the tool can be started, else why not, naming the Debian package
// that brings it.
inline std::string missing_tool(const std::string& tool, std::string_view package) {
  if (!find_program(tool).empty()) return std::string();
  return tool + " is needed by this test and was not found: install the Debian package " +
         std::string(package) + " (scripts/setup does)";
}

// Runs a tool that the test needs, its output kept, and leaves the exit
// status to the caller. A missing tool fails the test with missing_tool's
// message and gives exit_status -1.
inline ProgramResult tool_result(const std::vector<std::string>& args, std::string_view package) {
  if (const std::string missing = missing_tool(args.front(), package); !missing.empty()) {
    ADD_FAILURE() << missing;
    return {};
  }
  return run_program(args);
}

// tool_result, and an exit status other than 0 fails the test with the
// command and what the tool said.
inline ProgramResult run_tool(const std::vector<std::string>& args, std::string_view package) {
  ProgramResult r = tool_result(args, package);
  if (r.exit_status > 0) {
    std::string line;
    for (const std::string& a : args) line += a + " ";
    ADD_FAILURE() << line << "exited with " << r.exit_status << ":\n" << r.output;
  }
  return r;
}

}  // namespace vorozo::test
