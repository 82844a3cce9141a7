// The water a zone adds on the finite-volume mesh is its series, whatever
// the grid its cells were drawn on: zones read from a zone table, linked to
// the nodes' first source term, updated and applied as in a time step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/grid.hpp"
#include "mesh/nodes.hpp"
#include "mesh/support/infiltration_support.hpp"
#include "mesh/support/mesh_support.hpp"
#include "mesh/zones/infiltration_zone.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// 16 x 14 cells of 2 by 1 from (100, 200); the outer ring has no node, so
// nodes cover [102, 130] x [201, 213].
struct VolumeMesh {
  test::TestMesh2DFV mesh;

  VolumeMesh() {
    mesh.origin.x = 100.0;
    mesh.origin.y = 200.0;
    mesh.dx = 2.0;
    mesh.dy = 1.0;
    mesh.cell_measure = mesh.dx * mesh.dy;
    mesh.unknown_count = 2;
    mesh.node_array_size_b = 4;
    mesh.node_array_size_a = 2;
    std::vector<std::string> rows(14, std::string(16, '#'));
    rows.front() = rows.back() = std::string(16, '.');
    for (std::string& row : rows) row.front() = row.back() = '.';
    test::fill_masked_mesh_2d_fv(mesh, rows);
  }

  // The node whose first source term is at p; null when none is.
  const NODE_2D_FV* node_of(const double* p) const {
    for (const auto& node : mesh.all_nodes) {
      if (!node->source().empty() && &node->source()[0] == p) return node;
    }
    return nullptr;
  }
  // What the applied terms add over the mesh.
  double volume() const {
    double v = 0.0;
    for (const auto& node : mesh.all_nodes) {
      if (!node->source().empty()) v += node->source()[0] * mesh.dx * mesh.dy;
    }
    return v;
  }
};

// The zone table: three zones' discharges at 0, 3600 and 7200 s.
constexpr double kTimes[] = {0.0, 3600.0, 7200.0};
constexpr double kQ[3][3] = {{1.5, 4.0, 1.0}, {2.0, 0.5, 1.0}, {0.25, 3.0, 1.0}};
constexpr const char* kZoneTable = "3\n0 1.5 2.0 0.25\n3600 4.0 0.5 3.0\n7200 1.0 1.0 1.0\n";

// Zone z's discharge at t, within the table's times.
double discharge(int z, double t) {
  const int k = t < kTimes[1] ? 0 : 1;
  const double f = (t - kTimes[k]) / (kTimes[k + 1] - kTimes[k]);
  return kQ[z][k] + f * (kQ[z][k + 1] - kQ[z][k]);
}

// Reads the zone table and links its three zones through the geometry file
// of kind, selector 1, then checks what every step adds.
INFILTRATION_ZONES linked_and_checked(VolumeMesh& m, const test::TempDir& dir,
                                      const std::string& geometry, std::int32_t kind) {
  test::write_file(dir.file("zones.fil"), kZoneTable);
  INFILTRATION_ZONES set;
  set.read_infiltration_zones(dir.file("zones.fil"), geometry, m.mesh, 1, {}, {}, kind);
  EXPECT_EQ(set.nb_zones, 3);
  if (set.nb_zones != 3) return set;

  std::set<const NODE_2D_FV*> linked;
  for (const INFILTRATION_ZONE& zone : set.zones) {
    SCOPED_TRACE("zone " + std::to_string(zone.number));
    EXPECT_GT(zone.nb_cells, 0);
    double share = 0.0;
    for (std::int32_t c = 0; c < zone.nb_cells; ++c) {
      const NODE_2D_FV* node = m.node_of(zone.cells[static_cast<std::size_t>(c)]);
      EXPECT_NE(node, nullptr) << "link " << c + 1 << " reaches no node's first term";
      if (node != nullptr) linked.insert(node);
      share += zone.weights[static_cast<std::size_t>(c)] * m.mesh.dx * m.mesh.dy;
    }
    EXPECT_NEAR(share, 1.0, 1e-12);
  }
  // Each node is listed as a source node once, however many links reach it.
  EXPECT_EQ(static_cast<std::size_t>(m.mesh.source_nodes.count), linked.size());

  struct Step {
    double t, dt;
    std::int8_t mode;
  };
  for (const Step& s : {Step{0.0, 10.0, 1}, Step{1000.0, 800.0, 2}, Step{5000.0, 60.0, 1}}) {
    m.mesh.current_time = s.t;
    m.mesh.dt = s.dt;
    set.update_infiltration_values();
    set.apply_infiltration_to_cells(s.mode);
    const double at = s.mode == 1 ? s.t : s.t + s.dt;
    const double q = discharge(0, at) + discharge(1, at) + discharge(2, at);
    EXPECT_NEAR(m.volume(), q, 1e-9 * q) << "at " << at << " s";
  }
  return set;
}

// Zone numbers of the arrays: 0 next to the ring without nodes, then zone 1
// on the left, 2 lower right, 3 upper right.
std::int32_t zone_at(double x, double y) {
  if (x < 103.0 || x > 129.0 || y < 202.0 || y > 212.0) return 0;
  if (x < 112.0) return 1;
  return y < 207.0 ? 2 : 3;
}

