// Helpers of the array tests: a fresh temporary folder, whole-file reads and
// writes, and outside tools (GDAL, numpy) started from an argument vector.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/binary_file.hpp"
#include "core/process.hpp"

namespace vorozo::test {

class TempDir {
 public:
  TempDir() : dir_("vorozo-arrays-") {}
  const std::string& path() const { return dir_.path(); }
  std::string operator/(const std::string& name) const { return dir_.file(name); }

 private:
  TemporaryDirectory dir_;
};

inline std::string slurp(const std::string& path) {
  return read_binary_file(path);
}
inline void spit(const std::string& path, const std::string& bytes) {
  write_binary_file(path, bytes);
}
inline bool exists(const std::string& path) {
  return std::filesystem::exists(path);
}

template <class T>
std::string bytes_of(const std::vector<T>& values) {
  std::string s(values.size() * sizeof(T), '\0');
  if (!values.empty()) std::memcpy(s.data(), values.data(), s.size());
  return s;
}

template <class T>
std::vector<T> values_of(const std::string& bytes) {
  std::vector<T> v(bytes.size() / sizeof(T));
  if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * sizeof(T));
  return v;
}

// Debian's Python with numpy (the one on PATH may lack it).
inline constexpr const char* python = "/usr/bin/python3";

// Runs a tool that a test needs; a missing tool or a failure fails the test
// with what the tool said.
inline ProgramResult run_tool(const std::vector<std::string>& args) {
  if (find_program(args.front()).empty()) {
    ADD_FAILURE() << args.front() << " is needed by this test and was not found "
                  << "(scripts/setup installs gdal-bin and python3-numpy)";
    return {};
  }
  ProgramResult r = run_program(args);
  if (!r.succeeded()) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    ADD_FAILURE() << line << "exited with " << r.exit_status << ":\n" << r.output;
  }
  return r;
}

}  // namespace vorozo::test
