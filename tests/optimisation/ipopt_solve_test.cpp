// Solving through Ipopt: the demonstration by both routes against its known
// optimum, two more problems against theirs, Ipopt's own derivative checker
// on our callbacks, the callbacks answering at the point they are given, the
// option list and its refusals, the time-repeated solve, and the report.
#include <IpStdCInterface.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "optimisation/ipopt_callbacks.hpp"
#include "optimisation/problem_test_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Moves on by one character after each match, so overlapping occurrences count too: "aa" is found
// twice in "aaa".
int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Ipopt's known optimum of the demonstration.
void expect_demonstration_optimum(const IPOPT_PROBLEM& p) {
  EXPECT_EQ(p.status, 0);
  // The tolerance is relative, about 1.7e-6 here. The multipliers below get a looser one than the
  // point and the constraint values.
  EXPECT_NEAR(p.objective, 17.0140171, 17.0140171 * 1e-7);
  const double x[] = {1.0, 4.74299964, 3.82114998, 1.37940829};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(p.x[i], x[i], 1e-6) << i;
  EXPECT_NEAR(p.g[0], 25.0, 1e-6);
  EXPECT_NEAR(p.g[1], 40.0, 1e-6);
  // Both constraints are active at the optimum. Ipopt gives a multiplier held at a lower bound, as
  // g1 is at 25, a negative sign; g2 is an equality, so its sign is free.
  EXPECT_NEAR(p.lambda[0], -0.55229366, 1e-5);
  EXPECT_NEAR(p.lambda[1], 0.16146856, 1e-5);
}

TEST(IpoptSolve, DemonstrationByBothRoutes) {
  for (bool through_definition : {false, true}) {
    SCOPED_TRACE(through_definition ? "definition" : "analytic");
    RecordingConsole out;
    ScopedConsole scoped(out);
    PROBLEM_DEFINITION d = test::hs071_definition();
    // The callbacks find their problem by its position in the problem list, so a problem must be
    // in the list before it can be solved. The definition is declared ahead of it because the
    // problem stores only its address.
    IPOPT_PROBLEM& p = test::listed();
    if (through_definition) p.definition = &d;
    p.solve_ipopt_problem();
    // The member keeps its own text, trailing blank included, even though the name handed to Ipopt
    // is a different one, "mumps". The substitution must not be written back.
    EXPECT_EQ(p.linear_solver, "ma27 ");
    expect_demonstration_optimum(p);
    const std::string& t = out.transcript();
    EXPECT_THAT(t, HasSubstr("\n The solution was found.\n\n"));
    EXPECT_THAT(t, HasSubstr(" The final value of the objective function is "));
    EXPECT_EQ(count_of(t, " X  ("), 4);
    EXPECT_THAT(t, HasSubstr(" X  (           4) = "));
    EXPECT_THAT(t, Not(HasSubstr("Error setting an option")));
    set_derivative_order(0);
  }
}

TEST(IpoptSolve, RosenbrockInTenVariables) {
  struct Case {
    const char* name;
    std::vector<double> start;
    double objective;
    double tolerance;
  };
  std::vector<double> classic(10, 1.0);
  classic[0] = -1.2;
  const Case cases[] = {
      // Through (1, ..., 1), the global minimum.
      {"from the origin", std::vector<double>(10, 0.0), 0.0, 1e-12},
      // The other local minimum, near (-1, 1, ..., 1).
      {"from (-1.2, 1, ...)", classic, 3.9866, 1e-3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PROBLEM_DEFINITION d = test::rosenbrock_definition(c.start);
    IPOPT_PROBLEM& p = test::listed();
    p.definition = &d;
    p.print_results = false;
    p.solve_ipopt_problem();
    EXPECT_EQ(p.status, 0);
    EXPECT_NEAR(p.objective, c.objective, c.tolerance);
    // The expected value is a literal, so the exact comparison simply picks out the first case.
    // For the other minimum only the objective is checked, not the point.
    if (c.objective == 0.0) {
      for (double v : p.x) EXPECT_NEAR(v, 1.0, 1e-6);
    }
    set_derivative_order(0);
  }
}

// The structure of the start point alone: Jacobian entries whose value is
// exactly 0 there are dropped, as a pattern taken from one point would.
// Its solve stops after 200 iterations.
class StartPatternOnly : public IPOPT_PROBLEM {
 protected:
  // Setting file_print_level is used as the moment to add max_iter as well. Both calls name the
  // base class, so the second does not come back into this override, and it is made only if the
  // first was accepted.
  bool add_integer_option(const std::string& keyword, std::int32_t value) override {
    return IPOPT_PROBLEM::add_integer_option(keyword, value) &&
           (keyword != "file_print_level" || IPOPT_PROBLEM::add_integer_option("max_iter", 200));
  }

 public:
  // Runs in place of the normal set-up, which it calls first for the full structure and then thins
  // out. The Hessian structure is left whole, so a failing solve can be put down to the Jacobian
  // alone.
  void setup_from_definition_ipopt_problem() override {
    IPOPT_PROBLEM::setup_from_definition_ipopt_problem();
    // Fills jac_values at the start point; the filter below reads them.
    evaluate_ipopt_problem();
    std::vector<std::array<std::int32_t, 2>> kept;
    // Starts are rebuilt in the same 1-based form with a closing element. For the hyperbola at (2,
    // 0) the values are 0 and 2, so only {2, 1} is kept, starts becomes {1, 2} and jac_count is 1.
    std::vector<std::int32_t> starts{1};
    for (std::int32_t j = 0; j < m; ++j) {
      for (std::int32_t k = jac_row_start[j] - 1; k < jac_row_start[j + 1] - 1; ++k) {
        if (jac_values[k] != 0.0) kept.push_back(jac_entries[k]);
      }
      // Pushed even when a constraint keeps nothing; its start then equals the next one, and the
      // vector still has m + 1 elements.
      starts.push_back(static_cast<std::int32_t>(kept.size()) + 1);
    }
    jac_count = static_cast<std::int32_t>(kept.size());
    jac_entries = kept;
    jac_row_start = starts;
    // Everything sized by the entry count has to shrink together: the values, the entries and the
    // output positions, which become 1 to jac_count again.
    jac_values.assign(kept.size(), 0.0);
    jac_output_position.clear();
    for (std::int32_t k = 1; k <= jac_count; ++k) jac_output_position.push_back(k);
  }
};

// numpy.polyfit of a series read from a table file, lowest power first.
constexpr const char* kPolyfitOracle = R"PY(
import sys, numpy as np
t = np.loadtxt(sys.argv[1], skiprows=1)
c = np.polyfit(t[:, 0], t[:, 1], int(sys.argv[2]))[::-1]
print(" ".join(repr(float(v)) for v in c))
)PY";

