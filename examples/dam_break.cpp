// Writes the results of a dam break over a dry bed as a 2D model stores
// them: the analytic (Ritter) solution in a flat frictionless channel, on a
// grid of three blocks, at a few times. Also writes the maximum depth over
// those times as an array file. Everything goes through the library's own
// writers.
//
//   dam_break <output folder>
//
// The folder receives the results set "simul" (simul.HEAD, .RCSR, .RH, .RUH,
// .RVH) and the array file "max_depth.bin" with its header "max_depth.bin.txt".
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "results/results_set.hpp"

namespace {

constexpr double g = 9.81;
constexpr double h0 = 2.0;            // depth behind the dam, m
constexpr double dam_x = 250.0;       // dam position, local x, m
constexpr double cell = 2.0;          // cell size, m
constexpr int block_nbx = 100;        // cells along x of each block
constexpr int nby = 20;               // cells across the channel
constexpr int nb_blocks = 3;          // blocks side by side along x
constexpr double world_x = 152000.0;  // translation to world coordinates
constexpr double world_y = 118000.0;
constexpr std::array<double, 5> times = {0.0, 7.5, 15.0, 22.5, 30.0};  // s

// Depth and velocity of the dry-bed dam break at distance x from the dam.
struct State {
  double h;
  double u;
};

State ritter(double x, double t) {
  const double c0 = std::sqrt(g * h0);
  if (t <= 0.0) return {x < 0.0 ? h0 : 0.0, 0.0};
  const double s = x / t;
  if (s <= -c0) return {h0, 0.0};
  if (s >= 2.0 * c0) return {0.0, 0.0};
  const double c = (2.0 * c0 - s) / 3.0;
  return {c * c / g, 2.0 / 3.0 * (s + c0)};
}

void write(const std::string& folder) {
  vorozo::QUOR_RESULTS set;
  set.init_quor_results(folder + "/simul", nb_blocks, std::array<double, 2>{world_x, world_y}, 4);
  set.allocate_blocks_quor_results(1000, 1000);
  for (int k = 1; k <= nb_blocks; ++k)
    set.block(k).set_geometry_quor_result_block(
        block_nbx, nby, static_cast<float>(cell), static_cast<float>(cell),
        static_cast<float>((k - 1) * block_nbx * cell), 0.0f);
  set.write_header_quor_results();
  set.create_result_files_quor_results();

  const int nbx_total = nb_blocks * block_nbx;
  std::vector<float> max_depth(static_cast<std::size_t>(nbx_total) * nby, 0.0f);
  std::vector<std::int32_t> rows;
  std::vector<std::int32_t> pointers;
  std::vector<double> h, qx, qy;
  for (std::size_t n = 0; n < times.size(); ++n) {
    const double t = times[n];
    set.step_record.write_quor_one_result(static_cast<std::int32_t>(n + 1), t);
    for (int k = 1; k <= nb_blocks; ++k) {
      vorozo::QUOR_RESULT_BLOCK& b = set.block(k);
      rows.clear();
      pointers.assign(1, 1);
      h.clear();
      qx.clear();
      qy.clear();
      // only wet cells are stored, column by column
      for (int j = 1; j <= nby; ++j) {
        for (int i = 1; i <= block_nbx; ++i) {
          const double x = b.ox + (i - 0.5) * cell;
          const State s = ritter(x - dam_x, t);
          if (s.h <= 0.0) continue;
          rows.push_back(i);
          h.push_back(s.h);
          qx.push_back(s.h * s.u);
          qy.push_back(0.0);
          float& m = max_depth[static_cast<std::size_t>(j - 1) * nbx_total + (k - 1) * block_nbx +
                               (i - 1)];
          m = std::max(m, static_cast<float>(s.h));
        }
        pointers.push_back(static_cast<std::int32_t>(rows.size()) + 1);
      }
      const auto v = static_cast<std::int32_t>(rows.size());
      b.write_step_quor_result_block(rows, pointers, h, qx, qy);
    }
  }

  vorozo::QUOR_REAL_2D array;
  array.set_header_values_array(vorozo::type_code_real_2d, nbx_total, nby, cell, cell, 0.0, 0.0,
                                world_x, world_y);
  array.allocate_data_array();
  std::copy(max_depth.begin(), max_depth.end(), array.values.begin());
  array.write_file_array(folder + "/max_depth.bin");

  std::printf("dam break over a dry bed: %d blocks of %d x %d cells of %g m, %zu steps\n",
              nb_blocks, block_nbx, nby, cell, times.size());
  std::printf("written: %s/simul.HEAD (.RCSR, .RH, .RUH, .RVH) and %s/max_depth.bin\n",
              folder.c_str(), folder.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dam_break <output folder>\n");
    return 2;
  }
  try {
    std::filesystem::create_directories(argv[1]);
    write(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dam_break: %s\n", e.what());
    return 1;
  }
  return 0;
}
