// seeds: tests/data/arrays/*.xyz fuzz/seeds/arrays_xyz_fuzz
// x y z point files: the grid they suggest, then every operator on a small
// grid of its own and on the suggested one, which the import derives itself.
#include "arrays/array_kinds.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "points.xyz");
  HEADER_QUOR_ARRAY derived;
  bool suggested = false;
  fuzz::accept_errors([&] {
    QUOR_REAL_2D probe;
    derived = probe.header_from_xyz_file(path);
    fuzz::check(derived.nbx >= 1 && derived.nby >= 1, "a grid without cells");
    fuzz::check(derived.dx > 0 && derived.dy > 0, "a cell size that is not positive");
    suggested = true;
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
    if (!suggested) continue;
    fuzz::accept_errors([&] {
      QUOR_REAL_2D a;
      a.import_xyz_real_2d(path, code);
      fuzz::check(
          a.nbx == derived.nbx && a.nby == derived.nby && a.dx == derived.dx && a.dy == derived.dy,
          "the import derived another grid than the one suggested");
      fuzz::check(a.values.size() == static_cast<std::size_t>(a.nbx) * a.nby,
                  "the values do not fill the derived grid");
    });
  }
  return 0;
}
