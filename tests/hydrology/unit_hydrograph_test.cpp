// Unit hydrographs: the gamma law against scipy.stats.gamma, the other
// kinds on hand-worked shapes, the convolution against numpy.convolve, the
// discharge series, and the files written and read (numpy.fromfile reads
// the ordinates) with a table of malformed ones.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>

#include "core/error.hpp"
#include "hydrology/unit_hydrograph.hpp"
#include "hydrology_support.hpp"

namespace vorozo {
namespace {

using ::testing::HasSubstr;

// The ordinates in use, nb_ordinates of them.
std::vector<double> uh_in_use(const UNIT_HYDROGRAPH& uh) {
  // ordinates may be longer than nb_ordinates: a refused init sets the count to 0 and leaves the
  // old array standing. Checks on the result go through this cut so they don't compare stale or
  // unused entries.
  return std::vector<double>(uh.ordinates.begin(), uh.ordinates.begin() + uh.nb_ordinates);
}

// Splits on any white space, newlines included. The first token that does not parse as a number
// ends the reading without an error, so callers check the count before they index.
std::vector<double> numbers_from(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> out;
  for (double v; in >> v;) out.push_back(v);
  return out;
}

TEST(UnitHydrographInit, NormalisesTrimsAndReverses) {
  std::vector<double> values{0, 2, 1, 1, 0, 0};
  UNIT_HYDROGRAPH uh;
  uh.init_unit_hydrograph(values);
  // Only trailing zeros go. The leading zero is a delay of one step and counts, so the last
  // non-zero value at index 3 gives 4 ordinates.
  EXPECT_EQ(uh.nb_ordinates, 4);
  // The sum is 4, a power of two, so the quotients are exact and can be compared without a
  // tolerance.
  EXPECT_THAT(uh.ordinates, ::testing::ElementsAre(0, 0.5, 0.25, 0.25));
  EXPECT_THAT(uh.reversed_ordinates, ::testing::ElementsAre(0.25, 0.25, 0.5, 0));
  // The caller's values are divided in place, trailing zeros kept.
  EXPECT_THAT(values, ::testing::ElementsAre(0, 0.5, 0.25, 0.25, 0, 0));
}

TEST(UnitHydrographInit, SumsThatAreNotPositiveAndFiniteLeaveItEmpty) {
  const double inf = std::numeric_limits<double>::infinity();
  // The sums are 0, -2, NaN, infinity, an overflow to infinity (1e308 twice) and the 0 of an empty
  // vector.
  const std::vector<std::vector<double>> cases{{0, 0, 0}, {1, -3},        {std::nan(""), 1},
                                               {inf, 1},  {1e308, 1e308}, {}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c));
    UNIT_HYDROGRAPH uh;
    // A valid hydrograph goes in first, so that a refused one can be seen to reset the count
    // rather than find it already 0.
    std::vector<double> old{0.5, 0.5};
    uh.init_unit_hydrograph(old);
    std::vector<double> values = c;
    uh.init_unit_hydrograph(values);
    EXPECT_EQ(uh.nb_ordinates, 0);
    EXPECT_EQ(uh.ordinates.size(), 2U);  // the arrays stay as they were
    DISCRETE_VARIABLE rain;
    rain.values = {2, 4};
    // The arrays still hold {0.5, 0.5}, so the convolution has to go by nb_ordinates; going by the
    // array size it would return 1 at k = 1 and 3 at k = 2.
    for (int k = 0; k <= 4; ++k) EXPECT_EQ(uh.value_unit_hydrograph(k, rain), 0.0);
  }
  // Large values of both signs whose sum is tiny: dividing overflows.
  std::vector<double> values{1e308, -1e308, 1e-300};
  // Added in order, 1e308 and -1e308 cancel and leave 1e-300, a positive finite sum. A test of the
  // sum alone would let this through, yet 1e308 / 1e-300 is infinite, so the quotients need their
  // own test before any is stored.
  UNIT_HYDROGRAPH uh;
  uh.init_unit_hydrograph(values);
  EXPECT_EQ(uh.nb_ordinates, 0);
  EXPECT_THAT(values, ::testing::ElementsAre(1e308, -1e308, 1e-300));  // left alone
}

