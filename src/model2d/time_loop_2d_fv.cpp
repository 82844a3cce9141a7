// The run of the 2-D model: the settings refused before the first step,
// the preparation (timers, first state or restart), the base's time loop
// with the model's hooks, the end of the run, a driver's single step, the
// reset, and the after-step sweeps.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "core/error.hpp"
#include "core/number_text.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "mesh/internal_helpers.hpp"
#include "mesh/model_parameters_fv.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"
#include "results/result_block.hpp"

namespace vorozo {

namespace {

using detail::cell_text;

// Settings with which the loop would divide by zero, run backwards or turn
// to its iteration limit while reporting success. Each message names the
// key and the options file the setting belongs to, whoever set it last.
void check_run_settings_2d_fv(const MODEL_2D_FV& m) {
  const std::string file = std::string(trim_blanks(m.simulation_stem)) + ".param";
  const auto refuse = [&](std::string_view key, double value, std::string_view range) {
    throw ArgumentError("2-D run: \"" + std::string(key) + "\" " + shortest_text(value) + " (" +
                        file + ") " + std::string(range));
  };
  const auto finite = [&](std::string_view key, double value) {
    if (!std::isfinite(value)) refuse(key, value, "is not a finite number");
  };
  if (m.write_type == 1 && !(std::trunc(m.write_frequency) >= 1.0)) {
    throw ArgumentError("2-D run: \"Write frequency\" " + shortest_text(m.write_frequency) + " (" +
                        file + ") with \"Write type\" 1 writes every " +
                        shortest_text(std::trunc(m.write_frequency)) +
                        " iterations: it must be at least 1");
  }
  check_time_loop_settings_fv(m, m.maximum_froude, refuse);
  finite("Aggregation 2 Threshold 1", m.aggregation_threshold_1);
  finite("Aggregation 2 Threshold 2", m.aggregation_threshold_2);
  finite("Minimum porosity", m.minimum_porosity);
  finite("Minimum conveyance porosity", m.minimum_conveyance_porosity);
  finite("Angle street flow", m.street_flow_angle);
  finite("Impervious treatment", m.impervious_treatment);
  finite("Turbulence param", m.turbulence_parameter);
  finite("Turbulence viscosity 2D max", m.turbulence_viscosity_max);
  if (!m.variable_time_step && !(m.dt > 0.0 && std::isfinite(m.dt))) {
    throw ArgumentError("2-D run: the fixed time step (\"Variable time step\" 0) is " +
                        shortest_text(m.dt) + " s: it must be positive");
  }
  if (m.current_time > m.end_time) {
    throw ArgumentError("2-D run: \"Start Time\" " + shortest_text(m.current_time) +
                        " s is past \"Maximum time\" " + shortest_text(m.end_time) + " s (" + file +
                        ")");
  }
}

}  // namespace

void MODEL_2D_FV::run_simul() {
  prepare_time_loop();
  time_loop();
  if (loop_flags.write_last_result) {
    write_results_step_2d_fv();
    write_storage_volume_2d_fv();
    loop_flags.last_result_written = true;
    if (extra_values_flag != 0) write_risk_2d_fv();
  }
  write_effective_courant_2d_fv();
  if (loop_flags.use_time_counter) {
    timers[0].update_count_file(true, std::nullopt, verbose);
    timers[1].close_count_file();
    timers[0].close_count_file();
  }
}

void MODEL_2D_FV::prepare_time_loop() {
  check_run_settings_2d_fv(*this);
  if (loop_flags.use_time_counter) {
    timers[0].open_count_file(simulation_stem);
    timers[1].open_count_file(simulation_stem);
  }
  if (current_time == 0.0) {
    iteration = 0;
    last_write_time = 0.0;
    if (!first_state_done) init_first_state();
    init_results_2d_fv();
  } else {
    prepare_restart_2d_fv();
  }
  loop_flags.last_result_written = false;
  // A store of an earlier run is not this run's to test.
  convergence_values_stored = false;
}

void MODEL_2D_FV::time_loop() {
  // Also for a driver that calls the loop without its preparation.
  check_run_settings_2d_fv(*this);
  TimeLoopSteps steps;
  // Once a test is due, the sets' test runs at every call and rewrites its
  // history file: it runs on the pass after each store only.
  steps.converged = [this] {
    if (!convergence_values_stored) return false;
    convergence_values_stored = false;
    return check_convergence_2d_fv();
  };
  if (!variable_time_step) {
    // The fixed step as the driver set it; the last step is cut to end
    // exactly at the end time, and the fixed value comes back after it.
    const double fixed = dt;
    steps.time_step = [this, fixed] { dt = std::min(fixed, end_time - current_time); };
    steps.after_advance = [this, fixed] { dt = fixed; };
  }
  steps.one_step = [this] {
    iterate_onlyone_step_2d_fv();
    if (extra_values_flag != 0) track_maximum_depth_2d_fv();
    if (convergence_borders)
      push_convergence_borders_2d_fv(*convergence_borders, current_time + dt);
  };
  if (loop_flags.use_time_counter) {
    steps.work_per_step = [this] {
      const std::int64_t work =
          std::int64_t{std::max(computed_nodes.count, 0)} * std::int64_t{std::max(rk_stages, 0)};
      // The interval timer's speed report counts the same updates.
      timers[1].count += work;
      return work;
    };
  }
  run_time_loop(steps);
}

void MODEL_2D_FV::advance_one_time_step() {
  check_run_settings_2d_fv(*this);
  write_results();
  const double fixed = dt;
  if (variable_time_step) {
    compute_dt();
  } else {
    dt = std::min(fixed, end_time - current_time);
  }
  iterate_onlyone_step_2d_fv();
  if (extra_values_flag != 0) track_maximum_depth_2d_fv();
  if (convergence_borders) push_convergence_borders_2d_fv(*convergence_borders, current_time + dt);
  iteration += 1;
  current_time += dt;
  if (!variable_time_step) dt = fixed;
  if (loop_flags.use_time_counter) {
    const std::int64_t work =
        std::int64_t{std::max(computed_nodes.count, 0)} * std::int64_t{std::max(rk_stages, 0)};
    timers[1].count += work;
    work_count += work;
  }
}

void MODEL_2D_FV::prepare_restart_2d_fv() {
  if (!first_state_done) init_first_state();
  // The set the run at time 0 started, continued after its last step.
  results.set_stem(concat_path(output_directory, "bloc1"));
  const std::int32_t stored = results.get_nb_steps_quor_results();
  if (stored > 0) {
    // The next step goes after the bytes of every stored step, so that
    // appending never overwrites one, whatever order or record lengths the
    // header gives.
    std::int64_t rcsr_bytes = 0;
    std::int64_t field_bytes = 0;
    const std::int64_t width = results.precision == 4 ? 4 : 8;
    for (std::int32_t n = 1; n <= stored; ++n) {
      results.read_step_header_quor_results(n);
      check_continued_step_2d_fv(n);
      const QUOR_RESULT_BLOCK& b = results.block(1);
      const std::int64_t values = b.nb_values;
      const std::int64_t rows = results::records_spanned(4 * values, b.rcsr_recl);
      rcsr_bytes = std::max(
          rcsr_bytes, (b.rcsr_record - 1 + rows) * b.rcsr_recl + 4 * (std::int64_t{b.nby} + 1));
      field_bytes =
          std::max(field_bytes, (std::int64_t{b.field_record} - 1) * b.field_recl + width * values);
    }
    // The last step read stays the current one, its record lengths those
    // the next step is written with.
    const QUOR_RESULT_BLOCK& last = results.block(1);
    const std::int64_t rcsr_next = results::records_spanned(rcsr_bytes, last.rcsr_recl) + 1;
    const std::int64_t field_next = results::records_spanned(field_bytes, last.field_recl) + 1;
    check_continued_files_2d_fv(stored, rcsr_bytes, field_bytes,
                                std::max(rcsr_next, field_next) <= INT32_MAX);
    QUOR_ONE_RESULT& step = results.step_record;
    step.nb_written = stored;
    step.rcsr_next_record = static_cast<std::int32_t>(rcsr_next);
    step.field_next_record = static_cast<std::int32_t>(field_next);
  } else {
    init_results_2d_fv();
  }
  // Left at 0, every output time since 0 would be due again, one per step.
  last_write_time = 0.0;
  if (write_type != 1 && write_frequency > 0.0) {
    last_write_time = (std::floor(current_time / write_frequency) + 1.0) * write_frequency;
  }
}

void MODEL_2D_FV::check_continued_step_2d_fv(std::int32_t n) const {
  const std::string head = results.file_name(".HEAD");
  const std::string at_step = "step " + std::to_string(n);
  if (results.nb_blocks != 1) {
    throw FileContentError(head, 0,
                           "holds " + std::to_string(results.nb_blocks) +
                               " blocks: a run continues a set of one block");
  }
  const QUOR_RESULT_BLOCK& b = results.block(1);
  // Steps of another grid would read back as nonsense.
  const bool same_grid = b.nbx == nx && b.nby == ny && b.dx == static_cast<float>(dx) &&
                         b.dy == static_cast<float>(dy) && b.ox == static_cast<float>(origin.x) &&
                         b.oy == static_cast<float>(origin.y);
  if (!same_grid) {
    throw FileContentError(
        head, 0,
        at_step + " is on a grid of " + std::to_string(b.nbx) + " x " + std::to_string(b.nby) +
            " cells of " + shortest_text(b.dx) + " x " + shortest_text(b.dy) + " m at (" +
            shortest_text(b.ox) + ", " + shortest_text(b.oy) + "), the model's of " +
            std::to_string(nx) + " x " + std::to_string(ny) + " cells of " +
            shortest_text(static_cast<float>(dx)) + " x " + shortest_text(static_cast<float>(dy)) +
            " m at (" + shortest_text(static_cast<float>(origin.x)) + ", " +
            shortest_text(static_cast<float>(origin.y)) + ")");
  }
  if (b.rcsr_recl <= 0 || b.field_recl <= 0 || b.rcsr_record < 1 || b.field_record < 1 ||
      b.nb_values < 0) {
    throw FileContentError(head, 0, at_step + " has no record length or no first record");
  }
}

void MODEL_2D_FV::check_continued_files_2d_fv(std::int32_t stored, std::int64_t rcsr_bytes,
                                              std::int64_t field_bytes, bool numbered) const {
  const std::string head = results.file_name(".HEAD");
  if (!numbered) {
    throw FileContentError(
        head, 0,
        "its " + std::to_string(stored) + " steps leave no record number for the next one");
  }
  // The files must hold the steps the header describes: one pointing past
  // their ends would have the next step written far beyond them.
  const auto require = [&](std::string_view extension, std::int64_t bytes) {
    if (bytes <= 0) return;
    const std::string name = results.file_name(extension);
    std::error_code failed;
    const std::uintmax_t size = std::filesystem::file_size(name, failed);
    if (failed || size < static_cast<std::uintmax_t>(bytes)) {
      throw FileContentError(
          name, 0,
          (failed ? std::string("is missing") : "ends at byte " + std::to_string(size)) + ": the " +
              std::to_string(stored) + " steps of \"" + head + "\" need " + std::to_string(bytes) +
              " bytes");
    }
  };
  require(".RCSR", rcsr_bytes);
  require(".RH", field_bytes);
  if (model_kind != 5) {
    require(".RUH", field_bytes);
    require(".RVH", field_bytes);
  }
  if (turbulence_model >= 4) {
    require(".RTK", field_bytes);
    require(".RTE", field_bytes);
  }
}

void MODEL_2D_FV::reset_simul() {
  current_time = 0.0;
  parameters.get_double_param_or_default("Start Time", "Time", current_time);
  current_stage = 0;
  iteration = 0;
  work_count = 0;
  if (exchange_lists) exchange_lists->count = 0;
  // The state of the end of the last run goes: where an optional input is
  // absent, the unknowns start from 0, as on new nodes.
  for (UNKNOWNS_NODE& u : node_unknowns()) u = UNKNOWNS_NODE{};
  for (NODE_2D_FV* node : all_nodes) {
    if (node->holds(FV_NODE_STORE::kRisk)) {
      const std::span<double> risk = node->risk_values();
      std::fill(risk.begin(), risk.end(), 0.0);
    }
  }
  put_input_arrays_2d_fv();
  read_boundary_conditions_2d_fv();
  link_infiltration_zones_2d_fv();
  fill_lists_2d_fv();
  first_state_done = false;
}

void MODEL_2D_FV::track_maximum_depth_2d_fv() {
  for (NODE_2D_FV* node : computed_nodes.in_use()) {
    const std::span<double> risk = node->risk_values();
    const std::span<UNKNOWNS_NODE> u = node->unknowns();
    if (risk.empty() || u.size() < 2) {
      throw ArgumentError("2-D run: extra_values_flag is set but " + cell_text(*node) +
                          " holds no running maximum depth");
    }
    risk[0] = std::max(risk[0], u[1].previous_value);
  }
}

void MODEL_2D_FV::start_running_maximum_2d_fv() {
  for (NODE_2D_FV* node : all_nodes) {
    const std::span<double> risk = node->risk_values();
    const std::span<UNKNOWNS_NODE> u = node->unknowns();
    if (!risk.empty() && u.size() >= 2) risk[0] = u[1].previous_value;
  }
}

void MODEL_2D_FV::accumulate_water_age_2d_fv() {
  const double at = current_time + 0.5 * dt;
  for (NODE_2D_FV* node : computed_nodes.in_use()) {
    const std::span<UNKNOWNS_NODE> u = node->unknowns();
    const std::span<double> values = node->auxiliary_values();
    if (u.size() < 5 || values.size() < 5) {
      throw ArgumentError("2-D water age: " + cell_text(*node) +
                          " holds no tracer (unknown 5) or no value 5");
    }
    values[4] +=
        at * (u[4].next_value / u[1].next_value - u[4].previous_value / u[1].previous_value);
  }
}

}  // namespace vorozo
