// The operations an outside program couples the river network through: a
// model directory made, a steady state kept as initial conditions, the
// network advanced at each exchange time, every cell read back; and the
// scenario run from a base directory and numbered backups.
//
// The caller owns the handles; a handle owns the network it holds and, for
// a scenario, its clock and outlet kind (scenarios on two handles are
// independent).
// Directories are joined with "/"; backslashes in given names are accepted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "network1d/network_1d_fv_pw.hpp"

namespace vorozo {

// What both handle kinds share: the network and whether it was set up (a
// network only built, or whose set-up failed, is not used).
struct driver_handle {
  std::unique_ptr<NETWORK_1D_FV_PW> network;
  bool network_set_up = false;
};

struct simulation_handle : driver_handle {
  double last_exchange_time = 0.0;
};

struct scenario_handle : driver_handle {
  bool wet_and_dry = false;  // read when a network is created
  // Time of the last completed call, and the outlet's condition kind fixed
  // at creation (0 before any).
  double scenario_time = 0.0;
  std::int8_t outlet_condition_kind = 0;
};

// The operation run_with_local_path hands the directory to.
class local_path_operation {
 public:
  virtual ~local_path_operation() = default;
  virtual std::int32_t run_with_directory(double first, double second, double third,
                                          std::string_view directory) = 0;
};

// The local path file, relative to the working directory.
inline constexpr std::string_view local_path_file = "./path_Corvalle_QUOR.ini";

// A fresh plain network; find_simul; its create_simul, whose first
// problem is thrown (see create_simul). The network is left not set up.
void create_1d_simulation_files(simulation_handle& handle);
// A fresh network set up from the location file's model, iterated to the
// steady state of Q (zones `which`) under the downstream level `value`,
// value applied to the outlet, the zones' series set to Q, the clock at 0,
// and the state written as the model's initial conditions. ArgumentError
// for nb below 0 or arrays shorter than nb; the set-up's and the
// iteration's errors as theirs, and Error naming the status and why for a
// steady state that did not converge, before anything is written (the
// handle then holds no usable network).
void compute_steady_state_1d_simulation(simulation_handle& handle, std::span<const double> Q,
                                        std::span<const std::int32_t> which, std::int32_t nb,
                                        double value);
// The network built on first use (as above, without the steady state),
// then advanced from last_exchange_time to t with Q at t and the level
// `value`. ArgumentError, before anything changes, for t below the last
// exchange time, nb or the arrays not fitting, or `which` other than
// 1, 2, ..., nb (the advance feeds the first nb zones in order).
void step_1d_simulation_to_time(simulation_handle& handle, double t, std::span<const double> Q,
                                std::span<const std::int32_t> which, std::int32_t nb, double value);

// Statuses of create_1d_simulation_from_base.
inline constexpr std::int32_t kScenarioBadStart = -1;
inline constexpr std::int32_t kScenarioBadTarget = -2;
inline constexpr std::int32_t kScenarioBadInflow = -3;
inline constexpr std::int32_t kScenarioBadLevel = -4;
inline constexpr std::int32_t kScenarioBadOutlet = -5;

// parameters: first and second inflow, withdrawal, downstream level,
// start and target backup (truncated to integers; 10000 or more refused
// as -1 and -2). t = 0 (or no set-up network) creates from
// directory/base or directory/backup_NNNN into directory/backup_MMMM;
// a later t advances by the time since the last accepted call. The outlet
// discharge (level imposed) or level (outlet closed) into outlet_value.
// ArgumentError for fewer than six parameters; the set-up's errors as
// theirs, and Error for a steady state from the base that did not converge.
std::int32_t create_1d_simulation_from_base(scenario_handle& handle, double t,
                                            std::span<const double> parameters,
                                            double& outlet_value, std::string_view directory);

// The network's number of cells. Error when the handle holds no set-up
// network.
std::int32_t get_nb_nodes_1d_simulation(const driver_handle& handle);
// results (n rows, 4 columns, column after column): wetted area, depth,
// discharge, level, each through single precision (the level the float
// sum of the float bed and depth). Error as above; ArgumentError for n
// other than the cell count or results shorter than 4 n.
void get_results_1d_simulation(const driver_handle& handle, std::span<double> results,
                               std::int32_t n);
// The initial-condition files and ".cl" under the output stem, then every
// zone's series restarted at the clock and written. Error as above.
void save_state_as_initial_conditions_1d_simulation(driver_handle& handle);

// The status of run_with_local_path without the local path file.
inline constexpr std::int32_t kNoLocalPath = -99999;

// status := kNoLocalPath without the local path file; otherwise the operation's
// result for the file's first value (list-directed: quote a directory
// with blanks, commas or slashes). FileContentError naming the file when
// that value cannot be read.
void run_with_local_path(local_path_operation& operation, double first, double second, double third,
                         std::int32_t& status);

// 8 zero bytes, then the int32 values 1, 6, 0, 1 in the machine's order.
void init_driver_record(std::span<std::byte, 24> record) noexcept;

}  // namespace vorozo
