/*
 * Scales the slope between a cell's two neighbours by a factor phi picked by the limiter code. The
 * factor compares how far u_c lies from the lowest and highest of the three values with the
 * increment the raw slope gives over half a cell. Where u_c is itself an extreme, one distance is
 * 0, and with a nonzero cell size codes 1 to 4 return a zero slope. No state is kept between
 * calls.
 */
#include "numerics/slope_limiter.hpp"

#include <algorithm>
#include <cmath>

#include "core/console.hpp"

namespace vorozo {

namespace {

double min3(double a, double b, double c) {
  return std::min(std::min(a, b), c);
}

}  // namespace

double compute_limited_slope(std::int8_t code, double u_a, double u_c, double u_b, double cell_size,
                             double spacing, std::optional<double> k) {
  const double kk = k.value_or(0.0);
  const double d = (u_b - u_a) / spacing;
  // Also true for a NaN slope.
  if (!(std::abs(d) > 1e-100)) return 0.0;

  const double face = std::abs(0.5 * cell_size * d);
  // With u_a = 1, u_c = 1.5, u_b = 5, cell_size = 1 and spacing = 2, d is 2 and face is 1; below
  // is 0.5 and above 3.5, so code 1 takes phi = 0.5 and returns 1.
  const double below = std::abs(min3(u_a, u_c, u_b) - u_c);
  const double above = std::abs(std::max(std::max(u_a, u_c), u_b) - u_c);
  const double r_minus = below / face;
  const double r_plus = above / face;

  double phi = 0.0;
  switch (code) {
    case 0:
      console().write_line(
          "En l absence de limiteur et pour un eclt selon une direction preferentielle, le code "
          "Quor00 ne retrombe pas sur l ancien code");
      console().write_line(
          "car l ancien code impose une pente nulle aux noeuds voisins des bords CL et pas le "
          "nouveau code.");
      console().write_line(
          "Si limitation, ne pose pas de soucis car la limitation revient justement a imposer une "
          "pente nulle dans ce cas.");
      phi = 0.0;
      break;
    case 1:
      phi = min3(r_minus, r_plus, 1.0);
      break;
    case 2:
      phi = std::min(
          min3(std::min(2.0 * r_minus, 1.0), std::min(r_minus, 2.0), std::min(2.0 * r_plus, 1.0)),
          std::min(r_plus, 2.0));
      break;
    case 3: {
      auto van_leer = [](double r) { return 2.0 * r / (1.0 + r); };
      phi = min3(van_leer(r_minus), van_leer(r_plus), 1.0);
      break;
    }
    case 4: {
      auto central = [](double r) { return min3(0.5 * (1.0 + r), 2.0, 2.0 * r); };
      phi = min3(central(r_minus), central(r_plus), 1.0);
      break;
    }
    case 5: {
      const double eps = 1e-5 * kk;
      auto smooth = [eps](double r) {
        return ((1.0 + eps) * r + r * r + eps) / (1.0 + 2.0 * eps + r * r);
      };
      phi = min3(smooth(r_minus), smooth(r_plus), 1.0);
      break;
    }
    case 6: {
      // For positive K, w is added to both sides of each ratio: differences small beside w give a
      // factor near 1 and go almost unlimited, while w = 0 leaves the plain ratios of code 1.
      const double w = std::pow(kk * cell_size, 3);
      phi = min3((below + w) / (face + w), (above + w) / (face + w), 1.0);
      break;
    }
    case 7: {
      const double w = std::pow(kk * cell_size, 3);
      auto venkatakrishnan = [face, w](double x) {
        const double denominator = (x + face) * x + 2.0 * face * face + w;
        return denominator != 0.0 ? ((2.0 * face + x) * x + w) / denominator : x / face;
      };
      phi = std::min(venkatakrishnan(below), venkatakrishnan(above));
      break;
    }
    default:
      return 0.0;
  }
  // A NaN factor gives 0 too.
  return phi > 0.0 ? phi * d : 0.0;
}

}  // namespace vorozo
