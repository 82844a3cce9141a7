// Overlapping zones of influence shared out on the topography: the grid
// cells two crossing polygons both cover go to the cell whose segment a
// front over the ground reaches first.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/internal_helpers.hpp"
#include "core/text.hpp"
#include "geometry/zone.hpp"
#include "mesh/fast_marching/fast_marching.hpp"
#include "network1d/network_1d_fv_pw.hpp"

namespace vorozo {

namespace {

using detail::write_and_wait;

constexpr const char* kSeveralFiles =
    "ATTENTION: more than one relevant topofile in update_zones_of_influence_nodes_1D_FV_pw";
constexpr const char* kNoFile =
    "ATTENTION: no relevant topofile in update_zones_of_influence_nodes_1D_FV_pw";
constexpr const char* kSeveralZones =
    "ATTENTION: plusieurs zones dans update_onlytwo_zones_of_influence_1D_FV";

std::string trimmed_name(const std::string& name) {
  return std::string(trim_blanks(name));
}

// 1 where the zone's cell holds topography, 0 elsewhere: the codes of the
// front's cells and the cells of the new outline. Elevations are no cell
// codes (the front takes the lowest byte of each value, so a null value
// would make a cell and ground at 256 m none).
void topography_codes(const QUOR_REAL_2D& zone, float null_value, QUOR_REAL_2D& codes) {
  for (std::size_t c = 0; c < zone.cell_count(); ++c) {
    codes.values[c] = zone.values[c] != null_value ? 1.0F : 0.0F;
  }
}

// Arrival values of a front started from the segment, over the cells of
// codes; cells without a cell of the front 0, cells never reached
// negative.
void arrival_values(const QUOR_REAL_2D& codes, const HEADER_QUOR_ARRAY& window, double x1,
                    double y1, double x2, double y2, QUOR_REAL_2D& out) {
  // Sized and zeroed before the early return, so a zone without ground still gives one value per
  // window cell, each 0, and the caller can index it.
  out.init_real_2d(window);
  bool any = false;
  for (std::size_t c = 0; c < codes.cell_count() && !any; ++c) any = codes.values[c] != 0.0F;
  if (!any) return;
  ZONES seed;
  VECTOR& segment = seed.first_vector_zones();
  segment.add_vertex_xyz_vector(x1, y1);
  segment.add_vertex_xyz_vector(x2, y2);
  // The nodes and links are made before the seeding, and the times are read out only after the
  // march.
  FAST_MARCHING front;
  front.create_fmm_nodes(codes);
  front.create_links();
  front.seed_fmm_from_vectors(seed);
  front.march_fmm();
  front.put_fmm_times_in_array(out);
}

}  // namespace

// Takes each pair i < j once, and works only on pairs whose outlines intersect. A pair is settled
// when exactly one file is left; otherwise a message is written and the pair stays as it is. The
// order matters: with three crossing polygons, pair (1, 3) starts from the outline that pair (1,
// 2) left for polygon 1.
void NETWORK_1D_FV_PW::update_zones_of_influence_1d_fv(std::int32_t file_count,
                                                       std::span<const std::string> files) {
  if (!zones_of_influence || zones_of_influence->zones.count() < 1) return;
  // A negative count is read as 0, and a count beyond the list is cut: 5 with 3 names gives 3.
  const std::size_t n_files =
      std::min(files.size(), static_cast<std::size_t>(std::max(file_count, 0)));
  ZONE& polygons = *zones_of_influence->zones(1);
  DYNAMIC_LIST_OF_VERTEX points;
  DYNAMIC_LIST_OF_DOUBLE positions;
  for (std::int32_t i = 1; i < polygons.vectors.count(); ++i) {
    for (std::int32_t j = i + 1; j <= polygons.vectors.count(); ++j) {
      // Looked up again for each j: settling the previous pair may have put a new vector at
      // position i, and a reference kept from before could point to a destroyed polygon.
      VECTOR& a = *polygons.vectors(i);
      if (!a.intersections_vector(*polygons.vectors(j), points, positions)) continue;
      std::vector<std::size_t> candidates;
      for (std::size_t k = 0; k < n_files; ++k) {
        QUOR_REAL_2D extent;
        extent.filename = trimmed_name(files[k]);
        if (extent.point_in_array_file(a)) candidates.push_back(k);
      }
      // Several files can pass the first test, so each is asked whether it has a value other than
      // the null one inside polygon i. This may drop them all, which ends in the kNoFile message.
      if (candidates.size() > 1) {
        std::vector<std::size_t> kept;
        for (const std::size_t k : candidates) {
          QUOR_REAL_2D grid;
          grid.filename = trimmed_name(files[k]);
          grid.read_header_array();
          if (grid.other_value_in_polygon_real_2d(a, topography_null_value)) kept.push_back(k);
        }
        candidates = std::move(kept);
      }
      if (candidates.size() == 1) {
        update_onlytwo_zones_of_influence_1D_FV(i, j, trimmed_name(files[candidates.front()]));
      } else {
        write_and_wait(candidates.empty() ? kNoFile : kSeveralFiles);
      }
    }
  }
}

// Works on a window of the file around both polygons. Each polygon gets its own copy of the
// ground, blanked outside it; two fronts then decide the cells held by both, and new outlines are
// drawn from what is left. The early returns, for no shared cell or no usable borders, leave both
// polygons untouched.
void NETWORK_1D_FV_PW::update_onlytwo_zones_of_influence_1D_FV(std::int32_t i, std::int32_t j,
                                                               const std::string& file) {
  constexpr const char* kOperation = "update_onlytwo_zones_of_influence_1D_FV";
  if (!zones_of_influence || zones_of_influence->zones.count() < 1) {
    throw ArgumentError(std::string(kOperation) + ": no zones of influence");
  }
  ZONE& polygons = *zones_of_influence->zones(1);
  if (i < 1 || j < 1 || i > polygons.vectors.count() || j > polygons.vectors.count() || i == j) {
    throw ArgumentError(std::string(kOperation) + ": polygons " + std::to_string(i) + " and " +
                        std::to_string(j) + " are not two of the " +
                        std::to_string(polygons.vectors.count()));
  }
  VECTOR& polygon_i = *polygons.vectors(i);
  VECTOR& polygon_j = *polygons.vectors(j);

  QUOR_REAL_2D whole;
  whole.filename = file;
  whole.read_header_array();
  const HEADER_QUOR_ARRAY header = whole.get_header_array();
  // The box starts inside out, minima at the far edge of the grid and maxima at its origin, so the
  // vertices can only move the bounds outwards.
  double x_min = whole.origx + whole.nbx * whole.dx;
  double y_min = whole.origy + whole.nby * whole.dy;
  double x_max = whole.origx;
  double y_max = whole.origy;
  for (const VECTOR* p : {&polygon_i, &polygon_j}) {
    const SEGMENT_PTR* s = p->first();
    for (std::int32_t k = 0; k < p->nb_vertices() && s != nullptr; ++k, s = s->next) {
      x_min = std::min(x_min, s->vertex->x);
      y_min = std::min(y_min, s->vertex->y);
      x_max = std::max(x_max, s->vertex->x);
      y_max = std::max(y_max, s->vertex->y);
    }
  }
  std::int32_t i1 = 0;
  std::int32_t j1 = 0;
  std::int32_t i2 = 0;
  std::int32_t j2 = 0;
  whole.get_ij_from_xy_array(x_min, y_min, i1, j1);
  whole.get_ij_from_xy_array(x_max, y_max, i2, j2);
  // A polygon reaching past the file would read cells the file does not
  // hold as ground at 0: the window stays within the file.
  i1 = std::clamp(i1, 1, std::max(whole.nbx, 1));
  j1 = std::clamp(j1, 1, std::max(whole.nby, 1));
  // The lower bound is i1, not 1, so the window is at least one cell wide: with nbx 100, columns
  // 120 and 130 both become 100.
  i2 = std::clamp(i2, i1, std::max(whole.nbx, 1));
  j2 = std::clamp(j2, j1, std::max(whole.nby, 1));
  HEADER_QUOR_ARRAY window = header;
  window.block_headers.clear();
  window.nbblocks = 0;
  // Columns count from 1, hence i1 - 1: with origx 100, dx 2 and columns 11 to 30, the window
  // starts at 120 and has 20 columns.
  window.origx = (i1 - 1) * whole.dx + whole.origx;
  window.origy = (j1 - 1) * whole.dy + whole.origy;
  window.nbx = i2 - i1 + 1;
  window.nby = j2 - j1 + 1;

  QUOR_REAL_2D ground;
  ground.read_file_array(file, &window);
  QUOR_REAL_2D zone_i;
  QUOR_REAL_2D zone_j;
  zone_i.init_real_2d(window);
  zone_j.init_real_2d(window);
  const std::size_t cells = zone_i.cell_count();
  std::copy_n(ground.values.data(), cells, zone_i.values.data());
  std::copy_n(ground.values.data(), cells, zone_j.values.data());
  const float null_value = topography_null_value;
  // After this loop a value other than null in zone_i means ground inside polygon i, and likewise
  // for j; the later steps rest on that.
  for (auto [zone, polygon] : {std::pair{&zone_i, &polygon_i}, std::pair{&zone_j, &polygon_j}}) {
    zone->init_mask_array();
    zone->mask_inside_vector_array(*polygon);
    for (std::int32_t jj = 1; jj <= window.nby; ++jj) {
      for (std::int32_t ii = 1; ii <= window.nbx; ++ii) {
        if (!zone->mask->selected(ii, jj)) zone->value(ii, jj) = null_value;
      }
    }
  }
  bool shared = false;
  for (std::size_t c = 0; c < cells && !shared; ++c) {
    shared = zone_i.values[c] != null_value && zone_j.values[c] != null_value;
  }
  // Outlines can cross without sharing a cell that holds ground; there is then nothing to divide.
  if (!shared) return;

  NODE_1D_FV* cell_i = nullptr;
  NODE_1D_FV* cell_j = nullptr;
  for (NODE_1D_FV* cell : nodes) {
    if (cell == nullptr) continue;
    if (cell_i == nullptr && cell->influence_index == i) cell_i = cell;
    if (cell_j == nullptr && cell->influence_index == j) cell_j = cell;
    if (cell_i != nullptr && cell_j != nullptr) break;
  }
  if (cell_i == nullptr || cell_j == nullptr || cell_i->upstream_border == nullptr ||
      cell_i->downstream_border == nullptr || cell_j->upstream_border == nullptr ||
      cell_j->downstream_border == nullptr) {
    logs[0].write_to_file(std::string(kOperation) + ": polygon " +
                              std::to_string(cell_i == nullptr ? i : j) +
                              " has no cell with its borders; both polygons are kept",
                          std::nullopt, std::nullopt, 0, verbose);
    return;
  }

  // One buffer serves both fronts and both outlines. Each use rewrites it first, so the uses must
  // stay one after the other.
  QUOR_REAL_2D codes;
  codes.init_real_2d(window);
  QUOR_REAL_2D arrival_i;
  QUOR_REAL_2D arrival_j;
  // The front starts from the segment between the cell's two borders and is given only the ground
  // of its own zone, so ground outside the polygon offers it no short cut.
  const auto front_of = [&](const QUOR_REAL_2D& zone, const NODE_1D_FV& cell, QUOR_REAL_2D& out) {
    topography_codes(zone, null_value, codes);
    const MeshPoint& a = cell.upstream_border->position;
    const MeshPoint& b = cell.downstream_border->position;
    arrival_values(codes, window, a.x, a.y, b.x, b.y, out);
  };
  front_of(zone_i, *cell_i, arrival_i);
  front_of(zone_j, *cell_j, arrival_j);
  for (std::size_t c = 0; c < cells; ++c) {
    const float di = arrival_i.values[c];
    const float dj = arrival_j.values[c];
    // Unreached cells leave their zone first, in the overlap or not, so that a negative value
    // never wins the comparison below. With di 3 and dj -1, i keeps the cell; with both negative,
    // neither does.
    if (dj < 0.0F) zone_j.values[c] = null_value;
    if (di < 0.0F) zone_i.values[c] = null_value;
    if (zone_i.values[c] != null_value && zone_j.values[c] != null_value) {
      // A tie goes to j: di 4 and dj 4 blank the cell in i. After this loop no cell holds ground
      // in both zones.
      if (dj <= di) {
        zone_i.values[c] = null_value;
      } else {
        zone_j.values[c] = null_value;
      }
    }
  }

  // The outlines are made before the old polygons go, so that a zone left
  // without cells keeps its polygon.
  FILTER_HEADER filter;
  filter.init_filter_8();
  filter.operator_code = 6;
  filter.real_threshold = 0.0F;
  const auto outline = [&](const QUOR_REAL_2D& zone) -> std::unique_ptr<ZONES> {
    topography_codes(zone, null_value, codes);
    codes.patches_by_condition_real_2d(filter, false);
    if (codes.patch_count() < 1) return nullptr;
    return codes.patches_to_zones_array();
  };
  std::unique_ptr<ZONES> outline_i = outline(zone_i);
  std::unique_ptr<ZONES> outline_j = outline(zone_j);
  // Only a warning: the work goes on, and replace takes the first vector of the first zone.
  if ((outline_i && outline_i->zones.count() != 1) ||
      (outline_j && outline_j->zones.count() != 1)) {
    write_and_wait(kSeveralZones);
  }
  // The new outline takes the old one's position, because cells find their polygon by comparing
  // influence_index with it.
  const auto replace = [&](std::int32_t position, const std::unique_ptr<ZONES>& made) {
    if (!made || made->zones.count() < 1 || made->zones(1)->vectors.count() < 1) {
      logs[0].write_to_file(std::string(kOperation) + ": polygon " + std::to_string(position) +
                                " keeps no grid cell holding topography; it is kept as it was",
                            std::nullopt, std::nullopt, 0, verbose);
      return;
    }
    // Shared ownership keeps the vector alive once the made zones end with this function, so its
    // parent must be the lasting zone. The assignment below may destroy the old polygon: polygon_i
    // and polygon_j must not be used after it.
    std::shared_ptr<VECTOR> polygon = made->zones(1)->vectors(1);
    polygon->parent_zone = &polygons;
    polygon->index = position;
    polygons.vectors(position) = std::move(polygon);
  };
  replace(i, outline_i);
  replace(j, outline_j);
}

}  // namespace vorozo
