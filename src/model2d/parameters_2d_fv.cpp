#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/number_text.hpp"
#include "core/text.hpp"
#include "mesh/model_parameters_fv.hpp"
#include "model2d/model_2d_fv.hpp"

namespace vorozo {

namespace {

using Choice = std::pair<std::string_view, std::int32_t>;

// The choice list a user interface reads: {"Values":{"a":1, "b": 2}}. The
// first pair has no blank after its colon; "Precision" has none after its
// second either, which tight_second keeps.
std::string choices_json_2d(std::initializer_list<Choice> choices, bool tight_second = false) {
  std::string text = "{\"Values\":{";
  std::size_t k = 0;
  for (const Choice& c : choices) {
    if (k > 0) text += ", ";
    text += '"';
    text += c.first;
    text += "\":";
    if (k > 0 && !(tight_second && k == 1)) text += ' ';
    text += integer_to_text(c.second);
    ++k;
  }
  text += "}}";
  return text;
}

std::string stem_file_2d(const std::string& stem, std::string_view suffix) {
  std::string name(trim_blanks(stem));
  name += suffix;
  return name;
}

// Lines of a text file; a last line without its end of line counts.
std::int32_t count_lines_2d(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IoError(path, "cannot be opened");
  std::int32_t lines = 0;
  char last = '\n';
  for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
    last = *it;
    if (last == '\n') ++lines;
  }
  if (last != '\n') ++lines;
  return lines;
}

}  // namespace

std::int32_t MODEL_2D_FV::stages_of_rk_code_2d_fv(std::int32_t code) {
  const RK_SCHEME_CODE_FV scheme = rk_scheme_of_code_fv(code);
  if (!scheme.message.empty()) {
    logs[0].write_to_file(scheme.message, std::nullopt, std::nullopt, 0, true);
  }
  return scheme.stages;
}

void MODEL_2D_FV::catalogue_defaults_2d_fv() {
  set_parameter_defaults_fv(*this, maximum_froude);
  variable_time_step = true;
  extra_values_flag = 0;
  drag_law = 0;
  choice_method = 1;
  aggregation_method = 3;
  aggregation_filter = 0;
  aggregation_threshold_1 = 0.5;
  aggregation_threshold_2 = 0.5;
  cutcell_in_use = false;
  cutcell_node_method = 0;
  cutcell_border_method = 0;
  cutcell_merge = 0;
  minimum_porosity = 0.1;
  minimum_conveyance_porosity = 0.0;
  street_flow_angle = 0.0;
  limit_conveyance_porosity = false;
  roof_rain = false;
  impervious_treatment = 1.0;
  turbulence_model = 0;
  turbulence_index = 0;
  turbulence_parameter = 0.0;
  turbulence_viscosity_max = 1.0;
  turbulence_init_ke = false;
  water_age = false;
  compute_shields = false;
  wall_friction = false;
  wall_friction_external = false;
  wall_friction_internal = false;
}

void MODEL_2D_FV::default_parameters_2d_fv() {
  catalogue_defaults_2d_fv();
  verbose = true;
  loop_flags.write_last_result = true;
  loop_flags.use_time_counter = true;
  // Made anew: the catalogue records the defaults, never a file's values.
  default_parameters.init_groups();
  parameters_catalogue_2d_fv(default_parameters);
}