// One row of inputs for compute_unit_hydrograph and the normalised shape it should give. t is in
// hours for kinds 2 and 3 but in seconds for 5 and 6. nb is an input for kinds 5 and 6, and counts
// is the histogram of kind 4.
struct KindCase {
  const char* name;
  std::int32_t kind;
  double t;
  double p_or_n;
  double base;
  std::int32_t step;
  std::int32_t nb;
  std::vector<std::int32_t> counts;
  std::vector<double> expected;
};

TEST(UnitHydrographKinds, HandWorkedShapes) {
  // The 3 h triangle runs 1, 2, 3, 2, 1 over a sum of 9. Kinds 5 and 6 are differences of an
  // S-curve: with p = 2 over two steps S is 0.25 then 1, giving 0.25 and 0.75; the two-branch
  // curve passes 0.125, 0.5, 0.875 and 1. The smoothed {1, 4, 1} fits ends kept and a middle of (1
  // + 4 + 1) / 3 = 2, hence quarters. The last two rows expect an empty result, not an exception.
  const std::vector<KindCase> cases{
      {"symmetric triangle, 3 h",
       2,
       3,
       0,
       0,
       3600,
       0,
       {},
       {1. / 9, 2. / 9, 3. / 9, 2. / 9, 1. / 9}},
      {"symmetric triangle, step 0 taken as an hour", 2, 2, 0, 0, 0, 0, {}, {.25, .5, .25}},
      {"triangle rising 1 h, base 3 h", 3, 1, 0, 3, 3600, 0, {}, {2. / 3, 1. / 3}},
      {"triangle whose base is inside its rise", 3, 2, 0, 1, 3600, 0, {}, {1. / 3, 2. / 3}},
      {"histogram smoothed", 4, 0, 0, 0, 0, 0, {1, 4, 1}, {.25, .5, .25}},
      {"histogram of two, not smoothed", 4, 0, 0, 0, 0, 0, {3, 1}, {.75, .25}},
      {"power S-curve, p = 1", 5, 3 * 3600, 1, 0, 3600, 3, {}, {1. / 3, 1. / 3, 1. / 3}},
      {"power S-curve, p = 2", 5, 2 * 3600, 2, 0, 3600, 2, {}, {.25, .75}},
      {"two-branch S-curve", 6, 7200, 2, 0, 3600, 4, {}, {.125, .375, .375, .125}},
      {"no such kind", 7, 3, 2, 0, 3600, 4, {}, {}},
      {"triangle without a rise", 2, 0.5, 0, 0, 3600, 0, {}, {}},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    UNIT_HYDROGRAPH uh;
    uh.uh_type = c.kind;
    uh.time_parameter = c.t;
    uh.shape_exponent = c.p_or_n;
    uh.base_time = c.base;
    uh.time_step = c.step;
    uh.nb_ordinates = c.nb;
    uh.area_counts = c.counts;
    uh.compute_unit_hydrograph();
    const std::vector<double> got = uh_in_use(uh);
    // Fatal on purpose: the loop below indexes expected by the size of got.
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t j = 0; j < got.size(); ++j) EXPECT_NEAR(got[j], c.expected[j], 1e-15) << j;
    // The default hour is written back to the object, not just used in the calculation. The
    // histogram rows also have step 0 but are left out of this check.
    if (c.kind <= 3 && c.step == 0) {
      EXPECT_EQ(uh.time_step, 3600);
    }
  }
}

