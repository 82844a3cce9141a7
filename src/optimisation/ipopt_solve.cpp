// Ipopt's side of IPOPT_PROBLEM: the handle, the option list, the solve
// sequences, the report, and the callbacks through which Ipopt asks for
// values. Ipopt is reached through its C interface only.
#include <IpStdCInterface.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/internal_helpers.hpp"
#include "core/text.hpp"
#include "mesh/mesh_gen.hpp"
#include "optimisation/ipopt_callbacks.hpp"
#include "optimisation/ipopt_problem.hpp"
#include "optimisation/problem_definition.hpp"
#include "optimisation/problem_list.hpp"

static_assert(std::is_same_v<Index, int> && std::is_same_v<Number, double> &&
                  std::is_same_v<Bool, int> && std::is_same_v<UserDataPtr, void*>,
              "the callbacks spell Ipopt's C types as int, double and void*");

namespace vorozo {

// ---- Linear solver ---------------------------------------------------------------

std::string ipopt_linear_solver(std::string_view name) {
  // Trailing blanks and case are ignored for the comparison, but a name that passes keeps its own
  // case: "MA57  " gives "mumps", while "Mumps " gives "Mumps".
  const std::string trimmed(trim_trailing_blanks(name));
  const std::string lower = to_lower(trimmed);
  static constexpr const char* unavailable[] = {"ma27", "ma57", "ma77", "ma86", "ma97", "pardiso"};
  for (const char* solver : unavailable) {
    if (lower == solver) return "mumps";
  }
  return trimmed;
}

namespace {

using detail::extent;

// One flag for the whole process: the first replaced solver prints the notice, and later problems,
// on whatever thread, stay silent.
std::atomic<bool> solver_substitution_noted{false};

// Ipopt's option adders take char*: they get copies.
std::vector<char> c_text(const std::string& text) {
  // The + 1 takes in the terminating zero that C code reads up to, so "yes" becomes four chars.
  // The caller has to keep the vector alive until the Ipopt call returns.
  return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1);
}

}  // namespace

// ---- Handle and options -------------------------------------------------------------

void IPOPT_PROBLEM::HandleDeleter::operator()(IpoptProblemInfo* handle) const noexcept {
  FreeIpoptProblem(handle);
}

