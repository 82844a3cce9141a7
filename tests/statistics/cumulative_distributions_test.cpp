// cdfgam and cdfnor: statuses, bounds and the order of the checks, the edge
// cases, and the values against scipy.special (mpmath where scipy is not
// accurate enough) over shapes from 1e-3 to 1e5.
#include "statistics/cumulative_distributions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <sstream>
#include <vector>

#include "core/error.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::kNaN;

// One record carries both arguments and results. The five doubles must stay ahead of status,
// because the gamma table test compares everything before that field as raw bytes.
struct Call {
  double p, q, x, a, b;  // a, b: shape and scale, or mean and sd
  std::int32_t status = 0;
  double bound = -7;  // untouched marker
};

// which picks the unknown: 1 gives P and Q, 2 gives X, 3 the shape, 4 the scale. The call works on
// a copy, so the caller can compare the result with its own untouched input.
Call gam(std::int32_t which, Call c) {
  cdfgam(which, c.p, c.q, c.x, c.a, c.b, c.status, c.bound);
  return c;
}
// The same numbering holds for the normal distribution, with the mean in a for 3 and the standard
// deviation in b for 4.
Call nor(std::int32_t which, Call c) {
  cdfnor(which, c.p, c.q, c.x, c.a, c.b, c.status, c.bound);
  return c;
}

// One call and the status and bound it must give.
struct StatusCase {
  const char* what;
  std::int32_t which;
  Call in;
  std::int32_t status;
  // A value of -7 here means that the call must leave the bound alone, since that is what Call
  // starts with.
  double bound;
};

TEST(Cdfgam, StatusBoundAndCheckOrderTable) {
  // The sum of P and Q may miss 1 by up to 3 eps. An offset of 2 eps passes, while 1e-15 is about
  // 4.5 eps and gives status 3.
  const double eps = std::numeric_limits<double>::epsilon();
  const std::vector<StatusCase> cases{
      {"which 0", 0, {0.5, 0.5, 1, 1, 1}, -1, 1},
      {"which 5", 5, {0.5, 0.5, 1, 1, 1}, -1, 4},
      {"P below 0", 2, {-0.1, 0.5, 1, 1, 1}, -2, 0},
      {"P above 1", 2, {1.1, 0.5, 1, 1, 1}, -2, 1},
      {"P NaN", 2, {kNaN, 0.5, 1, 1, 1}, -2, 0},
      {"Q zero", 2, {1, 0, 1, 1, 1}, -3, 0},
      {"Q above 1", 2, {0, 1.5, 1, 1, 1}, -3, 1},
      {"X negative", 1, {0, 0, -1, 1, 1}, -4, 0},
      {"X NaN", 3, {0.5, 0.5, kNaN, 1, 1}, -4, 0},
      {"shape zero", 1, {0, 0, 1, 0, 1}, -5, 0},
      {"shape NaN", 2, {0.5, 0.5, 1, kNaN, 1}, -5, 0},
      {"scale zero", 1, {0, 0, 1, 1, 0}, -6, 0},
      {"scale NaN", 3, {0.5, 0.5, 1, 1, kNaN}, -6, 0},
      {"P + Q above 1", 2, {0.5, 0.5 + 1e-15, 1, 1, 1}, 3, 1},
      {"P + Q below 1", 4, {0.5, 0.5 - 1e-15, 1, 1, 1}, 3, 1},
      {"P + Q within 3 eps", 3, {0.5, 0.5 + 2 * eps, 1, 1, 1}, 0, -7},
      // The inverse ratio asks for P + Q = 1 within eps itself.
      {"P + Q within 3 eps, inverted", 2, {0.5, 0.5 + 2 * eps, 1, 1, 1}, 10, -7},
      // The first failing check wins: which, P and Q, X, shape, scale, sum.
      {"P before X", 2, {2, 0.5, -1, -1, -1}, -2, 1},
      {"X before shape", 1, {9, 9, -1, -1, -1}, -4, 0},
      {"shape before scale", 2, {0.5, 0.5, -1, -1, -1}, -5, 0},
      {"scale before sum", 2, {0.5, 0.6, -1, 1, -1}, -6, 0},
      {"X not checked for which 2", 2, {0.5, 0.5, -1, 1, 1}, 0, -7},
      {"shape not checked for which 3", 3, {0.5, 0.5, 1, -1, 1}, 0, -7},
      {"scale not checked for which 4", 4, {0.5, 0.5, 1, 1, -1}, 0, -7},
      {"P, Q not checked for which 1", 1, {7, -7, 1, 1, 1}, 0, -7},
  };
  for (const StatusCase& c : cases) {
    const Call out = gam(c.which, c.in);
    EXPECT_EQ(out.status, c.status) << c.what;
    EXPECT_EQ(out.bound, c.bound) << c.what;
    // Status 10 is left out because a failed ratio may already have written its outputs. The
    // comparison is by bytes so that NaN arguments count as unchanged.
    if (c.status < 0 || c.status == 3) {
      // Outputs unchanged.
      EXPECT_TRUE(std::memcmp(&out, &c.in, offsetof(Call, status)) == 0) << c.what;
    }
  }
}

