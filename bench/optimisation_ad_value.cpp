// Value, gradient and packed Hessian of 10-variable functions on FUNC, as a
// ratio to the same formula on plain double (value only) and to hand-coded
// analytic gradient and Hessian, in the same run. Two functions: the
// Rosenbrock chain, and a polynomial in the manner of HS071 with an
// exponential and a square root. Each figure is the time of one point.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "optimisation/auto_deriv.hpp"

namespace {

using vorozo::FUNC;
using Point = std::array<double, 10>;
using Packed = std::array<double, 55>;

// Points per timed iteration; the item counts multiply by it, so the reported rate is per point
// and not per iteration.
constexpr std::size_t kPoints = 256;

// The fixed seed gives each benchmark the same points. Coordinates stay between 0.5 and 1.5.
std::vector<Point> points() {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> x(0.5, 1.5);
  std::vector<Point> v(kPoints);
  for (Point& p : v) {
    for (double& e : p) e = x(random);
  }
  return v;
}

// The formulas, written once for double and FUNC alike.
template <class T>
T rosenbrock(const std::array<T, 10>& x) {
  // Starting from a constant and adding term by term lets the same lines run on FUNC, where f
  // carries its derivatives along with the value.
  T f = 0.0;
  for (int i = 0; i < 9; ++i) {
    const T a = x[i + 1] - x[i] * x[i];
    const T b = 1.0 - x[i];
    f = f + 100.0 * (a * a) + b * b;
  }
  return f;
}

// The using declarations serve double, while for FUNC argument-dependent lookup finds the
// overloads beside the type. The root's argument is at least 1, so its derivatives stay finite.
template <class T>
T hs071_like(const std::array<T, 10>& x) {
  using std::exp;
  using std::sqrt;
  T f = x[0] * x[3] * (x[0] + x[1] + x[2]) + x[2];
  for (int i = 4; i < 10; ++i) f = f + x[i] * x[i] * x[i - 1];
  f = f + exp(0.1 * x[4] * x[5]) + sqrt(1.0 + x[6] * x[6] + x[7] * x[7]) + x[8] * x[9] * x[0];
  return f;
}

// Hand-coded derivatives of the same two functions.
struct Derivatives {
  double value = 0;
  Point g{};
  Packed h{};
  // Takes 0-based indices and shifts them for the 1-based packed_index. One slot of the 55 = 10 *
  // 11 / 2 holds a symmetric pair, so an off-diagonal term is added once, with i <= j in the calls
  // here.
  void add_h(int i, int j, double v) { h[vorozo::packed_index(i + 1, j + 1) - 1] += v; }
};

// Each link of the chain touches only x[i] and x[i + 1], so contributions are accumulated. An
// inner variable collects terms from two links: with all coordinates at 1 its diagonal entry is
// 802 + 200 = 1002.
void rosenbrock_analytic(const Point& x, Derivatives& r) {
  r = Derivatives();
  for (int i = 0; i < 9; ++i) {
    const double a = x[i + 1] - x[i] * x[i];
    const double b = 1.0 - x[i];
    r.value += 100.0 * a * a + b * b;
    r.g[i] += -400.0 * a * x[i] - 2.0 * b;
    r.g[i + 1] += 200.0 * a;
    // From 100 a^2 with a = x[i + 1] - x[i]^2: 800 x[i]^2 - 400 a becomes 1200 x[i]^2 - 400 x[i +
    // 1], and b^2 adds the 2.
    r.add_h(i, i, 1200.0 * x[i] * x[i] - 400.0 * x[i + 1] + 2.0);
    r.add_h(i, i + 1, -400.0 * x[i]);
    r.add_h(i + 1, i + 1, 200.0);
  }
}

// Goes through the formula term by term, adding value, gradient and Hessian parts together. Terms
// share variables (x[0] occurs in the first and the last), so entries must be added to, never
// assigned, after the reset at the top.
void hs071_like_analytic(const Point& x, Derivatives& r) {
  r = Derivatives();
  const double s = x[0] + x[1] + x[2];
  r.value = x[0] * x[3] * s + x[2];
  r.g[0] += x[3] * s + x[0] * x[3];
  r.g[1] += x[0] * x[3];
  r.g[2] += x[0] * x[3] + 1.0;
  r.g[3] += x[0] * s;
  r.add_h(0, 0, 2.0 * x[3]);
  r.add_h(0, 1, x[3]);
  r.add_h(0, 2, x[3]);
  // x[0] occurs both as a factor and inside s, hence s + x[0] here and the factor 2 in the (0, 0)
  // entry.
  r.add_h(0, 3, s + x[0]);
  r.add_h(1, 3, x[0]);
  r.add_h(2, 3, x[0]);
  // The loop starts at 4 but reaches back to x[3], so it also adds to the gradient entry of x[3]
  // set up above.
  for (int i = 4; i < 10; ++i) {
    r.value += x[i] * x[i] * x[i - 1];
    r.g[i] += 2.0 * x[i] * x[i - 1];
    r.g[i - 1] += x[i] * x[i];
    r.add_h(i, i, 2.0 * x[i - 1]);
    r.add_h(i - 1, i, 2.0 * x[i]);
  }
  const double e = std::exp(0.1 * x[4] * x[5]);
  r.value += e;
  r.g[4] += 0.1 * x[5] * e;
  r.g[5] += 0.1 * x[4] * e;
  r.add_h(4, 4, 0.01 * x[5] * x[5] * e);
  r.add_h(5, 5, 0.01 * x[4] * x[4] * e);
  // The product rule gives two parts: 0.1 e from differentiating the factor 0.1 x[4], and the rest
  // from differentiating e itself.
  r.add_h(4, 5, 0.1 * e + 0.01 * x[4] * x[5] * e);
  const double q = std::sqrt(1.0 + x[6] * x[6] + x[7] * x[7]);
  const double q3 = q * q * q;
  r.value += q;
  r.g[6] += x[6] / q;
  r.g[7] += x[7] / q;
  // With q the root, its first derivative is x / q, and differentiating again gives 1 / q - x^2 /
  // q^3; the mixed entry keeps only the second part.
  r.add_h(6, 6, 1.0 / q - x[6] * x[6] / q3);
  r.add_h(7, 7, 1.0 / q - x[7] * x[7] / q3);
  r.add_h(6, 7, -x[6] * x[7] / q3);
  r.value += x[8] * x[9] * x[0];
  r.g[0] += x[8] * x[9];
  r.g[8] += x[9] * x[0];
  r.g[9] += x[8] * x[0];
  r.add_h(8, 9, x[0]);
  r.add_h(0, 8, x[9]);
  r.add_h(0, 9, x[8]);
}

// Seeds the variables, evaluates, and copies value, gradient and packed
// Hessian out, as the optimiser's callbacks do.
template <class F>
void on_func(const Point& p, F formula, Derivatives& r) {
  std::array<FUNC, 10> x;
  // Seeding comes before the evaluation, since the formula can only propagate derivatives its
  // arguments already carry. The derivative order in force is the caller's to set.
  vorozo::indep_vector(x, p);
  const FUNC f = formula(x);
  vorozo::extract_derivatives(f, r.value, r.g, r.h, 0, 0);
}

// The hand-coded derivatives are the right ones: checked once against FUNC.
bool agree(const Point& p) {
  vorozo::set_derivative_order(2);
  Derivatives ad, hand;
  bool ok = true;
  // The value is compared by relative error, the other entries over 1 + |entry|, so the many zero
  // Hessian entries cause no division by zero. An entry of 802 may thus differ by about 8e-10. The
  // lambda captures by reference and sees whatever ad and hand hold at the call.
  const auto compare = [&](const char* name) {
    double worst = std::fabs(ad.value - hand.value) / std::fabs(hand.value);
    for (int i = 0; i < 10; ++i)
      worst = std::max(worst, std::fabs(ad.g[i] - hand.g[i]) / (1 + std::fabs(hand.g[i])));
    for (int k = 0; k < 55; ++k)
      worst = std::max(worst, std::fabs(ad.h[k] - hand.h[k]) / (1 + std::fabs(hand.h[k])));
    if (worst > 1e-12) {
      std::fprintf(stderr, "%s: hand-coded derivatives differ from FUNC by %g\n", name, worst);
      ok = false;
    }
  };
  on_func(
      p, [](const auto& x) { return rosenbrock(x); }, ad);
  rosenbrock_analytic(p, hand);
  compare("rosenbrock");
  on_func(
      p, [](const auto& x) { return hs071_like(x); }, ad);
  hs071_like_analytic(p, hand);
  compare("hs071_like");
  // The order goes back to 0 here, so a caller that wants derivatives must set its own order after
  // this check.
  vorozo::set_derivative_order(0);
  return ok;
}

template <class Formula>
void plain(benchmark::State& state, Formula formula) {
  const std::vector<Point> ps = points();
  for (auto _ : state) {
    for (const Point& p : ps) {
      double v = formula(p);
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPoints));
}

template <class Formula>
void ad(benchmark::State& state, Formula formula, int order) {
  // The check has to come before the order is set, because agree leaves it at 0. A disagreement
  // aborts the run rather than timing against a wrong reference.
  if (!agree(points()[0])) std::abort();
  const std::vector<Point> ps = points();
  vorozo::set_derivative_order(order);
  Derivatives r;
  for (auto _ : state) {
    for (const Point& p : ps) {
      on_func(p, formula, r);
      benchmark::DoNotOptimize(r);
    }
  }
  vorozo::set_derivative_order(0);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPoints));
}

