// The pure-water river network: the 1-D finite-volume mesh whose cells are
// NODE_1D_PURE_WATER and whose borders are the pure-water kinds. It owns
// its infiltration zones and its monitored borders and cells; the cells,
// borders and lists are its mesh's.
//
// It is concrete: it makes its own cells and borders, reads its model
// directory, keeps its computed lists and runs its own step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "mesh/zones/infiltration_zone.hpp"
#include "network1d/convergence_1d.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/step_arrays_1d_pw.hpp"
#include "network1d/variable_infiltration_zone_1d.hpp"

namespace vorozo {

// A matrix of reals, rows x columns, row-major; element (i, j) from 1.
struct HistoryMatrix {
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  std::vector<double> values;
  double& at(std::int32_t i, std::int32_t j) {
    return values[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(columns) +
                  static_cast<std::size_t>(j - 1)];
  }
};

class NETWORK_1D_FV_PW : public MESH_1D_FV {
 public:
  INFILTRATION_ZONES infiltration_zones;
  std::int32_t nb_variable_infiltration_zones = 0;
  CONVERGENCE_BORDERS_1D convergence_borders;
  CONVERGENCE_NODES_1D convergence_nodes;
  // Runs take the passes over the mesh's arrays (step_arrays_1d_pw.hpp);
  // with object_sweeps the step goes through the cells' and borders'
  // operations, which the passes are compared with.
  bool object_sweeps = false;

  NETWORK_1D_FV_PW() = default;
  // The logs closed, then the mesh's arrays and objects released.
  ~NETWORK_1D_FV_PW() override;

  // Every stored (time, value) pair of every monitored border, then cell:
  // monitored item c fills columns 2c - 1 (time) and 2c (value), row j its
  // j-th entry from the oldest; rows the longest history; the rest 0.
  virtual HistoryMatrix get_convergence_histories_1d_fv_pw() const;
  // out[i - 1] := the implicit coefficient of cell i with a and b, for
  // i = 1..number_of_nodes. ArgumentError when out is shorter or a cell is
  // not a pure-water cell.
  virtual void node_implicit_coefficients_1d_fv_pw(std::span<double> out, double a, double b);

  // ---- The network made concrete (network_run_1d_fv_pw.cpp) -----------------------
  // Segments of the computed lists. number_of_cfl_nodes is the first cell
  // segment (cells found wet by the cell pass) and number_of_rhs_nodes the
  // cells before those the infiltration added; the rest are these.
  std::int32_t computed_nodes_wetted = 0;
  std::int32_t computed_nodes_infiltration = 0;
  std::int32_t computed_borders_inner = 0;
  std::int32_t computed_borders_wetted = 0;
  std::int32_t computed_borders_front = 0;
  std::int32_t computed_borders_end = 0;

