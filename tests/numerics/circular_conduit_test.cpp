/*
 * Checks the conversion between depth and area in a partly filled circular pipe, and the friction
 * factors computed from a relative roughness k/D and a Reynolds number. The section tests run
 * through two helpers: by_depth turns a depth into area, perimeter and width, and by_area iterates
 * back to the depth and keeps the number of passes. The friction tests compare against fixed
 * values, against one another and against a Python script, while a recording console captures what
 * refused input prints.
 */
#include "numerics/circular_conduit.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using std::numbers::pi;

// The section function works through references, so one Section holds both its inputs and its
// results; passes stays 0 unless by_area sets it.
struct Section {
  double depth = 0.0, width = 0.0, perimeter = 0.0, area = 0.0;
  int passes = 0;
};

// Mode 1 reads the depth and fills in width, perimeter and area.
Section by_depth(double diameter, double depth) {
  Section s;
  s.depth = depth;
  circular_conduit_section(diameter, s.depth, s.width, s.perimeter, s.area, 1);
  return s;
}

// Mode 4 reads the area and overwrites the depth. The depth passed in is at most a first guess,
// used when from_depth is true and the depth is not 0.
Section by_area(double diameter, double area, std::optional<bool> from_depth = {},
                double depth = 0.0) {
  Section s;
  s.area = area;
  s.depth = depth;
  s.passes =
      circular_conduit_section(diameter, s.depth, s.width, s.perimeter, s.area, 4, from_depth);
  return s;
}

TEST(CircularConduit, SectionOfADepth) {
  struct Case {
    double depth, area, perimeter, width;
  };
  // Worked for D = 1, h = 0.25: cos theta = 1 - 0.25 / 0.5 = 0.5, so theta = pi / 3, the perimeter
  // is 2 * 0.5 * pi / 3 = pi / 3 and the width is sin(pi / 3) = sqrt(3) / 2.
  const Case cases[] = {
      {0.5, pi / 8, pi / 2, 1.0},
      {0.25, 0.153546, pi / 3, std::sqrt(3.0) / 2},
      {1.0, pi / 4, pi, 0.0},
      {0.0, 0.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    const Section s = by_depth(1.0, c.depth);
    // Looser than the other two because 0.153546 is rounded to six decimals.
    EXPECT_NEAR(s.area, c.area, 5e-7) << "depth " << c.depth;
    EXPECT_NEAR(s.perimeter, c.perimeter, 1e-12) << "depth " << c.depth;
    EXPECT_NEAR(s.width, c.width, 1e-12) << "depth " << c.depth;
  }
}

// A = R^2 (theta - sin theta cos theta), P = 2 R theta, B = 2 R sin theta,
// cos theta = 1 - h / R.
TEST(CircularConduit, SectionAgreesWithTheClosedForm) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> diameter(0.05, 5.0), fraction(0.0, 1.0);
  for (int n = 0; n < 500; ++n) {
    const double d = diameter(random), h = fraction(random) * d, r = d / 2;
    const double theta = std::acos(1 - h / r);
    const Section s = by_depth(d, h);
    // The tolerances grow with d * d for the area and with d for the lengths, so small and large
    // pipes are held to the same relative precision.
    EXPECT_NEAR(s.area, r * r * (theta - std::sin(theta) * std::cos(theta)), 1e-12 * d * d);
    EXPECT_NEAR(s.perimeter, 2 * r * theta, 1e-12 * d);
    EXPECT_NEAR(s.width, 2 * r * std::sin(theta), 1e-9 * d);
  }
}

