// A lake with an island that the cut-cell mesher cuts from polygons (cut
// cells, a small one merged, sides in pieces), set up from its files as a
// run sets it up.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/grid_header.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "model2d/model_2d_fv.hpp"
#include "parameters/param_set.hpp"
#include "support/test_support.hpp"

namespace vorozo::test {

inline constexpr std::int32_t kIslandCellsX = 12;
inline constexpr std::int32_t kIslandCellsY = 9;

inline void write_island_grid(const std::string& path,
                              const std::function<float(double, double)>& f, float ring) {
  HEADER_QUOR_GENERIC h;
  h.nbx = kIslandCellsX + 2;
  h.nby = kIslandCellsY + 2;
  h.dx = 1.0;
  h.dy = 1.0;
  QUOR_REAL_2D a;
  a.init_real_2d(h);
  for (std::int32_t j = 1; j <= h.nby; ++j) {
    for (std::int32_t i = 1; i <= h.nbx; ++i) {
      const bool inside = i > 1 && j > 1 && i < h.nbx && j < h.nby;
      a.value(i, j) = inside ? f(i - 0.5, j - 0.5) : ring;
    }
  }
  a.write_file_array(path);
}

inline std::shared_ptr<VECTOR> island_ring(const std::vector<std::pair<double, double>>& points) {
  auto v = std::make_shared<VECTOR>();
  for (const auto& [x, y] : points) v->add_vertex_xyz_vector(x, y);
  v->close_vector();
  return v;
}

// The folder of a lake of level `level` over bed(x, y), an island (an
// irregular octagon crossing cell sides at several places) cut from it, and
// the options of a kind-20 run with polygon cut cells, merging on, changed
// by `options` where given.
struct IslandLake {
  test::TempDir dir;
  std::string stem() const { return dir / "sim"; }

  IslandLake(double impervious, const std::function<double(double, double)>& bed,
             const std::function<double(double, double)>& level,
             const std::function<void(MODEL_2D_FV&)>& options = {}) {
    write_island_grid(
        stem() + ".nap", [](double, double) { return 1.0F; }, 0.0F);
    write_island_grid(
        stem() + ".top", [&](double x, double y) { return static_cast<float>(bed(x, y)); }, -1.0F);
    write_island_grid(
        stem() + ".hbin",
        [&](double x, double y) { return static_cast<float>(level(x, y) - bed(x, y)); }, -1.0F);
    // The outline (whose inside stays open) on the edge of the domain,
    // then the island.
    auto zone = std::make_shared<ZONE>();
    zone->vectors.add_to_list_of_vector(island_ring({{1, 1}, {13, 1}, {13, 10}, {1, 10}}));
    zone->vectors.add_to_list_of_vector(island_ring({{5.3, 3.6},
                                                     {7.2, 3.45},
                                                     {8.7, 4.9},
                                                     {8.55, 6.3},
                                                     {7.4, 7.75},
                                                     {5.8, 7.6},
                                                     {4.35, 6.2},
                                                     {4.6, 4.7}}));
    ZONES zones;
    zones.zones.add_to_list_of_zone(zone);
    zones.write_zones(dir / "cutcell.vec");
    MODEL_2D_FV defaults;
    defaults.simulation_stem = dir / "options";
    defaults.default_parameters_2d_fv();
    defaults.cutcell_node_method = 2;
    defaults.cutcell_border_method = 0;
    defaults.minimum_porosity = 0.3;
    defaults.cutcell_merge = 1;
    defaults.impervious_treatment = impervious;
    if (options) options(defaults);
    DYNAMIC_LIST_OF_GROUP set;
    defaults.parameters_catalogue_2d_fv(set);
    std::filesystem::rename(dir / "options.param.default", stem() + ".param");
  }
  std::unique_ptr<MODEL_2D_FV> set_up() const {
    auto model = std::make_unique<MODEL_2D_FV>();
    model->model_kind = 20;
    model->step_threads = 1;
    model->set_simul_names(dir.path(), "sim");
    model->first_state_done = true;
    model->init_simul();
    return model;
  }
};

}  // namespace vorozo::test