TEST(UnitHydrographKinds, LongShapesGrowTheBuffer) {
  UNIT_HYDROGRAPH uh;
  uh.uh_type = 4;
  // Equal counts stay equal under smoothing and none is zero, so nothing is trimmed and all 1500
  // remain.
  uh.area_counts.assign(1500, 2);
  uh.compute_unit_hydrograph();
  EXPECT_EQ(uh.nb_ordinates, 1500);
  // The same object is used again, so the second shape must replace the first and its count. A
  // rise of 800 steps gives 2 * 800 - 1 = 1599 ordinates.
  uh.uh_type = 2;
  uh.time_parameter = 800;
  uh.time_step = 3600;
  uh.compute_unit_hydrograph();
  EXPECT_EQ(uh.nb_ordinates, 1599);
  // Index 799 is step 800, the peak. The weights 1..800..1 sum to 800 * 800, so the peak is 800 /
  // 640000 = 0.00125.
  EXPECT_DOUBLE_EQ(uh.ordinates[799], 800.0 / (800.0 * 800.0));
}

TEST(UnitHydrographKinds, BadArguments) {
  // For the S-curve kinds a step of 0 is an error, unlike kinds 1 and 2, where it means an hour.
  for (const std::int32_t kind : {5, 6}) {
    for (const std::int32_t step : {0, -600}) {
      UNIT_HYDROGRAPH uh;
      uh.uh_type = kind;
      uh.time_parameter = 3600;
      uh.shape_exponent = 2;
      uh.nb_ordinates = 3;
      uh.time_step = step;
      EXPECT_THROW(uh.compute_unit_hydrograph(), ArgumentError) << kind << " " << step;
    }
  }
  // One short of the 1000 entries the gamma test below passes. This function takes its time in
  // seconds (7200), while time_parameter is in hours for kind 1.
  std::vector<double> short_buffer(999);
  EXPECT_THROW(gamma_unit_hydrograph_ordinates(short_buffer, 3, 7200, 3600), ArgumentError);
  UNIT_HYDROGRAPH huge;
  huge.uh_type = 2;
  // 1e12 hours at a 1 s step is 3.6e15 steps to the peak, far past what the 32-bit nb_ordinates
  // can count, so it has to throw before any such count is stored.
  huge.time_parameter = 1e12;
  huge.time_step = 1;
  EXPECT_THROW(huge.compute_unit_hydrograph(), ArgumentError);
}

// Prints, for shape n, mode T hours, step dt s and K kept steps: the gamma
// pdf at i dt / 3600 (i = 1..K), then cdf(K dt / 3600) and the bound
// h max(pdf), the bound of a right Riemann sum's error on a unimodal
// density.
constexpr const char* kGammaOracle = R"(
import sys
import numpy as np
from scipy.stats import gamma
n, T, dt, K = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
law = gamma(n, scale=T / (n - 1))
x = np.arange(1, K + 1) * dt / 3600.0
h = dt / 3600.0
print(' '.join(repr(float(v)) for v in law.pdf(x)))
print(repr(float(law.cdf(x[-1]))), repr(h * float(law.pdf(T))))
)";