  // Pure-water cells with four section values, their unknowns, sources and
  // reset; inner borders of inner_border_kind, then end borders.
  void create_nodes_1d_fv() override;
  // One cell of the table, its sources left to the caller: mode 1 makes
  // entry `number` (empty, after start_nodes_1d_fv) a pure-water cell; in
  // every mode the cell then takes the section settings, zeroed unknowns
  // and its reset. ArgumentError for a number outside the table, an entry
  // mode 1 finds made or another mode finds empty.
  NODE_1D_FV& create_node_1d_pw(std::int8_t mode, std::int32_t number);
  void create_borders_1d_fv() override;
  // The model directory: ".gtv"/".ptv", then the per-segment files
  // ".lengths", ".width", ".diam", ".top", ".aini", ".hini", ".zini",
  // ".qini", ".rough", then ".infil" with ".inf", ".cvg", ".cvgn" and
  // ".PIDs". A missing file is a logged warning (none for ".PIDs"); a
  // malformed one the reader's error naming the file and record.
  void read_data_1d_fv() override;
  // Builds the computed lists from the wet cells (the lists are expected
  // empty), the front rules run on the borders between wet and dry cells.
  void find_computed_nodes_and_borders_1d_fv() override;
  // After a step: cells that dried leave, cells that became wet enter, and
  // the front rules run again. In the steady relaxation the lists are
  // laid along its window instead.
  void update_computed_lists_1d_fv() override;
  void after_boundary_conditions_hook_1d_fv() override {}
  void after_computed_lists_hook_1d_fv() override {}
  // The borders taken out of service go back to the border storage.
  virtual void release_replaced_borders_1d_fv_pw();
  // One step: infiltration at t (time-accurate runs), then per stage the
  // computed borders' states, the junctions, the borders' fluxes, the
  // cells; imposed cells re-imposed, infiltration at t + dt after a first
  // stage of several. The junction warnings are logged after each stage
  // in junction order.
  void iterate_onlyone_step_1d_fv() override;
  // A rectangular cell without a tabulated section whose width no file
  // gave (or gave as a value that is not finite): IoError naming ".width"
  // when that file is missing, else FileContentError naming it.
  void check_section_sources_1d_fv_pw(const std::string& stem) const;
  // Each computed border of condition 8: bc value 1 += u dt, u its
  // controller's output for that value at current_time. ArgumentError for
  // such a border without its controller or bc values.
  void move_controlled_borders_1d_pw();
  // The mesh's time step. In a time-accurate run an Error first when a
  // discharge condition is imposed on an end cell that is not computed
  // (the cell holds no water): that inflow would be lost.
  void compute_dt() override;
  // The base's bound and check, the served cells through the layout.
  void bound_time_step_1d_fv(std::int32_t n, double courant, double& m, double& c) override;
  void check_finite_unknowns_1d_fv() const override;
  // The two with what the step's end pass found: a check it made is not
  // made again.
  void after_step_1d_fv() override;
  // ---- Zones of influence and sections from topography
  // (influence_zones_1d_fv_pw.cpp, tabulation_1d_fv_pw.cpp) ----------------------------
  // Every pair i < j of polygons of the first zone of zones_of_influence
  // whose outlines cross, visited i then j ascending (polygons re-read after
  // each change), is re-divided on the one file (of the first file_count
  // names) whose extent holds polygon i's first vertex, or, of several,
  // that holds topography under it. Several or none: the console message
  // "ATTENTION: more than one relevant topofile in
  // update_zones_of_influence_nodes_1D_FV_pw" or "ATTENTION: no relevant
  // topofile in update_zones_of_influence_nodes_1D_FV_pw" and a pause
  // (a console question that goes on at the end of input); the pair stays.
  void update_zones_of_influence_1d_fv(std::int32_t file_count,
                                       std::span<const std::string> files) override;
  // Polygons i and j re-divided on the grid cells of file f that hold
  // topography (a value other than topography_null_value) under both: each
  // such cell goes to the polygon whose cell's segment (upstream to
  // downstream border) a fast-marching front over that polygon's cells
  // reaches first, a tie to j, a cell one front never reaches to the other.
  // Each polygon becomes the outline of the cells it keeps (its first
  // outline, after the console message "ATTENTION: plusieurs zones dans
  // update_onlytwo_zones_of_influence_1D_FV" and a pause, when they form
  // several). Nothing changes when no cell lies under both. A polygon no
  // cell claims, or left without cells, stays as it was, with a log line.
  virtual void update_onlytwo_zones_of_influence_1D_FV(std::int32_t i, std::int32_t j,
                                                       const std::string& file);
  // Each cell whose polygon (influence_index) covers grid cells of the
  // topography files holding data gets a section table of rows (depth,
  // wetted area / length, wetted width / length) from the lowest ground
  // (0, 0, 0) upward, levels grouping elevations within 0.1 m, and its
  // start bed elevation at that lowest ground. Cells at junctions without
  // a table take a copy of a neighbour's. Console messages as their
  // situations arise: several patches under a polygon, two successive
  // junctions, a junction cell with its own table, and per cell left
  // without a table "CAUTION: A tabrel of a node is not assigned in
  // initialise_unk_topo_and_tabrel_from_topo_array"; all but the first
  // pause. The section kinds and links are the set-up's: a cell marked
  // tabulated and left without a table is refused where its section is
  // first used. Errors of the array readers name their file.
  virtual void interpolate_tabrel_from_topo_array_1D_FV_pw();

