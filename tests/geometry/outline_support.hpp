// Helpers of the outline tests: loose segments as the arrays hand them to
// polygons_from_segments_zone, the cell edges of a patch, and rings read
// back.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/vector.hpp"
#include "geometry/zone.hpp"

namespace vorozo::test {

struct Segment {
  double x1, y1, x2, y2;
};

// Rows 2s - 1 and 2s hold ends 1 and 2 of segment s; coordinates are the
// n x then the n y, labels the n segment numbers then the n end numbers.
struct SegmentEnds {
  std::vector<double> coordinates;
  std::vector<std::int32_t> labels;
  std::int32_t n = 0;

  explicit SegmentEnds(const std::vector<Segment>& segments) {
    n = static_cast<std::int32_t>(2 * segments.size());
    coordinates.assign(2 * static_cast<std::size_t>(n), 0.0);
    labels.assign(2 * static_cast<std::size_t>(n), 0);
    for (std::size_t s = 0; s < segments.size(); ++s) {
      const Segment& g = segments[s];
      const std::array<std::array<double, 2>, 2> ends{{{g.x1, g.y1}, {g.x2, g.y2}}};
      for (int e = 0; e < 2; ++e) {
        const std::size_t row = 2 * s + e;
        coordinates[row] = ends[e][0];
        coordinates[n + row] = ends[e][1];
        labels[row] = static_cast<std::int32_t>(s + 1);
        labels[n + row] = e + 1;
      }
    }
  }

  void into(ZONE& zone, double tolerance = 1e-8, bool polylines = false) {
    zone.polygons_from_segments_zone(coordinates, labels, n, tolerance, polylines);
  }
};

// Cells (i, j) of unit size, cell (i, j) covering [i - 1, i] x [j - 1, j].
using Cell = std::pair<int, int>;

// Every edge between a cell of the patch and one outside it, cell by cell
// in list order and side by side (left, right, lower, upper), each with
// the patch on its left: outer outlines counter-clockwise, holes clockwise.
inline std::vector<Segment> patch_edges(const std::vector<Cell>& cells) {
  const auto in = [&cells](int i, int j) {
    for (const Cell& c : cells) {
      if (c.first == i && c.second == j) return true;
    }
    return false;
  };
  std::vector<Segment> edges;
  for (const auto& [i, j] : cells) {
    const double x = i - 0.5, y = j - 0.5;
    if (!in(i - 1, j)) edges.push_back({x - 0.5, y + 0.5, x - 0.5, y - 0.5});
    if (!in(i + 1, j)) edges.push_back({x + 0.5, y - 0.5, x + 0.5, y + 0.5});
    if (!in(i, j - 1)) edges.push_back({x - 0.5, y - 0.5, x + 0.5, y - 0.5});
    if (!in(i, j + 1)) edges.push_back({x + 0.5, y + 0.5, x - 0.5, y + 0.5});
  }
  return edges;
}

using Xy = std::array<double, 2>;

inline std::vector<Xy> xy_of(const VECTOR& v) {
  std::vector<Xy> out;
  const SEGMENT_PTR* node = v.first();
  for (int i = 0; i < v.nb_vertices(); ++i, node = node->next) {
    out.push_back({node->vertex->x, node->vertex->y});
  }
  return out;
}

// Twice the signed area (shoelace, counter-clockwise positive), closed back
// to the first vertex.
inline double twice_signed_area(const std::vector<Xy>& ring) {
  double s = 0.0;
  for (std::size_t k = 0; k < ring.size(); ++k) {
    const Xy& a = ring[k];
    const Xy& b = ring[(k + 1) % ring.size()];
    s += a[0] * b[1] - b[0] * a[1];
  }
  return s;
}

}  // namespace vorozo::test
