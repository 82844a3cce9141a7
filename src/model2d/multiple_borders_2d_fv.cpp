/*
 * Copies a 2-D border within its own mesh, and passes a link call through the members of a
 * multiple border to the border on the other side. Where that other border is of kind 1, the link
 * builds its copy through copy_border_2d_fv, turns it into an impervious one and hands it back
 * through the caller's pointer. The copy sits on the original's nodes, but the nodes go on naming
 * the borders they named before.
 */
#include "model2d/multiple_borders_2d_fv.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "core/error.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"

namespace vorozo {

namespace {

constexpr std::int8_t kCopyCode = '*';

void copy_values(std::span<const double> from, BORDER_FV_2D& to, FV_BORDER_STORE::Array which) {
  // An empty source leaves the copy's array unsized; otherwise the target is sized first, because
  // the span to fill comes from size_values.
  if (from.empty()) return;
  std::span<double> into = to.size_values(which, static_cast<std::int32_t>(from.size()));
  std::copy(from.begin(), from.end(), into.begin());
}

}  // namespace

BORDER_FV_2D& copy_border_2d_fv(const BORDER_FV_2D& original) {
  if (original.mesh == nullptr) throw ArgumentError("copy_border_2d_fv: the border has no mesh");
  MESH_2D_FV& mesh = *original.mesh;
  BORDER_FV_2D& copy = mesh.new_border_2d_fv(kCopyCode);
  copy.prepare_border_fv_2d(original.orientation, mesh);
  copy.copy_position(original);
  NODE_2D_FV* first = original.left_node();
  NODE_2D_FV* second = original.right_node();
  if (first == second && first != nullptr) {
    // A boundary border: its one node on the side it was inner to.
    if (original.inner_node == 2) {
      first = nullptr;
    } else {
      second = nullptr;
    }
  }
  // The copy stands for the original in its caller's hands only: the
  // cells keep the original as their side, or the step would lose its
  // flux behind a wall.
  const bool along_x = original.orientation == 1;
  const auto side = [&](bool upper) {
    return upper ? (along_x ? kSideRight : kSideUpper) : (along_x ? kSideLeft : kSideLower);
  };
  // Entries 0 and 1 are the left node's upper and lower sides, 2 and 3 the right node's; with
  // orientation 1, entry 0 is the left node's kSideRight. They are read before
  // link_nodes_border_fv_2d and written back after it, so whatever linking puts there does not
  // last.
  const std::array<NODE_2D_FV*, 4> nodes = {original.left_node(), original.left_node(),
                                            original.right_node(), original.right_node()};
  std::array<BORDER_FV_2D*, 4> held{};
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    if (nodes[k] != nullptr) held[k] = nodes[k]->side_border(side(k % 2 == 0));
  }
  copy.link_nodes_border_fv_2d(first, second);
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    if (nodes[k] != nullptr) nodes[k]->set_side_border(side(k % 2 == 0), held[k]);
  }
  if (original.open_length() != nullptr) copy.set_own_open_length(*original.open_length());
  copy.bc_type = original.bc_type;
  copy_values(original.bc_values(), copy, FV_BORDER_STORE::kBcValues);
  copy_values(original.coefficients(), copy, FV_BORDER_STORE::kCoefficients);
  return copy;
}

void link_multiple_border_2d_fv(BORDER_FV_2D& border, void* object, BORDER_FV_2D*& other,
                                std::int8_t side, std::int32_t model_kind, BorderLink2DFV link) {
  MULTIPLE_BORDER_2D_FV* multiple = as_multiple_border(&border);
  if (multiple == nullptr) return;
  const auto members = [&](bool with_copies) {
    for (BORDER_FV_2D* member : multiple->member_borders.in_use()) {
      if (member != nullptr && (member->kind == 1 || (with_copies && member->kind == kCopyCode))) {
        link(*member, object, side);
      }
    }
  };
  if (model_kind == 27 || model_kind == 270) {
    members(false);
    return;
  }
  if (model_kind != 6 && model_kind != 20) return;
  members(true);
  if (other == nullptr || as_multiple_border(other) != nullptr) return;
  if (other->kind == 1) {
    BORDER_FV_2D& copy = copy_border_2d_fv(*other);
    copy.set_linked_border(nullptr);
    // Set after copying, as copy_border_2d_fv brings the original's bc_type along and would undo
    // an earlier 99.
    copy.bc_type = 99;
    copy.position_number = 0;
    other = &copy;
  }
  if (side == 1) {
    link(*other, object, 2);
  } else if (side == 2) {
    link(*other, object, 1);
  }
}

}  // namespace vorozo
