// Section geometry of the 1-D cells and borders: the rectangle, circles
// against scipy's root finder, tables against numpy.interp and against the
// trapezoid integral of their width, the rules for repeated rows and
// missing or invalid data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "network1d/border_fv_1d.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"
#include "network1d/support/network_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using std::numbers::pi;

// The message of the library error a call throws; "" when none.
template <class Call>
std::string error_of(Call&& call) {
  // Only the library's Error is turned into text. An exception of another type passes through and
  // fails the test, and an empty result makes the callers' searches for a message part fail.
  try {
    call();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// A mesh of n cells. The table option and column count are set before make_cells so that the cells
// are made under them; with 0 columns both are left alone, which the tests of missing tables rely
// on.
struct Cells {
  test::TestMesh1DFV mesh;
  explicit Cells(std::int32_t n, std::int8_t table_columns = 0) {
    if (table_columns > 0) {
      mesh.section_table_option = 1;
      mesh.section_table_columns = table_columns;
    }
    test::make_cells(mesh, n);
  }
  // Cells are numbered from 1 here, as in the error messages, while the mesh vector starts at 0.
  NODE_1D_FV& cell(std::int32_t k = 1) { return *mesh.nodes[static_cast<std::size_t>(k - 1)]; }
};

// Reads a section value by its number from 1: 1 is the area, 2 the depth, 3 the wetted perimeter
// and 4 the given width or diameter. The values are reached through pointers, so the result is the
// one in force at the time of the call.
double section_value(const NODE_1D_FV& cell, std::size_t k) {
  return *cell.section_values()[k - 1];
}

// The area of unknown 2 at the current level, then the geometry from it.
void from_area(NODE_1D_FV& cell, double area) {
  // The current level reads its area from the estimation, so previous_value and next_value play no
  // part here.
  cell.unknowns()[1].estimation = area;
  cell.compute_section_node_1d_fv(kLevelCurrent);
}

// The cell's table made of these rows, the links made again on its results.
void fill_table(NODE_1D_FV& cell, const std::vector<std::vector<double>>& rows) {
  // The cell must already own a table, so its mesh has to be made with table columns. All rows
  // need the length of the first one, which sets the column count.
  TABULAR_VALUES& t = *cell.section_table;
  const auto columns = static_cast<std::int32_t>(rows.front().size());
  t.allocate_tabular_values(static_cast<std::int32_t>(rows.size()), columns);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < rows[i].size(); ++j) {
      t.values(static_cast<std::int32_t>(i + 1), static_cast<std::int32_t>(j + 1)) = rows[i][j];
    }
  }
  // Column 1, the depth, becomes the abscissa once the rows are in.
  t.select_column_tabular_values(1);
  cell.link_section_values_node_1d_pw();
}

// Runs the oracle script; its output as numbers.
std::vector<double> oracle(const std::vector<std::string>& args) {
  // An ASSERT cannot be used in a function that returns a value, so a missing interpreter or a
  // failed run is recorded and the function goes on. The callers then check how many numbers came
  // back before indexing them.
  EXPECT_EQ(access(test::python, X_OK), 0)
      << test::python << " is missing: Debian's python3 with numpy and scipy is needed";
  std::vector<std::string> command = {test::python,
                                      std::string(VOROZO_TEST_DATA) + "/section_oracle.py"};
  command.insert(command.end(), args.begin(), args.end());
  const ProgramResult r = test::tool_result(command, "python3-scipy");
  EXPECT_EQ(r.exit_status, 0) << r.output;
  // The last argument has to be the path of the output file, since the results are read from there
  // and not from what the program prints.
  std::istringstream out(test::read_file(args.back()));
  std::vector<double> numbers;
  for (double v = 0.0; out >> v;) numbers.push_back(v);
  return numbers;
}

std::string lines(const std::vector<std::vector<double>>& rows) {
  std::ostringstream text;
  // 17 significant digits bring a double back unchanged, so the script and the code under test
  // work on identical numbers.
  text.precision(17);
  for (const auto& row : rows) {
    for (const double v : row) text << v << " ";
    text << "\n";
  }
  return text.str();
}

