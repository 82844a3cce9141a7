/*
 * Exports a fixed window of each block as raw float files, and compares one quantity of the first
 * blocks of two results sets. The export opens its own set, then for each step reads the step
 * header, and for each block reads depth and discharges, cuts the window and writes three files.
 * The comparison keeps two sets in its object: init reads their global headers and must run before
 * compare. Compare loads the same step and selector into both, subtracts cell by cell on the first
 * block's grid and writes the result only when it is not zero everywhere.
 */
#include "results/results_comparison.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/binary_file.hpp"
#include "core/console.hpp"
#include "core/fortran_format.hpp"
#include "core/text.hpp"

namespace vorozo {

namespace {

std::string decimal(std::int64_t n) {
  return ftn::format_integer(n, 0);
}

// The window of a block's nbx x nby field (x fastest) as the export writes
// it; 0 where the block has no cell.
void copy_window(const std::vector<float>& field, std::int32_t nbx, std::int32_t nby,
                 std::vector<float>& out) {
  // out must already have the window's size; it is cleared here because the caller reuses it for
  // each field.
  std::fill(out.begin(), out.end(), 0.0F);
  const std::int32_t i_last = std::min(nbx, export_first_i + export_nbx - 1);
  const std::int32_t j_last = std::min(nby, export_first_j + export_nby - 1);
  // Without this return a block narrower than the window's start would give a negative count,
  // which the cast makes huge: nbx = 5 gives 5 - 10 + 1 = -4. Too few rows need no such test, as
  // the loop then does not run.
  if (i_last < export_first_i) return;
  const auto count = static_cast<std::size_t>(i_last - export_first_i + 1);
  for (std::int32_t j = export_first_j; j <= j_last; ++j) {
    // Cell numbers are 1-based and offsets 0-based. For a field 100 cells wide, cell (10, 10) is
    // read from 9 * 100 + 9 = 909 and goes to 0; the next row is read from 1009 and goes to 640.
    const auto from = static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nbx) +
                      static_cast<std::size_t>(export_first_i - 1);
    const auto to = static_cast<std::size_t>(j - export_first_j) * export_nbx;
    std::copy_n(field.begin() + static_cast<std::ptrdiff_t>(from), count,
                out.begin() + static_cast<std::ptrdiff_t>(to));
  }
}

void write_floats(const std::string& name, const std::vector<float>& values) {
  BinaryFile file(name, BinaryFile::Mode::create);
  file.write_array<float>(values);
  file.close();
}

// first minus second over first's nbx x nby cells; second's cells outside
// its own shape, and every cell of an array never made, count as 0. Equal
// cells, infinities of one sign and NaNs on both sides among them, give 0;
// a NaN on one side only gives NaN.
template <class T>
void subtract(const DenseArray<T>& first, std::int32_t nbx, std::int32_t nby,
              const DenseArray<T>& second, T* out) {
  // Indices are 0-based and each array is addressed with its own row count, so arrays of different
  // shapes are matched by cell and not by position in memory.
  const auto at = [](const DenseArray<T>& a, std::int32_t i, std::int32_t j) -> T {
    if (!a.allocated() || i >= a.rows() || j >= a.cols()) return T{};
    return a.data()[static_cast<std::size_t>(j) * static_cast<std::size_t>(a.rows()) +
                    static_cast<std::size_t>(i)];
  };
  // Fills out with x fastest, nbx * nby values in a row; the caller must have made room for them.
  for (std::int32_t j = 0; j < nby; ++j) {
    for (std::int32_t i = 0; i < nbx; ++i) {
      const T a = at(first, i, j);
      const T b = at(second, i, j);
      *out++ = a == b || (a != a && b != b) ? T{} : a - b;
    }
  }
}

// Whether every difference is 0: a NaN (a NaN against a number) is not, and
// no values at all are not zero.
template <class T>
bool all_zero(const T* values, std::size_t n) {
  // An empty first block therefore counts as different: write_difference writes its array and
  // returns true.
  if (n == 0) return false;
  for (std::size_t k = 0; k < n; ++k) {
    if (values[k] != T{}) return false;
  }
  return true;
}

// The difference array on the first block's grid, written to name when it
// is not zero everywhere; true then.
template <class Array, class T>
bool write_difference(const HEADER_QUOR_ARRAY& grid, const DenseArray<T>& first,
                      const DenseArray<T>& second, const std::string& name) {
  Array difference;
  // Must come before subtract, which writes through a bare pointer into the values sized here.
  difference.init_array(grid);
  subtract(first, grid.nbx, grid.nby, second, difference.values.data());
  if (all_zero(difference.values.data(), difference.values.size())) return false;
  difference.write_file_array(name);
  return true;
}

}  // namespace

