// Masks by condition: the selection becomes the cells whose value satisfies
// a comparison with a threshold, or the AND of that with the selection
// already there. One element-wise pass over contiguous rows, no call per
// cell; large arrays are split over threads, and since no cell depends on
// another the result is the serial one.
//
// Cells of the mask that hold no value (a mask made before the header
// changed, values absent or short) fail every comparison: a replacing or
// intersecting pass leaves them clear.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>

#include "arrays/array_kinds.hpp"

namespace vorozo {

namespace {

// Cells compared per step: a fixed count lets the compiler vectorise the
// inner loop at -O2, whose cost model wants a known trip count.
constexpr std::size_t step = 64;
// Cells per piece of a contiguous pass shared between threads.
constexpr std::size_t piece = std::size_t{1} << 16;
// Below this many cells a pass stays on the calling thread.
constexpr std::size_t parallel_cells = std::size_t{1} << 20;

template <class T, class Relation, bool Intersect>
void compare_step(const T* __restrict v, std::uint8_t* __restrict m, std::size_t n, T t) noexcept {
  const Relation holds;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint8_t b = holds(v[k], t) ? mask_selected : mask_clear;
    if constexpr (Intersect) {
      m[k] &= b;
    } else {
      m[k] = b;
    }
  }
}

template <class T, class Relation, bool Intersect>
void compare_run(const T* v, std::uint8_t* m, std::size_t n, T t) noexcept {
  std::size_t k = 0;
  for (; k + step <= n; k += step) compare_step<T, Relation, Intersect>(v + k, m + k, step, t);
  compare_step<T, Relation, Intersect>(v + k, m + k, n - k, t);
}

// nx x ny x nz cells; rows and layers of the values and of the mask each
// have their own stride.
struct Region {
  std::size_t nx = 0;
  std::size_t ny = 0;
  std::size_t nz = 0;
  std::size_t value_row = 0;
  std::size_t value_layer = 0;
  std::size_t mask_row = 0;
  std::size_t mask_layer = 0;
};

template <class T, class Relation, bool Intersect>
void compare_region(const T* values, std::uint8_t* mask, const Region& r, T t) {
  const std::size_t rows = r.ny * r.nz;
  const std::size_t cells = r.nx * rows;
  if (cells == 0) return;
  const bool contiguous =
      r.value_row == r.nx && r.mask_row == r.nx &&
      (r.nz == 1 || (r.value_layer == r.nx * r.ny && r.mask_layer == r.nx * r.ny));
  if (contiguous) {
    const auto pieces = static_cast<std::ptrdiff_t>((cells + piece - 1) / piece);
#pragma omp parallel for schedule(static) if (cells >= parallel_cells)
    for (std::ptrdiff_t p = 0; p < pieces; ++p) {
      const std::size_t first = static_cast<std::size_t>(p) * piece;
      compare_run<T, Relation, Intersect>(values + first, mask + first,
                                          std::min(piece, cells - first), t);
    }
    return;
  }
#pragma omp parallel for schedule(static) if (cells >= parallel_cells)
  for (std::ptrdiff_t row = 0; row < static_cast<std::ptrdiff_t>(rows); ++row) {
    const std::size_t j = static_cast<std::size_t>(row) % r.ny;
    const std::size_t k = static_cast<std::size_t>(row) / r.ny;
    compare_run<T, Relation, Intersect>(values + j * r.value_row + k * r.value_layer,
                                        mask + j * r.mask_row + k * r.mask_layer, r.nx, t);
  }
}

template <class T, class Relation>
void compare_region(const T* values, std::uint8_t* mask, const Region& r, T t, bool intersect) {
  if (intersect) {
    compare_region<T, Relation, true>(values, mask, r, t);
  } else {
    compare_region<T, Relation, false>(values, mask, r, t);
  }
}

// Codes 1 to 6; IEEE rules, so a NaN satisfies 6 alone.
template <class T>
void compare_region(const T* values, std::uint8_t* mask, const Region& r, std::int32_t code, T t,
                    bool intersect) {
  switch (code) {
    case 1:
      return compare_region<T, std::greater<T>>(values, mask, r, t, intersect);
    case 2:
      return compare_region<T, std::less<T>>(values, mask, r, t, intersect);
    case 3:
      return compare_region<T, std::equal_to<T>>(values, mask, r, t, intersect);
    case 4:
      return compare_region<T, std::greater_equal<T>>(values, mask, r, t, intersect);
    case 5:
      return compare_region<T, std::less_equal<T>>(values, mask, r, t, intersect);
    case 6:
      return compare_region<T, std::not_equal_to<T>>(values, mask, r, t, intersect);
    default:
      return;
  }
}

bool known_code(std::int32_t code) noexcept {
  return code >= 1 && code <= 6;
}

// Clears the cells of layers 1..layers beyond the first nx columns, ny rows
// and nz layers.
void clear_beyond(SelectionMask& mask, std::size_t nx, std::size_t ny, std::size_t nz,
                  std::int32_t layers) {
  const auto mx = static_cast<std::size_t>(mask.nx());
  const auto my = static_cast<std::size_t>(mask.ny());
  for (std::size_t k = 0; k < static_cast<std::size_t>(std::min(layers, mask.nz())); ++k) {
    std::uint8_t* layer = mask.data() + k * mx * my;
    if (k >= nz) {
      std::memset(layer, mask_clear, mx * my);
      continue;
    }
    for (std::size_t j = 0; j < my; ++j) {
      if (j >= ny) {
        std::memset(layer + j * mx, mask_clear, (my - j) * mx);
        break;
      }
      if (nx < mx) std::memset(layer + j * mx + nx, mask_clear, mx - nx);
    }
  }
}

// What intersecting does to an array that has no mask yet.
enum class WithoutMask {
  start_all_selected,  // layer 1 made all selected, then narrowed
  stay_clear,          // made clear, and the call ends
};

// The steps that the single-block kinds share. layers is 1 for the
// two-dimensional kinds (layer 1 alone), nbz for the three-dimensional one.
template <class T>
void select_by_condition(QUOR_ARRAY& a, const T* values, std::size_t value_count,
                         std::int32_t layers, std::int32_t code, T t, bool intersect,
                         WithoutMask without_mask) {
  if (!a.mask.has_value()) {
    a.init_mask_array();
    if (!a.mask.has_value()) return;  // a block count set on a single-block kind
    if (intersect) {
      if (without_mask == WithoutMask::stay_clear) return;
      SelectionMask& m = *a.mask;
      std::memset(m.data(), mask_selected,
                  static_cast<std::size_t>(m.nx()) * static_cast<std::size_t>(m.ny()));
    }
  }
  if (!known_code(code)) return;
  SelectionMask& m = *a.mask;
  Region r;
  if (a.nbx > 0 && a.nby > 0) {
    const auto nbx = static_cast<std::size_t>(a.nbx);
    const auto nby = static_cast<std::size_t>(a.nby);
    r.nx = std::min(nbx, static_cast<std::size_t>(m.nx()));
    r.value_row = nbx;
    r.value_layer = nbx * nby;
    r.mask_row = static_cast<std::size_t>(m.nx());
    r.mask_layer = r.mask_row * static_cast<std::size_t>(m.ny());
    if (layers == 1) {
      r.ny = std::min({nby, static_cast<std::size_t>(m.ny()), value_count / nbx});
      r.nz = 1;
    } else if (layers > 1) {
      r.ny = std::min(nby, static_cast<std::size_t>(m.ny()));
      r.nz = std::min({static_cast<std::size_t>(layers), static_cast<std::size_t>(m.nz()),
                       value_count / (nbx * nby)});
    }
  }
  clear_beyond(m, r.nx, r.ny, r.nz, std::max(layers, 1));
  if (r.nx > 0 && r.ny > 0 && r.nz > 0) compare_region(values, m.data(), r, code, t, intersect);
}

// The process-wide flags of the kinds that remember their last intersect:
// palettes, mosaics and slopes call without it and rely on that.
std::atomic<bool> real_2d_intersects{false};
std::atomic<bool> integer8_2d_intersects{false};

bool remembered(std::atomic<bool>& flag, std::optional<bool> given) noexcept {
  if (given.has_value()) flag.store(*given, std::memory_order_relaxed);
  return flag.load(std::memory_order_relaxed);
}

}  // namespace

