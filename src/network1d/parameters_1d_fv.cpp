#include <algorithm>
#include <string>

#include "core/error.hpp"
#include "network1d/mesh_1d_fv.hpp"

namespace vorozo {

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