void MODEL_2D_FV::parameters_catalogue_2d_fv(DYNAMIC_LIST_OF_GROUP& set) const {
  const std::nullopt_t none = std::nullopt;
  const std::string true_false = choices_json_2d({{"True", 1}, {"False", 0}});

  set.add_group("Time");
  set.add_integer_param_group(max_iterations, "Maximum iteration", "Number of iterations");
  set.add_double_param_group(end_time, "Maximum time", "Time of simulation in seconds");
  set.add_double_param_group(round_time, "Round Time", "Forced time interval");
  set.add_integer_param_group(0, "Local time_stepping",
                              "Local time stepping - 0 = .false., 1 = .true.", none, none,
                              choices_json_2d({{"False", 0}, {"True", 1}}));
  set.add_double_param_group(current_time, "Start Time", "Starting time");
  set.add_integer_param_group(1, "Variable time step",
                              "1 - Pas de temps variable ; 0 - Pas de temps fixe (integer)", none,
                              none, choices_json_2d({{"Variable", 1}, {"Fixed", 0}}));

  set.add_group("Results");
  set.add_double_param_group(write_frequency, "Write frequency", "Writing interval");
  set.add_integer_param_group(write_type, "Write type", "Testing type - iterations = 1, time = 2",
                              none, none, choices_json_2d({{"Iterations", 1}, {"Time", 2}}));
  set.add_integer_param_group(precision, "Precision",
                              "Numerical precision in files results - single = 4, double = 8", none,
                              none, choices_json_2d({{"Single", 4}, {"Double", 8}}, true));

  set.add_group("Spatial scheme");
  set.add_integer1_param_group(reconstruction, "Reconstruction",
                               "Reconstruction method - constant = 1, linear = 2", none, none,
                               choices_json_2d({{"Constant", 1}, {"Linear", 2}}));
  set.add_integer1_param_group(limiter, "Limiteur", "Type de limiteur en reconstruction lineaire",
                               none, none,
                               choices_json_2d({{"not limited", 0},
                                                {"barth_and_jespersen", 1},
                                                {"barth_and_jespersen_modified", 6},
                                                {"venkatakrishnan", 7},
                                                {"superbee", 2},
                                                {"vanleer", 3},
                                                {"vanalbada", 5},
                                                {"monotorized_centered", 4}}));
  set.add_double_param_group(limiter_tolerance, "Reconstruction limiter tolerence",
                             "Tolerence de limiteur en reconstruction lineaire");

  set.add_group("Temporal scheme");
  set.add_integer_param_group(
      rk_stages, "RK model", "Runge-Kutta scheme - 1, 2 or 3 - (n-1) coefficients to provide", none,
      none, choices_json_2d({{"Euler", 1}, {"RK2x", 2}, {"RK3x", 3}}));
  set.add_double_param_group(rk_coefficients.size() > 1 ? rk_coefficients[1] : 0.0, "RK Coeff (2)",
                             "Second coefficient");
  if (rk_coefficients.size() == 3) {
    set.add_double_param_group(rk_coefficients[2], "RK Coeff (3)", "Third coefficient");
  }
  set.add_double_param_group(courant_number, "Courant Number",
                             "Limitation of the time step through the Courant number");

  set.add_group("Limitations");
  set.add_double_param_group(maximum_froude, "Maximum Froude",
                             "Limitation of the results through the Froude number");

  set.add_group("Source Terms");
  set.add_integer1_param_group(friction_law, "Friction Law",
                               "Friction law - Bazin = 1, Colebrook = 2, Manning = 3, "
                               "Barr-Bathurst = 4, Colebrook_White_explicit = 6",
                               none, none,
                               choices_json_2d({{"Bazin", 1},
                                                {"Colebrook", 2},
                                                {"Manning", 3},
                                                {"Barr-Bathurst", 4},
                                                {"Haaland", 5},
                                                {"Colebrook_White_explicit", 6}}));
  set.add_integer1_param_group(
      drag_law, "Drag Law", "Aucune = 0, Schubert = 1, Ozgen = 2, Guinot = 3, Velickovic = 4", none,
      none,
      choices_json_2d(
          {{"None", 0}, {"Schubert", 1}, {"Ozgen", 2}, {"Guinot", 3}, {"Velickovic", 4}}));

  // Accented letters are written in UTF-8, as every text of the library.
  set.add_group("Mesh");
  set.add_integer1_param_group(update_mesh, "Update_mesh",
                               "Mise à"
                               " jour du maillage - ON = 1, OFF = 0",
                               none, none, true_false);
  set.add_integer_param_group(
      update_every, "Update every",
      "Frequence de mise a jour du maillage sur base du module de l iteration courante");

  set.add_group("Verbosity");
  set.add_integer_param_group(0, "Code Verbosity",
                              "Verbosity of the computation - 1 = .true. , 0 = .false.", none, none,
                              true_false);

  set.add_group("Topographic Treatment");
  set.add_integer_param_group(
      aggregation_method, "Method of Aggregation",
      "Aggregation des donnees topographiques si differente de la maille de calcul", none, none,
      choices_json_2d({{"Orlenz Dumbrey", 1},
                       {"Aggregation uniquement du lit mineur", 2},
                       {"Aggregation par moyennage partout", 3},
                       {"Aggregation sous un seuil", 4},
                       {"Aggregation au-dessus d'un seuil", 5}}));
  set.add_double_param_group(aggregation_threshold_1, "Aggregation 2 Threshold 1",
                             "Building level - Used if above/under threshold");
  set.add_double_param_group(aggregation_threshold_2, "Aggregation 2 Threshold 2",
                             "Riverbed - Used if on riverbed");
  // No comment, so no tag either.
  set.add_integer_param_group(aggregation_filter, "Aggregation Filter", none, none, none,
                              choices_json_2d({{"Maximum", 4},
                                               {"Minimum", 3},
                                               {"Average", 1},
                                               {"Average on X lowest", 6},
                                               {"Tabulate volume and height (node)", 7},
                                               {"Tabulate section and Hmean (border)", 8},
                                               {"Tabulate section and Pressure (border)", 9}}));

  set.add_group("Cutcell Method");
  const std::string cut_head =
      "Model with Cutcell - 0 = false or  from cutcell.vec file = " + integer_to_text(-1);
  set.add_integer_param_group(cutcell_node_method, "Cutcell node",
                              cut_head + " from h init = " + integer_to_text(1) + " from zmax = " +
                                  integer_to_text(2) + " from z0 = " + integer_to_text(3),
                              none, none,
                              choices_json_2d({{"No Cutcell", 0},
                                               {"From cutcell.vec file", -1},
                                               {"from h init", 1},
                                               {"from zmax", 2},
                                               {"from z0", 3}}));
  set.add_integer_param_group(cutcell_border_method, "Cutcell border",
                              cut_head + " from mean local rows = " + integer_to_text(0) +
                                  " from min cells = " + integer_to_text(3) +
                                  " from min local rows = " + integer_to_text(1) +
                                  " from min semicells = " + integer_to_text(2),
                              none, none,
                              choices_json_2d({{"No Cutcell", 0},
                                               {"From cutcell.vec file", -1},
                                               {"from mean local rows", 0},
                                               {"from min cells", 3},
                                               {"from min local rows", 1},
                                               {"from min semicells", 2}}));
  set.add_double_param_group(minimum_porosity, "Minimum porosity",
                             "Minimum porosity for cutcell computation");
  set.add_integer_param_group(cutcell_merge, "Merging cutcell", "- 1 = true or 0 = false", none,
                              none, true_false);
  set.add_double_param_group(minimum_conveyance_porosity, "Minimum conveyance porosity",
                             "Minimum conveyance porosity for cutcell computation");
  set.add_double_param_group(street_flow_angle, "Angle street flow",
                             "Angle between the streets and flow for drag based on Velickovic");
  set.add_logical_param_group(limit_conveyance_porosity, "Limitation conveyance porosity",
                              "Restriction de la porosite de bord selon Guinot");
  set.add_logical_param_group(roof_rain, "Gestion de la pluie sur les toits",
                              "true or false - use cutcell.vec file to define roofs footprint",
                              none, none, true_false);

  // " = " where the composed text once held " : ": a parameter line holding
  // " : " twice reads back as a group line.
  set.add_group("Numerical Sheme");
  set.add_integer1_param_group(
      choice_method, "Choice Method",
      "Choix de la methode de decentrement - conflit en centré"
      " = " +
          integer_to_text(1) + " ou Kurganov-Petrova = " + integer_to_text(4),
      none, none, choices_json_2d({{"Centered", 1}, {"Kurganov-Petrova", 4}}));
  set.add_double_param_group(impervious_treatment, "Impervious treatment",
                             "0.d0 bords impermeables conformes à"
                             " Valiani et 1.d0 bords impermeables conformes à"
                             " Quor",
                             none, none, choices_json_2d({{"QUOR", 1}, {"Valiani", 0}}));

  set.add_group("Turbulence Model");
  set.add_integer1_param_group(turbulence_model, "Turbulence model",
                               "Modèle de turbulence 0 - pas de modèle, 4 - ke", none, none,
                               choices_json_2d({{"No turbulence", 0},
                                                {"Turbulence ke QUOR", 4},
                                                {"Turbulence deriv_q", 1},
                                                {"Turbulence deriv_u", 2},
                                                {"Turbulence deriv_u2", 3}}));
  set.add_integer1_param_group(
      turbulence_index, "Turbulence index", "Index du modele de turbulence 0D employe", none, none,
      choices_json_2d({{"Smagorinski centered", 1}, {"Smagorinski splitted", 10}}));
  set.add_double_param_group(turbulence_parameter, "Turbulence param",
                             "Parametre du modele de turbulence 0D employe");
  set.add_double_param_group(turbulence_viscosity_max, "Turbulence viscosity 2D max",
                             "Valeur max de la viscosite 2D");
  set.add_logical_param_group(
      turbulence_init_ke, "Turbulence init ke",
      "Initialisation des valeurs nodales k et e sur base de calculs et non des fihciers");

  set.add_group("Water age distribution");
  set.add_logical_param_group(water_age, "Age computation during temporal loop",
                              "Calcul de l age moyen en cours de calcul");

  set.add_group("Friction wall");
  set.add_logical_param_group(
      wall_friction, "To be computed",
      "Faut-il tenir compte des surfaces verticales additionnelles ? (logical)");
  set.add_logical_param_group(wall_friction_external, "External",
                              "Bords externes (y compris CL interne de limite émergé"
                              "-immergé) (logical)");
  set.add_logical_param_group(wall_friction_internal, "Internal",
                              "Bords internes (tout différentiel topo entre mailles humides) "
                              "? (logical)");

  set.add_group("Shields");
  set.add_logical_param_group(compute_shields, "compute shields", "Calcul du Shields ?");

  set.write_param_file(stem_file_2d(simulation_stem, ".param.default"));
}

