// The palette update of a QUOR_REAL_2D (histogram equalisation of the
// selected values) and the sorted list of its distinct values.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/dynamic_lists.hpp"
#include "core/error.hpp"
#include "statistics/sample.hpp"

namespace vorozo {

namespace {

inline constexpr std::int32_t palette_intervals = 15;
// Above this many cells the sample is given back after each update.
inline constexpr std::int64_t kept_sample_cells = 1'000'000;

// Operator 6 of a cell condition: the value differs from the threshold.
inline constexpr std::int32_t condition_differs = 6;

// The first, last and step of the sampled cells along one axis.
struct AxisSampling {
  std::int32_t first = 1;
  std::int32_t count = 0;
  std::int32_t step = 1;
};

AxisSampling axis_sampling(std::int32_t first, std::int32_t last, std::int32_t step) {
  AxisSampling a{first, 0, std::max(step, 1)};
  // (last - first + step) / step cells, none when negative.
  const std::int64_t n = (std::int64_t{last} - first + a.step) / a.step;
  a.count = n > 0 ? static_cast<std::int32_t>(n) : 0;
  return a;
}

// The number of selected cells among count (step apart) and the extremes
// of their finite values, added to e; without a branch per cell, as
// scattered null values would defeat a predicted one.
struct SelectedExtremes {
  std::int32_t selected = 0;
  float high = -std::numeric_limits<float>::infinity();
  float low = std::numeric_limits<float>::infinity();
};

void add_extremes(const float* row, const std::uint8_t* marks, std::int32_t count, std::size_t step,
                  SelectedExtremes& e) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  std::int32_t a = 0;
  if (step == 1 && count >= 4) {
    using Floats = float __attribute__((vector_size(16)));
    using Ints = std::int32_t __attribute__((vector_size(16)));
    const Floats below = {-inf, -inf, -inf, -inf};
    const Floats above = {inf, inf, inf, inf};
    Floats high = {e.high, e.high, e.high, e.high};
    Floats low = {e.low, e.low, e.low, e.low};
    Ints selected = {0, 0, 0, 0};
    for (; a + 4 <= count; a += 4) {
      Floats v;
      std::memcpy(&v, row + a, sizeof v);
      Ints bits;
      std::memcpy(&bits, &v, sizeof bits);
      const Ints in = {marks[a] & 1, marks[a + 1] & 1, marks[a + 2] & 1, marks[a + 3] & 1};
      const Ints kept = (in != 0) & ((bits & 0x7FFFFFFF) < 0x7F800000);  // finite
      selected += in;
      const Floats up = kept ? v : below;
      const Floats down = kept ? v : above;
      high = up > high ? up : high;
      low = down < low ? down : low;
    }
    e.selected += selected[0] + selected[1] + selected[2] + selected[3];
    for (int k = 0; k < 4; ++k) {
      e.high = std::max(e.high, high[k]);
      e.low = std::min(e.low, low[k]);
    }
  }
  for (; a < count; ++a) {
    const std::size_t i = static_cast<std::size_t>(a) * step;
    const std::int32_t in = marks[i] & 1;
    const float v = row[i];
    e.selected += in;
    if (in == 0 || !std::isfinite(v)) continue;
    e.high = std::max(e.high, v);
    e.low = std::min(e.low, v);
  }
}

// The histogram class of each of count values (step apart) from low by
// classes of width h > 0, the last class holding the values past it, and
// past_last for those not selected or not finite. A kept value is at least
// low, so its quotient is at least 0 and its floor the truncation.
void histogram_places(const float* row, const std::uint8_t* marks, std::int32_t count,
                      std::size_t step, double low, double h, std::int32_t last,
                      std::int32_t past_last, std::int32_t* place) {
  const double top = static_cast<double>(last);
  const auto kept = [&](std::size_t i) {
    return ((marks[i] & 1) != 0) & (std::fabs(row[i]) <= std::numeric_limits<float>::max());
  };
  std::int32_t a = 0;
#if defined(__SSE2__)
  // Two at a time, in one division; within 0..last (NaN gives 0) by maxpd
  // and minpd, which give their second operand for a NaN.
  const __m128d low2 = _mm_set1_pd(low);
  const __m128d h2 = _mm_set1_pd(h);
  const __m128d top2 = _mm_set1_pd(top);
  for (; a + 2 <= count; a += 2) {
    const std::size_t i = static_cast<std::size_t>(a) * step;
    const __m128d v = _mm_set_pd(row[i + step], row[i]);
    const __m128d q = _mm_div_pd(_mm_sub_pd(v, low2), h2);
    const __m128d within = _mm_min_pd(_mm_max_pd(q, _mm_setzero_pd()), top2);
    const auto k0 = static_cast<std::int32_t>(_mm_cvtsd_f64(within));
    const auto k1 = static_cast<std::int32_t>(_mm_cvtsd_f64(_mm_unpackhi_pd(within, within)));
    place[a] = kept(i) ? k0 : past_last;
    place[a + 1] = kept(i + step) ? k1 : past_last;
  }
#endif
  for (; a < count; ++a) {
    const std::size_t i = static_cast<std::size_t>(a) * step;
    const double q = (static_cast<double>(row[i]) - low) / h;
    const double within = q > 0.0 ? (q < top ? q : top) : 0.0;
    place[a] = kept(i) ? static_cast<std::int32_t>(within) : past_last;
  }
}

// The palette's stops from the selected cells of a grid whose sample is not
// kept: the extremes and the histogram of compute_sample_histogram, taken
// straight from the values in two parallel passes instead of through a copy
// of every selected value. Minimum, maximum and counts do not depend on the
// order of the cells, so neither do the stops on the number of threads.
// False, nothing changed, when no cell is selected.
bool palette_stops_from_cells(std::span<const float> values, std::int32_t nbx,
                              const SelectionMask& mask, SharedExtents shared,
                              const AxisSampling& ax, const AxisSampling& ay,
                              std::vector<double>& stops) {
  // Rows and columns past the shared extents are not looked at; the
  // sampled ones are increasing, so they form a prefix.
  std::int32_t rows = 0;
  while (rows < ay.count && ay.first + rows * ay.step <= shared.ny) ++rows;
  std::int32_t columns = 0;
  while (columns < ax.count && ax.first + columns * ax.step <= shared.nx) ++columns;
  const auto row_of = [&](std::int32_t b) {
    const std::int32_t j = ay.first + b * ay.step;
    return values.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nbx);
  };
  const auto marks_of = [&](std::int32_t b) {
    return mask.data() + static_cast<std::size_t>(ay.first + b * ay.step - 1) *
                             static_cast<std::size_t>(mask.nx());
  };
  const bool parallel = std::int64_t{rows} * columns >= (1 << 18);
  const std::size_t first = static_cast<std::size_t>(ax.first) - 1;
  const std::size_t step = static_cast<std::size_t>(ax.step);

