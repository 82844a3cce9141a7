/*
 * Checks infiltration zones from reading their files to the water they add: a small grid hands out
 * addresses into its own arrays, zones keep those addresses with weights, and the tests compare
 * what arrives in the arrays with worked figures. Zones get their cells directly or through a
 * geometry read from a cell list, an array or polygons, and their series from tables or named
 * files. The order is link, set the time, update, apply, since applying uses the values last
 * updated. Malformed files must be refused, naming file and line, and the zone files within
 * bounded memory too.
 */
#include "mesh/zones/infiltration_zone.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/grid.hpp"
#include "core/text_file.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/support/infiltration_support.hpp"
#include "mesh/support/mesh_support.hpp"
#include "support/bounded_memory.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::series;
using test::Shapes;
using test::TempDir;
using test::write_array;
using test::write_file;
using test::write_polygons;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A grid that hands out addresses into its own arrays: variable 1 a source
// term per cell, variable 3 the cell's area; by indices or by a point.
class ZoneGrid final : public test::Concrete2D<MESH_2D> {
 public:
  // Zones keep raw addresses of these elements, so the vector must not be given new storage once a
  // zone is linked.
  std::vector<double> source;
  // Linking asks for these through variable 3 to add up the area a zone covers: two cells of side
  // 2 make a weight_sum of 8.
  std::vector<double> area;

  // Cells are square with side d, and cell_measure must agree with the areas handed out. The
  // source terms start at 0.
  ZoneGrid(std::int32_t nx_, std::int32_t ny_, double d, double ox = 0.0, double oy = 0.0) {
    nx = nx_;
    ny = ny_;
    dx = d;
    dy = d;
    origin = VERTEX(ox, oy);
    cell_measure = d * d;
    source.assign(static_cast<std::size_t>(nx * ny), 0.0);
    area.assign(source.size(), d * d);
  }
  // Indices win over a point when both are given. Cells count from 1 by rows from the bottom: with
  // nx = 4, cell (2, 3) is element 2 * 4 + 1 = 9. Variables other than 1 and 3 have no address
  // here.
  double* get_pointer_to_unknown(std::int32_t which, const CellAddress& c) override {
    std::int32_t i = 0, j = 0;
    if (c.i && c.j) {
      i = *c.i;
      j = *c.j;
    } else if (c.x && c.y) {
      i = cell_index(*c.x, origin.x, dx);
      j = cell_index(*c.y, origin.y, dy);
    }
    // This also covers a call without any address, since i and j are then still 0.
    if (i < 1 || i > nx || j < 1 || j > ny) return nullptr;
    const auto k = static_cast<std::size_t>((j - 1) * nx + (i - 1));
    if (which == 1) return &source[k];
    if (which == 3) return &area[k];
    return nullptr;
  }
  // The centres of every cell, or of those inside the zone's polygon.
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      std::int32_t, const EXCHANGE_ZONE* zone) override {
    // The list must be sized before its points are set, and both lists count from 1. A zone with a
    // polygon gets the cells that cells_inside_vector finds, copied out because the found list is
    // local.
    auto points = std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
    if (zone != nullptr && zone->polyline) {
      DYNAMIC_LIST_OF_VERTEX inside;
      zone->polyline->cells_inside_vector(get_header_mesh(), inside);
      points->allocate_exchange_list_of_vertex(inside.count());
      for (std::int32_t k = 1; k <= inside.count(); ++k) points->point(k) = *inside(k);
      return points;
    }
    // Without a polygon, all cells are listed in the order of the source array, moved up by one:
    // cell (i, j) is point (j - 1) * nx + i.
    points->allocate_exchange_list_of_vertex(nx * ny);
    for (std::int32_t j = 1; j <= ny; ++j) {
      for (std::int32_t i = 1; i <= nx; ++i) {
        points->point((j - 1) * nx + i) =
            VERTEX(origin.x + (i - 0.5) * dx, origin.y + (j - 0.5) * dy);
      }
    }
    return points;
  }
  // There is no range check, unlike in get_pointer_to_unknown: i must lie in 1 to nx and j in 1 to
  // ny.
  double& at(std::int32_t i, std::int32_t j) {
    return source[static_cast<std::size_t>((j - 1) * nx + (i - 1))];
  }
  // What the applied terms add over the grid.
  double total() const {
    // Source terms are rates per area, so each is multiplied by its cell's area. The two vectors
    // have equal length, as the constructor sizes one from the other.
    return std::inner_product(source.begin(), source.end(), area.begin(), 0.0);
  }
};

// A set of n zones on grid; zone z holds the cells listed for it, weight 1.
INFILTRATION_ZONES zones_on(ZoneGrid& grid, std::vector<std::vector<std::pair<int, int>>> cells) {
  // The mesh is set before the zones are allocated, because the allocation passes it on to them.
  INFILTRATION_ZONES set;
  set.mesh = &grid;
  set.allocate_infiltration_zones(static_cast<std::int32_t>(cells.size()));
  for (std::size_t z = 0; z < cells.size(); ++z) {
    INFILTRATION_ZONE& zone = set.zones[z];
    // Sizing comes first: it makes room for the links and empties them, so addresses set before it
    // would be lost.
    zone.allocate_infiltration_zone_cells(static_cast<std::int32_t>(cells[z].size()));
    for (std::size_t c = 0; c < cells[z].size(); ++c) {
      // The address points into the grid and not into the set, so it stays good when the set is
      // returned, as long as the grid lives.
      zone.cells[c] = &grid.at(cells[z][c].first, cells[z][c].second);
      zone.weights[c] = 1.0;
    }
  }
  return set;
}

