/*
 * Computes both tails of the gamma and normal laws and inverts them for the abscissa or for one
 * parameter. The two entry routines at the end check their arguments in a fixed order, then call
 * the kernels defined before them. P and Q travel as a pair, because one minus a large tail loses
 * the digits of a small one, and the inverses match the smaller of the two. The gamma ratios
 * report failure as P = 2, which callers test as P > 1.5 and turn into an error code, an abandoned
 * search or status 10. InverseSearch keeps only its settings; each search works in locals.
 */
#include "statistics/cumulative_distributions.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/error.hpp"

namespace vorozo {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();  // 2^-52
constexpr double kSmallestNormal = std::numeric_limits<double>::min();
constexpr double kLargest = std::numeric_limits<double>::max();
// Iterations allowed to a series or continued fraction: near x = a they need
// a few times sqrt(a) terms, and Temme's expansion takes over above 1e7.
constexpr int kMaxTerms = 1000000;
constexpr double kTemmeShape = 1e7;

// a(1) + a(2) x + ... by Horner's rule.
template <std::size_t N>
double evaluate_polynomial(const double (&a)[N], double x) {
  double value = a[N - 1];
  // The index is unsigned, so it is compared before it is decremented: the body runs for N - 2
  // down to 0 and never wraps.
  for (std::size_t i = N - 1; i-- > 0;) value = value * x + a[i];
  return value;
}

// ln(1 + t) - t without cancellation for small t: with r = t / (2 + t),
// ln(1 + t) = 2 (r + r^3/3 + ...) and 2r - t = -r t.
double log1p_minus(double t) {
  if (std::fabs(t) > 0.3) return std::log1p(t) - t;
  const double r = t / (2.0 + t);
  const double r2 = r * r;
  double term = r * r2;
  double sum = 0.0;
  for (int k = 3; k < 200; k += 2) {
    const double add = term / k;
    sum += add;
    if (std::fabs(add) <= kEpsilon * std::fabs(sum)) break;
    term *= r2;
  }
  // For t = 0.1, r is 0.047619, -r t is -0.0047619 and twice the sum adds 0.0000721, which gives
  // ln(1.1) - 0.1 = -0.0046898.
  return -r * t + 2.0 * sum;
}

// 1/Gamma(1 + a) - 1 for |a| <= 1: the Taylor coefficients of 1/Gamma(z)
// (Abramowitz and Stegun 6.1.34), divided by z.
double reciprocal_gamma_minus_one(double a) {
  static constexpr double c[] = {
      0.5772156649015329,  -0.6558780715202538, -0.0420026350340952, 0.1665386113822915,
      -0.0421977345555443, -0.0096219715278770, 0.0072189432466630,  -0.0011651675918591,
      -0.0002152416741149, 0.0001280502823882,  -0.0000201348547807, -0.0000012504934821,
      0.0000011330272320,  -0.0000002056338417, 0.0000000061160950,  0.0000000050020075,
      -0.0000000011812746, 0.0000000001043427,  0.0000000000077823,  -0.0000000000036968,
      0.0000000000005100,  -0.0000000000000206, -0.0000000000000054, 0.0000000000000014,
      0.0000000000000001};
  // The constant term 1 is left out of the sum, so for a tiny a the result keeps its full relative
  // precision.
  return a * evaluate_polynomial(c, a);
}

// ln Gamma*(a) = ln Gamma(a) - ((a - 1/2) ln a - a + ln sqrt(2 pi)), a >= 20.
double stirling_correction(double a) {
  const double r = 1.0 / a;
  const double r2 = r * r;
  // At a = 20 the first term is about 0.0042 and the last about 1.6e-15, so the cut series is good
  // to rounding level only from about that shape on.
  return r * (1.0 / 12 + r2 * (-1.0 / 360 + r2 * (1.0 / 1260 + r2 * (-1.0 / 1680 + r2 / 1188))));
}

// x^a e^-x / Gamma(a), a > 0, x > 0, finite.
double power_exp_over_gamma(double a, double x) {
  if (a >= 20.0) {
    // sqrt(a / 2 pi) exp(-a (t - ln(1 + t))) / Gamma*(a), t = x/a - 1:
    // no large terms cancel.
    // ln(x/a) rather than log1p(t) away from 1: 1 + t would lose the
    // digits of a small x/a.
    const double t = (x - a) / a;
    const double phi = std::fabs(t) <= 0.3 ? -log1p_minus(t) : t - std::log(x / a);
    return std::sqrt(a / (2.0 * std::numbers::pi)) * std::exp(-a * phi - stirling_correction(a));
  }
  const double log_power = a * std::log(x) - x;
  // 1/Gamma(a) is written as a / Gamma(1 + a), which stays accurate and finite where Gamma(a)
  // itself grows without limit as a nears 0.
  if (a < 1.0) return a * (1.0 + reciprocal_gamma_minus_one(a)) * std::exp(log_power);
  return std::exp(log_power) / std::tgamma(a);
}

// Temme's uniform expansion to its first term, for a > 1e7 near x = a.
void temme_ratios(double a, double x, double& p, double& q) {
  const double t = (x - a) / a;
  // eta carries the sign of x - a, and eta^2 / 2 = t - ln(1 + t), so the exponential below is the
  // same one as in power_exp_over_gamma.
  const double eta = std::copysign(std::sqrt(-2.0 * log1p_minus(t)), t);
  double c0;
  // Near eta = 0 both 1/t and 1/eta blow up and their difference loses its digits, so a series
  // takes over; its value at 0 is -1/3.
  if (std::fabs(eta) < 0.05) {
    static constexpr double d0[] = {-1.0 / 3,  1.0 / 12,   -2.0 / 135,
                                    1.0 / 864, 1.0 / 2835, -139.0 / 777600};
    c0 = evaluate_polynomial(d0, eta);
  } else {
    c0 = 1.0 / t - 1.0 / eta;
  }
  const double y = eta * std::sqrt(a / 2.0);
  const double r = std::exp(-a * eta * eta / 2.0) / std::sqrt(2.0 * std::numbers::pi * a) * c0;
  // The tail on the far side of x from a is formed directly and the other by subtraction. For a =
  // x = 1e8, eta is 0 and r is about -0.0000133, so Q is about 0.4999867.
  if (eta >= 0) {
    q = 0.5 * std::erfc(y) + r;
    p = 1.0 - q;
  } else {
    p = 0.5 * std::erfc(-y) - r;
    q = 1.0 - p;
  }
}

// Picks the method by region and returns false only when a loop reaches kMaxTerms. Needs a > 0 and
// finite and x >= 0, which incomplete_gamma_ratios ensures. The order of the tests matters: the
// special values of x come first because the later branches take its logarithm, and the Temme test
// stands before the series it replaces.
bool gamma_ratios(double a, double x, double& p, double& q) {
  if (x == 0.0) {
    p = 0.0;
    q = 1.0;
    return true;
  }
  if (std::isinf(x)) {
    p = 1.0;
    q = 0.0;
    return true;
  }
  if (a < 1.0 && x <= 1.5) {
    // Q = 1 - x^a / Gamma(1 + a) (1 - J), J = -a sum (-x)^n / (n! (a + n)),
    // with 1 - x^a (1 + g) = -expm1(a ln x) - x^a g: small Q keeps its digits.
    double term = 1.0;
    double sum = 0.0;
    int n = 1;
    for (; n < 200; ++n) {
      term *= -x / n;
      const double add = term / (a + n);
      sum += add;
      if (std::fabs(add) <= kEpsilon * std::fabs(sum)) break;
    }
    const double j = -a * sum;
    const double log_power = a * std::log(x);
    const double power = std::exp(log_power);
    const double g = reciprocal_gamma_minus_one(a);
    // For a = 0.5 and x = 1 the power is 1, g is 0.128379 and j is 0.253176, so q = -0.128379 +
    // 1.128379 * 0.253176 = 0.157299, which is erfc(1).
    q = -std::expm1(log_power) - power * g + power * (1.0 + g) * j;
    p = power * (1.0 + g) * (1.0 - j);
    return true;
  }
  if (a > kTemmeShape && std::fabs(x - a) < 0.3 * a) {
    temme_ratios(a, x, p, q);
    return true;
  }
  const double prefactor = power_exp_over_gamma(a, x);
  // Below a + 1 the factors x / (a + n) are less than 1 from the start, so the series shrinks at
  // once; above it the continued fraction converges well.
  if (x < a + 1.0) {
    // P = x^a e^-x / Gamma(a + 1) * sum x^n / ((a + 1) ... (a + n)).
    double term = 1.0;
    double sum = 1.0;
    int n = 1;
    // A prefactor that underflowed to 0 skips the loop with n still 1, so it counts as success and
    // gives P = 0, Q = 1.
    for (; n < kMaxTerms && prefactor > 0.0; ++n) {
      term *= x / (a + n);
      sum += term;
      if (term <= kEpsilon * sum) break;
    }
    if (n >= kMaxTerms) return false;
    // Dividing by a turns Gamma(a) into Gamma(a + 1). For a = x = 1 the sum tends to e - 1 =
    // 1.71828 and P is 0.36788 * 1.71828 = 0.63212.
    p = prefactor / a * sum;
    q = 1.0 - p;
    return true;
  }
  // Q = x^a e^-x / Gamma(a) * 1/(x + 1 - a - 1 (1 - a)/(x + 3 - a - ...)),
  // by Lentz's method.
  constexpr double tiny = 1e-300;
  double b = x + 1.0 - a;
  // Lentz's method starts from a huge c, so that an / c vanishes in the first step.
  double c = 1.0 / tiny;
  double d = 1.0 / b;
  double h = d;
  int i = 1;
  for (; i < kMaxTerms && prefactor > 0.0; ++i) {
    // For a whole a this becomes 0 at i = a and the fraction ends. With a = 2 and x = 4, h goes
    // from 1/3 to 0.3125, the next del is 1, and Q = 16 e^-4 * 0.3125 = 0.091578.
    const double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    // A zero d or c would be divided by next; the tiny value lets the recurrence pass through it.
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) <= kEpsilon) break;
  }
  if (i >= kMaxTerms) return false;
  q = prefactor * h;
  p = 1.0 - q;
  return true;
}

