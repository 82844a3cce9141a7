// Helpers shared by the column-table tests: a scratch folder, whole-file
// reads and writes, and tables built from rows.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "parameters/tabular_values.hpp"

namespace vorozo::testing_support {

// A folder of its own for one test, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    static std::atomic<int> serial{0};
    path_ = std::filesystem::temp_directory_path() /
            ("vorozo_tables_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A table of the given rows with column 1 as abscissa and the range of its
// first and last values; the step is not checked.
inline TABULAR_VALUES table_of(std::initializer_list<std::initializer_list<double>> rows) {
  TABULAR_VALUES t;
  const auto n = static_cast<std::int32_t>(rows.size());
  const auto m = static_cast<std::int32_t>(rows.begin()->size());
  t.allocate_tabular_values(n, m);
  std::int32_t i = 1;
  for (const auto& row : rows) {
    std::int32_t j = 1;
    for (const double v : row) t.values(i, j++) = v;
    ++i;
  }
  t.select_column_tabular_values(1, false);
  return t;
}

}  // namespace vorozo::testing_support
