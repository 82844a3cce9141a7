// Cross sections: the hydraulic table against analytic results and
// shapely, the depth levels, bank placement and finding, the 3-D chain and
// the properties line against Python's formatting.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "geometry/zone.hpp"
#include "surfaces/cross_section.hpp"

#include "geometry/chain_support.hpp"
#include "support/bounded_memory.hpp"
#include "support/test_support.hpp"
#include "surfaces_support.hpp"

namespace vorozo {
namespace {

using test::make_section;
using test::set_trace;

struct Hydraulics {
  double area;
  double perimeter;
  double width;
};

Hydraulics at_depth(CROSS_SECTION& section, double depth) {
  section.compute_table_cross_section();
  Hydraulics h{};
  section.hydraulic_properties_cross_section(depth, h.area, h.perimeter, h.width);
  return h;
}

std::vector<double> column(const CROSS_SECTION& section, int j) {
  std::vector<double> out;
  for (int r = 1; r <= section.table.values.rows(); ++r) out.push_back(section.table.values(r, j));
  return out;
}

TEST(CrossSectionHydraulics, AnalyticProfiles) {
  // The V at depth 1: the water line crosses at s 0.5 and 1.5.
  auto v = make_section({{0, 2}, {1, 0}, {2, 2}});
  Hydraulics h = at_depth(*v, 1.0);
  EXPECT_DOUBLE_EQ(h.area, 0.5);
  EXPECT_DOUBLE_EQ(h.perimeter, 2.0 * std::sqrt(1.25));
  EXPECT_DOUBLE_EQ(h.width, 1.0);
  EXPECT_DOUBLE_EQ(v->z_min, 0.0);
  // Depth 0 on a V is dry; on a flat bottom the bottom is wet without area.
  h = at_depth(*v, 0.0);
  EXPECT_EQ(h.area + h.perimeter + h.width, 0.0);
  auto flat = make_section({{0, 3}, {1, 1}, {4, 1}, {5, 3}});
  h = at_depth(*flat, 0.0);
  EXPECT_EQ(h.area, 0.0);
  EXPECT_DOUBLE_EQ(h.perimeter, 3.0);
  EXPECT_DOUBLE_EQ(h.width, 3.0);
  // Above the highest point: the whole profile, no walls.
  h = at_depth(*v, 3.0);
  EXPECT_DOUBLE_EQ(h.area, 2.0 * 3.0 - 2.0);
  EXPECT_DOUBLE_EQ(h.width, 2.0);

  // Trapezoids: bottom b, side slope m (horizontal per vertical), banks 10 high.
  std::mt19937 random(20261217);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 50; ++trial) {
    const double b = 0.5 + 20.0 * unit(random);
    const double m = 0.1 + 3.0 * unit(random);
    const double top = 10.0;
    auto t = make_section({{0, top}, {m * top, 0}, {m * top + b, 0}, {2 * m * top + b, top}});
    const double depth = 0.01 + 9.9 * unit(random);
    h = at_depth(*t, depth);
    EXPECT_NEAR(h.area, b * depth + m * depth * depth, 1e-9 * (1 + h.area));
    EXPECT_NEAR(h.perimeter, b + 2 * depth * std::sqrt(1 + m * m), 1e-9 * h.perimeter);
    EXPECT_NEAR(h.width, b + 2 * m * depth, 1e-9 * h.width);
  }

