// Flow geometry of a partly filled circular pipe, and the Darcy friction
// factor laws of the river-network nodes. Stateless; every function may run
// on any number of threads at once, apart from the console message of
// friction_factor_regimes_checked.
//
// Deviations from the bare formulas, each chosen so that no input can make
// a call loop for ever:
// - the Newton passes of the inverse section (mode 4) and of Colebrook-White
//   stop after kMaxNewtonPasses, returning the last iterate (the usual inputs
//   need at most 7);
// - a negative wetted area is taken as an empty pipe (depth 0).
#pragma once

#include <optional>

namespace vorozo {

inline constexpr int kMaxNewtonPasses = 100;

// Mode 1: depth given, gives the wetted area, perimeter and top width.
// Mode 4: wetted area given, gives the depth (Newton from half the diameter,
// or from the given depth when start_from_depth is true and it is not 0),
// the top width and the perimeter of the last pass; the area is not changed.
// Any other mode changes nothing. Returns the number of Newton passes (0
// outside mode 4's iteration).
int circular_conduit_section(double diameter, double& depth, double& top_width,
                             double& wetted_perimeter, double& wetted_area, int mode,
                             std::optional<bool> start_from_depth = {});

// Darcy lambda by regimes of c = 4 k/D: the explicit smooth-to-rough law
// while c <= 0.05 (0.1 below Re 7), polynomial and logarithmic rough laws
// above. No input check.
double friction_factor_regimes(double k_over_d, double reynolds);

// Laminar 64/Re below Re 800, Colebrook-White above 1000, blended between;
// the rough regimes beyond k/D 0.0125. A negative input is reported at the
// console, answered by a pause, and gives 0.
double friction_factor_regimes_checked(double k_over_d, double reynolds);

// Colebrook-White solved for lambda by Newton from 0.01, to a residual of
// 1e-9 on 1/sqrt(lambda). passes, when given, receives the number of
// Newton passes.
double friction_factor_colebrook(double k_over_d, double reynolds, int* passes = nullptr);

}  // namespace vorozo
