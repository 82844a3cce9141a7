// The one-dimensional finite-volume mesh: a river network given as a
// skeleton of polylines (reaches) cut into cells (one per segment) and
// borders (one per vertex), with junctions where reaches meet. It holds the
// model's settings, the scheme codes and counts that cells and borders read
// when they are made or updated, the tables of every cell, border, reach and
// junction, and the lists of those that take part in the computation.
//
// It is abstract: the river network derives from it and supplies the cells
// and borders (of its own classes), the data readers and the choice of the
// computed cells and borders. The counts of 1-D models are the
// FV_MODEL_SIZES fields (number of unknowns: unknown_count; of node values:
// node_value_count; of right-hand-side terms: node_array_size_a and _b; of
// border values: border_unknown_count; of fluxes: border_flux_count; of
// extra values: border_extra_count); those without a slot there are fields
// of this class.
//
// Storage. Cells and borders are made by the mesh, in blocks of its
// storage (make_nodes_1d_fv, make_borders_1d_fv, add_border_1d_fv), never
// one allocation each; their values are rows of the mesh's arrays: the
// finite-volume values (node_values, border_values), and the 1-D cells'
// section links and reals and the borders' law coefficients. Addresses stay
// valid until the cells or borders are made again or released; what refers
// to them (the tables, lists, links between cells and borders, reaches and
// junctions) is emptied first.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "geometry/tree_zones.hpp"
#include "geometry/zone.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv_model_sizes.hpp"
#include "mesh/model_parameters_fv.hpp"
#include "mesh/nodes.hpp"
#include "mesh/record_pool.hpp"
#include "mesh/regular_grids.hpp"
#include "mesh/value_array.hpp"
#include "network1d/border_fv_1d.hpp"
#include "network1d/junction_1d_fv.hpp"
#include "network1d/lists_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"
#include "network1d/record_pools.hpp"
#include "parameters/tabular_values.hpp"
#include "results/results_1d.hpp"

namespace vorozo {

class MESH_1D_FV;
class NETWORK_1D_DESCRIPTION;

// Positions of scheme_codes (from 1) that the one step reads.
inline constexpr std::int32_t kNodeUpdateSelector = 8;
inline constexpr std::int32_t kRecomputeSelector = 9;
inline constexpr std::int32_t kContinuitySelector = 10;
inline constexpr std::int32_t kMomentumSelector = 11;
inline constexpr std::int32_t kSourceSelector = 12;
inline constexpr std::int32_t kBorderUpdateSelector = 13;
inline constexpr std::int32_t kLimiterSelector = 14;
inline constexpr std::int32_t kContinuityFluxSelector = 15;
inline constexpr std::int32_t kMomentumFluxSelector = 16;
inline constexpr std::int32_t kFrictionSelector = 18;

// What a step of the network computes.
enum class StepMode : std::uint8_t {
  // The flow in time: conditions and controllers follow the clock, the
  // wave speed u + sqrt(g h) bounds the step, the run's selectors choose
  // the physics.
  time_accurate,
  // The steady driver's pseudo time on its window (window_start ..
  // window_end): each area relaxed towards the balance of its friction
  // slope, |g h - u^2| bounds the step, the selectors of that relaxation
  // (steady_relaxation_code) in place of the run's.
  steady_relaxation,
};

// The selector the steady relaxation reads at position p of scheme_codes;
// positions it leaves to the run give -2.
constexpr std::int8_t steady_relaxation_code(std::int32_t p) {
  switch (p) {
    case kNodeUpdateSelector:
      return 6;  // the area relaxed, the discharge kept
    case kContinuitySelector:
      return 6;
    case kMomentumSelector:
    case kMomentumFluxSelector:
      return -1;  // no momentum balanced in time
    case kBorderUpdateSelector:
    case kContinuityFluxSelector:
      return 3;
    case kFrictionSelector:
      return 3;  // the friction slope
    default:
      return -2;
  }
}

// One reach: its end and second cells, the junctions and skeleton tree
// nodes at its two ends, and the key of its polyline in the skeleton.
struct REACH_1D_FV {
  MESH_1D_FV* mesh = nullptr;
  std::int32_t unused = -1;
  NODE_1D_FV* first_node = nullptr;
  JUNCTION_1D_FV* upstream_junction = nullptr;
  TREE_NODE* upstream_tree_node = nullptr;
  NODE_1D_FV* last_node = nullptr;
  JUNCTION_1D_FV* downstream_junction = nullptr;
  TREE_NODE* downstream_tree_node = nullptr;
  NODE_1D_FV* first_inner_node = nullptr;
  std::int32_t first_inner_number = 0;
  std::int32_t inner_count = 0;
  std::int32_t key = 0;
};

// The rows of a per-segment model file: the skeleton position of each
// segment (zone, vector, segment) and its value.
struct SegmentValues {
  std::vector<std::array<std::int32_t, 3>> positions;
  std::vector<double> values;
};

class MESH_1D_FV : public MESH_1D, public FV_MODEL_SIZES {
 public:
  // ---- Settings ---------------------------------------------------------------------
  std::int8_t inner_border_kind = kBorderOrdinary;
  std::int8_t end_border_kind = kBorderWithCondition;
  // The kinds the wet-dry front rules convert borders into.
  std::int8_t free_border_kind = kBorderPointedTo;
  std::int8_t impervious_border_kind = kBorderWetSide;
  std::int8_t complex_border_kind = kBorderComposite;
  std::int8_t mobile_dam_border_kind = kBorderSplit;
  // Codes the cells and borders read, positions 1 to 18 (scheme_code(p)).
  std::array<std::int8_t, 18> scheme_codes{0, 3, 4, 5, 7, 0, 0, 1, 2, 2, 3, 5, 4, 5, 5, 6, 0, 1};
  std::int8_t border_update_flag = 1;  // handed unchanged to every border update
  std::int32_t number_of_nodes = 0;
  std::int32_t number_of_inner_nodes = 0;      // cells not at a reach end
  std::int32_t number_of_nodes_allocated = 0;  // cells create_nodes_1d_fv makes
  std::int32_t number_of_borders = 0;
  std::int32_t number_of_inner_borders = 0;
  std::int32_t number_of_end_borders = 0;  // two per reach
  std::int32_t number_of_cfl_nodes = 0;    // leading computed cells that bound the time step
  std::int32_t number_of_rhs_nodes = 0;    // leading computed cells the base step updates
  double max_celerity = 0.0;
  // A step the run keeps in place of the Courant one when positive (a
  // scenario's fixed step); still cut by round_time and the end time.
  double forced_time_step = 0.0;
  double max_froude = kTimeSchemeDefaultsFv.max_froude;
  std::int8_t reconstruction = kTimeSchemeDefaultsFv.reconstruction;  // 1 constant, 2 linear
  std::int8_t limiter = kTimeSchemeDefaultsFv.limiter;
  double limiter_tolerance = kTimeSchemeDefaultsFv.limiter_tolerance;
  // 1 Bazin, 2 Colebrook, 3 Manning, 4 Barr-Bathurst
  std::int8_t friction_law = kTimeSchemeDefaultsFv.friction_law;
  std::int8_t model_count_a = 2;
  std::int8_t tabular_relation_option = 0;
  std::int8_t section_table_option = -1;  // > 0: cells make a section table
  std::int8_t section_table_columns = 3;
  std::vector<std::int8_t> tabular_relation_kinds{0};
  std::int8_t number_of_tabular_relations = 4;
  std::int8_t number_of_section_values = 4;
  std::int8_t number_of_bc_coefficients = 3;
  StepMode step_mode = StepMode::time_accurate;
  std::int32_t steady_state = 0;          // 1: the set-up ends with the steady state
  std::int32_t steady_state_unknown = 2;  // the wetted area
  std::int32_t run_status = 0;
  // The active window of the steady relaxation: window_end is -1 in a
  // time-accurate run, else the window's last cell.
  std::int32_t window_start = 0;
  std::int32_t window_end = -1;
  std::int32_t window_shift = 0;

