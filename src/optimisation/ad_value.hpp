// Forward automatic differentiation: FUNC carries a value, its ten first
// derivatives and the 55 second derivatives of the packed upper triangle of
// its Hessian, with respect to up to ten independent variables.
//
// How much each operation computes is set once for the whole process by
// set_derivative_order (0 value only, 1 with first derivatives, 2 with
// second derivatives too). Every operation reads it once, computes the value
// always and each derivative part only when its switch is on, and leaves the
// switched-off parts zero; the few that copy their operand whole say so.
//
// The operations carry the system's names (mul_func_real8, sqrt_func, ...)
// and, in front of them, the operators and the functions named like their
// real counterparts, so that a formula written for double evaluates on FUNC.
// Formulas are evaluated in the order written: the library is compiled with
// -ffp-contract=off and no fast-math, so the bits are those of that order.
//
// Numbering from 1 is kept where callers see it: variables 1..10, packed
// positions 1..55. The arrays d and h underneath count from 0, so d[i - 1]
// is the derivative with respect to variable i.
#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace vorozo {

inline constexpr int kAdVariables = 10;
inline constexpr int kAdPairs = kAdVariables * (kAdVariables + 1) / 2;  // 55

namespace detail {
// Marks a FUNC whose parts the caller fills itself.
struct Unfilled {};
inline constexpr Unfilled kUnfilled{};

// FUNC values are copied and cleared all the time, and the compiler's way
// with a 528-byte block (a string instruction) costs two to three times as
// much as the plain vector moves below, which it keeps as they are.
typedef double DoublePair __attribute__((vector_size(16), aligned(8)));

template <std::size_t N>
inline void copy_doubles(double* to, const double* from) noexcept {
#pragma GCC unroll 32
  for (std::size_t k = 0; k + 2 <= N; k += 2) {
    DoublePair p;
    std::memcpy(&p, from + k, sizeof p);
    std::memcpy(to + k, &p, sizeof p);
  }
  if constexpr (N % 2 != 0) to[N - 1] = from[N - 1];
}

template <std::size_t N>
inline void zero_doubles(double* to) noexcept {
  const DoublePair zero = {0.0, 0.0};
#pragma GCC unroll 32
  for (std::size_t k = 0; k + 2 <= N; k += 2) std::memcpy(to + k, &zero, sizeof zero);
  if constexpr (N % 2 != 0) to[N - 1] = 0.0;
}
}  // namespace detail

struct FUNC {
  double value;
  std::array<double, kAdVariables> d;  // d[i - 1] = df/dx_i
  std::array<double, kAdPairs> h;      // h[k - 1] = d2f/dx_row(k) dx_col(k)

  // The default state: every part zero.
  FUNC() noexcept : FUNC(0.0) {}
  // A constant: the value with zero derivatives.
  FUNC(double v) noexcept : value(v) {  // NOLINT: implicit on purpose
    detail::zero_doubles<kAdVariables>(d.data());
    detail::zero_doubles<kAdPairs>(h.data());
  }
  // Parts left unset, for operations that write every part themselves.
  explicit FUNC(detail::Unfilled) noexcept {}

  // Every part, whatever the derivative order (assign_func_func is the
  // assignment that follows the order).
  FUNC(const FUNC& other) noexcept : value(other.value) {
    detail::copy_doubles<kAdVariables>(d.data(), other.d.data());
    detail::copy_doubles<kAdPairs>(h.data(), other.h.data());
  }
  FUNC& operator=(const FUNC& other) noexcept {
    value = other.value;
    detail::copy_doubles<kAdVariables>(d.data(), other.d.data());
    detail::copy_doubles<kAdPairs>(h.data(), other.h.data());
    return *this;
  }
};

// ---- Derivative order ----------------------------------------------------------

namespace detail {
// 0, 1 or 2. Process-wide and unguarded, as the order is meant to be set
// before any computation and not while one runs; atomic only so that a
// stray change from another thread is not undefined behaviour.
inline std::atomic<int> derivative_order_state{0};
}  // namespace detail

