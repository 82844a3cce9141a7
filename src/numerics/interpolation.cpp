/*
 * Interpolates vectors of values linearly between two points or abscissae, and finds the weights
 * that the vertices of a polygon with one or more rings carry at a point. The weights start from
 * offsets, distances and signed triangle areas held in per-thread scratch storage. A point on a
 * vertex is answered at once; otherwise a product or a mean-value formula fills the weights, and
 * their sum normalises them. Long index ranges are shared among threads, while the running
 * products, the mean-value visits and the final sum stay sequential.
 */
#include "numerics/interpolation.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/console.hpp"
#include "core/error.hpp"
#include "geometry/vertex_operations.hpp"

namespace vorozo {

namespace {

// The callers size their loops by the first vector and index the second with it, so unequal
// lengths must stop here.
void check_same_length(const char* operation, std::size_t first, std::size_t second) {
  if (first != second) {
    throw ArgumentError(std::string(operation) + ": the two value vectors differ in length (" +
                        std::to_string(first) + " and " + std::to_string(second) + ")");
  }
}

// Below this many iterations a thread team costs more than the loop.
constexpr std::int32_t kParallelMinimum = 2048;

// body(i) for i in [begin, end): on the thread team in equal contiguous
// blocks when the range is long enough, else without entering OpenMP at
// all (even a one-thread region costs about a microsecond).
template <class Body>
void for_each_index(std::int32_t begin, std::int32_t end, const Body& body) {
  // Blocks may run at the same time, so body may write only what belongs to its own i. It must not
  // throw either, as an exception cannot leave an OpenMP region.
  if (end - begin >= kParallelMinimum) {
#pragma omp parallel for schedule(static)
    for (std::int32_t i = begin; i < end; ++i) body(i);
  } else {
    for (std::int32_t i = begin; i < end; ++i) body(i);
  }
}

constexpr const char* kWhere = "barycentric_coordinates: ";

// Ring k as 0-based [begin, end).
struct Ring {
  std::int32_t begin;
  std::int32_t end;
};

Ring ring_at(std::span<const std::int32_t> starts, std::int32_t k) {
  const auto at = static_cast<std::size_t>(k);
  // Starts are 1-based and the next ring's start closes this one: starts 1, 5, 9 give [0, 4) and
  // [4, 8).
  return {starts[at] - 1, starts[at + 1] - 1};
}

// Once this returns, the rings cover 0 to n - 1 without gap or overlap, since the starts run
// strictly upward from 1 to n + 1. The later loops rely on it to index without checks. The size
// test has to precede the reads of starts.
void check_rings(std::int32_t n, std::int32_t ring_count, std::span<const std::int32_t> starts) {
  const std::string where = kWhere;
  if (n < 1) throw ArgumentError(where + "no vertices (n = " + std::to_string(n) + ")");
  if (ring_count < 1) {
    throw ArgumentError(where + "the ring count must be at least 1, not " +
                        std::to_string(ring_count));
  }
  if (starts.size() < static_cast<std::size_t>(ring_count) + 1) {
    throw ArgumentError(where + "ring_count + 1 ring starts are needed, " +
                        std::to_string(starts.size()) + " given");
  }
  if (starts[0] != 1 || starts[static_cast<std::size_t>(ring_count)] != n + 1) {
    throw ArgumentError(
        where + "the ring starts must begin at 1 and end at n + 1 = " + std::to_string(n + 1));
  }
  for (std::int32_t k = 0; k < ring_count; ++k) {
    const Ring ring = ring_at(starts, k);
    if (ring.end <= ring.begin) {
      throw ArgumentError(where + "ring " + std::to_string(k + 1) + " has no vertex (starts " +
                          std::to_string(ring.begin + 1) + " and " + std::to_string(ring.end + 1) +
                          ")");
    }
  }
}

// The per-vertex scratch arrays of the calling thread, kept between calls:
// fresh storage for each call costs page faults that outweigh the work on
// large rings. Every element is written before it is read.
double* scratch(std::size_t arrays, std::size_t n) {
  thread_local std::vector<double> storage;
  // The storage grows but does not shrink. Growth may move it, so pointers from an earlier call on
  // this thread must not be used after a new one.
  if (storage.size() < arrays * n) storage.resize(arrays * n);
  return storage.data();
}

// Clears the first n weights for a point settled by one vertex or one edge; the caller then sets
// the entries that are not 0. The reported sum is 1 because those weights need no normalising.
void single_weight(std::span<double> weights, std::int32_t n, double* sum) {
  std::fill(weights.begin(), weights.begin() + n, 0.0);
  if (sum != nullptr) *sum = 1.0;
}

}  // namespace

std::vector<double> interpolate_linear_on_segment(const VERTEX& a, const VERTEX& b, const VERTEX& p,
                                                  std::span<const double> at_a,
                                                  std::span<const double> at_b) {
  check_same_length("interpolate_linear_on_segment", at_a.size(), at_b.size());
  std::vector<double> out(at_a.size(), 0.0);
  // Points out of line give a message and a vector of zeros of the usual length, not an exception.
  if (!aligned_vertices(a, b, p)) {
    console().write_line("Interpolation lineaire impossible: points non alignes");
    return out;
  }
  const double t = distance_between_vertices(a, p);
  const double length = distance_between_vertices(a, b);
  // Coincident end points leave no direction to interpolate along, so the values at a are returned
  // before the division by length.
  if (length == 0.0) return {at_a.begin(), at_a.end()};
  for (std::size_t i = 0; i < out.size(); ++i) {
    // With p 1 from a on a segment of length 4, values 10 and 18 give 12.
    out[i] = (at_b[i] - at_a[i]) * t / length + at_a[i];
  }
  return out;
}

std::vector<double> interpolate_linear_between_abscissae(double x1, double x2, double x,
                                                         std::span<const double> at_x1,
                                                         std::span<const double> at_x2) {
  check_same_length("interpolate_linear_between_abscissae", at_x1.size(), at_x2.size());
  std::vector<double> out(at_x1.size(), 0.0);
  if (x2 - x1 == 0.0) {
    console().write_line("Interpolation lineaire impossible: points de base egaux");
    return out;
  }
  // f is not limited to 0 to 1, so an x outside the base points extrapolates: bases 0 and 2 with
  // values 4 and 8 give 10 at x = 3.
  const double f = (x - x1) / (x2 - x1);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = (at_x2[i] - at_x1[i]) * f + at_x1[i];
  return out;
}

void barycentric_coordinates(std::array<double, 2> point, std::span<const double> vertices,
                             std::span<double> weights, std::int32_t n, std::int32_t ring_count,
                             std::span<const std::int32_t> ring_starts, std::int32_t kind,
                             double* sum, double vertex_tolerance, double area_tolerance) {
  // The argument checks come before the first write, so a rejected call leaves weights and sum as
  // they were. The failure on the total at the end comes after weights has been overwritten.
  check_rings(n, ring_count, ring_starts);
  if (kind != 2 && kind != 3) {
    throw ArgumentError(std::string(kWhere) + "kind " + std::to_string(kind) +
                        " is neither 2 (product) nor 3 (mean value)");
  }
  const auto count = static_cast<std::size_t>(n);
  if (vertices.size() < 2 * count || weights.size() < count) {
    throw ArgumentError(std::string(kWhere) + std::to_string(n) + " vertices need " +
                        std::to_string(2 * count) + " coordinates and " + std::to_string(n) +
                        " weights, " + std::to_string(vertices.size()) + " and " +
                        std::to_string(weights.size()) + " given");
  }
  // All x come first, then all y: for 4 vertices, x is at 0 to 3 and y at 4 to 7.
  const double* vx = vertices.data();
  const double* vy = vx + count;
  const double px = point[0];
  const double py = point[1];

  // One block is cut into five arrays of n. The pointers are taken here, on the calling thread,
  // and handed to the loops; a worker calling scratch itself would get its own storage.
  double* const sx = scratch(5, count);
  double* const sy = sx + count;
  double* const r = sy + count;
  double* const area = r + count;
  // Corner areas (kind 2) or edge lengths (kind 3).
  double* const fifth = area + count;
  for_each_index(0, n, [=](std::int32_t i) {
    sx[i] = vx[i] - px;
    sy[i] = vy[i] - py;
    r[i] = std::sqrt(sx[i] * sx[i] + sy[i] * sy[i]);
  });

  // The mean-value formula divides by the distance to the vertex, so a point on one must be
  // settled first. Among equal distances the lowest index takes the whole weight. The strict
  // comparison means a tolerance of 0 disables this shortcut.
  const double* const nearest = std::min_element(r, r + count);
  if (*nearest < vertex_tolerance) {
    single_weight(weights, n, sum);
    weights[static_cast<std::size_t>(nearest - r)] = 1.0;
    return;
  }

  // Positive when point, v_i, v_(i+1) turn clockwise.
  auto triangle = [&](std::int32_t i, std::int32_t j) {
    return 0.5 * (sy[i] * sx[j] - sx[i] * sy[j]);
  };
  // area[i] belongs to the edge leaving vertex i. The last edge of a ring closes on that ring's
  // own first vertex, so it is handled apart from the loop over i + 1.
  for (std::int32_t k = 0; k < ring_count; ++k) {
    const Ring ring = ring_at(ring_starts, k);
    const std::int32_t last = ring.end - 1;
    for_each_index(ring.begin, last, [&](std::int32_t i) { area[i] = triangle(i, i + 1); });
    area[last] = triangle(last, ring.begin);
  }

  if (kind == 2) {
    // No edge test is needed for this kind: on an edge, that edge's area is 0 and cancels the
    // weights of its ring except at the edge's two ends.
    double* const corner = fifth;
    for (std::int32_t k = 0; k < ring_count; ++k) {
      const Ring ring = ring_at(ring_starts, k);
      const std::int32_t last = ring.end - 1;
      // The corner area centred on v_i.
      auto corner_at = [&](std::int32_t prev, std::int32_t i, std::int32_t next) {
        // The area of the triangle prev, i, next, positive for a clockwise turn like the areas
        // above. A vertex in the middle of a straight side gets 0 and so no weight.
        const double ax = vx[i] - vx[prev], ay = vy[i] - vy[prev];
        const double bx = vx[next] - vx[i], by = vy[next] - vy[i];
        return 0.5 * (ay * bx - ax * by);
      };
      for_each_index(ring.begin + 1, last,
                     [&](std::int32_t i) { corner[i] = corner_at(i - 1, i, i + 1); });
      // In a ring of one vertex it stands as its own neighbour on both sides, which gives a corner
      // area of 0.
      corner[ring.begin] = corner_at(last, ring.begin, ring.begin == last ? last : ring.begin + 1);
      if (last != ring.begin) corner[last] = corner_at(last - 1, last, ring.begin);

      // Vertex i weighs its corner area times the triangle areas of every
      // edge but its own two: prefix products held in the weights, then a
      // running suffix from the ring's end, so no area is ever divided by.
      double prefix = 1.0;
      // For areas A0 to A3 the weights now hold 1, A0, A0 A1, A0 A1 A2: the product of the areas
      // before each vertex.
      for (std::int32_t i = ring.begin; i <= last; ++i) {
        weights[i] = prefix;
        prefix *= area[i];
      }
      double suffix = 1.0;
      // Going down is essential: weights[i - 1] must still be a prefix when it is read. With four
      // vertices, vertex 3 gets A0 A1, vertex 2 gets A0 A3 and vertex 1 gets A3 A2, each times its
      // corner area.
      for (std::int32_t i = last; i > ring.begin; --i) {
        weights[i] = corner[i] * weights[i - 1] * suffix;
        suffix *= area[i];
      }
      double middle = 1.0;
      // The first vertex touches the first and the last edge, so its product takes the areas
      // strictly between them, A1 A2 in the same example.
      for (std::int32_t i = ring.begin + 1; i < last; ++i) middle *= area[i];
      weights[ring.begin] = corner[ring.begin] * middle;
    }
  } else {
    double* const edge = fifth;
    for (std::int32_t k = 0; k < ring_count; ++k) {
      const Ring ring = ring_at(ring_starts, k);
      const std::int32_t last = ring.end - 1;
      auto length = [&](std::int32_t i, std::int32_t j) {
        return std::sqrt((vx[j] - vx[i]) * (vx[j] - vx[i]) + (vy[j] - vy[i]) * (vy[j] - vy[i]));
      };
      // As with the areas, edge[i] runs from vertex i to the next, and the closing edge is set
      // separately.
      for_each_index(ring.begin, last, [&](std::int32_t i) { edge[i] = length(i, i + 1); });
      edge[last] = length(last, ring.begin);
    }
    for (std::int32_t k = 0; k < ring_count; ++k) {
      const Ring ring = ring_at(ring_starts, k);
      const std::int32_t last = ring.end - 1;
      auto dot = [&](std::int32_t i, std::int32_t j) { return sx[i] * sx[j] + sy[i] * sy[j]; };
      // The ring's first vertex, its last, then the others in order: the
      // order in which an edge under the point is found.
      auto visit = [&](std::int32_t i) -> bool {
        const std::int32_t next = i == last ? ring.begin : i + 1;
        const std::int32_t prev = i == ring.begin ? last : i - 1;
        const double d_i = dot(i, next);
        // The point lies on the edge when the triangle is flat, the two ends are seen in opposite
        // directions, and their distances add up to the edge length. The area alone would also
        // accept points on the edge's extension.
        if (std::abs(area[i]) <= area_tolerance && d_i < 0.0 &&
            std::abs(r[i] + r[next] - edge[i]) < vertex_tolerance) {
          single_weight(weights, n, sum);
          // Linear weights along the edge: 1 away from v_i on an edge of length 4 gives 0.75 and
          // 0.25. Weights written by earlier visits, in other rings too, have just been cleared.
          weights[i] = r[next] / edge[i];
          weights[next] = 1.0 - weights[i];
          return true;
        }
        // This quotient equals 2 tan(alpha / 2) / r[i], alpha being the signed angle of the edge
        // seen from the point, found without computing an angle. At the centre of a square of side
        // 2 both terms are sqrt(2), and the four equal weights normalise to 0.25. A triangle
        // within the tolerance adds 0 instead of dividing by a tiny area.
        const double t_prev = std::abs(area[prev]) > area_tolerance
                                  ? (r[prev] - dot(prev, i) / r[i]) / area[prev]
                                  : 0.0;
        const double t_own =
            std::abs(area[i]) > area_tolerance ? (r[next] - d_i / r[i]) / area[i] : 0.0;
        weights[i] = t_prev + t_own;
        return false;
      };
      // A true result means the edge case has already set the final weights and sum, so the whole
      // function returns and skips the normalisation.
      if (visit(ring.begin)) return;
      if (last != ring.begin && visit(last)) return;
      for (std::int32_t i = ring.begin + 1; i < last; ++i) {
        if (visit(i)) return;
      }
    }
  }

  double total = 0.0;
  // Added in index order on one thread, so splitting the earlier loops over more threads does not
  // alter the rounding of this sum.
  for (std::size_t i = 0; i < count; ++i) total += weights[i];
  if (total == 0.0 || !std::isfinite(total)) {
    throw ArgumentError(std::string(kWhere) + "the weights sum to " + std::to_string(total) +
                        ": they cannot be normalised (a point on a polygon's edge line, or "
                        "products beyond the range of doubles)");
  }
  // Dividing by the total also removes a sign common to all weights, so a single ring may be
  // listed in either direction.
  for (std::size_t i = 0; i < count; ++i) weights[i] /= total;
  // The caller receives the total from before the division, whereas the vertex and edge shortcuts
  // report 1.
  if (sum != nullptr) *sum = total;
}

}  // namespace vorozo