  // which 1: the cell's first source value; 3: its length; the cell is the
  // one of the segment at vertex k of vector j of zone i (the last vertex
  // gives the last segment); null for a kind the network holds no value
  // for. ArgumentError for kinds 6 and 7 (a start depth and a bed, which
  // the network does not address) or an address off the skeleton.
  double* get_pointer_to_unknown(std::int32_t which, const CellAddress& cell) override;
  // Zone i from 1; null out of range.
  INFILTRATION_ZONE* get_infiltration_zone(std::int32_t i) override;

  // ---- Histories, variable zones, infiltration cells (network_histories_1d_fv_pw.cpp)
  std::vector<std::unique_ptr<VARIABLE_INFILTRATION_ZONE_1D>> variable_infiltration_zones;
  // A variable zone on those cells (every cell when none is given),
  // numbered next, its history spanning the run's end_time;
  // nb_variable_infiltration_zones follows. ArgumentError as the zone's.
  VARIABLE_INFILTRATION_ZONE_1D& add_variable_infiltration_zone_1d(
      std::int8_t law, std::vector<double> parameters, std::vector<NODE_1D_FV*> cells = {});
  // End of a run: simulation_stem + "_varinf" + i + ".hyd" per variable
  // zone, then output_stem + ".hist" and ".histn" for monitored borders
  // and cells that exist. Nothing else is written.
  void write_histories() override;
  // The result step as the mesh writes it, then the monitored borders' and
  // cells' values recorded at the current time.
  void write_results_step_1d_fv() override;
  // Every cell's bed elevation, all three levels, changes sign.
  virtual void negate_bed_elevations_1d_fv_pw();
  // The infiltration zones at the current time onto their cells; a fed
  // cell (infiltration_nodes) not yet computed joins the computed cells
  // after the others. The step gives such cells their sources alone.
  virtual void update_infiltration_zones_1d_fv_pw();

  // ---- Imposed cells and numbering checks (imposed_cells_1d_fv_pw.cpp,
  // numbering_checks_1d_fv_pw.cpp) ------------------------------------------------------
  // Every cell of imposed_nodes of kind 1, 11 (depth) or 2, 21 (level less
  // the start bed) takes at its start level the area of that depth: from
  // its series at current_time when it follows one (strong_bc_value keeps
  // the value read), through strong_bc_table_node_1d_fv, or its section's
  // law. Nothing else of the cell changes. ArgumentError naming the cell
  // for a series flag without a series.
  virtual void update_time_dependent_values_1d_fv_pw();
  // The computed borders against their segment counters (stage 1: inner
  // and wetted; 2: and front; 3 to 5: and end), duplicates in the computed
  // and general lists, the kinds and test marks of each segment (the front
  // from stage 2, the end from stage 3), and at stage 4 the links between
  // listed borders and cells and the averaged borders. Each failure is a
  // log line; any failure then "error in mesh" as a warning and a console
  // question (it goes on at the end of input). ArgumentError for a stage
  // outside 1..5.
  void check_numbering_1d_fv(std::int32_t stage) override;

  // ---- Steady state (steady_state_1d_fv_pw.cpp) ------------------------------------
  // How a steady run ended (its status).
  static constexpr std::int32_t kSteadyConverged = 0;
  static constexpr std::int32_t kSteadyStalled = 1;
  static constexpr std::int32_t kSteadySmallArea = 2;
  static constexpr std::int32_t kSteadyCapped = 3;
  // Why a steady run of that status ended, as a clause of a message.
  static std::string steady_status_text(std::int32_t status);
  double steady_state_seconds = 0.0;  // the last steady run, wall clock
  double sweep_seconds = 0.0;         // until its window first passed the last cell
  std::int32_t steady_state_status = 0;
  std::int32_t steady_state_iterations = 0;  // pseudo steps of the last steady run
  // Pseudo-time relaxation to the steady state of the zones' constant
  // inflows under the outlet value the set gives, on a window growing from
  // the outlet; the model's settings are put back afterwards. Status 0
  // converged, 1 stagnation, 2 an area below 1e-4, 3 ten windows in a row
  // at the iteration cap; a run short of a steady state logs its status
  // and why. Whatever the exit, exceptions too, the model leaves with its
  // own settings (the relaxation is a step mode, not the run's selectors
  // rewritten). ArgumentError, before anything changes, for a
  // network of more than one reach, a network without outlet, or a group
  // driving a zone the network does not hold.
  virtual void iterate_till_converged(DYNAMIC_LIST_OF_GROUP& parameters,
                                      std::int32_t* status = nullptr);
  // The steady state with the given set, or with one made of the outlet's
  // value and kind and each zone's discharge at time 0; the status into
  // steady_state_status and result, the pseudo steps into
  // steady_state_iterations; then the clock and iteration at 0.
  void update_from_parameters(DYNAMIC_LIST_OF_GROUP* parameter_set = nullptr,
                              std::int32_t* result = nullptr) override;
  // The last cell of the window takes the area of the cell (or outlet
  // border) on its outlet side, then balances its own momentum by Newton
  // (20 passes at most, pseudo step 1) when it has friction, or takes that
  // cell's water level when it has none.
  virtual void update_downstream_condition_1d_fv_pw();
  // The first n zones' series and the outlet's level move on by dt (row 1
  // := row 2, row 2 at t + dt with the new value), then the time loop runs
  // over the interval. ArgumentError for n above the zones held or values
  // shorter than n.
  virtual void update_infiltration_for_interval_1d_fv_pw(std::span<const double> values,
                                                         double level, double dt, std::int32_t n);
  // With apply, zone zones[i] delivers values[i] from time 0 on, for the
  // n given; the clock, iteration and end time restart at 0. ArgumentError
  // for a zone number the network does not hold or arrays shorter than n.
  virtual void set_infiltration_values_1d_fv_pw(std::span<const double> values, bool apply,
                                                std::span<const std::int32_t> zones,
                                                std::int32_t n);

