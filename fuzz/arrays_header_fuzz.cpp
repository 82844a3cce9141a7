// seeds: fuzz/seeds/arrays_header tests/data/arrays/*.hdr tests/data/arrays/*.asc fuzz/seeds/arrays_header_fuzz
// Array headers alone: the first byte chooses the kind (low four bits) and
// the form (high bits): a header text, an ESRI header beside a float grid, or
// the lines heading an ASCII grid. A header text read is written and read
// back as the same grid, every origin, size and block exactly.
#include <memory>

#include "arrays/array_header_file.hpp"
#include "arrays_kinds.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  if (size == 0) return 0;
  const unsigned kind = data[0] & 0x0F;
  const unsigned form = (data[0] >> 4) % 3;
  const std::string_view header = fuzz::bytes(data + 1, size - 1);
  fuzz::clear_folder();
  std::string name;
  switch (form) {
    case 0:
      fuzz::file_with(header, "grid.txt");
      name = fuzz::folder().file("grid");
      break;
    case 1:
      fuzz::file_with(header, "grid.hdr");
      name = fuzz::folder().file("grid.flt");
      break;
    default:
      name = fuzz::file_with(header, "grid.asc");
      break;
  }
  fuzz::accept_errors([&] {
    std::unique_ptr<QUOR_ARRAY> array = fuzz::make_array_kind(kind);
    array->filename = name;
    array->read_header_array();
    if (form != 0) return;
    const std::string once = header_text(*array);
    fuzz::file_with(once, "copy.txt");
    std::unique_ptr<QUOR_ARRAY> again = fuzz::make_array_kind(kind);
    again->filename = fuzz::folder().file("copy");
    try {
      again->read_header_array();
    } catch (const Error& e) {
      fuzz::fail(std::string("a header text written does not read back: ") + e.what());
    }
    fuzz::check(fuzz::same_grid(*array, *again),
                "a header text written reads back as another grid");
    fuzz::check(header_text(*again) == once, "a header text written reads back differently");
  });
  return 0;
}