// 2: first and second derivatives on; 1: first only; anything else: values only.
inline void set_derivative_order(std::int32_t order) noexcept {
  detail::derivative_order_state.store(order == 2   ? 2
                                       : order == 1 ? 1
                                                    : 0,
                                       std::memory_order_relaxed);
}
// The order in force: 0, 1 or 2.
inline int derivative_order() noexcept {
  return detail::derivative_order_state.load(std::memory_order_relaxed);
}

// ---- Packed positions ----------------------------------------------------------

// Packed position (from 1) of the pair i <= j (from 1). Valid only with the
// smaller variable first, as every caller orders the pair.
constexpr std::int32_t packed_index(std::int32_t i, std::int32_t j) noexcept {
  return j + 9 * (i - 1) - (i - 1) * (i - 2) / 2;
}

namespace detail {
struct PackedTables {
  std::array<std::int32_t, kAdPairs> row{};
  std::array<std::int32_t, kAdPairs> col{};
};
constexpr PackedTables make_packed_tables() {
  PackedTables t;
  int k = 0;
  for (int i = 1; i <= kAdVariables; ++i) {
    for (int j = i; j <= kAdVariables; ++j) {
      t.row[k] = i;
      t.col[k] = j;
      ++k;
    }
  }
  return t;
}
inline constexpr PackedTables kPacked = make_packed_tables();

// Calls f(k, I, J) for every packed position, row by row: k, I and J count
// from 0 and I <= J. The inner loop walks the packed row with unit stride,
// which the compiler vectorises; each element is still computed by its own
// formula in its own order.
template <class F>
inline void for_each_pair(F&& f) {
  int k = 0;
  for (int i = 0; i < kAdVariables; ++i) {
    for (int j = i; j < kAdVariables; ++j) f(k++, i, j);
  }
}

// A result with its value set and its switched-off parts zero; the caller
// fills the parts that the order switches on.
inline FUNC start_result(double value, int order) noexcept {
  FUNC r(kUnfilled);
  r.value = value;
  if (order < 1) zero_doubles<kAdVariables>(r.d.data());
  if (order < 2) zero_doubles<kAdPairs>(r.h.data());
  return r;
}
}  // namespace detail

// Row and column (from 1) of packed position k (from 1).
constexpr std::int32_t packed_row(std::int32_t k) noexcept {
  return detail::kPacked.row[k - 1];
}
constexpr std::int32_t packed_col(std::int32_t k) noexcept {
  return detail::kPacked.col[k - 1];
}

// Element k = a.d(row(k)) * b.d(col(k)): the cross term of a product's
// second derivative.
inline std::array<double, kAdPairs> packed_outer_product(const FUNC& a, const FUNC& b) noexcept {
  std::array<double, kAdPairs> r;
  detail::for_each_pair([&](int k, int i, int j) { r[k] = a.d[i] * b.d[j]; });
  return r;
}

// ---- Seeding and extraction ----------------------------------------------------

// f becomes independent variable i (1..10) at v. Any other i writes
// "error in auto_deriv: indep_scalar" on the console and throws ArgumentError,
// f being reset first.
void indep_scalar(std::int32_t i, FUNC& f, double v);

// fs[i - 1] becomes variable i at vs[i - 1]. Every element of fs is reset
// first; fs must hold exactly ten elements and vs at least ten values, else
// "error in auto_deriv: indep_vector" and ArgumentError.
void indep_vector(std::span<FUNC> fs, std::span<const double> vs);

// A pair of variables (from 1) whose second derivative is asked for.
using VariablePair = std::array<std::int32_t, 2>;

// Copies f out: value always; the gradient when given and first derivatives
// are on; the Hessian when given and second derivatives are on.
//  - gradient: with sel, gradient[l] = d(sel[l]) for the first nsel entries;
//    without, all ten derivatives (it must hold ten).
//  - hessian: without n, the 55 packed entries; with n and pairs, one entry a
//    pair for the first npairs pairs (a pair given larger first is read as
//    its mirror, the Hessian being symmetric); with n and no pairs, the packed
//    triangle of the leading n x n block, row by row.
// Arguments that would read or write outside the arrays (short outputs, a
// variable outside 1..10, n above 10, counts beyond the lists) throw
// ArgumentError before anything is written.
void extract_derivatives(const FUNC& f, double& value, std::optional<std::span<double>> gradient,
                         std::optional<std::span<double>> hessian, std::int32_t nsel,
                         std::int32_t npairs, std::optional<std::int32_t> n = std::nullopt,
                         std::optional<std::span<const VariablePair>> pairs = std::nullopt,
                         std::optional<std::span<const std::int32_t>> sel = std::nullopt);

