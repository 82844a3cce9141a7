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

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "geometry/zone.hpp"
#include "mesh/border_lists.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/node_lists.hpp"
#include "mesh/zones/exfiltration_zone.hpp"
#include "mesh/zones/infiltration_zone.hpp"
#include "model2d/convergence_borders_2d_fv.hpp"
#include "model2d/csc_list_2d_fv.hpp"
#include "model2d/scheme_2d_fv.hpp"
#include "results/results_set.hpp"

namespace vorozo {

struct SchemeWork2D;
class QUOR_REAL_2D;
class VECTOR;

// The scheme code some kinds give where a variant does not apply.
inline constexpr std::uint8_t kNoSchemeVariant = 255;

// Where a cell's source row holds source term 5, the friction coefficient
// (term 4 is held apart, see the constructor).
inline constexpr std::size_t kFrictionSource = 3;

class MODEL_2D_FV final : public MESH_2D_FV {
 public:
  // The catalogue's defaults (catalogue_defaults_2d_fv): a kind imposed on
  // it and a mesh built, the model steps.
  MODEL_2D_FV();

  // ---- Scheme of the model kind (impose_model_parameters) -------------------
  // Codes that select variants inside the node and border operations, as
  // the model tables give them (0 to 255). The step reads node_equation_code,
  // border_flux_code and friction_code; the others are record-only: each
  // kind sets them as its table row gives them, no step reads them.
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
  std::uint8_t first_step_code = 0;     // record-only: the nodes in the first step
  std::uint8_t scheme_code_12 = 0;
  std::uint8_t scheme_code_13 = 0;
  std::uint8_t border_flux_code = 0;   // every border's fluxes
  std::uint8_t border_first_code = 0;  // record-only: the borders in the first step
  std::uint8_t scheme_code_17 = 0;
  std::uint8_t friction_code = 0;  // the nodes' friction
  std::uint8_t scheme_code_20 = 0;
  std::uint8_t scheme_code_21 = 0;
  std::uint8_t scheme_code_22 = 0;
  std::uint8_t scheme_code_41 = 0;
  std::uint8_t scheme_code_42 = 0;
  double relation_weight = 0.0;  // record-only, with relation_flag
  // The kind of each tabulated relation of a border (relation_count).
  std::vector<std::int8_t> relation_kinds;
  // Leading entries of computed_nodes that give the time step, and that take
  // friction and sources each stage; trailing entries of counted_borders
  // prepared instead of differentiated.
  std::int32_t dt_node_count = 0;
  std::int32_t source_node_count = 0;
  std::int32_t trailing_border_count = 0;
  double cut_cell_speed = 0.0;  // largest cut-cell speed ratio of the last time step

  // ---- Settings of the parameter file ------------------------------------------
  double limiter_tolerance = 0.0;        // "Reconstruction limiter tolerence"
  std::int8_t update_mesh = 0;           // "Update_mesh": 1 updates every update_every iterations
  std::int32_t update_every = 0;         // "Update every"
  std::int8_t friction_law = 0;          // "Friction Law"
  std::int8_t drag_law = 0;              // "Drag Law"
  std::int8_t choice_method = 0;         // "Choice Method": 1 centred, 4 Kurganov-Petrova
  std::int32_t aggregation_filter = 0;   // "Aggregation Filter"
  double aggregation_threshold_1 = 0.0;  // "Aggregation 2 Threshold 1"
  double aggregation_threshold_2 = 0.0;  // "Aggregation 2 Threshold 2"
  bool turbulence_init_ke = false;       // "Turbulence init ke"
  bool water_age = false;                // "Age computation during temporal loop"
  bool roof_rain = false;                // "Gestion de la pluie sur les toits"
  bool wall_friction = false;            // group "Friction wall": "To be computed"
  bool wall_friction_external = false;   // "External"
  bool wall_friction_internal = false;   // "Internal"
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
  // Null: none. After each step every section's total discharge is pushed
  // onto its history with the time the step reached. The sections name
  // borders: the holder goes when the borders are made again.
  std::unique_ptr<CONVERGENCE_BORDERS_2D> convergence_borders;

  // ---- Steady-state watch (global_convergence_file_2d_fv.cpp) -------------------
  // The zone the global set's source_zone designates when a definition file
  // gave the set; null otherwise.
  std::unique_ptr<ZONE> global_convergence_zone;
  // Set by each result step, which stores the sets' values; the stop test
  // that follows clears it and tests the sets, the others answer false.
  bool convergence_values_stored = false;

