/*
 * Turns a description held in memory into a network and drives it. Each run method builds a fresh
 * network from the record, runs it and closes its logs, so no run starts from the state the
 * previous one left. The network stays held afterwards for the caller to read, until the next
 * build or the release.
 */
#include <string>

#include "core/error.hpp"
#include "network1d/network_1d_description.hpp"
#include "network1d/network_1d_fv_pw.hpp"

namespace vorozo {

void NETWORK_1D_DESCRIPTION::check_network_kind() const {
  if (network_kind != 1 && network_kind != 2) {
    throw ArgumentError("network description: network kind " + std::to_string(network_kind) +
                        " is neither 1 (plain) nor 2 (wet and dry)");
  }
}

void NETWORK_1D_DESCRIPTION::create_network_1d_description() {
  check_network_kind();
  // The old network goes before the new one is made, so the two do not exist side by side.
  network.reset();
  std::unique_ptr<MESH_1D_FV> made;
  if (network_kind == 1) {
    made = std::make_unique<NETWORK_1D_FV_PW>();
  } else {
    made = std::make_unique<NETWORK_1D_FV_PW_WETANDDRY>();
  }
  made->model_kind = model_kind;
  made->init_from_scenario_1d_fv(*this);
  // Held only once set up: if the set-up throws, the half-built network is destroyed with the
  // local pointer.
  network = std::move(made);
}

void NETWORK_1D_DESCRIPTION::set_skeleton_1d_description(const TREE_ZONES& zones) {
  items.clear();
  nb_items = 0;
  skeleton = &zones;
  prepare_skeleton_1d_description();
  // The overridable hook above may have refilled the items or moved the skeleton pointer. Both are
  // set again because items win over the skeleton in the set-up.
  items.clear();
  nb_items = 0;
  skeleton = &zones;
  create_network_1d_description();
}

void NETWORK_1D_DESCRIPTION::run_network_1d_description() {
  create_network_1d_description();
  network->run_simul();
  network->close_log_files_mesh();
}

void NETWORK_1D_DESCRIPTION::run_steady_network_1d_description(DYNAMIC_LIST_OF_GROUP* parameters,
                                                               std::int32_t* status) {
  create_network_1d_description();
  // A run short of convergence does not throw here; a caller that passes no status has to read it
  // from the network.
  network->update_from_parameters(parameters, status);
  network->close_log_files_mesh();
}

void NETWORK_1D_DESCRIPTION::run_steady_then_unsteady_1d_description() {
  create_network_1d_description();
  std::int32_t status = NETWORK_1D_FV_PW::kSteadyConverged;
  network->update_from_parameters(nullptr, &status);
  if (status != NETWORK_1D_FV_PW::kSteadyConverged) {
    // A state short of steady is no start for the time loop.
    const auto* net = dynamic_cast<const NETWORK_1D_FV_PW*>(network.get());
    // The step count belongs to the pure-water class, not to the mesh interface, hence the cast;
    // another mesh reports 0.
    const std::int32_t steps = net != nullptr ? net->steady_state_iterations : 0;
    network->close_log_files_mesh();
    throw Error("run_steady_then_unsteady_1d_description: the steady state ended with status " +
                std::to_string(status) + " after " + std::to_string(steps) + " pseudo steps (" +
                NETWORK_1D_FV_PW::steady_status_text(status) +
                "); the time loop does not start from it");
  }
  network->run_simul();
  network->close_log_files_mesh();
}

void NETWORK_1D_DESCRIPTION::release_network_1d_description() {
  // The network goes first, while the series its cells may refer to still exist.
  network.reset();
  upstream_series.reset();
  downstream_series.reset();
  imposed_cell_series.reset();
  infiltration_series.reset();
  section_tables.clear();
  items.clear();
  nb_items = 0;
  topography_files.clear();
  variable_zone_values.reset();
  convergence_border_zones.clear();
  convergence_border_vectors.clear();
  convergence_border_positions.clear();
  convergence_node_zones.clear();
  convergence_node_vectors.clear();
  convergence_node_positions.clear();
  convergence_node_codes.clear();
}

}  // namespace vorozo
