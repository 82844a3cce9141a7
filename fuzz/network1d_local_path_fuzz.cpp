// seeds: tests/data/network1d/local_path_*.ini
// The local path file: the directory handed on is the file's first value;
// written back quoted, it reads as the same directory. Only the library's
// errors may leave.
#include <unistd.h>

#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "network1d/external_driver_1d.hpp"

namespace {

class Keep : public vorozo::local_path_operation {
 public:
  std::string directory;
  std::int32_t run_with_directory(double, double, double, std::string_view d) override {
    directory = std::string(d);
    return 1;
  }
};

// The value as a quoted list item, its quotes doubled.
std::string quoted_item(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    q += c;
    if (c == '\'') q += '\'';
  }
  return q + "'\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  // The file is looked up in the working directory.
  static const bool moved = ::chdir(fuzz::folder().path().c_str()) == 0;
  fuzz::check(moved, "cannot enter the fuzz folder");
  fuzz::file_with(fuzz::bytes(data, size), "path_Corvalle_QUOR.ini");
  fuzz::accept_errors([&] {
    Keep first;
    std::int32_t status = 0;
    run_with_local_path(first, 0.0, 0.0, 0.0, status);
    fuzz::check(status == 1, "the operation's result was not handed back");
    for (char c : first.directory) {
      if (c == '\n' || c == '\r') return;  // a record break is not one value
    }
    fuzz::file_with(quoted_item(first.directory), "path_Corvalle_QUOR.ini");
    Keep again;
    run_with_local_path(again, 0.0, 0.0, 0.0, status);
    fuzz::check(again.directory == first.directory, "the directory written back reads otherwise");
  });
  return 0;
}
