// Cell arithmetic of regular grids. One axis is an origin x0 (the lower edge
// of cell 1) and a step d > 0; cell i covers [x0 + (i - 1) d, x0 + i d].
// These rules are shared by every gridded object of the library, so they live
// here once. cell_index and cell_centre sit in innermost loops: they are
// inline, allocation-free and compile to a handful of instructions.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace vorozo {

// A coordinate closer than this to the origin counts as lying on it, and the
// same margin decides whether a point lies below a cell centre.
inline constexpr double kGridTolerance = 1e-8;

// Fortran NINT to a 32-bit integer: nearest, halves away from zero. Values
// beyond the 32-bit range saturate and NaN gives the lowest value, so a
// far-off or undefined coordinate never wraps into a valid cell.
inline std::int32_t nint(double w) noexcept {
  constexpr double lo = -2147483648.0;
  constexpr double hi = 2147483647.0;
  w = w > lo ? w : lo;  // also maps NaN to lo
  w = w < hi ? w : hi;
  // The largest double below 0.5: adding 0.5 itself would carry
  // 0.49999999999999994 up to 1. With it the sum truncates to the nearest
  // integer, halves away from zero, for every double; no branch, no call.
  constexpr double kJustBelowHalf = 0.49999999999999994;
  return static_cast<std::int32_t>(static_cast<std::int64_t>(w + std::copysign(kJustBelowHalf, w)));
}

// Fortran INT to a 32-bit integer: truncation toward zero, saturating like nint.
inline std::int32_t int_trunc(double w) noexcept {
  constexpr double lo = -2147483648.0;
  constexpr double hi = 2147483647.0;
  w = (w >= lo) ? w : lo;
  w = (w <= hi) ? w : hi;
  return static_cast<std::int32_t>(w);
}

// The most cells a grid axis may hold: one less than the 32-bit limit, so
// that the index one past the last cell (a neighbour looked up, a loop's
// end) is still a 32-bit integer.
inline constexpr std::int32_t kMaxCellsPerAxis = INT32_MAX - 1;

// The cell indices 1..n of an axis (none for n < 1), for range-for loops.
// `for (i = 1; i <= n; ++i)` steps i past INT32_MAX when n is INT32_MAX;
// these count the indices given instead, which never exceeds n.
class CellIndices {
 public:
  class iterator {
   public:
    explicit constexpr iterator(std::int32_t given) noexcept : given_(given) {}
    constexpr std::int32_t operator*() const noexcept { return given_ + 1; }
    constexpr iterator& operator++() noexcept {
      ++given_;
      return *this;
    }
    constexpr bool operator!=(iterator other) const noexcept { return given_ != other.given_; }

   private:
    std::int32_t given_;
  };
  explicit constexpr CellIndices(std::int32_t n) noexcept : n_(n < 0 ? 0 : n) {}
  constexpr iterator begin() const noexcept { return iterator(0); }
  constexpr iterator end() const noexcept { return iterator(n_); }

 private:
  std::int32_t n_;
};
inline constexpr CellIndices cell_indices(std::int32_t n) noexcept {
  return CellIndices(n);
}

// Index of the cell holding x. A point on the edge x0 + k d belongs to cell
// k + 1; points left of the origin get 0 or negative indices.
inline std::int32_t cell_index(double x, double x0, double d) noexcept {
  double u = x - x0;
  u = (std::fabs(u) < kGridTolerance) ? 0.0 : u;
  return nint(u / d + 0.5);
}

// The same index as a real, without the 32-bit limit.
inline double cell_index_as_real(double x, double x0, double d) noexcept {
  double u = x - x0;
  u = (std::fabs(u) < kGridTolerance) ? 0.0 : u;
  return std::round(u / d + 0.5);
}

// Centre of cell i.
inline double cell_centre(std::int32_t i, double x0, double d) noexcept {
  return (static_cast<double>(i) - 0.5) * d + x0;
}

// Index by truncation, without tolerance: (x - x0) / d toward zero, plus 1.
// Points up to one step left of the origin also get 1.
inline std::int32_t cell_index_floor(double x, double x0, double d) noexcept {
  const std::int32_t k = int_trunc((x - x0) / d);
  return k + static_cast<std::int32_t>(k < INT32_MAX);
}

// Index of the cell whose centre is the nearest at or below x: x lies between
// the centres of the result and of the next cell.
inline std::int32_t lower_centre_index(double x, double x0, double d) noexcept {
  const std::int32_t c = cell_index(x, x0, d);
  const bool below = x - cell_centre(c, x0, d) < -kGridTolerance;
  return c - static_cast<std::int32_t>(below && c > INT32_MIN);
}

// The cells first .. last (from 1, at most n) whose centre lies within
// kGridTolerance of [xa, xb]; last < first when none. A row's crossings of
// its centre line taken in pairs bound the stretches inside an outline, and
// this is how every cell list, run and mask of a polygon reads a pair (the
// even-odd rule at cell centres). 64-bit, so that an index at the 32-bit
// limit steps past it without wrapping.
inline void centre_range(double xa, double xb, double x0, double d, std::int32_t n,
                         std::int64_t& first, std::int64_t& last) noexcept {
  first = cell_index(xa, x0, d);
  if (cell_centre(static_cast<std::int32_t>(first), x0, d) < xa - kGridTolerance) ++first;
  first = first < 1 ? 1 : first;
  last = cell_index(xb, x0, d);
  if (cell_centre(static_cast<std::int32_t>(last), x0, d) > xb + kGridTolerance) --last;
  last = last > n ? n : last;
}

// The four cells whose centres surround a point, counter-clockwise from the
// lower left: (i[n], j[n]) for n = 0..3. No bound is applied; callers clamp.
struct BilinearPatch {
  std::array<std::int32_t, 4> i;
  std::array<std::int32_t, 4> j;
};

inline BilinearPatch bilinear_patch_indices(double x, double y, double x0, double y0, double dx,
                                            double dy) noexcept {
  const std::int32_t i = lower_centre_index(x, x0, dx);
  const std::int32_t j = lower_centre_index(y, y0, dy);
  return {{i, i + 1, i + 1, i}, {j, j, j + 1, j + 1}};
}

// Distance from the first of two samples d apart (values a, b of opposite
// signs) to the zero of the line through them. Callers exclude a == b.
inline double zero_crossing_distance(double a, double b, double d) noexcept {
  return -(a * d) / (b - a);
}

// Coordinate of that zero when the first sample stands at x1; 0 when a == b.
inline double zero_crossing_position(double x1, double a, double b, double d) noexcept {
  const double delta = b - a;
  return delta == 0.0 ? 0.0 : x1 - a * d / delta;
}

// v rounded to a multiple of s (halves away from zero).
inline double round_to_step(double v, double s) noexcept {
  const double r = std::round(v / s) * s;
  return (v - r > 0.5 * s) ? r + s : r;
}

}  // namespace vorozo
