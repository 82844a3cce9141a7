// seeds: tests/data/mesh/cutcell.vec tests/data/geometry/zones_2d.vec fuzz/seeds/mesh_cutcell_fuzz
// A finite-difference grid of 12 x 9 cells whose active cells come from the
// contour of "cutcell.vec", which is the input. A grid built has one node
// per active cell, at that cell.
#include "mesh_grid_check.hpp"

namespace {

// The mask (never read: the contour decides) written with a header text.
constexpr std::string_view kHeader =
    "NbX :     12\nNbY :     9\nOrigX :     0.000000\nOrigY :     0.000000\n"
    "dX :      1.0000000000\ndY :      1.0000000000\nTypeEnregistrement : 1\n"
    "TranslX :  0.00000000\nTranslY :  0.00000000\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  fuzz::clear_folder();
  fuzz::file_with(kHeader, "sim.nap.txt");
  fuzz::file_with(std::string(12 * 9 * 4, '\0'), "sim.nap");
  fuzz::file_with(fuzz::bytes(data, size), "cutcell.vec");
  fuzz::accept_errors([&] {
    MESH_2D_FD grid;
    grid.set_simul_names(fuzz::folder().path(), "sim");
    grid.set_cutcell_methods_mesh_2d(std::nullopt, 1);
    grid.init_simul();
    fuzz::check(grid.nx == 12 && grid.ny == 9, "the grid is not the mask's");
    fuzz::check_nodes_on_active_cells(grid);
  });
  return 0;
}
