// The 2-D finite-volume border: flow direction, set-up, linking to its
// nodes by kind, side states, derivatives, bed elevation, closing and the
// members of a multiple border; the mesh's node and border objects, the
// border count (numpy counts the neighbour pairs of random masks) and the
// assembly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"
#include "mesh/support/masked_mesh.hpp"
#include "mesh/support/mesh_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::MaskedMesh;

// A mesh with four unknowns per node and constant reconstruction unless a
// test says otherwise.
struct Fixture {
  // Nodes and borders keep the address of this mesh, so it is declared before the nodes and
  // destroyed after them. For the same reason a Fixture must not be copied or moved once it has
  // handed out a node.
  test::TestMesh2DFV mesh;
  std::vector<std::unique_ptr<NODE_2D_FV>> nodes;

  Fixture() {
    mesh.dx = 2.0;
    mesh.dy = 3.0;
    mesh.unknown_count = 4;
    mesh.reconstruction = 1;
  }
  // The mesh is set before the allocation, which is given no count of its own. Numbers start at 1,
  // taken from the size before the node is added. The returned pointer stays valid as more nodes
  // are made, because the vector holds unique_ptrs and growth moves only those.
  NODE_2D_FV* node(double x = 0.0, double y = 0.0) {
    auto n = std::make_unique<NODE_2D_FV>();
    n->mesh = &mesh;
    n->position_number = static_cast<std::int32_t>(nodes.size()) + 1;
    n->set_position({x, y});
    n->allocate_unknowns_node_2d_fv();
    nodes.push_back(std::move(n));
    return nodes.back().get();
  }
  // Storage is made here from the mesh's settings, so a test changes reconstruction,
  // border_topography or the counts before it calls this. The caller owns the border and must keep
  // the fixture alive for as long as it uses it.
  std::unique_ptr<BORDER_FV_2D> border(std::int8_t kind, std::uint8_t orientation) {
    auto b = std::make_unique<BORDER_FV_2D>();
    b->kind = kind;
    b->prepare_border_fv_2d(orientation, mesh, 7);
    return b;
  }
};

TEST(Border2DFV, FlowDirectionFromTheNormalDischargeOnEachSide) {
  struct Case {
    double a, b;
    int code;
  };
  // Discharges that meet are settled by the larger one: 2 against -1 gives 1, 1 against -2 gives
  // 2, and equal sizes give 3. Flow leaving on both sides, -1 and 2, gives 4. Tiny values test the
  // cut-off for zero: on the first side 1e-160 gives 5 but 1e-150 gives 1. On the second side
  // 1e-150 points away from the border and gives 5, while -1e-150 points at it and gives 2.
  const Case cases[] = {{2, -1, 1},    {1, -1, 3},     {-1, 2, 4},     {0, 0, 5},
                        {0, -1e-3, 2}, {1e-160, 0, 5}, {3, 4, 1},      {-3, -4, 2},
                        {1, -2, 2},    {0, 1e-150, 5}, {1e-150, 0, 1}, {0, -1e-150, 2}};
  for (const std::uint8_t orientation : {1, 2}) {
    Fixture f;
    NODE_2D_FV* a = f.node();
    NODE_2D_FV* b = f.node();
    auto border = f.border(1, orientation);
    border->link_nodes_border_fv_2d(a, b);
    // The two discharges sit at indices 2 and 3, so 5 - normal yields the other one. Orientation 1
    // has index 2 as the normal and 3 as the tangent; orientation 2 swaps them.
    const std::size_t normal = orientation == 1 ? 2 : 3;
    EXPECT_EQ(border->normal_unknown(), &border->unknowns()[normal]);
    EXPECT_EQ(border->tangent_unknown(), &border->unknowns()[5 - normal]);
    for (const Case& c : cases) {
      // Under constant reconstruction the linked border reads its side states straight from the
      // nodes' estimations. Writing to a node is therefore enough, and no case needs a new link.
      a->unknowns()[normal].estimation = c.a;
      b->unknowns()[normal].estimation = c.b;
      a->unknowns()[5 - normal].estimation = 100.0;  // the tangent plays no part
      border->flow_direction_border_fv();
      EXPECT_EQ(border->splitting_index, c.code) << c.a << " " << c.b;
    }
  }
  BORDER_FV_2D unlinked;
  EXPECT_THROW(unlinked.flow_direction_border_fv_2d(), ArgumentError);
}

TEST(Border2DFV, PreparationSetsUpTheBorderOnItsMesh) {
  Fixture f;
  f.mesh.border_unknown_count = 2;
  f.mesh.border_flux_count = 3;
  auto border = std::make_unique<BORDER_FV_2D>();
  border->set_first_side_owner(5);
  border->boundary_mark = 99;
  border->which_average = 3;
  border->prepare_border_fv_2d(1, f.mesh, 12);
  EXPECT_EQ(border->mesh, &f.mesh);
  EXPECT_EQ(border->position_number, 12);
  EXPECT_EQ(border->first_side_owner(), 0);
  EXPECT_EQ(border->boundary_mark, 0);
  EXPECT_EQ(border->which_average, 0);
  EXPECT_EQ(border->unknowns().size(), 4u);
  EXPECT_EQ(test::values(border->coefficients()), std::vector<double>(2, 0.0));
  ASSERT_TRUE(border->has_fluxes());
  EXPECT_EQ(border->fluxes().size(), 3u);
  // The lengths follow the mesh; orientation 1 lies along y.
  EXPECT_EQ(border->open_length(), &f.mesh.dy);
  EXPECT_EQ(border->normal_spacing(), &f.mesh.dx);
  f.mesh.dy = 5.0;
  EXPECT_EQ(*border->open_length(), 5.0);
  // A length of its own leaves the mesh's alone.
  border->set_own_open_length(1.25);
  // The 1.25 is kept in the border's own storage. Written through the shared pointer, it would
  // have changed the length of the other borders along y as well.
  EXPECT_EQ(*border->open_length(), 1.25);
  EXPECT_EQ(f.mesh.dy, 5.0);
  // Without a number the old one stays; a second allocation is refused.
  border->init_border_2d_fv(2, f.mesh);
  EXPECT_EQ(border->position_number, 12);
  // Setting the pointers again drops the border's own 1.25 and returns it to a shared length.
  // Orientation 2, given by the preceding init call, lies along x, so that length is now dx.
  border->set_orientation_pointers_border_fv_2d();
  EXPECT_EQ(border->open_length(), &f.mesh.dx);
  EXPECT_THROW(border->allocate_values_border_fv_2d(), ArgumentError);
  BORDER_FV_2D meshless;
  EXPECT_THROW(meshless.allocate_values_border_fv_2d(), ArgumentError);
}

TEST(Border2DFV, BedElevationHeldByTheBorderItself) {
  for (const bool own : {false, true}) {
    Fixture f;
    f.mesh.border_topography = own;
    auto border = f.border(5, 1);  // a kind that links no states
    // Unknown 0 is the bed elevation. Kind 5 borrows no node states, so a pointer found here can
    // only lead to the border's own storage, which is made only with border_topography set.
    double* left = border->side_value(0, true);
    double* right = border->side_value(0, false);
    if (!own) {
      EXPECT_EQ(left, nullptr);
      EXPECT_EQ(right, nullptr);
      continue;
    }
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_NE(left, right);
    EXPECT_EQ(*left, 0.0);
    EXPECT_EQ(*right, 0.0);
  }
}

