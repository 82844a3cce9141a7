/*
 * Pins the exact text that dumps of mesh, node and border state leave in a parameter file. A
 * fixture gives one node and its border recognisable values, the dump methods put them into a
 * DYNAMIC_LIST_OF_GROUP, and written() turns that list into file text. group(), node_text() and
 * borders_text() build the text it must equal, so key order, number format and tabs are all under
 * test. The dump counters belong to the whole process, so the tests read them first and check only
 * how far they advance.
 */
#include "mesh/state_dumps.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mesh/borders.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"
#include "mesh/support/masked_mesh.hpp"
#include "parameters/param_set.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// Goes through a real file, so the comparison covers the writer's layout too. The text is read
// while the temporary folder still exists.
std::string written(const DYNAMIC_LIST_OF_GROUP& params) {
  test::TempDir dir;
  params.write_param_file(dir / "state.param");
  return test::read_file(dir / "state.param");
}

// One active cell (2, 2) with a node of two unknowns, sources and flags,
// and one shared border of every kind of array on all four sides.
struct DumpedCell {
  // The only '#' is in the middle of a 3 x 3 mask, so cell (2, 2) gets node number 1.
  test::MaskedMesh m{{"...", ".#.", "..."}};
  BORDER_FV_2D border;
  // The border keeps pointers to these two and the node a pointer to the border, so a DumpedCell
  // must stay in place while it is dumped.
  double left = 1.25, right = -2.5;
  DumpedCell() {
    m.mesh.dt = 0.5;
    m.mesh.iteration = 12;
    m.mesh.current_time = 6.0;
    NODE_2D_FV& n = m.node(1);
    n.list_index = 3;
    n.set_celerity(2.5);
    n.position_number = 4;
    n.order_number = 5;
    n.status = 6;
    n.type_of_strong_bc = 2;
    n.cut_cell = true;
    // Enough to turn the "locked" key to -1, although the node's own locked flag is not set here.
    n.marked = true;
    n.wet = true;
    n.nb_borders = 4;
    n.which_update_prop = 1;
    // The order is next value, previous value, estimation. The dump writes the estimation first,
    // so {1, 2, 3} comes out as 3, 1, 2.
    test::set_unknowns(n, {{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}});
    test::set_values(n, FV_NODE_STORE::kSource, {0.125});
    // Keys follow the array's length: two values give rhs1 and rhs2, the single source value above
    // only source1.
    test::set_values(n, FV_NODE_STORE::kRhs, {0.25, 0.375});
    for (const std::int32_t s : {kSideLeft, kSideRight, kSideUpper, kSideLower})
      n.set_side_border(s, &border);
    border.computed_position = 9;
    border.inner_node = 1;
    border.status = 2;
    // The order is left reference, right reference, centre value; the dump shows the values
    // pointed to, 1.25 and -2.5.
    test::set_unknowns(border,
                       {{&left, &right, 0.75}, {nullptr, nullptr, 8.0}});  // empty references
    test::set_values(border, FV_BORDER_STORE::kFluxes, {1.0, 2.0, 3.0});
    test::set_values(border, FV_BORDER_STORE::kCoefficients, {7.0});
  }
};

// The groups as the parameter writer lays them out.
std::string group(const std::string& name) {
  // A number goes straight after the name: "node3" gives " node3 :".
  return " " + name + " :\n";
}

// Only the celerity varies between the dumps compared; the rest mirrors DumpedCell. True flags are
// written as -1, "computed position" shows list_index and "rcm position" shows order_number.
std::string node_text(const char* celerity) {
  return std::string("computed position\t3\t\n") + "celerity\t" + celerity + "\t\n" +
         "position number\t4\t\n"
         "rcm position\t5\t\n"
         "celerity conc\t0.0000000000000000E+00\t\n"
         "status\t6\t\n"
         "type of strong bc\t2\t\n"
         "cut cell\t-1\t\n"
         "has source\t0\t\n"
         "in strip\t0\t\n"
         "locked\t-1\t\n"
         "merged\t0\t\n"
         "nb borders\t4\t\n"
         "to compute\t0\t\n"
         "used\t0\t\n"
         "wet\t-1\t\n"
         "which_update_prop\t1\t\n"
         "estimation unk 1\t3.0000000000000000E+00\t\n"
         "next value unk 1\t1.0000000000000000E+00\t\n"
         "previous value unk 1\t2.0000000000000000E+00\t\n"
         "estimation unk 2\t6.0000000000000000E+00\t\n"
         "next value unk 2\t4.0000000000000000E+00\t\n"
         "previous value unk 2\t5.0000000000000000E+00\t\n"
         "source1\t1.2500000000000000E-01\t\n"
         "rhs1\t2.5000000000000000E-01\t\n"
         "rhs2\t3.7500000000000000E-01\t\n";
}

// Unknown 2's empty references write no left or right key.
const char* const kBorderText =
    "computed position\t9\t\n"
    "inner node\t1\t\n"
    "position number\t0\t\n"
    "rcm position\t0\t\n"
    "splitting index\t0\t\n"
    "status\t2\t\n"
    "type of bc\t0\t\n"
    "which average\t0\t\n"
    "left value unk 1\t1.2500000000000000E+00\t\n"
    "center value unk 1\t7.5000000000000000E-01\t\n"
    "right value unk 1\t-2.5000000000000000E+00\t\n"
    "center value unk 2\t8.0000000000000000E+00\t\n"
    "flux 1\t1.0000000000000000E+00\t\n"
    "flux 2\t2.0000000000000000E+00\t\n"
    "flux 3\t3.0000000000000000E+00\t\n"
    "coefficient 1\t7.0000000000000000E+00\t\n";

