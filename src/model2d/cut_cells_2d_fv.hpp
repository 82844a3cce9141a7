// What the model's cut-cell readers share with its topography reader.
#pragma once

#include <memory>

namespace vorozo {

class QUOR_REAL_2D;

// A copy of array: its grid, values and selection; none of its files.
std::unique_ptr<QUOR_REAL_2D> copy_cut_cell_array_2d_fv(const QUOR_REAL_2D& array);

}  // namespace vorozo
