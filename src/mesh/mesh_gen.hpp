// The root of every mesh: the 2-D finite volumes, the 1-D network, the
// finite-difference grids, the drainage basin and the fast-marching grid are
// all MESH_GEN, so a driver runs any of them through the same operations:
// name the simulation, set it up, run or step it, write its last outputs,
// close its logs, release it.
//
// What the root does itself: simulation location and names, the run log,
// the keyboard poll, the default time step, the release of the shared
// storage, and the time-loop contract that every kind's loop keeps
// (run_time_loop). What depends on the scheme is pure virtual here; hooks
// that a kind may fill are empty virtuals.
//
// The optimisation problem of a mesh is created and solved by the
// optimisation area, with functions that take the mesh; the mesh only
// refers to the problem (the module-wide list of problems owns it).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/counter_time.hpp"
#include "core/grid_header.hpp"
#include "core/log_file.hpp"
#include "core/opengl_item.hpp"
#include "geometry/vertex.hpp"
#include "mesh/cell_mask.hpp"
#include "mesh/exchange_lists.hpp"
#include "mesh/fv_model_sizes.hpp"
#include "parameters/param_set.hpp"

namespace vorozo {

class MESH_GEN;
class IPOPT_PROBLEM;
class INFILTRATION_ZONE;
class INFILTRATION_ZONES;
class GEOMETRY_INFILTRATION_ZONE;
class TABULAR_VALUES;
class FV_NODE_STORE;
class FD_NODE_STORE;

// One element of a list of meshes: a mesh it does not own.
struct LIST_OF_MESH_GEN {
  MESH_GEN* mesh = nullptr;
};

// The switches that the kinds' time loops read. The first three serve the
// 1-D kinds, the last three the 2-D finite volumes.
struct LoopFlags {
  bool extra_work = true;            // extra work before the loop (and after, with the third)
  bool time_counter = true;          // the 1-D kinds' run timers
  bool extra_work_after = true;      // with the first: extra work after the loop
  bool write_last_result = false;    // "Write last result" of group "Results"
  bool last_result_written = false;  // set once the loop has ended
  bool use_time_counter = false;     // "Use time counter" of group "Verbosity"
};

// The cell that get_pointer_to_unknown addresses: by local coordinates or
// by indices (the kind says which win when both are given).
struct CellAddress {
  std::optional<double> x;
  std::optional<double> y;
  std::optional<std::int32_t> i;
  std::optional<std::int32_t> j;
  std::optional<std::int32_t> k;
};

// The values read from a location file.
struct SimulationLocation {
  std::string directory;
  std::string name;
  // Both present, or both absent (outputs with the inputs). A missing
  // fourth value is an empty output name.
  std::optional<std::string> output_directory;
  std::optional<std::string> output_name;
  // The third or fourth value did not read: the names must stay as they are.
  bool read_error = false;
};

// The default location file, looked up in the working directory.
inline constexpr const char* location_file_name = "emplacement.ini";

// Reads a location file: up to four list-directed texts, each starting a
// new line (lines of blanks are skipped). An unquoted value ends at a
// blank, a comma or a "/", so a value holding one of them, a POSIX path
// among them, is quoted ('/data/run' or "/data/run"). Values are trimmed of
// trailing blanks and cut to 255 characters. FileContentError naming the
// file when it holds fewer than two values, or when the first two do not
// read; IoError when it cannot be read.
SimulationLocation read_simulation_location(const std::string& path);

// The hooks of one kind's time loop (see MESH_GEN::run_time_loop).
struct TimeLoopSteps {
  // Stop criteria 2 and 3: the kind's own convergence test; none when empty.
  std::function<bool()> converged;
  // The time step; empty: compute_dt() every step.
  std::function<void()> time_step;
  // The kind's one step (required).
  std::function<void()> one_step;
  // Called once the clock and the iteration have advanced, before the work
  // is counted (a kind's lists may follow the new time); none when empty.
  std::function<void()> after_advance;
  // What one step adds to work_count, asked after after_advance; empty when
  // the kind's time counter is not in use (nothing is counted).
  std::function<std::int64_t()> work_per_step;
};

class MESH_GEN : public OPENGL_ITEM {
 public:
  // Time steps within this of the end time count as having reached it.
  static constexpr double kEndTimeTolerance = 1e-12;

  // Action codes of poll_keyboard.
  static constexpr std::int32_t kKeyNone = 0;
  static constexpr std::int32_t kKeyEndLoop = 1;
  static constexpr std::int32_t kKeyW = 2;
  static constexpr std::int32_t kKeyC = 3;
  static constexpr std::int32_t kKeyF = 102;
  static constexpr std::int32_t kKeyL = 108;

