// Helpers of the grid-cutting tests: headers, random polygons whose
// vertices and edges fall on grid lines, and the invariants of a cut.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <vector>

#include "core/grid_header.hpp"
#include "geometry/vector.hpp"

#include "chain_support.hpp"
#include "support/grid_support.hpp"

namespace vorozo::test {

// nbx x nby cells of dx x dy from (x0, y0).
inline HEADER_QUOR_GENERIC grid(std::int32_t nbx, std::int32_t nby, double dx = 1.0,
                                double dy = 1.0, double x0 = 0.0, double y0 = 0.0) {
  return grid_header({.nbx = nbx, .nby = nby, .dx = dx, .dy = dy, .origx = x0, .origy = y0});
}

// Points of a ring sorted by angle around c (so the ring is simple), on a
// lattice of quarter cells (unit cells from the origin): many vertices on
// the centre lines x, y = k + 1/2, and edges along them where neighbours
// share a coordinate. It starts at a point off the lines when it has one.
inline std::vector<Pt> lattice_star(std::mt19937& random, Pt c, double r_min, double r_max, int n,
                                    bool clockwise) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::map<double, Pt> by_angle;
  for (int k = 0; k < n; ++k) {
    const double a = 2.0 * std::numbers::pi * unit(random);
    const double r = r_min + (r_max - r_min) * unit(random);
    Pt p{std::round(4.0 * (c.x + r * std::cos(a))) / 4.0,
         std::round(4.0 * (c.y + r * std::sin(a))) / 4.0};
    if (p.x == c.x && p.y == c.y) continue;
    by_angle.emplace(std::atan2(p.y - c.y, p.x - c.x), p);
  }
  std::vector<Pt> ring;
  for (const auto& [angle, p] : by_angle) ring.push_back(p);
  if (clockwise) std::reverse(ring.begin(), ring.end());
  // Start at a point off the lines, where the links will join.
  const auto off = [](double v) { return v - std::floor(v) != 0.5; };
  const auto start =
      std::find_if(ring.begin(), ring.end(), [&](const Pt& p) { return off(p.x) && off(p.y); });
  if (start != ring.end()) std::rotate(ring.begin(), start, ring.end());
  return ring;
}

// A closed chain: the shell, then for each hole a link out to it, the hole
// (against the shell's sense) and a link back to the shell's first vertex.
inline std::unique_ptr<VECTOR> chain_with_holes(const std::vector<Pt>& shell,
                                                const std::vector<std::vector<Pt>>& holes) {
  auto v = std::make_unique<VECTOR>();
  for (const Pt& p : shell) v->add_vertex_xyz_vector(p.x, p.y);
  for (const auto& hole : holes) {
    v->add_vertex_xyz_vector(shell[0].x, shell[0].y);
    v->last()->edge = false;
    for (const Pt& p : hole) v->add_vertex_xyz_vector(p.x, p.y);
    v->add_vertex_xyz_vector(hole[0].x, hole[0].y);
    v->last()->edge = false;
  }
  v->close_vector();
  return v;
}

// The vertices' (x, y), nb_vertices nodes from first.
inline std::vector<Pt> points_of(const VECTOR& v) {
  std::vector<Pt> out;
  const SEGMENT_PTR* n = v.first();
  for (int k = 0; k < v.nb_vertices(); ++k, n = n->next)
    out.push_back({n->vertex->x, n->vertex->y});
  return out;
}

// Every line holds an even number of crossings, sorted along it.
inline void expect_even_lines(const std::vector<VECTOR>& rows, const std::vector<VECTOR>& columns,
                              const char* when) {
  for (std::size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k].nb_vertices() % 2, 0) << when << ": row " << k + 1;
    const auto x = xs(rows[k]);
    EXPECT_TRUE(std::is_sorted(x.begin(), x.end())) << when << ": row " << k + 1;
  }
  for (std::size_t k = 0; k < columns.size(); ++k) {
    EXPECT_EQ(columns[k].nb_vertices() % 2, 0) << when << ": column " << k + 1;
    const auto y = ys(columns[k]);
    EXPECT_TRUE(std::is_sorted(y.begin(), y.end())) << when << ": column " << k + 1;
  }
}

// Every cut node's twin is a node of a line vector sharing its vertex.
inline void expect_twins_on_lines(const VECTOR& cut, const std::vector<VECTOR>& rows,
                                  const std::vector<VECTOR>& columns) {
  std::set<const SEGMENT_PTR*> line_nodes;
  for (const auto* family : {&rows, &columns}) {
    for (const VECTOR& line : *family) {
      const SEGMENT_PTR* n = line.first();
      for (int k = 0; k < line.nb_vertices(); ++k, n = n->next) line_nodes.insert(n);
    }
  }
  const SEGMENT_PTR* n = cut.first();
  for (int k = 0; k < cut.nb_vertices(); ++k, n = n->next) {
    ASSERT_NE(n->twin(), nullptr) << "cut node " << k + 1 << " at (" << n->vertex->x << ", "
                                  << n->vertex->y << ")";
    EXPECT_TRUE(line_nodes.count(n->twin()) == 1) << "cut node " << k + 1;
    EXPECT_EQ(n->twin()->vertex, n->vertex) << "cut node " << k + 1;
  }
}

}  // namespace vorozo::test
