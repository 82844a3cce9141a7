#include "arrays/aggregation.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/sub_arrays.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo {

namespace {

// Overhangs and overlaps below this are none.
constexpr double overhang_tolerance = 1e-6;
// A row at most this much wider than the narrowest still replaces it.
constexpr double width_tie = 1e-8;
constexpr float largest_real = std::numeric_limits<float>::max();

// One axis of the array in the working frame (x and y exchanged for a border
// read across the rows).
struct Axis {
  std::int32_t n = 0;
  double d = 0.0;
  double o = 0.0;
  double first_edge() const noexcept { return cell_centre(1, o, d) - d / 2.0; }
  double last_edge() const noexcept { return cell_centre(n, o, d) + d / 2.0; }
  double lower_edge(std::int32_t i) const noexcept { return cell_centre(i, o, d) - d / 2.0; }
};

// The cells under the target: (a, b) from (0, 0) is cell (i1 + a, j1 + b).
struct Window {
  const float* values = nullptr;
  std::size_t value_stride = 0;       // between rows
  std::uint8_t* selection = nullptr;  // nullptr: every cell selected
  std::size_t selection_stride = 0;
  std::int32_t nx = 0;
  std::int32_t ny = 0;

  float value(std::int32_t a, std::int32_t b) const noexcept {
    return values[static_cast<std::size_t>(b) * value_stride + static_cast<std::size_t>(a)];
  }
  std::uint8_t* selection_byte(std::int32_t a, std::int32_t b) const noexcept {
    return selection + static_cast<std::size_t>(b) * selection_stride + static_cast<std::size_t>(a);
  }
  bool selected(std::int32_t a, std::int32_t b) const noexcept {
    return selection == nullptr || (*selection_byte(a, b) & 1) != 0;
  }
};

struct WeightedValue {
  float value;
  double weight;
  friend bool operator<(const WeightedValue& p, const WeightedValue& q) noexcept {
    return p.value < q.value;
  }
};

// Storage reused by the calls of one thread: nothing is allocated once it
// has grown to the largest window, and calls on other threads never share it.
struct Scratch {
  std::vector<float> values;
  std::vector<std::uint8_t> selection;
  std::vector<double> fx;
  std::vector<double> fy;
  std::vector<WeightedValue> sorted;
};
thread_local Scratch scratch;

template <class T>
T* sized(std::vector<T>& v, std::size_t n) {
  if (v.size() < n) v.resize(n);
  return v.data();
}

constexpr bool is_table_method(std::int32_t method) noexcept {
  return method == aggregate_volume_table || method == aggregate_section_table ||
         method == aggregate_pressure_table;
}

float level_tolerance(float z) noexcept {
  return (std::fabs(z) + 1.0F) * 0.001F;
}

// Appends rows to the working table, one value per column.
class TableRows {
 public:
  explicit TableRows(TABULAR_VALUES* table, std::int32_t columns) : table_(table) {
    if (table_ == nullptr) return;
    table_->init_tabular_values();
    table_->nb_rows = 1;
    table_->nb_columns = columns;
    table_->growth_factor = 2;
    table_->allocate_tabular_values();
  }
  void row(double a, double b) {
    if (table_ == nullptr) return;
    table_->append_value_tabular_values(a, 1);
    table_->append_value_tabular_values(b, 2);
  }
  void row(double a, double b, double c) {
    if (table_ == nullptr) return;
    row(a, b);
    table_->append_value_tabular_values(c, 3);
  }
  void finish() {
    if (table_ == nullptr) return;
    const auto fewest =
        std::min_element(table_->column_counts.begin(), table_->column_counts.end());
    table_->resize_rows_tabular_values(fewest == table_->column_counts.end() ? 0 : *fewest);
    table_->select_column_tabular_values(1, false);
  }

