/*
 * Writes a 1-D channel scenario to a parameter file and reads one back into the network record.
 * Filling in the defaults ends by writing them to a file with the suffix .scen.default, while the
 * reader takes its input from the same stem with .scen. The two sides are joined only by the pair
 * of key and group name, so each pair must be spelled identically in both. The reader fills local
 * copies, checks them and assigns the fields last, so the defaults or earlier values stand
 * wherever the file is silent.
 */
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/path.hpp"
#include "mesh/model_parameters_fv.hpp"
#include "network1d/network_1d_description.hpp"

namespace vorozo {

// Both users append their own suffix to this stem, so writing the defaults does not overwrite the
// scenario that the reader opens.
std::string NETWORK_1D_DESCRIPTION::scenario_stem_1d_fv() const {
  return concat_path(input_directory, simulation_name);
}

// Overwrites the fields in memory as well as producing a file: called after read_scenario_1d_fv,
// it would replace most of what was read with these defaults.
void NETWORK_1D_DESCRIPTION::scenario_catalogue_1d_fv() {
  network_kind = 1;
  model_kind = 1;
  section_kind = kSectionRectangular;
  section_width = 1.0;
  marker_length = 10.0;
  maximum_iteration = 20000;
  // In seconds: 24 * 3600 = 86400, one day of simulated time.
  maximum_time = 24.0 * 3600.0;
  dt = 1.0;
  // The unit depends on write_type below. With type 1 the interval counts iterations, so 10.0
  // means every tenth iteration; with type 2 it would be a time.
  write_frequency = 10.0;
  write_type = 1;
  to_plot = false;
  results_enabled = false;
  timing_enabled = true;
  // The stages, coefficients, Courant number, Froude limit and friction law come from the shared
  // constants, so a change there also changes the default scenario file.
  rk_model = kTimeSchemeDefaultsFv.rk_stages;
  rk_coefficients = kTimeSchemeDefaultsFv.rk_coefficients;
  courant_number = kTimeSchemeDefaultsFv.courant_number;
  maximum_froude = kTimeSchemeDefaultsFv.max_froude;
  friction_law = kTimeSchemeDefaultsFv.friction_law;
  // The number has meaning only together with friction_law: a Manning coefficient and a Colebrook
  // roughness are different quantities, so the two must be changed as a pair.
  roughness = 0.04;
  unsteady_bc_down = false;
  downstream_kind = 99;
  downstream_value = 0.0;
  unsteady_bc_up = false;
  upstream_kind = 99;
  upstream_value = 0.0;
  upwind_method = 1;
  variable_infiltration = false;
  steady_stop = 0;
  steady_tolerance = 1e-10;
  steady_quantity = 2;
  // The default channel: one straight kilometre of a thousand cells.
  items = {VERTEX(0.0, 0.0, 0.0), VERTEX(1000.0, 0.0, 0.0)};
  // Must agree with the number of vertices in items, here the two ends of the line.
  nb_items = 2;
  // Spread over the 1000 m between the vertices, this gives cells 1000 / 1000 = 1 m long.
  nb_item_cells = 1000;
  nb_convergence_borders = 0;
  nb_convergence_nodes = 0;
  nb_infiltration_zones = 0;
  imposed_cell_kind = 0;
  variable_zone = false;
  negate_bed = false;
  // Stays last, because the writer takes its values from the fields as they are at the time of the
  // call.
  write_scenario_1d_fv(scenario_stem_1d_fv() + ".scen.default");
}

// Registers the current field values, group by group, then writes them out. A key added here needs
// a matching lookup in read_scenario_1d_fv: without one, a scenario copied from the default file
// would be refused for holding a parameter that nothing reads.
void NETWORK_1D_DESCRIPTION::write_scenario_1d_fv(const std::string& path) {
  DYNAMIC_LIST_OF_GROUP& c = catalogue;
  c.init_groups();
  c.add_group("Mesh");
  c.add_integer_param_group(network_kind, "Type of mesh", "Type de maillage", "Mesh");
  c.add_integer_param_group(model_kind, "Type of model", "Type de modele", "Mesh");
  c.add_group("Geometry");
  // The integer1 calls go with keys that the reader holds in a std::int8_t; the plain integer
  // calls go with those it reads as 32-bit values.
  c.add_integer1_param_group(section_kind, "Type of section", "Type de section", "Geometry");
  c.add_double_param_group(section_width, "Width", "Largeur par default", "Geometry");
  // The spelling of this key is part of the file format. Correcting it only here, or only in the
  // reader, would break the match between them, and correcting both would make existing files fail
  // the check for unread parameters.
  c.add_double_param_group(marker_length, "Lenght zone of influence",
                           "Largeur de la zone d influence pour la tabulation", "Geometry");
  c.add_group("Time");
  c.add_integer_param_group(maximum_iteration, "Maximum iteration",
                            "Number of iterations (integer)", "Time");
  c.add_double_param_group(maximum_time, "Maximum time", "Time of simulation (double, seconds)",
                           "Time");
  c.add_double_param_group(dt, "Round Time", "Forced time interval (double)", "Time");
  c.add_group("Results");
  c.add_double_param_group(write_frequency, "Write frequency",
                           "Writing interval (integer or double)", "Results");
  c.add_integer_param_group(write_type, "Write type",
                            "Testing type - iterations = 1, time = 2 (integer)", "Results");
  c.add_logical_param_group(to_plot, "To plot", "Faut il dessiner les resultats", "Results");
  c.add_logical_param_group(results_enabled, "To write", "Faut il ecrire les resultats", "Results");
  c.add_logical_param_group(timing_enabled, "To write counter", "Faut il ecrire les compteurs",
                            "Results");
  c.add_group("Temporal scheme");
  c.add_integer_param_group(
      rk_model, "RK model",
      "Runge-Kutta scheme - 1, 2 or 3 (integer) - (n-1) coefficients to provide",
      "Temporal scheme");
  // The array counts from 0 and the keys from 1: element 1 is written as coefficient 2 and element
  // 2 as coefficient 3. Element 0 has no key in the file.
  c.add_double_param_group(rk_coefficients[1], "RK Coeff (2)", "Second coefficient (double)",
                           "Temporal scheme");
  c.add_double_param_group(rk_coefficients[2], "RK Coeff (3)", "Third coefficient (double)",
                           "Temporal scheme");
  c.add_double_param_group(courant_number, "Courant Number",
                           "Limitation of the time step through the Courant number (double)",
                           "Temporal scheme");
  c.add_group("Limitations");
  c.add_double_param_group(maximum_froude, "Maximum Froude",
                           "Limitation of the results through the Froude number (double)",
                           "Limitations");
  c.add_group("Source Terms");
  c.add_integer_param_group(friction_law, "Friction Law",
                            "Friction law - Bazin = 1, Colebrook = 2, Manning = 3, Barr-Bathurst "
                            "= 4, Colebrook_White_explicit = 6",
                            "Source Terms");
  c.add_double_param_group(roughness, "Friction coefficient", "Coefficient de friction (double)",
                           "Source Terms");
  c.add_group("Limit Condition");
  c.add_logical_param_group(unsteady_bc_down, "Unsteady BC down", "CL instationnaire a l aval?",
                            "Limit Condition");
  c.add_integer1_param_group(downstream_kind, "Type BC down", "Type de CL a l aval",
                             "Limit Condition");
  c.add_double_param_group(downstream_value, "Value BC down", "Valeur de la CL aval",
                           "Limit Condition");
  c.add_logical_param_group(unsteady_bc_up, "Unsteady BC up", "CL instationnaire a l amont?",
                            "Limit Condition");
  c.add_integer1_param_group(upstream_kind, "Type BC up", "Type de CL a l amont",
                             "Limit Condition");
  c.add_double_param_group(upstream_value, "Value BC up", "Valeur de la CL amont",
                           "Limit Condition");
  c.add_group("Initial Condition");
  c.add_integer_param_group(initial_kind, "Unknown for CI",
                            "Inconnue sur laquelle est imposee la CI", "Initial Condition");
  c.add_double_param_group(initial_discharge, "CI Value q", "Valeur de la CI de debit",
                           "Initial Condition");
  c.add_group("Numerical Sheme");
  c.add_integer1_param_group(upwind_method, "Choice Method", "Choix de la methode de decentrement",
                             "Numerical Sheme");
  c.add_group("Infiltration");
  c.add_logical_param_group(variable_infiltration, "Infiltration variable?",
                            "Infiltration variable?", "Infiltration");
  c.write_param_file(path);
}

// Either takes over the whole scenario or throws FileContentError with the fields unchanged. The
// order is fixed: load, look up every key, refuse leftovers, check ranges, assign.
void NETWORK_1D_DESCRIPTION::read_scenario_1d_fv() {
  DYNAMIC_LIST_OF_GROUP& p = scenario_parameters;
  p.init_groups();
  const std::string path = scenario_stem_1d_fv() + ".scen";
  // A scenario file is optional: without one the fields keep their values and no error is raised,
  // though scenario_parameters has already been initialised.
  if (!file_exists(path)) return;
  p.read_param_file(path);
  p.refuse_blank_values();
  // Read into copies first: a stop leaves the record as it was.
  std::int32_t kind = network_kind;
  std::int32_t model = model_kind;
  std::int8_t section = section_kind;
  double width = section_width;
  double marker = marker_length;
  std::int32_t iterations = maximum_iteration;
  double end = maximum_time;
  double step = dt;
  double frequency = write_frequency;
  std::int32_t write = write_type;
  bool plot = to_plot;
  bool results = results_enabled;
  bool timing = timing_enabled;
  std::int32_t stages = rk_model;
  std::array<double, 3> weights = rk_coefficients;
  double courant = courant_number;
  double froude = maximum_froude;
  // Held in 32 bits because the lookup below is the plain integer one; the field itself is a
  // std::int8_t and the value is narrowed on assignment.
  std::int32_t law = friction_law;
  double rough = roughness;
  bool unsteady_down = unsteady_bc_down;
  std::int8_t down_kind = downstream_kind;
  double down_value = downstream_value;
  bool unsteady_up = unsteady_bc_up;
  std::int8_t up_kind = upstream_kind;
  double up_value = upstream_value;
  std::int32_t ci = initial_kind;
  double q = initial_discharge;
  std::int8_t upwind = upwind_method;
  bool infiltration = variable_infiltration;

  // Each copy enters its lookup holding the field's current value, which serves as the default. A
  // file that gives only "Courant Number" therefore changes that one field.
  p.get_integer_param_or_default("Type of mesh", "Mesh", kind);
  p.get_integer_param_or_default("Type of model", "Mesh", model);
  p.get_integer1_param_or_default("Type of section", "Geometry", section);
  p.get_double_param_or_default("Width", "Geometry", width);
  p.get_double_param_or_default("Lenght zone of influence", "Geometry", marker);
  p.get_integer_param_or_default("Maximum iteration", "Time", iterations);
  p.get_double_param_or_default("Maximum time", "Time", end);
  p.get_double_param_or_default("Round Time", "Time", step);
  p.get_double_param_or_default("Write frequency", "Results", frequency);
  p.get_integer_param_or_default("Write type", "Results", write);
  p.get_logical_param_or_default("To plot", "Results", plot);
  p.get_logical_param_or_default("To write", "Results", results);
  p.get_logical_param_or_default("To write counter", "Results", timing);
  p.get_integer_param_or_default("RK model", "Temporal scheme", stages);
  // Checked at once rather than with the ranges below, since the next call uses the stage count to
  // read the coefficients. A value of 4 stops here.
  if (!rk_stages_of_scenario_fv(stages)) {
    console().write_line("Error on Runge-Kutta scheme --> stop");
    throw FileContentError(path, 0,
                           "\"RK model\" " + std::to_string(stages) + " is none of 1, 2 or 3");
  }
  read_rk_weights_fv(p, stages, RkThirdCoefficientFv::kWithTwoOrThreeStages, weights);
  p.get_double_param_or_default("Courant Number", "Temporal scheme", courant);
  p.get_double_param_or_default("Maximum Froude", "Limitations", froude);
  p.get_integer_param_or_default("Friction Law", "Source Terms", law);
  p.get_double_param_or_default("Friction coefficient", "Source Terms", rough);
  p.get_logical_param_or_default("Unsteady BC down", "Limit Condition", unsteady_down);
  p.get_integer1_param_or_default("Type BC down", "Limit Condition", down_kind);
  p.get_double_param_or_default("Value BC down", "Limit Condition", down_value);
  p.get_logical_param_or_default("Unsteady BC up", "Limit Condition", unsteady_up);
  p.get_integer1_param_or_default("Type BC up", "Limit Condition", up_kind);
  p.get_double_param_or_default("Value BC up", "Limit Condition", up_value);
  p.get_integer_param_or_default("Unknown for CI", "Initial Condition", ci);
  p.get_double_param_or_default("CI Value q", "Initial Condition", q);
  p.get_integer1_param_or_default("Choice Method", "Numerical Sheme", upwind);
  p.get_logical_param_or_default("Infiltration variable?", "Infiltration", infiltration);
  // Has to follow the last lookup, because a key counts as read only once it has been asked for. A
  // misspelt key, or one placed in the wrong group, is caught here instead of silently leaving the
  // default in force.
  if (!p.all_params_read()) {
    console().write_line("Error in the file .scen");
    // The exception does not name the leftover keys, so they are listed before it is thrown.
    p.write_unused_params();
    throw FileContentError(path, 0, "parameters no scenario field reads (listed on the console)");
  }
  // Values with which the run would divide by zero, stand still or run
  // backwards.
  const auto refuse = [&](std::string_view key, double value, std::string_view range) {
    char text[32];
    // Gives the shortest text that reads back as the same double, at most 24 characters, so 32 are
    // enough. No terminating zero is written, hence the end pointer when the string is built.
    const auto end_of = std::to_chars(text, text + sizeof text, value).ptr;
    throw FileContentError(
        path, 0,
        "\"" + std::string(key) + "\" " + std::string(text, end_of) + " " + std::string(range));
  };
  const auto finite = [&](std::string_view key, double value) {
    if (!std::isfinite(value)) refuse(key, value, "is not a finite number");
  };
  // Only infinities and NaN are refused for these three; their sign is not tested here.
  finite("Width", width);
  finite("Lenght zone of influence", marker);
  finite("Maximum time", end);
  // The condition is written as a negated acceptance so that NaN, which fails every comparison, is
  // refused too; step < 0.0 would let it through. Zero is accepted here, unlike for the write
  // frequency.
  if (!(step >= 0.0 && std::isfinite(step))) refuse("Round Time", step, "must be 0 or positive");
  if (!(frequency > 0.0 && std::isfinite(frequency)))
    refuse("Write frequency", frequency, "must be a positive interval");
  // Starts at 1 because element 0 does not come from the file. Both coefficients are tested
  // whatever the stage count, so a non-finite one is refused even with a single stage.
  for (std::size_t k = 1; k < weights.size(); ++k)
    finite(k == 1 ? "RK Coeff (2)" : "RK Coeff (3)", weights[k]);
  // The upper bound already excludes infinity, so no separate test is needed: 1.0 passes, 1.01 and
  // 0 do not.
  if (!(courant > 0.0 && courant <= 1.0)) refuse("Courant Number", courant, "must lie in (0, 1]");
  if (!(froude > 0.0 && std::isfinite(froude)))
    refuse("Maximum Froude", froude, "must be a positive limit");
  // Boundary values and the initial discharge may be zero or negative, so from here on only
  // finiteness is required.
  finite("Friction coefficient", rough);
  finite("Value BC down", down_value);
  finite("Value BC up", up_value);
  finite("CI Value q", q);
  // Every check has passed and nothing below throws, so the record cannot end up half updated. A
  // new check belongs above this point.
  network_kind = kind;
  model_kind = model;
  section_kind = section;
  section_width = width;
  marker_length = marker;
  maximum_iteration = iterations;
  maximum_time = end;
  dt = step;
  write_frequency = frequency;
  write_type = write;
  to_plot = plot;
  results_enabled = results;
  timing_enabled = timing;
  rk_model = stages;
  rk_coefficients = weights;
  courant_number = courant;
  maximum_froude = froude;
  friction_law = static_cast<std::int8_t>(law);
  roughness = rough;
  unsteady_bc_down = unsteady_down;
  downstream_kind = down_kind;
  downstream_value = down_value;
  unsteady_bc_up = unsteady_up;
  upstream_kind = up_kind;
  upstream_value = up_value;
  initial_kind = ci;
  initial_discharge = q;
  upwind_method = upwind;
  variable_infiltration = infiltration;
}

}  // namespace vorozo
