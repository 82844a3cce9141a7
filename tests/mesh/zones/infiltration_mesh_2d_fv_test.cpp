#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/grid.hpp"
#include "core/log_file.hpp"
#include "mesh/nodes.hpp"
#include "mesh/support/infiltration_support.hpp"
#include "mesh/support/mesh_support.hpp"
#include "mesh/support/zone_test_meshes.hpp"
#include "mesh/zones/infiltration_zone.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// Cells (2, 2) to (4, 2) and (2, 3), (3, 3) hold nodes; by default two
// unknowns and four source terms per node.
struct SourceMesh {
  test::TestMesh2DFV mesh;

  explicit SourceMesh(std::int8_t unknowns = 2, std::int8_t terms = 4) {
    mesh.origin.x = 1000.0;
    mesh.origin.y = 2000.0;
    mesh.dx = 2.0;
    mesh.dy = 3.0;
    mesh.unknown_count = unknowns;
    mesh.node_array_size_b = terms;
    mesh.node_array_size_a = 2;
    test::fill_masked_mesh_2d_fv(mesh, {"......", ".##...", ".###..", "......"});
  }
  NODE_2D_FV& node(std::int32_t i, std::int32_t j) {
    return *mesh.all_nodes[static_cast<std::size_t>(mesh.node_at_ij_2d_fv(i, j) - 1)];
  }
  double* at(std::int32_t which, std::int32_t i, std::int32_t j) {
    CellAddress cell;
    cell.i = i;
    cell.j = j;
    return mesh.get_pointer_to_unknown(which, cell);
  }
  std::int32_t listed() const { return mesh.source_nodes.count; }
};

TEST(InfiltrationMesh2DFV, CellListSizesTheSetByItsLargestZone) {
  SourceMesh m;
  test::TempDir dir;
  const std::string list = dir.path() + "/cells.txt";
  test::write_file(list, "3\n2 2 0 1\n3 2 0 3\n2 3 0 3\n");
  std::unique_ptr<INFILTRATION_ZONES> zones;
  std::unique_ptr<GEOMETRY_INFILTRATION_ZONE> geometry;
  m.mesh.create_infiltration_zones(GEOMETRY_INFILTRATION_ZONE::kCellList, list, zones, geometry);
  ASSERT_TRUE(zones && geometry);
  EXPECT_EQ(zones->mesh, &m.mesh);
  EXPECT_EQ(zones->nb_zones, 3);
  EXPECT_EQ(zones->zones.size(), 3U);
  EXPECT_EQ(geometry->zones, zones.get());
  EXPECT_EQ(geometry->nb_max, 3);
  EXPECT_EQ(geometry->cell_counts, (std::vector<std::int32_t>{1, 0, 2}));
  // Nothing is linked yet.
  for (const auto& z : zones->zones) EXPECT_EQ(z.nb_cells, 0);

  // Linking the rows reaches the nodes' first source term; the cells' open
  // areas (variable 3) are 0 on this mesh without a cell measure, so the
  // table linking adds nothing to the total.
  INFILTRATION_ZONE& z3 = zones->zones[2];
  z3.allocate_infiltration_zone_cells(2);
  z3.per_area = false;
  z3.link_infiltration_zone_cells_from_list(*geometry->cell_list, 1);
  EXPECT_EQ(z3.cells[0], &m.node(3, 2).source()[0]);
  EXPECT_EQ(z3.cells[1], &m.node(2, 3).source()[0]);
  EXPECT_EQ(z3.weight_sum, 0.0);
  EXPECT_EQ(m.listed(), 2);

  // An empty list names no zone: the set holds none.
  test::write_file(list, "0\n");
  m.mesh.create_infiltration_zones(GEOMETRY_INFILTRATION_ZONE::kCellList, list, zones, geometry);
  EXPECT_EQ(zones->nb_zones, 0);
  EXPECT_TRUE(zones->zones.empty());
  EXPECT_TRUE(geometry->cell_counts.empty());
}

// How often text holds what.
using test::occurrences;