TEST(InfiltrationVolume2DFV, ArraysOnAnyGridAddTheSeries) {
  struct Case {
    const char* what;
    std::int32_t nbx, nby;
    double dx, dy, ox, oy;
    bool same_grid;
  };
  const std::vector<Case> cases = {
      {"the mesh's grid", 16, 14, 2.0, 1.0, 100.0, 200.0, true},
      // On the nodes alone, no cell of 0: zones numbered from 1 all the same.
      {"two cells right and up, no cell of 0", 12, 10, 2.0, 1.0, 104.0, 202.0, true},
      {"half a cell off both ways", 16, 14, 2.0, 1.0, 101.0, 200.5, false},
      {"finer", 64, 56, 0.5, 0.25, 100.0, 200.0, false},
      {"coarser, off the mesh's lines", 7, 6, 5.0, 2.5, 100.7, 199.4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VolumeMesh m;
    test::TempDir dir;
    std::vector<std::int32_t> values;
    for (std::int32_t j = 1; j <= c.nby; ++j) {
      for (std::int32_t i = 1; i <= c.nbx; ++i) {
        values.push_back(zone_at(cell_centre(i, c.ox, c.dx), cell_centre(j, c.oy, c.dy)));
      }
    }
    const std::string array = test::write_array<QUOR_INTEGER_2D>(dir, "zones.dat", c.nbx, c.nby,
                                                                 c.dx, c.dy, c.ox, c.oy, values);
    GEOMETRY_INFILTRATION_ZONE probe;
    INFILTRATION_ZONES holder;
    holder.mesh = &m.mesh;
    probe.zones = &holder;
    probe.kind = GEOMETRY_INFILTRATION_ZONE::kZoneArray;
    probe.file = array;
    probe.read_geometry_infiltration_zone();
    EXPECT_EQ(probe.same_grid, c.same_grid);
    linked_and_checked(m, dir, array, GEOMETRY_INFILTRATION_ZONE::kZoneArray);
  }
}

// Zones drawn as polygons, zones 1 and 3 of several disjoint ones. Zone 1's
// first rectangle ends inside a cell whose centre is in its second; zone 2
// begins where that one ends, inside a cell whose centre is zone 2's. Each
// linked cell's share is its area inside its zone's polygons over that of
// all the zone's linked cells (shapely), and the zones add the series.
TEST(InfiltrationVolume2DFV, PolygonZonesAddTheSeriesSharedByArea) {
  VolumeMesh m;
  test::TempDir dir;
  const test::Shapes shapes{
      {{{108.3, 203.3}, {110.3, 203.3}, {110.3, 206.8}, {108.3, 206.8}},
       {{110.4, 203.3}, {116.6, 203.3}, {116.6, 206.8}, {110.4, 206.8}},
       {{103.3, 208.2}, {109.1, 208.6}, {105.7, 212.4}}},
      {{{116.6, 203.3}, {121.4, 202.7}, {123.5, 205.1}, {120.2, 207.6}, {116.6, 206.8}}},
      {{{122.3, 208.4}, {125.9, 208.1}, {124.6, 211.3}},
       {{126.5, 203.2}, {129.4, 202.6}, {129.1, 206.3}, {127.2, 205.5}},
       {{103.1, 202.2}, {107.8, 202.4}, {107.3, 204.9}, {103.6, 205.2}}}};
  const std::string vectors = test::write_polygons(dir.file("zones.vec"), shapes);
  const INFILTRATION_ZONES set =
      linked_and_checked(m, dir, vectors, GEOMETRY_INFILTRATION_ZONE::kPolygons);
  ASSERT_EQ(set.nb_zones, 3);

  // For the oracle: the polygons, then each link's cell and its share.
  std::string text;
  char line[200];
  for (std::size_t z = 0; z < shapes.size(); ++z) {
    for (const auto& shape : shapes[z]) {
      text += "P " + std::to_string(z + 1);
      for (const auto& [x, y] : shape) {
        std::snprintf(line, sizeof line, " %.17g %.17g", x, y);
        text += line;
      }
      text += "\n";
    }
    const INFILTRATION_ZONE& zone = set.zones[z];
    for (std::int32_t c = 0; c < zone.nb_cells; ++c) {
      const NODE_2D_FV* node = m.node_of(zone.cells[static_cast<std::size_t>(c)]);
      ASSERT_NE(node, nullptr);
      std::snprintf(line, sizeof line, "C %zu %.17g %.17g %.17g %.17g %.17g\n", z + 1,
                    m.mesh.origin.x + (node->index_i - 1) * m.mesh.dx,
                    m.mesh.origin.y + (node->index_j - 1) * m.mesh.dy, m.mesh.dx, m.mesh.dy,
                    zone.weights[static_cast<std::size_t>(c)] * m.mesh.dx * m.mesh.dy);
      text += line;
    }
  }
  test::write_file(dir.file("links.txt"), text);
  const ProgramResult r = test::run_tool(
      {test::python, std::string(VOROZO_TEST_DATA) + "/polygon_shares.py", dir.file("links.txt")},
      "python3-shapely");
  EXPECT_EQ(r.output, "ok\n");
}

}  // namespace
}  // namespace vorozo
