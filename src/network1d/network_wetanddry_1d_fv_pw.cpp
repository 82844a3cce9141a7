// The wet-and-dry step: the plain step's stages split so that the area
// update of a cell can cut its own outflow before any discharge is formed
// from it. A cut changes a border that a neighbour has already used, so
// that neighbour is redone; the redo may empty it in turn, which is why
// the redo runs in sweeps until a sweep adds nothing.
//
// The updates of the cells run in parallel; the cuts run afterwards on one
// thread in list order, so the result is the same for any number of
// threads. In a tree of reaches a border is cut only by the cell it drains
// (its flow direction is fixed for the stage), so a chain of redone cells
// follows the flow and cannot come back: the sweeps end within as many
// sweeps as there are computed cells.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/team_size.hpp"
#include "network1d/border_1d_pure_water.hpp"
#include "network1d/network_1d_fv_pw.hpp"

namespace vorozo {

namespace {

// From this many items a thread's share outweighs the time slices it waits
// for a thread put aside on cores busy with other work.
constexpr std::int64_t kWetDryBusyThreadItems = 65536;

// body(k) for k = 0..n-1, on a thread for every `parallel` items. Each k
// writes only its own item. No exception may leave the team: the first one
// is kept and thrown after the loop.
template <class Body>
void for_each_cell_or_border(std::size_t n, std::size_t parallel, const Body& body) {
  std::exception_ptr failure;
  const auto count = static_cast<std::int64_t>(n);
  const int team = team_size(count, static_cast<std::int64_t>(parallel), kWetDryBusyThreadItems);
#pragma omp parallel for schedule(dynamic, 64) num_threads(team) if (team > 1)
  for (std::int64_t k = 0; k < count; ++k) {
    try {
      body(static_cast<std::size_t>(k));
    } catch (...) {
#pragma omp critical(vorozo_wetanddry_step_failure)
      {
        if (!failure) failure = std::current_exception();
      }
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// The cell a scaled border fed, when it is one this stage updates: a
// border at a reach end or one that links the cell on both sides feeds
// nothing else.
NODE_1D_FV* fed_cell(NODE_1D_FV* beyond, const NODE_1D_FV& cell, std::int32_t updated) {
  if (beyond == nullptr || beyond == &cell || !beyond->counted) return nullptr;
  if (beyond->list_index < 1 || beyond->list_index > updated) return nullptr;
  return beyond;
}

}  // namespace

void NETWORK_1D_FV_PW_WETANDDRY::init_lists_mesh_1d_fv() {
  MESH_1D_FV::init_lists_mesh_1d_fv();
  recompute_nodes.init_list_of_nodes_1d_fv();
}

void NETWORK_1D_FV_PW_WETANDDRY::limit_outflow_1d_pw(NODE_1D_FV& cell) {
  negative_cells += 1;
  const double area = cell.unknowns()[1].estimation;
  // What the cell would hold once its outflow is cut: 0, unless losses
  // took more than it held with no outflow at all.
  double left = area;
  double factor = 1.0;
  if (cell.check_positivity_node_1d_pw(factor, false)) {
    const double outflow = area / (factor - 1.0);  // volume per length, > 0
    // Losses beyond what the cell holds give a factor below 0, which would
    // turn its outflow into an inflow and the redo into a loop between two
    // cells: the outflow is shut, and the rest of the deficit is zeroed.
    factor = std::max(factor, 0.0);
    left = area + (1.0 - factor) * outflow;
    const std::int8_t limiter = step_code(kLimiterSelector);
    const std::int32_t updated =
        std::clamp<std::int32_t>(number_of_rhs_nodes, 0, computed_nodes.count);
    BORDER_FV_1D* up = cell.upstream_border;
    BORDER_FV_1D* down = cell.downstream_border;
    // The limiter selectors (4, 5) scale; another one leaves the border.
    const auto scaled = [&](BORDER_FV_1D* border, double reference) {
      if (border == nullptr || (limiter != 4 && limiter != 5)) return false;
      return border->limit_flux_border_1d_pw(factor, reference);
    };
    if (scaled(up, -1.0)) {
      if (NODE_1D_FV* fed = fed_cell(up->upstream_node, cell, updated)) {
        recompute_nodes.add_node_to_list_1d_fv(fed);
      }
    }
    if (scaled(down, 1.0)) {
      if (NODE_1D_FV* fed = fed_cell(down->downstream_node, cell, updated)) {
        recompute_nodes.add_node_to_list_1d_fv(fed);
      }
    }
  }
  const auto stage = static_cast<std::size_t>(std::max(current_stage, std::int32_t{1}));
  const double weight = stage <= rk_coefficients.size() ? rk_coefficients[stage - 1] : 0.0;
  deficit_volume -= weight * std::min(left, 0.0) * cell.length;
  cell.zero_new_area_node_1d_pw();
}

void NETWORK_1D_FV_PW_WETANDDRY::iterate_onlyone_step_1d_fv() {
  step_end_facts_ = StepEndFacts{};  // its end is not the plain step's
  const bool has_zones = infiltration_zones.nb_zones > 0;
  if (has_zones) {
    infiltration_zones.update_infiltration_values();
    infiltration_zones.apply_infiltration_to_cells(1);
  }
  for (auto& zone : variable_infiltration_zones) zone->apply_variable_infiltration_zone_1d();
  averaged_borders.reset_border_averages_1d_fv();
  if (number_of_pid_controllers > 0) move_controlled_borders_1d_pw();
  negative_cells = 0;
  deficit_volume = 0.0;
  recompute_sweeps = 0;
  recompute_last_cell = 0;
  recompute_length = 0;

  const std::span<NODE_1D_FV* const> cells = computed_nodes.in_use();
  const auto full_update = static_cast<std::size_t>(
      std::clamp<std::int32_t>(number_of_rhs_nodes, 0, static_cast<std::int32_t>(cells.size())));
  const std::span<BORDER_FV_1D* const> listed = computed_borders.in_use();
  const std::int8_t border_update = step_code(kBorderUpdateSelector);
  const std::int8_t continuity_flux = step_code(kContinuityFluxSelector);
  const std::int8_t momentum_flux = step_code(kMomentumFluxSelector);
  const std::int8_t friction = step_code(kFrictionSelector);
  const std::int8_t continuity = step_code(kContinuitySelector);
  const std::int8_t recompute = step_code(kRecomputeSelector);
  const std::int8_t momentum = step_code(kMomentumSelector);
  const std::int8_t sources = step_code(kSourceSelector);
  std::vector<std::uint8_t> negative(full_update, 0);
  step_layout_.lay_if_changed(*this);

  for (current_stage = 1; current_stage <= rk_stages; ++current_stage) {
    recompute_nodes.init_list_of_nodes_1d_fv();
    // A: the states, as in the plain step (the fluxes come later here).
    border_states_1d_pw(border_update, false);
    balance_junctions_1d_fv();
    // B: mass fluxes.
    for_each_cell_or_border(listed.size(), parallel_items, [&](std::size_t k) {
      listed[k]->dispatch_fluxes_border_fv(continuity_flux);
    });
    // C: area updates, then the cuts on this thread in list order.
    for_each_cell_or_border(full_update, parallel_items, [&](std::size_t k) {
      NODE_1D_FV* cell = cells[k];
      cell->dispatch_friction_node_1d_pw(friction);
      cell->dispatch_rhs_node_1d_pw(continuity);
      cell->dispatch_update_node_1d_pw(continuity);
      negative[k] = cell->is_negative_node_1d_pw(2) ? 1 : 0;
    });
    for (std::size_t k = 0; k < full_update; ++k) {
      if (negative[k] != 0) limit_outflow_1d_pw(*cells[k]);
    }
    for_each_cell_or_border(full_update, parallel_items, [&](std::size_t k) {
      cells[k]->compute_section_node_1d_fv(kLevelCurrent);
    });
    // D: the cells whose inflow a cut reduced, sweep after sweep.
    std::size_t from = 0;
    std::int32_t sweeps = 0;
    while (from < recompute_nodes.in_use().size()) {
      const std::size_t to = recompute_nodes.in_use().size();
      if (++sweeps > static_cast<std::int32_t>(full_update) + 1) {
        throw Error("iterate_onlyone_step_1d_pw_wetanddry: the redone cells keep adding cells (" +
                    std::to_string(to) + " after " + std::to_string(sweeps - 1) +
                    " sweeps); the flow directions of the borders form a loop");
      }
      for (std::size_t e = from; e < to; ++e) {
        NODE_1D_FV* cell = recompute_nodes.in_use()[e];
        cell->dispatch_rhs_node_1d_pw(recompute);
        cell->dispatch_update_node_1d_pw(recompute);
        if (cell->is_negative_node_1d_pw(2)) limit_outflow_1d_pw(*cell);
        recompute_last_cell = cell->position_number;
      }
      from = to;
    }
    if (sweeps > 0) {
      recompute_sweeps = sweeps;
      recompute_length = static_cast<std::int32_t>(recompute_nodes.in_use().size());
    }
    // E: momentum fluxes from the limited discharges.
    for_each_cell_or_border(listed.size(), parallel_items, [&](std::size_t k) {
      listed[k]->dispatch_fluxes_border_fv(momentum_flux);
    });
    // F: discharges.
    for_each_cell_or_border(full_update, parallel_items, [&](std::size_t k) {
      NODE_1D_FV* cell = cells[k];
      cell->dispatch_rhs_node_1d_pw(momentum);
      cell->dispatch_update_node_1d_pw(momentum);
      cell->compute_section_node_1d_fv(kLevelCurrent);
      cell->limit_froude_node_1d_pw(kLevelCurrent);
      cell->accumulate_rk_stage_node_1d_pw();
    });
    // G: the cells a zone feeds while their borders are not computed.
    for_each_cell_or_border(cells.size() - full_update, parallel_items, [&](std::size_t k) {
      NODE_1D_FV* cell = cells[full_update + k];
      cell->dispatch_rhs_node_1d_pw(sources);
      cell->dispatch_update_node_1d_pw(sources);
      cell->accumulate_rk_stage_node_1d_pw();
    });
    for (NODE_1D_FV* cell : imposed_nodes.in_use()) cell->impose_strong_bc_node_fv();
    if (current_stage == 1 && rk_stages > 1 && has_zones) {
      infiltration_zones.apply_infiltration_to_cells(2);
    }
    for (auto& zone : variable_infiltration_zones) {
      zone->push_value_variable_infiltration_zone_1d();
      zone->apply_variable_infiltration_zone_1d();
    }
    const auto weight = static_cast<std::size_t>(current_stage - 1);
    averaged_borders.accumulate_border_averages_1d_fv(
        weight < rk_coefficients.size() ? rk_coefficients[weight] : 0.0);
  }
  if (stop_criterion != 0) measured_change = mean_over_nodes_1d_fv(steady_state_unknown);
  for_each_cell_or_border(cells.size(), parallel_items, [&](std::size_t k) {
    cells[k]->compute_section_node_1d_fv(kLevelAccumulated);
    cells[k]->limit_froude_node_1d_pw(kLevelAccumulated);
    cells[k]->shift_time_levels_node_1d_fv();
  });
}

}  // namespace vorozo
