/*
 * Lets an outside program drive the river network through a handle that keeps, between calls, the
 * network, the flag saying it was set up, and a clock. An entry point either builds a fresh
 * network into the handle or works on the one already there, and the flag decides which. Building
 * goes in a fixed order: construct, name the model, set up, then put in the outlet value and the
 * zone discharges. Advances are measured from the handle's clock, which moves only after the work
 * has succeeded. The local path lookup and the driver record at the end use no network.
 */
#include "network1d/external_driver_1d.hpp"

#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/log_file.hpp"
#include "core/number_text.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "network1d/border_1d_pure_water.hpp"
#include "parameters/param_set.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo {
namespace {

constexpr std::int32_t kBackupLimit = 10000;
constexpr double kSameTime = 1e-8;
// A withdrawal this close to the two inflows takes all they bring: the
// outlet is closed.
constexpr double kBalancedWithdrawal = 1e-8;

// The outlet closed at creation: it stores what flows in, and reports its
// level.
bool closed_outlet(const scenario_handle& handle) noexcept {
  return handle.outlet_condition_kind == static_cast<std::int8_t>(kConditionImpervious);
}

// A present network released, a new one of the kind asked for in its
// default state, model kind 1.
void build_network(driver_handle& handle, bool wet_and_dry) {
  // The old network goes and the flag drops before the new one is made, so a constructor that
  // throws leaves an empty handle that reads as not set up.
  handle.network.reset();
  handle.network_set_up = false;
  if (wet_and_dry) {
    handle.network = std::make_unique<NETWORK_1D_FV_PW_WETANDDRY>();
  } else {
    handle.network = std::make_unique<NETWORK_1D_FV_PW>();
  }
  handle.network->model_kind = 1;
}

// Held over a call's work on the handle's network: when the scope is left
// by an exception the network's logs are closed (no log stays open behind
// a failed call) and, for work that makes the network, the network is
// marked as not set up. A failure to close is dropped there: the first
// problem is the one reported.
class FailureGuard {
 public:
  enum Failed : bool { kStaysSetUp = false, kNotSetUp = true };
  FailureGuard(driver_handle& handle, Failed failed) noexcept
      : handle_(handle), failed_(failed), exceptions_(std::uncaught_exceptions()) {}
  FailureGuard(const FailureGuard&) = delete;
  FailureGuard& operator=(const FailureGuard&) = delete;
  ~FailureGuard() {
    // The count is compared with the one taken at construction, so a guard made while another
    // exception is already in flight is not misled: made at 0 and left at 1, it acts; made at 1
    // and left at 1, it does not. An early return never triggers it.
    if (std::uncaught_exceptions() <= exceptions_) return;
    // Cleared ahead of the close, so that a close that throws cannot skip it.
    if (failed_ == kNotSetUp) handle_.network_set_up = false;
    // A destructor that let an exception out during unwinding would end the program, hence the
    // catch around the close.
    try {
      if (handle_.network) handle_.network->close_log_files_mesh();
    } catch (...) {  // NOLINT(bugprone-empty-catch): the first problem wins
    }
  }