// Checks the raw densities and the normalised ordinates against scipy point by point, then the
// stop rule, the area under the kept steps and the place of the peak.
TEST(UnitHydrographGamma, MatchesScipyGammaLaw) {
  struct Case {
    double n, t_hours;
    std::int32_t dt;
  };
  // The rows reach different ends of the stop rule. With n 2, T 100 h the density at 500 h is
  // still about 3.4e-4, so the limit of 500 steps ends it. With n 40, T 3 h the density at the
  // first quarter hour is around 1e-27, so without the minimum of 19 steps it would stop on the
  // rising side.
  for (const Case c : {Case{3, 2, 3600}, Case{2.5, 5, 1800}, Case{6, 1.5, 600}, Case{1.5, 10, 3600},
                       Case{2, 100, 3600}, Case{40, 3, 900}, Case{3, 4, 0}}) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " T " << c.t_hours << " dt " << c.dt);
    UNIT_HYDROGRAPH uh;
    uh.uh_type = 1;
    uh.shape_exponent = c.n;
    uh.time_parameter = c.t_hours;
    uh.time_step = c.dt;
    uh.compute_unit_hydrograph();
    // Repeats the default the class applies, because the free function and the oracle need the
    // real step.
    const std::int32_t dt = c.dt == 0 ? 3600 : c.dt;
    EXPECT_EQ(uh.time_step, dt);
    std::vector<double> raw(1000);
    gamma_unit_hydrograph_ordinates(raw, c.n, c.t_hours * 3600.0, dt);
    // raw starts as zeros and the kept densities are positive, so the first zero marks the end of
    // what was written.
    std::size_t kept = 0;
    while (kept < raw.size() && raw[kept] != 0.0) ++kept;
    // The stop rule: at least 19 steps, at most 500, the last the first from
    // 19 on at or below 1e-4 unless 500 ended it.
    ASSERT_GE(kept, 19U);
    ASSERT_LE(kept, 500U);
    // Index 18 is step 19, the first one allowed to stop the run. The last kept step is left out
    // because it is the one that may be at or below the threshold.
    for (std::size_t i = 18; i + 1 < kept; ++i) EXPECT_GT(raw[i], 1e-4) << i;
    if (kept < 500) {
      EXPECT_LE(raw[kept - 1], 1e-4);
    }
    ASSERT_EQ(static_cast<std::size_t>(uh.nb_ordinates), kept);

    // std::to_string keeps six decimals, which is exact for these n and T. A row needing more
    // digits would have scipy compute a slightly different law.
    const auto r =
        test::run_tool({test::python, "-c", kGammaOracle, std::to_string(c.n),
                        std::to_string(c.t_hours), std::to_string(dt), std::to_string(kept)},
                       "python3-scipy");
    const std::vector<double> out = numbers_from(r.output);
    // One density per kept step, then the cdf and the bound from the second printed line.
    ASSERT_EQ(out.size(), kept + 2);
    double pdf_sum = 0.0;
    for (std::size_t i = 0; i < kept; ++i) pdf_sum += out[i];
    double raw_sum = 0.0;
    for (std::size_t i = 0; i < kept; ++i) {
      // The ordinates are divided by the sum of the kept densities, not by the cdf, so the tail
      // cut off by the stop rule is spread over the kept steps.
      EXPECT_NEAR(uh.ordinates[i], out[i] / pdf_sum, 1e-12) << i;
      EXPECT_NEAR(raw[i], out[i], 1e-12 * std::max(1.0, out[i])) << i;
      raw_sum += raw[i];
    }
    // The densities are per hour, so the step must be in hours for the sum times h to compare with
    // the cdf.
    const double h = dt / 3600.0;
    const double riemann = raw_sum * h;
    const double cdf = out[kept];
    const double bound = out[kept + 1];
    std::printf(
        "gamma n %g T %g h dt %d: %zu steps, sum x h %.12f, cdf %.12f, |diff| %.3e <= %.3e\n", c.n,
        c.t_hours, dt, kept, riemann, cdf, std::fabs(riemann - cdf), bound);
    EXPECT_LE(std::fabs(riemann - cdf), bound);

    double total = 0.0;
    for (const double u : uh_in_use(uh)) total += u;
    EXPECT_NEAR(total, 1.0, 1e-14);
    const auto peak = std::max_element(uh.ordinates.begin(), uh.ordinates.end()) -
                      uh.ordinates.begin() + 1;  // the step, from 1
    // Each row here puts the mode on a whole step, e.g. 1.5 h at 600 s is step 9, so both bounds
    // agree and the peak is pinned exactly. A fractional mode would allow either neighbour.
    const double mode_step = c.t_hours * 3600.0 / dt;
    EXPECT_GE(peak, std::floor(mode_step));
    EXPECT_LE(peak, std::ceil(mode_step));
  }
}

