// The finite-difference grid and its node operators. The operators are
// checked against exact polynomials: a row applied to samples of a
// polynomial it is exact for gives the polynomial's derivative.
#include "mesh/grids/mesh_2d_fd.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <typeinfo>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "mesh/exchange_lists.hpp"
#include "mesh/record_pool.hpp"
#include "mesh/support/fd_grid_support.hpp"
#include "mesh/support/mesh_support.hpp"

namespace vorozo {
namespace {

using test::TestMesh2DFD;

// A grid of nx x ny cells whose active cells are those `active` accepts,
// with border codes and counts from the regular grid.
template <class Grid = TestMesh2DFD>
std::unique_ptr<Grid> make_grid(std::int32_t nx, std::int32_t ny, double dx, double dy,
                                const std::function<int(int, int)>& mask) {
  // The mask must be complete before allocate_nodes_mesh_2d runs, because the border codes and
  // cell counts come from it. Tests that want other codes or mask bytes therefore change them on
  // the returned grid, before or after they create the nodes. Cells are numbered from 1 in both
  // directions.
  auto grid = std::make_unique<Grid>();
  grid->nx = nx;
  grid->ny = ny;
  grid->dx = dx;
  grid->dy = dy;
  // An origin away from zero, with different x and y, makes a position computed without it, or
  // with the axes swapped, show up in the tests.
  grid->origin.init_vertex(10.0, 20.0);
  grid->active_mask.allocate(nx, ny);
  grid->active_view_2d.associate(grid->active_mask);
  for (int i = 1; i <= nx; ++i) {
    for (int j = 1; j <= ny; ++j) grid->active_mask(i, j) = static_cast<std::int8_t>(mask(i, j));
  }
  grid->allocate_nodes_mesh_2d();
  return grid;
}

// The active block is 4 x 3 cells, so 12 nodes. Only (3, 3) and (4, 3) have active cells on all
// sides, which gives the two interior cells the tests count on.
std::unique_ptr<TestMesh2DFD> example_6x5() {
  return make_grid(6, 5, 2.0, 3.0,
                   [](int i, int j) { return i >= 2 && i <= 5 && j >= 2 && j <= 4; });
}

TEST(Mesh2DFD, SixByFiveExampleEntriesKindsAndNumbers) {
  auto grid = example_6x5();
  grid->create_nodes_mesh_2d_fd();
  EXPECT_EQ(grid->interior_cell_count, 2);
  ASSERT_EQ(grid->nodes.size(), 12u);
  struct Case {
    int i, j, entry, kind;
  };
  // Entries are handed out in one pass with i outside and j inside: inner nodes count up from 1
  // and the others count down from 12. So (2, 2), (2, 3), (2, 4) take 12, 11, 10, then (3, 2)
  // takes 9, inner (3, 3) takes 1 and (3, 4) takes 8. The last edge cell, (5, 4), ends at 3, just
  // above the inner entries.
  const Case cases[] = {{3, 3, 1, 0},  {4, 3, 2, 0}, {2, 2, 12, 1}, {2, 3, 11, 1},
                        {2, 4, 10, 1}, {3, 2, 9, 1}, {3, 4, 8, 1},  {5, 4, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell " << c.i << "," << c.j);
    EXPECT_EQ(grid->node_at_ij(c.i, c.j), c.entry);
    const NODE_2D_FD& p = *grid->node(c.entry);
    EXPECT_EQ(p.position_number, c.entry);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.index_i, c.i);
    EXPECT_EQ(p.index_j, c.j);
    // A node sits at the centre of its cell, hence the half: cell (3, 3) gives x = 10 + 2.5 * 2 =
    // 15 and y = 20 + 2.5 * 3 = 27.5.
    EXPECT_EQ(p.position.x, 10.0 + (c.i - 0.5) * 2.0);
    EXPECT_EQ(p.position.y, 20.0 + (c.j - 0.5) * 3.0);
    EXPECT_EQ(p.position.z, 0.0);
    EXPECT_EQ(p.owner(), grid.get());
  }
  // Entry 0 means the cell has no node, which is why entries start at 1.
  EXPECT_EQ(grid->node_at_ij(1, 1), 0);

  // Inner nodes link one way; the edge nodes link to them both ways only
  // where the inner node's code allows, which code 0 always does.
  const NODE_2D_FD* a = grid->node(1);
  const NODE_2D_FD* b = grid->node(2);
  EXPECT_EQ(a->neighbour(NODE_2D_FD::kEast), b);
  EXPECT_EQ(b->neighbour(NODE_2D_FD::kWest), a);
  EXPECT_EQ(a->neighbour(NODE_2D_FD::kWest), grid->node(grid->node_at_ij(2, 3)));
  EXPECT_EQ(grid->node(grid->node_at_ij(2, 3))->neighbour(NODE_2D_FD::kEast), a);
  // An edge node never links outside the active area.
  const NODE_2D_FD* corner = grid->node(grid->node_at_ij(2, 2));
  EXPECT_EQ(corner->neighbour(NODE_2D_FD::kWest), nullptr);
  EXPECT_EQ(corner->neighbour(NODE_2D_FD::kSouth), nullptr);
  EXPECT_EQ(corner->neighbour(NODE_2D_FD::kNorth), grid->node(grid->node_at_ij(2, 3)));

  // Listing gives the nodes a second numbering, in plain grid order, and writes it to
  // position_number. From here on a node's position_number and its entry in the table can differ:
  // the node of (2, 2) gets number 1 but keeps entry 12.
  grid->list_grid_nodes_mesh_2d_fd();
  EXPECT_EQ(grid->nb_grid_nodes, 12);
  EXPECT_EQ(grid->nb_all_nodes, 12);
  EXPECT_EQ(grid->boundary_nodes.count, 0);
  EXPECT_EQ(grid->all_nodes.count, 12);
  EXPECT_EQ(grid->all_nodes.growth_step, 50000);
  EXPECT_EQ(grid->boundary_nodes.growth_step, 2000);
  int expected = 0;
  for (int i = 2; i <= 5; ++i) {
    for (int j = 2; j <= 4; ++j) {
      // With three active cells in each column, cell (i, j) is expected at 3 * (i - 2) + j - 1;
      // for example (3, 3) is number 5 in the list although its entry is 1.
      const NODE_2D_FD* p = grid->all_nodes(++expected);
      EXPECT_EQ(p->index_i, i);
      EXPECT_EQ(p->index_j, j);
      EXPECT_EQ(p->position_number, expected);
    }
  }
  // The table entries stay where slot order put them.
  EXPECT_EQ(grid->node_at_ij(2, 2), 12);
}

TEST(Mesh2DFD, CreatingAgainReplacesTheNodesAndRefusesAnotherCount) {
  auto grid = example_6x5();
  grid->create_nodes_mesh_2d_fd();
  // The value is a marker: if the second creation reused the old record as it was, node 1 would
  // still hold one real. An empty array shows that the records start afresh.
  test::set_reals(*grid->node(1), {1.0});
  grid->create_nodes_mesh_2d_fd();
  EXPECT_TRUE(grid->node(1)->real_values().empty());
  EXPECT_EQ(grid->nodes.size(), 12u);
  // Only node_count changes, so it no longer agrees with the active cell count, which is still 12.
  // Setting both to the same wrong number is a separate case, tested in
  // MoreActiveCellsThanNodesAreRefused.
  grid->node_count = 11;
  EXPECT_THROW(grid->create_nodes_mesh_2d_fd(), ArgumentError);
  auto no_mask = std::make_unique<TestMesh2DFD>();
  EXPECT_THROW(no_mask->create_nodes_mesh_2d_fd(), ArgumentError);
}

// A cell-to-node table whose blocks leave an active cell out, or give two
// cells one entry, is refused rather than linked through.
TEST(Mesh2DFD, TableBlocksMustHoldEveryActiveCellApart) {
  struct Case {
    const char* what;
    double block_d;
    std::int32_t block_nx;
  };
  // The grid is 4 x 3 and fully active. A block of 3 unit columns has no place for the cells with
  // i = 4. A block of 2 columns of width 2 spans the grid, but cells (1, 1) and (2, 1) then fall
  // in the same table cell and would share an entry.
  for (const Case c : {Case{"a block short of the grid", 1.0, 3}, Case{"coarse cells", 2.0, 2}}) {
    SCOPED_TRACE(c.what);
    auto grid = make_grid(4, 3, 1.0, 1.0, [](int, int) { return 1; });
    HEADER_QUOR_ARRAY h = grid->get_header_mesh();
    h.nbblocks = 1;
    HEADER_QUOR_GENERIC block = h;
    block.nbx = c.block_nx;
    block.dx = block.dy = c.block_d;
    // Block origins are relative to the grid's own origin, so a block that starts at the first
    // cell has origin 0 and not (10, 20).
    block.origx = block.origy = 0.0;
    block.nbblocks = 0;
    h.block_headers = {block};
    // The table has to be set up before the nodes are created, since creation writes the entries
    // into it and then links the nodes through it.
    grid->node_numbers.init_array(h);
    EXPECT_THROW(grid->create_nodes_mesh_2d_fd(), ArgumentError);
  }
}

// The grid's own table and a table of two blocks over the same cells give
// the same nodes: entries, kinds, places and links, on masks with negative
// bytes, holes and codes set by hand (forbidding links between active
// cells), which only the node-by-node linking through the blocks reads.
// Records of a kind of its own, left to the grid's pass to build.
class TaggedNode final : public NODE_2D_FD {
 public:
  // Counting in the constructor lets the test tell records built once from records built again.
  // The counter is shared by all grids and is not set back, so callers compare its value before
  // and after.
  TaggedNode() noexcept { ++built; }
  std::int32_t tag = 7;
  static inline std::int64_t built = 0;
};

class TaggedMesh final : public MESH_2D_FD {
 public:
  void init_simul() override {}

