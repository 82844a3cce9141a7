// The drainage grid's flow field: the limitation of opposed shares, the
// node order and the drained areas.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <tuple>
#include <utility>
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
  const std::int32_t k = entry_of(p);
  if (k < 0) {
    throw ArgumentError("flux_steps_drainage_basin: a link to a node outside the grid's table");
  }
  return k;
}

ValueArray<FluxStep> DRAINAGE_BASIN::flux_steps_drainage_basin() const {
  ValueArray<std::int32_t> places;
  ValueRows rows;
  return gather_flux_steps(places, rows);
}

std::span<std::int32_t> DRAINAGE_BASIN::order_places(ValueArray<std::int32_t>& places) const {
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
  return place;
}

std::span<const double> DRAINAGE_BASIN::flux_values(const NODE_2D_FD_BASIN& p, std::int32_t m,
                                                    ValueRows& rows) const {
  const std::span<const double> v = p.real_values();
  if (v.size() < 5) {
    throw ArgumentError("flux_steps_drainage_basin: the node of cell (" +
                        std::to_string(p.index_i) + ", " + std::to_string(p.index_j) + ") holds " +
                        std::to_string(v.size()) + " values, 5 needed");
  }
  // Compared as integers: rows apart lie anywhere.
  const auto at = reinterpret_cast<std::uintptr_t>(v.data());
  if (m == 0) {
    rows.first = p.real_values().data();
  } else if (m == 1) {
    rows.stride = static_cast<std::ptrdiff_t>(at - reinterpret_cast<std::uintptr_t>(rows.first)) /
                  static_cast<std::ptrdiff_t>(sizeof(double));
  }
  rows.even = rows.even && at == reinterpret_cast<std::uintptr_t>(rows.first) +
                                     static_cast<std::uintptr_t>(rows.stride * m) * sizeof(double);
  return v;
}

// The index of a link: table_index with the pool's place found once, as
// a gather looks up three links a node.
class DRAINAGE_BASIN::LinkIndex {
 public:
  explicit LinkIndex(const DRAINAGE_BASIN& grid)
      : grid_(grid),
        n_(std::max(grid.node_count, 0)),
        pooled_(grid.basin_pool_.size() == grid.node_count && grid.node_count > 0),
        first_(pooled_ ? reinterpret_cast<std::uintptr_t>(&grid.basin_pool_.record(0)) : 0) {}

  std::int32_t operator()(const NODE_2D_FD* p) const {
    if (p == nullptr) return -1;
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(p) - first_;
    if (pooled_ && reinterpret_cast<std::uintptr_t>(p) >= first_ &&
        offset % sizeof(NODE_2D_FD_BASIN) == 0 &&
        offset / sizeof(NODE_2D_FD_BASIN) < static_cast<std::uintptr_t>(n_)) {
      return static_cast<std::int32_t>(offset / sizeof(NODE_2D_FD_BASIN));
    }
    return grid_.table_index(p);
  }

  // The targets of a node's shares, -1 where there is none.
  std::pair<std::int32_t, std::int32_t> share_targets(const NODE_2D_FD& p, double sx,
                                                      double sy) const {
    std::pair<std::int32_t, std::int32_t> to{-1, -1};
    if (sx != 0.0)
      to.first = (*this)(p.neighbour(sx > 0.0 ? NODE_2D_FD::kEast : NODE_2D_FD::kWest));
    if (sy != 0.0) {
      to.second = (*this)(p.neighbour(sy > 0.0 ? NODE_2D_FD::kNorth : NODE_2D_FD::kSouth));
    }
    return to;
  }

 private:
  const DRAINAGE_BASIN& grid_;
  std::int32_t n_;
  bool pooled_;
  std::uintptr_t first_;
};

std::int32_t DRAINAGE_BASIN::link_of(std::int32_t m) const noexcept {
  return static_cast<std::size_t>(m) < downstream_links_.size()
             ? downstream_links_[static_cast<std::size_t>(m)]
             : -1;
}

ValueArray<FluxStep> DRAINAGE_BASIN::gather_flux_steps(ValueArray<std::int32_t>& places,
                                                       ValueRows& rows) const {
  const std::int32_t n = std::max(node_count, 0);
  const std::span<std::int32_t> place = order_places(places);
  ValueArray<FluxStep> made;
  const std::span<FluxStep> steps = work_array(made, n);
  const LinkIndex index_of(*this);
  const ValueRows known = rows_sized_at_once();
  // The steps are written in sweep order, far apart: ask for the line of
  // a node a few ahead.
  constexpr std::int32_t kAhead = 16;
  for (std::int32_t m = 0; m < n; ++m) {
    if (m + kAhead < n) {
      __builtin_prefetch(
          &steps[static_cast<std::size_t>(place[static_cast<std::size_t>(m + kAhead)] - 1)], 1);
    }
    const NODE_2D_FD_BASIN& p = *basin_node(m + 1);
    const std::span<const double> v =
        known.first != nullptr ? std::span<const double>(known.first + known.stride * m, 5)
                               : flux_values(p, m, rows);
    const double sx = v[2];
    const double sy = v[3];
    FluxStep& s = steps[static_cast<std::size_t>(place[static_cast<std::size_t>(m)] - 1)];
    s = FluxStep{};  // the block is zero: no target is node 0
    s.node = m;
    s.down = link_of(m);
    if (p.kind == forced_upstream_kind) {
      s.x_target = FluxStep::kForced;
    } else {
      std::tie(s.x_target, s.y_target) = index_of.share_targets(p, sx, sy);
    }
    s.x_share = std::fabs(sx);
    s.y_share = std::fabs(sy);
    --place[static_cast<std::size_t>(m)];  // from 0 now, as the sweeps take it
  }
  if (known.first != nullptr) rows = known;
  return made;
}

