// The callbacks IPOPT_PROBLEM hands to Ipopt, with the types of Ipopt's C
// interface spelt out (Index and Bool are int, Number is double). The user
// data is a problem's callback_user_data(): its first integer is the
// problem's position in problem_list(), where each callback finds it.
//
// Each callback answers at the point Ipopt gives: when that point is not
// the one of the problem's last evaluation, it evaluates there first. The
// constraint callback evaluates at every call, and so does the objective
// callback of a problem without constraints.
//
// An error inside a callback (a problem the list does not hold, a host
// mesh destroyed, a throwing definition) is kept for the thread and the
// callback answers false; from then on every callback answers false at
// once and the intermediate callback asks Ipopt to stop. take_callback_error
// hands the kept error over.
#pragma once

#include <exception>

namespace vorozo {

int ipopt_eval_f(int n, double* x, int new_x, double* objective, void* user_data) noexcept;
int ipopt_eval_grad_f(int n, double* x, int new_x, double* gradient, void* user_data) noexcept;
int ipopt_eval_g(int n, double* x, int new_x, int m, double* g, void* user_data) noexcept;
int ipopt_eval_jac_g(int n, double* x, int new_x, int m, int entries, int* rows, int* columns,
                     double* values, void* user_data) noexcept;
int ipopt_eval_hess(int n, double* x, int new_x, double objective_factor, int m,
                    double* multipliers, int new_multipliers, int entries, int* rows, int* columns,
                    double* values, void* user_data) noexcept;
// Called by Ipopt once an iteration: false (stop) once a callback failed.
int ipopt_intermediate(int mode, int iteration, double objective, double primal_infeasibility,
                       double dual_infeasibility, double mu, double step_norm,
                       double regularization, double dual_step, double primal_step,
                       int line_search_trials, void* user_data) noexcept;

// The error a callback of this thread kept, now cleared; null when none.
std::exception_ptr take_callback_error() noexcept;

}  // namespace vorozo