 protected:
  // This hook only reserves room for n records and registers how to build one; no TaggedNode is
  // constructed here. The grid's own pass later calls the function with k for each record, so the
  // number built must equal the number of nodes.
  void make_grid_nodes_mesh_2d_fd(std::int32_t n) override {
    nodes.clear();
    pool_.reserve_to_build(n, nodes);
    // The lambda captures nothing, so it can serve as a plain function pointer, and the pool
    // travels beside it as void*. The cast back must name the exact type of pool_, or the call
    // would work on the wrong object type.
    leave_records_to_build({&pool_, [](void* pool, std::int32_t k) noexcept -> NODE_2D_FD& {
                              return static_cast<RecordPool<TaggedNode>*>(pool)->build(k);
                            }});
  }

 private:
  RecordPool<TaggedNode> pool_;
};

TEST(Mesh2DFD, OwnTableAndBlockTableGiveTheSameNodes) {
  // The fixed seed makes a failing round repeatable. The draws use the generator with a remainder
  // and not a standard distribution, whose results may differ between libraries.
  std::mt19937 random(20261228);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    // Sizes run from 5 to 18 cells in x and from 4 to 14 in y, so nx / 2 is at least 2 and neither
    // of the two blocks below is empty.
    const int nx = 5 + static_cast<int>(random() % 14);
    const int ny = 4 + static_cast<int>(random() % 11);
    std::vector<int> bytes(static_cast<std::size_t>(nx * ny));
    for (int& b : bytes) {
      const unsigned r = random() % 10;
      // Of ten equal draws, two give an inactive cell, three a negative byte (-1 or -7) and five a
      // plain active cell. Negative bytes still count as active for getting a node, but they hold
      // back links.
      b = r < 2 ? 0 : (r < 4 ? -1 : (r < 5 ? -7 : 1));
    }
    std::vector<int> codes(bytes.size());
    // About a quarter of the cells get a hand-set code from 0 to 15, which covers each combination
    // of the low four bits; -1 leaves the code of the regular grid in place.
    for (int& c : codes) c = random() % 4 == 0 ? static_cast<int>(random() % 16) : -1;
    // The lambda reads bytes and codes by reference without changing them, so the grids of one
    // round start from identical input and differ only in table layout and record kind.
    const auto build = [&](bool blocks, bool tagged = false) {
      const auto mask = [&](int i, int j) {
        // Cells are stored row by row from 0 while i and j start at 1: with nx = 5, cell (2, 3) is
        // at 2 * 5 + 1 = 11.
        return bytes[static_cast<std::size_t>((j - 1) * nx + i - 1)];
      };
      std::unique_ptr<MESH_2D_FD> grid;
      if (tagged) {
        grid = make_grid<TaggedMesh>(nx, ny, 1.5, 0.5, mask);
      } else {
        grid = make_grid(nx, ny, 1.5, 0.5, mask);
      }
      for (int i = 1; i <= nx; ++i) {
        for (int j = 1; j <= ny; ++j) {
          const int c = codes[static_cast<std::size_t>((j - 1) * nx + i - 1)];
          // Codes are placed after make_grid, which would otherwise overwrite them, and before the
          // nodes are created, which reads them. Inactive cells keep the code they had.
          if (c >= 0 && grid->active_mask(i, j) != 0) {
            grid->border_mask(i, j) = static_cast<std::int8_t>(c);
          }
        }
      }
      if (blocks) {
        HEADER_QUOR_ARRAY h = grid->get_header_mesh();
        h.nbblocks = 2;
        // The two blocks meet without gap or overlap: with nx = 7 the west one has 3 columns, the
        // east one 4, starting at 3 * 1.5 = 4.5 from the grid origin. The number of rows is copied
        // from the grid's header.
        const int split = nx / 2;
        HEADER_QUOR_GENERIC west = h;
        west.nbx = split;
        west.origx = west.origy = 0.0;
        west.nbblocks = 0;
        HEADER_QUOR_GENERIC east = west;
        east.nbx = nx - split;
        east.origx = split * 1.5;
        h.block_headers = {west, east};
        grid->node_numbers.init_array(h);
      }
      grid->create_nodes_mesh_2d_fd();
      return grid;
    };
    const auto own = build(false);
    // A kind's records, built by the grid's pass, each once, through
    // either table.
    std::vector<std::unique_ptr<MESH_2D_FD>> others;
    // Entry 0 holds plain records with the block table; entries 1 and 2 hold tagged records with
    // the grid's own table and then the block table. The kind check below relies on this order
    // when it tests o > 0.
    others.push_back(build(true));
    for (const bool blocks : {false, true}) {
      const std::int64_t before = TaggedNode::built;
      others.push_back(build(blocks, true));
      EXPECT_EQ(TaggedNode::built - before, static_cast<std::int64_t>(others.back()->nodes.size()));
    }
    // Links of two grids cannot be compared as pointers, since each grid has its own records. They
    // are compared by the number of the node they lead to, with 0 for no link.
    const auto number = [](const NODE_2D_FD* p) { return p == nullptr ? 0 : p->position_number; };
    for (std::size_t o = 0; o < others.size(); ++o) {
      SCOPED_TRACE(testing::Message() << "grid " << o);
      const MESH_2D_FD& split = *others[o];
      ASSERT_EQ(own->nodes.size(), split.nodes.size());
      EXPECT_EQ(own->interior_cell_count, split.interior_cell_count);
      for (int i = 1; i <= nx; ++i) {
        for (int j = 1; j <= ny; ++j) EXPECT_EQ(own->node_at_ij(i, j), split.node_at_ij(i, j));
      }
      for (std::int32_t k = 1; k <= static_cast<std::int32_t>(own->nodes.size()); ++k) {
        const NODE_2D_FD& a = *own->node(k);
        const NODE_2D_FD& b = *split.node(k);
        SCOPED_TRACE(testing::Message() << "node " << k << " at " << a.index_i << "," << a.index_j);
        EXPECT_EQ(a.position_number, b.position_number);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.index_i, b.index_i);
        EXPECT_EQ(a.index_j, b.index_j);
        EXPECT_EQ(a.position.x, b.position.x);
        EXPECT_EQ(a.position.y, b.position.y);
        EXPECT_EQ(a.owner(), own.get());
        EXPECT_EQ(b.owner(), &split);
        for (int d = 0; d < 4; ++d) EXPECT_EQ(number(a.neighbour(d)), number(b.neighbour(d))) << d;
        if (o > 0) {
          // The assertion has to come before the cast: static_cast does not check the real type.
          // The value 7 then shows that the derived part was constructed and not just the base.
          ASSERT_EQ(typeid(b), typeid(TaggedNode));
          EXPECT_EQ(static_cast<const TaggedNode&>(b).tag, 7);
        }
      }
    }
  }
}