TEST(IpoptSolve, PolynomialFitsAgainstNumpy) {
  // A noisy cubic over 41 points of [-2, 3], and a noisy line; fits of
  // degree 1 to 4, each from zero coefficients, with the solver the caller
  // chose kept.
  const std::string dir = ::testing::TempDir();
  struct Series {
    const char* name;
    double c0, c1, c2, c3;
  };
  const Series series[] = {{"cubic", 1.5, -2.0, 0.5, 0.25}, {"line", -3.0, 0.75, 0.0, 0.0}};
  for (const Series& s : series) {
    const std::string file = dir + "/fit_" + s.name + ".gtv";
    {
      // The inner block closes the stream, so the whole series is on disk before the fit and the
      // Python process read the file.
      std::ofstream out(file);
      // The table file begins with its number of rows; the Python script skips that line.
      out << 41 << "\n";
      for (int i = 0; i <= 40; ++i) {
        const double x = -2.0 + 0.125 * i;
        // A sine of the index serves as noise: it scatters the points but is the same in each run.
        const double noise = 0.05 * std::sin(7.3 * i);
        // The cubic is evaluated by Horner's scheme. The stream rounds to six significant digits,
        // which does no harm, as both fits read the rounded numbers from the same file.
        out << x << " " << s.c0 + x * (s.c1 + x * (s.c2 + x * s.c3)) + noise << "\n";
      }
    }
    for (int degree = 1; degree <= 4; ++degree) {
      SCOPED_TRACE(std::string(s.name) + ", degree " + std::to_string(degree));
      RecordingConsole out;
      ScopedConsole scoped(out);
      PROBLEM_DEFINITION d;
      define_polynomial_fit_problem(d, degree, file);
      IPOPT_PROBLEM& p = test::listed();
      p.definition = &d;
      p.print_results = false;
      p.linear_solver = "mumps";
      p.solve_ipopt_problem();
      EXPECT_EQ(p.status, 0);
      EXPECT_EQ(p.linear_solver, "mumps");
      // numpy.polyfit returns the highest power first; the script reverses the result so that it
      // lines up with x, whose element k is the coefficient of x^k.
      const ProgramResult r = test::run_tool(
          {test::python, "-c", kPolyfitOracle, file, std::to_string(degree)}, "python3-numpy");
      std::istringstream expected(r.output);
      ASSERT_EQ(p.x.size(), static_cast<std::size_t>(degree + 1));
      for (int k = 0; k <= degree; ++k) {
        double c = 0.0;
        // Stops at the first number that cannot be read and shows the tool's output; otherwise a
        // failed script would look like wrong coefficients.
        ASSERT_TRUE(expected >> c) << r.output;
        EXPECT_NEAR(p.x[k], c, 1e-7 * std::max(1.0, std::fabs(c))) << "coefficient " << k;
      }
    }
  }
}

