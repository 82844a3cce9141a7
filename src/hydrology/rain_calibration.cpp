// The rain of one gauged sub-basin recovered from its discharge: the
// observation rows solved by least squares, smoothed by a first-difference
// penalty (with a given or a chosen weight) or by total variation through
// reweighted passes, and optionally drawn with the fit.
//
// Recovering rain from discharge is unstable, so every solve's status is
// read: a failed one writes one log line and gives no solution.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/text.hpp"
#include "hydrology/dense_matrix.hpp"
#include "hydrology/rain_calibration_methods.hpp"
#include "hydrology/sub_basin.hpp"
#include "statistics/gnuplot_figure.hpp"

namespace vorozo {

namespace {

constexpr std::int32_t kTrials = 10;           // weights 1e-6 … 1e3
constexpr double kSlopeThreshold = 0.001;      // type 3's flat misfit
constexpr double kSmoothingTolerance = 0.001;  // type 2
constexpr double kSweepTolerance = 1e-5;       // type 4, each weight
constexpr std::int32_t kSweepPasses = 50;      // type 4, each weight
constexpr std::int32_t kPassesPerLine = 50;
constexpr double kDifferenceFloor = 1e-8;  // added before the absolute value

double trial_weight(std::int32_t d) {
  return std::pow(10.0, d - 6);
}

// Hᵀ H summed over all P rows: both triangles, or the upper one with zeros
// below.
std::vector<double> full_normal_matrix(const OBSERVATION_ROWS& rows, bool both_triangles) {
  const auto n = static_cast<std::size_t>(rows.columns);
  const auto p = static_cast<std::size_t>(rows.rows);
  std::vector<double> g(n * n, 0.0);
  for (std::size_t b = 0; b < n; ++b) {
    const double* cb = rows.h.data() + b * p;
    for (std::size_t a = 0; a <= b; ++a) {
      const double* ca = rows.h.data() + a * p;
      double sum = 0.0;
      for (std::size_t k = 0; k < p; ++k) sum += ca[k] * cb[k];
      g[a + b * n] = sum;
      if (both_triangles) g[b + a * n] = sum;
    }
  }
  return g;
}

std::vector<double> transpose_times(const OBSERVATION_ROWS& rows, std::span<const double> v) {
  const auto n = static_cast<std::size_t>(rows.columns);
  const auto p = static_cast<std::size_t>(rows.rows);
  std::vector<double> r(n, 0.0);
  for (std::size_t j = 0; j < n; ++j) {
    const double* column = rows.h.data() + j * p;
    double sum = 0.0;
    for (std::size_t k = 0; k < p; ++k) sum += v[k] * column[k];
    r[j] = sum;
  }
  return r;
}

// M x for an m x n matrix in column order.
std::vector<double> times(std::span<const double> m, std::size_t rows, std::size_t columns,
                          std::span<const double> x) {
  std::vector<double> y(rows, 0.0);
  for (std::size_t j = 0; j < columns; ++j) {
    const double* column = m.data() + j * rows;
    for (std::size_t i = 0; i < rows; ++i) y[i] += column[i] * x[j];
  }
  return y;
}

// K + λ M over all entries.
std::vector<double> plus_scaled(std::span<const double> k, double lambda,
                                std::span<const double> m) {
  std::vector<double> s(k.size());
  for (std::size_t e = 0; e < s.size(); ++e) s[e] = k[e] + lambda * m[e];
  return s;
}

class Calibration {
 public:
  Calibration(const SUB_BASIN& set, const OBSERVATION_ROWS& rows,
              std::function<void(const std::string&)> log, bool banded = true)
      : set_(set), rows_(rows), n_(rows.columns), log_(std::move(log)), banded_(banded) {}

  std::vector<double> x;                    // the rain retained
  std::vector<double> fit;                  // the figure's second curve (K_f x)
  std::vector<std::vector<double>> trials;  // type 3: T(·, d)

