/*
 * Finds the cells of a drainage grid that drain through one outlet, gives each grid node a class
 * code, and derives node lists, areas, perimeters, sort orders and lookups from those codes.
 * Delineation attaches the grid and must come first: it works on a private flag array, writes the
 * flags into the nodes as class codes, then has the lists filled from the codes. Area and
 * perimeter read the lists, whose entries point to nodes the grid owns. The sort orders hold
 * positions in these lists and are not touched by a refill, so a sort has to follow one before
 * they are used.
 */
#include "hydrology/sub_basin.hpp"

#include <algorithm>
#include <string>

#include "core/error.hpp"
#include "core/log_file.hpp"
#include "core/sorting.hpp"
#include "hydrology/drainage_basin.hpp"

namespace vorozo {

namespace {

std::int32_t class_code(const NODE_2D_FD& node) {
  const std::span<const std::int32_t> v = node.integer_values();
  // The code lives in the node's first integer value, so an empty span is an error and not class
  // 0, which would silently put the cell outside.
  if (v.empty()) throw ArgumentError("sub-basins: a drainage node without its integer values");
  return v[0];
}

// The grid's node order, checked to list table entries only.
const std::vector<std::int32_t>& checked_node_order(const DRAINAGE_BASIN& grid, const char* op) {
  const std::vector<std::int32_t>& order = grid.node_order;
  // A negative node count is treated as zero, so it matches an empty order. Only length and range
  // are checked here; that each node appears exactly once is left to the grid.
  if (order.size() != static_cast<std::size_t>(std::max(grid.node_count, 0))) {
    throw ArgumentError(std::string(op) + ": the drainage grid has no node order (" +
                        std::to_string(order.size()) + " entries for " +
                        std::to_string(grid.node_count) + " nodes)");
  }
  for (const std::int32_t k : order) {
    if (k < 1 || k > grid.node_count) {
      throw ArgumentError(std::string(op) + ": node order entry " + std::to_string(k) +
                          " outside 1.." + std::to_string(grid.node_count));
    }
  }
  return order;
}

// Slot 8's rule for the cell beyond an edge: outside the catchment.
bool outside_catchment(const NODE_2D_FD* neighbour) {
  if (neighbour == nullptr) return true;
  const std::int32_t c = class_code(*neighbour);
  // The test is for exactly 10, not 10 and above, because codes from 11 are hillslope cells inside
  // the catchment.
  return c <= 0 || c == 10;
}

// Positions 1..m of a list sorted by key, the keys' ties as the quicksort
// leaves them.
void order_by_keys(std::vector<double>& keys, std::vector<std::int32_t>& order) {
  const auto m = static_cast<std::int32_t>(keys.size());
  order.resize(keys.size());
  // Starts as the identity 1..m and is permuted along with the keys: keys 5, 2, 9 end as order 2,
  // 1, 3, so the second list entry comes first.
  for (std::int32_t k = 1; k <= m; ++k) order[static_cast<std::size_t>(k - 1)] = k;
  quicksort_double_with_int(1, m, keys, order);
}

// Takes one key per list entry in list order, so the resulting numbers are positions in that list,
// not node numbers of the grid. An empty list gives an empty order.
template <class Key>
void order_list(const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list, std::vector<std::int32_t>& order,
                Key key) {
  std::vector<double> keys;
  keys.reserve(static_cast<std::size_t>(std::max(list.count, 0)));
  for (const NODE_2D_FD_BASIN* p : list.in_use()) keys.push_back(key(*p));
  order_by_keys(keys, order);
}

double real_value(const NODE_2D_FD& node, std::size_t k) {
  const std::span<const double> v = node.real_values();
  // Index k needs at least k + 1 values: the drained area at index 4 needs five.
  if (v.size() <= k) throw ArgumentError("sub-basins: a drainage node without its real values");
  return v[k];
}

}  // namespace

// Silent until a log is attached, so methods may log without checking for one.
void SUB_BASIN::log_line(std::string_view message) const {
  if (log_file != nullptr) log_file->write_to_file(message, {}, {}, 0, echo_log);
}

void SUB_BASIN::delineate_outlet_basin_sub_basin(NODE_2D_FD_BASIN& outlet, double threshold,
                                                 DRAINAGE_BASIN& basin) {
  static constexpr const char* op = "delineate_outlet_basin_sub_basin";
  const std::int32_t n = std::max(basin.node_count, 0);
  const std::int32_t at = outlet.position_number;
  // The range test runs before the lookup, and the address comparison rejects a node of another
  // grid that happens to carry a valid number.
  if (at < 1 || at > n || basin.node(at) != &outlet) {
    throw ArgumentError(std::string(op) + ": the outlet is not a node of the drainage grid");
  }
  const std::vector<std::int32_t>& order = checked_node_order(basin, op);
  // Every node is checked before the set is changed, and the loops below rely on it when they read
  // real values up to index 4 and write integer value 0 without further tests.
  for (std::int32_t k = 1; k <= n; ++k) {
    if (basin.node(k)->real_values().size() < 5 || basin.node(k)->integer_values().empty()) {
      throw ArgumentError(std::string(op) + ": drainage node " + std::to_string(k) +
                          " has not its values");
    }
  }
  drainage_basin = &basin;
  log_file = &basin.logs[0];
  echo_log = basin.verbose;
  log_line("Determination du BV pour l exutoire");

  // Flags by node number; a neighbour of another grid counts as none.
  std::vector<std::int32_t> flag(static_cast<std::size_t>(n) + 1, 0);
  // The result 0 stands for no node. Comparing addresses keeps a foreign node's number from being
  // taken for one of this grid.
  const auto number = [&](const NODE_2D_FD* p) -> std::int32_t {
    if (p == nullptr) return 0;
    const std::int32_t k = p->position_number;
    return k >= 1 && k <= n && basin.node(k) == p ? k : 0;
  };
  // Slot 0 gives a missing neighbour a place to be read or written without a branch. It has to be
  // put back to 0 after any write, or a missing neighbour would look like a catchment cell.
  const auto flag_of = [&](const NODE_2D_FD* p) -> std::int32_t& {
    return flag[static_cast<std::size_t>(number(p))];
  };
  flag[static_cast<std::size_t>(at)] = 1;

  // Growth: from the lowest node up, a river cell (or a forced exchange's
  // upstream end) joins through its downstream link only, a hillslope cell
  // also through the neighbours its flux points to.
  std::int64_t previous = 1;
  // Passes repeat because a cell may be visited before the cell it drains to has joined. Flags
  // only go from 0 to 1 here, so the sum grows with each pass or the loop ends; an outlet with
  // nothing above it stops after one pass with sum 1.
  for (;;) {
    for (std::int32_t pos = n; pos >= 1; --pos) {
      NODE_2D_FD_BASIN& q = *basin.basin_node(order[static_cast<std::size_t>(pos - 1)]);
      const std::span<const double> v = q.real_values();
      const bool down = q.downstream() != nullptr && flag_of(q.downstream()) == 1;
      bool joins = down;
      // A hillslope cell with v[2] = 0.3 and v[3] = -0.1 also joins when its east or south
      // neighbour is in; a zero component points nowhere.
      if (!(q.kind == forced_upstream_kind || v[4] >= threshold)) {
        joins = joins || (v[2] > 0.0 && flag_of(q.neighbour(NODE_2D_FD::kEast)) == 1) ||
                (v[2] < 0.0 && flag_of(q.neighbour(NODE_2D_FD::kWest)) == 1) ||
                (v[3] > 0.0 && flag_of(q.neighbour(NODE_2D_FD::kNorth)) == 1) ||
                (v[3] < 0.0 && flag_of(q.neighbour(NODE_2D_FD::kSouth)) == 1);
      }
      if (joins) flag[static_cast<std::size_t>(q.position_number)] = 1;
    }
    flag[0] = 0;  // the place of "no node" is never in the catchment
    std::int64_t sum = 0;
    for (std::int32_t k = 1; k <= n; ++k) sum += flag[static_cast<std::size_t>(k)];
    if (sum == previous) break;
    previous = sum;
  }

  // River cells count themselves and every catchment river cell above.
  for (std::int32_t pos = n; pos >= 1; --pos) {
    NODE_2D_FD_BASIN& q = *basin.basin_node(order[static_cast<std::size_t>(pos - 1)]);
    std::int32_t& f = flag[static_cast<std::size_t>(q.position_number)];
    // Each river cell starts at 1 and adds one for itself, plus one for each river cell linked
    // directly into it: a source ends at 2, a cell with one river cell above at 3, a confluence of
    // two at 4.
    if (q.real_values()[4] >= threshold && f > 0) {
      ++f;
      if (q.downstream() != nullptr) ++flag_of(q.downstream());
      flag[0] = 0;
    }
  }
  // An outlet that is a river cell has just counted itself into the cell below it, which lies
  // outside the catchment; without this reset that cell would be classed as part of it.
  if (outlet.downstream() != nullptr) flag_of(outlet.downstream()) = 0;
  flag[0] = 0;
  outlet_node = &outlet;

  // Cells outside that a catchment cell's flux points to.
  for (std::int32_t pos = n; pos >= 1; --pos) {
    NODE_2D_FD_BASIN& q = *basin.basin_node(order[static_cast<std::size_t>(pos - 1)]);
    const std::int32_t f = flag[static_cast<std::size_t>(q.position_number)];
    // Skipping 10 keeps the border one step deep: a cell marked in this loop does not mark its own
    // neighbours in turn.
    if (f <= 0 || f >= 10) continue;
    const std::span<const double> v = q.real_values();
    const NODE_2D_FD* x_side = v[2] > 0.0   ? q.neighbour(NODE_2D_FD::kEast)
                               : v[2] < 0.0 ? q.neighbour(NODE_2D_FD::kWest)
                                            : nullptr;
    const NODE_2D_FD* y_side = v[3] > 0.0   ? q.neighbour(NODE_2D_FD::kNorth)
                               : v[3] < 0.0 ? q.neighbour(NODE_2D_FD::kSouth)
                                            : nullptr;
    for (const NODE_2D_FD* side : {x_side, y_side}) {
      const std::int32_t k = number(side);
      // Only cells still at 0 are marked, so a flux toward another catchment cell leaves that
      // cell's class alone.
      if (k != 0 && flag[static_cast<std::size_t>(k)] == 0) flag[static_cast<std::size_t>(k)] = 10;
    }
  }
  // The codes must be stored before the refill, which reads them back from the nodes and knows
  // nothing of the flags.
  for (const std::int32_t k : order)
    basin.node(k)->integer_values()[0] = flag[static_cast<std::size_t>(k)];
  fill_node_lists_sub_basin();
}

void SUB_BASIN::fill_node_lists_sub_basin() {
  static constexpr const char* op = "fill_node_lists_sub_basin";
  if (drainage_basin == nullptr) throw ArgumentError(std::string(op) + ": no drainage grid");
  DRAINAGE_BASIN& grid = *drainage_basin;
  log_line("Remplissage des listes dynamiques");
  const std::vector<std::int32_t>& order = checked_node_order(grid, op);
  // The minima start at the grid size and the maxima at 0, so the first catchment cell replaces
  // them. Border cells of code 10 widen the box too.
  std::int32_t imin = grid.nx;
  std::int32_t jmin = grid.ny;
  std::int32_t imax = 0;
  std::int32_t jmax = 0;
  std::int32_t c1 = 0;
  std::int32_t c2 = 0;
  std::int32_t c10 = 0;
  for (std::int32_t k = 1; k <= grid.node_count; ++k) {
    const NODE_2D_FD& p = *grid.node(k);
    const std::int32_t c = class_code(p);
    if (c <= 0) continue;
    imin = std::min(imin, p.index_i);
    jmin = std::min(jmin, p.index_j);
    imax = std::max(imax, p.index_i);
    jmax = std::max(jmax, p.index_j);
    if (c == 1) {
      ++c1;
    } else if (c == 10) {
      ++c10;
    } else {
      // Takes every code above 1 except 10. The branches here and in the second loop must class
      // alike, since these counts set up the lists filled there.
      ++c2;
    }
  }
  // One cell of margin on each side.
  subgrid_nx = imax - imin + 3;
  // Rows 4 to 6 give 6 - 4 + 3 = 5: three occupied rows and one on each side.
  subgrid_ny = jmax - jmin + 3;
  cell_dx = grid.dx;
  cell_dy = grid.dy;
  // The two half cells combine to origin.x + (imin - 1) * cell_dx: with imin 4, cells of 50 and an
  // origin at 0, 175 - 25 = 150.
  subgrid_origin_x = ((imin - 0.5) * cell_dx + grid.origin.x) - 0.5 * cell_dx;
  subgrid_origin_y = ((jmin - 0.5) * cell_dy + grid.origin.y) - 0.5 * cell_dy;

  init_dynamic_list_of_outlet_nodes(basin_nodes, c1);
  init_dynamic_list_of_outlet_nodes(river_nodes, c2);
  init_dynamic_list_of_outlet_nodes(border_nodes, c10);
  for (const std::int32_t k : order) {
    NODE_2D_FD_BASIN& p = *grid.basin_node(k);
    // All nodes are reset, those outside the catchment included. The class is read afterwards, so
    // the reset must leave integer value 1 as it is.
    p.reset_node_2d_fd_basin();
    const std::int32_t c = class_code(p);
    if (c == 1) {
      basin_nodes.append_node_dynamic_list_of_nodes_2d_fd_basin(&p);
    } else if (c == 10) {
      border_nodes.append_node_dynamic_list_of_nodes_2d_fd_basin(&p);
    } else if (c > 0) {
      river_nodes.append_node_dynamic_list_of_nodes_2d_fd_basin(&p);
    }
  }
}

// Expects a delineated set. The order matters: local outlets use the placed stations, and the
// land-use step sets the flag tested below it.
void SUB_BASIN::compute_sub_basins(const STATIONS& stations) {
  setup_stations_sub_basin(stations);
  find_local_outlets_sub_basin();
  find_reaches_sub_basin();
  evaluate_slopes_sub_basin();
  set_celerity_parameters_sub_basin(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                    std::nullopt);
  write_characteristic_files_sub_basin();
  treat_landuse_sub_basin();
  // Without land use the coefficients have no classes to come from; the
  // slope grid and the averages are still written.
  if (has_landuse) compute_runoff_coefficients_sub_basin();
  write_slope_grid_sub_basin();
  write_average_characteristics_sub_basin();
  compute_lag_times_and_sort_sub_basin(interactive_lag_times, 0);
  build_unit_hydrographs_sub_basin();
}

void SUB_BASIN::compute_total_area_sub_basin() {
  // Widening the first count to 64 bits keeps the sum of the two from overflowing. With cells of
  // 50 m, 400 cells give 400 * 2500 / 1000000 = 1 km². Border cells are not counted.
  total_area =
      (std::int64_t{basin_nodes.count} + river_nodes.count) * cell_dx * cell_dy / 1000000.0;
}

double SUB_BASIN::compute_perimeter_sub_basin() {
  double sum = 0.0;
  for (const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN* list : {&basin_nodes, &river_nodes}) {
    for (const NODE_2D_FD_BASIN* p : list->in_use()) {
      // An east or west edge runs along y and so has length cell_dy; north and south edges have
      // cell_dx. A lone cell of 50 m by 50 m gives 200 m, stored as 0.2 km.
      if (outside_catchment(p->neighbour(NODE_2D_FD::kEast))) sum += cell_dy;
      if (outside_catchment(p->neighbour(NODE_2D_FD::kWest))) sum += cell_dy;
      if (outside_catchment(p->neighbour(NODE_2D_FD::kNorth))) sum += cell_dx;
      if (outside_catchment(p->neighbour(NODE_2D_FD::kSouth))) sum += cell_dx;
    }
  }
  perimeter = sum / 1000.0;
  return perimeter;
}

// Works on sub-basin numbers and not class codes, so an edge between two sub-basins counts for
// both, and the zone perimeters can add up to more than the catchment's. The stored perimeter is
// left alone.
double SUB_BASIN::compute_zone_perimeter_sub_basin(std::int8_t number) {
  const auto other = [number](const NODE_2D_FD* q) {
    const NODE_2D_FD_BASIN* b = as_node_2d_fd_basin(q);
    return b == nullptr || b->subbasin_number != number;
  };
  double sum = 0.0;
  for (const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN* list : {&basin_nodes, &river_nodes}) {
    for (const NODE_2D_FD_BASIN* p : list->in_use()) {
      if (p->subbasin_number != number) continue;
      if (other(p->neighbour(NODE_2D_FD::kEast))) sum += cell_dy;
      if (other(p->neighbour(NODE_2D_FD::kWest))) sum += cell_dy;
      if (other(p->neighbour(NODE_2D_FD::kNorth))) sum += cell_dx;
      if (other(p->neighbour(NODE_2D_FD::kSouth))) sum += cell_dx;
    }
  }
  return sum / 1000.0;
}

void SUB_BASIN::sort_nodes_by_elevation_sub_basin() {
  const auto elevation = [](const NODE_2D_FD_BASIN& p) { return real_value(p, 0); };
  order_list(basin_nodes, basin_node_order, elevation);
  order_list(river_nodes, river_node_order, elevation);
  node_sort_mode = 3;
}

void SUB_BASIN::sort_nodes_by_drained_area_sub_basin() {
  // The sort is ascending, so the area is negated to put the largest first: areas 2, 8, 5 become
  // keys -2, -8, -5 and the order 2, 3, 1.
  const auto area = [](const NODE_2D_FD_BASIN& p) { return -real_value(p, 4); };
  order_list(basin_nodes, basin_node_order, area);
  order_list(river_nodes, river_node_order, area);
  node_sort_mode = 2;
}

// Only the river order is rebuilt; basin_node_order keeps what an earlier sort left, although
// node_sort_mode changes. The 32-bit values convert to double exactly, so no two different values
// become tied.
void SUB_BASIN::sort_outlets_sub_basin() {
  order_list(river_nodes, river_node_order, [](const NODE_2D_FD_BASIN& p) {
    const std::span<const std::int32_t> v = p.integer_values();
    if (v.size() < 3) throw ArgumentError("sort_outlets: a drainage node without integer value 3");
    return static_cast<double>(v[2]);
  });
  node_sort_mode = 1;
}

NODE_2D_FD_BASIN* SUB_BASIN::find_nearest_outlet_sub_basin(const VERTEX& point,
                                                           bool clear_reach_flags,
                                                           double max_distance,
                                                           std::optional<std::int8_t> kind) {
  const std::int8_t which = kind.value_or(0);
  if (which != 0 && which != 1) return nullptr;
  const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list = which == 0 ? river_nodes : basin_nodes;
  NODE_2D_FD_BASIN* found = nullptr;
  double best = 1e30;
  for (NODE_2D_FD_BASIN* q : list.in_use()) {
    const double d = q->position.vertex(2).distance_to_vertex(point);
    // With distances 12, 7, 7 and a limit of 10, the first is refused without changing best, the
    // second is taken, and the third fails the strict comparison, so the earlier of two equals
    // stays.
    if (d < best && d <= max_distance) {
      found = q;
      best = d;
    }
  }
  if (which == 0 && clear_reach_flags && found != nullptr) {
    // Both the state and its upstream list may be absent, in which case nothing is cleared and the
    // node is still returned.
    const SUB_BASIN_NODE_STATE* s = found->find_sub_basin_state();
    if (s != nullptr && s->upstream_river_nodes) {
      for (NODE_2D_FD_BASIN* u : s->upstream_river_nodes->in_use()) {
        if (u != nullptr) u->reach_flag = false;
      }
    }
  }
  return found;
}

NODE_2D_FD_BASIN* SUB_BASIN::get_outlet_node_sub_basin(std::int32_t index, std::int8_t kind) const {
  if (kind != 0 && kind != 1) return nullptr;
  // The argument is one less than the station kind: 0 selects the kind 1 group, 1 the kind 2
  // group.
  const STATIONS& group = kind == 0 ? stations_kind1 : stations_kind2;
  // The index is held against both the stated count and the real vector size, so a count larger
  // than the vector gives null instead of a read past its end.
  if (index < 1 || index > group.count || static_cast<std::size_t>(index) > group.stations.size())
    return nullptr;
  if (drainage_basin == nullptr) return nullptr;
  const std::int32_t k = group.stations[static_cast<std::size_t>(index - 1)].node;
  if (k < 1 || k > drainage_basin->node_count) return nullptr;
  return as_node_2d_fd_basin(drainage_basin->node(k));
}

}  // namespace vorozo
