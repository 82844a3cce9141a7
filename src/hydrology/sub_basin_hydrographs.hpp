// The time-area unit hydrographs of one river cell of a sub-basin set, from
// the lag times of its cells (real value 7, seconds to the outlet).
//
// Integer values of a river cell written here (from 1): 2 its lag in whole
// steps, 3 in whole seconds, 4 its local concentration time in seconds.
//
// A lag turned into whole seconds or steps must be a finite number within
// 32 bits: any other (a zero velocity upstream, a list without cells) is an
// ArgumentError naming the cell, where plain truncation would be undefined.
// Histograms longer than a unit hydrograph takes (2^28 steps) are refused
// before they are allocated.
#pragma once

#include <cstdint>
#include <optional>

namespace vorozo {

class NODE_2D_FD_BASIN;

// The list hydrographs and the local hydrograph of a river cell, on a step
// of dt seconds. Cell k of a list counts in step max(1, floor(L / dt) - a),
// a the river cell's lag in steps, and the river cell itself in step 1 of
// each list. Without a hillslope cell beyond its own step the local
// hydrograph is left empty and integer value 4 as it was. A fixed length
// sets every list's length; one shorter than a list's cells need, or longer
// than the local histogram, is an ArgumentError.
void compute_unit_hydrograph_node_2d_fd_basin(NODE_2D_FD_BASIN& river, double dt,
                                              std::optional<std::int32_t> fixed_length = {});

// The upstream hydrograph (over upstream_river_nodes) and, when the cell has
// the list, the own-sub-basin hydrograph: the local histogram plus those of
// the listed river cells, each moved later by its lag in steps less this
// cell's. Needs the local hydrographs of every listed cell. ArgumentError
// for a listed cell with a histogram and a smaller lag in steps.
void compute_unit_hydrograph_variant_node_2d_fd_basin(NODE_2D_FD_BASIN& river, std::int32_t dt);

}  // namespace vorozo