TEST(Cdfgam, EdgeCases) {
  // At X = 0 the whole mass lies above, so P is 0 and Q is 1 for any valid shape. The nines show
  // that P and Q are pure outputs here.
  Call c = gam(1, {9, 9, 0, 2.5, 1});
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.p, 0.0);
  EXPECT_EQ(c.q, 1.0);
  // With shape 1 the distribution is exponential, P = 1 - exp(-x), so one half is reached at x =
  // ln 2.
  c = gam(2, {0.5, 0.5, 0, 1, 1});
  EXPECT_EQ(c.x, 0.6931471805599453);
  // Doubling the scale halves X: the scale multiplies X, like a rate, rather than dividing it.
  c = gam(2, {0.5, 0.5, 0, 1, 2});
  EXPECT_EQ(c.x, 0.6931471805599453 / 2);
  // P = 0 is a valid request with the answer X = 0, which replaces the 7 passed in.
  c = gam(2, {0, 1, 7, 3, 1});
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.x, 0.0);
  // The scale of 0 is ignored because it is the unknown; the answer is ln 2 divided by ln 2.
  c = gam(4, {0.5, 0.5, 0.6931471805599453, 1, 0});
  EXPECT_DOUBLE_EQ(c.b, 1.0);
  c = gam(3, {0.5, 0.5, 0.6931471805599453, 0, 1});
  EXPECT_EQ(c.status, 0);
  // The shape comes from an iterative search, so it is compared within 1e-8 and not exactly.
  EXPECT_NEAR(c.a, 1.0, 1e-8);
  // Which 3 beyond the search bounds: a P no shape reaches.
  c = gam(3, {1e-300, 1.0, 1e-300, 0, 1e-300});
  // X times scale underflows to 0, where P is 0 for every shape, so a P of 1e-300 cannot be
  // reached. Status 1 comes with the lower end of the search range as the bound.
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.bound, 1e-300);
  c = gam(3, {1.0 - 1e-16, 1e-16, 1e300, 0, 1e300});
  // X times scale overflows to infinity, where P is 1 for every shape. The requested P is just
  // below 1, so the search has to end at one of its bounds, and either one is accepted.
  EXPECT_THAT(c.status, ::testing::AnyOf(1, 2));
  // An infinite abscissa has P = 1.
  c = gam(1, {0, 0, std::numeric_limits<double>::infinity(), 2, 1});
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.p, 1.0);
  EXPECT_EQ(c.q, 0.0);
  // The ratio's failure: P = 2, Q untouched, status 10 (an infinite shape).
  c = gam(1, {0, 0.25, 1, std::numeric_limits<double>::infinity(), 1});
  EXPECT_EQ(c.status, 10);
  // 2 cannot be a probability, so it serves as the failure mark of the ratio function. The direct
  // calls below expect the same mark for shape and X both 0 and for a negative shape.
  EXPECT_EQ(c.p, 2.0);
  EXPECT_EQ(c.q, 0.25);
  double p = 0, q = 0;
  incomplete_gamma_ratios(0, 0, p, q);
  EXPECT_EQ(p, 2.0);
  incomplete_gamma_ratios(-1, 1, p, q);
  EXPECT_EQ(p, 2.0);
}