TEST(Border2DFV, AuxiliaryArraysAreMadeOnce) {
  Fixture f;
  f.mesh.border_extra_count = 3;
  f.mesh.nb_aux_values_3 = 2;
  auto border = f.border(1, 1);
  border->allocate_aux_values_2_border_fv_2d();
  border->allocate_aux_values_3_border_fv_2d();
  border->bc_values()[0] = 7.0;
  border->aux_values_3()[1] = 8.0;
  // The larger count comes too late: repeating the allocation has to leave the array at 3 entries
  // with its 7.0, as a fresh array would lose values already set.
  f.mesh.border_extra_count = 5;
  border->allocate_aux_values_2_border_fv_2d();
  border->allocate_aux_values_3_border_fv_2d();
  EXPECT_EQ(test::values(border->bc_values()), (std::vector<double>{7.0, 0.0, 0.0}));
  EXPECT_EQ(test::values(border->aux_values_3()), (std::vector<double>{0.0, 8.0}));
}

// ---- Linking by kind -----------------------------------------------------------------

struct LinkCase {
  const char* name;
  std::int8_t kind;
  std::uint8_t orientation;
  bool first_present, second_present;
  bool first_active, second_active;
  bool first_wet, second_wet;
  bool first_counted, second_counted;
  // Owner codes: 0 leaves the side free for the border, any other value says that a multiple
  // border holds it. The node's side then stays as it is, apart from the kind-51 case tested
  // further down, though the border still links to the node.
  std::int32_t first_owner, second_owner;
  // Expected: the border's nodes (0 none, 1 first, 2 second), inner side,
  // and which node sides point at the border.
  int left_node, right_node, inner;
  bool first_side_set, second_side_set;
};

// How the nodes are chosen depends on the kind. Kind 1 takes what it is given; with a single node
// both ends point to it, and inner_node tells its side, 1 or 2. Kind 4 passes over a dry or an
// inactive node, kind 43 over a dry one, while kind 42 takes an active node even when it is dry.
// Kind 3 sets inner_node by which nodes are counted, with 0 for both, and kind 14 links nothing.
TEST(Border2DFV, LinkingByKind) {
  const LinkCase cases[] = {
      {"kind 1, both nodes, along y", 1, 2, true, true, true, true, true, true, false, false, 0, 0,
       1, 2, 0, true, true},
      {"kind 1, both nodes, along x", 1, 1, true, true, true, true, true, true, false, false, 0, 0,
       1, 2, 0, true, true},
      {"kind 6, second node only", 6, 2, false, true, true, true, true, true, false, false, 0, 0, 2,
       2, 2, false, true},
      {"kind 1, first node only", 1, 1, true, false, true, true, true, true, false, false, 0, 0, 1,
       1, 1, true, false},
      {"kind 1, second side owned", 1, 1, true, true, true, true, true, true, false, false, 0, 103,
       1, 2, 0, true, false},
      {"kind 3, both counted", 3, 1, true, true, true, true, true, true, true, true, 0, 0, 0, 0, 0,
       true, true},
      {"kind 3, first counted", 3, 2, true, true, true, true, true, true, true, false, 0, 0, 0, 0,
       1, true, true},
      {"kind 3, second counted", 3, 2, true, true, true, true, true, true, false, true, 0, 0, 0, 0,
       2, true, true},
      {"kind 4, active but dry", 4, 1, true, true, true, true, false, false, false, false, 0, 0, 0,
       0, 0, false, false},
      {"kind 43, second wet", 43, 1, true, true, true, true, false, true, false, false, 0, 0, 2, 2,
       2, false, true},
      {"kind 4, first inactive", 4, 2, true, true, false, true, true, true, false, false, 0, 0, 2,
       2, 2, false, true},
      {"kind 42, first active", 42, 1, true, true, true, false, false, false, false, false, 0, 0, 1,
       1, 1, true, false},
      {"kind 42, only second active", 42, 2, true, true, false, true, false, false, false, false, 0,
       0, 2, 2, 2, false, true},
      {"kind 42, owned side kept", 42, 1, true, false, true, true, false, false, false, false, 101,
       0, 1, 1, 1, false, false},
      {"kind 14, closed", 14, 1, true, true, true, true, true, true, false, false, 0, 0, 0, 0, 0,
       false, false},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    NODE_2D_FV* a = f.node();
    NODE_2D_FV* b = f.node();
    a->active = c.first_active;
    b->active = c.second_active;
    a->wet = c.first_wet;
    b->wet = c.second_wet;
    a->counted = c.first_counted;
    b->counted = c.second_counted;
    auto border = f.border(c.kind, c.orientation);
    border->set_first_side_owner(c.first_owner);
    border->set_second_side_owner(c.second_owner);
    if (c.kind == 3) {
      border->set_left_node(a);
      border->set_right_node(b);
    }
    border->link_nodes_border_fv_2d(c.first_present ? a : nullptr, c.second_present ? b : nullptr);
    const auto which = [&](NODE_2D_FV* n) { return n == nullptr ? 0 : n == a ? 1 : 2; };
    if (c.kind != 3) {
      EXPECT_EQ(which(border->left_node()), c.left_node);
      EXPECT_EQ(which(border->right_node()), c.right_node);
    }
    EXPECT_EQ(border->inner_node, c.inner);
    // A border of orientation 1 stands between neighbours along x, so it is the first node's right
    // side and the second's left. Orientation 2 gives the first node's upper and the second's
    // lower side.
    BORDER_FV_2D* first_side = c.orientation == 1 ? a->right_border() : a->up_border();
    BORDER_FV_2D* second_side = c.orientation == 1 ? b->left_border() : b->down_border();
    EXPECT_EQ(first_side == border.get(), c.first_side_set);
    EXPECT_EQ(second_side == border.get(), c.second_side_set);
    // A border links only the sides across it.
    const BORDER_FV_2D* wrong = c.orientation == 1 ? a->up_border() : a->right_border();
    EXPECT_EQ(wrong, nullptr);
    // Constant reconstruction: the states are the linked nodes' current level.
    if (border->left_node() != nullptr) {
      // Addresses are compared rather than values: a state must be the node's own estimation, so
      // that later changes are seen without linking again. With one linked node both sides lead to
      // it.
      EXPECT_EQ(border->side_value(1, true), &border->left_node()->unknowns()[1].estimation);
      EXPECT_EQ(border->side_value(1, false), &border->right_node()->unknowns()[1].estimation);
    } else if (c.kind == 4) {
      EXPECT_EQ(border->side_value(1, true), nullptr);
    }
  }
}

// An owner code of 101 would otherwise keep the border off the node's side, as in the kind-42 row
// with the owned side above. A linked border of kind 51 overrides that, and the border takes the
// side itself.
TEST(Border2DFV, LinkedBorderOfKind51ClaimsTheSideBack) {
  Fixture f;
  NODE_2D_FV* a = f.node();
  auto other = f.border(51, 1);
  auto border = f.border(42, 1);
  border->set_first_side_owner(101);
  border->set_linked_border(other.get());
  border->link_nodes_border_fv_2d(a, nullptr);
  EXPECT_EQ(a->right_border(), border.get());
}

