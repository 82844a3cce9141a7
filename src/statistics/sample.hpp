// Samples: real values with a validity mask (an owned copy or a view of the
// caller's arrays), their mean and central moments (divisor N, or the
// weights unchanged), extremes, a histogram of equal-width classes (500 by
// default), quantiles read from it, random draws and two figures.
//
// Rules kept on purpose, and where this differs from a plain reading:
// - values that are not finite take no part in the extremes and fall in no
//   class;
// - a zero-width histogram (all valid values equal) counts n_valid in class
//   1, as every other histogram counts valid values only; one whose
//   extremes were never evaluated counts n_values there;
// - the quantile walks stop at the last class (lower quantile) and at class
//   1 (upper quantile) when the cumulated count never reaches the target;
//   the upper quantile walks down from class n_classes;
// - limits a caller must respect are refused with ArgumentError: p outside
//   [0, 1], an order above 4, fewer than 1 class, a 2-D mask of another
//   shape, count arrays shorter than 500 classes, weights fewer than the
//   values, a quantile or figure without a histogram;
// - the stops of the model (a mask of the wrong size, extremes of a sample
//   without data) write their console line and throw Error.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "statistics/matrix.hpp"

namespace vorozo {

// Extremes never evaluated.
inline constexpr double sample_maximum_unset = -9.999e203;
inline constexpr double sample_minimum_unset = 9.999e203;
inline constexpr std::int32_t default_histogram_classes = 500;

class SAMPLE {
 public:
  SAMPLE() = default;
  virtual ~SAMPLE() = default;
  // Views into owned arrays would dangle in a copy; moves keep them.
  SAMPLE(const SAMPLE&) = delete;
  SAMPLE& operator=(const SAMPLE&) = delete;
  SAMPLE(SAMPLE&&) = default;
  SAMPLE& operator=(SAMPLE&&) = default;

  // The values and their mask (lowest bit true: the value takes part); the
  // owned arrays or views of the caller's, which must outlive their use.
  std::span<const double> data;
  std::span<const std::uint8_t> mask;
  bool has_data = false;  // data is set (possibly empty)
  bool data_owned = false;
  bool mask_owned = false;
  std::int32_t n_values = 0;
  std::int32_t n_valid = 0;
  double mean = 0;
  double moment2 = 0, moment3 = 0, moment4 = 0;
  double maximum = sample_maximum_unset;
  double minimum = sample_minimum_unset;
  std::vector<std::int32_t> histogram;  // n_classes counts, class k at [k - 1]
  std::vector<double> class_bounds;     // n_classes + 1 bounds
  double class_width = 0;
  std::int32_t n_classes = 0;

  virtual void initsample_1D(std::span<const double> values,
                             std::optional<std::span<const std::uint8_t>> mask = std::nullopt,
                             bool view = false);
  virtual void initsample_2D(MatrixView<double> values,
                             std::optional<MatrixView<std::uint8_t>> mask = std::nullopt);
  // Keeps only the values under true mask entries, as reals of 64 bits.
  virtual void initsample_2d_masked(MatrixView<float> values,
                                    std::optional<MatrixView<std::uint8_t>> mask = std::nullopt);
  // Mean and the second to fourth central moments; n_values = n_valid = 0.
  virtual void set_sample_moments(const std::array<double, 4>& moments);
  // Releases the arrays; the scalar fields keep their values.
  virtual void reset_sample();
  // With weights: mean = sum w x, moment k = sum w (x - mean)^k over valid
  // values; without: divisor N. order 1..4 (below 2: the mean alone).
  virtual void compute_sample_moments(std::optional<std::span<const double>> weights = std::nullopt,
                                      std::int32_t order = 4);
  virtual void evalMaxMin();
  // (maximum, minimum).
  virtual std::pair<double, double> get_sample_max_min() const;
  virtual double sample_standard_deviation() const;
  virtual double sample_skewness() const;
  virtual double sample_kurtosis() const;
  virtual void compute_sample_histogram(std::int32_t classes = default_histogram_classes);
  // The upper bound of the class where the cumulated count reaches
  // n_valid * p (rounded).
  virtual double histogram_lower_quantile(double p) const;
  // The lower bound of the class, walking down, where the cumulated count
  // reaches n_valid * p (rounded in single precision).
  virtual double histogram_upper_quantile(float p) const;
  virtual void draw_gaussian_sample(double mean, double sigma, std::int32_t n);
  virtual void draw_gamma_sample(double shape, double scale, double displacement, std::int32_t n);
  virtual void draw_beta_sample(double p, double q, double displacement, double scale,
                                std::int32_t n);
  // Class frequencies (cumulated) against the lower class bounds, in a
  // numbered persistent figure.
  virtual void plot_histogram_sample() const;
  virtual void plot_cumulative_histogram_sample() const;

 protected:
  // Replaces the data with an owned copy (the mask is kept) and returns it.
  std::vector<double>& own_data();
  bool valid(std::size_t i) const noexcept { return logical_true(mask[i]); }
  void require_histogram(const char* operation) const;

 private:
  void finish_init(std::size_t n);
  std::vector<double> owned_data_;
  std::vector<std::uint8_t> owned_mask_;
};

class WEIGHTED_SAMPLE : public SAMPLE {
 public:
  // One weight per value, used unchanged.
  std::vector<double> weights;
  bool has_weights = false;

  // initsample_1D (a copy) with the mask, then a copy of the weights, which
  // must be at least as many as the values; earlier weights are replaced.
  virtual void initsample_1d_weighted(
      std::span<const double> values, std::span<const double> weights,
      std::optional<std::span<const std::uint8_t>> mask = std::nullopt);
  // The sample's own weights when it holds them; the argument is not read.
  void compute_sample_moments(std::optional<std::span<const double>> weights = std::nullopt,
                              std::int32_t order = 4) override;
};

// The first class (1..500) at which the cumulated count reaches target; 0
// for target <= 0, 500 when it is never reached. ArgumentError for fewer
// than 500 counts.
std::int32_t histogram_class_of_count(std::span<const std::int32_t> counts, std::int32_t target);
// The target's position in percent of the 500 classes, linear inside its
// class; 0 for a target <= 0.
float histogram_percent_of_count(std::span<const std::int32_t> counts, std::int32_t target);

}  // namespace vorozo
