// The cut-cell node operations: the largest multiple side, the scaling of
// member lengths against the porosity, the neighbour a small cut cell is
// merged with, the preparation of the cut nodes and the merge itself.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/console.hpp"
#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "model2d/cut_nodes_2d_fv.hpp"
#include "model2d/support/model_support.hpp"

namespace vorozo {
namespace {

// Borders made by a test for a node's sides: plain borders with an open
// length of their own, and multiple borders holding some of them.
class SideBorders {
 public:
  BORDER_FV_2D& plain(double length, std::int8_t kind = 1) {
    BORDER_FV_2D& b = plains_.emplace_back();
    b.kind = kind;
    b.set_own_open_length(length);
    return b;
  }
  // A multiple side of members of these lengths, all of kind 1 unless
  // kinds says otherwise.
  MULTIPLE_BORDER_2D_FV& multiple(const std::vector<double>& lengths,
                                  const std::vector<std::int8_t>& kinds = {}) {
    MULTIPLE_BORDER_2D_FV& m = multiples_.emplace_back();
    m.has_sub_borders = true;
    m.kind = 8;
    for (std::size_t k = 0; k < lengths.size(); ++k) {
      m.member_borders.add_border_to_list_2d_fv(
          &plain(lengths[k], k < kinds.size() ? kinds[k] : 1));
    }
    return m;
  }
  // The open lengths of the members of m.
  static std::vector<double> members(const MULTIPLE_BORDER_2D_FV& m) {
    std::vector<double> out;
    for (const BORDER_FV_2D* b : m.member_borders.in_use()) out.push_back(*b->open_length());
    return out;
  }