TEST(Border2DFV, MissingNodesAreRefused) {
  struct Case {
    std::int8_t kind;
    bool first, second;
  };
  // Kinds 1, 6 and 42 need at least one node, and kind 3 needs both. The refusal has to come
  // before a side is written, which the two nullptr checks confirm.
  for (const Case c : {Case{1, false, false}, Case{6, false, false}, Case{42, false, false},
                       Case{3, true, false}, Case{3, false, true}, Case{3, false, false}}) {
    Fixture f;
    NODE_2D_FV* a = f.node();
    NODE_2D_FV* b = f.node();
    auto border = f.border(c.kind, 1);
    EXPECT_THROW(border->link_nodes_border_fv_2d(c.first ? a : nullptr, c.second ? b : nullptr),
                 ArgumentError)
        << int(c.kind);
    EXPECT_EQ(a->right_border(), nullptr);
    EXPECT_EQ(b->left_border(), nullptr);
  }
}

// Relations that record what they are given.
struct RecordingRelation final : BORDER_NODE_RELATION {
  std::vector<std::string>* log;
  std::string name;
  RecordingRelation(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
  // Notes which arguments were null, so the log shows both the order of the calls and the nodes
  // passed. A relation named second that is given only the second node writes "second - second".
  void attach_nodes(NODE_2D_FV* first, NODE_2D_FV* second) override {
    log->push_back(name + (first ? " first" : " -") + (second ? " second" : " -"));
  }
  void take_relation_value(const std::vector<double>& value) override {
    log->push_back(name + " value " + std::to_string(value.size()));
  }
};

TEST(Border2DFV, RelationKindsLinkThroughTheirRelations) {
  struct Case {
    std::int8_t kind;
    std::int8_t reconstruction;
    std::vector<std::string> expected;
  };
  // Kind 5 gives both nodes to both relations, the second relation first, and under reconstruction
  // 2 hands each its relation_value straight after. The other kinds here start with the first
  // relation and give each one only the node of its own side; kind 7 passes no value even under
  // reconstruction 2.
  const Case cases[] = {
      {5, 1, {"second first second", "first first second"}},
      {5, 2, {"second first second", "second value 2", "first first second", "first value 2"}},
      {7, 2, {"first first -", "second - second"}},
      {51, 1, {"first first -", "second - second"}},
      {71, 1, {"first first -", "second - second"}},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.mesh.reconstruction = c.reconstruction;
    NODE_2D_FV* a = f.node();
    NODE_2D_FV* b = f.node();
    auto border = f.border(c.kind, 1);
    std::vector<std::string> log;
    border->extras().first_relation = std::make_unique<RecordingRelation>(&log, "first");
    border->extras().second_relation = std::make_unique<RecordingRelation>(&log, "second");
    border->extras().relation_value = {1.0, 2.0};
    border->link_nodes_border_fv_2d(a, b);
    EXPECT_EQ(log, c.expected) << int(c.kind);
    EXPECT_EQ(a->right_border(), nullptr);
    EXPECT_EQ(border->left_node(), nullptr);
    border->extras().second_relation.reset();
    EXPECT_THROW(border->link_nodes_border_fv_2d(a, b), ArgumentError);
  }
}

TEST(Border2DFV, SideStatesByReconstruction) {
  struct Case {
    const char* name;
    std::int8_t reconstruction;
    bool relation_flag;
    std::int8_t kind;
    bool first_counted, second_counted;
    // Per side: 'n' the node's current level, 'o' the border's own, '-' none.
    const char* left;   // unknowns 1..4
    const char* right;  // unknowns 1..4
  };
  // Constant reconstruction (1) lends the node's level, linear (2) gives a kind-1 border states of
  // its own. Kind 3 mixes them: a counted node's side gets its own storage, the other side
  // borrows, and with neither counted there is no state. Under constant reconstruction the
  // relation flag leaves only indices 2 and 3, the discharges.
  const Case cases[] = {
      {"constant", 1, false, 1, false, false, "nnnn", "nnnn"},
      {"constant, discharges only", 1, true, 1, false, false, "--nn", "--nn"},
      {"linear, kind 1", 2, false, 1, false, false, "oooo", "oooo"},
      {"linear, kind 3 both", 2, false, 3, true, true, "oooo", "oooo"},
      {"linear, kind 3 first", 2, false, 3, true, false, "oooo", "nnnn"},
      {"linear, kind 3 second", 2, false, 3, false, true, "nnnn", "oooo"},
      {"linear, kind 3 neither", 2, false, 3, false, false, "----", "----"},
      {"linear, kind 6", 2, false, 6, false, false, "nnnn", "nnnn"},
      {"other reconstruction", 0, false, 1, false, false, "----", "----"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.mesh.reconstruction = c.reconstruction;
    f.mesh.relation_flag = c.relation_flag;
    NODE_2D_FV* a = f.node();
    NODE_2D_FV* b = f.node();
    a->counted = c.first_counted;
    b->counted = c.second_counted;
    auto border = f.border(c.kind, 1);
    border->set_left_node(a);
    border->set_right_node(b);
    border->link_nodes_border_fv_2d(a, b);
    // Collects the addresses of the border's own states. Sorting puts equal ones side by side, so
    // adjacent_find detects two states sharing a slot; in the linear kind-1 row that compares 4
    // unknowns on 2 sides, 8 addresses.
    std::vector<double*> owned;
    for (std::size_t k = 0; k < 4; ++k) {
      const auto check = [&](double* p, char want, NODE_2D_FV* n) {
        if (want == 'n') {
          EXPECT_EQ(p, &n->unknowns()[k].estimation) << k;
        }
        if (want == '-') {
          EXPECT_EQ(p, nullptr) << k;
        }
        if (want == 'o') {
          ASSERT_NE(p, nullptr);
          EXPECT_NE(p, &n->unknowns()[k].estimation);
          owned.push_back(p);
        }
      };
      check(border->side_value(k, true), c.left[k], a);
      check(border->side_value(k, false), c.right[k], b);
    }
    std::sort(owned.begin(), owned.end());
    EXPECT_EQ(std::adjacent_find(owned.begin(), owned.end()), owned.end());
  }
  // A node short of unknowns is refused.
  Fixture f;
  NODE_2D_FV* a = f.node();
  NODE_2D_FV* b = f.node();
  // The mesh asks for four unknowns; borrowing them from a node with two would point past its end,
  // hence the refusal.
  b->size_unknowns(2);
  auto border = f.border(1, 1);
  EXPECT_THROW(border->link_nodes_border_fv_2d(a, b), ArgumentError);
}

TEST(Border2DFV, DerivativeKindAndCount) {
  struct Case {
    std::int8_t turbulence, index;
    std::int32_t model_kind;
    std::int8_t reconstruction;
    std::int32_t kind;
    std::int8_t count;
  };
  // A turbulence model decides before the model kind does: {2, 0, 4} gives kind 3, while model
  // kind 4 without turbulence gives 5. Preparing a border also writes to the mesh. The count set
  // to 3 below becomes 4 for turbulence 1 with index 10, and 0 for the last row, which has neither
  // turbulence nor linear reconstruction.
  const Case cases[] = {
      {4, 0, 0, 2, 4, 3}, {1, 1, 0, 2, 3, 3}, {1, 10, 0, 1, 1, 4},
      {2, 0, 4, 2, 3, 3}, {3, 0, 0, 1, 3, 3}, {0, 0, 4, 1, 5, 3},
      {0, 0, 5, 2, 6, 3}, {0, 0, 1, 2, 1, 3}, {0, 0, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.mesh.turbulence_model = c.turbulence;
    f.mesh.turbulence_index = c.index;
    f.mesh.model_kind = c.model_kind;
    f.mesh.reconstruction = c.reconstruction;
    f.mesh.border_derivative_count = 3;
    auto border = f.border(1, 1);
    EXPECT_EQ(border->derivatives.kind, c.kind) << int(c.turbulence) << " " << c.model_kind;
    EXPECT_EQ(f.mesh.border_derivative_count, c.count);
    EXPECT_EQ(border->derivatives.values().size(), static_cast<std::size_t>(c.count));
    EXPECT_EQ(border->derivatives.border(), border.get());
  }
}

TEST(Border2DFV, BedElevationTransferBySide) {
  struct Case {
    std::int8_t kind;
    std::uint8_t inner;
    double left, right;
    bool message;
  };
  // For kind 3 inner_node picks the values copied: 0 both, 1 the left, 2 the right. An unexpected
  // 7 copies nothing and reports it, while kind 6 copies nothing in silence. A value not copied
  // keeps the 0 it was created with.
  const Case cases[] = {{1, 0, 4, 5, false}, {3, 0, 4, 5, false}, {3, 1, 4, 0, false},
                        {3, 2, 0, 5, false}, {3, 7, 0, 0, true},  {6, 0, 0, 0, false}};
  for (const Case& c : cases) {
    Fixture f;
    f.mesh.border_topography = true;
    auto from = f.border(1, 1);
    *from->side_value(0, true) = 4.0;
    *from->side_value(0, false) = 5.0;
    auto to = f.border(c.kind, 1);
    to->inner_node = c.inner;
    RecordingConsole recording;
    {
      ScopedConsole use(recording);
      to->transfer_topo_from_FV_2D(*from);
    }
    EXPECT_EQ(*to->side_value(0, true), c.left);
    EXPECT_EQ(*to->side_value(0, false), c.right);
    EXPECT_EQ(recording.transcript(),
              c.message ? "inner_both non attendu dans transfer_topo_from_FV_2D\n" : "");
  }
}

TEST(Border2DFV, ClosingByTheActivityOfBothNodes) {
  struct Case {
    std::int8_t kind;
    bool first_active, second_active, one_node;
    std::int8_t closed;
  };
  // Closing turns the kind into 15 when both nodes are active and into 14 when at least one is
  // not; the previous kind makes no difference in these rows. With one node standing on both
  // sides, that node alone decides.
  for (const Case c : {Case{1, true, true, false, 15}, Case{1, true, false, false, 14},
                       Case{6, false, true, false, 14}, Case{6, true, true, false, 15},
                       Case{1, true, true, true, 15}, Case{3, false, false, true, 14}}) {
    Fixture f;
    NODE_2D_FV* a = f.node();
    NODE_2D_FV* b = c.one_node ? a : f.node();
    a->active = c.first_active;
    b->active = c.second_active;
    auto border = f.border(c.kind, 1);
    border->set_left_node(a);
    border->set_right_node(b);
    f.mesh.close_border_2d_fv(*border);
    EXPECT_EQ(border->kind, c.closed);
  }
}

TEST(Border2DFV, MultipleBorderTakesTheSidesOfItsMembers) {
  Fixture f;
  NODE_2D_FV* a = f.node(1.0, 1.5);
  NODE_2D_FV* b = f.node(3.0, 1.5);
  BORDER_FV_2D& made = f.mesh.new_border_2d_fv(f.mesh.multiple_border_code);
  ASSERT_TRUE(made.has_sub_borders);
  auto& multiple = dynamic_cast<MULTIPLE_BORDER_2D_FV&>(made);
  EXPECT_EQ(multiple.kind, f.mesh.multiple_border_code);
  EXPECT_EQ(f.mesh.new_border_2d_fv(42).has_sub_borders, false);
  multiple.orientation = 1;
  // The owner codes are built from this number, so it is set before members are added: (2 - 1) *
  // 100 + 3 = 103 for the third member. 0 stays free to mean no owner.
  multiple.position_number = 2;
  std::vector<std::unique_ptr<BORDER_FV_2D>> members;
  for (int k = 0; k < 3; ++k) {
    members.push_back(f.border(1, 1));
    // A member is linked while it has no owner yet, so it takes the node sides itself; adding it
    // then hands them to the multiple border and records the owner code. The order matters, since
    // adding works from the nodes found on the member.
    members.back()->link_nodes_border_fv_2d(a, b);
    multiple.add_border_multiple_border_2d_fv(*members.back(), true);
  }
  EXPECT_EQ(multiple.member_borders.count, 3);
  EXPECT_EQ(multiple.member_borders(3), members[2].get());
  EXPECT_EQ(members[2]->first_side_owner(), 103);
  EXPECT_EQ(members[2]->second_side_owner(), 103);
  EXPECT_EQ(members[0]->first_side_owner(), 101);
  EXPECT_EQ(a->right_border(), &multiple);
  EXPECT_EQ(b->left_border(), &multiple);
  // An owned side is not claimed again by its member.
  members[0]->link_nodes_border_fv_2d(a, b);
  EXPECT_EQ(a->right_border(), &multiple);

  // One node: the side the member lies on.
  struct Case {
    std::uint8_t orientation;
    double x, y;
    std::int32_t side;
    bool first_owner;
  };
  // With one node on both ends, the member's position decides the side, so it is set before the
  // member is added. The node stands at (1.0, 1.5): a member at x = 2.0 is on its right and the
  // node is the first side, at x = 0.0 it is on the left and the node is the second. A member
  // level with the node, as in the last row, counts as lower.
  const Case cases[] = {{1, 2.0, 1.5, kSideRight, true},
                        {1, 0.0, 1.5, kSideLeft, false},
                        {2, 1.0, 3.0, kSideUpper, true},
                        {2, 1.0, 0.0, kSideLower, false},
                        {2, 1.0, 1.5, kSideLower, false}};
  for (const Case& c : cases) {
    Fixture g;
    NODE_2D_FV* n = g.node(1.0, 1.5);
    auto& m = dynamic_cast<MULTIPLE_BORDER_2D_FV&>(g.mesh.new_border_2d_fv(8));
    m.orientation = c.orientation;
    m.position_number = 1;
    auto member = g.border(1, c.orientation);
    member->set_position({c.x, c.y});
    member->link_nodes_border_fv_2d(n, nullptr);
    m.add_border_multiple_border_2d_fv(*member);
    EXPECT_EQ(n->side_border(c.side), &m);
    EXPECT_EQ(member->first_side_owner(), c.first_owner ? 1 : 0);
    EXPECT_EQ(member->second_side_owner(), c.first_owner ? 0 : 1);
  }
}

// ---- Count and assembly ----------------------------------------------------------

TEST(BorderAssembly2DFV, FourByFourExampleInCreationOrder) {
  // The rows read from the top, so the first string is j = 4. The 2 by 2 block has 4 sides between
  // its cells and 8 around it, 12 borders together.
  MaskedMesh m({"....", ".##.", ".##.", "...."});
  EXPECT_EQ(m.mesh.count_borders_2d_fv(), 12);
  EXPECT_EQ(m.mesh.nb_inner_borders, 4);
  EXPECT_EQ(m.mesh.nb_boundary_borders, 8);
  EXPECT_EQ(m.mesh.border_count, 12);
  // The steps have a fixed order: the count sets border_count, this call makes that many blank
  // borders, and create_borders_2d_fv places and links them.
  m.mesh.create_border_objects_2d_fv();
  ASSERT_EQ(m.mesh.borders.size(), 12u);
  for (const auto& b : m.mesh.borders) EXPECT_EQ(b->kind, 1);
  EXPECT_EQ(m.mesh.interior_cell_count, 0);
  // Node numbers as the mesher gives them.
  const std::pair<int, int> cells[] = {{3, 3}, {3, 2}, {2, 3}, {2, 2}};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(m.node(k).index_i, cells[k - 1].first);
    EXPECT_EQ(m.node(k).index_j, cells[k - 1].second);
  }
  m.mesh.create_borders_2d_fv();
  struct Expected {
    int first, second;  // node numbers; the same node twice for one node
    int orientation;
    double x, y;
    int mark;
  };
  // Sides between two cells come first, listed by node through its left and lower neighbours: node
  // 1 at (3, 3) gives borders 1 and 2, node 2 gives 3 and node 3 gives 4. Boundary sides follow in
  // node order. Cell (i, j) has its centre at (i - 0.5, j - 0.5), so border 1 between (2, 3) and
  // (3, 3) lies at x = 2.0, y = 2.5.
  const Expected expected[] = {
      {3, 1, 1, 2.0, 2.5, 0},  {2, 1, 2, 2.5, 2.0, 0},  {4, 2, 1, 2.0, 1.5, 0},
      {4, 3, 2, 1.5, 2.0, 0},  {1, 1, 1, 3.0, 2.5, 99}, {1, 1, 2, 2.5, 3.0, 99},
      {2, 2, 1, 3.0, 1.5, 99}, {2, 2, 2, 2.5, 1.0, 99}, {3, 3, 1, 1.0, 2.5, 99},
      {3, 3, 2, 1.5, 3.0, 99}, {4, 4, 1, 1.0, 1.5, 99}, {4, 4, 2, 1.5, 1.0, 99},
  };
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    const BORDER_FV_2D& b = *m.mesh.borders[static_cast<std::size_t>(n - 1)];
    const Expected& e = expected[n - 1];
    EXPECT_EQ(b.position_number, n);
    EXPECT_EQ(b.left_node(), &m.node(e.first));
    EXPECT_EQ(b.right_node(), &m.node(e.second));
    EXPECT_EQ(b.orientation, e.orientation);
    EXPECT_EQ(b.position().x, e.x);
    EXPECT_EQ(b.position().y, e.y);
    EXPECT_EQ(b.boundary_mark, e.mark);
    // A border with one node has it on the inner side it faces from.
    const NODE_2D_FV& first = m.node(e.first);
    // Border 5 at x = 3.0 lies beyond node 1 at 2.5, so the node is on the first side and
    // inner_node is 1. Border 11 at x = 1.0 lies before node 4 at 1.5 and gives 2.
    const bool node_below = e.x > first.position().x || e.y > first.position().y;
    EXPECT_EQ(b.inner_node, e.mark == 0 ? 0 : node_below ? 1 : 2);
  }
  // Every node side holds the border that sits there.
  for (int k = 1; k <= 4; ++k) {
    NODE_2D_FV& node = m.node(k);
    for (BORDER_FV_2D* side :
         {node.left_border(), node.right_border(), node.down_border(), node.up_border()}) {
      ASSERT_NE(side, nullptr);
      EXPECT_TRUE(side->left_node() == &node || side->right_node() == &node);
    }
    EXPECT_EQ(node.left_border()->position().x, node.position().x - 0.5);
    EXPECT_EQ(node.up_border()->position().y, node.position().y + 0.5);
  }
}

// A border works its position out from the cell on its side; a cell keeps
// its sides and a border its cells through their stores: a relink, a copy,
// or a border or cell from outside the mesh's tables changes nothing that
// reads back.
TEST(BorderAssembly2DFV, PositionsAndSidesHoldThroughRelinksAndCopies) {
  MaskedMesh m({"....", ".##.", ".##.", "...."});
  m.mesh.count_borders_2d_fv();
  m.mesh.create_border_objects_2d_fv();
  m.mesh.create_borders_2d_fv();
  std::vector<MeshPoint> before;
  for (const BORDER_FV_2D* b : m.mesh.borders) before.push_back(b->position());
  // Compares bytes, not values, so a result off by the last bit, or -0.0 in place of 0.0, counts
  // as a move.
  const auto same = [](const MeshPoint& a, const MeshPoint& b) {
    return std::memcmp(&a, &b, sizeof(MeshPoint)) == 0;
  };
  // Border 1 lies between nodes 3 and 1 (x = 2, y = 2.5), border 5 on
  // node 1 alone (x = 3, y = 2.5).
  BORDER_FV_2D& inner = *m.mesh.borders[0];
  BORDER_FV_2D& outer = *m.mesh.borders[4];
  struct Relink {
    BORDER_FV_2D* border;
    int first, second;  // node numbers; 0: none
  };
  // The new cells lie elsewhere or on one side only, so a position still worked out from the old
  // arrangement would jump. Linking has to carry the position over.
  for (const Relink& r :
       {Relink{&inner, 4, 2}, Relink{&inner, 0, 3}, Relink{&outer, 2, 0}, Relink{&outer, 1, 3}}) {
    SCOPED_TRACE(r.border->position_number);
    const MeshPoint kept = r.border->position();
    r.border->link_nodes_border_fv_2d(r.first == 0 ? nullptr : &m.node(r.first),
                                      r.second == 0 ? nullptr : &m.node(r.second));
    EXPECT_TRUE(same(r.border->position(), kept));
  }
  for (std::size_t k = 0; k < before.size(); ++k) {
    if (k == 0 || k == 4) continue;
    EXPECT_TRUE(same(m.mesh.borders[k]->position(), before[k])) << k;
  }
  // A copy takes the position before its links and keeps it after them.
  const BORDER_FV_2D& original = *m.mesh.borders[2];
  BORDER_FV_2D& copy = m.mesh.new_border_2d_fv(1);
  copy.init_border_2d_fv(original.orientation, m.mesh);
  copy.copy_position(original);
  EXPECT_TRUE(same(copy.position(), before[2]));
  copy.link_nodes_border_fv_2d(original.left_node(), original.right_node());
  EXPECT_TRUE(same(copy.position(), before[2]));

  // Sides: a border of the table, one made later and none, each side apart.
  NODE_2D_FV& node = m.node(2);
  const std::array<BORDER_FV_2D*, 4> sides = {node.left_border(), node.right_border(),
                                              node.down_border(), node.up_border()};
  node.set_side_border(kSideRight, &copy);
  node.set_side_border(kSideLower, nullptr);
  node.set_side_border(kSideUpper, m.mesh.borders[11]);
  EXPECT_EQ(node.left_border(), sides[0]);
  EXPECT_EQ(node.right_border(), &copy);
  EXPECT_EQ(node.down_border(), nullptr);
  EXPECT_EQ(node.up_border(), m.mesh.borders[11]);
  EXPECT_EQ(node.side_border(kSideUpper), node.up_border());
  node.set_side_border(kSideRight, sides[1]);
  EXPECT_EQ(node.right_border(), sides[1]);
  // Cells and borders made alone.
  NODE_2D_FV alone;
  EXPECT_EQ(alone.left_border(), nullptr);
  BORDER_FV_2D a;
  BORDER_FV_2D b;
  alone.set_side_border(kSideLeft, &a);
  alone.set_side_border(kSideUpper, &b);
  alone.set_side_border(kSideRight, &a);
  EXPECT_EQ(alone.left_border(), &a);
  EXPECT_EQ(alone.right_border(), &a);
  EXPECT_EQ(alone.up_border(), &b);
  EXPECT_EQ(alone.down_border(), nullptr);
  alone.clear_borders();
  EXPECT_EQ(alone.up_border(), nullptr);

  // Cells: of the mesh's pool, made alone, and none.
  BORDER_FV_2D& last = *m.mesh.borders[11];
  last.set_left_node(&alone);
  last.set_right_node(&m.node(3));
  EXPECT_EQ(last.left_node(), &alone);
  EXPECT_EQ(last.right_node(), &m.node(3));
  last.set_left_node(nullptr);
  EXPECT_EQ(last.left_node(), nullptr);
  a.set_left_node(&m.node(1));
  a.set_right_node(&alone);
  EXPECT_EQ(a.left_node(), &m.node(1));
  EXPECT_EQ(a.right_node(), &alone);
  EXPECT_EQ(b.left_node(), nullptr);
}

TEST(BorderAssembly2DFV, FullyActiveThreeByThreeIsCountedButNotAssembled) {
  MaskedMesh m({"###", "###", "###"});
  // The count relies on an inactive outer ring of cells. With the ring active it gives 8 of the 6
  // + 6 = 12 neighbouring pairs, and no boundary sides.
  EXPECT_EQ(m.mesh.count_borders_2d_fv(), 8);
  EXPECT_EQ(m.mesh.nb_inner_borders, 8);
  EXPECT_EQ(m.mesh.nb_boundary_borders, 0);
  m.mesh.create_border_objects_2d_fv();
  // A try block instead of EXPECT_THROW, because the message is read as well: it has to name the
  // offending cell, (1, 1).
  try {
    m.mesh.create_borders_2d_fv();
    FAIL() << "an active frame cell was assembled";
  } catch (const ArgumentError& e) {
    EXPECT_NE(std::string(e.what()).find("(1, 1)"), std::string::npos) << e.what();
  }
  // The ring is checked before a border is touched, so after the refusal the borders have no mesh
  // and no states, and the nodes hold no left border.
  for (const auto& b : m.mesh.borders) {
    EXPECT_EQ(b->mesh, nullptr);
    EXPECT_TRUE(b->unknowns().empty());
  }
  for (const auto& n : m.mesh.all_nodes) EXPECT_EQ(n->left_border(), nullptr);
}

TEST(BorderAssembly2DFV, ShortTablesAndSmallGridsAreRefusedOrEmpty) {
  MaskedMesh m({"....", ".##.", ".##.", "...."});
  m.mesh.count_borders_2d_fv();
  // One short of the 12 that assembly needs. The shortage has to be noticed before border 1 is
  // prepared, otherwise a half-built table would remain.
  m.mesh.border_count = 11;
  m.mesh.create_border_objects_2d_fv();
  EXPECT_THROW(m.mesh.create_borders_2d_fv(), ArgumentError);
  EXPECT_EQ(m.mesh.borders[0]->mesh, nullptr);

  MaskedMesh line({"#"});
  EXPECT_EQ(line.mesh.count_borders_2d_fv(), 0);
  EXPECT_EQ(line.mesh.nb_boundary_borders, 0);
}

TEST(BorderAssembly2DFV, RandomMasksAgainstNumpyNeighbourPairs) {
  // A pair of neighbouring cells is an inner border when both are active (&) and a boundary border
  // when exactly one is (^). Slices shifted by one column or one row line up the neighbours. One
  // line is printed per argument, in argument order, and the loop over the cases reads the answers
  // back in that order.
  constexpr const char* kOracle = R"PY(
import sys

import numpy as np

for case in sys.argv[1:]:
    nx, ny, bits = case.split(",")
    m = np.array([c == "1" for c in bits], bool).reshape(int(ny), int(nx))
    pairs = [(m[:, 1:], m[:, :-1]), (m[1:, :], m[:-1, :])]
    inner = sum(int(np.sum(a & b)) for a, b in pairs)
    boundary = sum(int(np.sum(a ^ b)) for a, b in pairs)
    print(inner, boundary)
)PY";
  std::mt19937 random(4321);
  std::uniform_int_distribution<int> size(3, 16);
  std::bernoulli_distribution on(0.7);
  std::vector<std::string> args{test::python, "-c", kOracle};
  std::vector<std::unique_ptr<MaskedMesh>> cases;
  for (int n = 0; n < 40; ++n) {
    const int nx = size(random);
    const int ny = size(random);
    std::vector<std::string> rows(static_cast<std::size_t>(ny), std::string(nx, '.'));
    std::string bits;
    for (int j = 1; j <= ny; ++j) {
      for (int i = 1; i <= nx; ++i) {
        const bool active = i > 1 && i < nx && j > 1 && j < ny && on(random);
        // The bits run from j = 1 upwards, as the rows of the numpy array do, while the mask's
        // strings start at the top: with ny = 5, j = 1 goes to string 4.
        rows[static_cast<std::size_t>(ny - j)][static_cast<std::size_t>(i - 1)] =
            active ? '#' : '.';
        bits += active ? '1' : '0';
      }
    }
    cases.push_back(std::make_unique<MaskedMesh>(rows));
    args.push_back(std::to_string(nx) + "," + std::to_string(ny) + "," + bits);
  }
  const ProgramResult r = test::run_tool(args, "python3-numpy");
  std::istringstream answers(r.output);
  for (auto& c : cases) {
    MESH_2D_FV& mesh = c->mesh;
    int inner = -1;
    int boundary = -1;
    answers >> inner >> boundary;
    EXPECT_EQ(mesh.count_borders_2d_fv(), inner + boundary);
    EXPECT_EQ(mesh.nb_inner_borders, inner);
    EXPECT_EQ(mesh.nb_boundary_borders, boundary);
    mesh.create_border_objects_2d_fv();
    mesh.create_borders_2d_fv();
    std::int32_t marked = 0;
    for (const auto& b : mesh.borders) {
      ASSERT_NE(b->mesh, nullptr);
      marked += b->boundary_mark == 99 ? 1 : 0;
      // Each border sits at the midpoint of the side between its cells.
      const NODE_2D_FV& a = *b->left_node();
      const NODE_2D_FV& z = *b->right_node();
      const double half = 0.5;
      // A boundary border has the same cell on both ends, so comparing addresses separates the two
      // cases.
      if (&a != &z) {
        EXPECT_EQ(b->boundary_mark, 0);
        EXPECT_EQ(b->position().x, (a.position().x + z.position().x) / 2);
        EXPECT_EQ(b->position().y, (a.position().y + z.position().y) / 2);
        EXPECT_EQ(z.index_i - a.index_i, b->orientation == 1 ? 1 : 0);
        EXPECT_EQ(z.index_j - a.index_j, b->orientation == 2 ? 1 : 0);
      } else {
        const double off = b->orientation == 1 ? b->position().x - a.position().x
                                               : b->position().y - a.position().y;
        EXPECT_EQ(std::abs(off), half);
      }
    }
    EXPECT_EQ(marked, boundary);
  }
}