// Zone 1 rises by 1 per second and zone 2 stays at 5. At t = 2 the cells get 2, 2 + 5 = 7 and 5;
// at t + dt = 3 they get 3, 8 and 5.
TEST(InfiltrationZones, UpdateAndApplyFollowTheSeries) {
  ZoneGrid grid(3, 1, 1.0);
  // Zones 1 and 2 share cell 2; cell 3 holds an old value that apply drops.
  INFILTRATION_ZONES set = zones_on(grid, {{{1, 1}, {2, 1}}, {{2, 1}, {3, 1}}});
  set.zones[0].copy_tabular_values(series({{0.0, 0.0}, {10.0, 10.0}}));
  set.zones[1].copy_tabular_values(series({{0.0, 5.0}, {10.0, 5.0}}));
  grid.current_time = 2.0;
  grid.dt = 1.0;
  grid.at(3, 1) = 99.0;
  set.update_infiltration_values();
  EXPECT_EQ(*set.zones[0].value_t, 2.0);
  EXPECT_EQ(*set.zones[0].value_t_dt, 3.0);

  struct Case {
    const char* what;
    int calls;
    std::int8_t mode;
    std::vector<double> cells;
  };
  // Applying clears the linked cells before it adds, which is why two calls give the same as one
  // and why mode 3, which adds nothing, leaves zeros.
  for (const Case& c : std::vector<Case>{{"mode 1 (the default)", 1, 1, {2.0, 7.0, 5.0}},
                                         {"twice is once", 2, 1, {2.0, 7.0, 5.0}},
                                         {"mode 2: t + dt", 1, 2, {3.0, 8.0, 5.0}},
                                         {"mode 3 only clears", 1, 3, {0.0, 0.0, 0.0}}}) {
    SCOPED_TRACE(c.what);
    // Set again for each case, so that the old value has to be dropped by this case's call and not
    // by an earlier one.
    grid.at(3, 1) = 99.0;
    for (int k = 0; k < c.calls; ++k) set.apply_infiltration_to_cells(c.mode);
    EXPECT_EQ(grid.source, c.cells);
  }
  set.apply_infiltration_to_cells();
  EXPECT_EQ(grid.source, (std::vector<double>{2.0, 7.0, 5.0}));

  // An outside variable (by name) and a kind that is never evaluated.
  set.zones[0].file_name = "  pump ";
  // The stored name has blanks around it while the name looked up has none: they must still match.
  double outside = 4.0;
  // From here on the zone holds the address of the caller's variable, which must therefore outlive
  // its use by the set.
  set.link_infiltration_zone_value("pump", outside);
  // The value it was applying goes with the holders it let go.
  EXPECT_EQ(set.zones[0].value, &outside);
  // The update passes over a zone of kind 2, so the 1 set by hand survives the move to t = 9. The
  // cells then get 4, 4 + 1 = 5 and 1.
  set.zones[1].kind = 2;
  *set.zones[1].value_t = 1.0;
  grid.current_time = 9.0;
  set.update_infiltration_values();
  EXPECT_EQ(set.zones[0].kind, INFILTRATION_ZONE::kLinked);
  EXPECT_EQ(*set.zones[1].value_t, 1.0);
  set.apply_infiltration_to_cells();
  EXPECT_EQ(grid.source, (std::vector<double>{4.0, 5.0, 1.0}));
  // No update is called after this change: the zone reads the variable through its address when it
  // is applied.
  outside = 6.0;
  set.apply_infiltration_to_cells();
  EXPECT_EQ(grid.source[0], 6.0);

  // By name, a new series.
  set.zones[1].file_name = "rain";
  // The kind must go back to kLinear, or the update would go on passing over the zone. At t = 9
  // the new series gives 1 + 9 = 10.
  set.zones[1].kind = INFILTRATION_ZONE::kLinear;
  set.set_infiltration_zone_series("rain", series({{0.0, 1.0}, {100.0, 101.0}}));
  set.update_infiltration_values();
  EXPECT_EQ(*set.zones[1].value_t, 10.0);
}

// None of these cases may fail or touch a cell that is not linked.
TEST(InfiltrationZones, EmptySetsZonesAndAddressesDoNothing) {
  ZoneGrid grid(2, 1, 1.0);
  INFILTRATION_ZONES none;
  none.mesh = &grid;
  none.allocate_infiltration_zones(0);
  EXPECT_TRUE(none.zones.empty());
  none.update_infiltration_values();
  none.apply_infiltration_to_cells();

  // A zone of 0 cells, and a zone with an address the mesh did not give.
  INFILTRATION_ZONES set = zones_on(grid, {{}, {{1, 1}}});
  // Sizing the zone to 2 drops its link to cell (1, 1). Only the first new entry gets an address;
  // the second stays null and must be skipped in spite of its weight of 1.
  set.zones[1].allocate_infiltration_zone_cells(2);
  set.zones[1].cells[0] = &grid.at(2, 1);
  set.zones[1].weights = {1.0, 1.0};
  *set.zones[1].value_t = 3.0;
  // No zone links this cell any more, so neither the clearing nor the adding may reach it and the
  // 7 must remain.
  grid.at(1, 1) = 7.0;
  set.apply_infiltration_to_cells();
  EXPECT_EQ(grid.source, (std::vector<double>{7.0, 3.0}));
  // A series without rows keeps its values.
  set.update_infiltration_values();
  EXPECT_EQ(*set.zones[1].value_t, 3.0);
}

// Allocating the same count again must reuse the records in place, so that their addresses stay
// good, yet set each field checked here back to its default: number 7 becomes 2 again, from the
// zone's position.
TEST(InfiltrationZones, ReallocationKeepsRecordsAndResetsThem) {
  ZoneGrid grid(1, 1, 1.0);
  INFILTRATION_ZONES set = zones_on(grid, {{{1, 1}}, {{1, 1}}});
  INFILTRATION_ZONE* first = set.zones.data();
  set.zones[1].kind = 2;
  set.zones[1].per_area = false;
  set.zones[1].number = 7;
  set.allocate_infiltration_zones(2);
  EXPECT_EQ(set.zones.data(), first);
  EXPECT_EQ(set.zones[1].number, 2);
  EXPECT_EQ(set.zones[1].kind, INFILTRATION_ZONE::kLinear);
  EXPECT_TRUE(set.zones[1].per_area);
  EXPECT_EQ(set.zones[1].nb_cells, 0);
  EXPECT_EQ(set.zones[1].nb_columns, 2);
  EXPECT_EQ(*set.zones[1].value_t, 0.0);
  set.allocate_infiltration_zones(3);
  EXPECT_EQ(set.nb_zones, 3);
  EXPECT_EQ(set.zones[2].number, 3);
  EXPECT_EQ(set.zones[2].mesh, &grid);
  // A negative count is taken as 0.
  set.allocate_infiltration_zones(-2);
  EXPECT_EQ(set.nb_zones, 0);
}

