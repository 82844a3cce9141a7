// seeds: tests/data/arrays/*.asc
// An ESRI ASCII grid read whole (header lines, then the rows streamed in
// blocks); what reads is written and read again to the same extents.
#include "arrays/array_kinds.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  fuzz::clear_folder();
  const std::string grid = fuzz::file_with(fuzz::bytes(data, size), "in.asc");
  fuzz::accept_errors([&] {
    QUOR_REAL_2D array;
    array.read_file_array(grid);
    // The written fields are fixed-width (a cell size below 5e-5 writes as
    // 0): what they cannot hold may not read back, no fault of the reader.
    QUOR_REAL_2D copy;
    try {
      const std::string again = fuzz::folder().file("out.asc");
      array.write_file_array(again);
      copy.read_file_array(again);
    } catch (const Error&) {
      return;
    }
    fuzz::check(copy.nbx == array.nbx && copy.nby == array.nby,
                "an ASCII grid written reads back with other extents");
  });
  return 0;
}
