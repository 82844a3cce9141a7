// Lengths, areas and orientations of random simple polygons and random
// polylines against shapely (GEOS), run through Debian's /usr/bin/python3.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <numbers>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/fortran_format.hpp"
#include "geometry/vector_measures.hpp"

#include "chain_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::Pt;

// ring decides which record is written and read back, and whether area and orientation are
// compared. offset and size only feed the area tolerance; size stays 0 for a polyline.
struct Case {
  bool ring = false;
  std::vector<Pt> points;
  double offset = 0.0;  // distance of the centre from the origin
  double size = 0.0;    // radius of a polygon
};

// Star-shaped around a centre, angles increasing by less than half a turn:
// simple, counter-clockwise unless reversed.
Case random_polygon(std::mt19937& random, double cx, double cy, double radius, bool reverse) {
  std::uniform_int_distribution<int> count(3, 40);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int n = count(random);
  std::vector<double> gaps(n);
  // The gaps are scaled to a full turn and drawn again while one reaches 0.9 pi. With 3 vertices
  // the largest share can come near 1.2 / (1.2 + 0.2 + 0.2) = 0.75 of the turn, or 1.5 pi, which
  // would put the centre outside the polygon.
  do {
    for (double& g : gaps) g = 0.2 + unit(random);
    const double total = std::accumulate(gaps.begin(), gaps.end(), 0.0);
    for (double& g : gaps) g *= 2.0 * std::numbers::pi / total;
  } while (*std::max_element(gaps.begin(), gaps.end()) >= 0.9 * std::numbers::pi);
  Case c;
  c.ring = true;
  c.offset = std::hypot(cx, cy);
  c.size = radius;
  double angle = 2.0 * std::numbers::pi * unit(random);
  for (int i = 0; i < n; ++i) {
    const double r = radius * (0.3 + 0.7 * unit(random));
    c.points.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
    angle += gaps[i];
  }
  if (reverse) std::reverse(c.points.begin(), c.points.end());
  return c;
}

// A random walk that may cross itself, which does not matter because only its length is compared.
// Steps of at least 0.01 of the scale keep that length above 0 for the division by it.
Case random_polyline(std::mt19937& random, double x, double y, double step) {
  std::uniform_int_distribution<int> count(2, 60);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Case c;
  c.offset = std::hypot(x, y);
  const int n = count(random);
  for (int i = 0; i < n; ++i) {
    c.points.push_back({x, y});
    const double a = 2.0 * std::numbers::pi * unit(random);
    const double s = step * (0.01 + unit(random));
    x += s * std::cos(a);
    y += s * std::sin(a);
  }
  return c;
}

std::vector<Case> random_cases() {
  // The fixed seed repeats the same cases in each run with one standard library, so a reported
  // case number can be found again.
  std::mt19937 random(20240611);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto log_uniform = [&](double lo, double hi) {
    return lo * std::pow(hi / lo, unit(random));
  };
  std::vector<Case> cases;
  for (int i = 0; i < 300; ++i) {
    const bool far = i % 2 == 1;  // around (150000, 170000) or the origin
    const double cx = (far ? 150000.0 : 0.0) + 100.0 * (unit(random) - 0.5);
    const double cy = (far ? 170000.0 : 0.0) + 100.0 * (unit(random) - 0.5);
    // Four turns of the loop cover the four combinations: near and far counter-clockwise for i % 4
    // of 0 and 1, near and far reversed for 2 and 3.
    cases.push_back(random_polygon(random, cx, cy, log_uniform(1e-2, 1e3), i % 4 >= 2));
  }
  for (int i = 0; i < 150; ++i) {
    const bool far = i % 2 == 1;
    cases.push_back(random_polyline(random, far ? 150000.0 : 0.0, far ? 170000.0 : 0.0,
                                    log_uniform(1e-2, 1e3)));
  }
  return cases;
}