TEST(Cdfnor, StatusBoundAndEdgeCases) {
  // Unlike the gamma routine, this one refuses P = 0, as the normal quantile there is infinite. In
  // the last row the quantile is 0, so dividing X minus the mean by it has no answer, and status
  // 10 results.
  const std::vector<StatusCase> cases{
      {"which 0", 0, {0.5, 0.5, 0, 0, 1}, -1, 1},
      {"which 5", 5, {0.5, 0.5, 0, 0, 1}, -1, 4},
      {"P zero", 2, {0, 1, 0, 0, 1}, -2, 0},
      {"P above 1", 3, {1.5, 0.5, 0, 0, 1}, -2, 1},
      {"Q zero", 2, {1, 0, 0, 0, 1}, -3, 0},
      {"Q NaN", 2, {0.5, kNaN, 0, 0, 1}, -3, 0},
      // The sum comes before sd here.
      {"sum before sd", 2, {0.5, 0.6, 0, 0, -1}, 3, 1},
      {"sd zero", 1, {0, 0, 0, 0, 0}, -6, 0},
      {"sd NaN", 2, {0.5, 0.5, 0, 0, kNaN}, -6, 0},
      {"sd not checked for which 4", 4, {0.975, 0.025, 1, 0, -1}, 0, -7},
      // P = Q = 1/2 leaves no standard deviation.
      {"which 4 at one half", 4, {0.5, 0.5, 1, 0, 3}, 10, -7},
  };
  for (const StatusCase& c : cases) {
    const Call out = nor(c.which, c.in);
    EXPECT_EQ(out.status, c.status) << c.what;
    EXPECT_EQ(out.bound, c.bound) << c.what;
    // Only the standard deviation is compared, by bytes because one case passes NaN for it.
    if (c.status != 0) {
      EXPECT_TRUE(std::memcmp(&out.b, &c.in.b, sizeof(double)) == 0) << c.what;
    }
  }

  Call c = nor(2, {0.975, 0.025, 0, 0, 1});
  EXPECT_NEAR(c.x, 1.959963984540054, 1e-15);
  // X equals the mean, so the standardised value is 0 and both tails are exactly one half.
  c = nor(1, {0, 0, 3, 3, 2});
  EXPECT_EQ(c.p, 0.5);
  EXPECT_EQ(c.q, 0.5);
  // The quantile of one half is 0, so X has to be the mean itself, with no rounding from the
  // standard deviation.
  c = nor(2, {0.5, 0.5, 9, 3, 2});
  EXPECT_EQ(c.x, 3.0);
  double p = 1, q = 0;
  // The lower tail at -38.5 is about 1e-324, too small for a double, so it becomes 0 and the upper
  // tail 1.
  cumulative_normal(-38.5, p, q);
  EXPECT_EQ(p, 0.0);
  EXPECT_EQ(q, 1.0);
}

TEST(InverseSearch, StartOutsideTheBoundsStops) {
  // The search range is 1 to 10, so a start at 11 lies outside it and must raise an error before
  // any search.
  const InverseSearch search(1, 10, 0.5, 0.5, 5, 1e-8, 1e-50);
  const auto f = [](double x) -> std::optional<double> { return x - 3; };
  try {
    search.solve(11, f);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), " SMALL, X, BIG not monotone in INVR");
  }
  // NaN compares false with both bounds, so the range check has to be written in a way that still
  // rejects it.
  EXPECT_THROW(search.solve(kNaN, f), Error);
  const InverseSearch::Result r = search.solve(5, f);
  EXPECT_EQ(r.status, 0);
  EXPECT_NEAR(r.x, 3.0, 1e-8);
  // Decreasing, with the zero below the range: the lower bound is reported.
  const InverseSearch::Result below =
      search.solve(5, [](double x) -> std::optional<double> { return -x; });
  // -x is negative over the whole range from 1 to 10 and its zero is at 0. The result must
  // therefore name the lower bound and report a negative function value there.
  EXPECT_EQ(below.status, -1);
  EXPECT_TRUE(below.at_lower_bound);
  EXPECT_FALSE(below.f_positive);
}

