/*
 * Computes a controller's output from a measured value and moves controllers between files, the
 * mesh and its borders. A list file names one file per controller; the mesh keeps what is read
 * from them, and a border then gets a working copy, held in a second list of the mesh and found
 * through the border's index. The list must be read before a border is set up, because that step
 * looks the controller up by number and because the list reader supplies the time reference that
 * an update requires.
 */
#include "network1d/pid_controller.hpp"

#include <numeric>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/internal_helpers.hpp"
#include "core/text_file.hpp"
#include "network1d/border_fv_1d.hpp"
#include "network1d/internal_helpers.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"

namespace vorozo {

namespace {

using detail::checked_byte;
using detail::quoted_name;

// A read of one statement, its end of input as the file's error.
template <class... T>
void read_pid_record(ftn::ListReader& file, const std::string& path, const char* what,
                     T&... items) {
  if (!file.read(items...)) {
    throw FileContentError(path, file.line_number() + 1,
                           std::string("the file ends before ") + what);
  }
}

}  // namespace

// Gains, set point and the time reference stay as they are. An old time reference does not matter
// to the next update, since the first one after a reset makes no use of the time step.
void PID_CONTROLLER::init_pid_controller(std::optional<bool> window, std::optional<double> length,
                                         std::optional<std::int32_t> growth) {
  use_window = window.value_or(false);
  window_length = length.value_or(0.0);
  growth_step = growth.value_or(1000);
  previous_error = kNoPreviousError;
  integral = 0.0;
  if (!use_window) return;
  // Emplacing replaces lists that already exist, so errors from before the reset cannot enter the
  // new window.
  time_steps.emplace();
  errors.emplace();
}

// Everything is read into locals and stored only after the last read has passed. The integral, the
// previous error and the window lists are not touched; clearing them is the work of
// init_pid_controller.
void PID_CONTROLLER::read_pid_controller() {
  ftn::ListReader file = ftn::ListReader::from_file(file_name);
  std::int32_t k = 0;
  double point = 0.0, p = 0.0, i = 0.0, d = 0.0, length = 0.0;
  bool window = false;
  read_pid_record(file, file_name, "the controlled kind", k);
  const std::int8_t read_kind = checked_byte(k, "kind", file_name, file.line_number());
  read_pid_record(file, file_name, "the set point", point);
  read_pid_record(file, file_name, "Kp", p);
  read_pid_record(file, file_name, "Ki", i);
  read_pid_record(file, file_name, "Kd", d);
  read_pid_record(file, file_name, "the window flag", window);
  if (window) read_pid_record(file, file_name, "the window length", length);
  kind = read_kind;
  // A new allocation, so copies made from this controller earlier keep the old set point.
  set_point = std::make_shared<double>(point);
  kp = p;
  ki = i;
  kd = d;
  use_window = window;
  window_length = window ? length : 0.0;
}

void PID_CONTROLLER::write_pid_controller(std::string_view path) const {
  if (!set_point) {
    throw ArgumentError("write_pid_controller: controller " + std::to_string(id) +
                        " has no set point");
  }
  std::string text;
  text += ftn::list_record(static_cast<std::int32_t>(kind)) + "\n";
  text += ftn::list_record(*set_point) + "\n";
  text += ftn::list_record(kp) + "\n";
  text += ftn::list_record(ki) + "\n";
  text += ftn::list_record(kd) + "\n";
  text += ftn::list_record(use_window) + "\n";
  // Left out without a window, because the reader asks for a length only after a true flag.
  if (use_window) text += ftn::list_record(window_length) + "\n";
  write_text_file(path, text);
}

// For example, with kp 2, ki 0.5, kd 0, no window and a set point of 10, measuring 8 at time 0
// gives e = 2 and output 4. Measuring 9 at time 4 gives e = 1, adds 0.5 * 4 * (2 + 1) = 6 to the
// integral and returns 2 * 1 + 0.5 * 6 = 5.
double PID_CONTROLLER::compute_pid_controller(double measured, double time) {
  if (!set_point || !previous_time) {
    throw ArgumentError("compute_pid_controller: controller " + std::to_string(id) +
                        " has no set point or time reference");
  }
  const double e = *set_point - measured;
  const double dt = time - *previous_time;
  const bool first = previous_error == kNoPreviousError;
  double output = kp * e;
  // With ki at 0 neither the integral nor the window lists move, though the previous error and the
  // time still do.
  if (ki != 0.0) {
    if (use_window) {
      // Reading a controller file can set the flag without making the lists, so they are made here
      // when absent.
      if (!time_steps) time_steps.emplace();
      if (!errors) errors.emplace();
      const double length = std::max(window_length, 0.0);
      // The window test comes before this step joins it, so the window may
      // hold up to its length plus one step.
      while (errors->size() >= 2 &&
             std::accumulate(time_steps->begin(), time_steps->end(), 0.0) > length) {
        // Takes off exactly what was added for the oldest step, then drops that step and its
        // starting error together to keep the lists paired. With steps 4, 4, 4 and a length of 10,
        // the sum 12 loses one step and stops at 8.
        integral -= 0.5 * time_steps->front() * ((*errors)[0] + (*errors)[1]);
        time_steps->pop_front();
        errors->pop_front();
      }
      // The first update stores an error but no step, which is why errors runs one ahead of
      // time_steps.
      if (!first) {
        integral += 0.5 * dt * (previous_error + e);
        time_steps->push_back(dt);
      }
      errors->push_back(e);
    } else if (!first) {
      integral += 0.5 * dt * (previous_error + e);
    }
    output += ki * integral;
  }
  // dt is 0 when another copy on the same clock has already updated at this time; the derivative
  // is then left out rather than divided by zero.
  if (kd != 0.0 && dt > 0.0 && !first) output += kd * (e - previous_error) / dt;
  previous_error = e;
  *previous_time = time;
  return output;
}

std::vector<PidListEntry> read_pid_controller_entries(std::string_view file_name) {
  const std::string path(file_name);
  ftn::ListReader file = ftn::ListReader::from_file(path);
  std::int32_t n = 0;
  read_pid_record(file, path, "its controller count", n);
  std::vector<PidListEntry> entries;
  if (n < 1) return entries;
  // Tests the count before memory is reserved for it, at four characters an entry and one entry to
  // spare: with 40 characters left, at most 11 are accepted.
  if (n > static_cast<std::int64_t>(file.characters_left() / 4) + 1) {
    throw FileContentError(path, file.line_number(),
                           "announces " + std::to_string(n) + " controllers, more than it holds");
  }
  entries.resize(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t id = 0;
    PidListEntry& entry = entries[static_cast<std::size_t>(i)];
    if (!file.read(id, entry.file_name)) {
      throw FileContentError(
          path, file.line_number() + 1,
          "the file ends before controller " + std::to_string(i + 1) + " of " + std::to_string(n));
    }
    entry.id = checked_byte(id, "controller number", path, file.line_number());
  }
  return entries;
}

// The quotes keep a name with blanks in one piece, as list-directed reading ends an unquoted name
// at the first blank.
void write_pid_controller_entries(std::string_view file_name,
                                  const std::vector<PidListEntry>& entries) {
  std::string text = ftn::list_record(static_cast<std::int32_t>(entries.size())) + "\n";
  for (const PidListEntry& e : entries) {
    text +=
        ftn::list_record(static_cast<std::int32_t>(e.id)) + " " + quoted_name(e.file_name) + "\n";
  }
  write_text_file(file_name, text);
}

std::vector<PID_CONTROLLER> read_pid_controller_list(std::string_view file_name) {
  const std::vector<PidListEntry> entries = read_pid_controller_entries(file_name);
  std::vector<PID_CONTROLLER> controllers(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    PID_CONTROLLER& c = controllers[i];
    c.id = entries[i].id;
    c.file_name = entries[i].file_name;
    c.read_pid_controller();
    // The controller's own file holds no time, and compute_pid_controller refuses to run without
    // one. Each controller gets a separate clock.
    c.previous_time = std::make_shared<double>(0.0);
  }
  return controllers;
}

// ---- The mesh's controllers and a border's copy ----------------------------------------

void MESH_1D_FV::read_pid_controllers_1d_fv(std::string_view file_name) {
  // Assigned only after the complete list has been read, so an error leaves the mesh's former
  // controllers in place.
  pid_controllers = read_pid_controller_list(file_name);
  number_of_pid_controllers = static_cast<std::int32_t>(pid_controllers.size());
}

// The pointer leads into a vector that grows when another border gets its first controller, so
// fetch it again after such a call rather than keeping it. A negative index means the border has
// no controller.
PID_CONTROLLER* BORDER_FV_1D::pid_controller() const noexcept {
  if (mesh == nullptr || pid_index < 0 ||
      static_cast<std::size_t>(pid_index) >= mesh->border_pid_controllers.size())
    return nullptr;
  return &mesh->border_pid_controllers[static_cast<std::size_t>(pid_index)];
}

void BORDER_FV_1D::init_pid_border_fv_1d(std::int32_t number) {
  if (mesh == nullptr)
    throw ArgumentError("init_pid_border_fv_1d: " + describe_border() + " has no mesh");
  const PID_CONTROLLER* found = nullptr;
  for (const PID_CONTROLLER& c : mesh->pid_controllers) {
    // The search runs on after a match, so of several controllers with the same number the last
    // one counts.
    if (c.id == number) found = &c;
  }
  if (found == nullptr) {
    throw ArgumentError("init_pid_border_fv_1d: no PID controller numbered " +
                        std::to_string(number) + " for " + describe_border());
  }
  // Checked before anything is stored: a refusal leaves the border and the mesh's lists unchanged.
  if (found->kind == kPidWaterLevel &&
      (upstream_node == nullptr || bc_values().empty() || upstream_node->unknowns().empty() ||
       upstream_node->section_values().size() < 2)) {
    throw ArgumentError("init_pid_border_fv_1d: " + describe_border() +
                        " lacks the upstream cell or bc value its water-level controller sets");
  }
  // Copying the two shared pointers makes the copy follow the same set point and clock, whereas
  // its integral and window start fresh through init_pid_controller below.
  PID_CONTROLLER copy;
  copy.file_name = found->file_name;
  copy.id = found->id;
  copy.kind = found->kind;
  copy.set_point = found->set_point;
  copy.previous_time = found->previous_time;
  copy.kp = found->kp;
  copy.ki = found->ki;
  copy.kd = found->kd;
  copy.init_pid_controller(found->use_window, found->window_length);
  // A first controller is appended and its place remembered, index 2 when two exist already. A
  // later call overwrites that place, so the indices of other borders stay valid.
  if (pid_index < 0) {
    pid_index = static_cast<std::int32_t>(mesh->border_pid_controllers.size());
    mesh->border_pid_controllers.push_back(std::move(copy));
  } else {
    mesh->border_pid_controllers[static_cast<std::size_t>(pid_index)] = std::move(copy);
  }
  if (found->kind == kPidWaterLevel) {
    // The section values are brought up to date first, since the depth is taken from them. The
    // imposed level is depth plus bed level: 1.5 over a bed at 100 gives 101.5.
    upstream_node->compute_section_node_1d_fv(kLevelStart);
    bc_values()[0] =
        *upstream_node->section_values()[1] + upstream_node->unknowns()[0].previous_value;
  }
}

}  // namespace vorozo