TEST(InfiltrationZones, NamedAfterTheSimulationAndFilled) {
  ZoneGrid grid(1, 1, 1.0);
  // The blank at the end must be cut before the zone's number and .txt are added, or it would
  // stand in the middle of the file name.
  grid.simulation_stem = "/data/run/simul ";
  INFILTRATION_ZONES set;
  set.mesh = &grid;
  set.allocate_infiltration_zones(12);
  INFILTRATION_ZONE& zone = set.zones[11];
  zone.name_and_fill_infiltration_zone(series({{0.0, 1.0}, {1.0, 2.0}}), 0, false);
  EXPECT_EQ(zone.file_name, "/data/run/simul12.txt");
  EXPECT_EQ(zone.values.rows(), 2);
  EXPECT_EQ(zone.kind, 0);
  EXPECT_FALSE(zone.per_area);
}

TEST(InfiltrationZones, SeriesFileNamesSetTheSeriesKind) {
  TempDir folder;
  ZoneGrid grid(1, 1, 1.0);
  struct Case {
    std::string name;
    std::string input_directory;
    std::string file;  // expected stored name
    std::int32_t kind;
    bool per_area;
    bool normalise;
  };
  const std::string dir = folder.path() + "/";
  for (const Case& c :
       std::vector<Case>{{"r.hyeto", dir, dir + "r.hyeto", 0, false, true},
                         {"r.evol", dir, dir + "r.evol", 0, true, false},
                         {"r.hyeto.evol", dir, dir + "r.hyeto.evol", 0, false, true},
                         {"r.HYETO", dir, dir + "r.HYETO", 1, true, true},
                         {dir + "r.txt", "/elsewhere/", dir + "r.txt", 1, true, true},
                         {"'" + dir + "r.txt'", "", dir + "r.txt", 1, true, true}}) {
    SCOPED_TRACE(c.name);
    // Written under the expected name, so the two rows can be read only if the name is resolved as
    // expected: quotes dropped, and the input directory put before a relative name but not before
    // an absolute one.
    write_file(c.file, "2\n0 1\n60 2\n");
    INFILTRATION_ZONES set;
    set.mesh = &grid;
    grid.input_directory = c.input_directory;
    set.allocate_infiltration_zones(1);
    set.zones[0].set_infiltration_zone_file(c.name);
    EXPECT_EQ(set.zones[0].file_name, c.file);
    EXPECT_EQ(set.zones[0].kind, c.kind);
    EXPECT_EQ(set.zones[0].per_area, c.per_area);
    EXPECT_EQ(set.zones[0].normalise, c.normalise);
    EXPECT_EQ(set.zones[0].values.rows(), 2);
  }
}

TEST(InfiltrationZones, CellListsLinkTheZonesRows) {
  ZoneGrid grid(4, 3, 2.0);
  INFILTRATION_ZONES set;
  set.mesh = &grid;
  set.allocate_infiltration_zones(2);
  INFILTRATION_ZONE& zone = set.zones[1];
  // Rows 5 and 9 belong to zone 2.
  CellList list(9, 4);
  // Row 5 gives cell (2, 3) and row 9 gives cell (2, 1); these are the zone's two links, in the
  // order of the rows.
  for (std::int32_t r = 1; r <= 9; ++r) {
    list(r, 1) = r % 4 + 1;
    list(r, 2) = r % 3 + 1;
    list(r, 3) = 0;
    list(r, 4) = (r == 5 || r == 9) ? 2 : 1;
  }
  std::vector<double*> pointers{nullptr, nullptr, nullptr};
  // The vector comes in with three entries and must come back with two, so it is sized to the rows
  // found.
  zone.get_cell_pointers_infiltration_zone(list, pointers, 1);
  EXPECT_THAT(pointers, ElementsAre(&grid.at(2, 3), &grid.at(2, 1)));

  zone.allocate_infiltration_zone_cells(2);
  // Two cells of area 4 give a weight_sum of 8, and each weight of 1 is divided by it.
  zone.link_infiltration_zone_cells_from_list(list, 1);
  EXPECT_EQ(zone.weight_sum, 8.0);
  EXPECT_THAT(zone.weights, ElementsAre(1.0 / 8.0, 1.0 / 8.0));

  // Sizing again with the same count empties the links.
  zone.allocate_infiltration_zone_cells(2);
  EXPECT_THAT(zone.cells, ElementsAre(nullptr, nullptr));
  EXPECT_THAT(zone.weights, ElementsAre(0.0, 0.0));

  // Three columns: every row is the zone's; 2 or 5 columns: nothing.
  CellList three(2, 3);
  three(1, 1) = 1, three(1, 2) = 1, three(2, 1) = 4, three(2, 2) = 3;
  zone.get_cell_pointers_infiltration_zone(three, pointers, 1);
  EXPECT_THAT(pointers, ElementsAre(&grid.at(1, 1), &grid.at(4, 3)));
  // Lists of other widths leave things as they were: the pointers keep the two entries of the call
  // before, and the links stay null after the new sizing.
  for (std::int32_t columns : {2, 5}) {
    zone.allocate_infiltration_zone_cells(2);
    zone.get_cell_pointers_infiltration_zone(CellList(9, columns), pointers, 1);
    zone.link_infiltration_zone_cells_from_list(CellList(9, columns), 1);
    EXPECT_EQ(pointers.size(), 2U);
    EXPECT_THAT(zone.cells, ElementsAre(nullptr, nullptr));
  }
}

