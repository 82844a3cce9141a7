// seeds: tests/data/network1d/model_from_2d_location_*.ini
// The location file of the model builder: the directory read stays within
// its field and, written back quoted, reads as the same directory. Only the
// library's errors may leave.
#include <string>

#include "fuzz_support.hpp"
#include "network1d/model_from_2d_1d.hpp"

namespace {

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
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "emplacement.ini");
  fuzz::accept_errors([&] {
    const std::string first = read_model_from_2d_location(path);
    fuzz::check(first.size() <= 255, "a directory longer than its 255-character field");
    for (char c : first) {
      if (c == '\n' || c == '\r') return;  // a record break is not one value
    }
    const std::string again =
        read_model_from_2d_location(fuzz::file_with(quoted_item(first), "emplacement.ini"));
    fuzz::check(again == first, "the directory written back reads otherwise");
  });
  return 0;
}
