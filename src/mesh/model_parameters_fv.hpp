// The numerical settings of a finite-volume model, carried out of a mesh and
// back as one record. The parameter-file keys are noted beside each field.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "parameters/param_set.hpp"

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

// The time scheme both models run with until a file says otherwise: the
// parameter catalogues and the scenarios start from it.
struct TIME_SCHEME_DEFAULTS_FV {
  std::int8_t reconstruction = 1;  // constant
  std::int8_t limiter = 7;         // Venkatakrishnan's, for a linear reconstruction
  double limiter_tolerance = 0.0;
  std::int32_t rk_stages = 2;  // Heun's
  std::array<double, 3> rk_coefficients{0.5, 0.5, 0.0};
  double courant_number = 0.25;
  double max_froude = 20.0;
  std::int8_t friction_law = 3;  // Manning's
};
inline constexpr TIME_SCHEME_DEFAULTS_FV kTimeSchemeDefaultsFv{};

// A finite-volume mesh's time loop and scheme as its parameter file's
// defaults give them. The mesh kinds share the field names but for the
// Froude cap, which the caller passes.
template <class Mesh>
void set_parameter_defaults_fv(Mesh& m, double& max_froude) {
  m.max_iterations = 10;
  m.end_time = 10.0;
  m.write_frequency = 1.0;
  m.write_type = 1;
  m.round_time = 0.0;
  m.local_time_stepping = false;
  m.current_time = 0.0;
  const TIME_SCHEME_DEFAULTS_FV& scheme = kTimeSchemeDefaultsFv;
  m.reconstruction = scheme.reconstruction;
  m.limiter = scheme.limiter;
  m.limiter_tolerance = scheme.limiter_tolerance;
  m.rk_stages = scheme.rk_stages;
  m.rk_coefficients.assign(scheme.rk_coefficients.begin(), scheme.rk_coefficients.end());
  m.courant_number = scheme.courant_number;
  max_froude = scheme.max_froude;
  m.friction_law = scheme.friction_law;
}

// ---- The Runge-Kutta weights of a file's "Temporal scheme" ----------------
// Both models' parameter files and scenarios read them through these, each
// file in its own form: what one file accepts, another may refuse.

// The stages of a parameter file's "RK model" scheme code and the line its
// reader logs ("" for none): 1, 2 and 3, the variants 21, 22, 311, 312 and
// 313 (each named), any other code of 23 to 299 two stages, above 300
// three; 0 stages for a code no scheme has.
struct RK_SCHEME_CODE_FV {
  std::int32_t stages = 0;
  std::string_view message;
};
RK_SCHEME_CODE_FV rk_scheme_of_code_fv(std::int32_t code);

// A scenario's "RK model" is the number of stages itself.
constexpr bool rk_stages_of_scenario_fv(std::int32_t stages) {
  return stages >= 1 && stages <= 3;
}

// Whether "RK Coeff (3)" is read with two stages as well (its weight then
// 0), so that the file may hold it, or only with three.
enum class RkThirdCoefficientFv : std::uint8_t { kWithTwoOrThreeStages, kWithThreeStages };

// The weights of 1, 2 or 3 stages from "RK Coeff (2)" and "RK Coeff (3)"
// of "Temporal scheme" (a key the file lacks leaves its weight): weight 0
// is what the others leave of 1, with one stage 1 and the others left as
// they are. With kWithThreeStages and two stages, weight 2 is left too.
void read_rk_weights_fv(DYNAMIC_LIST_OF_GROUP& group, std::int32_t stages,
                        RkThirdCoefficientFv third, std::span<double, 3> weights);

// The weights of 1, 2 or 3 stages from the coefficients of a file of one
// value per line, c2 with two or three stages and c3 with three: weight 0
// is 1 - c2 - c3 (1 with one stage), weights 1 and 2 are c2 and c3 where
// the stages have them; the others are left as they are.
void positional_rk_weights_fv(std::int32_t stages, double c2, double c3,
                              std::span<double, 3> weights);

