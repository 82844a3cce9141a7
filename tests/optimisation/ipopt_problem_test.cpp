// The problem without the solver: initialisation from each source, the
// derivative structure (the demonstration's table, the set-up of a general
// definition, the dense structure), the evaluation against the analytic
// values and central differences, the accessors, and the definitions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "optimisation/problem_test_support.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using Pair = std::array<std::int32_t, 2>;

// The demonstration through its two routes: analytic (kind 0), and the
// same functions written in FUNC arithmetic (a general definition).
struct Route {
  const char* name;
  bool definition;
};
const Route kRoutes[] = {{"analytic", false}, {"definition", true}};

class Hs071 {
 public:
  // The definition has to be attached before init_ipopt_problem, which reads its source there.
  // problem keeps only the address of definition_, so the definition lives in the same object as a
  // member; a local of this constructor would be gone by the first evaluation.
  explicit Hs071(bool through_definition) {
    if (through_definition) {
      definition_ = test::hs071_definition();
      problem.definition = &definition_;
    }
    problem.init_ipopt_problem();
  }
  IPOPT_PROBLEM problem;

 private:
  PROBLEM_DEFINITION definition_;
};

TEST(IpoptProblem, BothRoutesGiveTheDemonstrationsStructure) {
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.name);
    Hs071 h(route.definition);
    const IPOPT_PROBLEM& p = h.problem;
    EXPECT_EQ(p.n, 4);
    EXPECT_EQ(p.m, 2);
    EXPECT_THAT(p.x, ElementsAre(1.0, 5.0, 5.0, 1.0));
    EXPECT_EQ(p.linear_solver, "ma27 ");
    EXPECT_EQ(p.jac_count, 8);
    EXPECT_EQ(p.hess_count, 10);
    EXPECT_EQ(p.contribution_count, 16);
    // Row starts count from 1 and have one closing element, m + 1 in all: the entries of g1 are 1
    // to 4, those of g2 are 5 to 8, and 9 is one past the last. Code indexing the vectors must
    // subtract 1.
    EXPECT_THAT(p.jac_row_start, ElementsAre(1, 5, 9));
    // Each pair is {variable, constraint}, the variable first, and the entries are grouped by
    // constraint.
    EXPECT_THAT(p.jac_entries, ElementsAre(Pair{1, 1}, Pair{2, 1}, Pair{3, 1}, Pair{4, 1},
                                           Pair{1, 2}, Pair{2, 2}, Pair{3, 2}, Pair{4, 2}));
    EXPECT_THAT(p.jac_output_position, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
    EXPECT_THAT(p.hess_entries,
                ElementsAre(Pair{1, 1}, Pair{1, 2}, Pair{1, 3}, Pair{1, 4}, Pair{2, 2}, Pair{2, 3},
                            Pair{2, 4}, Pair{3, 3}, Pair{3, 4}, Pair{4, 4}));
    // Unlike jac_row_start, this holds the position just after each function's contributions, the
    // objective first: 1 to 6 belong to the objective, 7 to 12 to g1 and 13 to 16 to g2.
    EXPECT_THAT(p.contribution_start, ElementsAre(7, 13, 17));
    // Each number points into hess_entries, counted from 1. The objective uses 1, 2, 3, 4, 7, 9,
    // that is (1,1), (1,2), (1,3), (1,4), (2,4), (3,4); g1 uses the six off-diagonal entries and
    // g2 the four diagonal ones. An entry used by several functions appears once for each of them.
    EXPECT_THAT(p.contribution_entry, ElementsAre(1, 2, 3, 4, 7, 9, 2, 3, 4, 6, 7, 9, 1, 5, 8, 10));
    EXPECT_THAT(p.x_lower, ElementsAre(1.0, 1.0, 1.0, 1.0));
    EXPECT_THAT(p.g_lower, ElementsAre(25.0, 40.0));
    EXPECT_THAT(p.g_upper, ElementsAre(1e40, 40.0));
  }
}