// ---- Assignment ----------------------------------------------------------------

// a = b as far as the order asks: the parts switched off are zero in a. (The
// C++ copy copies every part; this is the system's assignment.)
inline void assign_func_func(FUNC& a, const FUNC& b) noexcept {
  const int order = derivative_order();
  a.value = b.value;
  if (order >= 1) {
    detail::copy_doubles<kAdVariables>(a.d.data(), b.d.data());
  } else {
    detail::zero_doubles<kAdVariables>(a.d.data());
  }
  if (order == 2) {
    detail::copy_doubles<kAdPairs>(a.h.data(), b.h.data());
  } else {
    detail::zero_doubles<kAdPairs>(a.h.data());
  }
}
// The value only; the derivatives of f are left as they were.
inline void assign_func_real8(FUNC& f, double s) noexcept {
  f.value = s;
}
inline void assign_func_real4(FUNC& f, float s) noexcept {
  f.value = s;
}
inline void assign_func_int(FUNC& f, std::int32_t s) noexcept {
  f.value = s;
}

// The value of f is below the smallest positive normal number in magnitude.
inline bool is_zero_func(const FUNC& f) noexcept {
  return std::fabs(f.value) < 2.2250738585072014e-308;
}

// ---- Comparisons ---------------------------------------------------------------
// Values only, IEEE relations: NaN makes every relation false but !=. A
// real4 or integer operand converts exactly to double.

#define VOROZO_FUNC_RELATION(name, op)                                  \
  inline bool name##_func_func(const FUNC& a, const FUNC& b) noexcept { \
    return a.value op b.value;                                          \
  }                                                                     \
  inline bool name##_func_real8(const FUNC& a, double b) noexcept {     \
    return a.value op b;                                                \
  }                                                                     \
  inline bool name##_func_real4(const FUNC& a, float b) noexcept {      \
    return a.value op static_cast<double>(b);                           \
  }                                                                     \
  inline bool name##_func_int(const FUNC& a, std::int32_t b) noexcept { \
    return a.value op static_cast<double>(b);                           \
  }                                                                     \
  inline bool name##_real8_func(double a, const FUNC& b) noexcept {     \
    return a op b.value;                                                \
  }                                                                     \
  inline bool name##_real4_func(float a, const FUNC& b) noexcept {      \
    return static_cast<double>(a) op b.value;                           \
  }                                                                     \
  inline bool name##_int_func(std::int32_t a, const FUNC& b) noexcept { \
    return static_cast<double>(a) op b.value;                           \
  }                                                                     \
  inline bool operator op(const FUNC& a, const FUNC& b) noexcept {      \
    return name##_func_func(a, b);                                      \
  }                                                                     \
  inline bool operator op(const FUNC& a, double b) noexcept {           \
    return name##_func_real8(a, b);                                     \
  }                                                                     \
  inline bool operator op(const FUNC& a, float b) noexcept {            \
    return name##_func_real4(a, b);                                     \
  }                                                                     \
  inline bool operator op(const FUNC& a, std::int32_t b) noexcept {     \
    return name##_func_int(a, b);                                       \
  }                                                                     \
  inline bool operator op(double a, const FUNC& b) noexcept {           \
    return name##_real8_func(a, b);                                     \
  }                                                                     \
  inline bool operator op(float a, const FUNC& b) noexcept {            \
    return name##_real4_func(a, b);                                     \
  }                                                                     \
  inline bool operator op(std::int32_t a, const FUNC& b) noexcept {     \
    return name##_int_func(a, b);                                       \
  }

VOROZO_FUNC_RELATION(lt, <)
VOROZO_FUNC_RELATION(le, <=)
VOROZO_FUNC_RELATION(gt, >)
VOROZO_FUNC_RELATION(ge, >=)
VOROZO_FUNC_RELATION(eq, ==)
VOROZO_FUNC_RELATION(ne, !=)

#undef VOROZO_FUNC_RELATION

}  // namespace vorozo
