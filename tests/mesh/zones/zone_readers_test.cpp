// Zones from a series list and a cell list, and zones drawn as polygons.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/support/zone_test_meshes.hpp"
#include "mesh/zones/exfiltration_zone.hpp"
#include "mesh/zones/infiltration_zone.hpp"
#include "support/fuzz_seeds.hpp"

namespace vorozo {
namespace {

using test::AreaGrid;
using test::draw_zones;
using test::occurrences;
using test::Shapes;
using test::TempDir;
using test::write_file;
using test::ZoneMesh;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const char* const kTooLarge = "Problem in infiltration zones : max index > nb zones";

// The run log of grid in folder.
std::string open_log(MESH_GEN& mesh, const TempDir& folder) {
  mesh.logs[0].open_log_file(folder.file("run"), LOG_FILE::kText);
  return folder.file("run.log");
}

std::string close_log(MESH_GEN& mesh, const std::string& path) {
  mesh.logs[0].close_log_file();
  return test::read_file(path);
}

// ---- Series list and cell list ---------------------------------------------------------

TEST(InfiltrationSeriesAndCells, ZonesTakeTheirCellsAndShares) {
  TempDir folder;
  AreaGrid grid(3, 3, 2.0);
  grid.area_at(1, 1) = 10.0;
  grid.area_at(2, 1) = 20.0;
  grid.area_at(3, 1) = 30.0;
  const std::string log = open_log(grid, folder);
  write_file(folder.file("a.txt"), "2\n0 6\n100 6\n");
  write_file(folder.file("b.hyeto"), "2\n0 5\n100 5\n");
  write_file(folder.file("list.txt"),
             "2\n'" + folder.file("a.txt") + "'\n'" + folder.file("b.hyeto") + "'\n");
  // Zone 1: three cells, 1.5 and 1.9 cut to 1; 0, -1 and 0.7 belong to no
  // zone; 3 is above the count; 2.99 is zone 2.
  write_file(folder.file("cells.txt"),
             "9\n1 1 0 1\n2 1 0 1.5\n3 1 0 1.9\n1 2 0 0\n2 2 0 -1\n3 2 0 0.7\n1 3 0 3\n"
             "2 3 0 2.99\n3 3 0 2\n");
  INFILTRATION_ZONES set;
  set.read_infiltration_series_and_cells(folder.file("list.txt"), folder.file("cells.txt"), grid,
                                         1);
  ASSERT_EQ(set.nb_zones, 2);
  EXPECT_EQ(set.mesh, nullptr);
  const INFILTRATION_ZONE& plain = set.zones[0];
  const INFILTRATION_ZONE& rain = set.zones[1];
  EXPECT_EQ(plain.mesh, &grid);
  EXPECT_EQ(rain.number, 2);
  EXPECT_EQ(plain.file_name, folder.file("a.txt"));
  EXPECT_EQ(plain.kind, INFILTRATION_ZONE::kLinear);
  EXPECT_TRUE(plain.per_area);
  EXPECT_EQ(rain.kind, INFILTRATION_ZONE::kShifted);
  EXPECT_FALSE(rain.per_area);
  EXPECT_THAT(plain.cells, ElementsAre(&grid.at(1, 1), &grid.at(2, 1), &grid.at(3, 1)));
  EXPECT_EQ(plain.weight_sum, 60.0);
  EXPECT_THAT(plain.weights, ElementsAre(1.0 / 60, 1.0 / 60, 1.0 / 60));
  EXPECT_THAT(rain.cells, ElementsAre(&grid.at(2, 3), &grid.at(3, 3)));
  EXPECT_THAT(rain.weights, ElementsAre(1.0, 1.0));
  EXPECT_EQ(occurrences(close_log(grid, log), kTooLarge), 1U);

  // The plain zone's value spreads over its cells' areas; the rain applies
  // as it is.
  set.zones[1].shift = 0.0;
  grid.current_time = 50.0;
  set.update_infiltration_values();
  set.apply_infiltration_to_cells();
  EXPECT_NEAR(grid.at(1, 1) * 10 + grid.at(2, 1) * 20 + grid.at(3, 1) * 30, 6.0, 1e-12);
  EXPECT_EQ(grid.at(3, 3), 5.0);
}

TEST(InfiltrationSeriesAndCells, AnotherReadReplacesTheZones) {
  TempDir folder;
  AreaGrid grid(2, 2, 2.0);
  write_file(folder.file("a.txt"), "2\n0 6\n100 6\n");
  write_file(folder.file("rain.evol"), "2\n0 1\n100 3\n");
  write_file(folder.file("cells.txt"), "2\n1 1 0 1\n2 2 0 2\n");
  write_file(folder.file("list.txt"),
             "2\n'" + folder.file("a.txt") + "'\n'" + folder.file("a.txt") + "'\n");
  INFILTRATION_ZONES set;
  set.read_infiltration_series_and_cells(folder.file("list.txt"), folder.file("cells.txt"), grid,
                                         1);
  ASSERT_EQ(set.nb_zones, 2);
  ASSERT_EQ(set.zones[0].nb_cells, 1);

  // The same count, other files: nothing of the first read stays. A series
  // named ".evol" is a plain series here.
  write_file(folder.file("list.txt"),
             "2\n'" + folder.file("rain.evol") + "'\n'" + folder.file("a.txt") + "'\n");
  write_file(folder.file("cells.txt"), "1\n2 1 0 2\n");
  set.read_infiltration_series_and_cells(folder.file("list.txt"), folder.file("cells.txt"), grid,
                                         1);
  ASSERT_EQ(set.nb_zones, 2);
  const INFILTRATION_ZONE& evol = set.zones[0];
  EXPECT_EQ(evol.file_name, folder.file("rain.evol"));
  EXPECT_EQ(evol.kind, INFILTRATION_ZONE::kLinear);
  EXPECT_TRUE(evol.per_area);
  EXPECT_TRUE(evol.normalise);
  EXPECT_EQ(evol.nb_cells, 0);
  EXPECT_TRUE(evol.cells.empty());
  EXPECT_EQ(evol.weight_sum, 0.0);
  EXPECT_THAT(set.zones[1].cells, ElementsAre(&grid.at(2, 1)));
  EXPECT_THAT(set.zones[1].weights, ElementsAre(0.25));

  // A count of 0: no zones; every positive number is too large.
  const std::string log = open_log(grid, folder);
  write_file(folder.file("list.txt"), "0\n");
  write_file(folder.file("cells.txt"), "3\n1 1 0 1\n2 1 0 0\n2 2 0 2\n");
  set.read_infiltration_series_and_cells(folder.file("list.txt"), folder.file("cells.txt"), grid,
                                         1);
  EXPECT_EQ(set.nb_zones, 0);
  EXPECT_TRUE(set.zones.empty());
  EXPECT_EQ(occurrences(close_log(grid, log), kTooLarge), 2U);
}

// On the finite-volume mesh a shared zone divides its total by the open
// areas of its cells: whole cells of 4 m2, or one cut to 1 m2. Cells that
// are all shut give a total of 0: weights 0 and a line in the log. A rain
// zone is not shared and keeps its weights.
TEST(InfiltrationSeriesAndCells, ZonesOnTheFiniteVolumeMeshShareByOpenArea) {
  struct Case {
    const char* what;
    double open_21, open_31;  // the open areas of cells (2, 1) and (3, 1)
    double weight;
    std::size_t reports;
  };
  for (const Case& c : {Case{"whole cells", 4.0, 4.0, 0.125, 0}, Case{"one cut", 4.0, 1.0, 0.2, 0},
                        Case{"both shut", 0.0, 0.0, 0.0, 1}}) {
    SCOPED_TRACE(c.what);
    ZoneMesh m;
    ASSERT_EQ(m.node(2, 1).open_area, 4.0);
    m.node(2, 1).open_area = c.open_21;
    m.node(3, 1).open_area = c.open_31;
    write_file(m.folder.file("a.txt"), "2\n0 6\n100 6\n");
    write_file(m.folder.file("b.hyeto"), "2\n0 5\n100 5\n");
    write_file(m.folder.file("list.txt"),
               "2\n'" + m.folder.file("a.txt") + "'\n'" + m.folder.file("b.hyeto") + "'\n");
    write_file(m.folder.file("cells.txt"), "3\n2 1 0 1\n3 1 0 1\n2 2 0 2\n");
    INFILTRATION_ZONES set;
    set.read_infiltration_series_and_cells(m.folder.file("list.txt"), m.folder.file("cells.txt"),
                                           m.mesh, 1);
    EXPECT_THAT(set.zones[0].cells, ElementsAre(m.target(2, 1), m.target(3, 1)));
    EXPECT_THAT(set.zones[0].weights, ElementsAre(c.weight, c.weight));
    EXPECT_EQ(set.zones[0].weight_sum, c.open_21 + c.open_31);
    EXPECT_THAT(set.zones[1].weights, ElementsAre(1.0));
    const std::string log = m.log();
    EXPECT_EQ(occurrences(log, "covers no area"), c.reports);
    if (c.reports > 0) EXPECT_THAT(log, HasSubstr(m.folder.file("a.txt")));
  }
}

TEST(InfiltrationSeriesAndCells, MalformedListsAreRefused) {
  TempDir folder;
  AreaGrid grid(2, 2, 1.0);
  write_file(folder.file("a.txt"), "2\n0 6\n100 6\n");
  write_file(folder.file("bad.txt"), "2\n0 6\n");
  const std::string good_list = "1\n'" + folder.file("a.txt") + "'\n";
  const std::string good_cells = "1\n1 1 0 1\n";
  struct Case {
    const char* what;
    std::string list, cells;
    const char* failing;  // the file the error names
    long line;            // 0: not checked; -1: IoError
  };
  for (const Case& c : std::vector<Case>{
           {"empty list", "", good_cells, "list.txt", 0},
           {"count not a number", "one\n", good_cells, "list.txt", 1},
           {"negative count", "-2\n", good_cells, "list.txt", 1},
           {"fewer names than the count", "2\n'" + folder.file("a.txt") + "'\n", good_cells,
            "list.txt", 0},
           {"count beyond the file", "2000000000\na\n", good_cells, "list.txt", 1},
           {"series file missing", "1\n'" + folder.file("none.txt") + "'\n", good_cells, "", -1},
           {"series file short", "1\n'" + folder.file("bad.txt") + "'\n", good_cells, "bad.txt", 0},
           {"empty cell list", good_list, "", "cells.txt", 0},
           {"cell count not a number", good_list, "x\n", "cells.txt", 1},
           {"negative cell count", good_list, "-1\n", "cells.txt", 1},
           {"fewer rows than the count", good_list, "2\n1 1 0 1\n", "cells.txt", 0},
           {"a row cut short", good_list, "1\n1 1\n", "cells.txt", 0},
           {"a real index", good_list, "1\n1.5 1 0 1\n", "cells.txt", 2},
           {"a zone of text", good_list, "1\n1 1 0 one\n", "cells.txt", 2},
           {"rows beyond the file", good_list, "900000000\n1 1 0 1\n", "cells.txt", 1}}) {
    SCOPED_TRACE(c.what);
    {
      // The target's input: the list, "%%", the cells; its folder holds
      // the series "rain.txt", and it takes names without a folder only.
      std::string list = c.list;
      for (const auto& [from, to] : {std::pair{folder.file("a.txt"), std::string("rain.txt")},
                                     std::pair{folder.path() + "/", std::string()}}) {
        for (std::size_t at; (at = list.find(from)) != std::string::npos;)
          list.replace(at, from.size(), to);
      }
      test::expect_seed("mesh_series_cells_fuzz", c.what, list + "%%\n" + c.cells);
    }
    write_file(folder.file("list.txt"), c.list);
    write_file(folder.file("cells.txt"), c.cells);
    INFILTRATION_ZONES set;
    set.mesh = &grid;
    set.allocate_infiltration_zones(3);
    try {
      set.read_infiltration_series_and_cells(folder.file("list.txt"), folder.file("cells.txt"),
                                             grid, 1);
      ADD_FAILURE() << "accepted";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), folder.file(c.failing));
      if (c.line > 0) {
        EXPECT_EQ(e.line(), c.line);
      }
    } catch (const IoError& e) {
      EXPECT_EQ(c.line, -1) << e.what();
    }
    // What the set held stays.
    EXPECT_EQ(set.nb_zones, 3);
    EXPECT_EQ(set.zones.size(), 3U);
  }
  EXPECT_THROW(read_zoned_cell_list_file(folder.file("missing.txt")), IoError);
}

