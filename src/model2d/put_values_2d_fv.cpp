// Putting a gridded array on the cells: the copy of an array on the mesh's
// own grid, the choice of the aggregation for any other, and the tables of
// tabulated cells built from the fine bed.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>

#include "arrays/aggregation.hpp"
#include "arrays/array_kinds.hpp"
#include "core/grid_header.hpp"
#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/put_values_support.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo {

namespace {

constexpr const char* put_operation = "put_values_2d_fv";

using put_values::on_mesh_grid;

// The array's cell under node (i, j) on an aligned grid; false outside it.
// The offsets are whole only to the tolerance (origins 1.0 and 1.3 with
// cells of 0.1 give 3.0000000000000004): they are rounded, or truncating
// i - offset would move every value by one cell.
struct AlignedOffsets {
  double x = 0.0;
  double y = 0.0;
  bool cell(const QUOR_ARRAY& array, const NODE& node, std::int32_t& ia, std::int32_t& ja) const {
    const double a = node.index_i - x;
    const double b = node.index_j - y;
    if (!(a >= 1.0 && a <= array.nbx && b >= 1.0 && b <= array.nby)) return false;
    ia = static_cast<std::int32_t>(a);
    ja = static_cast<std::int32_t>(b);
    return true;
  }
};

AlignedOffsets aligned_offsets(const MODEL_2D_FV& model, const QUOR_ARRAY& array) {
  return {std::nearbyint((array.origx - model.origin.x) / model.dx),
          std::nearbyint((array.origy - model.origin.y) / model.dy)};
}

template <class Array, class Put>
void copy_cell_for_cell(MODEL_2D_FV& model, const Array& array, Put&& put) {
  const AlignedOffsets offsets = aligned_offsets(model, array);
  const std::size_t n = put_values::node_total(model);
  for (std::size_t k = 0; k < n; ++k) {
    NODE_2D_FV& node = *model.all_nodes[k];
    std::int32_t ia = 0, ja = 0;
    if (offsets.cell(array, node, ia, ja)) put(node, array.value(ia, ja));
  }
}

void copy_integer_array(MODEL_2D_FV& model, const QUOR_INTEGER_2D& array, std::int32_t which,
                        std::int8_t kind) {
  if (kind != 1 && kind != 2) return;
  const auto w = static_cast<std::size_t>(which - 1);
  copy_cell_for_cell(model, array, [&](NODE_2D_FV& node, std::int32_t v) {
    if (kind == 1) {
      node.unknowns()[w].previous_value = static_cast<double>(v);
    } else {
      node.auxiliary_values()[w] = static_cast<double>(v);
    }
  });
}

void copy_real_array(MODEL_2D_FV& model, const QUOR_REAL_2D& array, std::int32_t which,
                     std::int8_t kind) {
  const auto w = static_cast<std::size_t>(which - 1);
  switch (kind) {
    case 1:
      copy_cell_for_cell(model, array, [&](NODE_2D_FV& node, float v) {
        node.unknowns()[w].previous_value = static_cast<double>(v);
      });
      return;
    case 2:
      copy_cell_for_cell(model, array, [&](NODE_2D_FV& node, float v) {
        node.auxiliary_values()[w] = static_cast<double>(v);
      });
      return;
    case 10:
      copy_cell_for_cell(model, array, [&](NODE_2D_FV& node, float v) {
        node.auxiliary_values()[w] *= static_cast<double>(v);
      });
      return;
    case 3: {
      // A cell whose area is still the full one becomes a cut cell once;
      // areas too small to hold water change nothing.
      const double full = model.dx * model.dy;
      const double bound = full * static_cast<double>(5e-7F);
      copy_cell_for_cell(model, array, [&](NODE_2D_FV& node, float v) {
        if (!(static_cast<double>(v) > bound)) return;
        if (std::fabs(node.open_area - full) < bound) {
          model.cut_cell_nodes.add_node_to_list_2d_fv(&node);
        }
        node.open_area = static_cast<double>(v);
      });
      return;
    }
    default:
      return;
  }
}

// The smallest level of a volume table; the largest finite double for a
// table without rows.
double lowest_table_level(const TABULAR_VALUES& table) {
  double low = std::numeric_limits<double>::max();
  if (table.values.columns() < 1) return low;
  const std::int32_t rows = std::min(table.nb_rows, table.values.rows());
  for (std::int32_t r = 1; r <= rows; ++r) low = std::min(low, table.values(r, 1));
  return low;
}

// The table of `code` over the window into `table`; an empty one when the
// window holds no cell of the array.
void tabulate_window(const QUOR_REAL_2D& array, const HEADER_QUOR_GENERIC& window,
                     std::int32_t code, std::optional<std::uint8_t> orientation,
                     TABULAR_VALUES& table) {
  if (!put_values::window_box(array, window)) {
    TABULAR_VALUES empty;
    empty.init_tabular_values();
    empty.allocate_tabular_values();
    table.copy_tabular_values(empty);
    return;
  }
  FILTER_HEADER method;
  method.operator_code = code;
  float ignored = 0.0F;
  array.aggregate_values_real_2d(window, &method, &ignored, &table, orientation);
}

// Steps of a tabulated bed: every cell's storage table and lowest level,
// then the section tables of its four sides, on the side of the border
// that faces the cell (and on both sides where the cell's code flags it).
void tabulate_bed(MODEL_2D_FV& model, const QUOR_REAL_2D& bed) {
  struct Side {
    std::uint8_t orientation;  // 1 left, 2 right, 3 bottom, 4 top
    std::int8_t code_bit;      // in the cell's side code
  };
  constexpr std::array<Side, 4> sides{{{1, 1}, {2, 2}, {3, 4}, {4, 8}}};
  const double half = bed.dx / 2.0;
  const std::size_t n = put_values::node_total(model);
  for (std::size_t k = 0; k < n; ++k) {
    NODE_2D_FV& node = *model.all_nodes[k];
    const std::int32_t i = node.index_i;
    const std::int32_t j = node.index_j;
    const HEADER_QUOR_GENERIC cell = put_values::cell_window(model, i, j);
    TABULAR_VALUES& storage = node.storage_table();
    tabulate_window(bed, cell, aggregate_volume_table, std::nullopt, storage);
    node.unknowns()[0].previous_value = lowest_table_level(storage);

    const std::int8_t flags =
        model.border_view_2d.associated() ? model.border_view_2d(i, j) : std::int8_t{0};
    for (const Side& side : sides) {
      BORDER_FV_2D* border = nullptr;
      HEADER_QUOR_GENERIC strip = cell;
      switch (side.orientation) {
        case 1:
          border = node.left_border();
          strip.dx = half;
          break;
        case 2:
          border = node.right_border();
          strip.origx = cell.origx + cell.dx - half;
          strip.dx = half;
          break;
        case 3:
          border = node.down_border();
          strip.dy = half;
          break;
        default:
          border = node.up_border();
          strip.origy = cell.origy + cell.dy - half;
          strip.dy = half;
          break;
      }
      if (border == nullptr) continue;
      const std::span<TABULAR_RELATION> holders = border->tabular_relations();
      // The node is the border's second cell on its left and bottom sides.
      const bool second = side.orientation == 1 || side.orientation == 3;
      const bool both = (flags & side.code_bit) != 0;
      constexpr std::array<std::int32_t, 2> codes{aggregate_section_table,
                                                  aggregate_pressure_table};
      for (std::size_t h = 0; h < codes.size() && h < holders.size(); ++h) {
        TABULAR_RELATION& holder = holders[h];
        std::unique_ptr<TABULAR_VALUES>& mine =
            second ? holder.second_relation : holder.first_relation;
        std::unique_ptr<TABULAR_VALUES>& other =
            second ? holder.first_relation : holder.second_relation;
        if (!mine) mine = std::make_unique<TABULAR_VALUES>();
        tabulate_window(bed, strip, codes[h], side.orientation, *mine);
        if (both) {
          if (!other) other = std::make_unique<TABULAR_VALUES>();
          other->copy_tabular_values(*mine);
        }
      }
    }
  }
}

}  // namespace

