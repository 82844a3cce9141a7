// The 1-D cell: time levels, its section storage, its state dump into
// parameter groups, and the releases of cells and of the whole mesh.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "mesh/state_dumps.hpp"
#include "network1d/border_fv_1d.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"
#include "network1d/support/network_support.hpp"
#include "parameters/param_set.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

TEST(Cell1D, ResetAndShiftOfTheTimeLevels) {
  test::TestMesh1DFV mesh;
  test::make_cells(mesh, 1);
  NODE_1D_FV& cell = *mesh.nodes[0];
  // The span refers to the cell's own storage: values set through it are what the cell's methods
  // work on, and their results are read back through it.
  const std::span<UNKNOWNS_NODE> u = cell.unknowns();
  ASSERT_EQ(u.size(), 3U);
  // next (accumulated), previous (start), estimation (current)
  u[0] = {9.0, 1.0, 7.0};
  u[1] = {9.0, 2.0, 7.0};
  u[2] = {9.0, 3.0, 7.0};
  cell.reset_accumulators_node_fv();
  EXPECT_EQ(u[0].next_value, 1.0);  // the bed's accumulator is its start
  EXPECT_EQ(u[1].next_value, 0.0);
  EXPECT_EQ(u[2].next_value, 0.0);
  // The current level restarts from the start level, so the 7 in each unknown is replaced by 1, 2
  // and 3.
  for (const UNKNOWNS_NODE& v : u) EXPECT_EQ(v.estimation, v.previous_value);

  u[0].next_value = 5.0;
  u[1].next_value = 4.0;
  u[2].next_value = -6.0;
  // For the two unknowns after the bed, the accumulated value becomes both the start and the
  // current level and the accumulator returns to 0: 4 and -6 move over from the lines above.
  cell.shift_time_levels_node_1d_fv();
  EXPECT_EQ(u[0].previous_value, 1.0);  // the bed is left alone
  EXPECT_EQ(u[0].next_value, 5.0);
  for (std::size_t k = 1; k < 3; ++k) {
    EXPECT_EQ(u[k].next_value, 0.0);
    EXPECT_EQ(u[k].previous_value, k == 1 ? 4.0 : -6.0);
    EXPECT_EQ(u[k].estimation, u[k].previous_value);
  }
}

TEST(Cell1D, SectionStorageIsAttachedOnce) {
  test::TestMesh1DFV mesh;
  mesh.start_nodes_1d_fv(3);
  mesh.make_nodes_1d_fv<test::TestNode1D>(1, 3);
  NODE_1D_FV& tabulated = *mesh.nodes[0];
  // The arguments are the number of links, the table flag and the number of columns of the table.
  // The links start out null, and the caller points them at values.
  tabulated.attach_section_node_1d_fv(4, 1, 4);
  ASSERT_NE(tabulated.section_table, nullptr);
  EXPECT_EQ(tabulated.section_table->nb_columns, 4);
  EXPECT_EQ(tabulated.section_values().size(), 4U);
  for (double* link : tabulated.section_values()) EXPECT_EQ(link, nullptr);
  // Again: the table and the links stay.
  TABULAR_VALUES* table = tabulated.section_table;
  double value = 0.0;
  tabulated.section_values()[0] = &value;
  // The second call asks for 6 links and 3 columns, but the cell keeps its 4 links, its table and
  // the pointer just set. Attaching again must not drop links already in use.
  tabulated.attach_section_node_1d_fv(6, 1, 3);
  EXPECT_EQ(tabulated.section_table, table);
  EXPECT_EQ(tabulated.section_values().size(), 4U);
  EXPECT_EQ(tabulated.section_values()[0], &value);

  // No table for a flag of 0 or less; a count other than the mesh's, or
  // none.
  NODE_1D_FV& six = *mesh.nodes[1];
  six.attach_section_node_1d_fv(6, 0, 3);
  EXPECT_EQ(six.section_table, nullptr);
  EXPECT_EQ(six.section_values().size(), 6U);
  NODE_1D_FV& none = *mesh.nodes[2];
  none.attach_section_node_1d_fv(0, -1, 3);
  EXPECT_TRUE(none.section_values().empty());

  // The reals a cell owns behind its links, one per section value.
  EXPECT_NE(six.own_section_value(4), nullptr);
  EXPECT_NE(six.own_section_value(1), tabulated.own_section_value(1));
  // This cell has six links, yet a fifth own real is refused: the number of own reals does not
  // grow with a link count passed to the attach call.
  EXPECT_THROW(six.own_section_value(5), ArgumentError);
  test::TestNode1D alone;
  // A cell that was not made through a mesh cannot attach a section, and the call throws.
  EXPECT_THROW(alone.attach_section_node_1d_fv(4, 1, 3), ArgumentError);
}