TEST(CircularConduit, DepthOfAnArea) {
  // pi / 8 is the area at h = R, which is also the default starting depth, so a single pass is
  // enough.
  Section half = by_area(1.0, pi / 8);
  EXPECT_DOUBLE_EQ(half.depth, 0.5);
  EXPECT_EQ(half.passes, 1);
  EXPECT_DOUBLE_EQ(half.width, 1.0);
  EXPECT_DOUBLE_EQ(half.perimeter, pi / 2);

  const Section quarter = by_area(1.0, 0.153546212326);
  EXPECT_NEAR(quarter.depth, 0.25, 1e-8);
  EXPECT_EQ(quarter.passes, 4);
  EXPECT_EQ(quarter.area, 0.153546212326) << "the area is not changed";

  // An area at or above pi / 4 means a full pipe: depth D, no free width, the whole circumference.
  // NaN is expected to end there too.
  for (double full : {pi / 4, 1.0, std::nan("")}) {
    const Section s = by_area(1.0, full);
    EXPECT_EQ(s.depth, 1.0) << full;
    EXPECT_EQ(s.width, 0.0) << full;
    EXPECT_DOUBLE_EQ(s.perimeter, pi) << full;
  }
  // An empty pipe; a negative area is one too, where the bare iteration
  // would never meet its tolerance.
  for (double empty : {0.0, -0.1, -1e-300}) {
    // The guess of 0.4 must not survive in the result, and the area must come back as given, even
    // when negative.
    const Section s = by_area(1.0, empty, true, 0.4);
    EXPECT_EQ(s.depth, 0.0) << empty;
    EXPECT_EQ(s.width, 0.0) << empty;
    EXPECT_EQ(s.perimeter, 0.0) << empty;
    EXPECT_EQ(s.area, empty);
  }
}

TEST(CircularConduit, StartingDepth) {
  const double area = by_depth(2.0, 0.3).area;
  const Section from_radius = by_area(2.0, area);
  // A given depth of 0 still starts from the radius.
  const Section zero_given = by_area(2.0, area, true, 0.0);
  EXPECT_EQ(zero_given.passes, from_radius.passes);
  EXPECT_EQ(zero_given.depth, from_radius.depth);
  // A guess 1e-7 away from the answer has to save passes compared with starting at the radius,
  // 1.0.
  const Section near = by_area(2.0, area, true, 0.3000001);
  EXPECT_LT(near.passes, from_radius.passes);
  EXPECT_NEAR(near.depth, 0.3, 1e-8);
  // With the flag false the same good guess is ignored, so the count equals that of a start from
  // the radius.
  const Section flag_false = by_area(2.0, area, false, 0.3000001);
  EXPECT_EQ(flag_false.passes, from_radius.passes);
}

TEST(CircularConduit, InverseOfTheSectionOnRandomAreas) {
  std::mt19937_64 random(5);
  // The ends are left out because the area changes with depth at a rate equal to the width, which
  // vanishes at 0 and D; there the area hardly determines the depth.
  std::uniform_real_distribution<double> diameter(0.05, 5.0), fraction(1e-6, 1.0 - 1e-6);
  for (int n = 0; n < 2000; ++n) {
    const double d = diameter(random), h = fraction(random) * d;
    const Section s = by_area(d, by_depth(d, h).area);
    EXPECT_NEAR(s.depth, h, 1e-8 * std::max(d, 1.0)) << "D " << d << ", depth " << h;
    // Strictly below the limit, so a run that uses up its passes fails even if its depth happens
    // to be close.
    EXPECT_LT(s.passes, kMaxNewtonPasses) << "D " << d << ", depth " << h;
  }
}

TEST(CircularConduit, OtherModesChangeNothing) {
  for (int mode : {0, 2, 3, 5, -1}) {
    // Four different values, so that a swap shows up as well as a write.
    double depth = 1, width = 2, perimeter = 3, area = 4;
    circular_conduit_section(1.0, depth, width, perimeter, area, mode);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(perimeter, 3);
    EXPECT_EQ(area, 4);
  }
}

TEST(FrictionFactor, Regimes) {
  struct Case {
    double k_over_d, reynolds, lambda;
  };
  // The rows that share a k/D of 0.02 or 0.3 differ widely in Reynolds number yet expect one
  // factor: at those roughnesses it does not depend on the flow.
  const Case cases[] = {
      {0.001, 1e5, 0.0221837}, {0.02, 1e5, 0.0537427}, {0.02, 10.0, 0.0537427},
      {0.3, 1e5, 0.4998958},   {0.3, 3.0, 0.4998958},  {0.001, 5.0, 0.1},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(friction_factor_regimes(c.k_over_d, c.reynolds), c.lambda, 5e-8)
        << c.k_over_d << " " << c.reynolds;
  }
  // The blend between c = 0.9 and 1 joins its neighbours.
  EXPECT_NEAR(friction_factor_regimes(0.225, 1e5), friction_factor_regimes(0.2249999999, 1e5),
              1e-9);
  // k/D = 0.25 is where c = 4 k/D reaches 1; from there to 0.3 the factor stays constant.
  EXPECT_NEAR(friction_factor_regimes(0.25, 1e5), friction_factor_regimes(0.3, 1e5), 1e-12);
}