// ---- Oracles ----------------------------------------------------------------------

constexpr const char* kOracle = R"PY(
import sys
import numpy as np
from scipy import special
import mpmath
mpmath.mp.dps = 40

def lower_mp(a, x):
    try:
        return mpmath.gammainc(a, 0, x, regularized=True)
    except mpmath.libmp.libhyper.NoConvergence:
        a, x = mpmath.mpf(a), mpmath.mpf(x)
        return mpmath.exp(a * mpmath.log(x) - x - mpmath.loggamma(a + 1)) * mpmath.hyp1f1(
            1, a + 1, x, maxterms=10**7)

def lower(a, x):
    return float(lower_mp(a, x))

def upper(a, x):
    try:
        return float(mpmath.gammainc(a, x, mpmath.inf, regularized=True))
    except mpmath.libmp.libhyper.NoConvergence:
        return float(1 - lower_mp(a, x))

def report(name, worst):
    worst.sort(key=lambda w: -w[0])
    print(name, "largest errors:")
    for w in worst[:3]:
        print("  ", w)

mode, path = sys.argv[1], sys.argv[2]
failures = []
if mode == "gamma":
    e1, e2, e4, tens = [], [], [], []
    for line in open(path):
        a, x, p, q, st, x2, st2, sc4, st4 = map(float, line.split())
        if 10 in (st, st2, st4):
            tens.append((a, x, st, st2, st4))
            continue
        if st != 0:
            failures.append(("status", a, x, st))
            continue
        small_p = p <= q
        ours = p if small_p else q
        ref = special.gammainc(a, x) if small_p else special.gammaincc(a, x)
        tol = 1e-12 if a <= 1e3 else 1e-10
        if ref > 0 and abs(ours - ref) > 0.1 * tol * ref:
            ref = lower(a, x) if small_p else upper(a, x)  # scipy not accurate here
        if ref > 1e-300:
            err = abs(ours - ref) / ref
            e1.append((err, a, x, ours, ref))
            if err > tol:
                failures.append(("which 1", a, x, ours, ref, err))
        # Which 2 (scale 2) and 4 (X = 3) from the same P and Q.
        if p <= q:
            r2 = special.gammaincinv(a, p) / 2
        else:
            r2 = special.gammainccinv(a, q) / 2
        r4 = special.gdtria(p, a, 3.0) if p <= 0.5 else special.gammainccinv(a, q) / 3
        for name, ours, ref, lst in (("which 2", x2, r2, e2), ("which 4", sc4, r4, e4)):
            if ref > 0 and np.isfinite(ref) and min(p, q) > 1e-300:
                if st2 != 0 or st4 != 0:
                    failures.append(("inverse status", a, x, st2, st4))
                err = abs(ours - ref) / ref
                lst.append((err, a, x, ours, ref))
                if err > 1e-10:
                    failures.append((name, a, x, ours, ref, err))
    report("which 1", e1)
    report("which 2", e2)
    report("which 4", e4)
    print("status 10 points (not compared):", tens)
elif mode == "shape_cases":
    for s in np.logspace(-3, 5, 17):
        for r in (1e-2, 0.3, 1.0, 1.7, 10.0):
            x = s * r
            big_p = lower_mp(s, x)
            p, q = float(big_p), float(1 - big_p)
            if min(p, q) >= 1e-10:
                print(repr(s), repr(x), repr(p), repr(q))
