// Sections from gridded topography: the ground under each cell's zone of
// influence becomes its table of depth, wetted area and wetted width per
// unit length, and its bed the lowest ground there.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/codes.hpp"
#include "core/console.hpp"
#include "core/internal_helpers.hpp"
#include "core/sorting.hpp"
#include "core/text.hpp"
#include "geometry/zone.hpp"
#include "network1d/network_1d_fv_pw.hpp"

namespace vorozo {

namespace {

using detail::write_and_wait;

constexpr const char* kSeveralPatches =
    "Attention: plusieurs patch dans interpolate_tabrel_from_topo_array_1D_FV_pw";
constexpr const char* kSuccessiveJunctions =
    "CAUTION: deux jonctions successives, ce qui ne permet pas de transfert de relation tabulée "
    "=> discretise plus";
constexpr const char* kOwnRelation =
    "CAUTION: un noeud jonction a sa relation tabulee deja construite dans "
    "initialise_unk_topo_and_tabrel_from_topo_array";
constexpr const char* kNoRelation =
    "CAUTION: A tabrel of a node is not assigned in initialise_unk_topo_and_tabrel_from_topo_array";

// Elevations closer than this to the first of a group wet together.
constexpr double kLevelStep = 0.1;

// (ground elevation, area of the grid cell inside the polygon) pairs.
using GroundPairs = std::vector<std::pair<double, double>>;

// The grid cells under the polygon's box, as a window of the grid (its own
// origin and counts; (i0, j0) is its first cell in the grid). Empty when
// the box lies off the grid.
struct PolygonWindow {
  HEADER_QUOR_ARRAY header;
  std::int32_t i0 = 1;
  std::int32_t j0 = 1;
  bool empty = true;
};

PolygonWindow window_of(const QUOR_REAL_2D& grid, const VECTOR& polygon) {
  PolygonWindow w;
  double x_min = 1e300;
  double y_min = 1e300;
  double x_max = -1e300;
  double y_max = -1e300;
  const SEGMENT_PTR* s = polygon.first();
  for (std::int32_t k = 0; k < polygon.nb_vertices() && s != nullptr; ++k, s = s->next) {
    x_min = std::min(x_min, s->vertex->x);
    y_min = std::min(y_min, s->vertex->y);
    x_max = std::max(x_max, s->vertex->x);
    y_max = std::max(y_max, s->vertex->y);
  }
  std::int32_t i1 = 0;
  std::int32_t j1 = 0;
  std::int32_t i2 = 0;
  std::int32_t j2 = 0;
  grid.get_ij_from_xy_array(x_min, y_min, i1, j1);
  grid.get_ij_from_xy_array(x_max, y_max, i2, j2);
  i1 = std::max(i1, 1);
  j1 = std::max(j1, 1);
  i2 = std::min(i2, grid.nbx);
  j2 = std::min(j2, grid.nby);
  if (i1 > i2 || j1 > j2) return w;
  w.header = grid.get_header_array();
  w.header.block_headers.clear();
  w.header.nbblocks = 0;
  w.header.origx = grid.origx + (i1 - 1) * grid.dx;
  w.header.origy = grid.origy + (j1 - 1) * grid.dy;
  w.header.nbx = i2 - i1 + 1;
  w.header.nby = j2 - j1 + 1;
  w.i0 = i1;
  w.j0 = j1;
  w.empty = false;
  return w;
}

}  // namespace

void NETWORK_1D_FV_PW::interpolate_tabrel_from_topo_array_1D_FV_pw() {
  const auto cell_count = static_cast<std::size_t>(std::max(number_of_nodes, 0));
  std::vector<GroundPairs> pairs(cell_count);
  ZONE* polygons = zones_of_influence && zones_of_influence->zones.count() > 0
                       ? zones_of_influence->zones(1).get()
                       : nullptr;
  const std::int32_t n_polygons = polygons != nullptr ? polygons->vectors.count() : 0;
  // The first cell, in cell order, of each polygon (0: none).
  std::vector<std::int32_t> cell_of_polygon(static_cast<std::size_t>(n_polygons) + 1, 0);
  for (std::int32_t k = number_of_nodes; k >= 1; --k) {
    const NODE_1D_FV* cell = nodes.at(static_cast<std::size_t>(k - 1));
    if (cell != nullptr && cell->influence_index >= 1 && cell->influence_index <= n_polygons) {
      cell_of_polygon[static_cast<std::size_t>(cell->influence_index)] = k;
    }
  }

  // Phase 1: the pairs of each polygon, file after file.
  FILTER_HEADER filter;
  filter.init_filter_8();
  filter.operator_code = 6;
  filter.real_threshold = 0.0F;
  const std::int32_t n_files =
      std::min(number_of_topography_files, static_cast<std::int32_t>(topography_files.size()));
  for (std::int32_t f = 0; f < n_files && n_polygons > 0; ++f) {
    const std::string name(trim_blanks(topography_files[static_cast<std::size_t>(f)]));
    QUOR_REAL_2D ground;
    ground.read_file_array(name);
    QUOR_REAL_2D extent;
    extent.filename = name;
    QUOR_REAL_2D covered;
    for (std::int32_t p = 1; p <= n_polygons; ++p) {
      VECTOR& polygon = *polygons->vectors(p);
      if (!extent.point_in_array_file(polygon)) continue;
      // The covered areas are worked out under the polygon's box only: the
      // cells beyond it are 0, and the patches and their order are those of
      // the whole grid.
      const PolygonWindow w = window_of(ground, polygon);
      if (w.empty) continue;
      covered.init_real_2d(w.header);
      covered.cell_fractions_inside_vector_real_2d(polygon, 0.0, 0.0, std::nullopt, true, true,
                                                   true);
      covered.patches_by_condition_real_2d(filter, false);
      if (covered.patch_count() >= 2) console().write_line(kSeveralPatches);
      const std::int32_t k = cell_of_polygon[static_cast<std::size_t>(p)];
      // Pairs no cell claims are dropped.
      if (k == 0) continue;
      GroundPairs& into = pairs[static_cast<std::size_t>(k - 1)];
      for (std::int32_t q = 1; q <= covered.patch_count(); ++q) {
        const DYNAMIC_LIST_OF_INTEGER& patch = covered.patch(q);
        for (const std::int32_t c : patch.values()) {
          std::int32_t i = 0;
          std::int32_t j = 0;
          index_to_ij(c, w.header.nbx, i, j);
          const float z = ground.value(i + w.i0 - 1, j + w.j0 - 1);
          if (z == topography_null_value) continue;
          into.emplace_back(static_cast<double>(z), static_cast<double>(covered.value(i, j)));
        }
      }
    }
  }

  // Phase 2: each cell's relation from its pairs.
  std::vector<double> z;
  std::vector<double> a;
  for (std::size_t k = 0; k < cell_count; ++k) {
    NODE_1D_FV* cell = nodes[k];
    GroundPairs& from = pairs[k];
    if (cell == nullptr || cell->influence_index <= 0 || from.empty()) continue;
    const auto n = static_cast<std::int32_t>(from.size());
    z.resize(from.size());
    a.resize(from.size());
    for (std::size_t c = 0; c < from.size(); ++c) {
      z[c] = from[c].first;
      a[c] = from[c].second;
    }
    GroundPairs().swap(from);
    quicksort_double_with_double(1, n, z, a);
    TABULAR_VALUES& table = new_section_table_1d_fv();
    table.init_tabular_values();
    table.allocate_tabular_values(n, 3);
    const auto row = [&table](double h, double area, double width) {
      table.append_value_tabular_values(h, 1);
      table.append_value_tabular_values(area, 2);
      table.append_value_tabular_values(width, 3);
    };
    const auto at = [](const std::vector<double>& v, std::int32_t i) {
      return v[static_cast<std::size_t>(i - 1)];
    };
    const double z_min = at(z, 1);
    cell->unknowns()[0].previous_value = z_min;
    row(0.0, 0.0, 0.0);
    std::int32_t rows = 1;
    double level_before = z_min;
    double wet = 0.0;
    double volume = 0.0;
    for (std::int32_t i = 1; n > 1 && i < n;) {
      std::int32_t m = i;
      if (at(z, i + 1) - at(z, i) < kLevelStep) {
        m = n - 1;
        for (std::int32_t t = i + 1; t <= n - 1; ++t) {
          if (at(z, t + 1) - at(z, i) >= kLevelStep) {
            m = t;
            break;
          }
        }
      }
      const double level = at(z, m + 1);
      volume += (level - level_before) * wet;
      for (std::int32_t j = i; j <= m; ++j) {
        wet += at(a, j);
        volume += (level - at(z, j)) * at(a, j);
      }
      row(level - z_min, volume / cell->length, wet / cell->length);
      ++rows;
      level_before = level;
      i = m + 1;
    }
    table.resize_rows_tabular_values(rows);
    cell->section_table = &table;
  }

  // Phase 3: the cells next to each junction take a neighbour's relation.
  const auto has_table = [](const NODE_1D_FV* c) { return c != nullptr && c->section_table; };
  for (const JUNCTION_1D_FV& junction : junctions) {
    const TREE_NODE& item = skeleton.tree_node_of_index_tree_zones(junction.identity);
    for (const std::int32_t key : item.keys) {
      const SEGMENT_PTR* s = skeleton.end_segment_of_key_tree_zones(key);
      if (s == nullptr || s->alt_index < 1 || s->alt_index > number_of_nodes) continue;
      NODE_1D_FV* n = nodes[static_cast<std::size_t>(s->alt_index - 1)];
      if (n == nullptr) continue;
      NODE_1D_FV* donor = nullptr;
      if (n->upstream_border != nullptr && has_table(n->upstream_border->upstream_node)) {
        donor = n->upstream_border->upstream_node;
      } else if (n->downstream_border != nullptr &&
                 has_table(n->downstream_border->downstream_node)) {
        donor = n->downstream_border->downstream_node;
      }
      if (donor == nullptr) {
        write_and_wait(kSuccessiveJunctions);
        continue;
      }
      n->unknowns()[0].previous_value = donor->unknowns()[0].previous_value;
      if (n->section_table == nullptr) {
        TABULAR_VALUES& table = new_section_table_1d_fv();
        table.copy_tabular_values(*donor->section_table);
        n->section_table = &table;
      } else {
        write_and_wait(kOwnRelation);
      }
    }
  }

  // Phase 4: every cell left without a relation is reported.
  for (std::int32_t k = 1; k <= number_of_nodes; ++k) {
    if (!has_table(nodes[static_cast<std::size_t>(k - 1)])) write_and_wait(kNoRelation);
  }
}

}  // namespace vorozo
