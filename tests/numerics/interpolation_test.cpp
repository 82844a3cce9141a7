/*
 * Checks linear interpolation of value vectors, on a segment and between two abscissae, and the
 * barycentric weights of a point in a polygon that may have several rings. Polygon builds the
 * coordinate and ring layout the weight function expects, weigh runs that function, and
 * expect_weights or expect_reproduces judges the result. Polygons and points come from generators
 * with fixed seeds, so the order of the random draws decides which cases are tested. The kind 3
 * weights are also compared with a Python script and between thread counts.
 */
#include "numerics/interpolation.hpp"

#include <gtest/gtest.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using Values = std::vector<double>;

TEST(LinearInterpolation, OnASegment) {
  // Declared before the scope that refers to it, so it is destroyed after that scope has ended.
  RecordingConsole recorder;
  ScopedConsole scope(recorder);
  const Values at_a{1.0, 10.0}, at_b{3.0, 0.0};
  const VERTEX a(1.0, 1.0), b(4.0, 5.0);
  EXPECT_EQ(interpolate_linear_on_segment(a, b, a, at_a, at_b), at_a);
  EXPECT_EQ(interpolate_linear_on_segment(a, b, b, at_a, at_b), at_b);
  const Values middle = interpolate_linear_on_segment(a, b, VERTEX(2.5, 3.0), at_a, at_b);
  EXPECT_DOUBLE_EQ(middle[0], 2.0);
  EXPECT_DOUBLE_EQ(middle[1], 5.0);
  // Past b the line is extended: (7, 9) lies at twice the distance from a to b, giving 1 + 2 * (3
  // - 1) = 5 and 10 + 2 * (0 - 10) = -10.
  const Values beyond = interpolate_linear_on_segment(a, b, VERTEX(7.0, 9.0), at_a, at_b);
  EXPECT_DOUBLE_EQ(beyond[0], 5.0);
  EXPECT_DOUBLE_EQ(beyond[1], -10.0);
  // Three coordinates when the base points have them.
  const Values in_space = interpolate_linear_on_segment(VERTEX(0, 0, 0), VERTEX(0, 0, 4),
                                                        VERTEX(0, 0, 1), Values{0.0}, Values{8.0});
  EXPECT_DOUBLE_EQ(in_space[0], 2.0);
  // Base points in one place: the values at a, silently.
  EXPECT_EQ(interpolate_linear_on_segment(a, a, VERTEX(9.0, 9.0), at_a, at_b), at_a);
  EXPECT_EQ(recorder.transcript(), "");

  // Behind a, or off the line: zeros and the message.
  EXPECT_EQ(interpolate_linear_on_segment(a, b, VERTEX(-2.0, -3.0), at_a, at_b), Values(2, 0.0));
  EXPECT_EQ(interpolate_linear_on_segment(a, b, VERTEX(2.0, 1.0), at_a, at_b), Values(2, 0.0));
  EXPECT_EQ(recorder.transcript(),
            "Interpolation lineaire impossible: points non alignes\n"
            "Interpolation lineaire impossible: points non alignes\n");
}

TEST(LinearInterpolation, BetweenAbscissae) {
  RecordingConsole recorder;
  ScopedConsole scope(recorder);
  const Values at_1{0.1, 7.0, -3.0}, at_2{0.3, 1.0, 5.0};
  EXPECT_EQ(interpolate_linear_between_abscissae(2.0, 6.0, 2.0, at_1, at_2), at_1);
  // The fraction is (5 - 2) / (6 - 2) = 0.75, so the second value is 7 + 0.75 * (1 - 7) = 2.5.
  const Values mid = interpolate_linear_between_abscissae(2.0, 6.0, 5.0, at_1, at_2);
  EXPECT_DOUBLE_EQ(mid[1], 2.5);
  // Here the fraction is 2 and the third value -3 + 2 * (5 + 3) = 13; no message is given for
  // leaving the interval.
  const Values outside = interpolate_linear_between_abscissae(2.0, 6.0, 10.0, at_1, at_2);
  EXPECT_DOUBLE_EQ(outside[2], 13.0);
  EXPECT_EQ(recorder.transcript(), "");
  // Unlike the segment version, which returns the values at a, equal base points give zeros and a
  // message here.
  EXPECT_EQ(interpolate_linear_between_abscissae(2.0, 2.0, 3.0, at_1, at_2), Values(3, 0.0));
  EXPECT_EQ(recorder.transcript(), "Interpolation lineaire impossible: points de base egaux\n");
  EXPECT_TRUE(interpolate_linear_between_abscissae(0.0, 1.0, 0.5, {}, {}).empty());
}

