#include "parameters/tabular_values.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/grid.hpp"
#include "core/sorting.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"

namespace vorozo {

namespace {

// Most values a row may average when the columns are counted from the file.
constexpr std::int64_t kMaxCountedColumns = 255;

// Placeholder of a value the counting pass did not read: a NaN whose payload
// no number in a file can produce.
constexpr std::uint64_t kUnreadBits = 0x7ffc'5444'4c55'4e52ULL;

// (x - a) / (b - a); 0 across an interval of zero width, so that an abscissa
// repeated on two rows gives the first of them instead of a NaN.
inline double fraction(double x, double a, double b) noexcept {
  const double width = b - a;
  return width == 0.0 ? 0.0 : (x - a) / width;
}

// The search's tests, written so that a NaN on either side ends a walk.
inline bool q_below(double q, double x) noexcept {
  return !(q >= x);
}
inline bool q_above(double q, double x) noexcept {
  return !(q <= x);
}

}  // namespace

// ---- TableArray ---------------------------------------------------------------

void TableArray::allocate(std::int32_t rows, std::int32_t columns) {
  rows_ = std::max(rows, 0);
  columns_ = std::max(columns, 0);
  data_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_), 0.0);
}

void TableArray::resize(std::int32_t rows, std::int32_t columns) {
  rows = std::max(rows, 0);
  columns = std::max(columns, 0);
  if (rows == rows_ && columns == columns_) return;
  std::vector<double> grown(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns),
                            0.0);
  const std::size_t keep_rows = static_cast<std::size_t>(std::min(rows, rows_));
  const std::int32_t keep_columns = std::min(columns, columns_);
  for (std::int32_t j = 0; j < keep_columns; ++j) {
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(j) * rows_, keep_rows,
                grown.begin() + static_cast<std::ptrdiff_t>(j) * rows);
  }
  data_.swap(grown);
  rows_ = rows;
  columns_ = columns;
}

void TableArray::release() noexcept {
  data_ = std::vector<double>();
  rows_ = 0;
  columns_ = 0;
}

// ---- building, reshaping, storing -----------------------------------------------

void TABULAR_VALUES::init_tabular_values() {
  nb_rows = 1;
  nb_columns = -1;
  capacity = 0;
  growth_factor = 2;
  abscissa_column = 1;
  current_row = -1;
  last_abscissa = 0.0;
  abscissa_min = 1e200;
  abscissa_max = -1e200;
  step = 1.0;
  constant_step = false;
  extrapolate = true;
  enabled = true;
  tag = 0;
}

void TABULAR_VALUES::allocate_tabular_values(std::optional<std::int32_t> rows,
                                             std::optional<std::int32_t> columns) {
  if (rows) nb_rows = *rows;
  if (columns) nb_columns = *columns;
  const std::size_t m = static_cast<std::size_t>(std::max(nb_columns, 0));
  values.allocate(nb_rows, nb_columns);
  results.assign(m, 0.0);
  column_counts.assign(m, 0);
}

void TABULAR_VALUES::reallocate_tabular_values() {
  values.allocate(nb_rows, nb_columns);
  column_counts.assign(static_cast<std::size_t>(std::max(nb_columns, 0)), 0);
}

void TABULAR_VALUES::resize_rows_tabular_values(std::int32_t rows) {
  values.resize(rows, nb_columns);
  nb_rows = rows;
}

void TABULAR_VALUES::count_tabular_shape(const ftn::ListReader& file) {
  ftn::ListReader reader(file);
  std::int32_t n = 0;
  if (!reader.read(n)) {
    throw FileContentError(reader.source(), 1, "no row count: the file holds no value");
  }
  if (n < 1) {
    nb_rows = 0;
    nb_columns = 0;
    return;
  }
  nb_rows = n;
  // One list read over every row; it ends without error at the end of the
  // file, at a value that does not read, or at one that is not given.
  const std::int64_t most = kMaxCountedColumns * n;
  std::int64_t counted = 0;
  if (reader.begin_statement()) {
    try {
      while (counted < most) {
        double v = std::bit_cast<double>(kUnreadBits);
        reader.read_item(v);
        if (std::bit_cast<std::uint64_t>(v) == kUnreadBits) break;
        // The rest of a repeat group ("1000000000*1") at once.
        counted += 1 + reader.skip_repeated(most - counted - 1);
      }
    } catch (const FileContentError&) {
      // the values read so far are the count
    }
  }
  nb_columns = static_cast<std::int32_t>(counted / n);
}

