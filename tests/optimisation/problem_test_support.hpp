// What the optimisation-problem tests share: a mesh that records its
// optimisation hooks, problems appended to the process-wide list (where
// Ipopt's callbacks look), the test problems as definitions, and the
// derivatives of a problem gathered densely, with their central
// differences.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mesh/mesh_gen.hpp"
#include "mesh/support/mesh_support.hpp"
#include "optimisation/auto_deriv.hpp"
#include "optimisation/ipopt_problem.hpp"
#include "optimisation/problem_definition.hpp"
#include "optimisation/problem_list.hpp"

namespace vorozo::test {

// A mesh with nothing of its own but a record of the optimisation hooks.
class HookMesh final : public Concrete<MESH_GEN> {
 public:
  int hook40_calls = 0;
  int evaluate_calls = 0;
  std::vector<std::int32_t> steps;  // what hook 41 received
  std::vector<double> step_times;   // current_time at each hook 41 call

  void optimisation_hook_40() override { ++hook40_calls; }
  void optimisation_hook_41(std::int32_t step) override {
    steps.push_back(step);
    step_times.push_back(current_time);
  }
  void evaluate_problem_mesh() override { ++evaluate_calls; }

  HEADER_QUOR_ARRAY get_header_mesh() const override { return {}; }
};

// A new problem of type P appended to the process-wide list.
template <class P = IPOPT_PROBLEM, class... Args>
P& listed(Args&&... args) {
  auto problem = std::make_unique<P>(std::forward<Args>(args)...);
  P& kept = *problem;
  problem_list().set_problem_dynamic_list_of_problem(std::move(problem));
  return kept;
}

// Ipopt's infinity, for free variables and open constraint sides.
inline constexpr double kOpen = 2e19;

// The demonstration problem written in FUNC arithmetic: 1 <= x <= 5,
// x1 x2 x3 x4 >= 25, sum of squares = 40, from (1, 5, 5, 1).
inline PROBLEM_DEFINITION hs071_definition() {
  PROBLEM_DEFINITION d;
  const double start[] = {1.0, 5.0, 5.0, 1.0};
  const double lower[] = {1.0, 1.0, 1.0, 1.0};
  const double upper[] = {5.0, 5.0, 5.0, 5.0};
  const double g_lower[] = {25.0, 40.0};
  const double g_upper[] = {1e40, 40.0};
  define_general_problem(d, 4, 2, start, lower, upper, g_lower, g_upper, demonstration_definition);
  return d;
}

// sum over i < n of 100 (x(i+1) - x(i)^2)^2 + (1 - x(i))^2, free variables.
inline PROBLEM_DEFINITION rosenbrock_definition(std::vector<double> start) {
  PROBLEM_DEFINITION d;
  const std::int32_t n = static_cast<std::int32_t>(start.size());
  const std::vector<double> lower(start.size(), -kOpen), upper(start.size(), kOpen);
  define_general_problem(d, n, 0, start, lower, upper, {}, {},
                         [](std::int32_t n, std::int32_t, FUNC& f, std::span<FUNC>,
                            std::span<FUNC> x, std::optional<std::span<const double>> point) {
                           if (point) seed_variables(x, *point);
                           FUNC sum(0.0);
                           for (std::int32_t i = 0; i + 1 < n; ++i) {
                             sum = sum + 100.0 * pow(x[i + 1] - pow(x[i], 2.0), 2.0) +
                                   pow(1.0 - x[i], 2.0);
                           }
                           assign_func_func(f, sum);
                         });
  return d;
}

// min x1^2 + x2^2 subject to x1 x2 = 1, free variables, from start.
inline PROBLEM_DEFINITION hyperbola_definition(double x1, double x2) {
  PROBLEM_DEFINITION d;
  const double start[] = {x1, x2};
  const double lower[] = {-kOpen, -kOpen};
  const double upper[] = {kOpen, kOpen};
  const double g_bound[] = {1.0};
  define_general_problem(d, 2, 1, start, lower, upper, g_bound, g_bound,
                         [](std::int32_t, std::int32_t, FUNC& f, std::span<FUNC> g,
                            std::span<FUNC> x, std::optional<std::span<const double>> point) {
                           if (point) seed_variables(x, *point);
                           assign_func_func(f, pow(x[0], 2.0) + pow(x[1], 2.0));
                           assign_func_func(g[0], x[0] * x[1]);
                         });
  return d;
}

// Five variables in [0.5, 2] and three constraints through the elementary
// functions; the third constraint ignores x3, x4 and x5.
inline PROBLEM_DEFINITION mixed_definition() {
  PROBLEM_DEFINITION d;
  const double start[] = {1.0, 1.5, 0.8, 1.2, 0.9};
  const double lower[] = {0.5, 0.5, 0.5, 0.5, 0.5};
  const double upper[] = {2.0, 2.0, 2.0, 2.0, 2.0};
  const double g_lower[] = {-kOpen, 0.0, 0.2};
  const double g_upper[] = {2.0, kOpen, 0.6};
  define_general_problem(
      d, 5, 3, start, lower, upper, g_lower, g_upper,
      [](std::int32_t, std::int32_t, FUNC& f, std::span<FUNC> g, std::span<FUNC> x,
         std::optional<std::span<const double>> point) {
        if (point) seed_variables(x, *point);
        assign_func_func(f, exp(0.3 * (x[0] * x[1])) + x[2] * sin(x[3]) + pow(x[4], 2.0) / x[0]);
        assign_func_func(g[0], log(x[0] + x[1]) * x[2]);
        assign_func_func(g[1], sqrt(x[3] * x[4]) - pow(x[1], 3.0));
        assign_func_func(g[2], x[0] / (1.0 + pow(x[1], 2.0)));
      });
  return d;
}

// A problem's derivatives at one point, gathered densely from its sparse
// accessors: jacobian[j * n + v], hessian[r * n + c] (both triangles).
struct DenseDerivatives {
  double objective = 0.0;
  std::vector<double> g;
  std::vector<double> gradient;
  std::vector<double> jacobian;
  std::vector<double> hessian;
};

inline DenseDerivatives dense_at(IPOPT_PROBLEM& p, std::span<const double> x, double sigma,
                                 std::span<const double> lambda) {
  const std::size_t n = static_cast<std::size_t>(p.n), m = static_cast<std::size_t>(p.m);
  p.set_point_ipopt_problem(x);
  p.evaluate_ipopt_problem();
  DenseDerivatives d;
  d.objective = p.get_objective_ipopt_problem();
  d.g.resize(m);
  p.get_constraints_ipopt_problem(d.g);
  d.gradient.resize(n);
  p.get_gradient_ipopt_problem(d.gradient);
  const std::size_t jc = static_cast<std::size_t>(p.jac_count);
  std::vector<std::int32_t> rows(jc), columns(jc);
  std::vector<double> values(jc);
  p.get_jacobian_ipopt_problem({}, columns, rows, 0);
  p.get_jacobian_ipopt_problem(values, {}, {}, 1);
  d.jacobian.assign(m * n, 0.0);
  for (std::size_t k = 0; k < jc; ++k) {
    d.jacobian[static_cast<std::size_t>(rows[k] - 1) * n +
               static_cast<std::size_t>(columns[k] - 1)] += values[k];
  }
  const std::size_t hc = static_cast<std::size_t>(p.hess_count);
  std::vector<std::int32_t> hr(hc), hcol(hc);
  std::vector<double> hv(hc);
  p.get_hessian_ipopt_problem({}, {}, sigma, hr, hcol, 0);
  p.get_hessian_ipopt_problem(hv, lambda, sigma, {}, {}, 1);
  d.hessian.assign(n * n, 0.0);
  for (std::size_t e = 0; e < hc; ++e) {
    const std::size_t r = static_cast<std::size_t>(hr[e] - 1),
                      c = static_cast<std::size_t>(hcol[e] - 1);
    d.hessian[r * n + c] += hv[e];
    if (r != c) d.hessian[c * n + r] += hv[e];
  }
  return d;
}

}  // namespace vorozo::test