// ---- Cut-cell border access and porosity -------------------------------------------

// The 4 x 4 example assembled: node 1 (3, 3), 2 (3, 2), 3 (2, 3), 4 (2, 2).
struct Assembled : MaskedMesh {
  Assembled() : MaskedMesh({"....", ".##.", ".##.", "...."}, 1.0) {
    mesh.dy = 2.0;  // lengths of the two orientations told apart
    mesh.count_borders_2d_fv();
    mesh.create_border_objects_2d_fv();
    mesh.create_borders_2d_fv();
  }
  BORDER_FV_2D* border(int n) { return mesh.borders[static_cast<std::size_t>(n - 1)]; }
};

TEST(CutCellBorders2DFV, SideLookupWrapsOnFirstUse) {
  struct Case {
    std::int32_t i, j, direction;
    int border;  // 0: none
    double length;
  };
  // Direction 1 asks for the cell's left side and direction 2 for its lower one. If the cell has
  // no node, the neighbour across that side supplies it: (4, 2) is empty, so node 2 at (3, 2)
  // offers its right side, border 7. The length is written even where no border is found.
  const Case cases[] = {
      {2, 2, 1, 11, 2.0},  // node 4's left side, one node
      {4, 2, 1, 7, 2.0},   // no node at (4, 2): node 2's right side
      {3, 3, 2, 2, 1.0},   // between nodes 2 and 1
      {2, 4, 2, 10, 1.0},  // no node at (2, 4): node 3's upper side
      {1, 1, 1, 0, 2.0},   // no node either side
      {1, 2, 2, 0, 1.0},
  };
  for (const Case& c : cases) {
    Assembled a;
    double length = -1.0;
    BORDER_FV_2D* found = a.mesh.get_cutcell_border_2d_fv(c.i, c.j, c.direction, length);
    EXPECT_EQ(length, c.length);
    if (c.border == 0) {
      EXPECT_EQ(found, nullptr);
      EXPECT_EQ(a.mesh.multiple_borders.count, 0);
      continue;
    }
    // The first request wraps the border in a multiple border, but what comes back is the member
    // itself, on this call and on the repeated one.
    ASSERT_EQ(found, a.border(c.border)) << c.i << " " << c.j;
    ASSERT_EQ(a.mesh.multiple_borders.count, 1);
    MULTIPLE_BORDER_2D_FV* m = a.mesh.multiple_borders(1);
    EXPECT_EQ(m->position_number, 1);
    EXPECT_EQ(m->orientation, found->orientation);
    EXPECT_EQ(m->member_borders(1), found);
    EXPECT_EQ(found->first_side_owner() != 0 || found->second_side_owner() != 0, true);
    // The side now holds the multiple border: asked again, nothing is made.
    EXPECT_EQ(a.mesh.get_cutcell_border_2d_fv(c.i, c.j, c.direction, length), found);
    EXPECT_EQ(a.mesh.multiple_borders.count, 1);
  }
  Assembled a;
  double length = -1.0;
  // Direction 3 names no side, so the call returns nullptr and leaves length as it was, unlike the
  // lookups above that found no border.
  EXPECT_EQ(a.mesh.get_cutcell_border_2d_fv(2, 2, 3, length), nullptr);
  EXPECT_EQ(length, -1.0);
}

