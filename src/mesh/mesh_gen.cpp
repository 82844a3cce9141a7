/*
 * Holds the root's default behaviour and the time loop that kinds of mesh drive through their own
 * hooks. Each pass tests the stop conditions, writes the current state, chooses dt, advances, then
 * polls the keyboard. The clock, iteration and work count are kept here, so the hooks need not
 * advance them.
 */
#include "mesh/mesh_gen.hpp"

#include <cmath>

#include "core/console.hpp"
#include "core/error.hpp"

namespace vorozo {

MESH_GEN::~MESH_GEN() = default;

void MESH_GEN::draw_ogl_item(const DrawingOptions& /*options*/) {}

void MESH_GEN::compute_dt() {
  dt = 0.0;
}

void MESH_GEN::deallocate_mesh_gen() {
  active_mask.release();
  border_mask.release();
  exchange_lists.reset();
}

std::int32_t MESH_GEN::poll_keyboard() {
  const std::optional<char> key = console().poll_key();
  if (!key) return kKeyNone;
  switch (*key) {
    case 'X':
    case 'x':
      console().write_line("end of time loop");
      return kKeyEndLoop;
    case 'W':
    case 'w':
      return kKeyW;
    case 'C':
    case 'c':
      return kKeyC;
    case 'F':
    case 'f':
      return kKeyF;
    case 'L':
    case 'l':
      return kKeyL;
    default:
      return kKeyNone;
  }
}

const FV_MODEL_SIZES& MESH_GEN::fv_model_sizes() const {
  static const FV_MODEL_SIZES none;
  return none;
}

void MESH_GEN::handle_keyboard_action(std::int32_t /*code*/) {}

void MESH_GEN::link_infiltration_zone_value(std::string_view /*name*/, double& /*value*/) {}

void MESH_GEN::set_infiltration_zone_series(std::string_view /*name*/,
                                            const TABULAR_VALUES& /*table*/) {}

void MESH_GEN::run_time_loop(const TimeLoopSteps& steps) {
  if (!steps.one_step) throw ArgumentError("run_time_loop: the kind gives no step");
  // The distance is absolute, so a step overshooting end_time by more than the tolerance does not
  // end the loop; the time step has to land on it.
  while (std::abs(end_time - current_time) > kEndTimeTolerance && iteration < max_iterations) {
    // Tested before the step: with tolerance 1e-10 and measured_change still 0, the loop ends
    // without advancing.
    if (stop_criterion == 1 && stop_tolerance > measured_change) break;
    if ((stop_criterion == 2 || stop_criterion == 3) && steps.converged && steps.converged()) {
      break;
    }
    write_results();
    if (steps.time_step) {
      steps.time_step();
    } else {
      compute_dt();
    }
    steps.one_step();
    // dt is read after the step, so a change made to it by one_step counts.
    current_time += dt;
    iteration += 1;
    if (steps.after_advance) steps.after_advance();
    if (steps.work_per_step) work_count += steps.work_per_step();
    const std::int32_t code = poll_keyboard();
    if (code == kKeyEndLoop) break;
    handle_keyboard_action(code);
  }
}

}  // namespace vorozo
