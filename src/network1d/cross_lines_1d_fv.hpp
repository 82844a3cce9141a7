// The crossings of one set of cross lines, in two steps the mesh runs one
// after the other (find_cross_line_crossings_1d_fv) and tests can run
// apart: the candidates (every pair of lines of a zone that cross), then
// the crossing points they group into.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/dynamic_lists.hpp"
#include "geometry/geometry_lists.hpp"
#include "geometry/vertex.hpp"

namespace vorozo {

class ZONE;

// One entry per crossing pair (line_a < line_b, positions 1..n in the
// zone), in the order the pairs are visited: line_a ascending, line_b
// ascending within it. The point is a copy of the first crossing the pair
// reports; position_a is its curvilinear position along line_a, position_b
// along line_b.
struct CrossLineCandidates {
  std::vector<std::shared_ptr<VERTEX>> points;
  std::vector<double> position_a;
  std::vector<double> position_b;
  std::vector<std::int32_t> line_a;
  std::vector<std::int32_t> line_b;
  std::size_t size() const noexcept { return points.size(); }
};

// Crossing point k (from 1) is points(k): the point object of the
// candidate that opened it, not a copy. lines[k - 1] holds the (line_a,
// line_b) pairs of the candidates taken into it, positions[k - 1] their
// (position_a, position_b) pairs in the same order.
struct CrossLineCrossings {
  DYNAMIC_LIST_OF_VERTEX points;
  std::vector<DYNAMIC_LIST_OF_INTEGER> lines;
  std::vector<DYNAMIC_LIST_OF_DOUBLE> positions;
  std::int32_t count() const noexcept { return points.count(); }
};

// The crossing pairs of the zone's plain polylines. Pairs whose boxes are
// apart are not asked: they cannot cross, and the candidates and their
// order are those of asking every pair.
CrossLineCandidates find_cross_line_candidates(const ZONE& zone);

// Candidates whose points lie within 1e-8 of each other in x and in y
// (a box, not a distance) share a group: a pair of ungrouped candidates
// opens the next group number, otherwise both take the larger of their
// two numbers, pairs visited in candidate order. A crossing point opens
// for each ungrouped candidate and for each group number above every one
// opened before it, in candidate order; a group's candidates all go to the
// point it opened, or to the point opened last when its number is not new.
CrossLineCrossings group_cross_line_candidates(const CrossLineCandidates& candidates);

}  // namespace vorozo
