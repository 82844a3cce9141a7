// The model directory of the 1-D network benchmarks: one straight reach of
// n cells of dx m falling 100 - slope x, 5 m wide, Manning 0.03, 1 m deep,
// every cell at discharge q. The caller writes the boundary conditions.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "bench_support.hpp"
#include "core/console.hpp"
#include "core/text_file.hpp"

namespace vorozo::bench {

inline std::string exact_text(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// Writes "in.vecz", "in.width", "in.rough", "in.hini" and "in.qini" into dir.
inline void write_straight_reach(const TemporaryDirectory& dir, std::int32_t n, double dx,
                                 double slope, double q) {
  std::string skeleton = "0.0 0.0\n1\nreaches\n1\nreach\n" + std::to_string(n + 1) + "\n";
  for (std::int32_t i = 0; i <= n; ++i) {
    skeleton += exact_text(i * dx) + " 0.0 " + exact_text(100.0 - slope * i * dx) + "\n";
  }
  skeleton +=
      "0, 1, 0,#FALSE#,#FALSE#,#FALSE#,#FALSE#, 0,#FALSE#\n"
      "\"...\", 5, 0.0, 0.0,#FALSE#,#FALSE#,\"arial\", 10, 0,#FALSE#\n#TRUE#\n";
  write_text_file(dir.file("in.vecz"), skeleton);
  const auto per_segment = [&](const std::string& name, double value) {
    std::string text = std::to_string(n) + "\n";
    for (std::int32_t s = 1; s <= n; ++s) {
      text += "1 1 " + std::to_string(s) + " " + exact_text(value) + "\n";
    }
    write_text_file(dir.file(name), text);
  };
  per_segment("in.width", 5.0);
  per_segment("in.rough", 0.03);
  per_segment("in.hini", 1.0);
  per_segment("in.qini", q);
}

// The time-loop benchmarks' network on n cells of 2 m of that reach, slope
// 5e-4, 2 m3/s entering upstream and a level of 1 m downstream, set up
// quietly and ready to step, without the loop's extra work and counters.
template <class Network>
void set_up_straight_reach(Network& net, const TemporaryDirectory& dir, std::int32_t n) {
  write_straight_reach(dir, n, 2.0, 0.0005, 2.0);
  write_text_file(dir.file("in.cl"), "2\n1 1 1 3 2.0\n1 1 -1 1 1.0\n");
  net.set_simul_names(dir.path(), "in");
  net.model_kind = 1;
  QuietConsole quiet;
  const ScopedConsole use_console(quiet);
  net.init_simul();
  net.verbose = false;
  net.loop_flags.extra_work = false;
  net.loop_flags.time_counter = false;
  net.end_time = 1e12;
  net.prepare_time_loop();
}

}  // namespace vorozo::bench
