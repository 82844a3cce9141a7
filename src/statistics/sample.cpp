/*
 * Keeps a set of values with a validity mask and derives moments, extremes, a histogram, quantiles
 * and figures from it. The initialisers reset the sample, point the data and mask spans at owned
 * buffers or at the caller's arrays, then count the valid values and find the extremes. The
 * histogram is built on those extremes, and the quantiles and figures read the histogram, so they
 * need compute_sample_histogram first. Moments are computed only on request. Random samples pass
 * through the same initialiser, and weighted ones add their weights to it.
 */
#include "statistics/sample.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/error.hpp"
#include "core/grid.hpp"
#include "statistics/console_record.hpp"
#include "statistics/gnuplot_figure.hpp"
#include "statistics/random_streams.hpp"

namespace vorozo {
namespace {

// The stops of the model: their line, then the error.
[[noreturn]] void stop(const std::string& message) {
  write_console_record(message);
  throw Error(message);
}

// The counts are kept as 32-bit integers, so a larger size is refused here instead of wrapping to
// a wrong number.
std::int32_t count_of(std::size_t n, const char* what) {
  if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw ArgumentError(std::string(what) + ": more than 2147483647 values");
  }
  return static_cast<std::int32_t>(n);
}

void require_probability(double p, const char* operation) {
  // Written as a negated range test so that NaN is refused too.
  if (!(p >= 0.0 && p <= 1.0)) {
    throw ArgumentError(std::string(operation) + ": p must lie in [0, 1], not " +
                        std::to_string(p));
  }
}

void require_counts(std::span<const std::int32_t> counts, const char* operation) {
  // The functions that take plain counts read exactly default_histogram_classes entries; a longer
  // span is accepted and its rest is not read.
  if (counts.size() < static_cast<std::size_t>(default_histogram_classes)) {
    throw ArgumentError(std::string(operation) + ": needs 500 class counts, not " +
                        std::to_string(counts.size()));
  }
}

}  // namespace

// ---- Initialisations ------------------------------------------------------------

std::vector<double>& SAMPLE::own_data() {
  // The first call on a viewed sample copies the values, so later changes no longer reach the
  // caller's array. The data span is set again on every call because it must follow the vector's
  // storage: after resizing the returned vector, it is stale until the next call.
  if (!data_owned) {
    owned_data_.assign(data.begin(), data.end());
    data_owned = true;
  }
  data = owned_data_;
  return owned_data_;
}

void SAMPLE::finish_init(std::size_t n) {
  // Must be set before evalMaxMin, which stops when has_data is false. The data and mask spans
  // must be in place as well.
  has_data = true;
  n_values = count_of(n, "sample");
  std::int32_t valid_count = 0;
  for (const std::uint8_t m : mask) valid_count += logical_true(m) ? 1 : 0;
  n_valid = valid_count;
  evalMaxMin();
}

void SAMPLE::initsample_1D(std::span<const double> values,
                           std::optional<std::span<const std::uint8_t>> mask_in, bool view) {
  // Tested before the reset, so a failed call leaves the former sample as it was. The values must
  // not be this sample's own buffer, because reset_sample empties it before the copy is made.
  if (mask_in && mask_in->size() != values.size()) stop("Erreur de dimension dans initsample_1D");
  reset_sample();
  if (view) {
    // Only the span is kept: the caller's array must outlive the sample, and changes to it show in
    // later results.
    data = values;
  } else {
    owned_data_.assign(values.begin(), values.end());
    data = owned_data_;
    data_owned = true;
  }
  if (mask_in) {
    mask = *mask_in;  // a view of the caller's mask, whatever view says
  } else {
    owned_mask_.assign(values.size(), 1);
    mask = owned_mask_;
    mask_owned = true;
  }
  finish_init(values.size());
}

