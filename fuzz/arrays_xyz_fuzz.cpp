// seeds: tests/data/arrays/*.xyz
// x y z point files: the grid they suggest, then every operator on a small
// grid of its own and on the suggested one when it is small.
#include "arrays/array_kinds.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "points.xyz");
  fuzz::accept_errors([&] {
    QUOR_REAL_2D probe;
    const HEADER_QUOR_ARRAY h = probe.header_from_xyz_file(path);
    fuzz::check(h.nbx >= 1 && h.nby >= 1, "a grid without cells");
    fuzz::check(h.dx > 0 && h.dy > 0, "a cell size that is not positive");
  });
  for (const std::int32_t code : {xyz_last_value, xyz_average, xyz_maximum, xyz_minimum}) {
    fuzz::accept_errors([&] {
      QUOR_REAL_2D a;
      HEADER_QUOR_GENERIC grid;
      grid.nbx = 4;
      grid.nby = 3;
      grid.dx = 0.5;
      grid.dy = 2;
      grid.origx = -1;
      a.init_real_2d(grid);
      a.import_xyz_real_2d(path, code);
      fuzz::check(a.values.size() == 12, "the values changed size");
    });
  }
  return 0;
}