// Ipopt gets bare pointers and counts and cannot notice a short array itself. The lengths are
// therefore compared with n, m and the entry counts first, and the contents are read only
// afterwards; the first mismatch throws.
void IPOPT_PROBLEM::check_structure() const {
  // A problem without variables gets no handle from Ipopt; there is
  // nothing else to check.
  if (n < 1) return;
  auto fail = [&](const std::string& what) { throw Error(name() + ": " + what); };
  const std::size_t nn = extent(n);
  const std::size_t mm = extent(m);
  if (index_style != 1) fail("the index arrays count from 1 (index_style 1)");
  if (m < 0 || x.size() != nn || x_lower.size() != nn || x_upper.size() != nn ||
      gradient.size() != nn || g.size() != mm || g_lower.size() != mm || g_upper.size() != mm ||
      lambda.size() != mm) {
    fail("its vectors do not hold " + std::to_string(n) + " variables and " + std::to_string(m) +
         " constraints");
  }
  const std::size_t jc = extent(jac_count);
  if (jac_count < 0 || jac_values.size() != jc || jac_entries.size() != jc ||
      jac_output_position.size() != jc || jac_row_start.size() != mm + 1) {
    fail("its Jacobian arrays do not match jac_count " + std::to_string(jac_count));
  }
  // Row starts count from 1 and carry one extra element as the end mark. With m = 2 and jac_count
  // = 5, {1, 4, 6} gives row 1 the entries 1..3 and row 2 the entries 4..5; a row without entries
  // repeats its start.
  if (jac_row_start[0] != 1 || jac_row_start[mm] != jac_count + 1) {
    fail("its Jacobian rows do not cover entries 1.." + std::to_string(jac_count));
  }
  for (std::size_t j = 0; j < mm; ++j) {
    if (jac_row_start[j + 1] < jac_row_start[j]) fail("its Jacobian rows go backwards");
    for (std::size_t k = extent(jac_row_start[j] - 1); k < extent(jac_row_start[j + 1] - 1); ++k) {
      const auto [variable, constraint] = jac_entries[k];
      if (variable < 1 || variable > n || constraint != static_cast<std::int32_t>(j) + 1) {
        fail("Jacobian entry " + std::to_string(k + 1) + " is not in row " + std::to_string(j + 1) +
             " with a variable in 1.." + std::to_string(n));
      }
    }
  }
  for (std::int32_t position : jac_output_position) {
    if (position < 1 || position > jac_count) fail("a Jacobian output position is out of range");
  }
  const std::size_t hc = extent(hess_count);
  const std::size_t cc = extent(contribution_count);
  if (hess_count < 0 || contribution_count < 0 || hess_entries.size() != hc ||
      contribution_values.size() != cc || contribution_entry.size() != cc ||
      contribution_start.size() != mm + 1) {
    fail("its Hessian arrays do not match hess_count " + std::to_string(hess_count) +
         " and contribution_count " + std::to_string(contribution_count));
  }
  // The Hessian is symmetric and Ipopt wants one triangle of it, so an off-diagonal pair is listed
  // in one order only: (2, 3) passes and (3, 2) is refused.
  for (const auto& [row, column] : hess_entries) {
    if (row < 1 || row > column || column > n) fail("a Hessian entry is not a pair r <= c in 1..n");
  }
  // Unlike the Jacobian's rows, the first start may lie above 1. With m = 1 and five
  // contributions, {3, 6} gives the constraint 3..5 and leaves 1..2 ahead of its range.
  if (contribution_start[0] < 1 || contribution_start[mm] != contribution_count + 1) {
    fail("its Hessian contributions do not end at " + std::to_string(contribution_count));
  }
  for (std::size_t j = 0; j < mm; ++j) {
    if (contribution_start[j + 1] < contribution_start[j]) {
      fail("its Hessian contributions go backwards");
    }
  }
  for (std::int32_t e : contribution_entry) {
    if (e < 1 || e > hess_count) fail("a Hessian contribution's entry is out of range");
  }
  // The evaluation of a general definition reads FUNC's ten derivatives.
  if (definition != nullptr && definition->kind == PROBLEM_DEFINITION::kGeneral &&
      n > kAdVariables) {
    fail("a general definition has at most 10 variables");
  }
}

// Both checks run before the old handle is dropped, so a refused problem keeps the handle it had.
// Ipopt copies the bounds here; changing x_lower or x_upper later does not reach this handle.
// Options live on the handle too, so they must be set again after each call.
void IPOPT_PROBLEM::create_ipopt_problem() {
  check_structure();
  check_bounds();
  // Freed before the new one is made: if creation fails, handle_ is empty, and the option adders
  // and run_solver throw instead of working with a stale problem.
  handle_.reset();
  IpoptProblem handle =
      CreateIpoptProblem(n, x_lower.data(), x_upper.data(), m, g_lower.data(), g_upper.data(),
                         jac_count, hess_count, index_style, &ipopt_eval_f, &ipopt_eval_g,
                         &ipopt_eval_grad_f, &ipopt_eval_jac_g, &ipopt_eval_hess);
  if (handle == nullptr) {
    console().write_line("Error creating an Ipopt Problem handle.");
    throw Error(name() + ": Error creating an Ipopt Problem handle.");
  }
  handle_.reset(handle);
  // Gives Ipopt a place to stop at each iteration once a callback has failed.
  SetIntermediateCallback(handle, &ipopt_intermediate);
}

// A missing handle throws, since that is a wrong order of calls, while an option Ipopt refuses
// only returns false and leaves the decision to the caller. The two adders below follow the same
// rule.
bool IPOPT_PROBLEM::add_text_option(const std::string& keyword, const std::string& value) {
  if (!handle_) throw Error(name() + ": no Ipopt handle to set option " + keyword + " on");
  std::vector<char> k = c_text(keyword);
  std::vector<char> v = c_text(value);
  return AddIpoptStrOption(handle_.get(), k.data(), v.data()) != 0;
}

bool IPOPT_PROBLEM::add_number_option(const std::string& keyword, double value) {
  if (!handle_) throw Error(name() + ": no Ipopt handle to set option " + keyword + " on");
  std::vector<char> k = c_text(keyword);
  return AddIpoptNumOption(handle_.get(), k.data(), value) != 0;
}