// ---- Cells --------------------------------------------------------------------------

TEST(CellSection, RectangleOfWidthFourHoldingEight) {
  Cells c(1);
  NODE_1D_FV& cell = c.cell();
  *cell.section_values()[3] = 4.0;
  // Width 4 and area 8 give the depth 8 / 4 = 2 and the perimeter 4 + 2 * 2 = 8.
  from_area(cell, 8.0);
  EXPECT_EQ(section_value(cell, 1), 8.0);
  EXPECT_EQ(section_value(cell, 2), 2.0);
  EXPECT_EQ(section_value(cell, 3), 8.0);
  EXPECT_EQ(cell.width, 4.0);

  // A depth gives the area at the level asked, the section values stay.
  cell.compute_section_for_value_node_1d_fv(2, 1.5, kLevelStart);
  // 1.5 * 4 = 6 goes to previous_value, the start level's slot, while the depth from the area 8 is
  // still in place.
  EXPECT_EQ(cell.unknowns()[1].previous_value, 6.0);
  EXPECT_EQ(section_value(cell, 2), 2.0);
  // Another code, or another level, changes nothing.
  cell.compute_section_for_value_node_1d_fv(1, 3.0, kLevelStart);
  cell.compute_section_for_value_node_1d_fv(2, 3.0, 4);
  EXPECT_EQ(cell.unknowns()[1].previous_value, 6.0);
}

TEST(CellSection, EachLevelReadsItsOwnArea) {
  Cells c(1);
  NODE_1D_FV& cell = c.cell();
  *cell.section_values()[3] = 2.0;
  // With the width 2 the areas 2, 4 and 6 give the depths 1, 2 and 3, so each depth tells which
  // slot was read. The codes 0 and 4 name no level of their own and are expected to show the depth
  // of next_value.
  UNKNOWNS_NODE& area = cell.unknowns()[1];
  area.previous_value = 2.0;
  area.estimation = 4.0;
  area.next_value = 6.0;
  const struct {
    std::int8_t level;
    double depth;
  } cases[] = {
      {kLevelStart, 1.0}, {kLevelCurrent, 2.0}, {kLevelAccumulated, 3.0}, {0, 3.0}, {4, 3.0}};
  for (const auto& k : cases) {
    cell.compute_section_node_1d_fv(k.level);
    EXPECT_EQ(section_value(cell, 2), k.depth) << "level " << int{k.level};
  }
}

TEST(CellSection, CirclesEmptyHalfAndFull) {
  Cells c(1);
  NODE_1D_FV& cell = c.cell();
  cell.section_type = kSectionCircular;
  // With the diameter 2 the half-full circle has area pi / 2, depth 1, perimeter pi and width 2;
  // the full one has area pi, depth 2, perimeter 2 pi and no free width. The last case, area 10,
  // is more than the circle holds.
  const double d = 2.0;
  *cell.section_values()[3] = d;
  const struct {
    double area, depth, perimeter, width;
  } cases[] = {
      {0.0, 0.0, 0.0, 0.0},
      {pi * d * d / 8.0, d / 2.0, pi * d / 2.0, d},
      {pi * d * d / 4.0, d, pi * d, 0.0},
      {10.0, d, pi * d, 0.0},
  };
  for (const auto& k : cases) {
    from_area(cell, k.area);
    EXPECT_NEAR(section_value(cell, 2), k.depth, 1e-12) << "area " << k.area;
    EXPECT_NEAR(section_value(cell, 3), k.perimeter, 1e-12) << "area " << k.area;
    EXPECT_NEAR(cell.width, k.width, 1e-12) << "area " << k.area;
    // The area is kept as given, even the 10 above the full area of pi; only depth, perimeter and
    // width stop at the full circle.
    EXPECT_EQ(section_value(cell, 1), k.area);
  }
  // A depth: the area, perimeter and width; one past the diameter is full.
  cell.compute_section_for_value_node_1d_fv(2, 1.0, kLevelCurrent);
  EXPECT_NEAR(cell.unknowns()[1].estimation, pi / 2.0, 1e-14);
  EXPECT_NEAR(section_value(cell, 3), pi, 1e-14);
  EXPECT_NEAR(cell.width, 2.0, 1e-14);
  // Depth 3 exceeds the diameter 2, so the area is that of the full circle, pi * 2 * 2 / 4 = pi.
  cell.compute_section_for_value_node_1d_fv(2, 3.0, kLevelCurrent);
  EXPECT_NEAR(cell.unknowns()[1].estimation, pi, 1e-14);
}

