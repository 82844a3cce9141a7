// seeds: fuzz/seeds/surfaces_breach_fuzz
// Breach topographies: the first byte says which input file the rest
// replaces (upper bound's header text or values, lower bound's header text
// or values, the moving surface, its table); the others are the files of
// tests/data/surfaces/breach. A topography loaded is carved at times
// before, inside and beyond its table: the grid stays the upper bound's,
// every cell stays between its bounds, and the copy into a caller's grid
// writes only inside it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "fuzz_support.hpp"
#include "surfaces/breach_topography.hpp"

namespace {

using namespace vorozo;

constexpr std::array<const char*, 6> files = {"upper.dat.txt", "upper.dat",   "lower.dat.txt",
                                              "lower.dat",     "surface.txt", "table.txt"};

const std::array<std::string, 6>& valid_files() {
  static const std::array<std::string, 6> bytes = [] {
    std::array<std::string, 6> b;
    for (std::size_t i = 0; i < b.size(); ++i) {
      b[i] = read_binary_file(std::string(VOROZO_SOURCE_DIR) + "/tests/data/surfaces/breach/" +
                              files[i]);
    }
    return b;
  }();
  return bytes;
}

void check_within_bounds(const BREACH_TOPOGRAPHY& b, double t) {
  for (std::size_t c = 0; c < b.cell_count(); ++c) {
    const double v = b.values[c];
    const double lo = b.lower[c];
    const double hi = b.upper[c];
    if (!(lo <= hi)) continue;  // bounds that cross, or NaN: nothing to hold
    fuzz::check(v >= lo && v <= hi, "a cell left its bounds at time " + std::to_string(t));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::clear_folder();
  const std::size_t replaced = data[0] % files.size();
  for (std::size_t i = 0; i < files.size(); ++i) {
    fuzz::file_with(i == replaced ? fuzz::bytes(data + 1, size - 1) : valid_files()[i], files[i]);
  }
  fuzz::accept_errors([&] {
    const auto& dir = fuzz::folder();
    BREACH_TOPOGRAPHY b;
    b.set_files_breach_topography(dir.file("upper.dat"), dir.file("lower.dat"),
                                  dir.file("surface.txt"), dir.file("table.txt"));
    b.load_breach_topography();
    QUOR_REAL_2D upper;
    upper.read_file_array(dir.file("upper.dat"));
    fuzz::check(b.nbx == upper.nbx && b.nby == upper.nby && b.dx == upper.dx && b.dy == upper.dy &&
                    b.origx == upper.origx && b.origy == upper.origy,
                "the topography's grid is not the upper bound's");
    const std::size_t cells = b.cell_count();
    fuzz::check(b.values.size() == cells && b.upper.size() == cells && b.lower.size() == cells,
                "the topography's arrays do not fill its grid");
    for (std::size_t c = 0; c < cells; ++c) {
      fuzz::check(std::memcmp(&b.values[c], &b.upper[c], sizeof(double)) == 0,
                  "a loaded topography that is not its upper bound");
    }

    const TABULAR_VALUES& table = b.moving_surface.table;
    std::vector<double> times{-1.0, 0.0, 1e9};
    if (table.values.rows() > 0 && table.values.columns() > 0) {
      const double first = table.values(1, 1);
      const double last = table.values(table.values.rows(), 1);
      times.insert(times.end(), {first, last, (first + last) / 2, first - 1, last + 1});
    }
    for (const double t : times) {
      b.update_breach_topography(t);
      check_within_bounds(b, t);
    }

    // A caller's grid one cell wider each way: the topography lands inside,
    // the guard cells around the grid's own stay as they were.
    const std::int32_t nx = std::min(b.nbx, 64) + 2;
    const std::int32_t ny = std::min(b.nby, 64) + 2;
    std::vector<float> grid(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) + 8, -7.0F);
    b.copy_into_grid_breach_topography(
        std::span<float>(grid.data(), grid.size() - 8), static_cast<float>(b.origx + b.translx),
        static_cast<float>(b.origy + b.transly), static_cast<float>(b.dx), static_cast<float>(b.dy),
        nx, nx, ny);
    for (std::size_t k = grid.size() - 8; k < grid.size(); ++k) {
      fuzz::check(grid[k] == -7.0F, "the copy wrote past the caller's grid");
    }
  });
  return 0;
}
