// Optimisation problems: the evaluation of a general definition of 10
// variables and 100 constraints (values, gradient, Jacobian and Hessian
// contributions on FUNC), against the same functions on plain doubles; and
// the demonstration solved by Ipopt through its FUNC definition, against the
// analytic route. Ipopt's own printing goes to /dev/null while they run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <span>
#include <vector>

#include "optimisation/auto_deriv.hpp"
#include "optimisation/ipopt_problem.hpp"
#include "optimisation/problem_definition.hpp"
#include "optimisation/problem_list.hpp"

namespace {

using vorozo::FUNC;

constexpr std::int32_t kVariables = 10;
constexpr std::int32_t kConstraints = 100;

// The objective and constraints, written once for FUNC and for double.
template <class T>
void wide_functions(std::span<const T> x, T& f, std::span<T> g) {
  using std::exp;
  using std::sin;
  // The objective couples only neighbouring variables, so its Hessian is tridiagonal: 2 on the
  // diagonal and 1 beside it.
  T sum(0.0);
  for (std::int32_t i = 0; i < kVariables; ++i) {
    sum = sum + (x[i] - 0.1 * i) * (x[i] - 0.1 * i);
    if (i + 1 < kVariables) sum = sum + x[i] * x[i + 1];
  }
  f = sum;
  for (std::int32_t j = 0; j < kConstraints; ++j) {
    // The indices repeat every ten constraints: j = 0 uses variables 0, 1 and 2. When j ends in 3
    // or 8, a and c coincide (j = 3 gives 3, 0, 3), so these constraints depend on two variables
    // instead of three.
    const std::int32_t a = j % kVariables, b = (3 * j + 1) % kVariables,
                       c = (7 * j + 2) % kVariables;
    // The factor 0.01 (j + 1) keeps constraints with the same indices distinct: 0.04 for j = 3,
    // 0.14 for j = 13.
    g[j] = x[a] * x[b] + (0.01 * (j + 1)) * sin(x[c]) + exp(0.1 * x[a]);
  }
}

vorozo::PROBLEM_DEFINITION wide_definition() {
  vorozo::PROBLEM_DEFINITION d;
  std::vector<double> start(kVariables), lower(kVariables, -2.0), upper(kVariables, 2.0);
  for (std::int32_t i = 0; i < kVariables; ++i) start[i] = 0.05 * (i + 1);
  // These bounds are never reached inside the box: with |x| <= 2 a constraint is at most 4 + 1 +
  // exp(0.2), about 6.2.
  const std::vector<double> g_lower(kConstraints, -10.0), g_upper(kConstraints, 10.0);
  vorozo::define_general_problem(
      d, kVariables, kConstraints, start, lower, upper, g_lower, g_upper,
      [](std::int32_t, std::int32_t, FUNC& f, std::span<FUNC> g, std::span<FUNC> x,
         std::optional<std::span<const double>> point) {
        // The variables are seeded only when a point is given; without one, x is used as it
        // arrives.
        if (point) vorozo::seed_variables(x, *point);
        wide_functions<FUNC>(x, f, g);
      });
  return d;
}

// Times evaluation alone: the definition and the initialisation are done once before the loop. The
// problem keeps a pointer to d, which is declared first and so outlives it.
void BM_EvaluateWideDefinition(benchmark::State& state) {
  vorozo::PROBLEM_DEFINITION d = wide_definition();
  vorozo::IPOPT_PROBLEM p;
  p.definition = &d;
  p.init_ipopt_problem();
  for (auto _ : state) {
    p.evaluate_ipopt_problem();
    benchmark::DoNotOptimize(p.contribution_values.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["jac_count"] = p.jac_count;
  state.counters["contributions"] = p.contribution_count;
  // Leaves the order at 0 for whichever benchmark runs next.
  vorozo::set_derivative_order(0);
}
BENCHMARK(BM_EvaluateWideDefinition)->Unit(benchmark::kMicrosecond);

// The reference: the same functions' values on doubles.
void BM_EvaluateWidePlainDoubles(benchmark::State& state) {
  std::vector<double> x(kVariables), g(kConstraints);
  // The same coordinates as the definition's starting point, 0.05 to 0.5.
  for (std::int32_t i = 0; i < kVariables; ++i) x[i] = 0.05 * (i + 1);
  double f = 0.0;
  for (auto _ : state) {
    // Lets the compiler assume x may have changed, so the evaluation cannot be moved out of the
    // loop as a constant.
    benchmark::DoNotOptimize(x.data());
    wide_functions<double>(x, f, g);
    benchmark::DoNotOptimize(f);
    benchmark::DoNotOptimize(g.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateWidePlainDoubles)->Unit(benchmark::kMicrosecond);

// Standard output to /dev/null for the object's lifetime.
class QuietStdout {
 public:
  QuietStdout() {
    // Both streams are flushed before descriptor 1 is replaced, so text already buffered still
    // reaches the real output. Redirecting the descriptor covers C and C++ output alike.
    std::cout.flush();
    std::fflush(stdout);
    saved_ = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~QuietStdout() {
    // Flushed while descriptor 1 still points to /dev/null; later, the buffered text would appear
    // on the restored output.
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }
  // A copy would restore and close the same saved descriptor a second time.
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  // Duplicate of the original descriptor 1, owned by this object and closed by its destructor.
  int saved_ = -1;
};

void solve_demonstration(benchmark::State& state, bool through_definition) {
  vorozo::PROBLEM_DEFINITION d;
  auto made = std::make_unique<vorozo::IPOPT_PROBLEM>();
  // Ownership passes to the problem list; p is a reference to the stored problem.
  vorozo::IPOPT_PROBLEM& p =
      vorozo::problem_list().set_problem_dynamic_list_of_problem(std::move(made));
  if (through_definition) {
    // Equal bounds of 40 make the second constraint an equality. The 1e40 lies beyond Ipopt's
    // default threshold for infinity, 1e19, leaving the first with a lower bound only.
    const double start[] = {1.0, 5.0, 5.0, 1.0}, lower[] = {1.0, 1.0, 1.0, 1.0},
                 upper[] = {5.0, 5.0, 5.0, 5.0}, g_lower[] = {25.0, 40.0}, g_upper[] = {1e40, 40.0};
    vorozo::define_general_problem(d, 4, 2, start, lower, upper, g_lower, g_upper,
                                   vorozo::demonstration_definition);
    p.definition = &d;
  }
  p.print_results = false;
  {
    // The inner scope restores standard output before the function returns, so the benchmark's
    // report is still printed.
    QuietStdout quiet;
    for (auto _ : state) {
      p.solve_ipopt_problem();
      if (p.status != 0) state.SkipWithError("the demonstration was not solved");
    }
  }
  state.SetItemsProcessed(state.iterations());
  vorozo::set_derivative_order(0);
}

void BM_SolveDemonstrationDefinition(benchmark::State& state) {
  solve_demonstration(state, true);
}
BENCHMARK(BM_SolveDemonstrationDefinition)->Unit(benchmark::kMillisecond);

// The reference: the analytic route (kind 0).
void BM_SolveDemonstrationAnalytic(benchmark::State& state) {
  solve_demonstration(state, false);
}
BENCHMARK(BM_SolveDemonstrationAnalytic)->Unit(benchmark::kMillisecond);

}  // namespace
