#include "mesh/zones/exfiltration_zone.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/log_file.hpp"
#include "mesh/nodes.hpp"
#include "mesh/support/mesh_support.hpp"
#include "mesh/support/zone_test_meshes.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::TempDir;
using test::write_file;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Cells of a zone held by the test: target, depth and bed level each.
struct Water {
  std::vector<double> target, depth, bottom;
  Water(std::vector<double> d, std::vector<double> z)
      : target(d.size(), 7.0), depth(std::move(d)), bottom(std::move(z)) {}
};

// A zone of law on water's cells, weight 1 each, on mesh.
EXFILTRATION_ZONE zone_on(MESH_GEN& mesh, Water& water, std::int32_t law,
                          std::vector<double> coefficients) {
  EXFILTRATION_ZONE zone;
  zone.mesh = &mesh;
  zone.number = 1;
  zone.kind = law;
  zone.nb_coefficients = static_cast<std::int32_t>(coefficients.size());
  zone.coefficients = std::move(coefficients);
  zone.allocate_exfiltration_zone_cells(static_cast<std::int32_t>(water.depth.size()));
  for (std::size_t c = 0; c < water.depth.size(); ++c) {
    zone.cells[c] = &water.target[c];
    zone.depths[c] = &water.depth[c];
    zone.bottoms[c] = &water.bottom[c];
    zone.weights[c] = 1.0;
  }
  return zone;
}

// Updates and applies the zones as the holder does.
void step(std::vector<EXFILTRATION_ZONE>& zones) {
  EXFILTRATION_ZONES holder;
  holder.zones = std::move(zones);
  holder.number_of_zones = static_cast<std::int32_t>(holder.zones.size());
  holder.update_exfiltration_values();
  holder.apply_exfiltration_to_cells();
  zones = std::move(holder.zones);
}

// A mesh whose cells are dx wide and of the area given.
struct LawMesh {
  test::TestMesh2D mesh;
  LawMesh(double dx, double area) {
    mesh.dx = dx;
    mesh.cell_measure = area;
  }
  operator MESH_GEN&() { return mesh; }
};

const double sqrt_2g = std::sqrt(19.62);

TEST(ExfiltrationZone, MeanLevelWeirAndQuadraticLaw) {
  LawMesh mesh(2.0, 4.0);
  Water water({1.0, 1.0, 1.0}, {2.0, 2.0, 2.0});
  std::vector<EXFILTRATION_ZONE> zones;
  zones.push_back(zone_on(mesh, water, 1, {0.5, 2.0}));
  zones[0].weights = {1.0, 0.5, 2.0};
  step(zones);
  EXPECT_EQ(zones[0].mean_level, 3.0);
  EXPECT_NEAR(zones[0].value, 0.184560, 1e-6);
  EXPECT_DOUBLE_EQ(zones[0].value, sqrt_2g * 0.5 / 3 / 4);
  EXPECT_EQ(zones[0].value_ref, &zones[0].value);
  const double x = zones[0].value;
  EXPECT_THAT(water.target, ElementsAre(-x, -0.5 * x, -2.0 * x));

  // At or below c2 nothing flows; the targets are only cleared.
  for (const double bottom : {1.0, 0.5}) {
    Water low({1.0, 1.0}, {bottom, bottom});
    std::vector<EXFILTRATION_ZONE> weir;
    weir.push_back(zone_on(mesh, low, 1, {0.5, 2.0}));
    step(weir);
    EXPECT_EQ(weir[0].value, 0.0);
    EXPECT_THAT(low.target, ElementsAre(0.0, 0.0));
  }

  // Law 4: (0 L^2 + 0 L + 1) over two wet cells of area 1; the dry one keeps 0.
  LawMesh unit(1.0, 1.0);
  Water pond({0.3, 0.0, 2.0}, {5.0, 5.0, 5.0});
  std::vector<EXFILTRATION_ZONE> quadratic;
  quadratic.push_back(zone_on(unit, pond, 4, {0.0, 0.0, 1.0}));
  step(quadratic);
  EXPECT_EQ(quadratic[0].value, 0.5);
  EXPECT_DOUBLE_EQ(quadratic[0].mean_level, 6.15);
  EXPECT_THAT(pond.target, ElementsAre(-0.5, 0.0, -0.5));
  // A quadratic law that is not constant: 2 L^2 - 3 L + 4 with L = 6.15.
  quadratic[0].coefficients = {2.0, -3.0, 4.0};
  step(quadratic);
  EXPECT_DOUBLE_EQ(quadratic[0].value, (2.0 * 6.15 * 6.15 - 3.0 * 6.15 + 4.0) / 2);
}