// The groups of a written parameter set, in order.
std::vector<std::string> group_names(const DYNAMIC_LIST_OF_GROUP& params) {
  // The names are taken from the written file, so the tests see the groups and their order as a
  // reader of the file would.
  test::TempDir dir;
  params.write_param_file(dir / "state.param");
  std::vector<std::string> names;
  const std::string text = test::read_file(dir / "state.param");
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    // A group header starts with a space and ends with a space and a colon; more than 3 characters
    // means that the name is not empty.
    if (line.size() > 3 && line.front() == ' ' && line.ends_with(" :")) {
      // Three characters are framing, one before the name and two after it: " node1 :" has 8, so 5
      // are taken from position 1, giving "node1".
      names.push_back(line.substr(1, line.size() - 3));
    }
    // A last line without a newline must end the loop here: adding 1 to npos would wrap to 0 and
    // scan the text again without end.
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return names;
}

TEST(Cell1D, DumpWritesTheCellThenItsTwoBordersAndCounts) {
  test::TestMesh1DFV mesh;
  test::make_reach(mesh, 2, 3.0);
  NODE_1D_FV& cell = *mesh.nodes[0];
  cell.list_index = 4;
  cell.upstream_border->computed_position = 8;
  cell.downstream_border->computed_position = 9;
  // Other tests in the same program may have dumped cells already, so the expected numbers are
  // relative to the counts found here. The two kinds count separately, and k and m may differ.
  const std::int32_t k = state_dumps_made(StateDumpKind::node);
  const std::int32_t m = state_dumps_made(StateDumpKind::node_1d);
  DYNAMIC_LIST_OF_GROUP params;
  cell.add_state_to_params_node_1d_fv(params);
  cell.add_state_to_params_node_1d_fv(params);
  const std::string n1 = std::to_string(m + 1);
  const std::string n2 = std::to_string(m + 2);
  EXPECT_EQ(group_names(params),
            (std::vector<std::string>{"node" + std::to_string(k + 1), "left border" + n1,
                                      "right border" + n1, "node" + std::to_string(k + 2),
                                      "left border" + n2, "right border" + n2}));
  EXPECT_EQ(state_dumps_made(StateDumpKind::node_1d), m + 2);
  EXPECT_EQ(state_dumps_made(StateDumpKind::node), k + 2);
  // The upstream border is the left one; the cell's own fields first.
  const auto computed_position = [&](const std::string& group) {
    // The start value of -1 is none of the expected positions, so a parameter that is not found
    // cannot pass for a right answer.
    std::int32_t v = -1;
    params.get_integer_param_or_default("computed position", group, v);
    return v;
  };
  EXPECT_EQ(computed_position("left border" + n1), 8);
  EXPECT_EQ(computed_position("right border" + n1), 9);
  // The cell's list_index is written under the same parameter name as the borders'
  // computed_position; only the group tells them apart.
  EXPECT_EQ(computed_position("node" + std::to_string(k + 1)), 4);

  // Unnumbered, and a cell without its upstream border: that group is not
  // written; the counters still count.
  cell.upstream_border = nullptr;
  DYNAMIC_LIST_OF_GROUP plain;
  cell.add_state_to_params_node_1d_fv(plain, false);
  EXPECT_EQ(group_names(plain), (std::vector<std::string>{"node", "right border"}));
  EXPECT_EQ(state_dumps_made(StateDumpKind::node_1d), m + 3);
}

TEST(Cell1D, ReleaseForgetsItsLinksAndKeepsWhatTheyDesignate) {
  test::TestMesh1DFV mesh;
  // Set before the reach is built, so that its cells get a section table for the release to
  // forget.
  mesh.section_table_option = 1;
  test::make_reach(mesh, 2, 3.0);
  NODE_1D_FV& cell = *mesh.nodes[1];
  // The border and the table are noted before the release, since afterwards the cell no longer
  // leads to them.
  BORDER_FV_1D* up = cell.upstream_border;
  TABULAR_VALUES* table = cell.section_table;
  ASSERT_NE(table, nullptr);
  cell.release_node_1d_fv();
  EXPECT_EQ(cell.mesh, nullptr);
  EXPECT_EQ(cell.upstream_border, nullptr);
  EXPECT_EQ(cell.downstream_border, nullptr);
  EXPECT_EQ(cell.section_table, nullptr);
  EXPECT_TRUE(cell.section_values().empty());
  EXPECT_TRUE(cell.unknowns().empty());
  EXPECT_FALSE(cell.holds(FV_NODE_STORE::kAuxiliary));
  // What the links designated lives on: the border, its other cell, the
  // table the mesh holds.
  EXPECT_EQ(up->downstream_node, &cell);
  EXPECT_EQ(up->upstream_node, mesh.nodes[0]);
  // Writing to the table shows that it is still there after the cell has let go of it.
  table->nb_rows = 3;
  cell.release_node_1d_fv();  // a second release finds nothing to do
  EXPECT_EQ(cell.mesh, nullptr);
}