// A mask with more active cells than the nodes asked for is refused before
// anything is made: the entries would run past the table.
TEST(Mesh2DFD, MoreActiveCellsThanNodesAreRefused) {
  auto grid = example_6x5();
  grid->create_nodes_mesh_2d_fd();
  // Both counts are lowered together, so they agree with each other and the refusal must come from
  // the 12 active cells in the mask. The checks after it show that the nodes of the first creation
  // are left as they were.
  grid->node_count = grid->active_cell_count = 11;
  EXPECT_THROW(grid->create_nodes_mesh_2d_fd(), ArgumentError);
  EXPECT_EQ(grid->nodes.size(), 12u);
  EXPECT_EQ(grid->node(1)->index_i, 3);
  // Fewer active cells than nodes leave the middle entries imposed.
  grid->node_count = grid->active_cell_count = 14;
  // The two inner cells take entries 1 and 2, and the ten edge cells count down from 14 to 5.
  // Entries 3 and 4 belong to no cell, so they stay unlinked, but they still get their position
  // number.
  grid->create_nodes_mesh_2d_fd();
  ASSERT_EQ(grid->nodes.size(), 14u);
  EXPECT_EQ(grid->node_at_ij(2, 2), 14);
  for (const std::int32_t k : {3, 4}) {
    EXPECT_EQ(grid->node(k)->kind, NODE_2D_FD::kImposed);
    EXPECT_EQ(grid->node(k)->position_number, k);
    EXPECT_EQ(grid->node(k)->neighbours(), (std::array<NODE_2D_FD*, 4>{}));
  }
}

// link_node_mesh_2d_fd from cell (3, 3) of a 5 x 5 grid, with the west neighbour's code
// and mask byte set by hand.
TEST(Mesh2DFD, LinkingHonoursForbiddingBitsAndNegativeMasks) {
  struct Case {
    int west_code;
    int west_mask;
    bool skip_west;
    bool linked;
  };
  // The code belongs to the west cell, (2, 3), and concerns its link towards the east. Codes 2 and
  // 3 forbid it and code 1 does not, so the bit of value 2 decides. A negative mask byte or the
  // skip argument forbids the link as well, even with code 0.
  const Case cases[] = {
      {0, 1, false, true},  {1, 1, false, true},   {3, 1, false, false},
      {2, 1, false, false}, {0, -1, false, false}, {0, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.west_code << " mask " << c.west_mask);
    auto grid = make_grid(5, 5, 1.0, 1.0, [](int, int) { return 1; });
    // The byte is changed after make_grid, so border codes and counts remain those of a fully
    // active grid and only the linking sees the negative value.
    grid->active_mask(2, 3) = static_cast<std::int8_t>(c.west_mask);
    grid->create_nodes_mesh_2d_fd();
    // The negative byte still gets a node in create_nodes_mesh_2d_fd.
    ASSERT_NE(grid->node_at_ij(2, 3), 0);
    NODE_2D_FD* p = grid->node(grid->node_at_ij(3, 3));
    NODE_2D_FD* w = grid->node(grid->node_at_ij(2, 3));
    // Creation has already linked both nodes. Clearing the links first makes sure that what is
    // found below was set by the single call to link_node_mesh_2d_fd.
    p->set_neighbours({});
    w->set_neighbours({});
    grid->border_mask(2, 3) = static_cast<std::int8_t>(c.west_code);
    grid->link_node_mesh_2d_fd(3, 3, c.skip_west);
    // Each link is compared with the expected flag in both directions, because the west link is
    // made or refused as a pair. The east link of the same cell must appear in each case, so a
    // refusal on one side does not stop the others.
    EXPECT_EQ(p->neighbour(NODE_2D_FD::kWest) == w, c.linked);
    EXPECT_EQ(w->neighbour(NODE_2D_FD::kEast) == p, c.linked);
    EXPECT_NE(p->neighbour(NODE_2D_FD::kEast), nullptr);
  }
}

TEST(Mesh2DFD, NearestValueSearchesBreadthFirst) {
  auto grid = example_6x5();
  grid->create_nodes_mesh_2d_fd();
  grid->for_all_nodes_mesh_2d_fd(2, 1);
  // The search passes over nodes that hold 99999.0, and returns 0.0 when it finds no other value.
  // Value numbers start at 1, so value 2 is element 1 of the array.
  for (const auto& p : grid->nodes) p->real_values()[1] = 99999.0;
  NODE_2D_FD* from = grid->node(grid->node_at_ij(4, 3));
  EXPECT_EQ(MESH_2D_FD::nearest_value_mesh_2d_fd(*from, 2), 0.0);
  // Cell (5, 2) is two links from (4, 3), and cell (3, 3), filled next, is one link away. The
  // answer must change from 7.0 to 5.0, because nodes one link away are looked at before those two
  // links away.
  grid->node(grid->node_at_ij(5, 2))->real_values()[1] = 7.0;
  EXPECT_EQ(MESH_2D_FD::nearest_value_mesh_2d_fd(*from, 2), 7.0);
  grid->node(grid->node_at_ij(3, 3))->real_values()[1] = 5.0;  // west, found first
  EXPECT_EQ(MESH_2D_FD::nearest_value_mesh_2d_fd(*from, 2), 5.0);
  EXPECT_THROW(MESH_2D_FD::nearest_value_mesh_2d_fd(*from, 3), ArgumentError);
}