  // ---- Skeleton, reaches, junctions -------------------------------------------------
  TREE_ZONES skeleton;
  std::vector<REACH_1D_FV> reaches;
  std::vector<JUNCTION_1D_FV> junctions;
  std::vector<TABULAR_VALUES> generic_tables;
  bool has_generic_tables = false;  // a list was read (possibly of no table)
  std::int32_t number_of_reaches = 0;
  std::int32_t number_of_junctions = 0;
  std::vector<std::string> topography_files;
  std::int32_t number_of_topography_files = 0;
  std::unique_ptr<ZONES> zones_of_influence;
  std::unique_ptr<ZONES> right_cross_lines;
  std::unique_ptr<ZONES> left_cross_lines;
  double cross_line_length = 0.0;
  BORDER_FV_1D* downstream_bc_border = nullptr;
  std::vector<PID_CONTROLLER> pid_controllers;
  std::int32_t number_of_pid_controllers = 0;
  // The controller state of each border on a controller (boundary kind 8),
  // designated by the border's pid_index: held here so that a border
  // record stays small, one slot per border however often it is given one.
  std::vector<PID_CONTROLLER> border_pid_controllers;
  std::int32_t number_of_boundary_conditions = 0;  // the count the ".cl" file gave

  // ---- Tables and lists ----------------------------------------------------------
  // Cell k is nodes[k - 1], border k borders[k - 1]; entries not made yet
  // are null.
  std::vector<NODE_1D_FV*> nodes;
  std::vector<BORDER_FV_1D*> borders;
  DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT computed_nodes;
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT computed_borders;
  DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT imposed_nodes;
  DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT infiltration_nodes;
  DYNAMIC_LIST_OF_BORDERS_1D_FV_TEST front_borders;
  DYNAMIC_LIST_OF_BORDERS_1D_FV_TEST candidate_borders;
  DYNAMIC_LIST_OF_BORDERS_1D_FV_TEST wetted_neighbour_borders;
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT replaced_borders;
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT upstream_bc_borders;
  DYNAMIC_LIST_OF_AVERAGE_BORDERS_1D_FV averaged_borders;
  QUOR_RESULTS_1D results_1d;

  std::int32_t number_of_computed_nodes() const noexcept { return computed_nodes.count; }
  std::int32_t number_of_computed_borders() const noexcept { return computed_borders.count; }

