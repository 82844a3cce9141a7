// The synthetic dendritic catchment of the hydrology benchmarks: on a square
// of side s, the cells with an odd i or an odd j are river cells, joined by a
// random breadth-first spanning tree grown from the outlet in a corner (so a
// river cell has up to three river cells above it and the network branches
// everywhere); each remaining cell (both indices even) is a hillslope cell
// draining into one of its four river neighbours at random. The outlet
// drains into a border cell of a row below. Every river cell lists all river
// cells above it, so the lists hold the sum of the river cells' depths:
// about n s / 2 entries, n^1.5 for a square.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "core/text_file.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/sub_basin.hpp"

namespace vorozo::bench {

struct DendriticNetwork {
  TemporaryDirectory dir{"vorozo-bench-"};
  std::unique_ptr<DRAINAGE_BASIN> grid;
  std::int64_t rivers = 0;
  std::int64_t hills = 0;
  std::int64_t upstream_entries = 0;
  // By table entry (from 0): class code, downstream entry (-1 none), area,
  // river cells' distance from the outlet in cells (-1 elsewhere).
  std::vector<std::int32_t> code;
  std::vector<std::int32_t> down;
  std::vector<double> area;
  std::vector<std::int32_t> depth;
};

// The network with its sub-basin set: the set goes before the grid it
// points at.
template <class Set>
struct DendriticCatchment : DendriticNetwork {
  Set set;
};

inline std::int32_t dendritic_side_for(std::int32_t rivers) {
  std::int32_t s = 2;
  while (s * s - (s / 2) * (s / 2) < rivers) ++s;
  return s;
}

// Builds a network of about `target` river cells of size `cell` m into
// `net`, the downstream links set on the grid's nodes and the set's node
// lists filled.
inline void build_dendritic_network(std::int32_t target, double cell, SUB_BASIN& set,
                                    DendriticNetwork& net) {
  const std::int32_t s = dendritic_side_for(target);
  auto grid = std::make_unique<DRAINAGE_BASIN>();
  grid->nx = s;
  grid->ny = s + 1;
  grid->dx = grid->dy = cell;
  grid->simulation_stem = net.dir.file("net");
  grid->active_mask.allocate(grid->nx, grid->ny);
  grid->active_view_2d.associate(grid->active_mask);
  for (std::int32_t i = 1; i <= grid->nx; ++i)
    for (std::int32_t j = 1; j <= grid->ny; ++j) grid->active_mask(i, j) = 1;
  grid->allocate_nodes_mesh_2d();
  grid->create_nodes_mesh_2d_fd();
  grid->for_all_nodes_mesh_2d_fd(10, 4);
  const auto at = [&grid](std::int32_t i, std::int32_t j) {
    return as_node_2d_fd_basin(grid->node_of_cell(i, j));
  };
  const auto n = static_cast<std::size_t>(grid->node_count);
  net.code.assign(n, 0);
  net.down.assign(n, -1);
  net.area.assign(n, 0.0);
  const auto entry = [](const NODE_2D_FD* p) {
    return static_cast<std::size_t>(p->position_number - 1);
  };
  // Network rows j = 2..s+1 hold local rows 1..s.
  const auto is_river = [s](std::int32_t i, std::int32_t jj) {
    return i >= 1 && i <= s && jj >= 1 && jj <= s && (i % 2 == 1 || jj % 2 == 1);
  };
  std::mt19937 random(2026);
  std::vector<std::int32_t> depth(n, -1);
  std::vector<std::size_t> bfs;
  std::deque<std::pair<std::int32_t, std::int32_t>> queue{{1, 1}};
  const std::size_t outlet = entry(at(1, 2));
  depth[outlet] = 0;
  net.down[outlet] = static_cast<std::int32_t>(entry(at(1, 1)));
  net.code[entry(at(1, 1))] = 10;
  std::array<std::pair<std::int32_t, std::int32_t>, 4> steps{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
  while (!queue.empty()) {
    const auto [i, jj] = queue.front();
    queue.pop_front();
    const std::size_t c = entry(at(i, jj + 1));
    bfs.push_back(c);
    net.code[c] = 2;
    std::shuffle(steps.begin(), steps.end(), random);
    for (const auto& [di, dj] : steps) {
      if (!is_river(i + di, jj + dj)) continue;
      const std::size_t u = entry(at(i + di, jj + dj + 1));
      if (depth[u] >= 0) continue;
      depth[u] = depth[c] + 1;
      net.down[u] = static_cast<std::int32_t>(c);
      queue.emplace_back(i + di, jj + dj);
    }
  }
  for (const std::size_t c : bfs) {
    if (c != outlet) ++net.code[static_cast<std::size_t>(net.down[c])];
    net.upstream_entries += depth[c];
  }
  net.rivers = static_cast<std::int64_t>(bfs.size());
  for (std::int32_t i = 2; i <= s; i += 2) {
    for (std::int32_t jj = 2; jj <= s; jj += 2) {
      const std::size_t c = entry(at(i, jj + 1));
      std::array<std::pair<std::int32_t, std::int32_t>, 4> to{
          {{i + 1, jj}, {i - 1, jj}, {i, jj + 1}, {i, jj - 1}}};
      std::shuffle(to.begin(), to.end(), random);
      const auto r = *std::find_if(to.begin(), to.end(),
                                   [&](const auto& t) { return is_river(t.first, t.second); });
      net.code[c] = 1;
      net.down[c] = static_cast<std::int32_t>(entry(at(r.first, r.second + 1)));
      net.area[c] = 1.0;
      net.area[static_cast<std::size_t>(net.down[c])] += 1.0;
      ++net.hills;
    }
  }
  for (auto k = bfs.rbegin(); k != bfs.rend(); ++k) {
    net.area[*k] += 1.0;
    if (*k != outlet) net.area[static_cast<std::size_t>(net.down[*k])] += net.area[*k];
  }
  const double cell_km2 = cell * cell / 1e6;
  for (double& a : net.area) a *= cell_km2;
  for (std::int32_t k = 1; k <= grid->node_count; ++k) {
    NODE_2D_FD_BASIN* p = grid->basin_node(k);
    p->integer_values()[0] = net.code[static_cast<std::size_t>(k - 1)];
    p->real_values()[4] = net.area[static_cast<std::size_t>(k - 1)];
    grid->node_order.push_back(k);
  }
  set.drainage_basin = grid.get();
  set.fill_node_lists_sub_basin();
  for (std::int32_t k = 1; k <= grid->node_count; ++k) {
    const std::int32_t d = net.down[static_cast<std::size_t>(k - 1)];
    grid->basin_node(k)->set_downstream(d < 0 ? nullptr : grid->basin_node(d + 1));
  }
  set.outlet_node = grid->basin_node(static_cast<std::int32_t>(outlet) + 1);
  net.depth = std::move(depth);
  net.grid = std::move(grid);
}

}  // namespace vorozo::bench
