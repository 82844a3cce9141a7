/*
 * Fits gamma and normal laws to a sample by the method of moments, evaluates their density,
 * cumulative and quantile, and draws them. The fits turn the sample's moments into parameters, and
 * the set-moments routines go the other way, so the parameters must be set before a law is
 * evaluated or plotted. Cumulatives and quantiles go through cdfgam and cdfnor on local copies,
 * since those take their arguments by reference. Both laws share plot_law, which samples the curve
 * and builds the shaded band.
 */
#include "statistics/distribution_fits.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "core/error.hpp"
#include "statistics/cumulative_distributions.hpp"
#include "statistics/gnuplot_figure.hpp"

namespace vorozo {
namespace {

constexpr int kPoints = 100;
constexpr const char* kFit = "title \"fit\" with lines";
constexpr const char* kBand = "title \"int. confiance\" with filledcurve";
constexpr const char* kData = "title \"data\" with points pt 7";
constexpr const char* kCumulative = "title \"cumulative gamma\" with lines";

}  // namespace

void DISTRIBUTION_FIGURES::plot_law(double start, double end, bool is_density,
                                    std::optional<double> value) const {
  const auto f = [this, is_density](double x) { return is_density ? density(x) : cumulative(x); };
  std::array<double, kPoints> x{};
  std::array<double, kPoints> y{};
  // The end itself is not sampled: from 0 to 10 the step is 0.1 and the last abscissa is 9.9.
  const double step = (end - start) / kPoints;
  for (int k = 0; k < kPoints; ++k) {
    x[k] = start + k * step;
    y[k] = f(x[k]);
  }
  // The band: the curve up to the first abscissa past the value, then down
  // to the axis at the value; past the last abscissa, the whole curve.
  std::array<double, kPoints + 1> bx{};
  std::array<double, kPoints + 1> by{};
  // Stays 0 without a value, which leaves both band spans empty.
  std::size_t band_size = 0;
  if (value) {
    int i = 0;
    while (i < kPoints && !(x[i] > *value)) ++i;
    for (int k = 0; k < i; ++k) {
      bx[k] = x[k];
      by[k] = y[k];
    }
    if (i < kPoints) {
      bx[i] = *value;
      by[i] = f(*value);
      bx[i + 1] = *value;
      by[i + 1] = 0.0;
      // With abscissas 0, 0.1, 0.2, ... and value 0.25, i is 3: three curve points, the curve at
      // 0.25 and the axis at 0.25 make five. At most i + 2 = kPoints + 1 entries are used, the
      // size of the arrays.
      band_size = static_cast<std::size_t>(i) + 2;
    } else {
      bx[kPoints] = x[kPoints - 1];
      by[kPoints] = 0.0;
      band_size = kPoints + 1;
    }
  }
  const std::span<const double> band_x(bx.data(), band_size);
  const std::span<const double> band_y(by.data(), band_size);

  GPF figure;
  figure.set_numbered_filename_gpf();
  figure.set_xlabel_gpf("x");
  figure.set_ylabel_gpf(is_density ? "pdf" : "p");
  figure.set_persist_gpf("on");
  // The data points: every value against its weight, drawn only when the
  // sample holds weights.
  const OptionalValues data_x = is_density && has_data ? OptionalValues(data) : std::nullopt;
  // Cut to the length of the data so that both columns have equal length.
  const OptionalValues data_y =
      data_x && has_weights ? OptionalValues(std::span<const double>(weights).first(data.size()))
                            : std::nullopt;
  if (!is_density) {
    if (value) {
      figure.plot_vectors_gpf(x, y, kCumulative, band_x, band_y, kBand);
    } else {
      figure.plot_vectors_gpf(x, y, kCumulative);
    }
  } else if (value) {
    figure.plot_vectors_gpf(x, y, kFit, band_x, band_y, kBand, data_x, data_y, kData);
  } else {
    figure.plot_vectors_gpf(x, y, kFit, data_x, data_y, kData);
  }
}

// ---- Gamma law ----------------------------------------------------------------------

void GAMMA_DISTRIBUTION::fit_gamma_distribution() {
  double gamma = sample_skewness();
  // The formulas below divide by the skewness, and NaN or infinity would spread into each
  // parameter.
  if (!(moment2 > 0.0) || !(gamma != 0.0) || !std::isfinite(gamma)) {
    throw ArgumentError("fit_gamma_distribution: the skewness is " + std::to_string(gamma) +
                        " (second moment " + std::to_string(moment2) + "): no gamma law has it");
  }
  if (gamma < 0.0) {
    // The mirrored values are the sample's own: a caller's array is not
    // changed.
    for (double& v : own_data()) v = -v;
    // The moments still describe the unmirrored values, so they are recomputed before the skewness
    // is read again. The fitted parameters then belong to the mirrored sample.
    compute_sample_moments();
  }
  gamma = sample_skewness();
  const double sd = sample_standard_deviation();
  // A shape k has skewness 2 / sqrt(k), standard deviation scale * sqrt(k) and mean location + k *
  // scale; exponent is k - 1. Mean 10, deviation 2 and skewness 1 give location 6, exponent 3 and
  // scale 1.
  location = mean - 2.0 * sd / gamma;
  exponent = 4.0 / (gamma * gamma) - 1.0;
  scale = sd * gamma / 2.0;
}

void GAMMA_DISTRIBUTION::set_gamma_moments() {
  const double alpha = exponent + 1.0;
  mean = alpha * scale + location;
  moment2 = scale * scale * alpha;
  // Skewness times the variance to the power 1.5: for exponent 3 and scale 1 this is 1 * 4^1.5 =
  // 8.
  moment3 = (2.0 / std::sqrt(alpha)) * std::pow(scale * scale * alpha, 1.5);
  moment4 = 0.0;
}

double GAMMA_DISTRIBUTION::gamma_density(double x) const {
  if (x < location) return 0.0;
  // At x = location the power decides: 0 for a positive exponent, 1 / scale for exponent 0,
  // infinity for a negative one.
  return std::pow(x - location, exponent) * std::exp((location - x) / scale) /
         (std::pow(scale, exponent + 1.0) * std::tgamma(exponent + 1.0));
}

double GAMMA_DISTRIBUTION::gamma_cumulative(double x) const {
  if (!(x >= location)) return distribution_no_value;
  // cdfgam multiplies x by its scale argument, so it gets the reciprocal of this scale.
  double p = 0, q = 0, xx = x - location, shape = exponent + 1.0, rate = 1.0 / scale, bound = 0;
  std::int32_t status = 0;
  cdfgam(1, p, q, xx, shape, rate, status, bound);
  return p;
}

double GAMMA_DISTRIBUTION::gamma_quantile(double p) const {
  if (!(p >= 0.0 && p <= 1.0)) return distribution_no_value;
  // Handled here because cdfgam refuses Q = 0; p = 0 passes and gives location.
  if (p == 1.0) return std::numeric_limits<double>::infinity();
  double pp = p, q = 1.0 - p, x = 0, shape = exponent + 1.0, rate = 1.0 / scale, bound = 0;
  std::int32_t status = 0;
  cdfgam(2, pp, q, x, shape, rate, status, bound);
  return x + location;
}

void GAMMA_DISTRIBUTION::plot_gamma_density(double xmin, double xmax,
                                            std::optional<double> value) const {
  plot_law(std::max(xmin, location), xmax, true, value);
}

void GAMMA_DISTRIBUTION::plot_gamma_cumulative(std::optional<double> value) const {
  // The law has no upper end, so the plot stops at its 99.9 % point.
  plot_law(location, gamma_quantile(0.999), false, value);
}

// ---- Normal law ----------------------------------------------------------------------

void NORMAL_DISTRIBUTION::fit_normal_distribution() {
  sigma = sample_standard_deviation();
  mu = mean;
}

void NORMAL_DISTRIBUTION::set_normal_moments() {
  moment2 = sigma * sigma;
  mean = mu;
  moment3 = 0.0;
  moment4 = 0.0;
}

double NORMAL_DISTRIBUTION::normal_density(double x) const {
  const double z = (x - mu) / sigma;
  return std::exp(-0.5 * z * z) / (sigma * std::sqrt(2.0 * std::numbers::pi));
}

double NORMAL_DISTRIBUTION::normal_cumulative(double x) const {
  double p = 0, q = 0, xx = x, m = mu, sd = sigma, bound = 0;
  std::int32_t status = 0;
  cdfnor(1, p, q, xx, m, sd, status, bound);
  return p;
}

double NORMAL_DISTRIBUTION::normal_quantile(double p) const {
  if (!(p >= 0.0 && p <= 1.0)) return distribution_no_value;
  // cdfnor accepts neither P = 0 nor Q = 0, so both infinite ends are answered before the call.
  if (p == 0.0) return -std::numeric_limits<double>::infinity();
  if (p == 1.0) return std::numeric_limits<double>::infinity();
  double pp = p, q = 1.0 - p, x = 0, m = mu, sd = sigma, bound = 0;
  std::int32_t status = 0;
  cdfnor(2, pp, q, x, m, sd, status, bound);
  return x;
}

void NORMAL_DISTRIBUTION::plot_normal_density(double xmin, double xmax,
                                              std::optional<double> value) const {
  plot_law(xmin, xmax, true, value);
}

void NORMAL_DISTRIBUTION::plot_normal_cumulative(std::optional<double> value) const {
  plot_law(normal_quantile(0.001), normal_quantile(0.999), false, value);
}

}  // namespace vorozo