  // ---- The values, a row per cell or border ----------------------------------------
  // The finite-volume values of the cells and borders: the arrays
  // themselves are what a step loops over.
  FV_NODE_STORE node_values;
  FV_BORDER_STORE border_values;
  // Per cell: the links of section_values (number_of_section_values) and
  // the reals the cell owns behind them.
  ValueArray<double*> section_links;
  ValueArray<double> section_reals;
  // Per border: the coefficients of its boundary-condition law.
  ValueArray<double> bc_coefficient_values;
  // Per border: the area dividing Q^2 in its convective flux.
  ValueArray<double> convective_area_values;

  MESH_1D_FV();
  ~MESH_1D_FV() override;

  const FV_MODEL_SIZES& fv_model_sizes() const override { return *this; }
  FV_NODE_STORE* fv_node_store() override { return &node_values; }
  // The widths of the border arrays: unknowns, coefficients (border values),
  // fluxes and their sums, bc values (extra values), value records (the
  // section values), and two side values per unknown with a linear
  // reconstruction.
  FV_BORDER_WIDTHS border_widths_1d_fv() const;
  // Position p (1 to 18) of scheme_codes.
  std::int8_t& scheme_code(std::int32_t p) {
    return scheme_codes.at(static_cast<std::size_t>(p - 1));
  }
  // The selector a step reads at position p: the run's, or in the steady
  // relaxation the relaxation's where it has one.
  std::int8_t step_code(std::int32_t p) const {
    if (step_mode == StepMode::steady_relaxation) {
      const std::int8_t code = steady_relaxation_code(p);
      if (code != -2) return code;
    }
    return scheme_codes.at(static_cast<std::size_t>(p - 1));
  }

  // ---- Making cells and borders ------------------------------------------------------
  // The cell table of n empty entries and the cell arrays for n rows, zero;
  // the cells made before are released first (release_nodes_1d_fv).
  void start_nodes_1d_fv(std::int32_t n);
  // count cells of class Node, in one block, numbered first to first +
  // count - 1: each takes the table entry and the row of its number, with
  // this mesh as its mesh. Their values are not allocated: the maker
  // attaches the sections and allocates the unknowns. The first returned.
  // ArgumentError for a number outside the table or already made.
  template <class Node>
  Node* make_nodes_1d_fv(std::int32_t first, std::int32_t count);
  // The border table of n empty entries and the border arrays for n rows;
  // the borders made before are released first (release_borders_1d_fv).
  void start_borders_1d_fv(std::int32_t n);
  // As make_nodes_1d_fv, for borders of class Border (not prepared).
  template <class Border>
  Border* make_borders_1d_fv(std::int32_t first, std::int32_t count);
  // A border of class Border outside the table (a conversion's, a complex
  // border's component): one given back of that class with its row (see
  // give_back_border_1d_fv), else a new record in a new row.
  template <class Border>
  Border& add_border_1d_fv();
  // ---- Borders given back (border_release_1d_fv.cpp) --------------------------
  // A border made by add_border_1d_fv back to the storage: built afresh,
  // its row zeroed, it and its row are what the next add_border_1d_fv of
  // its class hands out. Nothing may refer to it any more. ArgumentError
  // for a border of the table or one this mesh did not make; a border
  // given back already is left alone.
  void give_back_border_1d_fv(BORDER_FV_1D& border);
  // Border records made (of every class), and those of them given back.
  std::int32_t border_records_1d_fv() const noexcept { return border_records_.size(); }
  std::int32_t free_border_records_1d_fv() const noexcept {
    return static_cast<std::int32_t>(free_borders_.size());
  }
  bool border_given_back_1d_fv(const BORDER_FV_1D* border) const noexcept;

  // A section table in the default state, held by the mesh until the cells
  // are released.
  TABULAR_VALUES& new_section_table_1d_fv();

  // ---- Release -------------------------------------------------------------------
  // The borders: what refers to them is emptied first (cells' border links,
  // border lists, junctions, the downstream border), then they are
  // destroyed with their values.
  void release_borders_1d_fv();
  // The cells, the borders first, then what refers to the cells (cell
  // lists, reaches), with their values and section tables.
  void release_nodes_1d_fv();
  // Reaches, junctions, generic tables, cells, borders, lists, zone sets,
  // then the 1-D grid (deallocate_mesh_1d). Idempotent.
  virtual void deallocate_mesh_1d_fv();

  // The controllers of a list file (read_pid_controller_list) in place of
  // those held; on error those held stay.
  virtual void read_pid_controllers_1d_fv(std::string_view file_name);