 private:
  TABULAR_VALUES* table_;
};

// The levels of a sorted list of values: the lowest, then the next value at
// least the tolerance above the last level, then tail levels 1, 2, ... above
// the last one (flat_tail when the lowest already lies within the tolerance
// of the highest); with midpoints, a level halfway before each value.
template <class Emit>
void tolerance_levels(std::span<const WeightedValue> values, int tail, int flat_tail,
                      bool midpoints, Emit&& emit) {
  float z = values.front().value;
  const float top = values.back().value;
  emit(z);
  float t = level_tolerance(z);
  if (z > top - t) {
    for (int k = 1; k <= flat_tail; ++k) emit(z + static_cast<float>(k));
    return;
  }
  std::size_t q = 0;
  while (z <= top - t) {
    const float floor = z + t;
    while (q < values.size() && values[q].value < floor) ++q;
    if (q == values.size()) break;  // z + t rounded above the top
    const float next = values[q].value;
    if (midpoints) emit(static_cast<float>((static_cast<double>(z) + next) / 2.0));
    z = next;
    emit(z);
    t = level_tolerance(z);
  }
  for (int k = 1; k <= tail; ++k) emit(z + static_cast<float>(k));
}

// Volume and mean depth against level over the selected cells, whose values
// and weights are sorted.
class VolumeRows {
 public:
  VolumeRows(std::span<const WeightedValue> sorted, TableRows& rows)
      : sorted_(sorted), rows_(rows) {}
  void operator()(float z) {
    while (next_ < sorted_.size() && sorted_[next_].value < z) area_ += sorted_[next_++].weight;
    volume_ += (static_cast<double>(z) - (first_ ? z : previous_)) * area_;
    first_ = false;
    previous_ = z;
    rows_.row(z, volume_, area_ > 0.0 ? volume_ / area_ : 0.0);
  }

