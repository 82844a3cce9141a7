// seeds: fuzz/seeds/arrays_data/real fuzz/seeds/arrays_data/float_grid fuzz/seeds/arrays_data/ascii_grid fuzz/seeds/mesh_grid_1d_fuzz
// The 1-D finite-difference grid set up from an array file, laid out as the
// array-data seeds: the first byte's high bits choose the form (a raw
// stream with its header text, a float grid with its ESRI header, an ASCII
// grid), bytes 2 and 3 give the header's length (little endian), then the
// header and the values. A grid built takes the array's geometry, one cell
// a column, active where the first row's mask byte is not 0, with the
// border codes and counts that mask gives.
#include <algorithm>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "fuzz_support.hpp"
#include "mesh/grids/mesh_1d_fd.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  if (size < 3) return 0;
  const unsigned form = (data[0] >> 4) % 3;
  const std::size_t header_size = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
  const std::string_view header = fuzz::bytes(data + 3, header_size);
  const std::string_view values = fuzz::bytes(data + 3 + header_size, size - 3 - header_size);
  fuzz::clear_folder();
  std::string name;
  switch (form) {
    case 0:
      name = fuzz::file_with(values, "grid.bin");
      fuzz::file_with(header, "grid.bin.txt");
      break;
    case 1:
      name = fuzz::file_with(values, "grid.flt");
      fuzz::file_with(header, "grid.hdr");
      break;
    default:
      name = fuzz::file_with(fuzz::bytes(data + 3, size - 3), "grid.asc");
      break;
  }

  fuzz::accept_errors([&] {
    MESH_1D_FD grid;
    grid.init_from_array_file_mesh_1d(name);
    // The array as the grid read it, read again.
    QUOR_REAL_2D array;
    array.read_file_array(name);
    fuzz::check(grid.nx == array.nbx && grid.dx == array.dx && grid.cell_measure == array.dx &&
                    grid.origin.x == array.origx && grid.translation.x == array.translx,
                "the grid's geometry is not the array's");
    fuzz::check(grid.active_mask.nx() == grid.nx && grid.border_mask.nx() == grid.nx,
                "masks of another extent than the grid");
    const std::int32_t n = grid.nx;
    std::vector<std::int8_t> mask(static_cast<std::size_t>(std::max(n, 0)), 0);
    if (array.nby >= 1) {
      for (std::int32_t i = 1; i <= n; ++i) mask[i - 1] = mask_byte(array.value(i, 1));
    }
    std::int32_t active = 0;
    std::int32_t interior = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
      fuzz::check(grid.active_mask(i) == mask[i - 1], "a cell's mask is not its array byte");
      if (mask[i - 1] != 0) ++active;
      std::int8_t code = 0;
      if (i > 1 && i < n && mask[i - 1] != 0) {
        code = static_cast<std::int8_t>((mask[i - 2] <= 0 ? 1 : 0) + (mask[i] <= 0 ? 2 : 0));
        if (code == 0) ++interior;
      }
      fuzz::check(grid.border_mask(i) == code, "a border code the mask does not give");
    }
    fuzz::check(grid.active_cell_count == active && grid.node_count == active,
                "active cells counted otherwise than the mask holds them");
    fuzz::check(grid.interior_cell_count == interior, "interior cells miscounted");
  });
  return 0;
}