TEST(Mesh2DFD, ValuesFromArraysByKind) {
  auto grid = example_6x5();
  grid->create_nodes_mesh_2d_fd();
  grid->for_all_nodes_mesh_2d_fd(2, 0);
  const auto header = [](auto& array, int nbx, int nby) {
    array.nbx = nbx;
    array.nby = nby;
    array.nbz = 1;
    array.allocate_data_array();
    for (int i = 1; i <= nbx; ++i) {
      // Each cell holds a value that spells its indices, such as 54 for (5, 4), so a swap of i and
      // j or a shift by one gives a different number.
      for (int j = 1; j <= nby; ++j) array.value(i, j) = 10 * i + j;
    }
  };
  QUOR_DOUBLE_2D doubles;
  header(doubles, 6, 5);
  doubles.value(3, 3) = 0.1;
  grid->values_from_array_mesh_2d_fd(doubles, 1);
  EXPECT_EQ(grid->node(grid->node_at_ij(3, 3))->real_values()[0], 0.1);
  EXPECT_EQ(grid->node(grid->node_at_ij(5, 4))->real_values()[0], 54.0);
  QUOR_REAL_2D reals;
  header(reals, 6, 5);
  reals.value(3, 3) = 0.1f;
  grid->values_from_array_mesh_2d_fd(reals, 2);
  // 0.1f widened to double is not equal to 0.1. Exact comparison with the widened float shows that
  // the value came from the real array and was not left over from the double one.
  EXPECT_EQ(grid->node(grid->node_at_ij(3, 3))->real_values()[1], static_cast<double>(0.1f));
  QUOR_INTEGER_2D integers;
  header(integers, 6, 5);
  grid->values_from_array_mesh_2d_fd(integers, 2);  // other kinds change nothing
  EXPECT_EQ(grid->node(grid->node_at_ij(3, 3))->real_values()[1], static_cast<double>(0.1f));

  QUOR_DOUBLE_2D small;
  // The array has 5 columns for a grid of 6, so the last column of cells would be read outside it.
  // The line after the next one refuses value 3 because the nodes hold only two.
  header(small, 5, 5);
  EXPECT_THROW(grid->values_from_array_mesh_2d_fd(small, 1), ArgumentError);
  EXPECT_THROW(grid->values_from_double_array_mesh_2d_fd(doubles, 3), ArgumentError);
}

// ---- Node operators -----------------------------------------------------------

using Field = std::function<double(double, double)>;

void sample(MESH_2D_FD& grid, const Field& u, std::int32_t v) {
  for (const auto& p : grid.nodes)
    p->real_values()[static_cast<std::size_t>(v - 1)] = u(p->position.x, p->position.y);
}

// A 9 x 9 grid, all active, values 1..12 on every node.
std::unique_ptr<TestMesh2DFD> full_grid(double dx, double dy) {
  // Nine cells each way leave the centre (5, 5) at least two nodes on each side, which the
  // fourth-order rows need. Twelve values per node make room for the numbered values that the
  // operators read and write.
  auto grid = make_grid(9, 9, dx, dy, [](int, int) { return 1; });
  grid->create_nodes_mesh_2d_fd();
  grid->for_all_nodes_mesh_2d_fd(12, 0);
  return grid;
}

// A boundary node made by hand, 0.25 cell east of the node of cell (i, j),
// that replaces its east neighbour.
NODE_2D_FD& boundary_node_east_of(MESH_2D_FD& grid, NODE_2D_FD& p,
                                  std::vector<std::unique_ptr<NODE_2D_FD>>& keep) {
  // The caller's vector owns the node, and the grid node only points to it, so the vector must
  // live as long as the operators are used. Holding it by unique_ptr keeps its address fixed when
  // the vector grows.
  keep.push_back(std::make_unique<NODE_2D_FD>());
  NODE_2D_FD& b = *keep.back();
  b.reset_node_2d_fd(&grid);
  b.kind = NODE_2D_FD::kBoundary;
  b.position = {p.position.x + 0.25 * grid.dx, p.position.y};
  b.allocate_values_node_2d_fd(12);
  // Only the link from p to the new node is set. The former east neighbour still points back to p,
  // so operators should be applied at p. The kind becomes kEdge so that they take the uneven
  // distance into account.
  p.set_neighbour(NODE_2D_FD::kEast, &b);
  p.kind = NODE_2D_FD::kEdge;
  return b;
}

TEST(Node2DFD, GradientIsExactForLinearFields) {
  auto grid = full_grid(2.0, 0.5);
  const Field u = [](double x, double y) { return 3.0 * x + 2.0 * y - 1.0; };
  sample(*grid, u, 1);
  NODE_2D_FD& inner = *grid->node(grid->node_at_ij(5, 5));
  ASSERT_EQ(inner.kind, NODE_2D_FD::kInner);
  // The arguments are value numbers from 1: read value 1, write the x derivative to value 4 and
  // the y derivative to value 5, which are elements 3 and 4 of the array.
  inner.gradient_node_2d_fd(1, 4, 5);
  EXPECT_NEAR(inner.real_values()[3], 3.0, 1e-12);
  EXPECT_NEAR(inner.real_values()[4], 2.0, 1e-12);

  std::vector<std::unique_ptr<NODE_2D_FD>> keep;
  NODE_2D_FD& edge = *grid->node(grid->node_at_ij(4, 4));
  NODE_2D_FD& b = boundary_node_east_of(*grid, edge, keep);
  // The added node is not in grid.nodes, so sample does not reach it and its value has to be set
  // by hand. It lies 0.5 east of the edge node, while the west neighbour is 2.0 away.
  b.real_values()[0] = u(b.position.x, b.position.y);
  edge.gradient_node_2d_fd(1, 4, 5);
  EXPECT_NEAR(edge.real_values()[3], 3.0, 1e-12);
  EXPECT_NEAR(edge.real_values()[4], 2.0, 1e-12);

  // Kinds without the four links: one-sided differences.
  NODE_2D_FD& other = *grid->node(grid->node_at_ij(1, 1));
  // Cell (1, 1) has no west or south neighbour, so its derivatives can only come from the east and
  // north side. Kind 7 is used because kEdge demands four links, as the last part of the test
  // shows.
  other.kind = 7;
  other.gradient_node_2d_fd(1, 4, 5);
  EXPECT_NEAR(other.real_values()[3], 3.0, 1e-12);
  EXPECT_NEAR(other.real_values()[4], 2.0, 1e-12);
  // Kind 1 without a link is refused, naming the node.
  other.kind = NODE_2D_FD::kEdge;
  try {
    other.gradient_node_2d_fd(1, 4, 5);
    FAIL();
  } catch (const ArgumentError& e) {
    EXPECT_NE(std::string(e.what()).find("cell (1, 1)"), std::string::npos) << e.what();
  }
}