  void run(bool with_figure) {
    x.assign(static_cast<std::size_t>(n_), 0.0);
    const std::int32_t type = set_.regularization_type;
    // Without an observation r is 0 and every method's answer is 0.
    if (rows_.rows > 0) {
      switch (type) {
        case 0:
          least_squares();
          break;
        case 1:
          smoothing();
          break;
        case 2:
          total_variation();
          break;
        case 3:
          chosen_smoothing();
          break;
        case 4:
          total_variation_sweep();
          break;
        default:
          break;
      }
    }
    if (!with_figure) return;
    const auto p = static_cast<std::size_t>(rows_.rows);
    if ((type == 2 || type == 4) && rows_.rows > 0) {
      if (w_.size() + 1 != static_cast<std::size_t>(n_)) weights_of(x);  // no pass ran
      std::vector<double> k = g_;
      add_weighted_first_difference_in_place(k, n_, mu_, w_);
      fit = times(k, static_cast<std::size_t>(n_), static_cast<std::size_t>(n_), x);
      fit.resize(p);
    } else {
      fit = times(rows_.h, p, static_cast<std::size_t>(n_), x);
    }
  }

 private:
  const SUB_BASIN& set_;
  const OBSERVATION_ROWS& rows_;
  std::int32_t n_;
  std::function<void(const std::string&)> log_;
  // Rows of one station's square system are a convolution band; stacked
  // rows are not.
  bool banded_;
  std::vector<double> g_;  // types 2 and 4: upper triangle of Hᵀ H
  std::vector<double> w_;  // types 2 and 4: the last pass's weights
  double mu_ = 0.0;

  void report(const char* solver, double weight, std::int32_t info) const {
    log_(ftn::list_record("rain calibration type", set_.regularization_type, " weight", weight,
                          " " + std::string(solver) + " INFO", info, " no solution"));
  }

  // Solves k y = b by LU; y, or nothing after the log line.
  bool lu(std::vector<double> k, double weight, std::vector<double>& y) const {
    const std::int32_t info = lapack_dgesv(k, n_, n_, y);
    if (info == 0) return true;
    report("DGESV", weight, info);
    return false;
  }

  void least_squares() {
    std::vector<double> h = rows_.h;
    std::vector<double> y;
    std::int32_t info = 0;
    const char* solver = "DGESV";
    if (rows_.rows == n_) {
      y = rows_.q;
      info = lapack_dgesv(h, n_, n_, y);
    } else {
      // Fewer observations than steps: the normal matrix is singular, so
      // the minimum-norm solution is the one answer worth giving. More (the
      // stacked rows of several stations): the least-squares solution. The
      // right-hand side holds max(P, N) values.
      solver = "DGELSD";
      y.assign(static_cast<std::size_t>(std::max(rows_.rows, n_)), 0.0);
      std::copy(rows_.q.begin(), rows_.q.end(), y.begin());
      info = lapack_dgelsd(h, rows_.rows, n_, y);
      y.resize(static_cast<std::size_t>(n_));
    }
    if (info != 0) {
      report(solver, 0.0, info);
      return;
    }
    x = std::move(y);
  }

  void smoothing() {
    const std::vector<double> d1 = regularization_normal_matrix(n_, 2);
    const std::vector<double> g = full_normal_matrix(rows_, true);
    std::vector<double> y = transpose_times(rows_, rows_.q);
    const double lambda = set_.regularization_coefficient;
    if (lu(plus_scaled(g, lambda, d1), lambda, y)) x = std::move(y);
  }

  void chosen_smoothing() {
    const std::vector<double> d1 = regularization_normal_matrix(n_, 2);
    const std::vector<double> g = full_normal_matrix(rows_, true);
    const std::vector<double> r = transpose_times(rows_, rows_.q);
    const auto p = static_cast<std::size_t>(rows_.rows);
    std::vector<double> f(kTrials, std::nan(""));
    std::vector<bool> solved(kTrials, false);
    trials.assign(kTrials, std::vector<double>(static_cast<std::size_t>(n_), 0.0));
    for (std::int32_t d = 0; d < kTrials; ++d) {
      const double lambda = trial_weight(d);
      std::vector<double> y = r;
      if (!lu(plus_scaled(g, lambda, d1), lambda, y)) continue;  // f(d) stays NaN
      const std::vector<double> reproduced = times(rows_.h, p, static_cast<std::size_t>(n_), y);
      double e = 0.0;
      for (std::size_t k = 0; k < p; ++k) {
        const double misfit = rows_.q[k] - reproduced[k];
        e += misfit * misfit;
      }
      f[static_cast<std::size_t>(d)] = 1.0 / std::sqrt(e);
      trials[static_cast<std::size_t>(d)] = std::move(y);
      solved[static_cast<std::size_t>(d)] = true;
    }
    // The first weight from 1e-5 up after which the inverse misfit stops
    // changing; else the largest weight. A NaN slope never qualifies.
    std::int32_t chosen = kTrials - 1;
    for (std::int32_t d = kTrials - 2; d >= 1; --d) {
      const auto k = static_cast<std::size_t>(d);
      const double slope = (f[k] - f[k - 1]) / (trial_weight(d) - trial_weight(d - 1));
      if (std::fabs(slope) < kSlopeThreshold) chosen = d;
    }
    if (solved[static_cast<std::size_t>(chosen)]) x = trials[static_cast<std::size_t>(chosen)];
  }