 private:
  std::span<const WeightedValue> sorted_;
  TableRows& rows_;
  std::size_t next_ = 0;
  double area_ = 0.0;
  double volume_ = 0.0;
  float previous_ = 0.0F;
  bool first_ = true;
};

struct Extremes {
  float low = largest_real;
  float high = -largest_real;
};

Extremes selected_extremes(const Window& w, std::int32_t nx, std::int32_t ny) noexcept {
  Extremes e;
  for (std::int32_t b = 0; b < ny; ++b) {
    for (std::int32_t a = 0; a < nx; ++a) {
      if (!w.selected(a, b)) continue;
      e.low = std::min(e.low, w.value(a, b));
      e.high = std::max(e.high, w.value(a, b));
    }
  }
  return e;
}

std::int64_t selected_count(const Window& w, std::int32_t nx, std::int32_t ny) noexcept {
  std::int64_t n = 0;
  for (std::int32_t b = 0; b < ny; ++b) {
    for (std::int32_t a = 0; a < nx; ++a) n += w.selected(a, b) ? 1 : 0;
  }
  return n;
}

// The mean of the selected values weighted by their overlaps; no value when
// the overlaps sum to zero.
float weighted_mean(const Window& w, const double* fx, const double* fy) noexcept {
  double sum = 0.0;
  double weight = 0.0;
  for (std::int32_t b = 0; b < w.ny; ++b) {
    for (std::int32_t a = 0; a < w.nx; ++a) {
      if (!w.selected(a, b)) continue;
      const double c = fx[a] * fy[b];
      sum += c * w.value(a, b);
      weight += c;
    }
  }
  return weight == 0.0 ? aggregation_no_value : static_cast<float>(sum / weight);
}

double selected_area(const Window& w, const double* fx, const double* fy) noexcept {
  double area = 0.0;
  for (std::int32_t b = 0; b < w.ny; ++b) {
    for (std::int32_t a = 0; a < w.nx; ++a) area += w.selected(a, b) ? fx[a] * fy[b] : 0.0;
  }
  return area;
}

// The selected values with their weights, sorted by value.
std::span<const WeightedValue> sorted_selection(const Window& w, const double* fx, const double* fy,
                                                std::int32_t row = -1) {
  WeightedValue* out = sized(scratch.sorted, static_cast<std::size_t>(w.nx) * w.ny);
  std::size_t n = 0;
  const std::int32_t b0 = row < 0 ? 0 : row;
  const std::int32_t b1 = row < 0 ? w.ny : row + 1;
  for (std::int32_t b = b0; b < b1; ++b) {
    for (std::int32_t a = 0; a < w.nx; ++a) {
      if (w.selected(a, b)) out[n++] = {w.value(a, b), fx[a] * (row < 0 ? fy[b] : 1.0)};
    }
  }
  std::sort(out, out + n);
  return {out, n};
}

// Drops the highest selected values, a group of equal values whole or not at
// all, while at least keep cells stay selected. The selection is the
// window's own copy.
void drop_highest(const Window& w, std::int64_t keep) noexcept {
  const std::int64_t n = selected_count(w, w.nx, w.ny);
  std::int64_t dropped = 0;
  for (;;) {
    const float m = selected_extremes(w, w.nx, w.ny).high;
    std::int64_t k = 0;
    for (std::int32_t b = 0; b < w.ny; ++b) {
      for (std::int32_t a = 0; a < w.nx; ++a) k += w.selected(a, b) && w.value(a, b) == m ? 1 : 0;
    }
    if (k == 0 || n - keep < dropped + k) return;
    for (std::int32_t b = 0; b < w.ny; ++b) {
      for (std::int32_t a = 0; a < w.nx; ++a) {
        if (w.selected(a, b) && w.value(a, b) == m) *w.selection_byte(a, b) = mask_clear;
      }
    }
    dropped += k;
  }
}

// The section tables of a border: levels of the row that constricts the
// flow most, and per level the wetted section or the sum of squared depths
// times width of that row.
void border_table(const Window& w, const double* fx, double width, bool pressure, TableRows& rows) {
  const Extremes e = selected_extremes(w, w.nx, w.ny);
  double best = (static_cast<double>(e.high) - e.low) * width;
  std::int32_t controlling = -1;
  for (std::int32_t b = 0; b < w.ny; ++b) {
    double s = 0.0;
    bool any = false;
    for (std::int32_t a = 0; a < w.nx; ++a) {
      if (!w.selected(a, b)) continue;
      any = true;
      s += (static_cast<double>(e.high) - w.value(a, b)) * fx[a];
    }
    if (!any) continue;
    if (controlling < 0) controlling = b;
    if (s < best) {
      best = s;
      controlling = b;
    }
  }
  const auto row = sorted_selection(w, fx, nullptr, controlling);
  tolerance_levels(row, pressure ? 2 : 1, pressure ? 2 : 1, pressure, [&](float z) {
    double s = 0.0;
    for (const WeightedValue& p : row) {
      if (!(p.value < z)) break;
      const double depth = static_cast<double>(z) - p.value;
      s += (pressure ? depth * depth : depth) * p.weight;
    }
    rows.row(z, s);
  });
  rows.finish();
}

struct Rectangle {
  double left, bottom, right, top;
};

struct Outcome {
  float value = 0.0F;
  bool table_built = false;
};

// Fine path: the array's cells are no larger than the target.
Outcome fine_path(Window w, const Axis& x, const Axis& y, std::int32_t i1, std::int32_t j1,
                  const Rectangle& r, double target_dx, std::int32_t method, std::int32_t lowest,
                  TABULAR_VALUES* table) {
  switch (method) {
    case aggregate_minimum:
      return {selected_extremes(w, w.nx, w.ny).low};
    case aggregate_maximum:
      return {selected_extremes(w, w.nx, w.ny).high};
    case aggregate_smallest_width:
    case aggregate_mean_width: {
      // Selected width of each row: the smallest from the target's width
      // down, or the mean.
      double smallest = target_dx;
      double sum = 0.0;
      for (std::int32_t b = 0; b < w.ny; ++b) {
        std::int32_t c = 0;
        for (std::int32_t a = 0; a < w.nx; ++a) c += w.selected(a, b) ? 1 : 0;
        if (c == 0) return {aggregation_no_value};
        const double width = c * x.d;
        sum += width;
        if (width - width_tie < smallest) smallest = width;
      }
      return {static_cast<float>(method == aggregate_smallest_width ? smallest : sum / w.ny)};
    }
    case aggregate_mean:
    case aggregate_mean_of_lowest:
    case aggregate_area:
    case aggregate_volume_table:
    case aggregate_section_table:
    case aggregate_pressure_table:
      break;
    default:
      return {0.0F};
  }

  // Overhangs of the window beyond the target; a last column or row lying
  // wholly outside it is trimmed.
  double ul = r.left - x.lower_edge(i1);
  double ub = r.bottom - y.lower_edge(j1);
  double right_edge = x.lower_edge(i1 + w.nx - 1) + x.d;
  double top_edge = y.lower_edge(j1 + w.ny - 1) + y.d;
  double ur = right_edge - r.right;
  double ut = top_edge - r.top;
  if (ul < overhang_tolerance) ul = 0.0;
  if (ub < overhang_tolerance) ub = 0.0;
  if (ur < overhang_tolerance) ur = 0.0;
  if (std::fabs(ur - x.d) < overhang_tolerance) {
    --w.nx;
    right_edge -= x.d;
    ur = 0.0;
  }
  if (ut < overhang_tolerance) ut = 0.0;
  if (std::fabs(ut - y.d) < overhang_tolerance) {
    --w.ny;
    top_edge -= y.d;
    ut = 0.0;
  }
  // A table of nothing selected is made by the caller.
  if (w.nx <= 0 || w.ny <= 0 || selected_count(w, w.nx, w.ny) == 0) {
    return {method == aggregate_area ? 0.0F : aggregation_no_value};
  }
  double* fx = sized(scratch.fx, static_cast<std::size_t>(w.nx));
  double* fy = sized(scratch.fy, static_cast<std::size_t>(w.ny));
  std::fill(fx, fx + w.nx, x.d);
  std::fill(fy, fy + w.ny, y.d);
  fx[w.nx - 1] -= ur;
  fy[w.ny - 1] -= ut;
  fx[0] -= ul;
  fy[0] -= ub;

  switch (method) {
    case aggregate_mean:
      return {weighted_mean(w, fx, fy)};
    case aggregate_mean_of_lowest:
      drop_highest(w, lowest);
      return {weighted_mean(w, fx, fy)};
    case aggregate_area:
      return {static_cast<float>(selected_area(w, fx, fy))};
    case aggregate_volume_table: {
      TableRows rows(table, 3);
      const auto sorted = sorted_selection(w, fx, fy);
      tolerance_levels(sorted, 2, 1, false, VolumeRows(sorted, rows));
      rows.finish();
      return {0.0F, true};
    }
    default: {
      TableRows rows(table, 2);
      border_table(w, fx, right_edge - x.lower_edge(i1), method == aggregate_pressure_table, rows);
      return {0.0F, true};
    }
  }
}

// Coarse path: some array cell is larger than the target; each cell weighs
// its overlap with the target.
Outcome coarse_path(const Window& w, const Axis& x, const Axis& y, std::int32_t i1, std::int32_t j1,
                    const Rectangle& r, std::int32_t method, TABULAR_VALUES* table) {
  if (method == aggregate_minimum) return {selected_extremes(w, w.nx, w.ny).low};
  if (method == aggregate_maximum) return {selected_extremes(w, w.nx, w.ny).high};
  if (method != aggregate_mean && method != aggregate_area && method != aggregate_volume_table) {
    return {0.0F};
  }
  const auto overlaps = [](const Axis& axis, std::int32_t first, std::int32_t count, double lo,
                           double hi, double* f) {
    for (std::int32_t a = 0; a < count; ++a) {
      const double edge = axis.lower_edge(first + a);
      const double o = std::min(edge + axis.d, hi) - std::max(edge, lo);
      f[a] = o < overhang_tolerance ? 0.0 : o;
    }
  };
  double* fx = sized(scratch.fx, static_cast<std::size_t>(w.nx));
  double* fy = sized(scratch.fy, static_cast<std::size_t>(w.ny));
  overlaps(x, i1, w.nx, r.left, r.right, fx);
  overlaps(y, j1, w.ny, r.bottom, r.top, fy);
  if (method == aggregate_mean) return {weighted_mean(w, fx, fy)};
  if (method == aggregate_area) return {static_cast<float>(selected_area(w, fx, fy))};

  TableRows rows(table, 3);
  const auto sorted = sorted_selection(w, fx, fy);
  VolumeRows volume(sorted, rows);
  float z = sorted.front().value;
  const float top = sorted.back().value;
  volume(z);
  if (z < top) {
    while (z < top) {
      // The next level is the next value of any cell, selected or not.
      float next = largest_real;
      bool found = false;
      for (std::int32_t b = 0; b < w.ny; ++b) {
        for (std::int32_t a = 0; a < w.nx; ++a) {
          const float v = w.value(a, b);
          if (v > z && v <= next) next = v, found = true;
        }
      }
      if (!found) break;
      z = next;
      volume(z);
    }
    volume(z + std::fabs(z + 1.0F) * 1e-6F);
  }
  volume(z + 1.0F);
  rows.finish();
  return {0.0F, true};
}

}  // namespace

