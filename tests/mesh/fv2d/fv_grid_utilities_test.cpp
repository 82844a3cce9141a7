// Services of the 2-D finite-volume mesh on its grid: flow neighbours of a
// cell from the flux signs, the border on a traced segment, the cell-by-cell
// condition arrays, node values along a polyline, the removal of a node and
// the late operations by code.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "geometry/vector.hpp"
#include "geometry/vector_with_values.hpp"
#include "mesh/fv2d/fv_grid_utilities.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/support/mesh_support.hpp"

namespace vorozo {
namespace {

// The origin is away from zero and the two steps differ, so a dropped origin or swapped axes
// changes every expected coordinate: x(2) is 1004 while y(2) is -494.
constexpr double kUtilityX0 = 1000.0;
constexpr double kUtilityY0 = -500.0;
constexpr double kUtilityDx = 2.0;
constexpr double kUtilityDy = 3.0;

// A 3 x 3 block of active cells in a 5 x 5 grid, assembled, with fluxes.
// Node 1 is the centre (3, 3).
struct BlockMesh {
  test::TestMesh2DFV mesh;

  BlockMesh() {
    mesh.origin.x = kUtilityX0;
    mesh.origin.y = kUtilityY0;
    mesh.dx = kUtilityDx;
    mesh.dy = kUtilityDy;
    mesh.unknown_count = 4;
    mesh.border_flux_count = 2;
    mesh.reconstruction = 1;
    // The active cells are i and j from 2 to 4, with a ring of empty cells around them. Every
    // active cell on the rim therefore has a boundary border, and the lookups can step outside the
    // block without leaving the grid.
    test::fill_masked_mesh_2d_fv(mesh, {".....", ".###.", ".###.", ".###.", "....."});
    mesh.count_borders_2d_fv();
    mesh.create_border_objects_2d_fv();
    mesh.create_borders_2d_fv();
  }
  // Node numbers start at 1 and the vector at 0, hence the k - 1. A cell without a node has a
  // number below 1 and gives null, so callers that dereference the result must name an active
  // cell.
  NODE_2D_FV* node(std::int32_t i, std::int32_t j) {
    const std::int32_t k = mesh.node_at_ij_2d_fv(i, j);
    return k < 1 ? nullptr : mesh.all_nodes[static_cast<std::size_t>(k - 1)];
  }
  // Whole arguments are cell edges and halves are centres, because cell i spans x(i - 1) to x(i).
  // The centre of cell (3, 3) is thus x(2.5), y(2.5), that is (1005, -492.5).
  static double x(double i) { return kUtilityX0 + i * kUtilityDx; }
  static double y(double j) { return kUtilityY0 + j * kUtilityDy; }
};

// Copies the entries in use into a vector, so one comparison checks the count, the order and the
// identity of the nodes.
std::vector<NODE_2D_FV*> listed(const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list) {
  const auto span = list.in_use();
  return {span.begin(), span.end()};
}

// ---- Flow neighbours --------------------------------------------------------------------

TEST(FlowNeighbours2DFV, ListsFromTheSignOfEachBordersMassFlux) {
  // Not-a-number is neither above nor below zero, so a side carrying it must end up in neither
  // list.
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::array<double, 4> flux;  // left, right, lower, upper
    std::vector<std::pair<int, int>> down, up;
  };
  // A flux is positive towards growing x or y. Outflow is therefore negative on the left and lower
  // sides and positive on the right and upper ones: -1 on the left puts cell (2, 3) downstream, 2
  // puts it upstream. The 1e-300 case shows that no threshold applies, and -0.0 counts as zero.
  const std::vector<Case> cases = {
      {"left < 0", {-1, 0, 0, 0}, {{2, 3}}, {}},
      {"left > 0", {2, 0, 0, 0}, {}, {{2, 3}}},
      {"right > 0", {0, 1, 0, 0}, {{4, 3}}, {}},
      {"right < 0", {0, -1, 0, 0}, {}, {{4, 3}}},
      {"lower < 0", {0, 0, -3, 0}, {{3, 2}}, {}},
      {"lower > 0", {0, 0, 3, 0}, {}, {{3, 2}}},
      {"upper > 0", {0, 0, 0, 1e-300}, {{3, 4}}, {}},
      {"upper < 0", {0, 0, 0, -1}, {}, {{3, 4}}},
      {"all out, in side order", {-1, 1, -1, 1}, {{2, 3}, {4, 3}, {3, 2}, {3, 4}}, {}},
      {"mixed", {1, 1, 1, -1}, {{4, 3}}, {{2, 3}, {3, 2}, {3, 4}}},
      {"zero", {0, -0.0, 0, 0}, {}, {}},
      {"not a number", {nan, nan, nan, nan}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlockMesh f;
    NODE_2D_FV& centre = *f.node(3, 3);
    BORDER_FV_2D* sides[4] = {centre.left_border(), centre.right_border(), centre.down_border(),
                              centre.up_border()};
    // Only entry 0 of each border's fluxes is set, as the direction is read from the mass flux
    // alone.
    for (int s = 0; s < 4; ++s) sides[s]->fluxes()[0] = c.flux[static_cast<std::size_t>(s)];
    std::vector<NODE_2D_FV*> down;
    std::vector<NODE_2D_FV*> up;
    for (const auto& [i, j] : c.down) down.push_back(f.node(i, j));
    for (const auto& [i, j] : c.up) up.push_back(f.node(i, j));
    for (int pass = 0; pass < 2; ++pass) {  // a second call doubles nothing
      centre.collect_flow_neighbours_2d_fv();
      EXPECT_EQ(listed(centre.downstream_nodes()), down);
      EXPECT_EQ(listed(centre.upstream_nodes()), up);
      EXPECT_EQ(centre.downstream_nodes().growth_step, 4);
    }
  }
}

TEST(FlowNeighbours2DFV, MissingBordersAndFluxesAreNotFollowed) {
  BlockMesh f;
  NODE_2D_FV& centre = *f.node(3, 3);
  for (BORDER_FV_2D* b :
       {centre.left_border(), centre.right_border(), centre.down_border(), centre.up_border()}) {
    // With 1.0 on all four sides, left and lower would be upstream, right and upper downstream.
    // Taking away the left border and the right border's fluxes must remove exactly one entry from
    // each list.
    b->fluxes()[0] = 1.0;
  }
  centre.set_side_border(kSideLeft, nullptr);
  centre.right_border()->drop_values(FV_BORDER_STORE::kFluxes);
  centre.collect_flow_neighbours_2d_fv();
  EXPECT_EQ(listed(centre.downstream_nodes()), std::vector<NODE_2D_FV*>{f.node(3, 4)});
  EXPECT_EQ(listed(centre.upstream_nodes()), std::vector<NODE_2D_FV*>{f.node(3, 2)});
}

TEST(FlowNeighbours2DFV, ActivationAppendsTheNeighboursTheModelReleases) {
  BlockMesh f;
  f.mesh.model_code = 7;
  NODE_2D_FV& centre = *f.node(3, 3);
  // These signs make all four sides outflow, so the downstream list holds (2, 3), (4, 3), (3, 2),
  // (3, 4) in that order before activation starts.
  centre.left_border()->fluxes()[0] = -1.0;
  centre.right_border()->fluxes()[0] = 1.0;
  centre.down_border()->fluxes()[0] = -1.0;
  centre.up_border()->fluxes()[0] = 1.0;
  centre.collect_flow_neighbours_2d_fv();
  // Left and upper are released by the model, right stays counted, lower
  // is not counted and is left alone.
  f.node(2, 3)->counted = true;
  f.node(4, 3)->counted = true;
  f.node(3, 4)->counted = true;
  std::vector<NODE_2D_FV*> called;
  // The hook plays the model: it records each node it is called for and releases a node by
  // clearing its counted flag. It leaves (4, 3) counted, which separates being asked from being
  // released.
  f.mesh.on_dispatch = [&](NODE_2D_FV& node, std::int8_t code) {
    EXPECT_EQ(code, 7);
    called.push_back(&node);
    if (&node != f.node(4, 3)) node.counted = false;
  };
  // The list is initialised first, since activation appends to it and the check below expects this
  // call's nodes only.
  init_dynamic_list_of_nodes_2d_fv(f.mesh.activated_nodes);
  centre.activate_downstream_nodes_2d_fv();
  // The calls follow the downstream order and skip (3, 2), which was not counted. Of the three
  // nodes called, (4, 3) is missing from the activated list because its flag was still set after
  // the call.
  EXPECT_EQ(called, (std::vector<NODE_2D_FV*>{f.node(2, 3), f.node(4, 3), f.node(3, 4)}));
  EXPECT_EQ(listed(f.mesh.activated_nodes), (std::vector<NODE_2D_FV*>{f.node(2, 3), f.node(3, 4)}));
}

// ---- Border on a segment -----------------------------------------------------------------

TEST(BorderOnSegment2DFV, TheBorderLyingOnTheSegment) {
  BlockMesh f;
  struct Case {
    const char* what;
    double xa, ya, xb, yb;  // in cells from the origin
    bool found;
  };
  // A boundary segment has a node on one side only and must still find its border: x = 4 has cell
  // 4 on its left and an empty cell 5 on its right. Nothing is found when both sides are empty, or
  // when the segment is neither vertical nor horizontal.
  for (const Case& c : {
           Case{"diagonal", 1, 1, 2, 2, false},
           Case{"zero length, as vertical", 2, 2.5, 2, 2.5, true},
           Case{"vertical between two nodes", 2, 2, 2, 3, true},
           Case{"vertical, downwards", 3, 3, 3, 2, true},
           Case{"vertical on the right boundary", 4, 1, 4, 2, true},
           Case{"vertical on the left boundary", 1, 3, 1, 4, true},
           Case{"horizontal between two nodes", 2, 2, 3, 2, true},
           Case{"horizontal on the upper boundary", 1, 4, 2, 4, true},
           Case{"horizontal on the lower boundary", 3, 1, 2, 1, true},
           Case{"horizontal without node either side", 1, 0, 2, 0, false},
           Case{"vertical without node either side", 0.5, 1, 0.5, 2, false},
       }) {
    SCOPED_TRACE(c.what);
    VECTOR v;
    v.add_vertex_xyz_vector(BlockMesh::x(c.xa), BlockMesh::y(c.ya));
    v.add_vertex_xyz_vector(BlockMesh::x(c.xb), BlockMesh::y(c.yb));
    const BORDER_FV_2D* b = f.mesh.border_on_segment_2d_fv(*v.first());
    ASSERT_EQ(b != nullptr, c.found);
    if (b == nullptr) continue;
    // The border's position is its midpoint, which is also the middle of the segment. From (2, 2)
    // to (2, 3) in cells that is (2, 2.5), or (1004, -492.5) in coordinates.
    EXPECT_NEAR(b->position().x, BlockMesh::x((c.xa + c.xb) / 2), 1e-9);
    EXPECT_NEAR(b->position().y, BlockMesh::y((c.ya + c.yb) / 2), 1e-9);
    // The last segment has no end: nothing.
    EXPECT_EQ(f.mesh.border_on_segment_2d_fv(*v.last()), nullptr);
  }
}

TEST(BorderOnSegment2DFV, CountedBordersComeFromTheCountedListAndAbsentSidesGiveNothing) {
  BlockMesh f;
  NODE_2D_FV& centre = *f.node(3, 3);
  VECTOR v;
  v.add_vertex_xyz_vector(BlockMesh::x(2), BlockMesh::y(2));
  v.add_vertex_xyz_vector(BlockMesh::x(2), BlockMesh::y(3));
  // This border takes the place of the one lying on the segment, so getting it back shows that the
  // result was read from the counted list and not from the cell's side.
  BORDER_FV_2D* stand_in = f.mesh.borders.back();
  f.mesh.counted_borders.grow_list_of_borders_2d_fv(2);
  f.mesh.counted_borders.entry(2) = stand_in;
  // A positive computed position is a number, starting at 1, in the counted list, so 2 leads to
  // entry(2) set just above.
  centre.left_border()->computed_position = 2;
  EXPECT_EQ(f.mesh.border_on_segment_2d_fv(*v.first()), stand_in);
  centre.left_border()->computed_position = 3;  // past the list
  EXPECT_THROW(f.mesh.border_on_segment_2d_fv(*v.first()), ArgumentError);
  // The reported cell (3, 3) has lost both vertical sides.
  centre.set_side_border(kSideLeft, nullptr);
  centre.set_side_border(kSideRight, nullptr);
  EXPECT_EQ(f.mesh.border_on_segment_2d_fv(*v.first()), nullptr);
}

// ---- Cell conditions ------------------------------------------------------------------------

TEST(CellConditions2DFV, EachCallReplacesTheFiveArrays) {
  BlockMesh f;
  MESH_2D_FV& mesh = f.mesh;
  mesh.allocate_bc_list_2d_fv(5);
  // Marks the last of the five entries, so the arrays are not all zero when the next call replaces
  // them.
  mesh.bc_i[4] = 3;
  mesh.bc_value[4] = 1.5;
  for (const std::int32_t n : {2, 0, -3}) {
    SCOPED_TRACE(n);
    mesh.allocate_bc_list_2d_fv(n);
    const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
    // The count is stored as given, even when negative, while the arrays are then empty. With -3,
    // bc_count is -3 and every size is 0, so the count must not be turned into an unsigned size
    // unchecked.
    EXPECT_EQ(mesh.bc_count, n);
    EXPECT_EQ(mesh.bc_i, std::vector<std::int32_t>(size, 0));
    EXPECT_EQ(mesh.bc_j, std::vector<std::int32_t>(size, 0));
    EXPECT_EQ(mesh.bc_orientation, std::vector<std::int8_t>(size, 0));
    EXPECT_EQ(mesh.bc_kind, std::vector<std::int8_t>(size, 0));
    EXPECT_EQ(mesh.bc_value, std::vector<double>(size, 0.0));
  }
}

// ---- Grid utilities ------------------------------------------------------------------------

std::vector<double> group_values(VECTOR_WITH_VALUES& v, std::int32_t g) {
  std::vector<double> out;
  DYNAMIC_LIST_OF_PARAM& group = v.group(g);
  for (int k = 1; k <= group.count(); ++k) out.push_back(group.get_double_param_index(k));
  return out;
}

TEST(FvGridUtilities, ValuesAlongAPolylineLeavingTheActiveCells) {
  BlockMesh f;
  for (const auto& node : f.mesh.all_nodes) {
    for (std::size_t v = 0; v < node->unknowns().size(); ++v) {
      // The value spells out its place: unknown 4 (v = 3) of cell (3, 3) gets 300 + 30 + 4 = 334.
      // A wrong cell or unknown is then readable from the failure, and the -1 in previous_value
      // shows up if that field is read instead.
      node->unknowns()[v].estimation = node->index_i * 100.0 + node->index_j * 10.0 + v + 1;
      node->unknowns()[v].previous_value = -1.0;
    }
  }
  // Along the grid line y = 2 dy: its vertices are the cell corners, each
  // in the cell above and to the right of it.
  VECTOR line;
  line.add_vertex_xyz_vector(BlockMesh::x(0), BlockMesh::y(2));
  line.add_vertex_xyz_vector(BlockMesh::x(5), BlockMesh::y(2));
  // Unknowns are numbered from 1, and the values must come out in the order asked for, here the
  // fourth before the second.
  const std::vector<std::int32_t> list = {4, 2};
  const auto out = values_along_vector_mesh_2d_fv(f.mesh, line, list);
  ASSERT_EQ(out->nb_groups(), 6);
  EXPECT_FALSE(out->one_set);
  for (std::int32_t g = 1; g <= 6; ++g) {
    SCOPED_TRACE(g);
    // Vertex g lies at x(g - 1), the left edge of column g. The sixth vertex, at x(5), falls in
    // column 6, outside the five-column grid, and must give zeros like the empty columns 1 and 5.
    const std::int32_t i = g;  // cell (g, 3)
    const bool node = i >= 2 && i <= 4;
    // A group holds the requested values, then the centre's x and y. For g = 3 that is 334, 332,
    // 1005, -492.5. Without a node the group keeps the same length, filled with zeros.
    const std::vector<double> want =
        node ? std::vector<double>{i * 100.0 + 34, i * 100.0 + 32, BlockMesh::x(i - 0.5),
                                   BlockMesh::y(2.5)}
             : std::vector<double>(4, 0.0);
    EXPECT_EQ(group_values(*out, g), want);
  }
  // With an empty list: the centres alone.
  const auto centres = values_along_vector_mesh_2d_fv(f.mesh, line, {});
  EXPECT_EQ(group_values(*centres, 3), (std::vector<double>{BlockMesh::x(2.5), BlockMesh::y(2.5)}));
  EXPECT_EQ(group_values(*centres, 1), (std::vector<double>{0.0, 0.0}));
  // The mesh has four unknowns, so number 5 is refused.
  const std::vector<std::int32_t> bad = {5};
  EXPECT_THROW(values_along_vector_mesh_2d_fv(f.mesh, line, bad), ArgumentError);
}

TEST(FvGridUtilities, RemovingTheLastNodeThenNodeOneRenumbersTheCells) {
  BlockMesh f;
  MESH_2D_FV& mesh = f.mesh;
  ASSERT_EQ(mesh.active_cell_count, 9);
  // The pointers are taken before any removal, because the positions in all_nodes shift
  // afterwards.
  NODE_2D_FV* last = mesh.all_nodes[8];
  NODE_2D_FV* first = mesh.all_nodes[0];
  const auto numbers = [&] {
    std::vector<std::int32_t> out;
    for (std::int32_t j = 2; j <= 4; ++j) {
      for (std::int32_t i = 2; i <= 4; ++i) out.push_back(mesh.node_at_ij_2d_fv(i, j));
    }
    return out;
  };
  // Inner cell first, then the edge cells from the highest i and j down.
  ASSERT_EQ(numbers(), (std::vector<std::int32_t>{9, 6, 4, 8, 1, 3, 7, 5, 2}));
  // No number is higher than 9, so only its own cell (2, 2) changes, to 0.
  remove_node_mesh_2d_fv(mesh, 9);
  EXPECT_EQ(numbers(), (std::vector<std::int32_t>{0, 6, 4, 8, 1, 3, 7, 5, 2}));
  EXPECT_EQ(mesh.all_nodes.size(), 8u);
  // Removing number 1 lowers every higher number by one, so 6 becomes 5 and 2 becomes 1. The
  // centre goes to 0, and the cell already at 0 must stay there.
  remove_node_mesh_2d_fv(mesh, 1);
  EXPECT_EQ(numbers(), (std::vector<std::int32_t>{0, 5, 3, 7, 0, 2, 6, 4, 1}));
  EXPECT_EQ(mesh.active_cell_count, 7);
  EXPECT_EQ(mesh.node_count, 7);
  // Every number names the node of its cell; the removed nodes live on for
  // the borders that still name them.
  for (std::int32_t k = 1; k <= 7; ++k) {
    const NODE_2D_FV& n = *mesh.all_nodes[static_cast<std::size_t>(k - 1)];
    EXPECT_EQ(mesh.node_at_ij_2d_fv(n.index_i, n.index_j), k);
  }
  ASSERT_EQ(mesh.removed_nodes.size(), 2u);
  EXPECT_EQ(mesh.removed_nodes[0], last);
  EXPECT_EQ(mesh.removed_nodes[1], first);
  // The border still points to the removed node, so the node has to stay alive in removed_nodes
  // for as long as such borders exist.
  EXPECT_EQ(first->left_border()->right_node(), first);
  // Valid numbers are now 1 to 7; 8 was valid before the two removals.
  for (const std::int32_t k : {0, 8, -2}) {
    EXPECT_THROW(remove_node_mesh_2d_fv(mesh, k), ArgumentError) << k;
  }
}

TEST(FvGridUtilities, CallByCodeForwardsCodesOneAndTwo) {
  BlockMesh f;
  // The other codes are ignored without an error, and a repeated 2 is forwarded each time.
  for (const std::int32_t code : {1, 2, 0, 3, -1, 2, 130}) call_operation_by_code(f.mesh, code);
  EXPECT_EQ(f.mesh.late_calls, (std::vector<int>{1, 2, 2}));
}

}  // namespace
}  // namespace vorozo