void TABULAR_VALUES::read_tabular_values() {
  ftn::ListReader file = ftn::ListReader::from_file(file_name);
  const std::string& path = file.source();
  if (nb_columns == -1) count_tabular_shape(file);

  std::int32_t n = 0;
  if (!file.read(n)) throw FileContentError(path, 1, "no row count: the file holds no value");
  if (n < 0) throw FileContentError(path, 1, "negative row count " + std::to_string(n));
  const std::int32_t m = std::max(nb_columns, 0);
  const std::int32_t c = abscissa_column;
  if (n > 0 && (c < 1 || c > m)) {
    throw FileContentError(
        path, 2,
        "rows of " + std::to_string(m) + " values hold no abscissa column " + std::to_string(c));
  }

  // The rows are read before the storage is taken, so that a row count the
  // file does not hold costs no more memory than the file itself.
  std::vector<double> rows;
  std::vector<double> row(static_cast<std::size_t>(m));
  for (std::int32_t i = 1; i <= n; ++i) {
    std::fill(row.begin(), row.end(), 0.0);
    if (!file.begin_statement()) {
      throw FileContentError(
          path, file.line_number() + 1,
          "the file ends before row " + std::to_string(i) + " of " + std::to_string(n));
    }
    for (double& v : row) file.read_item(v);
    file.end_statement();
    rows.insert(rows.end(), row.begin(), row.end());
  }

  nb_rows = n;
  allocate_tabular_values();
  for (std::int32_t i = 1; i <= n; ++i) {
    const double* r = rows.data() + static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(m);
    for (std::int32_t j = 1; j <= m; ++j) values(i, j) = r[j - 1];
    const double v = r[c - 1];
    abscissa_max = std::max(abscissa_max, v);
    abscissa_min = std::min(abscissa_min, v);
  }
  if (n > 2) check_constant_step_tabular();
}

void TABULAR_VALUES::load_tabular_values(std::string_view name,
                                         std::optional<std::int32_t> columns) {
  file_name = std::string(name.substr(0, text_field_length));
  init_tabular_values();
  if (columns) nb_columns = *columns;
  read_tabular_values();
}

void TABULAR_VALUES::write_tabular_values(std::optional<std::string_view> name) {
  if (name) {
    file_name = clean_text(*name);
    if (file_name.size() > text_field_length) file_name.resize(text_field_length);
  }
  const std::int32_t n = std::max(nb_rows, 0);
  const std::int32_t m = std::max(nb_columns, 0);
  if (n > 0 && m > 0 && (values.rows() < n || values.columns() < m)) {
    throw ArgumentError("write_tabular_values: " + std::to_string(n) + " rows of " +
                        std::to_string(m) + " columns asked of a storage of " +
                        std::to_string(values.rows()) + " by " + std::to_string(values.columns()));
  }
  ftn::ListRecord first_line;
  first_line << nb_rows;
  std::string text = first_line.str();
  text += '\n';
  text.reserve(text.size() + static_cast<std::size_t>(n) * (static_cast<std::size_t>(m) * 17 + 1));
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = 1; j <= m; ++j) {
      ftn::append_exponent(text, values(i, j), 16, 9, 0, 'D');
      text += '\t';
    }
    text += '\n';
  }
  write_text_file(file_name, text);
}

// ---- lookups --------------------------------------------------------------------

void TABULAR_VALUES::set_result(std::int32_t j, double v) noexcept {
  if (j >= 1 && j <= static_cast<std::int32_t>(results.size())) {
    results[static_cast<std::size_t>(j - 1)] = v;
  }
}