TEST(InfiltrationMesh2DFV, PolygonFilesSizeTheSetByTheirZones) {
  SourceMesh m;
  test::TempDir dir;
  // Zone z: a square around the centre of cell (z + 1, 2); zone 4 also
  // around (2, 3); the square of zone 4's first lies on no node.
  test::Shapes squares;
  for (int z = 1; z <= 4; ++z) {
    const double x = cell_centre(z + 1, m.mesh.origin.x, m.mesh.dx);
    const double y = cell_centre(z == 4 ? 1 : 2, m.mesh.origin.y, m.mesh.dy);
    squares.push_back(
        {{{x - 0.5, y - 0.5}, {x + 0.5, y - 0.5}, {x + 0.5, y + 0.5}, {x - 0.5, y + 0.5}}});
  }
  const double x = cell_centre(2, m.mesh.origin.x, m.mesh.dx);
  const double y = cell_centre(3, m.mesh.origin.y, m.mesh.dy);
  squares[3].push_back(
      {{x - 0.5, y - 0.5}, {x + 0.5, y - 0.5}, {x + 0.5, y + 0.5}, {x - 0.5, y + 0.5}});
  squares[2].push_back(
      {{x + 1.5, y - 0.5}, {x + 2.5, y - 0.5}, {x + 2.5, y + 0.5}, {x + 1.5, y + 0.5}});
  const std::string vectors = test::write_polygons(dir.file("zones.vec"), squares);
  m.mesh.logs[0].open_log_file(dir.file("run"), LOG_FILE::kText);
  std::unique_ptr<INFILTRATION_ZONES> zones;
  std::unique_ptr<GEOMETRY_INFILTRATION_ZONE> geometry;
  m.mesh.create_infiltration_zones(GEOMETRY_INFILTRATION_ZONE::kPolygons, vectors, zones, geometry);
  m.mesh.logs[0].close_log_file();
  ASSERT_TRUE(zones && geometry);
  EXPECT_EQ(zones->nb_zones, 4);
  EXPECT_EQ(zones->zones.size(), 4U);
  EXPECT_EQ(geometry->nb_max, 4);
  EXPECT_EQ(geometry->max_zone, 4);
  EXPECT_EQ(geometry->cell_counts, (std::vector<std::int32_t>{1, 1, 2, 1}));
  for (const auto& z : zones->zones) EXPECT_EQ(z.nb_cells, 0);
  EXPECT_EQ(m.listed(), 0);
  EXPECT_EQ(occurrences(test::read_file(dir.file("run.log")), "Problem in infiltration zones"), 0U);
}