TEST(ExfiltrationZone, CellByCellWeirs) {
  LawMesh mesh(2.0, 4.0);
  // Law 3 on the depth, c2 = 0.5: 0.4 gives nothing, 1.5 loses x.
  Water deep({0.4, 1.5}, {0.0, 0.0});
  // Law 2 on the level, c2 = 10: depth 0.5 on bed 10 loses 0.5^1.5 x.
  Water level({0.5, 0.5}, {10.0, 9.0});
  std::vector<EXFILTRATION_ZONE> zones;
  zones.push_back(zone_on(mesh, deep, 3, {0.25, 0.5}));
  zones.push_back(zone_on(mesh, level, 2, {0.25, 10.0}));
  zones[1].mean_level = 42.0;
  step(zones);
  const double x = 0.25 * 2.0 * 4.4294469180700204 / 4.0;
  EXPECT_EQ(zones[0].value, x);
  EXPECT_EQ(zones[1].value, x);
  EXPECT_EQ(zones[1].mean_level, 42.0);
  EXPECT_THAT(deep.target, ElementsAre(0.0, -x));
  EXPECT_NEAR(level.target[0] / x, -0.353553, 1e-6);
  EXPECT_EQ(level.target[1], 0.0);
}

TEST(ExfiltrationZone, OtherLawsDryZonesAndShortCoefficients) {
  LawMesh mesh(1.0, 1.0);
  struct Case {
    const char* what;
    std::int32_t law;
    std::vector<double> coefficients;
    std::vector<double> depths;
  };
  // Each zone starts from value 3 and mean level 9: law 5 changes neither;
  // laws 1 and 4 without a wet cell give 0 and keep the level; a zone short
  // of coefficients changes neither and removes nothing.
  for (const Case& c : std::vector<Case>{{"law 5", 5, {}, {1.0, 2.0}},
                                         {"law 0 with coefficients", 0, {1.0, 1.0}, {1.0}},
                                         {"law 1, every cell dry", 1, {1.0, 0.0}, {0.0, -0.1}},
                                         {"law 4, every cell dry", 4, {1.0, 1.0, 1.0}, {0.0}},
                                         {"law 1, one coefficient", 1, {1.0}, {1.0}},
                                         {"law 4, two coefficients", 4, {1.0, 1.0}, {1.0}},
                                         {"law 3, no coefficient", 3, {}, {1.0}}}) {
    SCOPED_TRACE(c.what);
    Water water(c.depths, std::vector<double>(c.depths.size(), 0.0));
    std::vector<EXFILTRATION_ZONE> zones;
    zones.push_back(zone_on(mesh, water, c.law, c.coefficients));
    zones[0].value = 3.0;
    zones[0].mean_level = 9.0;
    step(zones);
    const bool dry_law =
        (c.law == 1 || c.law == 4) && c.coefficients.size() >= (c.law == 4 ? 3U : 2U);
    EXPECT_EQ(zones[0].value, dry_law ? 0.0 : 3.0);
    EXPECT_EQ(zones[0].mean_level, 9.0);
    for (const double t : water.target) EXPECT_EQ(t, 0.0);
  }
}