// Each row applied to a field: the sum of coefficient x value over its
// entries plus what it moved to the right-hand side.
template <std::size_t N>
double apply(const StencilRow<N>& row, MESH_2D_FD& grid, const std::vector<NODE_2D_FD*>& extra,
             std::int32_t v) {
  // A row stands for sum(coefficient * value) = rhs, so subtracting rhs gives back the full
  // operator, including the terms of imposed neighbours that were moved across.
  double sum = -row.rhs;
  for (std::int32_t e = 0; e < row.count; ++e) {
    const std::int32_t column = row.columns[static_cast<std::size_t>(e)];
    // Positive columns are positions in the grid's node list. Negative ones are used by these
    // tests for nodes outside it: column -1 is extra[0], -2 is extra[1]. This needs
    // number_equations to have run first.
    NODE_2D_FD* p =
        column > 0 ? grid.all_nodes(column) : extra[static_cast<std::size_t>(-column - 1)];
    sum += row.coefficients[static_cast<std::size_t>(e)] *
           p->real_values()[static_cast<std::size_t>(v - 1)];
  }
  return sum;
}

void number_equations(MESH_2D_FD& grid) {
  grid.list_grid_nodes_mesh_2d_fd();
  for (std::int32_t k = 1; k <= grid.all_nodes.count; ++k) grid.all_nodes(k)->order_number = k;
}

TEST(Node2DFD, FivePointRowsAreHalfTheLaplacianOfQuadratics) {
  auto grid = full_grid(2.0, 0.5);
  number_equations(*grid);
  const Field u = [](double x, double y) {
    return 0.3 * x * x - 0.7 * x * y + 1.1 * y * y + x - 4.0;
  };
  sample(*grid, u, 10);
  // Half of dx² u_xx + dy² u_yy, in cell units.
  const double expected = 0.5 * (4.0 * 0.6 + 0.25 * 2.2);
  NODE_2D_FD& inner = *grid->node(grid->node_at_ij(5, 5));
  const StencilRow<5> row = inner.laplacian_row_node_2d_fd();
  ASSERT_EQ(row.count, 5);
  EXPECT_EQ(row.coefficients, (std::array<double, 5>{0.5, 0.5, 0.5, 0.5, -2.0}));
  EXPECT_EQ(row.own_column, inner.order_number);
  EXPECT_EQ(row.columns[4], inner.order_number);
  EXPECT_EQ(row.own_value, inner.real_values()[9]);
  EXPECT_NEAR(apply(row, *grid, {}, 10), expected, 1e-9);

  std::vector<std::unique_ptr<NODE_2D_FD>> keep;
  NODE_2D_FD& edge = *grid->node(grid->node_at_ij(4, 4));
  NODE_2D_FD& b = boundary_node_east_of(*grid, edge, keep);
  b.order_number = -1;
  b.real_values()[9] = u(b.position.x, b.position.y);
  // The distances to east and west differ here, so the regular coefficients would no longer be
  // exact; the same expected value shows that the row adjusts them to the real distance.
  const StencilRow<5> irregular = edge.laplacian_row_node_2d_fd();
  EXPECT_NEAR(apply(irregular, *grid, {&b}, 10), expected, 1e-9);

  // An imposed west neighbour goes to the right-hand side.
  NODE_2D_FD& west = *inner.neighbour(NODE_2D_FD::kWest);
  west.kind = NODE_2D_FD::kImposed;
  west.real_values()[9] = 4.0;
  // The west term 0.5 * 4.0 changes sign as it moves across, giving rhs = -2. The remaining
  // entries close up, so the east neighbour is now first; an entry's place in the row does not
  // tell its direction.
  const StencilRow<5> imposed = inner.laplacian_row_node_2d_fd();
  EXPECT_EQ(imposed.count, 4);
  EXPECT_EQ(imposed.rhs, -2.0);
  EXPECT_EQ(imposed.columns[0], inner.neighbour(NODE_2D_FD::kEast)->order_number);
}

TEST(Node2DFD, OrderFourRowsAreExactForQuartics) {
  auto grid = full_grid(1.0, 1.0);
  number_equations(*grid);
  const Field u = [](double x, double y) {
    return 0.01 * std::pow(x - 12, 4) - 0.02 * std::pow(y - 25, 4) + 0.3 * x * x * y + y;
  };
  const auto laplacian = [](double x, double y) {
    return 0.12 * std::pow(x - 12, 2) - 0.24 * std::pow(y - 25, 2) + 0.6 * y;
  };
  sample(*grid, u, 10);
  NODE_2D_FD& inner = *grid->node(grid->node_at_ij(5, 5));
  // Unlike the five-point row, this one gives the whole Laplacian and not half of it. Each axis
  // contributes -5/2 at the centre, hence the single -5. At (14.5, 24.5) the expected value is
  // 0.75 - 0.06 + 14.7 = 15.39.
  const StencilRow<9> row = inner.laplacian_row_order4_node_2d_fd();
  ASSERT_EQ(row.count, 9);
  EXPECT_EQ(row.coefficients,
            (std::array<double, 9>{-1.0 / 12, 4.0 / 3, 4.0 / 3, -1.0 / 12, -1.0 / 12, 4.0 / 3,
                                   4.0 / 3, -1.0 / 12, -5.0}));
  EXPECT_NEAR(apply(row, *grid, {}, 10), laplacian(inner.position.x, inner.position.y), 1e-9);

  // Three points on one side of the x axis: exact for cubics in x.
  const Field cubic = [](double x, double y) {
    return 0.05 * std::pow(x - 12, 3) + 0.01 * std::pow(y - 25, 4);
  };
  sample(*grid, cubic, 10);
  std::vector<std::unique_ptr<NODE_2D_FD>> keep;
  NODE_2D_FD& edge = *grid->node(grid->node_at_ij(4, 4));
  NODE_2D_FD& b = boundary_node_east_of(*grid, edge, keep);
  b.order_number = -1;
  b.real_values()[9] = cubic(b.position.x, b.position.y);
  const StencilRow<9> irregular = edge.laplacian_row_order4_node_2d_fd();
  // The regular row has nine entries; the boundary node ends the x axis on the east side, so one
  // entry drops out. That costs one order in x, while y keeps its full set and stays exact for the
  // quartic term.
  EXPECT_EQ(irregular.count, 8);
  const double x = edge.position.x;
  const double y = edge.position.y;
  EXPECT_NEAR(apply(irregular, *grid, {&b}, 10), 0.3 * (x - 12) + 0.12 * std::pow(y - 25, 2), 1e-9);
}

// A boundary node with its contour neighbours, made by hand around the
// centre of a grid.
struct Contour {
  std::vector<std::unique_ptr<NODE_2D_FD>> nodes;
  NODE_2D_FD* add(MESH_2D_FD& grid, double x, double y, std::int32_t column) {
    // The k-th node added must get column -k, because the tests turn a column back into an index
    // of this vector. The returned pointers stay valid while more nodes are added, since the
    // vector moves only the owning pointers.
    nodes.push_back(std::make_unique<NODE_2D_FD>());
    NODE_2D_FD* p = nodes.back().get();
    p->reset_node_2d_fd(&grid);
    p->kind = NODE_2D_FD::kBoundary;
    p->position = {x, y};
    p->order_number = column;
    p->allocate_values_node_2d_fd(12);
    return p;
  }
};

