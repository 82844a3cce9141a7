// Dot and matrix products of FUNC arrays: the edge cases, the refusals,
// sections, the bits of the converted members, and every member in every
// shape against numpy applied to the value and to each derivative
// component (the product rule written out in numpy).
#include "optimisation/ad_products.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "optimisation/ad_test_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::DerivativeOrder;
using test::same;
using test::same_func;
using test::variable;

// Random operands: FUNC elements with every part set, reals, floats and
// small integers.
struct Random {
  // The seed is fixed, so a new Random starts the same sequence each time. The operands depend on
  // the order of the draws: a draw added in the middle of a test changes all the later ones.
  std::mt19937_64 rng{2024};
  std::uniform_real_distribution<double> u{-2.0, 2.0};
  // Fills the vector in index order through one(). A count of 0 gives an empty vector; a negative
  // count would turn into a huge size, so callers must not pass one.
  template <class T>
  std::vector<T> values(std::int64_t count) {
    std::vector<T> v(static_cast<std::size_t>(count));
    for (T& e : v) e = one<T>();
    return v;
  }
  // Draws one element of the operand type asked for; the type picks the branch at compile time.
  template <class T>
  T one() {
    if constexpr (std::is_same_v<T, FUNC>) {
      // Takes 66 draws: the value, 10 first and 55 second derivatives. They are independent
      // numbers, not the derivatives of some function, so a component mixed up with another in a
      // product shows as a wrong number.
      FUNC f(u(rng));
      for (double& d : f.d) d = u(rng);
      for (double& h : f.h) h = u(rng);
      return f;
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
      // 2.5 * u lies between -5 and 5, so the result is a whole number from -5 to 5, zero
      // included.
      return static_cast<std::int32_t>(std::lround(2.5 * u(rng)));
    } else {
      return static_cast<T>(u(rng));
    }
  }
};

TEST(AdProducts, SquaresAndCrossTermsOfSeededVariables) {
  DerivativeOrder order(2);
  const FUNC x = variable(1, 3.0);
  const FUNC y = variable(2, 5.0);
  // x * x at x = 3: the value is 9, d(1) = 2 * 3 * 1 = 6 and h(1,1) = 2 * 1 * 1 = 2, since x
  // itself has no second derivative.
  FUNC square(9.0);
  square.d[0] = 6.0;
  square.h[0] = 2.0;
  const std::vector<FUNC> vx = {x}, vy = {y};
  // A 1 x 1 matrix product and a dot product of length 1 are both the plain product, so one
  // expected FUNC serves for the two.
  EXPECT_TRUE(same_func(matmul(StridedMatrix<FUNC>(vx, 1, 1), StridedMatrix<FUNC>(vx, 1, 1))(0, 0),
                        square));
  EXPECT_TRUE(same_func(dot_product(vx, vx), square));
  // x * y at (3, 5): d(1) = y = 5, d(2) = x = 3, and the only second derivative is h(1,2) = 1.
  FUNC cross(15.0);
  cross.d[0] = 5.0;
  cross.d[1] = 3.0;
  // packed_index counts variables and pairs from 1, the array h from 0, hence the - 1.
  cross.h[packed_index(1, 2) - 1] = 1.0;
  EXPECT_TRUE(
      same_func(matmul(StridedMatrix<FUNC>(vx, 1, 1), StridedMatrix<FUNC>(vy, 1, 1))(0, 0), cross));
  // With the operands exchanged the 1 in h(1,2) comes from the other of the two first-derivative
  // products. A member that formed just one of them would pass one order and fail the other.
  EXPECT_TRUE(
      same_func(matmul(StridedMatrix<FUNC>(vy, 1, 1), StridedMatrix<FUNC>(vx, 1, 1))(0, 0), cross));
  EXPECT_TRUE(same_func(dot_product(vy, vx), cross));
}