bool IPOPT_PROBLEM::add_integer_option(const std::string& keyword, std::int32_t value) {
  if (!handle_) throw Error(name() + ": no Ipopt handle to set option " + keyword + " on");
  std::vector<char> k = c_text(keyword);
  return AddIpoptIntOption(handle_.get(), k.data(), value) != 0;
}

void IPOPT_PROBLEM::set_options_ipopt_problem() {
  const std::string member(trim_trailing_blanks(linear_solver));
  const std::string solver = ipopt_linear_solver(member);
  // Both names are already trimmed, so they differ only after a real replacement. The flag is
  // exchanged last, so a problem that keeps its solver does not use up the notice.
  if (solver != member && !solver_substitution_noted.exchange(true)) {
    console().write_line("The linear solver " + member +
                         " is not available with this Ipopt: mumps is used instead.");
  }
  enum class Kind { text, number, integer };
  struct Option {
    const char* keyword;
    Kind kind;
    std::string text;
    double number;
  };
  // The order matters because a refused number ends the list. The small push and frac values let
  // Ipopt start close to the bounds instead of moving the point well inside. acceptable_tol equals
  // tol, so Ipopt's early stop at an acceptable point gets no looser overall error. Integers
  // travel in the double field and are cast back when set.
  const Option options[] = {
      {"linear_solver", Kind::text, solver, 0.0},
      {"warm_start_init_point", Kind::text, warm_start ? "yes" : "no", 0.0},
      {"warm_start_bound_frac", Kind::number, "", 1e-7},
      {"warm_start_bound_push", Kind::number, "", 1e-7},
      {"warm_start_slack_bound_frac", Kind::number, "", 1e-4},
      {"warm_start_slack_bound_push", Kind::number, "", 1e-4},
      {"print_timing_statistics", Kind::text, "yes", 0.0},
      {"mu_init", Kind::number, "", mu_init},
      {"file_print_level", Kind::integer, "", 5.0},
      {"bound_frac", Kind::number, "", 1e-7},
      {"bound_push", Kind::number, "", 1e-7},
      {"constr_viol_tol", Kind::number, "", 1e-9},
      {"acceptable_tol", Kind::number, "", 1e-9},
      {"tol", Kind::number, "", 1e-9},
  };
  for (const Option& option : options) {
    switch (option.kind) {
      case Kind::text:
        if (!add_text_option(option.keyword, option.text)) {
          throw Error(name() + ": Ipopt refused the option " + option.keyword + " = \"" +
                      option.text + "\"");
        }
        break;
      case Kind::number:
      case Kind::integer: {
        const bool accepted =
            option.kind == Kind::number
                ? add_number_option(option.keyword, option.number)
                : add_integer_option(option.keyword, static_cast<std::int32_t>(option.number));
        // A refused number ends the list; the run goes on.
        if (!accepted) {
          // If mu_init is refused, for example, the six options after it, from file_print_level to
          // tol, stay as they were on the handle. A refused text option throws instead.
          console().write_line("Error setting an option");
          return;
        }
        break;
      }
    }
  }
}

// ---- Solves -------------------------------------------------------------------------

IPOPT_PROBLEM& IPOPT_PROBLEM::listed_problem() {
  // The callbacks find their problem by list position, not by address. If another problem stood at
  // that position, they would evaluate that one while Ipopt wrote its results into the arrays of
  // this one.
  const std::int32_t index = int_data.empty() ? 0 : int_data[0];
  if (problem_list().problem_at(index) != this) {
    throw Error(name() + ": the problem list does not hold it at position " +
                std::to_string(index) + ", where Ipopt's callbacks would look for it");
  }
  return *this;
}

void IPOPT_PROBLEM::check_bounds() const {
  // Ipopt answers these with a bare status and no word of the variable.
  for (std::size_t i = 0; i < x_lower.size() && i < x_upper.size(); ++i) {
    const std::string variable = "variable " + std::to_string(i + 1);
    // Tested first, because the comparison below is false for a NaN and would let it pass.
    // Infinite bounds are accepted here, and equal bounds such as 2 and 2 also pass.
    if (std::isnan(x_lower[i]) || std::isnan(x_upper[i])) {
      throw ArgumentError(name() + ": a bound of " + variable + " is not a number");
    }
    if (x_lower[i] > x_upper[i]) {
      throw ArgumentError(name() + ": the lower bound of " + variable + " (" +
                          std::to_string(x_lower[i]) + ") is above its upper bound (" +
                          std::to_string(x_upper[i]) + ")");
    }
  }
}