TEST(IpoptProblem, BothRoutesEvaluateTheDemonstrationAtItsStart) {
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.name);
    Hs071 h(route.definition);
    IPOPT_PROBLEM& p = h.problem;
    p.evaluate_ipopt_problem();
    // By hand at (1, 5, 5, 1): f = x1 x4 (x1 + x2 + x3) + x3 = 11 + 5 = 16, g1 = x1 x2 x3 x4 = 25
    // and g2 = 1 + 25 + 25 + 1 = 52. These are small integers, so exact comparison holds by both
    // routes.
    EXPECT_EQ(p.objective, 16.0);
    EXPECT_THAT(p.g, ElementsAre(25.0, 52.0));
    EXPECT_THAT(p.gradient, ElementsAre(12.0, 1.0, 2.0, 11.0));
    // Entries 1, 4 and 5 are (1,1), (1,4) and (2,2).
    std::vector<double> h10(10);
    const double none[] = {0.0, 0.0}, both[] = {1.0, 1.0};
    // Zero weights on the constraints leave the objective's second derivatives alone: (1,1) is 2
    // x4 = 2 and (1,4) is 2 x1 + x2 + x3 = 12. (2,2) comes from g2 only and so is 0, although it
    // keeps its place in the structure.
    p.get_hessian_ipopt_problem(h10, none, 1.0, {}, {}, 1);
    EXPECT_EQ(h10[0], 2.0);
    EXPECT_EQ(h10[3], 12.0);
    EXPECT_EQ(h10[4], 0.0);
    // The objective and g2 add into (1,1), the objective and g1 into (1,4).
    p.get_hessian_ipopt_problem(h10, both, 1.0, {}, {}, 1);
    // 2 from the objective plus 2 from g2. The same vector is passed twice, so a 6 here would mean
    // that the accessor adds to what the vector held instead of starting afresh.
    EXPECT_EQ(h10[0], 4.0);
    // 12 from the objective plus x2 x3 = 25 from g1.
    EXPECT_EQ(h10[3], 37.0);
  }
}

TEST(IpoptProblem, JacobianAccessorFillsOnlyWhatItsTaskAsks) {
  Hs071 h(false);
  IPOPT_PROBLEM& p = h.problem;
  p.evaluate_ipopt_problem();
  // -7 is neither a valid index nor a derivative at this point, so an output that still holds it
  // was not written. Task 0 has to leave the values alone and task 1 the indices.
  std::vector<std::int32_t> variables(8, -7), constraints(8, -7);
  std::vector<double> values(8, -7.0);
  p.get_jacobian_ipopt_problem(values, variables, constraints, 0);
  EXPECT_THAT(values, ElementsAreArray(std::vector<double>(8, -7.0)));
  EXPECT_THAT(variables, ElementsAre(1, 2, 3, 4, 1, 2, 3, 4));
  EXPECT_THAT(constraints, ElementsAre(1, 1, 1, 1, 2, 2, 2, 2));
  std::fill(variables.begin(), variables.end(), -7);
  p.get_jacobian_ipopt_problem(values, variables, constraints, 1);
  // The first four are the products of the other three variables, x2 x3 x4 = 25, then 5, 5 and 25;
  // the last four are 2 x = 2, 10, 10, 2. The order is that of jac_entries.
  EXPECT_THAT(values, ElementsAre(25.0, 5.0, 5.0, 25.0, 2.0, 10.0, 10.0, 2.0));
  EXPECT_THAT(variables, ElementsAreArray(std::vector<std::int32_t>(8, -7)));
  // Outputs shorter than the structure are refused, not overrun.
  std::vector<double> short_values(7);
  EXPECT_THROW(p.get_jacobian_ipopt_problem(short_values, {}, {}, 1), ArgumentError);
}