// Phi(x); 0 below the smallest normal number.
double normal_lower_tail(double x) {
  const double p = 0.5 * std::erfc(-x * 0.70710678118654752440);
  return p < kSmallestNormal ? 0.0 : p;
}

// Wilson and Hilferty's cube for a >= 1, the small-x or large-x form
// otherwise; any positive start serves, this one saves steps.
double inverse_gamma_start(double a, double p, double q) {
  if (a >= 1.0) {
    const double s = 1.0 / (9.0 * a);
    const double z = inverse_normal(p, q);
    const double cube = 1.0 - s + z * std::sqrt(s);
    // For p = q = 0.5 and a = 10, z is 0, s is 0.0111 and the start is 10 * 0.98889^3 = 9.67. Far
    // in the lower tail the cube can be negative, and the forms below take over.
    if (cube > 0.0) return a * cube * cube * cube;
  }
  if (p <= q) {
    // Solves P = x^a / Gamma(a + 1), the leading term for small x. For a small shape the
    // exponential can underflow to 0, which is no usable start.
    const double x = std::exp((std::log(p) + std::lgamma(a + 1.0)) / a);
    if (x > 0.0 && std::isfinite(x)) return std::min(x, a + 1.0);
  }
  const double lq = -std::log(q);
  // The floor of 1 keeps the start positive, as the caller takes its logarithm.
  return std::max(1.0, lq + (a - 1.0) * std::log(std::max(lq, 1.0)) - std::lgamma(a));
}

}  // namespace

