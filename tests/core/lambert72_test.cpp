// Lambert 72 against PROJ's cct: the same conic (PROJ's lcc has no rotation
// term, so the rotation becomes the central meridian lon_0 = lambda0 +
// alpha / n) followed by PROJ's standard Molodensky step with the same five
// parameters.
#include "core/lambert72.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/lambert72_cct.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::Point;
using test::run_cct;

// Lambert 72 points over Belgium and a few hundred kilometres around it.
std::vector<Point> lambert_points() {
  std::vector<Point> points;
  // The grid runs from -200000 to about 500000 in x and from -200000 to about 450000 in y, 60 x 60
  // = 3600 points. It reaches well outside Belgium on purpose of the bounds below, which must hold
  // there too.
  for (int i = 0; i < 60; ++i) {
    for (int j = 0; j < 60; ++j) {
      points.push_back({-200000.0 + i * 11864.4, -200000.0 + j * 11016.9});
    }
  }
  return points;
}

// The same area in WGS84 degrees.
std::vector<Point> geographic_points() {
  std::vector<Point> points;
  // Longitude goes first in a Point, latitude second. The last point lies near 8.64 degrees east
  // and 53.65 degrees north, since 0.5 + 59 * 0.1379 = 8.6361 and 48 + 59 * 0.0957 = 53.6463.
  for (int i = 0; i < 60; ++i) {
    for (int j = 0; j < 60; ++j) points.push_back({0.5 + i * 0.1379, 48.0 + j * 0.0957});
  }
  return points;
}

TEST(Lambert72, PublishedExample) {
  double lon = 0.0, lat = 0.0;
  lambert72_to_wgs84(150000.0, 170000.0, lon, lat);
  EXPECT_NEAR(lon, 4.368753, 1e-6);
  EXPECT_NEAR(lat, 50.840413, 1e-6);
  double x = 0.0, y = 0.0;
  // The way back starts from the computed longitude and latitude, not from the six printed
  // decimals: a millionth of a degree is already about 0.1 m on the ground and would break the 5
  // mm bound.
  wgs84_to_lambert72(lon, lat, x, y);
  EXPECT_LT(std::hypot(x - 150000.0, y - 170000.0), 0.005);
}

TEST(Lambert72, ToWgs84AgreesWithProj) {
  const std::vector<Point> points = lambert_points();
  const std::vector<Point> proj = run_cct(points, false);
  // The loop indexes both vectors with the same k, so a short or failed cct run has to end the
  // test here.
  ASSERT_EQ(proj.size(), points.size());
  double worst = 0.0;
  Point where{};
  for (std::size_t k = 0; k < points.size(); ++k) {
    double lon = 0.0, lat = 0.0;
    lambert72_to_wgs84(points[k].a, points[k].b, lon, lat);
    // The larger of the two angular differences, in degrees; it is not a distance on the ground.
    const double diff = std::max(std::fabs(lon - proj[k].a), std::fabs(lat - proj[k].b));
    if (diff > worst) {
      worst = diff;
      where = points[k];
    }
  }
  std::printf(
      "lambert72_to_wgs84 vs PROJ over %zu points: largest difference %.3g degrees"
      " at (%.1f, %.1f)\n",
      points.size(), worst, where.a, where.b);
  // A ten-millionth of a degree is about 11 mm along a meridian, close to the 0.01 m allowed in
  // the other direction.
  EXPECT_LT(worst, 1e-7);
}

TEST(Lambert72, FromWgs84AgreesWithProj) {
  const std::vector<Point> points = geographic_points();
  const std::vector<Point> proj = run_cct(points, true);
  ASSERT_EQ(proj.size(), points.size());
  double worst = 0.0;
  Point where{};
  for (std::size_t k = 0; k < points.size(); ++k) {
    double x = 0.0, y = 0.0;
    wgs84_to_lambert72(points[k].a, points[k].b, x, y);
    // Both axes are in metres here, so the difference is a plain distance.
    const double diff = std::hypot(x - proj[k].a, y - proj[k].b);
    if (diff > worst) {
      worst = diff;
      where = points[k];
    }
  }
  std::printf(
      "wgs84_to_lambert72 vs PROJ over %zu points: largest difference %.3g m"
      " at (%.4f, %.4f)\n",
      points.size(), worst, where.a, where.b);
  EXPECT_LT(worst, 0.01);
}

// This needs no PROJ run: it shows only that the two conversions undo each other, while the
// comparisons above tie each of them to outside values.
TEST(Lambert72, RoundTripStaysWithinFiveMillimetres) {
  double worst = 0.0;
  for (const Point& p : lambert_points()) {
    double lon = 0.0, lat = 0.0, x = 0.0, y = 0.0;
    lambert72_to_wgs84(p.a, p.b, lon, lat);
    wgs84_to_lambert72(lon, lat, x, y);
    worst = std::max(worst, std::hypot(x - p.a, y - p.b));
  }
  std::printf("Lambert 72 round trip over %zu points: largest difference %.2f mm\n",
              lambert_points().size(), worst * 1000.0);
  EXPECT_LT(worst, 0.005);
}

TEST(Lambert72, NotANumberGivesNotANumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double lon = 0.0, lat = 0.0;
  lambert72_to_wgs84(nan, 170000.0, lon, lat);  // must return, not loop
  EXPECT_TRUE(std::isnan(lon));
  EXPECT_TRUE(std::isnan(lat));
  lambert72_to_wgs84(150000.0, nan, lon, lat);
  EXPECT_TRUE(std::isnan(lat));
  double x = 0.0, y = 0.0;
  wgs84_to_lambert72(nan, nan, x, y);
  EXPECT_TRUE(std::isnan(x));
  EXPECT_TRUE(std::isnan(y));
}

}  // namespace
}  // namespace vorozo