void SAMPLE::initsample_2D(MatrixView<double> values,
                           std::optional<MatrixView<std::uint8_t>> mask_in) {
  if (mask_in && !mask_in->same_shape(values.rows, values.cols)) {
    stop("Erreur de dimension dans initsample_2D");
  }
  reset_sample();
  // The values are flattened column after column, as the view stores them: in a sample of 3 rows,
  // element (1, 2) becomes value 7, counted from 0.
  owned_data_.assign(values.values.begin(), values.values.end());
  if (mask_in) {
    // Here the mask is copied, so unlike in initsample_1D the caller's mask may go away
    // afterwards.
    owned_mask_.assign(mask_in->values.begin(), mask_in->values.end());
  } else {
    owned_mask_.assign(owned_data_.size(), 1);
  }
  data = owned_data_;
  mask = owned_mask_;
  data_owned = mask_owned = true;
  finish_init(owned_data_.size());
}

void SAMPLE::initsample_2d_masked(MatrixView<float> values,
                                  std::optional<MatrixView<std::uint8_t>> mask_in) {
  if (mask_in && !mask_in->same_shape(values.rows, values.cols)) {
    throw ArgumentError("initsample_2d_masked: the mask is " + std::to_string(mask_in->rows) +
                        " x " + std::to_string(mask_in->cols) + ", the values " +
                        std::to_string(values.rows) + " x " + std::to_string(values.cols));
  }
  reset_sample();
  owned_data_.clear();
  owned_data_.reserve(values.values.size());
  for (std::size_t k = 0; k < values.values.size(); ++k) {
    // Masked values are left out instead of being kept with a false mask, so positions in the
    // matrix are lost: four values with the mask 1, 0, 1, 1 give a sample of three, all valid.
    if (!mask_in || logical_true(mask_in->values[k])) owned_data_.push_back(values.values[k]);
  }
  owned_mask_.assign(owned_data_.size(), 1);
  data = owned_data_;
  mask = owned_mask_;
  data_owned = mask_owned = true;
  has_data = true;
  n_values = n_valid = count_of(owned_data_.size(), "initsample_2d_masked");
  // When nothing is left, maximum and minimum keep what they held before.
  if (n_values >= 1) evalMaxMin();
}

void SAMPLE::set_sample_moments(const std::array<double, 4>& moments) {
  // Only the counts and the four moments change; data, mask, extremes and histogram stay. The
  // deviation, skewness and kurtosis can then be read from the given moments without any values.
  n_values = 0;
  n_valid = 0;
  mean = moments[0];
  moment2 = moments[1];
  moment3 = moments[2];
  moment4 = moments[3];
}

void SAMPLE::reset_sample() {
  owned_data_ = {};
  owned_mask_ = {};
  histogram = {};
  class_bounds = {};
  // The spans are cleared together with the buffers they may point into. Counts, moments and
  // extremes are not touched here and keep their values until they are computed again.
  data = {};
  mask = {};
  has_data = data_owned = mask_owned = false;
}

// ---- Moments and extremes ----------------------------------------------------------

void SAMPLE::compute_sample_moments(std::optional<std::span<const double>> weights,
                                    std::int32_t order) {
  if (order > 4) {
    throw ArgumentError("compute_sample_moments: the order is at most 4, not " +
                        std::to_string(order));
  }
  const std::size_t n = data.size();
  if (weights && weights->size() < n) {
    throw ArgumentError("compute_sample_moments: " + std::to_string(weights->size()) +
                        " weights for " + std::to_string(n) + " values");
  }
  const double* x = data.data();
  const std::uint8_t* m = mask.data();
  // All four are cleared first, so a moment above the requested order reads as 0 and not as a
  // result of an earlier call.
  mean = moment2 = moment3 = moment4 = 0.0;
  double sum = 0.0;
  if (weights) {
    const double* w = weights->data();
    for (std::size_t i = 0; i < n; ++i) sum += (m[i] & 1u) ? w[i] * x[i] : 0.0;
    // Nothing divides by the total weight, so this is the mean only when the weights of the valid
    // values add up to 1. The values 2 and 6 with the weights 0.25 and 0.75 give 0.5 + 4.5 = 5.
    mean = sum;
  } else {
    for (std::size_t i = 0; i < n; ++i) sum += (m[i] & 1u) ? x[i] : 0.0;
    // Without a valid value this is 0 / 0, and the mean becomes NaN.
    mean = sum / n_valid;
  }
  if (order < 2) return;
  // The central moments divide by n_valid, not by n_valid - 1: the values 1 and 3 have the mean 2
  // and the second moment 1. They need the finished mean, hence the second pass over the data.
  const double equal_weight = 1.0 / n_valid;
  const double* w = weights ? weights->data() : nullptr;
  double s2 = 0.0, s3 = 0.0, s4 = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!(m[i] & 1u)) continue;
    const double wi = w != nullptr ? w[i] : equal_weight;
    const double d = x[i] - mean;
    const double d2 = d * d;
    s2 += wi * d2;
    s3 += wi * d2 * d;
    s4 += wi * d2 * d2;
  }
  moment2 = s2;
  if (order >= 3) moment3 = s3;
  if (order >= 4) moment4 = s4;
}