TEST(AdProducts, EmptyOperands) {
  DerivativeOrder order(2);
  Random random;
  const std::vector<FUNC> none;
  const std::vector<double> none_r;
  const std::vector<float> none_f;
  const std::vector<std::int32_t> none_i;
  for (const FUNC& r :
       {dot_product(none, none), dot_product(none_r, none), dot_product(none, none_r),
        dot_product(none_f, none), dot_product(none, none_i)}) {
    EXPECT_TRUE(same_func(r, FUNC()));
  }
  // K = 0: every element a sum over nothing.
  const std::vector<FUNC> empty;
  // Both arrays are empty, so the 3 x 2 shape of the result can come only from the row and column
  // counts passed in.
  const FuncMatrix c = matmul(StridedMatrix<FUNC>(empty, 3, 0), StridedMatrix<FUNC>(empty, 0, 2));
  ASSERT_EQ(c.values.size(), 6u);
  EXPECT_EQ(c.rows, 3);
  EXPECT_EQ(c.cols, 2);
  for (const FUNC& e : c.values) EXPECT_TRUE(same_func(e, FUNC()));
  const std::vector<FUNC> v =
      matmul(StridedMatrix<double>(none_r, 4, 0), StridedVector<FUNC>(none));
  ASSERT_EQ(v.size(), 4u);
  for (const FUNC& e : v) EXPECT_TRUE(same_func(e, FUNC()));
  // m = 0 or n = 0: an empty result.
  const std::vector<FUNC> b = random.values<FUNC>(6);
  EXPECT_TRUE(
      matmul(StridedMatrix<FUNC>(empty, 0, 3), StridedMatrix<FUNC>(b, 3, 2)).values.empty());
  EXPECT_TRUE(
      matmul(StridedMatrix<FUNC>(b, 2, 3), StridedMatrix<FUNC>(empty, 3, 0)).values.empty());
  // The drawn vector is a temporary that lives to the end of the full expression, so its elements
  // still exist while matmul runs.
  EXPECT_TRUE(matmul(StridedVector<FUNC>(random.values<FUNC>(3)), StridedMatrix<FUNC>(empty, 3, 0))
                  .empty());
}

TEST(AdProducts, NonConformingOperandsAreRefused) {
  Random random;
  // Six elements are enough for each operand of the product calls, so those must be refused for
  // their shapes alone: 3 x 2 by 3 x 2, for example, has inner dimensions 2 and 3.
  const std::vector<FUNC> f6 = random.values<FUNC>(6);
  const std::vector<double> r6 = random.values<double>(6);
  const std::vector<std::function<void()>> calls = {
      [&] { dot_product(StridedVector<FUNC>(f6.data(), 3), StridedVector<FUNC>(f6.data(), 2)); },
      [&] { dot_product(StridedVector<double>(r6.data(), 2), StridedVector<FUNC>(f6.data(), 3)); },
      [&] { dot_product(StridedVector<FUNC>(f6.data(), 2), StridedVector<double>(r6.data(), 3)); },
      [&] { matmul(StridedVector<FUNC>(f6.data(), 3), StridedMatrix<FUNC>(f6, 2, 3)); },
      [&] { matmul(StridedMatrix<FUNC>(f6, 2, 3), StridedVector<double>(r6.data(), 2)); },
      [&] { matmul(StridedMatrix<double>(r6, 3, 2), StridedMatrix<FUNC>(f6, 3, 2)); },
      [&] { matmul(StridedMatrix<FUNC>(f6, 3, 2), StridedMatrix<FUNC>(f6, 3, 2)); },
      // A matrix larger than the array it is made from.
      [&] { StridedMatrix<FUNC>(f6, 3, 3); },
      [&] { StridedMatrix<double>(r6, -1, 2); },
  };
  // The operands are built inside the lambdas, so an error thrown by a StridedMatrix constructor
  // is caught here just like one thrown by the product. The index printed names the failing call.
  for (std::size_t c = 0; c < calls.size(); ++c) EXPECT_THROW(calls[c](), ArgumentError) << c;
}

