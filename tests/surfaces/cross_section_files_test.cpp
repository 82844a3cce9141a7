// The set of cross sections: the sections file against Python's
// formatting, malformed files, the JSON export read by Python's json, the
// ".lengths" file, blending of tables and the bank crossings shared with
// the bank polylines.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "surfaces/cross_sections.hpp"

#include "geometry/chain_support.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"
#include "surfaces_support.hpp"

namespace vorozo {
namespace {

// Each test fills its own CROSS_SECTIONS, either from text written to a temporary directory or
// from the two-section fixture named here, then changes it in memory and checks what it writes or
// computes. Expected files come from Python scripts or literal text and are compared byte for
// byte, so widths and padding count as much as values. Order matters within a test: hydraulic
// tables are computed before sections are blended, and supports are numbered and measured before
// their lengths are written. The last test follows ownership instead, destroying the set and a
// bank polyline in both orders.
const std::string two_sections = std::string(VOROZO_TEST_DATA) + "/two_sections.sxy";

// A sections file made by Python from the values: '%12d' counts, '%8d'
// vertex counts, '%15.6f' coordinates and the properties line's '%12d',
// '%15.8f' and flag texts. Each section: its profile, then its seventeen
// values.
std::string python_sections_file(
    const std::vector<std::vector<std::pair<double, double>>>& profiles,
    const std::vector<std::vector<double>>& records, const test::TempDir& dir) {
  // The script gets one line per section: the vertex count, the s and z pairs, then the
  // properties. Sixteen decimals in scientific notation carry a double without loss, so the
  // rounding to six or eight decimals is left to Python's formatting.
  std::string input = std::to_string(profiles.size()) + "\n";
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    input += std::to_string(profiles[i].size());
    for (const auto& [s, z] : profiles[i]) {
      input += ' ' + ftn::format_scientific(s, 25, 16) + ' ' + ftn::format_scientific(z, 25, 16);
    }
    // Records are indexed by the profile's number, so both lists must have the same length, and
    // the script takes seventeen values from each record.
    for (double v : records[i]) input += ' ' + ftn::format_scientific(v, 25, 16);
    input += '\n';
  }
  // Vertices go straight to the output while the properties lines are held back, because the file
  // lists the profiles first, then the count again, then the properties. Both flag texts are seven
  // characters wide, which is why the true one ends in a blank.
  const std::string script =
      "import sys\n"
      "lines = open(sys.argv[1]).read().split('\\n')\n"
      "k = int(lines[0])\n"
      "f = lambda v: '#TRUE# ' if float(v) else '#FALSE#'\n"
      "out = ['%12d' % k]\n"
      "props = []\n"
      "for line in lines[1:1 + k]:\n"
      "    v = line.split()\n"
      "    n = int(v[0])\n"
      "    out.append('%8d' % n)\n"
      "    for i in range(n):\n"
      "        out.append('%15.6f%15.6f' % (float(v[1 + 2 * i]), float(v[2 + 2 * i])))\n"
      "    r = v[1 + 2 * n:]\n"
      "    props.append(','.join(['%12d' % int(float(r[0])), '%12d' % int(float(r[1])),\n"
      "        '%15.8f' % float(r[2]), f(r[3]), f(r[4]), '%12d' % int(float(r[5]))] +\n"
      "        ['%15.8f' % float(x) for x in r[6:16]] + [f(r[16])]))\n"
      "out.append('%12d' % k)\n"
      "sys.stdout.write('\\n'.join(out + props) + '\\n')\n";
  test::write_file(dir / "values.in", input);
  return test::run_tool({test::python, "-c", script, dir / "values.in"}, "python3").output;
}

TEST(CrossSectionsFile, AgainstPythonAndBack) {
  test::TempDir dir;
  // The profiles have three vertices, one and none, so a vertex count of 0 must be read and
  // written like the others. No coordinate has more than six decimals, so the rewritten file can
  // match exactly.
  const std::vector<std::vector<std::pair<double, double>>> profiles = {
      {{12.5, 101.25}, {0, 0}, {-3.5, 99.999999}},
      {{0, 5}},
      {},
  };
  // 150000.125 becomes 150000.12500000, which is 15 characters and fills its field with no leading
  // blank. The other reals leave padding to be reproduced.
  const std::vector<std::vector<double>> records = {
      {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {7, -2, 1000, 1, 0, 2, 150000.125, -4, 5, 6, 7.5, 8, 99999, 1, 40, 2, 1},
      {1, 1, -1.5, 1, 1, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0},
  };
  const std::string expected = python_sections_file(profiles, records, dir);
  test::write_file(dir / "a.sxy", expected);
  // These literal pieces check the script's own output, so a mistake in it cannot quietly become
  // the expected result.
  EXPECT_NE(expected.find("\n      12.500000     101.250000\n"), std::string::npos);
  EXPECT_NE(expected.find("\n           0,           0,     0.00000000,#FALSE#,#TRUE# ,"),
            std::string::npos);
  EXPECT_NE(expected.find(",  1000.00000000,"), std::string::npos);

  CROSS_SECTIONS set;
  // The name ends in blanks that the file on disk does not have, so the reader has to drop them.
  set.read_cross_sections(dir / "a.sxy  ");
  ASSERT_EQ(set.zones.count(), 1);
  const ZONE& zone = *set.zones(1);
  EXPECT_EQ(zone.name, "all_cross_sections");
  EXPECT_EQ(zone.parent, &set);
  ASSERT_EQ(zone.vectors.count(), 3);
  EXPECT_EQ(set.nb_sections_kept, 3);
  EXPECT_FALSE(set.is_3d);
  for (int i = 1; i <= 3; ++i) {
    CROSS_SECTION* s = set.get_cross_section(i);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "cross_section_" + std::to_string(i));
    EXPECT_EQ(s->index, i);
    EXPECT_EQ(s->parent_zone, &zone);
  }
  const CROSS_SECTION& first = *set.get_cross_section(1);
  EXPECT_EQ(test::xs(first), (std::vector<double>{12.5, 0, -3.5}));
  EXPECT_EQ(test::ys(first), (std::vector<double>{101.25, 0, 99.999999}));
  const PROPERTIES_CROSS_SECTION& p2 = set.get_cross_section(2)->properties;
  EXPECT_EQ(p2.attribute_int_1, 7);
  EXPECT_EQ(p2.trace_start->x, 150000.125);
  EXPECT_EQ(p2.right_bank.x, 40);
  EXPECT_TRUE(p2.attribute_flag_3);

  set.write_cross_sections(dir / "b.sxy");
  EXPECT_EQ(test::read_file(dir / "b.sxy"), expected);
  // Through the zone set's own read and write, and the fixture too.
  ZONES& as_zones = set;
  // The calls go through a base reference and must still use the sections format, or the copy
  // would differ from the fixture.
  as_zones.read_zones(two_sections);
  as_zones.write_zones(dir / "c.sxy");
  EXPECT_EQ(test::read_file(dir / "c.sxy"), test::read_file(two_sections));

  // Offsets apply to the profiles only, and restore them.
  set.read_cross_sections(two_sections, 100.0, 0.0);
  EXPECT_EQ(test::xs(*set.get_cross_section(2)).front(), -90.0);
  EXPECT_EQ(set.get_cross_section(2)->properties.trace_start->x, 300.0);
  set.write_cross_sections(dir / "d.sxy", 100.0, 0.0);
  EXPECT_EQ(test::read_file(dir / "d.sxy"), test::read_file(two_sections));

  // Only the kept sections are written, and read back as a smaller set
  // named afresh.
  set.get_cross_section(2)->name = "km 2";
  // The zone still holds both sections at this point; the writer goes by this count and not by the
  // number of vectors.
  set.nb_sections_kept = 1;
  set.write_cross_sections(dir / "e.sxy");
  set.read_cross_sections(dir / "e.sxy");
  EXPECT_EQ(set.zones(1)->vectors.count(), 1);
  EXPECT_EQ(set.get_cross_section(1)->name, "cross_section_1");
  // An index past the last section gives null, while a set that has no zone at all throws, as the
  // next test shows.
  EXPECT_EQ(set.get_cross_section(2), nullptr);
}

TEST(CrossSectionsFile, EmptySet) {
  test::TempDir dir;
  // Both counts are present even with no sections: the one before the profiles and the one before
  // the properties lines.
  test::write_file(dir / "empty.sxy", "           0\n           0\n");
  CROSS_SECTIONS set;
  set.read_cross_sections(dir / "empty.sxy");
  ASSERT_EQ(set.zones.count(), 1);
  EXPECT_EQ(set.zones(1)->vectors.count(), 0);
  EXPECT_EQ(set.nb_sections_kept, 0);
  set.write_cross_sections(dir / "back.sxy");
  EXPECT_EQ(test::read_file(dir / "back.sxy"), "           0\n           0\n");
  // The JSON and ".lengths" writers take an empty set too.
  set.support_zones.add_new_zone_zones().add_new_vector_zone().add_vertex_xyz_vector(0, 0);
  set.write_json_cross_sections(dir / "empty.json", 1.0);
  // The skeleton comes from the support and not from the sections, so it is written although
  // nbsect is 0. Its single vertex sits at curvilinear position 0.
  EXPECT_EQ(test::read_file(dir / "empty.json"),
            "{\"nbsect\":0,\"skeleton\":{\"curvi\":[0.0],\"x\":[0.0],\"y\":[0.0]}}\n");
  set.directory = dir.path();
  set.simulation_name = "run";
  set.write_lengths_cross_sections();
  // No lengths support was added, yet the file is still created, holding a row count of 0.
  EXPECT_EQ(test::read_file(dir / "run.lengths"), "           0\n");

  // A new set has no zone of sections.
  CROSS_SECTIONS fresh;
  EXPECT_THROW(fresh.get_cross_section(1), Error);
  EXPECT_THROW(fresh.write_cross_sections(dir / "none.sxy"), Error);
  EXPECT_THROW(fresh.get_tabular_cross_sections(1, 1, 0.5), Error);
}

TEST(CrossSectionsFile, MalformedFiles) {
  // A valid two-vertex profile and a valid line of seventeen values. The cases are built around
  // them so that the fault named in each is what stops the read.
  const std::string profile = "       2\n 0 1\n 1 2\n";
  const std::string props = "0,0,0,#FALSE#,#TRUE# ,0,1,2,3,4,5,6,7,8,9,10,#FALSE#\n";
  struct Case {
    const char* what;
    std::string text;
  };
  // A missing block shifts the meaning of what follows. In the missing profile case, the 2 meant
  // as the second count stands where the second profile's vertex count is expected.
  const Case cases[] = {
      {"an empty file", ""},
      {"text for K", "two\n"},
      {"a negative K", "-1\n-1\n"},
      {"a missing profile", "2\n" + profile + "2\n" + props + props},
      {"a short vertex block", "1\n       3\n 0 1\n 1 2\n1\n" + props},
      {"text in a vertex", "1\n       2\n 0 x\n 1 2\n1\n" + props},
      {"M above K", "1\n" + profile + "2\n" + props + props},
      {"M below K", "2\n" + profile + profile + "1\n" + props},
      {"no second count", "1\n" + profile},
      {"a missing properties line", "2\n" + profile + profile + "2\n" + props},
      {"a short properties line", "1\n" + profile + "1\n0,0,0,#FALSE#,#TRUE# ,0,1,2,3\n"},
      {"text in a coordinate",
       "1\n" + profile + "1\n0,0,0,#FALSE#,#TRUE# ,0,1,2,x,4,5,6,7,8,9,10,#F\n"},
      // Places past the largest real (read as infinities), "inf" and "nan".
      {"a vertex past the largest real", "1\n       2\n 0 1\n 1e999 2\n1\n" + props},
      {"a NaN vertex", "1\n       2\n nan 1\n 1 2\n1\n" + props},
      {"an infinite bank",
       "1\n" + profile + "1\n0,0,0,#FALSE#,#TRUE# ,0,1,2,3,4,5,6,7,-inf,9,10,#FALSE#\n"},
  };
  test::TempDir dir;
  CROSS_SECTIONS set;
  // One good set serves all the cases, so a failed read that changed it would show in the checks
  // after that case.
  set.read_cross_sections(two_sections);
  for (const Case& c : cases) {
    test::expect_seed("surfaces_sxy_fuzz", c.what, c.text);
    const std::string name = dir / "bad.sxy";
    test::write_file(name, c.text);
    try {
      set.read_cross_sections(name);
      // Reached only when the read accepts the text. The failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << c.what << " was read";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), name) << c.what;
    }
    // The set is left as it was.
    EXPECT_EQ(set.nb_sections_kept, 2) << c.what;
    // The fixture's second section has four vertices. The profiles in the bad files have two or
    // three, so a partly applied read would be noticed.
    EXPECT_EQ(set.get_cross_section(2)->nb_vertices(), 4) << c.what;
  }
  EXPECT_THROW(set.read_cross_sections(dir / "missing.sxy"), IoError);
}

TEST(CrossSectionsFile, JsonReadByPython) {
  test::TempDir dir;
  CROSS_SECTIONS set;
  set.read_cross_sections(two_sections);
  set.translation_x = 1000;
  set.translation_y = 2000;
  for (int i = 1; i <= 2; ++i) set.get_cross_section(i)->update_positions_vector();
  VECTOR& support = set.support_zones.add_new_zone_zones("axes").add_new_vector_zone("axis");
  // The axis runs 40 along y and then 10 along x, 50 in all, so the step of 100 used below is
  // longer than the whole support.
  for (auto [x, y] : {std::pair{100.0, 190.0}, {100.0, 230.0}, {110.0, 230.0}}) {
    support.add_vertex_xyz_vector(x, y);
  }
  // Before writing: the chains are not left behind, the support is not changed.
  set.write_json_cross_sections("\"" + dir / "one.json" + "\" ", 1.0, 0.0, 0.0, true);
  set.write_json_cross_sections(dir / "big.json", 100.0, 1000.0, 2000.0);
  EXPECT_EQ(support.nb_vertices(), 3);
  for (const auto& [file, step] : {std::pair{"one.json", "1"}, {"big.json", "100"}}) {
    const ProgramResult check = test::run_tool(
        {test::python, std::string(VOROZO_TEST_DATA) + "/check_json.py", dir / file, step},
        "python3");
    EXPECT_EQ(check.output, "ok\n") << file;
  }
  EXPECT_THROW(set.write_json_cross_sections(dir / "zero.json", 0.0), ArgumentError);
  EXPECT_THROW(set.write_json_cross_sections(dir / "no/such/dir/x.json", 1.0), IoError);
  // An entry that is not a section is skipped.
  set.zones(1)->vectors(1) = std::make_shared<VECTOR>();
  set.write_json_cross_sections(dir / "skip.json", 100.0);
  EXPECT_EQ(test::read_file(dir / "skip.json").find("\"sect1\""), std::string::npos);
  CROSS_SECTIONS no_support;
  no_support.read_cross_sections(two_sections);
  // The sections alone are not enough for the export: without a support there is no skeleton to
  // write.
  EXPECT_THROW(no_support.write_json_cross_sections(dir / "x.json", 1.0), Error);
}

TEST(CrossSectionsFile, LengthsFile) {
  test::TempDir dir;
  CROSS_SECTIONS set;
  set.directory = dir.path() + "  ";
  set.simulation_name = "river  ";
  ZONE& first = set.support_vecz.add_new_zone_zones("reach 1");
  VECTOR& a = first.add_new_vector_zone("a");
  // z rises by a tenth of x, so lengths measured in plan only would fail: the first segment is
  // hypot(3, 0.3), about 3.015, and not 3.
  for (double x : {0.0, 3.0, 7.5, 8.0}) a.add_vertex_xyz_vector(x, 0.0, x / 10);
  VECTOR& unused = first.add_new_vector_zone("unused");
  unused.add_vertex_xyz_vector(0, 0, 0);
  unused.add_vertex_xyz_vector(1, 0, 0);
  // An unused vector must add no rows and must not be counted in the first line.
  unused.used = false;
  ZONE& second = set.support_vecz.add_new_zone_zones("reach 2");
  VECTOR& ring = second.add_new_vector_zone("ring");
  for (auto [x, y] : {std::pair{0.0, 0.0}, {4.0, 0.0}, {4.0, 3.0}})
    ring.add_vertex_xyz_vector(x, y, 0);
  // Closing adds a segment from (4, 3) back to (0, 0), of length 5, which would be a third row for
  // the ring if it were listed.
  ring.close_vector();
  // The rows carry zone, vector and segment numbers, so numbering has to come before the write.
  set.number_vectors_zones();
  set.support_vecz.number_vectors_zones();
  set.support_vecz.number_segments_zones();
  // The writer prints stored lengths, so they are computed here, for the two used vectors only.
  for (VECTOR* v : {&a, &ring}) v->length_vector();
  set.write_lengths_cross_sections();
  // The segments of the used vectors with their stored lengths; the ring's
  // closing segment is not among them.
  const std::string script =
      "import math\n"
      "rows = [(1, 1, 1, math.hypot(3, 0.3)), (1, 1, 2, math.hypot(4.5, 0.45)),\n"
      "        (1, 1, 3, math.hypot(0.5, 0.05)), (2, 1, 1, 4.0), (2, 1, 2, 3.0)]\n"
      "print('%12d' % len(rows))\n"
      "for r in rows:\n"
      "    print('%12d\t%12d\t%12d\t%15.8f' % r)\n";
  const ProgramResult python = test::run_tool({test::python, "-c", script}, "python3");
  EXPECT_EQ(test::read_file(dir / "river.lengths"), python.output);
}

TEST(CrossSectionsBlend, TablesBetweenSections) {
  CROSS_SECTIONS set;
  set.read_cross_sections(two_sections);
  // Section 1: a V of area h^2 / 2 and width h below depth 2; section 2 a
  // trapezoid; both rebuilt with known profiles.
  CROSS_SECTION& a = *set.get_cross_section(1);
  CROSS_SECTION& b = *set.get_cross_section(2);
  a.reset_vector();
  for (auto [s, z] : {std::pair{0.0, 2.0}, {1.0, 0.0}, {2.0, 2.0}}) a.add_vertex_xyz_vector(s, z);
  b.reset_vector();
  for (auto [s, z] : {std::pair{0.0, 3.0}, {1.0, 0.0}, {5.0, 0.0}, {6.0, 3.0}}) {
    b.add_vertex_xyz_vector(s, z);
  }
  EXPECT_THROW(set.get_tabular_cross_sections(1, 2, 0.5), Error);  // no tables yet
  a.compute_table_cross_section(std::nullopt, 0.5);                // 0 .. 2 by 0.5
  b.compute_table_cross_section(std::nullopt, 0.75);               // 0, 0.75, 1.5, 2.25, 3

  for (double w : {0.0, 1.0}) {
    const TABULAR_VALUES t = set.get_tabular_cross_sections(1, 2, w);
    // The rows are the union of both sets of depths: five from each side, with 0 and 1.5 shared,
    // gives 8.
    const std::vector<double> depths{0, 0.5, 0.75, 1, 1.5, 2, 2.25, 3};
    ASSERT_EQ(t.values.rows(), 8);
    ASSERT_EQ(t.values.columns(), 4);
    EXPECT_EQ(t.abscissa_min, 0.0);
    EXPECT_EQ(t.abscissa_max, 3.0);
    // Weight 0 must reproduce the first section and weight 1 the second. The reference is not
    // const because interpolation leaves its answer in the table's result.
    CROSS_SECTION& one = w == 0.0 ? a : b;
    for (int r = 1; r <= 8; ++r) {
      const double d = depths[static_cast<std::size_t>(r - 1)];
      EXPECT_EQ(t.values(r, 1), d);
      one.table.interpolate_tabular_values_alt(d);
      for (int j = 2; j <= 4; ++j) EXPECT_DOUBLE_EQ(t.values(r, j), one.table.result(j)) << d;
    }
  }
  // The same depths on both sides give as many rows; halfway is the mean.
  const TABULAR_VALUES same = CROSS_SECTIONS::build_table_cross_sections(a, a, 0.5);
  EXPECT_EQ(same.values.rows(), a.table.values.rows());
  EXPECT_DOUBLE_EQ(same.values(3, 2), a.table.values(3, 2));

  // 3 columns with 4: the width of the 3-column table comes from its areas.
  a.compute_table_cross_section(3, 0.5);
  // The result takes the larger column count, and weight 0 leaves only the first section's values,
  // so column 4 shows the derived width alone.
  const TABULAR_VALUES mixed = set.get_tabular_cross_sections(1, 2, 0.0);
  ASSERT_EQ(mixed.values.columns(), 4);
  // At A's own depths the derived width is the V's width h (linear in h).
  for (int r = 1; r <= mixed.values.rows(); ++r) {
    const double d = mixed.values(r, 1);
    // The widths here follow from A's own rows: at depth 1, 2 (0.5 - 0.125) / 0.5 - 0.5 = 1.
    // Stepping through the merged rows would start from 0.75 instead and give 2 (0.5 - 0.3125) /
    // 0.25 - 1 = 0.5.
    if (d == 0.5 || d == 1.0 || d == 1.5 || d == 2.0) {
      EXPECT_NEAR(mixed.values(r, 4), d, 1e-12) << d;
    }
  }
  // Between them it continues the trapezoid rule from the row below: at
  // 0.75, A = 0.125 + (0.5 - 0.125) / 2 = 0.3125 and the width
  // 2 (0.3125 - 0.125) / 0.25 - 0.5 = 1.
  EXPECT_DOUBLE_EQ(mixed.values(3, 1), 0.75);
  EXPECT_DOUBLE_EQ(mixed.values(3, 4), 1.0);
  // Swapping the sections and the weight selects the same section again, so the width must be
  // derived the same way when the 3-column table is on the other side.
  const TABULAR_VALUES other_way = set.get_tabular_cross_sections(2, 1, 1.0);
  for (int r = 1; r <= 8; ++r) {
    for (int j = 1; j <= 4; ++j) EXPECT_DOUBLE_EQ(other_way.values(r, j), mixed.values(r, j));
  }
  // Three with three stays three.
  b.compute_table_cross_section(3);
  EXPECT_EQ(set.get_tabular_cross_sections(1, 2, 0.3).values.columns(), 3);

  // A section may hold a five-column table, but blending refuses it; the pairs accepted above have
  // three or four columns.
  b.compute_table_cross_section(5);
  EXPECT_THROW(set.get_tabular_cross_sections(1, 2, 0.5), ArgumentError);
  EXPECT_THROW(set.get_tabular_cross_sections(1, 3, 0.5), ArgumentError);
  EXPECT_THROW(set.get_tabular_cross_sections(0, 1, 0.5), ArgumentError);
  // The zone drops the section that b refers to, so b must not be used from here on.
  set.zones(1)->vectors(2) = std::make_shared<VECTOR>();
  EXPECT_EQ(set.get_cross_section(2), nullptr);
  EXPECT_THROW(set.get_tabular_cross_sections(1, 2, 0.5), ArgumentError);
}

// The crossings a bank search inserts into a bank polyline are held by
// the polyline and the section alike: either may go first.
TEST(CrossSectionsBanks, SharedCrossingsReleasedInEitherOrder) {
  for (const bool set_first : {true, false}) {
    // Held by pointer so that the set can be destroyed in the middle of the test; s refers into it
    // and is not used after that.
    auto set = std::make_unique<CROSS_SECTIONS>();
    set->read_cross_sections(two_sections);
    auto left = test::make_vector({{90, 201}, {110, 201}});
    auto right = test::make_vector({{90, 203}, {110, 203}});
    CROSS_SECTION& s = *set->get_cross_section(1);
    s.find_banks_cross_section(*left, *right);
    ASSERT_TRUE(s.properties.left_bank_crossing);
    // The crossing goes in between the polyline's two ends, at index 1 counted from 0, and it is
    // the very vertex the section keeps, not a copy.
    EXPECT_EQ(test::node_at(*left, 1)->vertex, s.properties.left_bank_crossing);
    // The bank's x is a distance along the trace. Between the polylines y grows by 2 while this
    // distance grows by 2.5, so the trace runs obliquely.
    EXPECT_NEAR(s.properties.left_bank.x, 1.25, 1e-12);
    EXPECT_NEAR(s.properties.right_bank.x, 3.75, 1e-12);
    // A weak pointer watches the vertex without owning it; a shared one would keep it alive and
    // the last check could never pass.
    const std::weak_ptr<VERTEX> crossing = s.properties.left_bank_crossing;
    if (set_first) {
      set.reset();
      EXPECT_DOUBLE_EQ(test::node_at(*left, 1)->vertex->x, 100.75);
      left.reset();
    } else {
      left.reset();
      EXPECT_DOUBLE_EQ(set->get_cross_section(1)->properties.left_bank_crossing->y, 201.0);
      set.reset();
    }
    // With both owners gone the vertex must be freed. The right polyline still exists, but it
    // holds a different crossing.
    EXPECT_TRUE(crossing.expired());
  }
}

}  // namespace
}  // namespace vorozo
