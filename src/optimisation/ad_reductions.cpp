/*
 * Finds extrema of FUNC arrays, as positions or as values, and folds arrays into a sum or a
 * product with derivatives. The unmasked location searches go through position; the masked ones,
 * and both value searches, go through masked_position with a comparison passed in. Sum and product
 * first gather the selected indices, then read the derivative order once and leave the parts it
 * switches off at zero. A failed argument check is an ArgumentError that names the operation.
 */
#include "optimisation/ad_reductions.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace vorozo {

namespace {

// Start value for position, negated for a maximum. Any finite element beats it, but an infinity of
// the same sign does not.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Positions are 32-bit counts from 1.
void check_length(StridedVector<FUNC> array, const char* name) {
  // Bounds the size so that i + 1 still fits the 32-bit result: an array of 2147483647 elements is
  // the longest accepted.
  if (array.size() < 0 || array.size() > std::numeric_limits<std::int32_t>::max()) {
    throw ArgumentError(std::string(name) + ": an array of " + std::to_string(array.size()) +
                        " elements");
  }
}

void check_dim(std::int32_t dim, const char* name) {
  if (dim != 1) {
    throw ArgumentError(std::string(name) + ": dim " + std::to_string(dim) +
                        " of a one-dimensional array");
  }
}

void check_mask(StridedVector<FUNC> array, StridedVector<bool> mask, const char* name) {
  if (mask.size() != array.size()) {
    throw ArgumentError(std::string(name) + ": a mask of " + std::to_string(mask.size()) +
                        " elements for an array of " + std::to_string(array.size()));
  }
}

// The first strict extremum from a start beyond every value: NaN never
// qualifies, and nothing found gives 1.
template <class Better>
std::int32_t position(StridedVector<FUNC> array, double start, Better better) {
  double best = start;
  std::int32_t at = 1;
  for (std::int64_t i = 0; i < array.size(); ++i) {
    // Under kGreater, {NaN, 2, 5, 5} gives 3: the NaN compares false, 2 is taken, the first 5
    // replaces it and the equal second 5 does not.
    if (better(array[i].value, best)) {
      best = array[i].value;
      at = static_cast<std::int32_t>(i + 1);
    }
  }
  return at;
}

// The first selected element whatever its value, then strictly better ones;
// nothing selected gives 1.
template <class Selected, class Better>
std::int32_t masked_position(StridedVector<FUNC> array, Selected is_selected, Better better) {
  std::int32_t at = 1;
  bool found = false;
  for (std::int64_t i = 0; i < array.size(); ++i) {
    if (!is_selected(i)) continue;
    // found is needed because at is already 1 before anything is taken. Once a NaN has been taken
    // first, each later comparison against it is false, so it stays. For {4, 1, 7} with the 4
    // masked out, kGreater takes position 2 and then 3.
    if (!found || better(array[i].value, array[at - 1].value)) {
      at = static_cast<std::int32_t>(i + 1);
      found = true;
    }
  }
  return at;
}

const auto kGreater = [](double a, double b) { return a > b; };
const auto kLess = [](double a, double b) { return a < b; };

template <class Better>
FUNC extremum(StridedVector<FUNC> array, std::optional<std::int32_t> dim,
              std::optional<StridedVector<bool>> mask, Better better, const char* name) {
  check_length(array, name);
  if (dim) check_dim(*dim, name);
  if (mask) check_mask(array, *mask, name);
  // Must come before the search, which answers 1 even for no elements; array[at - 1] would then
  // read outside the array.
  if (array.empty()) throw ArgumentError(std::string(name) + ": an empty array has no element");
  // Searched as with a mask, all true without one: a NaN first element
  // stays, where maxloc would pass over it.
  const std::int32_t at = masked_position(
      array, [&](std::int64_t i) { return !mask || (*mask)[i]; }, better);
  // A mask that selects nothing leaves at equal to 1, so the result is then the first element. The
  // parts of r start unset, and assign_func_func writes every one, copying or zeroing by the
  // order.
  FUNC r(detail::kUnfilled);
  assign_func_func(r, array[at - 1]);
  return r;
}

// Indices (from 0) of the selected elements, in order.
std::vector<std::int64_t> selected(StridedVector<FUNC> array,
                                   std::optional<StridedVector<bool>> mask, const char* name) {
  if (mask) check_mask(array, *mask, name);
  std::vector<std::int64_t> s;
  s.reserve(static_cast<std::size_t>(array.size()));
  for (std::int64_t i = 0; i < array.size(); ++i) {
    if (!mask || (*mask)[i]) s.push_back(i);
  }
  return s;
}

}  // namespace

std::int32_t maxloc_func(StridedVector<FUNC> array) {
  check_length(array, "maxloc");
  return position(array, -kInf, kGreater);
}
std::int32_t maxloc_func_dim(StridedVector<FUNC> array, std::int32_t dim) {
  check_dim(dim, "maxloc");
  return maxloc_func(array);
}
std::int32_t maxloc_func_mask(StridedVector<FUNC> array, StridedVector<bool> mask) {
  check_length(array, "maxloc");
  check_mask(array, mask, "maxloc");
  return masked_position(
      array, [&](std::int64_t i) { return mask[i]; }, kGreater);
}
std::int32_t maxloc_func_dim_mask(StridedVector<FUNC> array, std::int32_t dim,
                                  StridedVector<bool> mask) {
  check_dim(dim, "maxloc");
  return maxloc_func_mask(array, mask);
}