 private:
  driver_handle& handle_;
  Failed failed_;
  int exceptions_;
};

// The model read and the outlet of reach 1 designated; the caller holds a
// FailureGuard that unsets the network.
void set_up_network(driver_handle& handle) {
  NETWORK_1D_FV_PW& net = *handle.network;
  net.init_simul();
  net.set_downstream_bc_border_1d_fv();
  // Raised last: a throw from either call above leaves it as build_network put it, down.
  handle.network_set_up = true;
}

// The outlet holds value at every time; a border of another kind keeps
// its conditions.
void apply_downstream_value(NETWORK_1D_FV_PW& net, double value) {
  // Casting a null border gives null too, so a network without an outlet border also returns here.
  auto* outer = dynamic_cast<BORDER_1D_OUTER_BC_PURE_WATER*>(net.downstream_bc_border);
  if (outer == nullptr) return;
  auto series = std::make_unique<TABULAR_VALUES>();
  series->init_tabular_values();
  series->allocate_tabular_values(2, 2);
  series->values(1, 1) = 0.0;
  series->values(2, 1) = 0.0;
  series->values(1, 2) = value;
  series->values(2, 2) = value;
  series->select_column_tabular_values(1, false);
  // Handed over only once filled; a throw while the table is being made leaves the border with the
  // series it had.
  outer->extras().bc_series = std::move(series);
}

// Groups are numbered by position in the lists, not by zone: with which = {3, 5} and q = {1.0,
// 0.2}, infil_1 holds zone 3 at 1.0 and infil_2 holds zone 5 at 0.2. The spans are indexed
// unchecked, so both must hold at least nb entries. The outlet condition is an imposed level
// whatever the outlet becomes later.
DYNAMIC_LIST_OF_GROUP steady_state_set(double value, std::span<const std::int32_t> which,
                                       std::span<const double> q, std::int32_t nb) {
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("downstream_bc");
  set.add_double_param_group(value, "value");
  set.add_integer1_param_group(static_cast<std::int8_t>(kConditionLevel), "which_bc");
  set.add_group("infil_zones");
  set.add_integer_param_group(nb, "nb");
  for (std::int32_t i = 1; i <= nb; ++i) {
    set.add_group("infil_" + integer_to_text(i));
    set.add_integer_param_group(which[static_cast<std::size_t>(i - 1)], "which");
    set.add_double_param_group(q[static_cast<std::size_t>(i - 1)], "Q");
  }
  return set;
}

void check_lists(const char* operation, std::span<const double> q,
                 std::span<const std::int32_t> which, std::int32_t nb) {
  // Lists longer than nb pass, and so do empty lists with nb = 0.
  if (nb < 0 || q.size() < static_cast<std::size_t>(nb) ||
      which.size() < static_cast<std::size_t>(nb)) {
    throw ArgumentError(std::string(operation) + ": " + std::to_string(nb) + " zones for " +
                        std::to_string(q.size()) + " discharges and " +
                        std::to_string(which.size()) + " zone numbers");
  }
}

// The handle is const but the network returned is not: a unique_ptr does not pass its constness
// on. The reference holds until the handle's network is next rebuilt.
NETWORK_1D_FV_PW& set_up_network_of(const driver_handle& handle, const char* operation) {
  if (!handle.network || !handle.network_set_up) {
    throw Error(std::string(operation) + ": the handle holds no network set up from its model");
  }
  return *handle.network;
}

// The steady state of set, which must converge: a state short of steady
// is no start for what is built on it.
void reach_steady_state(NETWORK_1D_FV_PW& net, DYNAMIC_LIST_OF_GROUP& set, const char* operation) {
  std::int32_t status = NETWORK_1D_FV_PW::kSteadyConverged;
  net.iterate_till_converged(set, &status);
  if (status == NETWORK_1D_FV_PW::kSteadyConverged) return;
  // Thrown while the caller's guard is alive, so the handle also loses its set-up flag.
  throw Error(std::string(operation) + ": the steady state ended with status " +
              std::to_string(status) + " after " + std::to_string(net.iteration) +
              " pseudo steps (" + NETWORK_1D_FV_PW::steady_status_text(status) +
              "); it is not kept");
}

// The last call changes the live network as well as writing: a zone series of (0, 1.2), (600, 1.5)
// at clock 600 becomes (600, 1.5), (600, 1.5), so the latest value is the one carried on.
void keep_state(NETWORK_1D_FV_PW& net) {
  net.write_initial_conditions_1d_fv();
  net.write_boundary_conditions_1d_fv();
  net.restart_infiltration_series_1d_fv_pw();
}

std::string backup_directory(const std::string& scenario, std::int32_t number) {
  std::string digits = std::to_string(number);
  // Pads to four digits, 7 giving backup_0007. The number must lie in 0 to 9999, as backup_number
  // ensures: with five digits the unsigned subtraction would wrap to a huge count.
  digits.insert(0, 4 - digits.size(), '0');
  return concat_path(scenario, "backup_" + digits);
}

// The number of a backup, or -1 for one refused (negative or beyond four
// digits).
std::int32_t backup_number(double value) {
  // Tested as a double, because converting an out-of-range value to an integer is undefined. The
  // negated comparison also refuses NaN. 12.9 gives 12 and 9999.9 gives 9999, while -0.5 is
  // refused although it would truncate to 0.
  if (!(value >= 0.0) || std::trunc(value) >= kBackupLimit) return -1;
  return static_cast<std::int32_t>(std::trunc(value));
}

}  // namespace