TEST(IpoptSolve, HyperbolaFromAPointWhereAJacobianEntryVanishes) {
  // Starts at (2, 0), where the derivative of x1 x2 by x1 is 0. The optimum is (1, 1) with the
  // objective 1 + 1 = 2, so the solve has to move x2 away from the place where that entry
  // vanishes.
  PROBLEM_DEFINITION d = test::hyperbola_definition(2.0, 0.0);
  IPOPT_PROBLEM& p = test::listed();
  p.definition = &d;
  p.print_results = false;
  p.solve_ipopt_problem();
  EXPECT_EQ(p.status, 0);
  EXPECT_NEAR(p.x[0], 1.0, 1e-6);
  EXPECT_NEAR(p.x[1], 1.0, 1e-6);
  EXPECT_NEAR(p.objective, 2.0, 1e-8);

  // Without the entry of x1 Ipopt never finds the optimum (it runs out of
  // iterations; without the objective's curvature in x2 as well, it would
  // call the problem infeasible, status 2).
  StartPatternOnly& fault = test::listed<StartPatternOnly>();
  fault.definition = &d;
  fault.print_results = false;
  fault.solve_ipopt_problem();
  // One entry of two is left, which confirms that the reduced structure was really in use during
  // this solve.
  EXPECT_EQ(fault.jac_count, 1);
  EXPECT_EQ(fault.status, -1);
  // The distance is checked as well as the status, so that running out of iterations right beside
  // the optimum would not count as the expected failure.
  EXPECT_GT(std::hypot(fault.x[0] - 1.0, fault.x[1] - 1.0), 0.1);
  set_derivative_order(0);
}

// A start point or bounds Ipopt cannot work from are refused before it is
// called, naming the variable; Ipopt would answer with a bare status.
TEST(IpoptSolve, AStartOrBoundsIpoptCannotUseAreRefused) {
  struct Case {
    const char* name;
    // The index counts from 0 while the message counts from 1, so index 2 must be reported as
    // "variable 3".
    std::size_t variable;  // 0-based
    double start, lower, upper;
    std::string wanted;
  };
  // A NaN compares false with everything, so a test of lower > upper alone would let a NaN bound
  // through; hence a case of its own.
  const double nan = std::nan("");
  const Case cases[] = {
      {"a NaN start", 2, nan, 1.0, 5.0, "variable 3"},
      {"an infinite start", 0, HUGE_VAL, 1.0, 5.0, "variable 1"},
      {"lower above upper", 1, 5.0, 6.0, 5.5, "variable 2"},
      {"a NaN bound", 3, 1.0, 1.0, nan, "variable 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The arrays are made anew for each case from a valid start and valid bounds, and then one
    // variable is overwritten, so only that variable can be the cause of the refusal.
    double start[] = {1.0, 5.0, 5.0, 1.0};
    double lower[] = {1.0, 1.0, 1.0, 1.0};
    double upper[] = {5.0, 5.0, 5.0, 5.0};
    start[c.variable] = c.start;
    lower[c.variable] = c.lower;
    upper[c.variable] = c.upper;
    const double g_lower[] = {25.0, 40.0};
    const double g_upper[] = {1e40, 40.0};
    PROBLEM_DEFINITION d;
    define_general_problem(d, 4, 2, start, lower, upper, g_lower, g_upper,
                           demonstration_definition);
    RecordingConsole out;
    ScopedConsole scoped(out);
    IPOPT_PROBLEM& p = test::listed();
    p.definition = &d;
    p.print_results = false;
    // A value Ipopt does not return. If it is still there after the exception, the solve was
    // refused before a status could be written.
    p.status = 12345;
    try {
      p.solve_ipopt_problem();
      ADD_FAILURE() << "solved with status " << p.status;
    } catch (const ArgumentError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.wanted));
    }
    EXPECT_EQ(p.status, 12345);  // Ipopt never ran
    set_derivative_order(0);
  }
}