TEST(Node2DFD, BoundaryStencilGivesTheGradientOfLinearFieldsEitherWay) {
  auto grid = full_grid(1.0, 1.0);
  const Field u = [](double x, double y) { return -2.0 * x + 5.0 * y + 3.0; };
  // Swapping previous and next turns the contour the other way round. The gradient must not
  // change, but the normal derivative below changes sign, since the normal is built from the
  // direction of the contour.
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    Contour contour;
    NODE_2D_FD* p = contour.add(*grid, 0.0, 0.0, -1);
    NODE_2D_FD* a = contour.add(*grid, 1.0, 0.3, -2);
    NODE_2D_FD* c = contour.add(*grid, -0.8, 0.4, -3);
    NODE_2D_FD* west = contour.add(*grid, -0.2, -1.0, -4);
    NODE_2D_FD* east = contour.add(*grid, 0.6, -0.9, -5);
    p->set_previous_boundary(reversed ? a : c);
    p->set_next_boundary(reversed ? c : a);
    for (auto& q : contour.nodes) q->real_values()[0] = u(q->position.x, q->position.y);

    // No free grid link: a triangle.
    BoundaryStencil triangle = p->boundary_stencil_node_2d_fd();
    ASSERT_EQ(triangle.count, 3);
    EXPECT_EQ(triangle.nodes[0], p);
    EXPECT_EQ(triangle.nodes[1], p->next_boundary());
    EXPECT_EQ(triangle.nodes[2], p->previous_boundary());
    p->gradient_node_2d_fd(1, 2, 3);
    EXPECT_NEAR(p->real_values()[1], -2.0, 1e-12);
    EXPECT_NEAR(p->real_values()[2], 5.0, 1e-12);

    // Two free links (a contour link is not counted twice).
    p->set_neighbours({west, east, nullptr, p->next_boundary()});
    const BoundaryStencil five = p->boundary_stencil_node_2d_fd();
    ASSERT_EQ(five.count, 5);
    EXPECT_EQ(five.nodes[4], p->previous_boundary());
    p->gradient_node_2d_fd(1, 2, 3);
    EXPECT_NEAR(p->real_values()[1], -2.0, 1e-12);
    EXPECT_NEAR(p->real_values()[2], 5.0, 1e-12);

    // The normal-derivative row gives n . grad u plus the prescribed value.
    p->set_neighbours({});
    // Boundary rows use fixed value numbers: value 3 holds the prescribed part, which becomes rhs,
    // and value 5 holds the field. Value 3 still contains the y derivative from the gradient call,
    // so it has to be overwritten first.
    p->real_values()[2] = 0.25;
    p->real_values()[4] = 0.0;
    for (auto& q : contour.nodes) q->real_values()[4] = u(q->position.x, q->position.y);
    const StencilRow<6> row = p->normal_derivative_row_node_2d_fd();
    EXPECT_EQ(row.count, 3);
    const MeshPoint& pp = p->previous_boundary()->position;
    const MeshPoint& pn = p->next_boundary()->position;
    // The normal is the chord from previous to next, turned a quarter turn clockwise and scaled to
    // length 1. In the first direction the chord is (1.8, -0.1), the normal is (-0.1, -1.8) /
    // 1.803 and the derivative is -8.8 / 1.803, about -4.88; reversed it is +4.88.
    const double length = std::hypot(pn.y - pp.y, pp.x - pn.x);
    const double normal = (-2.0 * (pn.y - pp.y) + 5.0 * (pp.x - pn.x)) / length;
    double sum = 0.0;
    for (std::int32_t e = 0; e < row.count; ++e) {
      sum += row.coefficients[static_cast<std::size_t>(e)] *
             contour.nodes[static_cast<std::size_t>(-row.columns[static_cast<std::size_t>(e)] - 1)]
                 ->real_values()[4];
    }
    EXPECT_NEAR(sum, normal, 1e-12);
    EXPECT_EQ(row.rhs, 0.25);
    // Imposed points only: nothing left in the row.
    for (auto& q : contour.nodes) q->kind = NODE_2D_FD::kImposed;
    const StencilRow<6> all_imposed = p->normal_derivative_row_node_2d_fd();
    EXPECT_EQ(all_imposed.count, 0);
    EXPECT_NEAR(all_imposed.rhs, 0.25 - normal, 1e-12);
  }
}

TEST(Node2DFD, BoundaryStencilRefusals) {
  auto grid = full_grid(1.0, 1.0);
  Contour contour;
  NODE_2D_FD* p = contour.add(*grid, 0.0, 0.0, -1);
  // Without contour neighbours no stencil can be formed, and the call throws instead of following
  // a null link.
  EXPECT_THROW(p->boundary_stencil_node_2d_fd(), ArgumentError);
  p->set_previous_boundary(contour.add(*grid, -1.0, -1.0, -2));
  p->set_next_boundary(contour.add(*grid, 1.0, 1.0 + 1e-14, -3));
  EXPECT_THROW(p->boundary_stencil_node_2d_fd(), ArgumentError);  // collinear
  // A triangle whose longest side is 2 and whose area is h: refused below
  // 1e-10 of that side squared (h < 4e-10), taken from there on.
  p->previous_boundary()->position = {-1.0, 0.0};
  p->next_boundary()->position = {1.0, 0.0};
  // Lowering the base to y = 0 and lifting the node to h gives a triangle of base 2 and height h,
  // so its area is h itself. The two heights lie on either side of the limit 1e-10 * 2 * 2.
  for (const auto& [h, refused] : {std::pair{3e-10, true}, std::pair{5e-10, false}}) {
    SCOPED_TRACE(h);
    p->position = {0.0, h};
    if (refused) {
      EXPECT_THROW(p->boundary_stencil_node_2d_fd(), ArgumentError);
    } else {
      EXPECT_EQ(p->boundary_stencil_node_2d_fd().count, 3);
    }
  }
}