TEST(LinearInterpolation, ValueVectorsOfDifferentLengthsAreRefused) {
  const Values two{1.0, 2.0}, one{1.0};
  // Both orders are tried, so a check that only catches a shorter second vector would fail.
  EXPECT_THROW(interpolate_linear_between_abscissae(0.0, 1.0, 0.5, two, one), ArgumentError);
  EXPECT_THROW(interpolate_linear_between_abscissae(0.0, 1.0, 0.5, one, two), ArgumentError);
  EXPECT_THROW(
      interpolate_linear_on_segment(VERTEX(0.0, 0.0), VERTEX(1.0, 0.0), VERTEX(0.5, 0.0), two, one),
      ArgumentError);
}

// Polygons as the function takes them: abscissae, then ordinates.
struct Polygon {
  // All abscissae of all rings come first, then all ordinates, so the ordinate of vertex i sits
  // size() places after its abscissa.
  Values coordinates;
  // Vertex numbers counted from 1: each entry is the first vertex of a ring, and the last is one
  // past the final vertex. A square with a four-cornered hole gives {1, 5, 9}.
  std::vector<std::int32_t> starts{1};

  // New abscissae belong in the middle of the array, so it is split into x and y, both are
  // extended, and it is joined again. The split must come before coordinates is overwritten,
  // because size() is computed from it.
  void add_ring(const std::vector<std::array<double, 2>>& ring) {
    Values x(coordinates.begin(), coordinates.begin() + size());
    Values y(coordinates.begin() + size(), coordinates.end());
    for (const auto& v : ring) {
      x.push_back(v[0]);
      y.push_back(v[1]);
    }
    coordinates = x;
    coordinates.insert(coordinates.end(), y.begin(), y.end());
    starts.push_back(starts.back() + static_cast<std::int32_t>(ring.size()));
  }
  std::int32_t size() const { return static_cast<std::int32_t>(coordinates.size() / 2); }
  std::int32_t rings() const { return static_cast<std::int32_t>(starts.size()) - 1; }
  // The accessors count vertices from 0, whereas starts counts from 1.
  double x(std::int32_t i) const { return coordinates[static_cast<std::size_t>(i)]; }
  double y(std::int32_t i) const { return coordinates[static_cast<std::size_t>(size() + i)]; }
};

struct Weights {
  Values w;
  // The total of the weights before they are normalised, or 1 when the point is on a vertex or,
  // for kind 3, on an edge.
  double sum = 0.0;
};

Weights weigh(const Polygon& p, std::array<double, 2> point, int kind) {
  Weights out;
  // Filled with a value that no test expects, so an entry the function leaves unwritten is
  // noticed.
  out.w.assign(static_cast<std::size_t>(p.size()), -7.0);
  barycentric_coordinates(point, p.coordinates, out.w, p.size(), p.rings(), p.starts, kind,
                          &out.sum);
  return out;
}

Polygon unit_square() {
  Polygon p;
  p.add_ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  return p;
}

void expect_weights(const Weights& got, const Values& want, double tolerance,
                    const std::string& what) {
  ASSERT_EQ(got.w.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got.w[i], want[i], tolerance) << what << ", vertex " << i + 1;
  }
}