TEST(CutCellBorders2DFV, ClosingACellSide) {
  struct Case {
    std::int32_t i, j, direction;
    int border;
    std::int8_t kind_before, kind_after;
    bool deactivate_first;
  };
  // A side of kind 1 is closed to 15 with both nodes active and to 14 with the first one inactive.
  // Kind 6 keeps its kind, and direction 3 changes nothing. Closing does not wrap the border,
  // hence the count of 0 multiple borders.
  const Case cases[] = {
      {3, 3, 2, 2, 1, 15, false}, {3, 3, 2, 2, 1, 14, true},  {3, 3, 2, 2, 6, 6, true},
      {4, 2, 1, 7, 1, 15, false}, {2, 2, 3, 11, 1, 1, false},
  };
  for (const Case& c : cases) {
    Assembled a;
    BORDER_FV_2D* b = a.border(c.border);
    b->kind = c.kind_before;
    if (c.deactivate_first) b->left_node()->active = false;
    a.mesh.set_kind_cutcell_border_2d_fv(c.i, c.j, c.direction);
    EXPECT_EQ(b->kind, c.kind_after) << c.border;
    EXPECT_EQ(a.mesh.multiple_borders.count, 0);
  }
  Assembled a;
  a.mesh.set_kind_cutcell_border_2d_fv(1, 1, 1);  // no node: nothing
  double length = 0.0;
  BORDER_FV_2D* wrapped = a.mesh.get_cutcell_border_2d_fv(3, 3, 2, length);
  // The node's side now holds the multiple border, so the call has to reach through to the member.
  // The member becomes 15 and the wrapper keeps its own code.
  a.mesh.set_kind_cutcell_border_2d_fv(3, 3, 2);  // through the multiple border
  EXPECT_EQ(wrapped->kind, 15);
  EXPECT_EQ(a.mesh.multiple_borders(1)->kind, a.mesh.multiple_border_code);
}

