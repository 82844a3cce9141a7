// Zones whose cells are drawn as polygons: a cell belongs to a zone when
// the mesh finds its point inside one of the zone's polygons, and weighs
// what the polygons cover of it.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/grid.hpp"
#include "geometry/vector.hpp"
#include "geometry/vertex.hpp"
#include "geometry/zone.hpp"
#include "mesh/exchange_lists.hpp"
#include "mesh/mesh_gen.hpp"
#include "mesh/zones/exfiltration_zone.hpp"
#include "mesh/zones/infiltration_zone.hpp"

namespace vorozo {

namespace {

// Zero areas on the mesh's grid.
void prepare_coverage(QUOR_REAL_2D& coverage, const HEADER_QUOR_ARRAY& grid) {
  coverage.init_real_2d(grid);
  coverage.allocate_data_real_2d();
}

// The mesh's points inside each polygon of zone, in order (one per cell the
// polygon holds), the polygons' covered areas added into coverage.
std::vector<VERTEX> points_and_coverage(MESH_GEN& mesh, ZONE& zone, QUOR_REAL_2D& coverage) {
  std::vector<VERTEX> points;
  QUOR_REAL_2D scratch;
  prepare_coverage(scratch, coverage.get_header_array());
  for (const auto& polygon : zone.vectors) {
    append_mesh_points_inside(mesh, *polygon, points);
    add_polygon_coverage(coverage, scratch, *polygon);
  }
  return points;
}

}  // namespace

void INFILTRATION_ZONES::create_constant_infiltration_zone(double value, ZONES& zone_set,
                                                           MESH_GEN& on_mesh, std::int32_t which) {
  if (zone_set.zones.count() < 1) {
    throw ArgumentError("constant infiltration zone: the zone set holds no zone");
  }
  std::vector<INFILTRATION_ZONE> made(1);
  INFILTRATION_ZONE& zone = made.front();
  zone.mesh = &on_mesh;
  zone.init_infiltration_zone();
  zone.number = 1;
  // The value at every time a run can reach.
  zone.allocate_tabular_values(2, 2);
  zone.values(1, 1) = 0.0;
  zone.values(1, 2) = value;
  zone.values(2, 1) = 999999999.0;
  zone.values(2, 2) = value;
  zone.select_column_tabular_values(1);

  QUOR_REAL_2D coverage;
  prepare_coverage(coverage, on_mesh.get_header_mesh());
  const std::vector<VERTEX> points = points_and_coverage(on_mesh, *zone_set.zones(1), coverage);
  zone.allocate_infiltration_zone_cells(static_cast<std::int32_t>(points.size()));
  // Without factor or divisor the weights are the covered shares per unit
  // area: the cells together receive the value, however partly covered.
  GEOMETRY_INFILTRATION_ZONE geometry;
  geometry.which = which;
  zone.link_infiltration_zone_cells_from_points(points, coverage, geometry);

  zones = std::move(made);
  nb_zones = 1;
}

void EXFILTRATION_ZONES::read_exfiltration_zones_from_polygons(std::string_view zone_file,
                                                               ZONES& zone_set, MESH_GEN& mesh) {
  std::vector<EXFILTRATION_ZONE> read = read_exfiltration_zone_file(zone_file, mesh);
  const auto n = static_cast<std::int32_t>(read.size());
  if (zone_set.zones.count() < n) {
    throw ArgumentError("exfiltration zones from polygons: " + std::to_string(n) +
                        " zones read, the zone set holds " +
                        std::to_string(zone_set.zones.count()));
  }
  const HEADER_QUOR_ARRAY h = mesh.get_header_mesh();
  const double cell_area = h.dx * h.dy;
  QUOR_REAL_2D coverage;
  prepare_coverage(coverage, h);
  for (std::int32_t z = 1; z <= n; ++z) {
    // Each zone weighs only what its own polygons cover.
    std::fill(coverage.values.begin(), coverage.values.end(), 0.0F);
    const std::vector<VERTEX> points = points_and_coverage(mesh, *zone_set.zones(z), coverage);
    EXFILTRATION_ZONE& zone = read[static_cast<std::size_t>(z - 1)];
    zone.allocate_exfiltration_zone_cells(static_cast<std::int32_t>(points.size()));
    zone.zone_area = 0.0;
    for (std::size_t k = 0; k < points.size(); ++k) {
      std::int32_t i = 0, j = 0;
      const double a = take_covered_area(coverage, h, points[k], i, j);
      CellAddress at;
      at.x = points[k].x;
      at.y = points[k].y;
      zone.link_exfiltration_zone_cell(k, at, cell_area > 0.0 ? a / cell_area : 0.0);
      zone.zone_area += a;
    }
  }
  zones = std::move(read);
  number_of_zones = n;
}

}  // namespace vorozo