  // ---- The shallow-water scheme's run (step_2d_fv.cpp, time_step_2d_fv.cpp) ----
  // Runs take the passes over the mesh's arrays; with object_sweeps the step
  // goes through the node and border operations one record at a time (the
  // same kernels: the states are bitwise equal).
  bool object_sweeps = false;
  // The array passes keep each border's derivatives in the border arrays,
  // as the state dumps print them (those of the start of the latest stage;
  // a chunk the step passed over keeps older ones). A run that dumps no
  // state clears it: the passes then work them out where the slopes read
  // them and store none.
  bool keep_border_derivatives = true;
  // Likewise the cells' right-hand sides of the latest stage, which only
  // the state dumps read.
  bool keep_right_hand_sides = true;
  // Threads of the array passes; 0: the runtime's default, fewer on a small
  // mesh (one per 1024 cells). The states do not depend on it.
  std::int32_t step_threads = 0;
  // The hydrostatic reconstruction of the faces; the highest-bed variant is
  // kept for comparison only.
  scheme2d::Hydrostatic hydrostatic = scheme2d::Hydrostatic::kLimitedBed;
  // Volumes (m3) the run has booked since the first step: added by the
  // zones' sources as applied, by strong conditions, and by the end of step
  // where round-off left a negative depth. The stored volume changes by
  // their sum and nothing else.
  double booked_source_volume = 0.0;
  double booked_strong_volume = 0.0;
  double booked_fix_volume = 0.0;
  // Volume in through the borders with a weak condition (out negative), as
  // their limited fluxes carried it.
  double booked_boundary_volume = 0.0;
  // The largest face speed of the latest stage (m/s), and the largest
  // dt x that speed / min(dx, dy) of any stage since the first step: the
  // Courant number the faces saw, which the clamp of face velocities keeps
  // near courant_number.
  double largest_face_speed = 0.0;
  double effective_courant_number = 0.0;

  // The state each computed node starts from (its initial state, which
  // refuses a negative or non-finite depth, bed or discharge), the
  // averaged borders' sums reset and given a first flux; marks the first
  // state done. Model kinds 4, 5 and 7 are refused: no operation serves
  // their first step here.
  void initialise_firststep_mesh_gen() override;
  // The first step.
  void init_first_state() override { initialise_firststep_mesh_gen(); }
  // One step of dt: rk_stages stages of the scheme, then the end of step.
  // Borders with a weak condition of kinds 1 to 5 flux against their ghost
  // states; a cut cell's side in pieces through each of its members that
  // holds the cell, each a face with its own length and neighbour, summed
  // into the cell after its four sides (side_faces_2d_fv.hpp), by the
  // array passes and the object sweeps alike. Error naming the setting for
  // a kind or setting the scheme does not serve, and naming the cell for a
  // member across its side or outside the border table.
  virtual void iterate_onlyone_step_2d_fv();
  // "Effective Courant number" and its value to the run log, as the end of a
  // run reports it.
  void write_effective_courant_2d_fv();
  // The largest wave speed over the first dt_node_count computed nodes;
  // minus infinity without any.
  virtual double compute_maximum_dt_2d_fv();
  // The largest stable dt (previous_dt keeps the last): Courant number,
  // smaller cell size and largest speed (strong cells counted with the
  // largest depth they reach before t + c); with nothing moving the time a
  // forcing takes to wet a cell, else c (the time left, or to the next
  // output by time); cut to the round time (Error when that gives 0) and to
  // the end time.
  void compute_dt() override;
  // Selector any: the node's depth at the start of the step is at most
  // 1e-10.
  bool is_dry_node_2d_fv(NODE_2D_FV& node, std::int8_t selector) override;
  // The work arrays of the step, made by the first step (again when the
  // lists change); null before.
  SchemeWork2D* scheme_work() const noexcept { return scheme_work_.get(); }
  // Error naming the first setting the scheme does not serve.
  void check_scheme_2d_fv() const;
  // The work arrays fit for the current lists (made when missing or stale:
  // dropped by a list made or filled again or a condition imposed, or
  // another count of nodes, borders, computed, source, time-step, trailing
  // or averaged entries).
  SchemeWork2D& prepared_work();