// Weights are divided by weight_sum only when per_area and normalise are both set; with either one
// off they stay as given.
TEST(InfiltrationZones, NormalisationByFlags) {
  ZoneGrid grid(2, 2, 2.0);  // cell area 4
  struct Case {
    bool per_area, normalise, partial;
    std::vector<double> weights;
  };
  for (const Case& c : std::vector<Case>{{true, true, false, {1.0 / 8.0, 1.0 / 8.0}},
                                         {false, true, false, {1.0, 1.0}},
                                         {true, false, false, {1.0, 1.0}},
                                         // shares 1 and 0.5 of a cell: 6 of area covered
                                         {true, true, true, {1.0 / 6.0, 0.5 / 6.0}},
                                         {false, true, true, {1.0, 0.5}},
                                         {true, false, true, {1.0, 0.5}}}) {
    INFILTRATION_ZONES set = zones_on(grid, {{{1, 1}, {2, 1}}});
    INFILTRATION_ZONE& zone = set.zones[0];
    zone.per_area = c.per_area;
    zone.normalise = c.normalise;
    zone.weights = c.partial ? std::vector<double>{1.0, 0.5} : std::vector<double>{1.0, 1.0};
    // The sum is an area: 1 x 4 + 0.5 x 4 = 6 for the partly covered cells, 4 + 4 = 8 for whole
    // ones.
    zone.weight_sum = c.partial ? 6.0 : 8.0;
    zone.normalize_infiltration_zone_weights(c.partial);
    EXPECT_EQ(zone.weights, c.weights) << c.per_area << c.normalise << c.partial;
  }
}

// ---- Geometry ------------------------------------------------------------------------

// The run log of grid in folder, as text.
std::string open_log(ZoneGrid& grid, const TempDir& folder) {
  // The log is opened under a name without extension, and its text is then found in run.log.
  grid.logs[0].open_log_file(folder.file("run"), LOG_FILE::kText);
  return folder.file("run.log");
}

std::string log_text(ZoneGrid& grid, const std::string& path) {
  // Closed before it is read, so that the file holds the entries written so far.
  grid.logs[0].close_log_file();
  return test::read_file(path);
}

// A set of `zones` zones on grid, linked through a geometry of kind from path.
struct GeometryLink {
  // Kept together with the geometry so that a test can preset geometry fields, such as
  // factor_file, before linking and look at counts and links afterwards.
  INFILTRATION_ZONES set;
  GEOMETRY_INFILTRATION_ZONE geometry;
};

// The zones must exist before the build, which sizes and links them. Here nb_max equals the number
// of zones; a test that needs the two to differ has to set the fields itself.
void link_geometry(GeometryLink& link, ZoneGrid& grid, const std::string& path, std::int32_t zones,
                   std::int32_t kind = GEOMETRY_INFILTRATION_ZONE::kZoneArray) {
  link.set.mesh = &grid;
  link.set.allocate_infiltration_zones(zones);
  link.geometry.file = path;
  link.geometry.kind = kind;
  link.geometry.which = 1;
  link.geometry.nb_max = zones;
  link.geometry.build_geometry_infiltration_zones(link.set);
}

TEST(InfiltrationGeometry, CellListFilesLinkAndAreChecked) {
  TempDir folder;
  ZoneGrid grid(3, 2, 1.0);
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::int32_t> counts;
    // With no rows to read, these keep their starting values: the smallest number is still the
    // largest 32-bit integer and the largest number still the smallest one.
    std::int32_t min_zone, max_zone;
    std::vector<std::string> log;
  };
  // In the second case a row runs on over two lines, "2 1" and "0 3", and the 77 after a full row
  // is ignored, which leaves zone counts of 1, 0 and 2. Rows of zone 0 or of zone 4 are reported
  // and counted for no zone, but still move min_zone and max_zone.
  for (const Case& c :
       std::vector<Case>{{"empty", "0\n", {0, 0, 0}, 2147483647, -2147483647 - 1, {}},
                         {"two zones, commas, a short line and extra values",
                          "3\n1,1,0,1\n2 1\n0 3\n3 2 0 3 77\n",
                          {1, 0, 2},
                          1,
                          3,
                          {}},
                         {"a row of zone 0",
                          "2\n1 1 0 0\n2 2 0 1\n",
                          {1, 0, 0},
                          0,
                          1,
                          {"Problem in infiltration zones : min zone <=0",
                           "Problem in infiltration zones : required action !"}},
                         {"a zone beyond the set",
                          "1\n1 1 0 4\n",
                          {0, 0, 0},
                          4,
                          4,
                          {"Problem in infiltration zones : max zone > nb_max",
                           "Problem in infiltration zones : required action !"}}}) {
    SCOPED_TRACE(c.what);
    write_file(folder.file("cells.txt"), c.file);
    const std::string log = open_log(grid, folder);
    GeometryLink link;
    link_geometry(link, grid, folder.file("cells.txt"), 3, GEOMETRY_INFILTRATION_ZONE::kCellList);
    EXPECT_EQ(link.geometry.cell_counts, c.counts);
    EXPECT_EQ(link.geometry.min_zone, c.min_zone);
    EXPECT_EQ(link.geometry.max_zone, c.max_zone);
    const std::string text = log_text(grid, log);
    for (const std::string& line : c.log) EXPECT_THAT(text, HasSubstr(line));
    if (c.log.empty()) {
      EXPECT_THAT(text, ::testing::Not(HasSubstr("Problem")));
    }
    // Each zone must have been sized to its own count, including 0 for zones that no row names.
    for (std::size_t z = 0; z < 3; ++z) EXPECT_EQ(link.set.zones[z].nb_cells, c.counts[z]);
  }
  // Zone 3 of the second case: cells (2,1) then (3,2), each half of the total.
  write_file(folder.file("cells.txt"), "2\n2 1 0 3\n3 2 0 3\n");
  GeometryLink link;
  link_geometry(link, grid, folder.file("cells.txt"), 3, GEOMETRY_INFILTRATION_ZONE::kCellList);
  EXPECT_THAT(link.set.zones[2].cells, ElementsAre(&grid.at(2, 1), &grid.at(3, 2)));
  EXPECT_THAT(link.set.zones[2].weights, ElementsAre(0.5, 0.5));
  // A second geometry for the same zones is reported.
  const std::string log = open_log(grid, folder);
  // The first linking ran before this log was opened; building again on zones that already have
  // cells is what brings the report.
  link.geometry.build_geometry_infiltration_zones(link.set);
  EXPECT_THAT(log_text(grid, log),
              HasSubstr("Problem in infiltration zones : multiple geometry for one zone"));
}

