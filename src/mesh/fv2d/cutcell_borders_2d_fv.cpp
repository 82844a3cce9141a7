// The cut-cell passes' access to the borders of the 2-D finite-volume
// mesh: a cell side's border (wrapped on first use so that the side can
// later carry several), closing it, and its open length.
#include <cmath>
#include <string>

#include "core/console.hpp"
#include "core/error.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {

namespace {

// 5e-7 in single precision, compared in double: open and full lengths this
// close are the same length.
constexpr double kSameLength = 4.999999987376214e-7;

}  // namespace

void DYNAMIC_LIST_OF_MULTIPLE_BORDER_WITHOUT_COUNT::add_multiple_border_to_list_2d_fv(
    MULTIPLE_BORDER_2D_FV* border) {
  append(border);
  if (border != nullptr) border->position_number = count;
}

MULTIPLE_BORDER_2D_FV& MESH_2D_FV::wrap_border_2d_fv(BORDER_FV_2D& border) {
  BORDER_FV_2D& made = new_border_2d_fv(multiple_border_code);
  MULTIPLE_BORDER_2D_FV* multiple = as_multiple_border(&made);
  if (multiple == nullptr) {
    throw ArgumentError("wrap_border_2d_fv: the code " + std::to_string(multiple_border_code) +
                        " does not make a multiple border");
  }
  // The multiple border stands in the member's place: it takes the side
  // of the member's orientation.
  multiple->init_border_2d_fv(border.orientation, *this);
  multiple->copy_position(border);
  multiple_borders.add_multiple_border_to_list_2d_fv(multiple);
  multiple->add_border_multiple_border_2d_fv(border, true);
  return *multiple;
}

BORDER_FV_2D& MESH_2D_FV::border_of_owner_code_2d_fv(std::int32_t code) {
  std::int32_t p = code % 100;
  if (p == 0) p = 100;
  const std::int32_t n = (code - p) / 100 + 1;
  if (n < 1 || n > multiple_borders.count || multiple_borders(n) == nullptr || p < 1 ||
      p > multiple_borders(n)->member_borders.count) {
    throw ArgumentError("border_of_owner_code_2d_fv: the code " + std::to_string(code) +
                        " names no member of a multiple border");
  }
  return *multiple_borders(n)->member_borders(p);
}

namespace {

// The border of a cell side as a node holds it, or null.
BORDER_FV_2D* side_holder(MESH_2D_FV& mesh, std::int32_t i, std::int32_t j,
                          std::int32_t direction) {
  const auto node = [&](std::int32_t k) -> NODE_2D_FV& {
    if (k > static_cast<std::int32_t>(mesh.all_nodes.size())) {
      throw ArgumentError("get_cutcell_border_2d_fv: a cell names node " + std::to_string(k) +
                          " of " + std::to_string(mesh.all_nodes.size()));
    }
    return *mesh.all_nodes[static_cast<std::size_t>(k - 1)];
  };
  if (const std::int32_t k = mesh.node_at_ij_2d_fv(i, j); k >= 1) {
    return direction == 1 ? node(k).left_border() : node(k).down_border();
  }
  const std::int32_t other =
      direction == 1 ? mesh.node_at_ij_2d_fv(i - 1, j) : mesh.node_at_ij_2d_fv(i, j - 1);
  if (other < 1) return nullptr;
  return direction == 1 ? node(other).right_border() : node(other).up_border();
}

// The first member of a multiple border, or null when it has none.
BORDER_FV_2D* first_member(const MULTIPLE_BORDER_2D_FV& multiple) {
  return multiple.member_borders.count >= 1 ? multiple.member_borders(1) : nullptr;
}

}  // namespace

BORDER_FV_2D* MESH_2D_FV::get_cutcell_border_2d_fv(std::int32_t i, std::int32_t j,
                                                   std::int32_t direction, double& length) {
  if (direction != 1 && direction != 2) return nullptr;
  length = direction == 1 ? dy : dx;
  BORDER_FV_2D* border = side_holder(*this, i, j, direction);
  if (border == nullptr) return nullptr;
  if (MULTIPLE_BORDER_2D_FV* multiple = as_multiple_border(border)) {
    return first_member(*multiple);
  }
  wrap_border_2d_fv(*border);
  return border;
}

void MESH_2D_FV::set_kind_cutcell_border_2d_fv(std::int32_t i, std::int32_t j,
                                               std::int32_t direction) {
  if (direction != 1 && direction != 2) return;
  BORDER_FV_2D* border = side_holder(*this, i, j, direction);
  if (MULTIPLE_BORDER_2D_FV* multiple = as_multiple_border(border)) {
    border = first_member(*multiple);
  }
  if (border == nullptr || border->kind == 6) return;
  close_border_2d_fv(*border);
}

void MESH_2D_FV::set_porosity_border_2d_fv(BORDER_FV_2D*& border, double open, double full) {
  if (border == nullptr) throw ArgumentError("set_porosity_border_2d_fv: no border");
  if (full * minimum_conveyance_porosity > open) {
    if (border->first_side_owner() != 0)
      border = &border_of_owner_code_2d_fv(border->first_side_owner());
    close_border_2d_fv(*border);
    return;
  }
  if (std::abs(full - open) > kSameLength) {
    if (border->first_side_owner() == 0) {
      wrap_border_2d_fv(*border);
    } else {
      border = &border_of_owner_code_2d_fv(border->first_side_owner());
    }
    border->set_own_open_length(open);
    return;
  }
  console().write_line("Erreur dans evaluation porosite de bord");
}

void MESH_2D_FV::update_length_border_cutcell(std::int32_t i, std::int32_t j,
                                              std::int32_t orientation, double s, double r,
                                              std::optional<std::int32_t> end_mode) {
  double full = 0.0;
  BORDER_FV_2D* border = get_cutcell_border_2d_fv(i, j, orientation, full);
  if (border == nullptr) return;
  const int mode = end_mode.value_or(0);
  if (mode == 1 || mode == 2) {
    const double centre = orientation == 2 ? border->position().x : border->position().y;
    r = mode == 1 ? centre + full / 2 - r : r - (centre - full / 2);
  }
  double v = border->open_length() != nullptr ? *border->open_length() : full;
  if (s > 0.0) {
    v += r;
  } else {
    if (s == 0.0) {
      console().write_line(
          "Un contour dégénere en une ligne. Par déflaut, on prend condidere que la ligne est l "
          "obstacle");
    }
    v -= r;
  }
  // A counter-clockwise piece on a border still whole wraps round to the
  // piece's own length.
  if (v < 0.0 || v > full) v -= full * std::floor(v / full);
  if (v < 1e-8) v = full;
  v = std::round(v / 1e-8) * 1e-8;
  if (full * minimum_conveyance_porosity > v) {
    set_kind_cutcell_border_2d_fv(i, j, orientation);
  } else {
    border->set_own_open_length(v);
  }
}

}  // namespace vorozo