void DRAINAGE_BASIN::check_river_nodes(ValueArray<std::int32_t>& places, ValueRows& rows) const {
  const std::int32_t n = std::max(node_count, 0);
  const std::span<std::int32_t> place = order_places(places);
  const ValueRows known = rows_sized_at_once();
  if (known.first != nullptr) {
    rows = known;
    for (std::int32_t& k : place) --k;
    return;
  }
  // Of a node's record only its values' place is read, which ends the
  // finite-difference part of the record: ask for it a few nodes ahead, as
  // the stride of records defeats the hardware's guess.
  constexpr std::int32_t kAhead = 16;
  for (std::int32_t m = 0; m < n; ++m) {
    if (m + kAhead < n) {
      const char* ahead =
          reinterpret_cast<const char*>(static_cast<const NODE_FD*>(basin_node(m + 1 + kAhead)));
      __builtin_prefetch(ahead + sizeof(NODE_FD) - 16);
      __builtin_prefetch(ahead + sizeof(NODE_FD) - 1);
    }
    flux_values(*basin_node(m + 1), m, rows);
    --place[static_cast<std::size_t>(m)];
  }
}

FluxReport DRAINAGE_BASIN::route_water_drainage_basin(double threshold) {
  logs[0].write_to_file("Compute flux", {}, {}, 0, verbose);
  const std::int32_t n = std::max(node_count, 0);
  const double t = threshold_in_cells(threshold, dx, dy);
  const auto report = [](double change) { console().write_line(ftn::list_record(change)); };
  ValueArray<std::int32_t> places;
  ValueRows rows;
  const double a = dx * dy / 1000000.0;
  // Every node holds its five values: the gather checked them, and found
  // where they lie.
  const auto write_areas = [&](const auto& reached) {
    if (rows.even) {
      for (std::int32_t k = 0; k < n; ++k) {
        if (k + 16 < n) __builtin_prefetch(&rows.first[rows.stride * (k + 16) + 4], 1);
        rows.first[rows.stride * k + 4] =
            static_cast<double>(reached[static_cast<std::size_t>(k)].accumulated) * a;
      }
    } else {
      for (std::int32_t k = 1; k <= n; ++k) {
        node(k)->real_values()[4] =
            static_cast<double>(reached[static_cast<std::size_t>(k - 1)].accumulated) * a;
      }
    }
  };
  if (!(t > 1.0)) {
    // No node spreads its water: its downstream link is all a sweep reads.
    check_river_nodes(places, rows);
    downstream_links_.resize(static_cast<std::size_t>(n), -1);
    ValueArray<RiverAmounts> amounts;
    ValueArray<std::int32_t> before;
    work_array(amounts, n);
    work_array(before, n);
    last_flux = route_river_flux(node_order, downstream_links_, amounts.dense(), before.dense(),
                                 flux_sweep_cap, flux_pass_cap, report, places.dense());
    // A node without a link whose share points at a node passes water on
    // in the general sweeps, which count what it still holds in transit.
    const std::span<const RiverAmounts> held = amounts.dense();
    const LinkIndex index_of(*this);
    for (std::int32_t m = 0; m < n; ++m) {
      const std::int32_t water = held[static_cast<std::size_t>(m)].content;
      if (downstream_links_[static_cast<std::size_t>(m)] >= 0 || water <= 0) continue;
      const NODE_2D_FD_BASIN& p = *basin_node(m + 1);
      if (p.kind == forced_upstream_kind) continue;
      const std::span<const double> v = p.real_values();
      const auto [x, y] = index_of.share_targets(p, v[2], v[3]);
      if (x >= 0 || y >= 0) last_flux.water_in_transit += water;
    }
    write_areas(held);
  } else {
    const ValueArray<FluxStep> steps = gather_flux_steps(places, rows);
    ValueArray<FluxAmounts> amounts;
    ValueArray<double> previous;
    ValueArray<double> before;
    work_array(amounts, n);
    work_array(previous, n);
    work_array(before, n);
    last_flux = route_flux(steps.dense(), amounts.dense(), previous.dense(), before.dense(), t,
                           flux_sweep_cap, flux_pass_cap, report, places.dense());
    write_areas(std::span<const FluxAmounts>(amounts.dense()));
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