// Every route, at random interior points: the Jacobian and the gradient
// against central differences of the values, the Hessian of the
// Lagrangian (random weights) against central differences of the
// gradient of the Lagrangian. Entries left out of the structure must be
// zero by the differences too.
TEST(IpoptProblem, DerivativesMatchCentralDifferences) {
  struct Case {
    const char* name;
    std::function<PROBLEM_DEFINITION()> make;  // empty: the analytic demonstration
    double low, high;                          // where the random points are drawn
  };
  const Case cases[] = {
      {"analytic demonstration", nullptr, 1.0, 5.0},
      {"demonstration definition", test::hs071_definition, 1.0, 5.0},
      {"rosenbrock", [] { return test::rosenbrock_definition(std::vector<double>(10, 0.0)); }, -2.0,
       2.0},
      {"hyperbola", [] { return test::hyperbola_definition(2.0, 0.0); }, -2.0, 2.0},
      {"mixed", test::mixed_definition, 0.5, 2.0},
  };
  // The fixed seed makes a failure repeatable. One generator runs through all the cases, so
  // adding, removing or reordering a case changes the points drawn for those after it.
  std::mt19937_64 random(2024);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the problem, and outside the if, because the problem holds a pointer to it
    // for the whole trial loop.
    PROBLEM_DEFINITION definition;
    IPOPT_PROBLEM p;
    if (c.make) {
      definition = c.make();
      p.definition = &definition;
    }
    p.init_ipopt_problem();
    const std::size_t n = static_cast<std::size_t>(p.n), m = static_cast<std::size_t>(p.m);
    std::uniform_real_distribution<double> inside(c.low, c.high), weight(-2.0, 2.0);
    for (int trial = 0; trial < 5; ++trial) {
      std::vector<double> x(n), lambda(m);
      for (double& v : x) v = inside(random);
      for (double& v : lambda) v = weight(random);
      const double sigma = weight(random);
      // The dense forms are stored by rows: the derivative of g(j+1) by x(v+1) is at j * n + v,
      // and a Hessian element at r * n + v. Entries outside the sparse structure are compared as
      // well, and pass only if the differences find zero there.
      const test::DenseDerivatives at = test::dense_at(p, x, sigma, lambda);
      // The gradient of the Lagrangian from the problem's own first derivatives.
      auto lagrangian_gradient = [&](const test::DenseDerivatives& d) {
        std::vector<double> r(n);
        for (std::size_t v = 0; v < n; ++v) {
          r[v] = sigma * d.gradient[v];
          for (std::size_t j = 0; j < m; ++j) r[v] += lambda[j] * d.jacobian[j * n + v];
        }
        return r;
      };
      for (std::size_t v = 0; v < n; ++v) {
        // The step grows with the variable, for example 5e-5 at x = 5, but does not fall below
        // 1e-5 near zero. The truncation error of a central difference goes with h squared and its
        // rounding error with 1/h; at this size both stay well under the 1e-6 tolerance.
        const double h = 1e-5 * std::max(1.0, std::fabs(x[v]));
        std::vector<double> up = x, down = x;
        up[v] += h;
        down[v] -= h;
        const test::DenseDerivatives u = test::dense_at(p, up, sigma, lambda);
        const test::DenseDerivatives d = test::dense_at(p, down, sigma, lambda);
        // Tolerances are absolute for derivatives up to 1 in size and relative above that, here
        // and in the two comparisons below.
        const double scale_f = std::max(1.0, std::fabs(at.gradient[v]));
        EXPECT_NEAR(at.gradient[v], (u.objective - d.objective) / (2 * h), 1e-6 * scale_f) << v;
        for (std::size_t j = 0; j < m; ++j) {
          const double fd = (u.g[j] - d.g[j]) / (2 * h);
          EXPECT_NEAR(at.jacobian[j * n + v], fd, 1e-6 * std::max(1.0, std::fabs(fd)))
              << "g" << j + 1 << " by x" << v + 1;
        }
        const std::vector<double> gu = lagrangian_gradient(u), gd = lagrangian_gradient(d);
        // Each r is compared with each v, so the dense Hessian has to carry both triangles,
        // although the problem stores just one. The reference uses the problem's own first
        // derivatives, which the checks above compare with plain values.
        for (std::size_t r = 0; r < n; ++r) {
          const double fd = (gu[r] - gd[r]) / (2 * h);
          EXPECT_NEAR(at.hessian[r * n + v], fd, 1e-6 * std::max(1.0, std::fabs(fd)))
              << "(" << r + 1 << ", " << v + 1 << ")";
        }
      }
    }
  }
}