TEST(InfiltrationMesh2DFV, ZoneArraysGiveNoZonesAndReportTheirNumbers) {
  SourceMesh m;
  test::TempDir dir;
  struct Case {
    const char* what;
    double ox, oy;                     // the array's origin; its cells are the mesh's
    std::vector<std::int32_t> values;  // 6 x 4, by rows from the bottom
    std::size_t entries;
  };
  const std::vector<std::int32_t> none(24, 0);
  std::vector<std::int32_t> zones_1_2 = none;
  zones_1_2[7] = 1;   // (2, 2)
  zones_1_2[8] = 2;   // (3, 2)
  zones_1_2[9] = 2;   // (4, 2)
  zones_1_2[0] = -1;  // (1, 1)
  std::vector<std::int32_t> far = zones_1_2;
  far[8] = 0;
  far[9] = 0;
  far[3] = 5;  // (4, 1)
  const std::vector<Case> cases = {
      {"on the mesh's grid: once", 1000.0, 2000.0, zones_1_2, 1},
      {"on the mesh's grid, no zone number", 1000.0, 2000.0, none, 0},
      // Half a cell up and right, each node's cell meets array cells (i, j)
      // and (i - 1, j - 1) to (i, j): cell (2, 2) is met by four nodes, (4,
      // 1) by the node of (4, 2) alone; -1 is no zone.
      {"on another grid: once per array cell met", 1001.0, 2001.5, far, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string array =
        test::write_array<QUOR_INTEGER_2D>(dir, "zones.dat", 6, 4, 2.0, 3.0, c.ox, c.oy, c.values);
    m.mesh.logs[0].open_log_file(dir.file("run"), LOG_FILE::kText);
    std::unique_ptr<INFILTRATION_ZONES> zones;
    std::unique_ptr<GEOMETRY_INFILTRATION_ZONE> geometry;
    m.mesh.create_infiltration_zones(GEOMETRY_INFILTRATION_ZONE::kZoneArray, array, zones,
                                     geometry);
    m.mesh.logs[0].close_log_file();
    ASSERT_TRUE(zones && geometry);
    EXPECT_EQ(zones->nb_zones, 0);
    EXPECT_TRUE(zones->zones.empty());
    EXPECT_EQ(geometry->nb_max, 0);
    EXPECT_TRUE(geometry->cell_counts.empty());
    EXPECT_EQ(geometry->same_grid, c.ox == 1000.0);
    const std::string log = test::read_file(dir.file("run.log"));
    EXPECT_EQ(occurrences(log, "Problem in infiltration zones : max index > nb zones"), c.entries);
    EXPECT_EQ(occurrences(log, ">>>> stop"), c.entries);
    EXPECT_EQ(m.listed(), 0);
  }
}

// Cells without area (a mesh without a cell measure) for the table linking:
// a zone shared by its total gets no water and a stop entry, one applied
// as it is gets it all.
TEST(InfiltrationMesh2DFV, CellListZonesWithoutTotalAreReported) {
  SourceMesh m;
  test::TempDir dir;
  test::write_file(dir.file("zones.fil"), "2\n0 5 7\n100 5 7\n");
  test::write_file(dir.file("cells.txt"), "3\n2 2 0 1\n3 2 0 1\n2 3 0 2\n");
  m.mesh.logs[0].open_log_file(dir.file("run"), LOG_FILE::kText);
  INFILTRATION_ZONES set;
  set.read_infiltration_zones(dir.file("zones.fil"), dir.file("cells.txt"), m.mesh, 1, {}, {},
                              GEOMETRY_INFILTRATION_ZONE::kCellList);
  m.mesh.logs[0].close_log_file();
  ASSERT_EQ(set.nb_zones, 2);
  EXPECT_EQ(set.zones[0].cells,
            (std::vector<double*>{&m.node(2, 2).source()[0], &m.node(3, 2).source()[0]}));
  EXPECT_EQ(set.zones[0].weights, (std::vector<double>{0.0, 0.0}));
  const std::string log = test::read_file(dir.file("run.log"));
  EXPECT_EQ(occurrences(log, "Infiltration zone 1 covers no area: its weights are 0"), 1U);
  EXPECT_EQ(occurrences(log, "Infiltration zone 2 covers no area"), 1U);
  EXPECT_EQ(occurrences(log, ">>>> stop"), 2U);

  set.zones[1].per_area = false;
  set.zones[1].allocate_infiltration_zone_cells(1);
  CellList list(1, 4);
  list(1, 1) = 2, list(1, 2) = 3, list(1, 4) = 2;
  set.zones[1].link_infiltration_zone_cells_from_list(list, 1);
  m.mesh.current_time = 50.0;
  set.update_infiltration_values();
  set.apply_infiltration_to_cells();
  EXPECT_EQ(m.node(2, 2).source()[0], 0.0);
  EXPECT_EQ(m.node(2, 3).source()[0], 7.0);
}

TEST(InfiltrationMesh2DFV, FilledPointersAreThoseOfTheHighestZoneWithCells) {
  SourceMesh m;
  test::TempDir dir;
  const std::string list = dir.path() + "/cells.txt";
  test::write_file(list, "4\n3 3 0 2\n2 2 0 1\n4 2 0 2\n2 3 0 2\n");
  std::vector<double*> pointers;
  m.mesh.fill_infiltration_zone_cells(pointers, list, GEOMETRY_INFILTRATION_ZONE::kCellList, 7);
  EXPECT_EQ(pointers, (std::vector<double*>{&m.node(3, 3).unknowns()[0].previous_value,
                                            &m.node(4, 2).unknowns()[0].previous_value,
                                            &m.node(2, 3).unknowns()[0].previous_value}));
  // Any other kind leaves the pointers as they are.
  const std::vector<double*> before = pointers;
  m.mesh.fill_infiltration_zone_cells(pointers, "", GEOMETRY_INFILTRATION_ZONE::kPolygons, 7);
  EXPECT_EQ(pointers, before);
}

TEST(InfiltrationMesh2DFV, SelectorsAddressTermsAndListSourceNodesOnce) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> selectors;  // called in turn on cell (2, 2)
    std::int32_t listed;
    bool has_source;
  };
  const std::vector<Case> cases = {
      {"1 twice", {1, 1}, 1, true},
      {"8 after 1", {1, 8}, 1, true},
      {"7 after 1", {1, 7}, 1, true},
      {"6 after 7", {7, 6}, 1, false},
      {"1 after 7", {7, 1}, 2, true},
      {"5", {5}, 0, false},
      {"3: the open area, not listed", {3}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SourceMesh m;
    NODE_2D_FV& node = m.node(2, 2);
    double* last = nullptr;
    for (const std::int32_t s : c.selectors) last = m.at(s, 2, 2);
    EXPECT_EQ(m.listed(), c.listed);
    EXPECT_EQ(node.has_source, c.has_source);
    for (std::int32_t k = 1; k <= m.listed(); ++k) EXPECT_EQ(m.mesh.source_nodes(k), &node);
    switch (c.selectors.back()) {
      case 1:
        EXPECT_EQ(last, &node.source()[0]);
        break;
      case 8:
        EXPECT_EQ(last, &node.source()[3]);
        break;
      case 7:
        EXPECT_EQ(last, &node.unknowns()[0].previous_value);
        break;
      case 6:
        EXPECT_EQ(last, &node.unknowns()[1].previous_value);
        break;
      case 3:
        EXPECT_EQ(last, &node.open_area);
        EXPECT_TRUE(node.source().empty());
        break;
      default:
        EXPECT_EQ(last, nullptr);
        EXPECT_TRUE(node.source().empty());
    }
  }
}

