// Lofts between profiles along guides: the vertex and triangle layout,
// matching of unequal profiles, elevations blended along the guide, and
// the pairs the loft refuses.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "geometry/vector.hpp"
#include "surfaces/triangulated_surface.hpp"

#include "surfaces_support.hpp"

namespace vorozo {
namespace {

using Points = std::initializer_list<std::array<double, 3>>;

// A polyline of 3-D vertices, or of 2-D ones with planar.
std::unique_ptr<VECTOR> polyline(Points points, bool planar = false) {
  auto v = std::make_unique<VECTOR>();
  for (const auto& [x, y, z] : points) {
    if (planar) {
      v->add_vertex_xyz_vector(x, y);
    } else {
      v->add_vertex_xyz_vector(x, y, z);
    }
  }
  return v;
}

std::vector<std::array<double, 3>> points_of(const SURFACE& s) {
  std::vector<std::array<double, 3>> out;
  for (const auto& v : s.vertices) out.push_back({v->x, v->y, v->z});
  return out;
}

std::vector<std::array<std::int32_t, 3>> triangles_of(SURFACE& s) {
  s.vertices.number_list_of_vertex();
  std::vector<std::array<std::int32_t, 3>> out;
  for (const LIST_OF_TRIANGLES& p : s.triangles) {
    out.push_back({p.triangle->vertex1->id, p.triangle->vertex2->id, p.triangle->vertex3->id});
  }
  return out;
}

// Profiles at y 0 and 20 between guides at x 0 and 10, two vertices each.
struct TwoByTwo {
  std::unique_ptr<VECTOR> a = polyline({{0, 0, 1}, {10, 0, 2}});
  std::unique_ptr<VECTOR> b = polyline({{0, 20, 5}, {10, 20, 6}});
  std::unique_ptr<VECTOR> c = polyline({{0, 0, 0}, {0, 20, 0}});
  std::unique_ptr<VECTOR> d = polyline({{10, 0, 0}, {10, 20, 0}});