  // The extremes in floats, whose doubles they give. Of a zero and a
  // negative zero the one met first is kept, as a running maximum keeps it.
  std::int64_t n = 0;
  float high_float = -std::numeric_limits<float>::infinity();
  float low_float = std::numeric_limits<float>::infinity();
#pragma omp parallel for schedule(static) reduction(+ : n) reduction(max : high_float) \
    reduction(min : low_float) if (parallel)
  for (std::int32_t b = 0; b < rows; ++b) {
    const float* row = row_of(b) + first;
    const std::uint8_t* marks = marks_of(b) + first;
    SelectedExtremes e{0, high_float, low_float};
    add_extremes(row, marks, columns, step, e);
    n += e.selected;
    high_float = e.high;
    low_float = e.low;
  }
  if (n < 1) return false;
  if (n > std::numeric_limits<std::int32_t>::max()) {
    throw ArgumentError("update_palette_real_2d: more than 2147483647 selected cells");
  }
  const auto first_zero = [&]() {
    for (std::int32_t b = 0; b < rows; ++b) {
      const float* row = row_of(b) + first;
      const std::uint8_t* marks = marks_of(b) + first;
      for (std::int32_t a = 0; a < columns; ++a) {
        const std::size_t i = static_cast<std::size_t>(a) * step;
        if ((marks[i] & 1) != 0 && row[i] == 0.0F) return static_cast<double>(row[i]);
      }
    }
    return 0.0;
  };
  double high = high_float == -std::numeric_limits<float>::infinity()
                    ? -std::numeric_limits<double>::max()
                    : static_cast<double>(high_float);
  double low = low_float == std::numeric_limits<float>::infinity()
                   ? std::numeric_limits<double>::max()
                   : static_cast<double>(low_float);
  if (high == 0.0) high = first_zero();
  if (low == 0.0) low = first_zero();

