// Per-segment rows onto the cells made by the mesher (rows in any order,
// segment 0, rows that address no cell), the section kinds they set, the
// depths and levels turned into areas, the values gathered for results,
// and the generic tables with their positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "geometry/tree_support.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/support/network_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::error_text;

using std::numbers::pi;

// Zone 1: a reach of 3 segments and, apart, one of 2; zone 2: a reach of
// 3 segments joined to the first. value_of gives every segment its own
// number.
struct Network {
  test::TestMesh1DFV mesh;
  // Zones come first, then the reaches in them, and the mesher last, because it makes the cells
  // from the skeleton as it stands. A reach has one segment fewer than points, so 4, 3 and 4
  // points give 3 + 2 + 3 = 8 cells.
  Network() {
    mesh.make_records = true;
    mesh.skeleton.add_new_zone_zones();
    mesh.skeleton.add_new_zone_zones();
    test::add_reach(mesh.skeleton, 1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    test::add_reach(mesh.skeleton, 1, {{100, 0, 5}, {101, 0, 5}, {102, 0, 5}});
    // Starts at (3, 0, 0), where the first reach ends, which is what joins the two zones.
    test::add_reach(mesh.skeleton, 2, {{3, 0, 0}, {4, 0, 1}, {5, 0, 2}, {6, 0, 3}});
    mesh.mesher_1d_fv();
  }
  // The cell of zone z, vector v, segment s.
  NODE_1D_FV& at(std::int32_t z, std::int32_t v, std::int32_t s) {
    // Follows s - 1 links from the first segment, then uses alt_index, which counts from 1, to
    // find the cell. The walk does not test for the end of the vector, so s must not exceed its
    // number of segments.
    const SEGMENT_PTR* seg = mesh.skeleton.zones(z)->vectors(v)->first();
    for (std::int32_t k = 1; k < s; ++k) seg = seg->next;
    return *mesh.nodes.at(static_cast<std::size_t>(seg->alt_index - 1));
  }
};

const std::vector<std::array<std::int32_t, 3>> kEverySegment = {
    {1, 1, 1}, {1, 1, 2}, {1, 1, 3}, {1, 2, 1}, {1, 2, 2}, {2, 1, 1}, {2, 1, 2}, {2, 1, 3}};

double value_of(const std::array<std::int32_t, 3>& p) {
  // For {2, 1, 3} this gives 200 + 10 + 3 = 213; the numbers stay distinct while vector and
  // segment are below 10.
  return 100.0 * p[0] + 10.0 * p[1] + p[2];
}

TEST(SegmentValues, RowsInAnyOrderReachTheirCells) {
  // The fixed seed makes a failing order repeatable.
  std::mt19937 random(112);
  for (int trial = 0; trial < 20; ++trial) {
    Network net;
    SegmentValues rows;
    rows.positions = kEverySegment;
    std::shuffle(rows.positions.begin(), rows.positions.end(), random);
    // Values are added after the shuffle so that each one stays paired with its position.
    for (const auto& p : rows.positions) rows.values.push_back(value_of(p));
    // The first number is the component, counted from 1, and the second the selector: 1, 1 sets
    // the start value of unknowns()[0].
    net.mesh.put_tabular_values_1d_fv(rows, 1, 1);
    for (const auto& p : kEverySegment) {
      const NODE_1D_FV& cell = net.at(p[0], p[1], p[2]);
      EXPECT_EQ(cell.unknowns()[0].previous_value, value_of(p));
      EXPECT_EQ(cell.index_i, p[0]);
      EXPECT_EQ(cell.index_j, p[1]);
      EXPECT_EQ(cell.index_k, p[2]);
    }
  }
}

TEST(SegmentValues, EverySelector) {
  Network net;
  const auto rows = [](std::vector<std::array<std::int32_t, 3>> at, std::vector<double> v) {
    SegmentValues r;
    r.positions = std::move(at);
    r.values = std::move(v);
    return r;
  };
  // Segment 0 and below: the vector's first cell.
  net.mesh.put_tabular_values_1d_fv(rows({{2, 1, 0}, {1, 2, -3}}, {7.5, 8.5}), 3, 1);
  EXPECT_EQ(net.at(2, 1, 1).unknowns()[2].previous_value, 7.5);
  EXPECT_EQ(net.at(1, 2, 1).unknowns()[2].previous_value, 8.5);
  // Roughness into the auxiliary values, widths through section link 4,
  // lengths.
  net.mesh.put_tabular_values_1d_fv(rows({{1, 1, 2}}, {0.03}), 1, 2);
  EXPECT_EQ(net.at(1, 1, 2).auxiliary_values()[0], 0.03);
  net.mesh.put_tabular_values_1d_fv(rows({{1, 1, 3}}, {12.0}), 4, 5);
  EXPECT_EQ(*net.at(1, 1, 3).section_values()[3], 12.0);
  net.mesh.put_tabular_values_1d_fv(rows({{2, 1, 3}}, {4.25}), 0, 9);
  EXPECT_EQ(net.at(2, 1, 3).length, 4.25);
  // Another selector locates the rows and does nothing.
  net.mesh.put_tabular_values_1d_fv(rows({{2, 1, 3}}, {1.0}), 0, 3);
  // The 1.0 of the last row was not stored.
  EXPECT_EQ(net.at(2, 1, 3).length, 4.25);

  // ".diam": exactly its cells become circles of that diameter.
  const SegmentValues diam = rows({{1, 2, 2}, {2, 1, 1}}, {1.5, 0.8});
  // Two steps are needed: this call stores the diameters through section link 4, and
  // put_values_1D_FV then changes the section type of the same rows.
  net.mesh.put_tabular_values_1d_fv(diam, 4, 5);
  net.mesh.put_values_1D_FV(diam, 4, 4);
  for (const auto& p : kEverySegment) {
    const bool listed =
        (p == std::array<std::int32_t, 3>{1, 2, 2}) || (p == std::array<std::int32_t, 3>{2, 1, 1});
    // Cell {1, 1, 3} was given a width through link 4 earlier and must still be rectangular, so
    // storing that value alone makes no circle.
    EXPECT_EQ(net.at(p[0], p[1], p[2]).section_type,
              listed ? kSectionCircular : kSectionRectangular);
  }
  EXPECT_EQ(*net.at(2, 1, 1).section_values()[3], 0.8);
  // put_values_1D_FV acts for selector 4 only.
  net.mesh.put_values_1D_FV(diam, 2, 5);
  EXPECT_EQ(net.at(2, 1, 1).section_type, kSectionCircular);
}

TEST(SegmentValues, RowsThatAddressNoCell) {
  const struct {
    const char* name;
    // The address put into row 2, between two rows that are valid on their own.
    std::array<std::int32_t, 3> bad;
    // With selector 2, component -100 means that the value is the number of a generic table.
    std::int32_t component;
    std::int8_t selector;
    double value;
    const char* message;
    const char* row;  // every row fails for a component the cells lack
  } cases[] = {
      {"zone outside", {3, 1, 1}, 1, 1, 1.0, "zone 3 is not in the skeleton", "row 2 (zone 3"},
      {"zone 0", {0, 1, 1}, 1, 1, 1.0, "zone 0 is not in the skeleton", "row 2 (zone 0"},
      {"vector outside", {1, 3, 1}, 1, 1, 1.0, "vector 3 is not in zone 1", "row 2 (zone 1"},
      {"past the end", {1, 2, 3}, 1, 1, 1.0, "the vector has 2 segments", "row 2 (zone 1"},
      {"table outside", {1, 1, 1}, -100, 2, 3.0, "table 3 is not one", "row 2 (zone 1"},
      {"table 0.5",
       {1, 1, 1},
       -100,
       2,
       0.5,
       "table 0.5 is not one of the 2 generic tables",
       "row 2 (zone 1"},
      {"unknown 4", {1, 1, 1}, 4, 1, 1.0, "no unknown 4", "row 1 (zone 2"},
      {"section value 5", {1, 1, 1}, 5, 5, 1.0, "no section value 5", "row 1 (zone 2"},
      {"length 0", {1, 1, 1}, 0, 9, 0.0, "the length 0 is not positive", "row 2 (zone 1"},
      {"negative length", {1, 1, 1}, 0, 9, -2.0, "the length -2 is not positive", "row 2 (zone 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    Network net;
    // Two tables exist, so the 1.0 of rows 1 and 3 is a valid table number, while 3.0 lies above
    // the range and 0.5 below it.
    net.mesh.generic_tables.resize(2);
    net.mesh.logs[0].open_log_file(dir / "run", 0);
    SegmentValues rows;
    // The bad row has a good one on each side, so a routine that applied rows as it went would
    // already have changed the first cell.
    rows.positions = {{2, 1, 2}, c.bad, {1, 1, 2}};
    rows.values = {1.0, c.value, 1.0};
    const std::string what =
        error_text([&] { net.mesh.put_tabular_values_1d_fv(rows, c.component, c.selector); });
    EXPECT_NE(what.find(c.row), std::string::npos) << what;
    EXPECT_NE(what.find(c.message), std::string::npos) << what;
    // Nothing changed, the other rows included.
    EXPECT_EQ(net.at(2, 1, 2).unknowns()[0].previous_value, net.at(2, 1, 2).position.z);
    // The log is closed before it is read so that all of its text is on disk.
    net.mesh.logs[0].close_log_file();
    const std::string log = test::read_file(dir / "run.log");
    EXPECT_NE(log.find(">>>> stop"), std::string::npos);
    // The log carries the same text in every case; the row and the cause are in the exception.
    EXPECT_NE(log.find("Error in put_values_1D_FV : bad segment in vector"), std::string::npos);
  }
  // No rows: nothing logged, nothing changed.
  test::TempDir dir;
  Network net;
  net.mesh.logs[0].open_log_file(dir / "run", 0);
  net.mesh.put_tabular_values_1d_fv(SegmentValues{}, 1, 1);
  net.mesh.logs[0].close_log_file();
  // An empty set of rows must not count as an error.
  EXPECT_EQ(test::read_file(dir / "run.log").find("stop"), std::string::npos);
}

// Depth, area, perimeter (and top width) rows of a channel.
TABULAR_VALUES table_of(const std::vector<std::vector<double>>& rows) {
  // The first row fixes the number of columns, so rows must not be empty and no later row may be
  // longer than the first.
  TABULAR_VALUES t;
  t.allocate_tabular_values(static_cast<std::int32_t>(rows.size()),
                            static_cast<std::int32_t>(rows.front().size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < rows[i].size(); ++j) {
      // Table rows and columns count from 1, the vectors from 0.
      t.values(static_cast<std::int32_t>(i + 1), static_cast<std::int32_t>(j + 1)) = rows[i][j];
    }
  }
  // Column 1, the depth, is selected here, whereas a cell that receives the table is expected to
  // have column 2, the area, as its abscissa.
  t.select_column_tabular_values(1, false);
  return t;
}

const std::vector<std::vector<double>> kThree = {{0, 0, 2}, {1, 3, 5}, {2, 8, 8}};
const std::vector<std::vector<double>> kFour = {{0, 0, 2, 2}, {1, 2.5, 4, 3}, {2, 6, 6, 4}};
const std::vector<std::vector<double>> kFive = {{0, 0, 1, 1, 9}, {1, 1, 3, 1, 9}};

TEST(SegmentValues, GenericTablesByRow) {
  Network net;
  // Table number n is element n - 1, so the number 1 stands for kThree.
  net.mesh.generic_tables = {table_of(kThree), table_of(kFour), table_of(kFive)};
  SegmentValues rows;
  rows.positions = {{1, 1, 1}, {1, 1, 2}, {2, 1, 3}};
  // The fraction is cut off and not rounded: 2.9 picks table 2, with four columns, and not table
  // 3.
  rows.values = {1.0, 2.9, 3.0};
  net.mesh.put_tabular_values_1d_fv(rows, -100, 2);
  const struct {
    std::array<std::int32_t, 3> at;
    std::int8_t kind;
    // The number of columns decides the section type: 3 gives a plain table and 4 one with widths.
    // With 5 the table is attached but the cell stays rectangular.
    std::int32_t columns;
  } want[] = {{{1, 1, 1}, kSectionTable, 3},
              {{1, 1, 2}, kSectionTableWithWidth, 4},
              {{2, 1, 3}, kSectionRectangular, 5}};
  for (const auto& w : want) {
    NODE_1D_FV& cell = net.at(w.at[0], w.at[1], w.at[2]);
    ASSERT_NE(cell.section_table, nullptr);
    EXPECT_EQ(cell.section_type, w.kind);
    EXPECT_EQ(cell.section_table->values.columns(), w.columns);
    EXPECT_EQ(cell.section_table->abscissa_column, 2);
    // Addresses are compared: the factor must be the second auxiliary value of this very cell, not
    // a copy or the value of another cell.
    EXPECT_EQ(cell.section_table->scale_factor, &cell.auxiliary_values()[1]);
  }
  EXPECT_EQ(net.at(1, 1, 2).section_table->values(2, 2), 2.5);  // table 2
  // A cell that no row names gets no table.
  EXPECT_EQ(net.at(1, 1, 3).section_table, nullptr);
}

TEST(SegmentValues, DepthsAndLevelsToAreas) {
  const struct {
    const char* name;
    std::int8_t kind;
    const std::vector<std::vector<double>>* table;
    double value4;
    // 1 means that the stored value is a depth and 2 that it is a level, from which the bed is
    // taken first. A rectangle 4.0 wide with level 3.5 over bed 2.0 gives 1.5 * 4.0 = 6.0. A level
    // of 1.5 below that bed gives -0.5 * 4.0 = -2.0, so the result is not cut at zero.
    std::int32_t given;
    // The plain table is interpolated: depth 1.5 lies halfway between areas 3 and 8, giving 5.5.
    // The width table integrates the width instead: from depth 1 to 1.5 it grows from 3 to 3.5,
    // adding 0.5 * 3.25 = 1.625 to 2.5, hence 4.125, where a straight line between the areas would
    // give 4.25.
    double stored, bed, area;
  } cases[] = {
      {"rectangle by depth", kSectionRectangular, nullptr, 4.0, 1, 1.5, 0.0, 6.0},
      {"rectangle by level", kSectionRectangular, nullptr, 4.0, 2, 3.5, 2.0, 6.0},
      {"rectangle level at bed", kSectionRectangular, nullptr, 4.0, 2, 2.0, 2.0, 0.0},
      {"rectangle below bed", kSectionRectangular, nullptr, 4.0, 2, 1.5, 2.0, -2.0},
      {"circle by depth", kSectionCircular, nullptr, 2.0, 1, 1.0, 0.0, pi / 2.0},
      {"circle level at bed", kSectionCircular, nullptr, 2.0, 2, 3.0, 3.0, 0.0},
      {"table by depth", kSectionTable, &kThree, 0.0, 1, 1.5, 0.0, 5.5},
      {"width table by level", kSectionTableWithWidth, &kFour, 0.0, 2, 2.5, 1.0, 4.125},
      {"factor table by depth", kSectionTableWithFactor, &kThree, 0.0, 1, 0.5, 0.0, 1.5},
      {"other kind keeps the depth", 7, nullptr, 4.0, 2, 3.0, 1.0, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Network net;
    NODE_1D_FV& cell = net.at(2, 1, 2);
    if (c.table != nullptr) {
      net.mesh.generic_tables = {table_of(*c.table)};
      SegmentValues one;
      one.positions = {{2, 1, 2}};
      one.values = {1.0};
      // Attaching the table also sets the section type, so the kind of the case has to be written
      // afterwards.
      net.mesh.put_tabular_values_1d_fv(one, -100, 2);
    }
    cell.section_type = c.kind;
    *cell.section_values()[3] = c.value4;
    SegmentValues rows;
    rows.positions = {{2, 1, 2}};
    rows.values = {c.stored};
    cell.unknowns()[0].previous_value = c.bed;
    // The depth or level is first stored in the slot of the area, unknown 2; the next call reads
    // it there and replaces it with the area. The bed must be in place before that.
    net.mesh.put_tabular_values_1d_fv(rows, 2, 1);
    net.mesh.put_section_values_1d_fv(c.given, rows);
    EXPECT_NEAR(cell.unknowns()[1].previous_value, c.area, 1e-12);
    if (c.table != nullptr) {
      // Whichever column the conversion searches, the table must be left with the area as its
      // abscissa.
      EXPECT_EQ(cell.section_table->abscissa_column, 2);
    }
    // Another code changes nothing.
    net.mesh.put_section_values_1d_fv(3, rows);
    // A second conversion would show: the first case would go from 6.0 to 6.0 * 4.0 = 24.0.
    EXPECT_NEAR(cell.unknowns()[1].previous_value, c.area, 1e-12);
  }
}

TEST(SegmentValues, ComponentsForTheResults) {
  Network net;
  const std::int32_t n = net.mesh.number_of_nodes;
  // Most values follow from position_number, so one taken from the wrong cell would differ.
  for (NODE_1D_FV* cell : net.mesh.nodes) {
    cell->unknowns()[1].previous_value = 10.0 * cell->position_number;
    cell->rhs()[0] = -cell->position_number;
    cell->source()[0] = 0.5;
    *cell->section_values()[1] = 0.25 * cell->position_number;
  }
  const struct {
    std::int8_t selector;
    // With selector 1 a positive component names an unknown and a negative one a right-hand side,
    // so -1 reads rhs()[0]. Selector 5 reads through a section link, and selector 11 multiplies
    // the source by the length of the cell.
    std::int32_t component;
    std::function<double(const NODE_1D_FV&)> want;
  } cases[] = {
      {1, 1, [](const NODE_1D_FV& c) { return c.position.z; }},
      {1, 2, [](const NODE_1D_FV& c) { return 10.0 * c.position_number; }},
      {1, -1, [](const NODE_1D_FV& c) { return -c.position_number; }},
      {5, 2, [](const NODE_1D_FV& c) { return 0.25 * c.position_number; }},
      {6, 0, [](const NODE_1D_FV& c) { return c.position.x; }},
      {7, 0, [](const NODE_1D_FV& c) { return c.position.y; }},
      {8, 0, [](const NODE_1D_FV& c) { return c.position.z; }},
      {9, 0, [](const NODE_1D_FV& c) { return c.length; }},
      {11, 1, [](const NODE_1D_FV& c) { return 0.5 * c.length; }},
      {3, 1, [](const NODE_1D_FV&) { return -7.0; }},  // left as it was
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.selector));
    // Filled with -7 so that an entry the call does not write can be recognised.
    std::vector<float> out(static_cast<std::size_t>(n), -7.0f);
    net.mesh.get_component_values_1d_fv(out, c.component, c.selector);
    for (std::int32_t i = 1; i <= n; ++i) {
      // The results are single precision, so the expected double is rounded the same way before
      // the exact comparison.
      EXPECT_EQ(out[static_cast<std::size_t>(i - 1)],
                static_cast<float>(c.want(*net.mesh.nodes[static_cast<std::size_t>(i - 1)])))
          << "cell " << i;
    }
  }
  // One element too few for the cells must be refused.
  std::vector<float> short_out(static_cast<std::size_t>(n - 1));
  EXPECT_THROW(net.mesh.get_component_values_1d_fv(short_out, 1, 1), ArgumentError);
}

// ---- Generic tables from files ----------------------------------------------------------

struct TableFiles {
  // Declared before net and therefore destroyed after it, because net holds a log file open in
  // this directory.
  test::TempDir dir;
  Network net;
  std::string input;
  TableFiles() {
    // The closing slash matters: file names are appended by plain concatenation here and in the
    // tests.
    input = dir / "in/";
    std::filesystem::create_directories(input);
    net.mesh.input_directory = input;
    net.mesh.simulation_stem = input + "river";
    test::write_file(input + "three.tab", "3\n0 0 2\n1 3 5\n2 8 8\n");
    test::write_file(input + "four.tab", "3\n0 0 2 2\n1 2.5 4 3\n2 6 6 4\n");
    net.mesh.logs[0].open_log_file(dir / "run", 0);
  }
  std::string log() {
    // Closes the log, so call this after the last read whose messages are wanted.
    net.mesh.logs[0].close_log_file();
    return test::read_file(dir / "run.log");
  }
};

TEST(GenericTables, BothNameFormsAndPositions) {
  TableFiles f;
  // One name in the input directory, one with the writer's directory in
  // front (absolute), given out of order.
  test::write_file(f.input + "river.gtv", "2\n2 '" + f.input + "four.tab'\n1 three.tab\n");
  // The fourth number of a position row is the table number.
  test::write_file(f.input + "river.ptv", "3\n1 1 1 1.0\n1 1 2 2.9\n2 1 1 1\n");
  f.net.mesh.read_tabular_values_1d_fv();
  ASSERT_EQ(f.net.mesh.generic_tables.size(), 2u);
  // Tables are stored by their number and not in the order of the list: three.tab is listed second
  // but has number 1.
  EXPECT_EQ(f.net.mesh.generic_tables[0].values.columns(), 3);
  EXPECT_EQ(f.net.mesh.generic_tables[1].values.columns(), 4);
  EXPECT_EQ(f.net.at(1, 1, 1).section_type, kSectionTable);
  EXPECT_EQ(f.net.at(1, 1, 2).section_type, kSectionTableWithWidth);  // 2.9 is table 2
  EXPECT_EQ(f.net.at(2, 1, 1).section_type, kSectionTable);
  EXPECT_EQ(f.net.at(2, 1, 2).section_table, nullptr);
  const std::string log = f.log();
  EXPECT_NE(log.find("Reading generic tabular values"), std::string::npos);
  EXPECT_NE(log.find("Reading position of tabular values"), std::string::npos);
  EXPECT_EQ(log.find("warning"), std::string::npos);
}

TEST(GenericTables, RelativeNameOfTheWriter) {
  // The name carries a directory relative to where the run stands, and
  // the input directory has no such file.
  TableFiles f;
  std::filesystem::create_directories(f.dir / "tables");
  test::write_file(f.dir / "tables/three.tab", "2\n0 0 1\n1 1 3\n");
  test::write_file(f.input + "river.gtv", "1\n1 'tables/three.tab'\n");
  // Must be in force before the read, because "tables/three.tab" is resolved against the current
  // directory.
  const test::WorkingDirectory here(f.dir.path());
  f.net.mesh.read_tabular_values_1d_fv();
  ASSERT_EQ(f.net.mesh.generic_tables.size(), 1u);
  // This copy has 2 rows and the one written later into the input directory has 3, so the row
  // count tells which file was read.
  EXPECT_EQ(f.net.mesh.generic_tables[0].values.rows(), 2);
  // The same name in the input directory wins.
  std::filesystem::create_directories(f.input + "tables");
  test::write_file(f.input + "tables/three.tab", "3\n0 0 1\n1 1 3\n2 2 5\n");
  f.net.mesh.read_tabular_values_1d_fv();
  EXPECT_EQ(f.net.mesh.generic_tables[0].values.rows(), 3);
}

TEST(GenericTables, UnquotedNamesKeepTheirDirectory) {
  // As the channel-geometry export writes the list: I12, a TAB and the name
  // unquoted, its directory in front. The "/" of a directory is no end of
  // the record there.
  TableFiles f;
  std::filesystem::create_directories(f.dir / "tables");
  test::write_file(f.dir / "tables/three.tab", "2\n0 0 1\n1 1 3\n");
  test::write_file(f.input + "river.gtv", "3\n           1\t" + f.input +
                                              "four.tab\n           2\ttables/three.tab\n"
                                              "           3\tthree.tab\n");
  const test::WorkingDirectory here(f.dir.path());
  f.net.mesh.read_tabular_values_1d_fv();
  ASSERT_EQ(f.net.mesh.generic_tables.size(), 3u);
  // Each size identifies a file: 4 columns is four.tab by its full path, 2 rows is the copy found
  // from the working directory, and 3 rows is three.tab in the input directory.
  EXPECT_EQ(f.net.mesh.generic_tables[0].values.columns(), 4);
  EXPECT_EQ(f.net.mesh.generic_tables[1].values.rows(), 2);
  EXPECT_EQ(f.net.mesh.generic_tables[2].values.rows(), 3);
}

TEST(GenericTables, MissingFiles) {
  {
    TableFiles f;  // neither file
    f.net.mesh.read_tabular_values_1d_fv();
    // An absent list is not an error: it is logged, the flag stays false and the positions are not
    // looked for.
    EXPECT_FALSE(f.net.mesh.has_generic_tables);
    const std::string log = f.log();
    EXPECT_NE(log.find("Missing file : generic tabular values"), std::string::npos);
    EXPECT_EQ(log.find("Reading position"), std::string::npos);
  }
  {
    TableFiles f;  // no table, no positions: the positions are still looked for
    test::write_file(f.input + "river.gtv", "0\n");
    f.net.mesh.read_tabular_values_1d_fv();
    // The flag tells that a list was read, not that it held tables.
    EXPECT_TRUE(f.net.mesh.has_generic_tables);
    EXPECT_TRUE(f.net.mesh.generic_tables.empty());
    EXPECT_NE(f.log().find("Missing file : position of tabular values"), std::string::npos);
  }
  {
    TableFiles f;  // the tables of an earlier call stay without a list
    test::write_file(f.input + "river.gtv", "1\n1 three.tab\n");
    f.net.mesh.read_tabular_values_1d_fv();
    std::filesystem::remove(f.input + "river.gtv");
    test::write_file(f.input + "river.ptv", "1\n2 1 2 1\n");
    f.net.mesh.read_tabular_values_1d_fv();
    // The list is gone by the second call, so the table attached here can only come from the first
    // one.
    EXPECT_EQ(f.net.at(2, 1, 2).section_type, kSectionTable);
  }
}

TEST(GenericTables, MalformedLists) {
  const struct {
    const char* name;
    // A std::string because one text holds a NUL, where conversion from a plain literal would
    // stop; its length of 17 reaches the closing quote. Record numbers include the count line, so
    // 2 announced tables make 3 records.
    std::string gtv;
    std::string ptv;
    const char* message;
  } cases[] = {
      {"empty", "", "", "ends before its table count"},
      {"count not a number", "two\n", "", "river.gtv"},
      {"negative count", "-1\n", "", "a count of -1 tables"},
      {"count beyond the file", "1000000\n1 three.tab\n", "", "more than the file holds"},
      {"short", "2\n1 three.tab\n", "", "ends before record 3 of 3"},
      {"number outside", "1\n2 three.tab\n", "", "table number 2 outside 1..1"},
      {"table nowhere", "1\n1 none.tab\n", "", "table 1 \"none.tab\" is found nowhere"},
      {"table nowhere, a directory in front", "1\n1\tnone/three.tab extra\n", "",
       "table 1 \"none/three.tab\" is found nowhere"},
      {"name with a NUL", std::string("1\n1 'three.tab\0x'\n", 17), "",
       "the name of table 1 holds a control character"},
      {"position of no table", "1\n1 three.tab\n", "1\n1 1 1 2\n",
       "river.ptv: put_tabular_values_1d_fv: row 1"},
      {"position past a vector", "1\n1 three.tab\n", "1\n1 2 3 1\n", "the vector has 2 segments"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TableFiles f;
    test::write_file(f.input + "river.gtv", c.gtv);
    // An empty text means that no position file is written. The two cases that have one use a
    // valid list, so their error comes from the positions: table 2 of 1, and segment 3 of a vector
    // with 2.
    if (!c.ptv.empty()) test::write_file(f.input + "river.ptv", c.ptv);
    const std::string what = error_text([&] { f.net.mesh.read_tabular_values_1d_fv(); });
    EXPECT_NE(what.find(c.message), std::string::npos) << what;
  }
}

TEST(GenericTables, ListsReadBackAsWritten) {
  TableFiles f;
  test::write_file(f.input + "river.gtv", "2\n2 four.tab\n1 three.tab\n");
  const std::vector<TABULAR_VALUES> first =
      read_generic_tables_file(f.input + "river.gtv", f.input);
  // The new list lies outside the input directory, so its names still have to be resolved through
  // the f.input passed to the second read.
  write_generic_tables_file(f.dir / "again.gtv", first);
  const std::vector<TABULAR_VALUES> again = read_generic_tables_file(f.dir / "again.gtv", f.input);
  ASSERT_EQ(again.size(), first.size());
  for (std::size_t k = 0; k < first.size(); ++k) {
    // The name must survive as well as the numbers, since the list refers to its tables by file
    // name.
    EXPECT_EQ(again[k].file_name, first[k].file_name);
    EXPECT_EQ(std::vector<double>(again[k].values.data().begin(), again[k].values.data().end()),
              std::vector<double>(first[k].values.data().begin(), first[k].values.data().end()));
  }
}

}  // namespace
}  // namespace vorozo