void IPOPT_PROBLEM::check_start() const {
  for (std::size_t i = 0; i < x.size(); ++i) {
    // Infinity is refused here as well as NaN, although the bounds may be infinite: the functions
    // are evaluated at this very point.
    if (std::isfinite(x[i])) continue;
    throw ArgumentError(name() + ": the start point of variable " + std::to_string(i + 1) +
                        " is not finite (" + std::to_string(x[i]) + ")");
  }
}

void IPOPT_PROBLEM::run_solver() {
  IPOPT_PROBLEM& self = listed_problem();
  if (!handle_) throw Error(name() + ": no Ipopt handle (create_ipopt_problem first)");
  // What Ipopt reads and writes through these arrays.
  const std::size_t nn = extent(n);
  // The lengths are tested again because the vectors may have changed since the handle was made,
  // and Ipopt relies on the n and m it was given then.
  const std::size_t mm = extent(m);
  if (x.size() != nn || g.size() != mm || lambda.size() != mm || x_lower.size() != nn ||
      x_upper.size() != nn) {
    throw Error(name() + ": its vectors do not hold " + std::to_string(n) + " variables and " +
                std::to_string(m) + " constraints");
  }
  check_start();
  // Evaluates the start point before Ipopt runs, outside the callbacks, so a failure here throws
  // straight to the caller. Any error left over from earlier callbacks is then discarded;
  // otherwise guarded would refuse the first callback of this solve.
  self.set_point_ipopt_problem(x);
  self.evaluate_ipopt_problem();
  self.get_constraints_ipopt_problem(g);
  (void)take_callback_error();
  // The last two arrays are Ipopt's slots for the bound multipliers, so after the solve x_lower
  // and x_upper hold multipliers, not bounds. A warm start reads them back together with lambda.
  // This is why check_bounds belongs to the creation of the handle and not here.
  status = IpoptSolve(handle_.get(), x.data(), g.data(), &objective, lambda.data(), x_lower.data(),
                      x_upper.data(), callback_user_data());
  // Exceptions must not cross Ipopt's C interface, so the first one from a callback is kept and
  // thrown again here. status has already been stored by then.
  if (std::exception_ptr error = take_callback_error()) std::rethrow_exception(error);
}

void IPOPT_PROBLEM::solve_once_ipopt_problem() {
  check_host();
  run_solver();
}

void IPOPT_PROBLEM::solve_over_time_ipopt_problem() {
  check_host();
  auto refuse = [&](const std::string& what) {
    throw ArgumentError(name() + ": the time-repeated solve " + what);
  };
  const std::optional<double> dt = time_step_;
  const std::optional<double> t0 = time();
  const std::optional<double> t_end = end_time();
  if (!dt) refuse("needs a time step (set_time_step)");
  if (!t0 || !t_end) refuse("needs a time and an end time (set_time, set_end_time)");
  if (!std::isfinite(*dt) || *dt <= 0.0) {
    refuse("needs a positive finite time step, not " + std::to_string(*dt));
  }
  if (!std::isfinite(*t0) || !std::isfinite(*t_end)) refuse("needs finite times");
  // A step too small to move the time would repeat forever.
  if (!(*t0 + *dt > *t0) || !(*t_end + *dt > *t_end)) {
    refuse("has a time step too small to advance the time");
  }
  // An end before the start solves nothing, while equal times still give one solve, as the loop
  // tests its condition at the bottom.
  if (*t_end < *t0) return;

  // With a host its times are read and written anew at every step: a hook
  // may change them, or destroy the mesh (which the next access reports).
  auto current = [&]() -> double& {
    if (MESH_GEN* mesh = live_host()) return mesh->current_time;
    return *own_time_;
  };
  auto end = [&]() -> double {
    if (const MESH_GEN* mesh = live_host()) return mesh->end_time;
    return *own_end_time_;
  };
  std::int32_t step = 1;
  do {
    // The time moves before the solve, so the start time itself is not solved. From 0 to 1 with a
    // step of 0.5, and no hook changing the times, the solves run at 0.5, 1.0 and 1.5, since 1 >=
    // 1.0 still repeats. A nonzero status does not end the loop.
    current() += *dt;
    solve_once_ipopt_problem();
    std::fill(g.begin(), g.end(), 0.0);
    // Options reach Ipopt only through the handle, so changing warm_start has no effect until the
    // list is set again. The next step then starts from the x and multipliers just found. The flag
    // stays true after the loop.
    if (warm_start_after_first) {
      warm_start = true;
      set_options_ipopt_problem();
    }
    ++step;
    // The counter has already moved on: the hook gets 2 after the first solve.
    after_step_ipopt_problem(step);
  } while (end() >= current());
}