TEST(BarycentricCoordinates, UnitSquare) {
  const Polygon square = unit_square();
  const Weights product = weigh(square, {0.25, 0.25}, 2);
  // On the unit square kind 2 gives the bilinear weights: 0.75 * 0.75 = 0.5625 for the nearest
  // corner, 0.75 * 0.25 = 0.1875 for its neighbours and 0.25 * 0.25 = 0.0625 opposite.
  expect_weights(product, {0.5625, 0.1875, 0.0625, 0.1875}, 1e-15, "kind 2");
  // The raw total may be negative; dividing by it still leaves positive weights that add up to 1.
  EXPECT_DOUBLE_EQ(product.sum, -0.125);
  const Weights mean_value = weigh(square, {0.25, 0.25}, 3);
  expect_weights(mean_value, {0.572949, 0.177051, 0.072949, 0.177051}, 5e-7, "kind 3");
  EXPECT_NEAR(mean_value.sum, -31.950426, 5e-7);

  // The vertex test comes first, whatever the kind.
  for (int kind : {2, 3}) {
    // The point is 1e-9 away from vertex 3 and still counts as that vertex. The tolerance of 0
    // below demands exact zeros and an exact one.
    const Weights at_vertex = weigh(square, {1.0 + 1e-9, 1.0}, kind);
    expect_weights(at_vertex, {0, 0, 1, 0}, 0.0, "at vertex 3, kind " + std::to_string(kind));
    EXPECT_EQ(at_vertex.sum, 1.0);
  }
  // On an edge: kind 3 splits between its ends; kind 2 needs no special case.
  const Weights on_edge = weigh(square, {0.5, 0.0}, 3);
  expect_weights(on_edge, {0.5, 0.5, 0, 0}, 1e-15, "edge, kind 3");
  EXPECT_EQ(on_edge.sum, 1.0);
  // This edge runs from vertex 4 back to vertex 1, so it checks the wrap at the end of a ring. A
  // quarter of the way up from vertex 1, that vertex gets 0.75.
  expect_weights(weigh(square, {0.0, 0.25}, 3), {0.75, 0, 0, 0.25}, 1e-15, "closing edge");
  expect_weights(weigh(square, {0.5, 0.0}, 2), {0.5, 0.5, 0, 0}, 1e-15, "edge, kind 2");
}

TEST(BarycentricCoordinates, BadArgumentsAreRefused) {
  const Polygon square = unit_square();
  Values w(4);
  // The coordinates and the four weight slots stay those of the square; each case varies only the
  // counts, the ring starts or the kind.
  auto call = [&](std::int32_t n, std::int32_t m, std::vector<std::int32_t> starts, int kind,
                  std::array<double, 2> point = {0.25, 0.25}) {
    barycentric_coordinates(point, square.coordinates, w, n, m, starts, kind);
  };
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"kind 1",
       [&] {
         call(4, 1, {1, 5}, 1);
       }},
      {"kind 4",
       [&] {
         call(4, 1, {1, 5}, 4);
       }},
      {"no ring", [&] { call(4, 0, {1}, 3); }},
      {"too few starts",
       [&] {
         call(4, 2, {1, 5}, 3);
       }},
      {"starts not from 1",
       [&] {
         call(4, 1, {2, 5}, 3);
       }},
      {"starts short of n + 1",
       [&] {
         call(4, 1, {1, 4}, 3);
       }},
      {"an empty ring",
       [&] {
         call(4, 2, {1, 1, 5}, 3);
       }},
      {"a ring running backwards",
       [&] {
         // The first and last entries are right, so only a comparison of neighbours finds the step
         // back from 4 to 2.
         call(4, 3, {1, 4, 2, 5}, 3);
       }},
      {"more vertices than coordinates",
       [&] {
         // Five vertices need ten numbers, but the square supplies eight. The starts do agree with
         // n = 5, so they cannot be the reason for the refusal.
         call(5, 1, {1, 6}, 3);
       }},
      {"no vertex",
       [&] {
         call(0, 1, {1, 1}, 3);
       }},
  };
  for (const Case& c : cases) EXPECT_THROW(c.run(), ArgumentError) << c.what;

  // A point where two edge lines of a trapezoid meet: every product holds a
  // zero area, so the weights cannot be normalised.
  Polygon trapezoid;
  // The slanted sides lie on x + y = 4 and x = y, which cross at (2, 2), above the top side.
  trapezoid.add_ring({{0, 0}, {4, 0}, {3, 1}, {1, 1}});
  Values tw(4);
  EXPECT_THROW(
      barycentric_coordinates({2.0, 2.0}, trapezoid.coordinates, tw, 4, 1, trapezoid.starts, 2),
      ArgumentError);
}

