// The network's end-of-run histories, its result step with the monitored
// values, the borders it gives back, its variable zones and the cells its
// infiltration zones feed.
#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "network1d/border_1d_pure_water.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "network1d/node_1d_pure_water.hpp"

namespace vorozo {

// Works in two passes: collect the borders that may go, then empty the list and give them back, so
// the list never holds a border already released.
void NETWORK_1D_FV_PW::release_replaced_borders_1d_fv_pw() {
  // A complex border's components go with it: nothing else holds them.
  std::vector<BORDER_FV_1D*> going;
  for (BORDER_FV_1D* border : replaced_borders.in_use()) {
    // A border given back earlier is skipped, or it would be released twice.
    if (border == nullptr || border_given_back_1d_fv(border)) continue;
    going.push_back(border);
    auto* pure = dynamic_cast<BORDER_1D_PURE_WATER*>(border);
    if (pure == nullptr) continue;
    for (BORDER_FV_1D* c : {pure->linked_border_1, pure->linked_border_2}) {
      auto* component = dynamic_cast<BORDER_1D_PURE_WATER*>(c);
      // A component goes only if it names this border as its parent. A complex border with two
      // such components adds three entries in all.
      if (component != nullptr && component->parent_border == border) going.push_back(component);
    }
  }
  replaced_borders.init_list_of_borders_1d_fv();
  for (BORDER_FV_1D* border : going) give_back_border_1d_fv(*border);
}

// An empty cell list means every cell of the network. The zone is held by pointer, so the returned
// reference survives later additions, until the list is cleared.
VARIABLE_INFILTRATION_ZONE_1D& NETWORK_1D_FV_PW::add_variable_infiltration_zone_1d(
    std::int8_t law, std::vector<double> parameters, std::vector<NODE_1D_FV*> cells) {
  if (cells.empty()) {
    cells.assign(nodes.begin(),
                 nodes.begin() + std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(nodes.size()),
                                                          std::max(number_of_nodes, 0)));
  }
  // Numbers follow the list's size: with two zones present the next is 3, which is also the new
  // count.
  const auto id = static_cast<std::int32_t>(variable_infiltration_zones.size() + 1);
  variable_infiltration_zones.push_back(std::make_unique<VARIABLE_INFILTRATION_ZONE_1D>(
      *this, id, std::move(cells), law, std::move(parameters), end_time));
  nb_variable_infiltration_zones = id;
  return *variable_infiltration_zones.back();
}

void NETWORK_1D_FV_PW::write_histories() {
  const std::string stem = std::string(trim_trailing_blanks(simulation_stem));
  for (std::size_t i = 0; i < variable_infiltration_zones.size(); ++i) {
    // Files are numbered from 1 on the simulation stem, as in "_varinf1.hyd", while the monitored
    // histories below use the output stem.
    variable_infiltration_zones[i]->write_variable_infiltration_zone_1d(
        stem + "_varinf" + std::to_string(i + 1) + ".hyd");
  }
  const std::string out = std::string(trim_trailing_blanks(output_stem));
  // With no monitored point no file is written.
  if (convergence_borders.number_of_points >= 1) {
    convergence_borders.write_convergence_borders_1d(out + ".hist");
  }
  if (convergence_nodes.number_of_points >= 1) {
    convergence_nodes.write_convergence_nodes_1d(out + ".histn");
  }
}

void NETWORK_1D_FV_PW::write_results_step_1d_fv() {
  MESH_1D_FV::write_results_step_1d_fv();
  // Both monitors store at the same current_time, that of the result step just written.
  convergence_borders.store_values_convergence_borders_1d(current_time);
  convergence_nodes.store_values_convergence_nodes_1d(current_time);
}

// Flips all three time levels together, so the bed keeps one sign whichever level is read. A
// second call restores it.
void NETWORK_1D_FV_PW::negate_bed_elevations_1d_fv_pw() {
  for (NODE_1D_FV* cell : nodes) {
    if (cell == nullptr || cell->unknowns().empty()) continue;
    UNKNOWNS_NODE& bed = cell->unknowns()[0];
    bed.previous_value = -bed.previous_value;
    bed.estimation = -bed.estimation;
    bed.next_value = -bed.next_value;
  }
}

void NETWORK_1D_FV_PW::update_infiltration_zones_1d_fv_pw() {
  if (infiltration_zones.nb_zones > 0) {
    // The zones' values are brought up to date before they are applied to the cells.
    infiltration_zones.update_infiltration_values();
    infiltration_zones.apply_infiltration_to_cells(1);
  }
  for (NODE_1D_FV* cell : infiltration_nodes.in_use()) {
    // A fed cell that is still dry joins the end of the computed list; the counted test keeps a
    // listed cell from entering twice.
    if (cell != nullptr && !cell->counted) computed_nodes.add_node_to_counted_list_1d_fv(cell);
  }
  // Needs number_of_rhs_nodes set beforehand: 14 listed cells with 12 of them fully updated leave
  // 2 that take only their sources.
  computed_nodes_infiltration = computed_nodes.count - number_of_rhs_nodes;
}

}  // namespace vorozo