// ---- Normal law ----------------------------------------------------------------------

void cumulative_normal(double x, double& p, double& q) {
  p = normal_lower_tail(x);
  // The upper tail is the lower tail at -x, not 1 - p, so it keeps its digits for large x.
  q = normal_lower_tail(-x);
}

double normal_quantile_start(double p) {
  static constexpr double numerator[] = {-0.322232431088e0, -1.000000000000e0, -0.342242088547e0,
                                         -0.204231210125e-1, -0.453642210148e-4};
  static constexpr double denominator[] = {0.993484626060e-1, 0.588581570495e0, 0.531103462366e0,
                                           0.103537752850e0, 0.38560700634e-2};
  const double sign = p <= 0.5 ? -1.0 : 1.0;
  const double z = p <= 0.5 ? p : 1.0 - p;
  const double y = std::sqrt(-2.0 * std::log(z));
  // For p = 0.025, y is 2.7162 and the rational term is -0.7562, so the result is -1.96.
  return sign * (y + evaluate_polynomial(numerator, y) / evaluate_polynomial(denominator, y));
}

// Newton's method on the smaller tail, where the quantile is negative; the sign is put back on
// return. With p = 0.975 and q = 0.025 it solves for -1.96 and returns 1.96. Both p and q must be
// above 0, since the start takes the logarithm of the smaller.
double inverse_normal(double p, double q) {
  const double pp = std::min(p, q);
  const double sign = p <= q ? 1.0 : -1.0;
  // The quantile of 1/2 is exactly 0, where the relative test below cannot
  // be met.
  if (pp == 0.5) return 0.0;
  const double start = normal_quantile_start(pp);
  double x = start;
  for (int i = 0; i < 100; ++i) {
    const double cum = normal_lower_tail(x);  // the other tail is not needed
    const double dx = (cum - pp) / (0.3989422804014326 * std::exp(-0.5 * x * x));
    x -= dx;
    if (std::fabs(dx / x) < 1e-13) return sign * x;
  }
  // Without convergence in 100 steps the answer is the starting approximation, not the last
  // iterate.
  return sign * start;
}

