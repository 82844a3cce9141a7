/*
 * Relates depth, wetted area, top width and perimeter in a circular pipe, and computes its Darcy
 * friction factor. The section routine evaluates the segment formulas directly from a depth, or
 * inverts the same area formula by Newton passes. The checked friction function screens its input,
 * then picks the rough regimes, the laminar law, Colebrook-White or a blend of the last two. No
 * state is kept between calls.
 */
#include "numerics/circular_conduit.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/console.hpp"

namespace vorozo {

int circular_conduit_section(double diameter, double& depth, double& top_width,
                             double& wetted_perimeter, double& wetted_area, int mode,
                             std::optional<bool> start_from_depth) {
  const double d = diameter;
  const double r = 0.5 * d;
  if (mode == 1) {
    const double h = depth;
    // Half the angle of the wetted arc seen from the centre, hence the perimeter theta d. For d =
    // 2 and depth 1 it is pi / 2, giving area pi / 2, perimeter pi and top width 2. The depth must
    // lie within 0 to d, or acos and sqrt return NaN.
    const double theta = std::acos(1.0 - 2.0 * h / d);
    const double half_width = std::sqrt((d - h) * h);
    wetted_area = theta * d * d * 0.25 - (d * 0.5 - h) * half_width;
    wetted_perimeter = theta * d;
    top_width = 2.0 * half_width;
    return 0;
  }
  if (mode != 4) return 0;

  const double area = wetted_area;
  // A negative area would drive the depth to 0 without ever meeting the
  // tolerance: it is an empty pipe.
  if (area <= 0.0) {
    depth = top_width = wetted_perimeter = 0.0;
    return 0;
  }
  // Written so that a NaN area also counts as full.
  if (!(std::numbers::pi * r * r > area)) {
    // No depth can reach a larger area, so the full section is answered without iterating; it has
    // no free surface, hence the zero top width.
    depth = d;
    top_width = 0.0;
    wetted_perimeter = std::numbers::pi * d;
    return 0;
  }
  // The area curve turns from convex to concave at half depth, so Newton from there approaches the
  // root from one side. A depth given as the start must lie within the pipe, as acos and sqrt need
  // it.
  double h = (start_from_depth.value_or(false) && depth != 0.0) ? depth : r;
  double theta = 0.0;
  double half_width = 0.0;
  double correction = 0.0;
  int passes = 0;
  do {
    theta = std::acos(1.0 - h / r);
    half_width = std::sqrt((d - h) * h);
    const double f = theta * r * r - (r - h) * half_width - area;
    // Equals the top width; the 1e-200 keeps it finite at an empty or full
    // section.
    const double slope = half_width - ((h - r) * (h - r) - r * r) / (1e-200 + half_width);
    correction = f / slope;
    const double next = h - correction;
    // A step that leaves the pipe is replaced by half the distance to the wall it crossed, which
    // keeps acos and sqrt in their range: from h = 0.2, a step to -0.1 becomes 0.1.
    if (next < 0.0) {
      h = 0.5 * h;
    } else if (next > d) {
      h = 0.5 * (h + d);
    } else {
      h = next;
    }
    ++passes;
  } while (std::abs(correction) > 1e-8 && passes < kMaxNewtonPasses);
  depth = h;
  top_width = 2.0 * half_width;
  wetted_perimeter = theta * d;
  return passes;
}

double friction_factor_regimes(double k_over_d, double reynolds) {
  const double c = 4.0 * k_over_d;
  // Each branch below yields x = 1 / sqrt(lambda). Above c = 0.05 the Reynolds number plays no
  // part, and beyond c = 1 the factor stays at about 0.5.
  double x;
  // Below Re 7 the logarithm in the smooth term would turn negative.
  if (reynolds < 7.0 && c <= 0.05) return 0.1;
  if (c <= 0.05) {
    const double smooth =
        4.518 * std::log10(reynolds / 7.0) /
        (reynolds * (1.0 + std::pow(reynolds, 0.52) * std::pow(k_over_d, 0.7) / 29.0));
    x = -2.0 * std::log10(smooth + k_over_d / 3.7);
  } else if (c <= 0.15) {
    x = 1469.76 * c * c * c - 382.83 * c * c + 9.89 * c + 5.22;
  } else if (c <= 0.9) {
    x = -1.987 * std::log10(c / 5.15);
  } else if (c <= 1.0) {
    // t runs from 0 at c = 0.9 to 1 at c = 1, so the blend meets both neighbouring laws without a
    // jump.
    const double t = (c - 0.9) / 0.1;
    x = -1.987 * std::log10(c / 5.15) * (1.0 - t) - 1.987 * std::log10(1.0 / 5.15) * t;
  } else {
    x = -1.987 * std::log10(1.0 / 5.15);
  }
  return 1.0 / (x * x);
}

double friction_factor_colebrook(double k_over_d, double reynolds, int* passes) {
  // F(lambda) = 2 log10(a x + b) + x with x = 1 / sqrt(lambda), whose
  // derivative is (-1/2 - e / d) x^3 with e = a / ln 10.
  const double a = 2.51 / reynolds;
  const double b = k_over_d / 3.7;
  const double e = (2.51 / std::numbers::ln10) / reynolds;
  double lambda = 0.01;
  double x = 10.0;
  double d = a * x + b;
  double f = 2.0 * std::log10(d) + x;
  // The factor 1000 is x^3 for the starting x = 10, which itself matches lambda = 0.01.
  double slope = (-0.5 - e / d) * 1000.0;
  int n = 0;
  while (std::abs(f) > 1e-9 && n < kMaxNewtonPasses) {
    lambda -= f / slope;
    x = 1.0 / std::sqrt(lambda);
    d = a * x + b;
    f = 2.0 * std::log10(d) + x;
    slope = (-0.5 - e / d) * (x * x * x);
    ++n;
  }
  if (passes != nullptr) *passes = n;
  return lambda;
}

double friction_factor_regimes_checked(double k_over_d, double reynolds) {
  if (k_over_d < 0.0 || reynolds < 0.0) {
    console().write_line("Valeurs de k_sur_D or de reynold inférieure à 0");
    console().ask("");
    return 0.0;
  }
  // k/D 0.0125 is c = 0.05, where the regimes stop depending on Re. Testing it first gives a rough
  // pipe a factor even at Re 0.
  if (k_over_d > 0.0125) return friction_factor_regimes(k_over_d, reynolds);
  // Still water gets 0 instead of a division by zero in 64 / Re.
  if (reynolds < 1e-100) return 0.0;
  if (reynolds > 1000.0) return friction_factor_colebrook(k_over_d, reynolds);
  if (reynolds < 800.0) return 64.0 / reynolds;
  // At Re 900, t is 0.5: half Colebrook-White and half 64 / 900. The ends t = 0 and t = 1 match
  // the laws on either side.
  const double t = (reynolds - 800.0) / 200.0;
  return friction_factor_colebrook(k_over_d, reynolds) * t + (1.0 - t) * 64.0 / reynolds;
}

}  // namespace vorozo