  std::vector<LIST_OF_MESH_GEN> linked_meshes;
  IPOPT_PROBLEM* problem = nullptr;  // not owned
  std::int32_t model_kind = 0;
  std::int8_t model_dimension = 0;
  // Directories end in "/" when not empty; stems carry no extension.
  std::string input_directory;
  std::string simulation_stem;
  std::string output_directory;
  std::string output_stem;
  VERTEX origin;
  VERTEX translation;
  double dx = 0.0;
  std::int32_t nx = 0;
  double cell_measure = 0.0;
  // The parameters read from the simulation's file, and the catalogue of
  // every parameter with its default that a kind declares.
  DYNAMIC_LIST_OF_GROUP parameters;
  DYNAMIC_LIST_OF_GROUP default_parameters;
  bool variable_time_step = false;
  double dt = 0.0;
  double previous_dt = 0.0;
  double courant_number = 0.0;
  std::int32_t rk_stages = 0;
  std::int32_t current_stage = 0;
  std::vector<double> rk_coefficients;  // rk_stages entries when allocated
  std::array<LOG_FILE, 2> logs;         // logs[0] is the run log
  std::array<COUNTER_TIME, 2> timers;
  // Cell updates of the run: 64 bits, since a thousand steps of a million
  // cells pass 2^31.
  std::int64_t work_count = 0;
  double write_frequency = 0.0;
  double last_write_time = 0.0;
  std::int32_t write_type = 0;
  std::int32_t precision = 4;
  bool local_time_stepping = false;
  std::int32_t max_iterations = 0;
  std::int32_t iteration = 0;
  double end_time = 0.0;
  double current_time = 0.0;
  double round_time = 0.0;
  // 0 to the end; 1 while stop_tolerance <= measured_change; 2 and 3 until
  // the kind's convergence test.
  std::int32_t stop_criterion = 0;
  double measured_change = 0.0;
  double stop_tolerance = 1e-10;
  LoopFlags loop_flags;
  // (nx, ny, nz): 1 for a cell of the computation, 0 outside; and per
  // active cell, which neighbours are outside.
  CellMask active_mask;
  CellMask border_mask;
  std::int32_t node_count = 0;
  std::int32_t interior_cell_count = 0;
  std::int32_t active_cell_count = 0;
  std::int32_t boundary_condition_count = 0;
  std::unique_ptr<DYNAMIC_LIST_OF_EXCHANGE_LISTS> exchange_lists;  // from the first registration
  bool verbose = false;  // "Code Verbosity": log lines echoed on the console

  MESH_GEN(const MESH_GEN&) = delete;
  MESH_GEN& operator=(const MESH_GEN&) = delete;
  ~MESH_GEN() override;

  // Draws nothing.
  void draw_ogl_item(const DrawingOptions& options) override;

  // ---- Simulation location, names and log -----------------------------------
  // Reads the location file (location_file_name in the working directory
  // when none is given) and hands its names to set_simul_names. Without the
  // file: directory "." and name "simul". When the third or fourth value
  // does not read, writes "Erreur dans find_simul()" and keeps the names.
  // Errors of read_simulation_location otherwise.
  virtual void find_simul(std::optional<std::string_view> location_file = std::nullopt);
  // Creates a simulation's input files; nothing in the root.
  virtual void create_simul() {}
  // Sets the four names: the stem is the cleaned directory (with its "/")
  // followed by the cleaned name ("simul_tmp" when blank). Without both
  // output values, outputs go with the inputs.
  virtual void set_simul_names(std::string_view directory, std::string_view name,
                               std::optional<std::string_view> output_directory = std::nullopt,
                               std::optional<std::string_view> output_name = std::nullopt);
  // The run log output_stem + ".log", replaced; nothing for a blank stem.
  virtual void open_log_file_mesh();
  // Closes both logs; a log that is not open is left alone.
  virtual void close_log_files_mesh();

  // ---- Life cycle --------------------------------------------------------------
  // Reads every input of the simulation and builds the mesh.
  virtual void init_simul() = 0;
  virtual void initialise_firststep_mesh_gen() {}
  // Scheme switches from model_kind and model_dimension.
  virtual void impose_model_parameters() = 0;
  virtual void run_simul() = 0;
  // Empty in the root: a kind that runs in time supplies its loop through
  // run_time_loop.
  virtual void time_loop() {}
  virtual void prepare_time_loop() {}
  virtual void write_histories() {}
  virtual void advance_one_time_step() {}
  virtual void reset_simul() = 0;
  // Applies a parameter set handed over by a driver (the mesh's own when
  // none is given); result, when asked for, is the kind's status.
  virtual void update_from_parameters(DYNAMIC_LIST_OF_GROUP* parameter_set = nullptr,
                                      std::int32_t* result = nullptr) = 0;