// ---- Gamma law ---------------------------------------------------------------------

void incomplete_gamma_ratios(double a, double x, double& p, double& q) {
  // The comparisons are negated so that NaN takes this branch too.
  if (!(a >= 0.0) || !(x >= 0.0) || (a == 0.0 && x == 0.0) || std::isinf(a)) {
    p = 2.0;
    return;
  }
  // Shape 0 puts the whole law at 0, so any x above 0 has P = 1.
  if (a == 0.0) {
    p = 1.0;
    q = 0.0;
    return;
  }
  // Locals keep the caller's q unchanged when the ratios fail.
  double pp = 0;
  double qq = 0;
  if (!gamma_ratios(a, x, pp, qq)) {
    p = 2.0;
    return;
  }
  p = pp;
  q = qq;
}

// The arguments come as x, a here but as a, x in incomplete_gamma_ratios. A NaN x is not caught by
// the first test and comes back as P = 2.
void cumulative_gamma(double x, double a, double& p, double& q) {
  if (x <= 0.0) {
    p = 0.0;
    q = 1.0;
    return;
  }
  incomplete_gamma_ratios(a, x, p, q);
}

double inverse_incomplete_gamma(double a, double p, double q, std::int32_t& error) {
  error = 0;
  if (!(a > 0.0)) {
    error = -2;
    return 0.0;
  }
  if (!(std::fabs((p + q - 0.5) - 0.5) <= kEpsilon)) {
    error = -4;
    return 0.0;
  }
  if (p == 0.0) return 0.0;
  if (q == 0.0) return kLargest;
  // Shape 1 is the exponential law, Q = e^-x. For q near 1 the logarithm is taken through p: p =
  // 0.05 gives -log1p(-0.05) = 0.051293.
  if (a == 1.0) return q < 0.9 ? -std::log(q) : -std::log1p(-p);

  // Newton on g(u) = ln(tail(e^u)) - ln(target): both tails are log-concave
  // in u = ln x, so after the first step the iterates close in from one side.
  const bool lower = p <= q;
  const double log_target = std::log(lower ? p : q);
  // Between these bounds e^u is neither 0 nor subnormal nor infinite.
  constexpr double lowest_u = -708.0;
  constexpr double highest_u = 709.0;
  double u = std::log(inverse_gamma_start(a, p, q));
  double previous_step = 0.0;
  for (int k = 1; k <= 60; ++k) {
    const double x = std::exp(u);
    double pp = 0;
    double qq = 0;
    incomplete_gamma_ratios(a, x, pp, qq);
    if (pp > 1.5) {
      error = -8;
      return 0.0;
    }
    const double tail = lower ? pp : qq;
    // The derivative of ln(tail) in u is, in size, x times the density over the tail, and x times
    // the density is just x^a e^-x / Gamma(a).
    const double slope = power_exp_over_gamma(a, x) / tail;
    double step;
    if (tail == 0.0 || !(slope > 0.0) || !std::isfinite(slope)) {
      // The tail underflowed: move towards the bulk by a factor e.
      step = (tail == 0.0) == lower ? 1.0 : -1.0;
    } else {
      const double g = std::log(tail) - log_target;
      // The lower tail rises with x and the upper one falls, hence the opposite signs.
      step = (lower ? -g : g) / slope;
    }
    if (step == 0.0) {
      error = k;
      return x;
    }
    const double next = std::clamp(u + step, lowest_u, highest_u);
    // Measured after the clamp, so a search pressed against a bound sees a step of 0 and stops
    // there.
    const double taken = next - u;
    u = next;
    // Done when the step is at rounding level, or when it stops shrinking
    // among the evaluation's own noise.
    if (std::fabs(taken) <= 4 * kEpsilon ||
        (k > 2 && std::fabs(taken) <= 1e-9 && std::fabs(taken) >= 0.5 * std::fabs(previous_step))) {
      error = k;
      return std::exp(u);
    }
    previous_step = taken;
  }
  error = -6;
  return 0.0;
}