  // As compute_sample_histogram with its default classes.
  constexpr std::int32_t classes = default_histogram_classes;
  std::vector<std::int32_t> histogram(classes, 0);
  std::vector<double> bounds(classes + 1, 0.0);
  double h = (high - low) / classes;
  if (!std::isfinite(h)) h = high / classes - low / classes;
  for (std::size_t k = 0; k < bounds.size(); ++k) bounds[k] = low + static_cast<double>(k) * h;
  if (!(h > 0.0)) {
    histogram[0] = high >= low ? static_cast<std::int32_t>(n) : 0;
  } else {
#pragma omp parallel if (parallel)
    {
      std::vector<std::int32_t> mine(classes + 1, 0);
      std::vector<std::int32_t> places(static_cast<std::size_t>(columns));
      std::int32_t* const place = places.data();
#pragma omp for schedule(static) nowait
      for (std::int32_t b = 0; b < rows; ++b) {
        const float* row = row_of(b) + first;
        const std::uint8_t* marks = marks_of(b) + first;
        histogram_places(row, marks, columns, step, low, h, classes - 1, classes, place);
        for (std::int32_t a = 0; a < columns; ++a) ++mine[static_cast<std::size_t>(place[a])];
      }
#pragma omp critical
      for (std::int32_t k = 0; k < classes; ++k) histogram[k] += mine[k];
    }
  }

  std::int32_t total = 0;
  for (const std::int32_t c : histogram) total += c;
  const std::int32_t q = std::max(total / palette_intervals, 1);
  stops.front() = low;
  stops.back() = high;
  for (std::int32_t k = 2; k <= palette_intervals; ++k) {
    const std::int32_t c = histogram_class_of_count(histogram, q * (k - 1));
    stops[static_cast<std::size_t>(k - 1)] = bounds[static_cast<std::size_t>(c - 1)];
  }
  return true;
}

}  // namespace