TEST(Node2DFD, WalkSouthDownAColumnAndAlongARowWithoutEnd) {
  auto grid = make_grid(3, 6, 1.0, 2.0, [](int i, int j) { return i == 2 && j >= 2 ? 1 : 0; });
  grid->create_nodes_mesh_2d_fd();
  grid->for_all_nodes_mesh_2d_fd(2, 0);
  // Each node stores its row number and a constant 1, so a node in row j adds j * j + 1 to the sum
  // and the total tells exactly which rows were visited.
  for (NODE_2D_FD* p : grid->nodes) test::set_reals(*p, {double(p->index_j), 1.0});
  NODE_2D_FD* top = grid->node(grid->node_at_ij(2, 4));
  // Cut the column below (2, 2) so that it ends two cells lower there.
  const ColumnWalk walk = top->walk_south_node_2d_fd();
  // The walk starts at row 4 and goes down two links of 2.0 to row 2, where the active column
  // ends. Both end nodes count in the sum, 17 + 10 + 5 = 32, while rows 5 and 6 above the start do
  // not.
  EXPECT_EQ(walk.length, 4.0);
  EXPECT_EQ(walk.bottom_y, grid->node(grid->node_at_ij(2, 2))->position.y);
  EXPECT_EQ(walk.sum_of_squares, (16 + 1) + (9 + 1) + (4 + 1));

  // Two nodes linked only west-east: the walk ends.
  NODE_2D_FD a;
  NODE_2D_FD b;
  // The two nodes point at each other, so a walk that simply followed such links would go back and
  // forth for ever. They hold no values and have no south link, which leaves length and sum at 0.
  a.set_neighbour(NODE_2D_FD::kEast, &b);
  b.set_neighbour(NODE_2D_FD::kWest, &a);
  const ColumnWalk row = a.walk_south_node_2d_fd();
  EXPECT_EQ(row.length, 0.0);
  EXPECT_EQ(row.bottom_y, 0.0);
  EXPECT_EQ(row.sum_of_squares, 0.0);
}

TEST(Node2DFD, ResetKeepsPositionArraysAndLinks) {
  auto grid = full_grid(1.0, 1.0);
  NODE_2D_FD& p = *grid->node(1);
  p.open = p.second_heap = p.negative_mask = p.marked = true;
  p.order_number = 4;
  p.barrier_tag = 3;
  NODE_2D_FD* east = p.neighbour(NODE_2D_FD::kEast);
  const double x = p.position.x;
  // Called without an argument, the reset keeps the owner; called with a grid, as in Contour::add,
  // it sets it. The cell indices, numbers and flags go back to their start values and the kind to
  // kImposed, so a reset node must be given its kind again.
  p.reset_node_2d_fd();
  EXPECT_EQ(p.kind, NODE_2D_FD::kImposed);
  EXPECT_FALSE(p.open || p.second_heap || p.negative_mask || p.marked);
  EXPECT_EQ(p.index_i, 0);
  EXPECT_EQ(p.order_number, 0);
  EXPECT_EQ(p.barrier_tag, 0);
  EXPECT_EQ(p.owner(), grid.get());
  EXPECT_EQ(p.neighbour(NODE_2D_FD::kEast), east);
  EXPECT_EQ(p.position.x, x);
  EXPECT_EQ(p.real_values().size(), 12u);
}

// ---- Level lines, line integrals and exchanges ------------------------------------

// A 2 x 2 grid, all nodes inner so that the square is complete, with corner
// values A (1, 1), B (2, 1), C (2, 2), D (1, 2).
std::unique_ptr<TestMesh2DFD> square(double a, double b, double c, double d) {
  auto grid = make_grid(2, 2, 2.0, 3.0, [](int, int) { return 1; });
  grid->create_nodes_mesh_2d_fd();
  grid->for_all_nodes_mesh_2d_fd(1, 0);
  // The corners run counterclockwise from the lower left, which is the order the case table and
  // the formula for D use.
  grid->node(grid->node_at_ij(1, 1))->real_values()[0] = a;
  grid->node(grid->node_at_ij(2, 1))->real_values()[0] = b;
  grid->node(grid->node_at_ij(2, 2))->real_values()[0] = c;
  grid->node(grid->node_at_ij(1, 2))->real_values()[0] = d;
  return grid;
}

TEST(Mesh2DFDLevelLines, CaseTableAndSaddles) {
  // Corner A lies at (11, 21.5); the square is 2 wide and 3 high.
  using Segment = std::array<double, 4>;
  const double xa = 11.0, ya = 21.5, xm = 12.0, ym = 23.0, xb = 13.0, yd = 24.5;
  struct Run {
    std::array<double, 4> values;
    double level;
    std::vector<Segment> expected;
  };
  // With corner values 0 and 1 and level 0.5, each crossing lies at the middle of its side, which
  // is what xm and ym stand for. In the first saddle the differences are 1.5, -0.5, 0.5, -0.5, so
  // D = 0.5 and left joins bottom. In the second D = -0.5 and left joins top. The left crossing of
  // the first is 1.5 / 2 * 3 = 2.25 above A.
  const Run runs[] = {
      {{1, 0, 0, 0}, 0.5, {{xa, ym, xm, ya}}},
      {{0, 1, 1, 1}, 0.5, {{xa, ym, xm, ya}}},
      {{0, 1, 0, 0}, 0.5, {{xm, ya, xb, ym}}},
      {{1, 1, 0, 0}, 0.5, {{xa, ym, xb, ym}}},
      {{0, 0, 1, 0}, 0.5, {{xm, yd, xb, ym}}},
      {{0, 1, 1, 0}, 0.5, {{xm, ya, xm, yd}}},
      {{1, 1, 1, 0}, 0.5, {{xa, ym, xm, yd}}},
      {{0.5, 0, 0, 0}, 0.5, {{xa, ya, xa, ya}}},  // corner A at the level counts as above
      {{0, 0, 0, 0}, 0.5, {}},
      {{1, 1, 1, 1}, 0.5, {}},
      {{1, 0, 0, 1}, 0.5, {{xm, ya, xm, yd}}},
      // Saddles, decided by D = dA dC - dB dD of the differences to the level.
      {{2, 0, 1, 0}, 0.5, {{xa, ya + 2.25, xa + 1.5, ya}, {xb, ya + 1.5, xa + 1.0, yd}}},
      {{0, 1, 0, 2}, 0.5, {{xa, ya + 0.75, xa + 1.5, yd}, {xb, ya + 1.5, xa + 1.0, ya}}},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(testing::Message()
                 << r.values[0] << " " << r.values[1] << " " << r.values[2] << " " << r.values[3]);
    auto grid = square(r.values[0], r.values[1], r.values[2], r.values[3]);
    const IsoSegments got = grid->iso_segments_2d_fd(r.level, 1);
    ASSERT_EQ(got.count(), static_cast<std::int32_t>(2 * r.expected.size()));
    for (std::size_t s = 0; s < r.expected.size(); ++s) {
      EXPECT_NEAR(got.points[2 * s][0], r.expected[s][0], 1e-12);
      EXPECT_NEAR(got.points[2 * s][1], r.expected[s][1], 1e-12);
      EXPECT_NEAR(got.points[2 * s + 1][0], r.expected[s][2], 1e-12);
      EXPECT_NEAR(got.points[2 * s + 1][1], r.expected[s][3], 1e-12);
      // Each point has a pair: the number of its segment from 1, and 1 or 2 for its first or
      // second end. Points 2s and 2s + 1 therefore always belong together.
      EXPECT_EQ(got.segments[2 * s], (std::array<std::int32_t, 2>{std::int32_t(s + 1), 1}));
      EXPECT_EQ(got.segments[2 * s + 1], (std::array<std::int32_t, 2>{std::int32_t(s + 1), 2}));
    }
  }
  // A saddle with D = 0: four segments, left, right, bottom, top, to corner A.
  auto flat = square(1, 0, 1, 0);
  const IsoSegments four = flat->iso_segments_2d_fd(0.5, 1);
  ASSERT_EQ(four.count(), 8);
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(four.points[static_cast<std::size_t>(2 * s + 1)], (std::array<double, 2>{xa, ya}));
  }
  EXPECT_EQ(four.points[0], (std::array<double, 2>{xa, ym}));
  EXPECT_EQ(four.points[6], (std::array<double, 2>{xm, yd}));
  EXPECT_EQ(flat->iso_segments_2d_fd(0.0, 1, 2).count(), 0);
  EXPECT_THROW(flat->iso_segments_2d_fd(0.0, 2), ArgumentError);
}