// A cell class that counts its destructions.
int destroyed = 0;
class Tracked final : public test::TestNode1D {
 public:
  // The mesh holds its cells as NODE_1D_FV, so the count rises only if the destructor is reached
  // through that base class.
  ~Tracked() override { ++destroyed; }
};

TEST(Mesh1DRelease, WithoutJunctionsAndWithEmptyTableEntries) {
  test::TestMesh1DFV mesh;
  mesh.section_table_option = 1;
  // Five entries, but only cells 1 to 3 are made below, so the last two stay null and the release
  // has to step over them.
  mesh.start_nodes_1d_fv(5);
  mesh.make_nodes_1d_fv<Tracked>(1, 2);  // entries 3 to 5 never filled
  mesh.make_nodes_1d_fv<test::TestNode1D>(3, 1);
  for (std::int32_t k = 1; k <= 3; ++k) {
    NODE_1D_FV& cell = *mesh.nodes[static_cast<std::size_t>(k - 1)];
    cell.attach_section_node_1d_fv(4, 1, 3);
    cell.allocate_unknowns_node_fv();
  }
  mesh.start_borders_1d_fv(2);
  mesh.make_borders_1d_fv<test::TestBorder1D>(1, 2);
  for (std::int32_t k = 1; k <= 2; ++k)
    mesh.borders[static_cast<std::size_t>(k - 1)]->prepare_border_fv_1d(mesh, k);
  // Only the first border gets its cells; the second stays unlinked, so the release also meets a
  // border without neighbours.
  mesh.borders[0]->link_nodes_border_fv_1d(mesh.nodes[0], mesh.nodes[1]);
  mesh.reaches.resize(2);
  mesh.reaches[0].first_node = mesh.nodes[0];
  mesh.number_of_reaches = 2;
  mesh.generic_tables.resize(1);
  mesh.zones_of_influence = std::make_unique<ZONES>();
  init_dynamic_list_of_nodes_1d_fv(mesh.computed_nodes);
  mesh.computed_nodes.add_node_to_counted_list_1d_fv(mesh.nodes[0]);
  ASSERT_TRUE(mesh.junctions.empty());

  // The counter is shared by the whole program and is set back just before the release it
  // measures.
  destroyed = 0;
  mesh.deallocate_mesh_1d_fv();
  // Cells 1 and 2 are of the counting class; cell 3 is a plain test cell and does not show here.
  EXPECT_EQ(destroyed, 2);  // each cell once
  EXPECT_TRUE(mesh.reaches.empty());
  EXPECT_EQ(mesh.number_of_reaches, 0);
  EXPECT_TRUE(mesh.generic_tables.empty());
  EXPECT_TRUE(mesh.nodes.empty());
  EXPECT_TRUE(mesh.borders.empty());
  EXPECT_EQ(mesh.computed_nodes.count, 0);
  EXPECT_FALSE(mesh.computed_nodes.has_storage());
  EXPECT_EQ(mesh.zones_of_influence, nullptr);
  EXPECT_EQ(mesh.node_values.rows(), 0);
  EXPECT_EQ(mesh.border_values.rows(), 0);
  // Twice: nothing left to release.
  mesh.deallocate_mesh_1d_fv();
  EXPECT_EQ(destroyed, 2);
  // The mesh can be built again.
  test::make_reach(mesh, 3, 1.0);
  EXPECT_EQ(mesh.nodes.size(), 3U);
}

