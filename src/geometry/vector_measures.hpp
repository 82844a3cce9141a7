// Measures along a vector's chain and whole-vector transforms: lengths and
// positions, the sort by position, area and orientation, centroid, reversal
// and translation. They are operations of VECTOR (declared in vector.hpp);
// the two relinking procedures of the sort are here.
#pragma once

#include "geometry/vector.hpp"

namespace vorozo {

// Stable merge of two sorted, consecutive runs of one chain (left first ..
// left_last, then right_first .. right_last) by position, relinking nodes
// in place. left_first and right_last are handed back on the merged part's
// ends.
void merge_runs_by_position(SEGMENT_PTR*& left_first, SEGMENT_PTR* left_last,
                            SEGMENT_PTR* right_first, SEGMENT_PTR*& right_last);

// Exchanges the places of two nodes in their chain, adjacent or not. The
// vector's own ends are left to the caller.
void swap_segments(SEGMENT_PTR& a, SEGMENT_PTR& b);

}  // namespace vorozo