TEST(Mesh2DFDLevelLines, EndpointsOfALinearFieldLieOnItsLevelLine) {
  // The mask leaves holes all over the grid, so the search also meets squares that lack a corner.
  // The field is linear along each side, so interpolation between two corners is exact and the end
  // points must lie on the level up to rounding.
  auto grid = make_grid(40, 30, 0.7, 1.3, [](int i, int j) { return (i * 7 + j * 3) % 11 != 0; });
  grid->create_nodes_mesh_2d_fd();
  grid->list_grid_nodes_mesh_2d_fd();
  grid->for_all_nodes_mesh_2d_fd(1, 0);
  const auto u = [](double x, double y) { return 0.37 * x - 1.21 * y + 3.0; };
  for (const auto& p : grid->nodes) p->real_values()[0] = u(p->position.x, p->position.y);
  for (const std::int32_t selector : {0, 1}) {
    // On this grid the field runs from about -64 to -8, so each of the three levels does cross it
    // and the count must be above zero.
    for (const double level : {-45.0, -30.0, -17.3}) {
      const IsoSegments got = grid->iso_segments_2d_fd(level, 1, selector);
      EXPECT_GT(got.count(), 0);
      for (const auto& point : got.points) EXPECT_NEAR(u(point[0], point[1]), level, 1e-12);
    }
  }
}

TEST(Mesh2DFDLineIntegrals, ConstantAndLinearFields) {
  auto grid = make_grid(8, 6, 0.5, 2.0, [](int, int) { return 1; });
  grid->create_nodes_mesh_2d_fd();
  grid->for_all_nodes_mesh_2d_fd(2, 0);
  for (NODE_2D_FD* p : grid->nodes) {
    test::set_reals(*p, {4.0, 3.0 * p->position.x - p->position.y});
  }
  NODE_2D_FD& start = *grid->node(grid->node_at_ij(2, 3));
  // Directions 1 to 4 are west, east, south and north, and the last number is subtracted from the
  // result. Going east from column 2 to column 8 makes 6 steps of 0.5, so 12 - 0.25 = 11.75. Any
  // other direction takes no step and leaves only the subtracted part.
  EXPECT_DOUBLE_EQ(grid->line_integral_2d_fd(start, 1, 2, 0.25), 6 * 0.5 * 4.0 - 0.25);
  EXPECT_DOUBLE_EQ(grid->line_integral_2d_fd(start, 1, 1, 0.0), 1 * 0.5 * 4.0);
  EXPECT_DOUBLE_EQ(grid->line_integral_2d_fd(start, 1, 3, 0.0), 2 * 2.0 * 4.0);
  EXPECT_DOUBLE_EQ(grid->line_integral_2d_fd(start, 1, 4, 0.0), 3 * 2.0 * 4.0);
  EXPECT_EQ(grid->line_integral_2d_fd(start, 1, 5, 0.25), -0.25);
  NODE_2D_FD& corner = *grid->node(grid->node_at_ij(1, 1));
  EXPECT_EQ(grid->line_integral_2d_fd(corner, 1, 1, 0.5), -0.5);
  // A linear field: the trapezoids are exact; stop at an end node.
  NODE_2D_FD& end = *grid->node(grid->node_at_ij(6, 3));
  const double x0 = start.position.x;
  const double x1 = end.position.x;
  const double y = start.position.y;
  // Here x goes from 10.75 to 12.75 at y = 25, so the integral of 3x - y is 1.5 * 47 - 50 = 20.5.
  // Without the end node the walk would go on to column 8.
  EXPECT_NEAR(grid->line_integral_2d_fd(start, 2, 2, 0.0, &end),
              1.5 * (x1 * x1 - x0 * x0) - y * (x1 - x0), 1e-12);
  // A boundary node 0.25 cell on: its true distance.
  std::vector<std::unique_ptr<NODE_2D_FD>> keep;
  NODE_2D_FD& last = *grid->node(grid->node_at_ij(8, 3));
  NODE_2D_FD& b = boundary_node_east_of(*grid, last, keep);
  test::set_reals(b, {4.0, 0.0});
  // The last step reaches the boundary node after 0.25 * 0.5 = 0.125 and not a full cell, giving
  // 3.125 * 4 = 12.5.
  EXPECT_DOUBLE_EQ(grid->line_integral_2d_fd(start, 1, 2, 0.0), (6 * 0.5 + 0.125) * 4.0);
}

TEST(Mesh2DFDExchanges, PointsAtEveryNodeAndNoRegistration) {
  auto grid = example_6x5();
  grid->create_nodes_mesh_2d_fd();
  // The points come in the order of the node entries, not in grid order, so point k belongs to
  // node(k).
  const auto list = grid->get_exchange_coordinates(4, nullptr);
  ASSERT_EQ(list->count, 12);
  for (std::int32_t k = 1; k <= 12; ++k) {
    EXPECT_EQ(list->point(k).x, grid->node(k)->position.x);
    EXPECT_EQ(list->point(k).y, grid->node(k)->position.y);
    EXPECT_EQ(list->point(k).dimension, 2);
  }
  ExchangeHandle handle{17, 3, 4};
  // The grid registers nothing: it clears the list number and the count of values per point, and
  // leaves the caller's own value alone. Reading values back accordingly leaves the vector
  // unchanged.
  grid->add_exchange_list(1, 2, *list, handle);
  EXPECT_EQ(handle.caller_value, 17);
  EXPECT_EQ(handle.list_number, 0);
  EXPECT_EQ(handle.values_per_point, 0);
  std::vector<double> values{1.0, 2.0};
  grid->get_exchange_values(values, 1, 2, 0);
  EXPECT_EQ(values, (std::vector<double>{1.0, 2.0}));
  grid->nb_node_values = 5;
  grid->impose_model_parameters();
  EXPECT_EQ(grid->nb_node_values, 0);
  EXPECT_EQ(grid->model_dimension, 2);
}

TEST(Node3DFD, ResetClearsNumbersAndFrontFlagsOnly) {
  NODE_3D_FD p;
  p.position_number = 3;
  p.order_number = 4;
  p.open = p.second_heap = p.negative_mask = p.marked = true;
  p.index_k = 2;
  p.kind = 1;
  // This reset covers less than the 2D one: marked, kind and the indices survive, so code that
  // reuses a 3D node must set them itself.
  EXPECT_EQ(p.reset_node_3d_fd(), 0);
  EXPECT_EQ(p.position_number, 0);
  EXPECT_EQ(p.order_number, 0);
  EXPECT_FALSE(p.open || p.second_heap || p.negative_mask);
  EXPECT_TRUE(p.marked);
  EXPECT_EQ(p.index_k, 2);
  EXPECT_EQ(p.kind, 1);
}

}  // namespace
}  // namespace vorozo