  // An overhang on the right bank: where s runs back, its area subtracts.
  // Bottom 0..4 at 0, then (4,0)->(6,4)->(5,8)->(7,12); at depth 6 the
  // water spans the region under the overhang.
  auto over = make_section({{-2, 12}, {0, 0}, {4, 0}, {6, 4}, {5, 8}, {7, 12}});
  h = at_depth(*over, 6.0);
  // Left bank from s -1 (depth 6 on the slope 12 over 2) to 0: area 3;
  // bottom 4 x 6 = 24; the rising stretch (4,0)->(6,4): 2 x 6 - 2 x 2 = 8;
  // the overhang (6,4)->(5.5,6): -(0.5 x 2 / 2) = -0.5.
  EXPECT_DOUBLE_EQ(h.area, 3.0 + 24.0 + 8.0 - 0.5);
  EXPECT_DOUBLE_EQ(h.width, 1.0 + 4.0 + 2.0 + 0.5);
  // A segment whose ends lie 1e-8 apart in elevation and straddle the
  // line wets nothing: only the steep one is (barely) wet.
  auto nearly = make_section({{0, 1e-8}, {1, 0}, {2, 5}});
  h = at_depth(*nearly, 5e-9);
  EXPECT_LT(h.width, 1e-8);
}

TEST(CrossSectionHydraulics, WettedAreaAgainstShapely) {
  ASSERT_EQ(access(test::python, X_OK), 0) << test::python << " (with python3-shapely) is missing";
  // Random profiles whose ends stand above every tested level, with and
  // without an overhang; shapely cuts the profile's polygon (closed high
  // above the ends) below the water line.
  std::mt19937 random(34);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::shared_ptr<CROSS_SECTION>> sections;
  std::vector<double> depths;
  std::string request;
  for (int k = 0; k < 40; ++k) {
    auto section = std::make_shared<CROSS_SECTION>();
    std::vector<std::pair<double, double>> points{{0.0, 12.0}};
    double s = 0.0;
    const int n = 5 + static_cast<int>(unit(random) * 30);
    for (int i = 0; i < n; ++i) {
      s += 0.1 + unit(random) * 2.0;
      points.emplace_back(s, 10.0 * unit(random));
    }
    if (k % 2 == 1) {
      // An overhang: up, back over, and up again.
      points.emplace_back(s + 0.5, 2.0);
      points.emplace_back(s + 2.5, 6.0);
      points.emplace_back(s + 1.5, 8.0);
      s += 3.5;
    }
    points.emplace_back(s + 1.0, 12.0);
    for (const auto& [ps, pz] : points) section->add_vertex_xyz_vector(ps, pz);
    section->compute_table_cross_section();
    const double depth = section->z_min + 0.2 + unit(random) * (11.5 - section->z_min);
    request += std::to_string(points.size());
    for (const auto& [ps, pz] : points) {
      request +=
          ' ' + ftn::format_scientific(ps, 25, 16) + ' ' + ftn::format_scientific(pz, 25, 16);
    }
    request += ' ' + ftn::format_scientific(section->z_min + depth, 25, 16) + '\n';
    sections.push_back(section);
    depths.push_back(depth);
  }
  test::TempDir dir;
  test::write_file(dir / "profiles.in", request);
  const ProgramResult shapely =
      test::run_tool({test::python, std::string(VOROZO_TEST_DATA) + "/shapely_wetted_area.py",
                      dir / "profiles.in"},
                     "python3-shapely");
  ASSERT_EQ(shapely.exit_status, 0);
  ftn::ListReader answers(shapely.output, "shapely");
  for (std::size_t k = 0; k < sections.size(); ++k) {
    const CROSS_SECTION& section = *sections[k];
    double expected = 0.0;
    ASSERT_TRUE(answers.read(expected));
    double a = 0, p = 0, w = 0;
    section.hydraulic_properties_cross_section(depths[k], a, p, w);
    EXPECT_NEAR(a, expected, 1e-9 * (1.0 + expected)) << "profile " << k;
  }
}

TEST(CrossSectionTable, DepthLevels) {
  struct Case {
    std::vector<double> elevations;
    std::optional<double> step;
    std::vector<double> levels;
  };
  const Case cases[] = {
      {{10, 10, 12}, std::nullopt, {0, 2}},
      {{12, 10, 10 + 1e-9}, std::nullopt, {0, 2}},
      {{0, 2.5}, 1.0, {0, 1, 2, 2.5}},
      {{2.5, 0}, 0.5, {0, 0.5, 1, 1.5, 2, 2.5}},
      {{3, 1, 1.4, 3}, 0.5, {0, 0.4, 0.9, 1.4, 1.9, 2}},
      {{7}, 0.5, {0}},
      {{}, std::nullopt, {0}},
  };
  for (const Case& c : cases) {
    auto section = std::make_shared<CROSS_SECTION>();
    double s = 0;
    for (double z : c.elevations) section->add_vertex_xyz_vector(s++, z);
    section->compute_table_cross_section(std::nullopt, c.step);
    const std::vector<double> levels = column(*section, 1);
    ASSERT_EQ(levels.size(), c.levels.size()) << c.elevations.size() << " elevations";
    for (std::size_t i = 0; i < levels.size(); ++i) EXPECT_NEAR(levels[i], c.levels[i], 1e-8);
    EXPECT_EQ(section->table.abscissa_column, 1);
    EXPECT_EQ(section->table.abscissa_max, levels.back());
  }
}

// The table sums wholly wet segments once over its ascending levels; at
// every level it must agree with the plain walk of the profile.
TEST(CrossSectionTable, RowsAgreeWithTheWalk) {
  std::mt19937 random(3434);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int k = 0; k < 30; ++k) {
    auto section = std::make_shared<CROSS_SECTION>();
    const int n = 2 + static_cast<int>(unit(random) * 60);
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
      // Overhangs (s running back), flat stretches and repeated elevations.
      s += k % 3 == 0 ? unit(random) * 2.0 - 0.5 : unit(random);
      const double z = k % 4 == 0 ? std::floor(unit(random) * 4.0) : 10.0 * unit(random);
      section->add_vertex_xyz_vector(s, z);
    }
    if (k % 5 == 0) section->close_vector();
    section->compute_table_cross_section(std::nullopt,
                                         k % 2 == 0 ? std::optional(0.05) : std::nullopt);
    const TableArray& t = section->table.values;
    for (int r = 1; r <= t.rows(); ++r) {
      Hydraulics h{};
      section->hydraulic_properties_cross_section(t(r, 1), h.area, h.perimeter, h.width);
      const double scale = 1.0 + std::fabs(h.area) + h.perimeter;
      EXPECT_NEAR(t(r, 2), h.area, 1e-12 * scale) << "profile " << k << ", row " << r;
      EXPECT_NEAR(t(r, 3), h.perimeter, 1e-12 * scale) << "profile " << k << ", row " << r;
      EXPECT_NEAR(t(r, 4), h.width, 1e-12 * scale) << "profile " << k << ", row " << r;
    }
  }
}