// ---- The shape search ---------------------------------------------------------------

InverseSearch::InverseSearch(double small, double big, double absolute_step, double relative_step,
                             double step_multiplier, double absolute_tolerance,
                             double relative_tolerance)
    : small_(small),
      big_(big),
      absolute_step_(absolute_step),
      relative_step_(relative_step),
      step_multiplier_(step_multiplier),
      absolute_tolerance_(absolute_tolerance),
      relative_tolerance_(relative_tolerance) {}

// Finds a zero of a monotone f: the ends give its direction and show whether a zero lies between
// them, growing steps from start bracket it, and find_zero refines it. The callback is evaluated
// at both bounds first, so it must accept them.
InverseSearch::Result InverseSearch::solve(
    double start, const std::function<std::optional<double>(double)>& f) const {
  if (!(small_ <= start && start <= big_)) {
    throw Error(" SMALL, X, BIG not monotone in INVR");
  }
  Result result;
  const auto abandoned = [&result] {
    result.status = 1;
    return result;
  };
  const auto no_bracket = [&result](double x, bool at_lower_bound, bool f_positive) {
    result.status = -1;
    result.x = x;
    result.at_lower_bound = at_lower_bound;
    result.f_positive = f_positive;
    return result;
  };

  const std::optional<double> f_small = f(small_);
  if (!f_small) return abandoned();
  const std::optional<double> f_big = f(big_);
  if (!f_big) return abandoned();
  const bool increasing = *f_big > *f_small;
  if (increasing) {
    if (*f_small > 0) return no_bracket(small_, true, true);
    if (*f_big < 0) return no_bracket(big_, false, false);
  } else {
    if (*f_small < 0) return no_bracket(small_, true, false);
    if (*f_big > 0) return no_bracket(big_, false, true);
  }

  double step = std::max(absolute_step_, relative_step_ * std::fabs(start));
  const std::optional<double> y_start = f(start);
  if (!y_start) return abandoned();
  if (*y_start == 0.0) {
    result.x = start;
    return result;
  }
  double lower = start;
  double upper = start;
  // f is still short of its zero at start, so the search goes up; otherwise it goes down.
  if ((increasing && *y_start < 0) || (!increasing && *y_start > 0)) {
    upper = std::min(lower + step, big_);
    for (;;) {
      const std::optional<double> y = f(upper);
      if (!y) return abandoned();
      const bool bounded = (increasing && *y >= 0) || (!increasing && *y <= 0);
      if (bounded) break;
      if (upper >= big_) return no_bracket(big_, false, !increasing);
      step *= step_multiplier_;
      lower = upper;
      // With the constants of cdfgam and start 5 the first step is 2.5, so the upper end runs 7.5,
      // 20, 82.5. The last point that failed becomes the lower end, which keeps the bracket tight.
      upper = std::min(lower + step, big_);
    }
  } else {
    lower = std::max(upper - step, small_);
    for (;;) {
      const std::optional<double> y = f(lower);
      if (!y) return abandoned();
      const bool bounded = (increasing && *y <= 0) || (!increasing && *y >= 0);
      if (bounded) break;
      if (lower <= small_) return no_bracket(small_, true, increasing);
      step *= step_multiplier_;
      upper = lower;
      lower = std::max(upper - step, small_);
    }
  }
  const Result found = find_zero(lower, upper, f);
  if (found.status == 1) return found;
  result.x = found.x;
  return result;
}