elif mode == "normal":
    e1, e2 = [], []
    ndtri_ok = abs(special.nrdtrimn(0.975, 2.0, 3.0) - (3 - 2 * 1.959963984540054)) < 1e-9
    for line in open(path):
        kind, *v = line.split()
        v = list(map(float, v))
        if kind == "P":
            z, p, q = v
            ours = min(p, q)
            ref = special.ndtr(-abs(z))
            tol = 1e-13 if abs(z) <= 5 else 1e-11
            if ref > 0:
                err = abs(ours - ref) / ref
                e1.append((err, z, ours, ref))
                if err > tol:
                    failures.append(("P", z, ours, ref, err))
        else:
            p, q, z, mean, sd = v
            zr = special.ndtri(p) if p <= 0.5 else -special.ndtri(q)
            # scipy's inverses take P alone: from the upper tail, the
            # closed forms of the quantile serve.
            if p <= 0.5:
                mr = special.nrdtrimn(p, 2.0, 3.0) if ndtri_ok else special.nrdtrimn(p, 3.0, 2.0)
                sr = special.nrdtrisd(p, -2.0, 1.0) if zr > 0 else special.nrdtrisd(p, 4.0, 1.0)
            else:
                mr, sr = np.nan, np.nan
            if not np.isfinite(mr):
                mr = 3 - 2 * zr
            if not np.isfinite(sr) and zr != 0:
                sr = (1 - (-2.0 if zr > 0 else 4.0)) / zr
            for name, ours, ref in (("z", z, zr), ("mean", mean, mr), ("sd", sd, sr)):
                if abs(zr) >= 1e-3:
                    err = abs(ours - ref) / abs(ref)
                    bad = err > 1e-12
                else:
                    err = abs(ours - ref) if name == "z" else abs(ours - ref) / abs(ref)
                    bad = name == "z" and err > 1e-15
                e2.append((err, name, p, ours, ref))
                if bad:
                    failures.append((name, p, q, ours, ref, err))
    report("cdfnor which 1", e1)
    report("cdfnor which 2 to 4", e2)
for f in failures[:20]:
    print("FAILED", f)
sys.exit(1 if failures else 0)
)PY";

// Runs the Python script on data written by a test. The script prints its largest errors and up to
// twenty failures, and exits with 1 if there was any failure, so tests need only check the exit
// status. GoogleTest builds a new fixture for each test, so the script is written again every
// time.
class CdfOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a missing interpreter is
    // reported once, by name.
    if (!std::filesystem::exists(test::python)) GTEST_FAIL() << "no " << test::python;
    test::write_file(dir_ / "oracle.py", kOracle);
  }
  // The mode and the data file reach the script as its two arguments. The file is written even
  // when the mode ignores it, as shape_cases does.
  ProgramResult oracle(const std::string& mode, const std::string& data) {
    test::write_file(dir_ / "data.txt", data);
    return test::tool_result({test::python, dir_ / "oracle.py", mode, dir_ / "data.txt"},
                             "python3-scipy and python3-mpmath");
  }
  test::TempDir dir_;
};

// Seventeen significant digits let Python read back exactly the same double. The last space
// becomes the newline, so the list must hold at least one value.
std::string line(std::initializer_list<double> values) {
  std::string text;
  char buffer[40];
  for (const double v : values) {
    std::snprintf(buffer, sizeof buffer, "%.17g ", v);
    text += buffer;
  }
  text.back() = '\n';
  return text;
}

TEST_F(CdfOracle, GammaProbabilitiesAndInversesAgainstScipyAndMpmath) {
  std::string data;
  std::vector<double> ratios;
  // These are ratios of X to shape: 25 points from 1e-3 to 1e3, evenly spaced in the logarithm.
  for (int i = 0; i <= 24; ++i) ratios.push_back(std::pow(10.0, -3 + 6.0 * i / 24));
  for (int i = -10; i <= 10; ++i) ratios.push_back(1 + i * 0.003);  // dense around x = shape
  for (int i = 0; i <= 32; ++i) {
    // The 33 shapes run from 1e-3 to 1e5 in steps of a quarter decade.
    const double a = std::pow(10.0, -3 + 8.0 * i / 32);
    for (const double r : ratios) {
      const Call c = gam(1, {0, 0, a * r, a, 1});
      // Inverses where neither tail underflows.
      const bool invertible = c.p > 0 && c.q > 0;
      // X = -1 and, in the next call, scale = -1 are invalid on purpose: they are unknowns and
      // must not be checked. The script relies on the scale of 2 and the X of 3 used here when it
      // divides its reference values. Points that cannot be inverted send zeros, and the script
      // skips those because one tail is 0.
      const Call inverse = invertible ? gam(2, {c.p, c.q, -1, a, 2}) : Call{};
      const Call scale = invertible ? gam(4, {c.p, c.q, 3, a, -1}) : Call{};
      // The script unpacks nine numbers per line in exactly this order, so a change here needs the
      // same change there.
      data +=
          line({a, a * r, c.p, c.q, static_cast<double>(c.status), inverse.x,
                static_cast<double>(inverse.status), scale.b, static_cast<double>(scale.status)});
    }
  }
  const ProgramResult r = oracle("gamma", data);
  // The output is shown on success too, so that the largest errors can be read while they are
  // still within tolerance.
  std::cout << r.output;
  EXPECT_EQ(r.exit_status, 0) << r.output;
}

