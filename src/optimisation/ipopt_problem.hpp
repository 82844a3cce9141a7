// One nonlinear programme solved by Ipopt: minimise f(x) over n variables
// subject to g_lower <= g(x) <= g_upper and x_lower <= x <= x_upper.
//
// The functions come from one of three sources: the built-in demonstration
// (kind 0, analytic), the mesh that created the problem (kinds 1 and -1,
// through its optimisation hooks), or a PROBLEM_DEFINITION whose procedure
// computes them on FUNC values (exact first and second derivatives). The
// problem keeps the values and derivatives of its last evaluation, with the
// sparse structure of the Jacobian and of the per-function Hessians.
//
// Every problem lives in the process-wide problem list (problem_list.hpp);
// its position there is what Ipopt's callbacks receive to find it again.
// Arrays count from 0 here; the indices stored in them (variables,
// constraints, entries, positions) count from 1, as Ipopt is told.
//
// Where this class departs from its plain description:
//  - Every callback answers at the point it is given: one whose point
//    differs bitwise from the last evaluated point evaluates first, so
//    that no stale objective or derivative reaches the solver.
//  - The structure of a general definition is the union of the non-zero
//    patterns at the start point and at two fixed points inside the bounds
//    (see setup_from_definition_ipopt_problem), so that a derivative that
//    merely vanishes at the start point keeps its place.
//  - The host mesh is reached only while it lives: a solve or hook call
//    whose mesh has been destroyed throws Error naming the problem.
//  - Initialisation keeps the linear solver a caller chose rather than
//    setting it back to "ma27 " (the default it starts with).
//  - A polynomial fit (kind 2) is solvable: minimise the sum of squared
//    residuals of its series over the degree + 1 coefficients.
//  - Ipopt here has no HSL or PARDISO solver: those names are handed to it
//    as "mumps" (one console line the first time).
//  - The solver handle is freed when a new one is made and with the problem.
//  - Errors inside a callback do not cross Ipopt: the callback answers
//    false and the solve rethrows the error once Ipopt returns.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "optimisation/ad_value.hpp"

struct IpoptProblemInfo;  // Ipopt's problem handle

namespace vorozo {

class MESH_GEN;
struct PROBLEM_DEFINITION;

// The variable bounds at or beyond which a side counts as open (Ipopt's
// default infinities).
inline constexpr double kIpoptInfinity = 1e19;

// The linear solver handed to Ipopt for the member's name (trailing blanks
// dropped): "mumps" in place of ma27, ma57, ma77, ma86, ma97 and pardiso,
// which this build of Ipopt accepts as names but cannot load.
std::string ipopt_linear_solver(std::string_view name);

class IPOPT_PROBLEM {
 public:
  // Kinds without a definition.
  static constexpr std::int32_t kDemonstration = 0;
  static constexpr std::int32_t kMesh = 1;
  static constexpr std::int32_t kMeshDefault = -1;

  std::int32_t kind = kDemonstration;
  double objective = 0.0;
  FUNC objective_func;  // general definitions
  std::int32_t n = 0;
  std::vector<double> x;  // start point before a solve, solution after it
  std::vector<FUNC> x_func;
  // Bounds of the variables; a solve leaves the bound multipliers in them.
  std::vector<double> x_lower;
  std::vector<double> x_upper;
  std::int32_t m = 0;
  std::vector<double> g;
  std::vector<FUNC> g_func;
  std::vector<double> g_lower;
  std::vector<double> g_upper;
  std::vector<double> gradient;
  // Jacobian entries grouped by constraint row: (variable, constraint).
  std::int32_t jac_count = 0;
  std::vector<double> jac_values;
  std::vector<std::array<std::int32_t, 2>> jac_entries;
  std::vector<std::int32_t> jac_row_start;        // m + 1; the last is jac_count + 1
  std::vector<std::int32_t> jac_output_position;  // where Ipopt receives entry k
  // The Hessian: hess_count distinct entries (smaller variable first), and
  // contribution_count second derivatives of single functions, the
  // objective's first, then constraint 1, 2, ..., each added into its entry.
  std::int32_t contribution_count = 0;
  std::int32_t hess_count = 0;
  std::vector<std::array<std::int32_t, 2>> hess_entries;
  std::vector<double> contribution_values;
  // m + 1: the first contribution of each constraint; the last is
  // contribution_count + 1, and the objective's are 1 .. [0] - 1.
  std::vector<std::int32_t> contribution_start;
  std::vector<std::int32_t> contribution_entry;
  std::vector<double> lambda;  // constraint multipliers
  std::int32_t index_style = 1;
  std::int32_t real_data_size = 1;
  std::int32_t int_data_size = 2;
  std::vector<double> real_data;
  std::vector<std::int32_t> int_data;  // (list_index, list_aux), handed to Ipopt
  std::int32_t status = 0;             // Ipopt's return status of the last solve
  std::int32_t list_index = 0;
  std::int32_t list_aux = 0;
  // 1: the list-wide solve runs the time-repeated solve for this problem.
  std::int32_t repeat_in_time = 0;
  PROBLEM_DEFINITION* definition = nullptr;  // not owned
  bool print_results = true;
  double mu_init = 0.1;
  std::string linear_solver = "ma27 ";
  bool warm_start_after_first = false;
  bool warm_start = false;