std::int32_t TABULAR_VALUES::search_interval(double x, std::int32_t p) const noexcept {
  // The interval is the one a walk of one row at a time from p finds. The
  // first few rows are walked; past them a bisection of the rest ends the
  // search, so a far jump costs a logarithm. Both stay within rows 1..n,
  // also on an unsorted column.
  constexpr std::int32_t kWalk = 4;
  const double* q0 = values.column(abscissa_column);  // row i at q0[i - 1]
  auto q = [q0](std::int32_t i) { return q0[i - 1]; };
  const std::int32_t n = nb_rows;
  if (p > n) p = n;
  if (p < 1 || x > q(p)) {
    // Upward: the first row hi above p (above 1 from the start) with
    // q(hi) >= x, n when none.
    std::int32_t b = (p < 1 ? 1 : p) + 1;
    if (b >= n) return n - 1;
    for (const std::int32_t stop = std::min(b + kWalk, n); b < stop; ++b) {
      if (q(b) >= x) return b - 1;
    }
    // Rows b..n: the first with q >= x, by halving without branches.
    const double* first = q0 + (b - 1);
    std::int32_t len = n - b + 1;
    while (len > 1) {
      const std::int32_t half = len / 2;
      // Both next probes, so that a long table waits on memory once a step.
      __builtin_prefetch(first + half / 2);
      __builtin_prefetch(first + half + half / 2);
      first = q_below(first[half - 1], x) ? first + half : first;
      len -= half;
    }
    const auto hi = static_cast<std::int32_t>(first - q0) + 1 + (q_below(*first, x) ? 1 : 0);
    return std::min(hi, n) - 1;
  }
  // Downward: the last row lo below p with q(lo) <= x, 1 when none.
  std::int32_t b = std::max(p - 1, 1);
  for (const std::int32_t stop = std::max(b - kWalk, 1); b > stop; --b) {
    if (q(b) <= x) return b;
  }
  // Rows 1..b: the last with q <= x, by halving without branches.
  const double* first = q0;
  std::int32_t len = b;
  while (len > 1) {
    const std::int32_t half = len / 2;
    __builtin_prefetch(first + half / 2);
    __builtin_prefetch(first + half + half / 2);
    first = q_above(first[half], x) ? first : first + half;
    len -= half;
  }
  return static_cast<std::int32_t>(first - q0) + 1;
}

bool TABULAR_VALUES::serve_outside(double x, bool below, bool hold_below,
                                   bool hold_above) noexcept {
  const std::int32_t n = nb_rows;
  if (!extrapolate || n <= 1) {
    status = kTabularRefused;
    return false;
  }
  const std::int32_t c = abscissa_column;
  const std::int32_t m = result_columns();
  if (below) {
    if (hold_below) {
      set_results_row(1);
      set_result(c, x);
      return true;
    }
    // The slope of the first interval of some extent (rows repeated at
    // the start have none); the first row held when no interval has one.
    std::int32_t lo = 1;
    if (!on_constant_step()) {
      while (lo < n && values(lo + 1, c) == values(lo, c)) ++lo;
      if (lo == n) {
        set_results_row(1);
        set_result(c, x);
        return true;
      }
    }
    const double d = on_constant_step() ? step : values(lo + 1, c) - values(lo, c);
    const double dx = x - abscissa_min;
    for (std::int32_t j = 1; j <= m; ++j) {
      results[static_cast<std::size_t>(j - 1)] =
          values(1, j) + (values(lo + 1, j) - values(lo, j)) * dx / d;
    }
    return true;
  }
  if (hold_above) {
    set_results_row(n);
    set_result(c, x);
    return true;
  }
  // The slope of the last interval of some extent (rows repeated at the
  // end have none); the last row held when no interval has one.
  std::int32_t hi = n;
  if (!on_constant_step()) {
    while (hi > 1 && values(hi - 1, c) == values(hi, c)) --hi;
    if (hi == 1) {
      set_results_row(n);
      set_result(c, x);
      return true;
    }
  }
  const double d = on_constant_step() ? step : values(hi, c) - values(hi - 1, c);
  const double dx = x - abscissa_max;
  for (std::int32_t j = 1; j <= m; ++j) {
    results[static_cast<std::size_t>(j - 1)] =
        values(n, j) + (values(hi, j) - values(hi - 1, j)) * dx / d;
  }
  return true;
}