// ---- Set-up of a general definition ---------------------------------------------

TEST(IpoptProblemSetup, NumbersTheUsedPositionsInPackedOrder) {
  // f = x1^2 + x2^2 and x1 x2 from a start where neither derivative vanishes.
  PROBLEM_DEFINITION d = test::hyperbola_definition(2.0, 3.0);
  IPOPT_PROBLEM p;
  p.definition = &d;
  p.init_ipopt_problem();
  EXPECT_EQ(p.hess_count, 3);
  EXPECT_THAT(p.hess_entries, ElementsAre(Pair{1, 1}, Pair{1, 2}, Pair{2, 2}));
  // Entries are numbered by their place in the packed upper triangle, not in the order they are
  // met. The objective uses (1,1) and (2,2), yet (2,2) is number 3, because the constraint's (1,2)
  // lies between them and takes number 2.
  EXPECT_THAT(p.contribution_entry, ElementsAre(1, 3, 2));
  EXPECT_THAT(p.contribution_start, ElementsAre(3, 4));
  EXPECT_THAT(p.jac_entries, ElementsAre(Pair{1, 1}, Pair{2, 1}));
  // The start point is evaluated last: objective and g are its values.
  EXPECT_EQ(p.objective, 13.0);
  EXPECT_THAT(p.g, ElementsAre(6.0));
  // The derivative order is kept outside the problem, and setting up a definition leaves it at 2.
  // It is put back to 0 so that later tests do not start with second derivatives switched on.
  EXPECT_EQ(derivative_order(), 2);
  set_derivative_order(0);
}

TEST(IpoptProblemSetup, KeepsADerivativeThatVanishesAtTheStartPoint) {
  // d(x1 x2)/dx1 = x2 is 0 at (2, 0); the Rosenbrock's cross terms -400 x_i
  // are 0 at the origin. Both stay in the structure.
  PROBLEM_DEFINITION hyperbola = test::hyperbola_definition(2.0, 0.0);
  IPOPT_PROBLEM p;
  p.definition = &hyperbola;
  p.init_ipopt_problem();
  // The gradient of x1 x2 at (2, 0) is (0, 2). A structure taken from the nonzero values there
  // would lose the pair {1, 1}, and with it the derivative at every later point where x2 is not 0.
  EXPECT_THAT(p.jac_entries, ElementsAre(Pair{1, 1}, Pair{2, 1}));
  EXPECT_EQ(p.objective, 4.0);
  EXPECT_THAT(p.g, ElementsAre(0.0));

  PROBLEM_DEFINITION rosenbrock = test::rosenbrock_definition(std::vector<double>(10, 0.0));
  IPOPT_PROBLEM r;
  r.definition = &rosenbrock;
  r.init_ipopt_problem();
  // Ten diagonal entries and nine (i, i+1) neighbours; m = 0.
  EXPECT_EQ(r.hess_count, 19);
  // 19 of the 55 places in the packed triangle of ten variables are used. With no constraints each
  // entry has one contribution, from the objective, and contribution_start shrinks to the single
  // end marker 20.
  EXPECT_EQ(r.contribution_count, 19);
  EXPECT_EQ(r.jac_count, 0);
  EXPECT_THAT(r.contribution_start, ElementsAre(20));
  // At the origin each of the nine terms gives (1 - 0)^2 = 1.
  EXPECT_EQ(r.objective, 9.0);
  set_derivative_order(0);
}