void QUOR_REAL_2D::aggregate_values_real_2d(const HEADER_QUOR_GENERIC& target,
                                            const FILTER_HEADER* method_record, float* result,
                                            TABULAR_VALUES* table,
                                            std::optional<std::uint8_t> orientation) const {
  const std::int32_t method =
      method_record != nullptr ? method_record->operator_code : std::int32_t{aggregate_mean};
  const std::int32_t lowest = method_record != nullptr ? method_record->int_threshold : 0;
  if (method == aggregate_mean_of_lowest && lowest <= 0) {
    throw ArgumentError("aggregate_values_real_2d: method 6 keeps at least one cell, not " +
                        std::to_string(lowest));
  }
  const bool border = is_border_method(method);
  if (border && !orientation) {
    console().write_line(missing_orientation_message);
    throw ArgumentError(std::string(missing_orientation_message));
  }
  if (!(dx > 0.0 && dy > 0.0)) {
    throw ArgumentError("aggregate_values_real_2d: the array's cell sizes must be positive");
  }
  if (!values.allocated() || values.size() < cell_count()) {
    throw ArgumentError("aggregate_values_real_2d: the array holds fewer values than cells");
  }

  // A border read across the rows works on the window with its axes
  // exchanged; the array itself is never turned, so that concurrent calls
  // can share it.
  const bool turned = border && (*orientation == 1 || *orientation == 2);
  const Axis ax{nbx, dx, origx};
  const Axis ay{nby, dy, origy};
  const Axis& x = turned ? ay : ax;
  const Axis& y = turned ? ax : ay;
  const double tdx = turned ? target.dy : target.dx;
  const double tdy = turned ? target.dx : target.dy;
  const double tox = turned ? target.origy : target.origx;
  const double toy = turned ? target.origx : target.origy;

  Rectangle r{std::max(tox, x.first_edge()), std::max(toy, y.first_edge()), 0.0, 0.0};
  r.right = std::min(tox + tdx, x.last_edge());
  r.top = std::min(toy + tdy, y.last_edge());

  // Made only for a caller who wants the table.
  std::optional<TABULAR_VALUES> work;
  if (table != nullptr) work.emplace();
  Outcome out{aggregation_no_value};
  const auto box = submatrix_box(x.o, y.o, x.d, y.d, x.n, y.n, r.left, r.bottom, r.right - r.left,
                                 r.top - r.bottom);
  std::int32_t i1 = 0, i2 = -1, j1 = 0, j2 = -1;
  if (box) {
    i1 = std::max((*box)[0], 1);
    i2 = std::min((*box)[1], x.n);
    j1 = std::max((*box)[2], 1);
    j2 = std::min((*box)[3], y.n);
  }
  const bool fine = (x.d <= tdx && y.d <= tdy) || method == aggregate_section_table ||
                    method == aggregate_pressure_table;
  if (i2 >= i1 && j2 >= j1) {
    Window w;
    w.nx = i2 - i1 + 1;
    w.ny = j2 - j1 + 1;
    const auto cells = static_cast<std::size_t>(w.nx) * static_cast<std::size_t>(w.ny);
    // The array's cell under window cell (a, b).
    const auto cell = [&](std::int32_t a, std::int32_t b) {
      return turned ? std::pair{j1 + b, i1 + a} : std::pair{i1 + a, j1 + b};
    };
    if (turned) {
      float* v = sized(scratch.values, cells);
      for (std::int32_t b = 0; b < w.ny; ++b) {
        for (std::int32_t a = 0; a < w.nx; ++a) {
          const auto [i, j] = cell(a, b);
          v[static_cast<std::size_t>(b) * w.nx + a] = value(i, j);
        }
      }
      w.values = v;
      w.value_stride = static_cast<std::size_t>(w.nx);
    } else {
      w.values = &value(i1, j1);
      w.value_stride = static_cast<std::size_t>(nbx);
    }
    const bool in_place = mask.has_value() && !turned && method != aggregate_mean_of_lowest &&
                          mask->contains(i1 + w.nx - 1, j1 + w.ny - 1);
    if (in_place) {
      // Only read: the const_cast never leads to a write.
      w.selection = const_cast<std::uint8_t*>(mask->data()) +
                    static_cast<std::size_t>(j1 - 1) * static_cast<std::size_t>(mask->nx()) +
                    static_cast<std::size_t>(i1 - 1);
      w.selection_stride = static_cast<std::size_t>(mask->nx());
    } else if (mask.has_value() || method == aggregate_mean_of_lowest) {
      // A copy: turned, altered by method 6, or beyond the mask's extents
      // (cells it does not reach are not selected).
      std::uint8_t* s = sized(scratch.selection, cells);
      for (std::int32_t b = 0; b < w.ny; ++b) {
        for (std::int32_t a = 0; a < w.nx; ++a) {
          const auto [i, j] = cell(a, b);
          s[static_cast<std::size_t>(b) * w.nx + a] = !mask.has_value()      ? mask_selected
                                                      : mask->contains(i, j) ? mask->at(i, j)
                                                                             : mask_clear;
        }
      }
      w.selection = s;
      w.selection_stride = static_cast<std::size_t>(w.nx);
    }
    // Without a selection every cell of a window counts: no pass to count them.
    if (w.selection == nullptr || selected_count(w, w.nx, w.ny) > 0) {
      out = fine ? fine_path(w, x, y, i1, j1, r, tdx, method, lowest, work ? &*work : nullptr)
                 : coarse_path(w, x, y, i1, j1, r, method, work ? &*work : nullptr);
    }
  }
  if (out.value == aggregation_no_value && !out.table_built && fine && is_table_method(method)) {
    // Nothing selected: an empty table and 0.
    if (work) {
      work->init_tabular_values();
      work->allocate_tabular_values();
    }
    out = {0.0F, true};
  }

  if (result != nullptr) *result = out.value;
  if (table != nullptr) {
    table->copy_tabular_values(out.table_built ? *work : TABULAR_VALUES{});
    table->results.assign(static_cast<std::size_t>(std::max(table->nb_columns, 0)), 0.0);
  }
}