void SAMPLE::evalMaxMin() {
  if (!has_data) stop("Erreur: aucun set de données alloué (evalMaxMin)");
  // Without valid values the extremes keep their former state, which compute_sample_histogram
  // compares with the unset marks.
  if (n_valid < 1) return;
  // Each search starts at the opposite end of the range. When the valid values are all NaN or
  // infinite, high therefore stays below low, and the histogram recognises the case by that.
  double high = -std::numeric_limits<double>::max();
  double low = std::numeric_limits<double>::max();
  for (std::size_t i = 0; i < data.size(); ++i) {
    const double v = data[i];
    if (!valid(i) || !std::isfinite(v)) continue;
    high = std::max(high, v);
    low = std::min(low, v);
  }
  maximum = high;
  minimum = low;
}

std::pair<double, double> SAMPLE::get_sample_max_min() const {
  return {maximum, minimum};
}

double SAMPLE::sample_standard_deviation() const {
  // Needs moments computed to order 2 at least; skewness and kurtosis need orders 3 and 4.
  return std::sqrt(moment2);
}
double SAMPLE::sample_skewness() const {
  return moment3 / std::pow(moment2, 1.5);
}
// The 3 of the normal law is not subtracted, so a normal sample gives about 3. Equal values have a
// second moment of 0 and give NaN.
double SAMPLE::sample_kurtosis() const {
  return moment4 / (moment2 * moment2);
}

// ---- Histogram and quantiles --------------------------------------------------------

void SAMPLE::compute_sample_histogram(std::int32_t classes) {
  if (classes < 1) {
    throw ArgumentError("compute_sample_histogram: at least 1 class, not " +
                        std::to_string(classes));
  }
  n_classes = classes;
  histogram.assign(static_cast<std::size_t>(classes), 0);
  // One bound more than classes: entry k is the lower edge of class k, and the last entry closes
  // the range.
  class_bounds.assign(static_cast<std::size_t>(classes) + 1, 0.0);
  const auto [high, low] = get_sample_max_min();
  // Extremes still at their unset marks leave no range to divide. The first class then takes all
  // n_values, valid or not, and the bounds stay 0.
  if (high == sample_maximum_unset || low == sample_minimum_unset) {
    class_width = 0.0;
    histogram[0] = n_values;
    return;
  }
  // A range from 0 to 10 in 5 classes gives the width 2 and the bounds 0, 2, 4, 6, 8, 10.
  double h = (high - low) / classes;
  if (!std::isfinite(h)) h = high / classes - low / classes;  // a range past the largest double
  class_width = h;
  for (std::size_t k = 0; k < class_bounds.size(); ++k) {
    class_bounds[k] = low + static_cast<double>(k) * h;
  }
  if (!(h > 0.0)) {
    // All valid values equal (or none finite): one class holds them.
    class_width = 0.0;
    histogram[0] = high >= low ? n_valid : 0;
    return;
  }
  const double* x = data.data();
  const std::uint8_t* m = mask.data();
  std::int32_t* counts = histogram.data();
  const double last = static_cast<double>(classes - 1);
  for (std::size_t i = 0; i < data.size(); ++i) {
    const double v = x[i];
    // NaN and infinities fall in no class: a NaN index would count far
    // outside the histogram.
    if (!(m[i] & 1u) || !std::isfinite(v)) continue;
    // The maximum falls in the last class, not in a class of its own.
    const double k = std::min(std::floor((v - low) / h), last);
    // With the width 2 from 0, the value 3 falls in class 1, counted from 0, and the maximum 10
    // gives 5, which is cut to 4. A value below the minimum counts in the first class, so the
    // index cannot go negative.
    ++counts[static_cast<std::size_t>(std::max(k, 0.0))];
  }
}