void TABULAR_VALUES::interpolate_tabular_values(double x, bool hold_below, bool hold_above) {
  if (!enabled) return;
  last_abscissa = x;
  const std::int32_t p = current_row;
  const std::int32_t n = nb_rows;
  std::int32_t e = 0;
  bool below = false;
  if (on_constant_step()) {
    e = constant_step_row(x);
    if (e >= 1 && e <= n - 1) {
      status = kTabularInside;
      set_results_blend(e, e + 1, (x - values(e, abscissa_column)) / step);
      finish_lookup(p, e);
      return;
    }
    below = e < 1;
  } else if (!(x < abscissa_min) && !(x > abscissa_max)) {
    if (n >= 2) {
      status = kTabularInside;
      e = search_interval(x, p);
      const double* q = values.column(abscissa_column) + (e - 1);
      set_results_blend(e, e + 1, fraction(x, q[0], q[1]));
      finish_lookup(p, e);
      return;
    }
    if (n == 1) {
      status = kTabularInside;
      set_results_row(1);
      finish_lookup(p, 1);
      return;
    }
  } else {
    below = x < abscissa_min;
  }
  if (n < 1) {
    status = kTabularRefused;
    return;
  }
  if (serve_outside(x, below, hold_below, hold_above)) finish_lookup(p, below ? 1 : n);
}

void TABULAR_VALUES::interpolate_tabular_values_alt(double x, bool hold_below, bool hold_above) {
  if (!enabled) return;
  const std::int32_t c = abscissa_column;
  if ((c == 1 || c == 2) && result_columns() < 4) {
    throw ArgumentError("interpolate_tabular_values_alt: a cross-section table needs 4 columns, " +
                        std::to_string(result_columns()) + " given");
  }
  last_abscissa = x;
  const std::int32_t p = current_row;
  const std::int32_t n = nb_rows;
  if (n < 1) {
    status = kTabularRefused;
    return;
  }

  // Inside the range: interval e, e + 1 with the linear fraction t.
  auto inside = [&](std::int32_t e, double t) {
    status = kTabularInside;
    if (c == 1) {
      set_results_blend(e, e + 1, t);
      results[1] = values(e, 2) + (x - values(e, 1)) * (values(e, 4) + results[3]) / 2.0;
    } else if (c == 2) {
      const double w0 = values(e, 4);
      const double w1 = values(e + 1, 4);
      const double h0 = values(e, 1);
      const double h1 = values(e + 1, 1);
      const double a0 = values(e, 2);
      if (w1 != w0 && h1 != h0) {
        // the depth at which a width linear in depth brings the area to x
        const double s = (w1 - w0) / (h1 - h0);
        t = (std::sqrt(w0 * w0 + 2.0 * s * (x - a0)) - w0) / s / (h1 - h0);
      } else {
        t = fraction(x, a0, values(e + 1, 2));
      }
      set_results_blend(e, e + 1, t);
      results[1] = x;
    }
    finish_lookup(p, e);
  };

  bool below = false;
  if (on_constant_step()) {
    const std::int32_t e = constant_step_row(x);
    if (e >= 1 && e <= n - 1) {
      inside(e, (x - values(e, c)) / step);
      return;
    }
    below = e < 1;
  } else if (!(x < abscissa_min) && !(x > abscissa_max)) {
    if (n == 1) {
      status = kTabularInside;
      if (c == 1 || c == 2) set_results_row(1);
      finish_lookup(p, 1);
      return;
    }
    const std::int32_t e = search_interval(x, p);
    inside(e, fraction(x, values(e, c), values(e + 1, c)));
    return;
  } else {
    below = x < abscissa_min;
  }

  if (below || hold_above) {
    if (serve_outside(x, below, hold_below, hold_above)) finish_lookup(p, below ? 1 : n);
    return;
  }
  if (!extrapolate || n <= 1) {
    status = kTabularRefused;
    return;
  }
  // Above: the section goes on with vertical walls from the last row.
  const double h = x - abscissa_max;
  if (c == 1) {
    set_results_row(n);
    results[0] = x;
    results[1] = values(n, 2) + values(n, 4) * h;
    results[2] = values(n, 3) + 2.0 * h;
  } else if (c == 2) {
    set_results_row(n);
    // A section closed at the top (width 0) holds no more: it stays full.
    const double dh = values(n, 4) > 0.0 ? h / values(n, 4) : 0.0;
    results[0] = values(n, 1) + dh;
    results[2] = values(n, 3) + 2.0 * dh;
    results[1] = x;
  }
  finish_lookup(p, n);
}