void create_1d_simulation_files(simulation_handle& handle) {
  // The flag stays down after this, so a later step builds its own network instead of using this
  // one.
  build_network(handle, false);
  handle.network->find_simul();
  handle.network->create_simul();
}

void compute_steady_state_1d_simulation(simulation_handle& handle, std::span<const double> Q,
                                        std::span<const std::int32_t> which, std::int32_t nb,
                                        double value) {
  // Ahead of build_network, so that lists refused here leave the handle's present network
  // untouched.
  check_lists("compute_steady_state_1d_simulation", Q, which, nb);
  build_network(handle, false);
  NETWORK_1D_FV_PW& net = *handle.network;
  net.find_simul();
  const FailureGuard guard(handle, FailureGuard::kNotSetUp);
  set_up_network(handle);
  DYNAMIC_LIST_OF_GROUP set = steady_state_set(value, which, Q, nb);
  reach_steady_state(net, set, "compute_steady_state_1d_simulation");
  // The level and discharges go into the network itself before keep_state, which writes the
  // boundary conditions and zone series from what the network holds.
  apply_downstream_value(net, value);
  net.set_infiltration_values_1d_fv_pw(Q, true, which, nb);
  handle.last_exchange_time = 0.0;
  keep_state(net);
  net.close_log_files_mesh();
}

void step_1d_simulation_to_time(simulation_handle& handle, double t, std::span<const double> Q,
                                std::span<const std::int32_t> which, std::int32_t nb,
                                double value) {
  constexpr const char* kOperation = "step_1d_simulation_to_time";
  check_lists(kOperation, Q, which, nb);
  // The advance below receives Q without the zone numbers, so position has to be the number: which
  // = {1, 3} is refused at entry 2.
  for (std::int32_t i = 1; i <= nb; ++i) {
    if (which[static_cast<std::size_t>(i - 1)] != i) {
      throw ArgumentError(std::string(kOperation) + ": entry " + std::to_string(i) +
                          " names zone " + std::to_string(which[static_cast<std::size_t>(i - 1)]) +
                          "; the zones are advanced in order, 1 to " + std::to_string(nb));
    }
  }
  const bool present = handle.network && handle.network_set_up;
  // Without a set-up network the stored time belongs to nothing that can be advanced, so the count
  // starts at 0.
  const double since = present ? handle.last_exchange_time : 0.0;
  // Written negated so that a NaN time is refused too; a time equal to the previous exchange
  // passes.
  if (!(t >= since)) {
    throw ArgumentError(std::string(kOperation) + ": time " + std::to_string(t) +
                        " is before the previous exchange at " + std::to_string(since));
  }
  if (!present) {
    build_network(handle, false);
    handle.network->find_simul();
    // Covers the building only and ends with this block. A failure here costs the set-up flag,
    // while one in the advance below keeps it.
    const FailureGuard guard(handle, FailureGuard::kNotSetUp);
    set_up_network(handle);
    apply_downstream_value(*handle.network, value);
    handle.network->set_infiltration_values_1d_fv_pw(Q, true, which, nb);
    handle.last_exchange_time = 0.0;
  } else {
    NETWORK_1D_FV_PW& net = *handle.network;
    // The previous call closed the logs on its way out, so the first is opened again for this
    // advance.
    net.logs[0].open_log_file(net.simulation_stem, LOG_FILE::kText, ".log", true);
  }
  NETWORK_1D_FV_PW& net = *handle.network;
  {
    const FailureGuard guard(handle, FailureGuard::kStaysSetUp);
    // The interval, not the time, is passed: from an exchange at 600 to t = 900 it is 300. If this
    // throws, last_exchange_time stays at 600.
    net.update_infiltration_for_interval_1d_fv_pw(Q, value, t - handle.last_exchange_time, nb);
  }
  handle.last_exchange_time = t;
  net.close_log_files_mesh();
}

