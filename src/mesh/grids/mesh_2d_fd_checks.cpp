// Checks of the node structure of a finite-difference grid, one property
// per code.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/vertex_operations.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"

namespace vorozo {

namespace {

// No two of the nodes within 1e-8: buckets of side 4 dx laid over the
// nodes' own extent, so that nodes off the grid, at or below 0 or beyond a
// rounded bucket count are compared as well.
bool no_coincident_nodes(std::span<NODE_2D_FD* const> listed, double dx) {
  if (listed.empty()) return true;
  const double s = 4.0 * dx;
  double x_min = listed.front()->position.x;
  double y_min = listed.front()->position.y;
  double x_max = x_min;
  double y_max = y_min;
  for (const NODE_2D_FD* p : listed) {
    x_min = std::min(x_min, p->position.x);
    x_max = std::max(x_max, p->position.x);
    y_min = std::min(y_min, p->position.y);
    y_max = std::max(y_max, p->position.y);
  }
  const auto bucket_count = [&](double extent) {
    return static_cast<std::int64_t>(std::floor(extent / s)) + 1;
  };
  const std::int64_t m = bucket_count(x_max - x_min);
  const std::int64_t r = bucket_count(y_max - y_min);
  // A degenerate cell size or far-flung nodes would ask for more buckets
  // than nodes: compare every pair then.
  if (!(s > 0.0) || m * r > 4 * static_cast<std::int64_t>(listed.size()) + 64) {
    for (std::size_t a = 0; a < listed.size(); ++a) {
      for (std::size_t b = a + 1; b < listed.size(); ++b) {
        if (distance_between_vertices(listed[a]->position.vertex(), listed[b]->position.vertex()) <=
            1e-8) {
          return false;
        }
      }
    }
    return true;
  }
  const auto column_of = [&](double x) {
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((x - x_min) / s)), 0,
                                    m - 1);
  };
  const auto row_of = [&](double y) {
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((y - y_min) / s)), 0,
                                    r - 1);
  };
  // Nodes sorted by bucket (counting sort), column by column.
  std::vector<std::int32_t> start(static_cast<std::size_t>(m * r + 1), 0);
  std::vector<std::int64_t> bucket(listed.size());
  for (std::size_t k = 0; k < listed.size(); ++k) {
    bucket[k] = column_of(listed[k]->position.x) * r + row_of(listed[k]->position.y);
    ++start[static_cast<std::size_t>(bucket[k] + 1)];
  }
  for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  std::vector<const NODE_2D_FD*> sorted(listed.size());
  std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
  for (std::size_t k = 0; k < listed.size(); ++k) {
    sorted[static_cast<std::size_t>(fill[static_cast<std::size_t>(bucket[k])]++)] = listed[k];
  }
  for (std::int64_t c = 0; c < m; ++c) {
    for (std::int64_t w = 0; w < r; ++w) {
      const std::int64_t own = c * r + w;
      for (std::int32_t a = start[static_cast<std::size_t>(own)];
           a < start[static_cast<std::size_t>(own + 1)]; ++a) {
        const NODE_2D_FD& x = *sorted[static_cast<std::size_t>(a)];
        for (std::int64_t oc = std::max<std::int64_t>(c - 1, 0); oc <= std::min(c + 1, m - 1);
             ++oc) {
          for (std::int64_t ow = std::max<std::int64_t>(w - 1, 0); ow <= std::min(w + 1, r - 1);
               ++ow) {
            const std::int64_t other = oc * r + ow;
            for (std::int32_t b = start[static_cast<std::size_t>(other)];
                 b < start[static_cast<std::size_t>(other + 1)]; ++b) {
              if (b == a) continue;
              const NODE_2D_FD& y = *sorted[static_cast<std::size_t>(b)];
              if (distance_between_vertices(x.position.vertex(), y.position.vertex()) <= 1e-8)
                return false;
            }
          }
        }
      }
    }
  }
  return true;
}

}  // namespace

bool MESH_2D_FD::check_nodes_mesh_2d_fd(std::int32_t code) const {
  // Positions 1 to nb_all_nodes, as far as the list holds them.
  const std::span<NODE_2D_FD* const> listed = all_nodes.in_use().first(
      static_cast<std::size_t>(std::clamp(nb_all_nodes, 0, all_nodes.count)));
  switch (code) {
    case 1: {
      // Each link with the link that must answer it.
      static constexpr int answer[] = {NODE_2D_FD::kEast, NODE_2D_FD::kWest, NODE_2D_FD::kSouth,
                                       NODE_2D_FD::kNorth};
      bool ok = true;
      for (const NODE_2D_FD* x : listed) {
        for (int side = 0; side < 4; ++side) {
          const NODE_2D_FD* y = x->neighbour(side);
          if (y != nullptr && y->neighbour(answer[side]) != x) ok = false;
        }
        if (x->previous_boundary() != nullptr && x->previous_boundary()->next_boundary() != x)
          ok = false;
        if (x->next_boundary() != nullptr && x->next_boundary()->previous_boundary() != x)
          ok = false;
      }
      return ok;
    }
    case 2:
      return no_coincident_nodes(listed, dx);
    case 3:
      return std::all_of(listed.begin(), listed.end(), [](const NODE_2D_FD* x) {
        const std::array<NODE_2D_FD*, 4> links = x->neighbours();
        return !x->is_grid_node() || std::all_of(links.begin(), links.end(),
                                                 [](const NODE_2D_FD* y) { return y != nullptr; });
      });
    case 4:
      // A grid without boundary nodes or without grid nodes lacks one of
      // the two nodes read.
      if (nb_grid_nodes < 1 || nb_grid_nodes + 1 > all_nodes.count) return false;
      return all_nodes(nb_grid_nodes + 1)->index_i == 0 && all_nodes(nb_grid_nodes)->index_i != 0 &&
             nb_all_nodes == all_nodes.count;
    case 5:
      for (std::int32_t k = 1; k <= all_nodes.count; ++k) {
        if (all_nodes(k)->position_number != k) return false;
      }
      return true;
    case 6:
      // An unset link 5 or 6 breaks the chain as well.
      return std::all_of(listed.begin(), listed.end(), [](const NODE_2D_FD* x) {
        return x->is_grid_node() ||
               (x->previous_boundary() != nullptr && x->next_boundary() != nullptr &&
                !x->previous_boundary()->is_grid_node() && !x->next_boundary()->is_grid_node());
      });
    default:
      return true;
  }
}

}  // namespace vorozo
