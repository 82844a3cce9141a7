// Channel geometry of a model directory: the sort of the sections along
// their reaches, the bed carried onto the resampled support vectors
// (against numpy.interp), the node tables and their index files, and the
// sections exported as 3-D polylines.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/number_text.hpp"
#include "surfaces/cross_sections.hpp"

#include "geometry/chain_support.hpp"
#include "support/bounded_memory.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"
#include "surfaces_support.hpp"

namespace vorozo {
namespace {

// A section of the fixture: its V-shaped profile's bottom, its trace and the
// y of its banks (stored values the index files carry).
struct SectionLayout {
  double bottom;
  double x0, y0, x1, y1;
  double left_y = bank_not_set;
  double right_y = bank_not_set;
};

std::shared_ptr<CROSS_SECTION> fixture_section(const SectionLayout& layout) {
  auto s =
      test::make_section({{0, layout.bottom + 4}, {10, layout.bottom}, {20, layout.bottom + 4}});
  test::set_trace(*s, layout.x0, layout.y0, layout.x1, layout.y1);
  s->properties.left_bank = VERTEX(bank_not_set, layout.left_y);
  s->properties.right_bank = VERTEX(bank_not_set, layout.right_y);
  return s;
}

// A set whose zone 1 holds the sections, in order.
void fill_sections(CROSS_SECTIONS& set, const std::vector<SectionLayout>& layouts) {
  ZONE& zone = set.add_new_zone_zones("all_cross_sections");
  for (const SectionLayout& layout : layouts) {
    auto s = fixture_section(layout);
    s->parent_zone = &zone;
    zone.vectors.add_to_list_of_vector(s);
  }
  zone.vectors.number_list_of_vector();
  set.nb_sections_kept = static_cast<std::int32_t>(layouts.size());
}

void add_line(ZONE& zone, const std::string& name, test::Pt a, test::Pt b, bool used = true) {
  VECTOR& v = zone.add_new_vector_zone(name);
  v.add_vertex_xyz_vector(a.x, a.y);
  v.add_vertex_xyz_vector(b.x, b.y);
  v.used = used;
}

// The model of the fixture: reach 1 along x from (0, 0) to (100, 0), a zone
// holding only an unused vector, reach 2 along y from (200, 0) to (200, 60).
// Sections (file order): a on reach 1 at 70.5, b on reach 2 at 20, c on
// reach 1 at 30, d crossing nothing, e on reach 2 at 45.
struct Model {
  test::TempDir dir;
  std::string skeleton = dir / "skeleton.vec";
  std::string sections = dir / "sections.sxy";
  std::vector<SectionLayout> layouts = {
      {1.0, 70.5, 10, 70.5, -10, 2.5, 7.25},
      {0.0, 190, 20, 210, 20, bank_not_set, 3.0},
      {2.0, 30, 10, 30, -10, 1.5},
      {5.0, 500, 500, 510, 500},
      {-1.0, 190, 45, 210, 45, 0.5, 123456.0},
  };

  Model() {
    ZONES skeleton_set;
    add_line(skeleton_set.add_new_zone_zones("reach_1"), "r1", {0, 0}, {100, 0});
    add_line(skeleton_set.add_new_zone_zones("spare"), "off", {0, 50}, {100, 50}, false);
    add_line(skeleton_set.add_new_zone_zones("reach_2"), "r2", {200, 0}, {200, 60});
    skeleton_set.write_zones(skeleton);
    CROSS_SECTIONS input;
    fill_sections(input, layouts);
    input.write_cross_sections(sections);
  }

  // The driver into folder (made first), with the directory text given.
  void run(CROSS_SECTIONS& set, const std::string& directory) const {
    set.compute_tabular_values_and_vecz(directory, "sim", sections + "  ", skeleton, 1.0, 0.01, 4,
                                        0.5, 2.0);
  }

