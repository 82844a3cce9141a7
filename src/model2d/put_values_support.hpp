// What the ways of putting a gridded array on the 2-D model's cells share:
// a cell's window in the array's frame, the work copy with its selection,
// the auxiliary depth or topography read beside the input, the aggregation
// of the cells under a window, and the checks made before any node changes.
//
// A window is aggregated over the fine cells whose interior meets it, as a
// cut of the array would hold them: a window that reaches beyond the array
// has no such cut and gives the no-data value, so that a cell partly outside
// the data never takes the mean of what little lies inside.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "arrays/aggregation.hpp"
#include "arrays/array_kinds.hpp"
#include "arrays/sub_arrays.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/grid.hpp"
#include "core/grid_header.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"

namespace vorozo::put_values {

// The value a bed without data takes.
inline constexpr double missing_bed = 999999.0;

inline constexpr std::string_view infiltration_matrix_message =
    "L aggregation des matrices d infiltration n est pas geree";

// Origins a whole number of cells apart, to this: the remainder that
// floating point leaves of an exact multiple.
inline constexpr double alignment_tolerance = 1e-10;

// Whether the array's cells are the mesh's, origins a whole number of cells
// apart: its values are then copied cell for cell, and a cell outside it is
// left as it was.
inline bool on_mesh_grid(const MODEL_2D_FV& model, const QUOR_ARRAY& array) {
  if (array.dx != model.dx || array.dy != model.dy) return false;
  if (array.origx == model.origin.x && array.origy == model.origin.y) return true;
  return std::fabs(std::fmod(model.origin.x - array.origx, model.dx)) <= alignment_tolerance &&
         std::fabs(std::fmod(model.origin.y - array.origy, model.dy)) <= alignment_tolerance;
}

// The nodes put: the first node_count of the table.
inline std::size_t node_total(const MODEL_2D_FV& model) {
  return static_cast<std::size_t>(std::clamp<std::int64_t>(
      model.node_count, 0, static_cast<std::int64_t>(model.all_nodes.size())));
}

// The cell of (i, j) as a one-cell header, moved by (shift_x, shift_y).
inline HEADER_QUOR_GENERIC cell_window(const MODEL_2D_FV& model, std::int32_t i, std::int32_t j,
                                       double shift_x = 0.0, double shift_y = 0.0) {
  HEADER_QUOR_GENERIC w;
  w.nbx = 1;
  w.nby = 1;
  w.dx = model.dx;
  w.dy = model.dy;
  w.origx = cell_centre(i, model.origin.x, model.dx) - model.dx / 2.0 + shift_x;
  w.origy = cell_centre(j, model.origin.y, model.dy) - model.dy / 2.0 + shift_y;
  return w;
}

// The index box (i1, i2, j1, j2) of the array's cells under the window;
// none when the window reaches beyond the array (said on the console, as
// cutting the window out of the array says it) or holds no cell.
inline std::optional<std::array<std::int32_t, 4>> window_box(const QUOR_REAL_2D& array,
                                                             const HEADER_QUOR_GENERIC& w) {
  auto box = submatrix_box(array.origx, array.origy, array.dx, array.dy, array.nbx, array.nby,
                           w.origx, w.origy, w.dx, w.dy);
  if (!box) {
    console().write_line(submatrix_outside_message);
    return std::nullopt;
  }
  auto& [i1, i2, j1, j2] = *box;
  i1 = std::max(i1, 1);
  j1 = std::max(j1, 1);
  i2 = std::min(i2, array.nbx);
  j2 = std::min(j2, array.nby);
  if (i2 < i1 || j2 < j1) return std::nullopt;
  return box;
}

// Aggregation `code` (with `count` for the mean of the lowest) of the
// selected cells under the window; the no-data value when the window holds
// no cell of the array.
inline float aggregate(const QUOR_REAL_2D& array, const HEADER_QUOR_GENERIC& w, std::int32_t code,
                       std::int32_t count = 0) {
  if (!window_box(array, w)) return aggregation_no_value;
  FILTER_HEADER method;
  method.operator_code = code;
  method.int_threshold = count;
  float v = aggregation_no_value;
  array.aggregate_values_real_2d(w, &method, &v);
  return v;
}

// ArgumentError naming the operation when the array holds fewer values
// than cells.
template <class Array>
void require_values(const Array& array, const char* operation) {
  if (!array.values.allocated() || array.values.size() < array.cell_count()) {
    throw ArgumentError(
        std::string(operation) + ": the array " +
        (array.filename.empty() ? std::string("given") : "\"" + array.filename + "\"") +
        " holds fewer values than its " + std::to_string(array.nbx) + " x " +
        std::to_string(array.nby) + " cells");
  }
}

// ArgumentError when a node of the first node_count holds no unknown
// `which` (kind 1) or no value entry `which` (kinds 2 and 10); other kinds
// are not checked.
inline void require_destination(const MODEL_2D_FV& model, std::int32_t which, std::int32_t kind,
                                const char* operation) {
  const bool unknown = kind == 1;
  if (!unknown && kind != 2 && kind != 10) return;
  std::size_t held = SIZE_MAX;
  const std::size_t n = node_total(model);
  for (std::size_t k = 0; k < n; ++k) {
    const NODE_2D_FV& node = *model.all_nodes[k];
    held = std::min(held, unknown ? node.unknowns().size() : node.auxiliary_values().size());
  }
  if (n == 0 || (which >= 1 && static_cast<std::size_t>(which) <= held)) return;
  throw ArgumentError(std::string(operation) + ": " + (unknown ? "unknown " : "value entry ") +
                      std::to_string(which) + " is not one of the " + std::to_string(held) + " " +
                      (unknown ? "unknowns" : "values") + " of a node (kind " +
                      std::to_string(kind) + ")");
}

// A copy of the input with a selection of its own: the input's, or every
// cell when it has none. Cells beyond the input mask's extents are not
// selected.
inline std::unique_ptr<QUOR_REAL_2D> work_copy(const QUOR_REAL_2D& input) {
  auto copy = std::make_unique<QUOR_REAL_2D>();
  HEADER_QUOR_GENERIC h;
  copy_grid_geometry(input, h);
  copy->init_real_2d(h);
  copy->filename = input.filename;
  copy->values.allocate_uninitialised(input.cell_count());
  std::copy_n(input.values.data(), input.cell_count(), copy->values.data());
  copy->init_mask_array();
  SelectionMask& mask = *copy->mask;
  if (!input.mask) {
    mask.fill(mask_selected);
    return copy;
  }
  for (std::int32_t j = 1; j <= input.nby; ++j) {
    for (std::int32_t i = 1; i <= input.nbx; ++i) {
      if (input.mask->contains(i, j)) mask.at(i, j) = input.mask->at(i, j);
    }
  }
  return copy;
}

// The array of the simulation's stem followed by extension, which the
// selection rules read cell for cell beside the input: ArgumentError naming
// both files when its grid is not the input's size.
inline std::unique_ptr<QUOR_REAL_2D> read_auxiliary(const MODEL_2D_FV& model,
                                                    const QUOR_REAL_2D& input,
                                                    std::string_view extension,
                                                    const char* operation) {
  auto aux = std::make_unique<QUOR_REAL_2D>();
  aux->read_file_array(model.simulation_stem + std::string(extension));
  if (aux->nbx != input.nbx || aux->nby != input.nby) {
    throw ArgumentError(std::string(operation) + ": \"" + aux->filename + "\" holds " +
                        std::to_string(aux->nbx) + " x " + std::to_string(aux->nby) +
                        " cells where \"" + input.filename + "\" holds " +
                        std::to_string(input.nbx) + " x " + std::to_string(input.nby) +
                        ": the two are read cell for cell");
  }
  require_values(*aux, operation);
  return aux;
}

}  // namespace vorozo::put_values
