/*
 * Fills a 1-D mesh's settings and passes them on to other consumers. Defaults go into the fields
 * first and are written out as a sample file; a .param file, when there is one, then overrides
 * them, either key by key or as a bare sequence of values. Both forms send the Runge-Kutta code
 * through the same translation and end in the same check of the loop settings. The remaining
 * methods exchange the settings with a model parameter record and write the whole model, cells and
 * borders included, to a binary file.
 */
#include <cmath>
#include <span>
#include <string>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/number_text.hpp"
#include "core/text.hpp"
#include "mesh/model_parameters_fv.hpp"
#include "mesh/sequential_records.hpp"
#include "network1d/mesh_1d_fv.hpp"

namespace vorozo {

namespace {

// Settings with which the loop would divide by zero, run backwards, stand
// still or turn to its iteration limit: refused once read, naming the key
// and the file.
void check_settings_1d_fv(const MESH_1D_FV& m, const std::string& file) {
  const auto refuse = [&](std::string_view key, double value, std::string_view range) {
    throw FileContentError(
        file, 0, "\"" + std::string(key) + "\" " + shortest_text(value) + " " + std::string(range));
  };
  // Only write type 1 counts iterations, so only there must the truncated interval reach 1: 1.7
  // passes as 1, while 0.9 becomes 0 and is refused. The negated comparison refuses NaN as well.
  if (m.write_type == 1 && !(std::trunc(m.write_frequency) >= 1.0))
    refuse("Write frequency", m.write_frequency, "with \"Write type\" 1 must be at least 1");
  check_time_loop_settings_fv(m, m.max_froude, refuse);
}

}  // namespace

// Both readers come through here. A stage count of 0 marks an unknown code, which is logged and
// thrown before rk_stages changes; an accepted code sets rk_stages and returns the same number,
// from which the positional reader knows how many coefficients follow.
std::int32_t MESH_1D_FV::translate_scheme_code_1d_fv(std::int32_t code, const std::string& file) {
  const auto [stages, message] = rk_scheme_of_code_fv(code);
  if (stages == 0) {
    logs[0].write_to_file("Error on Runge-Kutta scheme --> stop", std::nullopt, std::nullopt, 1,
                          true);
    throw FileContentError(file, 0,
                           "Runge-Kutta scheme code " + std::to_string(code) +
                               " is none of 1, 2, 3, 21 to 299 or above 300");
  }
  if (!message.empty()) logs[0].write_to_file(message, std::nullopt, std::nullopt, 0, verbose);
  rk_stages = stages;
  return stages;
}

void MESH_1D_FV::read_parameters_1d_fv() {
  logs[0].write_to_file("Read simulation parameters", std::nullopt, std::nullopt, 1, verbose);
  // Defaults must come before the file is looked for: without a .param file they are the final
  // settings, and the sample file is written in either case.
  default_parameters_1d_fv();
  // Groups left by an earlier read are dropped, so that the count tested below speaks for this
  // file alone.
  parameters.init_groups();
  dt = 0.0;
  previous_dt = 0.0;
  const std::string path = std::string(trim_blanks(simulation_stem)) + ".param";
  if (!file_exists(path)) return;
  parameters.read_param_file(path);
  // No keyed parameter found means the file is taken as the positional form. That reader opens the
  // file again from its start and makes the closing check itself.
  if (parameters.count() == 0) {
    read_positional_parameters_1d_fv(path);
    return;
  }
  DYNAMIC_LIST_OF_GROUP& p = parameters;
  p.refuse_blank_values();
  p.get_integer_param_or_default("Maximum iteration", "Time", max_iterations);
  p.get_double_param_or_default("Maximum time", "Time", end_time);
  p.get_double_param_or_default("Round Time", "Time", round_time);
  // -99 is neither 0 nor 1, so it works as a marker: the default stays unless the file gives
  // exactly 0 or 1, and a value such as 5 is passed over.
  std::int32_t local = -99;
  p.get_integer_param_or_default("Local time_stepping", "Time", local);
  if (local == 0 || local == 1) local_time_stepping = local == 1;
  p.get_double_param_or_default("Start Time", "Time", current_time);
  p.get_double_param_or_default("Write frequency", "Results", write_frequency);
  p.get_integer_param_or_default("Write type", "Results", write_type);
  // The callback carries the path along so that a refused scheme code is reported against this
  // file.
  read_scheme_keys_fv(p, *this, max_froude, RkThirdCoefficientFv::kWithThreeStages,
                      [&](std::int32_t code) { return translate_scheme_code_1d_fv(code, path); });
  p.get_integer_param_or_default("Steady_state", "Initialisation", steady_state);
  // Same marker as for local time stepping. The key is read after the scheme, so the scheme's
  // message is still logged with the default verbosity.
  std::int32_t verbosity = -99;
  p.get_integer_param_or_default("Code Verbosity", "Verbosity", verbosity);
  if (verbosity == 0 || verbosity == 1) verbose = verbosity == 1;
  // A misspelt key or group is read by no call above and so ends here as an error instead of being
  // silently ignored. The fields have already taken the other values by then.
  if (!p.all_params_read()) {
    console().write_line("Error in the file .param");
    p.write_unused_params();
    throw FileContentError(path, 0, "parameters no setting reads (listed on the console)");
  }
  check_settings_1d_fv(*this, path);
}

// Kept apart from reading, which stores a reconstruction of 2 without complaint; this is where it
// is refused. The path is rebuilt from the simulation stem, so the message names the .param file
// even when the value was set in another way.
void MESH_1D_FV::check_scheme_1d_fv() const {
  // The cells compute no slopes: a linear reconstruction would read side
  // values nothing writes, and any other code links no side at all.
  if (reconstruction == 1) return;
  const std::string path = std::string(trim_blanks(simulation_stem)) + ".param";
  throw FileContentError(path, 0,
                         "\"Reconstruction\" " + std::to_string(reconstruction) +
                             " (\"Spatial scheme\") is not served by the 1-D scheme, which "
                             "reconstructs constant states only (1)");
}

// The values have no keys, so their order is the format. The number of coefficients depends on the
// scheme: with one stage the Courant number directly follows the scheme code, with three stages
// two coefficients stand between them.
void MESH_1D_FV::read_positional_parameters_1d_fv(const std::string& path) {
  verbose = true;
  ftn::ListReader file = ftn::ListReader::from_file(path);
  // When the input runs out, the missing value would have stood after the last line read, hence
  // the line number plus one.
  const auto next = [&](auto& value, const char* what) {
    if (!file.read(value)) {
      throw FileContentError(path, file.line_number() + 1,
                             std::string("the file ends before ") + what);
    }
  };
  next(max_iterations, "the iteration count");
  next(end_time, "the end time");
  next(write_frequency, "the write frequency");
  next(write_type, "the write type");
  next(round_time, "the round time");
  // Read in 32 bits and tested before narrowing: 130 stored straight into eight bits would turn
  // into -126 and pass as a different code.
  std::int32_t value = 0;
  next(value, "the reconstruction");
  if (value < -128 || value > 127) {
    throw FileContentError(path, file.line_number(),
                           "reconstruction " + std::to_string(value) + " is outside -128..127");
  }
  reconstruction = static_cast<std::int8_t>(value);
  std::int32_t code = 0;
  next(code, "the Runge-Kutta scheme code");
  const std::int32_t stages = translate_scheme_code_1d_fv(code, path);
  double c2 = 0.0;
  double c3 = 0.0;
  if (stages >= 2) next(c2, "the second Runge-Kutta coefficient");
  if (stages == 3) next(c3, "the third Runge-Kutta coefficient");
  // The vector must hold three entries before the fixed-size span is laid over it, or the weights
  // would be written past its end.
  rk_coefficients.assign(3, 0.0);
  positional_rk_weights_fv(stages, c2, c3, std::span<double, 3>(rk_coefficients.data(), 3));
  next(courant_number, "the Courant number");
  next(max_froude, "the Froude limit");
  // This form has no place for local time stepping or a start time, so both get fixed values here.
  local_time_stepping = false;
  current_time = 0.0;
  check_settings_1d_fv(*this, path);
}

void MESH_1D_FV::default_parameters_1d_fv() {
  set_parameter_defaults_fv(*this, max_froude);
  border_update_flag = 1;
  verbose = true;
  // Made anew: a second call would otherwise write every group twice.
  default_parameters.init_groups();
  // The catalogue copies the fields as they stand, so it has to follow the defaults; later it
  // would list the values of a read as defaults.
  parameters_catalogue_1d_fv(default_parameters);
}

// Describes each key with its group, current value and help text, then writes the result to disk,
// although the method is const. Keys and groups must match those the keyed reader asks for, or a
// file made from the sample would fail on unread parameters.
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
  // The coefficient list may have fewer than two entries; 0 is then written instead of reading
  // past its end.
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
  // The added suffix keeps the sample apart from the .param file that the reader opens.
  set.write_param_file(std::string(trim_blanks(simulation_stem)) + ".param.default");
}