TEST(UnitHydrographGamma, ShapeAtMostOneIsEmpty) {
  // The scale is T / (n - 1), which divides by zero at n = 1 and turns negative below it. Such
  // shapes give an empty hydrograph instead of an exception.
  for (const double n : {1.0, 0.5, 0.0, -2.0}) {
    UNIT_HYDROGRAPH uh;
    uh.uh_type = 1;
    uh.shape_exponent = n;
    uh.time_parameter = 3;
    uh.compute_unit_hydrograph();
    EXPECT_EQ(uh.nb_ordinates, 0) << n;
  }
}

// numpy.convolve(P, U), full, one value a line.
constexpr const char* kConvolveOracle = R"(
import sys
import numpy as np
p = np.fromfile(sys.argv[1], dtype='<f8')
u = np.fromfile(sys.argv[2], dtype='<f8')
print(' '.join(repr(float(v)) for v in np.convolve(p, u)))
)";

TEST(UnitHydrographConvolution, HandWorkedAndNumpyConvolve) {
  UNIT_HYDROGRAPH half;
  std::vector<double> v{0.5, 0.5};
  half.init_unit_hydrograph(v);
  DISCRETE_VARIABLE rain;
  rain.values = {2, 4};
  // With ordinates of one half: 0.5 * 2 = 1 at k = 1, 0.5 * 4 + 0.5 * 2 = 3 at k = 2, 0.5 * 4 = 2
  // at k = 3. Steps before 1 and after the last overlap give 0, negative k included.
  const double expected[] = {0, 0, 1, 3, 2, 0};  // k = -1..4
  for (int k = -1; k <= 4; ++k) EXPECT_EQ(half.value_unit_hydrograph(k, rain), expected[k + 1]);

  test::TempDir dir;
  std::mt19937 rng(89);
  std::uniform_real_distribution<double> value(0.0, 10.0);
  // Fewer ordinates than rain values, more, and as many, so that each end of the overlap gets cut
  // by either side.
  for (const auto& [n, count] :
       {std::pair{1, 7}, std::pair{5, 3}, std::pair{12, 40}, std::pair{30, 30}}) {
    SCOPED_TRACE(testing::Message() << n << " ordinates, " << count << " rain values");
    std::vector<double> u(static_cast<std::size_t>(n));
    for (double& x : u) x = value(rng);
    u.back() += 1.0;  // the last ordinate stays
    UNIT_HYDROGRAPH uh;
    uh.init_unit_hydrograph(u);
    ASSERT_EQ(uh.nb_ordinates, n);
    rain.values.assign(static_cast<std::size_t>(count), 0.0);
    for (double& x : rain.values) x = value(rng);
    test::write_file(dir / "p.bin", std::string(reinterpret_cast<const char*>(rain.values.data()),
                                                rain.values.size() * 8));
    // u is written after init_unit_hydrograph has divided it in place, so numpy convolves the same
    // normalised ordinates as the class.
    test::write_file(dir / "u.bin",
                     std::string(reinterpret_cast<const char*>(u.data()), u.size() * 8));
    const auto r = test::run_tool(
        {test::python, "-c", kConvolveOracle, dir / "p.bin", dir / "u.bin"}, "python3-numpy");
    const std::vector<double> q = numbers_from(r.output);
    ASSERT_EQ(q.size(), static_cast<std::size_t>(n + count - 1));
    // k counts from 1, so k matches q[k - 1]. k = 0 and k = n + count are the first steps outside
    // the full convolution on either side.
    EXPECT_EQ(uh.value_unit_hydrograph(0, rain), 0.0);
    for (int k = 1; k <= n + count - 1; ++k)
      EXPECT_NEAR(uh.value_unit_hydrograph(k, rain), q[static_cast<std::size_t>(k - 1)],
                  1e-13 * std::max(1.0, q[static_cast<std::size_t>(k - 1)]))
          << k;
    EXPECT_EQ(uh.value_unit_hydrograph(n + count, rain), 0.0);
  }
}

