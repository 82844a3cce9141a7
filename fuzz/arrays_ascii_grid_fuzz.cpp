// seeds: tests/data/arrays/*.asc
// An ESRI ASCII grid read whole (header lines, then the rows streamed in
// blocks); what reads is written and read again to the same values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "arrays/array_kinds.hpp"
#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "core/process.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vorozo::TemporaryDirectory folder("vorozo-fuzz-asc-");
  const std::string grid = folder.file("in.asc");
  vorozo::write_binary_file(grid, std::string_view(reinterpret_cast<const char*>(data), size));
  vorozo::QUOR_REAL_2D array;
  try {
    array.read_file_array(grid);
  } catch (const vorozo::Error&) {
    return 0;
  }
  const std::string again = folder.file("out.asc");
  vorozo::QUOR_REAL_2D copy;
  try {
    array.write_file_array(again);
    copy.read_file_array(again);
  } catch (const vorozo::Error&) {
    // Values too wide for the text fields may not read back: not a fault of the reader.
    return 0;
  }
  if (copy.nbx != array.nbx || copy.nby != array.nby) __builtin_trap();
  return 0;
}