TEST(CellSection, CircleDepthAgreesWithScipyBrentq) {
  Cells c(1);
  NODE_1D_FV& cell = c.cell();
  cell.section_type = kSectionCircular;
  // A fixed seed draws the same areas on every run, so a failure can be repeated.
  std::mt19937 random(72);
  std::vector<std::vector<double>> cases;
  for (const double d : {0.3, 1.5, 4.0}) {
    // The draws stay clear of the empty and the full circle. There h * (d - h) goes to 0, and the
    // tolerances below, which divide by its root, would grow without bound.
    std::uniform_real_distribution<double> area(1e-6, pi * d * d / 4.0 * (1.0 - 1e-6));
    for (int i = 0; i < 40; ++i) cases.push_back({d, area(random)});
  }
  test::TempDir dir;
  test::write_file(dir / "in", lines(cases));
  const std::vector<double> want = oracle({"circle", dir / "in", dir / "out"});
  // The script gives depth, perimeter and width for each case, in the order of the cases. The
  // assertion stops the test before a short result is indexed past its end.
  ASSERT_EQ(want.size(), 3 * cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const double d = cases[i][0];
    *cell.section_values()[3] = d;
    *cell.section_values()[1] = 0.0;  // Newton from half the diameter
    from_area(cell, cases[i][1]);
    const double h = want[3 * i];
    EXPECT_NEAR(section_value(cell, 2), h, 1e-9 * d) << "D " << d << " A " << cases[i][1];
    // The perimeter and width are those of the depth before the last
    // Newton step (at most 1e-8 away): within that step times their slope.
    const double root = std::sqrt(h * (d - h));
    // The perimeter changes with depth by d / root and the width by (d - 2h) / root. For d = 4 and
    // h = 2 the root is 2, so the perimeter may be off by about 2.02e-8, while the width's slope
    // is 0 and leaves it only the 1e-12.
    EXPECT_NEAR(section_value(cell, 3), want[3 * i + 1], 1.01e-8 * d / root + 1e-12);
    EXPECT_NEAR(cell.width, want[3 * i + 2], 1.01e-8 * std::abs(d - 2.0 * h) / root + 1e-12);
  }
}

// Depth, area, perimeter.
const std::vector<std::vector<double>> kChannel = {
    {0.0, 0.0, 2.0}, {0.5, 1.2, 3.5}, {1.0, 2.8, 5.0}, {2.0, 7.0, 7.5}, {3.0, 12.5, 10.0}};