TEST(UnitHydrographSeries, DischargeOverAPeriod) {
  UNIT_HYDROGRAPH uh;
  std::vector<double> v{1, 2, 1};
  uh.init_unit_hydrograph(v);
  uh.time_step = 3600;
  uh.area_of_influence = 7.2;  // km²: 2 m³/s per mm/h
  DISCRETE_VARIABLE rain;
  rain.step = 3600;
  rain.start = test::date_at(2022, 5, 1);
  // The end is the time of the last value, not the close of its step: 0 h to 5 h holds six hourly
  // values.
  rain.end = test::date_at(2022, 5, 1, 5);
  rain.values = {4, 0, 8, 0, 0, 4};
  rain.count = 6;

  INTERVAL period;
  period.start = test::date_at(2022, 5, 1, 2);
  // For the period the end is exclusive: 2 h to 5 h is three steps, those at 2, 3 and 4 h.
  period.end = test::date_at(2022, 5, 1, 5);
  // The period starts at rain index 2, which is k = 3, hence the 3 + i below. The factor 2 is the
  // conversion from mm/h to m³/s for this area.
  const auto q = [&](int k) { return 2.0 * uh.value_unit_hydrograph(k, rain); };
  for (const bool extend : {false, true}) {
    SCOPED_TRACE(extend ? "extended" : "period only");
    const DISCRETE_VARIABLE d = uh.discharge_series_unit_hydrograph(rain, period, extend);
    // Extending adds nb_ordinates - 1 = 2 steps for the recession. Those steps use the whole rain
    // series: the 4 mm/h at 5 h, outside the period, gives 2 * 0.25 * 4 = 2 in the fourth value.
    const std::size_t m = extend ? 5 : 3;
    ASSERT_EQ(d.values.size(), m);
    EXPECT_EQ(d.count, static_cast<std::int32_t>(m));
    for (std::size_t i = 0; i < m; ++i) EXPECT_DOUBLE_EQ(d.values[i], q(3 + int(i))) << i;
    EXPECT_EQ(d.start.seconds, period.start.seconds);
    EXPECT_EQ(d.start.hour, 2);
    EXPECT_EQ(d.step, 3600);
    EXPECT_EQ(d.end.seconds, period.start.seconds + (std::int64_t(m) - 1) * 3600);
  }
  // Leaving out the last argument means no extension. The values are 6, 8 and 4, with the older
  // rain taking the later ordinates.
  EXPECT_EQ(uh.discharge_series_unit_hydrograph(rain, period).values,
            (std::vector<double>{2 * (0.25 * 8 + 0.5 * 0 + 0.25 * 4), 2 * (0.5 * 8 + 0.25 * 0),
                                 2 * (0.25 * 8)}));

  struct Refused {
    const char* name;
    std::int64_t start_shift, end_shift;
    std::int32_t step;
  };
  for (const Refused& c : {Refused{"starts before the rain", -3 * 3600, 0, 3600},
                           Refused{"ends after the rain", 0, 3600, 3600},
                           Refused{"rain on another step", 0, 0, 1800}}) {
    SCOPED_TRACE(c.name);
    INTERVAL p = period;
    // Only the seconds move and the calendar fields stay, so the refusal is expected from the
    // seconds alone. Three hours back from 2 h is one hour before the rain starts.
    p.start.seconds += c.start_shift;
    p.end.seconds += c.end_shift;
    DISCRETE_VARIABLE r = rain;
    r.step = c.step;
    // A refusal is an empty series with count 0, not an exception.
    EXPECT_EQ(uh.discharge_series_unit_hydrograph(r, p).count, 0);
    EXPECT_TRUE(uh.discharge_series_unit_hydrograph(r, p).values.empty());
  }
  INTERVAL empty = period;
  empty.end = empty.start;
  EXPECT_TRUE(uh.discharge_series_unit_hydrograph(rain, empty).values.empty());
  // A period of no steps still gets the two recession steps when extended.
  EXPECT_EQ(uh.discharge_series_unit_hydrograph(rain, empty, true).values.size(), 2U);
}