void SAMPLE::require_histogram(const char* operation) const {
  if (histogram.empty()) {
    throw ArgumentError(std::string(operation) + ": the sample has no histogram");
  }
}

double SAMPLE::histogram_lower_quantile(double p) const {
  require_histogram("histogram_lower_quantile");
  require_probability(p, "histogram_lower_quantile");
  // The classes are added from the bottom until they hold the rounded share of the valid values,
  // and the upper edge of the last one added is returned. For the counts 2, 3, 5 from 0 with width
  // 1, p = 0.4 gives the target 4, reached in the second class, so the result is 2. With p = 0 the
  // first class is reached at once, which gives its upper edge and not the minimum.
  const std::int32_t target = nint(n_valid * p);
  std::int64_t cumulated = 0;
  std::int32_t k = 1;
  for (; k <= n_classes; ++k) {
    cumulated += histogram[static_cast<std::size_t>(k - 1)];
    if (cumulated >= target) break;
  }
  // n_valid also counts valid infinities and NaN, which the histogram leaves out, so the target
  // may not be reached. k would then be one past the last class.
  k = std::min(k, n_classes);
  return minimum + k * class_width;
}

double SAMPLE::histogram_upper_quantile(float p) const {
  require_histogram("histogram_upper_quantile");
  require_probability(p, "histogram_upper_quantile");
  // Single precision, as the fraction is.
  const float product = static_cast<float>(n_valid) * p;
  const auto target = static_cast<std::int32_t>(std::round(product));
  std::int64_t cumulated = 0;
  std::int32_t walked = 1;
  for (; walked <= n_classes; ++walked) {
    // Walks down from the last class, and the result is the lower edge of the class where the
    // share is reached. For the counts 2, 3, 5 with the maximum 3 and width 1, p = 0.4 gives the
    // target 4, held by the top class alone, so the result is 2.
    cumulated += histogram[static_cast<std::size_t>(n_classes - walked)];
    if (cumulated >= target) break;
  }
  walked = std::min(walked, n_classes);
  return maximum - walked * class_width;
}

// The class number counts from 1. A target of 0 or less gives 0, and one above the sum of the
// counts gives the last class.
std::int32_t histogram_class_of_count(std::span<const std::int32_t> counts, std::int32_t target) {
  require_counts(counts, "histogram_class_of_count");
  if (target <= 0) return 0;
  std::int64_t cumulated = 0;
  for (std::int32_t k = 1; k <= default_histogram_classes; ++k) {
    cumulated += counts[static_cast<std::size_t>(k - 1)];
    if (cumulated >= target) return k;
  }
  return default_histogram_classes;
}

float histogram_percent_of_count(std::span<const std::int32_t> counts, std::int32_t target) {
  require_counts(counts, "histogram_percent_of_count");
  if (target <= 0) return 0.0f;
  std::int64_t before = 0;
  std::int64_t cumulated = 0;
  std::int32_t k = 1;
  for (; k <= default_histogram_classes; ++k) {
    before = cumulated;
    cumulated += counts[static_cast<std::size_t>(k - 1)];
    if (cumulated >= target) break;
  }
  k = std::min(k, default_histogram_classes);
  // The position inside the class is interpolated by count. For counts that start 4, 6 and the
  // target 7, the second class is reached with 4 before it, so 3 / 6 = 0.5 and the result is 1.5 /
  // 500 * 100 = 0.3 percent. The class that reaches the target is never empty, so the divisor is
  // not 0 there. The target should not exceed the sum of the counts, or the fraction is no longer
  // at most 1.
  const float inside = static_cast<float>(target - before) / static_cast<float>(cumulated - before);
  return (static_cast<float>(k - 1) + inside) / 500.0f * 100.0f;
}

// ---- Random samples --------------------------------------------------------------------

