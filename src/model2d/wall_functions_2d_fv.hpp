// Wall values of the turbulent kinetic energy and its dissipation rate
// from the flow along a border, by the logarithmic law of the wall
// (kappa 0.41, nu 1e-6, E 9, the reference point at y+ = 65).
//
// friction_velocity_log_law stops after 100 Newton steps, and where the
// logarithm has no meaning (U <= 0, or an iterate with u y / nu <= 1) it
// gives the fixed-y+ value kappa max(U, 0) / ln(585) instead of diverging.
#pragma once

namespace vorozo {

class BORDER_FV_2D;

namespace wall_law {
inline constexpr double kKappa = 0.41;
inline constexpr double kViscosity = 1e-6;
inline constexpr double kYPlus = 65.0;
inline constexpr double kSqrtCmu = 0.3;
inline constexpr int kMostNewtonSteps = 100;
}  // namespace wall_law

// U > 0: u* := kappa U / ln(585) and y := 65 nu / u*; otherwise y := 1 and
// u* is left as it is.
void friction_velocity_fixed_yplus(double& y, double U, double& u_star);

// u* = kappa U / ln(u* y / nu) by Newton's method from u* + 1, to 1e-6;
// u* takes the result, which is also returned.
double friction_velocity_log_law(double y, double U, double& u_star);

// k_w and e_w of a border from its own depth (unknown 2) and the speed of
// its tangential unknown over its first coefficient; 0 and 0 at a speed of
// 1e-6 or less.
void wall_turbulence_values_border_2d_fv(const BORDER_FV_2D& border, double& k_w, double& e_w);

}  // namespace vorozo
