// Column tables: 64-bit reals by rows and columns, one column chosen as the
// abscissa, looked up by interpolation. Boundary series and tabulated
// relations of the models are looked up once per node and time step, so the
// lookups are allocation-free: a table on a constant step goes straight to its
// row, any other searches from the row found by the previous lookup.
//
// Rows and columns are numbered from 1 at the interface, as in the table file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/grid.hpp"

namespace vorozo {

namespace ftn {
class ListReader;
}

// Outcomes of a lookup, left in TABULAR_VALUES::status.
inline constexpr std::int32_t kTabularInside = 0;       // results computed inside the range
inline constexpr std::int32_t kTabularJump = 99998;     // valid, but more than one row away
inline constexpr std::int32_t kTabularRefused = 99999;  // outside and not served: nothing done

// Rows by columns of reals stored column after column, so that one column
// (the abscissae) is contiguous. Newly allocated storage is zero.
class TableArray {
 public:
  std::int32_t rows() const noexcept { return rows_; }
  std::int32_t columns() const noexcept { return columns_; }
  bool empty() const noexcept { return data_.empty(); }

  // Zero storage of max(rows, 0) by max(columns, 0).
  void allocate(std::int32_t rows, std::int32_t columns);
  // max(rows, 0) by max(columns, 0), keeping the values of the rows and
  // columns both shapes have; the others are zero.
  void resize(std::int32_t rows, std::int32_t columns);
  void release() noexcept;

  // The whole storage, column after column.
  std::span<double> data() noexcept { return data_; }
  std::span<const double> data() const noexcept { return data_; }

  // Row i, column j, both from 1; not range-checked.
  double& operator()(std::int32_t i, std::int32_t j) noexcept { return data_[index(i, j)]; }
  double operator()(std::int32_t i, std::int32_t j) const noexcept { return data_[index(i, j)]; }

  // Row 1 of column j; the rows follow contiguously.
  double* column(std::int32_t j) noexcept { return data_.data() + index(1, j); }
  const double* column(std::int32_t j) const noexcept { return data_.data() + index(1, j); }

 private:
  std::size_t index(std::int32_t i, std::int32_t j) const noexcept {
    return static_cast<std::size_t>(i - 1) +
           static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(rows_);
  }

  std::vector<double> data_;
  std::int32_t rows_ = 0;
  std::int32_t columns_ = 0;
};

class TABULAR_VALUES {
 public:
  // The default state is the one init_tabular_values gives, with no storage.
  TABULAR_VALUES() = default;
  TABULAR_VALUES(const TABULAR_VALUES&) = default;
  TABULAR_VALUES(TABULAR_VALUES&&) noexcept = default;
  TABULAR_VALUES& operator=(const TABULAR_VALUES&) = default;
  TABULAR_VALUES& operator=(TABULAR_VALUES&&) noexcept = default;
  virtual ~TABULAR_VALUES() { finalize_tabular_values(); }

  // ---- building, reshaping, storing ----------------------------------------

  // Scalar fields to their defaults; file name, status, scale factor, label
  // and the arrays stay.
  virtual void init_tabular_values();
  // nb_rows and nb_columns from the arguments given, then zero values,
  // results and column_counts at those sizes.
  virtual void allocate_tabular_values(std::optional<std::int32_t> rows = std::nullopt,
                                       std::optional<std::int32_t> columns = std::nullopt);
  // Zero values and column_counts at the current sizes; results stay.
  virtual void reallocate_tabular_values();
  // Reads the table file named by file_name. IoError when it cannot be
  // opened, FileContentError (file and line) when it is malformed.
  virtual void read_tabular_values();
  // file_name := name, default scalars, optional column count, then read.
  virtual void load_tabular_values(std::string_view name,
                                   std::optional<std::int32_t> columns = std::nullopt);
  // nb_rows and nb_columns from a table file whose reader stands at its
  // start. Counts on a copy: the given reader does not move. A row count
  // below 1 gives 0 rows and 0 columns.
  virtual void count_tabular_shape(const ftn::ListReader& file);
  // Writes the table file; with a name, file_name := the cleaned name first.
  virtual void write_tabular_values(std::optional<std::string_view> name = std::nullopt);
  virtual void resize_rows_tabular_values(std::int32_t rows);

  // ---- lookups -------------------------------------------------------------
  // Each fills results with one value per column at abscissa x and leaves
  // status and current_row as described with kTabularInside and siblings.

  // Linear interpolation; outside the range, linear extrapolation along the
  // first or last interval of non-zero extent (rows repeated at an end have
  // none; with none at all the end row is held), or the end row held with
  // the hold flags.
  virtual void interpolate_tabular_values(double x, bool hold_below = false,
                                          bool hold_above = false);
  // The linear lookup for tabulated cross sections (depth, wetted area,
  // wetted perimeter, top width in columns 1 to 4) by depth or by area.
  // Above the range the section goes on with vertical walls from its last
  // row; one closed there (width 0) stays full.
  virtual void interpolate_tabular_values_alt(double x, bool hold_below = false,
                                              bool hold_above = false);
  // Piecewise parabolas over rows (1,2,3), (3,4,5), ...; zero below the range.
  virtual void interpolate_quadratic_tabular_values(double x);
  // Step function of the rows, moved by `shift` rows, blended over +-ramp
  // around each row change when a ramp is given.
  virtual void interpolate_tabular_values_shifted(double x, double shift = 0.0,
                                                  std::optional<double> ramp = std::nullopt);
  // Slope of column j over the interval found by the last lookup.
  virtual double slope_at_current_row(std::int32_t j) const;

  // ---- whole-table operations ----------------------------------------------