TEST(ExfiltrationZone, SharedCellsAndCellsWithoutAddresses) {
  LawMesh mesh(1.0, 2.0);
  Water water({1.0, 1.0, 1.0}, {0.0, 0.0, 0.0});
  std::vector<EXFILTRATION_ZONE> zones;
  zones.push_back(zone_on(mesh, water, 4, {0.0, 0.0, 4.0}));
  zones.push_back(zone_on(mesh, water, 3, {1.0, 0.0}));
  // The first zone's second cell holds no node: it is left out, so the
  // zone's rate is shared by two cells only.
  zones[0].cells[1] = zones[0].depths[1] = zones[0].bottoms[1] = nullptr;
  // A cell with a target but no depth is left alone as well.
  zones[1].depths[2] = nullptr;
  step(zones);
  EXPECT_EQ(zones[0].value, 1.0);
  const double y = 1.0 * 1.0 * 4.4294469180700204 / 2.0;
  EXPECT_EQ(zones[1].value, y);
  EXPECT_THAT(water.target, ElementsAre(-1.0 - y, -y, -1.0));
  // Resetting one zone clears its targets only where it has them.
  water.target = {5.0, 5.0, 5.0};
  zones[0].reset_cells_exfiltration_zone();
  EXPECT_THAT(water.target, ElementsAre(0.0, 5.0, 0.0));
  // Applying without a rate to apply changes nothing.
  zones[0].value_ref = nullptr;
  zones[0].apply_exfiltration_zone_value();
  EXPECT_THAT(water.target, ElementsAre(0.0, 5.0, 0.0));
}

// Closed forms (numpy): random levels on zones of laws 1, 2 and 3.
TEST(ExfiltrationZone, LawsMatchTheirClosedForms) {
  TempDir folder;
  LawMesh mesh(2.5, 6.25);
  std::mt19937 random(47);
  std::uniform_real_distribution<double> depth(-0.5, 3.0), bottom(-2.0, 2.0), coefficient(0.1, 2.0);
  std::string text;
  for (int z = 0; z < 30; ++z) {
    const std::int32_t law = 1 + z % 3;
    std::vector<double> d, b;
    for (int c = 0; c < 2 + z % 7; ++c) {
      d.push_back(std::max(depth(random), 0.0));
      b.push_back(bottom(random));
    }
    d[0] = 0.5 + d[0];  // one wet cell at least
    Water water(d, b);
    std::vector<EXFILTRATION_ZONE> zones;
    zones.push_back(zone_on(mesh, water, law, {coefficient(random), bottom(random) + 1.0}));
    step(zones);
    char line[200];
    std::snprintf(line, sizeof line, "Z %d %.17g %.17g %.17g %.17g %.17g\n", law,
                  zones[0].coefficients[0], zones[0].coefficients[1], mesh.mesh.dx,
                  mesh.mesh.cell_measure, zones[0].value);
    text += line;
    for (std::size_t c = 0; c < d.size(); ++c) {
      std::snprintf(line, sizeof line, "C %.17g %.17g %.17g\n", d[c], b[c], water.target[c]);
      text += line;
    }
  }
  const std::string input = folder.file("laws.txt");
  write_file(input, text);
  const ProgramResult r = test::run_tool(
      {test::python, std::string(VOROZO_TEST_DATA) + "/exfiltration_laws_numpy.py", input},
      "python3-numpy");
  EXPECT_EQ(r.output, "ok\n");
}

// ---- Reading the zones -------------------------------------------------------------------

// The 2 m x 2 m mesh of 4 x 3 cells whose cells hold nodes but for (1, 1).
using test::occurrences;
using test::ZoneMesh;