  // ---- Boundary conditions (boundary_conditions_1d_fv.cpp) ------------------------
  // simulation_stem + ".cl": a count N, then N records "zone polyline side
  // kind value" naming the first (side 1) or last (side -1) vertex of a
  // skeleton polyline, whose border takes the condition. Kind 31 is stored
  // as 3; kinds 11 and 21 load simulation_stem + ".evolcl" (time, value)
  // into the border's series; kind 51 reads its number_of_bc_coefficients
  // coefficients from the next record (consumed even when there are none);
  // kind 8 takes a copy of the controller numbered by the value truncated
  // toward zero; other kinds are read and change nothing. A missing file
  // is a logged warning. A record that does not read, the file ending
  // early, a side other than +-1, a zone or polyline that names nothing, a
  // kind outside -128..127, or a controller number no controller carries is
  // a FileContentError naming the ".cl" file and line: records before it
  // stay applied. A missing ".evolcl" is an IoError.
  virtual void read_boundary_conditions_1d_fv();
  // output_stem + ".cl", read back by the reader: its count is the number
  // of records written, one per end of a used polyline whose border holds
  // a condition the reader knows (junction ends, 100, are not written);
  // kind 8 writes its controller's number, kind 51 its coefficients on the
  // next line. Zones, polylines in order, the upstream end first.
  virtual void write_boundary_conditions_1d_fv() const;
  // output_stem + ".aini", ".hini", ".zini" and ".qini", in that order:
  // per-segment model files of cells 1..number_of_nodes holding the start
  // wetted area, the depth, the level (depth + start bed) and the start
  // discharge, every real written so that it reads back bit for bit.
  // ArgumentError naming the cell when one is not made or lacks a value.
  virtual void write_initial_conditions_1d_fv() const;
  // The results set output_directory + "/network1": results_1d made anew
  // for number_of_nodes cells (its step count restarts), the cells'
  // positions as its node part, and "network1.RB", replaced: the start bed
  // of each cell as a little-endian float, nothing else.
  virtual void create_result_files_1d_fv();
  // Appends a step: iteration and current_time, then per cell the start
  // wetted area, the depth, the start discharge and source 1 x length.
  virtual void write_results_step_1d_fv();
  // Stored step `step` (1 = first) into the start and current wetted area
  // and discharge of every cell, which then recomputes its section at the
  // current level. ArgumentError, with nothing changed, for a step outside
  // 1..the stored steps.
  virtual void read_results_1d_fv(std::int32_t step);

  // ---- Settings (parameters_1d_fv.cpp) ----------------------------------------------
  // The default settings (verbose on, two stages weighted 0.5 and 0.5,
  // Courant number 0.25, ...), then their catalogue made anew in
  // default_parameters.
  virtual void default_parameters_1d_fv();
  // The catalogue of the settings, with the mesh's values (three of them
  // always 0), added to set and the whole set written as the template
  // simulation_stem + ".param.default".
  virtual void parameters_catalogue_1d_fv(DYNAMIC_LIST_OF_GROUP& set) const;
  // The settings: the defaults (and their template), then simulation_stem
  // + ".param" when it exists, keyed (groups) or positional (a record a
  // line: iterations, end time, write frequency, write type, round time,
  // reconstruction, scheme code, its coefficients 2 and 3 as its stages
  // need, Courant number, Froude limit). dt and previous_dt become 0.
  // Errors are written as the run's messages, then thrown: an unknown
  // scheme code ("Error on Runge-Kutta scheme --> stop" in the log) or a
  // keyed parameter no setting reads ("Error in the file .param" and the
  // unread ones on the console) as FileContentError naming the file; a
  // short or malformed positional file as FileContentError with its line.
  virtual void read_parameters_1d_fv();
  // rk_stages from a scheme code, its message logged; the error above for
  // an unknown code. Returns the stages.
  std::int32_t translate_scheme_code_1d_fv(std::int32_t code, const std::string& file);
  // The model-state records onto the caller's file (sequential_records.hpp
  // framing): the counts (border values, node values, model_count_a;
  // fluxes, extra values, tabular relations, section values; right-hand-side
  // terms, tabular_relation_option, unknowns), the number of Runge-Kutta
  // weights and each weight, then the computed cells and the computed
  // borders, each set after its count, in list order.
  virtual void write_model_parameters_1d_fv(BinaryFile& file) const;
  // Every setting into the record; of the Runge-Kutta coefficients the
  // first rk_stages (at most three, as far as the mesh holds them), the
  // record's other places unchanged.
  virtual void get_model_parameters_1d_fv(MODEL_PARAMETERS_FV& record) const;
  // Every field of the record into the mesh; the coefficients become the
  // record's first max(rk_model, 0). ArgumentError, before anything
  // changes, for rk_model above 3: the record holds three coefficients.
  virtual void set_model_parameters_1d_fv(const MODEL_PARAMETERS_FV& record);