namespace {

std::vector<double> draw_buffer(std::int32_t n) {
  // A negative count would turn into a huge size in the conversion below; 0 is allowed and gives
  // an empty sample.
  if (n < 0) throw ArgumentError("random sample: a count of " + std::to_string(n));
  return std::vector<double>(static_cast<std::size_t>(n));
}

}  // namespace

void SAMPLE::draw_gaussian_sample(double mean_value, double sigma, std::int32_t n) {
  std::vector<double> values = draw_buffer(n);
  // Each draw builds its own stream from the next seed of the sequence, so repeated calls give
  // different values. Bad parameters throw here, before the former sample is replaced.
  RandomStream().fill_normal(values, mean_value, sigma);
  initsample_1D(values);
}

void SAMPLE::draw_gamma_sample(double shape, double scale, double displacement, std::int32_t n) {
  std::vector<double> values = draw_buffer(n);
  // The order of the arguments changes here: this method takes the scale before the displacement,
  // fill_gamma takes it after.
  RandomStream().fill_gamma(values, shape, displacement, scale);
  initsample_1D(values);
}

void SAMPLE::draw_beta_sample(double p, double q, double displacement, double scale,
                              std::int32_t n) {
  std::vector<double> values = draw_buffer(n);
  RandomStream().fill_beta(values, p, q, displacement, scale);
  initsample_1D(values);
}

// ---- Figures -------------------------------------------------------------------------

namespace {

void plot_frequencies(std::span<const double> lower_bounds, std::span<const double> frequencies) {
  GPF figure;
  figure.set_numbered_filename_gpf();
  figure.set_xlabel_gpf("x");
  figure.set_ylabel_gpf("nb/nb tot");
  figure.set_persist_gpf("on");
  // Both spans must have the same length, or plot_vectors_gpf reports the mismatch and draws
  // nothing.
  figure.plot_vectors_gpf(lower_bounds, frequencies);
}

}  // namespace

void SAMPLE::plot_histogram_sample() const {
  require_histogram("plot_histogram_sample");
  std::vector<double> frequencies(histogram.size());
  for (std::size_t k = 0; k < histogram.size(); ++k) {
    // The share is taken of the valid values, so the frequencies add up to 1 only when all of
    // those are finite.
    frequencies[k] = static_cast<double>(histogram[k]) / n_valid;
  }
  // class_bounds has one entry more than the histogram; leaving out the last one pairs each
  // frequency with the lower edge of its class.
  plot_frequencies(std::span<const double>(class_bounds).first(histogram.size()), frequencies);
}

void SAMPLE::plot_cumulative_histogram_sample() const {
  require_histogram("plot_cumulative_histogram_sample");
  std::vector<double> cumulated(histogram.size());
  double f = 0.0;
  for (std::size_t k = 0; k < histogram.size(); ++k) {
    // Running sum of the same shares, so counts of 2, 3, 5 among 10 valid values give 0.2, 0.5 and
    // 1.
    f += static_cast<double>(histogram[k]) / n_valid;
    cumulated[k] = f;
  }
  plot_frequencies(std::span<const double>(class_bounds).first(histogram.size()), cumulated);
}

// ---- Weighted samples -------------------------------------------------------------------

void WEIGHTED_SAMPLE::initsample_1d_weighted(std::span<const double> values,
                                             std::span<const double> weights_in,
                                             std::optional<std::span<const std::uint8_t>> mask_in) {
  // Tested before the base initialiser runs, so too few weights leave the former sample in place.
  if (weights_in.size() < values.size()) {
    throw ArgumentError("initsample_1d_weighted: " + std::to_string(weights_in.size()) +
                        " weights for " + std::to_string(values.size()) + " values");
  }
  initsample_1D(values, mask_in, false);
  weights.assign(weights_in.begin(), weights_in.end());
  has_weights = true;
}

// The weights argument is unnamed because it is ignored: the stored weights are used when there
// are some, and equal weights otherwise.
void WEIGHTED_SAMPLE::compute_sample_moments(std::optional<std::span<const double>>,
                                             std::int32_t order) {
  if (has_weights) {
    SAMPLE::compute_sample_moments(std::span<const double>(weights), order);
  } else {
    SAMPLE::compute_sample_moments(std::nullopt, order);
  }
}

}  // namespace vorozo