  // ---- Results of a run (results_2d_fv.cpp) ------------------------------------
  // Set by every output of write_results.
  bool results_written = false;
  // The cells of the latest result step; the storage is kept for the next.
  CSC_LIST_2D_FV result_columns;
  // The results set "bloc1" of output_directory afresh: its header (one
  // block on the mesh's grid, both record lengths 1000), the bed of every
  // cell as stem ".topini" through the array writer (0 where a cell has no
  // node), the field files empty (".RTK" and ".RTE" made with turbulence
  // model 4 or more, emptied where an earlier run left them); then each
  // node's running maximum depth (risk value 1) starts from its depth.
  // ArgumentError naming "Precision", before any file is written, for a
  // precision other than 4 or 8.
  void init_results_2d_fv();
  // One step appended to the set: iteration and time, the computed cells
  // that are wet and not excluded (column j holds the cells of grid row j
  // in computed_nodes order), then ".RH" (kind 4 unknown 5, kind 5 unknown
  // 5 over the depth, else the depth), the block's record, ".RUH" and
  // ".RVH" but for kind 5, ".RTK" and ".RTE" with turbulence model 4 or
  // more. The field record moves on once per step, with its last write.
  // ArgumentError, before anything is written, when the nodes hold fewer
  // unknowns than the kind writes, or the set has no block.
  void write_results_step_2d_fv();
  // A result step when due: write_type 1 every trunc(write_frequency)
  // iterations (below 1, every iteration: the loop refuses such a setting
  // first), otherwise once current_time reaches last_write_time, the next
  // output time, which then moves on by write_frequency. Each output logs
  // its entries (dated, not echoed), with loop_flags.use_time_counter has
  // the interval timer (timers[1]) report and restart, and with verbose
  // writes "Time step : " and dt on the console.
  void write_results() override;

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
  // ---- Parameter file (parameters_2d_fv.cpp) ------------------------------------
  // Every option field to its default, three Runge-Kutta weights (0.5, 0.5,
  // 0), then the catalogue declared afresh into default_parameters and
  // written as stem.param.default. precision, update_mesh and update_every
  // are left alone.
  void default_parameters_2d_fv();
  // The option fields as default_parameters_2d_fv sets them, but for the
  // run's reports the catalogue does not declare (verbose, whose "Code
  // Verbosity" it gives as 0, and loop_flags): what the constructor holds.
  void catalogue_defaults_2d_fv();
  // Declares the fifteen groups of options, each valued from the mesh's
  // current fields, into set, then writes set as stem.param.default.
  // Declaring it again into the same set adds no group or key.
  void parameters_catalogue_2d_fv(DYNAMIC_LIST_OF_GROUP& set) const;
  // Defaults first, then stem.param when it exists, in the grouped layout
  // (by group and key) or the older one value per line. Stops (the message
  // written, then FileContentError naming the file) on a Runge-Kutta code
  // of no scheme, on parameters no key reads (listed on the console), and
  // on a missing or unreadable line of the positional layout.
  void read_parameters_2d_fv();
  void write_parameters_mesh_2d() override { default_parameters_2d_fv(); }
  void read_parameters_mesh_2d() override { read_parameters_2d_fv(); }
  // Stages of a Runge-Kutta code (its log line written); 0 for a code of no
  // scheme.
  std::int32_t stages_of_rk_code_2d_fv(std::int32_t code);

  // Nothing to apply: status 0.
  void update_from_parameters(DYNAMIC_LIST_OF_GROUP* parameter_set = nullptr,
                              std::int32_t* result = nullptr) override;

  // ---- Cut-cell nodes (cut_nodes_2d_fv.cpp) ----------------------------------------
  // Flags left, right, bottom, top: the neighbour of the cell at (i, j) with
  // the longest open side towards it, the smaller area on equal lengths,
  // each of them on equal lengths and areas. A candidate is an active node
  // in an active cell, across a side without a weak condition, not closed
  // (kinds 14, 15), whose open length is defined (a multiple side: the sum
  // of its kind-1 members, when it has any).
  std::array<bool, 4> choose_merge_neighbour_node_2d_fv(NODE_2D_FV& node, std::int32_t i,
                                                        std::int32_t j) override;
  // half_number_of_nodes := node_count / 2, then each cut-cell node's
  // largest_multiple_length. The member lengths are left as the mesher's
  // conveyance pass scaled them.
  void prepare_cut_nodes_2d_fv();
  // Each small cut cell's open area moved to the neighbours chosen for it,
  // in equal shares; a cell without one keeps its area and the run log
  // names it. The small cells stay inactive; their water is not moved. The
  // first neighbour chosen takes the small cell's sides
  // (take_small_cut_cell_sides_2d_fv), so that what flowed through them
  // flows through the merged cell.
  void merge_small_cut_cells_2d_fv();
  // The sides of small, other than the one towards host (from 0: left,
  // right, bottom, top), relinked to host: the side across becomes host's
  // side there, the two others further pieces of host's sides of their
  // direction. Host joins the cut-cell nodes.
  void take_small_cut_cell_sides_2d_fv(NODE_2D_FV& small, NODE_2D_FV& host, int towards);
  // Without merging: each small cut cell stays out of the computation, its
  // area with it, but its sides go to the neighbour that merging would
  // choose (take_small_cut_cell_sides_2d_fv), so that the flow along a
  // bank passes where the cell was rather than meeting the steps of wall
  // it would leave. The neighbour's area and state are its own.
  void pass_on_left_out_cut_cell_sides_2d_fv();