TEST(InfiltrationGeometry, MalformedCellListsAreRefused) {
  TempDir folder;
  struct Case {
    const char* what;
    std::string content;
    long line;
  };
  for (const Case& c : std::vector<Case>{{"empty file", "", 0},
                                         {"a count that is not a number", "x\n", 1},
                                         {"a real count", "1.5\n1 1 1 1\n", 1},
                                         {"a row of text", "2\n1 1 1 1\na b c d\n", 3},
                                         {"too few rows", "3\n1 1 1 1\n2 2 2 2\n", 3},
                                         {"a row cut short", "1\n1 1\n", 2},
                                         {"a count beyond the file", "2000000000\n1 1 1 1\n", 1},
                                         {"an integer out of range", "1\n1 1 1 9999999999\n", 2}}) {
    SCOPED_TRACE(c.what);
    test::expect_seed("mesh_cell_list_fuzz", c.what, c.content);
    const std::string path = folder.file("cells.txt");
    write_file(path, c.content);
    try {
      read_cell_list_file(path);
      ADD_FAILURE() << "accepted";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), path);
      // A line of 0 in the table means that the error's line is not checked, as for the empty
      // file.
      if (c.line > 0) {
        EXPECT_EQ(e.line(), c.line);
      }
    }
  }
  // A file that cannot be opened has no content to blame, so it gives an IoError.
  EXPECT_THROW(read_cell_list_file(folder.file("missing.txt")), IoError);
}

TEST(InfiltrationGeometry, AlignedArraysLandOnTheRightCells) {
  TempDir folder;
  // The grid starts at (10, 20) and not at the origin, so that an offset must be measured from the
  // mesh's own corner.
  ZoneGrid grid(4, 2, 1.0, 10.0, 20.0);
  struct Case {
    const char* what;
    double ox, oy;
    bool same_grid, same_origin;
  };
  // Zone 1 left, zone 2 right; no cell of 0.
  for (const Case& c :
       std::vector<Case>{{"same origin", 10.0, 20.0, true, true},
                         {"two cells right", 12.0, 20.0, true, false},
                         {"half a cell below", 9.5, 20.0, false, false},
                         {"half a cell above", 10.5, 20.0, false, false},
                         {"a whole cell less 1e-12", 11.0 - 1e-12, 20.0, true, false}}) {
    SCOPED_TRACE(c.what);
    GeometryLink link;
    link_geometry(
        link, grid,
        write_array<QUOR_INTEGER_2D>(folder, "zones.dat", 2, 2, 1.0, c.ox, c.oy, {1, 2, 1, 2}), 2);
    EXPECT_EQ(link.geometry.same_grid, c.same_grid);
    EXPECT_EQ(link.geometry.same_origin, c.same_origin);
    // Arrays off the grid are checked for their flags alone here; the sharing of their cells is
    // left to the volume test further down.
    if (!c.same_grid) continue;
    // Rounded, not cut: the offset of 1 - 1e-12 would otherwise give a shift of 0 and the wrong
    // expected column.
    const std::int32_t shift = static_cast<std::int32_t>(std::lround(c.ox - 10.0));
    EXPECT_THAT(link.set.zones[0].cells,
                ElementsAre(&grid.at(1 + shift, 1), &grid.at(1 + shift, 2)));
    EXPECT_THAT(link.set.zones[1].cells,
                ElementsAre(&grid.at(2 + shift, 1), &grid.at(2 + shift, 2)));
    // Zone 2 is a column of two cells of area 1, so each gets 1 / 2.
    EXPECT_EQ(link.set.zones[1].weight_sum, 2.0);
    EXPECT_THAT(link.set.zones[1].weights, ElementsAre(0.5, 0.5));
  }
  // Array cells beyond the mesh link nothing: three cells right, zone 2 off.
  GeometryLink link;
  link_geometry(
      link, grid,
      write_array<QUOR_INTEGER_2D>(folder, "zones.dat", 2, 2, 1.0, 13.0, 20.0, {1, 2, 1, 2}), 2);
  // From x = 13 the array's first column falls on the mesh's last, column 4, and its second on
  // column 5, which does not exist: zone 1 keeps both of its cells and zone 2 gets none.
  EXPECT_EQ(link.set.zones[0].nb_cells, 2);
  EXPECT_EQ(link.set.zones[1].nb_cells, 0);
}

TEST(InfiltrationGeometry, RealZoneNumbersRoundHalfAway) {
  TempDir folder;
  ZoneGrid grid(2, 1, 1.0);
  GeometryLink link;
  link_geometry(link, grid,
                write_array<QUOR_REAL_2D>(folder, "zones.dat", 2, 1, 1.0, 0.0, 0.0, {2.5f, -2.5f}),
                3);
  // 2.5 tells the rounding rules apart, since rounding to even would give 2. The -3 is kept in the
  // array but names no zone, so a single cell is counted.
  EXPECT_EQ(link.geometry.zone_array->value(1, 1), 3);
  EXPECT_EQ(link.geometry.zone_array->value(2, 1), -3);
  EXPECT_THAT(link.geometry.cell_counts, ElementsAre(0, 0, 1));
  EXPECT_THAT(link.set.zones[2].cells, ElementsAre(&grid.at(1, 1)));
}

TEST(InfiltrationGeometry, FactorAndDivisorArraysScaleTheWeights) {
  TempDir folder;
  ZoneGrid grid(2, 1, 1.0);
  GeometryLink link;
  // The two file names must be set before link_geometry, because the arrays are read during the
  // build; link_geometry itself leaves these fields alone.
  link.geometry.factor_file =
      write_array<QUOR_REAL_2D>(folder, "factor.dat", 2, 1, 1.0, 0.0, 0.0, {2.0f, 1.0f});
  link.geometry.divisor_file =
      write_array<QUOR_DOUBLE_2D>(folder, "divisor.dat", 2, 1, 1.0, 0.0, 0.0, {1.0, 4.0});
  link_geometry(link, grid,
                write_array<QUOR_INTEGER_2D>(folder, "zones.dat", 2, 1, 1.0, 0.0, 0.0, {1, 1}), 1);
  EXPECT_TRUE(link.geometry.has_factor);
  EXPECT_TRUE(link.geometry.has_divisor);
  // 2 x 1 and 1 / 4, over 2 cells of area 1; the covered area stays 2.
  EXPECT_EQ(link.set.zones[0].weight_sum, 2.0);
  EXPECT_THAT(link.set.zones[0].weights, ElementsAre(1.0, 0.125));
}