// Points taken in angular order around an ellipse form a convex polygon. That is why the angles
// are sorted; unsorted, the sides would cross. The half axes lie between 0.5 and 2.5, and the
// centre within 5 of the origin on each axis.
Polygon random_convex(std::mt19937_64& random, int n) {
  std::uniform_real_distribution<double> angle(0.0, 2 * std::numbers::pi), unit(0.0, 1.0);
  std::vector<double> angles(static_cast<std::size_t>(n));
  for (double& a : angles) a = angle(random);
  std::sort(angles.begin(), angles.end());
  const double ax = 0.5 + 2 * unit(random), ay = 0.5 + 2 * unit(random);
  const double cx = 10 * unit(random) - 5, cy = 10 * unit(random) - 5;
  std::vector<std::array<double, 2>> ring;
  for (double a : angles) ring.push_back({cx + ax * std::cos(a), cy + ay * std::sin(a)});
  // Either orientation.
  if (unit(random) < 0.5) std::reverse(ring.begin(), ring.end());
  Polygon p;
  p.add_ring(ring);
  return p;
}

// A random point inside: a convex combination of the vertices.
std::array<double, 2> random_inside(std::mt19937_64& random, const Polygon& p) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double x = 0, y = 0, total = 0;
  for (std::int32_t i = 0; i < p.size(); ++i) {
    // The fourth power lets a few vertices dominate: 0.9 becomes about 0.66 but 0.5 only about
    // 0.06. With plain uniform factors, points in polygons with many vertices would crowd around
    // the middle.
    const double t = std::pow(unit(random), 4);
    x += t * p.x(i);
    y += t * p.y(i);
    total += t;
  }
  return {x / total, y / total};
}

// Holds for any valid weights without knowing their formula: they add up to 1, and the vertices
// averaged with them give back the point. All rings are included in the sums.
void expect_reproduces(const Polygon& p, std::array<double, 2> point, const Weights& got,
                       const std::string& what) {
  double x = 0, y = 0, total = 0;
  for (std::int32_t i = 0; i < p.size(); ++i) {
    x += got.w[static_cast<std::size_t>(i)] * p.x(i);
    y += got.w[static_cast<std::size_t>(i)] * p.y(i);
    total += got.w[static_cast<std::size_t>(i)];
  }
  EXPECT_NEAR(total, 1.0, 1e-12) << what;
  EXPECT_NEAR(x, point[0], 1e-12) << what;
  EXPECT_NEAR(y, point[1], 1e-12) << what;
}

TEST(BarycentricCoordinates, ConvexPolygonsGivePositiveWeightsThatReproduceThePoint) {
  std::mt19937_64 random(3);
  for (int c = 0; c < 300; ++c) {
    // Sizes run from 3 to 16 vertices, so triangles are covered too.
    const Polygon p = random_convex(random, 3 + c % 14);
    const std::array<double, 2> point = random_inside(random, p);
    for (int kind : {2, 3}) {
      const std::string what = "case " + std::to_string(c) + ", kind " + std::to_string(kind);
      const Weights got = weigh(p, point, kind);
      // Demanded here because the polygons are convex with a single ring; the comparison with
      // holes below does not ask for it.
      for (double w : got.w) EXPECT_GE(w, 0.0) << what;
      expect_reproduces(p, point, got, what);
    }
  }
}