void TABULAR_VALUES::step_results(std::int32_t g, double xr, std::optional<double> ramp) noexcept {
  if (!ramp) {
    set_results_row(g);
    return;
  }
  const double r = *ramp;
  const std::int32_t n = nb_rows;
  const std::int32_t c = abscissa_column;
  const std::int32_t g1 = std::min(g + 1, n);
  const std::int32_t g0 = std::max(g - 1, 1);
  // The last row has no next row to blend towards.
  if (g < n && r > values(g + 1, c) - xr) {
    set_results_blend(g, g1, (xr - values(g1, c) + r) / (2.0 * r));
  } else if (r > xr - values(g, c)) {
    set_results_blend(g, g0, (values(g, c) + r - xr) / (2.0 * r));
  } else {
    set_results_row(g);
  }
}

void TABULAR_VALUES::interpolate_tabular_values_shifted(double x, double shift,
                                                        std::optional<double> ramp) {
  if (!enabled) return;
  last_abscissa = x;
  const std::int32_t p = current_row;
  const std::int32_t n = nb_rows;
  if (n < 1) {
    status = kTabularRefused;
    return;
  }
  const std::int32_t c = abscissa_column;

  auto outside = [&](bool below) {
    if (!extrapolate) {
      status = kTabularRefused;
      return;
    }
    const std::int32_t e = below ? 1 : n;
    set_results_row(e);
    set_result(c, x);
    finish_lookup(p, e);
  };

  if (on_constant_step()) {
    const double xr = x + shift * step;
    if (xr < abscissa_min) return outside(true);
    if (!(x < abscissa_max)) return outside(false);
    status = kTabularInside;
    // A shift of a step or more reaches past the last row: hold it.
    const std::int32_t g = std::clamp(constant_step_row(xr), 1, n);
    step_results(g, xr, ramp);
    set_result(c, x);
    finish_lookup(p, g);
    return;
  }

  if (x < abscissa_min) return outside(true);
  if (x > abscissa_max) return outside(false);
  status = kTabularInside;
  if (n == 1) {
    set_results_row(1);
    set_result(c, x);
    finish_lookup(p, 1);
    return;
  }
  std::int32_t lo = search_interval(x, p);
  double xr = x;
  if (shift > 0.5 && lo < n - 1) {
    // One row forward; the ramp's reference keeps x's place in its interval.
    const double t = fraction(x, values(lo, c), values(lo + 1, c));
    ++lo;
    xr = values(lo, c) + t * (values(lo + 1, c) - values(lo, c));
  }
  step_results(lo, xr, ramp);
  set_result(c, x);
  finish_lookup(p, lo);
}

void TABULAR_VALUES::set_results_parabola(std::int32_t r0, double x) noexcept {
  const std::int32_t c = abscissa_column;
  const double a = values(r0, c);
  const double b = values(r0 + 1, c);
  const double d = values(r0 + 2, c);
  const double l0 = (x - b) * (x - d) / ((a - b) * (a - d));
  const double l1 = (x - d) * (x - a) / ((b - d) * (b - a));
  const double l2 = (x - a) * (x - b) / ((d - a) * (d - b));
  const std::int32_t m = result_columns();
  for (std::int32_t j = 1; j <= m; ++j) {
    results[static_cast<std::size_t>(j - 1)] =
        values(r0, j) * l0 + values(r0 + 1, j) * l1 + values(r0 + 2, j) * l2;
  }
}

