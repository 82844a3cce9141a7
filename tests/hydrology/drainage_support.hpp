// Drainage grids for the tests: built from a mask, given elevations and
// linked as a set-up links them, and a plain transcription of the flux
// over the nodes themselves that the grid's sweeps must match bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "core/console.hpp"
#include "hydrology/drainage_basin.hpp"

namespace vorozo::test {

// nx x ny cells of dx x dy from (x0, y0), active where mask says so,
// meshed, each node with its 10 real and 4 integer values.
inline std::unique_ptr<DRAINAGE_BASIN> drainage_grid(std::int32_t nx, std::int32_t ny, double dx,
                                                     double dy,
                                                     const std::function<bool(int, int)>& mask,
                                                     double x0 = 0.0, double y0 = 0.0) {
  auto grid = std::make_unique<DRAINAGE_BASIN>();
  grid->nx = nx;
  grid->ny = ny;
  grid->dx = dx;
  grid->dy = dy;
  grid->origin.init_vertex(x0, y0);
  grid->active_mask.allocate(nx, ny);
  grid->active_view_2d.associate(grid->active_mask);
  for (int i = 1; i <= nx; ++i) {
    for (int j = 1; j <= ny; ++j) grid->active_mask(i, j) = mask(i, j) ? 1 : 0;
  }
  grid->allocate_nodes_mesh_2d();
  {
    RecordingConsole quiet;  // the mesher's line
    ScopedConsole use(quiet);
    grid->create_nodes_mesh_2d_fd();
  }
  grid->for_all_nodes_mesh_2d_fd(10, 4);
  return grid;
}

// Every cell active.
inline bool all_cells(int, int) {
  return true;
}

// The cells of [first, last] x [first, last], a frame of inactive cells
// around them in a grid of last + 1 cells a side.
inline std::function<bool(int, int)> block(int first, int last) {
  return [first, last](int i, int j) { return i >= first && i <= last && j >= first && j <= last; };
}

inline void set_elevations(DRAINAGE_BASIN& grid, const std::function<double(int, int)>& z) {
  for (std::int32_t k = 1; k <= grid.node_count; ++k) {
    NODE_2D_FD& p = *grid.node(k);
    p.real_values()[0] = z(p.index_i, p.index_j);
  }
}

// The diagonals of every node, then the downstream link of every node.
inline void link_nodes(DRAINAGE_BASIN& grid, std::optional<std::int32_t> directions = {}) {
  for (std::int32_t k = 1; k <= grid.node_count; ++k) {
    grid.basin_node(k)->find_neighbours_node_2d_fd_basin();
  }
  for (std::int32_t k = 1; k <= grid.node_count; ++k) {
    grid.basin_node(k)->link_downstream_node_2d_fd_basin(directions);
  }
}

// Links, limitation and node order: what a set-up runs before the flux.
inline void prepare_flux(DRAINAGE_BASIN& grid, std::optional<std::int32_t> directions = {}) {
  link_nodes(grid, directions);
  RecordingConsole quiet;  // the limitation's line
  ScopedConsole use(quiet);
  grid.limit_local_exchanges_drainage_basin();
  grid.sort_nodes_drainage_basin();
}

inline NODE_2D_FD_BASIN& node_at(const DRAINAGE_BASIN& grid, std::int32_t i, std::int32_t j) {
  NODE_2D_FD* p = grid.node_of_cell(i, j);
  if (p == nullptr) ADD_FAILURE() << "no node at (" << i << ", " << j << ")";
  return *as_node_2d_fd_basin(p);
}

// Random elevations over a slope toward the south-west, with a few pits
// dug well below their neighbours.
inline std::function<double(int, int)> random_terrain(std::uint32_t seed, int pits = 3) {
  auto noise = std::make_shared<std::vector<double>>();
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  noise->resize(100000);
  for (double& v : *noise) v = u(random);
  auto pit_cells = std::make_shared<std::vector<std::pair<int, int>>>();
  std::uniform_int_distribution<int> cell(2, 20);
  for (int k = 0; k < pits; ++k) pit_cells->push_back({cell(random), cell(random)});
  return [noise, pit_cells](int i, int j) {
    double z = 0.05 * i + 0.03 * j + (*noise)[static_cast<std::size_t>((i * 317 + j) % 100000)];
    for (const auto& [pi, pj] : *pit_cells) {
      if (pi == i && pj == j) z -= 3.0;
    }
    return z;
  };
}

// The flux as written for one node after the other, with arrays by node
// number: the reference the grid's flat sweeps must equal.
struct ReferenceFlux {
  std::vector<double> areas;  // table order
  std::int32_t passes = 0;
  std::int32_t sweeps = 0;
};

inline ReferenceFlux reference_flux(const DRAINAGE_BASIN& grid, double threshold,
                                    std::int32_t sweep_cap = INT_MAX,
                                    std::int32_t pass_cap = INT_MAX) {
  const std::int32_t n = grid.node_count;
  const double a = grid.dx * grid.dy / 1000000.0;
  const double t = threshold / a;
  std::vector<double> accumulated(static_cast<std::size_t>(n) + 1, 1.0);
  std::vector<double> previous(accumulated.size());
  std::vector<double> content(accumulated.size());
  std::vector<double> before(accumulated.size());
  ReferenceFlux out;
  const auto pass_on = [&](const NODE_2D_FD* to, double amount) {
    accumulated[static_cast<std::size_t>(to->position_number)] += amount;
    content[static_cast<std::size_t>(to->position_number)] += amount;
  };
  for (;;) {
    ++out.passes;
    previous = accumulated;
    std::fill(content.begin(), content.end(), 1.0);
    std::fill(accumulated.begin(), accumulated.end(), 1.0);
    double last = 1.0;
    for (std::int32_t sweeps = 1;; ++sweeps) {
      ++out.sweeps;
      before = content;
      for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t p = grid.node_order[static_cast<std::size_t>(k)];
        const NODE_2D_FD_BASIN& node = *grid.basin_node(p);
        const double m = content[static_cast<std::size_t>(p)];
        if (m <= 0.0) continue;
        if (node.kind != 100 && t > accumulated[static_cast<std::size_t>(p)] &&
            t > previous[static_cast<std::size_t>(p)]) {
          const double sx = node.real_values()[2];
          const double sy = node.real_values()[3];
          double g = 0.0;
          double h = 0.0;
          if (sx != 0.0) {
            if (const NODE_2D_FD* to =
                    node.neighbour(sx > 0 ? NODE_2D_FD::kEast : NODE_2D_FD::kWest)) {
              g = std::fabs(sx) * m;
              pass_on(to, g);
            }
          }
          if (sy != 0.0) {
            if (const NODE_2D_FD* to =
                    node.neighbour(sy > 0 ? NODE_2D_FD::kNorth : NODE_2D_FD::kSouth)) {
              h = std::fabs(sy) * m;
              pass_on(to, h);
            }
          }
          content[static_cast<std::size_t>(p)] = content[static_cast<std::size_t>(p)] - g - h;
        } else if (node.downstream() != nullptr) {
          pass_on(node.downstream(), m);
          content[static_cast<std::size_t>(p)] = 0.0;
        }
      }
      double total = 0.0;
      for (std::int32_t p = 1; p <= n; ++p) {
        total +=
            std::fabs(before[static_cast<std::size_t>(p)] - content[static_cast<std::size_t>(p)]);
      }
      if (std::fabs(total - last) < 0.001 && total < 0.001) break;
      last = total;
      if (sweeps >= sweep_cap) break;
    }
    double change = 0.0;
    for (std::int32_t p = 1; p <= n; ++p) {
      change += std::fabs(previous[static_cast<std::size_t>(p)] -
                          accumulated[static_cast<std::size_t>(p)]);
    }
    if (!(change > 1e-5) || out.passes >= pass_cap) break;
  }
  for (std::int32_t p = 1; p <= n; ++p) {
    out.areas.push_back(accumulated[static_cast<std::size_t>(p)] * a);
  }
  return out;
}

// Real value v (from 1) of every node, table order.
inline std::vector<double> node_values(const DRAINAGE_BASIN& grid, std::int32_t v) {
  std::vector<double> out;
  for (std::int32_t k = 1; k <= grid.node_count; ++k) {
    out.push_back(grid.node(k)->real_values()[static_cast<std::size_t>(v - 1)]);
  }
  return out;
}

}  // namespace vorozo::test