namespace {

// Whole source cells to add on each side so that the source covers the
// target; an edge within the tolerance of a source cell edge needs no
// further cell.
struct Margins {
  std::int64_t left = 0, right = 0, bottom = 0, top = 0;
  bool any() const noexcept { return left > 0 || right > 0 || bottom > 0 || top > 0; }
};

void axis_margins(const Axis& t, const Axis& s, std::int64_t& low, std::int64_t& high) {
  constexpr double eps = submatrix_tolerance;
  if (t.first_edge() < s.first_edge()) {
    std::int64_t k = cell_index(t.first_edge(), s.o, s.d);
    if (std::fabs(cell_centre(static_cast<std::int32_t>(k), s.o, s.d) + s.d / 2.0 -
                  t.first_edge()) < eps) {
      ++k;
    }
    low = std::max<std::int64_t>(1 - k, 0);
  }
  if (s.last_edge() < t.last_edge()) {
    std::int64_t k = cell_index(t.last_edge(), s.o, s.d);
    if (std::fabs(cell_centre(static_cast<std::int32_t>(k), s.o, s.d) - s.d / 2.0 - t.last_edge()) <
        eps) {
      --k;
    }
    high = std::max<std::int64_t>(k - s.n, 0);
  }
}

// Source columns (rows) a target cell covers: the whole ratio, or one more
// when the ratio is not whole.
std::int32_t window_cells(double target, double source) noexcept {
  const double q = std::floor(target / source);
  return int_trunc(target - source * q == 0.0 ? q : q + 1.0);
}

// Refuses codes the fill cannot evaluate without an orientation or a count.
void check_fill_code(std::int32_t code, const FILTER_HEADER& record) {
  if (is_border_method(code)) {
    console().write_line(missing_orientation_message);
    throw ArgumentError(std::string(missing_orientation_message));
  }
  if (code == aggregate_mean_of_lowest && record.int_threshold <= 0) {
    throw ArgumentError("fill_array_from_array_real_2D: method 6 keeps at least one cell, not " +
                        std::to_string(record.int_threshold));
  }
}

// Re-makes source on a grid larger by the margins: its cells move with
// their mask bytes, the added ones are 0 and, with a mask, unselected.
void enlarge(QUOR_REAL_2D& source, const Margins& m) {
  const std::int64_t nx = std::int64_t{source.nbx} + m.left + m.right;
  const std::int64_t ny = std::int64_t{source.nby} + m.bottom + m.top;
  if (nx > std::numeric_limits<std::int32_t>::max() ||
      ny > std::numeric_limits<std::int32_t>::max()) {
    throw ArgumentError("fill_array_from_array_real_2D: covering the target needs a source of " +
                        std::to_string(nx) + " x " + std::to_string(ny) + " cells");
  }
  HEADER_QUOR_ARRAY header = source.get_header_array(0);
  const std::int32_t old_nx = source.nbx;
  const std::int32_t old_ny = source.nby;
  header.nbx = static_cast<std::int32_t>(nx);
  header.nby = static_cast<std::int32_t>(ny);
  header.origx = source.origx - static_cast<double>(m.left) * source.dx;
  header.origy = source.origy - static_cast<double>(m.bottom) * source.dy;
  CellValues<float> old_values = std::move(source.values);
  const bool had_mask = source.mask.has_value();
  SelectionMask old_mask;
  if (had_mask) old_mask = std::move(*source.mask);
  source.mask.reset();
  source.init_real_2d(header);
  const auto di = static_cast<std::int32_t>(m.left);
  const auto dj = static_cast<std::int32_t>(m.bottom);
  for (std::int32_t j = 1; j <= old_ny; ++j) {
    std::copy_n(old_values.data() + static_cast<std::size_t>(j - 1) * old_nx, old_nx,
                &source.value(1 + di, j + dj));
  }
  if (!had_mask) return;
  source.mask.emplace(header.nbx, header.nby, old_mask.nz());
  for (std::int32_t k = 1; k <= old_mask.nz(); ++k) {
    for (std::int32_t j = 1; j <= old_mask.ny(); ++j) {
      for (std::int32_t i = 1; i <= old_mask.nx(); ++i) {
        if (source.mask->contains(i + di, j + dj, k)) {
          source.mask->at(i + di, j + dj, k) = old_mask.at(i, j, k);
        }
      }
    }
  }
}

}  // namespace

