// seeds: tests/data/model2d/scenario/*.scen fuzz/seeds/model2d_scenario_fuzz
// A scenario's ".scen" file loaded: only the library's errors may leave the
// loading, and the scenario written back as a scenario file loads as the
// same scenario.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/console.hpp"
#include "fuzz_support.hpp"
#include "model2d/scenario_2d_fv.hpp"

namespace {

using namespace vorozo;

bool same_real(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

void compare(const SCENARIO_2D_FV& a, const SCENARIO_2D_FV& b) {
  using fuzz::check;
  check(a.maximum_iteration == b.maximum_iteration, "Maximum iteration");
  check(same_real(a.maximum_time, b.maximum_time), "Maximum time");
  check(same_real(a.round_time, b.round_time), "Round Time");
  check(same_real(a.write_frequency, b.write_frequency), "Write frequency");
  check(a.write_type == b.write_type, "Write type");
  check(a.reconstruction == b.reconstruction, "Reconstruction");
  check(a.limiter == b.limiter, "Limiteur");
  check(same_real(a.limiter_tolerance, b.limiter_tolerance), "limiter tolerence");
  check(a.rk_stages == b.rk_stages, "RK model");
  for (int k = 0; k < 3; ++k)
    check(same_real(a.rk_coefficients[k], b.rk_coefficients[k]), "weight");
  check(same_real(a.courant_number, b.courant_number), "Courant Number");
  check(same_real(a.maximum_froude, b.maximum_froude), "Maximum Froude");
  check(a.friction_law == b.friction_law, "Friction Law");
  check(a.friction_from_array == b.friction_from_array, "Lecture coeff ou array");
  check(same_real(a.friction_coefficient, b.friction_coefficient), "Friction coefficient");
  check(a.diffusivity_from_array == b.diffusivity_from_array, "Lecture coeff ou array - diff");
  check(same_real(a.diffusivity_coefficient, b.diffusivity_coefficient), "Diffusivity");
  check(same_real(a.grid.dx, b.grid.dx) && same_real(a.grid.dy, b.grid.dy), "cell size");
  check(a.cutcell_node == b.cutcell_node && a.cutcell_border == b.cutcell_border, "cut cells");
  check(same_real(a.minimum_porosity, b.minimum_porosity), "Minimum porosity");
  check(same_real(a.minimum_conveyance_porosity, b.minimum_conveyance_porosity),
        "Minimum conveyance porosity");
  check(same_real(a.street_flow_angle, b.street_flow_angle), "Angle street flow");
  check(a.limit_conveyance_porosity == b.limit_conveyance_porosity, "Limitation conveyance");
  check(a.merge_cutcells == b.merge_cutcells, "Fusion des mailles");
  check(a.roof_rain == b.roof_rain, "pluie sur les toits");
  check(a.ci_type == b.ci_type, "CI type");
  check(same_real(a.ci_h, b.ci_h) && same_real(a.ci_qx, b.ci_qx) && same_real(a.ci_qy, b.ci_qy) &&
            same_real(a.ci_k, b.ci_k) && same_real(a.ci_e, b.ci_e),
        "constant initial condition");
  check(a.choice_method == b.choice_method, "Choice Method");
  check(same_real(a.impervious_treatment, b.impervious_treatment), "Impervious treatment");
  check(a.turbulence_model == b.turbulence_model && a.turbulence_index == b.turbulence_index,
        "turbulence codes");
  check(same_real(a.turbulence_param, b.turbulence_param) &&
            same_real(a.turbulence_viscosity_max, b.turbulence_viscosity_max),
        "turbulence values");
  check(a.turbulence_init_ke == b.turbulence_init_ke, "Turbulence init ke");
  check(a.init_from_previous_run == b.init_from_previous_run, "Initialisation from prev simul");
  check(a.previous_run_path == b.previous_run_path, "Simul directory");
  check(a.previous_run_file == b.previous_run_file, "Simul filename");
  check(a.water_age == b.water_age, "Age computation");
  check(a.wall_friction_computed == b.wall_friction_computed &&
            a.wall_friction_external == b.wall_friction_external &&
            a.wall_friction_internal == b.wall_friction_internal,
        "Friction wall");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An earlier run named as a device would be read without end.
  const std::string_view input = fuzz::bytes(data, size);
  for (const char* device : {"/dev", "/proc", "/sys"}) {
    if (input.find(device) != std::string_view::npos) return 0;
  }
  // An earlier run is named relative to the current directory; the replay
  // of every target shares one process, so it is put back.
  const fuzz::InFolder here;
  RecordingConsole console;
  ScopedConsole scoped(console);
  const std::string folder = fuzz::folder().path();
  fuzz::file_with(input, "fzscen.scen");
  SCENARIO_2D_FV first;
  first.scenario_directory = folder;
  first.scenario_name = "fzscen";
  bool read = false;
  fuzz::accept_errors([&] {
    read_scenario_2d_fv(first);
    read = true;
  });
  // A scenario that took an earlier run holds what no scenario file says.
  if (!read || first.init_from_previous_run) return 0;

  // A file of one stage refuses the two weights the catalogue always
  // writes: written as three stages, the rest must come back.
  const bool one_stage = first.rk_stages == 1;
  if (one_stage) first.rk_stages = 3;
  first.write_scenario_2d_fv(fuzz::folder().file("fzcopy.scen"));
  if (one_stage) first.rk_stages = 1;
  SCENARIO_2D_FV second;
  second.scenario_directory = folder;
  second.scenario_name = "fzcopy";
  try {
    read_scenario_2d_fv(second);
  } catch (const Error& e) {
    fuzz::fail(std::string("the scenario written does not load back: ") + e.what());
  }
  if (one_stage) {
    fuzz::check(second.rk_stages == 3, "RK model written");
    second.rk_stages = 1;
    second.rk_coefficients[0] = 1.0;
  }
  compare(first, second);
  return 0;
}
