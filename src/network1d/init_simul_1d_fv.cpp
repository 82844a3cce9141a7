// The set-up sequence of the 1-D mesh from a model directory, its reset to
// the start time, and the preparation of the first step.
#include <array>
#include <cstdint>
#include <string>

#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/text.hpp"
#include "network1d/mesh_1d_fv.hpp"

namespace vorozo {

namespace {

constexpr std::int32_t kNetworkModelKind = 1;

// Entry k (from 1) of a table of cells or borders, made.
template <class Record>
Record& made_entry(const std::vector<Record*>& table, std::int32_t k, const char* operation,
                   const char* what) {
  if (k > std::ssize(table) || table[static_cast<std::size_t>(k - 1)] == nullptr) {
    throw ArgumentError(std::string(operation) + ": " + what + " " + std::to_string(k) +
                        " is not made");
  }
  return *table[static_cast<std::size_t>(k - 1)];
}

}  // namespace

void MESH_1D_FV::init_simul() {
  // Refused before the skeleton is read again: it would no longer match
  // the cells made from the first one.
  if (meshed_) throw ArgumentError("init_simul: the mesh is made already; it is made once");
  std::string directory = output_directory;
  make_directory(directory, true);
  open_log_file_mesh();
  impose_model_parameters();
  read_parameters_1d_fv();
  check_scheme_1d_fv();
  const std::string stem(trim_blanks(simulation_stem));
  skeleton.read_zones(stem + ".vecz");
  init_lists_mesh_1d_fv();
  mesher_1d_fv();
  read_data_1d_fv();
  // Kind-8 conditions take a copy of a controller: the list comes first.
  if (file_exists(stem + ".PIDs")) read_pid_controllers_1d_fv(stem + ".PIDs");
  read_boundary_conditions_1d_fv();
  update_borders_1d_fv();
  after_boundary_conditions_hook_1d_fv();
  find_computed_nodes_and_borders_1d_fv();
  after_computed_lists_hook_1d_fv();
  set_downstream_bc_border_1d_fv();
  if (steady_state == 1) update_from_parameters();
}

void MESH_1D_FV::impose_model_parameters() {
  logs[0].write_to_file("Impose model parameters", std::nullopt, std::nullopt, 1, verbose);
  if (model_kind != kNetworkModelKind) return;
  scheme_mode = 1;
  inner_border_kind = kBorderOrdinary;
  end_border_kind = kBorderWithCondition;
  scheme_code(2) = 3;
  scheme_code(3) = 4;
  scheme_code(4) = 5;
  scheme_code(5) = 7;
  constexpr std::array<std::int8_t, 9> kSelectors{1, 2, 2, 3, 5, 4, 5, 5, 6};
  for (std::int32_t p = 8; p <= 16; ++p)
    scheme_code(p) = kSelectors[static_cast<std::size_t>(p - 8)];
  scheme_code(18) = 1;
  unknown_count = 3;
  node_value_count = 2;
  border_unknown_count = 1;
  model_count_a = 2;
  border_flux_count = 5;
  node_array_size_a = 3;
  tabular_relation_option = 0;
  section_table_option = -1;
  section_table_columns = 3;
  tabular_relation_kinds.assign(1, 0);
  number_of_tabular_relations = 4;
  number_of_section_values = 4;
  border_extra_count = 3;
  number_of_bc_coefficients = 3;
}

void MESH_1D_FV::init_lists_mesh_1d_fv() {
  init_dynamic_list_of_borders_1d_fv(computed_borders);
  init_dynamic_list_of_nodes_1d_fv(computed_nodes);
  init_dynamic_list_of_nodes_1d_fv(imposed_nodes);
  init_dynamic_list_of_nodes_1d_fv(infiltration_nodes);
  init_dynamic_list_of_borders_1d_fv(front_borders);
  init_dynamic_list_of_borders_1d_fv(candidate_borders);
  init_dynamic_list_of_borders_1d_fv(wetted_neighbour_borders);
  init_dynamic_list_of_borders_1d_fv(replaced_borders);
  // A border's average_index is its place in the list, 0 "not listed": the
  // borders dropped must be free to be listed again.
  for (BORDER_FV_1D* border : averaged_borders.in_use()) {
    if (border != nullptr) border->average_index = 0;
  }
  init_dynamic_list_of_borders_1d_fv(averaged_borders);
  init_dynamic_list_of_borders_1d_fv(upstream_bc_borders);
}

void MESH_1D_FV::update_borders_1d_fv() {
  for (std::int32_t k = 1; k <= number_of_borders; ++k) {
    made_entry(borders, k, "update_borders_1d_fv", "border").allocate_tabular_relation_border_fv();
  }
}

void MESH_1D_FV::update_nodes_1d_fv() {
  for (std::int32_t k = 1; k <= number_of_nodes; ++k) {
    made_entry(nodes, k, "update_nodes_1d_fv", "cell").link_section_values_node_1d_pw();
  }
}

void MESH_1D_FV::reset_simul() {
  current_time = 0.0;
  parameters.get_double_param_or_default("Start Time", "Time", current_time);
  current_stage = 0;
  iteration = 0;
  computed_nodes.count = 0;
  computed_borders.count = 0;
  step_mode = StepMode::time_accurate;
  if (exchange_lists) exchange_lists->count = 0;
  run_status = 0;
  read_data_1d_fv();
  read_boundary_conditions_1d_fv();
  update_borders_1d_fv();
  find_computed_nodes_and_borders_1d_fv();
}

void MESH_1D_FV::init_first_state() {
  for (std::int32_t k = 1; k <= number_of_nodes; ++k) {
    made_entry(nodes, k, "init_first_state", "cell").reset_accumulators_node_fv();
  }
  if (averaged_borders.count < 1) return;
  averaged_borders.reset_border_averages_1d_fv();
  const std::int32_t selector = step_code(kBorderUpdateSelector);
  for (BORDER_FV_1D* border : averaged_borders.in_use()) {
    if (border == nullptr || border->computed_position <= 0) continue;
    border->dispatch_border_fv(selector, border_update_flag);
    border->dispatch_fluxes_border_fv(selector);
    switch (border->which_average) {
      case kAverageValues:
        border->integrate_values_border_fv(1.0);
        break;
      case kAverageFluxes:
        border->integrate_fluxes_border_fv(1.0);
        break;
      case kAverageFluxesAndValues:
        border->integrate_fluxes_border_fv(1.0);
        border->integrate_values_border_fv(1.0);
        break;
      default:
        break;  // the volume kinds integrate with the step's dt, not here
    }
  }
}

}  // namespace vorozo