  // out[j - 1] := integral of column j over the abscissa (trapezoids).
  // ArgumentError when out holds fewer than nb_columns elements.
  virtual void integrate_tabular_columns(std::span<double> out) const;
  // results(k) scaled by (results(j) / max of column j x f + 1), f being the
  // real scale_factor refers to; nothing while f is 0 or unset.
  virtual void scale_by_column_maximum(std::int32_t k, std::int32_t j);
  // Rows by the abscissa column (whole rows move); range from rows 1 and n.
  virtual void sort_rows_tabular_values();
  // abscissa_column := column, range := its first and last values; checks the
  // step when asked, or when unasked and the step is already constant. Told
  // not to check, another column loses the constant-step mark.
  virtual void select_column_tabular_values(std::int32_t column,
                                            std::optional<bool> check_step = std::nullopt);
  // Appends value to one column; columns grow on their own.
  virtual void append_value_tabular_values(double value, std::int32_t column);
  virtual void check_constant_step_tabular();
  // Everything but file_name, tag and label from source.
  virtual void copy_tabular_values(const TABULAR_VALUES& source);
  // Rebuilds the table with one row per node of step s on column j of
  // source (sorted in place), from the source row nearest to each node.
  virtual void fill_tabular_values_sorted(TABULAR_VALUES& source, std::int32_t j, double s,
                                          std::int32_t presort = 1, std::int32_t mode = 1,
                                          std::optional<double> upper = std::nullopt);
  // Replaces the rows by linear lookups at i x s, i = 1..count.
  virtual void resample_tabular_values(std::int32_t count, std::int32_t j, double s);

  // Releases the three arrays.
  void finalize_tabular_values() noexcept;

  // results(j), j from 1.
  double result(std::int32_t j) const noexcept { return results[static_cast<std::size_t>(j - 1)]; }

  // ---- fields ----------------------------------------------------------------
  std::string file_name;
  std::int32_t nb_rows = 1;
  std::int32_t nb_columns = -1;  // -1: not known yet (counted when read)
  std::vector<std::int32_t> column_counts;
  std::int32_t capacity = 0;  // rows allocated for appending; 0: not yet
  std::int32_t growth_factor = 2;
  std::int32_t abscissa_column = 1;
  std::int32_t current_row = -1;  // -1: no lookup yet
  double last_abscissa = 0.0;
  double abscissa_min = 1e200;
  double abscissa_max = -1e200;
  bool constant_step = false;
  bool extrapolate = true;
  std::int32_t status = kTabularInside;
  double step = 1.0;
  TableArray values;
  std::vector<double> results;
  const double* scale_factor = nullptr;  // owned by the table's holder
  bool enabled = true;
  std::int32_t tag = 0;
  std::string label;

 protected:
  // Lower row (1..n-1) of the interval holding x, searched from the previous
  // row p; needs n >= 2.
  std::int32_t search_interval(double x, std::int32_t p) const noexcept;
  // Row of x on the constant step (0 or less below, n or more above).
  std::int32_t constant_step_row(double x) const noexcept;
  bool on_constant_step() const noexcept { return constant_step && step > 0.0; }
  // Columns that both results and values hold.
  std::int32_t result_columns() const noexcept;
  void set_results_row(std::int32_t i) noexcept;
  // (1 - t) row lo + t row hi.
  void set_results_blend(std::int32_t lo, std::int32_t hi, double t) noexcept;
  // The parabola through rows r0, r0 + 1, r0 + 2 at x.
  void set_results_parabola(std::int32_t r0, double x) noexcept;
  // results(j) := v when column j has a result.
  void set_result(std::int32_t j, double v) noexcept;
  // Outside the range: extrapolated or held end rows; false when refused.
  bool serve_outside(double x, bool below, bool hold_below, bool hold_above) noexcept;
  // The step lookup's value at reference abscissa xr in row g, with ramp.
  void step_results(std::int32_t g, double xr, std::optional<double> ramp) noexcept;
  // The jump flag against the previous row p, and current_row := e.
  void finish_lookup(std::int32_t p, std::int32_t e) noexcept;
};

// ---- the small steps of every lookup, inline ---------------------------------

inline std::int32_t TABULAR_VALUES::constant_step_row(double x) const noexcept {
  return cell_index_floor(x, abscissa_min, step);
}

inline std::int32_t TABULAR_VALUES::result_columns() const noexcept {
  const auto m = static_cast<std::int32_t>(results.size());
  return m < values.columns() ? m : values.columns();
}

inline void TABULAR_VALUES::set_results_row(std::int32_t i) noexcept {
  const std::int32_t m = result_columns();
  if (m <= 0) return;
  const std::size_t stride = static_cast<std::size_t>(values.rows());
  const double* v = &values(i, 1);
  double* r = results.data();
  for (std::int32_t j = 0; j < m; ++j) r[j] = v[static_cast<std::size_t>(j) * stride];
}

inline void TABULAR_VALUES::set_results_blend(std::int32_t lo, std::int32_t hi, double t) noexcept {
  const std::int32_t m = result_columns();
  if (m <= 0) return;
  const std::size_t stride = static_cast<std::size_t>(values.rows());
  const double* a = &values(lo, 1);
  const double* b = &values(hi, 1);
  double* r = results.data();
  const double s = 1.0 - t;
  for (std::int32_t j = 0; j < m; ++j) {
    const std::size_t k = static_cast<std::size_t>(j) * stride;
    r[j] = s * a[k] + t * b[k];
  }
}

inline void TABULAR_VALUES::finish_lookup(std::int32_t p, std::int32_t e) noexcept {
  const std::int64_t moved = std::int64_t{e} - p;
  if (p != -1 && (moved > 1 || moved < -1)) status = kTabularJump;
  current_row = e;
}

}  // namespace vorozo