// The suffix is the dump's number, or empty for an unnumbered dump. All four groups repeat one
// text because the sides share one border.
std::string borders_text(const std::string& suffix) {
  std::string text;
  for (const char* side : {"left border", "right border", "up border", "down border"}) {
    text += group(side + suffix) + kBorderText;
  }
  return text;
}

TEST(StateDumps, TwoNumberedAndTwoUnnumberedDumpsByteForByte) {
  DumpedCell c;
  // The counters are the process's: the numbers follow what ran before.
  const std::int32_t k = state_dumps_made(StateDumpKind::node);
  // Border groups take their numbers from this counter and node groups from the other, so each
  // needs its own starting value.
  const std::int32_t m = state_dumps_made(StateDumpKind::node_2d);
  DYNAMIC_LIST_OF_GROUP params;
  // Numbering is on when the last argument is left out. This call reaches the node through its
  // cell and makes dump k + 1; the direct call below makes k + 2.
  c.m.mesh.add_state_to_params_mesh_2d_fv(params, 2, 2);
  c.m.node(1).add_state_to_params_node_2d_fv(params);
  EXPECT_EQ(written(params),
            group("mesh") +
                "timestep\t5.0000000000000000E-01\t\n"
                "iterate\t12\t\n"
                "current time\t6.0000000000000000E+00\t\n" +
                group("node" + std::to_string(k + 1)) + node_text("2.5000000000000000E+00") +
                borders_text(std::to_string(m + 1)) + group("node" + std::to_string(k + 2)) +
                node_text("2.5000000000000000E+00") + borders_text(std::to_string(m + 2)));

  // Unnumbered: the second dump's values replace the first's, key by key,
  // and the counters still advance.
  DYNAMIC_LIST_OF_GROUP shared;
  c.m.node(1).add_state_to_params_node_2d_fv(shared, false);
  c.m.node(1).set_celerity(9.0);
  c.m.node(1).add_state_to_params_node_2d_fv(shared, false);
  // Both dumps use the same group names, so one set of groups remains, with celerity 9.0 instead
  // of 2.5.
  EXPECT_EQ(written(shared),
            group("node") + node_text("9.0000000000000000E+00") + borders_text(""));
  // Two numbered and two unnumbered dumps make 4, the one made through the mesh included.
  EXPECT_EQ(state_dumps_made(StateDumpKind::node), k + 4);
  EXPECT_EQ(state_dumps_made(StateDumpKind::node_2d), m + 4);
}

TEST(StateDumps, MissingNodesAndBordersWriteNothingForThem) {
  DumpedCell c;
  DYNAMIC_LIST_OF_GROUP params;
  const std::int32_t k = state_dumps_made(StateDumpKind::node);
  // A cell without a node, and one outside the grid: the mesh rows only.
  c.m.mesh.add_state_to_params_mesh_2d_fv(params, 1, 1, false);
  // The grid is 3 x 3, so both indices are out of range. The "mesh" group is written again under
  // the same name, so its rows appear once.
  c.m.mesh.add_state_to_params_mesh_2d_fv(params, 7, -3, false);
  EXPECT_EQ(state_dumps_made(StateDumpKind::node), k);
  EXPECT_EQ(written(params), group("mesh") +
                                 "timestep\t5.0000000000000000E-01\t\n"
                                 "iterate\t12\t\n"
                                 "current time\t6.0000000000000000E+00\t\n");
  // A node of no unknowns and no borders: "source1" follows "which_update_prop".
  NODE_2D_FV bare;
  test::set_values(bare, FV_NODE_STORE::kSource, {1.5});
  DYNAMIC_LIST_OF_GROUP alone;
  bare.add_state_to_params_node_2d_fv(alone, false);
  const std::string text = written(alone);
  // Searching for both lines as one string shows that no key was written between them.
  EXPECT_NE(text.find("which_update_prop\t0\t\nsource1\t1.5000000000000000E+00\t\n"),
            std::string::npos)
      << text;
  // This finds only unnumbered headers, hence the false above: a numbered one such as "left
  // border1 :" would slip past the search.
  EXPECT_EQ(text.find("border :"), std::string::npos) << text;
  EXPECT_EQ(text.find(" unk "), std::string::npos) << text;
}

}  // namespace
// A cell held by a lock array is dumped as locked, like a marked one.
TEST(StateDumps, LockedKeyShowsLocksAndMarks) {
  const struct {
    bool marked, locked;
    const char* line;
  } cases[] = {{false, false, "locked\t0\t\n"},
               {true, false, "locked\t-1\t\n"},
               {false, true, "locked\t-1\t\n"}};
  for (const auto& c : cases) {
    // A new node and list for each case keep flags and keys of the previous one out of the text.
    NODE_2D_FV node;
    node.marked = c.marked;
    node.locked = c.locked;
    DYNAMIC_LIST_OF_GROUP params;
    node.add_state_to_params_node_2d_fv(params, false);
    const std::string text = written(params);
    // The "in strip" line ties the match to the place in the node group where "locked" must
    // follow.
    EXPECT_NE(text.find(std::string("in strip\t0\t\n") + c.line), std::string::npos) << text;
  }
}

}  // namespace vorozo
