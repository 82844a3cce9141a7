// The node and border lists of the 2-D model: made empty before the set-up
// fills them, the computed cells and borders listed, and the averaged
// borders' sums started afresh.
#include <algorithm>

#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/scheme_work_2d_fv.hpp"

namespace vorozo {

void MODEL_2D_FV::init_lists_2d_fv() {
  // Each list through its own type's initialiser, in the set-up's order.
  counted_borders.init_list_of_borders_2d_fv();
  computed_nodes.init_list_of_nodes_2d_fv();
  front_nodes.init_list_of_nodes_2d_fv();
  strong_condition_nodes.init_list_of_nodes_2d_fv();
  test_borders_a.init_list_of_borders_2d_fv();
  test_borders_b.init_list_of_borders_2d_fv();
  border_list_b.init_list_of_borders_2d_fv();
  border_list_a.init_list_of_borders_2d_fv(1000);
  activated_nodes.init_list_of_nodes_2d_fv();
  source_nodes.init_list_of_nodes_2d_fv();
  // A border's average_index is its place in the list and "not listed" at
  // 0: the borders dropped must be free to be listed again.
  for (BORDER_FV_2D* border : average_borders.in_use()) {
    if (border != nullptr) border->average_index = 0;
  }
  average_borders.init_list_of_borders_2d_fv();
  scheme_work_.reset();
}

void MODEL_2D_FV::fill_lists_2d_fv() {
  // The step's work holds the computed cells and the borders' roles: a
  // list filled anew, even with the counts it had, may hold other cells.
  scheme_work_.reset();
  for (NODE_2D_FV* node : computed_nodes.in_use()) {
    if (node != nullptr) node->counted = false;
  }
  for (BORDER_FV_2D* border : counted_borders.in_use()) {
    if (border != nullptr) border->computed_position = 0;
  }
  // Emptied with their storage and step kept (the set-up's when they had
  // none).
  computed_nodes.init_list_of_nodes_2d_fv(
      computed_nodes.growth_step > 0 ? computed_nodes.growth_step : kNodeListStep2dFv);
  counted_borders.init_list_of_borders_2d_fv(
      counted_borders.growth_step > 0 ? counted_borders.growth_step : kBorderListStep);

  // all_nodes is in node-number order.
  for (NODE_2D_FV* node : all_nodes) {
    if (node->active && !node->locked) computed_nodes.add_node_to_counted_list_2d_fv(node);
  }
  const auto computed = [](const NODE_2D_FV* node) { return node != nullptr && node->counted; };
  const auto add = [&](BORDER_FV_2D* border) {
    // A multiple border stands for its members, which are listed themselves.
    if (border == nullptr || border->has_sub_borders) return;
    if (computed(border->left_node()) || computed(border->right_node())) {
      counted_borders.add_border_to_counted_list_2d_fv(border);
    }
  };
  for (BORDER_FV_2D* border : borders) add(border);
  for (BORDER_FV_2D* border : created_borders) add(border);

  dt_node_count = computed_nodes.count;
  source_node_count = computed_nodes.count;
  trailing_border_count = 0;
}

void init_border_averages_2d_fv(DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV& list) {
  for (BORDER_FV_2D* border : list.in_use()) {
    if (border == nullptr || border->average_index <= 0) continue;
    const std::uint8_t kind = border->which_average;
    if (kind == kAverageValues || kind == kAverageFluxesAndValues) {
      const auto sums = border->value_sums();
      std::fill(sums.begin(), sums.end(), 0.0);
    }
    if (kind == kAverageFluxes || kind == kAverageFluxesAndValues) {
      const auto sums = border->flux_sums();
      std::fill(sums.begin(), sums.end(), 0.0);
    }
  }
}

}  // namespace vorozo
