// The drainage grid's flow field: the limitation of opposed shares, the
// node order and the drained areas.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/sorting.hpp"
#include "core/text.hpp"
#include "hydrology/drainage_basin.hpp"

namespace vorozo {

namespace {

// Work arrays of a node each, zero: one row of the mesh storage, so that
// millions of nodes take one allocation of a few large pages rather than
// an append a node and a fault a page.
template <class T>
std::span<T> work_array(ValueArray<T>& array, std::int32_t n) {
  array.create(1, std::max(n, 0));
  return array.dense();
}

}  // namespace

void DRAINAGE_BASIN::limit_local_exchanges_drainage_basin() {
  static constexpr const char* op = "limit_local_exchanges_drainage_basin";
  console().write_line(ftn::list_record("Limitation of local exchanges"));
  // Each adjacent pair once per axis, from its east (north) member; a later
  // node sees the shares already changed.
  const auto limit = [](double& own, double& other) {
    if (!(own < 0.0 && own * other < 0.0)) return;
    if (own + other == 0.0) {
      own = 0.0;
      other = 0.0;
    } else if (std::fabs(own) > std::fabs(other)) {
      other = 0.0;
    } else {
      own = 0.0;
    }
  };
  for (std::int32_t k = 1; k <= node_count; ++k) {
    NODE_2D_FD& p = *node(k);
    if (NODE_2D_FD* w = p.neighbour(NODE_2D_FD::kWest))
      limit(p.checked_value(3, op), w->checked_value(3, op));
    if (NODE_2D_FD* s = p.neighbour(NODE_2D_FD::kSouth))
      limit(p.checked_value(4, op), s->checked_value(4, op));
  }
  for (std::int32_t k = 1; k <= node_count; ++k) {
    NODE_2D_FD& p = *node(k);
    double& sx = p.checked_value(3, op);
    double& sy = p.checked_value(4, op);
    const double sum = std::fabs(sx) + std::fabs(sy);
    if (sum > 0.0) {
      sx /= sum;
      sy /= sum;
    }
  }
}

void DRAINAGE_BASIN::sort_nodes_drainage_basin() {
  static constexpr const char* op = "sort_nodes_drainage_basin";
  logs[0].write_to_file("Sort nodes", {}, {}, 0, verbose);
  const std::int32_t n = std::max(node_count, 0);
  std::vector<double> keys(static_cast<std::size_t>(n));
  for (std::int32_t k = 1; k <= n; ++k)
    keys[static_cast<std::size_t>(k - 1)] = -node(k)->checked_value(1, op);
  node_order.assign(static_cast<std::size_t>(n), 0);
  for (std::int32_t k = 1; k <= n; ++k) node_order[static_cast<std::size_t>(k - 1)] = k;
  quicksort_double_with_int(1, n, keys, node_order);
}

std::int32_t DRAINAGE_BASIN::table_index(const NODE_2D_FD* p) const {
  if (p == nullptr) return -1;
  // The grid's nodes are one block of its pool in table order: the place
  // of a link is its offset there, with no visit to the linked node.
  if (basin_pool_.size() == node_count && node_count > 0) {
    const auto first = reinterpret_cast<std::uintptr_t>(&basin_pool_.record(0));
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    if (at >= first && (at - first) % sizeof(NODE_2D_FD_BASIN) == 0 &&
        (at - first) / sizeof(NODE_2D_FD_BASIN) < static_cast<std::uintptr_t>(node_count)) {
      return static_cast<std::int32_t>((at - first) / sizeof(NODE_2D_FD_BASIN));
    }
  }
  const std::int32_t k = p->position_number;
  if (k < 1 || k > node_count || node(k) != p) {
    throw ArgumentError("flux_steps_drainage_basin: a link to a node outside the grid's table");
  }
  return k - 1;
}

ValueArray<FluxStep> DRAINAGE_BASIN::flux_steps_drainage_basin() const {
  ValueArray<std::int32_t> places;
  ValueRows rows;
  return gather_flux_steps(places, rows);
}

ValueArray<FluxStep> DRAINAGE_BASIN::gather_flux_steps(ValueArray<std::int32_t>& places,
                                                       ValueRows& rows) const {
  static constexpr const char* op = "flux_steps_drainage_basin";
  const std::int32_t n = std::max(node_count, 0);
  if (node_order.size() != static_cast<std::size_t>(n)) {
    throw ArgumentError(std::string(op) + ": the node order lists " +
                        std::to_string(node_order.size()) + " nodes for " + std::to_string(n) +
                        ": sort the nodes first");
  }
  // Each node's place in the sweep (from 1, 0 while unlisted), so that the
  // nodes and their values are read in table order.
  const std::span<std::int32_t> place = work_array(places, n);
  for (std::int32_t k = 0; k < n; ++k) {
    if (k + 16 < n) {
      const std::int32_t ahead = node_order[static_cast<std::size_t>(k + 16)];
      if (ahead >= 1 && ahead <= n)
        __builtin_prefetch(&place[static_cast<std::size_t>(ahead - 1)], 1);
    }
    const std::int32_t at = node_order[static_cast<std::size_t>(k)];
    if (at < 1 || at > n || place[static_cast<std::size_t>(at - 1)] != 0) {
      throw ArgumentError(std::string(op) + ": the node order does not list every node once (" +
                          std::to_string(at) + " at place " + std::to_string(k + 1) + ")");
    }
    place[static_cast<std::size_t>(at - 1)] = k + 1;
  }
  ValueArray<FluxStep> made;
  const std::span<FluxStep> steps = work_array(made, n);
  // table_index with the pool's place found once: three links a node.
  const bool pooled = basin_pool_.size() == node_count && node_count > 0;
  const std::uintptr_t first =
      pooled ? reinterpret_cast<std::uintptr_t>(&basin_pool_.record(0)) : 0;
  const auto index_of = [this, pooled, first, n](const NODE_2D_FD* p) {
    if (p == nullptr) return std::int32_t{-1};
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(p) - first;
    if (pooled && reinterpret_cast<std::uintptr_t>(p) >= first &&
        offset % sizeof(NODE_2D_FD_BASIN) == 0 &&
        offset / sizeof(NODE_2D_FD_BASIN) < static_cast<std::uintptr_t>(n)) {
      return static_cast<std::int32_t>(offset / sizeof(NODE_2D_FD_BASIN));
    }
    return table_index(p);
  };
  // The steps are written in sweep order, far apart: ask for the line of
  // a node a few ahead.
  constexpr std::int32_t kAhead = 16;
  for (std::int32_t m = 0; m < n; ++m) {
    if (m + kAhead < n) {
      __builtin_prefetch(
          &steps[static_cast<std::size_t>(place[static_cast<std::size_t>(m + kAhead)] - 1)], 1);
    }
    const NODE_2D_FD_BASIN& p = *basin_node(m + 1);
    const std::span<const double> v = p.real_values();
    if (v.size() < 5) {
      throw ArgumentError(std::string(op) + ": the node of cell (" + std::to_string(p.index_i) +
                          ", " + std::to_string(p.index_j) + ") holds " + std::to_string(v.size()) +
                          " values, 5 needed");
    }
    // Compared as integers: rows apart lie anywhere.
    const auto at = reinterpret_cast<std::uintptr_t>(v.data());
    if (m == 0) {
      rows.first = p.real_values().data();
    } else if (m == 1) {
      rows.stride = static_cast<std::ptrdiff_t>(at - reinterpret_cast<std::uintptr_t>(rows.first)) /
                    static_cast<std::ptrdiff_t>(sizeof(double));
    }
    rows.even =
        rows.even && at == reinterpret_cast<std::uintptr_t>(rows.first) +
                               static_cast<std::uintptr_t>(rows.stride * m) * sizeof(double);
    const double sx = v[2];
    const double sy = v[3];
    FluxStep& s = steps[static_cast<std::size_t>(place[static_cast<std::size_t>(m)] - 1)];
    s = FluxStep{};  // the block is zero: no target is node 0
    s.node = m;
    s.down = index_of(p.downstream);
    if (p.kind == forced_upstream_kind) {
      s.x_target = FluxStep::kForced;
    } else {
      if (sx != 0.0) {
        s.x_target = index_of(p.neighbour(sx > 0.0 ? NODE_2D_FD::kEast : NODE_2D_FD::kWest));
      }
      if (sy != 0.0) {
        s.y_target = index_of(p.neighbour(sy > 0.0 ? NODE_2D_FD::kNorth : NODE_2D_FD::kSouth));
      }
    }
    s.x_share = std::fabs(sx);
    s.y_share = std::fabs(sy);
    --place[static_cast<std::size_t>(m)];  // from 0 now, as the sweeps take it
  }
  return made;
}

FluxReport DRAINAGE_BASIN::route_water_drainage_basin(double threshold) {
  logs[0].write_to_file("Compute flux", {}, {}, 0, verbose);
  const std::int32_t n = std::max(node_count, 0);
  ValueArray<std::int32_t> places;
  ValueRows rows;
  const ValueArray<FluxStep> steps = gather_flux_steps(places, rows);
  ValueArray<FluxAmounts> amounts;
  ValueArray<double> previous;
  ValueArray<double> before;
  work_array(amounts, n);
  work_array(previous, n);
  work_array(before, n);
  const double a = dx * dy / 1000000.0;
  last_flux = route_flux(
      steps.dense(), amounts.dense(), previous.dense(), before.dense(),
      threshold_in_cells(threshold, dx, dy), flux_sweep_cap, flux_pass_cap,
      [](double change) { console().write_line(ftn::list_record(change)); }, places.dense());
  // Every node holds its five values: the gather checked them, and found
  // where they lie.
  const std::span<const FluxAmounts> reached = amounts.dense();
  if (rows.even) {
    for (std::int32_t k = 0; k < n; ++k) {
      rows.first[rows.stride * k + 4] = reached[static_cast<std::size_t>(k)].accumulated * a;
    }
  } else {
    for (std::int32_t k = 1; k <= n; ++k) {
      node(k)->real_values()[4] = reached[static_cast<std::size_t>(k - 1)].accumulated * a;
    }
  }
  if (last_flux.sweep_cap_reached || last_flux.pass_cap_reached) {
    std::string message = "Compute flux stopped by its caps:";
    if (last_flux.sweep_cap_reached) {
      message += " " + std::to_string(flux_sweep_cap) + " sweeps a pass (last in pass " +
                 std::to_string(last_flux.last_capped_pass) + ")";
    }
    if (last_flux.pass_cap_reached) {
      message += std::string(last_flux.sweep_cap_reached ? "," : "") + " " +
                 std::to_string(flux_pass_cap) + " passes";
    }
    message += "; pass " + std::to_string(last_flux.passes) + ", last change" +
               std::string(trim_trailing_blanks(ftn::list_record(last_flux.last_change)));
    logs[0].write_to_file(message, {}, {}, 0, verbose);
  }
  return last_flux;
}

void DRAINAGE_BASIN::compute_flux_drainage_basin(double threshold) {
  route_water_drainage_basin(threshold);
  write_real_grid_tif_drainage_basin("cnv", 5);
  write_flux_scratch_drainage_basin();
  write_convergence_scratch_drainage_basin();
}

}  // namespace vorozo