// Bus and Dekker's algorithm R on [lo, hi].
InverseSearch::Result InverseSearch::find_zero(
    double lo, double hi, const std::function<std::optional<double>(double)>& f) const {
  Result result;
  const auto tolerance = [this](double x) {
    return 0.5 * std::max(absolute_tolerance_, relative_tolerance_ * std::fabs(x));
  };
  double b = lo;
  const std::optional<double> fb0 = f(b);
  if (!fb0) {
    result.status = 1;
    return result;
  }
  double fb = *fb0;
  double a = hi;
  const std::optional<double> fa0 = f(a);
  if (!fa0) {
    result.status = 1;
    return result;
  }
  double fa = *fa0;
  if ((fa < 0 && fb < 0) || (fa > 0 && fb > 0)) {
    result.status = -1;
    result.x = b;
    result.at_lower_bound = fa < 0 ? fa < fb : fa > fb;
    result.f_positive = fa > 0;
    return result;
  }
  double c = a;
  double fc = fa;
  double d = a;
  double fd = fa;
  bool first = true;
  int extrapolations = 0;
  for (;;) {
    // b and c enclose the zero, a is the previous b and d the a before it. Swapping keeps |f(b)|
    // no larger than |f(c)|.
    if (std::fabs(fc) < std::fabs(fb)) {
      // b is kept as the best point.
      if (c != a) {
        d = a;
        fd = fa;
      }
      a = b;
      fa = fb;
      b = c;
      fb = fc;
      c = a;
      fc = fa;
    }
    double tol = tolerance(b);
    const double mb = (c + b) * 0.5 - b;
    if (!(std::fabs(mb) > tol)) break;
    double w;
    // After more than three steps in a row that left c in place, bisection forces the bracket to
    // shrink.
    if (extrapolations > 3) {
      w = mb;
    } else {
      tol = std::copysign(tol, mb);
      double p = (b - a) * fb;
      double q;
      // The first step is a secant through a and b; later ones also use d for a three-point
      // rational interpolation.
      if (first) {
        q = fa - fb;
        first = false;
      } else {
        const double fdb = (fd - fb) / (d - b);
        const double fda = (fd - fa) / (d - a);
        p = fda * p;
        q = fdb * fa - fda * fb;
      }
      if (p < 0) {
        p = -p;
        q = -q;
      }
      if (extrapolations == 3) p *= 2.0;
      // The step p / q is taken only between tol and the midpoint. The minimum step of tol, signed
      // towards c, carries b across a zero that is very close.
      if (p == 0.0 || p <= q * tol) {
        w = tol;
      } else if (p < mb * q) {
        w = p / q;
      } else {
        w = mb;
      }
    }
    d = a;
    fd = fa;
    a = b;
    fa = fb;
    b += w;
    const std::optional<double> y = f(b);
    if (!y) {
      result.status = 1;
      return result;
    }
    fb = *y;
    // The new b is on the same side as c, so the previous b, on the other side, takes the place of
    // c.
    if (fc * fb >= 0) {
      c = a;
      fc = fa;
      extrapolations = 0;
    } else if (w == mb) {
      extrapolations = 0;
    } else {
      ++extrapolations;
    }
  }
  result.x = b;
  const bool opposite = (fc >= 0 && fb <= 0) || (fc < 0 && fb >= 0);
  result.status = opposite ? 0 : -1;
  return result;
}

// ---- Entry routines ------------------------------------------------------------------

namespace {

// The shared checks of P and Q; false with status and bound set.
bool probabilities_in_range(double p, double q, bool p_may_be_zero, std::int32_t& status,
                            double& bound) {
  if (!(p_may_be_zero ? p >= 0.0 : p > 0.0)) {
    status = -2;
    bound = 0.0;
    return false;
  }
  if (!(p <= 1.0)) {
    status = -2;
    bound = 1.0;
    return false;
  }
  if (!(q > 0.0)) {
    status = -3;
    bound = 0.0;
    return false;
  }
  if (!(q <= 1.0)) {
    status = -3;
    bound = 1.0;
    return false;
  }
  return true;
}

bool probabilities_sum_to_one(double p, double q, std::int32_t& status, double& bound) {
  const double pq = p + q;
  // Negated so that NaN fails; the margin of three epsilons allows for rounding in the caller's p
  // and q.
  if (!(std::fabs((pq - 0.5) - 0.5) <= 3.0 * kEpsilon)) {
    status = 3;
    bound = pq < 0.0 ? 0.0 : 1.0;
    return false;
  }
  return true;
}

bool positive(double value, std::int32_t code, std::int32_t& status, double& bound) {
  if (!(value > 0.0)) {
    status = code;
    bound = 0.0;
    return false;
  }
  return true;
}

bool which_in_range(std::int32_t which, std::int32_t& status, double& bound) {
  if (which < 1 || which > 4) {
    status = -1;
    bound = which < 1 ? 1.0 : 4.0;
    return false;
  }
  return true;
}

}  // namespace

