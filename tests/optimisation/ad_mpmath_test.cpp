// Elementary functions and powers against mpmath at 40 digits, at ordinary
// points and at the edge points where the true derivatives are finite
// (tests/data/optimisation/ad_mpmath.py says how it compares). Edge points
// with infinite or undefined derivatives are in ad_functions_test.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "optimisation/ad_test_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::DerivativeOrder;
using test::variable;

// f of its FUNC arguments: u (and w for two of them), with the scalars a and
// b where the member takes one.
using Form = std::function<FUNC(const FUNC& u, const FUNC& w, double a, double b)>;

struct Case {
  const char* name;   // the oracle's name of the function
  const char* shape;  // "F" f(u), "FF" f(u, w), "FR" f(u, b), "RF" f(a, u)
  Form f;
  std::vector<std::pair<double, double>> points;  // (a, b)
};

std::vector<Case> cases() {
  const auto one = [](FUNC (*f)(const FUNC&)) {
    return [f](const FUNC& u, const FUNC&, double, double) { return f(u); };
  };
  const double half_pi = 1.5707963267948966;  // tan there is 1.6e16
  return {
      {"acos", "F", one(acos_func), {{0.3, 0}, {-0.7, 0}, {0.99, 0}, {0.0, 0}}},
      {"asin", "F", one(asin_func), {{0.3, 0}, {-0.7, 0}, {-0.99, 0}, {0.0, 0}}},
      {"atan", "F", one(atan_func), {{0.5, 0}, {-3.0, 0}, {1e3, 0}, {0.0, 0}}},
      {"cos", "F", one(cos_func), {{0.7, 0}, {-2.0, 0}, {10.0, 0}, {half_pi, 0}}},
      {"cosh", "F", one(cosh_func), {{0.7, 0}, {-3.0, 0}, {30.0, 0}}},
      {"exp", "F", one(exp_func), {{0.5, 0}, {-20.0, 0}, {709.0, 0}, {-700.0, 0}}},
      {"log", "F", one(log_func), {{0.5, 0}, {3.0, 0}, {1e-5, 0}, {1e30, 0}}},
      {"log10", "F", one(log10_func), {{0.5, 0}, {1000.0, 0}, {1e-5, 0}}},
      {"sin", "F", one(sin_func), {{0.7, 0}, {-2.0, 0}, {3.141592653589793, 0}}},
      {"sinh", "F", one(sinh_func), {{0.7, 0}, {-3.0, 0}, {30.0, 0}}},
      {"sqrt", "F", one(sqrt_func), {{0.5, 0}, {1e-8, 0}, {2.0, 0}, {1e12, 0}}},
      {"tan", "F", one(tan_func), {{0.5, 0}, {-1.0, 0}, {1.57, 0}, {half_pi, 0}, {-half_pi, 0}}},
      {"tanh", "F", one(tanh_func), {{0.5, 0}, {-2.0, 0}}},
      // Both axes but the y axis (where 1 / x is infinite: see
      // ad_functions_test), the four quadrants, and |y| = 100 |x|.
      {"atan2_func_func",
       "FF",
       [](const FUNC& u, const FUNC& w, double, double) { return atan2(u, w); },
       {{0.0, 1.0},
        {0.0, -1.0},
        {1.0, 2.0},
        {1.0, -2.0},
        {-1.0, -2.0},
        {-1.0, 2.0},
        {100.0, 1.0},
        {-100.0, -1.0},
        {1.0, 100.0}}},
      {"atan2_real8_func",
       "RF",
       [](const FUNC& u, const FUNC&, double a, double) { return atan2(a, u); },
       {{2.0, -1.5}, {-0.5, 3.0}, {0.0, -2.0}}},
      {"atan2_func_real8",
       "FR",
       [](const FUNC& u, const FUNC&, double, double b) { return atan2(u, b); },
       {{0.5, -3.0}, {-2.0, 0.25}, {0.0, -1.0}}},
      {"atan2_real4_func",
       "RF",
       [](const FUNC& u, const FUNC&, double a, double) { return atan2(static_cast<float>(a), u); },
       {{0.25, -1.5}}},
      {"atan2_func_real4",
       "FR",
       [](const FUNC& u, const FUNC&, double, double b) { return atan2(u, static_cast<float>(b)); },
       {{0.5, -0.75}}},
      // The seven powers; zero and negative bases where the true derivatives
      // are finite (x^2 and x^3 at 0, a negative base to a whole exponent).
      {"pow_func_real",
       "FR",
       [](const FUNC& u, const FUNC&, double, double b) { return pow(u, b); },
       {{1.7, 2.5}, {0.3, -1.5}, {2.0, 2.0}, {0.0, 2.0}, {0.0, 3.0}, {-2.0, 3.0}, {-0.5, -2.0}}},
      {"pow_func_int",
       "FR",
       [](const FUNC& u, const FUNC&, double, double b) {
         return pow(u, static_cast<std::int32_t>(b));
       },
       {{1.7, 3.0}, {-2.0, 3.0}, {0.0, 2.0}, {-1.5, -3.0}, {1.01, 1000.0}}},
      {"pow_func_real4",
       "FR",
       [](const FUNC& u, const FUNC&, double, double b) { return pow(u, static_cast<float>(b)); },
       {{1.7, 0.25}, {-3.0, 2.0}}},
      {"pow_real_func",
       "RF",
       [](const FUNC& u, const FUNC&, double a, double) { return pow(a, u); },
       {{3.0, 0.7}, {0.5, -2.0}, {1.0, 4.0}}},
      {"pow_int_func",
       "RF",
       [](const FUNC& u, const FUNC&, double a, double) {
         return pow(static_cast<std::int32_t>(a), u);
       },
       {{3.0, 1.2}, {2.0, -0.5}}},
      {"pow_real4_func",
       "RF",
       [](const FUNC& u, const FUNC&, double a, double) { return pow(static_cast<float>(a), u); },
       {{0.25, 1.5}}},
      {"pow_func_func",
       "FF",
       [](const FUNC& u, const FUNC& w, double, double) { return pow(u, w); },
       {{1.7, 0.6}, {0.4, -2.5}, {3.0, 2.0}}},
  };
}

