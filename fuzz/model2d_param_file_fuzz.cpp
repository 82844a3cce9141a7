// seeds: fuzz/seeds/model2d_param_file_fuzz/*
// Option files of the 2-D model, grouped or one value per line: only the
// library's errors may leave the reader, and the options read, written as a
// grouped file, read back the same.
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "core/console.hpp"
#include "fuzz_support.hpp"
#include "model2d/model_2d_fv.hpp"
#include "parameters/param_set.hpp"

namespace {

using namespace vorozo;

using Model = std::unique_ptr<MODEL_2D_FV>;

bool same_option_real(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

// The options a grouped file carries (the three the catalogue writes as
// constants, and the two it does not declare, left out).
bool same_options(const Model& a, const Model& b) {
  const auto r = same_option_real;
  bool same =
      a->max_iterations == b->max_iterations && r(a->end_time, b->end_time) &&
      r(a->round_time, b->round_time) && r(a->current_time, b->current_time) &&
      r(a->write_frequency, b->write_frequency) && a->write_type == b->write_type &&
      a->precision == b->precision && a->reconstruction == b->reconstruction &&
      a->limiter == b->limiter && r(a->limiter_tolerance, b->limiter_tolerance) &&
      a->rk_stages == b->rk_stages && r(a->courant_number, b->courant_number) &&
      r(a->maximum_froude, b->maximum_froude) && a->friction_law == b->friction_law &&
      a->drag_law == b->drag_law && a->update_mesh == b->update_mesh &&
      a->update_every == b->update_every && a->aggregation_method == b->aggregation_method &&
      r(a->aggregation_threshold_1, b->aggregation_threshold_1) &&
      r(a->aggregation_threshold_2, b->aggregation_threshold_2) &&
      a->aggregation_filter == b->aggregation_filter &&
      a->cutcell_node_method == b->cutcell_node_method &&
      a->cutcell_border_method == b->cutcell_border_method &&
      a->cutcell_in_use == b->cutcell_in_use && a->cutcell_merge == b->cutcell_merge &&
      r(a->minimum_porosity, b->minimum_porosity) &&
      r(a->minimum_conveyance_porosity, b->minimum_conveyance_porosity) &&
      r(a->street_flow_angle, b->street_flow_angle) &&
      a->limit_conveyance_porosity == b->limit_conveyance_porosity &&
      a->roof_rain == b->roof_rain && a->choice_method == b->choice_method &&
      r(a->impervious_treatment, b->impervious_treatment) &&
      a->turbulence_model == b->turbulence_model && a->turbulence_index == b->turbulence_index &&
      r(a->turbulence_parameter, b->turbulence_parameter) &&
      r(a->turbulence_viscosity_max, b->turbulence_viscosity_max) &&
      a->turbulence_init_ke == b->turbulence_init_ke && a->water_age == b->water_age &&
      a->compute_shields == b->compute_shields && a->wall_friction == b->wall_friction &&
      a->wall_friction_external == b->wall_friction_external &&
      a->wall_friction_internal == b->wall_friction_internal;
  for (std::size_t k = 1; same && k < 3; ++k) {
    same = r(a->rk_coefficients[k], b->rk_coefficients[k]);
  }
  // The first weight is not in the file but derived from the others, by
  // 1 - c2 - c3 in the older layout and 1 - (c2 + c3) in the grouped one:
  // the two may differ in their last bits.
  const double w = a->rk_coefficients[0];
  const double v = b->rk_coefficients[0];
  const double scale = 1.0 + std::abs(a->rk_coefficients[1]) + std::abs(a->rk_coefficients[2]);
  return same && (r(w, v) || std::abs(w - v) <= 4.0 * DBL_EPSILON * scale);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RecordingConsole screen;
  ScopedConsole scoped(screen);
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "lake.param");
  fuzz::accept_errors([&] {
    fuzz::check_read_back<Model>(
        path,
        [](const std::string& from, Model& m) {
          m = std::make_unique<MODEL_2D_FV>();
          m->simulation_stem = from.substr(0, from.size() - 6);
          m->read_parameters_mesh_2d();
        },
        [](const std::string& to, const Model& m) {
          DYNAMIC_LIST_OF_GROUP set;
          m->parameters_catalogue_2d_fv(set);
          // One stage reads no weight: a weight left in the file is unread.
          if (m->rk_stages == 1) {
            DYNAMIC_LIST_OF_GROUP kept;
            for (int g = 1; g <= set.count(); ++g) {
              kept.add_group(set.group(g).name());
              for (const auto& p : set.group(g).params()) {
                if (p.name.starts_with("RK Coeff")) continue;
                kept.update_param_group(p.value, p.name, p.comment);
              }
            }
            kept.write_param_file(to);
            return;
          }
          set.write_param_file(to);
        },
        same_options, "2-D options", ".param");
  });
  return 0;
}