  // ---- Run (time_loop_1d_fv.cpp) -----------------------------------------------------
  // The base's fields serve the run: results are written while
  // loop_flags.extra_work, one more step after the loop also with
  // extra_work_after; timers[0] (run) and timers[1] (interval) keep
  // output_stem + ".count" with loop_flags.time_counter, which also grows
  // work_count by computed cells x rk_stages per step; last_write_time is
  // the next write time (time mode); stop_criterion 1 stops once
  // stop_tolerance > measured_change.
  //
  // prepare_time_loop, time_loop, then write_histories (the end of a run).
  void run_simul() override;
  // Opens both timers; iteration and the next write time 0; at time 0
  // exactly, init_first_state and a new results set; measured_change 1.
  void prepare_time_loop() override;
  // The averaged borders cleared, then run_time_loop with this mesh's step
  // and update_computed_lists_1d_fv after each advance; then the final
  // step and the ".count" line.
  void time_loop() override;
  // One pass of the loop body with the caller's dt: no time step, no key.
  void advance_one_time_step() override;
  // dt := min over the first number_of_cfl_nodes computed cells of
  // courant_number x length / celerity (each cell computes its celerity;
  // one <= 0 or not finite bounds nothing), in parallel, and over the
  // later cells that a source s fills (top width W) of (C L)^(2/3)
  // (W / (g s))^(1/3); kept when no candidate falls below 99999, unless
  // no cell holds or takes water and none was kept: then the rest of the
  // run (nothing moves). A positive forced_time_step then takes the
  // place of that step. Then cut to a whole multiple of
  // round_time and to the end time. previous_dt and max_celerity follow.
  void compute_dt() override;
  // The first n computed cells' celerities (stored in each): m := the
  // least of m and courant L / c, c := the least of c and -c, over those
  // whose celerity is positive and finite; the first exception a cell
  // throws is thrown after all are done.
  virtual void bound_time_step_1d_fv(std::int32_t n, double courant, double& m, double& c);
  // Error, naming why, when dt is 0 or not finite short of the end time.
  void check_time_step_1d_fv() const;
  // Error naming the cell (lowest number) and the time when a computed
  // cell holds an unknown that is not finite.
  virtual void check_finite_unknowns_1d_fv() const;
  // What follows a step at once (nothing may come between):
  // check_finite_unknowns_1d_fv, then update_computed_lists_1d_fv.
  virtual void after_step_1d_fv();
  // FileContentError naming the setting and the parameter file for a
  // scheme setting the step does not serve (a reconstruction other than 1).
  void check_scheme_1d_fv() const;
  // One step of dt, per stage: border states, junctions, border fluxes,
  // right-hand sides of the first number_of_rhs_nodes cells, updates of
  // every computed cell, the averaged borders weighted by the stage; then
  // the accumulated level becomes the start. The clock does not move.
  virtual void iterate_onlyone_step_1d_fv();
  // The junctions of a stage (the first number_of_junctions) in order;
  // their warnings logged after the last, in that order, never from a
  // parallel region.
  void balance_junctions_1d_fv();
  // A step when due: every trunc(write_frequency) iterations (below 1:
  // every one) with write_type 1, else once current_time reaches the next
  // write time, which then moves on by write_frequency.
  void write_results() override;
  // A step, due or not.
  void write_results_extra() override;
  // Mean over the computed cells of |accumulated - start| of unknown k,
  // over dt; +inf with no computed cell or dt 0. ArgumentError for k
  // outside a cell's unknowns.
  virtual double mean_over_nodes_1d_fv(std::int32_t k) const;

  // ---- Life cycle ------------------------------------------------------------------
  // Does nothing: the set is not read and result, when given, is left as it
  // is. The network runs its steady state here.
  void update_from_parameters(DYNAMIC_LIST_OF_GROUP* parameter_set = nullptr,
                              std::int32_t* result = nullptr) override;

  // ---- Set-up sequences (init_simul_1d_fv.cpp, polyline_setup_1d_fv.cpp) ----------
  std::int8_t scheme_mode = 0;  // 1 once model kind 1 is imposed
  // Builds the model from its directory, in this order: output directory
  // made, log opened, model parameters imposed, ".param" read, the skeleton
  // simulation_stem + ".vecz" read, lists emptied, mesher, read_data_1d_fv,
  // the controllers of simulation_stem + ".PIDs" when that file exists,
  // ".cl", update_borders_1d_fv, the after-conditions hook, the computed
  // lists, the after-lists hook, the downstream border of tree 1, and with
  // steady_state 1 update_from_parameters. The readers' errors name their
  // file; what was built before an error stays.
  void init_simul() override;
  // Logs "Impose model parameters"; for model kind 1 the kinds, scheme
  // codes (positions 1, 6, 7 and 17 kept) and counts of the network's
  // cells and borders. Another kind changes nothing.
  void impose_model_parameters() override;
  // Back to "Start Time" of group "Time" (0 without it), stage and
  // iteration 0, computed lists emptied (members keep their index),
  // exchange lists emptied, run_status 0; then data, ".cl",
  // border update and computed lists again.
  void reset_simul() override;
  // Every cell's accumulators cleared; the averaged borders that are
  // computed: kinds 1 to 3 zeroed, then each updated, its fluxes made and,
  // by kind, integrated with weight 1.
  void init_first_state() override;
  // The lists of cells and borders empty (their storage kept).
  virtual void init_lists_mesh_1d_fv();
  // allocate_tabular_relation_border_fv on borders 1..number_of_borders, in
  // order; link_section_values_node_1d_pw on cells 1..number_of_nodes.
  // ArgumentError naming an entry not made.
  virtual void update_borders_1d_fv();
  virtual void update_nodes_1d_fv();
  // Meshes one path instead of a skeleton file: output directory, log,
  // model parameters, ".param", then the skeleton replaced by the line
  // through the points cut into `parts` equal parts (option != 0: lengths
  // in x and y only), lists, mesher. ArgumentError, before the skeleton
  // changes, for fewer than two points, parts < 1 or a line of no length.
  virtual void init_mesh_from_points_1d_fv(std::span<const VERTEX> points, std::int32_t parts,
                                           std::int32_t option = 0);
  // The border at the key's end: of the cell of the key's end segment, its
  // upstream border for a key > 0 (first vertex), its downstream border
  // for a key < 0. ArgumentError when the key, its cell or border does not
  // resolve (before the mesher, for instance).
  BORDER_FV_1D* border_at_key_1d_fv(std::int32_t key) const;
  // downstream_bc_border := the border at the root of skeleton tree `tree`
  // (absent: 1), replacing the previous one. ArgumentError for a tree
  // outside 1..nb_trees.
  virtual void set_downstream_bc_border_1d_fv(std::optional<std::int32_t> tree = std::nullopt);
  // Appends the border at each other free end of the tree, in the tree's
  // order, to upstream_bc_borders (never emptied here). ArgumentError as
  // above.
  virtual void add_upstream_bc_borders_1d_fv(std::optional<std::int32_t> tree = std::nullopt);

