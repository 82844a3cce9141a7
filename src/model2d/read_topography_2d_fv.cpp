#include <cstdint>
#include <memory>
#include <string>

#include "arrays/array_kinds.hpp"
#include "arrays/selection_mask.hpp"
#include "model2d/cut_cells_2d_fv.hpp"
#include "model2d/model_2d_fv.hpp"

namespace vorozo {

namespace {

// Reads stem + extension and selects every cell but those `cleared` names.
template <class Cleared>
void read_selected_topography(QUOR_REAL_2D& array, const std::string& name, Cleared cleared) {
  array.read_file_array(name);
  // Without cells there is nothing to select; a mask would still take a
  // byte per cell of the other axis, whatever the header claims.
  if (array.nbx < 1 || array.nby < 1) return;
  array.allocate_mask_array();
  SelectionMask& mask = *array.mask;
  mask.fill(mask_selected);
  for (std::int32_t j = 1; j <= array.nby; ++j) {
    for (std::int32_t i = 1; i <= array.nbx; ++i) {
      if (cleared(array.value(i, j))) mask.at(i, j) = mask_clear;
    }
  }
}

}  // namespace

std::unique_ptr<QUOR_REAL_2D> MODEL_2D_FV::read_topography_2d_fv() {
  auto array = std::make_unique<QUOR_REAL_2D>();
  switch (cutcell_node_method) {
    case 1:
      // The depths are single precision and so is the threshold: a depth
      // stored as 1e-5 is that threshold and stays.
      read_selected_topography(*array, simulation_stem + ".hbin",
                               [](float h) { return h < 1.0e-5F; });
      break;
    case 2:
      read_selected_topography(*array, simulation_stem + ".top", [this](float z) {
        return static_cast<double>(z) > aggregation_threshold_1;
      });
      break;
    case 3:
      read_selected_topography(*array, simulation_stem + ".top", [](float z) { return z == 0.0F; });
      break;
    default:
      break;  // no cut cells from a file: the array stays empty
  }
  array->origx -= translation.x - array->translx;
  array->origy -= translation.y - array->transly;
  // These methods name the cut cells by this array: the model keeps it.
  cut_cell_array = cutcell_node_method >= 1 && cutcell_node_method <= 3
                       ? copy_cut_cell_array_2d_fv(*array)
                       : nullptr;
  return array;
}

}  // namespace vorozo