template <class Analytic>
void analytic(benchmark::State& state, Analytic derivatives) {
  const std::vector<Point> ps = points();
  Derivatives r;
  for (auto _ : state) {
    for (const Point& p : ps) {
      derivatives(p, r);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPoints));
}

// A function template cannot be passed without fixing its type. These generic lambdas can, so
// plain calls them with doubles and on_func with FUNC.
const auto kRosenbrock = [](const auto& x) { return rosenbrock(x); };
const auto kHs071 = [](const auto& x) { return hs071_like(x); };

void BM_RosenbrockDouble(benchmark::State& s) {
  plain(s, kRosenbrock);
}
void BM_RosenbrockFuncOrder1(benchmark::State& s) {
  ad(s, kRosenbrock, 1);
}
void BM_RosenbrockFuncOrder2(benchmark::State& s) {
  ad(s, kRosenbrock, 2);
}
void BM_RosenbrockAnalytic(benchmark::State& s) {
  analytic(s, rosenbrock_analytic);
}
void BM_Hs071LikeDouble(benchmark::State& s) {
  plain(s, kHs071);
}
void BM_Hs071LikeFuncOrder1(benchmark::State& s) {
  ad(s, kHs071, 1);
}
void BM_Hs071LikeFuncOrder2(benchmark::State& s) {
  ad(s, kHs071, 2);
}
void BM_Hs071LikeAnalytic(benchmark::State& s) {
  analytic(s, hs071_like_analytic);
}

BENCHMARK(BM_RosenbrockDouble);
BENCHMARK(BM_RosenbrockFuncOrder1);
BENCHMARK(BM_RosenbrockFuncOrder2);
BENCHMARK(BM_RosenbrockAnalytic);
BENCHMARK(BM_Hs071LikeDouble);
BENCHMARK(BM_Hs071LikeFuncOrder1);
BENCHMARK(BM_Hs071LikeFuncOrder2);
BENCHMARK(BM_Hs071LikeAnalytic);

}  // namespace