void TABULAR_VALUES::interpolate_quadratic_tabular_values(double x) {
  if (!enabled) return;
  const std::int32_t n = nb_rows;
  if (n < 1) return;
  const std::int32_t c = abscissa_column;
  if (x < abscissa_min) {
    std::fill(results.begin(), results.end(), 0.0);
    set_result(1, x);
    current_row = 1;
    return;
  }
  if (x > abscissa_max) {
    // Fewer than three rows give the polynomial they can carry.
    if (n >= 3) {
      set_results_parabola(n - 2, x);
    } else if (n == 2) {
      set_results_blend(1, 2, fraction(x, values(1, c), values(2, c)));
    } else {
      set_results_row(1);
    }
    current_row = 1;
    return;
  }
  if (n == 1) {
    set_results_row(1);
    current_row = 1;
    return;
  }
  const std::int32_t lo = search_interval(x, current_row);
  const std::int32_t hi = lo + 1;
  if (x == values(lo, c)) {
    set_results_row(lo);
  } else if (x == values(hi, c)) {
    set_results_row(hi);
  } else if (n == 2) {
    set_results_blend(1, 2, fraction(x, values(1, c), values(2, c)));
  } else {
    // Pieces over rows (1,2,3), (3,4,5), ...; the last interval of an even
    // row count takes the last three rows.
    const std::int32_t r0 = std::min(lo % 2 == 1 ? lo : lo - 1, n - 2);
    set_results_parabola(r0, x);
  }
  current_row = lo;
}

double TABULAR_VALUES::slope_at_current_row(std::int32_t j) const {
  const std::int32_t n = nb_rows;
  std::int32_t e = current_row;
  if (n < 2 || e <= 0) return 0.0;
  e = std::min(e, n - 1);  // the last row slopes as the last interval
  const std::int32_t c = abscissa_column;
  return (values(e + 1, j) - values(e, j)) / (values(e + 1, c) - values(e, c));
}

// ---- whole-table operations -------------------------------------------------------

void TABULAR_VALUES::integrate_tabular_columns(std::span<double> out) const {
  const std::int32_t m = std::max(nb_columns, 0);
  if (out.size() < static_cast<std::size_t>(m)) {
    throw ArgumentError("integrate_tabular_columns: room for " + std::to_string(out.size()) +
                        " integrals, " + std::to_string(m) + " columns");
  }
  const std::int32_t n = nb_rows;
  const std::int32_t c = abscissa_column;
  for (std::int32_t j = 1; j <= m; ++j) {
    double sum = 0.0;
    for (std::int32_t i = 1; i < n; ++i) {
      sum += (values(i, j) + values(i + 1, j)) / 2.0 * (values(i + 1, c) - values(i, c));
    }
    out[static_cast<std::size_t>(j - 1)] = sum;
  }
}

void TABULAR_VALUES::scale_by_column_maximum(std::int32_t k, std::int32_t j) {
  const double f = scale_factor != nullptr ? *scale_factor : 0.0;
  if (f == 0.0) return;
  double top = std::numeric_limits<double>::lowest();
  const double* column = values.column(j);
  for (std::int32_t i = 0; i < values.rows(); ++i) top = std::max(top, column[i]);
  double& r = results[static_cast<std::size_t>(k - 1)];
  r = (results[static_cast<std::size_t>(j - 1)] / top * f + 1.0) * r;
}

void TABULAR_VALUES::sort_rows_tabular_values() {
  const std::int32_t n = nb_rows;
  const std::int32_t c = abscissa_column;
  if (n < 1) return;
  quicksort_rows_by_column(1, n, values.data(), values.rows(), values.columns(), c);
  abscissa_min = values(1, c);
  abscissa_max = values(n, c);
}

void TABULAR_VALUES::select_column_tabular_values(std::int32_t column,
                                                  std::optional<bool> check_step) {
  if (column < 1 || column > values.columns()) {
    throw ArgumentError("select_column_tabular_values: no column " + std::to_string(column) +
                        " in a table of " + std::to_string(values.columns()));
  }
  const bool other_column = column != abscissa_column;
  abscissa_column = column;
  if (nb_rows >= 1) {
    abscissa_min = values(1, column);
    abscissa_max = values(nb_rows, column);
  }
  if (check_step.value_or(constant_step)) {
    check_constant_step_tabular();
  } else if (other_column) {
    // The mark was the old column's: lookups by its step would read the
    // wrong rows of this one, so they search until a check says otherwise.
    constant_step = false;
  }
}