  // ---- Model directory and outside inputs (model_directory_1d_fv_pw.cpp,
  // infiltration_inputs_1d_fv_pw.cpp) ---------------------------------------------------
  // From input_directory's "create_simul.txt" (its template written when
  // missing): the output directory made, the geometry computed, the help
  // files written. Every problem is a line of input_directory +
  // "create_simul.log"; once the log is closed, the first of them is
  // thrown (the geometry reader's own error, IoError for a file that is
  // missing or a folder not made, FileContentError naming
  // "create_simul.txt" for what it lacks). A missing "create_simul.txt"
  // is no failure: its template is written for the user to fill in.
  void create_simul() override;
  // The help file base + extension + ".help" (both trimmed) about that
  // model file kind; ".param" also makes simulation_stem the base and
  // writes the defaults to base + ".param.default". IoError when the file
  // cannot be written.
  virtual void write_help_1d_pw(std::string_view base, std::string_view extension);
  // By name, the first zone: its value from the caller's, its series from
  // table. No zone of that name: nothing.
  void link_infiltration_zone_value(std::string_view name, double& value) override;
  void set_infiltration_zone_series(std::string_view name, const TABULAR_VALUES& table) override;
  // Every zone's times := current_time, row 1's value := row 2's (a single
  // row keeps its own), each series written to output_directory under the
  // last part of the zone's name. ArgumentError, before anything is
  // written, for a name whose last part is "", "." or "..".
  virtual void restart_infiltration_series_1d_fv_pw();

  // ---- Set-up from a description (network_description_1d_fv_pw.cpp) ---------------
  // The steps in order: names, geometry (items, else skeleton, else none),
  // time control, Runge-Kutta, monitored elements, friction and section
  // kinds, section tables, section values and initial state, ".PIDs",
  // outlet and inflow conditions, the imposed cell, border update,
  // infiltration, variable zone, imposed values, computed lists, bed sign,
  // catalogue. ArgumentError, before the network changes, for stages
  // outside 1..3 or a tabulated kind without the tables its cells need;
  // later, for an imposed cell off the skeleton.
  void init_from_scenario_1d_fv(const NETWORK_1D_DESCRIPTION& description) override;

 private:
  // The lists along the active window, window_start .. window_end counted
  // from the outlet; the far border becomes a window-end border.
  void lay_window_lists_1d_fv_pw();
  void place_segment_values(const std::string& extension, const SegmentValues& rows);
  void read_optional_inputs(const std::string& stem);

 public:
  // The layout the step's passes read, as the last step laid it.
  const StepLayout1D& step_layout() const noexcept { return step_layout_; }