void QUOR_REAL_2D::fill_array_from_array_real_2D(QUOR_REAL_2D& source,
                                                 const FILTER_HEADER* operation,
                                                 const QUOR_INTEGER_2D* classification) {
  FILTER_HEADER record = operation != nullptr ? *operation : FILTER_HEADER{};
  const auto refuse = [](std::string_view message) {
    console().write_line(message);
    throw ArgumentError(std::string(message));
  };
  // Every code is checked before either array changes.
  if (record.operator_code == aggregate_fill_by_classes && classification == nullptr) {
    refuse(missing_classification_message);
  }
  if (classification != nullptr) {
    if (classification->nbx != nbx || classification->nby != nby) {
      refuse(classification_size_message);
    }
    if (!classification->values.allocated() ||
        classification->values.size() < classification->cell_count()) {
      throw ArgumentError(
          "fill_array_from_array_real_2D: the classification holds fewer values than cells");
    }
    for (const std::int32_t code : classification->values.span().first(cell_count())) {
      check_fill_code(code, record);
    }
  } else {
    check_fill_code(record.operator_code, record);
  }
  if (!(dx > 0.0 && dy > 0.0 && source.dx > 0.0 && source.dy > 0.0)) {
    throw ArgumentError("fill_array_from_array_real_2D: cell sizes must be positive");
  }
  if (!source.values.allocated() || source.values.size() < source.cell_count()) {
    throw ArgumentError("fill_array_from_array_real_2D: the source holds fewer values than cells");
  }
  if (values.allocated() && values.size() < cell_count()) {
    throw ArgumentError("fill_array_from_array_real_2D: the target holds fewer values than cells");
  }

  const Axis tx{nbx, dx, origx};
  const Axis ty{nby, dy, origy};
  Margins m;
  axis_margins(tx, Axis{source.nbx, source.dx, source.origx}, m.left, m.right);
  axis_margins(ty, Axis{source.nby, source.dy, source.origy}, m.bottom, m.top);
  if (m.any()) enlarge(source, m);

  if (!values.allocated()) allocate_data_array();
  init_mask_array();
  // A mask kept from an earlier header may not reach every cell.
  if (!mask->contains(std::max(nbx, 1), std::max(nby, 1))) mask.emplace(nbx, nby, std::max(nbz, 1));
  mask->fill(mask_selected);

  const std::int32_t nrx = window_cells(dx, source.dx);
  const std::int32_t nry = window_cells(dy, source.dy);
  HEADER_QUOR_GENERIC cell;
  cell.dx = dx;
  cell.dy = dy;
  for (std::int32_t j = 1; j <= nby; ++j) {
    cell.origy = cell_centre(j, origy, dy) - dy / 2.0;
    for (std::int32_t i = 1; i <= nbx; ++i) {
      if (classification != nullptr) record.operator_code = classification->value(i, j);
      cell.origx = cell_centre(i, origx, dx) - dx / 2.0;
      // Only windows of the expected sizes are evaluated: another size
      // comes from a ratio within rounding of a whole number.
      const auto box = submatrix_box(source.origx, source.origy, source.dx, source.dy, source.nbx,
                                     source.nby, cell.origx, cell.origy, dx, dy);
      if (!box) continue;
      const std::int32_t w = (*box)[1] - (*box)[0] + 1;
      const std::int32_t h = (*box)[3] - (*box)[2] + 1;
      if ((w != nrx && w != nrx + 1) || (h != nry && h != nry + 1)) continue;
      float r = 0.0F;
      source.aggregate_values_real_2d(cell, &record, &r);
      if (r == aggregation_no_value) {
        value(i, j) = aggregation_no_value;
        mask->at(i, j) = mask_clear;
      } else {
        value(i, j) += r;
      }
    }
  }
}

}  // namespace vorozo
