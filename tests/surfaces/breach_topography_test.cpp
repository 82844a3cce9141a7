// The breach table's built-in case, and a breach topography carved by a
// moving surface between two bound grids: loading, refusals, updates and
// the copy into a caller's grid.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/text.hpp"
#include "surfaces/breach_topography.hpp"

#include "support/bounded_memory.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::TempDir;

// Rows of the breach table: time, then x, y, z of W1, W2, B1, B2, B3, B4,
// W3, W4.
std::vector<std::array<double, 25>> read_rows(const std::string& path) {
  ftn::ListReader reader = ftn::ListReader::from_file(path);
  std::int32_t n = 0;
  reader.read(n);
  std::vector<std::array<double, 25>> rows(static_cast<std::size_t>(n));
  for (auto& row : rows) {
    EXPECT_TRUE(reader.begin_statement());
    for (double& v : row) reader.read_item(v);
    reader.end_statement();
  }
  EXPECT_TRUE(reader.at_end());
  return rows;
}

std::array<double, 3> corner(const std::array<double, 25>& row, int k) {  // 1 = W1 ... 8 = W4
  return {row[3 * k - 2], row[3 * k - 1], row[3 * k]};
}

double plan_distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1]);
}

TEST(BreachTable, BuiltInCaseOpensAndDeepensOverAnHour) {
  TempDir dir;
  BREACH_PARAMETERS p;
  write_breach_test(p, dir / "breach.txt");
  EXPECT_EQ(p.axis_end.x, 162040.0);
  EXPECT_EQ(p.time_step, 20.0);
  const std::string text = test::read_file(dir / "breach.txt");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 182);
  EXPECT_EQ(text.substr(0, text.find('\n')), ftn::list_record(std::int32_t{181}));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 181 * 25);
  EXPECT_EQ(text.substr(text.size() - 2), "\t\n");

  const auto rows = read_rows(dir / "breach.txt");
  ASSERT_EQ(rows.size(), 181u);
  const double ux = 193.0 / std::hypot(193.0, 130.0);
  const double uy = 130.0 / std::hypot(193.0, 130.0);
  {
    const auto& r = rows.front();
    EXPECT_EQ(r[0], 0.0);
    for (int k = 1; k <= 8; ++k) EXPECT_NEAR(corner(r, k)[2], 279.0, 1e-9);
    // The wings lie 100 before B1 and B2, 100 beyond B3 and B4.
    for (const auto& [w, b, sign] :
         std::vector<std::array<int, 3>>{{1, 3, -1}, {2, 4, -1}, {7, 5, 1}, {8, 6, 1}}) {
      EXPECT_NEAR(corner(r, w)[0], corner(r, b)[0] + sign * 100 * ux, 1e-9);
      EXPECT_NEAR(corner(r, w)[1], corner(r, b)[1] + sign * 100 * uy, 1e-9);
    }
    // B1 lies 116 along the axis and 75 to its left.
    EXPECT_NEAR(corner(r, 3)[0], 161847.0 + 116 * ux - 75 * uy, 1e-9);
    EXPECT_NEAR(corner(r, 3)[1], 79090.0 + 116 * uy + 75 * ux, 1e-9);
  }
  const auto& last = rows.back();
  EXPECT_EQ(last[0], 3600.0);
  EXPECT_NEAR(plan_distance(corner(last, 3), corner(last, 5)), 584.0, 1e-6);
  EXPECT_NEAR(corner(last, 3)[2], 63.0, 1e-9);
  EXPECT_NEAR(corner(last, 5)[2], 63.0, 1e-9);
  EXPECT_NEAR(plan_distance(corner(last, 4), corner(last, 6)), 8.0, 1e-6);
  EXPECT_NEAR(corner(last, 4)[2], 250.2, 1e-9);
  EXPECT_NEAR(corner(last, 6)[2], 250.2, 1e-9);
  // B2 and B4 first sink at step 114.
  EXPECT_EQ(corner(rows[113], 4)[2], 279.0);
  EXPECT_NEAR(corner(rows[114], 4)[2], 277.8, 1e-9);
  EXPECT_NEAR(corner(rows[114], 6)[2], 277.8, 1e-9);
  // B2 never moves in plan.
  EXPECT_EQ(corner(last, 4)[0], corner(rows.front(), 4)[0]);
}

// Writes a 10 x 8 grid of 1 m cells at (100, 200) holding one value, with
// cell (i, j) of `special` taking the other value.
void write_grid(const std::string& path, float value, double origx = 100.0,
                std::array<std::int32_t, 2> special = {0, 0}, float other = 0.0f) {
  QUOR_REAL_2D a;
  HEADER_QUOR_GENERIC h;
  h.nbx = 10;
  h.nby = 8;
  h.dx = h.dy = 1.0;
  h.origx = origx;
  h.origy = 200.0;
  h.translx = 5000.0;
  h.transly = 7000.0;
  a.init_real_2d(h);
  for (std::size_t k = 0; k < a.cell_count(); ++k) a.values[k] = value;
  if (special[0] > 0) a.value(special[0], special[1]) = other;
  a.write_file_array(path);
}

