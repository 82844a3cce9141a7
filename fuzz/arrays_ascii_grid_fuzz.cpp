// seeds: tests/data/arrays/*.asc fuzz/seeds/arrays_ascii_grid_fuzz
// An ESRI ASCII grid read whole (header lines, then the rows streamed in
// blocks); what reads is written and read again: the same grid, exactly,
// and the same values to the four decimals they are written with (once
// written, they read back unchanged).
#include <cmath>
#include <cstring>

#include "arrays/array_kinds.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace vorozo;

bool same_grid(const QUOR_REAL_2D& a, const QUOR_REAL_2D& b) {
  return a.nbx == b.nbx && a.nby == b.nby && a.dx == b.dx && a.dy == b.dy && a.origx == b.origx &&
         a.origy == b.origy;
}

bool same_values(const QUOR_REAL_2D& a, const QUOR_REAL_2D& b) {
  return a.values.size() == b.values.size() &&
         (a.values.size() == 0 ||
          std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(float)) == 0);
}

// Values to the four decimals a grid keeps.
bool close_values(const QUOR_REAL_2D& a, const QUOR_REAL_2D& b) {
  if (a.values.size() != b.values.size()) return false;
  for (std::size_t k = 0; k < a.values.size(); ++k) {
    const float u = a.values[k];
    if (!fuzz::close_to_decimals(u, b.values[k], 4, std::fabs(u) * 1.2e-7)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::clear_folder();
  const std::string grid = fuzz::file_with(fuzz::bytes(data, size), "in.asc");
  QUOR_REAL_2D array;
  bool read = false;
  fuzz::accept_errors([&] {
    array.read_file_array(grid);
    read = true;
  });
  if (!read) return 0;
  const auto write_read = [](QUOR_REAL_2D& from, QUOR_REAL_2D& to, const char* name) {
    const std::string path = fuzz::folder().file(name);
    try {
      from.write_file_array(path);
    } catch (const Error&) {
      return false;  // what the writer refuses is its own affair
    }
    try {
      to.read_file_array(path);
    } catch (const Error& e) {
      fuzz::fail(std::string("an ASCII grid written does not read back: ") + e.what());
    }
    return true;
  };
  QUOR_REAL_2D once, twice;
  if (!write_read(array, once, "once.asc")) return 0;
  fuzz::check(same_grid(array, once), "an ASCII grid written reads back with another grid");
  fuzz::check(close_values(array, once), "an ASCII grid written reads back with other values");
  if (!write_read(once, twice, "twice.asc")) return 0;
  fuzz::check(same_grid(once, twice) && same_values(once, twice),
              "an ASCII grid written twice reads back otherwise");
  return 0;
}
