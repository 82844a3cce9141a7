// The model's lists: made empty before the set-up fills them, the computed
// cells and borders listed from a built mesh, and the averaged borders'
// sums started afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "model2d/support/model_support.hpp"

namespace vorozo {
namespace {

// Checks how the model's lists are initialised, filled from a built mesh and refilled after a cell
// changes, and how the averaged borders' sums are zeroed. The fill tests build a small model,
// change cells or borders, call the fill, then compare list contents with the positions and flags
// written back on nodes and borders. List positions count from 1, and 0 on a border means it is
// not listed. Lists are compared through a copy of their used pointers, so both identity and order
// matter.
template <class T>
std::vector<T*> entries(const PointerList<T>& list) {
  const auto used = list.in_use();
  return {used.begin(), used.end()};
}

TEST(Lists2DFV, InitialisedEmptyWithTheirStepsAndTheMeshersListsKept) {
  // What the mesher filled before: a cut cell, a small one, a multiple
  // border and a cut border code.
  NODE_2D_FV cut;
  MULTIPLE_BORDER_2D_FV multiple;
  // Declared after the two records whose addresses its lists will hold, so it is destroyed before
  // them.
  MODEL_2D_FV model;
  model.cut_cell_nodes.add_node_to_list_2d_fv(&cut);
  model.small_cut_cell_nodes.add_node_to_list_2d_fv(&cut);
  model.multiple_borders.add_multiple_border_to_list_2d_fv(&multiple);
  model.cut_cell_indices.append_list_integer(7);

  model.init_lists_2d_fv();

  struct Listed {
    const char* name;
    std::int32_t count, capacity, growth_step;
    std::size_t storage;
    bool null_entry;
  };
  // Generic because node, border and averaged-border lists are different types; each is reduced to
  // the same plain record so that one loop can check them all.
  const auto listed = [](const char* name, const auto& list) {
    return Listed{name,
                  list.count,
                  list.capacity,
                  list.growth_step,
                  list.elements.size(),
                  !list.elements.empty() && list.elements[0] == nullptr};
  };
  const std::vector<Listed> lists = {
      listed("counted_borders", model.counted_borders),
      listed("computed_nodes", model.computed_nodes),
      listed("front_nodes", model.front_nodes),
      listed("strong_condition_nodes", model.strong_condition_nodes),
      listed("test_borders_a", model.test_borders_a),
      listed("test_borders_b", model.test_borders_b),
      listed("border_list_b", model.border_list_b),
      listed("border_list_a", model.border_list_a),
      listed("activated_nodes", model.activated_nodes),
      listed("source_nodes", model.source_nodes),
      listed("average_borders", model.average_borders),
  };
  for (const Listed& l : lists) {
    SCOPED_TRACE(l.name);
    const std::string name = l.name;
    // The expected step is chosen from the label, so relabelling a row can change what is
    // expected. border_list_a is tested first and gets 1000, front_nodes contains "nodes" and gets
    // 100000, and border_list_b falls through to 300000.
    const std::int32_t step = name == "border_list_a"                   ? 1000
                              : name.find("nodes") != std::string::npos ? 100000
                                                                        : 300000;
    EXPECT_EQ(l.count, 0);
    EXPECT_EQ(l.capacity, 0);
    EXPECT_EQ(l.growth_step, step);
    // An empty list still stores one element, a null pointer, which neither count nor capacity
    // includes.
    EXPECT_EQ(l.storage, 1U);
    EXPECT_TRUE(l.null_entry);
  }
  EXPECT_EQ(entries(model.cut_cell_nodes), std::vector<NODE_2D_FV*>{&cut});
  EXPECT_EQ(entries(model.small_cut_cell_nodes), std::vector<NODE_2D_FV*>{&cut});
  EXPECT_EQ(entries(model.multiple_borders), std::vector<MULTIPLE_BORDER_2D_FV*>{&multiple});
  ASSERT_EQ(model.cut_cell_indices.count(), 1);
  EXPECT_EQ(model.cut_cell_indices.find_list_integer(7), 1);
}

TEST(Lists2DFV, BorderAveragesZeroTheSumsTheirKindAccumulates) {
  // A border whose sums both exist, each at 1.5, then given the kind asked.
  struct Case {
    std::uint8_t kind;
    bool indexed;  // average_index above 0
    bool values_zeroed;
    bool fluxes_zeroed;
  };
  // Kind 1 clears only the values, 2 only the fluxes, 3 both, and 4 and 5 neither. The last row
  // repeats kind 3 with index 0, where both sums must stay at 1.5.
  const std::vector<Case> cases = {
      {1, true, true, false},  {2, true, false, true},  {3, true, true, true},
      {4, true, false, false}, {5, true, false, false}, {3, false, false, false},
  };
  MODEL_2D_FV model;
  const auto mask = test::ring_mask(5, 5, 1.0, 1.0);
  test::build_model_2d_fv(model, *mask);
  ASSERT_GE(model.borders.size(), cases.size());
  for (std::size_t c = 0; c < cases.size(); ++c) {
    BORDER_FV_2D* border = model.borders[c];
    // Added with both averages so that both sums get storage; the kind is overwritten only
    // afterwards, which lets a wrongly cleared sum show up.
    model.average_borders.add_border_to_average_list_2d_fv(border, kAverageFluxesAndValues);
    for (double& v : border->value_sums()) v = 1.5;
    for (double& v : border->flux_sums()) v = 1.5;
    border->which_average = cases[c].kind;
    if (!cases[c].indexed) border->average_index = 0;
  }

  init_border_averages_2d_fv(model.average_borders);

  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE("kind " + std::to_string(cases[c].kind) +
                 (cases[c].indexed ? "" : ", average index 0"));
    const BORDER_FV_2D& border = *model.borders[c];
    // The sizes are asserted first because the loops below would pass without checking anything on
    // empty sums.
    ASSERT_EQ(border.value_sums().size(), 4U);
    ASSERT_EQ(border.flux_sums().size(), 6U);
    for (double v : border.value_sums()) EXPECT_EQ(v, cases[c].values_zeroed ? 0.0 : 1.5);
    for (double v : border.flux_sums()) EXPECT_EQ(v, cases[c].fluxes_zeroed ? 0.0 : 1.5);
  }
}

// A kind-20 model on a 6 x 5 mask whose inner 4 x 3 cells are active.
struct BuiltModel {
  std::unique_ptr<QUOR_INTEGER_2D> mask = test::ring_mask(6, 5, 2.0, 3.0);
  MODEL_2D_FV model;
  BuiltModel() { test::build_model_2d_fv(model, *mask); }
  NODE_2D_FV& node(std::int32_t i, std::int32_t j) {
    // Node numbers start at 1 and the table at 0, hence the subtraction. Only active cells may be
    // asked for: i from 2 to 5 and j from 2 to 4.
    return *model.all_nodes[static_cast<std::size_t>(model.node_at_ij_2d_fv(i, j) - 1)];
  }
};

TEST(Lists2DFV, FillListsTakesTheComputedCellsAndTheirBorders) {
  BuiltModel b;
  MODEL_2D_FV& m = b.model;
  ASSERT_EQ(m.all_nodes.size(), 12U);
  ASSERT_EQ(m.borders.size(), 31U);  // 9 + 8 between cells, 14 facing the ring
  // A corner cell out of the computation, its neighbour locked: the corner's
  // two outer borders, the neighbour's outer one and theirs have no
  // computed cell.
  NODE_2D_FV& inactive = b.node(2, 2);
  NODE_2D_FV& locked = b.node(3, 2);
  inactive.active = false;
  locked.locked = true;

  m.fill_lists_2d_fv();

  std::vector<NODE_2D_FV*> want_nodes;
  // Walking the node table in order makes the comparison below check the list's order as well as
  // its members.
  for (NODE_2D_FV* node : m.all_nodes) {
    if (node != &inactive && node != &locked) want_nodes.push_back(node);
  }
  EXPECT_EQ(entries(m.computed_nodes), want_nodes);
  for (std::int32_t p = 1; p <= m.computed_nodes.count; ++p) {
    EXPECT_EQ(m.computed_nodes(p)->list_index, p);
    EXPECT_TRUE(m.computed_nodes(p)->counted);
  }
  EXPECT_FALSE(inactive.counted);
  EXPECT_FALSE(locked.counted);
  // Twelve active cells less the inactive and the locked one leave 10.
  EXPECT_EQ(m.dt_node_count, 10);
  EXPECT_EQ(m.source_node_count, 10);
  EXPECT_EQ(m.trailing_border_count, 0);

  // Of the 31 borders, four have no computed cell on either side, leaving 27. Borders between an
  // excluded cell and a computed one stay, since one computed side is enough.
  ASSERT_EQ(m.counted_borders.count, 27);
  std::int32_t p = 0;
  for (BORDER_FV_2D* border : m.borders) {
    // A null node is the ring side of an outer border and counts as not computed, just like the
    // two excluded cells.
    const bool out = (border->left_node() == &inactive || border->left_node() == &locked ||
                      border->left_node() == nullptr) &&
                     (border->right_node() == &inactive || border->right_node() == &locked ||
                      border->right_node() == nullptr);
    if (out) {
      EXPECT_EQ(border->computed_position, 0) << "border " << border->position_number;
      continue;
    }
    // Advances only for listed borders, so positions must run without gaps in table order even
    // where borders are skipped.
    ++p;
    ASSERT_EQ(m.counted_borders(p), border) << "table order";
    EXPECT_EQ(border->computed_position, p);
    EXPECT_EQ(border->fluxes().size(), 6U);
  }
}

TEST(Lists2DFV, FillListsAgainTakesOnlyWhatIsComputedNow) {
  BuiltModel b;
  MODEL_2D_FV& m = b.model;
  // A side made multiple: the multiple border is not listed, its member is.
  BORDER_FV_2D& member = *b.node(3, 3).right_border();
  const MULTIPLE_BORDER_2D_FV& multiple = m.wrap_border_2d_fv(member);
  m.fill_lists_2d_fv();
  // Wrapping leaves the count at 31: the member keeps its own place and the multiple border adds
  // none.
  ASSERT_EQ(m.counted_borders.count, 31);
  ASSERT_EQ(m.computed_nodes.count, 12);
  const auto listed = entries(m.counted_borders);
  EXPECT_NE(std::find(listed.begin(), listed.end(), &member), listed.end());
  EXPECT_EQ(std::find(listed.begin(), listed.end(), &multiple), listed.end());

  // Locked afterwards: the cell leaves, and so do its outer borders.
  NODE_2D_FV& corner = b.node(5, 4);
  corner.locked = true;
  m.fill_lists_2d_fv();
  EXPECT_EQ(m.computed_nodes.count, 11);
  // The corner at (5, 4) has the ring on its right and upper sides, so 31 less those two gives 29.
  // Its left border stays because cell (4, 4) is still computed.
  EXPECT_EQ(m.counted_borders.count, 29);
  EXPECT_FALSE(corner.counted);
  // The first fill gave this border a position, so the refill has to reset it to 0 rather than
  // merely leave the border out.
  EXPECT_EQ(corner.right_border()->computed_position, 0);
  EXPECT_EQ(corner.up_border()->computed_position, 0);
  EXPECT_GT(corner.left_border()->computed_position, 0);
  // Counted afresh on each fill: 11, not 12 plus 11.
  EXPECT_EQ(m.dt_node_count, 11);
  EXPECT_EQ(m.computed_nodes.growth_step, 100000);
  EXPECT_EQ(m.counted_borders.growth_step, 300000);
}

}  // namespace
}  // namespace vorozo