  // ---- Exchange points (exchange_points_1d_fv.cpp) -------------------------------
  // Selector kServedByBorders: border points, otherwise cell points; each
  // point's id is its border or cell number. Without the zone's mask: the
  // root then the free ends of every skeleton tree (downstream_bc_border
  // and upstream_bc_borders stay as they are), or every cell. With it, one
  // point per row whose fourth column is > 0: zone, polyline, then side
  // (1 first vertex, -1 last) or segment. ArgumentError for a mask of fewer
  // than four columns, a row naming no polyline or a side not +-1; a
  // segment past its polyline writes the stop entry "Error in
  // get_exchange_coordinates_1D_FV : bad segment in vector" first.
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      std::int32_t selector, const EXCHANGE_ZONE* zone = nullptr) override;
  // The list's values per point follow the quantity code; ArgumentError
  // for a point id outside the border or cell table (0: no element).
  void add_exchange_list(std::int32_t quantity_code, std::int32_t side_code,
                         const EXCHANGE_LIST_OF_VERTEX& points, ExchangeHandle& handle) override;
  // Row i of the n x m column-major table is point i of list k. An element
  // without the values a code names reads zeros and takes no write.
  // ArgumentError for no list k, n above its points, m above what the
  // code moves or a table shorter than n x m.
  void get_exchange_values(std::span<double> values, std::int32_t n, std::int32_t m,
                           std::int32_t k) override;
  void put_exchange_values(std::span<const double> values, std::int32_t n, std::int32_t m,
                           std::int32_t k) override;

  // ---- The network's operations ------------------------------------------------------
  // Called once by the set-up, after the border update and after the
  // computed lists are found.
  virtual void after_boundary_conditions_hook_1d_fv() = 0;
  virtual void after_computed_lists_hook_1d_fv() = 0;
  // Fill nodes (entries 1..number_of_nodes_allocated) and borders (1..
  // number_of_borders, the first number_of_inner_borders of kind
  // inner_border_kind, the rest of end_border_kind) with prepared objects.
  virtual void create_nodes_1d_fv() = 0;
  virtual void create_borders_1d_fv() = 0;
  // Reads every per-cell and per-border input file of the model.
  virtual void read_data_1d_fv() = 0;
  // Fill computed_nodes and computed_borders, number_of_cfl_nodes and
  // number_of_rhs_nodes.
  virtual void find_computed_nodes_and_borders_1d_fv() = 0;
  // May re-sort or rebuild both computed lists after a step.
  virtual void update_computed_lists_1d_fv() = 0;
  // Diagnostic of the computed lists at build stage 1 to 5: what failed is
  // logged; nothing changes. No run calls it.
  virtual void check_numbering_1d_fv(std::int32_t stage) = 0;
  // The whole model from a description held in memory, no model directory
  // read: names, geometry, settings, sections, initial state, conditions.
  // The description's skeleton zones and imposed series must outlive it.
  virtual void init_from_scenario_1d_fv(const NETWORK_1D_DESCRIPTION& description) = 0;

  // ---- Mesher (mesher_1d_fv.cpp) -------------------------------------------------------
  // Cuts the skeleton into cells (one per segment), borders (one per
  // vertex), reaches (one per polyline) and junctions (one per tree node).
  // Inner cells are numbered 1, 2, ... along the reaches, reach after
  // reach, the end cells down from number_of_nodes (first reach's first
  // cell, its last cell, next reach's first cell, ...); borders likewise
  // over the vertices. The numbers go into the skeleton: a segment's
  // alt_index is its cell, a vertex's id its border; a segment's index is
  // then its position along its polyline, and a polyline's index its reach.
  // The cells and borders come from create_nodes_1d_fv and
  // create_borders_1d_fv; compute_geometry_1d_fv ends the work.
  // Error naming the zone and polyline for a reach of fewer than two
  // segments or a segment of zero horizontal length, before anything is
  // made; ArgumentError on a second run, or when the creators leave an
  // entry unmade or a cell without unknowns.
  virtual void mesher_1d_fv();
  // Every cell: skeleton position (zone, vector, segment), horizontal
  // length, midpoint, bed (start of unknown 1) at the midpoint's z; every
  // border: its vertex, the distance between the centres of its cells and
  // the links to them.
  virtual void compute_geometry_1d_fv();
  // number_of_inner_borders and number_of_end_borders from the reaches.
  void count_inner_borders_1d_fv();

  // ---- Initial discharges (mesher_1d_fv.cpp) -------------------------------------------
  // With mode 1, every cell's discharge (all three levels) from a mass
  // balance over each tree, level by level (reverse: the farthest level
  // first): a reach starts from the signed sum of the discharges (start
  // level) of the other reaches meeting at its entry end, and each cell
  // adds (source 1 + source 3) x length. A reach entered by its last
  // vertex (key < 0) is walked from its first cell with sign +1, one
  // entered by its first vertex from its last cell with sign -1. Other
  // modes change nothing. ArgumentError for a key without polyline, reach
  // or cell, or a reach whose border links do not lead from one end cell
  // to the other within its cell count.
  virtual void initialise_discharges_1d_fv(bool reverse, std::int32_t mode);