// Ipopt's own checker compares our first and second derivatives with its
// finite differences at a randomly perturbed start, on a handle made here
// with the library's callbacks.
TEST(IpoptSolve, IpoptsDerivativeCheckerFindsNoError) {
  struct Case {
    const char* name;
    std::function<PROBLEM_DEFINITION()> make;
  };
  const Case cases[] = {
      {"analytic demonstration", nullptr},
      {"demonstration definition", test::hs071_definition},
      {"mixed", test::mixed_definition},
      {"rosenbrock", [] { return test::rosenbrock_definition(std::vector<double>(10, 0.5)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    PROBLEM_DEFINITION d;
    IPOPT_PROBLEM& p = test::listed();
    if (c.make) {
      d = c.make();
      p.definition = &d;
    }
    p.init_ipopt_problem();
    // The 1 after the two counts selects Ipopt's Fortran index style, which matches the 1-based
    // rows and columns that the callbacks hand out. With 0 each index would be read one too high.
    IpoptProblem handle =
        CreateIpoptProblem(p.n, p.x_lower.data(), p.x_upper.data(), p.m, p.g_lower.data(),
                           p.g_upper.data(), p.jac_count, p.hess_count, 1, &ipopt_eval_f,
                           &ipopt_eval_g, &ipopt_eval_grad_f, &ipopt_eval_jac_g, &ipopt_eval_hess);
    ASSERT_NE(handle, nullptr);
    const std::string log = dir.file("ipopt.out");
    std::map<std::string, std::string> text{
        {"derivative_test", "second-order"}, {"linear_solver", "mumps"}, {"output_file", log}};
    for (auto& [key, value] : text) {
      // The option functions take pointers to non-const characters, so the texts are copied into
      // strings that may be written to. The integer keywords below are char arrays for the same
      // reason.
      std::string k = key, v = value;
      ASSERT_TRUE(AddIpoptStrOption(handle, k.data(), v.data())) << key;
    }
    char print_level[] = "print_level", file_level[] = "file_print_level",
         iterations[] = "max_iter";
    // Nothing goes to the console, but the log file keeps level 5, because the checker's lines are
    // searched for there.
    AddIpoptIntOption(handle, print_level, 0);
    AddIpoptIntOption(handle, file_level, 5);
    // The checker runs before the iterations, so a few of them are enough. The result of the solve
    // itself is not looked at.
    AddIpoptIntOption(handle, iterations, 3);
    // A copy, since IpoptSolve overwrites x with its final point and the multiplier arrays with
    // its results.
    std::vector<double> x = p.x, g(p.g.size()), lambda(p.g.size()), zl(p.x.size()), zu(p.x.size());
    double objective = 0.0;
    IpoptSolve(handle, x.data(), g.data(), &objective, lambda.data(), zl.data(), zu.data(),
               p.callback_user_data());
    FreeIpoptProblem(handle);
    // Also clears a kept error, which would otherwise make the callbacks of later tests refuse.
    EXPECT_EQ(take_callback_error(), nullptr);
    std::ifstream in(log);
    std::stringstream content;
    content << in.rdbuf();
    // This line shows that the second-order check took place; the next one shows that it found
    // nothing.
    EXPECT_THAT(content.str(), HasSubstr("Starting derivative checker for second derivatives"));
    EXPECT_THAT(content.str(), HasSubstr("No errors detected by derivative checker."));
    set_derivative_order(0);
  }
}

// The library asks at new points without the constraint callback first
// (its derivative checker does): every callback answers at its point.
TEST(IpoptCallbacks, AnswerAtThePointTheyAreGiven) {
  IPOPT_PROBLEM& p = test::listed();
  p.init_ipopt_problem();
  p.evaluate_ipopt_problem();  // at (1, 5, 5, 1)
  double y[] = {2.0, 3.0, 4.0, 1.5};
  // Computed on a separate problem, so that p still holds its old point and values when the
  // callbacks are asked about y. It need not be in the list, because dense_at is handed the
  // problem itself.
  const test::DenseDerivatives expected = [&] {
    IPOPT_PROBLEM reference;
    reference.init_ipopt_problem();
    const double none[] = {0.0, 0.0};
    return test::dense_at(reference, y, 1.0, none);
  }();
  void* user = p.callback_user_data();
  double f = 0.0;
  ASSERT_TRUE(ipopt_eval_f(4, y, 1, &f, user));
  EXPECT_EQ(f, expected.objective);  // 2*1.5*9 + 4 = 31, not the stored 16
  p.evaluate_ipopt_problem();        // back at (1, 5, 5, 1)
  double gradient[4];
  ASSERT_TRUE(ipopt_eval_grad_f(4, y, 1, gradient, user));
  EXPECT_THAT(gradient, ElementsAre(expected.gradient[0], expected.gradient[1],
                                    expected.gradient[2], expected.gradient[3]));
  p.evaluate_ipopt_problem();
  double jacobian[8];
  // Null index arrays together with a value array ask for values; the structure requests at the
  // end do the opposite. At y the first entry is 3 * 4 * 1.5 = 18 and the fifth is 2 * 2 = 4.
  ASSERT_TRUE(ipopt_eval_jac_g(4, y, 1, 2, 8, nullptr, nullptr, jacobian, user));
  EXPECT_EQ(jacobian[0], expected.jacobian[0]);  // x2 x3 x4 at y
  EXPECT_EQ(jacobian[4], expected.jacobian[4]);  // 2 x1 at y
  p.evaluate_ipopt_problem();
  double lambda[] = {1.0, 1.0}, hessian[10];
  ASSERT_TRUE(ipopt_eval_hess(4, y, 1, 1.0, 2, lambda, 1, 10, nullptr, nullptr, hessian, user));
  EXPECT_EQ(hessian[0], 2.0 * y[3] + 2.0);                        // (1,1): 2 x4 + 2
  // 2 * 2 + 3 + 4 from the objective plus 3 * 4 from g1, 23 in all.
  EXPECT_EQ(hessian[3], 2.0 * y[0] + y[1] + y[2] + y[1] * y[2]);  // (1,4)
  // Structure requests carry no point and evaluate nothing.
  int rows[10], columns[10];
  ASSERT_TRUE(ipopt_eval_hess(4, nullptr, 0, 1.0, 2, nullptr, 0, 10, rows, columns, nullptr, user));
  // Only the upper triangle is given, as Ipopt expects a single triangle of the symmetric matrix.
  EXPECT_THAT(rows, ElementsAre(1, 1, 1, 1, 2, 2, 2, 3, 3, 4));
  EXPECT_THAT(columns, ElementsAre(1, 2, 3, 4, 2, 3, 4, 3, 4, 4));
  ASSERT_TRUE(ipopt_eval_jac_g(4, nullptr, 0, 2, 8, rows, columns, nullptr, user));
  // Rows are constraints and columns are variables here, the reverse of the order within a
  // jac_entries pair. Only the first 8 places are compared, because the arrays were sized for the
  // 10 Hessian entries and the last two still hold those.
  EXPECT_THAT(std::vector<int>(rows, rows + 8), ElementsAre(1, 1, 1, 1, 2, 2, 2, 2));
  EXPECT_THAT(std::vector<int>(columns, columns + 8), ElementsAre(1, 2, 3, 4, 1, 2, 3, 4));
}

// A callback evaluates only when its point is new: at the stored point the
// host's evaluation hook is not called again; the constraint callback
// evaluates at every call, as the objective callback of a problem without
// constraints does.
TEST(IpoptCallbacks, EvaluateOnlyWhereTheyMust) {
  test::HookMesh mesh;
  IPOPT_PROBLEM& p = test::listed();
  p.kind = 1;
  p.set_host(&mesh);
  // Set up by hand, without init_ipopt_problem: sizes, then the vectors, then the integers by
  // which the callbacks find the problem. This way the only evaluations counted are those the
  // callbacks cause.
  p.n = 2;
  p.m = 1;
  p.allocate_arrays_ipopt_problem(1);
  p.int_data = {p.list_index, 0};
  double at[] = {0.0, 0.0}, other[] = {0.0, -0.0}, value = 0.0, g = 0.0, gradient[2];
  void* user = p.callback_user_data();
  ASSERT_TRUE(ipopt_eval_f(2, at, 1, &value, user));
  // The stored point is all zeros after the allocation and so equals the point asked for, yet the
  // first call has to evaluate, since no values belong to that point so far.
  EXPECT_EQ(mesh.evaluate_calls, 1);  // nothing evaluated yet
  ASSERT_TRUE(ipopt_eval_grad_f(2, at, 0, gradient, user));
  ASSERT_TRUE(ipopt_eval_f(2, at, 0, &value, user));
  EXPECT_EQ(mesh.evaluate_calls, 1);
  // 0.0 == -0.0 is true, so an ordinary comparison would take the two points for the same one; the
  // count going from 1 to 2 shows that it does not work that way.
  ASSERT_TRUE(ipopt_eval_f(2, other, 1, &value, user));  // -0.0 differs bitwise
  EXPECT_EQ(mesh.evaluate_calls, 2);
  ASSERT_TRUE(ipopt_eval_g(2, other, 0, 1, &g, user));
  ASSERT_TRUE(ipopt_eval_g(2, other, 0, 1, &g, user));
  // Both constraint calls evaluated, 2 to 4, although the point was the stored one and was
  // announced as not new.
  EXPECT_EQ(mesh.evaluate_calls, 4);
  p.m = 0;
  p.allocate_arrays_ipopt_problem(1);
  p.int_data = {p.list_index, 0};
  // Fetched again because int_data has just been assigned anew.
  user = p.callback_user_data();
  ASSERT_TRUE(ipopt_eval_f(2, other, 0, &value, user));
  ASSERT_TRUE(ipopt_eval_f(2, other, 0, &value, user));
  // Without constraints the objective callback takes over the part of the constraint callback: two
  // calls at an unchanged point, two evaluations.
  EXPECT_EQ(mesh.evaluate_calls, 6);
}

TEST(IpoptCallbacks, ErrorsStayOnOurSideOfIpopt) {
  {
    SCOPED_TRACE("a user data naming no problem");
    // The user data starts with the problem's position in the list, counted from 1, so count + 1
    // is the first position not in use.
    std::int32_t nowhere[] = {problem_list().count + 1, 0};
    double x[] = {1.0}, f = 0.0;
    EXPECT_FALSE(ipopt_eval_f(1, x, 1, &f, nowhere));
    // Once an error is kept every callback and the iteration hook say no.
    IPOPT_PROBLEM& p = test::listed();
    p.init_ipopt_problem();
    double y[] = {1.0, 5.0, 5.0, 1.0};
    // The problem, the point and the user data are all valid; the call fails only because the
    // earlier error is still kept. The false from the iteration hook is what tells Ipopt to stop.
    EXPECT_FALSE(ipopt_eval_f(4, y, 1, &f, p.callback_user_data()));
    EXPECT_FALSE(ipopt_intermediate(0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
    // Taking the error also clears it: the second take gives null, and the callback that had just
    // refused then succeeds.
    const std::exception_ptr error = take_callback_error();
    ASSERT_NE(error, nullptr);
    try {
      std::rethrow_exception(error);
    } catch (const Error& e) {
      EXPECT_THAT(e.what(), HasSubstr("which the problem list does not hold"));
    }
    EXPECT_EQ(take_callback_error(), nullptr);
    EXPECT_TRUE(ipopt_eval_f(4, y, 1, &f, p.callback_user_data()));
  }
  {
    SCOPED_TRACE("a definition that throws during the solve");
    // Counts each evaluation of the definition. With four calls before Ipopt starts, calls 5 and 6
    // succeed inside the callbacks and call 7 throws while Ipopt is running.
    int calls = 0;
    PROBLEM_DEFINITION d = test::hs071_definition();
    d.evaluate = [&calls](std::int32_t n, std::int32_t m, FUNC& f, std::span<FUNC> g,
                          std::span<FUNC> x, std::optional<std::span<const double>> point) {
      // Three calls in the set-up, one before the solve, then the callbacks.
      if (++calls == 7) throw ArgumentError("the definition gave up");
      demonstration_definition(n, m, f, g, x, point);
    };
    IPOPT_PROBLEM& p = test::listed();
    p.definition = &d;
    try {
      // The exception may not travel through Ipopt's C interface. The callback keeps it and
      // returns false, and the solve throws it again once Ipopt has returned, with its type and
      // text unchanged.
      p.solve_ipopt_problem();
      ADD_FAILURE() << "no error";
    } catch (const ArgumentError& e) {
      EXPECT_STREQ(e.what(), "the definition gave up");
    }
    EXPECT_NE(p.status, 0);
    EXPECT_EQ(calls, 7);  // Ipopt stopped asking once the callback failed
    EXPECT_EQ(take_callback_error(), nullptr);
    set_derivative_order(0);
  }
}

TEST(IpoptSolve, ProblemOutsideTheListIsRefused) {
  // Never entered in the list, so its position is still 0, which the message quotes.
  IPOPT_PROBLEM alone;
  alone.print_results = false;
  try {
    alone.solve_ipopt_problem();
    ADD_FAILURE() << "solved";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("does not hold it at position 0"));
  }
}

// ---- Options -------------------------------------------------------------------

// Records every option handed over and refuses one keyword; with Ipopt
// behind it, passes the others on.
class RecordingOptions : public IPOPT_PROBLEM {
 public:
  // Left empty, it matches no keyword and nothing is refused.
  std::string refuse;
  // While this is false the options never reach Ipopt, so the list can be tested without creating
  // a handle. Real solves must set it to true.
  bool pass_on = false;
  std::vector<std::string> asked;

 protected:
  bool add_text_option(const std::string& keyword, const std::string& value) override {
    return record(keyword, value) && (!pass_on || IPOPT_PROBLEM::add_text_option(keyword, value));
  }
  bool add_number_option(const std::string& keyword, double value) override {
    // std::to_string writes six decimals, so a tolerance below half a millionth is recorded as
    // 0.000000. For those options the expected list fixes the presence and the order, but not the
    // exact value.
    return record(keyword, std::to_string(value)) &&
           (!pass_on || IPOPT_PROBLEM::add_number_option(keyword, value));
  }
  bool add_integer_option(const std::string& keyword, std::int32_t value) override {
    return record(keyword, std::to_string(value)) &&
           (!pass_on || IPOPT_PROBLEM::add_integer_option(keyword, value));
  }

 private:
  // Recorded before the decision, so a refused option still appears as the last one asked. The
  // comparison is of the whole keyword: refusing "bound_frac" does not touch
  // "warm_start_bound_frac".
  bool record(const std::string& keyword, const std::string& value) {
    asked.push_back(keyword + "=" + value);
    return keyword != refuse;
  }
};

TEST(IpoptOptions, TheListAndItsRefusals) {
  const std::vector<std::string> all = {
      "linear_solver=mumps",
      "warm_start_init_point=no",
      "warm_start_bound_frac=0.000000",
      "warm_start_bound_push=0.000000",
      "warm_start_slack_bound_frac=0.000100",
      "warm_start_slack_bound_push=0.000100",
      "print_timing_statistics=yes",
      "mu_init=0.100000",
      "file_print_level=5",
      "bound_frac=0.000000",
      "bound_push=0.000000",
      "constr_viol_tol=0.000000",
      "acceptable_tol=0.000000",
      "tol=0.000000",
  };
  struct Case {
    const char* refuse;
    std::size_t asked;  // options handed over, the refused one included
    bool line;          // "Error setting an option"
    bool error;         // Error naming the option
  };
  // A refused number or integer option writes a line and ends the list quietly; a refused text
  // option throws. For example "bound_frac" is the tenth option, so ten are recorded and the last
  // four are never tried.
  const Case cases[] = {
      {"", 14, false, false},
      {"bound_frac", 10, true, false},
      {"warm_start_bound_frac", 3, true, false},
      {"file_print_level", 9, true, false},
      {"tol", 14, true, false},
      {"linear_solver", 1, false, true},
      {"warm_start_init_point", 2, false, true},
      {"print_timing_statistics", 7, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refuse);
    RecordingConsole out;
    ScopedConsole scoped(out);
    RecordingOptions p;
    p.refuse = c.refuse;
    if (c.error) {
      try {
        p.set_options_ipopt_problem();
        ADD_FAILURE() << "accepted";
      } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr(std::string("option ") + c.refuse));
      }
    } else {
      p.set_options_ipopt_problem();
    }
    // The list must be cut off right after the refused option, so the expected record is a prefix
    // of the full one.
    EXPECT_EQ(p.asked, std::vector<std::string>(all.begin(), all.begin() + c.asked));
    EXPECT_EQ(count_of(out.transcript(), "Error setting an option\n"), c.line ? 1 : 0);
  }
}

TEST(IpoptOptions, LinearSolverNames) {
  // The HSL names and pardiso are replaced by mumps, regardless of case and trailing blanks. An
  // unknown name and an empty one pass through unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"ma27 ", "mumps"}, {"ma57", "mumps"},   {"MA77", "mumps"},
      {"ma86", "mumps"},  {"ma97", "mumps"},   {"pardiso", "mumps"},
      {"mumps", "mumps"}, {"mumps ", "mumps"}, {"custom", "custom"},
      {"", ""},
  };
  for (const auto& [member, handed] : cases)
    EXPECT_EQ(ipopt_linear_solver(member), handed) << member;

  // The console hears of the substitution once a process.
  RecordingConsole out;
  ScopedConsole scoped(out);
  RecordingOptions p;
  p.set_options_ipopt_problem();
  p.set_options_ipopt_problem();
  // At most one, not exactly one: an earlier test in the same process may have used up the message
  // already.
  EXPECT_LE(count_of(out.transcript(), "mumps is used instead"), 1);
}

TEST(IpoptOptions, WithoutAHandleTheyAreRefused) {
  IPOPT_PROBLEM p;
  EXPECT_THROW(p.set_options_ipopt_problem(), Error);
}

// ---- Handle -------------------------------------------------------------------------

TEST(IpoptSolve, EveryCreationMakesANewHandle) {
  IPOPT_PROBLEM& p = test::listed();
  p.init_ipopt_problem();
  p.create_ipopt_problem();
  const IpoptProblemInfo* first = p.solver_handle();
  ASSERT_NE(first, nullptr);
  p.create_ipopt_problem();  // the first is freed (LeakSanitizer would tell)
  // Not compared with the first address, because the memory just freed may be handed out again for
  // the second handle.
  EXPECT_NE(p.solver_handle(), nullptr);
  // A structure that does not match its counts never reaches Ipopt.
  p.jac_row_start.back() = 99;
  // The last row start must be one past the entry count, 9 for the demonstration's 8 entries; 99
  // contradicts it.
  EXPECT_THROW(p.create_ipopt_problem(), Error);
}

TEST(IpoptSolve, AProblemWithoutVariablesGetsNoHandle) {
  RecordingConsole out;
  ScopedConsole scoped(out);
  IPOPT_PROBLEM& p = test::listed();
  p.kind = 5;  // no source: nothing is set up
  p.init_ipopt_problem();
  try {
    p.create_ipopt_problem();
    ADD_FAILURE() << "created";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("Error creating an Ipopt Problem handle."));
  }
  // The same sentence goes to the console and into the exception.
  EXPECT_EQ(out.transcript(), "Error creating an Ipopt Problem handle.\n");
}

