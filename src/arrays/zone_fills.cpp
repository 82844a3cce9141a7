// Fills of arrays from the polygons of zone sets, the logical array of one
// polygon, and a statistic of an array over a polygon.
//
// Each polygon is worked on a sub-array cut out of the array under its box,
// so that its coverage costs the cells near it only; the sub-array is then
// combined back cell by cell. A used polygon that is not closed is passed
// over: it covers nothing, while its sub-array would hold the array's own
// values and combining them back would double or clear them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/cell_coverage.hpp"
#include "arrays/selection_mask.hpp"
#include "arrays/sub_arrays.hpp"
#include "core/grid.hpp"
#include "geometry/vector_with_values.hpp"
#include "geometry/zone.hpp"
#include "geometry/zone_queries.hpp"

namespace vorozo {

namespace {

// The polygons of a zone in order; entries may be null.
std::vector<VECTOR*> polygons_of(ZONE& zone, bool valued) {
  // Null entries are kept, so that an index in the result is the polygon's place in its zone; the
  // combine modes below treat place 0 differently. The pointers are borrowed from the zone, which
  // must outlive them.
  std::vector<VECTOR*> polygons;
  if (valued) {
    for (auto& item : zone.vectors_with_values) {
      polygons.push_back(item ? item->vector.get() : nullptr);
    }
  } else {
    for (auto& item : zone.vectors) polygons.push_back(item.get());
  }
  return polygons;
}

// The polygon's box clipped to the array's extent shrunk by 1e-6 (single
// precision), as a rectangle; none when nothing of positive size is left.
std::optional<HEADER_QUOR_GENERIC> clipped_box(const VECTOR& polygon, const QUOR_ARRAY& a) {
  constexpr double e = submatrix_tolerance;
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
  find_minmax_vector(polygon, xmin, xmax, ymin, ymax);
  xmin = std::max(xmin, a.origx + e);
  ymin = std::max(ymin, a.origy + e);
  xmax = std::min(xmax, a.nbx * a.dx + a.origx - e);
  ymax = std::min(ymax, a.nby * a.dy + a.origy - e);
  // A polygon beyond the array ends with its limits crossed: on an array from 0 to 10, one from 12
  // to 15 keeps xmin 12 but gets an xmax just under 10. Writing the test as a negation also turns
  // away NaN limits.
  if (!(xmax - xmin > 0.0 && ymax - ymin > 0.0)) return std::nullopt;
  HEADER_QUOR_GENERIC box;
  box.origx = xmin;
  box.origy = ymin;
  box.dx = xmax - xmin;
  box.dy = ymax - ymin;
  return box;
}

// Cell (i0 + 1, j0 + 1) of the array is the sub-array's first.
void sub_array_offsets(const QUOR_ARRAY& a, const QUOR_ARRAY& sub, std::int32_t& i0,
                       std::int32_t& j0) {
  // The lookup uses the point half a cell before the sub-array's corner, away from the cell edge
  // where rounding could pick either neighbour. With origx 0 and dx 10, a corner at 30 is looked
  // up at 25, in the third column, so i0 is 3 and the first shared column is 4.
  i0 = cell_index(sub.origx - a.dx / 2.0, a.origx, a.dx);
  j0 = cell_index(sub.origy - a.dy / 2.0, a.origy, a.dy);
}

bool usable(const VECTOR* polygon) {
  return polygon != nullptr && polygon->used && polygon->closed();
}

// Mode 0 adds the coverage of each usable polygon; 1 adds the zone's first polygon and subtracts
// the others, as holes; 2 adds what a polygon leaves uncovered under its box; 3 does the same but
// passes over the first polygon; 4 overwrites covered cells. Modes build on what the array already
// holds, so a caller wanting a fresh result has to clear it first.
void fill_real_from_zones(QUOR_REAL_2D& a, ZONES& zones, bool valued, double shift_x,
                          double shift_y, std::optional<float> value, bool by_centres, bool exact,
                          std::int8_t combine_mode, bool own_value) {
  if (combine_mode < 0 || combine_mode > 4) return;
  if (a.cell_count() == 0 || !a.values.allocated() || a.values.size() < a.cell_count()) return;
  // Without a value, a fully covered cell counts for its area, 100 for cells of 10 by 10.
  const float default_value = value.value_or(static_cast<float>(a.dx * a.dy));
  for (auto& zone : zones.zones) {
    if (!zone || !zone->used) continue;
    const std::vector<VECTOR*> polygons = polygons_of(*zone, valued);
    std::size_t first = 0;
    if (combine_mode == 3) {
      if (polygons.size() < 2) continue;
      first = 1;
    }
    for (std::size_t p = first; p < polygons.size(); ++p) {
      VECTOR* polygon = polygons[p];
      if (!usable(polygon)) continue;
      const std::optional<HEADER_QUOR_GENERIC> box = clipped_box(*polygon, a);
      if (!box) continue;
      const std::unique_ptr<QUOR_REAL_2D> sub = a.extract_subarray_real_2d(*box);
      std::int32_t i0 = 0, j0 = 0;
      sub_array_offsets(a, *sub, i0, j0);
      const float v = own_value ? static_cast<float>(polygon->value) : default_value;
      sub->cell_fractions_inside_vector_real_2d(*polygon, shift_x, shift_y, v, by_centres, exact);
      for (std::int32_t j = 1; j <= sub->nby; ++j) {
        const float* s = &sub->value(1, j);
        float* t = &a.value(i0 + 1, j0 + j);
        for (std::int32_t i = 0; i < sub->nbx; ++i) {
          switch (combine_mode) {
            case 0:
              t[i] = t[i] + s[i];
              break;
            case 1:
              // The place in the zone decides, not the first polygon actually used: when polygon 0
              // is passed over, the later ones still subtract.
              if (p == 0) {
                t[i] = t[i] + s[i];
              } else {
                t[i] = t[i] - s[i];
                // Keeps a subtraction from going below zero, for instance where holes overlap; the
                // negated test turns NaN into zero as well.
                if (!(t[i] > 0.0F)) t[i] = 0.0F;
              }
              break;
            case 2:
            case 3:
              // With v at 100 and 30 of it covered, the cell gains 70.
              t[i] = (t[i] + v) - s[i];
              break;
            default:
              if (!(s[i] == 0.0F)) t[i] = s[i];
              break;
          }
        }
      }
    }
  }
}

}  // namespace

void QUOR_ARRAY::fill_from_zones_array(ZONES&, double, double, std::optional<float>, bool, bool,
                                       std::int8_t, bool) {}

void QUOR_REAL_2D::fill_from_zones_real_2d(ZONES& zones, double shift_x, double shift_y,
                                           std::optional<float> value, bool by_centres, bool exact,
                                           std::int8_t combine_mode, bool own_value) {
  fill_real_from_zones(*this, zones, false, shift_x, shift_y, value, by_centres, exact,
                       combine_mode, own_value);
}

void QUOR_REAL_2D::fill_from_zones_with_options_real_2d(ZONES& zones, double shift_x,
                                                        double shift_y, std::optional<float> value,
                                                        bool by_centres, bool exact,
                                                        std::int8_t combine_mode, bool own_value) {
  fill_real_from_zones(*this, zones, true, shift_x, shift_y, value, by_centres, exact, combine_mode,
                       own_value);
}

// Mode 0 marks the cells of usable polygons and leaves earlier marks standing. Mode 1 does so for
// a zone's first polygon and lets the later ones clear marks, so a ring is an outer polygon
// followed by an inner one.
void QUOR_LOGICAL4_2D::fill_from_zones_logical4_2d(ZONES& zones, double shift_x, double shift_y,
                                                   std::int8_t combine_mode) {
  if (combine_mode != 0 && combine_mode != 1) return;
  if (cell_count() == 0 || !values.allocated() || values.size() < cell_count()) return;
  for (auto& zone : zones.zones) {
    if (!zone) continue;
    const std::vector<VECTOR*> polygons = polygons_of(*zone, false);
    for (std::size_t p = 0; p < polygons.size(); ++p) {
      VECTOR* polygon = polygons[p];
      if (!usable(polygon)) continue;
      const std::optional<HEADER_QUOR_GENERIC> box = clipped_box(*polygon, *this);
      if (!box) continue;
      const std::unique_ptr<QUOR_LOGICAL4_2D> sub = subarray_logical4_2d(*box);
      std::int32_t i0 = 0, j0 = 0;
      sub_array_offsets(*this, *sub, i0, j0);
      sub->fill_from_vector_logical4_2d(*polygon, shift_x, shift_y);
      for (std::int32_t j = 1; j <= sub->nby; ++j) {
        const std::int32_t* s = &sub->value(1, j);
        std::int32_t* t = &value(i0 + 1, j0 + j);
        for (std::int32_t i = 0; i < sub->nbx; ++i) {
          // The or keeps a mark set by an earlier polygon or zone. The clearing branch looks at
          // the lowest bit alone, so an odd value counts as true there.
          if (combine_mode == 0 || p == 0) {
            t[i] |= s[i];
          } else if ((t[i] & 1) != 0 && (s[i] & 1) != 0) {
            t[i] = logical4_false;
          }
        }
      }
    }
  }
}

void QUOR_LOGICAL4_2D::fill_from_vector_logical4_2d(VECTOR& polygon, double shift_x,
                                                    double shift_y) {
  // Returns before anything is cleared, so an unusable polygon leaves the old values in place; the
  // fill above filters such polygons before calling.
  if (!polygon.used || !polygon.closed()) return;
  if (nbx <= 0 || nby <= 0 || !values.allocated() || values.size() < cell_count()) return;
  // The shift is applied to a copy of the header: moving the grid stands for moving the polygon
  // the other way. The crossings are then in shifted coordinates, which is why the marking below
  // takes grid.origx and not the array's own origin.
  HEADER_QUOR_ARRAY grid = get_header_array(0);
  grid.origx += shift_x;
  grid.origy += shift_y;
  const std::vector<std::vector<double>> rows = centre_row_crossings(polygon, grid);
  values.zero();
  for (std::size_t j = 1; j <= rows.size(); ++j) {
    mark_between_crossings(std::span<const double>(rows[j - 1]), grid.origx, dx, nbx,
                           &value(1, static_cast<std::int32_t>(j)), logical4_true);
  }
}

// The mean weighs each selected cell by its coverage: values 2 and 4 with weights 1 and 0.5 give
// sums 4 and 1.5, so about 2.67. The smallest and largest values ignore how large a weight is, as
// long as it is positive.
float QUOR_REAL_2D::statistic_in_vector_real_2d(VECTOR& polygon, double shift_x, double shift_y,
                                                std::int32_t statistic) {
  // A missing mask is created with its cells selected and stays on the array after the call.
  if (!mask.has_value()) {
    init_mask_array();
    mask->fill(mask_selected);
  }
  QUOR_REAL_2D weights;
  weights.init_real_2d(get_header_array(0));
  weights.cell_fractions_inside_vector_real_2d(polygon, shift_x, shift_y, std::nullopt, true, true);
  constexpr float largest = std::numeric_limits<float>::max();
  float sum_wv = 0.0F;
  float sum_w = 0.0F;
  float low = largest;
  float high = -largest;
  // Cells that the values, the weights and the mask all hold.
  const bool readable = values.allocated() && values.size() >= cell_count();
  const SharedExtents shared = shared_extents(*mask, nbx, nby, readable ? cell_count() : 0);
  for (std::int32_t i = 1; i <= shared.nx; ++i) {
    for (std::int32_t j = 1; j <= shared.ny; ++j) {
      const float w = weights.value(i, j);
      if (!(w > 0.0F) || mask->at(i, j) != mask_selected) continue;
      const float v = value(i, j);
      sum_wv += w * v;
      sum_w += w;
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  // With no cell counted, code 1 divides zero by zero and gives NaN, while 3 and 4 return the
  // starting limits, the largest float and its negative.
  switch (statistic) {
    case 1:
      return sum_wv / sum_w;
    case 3:
      return low;
    case 4:
      return high;
    default:
      return 0.0F;
  }
}

}  // namespace vorozo
