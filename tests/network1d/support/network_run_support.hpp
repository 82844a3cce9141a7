// The network run from a model directory the tests write: a skeleton of
// straight polylines, per-segment files, the set-up, and the check that
// the computed lists agree with what their members hold.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/text_file.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "support/test_support.hpp"

namespace vorozo::run_support {

inline constexpr double kG = 9.81;

struct Point3 {
  double x, y, z;
};
using Line = std::vector<Point3>;

inline std::string real_text(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// One zone of polylines as a vector file.
inline std::string skeleton_text(const std::vector<Line>& lines) {
  std::string t = "0.0 0.0\n1\nreaches\n" + std::to_string(lines.size()) + "\n";
  for (const Line& line : lines) {
    t += "reach\n" + std::to_string(line.size()) + "\n";
    for (const Point3& p : line) {
      t += real_text(p.x) + " " + real_text(p.y) + " " + real_text(p.z) + "\n";
    }
    t += "0, 1, 0,#FALSE#,#FALSE#,#FALSE#,#FALSE#, 0,#FALSE#\n";
    t += "\"...\", 5, 0.0, 0.0,#FALSE#,#FALSE#,\"arial\", 10, 0,#FALSE#\n";
    t += "#TRUE#\n";
  }
  return t;
}

// A per-segment file: value(vector, segment) for every segment of zone 1.
inline std::string segment_file(const std::vector<Line>& lines,
                                const std::function<double(std::size_t, std::size_t)>& value) {
  std::string body;
  std::size_t n = 0;
  for (std::size_t v = 0; v < lines.size(); ++v) {
    for (std::size_t s = 0; s + 1 < lines[v].size(); ++s, ++n) {
      body += "1 " + std::to_string(v + 1) + " " + std::to_string(s + 1) + " " +
              real_text(value(v, s)) + "\n";
    }
  }
  return std::to_string(n) + "\n" + body;
}

template <class Network = NETWORK_1D_FV_PW>
struct ModelOf {
  test::TempDir dir;
  std::vector<Line> lines;
  Network net;

  // A rectangular section needs its width: 1 m unless a test writes its own.
  explicit ModelOf(std::vector<Line> skeleton) : lines(std::move(skeleton)) {
    write("in.vecz", skeleton_text(lines));
    per_segment("in.width", [](std::size_t, std::size_t) { return 1.0; });
  }
  void write(const std::string& name, const std::string& text) const {
    write_text_file(dir / name, text);
  }
  void per_segment(const std::string& name,
                   const std::function<double(std::size_t, std::size_t)>& value) const {
    write(name, segment_file(lines, value));
  }
  void set_up() {
    net.set_simul_names(dir.path(), "in");
    net.model_kind = 1;
    net.init_simul();
    net.loop_flags.extra_work = false;
    net.loop_flags.time_counter = false;
    net.end_time = 1e12;
    net.prepare_time_loop();  // the first state: current values from the start
  }
  void stages(std::int32_t s) {
    net.rk_stages = s;
    if (s == 1) net.rk_coefficients = {1.0};
    if (s == 2) net.rk_coefficients = {0.3, 0.7};
    if (s == 3) net.rk_coefficients = {-0.432, 0.82, 0.612};
  }
  void step() {
    net.compute_dt();
    net.advance_one_time_step();
  }
  NODE_1D_FV& cell(std::size_t vector, std::size_t segment) const {
    const VECTOR& v = *net.skeleton.zones(1)->vectors(static_cast<std::int32_t>(vector + 1));
    const SEGMENT_PTR* s = v.first();
    for (std::size_t k = 0; k < segment; ++k) s = s->next;
    return *net.nodes[static_cast<std::size_t>(s->alt_index - 1)];
  }
  BORDER_FV_1D& end_border(std::size_t vector, bool first) const {
    const VECTOR& v = *net.skeleton.zones(1)->vectors(static_cast<std::int32_t>(vector + 1));
    return *net.borders[static_cast<std::size_t>((first ? v.first() : v.last())->vertex->id - 1)];
  }
  double volume() const {
    double sum = 0.0;
    for (const NODE_1D_FV* c : net.nodes) sum += c->unknowns()[1].previous_value * c->length;
    return sum;
  }
};
using Model = ModelOf<>;

// The computed lists agree with what their members hold: positions and
// list indices, flags, and segment counters that add up to the counts.
inline void expect_lists_agree(const NETWORK_1D_FV_PW& net) {
  const auto cells = net.computed_nodes.in_use();
  for (std::size_t p = 0; p < cells.size(); ++p) {
    ASSERT_EQ(cells[p]->list_index, static_cast<std::int32_t>(p + 1));
    ASSERT_TRUE(cells[p]->counted);
  }
  const auto listed = net.computed_borders.in_use();
  for (std::size_t p = 0; p < listed.size(); ++p) {
    ASSERT_EQ(listed[p]->computed_position, static_cast<std::int32_t>(p + 1));
  }
  EXPECT_EQ(net.number_of_rhs_nodes + net.computed_nodes_infiltration, net.computed_nodes.count);
  EXPECT_EQ(net.number_of_cfl_nodes + net.computed_nodes_wetted, net.number_of_rhs_nodes);
  EXPECT_EQ(net.computed_borders_inner + net.computed_borders_wetted + net.computed_borders_front +
                net.computed_borders_end,
            net.computed_borders.count);
  EXPECT_EQ(net.replaced_borders.count, 0);
  // Every cell flagged computed is listed, and nothing listed or linked is
  // a border given back to the storage.
  std::int32_t flagged = 0;
  for (const NODE_1D_FV* c : net.nodes) {
    flagged += c->counted ? 1 : 0;
    EXPECT_FALSE(net.border_given_back_1d_fv(c->upstream_border)) << c->describe_cell();
    EXPECT_FALSE(net.border_given_back_1d_fv(c->downstream_border)) << c->describe_cell();
  }
  EXPECT_EQ(flagged, net.computed_nodes.count);
  for (const BORDER_FV_1D* b : listed) {
    ASSERT_FALSE(net.border_given_back_1d_fv(b)) << b->describe_border();
  }
}

inline double area(const NODE_1D_FV& c) {
  return c.unknowns()[1].previous_value;
}
inline double discharge(const NODE_1D_FV& c) {
  return c.unknowns()[2].previous_value;
}
inline double bed(const NODE_1D_FV& c) {
  return c.unknowns()[0].previous_value;
}

// A straight reach along x, n cells of length dx, bed z(x).
inline Line reach(std::int32_t n, double dx, const std::function<double(double)>& z) {
  Line line;
  for (std::int32_t i = 0; i <= n; ++i) line.push_back({i * dx, 0.0, z(i * dx)});
  return line;
}

}  // namespace vorozo::run_support
