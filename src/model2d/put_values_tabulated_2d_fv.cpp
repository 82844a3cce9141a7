// Tabulated cells hold a stored volume and velocities instead of a depth
// and unit discharges: the fine depth becomes the volume of water over the
// wet part of the cell, the fine discharges their integral over it divided
// by that volume.
#include <cstddef>
#include <cstdint>

#include "arrays/aggregation.hpp"
#include "arrays/array_kinds.hpp"
#include "core/grid_header.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/put_values_support.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo {

void MODEL_2D_FV::put_values_tabulated_2d_fv(const QUOR_ARRAY& array, std::int32_t which,
                                             std::int8_t kind) {
  using namespace put_values;
  constexpr const char* operation = "put_values_tabulated_2d_fv";
  const std::size_t n = node_total(*this);

  if (const auto* grid = dynamic_cast<const QUOR_INTEGER_2D*>(&array)) {
    // Zone grids are read on the mesh's own indices, whatever the kind.
    require_values(*grid, operation);
    require_destination(*this, which, 2, operation);
    for (std::size_t k = 0; k < n; ++k) {
      NODE_2D_FV& node = *all_nodes[k];
      const std::int32_t i = node.index_i;
      const std::int32_t j = node.index_j;
      if (i >= 1 && i <= grid->nbx && j >= 1 && j <= grid->nby) {
        node.auxiliary_values()[static_cast<std::size_t>(which - 1)] = grid->value(i, j);
      }
    }
    return;
  }

  const auto* input = dynamic_cast<const QUOR_REAL_2D*>(&array);
  if (input == nullptr) return;
  require_values(*input, operation);

  if (kind == 2) {
    require_destination(*this, which, 2, operation);
    for (std::size_t k = 0; k < n; ++k) {
      NODE_2D_FV& node = *all_nodes[k];
      const float v =
          aggregate(*input, cell_window(*this, node.index_i, node.index_j), aggregate_mean);
      node.auxiliary_values()[static_cast<std::size_t>(which - 1)] =
          v == aggregation_no_value ? 0.0 : static_cast<double>(v);
    }
    return;
  }
  if (kind != 1 || which < 2 || which > 4) return;
  require_destination(*this, which, 1, operation);

  // The wet fine cells: the depth's own, or those of the initial depth.
  const auto work = work_copy(*input);
  SelectionMask& mask = *work->mask;
  std::unique_ptr<QUOR_REAL_2D> depth;
  if (which != 2) depth = read_auxiliary(*this, *input, ".hbin", operation);
  const QUOR_REAL_2D& wet = which == 2 ? *input : *depth;
  for (std::int32_t j = 1; j <= work->nby; ++j) {
    for (std::int32_t i = 1; i <= work->nbx; ++i) {
      if (wet.value(i, j) == 0.0F) mask.at(i, j) = mask_clear;
    }
  }

  const double shift_x = translation.x - input->translx;
  const double shift_y = translation.y - input->transly;
  for (std::size_t k = 0; k < n; ++k) {
    NODE_2D_FV& node = *all_nodes[k];
    const HEADER_QUOR_GENERIC w = cell_window(*this, node.index_i, node.index_j, shift_x, shift_y);
    const float area = aggregate(*work, w, aggregate_area);
    float integral = 0.0F;
    if (area != aggregation_no_value) {
      const float mean = aggregate(*work, w, aggregate_mean);
      if (mean != aggregation_no_value) integral = area * mean;
    }
    const std::span<UNKNOWNS_NODE> u = node.unknowns();
    if (which == 2) {
      u[1].previous_value = integral;
      // The volume is the abscissa of the cell's table from now on.
      if (TABULAR_VALUES* table =
              node.find_storage_table() != nullptr ? &node.storage_table() : nullptr;
          table != nullptr && table->values.columns() >= 2 &&
          table->nb_rows <= table->values.rows()) {
        table->select_column_tabular_values(2);
      }
    } else {
      const double volume = u[1].previous_value;
      u[static_cast<std::size_t>(which - 1)].previous_value =
          volume > 0.0 ? integral / volume : 0.0;
    }
  }
}

}  // namespace vorozo
