// Statistics of a real array's values over each of its patches.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/codes.hpp"
#include "core/grid.hpp"

namespace vorozo {

namespace {

// Width of the result table for each statistics code. Zero marks a code with no statistic, which
// makes the caller return nothing at all.
std::int32_t statistics_columns(std::int32_t code) noexcept {
  switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 21:
      return 1;
    case 5:
    case 10:
      return 2;
    case 22:
      return 6;
    default:
      return 0;
  }
}

// Start values for the search. No finite float comes near them (the largest is about 3.4e38), so a
// limit still at its start value shows that no finite value was met.
constexpr double kNoMinimum = 1e300;
constexpr double kNoMaximum = -1e300;

}  // namespace

std::optional<PatchTable> QUOR_REAL_2D::summarise_patches_real_2d(const FILTER_HEADER& condition,
                                                                  bool use_mask) {
  const std::int32_t code = condition.statistics_code;
  const std::int32_t columns = statistics_columns(code);
  // No value means the code asks for no statistic. An array without patches gives an empty table
  // instead, so callers can tell the two apart.
  if (columns == 0) return std::nullopt;
  const std::int32_t count = patch_count();
  PatchTable table(count, columns);
  if (count == 0) return table;

  // Cells outside the grid or the values (a patch made on another grid) are
  // never counted; without a mask every cell is selected.
  const std::size_t cells = nbx > 0 && nby > 0 ? std::min(cell_count(), values.size()) : 0;
  const SelectionMask* m = use_mask && mask.has_value() ? &*mask : nullptr;
  // 0-based offset of cell k of a patch with row length rl, or -1.
  const auto offset_of = [&](std::int32_t k, std::int32_t rl) -> std::ptrdiff_t {
    if (k < 1 || rl <= 0) return -1;
    std::int32_t i = 0;
    std::int32_t j = 0;
    // The number is decoded with the patch's own row length and encoded again with this grid's.
    // Number 12 with row length 10 is cell (2, 2); on a grid 20 cells wide its offset is 1 * 20 +
    // 1 = 21.
    index_to_ij(k, rl, i, j);
    if (i < 1 || i > nbx || j < 1 || j > nby) return -1;
    const std::size_t c = static_cast<std::size_t>(j - 1) * nbx + static_cast<std::size_t>(i - 1);
    return c < cells ? static_cast<std::ptrdiff_t>(c) : -1;
  };
  const auto counted = [&](std::ptrdiff_t c) {
    // The negative offset must be turned away first, as the division below would make a wrong cell
    // of it.
    if (c < 0) return false;
    if (m == nullptr) return true;
    const auto i = static_cast<std::int32_t>(c % nbx) + 1;
    const auto j = static_cast<std::int32_t>(c / nbx) + 1;
    return m->contains(i, j) && m->selected(i, j);
  };

  // Code 21 changes the array itself: cells listed by the patches other than the largest are set
  // to 0, whatever the mask says. The table holds 1 for the patch kept and 0 for the others.
  if (code == 21) {
    std::int32_t largest = 0;
    std::int32_t most = 0;
    for (std::int32_t p = 1; p <= count; ++p) {
      // Strictly greater, so the first of equal patches wins: counts 5, 9, 9 keep patch 2. Listed
      // cells are counted, also those off the grid.
      if (patches->member(p).count() > most) {
        most = patches->member(p).count();
        largest = p;
      }
    }
    for (std::int32_t p = 1; p <= count; ++p) {
      table(p, 1) = p == largest ? 1.0 : 0.0;
      if (p == largest) continue;
      const DYNAMIC_LIST_OF_INTEGER& list = patches->member(p);
      for (const std::int32_t k : list.values()) {
        if (const std::ptrdiff_t c = offset_of(k, list.row_length()); c >= 0) values[c] = 0.0F;
      }
    }
    return table;
  }

  const float* v = values.data();
  for (std::int32_t p = 1; p <= count; ++p) {
    const DYNAMIC_LIST_OF_INTEGER& list = patches->member(p);
    const std::int32_t rl = list.row_length();
    double sum = 0.0;
    double sum_x = 0.0;
    double sum_y = 0.0;
    double lo = kNoMinimum;
    double hi = kNoMaximum;
    std::int64_t n = 0;
    for (const std::int32_t k : list.values()) {
      const std::ptrdiff_t c = offset_of(k, rl);
      if (!counted(c)) continue;
      const auto x = static_cast<double>(v[c]);
      ++n;
      sum += x;
      lo = std::min(lo, x);
      hi = std::max(hi, x);
      if (code == 10) {
        sum_x += cell_centre(static_cast<std::int32_t>(c % nbx) + 1, origx, dx);
        sum_y += cell_centre(static_cast<std::int32_t>(c / nbx) + 1, origy, dy);
      }
    }
    const double mean = n > 0 ? sum / static_cast<double>(n) : 0.0;
    switch (code) {
      case 1:
        table(p, 1) = mean;
        break;
      case 2:
        table(p, 1) = sum;
        break;
      case 3:
        // A patch with no counted cell returns the start value here, 1e300, and -1e300 for the
        // maximum. The mean and the sum are then 0.
        table(p, 1) = lo;
        break;
      case 4:
        table(p, 1) = hi;
        break;
      case 5:
        table(p, 1) = sum;
        table(p, 2) = static_cast<double>(n);
        break;
      case 10: {
        // The centre is the plain mean of the cell centres, not weighted by value. NaN marks a
        // patch with no counted cell, since 0 could be a real coordinate.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        table(p, 1) = n > 0 ? sum_x / static_cast<double>(n) : nan;
        table(p, 2) = n > 0 ? sum_y / static_cast<double>(n) : nan;
        break;
      }
      case 22: {
        // The first column counts the cells listed, the second only those on the grid and
        // selected, so the two differ under a mask.
        table(p, 1) = static_cast<double>(list.count());
        table(p, 2) = static_cast<double>(n);
        // When nothing was counted the column keeps what the table was made with, so the start
        // value does not leak out.
        if (lo != kNoMinimum) table(p, 3) = lo;
        table(p, 4) = mean;
        if (hi != kNoMaximum) table(p, 5) = hi;
        // The variance needs the finished mean, hence a second pass over the same cells. It
        // divides by n: values 2 and 4 have mean 3 and variance 1.
        double squares = 0.0;
        for (const std::int32_t k : list.values()) {
          const std::ptrdiff_t c = offset_of(k, rl);
          if (!counted(c)) continue;
          const double d = static_cast<double>(v[c]) - mean;
          squares += d * d;
        }
        table(p, 6) = n > 0 ? squares / static_cast<double>(n) : 0.0;
        break;
      }
      default:
        break;
    }
  }
  return table;
}

}  // namespace vorozo