TEST(IpoptProblemSetup, LeavesOutWhatNoPointReaches) {
  // g3 = x1 / (1 + x2^2) has no entry for x3, x4, x5; the objective's only
  // cross terms are (1,2), (1,5) and (3,4).
  PROBLEM_DEFINITION d = test::mixed_definition();
  IPOPT_PROBLEM p;
  p.definition = &d;
  p.init_ipopt_problem();
  // jac_row_start[2] is the 1-based start of the third constraint, so subtracting 1 gives the
  // iterator offset. The slice can run to the end because g3 is the last constraint.
  EXPECT_THAT(
      std::vector<Pair>(p.jac_entries.begin() + p.jac_row_start[2] - 1, p.jac_entries.end()),
      ElementsAre(Pair{1, 3}, Pair{2, 3}));
  std::vector<Pair> objective_pairs;
  // The objective's contributions come first and end just before contribution_start[0]. Two index
  // shifts are needed: q counts from 0, while the entry number it yields counts from 1.
  for (std::int32_t q = 0; q < p.contribution_start[0] - 1; ++q) {
    objective_pairs.push_back(
        p.hess_entries[static_cast<std::size_t>(p.contribution_entry[q] - 1)]);
  }
  EXPECT_THAT(objective_pairs, ElementsAre(Pair{1, 1}, Pair{1, 2}, Pair{1, 5}, Pair{2, 2},
                                           Pair{3, 4}, Pair{4, 4}, Pair{5, 5}));
  set_derivative_order(0);
}

TEST(IpoptProblemSetup, DenseStructure) {
  IPOPT_PROBLEM p;
  p.n = 3;
  p.m = 2;
  // The counts must be those of a full structure: n m = 6 Jacobian entries, n (n + 1) / 2 = 6
  // Hessian entries, and 6 contributions for each of the m + 1 = 3 functions, 18 in all. They are
  // set before the allocation, which is given only a mode.
  p.jac_count = 6;
  p.hess_count = 6;
  p.contribution_count = 18;
  p.allocate_arrays_ipopt_problem(2);
  p.set_sparsity_ipopt_problem();
  EXPECT_THAT(p.jac_entries,
              ElementsAre(Pair{1, 1}, Pair{2, 1}, Pair{3, 1}, Pair{1, 2}, Pair{2, 2}, Pair{3, 2}));
  EXPECT_THAT(p.jac_row_start, ElementsAre(1, 4, 7));
  EXPECT_THAT(p.jac_output_position, ElementsAre(1, 2, 3, 4, 5, 6));
  EXPECT_THAT(p.hess_entries,
              ElementsAre(Pair{1, 1}, Pair{1, 2}, Pair{1, 3}, Pair{2, 2}, Pair{2, 3}, Pair{3, 3}));
  EXPECT_THAT(p.contribution_start, ElementsAre(7, 13, 19));
  EXPECT_THAT(p.contribution_entry,
              ElementsAre(1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6));
  // Counts that do not describe the dense structure are refused.
  p.hess_count = 5;
  // Three variables need 6 Hessian entries. Changing the count alone, with the arrays left as they
  // were, is enough for the refusal.
  EXPECT_THROW(p.set_sparsity_ipopt_problem(), ArgumentError);
}