void MESH_1D_FV::get_model_parameters_1d_fv(MODEL_PARAMETERS_FV& record) const {
  model_parameters_of(*this, max_froude, record);
}

// The Froude limit is handed back as the result and stored here, while the other settings are
// written through the mesh reference.
void MESH_1D_FV::set_model_parameters_1d_fv(const MODEL_PARAMETERS_FV& record) {
  max_froude = set_model_parameters_of(*this, record, "set_model_parameters_1d_fv");
}

// The order of the records is the format, and a reader has to follow it exactly. Each list is
// preceded by its length in a record of its own, so the reader knows how many entries to expect;
// the cells come before the borders.
void MESH_1D_FV::write_model_parameters_1d_fv(BinaryFile& file) const {
  using sequential::Record;
  (Record() << border_unknown_count << node_value_count << model_count_a).write(file);
  (Record() << border_flux_count << border_extra_count << number_of_tabular_relations
            << number_of_section_values)
      .write(file);
  (Record() << node_array_size_a << tabular_relation_option << unknown_count).write(file);
  (Record() << static_cast<std::int32_t>(rk_coefficients.size())).write(file);
  // One record per coefficient: three coefficients give a record holding 3 and then three records
  // of one value.
  for (const double c : rk_coefficients) (Record() << c).write(file);
  (Record() << number_of_computed_nodes()).write(file);
  // Cells, like the borders below, are numbered from 1.
  for (std::int32_t p = 1; p <= number_of_computed_nodes(); ++p) {
    computed_nodes(p)->write_node_1d_fv(file);
  }
  (Record() << number_of_computed_borders()).write(file);
  for (std::int32_t p = 1; p <= number_of_computed_borders(); ++p) {
    computed_borders(p)->write_border_fv_1d(file);
  }
}

}  // namespace vorozo