void TABULAR_VALUES::append_value_tabular_values(double value, std::int32_t column) {
  if (column < 1 || column > nb_columns) {
    throw ArgumentError("append_value_tabular_values: no column " + std::to_string(column) +
                        " in a table of " + std::to_string(std::max(nb_columns, 0)));
  }
  const bool first = capacity == 0;
  if (first) {
    allocate_tabular_values();
    capacity = nb_rows;
  }
  if (static_cast<std::size_t>(column) > column_counts.size()) {
    throw ArgumentError("append_value_tabular_values: the table counts values of " +
                        std::to_string(column_counts.size()) + " columns, not " +
                        std::to_string(column));
  }
  std::int32_t& count = column_counts[static_cast<std::size_t>(column - 1)];
  const std::int32_t k = count + 1;
  if (!first && count == capacity) {
    const std::int64_t grown = std::int64_t{capacity} * (std::int64_t{growth_factor} + 1);
    capacity = static_cast<std::int32_t>(std::clamp<std::int64_t>(grown, k, INT32_MAX));
  }
  // Storage behind the counts (no rows, a resize, a growth factor that does
  // not grow) still gets a row for the value; storage never shrinks here.
  capacity = std::max(capacity, k);
  if (capacity > values.rows()) values.resize(capacity, nb_columns);
  count = k;
  values(k, column) = value;
  nb_rows = std::max(nb_rows, k);
}

