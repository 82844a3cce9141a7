// The grid cells of a topography file under a window of its own geometry,
// as the re-division of crossing zones reads them.
#pragma once

#include <string>

#include "arrays/array_kinds.hpp"

namespace vorozo {

// Reads into out the cells of file that window covers, window being the
// file's grid over cells (i1..i2, j1..j2): origin ((i1 - 1) dx + origx,
// (j1 - 1) dy + origy), same cell sizes. out takes window's header as it
// is. The array reader finds a window's first cell from its origin, and an
// origin on a cell edge can round to the cell before it: the read is asked
// with the origin a quarter of a cell inside. Errors of the reader.
void read_topography_window(const std::string& file, const HEADER_QUOR_ARRAY& window,
                            QUOR_REAL_2D& out);

}  // namespace vorozo
