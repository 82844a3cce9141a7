// Newton's iteration on f(x) = target with a forward-difference slope, for
// the solves on a section whose law is tabulated or piecewise and has no
// derivative in closed form.
#pragma once

#include <cmath>
#include <limits>

namespace vorozo {

// What a pass takes as a slope it cannot follow.
enum class NewtonGuard {
  // a correction that is not finite (a slope of 0, or a value that is not
  // finite)
  kCorrection,
  // a slope that is 0 or not finite (the correction is not looked at)
  kSlope,
};

struct NewtonStops {
  double tolerance;  // done once a correction taken is at most this in size
  int most_passes;   // done after this many passes, whatever the correction
  NewtonGuard guard;
};

enum class NewtonEnd { kConverged, kNoSlope, kPassesSpent };

struct NewtonResult {
  double x;
  int passes;
  NewtonEnd end;
  double residual;  // target - f(x) at the x the last pass started from
};

// From x, each pass evaluates f(x) and then f(x + h) with h = step(x), in
// this order (a caller whose f carries state relies on it), takes the slope
// s = (f(x + h) - f(x)) / h and the correction c = (target - f(x)) / s,
// and goes on from keep(x, x + c), the caller's floor. It ends
// - without moving, when the guard refuses the slope (kNoSlope);
// - after the move, when |c| <= tolerance (kConverged);
// - after most_passes passes (kPassesSpent).
// f's state is that of its last call, at x + h of the last pass. A caller
// that cannot take an end other than kConverged names the residual when it
// refuses it.
template <class F, class Step, class Keep>
NewtonResult newton_finite_difference(double x, double target, const NewtonStops& stops, F&& f,
                                      Step&& step, Keep&& keep) {
  int pass = 0;
  double residual = std::numeric_limits<double>::quiet_NaN();  // no pass
  while (pass < stops.most_passes) {
    ++pass;
    const double h = step(x);
    const double fx = f(x);
    const double slope = (f(x + h) - fx) / h;
    residual = target - fx;
    if (stops.guard == NewtonGuard::kSlope && (slope == 0.0 || !std::isfinite(slope))) {
      return {x, pass, NewtonEnd::kNoSlope, residual};
    }
    const double correction = residual / slope;
    if (stops.guard == NewtonGuard::kCorrection && !std::isfinite(correction)) {
      return {x, pass, NewtonEnd::kNoSlope, residual};
    }
    x = keep(x, x + correction);
    if (std::abs(correction) <= stops.tolerance) {
      return {x, pass, NewtonEnd::kConverged, residual};
    }
  }
  return {x, pass, NewtonEnd::kPassesSpent, residual};
}

}  // namespace vorozo