TEST(InfiltrationMesh2DFV, PointsAndCellsWithoutNodeOrTerm) {
  SourceMesh m;
  // A point finds its cell's node; the point wins over indices.
  const double x = cell_centre(3, m.mesh.origin.x, m.mesh.dx);
  const double y = cell_centre(2, m.mesh.origin.y, m.mesh.dy);
  CellAddress both;
  both.x = x;
  both.y = y;
  both.i = 2;
  both.j = 2;
  const double* p = m.mesh.get_pointer_to_unknown(1, both);
  EXPECT_EQ(p, &m.node(3, 2).source()[0]);
  // No node: a cell of the frame, a cell beyond the mesh, a point outside,
  // no address at all. Nothing is listed.
  EXPECT_EQ(m.at(1, 1, 1), nullptr);
  EXPECT_EQ(m.at(7, 5, 2), nullptr);
  EXPECT_EQ(m.at(1, 40, 40), nullptr);
  CellAddress outside;
  outside.x = 0.0;
  outside.y = 0.0;
  EXPECT_EQ(m.mesh.get_pointer_to_unknown(1, outside), nullptr);
  EXPECT_EQ(m.mesh.get_pointer_to_unknown(1, CellAddress{}), nullptr);
  EXPECT_EQ(m.listed(), 1);
  // A model without source terms or with one unknown gives no address and
  // lists nothing.
  SourceMesh bare(1, 0);
  EXPECT_EQ(bare.at(1, 2, 2), nullptr);
  EXPECT_EQ(bare.at(6, 2, 2), nullptr);
  EXPECT_EQ(bare.listed(), 0);
}

}  // namespace
}  // namespace vorozo