 protected:
  // ---- The step's passes (step_arrays_1d_pw.cpp) -----------------------------------
  // Every listed border's states by the selector: those of their own in
  // parallel, their fluxes too where they follow (with_fluxes), then the
  // others in list order on this thread. With but_swept, where fluxes
  // follow, the borders the sweep computes are left to it.
  void border_states_1d_pw(std::int8_t selector, bool with_fluxes, bool but_swept = false);
  // Whether the stage's selectors and friction law let the sweep serve it.
  bool sweep_serves_1d_pw(std::int8_t border_update, std::int8_t node_update,
                          std::int8_t friction) const;
  // The sweep of a stage over the layout's chunks, in parallel: each
  // chunk's inner borders' states and fluxes, then the friction of its
  // first-count cells, then their stage.
  void sweep_1d_pw(std::size_t count, std::int8_t selector);
  // The fluxes that did not follow their states (all of them when none
  // could), in parallel.
  void later_fluxes_1d_pw(std::int8_t selector);
  // A stage of the first count listed cells, in parallel.
  void cells_by_arrays_1d_pw(std::size_t count, std::int8_t node_update, std::int8_t friction);
  // The end of the step of every listed cell, in parallel.
  void end_by_arrays_1d_pw();
  // Whether the first n listed cells are all served by the layout (which
  // must be current) and hold a start area not below the dry limit.
  bool cells_stay_wet_1d_pw(std::int32_t n) const;

  StepLayout1D step_layout_;
  // What the end pass of the step just done found of the listed cells as
  // it left them; valid only when fresh, and only for after_step_1d_fv,
  // which follows that step at once (each step clears them first).
  struct StepEndFacts {
    bool fresh = false;
    bool all_finite = false;       // every cell served, its start values finite
    std::int64_t leading_wet = 0;  // cells from the first served and not dry
    const void* cells = nullptr;   // the list they are of
    std::size_t count = 0;
  };
  StepEndFacts step_end_facts_;
  // Set by after_step_1d_fv for the update of the lists it calls: the
  // leading cells are known to stay wet.
  bool leading_cells_stay_wet_ = false;
};

// The network whose cells wet and dry while it runs: a step that limits
// the outflow of a cell so that no area goes below 0 and redoes the cells
// whose inflow that cut, and the controlled borders moved by their
// controllers first. It keeps the cells whose update a step redoes
// (network_wetanddry_1d_fv_pw.cpp).
class NETWORK_1D_FV_PW_WETANDDRY : public NETWORK_1D_FV_PW {
 public:
  DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT recompute_nodes;
  // What the last step's corrections did: cells found negative (in the
  // update and the redo), sweeps over recompute_nodes in its last stage
  // with a redo, the last cell redone (its number, 0 for none) and the
  // list's length then.
  std::int32_t negative_cells = 0;
  // The water the zeroed areas of those cells added, weighted by stage
  // (m3): round-off, unless losses took more than a cell held.
  double deficit_volume = 0.0;
  std::int32_t recompute_sweeps = 0;
  std::int32_t recompute_last_cell = 0;
  std::int32_t recompute_length = 0;
  // From this many items a loop of the step runs on the team of threads.
  std::size_t parallel_items = 4096;

  ~NETWORK_1D_FV_PW_WETANDDRY() override { recompute_nodes.release_list_of_nodes_1d_fv(); }

  // The mesh's lists emptied, then recompute_nodes with the default step.
  void init_lists_mesh_1d_fv() override;
  // One step of dt. Before the stages the infiltration at t, the variable
  // zones, the averages reset and, with controllers, each computed border
  // of condition 8 moved: bc value 1 += u dt, u its controller's output for
  // that value at current_time. Per stage: border states, junctions, mass
  // fluxes; the first number_of_rhs_nodes cells' friction and area update
  // (in parallel), then on one thread in list order each negative one cut:
  // its outflowing borders scaled to empty it exactly, the cells those fed
  // redone in sweeps until none is added, each area set to 0; momentum
  // fluxes and discharge updates; the infiltration-only cells their
  // sources; imposed cells; infiltration at t + dt after a first stage of
  // several; the variable zones and averages. Results do not depend on the
  // number of threads.
  void iterate_onlyone_step_1d_fv() override;

 private:
  // The cut of a cell whose new area is negative, and what it feeds added
  // to recompute_nodes.
  void limit_outflow_1d_pw(NODE_1D_FV& cell);
};

}  // namespace vorozo