void IPOPT_PROBLEM::after_step_ipopt_problem(std::int32_t step) {
  if (MESH_GEN* mesh = live_host()) mesh->optimisation_hook_41(step);
}

// The order is fixed: the problem's data must be in place before the handle is made from it, the
// options need that handle, and the solve needs both. The variant over time below differs only in
// its solve.
void IPOPT_PROBLEM::solve_ipopt_problem() {
  check_host();
  init_ipopt_problem();
  create_ipopt_problem();
  set_options_ipopt_problem();
  solve_once_ipopt_problem();
  if (print_results) print_results_ipopt_problem();
}

void IPOPT_PROBLEM::solve_in_time_ipopt_problem() {
  check_host();
  init_ipopt_problem();
  create_ipopt_problem();
  set_options_ipopt_problem();
  solve_over_time_ipopt_problem();
  if (print_results) print_results_ipopt_problem();
}

void IPOPT_PROBLEM::print_results_ipopt_problem() {
  Console& out = console();
  // Only Ipopt's 0 counts as solved. Its 1, solved to an acceptable level, also goes to the error
  // branch and is printed as a code.
  if (status == 0) {
    out.write_line("");
    out.write_line(ftn::list_record("The solution was found."));
    out.write_line("");
    out.write_line(ftn::list_record("The final value of the objective function is ", objective));
    out.write_line("");
    out.write_line(ftn::list_record("The optimal values of X are:"));
    out.write_line("");
    const std::size_t count = std::min(x.size(), extent(n));
    for (std::size_t i = 0; i < count; ++i) {
      out.write_line(ftn::list_record("X  (", static_cast<std::int32_t>(i + 1), ") = ", x[i]));
    }
  } else {
    out.write_line("");
    out.write_line(ftn::list_record("An error occoured."));
    out.write_line(ftn::list_record("The error code is ", status));
    out.write_line("");
  }
}

// ---- Callbacks ------------------------------------------------------------------------

namespace {

// Kept per thread, so solves on different threads do not see each other's failures.
thread_local std::exception_ptr pending_callback_error;

// user_data points to a list position, not to the problem. Looking it up at each callback turns a
// problem that has left the list into an error. A null pointer is looked up as position 0.
IPOPT_PROBLEM& problem_of(void* user_data) {
  const std::int32_t index =
      user_data != nullptr ? *static_cast<const std::int32_t*>(user_data) : 0;
  IPOPT_PROBLEM* problem = problem_list().problem_at(index);
  if (problem == nullptr) {
    throw Error("Ipopt called back for optimisation problem " + std::to_string(index) +
                ", which the problem list does not hold");
  }
  return *problem;
}

// Runs one callback's work: false for Ipopt, and the error kept, when it
// throws or when an earlier callback already failed.
template <class Work>
int guarded(Work&& work) noexcept {
  // After the first failure no more work is done, so the error reported is the original one and
  // not a consequence of it.
  if (pending_callback_error) return FALSE;
  try {
    work();
    return TRUE;
  } catch (...) {
    pending_callback_error = std::current_exception();
    return FALSE;
  }
}

void evaluate_at(IPOPT_PROBLEM& problem, int n, const double* x) {
  // Tested before the span is built, since the span trusts n for the length of x.
  if (n != problem.n || x == nullptr) {
    throw Error(problem.name() + ": Ipopt asked at a point of " + std::to_string(n) +
                " variables for a problem of " + std::to_string(problem.n));
  }
  problem.set_point_ipopt_problem(std::span<const double>(x, extent(n)));
  problem.evaluate_ipopt_problem();
}

// Evaluates only when x is not the point of the last evaluation (without
// a point, the last evaluation answers).
void answer_at(IPOPT_PROBLEM& problem, int n, const double* x) {
  // The count is compared first because evaluated_at gets a bare pointer and cannot know its
  // length; a wrong n goes to evaluate_at, which throws.
  if (x != nullptr && (n != problem.n || !problem.evaluated_at(x))) evaluate_at(problem, n, x);
}

}  // namespace