std::string number(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, " %.17g", v);
  return buffer;
}

TEST(AdOracle, ElementaryFunctionsAndPowersAgainstMpmath) {
  ASSERT_EQ(access(test::python, X_OK), 0)
      << test::python << " is missing: Debian's python3 with python3-mpmath is needed";
  DerivativeOrder order(2);
  std::string data;
  for (const Case& c : cases()) {
    const std::string shape = c.shape;
    for (const auto& [a, b] : c.points) {
      // u = x1 + x2 x3 and w = x4 + x5 x6 at x2 = x5 = 0, x3 = x6 = 1: the
      // arguments keep their values and carry cross second derivatives.
      const FUNC u = variable(1, shape == "RF" ? b : a) + variable(2, 0.0) * variable(3, 1.0);
      const FUNC w = variable(4, shape == "FF" ? b : 0.0) + variable(5, 0.0) * variable(6, 1.0);
      const FUNC r = c.f(u, w, a, b);
      data += std::string(c.name) + " " + shape + number(a) + number(b) + number(r.value);
      for (int i = 0; i < 6; ++i) data += number(r.d[i]);
      for (std::int32_t i = 1; i <= 6; ++i) {
        for (std::int32_t j = i; j <= 6; ++j) data += number(r.h[packed_index(i, j) - 1]);
      }
      data += "\n";
      // Variables 7 to 10 do not enter.
      for (int i = 6; i < kAdVariables; ++i) EXPECT_EQ(r.d[i], 0.0) << c.name;
    }
  }
  test::TempDir dir;
  test::write_file(dir / "cases.txt", data);
  std::string script = VOROZO_TEST_DATA;
  script += "/ad_mpmath.py";
  const std::vector<std::string> command = {test::python, script, dir / "cases.txt"};
  const ProgramResult r = test::tool_result(command, "python3-mpmath");
  std::cout << r.output;
  EXPECT_EQ(r.exit_status, 0) << r.output;
}

}  // namespace
}  // namespace vorozo