void QUOR_REAL_2D::mask_by_condition_real_2d(const FILTER_HEADER& condition,
                                             std::optional<bool> intersect) {
  select_by_condition(*this, values.data(), values.size(), 1, condition.operator_code,
                      condition.real_threshold, remembered(real_2d_intersects, intersect),
                      WithoutMask::start_all_selected);
}

void QUOR_INTEGER8_2D::mask_by_condition_integer8_2d(const FILTER_HEADER& condition,
                                                     std::optional<bool> intersect) {
  select_by_condition(*this, values.data(), values.size(), 1, condition.operator_code,
                      condition.int8_threshold, remembered(integer8_2d_intersects, intersect),
                      WithoutMask::stay_clear);
}

void QUOR_DOUBLE_2D::mask_by_condition_double_2d(const FILTER_HEADER& condition,
                                                 std::optional<bool> combine) {
  select_by_condition(*this, values.data(), values.size(), 1, condition.operator_code,
                      condition.double_threshold, combine.value_or(false), WithoutMask::stay_clear);
}

void QUOR_INTEGER_2D::mask_by_condition_integer_2d(const FILTER_HEADER& condition,
                                                   std::optional<bool> combine) {
  select_by_condition(*this, values.data(), values.size(), 1, condition.operator_code,
                      condition.int_threshold, combine.value_or(false), WithoutMask::stay_clear);
}

