// seeds: tests/data/network1d/river.scen.default fuzz/seeds/network1d_scenario_fuzz
// A ".scen" file: only the library's errors may leave, and the record it
// gives, written as a scenario and read again, is the same.
#include <cmath>
#include <cstring>

#include "fuzz_support.hpp"
#include "network1d/network_1d_description.hpp"

namespace {

using vorozo::NETWORK_1D_DESCRIPTION;

// Plain == would fail a NaN against itself and pass 0.0 against -0.0. Here two NaNs match whatever
// their bits, and 0.0 against -0.0 is a difference.
bool same_real(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

// Only the fields named here are compared: one left out could change between the two reads
// unnoticed, so a field added to the scenario needs its own term.
bool same_scenario(const NETWORK_1D_DESCRIPTION& a, const NETWORK_1D_DESCRIPTION& b) {
  bool same = true;
  // All three coefficients are compared whatever rk_model says, so one the scheme leaves unused
  // must come back the same too.
  for (std::size_t k = 0; k < 3; ++k) {
    same = same && same_real(a.rk_coefficients[k], b.rk_coefficients[k]);
  }
  return same && a.network_kind == b.network_kind && a.model_kind == b.model_kind &&
         a.section_kind == b.section_kind && same_real(a.section_width, b.section_width) &&
         same_real(a.marker_length, b.marker_length) &&
         a.maximum_iteration == b.maximum_iteration && same_real(a.maximum_time, b.maximum_time) &&
         same_real(a.dt, b.dt) && same_real(a.write_frequency, b.write_frequency) &&
         a.write_type == b.write_type && a.to_plot == b.to_plot &&
         a.results_enabled == b.results_enabled && a.timing_enabled == b.timing_enabled &&
         a.rk_model == b.rk_model && same_real(a.courant_number, b.courant_number) &&
         same_real(a.maximum_froude, b.maximum_froude) && a.friction_law == b.friction_law &&
         same_real(a.roughness, b.roughness) && a.unsteady_bc_down == b.unsteady_bc_down &&
         a.downstream_kind == b.downstream_kind &&
         same_real(a.downstream_value, b.downstream_value) &&
         a.unsteady_bc_up == b.unsteady_bc_up && a.upstream_kind == b.upstream_kind &&
         same_real(a.upstream_value, b.upstream_value) && a.initial_kind == b.initial_kind &&
         same_real(a.initial_discharge, b.initial_discharge) &&
         a.upwind_method == b.upwind_method && a.variable_infiltration == b.variable_infiltration;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "river.scen");
  // The slash is kept, so a file name can be appended directly: "/tmp/f/river.scen" gives
  // "/tmp/f/". With no slash, npos + 1 wraps to 0 and the directory is empty.
  const std::string directory = path.substr(0, path.rfind('/') + 1);
  fuzz::accept_errors([&] {
    NETWORK_1D_DESCRIPTION first;
    first.input_directory = directory;
    // The read takes no path, so directory and name are set before it; the name must stay the stem
    // of the file made above.
    first.simulation_name = "river";
    first.read_scenario_1d_fv();
    // The coefficient lines the writer always gives are refused with one stage.
    if (first.rk_model == 1) return;
    first.write_scenario_1d_fv(directory + "again.scen");
    // A fresh record, so that a value the writer dropped cannot survive from the first read and
    // hide the loss.
    NETWORK_1D_DESCRIPTION second;
    second.input_directory = directory;
    second.simulation_name = "again";
    second.read_scenario_1d_fv();
    if (!same_scenario(first, second)) fuzz::fail("scenario read back differs");
  });
  return 0;
}
