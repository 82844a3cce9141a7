/*
 * Checks what a vertex computes from its coordinates: construction, comparison, distances,
 * arithmetic, moves, angles, projections, and the rectangle or grid cells around it. The dimension
 * field is kept apart from x, y and z, so several cases give a vertex a z that its dimension does
 * not count and see whether the result depends on it. The larger tests walk a local table and
 * stream its label into the failure message. Rotation results get a tolerance because sines and
 * cosines round.
 */
#include "geometry/vertex.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "core/grid_header.hpp"
#include "geometry/vector.hpp"
#include "geometry/vertex_operations.hpp"

#include "chain_support.hpp"

namespace vorozo {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;

struct InitCase {
  const char* what;
  double x;
  std::optional<double> y, z;
  std::optional<int> dimension;
  double want_y, want_z;
  int want_dimension;
};

TEST(Vertex, InitVertexChoosesDimensionFromTheCoordinatesGiven) {
  // The highest coordinate given sets the dimension, so z without y yields 3, with y filled in as
  // 0. An explicit dimension overrides that rule but discards nothing: 1, 2, 3 with dimension 2
  // still stores z = 3.
  const InitCase cases[] = {
      {"x alone", 1.0, {}, {}, {}, 0.0, 0.0, 1},
      {"x and y", 1.0, 2.0, {}, {}, 2.0, 0.0, 2},
      {"x, y and z", 1.0, 2.0, 3.0, {}, 2.0, 3.0, 3},
      {"z without y", 1.0, {}, 3.0, {}, 0.0, 3.0, 3},
      {"dimension given", 1.0, 2.0, 3.0, 2, 2.0, 3.0, 2},
  };
  for (const auto& c : cases) {
    VERTEX v;
    v.init_vertex(c.x, c.y, c.z, c.dimension, 4, 7);
    EXPECT_EQ(v.x, c.x) << c.what;
    EXPECT_EQ(v.y, c.want_y) << c.what;
    EXPECT_EQ(v.z, c.want_z) << c.what;
    EXPECT_EQ(v.dimension, c.want_dimension) << c.what;
    EXPECT_EQ(v.use_count, 4) << c.what;
    EXPECT_EQ(v.id, 7) << c.what;
  }
}

TEST(Vertex, SamePositionIsAnInclusiveBoxOverTheDimension) {
  struct Case {
    const char* what;
    VERTEX a, b;
    double tolerance;
    bool want;
  };
  // The tolerance bounds the difference in each coordinate, not the distance. (0.4, 0.4) lies
  // about 0.566 from the origin, beyond 0.45, yet matches. 0.5 is exact in binary, so the case on
  // the bound tests the comparison and not rounding.
  const Case cases[] = {
      {"equal", VERTEX(1, 2), VERTEX(1, 2), 0.0, true},
      {"negative tolerance is 0", VERTEX(1, 2), VERTEX(1, 2), -1.0, true},
      {"negative tolerance does not widen", VERTEX(1, 2), VERTEX(1.1, 2), -1.0, false},
      {"1-D ignores y", VERTEX(1), VERTEX(1, 99), 0.0, true},
      {"2-D ignores z", VERTEX(1, 2), VERTEX(1, 2, 99), 0.0, true},
      {"3-D sees z", VERTEX(1, 2, 3), VERTEX(1, 2, 99), 0.0, false},
      {"bound included", VERTEX(0, 0), VERTEX(0.5, -0.5), 0.5, true},
      {"box corner beyond the circle", VERTEX(0, 0), VERTEX(0.4, 0.4), 0.45, true},
      {"just outside", VERTEX(0, 0), VERTEX(0.5000001, 0), 0.5, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.a.same_position_vertex(c.b, c.tolerance), c.want) << c.what;
}

TEST(Vertex, DistanceFollowsTheFirstVertexDimension) {
  // One vertex is planar and the other spatial, so swapping caller and argument changes the
  // answer: sqrt(9 + 16) = 5 from flat, sqrt(9 + 16 + 144) = 13 from high.
  const VERTEX flat(0, 0);
  const VERTEX high(3, 4, 12);
  EXPECT_DOUBLE_EQ(flat.distance_to_vertex(high), 5.0);
  EXPECT_DOUBLE_EQ(high.distance_to_vertex(flat), 13.0);
  EXPECT_DOUBLE_EQ(VERTEX(0).distance_to_vertex(VERTEX(-3, 4)), 3.0);
  EXPECT_DOUBLE_EQ(distance_3d(flat, high), 13.0);
  VERTEX odd(0, 0, 0);
  odd.dimension = 0;  // any other value measures in space
  EXPECT_DOUBLE_EQ(odd.distance_to_vertex(high), 13.0);
}

TEST(Vertex, CoordinatesReadOutByDimension) {
  VERTEX v(1, 2, 3);
  const int dimensions[] = {1, 2, 3, 0};
  // A coordinate beyond the dimension reads as 0 although the vertex still stores it. Dimension 0
  // reads as the origin here, whereas distance_to_vertex measures it in space.
  const XYZ want[] = {{1, 0, 0}, {1, 2, 0}, {1, 2, 3}, {0, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    v.dimension = static_cast<std::int8_t>(dimensions[i]);
    EXPECT_EQ(v.get_xyz_vertex(), want[i]) << "dimension " << dimensions[i];
    // The nines show that the copy writes the zeros too, instead of skipping the unused
    // components.
    XYZ out{9, 9, 9};
    v.copy_xyz_vertex(out);
    EXPECT_EQ(out, want[i]);
  }
}

TEST(Vertex, ArithmeticGivesFreshVerticesWithTheLeftDimension) {
  VERTEX a(1, 2);
  // Setting z by hand leaves the dimension at 2. A sum such as 3 + 30 = 33 then shows that
  // arithmetic covers three coordinates even for a planar left operand.
  a.z = 3;
  a.id = 5;
  a.use_count = 2;
  const VERTEX b(10, 20, 30);
  struct Case {
    const char* what;
    VERTEX r;
    XYZ want;
  };
  const Case cases[] = {
      {"+", a + b, {11, 22, 33}},
      {"-", a - b, {-9, -18, -27}},
      {"*", a * 2.0, {2, 4, 6}},
      {"/", a / 2.0, {0.5, 1, 1.5}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((XYZ{c.r.x, c.r.y, c.r.z}), c.want) << c.what;
    EXPECT_EQ(c.r.dimension, 2) << c.what;
    EXPECT_EQ(c.r.id, 0) << c.what;
    EXPECT_EQ(c.r.use_count, 0) << c.what;
  }
}

TEST(Vertex, CopyAndSetStartAFreshVertex) {
  VERTEX target(9, 9, 9);
  target.id = 3;
  target.use_count = 4;
  VERTEX source(1, 2);
  // Neither these values nor the target's own 3 and 4 may survive: the copy carries coordinates
  // and dimension, while id and use count restart at 0.
  source.id = 8;
  source.use_count = 5;
  target.copy_vertex(source);
  EXPECT_EQ(target.x, 1);
  EXPECT_EQ(target.y, 2);
  EXPECT_EQ(target.dimension, 2);
  EXPECT_EQ(target.id, 0);
  EXPECT_EQ(target.use_count, 0);

  VERTEX s(1);
  s.use_count = 3;
  s.set_xyz_vertex({4, 5, 6});
  EXPECT_EQ((XYZ{s.x, s.y, s.z}), (XYZ{4, 5, 6}));
  EXPECT_EQ(s.dimension, 3);
  EXPECT_EQ(s.use_count, 0);
}

TEST(Vertex, MovesOnALineByTranslationScaleAndRotation) {
  VERTEX v(1, 1);
  v.id = 4;
  // The new position is the origin plus the factor times the direction: 1 + 2 * 1 = 3, 2 + 2 * 0 =
  // 2, 3 - 2 * 1 = 1.
  v.set_on_line_vertex(XYZ{1, 2, 3}, XYZ{1, 0, -1}, 2.0);
  EXPECT_EQ((XYZ{v.x, v.y, v.z}), (XYZ{3, 2, 1}));
  EXPECT_EQ(v.dimension, 2);  // other fields unchanged
  EXPECT_EQ(v.id, 4);
  v.set_on_line_vertex(VERTEX(0, 0, 1), XYZ{1, 1, 1}, 0.5);
  EXPECT_EQ((XYZ{v.x, v.y, v.z}), (XYZ{0.5, 0.5, 1.5}));

  v.translate_vertex(1, 2, 3);
  EXPECT_EQ((XYZ{v.x, v.y, v.z}), (XYZ{1.5, 2.5, 4.5}));

  VERTEX s(3, 3, 3);
  s.scale_vertex(VERTEX(1, 1, 1), 0.5);
  EXPECT_EQ((XYZ{s.x, s.y, s.z}), (XYZ{2, 2, 2}));

  VERTEX r(2, 1, 5);
  // Relative to the centre the vertex is (1, 0, 5); a quarter turn makes it (0, 1, 5), and adding
  // the centre back gives (1, 2, 5).
  r.rotate_vertex(init_rotation_matrix_xyz(3, 90.0), VERTEX(1, 1, 0));
  EXPECT_NEAR(r.x, 1.0, 1e-15);
  EXPECT_NEAR(r.y, 2.0, 1e-15);
  EXPECT_NEAR(r.z, 5.0, 1e-15);
}

TEST(Vertex, RotationMatricesAboutTheAxesAgree) {
  const VERTEX axes[] = {VERTEX(1, 0, 0), VERTEX(0, 1, 0), VERTEX(0, 0, 1)};
  for (int axis = 1; axis <= 3; ++axis) {
    const ROTATION_MATRIX by_number = init_rotation_matrix_xyz(axis, 30.0);
    const ROTATION_MATRIX by_axis = init_rotation_matrix_axis(axes[axis - 1], 30.0);
    // The final 0 makes the angle count as radians; when it is left out, as in the call above, the
    // angle is in degrees.
    const ROTATION_MATRIX radians = init_rotation_matrix_axis(axes[axis - 1], M_PI / 6.0, 0);
    for (int k = 0; k < 9; ++k) {
      EXPECT_NEAR(by_axis.m[k], by_number.m[k], 1e-15) << "axis " << axis << " entry " << k;
      EXPECT_NEAR(radians.m[k], by_number.m[k], 1e-15) << "axis " << axis << " entry " << k;
    }
  }
  // Counter-clockwise seen from the positive axis, stored column by column.
  const ROTATION_MATRIX z = init_rotation_matrix_xyz(3, 90.0);
  // Entry (row, column) sits at 3 * (column - 1) + row - 1, so M(2,1) is at 1 and M(1,2) at 3. A
  // transposed matrix would swap the two signs and turn the other way.
  EXPECT_NEAR(z.m[1], 1.0, 1e-15);   // M(2,1)
  EXPECT_NEAR(z.m[3], -1.0, 1e-15);  // M(1,2)
  const ROTATION_MATRIX identity = init_rotation_matrix_xyz(4, 90.0);
  EXPECT_THAT(identity.m, ElementsAre(1, 0, 0, 0, 1, 0, 0, 0, 1));
}

TEST(Vertex, AnglesBetweenDirections) {
  const VERTEX o(0, 0);
  const VERTEX up(0, 1);
  const VERTEX right(1, 0);
  // From up to right is a clockwise quarter turn.
  EXPECT_DOUBLE_EQ(angle_between_directions(o, up, right), 90.0);
  EXPECT_DOUBLE_EQ(angle_between_directions(o, up, right, true), -90.0);
  // The second flag measures the turn counter-clockwise from the first direction to the second:
  // 360 - 90 = 270.
  EXPECT_DOUBLE_EQ(angle_between_directions(o, up, right, false, true), 270.0);
  EXPECT_DOUBLE_EQ(angle_between_directions(o, right, up, true, true), 90.0);
  EXPECT_DOUBLE_EQ(angle_between_directions(o, up, VERTEX(0, 1.00001)), 0.0);  // ends coincide
  // Parallel directions of different lengths: the cosine may round past 1.
  const VERTEX far(0.1 * 3, 0.7 * 3);
  // The arc cosine of a value just above 1 is NaN, which would fail this comparison, so the cosine
  // has to be held within range.
  EXPECT_DOUBLE_EQ(angle_between_directions(o, VERTEX(0.1, 0.7), far), 0.0);
}

TEST(Vertex, FramesAndProjections) {
  const VERTEX o(1, 1, 0);
  const VERTEX a(3, 1, 0);  // u = x
  const VERTEX b(1, 4, 0);  // v = y
  const std::array<double, 2> r = projection_ratios(o, VERTEX(3, 3, 0), a);
  EXPECT_DOUBLE_EQ(r[0], 2.0);  // (2,2).(2,0) / 2
  EXPECT_DOUBLE_EQ(r[1], 4.0 / std::sqrt(8.0));
  EXPECT_DOUBLE_EQ(distance_in_frame(VERTEX(1, 1, 5), VERTEX(4, 5, -5), o, a, b), 5.0);
  EXPECT_DOUBLE_EQ(angle_in_plane(VERTEX(2, 1, 7), VERTEX(1, 2, -7), o, a, b), 90.0);
  // a and b lie 2 and 3 away from o, yet the result is (3, 4): they give the axes' directions, not
  // their scale. The height of 9 above the plane is dropped.
  const VERTEX local = VERTEX(4, 5, 9).local_coordinates_vertex(o, a, b);
  EXPECT_EQ((XYZ{local.x, local.y, local.z}), (XYZ{3, 4, 0}));
  EXPECT_EQ(local.dimension, 3);
}

TEST(Vertex, NormalizeAndCrossProduct) {
  VERTEX v(3, 0, 4);
  v.dimension = 1;  // normalised over all three coordinates whatever the dimension
  v.normalize_vertex();
  EXPECT_EQ((XYZ{v.x, v.y, v.z}), (XYZ{0.6, 0, 0.8}));
  // A zero vector has no direction, so it stays as it is; dividing by its length would give NaN.
  VERTEX zero(0, 0, 0);
  zero.normalize_vertex();
  EXPECT_EQ((XYZ{zero.x, zero.y, zero.z}), (XYZ{0, 0, 0}));

  // The product comes back with unit length: the raw result would be (0, 0, 6).
  const VERTEX c = VERTEX(2, 0, 0).cross_product_vertex(VERTEX(0, 3, 0));
  EXPECT_EQ((XYZ{c.x, c.y, c.z}), (XYZ{0, 0, 1}));
  EXPECT_EQ(c.dimension, 3);
  const VERTEX p = VERTEX(1, 2, 3).cross_product_vertex(VERTEX(2, 4, 6));
  EXPECT_EQ((XYZ{p.x, p.y, p.z}), (XYZ{0, 0, 0}));
}

TEST(Vertex, AlignedVertices) {
  struct Case {
    const char* what;
    VERTEX p0, p1, p2;
    bool want;
  };
  // P1 and P2 must lie in the same direction from P0, so sharing a line is not enough. A P1 on P0
  // has no direction and counts as aligned.
  const Case cases[] = {
      {"same half-line", VERTEX(0, 0), VERTEX(1, 1), VERTEX(3, 3), true},
      {"P0 between them", VERTEX(0, 0), VERTEX(-1, -1), VERTEX(3, 3), false},
      {"P1 on P0", VERTEX(0, 0), VERTEX(0, 0), VERTEX(3, 1), true},
      {"off the line", VERTEX(0, 0), VERTEX(1, 1), VERTEX(3, 3.001), false},
      {"planar P0 ignores z", VERTEX(0, 0), VERTEX(1, 1, 5), VERTEX(2, 2, -5), true},
      {"spatial P0 sees z", VERTEX(0, 0, 0), VERTEX(1, 1, 5), VERTEX(2, 2, -5), false},
  };
  for (const auto& c : cases) EXPECT_EQ(aligned_vertices(c.p0, c.p1, c.p2), c.want) << c.what;
}

TEST(Vertex, ProjectionOnASegment) {
  auto seg = test::make_vector({{2, 0}, {2, 10}});  // vertical
  const SEGMENT_PTR& s = *seg->first();
  struct Case {
    const char* what;
    VERTEX p;
    double distance;
    XYZ foot;
    bool on_segment;
  };
  // The distance is to the endless line through the segment, and the foot is not clamped to the
  // ends. At y = 10.1 the distance is still 3, and the flag alone tells that the foot lies
  // outside.
  const Case cases[] = {
      {"beside", VERTEX(5, 4), 3.0, {2, 4, 0}, true},
      {"at the far end", VERTEX(-1, 10), 3.0, {2, 10, 0}, true},
      {"beyond the far end", VERTEX(5, 10.1), 3.0, {2, 10.1, 0}, false},
      {"before the start", VERTEX(5, -1), 3.0, {2, -1, 0}, false},
  };
  for (const auto& c : cases) {
    VERTEX foot;
    // Starting from the opposite of the wanted answer makes a call that never sets the flag fail.
    bool on = !c.on_segment;
    EXPECT_DOUBLE_EQ(c.p.project_on_segment_vertex(s, &foot, &on), c.distance) << c.what;
    EXPECT_EQ((XYZ{foot.x, foot.y, foot.z}), c.foot) << c.what;
    EXPECT_EQ(foot.dimension, 3) << c.what;
    EXPECT_EQ(on, c.on_segment) << c.what;
  }
  auto oblique = test::make_vector({{0, 0}, {4, 4}});
  VERTEX foot;
  EXPECT_NEAR(VERTEX(0, 4).project_on_segment_vertex(*oblique->first(), &foot), std::sqrt(8.0),
              1e-14);
  EXPECT_NEAR(foot.x, 2.0, 1e-14);
  EXPECT_NEAR(foot.y, 2.0, 1e-14);
}

TEST(Vertex, RectangleAroundAVertex) {
  HEADER_QUOR_GENERIC h;
  h.dx = 2.0;
  h.dy = 4.0;
  auto square = VERTEX(10, 20).rectangle_around_vertex(h);
  test::expect_chain(*square);
  EXPECT_TRUE(square->closed());
  EXPECT_THAT(test::xs(*square), ElementsAre(9, 11, 11, 9));
  EXPECT_THAT(test::ys(*square), ElementsAre(18, 18, 22, 22));
  EXPECT_EQ(square->area, -9999.0);  // default state

  auto pair = VERTEX(10).rectangle_around_vertex(h);
  EXPECT_FALSE(pair->closed());
  EXPECT_THAT(test::xs(*pair), ElementsAre(9, 11));
  EXPECT_EQ(pair->first()->vertex->dimension, 2);
  EXPECT_DOUBLE_EQ(pair->length_vector(), h.dx);

  // A spatial vertex gives an empty polyline rather than a null pointer.
  auto none = VERTEX(1, 2, 3).rectangle_around_vertex(h);
  EXPECT_EQ(none->nb_vertices(), 0);
}

TEST(Vertex, CellRangeAroundAVertex) {
  HEADER_QUOR_GENERIC h;
  h.nbx = 10;
  h.nby = 5;
  h.nbz = 3;
  h.dx = h.dy = h.dz = 1.0;
  struct Case {
    const char* what;
    double x, y;
    int i1, i2, j1, j2;
  };
  // With unit cells, cell i is centred at i - 0.5, and the range spans the centres on either side
  // of the vertex, clipped to the grid. 3.2 lies between 2.5 and 3.5, hence cells 3 and 4. Left of
  // the grid the first index is raised to 1 while the last is 0, so a loop over the range runs no
  // times.
  const Case cases[] = {
      {"on a centre", 3.5, 2.5, 4, 4, 3, 3},   {"between centres", 3.2, 2.7, 3, 4, 3, 4},
      {"first column", 0.3, 0.5, 1, 1, 1, 1},  {"left of the grid", -0.7, 0.5, 1, 0, 1, 1},
      {"last column", 9.8, 4.9, 10, 10, 5, 5},
  };
  for (const auto& c : cases) {
    std::int32_t i1 = 0, i2 = 0, j1 = -5, j2 = -5;
    VERTEX(c.x, c.y).cell_range_around_vertex(h, i1, i2, &j1, &j2);
    EXPECT_EQ(i1, c.i1) << c.what;
    EXPECT_EQ(i2, c.i2) << c.what;
    EXPECT_EQ(j1, c.j1) << c.what;
    EXPECT_EQ(j2, c.j2) << c.what;
  }
  std::int32_t i1 = 0, i2 = 0, j1 = -5, k1 = 0, k2 = 0;
  VERTEX(3.5, 2.5, 1.2).cell_range_around_vertex(h, i1, i2, &j1, nullptr, &k1, &k2);
  EXPECT_EQ(j1, -5);  // one j output alone is not filled
  EXPECT_EQ(k1, 1);
  EXPECT_EQ(k2, 2);
}

}  // namespace
}  // namespace vorozo