void cdfgam(std::int32_t which, double& p, double& q, double& x, double& shape, double& scale,
            std::int32_t& status, double& bound) {
  if (!which_in_range(which, status, bound)) return;
  // With which = 1, P and Q are results and go unchecked. Only the first failing argument is
  // reported, so the order of these tests decides status and bound.
  if (which != 1 && !probabilities_in_range(p, q, true, status, bound)) return;
  if (which != 2 && !(x >= 0.0)) {
    status = -4;
    bound = 0.0;
    return;
  }
  if (which != 3 && !positive(shape, -5, status, bound)) return;
  if (which != 4 && !positive(scale, -6, status, bound)) return;
  if (which != 1 && !probabilities_sum_to_one(p, q, status, bound)) return;

  status = 0;
  if (which == 1) {
    double pp = 0;
    double qq = q;
    cumulative_gamma(x * scale, shape, pp, qq);
    p = pp;
    if (pp > 1.5) {
      status = 10;
      return;
    }
    q = qq;
    return;
  }
  if (which == 2 || which == 4) {
    std::int32_t error = 0;
    const double xx = inverse_incomplete_gamma(shape, p, q, error);
    if (error < 0) {
      status = 10;
      return;
    }
    if (which == 2) {
      // The inverse gives x * scale, so either factor follows by division by the other.
      x = xx / scale;
    } else {
      scale = xx / x;
    }
    return;
  }
  // which == 3: the shape by the stepping search, matching the smaller tail.
  const bool p_smaller = p <= q;
  const double xs = x * scale;
  const InverseSearch search(1e-300, 1e300, 0.5, 0.5, 5.0, 1e-8, 1e-50);
  const InverseSearch::Result found = search.solve(5.0, [&](double a) -> std::optional<double> {
    double c = 0;
    double cc = 0;
    cumulative_gamma(xs, a, c, cc);
    if (c > 1.5) return std::nullopt;
    // The difference falls with the shape when P is matched and rises when Q is; solve finds out
    // which from the two ends.
    return p_smaller ? c - p : cc - q;
  });
  if (found.status == 1) {
    status = 10;
    return;
  }
  // The shape is stored even when no bracket was found; it then holds the search bound that was
  // reached.
  shape = found.x;
  if (found.status == -1) {
    status = found.at_lower_bound ? 1 : 2;
    bound = found.at_lower_bound ? 1e-300 : 1e300;
  }
}

void cdfnor(std::int32_t which, double& p, double& q, double& x, double& mean, double& sd,
            std::int32_t& status, double& bound) {
  if (!which_in_range(which, status, bound)) return;
  if (which != 1) {
    // P = 0 is refused here, unlike in cdfgam, because the normal quantile is infinite there.
    if (!probabilities_in_range(p, q, false, status, bound)) return;
    if (!probabilities_sum_to_one(p, q, status, bound)) return;
  }
  if (which != 4 && !positive(sd, -6, status, bound)) return;

  status = 0;
  switch (which) {
    case 1:
      cumulative_normal((x - mean) / sd, p, q);
      break;
    case 2:
      x = sd * inverse_normal(p, q) + mean;
      break;
    case 3:
      mean = x - sd * inverse_normal(p, q);
      break;
    default: {
      const double z = inverse_normal(p, q);
      if (z == 0.0) {
        status = 10;  // P = Q = 1/2: no standard deviation reaches it
        return;
      }
      // With x = 10, mean = 4 and p = 0.975, z is 1.96 and sd is 6 / 1.96 = 3.06.
      sd = (x - mean) / z;
    }
  }
}

}  // namespace vorozo
