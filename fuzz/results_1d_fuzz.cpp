// seeds: fuzz/seeds/results_1d fuzz/seeds/results_1d_fuzz
// 1-D results: the input is three 16-bit little-endian lengths, then the
// header, the ".RA" and the ".RH" files of those lengths (each cut to what
// the input still holds), and the ".RQ" file as the rest. The first steps
// and one past the last are read; a set of few steps that reads is written,
// read back and compared with what was first read (nodes, step times, A, Q
// and H), and both writings give the same header bytes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "results/results_1d.hpp"

namespace {

using namespace vorozo;

// Beyond this many steps only the first and one past the last are read: each
// step opens every file, written and read.
constexpr std::int32_t kMostStepsWrittenBack = 256;

struct Step {
  double time = 0.0;
  std::vector<double> a, q, h;
};

struct River {
  QUOR_RESULTS_1D file;
  std::vector<Step> steps;
};

// The stem of a header file's path.
std::string stem_of(const std::string& head) {
  return head.substr(0, head.size() - std::strlen(".HEAD"));
}

void read_river(const std::string& head, River& river) {
  river.file.read_header_quor_results_1d(stem_of(head));
  const auto nodes = static_cast<std::size_t>(river.file.node_count);
  river.steps.assign(static_cast<std::size_t>(river.file.step_count), Step{});
  for (std::size_t n = 0; n < river.steps.size(); ++n) {
    Step& s = river.steps[n];
    s.a.resize(nodes);
    s.q.resize(nodes);
    s.h.resize(nodes);
    river.file.read_step_quor_results_1d(static_cast<std::int32_t>(n + 1), s.time, s.a, s.q, s.h);
  }
}

// What a model writes: nodes first, then each step's time and values. The
// reader gives no S, so S is written as 0.
void write_river(const std::string& head, River& river) {
  QUOR_RESULTS_1D out;
  const std::int32_t nodes = river.file.node_count;
  out.init_quor_results_1d(stem_of(head), nodes);
  out.create_files_quor_results_1d();
  out.write_nodes_quor_results_1d(
      std::span<const float>(river.file.node_data.data(), river.file.node_data.size()));
  for (std::size_t n = 0; n < river.steps.size(); ++n) {
    const Step& s = river.steps[n];
    for (std::int32_t i = 1; i <= nodes; ++i) {
      const auto k = static_cast<std::size_t>(i - 1);
      out.step_values(i, 1) = static_cast<float>(s.a[k]);
      out.step_values(i, 2) = static_cast<float>(s.h[k]);
      out.step_values(i, 3) = static_cast<float>(s.q[k]);
      out.step_values(i, 4) = 0.0f;
    }
    out.append_time_quor_results_1d(static_cast<std::int32_t>(n + 1), s.time);
    out.append_step_quor_results_1d();
  }
}

// Equal, sign of zero included; NaN equal to NaN.
bool same_value(double u, double v) {
  if (std::isnan(u)) return std::isnan(v);
  return u == v && std::signbit(u) == std::signbit(v);
}

bool same_values(const double* u, const double* v, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    if (!same_value(u[k], v[k])) return false;
  }
  return true;
}

bool same_river(const River& r, const River& s) {
  if (r.file.node_count != s.file.node_count || r.file.step_count != s.file.step_count ||
      r.steps.size() != s.steps.size() || r.file.node_data.size() != s.file.node_data.size())
    return false;
  for (std::size_t k = 0; k < r.file.node_data.size(); ++k) {
    if (!same_value(r.file.node_data.data()[k], s.file.node_data.data()[k])) return false;
  }
  const auto nodes = static_cast<std::size_t>(r.file.node_count);
  for (std::size_t n = 0; n < r.steps.size(); ++n) {
    const Step& u = r.steps[n];
    const Step& v = s.steps[n];
    if (!same_value(u.time, v.time) || !same_values(u.a.data(), v.a.data(), nodes) ||
        !same_values(u.q.data(), v.q.data(), nodes) || !same_values(u.h.data(), v.h.data(), nodes))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 6;
  if (size < at) return 0;
  std::array<std::string_view, 4> files;
  for (std::size_t f = 0; f < 3; ++f) {
    const std::size_t length = std::min<std::size_t>(data[2 * f] | data[2 * f + 1] << 8, size - at);
    files[f] = fuzz::bytes(data + at, length);
    at += length;
  }
  files[3] = fuzz::bytes(data + at, size - at);
  fuzz::clear_folder();
  const char* extensions[] = {".HEAD", ".RA", ".RH", ".RQ"};
  for (std::size_t f = 0; f < files.size(); ++f)
    fuzz::file_with(files[f], std::string("river") + extensions[f]);
  const std::string head = fuzz::folder().file("river.HEAD");

  fuzz::accept_errors([&] {
    QUOR_RESULTS_1D river;
    river.read_header_quor_results_1d(stem_of(head));
    const auto nodes = static_cast<std::size_t>(river.node_count);
    std::vector<double> a(nodes), q(nodes), h(nodes);
    double time = 0.0;
    for (std::int32_t n = 1; n <= std::min(river.step_count, 3); ++n) {
      river.read_step_quor_results_1d(n, time, a, q, h);
    }
    if (river.step_count < INT32_MAX) {
      river.read_step_quor_results_1d(river.step_count + 1, time, a, q, h);
      fuzz::check(time == 0.0, "a step past the last has a time");
    }
    if (river.step_count > kMostStepsWrittenBack) return;
    fuzz::check_read_back<River>(head, read_river, write_river, same_river, "a 1-D results set",
                                 ".HEAD");
  });
  return 0;
}