// ---- Zones drawn as polygons -------------------------------------------------------------

std::vector<std::pair<double, double>> box(double x1, double y1, double x2, double y2) {
  return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
}

// A 2 m mesh of 6 x 5 cells at (100, 50), every cell active.
ZoneMesh open_mesh() {
  return ZoneMesh(2.0, {"######", "######", "######", "######", "######"});
}

TEST(ConstantInfiltrationZone, WholeAndPartlyCoveredCells) {
  // Four whole 2 m cells: 1 / (4 x 4) each, a total of 16.
  {
    auto m = open_mesh();
    ZONES drawn;
    draw_zones(drawn, {{box(102, 52, 106, 56)}});
    INFILTRATION_ZONES set;
    set.create_constant_infiltration_zone(3.5, drawn, m.mesh, 1);
    ASSERT_EQ(set.nb_zones, 1);
    const INFILTRATION_ZONE& zone = set.zones[0];
    EXPECT_EQ(zone.number, 1);
    EXPECT_EQ(zone.mesh, &m.mesh);
    EXPECT_EQ(set.mesh, nullptr);
    EXPECT_EQ(zone.nb_cells, 4);
    EXPECT_THAT(zone.cells, ::testing::UnorderedElementsAre(m.target(2, 2), m.target(3, 2),
                                                            m.target(2, 3), m.target(3, 3)));
    EXPECT_THAT(zone.weights, ElementsAre(0.0625, 0.0625, 0.0625, 0.0625));
    EXPECT_EQ(zone.weight_sum, 16.0);
    // Its value at every time a run reaches, spread over the cells whole.
    m.mesh.current_time = 5e8;
    set.update_infiltration_values();
    EXPECT_EQ(*zone.value_t, 3.5);
    EXPECT_EQ(*zone.value_t_dt, 3.5);
    set.apply_infiltration_to_cells();
    EXPECT_EQ(*m.target(2, 2) * 4, 3.5 / 4);
  }
  // Cells (2, 2) and (3, 2) covered 2 x 1.6, cell (4, 2) 1.25 x 1.6 = 2 (its
  // centre inside): shares of 3.2, 3.2 and 2 out of 8.4.
  {
    auto m = open_mesh();
    ZONES drawn;
    draw_zones(drawn, {{box(102, 52, 107.25, 53.6)}});
    INFILTRATION_ZONES set;
    set.allocate_infiltration_zones(3);
    set.create_constant_infiltration_zone(2.0, drawn, m.mesh, 1);
    ASSERT_EQ(set.zones.size(), 1U);
    const INFILTRATION_ZONE& zone = set.zones[0];
    EXPECT_NEAR(zone.weight_sum, 8.4, 1e-5);
    std::map<const double*, double> weight;
    for (std::int32_t c = 0; c < zone.nb_cells; ++c) weight[zone.cells[c]] += zone.weights[c];
    EXPECT_EQ(weight.size(), 3U);
    EXPECT_NEAR(weight[m.target(4, 2)], 0.5 / 8.4, 1e-7);
    EXPECT_NEAR(weight[m.target(2, 2)], 0.8 / 8.4, 1e-7);
    m.mesh.current_time = 10.0;
    set.update_infiltration_values();
    set.apply_infiltration_to_cells();
    double added = 0.0;
    // Only the nodes given an address hold source terms.
    for (const auto& node : m.mesh.all_nodes) {
      if (!node->source().empty()) added += node->source()[0] * 4.0;
    }
    EXPECT_NEAR(added, 2.0, 1e-6);
  }
}