  // G and r of the banded form, and the starting solution x0 (weight λ0,
  // second differences); false when that solve failed.
  bool start_total_variation(std::vector<double>& r, std::vector<double>& x0) {
    if (banded_ && rows_.rows == n_) {
      g_ = lower_transpose_times_self(rows_.h, n_);
      r = lower_transpose_times_vector(rows_.h, rows_.q, n_);
    } else {
      g_ = full_normal_matrix(rows_, false);
      r = transpose_times(rows_, rows_.q);
    }
    const double lambda = set_.regularization_coefficient;
    std::vector<double> k0 = add_regularization_matrix(g_, n_, lambda, 3);
    x0 = r;
    const std::int32_t info = lapack_dposv_upper(k0, n_, x0);
    if (info != 0) report("DPOSV", lambda, info);
    return info == 0;
  }

  void weights_of(const std::vector<double>& v) {
    w_.resize(static_cast<std::size_t>(n_ - 1));
    for (std::size_t k = 0; k + 1 < v.size(); ++k) {
      w_[k] = 1.0 / std::fabs(v[k + 1] - v[k] + kDifferenceFloor);
    }
  }

  struct Passes {
    std::int32_t done = 0;  // passes that ran whole
    double change = 0.0;    // of the last of them
  };

  // Reweighting passes from x at weight μ, at most `limit`, until a change
  // at most `tolerance`; a failed solve ends them with x as it was.
  Passes reweight(const std::vector<double>& r, double mu, std::int32_t limit, double tolerance) {
    Passes passes;
    std::vector<double> k = g_;
    std::vector<double> y;
    mu_ = mu;
    const auto n = static_cast<std::size_t>(n_);
    // The rows of each column of K from its first non-zero of G (or the
    // superdiagonal the weights add) down to the diagonal: the Cholesky
    // factor stays within them, so above them K keeps its zeros and each
    // pass restores the band alone.
    std::vector<std::size_t> top(n);
    for (std::size_t c = 0; c < n; ++c) {
      std::size_t t = 0;
      while (t < c && g_[t + c * n] == 0.0) ++t;
      top[c] = c == 0 ? 0 : std::min(t, c - 1);
    }
    for (std::int32_t j = 1; j <= limit; ++j) {
      weights_of(x);
      for (std::size_t c = 0; c < n; ++c) {
        std::copy(g_.begin() + static_cast<std::ptrdiff_t>(top[c] + c * n),
                  g_.begin() + static_cast<std::ptrdiff_t>(c + 1 + c * n),
                  k.begin() + static_cast<std::ptrdiff_t>(top[c] + c * n));
      }
      add_weighted_first_difference_in_place(k, n_, mu, w_);
      y = r;
      const std::int32_t info = lapack_dposv_upper(k, n_, y);
      if (info != 0) {
        report("DPOSV", mu, info);
        break;
      }
      double sum = 0.0;
      for (std::size_t e = 0; e < y.size(); ++e) sum += (x[e] - y[e]) * (x[e] - y[e]);
      x.swap(y);
      passes.done = j;
      passes.change = std::sqrt(sum);
      if (j % kPassesPerLine == 0) console().write_line(ftn::list_record(j, passes.change));
      if (passes.change <= tolerance) break;
    }
    return passes;
  }

  void total_variation() {
    std::vector<double> r, x0;
    if (!start_total_variation(r, x0)) return;
    x = x0;
    weights_of(x);
    mu_ = set_.regularization_coefficient;
    const std::int32_t cap = set_.smoothing_pass_cap;
    const Passes passes = reweight(r, mu_, cap, kSmoothingTolerance);
    if (passes.done == cap && passes.change > kSmoothingTolerance) {
      console().write_line(ftn::list_record("smoothing stopped after", passes.done,
                                            " passes, change", passes.change));
    }
  }