std::int32_t create_1d_simulation_from_base(scenario_handle& handle, double t,
                                            std::span<const double> parameters,
                                            double& outlet_value, std::string_view directory) {
  if (parameters.size() < 6) {
    throw ArgumentError("create_1d_simulation_from_base: " + std::to_string(parameters.size()) +
                        " parameters; six are needed");
  }
  const double first_inflow = parameters[0];
  const double second_inflow = parameters[1];
  const double withdrawal = parameters[2];
  const double downstream_level = parameters[3];
  // The first inflow must be above zero, the second may be zero, and NaN fails either test. These
  // refusals come before the handle or outlet_value is touched.
  if (!(first_inflow > 0.0) || !(second_inflow >= 0.0)) return kScenarioBadInflow;
  if (!(downstream_level > 0.0)) return kScenarioBadLevel;

  // A handle whose last creation failed creates again at whatever t comes next, and its clock then
  // starts from that t.
  const bool create = t == 0.0 || !handle.network || !handle.network_set_up;
  bool moved = create;
  if (create) {
    build_network(handle, handle.wet_and_dry);
    NETWORK_1D_FV_PW& net = *handle.network;
    // A scenario run writes no result files and keeps no timers.
    net.loop_flags.extra_work = false;
    net.loop_flags.time_counter = false;
    const std::string scenario = clean_text(trim_trailing_blanks(directory), true);
    net.input_directory = scenario;
    // Only an exact 0 means the base. A value such as 0.4 is not the base, yet truncates to 0 and
    // so starts from backup_0000.
    const bool from_base = parameters[4] == 0.0;
    const std::int32_t start = backup_number(parameters[4]);
    // The former network is already gone by now, so a refused start or target leaves the handle
    // not set up.
    if (start < 0) return kScenarioBadStart;
    const std::string start_directory =
        from_base ? concat_path(scenario, "base") : backup_directory(scenario, start);
    const std::int32_t target = backup_number(parameters[5]);
    if (target < 0) return kScenarioBadTarget;
    const std::string target_directory = backup_directory(scenario, target);
    // The names are given directly, where the other entry points call find_simul; they must be in
    // place before set_up_network reads the model.
    net.set_simul_names(start_directory, "simul", target_directory, "simul");
    const FailureGuard guard(handle, FailureGuard::kNotSetUp);
    set_up_network(handle);
    std::vector<double> q{first_inflow, second_inflow, 0.0};
    const std::vector<std::int32_t> zones{1, 2, 3};
    if (from_base) {
      DYNAMIC_LIST_OF_GROUP set = steady_state_set(downstream_level, zones, q, 3);
      reach_steady_state(net, set, "create_1d_simulation_from_base");
      // With inflows 30 and 12, a withdrawal of 42 closes the outlet and zone 3 takes -42; a
      // withdrawal of 40 leaves the outlet as the model has it and zone 3 at 0. This follows the
      // steady state because that was iterated under an imposed level with nothing withdrawn.
      if (std::abs(first_inflow + second_inflow - withdrawal) <= kBalancedWithdrawal) {
        q[2] = -withdrawal;
        net.downstream_bc_border->bc_type = kConditionImpervious;
      }
    }
    // Kept in the handle because later calls choose by it both the third discharge and the outlet
    // value they report.
    handle.outlet_condition_kind = static_cast<std::int8_t>(net.downstream_bc_border->bc_type);
    apply_downstream_value(net, downstream_level);
    net.set_infiltration_values_1d_fv_pw(q, from_base, zones, 3);
    // Compared in cleaned form, so two spellings of one directory count as the same; starting from
    // backup 3 into backup 3 copies nothing.
    if (clean_text(start_directory, true) != clean_text(target_directory, true)) {
      // The log the set-up opened in the target is not replaced by the
      // start's old one.
      std::vector<std::string> skip;
      const std::string log = net.logs[0].file_name();
      if (net.logs[0].is_open() && file_directory(log) == clean_text(target_directory, true)) {
        skip.push_back(file_name_part(log));
      }
      const int rc = copy_directory(start_directory, target_directory, skip);
      // A failed copy is only logged; creation goes on and the returned status does not show it.
      if (rc != 0) {
        net.logs[0].write_warning_log_file("copy of " + start_directory + " into " +
                                           target_directory + " failed with code " +
                                           std::to_string(rc));
      }
    }
  } else {
    NETWORK_1D_FV_PW& net = *handle.network;
    const double dt = t - handle.scenario_time;
    // A repeated or earlier time advances nothing, and the call just reads the outlet again.
    if (dt > kSameTime) {
      moved = true;
      net.logs[0].open_log_file(net.simulation_stem, LOG_FILE::kText, ".log", true);
      // The withdrawal counts as an outflow whichever sign it is given with. It is the current
      // call's value, so it need no longer balance the inflows; with an open outlet it is ignored.
      const double q3 = closed_outlet(handle) ? -std::abs(withdrawal) : 0.0;
      const std::vector<double> q{first_inflow, second_inflow, q3};
      const FailureGuard guard(handle, FailureGuard::kStaysSetUp);
      net.update_infiltration_for_interval_1d_fv_pw(q, downstream_level, dt, 3);
    }
  }

  NETWORK_1D_FV_PW& net = *handle.network;
  std::int32_t status = 0;
  const NODE_1D_FV* outlet =
      net.downstream_bc_border != nullptr ? net.downstream_bc_border->upstream_node : nullptr;
  if (outlet == nullptr) {
    status = kScenarioBadOutlet;
  } else if (closed_outlet(handle)) {
    // Depth plus bed: 2.4 over a bed at 101.0 reports 103.4.
    outlet_value = *outlet->section_values()[1] + outlet->unknowns()[0].previous_value;
  } else if (handle.outlet_condition_kind == static_cast<std::int8_t>(kConditionLevel)) {
    outlet_value = outlet->unknowns()[2].previous_value;
  } else {
    status = kScenarioBadOutlet;
  }
  if (moved) {
    if (status == 0) handle.scenario_time = t;
    net.close_log_files_mesh();
  }
  return status;
}