TEST(CellSection, TablesAgreeWithNumpyInterp) {
  Cells c(3, 3);
  NODE_1D_FV& plain = c.cell(1);
  NODE_1D_FV& scaled = c.cell(2);
  NODE_1D_FV& unscaled = c.cell(3);
  plain.section_type = kSectionTable;
  scaled.section_type = kSectionTableWithFactor;
  unscaled.section_type = kSectionTableWithFactor;
  // All three cells get the same rows and a link to their own auxiliary value 2. Only the second
  // cell's factor is changed afterwards, so the third one takes the scaled path with the factor 0.
  for (NODE_1D_FV* cell : {&plain, &scaled, &unscaled}) {
    fill_table(*cell, kChannel);
    cell->section_table->scale_factor = &cell->auxiliary_values()[1];
  }
  const double f = 0.3;
  scaled.auxiliary_values()[1] = f;
  const double hmax = 3.0;

  std::mt19937 random(7);
  std::uniform_real_distribution<double> area(0.0, 12.5);
  std::vector<std::vector<double>> areas;
  // 12.5 is the area of the top row, so these lookups stay inside the table.
  for (int i = 0; i < 60; ++i) areas.push_back({area(random)});
  areas.push_back({2.8});  // a row of the table
  test::TempDir dir;
  test::write_file(dir / "table", lines(kChannel));
  test::write_file(dir / "in", lines(areas));
  const std::vector<double> want = oracle({"table", dir / "table", dir / "in", dir / "out"});
  ASSERT_EQ(want.size(), 3 * areas.size());
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const double a = areas[i][0];
    for (NODE_1D_FV* cell : {&plain, &scaled, &unscaled}) from_area(*cell, a);
    const double h = want[3 * i];
    EXPECT_NEAR(section_value(plain, 2), h, 1e-12) << "area " << a;
    EXPECT_NEAR(section_value(plain, 3), want[3 * i + 1], 1e-12) << "area " << a;
    EXPECT_NEAR(section_value(plain, 1), a, 1e-12);
    // On a row the interval is the one the search came by: either width.
    if (a != 2.8) {
      // This table has no width column, so the width is the rise of area over depth within the
      // interval. At the area 2.8 it is (2.8 - 1.2) / 0.5 = 3.2 from below and (7 - 2.8) / 1 = 4.2
      // from above, which is why that row is left out.
      EXPECT_NEAR(plain.width, want[3 * i + 2], 1e-12) << "area " << a;
    }
    // The factor acts in proportion to the depth over the table's top depth: at h = 1.5 the
    // perimeter 6.25 becomes 6.25 * (1 + 0.3 * 1.5 / 3) = 7.1875. The width is not scaled.
    EXPECT_NEAR(section_value(scaled, 3), want[3 * i + 1] * (1.0 + f * h / hmax), 1e-12);
    EXPECT_EQ(scaled.width, plain.width);
    // A factor 0 is kind 2 exactly.
    EXPECT_EQ(section_value(unscaled, 2), section_value(plain, 2));
    EXPECT_EQ(section_value(unscaled, 3), section_value(plain, 3));
    EXPECT_EQ(unscaled.width, plain.width);

    // Back from the depth: the area, and the table left with depth as its
    // abscissa.
    plain.compute_section_for_value_node_1d_fv(2, h, kLevelStart);
    // The tolerance is wider than for the depth because an error in h reaches the area multiplied
    // by the width.
    EXPECT_NEAR(plain.unknowns()[1].previous_value, a, 1e-11);
    EXPECT_EQ(plain.section_table->abscissa_column, 1);
  }
}