// One triangle over the lower-left half of the grid, falling from z 20 to
// z -20 between times 0 and 100; nine vertices for the 25 columns (the
// table's 8 vertices and one more) with nine.
void write_inputs(const TempDir& dir, bool nine = false) {
  write_grid(dir / "upper.dat", 10.0f);
  write_grid(dir / "lower.dat", 0.0f, 100.0, {2, 2}, 4.0f);
  std::string surface = nine ? "9\n" : "3\n";
  surface += "100 200 0\n110 200 0\n100 208 0\n";
  for (int k = 0; nine && k < 6; ++k) surface += "0 0 0\n";
  surface += "1\n1 2 3\n";
  test::write_file(dir / "surface.txt", surface);
  std::string table = "2\n";
  for (const auto& [t, z] : std::vector<std::array<double, 2>>{{0, 20}, {100, -20}}) {
    table += std::to_string(t) + " 100 200 " + std::to_string(z) + " 110 200 " + std::to_string(z) +
             " 100 208 " + std::to_string(z);
    for (int k = 10; k <= 25; ++k) table += " 0";
    table += "\n";
  }
  test::write_file(dir / "table.txt", table);
}

TEST(BreachTopography, UpdatesClampTheSurfaceBetweenTheBounds) {
  TempDir dir;
  write_inputs(dir);
  BREACH_TOPOGRAPHY b;
  b.set_files_breach_topography(dir / "upper.dat  ", dir / "lower.dat", dir / "surface.txt",
                                dir / "table.txt   ");
  EXPECT_EQ(b.upper_file, dir / "upper.dat");
  EXPECT_EQ(b.moving_surface.table.file_name, dir / "table.txt");
  b.load_breach_topography();
  ASSERT_EQ(b.nbx, 10);
  EXPECT_EQ(b.translx, 5000.0);
  for (std::size_t k = 0; k < b.cell_count(); ++k) ASSERT_EQ(b.values[k], 10.0);

  // At time 25 the plane lies at 10: inside the triangle nothing rises
  // above the upper bound.
  b.update_breach_topography(25.0);
  for (std::size_t k = 0; k < b.cell_count(); ++k) ASSERT_EQ(b.values[k], 10.0);
  // At time 40 it lies at 4; at time 75 at -10, under the lower bound.
  b.update_breach_topography(40.0);
  const auto under = [](std::int32_t i, std::int32_t j) {
    const double x = i - 0.5;
    const double y = j - 0.5;
    return x / 10.0 + y / 8.0 <= 1.0;
  };
  for (std::int32_t j = 1; j <= 8; ++j) {
    for (std::int32_t i = 1; i <= 10; ++i) {
      EXPECT_NEAR(b.value(i, j), under(i, j) ? 4.0 : 10.0, 1e-12) << i << ", " << j;
    }
  }
  b.update_breach_topography(75.0);
  EXPECT_EQ(b.value(1, 1), 0.0);
  EXPECT_EQ(b.value(2, 2), 4.0);  // its own lower bound
  EXPECT_EQ(b.value(10, 8), 10.0);
  EXPECT_EQ(b.moving_surface.surface.vertices(1)->z, -10.0);

  // A cell inside the window but outside the triangle is clamped too.
  b.value(10, 8) = 50.0;
  b.value(10, 1) = -50.0;
  b.update_breach_topography(75.0);
  EXPECT_EQ(b.value(10, 8), 10.0);
  EXPECT_EQ(b.value(10, 1), 0.0);
}

TEST(BreachTopography, CopyIntoAGridTruncatesItsOffsetAndStaysInside) {
  TempDir dir;
  write_inputs(dir);
  BREACH_TOPOGRAPHY b;
  b.set_files_breach_topography(dir / "upper.dat", dir / "lower.dat", dir / "surface.txt",
                                dir / "table.txt");
  b.load_breach_topography();
  b.update_breach_topography(75.0);
  const float x0 = 5100.0f;
  const float y0 = 7200.0f;
  for (float shift : {0.0f, 0.5f}) {
    std::vector<float> grid(12 * 8, -1.0f);
    b.copy_into_grid_breach_topography(grid, x0 - shift, y0 - shift, 1.0f, 1.0f, 12, 11, 8);
    for (std::int32_t j = 1; j <= 8; ++j) {
      for (std::int32_t i = 1; i <= 12; ++i) {
        const float expected = i <= 10 ? static_cast<float>(b.value(i, j)) : -1.0f;
        ASSERT_EQ(grid[(i - 1) + (j - 1) * 12], expected) << shift << ": " << i << ", " << j;
      }
    }
  }
  // A grid that starts 3 cells in and is 4 by 4: only its cells.
  std::vector<float> small(16, -1.0f);
  b.copy_into_grid_breach_topography(small, x0 + 3, y0 + 5, 1.0f, 1.0f, 4, 4, 4);
  EXPECT_EQ(small[0], static_cast<float>(b.value(4, 6)));
  EXPECT_EQ(small[2 + 4 * 2], static_cast<float>(b.value(6, 8)));
  EXPECT_EQ(small[2 + 4 * 3], -1.0f);  // row 9 of the breach does not exist
  // ...and one that is too small for its extents.
  EXPECT_THROW(b.copy_into_grid_breach_topography(small, x0, y0, 1.0f, 1.0f, 4, 4, 5),
               ArgumentError);
  EXPECT_THROW(b.copy_into_grid_breach_topography(small, x0, y0, 1.0f, 1.0f, 3, 4, 4),
               ArgumentError);
}