void QUOR_REAL_2D::update_palette_real_2d(float null_value, std::optional<INCLUDED_AREA> window,
                                          bool force_filter, bool use_display_step) {
  if (window && window->first_i <= window->last_i && window->first_j <= window->last_j &&
      (window->first_i < 1 || window->last_i > nbx || window->first_j < 1 ||
       window->last_j > nby)) {
    throw ArgumentError("update_palette_real_2d: the window of columns " +
                        std::to_string(window->first_i) + " to " + std::to_string(window->last_i) +
                        " and rows " + std::to_string(window->first_j) + " to " +
                        std::to_string(window->last_j) + " reaches outside the " +
                        std::to_string(nbx) + " x " + std::to_string(nby) + " grid of " +
                        (filename.empty() ? std::string("the array") : filename));
  }
  Console& out = console();
  out.write_line("Update palette");
  if (!mask || force_filter) {
    out.write_line(" - filetring null value");
    filter.operator_code = condition_differs;
    filter.real_threshold = null_value;
    mask_by_condition_real_2d(filter);
  }
  // The product in 64 bits: a grid of 2^31 + 4 cells is not a small one.
  if (std::int64_t{nbx} * nby == 4) {
    palette.default_palette_4();
    palette.count = 4;
    return;
  }
  palette.default_palette();
  palette.count = palette_intervals + 1;
  out.write_line(" - statistics");
  if (!statistics) statistics = std::make_unique<SAMPLE>();

  const std::int32_t sx = use_display_step ? view_step_x : 1;
  const std::int32_t sy = use_display_step ? view_step_y : 1;
  const AxisSampling ax =
      window ? axis_sampling(window->first_i, window->last_i, sx) : axis_sampling(1, nbx, sx);
  const AxisSampling ay =
      window ? axis_sampling(window->first_j, window->last_j, sy) : axis_sampling(1, nby, sy);
  // The sample keeps only the selected values: they are gathered here at
  // once, and cells that the mask or the values do not hold count as
  // unselected.
  const SharedExtents shared =
      mask ? shared_extents(*mask, nbx, nby, values.size()) : SharedExtents{};
  if (std::int64_t{nbx} * nby > kept_sample_cells) {
    // The sample would be given back at once: no need to make it.
    statistics.reset();
    out.write_line(" - distribution of colors");
    if (mask) palette_stops_from_cells(values, nbx, *mask, shared, ax, ay, palette.values);
    return;
  }
  std::vector<float> selected;
  selected.reserve(static_cast<std::size_t>(ax.count) * static_cast<std::size_t>(ay.count));
  for (std::int32_t b = 0; b < ay.count; ++b) {
    const std::int32_t j = ay.first + b * ay.step;
    if (j > shared.ny) break;
    const float* row = &values[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nbx)];
    for (std::int32_t a = 0; a < ax.count; ++a) {
      const std::int32_t i = ax.first + a * ax.step;
      if (i > shared.nx) break;
      if (mask->selected(i, j)) selected.push_back(row[i - 1]);
    }
  }
  SAMPLE& sample = *statistics;
  sample.initsample_2d_masked(MatrixView<float>(selected, 1, selected.size()));

  out.write_line(" - distribution of colors");
  if (sample.n_valid >= 1) {
    sample.compute_sample_histogram();
    std::int32_t total = 0;
    for (const std::int32_t c : sample.histogram) total += c;
    const std::int32_t q = std::max(total / palette_intervals, 1);
    std::vector<double>& stops = palette.values;
    stops.front() = sample.minimum;
    stops.back() = sample.maximum;
    for (std::int32_t k = 2; k <= palette_intervals; ++k) {
      const std::int32_t c = histogram_class_of_count(sample.histogram, q * (k - 1));
      stops[static_cast<std::size_t>(k - 1)] = sample.class_bounds[static_cast<std::size_t>(c - 1)];
    }
  }
  if (std::int64_t{nbx} * nby > kept_sample_cells) {
    sample.reset_sample();
    statistics.reset();
  }
}

void QUOR_REAL_2D::values_to_sorted_list_real_2d(SORTED_LIST_OF_DOUBLE& list) const {
  const std::int64_t cells = std::int64_t{nbx} * nby;
  list.init_list_double(static_cast<std::int32_t>(std::max<std::int64_t>(100, cells / 1000)));
  const std::int32_t nx = std::max(nbx, 0);
  const std::int32_t ny = std::max(nby, 0);
  const SharedExtents shared =
      mask ? shared_extents(*mask, nbx, nby, values.size())
           : SharedExtents{nx, static_cast<std::int32_t>(
                                   std::min<std::size_t>(ny, nx > 0 ? values.size() / nx : 0))};
  std::vector<double> found;
  bool has_nan = false;
  for (std::int32_t i = 1; i <= shared.nx; ++i) {
    for (std::int32_t j = 1; j <= shared.ny; ++j) {
      if (mask && !mask->selected(i, j)) continue;
      const double v = value(i, j);
      has_nan = has_nan || std::isnan(v);
      found.push_back(v);
    }
  }
  if (has_nan) {
    // A NaN equals nothing, so the list's own rule places each one.
    for (const double v : found) list.append_sorted_list_double(v);
    return;
  }
  // What appending one value at a time gives, without its quadratic cost:
  // ascending, the first met of equal values (0.0 and -0.0) kept.
  std::stable_sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  for (const double v : found) {
    list.extend_list_double(1);
    list(list.count()) = v;
  }
}

}  // namespace vorozo