void export_steps_quor_results(std::string_view stem, std::int32_t& first, std::int32_t& last) {
  const std::string base = clean_text(stem);
  QUOR_RESULTS set;
  set.set_stem(base);
  set.read_header_quor_results();
  // At least 1, so that the clamps below have a valid range even when the set reports no step.
  const std::int32_t steps = std::max(set.get_nb_steps_quor_results(), 1);
  // With 5 steps, a request of 0 to 9 becomes 1 to 5. A first step above the last is not swapped:
  // the loop runs zero times and no file is written.
  first = std::min(std::max(first, 1), steps);
  last = std::min(std::max(last, 1), steps);

  const std::size_t window = static_cast<std::size_t>(export_nbx) * export_nby;
  std::vector<float> h;
  std::vector<float> qx;
  std::vector<float> qy;
  std::vector<float> out(window);
  for (std::int32_t t = first; t <= last; ++t) {
    // Must precede the block loop, since a block's sizes and records are those of the current
    // step.
    set.read_step_header_quor_results(t);
    for (std::int32_t b = 1; b <= set.nb_blocks; ++b) {
      const QUOR_RESULT_BLOCK& block = set.block(b);
      // Only the rows and columns up to the window's far edges are read.
      const std::int32_t nbx = std::clamp(block.nbx, 0, export_first_i + export_nbx - 1);
      // A block of 1000 x 300 is read as 649 x 300. copy_window gets these reduced sizes, not the
      // block's own, because they give the row stride of the vectors.
      const std::int32_t nby = std::clamp(block.nby, 0, export_first_j + export_nby - 1);
      const std::size_t cells = static_cast<std::size_t>(nbx) * static_cast<std::size_t>(nby);
      h.resize(cells);
      qx.resize(cells);
      qy.resize(cells);
      set.read_depth_and_discharges(b, nbx, nby, h, qx, qy);
      // Block 2 at step 3 of stem "run" gives "run_bloc_2_TS_3", followed by the field's suffix.
      const std::string name = base + "_bloc_" + decimal(b) + "_TS_" + decimal(t);
      for (const auto& [field, suffix] :
           {std::pair{&h, "_H"}, std::pair{&qx, "_QX"}, std::pair{&qy, "_QY"}}) {
        copy_window(*field, nbx, nby, out);
        write_floats(name + suffix, out);
      }
    }
  }
}

std::int32_t comparison_selector(std::string_view extension) noexcept {
  // Case matters: ".RH" matches nothing and gives 0, on which compare stops.
  const std::string_view e = trim_trailing_blanks(extension);
  if (e == ".rh") return results::select_depth;
  if (e == ".ruh") return results::select_discharges;
  if (e == ".rvh") return results::select_velocities;
  if (e == ".rte") return results::select_dissipation;
  if (e == ".rtk") return results::select_turbulent_energy;
  return 0;
}

void RESULTS_COMPARISON::init_results_comparison(std::string_view first, std::string_view second) {
  first_stem = std::string(first);
  second_stem = std::string(second);
  first_results.init_quor_results(first_stem, 1);
  first_results.read_header_quor_results();
  second_results.init_quor_results(second_stem, 1);
  second_results.read_header_quor_results();
}

bool RESULTS_COMPARISON::compare_results_comparison(std::int32_t step,
                                                    std::optional<std::int32_t> selector,
                                                    std::optional<std::string_view> extension) {
  std::int32_t chosen = 0;
  // A given selector wins over the extension, which then serves only in the name of the difference
  // file.
  if (selector) {
    chosen = *selector;
  } else if (extension) {
    chosen = comparison_selector(*extension);
  }
  // Tested before any read; it catches a call with neither argument, an unknown extension and a
  // selector that loads nothing.
  if (results::selector_quantities(chosen) == 0) {
    console().write_line(comparison_without_quantity_message);
    return false;
  }

  // The order is fixed: the block takes its selector from the set, its record positions from the
  // step header, and needs the index to expand values into dense arrays.
  for (QUOR_RESULTS* set : {&first_results, &second_results}) {
    set->read_selector = chosen;
    set->read_step_header_quor_results(step);
    QUOR_RESULT_BLOCK& block = set->block(1);
    block.read_sparse_index_quor_result_block();
    block.read_step_quor_result_block();
  }
  const QUOR_RESULT_BLOCK& a = first_results.block(1);
  const QUOR_RESULT_BLOCK& b = second_results.block(1);
  // Times are compared exactly, with no tolerance. A mismatch does not stop the work: the
  // difference is still computed and, if not zero, written.
  const bool same = first_results.step_record.time == second_results.step_record.time &&
                    a.nbx == b.nbx && a.nby == b.nby;

  // Stem "run" in precision 4 at step 12 with ".rh" gives "runcomp_12.rh"; without an extension
  // the name ends at the step.
  const std::string name = clean_text(first_stem) +
                           (first_results.precision == 4 ? "comp_" : "comp_dbl_") + decimal(step) +
                           std::string(trim_blanks(extension.value_or(std::string_view())));
  // Cells of the second block outside this grid are not subtracted; the size test in same is what
  // makes a larger second block unequal.
  const HEADER_QUOR_ARRAY grid = a.get_header_quor_result_block();
  const bool differs = first_results.precision == 4
                           ? write_difference<QUOR_REAL_2D>(grid, a.field_1, b.field_1, name)
                           : write_difference<QUOR_DOUBLE_2D>(grid, a.field_4, b.field_4, name);
  return same && !differs;
}

}  // namespace vorozo
