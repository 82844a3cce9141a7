// Cumulative distribution functions of the gamma and normal laws, and their
// inverses for the abscissa and one parameter: cdfgam and cdfnor, with the
// published interface of selector, status and bound.
//
// What callers see is kept exactly: the checks and their order, the status
// and bound values, P = 2 with status 10 when the incomplete gamma ratio
// fails, the stepping search of the shape (which = 3) with its constants and
// the Bus-Dekker zero finder, and the Newton steps of the normal quantile.
// Every range check is written so that NaN fails it.
//
// Kernels (this file's deviations from the published tables):
// - the normal distribution is 1/2 erfc(-z/sqrt 2) from the mathematics
//   library, results below the smallest normal number returned as 0;
// - the incomplete gamma ratios come from the power series for P and the
//   continued fraction for Q (Lentz), with the small-shape form of Q for
//   a < 1 and x <= 1.5, and the prefactor x^a e^-x / Gamma(a) formed for
//   a >= 20 through the Stirling correction and (x/a - 1) - ln(x/a), so that
//   nothing cancels; above a shape of 1e7 near x = a, where the series would
//   need too many terms, Temme's uniform expansion to its first term;
// - the inverse ratio is Newton's method on the logarithm of the smaller
//   tail in log x, which converges from any start because both tails are
//   log-concave in log x, started from Wilson-Hilferty or the small-x form;
// - the shape search state is an object, so cdfgam is re-entrant.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace vorozo {

// ---- Entry routines ------------------------------------------------------------

// which 1: P, Q from X, shape, scale (a rate: P = P(shape, X * scale));
// 2: X from P, Q, shape, scale; 3: shape from P, Q, X, scale; 4: scale from
// P, Q, X, shape. status 0, or the negative index of the first argument out
// of range (bound 0 below, 1 above its range), 3 when P + Q is not 1, 1 or 2
// when the shape lies beyond the search bounds (bound 1e-300 or 1e300), 10
// when the ratio or its inverse cannot compute the answer.
void cdfgam(std::int32_t which, double& p, double& q, double& x, double& shape, double& scale,
            std::int32_t& status, double& bound);

// which 1: P, Q from X, mean, sd; 2: X; 3: mean; 4: sd. P and Q in (0, 1].
// which 4 with P = Q = 1/2 has no answer: status 10, sd unchanged.
void cdfnor(std::int32_t which, double& p, double& q, double& x, double& mean, double& sd,
            std::int32_t& status, double& bound);

// ---- Kernels ----------------------------------------------------------------------

// Phi(x) and 1 - Phi(x).
void cumulative_normal(double x, double& p, double& q);
// The standard normal quantile of the smaller of P and Q (P + Q = 1),
// negated when Q is the smaller.
double inverse_normal(double p, double q);
// Odeh and Evans's start for the quantile of p.
double normal_quantile_start(double p);

// P(a, x) and Q(a, x); P = 2 (Q untouched) for a < 0, x < 0 or NaN, a = x = 0,
// or when the expansions do not converge.
void incomplete_gamma_ratios(double a, double x, double& p, double& q);
// P = 0, Q = 1 for x <= 0; otherwise incomplete_gamma_ratios(a, x).
void cumulative_gamma(double x, double a, double& p, double& q);
// x with P(a, x) = p, Q(a, x) = q. error: >= 0 on success (iterations),
// -2 for a <= 0, -4 when |p + q - 1| > eps, -6 without convergence, -8
// when the ratios fail on the way. p = 0 gives 0, q = 0 the largest double.
double inverse_incomplete_gamma(double a, double p, double q, std::int32_t& error);

// ---- The search of cdfgam's shape ----------------------------------------------------

// A monotone stepping search for a zero of f between small and big, then the
// Bus-Dekker zero finder on the bracket. f may return nullopt to abandon.
class InverseSearch {
 public:
  InverseSearch(double small, double big, double absolute_step, double relative_step,
                double step_multiplier, double absolute_tolerance, double relative_tolerance);

  struct Result {
    // 0: x is the answer; -1: no bracket (at_lower_bound and f_positive say
    // where); 1: f was abandoned.
    int status = 0;
    double x = 0;
    bool at_lower_bound = false;
    bool f_positive = false;
  };
  // Throws Error(" SMALL, X, BIG not monotone in INVR") when start lies
  // outside [small, big].
  Result solve(double start, const std::function<std::optional<double>(double)>& f) const;

 private:
  Result find_zero(double lo, double hi,
                   const std::function<std::optional<double>(double)>& f) const;

  double small_, big_, absolute_step_, relative_step_, step_multiplier_;
  double absolute_tolerance_, relative_tolerance_;
};

}  // namespace vorozo
