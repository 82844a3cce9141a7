// Helpers of the geometry tests: vectors from coordinate lists, reading a
// chain back, and a check of the chain's invariants.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <vector>

#include "geometry/vector.hpp"

namespace vorozo::test {

struct Pt {
  double x;
  double y;
};

inline std::unique_ptr<VECTOR> make_vector(std::initializer_list<Pt> points, bool closed = false) {
  auto v = std::make_unique<VECTOR>();
  for (const Pt& p : points) v->add_vertex_xyz_vector(p.x, p.y);
  if (closed) v->close_vector();
  return v;
}

inline std::unique_ptr<VECTOR> make_vector(const std::vector<Pt>& points, bool closed = false) {
  auto v = std::make_unique<VECTOR>();
  for (const Pt& p : points) v->add_vertex_xyz_vector(p.x, p.y);
  if (closed) v->close_vector();
  return v;
}

// The n-th node from first (0-based), walking next.
inline SEGMENT_PTR* node_at(const VECTOR& v, int n) {
  SEGMENT_PTR* node = v.first();
  for (int i = 0; i < n; ++i) node = node->next;
  return node;
}

// x of the vertices, nb_vertices nodes from first.
inline std::vector<double> xs(const VECTOR& v) {
  std::vector<double> out;
  const SEGMENT_PTR* node = v.first();
  for (int i = 0; i < v.nb_vertices(); ++i, node = node->next) out.push_back(node->vertex->x);
  return out;
}

inline std::vector<double> ys(const VECTOR& v) {
  std::vector<double> out;
  const SEGMENT_PTR* node = v.first();
  for (int i = 0; i < v.nb_vertices(); ++i, node = node->next) out.push_back(node->vertex->y);
  return out;
}

inline std::vector<double> positions(const VECTOR& v) {
  std::vector<double> out;
  const SEGMENT_PTR* node = v.first();
  for (int i = 0; i < v.nb_vertices(); ++i, node = node->next) out.push_back(node->position);
  return out;
}

// Links agree both ways, counts match the shape, a ring's last is its first.
inline void expect_chain(const VECTOR& v) {
  const int n = v.nb_vertices();
  if (n == 0) {
    EXPECT_EQ(v.first(), nullptr);
    EXPECT_EQ(v.last(), nullptr);
    EXPECT_EQ(v.nb_segments(), 0);
    return;
  }
  ASSERT_NE(v.first(), nullptr);
  const SEGMENT_PTR* node = v.first();
  for (int i = 0; i < n - 1; ++i) {
    ASSERT_NE(node->next, nullptr) << "node " << i + 1 << " of " << n;
    EXPECT_EQ(node->next->previous, node) << "node " << i + 1;
    EXPECT_FALSE(node->removed);
    node = node->next;
  }
  if (v.closed()) {
    EXPECT_EQ(node->next, v.first());
    EXPECT_EQ(v.first()->previous, node);
    EXPECT_EQ(v.last(), v.first());
    EXPECT_EQ(v.nb_segments(), n);
  } else {
    EXPECT_EQ(node->next, nullptr);
    EXPECT_EQ(v.first()->previous, nullptr);
    EXPECT_EQ(v.last(), node);
    EXPECT_EQ(v.nb_segments(), n - 1);
  }
}

}  // namespace vorozo::test