  // A section of the input as the driver tabulates it, for expected tables.
  std::shared_ptr<CROSS_SECTION> tabulated(int k) const {
    auto s = fixture_section(layouts[static_cast<std::size_t>(k)]);
    s->compute_table_cross_section(4, 0.5, 2.0);
    return s;
  }
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string table_text(TABULAR_VALUES& table, const std::string& file) {
  table.write_tabular_values(file);
  return test::read_file(file);
}

TEST(ChannelGeometry, ModelDirectoryFromTheFixture) {
  const Model model;
  std::filesystem::create_directory(model.dir / "model");
  const std::string folder = model.dir / "model/";
  CROSS_SECTIONS set;
  model.run(set, folder);

  // The sort: reach 1 (c, a), reach 2 (b, e), then d unused.
  const ZONE& zone = *set.zones(1);
  const std::vector<std::string> order = {"cross_section_3", "cross_section_1", "cross_section_2",
                                          "cross_section_5", "cross_section_4"};
  ASSERT_EQ(zone.vectors.count(), 5);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(zone.vectors(i)->name, order[static_cast<std::size_t>(i - 1)]) << i;
    EXPECT_EQ(zone.vectors(i)->used, i <= 4) << i;
    EXPECT_EQ(zone.vectors(i)->index, i);
  }
  EXPECT_EQ(set.nb_sections_kept, 4);
  EXPECT_EQ(set.get_cross_section(1)->properties.section_number, 1);
  EXPECT_EQ(set.get_cross_section(2)->properties.section_number, 2);
  EXPECT_TRUE(set.get_cross_section(5)->table.values.empty());

  // The derived zones: the zone without a used vector gives none.
  ASSERT_EQ(set.support_vecz.zones.count(), 2);
  EXPECT_EQ(set.support_vecz.zones(2)->name, "reach_2");
  EXPECT_EQ(set.support_lengths.zones(2)->vectors(1)->name, "r2");

