// Nodes: value arrays of the finite-difference nodes, the arrays a
// finite-volume node takes from its mesh's sizes, and the strong boundary
// condition read through a tabulated relation (checked against numpy).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "mesh/nodes.hpp"
#include "mesh/support/fd_grid_support.hpp"
#include "mesh/support/mesh_support.hpp"
#include "parameters/tabular_values.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// Exercises grid nodes at three levels: the value arrays, links and owner of finite-difference
// nodes, the arrays a finite-volume node sizes from its mesh, and the imposed boundary value.
// FvMeshFixture fills in the mesh's sizes and points its node at that mesh, which has to happen
// before the node allocates. StrongBcFixture builds on it: it allocates the unknowns, marks them
// with distinct numbers and attaches a small relation table. The tests then change one setting,
// call the method, and check both what changed and what had to stay.
TEST(FiniteDifferenceNode, AllocateValuesReplacesOrKeeps) {
  struct Case {
    const char* name;
    std::vector<double> before;  // empty: no array
    std::int32_t n_real;
    bool keep;
    std::vector<double> after;
    std::int32_t count;
  };
  // A count of 0 or below leaves the array alone, whatever keep says. Above 0 the array gets
  // exactly that size; keep copies the part common to both, so 1 to 5 grown to 8 ends in three
  // zeros, and without keep nothing of the old values remains.
  const Case cases[] = {
      {"fresh, 3", {}, 3, false, {0, 0, 0}, 3},
      {"0 changes nothing", {1, 2}, 0, false, {1, 2}, 2},
      {"negative changes nothing", {1, 2}, -4, true, {1, 2}, 2},
      {"without keep: zeros", {1, 2, 3, 4, 5}, 3, false, {0, 0, 0}, 3},
      {"keep, shorter", {1, 2, 3, 4, 5}, 3, true, {1, 2, 3}, 3},
      {"keep, longer", {1, 2, 3, 4, 5}, 8, true, {1, 2, 3, 4, 5, 0, 0, 0}, 8},
      {"keep on no array", {}, 2, true, {0, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NODE_2D_FD node;
    node.allocate_values_node_2d_fd(0, 2);
    // 4 and 5 mark the integer array, so that a later call which resized or zeroed it would show.
    test::set_integers(node, {4, 5});
    // Skipped for an empty list, so that those cases start from a node without real values.
    if (!c.before.empty()) test::set_reals(node, c.before);
    // nullopt leaves the integer count out of the request; only the real array is under test here.
    node.allocate_values_node_2d_fd(c.n_real, std::nullopt, c.keep);
    EXPECT_EQ(test::values(node.real_values()), c.after);
    EXPECT_EQ(node.nb_real_values(), c.count);
    // The integer array is not asked for: untouched.
    EXPECT_EQ(test::values(node.integer_values()), (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(node.nb_integer_values(), 2);
  }
  // The reverse case on a new node: 0 reals make no array, while the 3 integers asked for start at
  // 0.
  NODE_2D_FD node;
  node.allocate_values_node_2d_fd(0, 3);
  EXPECT_TRUE(node.real_values().empty());
  EXPECT_EQ(test::values(node.integer_values()), (std::vector<std::int32_t>{0, 0, 0}));
}

// A grid's set-up writes millions of these records into fresh memory.
TEST(FiniteDifferenceNode, RecordsStayUnder100Bytes) {
  // The bound is strict, so a record of exactly 100 bytes fails. A field added to either node type
  // counts against it.
  EXPECT_LT(sizeof(NODE_2D_FD), 100u);
  EXPECT_LT(sizeof(NODE_3D_FD), 100u);
}

// Links are references through the node's store: nodes made alone, a
// grid's nodes and nodes of two grids link one another either way, and a
// link set again or cleared reads back as set.
TEST(FiniteDifferenceNode, LinksReachNodesInAnyStore) {
  // Two grids mean two stores, so the links below can cross from one store to another and to nodes
  // that belong to neither.
  const auto grid = test::built_grid(3, 2, 1.0, 1.0, 0.0, 0.0, [](int, int) { return true; });
  const auto other = test::built_grid(2, 2, 1.0, 1.0, 0.0, 0.0, [](int, int) { return true; });
  NODE_2D_FD a;
  NODE_2D_FD b;
  // The value-initialised array is four null pointers: a new node has no neighbour in the four
  // directions.
  EXPECT_EQ(a.neighbours(), (std::array<NODE_2D_FD*, 4>{}));
  a.set_neighbour(NODE_2D_FD::kEast, &b);
  b.set_neighbour(NODE_2D_FD::kWest, &a);
  EXPECT_EQ(a.neighbour(NODE_2D_FD::kEast), &b);
  EXPECT_EQ(b.neighbour(NODE_2D_FD::kWest), &a);
  // Linking takes no values and no grid.
  EXPECT_TRUE(a.real_values().empty());
  EXPECT_EQ(a.owner(), nullptr);

  // Column 3 is the last of this 3 by 2 grid, so the node has a west neighbour from the grid's own
  // construction.
  NODE_2D_FD* g = grid->node(grid->node_at_ij(3, 1));
  NODE_2D_FD* west = g->neighbour(NODE_2D_FD::kWest);
  // Stops here on null: west is put back into the links and compared below, and two nulls would
  // compare equal without showing a link.
  ASSERT_NE(west, nullptr);
  NODE_2D_FD* h = other->node(1);
  // The second round writes the same links over existing ones, which must read back no differently
  // from the first time.
  for (int round = 0; round < 2; ++round) {
    // One node gets links of three origins at once: its own grid, a node alone, and two nodes of
    // the other grid. neighbours() must return them in the order given.
    g->set_neighbours({west, &a, other->node(2), h});
    a.set_neighbour(NODE_2D_FD::kNorth, g);
    h->set_neighbour(NODE_2D_FD::kSouth, g);
    EXPECT_EQ(g->neighbours(), (std::array<NODE_2D_FD*, 4>{west, &a, other->node(2), h}));
    EXPECT_EQ(a.neighbour(NODE_2D_FD::kNorth), g);
    EXPECT_EQ(a.neighbour(NODE_2D_FD::kEast), &b);
    EXPECT_EQ(h->neighbour(NODE_2D_FD::kSouth), g);
  }
  // Clearing one direction must not disturb the others: west, given first in the list, is still
  // read back under kWest.
  g->set_neighbour(NODE_2D_FD::kEast, nullptr);
  EXPECT_EQ(g->neighbour(NODE_2D_FD::kEast), nullptr);
  EXPECT_EQ(g->neighbour(NODE_2D_FD::kWest), west);
  // Links across grids do not move a node: each keeps the owner it was built with.
  EXPECT_EQ(g->owner(), grid.get());
  EXPECT_EQ(h->owner(), other.get());
}

// A reference names a row: the grid's block of records resolves it by
// address until another node takes the row.
TEST(FiniteDifferenceNode, LinksFollowTheNodeOfTheirRow) {
  const auto grid = test::built_grid(3, 1, 1.0, 1.0, 0.0, 0.0, [](int, int) { return true; });
  NODE_2D_FD* first = grid->node(grid->node_at_ij(1, 1));
  NODE_2D_FD* second = grid->node(grid->node_at_ij(2, 1));
  // The starting state the test depends on: the grid itself linked the second node to the first.
  ASSERT_EQ(second->neighbour(NODE_2D_FD::kWest), first);
  NODE_2D_FD other;
  // The new node takes over the first one's row. The link held by the second node is not written
  // again, yet its west neighbour is now the new node.
  other.place_in_store(grid->node_values, first->store_row());
  EXPECT_EQ(second->neighbour(NODE_2D_FD::kWest), &other);
  // The east link names another row, so the replacement leaves it as it was.
  EXPECT_EQ(second->neighbour(NODE_2D_FD::kEast), grid->node(grid->node_at_ij(3, 1)));
  EXPECT_EQ(other.owner(), grid.get());
}

// A node's grid is its store's: a node alone given a grid takes a row there
// (its values go with the grid's), one of a grid's store is refused another
// grid, and a node linked alone keeps its links when given a grid.
TEST(FiniteDifferenceNode, OwnerIsTheStoresGrid) {
  const auto grid = test::built_grid(2, 2, 1.0, 1.0, 0.0, 0.0, [](int, int) { return true; });
  const auto other = test::built_grid(2, 2, 1.0, 1.0, 0.0, 0.0, [](int, int) { return true; });
  NODE_2D_FD alone;
  alone.set_owner(grid.get());
  EXPECT_EQ(alone.owner(), grid.get());
  EXPECT_EQ(alone.store(), &grid->node_values);
  // Giving the same grid again is accepted; only a different grid makes the next call throw.
  alone.set_owner(grid.get());
  EXPECT_THROW(alone.set_owner(other.get()), ArgumentError);
  EXPECT_THROW(grid->node(1)->set_owner(other.get()), ArgumentError);
  // The refused call must leave the node with its first grid.
  EXPECT_EQ(grid->node(1)->owner(), grid.get());

  // The link is set while the node has no grid, so set_owner has to carry it along when the node
  // takes a row in the grid's store.
  NODE_2D_FD linked;
  NODE_2D_FD next;
  linked.set_neighbour(NODE_2D_FD::kNorth, &next);
  linked.set_owner(other.get());
  EXPECT_EQ(linked.owner(), other.get());
  EXPECT_EQ(linked.neighbour(NODE_2D_FD::kNorth), &next);
  // A reset may move the node to another grid, where set_owner on a node that already has one
  // throws.
  linked.reset_node_2d_fd(grid.get());
  EXPECT_EQ(linked.owner(), grid.get());
}

TEST(FiniteDifferenceNode, ThreeDimensionalNodesLinkAlone) {
  // Node 0 is the centre and nodes 1 to 6 its neighbours, so direction d must give nodes[d + 1];
  // direction 4, for example, gives nodes[5].
  std::array<NODE_3D_FD, 7> nodes;
  NODE_3D_FD& centre = nodes[0];
  // Reading a direction before a link is set gives null and needs no set-up.
  EXPECT_EQ(centre.neighbour(4), nullptr);
  for (int d = 0; d < 6; ++d) centre.set_neighbour(d, &nodes[static_cast<std::size_t>(d) + 1]);
  nodes[2].set_neighbour(0, &centre);
  for (int d = 0; d < 6; ++d) {
    EXPECT_EQ(centre.neighbour(d), &nodes[static_cast<std::size_t>(d) + 1]) << d;
  }
  EXPECT_EQ(nodes[2].neighbour(0), &centre);
  EXPECT_EQ(nodes[2].neighbour(1), nullptr);
  // An empty initialiser is six null pointers, so this one call clears the six directions.
  centre.set_neighbours({});
  EXPECT_EQ(centre.neighbours(), (std::array<NODE_3D_FD*, 6>{}));
  // The index is set before the flag and read after it, to show that setting the flag leaves the
  // index alone.
  centre.index_k = 4;
  centre.set_linked(true);
  EXPECT_EQ(centre.index_k, 4);
  EXPECT_TRUE(centre.linked());
  EXPECT_FALSE(nodes[1].linked());
}

// The node holds a plain pointer to the mesh. Members are destroyed in reverse order, so with the
// mesh declared first the node goes before the mesh it points to.
struct FvMeshFixture : ::testing::Test {
  test::TestMesh2DFV mesh;
  NODE_2D_FV node;
  void SetUp() override {
    // The sizes differ from one another so that a mixed-up pair shows: 4 unknowns, 3 auxiliary
    // values, 2 right-hand side terms, 5 source terms and 6 risk values.
    mesh.unknown_count = 4;
    mesh.node_value_count = 3;
    mesh.node_array_size_a = 2;
    mesh.node_array_size_b = 5;
    mesh.extra_node_value_count = 6;
    node.mesh = &mesh;
  }
};

TEST_F(FvMeshFixture, UnknownsFollowTheMeshSettings) {
  struct Case {
    const char* name;
    std::int8_t unknowns;
    std::int8_t extra_flag;
    bool shields;
    std::size_t risk;
    std::vector<double> additional;
  };
  // The extra flag gives the 6 risk values for mode 1 alone. The Shields setting adds four values
  // that start with 2.65, and it does not depend on the risk mode being set.
  const Case cases[] = {
      {"plain", 4, 0, false, 0, {}},
      {"risk mode 1", 4, 1, false, 6, {}},
      {"risk mode 2: none", 4, 2, false, 0, {}},
      {"Shields", 4, 0, true, 0, {2.65, 0, 0, 0}},
      {"no unknowns", 0, 0, false, 0, {}},
      {"negative count", -3, 0, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mesh.unknown_count = c.unknowns;
    mesh.extra_values_flag = c.extra_flag;
    mesh.compute_shields = c.shields;
    // A new node for each case: the mesh's settings are read when the allocation runs, and arrays
    // left from the case before would hide a missing one.
    NODE_2D_FV n;
    n.mesh = &mesh;
    n.allocate_unknowns_node_2d_fv();
    EXPECT_EQ(n.unknowns().size(), array_size(c.unknowns));
    for (const UNKNOWNS_NODE& u : n.unknowns()) {
      EXPECT_EQ(u.next_value, 0.0);
      EXPECT_EQ(u.previous_value, 0.0);
      EXPECT_EQ(u.estimation, 0.0);
    }
    // The 3 auxiliary values come from a size of their own, so they are there even for the cases
    // with no unknowns.
    EXPECT_EQ(test::values(n.auxiliary_values()), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(n.risk_values().size(), c.risk);
    EXPECT_EQ(test::values(n.additional_values()), c.additional);
  }
}

// A node whose accumulator reset is observed.
class ResetCountingNode final : public NODE_2D_FV {
 public:
  // Stays 0 unless the allocation reaches the override, which needs the reset to be called as a
  // virtual method.
  int resets = 0;
  // Counts first, then hands over to the base class so that the accumulators are still reset.
  void reset_accumulators_node_fv() override {
    ++resets;
    NODE_2D_FV::reset_accumulators_node_fv();
  }
};

TEST_F(FvMeshFixture, AccumulatorsAreResetForTurbulenceKindsAndLinearReconstruction) {
  struct Case {
    const char* name;
    std::int8_t turbulence;
    std::int32_t kind;
    std::int8_t reconstruction;
    int resets;
  };
  // Model kind 1 with reconstruction 1 and no turbulence is the base case with no reset. The
  // others change one setting each: turbulence 2, kinds 4 and 5 and reconstruction 2 give one
  // reset, kind 6 gives none.
  const Case cases[] = {
      {"none", 0, 1, 1, 0},   {"turbulence", 2, 1, 1, 1}, {"kind 4", 0, 4, 1, 1},
      {"kind 5", 0, 5, 1, 1}, {"kind 6", 0, 6, 1, 0},     {"linear", 0, 1, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mesh.turbulence_model = c.turbulence;
    mesh.model_kind = c.kind;
    mesh.reconstruction = c.reconstruction;
    ResetCountingNode n;
    n.mesh = &mesh;
    n.allocate_unknowns_node_2d_fv();
    EXPECT_EQ(n.resets, c.resets);
  }
  // The reset zeroes level 1 of every unknown, and only it.
  node.allocate_unknowns_node_2d_fv();
  // The three numbers fill next_value, previous_value and estimation in that order, so after the
  // reset 0, 2 and 3 must remain.
  for (UNKNOWNS_NODE& u : node.unknowns()) u = {1.0, 2.0, 3.0};
  node.reset_accumulators_node_fv();
  for (const UNKNOWNS_NODE& u : node.unknowns()) {
    EXPECT_EQ(u.next_value, 0.0);
    EXPECT_EQ(u.previous_value, 2.0);
    EXPECT_EQ(u.estimation, 3.0);
  }
}

TEST_F(FvMeshFixture, SourcesAreAllocatedOnce) {
  node.allocate_sources_node_2d_fv();
  EXPECT_EQ(test::values(node.source()), std::vector<double>(5, 0.0));
  EXPECT_EQ(test::values(node.rhs()), std::vector<double>(2, 0.0));
  // Marks in the last source term and the first right-hand side term show whether the second
  // allocation replaced the arrays.
  node.source()[4] = 7.0;
  node.rhs()[0] = -1.0;
  // A larger size on the mesh must not reach a node that already has its sources: the length stays
  // 5.
  mesh.node_array_size_b = 9;
  node.allocate_sources_node_2d_fv();
  EXPECT_EQ(node.source().size(), 5u);
  EXPECT_EQ(node.source()[4], 7.0);
  EXPECT_EQ(node.rhs()[0], -1.0);
  // Without terms the arrays exist empty, and stay so.
  mesh.node_array_size_a = 0;
  mesh.node_array_size_b = 0;
  NODE_2D_FV bare;
  bare.mesh = &mesh;
  bare.allocate_sources_node_fv();
  // Having allocated is recorded apart from the length. That is why the next call, with 3 terms
  // now asked for, still leaves the array empty.
  EXPECT_TRUE(bare.sources_allocated());
  mesh.node_array_size_b = 3;
  bare.allocate_sources_node_fv();
  EXPECT_TRUE(bare.source().empty());
}

// A model that writes only its first terms and keeps one apart: the row
// holds the others in order, the one apart has a column of its own that
// holds its address, the rest are held by none. In a row of the mesh's
// store and in a row apart alike.
TEST_F(FvMeshFixture, SourceTermsLieWhereTheModelKeepsThem) {
  mesh.node_array_size_b = 6;
  mesh.node_sources_written = 5;
  mesh.node_source_apart = 3;
  // Five terms written less the one apart leaves 4 in the row. Term 4 moves down to index 3, while
  // term 3 (apart) and term 5 (not written) have no index and give -1.
  EXPECT_EQ(held_source_width(mesh), 4);
  const std::int32_t row_of[6] = {0, 1, 2, -1, 3, -1};
  for (std::int32_t t = 0; t < 6; ++t) EXPECT_EQ(source_row_index(mesh, t), row_of[t]) << t;
  mesh.node_values.create(2, mesh);
  NODE_2D_FV placed;
  placed.mesh = &mesh;
  // Row 1 rather than row 0, so that a wrong offset into the store's columns would show.
  placed.place_in_store(mesh.node_values, 1);
  for (NODE_2D_FV* n : {&node, &placed}) {
    n->allocate_sources_node_2d_fv();
    const std::span<double> row = n->source();
    // The length has to be right before the loop takes addresses inside the row.
    ASSERT_EQ(row.size(), 4U);
    for (std::int32_t t = 0; t < 6; ++t) {
      double* at = n->source_term(t);
      if (row_of[t] >= 0) {
        EXPECT_EQ(at, &row[static_cast<std::size_t>(row_of[t])]) << t;
      } else if (t == 3) {
        ASSERT_NE(at, nullptr);
        // The term kept apart must lie outside the row's memory; the 2.5 written to it then leaves
        // the row's four values at 0, as checked after the loop.
        EXPECT_TRUE(at < row.data() || at >= row.data() + row.size());
        *at = 2.5;
        EXPECT_EQ(*n->source_term(3), 2.5);
      } else {
        EXPECT_EQ(at, nullptr) << t;
      }
    }
    EXPECT_EQ(test::values(row), std::vector<double>(4, 0.0));
  }
  // With 4 values a row, row 1 starts at index 4 of the source column. The column of terms apart
  // has one value a row, so there it is index 1.
  EXPECT_EQ(placed.source().data(), &mesh.node_values.source.dense()[4]);
  EXPECT_EQ(placed.source_term(3), &mesh.node_values.source_apart.dense()[1]);
  // Without a term apart the row is every term written.
  mesh.node_source_apart = -1;
  // With -1 for the term apart the row widens to 5, term 4 keeps its own index, and term 5 is
  // still not written.
  EXPECT_EQ(held_source_width(mesh), 5);
  EXPECT_EQ(source_row_index(mesh, 4), 4);
  EXPECT_EQ(source_row_index(mesh, 5), -1);
}

// A cell's roof area and cut-cell length live in columns of its store
// made on the first value other than +0: they read back bit for bit, on a
// row added later too, and every other cell reads 0.
TEST(FiniteVolumeNode, ScalarsReadBackWhereSetAndZeroElsewhere) {
  FV_MODEL_SIZES sizes;
  sizes.unknown_count = 4;
  FV_NODE_STORE store;
  store.create(3, sizes);
  std::vector<std::unique_ptr<NODE_2D_FV>> cells;
  for (std::int32_t r = 0; r < 4; ++r) {
    cells.push_back(std::make_unique<NODE_2D_FV>());
    // Three rows come from create; for r = 3 the conditional calls add_row, so the fourth cell
    // sits in a row made later.
    cells.back()->place_in_store(store, r < 3 ? r : store.add_row());
  }
  cells[0]->set_roof_area(0.0);
  // -0.0 == 0.0 is true, so a plain comparison would lose this value. Only signbit shows that the
  // sign was kept.
  cells[1]->set_largest_multiple_length(-0.0);
  cells[3]->set_roof_area(12.5);
  EXPECT_TRUE(std::signbit(cells[1]->largest_multiple_length()));
  EXPECT_EQ(cells[3]->roof_area(), 12.5);
  for (const std::size_t k : {0U, 1U, 2U}) EXPECT_EQ(cells[k]->roof_area(), 0.0) << k;
  for (const std::size_t k : {0U, 2U, 3U}) {
    // The cells never set must read +0, not the negative zero given to cell 1.
    EXPECT_FALSE(std::signbit(cells[k]->largest_multiple_length())) << k;
    EXPECT_EQ(cells[k]->largest_multiple_length(), 0.0) << k;
  }
  NODE_2D_FV alone;
  EXPECT_EQ(alone.roof_area(), 0.0);
  alone.set_largest_multiple_length(2.0);
  EXPECT_EQ(alone.largest_multiple_length(), 2.0);
  // Once the store is released, a cell still placed in it reads 0 instead of the 12.5 it had.
  store.release();
  EXPECT_EQ(cells[3]->roof_area(), 0.0);
}

TEST(FiniteVolumeNode, RefusesWhatItCannotSize) {
  // With no mesh there is no size to read, so the three allocations throw.
  NODE_2D_FV lone;
  EXPECT_THROW(lone.allocate_unknowns_node_fv(), ArgumentError);
  EXPECT_THROW(lone.allocate_sources_node_fv(), ArgumentError);
  EXPECT_THROW(lone.allocate_unknowns_node_2d_fv(), ArgumentError);
  test::TestMesh1D not_fv;
  // A one-dimensional mesh is refused by the two-dimensional allocation, while the general one
  // accepts it and makes no unknowns.
  lone.mesh = &not_fv;
  EXPECT_THROW(lone.allocate_unknowns_node_2d_fv(), ArgumentError);
  // A mesh without finite volumes sizes nothing.
  lone.allocate_unknowns_node_fv();
  EXPECT_TRUE(lone.unknowns().empty());
  test::TestMesh2DFV mesh;
  mesh.unknown_count = 2;
  NODE_2D_FV twice;
  twice.mesh = &mesh;
  twice.allocate_unknowns_node_fv();
  // Unlike the sources, which a second call leaves as they are, unknowns allocated twice are an
  // error.
  EXPECT_THROW(twice.allocate_unknowns_node_fv(), ArgumentError);
}

// ---- Strong boundary condition ---------------------------------------------

// A two-column table, abscissae in column 1.
std::unique_ptr<TABULAR_VALUES> table_of(const std::vector<double>& x,
                                         const std::vector<double>& y) {
  // y must have at least as many entries as x, since the loop reads both by the index of x. Table
  // rows and columns count from 1, hence k + 1.
  auto table = std::make_unique<TABULAR_VALUES>();
  table->allocate_tabular_values(static_cast<std::int32_t>(x.size()), 2);
  for (std::size_t k = 0; k < x.size(); ++k) {
    table->values(static_cast<std::int32_t>(k + 1), 1) = x[k];
    table->values(static_cast<std::int32_t>(k + 1), 2) = y[k];
  }
  table->select_column_tabular_values(1);
  return table;
}

// numpy.interp at each of xs.
std::vector<double> numpy_interp(const std::vector<double>& xs, const std::vector<double>& x,
                                 const std::vector<double>& y) {
  const auto list = [](const std::vector<double>& v) {
    std::ostringstream out;
    // 17 significant digits are enough for a double to read back exactly, so numpy works on the
    // same numbers as the node.
    out.precision(17);
    out << "[";
    for (double d : v) out << d << ",";
    out << "]";
    return out.str();
  };
  const std::string script = "import numpy\nfor v in numpy.interp(" + list(xs) + "," + list(x) +
                             "," + list(y) + "): print(repr(float(v)))\n";
  // The abscissae go in one run, which prints one number per line in the order given.
  const ProgramResult r = test::run_tool({test::python, "-c", script}, "python3-numpy");
  std::istringstream in(r.output);
  std::vector<double> values;
  // Reading stops at the first text that is no number, so an error message leaves too few values
  // and the size check prints the whole output.
  for (double v; in >> v;) values.push_back(v);
  EXPECT_EQ(values.size(), xs.size()) << r.output;
  return values;
}

struct StrongBcFixture : FvMeshFixture {
  const std::vector<double> x{0.0, 1.0, 2.0, 4.0};
  const std::vector<double> y{10.0, 12.0, 17.0, 21.0};
  // Members are initialised in the order declared, so x and y must stay above the table built from
  // them. The fixture owns the table; the node gets a plain pointer to it.
  std::unique_ptr<TABULAR_VALUES> relation = table_of(x, y);
  void SetUp() override {
    // The base set-up must come first: it gives the node the mesh that the allocation reads.
    FvMeshFixture::SetUp();
    node.allocate_unknowns_node_2d_fv();
    node.unknowns()[0] = {5.0, 100.0, 6.0};
    node.unknowns()[1] = {-1.0, -2.0, -3.0};
    node.extras().strong_bc_relation = relation.get();
  }
};

TEST_F(StrongBcFixture, KindsReadTheRelationAsNumpyInterpolates) {
  struct Case {
    std::uint8_t kind;
    double value;
    double abscissa;
  };
  // Kinds 2 and 21 subtract unknown 0's previous value: 101.5 - 100 = 1.5, which the relation
  // reads as 12 + 0.5 * 5 = 14.5. Kinds 1 and 11 take the value as it is: 3.5 gives 17 + 0.75 * 4
  // = 20.
  const Case cases[] = {{2, 101.5, 1.5}, {21, 103.0, 3.0}, {1, 0.25, 0.25}, {11, 3.5, 3.5}};
  std::vector<double> abscissae;
  for (const Case& c : cases) abscissae.push_back(c.abscissa);
  const std::vector<double> want = numpy_interp(abscissae, x, y);
  ASSERT_EQ(want.size(), std::size(cases));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE("kind " + std::to_string(cases[k].kind));
    node.type_of_strong_bc = cases[k].kind;
    node.extras().strong_bc_value = cases[k].value;
    relation->select_column_tabular_values(2);  // column 1 is selected again
    node.impose_strong_bc_node_fv();
    EXPECT_EQ(relation->abscissa_column, 1);
    EXPECT_DOUBLE_EQ(node.unknowns()[1].estimation, want[k]);
    EXPECT_DOUBLE_EQ(node.unknowns()[1].next_value, want[k]);
    // Only the estimation and next value of unknown 1 are imposed; its previous value and unknown
    // 0 must come through unchanged.
    EXPECT_EQ(node.unknowns()[1].previous_value, -2.0);
    EXPECT_EQ(node.unknowns()[0].next_value, 5.0);
    EXPECT_EQ(node.unknowns()[0].previous_value, 100.0);
  }
}

TEST_F(StrongBcFixture, OtherKindsChangeNothingEvenWithASeries) {
  node.extras().strong_bc_follows_series = true;
  node.extras().strong_bc_series = table_of({0.0, 100.0}, {1.0, 2.0});
  node.extras().strong_bc_value = 42.0;
  // 12 and 22 lie just past the handled 11 and 21, and 255 is the largest a byte holds. The value
  // staying 42 shows that the series was not read either.
  for (std::uint8_t kind : {0, 3, 12, 22, 255}) {
    node.type_of_strong_bc = kind;
    node.impose_strong_bc_node_fv();
    EXPECT_EQ(node.extras().strong_bc_value, 42.0);
    EXPECT_EQ(node.unknowns()[1].estimation, -3.0);
    EXPECT_EQ(node.unknowns()[1].next_value, -1.0);
  }
}

TEST_F(StrongBcFixture, TheSeriesIsReadAtTheStageTime) {
  // Imposed value 2 t in time; kind 1 reads the relation at that value.
  node.extras().strong_bc_follows_series = true;
  node.extras().strong_bc_series = table_of({0.0, 10.0}, {0.0, 20.0});
  node.type_of_strong_bc = 1;
  mesh.current_time = 1.0;
  mesh.dt = 0.5;
  struct Case {
    std::int32_t stage;
    double value;
  };
  // Stage 1 reads the series at 1.0, giving 2. Stages 2 and 3 read it at 1.0 + 0.5, giving 3. The
  // relation then turns 2 into 17 and 3 into 17 + 0.5 * 4 = 19.
  for (const Case& c : {Case{1, 2.0}, Case{2, 3.0}, Case{3, 3.0}}) {
    SCOPED_TRACE("stage " + std::to_string(c.stage));
    mesh.current_stage = c.stage;
    node.impose_strong_bc_node_fv();
    EXPECT_DOUBLE_EQ(node.extras().strong_bc_value, c.value);
    EXPECT_DOUBLE_EQ(node.unknowns()[1].estimation, c.value == 2.0 ? 17.0 : 19.0);
  }
}

TEST_F(StrongBcFixture, MissingPiecesAreRefused) {
  node.type_of_strong_bc = 2;
  node.extras().strong_bc_relation = nullptr;
  EXPECT_THROW(node.impose_strong_bc_node_fv(), ArgumentError);
  node.extras().strong_bc_relation = relation.get();
  // The relation is back, so only the series that is asked for but absent can cause this error.
  node.extras().strong_bc_follows_series = true;
  EXPECT_THROW(node.impose_strong_bc_node_fv(), ArgumentError);
  node.extras().strong_bc_follows_series = false;
  auto one_column = std::make_unique<TABULAR_VALUES>();
  // One column leaves no second one to read the imposed value from.
  one_column->allocate_tabular_values(2, 1);
  node.extras().strong_bc_relation = one_column.get();
  EXPECT_THROW(node.impose_strong_bc_node_fv(), ArgumentError);
}

TEST_F(StrongBcFixture, TabulatedValueOnlyForComputedNodes) {
  relation->select_column_tabular_values(2);
  // A node not counted gets 0 without the table being touched: column 2 is still selected
  // afterwards.
  EXPECT_EQ(node.tabulated_value_node_fv(1.0, 2.0, 3.0, *relation), 0.0);
  EXPECT_EQ(relation->abscissa_column, 2);
  node.counted = true;
  EXPECT_EQ(node.tabulated_value_node_fv(1.0, 2.0, 3.0, *relation), 10.0);  // abscissa 0
  EXPECT_EQ(relation->abscissa_column, 1);
  // A kind that reads elsewhere overrides the abscissa.
  class Shifted final : public NODE_2D_FV {
   public:
    double abscissa_for_table_node_fv(double a, double, double) override { return a; }
  } shifted;
  shifted.counted = true;
  // The override passes on its first argument, 3.0, halfway between 2 and 4, so the result is
  // halfway between 17 and 21.
  EXPECT_DOUBLE_EQ(shifted.tabulated_value_node_fv(3.0, 0.0, 0.0, *relation), 19.0);
}

}  // namespace
}  // namespace vorozo
