// Gamma (three parameters) and normal laws fitted to a weighted sample by the
// method of moments, with their density, distribution, quantile and two
// figures each. -9999 marks a value outside the law's domain or a
// probability outside [0, 1].
//
// Where this differs from a plain reading of the model:
// - the gamma fit of a negatively skewed sample negates an owned copy of the
//   values: a viewed caller's array stays untouched, the sample holds the
//   mirrored values;
// - a zero or undefined skewness (moment2 = 0, or no valid value) makes the
//   gamma fit throw ArgumentError, where it would divide by zero;
// - gamma_density below location is 0;
// - the quantiles of 0 and 1, where the distribution routines have no
//   answer, are the ends of the law's support (location or -infinity, and
//   +infinity);
// - a band value at or beyond the last abscissa gives the whole curve,
//   closed by (x(100), 0).
#pragma once

#include <optional>

#include "statistics/sample.hpp"

namespace vorozo {

inline constexpr double distribution_no_value = -9999.0;

// What the figures of both laws share: the 100 abscissae, the band, the
// curves and their line styles.
class DISTRIBUTION_FIGURES : public WEIGHTED_SAMPLE {
 public:
  virtual double density(double x) const = 0;
  virtual double cumulative(double x) const = 0;

 protected:
  // The figure of f from start to end (excluded) in 100 steps, with the band
  // up to value and, for densities, the data points when weights are held.
  void plot_law(double start, double end, bool is_density, std::optional<double> value) const;
};

class GAMMA_DISTRIBUTION : public DISTRIBUTION_FIGURES {
 public:
  double location = 0;  // x0, the lower end of the support
  double exponent = 0;  // p: the shape is p + 1
  double scale = 0;     // beta

  virtual void fit_gamma_distribution();
  virtual void set_gamma_moments();
  virtual double gamma_density(double x) const;
  virtual void plot_gamma_density(double xmin, double xmax,
                                  std::optional<double> value = std::nullopt) const;
  virtual void plot_gamma_cumulative(std::optional<double> value = std::nullopt) const;
  virtual double gamma_cumulative(double x) const;
  virtual double gamma_quantile(double p) const;

  double density(double x) const override { return gamma_density(x); }
  double cumulative(double x) const override { return gamma_cumulative(x); }
};

class NORMAL_DISTRIBUTION : public DISTRIBUTION_FIGURES {
 public:
  double sigma = 0;
  double mu = 0;

  virtual void fit_normal_distribution();
  virtual void set_normal_moments();
  virtual double normal_density(double x) const;
  virtual void plot_normal_density(double xmin, double xmax,
                                   std::optional<double> value = std::nullopt) const;
  virtual void plot_normal_cumulative(std::optional<double> value = std::nullopt) const;
  virtual double normal_cumulative(double x) const;
  virtual double normal_quantile(double p) const;

  double density(double x) const override { return normal_density(x); }
  double cumulative(double x) const override { return normal_cumulative(x); }
};

}  // namespace vorozo