  // ---- Values per segment (segment_values_1d_fv.cpp) ----------------------------------
  // The rows of a per-segment file onto their cells. Each row names zone,
  // vector and segment of the skeleton (a segment below 1 is the first;
  // one in a vector's chain, never past its end); rows are located in any
  // order, one walk per vector. By selector, for value v and component c:
  //   1 start value of unknown c := v;  2 auxiliary value c := v, or with
  //   c = -100 a copy of generic table trunc(v) as the cell's section table
  //   (3 columns kind 2, 4 columns kind 3, area the abscissa, the factor
  //   its auxiliary value 2);  5 the real section link c designates := v;
  //   9 length := v (> 0);  another selector nothing.
  // Every row is located and checked before any cell changes: a row that
  // addresses no cell, a table, unknown, value or link that is not there,
  // or a length <= 0 writes the stop entry "Error in put_values_1D_FV :
  // bad segment in vector" to the log and is an ArgumentError naming the
  // row (from 1, in the given order).
  virtual void put_tabular_values_1d_fv(const SegmentValues& rows, std::int32_t component,
                                        std::int8_t selector);
  // The same location; selector 4 sets the section kind of every row's
  // cell to component, other selectors nothing.
  virtual void put_values_1D_FV(const SegmentValues& rows, std::int32_t component,
                                std::int8_t selector);
  // For every row's cell, the start value of unknown 2 read as a depth
  // (given 1) or a level (given 2, the bed subtracted) becomes the wetted
  // area of that depth by the cell's section (not clamped below 0 but for
  // circular sections); tables keep area as their abscissa. Other codes
  // change nothing.
  virtual void put_section_values_1d_fv(std::int32_t given, const SegmentValues& rows);
  // out[i - 1] for cell i = 1..number_of_nodes_allocated: selector 1 start
  // value of unknown c (c >= 0) or right-hand side -c; 5 the real of
  // section link c; 6, 7, 8 x, y, z; 9 length; 11 source c x length; other
  // selectors leave out as it is. ArgumentError when out is shorter or a
  // cell lacks what the selector reads.
  virtual void get_component_values_1d_fv(std::span<float> out, std::int32_t component,
                                          std::int8_t selector) const;
  // The generic tables from simulation_stem + ".gtv" (a count, then a table
  // number and a file name per record; a name is opened as written when it
  // is absolute, or when the input directory has no such file and it
  // exists as written, otherwise in the input directory), then the cells'
  // section tables from ".ptv" (per-segment rows, selector 2, component
  // -100). A missing file is a framed warning in the log; tables read
  // before stay when ".gtv" is missing. FileContentError naming the file
  // for a malformed ".gtv" or a table number outside 1..n; IoError naming
  // the ".gtv" file and the table when the table is found nowhere.
  virtual void read_tabular_values_1d_fv();

  // ---- Cross lines and zones of influence (cross_lines_1d_fv.cpp,
  // influence_zones_1d_fv.cpp) ----------------------------------------------------------
  // The value of a topography cell without data.
  float topography_null_value = -99999.0F;
  // The two cross-line sets made anew, zone i for reach i: per border that
  // gets one, in order along the reach, [P, P + f n] on the right and
  // [P, P - f n] on the left (P the border point, f cross_line_length, n
  // the unit normal (dy, -dx) of the span the border separates, (0, 0) for
  // a span of no length); its cross_line_index becomes (j - 1) R + i for
  // line j of reach i (R reaches), -9999 for the other borders. A free
  // reach end (no junction) whose border is not of the end kind 6 logs
  // "ATTENTION: un bord upstream n est pas CL" and gets no line.
  // ArgumentError naming the border when its cells or their borders are
  // not linked (before the mesher).
  virtual void check_boundary_conditions_1d_fv();
  // The crossings of the cross lines of the first reach, right set then
  // left, reworked by chain_segments_zones at their crossing points (the
  // other reaches' lines stay as they are). ArgumentError before the sets
  // exist.
  virtual void find_cross_line_crossings_1d_fv();
  // zones_of_influence made anew: one zone "zone" holding, in cell order,
  // one closed polygon per cell whose two borders carry cross lines (the
  // lines' own vertices, shared); the cell's influence_index becomes its
  // position there, -9999 for every other cell. ArgumentError before the
  // cross-line sets exist.
  virtual void build_zones_of_influence_1d_fv();
  // Evaluates the polygons on the topography files: nothing for this mesh.
  virtual void update_zones_of_influence_1d_fv(std::int32_t file_count,
                                               std::span<const std::string> files);
  // Output directory, log, model parameters, ".param", lists, mesher, cross
  // lines, crossings, polygons, update_zones_of_influence_1d_fv with the
  // topography files, then zones_of_influence written as input_directory +
  // simulation name + "_zoneof_influence.vec". The skeleton is the
  // caller's: no file is read for it.
  virtual void prepare_zones_of_influence_1d_fv();