// Analytic volume: a plain series Q on every zone, drawn on arrays on the
// mesh's grid or on another, adds Q per zone over the mesh.
TEST(InfiltrationGeometry, ArraysOnAnyGridAddTheSeriesTotal) {
  TempDir folder;
  ZoneGrid grid(8, 6, 1.0);
  struct Case {
    const char* what;
    std::int32_t nbx, nby;
    double d, ox, oy;
    bool same_grid;
  };
  for (const Case& c :
       std::vector<Case>{{"aligned", 8, 6, 1.0, 0.0, 0.0, true},
                         {"offset half a cell both ways", 8, 6, 1.0, 0.5, 0.5, false},
                         {"finer", 16, 12, 0.5, 0.0, 0.0, false},
                         {"coarser, offset", 3, 3, 2.5, 0.3, -0.7, false}}) {
    SCOPED_TRACE(c.what);
    // The grid serves all cases, and applying clears only the cells of its own zones; water left
    // in other cells by the case before would be counted in the total.
    std::fill(grid.source.begin(), grid.source.end(), 0.0);
    std::vector<std::int32_t> values(static_cast<std::size_t>(c.nbx * c.nby));
    for (std::int32_t j = 1; j <= c.nby; ++j) {
      // For 3 columns, i = 1 is zone 1 (2 <= 3) and i = 2 is already zone 2 (4 > 3).
      for (std::int32_t i = 1; i <= c.nbx; ++i) {
        // Zone 1 left, 2 right, a band of 0 along the bottom.
        values[static_cast<std::size_t>((j - 1) * c.nbx + i - 1)] =
            j == 1 ? 0 : (2 * i <= c.nbx ? 1 : 2);
      }
    }
    GeometryLink link;
    link_geometry(
        link, grid,
        write_array<QUOR_INTEGER_2D>(folder, "zones.dat", c.nbx, c.nby, c.d, c.ox, c.oy, values),
        2);
    EXPECT_EQ(link.geometry.same_grid, c.same_grid);
    for (std::size_t z = 0; z < 2; ++z) {
      link.set.zones[z].copy_tabular_values(series({{0.0, 3.0 + z}, {100.0, 13.0 + z}}));
    }
    // Halfway through the series: zone 1 is at 3 + 5 = 8 and zone 2 at 4 + 5 = 9, so the grid must
    // receive 17 however the arrays lie on it.
    grid.current_time = 50.0;
    link.set.update_infiltration_values();
    link.set.apply_infiltration_to_cells();
    EXPECT_NEAR(grid.total(), 8.0 + 9.0, 1e-12);
    for (std::size_t z = 0; z < 2; ++z) {
      const INFILTRATION_ZONE& zone = link.set.zones[z];
      double added = 0.0;
      // The 1.0 is the area of a mesh cell. Weights times area must add up to 1 for each zone, or
      // errors of two zones could cancel in the total.
      for (std::int32_t k = 0; k < zone.nb_cells; ++k) added += zone.weights[k] * 1.0;
      EXPECT_NEAR(added, 1.0, 1e-12) << "zone " << z + 1;
    }
  }
}

TEST(InfiltrationGeometry, OtherGridCountsReportZonesBeyondTheSet) {
  TempDir folder;
  ZoneGrid grid(2, 1, 1.0);
  const std::string log = open_log(grid, folder);
  GeometryLink link;
  link_geometry(link, grid,
                write_array<QUOR_INTEGER_2D>(folder, "zones.dat", 2, 1, 1.0, 0.5, 0.0, {1, 5}), 2);
  EXPECT_FALSE(link.geometry.same_grid);
  EXPECT_EQ(link.geometry.max_zone, 5);
  // Shifted by half a cell, the array cell of zone 1 covers x from 0.5 to 1.5 and meets both mesh
  // cells, hence 2. Zone 5 meets the second cell, but is beyond the set of two: it is reported and
  // not counted.
  EXPECT_THAT(link.geometry.cell_counts, ElementsAre(2, 0));
  const std::string text = log_text(grid, log);
  EXPECT_THAT(text, HasSubstr("Problem in infiltration zones : max index > nb zones"));
  EXPECT_THAT(text, HasSubstr("Problem in infiltration zones : required action !"));
}

// Zones drawn as polygons: each linked cell's share of its zone is its area
// inside the zone's polygons (shapely) over that of all the zone's linked
// cells, and a plain series adds its total over the mesh.
TEST(InfiltrationGeometry, PolygonZonesShareByCoveredArea) {
  TempDir folder;
  // Cells of side 0.5 from (1, 2) cover x from 1 to 7 and y from 2 to 7, so the polygons lie
  // wholly inside the mesh and none of their area is lost.
  ZoneGrid grid(12, 10, 0.5, 1.0, 2.0);
  // Zone 1: two disjoint polygons; zone 2: one, crossing zone 1's first.
  const Shapes shapes{
      {{{1.3, 2.2}, {3.1, 2.4}, {2.2, 4.3}}, {{4.0, 5.0}, {6.6, 5.1}, {6.4, 6.9}, {4.2, 6.6}}},
      {{{2.0, 3.0}, {4.7, 3.3}, {5.2, 4.6}, {3.3, 5.8}, {1.9, 4.4}}}};
  const std::string vectors = write_polygons(folder.file("zones.vec"), shapes);

  GeometryLink link;
  link_geometry(link, grid, vectors, 2, GEOMETRY_INFILTRATION_ZONE::kPolygons);
  INFILTRATION_ZONES& set = link.set;
  // Without links the comparison of shares below would have nothing to compare for that zone, so
  // the test stops here.
  ASSERT_GT(set.zones[0].nb_cells, 0);
  ASSERT_GT(set.zones[1].nb_cells, 0);

  for (std::size_t z = 0; z < 2; ++z) {
    // Both rows hold the same value, so the time does not matter: 2 for zone 1 and 3 for zone 2
    // make 5.
    set.zones[z].copy_tabular_values(series({{0.0, 2.0 + z}, {10.0, 2.0 + z}}));
  }
  set.update_infiltration_values();
  set.apply_infiltration_to_cells();
  EXPECT_NEAR(grid.total(), 5.0, 1e-12);

  // For the oracle: the polygons, then each link's cell and its share.
  std::string text;
  for (std::size_t z = 0; z < shapes.size(); ++z) {
    for (const auto& shape : shapes[z]) {
      text += "P " + std::to_string(z + 1);
      for (const auto& [x, y] : shape) text += " " + std::to_string(x) + " " + std::to_string(y);
      text += "\n";
    }
    const INFILTRATION_ZONE& zone = set.zones[z];
    for (std::int32_t c = 0; c < zone.nb_cells; ++c) {
      // The distance from the start of the source array turns a link back into its cell: with 12
      // columns, k = 13 is i = 2, j = 2. This works because the geometry linked variable 1.
      const auto k =
          static_cast<std::int32_t>(zone.cells[static_cast<std::size_t>(c)] - grid.source.data());
      const std::int32_t i = k % grid.nx + 1, j = k / grid.nx + 1;
      char line[160];
      // Writes the zone, the cell's lower left corner and sides, and the weight times the cell's
      // area, which is the cell's share of the zone. Seventeen digits let each double be read back
      // exactly.
      std::snprintf(line, sizeof line, "C %zu %.17g %.17g %.17g %.17g %.17g\n", z + 1,
                    grid.origin.x + (i - 1) * grid.dx, grid.origin.y + (j - 1) * grid.dy, grid.dx,
                    grid.dy, zone.weights[static_cast<std::size_t>(c)] * grid.dx * grid.dy);
      text += line;
    }
  }
  const std::string links = folder.file("links.txt");
  write_file(links, text);
  const ProgramResult r =
      test::run_tool({test::python, std::string(VOROZO_TEST_DATA) + "/polygon_shares.py", links},
                     "python3-shapely");
  EXPECT_EQ(r.output, "ok\n");
}