TEST(ConstantInfiltrationZone, OverlappingPolygonsAndEmptySets) {
  auto m = open_mesh();
  // Cell (3, 3) lies in both squares: its areas add, and its second link
  // weighs nothing.
  ZONES drawn;
  draw_zones(drawn, {{box(102, 52, 106, 56), box(104, 54, 108, 58)}});
  INFILTRATION_ZONES set;
  set.create_constant_infiltration_zone(1.0, drawn, m.mesh, 1);
  const INFILTRATION_ZONE& zone = set.zones[0];
  EXPECT_EQ(zone.nb_cells, 8);
  EXPECT_EQ(zone.weight_sum, 32.0);
  std::vector<double> shared;
  double total = 0.0;
  for (std::int32_t c = 0; c < zone.nb_cells; ++c) {
    if (zone.cells[c] == m.target(3, 3)) shared.push_back(zone.weights[c]);
    total += zone.weights[c] * 4.0;
  }
  EXPECT_THAT(shared, ElementsAre(8.0 / 4 / 32, 0.0));
  EXPECT_DOUBLE_EQ(total, 1.0);

  // Polygons that hold no cell's point: a zone without cells.
  ZONES beside;
  draw_zones(beside, {{box(0, 0, 1, 1)}});
  set.create_constant_infiltration_zone(1.0, beside, m.mesh, 1);
  EXPECT_EQ(set.zones[0].nb_cells, 0);
  // No zone to draw from.
  ZONES none;
  EXPECT_THROW(set.create_constant_infiltration_zone(1.0, none, m.mesh, 1), ArgumentError);
  EXPECT_EQ(set.nb_zones, 1);
}

