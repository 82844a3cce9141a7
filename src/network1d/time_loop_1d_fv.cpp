// The run of a 1-D model: preparation, the time loop on the base's loop
// helper, one explicit Runge-Kutta step, the time step from the Courant
// condition, and the results trigger.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/team_size.hpp"
#include "network1d/border_fv_1d.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"
#include "network1d/node_1d_pure_water.hpp"

namespace vorozo {

namespace {

// The shared start of both minima: a candidate must fall below it to count.
constexpr double kNoTimeStep = 99999.0;

// A thread of the time step takes at least this many cells (team_size).
constexpr std::int32_t kParallelCells = 8192;
// From this many cells a thread's share outweighs the time slices it waits
// for a thread put aside on cores busy with other work.
constexpr std::int64_t kBusyThreadCells = 65536;

// Cell updates of one step, in 64 bits like the counter they add to.
std::int64_t work_of_step(std::int32_t cells, std::int32_t stages) {
  return std::int64_t{std::max(cells, 0)} * std::int64_t{std::max(stages, 0)};
}

}  // namespace

void MESH_1D_FV::run_simul() {
  prepare_time_loop();
  time_loop();
  write_histories();  // the end of a run: the kind's history files
}

void MESH_1D_FV::prepare_time_loop() {
  if (loop_flags.time_counter) {
    timers[0].open_count_file(output_stem);
    timers[1].open_count_file(output_stem);
  }
  iteration = 0;
  last_write_time = 0.0;
  if (current_time == 0.0) {
    init_first_state();
    if (loop_flags.extra_work) create_result_files_1d_fv();
  }
  // The steady stop cannot fire before a step has measured the change.
  measured_change = 1.0;
}

void MESH_1D_FV::time_loop() {
  averaged_borders.init_border_averages_1d_fv();
  TimeLoopSteps steps;
  // A step of 0 would never reach the end: the loop would only count.
  steps.time_step = [this] {
    compute_dt();
    check_time_step_1d_fv();
  };
  steps.one_step = [this] { iterate_onlyone_step_1d_fv(); };
  // The lists follow the advanced time (an infiltration refresh reads it).
  steps.after_advance = [this] { after_step_1d_fv(); };
  if (loop_flags.time_counter) {
    steps.work_per_step = [this] {
      const std::int64_t work = work_of_step(number_of_computed_nodes(), rk_stages);
      // The interval timer's speed report counts the same updates.
      timers[1].count += work;
      return work;
    };
  }
  run_time_loop(steps);
  if (loop_flags.extra_work && loop_flags.extra_work_after) write_results_step_1d_fv();
  if (loop_flags.time_counter) {
    timers[0].update_count_file(true, std::nullopt, verbose);
    timers[1].close_count_file();
    timers[0].close_count_file();
  }
}

void MESH_1D_FV::advance_one_time_step() {
  write_results();
  iterate_onlyone_step_1d_fv();
  iteration += 1;
  current_time += dt;
  after_step_1d_fv();
  if (loop_flags.time_counter) {
    const std::int64_t work = work_of_step(number_of_computed_nodes(), rk_stages);
    timers[1].count += work;
    work_count += work;
  }
}

void MESH_1D_FV::after_step_1d_fv() {
  check_finite_unknowns_1d_fv();
  update_computed_lists_1d_fv();
}

void MESH_1D_FV::compute_dt() {
  previous_dt = dt;
  const std::span<NODE_1D_FV* const> cells = computed_nodes.in_use();
  // The leading cells bound the step; never more than the list holds.
  const std::int32_t n =
      std::clamp(number_of_cfl_nodes, 0, static_cast<std::int32_t>(cells.size()));
  double m = kNoTimeStep;
  double c = kNoTimeStep;
  const double courant = courant_number;
  bound_time_step_1d_fv(n, courant, m, c);
  const bool bounded = m != kNoTimeStep;
  if (bounded) max_celerity = -c;
  // The cells after those hold no water yet. One a source fills carries,
  // after a step t, the depth h = s t / W, whose wave crosses
  // courant_number of its length in t when t = (C L)^(2/3) (W / (g s))^(1/3).
  bool fed = false;
  bool inflow = false;
  for (std::size_t i = static_cast<std::size_t>(n); i < cells.size(); ++i) {
    const NODE_1D_FV& cell = *cells[i];
    const std::span<double> s = cell.source();
    if (s.size() < 3) continue;
    const double rate = s[0] + s[2];
    if (!(rate > 0.0)) continue;
    inflow = true;
    if (!(cell.width > 0.0) || !(cell.length > 0.0)) continue;
    fed = true;
    const double reach = courant * cell.length;
    m = std::min(m, std::cbrt(reach * reach * cell.width / (kGravity1d * rate)));
  }
  if (bounded || fed) {
    dt = m;
  } else if (n == 0 && !inflow && !(dt > 0.0)) {
    // No water and nothing feeding any: nothing moves until the end.
    dt = end_time - current_time;
  }
  if (forced_time_step > 0.0) dt = forced_time_step;
  if (round_time > 0.0) dt = std::min(dt, std::trunc(dt / round_time) * round_time);
  if (current_time + dt > end_time) dt = end_time - current_time;
}

void MESH_1D_FV::bound_time_step_1d_fv(std::int32_t n, double courant, double& m, double& c) {
  const std::span<NODE_1D_FV* const> cells = computed_nodes.in_use();
  // A celerity the cell computes may throw; no exception may leave the
  // team, so the first is kept and thrown after it.
  std::exception_ptr failure;
  bool failed = false;
  double low = m;
  double fast = c;
  const int team = team_size(n, kParallelCells, kBusyThreadCells);
#pragma omp parallel for schedule(static) reduction(min : low, fast) num_threads(team) if (team > 1)
  for (std::int32_t i = 0; i < n; ++i) {
    double celerity = 0.0;
    try {
      celerity = cells[static_cast<std::size_t>(i)]->celerity_node_1d_pw();
    } catch (...) {
#pragma omp critical(vorozo_compute_dt_1d_failure)
      {
        if (!failed) failure = std::current_exception();
        failed = true;
      }
      continue;
    }
    // A still, dry or upstream-running cell gives no bound.
    if (!(celerity > 0.0) || !std::isfinite(celerity)) continue;
    low = std::min(low, courant * cells[static_cast<std::size_t>(i)]->length / celerity);
    fast = std::min(fast, -celerity);
  }
  if (failure) std::rethrow_exception(failure);
  m = low;
  c = fast;
}

void MESH_1D_FV::check_time_step_1d_fv() const {
  if (end_time - current_time <= kEndTimeTolerance || (dt > 0.0 && std::isfinite(dt))) return;
  std::string why = "the step found is " + std::to_string(dt) + " s";
  if (round_time > 0.0)
    why += ", rounded down to a multiple of " + std::to_string(round_time) + " s";
  if (number_of_cfl_nodes <= 0) why += "; no computed cell holds water to bound it";
  throw Error("time step: no time step can be found at time " + std::to_string(current_time) +
              " (" + why + ")");
}

void MESH_1D_FV::check_finite_unknowns_1d_fv() const {
  const NODE_1D_FV* first = nullptr;
  std::size_t which = 0;
  for (const NODE_1D_FV* cell : computed_nodes.in_use()) {
    if (first != nullptr && cell->position_number >= first->position_number) continue;
    const std::span<UNKNOWNS_NODE> u = cell->unknowns();
    for (std::size_t k = 0; k < u.size(); ++k) {
      if (std::isfinite(u[k].previous_value)) continue;
      first = cell;
      which = k;
      break;
    }
  }
  if (first == nullptr) return;
  static constexpr const char* kNames[] = {"bed elevation", "wetted area", "discharge"};
  const std::string name = which < 3 ? kNames[which] : "unknown " + std::to_string(which + 1);
  throw Error("time step: the " + name + " of " + first->describe_cell() + " is not finite (" +
              std::to_string(first->unknowns()[which].previous_value) + ") at time " +
              std::to_string(current_time) + " after iteration " + std::to_string(iteration) +
              "; the run stops");
}

void MESH_1D_FV::balance_junctions_1d_fv() {
  const std::size_t count = std::min(
      junctions.size(), static_cast<std::size_t>(std::max(number_of_junctions, std::int32_t{0})));
  std::vector<std::string> warnings;
  for (std::size_t j = 0; j < count; ++j) {
    junctions[j].solve_junction_linear_1d_fv();
    for (std::string& w : junctions[j].iterate_junction_1d_fv(false)) {
      warnings.push_back(std::move(w));
    }
  }
  for (const std::string& w : warnings) logs[0].write_warning_log_file(w, verbose);
}

void MESH_1D_FV::iterate_onlyone_step_1d_fv() {
  const std::span<NODE_1D_FV* const> cells = computed_nodes.in_use();
  const std::size_t rhs_cells = static_cast<std::size_t>(
      std::clamp(number_of_rhs_nodes, 0, static_cast<std::int32_t>(cells.size())));
  const std::int8_t node_update = step_code(kNodeUpdateSelector);
  const std::int8_t border_update = step_code(kBorderUpdateSelector);
  const std::int8_t friction = step_code(kFrictionSelector);
  const std::size_t border_count = std::min(
      borders.size(), static_cast<std::size_t>(std::max(number_of_borders, std::int32_t{0})));

  for (current_stage = 1; current_stage <= rk_stages; ++current_stage) {
    // No cell class computes slopes for a linear reconstruction: nothing
    // to call before the borders.
    // States, then the junctions between them, then the fluxes of the
    // states the junctions left: formed the other way round, the fluxes
    // would miss the junction's balance and reaches would not be coupled.
    for (std::size_t k = 0; k < border_count; ++k) {
      if (borders[k] != nullptr) borders[k]->dispatch_border_fv(border_update, border_update_flag);
    }
    balance_junctions_1d_fv();
    for (std::size_t k = 0; k < border_count; ++k) {
      if (borders[k] != nullptr) borders[k]->dispatch_fluxes_border_fv(border_update);
    }
    for (std::size_t i = 0; i < rhs_cells; ++i) {
      cells[i]->dispatch_friction_node_1d_pw(friction);
      cells[i]->dispatch_rhs_node_1d_pw(node_update);
    }
    for (NODE_1D_FV* cell : cells) {
      cell->dispatch_update_node_1d_pw(node_update);
      cell->compute_section_node_1d_fv(kLevelCurrent);
      cell->limit_froude_node_1d_pw(kLevelCurrent);
      cell->accumulate_rk_stage_node_1d_pw();
    }
    const std::size_t weight = static_cast<std::size_t>(current_stage - 1);
    averaged_borders.accumulate_border_averages_1d_fv(
        weight < rk_coefficients.size() ? rk_coefficients[weight] : 0.0);
  }
  for (NODE_1D_FV* cell : cells) {
    cell->compute_section_node_1d_fv(kLevelAccumulated);
    cell->limit_froude_node_1d_pw(kLevelAccumulated);
    cell->shift_time_levels_node_1d_fv();
  }
}

void MESH_1D_FV::write_results() {
  if (!loop_flags.extra_work) return;
  bool due = false;
  if (write_type == 1) {
    // A frequency below 1 would divide by 0: every iteration is due.
    const double whole = std::trunc(write_frequency);
    const std::int64_t every = whole >= 1.0 ? static_cast<std::int64_t>(std::min(whole, 2e9)) : 1;
    due = iteration % every == 0;
  } else {
    due = current_time >= last_write_time;
  }
  if (!due) return;
  if (loop_flags.time_counter) {
    timers[1].report_speed_counter_time(iteration, number_of_computed_nodes(), current_time, true,
                                        verbose);
  }
  // One increment per write: a late write does not catch up.
  if (write_type != 1) last_write_time += write_frequency;
  write_results_step_1d_fv();
  if (write_type == 1) {
    logs[0].write_to_file("Write results", iteration, std::nullopt, 1, false);
  } else {
    logs[0].write_to_file("Write results", std::nullopt, current_time, 1, false);
  }
  if (loop_flags.time_counter) timers[1].start_counter_time();
}

void MESH_1D_FV::write_results_extra() {
  write_results_step_1d_fv();
}

double MESH_1D_FV::mean_over_nodes_1d_fv(std::int32_t k) const {
  const std::span<NODE_1D_FV* const> cells = computed_nodes.in_use();
  // No cell or no step measures no change: +inf keeps the steady stop off.
  if (cells.empty() || dt == 0.0) return std::numeric_limits<double>::infinity();
  double sum = 0.0;
  for (const NODE_1D_FV* cell : cells) {
    const std::span<UNKNOWNS_NODE> all = cell->unknowns();
    if (k < 1 || static_cast<std::size_t>(k) > all.size()) {
      throw ArgumentError("mean_over_nodes_1d_fv: unknown " + std::to_string(k) + " outside 1 to " +
                          std::to_string(all.size()) + " of " + cell->describe_cell());
    }
    const UNKNOWNS_NODE& u = all[static_cast<std::size_t>(k - 1)];
    sum += std::abs(u.next_value - u.previous_value);
  }
  return sum / static_cast<double>(cells.size()) / dt;
}

}  // namespace vorozo
