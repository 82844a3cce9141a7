// Dual cells of triangulated surfaces: the triangle operations they use.

#include <gtest/gtest.h>

#include <memory>

#include "surfaces/triangulated_surface.hpp"

namespace vorozo {
namespace {

struct Corners {
  std::shared_ptr<VERTEX> a = std::make_shared<VERTEX>(0.0, 0.0, 5.0);
  std::shared_ptr<VERTEX> b = std::make_shared<VERTEX>(4.0, 0.0, 1.0);
  std::shared_ptr<VERTEX> c = std::make_shared<VERTEX>(0.0, 4.0, 2.0);
  std::shared_ptr<VERTEX> d = std::make_shared<VERTEX>(4.0, 4.0, 2.0);
  std::shared_ptr<VERTEX> e = std::make_shared<VERTEX>(9.0, 9.0, 2.0);
};

TEST(DualCellTriangles, CircumcentreAreaAndEdges) {
  Corners k;
  const TRIANGLE t(k.a, k.b, k.c, false);
  const auto centre = t.get_circumcentre_triangle();
  ASSERT_TRUE(centre.has_value());
  EXPECT_EQ(centre->x, 2.0);
  EXPECT_EQ(centre->y, 2.0);
  EXPECT_EQ(centre->z, 0.0);
  EXPECT_EQ(centre->dimension, 2);
  const auto collinear = std::make_shared<VERTEX>(8.0, 0.0, 0.0);
  EXPECT_FALSE(TRIANGLE(k.a, k.b, collinear, false).get_circumcentre_triangle().has_value());

  EXPECT_EQ(t.area_triangle(), 8.0);
  EXPECT_EQ(t.area_triangle(false), 8.0);
  const TRIANGLE clockwise(k.a, k.c, k.b, false);
  EXPECT_EQ(clockwise.area_triangle(), 8.0);
  EXPECT_EQ(clockwise.area_triangle(true), 8.0);
  EXPECT_EQ(clockwise.area_triangle(false), -8.0);

  EXPECT_TRUE(t.is_oriented_edge_triangle(k.c.get(), k.a.get()));
  EXPECT_TRUE(t.is_oriented_edge_triangle(k.a.get(), k.b.get()));
  EXPECT_FALSE(t.is_oriented_edge_triangle(k.b.get(), k.a.get()));
  EXPECT_FALSE(t.is_oriented_edge_triangle(nullptr, k.a.get()));
  // By identity, never by position.
  const auto twin_of_a = std::make_shared<VERTEX>(0.0, 0.0, 5.0);
  EXPECT_FALSE(t.is_oriented_edge_triangle(twin_of_a.get(), k.b.get()));
}

TEST(DualCellTriangles, CommonVerticesFillFromBothEnds) {
  Corners k;
  const TRIANGLE t(k.a, k.b, k.c, false);
  struct Case {
    TRIANGLE other;
    std::int32_t shared;
    const VERTEX* first;
    const VERTEX* second;
    const VERTEX* third;
    bool neighbour;
  };
  const auto e2 = std::make_shared<VERTEX>(7.0, 7.0, 0.0);
  const auto e3 = std::make_shared<VERTEX>(8.0, 7.0, 0.0);
  Case cases[] = {
      {TRIANGLE(k.b, k.d, k.c, false), 2, k.b.get(), k.c.get(), k.a.get(), true},
      {TRIANGLE(k.e, e2, e3, false), 0, k.c.get(), k.b.get(), k.a.get(), false},
      {TRIANGLE(k.a, k.e, e2, false), 1, k.a.get(), k.c.get(), k.b.get(), false},
      {TRIANGLE(k.c, k.b, k.a, false), 3, k.a.get(), k.b.get(), k.c.get(), false},
  };
  for (const Case& c : cases) {
    VERTEX* first = nullptr;
    VERTEX* second = nullptr;
    VERTEX* third = nullptr;
    EXPECT_EQ(t.get_common_vertices_triangle(c.other, first, second, third), c.shared);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(third, c.third);
    EXPECT_EQ(t.is_neighbour_triangle(c.other), c.neighbour);
  }
  EXPECT_FALSE(t.is_neighbour_triangle(t));
}

}  // namespace
}  // namespace vorozo