void MODEL_2D_FV::read_parameters_2d_fv() {
  logs[0].write_to_file("Read simulation parameters", std::nullopt, std::nullopt, 1, verbose);
  default_parameters_2d_fv();
  parameters.init_groups();
  dt = 0.0;
  previous_dt = 0.0;
  const std::string path = stem_file_2d(simulation_stem, ".param");
  if (!file_exists(path)) return;
  parameters.read_param_file(path);
  verbose = true;

  const auto rk_failure = [&](std::int32_t code, std::int32_t line) {
    logs[0].write_to_file("Error on Runge-Kutta scheme --> stop", std::nullopt, std::nullopt, 1,
                          true);
    throw FileContentError(path, line,
                           "Runge-Kutta scheme code " + std::to_string(code) +
                               " is none of 1, 2, 3, 21 to 299 or above 300");
  };
  if (rk_coefficients.size() < 3) rk_coefficients.resize(3, 0.0);

  if (!parameters.has_standard_2d_groups()) {
    // The older layout: one value per line in a fixed order.
    default_parameters.write_param_file(stem_file_2d(simulation_stem, ".param_new"));
    const std::int32_t n = count_lines_2d(path);
    ftn::ListReader file = ftn::ListReader::from_file(path);
    const auto next = [&](auto& value, const char* what) {
      if (!file.read(value)) {
        throw FileContentError(path, file.line_number() + 1,
                               std::string("the file ends before ") + what);
      }
    };
    const auto next_small = [&](std::int8_t& field, const char* what) {
      std::int32_t value = 0;
      next(value, what);
      if (value < -128 || value > 127) {
        throw FileContentError(
            path, file.line_number(),
            std::string(what) + " " + std::to_string(value) + " is outside -128..127");
      }
      field = static_cast<std::int8_t>(value);
    };
    next(max_iterations, "the iteration count");
    next(end_time, "the end time");
    next(write_frequency, "the write frequency");
    next(write_type, "the write type");
    next(round_time, "the round time");
    next_small(reconstruction, "the reconstruction");
    std::int32_t code = 0;
    next(code, "the Runge-Kutta scheme code");
    const std::int32_t stages = stages_of_rk_code_2d_fv(code);
    if (stages == 0) rk_failure(code, file.line_number());
    rk_stages = stages;
    double c2 = 0.0;
    double c3 = 0.0;
    if (stages >= 2) next(c2, "the second Runge-Kutta coefficient");
    if (stages == 3) next(c3, "the third Runge-Kutta coefficient");
    positional_rk_weights_fv(stages, c2, c3, std::span<double, 3>(rk_coefficients.data(), 3));
    next(courant_number, "the Courant number");
    next(maximum_froude, "the Froude limit");
    friction_law = 3;
    // Optional item k lies on line p + k and is read only while two lines
    // follow it.
    const std::int32_t p = file.line_number() + 1;
    const auto allowed = [&](std::int32_t k) { return p + k <= n - 2; };
    for (std::int32_t k = 0; k <= 8 && allowed(k); ++k) {
      switch (k) {
        case 0:
          next_small(friction_law, "the friction law");
          break;
        case 1: {
          std::int32_t c = 0;
          next(c, "the cut-cell code");
          cutcell_in_use = c != 0;
          cutcell_node_method = c / 10;
          cutcell_border_method = c - 10 * (c / 10);
          break;
        }
        case 2:
          next(aggregation_method, "the aggregation method");
          break;
        case 3:
          if (aggregation_method == 2) {
            next(aggregation_threshold_2, "the riverbed threshold");
          } else if (aggregation_method == 3) {
            next(aggregation_filter, "the aggregation filter");
          } else {
            next(aggregation_threshold_1, "the building threshold");
          }
          break;
        case 4:
          next(cutcell_merge, "the cut-cell merging");
          break;
        case 5:
          next_small(choice_method, "the choice method");
          break;
        case 6:
          next(minimum_porosity, "the minimum porosity");
          break;
        case 7:
          next(impervious_treatment, "the impervious treatment");
          break;
        case 8:
          next_small(extra_values_flag, "the extra values flag");
          break;
        default:
          break;
      }
    }
    local_time_stepping = false;
    current_time = 0.0;
    return;
  }

  DYNAMIC_LIST_OF_GROUP& g = parameters;
  g.refuse_blank_values();
  // Switches coded 0 or 1: any other value, or none, leaves the field.
  const auto switch_key = [&](std::string_view key, std::string_view group, bool& field) {
    std::int32_t value = -99;
    g.get_integer_param_or_default(key, group, value);
    if (value == 0 || value == 1) field = value == 1;
  };
  g.get_integer_param_or_default("Maximum iteration", "Time", max_iterations);
  g.get_double_param_or_default("Maximum time", "Time", end_time);
  g.get_double_param_or_default("Round Time", "Time", round_time);
  switch_key("Local time_stepping", "Time", local_time_stepping);
  switch_key("Variable time step", "Time", variable_time_step);
  g.get_double_param_or_default("Start Time", "Time", current_time);
  g.get_double_param_or_default("Write frequency", "Results", write_frequency);
  g.get_integer_param_or_default("Write type", "Results", write_type);
  g.get_integer_param_or_default("Precision", "Results", precision);
  switch_key("Write last result", "Results", loop_flags.write_last_result);
  read_scheme_keys_fv(g, *this, maximum_froude, RkThirdCoefficientFv::kWithTwoOrThreeStages,
                      [&](std::int32_t code) {
                        const std::int32_t stages = stages_of_rk_code_2d_fv(code);
                        if (stages == 0) rk_failure(code, 0);
                        return stages;
                      });
  g.get_integer1_param_or_default("Drag Law", "Source Terms", drag_law);
  g.get_integer1_param_or_default("Update_mesh", "Mesh", update_mesh);
  g.get_integer_param_or_default("Update every", "Mesh", update_every);
  g.get_integer_param_or_default("Method of Aggregation", "Topographic Treatment",
                                 aggregation_method);
  g.get_double_param_or_default("Aggregation 2 Threshold 1", "Topographic Treatment",
                                aggregation_threshold_1);
  g.get_double_param_or_default("Aggregation 2 Threshold 2", "Topographic Treatment",
                                aggregation_threshold_2);
  g.get_integer_param_or_default("Aggregation Filter", "Topographic Treatment", aggregation_filter);
  g.get_integer_param_or_default("Cutcell node", "Cutcell Method", cutcell_node_method);
  g.get_integer_param_or_default("Cutcell border", "Cutcell Method", cutcell_border_method);
  g.get_double_param_or_default("Minimum porosity", "Cutcell Method", minimum_porosity);
  g.get_double_param_or_default("Minimum conveyance porosity", "Cutcell Method",
                                minimum_conveyance_porosity);
  g.get_double_param_or_default("Angle street flow", "Cutcell Method", street_flow_angle);
  g.get_logical_param_or_default("Limitation conveyance porosity", "Cutcell Method",
                                 limit_conveyance_porosity);
  // The older spelling, then the one the default file writes: an unchanged
  // copy of that file must read completely.
  g.get_integer_param_or_default("Fusion des mailles en cutcell", "Cutcell Method", cutcell_merge);
  g.get_integer_param_or_default("Merging cutcell", "Cutcell Method", cutcell_merge);
  g.get_logical_param_or_default("Gestion de la pluie sur les toits", "Cutcell Method", roof_rain);
  set_cutcell_methods_mesh_2d(cutcell_border_method, cutcell_node_method);
  g.get_integer1_param_or_default("Choice Method", "Numerical Sheme", choice_method);
  g.get_double_param_or_default("Impervious treatment", "Numerical Sheme", impervious_treatment);
  g.get_integer1_param_or_default("Turbulence model", "Turbulence Model", turbulence_model);
  g.get_integer1_param_or_default("Turbulence index", "Turbulence Model", turbulence_index);
  g.get_double_param_or_default("Turbulence param", "Turbulence Model", turbulence_parameter);
  g.get_double_param_or_default("Turbulence viscosity 2D max", "Turbulence Model",
                                turbulence_viscosity_max);
  g.get_logical_param_or_default("Turbulence init ke", "Turbulence Model", turbulence_init_ke);
  g.get_logical_param_or_default("Age computation during temporal loop", "Water age distribution",
                                 water_age);
  g.get_logical_param_or_default("compute_shields", "Shields", compute_shields);
  g.get_logical_param_or_default("compute shields", "Shields", compute_shields);
  g.get_logical_param_or_default("To be computed", "Friction wall", wall_friction);
  g.get_logical_param_or_default("External", "Friction wall", wall_friction_external);
  g.get_logical_param_or_default("Internal", "Friction wall", wall_friction_internal);
  switch_key("Code Verbosity", "Verbosity", verbose);
  switch_key("Use time counter", "Verbosity", loop_flags.use_time_counter);
  if (!g.all_params_read()) {
    console().write_line("Error in the file .param");
    g.write_unused_params();
    throw FileContentError(path, 0, "parameters no key reads (listed on the console)");
  }
}

}  // namespace vorozo