// Reads a parameter file's scheme, in this order: "Reconstruction",
// "Limiteur", "Reconstruction limiter tolerence", "RK model" (a scheme
// code: stages_of(code) gives its stages, or throws for a code no scheme
// has), the weights (read_rk_weights_fv, the file's form in third),
// "Courant Number", "Maximum Froude" (into max_froude, as the mesh kinds
// name it apart) and "Friction Law". A key the file lacks leaves its field.
template <class Mesh, class StagesOf>
void read_scheme_keys_fv(DYNAMIC_LIST_OF_GROUP& g, Mesh& m, double& max_froude,
                         RkThirdCoefficientFv third, StagesOf&& stages_of) {
  g.get_integer1_param_or_default("Reconstruction", "Spatial scheme", m.reconstruction);
  g.get_integer1_param_or_default("Limiteur", "Spatial scheme", m.limiter);
  g.get_double_param_or_default("Reconstruction limiter tolerence", "Spatial scheme",
                                m.limiter_tolerance);
  std::int32_t code = m.rk_stages;
  g.get_integer_param_or_default("RK model", "Temporal scheme", code);
  const std::int32_t stages = stages_of(code);
  m.rk_stages = stages;
  if (m.rk_coefficients.size() < 3) m.rk_coefficients.resize(3, 0.0);
  read_rk_weights_fv(g, stages, third, std::span<double, 3>(m.rk_coefficients.data(), 3));
  g.get_double_param_or_default("Courant Number", "Temporal scheme", m.courant_number);
  g.get_double_param_or_default("Maximum Froude", "Limitations", max_froude);
  g.get_integer1_param_or_default("Friction Law", "Source Terms", m.friction_law);
}

// The record out of a finite-volume mesh and back. The mesh kinds share the
// field names but for the Froude cap, which the caller passes or takes.
template <class Mesh>
void model_parameters_of(const Mesh& mesh, double max_froude, MODEL_PARAMETERS_FV& record) {
  record.max_iterations = mesh.max_iterations;
  record.write_type = mesh.write_type;
  record.rk_model = mesh.rk_stages;
  record.reconstruction = mesh.reconstruction;
  record.limiter = mesh.limiter;
  record.max_time = mesh.end_time;
  record.write_frequency = mesh.write_frequency;
  const std::size_t copied = std::min({static_cast<std::size_t>(std::max(mesh.rk_stages, 0)),
                                       record.rk_coefficients.size(), mesh.rk_coefficients.size()});
  std::copy_n(mesh.rk_coefficients.begin(), copied, record.rk_coefficients.begin());
  record.courant_number = mesh.courant_number;
  record.max_froude = max_froude;
  record.local_time_stepping = mesh.local_time_stepping;
}

// Refuses more stages than the record holds coefficients for (ArgumentError
// naming `operation`) before anything changes; returns the Froude cap.
template <class Mesh>
double set_model_parameters_of(Mesh& mesh, const MODEL_PARAMETERS_FV& record,
                               std::string_view operation) {
  if (record.rk_model > static_cast<std::int32_t>(record.rk_coefficients.size())) {
    throw ArgumentError(std::string(operation) + ": " + std::to_string(record.rk_model) +
                        " Runge-Kutta stages, at most 3");
  }
  mesh.max_iterations = record.max_iterations;
  mesh.write_type = record.write_type;
  mesh.rk_stages = record.rk_model;
  mesh.reconstruction = record.reconstruction;
  mesh.limiter = record.limiter;
  mesh.end_time = record.max_time;
  mesh.write_frequency = record.write_frequency;
  mesh.rk_coefficients.assign(record.rk_coefficients.begin(),
                              record.rk_coefficients.begin() + std::max(record.rk_model, 0));
  mesh.courant_number = record.courant_number;
  mesh.local_time_stepping = record.local_time_stepping;
  return record.max_froude;
}

// The time-loop settings a finite-volume model cannot run with (it would
// divide by zero, run backwards, stand still or turn to its iteration limit
// reporting success): refuse(key, value, range) throws for the first.
template <class Mesh, class Refuse>
void check_time_loop_settings_fv(const Mesh& m, double max_froude, Refuse&& refuse) {
  const auto finite = [&](std::string_view key, double value) {
    if (!std::isfinite(value)) refuse(key, value, "is not a finite number");
  };
  finite("Maximum time", m.end_time);
  finite("Start Time", m.current_time);
  if (!(m.round_time >= 0.0 && std::isfinite(m.round_time)))
    refuse("Round Time", m.round_time, "must be 0 (none) or a positive interval");
  if (!(m.write_frequency > 0.0 && std::isfinite(m.write_frequency)))
    refuse("Write frequency", m.write_frequency, "must be a positive interval");
  if (!(m.limiter_tolerance >= 0.0 && std::isfinite(m.limiter_tolerance)))
    refuse("Reconstruction limiter tolerence", m.limiter_tolerance, "must be 0 or positive");
  for (std::size_t k = 1; k < m.rk_coefficients.size() && k < 3; ++k)
    finite(k == 1 ? "RK Coeff (2)" : "RK Coeff (3)", m.rk_coefficients[k]);
  // The step is the Courant number's share of the largest stable one.
  if (!(m.courant_number > 0.0 && m.courant_number <= 1.0))
    refuse("Courant Number", m.courant_number, "must lie in (0, 1]");
  if (!(max_froude > 0.0 && std::isfinite(max_froude)))
    refuse("Maximum Froude", max_froude, "must be a positive limit");
}

}  // namespace vorozo