TEST(Mesh1DRelease, MakingTheCellsAgainEmptiesWhatReferredToTheOldOnes) {
  test::TestMesh1DFV mesh;
  // Three cells in a row have four borders, so index 3 is the last one used below.
  test::make_reach(mesh, 3, 1.0);
  mesh.reaches.resize(1);
  mesh.reaches[0].first_node = mesh.nodes[0];
  mesh.junctions.resize(1);
  mesh.junctions[0].connections = {mesh.borders[0]};
  init_dynamic_list_of_nodes_1d_fv(mesh.computed_nodes);
  init_dynamic_list_of_borders_1d_fv(mesh.averaged_borders);
  mesh.computed_nodes.add_node_to_counted_list_1d_fv(mesh.nodes[1]);
  mesh.averaged_borders.add_border_to_average_list_1d_fv(mesh.borders[1], 1);
  mesh.downstream_bc_border = mesh.borders[3];
  // Starting the cell table again on a built mesh destroys the old cells. Reaches, junctions,
  // lists and the boundary link all point at cells or borders that go, so each must be emptied or
  // its pointer would dangle.
  mesh.start_nodes_1d_fv(2);
  // The reach and junction records stay, their links emptied.
  ASSERT_EQ(mesh.reaches.size(), 1U);
  EXPECT_EQ(mesh.reaches[0].first_node, nullptr);
  ASSERT_EQ(mesh.junctions.size(), 1U);
  EXPECT_EQ(mesh.junctions[0].connections[0], nullptr);
  EXPECT_EQ(mesh.computed_nodes.count, 0);
  EXPECT_EQ(mesh.averaged_borders.count, 0);
  EXPECT_EQ(mesh.downstream_bc_border, nullptr);
  // The borders go too, since they link the old cells; they have to be made again after the new
  // cells.
  EXPECT_TRUE(mesh.borders.empty());
  EXPECT_EQ(mesh.nodes, (std::vector<NODE_1D_FV*>{nullptr, nullptr}));
  // A number outside the table or made already is refused.
  EXPECT_THROW(mesh.make_nodes_1d_fv<test::TestNode1D>(2, 2), ArgumentError);
  mesh.make_nodes_1d_fv<test::TestNode1D>(2, 1);
  EXPECT_THROW(mesh.make_nodes_1d_fv<test::TestNode1D>(2, 1), ArgumentError);
  // Cell numbers start at 1, so 0 is outside the table.
  EXPECT_THROW(mesh.make_nodes_1d_fv<test::TestNode1D>(0, 1), ArgumentError);
}

TEST(Mesh1D, UpdateFromParametersChangesNothing) {
  test::TestMesh1DFV mesh;
  test::make_reach(mesh, 2, 1.5);
  mesh.steady_state = 1;
  mesh.dt = 0.25;
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("Time");
  set.add_double_param_group(9.0, "Maximum time");
  // An arbitrary value that the call must leave as it is, since it reports no result through the
  // pointer.
  std::int32_t result = 17;
  // A snapshot of settings, sizes and cell values as doubles, so that one comparison before and
  // after covers them together.
  const auto fields = [](const MESH_1D_FV& m) {
    return std::vector<double>{m.dt,
                               m.end_time,
                               m.max_froude,
                               static_cast<double>(m.steady_state),
                               static_cast<double>(m.unknown_count),
                               static_cast<double>(m.reconstruction),
                               static_cast<double>(m.nodes.size()),
                               m.nodes[0]->unknowns()[1].previous_value,
                               *m.nodes[0]->section_values()[3],
                               static_cast<double>(m.parameters.count()),
                               static_cast<double>(m.iteration)};
  };
  const std::vector<double> before = fields(mesh);
  mesh.update_from_parameters(&set, &result);
  // Called without arguments as well, which must change nothing either.
  mesh.update_from_parameters();
  EXPECT_EQ(fields(mesh), before);
  EXPECT_EQ(result, 17);
  EXPECT_FALSE(set.all_params_read());  // the set was not read
}

TEST(Mesh1D, DefaultsOfTheSettingsAndTheAbsentBorderBetweenPoints) {
  test::TestMesh1DFV mesh;
  EXPECT_EQ(mesh.scheme_code(2), 3);
  EXPECT_EQ(mesh.scheme_code(kNodeUpdateSelector), 1);
  EXPECT_EQ(mesh.scheme_code(kBorderUpdateSelector), 4);
  EXPECT_EQ(mesh.scheme_code(kMomentumFluxSelector), 6);
  EXPECT_EQ(mesh.scheme_code(kFrictionSelector), 1);
  // A selector without a setting gives 0 and does not throw.
  EXPECT_EQ(mesh.scheme_code(17), 0);
  // The same address, not just equal values: the sizes are the mesh's own base part, so later
  // changes to the mesh are seen through the reference.
  EXPECT_EQ(&mesh.fv_model_sizes(), static_cast<const FV_MODEL_SIZES*>(&mesh));
  EXPECT_EQ(mesh.fv_node_store(), &mesh.node_values);
  VERTEX p;
  p.init_vertex(1.0, 2.0);
  EXPECT_EQ(mesh.border_between_points_1d_fv(p, p), nullptr);
}

}  // namespace
}  // namespace vorozo