// Reading also clears, so an error is thrown once and does not spill into the next solve on this
// thread.
std::exception_ptr take_callback_error() noexcept {
  std::exception_ptr error = pending_callback_error;
  pending_callback_error = nullptr;
  return error;
}

int ipopt_eval_f(int n, double* x, int /*new_x*/, double* objective, void* user_data) noexcept {
  return guarded([&] {
    IPOPT_PROBLEM& problem = problem_of(user_data);
    // With constraints, ipopt_eval_g evaluates at every call, and the objective can reuse that
    // evaluation when the point is the same. Without constraints each request for the objective
    // evaluates anew.
    if (problem.m == 0) {
      evaluate_at(problem, n, x);
    } else {
      answer_at(problem, n, x);
    }
    *objective = problem.get_objective_ipopt_problem();
  });
}

int ipopt_eval_grad_f(int n, double* x, int /*new_x*/, double* gradient, void* user_data) noexcept {
  return guarded([&] {
    IPOPT_PROBLEM& problem = problem_of(user_data);
    // Ipopt's new_x flag is ignored throughout; the stored point is compared with x instead, so
    // the order in which Ipopt asks for values does not matter.
    answer_at(problem, n, x);
    problem.get_gradient_ipopt_problem(std::span<double>(gradient, extent(n)));
  });
}

int ipopt_eval_g(int n, double* x, int /*new_x*/, int m, double* g, void* user_data) noexcept {
  return guarded([&] {
    IPOPT_PROBLEM& problem = problem_of(user_data);
    evaluate_at(problem, n, x);
    problem.get_constraints_ipopt_problem(std::span<double>(g, extent(m)));
  });
}

int ipopt_eval_jac_g(int n, double* x, int /*new_x*/, int /*m*/, int entries, int* rows,
                     int* columns, double* values, void* user_data) noexcept {
  return guarded([&] {
    IPOPT_PROBLEM& problem = problem_of(user_data);
    const std::size_t count = extent(entries);
    // Null values mean that Ipopt wants only the positions of the entries, so nothing is
    // evaluated. Columns are passed before rows, matching the (variable, constraint) order of
    // jac_entries; swapping them would transpose the Jacobian. The Hessian call below passes rows
    // first.
    if (values == nullptr) {
      problem.get_jacobian_ipopt_problem({}, std::span<std::int32_t>(columns, count),
                                         std::span<std::int32_t>(rows, count), 0);
      return;
    }
    answer_at(problem, n, x);
    problem.get_jacobian_ipopt_problem(std::span<double>(values, count), {}, {}, 1);
  });
}

int ipopt_eval_hess(int n, double* x, int /*new_x*/, double objective_factor, int m,
                    double* multipliers, int /*new_multipliers*/, int entries, int* rows,
                    int* columns, double* values, void* user_data) noexcept {
  return guarded([&] {
    IPOPT_PROBLEM& problem = problem_of(user_data);
    const std::size_t count = extent(entries);
    if (values == nullptr) {
      problem.get_hessian_ipopt_problem({}, {}, objective_factor,
                                        std::span<std::int32_t>(rows, count),
                                        std::span<std::int32_t>(columns, count), 0);
      return;
    }
    // Ipopt may ask again at the same point with other multipliers. The evaluation is then reused,
    // and the new multipliers and objective factor go in with the call below.
    answer_at(problem, n, x);
    problem.get_hessian_ipopt_problem(std::span<double>(values, count),
                                      std::span<const double>(multipliers, extent(m)),
                                      objective_factor, {}, {}, 1);
  });
}

int ipopt_intermediate(int /*mode*/, int /*iteration*/, double /*objective*/,
                       double /*primal_infeasibility*/, double /*dual_infeasibility*/,
                       double /*mu*/, double /*step_norm*/, double /*regularization*/,
                       double /*dual_step*/, double /*primal_step*/, int /*line_search_trials*/,
                       void* /*user_data*/) noexcept {
  // A FALSE from an evaluation callback need not end the solve, as Ipopt may try a shorter step. A
  // FALSE from here does, and run_solver then throws the kept error.
  return pending_callback_error ? FALSE : TRUE;
}

}  // namespace vorozo
