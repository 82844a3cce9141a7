/*
 * Turns FUNC values into independent variables and copies their derivatives out into plain arrays.
 * Seeding clears its targets, checks the arguments and then sets a value and, from order 1 up, one
 * unit derivative. Extraction checks sizes and indices first, then writes the parts that were
 * asked for and that the derivative order has switched on. Both depend on the process-wide order,
 * which must therefore be set before seeding.
 */
#include "optimisation/ad_value.hpp"

#include <string>

#include "core/console.hpp"
#include "core/error.hpp"

namespace vorozo {

namespace {

// The seeding stops: the line the run writes, then the library's error.
[[noreturn]] void stop(const char* message) {
  console().write_line(message);
  throw ArgumentError(message);
}

// Gives refused extractions a common prefix; unlike stop, it writes nothing to the console.
[[noreturn]] void refuse(const std::string& what) {
  throw ArgumentError("extract_derivatives: " + what);
}

bool is_variable(std::int32_t i) {
  return i >= 1 && i <= kAdVariables;
}

// f, already in the default state, becomes variable i at v. Under order 0 a
// seeded variable has no derivatives at all; its second derivatives are
// zero in every order.
void seed(std::int32_t i, FUNC& f, double v, int order) {
  f.value = v;
  if (order >= 1) f.d[i - 1] = 1.0;
}

}  // namespace

void indep_scalar(std::int32_t i, FUNC& f, double v) {
  f = FUNC();
  // The reset has already happened, so a caller that catches the error finds f at zero, not at its
  // former value.
  if (!is_variable(i)) stop("error in auto_deriv: indep_scalar");
  seed(i, f, v, derivative_order());
}

void indep_vector(std::span<FUNC> fs, std::span<const double> vs) {
  for (FUNC& f : fs) f = FUNC();
  // fs must match exactly, while vs may be longer; its values past the tenth are ignored.
  if (fs.size() != static_cast<std::size_t>(kAdVariables) ||
      vs.size() < static_cast<std::size_t>(kAdVariables)) {
    stop("error in auto_deriv: indep_vector");
  }
  const int order = derivative_order();
  for (std::int32_t i = 1; i <= kAdVariables; ++i) seed(i, fs[i - 1], vs[i - 1], order);
}

void extract_derivatives(const FUNC& f, double& value, std::optional<std::span<double>> gradient,
                         std::optional<std::span<double>> hessian, std::int32_t nsel,
                         std::int32_t npairs, std::optional<std::int32_t> n,
                         std::optional<std::span<const VariablePair>> pairs,
                         std::optional<std::span<const std::int32_t>> sel) {
  // Every argument is checked before anything is written, so a refused call
  // leaves the outputs as they were.
  const std::size_t selected = nsel > 0 ? static_cast<std::size_t>(nsel) : 0;
  const std::size_t paired = npairs > 0 ? static_cast<std::size_t>(npairs) : 0;
  // Lists and outputs are checked only for parts that were requested, but whatever the order: a
  // short gradient is refused even under order 0, where it would not be written.
  if (gradient) {
    if (sel) {
      if (selected > sel->size()) refuse("nsel is larger than the selection list");
      if (selected > gradient->size()) refuse("the gradient output is shorter than nsel");
      for (std::size_t l = 0; l < selected; ++l) {
        if (!is_variable((*sel)[l])) {
          refuse("selected variable " + std::to_string((*sel)[l]) + " is outside 1..10");
        }
      }
    } else if (gradient->size() < static_cast<std::size_t>(kAdVariables)) {
      refuse("the gradient output holds fewer than 10 values");
    }
  }
  std::size_t triangle = 0;
  if (hessian) {
    if (!n) {
      if (hessian->size() < static_cast<std::size_t>(kAdPairs)) {
        refuse("the Hessian output holds fewer than 55 values");
      }
    } else if (*n > kAdVariables) {
      refuse("n = " + std::to_string(*n) + " is above 10");
    } else if (pairs) {
      // With a pair list, n only has to be present and at most 10; its value does not limit the
      // variables in the pairs.
      if (paired > pairs->size()) refuse("npairs is larger than the pair list");
      if (paired > hessian->size()) refuse("the Hessian output is shorter than npairs");
      for (std::size_t l = 0; l < paired; ++l) {
        const VariablePair& p = (*pairs)[l];
        if (!is_variable(p[0]) || !is_variable(p[1])) {
          refuse("pair (" + std::to_string(p[0]) + ", " + std::to_string(p[1]) +
                 ") is outside 1..10");
        }
      }
    } else {
      const std::size_t rows = *n > 0 ? static_cast<std::size_t>(*n) : 0;
      // n = 3 needs 3 * 4 / 2 = 6 entries. A zero or negative n counts as no rows and asks for no
      // space.
      triangle = rows * (rows + 1) / 2;
      if (triangle > hessian->size()) refuse("the Hessian output is shorter than n(n+1)/2");
    }
  }

  const int order = derivative_order();
  value = f.value;
  // When the order leaves first derivatives off, the gradient output keeps its old contents and is
  // not zeroed; the Hessian below behaves likewise under order 0 or 1.
  if (gradient && order >= 1) {
    std::span<double> g = *gradient;
    if (sel) {
      for (std::size_t l = 0; l < selected; ++l) g[l] = f.d[(*sel)[l] - 1];
    } else {
      for (int i = 0; i < kAdVariables; ++i) g[i] = f.d[i];
    }
  }
  if (hessian && order == 2) {
    std::span<double> out = *hessian;
    if (!n) {
      for (int k = 0; k < kAdPairs; ++k) out[k] = f.h[k];
    } else if (pairs) {
      for (std::size_t l = 0; l < paired; ++l) {
        const VariablePair& p = (*pairs)[l];
        // packed_index needs the smaller variable first: the pair (3, 2) becomes i = 2, j = 3,
        // packed position 12, read from h[11].
        const std::int32_t i = p[0] <= p[1] ? p[0] : p[1];
        const std::int32_t j = p[0] <= p[1] ? p[1] : p[0];
        out[l] = f.h[packed_index(i, j) - 1];
      }
    } else {
      std::size_t l = 0;
      for (std::int32_t r = 1; r <= *n; ++r) {
        // Rows of the smaller triangle are not contiguous in h, so each position is computed: n =
        // 3 reads packed positions 1, 2, 3, 11, 12 and 20.
        for (std::int32_t c = r; c <= *n; ++c) out[l++] = f.h[packed_index(r, c) - 1];
      }
    }
  }
}

}  // namespace vorozo
