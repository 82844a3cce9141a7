// A proportional-integral-derivative controller that steers the value a
// border imposes (boundary kind 8). The mesh reads its controllers once from
// a list file; a border using one gets its own copy that shares the set
// point and the time of the last update with the mesh's controller, so two
// borders on one controller see dt = 0 for the second update of a step.
//
// The integral is the trapezoidal sum of the errors since the start or, with
// a window, over the updates inside window_length seconds: errors holds the
// errors of the window, oldest first, and time_steps the steps between
// them (one fewer once the first error is stored).
//
// Choices where the rules leave room:
// - the first update after init_pid_controller has no previous error, so it
//   adds no trapezoid and no derivative (kNoPreviousError is a marker);
// - the window drops its oldest trapezoid only while two errors are stored,
//   and a negative window length counts as 0;
// - a controller designated by a number no controller carries is an error,
//   not a border left without a set point.
//
// Files (free form, one read a line, the rest of a line ignored):
//   list: n, then n lines "id name" (id -128..127; the name used as given);
//   controller: kind, set point, Kp, Ki, Kd, window flag, and the window
//   length in seconds only when the flag is true.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorozo {

inline constexpr double kNoPreviousError = -9999.0;
inline constexpr std::int8_t kPidWaterLevel = 2;

class PID_CONTROLLER {
 public:
  std::string file_name;
  std::int8_t id = 0;
  std::int8_t kind = 0;
  // Shared by the mesh's controller and the borders' copies of it.
  std::shared_ptr<double> set_point;
  std::shared_ptr<double> previous_time;
  double integral = 0.0;
  double previous_error = kNoPreviousError;
  double kp = 0.0;
  double ki = 0.0;
  double kd = 0.0;
  bool use_window = false;
  double window_length = 0.0;
  // Present only while use_window is true.
  std::optional<std::deque<double>> time_steps;
  std::optional<std::deque<double>> errors;
  // Kept for callers that read it; a deque grows by its own blocks.
  std::int32_t growth_step = 1000;

  // Resets the state: window flag (false), length (0) and growth step
  // (1000) as given; lists made anew, empty, when the flag is true (left as
  // they are otherwise).
  void init_pid_controller(std::optional<bool> window = std::nullopt,
                           std::optional<double> length = std::nullopt,
                           std::optional<std::int32_t> growth = std::nullopt);
  // Reads file_name: kind, set point (new storage), gains, window flag and
  // length. IoError when it cannot be read; FileContentError naming the
  // file and line for a short or malformed file or a kind outside -128..127.
  // The controller is unchanged on error.
  void read_pid_controller();
  // Writes the controller file as read_pid_controller reads it.
  // ArgumentError without a set point.
  void write_pid_controller(std::string_view path) const;
  // The output for a measured value at time; moves the integral, the
  // previous error and the shared time forward. ArgumentError without a set
  // point or time reference (a controller never read).
  double compute_pid_controller(double measured, double time);
};

// The controllers of a list file, each read from its own file with its time
// reference at 0. A count below 1 gives none and reads no further line.
// IoError when a file cannot be read; FileContentError naming the file and
// line for a short or malformed list, an id outside -128..127, or a
// malformed controller file.
std::vector<PID_CONTROLLER> read_pid_controller_list(std::string_view file_name);

// One line of the list file.
struct PidListEntry {
  std::int8_t id = 0;
  std::string file_name;
  bool operator==(const PidListEntry&) const = default;
};
// The entries of a list file, no controller file opened; errors as
// read_pid_controller_list's for the list itself.
std::vector<PidListEntry> read_pid_controller_entries(std::string_view file_name);
// Writes a list file; names are quoted (quotes inside doubled).
void write_pid_controller_entries(std::string_view file_name,
                                  const std::vector<PidListEntry>& entries);

}  // namespace vorozo
