/*
 * Averages simulation results over polygons and writes one number per polygon and simulation. The
 * list of simulations is read first, then each one's depth array and, when the quantity needs it,
 * a second array on the same grid. The polygons are loaded once, with the first simulation's
 * translation, so later simulations must share it. For each closed polygon in use, a sub-array of
 * covered areas picks the cells, whose values are then averaged from the full arrays.
 */
#include "arrays/extracted_values.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/grid.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "geometry/zone_queries.hpp"

namespace vorozo {

namespace {

// Compared exactly, with no tolerance, because the second array is read with cell indices worked
// out on the first.
bool same_grid(const QUOR_REAL_2D& a, const QUOR_REAL_2D& b) {
  return a.nbx == b.nbx && a.nby == b.nby && a.dx == b.dx && a.dy == b.dy && a.origx == b.origx &&
         a.origy == b.origy && a.translx == b.translx && a.transly == b.transly;
}

// Sum and count of the cells of `depth` (and of `second`) where the covered
// fractions held in `sub` are positive; sub cell (i, j) is cell
// (i0 + i, j0 + j).
struct Means {
  // NaN marks a polygon that covers no cell, so it cannot be mistaken for a mean of 0.
  float depth = std::numeric_limits<float>::quiet_NaN();
  float second = std::numeric_limits<float>::quiet_NaN();
};

Means covered_means(const QUOR_REAL_2D& depth, const QUOR_REAL_2D* second, VECTOR& polygon) {
  double x_min = 0.0;
  double x_max = 0.0;
  double y_min = 0.0;
  double y_max = 0.0;
  find_minmax_vector(polygon, x_min, x_max, y_min, y_max);
  // Clipped to the array's extent: the cells inside it count, and a polygon
  // wholly outside has none.
  x_min = std::max(x_min, depth.origx);
  y_min = std::max(y_min, depth.origy);
  x_max = std::min(x_max, depth.origx + depth.nbx * depth.dx);
  y_max = std::min(y_max, depth.origy + depth.nby * depth.dy);
  // Negated so that NaN bounds also count as no overlap.
  if (!(x_min <= x_max && y_min <= y_max)) return {};

  HEADER_QUOR_GENERIC rectangle;
  rectangle.origx = x_min;
  rectangle.origy = y_min;
  rectangle.dx = x_max - x_min;
  rectangle.dy = y_max - y_min;
  const std::unique_ptr<QUOR_REAL_2D> sub = depth.extract_subarray_real_2d(rectangle);
  if (sub->nbx <= 0 || sub->nby <= 0) return {};
  // The sub-array starts on a cell edge, so stepping back half a cell lands in the middle of the
  // cell before it, clear of rounding at the edge. With origin 0, spacing 10 and a sub-array
  // starting at 30, 25 lies in cell 3, and sub cell 1 is then cell 4.
  const std::int32_t i0 = cell_index(sub->origx - 0.5 * depth.dx, depth.origx, depth.dx);
  const std::int32_t j0 = cell_index(sub->origy - 0.5 * depth.dy, depth.origy, depth.dy);
  // Overwrites the depths copied into sub with covered areas, which is why the sums below read
  // from depth. The polygon must be closed and in use, or this call returns early and the depths
  // would be taken for areas.
  sub->cell_fractions_inside_vector_real_2d(polygon, 0.0, 0.0, std::nullopt, true, true);

  float sum = 0.0F;
  float sum_second = 0.0F;
  std::int32_t count = 0;
  for (std::int32_t j = 1; j <= sub->nby; ++j) {
    for (std::int32_t i = 1; i <= sub->nbx; ++i) {
      // Any positive cover counts the cell in full: the mean is not weighted by the covered share.
      if (!(sub->value(i, j) > 0.0F)) continue;
      const std::int32_t di = i0 + i;
      const std::int32_t dj = j0 + j;
      if (di < 1 || di > depth.nbx || dj < 1 || dj > depth.nby) continue;
      ++count;
      sum += depth.value(di, dj);
      if (second != nullptr) sum_second += second->value(di, dj);
    }
  }
  if (count == 0) return {};
  // Without a second array its mean comes out as 0, not NaN, when cells were found.
  return {sum / static_cast<float>(count), sum_second / static_cast<float>(count)};
}

}  // namespace

std::vector<std::string> read_simulation_list(const std::string& path) {
  ftn::ListReader reader = ftn::ListReader::from_file(path);
  std::int32_t n = 0;
  if (!reader.read(n)) throw FileContentError(path, 1, "holds no count of simulations");
  if (n < 0) {
    throw FileContentError(path, 1, "gives a negative count of simulations: " + std::to_string(n));
  }
  std::vector<std::string> names;
  for (std::int32_t k = 1; k <= n; ++k) {
    std::string name;
    // Taken before the read, so that when the list ends early the error points to the line where
    // the name was expected.
    const long line = reader.line_number() + 1;
    if (!reader.read(name)) {
      throw FileContentError(path, line,
                             "lists " + std::to_string(k - 1) + " simulations, not the " +
                                 std::to_string(n) + " its first line announces");
    }
    // Trimmed before the test, so a name made of blanks is refused like an empty one.
    name = std::string(trim_blanks(name));
    if (reader.last_item_null() || name.empty()) {
      throw FileContentError(path, reader.line_number(),
                             "simulation " + std::to_string(k) + " has no name");
    }
    names.push_back(std::move(name));
  }
  return names;
}

void extract_values_from_simulations(std::string_view directory, std::int8_t quantity) {
  if (quantity > extract_level) {
    throw ArgumentError("extract_values_from_simulations: quantity code " +
                        std::to_string(quantity) + " is not 1 to 4");
  }
  // Codes below extract_depth are raised to it, so they give the depth instead of an error.
  const std::int8_t code = std::max(quantity, extract_depth);
  const std::string folder(trim_trailing_blanks(directory));
  const std::vector<std::string> names = read_simulation_list(concat_path(folder, "ListOfSim.txt"));
  TextFileWriter out(concat_path(folder, "ExtractedValues.txt"));

  const char* second_extension = code == extract_qx      ? ".qxbin"
                                 : code == extract_qy    ? ".qybin"
                                 : code == extract_level ? ".top"
                                                         : nullptr;
  ZONES zones;
  QUOR_REAL_2D depth;
  QUOR_REAL_2D second;
  double tx = 0.0;
  double ty = 0.0;
  for (std::size_t s = 0; s < names.size(); ++s) {
    const std::string& name = names[s];
    // The name is used as a path as it stands; unlike the list and the zones, it is not joined to
    // the folder.
    read_file_whole_array(depth, name + ".hbin");
    if (s == 0) {
      tx = depth.translx;
      ty = depth.transly;
      zones.read_zones(concat_path(folder, "ExtractZones.vec"), tx, ty);
    } else if (depth.translx != tx || depth.transly != ty) {
      throw Error("simulation " + name +
                  ": its arrays are translated otherwise than the first simulation's, so the "
                  "polygons would lie elsewhere on them");
    }
    if (second_extension != nullptr) {
      read_file_whole_array(second, name + second_extension);
      if (!same_grid(depth, second)) {
        throw Error("simulation " + name + ": " + name + second_extension +
                    " lies on another grid than " + name + ".hbin");
      }
    }
    for (const auto& zone : zones.zones) {
      for (const auto& polygon : zone->vectors) {
        // A skipped polygon writes no line. Lines carry no label, so a reader must match them by
        // order: simulation, then zone, then polygon.
        if (!polygon->used || !polygon->closed()) continue;
        const Means m = covered_means(depth, second_extension ? &second : nullptr, *polygon);
        float value = m.depth;
        if (code == extract_qx || code == extract_qy) {
          value = m.second;
        } else if (code == extract_level) {
          // Both means run over the same cells, so their sum is the mean of the cell-by-cell sums:
          // a depth of 1.5 over a .top value of 20 gives 21.5.
          value = m.depth + m.second;
        }
        ftn::append_fixed(out.buffer(), value, 7, 3);
        out.write_line("");
      }
    }
  }
  out.close();
}

}  // namespace vorozo