// The ordinates of a ".dat" file, as numpy.fromfile reads them.
constexpr const char* kFromFile = R"(
import sys
import numpy as np
print(' '.join(repr(float(v)) for v in np.fromfile(sys.argv[1], dtype='<f8')))
)";

UNIT_HYDROGRAPH gamma_hydrograph() {
  UNIT_HYDROGRAPH uh;
  uh.uh_type = 1;
  uh.shape_exponent = 3.5;
  uh.time_parameter = 2.0;
  uh.time_step = 1800;
  // 12.375 is 99 / 8, exact in binary, so the area can be compared with == after its trip through
  // the text header.
  uh.area_of_influence = 12.375;
  uh.compute_unit_hydrograph();
  return uh;
}

TEST(UnitHydrographFiles, WriteThenRead) {
  test::TempDir dir;
  const UNIT_HYDROGRAPH uh = gamma_hydrograph();
  uh.write_unit_hydrograph(dir.path());

  const std::string header = test::read_file(dir / "unit_hydro.hdr");
  EXPECT_THAT(header, HasSubstr("My UH Header"));
  // The superscript two has to be its two UTF-8 bytes, C2 B2. The next check rules out the single
  // Latin-1 byte B2.
  EXPECT_THAT(header, HasSubstr("[km\xC2\xB2]"));
  EXPECT_EQ(header.find("[km\xB2"), std::string::npos);
  for (const char* key : {"Type of UH", "NB", "Areas of influence", "Time step"})
    EXPECT_THAT(header, HasSubstr(key));
  EXPECT_LT(header.find("Type of UH"), header.find("NB"));
  EXPECT_LT(header.find("Areas of influence"), header.find("Time step"));

  const auto r =
      test::run_tool({test::python, "-c", kFromFile, dir / "unit_hydro.dat"}, "python3-numpy");
  // Equality is exact because the file holds raw doubles and Python's repr prints enough digits to
  // read the same double back.
  EXPECT_EQ(numbers_from(r.output), uh_in_use(uh));
  // The file has no header or padding: 8 bytes for each ordinate in use, whatever the length of
  // the array.
  EXPECT_EQ(test::read_file(dir / "unit_hydro.dat").size(),
            static_cast<std::size_t>(uh.nb_ordinates) * 8);

  UNIT_HYDROGRAPH back;
  back.read_unit_hydrograph(dir.path());
  EXPECT_EQ(back.uh_type, 1);
  EXPECT_EQ(back.nb_ordinates, uh.nb_ordinates);
  EXPECT_EQ(back.area_of_influence, 12.375);
  EXPECT_EQ(back.time_step, 1800);
  for (int j = 0; j < uh.nb_ordinates; ++j) {
    const auto i = static_cast<std::size_t>(j);
    EXPECT_NEAR(back.ordinates[i], uh.ordinates[i], 1e-15) << j;
    // The reversed array mirrors the full length of ordinates, so the index counts back from the
    // array size.
    EXPECT_EQ(back.reversed_ordinates[i], back.ordinates[uh.ordinates.size() - 1 - i]);
  }

  // The text for people: E22.15, one line an ordinate.
  UNIT_HYDROGRAPH quarters;
  std::vector<double> v{1, 2, 1};
  quarters.init_unit_hydrograph(v);
  quarters.write_unit_hydrograph(dir.path());
  // Each line is 22 characters with 15 decimals and a mantissa starting with 0, where printf's %E
  // would give 2.5E-01.
  EXPECT_EQ(test::read_file(dir / "unit_hydro.txt"),
            " 0.250000000000000E+00\n 0.500000000000000E+00\n 0.250000000000000E+00\n");
}