  // ---- Boundary conditions (boundary_conditions_2d_fv.cpp) --------------------------
  // Stem ".cl" (weak conditions) then, when it exists, ".clf" (strong);
  // without ".cl" the second and third lists of an earlier run's stem
  // ".par". Run again, it starts afresh: strong_condition_nodes emptied and
  // the weak conditions the files gave before cleared. A record whose
  // cells have no node is logged and skipped. Errors are the readers'
  // (file and line).
  void read_boundary_conditions_2d_fv();
  // One weak condition attached as a ".cl" record is.
  void impose_weak_condition_2d_fv(std::int32_t i, std::int32_t j, std::int8_t orientation,
                                   std::int8_t kind, double value);
  // A weak condition on every border of the polyline traced on the cell
  // edges of the domain. Kind 3: value is a total discharge, spread over
  // the full lengths of the borders found, and becomes the unit discharge
  // imposed; with no border found nothing is attached, value is kept and
  // the log says so.
  void impose_condition_along_vector_2d_fv(const VECTOR& polyline, std::int8_t kind, double& value);
  // One log warning for each kind of weak condition the borders carry that
  // the shallow-water scheme treats as a wall (7, 71, 12, 61, 62, 63).
  void warn_wall_conditions_2d_fv();
  // The borders the files gave a weak condition (cleared when read again).
  std::vector<BORDER_FV_2D*> file_condition_borders;

  // ---- Cut cells from files (cut_cells_2d_fv.cpp) ----------------------------------
  // Each reader takes "cutcell.vec" of input_directory (read with the
  // translation subtracted) first, then cut_cell_zones, then the cut-cell
  // array. Errors are the file readers' and writers' (naming the file, and
  // the line).
  //
  // The array read_topography_2d_fv keeps for "Cutcell node" 1, 2 and 3
  // (free cells selected, in the mesh's frame); null otherwise.
  std::unique_ptr<QUOR_REAL_2D> cut_cell_array;
  // The cut-cell array, read when none is held. IoError naming
  // "cutcell.vec" when "Cutcell node" gives none.
  const QUOR_REAL_2D& cut_cell_array_2d_fv();
  // Each cell's open area on the mesh's grid: under the polygons (holes
  // taken away), else the selected area of the cut-cell array in it (0 in a
  // cell without any); also written as stem "_storageporosity.nap".
  std::unique_ptr<QUOR_REAL_2D> read_cutcells_2d_fv() override;
  // The cut borders' open lengths from the polygons or the cut-cell array;
  // then, with limit_conveyance_porosity, each cut-cell node's member
  // lengths scaled to its porosity, and every cut-cell node's
  // largest_multiple_length.
  void read_cut_cell_conveyance_2d_fv() override;
  // Without polygons, the cut-border count on the cut-cell array; with
  // them nothing (their length pass finds the borders).
  void read_cut_cell_polygons_2d_fv() override;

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
  // computed count, trailing_border_count 0. Both drop the step's work.
  virtual void fill_lists_2d_fv();

  // ---- Topography of the cut cells (read_topography_2d_fv.cpp) ------------------
  // The array "Cutcell node" (cutcell_node_method) names, every cell
  // selected but: 1, the depths of stem ".hbin" below 1e-5; 2, the beds of
  // stem ".top" above aggregation_threshold_1; 3, those of ".top" exactly 0.
  // Another method reads nothing and gives an empty array. Either way its
  // origin moves into the mesh's frame by the difference of the two
  // translations. The file reader's errors name the file.
  std::unique_ptr<QUOR_REAL_2D> read_topography_2d_fv() override;