TEST(CellSection, WidthTableAgreesWithTheTrapezoidIntegral) {
  // Depth, width; the areas are the integrals of the width, linear between
  // the rows.
  const std::vector<std::vector<double>> widths = {
      {0.0, 2.0}, {0.5, 3.0}, {1.5, 5.0}, {2.0, 5.5}, {3.0, 8.0}};
  std::vector<std::vector<double>> rows;
  double area = 0.0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    // The mean of the two widths times the step in depth: the rows get the areas 0, 1.25, 5.25,
    // 7.875 and 14.625. The last one is also the upper end of the areas drawn below.
    if (i > 0) area += (widths[i][0] - widths[i - 1][0]) * (widths[i][1] + widths[i - 1][1]) / 2;
    // The perimeter is a straight line in depth, 2 + 2.5h, so interpolating between rows gives it
    // exactly and the area queries can check it without the script.
    rows.push_back({widths[i][0], area, 2.0 + 2.5 * widths[i][0], widths[i][1]});
  }
  Cells c(1, 4);
  NODE_1D_FV& cell = c.cell();
  cell.section_type = kSectionTableWithWidth;
  fill_table(cell, rows);

  std::mt19937 random(3);
  std::uniform_real_distribution<double> depth(0.0, 3.0);
  std::uniform_real_distribution<double> wetted(0.0, area);
  std::vector<std::vector<double>> depths;
  std::vector<double> areas;
  std::string queries;
  for (int i = 0; i < 40; ++i) {
    depths.push_back({depth(random)});
    // to_string keeps six decimals, so the script sees a rounded depth. The loop over the depths
    // therefore takes h from the script's output and not from the drawn values; the areas,
    // compared directly, are written with 17 digits.
    queries += std::to_string(depths.back()[0]) + "\n";
  }
  std::ostringstream by_area;
  by_area.precision(17);
  for (int i = 0; i < 40; ++i) {
    areas.push_back(wetted(random));
    by_area << "A " << areas.back() << "\n";
  }
  test::TempDir dir;
  test::write_file(dir / "table", lines(widths));
  test::write_file(dir / "in", queries + by_area.str());
  const std::vector<double> want = oracle({"width", dir / "table", dir / "in", dir / "out"});
  // Two numbers come back for each query, those of the 40 depths first and those of the 40 areas
  // after them.
  ASSERT_EQ(want.size(), 2 * (depths.size() + areas.size()));
  for (std::size_t i = 0; i < depths.size(); ++i) {
    const double h = want[2 * i];
    cell.compute_section_for_value_node_1d_fv(2, h, kLevelCurrent);
    // Between rows the area is quadratic in depth. At h = 1 the width is 4 and the area 1.25 + 0.5
    // * (3 + 4) / 2 = 3; interpolating the area column linearly would give 3.25.
    EXPECT_NEAR(cell.unknowns()[1].estimation, want[2 * i + 1], 1e-12) << "depth " << h;
    // The width interpolated linearly in depth.
    double w = 0.0;
    // The first row at or above h closes the interval. Starting at row 1 keeps r - 1 valid, and
    // since the depths do not exceed the top row, an interval is always found.
    for (std::size_t r = 1; r < widths.size(); ++r) {
      if (h <= widths[r][0]) {
        const double t = (h - widths[r - 1][0]) / (widths[r][0] - widths[r - 1][0]);
        w = widths[r - 1][1] + t * (widths[r][1] - widths[r - 1][1]);
        break;
      }
    }
    EXPECT_NEAR(cell.width, w, 1e-12) << "depth " << h;
  }
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const std::size_t at = 2 * (depths.size() + i);
    from_area(cell, areas[i]);
    EXPECT_NEAR(section_value(cell, 2), want[at], 1e-11) << "area " << areas[i];
    // An error in the depth enters the perimeter 2.5 times, hence the wider tolerance.
    EXPECT_NEAR(section_value(cell, 3), 2.0 + 2.5 * want[at], 1e-10) << "area " << areas[i];
  }
}

TEST(CellSection, RepeatedRowsGiveFiniteValuesAndTheNearestWidth) {
  // The builders write a row twice: in the middle and at the top.
  const std::vector<std::vector<double>> rows = {
      {0.0, 0.0, 2.0}, {1.0, 2.0, 4.0}, {1.0, 2.0, 4.0}, {2.0, 5.0, 6.5}, {2.0, 5.0, 6.5}};
  Cells c(1, 3);
  NODE_1D_FV& cell = c.cell();
  cell.section_type = kSectionTable;
  fill_table(cell, rows);
  // The areas fall inside the lower interval, on the repeated middle row, inside the upper
  // interval, on the repeated top row and past it. An interval between two equal rows has no
  // extent in depth or area, so dividing by it would give no finite value. The 9 must stay last,
  // as the checks after the loop use its result.
  for (const double a : {0.5, 2.0, 3.0, 5.0, 9.0}) {
    from_area(cell, a);
    for (std::size_t k = 1; k <= 3; ++k) {
      EXPECT_TRUE(std::isfinite(section_value(cell, k))) << "area " << a << " value " << k;
    }
    EXPECT_TRUE(std::isfinite(cell.width) && cell.width > 0.0) << "area " << a;
  }
  // Past the top: the repeated row has no extent, the interval below it
  // (width 3) carries on.
  EXPECT_EQ(cell.width, 3.0);
  // The area 9 lies 4 above the top row's 5, and at the width 3 that adds 4 / 3 to the depth 2.
  EXPECT_EQ(section_value(cell, 2), 2.0 + 4.0 / 3.0);
  // On the repeated middle row, looked up from below or above.
  for (const double h : {1.0, 1.0}) {
    // The first lookup follows one past the top of the table, the second follows a lookup at the
    // same depth. The width may be that of the interval below, 2 / 1 = 2, or of the one above, (5
    // - 2) / 1 = 3.
    cell.compute_section_for_value_node_1d_fv(2, h, kLevelCurrent);
    EXPECT_EQ(cell.unknowns()[1].estimation, 2.0);
    EXPECT_TRUE(cell.width == 2.0 || cell.width == 3.0) << cell.width;
  }
}