  // Eight kinds of file.
  for (const char* name : {"sim.vecz", "sim_lengths.vecz", "sim.lengths", "sim.gtv", "sim.ptv",
                           "sim.banks", "sim.sxy", "tv_1_1_1.tv", "tv_2_1_60.tv"}) {
    EXPECT_TRUE(std::filesystem::exists(folder + name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(folder + "tv_1_1_101.tv"));
  CROSS_SECTIONS written;
  written.read_cross_sections(folder + "sim.sxy");
  EXPECT_EQ(written.zones(1)->vectors.count(), 4);

  // Bed elevations as read back, against numpy.interp over the sections'
  // positions and bottoms; the profiles carry the same z at their s.
  ZONES vecz;
  vecz.read_zones(folder + "sim.vecz");
  ZONES lengths;
  lengths.read_zones(folder + "sim_lengths.vecz");
  std::string input;
  const double reach_positions[2][2] = {{30.0, 70.5}, {20.0, 45.0}};
  const double reach_bottoms[2][2] = {{2.0, 1.0}, {0.0, -1.0}};
  for (int r = 0; r < 2; ++r) {
    const VECTOR& w = *vecz.zones(r + 1)->vectors(1);
    const VECTOR& p = *lengths.zones(r + 1)->vectors(1);
    ASSERT_EQ(w.nb_vertices(), p.nb_vertices());
    input += std::to_string(w.nb_vertices()) + ' ' +
             ftn::list_record(reach_positions[r][0], reach_positions[r][1], reach_bottoms[r][0],
                              reach_bottoms[r][1]) +
             '\n';
    const SEGMENT_PTR* a = w.first();
    const SEGMENT_PTR* b = p.first();
    for (int k = 0; k < w.nb_vertices(); ++k, a = a->next, b = b->next) {
      EXPECT_EQ(a->vertex->z, b->vertex->z);
      input += ftn::list_record(b->vertex->x, a->vertex->z) + '\n';
    }
  }
  test::write_file(model.dir / "bed.in", input);
  const std::string script =
      "import sys, numpy as np\n"
      "lines = open(sys.argv[1]).read().split('\\n')\n"
      "at = 0\n"
      "for r in range(2):\n"
      "    head = lines[at].replace(',', ' ').split(); at += 1\n"
      "    n = int(head[0]); xp = [float(v) for v in head[1:3]]; fp = [float(v) for v in "
      "head[3:5]]\n"
      "    sz = np.array([[float(v) for v in lines[at + k].replace(',', ' ').split()] for k in "
      "range(n)])\n"
      "    at += n\n"
      "    print(n, float(np.max(np.abs(sz[:, 1] - np.interp(sz[:, 0], xp, fp)))))\n";
  const std::vector<std::string> out = lines_of(
      test::run_tool({test::python, "-c", script, model.dir / "bed.in"}, "python3-numpy").output);
  ASSERT_EQ(out.size(), 2u);
  for (int r = 0; r < 2; ++r) {
    std::istringstream line(out[static_cast<std::size_t>(r)]);
    int n = 0;
    double error = 1.0;
    line >> n >> error;
    EXPECT_EQ(n, r == 0 ? 101 : 61);
    EXPECT_LT(error, 6e-7) << "reach " << r + 1;  // the file keeps 6 decimals
  }

  // Index files: one record a node but the last, reach by reach.
  const std::vector<std::string> gtv = lines_of(test::read_file(folder + "sim.gtv"));
  const std::vector<std::string> ptv = lines_of(test::read_file(folder + "sim.ptv"));
  const std::vector<std::string> banks = lines_of(test::read_file(folder + "sim.banks"));
  ASSERT_EQ(gtv.size(), 161u);
  ASSERT_EQ(ptv.size(), 161u);
  ASSERT_EQ(banks.size(), 161u);
  EXPECT_EQ(gtv[0], ftn::list_record(160));
  EXPECT_EQ(banks[0], ftn::list_record(160));
  const auto i12 = [](std::int64_t v) { return ftn::format_integer(v, 12); };
  const auto f93 = [](double v) { return ftn::format_fixed(v, 9, 3); };
  const auto c = model.tabulated(2);
  const auto a = model.tabulated(0);
  const auto b = model.tabulated(1);
  const auto e = model.tabulated(4);
  for (int k = 1; k <= 160; ++k) {
    SCOPED_TRACE(k);
    const int reach = k <= 100 ? 1 : 2;
    const int node = reach == 1 ? k : k - 100;
    const double mid = node - 0.5;
    const std::string name =
        folder + "tv_" + std::to_string(reach) + "_1_" + std::to_string(node) + ".tv";
    EXPECT_EQ(gtv[static_cast<std::size_t>(k)], i12(k) + "\t" + name);
    const std::string head = i12(reach) + "\t" + i12(1) + "\t" + i12(node) + "\t" + i12(k);
    EXPECT_EQ(ptv[static_cast<std::size_t>(k)], head);

    // The expected table and banks, from the pair around the midpoint.
    CROSS_SECTION& first = reach == 1 ? *c : *b;
    CROSS_SECTION& last = reach == 1 ? *a : *e;
    const double s1 = reach_positions[reach - 1][0];
    const double s2 = reach_positions[reach - 1][1];
    TABULAR_VALUES expected;
    double left = 0.0;
    double right = 0.0;
    if (mid < s1 || mid > s2) {
      CROSS_SECTION& at = mid < s1 ? first : last;
      expected.copy_tabular_values(at.table);
      left = at.properties.left_bank.y;
      right = at.properties.right_bank.y;
    } else {
      const double t = (mid - s1) / (s2 - s1);
      expected = CROSS_SECTIONS::build_table_cross_sections(first, last, t);
      const auto blend = [t](double u, double v) {
        return u == bank_not_set || v == bank_not_set ? bank_not_set : (1 - t) * u + t * v;
      };
      left = blend(first.properties.left_bank.y, last.properties.left_bank.y);
      right = blend(first.properties.right_bank.y, last.properties.right_bank.y);
    }
    EXPECT_EQ(banks[static_cast<std::size_t>(k)],
              head + "\t" + f93(text_to_double(double_to_text(left, 3))) + "\t" +
                  f93(text_to_double(double_to_text(right, 3))) + "\t");
    if (node == 1 || node == 30 || node == 31 || node == 50 || node == 71 || node == 100) {
      EXPECT_EQ(test::read_file(name), table_text(expected, model.dir / "expected.tv"));
    }
  }
  // The rules of the bank fields: a blend with a missing value is 99999,
  // and a value too wide for F9.3 is asterisks.
  EXPECT_NE(banks[50].find("\t99999.000\t"), std::string::npos);
  EXPECT_NE(banks[160].find("\t*********\t"), std::string::npos);
}

TEST(ChannelGeometry, NodeTableNamesFollowTheDirectoryText) {
  const Model model;
  std::filesystem::create_directory(model.dir / "model");
  CROSS_SECTIONS set;
  model.run(set, model.dir / "model");
  // Without a separator of its own, the tables sit beside the folder.
  EXPECT_TRUE(std::filesystem::exists(model.dir / "modeltv_1_1_1.tv"));
  EXPECT_TRUE(std::filesystem::exists(model.dir / "model/sim.gtv"));
  EXPECT_EQ(lines_of(test::read_file(model.dir / "model/sim.gtv"))[1],
            ftn::format_integer(1, 12) + "\t" + model.dir.path() + "/modeltv_1_1_1.tv");
}

TEST(ChannelGeometry, NothingCrossingKeepsNothing) {
  const Model model;
  CROSS_SECTIONS far;
  fill_sections(far, {{1.0, 500, 500, 510, 500}, {2.0, 600, 500, 610, 500}});
  far.write_cross_sections(model.sections);
  CROSS_SECTIONS set;
  model.run(set, model.dir.path() + "/");
  EXPECT_EQ(set.nb_sections_kept, 0);
  EXPECT_FALSE(set.get_cross_section(1)->used);
  EXPECT_EQ(lines_of(test::read_file(model.dir / "sim.gtv")),
            std::vector<std::string>{ftn::list_record(0)});
  EXPECT_FALSE(std::filesystem::exists(model.dir / "tv_1_1_1.tv"));
  CROSS_SECTIONS written;
  written.read_cross_sections(model.dir / "sim.sxy");
  EXPECT_EQ(written.zones(1)->vectors.count(), 0);
  // The bed of the resampled vectors is left as read.
  EXPECT_EQ(test::node_at(*set.support_vecz.zones(1)->vectors(1), 5)->vertex->z, 0.0);
}

// Sections on one support vector sorted from the order given: their
// positions (x of a vertical trace across the axis from (0, 0) to (100,
// 0)), or none crossing (x beyond the axis).
TEST(ChannelGeometry, SortCases) {
  struct Case {
    const char* name;
    std::vector<double> positions;
    std::vector<int> expected;  // input positions (from 1) in sorted order
    int kept;
  };
  const std::vector<Case> cases = {
      {"reverse order", {80, 60, 40, 20}, {4, 3, 2, 1}, 4},
      {"a single section", {35}, {1}, 1},
      {"none crossing", {150, 170}, {1, 2}, 0},
      {"crossing behind not crossing", {150, 60, 170, 20}, {4, 2, 3, 1}, 2},
      {"an empty zone", {}, {}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CROSS_SECTIONS set;
    std::vector<SectionLayout> layouts;
    for (double x : k.positions) layouts.push_back({0.0, x, 5, x, -5});
    fill_sections(set, layouts);
    for (int i = 1; i <= set.zones(1)->vectors.count(); ++i) {
      set.zones(1)->vectors(i)->name = std::to_string(i);
    }
    add_line(set.support_zones.add_new_zone_zones(), "axis", {0, 0}, {100, 0});
    set.find_intersections_cross_sections();
    set.sort_cross_sections();
    EXPECT_EQ(set.nb_sections_kept, k.kept);
    for (std::size_t i = 0; i < k.expected.size(); ++i) {
      const VECTOR& v = *set.zones(1)->vectors(static_cast<std::int32_t>(i + 1));
      EXPECT_EQ(v.name, std::to_string(k.expected[i])) << i;
      EXPECT_EQ(v.used, static_cast<int>(i) < k.kept) << i;
    }
  }
}

// A run of sections at 10 and 30 - 5e-9 on an axis resampled every metre:
// the node at 30 lies just beyond the second section, belongs to the pair
// that ends there with t > 1 and keeps its elevation; the node at 10 is
// the first section's own (head); a run of one section gives its bottom
// everywhere.
TEST(ChannelGeometry, WalkEdgeCases) {
  test::TempDir dir;
  CROSS_SECTIONS set;
  fill_sections(set,
                {{4.0, 10, 5, 10, -5}, {2.0, 30 - 5e-9, 5, 30 - 5e-9, -5}, {7.0, 20, 105, 20, 95}});
  ZONE& zone = set.support_zones.add_new_zone_zones("axes");
  add_line(zone, "first", {0, 0}, {40, 0});
  add_line(zone, "second", {0, 100}, {40, 100});
  set.derive_support_vectors_cross_sections(1.0, 0.01);
  set.find_intersections_cross_sections();
  set.sort_cross_sections();
  set.compute_tables_cross_sections(4, 0.0, 0.0);
  set.directory = dir.path() + "/";
  set.simulation_name = "walk";
  set.export_geometry_cross_sections();

  const VECTOR& w = *set.support_vecz.zones(1)->vectors(1);
  const VECTOR& p = *set.support_lengths.zones(1)->vectors(1);
  ASSERT_EQ(w.nb_vertices(), 41);
  for (int k = 0; k <= 40; ++k) {
    const double z = test::node_at(w, k)->vertex->z;
    SCOPED_TRACE(k);
    EXPECT_EQ(test::node_at(p, k)->vertex->z, z);
    if (k <= 10) {
      EXPECT_EQ(z, 4.0);
    } else if (k < 30) {
      EXPECT_NEAR(z, 4.0 - 2.0 * (k - 10) / (20 - 5e-9), 1e-12);
    } else if (k == 30) {
      EXPECT_EQ(z, 2.0);  // 5e-9 past the section: the stretch's end
    } else {
      EXPECT_EQ(z, 2.0);
    }
  }
  const VECTOR& single = *set.support_vecz.zones(1)->vectors(2);
  for (int k = 0; k < single.nb_vertices(); ++k) {
    EXPECT_EQ(test::node_at(single, k)->vertex->z, 7.0);
  }
  // 40 nodes with a table on the first axis and 40 on the second.
  EXPECT_EQ(lines_of(test::read_file(dir / "walk.ptv")).size(), 81u);
}

// A node less than the walk's tolerance past a section joins the stretch
// that ends there, at its end: every node but the last gets its table and
// its record, and its bed. Sections on nodes, on node midpoints (the tables'
// positions) and a hair before either.
TEST(ChannelGeometry, NodesJustPastASectionKeepTheirTables) {
  test::TempDir dir;
  CROSS_SECTIONS set;
  fill_sections(set, {{4.0, 10, 5, 10, -5},
                      {3.0, 20.5, 5, 20.5, -5},
                      {2.0, 25.5 - 5e-9, 5, 25.5 - 5e-9, -5},
                      {1.0, 30 - 5e-9, 5, 30 - 5e-9, -5},
                      {6.0, 35.5 - 1e-12, 5, 35.5 - 1e-12, -5}});
  add_line(set.support_zones.add_new_zone_zones("axis"), "axis", {0, 0}, {40, 0});
  set.derive_support_vectors_cross_sections(1.0, 0.01);
  set.find_intersections_cross_sections();
  set.sort_cross_sections();
  set.compute_tables_cross_sections(4, 0.0, 0.0);
  set.directory = dir.path() + "/";
  set.simulation_name = "past";
  set.export_geometry_cross_sections();

  const VECTOR& w = *set.support_vecz.zones(1)->vectors(1);
  ASSERT_EQ(w.nb_vertices(), 41);
  EXPECT_EQ(test::node_at(w, 30)->vertex->z, 1.0);  // 5e-9 past the section
  const std::vector<std::string> ptv = lines_of(test::read_file(dir / "past.ptv"));
  ASSERT_EQ(ptv.size(), 41u);  // the count, then nodes 1 to 40
  for (int k = 1; k <= 40; ++k) {
    std::istringstream record(ptv[static_cast<std::size_t>(k)]);
    int zone = 0, vector = 0, node = 0, number = 0;
    record >> zone >> vector >> node >> number;
    EXPECT_EQ(node, k);
    EXPECT_EQ(number, k);
  }
  // Node 26's table (midpoint 25.5, 5e-9 past the section) is the section's.
  EXPECT_TRUE(std::filesystem::exists(dir / "tv_1_1_26.tv"));
}

// The only sections of a reach past the last node's table position (the
// midpoint of the last stretch), apart or at one position, leave that node
// at the first of them: every node has its table.
TEST(ChannelGeometry, TheLastNodeKeepsItsTableWhenSectionsLieBeyondIt) {
  struct Case {
    const char* name;
    double first;
    double second;
  };
  const Case cases[] = {
      {"two sections past the last midpoint", 39.7, 39.9},
      {"two sections at one position past it", 39.7, 39.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    CROSS_SECTIONS set;
    fill_sections(set, {{3.0, c.first, 5, c.first, -5}, {2.0, c.second, 5, c.second, -5}});
    add_line(set.support_zones.add_new_zone_zones("axis"), "axis", {0, 0}, {40, 0});
    set.derive_support_vectors_cross_sections(1.0, 0.01);
    set.find_intersections_cross_sections();
    set.sort_cross_sections();
    set.compute_tables_cross_sections(4, 0.0, 0.0);
    set.directory = dir.path() + "/";
    set.simulation_name = "last";
    set.export_geometry_cross_sections();
    const std::vector<std::string> ptv = lines_of(test::read_file(dir / "last.ptv"));
    ASSERT_EQ(ptv.size(), 41u);  // the count, then nodes 1 to 40
    EXPECT_EQ(lines_of(test::read_file(dir / "last.gtv")).size(), 41u);
    ASSERT_TRUE(std::filesystem::exists(dir / "tv_1_1_40.tv"));
    // Node 40's table is the nearer section's.
    TABULAR_VALUES near = set.cross_section_at(1, "test").table;
    EXPECT_EQ(test::read_file(dir / "tv_1_1_40.tv"), table_text(near, dir / "near.tv"));
  }
}

TEST(ChannelGeometry, RefusedWalks) {
  // A kept section whose support vector has no resampled polyline.
  test::TempDir dir;
  CROSS_SECTIONS set;
  fill_sections(set, {{1.0, 10, 5, 10, -5}});
  add_line(set.support_zones.add_new_zone_zones(), "axis", {0, 0}, {40, 0});
  set.find_intersections_cross_sections();
  set.sort_cross_sections();
  set.compute_tables_cross_sections(4, 0.0, 0.0);
  set.directory = dir.path() + "/";
  set.simulation_name = "none";
  EXPECT_THROW(set.export_geometry_cross_sections(), Error);
  // A section without a profile cannot be exported as a polyline.
  CROSS_SECTIONS empty;
  fill_sections(empty, {{1.0, 10, 5, 10, -5}});
  empty.get_cross_section(1)->reset_vector();
  EXPECT_THROW(empty.export_vectors_cross_sections(dir / "v.vecz"), Error);
}

TEST(ChannelGeometry, FindBanksFromBankPolylines) {
  CROSS_SECTIONS set;
  fill_sections(set, {{0.0, 10, 10, 10, -10}, {0.0, 30, 10, 30, -10}});
  // Only the first trace meets the left bank, twice; none meets the right.
  VECTOR left;
  for (const test::Pt& pt : std::vector<test::Pt>{{0, 5}, {20, 5}, {20, 8}, {0, 8}}) {
    left.add_vertex_xyz_vector(pt.x, pt.y);
  }
  VECTOR right;
  right.add_vertex_xyz_vector(0, -20);
  right.add_vertex_xyz_vector(40, -20);
  set.find_banks_cross_sections(left, right);
  const PROPERTIES_CROSS_SECTION& p1 = set.get_cross_section(1)->properties;
  const PROPERTIES_CROSS_SECTION& p2 = set.get_cross_section(2)->properties;
  EXPECT_DOUBLE_EQ(p1.left_bank.x, 5.0);  // the crossing on the earlier segment
  EXPECT_EQ(left.nb_vertices(), 6);
  EXPECT_EQ(p2.left_bank.x, 0.0);
  EXPECT_EQ(p1.right_bank.x, 20.0);
  EXPECT_EQ(p2.right_bank_crossing, nullptr);
  // Placed: the profile cut to [5, 20].
  set.find_banks_cross_sections(left, right, true);
  EXPECT_EQ(test::xs(*set.get_cross_section(1)).front(), 5.0);
  EXPECT_EQ(set.get_cross_section(1)->properties.left_bank.x, bank_not_set);
}

TEST(ChannelGeometry, SectionsExportedAsPolylines) {
  test::TempDir dir;
  CROSS_SECTIONS set;
  fill_sections(set, {{1.0, 0, 0, 20, 0}, {3.0, 0, 10, 0, 30}});
  auto single = set.get_cross_section(2);
  single->reset_vector();
  single->add_vertex_xyz_vector(4.0, 9.0);
  set.export_vectors_cross_sections(dir / "sections.vecz");
  const std::string text = test::read_file(dir / "sections.vecz");
  EXPECT_NE(text.find("#FALSE#"), std::string::npos);
  ZONES back;
  back.read_zones(dir / "sections.vecz");
  ASSERT_EQ(back.zones.count(), 1);
  ASSERT_EQ(back.zones(1)->vectors.count(), 2);
  const VECTOR& v1 = *back.zones(1)->vectors(1);
  EXPECT_FALSE(v1.used);
  EXPECT_EQ(test::xs(v1), (std::vector<double>{0, 10, 20}));
  const SEGMENT_PTR* n = v1.first();
  for (double z : {5.0, 1.0, 5.0}) {
    EXPECT_EQ(n->vertex->z, z);
    n = n->next;
  }
  // A profile of one vertex: both trace ends at its elevation.
  const VECTOR& v2 = *back.zones(1)->vectors(2);
  EXPECT_EQ(test::ys(v2), (std::vector<double>{10, 30}));
  EXPECT_EQ(v2.first()->vertex->z, 9.0);
  EXPECT_EQ(v2.last()->vertex->z, 9.0);
}

// The skeleton and sections of tests/data/surfaces/channel give 20 node
// tables (10 on each reach); each file in turn replaced by a malformed one
// is refused naming it (a section too deep for its step: naming the
// section), within bounded memory. Every row, and each valid
// file, is a seed of surfaces_channel_geometry_fuzz (the file's position
// first).
TEST(ChannelGeometry, MalformedSkeletonsAndSectionsAreRefusedNamingThem) {
  const char* const names[] = {"skeleton.vec", "sections.sxy"};
  const std::string data = std::string(VOROZO_SOURCE_DIR) + "/tests/data/surfaces/channel/";
  std::vector<std::string> valid;
  for (const char* name : names) valid.push_back(test::read_file(data + name));
  const auto replaced = [&](std::size_t file, const std::string& from, const std::string& to) {
    std::string text = valid[file];
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  test::TempDir dir;
  const auto run = [&] {
    std::filesystem::create_directories(dir / "model");
    CROSS_SECTIONS set;
    set.compute_tabular_values_and_vecz(dir / "model/", "sim", dir / "sections.sxy",
                                        dir / "skeleton.vec", 2.0, 0.01, 4, 0.5, 2.0);
  };
  for (std::size_t f = 0; f < valid.size(); ++f) {
    test::write_file(dir / names[f], valid[f]);
    test::expect_seed("surfaces_channel_geometry_fuzz", std::string("valid ") + names[f],
                      static_cast<char>(f) + valid[f]);
  }
  run();
  EXPECT_EQ(lines_of(test::read_file(dir / "model/sim.gtv")).front(), ftn::list_record(20));

  struct Case {
    std::string name;
    std::size_t file;
    std::string bytes;
    // ArgumentError naming the section or the polyline, not the file: its
    // table, or its resampled polyline, cannot be made.
    bool table_refused = false;
    std::string says = "depth levels";
  };
  const std::vector<Case> cases{
      {"skeleton cut inside a vertex", 0, valid[0].substr(0, 60)},
      {"skeleton vertex count not a number", 0, replaced(0, "       2\n", "       z\n")},
      {"sections announcing more profiles", 1, replaced(1, "           5\n", "           9\n")},
      {"section properties of sixteen values", 1,
       replaced(1, "99999.00000000,    12.00000000,#FALSE#", "99999.00000000,#FALSE#")},
      {"sections cut before their properties", 1, valid[1].substr(0, valid[1].rfind("  5\n"))},
      {"a section a billion steps deep", 1,
       replaced(1, "      10.000000       1.000000", "      10.000000  -500000000.0"), true},
      {"a reach with a mistyped coordinate", 0,
       replaced(0, "      20.000000       0.000000\n", "6000000000.000000       0.000000\n"), true,
       "the polyline \"r1\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t f = 0; f < valid.size(); ++f)
      test::write_file(dir / names[f], f == c.file ? c.bytes : valid[f]);
    test::expect_seed("surfaces_channel_geometry_fuzz", c.name,
                      static_cast<char>(c.file) + c.bytes);
    try {
      run();
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_FALSE(c.table_refused) << e.what();
      EXPECT_EQ(e.file(), dir / names[c.file]) << e.what();
    } catch (const ArgumentError& e) {
      EXPECT_TRUE(c.table_refused) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    EXPECT_REFUSED_WITHIN(test::kMalformedReadBytes, run());
  }
}

}  // namespace
}  // namespace vorozo