TEST(IpoptProblemSetup, AllocationModes) {
  Hs071 h(false);
  IPOPT_PROBLEM& p = h.problem;
  // Copies, not references: the comparison after mode 3 would otherwise set the vectors against
  // themselves.
  const std::vector<double> x = p.x, lower = p.x_lower;
  p.allocate_arrays_ipopt_problem(3);  // the structure only, zeroed
  EXPECT_EQ(p.x, x);
  EXPECT_EQ(p.x_lower, lower);
  EXPECT_THAT(p.jac_row_start, ElementsAre(0, 0, 0));
  // Nonzero values are put back so that the next two modes can show that they leave the structure
  // as it is; after mode 3 it holds only zeros, and clearing it again would go unnoticed.
  p.jac_row_start = {1, 5, 9};
  p.allocate_arrays_ipopt_problem(4);  // nothing
  EXPECT_THAT(p.jac_row_start, ElementsAre(1, 5, 9));
  p.allocate_arrays_ipopt_problem(1);  // the vectors only, zeroed
  EXPECT_THAT(p.x, ElementsAre(0.0, 0.0, 0.0, 0.0));
  EXPECT_THAT(p.jac_row_start, ElementsAre(1, 5, 9));
  p.n = -1;
  EXPECT_THROW(p.allocate_arrays_ipopt_problem(1), ArgumentError);
}