 private:
  std::deque<BORDER_FV_2D> plains_;
  std::deque<MULTIPLE_BORDER_2D_FV> multiples_;
};

constexpr std::array<std::int32_t, 4> kSides = {kSideLeft, kSideRight, kSideLower, kSideUpper};

TEST(CutNodes2DFV, LargestMultipleLengthAndScalingOfMembers) {
  // sides: member lengths of each side left, right, bottom, top; empty: a
  // plain side of full length. scaled: the members after the scaling.
  struct Row {
    const char* what;
    double dx, dy, area;
    std::array<std::vector<double>, 4> sides;
    double largest;
    std::array<std::vector<double>, 4> scaled;
  };
  const std::vector<Row> rows = {
      {"no multiple side: the larger cell size", 2.0, 3.0, 6.0, {}, 3.0, {}},
      {"members 0.3 and 0.5 below",
       1.0,
       1.0,
       1.0,
       {{{}, {}, {0.3, 0.5}, {}}},
       0.8,
       {{{}, {}, {0.3, 0.5}, {}}}},
      {"the largest side, not the last nor the total",
       1.0,
       1.0,
       1.0,
       {{{0.3, 0.5}, {0.2}, {}, {0.6}}},
       0.8,
       {{{0.3, 0.5}, {0.2}, {}, {0.6}}}},
      {"members of zero length: the larger cell size",
       1.0,
       2.0,
       2.0,
       {{{}, {0.0, 0.0}, {}, {}}},
       2.0,
       {{{}, {0.0, 0.0}, {}, {}}}},
      {"p 0.5, a side of 0.8 times 0.625, one of 0.4 kept",
       1.0,
       1.0,
       0.5,
       {{{}, {0.3, 0.5}, {0.4}, {}}},
       0.8,
       {{{}, {0.1875, 0.3125}, {0.4}, {}}}},
      {"a side open exactly p is kept",
       1.0,
       1.0,
       0.5,
       {{{0.25, 0.25}, {}, {}, {}}},
       0.5,
       {{{0.25, 0.25}, {}, {}, {}}}},
      // dx 2, dy 1, p 0.5: the left side is 0.8 of dy, so scaled; the bottom
      // one 0.4 of dx, so kept. Dividing both by dx (or both by dy) scales
      // the wrong one.
      {"left side over dy, bottom side over dx",
       2.0,
       1.0,
       1.0,
       {{{0.4, 0.4}, {}, {0.8}, {}}},
       0.8,
       {{{0.25, 0.25}, {}, {0.8}, {}}}},
      {"top side over dx",
       2.0,
       1.0,
       1.0,
       {{{}, {}, {}, {1.2, 0.4}}},
       1.6,
       {{{}, {}, {}, {0.75, 0.25}}}},
  };
  for (const Row& row : rows) {
    MODEL_2D_FV model;
    model.dx = row.dx;
    model.dy = row.dy;
    SideBorders made;
    NODE_2D_FV node;
    node.mesh = &model;
    node.open_area = row.area;
    std::array<MULTIPLE_BORDER_2D_FV*, 4> multiples{};
    for (std::size_t s = 0; s < 4; ++s) {
      BORDER_FV_2D* b = &made.plain(s < 2 ? row.dy : row.dx);
      if (!row.sides[s].empty()) b = multiples[s] = &made.multiple(row.sides[s]);
      node.set_side_border(kSides[s], b);
    }

    largest_multiple_length_node_2d_fv(node);
    EXPECT_DOUBLE_EQ(node.largest_multiple_length(), row.largest) << row.what;

    scale_member_lengths_node_2d_fv(node);
    for (std::size_t s = 0; s < 4; ++s) {
      if (multiples[s] == nullptr) {
        // A plain side is never scaled.
        EXPECT_EQ(*node.side_border(kSides[s])->open_length(), s < 2 ? row.dy : row.dx) << row.what;
        continue;
      }
      const std::vector<double> got = SideBorders::members(*multiples[s]);
      ASSERT_EQ(got.size(), row.scaled[s].size()) << row.what;
      for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_DOUBLE_EQ(got[k], row.scaled[s][k])
            << row.what << ", side " << s << ", member " << k;
      }
    }
  }
}

TEST(CutNodes2DFV, ScaledSideOpensAsMuchAsTheCell) {
  // A second scaling changes nothing: the side is then open over p.
  MODEL_2D_FV model;
  model.dx = 1.0;
  model.dy = 1.0;
  SideBorders made;
  NODE_2D_FV node;
  node.mesh = &model;
  node.open_area = 0.5;
  MULTIPLE_BORDER_2D_FV& side = made.multiple({0.3, 0.5});
  node.set_side_border(kSideRight, &side);
  scale_member_lengths_node_2d_fv(node);
  const std::vector<double> once = SideBorders::members(side);
  EXPECT_DOUBLE_EQ(once[0] + once[1], 0.5);
  scale_member_lengths_node_2d_fv(node);
  EXPECT_EQ(SideBorders::members(side), once);
}

TEST(CutNodes2DFV, NodeOutsideA2DMeshIsRefused) {
  NODE_2D_FV node;
  EXPECT_THROW(largest_multiple_length_node_2d_fv(node), ArgumentError);
  EXPECT_THROW(scale_member_lengths_node_2d_fv(node), ArgumentError);
}

// A model of 3 x 3 active cells (2..4 in each direction) in a ring of
// inactive ones, every border of kind 1 and full length.
class CutModel {
 public:
  MODEL_2D_FV model;
  SideBorders made;