std::int32_t get_nb_nodes_1d_simulation(const driver_handle& handle) {
  return set_up_network_of(handle, "get_nb_nodes_1d_simulation").number_of_nodes;
}

void get_results_1d_simulation(const driver_handle& handle, std::span<double> results,
                               std::int32_t n) {
  constexpr const char* kOperation = "get_results_1d_simulation";
  const NETWORK_1D_FV_PW& net = set_up_network_of(handle, kOperation);
  if (n != net.number_of_nodes || n < 0 || results.size() < 4 * static_cast<std::size_t>(n)) {
    throw ArgumentError(std::string(kOperation) + ": " + std::to_string(n) + " rows in " +
                        std::to_string(results.size()) + " values for a network of " +
                        std::to_string(net.number_of_nodes) + " cells");
  }
  const std::size_t rows = static_cast<std::size_t>(n);
  // The buffers cover the allocated cells where these outnumber the cells in use; the inner max
  // keeps a negative count from turning into a huge size. Only the first n entries are handed on.
  const std::size_t width =
      std::max(rows, static_cast<std::size_t>(std::max(net.number_of_nodes_allocated, 0)));
  std::vector<float> area(width), depth(width), discharge(width), bed(width);
  net.get_component_values_1d_fv(area, 2, 1);
  net.get_component_values_1d_fv(discharge, 3, 1);
  net.get_component_values_1d_fv(bed, 1, 1);
  net.get_component_values_1d_fv(depth, 2, 5);
  // One column follows another: with 3 cells, the second cell's values land at indices 1, 4, 7 and
  // 10.
  for (std::size_t i = 0; i < rows; ++i) {
    const float level = bed[i] + depth[i];
    results[i] = area[i];
    results[rows + i] = depth[i];
    results[2 * rows + i] = discharge[i];
    results[3 * rows + i] = level;
  }
}

void save_state_as_initial_conditions_1d_simulation(driver_handle& handle) {
  keep_state(set_up_network_of(handle, "save_state_as_initial_conditions_1d_simulation"));
}

void run_with_local_path(local_path_operation& operation, double first, double second, double third,
                         std::int32_t& status) {
  const std::string path(local_path_file);
  // A missing file is an ordinary outcome told by status, whereas a file without a readable first
  // value throws and leaves status as the caller had it.
  if (!file_exists(path)) {
    status = kNoLocalPath;
    return;
  }
  std::string directory;
  {
    ftn::ListReader reader = ftn::ListReader::from_file(path);
    if (!reader.read(directory)) {
      throw FileContentError(path, reader.line_number(),
                             "the local path file holds no directory as its first value");
    }
  }
  status = operation.run_with_directory(first, second, third,
                                        std::string(trim_trailing_blanks(directory)));
}

void init_driver_record(std::span<std::byte, 24> record) noexcept {
  std::memset(record.data(), 0, 8);
  const std::int32_t values[4] = {1, 6, 0, 1};
  // Copied as bytes because the record need not be aligned for int32; 8 zero bytes and four values
  // of 4 bytes fill the 24 exactly.
  std::memcpy(record.data() + 8, values, sizeof values);
}

}  // namespace vorozo
