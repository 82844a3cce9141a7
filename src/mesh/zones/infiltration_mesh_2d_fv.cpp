// A mesh's zone set and geometry made from a geometry file, and the
// finite-volume cell addresses the zones are linked through.
#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "geometry/zone.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"
#include "mesh/zones/infiltration_zone.hpp"

namespace vorozo {

void MESH_GEN::create_infiltration_zones(std::int32_t kind, std::string_view file,
                                         std::unique_ptr<INFILTRATION_ZONES>& zones,
                                         std::unique_ptr<GEOMETRY_INFILTRATION_ZONE>& geometry) {
  auto set = std::make_unique<INFILTRATION_ZONES>();
  set->mesh = this;
  auto g = std::make_unique<GEOMETRY_INFILTRATION_ZONE>();
  g->file = std::string(file);
  g->zones = set.get();
  g->kind = kind;
  g->read_geometry_infiltration_zone();
  std::int32_t n = 0;
  if (kind == GEOMETRY_INFILTRATION_ZONE::kCellList && g->cell_list) {
    // The largest zone named; rows without a zone column name none.
    n = std::numeric_limits<std::int32_t>::min();
    const CellList& list = *g->cell_list;
    if (list.columns >= 4) {
      for (std::int32_t r = 1; r <= list.rows; ++r) n = std::max(n, list(r, 4));
    }
  } else if (kind == GEOMETRY_INFILTRATION_ZONE::kPolygons && g->polygons) {
    n = g->polygons->zones.count();
  }
  // Below 1 the set holds no zones and nb_zones is 0.
  set->allocate_infiltration_zones(n);
  g->nb_max = set->nb_zones;
  g->count_cells_geometry_infiltration_zone();
  zones = std::move(set);
  geometry = std::move(g);
}

void MESH_GEN::fill_infiltration_zone_cells(std::vector<double*>& pointers, std::string_view file,
                                            std::int32_t kind, std::int32_t which) {
  std::unique_ptr<INFILTRATION_ZONES> zones;
  std::unique_ptr<GEOMETRY_INFILTRATION_ZONE> geometry;
  create_infiltration_zones(kind, file, zones, geometry);
  if (kind != GEOMETRY_INFILTRATION_ZONE::kCellList || !geometry->cell_list) return;
  for (std::int32_t d = 1; d <= zones->nb_zones; ++d) {
    if (geometry->cell_counts[static_cast<std::size_t>(d - 1)] < 1) continue;
    zones->zones[static_cast<std::size_t>(d - 1)].get_cell_pointers_infiltration_zone(
        *geometry->cell_list, pointers, which);
  }
}

double* MESH_2D_FV::get_pointer_to_unknown(std::int32_t which, const CellAddress& cell) {
  constexpr const char* operation = "get_pointer_to_unknown";
  if (which != 1 && which != 3 && which != 6 && which != 7 && which != 8) return nullptr;
  std::int32_t n = 0;
  if (cell.x && cell.y) {
    n = node_numbers.node_at_xy_nodes_mb_2d(*cell.x, *cell.y);
  } else if (cell.i && cell.j) {
    n = node_numbers.node_at_ij_nodes_mb_2d(*cell.i, *cell.j);
  }
  NODE_2D_FV* node = node_2d_fv(n, operation);
  if (node == nullptr) return nullptr;
  // The area a zone shared by area divides its total by: the open one, so
  // that cut and merged cells take their share and no more.
  if (which == 3) return &node->open_area;
  if (which == 1 || which == 8) {
    node->allocate_sources_node_2d_fv();
    double* term = node->source_term(which == 1 ? 0 : 3);
    if (term == nullptr) return nullptr;
    if (!node->has_source) {
      source_nodes.add_node_to_list_2d_fv(node);
      node->has_source = true;
    }
    return term;
  }
  const std::size_t unknown = which == 7 ? 0 : 1;
  if (node->unknowns().size() <= unknown) return nullptr;
  // Only selectors 1 and 8 set has_source, so a node listed here is listed
  // a second time by them.
  const auto entries = source_nodes.in_use();
  const bool listed = std::any_of(entries.begin(), entries.end(), [n](const NODE_2D_FV* p) {
    return p != nullptr && p->position_number == n;
  });
  if (!listed) {
    node->allocate_sources_node_2d_fv();
    source_nodes.add_node_to_list_2d_fv(node);
  }
  return &node->unknowns()[unknown].previous_value;
}

}  // namespace vorozo
