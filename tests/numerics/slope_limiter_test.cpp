#include "numerics/slope_limiter.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "core/console.hpp"

namespace vorozo {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(SlopeLimiter, ValuesByCode) {
  struct Case {
    int code;
    double u_a, u_c, u_b;
    std::optional<double> k;
    double slope;
  };
  const Case cases[] = {
      // A straight line: every limiter keeps the slope but 7.
      {1, 0, 1, 2, {}, 2},
      {2, 0, 1, 2, {}, 2},
      {3, 0, 1, 2, {}, 2},
      {4, 0, 1, 2, {}, 2},
      {5, 0, 1, 2, {}, 2},
      {6, 0, 1, 2, {}, 2},
      {7, 0, 1, 2, {}, 1.5},
      {8, 0, 1, 2, {}, 0},
      {-1, 0, 1, 2, {}, 0},
      // A bend.
      {1, 0, 0.5, 2, {}, 1},
      {2, 0, 0.5, 2, {}, 1},
      {3, 0, 0.5, 2, {}, 4.0 / 3},
      {4, 0, 0.5, 2, {}, 1.5},
      {5, 0, 0.5, 2, {}, 1.2},
      {6, 0, 0.5, 2, {}, 1},
      {7, 0, 0.5, 2, {}, 10.0 / 11},
      {5, 0, 0.5, 2, 10.0, 1.200048},
      {6, 0, 0.5, 2, 10.0, 1.999001},
      {7, 0, 0.5, 2, 10.0, 1.997008},
      // A local extremum: Δmin = 0.
      {1, 0, 3, 2, {}, 0},
      {2, 0, 3, 2, {}, 0},
      {3, 0, 3, 2, {}, 0},
      {4, 0, 3, 2, {}, 0},
      {5, 0, 3, 2, {}, 0},
      {6, 0, 3, 2, {}, 0},
      {7, 0, 3, 2, {}, 0},
      // ... softened by K: eps / (1 + 2 eps), w / (Δ0 + w), w / (2 Δ0² + w).
      {5, 0, 3, 2, 10.0, 2 * 1e-4 / (1 + 2e-4)},
      {6, 0, 3, 2, 1.0, 2 * 1.0 / (1 + 1.0)},
      {7, 0, 3, 2, 1.0, 2 * 1.0 / (2 + 1.0)},
      // Equal sides, and a NaN side.
      {3, 1, 5, 1, {}, 0},
      {3, kNan, 5, 1, {}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(
        compute_limited_slope(static_cast<std::int8_t>(c.code), c.u_a, c.u_c, c.u_b, 1.0, 1.0, c.k),
        c.slope, 5e-7)
        << "code " << c.code << ", " << c.u_a << " " << c.u_c << " " << c.u_b;
  }
}

TEST(SlopeLimiter, CellSizeAndSpacingPlayTheirOwnParts) {
  // d = (u_b - u_a) / spacing; the face increment scales with the cell size.
  EXPECT_DOUBLE_EQ(compute_limited_slope(1, 0, 1, 2, 2.0, 2.0), 1.0);
  EXPECT_DOUBLE_EQ(compute_limited_slope(1, 0, 1, 2, 1.0, 2.0), 1.0);
  EXPECT_DOUBLE_EQ(compute_limited_slope(1, 0, 1, 2, 4.0, 2.0), 0.5);
  // Decreasing values keep the sign of the slope.
  EXPECT_DOUBLE_EQ(compute_limited_slope(4, 2, 1.5, 0, 1.0, 1.0), -1.5);
}

TEST(SlopeLimiter, CodeZeroWritesItsNoteOnlyWhenThereIsASlope) {
  RecordingConsole recorder;
  ScopedConsole scope(recorder);
  EXPECT_EQ(compute_limited_slope(0, 1, 2, 1, 1.0, 1.0), 0.0);
  EXPECT_EQ(compute_limited_slope(8, 0, 1, 2, 1.0, 1.0), 0.0);
  EXPECT_EQ(recorder.transcript(), "");
  EXPECT_EQ(compute_limited_slope(0, 0, 1, 2, 1.0, 1.0), 0.0);
  EXPECT_EQ(recorder.transcript(),
            "En l absence de limiteur et pour un eclt selon une direction preferentielle, le code "
            "Quor00 ne retrombe pas sur l ancien code\n"
            "car l ancien code impose une pente nulle aux noeuds voisins des bords CL et pas le "
            "nouveau code.\n"
            "Si limitation, ne pose pas de soucis car la limitation revient justement a imposer "
            "une pente nulle dans ce cas.\n");
}

// The inline path gives the bits of the general one: ties between the
// sides and the face (phi exactly 1), zeros, signed zeros, subnormals,
// NaNs and infinities, then a random sweep with many exact ties.
TEST(SlopeLimiter, InlinePathGivesTheSameBits) {
  RecordingConsole recorder;
  ScopedConsole scope(recorder);
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kTiny = std::numeric_limits<double>::denorm_min();
  constexpr double kHuge = std::numeric_limits<double>::max();
  const double values[] = {0.0,   -0.0,  1.0,    -1.0, 0.5,   2.0,  3.0, 1e-300, -1e-300,
                           kTiny, kHuge, -kHuge, kInf, -kInf, kNan, 0.1, 0.3,    1.0 + 1e-16};
  const double sizes[] = {1.0, 5.0, 0.0, 1e-300, kInf, kNan, -2.0};
  const auto same = [&](int code, double ua, double uc, double ub, double size, double spacing,
                        double k) {
    const auto c = static_cast<std::int8_t>(code);
    const double general = compute_limited_slope(c, ua, uc, ub, size, spacing, k);
    const double fast = limited_slope_inline(c, ua, uc, ub, size, spacing, k);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(general))
        << "code " << code << ": " << ua << " " << uc << " " << ub << ", size " << size
        << ", spacing " << spacing << ": " << fast << " against " << general;
  };
  for (const int code : {1, 3, 8}) {
    for (const double ua : values) {
      for (const double uc : values) {
        for (const double ub : values) {
          for (const double size : sizes) {
            same(code, ua, uc, ub, size, size, 0);
            same(code, ua, uc, ub, size, 1.0, 0);
          }
        }
      }
    }
  }
  // A straight line ties both sides with the face: the slope is kept whole.
  EXPECT_EQ(limited_slope_inline(1, 0.0, 1.0, 2.0, 1.0, 1.0, 0.0), 2.0);
  std::mt19937_64 random(67);
  std::uniform_real_distribution<double> real(-2.0, 2.0);
  std::uniform_int_distribution<int> level(-4, 4);
  for (int n = 0; n < 200000; ++n) {
    // Levels on a grid of quarters make ties frequent; reals the rest.
    const bool grid = n % 2 == 0;
    const auto pick = [&] { return grid ? 0.25 * level(random) : real(random); };
    const double ua = pick();
    const double uc = pick();
    const double ub = pick();
    same(1, ua, uc, ub, 5.0, 5.0, 0.0);
    same(1, ua, uc, ub, 2.0, 0.5, 0.0);
  }
}

}  // namespace
}  // namespace vorozo