TEST(ExfiltrationZoneFiles, ZoneFileGivesLawsAndCoefficients) {
  ZoneMesh m;
  const std::string path = m.folder.file("zones.txt");
  write_file(path, "1\n1\n2\n0.5\n12.0\n");
  auto zones = EXFILTRATION_ZONES::read_exfiltration_zone_file(path, m.mesh);
  ASSERT_EQ(zones.size(), 1U);
  EXPECT_EQ(zones[0].kind, 1);
  EXPECT_EQ(zones[0].nb_coefficients, 2);
  EXPECT_THAT(zones[0].coefficients, ElementsAre(0.5, 12.0));
  EXPECT_EQ(zones[0].mesh, &m.mesh);
  EXPECT_EQ(zones[0].number, 1);

  // A law that needs no coefficient may have none; the next record is the
  // next zone's. Items beyond the first on a record are ignored.
  write_file(path, "3\n5\n0\n4, 9\n3 coefficients\n1\n2\n3\n2\n2\n-1.5\n8 7\n");
  zones = EXFILTRATION_ZONES::read_exfiltration_zone_file(path, m.mesh);
  ASSERT_EQ(zones.size(), 3U);
  EXPECT_EQ(zones[0].kind, 5);
  EXPECT_TRUE(zones[0].coefficients.empty());
  EXPECT_EQ(zones[1].kind, 4);
  EXPECT_THAT(zones[1].coefficients, ElementsAre(1.0, 2.0, 3.0));
  EXPECT_EQ(zones[2].number, 3);
  EXPECT_THAT(zones[2].coefficients, ElementsAre(-1.5, 8.0));
}

TEST(ExfiltrationZoneFiles, MalformedZoneFilesAreRefused) {
  TempDir folder;
  test::TestMesh2D mesh;
  struct Case {
    const char* what;
    std::string content;
    long line;
    const char* names;  // in the message
  };
  for (const Case& c : std::vector<Case>{
           {"empty", "", 0, "zone count"},
           {"count not a number", "one\n1\n0\n", 1, ""},
           {"negative count", "-1\n", 1, "negative"},
           {"count beyond the file", "2000000000\n1\n2\n", 1, "more than the file holds"},
           {"law not a number", "1\nweir\n2\n", 2, ""},
           {"file ends before the law", "2\n5\n0\n          \n", 0, "zone 2: the file ends"},
           {"file ends before the count", "1\n1\n", 2, "zone 1"},
           {"coefficient not a number", "1\n1\n2\n0.5\nabc\n", 5, ""},
           {"file ends inside the coefficients", "1\n1\n3\n0.5\n1\n", 5, "coefficient 3 of 3"},
           {"law 1 with one coefficient", "1\n1\n1\n0.5\n", 3, "zone 1: law 1 needs 2"},
           {"law 4 with two coefficients", "2\n5\n0\n4\n2\n1\n1\n", 5, "zone 2: law 4 needs 3"},
           {"law 2 with none", "1\n2\n0\n", 3, "law 2 needs 2"},
           {"negative coefficient count", "1\n7\n-2\n", 3, "negative coefficient count"},
           {"coefficients beyond the file", "1\n5\n900000000\n1\n", 3, "more than"}}) {
    SCOPED_TRACE(c.what);
    test::expect_seed("mesh_exfiltration_zones_fuzz", c.what, c.content);
    const std::string path = folder.file("zones.txt");
    write_file(path, c.content);
    try {
      EXFILTRATION_ZONES::read_exfiltration_zone_file(path, mesh);
      ADD_FAILURE() << "accepted";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), path);
      if (c.line > 0) {
        EXPECT_EQ(e.line(), c.line);
      }
      EXPECT_THAT(e.what(), HasSubstr(c.names));
    }
  }
  EXFILTRATION_ZONES holder;
  EXPECT_THROW(holder.read_exfiltration_zones(folder.file("missing.txt"), "", mesh), IoError);
}

