#include "model2d/cut_nodes_2d_fv.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mesh/borders.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/side_faces_2d_fv.hpp"

namespace vorozo {

namespace {

// The order every cut-cell node operation visits the sides in, which is
// also the order of the merge flags.
constexpr std::array<std::int32_t, 4> kCutNodeSides = {kSideLeft, kSideRight, kSideLower,
                                                       kSideUpper};

double member_length_sum(const MULTIPLE_BORDER_2D_FV& side) {
  double sum = 0.0;
  for (const BORDER_FV_2D* member : side.member_borders.in_use()) {
    if (member != nullptr && member->open_length() != nullptr) sum += *member->open_length();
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
      sum = sum.value_or(0.0) + (member->open_length() != nullptr ? *member->open_length() : 0.0);
    }
    return sum;
  }
  if (border->open_length() == nullptr) return std::nullopt;
  return *border->open_length();
}

// border with `from` replaced by `to`; a boundary border keeps its one node
// on its inner side. A member of a multiple border claims no node's side.
void relink(BORDER_FV_2D& border, NODE_2D_FV& from, NODE_2D_FV& to) {
  NODE_2D_FV* first = border.left_node() == &from ? &to : border.left_node();
  NODE_2D_FV* second = border.right_node() == &from ? &to : border.right_node();
  if (border.left_node() == border.right_node()) {
    if (border.inner_node == 2) {
      first = nullptr;
    } else {
      second = nullptr;
    }
  }
  border.link_nodes_border_fv_2d(first, second);
  border.allocate_states_border_2d_fv(true, true);
}

// The faces of node's side (from 0: left, right, bottom, top).
std::vector<BORDER_FV_2D*> side_faces(NODE_2D_FV& node, int side) {
  std::vector<BORDER_FV_2D*> faces;
  for_each_side_face_2d_fv(node, side, [&](BORDER_FV_2D& f) { faces.push_back(&f); });
  return faces;
}

// The faces of a small cell's side that lead to water or out of the mesh:
// to an active cell, to a small cell still to be merged, or across the
// mesh's edge where the cut opened the side (a condition may open it
// further). A face left at the full side against a cell the cut shut
// stays behind: the small cell may not even touch that side.
std::vector<BORDER_FV_2D*> open_faces(const MESH_2D_FV& mesh, NODE_2D_FV& small, int side) {
  const double full = side < 2 ? mesh.dy : mesh.dx;
  std::vector<BORDER_FV_2D*> faces;
  for (BORDER_FV_2D* f : side_faces(small, side)) {
    if (f->left_node() == f->right_node()) {
      if (f->open_length() != nullptr && *f->open_length() < full) faces.push_back(f);
      continue;
    }
    const NODE_2D_FV* other = f->left_node() == &small ? f->right_node() : f->left_node();
    if (other != nullptr && (other->active || (other->cut_cell && other->open_area > 0.0))) {
      faces.push_back(f);
    }
  }
  return faces;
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
  node.set_largest_multiple_length(largest == 0.0 ? std::max(mesh.dx, mesh.dy) : largest);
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
      if (member != nullptr && member->open_length() != nullptr) {
        member->set_own_open_length(*member->open_length() * factor);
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
    const auto first =
        static_cast<int>(std::find(flags.begin(), flags.end(), true) - flags.begin());
    take_small_cut_cell_sides_2d_fv(
        *node, *node_2d_fv(node_at_ij_2d_fv(cells[first][0], cells[first][1]), operation), first);
  }
}

void MODEL_2D_FV::pass_on_left_out_cut_cell_sides_2d_fv() {
  constexpr const char* operation = "pass_on_left_out_cut_cell_sides_2d_fv";
  const double threshold = minimum_porosity * cell_measure;
  const std::array<std::array<int, 2>, 4> steps = {{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
  // In node order, as the mesher numbered them: a small cell is one it
  // left inactive with water in it.
  for (NODE_2D_FV* node : all_nodes) {
    if (node == nullptr || !node->cut_cell || node->active || !(node->open_area > 0.0) ||
        !(node->open_area < threshold)) {
      continue;
    }
    const std::int32_t i = node->index_i;
    const std::int32_t j = node->index_j;
    const std::array<bool, 4> flags = choose_merge_neighbour_node_2d_fv(*node, i, j);
    const auto first =
        static_cast<int>(std::find(flags.begin(), flags.end(), true) - flags.begin());
    if (first == 4) continue;
    const auto [di, dj] = steps[static_cast<std::size_t>(first)];
    take_small_cut_cell_sides_2d_fv(*node, *node_2d_fv(node_at_ij_2d_fv(i + di, j + dj), operation),
                                    first);
  }
}

void MODEL_2D_FV::take_small_cut_cell_sides_2d_fv(NODE_2D_FV& small, NODE_2D_FV& host,
                                                  int towards) {
  // Across from the host, the small cell's open faces take the place of
  // the face between the two, beside any others the host's side holds
  // there. Shut across, the face between the two stays: a wall now.
  const int across = towards ^ 1;
  const std::vector<BORDER_FV_2D*> far = open_faces(*this, small, across);
  if (!far.empty()) {
    std::vector<BORDER_FV_2D*> kept;
    for (BORDER_FV_2D* f : side_faces(host, across)) {
      if (f->left_node() != &small && f->right_node() != &small) kept.push_back(f);
    }
    for (BORDER_FV_2D* f : far) relink(*f, small, host);
    kept.insert(kept.end(), far.begin(), far.end());
    if (kept.size() == 1 && kept.front()->first_side_owner() == 0 &&
        kept.front()->second_side_owner() == 0) {
      host.set_side_border(across + 1, kept.front());
    } else {
      MULTIPLE_BORDER_2D_FV& pieces = wrap_border_2d_fv(*kept.front());
      for (std::size_t k = 1; k < kept.size(); ++k) {
        pieces.add_border_multiple_border_2d_fv(*kept[k]);
      }
    }
  }
  // Its two other sides join the host's sides of the same direction, as
  // further pieces each with its own neighbour.
  for (const int side : towards < 2 ? std::array{2, 3} : std::array{0, 1}) {
    BORDER_FV_2D* own = host.side_border(side + 1);
    const std::vector<BORDER_FV_2D*> faces = open_faces(*this, small, side);
    if (own == nullptr || faces.empty()) continue;
    for (BORDER_FV_2D* f : faces) relink(*f, small, host);
    MULTIPLE_BORDER_2D_FV* pieces = as_multiple_border(own);
    if (pieces == nullptr) pieces = &wrap_border_2d_fv(*own);
    for (BORDER_FV_2D* f : faces) {
      const auto members = pieces->member_borders.in_use();
      if (std::find(members.begin(), members.end(), f) == members.end()) {
        pieces->add_border_multiple_border_2d_fv(*f);
      }
    }
  }
  const auto listed = cut_cell_nodes.in_use();
  if (std::find(listed.begin(), listed.end(), &host) == listed.end()) {
    cut_cell_nodes.add_node_to_list_2d_fv(&host);
  }
}

}  // namespace vorozo
