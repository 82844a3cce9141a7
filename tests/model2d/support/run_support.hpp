// A simulation folder of a kind-20 model for the runs: a box of nx x ny
// computed cells (walls all round) inside a ring of inactive ones, its bed
// and depth as array files, and its options one value per line, the layout
// that carries the flag of the largest depths.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/fortran_format.hpp"
#include "core/text_file.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"
#include "support/test_support.hpp"

namespace vorozo::test {

struct RunOptions2D {
  std::int32_t max_iterations = 100000;
  double end_time = 10.0;
  double write_frequency = 1.0;
  std::int32_t write_type = 2;
  std::int8_t reconstruction = 2;
  std::int8_t choice = 4;
  std::int32_t extra_values = 1;
  double round_time = 0.0;
};

class RunFolder2D {
 public:
  TempDir dir;
  std::int32_t nx;
  std::int32_t ny;
  double dx;
  double dy;

  RunFolder2D(std::int32_t cells_x, std::int32_t cells_y, double size_x, double size_y)
      : nx(cells_x), ny(cells_y), dx(size_x), dy(size_y) {}

  std::string stem() const { return dir / "sim"; }
  // An array of the mesh's grid: f(i, j) on computed cell (i, j) from 1,
  // `ring` on the ring.
  void array(const std::string& extension,
             const std::function<float(std::int32_t, std::int32_t)>& f, float ring = -1.0F) const {
    HEADER_QUOR_GENERIC h;
    h.nbx = nx + 2;
    h.nby = ny + 2;
    h.dx = dx;
    h.dy = dy;
    QUOR_REAL_2D a;
    a.init_real_2d(h);
    for (std::int32_t j = 1; j <= ny + 2; ++j) {
      for (std::int32_t i = 1; i <= nx + 2; ++i) {
        const bool inside = i > 1 && j > 1 && i < nx + 2 && j < ny + 2;
        a.value(i, j) = inside ? f(i - 1, j - 1) : ring;
      }
    }
    a.write_file_array(stem() + extension);
  }
  void mask() const {
    array(
        ".nap", [](std::int32_t, std::int32_t) { return 1.0F; }, 0.0F);
  }
  // The options one value per line: the run's, then Heun's weights, the
  // Courant number 0.25, Manning, no cut cells, the flux choice and the
  // flag of the largest depths.
  void options(const RunOptions2D& o) const {
    std::string text;
    const auto line = [&](auto value) { text += ftn::list_record(value) + "\n"; };
    line(o.max_iterations);
    line(o.end_time);
    line(o.write_frequency);
    line(o.write_type);
    line(o.round_time);
    line(std::int32_t{o.reconstruction});
    line(std::int32_t{2});  // Runge-Kutta code: two stages
    line(0.5);
    line(0.25);
    line(20.0);
    line(std::int32_t{3});  // Manning
    line(std::int32_t{0});  // no cut cells
    line(std::int32_t{0});  // aggregation: the arrays are on the mesh's grid
    line(0.0);
    line(std::int32_t{0});
    line(std::int32_t{o.choice});
    line(0.1);
    line(1.0);
    line(o.extra_values);
    line(std::int32_t{0});
    line(std::int32_t{0});
    write_text_file(stem() + ".param", text);
  }
  // A dam break in the box: depth `left` on the left half, `right` on the
  // other, a flat bed at `bed`.
  void dam_break(double left, double right, double bed = 0.0) const {
    mask();
    array(".top", [&](std::int32_t, std::int32_t) { return static_cast<float>(bed); });
    array(".hbin", [&](std::int32_t i, std::int32_t) {
      return static_cast<float>(2 * i <= nx ? left : right);
    });
  }
  // A kind-20 model set up from the folder, on one thread.
  std::unique_ptr<MODEL_2D_FV> set_up() const {
    auto model = std::make_unique<MODEL_2D_FV>();
    model->model_kind = 20;
    model->step_threads = 1;
    model->set_simul_names(dir.path(), "sim");
    model->init_simul();
    model->verbose = false;
    return model;
  }
};

// The path of examples/run2d of this build; empty when it is not built.
inline std::string run2d_program() {
  std::vector<std::filesystem::path> candidates;
  if (const char* build = std::getenv("VOROZO_BUILD_DIR"); build != nullptr && *build != 0) {
    candidates.emplace_back(std::filesystem::path(build) / "examples" / "run2d");
  }
  candidates.push_back(std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
                       "examples" / "run2d");
  for (const auto& p : candidates) {
    if (std::filesystem::exists(p)) return p.string();
  }
  return {};
}

// Every level of every unknown of every node, in node order.
inline std::vector<double> run_state(const MODEL_2D_FV& model) {
  std::vector<double> s;
  for (const UNKNOWNS_NODE& u : model.node_unknowns()) {
    s.push_back(u.next_value);
    s.push_back(u.previous_value);
    s.push_back(u.estimation);
  }
  return s;
}

}  // namespace vorozo::test