TEST(ExfiltrationZoneFiles, ZoneArraysLinkTheirCells) {
  ZoneMesh m;
  const std::string zone_file = m.folder.file("zones.txt");
  write_file(zone_file, "3\n1\n2\n0.5\n0.0\n3\n2\n1\n0.2\n5\n0\n");
  // Rows from the bottom: zone 1 on (1,1) (no node) and (2,1); zone 2 on
  // (3,1), (1,2) and (4,3); 4 is above the count, twice; -0.4 and 0 none;
  // 2.5 gives zone 3. Zone 3 is a law without coefficients.
  EXFILTRATION_ZONES holder;
  holder.read_exfiltration_zones(zone_file,
                                 m.array<QUOR_REAL_2D>(4, 3, 2.0, 100.0, 50.0,
                                                       {1.0f, 1.4f, 2.0f, 4.0f, 1.6f, -0.4f, 0.0f,
                                                        4.0f, 0.0f, 0.0f, 2.5f, 2.0f}),
                                 m.mesh);
  ASSERT_EQ(holder.number_of_zones, 3);
  const EXFILTRATION_ZONE& z1 = holder.zones[0];
  const EXFILTRATION_ZONE& z2 = holder.zones[1];
  const EXFILTRATION_ZONE& z3 = holder.zones[2];
  EXPECT_EQ(z1.nb_cells, 2);
  EXPECT_EQ(z1.zone_area, 8.0);
  // i outer, j inner; cell (1, 1) holds no node and gets no address.
  EXPECT_THAT(z1.cells, ElementsAre(nullptr, m.target(2, 1)));
  EXPECT_THAT(z1.depths, ElementsAre(nullptr, &m.node(2, 1).unknowns()[1].previous_value));
  EXPECT_THAT(z1.bottoms, ElementsAre(nullptr, &m.node(2, 1).unknowns()[0].previous_value));
  EXPECT_THAT(z1.weights, ElementsAre(1.0, 1.0));
  EXPECT_THAT(z2.cells, ElementsAre(m.target(1, 2), m.target(3, 1), m.target(4, 3)));
  EXPECT_EQ(z2.zone_area, 12.0);
  EXPECT_THAT(z3.cells, ElementsAre(m.target(3, 3)));
  EXPECT_EQ(z3.kind, 5);
  const std::string log = m.log();
  EXPECT_EQ(occurrences(log, "Problem in exfiltration zones : max index > nb zones"), 2U);
  EXPECT_EQ(occurrences(log, ">>>> stop"), 2U);

  // A step: zone 1's wet cell (2, 1) at level 1 + 1 above c2 = 0.
  m.node(2, 1).unknowns()[1].previous_value = 1.0;
  m.node(2, 1).unknowns()[0].previous_value = 1.0;
  *m.target(2, 1) = 9.0;
  holder.update_exfiltration_values();
  holder.apply_exfiltration_to_cells();
  const double rate = 0.5 * std::sqrt(19.62 * 8.0) / 1 / 4.0;
  EXPECT_DOUBLE_EQ(holder.zones[0].value, rate);
  EXPECT_DOUBLE_EQ(*m.target(2, 1), -rate);
}

TEST(ExfiltrationZoneFiles, ArraysOffTheGridAndWholeCellsAway) {
  struct Case {
    const char* what;
    double d, ox, oy;
    bool on_grid;
    std::vector<std::pair<int, int>> cells;  // of the zone
  };
  // Zone 1 on array cells (1, 1) and (2, 2).
  for (const Case& c :
       std::vector<Case>{{"same origin", 2.0, 100.0, 50.0, true, {{1, 1}, {2, 2}}},
                         {"one cell right, one up", 2.0, 102.0, 52.0, true, {{2, 2}, {3, 3}}},
                         {"one cell left: (1, 1) off the mesh", 2.0, 98.0, 50.0, true, {{1, 2}}},
                         {"within 1e-10 of whole cells",
                          2.0,
                          102.0 + 1e-11,
                          50.0 - 1e-11,
                          true,
                          {{2, 1}, {3, 2}}},
                         {"half a cell away", 2.0, 101.0, 50.0, false, {}},
                         {"cell size 2.0000001", 2.0000001, 100.0, 50.0, false, {}}}) {
    SCOPED_TRACE(c.what);
    ZoneMesh m;
    const std::string zone_file = m.folder.file("zones.txt");
    write_file(zone_file, "1\n5\n0\n");
    EXFILTRATION_ZONES holder;
    const std::string array = m.array<QUOR_INTEGER_2D>(2, 2, c.d, c.ox, c.oy, {1, 0, 0, 1});
    holder.read_exfiltration_zones(zone_file, array, m.mesh);
    const std::string log = m.log();
    const EXFILTRATION_ZONE& zone = holder.zones[0];
    EXPECT_EQ(log.find("does not lie on the mesh's grid") == std::string::npos, c.on_grid);
    if (!c.on_grid) {
      EXPECT_THAT(log, HasSubstr(array));
    }
    std::vector<double*> want;
    for (const auto& [i, j] : c.cells) want.push_back(m.target(i, j));
    EXPECT_EQ(zone.cells, want);
    EXPECT_EQ(zone.nb_cells, static_cast<std::int32_t>(want.size()));
    EXPECT_EQ(zone.zone_area, 4.0 * static_cast<double>(want.size()));
  }
}