  // ---- Gridded data on the cells (put_values_2d_fv.cpp, aggregate_values_2d_fv.cpp,
  // put_values_tabulated_2d_fv.cpp) -----------------------------------------------
  // `which` picks the quantity; `kind` where it goes in each of the first
  // node_count nodes: 1 unknown `which` at level 2 (previous_value), 2
  // value entry `which` (auxiliary_values), 3 the open area, 10 value entry
  // `which` multiplied by the array's value. Only QUOR_REAL_2D and
  // QUOR_INTEGER_2D arrays (or kinds derived from them) are put.
  //
  // An array on the mesh's grid (equal cell sizes, origins a whole number
  // of cells apart to 1e-10; translations not compared) is copied cell for
  // cell, nodes outside it unchanged. Any other goes to the aggregation of
  // aggregation_method (4 and 5 threshold, 3 filter, 2 riverbed, 1 wet-dry;
  // others nothing). With relation_flag, the bed (which 1, kind 1) builds
  // every cell's storage_table and its borders' section tables, and the rest
  // goes to put_values_tabulated_2d_fv.
  //
  // ArgumentError before any node changes for a `which` beyond a node's
  // unknowns (kind 1) or values (kinds 2 and 10), and for an array without
  // its values.
  virtual void put_values_2d_fv(const QUOR_ARRAY& array, std::int32_t which, std::int8_t kind);
  // The mean of the fine cells whose topography (stem ".top") lies under
  // aggregation_threshold_1 (method 4) or above it (5); no such cell gives
  // +999999 for the bed and 0 for anything else. The node count goes to
  // the console first.
  virtual void put_values_threshold_2d_fv(const QUOR_ARRAY& array, std::int32_t which,
                                          std::int8_t kind);
  // The aggregation aggregation_filter (1 mean, 3 minimum, 4 maximum, 11
  // area) of the fine cells under each cell; a cell without any takes
  // +999999. ArgumentError naming "Aggregation Filter", before any node
  // changes, for a code that would give every cell 0 (0, 6, 7, 12, unknown
  // codes); the border codes are the aggregation's own error.
  virtual void put_values_filter_2d_fv(const QUOR_ARRAY& array, std::int32_t which,
                                       std::int8_t kind);
  // The mean over the wet fine cells (depth of stem ".hbin", or the depth
  // itself, at least 1e-5) of a cell whose wet fraction exceeds
  // aggregation_threshold_2; a depth from the mean free surface.
  virtual void put_values_riverbed_2d_fv(const QUOR_ARRAY& array, std::int32_t which,
                                         std::int8_t kind);
  // Wet cells (at least 0.25 of wet fine area under them) take the mean of
  // their wet fine cells, dry ones the mean of their 14 lowest fine cells
  // or, beside a wet cell, the highest fine cell of a window reaching into
  // it; the depth from the mean free surface of the wet fine cells. The bed
  // (which 1) first: it sets the wet flags the depth reads.
  virtual void put_values_wet_dry_2d_fv(const QUOR_ARRAY& array, std::int32_t which,
                                        std::int8_t kind);
  // Tabulated cells: the depth as a stored volume, the unit discharges as
  // velocities over it (the volume first), integer grids on the mesh's own
  // indices, other real values as cell means (0 without data).
  virtual void put_values_tabulated_2d_fv(const QUOR_ARRAY& array, std::int32_t which,
                                          std::int8_t kind);