TEST(ExfiltrationZonesFromPolygons, ZonesWeighTheirOwnCoverage) {
  auto m = open_mesh();
  const std::string zone_file = m.folder.file("zones.txt");
  write_file(zone_file, "2\n4\n3\n1\n2\n3\n5\n0\n");
  // Zone 1 covers cell (4, 2) by a quarter, short of its centre; zone 2
  // covers the rest of it, centre included.
  ZONES drawn;
  draw_zones(drawn, {{box(102, 52, 106.5, 54), box(102, 56, 104, 58)}, {box(106.5, 52, 110, 54)}});
  EXFILTRATION_ZONES holder;
  holder.read_exfiltration_zones_from_polygons(zone_file, drawn, m.mesh);
  ASSERT_EQ(holder.number_of_zones, 2);
  const EXFILTRATION_ZONE& z1 = holder.zones[0];
  const EXFILTRATION_ZONE& z2 = holder.zones[1];
  EXPECT_EQ(z1.kind, 4);
  EXPECT_THAT(z1.coefficients, ElementsAre(1.0, 2.0, 3.0));
  EXPECT_EQ(z2.kind, 5);
  EXPECT_TRUE(z2.coefficients.empty());
  // Weight and depth and bed addresses by target.
  const auto links = [](const EXFILTRATION_ZONE& z) {
    std::map<const double*, std::tuple<double, const double*, const double*>> by_cell;
    for (std::int32_t c = 0; c < z.nb_cells; ++c) {
      by_cell[z.cells[c]] = {z.weights[c], z.depths[c], z.bottoms[c]};
    }
    return by_cell;
  };
  const auto cell = [&](std::int32_t i, std::int32_t j, double weight) {
    NODE_2D_FV& node = m.node(i, j);
    return std::pair<const double* const, std::tuple<double, const double*, const double*>>{
        m.target(i, j),
        {weight, &node.unknowns()[1].previous_value, &node.unknowns()[0].previous_value}};
  };
  EXPECT_EQ(z1.nb_cells, 3);
  EXPECT_THAT(links(z1),
              ::testing::UnorderedElementsAre(cell(2, 2, 1.0), cell(3, 2, 1.0), cell(2, 4, 1.0)));
  EXPECT_EQ(z1.zone_area, 12.0);
  EXPECT_EQ(z2.nb_cells, 2);
  EXPECT_THAT(links(z2), ::testing::UnorderedElementsAre(cell(4, 2, 0.75), cell(5, 2, 1.0)));
  EXPECT_EQ(z2.zone_area, 7.0);

  // A zone set short of the file's zones; what the holder held stays.
  ZONES one;
  draw_zones(one, {{box(102, 52, 106, 56)}});
  EXPECT_THROW(holder.read_exfiltration_zones_from_polygons(zone_file, one, m.mesh), ArgumentError);
  EXPECT_EQ(holder.zones.size(), 2U);
  // The zone file's errors are the reader's.
  write_file(zone_file, "1\n1\n1\n0.5\n");
  EXPECT_THROW(holder.read_exfiltration_zones_from_polygons(zone_file, drawn, m.mesh),
               FileContentError);
}