std::int32_t minloc_func(StridedVector<FUNC> array) {
  check_length(array, "minloc");
  return position(array, kInf, kLess);
}
std::int32_t minloc_func_dim(StridedVector<FUNC> array, std::int32_t dim) {
  check_dim(dim, "minloc");
  return minloc_func(array);
}
std::int32_t minloc_func_mask(StridedVector<FUNC> array, StridedVector<bool> mask) {
  check_length(array, "minloc");
  check_mask(array, mask, "minloc");
  return masked_position(
      array, [&](std::int64_t i) { return mask[i]; }, kLess);
}
std::int32_t minloc_func_dim_mask(StridedVector<FUNC> array, std::int32_t dim,
                                  StridedVector<bool> mask) {
  check_dim(dim, "minloc");
  return minloc_func_mask(array, mask);
}

FUNC maxval_func(StridedVector<FUNC> array, std::optional<std::int32_t> dim,
                 std::optional<StridedVector<bool>> mask) {
  return extremum(array, dim, mask, kGreater, "maxval");
}
FUNC minval_func(StridedVector<FUNC> array, std::optional<std::int32_t> dim,
                 std::optional<StridedVector<bool>> mask) {
  return extremum(array, dim, mask, kLess, "minval");
}

FUNC sum_func(StridedVector<FUNC> array, std::optional<std::int32_t> /*dim*/,
              std::optional<StridedVector<bool>> mask) {
  const std::vector<std::int64_t> s = selected(array, mask, "sum");
  const int order = derivative_order();
  // The default state is also the answer when nothing is selected: value 0 with zero derivatives.
  FUNC r;
  for (const std::int64_t j : s) {
    const FUNC& e = array[j];
    r.value = r.value + e.value;
    // Order 2 passes this test as well, so second derivatives never come without first ones.
    if (order >= 1) {
      for (int i = 0; i < kAdVariables; ++i) r.d[i] = r.d[i] + e.d[i];
    }
    if (order == 2) {
      for (int k = 0; k < kAdPairs; ++k) r.h[k] = r.h[k] + e.h[k];
    }
  }
  return r;
}

// Every derivative term is a full product over the selected values, with
// the factors of the term's elements put in their place: no division, so
// a zero factor needs no special case, at the price of a pass over the
// array for each of the 10 s + 55 s^2 terms.
FUNC product_func(StridedVector<FUNC> array, std::optional<std::int32_t> /*dim*/,
                  std::optional<StridedVector<bool>> mask) {
  const std::vector<std::int64_t> s = selected(array, mask, "product");
  const std::size_t n = s.size();
  std::vector<double> v(n);  // the working copy, of the selected values only
  for (std::size_t j = 0; j < n; ++j) v[j] = array[s[j]].value;
  // Captures v by reference, so each call multiplies whatever factors stand in v at that moment,
  // from first to last. With no factors it gives 1, the value of an empty product.
  const auto P = [&v] {
    double p = 1.0;
    for (const double x : v) p = p * x;
    return p;
  };
  const int order = derivative_order();
  FUNC r;
  r.value = P();
  if (order >= 1) {
    for (int i = 0; i < kAdVariables; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        // One factor gives way to its own derivative. For values 2 and 3 that both have derivative
        // 1, the passes give 1 * 3 and 2 * 1, so r.d[i] becomes 5.
        v[j] = array[s[j]].d[i];
        r.d[i] = r.d[i] + P();
        // Puts the value back before the next term; otherwise later products would still contain
        // this derivative.
        v[j] = array[s[j]].value;
      }
    }
  }
  if (order == 2) {
    for (int k = 0; k < kAdPairs; ++k) {
      // First share of the Hessian: one element at a time contributes its second derivative, the
      // others their values.
      for (std::size_t j = 0; j < n; ++j) {
        v[j] = array[s[j]].h[k];
        r.h[k] = r.h[k] + P();
        v[j] = array[s[j]].value;
      }
    }
    for (std::int32_t k = 1; k <= kAdPairs; ++k) {
      // The packed tables count from 1 and d from 0: k = 12 is row 2, column 3, hence d[1] and
      // d[2], summed into h[11].
      const int row = packed_row(k) - 1, col = packed_col(k) - 1;
      // Second share: j and m run over ordered pairs, so two elements contribute both a.d[row] *
      // b.d[col] and b.d[row] * a.d[col]. For values 2 and 3 with derivatives 1 and no second
      // derivatives, a diagonal entry becomes 1 + 1 = 2. A single selected element adds nothing
      // here.
      for (std::size_t j = 0; j < n; ++j) {
        v[j] = array[s[j]].d[row];
        for (std::size_t m = 0; m < n; ++m) {
          if (m == j) continue;
          v[m] = array[s[m]].d[col];
          r.h[k - 1] = r.h[k - 1] + P();
          v[m] = array[s[m]].value;
        }
        v[j] = array[s[j]].value;
      }
    }
  }
  return r;
}

}  // namespace vorozo