TEST(CutCellBorders2DFV, PorosityOpensOrClosesABorder) {
  struct Case {
    const char* name;
    double porosity, open, full;
    bool wrapped_before;
    std::int8_t kind;
    double length;  // 0: still the shared one
    int multiples;
    bool message;
  };
  // The open share is measured against the minimum: 0.2 of 1.0 under 0.3 closes, while 0.5 at 0.5
  // stays open. A length within 5e-7 of the full one is treated as whole: it keeps the shared
  // length and prints the message. Closing needs no wrapper, but one made earlier stays, so the
  // last row still counts 1.
  const Case cases[] = {
      {"partly open", 0.0, 0.4, 1.0, false, 1, 0.4, 1, false},
      {"negative open length closes", 0.0, -0.1, 1.0, false, 15, 0, 0, false},
      {"below the minimum closes", 0.3, 0.2, 1.0, false, 15, 0, 0, false},
      {"at the minimum stays open", 0.5, 0.5, 1.0, false, 1, 0.5, 1, false},
      {"full length", 0.0, 1.0, 1.0, false, 1, 0, 0, true},
      {"within 5e-7", 0.0, 1.0 - 4e-7, 1.0, false, 1, 0, 0, true},
      {"beyond 5e-7", 0.0, 1.0 - 6e-7, 1.0, false, 1, 1.0 - 6e-7, 1, false},
      {"already wrapped", 0.0, 0.3, 1.0, true, 1, 0.3, 1, false},
      {"wrapped and closed", 0.4, 0.3, 1.0, true, 15, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Assembled a;
    a.mesh.minimum_conveyance_porosity = c.porosity;
    BORDER_FV_2D* target = a.border(2);
    double length = 0.0;
    if (c.wrapped_before) a.mesh.get_cutcell_border_2d_fv(3, 3, 2, length);
    BORDER_FV_2D* handle = target;
    RecordingConsole recording;
    {
      ScopedConsole use(recording);
      a.mesh.set_porosity_border_2d_fv(handle, c.open, c.full);
    }
    EXPECT_EQ(handle, target);
    EXPECT_EQ(target->kind, c.kind);
    if (c.length == 0) {
      EXPECT_EQ(target->open_length(), &a.mesh.dx);
    } else {
      EXPECT_EQ(*target->open_length(), c.length);
    }
    // The shared dx must survive: a partial length written through the border's pointer would
    // shorten the other borders along x too.
    EXPECT_EQ(a.mesh.dx, 1.0);
    EXPECT_EQ(a.mesh.multiple_borders.count, c.multiples);
    EXPECT_EQ(recording.transcript(), c.message ? "Erreur dans evaluation porosite de bord\n" : "");
  }
}

TEST(CutCellBorders2DFV, SideOwnerCodesNameMultipleBordersAndPositions) {
  Assembled a;
  std::vector<std::unique_ptr<BORDER_FV_2D>> members;
  for (int n = 1; n <= 3; ++n) {
    auto& m = a.mesh.wrap_border_2d_fv(*a.border(n));
    EXPECT_EQ(m.position_number, n);
  }
  MULTIPLE_BORDER_2D_FV& third = *a.mesh.multiple_borders(3);
  // Fills the third multiple border up to position 100, the last that fits its range of codes, 201
  // to 300.
  for (int p = 2; p <= 100; ++p) {
    members.push_back(std::make_unique<BORDER_FV_2D>());
    members.back()->set_left_node(a.border(3)->left_node());
    members.back()->set_right_node(a.border(3)->right_node());
    third.add_border_multiple_border_2d_fv(*members.back());
  }
  EXPECT_EQ(a.border(3)->first_side_owner(), 201);
  EXPECT_EQ(members[0]->first_side_owner(), 202);
  struct Case {
    std::int32_t code;
    const BORDER_FV_2D* border;
  };
  // A code is (number - 1) * 100 + position. Decoding has to take off 1 first: 300 gives 299, so
  // the number is 2 + 1 = 3 and the position 99 + 1 = 100, where plain division would point to a
  // fourth multiple border.
  for (const Case c : {Case{1, a.border(1)}, Case{101, a.border(2)}, Case{201, a.border(3)},
                       Case{202, members[0].get()}, Case{300, members[98].get()}}) {
    EXPECT_EQ(&a.mesh.border_of_owner_code_2d_fv(c.code), c.border) << c.code;
  }
  // 0 means no owner, 102 asks the second multiple border for a member it does not have, and 301
  // names a fourth multiple border that was not made.
  for (const std::int32_t bad : {0, 102, 301, -5}) {
    EXPECT_THROW(a.mesh.border_of_owner_code_2d_fv(bad), ArgumentError) << bad;
  }
}

TEST(CutCellBorders2DFV, OneBorderChangedByACoveredPiece) {
  // Border 2 lies along x between nodes 2 and 1 at (2.5, 2.0), L = dx = 1;
  // border 3 along y at (2.0, 1.5), L = dy = 2.
  struct Step {
    double s, r;
    int end_mode;
  };
  struct Case {
    const char* name;
    double porosity;
    std::int32_t i, j, orientation;
    std::vector<Step> steps;
    double length;  // 0: unchanged, still the shared length
    std::int8_t kind;
    bool message;
  };
  // Taking 0.25 off L = 1 leaves 0.75; a further 0.75 would leave 0, which wraps to a whole side,
  // 1.0. Adding 0.25 to a whole side wraps the other way, 1.25 to 0.25. With an end mode the step
  // holds a coordinate: mode 1 measures from the upper end, 3.0 - 2.75 = 0.25, mode 2 from the
  // lower, 2.25 - 2.0 = 0.25. Along y, border 3 ends at 1.5 + 1 = 2.5, so 2.0 takes 0.5 off 2.
  const Case cases[] = {
      {"clockwise quarter", 0.0, 3, 3, 2, {{-1, 0.25, 0}}, 0.75, 1, false},
      {"counter-clockwise quarter on a whole border", 0.0, 3, 3, 2, {{1, 0.25, 0}}, 0.25, 1, false},
      {"quarter and three quarters", 0.0, 3, 3, 2, {{-1, 0.25, 0}, {-1, 0.75, 0}}, 1.0, 1, false},
      {"clockwise then counter-clockwise",
       0.0,
       3,
       3,
       2,
       {{-1, 0.25, 0}, {1, 0.25, 0}},
       1.0,
       1,
       false},
      {"rounded to 1e-8", 0.0, 3, 3, 2, {{-1, 0.749999996, 0}}, 0.25, 1, false},
      {"end mode 1", 0.0, 3, 3, 2, {{-1, 2.75, 1}}, 0.75, 1, false},
      {"end mode 2", 0.0, 3, 3, 2, {{-1, 2.25, 2}}, 0.75, 1, false},
      {"end mode 1 along y", 0.0, 3, 2, 1, {{-1, 2.0, 1}}, 1.5, 1, false},
      {"degenerate contour takes away", 0.0, 3, 3, 2, {{0, 0.5, 0}}, 0.5, 1, true},
      {"below the minimum closes", 0.3, 3, 3, 2, {{-1, 0.8, 0}}, 0, 15, false},
      {"no border", 0.0, 1, 1, 2, {{-1, 0.5, 0}}, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Assembled a;
    a.mesh.minimum_conveyance_porosity = c.porosity;
    RecordingConsole recording;
    {
      ScopedConsole use(recording);
      for (const Step& step : c.steps) {
        if (step.end_mode == 0) {
          a.mesh.update_length_border_cutcell(c.i, c.j, c.orientation, step.s, step.r);
        } else {
          a.mesh.update_length_border_cutcell(c.i, c.j, c.orientation, step.s, step.r,
                                              step.end_mode);
        }
      }
    }
    BORDER_FV_2D* b = c.orientation == 2 ? a.border(2) : a.border(3);
    if (c.length == 0) {
      EXPECT_EQ(b->open_length(), c.orientation == 2 ? &a.mesh.dx : &a.mesh.dy);
    } else {
      EXPECT_NEAR(*b->open_length(), c.length, 1e-12);
      // Lengths are kept as multiples of 1e-8, so rounding the result once more by the same
      // formula must change nothing.
      EXPECT_EQ(std::round(*b->open_length() / 1e-8) * 1e-8, *b->open_length());
    }
    EXPECT_EQ(b->kind, c.kind);
    EXPECT_EQ(a.mesh.dx, 1.0);
    EXPECT_EQ(a.border(5)->open_length(), &a.mesh.dy);  // other borders keep the shared length
    EXPECT_EQ(recording.transcript().empty(), !c.message);
  }
}

}  // namespace
}  // namespace vorozo