  // ---- The run (time_loop_2d_fv.cpp, storage_outputs_2d_fv.cpp) ------------------
  // prepare_time_loop, time_loop, then the end of the run: with
  // write_last_result the last state written and, with extra_values_flag,
  // ".riskH"; the effective Courant number logged; the run timers' last
  // line. Refused before the first step (Error naming the setting): output
  // by iterations every fewer than 1 (after truncation), a fixed time step
  // (variable_time_step false; dt as a driver set it) that is not
  // positive, a start time past the end time.
  void run_simul() override;
  // Back to the initial state: current_time := "Start Time" of the
  // parameters read (0 without), stage, iteration and exchange lists 0, the
  // unknowns cleared and the inputs put again, the infiltration zones read
  // afresh, the lists filled again; the next run makes the first state.
  void reset_simul() override;
  // The run timers opened with use_time_counter; from time 0, iteration
  // and the next output time 0, the first state unless done, then the
  // results set started; from a later time the restart preparation.
  void prepare_time_loop() override;
  // The base's loop: the stop test of criteria 2 and 3, compute_dt with
  // variable_time_step (else the fixed dt, cut to reach end_time exactly
  // and kept for the steps after), the step and, with extra_values_flag,
  // the running maximum depth; computed nodes x rk_stages counted with
  // use_time_counter.
  void time_loop() override;
  // One pass of the loop for a driver: results when due, the time step,
  // the step, the running maximum, time and iteration, the work counted.
  // No stop test, no keyboard. Refused as run_simul refuses.
  void advance_one_time_step() override;
  // Restart from current_time != 0: the first state unless done, the
  // results set on disk continued after its stored steps (started when
  // there is none), the next output time the first multiple of
  // write_frequency after current_time. FileContentError naming the file,
  // before anything is written, for a set that is not one block on the
  // mesh's grid or whose files end before its last step's records.
  void prepare_restart_2d_fv();
  // Risk value 1 of every computed node := max(itself, its depth at the
  // start level): the running maximum depth, after each step.
  void track_maximum_depth_2d_fv();
  // Risk value 1 of every node := its depth at the start level: the
  // running maximum starts from the initial state.
  void start_running_maximum_2d_fv();
  // Value 5 of every computed node += (t + dt / 2)(c1 / h1 - c2 / h2), c
  // unknown 5 and h the depth at levels 1 and 2: the water age of the kinds
  // that carry it.
  void accumulate_water_age_2d_fv();
  // One line "time volume" (list-directed) in input_directory's
  // "storagevolume.txt": the volume of water of the active nodes, each
  // depth (current level) times open_area with cutcell_in_use, else times
  // cell_measure. Time 0 starts the file anew; later times append. IoError
  // naming the file.
  void write_storage_volume_2d_fv();
  // simulation_stem + ".riskH": risk value 1 of every computed node, as a
  // 4-byte grid array on the mesh's grid, 0 elsewhere. IoError naming the
  // file.
  void write_risk_2d_fv();

  // ---- Set-up from the simulation's files (init_simul_2d_fv.cpp) -----------------
  // init_simul_2d_fv.
  void init_simul() override;
  // The log, the model kind's scheme, the options (stem ".param"), the mask
  // and grid (stem ".nap"), the mesher, the lists made empty, the gridded
  // inputs, the infiltration zones, the lists filled; the first state is
  // then still to be made. With cut cells in use, after the mesher it goes
  // on as init_simul_cut_cells_2d_fv. Errors are those of the steps, naming
  // the file.
  virtual void init_simul_2d_fv();
  // As init_simul_2d_fv to the mesher, then: with roof_rain the roof areas
  // (shared by the small cut cells with merging on); the lists made empty;
  // the gridded inputs; with merging on the small cut cells merged; the cut
  // nodes prepared; the cells inside input_directory's "lockedcells.vec",
  // when it exists, locked; the infiltration zones; the lists filled; stem
  // ".infc" written, and checked when input_directory holds "cutcell.vec".
  virtual void init_simul_cut_cells_2d_fv();
  // Stem ".top" (the bed; required), ".hbin" (depth), ".qxbin", ".qybin"
  // (unit discharges) and ".nbin" (the friction coefficient, value 1), each
  // through put_values_2d_fv, on the mesh's grid or aggregated by
  // aggregation_method. An absent optional file leaves its values as they
  // are (zeros on new nodes).
  virtual void put_input_arrays_2d_fv();
  // With stem ".fil" (the zone table) and stem ".inf" (the zone number of
  // each cell) both present, infiltration_zones afresh from them, feeding
  // the first source term of their cells; otherwise nothing.
  virtual void link_infiltration_zones_2d_fv();
  // The simulation's file of that extension: the stem without its trailing
  // blanks, then the extension.
  std::string simulation_file_2d_fv(std::string_view extension) const;
  // The steps both sequences begin with, to the mesher; and what the
  // cut-cell sequence does after it.
  void set_up_mesh_from_files_2d_fv();
  void set_up_cut_cells_after_mesher_2d_fv();

  // (model_2d_fv.cpp) The model's lists emptied (their storage freed) and
  // its zone sets dropped, then release_mesh_2d_fv. A second call changes
  // nothing.
  void release_model_2d_fv();

 private:
  // A step of the set a restart continues (read as the current one): one
  // block on the mesh's grid with its record lengths and first records.
  void check_continued_step_2d_fv(std::int32_t n) const;
  // The files of that set hold the bytes its stored steps use, and the
  // next step has record numbers (numbered).
  void check_continued_files_2d_fv(std::int32_t stored, std::int64_t rcsr_bytes,
                                   std::int64_t field_bytes, bool numbered) const;
  // Empties the model's lists that name nodes (with nodes) and borders.
  void forget_listed_records(bool nodes);
  // The zones' sources of a stage into source(1) of their cells.
  void apply_zone_sources(std::int32_t stage);
  void stage_by_objects(double weight, bool last);
  void stage_by_arrays(double weight, bool last);
  void end_by_arrays();
  void impose_strong_conditions();
  double speed_with_strong_cells(double c);
  double fill_time(double c);