TEST(BreachTopography, InconsistentInputsAreRefusedAtLoading) {
  TempDir dir;
  write_inputs(dir, true);
  BREACH_TOPOGRAPHY b;
  b.set_files_breach_topography(dir / "upper.dat", dir / "lower.dat", dir / "surface.txt",
                                dir / "table.txt");
  try {
    b.load_breach_topography();
    ADD_FAILURE() << "nine vertices accepted";
  } catch (const FileContentError& e) {
    EXPECT_EQ(e.file(), dir / "table.txt");
  }
  EXPECT_EQ(b.nbx, 0);

  write_inputs(dir);
  write_grid(dir / "lower.dat", 0.0f, 101.0);
  try {
    b.load_breach_topography();
    ADD_FAILURE() << "a lower bound on another grid accepted";
  } catch (const FileContentError& e) {
    EXPECT_NE(std::string(e.what()).find("lower.dat"), std::string::npos) << e.what();
  }
  EXPECT_EQ(b.moving_surface.surface.vertices.count(), 0);
}

// The inputs of tests/data/surfaces/breach, each in turn replaced by a
// malformed one: refused naming that file, within bounded memory. Every row,
// and each valid file, is a seed of surfaces_breach_fuzz (the file's
// position first).
TEST(BreachTopography, MalformedInputsAreRefusedNamingTheirFile) {
  const char* const names[] = {"upper.dat.txt", "upper.dat",   "lower.dat.txt",
                               "lower.dat",     "surface.txt", "table.txt"};
  const std::string data = std::string(VOROZO_SOURCE_DIR) + "/tests/data/surfaces/breach/";
  std::vector<std::string> valid;
  for (const char* name : names) valid.push_back(test::read_file(data + name));
  const auto with_line = [&](std::size_t file, const std::string& from, const std::string& to) {
    std::string text = valid[file];
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct Case {
    std::string name;
    std::size_t file;   // the file replaced
    std::string bytes;  // its content
    std::size_t named;  // the file the error names
  };
  const std::vector<Case> cases{
      {"lower bound on another origin", 2, with_line(2, "OrigX :     100", "OrigX :     101"), 3},
      {"lower bound one column wider", 2, with_line(2, "NbX :     5", "NbX :     6"), 3},
      {"upper bound values cut short", 1, valid[1].substr(0, 40), 1},
      {"lower bound values missing", 3, "", 3},
      {"surface corner beyond its vertices", 4, with_line(4, "1 2 3", "1 2 4"), 4},
      {"surface cut inside a vertex", 4, "3\n100 200 0\n110 200", 4},
      {"surface of nine vertices for a table of eight", 4,
       "9\n100 200 0\n110 200 0\n100 208 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n"
       "1\n1 2 3\n",
       5},
      {"table row cut short", 5, valid[5].substr(0, valid[5].size() - 20), 5},
      {"table time not a number", 5, with_line(5, "\n0 100", "\nx 100"), 5},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t f = 0; f < valid.size(); ++f)
      test::write_file(dir / names[f], f == c.file ? c.bytes : valid[f]);
    test::expect_seed("surfaces_breach_fuzz", c.name, static_cast<char>(c.file) + c.bytes);
    const auto load = [&] {
      BREACH_TOPOGRAPHY b;
      b.set_files_breach_topography(dir / "upper.dat", dir / "lower.dat", dir / "surface.txt",
                                    dir / "table.txt");
      b.load_breach_topography();
    };
    try {
      load();
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), dir / names[c.named]) << e.what();
    } catch (const IoError& e) {
      EXPECT_EQ(e.file(), dir / names[c.named]) << e.what();
    }
    EXPECT_REFUSED_WITHIN(test::kMalformedReadBytes, load());
  }
  for (std::size_t f = 0; f < valid.size(); ++f) {
    test::expect_seed("surfaces_breach_fuzz", std::string("valid ") + names[f],
                      static_cast<char>(f) + valid[f]);
  }
}

}  // namespace
}  // namespace vorozo