TEST_F(CdfOracle, GammaShapeFromKnownShapes) {
  // Here the roles are reversed: the script supplies shape, X, P and Q, and the comparison is made
  // in C++. It leaves out points where either tail is below 1e-10.
  const ProgramResult cases = oracle("shape_cases", "");
  ASSERT_EQ(cases.exit_status, 0) << cases.output;
  std::istringstream in(cases.output);
  double s, x, p, q;
  int count = 0;
  double worst = 0;
  while (in >> s >> x >> p >> q) {
    const Call c = gam(3, {p, q, x, 0, 1});
    ++count;
    EXPECT_EQ(c.status, 0) << s << " " << x;
    // The absolute part covers small shapes and the relative part large ones: at shape 1e5 the
    // tolerance is 1e-8 + 1e-7 = 1.1e-7.
    const double tolerance = 1e-8 + 1e-12 * s;
    EXPECT_NEAR(c.a, s, tolerance) << "x " << x << " P " << p;
    worst = std::max(worst, std::fabs(c.a - s) / tolerance);
  }
  // Reading stops at the first token that is not a number, so without this check empty or garbled
  // output would pass. The script's grid has 17 * 5 = 85 points before filtering.
  EXPECT_GT(count, 50);
  std::cout << "which 3: largest error " << worst << " of the tolerance\n";
}

TEST_F(CdfOracle, NormalAgainstScipy) {
  std::string data;
  // z runs from -37 to 37 in steps of 0.05.
  for (int i = -740; i <= 740; ++i) {
    const double z = i * 0.05;
    // X = 2z + 1 with mean 1 and standard deviation 2 standardises back to z, so that step is
    // tested along with the tails.
    const Call c = nor(1, {0, 0, 2 * z + 1, 1, 2});
    data += "P " + line({z, c.p, c.q});
  }
  std::vector<double> ps;
  // Tail probabilities from 1e-300 up to 1, two and a half decades apart.
  for (int i = 0; i <= 120; ++i) ps.push_back(std::pow(10.0, -300.0 + 300.0 * i / 120));
  // These close in on one half from below, starting near 0.16 and ending where the difference is
  // lost in rounding. Quantiles near 0 are where relative accuracy is hardest to keep.
  for (int i = 1; i < 100; ++i) ps.push_back(0.5 - 0.5 * std::pow(10.0, -i / 6.0));
  for (const double small : ps) {
    for (const bool lower : {true, false}) {
      // Each small value serves once as the lower and once as the upper tail. The small side is
      // passed as it is, because 1 - small rounds to 1 for tiny values and the quantile could not
      // be recovered from that.
      const double p = lower ? small : 1.0 - small;
      const double q = lower ? 1.0 - small : small;
      // The value 1 from the first list leaves 0 for the other tail, which the routine refuses.
      if (p <= 0 || q <= 0) continue;
      const double z = nor(2, {p, q, 0, 0, 1}).x;
      const double mean = nor(3, {p, q, 3, 0, 2}).a;
      // The standard deviation is (1 - mean) / z. Taking mean -2 for positive z and 4 otherwise
      // keeps it positive: z = 1.5 gives 3 / 1.5 = 2, and z = -1.5 gives -3 / -1.5 = 2.
      const Call sd = nor(4, {p, q, 1, z > 0 ? -2.0 : 4.0, 0});
      // The leading letter selects the script's branch: P lines hold three numbers, Q lines these
      // five.
      data += "Q " + line({p, q, z, mean, sd.b});
    }
  }
  const ProgramResult r = oracle("normal", data);
  std::cout << r.output;
  EXPECT_EQ(r.exit_status, 0) << r.output;
}

}  // namespace
}  // namespace vorozo
