// The two-dimensional scenario: a compact description of a finite-volume
// run (grid, scheme settings, initial and boundary conditions) that user
// interfaces write as one ".scen" parameter file, or "start from that older
// run". It keeps its own copies of the settings the mesh also holds.
//
// Loading order: the defaults (which also write the template
// ".scen.default"), then the ".scen" file, then, when that file asks for
// it, the last state of an earlier one-block run, and last a polyline
// ".cl". Reading the file before testing the flag is what lets a ".scen"
// saying "Initialisation from prev simul" .true. start from the earlier run;
// tested first, the flag would always be the false the defaults just set.
//
// Deviations: the group "Friction wall" is read too, so an unchanged copy
// of the template loads; "Simul directory" and "Simul filename" are written
// from the fields they are read into, so a template round trip keeps them
// in place. Faults that once stopped the program (a key no field reads,
// "RK model" none of 1, 2, 3) write their console lines and then throw
// FileContentError naming the file; the scenario then holds its defaults
// and the keys fetched before the fault. Names are joined with "/".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/grid_header.hpp"
#include "model2d/scenario_conditions_2d_fv.hpp"
#include "parameters/param_set.hpp"

namespace vorozo {

inline constexpr std::string_view scenario_rk_error = "Error on Runge-Kutta scheme --> stop";
inline constexpr std::string_view scenario_file_error = "Error in the file .scen";
inline constexpr std::string_view scenario_multiblock_message =
    "Initialisation d un scenario sur base d une simulation multibloc";

class SCENARIO_2D_FV : public SCENARIO_CONDITIONS_2D_FV {
 public:
  SCENARIO_2D_FV();
  ~SCENARIO_2D_FV() override;

  std::string scenario_directory;
  std::string scenario_name;  // without extension
  std::int32_t mesh_type = 3;
  std::int32_t model_type = 20;
  HEADER_QUOR_GENERIC grid;
  std::int32_t ci_type = 0;  // 1 constant (ci_h ... ci_e), 2 gridded fields
  std::int32_t friction_law = 0;
  double friction_coefficient = 0.0;
  double diffusivity_coefficient = 0.0;
  double maximum_time = 0.0;  // seconds
  double round_time = 0.0;
  std::int32_t maximum_iteration = 0;
  double maximum_froude = 0.0;
  std::int8_t reconstruction = 0;
  std::int8_t limiter = 0;
  double limiter_tolerance = 0.0;
  std::int8_t turbulence_model = 0;
  std::int8_t choice_method = 0;
  std::int32_t rk_stages = 0;
  // The first weight derives from the others: 1 - (w2 + w3).
  std::array<double, 3> rk_coefficients{};
  double courant_number = 0.0;
  double write_frequency = 0.0;
  std::int32_t write_type = 0;
  DYNAMIC_LIST_OF_GROUP declared_parameters;  // the catalogue with its defaults
  DYNAMIC_LIST_OF_GROUP read_parameters;      // what the ".scen" file held
  std::unique_ptr<QUOR_REAL_2D> mask;         // active cells of an earlier run
  std::unique_ptr<QUOR_REAL_2D> topography;
  std::unique_ptr<ZONES> polygons;
  bool friction_from_array = false;
  bool diffusivity_from_array = false;
  double ci_h = 0.0;
  double ci_qx = 0.0;
  double ci_qy = 0.0;
  double ci_k = 0.0;
  double ci_e = 0.0;
  std::unique_ptr<QUOR_REAL_2D> water_depth;
  std::unique_ptr<QUOR_REAL_2D> discharge_x;
  std::unique_ptr<QUOR_REAL_2D> discharge_y;
  std::unique_ptr<QUOR_REAL_2D> turbulent_energy;
  std::unique_ptr<QUOR_REAL_2D> dissipation_rate;
  // Conditions of an earlier run, entry m at [m - 1], with condition_kind
  // and condition_value; their number is the arrays' length, not
  // condition_count.
  std::vector<std::int32_t> condition_i;
  std::vector<std::int32_t> condition_j;
  std::vector<std::int8_t> condition_direction;  // 1 or 2: the grid direction of the border
  std::int32_t cutcell_node = 0;
  std::int32_t cutcell_border = 0;
  double minimum_porosity = 0.0;
  std::int32_t merge_cutcells = 0;
  double minimum_conveyance_porosity = 0.0;
  double street_flow_angle = 0.0;
  bool limit_conveyance_porosity = false;
  bool roof_rain = false;
  double impervious_treatment = 0.0;
  bool water_age = false;
  bool wall_friction_external = false;
  bool wall_friction_internal = false;
  bool wall_friction_computed = false;
  std::int8_t turbulence_index = 0;
  double turbulence_param = 0.0;
  double turbulence_viscosity_max = 0.0;
  bool turbulence_init_ke = false;
  bool init_from_previous_run = false;
  std::string previous_run_file;  // "Simul filename"; nothing reads it
  std::string previous_run_path;  // "Simul directory": the earlier run's path and stem

  // The preparation of a load: the defaults (a 4 x 4 grid of cells of 1
  // with a topography of zeros, one zone holding the closed square (1, 1)
  // to (3, 3)), the catalogue declared into declared_parameters (keys
  // updated in place, never added twice) and written, Latin-1 bytes and
  // all, to directory/name + ".scen.default". previous_run_file and
  // previous_run_path keep their text. IoError when the file cannot be
  // written.
  virtual void scenario_catalogue_2d_fv();
  // The catalogue with the current values, declared as above and written
  // to file: a scenario file that loads back as this scenario (with
  // "RK model" 1 its two weights are there too, and then refused).
  void write_scenario_2d_fv(std::string_view file);
  // The finish of a load: the polyline conditions of directory/name + ".cl"
  // (read_cl_scenario_2d_fv below).
  virtual void read_cl_scenario_2d_fv();
};

// Loads the scenario: its preparation, then directory/name + ".scen" when it
// exists (no message otherwise), then the earlier run when that file set
// init_from_previous_run, then its finish. Keys are fetched by group and
// name; one the file lacks leaves its field as the preparation set it.
//
// The earlier run is previous_run_path: a run of one block gives the mask
// (its block's codes as reals), ci_type 2, the topography, depth and
// discharges (0 outside its active cells), k and epsilon when its ".kbinb"
// exists, and the conditions of its ".par" lists 2 and 3 (list 2 first).
// A run of another block count writes scenario_multiblock_message, asks the
// console to go on and takes nothing. The earlier run's readers' errors
// name the file at fault (a missing ".par" among them); nothing of it is
// taken then.
void read_scenario_2d_fv(SCENARIO_2D_FV& scenario);

}  // namespace vorozo