void QUOR_LOGICAL4_2D::mask_by_condition_logical4_2d(const FILTER_HEADER& condition,
                                                     std::optional<bool> combine) {
  // The threshold is a logical by its lowest bit, held as the words the
  // library writes; the values are compared as they are stored.
  const std::int32_t t = (condition.int_threshold & 1) != 0 ? logical4_true : logical4_false;
  select_by_condition(*this, values.data(), values.size(), 1, condition.operator_code, t,
                      combine.value_or(false), WithoutMask::stay_clear);
}

void QUOR_REAL_3D::mask_by_condition_real_3d(const FILTER_HEADER& condition,
                                             std::optional<bool> combine) {
  select_by_condition(*this, values.data(), values.size(), std::max(nbz, 0),
                      condition.operator_code, condition.real_threshold, combine.value_or(false),
                      WithoutMask::stay_clear);
}

void QUOR_REAL_MB_2D::mask_by_condition_real_mb_2d(const FILTER_HEADER& condition,
                                                   std::optional<bool> intersect) {
  for (std::int32_t i = 1; i <= nb_blocks; ++i) {
    if (QUOR_REAL_2D* b = block(i)) b->mask_by_condition_real_2d(condition, intersect);
  }
}

void QUOR_INTEGER_MB_2D::mask_by_condition_integer_mb_2d(const FILTER_HEADER& condition,
                                                         std::optional<bool> combine) {
  for (std::int32_t i = 1; i <= nb_blocks; ++i) {
    if (QUOR_INTEGER_2D* b = block(i)) b->mask_by_condition_integer_2d(condition, combine);
  }
}

void QUOR_SYMMETRIC_2D::mask_by_condition_unbound_kind(const FILTER_HEADER& condition,
                                                       std::optional<bool> combine) {
  const bool intersect = combine.value_or(false);
  if (!mask.has_value()) {
    init_mask_array();
    if (!mask.has_value() || intersect) return;
  }
  if (!known_code(condition.operator_code)) return;
  // The first nbx packed values are the first column: they alone are
  // compared, into cells (i, 1); the rest of the mask keeps its bytes.
  const std::size_t column =
      std::min(static_cast<std::size_t>(std::max(nbx, 0)), static_cast<std::size_t>(mask->nx()));
  Region r;
  r.nx = std::min(column, packed_values.size());
  r.ny = r.nz = 1;
  r.value_row = r.mask_row = r.nx;
  if (column > r.nx) std::memset(mask->data() + r.nx, mask_clear, column - r.nx);
  compare_region(packed_values.data(), mask->data(), r, condition.operator_code,
                 condition.double_threshold, intersect);
}

}  // namespace vorozo