  void total_variation_sweep() {
    std::vector<double> r, x0;
    if (!start_total_variation(r, x0)) return;
    weights_of(x0);
    for (std::int32_t t = 0; t < kTrials; ++t) {
      console().write_line(ftn::list_record("optimisation pour lambda ", t - 6));
      x = x0;
      const Passes passes = reweight(r, trial_weight(t), kSweepPasses, kSweepTolerance);
      if (passes.done > 0) console().write_line(ftn::list_record(passes.change));
    }
  }
};

}  // namespace

RAIN_CALIBRATION_SOLUTION solve_rain_calibration(const SUB_BASIN& set, const OBSERVATION_ROWS& rows,
                                                 bool banded, bool with_figure,
                                                 std::function<void(const std::string&)> log) {
  Calibration calibration(set, rows, std::move(log), banded);
  calibration.run(with_figure);
  return {std::move(calibration.x), std::move(calibration.fit), std::move(calibration.trials)};
}

void check_rain_calibration_settings(const SUB_BASIN& set, const char* op) {
  const std::int32_t n = set.calibration_steps;
  const std::int32_t type = set.regularization_type;
  const std::int32_t minimum = type == 1 || type == 3 ? 2 : type == 2 || type == 4 ? 4 : 0;
  if (n < minimum) {
    throw ArgumentError(std::string(op) + ": type " + std::to_string(type) + " needs " +
                        std::to_string(minimum) + " calibration steps or more, not " +
                        std::to_string(n));
  }
  if (n < 0 || set.calibrated_rain.values.size() < static_cast<std::size_t>(n)) {
    throw ArgumentError(std::string(op) + ": a rain series of " +
                        std::to_string(set.calibrated_rain.values.size()) + " values for " +
                        std::to_string(n) + " calibration steps");
  }
  if (type == 2 && set.smoothing_pass_cap < 1) {
    throw ArgumentError(std::string(op) + ": a pass cap of " +
                        std::to_string(set.smoothing_pass_cap));
  }
}

void SUB_BASIN::calibrate_rain_one_sub_basin(std::int32_t i) {
  static constexpr const char* op = "calibrate_rain_one_sub_basin";
  check_rain_calibration_settings(*this, op);
  const std::int32_t type = regularization_type;
  if (i < 1 || static_cast<std::size_t>(i) > stations_kind1.stations.size()) {
    throw ArgumentError(std::string(op) + ": no discharge station " + std::to_string(i));
  }

  GPF figure;
  const std::size_t curve_count = type == 3 ? 12 : 3;
  std::vector<GPF_VECTOR> curves;
  if (plot_calibration) {
    figure.set_numbered_filename_gpf();
    figure.set_persist_gpf("on");
    const std::string_view name = trim_trailing_blanks(
        stations_kind1.stations[static_cast<std::size_t>(i - 1)].station.title_1);
    figure.set_options_gpf("set title \"" + escape_gnuplot_text(name) + "\"");
    curves.resize(curve_count);
    curves[0].line_spec = "title \"membre droite avant resolution\"  axes x1y1";
    curves[1].line_spec = "title \"membre droite apres resolution\"  axes x1y1";
    for (std::size_t c = 2; c < curve_count; ++c) curves[c].line_spec = "title \"pluie\" axes x1y2";
  }

  const OBSERVATION_ROWS rows = setup_calibration_series_sub_basin(i);
  Calibration calibration(*this, rows, [this](const std::string& line) { log_line(line); });
  calibration.run(plot_calibration);

  if (plot_calibration) {
    const auto p = static_cast<std::size_t>(rows.rows);
    std::vector<double> abscissae(p);
    for (std::size_t k = 0; k < p; ++k) abscissae[k] = static_cast<double>(k + 1);
    const auto first_p = [p](const std::vector<double>& v) {
      return std::vector<double>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(p));
    };
    for (GPF_VECTOR& curve : curves) curve.x = abscissae;
    curves[0].y = rows.q;
    curves[1].y = calibration.fit;
    curves[2].y = first_p(calibration.x);
    // Type 3: the trial rains of the weights 1e-5 … 1e3.
    for (std::size_t d = 1; d < calibration.trials.size() && d + 2 < curve_count; ++d) {
      curves[d + 2].y = first_p(calibration.trials[d]);
    }
    for (std::size_t c = 3; c < curve_count; ++c) {
      if (curves[c].y.size() != p) curves[c].y.assign(p, 0.0);
    }
    figure.plot_curves_gpf(curves);
  }

  std::copy(calibration.x.begin(), calibration.x.end(), calibrated_rain.values.begin());
}

}  // namespace vorozo