TEST(InfiltrationGeometry, PolygonZonesBeyondTheLargestNumberAreReported) {
  TempDir folder;
  ZoneGrid grid(5, 1, 1.0);
  Shapes squares;  // zone z: a square around cell z's centre
  for (int z = 1; z <= 5; ++z) {
    squares.push_back({{{z - 0.8, 0.2}, {z - 0.2, 0.2}, {z - 0.2, 0.8}, {z - 0.8, 0.8}}});
  }
  write_polygons(folder.file("five.vec"), squares);
  // The set has five zones both times, so the second run differs only in an nb_max one below the
  // largest number in the file. The fields are set by hand because link_geometry would make the
  // two equal.
  for (std::int32_t nb_max : {5, 4}) {
    SCOPED_TRACE(nb_max);
    const std::string log = open_log(grid, folder);
    GeometryLink link;
    link.set.mesh = &grid;
    link.set.allocate_infiltration_zones(5);
    link.geometry.file = folder.file("five.vec");
    link.geometry.kind = GEOMETRY_INFILTRATION_ZONE::kPolygons;
    link.geometry.which = 1;
    link.geometry.nb_max = nb_max;
    link.geometry.build_geometry_infiltration_zones(link.set);
    EXPECT_THAT(link.geometry.cell_counts, ElementsAre(1, 1, 1, 1, 1));
    EXPECT_EQ(link.geometry.max_zone, 5);
    const std::string text = log_text(grid, log);
    EXPECT_EQ(text.find("max index > nb zones") != std::string::npos, nb_max == 4);
    // Zone 5 is linked in both runs: going past nb_max brings a report in the log but does not
    // drop the zone.
    EXPECT_THAT(link.set.zones[4].cells, ElementsAre(&grid.at(5, 1)));
  }
}

// ---- Zone files --------------------------------------------------------------------------

TEST(InfiltrationZoneFiles, TablesAndListsByExtension) {
  TempDir folder;
  ZoneGrid grid(2, 1, 1.0);
  // Ends in a slash, as the names in a list are put straight after it.
  grid.input_directory = folder.path() + "/";
  write_file(folder.file("cells.txt"), "2\n1 1 0 1\n2 1 0 2\n");
  write_file(folder.file("a.txt"), "2\n0 7\n10 7\n");
  write_file(folder.file("b.hyeto"), "2\n0 8\n10 8\n");
  // Read as a table although the extension is in capitals. The 9 has no zone in a set of two and
  // is ignored, as are the blank lines at the end.
  write_file(folder.file("ZONES.FIL"), "2\n0, 1.5, 2.5, 9\n3600 1.0 2.0\n\n\n");
  // The last extension decides, so this is a list of names. The count of 2 ends it before c.txt, a
  // file that is never written.
  write_file(folder.file("zones.fil.bak"), "2\na.txt\nb.hyeto\nc.txt\n");

  INFILTRATION_ZONES set;
  set.read_infiltration_zones(folder.file("ZONES.FIL"), folder.file("cells.txt"), grid, 1, {}, {},
                              1);
  ASSERT_EQ(set.nb_zones, 2);
  EXPECT_EQ(set.zones[0].values.rows(), 2);
  // The table is stored by columns: both times first, then the zone's two values.
  EXPECT_THAT(
      std::vector<double>(set.zones[0].values.data().begin(), set.zones[0].values.data().end()),
      ElementsAre(0.0, 3600.0, 1.5, 1.0));
  EXPECT_THAT(
      std::vector<double>(set.zones[1].values.data().begin(), set.zones[1].values.data().end()),
      ElementsAre(0.0, 3600.0, 2.5, 2.0));
  EXPECT_THAT(set.zones[1].cells, ElementsAre(&grid.at(2, 1)));

  // Reading into a set that is already filled replaces its zones and their links.
  set.read_infiltration_zones(folder.file("zones.fil.bak"), folder.file("cells.txt"), grid, 1, {},
                              {}, 1);
  EXPECT_EQ(set.zones[0].file_name, folder.file("a.txt"));
  EXPECT_EQ(set.zones[1].kind, INFILTRATION_ZONE::kShifted);
  grid.current_time = 5.0;
  set.update_infiltration_values();
  set.apply_infiltration_to_cells();
  // Each zone has one cell of area 1, so its weight is 1 whether or not it is shared by area, and
  // the constant series arrive unchanged.
  EXPECT_THAT(grid.source, ElementsAre(7.0, 8.0));

  // A count of 0 changes nothing, even with rows after it.
  write_file(folder.file("none.fil"), "0\n0 1 2\n");
  set.read_infiltration_zones(folder.file("none.fil"), folder.file("cells.txt"), grid, 1, {}, {},
                              1);
  EXPECT_EQ(set.zones[0].file_name, folder.file("a.txt"));

  // A count only: three zones with empty series, updated without fault.
  write_file(folder.file("count.fil"), "3\n");
  write_file(folder.file("three.txt"), "1\n1 1 0 3\n");
  set.read_infiltration_zones(folder.file("count.fil"), folder.file("three.txt"), grid, 1, {}, {},
                              1);
  ASSERT_EQ(set.nb_zones, 3);
  EXPECT_EQ(set.zones[2].nb_cells, 1);
  // The vector already holds two elements, so no new storage is needed and the link of zone 3
  // still points at the first. That cell is cleared and gets the starting value 0; the second has
  // no link and keeps its 5.
  grid.source = {5.0, 5.0};
  set.update_infiltration_values();
  set.apply_infiltration_to_cells();
  EXPECT_THAT(grid.source, ElementsAre(0.0, 5.0));
}