// What initialisation gives for each source, and what it refuses.
TEST(IpoptProblemSetup, InitialisationBySource) {
  {
    SCOPED_TRACE("kind -1 with a host whose hooks do nothing");
    test::HookMesh mesh;
    IPOPT_PROBLEM p;
    p.kind = -1;
    p.set_host(&mesh);
    // Set before the initialisation, which copies the list position into int_data, the integers
    // the Ipopt callbacks use to find their problem.
    p.list_index = 7;
    p.init_ipopt_problem();
    EXPECT_EQ(p.n, 0);
    EXPECT_EQ(p.m, 0);
    EXPECT_EQ(mesh.hook40_calls, 1);
    EXPECT_THAT(p.int_data, ElementsAre(7, 0));
    p.evaluate_ipopt_problem();
    EXPECT_EQ(mesh.evaluate_calls, 1);
  }
  {
    SCOPED_TRACE("kind -1 without a host");
    IPOPT_PROBLEM p;
    p.kind = -1;
    p.init_ipopt_problem();
    p.evaluate_ipopt_problem();
    EXPECT_EQ(p.n, 0);
  }
  {
    SCOPED_TRACE("a polynomial fit: its coefficients free, its residuals' squares summed");
    PROBLEM_DEFINITION d;
    define_polynomial_fit_problem(d, 2, std::string(VOROZO_TEST_DATA) + "/fit_series.gtv");
    IPOPT_PROBLEM p;
    p.definition = &d;
    p.linear_solver = "mumps";
    p.init_ipopt_problem();
    EXPECT_EQ(p.linear_solver, "mumps");  // the caller's choice stays
    EXPECT_EQ(p.n, 3);
    EXPECT_EQ(p.m, 0);
    EXPECT_THAT(p.x_lower, Each(-kIpoptInfinity));
    EXPECT_THAT(p.x_upper, Each(kIpoptInfinity));
    // Three coefficients give a full triangle of 3 * 4 / 2 = 6 entries, since each pair of them
    // meets in the squared residuals.
    EXPECT_EQ(p.hess_count, 6);
    EXPECT_EQ(p.jac_count, 0);
    // Series (0, 1), (1, 3), (2, 7) at c = (1, 1, 1): residuals 0, 0, 0; at
    // c = (0, 0, 0): -1, -3, -7.
    p.set_point_ipopt_problem(std::vector<double>{1.0, 1.0, 1.0});
    p.evaluate_ipopt_problem();
    EXPECT_EQ(p.objective, 0.0);
    EXPECT_THAT(p.gradient, ElementsAre(0.0, 0.0, 0.0));
    p.set_point_ipopt_problem(std::vector<double>{0.0, 0.0, 0.0});
    p.evaluate_ipopt_problem();
    EXPECT_EQ(p.objective, 59.0);
    // Twice the sum of residual times power of x: 2 (-1 - 3 - 7) = -22, 2 (-3 - 14) = -34 and 2
    // (-3 - 28) = -62. The point at x = 0 counts only in the first.
    EXPECT_THAT(p.gradient, ElementsAre(-22.0, -34.0, -62.0));
    // 2 sum x^(r+c) over (1,1), (1,2), (1,3), (2,2), (2,3), (3,3).
    EXPECT_THAT(p.contribution_values, ElementsAre(6.0, 6.0, 10.0, 10.0, 18.0, 34.0));
  }
  {
    SCOPED_TRACE("a polynomial fit without data");
    PROBLEM_DEFINITION d;
    RecordingConsole out;
    ScopedConsole scoped(out);
    // Defining a fit without data only writes a line to the console, captured here. The definition
    // is left without a table, and the error comes at initialisation.
    define_polynomial_fit_problem(d, 2);
    IPOPT_PROBLEM p;
    p.definition = &d;
    EXPECT_THAT([&] { p.init_ipopt_problem(); },
                ThrowsMessage<ArgumentError>(HasSubstr("no series of two columns to fit")));
  }
  struct Refusal {
    const char* name;
    // Applied to a fresh, valid demonstration definition each time, so that a refusal can be due
    // to this one change only.
    std::function<void(PROBLEM_DEFINITION&)> spoil;
    const char* message;
  };
  const Refusal refusals[] = {
      {"no start point", [](PROBLEM_DEFINITION& d) { d.start.clear(); }, "no start point"},
      {"a start point of another size", [](PROBLEM_DEFINITION& d) { d.start.pop_back(); },
       "start point has 3 values for 4 variables"},
      {"bounds short of n + m", [](PROBLEM_DEFINITION& d) { d.upper.pop_back(); },
       "bounds do not cover"},
      {"no procedure", [](PROBLEM_DEFINITION& d) { d.evaluate = nullptr; }, "no procedure"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    PROBLEM_DEFINITION d = test::hs071_definition();
    r.spoil(d);
    IPOPT_PROBLEM p;
    p.definition = &d;
    try {
      p.init_ipopt_problem();
      ADD_FAILURE() << "accepted";
    } catch (const ArgumentError& e) {
      EXPECT_THAT(e.what(), HasSubstr(r.message));
    }
  }
}

TEST(IpoptProblemSetup, MoreThanTenVariablesStopAtTheSeeding) {
  RecordingConsole out;
  ScopedConsole scoped(out);
  // Eleven variables, one more than the seeding takes. The failure shows twice, as an exception
  // and as a console line, and both are checked.
  PROBLEM_DEFINITION d = test::rosenbrock_definition(std::vector<double>(11, 0.0));
  IPOPT_PROBLEM p;
  p.definition = &d;
  EXPECT_THROW(p.init_ipopt_problem(), ArgumentError);
  EXPECT_THAT(out.transcript(), HasSubstr("error in auto_deriv: indep_scalar"));
  set_derivative_order(0);
}

TEST(IpoptProblem, SetPointCopiesIntoTheSameStorage) {
  Hs071 h(false);
  IPOPT_PROBLEM& p = h.problem;
  // The vector must not be reallocated when the point is set, so that an address taken from it
  // earlier remains usable.
  const double* storage = p.x.data();
  const double y[] = {2.0, 3.0, 4.0, 1.5, 99.0};  // the fifth value is not read
  p.set_point_ipopt_problem(y);
  EXPECT_EQ(p.x.data(), storage);
  EXPECT_THAT(p.x, ElementsAre(2.0, 3.0, 4.0, 1.5));
  // Extra values are ignored, but three values for four variables are refused.
  EXPECT_THROW(p.set_point_ipopt_problem(std::span<const double>(y, 3)), ArgumentError);
}

// ---- Definitions -------------------------------------------------------------------------

TEST(ProblemDefinition, GeneralDefinitionKeepsSizesBoundsAndStart) {
  PROBLEM_DEFINITION d = test::hs071_definition();
  EXPECT_EQ(d.kind, 3);
  EXPECT_EQ(d.n, 4);
  EXPECT_EQ(d.m, 2);
  EXPECT_THAT(d.start, ElementsAre(1.0, 5.0, 5.0, 1.0));
  // The n variable bounds come first and the m constraint bounds follow in the same vector, so g1
  // is at index 4 and g2 at index 5.
  EXPECT_THAT(d.lower, ElementsAre(1.0, 1.0, 1.0, 1.0, 25.0, 40.0));
  EXPECT_THAT(d.upper, ElementsAre(5.0, 5.0, 5.0, 5.0, 1e40, 40.0));

  const double four[] = {1, 2, 3, 4}, two[] = {1, 2};
  auto procedure = demonstration_definition;
  PROBLEM_DEFINITION bad;
  // Each call has one thing wrong: a start of two values for four variables, one upper constraint
  // bound for two constraints, a negative n, and a null procedure.
  EXPECT_THROW(define_general_problem(bad, 4, 2, two, four, four, two, two, procedure),
               ArgumentError);
  EXPECT_THROW(define_general_problem(bad, 4, 2, four, four, four, two,
                                      std::span<const double>(two, 1), procedure),
               ArgumentError);
  EXPECT_THROW(define_general_problem(bad, -1, 2, four, four, four, two, two, procedure),
               ArgumentError);
  EXPECT_THROW(define_general_problem(bad, 4, 2, four, four, four, two, two, nullptr),
               ArgumentError);
}

TEST(ProblemDefinition, PolynomialFit) {
  RecordingConsole out;
  ScopedConsole scoped(out);
  {
    PROBLEM_DEFINITION d;
    // A bad degree is reported on the console, not thrown. The kind is set all the same, but the
    // start stays empty, which is what the initialisation refuses later.
    define_polynomial_fit_problem(d, 0);
    EXPECT_EQ(d.kind, 2);
    EXPECT_EQ(out.transcript(), "Bad degree ! -- Retry !!\n");
    EXPECT_TRUE(d.start.empty());
  }
  // The transcript accumulates, so it is cleared between the blocks; each comparison is with the
  // whole text.
  out.clear();
  {
    PROBLEM_DEFINITION d;
    define_polynomial_fit_problem(d, 3);
    EXPECT_EQ(out.transcript(), "No data to fit -- Retry !!\n");
    EXPECT_THAT(d.start, ElementsAre(0.0, 0.0, 0.0, 0.0));
    EXPECT_EQ(d.data_table, nullptr);
  }
  out.clear();
  {
    PROBLEM_DEFINITION d;
    define_polynomial_fit_problem(d, 2, std::string(VOROZO_TEST_DATA) + "/fit_series.gtv");
    ASSERT_NE(d.data_table, nullptr);
    // data_table is the pointer that is read, whether the table is owned or borrowed; owned_table
    // is set only when the definition read the file itself.
    EXPECT_EQ(d.data_table, d.owned_table.get());
    EXPECT_EQ(d.data_table->nb_rows, 3);
    EXPECT_EQ(out.transcript(), "");
    // A caller's table is borrowed, and the one read before released.
    TABULAR_VALUES mine;
    const double c[] = {4.0, 5.0};
    define_polynomial_fit_problem(d, 1, std::nullopt, &mine, std::span<const double>(c));
    EXPECT_EQ(d.data_table, &mine);
    EXPECT_EQ(d.owned_table, nullptr);
    EXPECT_THAT(d.start, ElementsAre(4.0, 5.0));
    // Degree 2 needs three coefficients and the caller gives two.
    EXPECT_THROW(
        define_polynomial_fit_problem(d, 2, std::nullopt, &mine, std::span<const double>(c)),
        ArgumentError);
    EXPECT_THROW(define_polynomial_fit_problem(d, 1, std::string(VOROZO_TEST_DATA) + "/none.gtv"),
                 IoError);
  }
}

}  // namespace
}  // namespace vorozo
