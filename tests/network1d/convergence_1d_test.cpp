// Convergence monitors of the 1-D mesh: designations resolved through the
// mesher's numbers, what each point records, the histories byte for byte
// (overflowing fields included), and the files' malformed inputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "geometry/tree_support.hpp"
#include "network1d/convergence_1d.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/support/network_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::error_text;

// Zone 1: a reach of 3 segments; zone 2: one of 2 joined to it.
struct Monitored {
  test::TestMesh1DFV mesh;
  test::TempDir dir;
  // Zone 2 starts at the point where zone 1 ends, which joins the two reaches. Its bed rises 0, 1,
  // 2 over its vertices, so its two cells have beds 0.5 and 1.5, while zone 1 is flat at 0.
  Monitored() {
    mesh.make_records = true;
    mesh.end_time = 100.0;
    mesh.skeleton.add_new_zone_zones();
    mesh.skeleton.add_new_zone_zones();
    test::add_reach(mesh.skeleton, 1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    test::add_reach(mesh.skeleton, 2, {{3, 0, 0}, {4, 0, 1}, {5, 0, 2}});
    mesh.mesher_1d_fv();
  }
  // Segments are numbered from 1, so s - 1 steps are taken from the first. The walk does not test
  // for the end of the vector: s must lie between 1 and its number of segments.
  const SEGMENT_PTR& segment(std::int32_t z, std::int32_t v, std::int32_t s) const {
    const SEGMENT_PTR* seg = mesh.skeleton.zones(z)->vectors(v)->first();
    for (std::int32_t k = 1; k < s; ++k) seg = seg->next;
    return *seg;
  }
  // alt_index is the number, counted from 1, of the cell that the mesher made from the segment.
  // Looking cells up this way gives the tests an expected pointer that does not come from the
  // monitor's own resolution.
  NODE_1D_FV* cell(std::int32_t z, std::int32_t v, std::int32_t s) const {
    return mesh.nodes.at(static_cast<std::size_t>(segment(z, v, s).alt_index - 1));
  }
  // Returns the full path, which the readers take and which the tests look for in error messages.
  std::string file(const std::string& name, const std::string& text) const {
    test::write_file(dir / name, text);
    return dir / name;
  }
};

TEST(ConvergenceNodes, LevelsAndHistoriesByteForByte) {
  Monitored m;
  m.mesh.end_time = 2e9;  // the histories' span: every entry kept
  CONVERGENCE_NODES_1D set;
  // The second designation runs over two lines; 257 reads as code 1.
  set.read_convergence_nodes_1d(
      m.file("river.cvgn", "3 points\n1 1 2 1 rest ignored\n2 1\n 2 257\n1 1 3 2\nnot read\n") +
          "   ",
      m.mesh);
  ASSERT_EQ(set.number_of_points, 3);
  // The count of 3 ends the reading before the last line, and the words after the first
  // designation are dropped. The spaces appended to the path did not keep the file from being
  // found.
  EXPECT_EQ(set.points,
            (std::vector<NODE_1D_FV*>{m.cell(1, 1, 2), m.cell(2, 1, 2), m.cell(1, 1, 3)}));
  // A code is held in eight bits, so 257 becomes 257 - 256 = 1.
  EXPECT_EQ(set.quantity_codes, (std::vector<std::int8_t>{1, 1, 2}));
  // Writes the water depths straight into the two cells, as no time step is run here. The third
  // point's cell is never set.
  const auto set_levels = [&](double a, double b) {
    *m.cell(1, 1, 2)->section_values()[1] = a;
    *m.cell(2, 1, 2)->section_values()[1] = b;
  };
  // Beds: 0 for zone 1, 1.5 for the second cell of zone 2.
  set_levels(1.25, 0.5);
  EXPECT_DOUBLE_EQ(set.value_at_convergence_node_1d(1), 1.25);
  // Code 1 gives the level, depth plus bed: 0.5 + 1.5 = 2.0.
  EXPECT_DOUBLE_EQ(set.value_at_convergence_node_1d(2), 2.0);
  EXPECT_DOUBLE_EQ(set.value_at_convergence_node_1d(3), 0.0);  // code 2

  // The history already has an entry of zeros at time 0 from the set's creation, so this store
  // adds the second row of the file.
  set.store_values_convergence_nodes_1d(10.0);
  set_levels(2.0, 1.0);
  set.store_values_convergence_nodes_1d(20.0);
  // The second level is 99999 + 1.5 = 100000.5, which needs thirteen characters with six decimals.
  // The field has twelve, so it is filled with asterisks.
  set_levels(3.0, 99999.0);
  set.store_values_convergence_nodes_1d(20.0);  // same time: replaces
  // -9999.500000 takes exactly twelve characters and still fits. The second level is -10001.5 +
  // 1.5 = -10000, which needs thirteen and overflows.
  set_levels(-9999.5, -10001.5);
  // The time column overflows as well: 1000000000.00 has thirteen characters.
  set.store_values_convergence_nodes_1d(1e9);
  set.write_convergence_nodes_1d(m.dir / "river.histn");
  const std::string want =
      "        0.00\t    0.000000\t    0.000000\t    0.000000\t\n"
      "       10.00\t    1.250000\t    2.000000\t    0.000000\t\n"
      "       20.00\t    3.000000\t************\t    0.000000\t\n"
      "************\t-9999.500000\t************\t    0.000000\t\n";
  EXPECT_EQ(test::read_file(m.dir / "river.histn"), want);
  // Writing leaves the set as it was.
  set.write_convergence_nodes_1d(m.dir / "again.histn");
  EXPECT_EQ(test::read_file(m.dir / "again.histn"), want);

  // A first store at time 0 replaces the initial entry; an earlier time
  // overwrites the newest entry.
  set.init_convergence_nodes_1d(1, std::vector<std::int32_t>{1}, std::vector<std::int32_t>{1},
                                std::vector<std::int32_t>{2}, std::vector<std::int32_t>{1}, m.mesh);
  // The set now has one point, the second cell of zone 1, and its earlier history is gone.
  set_levels(0.75, 0.0);
  set.store_values_convergence_nodes_1d(0.0);
  set.store_values_convergence_nodes_1d(30.0);
  set_levels(0.5, 0.0);
  // 25 is earlier than the newest entry at 30, so it takes that entry's place rather than being
  // added after it. The times in the file stay in rising order, 0 and then 25.
  set.store_values_convergence_nodes_1d(25.0);
  set.write_convergence_nodes_1d(m.dir / "restart.histn");
  EXPECT_EQ(test::read_file(m.dir / "restart.histn"),
            "        0.00\t    0.750000\t\n"
            "       25.00\t    0.500000\t\n");
}

TEST(ConvergenceBorders, DischargeOfTheLastStep) {
  Monitored m;
  CONVERGENCE_BORDERS_1D set;
  // Segment 2 designates the border between cells 1 and 2 of the vector;
  // the same border twice is listed twice, averaged once.
  set.read_convergence_borders_1d(m.file("river.cvg", "3\n1 1 2\n1 1 2\n2 1 1\n"), m.mesh);
  ASSERT_EQ(set.number_of_points, 3);
  BORDER_FV_1D* inner = set.points[0];
  EXPECT_EQ(inner, set.points[1]);
  // A segment designates the border at its first vertex, so segment 2 gives the one between cells
  // 1 and 2, and segment 1 of zone 2 gives the one at the junction.
  EXPECT_EQ(inner->position_number, m.segment(1, 1, 2).vertex->id);
  EXPECT_EQ(inner->upstream_node, m.cell(1, 1, 1));
  EXPECT_EQ(inner->downstream_node, m.cell(1, 1, 2));
  EXPECT_EQ(set.points[2]->position_number, m.segment(2, 1, 1).vertex->id);
  // Three designations but two distinct borders.
  EXPECT_EQ(m.mesh.averaged_borders.count, 2);
  // The monitor reads its discharge from the sums of the unknowns, so it has to ask for an average
  // that keeps values as well as fluxes.
  EXPECT_EQ(inner->which_average, kAverageFluxesAndValues);

  // Set by hand, since no step is run. Both of the first two points give 2.5 because they are the
  // same border.
  inner->value_sums()[2] = 2.5;
  EXPECT_DOUBLE_EQ(set.value_at_convergence_border_1d(1), 2.5);
  EXPECT_DOUBLE_EQ(set.value_at_convergence_border_1d(2), 2.5);
  // A border averaged before with a kind that keeps no unknown integrals.
  BORDER_FV_1D* fluxes_only =
      m.mesh.borders.at(static_cast<std::size_t>(m.segment(1, 1, 3).vertex->id - 1));
  // Listed before the set is made, so that the set meets a border that already has a kind of
  // average. That kind must be left as it is.
  m.mesh.averaged_borders.add_border_to_average_list_1d_fv(fluxes_only, kAverageFluxes);
  set.init_convergence_borders_1d(2, std::vector<std::int32_t>{1, 1},
                                  std::vector<std::int32_t>{1, 1}, std::vector<std::int32_t>{3, 2},
                                  m.mesh);
  EXPECT_EQ(set.points[0], fluxes_only);
  EXPECT_EQ(fluxes_only->which_average, kAverageFluxes);
  // With no unknown integrals kept there is nothing to read, and the value is 0.
  EXPECT_DOUBLE_EQ(set.value_at_convergence_border_1d(1), 0.0);
  // The columns follow the order of the designations, segment 3 and then segment 2. The latter
  // still has the 2.5 set above.
  set.store_values_convergence_borders_1d(5.0);
  set.write_convergence_borders_1d(m.dir / "river.hist");
  EXPECT_EQ(test::read_file(m.dir / "river.hist"),
            "        0.00\t    0.000000\t    0.000000\t\n"
            "        5.00\t    0.000000\t    2.500000\t\n");

  // No point: an empty set.
  set.read_convergence_borders_1d(m.file("none.cvg", "0\n"), m.mesh);
  EXPECT_EQ(set.number_of_points, 0);
  EXPECT_TRUE(set.histories.empty());
}

TEST(ConvergenceFiles, MalformedAndOutsideTheSkeleton) {
  // The flag chooses the reader. A point of the nodes' file has a code as its fourth number, so "1
  // 1 1" is complete for borders but cut short for nodes. Records count from 1 with the point
  // count as the first, so point 2 is record 3.
  const struct {
    const char* name;
    bool nodes;
    std::string text;
    const char* message;
  } cases[] = {
      {"empty", true, "", "record 1: the file ends before its point count"},
      {"count not a number", false, "x\n", "record 1:"},
      {"count beyond the file", false, "100000\n1 1 1\n", "more than the file holds"},
      {"short", true, "2\n1 1 1 1\n", "record 3: the file ends before point 2 of 2"},
      {"designation cut", true, "1\n1 1 1\n", "record 2:"},
      {"not a number", false, "1\n1 a 1\n", "record 2:"},
      {"zone outside", false, "1\n3 1 1\n", "record 2: zone 3, vector 1, segment 1: no such zone"},
      {"vector outside", true, "1\n1 2 1 1\n", "no such vector in the zone"},
      {"segment past the end", false, "2\n1 1 1\n1 1 4\n",
       "record 3: zone 1, vector 1, segment 4: the vector has 3 segments"},
      {"segment 0", true, "1\n2 1 0 1\n", "the vector has 2 segments"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Monitored m;
    const std::string path = m.file("bad", c.text);
    CONVERGENCE_NODES_1D nodes;
    CONVERGENCE_BORDERS_1D borders;
    // Both sets start with one valid point, so that a failed read which emptied or partly replaced
    // a set would show in the counts checked at the end of the loop.
    nodes.init_convergence_nodes_1d(1, std::vector<std::int32_t>{1}, std::vector<std::int32_t>{1},
                                    std::vector<std::int32_t>{1}, std::vector<std::int32_t>{1},
                                    m.mesh);
    borders.init_convergence_borders_1d(1, std::vector<std::int32_t>{1},
                                        std::vector<std::int32_t>{1}, std::vector<std::int32_t>{1},
                                        m.mesh);
    const std::string what = error_text([&] {
      if (c.nodes) {
        nodes.read_convergence_nodes_1d(path, m.mesh);
      } else {
        borders.read_convergence_borders_1d(path, m.mesh);
      }
    });
    // The message has to name the file as well as the record at fault.
    EXPECT_NE(what.find(path), std::string::npos) << what;
    EXPECT_NE(what.find(c.message), std::string::npos) << what;
    // The sets stay as they were.
    EXPECT_EQ(nodes.number_of_points, 1);
    EXPECT_EQ(borders.number_of_points, 1);
  }
  Monitored m;
  CONVERGENCE_NODES_1D set;
  EXPECT_THROW(set.read_convergence_nodes_1d(m.dir / "missing.cvgn", m.mesh), IoError);
  // Designations given directly are checked too. There is no file to point at, so the message
  // gives the place in the list, counted from 1: the second asks for segment 9 of a vector with 3.
  EXPECT_NE(error_text([&] {
              set.init_convergence_nodes_1d(
                  2, std::vector<std::int32_t>{1, 1}, std::vector<std::int32_t>{1, 1},
                  std::vector<std::int32_t>{1, 9}, std::vector<std::int32_t>{1, 1}, m.mesh);
            }).find("designation 2 (zone 1, vector 1, segment 9"),
            std::string::npos);
}

// Reading a designation file is separate from resolving it: these functions take no mesh, so
// places that the skeleton does not have, such as zone -5, are read and written like any other.
TEST(ConvergenceFiles, DesignationsReadBackAsWritten) {
  Monitored m;
  for (const bool codes : {false, true}) {
    // With codes, the second designation runs over two lines: zone -5, vector 6, segment 7, code
    // 8. Without them, commas separate as blanks do, and the final 7 lies beyond the three numbers
    // of a designation.
    const ConvergenceDesignations first = read_convergence_file_1d(
        m.file("d", codes ? "2\n1 2 3 4\n-5 6\n7 8\n" : "2\n1,2,3\n4 5 6 7\n"), codes);
    write_convergence_file_1d(m.dir / "again", first, codes);
    const ConvergenceDesignations again = read_convergence_file_1d(m.dir / "again", codes);
    // Stops the test here if the count is wrong, since the loop below indexes both entries.
    ASSERT_EQ(again.places.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(again.places[i].zone, first.places[i].zone);
      EXPECT_EQ(again.places[i].vector, first.places[i].vector);
      EXPECT_EQ(again.places[i].segment, first.places[i].segment);
    }
    EXPECT_EQ(again.codes, first.codes);
  }
}

}  // namespace
}  // namespace vorozo