// Each case is a header with its kind and point count, then one line per point. Cases carry no
// number, so their order alone ties a result to its case.
void write_cases(const std::vector<Case>& cases, const std::string& path) {
  std::string text;
  for (const Case& c : cases) {
    text += c.ring ? "ring " : "line ";
    ftn::append_integer(text, static_cast<std::int64_t>(c.points.size()), 0);
    text += '\n';
    for (const Pt& p : c.points) {
      ftn::append_scientific(text, p.x, 25, 16);  // 17 digits: the exact double
      ftn::append_scientific(text, p.y, 25, 16);
      text += '\n';
    }
  }
  test::write_file(path, text);
}

TEST(VectorShapely, LengthAreaAndOrientationAgreeWithShapely) {
  ASSERT_EQ(access(test::python, X_OK), 0)
      << test::python << " is missing: Debian's python3 with python3-shapely is needed "
      << "(scripts/setup installs them)";
  const std::vector<Case> cases = random_cases();
  const test::TempDir dir;
  const std::string input = dir / "cases.in", output = dir / "cases.out";
  write_cases(cases, input);
  const ProgramResult shapely = test::tool_result(
      {test::python, std::string(VOROZO_TEST_DATA) + "/shapely_measures.py", input, output},
      "python3-shapely");
  ASSERT_EQ(shapely.exit_status, 0)
      << "the shapely script failed (status " << shapely.exit_status << "): " << shapely.output;

  ftn::ListReader reader = ftn::ListReader::from_file(output);
  constexpr double eps = std::numeric_limits<double>::epsilon();
  double worst_length = 0.0, worst_area = 0.0;
  int rings = 0, lines = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    const double n = static_cast<double>(c.points.size());
    auto open = test::make_vector(c.points);
    if (c.ring) {
      ++rings;
      double ring_length = 0, open_length = 0, area = 0;
      std::int32_t orientation = 0;
      // A ring has four results and a polyline one, read in the order written. A failed read stops
      // the test, because the records after it could no longer be matched to their cases.
      ASSERT_TRUE(reader.read(ring_length, open_length, area, orientation)) << "case " << k;
      auto ring = test::make_vector(c.points, true);
      const double got_ring = ring->length_vector();
      const double got_open = open->length_vector();
      // The allowance grows with the number of terms summed: 40 points give 4 * 40 * eps, about
      // 3.6e-14 of the length.
      EXPECT_NEAR(got_ring, ring_length, 4 * n * eps * ring_length) << "case " << k;
      EXPECT_NEAR(got_open, open_length, 4 * n * eps * open_length) << "case " << k;
      // Our sum is centred on the mean, GEOS's on the first x: both lose
      // what rounding the coordinates far from the origin costs.
      const double area_tolerance = 1e-12 * area + 8 * n * eps * (c.offset + c.size) * c.size;
      // The open chain must give the area and orientation of the closed one, as if its ends were
      // joined. The area is positive in both directions; only orientation tells them apart.
      for (VECTOR* v : {ring.get(), open.get()}) {
        v->compute_area_vector();
        EXPECT_NEAR(v->area, area, area_tolerance) << "case " << k;
        EXPECT_EQ(v->orientation, orientation) << "case " << k;
      }
      worst_length = std::max(worst_length, std::fabs(got_ring - ring_length) / ring_length);
      worst_area = std::max(worst_area, std::fabs(ring->area - area) / area);
    } else {
      ++lines;
      double length = 0;
      ASSERT_TRUE(reader.read(length)) << "case " << k;
      const double got = open->length_vector();
      EXPECT_NEAR(got, length, 4 * n * eps * length) << "case " << k;
      worst_length = std::max(worst_length, std::fabs(got - length) / length);
    }
  }
  std::cout << rings << " polygons, " << lines << " polylines; largest relative difference: "
            << "length " << worst_length << ", area " << worst_area << "\n";
}

}  // namespace
}  // namespace vorozo