// ---- Report ---------------------------------------------------------------------------

TEST(IpoptSolve, Report) {
  RecordingConsole out;
  ScopedConsole scoped(out);
  IPOPT_PROBLEM p;
  p.n = 2;
  // The report only reads these fields, so a problem filled in by hand, neither listed nor solved,
  // is enough.
  p.x = {1.5, -2.0};
  p.objective = 0.25;
  p.print_results_ipopt_problem();
  // Numbers carry 17 significant digits, so 0.25 shows 17 decimals but 1.5 only 16. The blanks
  // after each number belong to the format and are compared too.
  EXPECT_EQ(out.transcript(),
            "\n The solution was found.\n\n"
            " The final value of the objective function is   0.25000000000000000     \n\n"
            " The optimal values of X are:\n\n"
            " X  (           1) =    1.5000000000000000     \n"
            " X  (           2) =   -2.0000000000000000     \n");
  out.clear();
  p.status = -2;
  p.print_results_ipopt_problem();
  // Any X line would break this comparison: with an error status the point and the objective are
  // not printed, although both are still set.
  EXPECT_EQ(out.transcript(), "\n An error occoured.\n The error code is           -2\n\n");

  out.clear();
  IPOPT_PROBLEM& quiet = test::listed();
  quiet.print_results = false;
  quiet.solve_ipopt_problem();
  EXPECT_EQ(quiet.status, 0);
  EXPECT_THAT(out.transcript(), Not(HasSubstr("X  (")));
  EXPECT_THAT(out.transcript(), Not(HasSubstr("The solution")));
}

