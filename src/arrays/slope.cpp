/*
 * Turns a surface grid into slopes by finite differences in single precision. The file routine
 * reads the surface, settles which cells are selected, and hands raw pointers to the kernel, which
 * adds squared quotients from the one-axis helper and takes the root. The kernel indexes surface,
 * flags and result with one row length, so a mask or value block of another size is first copied
 * into full-size buffers. The input array ends up holding the surface and its selection, while the
 * slopes live in a local array that lasts only until it is written.
 */
#include "arrays/slope.hpp"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "statistics/matrix.hpp"

namespace vorozo {

namespace {

// Rows are independent: below this many cells one thread does them all.
constexpr std::ptrdiff_t parallel_cells = 1 << 16;

// The squared difference quotient along one axis at position k of a line
// of n cells, its values and flags `step` apart.
inline float squared_quotient(const float* v, const std::uint8_t* sel, std::ptrdiff_t k,
                              std::ptrdiff_t n, std::ptrdiff_t step, float d) noexcept {
  // With step 1 the line is a row, with step nx a column: for nx = 5, k = 2 down a column is
  // offset 10.
  const std::ptrdiff_t at = k * step;
  float q = 0.0F;
  // The line's ends are split off so that no flag or value outside it is read. This branch still
  // reads position 1, so n must be at least 2.
  if (k == 0) {
    if (!logical_true(sel[at]) || !logical_true(sel[at + step])) return 0.0F;
    q = (v[at + step] - v[at]) / d;
  } else if (k == n - 1) {
    if (!logical_true(sel[at]) || !logical_true(sel[at - step])) return 0.0F;
    q = (v[at] - v[at - step]) / d;
  } else {
    if (!logical_true(sel[at])) return 0.0F;
    const bool before = logical_true(sel[at - step]);
    const bool after = logical_true(sel[at + step]);
    if (before && after) {
      // The neighbours lie two cells apart, hence the half: 1 and 5 around a cell with d = 2 give
      // 4 / 2 * 0.5 = 1. The cell's own value plays no part, only its flag.
      q = (v[at + step] - v[at - step]) / d * 0.5F;
    } else if (after) {
      q = (v[at + step] - v[at]) / d;
    } else if (before) {
      q = (v[at] - v[at - step]) / d;
    } else {
      return 0.0F;
    }
  }
  return q * q;
}

}  // namespace

void slope_values(const float* v, const std::uint8_t* selected, std::int32_t nbx, std::int32_t nby,
                  float dx, float dy, std::int32_t mode, float* s) noexcept {
  if (nbx <= 0 || nby <= 0) return;
  const auto nx = static_cast<std::ptrdiff_t>(nbx);
  const auto ny = static_cast<std::ptrdiff_t>(nby);
  // Clearing comes before the mode test, so an unknown mode still returns zeros. As s is written
  // before v is read, the two must not overlap.
  std::memset(static_cast<void*>(s), 0, static_cast<std::size_t>(nx * ny) * sizeof(float));
  if (mode != slope_along_x && mode != slope_along_y && mode != slope_area) return;
  // An axis of one cell has no neighbour to difference with, so it adds nothing and the helper is
  // never called with n = 1.
  const bool with_x = mode != slope_along_y && nx > 1;
  const bool with_y = mode != slope_along_x && ny > 1;
  // Quotients 2 and 2 give sqrt(4 + 4 + 1) = 3 for the area factor; along a single axis the root
  // just returns the quotient's magnitude.
  const float one = mode == slope_area ? 1.0F : 0.0F;
#pragma omp parallel for schedule(static) if (nx * ny >= parallel_cells)
  for (std::ptrdiff_t j = 0; j < ny; ++j) {
    const float* vr = v + j * nx;
    const std::uint8_t* sr = selected + j * nx;
    float* out = s + j * nx;
    for (std::ptrdiff_t i = 0; i < nx; ++i) {
      // The x part is added first, then the y part, then 1: the order the
      // sums have always been made in.
      float sum = 0.0F;
      if (with_x) sum += squared_quotient(vr, sr, i, nx, 1, dx);
      if (with_y) sum += squared_quotient(v + i, selected + i, j, ny, nx, dy);
      out[i] = std::sqrt(sum + one);
    }
  }
}

void slope_to_file_real_2d(QUOR_REAL_2D& array, std::string_view input_file,
                           std::int32_t slope_mode, std::optional<float> nodata,
                           std::optional<std::string_view> output_file,
                           const HEADER_QUOR_ARRAY* window, std::optional<bool> reallocate) {
  array.read_file_array(input_file, window, reallocate.value_or(false));
  if (nodata) {
    FILTER_HEADER condition;
    condition.operator_code = 6;
    condition.real_threshold = *nodata;
    array.mask_by_condition_real_2d(condition);
  } else {
    // An existing mask is refilled but keeps its extents, which may differ from those of the grid
    // just read.
    if (!array.mask) array.init_mask_array();
    array.mask->fill(mask_selected);
  }
  if (!array.mask) array.allocate_mask_array();

  QUOR_REAL_2D slopes;
  slopes.set_from_header_array(array.get_header_array());
  slopes.value_size = 4;
  slopes.type_code = type_code_real_2d;
  slopes.nb_blocks = 0;
  slopes.allocate_data_real_2d();

  const std::int32_t nbx = array.nbx;
  const std::int32_t nby = array.nby;
  const std::size_t cells = slopes.cell_count();
  const auto dx = static_cast<float>(array.dx);
  const auto dy = static_cast<float>(array.dy);
  const SelectionMask& mask = *array.mask;
  if (cells == 0) {
    // nothing to compute
  } else if (mask.nx() == nbx && mask.ny() == nby && array.values.size() == cells) {
    // The direct call needs all three blocks to share the row length nbx; equal cell counts alone
    // would not keep the rows aligned.
    slope_values(array.values.data(), mask.data(), nbx, nby, dx, dy, slope_mode,
                 slopes.values.data());
  } else {
    // The mask keeps the extents it was made with and the values may be
    // short of the grid: cells outside either count as unselected.
    const SharedExtents shared = shared_extents(mask, nbx, nby, array.values.size());
    std::vector<std::uint8_t> flags(cells, mask_clear);
    std::vector<float> values(cells, 0.0F);
    for (std::int32_t j = 1; j <= shared.ny; ++j) {
      const std::size_t row = static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nbx);
      // Source and target rows have different lengths: with a mask 12 wide on a grid 10 wide, row
      // 3 starts at 24 in the mask and at 20 in flags.
      std::memcpy(
          flags.data() + row,
          mask.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(mask.nx()),
          static_cast<std::size_t>(shared.nx));
      std::memcpy(values.data() + row, &array.value(1, j),
                  static_cast<std::size_t>(shared.nx) * sizeof(float));
    }
    slope_values(values.data(), flags.data(), nbx, nby, dx, dy, slope_mode, slopes.values.data());
  }
  if (output_file) slopes.write_file_array(*output_file);
}

}  // namespace vorozo
