// Roof areas of the cut-cell mesh: the area of each building shared out to
// the nodes under its outline's vertices (its gutter outlets), and what
// small cut cells receive passed on to the neighbours they merge with.
#include <limits>
#include <string>

#include "core/console.hpp"
#include "core/file_system.hpp"
#include "core/grid.hpp"
#include "core/internal_helpers.hpp"
#include "core/path.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {

namespace {

using detail::write_and_pause;

double known_length(SEGMENT_PTR& segment) {
  if (segment.length == 0.0 && segment.next != nullptr) segment.compute_length_segment();
  return segment.length;
}

}  // namespace

void MESH_2D_FV::distribute_gutter_infiltration_2D_FV() {
  constexpr const char* operation = "distribute_gutter_infiltration_2D_FV";
  const std::string name = concat_path(input_directory, "cutcell.vec");
  ZONES buildings;
  if (file_exists(name)) {
    buildings.read_zones(name, translation.x, translation.y);
  } else {
    write_and_pause("Absence de cutcell.vec");
  }
  for (const auto& zone : buildings.zones) {
    if (zone == nullptr) continue;
    const std::int32_t c = zone->vectors.count();
    // The first polyline of a zone is no building.
    for (std::int32_t p = 2; p <= c; ++p) {
      VECTOR& building = *zone->vectors(p);
      if (!building.closed()) {
        write_and_pause("vecteur de batiment non ferme dans distribute_gutter_infiltration_2D_FV");
        continue;
      }
      if (!building.used) continue;
      if (building.area <= 0.0) building.compute_area_vector();
      const double area = building.area;
      const double length = building.length_vector();
      // An outline without length (every vertex at one point) covers
      // nothing: its share per length would be 0 / 0, a NaN on every node
      // under it from then on. An area beyond what a 4-byte roof area
      // holds would make it infinite; every share is at most the area.
      if (!(length > 0.0) || !(area <= std::numeric_limits<float>::max())) continue;
      SEGMENT_PTR* segment = building.first();
      for (std::int32_t v = 1; v <= building.nb_vertices() && segment != nullptr;
           ++v, segment = segment->next) {
        const std::int32_t i = cell_index(segment->vertex->x, origin.x, dx);
        const std::int32_t j = cell_index(segment->vertex->y, origin.y, dy);
        const std::int32_t m = node_at_ij_2d_fv(i, j);
        if (m < 1) {
          write_and_pause("un noeud de sortie de goutière est hord domaine");
          continue;
        }
        // Half of the outline on either side of the outlet; in a ring the
        // segment before the first is the closing one.
        const double own = known_length(*segment);
        const double before = segment->previous != nullptr ? known_length(*segment->previous) : 0.0;
        NODE_2D_FV& outlet = *node_2d_fv(m, operation);
        outlet.set_roof_area(outlet.roof_area() +
                             static_cast<float>(area / length * (own + before) * 0.5));
      }
    }
  }
}

void MESH_2D_FV::share_roof_area_small_cut_cells_2d_fv() {
  constexpr const char* operation = "share_roof_area_small_cut_cells_2d_fv";
  for (NODE_2D_FV* node : small_cut_cell_nodes.in_use()) {
    if (node == nullptr || !(node->roof_area() > 0.0)) continue;
    const std::int32_t i = node->index_i;
    const std::int32_t j = node->index_j;
    const std::array<bool, 4> flags = choose_merge_neighbour_node_2d_fv(*node, i, j);
    const int g = static_cast<int>(flags[0]) + flags[1] + flags[2] + flags[3];
    if (g == 0) continue;
    const double share = node->roof_area() / g;
    const std::int32_t cells[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
    for (int f = 0; f < 4; ++f) {
      if (!flags[static_cast<std::size_t>(f)]) continue;
      // A flagged cell without a node is passed over.
      const std::int32_t k = node_at_ij_2d_fv(cells[f][0], cells[f][1]);
      if (k < 1) continue;
      NODE_2D_FV& neighbour = *node_2d_fv(k, operation);
      neighbour.set_roof_area(neighbour.roof_area() + share);
    }
  }
}

}  // namespace vorozo
