// seeds: fuzz/seeds/arrays_data/*real* fuzz/seeds/arrays_data/*integer* fuzz/seeds/mesh_mask_fuzz
// A finite-difference grid set up from a ".nap" mask: the header text and
// the values are the input (the layout of the array-data seeds: a byte not
// read here, the header's length in two bytes, little endian, the header,
// then the values). A grid built has one node per active cell, at that
// cell.
#include <algorithm>

#include "mesh_grid_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  if (size < 3) return 0;
  const std::size_t header_size = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
  fuzz::clear_folder();
  fuzz::file_with(fuzz::bytes(data + 3, header_size), "sim.nap.txt");
  fuzz::file_with(fuzz::bytes(data + 3 + header_size, size - 3 - header_size), "sim.nap");
  fuzz::accept_errors([&] {
    MESH_2D_FD grid;
    grid.set_simul_names(fuzz::folder().path(), "sim");
    grid.init_simul();
    fuzz::check_nodes_on_active_cells(grid);
  });
  return 0;
}