TEST(UnitHydrographFiles, MalformedOrMissing) {
  // The headers come from the writer itself, so each malformed row differs from a good file only
  // in the point it tests.
  const std::string good_header = [] {
    test::TempDir d;
    gamma_hydrograph().write_unit_hydrograph(d.path());
    return test::read_file(d / "unit_hydro.hdr");
  }();
  const auto with_nb = [&](std::int32_t nb) {
    test::TempDir d;
    UNIT_HYDROGRAPH uh = gamma_hydrograph();
    // Changed after the ordinates are computed, so only the NB written to the header is off.
    uh.nb_ordinates = nb;
    uh.write_unit_hydrograph(d.path());
    return test::read_file(d / "unit_hydro.hdr");
  };
  const std::string nb4 = with_nb(4);
  struct Case {
    const char* name;
    // nullopt means the file is not created; an empty string means a file that exists with no
    // bytes. The two fail differently, and only a missing file has a console line.
    std::optional<std::string> header, data;
    const char* file;     // the file the error names
    const char* message;  // the console line before it, if any
  };
  // 24 bytes are three doubles where NB asks for four. A negative NB is blamed on the header even
  // though data is present.
  const std::vector<Case> cases{
      {"a .dat shorter than NB values", nb4, std::string(24, '\0'), "unit_hydro.dat", nullptr},
      {"a .dat of no bytes", nb4, std::string(), "unit_hydro.dat", nullptr},
      {"a negative NB", with_nb(-2), std::string(16, '\0'), "unit_hydro.hdr", nullptr},
      {"no header", std::nullopt, std::string(32, '\0'), "unit_hydro.hdr",
       "Error: the header file of the UH is not present!"},
      {"no .dat", good_header, std::nullopt, "unit_hydro.dat",
       "Error: the .dat file of the UH is not present!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    if (c.header) test::write_file(dir / "unit_hydro.hdr", *c.header);
    if (c.data) test::write_file(dir / "unit_hydro.dat", *c.data);
    RecordingConsole console;
    // Declared after console, so it is destroyed first and never outlives the console it was
    // given.
    ScopedConsole use(console);
    UNIT_HYDROGRAPH uh;
    // The object starts with known contents, {0.25, 0.75} and an area of 5, so that a read failing
    // halfway would show below.
    std::vector<double> v{1, 3};
    uh.init_unit_hydrograph(v);
    uh.area_of_influence = 5;
    try {
      uh.read_unit_hydrograph(dir.path());
      // ADD_FAILURE records the failure without throwing, so the handler below does not swallow
      // it.
      ADD_FAILURE() << "read";
    } catch (const Error& e) {
      EXPECT_THAT(e.what(), HasSubstr(dir / c.file));
    }
    if (c.message) {
      EXPECT_EQ(console.transcript(), std::string(c.message) + "\n");
    }
    // Nothing changed.
    EXPECT_EQ(uh.nb_ordinates, 2);
    EXPECT_EQ(uh.area_of_influence, 5);
    EXPECT_EQ(uh.ordinates, (std::vector<double>{0.25, 0.75}));
  }

  RecordingConsole console;
  ScopedConsole use(console);
  test::TempDir dir;
  // A missing directory and a path that is a plain file are refused alike: each write puts one
  // line on the console and throws, hence the two equal lines below.
  EXPECT_THROW(gamma_hydrograph().write_unit_hydrograph(dir / "none"), IoError);
  test::write_file(dir / "plain", "x");
  EXPECT_THROW(gamma_hydrograph().write_unit_hydrograph(dir / "plain"), IoError);
  EXPECT_EQ(console.transcript(),
            "Error: the directory given to write the UH is wrong!\n"
            "Error: the directory given to write the UH is wrong!\n");
  // The writer must not create the directory it was given.
  EXPECT_FALSE(std::filesystem::exists(dir / "none"));
}

}  // namespace
}  // namespace vorozo
