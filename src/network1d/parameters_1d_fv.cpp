#include <algorithm>
#include <string>

#include "core/error.hpp"
#include "core/text.hpp"
#include "network1d/mesh_1d_fv.hpp"

namespace vorozo {

void MESH_1D_FV::default_parameters_1d_fv() {
  end_time = 10.0;
  write_frequency = 1.0;
  max_iterations = 10;
  write_type = 1;
  round_time = 0.0;
  local_time_stepping = false;
  current_time = 0.0;
  reconstruction = 1;
  limiter = 7;
  limiter_tolerance = 0.0;
  rk_stages = 2;
  rk_coefficients = {0.5, 0.0, 0.0};
  rk_coefficients[1] = 1.0 - rk_coefficients[0];
  friction_law = 3;
  border_update_flag = 1;
  verbose = true;
  courant_number = 0.25;
  max_froude = 20.0;
  // Made anew: a second call would otherwise write every group twice.
  default_parameters.init_groups();
  parameters_catalogue_1d_fv(default_parameters);
}

void MESH_1D_FV::parameters_catalogue_1d_fv(DYNAMIC_LIST_OF_GROUP& set) const {
  set.add_group("Time");
  set.add_integer_param_group(max_iterations, "Maximum iteration", "Number of iterations (integer)",
                              "Time");
  set.add_double_param_group(end_time, "Maximum time", "Time of simulation (double, seconds)",
                             "Time");
  set.add_double_param_group(round_time, "Round Time", "Forced time interval (double)", "Time");
  set.add_integer_param_group(0, "Local time_stepping",
                              "Local time stepping - 0 = .false., 1 = .true. (integer)", "Time");
  set.add_double_param_group(current_time, "Start Time", "Starting time (double)", "Time");
  set.add_group("Results");
  set.add_double_param_group(write_frequency, "Write frequency",
                             "Writing interval (integer or double)", "Results");
  set.add_integer_param_group(write_type, "Write type",
                              "Testing type - iterations = 1, time = 2 (integer)", "Results");
  set.add_group("Spatial scheme");
  set.add_integer1_param_group(reconstruction, "Reconstruction",
                               "Reconstruction method - constant = 1, linear = 2 (integer)",
                               "Spatial scheme");
  set.add_integer1_param_group(
      limiter, "Limiteur", "Type de limitation des reconstruction en lineaire", "Spatial scheme");
  set.add_double_param_group(limiter_tolerance, "Reconstruction limiter tolerence",
                             "Tolerence de limiteur en reconstruction lineaire", "Spatial scheme");
  set.add_group("Temporal scheme");
  set.add_integer_param_group(
      rk_stages, "RK model",
      "Runge-Kutta scheme - 1, 2 or 3 (integer) - (n-1) coefficients to provide",
      "Temporal scheme");
  set.add_double_param_group(rk_coefficients.size() > 1 ? rk_coefficients[1] : 0.0, "RK Coeff (2)",
                             "Second coefficient (double)", "Temporal scheme");
  set.add_double_param_group(courant_number, "Courant Number",
                             "Limitation of the time step through the Courant number (double)",
                             "Temporal scheme");
  set.add_group("Limitations");
  set.add_double_param_group(max_froude, "Maximum Froude",
                             "Limitation of the results through the Froude number (double)",
                             "Limitations");
  set.add_group("Source Terms");
  set.add_integer1_param_group(
      friction_law, "Friction Law",
      "Friction law - Bazin = 1, Colebrook = 2, Manning = 3, Barr-Bathurst = 4", "Source Terms");
  set.add_group("Verbosity");
  set.add_integer_param_group(0, "Code Verbosity",
                              "Verbosity of the computation - 1 = .true. , 0 = .false. (integer)",
                              "Verbosity");
  set.add_group("Initialisation");
  set.add_integer_param_group(0, "Steady_state",
                              "Init from a steady state - 1 = .true. , 0 = .false. (integer)",
                              "Initialisation");
  set.write_param_file(std::string(trim_blanks(simulation_stem)) + ".param.default");
}

void MESH_1D_FV::get_model_parameters_1d_fv(MODEL_PARAMETERS_FV& record) const {
  record.max_iterations = max_iterations;
  record.write_type = write_type;
  record.rk_model = rk_stages;
  record.reconstruction = reconstruction;
  record.limiter = limiter;
  record.max_time = end_time;
  record.write_frequency = write_frequency;
  const std::size_t copied = std::min({static_cast<std::size_t>(std::max(rk_stages, 0)),
                                       record.rk_coefficients.size(), rk_coefficients.size()});
  std::copy_n(rk_coefficients.begin(), copied, record.rk_coefficients.begin());
  record.courant_number = courant_number;
  record.max_froude = max_froude;
  record.local_time_stepping = local_time_stepping;
}

void MESH_1D_FV::set_model_parameters_1d_fv(const MODEL_PARAMETERS_FV& record) {
  if (record.rk_model > static_cast<std::int32_t>(record.rk_coefficients.size())) {
    throw ArgumentError("set_model_parameters_1d_fv: " + std::to_string(record.rk_model) +
                        " Runge-Kutta stages, at most 3");
  }
  max_iterations = record.max_iterations;
  write_type = record.write_type;
  rk_stages = record.rk_model;
  reconstruction = record.reconstruction;
  limiter = record.limiter;
  end_time = record.max_time;
  write_frequency = record.write_frequency;
  rk_coefficients.assign(record.rk_coefficients.begin(),
                         record.rk_coefficients.begin() + std::max(record.rk_model, 0));
  courant_number = record.courant_number;
  max_froude = record.max_froude;
  local_time_stepping = record.local_time_stepping;
}

}  // namespace vorozo