TEST(ExfiltrationZoneFiles, CellSizesMustMatchExactly) {
  // An array of 1.0 m cells on a mesh of 1.0 x 1.0000001 m cells.
  ZoneMesh m(1.0000001, {"####", "####", ".###"}, 1.0);
  const std::string zone_file = m.folder.file("zones.txt");
  write_file(zone_file, "1\n1\n2\n1\n0\n");
  EXFILTRATION_ZONES holder;
  holder.read_exfiltration_zones(zone_file,
                                 m.array<QUOR_INTEGER_2D>(2, 1, 1.0, 100.0, 50.0, {1, 1}), m.mesh);
  EXPECT_EQ(holder.zones[0].nb_cells, 0);
  EXPECT_THAT(m.log(), HasSubstr("Problem in exfiltration zones : zone array " +
                                 m.folder.file("zones.dat") + " does not lie on the mesh's grid"));
}

TEST(ExfiltrationZoneFiles, ReadingAgainReplacesTheZones) {
  ZoneMesh m;
  const std::string zone_file = m.folder.file("zones.txt");
  write_file(zone_file, "2\n3\n2\n1\n0\n3\n2\n1\n0\n");
  const std::string array = m.array<QUOR_INTEGER_2D>(2, 1, 2.0, 100.0, 50.0, {2, 2});
  EXFILTRATION_ZONES holder;
  holder.read_exfiltration_zones(zone_file, array, m.mesh);
  ASSERT_EQ(holder.zones.size(), 2U);
  // No cell carries zone 1.
  EXPECT_EQ(holder.zones[0].nb_cells, 0);
  EXPECT_TRUE(holder.zones[0].cells.empty());
  EXPECT_EQ(holder.zones[0].zone_area, 0.0);
  EXPECT_EQ(holder.zones[1].nb_cells, 2);
  write_file(zone_file, "1\n2\n2\n1\n0\n");
  holder.read_exfiltration_zones(zone_file, array, m.mesh);
  ASSERT_EQ(holder.number_of_zones, 1);
  ASSERT_EQ(holder.zones.size(), 1U);
  EXPECT_EQ(holder.zones[0].kind, 2);
  EXPECT_EQ(holder.zones[0].nb_cells, 0);
  // A file that does not read leaves the holder as it was: the zone file,
  // a missing array, no array named.
  write_file(zone_file, "1\n2\n");
  EXPECT_THROW(holder.read_exfiltration_zones(zone_file, array, m.mesh), FileContentError);
  write_file(zone_file, "1\n5\n0\n");
  EXPECT_THROW(holder.read_exfiltration_zones(zone_file, m.folder.file("none.dat"), m.mesh), Error);
  EXPECT_THROW(holder.read_exfiltration_zones(zone_file, " ", m.mesh), ArgumentError);
  EXPECT_EQ(holder.zones.size(), 1U);
  EXPECT_EQ(holder.zones[0].kind, 2);
}

}  // namespace
}  // namespace vorozo
