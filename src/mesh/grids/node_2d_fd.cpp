// Operators of the finite-difference node: gradients, Laplacian rows and the
// boundary stencil. Distances are measured in cells of the node's grid.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "mesh/nodes.hpp"
#include "mesh/regular_grids.hpp"

namespace vorozo {

namespace {

std::string node_name(const NODE& node) {
  if (node.index_i != 0 || node.index_j != 0) {
    return "node of cell (" + std::to_string(node.index_i) + ", " + std::to_string(node.index_j) +
           ")";
  }
  return "boundary node " + std::to_string(node.position_number);
}

const MESH_2D& grid_of(const NODE_2D_FD& node, const char* operation) {
  const auto* grid = dynamic_cast<const MESH_2D*>(node.owner());
  if (grid == nullptr) {
    throw ArgumentError(std::string(operation) + ": the " + node_name(node) + " has no grid");
  }
  return *grid;
}

NODE_2D_FD& link(const NODE_2D_FD& node, int direction, const char* operation) {
  NODE_2D_FD* other = node.neighbour(direction);
  if (other == nullptr) {
    static constexpr const char* names[] = {"west", "east", "north", "south"};
    throw ArgumentError(std::string(operation) + ": the " + node_name(node) + " has no " +
                        names[direction] + " neighbour");
  }
  return *other;
}

double distance(const NODE_2D_FD& a, const NODE_2D_FD& b) {
  return std::hypot(a.position.x - b.position.x, a.position.y - b.position.y);
}

// Distances to the four grid neighbours in cells: (west, east, south, north);
// all 1 for an inner node.
std::array<double, 4> cell_distances(const NODE_2D_FD& node, const MESH_2D& grid,
                                     const char* operation) {
  const NODE_2D_FD& w = link(node, NODE_2D_FD::kWest, operation);
  const NODE_2D_FD& e = link(node, NODE_2D_FD::kEast, operation);
  const NODE_2D_FD& s = link(node, NODE_2D_FD::kSouth, operation);
  const NODE_2D_FD& n = link(node, NODE_2D_FD::kNorth, operation);
  if (node.kind == NODE_2D_FD::kInner) return {1.0, 1.0, 1.0, 1.0};
  return {distance(node, w) / grid.dx, distance(node, e) / grid.dx, distance(node, s) / grid.dy,
          distance(node, n) / grid.dy};
}

// Appends one point to a row: an imposed point moves to the right-hand side.
template <std::size_t N>
void add_point(StencilRow<N>& row, NODE_2D_FD& point, double coefficient, std::int32_t v,
               const char* operation) {
  if (point.kind == NODE_2D_FD::kImposed) {
    row.rhs -= coefficient * point.checked_value(v, operation);
    return;
  }
  row.coefficients[static_cast<std::size_t>(row.count)] = coefficient;
  row.columns[static_cast<std::size_t>(row.count)] = point.order_number;
  ++row.count;
}

// Weights of the second derivative at offset 0 of the polynomial through
// the points at the given offsets (Lagrange basis differentiated twice).
template <std::size_t N>
std::array<double, N> second_derivative_weights(const std::array<double, N>& x) {
  std::array<double, N> w{};
  for (std::size_t k = 0; k < N; ++k) {
    double denominator = 1.0;
    for (std::size_t m = 0; m < N; ++m) {
      if (m != k) denominator *= x[k] - x[m];
    }
    double numerator = 0.0;  // second derivative at 0 of prod_{m != k} (t - x_m)
    for (std::size_t m = 0; m < N; ++m) {
      for (std::size_t l = m + 1; l < N; ++l) {
        if (m == k || l == k) continue;
        double product = 2.0;
        for (std::size_t r = 0; r < N; ++r) {
          if (r != k && r != m && r != l) product *= -x[r];
        }
        numerator += product;
      }
    }
    w[k] = numerator / denominator;
  }
  return w;
}

// Offset of a point from the node along one axis, in cells: the difference
// of cell indices for grid nodes, of coordinates for boundary nodes.
double offset(const NODE_2D_FD& node, const NODE_2D_FD& point, bool along_x, const MESH_2D& grid) {
  if (along_x) {
    return point.index_i != 0 ? double(point.index_i - node.index_i)
                              : (point.position.x - node.position.x) / grid.dx;
  }
  return point.index_j != 0 ? double(point.index_j - node.index_j)
                            : (point.position.y - node.position.y) / grid.dy;
}

// One axis of the order-4 row: points in the order second lower, lower,
// upper, second upper; returns the node's own weight.
double order4_axis(NODE_2D_FD& node, int lower_dir, int upper_dir, bool along_x,
                   const MESH_2D& grid, StencilRow<9>& row, std::int32_t v, const char* operation) {
  NODE_2D_FD& lower = link(node, lower_dir, operation);
  NODE_2D_FD& upper = link(node, upper_dir, operation);
  NODE_2D_FD* lower2 = lower.neighbour(lower_dir);
  NODE_2D_FD* upper2 = upper.neighbour(upper_dir);
  const double a = offset(node, lower, along_x, grid);
  const double b = offset(node, upper, along_x, grid);
  std::vector<NODE_2D_FD*> points;
  std::vector<double> offsets;
  if (lower2 != nullptr) {
    points.push_back(lower2);
    offsets.push_back(offset(node, *lower2, along_x, grid));
  }
  points.push_back(&lower);
  offsets.push_back(a);
  points.push_back(&upper);
  offsets.push_back(b);
  if (upper2 != nullptr) {
    points.push_back(upper2);
    offsets.push_back(offset(node, *upper2, along_x, grid));
  }
  // The node's own offset 0 goes last; the weights of the others follow
  // the points' order.
  std::vector<double> weights(points.size() + 1);
  const bool regular = points.size() == 4 && offsets[0] == -2.0 && offsets[1] == -1.0 &&
                       offsets[2] == 1.0 && offsets[3] == 2.0;
  if (regular) {
    weights = {-1.0 / 12.0, 4.0 / 3.0, 4.0 / 3.0, -1.0 / 12.0, -5.0 / 2.0};
  } else if (points.size() == 4) {
    const auto w =
        second_derivative_weights<5>({offsets[0], offsets[1], offsets[2], offsets[3], 0});
    weights.assign(w.begin(), w.end());
  } else if (points.size() == 3) {
    const auto w = second_derivative_weights<4>({offsets[0], offsets[1], offsets[2], 0});
    weights.assign(w.begin(), w.end());
  } else {
    const auto w = second_derivative_weights<3>({offsets[0], offsets[1], 0});
    weights.assign(w.begin(), w.end());
  }
  for (std::size_t p = 0; p < points.size(); ++p)
    add_point(row, *points[p], weights[p], v, operation);
  return weights.back();
}

}  // namespace

double& NODE_FD::checked_value(std::int32_t v, const char* operation) {
  const std::span<double> values = real_values();
  if (v < 1 || v > static_cast<std::int32_t>(values.size())) {
    throw ArgumentError(std::string(operation) + ": the " + node_name(*this) + " holds " +
                        std::to_string(values.size()) + " values, value " + std::to_string(v) +
                        " asked for");
  }
  return values[static_cast<std::size_t>(v - 1)];
}

void NODE_2D_FD::init_node_2d_fd() {
  index_i = index_j = 0;
  position_number = 0;
  order_number = 0;
  counted = false;
  marked = false;
  status = 0;
  kind = kImposed;
  barrier_tag = 0;
}

void NODE_2D_FD::reset_node_2d_fd(MESH_GEN* grid) {
  init_node_2d_fd();
  clear_front_flags();
  if (grid != nullptr) set_owner(grid);
}

void NODE_2D_FD::gradient_node_2d_fd(std::int8_t v, std::int8_t gx, std::int8_t gy) {
  static constexpr const char* op = "gradient_node_2d_fd";
  const MESH_2D& grid = grid_of(*this, op);
  double& out_x = checked_value(gx, op);
  double& out_y = checked_value(gy, op);
  if (is_grid_node()) {
    const auto [a, b, c, d] = cell_distances(*this, grid, op);
    const double up = checked_value(v, op);
    const double uw = neighbour(kWest)->checked_value(v, op);
    const double ue = neighbour(kEast)->checked_value(v, op);
    const double us = neighbour(kSouth)->checked_value(v, op);
    const double un = neighbour(kNorth)->checked_value(v, op);
    out_x = (a * a * ue + (b * b - a * a) * up - b * b * uw) / (a * b * (a + b) * grid.dx);
    out_y = (c * c * un + (d * d - c * c) * up - d * d * us) / (c * d * (c + d) * grid.dy);
    return;
  }
  if (kind == kBoundary || kind == kImposed || kind == 3) {
    const BoundaryStencil stencil = boundary_stencil_node_2d_fd();
    // The weights of a closed stencil sum to 0: differences to the node's
    // own value give the same gradient without the cancellation of large
    // values over a thin stencil.
    const double own = checked_value(v, op);
    double sx = 0.0;
    double sy = 0.0;
    for (std::int32_t m = 0; m < stencil.count; ++m) {
      const double u = stencil.nodes[static_cast<std::size_t>(m)]->checked_value(v, op) - own;
      sx += stencil.weights[static_cast<std::size_t>(m)][0] * u;
      sy += stencil.weights[static_cast<std::size_t>(m)][1] * u;
    }
    out_x = sx;
    out_y = sy;
    return;
  }
  // One-sided where a neighbour is missing.
  const auto one_axis = [&](int lower, int upper, double h) {
    NODE_2D_FD* lo = neighbour(lower);
    NODE_2D_FD* hi = neighbour(upper);
    if (lo != nullptr && hi != nullptr)
      return (hi->checked_value(v, op) - lo->checked_value(v, op)) * 0.5 / h;
    if (lo != nullptr) return (checked_value(v, op) - lo->checked_value(v, op)) / h;
    if (hi != nullptr) return (hi->checked_value(v, op) - checked_value(v, op)) / h;
    return 0.0;
  };
  const double gxv = one_axis(kWest, kEast, grid.dx);
  const double gyv = one_axis(kSouth, kNorth, grid.dy);
  out_x = gxv;
  out_y = gyv;
}

ColumnWalk NODE_2D_FD::walk_south_node_2d_fd() {
  static constexpr const char* op = "walk_south_node_2d_fd";
  // One loop rather than a call per node, so that a row without south or
  // north links ends: south steps add their length and squares, passes west
  // or east add nothing.
  ColumnWalk sum;
  std::vector<const NODE_2D_FD*> visited;
  NODE_2D_FD* node = this;
  for (;;) {
    if (std::find(visited.begin(), visited.end(), node) != visited.end()) {
      return sum;  // met again: the rest of the walk counts as (0, 0, 0)
    }
    visited.push_back(node);
    const auto squares = [&] {
      const double v1 = node->checked_value(1, op);
      const double v2 = node->checked_value(2, op);
      return v1 * v1 + v2 * v2;
    };
    if (NODE_2D_FD* south = node->neighbour(kSouth); south != nullptr) {
      sum.length += distance(*node, *south);
      sum.sum_of_squares += squares();
      node = south;
    } else if (node->neighbour(kNorth) != nullptr) {
      sum.bottom_y = node->position.y;
      sum.sum_of_squares += squares();
      return sum;
    } else if (node->neighbour(kWest) != nullptr) {
      node = node->neighbour(kWest);
    } else if (node->neighbour(kEast) != nullptr) {
      node = node->neighbour(kEast);
    } else {
      return sum;
    }
  }
}

StencilRow<5> NODE_2D_FD::laplacian_row_node_2d_fd(std::int32_t v) {
  static constexpr const char* op = "laplacian_row_node_2d_fd";
  const MESH_2D& grid = grid_of(*this, op);
  StencilRow<5> row;
  row.own_column = order_number;
  row.own_value = checked_value(v, op);
  const auto [a, b, c, d] = cell_distances(*this, grid, op);
  add_point(row, *neighbour(kWest), 1.0 / ((a + b) * a), v, op);
  add_point(row, *neighbour(kEast), 1.0 / ((a + b) * b), v, op);
  add_point(row, *neighbour(kNorth), 1.0 / ((c + d) * d), v, op);
  add_point(row, *neighbour(kSouth), 1.0 / ((c + d) * c), v, op);
  row.coefficients[static_cast<std::size_t>(row.count)] = -(a * b + c * d) / (a * b * c * d);
  row.columns[static_cast<std::size_t>(row.count)] = row.own_column;
  ++row.count;
  return row;
}

StencilRow<9> NODE_2D_FD::laplacian_row_order4_node_2d_fd(std::int32_t v) {
  static constexpr const char* op = "laplacian_row_order4_node_2d_fd";
  const MESH_2D& grid = grid_of(*this, op);
  StencilRow<9> row;
  row.own_column = order_number;
  row.own_value = checked_value(v, op);
  const double own_x = order4_axis(*this, kWest, kEast, true, grid, row, v, op);
  const double own_y = order4_axis(*this, kSouth, kNorth, false, grid, row, v, op);
  row.coefficients[static_cast<std::size_t>(row.count)] = own_x + own_y;
  row.columns[static_cast<std::size_t>(row.count)] = row.own_column;
  ++row.count;
  return row;
}

BoundaryStencil NODE_2D_FD::boundary_stencil_node_2d_fd() {
  static constexpr const char* op = "boundary_stencil_node_2d_fd";
  if (previous_boundary() == nullptr || next_boundary() == nullptr) {
    throw ArgumentError(std::string(op) + ": the " + node_name(*this) +
                        " has no previous or next node along its contour");
  }
  NODE_2D_FD* prev = previous_boundary();
  NODE_2D_FD* next = next_boundary();
  std::array<NODE_2D_FD*, 4> found{};
  std::size_t m = 0;
  for (const int direction : {kWest, kEast, kNorth, kSouth}) {
    NODE_2D_FD* other = neighbour(direction);
    if (other != nullptr && other != prev && other != next) found[m++] = other;
  }
  if (m > 3) {
    throw ArgumentError(std::string(op) + ": the " + node_name(*this) +
                        " has four grid neighbours besides its contour neighbours");
  }
  if (m == 2 && !(distance(*found[0], *next) < distance(*found[1], *next))) {
    std::swap(found[0], found[1]);
  } else if (m == 3) {
    const double d0 = distance(*found[0], *next);
    const double d1 = distance(*found[1], *next);
    const double d2 = distance(*found[2], *next);
    std::size_t first = 2;
    if (d0 < d1 && d0 < d2) {
      first = 0;
    } else if (d1 < d0 && d1 < d2) {
      first = 1;
    }
    std::array<NODE_2D_FD*, 2> rest{};
    std::size_t r = 0;
    for (std::size_t q = 0; q < 3; ++q) {
      if (q != first) rest[r++] = found[q];
    }
    // The one nearer to the previous node comes last; on a tie, the later.
    if (distance(*rest[0], *prev) < distance(*rest[1], *prev)) std::swap(rest[0], rest[1]);
    found = {found[first], rest[0], rest[1], nullptr};
  }
  BoundaryStencil stencil;
  stencil.nodes[0] = this;
  stencil.nodes[1] = next;
  for (std::size_t q = 0; q < m; ++q) stencil.nodes[2 + q] = found[q];
  stencil.nodes[2 + m] = prev;
  stencil.count = static_cast<std::int32_t>(m + 3);
  // Green-Gauss over the closed polygon: each edge's normal, shared by its
  // two ends, over twice the signed area, which holds for either orientation.
  // The area is taken about the node itself: with world coordinates a thin
  // stencil would lose its area to rounding.
  const std::size_t n = m + 3;
  const double ox = position.x;
  const double oy = position.y;
  double twice_area = 0.0;
  double extent = 0.0;
  for (std::size_t p = 0; p < n; ++p) {
    const MeshPoint& pa = stencil.nodes[p]->position;
    const MeshPoint& pb = stencil.nodes[(p + 1) % n]->position;
    const double wx = pb.y - pa.y;
    const double wy = pa.x - pb.x;
    stencil.weights[p][0] += wx;
    stencil.weights[p][1] += wy;
    stencil.weights[(p + 1) % n][0] += wx;
    stencil.weights[(p + 1) % n][1] += wy;
    twice_area += (pa.x - ox) * (pb.y - oy) - (pb.x - ox) * (pa.y - oy);
    extent = std::max(extent, std::hypot(wx, wy));
  }
  // Refused when the area is below 1e-10 of the longest side squared.
  if (!(std::abs(twice_area) >= 2e-10 * extent * extent)) {
    throw ArgumentError(std::string(op) + ": the stencil of the " + node_name(*this) +
                        " has (nearly) collinear points");
  }
  for (std::size_t p = 0; p < n; ++p) {
    stencil.weights[p][0] /= twice_area;
    stencil.weights[p][1] /= twice_area;
  }
  return stencil;
}

StencilRow<6> NODE_2D_FD::normal_derivative_row_node_2d_fd(std::int32_t v) {
  static constexpr const char* op = "normal_derivative_row_node_2d_fd";
  const BoundaryStencil stencil = boundary_stencil_node_2d_fd();
  const MeshPoint& p = previous_boundary()->position;
  const MeshPoint& q = next_boundary()->position;
  const double length = std::hypot(q.y - p.y, p.x - q.x);
  const double nx = (q.y - p.y) / length;
  const double ny = (p.x - q.x) / length;
  StencilRow<6> row;
  row.own_column = order_number;
  row.own_value = checked_value(v, op);
  for (std::int32_t m = 0; m < stencil.count; ++m) {
    const auto& w = stencil.weights[static_cast<std::size_t>(m)];
    add_point(row, *stencil.nodes[static_cast<std::size_t>(m)], w[0] * nx + w[1] * ny, v, op);
  }
  row.rhs += checked_value(3, op);
  return row;
}

}  // namespace vorozo
