// seeds: fuzz/seeds/arrays_data fuzz/seeds/arrays_data_fuzz
// Arrays read whole, in every kind and file form. The first byte chooses the
// kind (low four bits) and the form (high bits): a raw stream with its header
// text, a float grid with its ESRI header, an ASCII grid, a raw stream read
// through a window. Bytes 2 and 3 give the length of the header (little
// endian), which follows; the data file is the rest. What was read is written
// and read back: the same grid and values (an ASCII grid's to the four
// decimals it keeps, and exactly from then on).
#include <cmath>
#include <memory>

#include "arrays_kinds.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace vorozo;

// A window over the lower-left part of whatever grid the header gives.
HEADER_QUOR_ARRAY small_window() {
  HEADER_QUOR_ARRAY w;
  w.nbx = 3;
  w.nby = 2;
  w.dx = 1.0;
  w.dy = 1.0;
  w.origx = 0.5;
  w.origy = 0.25;
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const unsigned kind = data[0] & 0x0F;
  const unsigned form = (data[0] >> 4) % 4;
  const std::size_t header_size = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
  const std::string_view header = fuzz::bytes(data + 3, header_size);
  const std::string_view values = fuzz::bytes(data + 3 + header_size, size - 3 - header_size);

  // Files of an earlier input (a header of another form) must not be found.
  fuzz::clear_folder();
  std::string name;
  std::string extension;
  switch (form) {
    case 0:
    case 3:
      extension = ".bin";
      name = fuzz::file_with(values, "grid.bin");
      fuzz::file_with(header, "grid.bin.txt");
      break;
    case 1:
      extension = ".flt";
      name = fuzz::file_with(values, "grid.flt");
      fuzz::file_with(header, "grid.hdr");
      break;
    default:
      extension = ".asc";
      name = fuzz::file_with(fuzz::bytes(data + 3, size - 3), "grid.asc");
      break;
  }

  fuzz::accept_errors([&] {
    if (form == 3) {
      const HEADER_QUOR_ARRAY window = small_window();
      fuzz::make_array_kind(kind)->read_file_array(name, &window);
      return;
    }
    // Float and ASCII grids are forms of the real kind alone; another kind
    // named so reads and writes a raw stream that the grid forms refuse.
    if (form != 0 && kind % 9 != 0) {
      fuzz::make_array_kind(kind)->read_file_array(name);
      return;
    }
    const auto read = [kind](const std::string& p, std::unique_ptr<QUOR_ARRAY>& a) {
      a = fuzz::make_array_kind(kind);
      a->read_file_array(p);
    };
    const auto write = [](const std::string& p, std::unique_ptr<QUOR_ARRAY>& a) {
      a->write_file_array(p);
    };
    const auto same = [](const std::unique_ptr<QUOR_ARRAY>& a,
                         const std::unique_ptr<QUOR_ARRAY>& b) {
      return fuzz::same_grid(*a, *b) && fuzz::value_bytes(*a) == fuzz::value_bytes(*b);
    };
    if (form != 2) {
      fuzz::check_read_back<std::unique_ptr<QUOR_ARRAY>>(name, read, write, same, "an array",
                                                         extension);
      return;
    }
    // An ASCII grid keeps four decimals of each value, read back as the
    // nearest 4-byte real: half a unit of the fourth decimal and half a step
    // of the reals near the value (more than the decimal near 1000).
    const auto kept = [](const std::unique_ptr<QUOR_ARRAY>& a,
                         const std::unique_ptr<QUOR_ARRAY>& b) {
      if (!fuzz::same_grid(*a, *b)) return false;
      const auto& u = dynamic_cast<const QUOR_REAL_2D&>(*a).values;
      const auto& v = dynamic_cast<const QUOR_REAL_2D&>(*b).values;
      if (u.size() != v.size()) return false;
      for (std::size_t k = 0; k < u.size(); ++k) {
        if (u[k] == v[k] || (u[k] != u[k] && v[k] != v[k])) continue;
        const double d = std::fabs(static_cast<double>(u[k]) - static_cast<double>(v[k]));
        if (!(d <= 0.5e-4 * 1.000001 + std::fabs(static_cast<double>(u[k])) * 1.2e-7)) return false;
      }
      return true;
    };
    fuzz::check_read_back_settled<std::unique_ptr<QUOR_ARRAY>>(name, read, write, kept, same,
                                                               "an array", extension);
  });
  return 0;
}
