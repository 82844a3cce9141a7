/*
 * Turns a velocity along a wall into a friction velocity, and that into wall values of the
 * turbulent energy and its dissipation rate. Two routes give u*: a closed form with the wall point
 * fixed at y+ = 65, and a Newton iteration at a given y that falls back on the closed form. The
 * border routine uses the closed form.
 */
#include "model2d/wall_functions_2d_fv.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "core/error.hpp"
#include "mesh/borders.hpp"

namespace vorozo {

namespace {

double log_of_reference() {
  return std::log(9.0 * wall_law::kYPlus);  // ln(585)
}

double fixed_yplus_velocity(double U) {
  return wall_law::kKappa * std::max(U, 0.0) / log_of_reference();
}

}  // namespace

void friction_velocity_fixed_yplus(double& y, double U, double& u_star) {
  if (U > 0.0) {
    // For U = 1 this gives u* = 0.41 / 6.37 = 0.0643, and the next line y = 65e-6 / 0.0643, about
    // 0.00101.
    u_star = wall_law::kKappa * U / log_of_reference();
    y = wall_law::kYPlus * wall_law::kViscosity / u_star;
  } else {
    y = 1.0;
  }
}

double friction_velocity_log_law(double y, double U, double& u_star) {
  if (!(U > 0.0)) {
    u_star = fixed_yplus_velocity(U);
    return u_star;
  }
  const double k_u = wall_law::kKappa * U;
  double next = u_star + 1.0;
  for (int step = 0; step < wall_law::kMostNewtonSteps; ++step) {
    const double u = next;
    const double r = u * y / wall_law::kViscosity;
    // Written as a negation so that a NaN iterate also ends here; at r = 1 the logarithm is 0 and
    // the step below would divide by it.
    if (!(r > 1.0)) {
      next = fixed_yplus_velocity(U);
      break;
    }
    const double l = std::log(r);
    next = u - (u - k_u / l) / (k_u / (l * l * u) + 1.0);
    if (std::abs(u - next) <= 1e-6) break;
  }
  u_star = next;
  return u_star;
}

void wall_turbulence_values_border_2d_fv(const BORDER_FV_2D& border, double& k_w, double& e_w) {
  const std::span<UNKNOWNS_BORDER> unknowns = border.unknowns();
  const std::span<double> coefficients = border.coefficients();
  if (unknowns.size() < 2 || border.tangent_unknown() == nullptr || coefficients.empty()) {
    throw ArgumentError(
        "wall_turbulence_values_border_2d_fv: the border holds no depth, tangential unknown or "
        "coefficient");
  }
  const double h = unknowns[1].center_value;
  const double u = std::abs(border.tangent_unknown()->center_value / coefficients[0]);
  // The threshold keeps u_star above 0, since y is found by dividing by it.
  if (u > 1e-6) {
    const double u_star = wall_law::kKappa * u / log_of_reference();
    const double y = wall_law::kYPlus * wall_law::kViscosity / u_star;
    k_w = u_star * u_star * h / wall_law::kSqrtCmu;
    e_w = h * h * u_star * u_star * u_star / (wall_law::kKappa * y);
  } else {
    k_w = 0.0;
    e_w = 0.0;
  }
}

}  // namespace vorozo