  CutModel() { test::build_model_2d_fv(model, *test::ring_mask(5, 5, 1.0, 1.0)); }
  NODE_2D_FV& node(std::int32_t i, std::int32_t j) {
    return *model.node_2d_fv(model.node_at_ij_2d_fv(i, j), "test");
  }
};

// The side of the middle cell (3, 3) towards each neighbour, as a table
// row gives it.
struct SideSetting {
  double length = 0.1;
  std::int8_t kind = 1;
  bool weak = false;             // carries a weak condition
  bool neighbour_active = true;  // the neighbour's node takes part
  std::vector<double> members;   // a multiple side of these lengths
  std::vector<std::int8_t> member_kinds;
};

SideSetting open(double length) {
  SideSetting s;
  s.length = length;
  return s;
}
SideSetting closed(double length, std::int8_t kind) {
  SideSetting s = open(length);
  s.kind = kind;
  return s;
}
SideSetting weak(double length) {
  SideSetting s = open(length);
  s.weak = true;
  return s;
}
SideSetting facing_inactive(double length) {
  SideSetting s = open(length);
  s.neighbour_active = false;
  return s;
}
SideSetting multiple(std::vector<double> lengths, std::vector<std::int8_t> kinds = {}) {
  SideSetting s;
  s.members = std::move(lengths);
  s.member_kinds = std::move(kinds);
  return s;
}

void set_sides(CutModel& m, const std::array<SideSetting, 4>& sides,
               const std::array<double, 4>& neighbour_areas) {
  const std::array<std::array<std::int32_t, 2>, 4> cells = {{{2, 3}, {4, 3}, {3, 2}, {3, 4}}};
  NODE_2D_FV& middle = m.node(3, 3);
  for (std::size_t s = 0; s < 4; ++s) {
    const SideSetting& side = sides[s];
    NODE_2D_FV& neighbour = m.node(cells[s][0], cells[s][1]);
    neighbour.open_area = neighbour_areas[s];
    neighbour.active = side.neighbour_active;
    if (!side.members.empty()) {
      middle.set_side_border(kSides[s], &m.made.multiple(side.members, side.member_kinds));
      continue;
    }
    BORDER_FV_2D& b = *middle.side_border(kSides[s]);
    b.set_own_open_length(side.length);
    b.kind = side.kind;
    if (side.weak) b.size_values(FV_BORDER_STORE::kBcValues, 3);
  }
}

using Flags = std::array<bool, 4>;

struct MergeRow {
  const char* what;
  std::array<SideSetting, 4> sides;
  std::array<double, 4> areas;
  Flags flags;
};

const std::vector<MergeRow>& merge_rows() {
  static const std::vector<MergeRow> rows = {
      {"lengths 0.4 and 0.6: the right",
       {open(0.4), open(0.6), open(0.1), open(0.1)},
       {1, 1, 1, 1},
       {false, true, false, false}},
      {"equal lengths, areas 0.9 and 0.7: the right",
       {open(0.5), open(0.5), open(0.1), open(0.1)},
       {0.9, 0.7, 1, 1},
       {false, true, false, false}},
      {"equal lengths, areas 0.7 and 0.9: the left",
       {open(0.5), open(0.5), open(0.1), open(0.1)},
       {0.7, 0.9, 1, 1},
       {true, false, false, false}},
      {"equal lengths and areas: both",
       {open(0.5), open(0.5), open(0.1), open(0.1)},
       {0.8, 0.8, 1, 1},
       {true, true, false, false}},
      {"a longer side after a tie clears it",
       {open(0.5), open(0.5), open(0.1), open(0.7)},
       {0.8, 0.8, 1, 1},
       {false, false, false, true}},
      {"a weak condition on the longest side",
       {open(0.4), weak(0.9), open(0.6), open(0.1)},
       {1, 1, 1, 1},
       {false, false, true, false}},
      {"the longest side facing an inactive node",
       {open(0.4), facing_inactive(0.9), open(0.6), open(0.1)},
       {1, 1, 1, 1},
       {false, false, true, false}},
      {"the longest side closed (14)",
       {open(0.4), closed(0.9, 14), open(0.1), open(0.1)},
       {1, 1, 1, 1},
       {true, false, false, false}},
      {"the longest side closed (15)",
       {open(0.4), open(0.1), open(0.1), closed(0.9, 15)},
       {1, 1, 1, 1},
       {true, false, false, false}},
      {"a multiple side counts its kind-1 members only",
       {open(0.4), multiple({0.3, 0.5}, {1, 14}), open(0.1), open(0.1)},
       {1, 1, 1, 1},
       {true, false, false, false}},
      {"a multiple side of kind-1 members summed",
       {open(0.4), multiple({0.3, 0.5}), open(0.1), open(0.1)},
       {1, 1, 1, 1},
       {false, true, false, false}},
      {"a multiple side without a kind-1 member is no candidate",
       {weak(0.4), multiple({0.3}, {14}), closed(0.0, 14), closed(0.0, 15)},
       {1, 1, 1, 1},
       {false, false, false, false}},
      {"a side of length 0 still beats a larger neighbour area",
       {closed(0.5, 14), open(0.0), open(0.0), closed(0.5, 15)},
       {1, 1, 0.5, 1},
       {false, false, true, false}},
      {"no candidate at all",
       {closed(0.5, 14), closed(0.5, 15), weak(0.5), facing_inactive(0.5)},
       {1, 1, 1, 1},
       {false, false, false, false}},
  };
  return rows;
}

TEST(CutNodes2DFV, MergeNeighbourChoice) {
  for (const MergeRow& row : merge_rows()) {
    CutModel m;
    set_sides(m, row.sides, row.areas);
    EXPECT_EQ(m.model.choose_merge_neighbour_node_2d_fv(m.node(3, 3), 3, 3), row.flags) << row.what;
  }
}

TEST(CutNodes2DFV, MergeNeverCrossesTheMaskOrTheGrid) {
  // Cell (2, 2) faces ring cells on its left and below, the grid's corner
  // cell (1, 1) faces nothing: however long those sides, they are never
  // chosen.
  CutModel m;
  NODE_2D_FV& corner = m.node(2, 2);
  corner.left_border()->set_own_open_length(5.0);
  corner.down_border()->set_own_open_length(5.0);
  corner.right_border()->set_own_open_length(0.2);
  corner.up_border()->set_own_open_length(0.3);
  EXPECT_EQ(m.model.choose_merge_neighbour_node_2d_fv(corner, 2, 2),
            (Flags{false, false, false, true}));
  EXPECT_EQ(m.model.choose_merge_neighbour_node_2d_fv(corner, 1, 1), Flags{});
  EXPECT_EQ(m.model.choose_merge_neighbour_node_2d_fv(corner, 5, 5), Flags{});
}

TEST(CutNodes2DFV, PrepareSetsHalfTheNodesAndTheLargestLengthsOnly) {
  // Seven active cells in a row; two of them listed as cut cells.
  MODEL_2D_FV model;
  test::build_model_2d_fv(model, *test::ring_mask(9, 3, 1.0, 2.0));
  ASSERT_EQ(model.node_count, 7);
  SideBorders made;
  const auto node = [&](std::int32_t i) -> NODE_2D_FV& {
    return *model.node_2d_fv(model.node_at_ij_2d_fv(i, 2), "test");
  };
  // Porosity 0.1: a scaling would shorten these members.
  MULTIPLE_BORDER_2D_FV& cut_side = made.multiple({0.3, 0.5});
  node(3).open_area = 0.2;
  node(3).set_side_border(kSideRight, &cut_side);
  node(5).open_area = 0.2;
  MULTIPLE_BORDER_2D_FV& plain_side = made.multiple({0.7});
  node(7).open_area = 0.2;
  node(7).set_side_border(kSideLower, &plain_side);  // not a cut cell: left alone
  model.cut_cell_nodes.add_node_to_list_2d_fv(&node(3));
  model.cut_cell_nodes.add_node_to_list_2d_fv(&node(5));

  model.prepare_cut_nodes_2d_fv();

  EXPECT_EQ(model.half_number_of_nodes, 3);
  EXPECT_DOUBLE_EQ(node(3).largest_multiple_length(), 0.8);
  EXPECT_EQ(node(5).largest_multiple_length(), 2.0);
  EXPECT_EQ(node(7).largest_multiple_length(), 0.0);
  EXPECT_EQ(SideBorders::members(cut_side), (std::vector<double>{0.3, 0.5}));
  EXPECT_EQ(SideBorders::members(plain_side), (std::vector<double>{0.7}));
}

TEST(CutNodes2DFV, HalfTheNodesTruncated) {
  for (const std::int32_t n : {0, 1, 6, 7, 8}) {
    MODEL_2D_FV model;
    model.node_count = n;
    model.prepare_cut_nodes_2d_fv();
    EXPECT_EQ(model.half_number_of_nodes, n / 2) << n;
  }
}

TEST(CutNodes2DFV, MergeOfSmallCutCells) {
  // The middle cell is small: inactive, 0.12 open, listed for merging.
  // gained: the open area each neighbour left, right, bottom, top gains.
  struct Row {
    const char* what;
    std::array<SideSetting, 4> sides;
    std::array<double, 4> areas;
    std::array<double, 4> gained;
  };
  const std::vector<Row> rows = {
      {"one neighbour",
       {open(0.4), open(0.6), open(0.1), open(0.1)},
       {1, 1, 1, 1},
       {0, 0.12, 0, 0}},
      {"a tie: equal shares",
       {open(0.5), open(0.5), open(0.1), open(0.1)},
       {0.8, 0.8, 1, 1},
       {0.06, 0.06, 0, 0}},
      {"a three-way tie",
       {open(0.5), open(0.1), open(0.5), open(0.5)},
       {1, 1, 1, 1},
       {0.04, 0, 0.04, 0.04}},
      {"no candidate: kept",
       {closed(0.5, 14), closed(0.5, 15), weak(0.5), facing_inactive(0.5)},
       {1, 1, 1, 1},
       {0, 0, 0, 0}},
  };
  const std::array<std::array<std::int32_t, 2>, 4> cells = {{{2, 3}, {4, 3}, {3, 2}, {3, 4}}};
  for (const Row& row : rows) {
    CutModel m;
    set_sides(m, row.sides, row.areas);
    NODE_2D_FV& small = m.node(3, 3);
    small.active = false;
    small.open_area = 0.12;
    // Water on the small cell and its neighbours, as the inputs put it.
    for (NODE_2D_FV* n : m.model.all_nodes) n->unknowns()[1].previous_value = 0.25;
    small.unknowns()[1].previous_value = 0.5;
    m.model.small_cut_cell_nodes.add_node_to_list_2d_fv(&small);
    RecordingConsole screen;
    {
      ScopedConsole scoped(screen);
      m.model.merge_small_cut_cells_2d_fv();
    }
    const bool kept = row.gained == std::array<double, 4>{};
    double total = small.open_area;
    for (std::size_t s = 0; s < 4; ++s) {
      const NODE_2D_FV& n = m.node(cells[s][0], cells[s][1]);
      EXPECT_DOUBLE_EQ(n.open_area, row.areas[s] + row.gained[s]) << row.what << ", side " << s;
      EXPECT_EQ(n.unknowns()[1].previous_value, 0.25) << row.what;
      total += n.open_area - row.areas[s];
    }
    EXPECT_NEAR(total, 0.12, 1e-15) << row.what;  // moved, never made
    EXPECT_EQ(small.open_area, kept ? 0.12 : 0.0) << row.what;
    EXPECT_EQ(small.merged, !kept) << row.what;
    EXPECT_FALSE(small.active) << row.what;
    EXPECT_EQ(small.unknowns()[1].previous_value, 0.5) << row.what;
    const bool told =
        screen.transcript().find("no neighbour to merge with: cell 3 3") != std::string::npos;
    EXPECT_EQ(told, kept) << row.what;
  }
}

TEST(CutNodes2DFV, SmallCellsNeverMergeIntoEachOther) {
  // Two small cells side by side: each goes to an active neighbour, never
  // to the other, whatever the order.
  CutModel m;
  NODE_2D_FV& a = m.node(3, 3);
  NODE_2D_FV& b = m.node(4, 3);
  for (NODE_2D_FV* n : {&a, &b}) {
    n->active = false;
    n->open_area = 0.1;
    m.model.small_cut_cell_nodes.add_node_to_list_2d_fv(n);
  }
  a.right_border()->set_own_open_length(0.9);  // the side between them
  a.left_border()->set_own_open_length(0.5);
  a.up_border()->set_own_open_length(0.1);
  a.down_border()->set_own_open_length(0.1);
  b.up_border()->set_own_open_length(0.5);
  b.down_border()->set_own_open_length(0.1);
  m.model.merge_small_cut_cells_2d_fv();
  EXPECT_DOUBLE_EQ(m.node(2, 3).open_area, 1.1);
  EXPECT_DOUBLE_EQ(m.node(4, 4).open_area, 1.1);
  EXPECT_EQ(a.open_area, 0.0);
  EXPECT_EQ(b.open_area, 0.0);
}

}  // namespace
}  // namespace vorozo