TEST(CellSection, MissingTableAndInvalidWidthsAreRefusedNamingTheCell) {
  Cells c(2);
  NODE_1D_FV& cell = c.cell(2);
  // Three different numbers show that the message puts zone, vector and segment in the right
  // order.
  cell.index_i = 3;
  cell.index_j = 4;
  cell.index_k = 5;
  const struct {
    std::int8_t kind;
    double value4;
    const char* says;
  } cases[] = {
      {kSectionTable, 1.0, "is of section kind 2 and has no table"},
      {kSectionTableWithWidth, 1.0, "is of section kind 3 and has no table"},
      {kSectionTableWithFactor, 1.0, "is of section kind -2 and has no table"},
      {kSectionRectangular, 0.0, "has the width 0"},
      {kSectionRectangular, -2.0, "has the width -2"},
      {kSectionCircular, 0.0, "has the diameter 0"},
  };
  for (const auto& k : cases) {
    cell.section_type = k.kind;
    *cell.section_values()[3] = k.value4;
    // Both ways into the geometry, from an area and from a depth, must refuse with the same text.
    for (const std::string& message :
         {error_of([&] { from_area(cell, 1.0); }),
          error_of([&] { cell.compute_section_for_value_node_1d_fv(2, 1.0, kLevelCurrent); })}) {
      EXPECT_NE(message.find("cell 2 (zone 3, vector 4, segment 5) " + std::string(k.says)),
                std::string::npos)
          << message;
    }
  }
  // A table of too few columns for its kind.
  Cells narrow(1, 3);
  // Kind 3 reads a fourth column, the width, and these rows have only depth, area and perimeter.
  narrow.cell().section_type = kSectionTableWithWidth;
  fill_table(narrow.cell(), kChannel);
  EXPECT_NE(error_of([&] { from_area(narrow.cell(), 1.0); }).find("too few for section kind 3"),
            std::string::npos);
}

TEST(CellSection, AnotherKindChangesNothing) {
  Cells c(1);
  NODE_1D_FV& cell = c.cell();
  // 7 is none of the known kinds. The depth 9 and the width 5 are marks that a computation would
  // overwrite, and the area 3 stays because the call with a depth must not write it either.
  cell.section_type = 7;
  *cell.section_values()[1] = 9.0;
  cell.width = 5.0;
  from_area(cell, 3.0);
  cell.compute_section_for_value_node_1d_fv(2, 1.0, kLevelCurrent);
  EXPECT_EQ(section_value(cell, 2), 9.0);
  EXPECT_EQ(cell.width, 5.0);
  EXPECT_EQ(cell.unknowns()[1].estimation, 3.0);
}

// ---- Borders -------------------------------------------------------------------------

// A border downstream of one cell of the kind given, with its four value
// records (record 4's first link at the cell's width), and for tables its
// first relation holding a copy of the cell's table.
struct BorderOnCell {
  test::TestMesh1DFV mesh;
  NODE_1D_FV* cell = nullptr;
  BORDER_FV_1D* border = nullptr;