  void loft(SURFACE& s) const { s.create_from_vectors_surface(*a, *b, *c, *d); }
};

TEST(SurfaceLoft, TwoByTwoGivesTwoTrianglesWithTheProfilesElevations) {
  const TwoByTwo pair;
  SURFACE s;
  pair.loft(s);
  EXPECT_EQ(points_of(s),
            (std::vector<std::array<double, 3>>{{0, 0, 1}, {10, 0, 2}, {0, 20, 5}, {10, 20, 6}}));
  EXPECT_EQ(triangles_of(s), (std::vector<std::array<std::int32_t, 3>>{{1, 2, 3}, {2, 4, 3}}));
  EXPECT_EQ(s.vertices(2)->use_count, 2);
  EXPECT_EQ(s.vertices(1)->use_count, 1);
}

TEST(SurfaceLoft, UnequalProfilesAndGuidesAreMatchedAndElevationsBlendAlongTheGuide) {
  // A has a vertex at half its length, B none; C has one at a quarter of
  // its length, D none. The guides are 3-D, as the bed triangulation
  // passes them, and not parallel.
  auto a = polyline({{0, 0, 10}, {5, 0, 12}, {10, 0, 10}});
  auto b = polyline({{0, 40, 2}, {10, 40, 4}});
  auto c = polyline({{0, 0, 100}, {0, 10, 100}, {0, 40, 100}});
  auto d = polyline({{20, 0, 100}, {20, 40, 100}});
  SURFACE s;
  s.create_from_vectors_surface(*a, *b, *c, *d);
  EXPECT_EQ(b->nb_vertices(), 3);  // matching kept its vertex
  EXPECT_EQ(d->nb_vertices(), 3);
  ASSERT_EQ(s.vertices.count(), 9);
  ASSERT_EQ(s.triangles.count(), 8);
  const auto p = points_of(s);
  // Row 0 carries A's elevations, the last row B's (with B's inserted 3).
  EXPECT_EQ(p[0], (std::array<double, 3>{0, 0, 10}));
  EXPECT_EQ(p[1], (std::array<double, 3>{10, 0, 12}));
  EXPECT_EQ(p[2], (std::array<double, 3>{20, 0, 10}));
  EXPECT_EQ(p[6], (std::array<double, 3>{0, 40, 2}));
  EXPECT_EQ(p[7], (std::array<double, 3>{10, 40, 3}));
  EXPECT_EQ(p[8], (std::array<double, 3>{20, 40, 4}));
  // The middle row at a quarter of C: D's inserted vertex is (20, 10).
  EXPECT_EQ(p[4][0], 10.0);
  EXPECT_EQ(p[4][1], 10.0);
  EXPECT_DOUBLE_EQ(p[4][2], 0.75 * 12 + 0.25 * 3);
  EXPECT_EQ(triangles_of(s)[5], (std::array<std::int32_t, 3>{5, 8, 7}));
}

TEST(SurfaceLoft, PairsThatCannotBeMeasuredAreRefusedAndTheSurfaceKept) {
  struct Case {
    const char* name;
    std::unique_ptr<VECTOR> a, b, c, d;
  };
  const auto guides = [] {
    return std::array{polyline({{0, 0, 0}, {0, 20, 0}}), polyline({{10, 0, 0}, {10, 20, 0}})};
  };
  std::vector<Case> cases;
  {
    // North-south 2-D profiles: matching measures them by their x extent.
    auto [c, d] = guides();
    cases.push_back({"north-south 2-D profiles", polyline({{0, 0, 0}, {0, 10, 0}}, true),
                     polyline({{5, 0, 0}, {5, 10, 0}}, true), std::move(c), std::move(d)});
  }
  {
    auto [c, d] = guides();
    cases.push_back({"a profile of one vertex", polyline({{0, 0, 0}}),
                     polyline({{0, 20, 0}, {10, 20, 0}}), std::move(c), std::move(d)});
  }
  {
    auto [c, d] = guides();
    cases.push_back({"an empty profile", std::make_unique<VECTOR>(),
                     polyline({{0, 20, 0}, {10, 20, 0}}), std::move(c), std::move(d)});
  }
  {
    cases.push_back({"a vertical guide", polyline({{0, 0, 0}, {10, 0, 0}}),
                     polyline({{0, 20, 0}, {10, 20, 0}}), polyline({{0, 0, 0}, {0, 0, 20}}),
                     polyline({{10, 0, 0}, {10, 20, 0}})});
  }
  {
    auto [c, d] = guides();
    c->add_vertex_xyz_vector(-5, 10, 0);
    c->close_vector();
    cases.push_back({"a closed guide", polyline({{0, 0, 0}, {10, 0, 0}}),
                     polyline({{0, 20, 0}, {10, 20, 0}}), std::move(c), std::move(d)});
  }
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    SURFACE s;
    test::add_vertices(s, {{1, 1, 1}, {2, 1, 1}, {1, 2, 1}});
    s.triangles.add_triangle_dynamic_list_of_triangles(s.vertices(1), s.vertices(2), s.vertices(3));
    RecordingConsole recorder;
    const ScopedConsole installed(recorder);
    EXPECT_FALSE(s.create_from_vectors_surface(*k.a, *k.b, *k.c, *k.d));
    EXPECT_EQ(recorder.transcript(), "Inonsistent vectors -- Retry !\n");
    EXPECT_EQ(s.vertices.count(), 3);
    EXPECT_EQ(s.triangles.count(), 1);
  }
}

TEST(SurfaceLoft, LoftingAgainReleasesTheFormerTrianglesAndRecords) {
  const TwoByTwo pair;
  SURFACE s;
  pair.loft(s);
  const std::weak_ptr<VERTEX> first = s.vertices(1);
  s.vertices.number_list_of_vertex();
  s.allocate_vertex_records_surface();
  pair.loft(s);
  EXPECT_FALSE(s.vertex_records.has_value());
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(s.triangles.count(), 2);
}

}  // namespace
}  // namespace vorozo