void TABULAR_VALUES::check_constant_step_tabular() {
  const std::int32_t n = nb_rows;
  if (n < 2) {
    constant_step = false;
    return;
  }
  const double* q = values.column(abscissa_column);
  double lo = q[1] - q[0];
  double hi = lo;
  for (std::int32_t i = 1; i < n - 1; ++i) {
    const double d = q[i + 1] - q[i];
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  if (hi - lo < 1e-8) {
    constant_step = true;
    step = q[1] - q[0];
  } else {
    constant_step = false;
  }
}

void TABULAR_VALUES::copy_tabular_values(const TABULAR_VALUES& source) {
  if (&source == this) return;
  nb_rows = source.nb_rows;
  nb_columns = source.nb_columns;
  capacity = source.capacity;
  growth_factor = source.growth_factor;
  abscissa_column = source.abscissa_column;
  current_row = source.current_row;
  last_abscissa = source.last_abscissa;
  abscissa_min = source.abscissa_min;
  abscissa_max = source.abscissa_max;
  constant_step = source.constant_step;
  extrapolate = source.extrapolate;
  status = source.status;
  step = source.step;
  enabled = source.enabled;
  scale_factor = source.scale_factor;
  column_counts = source.column_counts;
  values = source.values;
  results = source.results;
}

void TABULAR_VALUES::fill_tabular_values_sorted(TABULAR_VALUES& source, std::int32_t j, double s,
                                                std::int32_t presort, std::int32_t mode,
                                                std::optional<double> upper) {
  if (&source == this) {
    throw ArgumentError("fill_tabular_values_sorted: a table cannot be filled from itself");
  }
  if (presort == 1 && mode != 1 && mode != 2) {
    throw ArgumentError("fill_tabular_values_sorted: mode " + std::to_string(mode) +
                        " has no rows to fill (modes 1 and 2)");
  }
  if (j < 1 || j > source.values.columns()) {
    throw ArgumentError("fill_tabular_values_sorted: no column " + std::to_string(j) +
                        " in a table of " + std::to_string(source.values.columns()));
  }
  if (source.nb_rows > source.values.rows()) {
    throw ArgumentError("fill_tabular_values_sorted: " + std::to_string(source.nb_rows) +
                        " rows asked of a storage of " + std::to_string(source.values.rows()));
  }
  if (!(s > 0.0)) {
    throw ArgumentError("fill_tabular_values_sorted: the step must be positive, not " +
                        std::to_string(s));
  }
  init_tabular_values();
  const std::int32_t columns = source.nb_columns;

  // Mode 2: the rows that reach the largest abscissa (or upper).
  double mode2_rows = 0.0;
  if (mode == 2) {
    double top = std::numeric_limits<double>::lowest();
    const double* key = source.values.column(j);
    for (std::int32_t i = 0; i < source.values.rows(); ++i) top = std::max(top, key[i]);
    if (upper && *upper > top) top = *upper;
    mode2_rows = std::trunc(top / s);
    if (top - s * std::floor(top / s) > 0.0) mode2_rows += 1.0;
    if (!(mode2_rows < 2147483647.0)) {
      throw ArgumentError("fill_tabular_values_sorted: " + std::to_string(top) + " by steps of " +
                          std::to_string(s) + " needs too many rows");
    }
    mode2_rows = std::max(mode2_rows, 0.0);
  }
  if (presort != 1) {
    if (mode == 1) allocate_tabular_values(source.nb_rows, columns);
    if (mode == 2) allocate_tabular_values(static_cast<std::int32_t>(mode2_rows), columns);
    return;
  }

  // Sort the source on column j, whole rows moving. The sort's exchanges
  // depend on the keys alone, so one sort of the key with the rows' numbers
  // gives the order every column then takes.
  const std::int32_t n = std::max(source.nb_rows, 0);
  {
    const std::size_t rows = static_cast<std::size_t>(source.values.rows());
    std::vector<double> key(source.values.column(j), source.values.column(j) + rows);
    std::vector<std::int32_t> order(rows);
    std::iota(order.begin(), order.end(), 0);
    quicksort_double_with_int(1, n, key, order);
    std::vector<double> moved(static_cast<std::size_t>(n));
    for (std::int32_t col = 1; col <= source.values.columns(); ++col) {
      double* v = source.values.column(col);
      for (std::int32_t i = 0; i < n; ++i) moved[i] = v[order[i]];
      std::copy(moved.begin(), moved.end(), v);
    }
  }

  // Node and distance to it of every source row.
  std::vector<double> node(static_cast<std::size_t>(n));
  std::vector<double> distance(static_cast<std::size_t>(n));
  std::vector<double> row_number(static_cast<std::size_t>(n));
  std::int32_t groups = 0;
  for (std::int32_t l = 1; l <= n; ++l) {
    const double v = source.values(l, j);
    const double r = v - s * std::floor(v / s);
    double k = std::trunc(v / s);
    double d = r;
    if (r > s / 2.0) {
      k += 1.0;
      d = s - r;
    }
    const std::size_t at = static_cast<std::size_t>(l - 1);
    node[at] = static_cast<double>(static_cast<float>(k));
    distance[at] = d;
    row_number[at] = l;
    if (l == 1 || node[at] != node[at - 1]) ++groups;
  }

  // Every group gets a row, also when the nodes run past the rows that
  // reach the largest abscissa.
  const std::int32_t out_rows =
      mode == 1 ? source.nb_rows : std::max(static_cast<std::int32_t>(mode2_rows), groups);
  allocate_tabular_values(out_rows, columns);

  const std::int32_t out_columns = values.columns();
  std::int32_t o = 0;
  for (std::int32_t first = 1; first <= n;) {
    std::int32_t last = first;
    while (last < n &&
           node[static_cast<std::size_t>(last)] == node[static_cast<std::size_t>(first - 1)]) {
      ++last;
    }
    quicksort_double_with_double_double(first, last, distance, node, row_number);
    const std::int32_t from =
        static_cast<std::int32_t>(row_number[static_cast<std::size_t>(first - 1)]);
    ++o;
    for (std::int32_t col = 1; col <= out_columns; ++col) {
      values(o, col) =
          col == j ? node[static_cast<std::size_t>(first - 1)] : source.values(from, col);
    }
    first = last + 1;
  }
}

void TABULAR_VALUES::resample_tabular_values(std::int32_t count, std::int32_t j, double s) {
  const std::int32_t n = std::max(count, 0);
  const std::int32_t m = std::max(nb_columns, 0);
  const auto looked_up = std::min(m, static_cast<std::int32_t>(results.size()));
  TableArray work;
  work.allocate(n, m);
  for (std::int32_t i = 1; i <= n; ++i) {
    const double x = i * s;
    interpolate_tabular_values(x);
    for (std::int32_t k = 1; k <= looked_up; ++k)
      work(i, k) = results[static_cast<std::size_t>(k - 1)];
    if (j >= 1 && j <= m) work(i, j) = x;
  }
  resize_rows_tabular_values(count);
  for (std::int32_t k = 1; k <= m; ++k) {
    std::copy_n(work.column(k), n, values.column(k));
  }
}

void TABULAR_VALUES::finalize_tabular_values() noexcept {
  values.release();
  results = std::vector<double>();
  column_counts = std::vector<std::int32_t>();
}

}  // namespace vorozo