  // The table settings go in before make_reach, and the border's value records are allocated
  // before record 4 is linked. The cell and border pointers belong to the mesh and are valid only
  // as long as it is.
  BorderOnCell(std::int8_t kind, double value4,
               const std::vector<std::vector<double>>& table = {}) {
    if (!table.empty()) {
      mesh.section_table_option = 1;
      mesh.section_table_columns = static_cast<std::int8_t>(table.front().size());
    }
    test::make_reach(mesh, 1, value4);
    cell = mesh.nodes[0];
    cell->section_type = kind;
    if (!table.empty()) fill_table(*cell, table);
    *cell->section_values()[3] = value4;
    border = mesh.borders[1];
    border->allocate_value_records_border_fv(4);
    // The border gets its width or diameter through this link to the cell's value 4, so a later
    // change in the cell reaches it.
    border->extra_unknowns()[3].left_value = cell->section_values()[3];
    if (!table.empty()) {
      TABULAR_VALUES& t = *border->tabular_relations()[0].first_relation;
      t.copy_tabular_values(*cell->section_table);
      // The copied table takes its factor from the cell's auxiliary value 2, so a test can still
      // change the factor after the border is set up.
      t.scale_factor = &cell->auxiliary_values()[1];
    }
  }
  // Records are numbered from 1 and hold area, depth and perimeter in the order of a cell's
  // section values.
  double record(std::size_t k) const { return border->extra_unknowns()[k - 1].center_value; }
};

TEST(BorderSection, FromAnAreaOrADepthForEveryKind) {
  const std::vector<std::vector<double>> with_width = {
      {0.0, 0.0, 2.0, 2.0}, {1.0, 2.5, 4.0, 3.0}, {2.0, 6.0, 6.0, 4.0}};
  // The area 4.9 lies halfway between the rows 2.8 and 7, hence depth 1.5, perimeter 6.25 and
  // width 4.2 / 1. In the width table the depth 1.5 has the width 3.5 and the area 2.5 + 0.5 * (3
  // + 3.5) / 2 = 4.125.
  const struct {
    const char* name;
    std::int8_t kind;
    double value4;
    const std::vector<std::vector<double>>* table;
    bool by_area;
    double given;
    double area, depth, perimeter, width;
  } cases[] = {
      {"rectangle by area", kSectionRectangular, 4.0, nullptr, true, 8.0, 8.0, 2.0, 8.0, 4.0},
      {"rectangle by depth", kSectionRectangular, 4.0, nullptr, false, 1.5, 6.0, 1.5, 7.0, 4.0},
      {"circle by area", kSectionCircular, 2.0, nullptr, true, pi / 2.0, pi / 2.0, 1.0, pi, 2.0},
      {"circle by depth", kSectionCircular, 2.0, nullptr, false, 1.0, pi / 2.0, 1.0, pi, 2.0},
      {"table by area", kSectionTable, 0.0, &kChannel, true, 4.9, 4.9, 1.5, 6.25, 4.2},
      {"table by depth", kSectionTable, 0.0, &kChannel, false, 1.5, 4.9, 1.5, 6.25, 4.2},
      {"factor 0 by area", kSectionTableWithFactor, 0.0, &kChannel, true, 4.9, 4.9, 1.5, 6.25, 4.2},
      {"width table by area", kSectionTableWithWidth, 0.0, &with_width, true, 2.5, 2.5, 1.0, 4.0,
       3.0},
      {"width table by depth", kSectionTableWithWidth, 0.0, &with_width, false, 1.5, 4.125, 1.5,
       5.0, 3.5},
  };
  for (const auto& k : cases) {
    // Each case gets a new mesh, so no width or record is carried over from the case before.
    BorderOnCell f(k.kind, k.value4,
                   k.table != nullptr ? *k.table : std::vector<std::vector<double>>{});
    if (k.by_area) {
      f.border->put_geometry_border_fv_1d(k.given);
    } else {
      // The first argument is an area and the second a depth; only one of them is given at a time.
      f.border->put_geometry_border_fv_1d(std::nullopt, k.given);
    }
    EXPECT_NEAR(f.record(1), k.area, 1e-12) << k.name;
    EXPECT_NEAR(f.record(2), k.depth, 1e-12) << k.name;
    EXPECT_NEAR(f.record(3), k.perimeter, 1e-12) << k.name;
    EXPECT_NEAR(f.border->width, k.width, 1e-12) << k.name;
    // The border's unknown 2 must receive the very number in record 1, hence the exact comparison.
    EXPECT_EQ(f.border->unknowns()[1].center_value, f.record(1)) << k.name;

    // The refresh changes the width alone (a circle not even that).
    f.border->width = -1.0;
    // Negative marks stand in for the width and the area, so that anything the refresh writes
    // becomes visible.
    f.border->extra_unknowns()[0].center_value = -2.0;
    f.border->update_geometry_border_fv_1d(k.by_area ? std::optional(k.given) : std::nullopt,
                                           k.by_area ? std::nullopt : std::optional(k.given));
    EXPECT_EQ(f.record(1), -2.0) << k.name;
    if (k.kind == kSectionCircular) {
      EXPECT_EQ(f.border->width, -1.0) << k.name;
    } else {
      EXPECT_NEAR(f.border->width, k.width, 1e-12) << k.name;
    }
  }
}