TEST(BarycentricCoordinates, MeanValueWeightsAgreeWithNumpy) {
  ASSERT_EQ(access(test::python, X_OK), 0)
      << test::python << " is missing: Debian's python3 with python3-numpy is needed";
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  struct Case {
    Polygon polygon;
    std::array<double, 2> point;
  };
  std::vector<Case> cases;
  for (int c = 0; c < 60; ++c) {
    Polygon p = random_convex(random, 3 + c % 20);
    // Drawn before any hole is added, so it is a combination of the outer vertices alone.
    const std::array<double, 2> point = random_inside(random, p);
    if (c % 3 == 0) {
      // A hole: a small ring around a point that is not the chosen one.
      const std::array<double, 2> centre = random_inside(random, p);
      const double size = 0.05 + 0.1 * unit(random);
      p.add_ring({{centre[0] - size, centre[1] - size},
                  {centre[0] - size, centre[1] + size},
                  {centre[0] + size, centre[1] + size},
                  {centre[0] + size, centre[1] - size}});
    }
    cases.push_back({p, point});
  }
  test::TempDir dir;
  std::ostringstream in;
  in.precision(17);
  // Each case is written as a line with the vertex count, ring count and point, then the ring
  // starts, then one vertex per line. The script has to read this same layout.
  for (const Case& c : cases) {
    in << c.polygon.size() << " " << c.polygon.rings() << " " << c.point[0] << " " << c.point[1]
       << "\n";
    for (std::int32_t s : c.polygon.starts) in << s << " ";
    in << "\n";
    for (std::int32_t i = 0; i < c.polygon.size(); ++i) {
      in << c.polygon.x(i) << " " << c.polygon.y(i) << "\n";
    }
  }
  test::write_file(dir / "cases.in", in.str());
  const ProgramResult r =
      test::tool_result({test::python, std::string(VOROZO_TEST_DATA) + "/mean_value_weights.py",
                         dir / "cases.in", dir / "cases.out"},
                        "python3-numpy");
  ASSERT_EQ(r.exit_status, 0) << r.output;
  std::istringstream out(test::read_file(dir / "cases.out"));
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const Weights got = weigh(cases[c].polygon, cases[c].point, 3);
    const std::string what = "case " + std::to_string(c);
    // The script's output is one running list of weights, so each case must consume exactly as
    // many numbers as it has vertices or all later cases shift.
    for (double w : got.w) {
      double want = 0.0;
      ASSERT_TRUE(out >> want) << what;
      EXPECT_NEAR(w, want, 1e-12) << what;
    }
    expect_reproduces(cases[c].polygon, cases[c].point, got, what);
  }
}

TEST(BarycentricCoordinates, AnyNumberOfThreadsGivesTheSameWeights) {
  std::mt19937_64 random(23);
  const Polygon p = random_convex(random, 20000);
  const std::array<double, 2> point = random_inside(random, p);
  // The thread count is global to the process, so it is put back for the tests that run
  // afterwards.
  const int saved = omp_get_max_threads();
  omp_set_num_threads(1);
  const Weights one = weigh(p, point, 3);
  omp_set_num_threads(4);
  const Weights four = weigh(p, point, 3);
  omp_set_num_threads(saved);
  // Compared exactly, not within a tolerance: floating-point addition depends on its order, so a
  // total split differently among threads could change the last digits.
  EXPECT_EQ(one.w, four.w);
  EXPECT_EQ(one.sum, four.sum);
}

}  // namespace
}  // namespace vorozo
