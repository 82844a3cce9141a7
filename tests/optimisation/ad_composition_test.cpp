// Random compositions of every operator and function of FUNC, of 1 to 10
// seeded variables, against central differences: each d(i) against the
// difference of the value, each h(i,j) against the differences of d(i)
// along x_j and of d(j) along x_i. Lower orders give the same bits with the
// switched-off parts zero. Each tree comes from its own seed, printed on
// failure; VOROZO_AD_SEEDS=first,count runs other seeds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "optimisation/ad_test_support.hpp"

namespace vorozo {
namespace {

struct Expr {
  std::function<FUNC(const std::vector<FUNC>&)> eval;
  std::string text;
};

// An operation on one or two subexpressions. Arguments are first brought
// into the function's domain by smooth maps (0.5 + b^2 as a divisor, 0.9
// a / sqrt(1 + a^2) under acos, ...), so every point of every tree is inside
// it. Arguments of exp, cosh, sinh, tanh and of the real bases' exponents
// are bounded the same way: where tanh saturates, 1 - t^2 keeps only an
// absolute accuracy, and a tree of tiny derivatives would then be judged
// against rounding.
struct Op {
  const char* name;
  int arity;
  std::function<FUNC(const FUNC&, const FUNC&)> f;
};

FUNC positive(const FUNC& a) {
  return 0.5 + a * a;
}  // >= 0.5
FUNC squash(const FUNC& a) {
  return a / sqrt(1.0 + a * a);
}  // in (-1, 1)

const std::vector<Op>& ops() {
  using F = const FUNC&;
  static const std::vector<Op> all = {
      {"+a", 1, [](F a, F) { return +a; }},
      {"-a", 1, [](F a, F) { return -a; }},
      {"a+b", 2, [](F a, F b) { return a + b; }},
      {"a+0.5", 1, [](F a, F) { return a + 0.5; }},
      {"0.5+a", 1, [](F a, F) { return 0.5 + a; }},
      {"a+0.25f", 1, [](F a, F) { return a + 0.25f; }},
      {"0.25f+a", 1, [](F a, F) { return 0.25f + a; }},
      {"a+3", 1, [](F a, F) { return a + 3; }},
      {"3+a", 1, [](F a, F) { return 3 + a; }},
      {"a-b", 2, [](F a, F b) { return a - b; }},
      {"a-0.5", 1, [](F a, F) { return a - 0.5; }},
      {"0.5-a", 1, [](F a, F) { return 0.5 - a; }},
      {"a-0.25f", 1, [](F a, F) { return a - 0.25f; }},
      {"0.25f-a", 1, [](F a, F) { return 0.25f - a; }},
      {"a-3", 1, [](F a, F) { return a - 3; }},
      {"3-a", 1, [](F a, F) { return 3 - a; }},
      {"a*b", 2, [](F a, F b) { return a * b; }},
      {"a*0.7", 1, [](F a, F) { return a * 0.7; }},
      {"0.7*a", 1, [](F a, F) { return 0.7 * a; }},
      {"a*1.5f", 1, [](F a, F) { return a * 1.5f; }},
      {"1.5f*a", 1, [](F a, F) { return 1.5f * a; }},
      {"a*-2", 1, [](F a, F) { return a * -2; }},
      {"-2*a", 1, [](F a, F) { return -2 * a; }},
      {"a/(0.5+b^2)", 2, [](F a, F b) { return a / positive(b); }},
      {"a/0.3", 1, [](F a, F) { return a / 0.3; }},
      {"a/0.3f", 1, [](F a, F) { return a / 0.3f; }},
      {"a/-3", 1, [](F a, F) { return a / -3; }},
      {"0.3/(0.5+a^2)", 1, [](F a, F) { return 0.3 / positive(a); }},
      {"0.3f/(0.5+a^2)", 1, [](F a, F) { return 0.3f / positive(a); }},
      {"-3/(0.5+a^2)", 1, [](F a, F) { return -3 / positive(a); }},
      {"acos(0.9squash a)", 1, [](F a, F) { return acos(0.9 * squash(a)); }},
      {"asin(0.9squash a)", 1, [](F a, F) { return asin(0.9 * squash(a)); }},
      {"atan", 1, [](F a, F) { return atan(a); }},
      {"atan2(a,0.5+b^2)", 2, [](F a, F b) { return atan2(a, positive(b)); }},
      {"atan2(a,-0.5-b^2)+", 2, [](F a, F b) { return atan2(positive(a), -1.0 * positive(b)); }},
      {"atan2(0.7,0.5+a^2)", 1, [](F a, F) { return atan2(0.7, positive(a)); }},
      {"atan2(a,2.0)", 1, [](F a, F) { return atan2(a, 2.0); }},
      {"atan2(0.7f,0.5+a^2)", 1, [](F a, F) { return atan2(0.7f, positive(a)); }},
      {"atan2(a,1.5f)", 1, [](F a, F) { return atan2(a, 1.5f); }},
      {"cos", 1, [](F a, F) { return cos(a); }},
      {"cosh(2squash a)", 1, [](F a, F) { return cosh(2.0 * squash(a)); }},
      {"exp(2squash a)", 1, [](F a, F) { return exp(2.0 * squash(a)); }},
      {"log(0.5+a^2)", 1, [](F a, F) { return log(positive(a)); }},
      {"log10(0.5+a^2)", 1, [](F a, F) { return log10(positive(a)); }},
      {"sin", 1, [](F a, F) { return sin(a); }},
      {"sinh(2squash a)", 1, [](F a, F) { return sinh(2.0 * squash(a)); }},
      {"sqrt(0.5+a^2)", 1, [](F a, F) { return sqrt(positive(a)); }},
      {"tan(1.2squash a)", 1, [](F a, F) { return tan(1.2 * squash(a)); }},
      {"tanh(3squash a)", 1, [](F a, F) { return tanh(3.0 * squash(a)); }},
      {"(0.5+a^2)^1.7", 1, [](F a, F) { return pow(positive(a), 1.7); }},
      {"a^2.0", 1, [](F a, F) { return pow(a, 2.0); }},
      {"a^3", 1, [](F a, F) { return pow(a, 3); }},
      {"(0.5+a^2)^-1.5f", 1, [](F a, F) { return pow(positive(a), -1.5f); }},
      {"1.3^2squash a", 1, [](F a, F) { return pow(1.3, 2.0 * squash(a)); }},
      {"2^2squash a", 1, [](F a, F) { return pow(2, 2.0 * squash(a)); }},
      {"0.7f^2squash a", 1, [](F a, F) { return pow(0.7f, 2.0 * squash(a)); }},
      {"(0.5+a^2)^2squash b", 2, [](F a, F b) { return pow(positive(a), 2.0 * squash(b)); }},
  };
  return all;
}

// A random tree of at most `depth` levels over variables 1..n; `used`
// counts the operations drawn.
Expr random_expr(std::mt19937_64& rng, int n, int depth, std::map<std::string, int>& used) {
  std::uniform_int_distribution<int> leaf_kind(0, 3);
  if (depth == 0 || leaf_kind(rng) == 0) {
    const int i = std::uniform_int_distribution<int>(0, n - 1)(rng);
    return {[i](const std::vector<FUNC>& x) { return x[i]; }, "x" + std::to_string(i + 1)};
  }
  const Op& op = ops()[std::uniform_int_distribution<std::size_t>(0, ops().size() - 1)(rng)];
  ++used[op.name];
  const Expr a = random_expr(rng, n, depth - 1, used);
  const Expr b = op.arity == 2 ? random_expr(rng, n, depth - 1, used) : Expr{};
  const auto f = op.f;
  if (op.arity == 1) {
    return {[f, a](const std::vector<FUNC>& x) { return f(a.eval(x), FUNC()); },
            std::string(op.name) + "[" + a.text + "]"};
  }
  return {[f, a, b](const std::vector<FUNC>& x) { return f(a.eval(x), b.eval(x)); },
          std::string(op.name) + "[" + a.text + ", " + b.text + "]"};
}

TEST(AdComposition, RandomCompositionsAgainstCentralDifferences) {
  int first = 1, count = 400;
  if (const char* seeds = std::getenv("VOROZO_AD_SEEDS")) {
    std::sscanf(seeds, "%d,%d", &first, &count);
  }
  std::map<std::string, int> used;
  for (int seed = first; seed < first + count; ++seed) {
    std::mt19937_64 rng(seed);
    const int n = 1 + (seed - 1) % kAdVariables;
    std::uniform_real_distribution<double> coordinate(-1.5, 1.5);
    std::vector<double> point(n);
    for (double& v : point) v = coordinate(rng);
    const Expr e = random_expr(rng, n, 4, used);
    SCOPED_TRACE(testing::Message() << "seed " << seed << ": " << e.text);

    const auto f = [&e](const std::vector<FUNC>& x) { return e.eval(x); };
    EXPECT_TRUE(test::matches_differences(f, point));
    EXPECT_TRUE(test::lower_orders_agree(f, point));
    if (HasFailure()) return;
  }
  // Every operation took part, when the default seeds ran.
  if (first == 1 && count >= 400) {
    for (const Op& op : ops()) EXPECT_GT(used[op.name], 0) << op.name << " never drawn";
  }
}

}  // namespace
}  // namespace vorozo