TEST(BorderSection, ScaledPerimeterAndTheCasesWithoutGeometry) {
  BorderOnCell f(kSectionTableWithFactor, 0.0, kChannel);
  f.cell->auxiliary_values()[1] = 0.6;
  f.border->put_geometry_border_fv_1d(std::nullopt, 1.5);
  // The top depth of the table is 3, so the perimeter 6.25 at depth 1.5 grows by 1 + 0.6 * 0.5 =
  // 1.3 to 8.125.
  EXPECT_NEAR(f.record(3), 6.25 * (1.0 + 0.6 * 1.5 / 3.0), 1e-12);

  // Another kind, or neither value given: record 1 alone goes to unknown 2.
  BorderOnCell other(7, 1.0);
  other.border->extra_unknowns()[0].center_value = 5.0;
  // The area 3 is ignored for this kind: unknown 2 takes the 5 already in record 1, and the depth
  // stays 0.
  other.border->put_geometry_border_fv_1d(3.0);
  EXPECT_EQ(other.border->unknowns()[1].center_value, 5.0);
  EXPECT_EQ(other.record(2), 0.0);
  BorderOnCell rect(kSectionRectangular, 2.0);
  rect.border->extra_unknowns()[0].center_value = 4.0;
  rect.border->put_geometry_border_fv_1d(std::nullopt, std::nullopt);
  // Without an area or a depth even a rectangle of width 2 gets no geometry, so the border's width
  // keeps its 0.
  EXPECT_EQ(rect.border->unknowns()[1].center_value, 4.0);
  EXPECT_EQ(rect.border->width, 0.0);
}

TEST(BorderSection, WhatAKindNeedsAndMissesIsRefusedNamingTheBorder) {
  BorderOnCell table(kSectionTable, 0.0);  // the default tables of the holders
  EXPECT_NE(error_of([&] {
              table.border->put_geometry_border_fv_1d(1.0);
            }).find("border 2 has a section table of 0 columns, too few for section kind 2"),
            std::string::npos);
  test::TestMesh1DFV bare;
  // The count is cleared before make_reach so that the border is made without a relation. This is
  // told apart from the case above, where a table exists but has no columns.
  bare.number_of_tabular_relations = 0;  // no holder at all
  test::make_reach(bare, 1, 1.0);
  bare.nodes[0]->section_type = kSectionTableWithWidth;
  bare.borders[1]->allocate_value_records_border_fv(4);
  EXPECT_NE(error_of([&] {
              bare.borders[1]->put_geometry_border_fv_1d(1.0);
            }).find("border 2 is of section kind 3 and has no table"),
            std::string::npos);
  // The depth is the area divided by the width, so a width of 0 has to be refused before the
  // division.
  BorderOnCell flat(kSectionRectangular, 0.0);
  EXPECT_NE(error_of([&] { flat.border->put_geometry_border_fv_1d(1.0); }).find("has the width 0"),
            std::string::npos);
  BorderOnCell pipe(kSectionCircular, -1.0);
  EXPECT_NE(
      error_of([&] { pipe.border->put_geometry_border_fv_1d(1.0); }).find("has the diameter -1"),
      std::string::npos);
  test::TestMesh1DFV mesh;
  // Records 1 to 4 hold the results and the link to the width, so without them the call must stop
  // with an error that says so.
  test::make_reach(mesh, 1, 1.0);  // no value records
  EXPECT_NE(error_of([&] {
              mesh.borders[1]->put_geometry_border_fv_1d(1.0);
            }).find("has no value records"),
            std::string::npos);
}

}  // namespace
}  // namespace vorozo