// A step far finer than the section's depth would ask for more levels than
// any table is meant to hold (a depth of 1e300 overflowed the count): beyond
// max_table_levels the table is refused, naming the section and leaving its
// table as it was.
TEST(CrossSectionTable, MoreLevelsThanATableHoldsAreRefused) {
  const double limit = max_table_levels;
  struct Case {
    const char* name;
    double depth;
    bool refused;
  };
  const Case cases[] = {
      {"the last level that fits", 0.5 * (limit - 1), false},
      {"one level more", 0.5 * limit, true},
      {"a billion levels", 1e9, true},
      {"a depth of 1e300", 1e300, true},
      {"an infinite depth", std::numeric_limits<double>::infinity(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = make_section({{0, 0}, {1, -c.depth}, {2, 0}});
    v->name = "deep";
    v->compute_table_cross_section();
    ASSERT_EQ(v->table.values.rows(), 2);
    if (!c.refused) {
      v->compute_table_cross_section(std::nullopt, 0.5);
      EXPECT_EQ(v->table.values.rows(), max_table_levels);
      continue;
    }
    try {
      v->compute_table_cross_section(std::nullopt, 0.5);
      ADD_FAILURE() << "no error";
    } catch (const ArgumentError& e) {
      EXPECT_NE(std::string(e.what()).find("\"deep\""), std::string::npos) << e.what();
      if (c.depth == 1e9) {
        EXPECT_NE(std::string(e.what()).find("2.000E+9 depth levels"), std::string::npos)
            << e.what();
      }
    }
    EXPECT_EQ(v->table.values.rows(), 2);
    EXPECT_REFUSED_WITHIN(test::kMalformedReadBytes,
                          v->compute_table_cross_section(std::nullopt, 0.5));
  }
}

TEST(CrossSectionTable, WallRowAndColumns) {
  auto v = make_section({{0, 2}, {1, 0}, {2, 2}});
  v->compute_table_cross_section(std::nullopt, 0.5, 1.5);
  ASSERT_EQ(v->table.values.rows(), 6);
  ASSERT_EQ(v->table.values.columns(), 4);
  const TableArray& t = v->table.values;
  // Row 2: depth 0.5, A = h^2/2, P = 2 h sqrt(1.25), W = h.
  EXPECT_DOUBLE_EQ(t(2, 2), 0.125);
  EXPECT_DOUBLE_EQ(t(2, 3), std::sqrt(1.25));
  EXPECT_DOUBLE_EQ(t(2, 4), 0.5);
  // The wall row: 1.5 above the last level, the width carried up.
  EXPECT_DOUBLE_EQ(t(6, 1), 3.5);
  EXPECT_DOUBLE_EQ(t(6, 2), t(5, 2) + t(5, 4) * 1.5);
  EXPECT_DOUBLE_EQ(t(6, 3), t(5, 3) + 3.0);
  EXPECT_DOUBLE_EQ(t(6, 4), t(5, 4));
  for (double wall : {0.0, -1.0}) {
    v->compute_table_cross_section(std::nullopt, 0.5, wall);
    EXPECT_EQ(v->table.values.rows(), 5);
  }
  v->compute_table_cross_section(3);
  EXPECT_EQ(v->table.values.columns(), 3);
  EXPECT_EQ(v->table.values.rows(), 2);
  EXPECT_DOUBLE_EQ(v->table.values(2, 3), 2.0 * std::sqrt(5.0));
  v->compute_table_cross_section(0);
  EXPECT_EQ(v->table.values.columns(), 4);
  EXPECT_THROW(v->compute_table_cross_section(std::nullopt, 0.0), ArgumentError);
  EXPECT_THROW(v->compute_table_cross_section(-1), ArgumentError);
}

TEST(CrossSectionPlan, BankPlacement) {
  // A 50-long trace from (0, 0) towards (30, 40), profile s 0..50.
  auto section = make_section({{0, 5}, {10, 1}, {35, 0}, {45, 2}, {50, 6}});
  set_trace(*section, 0, 0, 30, 40);
  PROPERTIES_CROSS_SECTION& p = section->properties;
  p.left_bank.x = bank_not_set;
  p.right_bank.x = bank_not_set;
  section->place_banks_cross_section();
  EXPECT_EQ(p.trace_end->x, 30);
  EXPECT_EQ(section->nb_vertices(), 5);

  p.right_bank.x = 40;
  section->place_banks_cross_section();
  EXPECT_DOUBLE_EQ(p.trace_start->x, 0);
  EXPECT_DOUBLE_EQ(p.trace_end->x, 24);
  EXPECT_DOUBLE_EQ(p.trace_end->y, 32);
  EXPECT_EQ(p.left_bank.x, bank_not_set);
  EXPECT_EQ(p.right_bank.x, bank_not_set);
  EXPECT_EQ(test::xs(*section), (std::vector<double>{0, 10, 35, 40}));
  EXPECT_DOUBLE_EQ(test::ys(*section).back(), 0.0 + 5 * (2.0 / 10.0));
  // The trace ends are still the trace's own vertices.
  EXPECT_EQ(p.trace.first()->vertex, p.trace_start);

  // Both banks: the start moves too; s values are not shifted.
  p.left_bank.x = 5;
  p.right_bank.x = 20;
  section->place_banks_cross_section();
  EXPECT_DOUBLE_EQ(p.trace_start->x, 3);
  EXPECT_DOUBLE_EQ(p.trace_start->y, 4);
  EXPECT_DOUBLE_EQ(p.trace_end->x, 12);
  EXPECT_EQ(test::xs(*section), (std::vector<double>{5, 10, 20}));

  // The default banks (0, 0) collapse the trace; its chain is refused.
  p.left_bank.x = 0;
  p.right_bank.x = 0;
  section->place_banks_cross_section();
  VECTOR out;
  EXPECT_THROW(section->to_3d_cross_section(out), Error);
  p.right_bank.x = 2;
  EXPECT_THROW(section->place_banks_cross_section(), Error);
}

TEST(CrossSectionPlan, BankFinding) {
  auto section = make_section({{0, 5}, {50, 5}});
  set_trace(*section, 0, 0, 50, 0);
  // No crossing: left 0, right the trace length.
  auto far = test::make_vector({{0, 10}, {50, 10}});
  section->find_banks_cross_section(*far, *far);
  EXPECT_EQ(section->properties.left_bank.x, 0.0);
  EXPECT_EQ(section->properties.right_bank.x, 50.0);
  EXPECT_EQ(far->nb_vertices(), 2);
  EXPECT_FALSE(section->properties.left_bank_crossing);

  // The left bank crosses at x 30 first, then at 10 along its own chain;
  // the right one once at 45.
  auto left = test::make_vector({{30, -5}, {30, 5}, {10, 5}, {10, -5}});
  auto right = test::make_vector({{45, 5}, {45, -5}});
  section->find_banks_cross_section(*left, *right);
  const PROPERTIES_CROSS_SECTION& p = section->properties;
  EXPECT_DOUBLE_EQ(p.left_bank.x, 30.0);
  EXPECT_DOUBLE_EQ(p.right_bank.x, 45.0);
  EXPECT_EQ(left->nb_vertices(), 6);
  EXPECT_EQ(right->nb_vertices(), 3);
  // The kept crossings are the very vertices inserted into the banks.
  EXPECT_EQ(test::node_at(*left, 1)->vertex, p.left_bank_crossing);
  EXPECT_EQ(test::node_at(*right, 1)->vertex, p.right_bank_crossing);
  EXPECT_DOUBLE_EQ(test::node_at(*left, 4)->vertex->x, 10.0);

  CROSS_SECTION bare;
  EXPECT_THROW(bare.find_banks_cross_section(*left, *right), Error);
}

TEST(CrossSectionPlan, SupportCrossing) {
  auto section = make_section({{0, 5}, {50, 5}});
  set_trace(*section, 0, 0, 50, 0);
  ZONES supports;
  ZONE& zone = supports.add_new_zone_zones("axes");
  VECTOR& unused = zone.add_new_vector_zone("unused");
  unused.add_vertex_xyz_vector(5, -10);
  unused.add_vertex_xyz_vector(5, 10);
  unused.used = false;
  VECTOR& axis = zone.add_new_vector_zone("axis");
  for (auto [x, y] : {std::pair{20.0, -30.0}, {20.0, -10.0}, {20.0, 10.0}}) {
    axis.add_vertex_xyz_vector(x, y);
  }
  axis.update_positions_vector();
  VECTOR& other = zone.add_new_vector_zone("other");
  other.add_vertex_xyz_vector(40, -10);
  other.add_vertex_xyz_vector(40, 10);
  section->find_intersecting_vector_cross_section(supports);
  const PROPERTIES_CROSS_SECTION& p = section->properties;
  EXPECT_EQ(p.support_vector, &axis);
  EXPECT_DOUBLE_EQ(p.bed_point->x, 20.0);
  EXPECT_DOUBLE_EQ(p.bed_point->y, 0.0);
  EXPECT_DOUBLE_EQ(p.support_position, 30.0);
  // None crossing: unchanged.
  ZONES none;
  none.add_new_zone_zones("empty");
  section->find_intersecting_vector_cross_section(none);
  EXPECT_EQ(p.support_vector, &axis);
}

TEST(CrossSectionPlan, ThreeDimensionalChain) {
  // A profile whose s starts at 5, on a trace (10, 10) -> (10, 30).
  auto section = make_section({{5, 4}, {8, 1}, {12, 0.5}, {25, 3}});
  set_trace(*section, 10, 10, 10, 30);
  section->name = "km 12";
  VECTOR out;
  section->to_3d_cross_section(out);
  ASSERT_EQ(out.nb_vertices(), 4);
  EXPECT_EQ(out.name, "km 12");
  const double expected[4][3] = {{10, 10, 4}, {10, 13, 1}, {10, 17, 0.5}, {10, 30, 3}};
  for (int i = 0; i < 4; ++i) {
    const VERTEX& v = *test::node_at(out, i)->vertex;
    EXPECT_DOUBLE_EQ(v.x, expected[i][0]);
    EXPECT_DOUBLE_EQ(v.y, expected[i][1]);
    EXPECT_DOUBLE_EQ(v.z, expected[i][2]);
    EXPECT_EQ(v.dimension, 3);
  }
  // New vertices: the trace's own are not shared into the chain.
  EXPECT_NE(test::node_at(out, 0)->vertex, section->properties.trace_start);

  auto single = make_section({{3, 7}});
  set_trace(*single, 0, 0, 1, 0);
  VECTOR two;
  single->to_3d_cross_section(two);
  EXPECT_EQ(two.nb_vertices(), 2);
  CROSS_SECTION empty;
  set_trace(empty, 0, 0, 1, 0);
  EXPECT_THROW(empty.to_3d_cross_section(two), Error);
}

TEST(CrossSectionRecord, PropertiesLineAgainstPython) {
  struct Case {
    int ints[3];
    double real;
    bool flags[3];
    double xy[10];
  };
  const Case cases[] = {
      {{0, 0, 0}, 0.0, {false, true, false}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {{-7, 123456, 42},
       1000.0,
       {true, false, true},
       {12.5, 101.25, -3.125, 999999.99999999, 0.5, -0.25, 99999, 0, 40, 7.75}},
      {{2147483647, -2147483647, 1},
       -99999.12345678,
       {true, true, true},
       {1e-9, 2.5e-9, 123.456789012, -0.000000004, 1, 2, 3, 4, 5, 6}},
  };
  std::string script =
      "import sys\n"
      "f = lambda b: '#TRUE# ' if b == '1' else '#FALSE#'\n"
      "for line in open(sys.argv[1]):\n"
      "    v = line.split()\n"
      "    out = ['%12d' % int(v[0]), '%12d' % int(v[1]), '%15.8f' % float(v[2]), f(v[3]), "
      "f(v[4]),\n"
      "           '%12d' % int(v[5])] + ['%15.8f' % float(x) for x in v[6:16]] + [f(v[16])]\n"
      "    print(','.join(out))\n";
  std::string input;
  std::string written;
  for (const Case& c : cases) {
    auto section = make_section({{0, 1}});
    PROPERTIES_CROSS_SECTION& p = section->properties;
    p.attribute_int_1 = c.ints[0];
    p.attribute_int_2 = c.ints[1];
    p.section_number = c.ints[2];
    p.attribute_real = c.real;
    p.attribute_flag_1 = c.flags[0];
    p.attribute_flag_2 = c.flags[1];
    p.attribute_flag_3 = c.flags[2];
    set_trace(*section, c.xy[0], c.xy[1], c.xy[2], c.xy[3]);
    *p.bed_point = VERTEX(c.xy[4], c.xy[5]);
    p.left_bank = VERTEX(c.xy[6], c.xy[7]);
    p.right_bank = VERTEX(c.xy[8], c.xy[9]);
    section->write_properties_vector(written);
    input += std::to_string(c.ints[0]) + ' ' + std::to_string(c.ints[1]) + ' ' +
             ftn::format_scientific(c.real, 25, 16) + (c.flags[0] ? " 1" : " 0") +
             (c.flags[1] ? " 1 " : " 0 ") + std::to_string(c.ints[2]);
    for (double v : c.xy) input += ' ' + ftn::format_scientific(v, 25, 16);
    input += c.flags[2] ? " 1\n" : " 0\n";

    // Read back: every value, coordinates to 8 decimals.
    CROSS_SECTION back;
    std::string line;
    section->write_properties_vector(line);
    ftn::ListReader reader(line, "line");
    back.read_properties_vector(reader);
    const PROPERTIES_CROSS_SECTION& q = back.properties;
    EXPECT_EQ(q.attribute_int_1, c.ints[0]);
    EXPECT_EQ(q.attribute_int_2, c.ints[1]);
    EXPECT_EQ(q.section_number, c.ints[2]);
    EXPECT_NEAR(q.attribute_real, c.real, 5e-9);
    EXPECT_EQ(q.attribute_flag_1, c.flags[0]);
    EXPECT_EQ(q.attribute_flag_2, c.flags[1]);
    EXPECT_EQ(q.attribute_flag_3, c.flags[2]);
    const double read_xy[10] = {q.trace_start->x, q.trace_start->y, q.trace_end->x, q.trace_end->y,
                                q.bed_point->x,   q.bed_point->y,   q.left_bank.x,  q.left_bank.y,
                                q.right_bank.x,   q.right_bank.y};
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(read_xy[i], c.xy[i], 5e-9) << i;
    EXPECT_EQ(q.trace.nb_vertices(), 2);
    EXPECT_EQ(q.trace.first()->vertex, q.trace_start);
    EXPECT_EQ(q.trace_start->dimension, 2);
  }
  test::TempDir dir;
  test::write_file(dir / "values.in", input);
  const ProgramResult python =
      test::run_tool({test::python, "-c", script, dir / "values.in"}, "python3");
  EXPECT_EQ(written, python.output);
  EXPECT_EQ(written.substr(0, 58), "           0,           0,     0.00000000,#FALSE#,#TRUE# ,");
}

TEST(CrossSectionRecord, WideValuesFlagsAndErrors) {
  auto section = make_section({{0, 1}});
  set_trace(*section, 1234567.5, -2e7, 0, 0);
  std::string line;
  section->write_properties_vector(line);
  // Too wide for F15.8: written in full, and read back.
  EXPECT_NE(line.find(",1234567.50000000,-20000000.00000000,"), std::string::npos) << line;
  EXPECT_EQ(line.find('*'), std::string::npos);
  CROSS_SECTION back;
  ftn::ListReader reader(line, "line");
  back.read_properties_vector(reader);
  EXPECT_EQ(back.properties.trace_start->x, 1234567.5);
  EXPECT_EQ(back.properties.trace_start->y, -2e7);

  // Only "#TRUE#" reads as true.
  ftn::ListReader flags("1,2,3.5,#TRUE#,TRUE,4,1,2,3,4,5,6,7,8,9,10,#true#\n", "flags");
  back.read_properties_vector(flags);
  EXPECT_TRUE(back.properties.attribute_flag_1);
  EXPECT_FALSE(back.properties.attribute_flag_2);
  EXPECT_FALSE(back.properties.attribute_flag_3);
  EXPECT_EQ(back.properties.right_bank.y, 10.0);

  ftn::ListReader short_line("1,2,3.5,#TRUE#,TRUE,4,1,2,3\n", "short.sxy");
  try {
    back.read_properties_vector(short_line);
    ADD_FAILURE() << "a short properties line was read";
  } catch (const FileContentError& e) {
    EXPECT_EQ(e.file(), "short.sxy");
  }
  CROSS_SECTION unset;
  std::string out;
  EXPECT_THROW(unset.write_properties_vector(out), Error);
  EXPECT_TRUE(out.empty());
}

TEST(CrossSectionPositions, MeasuredAlongS) {
  auto section = make_section({{0, 5}, {3, 1}, {2, 0}, {6, 4}});
  section->update_positions_vector();
  EXPECT_EQ(test::positions(*section), (std::vector<double>{0, 3, 4, 8}));
  // Also when an inherited operation refreshes positions on a plane.
  section->update_positions_vector(nullptr, nullptr, true, false);
  EXPECT_EQ(test::positions(*section), (std::vector<double>{0, 3, 4, 8}));
}

}  // namespace
}  // namespace vorozo