void MODEL_2D_FV::put_values_2d_fv(const QUOR_ARRAY& array, std::int32_t which, std::int8_t kind) {
  const auto* real = dynamic_cast<const QUOR_REAL_2D*>(&array);
  const auto* integer = dynamic_cast<const QUOR_INTEGER_2D*>(&array);
  if (real == nullptr && integer == nullptr) return;
  if (real != nullptr) put_values::require_values(*real, put_operation);
  if (integer != nullptr) put_values::require_values(*integer, put_operation);

  if (relation_flag) {
    if (which == 1 && kind == 1) {
      if (real != nullptr) tabulate_bed(*this, *real);
      return;
    }
    put_values_tabulated_2d_fv(array, which, kind);
    return;
  }

  put_values::require_destination(*this, which, kind, put_operation);
  if (on_mesh_grid(*this, array)) {
    if (integer != nullptr) copy_integer_array(*this, *integer, which, kind);
    if (real != nullptr) copy_real_array(*this, *real, which, kind);
    return;
  }
  switch (aggregation_method) {
    case 4:
    case 5:
      put_values_threshold_2d_fv(array, which, kind);
      return;
    case 3:
      put_values_filter_2d_fv(array, which, kind);
      return;
    case 2:
      put_values_riverbed_2d_fv(array, which, kind);
      return;
    case 1:
      put_values_wet_dry_2d_fv(array, which, kind);
      return;
    default:
      return;
  }
}

}  // namespace vorozo