  IPOPT_PROBLEM();
  virtual ~IPOPT_PROBLEM();
  IPOPT_PROBLEM(const IPOPT_PROBLEM&) = delete;
  IPOPT_PROBLEM& operator=(const IPOPT_PROBLEM&) = delete;

  // ---- Solve sequences ------------------------------------------------------
  // init, create, options, one solve, and the report when print_results.
  virtual void solve_ipopt_problem();
  // The same with the time-repeated solve.
  virtual void solve_in_time_ipopt_problem();

  // ---- Set-up ------------------------------------------------------------------
  // Sizes, bounds, start point and structure from the definition, the
  // demonstration data or the host's hook. linear_solver keeps what the
  // caller chose. A polynomial fit becomes the least-squares problem of its
  // coefficients (free, no constraints, the dense structure); one without a
  // series of two columns, a definition without a start point, or one whose
  // sizes disagree, is an ArgumentError.
  virtual void init_ipopt_problem();
  // The structure of a general definition: its procedure runs at two fixed
  // points inside the bounds and then at the start point (last, so that
  // objective and g hold its values); every second derivative and every
  // constraint derivative that is not exactly zero at one of them gets its
  // place. Positions are scanned row by row of the packed triangle and the
  // used ones numbered in that order. Variable i of the fixed points sits at
  // the fraction frac(i phi) of its bounds in the first point and
  // frac(i sqrt 2) in the second (equal bounds give their value); with one
  // side open (at or beyond 1e19) at 0.5 + that fraction times
  // max(1, |bound|) inside the other; with both open at +(0.5 + fraction)
  // in the first point and -(0.5 + fraction) in the second.
  virtual void setup_from_definition_ipopt_problem();
  // Mode 1 or 2: the vectors at n and m (zero); mode 2 or 3: the structure
  // arrays at the counts (zero); any other mode: nothing.
  virtual void allocate_arrays_ipopt_problem(std::int32_t mode = 1);
  // The dense structure, with the counts set (m n, n(n+1)/2, (m+1) n(n+1)/2)
  // and the arrays allocated before.
  virtual void set_sparsity_ipopt_problem();
  // Objective, gradient, constraints, Jacobian and Hessian contributions at x.
  virtual void evaluate_ipopt_problem();

  // ---- Ipopt -------------------------------------------------------------------
  // A new handle (the previous one freed). A null handle writes "Error
  // creating an Ipopt Problem handle." and throws Error.
  virtual void create_ipopt_problem();
  // The option list. A refused text option throws Error naming it; a refused
  // number or integer writes "Error setting an option" and passes no further
  // option.
  virtual void set_options_ipopt_problem();
  // Evaluates at x, then one IpoptSolve; status is its return.
  virtual void solve_once_ipopt_problem();
  // Solves at t + dt, t + 2 dt, ... up to the first time beyond the end
  // time; nothing when the end time is before t. See set_time_step.
  virtual void solve_over_time_ipopt_problem();
  // The console report of the last solve.
  virtual void print_results_ipopt_problem();