TEST(FrictionFactor, Colebrook) {
  int passes = 0;
  EXPECT_NEAR(friction_factor_colebrook(0.001, 1e5, &passes), 0.0221745, 5e-8);
  // Pins the speed of convergence, so a change to the starting value or the stopping test shows up
  // here.
  EXPECT_EQ(passes, 5);
  EXPECT_NEAR(friction_factor_colebrook(0.0, 1e5), 0.0179898, 5e-8);
}

TEST(FrictionFactor, ColebrookAgreesWithScipyRootFinding) {
  ASSERT_EQ(access(test::python, X_OK), 0)
      << test::python << " is missing: Debian's python3 with python3-scipy is needed";
  std::vector<std::pair<double, double>> cases;
  for (double kd : {0.0, 1e-6, 1e-4, 1e-3, 0.005, 0.0125, 0.03, 0.05}) {
    for (double re = 2e3; re <= 1.0001e8; re *= std::sqrt(10.0)) cases.emplace_back(kd, re);
  }
  test::TempDir dir;
  std::ostringstream in;
  // 17 significant digits let a double survive the trip through text unchanged, so both sides
  // solve the same problem.
  in.precision(17);
  for (const auto& [kd, re] : cases) in << kd << " " << re << "\n";
  test::write_file(dir / "cases.in", in.str());
  const ProgramResult r =
      test::tool_result({test::python, std::string(VOROZO_TEST_DATA) + "/colebrook_brentq.py",
                         dir / "cases.in", dir / "cases.out"},
                        "python3-scipy");
  ASSERT_EQ(r.exit_status, 0) << r.output;
  std::istringstream out(test::read_file(dir / "cases.out"));
  for (const auto& [kd, re] : cases) {
    double want = 0.0;
    // Results are matched to cases by position alone; output that is too short stops the test
    // here.
    ASSERT_TRUE(out >> want);
    int passes = 0;
    const double got = friction_factor_colebrook(kd, re, &passes);
    EXPECT_NEAR(got, want, 1e-9 * want) << "k/D " << kd << ", Re " << re;
    EXPECT_LE(passes, 7) << "k/D " << kd << ", Re " << re;
  }
}

TEST(FrictionFactor, CheckedRegimes) {
  RecordingConsole recorder;
  ScopedConsole scope(recorder);
  for (double kd : {0.0, 0.001, 0.0125}) {
    // The laminar law 64 / Re gives 64 / 500 = 0.128, whatever the roughness among these three.
    EXPECT_NEAR(friction_factor_regimes_checked(kd, 500.0), 0.128, 1e-15) << kd;
  }
  // Already below the laminar 64 / 900 = 0.0711; from 1000 on the result is exactly the Colebrook
  // one.
  EXPECT_NEAR(friction_factor_regimes_checked(0.001, 900.0), 0.0683500, 5e-8);
  EXPECT_EQ(friction_factor_regimes_checked(0.001, 1000.0), friction_factor_colebrook(0.001, 1e3));
  EXPECT_EQ(friction_factor_regimes_checked(0.001, 1e5), friction_factor_colebrook(0.001, 1e5));
  EXPECT_EQ(friction_factor_regimes_checked(0.02, 500.0), friction_factor_regimes(0.02, 500.0));
  // Zero flow gives 0 without a message; only negative input is reported below.
  EXPECT_EQ(friction_factor_regimes_checked(0.001, 0.0), 0.0);
  EXPECT_EQ(recorder.transcript(), "");
  EXPECT_EQ(recorder.answer_requests(), 0u);

  // Reported, then a pause that "no input" ends.
  EXPECT_EQ(friction_factor_regimes_checked(-1.0, 1e5), 0.0);
  EXPECT_EQ(friction_factor_regimes_checked(0.001, -5.0), 0.0);
  EXPECT_EQ(recorder.transcript(),
            "Valeurs de k_sur_D or de reynold inférieure à 0\n"
            "Valeurs de k_sur_D or de reynold inférieure à 0\n");
  EXPECT_EQ(recorder.answer_requests(), 2u);
}

}  // namespace
}  // namespace vorozo
