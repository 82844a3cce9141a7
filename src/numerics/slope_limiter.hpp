// The limited slope of one cell in one direction, for the reconstruction of
// the finite-volume schemes. Pure apart from code 0's note at the console.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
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

// compute_limited_slope with the same bits, inline for the hot loops: code
// 1 on finite values is worked out here, everything else is passed on.
// Correctly rounded division is monotone, so min(below, above) / face is
// min(below / face, above / face), and it reaches 1 exactly when the
// smaller increment reaches face: one division instead of two, none where
// the slope is kept whole.
inline double limited_slope_inline(std::int8_t code, double u_a, double u_c, double u_b,
                                   double cell_size, double spacing, double k) {
  if (code != 1) return compute_limited_slope(code, u_a, u_c, u_b, cell_size, spacing, k);
  const double d = (u_b - u_a) / spacing;
  if (!(std::abs(d) > 1e-100)) return 0.0;
  const double face = std::abs(0.5 * cell_size * d);
  const double below = std::abs(std::min(std::min(u_a, u_c), u_b) - u_c);
  const double above = std::abs(std::max(std::max(u_a, u_c), u_b) - u_c);
  // NaNs, infinities and a zero face keep the general rules.
  if (!(face > 0.0 && face <= std::numeric_limits<double>::max() && below == below &&
        above == above)) {
    return compute_limited_slope(code, u_a, u_c, u_b, cell_size, spacing, k);
  }
  const double smaller = std::min(below, above);
  if (smaller >= face) return d;
  const double phi = smaller / face;
  return phi > 0.0 ? phi * d : 0.0;
}

}  // namespace vorozo