// Sections read only the positions they name; a real operand is one real
// product per component, and its float and integer forms give its bits.
TEST(AdProducts, SectionsConvertedOperandsAndOrders) {
  DerivativeOrder order(2);
  Random random;
  // A 4 x 6 block of which rows 2..4 of columns 1, 3, 5 are taken (3 x 3).
  const std::vector<FUNC> block = random.values<FUNC>(24);
  // Element (i, j) is block[1 + i + 8 * j]: the offset 1 skips the first row, and the step of 8 is
  // two columns of 4. The last one is 1 + 2 + 16 = 19, row 4 of column 5, inside the 24.
  const StridedMatrix<FUNC> section(block.data() + 1, 3, 3, 1, 8);
  std::vector<FUNC> copied;
  // The column loop is the outer one because a StridedMatrix made from a whole vector reads it
  // column by column.
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) copied.push_back(block[1 + i + 8 * j]);
  }
  const std::vector<FUNC> x = random.values<FUNC>(3);
  const std::vector<FUNC> from_section = matmul(section, StridedVector<FUNC>(x));
  const std::vector<FUNC> from_copy =
      matmul(StridedMatrix<FUNC>(copied, 3, 3), StridedVector<FUNC>(x));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(same_func(from_section[i], from_copy[i]));
  // A vector section: every other element of x6.
  const std::vector<FUNC> x6 = random.values<FUNC>(6);
  const std::vector<FUNC> every_other = {x6[0], x6[2], x6[4]};
  // The third argument is the step between elements: 3 elements at step 2 are positions 0, 2 and
  // 4.
  EXPECT_TRUE(same_func(dot_product(StridedVector<FUNC>(x6.data(), 3, 2), StridedVector<FUNC>(x)),
                        dot_product(every_other, x)));

  // Real by FUNC: each component is the real product with that component.
  const std::vector<double> a = random.values<double>(6);
  // Column order makes element (i, k) of this 2 x 3 matrix a[i + 2 * k], the index used in the
  // sums below.
  const std::vector<FUNC> c = matmul(StridedMatrix<double>(a, 2, 3), StridedVector<FUNC>(x));
  for (int i = 0; i < 2; ++i) {
    // One first and one second derivative stand for the rest. The sums start at 0.0 and run over k
    // upward; rounding depends on that order, so a member that added its terms in another order
    // could fail the comparison with same.
    double value = 0.0, d4 = 0.0, h30 = 0.0;
    for (int k = 0; k < 3; ++k) {
      value += a[i + 2 * k] * x[k].value;
      d4 += a[i + 2 * k] * x[k].d[4];
      h30 += a[i + 2 * k] * x[k].h[30];
    }
    EXPECT_TRUE(same(c[i].value, value));
    EXPECT_TRUE(same(c[i].d[4], d4));
    EXPECT_TRUE(same(c[i].h[30], h30));
  }

  // Either side, and integers and floats held as doubles: the same bits.
  const std::vector<std::int32_t> ints = random.values<std::int32_t>(3);
  const std::vector<float> floats = random.values<float>(3);
  // Widening an int32 or a float to double is exact, so nothing is rounded before the products and
  // both forms can be held to equal results.
  const std::vector<double> ints_r(ints.begin(), ints.end()),
      floats_r(floats.begin(), floats.end());
  // Multiplying two doubles gives the same result in either order, so the side on which the real
  // operand stands must not matter.
  EXPECT_TRUE(same_func(dot_product(x, ints_r), dot_product(ints_r, x)));
  EXPECT_TRUE(same_func(dot_product(ints, x), dot_product(ints_r, x)));
  EXPECT_TRUE(same_func(dot_product(x, floats), dot_product(x, floats_r)));
  const std::vector<FUNC> m9 = random.values<FUNC>(9);
  const FuncMatrix by_int =
      matmul(StridedMatrix<std::int32_t>(ints, 1, 3), StridedMatrix<FUNC>(m9, 3, 3));
  const FuncMatrix by_real =
      matmul(StridedMatrix<double>(ints_r, 1, 3), StridedMatrix<FUNC>(m9, 3, 3));
  const FuncMatrix by_float =
      matmul(StridedMatrix<FUNC>(m9, 3, 3), StridedMatrix<float>(floats, 3, 1));
  const FuncMatrix by_float_r =
      matmul(StridedMatrix<FUNC>(m9, 3, 3), StridedMatrix<double>(floats_r, 3, 1));
  // by_int has one row and by_float one column, so each loop runs along the dimension of length 3.
  for (int j = 0; j < 3; ++j) EXPECT_TRUE(same_func(by_int(0, j), by_real(0, j)));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(same_func(by_float(i, 0), by_float_r(i, 0)));

  // Lower orders: the switched-off parts of every result are zero.
  const std::vector<FUNC> b = random.values<FUNC>(9);
  // The operands keep all their derivatives from the draws, so zeros in a result come from the
  // product obeying the order and not from its inputs.
  for (const int o : {0, 1}) {
    DerivativeOrder lower(o);
    const FuncMatrix ff = matmul(StridedMatrix<FUNC>(b, 3, 3), StridedMatrix<FUNC>(m9, 3, 3));
    // Only the first three of the six values of a are used here, as a vector.
    const std::vector<FUNC> rf =
        matmul(StridedVector<double>(a.data(), 3), StridedMatrix<FUNC>(m9, 3, 3));
    for (const FUNC& e : ff.values) EXPECT_TRUE(test::switched_off_zero(e, o));
    for (const FUNC& e : rf) EXPECT_TRUE(test::switched_off_zero(e, o));
    EXPECT_TRUE(test::switched_off_zero(dot_product(x, x), o));
    EXPECT_TRUE(test::switched_off_zero(dot_product(x, floats), o));
  }
}

