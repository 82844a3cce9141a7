/*
 * Loads a two-dimensional scenario in layers, each working on what the one before left in the
 * scenario object: built-in defaults, the parameter file, optionally an earlier run's last state,
 * and the polyline conditions. read_scenario_2d_fv drives that order. Defaults have to come first
 * because each lookup in the parameter file falls back on the value its field already holds. The
 * catalogue that writes parameter files and the lookups that read them are joined only by their
 * group and key texts, so the two lists have to change together.
 */
#include "model2d/scenario_2d_fv.hpp"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/number_text.hpp"
#include "core/path.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/model_parameters_fv.hpp"
#include "model2d/prev_simulation.hpp"

namespace vorozo {

// Constructor and destructor are defined here, where zone.hpp is included: destroying the
// unique_ptr to ZONES needs the complete type, and so may a constructor that has to undo a partial
// construction. Defaulting them in the class would put that need on the header.
SCENARIO_2D_FV::SCENARIO_2D_FV() = default;
SCENARIO_2D_FV::~SCENARIO_2D_FV() = default;

namespace {

// The common start of the file names, without an extension. Callers append ".scen" or
// ".scen.default"; the ".cl" reader is given the directory and the name separately instead.
std::string scenario_stem(const SCENARIO_2D_FV& s) {
  return concat_path(s.scenario_directory, s.scenario_name);
}

// The two cut-cell comments list their option codes after fixed texts.
std::string cutcell_comment(std::initializer_list<std::pair<const char*, int>> options) {
  // Nothing is inserted between the options, so each label has to bring its own leading space and
  // its " = ". The pair {" from h init = ", 1} adds " from h init = 1". Options appear in the
  // order given, not sorted by code.
  std::string text = "Model with Cutcell - 0 = false or ";
  for (const auto& [label, code] : options) text.append(label).append(integer_to_text(code));
  return text;
}

// Assigns the settings outright instead of relying on the member initialisers, because the same
// object can be loaded again and would otherwise keep values of the previous file. Several values
// also differ from the initialisers: ci_type goes from 0 to 1 and maximum_iteration from 0 to
// 20000.
void set_defaults(SCENARIO_2D_FV& s) {
  s.mesh_type = 3;
  s.model_type = 20;
  s.grid.nbx = 4;
  s.grid.nby = 4;
  s.grid.dx = 1.0;
  s.grid.dy = 1.0;
  s.grid.origx = 0.0;
  s.grid.origy = 0.0;
  s.grid.translx = 0.0;
  s.grid.transly = 0.0;
  s.grid.nbblocks = 0;

  s.topography = std::make_unique<QUOR_REAL_2D>();
  // The grid has to be filled in before this call, which sizes the array from it.
  s.topography->init_real_2d(s.grid);  // zeros

  // Corners run counter-clockwise. The default grid covers 0 to 4 in both directions, so the
  // square from 1 to 3 leaves a margin of one cell on every side.
  auto square = std::make_shared<VECTOR>();
  for (const auto& [x, y] : {std::pair{1.0, 1.0}, {3.0, 1.0}, {3.0, 3.0}, {1.0, 3.0}}) {
    square->add_vertex_xyz_vector(x, y);
  }
  square->close_vector();
  auto zone = std::make_shared<ZONE>();
  zone->vectors.add_to_list_of_vector(square);
  s.polygons = std::make_unique<ZONES>();
  s.polygons->zones.add_to_list_of_zone(zone);

  s.maximum_iteration = 20000;
  // One day: 86400 seconds.
  s.maximum_time = 24.0 * 3600.0;
  s.round_time = 1.0;
  // Its unit depends on write_type: with type 1 the 10 counts iterations, with type 2 it is an
  // interval of time. Changing one of the two defaults alone changes the meaning of the other.
  s.write_frequency = 10.0;
  s.write_type = 1;
  // The scheme settings come from a shared table, not from literals here, so a change of that
  // table reaches the scenario and its template too.
  const TIME_SCHEME_DEFAULTS_FV& scheme = kTimeSchemeDefaultsFv;
  s.reconstruction = scheme.reconstruction;
  s.limiter = scheme.limiter;
  s.limiter_tolerance = scheme.limiter_tolerance;
  s.rk_stages = scheme.rk_stages;
  // Copies all three weights at once, including the first one, which has no key of its own in the
  // parameter file.
  s.rk_coefficients = scheme.rk_coefficients;
  s.courant_number = scheme.courant_number;
  s.maximum_froude = scheme.max_froude;
  s.friction_law = scheme.friction_law;
  s.friction_from_array = false;
  s.diffusivity_from_array = false;
  s.friction_coefficient = 0.03;
  s.diffusivity_coefficient = 0.0;
  s.cutcell_node = 0;
  s.cutcell_border = 0;
  s.minimum_porosity = 0.0;
  s.minimum_conveyance_porosity = 0.0;
  s.street_flow_angle = 0.0;
  s.limit_conveyance_porosity = false;
  s.merge_cutcells = 0;
  s.roof_rain = false;
  s.ci_type = 1;
  s.ci_h = 1.0;
  s.ci_qx = 0.0;
  s.ci_qy = 0.0;
  s.ci_k = 0.0;
  s.ci_e = 0.0;
  s.choice_method = 1;
  s.impervious_treatment = 1.0;
  s.turbulence_model = 0;
  s.turbulence_index = 0;
  s.turbulence_param = 0.5;
  s.turbulence_viscosity_max = 1.0;
  s.turbulence_init_ke = false;
  s.init_from_previous_run = false;
  s.water_age = false;
  s.wall_friction_computed = false;
  s.wall_friction_external = false;
  s.wall_friction_internal = false;
  s.condition_count = 0;
}

// The template's comments keep their Latin-1 bytes (\xe0, \xe8, \xe9).
void declare_catalogue(SCENARIO_2D_FV& s) {
  // The calls that add a parameter name no group: it belongs to the group opened by the last
  // add_group, so moving a line across one changes where the key is written. Group and key texts
  // must equal those in read_scenario_file letter for letter, "Limiteur" and "Numerical Sheme"
  // included. A key spelled differently there would leave its field at the default and then be
  // refused as unread.
  DYNAMIC_LIST_OF_GROUP& c = s.declared_parameters;
  c.add_group("Time");
  c.add_integer_param_group(s.maximum_iteration, "Maximum iteration",
                            "Number of iterations (integer)");
  c.add_double_param_group(s.maximum_time, "Maximum time", "Time of simulation (double, seconds)");
  c.add_double_param_group(s.round_time, "Round Time", "Forced time interval (double)");

  c.add_group("Results");
  c.add_double_param_group(s.write_frequency, "Write frequency",
                           "Writing interval (integer or double)");
  c.add_integer_param_group(s.write_type, "Write type",
                            "Testing type - iterations = 1, time = 2 (integer)");

  c.add_group("Spatial scheme");
  // The integer1 calls go with the std::int8_t fields and the integer calls with the std::int32_t
  // ones. The lookup of the same key in read_scenario_file has to use the same width.
  c.add_integer1_param_group(s.reconstruction, "Reconstruction",
                             "Reconstruction method - constant = 1, linear = 2 (integer)");
  c.add_integer1_param_group(s.limiter, "Limiteur", "Type de limiteur en reconstruction lineaire");
  c.add_double_param_group(s.limiter_tolerance, "Reconstruction limiter tolerence",
                           "Tolerence de limiteur en reconstruction lineaire");

  c.add_group("Temporal scheme");
  c.add_integer_param_group(
      s.rk_stages, "RK model",
      "Runge-Kutta scheme - 1, 2 or 3 (integer) - (n-1) coefficients to provide");
  // The key texts count the weights from 1 and the array from 0, so "(2)" is element 1 and "(3)"
  // is element 2. Element 0 gets no key because it follows from the others: weights of 0.25 and
  // 0.25 would make it 0.5.
  c.add_double_param_group(s.rk_coefficients[1], "RK Coeff (2)", "Second coefficient (double)");
  c.add_double_param_group(s.rk_coefficients[2], "RK Coeff (3)", "Third coefficient (double)");
  c.add_double_param_group(s.courant_number, "Courant Number",
                           "Limitation of the time step through the Courant number (double)");

  c.add_group("Limitations");
  c.add_double_param_group(s.maximum_froude, "Maximum Froude",
                           "Limitation of the results through the Froude number (double)");

  c.add_group("Source Terms");
  c.add_integer_param_group(s.friction_law, "Friction Law",
                            "Friction law - Bazin = 1, Colebrook = 2, Manning = 3, Barr-Bathurst "
                            "= 4, Colebrook_White_explicit = 6");
  c.add_logical_param_group(
      s.friction_from_array, "Lecture coeff ou array",
      "true = lecture depuis init_n - false = lecture depuis default_roughness_coeff");
  c.add_logical_param_group(
      s.diffusivity_from_array, "Lecture coeff ou array - diff",
      "true = lecture depuis init_diff - fals =e lecture depuis diffusivity_coeff");
  c.add_double_param_group(s.friction_coefficient, "Friction coefficient",
                           "Coefficient de friction (double)");
  c.add_double_param_group(s.diffusivity_coefficient, "Diffusivity coefficient",
                           "Coefficient de diffusivite (double)");

  c.add_group("Mesh");
  // Of the grid, only the two cell sizes are parameters. The cell counts, the origin and the
  // translation are not offered to the file and keep what set_defaults gave them.
  c.add_double_param_group(s.grid.dx, "Taille du maillage X", "Taille du maillage selon x");
  c.add_double_param_group(s.grid.dy, "Taille du maillage Y", "Taille du maillage selon y");

  c.add_group("Cutcell Method");
  c.add_integer_param_group(s.cutcell_node, "Cutcell node",
                            cutcell_comment({{" from cutcell.vec file = ", -1},
                                             {" from h init = ", 1},
                                             {" from zmax = ", 2},
                                             {" from z0 = ", 3}}));
  c.add_integer_param_group(s.cutcell_border, "Cutcell border",
                            cutcell_comment({{" from cutcell.vec file = ", -1},
                                             {" from mean local rows = ", 0},
                                             {" from min cells = ", 3},
                                             {" from min local rows = ", 1},
                                             {" from min semicells = ", 2}}));
  c.add_double_param_group(s.minimum_porosity, "Minimum porosity",
                           "Minimum porosity for cutcell computation (dble)");
  c.add_double_param_group(s.minimum_conveyance_porosity, "Minimum conveyance porosity",
                           "Minimum conveyance porosity for cutcell computation (dble)");
  c.add_double_param_group(
      s.street_flow_angle, "Angle street flow",
      "Angle between the streets and flow for drag based on Velickovic (dble)");
  c.add_logical_param_group(s.limit_conveyance_porosity, "Limitation conveyance porosity",
                            "Restriction de la porosite de bord selon Guinot (logical)");
  c.add_integer_param_group(s.merge_cutcells, "Fusion des mailles en cutcell",
                            "- 1 = true or 0 = false");
  c.add_logical_param_group(s.roof_rain, "Gestion de la pluie sur les toits", ".true. or .false.");

  c.add_group("Initial Condition");
  c.add_integer_param_group(s.ci_type, "CI type",
                            "Format de lecture de condition initiale 1 - cst 2 - variable");
  c.add_double_param_group(s.ci_h, "CI h", "Condition initiale de hauteur d eau");
  c.add_double_param_group(s.ci_qx, "CI qx", "Condition initiale de debit x");
  c.add_double_param_group(s.ci_qy, "CI qy", "Condition initiale de debit y");
  c.add_double_param_group(s.ci_k, "CI k", "Condition initiale de k");
  c.add_double_param_group(s.ci_e, "CI e", "Condition initiale de e");

  c.add_group("Numerical Sheme");
  c.add_integer1_param_group(s.choice_method, "Choice Method",
                             "Choix de la methode de decentrement");
  c.add_double_param_group(s.impervious_treatment, "Impervious treatment",
                           "0.d0 bords impermeables conformes \xe0 Valiani et 1.d0 bords "
                           "impermeables conformes \xe0 Quor");

  c.add_group("Turbulence Model");
  // A hexadecimal escape takes in every hexadecimal digit that follows it. This literal works in
  // one piece because "l" is not such a digit; an escape followed by a letter from a to f or by a
  // figure would need the literal split after the escape.
  c.add_integer1_param_group(s.turbulence_model, "Turbulence model",
                             "Mod\xe8le de turbulence 0 - pas de mod\xe8le, 4 - ke");
  c.add_integer1_param_group(s.turbulence_index, "Turbulence index",
                             "Index du modele de turbulence 0D employe");
  c.add_double_param_group(s.turbulence_param, "Turbulence param",
                           "Parametre du modele de turbulence 0D employe");
  c.add_double_param_group(s.turbulence_viscosity_max, "Turbulence viscosity 2D max",
                           "Valeur max de la viscosite 2D");
  c.add_logical_param_group(s.turbulence_init_ke, "Turbulence init ke",
                            "Initialisation des valeurs nodales k et e");

  c.add_group("Initialisation from simul");
  c.add_logical_param_group(s.init_from_previous_run, "Initialisation from prev simul",
                            "Initialisation depuis une simulation ancien quor");
  // Each text key shows the field it is read into.
  c.update_param_group(s.previous_run_path, "Simul directory",
                       "R\xe9pertoire de la simulation ancien quor");
  c.update_param_group(s.previous_run_file, "Simul filename",
                       "Nom de fichier de la simulation ancien quor");

  c.add_group("Water age distribution");
  c.add_logical_param_group(s.water_age, "Age computation during temporal loop",
                            "Calcul de l age moyen en cours de calcul (logical)");

  c.add_group("Friction wall");
  c.add_logical_param_group(
      s.wall_friction_computed, "To be computed",
      "Faut-il tenir compte des surfaces verticales additionnelles ? (logical)");
  c.add_logical_param_group(
      s.wall_friction_external, "External",
      "Bords externes (y compris CL interne de limite \xe9merg\xe9-immerg\xe9) (logical)");
  c.add_logical_param_group(
      s.wall_friction_internal, "Internal",
      "Bords internes (tout diff\xe9rentiel topo entre mailles humides) ? (logical)");
}

// Fetches each known key into its field, the key text first and the group second, the reverse of
// the nesting in the file. A field is overwritten as soon as its key is fetched, so a fault part
// of the way through leaves the earlier fields with the file's values and the later ones with
// their defaults.
void read_scenario_file(SCENARIO_2D_FV& s) {
  const std::string file = scenario_stem(s) + ".scen";
  // A scenario without a parameter file is accepted. All defaults then stand, and since
  // init_from_previous_run is among them as false, no earlier run is looked for either.
  if (!file_exists(file)) return;
  DYNAMIC_LIST_OF_GROUP& p = s.read_parameters;
  p.read_param_file(native_path(file));
  // Numbers may not be blank; the earlier run's names may.
  constexpr std::string_view names[] = {"Simul filename", "Simul directory"};
  // Done before the first lookup, so a blank number is refused while all fields still hold their
  // defaults. The two exempted names are the text parameters.
  p.refuse_blank_values(names);

  p.get_integer_param_or_default("Maximum iteration", "Time", s.maximum_iteration);
  p.get_double_param_or_default("Maximum time", "Time", s.maximum_time);
  p.get_double_param_or_default("Round Time", "Time", s.round_time);
  p.get_double_param_or_default("Write frequency", "Results", s.write_frequency);
  p.get_integer_param_or_default("Write type", "Results", s.write_type);
  p.get_integer1_param_or_default("Reconstruction", "Spatial scheme", s.reconstruction);
  p.get_integer1_param_or_default("Limiteur", "Spatial scheme", s.limiter);
  p.get_double_param_or_default("Reconstruction limiter tolerence", "Spatial scheme",
                                s.limiter_tolerance);
  p.get_integer_param_or_default("RK model", "Temporal scheme", s.rk_stages);
  // Tested before the weights are fetched, because the stage count decides which of them are read.
  // The test also covers the default when the key is absent. A value of 4, for example, stops here
  // with the time, result and spatial settings already taken from the file.
  if (!rk_stages_of_scenario_fv(s.rk_stages)) {
    console().write_line(ftn::list_record(scenario_rk_error));
    throw FileContentError(file, 0,
                           "\"RK model\" " + std::to_string(s.rk_stages) + " is none of 1, 2 or 3");
  }
  // With two or three stages the third coefficient is accepted as well. With one stage the weight
  // keys stay unread, so a file that still lists them is refused by the check at the end of this
  // function.
  read_rk_weights_fv(p, s.rk_stages, RkThirdCoefficientFv::kWithTwoOrThreeStages,
                     s.rk_coefficients);
  p.get_double_param_or_default("Courant Number", "Temporal scheme", s.courant_number);
  p.get_double_param_or_default("Maximum Froude", "Limitations", s.maximum_froude);
  p.get_integer_param_or_default("Friction Law", "Source Terms", s.friction_law);
  p.get_logical_param_or_default("Lecture coeff ou array", "Source Terms", s.friction_from_array);
  p.get_double_param_or_default("Friction coefficient", "Source Terms", s.friction_coefficient);
  p.get_logical_param_or_default("Lecture coeff ou array - diff", "Source Terms",
                                 s.diffusivity_from_array);
  p.get_double_param_or_default("Diffusivity coefficient", "Source Terms",
                                s.diffusivity_coefficient);
  p.get_double_param_or_default("Taille du maillage X", "Mesh", s.grid.dx);
  p.get_double_param_or_default("Taille du maillage Y", "Mesh", s.grid.dy);
  p.get_integer_param_or_default("Cutcell node", "Cutcell Method", s.cutcell_node);
  p.get_integer_param_or_default("Cutcell border", "Cutcell Method", s.cutcell_border);
  p.get_double_param_or_default("Minimum porosity", "Cutcell Method", s.minimum_porosity);
  p.get_double_param_or_default("Minimum conveyance porosity", "Cutcell Method",
                                s.minimum_conveyance_porosity);
  p.get_double_param_or_default("Angle street flow", "Cutcell Method", s.street_flow_angle);
  p.get_logical_param_or_default("Limitation conveyance porosity", "Cutcell Method",
                                 s.limit_conveyance_porosity);
  p.get_integer_param_or_default("Fusion des mailles en cutcell", "Cutcell Method",
                                 s.merge_cutcells);
  p.get_logical_param_or_default("Gestion de la pluie sur les toits", "Cutcell Method",
                                 s.roof_rain);
  p.get_integer_param_or_default("CI type", "Initial Condition", s.ci_type);
  p.get_double_param_or_default("CI h", "Initial Condition", s.ci_h);
  p.get_double_param_or_default("CI qx", "Initial Condition", s.ci_qx);
  p.get_double_param_or_default("CI qy", "Initial Condition", s.ci_qy);
  p.get_double_param_or_default("CI k", "Initial Condition", s.ci_k);
  p.get_double_param_or_default("CI e", "Initial Condition", s.ci_e);
  p.get_integer1_param_or_default("Choice Method", "Numerical Sheme", s.choice_method);
  p.get_double_param_or_default("Impervious treatment", "Numerical Sheme", s.impervious_treatment);
  p.get_integer1_param_or_default("Turbulence model", "Turbulence Model", s.turbulence_model);
  p.get_integer1_param_or_default("Turbulence index", "Turbulence Model", s.turbulence_index);
  p.get_double_param_or_default("Turbulence param", "Turbulence Model", s.turbulence_param);
  p.get_double_param_or_default("Turbulence viscosity 2D max", "Turbulence Model",
                                s.turbulence_viscosity_max);
  p.get_logical_param_or_default("Turbulence init ke", "Turbulence Model", s.turbulence_init_ke);
  p.get_logical_param_or_default("Initialisation from prev simul", "Initialisation from simul",
                                 s.init_from_previous_run);
  p.get_text_param_or_default("Simul filename", "Initialisation from simul", s.previous_run_file);
  p.get_text_param_or_default("Simul directory", "Initialisation from simul", s.previous_run_path);
  p.get_logical_param_or_default("Age computation during temporal loop", "Water age distribution",
                                 s.water_age);
  p.get_logical_param_or_default("To be computed", "Friction wall", s.wall_friction_computed);
  p.get_logical_param_or_default("External", "Friction wall", s.wall_friction_external);
  p.get_logical_param_or_default("Internal", "Friction wall", s.wall_friction_internal);

  // Has to stay after the last lookup, since a key counts as unread until it has been fetched. A
  // parameter added to the catalogue therefore needs its lookup above this line, or a plain copy
  // of the template would be refused. This catches misspelt keys, which would otherwise silently
  // leave a default in place.
  if (!p.all_params_read()) {
    console().write_line(ftn::list_record(scenario_file_error));
    p.write_unused_params();
    throw FileContentError(file, 0, "parameters no scenario field reads (listed on the console)");
  }
}

// Kind of a converted earlier-run condition: the grid direction's own code
// for a wall (2 along 1, 3 along 2) is dropped; a kind the table does not
// know becomes 0.
constexpr std::int8_t dropped_kind = -128;
// The results that are kept are 0, 1, 3 and 4. The drop mark lies outside them because 0 cannot
// serve: an unknown kind still yields an entry, with kind 0, while a dropped one yields none.
std::int8_t converted_kind(std::int32_t kind, int direction) {
  switch (kind) {
    case 1:
      return 1;
    // Kinds 2 and 3 swap roles with the direction. In direction 1 a kind 2 becomes 3 and a kind 3
    // is dropped; in direction 2 a kind 3 becomes 3 and a kind 2 is dropped.
    case 2:
      return direction == 1 ? 3 : dropped_kind;
    case 3:
      return direction == 1 ? dropped_kind : 3;
    case 8:
      return 4;
    default:
      return 0;
  }
}

// Reads one field of the earlier run into a new array owned by the caller. An error of the reader
// passes straight through, which is why the results are held in local variables until all reads
// have succeeded.
std::unique_ptr<QUOR_REAL_2D> masked_field(const PREV_SIMULATION& run, std::string_view suffix) {
  auto field = std::make_unique<QUOR_REAL_2D>();
  run.read_masked_field_prev_simulation(suffix, *field);
  return field;
}

// Everything is read before the scenario is touched: a fault of the earlier
// run's files leaves it as the scenario file left it.
void start_from_previous_run(SCENARIO_2D_FV& s) {
  PREV_SIMULATION run;
  run.read_prev_simulation(s.previous_run_path);
  // Leaves before anything is assigned, so ci_type and the topography stay as they were. The load
  // itself is not stopped: the caller goes on to the polyline conditions.
  if (run.parameters.block_count != 1) {
    console().write_line(ftn::list_record(scenario_multiblock_message));
    console().ask_and_wait("");
    return;
  }
  // Blocks are numbered from 1. The integer block is reached through the local run object, so its
  // codes are copied below into an array that the scenario owns and that outlives this function.
  const QUOR_INTEGER_2D* block = run.mask_array.block(1);
  if (block == nullptr) {
    throw FileContentError(concat_clean_texts(run.generic_name, ".mnap"), 0,
                           "no block, where the run's \".par\" describes one");
  }
  auto mask = std::make_unique<QUOR_REAL_2D>();
  mask->init_real_2d(block->get_header_array(0));
  // Both indices start at 1 and include the upper bound. The bounds come from the mask just sized
  // from the block's own header, so the two arrays are walked cell for cell.
  for (std::int32_t j = 1; j <= mask->nby; ++j) {
    for (std::int32_t i = 1; i <= mask->nbx; ++i) {
      mask->value(i, j) = static_cast<float>(block->value(i, j));
    }
  }
  auto topography = masked_field(run, ".top");
  auto depth = masked_field(run, ".hbinb");
  auto qx = masked_field(run, ".qxbinb");
  auto qy = masked_field(run, ".qybinb");
  std::unique_ptr<QUOR_REAL_2D> k, eps;
  // Only the ".kbinb" file is tested for. Once it exists the ".epsbinb" file is read too, so the
  // two pointers are either both filled or both null.
  if (file_exists(concat_clean_texts(run.generic_name, ".kbinb"))) {
    k = masked_field(run, ".kbinb");
    eps = masked_field(run, ".epsbinb");
  }

  // The ".par" was read above, so its conditions are there.
  std::vector<std::int32_t> ci, cj;
  std::vector<std::int8_t> direction, kind;
  std::vector<double> value;
  // Appends one list to five parallel arrays. The drop test comes before the first push_back, so a
  // skipped condition leaves no gap and index m means the same condition in all five. A list of
  // kinds 2, 3 and 8 in direction 1 adds two entries, of kinds 3 and 4.
  const auto convert = [&](const PREV_BOUNDARY_CONDITIONS& list, int dir) {
    for (const PREV_BOUNDARY_CONDITION& c : list.conditions) {
      const std::int8_t to = converted_kind(c.kind, dir);
      if (to == dropped_kind) continue;
      ci.push_back(c.i);
      cj.push_back(c.j);
      value.push_back(c.value);
      direction.push_back(static_cast<std::int8_t>(dir));
      kind.push_back(to);
    }
  };
  // The order of these calls fixes the order of the entries: those of direction 1 come first, then
  // those of direction 2.
  convert(run.parameters.conditions_2, 1);
  convert(run.parameters.conditions_3, 2);

  // From here on there are only moves and a plain assignment, none of which can throw, so the
  // scenario takes the whole earlier state or none of it. A read or a conversion that may fail
  // belongs above this line.
  s.mask = std::move(mask);
  s.ci_type = 2;
  s.topography = std::move(topography);
  s.water_depth = std::move(depth);
  s.discharge_x = std::move(qx);
  s.discharge_y = std::move(qy);
  // Without turbulence files the scenario's two pointers are left alone. They are null at this
  // point of a load, because read_scenario_2d_fv resets them first.
  if (k) {
    s.turbulent_energy = std::move(k);
    s.dissipation_rate = std::move(eps);
  }
  s.condition_i = std::move(ci);
  s.condition_j = std::move(cj);
  s.condition_direction = std::move(direction);
  s.condition_kind = std::move(kind);
  s.condition_value = std::move(value);
}

}  // namespace

// Runs before the parameter file is read, which is what makes the template show the defaults and
// not the settings of the user's file.
void SCENARIO_2D_FV::scenario_catalogue_2d_fv() {
  set_defaults(*this);
  write_scenario_2d_fv(scenario_stem(*this) + ".scen.default");
}

void SCENARIO_2D_FV::write_scenario_2d_fv(std::string_view file) {
  // Declared again at each write so that the catalogue shows the values the fields hold now.
  // Without this call it would be empty before the first load.
  declare_catalogue(*this);
  declared_parameters.write_param_file(native_path(file));
}

void SCENARIO_2D_FV::read_cl_scenario_2d_fv() {
  // The qualification is required: inside the class the plain name finds this member, which takes
  // no arguments, and the search stops before the free function.
  vorozo::read_cl_scenario_2d_fv(*this, scenario_directory, scenario_name);
}

void read_scenario_2d_fv(SCENARIO_2D_FV& scenario) {
  // What an earlier load left goes first: a second load that takes less
  // must not keep the first one's fields.
  scenario.mask.reset();
  // The topography and the polygons are not in this list because the preparation below replaces
  // them with new objects. The fields reset here are given no default by set_defaults, so nothing
  // else would clear them when the next load has no earlier run.
  scenario.water_depth.reset();
  scenario.discharge_x.reset();
  scenario.discharge_y.reset();
  scenario.turbulent_energy.reset();
  scenario.dissipation_rate.reset();
  // The five condition arrays share one index, so they are cleared together; one left filled would
  // pair old entries with new ones.
  scenario.condition_i.clear();
  scenario.condition_j.clear();
  scenario.condition_direction.clear();
  scenario.condition_kind.clear();
  scenario.condition_value.clear();
  scenario.condition_pairs.clear();
  scenario.condition_vectors.reset();
  scenario.scenario_catalogue_2d_fv();
  // Must precede the reading of the file: the check for unread keys looks at whatever this list
  // holds, so keys kept from an earlier load would count against the new file.
  scenario.read_parameters.init_groups();
  // An exception here skips both steps below, so neither the earlier run nor the polyline
  // conditions are taken.
  read_scenario_file(scenario);
  // The flag is tested only now because the file has just had its chance to set it, along with the
  // path that the earlier run is read from.
  if (scenario.init_from_previous_run) start_from_previous_run(scenario);
  scenario.read_cl_scenario_2d_fv();
}

}  // namespace vorozo