// ---- Time-repeated solve -------------------------------------------------------------

// The demonstration, recording the time of each solve.
class TimedProblem : public RecordingOptions {
 public:
  std::vector<double> solved_at;
  void solve_once_ipopt_problem() override {
    // Noted before the base class solves, so the vector shows the time the step was moved to.
    // time() is dereferenced without a check, so a time must have been set.
    solved_at.push_back(*time());
    IPOPT_PROBLEM::solve_once_ipopt_problem();
    EXPECT_EQ(status, 0);
  }
};

TEST(IpoptSolveInTime, StepsHooksAndTimes) {
  struct Case {
    const char* name;
    bool host;
    double t, t_end, dt;
    // The time moves on before each solve, and a step is taken while the time is not past the end.
    // From 0 to 2 by 1 the solves are at 1, 2 and 3: the step from 2 is still allowed and ends
    // beyond the end time.
    std::vector<double> solves;
    // The step numbers the host is told; the first step has number 2.
    std::vector<std::int32_t> hooks;
    double final_t;
  };
  const Case cases[] = {
      {"host, 0 to 2 by 1", true, 0.0, 2.0, 1.0, {1.0, 2.0, 3.0}, {2, 3, 4}, 3.0},
      {"own times, 0 to 2 by 1", false, 0.0, 2.0, 1.0, {1.0, 2.0, 3.0}, {}, 3.0},
      {"end before the start", true, 5.0, 2.0, 1.0, {}, {}, 5.0},
      {"end at the start: one step", false, 1.0, 1.0, 0.5, {1.5}, {}, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::HookMesh mesh;
    TimedProblem& p = test::listed<TimedProblem>();
    p.pass_on = true;
    p.print_results = false;
    // The step belongs to the problem in either case. With a host, the time and the end time come
    // from the host, and the advanced time is written back to it.
    p.set_time_step(c.dt);
    if (c.host) {
      p.set_host(&mesh);
      mesh.current_time = c.t;
      mesh.end_time = c.t_end;
    } else {
      p.set_time(c.t);
      p.set_end_time(c.t_end);
    }
    p.solve_in_time_ipopt_problem();
    EXPECT_EQ(p.solved_at, c.solves);
    EXPECT_EQ(mesh.steps, c.hooks);
    if (c.host) {
      EXPECT_EQ(mesh.step_times, c.solves);
      EXPECT_EQ(mesh.current_time, c.final_t);
    }
    EXPECT_EQ(*p.time(), c.final_t);
    // A solve leaves g near 25 and 40, so zeros here mean that the constraint values were reset
    // after it. Where no step was taken there is nothing to tell apart.
    if (!c.solves.empty()) {
      EXPECT_THAT(p.g, ElementsAre(0.0, 0.0));
    }
  }
}

TEST(IpoptSolveInTime, RefusesTimesThatWouldNeverEnd) {
  struct Case {
    const char* name;
    // An empty optional means the setter is not called at all, which is a different refusal from a
    // value that was set but cannot be used.
    std::optional<double> t, t_end, dt;
    const char* message;
  };
  const double inf = INFINITY, nan = NAN;
  // In the last case the step is positive and finite but has no effect: neighbouring doubles near
  // 1e20 are 16384 apart, so 1e20 + 1 is 1e20 again and the loop would stand still.
  const Case cases[] = {
      {"no step", 0.0, 2.0, std::nullopt, "needs a time step"},
      {"zero step", 0.0, 2.0, 0.0, "positive finite time step"},
      {"negative step", 0.0, 2.0, -1.0, "positive finite time step"},
      {"step not a number", 0.0, 2.0, nan, "positive finite time step"},
      {"infinite step", 0.0, 2.0, inf, "positive finite time step"},
      {"no time", std::nullopt, 2.0, 1.0, "needs a time and an end time"},
      {"no end time", 0.0, std::nullopt, 1.0, "needs a time and an end time"},
      {"infinite end", 0.0, inf, 1.0, "finite times"},
      {"time not a number", nan, 2.0, 1.0, "finite times"},
      {"step lost in the time", 1e20, 2e20, 1.0, "too small to advance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimedProblem& p = test::listed<TimedProblem>();
    p.print_results = false;
    if (c.t) p.set_time(*c.t);
    if (c.t_end) p.set_end_time(*c.t_end);
    if (c.dt) p.set_time_step(*c.dt);
    try {
      p.solve_over_time_ipopt_problem();
      ADD_FAILURE() << "accepted";
    } catch (const ArgumentError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
    // The times are checked before the first solve, not when the loop runs into trouble.
    EXPECT_TRUE(p.solved_at.empty());
  }
}

TEST(IpoptSolveInTime, WarmStartAfterTheFirstSolve) {
  TimedProblem& p = test::listed<TimedProblem>();
  p.pass_on = true;
  p.print_results = false;
  p.warm_start_after_first = true;
  p.set_time(0.0);
  p.set_end_time(2.0);
  p.set_time_step(1.0);
  p.solve_in_time_ipopt_problem();
  std::vector<std::string> warm;
  for (const std::string& a : p.asked) {
    // rfind with position 0 tests for the prefix, which is 22 characters long, so substr(22)
    // leaves the bare "yes" or "no".
    if (a.rfind("warm_start_init_point=", 0) == 0) warm.push_back(a.substr(22));
  }
  // The list set before the first solve, then again after each solve.
  EXPECT_THAT(warm, ElementsAre("no", "yes", "yes", "yes"));
  EXPECT_EQ(p.solved_at.size(), 3u);
  EXPECT_TRUE(p.warm_start);
}

}  // namespace
}  // namespace vorozo