// ---- numpy -------------------------------------------------------------------------

constexpr const char* kNumpyOracle = R"PY(
import json, sys
import numpy as np

rows = [(i, j) for i in range(10) for j in range(i, 10)]
worst, bad = 0.0, 0
for case in json.load(open(sys.argv[1])):
    op, name = case["op"], case["name"]
    L = [np.array(c, dtype=float) for c in case["left"]]
    R = [np.array(c, dtype=float) for c in case["right"]]
    ours = [np.array(c, dtype=float) for c in case["result"]]
    P = np.dot if op == "dot" else np.matmul
    def term(a, b):
        return P(L[a], R[b]), P(np.abs(L[a]), np.abs(R[b]))
    def rule(c):
        # The product rule on component c: 0 the value, 1..10 d, 11..65 h.
        if len(L) == 1:
            return [term(0, c)]
        if len(R) == 1:
            return [term(c, 0)]
        if c == 0:
            return [term(0, 0)]
        if c <= 10:
            return [term(c, 0), term(0, c)]
        i, j = rows[c - 11]
        return [term(c, 0), term(1 + i, 1 + j), term(1 + j, 1 + i), term(0, c)]
    for c in range(len(ours)):
        terms = rule(c)
        ref = sum(t[0] for t in terms)
        scale = sum(t[1] for t in terms)
        err = np.abs(ours[c] - ref)
        ok = err <= 1e-14 * scale
        if np.size(scale):
            ratio = np.max(np.where(scale > 0, err / np.where(scale > 0, scale, 1) / 1e-14, 0))
            worst = max(worst, float(ratio))
        if not np.all(ok):
            bad += 1
            if bad < 10:
                print("MISS", name, "component", c, ours[c], ref)
print("worst error %.3g of the tolerance over %d cases" % (worst, len(json.load(open(sys.argv[1])))))
sys.exit(1 if bad else 0)
)PY";

// Component c of an element: 0 the value, 1..10 d, 11..65 h; a real
// element has only its value.
template <class T>
double part(const T& e, int c) {
  // The test is made at compile time, because a real element has no value, d or h to name. The
  // components run on without a gap: c = 10 is d[9], c = 11 is h[0] and c = 65 is h[54].
  if constexpr (std::is_same_v<T, FUNC>) {
    return c == 0 ? e.value : c <= kAdVariables ? e.d[c - 1] : e.h[c - 1 - kAdVariables];
  } else {
    return static_cast<double>(e);
  }
}

