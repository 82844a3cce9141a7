// The numerical settings of a finite-volume model, carried out of a mesh and
// back as one record. The parameter-file keys are noted beside each field.
#pragma once

#include <array>
#include <cstdint>

namespace vorozo {

struct MODEL_PARAMETERS_FV {
  std::int32_t max_iterations = 0;  // "Maximum iteration"
  std::int32_t write_type = 0;      // "Write type": 1 by iterations, 2 by time
  std::int32_t rk_model = 0;        // "RK model": Runge-Kutta stages, 1 to 3
  std::int8_t reconstruction = 0;   // "Reconstruction": 1 constant, 2 linear
  std::int8_t limiter = 0;          // "Limiteur": 0 to 7
  double max_time = 0.0;            // "Maximum time", seconds
  double write_frequency = 0.0;     // "Write frequency": iterations or seconds
  // "RK Coeff (2)", "RK Coeff (3)": the first rk_model are meaningful.
  std::array<double, 3> rk_coefficients{};
  double courant_number = 0.0;       // "Courant Number"
  double max_froude = 0.0;           // "Maximum Froude"
  bool local_time_stepping = false;  // "Local time_stepping"
};

}  // namespace vorozo
