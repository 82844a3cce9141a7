// Resampling a real array, in one block or several, onto the grid of a real
// or double receiver. Per source block the method follows from the cell
// sizes: the mean of each group of selected cells when the source is finer by
// whole ratios, a copy of each selected cell into the receiver cells it covers
// when it is coarser or equal by whole ratios, otherwise the area-weighted
// mean over each receiver cell (aggregation method 1). Unselected source cells
// take no part; receiver cells that nothing reaches keep their values.
#pragma once

#include <optional>

namespace vorozo {

class QUOR_ARRAY;
class QUOR_DOUBLE_2D;
class QUOR_REAL_2D;

// The receiver's cell sizes when it has no values yet: dx, and dy (dx when
// absent). Its grid then covers the source's extent, a last partial column
// or row dropped; with absolute (the default) its origin is in world
// coordinates and its translation 0, else it takes the source's translation.
struct ResampleGrid {
  std::optional<double> dx;
  std::optional<double> dy;
  bool absolute = true;
};

// Sets the receiver's kind code, then: a receiver with values keeps its grid
// and the grid arguments are not used; one without values and without dx
// is left as it is. Sources other than QUOR_REAL_2D and QUOR_REAL_MB_2D,
// and multi-block sources without blocks, change nothing more. Source blocks
// without a mask are given one with every cell selected. ArgumentError,
// before anything changes, for a cell size not above 0, dy without dx, or a
// source block or receiver whose values are fewer than its cells.
void resample_onto_grid(QUOR_REAL_2D& receiver, QUOR_ARRAY& source, const ResampleGrid& grid = {});
void resample_onto_grid(QUOR_DOUBLE_2D& receiver, QUOR_ARRAY& source,
                        const ResampleGrid& grid = {});

}  // namespace vorozo
