#include "model2d/cut_nodes_2d_fv.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "mesh/borders.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"

namespace vorozo {

namespace {

// The order every cut-cell node operation visits the sides in, which is
// also the order of the merge flags.
constexpr std::array<std::int32_t, 4> kCutNodeSides = {kSideLeft, kSideRight, kSideLower,
                                                       kSideUpper};

double member_length_sum(const MULTIPLE_BORDER_2D_FV& side) {
  double sum = 0.0;
  for (const BORDER_FV_2D* member : side.member_borders.in_use()) {
    if (member != nullptr && member->open_length != nullptr) sum += *member->open_length;
  }
  return sum;
}

// The length a merge sees open through border; none when the side cannot
// take the merge (a weak condition, a closed kind, no open member, no
// length).
std::optional<double> merge_open_length(BORDER_FV_2D* border) {
  if (border == nullptr || border->holds(FV_BORDER_STORE::kBcValues) || border->kind == 14 ||
      border->kind == 15) {
    return std::nullopt;
  }
  if (const MULTIPLE_BORDER_2D_FV* side = as_multiple_border(border)) {
    std::optional<double> sum;
    for (const BORDER_FV_2D* member : side->member_borders.in_use()) {
      if (member == nullptr || member->kind != 1) continue;
      sum = sum.value_or(0.0) + (member->open_length != nullptr ? *member->open_length : 0.0);
    }
    return sum;
  }
  if (border->open_length == nullptr) return std::nullopt;
  return *border->open_length;
}

}  // namespace

void largest_multiple_length_node_2d_fv(NODE_2D_FV& node) {
  const MESH_2D_FV& mesh = node.mesh_2d_fv("largest_multiple_length_node_2d_fv");
  double largest = 0.0;
  for (const std::int32_t s : kCutNodeSides) {
    if (const MULTIPLE_BORDER_2D_FV* side = as_multiple_border(node.side_border(s))) {
      largest = std::max(largest, member_length_sum(*side));
    }
  }
  node.largest_multiple_length = largest == 0.0 ? std::max(mesh.dx, mesh.dy) : largest;
}

void scale_member_lengths_node_2d_fv(NODE_2D_FV& node) {
  const MESH_2D_FV& mesh = node.mesh_2d_fv("scale_member_lengths_node_2d_fv");
  const double porosity = node.open_area / (mesh.dx * mesh.dy);
  for (const std::int32_t s : kCutNodeSides) {
    const MULTIPLE_BORDER_2D_FV* side = as_multiple_border(node.side_border(s));
    if (side == nullptr) continue;
    const double full = s == kSideLeft || s == kSideRight ? mesh.dy : mesh.dx;
    const double open = member_length_sum(*side) / full;
    if (!(open > porosity)) continue;
    const double factor = porosity / open;
    for (BORDER_FV_2D* member : side->member_borders.in_use()) {
      if (member != nullptr && member->open_length != nullptr) {
        member->set_own_open_length(*member->open_length * factor);
      }
    }
  }
}

std::array<bool, 4> MODEL_2D_FV::choose_merge_neighbour_node_2d_fv(NODE_2D_FV& node, std::int32_t i,
                                                                   std::int32_t j) {
  constexpr const char* operation = "choose_merge_neighbour_node_2d_fv";
  const std::array<std::array<std::int32_t, 2>, 4> cells = {
      {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}}};
  std::array<bool, 4> flags{};
  double best_length = 0.0;
  double best_area = dx * dy;
  for (std::size_t d = 0; d < cells.size(); ++d) {
    const auto [ni, nj] = cells[d];
    if (ni < 1 || nj < 1 || ni > nx || nj > ny || active_view_2d(ni, nj) == 0) continue;
    const NODE_2D_FV* neighbour = node_2d_fv(node_at_ij_2d_fv(ni, nj), operation);
    if (neighbour == nullptr || !neighbour->active) continue;
    const std::optional<double> length = merge_open_length(node.side_border(kCutNodeSides[d]));
    if (!length) continue;
    const double area = neighbour->open_area;
    bool wins = d == 0;
    bool ties = false;
    if (*length > best_length) {
      wins = true;
    } else if (*length == best_length) {
      wins = wins || area < best_area;
      ties = !wins && area == best_area;
    }
    if (wins) {
      flags = {};
      best_length = *length;
      best_area = area;
    }
    if (wins || ties) flags[d] = true;
  }
  return flags;
}

void MODEL_2D_FV::prepare_cut_nodes_2d_fv() {
  half_number_of_nodes = node_count / 2;
  for (NODE_2D_FV* node : cut_cell_nodes.in_use()) {
    if (node != nullptr) largest_multiple_length_node_2d_fv(*node);
  }
}

void MODEL_2D_FV::merge_small_cut_cells_2d_fv() {
  constexpr const char* operation = "merge_small_cut_cells_2d_fv";
  for (NODE_2D_FV* node : small_cut_cell_nodes.in_use()) {
    if (node == nullptr) continue;
    const std::int32_t i = node->index_i;
    const std::int32_t j = node->index_j;
    const std::array<bool, 4> flags = choose_merge_neighbour_node_2d_fv(*node, i, j);
    const auto chosen = static_cast<std::int32_t>(std::count(flags.begin(), flags.end(), true));
    if (chosen == 0) {
      logs[0].write_to_file("Small cut cell kept, no neighbour to merge with: cell " +
                                std::to_string(i) + " " + std::to_string(j),
                            {}, {}, 0, true);
      continue;
    }
    // Every flagged side passed the candidate test, so each has its node.
    const double share = node->open_area / chosen;
    const std::array<std::array<std::int32_t, 2>, 4> cells = {
        {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}}};
    for (std::size_t d = 0; d < cells.size(); ++d) {
      if (flags[d])
        node_2d_fv(node_at_ij_2d_fv(cells[d][0], cells[d][1]), operation)->open_area += share;
    }
    node->open_area = 0.0;
    node->merged = true;
  }
}

}  // namespace vorozo