// Shapely: random disjoint polygons, three zones; every exfiltration weight
// is its cell's covered area over the cell's, every zone area the covered
// area of its linked cells; the constant zone shares its value by covered
// area and gives it whole.
TEST(ZonesFromPolygons, WeightsMatchShapely) {
  std::vector<std::string> rows(16, std::string(20, '#'));
  ZoneMesh m(0.5, rows, 0.5);
  std::mt19937 random(4747);
  std::uniform_real_distribution<double> radius(0.4, 1.2), turn(0.0, 1.0);
  Shapes shapes(3);
  // One star-shaped polygon in each 2.5 x 4 tile of the mesh.
  for (int t = 0; t < 8; ++t) {
    const double cx = 100.0 + 1.25 + 2.5 * (t % 4), cy = 50.0 + 2.0 + 4.0 * (t / 4);
    const int corners = 5 + t % 4;
    std::vector<std::pair<double, double>> shape;
    for (int k = 0; k < corners; ++k) {
      const double a = 2.0 * M_PI * (k + 0.8 * turn(random)) / corners;
      const double r = radius(random);
      shape.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    shapes[static_cast<std::size_t>(t % 3)].push_back(shape);
  }
  ZONES drawn;
  draw_zones(drawn, shapes);
  write_file(m.folder.file("zones.txt"), "3\n5\n0\n5\n0\n5\n0\n");
  EXFILTRATION_ZONES holder;
  holder.read_exfiltration_zones_from_polygons(m.folder.file("zones.txt"), drawn, m.mesh);
  INFILTRATION_ZONES constant;
  constant.create_constant_infiltration_zone(1.0, drawn, m.mesh, 1);

  // The lower-left corner of each node's cell, by its target's address.
  std::map<const double*, std::pair<double, double>> corner;
  for (const auto& node : m.mesh.all_nodes) {
    if (node->source().empty()) continue;
    corner[&node->source()[0]] = {100.0 + (node->index_i - 1) * 0.5,
                                  50.0 + (node->index_j - 1) * 0.5};
  }
  const auto polygons = [&](std::size_t zones) {
    std::string text;
    for (std::size_t z = 0; z < zones; ++z) {
      for (const auto& shape : shapes[z]) {
        text += "P " + std::to_string(z + 1);
        for (const auto& [x, y] : shape) {
          char xy[64];
          std::snprintf(xy, sizeof xy, " %.17g %.17g", x, y);
          text += xy;
        }
        text += "\n";
      }
    }
    return text;
  };
  const auto link = [&](std::size_t z, const double* cell, double weight) {
    char line[160];
    const auto [x, y] = corner.at(cell);
    std::snprintf(line, sizeof line, "C %zu %.17g %.17g 0.5 0.5 %.17g\n", z, x, y, weight);
    return std::string(line);
  };
  std::string exfiltration = "M exfiltration\n" + polygons(3);
  for (std::size_t z = 0; z < 3; ++z) {
    const EXFILTRATION_ZONE& zone = holder.zones[z];
    ASSERT_GT(zone.nb_cells, 0);
    for (std::int32_t c = 0; c < zone.nb_cells; ++c) {
      exfiltration += link(z + 1, zone.cells[c], zone.weights[c]);
    }
    char area[80];
    std::snprintf(area, sizeof area, "A %zu %.17g\n", z + 1, zone.zone_area);
    exfiltration += area;
  }
  std::string shares = "M constant\n" + polygons(1);
  const INFILTRATION_ZONE& zone = constant.zones[0];
  ASSERT_GT(zone.nb_cells, 0);
  for (std::int32_t c = 0; c < zone.nb_cells; ++c)
    shares += link(1, zone.cells[c], zone.weights[c]);

  for (const auto& [name, text] :
       {std::pair{"exfiltration.txt", exfiltration}, std::pair{"constant.txt", shares}}) {
    SCOPED_TRACE(name);
    write_file(m.folder.file(name), text);
    const ProgramResult r =
        test::run_tool({test::python, std::string(VOROZO_TEST_DATA) + "/zone_polygons_shapely.py",
                        m.folder.file(name)},
                       "python3-shapely");
    EXPECT_EQ(r.output, "ok\n");
  }
}

}  // namespace
}  // namespace vorozo
