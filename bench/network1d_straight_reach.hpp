// The model directory of the 1-D network benchmarks: one straight reach of
// n cells of dx m falling 100 - slope x, 5 m wide, Manning 0.03, 1 m deep,
// every cell at discharge q. The caller writes the boundary conditions.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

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

}  // namespace vorozo::bench