  // ---- Exchanges with an outside party ---------------------------------------
  // Candidate points, chosen by selector and restricted by zone.
  virtual std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      std::int32_t selector, const EXCHANGE_ZONE* zone = nullptr) = 0;
  // Registers points for a quantity code and a side code; the handle gets
  // the list's number and the values per point.
  virtual void add_exchange_list(std::int32_t quantity_code, std::int32_t side_code,
                                 const EXCHANGE_LIST_OF_VERTEX& points, ExchangeHandle& handle) = 0;
  // values: n points by m values, column-major; k the list number.
  virtual void get_exchange_values(std::span<double> values, std::int32_t n, std::int32_t m,
                                   std::int32_t k) = 0;
  virtual void put_exchange_values(std::span<const double> values, std::int32_t n, std::int32_t m,
                                   std::int32_t k) = 0;

  // The address of one unknown of one cell, chosen by which; null when the
  // cell has none.
  virtual double* get_pointer_to_unknown(std::int32_t which, const CellAddress& cell) = 0;
  // Infiltration zone i (from 1); null when out of range.
  virtual INFILTRATION_ZONE* get_infiltration_zone(std::int32_t i) = 0;
  virtual HEADER_QUOR_ARRAY get_header_mesh() const = 0;
  virtual void allocate_exchange_array() {}
  // The sizes of the finite-volume cells and borders of this mesh; all 0
  // for a mesh without finite volumes.
  virtual const FV_MODEL_SIZES& fv_model_sizes() const;
  // Where the finite-volume nodes of this mesh keep their values; null for
  // a mesh without finite volumes.
  virtual FV_NODE_STORE* fv_node_store() { return nullptr; }
  // Where the finite-difference nodes of this grid keep their values; null
  // for a mesh without them.
  virtual FD_NODE_STORE* fd_node_store() { return nullptr; }

  // ---- Steps -------------------------------------------------------------------
  // Writes the current step's results when due.
  virtual void write_results() {}
  virtual void write_results_extra() {}
  // The root keeps no time step: dt = 0.
  virtual void compute_dt();
  virtual std::int32_t count_substeps_mesh_gen() { return 0; }
  virtual void init_first_state() {}
  // Releases the masks and the exchange lists; nothing else. A second call
  // changes nothing.
  virtual void deallocate_mesh_gen();
  // The action code of a key already pressed, which is consumed: "X"/"x"
  // writes "end of time loop" and gives kKeyEndLoop; "W", "C", "F", "L" in
  // either case give 2, 3, 102, 108; any other key 0. No key: 0 at once.
  virtual std::int32_t poll_keyboard();
  virtual void handle_keyboard_action(std::int32_t code);
  virtual void spare_hook_mesh_gen() {}

  // ---- Infiltration and optimisation hooks ----------------------------------
  // The first zone named name takes its value from the caller's value.
  virtual void link_infiltration_zone_value(std::string_view name, double& value);
  // The first zone named name takes its series from table.
  virtual void set_infiltration_zone_series(std::string_view name, const TABULAR_VALUES& table);
  // (infiltration_mesh_2d_fv.cpp) A zone set on this mesh and a geometry of
  // kind read from file; the set sized (cell list: its largest zone;
  // polygons: their zone count; else none) and the cells counted, none linked.
  void create_infiltration_zones(std::int32_t kind, std::string_view file,
                                 std::unique_ptr<INFILTRATION_ZONES>& zones,
                                 std::unique_ptr<GEOMETRY_INFILTRATION_ZONE>& geometry);
  // Kind 1: pointers made anew with the addresses (which) of the rows of the
  // highest zone of the cell list file that has cells; other kinds leave it.
  void fill_infiltration_zone_cells(std::vector<double*>& pointers, std::string_view file,
                                    std::int32_t kind, std::int32_t which);
  // Called by the problem's initialisation when the mesh defines it.
  virtual void optimisation_hook_40() {}
  // Called after each step of the problem's time-repeated solve, with the
  // step number (2 after the first solve).
  virtual void optimisation_hook_41(std::int32_t /*step*/) {}
  // Called by the problem's evaluation when the mesh defines it.
  virtual void evaluate_problem_mesh() {}

  // Expires when this mesh is destroyed. What keeps a plain pointer to the
  // mesh and may outlive it (its optimisation problem, owned by the
  // process-wide list) checks this before reaching the mesh.
  std::weak_ptr<const void> liveness_token() const noexcept { return liveness_; }

 protected:
  MESH_GEN() = default;

  // The loop that every kind running in time keeps, so that drivers and
  // the keyboard behave alike:
  //   while |end_time - current_time| > 1e-12 and iteration < max_iterations:
  //     stop when stop_criterion is 1 and stop_tolerance > measured_change,
  //       or when it is 2 or 3 and steps.converged() says so;
  //     write_results; the time step; the one step;
  //     current_time += dt, iteration += 1; steps.after_advance(); work_count
  //       += steps.work_per_step();
  //     poll_keyboard: 1 ends the loop, any other code goes to
  //       handle_keyboard_action.
  // What comes before and after the loop is the kind's.
  void run_time_loop(const TimeLoopSteps& steps);

 private:
  std::shared_ptr<const void> liveness_ = std::make_shared<const char>('\0');
};

}  // namespace vorozo