  // ---- Accessors (values of the last evaluation; none evaluates) ----------------
  // x = point (n values), into x's own storage when it already holds n.
  virtual void set_point_ipopt_problem(std::span<const double> point);
  virtual double get_objective_ipopt_problem() const;
  virtual void get_constraints_ipopt_problem(std::span<double> out) const;
  virtual void get_gradient_ipopt_problem(std::span<double> out) const;
  // task 0: variables[k] and constraints[k] of each entry; otherwise
  // values[jac_output_position[k] - 1] = jac_values[k]. The outputs a task
  // does not use may be empty.
  virtual void get_jacobian_ipopt_problem(std::span<double> values,
                                          std::span<std::int32_t> variables,
                                          std::span<std::int32_t> constraints,
                                          std::int32_t task) const;
  // task 0: the entries' rows and columns; otherwise the Hessian of the
  // Lagrangian objective_factor * f + sum lambda_c g_c on the entries.
  virtual void get_hessian_ipopt_problem(std::span<double> values,
                                         std::span<const double> multipliers,
                                         double objective_factor, std::span<std::int32_t> rows,
                                         std::span<std::int32_t> columns, std::int32_t task) const;
  // After each step of the time-repeated solve: the host's hook 41.
  virtual void after_step_ipopt_problem(std::int32_t step);

  // ---- Links and times -------------------------------------------------------
  // The mesh that created the problem (not owned), null when none; it may
  // have been destroyed since (host_alive tells).
  MESH_GEN* host() const noexcept { return host_; }
  void set_host(MESH_GEN* mesh);
  // No host, or a host that still exists.
  bool host_alive() const noexcept;

  // The time-repeated solve's times. With a host, its current and end times
  // are used (and its current time advanced); these two are the problem's
  // own, used without one. The step is always the problem's. Missing times,
  // times that are not finite, or a step that is not positive, finite and
  // large enough to advance them, are an ArgumentError at the solve.
  void set_time(double t) noexcept { own_time_ = t; }
  void set_end_time(double t_end) noexcept { own_end_time_ = t_end; }
  void set_time_step(double dt) noexcept { time_step_ = dt; }
  // The times in use: the host's or the problem's own.
  std::optional<double> time() const;
  std::optional<double> end_time() const;
  std::optional<double> time_step() const noexcept { return time_step_; }

  // Ipopt's handle, null until created.
  IpoptProblemInfo* solver_handle() const noexcept { return handle_.get(); }
  // The user data handed to IpoptSolve: the address of int_data.
  void* callback_user_data() noexcept { return int_data.data(); }

  // Whether point (n values) is the one of the last evaluation, bit for bit.
  bool evaluated_at(const double* point) const noexcept;

  // "optimisation problem <list_index>", for messages.
  std::string name() const;

 protected:
  // The option adders, one seam for tests: true when Ipopt accepts.
  virtual bool add_text_option(const std::string& keyword, const std::string& value);
  virtual bool add_number_option(const std::string& keyword, double value);
  virtual bool add_integer_option(const std::string& keyword, std::int32_t value);

 private:
  struct HandleDeleter {
    void operator()(IpoptProblemInfo* handle) const noexcept;
  };

  // The host for a hook call: null without one; Error when it has been
  // destroyed.
  MESH_GEN* live_host() const;
  // Error naming the problem when its host has been destroyed.
  void check_host() const;
  // The problem's own entry in the problem list, where the callbacks look.
  IPOPT_PROBLEM& listed_problem();
  // The arrays Ipopt reads and the structure the callbacks index agree with
  // the counts; Error otherwise.
  void check_structure() const;
  void init_demonstration();
  void evaluate_demonstration();
  void init_polynomial_fit();
  void evaluate_polynomial_fit();
  void evaluate_definition();
  // ArgumentError naming the variable for a bound that is not a number or
  // a lower bound above its upper (before the handle is made from them).
  void check_bounds() const;
  // ArgumentError naming the variable for a start value that is not finite.
  void check_start() const;
  // One IpoptSolve at the current x (checked first), evaluated first.
  void run_solver();

  std::unique_ptr<IpoptProblemInfo, HandleDeleter> handle_;
  MESH_GEN* host_ = nullptr;
  std::weak_ptr<const void> host_token_;
  std::optional<double> own_time_;
  std::optional<double> own_end_time_;
  std::optional<double> time_step_;
  std::vector<double> evaluated_point_;
  bool evaluated_ = false;
};

}  // namespace vorozo
