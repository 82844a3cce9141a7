// seeds: tests/data/network1d/gate.pid tests/data/network1d/model.PIDs
// A controller file (the input's first byte even) or the entries of a
// controller list (no controller file opened): only the library's errors
// may leave, and what is read is written and read back the same.
#include <cmath>

#include "fuzz_support.hpp"
#include "network1d/pid_controller.hpp"

namespace {

bool same_pid_real(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const bool list = size > 0 && (data[0] & 1) != 0;
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "model.pid");
  fuzz::accept_errors([&] {
    if (list) {
      fuzz::check_read_back<std::vector<PidListEntry>>(
          path,
          [](const std::string& from, std::vector<PidListEntry>& e) {
            e = read_pid_controller_entries(from);
          },
          [](const std::string& to, const std::vector<PidListEntry>& e) {
            write_pid_controller_entries(to, e);
          },
          [](const std::vector<PidListEntry>& a, const std::vector<PidListEntry>& b) {
            return a == b;
          },
          "controller list");
      return;
    }
    fuzz::check_read_back<PID_CONTROLLER>(
        path,
        [](const std::string& from, PID_CONTROLLER& c) {
          c.file_name = from;
          c.read_pid_controller();
        },
        [](const std::string& to, const PID_CONTROLLER& c) { c.write_pid_controller(to); },
        [](const PID_CONTROLLER& a, const PID_CONTROLLER& b) {
          return a.kind == b.kind && same_pid_real(*a.set_point, *b.set_point) &&
                 same_pid_real(a.kp, b.kp) && same_pid_real(a.ki, b.ki) &&
                 same_pid_real(a.kd, b.kd) && a.use_window == b.use_window &&
                 same_pid_real(a.window_length, b.window_length);
        },
        "controller");
  });
  return 0;
}
