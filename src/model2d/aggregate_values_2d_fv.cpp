// The aggregations of a fine array onto the cells: each first chooses the
// fine cells that take part (below or above a level, wet, or all), then
// condenses those under every cell. Where water may pass depends on them:
// a levee averaged away floods what should stay dry, a depth averaged over
// dry ground invents water, so depths come from the mean free surface of
// the wet fine cells, never from mean depths.
#include <cstddef>
#include <cstdint>
#include <string>

#include "arrays/aggregation.hpp"
#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/grid_header.hpp"
#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/put_values_support.hpp"
#include "model2d/side_faces_2d_fv.hpp"

namespace vorozo {

namespace {

// The least depth of a wet fine cell (riverbed method).
constexpr float riverbed_wet_depth = 1e-5F;
// The wet fine area that makes a cell wet (wet-dry method).
constexpr float wet_cell_area = 0.25F;
// The fine cells whose mean is a dry cell's bed (wet-dry method).
constexpr std::int32_t dry_cell_lowest = 14;

constexpr std::string_view no_input_message =
    "Un noeud de calcul ne dispose d aucune donnee d entre pour put_values";

// Clears the selection of work where the cell of aux (same column and row)
// meets drop.
template <class Drop>
void deselect_where(QUOR_REAL_2D& work, const QUOR_REAL_2D& aux, Drop&& drop) {
  SelectionMask& mask = *work.mask;
  for (std::int32_t j = 1; j <= work.nby; ++j) {
    for (std::int32_t i = 1; i <= work.nbx; ++i) {
      if (drop(aux.value(i, j))) mask.at(i, j) = mask_clear;
    }
  }
}

[[noreturn]] void refuse_infiltration_matrix(const char* operation) {
  console().write_line(ftn::list_record(put_values::infiltration_matrix_message));
  throw ArgumentError(std::string(operation) + ": " +
                      std::string(put_values::infiltration_matrix_message));
}

// The mesh translation minus the array's: the cell windows in the array's
// own frame.
struct WindowShift {
  double x;
  double y;
};
WindowShift translation_shift(const MODEL_2D_FV& model, const QUOR_ARRAY& array) {
  return {model.translation.x - array.translx, model.translation.y - array.transly};
}

// The fine cells selected in the index box of the window, and all of them.
struct SelectedCells {
  std::int64_t selected = 0;
  std::int64_t cells = 0;
};
SelectedCells count_selected(const QUOR_REAL_2D& work, const std::array<std::int32_t, 4>& box) {
  const auto [i1, i2, j1, j2] = box;
  SelectedCells s;
  s.cells = std::int64_t{i2 - i1 + 1} * (j2 - j1 + 1);
  const SelectionMask& mask = *work.mask;
  for (std::int32_t j = j1; j <= j2; ++j) {
    const std::uint8_t* row =
        mask.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(mask.nx()) +
        static_cast<std::size_t>(i1 - 1);
    for (std::int32_t a = 0; a <= i2 - i1; ++a) s.selected += row[a] & 1;
  }
  return s;
}

// Whether a neighbour across the node's side is wet: across each face of
// the side, as the step sees them, so that a side the cut-cell mesher made
// a multiple border (whose own nodes are not set) still has its neighbours.
// A neighbour that no face gives (the domain's edge, a wall, an inactive
// cell) is dry.
bool wet_neighbour(NODE_2D_FV& node, int side) {
  bool wet = false;
  for_each_side_face_2d_fv(node, side, [&](const BORDER_FV_2D& face) {
    const NODE_2D_FV* other = lower_side_2d_fv(side) ? face.left_node() : face.right_node();
    if (other != nullptr && other != &node && other->wet) wet = true;
  });
  return wet;
}

}  // namespace

void MODEL_2D_FV::put_values_threshold_2d_fv(const QUOR_ARRAY& array, std::int32_t which,
                                             std::int8_t kind) {
  constexpr const char* operation = "put_values_threshold_2d_fv";
  const auto* input = dynamic_cast<const QUOR_REAL_2D*>(&array);
  if (input == nullptr) return;
  put_values::require_values(*input, operation);
  put_values::require_destination(*this, which, kind, operation);
  const auto work = put_values::work_copy(*input);
  const auto bed = put_values::read_auxiliary(*this, *input, ".top", operation);
  const auto threshold = static_cast<float>(aggregation_threshold_1);
  const std::int32_t method = aggregation_method;
  deselect_where(*work, *bed, [&](float z) {
    return method == 4 ? z >= threshold : method == 5 ? z <= threshold : false;
  });
  console().write_line(ftn::list_record(node_count));

  const WindowShift shift = translation_shift(*this, *input);
  const std::size_t n = put_values::node_total(*this);
  for (std::size_t k = 0; k < n; ++k) {
    NODE_2D_FV& node = *all_nodes[k];
    if (kind == 2 && which == 2) refuse_infiltration_matrix(operation);
    const float v = put_values::aggregate(
        *work, put_values::cell_window(*this, node.index_i, node.index_j, shift.x, shift.y), 1);
    if (kind == 1) {
      double stored = v;
      if (v == aggregation_no_value) stored = which == 1 ? put_values::missing_bed : 0.0;
      node.unknowns()[static_cast<std::size_t>(which - 1)].previous_value = stored;
    } else if (kind == 2) {
      node.auxiliary_values()[static_cast<std::size_t>(which - 1)] = v;
    }
  }
}

void MODEL_2D_FV::put_values_filter_2d_fv(const QUOR_ARRAY& array, std::int32_t which,
                                          std::int8_t kind) {
  constexpr const char* operation = "put_values_filter_2d_fv";
  const auto* input = dynamic_cast<const QUOR_REAL_2D*>(&array);
  if (input == nullptr) return;
  put_values::require_values(*input, operation);
  put_values::require_destination(*this, which, kind, operation);
  const std::int32_t code = aggregation_filter;
  const bool numeric = code == aggregate_mean || code == aggregate_minimum ||
                       code == aggregate_maximum || code == aggregate_area;
  if (!numeric && !is_border_method(code)) {
    // The aggregation answers these with 0 (the mean of the lowest with no
    // count given): every cell would take a bed of 0 without a word.
    throw ArgumentError(std::string(operation) + ": \"Aggregation Filter\" " +
                        std::to_string(code) +
                        " is not an aggregation that gives a cell's value (1 mean, 3 minimum, 4 "
                        "maximum, 11 area)");
  }
  // The input's own selection is all the method reads (every cell without
  // one): the aggregation reads the input itself, with no work copy.
  const QUOR_REAL_2D* work = input;
  FILTER_HEADER method;
  method.operator_code = code;
  if (is_border_method(code)) {
    // Refused by the aggregation, which gets no orientation here, before
    // any node changes.
    HEADER_QUOR_GENERIC first;
    first.nbx = first.nby = 1;
    first.dx = work->dx;
    first.dy = work->dy;
    first.origx = work->origx;
    first.origy = work->origy;
    work->aggregate_values_real_2d(first, &method);
  }

  const WindowShift shift = translation_shift(*this, *input);
  const std::size_t n = put_values::node_total(*this);
  for (std::size_t k = 0; k < n; ++k) {
    NODE_2D_FV& node = *all_nodes[k];
    if (kind == 2 && which == 2) refuse_infiltration_matrix(operation);
    if (kind == 2 && which != 1 && which != 4) continue;
    if (kind != 1 && kind != 2) continue;
    const float v = put_values::aggregate(
        *work, put_values::cell_window(*this, node.index_i, node.index_j, shift.x, shift.y), code);
    if (kind == 1) {
      node.unknowns()[static_cast<std::size_t>(which - 1)].previous_value =
          v == aggregation_no_value ? put_values::missing_bed : static_cast<double>(v);
    } else {
      node.auxiliary_values()[static_cast<std::size_t>(which - 1)] = v;
    }
  }
}

void MODEL_2D_FV::put_values_riverbed_2d_fv(const QUOR_ARRAY& array, std::int32_t which,
                                            std::int8_t kind) {
  constexpr const char* operation = "put_values_riverbed_2d_fv";
  const auto* input = dynamic_cast<const QUOR_REAL_2D*>(&array);
  if (input == nullptr) return;
  put_values::require_values(*input, operation);
  put_values::require_destination(*this, which, kind, operation);
  const auto work = put_values::work_copy(*input);
  if (which == 2) {
    // Wet fine cells hold their free surface.
    const auto bed = put_values::read_auxiliary(*this, *input, ".top", operation);
    SelectionMask& mask = *work->mask;
    for (std::int32_t j = 1; j <= work->nby; ++j) {
      for (std::int32_t i = 1; i <= work->nbx; ++i) {
        float& h = work->value(i, j);
        if (h >= riverbed_wet_depth) {
          h += bed->value(i, j);
        } else {
          mask.at(i, j) = mask_clear;
        }
      }
    }
  } else {
    const auto depth = put_values::read_auxiliary(*this, *input, ".hbin", operation);
    deselect_where(*work, *depth, [](float h) { return h < riverbed_wet_depth; });
  }

  const auto wet_fraction = static_cast<float>(aggregation_threshold_2);
  const WindowShift shift = translation_shift(*this, *input);
  const std::size_t n = put_values::node_total(*this);
  for (std::size_t k = 0; k < n; ++k) {
    NODE_2D_FV& node = *all_nodes[k];
    if (kind == 2 && which == 2) refuse_infiltration_matrix(operation);
    if (kind == 2 && which != 1 && which != 4) continue;
    if (kind != 1 && kind != 2) continue;
    const HEADER_QUOR_GENERIC w =
        put_values::cell_window(*this, node.index_i, node.index_j, shift.x, shift.y);
    float v = aggregation_no_value;
    if (const auto box = put_values::window_box(*work, w)) {
      const SelectedCells s = count_selected(*work, *box);
      const float fraction = static_cast<float>(s.selected) / static_cast<float>(s.cells);
      if (fraction > wet_fraction) v = put_values::aggregate(*work, w, aggregate_mean);
    }
    if (kind == 2) {
      node.auxiliary_values()[static_cast<std::size_t>(which - 1)] = v;
    } else if (which == 2) {
      const double bed = node.unknowns()[0].previous_value;
      const double surface = v;
      node.unknowns()[1].previous_value =
          v != aggregation_no_value && surface > bed ? surface - bed : 0.0;
    } else {
      node.unknowns()[static_cast<std::size_t>(which - 1)].previous_value =
          v == aggregation_no_value ? put_values::missing_bed : static_cast<double>(v);
    }
  }
}

void MODEL_2D_FV::put_values_wet_dry_2d_fv(const QUOR_ARRAY& array, std::int32_t which,
                                           std::int8_t kind) {
  constexpr const char* operation = "put_values_wet_dry_2d_fv";
  const auto* input = dynamic_cast<const QUOR_REAL_2D*>(&array);
  if (input == nullptr) return;
  put_values::require_values(*input, operation);
  put_values::require_destination(*this, which, kind, operation);
  const std::size_t n = put_values::node_total(*this);
  const auto window = [this](const NODE_2D_FV& node) {
    return put_values::cell_window(*this, node.index_i, node.index_j);
  };

  if (kind == 2) {
    if (which != 1 && which != 2 && which != 4) return;
    // Zone numbers are not averaged: a cell takes the largest under it.
    const std::int32_t code = which == 2 ? aggregate_maximum : aggregate_mean;
    for (std::size_t k = 0; k < n; ++k) {
      NODE_2D_FV& node = *all_nodes[k];
      node.auxiliary_values()[static_cast<std::size_t>(which - 1)] =
          put_values::aggregate(*input, window(node), code);
    }
    return;
  }
  if (kind != 1) return;

  if (which == 1) {
    const auto depth = put_values::read_auxiliary(*this, *input, ".hbin", operation);
    // The wet area of a cell counts the selected fine cells that hold
    // water; a cell that no selected fine cell reaches has no data.
    const auto wet_depth = put_values::work_copy(*depth);
    deselect_where(*wet_depth, *depth, [](float h) { return h == 0.0F; });
    FILTER_HEADER area;
    area.operator_code = aggregate_area;
    for (std::size_t k = 0; k < n; ++k) {
      NODE_2D_FV& node = *all_nodes[k];
      const HEADER_QUOR_GENERIC w = window(node);
      float covered = aggregation_no_value;
      depth->aggregate_values_real_2d(w, &area, &covered);
      if (covered == aggregation_no_value || !(covered > 0.0F)) {
        console().write_line(ftn::list_record(no_input_message));
        continue;
      }
      float wet_area = 0.0F;
      wet_depth->aggregate_values_real_2d(w, &area, &wet_area);
      node.wet = wet_area != aggregation_no_value && wet_area >= wet_cell_area;
    }

    const auto work = put_values::work_copy(*input);
    deselect_where(*work, *depth, [](float h) { return h == 0.0F; });
    for (std::size_t k = 0; k < n; ++k) {
      NODE_2D_FV& node = *all_nodes[k];
      HEADER_QUOR_GENERIC w = window(node);
      float v = aggregation_no_value;
      if (node.wet) {
        v = put_values::aggregate(*work, w, aggregate_mean);
      } else {
        const bool left = wet_neighbour(node, 0);
        const bool right = wet_neighbour(node, 1);
        const bool below = wet_neighbour(node, 2);
        const bool above = wet_neighbour(node, 3);
        if (!left && !right && !below && !above) {
          v = put_values::aggregate(*input, w, aggregate_mean_of_lowest, dry_cell_lowest);
        } else {
          // The bank: the highest fine cell of a window reaching into the
          // wet neighbours.
          if (left) w.origx -= dx;
          if (right) w.dx += dx;
          if (below) w.origy -= dy;
          if (above) w.dy += dy;
          v = put_values::aggregate(*input, w, aggregate_maximum);
        }
      }
      node.unknowns()[0].previous_value = v;
    }
    return;
  }

  if (which == 2) {
    const auto bed = put_values::read_auxiliary(*this, *input, ".top", operation);
    const auto work = put_values::work_copy(*input);
    SelectionMask& mask = *work->mask;
    for (std::int32_t j = 1; j <= work->nby; ++j) {
      for (std::int32_t i = 1; i <= work->nbx; ++i) {
        float& h = work->value(i, j);
        if (h == 0.0F) {
          mask.at(i, j) = mask_clear;
        } else {
          h += bed->value(i, j);
        }
      }
    }
    for (std::size_t k = 0; k < n; ++k) {
      NODE_2D_FV& node = *all_nodes[k];
      double depth = 0.0;
      if (node.wet) {
        const float surface = put_values::aggregate(*work, window(node), aggregate_mean);
        const double bottom = node.unknowns()[0].previous_value;
        if (surface != aggregation_no_value && surface > bottom) depth = surface - bottom;
      }
      node.unknowns()[1].previous_value = depth;
    }
    return;
  }

  if (which == 3 || which == 4) {
    for (std::size_t k = 0; k < n; ++k) {
      NODE_2D_FV& node = *all_nodes[k];
      node.unknowns()[static_cast<std::size_t>(which - 1)].previous_value =
          put_values::aggregate(*input, window(node), aggregate_mean);
    }
  }
}

}  // namespace vorozo