std::string json_number(double v) {
  char buffer[40];
  // 17 significant digits are enough for Python to read back the same double. Only finite values
  // may come here: printf's inf and nan are not valid JSON.
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// The components of an operand as JSON arrays in numpy's shapes: a list for
// a vector (cols < 0), a list of rows for a matrix; elements come column by
// column. A dot product's result is a vector of one.
template <class T>
std::string json(const std::vector<T>& elements, std::int64_t rows, std::int64_t cols) {
  // 66 = 1 value + 10 first + 55 second derivatives. The oracle tells a real operand from a FUNC
  // one by the length of this list, so a real one must have exactly one component.
  const int components = std::is_same_v<T, FUNC> ? 66 : 1;
  std::string s = "[";
  for (int c = 0; c < components; ++c) {
    s += c ? ",[" : "[";
    // A negative column count marks a vector, since 0 would be a valid matrix width. A vector
    // becomes a flat list, which numpy treats as one-dimensional.
    if (cols < 0) {
      for (std::int64_t i = 0; i < rows; ++i)
        s += (i ? "," : "") + json_number(part(elements[i], c));
    } else {
      for (std::int64_t i = 0; i < rows; ++i) {
        s += i ? ",[" : "[";
        for (std::int64_t j = 0; j < cols; ++j) {
          // Stored by column, written by row: the elements 1, 2, 3, 4 as a 2 x 2 matrix come out
          // as [[1,3],[2,4]].
          s += (j ? "," : "") + json_number(part(elements[i + j * rows], c));
        }
        s += "]";
      }
    }
    s += "]";
  }
  return s + "]";
}

// Every member in every shape, with operands of the given kinds.
template <class L, class R>
void add_cases(const char* name, Random& random, std::string& out) {
  const auto add = [&](const std::string& op, const std::string& shape, const std::string& left,
                       const std::string& right, const std::string& result) {
    // The caller starts out with "[", so a length above 1 means that a case is already there and a
    // comma is due. The names are not escaped and must hold no quote or backslash.
    out += std::string(out.size() > 1 ? "," : "") + "{\"op\":\"" + op + "\",\"name\":\"" + name +
           " " + shape + "\",\"left\":" + left + ",\"right\":" + right + ",\"result\":" + result +
           "}";
  };
  // The three sizes differ, so a result with its dimensions exchanged, or a loop over the wrong
  // one, does not pass unnoticed.
  const std::int64_t m = 3, k = 4, n = 2;
  {
    const std::vector<L> a = random.values<L>(k);
    const std::vector<R> b = random.values<R>(k);
    const FUNC r = dot_product(StridedVector<L>(a), StridedVector<R>(b));
    // The dot result is written as lists of one element while numpy's own is a scalar;
    // broadcasting lets the oracle subtract the two.
    add("dot", "dot", json(a, k, -1), json(b, k, -1), json(std::vector<FUNC>{r}, 1, -1));
  }
  {
    const std::vector<L> a = random.values<L>(k);
    const std::vector<R> b = random.values<R>(k * n);
    const std::vector<FUNC> r = matmul(StridedVector<L>(a), StridedMatrix<R>(b, k, n));
    add("matmul", "vector by matrix", json(a, k, -1), json(b, k, n), json(r, n, -1));
  }
  {
    const std::vector<L> a = random.values<L>(m * k);
    const std::vector<R> x = random.values<R>(k);
    const std::vector<FUNC> r = matmul(StridedMatrix<L>(a, m, k), StridedVector<R>(x));
    add("matmul", "matrix by vector", json(a, m, k), json(x, k, -1), json(r, m, -1));
  }
  {
    const std::vector<L> a = random.values<L>(m * k);
    const std::vector<R> b = random.values<R>(k * n);
    const FuncMatrix r = matmul(StridedMatrix<L>(a, m, k), StridedMatrix<R>(b, k, n));
    // The values of a FuncMatrix are handed on as they are, which relies on their being stored
    // column by column with m rows.
    add("matmul", "matrix by matrix", json(a, m, k), json(b, k, n), json(r.values, m, n));
  }
}

TEST(AdProducts, EveryMemberAgainstNumpy) {
  ASSERT_EQ(access(test::python, X_OK), 0) << test::python << " with python3-numpy is needed";
  // The oracle checks all 66 components of each result. At a lower order the switched-off ones
  // would be zero and miss numpy's sums.
  DerivativeOrder order(2);
  // One generator serves all the calls below, so each kind of operand gets its own numbers.
  Random random;
  std::string cases = "[";
  // At least one side is a FUNC in each pair. The seven pairs in four shapes make 28 cases.
  add_cases<FUNC, FUNC>("func_func", random, cases);
  add_cases<double, FUNC>("real8_func", random, cases);
  add_cases<float, FUNC>("real4_func", random, cases);
  add_cases<std::int32_t, FUNC>("int_func", random, cases);
  add_cases<FUNC, double>("func_real8", random, cases);
  add_cases<FUNC, float>("func_real4", random, cases);
  add_cases<FUNC, std::int32_t>("func_int", random, cases);
  cases += "]";
  test::TempDir dir;
  test::write_file(dir / "oracle.py", kNumpyOracle);
  test::write_file(dir / "cases.json", cases);
  const std::vector<std::string> command = {test::python, dir / "oracle.py", dir / "cases.json"};
  const ProgramResult r = test::tool_result(command, "python3-numpy");
  // Printed on success too, to show how close the worst error came to the limit. The limit is
  // 1e-14 times the same sum taken over absolute values, so a result that is small through
  // cancellation is not held to its own size.
  std::cout << r.output;
  EXPECT_EQ(r.exit_status, 0) << r.output;
}

}  // namespace
}  // namespace vorozo