  std::unique_ptr<SchemeWork2D> scheme_work_;
};

// (lists_2d_fv.cpp) For each listed border whose average_index is above 0,
// by its averaging kind (which_average): 1 zeroes value_sums, 2 flux_sums,
// 3 both; any other kind nothing. The sums of a step start from 0.
void init_border_averages_2d_fv(DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV& list);
// (step_2d_fv.cpp) For each listed border whose average_index is above 0,
// by its averaging kind: 1 adds weight x its states to value_sums, 2 weight
// x its fluxes to flux_sums, 3 both, 4 and 5 the scalar sums (which a 2-D
// border leaves as they are); other kinds nothing.
void accumulate_average_borders_2d_fv(DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV& list, double weight);

// ---- Node and border operations of the scheme (operations_2d_fv.cpp) ----------
// Each takes the record of a MODEL_2D_FV's mesh (ArgumentError otherwise)
// and reads the model's settings, dt and stage. code: the model's scheme
// code for the operation; Error for a code the scheme does not serve.

// The derivatives of the bed, depth and discharges across the border, at
// the current level (a wall's across its mirror).
void compute_border_derivatives_2d_fv(BORDER_FV_2D& border);
// The node's limited slopes at the current level (of the level, the depth
// and the discharges), into the step's work arrays; 0 for a dry node.
void limited_slopes_node_2d_fv(NODE_2D_FV& node, std::int8_t limiter, double tolerance);
// The side states of the border from its nodes' slopes (its own states
// with a linear reconstruction; a constant one reads the nodes): side 1
// then side 2, each followed by the dry-side fix (fix_dry) and the
// turbulence fix (fix_turbulence) of that side when asked.
void reconstruct_sides_border_2d_fv(BORDER_FV_2D& border, bool fix_dry, bool fix_turbulence);
// Side 1 (the left or lower) or 2: when that side's depth is not positive,
// its unknowns 2 and on become 0. Another side, or a side not linked:
// nothing.
void fix_dry_state_border_2d_fv(BORDER_FV_2D& border, std::int8_t side);
// Side 1 or 2: a negative unknown 5 becomes 0 with unknown 6; otherwise
// unknown 6 becomes max(0, unknown 6). A border with fewer than six
// unknowns: nothing.
void fix_turbulence_state_border_2d_fv(BORDER_FV_2D& border, std::int8_t side);
// The border's six fluxes: a face between two computed cells, or a wall.
// Its largest wave speed raises the model's largest_face_speed.
void compute_flux_border_2d_fv(BORDER_FV_2D& border, std::uint8_t code, std::int8_t choice);
// Mass and momentum fluxes scaled by the outflow factor of the cell the
// mass leaves (none when no mass crosses).
void limit_outflow_border_2d_fv(BORDER_FV_2D& border, std::uint8_t code);
// The friction coefficient of the node from its current state.
void friction_node_2d_fv(NODE_2D_FV& node, std::uint8_t code);
// The bed sources of the node from its side states.
void sources_node_2d_fv(NODE_2D_FV& node, std::uint8_t code);
// The stage's new state of the node (current level) and its right-hand side.
void update_node_2d_fv(NODE_2D_FV& node, std::uint8_t code);
// Stage code 2: no discharge where the current depth is dry. End code 3, on
// the accumulated level: a negative depth becomes 0 (the volume booked),
// then the same.
void fix_dry_node_2d_fv(NODE_2D_FV& node, std::int8_t stage_code);
// The Froude cap on the current (2) or accumulated (3) level.
void limit_froude_node_2d_fv(NODE_2D_FV& node, std::int8_t stage_code);
// The stage's weight times the current depth and discharges added to the
// accumulated level.
void accumulate_stage_node_2d_fv(NODE_2D_FV& node);
// The initial state of a node: the start level checked (Error naming the
// cell for a negative or non-finite depth, or a non-finite bed or
// discharge), level 1 of depth and discharges 0, of the bed the start
// level, the current level the start level; the risk value the depth with
// extra_values_flag; wet.
void shift_time_levels_node_2d_fv(NODE_2D_FV& node);
// Code 'F': unknown 5 alone, levels 2 and 3 := 1, then 1 := 0. Code 13:
// auxiliary value 3 := |q| at level 1 less |q| at level 2, then as any
// other code: unknowns 2 and on, level 2 := level 1, 1 := 0, 3 := 2. Then
// wet.
void rotate_time_levels_node_2d_fv(NODE_2D_FV& node, char code);
// The node's wave speed |u| + sqrt(g h) at the current level (0 dry) into
// celerity, and returned.
double wave_speed_node_2d_fv(NODE_2D_FV& node);

// The node's strong condition: kinds 1 and 11 set the depth, 2 and 21 the
// level (the depth being the value less the bed), 3 and 4 unknown 5, 5
// unknown 6, at the current level, then the accumulated level takes it; a
// value that follows its series takes it at t in stage 1, at t + dt later.
// A node without the unknown, or another kind: nothing. The volume a depth
// changes is booked.
void impose_strong_condition_node_2d_fv(NODE_2D_FV& node);

// ---- Further node and border operations (operations_2d_fv.cpp) --------------
// One side of the border (side 1 from cell A, side 2 from cell B), at the
// current level, then that side's fixes when asked. Slopes are kept for
// the four unknowns: further unknowns take the cell's value.
void reconstruct_first_side_border_2d_fv(BORDER_FV_2D& border, bool fix_dry, bool fix_turbulence);
void reconstruct_second_side_border_2d_fv(BORDER_FV_2D& border, bool fix_dry, bool fix_turbulence);
// The same from the start level (level 2) and the slopes of
// limited_slopes_previous_node_2d_fv, for the listed unknowns (from 1) in
// list order only; every unknown for an empty list.
void reconstruct_first_side_previous_border_2d_fv(BORDER_FV_2D& border,
                                                  std::span<const std::int32_t> unknowns,
                                                  bool fix_dry, bool fix_turbulence);
void reconstruct_second_side_previous_border_2d_fv(BORDER_FV_2D& border,
                                                   std::span<const std::int32_t> unknowns,
                                                   bool fix_dry, bool fix_turbulence);
void reconstruct_sides_previous_border_2d_fv(BORDER_FV_2D& border,
                                             std::span<const std::int32_t> unknowns, bool fix_dry,
                                             bool fix_turbulence);
// limited_slopes_node_2d_fv at the start level, its central gradients
// from the neighbours' start level (a wall's mirror where there is none).
void limited_slopes_previous_node_2d_fv(NODE_2D_FV& node, std::int8_t limiter, double tolerance);
// The slope kind of the mesh's nodes: 2 with turbulence model 2 or 3, else
// 4 for model kinds 4 and 5, else 1. It follows from the settings alone,
// so the nodes do not each keep it.
std::int32_t slope_kind_2d_fv(const MESH_2D_FV& mesh);
// The node's slope arrays (derivative_values_x, _y) with unknown_count +
// extra_unknown_count zeros; returns its slope kind.
std::int32_t setup_derivatives_node_2d_fv(NODE_2D_FV& node);
// By the slope kind: 1 the scheme's slopes (limited_slopes_node_2d_fv);
// 4 the slope of unknown 5, the mean of its borders' derivatives limited
// (as limited_slopes_node_2d_fv limits: the limiter's slope where smaller);
// 2 the means of unknowns 5 and 6 unlimited, into the node's slope arrays.
// ArgumentError when the node or a border lacks the values.
void slopes_from_borders_node_2d_fv(NODE_2D_FV& node, std::int8_t limiter, double tolerance);
// |q| of the two discharges and the depth at level 1 (code 3), 2 (code 1)
// or 3 (code 2); another code gives q = 0 and leaves h.
void discharge_and_depth_node_2d_fv(const NODE_2D_FV& node, std::int8_t code, double& q, double& h);
// With a linear reconstruction and limiter 7, unknowns 5 and 6 at the start
// level := 1e-10 (where the node has them); otherwise nothing.
void init_turbulence_node_2d_fv(NODE_2D_FV& node);
// Into cell (index_i, index_j) of array, as 4-byte reals: for selector s <
// 0 value -s (auxiliary_values) of every computed node, for s >= 1 unknown
// s at the start level of every node. ArgumentError for a value or unknown
// the nodes lack or a cell outside the array.
void nodes_to_array_2d_fv(MODEL_2D_FV& model, QUOR_REAL_2D& array, std::int32_t selector);

}  // namespace vorozo