// A table file of `zones` zones and `rows` rows of one value each: a row
// per line, far shorter than the zones ask for.
std::string rows_of(int zones, int rows) {
  // A full row would need a time and one value per zone, so for many zones these rows come nowhere
  // near what the count asks for.
  std::string text = std::to_string(zones) + "\n";
  for (int r = 0; r < rows; ++r) text += "1\n";
  return text;
}

// A count alone makes zones with empty tables up to a bound; a table whose
// values the file holds is read whatever its size.
TEST(InfiltrationZoneFiles, CountsAreBoundedByTheFile) {
  TempDir folder;
  INFILTRATION_ZONES set;
  // Uses the library's own constant, so the test keeps to the edge of the bound if the bound is
  // changed.
  write_file(folder.file("alone.fil"), std::to_string(infiltration_zones_without_rows) + "\n");
  ASSERT_TRUE(set.read_infiltration_zone_file(folder.file("alone.fil")));
  EXPECT_EQ(set.nb_zones, infiltration_zones_without_rows);
  EXPECT_EQ(set.zones.back().values.rows(), 0);

  std::string wide = "500\n";
  for (int r = 0; r < 3; ++r) {
    wide += std::to_string(r * 60);
    // Row r holds the time 60 r and the value z + r for zone z; for zone 500 the third row is
    // therefore 120 and 500 + 2 = 502.
    for (int z = 1; z <= 500; ++z) wide += " " + std::to_string(z + r);
    wide += "\n";
  }
  write_file(folder.file("wide.fil"), wide);
  ASSERT_TRUE(set.read_infiltration_zone_file(folder.file("wide.fil")));
  ASSERT_EQ(set.nb_zones, 500);
  EXPECT_EQ(set.zones[499].values.rows(), 3);
  EXPECT_EQ(set.zones[499].values(3, 1), 120.0);
  EXPECT_EQ(set.zones[499].values(3, 2), 502.0);

  // The bound, and a table the file cannot hold, with the library's error.
  write_file(folder.file("beyond.fil"), std::to_string(infiltration_zones_without_rows + 1));
  EXPECT_THROW(set.read_infiltration_zone_file(folder.file("beyond.fil")), FileContentError);
  // The count and the number of lines together suggest 100000 x 100000 values, while the file is
  // only about 200 kB. It must be refused before room is made for such a table.
  write_file(folder.file("big.fil"), rows_of(100000, 100000));
  EXPECT_REFUSED_WITHIN(test::kMalformedReadBytes, {
    INFILTRATION_ZONES big;
    big.read_infiltration_zone_file(folder.file("big.fil"));
  });
}

TEST(InfiltrationZoneFiles, MalformedZoneFilesAreRefused) {
  TempDir folder;
  ZoneGrid grid(1, 1, 1.0);
  grid.input_directory = folder.path() + "/";
  struct Case {
    const char* what;
    std::string name, content;
    // A line above 0 is compared with the error's, 0 leaves it unchecked, and -1 marks the case
    // where an IoError is accepted, for the series file that does not exist.
    long line;
  };
  for (const Case& c : std::vector<Case>{
           {"empty", "z.fil", "", 0},
           {"negative count", "z.fil", "-2\n", 1},
           {"count not a number", "z.fil", "two\n", 1},
           {"a row of text", "z.fil", "1\n0 1\nx y\n", 3},
           {"a row cut short at the end", "z.fil", "2\n0 1 2\n10 1\n", 3},
           {"rows too short for the count", "z.fil", "2000000000\n0 1\n", 1},
           {"a count alone beyond the zones it may make", "z.fil", "1000000\n", 1},
           {"the largest count alone", "z.fil", "2147483647\n", 1},
           {"rows of more zones than the file holds", "z.fil", rows_of(3000, 3000), 1},
           {"names fewer than the count", "z.list", "2\n'a b'\n", 2},
           {"a count beyond the names", "z.list", "2000000000\na\n", 1},
           {"a series file missing", "z.list", "1\nmissing.txt\n", -1}}) {
    SCOPED_TRACE(c.what);
    const std::string path = folder.file(c.name);
    write_file(path, c.content);
    // The file's name decides how it is read, table or list, and so which of the two seed sets the
    // content belongs to.
    test::expect_seed(
        c.name == "z.fil" ? "mesh_infiltration_table_fuzz" : "mesh_infiltration_list_fuzz", c.what,
        c.content);
    // Refused without taking memory that the file cannot back.
    EXPECT_REFUSED_WITHIN(test::kMalformedReadBytes, {
      INFILTRATION_ZONES set;
      set.read_infiltration_zone_file(path);
    });
    // HasFailure looks at the whole test so far, so after one failed case the later ones skip this
    // second read as well.
    if (::testing::Test::HasFailure()) continue;  // not unbounded
    // The first read checked only the refusal and its memory; this one, on a new set with a mesh,
    // looks at the error's file and line.
    INFILTRATION_ZONES set;
    set.mesh = &grid;
    try {
      set.read_infiltration_zone_file(path);
      ADD_FAILURE() << "accepted";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), path);
      if (c.line > 0) {
        EXPECT_EQ(e.line(), c.line);
      }
    } catch (const IoError& e) {
      EXPECT_EQ(c.line, -1) << e.what();
    }
  }
}

}  // namespace
}  // namespace vorozo
