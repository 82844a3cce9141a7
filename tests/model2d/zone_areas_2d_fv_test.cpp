// A zone shared by the area of its cells, on a model set up from its files:
// the cells of a cell list take the zone's discharge in proportion to their
// open areas, cut or merged cells included, so that the zone adds what its
// series gives, not more and not less.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/console.hpp"
#include "core/text_file.hpp"
#include "mesh/nodes.hpp"
#include "mesh/zones/infiltration_zone.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/support/cut_mesh_support.hpp"
#include "model2d/support/run_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

double stored(const MODEL_2D_FV& m) {
  double v = 0.0;
  for (const NODE_2D_FV* n : m.computed_nodes.in_use()) {
    v += n->open_area * n->unknowns()[1].previous_value;
  }
  return v;
}

// Zone 1: a rate per unit area r(t) = r0 + r1 t over the cells of `cells`
// (grid indices), given as the discharge r(t) A, A their open area. The
// run's stored volume grows by the integral of that discharge.
void check_zone_volume(MODEL_2D_FV& m, const std::string& folder,
                       const std::vector<std::pair<std::int32_t, std::int32_t>>& cells) {
  double area = 0.0;
  std::string list = std::to_string(cells.size()) + "\n";
  for (const auto& [i, j] : cells) {
    list += std::to_string(i) + " " + std::to_string(j) + " 0 1\n";
    area += m.all_nodes[static_cast<std::size_t>(m.node_at_ij_2d_fv(i, j) - 1)]->open_area;
  }
  ASSERT_GT(area, 0.0);
  const double r0 = 2e-3, r1 = 3e-5, end = 1e4;
  write_text_file(folder + "/zone_cells.txt", list);
  std::ostringstream table;
  table.precision(17);
  table << "1\n0 " << r0 * area << "\n" << end << " " << (r0 + r1 * end) * area << "\n";
  write_text_file(folder + "/zone.fil", table.str());
  auto zones = std::make_unique<INFILTRATION_ZONES>();
  zones->read_infiltration_zones(folder + "/zone.fil", folder + "/zone_cells.txt", m, 1, {}, {},
                                 GEOMETRY_INFILTRATION_ZONE::kCellList);
  ASSERT_EQ(zones->nb_zones, 1);
  m.infiltration_zones = std::move(zones);

  m.initialise_firststep_mesh_gen();
  const double v0 = stored(m);
  m.end_time = 1e30;
  for (std::int32_t k = 0; k < 200; ++k) {
    m.compute_dt();
    m.iterate_onlyone_step_2d_fv();
    m.current_time += m.dt;
    ++m.iteration;
  }
  const double t = m.current_time;
  ASSERT_GT(t, 0.0);
  ASSERT_LT(t, end);
  const double added = (r0 * t + 0.5 * r1 * t * t) * area;
  EXPECT_NEAR(stored(m) - v0 - m.booked_fix_volume, added, 1e-12 * added);
}

TEST(ZoneAreas2DFV, AZoneSharedByAreaAddsItsDischargeOnWholeCells) {
  RecordingConsole quiet;
  const ScopedConsole scope(quiet);
  test::RunFolder2D f(8, 6, 2.0, 1.5);
  f.options(test::RunOptions2D{});
  f.mask();
  f.array(".top", [](std::int32_t i, std::int32_t) { return 0.01F * static_cast<float>(i); });
  f.array(".hbin", [](std::int32_t, std::int32_t) { return 0.05F; });
  const std::unique_ptr<MODEL_2D_FV> m = f.set_up();
  // Computed cell (i, j) is grid cell (i + 1, j + 1).
  check_zone_volume(*m, f.dir.path(), {{3, 3}, {4, 3}, {5, 4}, {8, 7}, {2, 2}});
}

TEST(ZoneAreas2DFV, AZoneSharedByAreaAddsItsDischargeOnCutAndMergedCells) {
  RecordingConsole quiet;
  const ScopedConsole scope(quiet);
  test::IslandLake lake(
      1.0, [](double, double) { return 0.0; }, [](double, double) { return 0.1; });
  const std::unique_ptr<MODEL_2D_FV> m = lake.set_up();
  ASSERT_GT(m->small_cut_cell_nodes.count, 0);
  // Every cell of rows 4 to 8 (y from 3 to 8): full, cut, merged into a
  // neighbour and inside the island.
  std::vector<std::pair<std::int32_t, std::int32_t>> cells;
  std::set<std::string> kinds;
  for (std::int32_t j = 4; j <= 8; ++j) {
    for (std::int32_t i = 2; i <= test::kIslandCellsX + 1; ++i) {
      const std::int32_t n = m->node_at_ij_2d_fv(i, j);
      if (n < 1) continue;
      const NODE_2D_FV& node = *m->all_nodes[static_cast<std::size_t>(n - 1)];
      kinds.insert(node.open_area == 0.0 ? "closed" : node.cut_cell ? "cut" : "whole");
      cells.emplace_back(i, j);
    }
  }
  EXPECT_EQ(kinds.size(), 3U);
  check_zone_volume(*m, lake.dir.path(), cells);
}

}  // namespace
}  // namespace vorozo
