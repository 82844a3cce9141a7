// The 2-D finite-volume model: the mesh of the mesh area with the scheme of
// its model kind, the lists and zone sets that only the model reads, and
// the set-up steps that build its lists.
//
// Storage is the mesh's. The imposition of the model parameters sets the
// counts (FV_MODEL_SIZES and the mesh's own) before any node exists; the
// mesh's creation of nodes and borders then sizes its node-major arrays
// from them, once (node_values, border_values). The model keeps no second
// copy: its step loops over those arrays, and a node's unknowns() and the
// others are views into them. Levels are never swapped, so every address
// handed out (border states, zone cells, exchange lists) holds until the
// nodes are made again or released.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "geometry/zone.hpp"
#include "mesh/border_lists.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/node_lists.hpp"
#include "mesh/zones/exfiltration_zone.hpp"
#include "mesh/zones/infiltration_zone.hpp"
#include "results/results_set.hpp"

namespace vorozo {

// The scheme code some kinds give where a variant does not apply.
inline constexpr std::uint8_t kNoSchemeVariant = 255;

class MODEL_2D_FV : public MESH_2D_FV {
 public:
  // ---- Scheme of the model kind (impose_model_parameters) -------------------
  // Codes that select variants inside the node and border operations, as
  // the model tables give them (0 to 255).
  std::uint8_t scheme_code_1 = 0;
  std::uint8_t scheme_code_2 = 0;
  std::uint8_t scheme_code_3 = 0;
  std::uint8_t scheme_code_4 = 0;
  std::uint8_t scheme_code_5 = 0;
  std::uint8_t scheme_code_6 = 0;
  std::uint8_t scheme_code_7 = 0;
  std::uint8_t scheme_code_8 = 0;
  std::uint8_t scheme_code_9 = 0;
  std::uint8_t node_equation_code = 0;  // the nodes' right-hand side, update and end of step
  std::uint8_t first_step_code = 0;     // the nodes in the first step
  std::uint8_t scheme_code_12 = 0;
  std::uint8_t scheme_code_13 = 0;
  std::uint8_t border_flux_code = 0;   // every border's fluxes
  std::uint8_t border_first_code = 0;  // the borders in the first step
  std::uint8_t scheme_code_17 = 0;
  std::uint8_t friction_code = 0;  // the nodes' friction
  std::uint8_t scheme_code_20 = 0;
  std::uint8_t scheme_code_21 = 0;
  std::uint8_t scheme_code_22 = 0;
  std::uint8_t scheme_code_41 = 0;
  std::uint8_t scheme_code_42 = 0;
  double relation_weight = 0.0;  // with relation_flag
  // The kind of each tabulated relation of a border (relation_count).
  std::vector<std::int8_t> relation_kinds;
  // First entry of borders taking the turbulence border operation (model 4).
  std::int32_t turbulence_first_border = 0;
  // Leading entries of computed_nodes that give the time step, and that take
  // friction and sources each stage; trailing entries of counted_borders
  // prepared instead of differentiated.
  std::int32_t dt_node_count = 0;
  std::int32_t source_node_count = 0;
  std::int32_t trailing_border_count = 0;
  double cut_cell_speed = 0.0;  // largest cut-cell speed ratio of the last time step

  // ---- Settings of the parameter file ------------------------------------------
  double limiter_tolerance = 0.0;          // "Reconstruction limiter tolerence"
  std::int8_t update_mesh = 0;             // "Update_mesh": 1 updates every update_every iterations
  std::int32_t update_every = 0;           // "Update every"
  std::int8_t friction_law = 0;            // "Friction Law"
  std::int8_t drag_law = 0;                // "Drag Law"
  std::int8_t choice_method = 0;           // "Choice Method": 1 centred, 4 Kurganov-Petrova
  std::int32_t aggregation_filter = 0;     // "Aggregation Filter"
  double aggregation_threshold_1 = 0.0;    // "Aggregation 2 Threshold 1"
  double aggregation_threshold_2 = 0.0;    // "Aggregation 2 Threshold 2"
  bool turbulence_init_ke = false;         // "Turbulence init ke"
  bool water_age = false;                  // "Age computation during temporal loop"
  bool first_step_flag = true;             // read by the first step
  bool roof_rain = false;                  // "Gestion de la pluie sur les toits"
  bool write_volume_with_results = false;  // the stored volume beside each result
  bool wall_friction = false;              // group "Friction wall": "To be computed"
  bool wall_friction_external = false;     // "External"
  bool wall_friction_internal = false;     // "Internal"
  // Set by the first step, cleared by the set-up: the loop then skips the
  // initial state.
  bool first_state_done = false;
  std::int32_t half_number_of_nodes = 0;
  // The cut-cell polygons once loaded, in place of the file "cutcell.vec";
  // null until then.
  std::unique_ptr<ZONES> cut_cell_zones;
  QUOR_RESULTS results;  // the run's results set