  // ---- Small operations ------------------------------------------------------------
  // Reads the per-segment model file simulation_stem + extension (both
  // trimmed of trailing blanks; the extension at most 10 characters): a
  // count n, then n records of three integers (zone, vector, segment) and a
  // real. A count of 0 or less gives empty rows. FileContentError naming
  // the file and record for a short or malformed file, IoError when it
  // cannot be read, ArgumentError for a longer extension.
  virtual SegmentValues open_model_file_1d_fv(std::string_view extension) const;
  // An absent border, whatever the points: it builds nothing.
  virtual std::unique_ptr<BORDER_FV_1D> border_between_points_1d_fv(const VERTEX& a,
                                                                    const VERTEX& b) const;

 private:
  void read_positional_parameters_1d_fv(const std::string& path);

  bool meshed_ = false;  // the mesher ran: it runs once
  // Every border number 1..count used by one vertex; Error naming the
  // polyline otherwise.
  void check_border_numbers(std::int32_t count) const;
  // The section rows follow the cell arrays' rows.
  void sync_section_rows();
  void empty_border_references();
  void empty_node_references();
  template <class Record>
  void claim_numbers(std::vector<Record*>& table, std::int32_t first, std::int32_t count,
                     const char* what) const;

  RecordPools<NODE_1D_FV> node_records_;
  RecordPools<BORDER_FV_1D> border_records_;
  struct FreeBorder {
    BORDER_FV_1D* record;
    std::int32_t row;
  };
  std::vector<FreeBorder> free_borders_;
  RecordPool<TABULAR_VALUES> section_tables_;
  friend class NODE_1D_FV;
};

// Reads a per-segment model file (see MESH_1D_FV::open_model_file_1d_fv).
SegmentValues read_segment_values_file(const std::string& path);
// The generic tables a list names (see read_tabular_values_1d_fv), table
// k at entry k - 1; a table never named keeps the default state.
std::vector<TABULAR_VALUES> read_generic_tables_file(const std::string& path,
                                                     const std::string& directory);
// Writes a list naming each table by its file_name, so that it reads back
// as it was.
void write_generic_tables_file(const std::string& path, const std::vector<TABULAR_VALUES>& tables);
// Writes one: the count, then a record per row, list-directed, so that it
// reads back as it was.
void write_segment_values_file(const std::string& path, const SegmentValues& rows);

// ---- Templates ----------------------------------------------------------------------

template <class Record>
void MESH_1D_FV::claim_numbers(std::vector<Record*>& table, std::int32_t first, std::int32_t count,
                               const char* what) const {
  const auto n = static_cast<std::int64_t>(table.size());
  if (count < 1) return;
  if (first < 1 || std::int64_t{first} + count - 1 > n) {
    throw ArgumentError(std::string(what) + ": numbers " + std::to_string(first) + " to " +
                        std::to_string(std::int64_t{first} + count - 1) + " outside the table of " +
                        std::to_string(n));
  }
  for (std::int32_t k = first; k < first + count; ++k) {
    if (table[static_cast<std::size_t>(k - 1)] != nullptr)
      throw ArgumentError(std::string(what) + ": number " + std::to_string(k) + " is made already");
  }
}

template <class Node>
Node* MESH_1D_FV::make_nodes_1d_fv(std::int32_t first, std::int32_t count) {
  claim_numbers(nodes, first, count, "make_nodes_1d_fv");
  RecordPool<Node>& pool = node_records_.template pool<Node>();
  const std::int32_t before = pool.size();
  Node* made = pool.create(count);
  for (std::int32_t k = 0; k < count; ++k) {
    Node& node = pool.record(before + k);
    const std::int32_t number = first + k;
    node.adopt_mesh_1d_fv(*this);
    node.position_number = number;
    node.place_in_store(node_values, number - 1);
    nodes[static_cast<std::size_t>(number - 1)] = &node;
  }
  return made;
}

template <class Border>
Border* MESH_1D_FV::make_borders_1d_fv(std::int32_t first, std::int32_t count) {
  claim_numbers(borders, first, count, "make_borders_1d_fv");
  RecordPool<Border>& pool = border_records_.template pool<Border>();
  const std::int32_t before = pool.size();
  Border* made = pool.create(count);
  for (std::int32_t k = 0; k < count; ++k) {
    Border& border = pool.record(before + k);
    const std::int32_t number = first + k;
    border.mesh = this;
    border.position_number = number;
    border.place_in_store(border_values, number - 1);
    borders[static_cast<std::size_t>(number - 1)] = &border;
  }
  return made;
}

template <class Border>
Border& MESH_1D_FV::add_border_1d_fv() {
  for (auto it = free_borders_.rbegin(); it != free_borders_.rend(); ++it) {
    if (typeid(*it->record) != typeid(Border)) continue;
    auto& border = static_cast<Border&>(*it->record);
    const std::int32_t row = it->row;
    free_borders_.erase(std::next(it).base());
    border.mesh = this;
    border.place_in_store(border_values, row);
    return border;
  }
  Border& border = border_records_.template pool<Border>().add();
  border.mesh = this;
  const std::int32_t row = border_values.add_row();
  while (bc_coefficient_values.rows() <= row) bc_coefficient_values.add_row();
  while (convective_area_values.rows() <= row) convective_area_values.add_row();
  border.place_in_store(border_values, row);
  return border;
}

}  // namespace vorozo
