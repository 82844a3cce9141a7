// The limited slope of one cell in one direction, for the reconstruction of
// the finite-volume schemes. Pure apart from code 0's note at the console.
#pragma once

#include <cstdint>
#include <optional>

namespace vorozo {

// Limiter codes: 0 none (a zero slope, after a note), 1 minmod-like
// min(r-, r+, 1), 2 the four-term superbee bound, 3 van Leer, 4 monotonised
// central, 5 a smooth function of the ratios with eps = 1e-5 K, 6 the
// ratios softened by (K cell_size)^3, 7 Venkatakrishnan (not capped at 1).
// Any other code gives 0. u_a and u_b are the values on either side of the
// cell's own u_c; their difference is divided by spacing, and cell_size
// scales the increment to a face. K absent means 0.
double compute_limited_slope(std::int8_t code, double u_a, double u_c, double u_b, double cell_size,
                             double spacing, std::optional<double> k = {});

}  // namespace vorozo