  // ---- Lists the mesh never reads (made empty by init_lists_2d_fv) --------------
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT strong_condition_nodes;
  DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV average_borders;  // fluxes summed over the stages
  DYNAMIC_LIST_OF_BORDERS_2D_FV_TEST test_borders_a;
  DYNAMIC_LIST_OF_BORDERS_2D_FV_TEST test_borders_b;
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT border_list_a;
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT border_list_b;

  // ---- Zone sets ----------------------------------------------------------------
  // Null: none. The set-up fills the infiltration set; a driver may give the
  // exfiltration set.
  std::unique_ptr<INFILTRATION_ZONES> infiltration_zones;
  std::unique_ptr<EXFILTRATION_ZONES> exfiltration_zones;

  MODEL_2D_FV(const MODEL_2D_FV&) = delete;
  MODEL_2D_FV& operator=(const MODEL_2D_FV&) = delete;
  // release_model_2d_fv.
  ~MODEL_2D_FV() override;

  // (impose_model_parameters_2d_fv.cpp) Writes "Impose model parameters" to
  // the run log, then sets the codes, counts and flags of model_kind (4, 5,
  // 6, 7, 20, 21, 22, 23, 26, 27, 28, 201 by turbulence_model, 202, 270).
  // Fields a kind does not name keep their values; any other kind changes
  // nothing. model_dimension is left alone.
  void impose_model_parameters() override;
  // Nothing to apply: status 0.
  void update_from_parameters(DYNAMIC_LIST_OF_GROUP* parameter_set = nullptr,
                              std::int32_t* result = nullptr) override;

  // Zone i (from 1) of the infiltration set; null out of range or without a
  // set.
  INFILTRATION_ZONE* get_infiltration_zone(std::int32_t i) override;
  // Passed on to the infiltration set; without one, or for a name it does
  // not hold, nothing is linked.
  void link_infiltration_zone_value(std::string_view name, double& value) override;
  void set_infiltration_zone_series(std::string_view name, const TABULAR_VALUES& table) override;

  // No role in the kinds this model runs: they do nothing.
  void dispatch_node_2d_fv(NODE_2D_FV& /*node*/, std::int8_t /*code*/) override {}
  void late_operation_1_2d_fv() override {}
  void late_operation_2_2d_fv() override {}
  void complete_cutcell_borders_2d_fv() override {}

  // The mesh's creation (the arrays sized from the imposed counts), then
  // open_area := cell_measure on every node: a full cell's area, which the
  // cut-cell numbering replaces for cut cells. What the model holds on the
  // old nodes and borders is let go first: its lists are emptied and its
  // zones' cells unlinked (the zones and their series stay).
  void create_nodes_2d_fv() override;
  // The mesh's creation, the model's border lists emptied first.
  void create_border_objects_2d_fv() override;

  // (lists_2d_fv.cpp) Every list of the model, empty: count 0, its storage
  // kept (one null entry for a list without any) and its growth step: node
  // lists 100000, border lists 300000, border_list_a 1000. The lists the
  // mesher fills before (cut cells, multiple borders) are not touched.
  virtual void init_lists_2d_fv();
  // computed_nodes afresh with every active node that is not locked, in
  // node-number order, and counted_borders with every border that has one
  // of them on a side (a multiple border's members, not itself), the table's
  // borders before those made later; each numbered, with its fluxes. Nodes
  // and borders that leave the lists are no longer counted (counted false,
  // computed_position 0). dt_node_count and source_node_count become the
  // computed count, trailing_border_count 0.
  virtual void fill_lists_2d_fv();

  // (model_2d_fv.cpp) The model's lists emptied (their storage freed) and
  // its zone sets dropped, then release_mesh_2d_fv. A second call changes
  // nothing.
  void release_model_2d_fv();

 protected:
  MODEL_2D_FV() = default;

 private:
  // Empties the model's lists that name nodes (with nodes) and borders.
  void forget_listed_records(bool nodes);
};

// (lists_2d_fv.cpp) For each listed border whose average_index is above 0,
// by its averaging kind (which_average): 1 zeroes value_sums, 2 flux_sums,
// 3 both; any other kind nothing. The sums of a step start from 0.
void init_border_averages_2d_fv(DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV& list);

}  // namespace vorozo
