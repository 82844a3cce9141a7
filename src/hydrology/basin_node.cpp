// The sub-basins' operations on a drainage node: its reset, the areas of
// its hillslope lists, the largest value over them, and its response
// hydrograph for a date built from the stations upstream.
#include <algorithm>
#include <string>

#include "core/error.hpp"
#include "hydrology/drainage_basin.hpp"

namespace vorozo {

namespace {

// Null both for a node without an owner and for one whose owner is not a MESH_2D_FD, so a caller
// needs one test.
const MESH_2D_FD* basin_node_grid(const NODE_2D_FD& node) noexcept {
  return node.owner() == nullptr ? nullptr : dynamic_cast<const MESH_2D_FD*>(node.owner());
}

// Station indices count from 1: index 1 reads series[0]. A station without state counts as index 0
// and is refused with the others out of range, so a caller that gets a series back knows the state
// was not null.
const DISCRETE_VARIABLE& measured_series_of(std::span<const DISCRETE_VARIABLE> series,
                                            const SUB_BASIN_NODE_STATE* station) {
  const std::int32_t k = station == nullptr ? 0 : station->discharge_station_index;
  if (k < 1 || static_cast<std::size_t>(k) > series.size()) {
    throw ArgumentError("accumulate_upstream: discharge station " + std::to_string(k) +
                        " has no measured series (" + std::to_string(series.size()) + " given)");
  }
  return series[static_cast<std::size_t>(k - 1)];
}

// The lag is the node's second integer value, in time steps. Callers use the difference between
// two nodes' lags, not the lag alone.
std::int32_t river_lag_steps(const NODE_2D_FD& node) {
  const std::span<const std::int32_t> v = node.integer_values();
  if (v.size() < 2) throw ArgumentError("accumulate_upstream: a node without its river lag");
  return v[1];
}

}  // namespace

// Clears the bookkeeping only: the node lists, the hydrographs and the links to other nodes stay
// in place.
void NODE_2D_FD_BASIN::reset_node_2d_fd_basin() {
  reach_flag = true;
  subbasin_number = 0;
  // Looked up without creating it, so resetting a node outside any catchment does not give it a
  // state.
  const SUB_BASIN_NODE_STATE* found = find_sub_basin_state();
  if (found == nullptr) return;  // nothing was ever set
  SUB_BASIN_NODE_STATE& s = sub_basin_state();
  s.in_reach = false;
  s.reach_position = 0;
  s.reach_number = 0;
  s.river_distance = 0.0;
  s.is_discharge_station = false;
  s.is_station_kind2 = false;
  s.is_station_kind3 = false;
  s.discharge_station_index = 0;
  s.station_kind2_index = 0;
  s.station_kind3_index = 0;
  s.upstream_area = 0.0;
  std::fill(s.list_areas.begin(), s.list_areas.end(), 0.0);
  s.nb_upstream_lists = 0;
}

// Cells times cell area, from m² to km²: a list of 24 cells on a 50 by 50 grid gives 25 * 2500 /
// 1000000 = 0.0625. The lists must be filled and counted before this runs.
void NODE_2D_FD_BASIN::compute_list_areas_node_2d_fd_basin() {
  const MESH_2D_FD* grid = basin_node_grid(*this);
  if (grid == nullptr) throw ArgumentError("compute_list_areas: a node without its grid");
  SUB_BASIN_NODE_STATE& s = sub_basin_state();
  const auto n = static_cast<std::size_t>(std::max(s.nb_upstream_lists, 0));
  if (n > s.upstream_lists.size()) {
    throw ArgumentError("compute_list_areas: " + std::to_string(n) + " lists counted, " +
                        std::to_string(s.upstream_lists.size()) + " held");
  }
  // Resized to exactly the lists in use, so no area of an earlier, longer set is left to be
  // summed.
  s.list_areas.assign(n, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    // The river cell itself counts once in each of its lists.
    s.list_areas[k] = (s.upstream_lists[k].count + 1) * grid->dx * grid->dy / 1000000.0;
  }
}

namespace {

// Zero without a state or lists. Lists whose areas have not been computed yet add nothing, because
// the shorter of the two counts bounds the loop.
double sum_of_list_areas(const SUB_BASIN_NODE_STATE* s) {
  double sum = 0.0;
  if (s == nullptr || s->nb_upstream_lists <= 0) return sum;
  const auto n = std::min(static_cast<std::size_t>(s->nb_upstream_lists), s->list_areas.size());
  for (std::size_t k = 0; k < n; ++k) sum += s->list_areas[k];
  return sum;
}

}  // namespace

// Own lists plus those of the river nodes upstream. compute_list_areas must have run on this node
// and on each of them. An empty upstream list is valid and leaves the node's own area; an absent
// one throws.
void NODE_2D_FD_BASIN::compute_upstream_area_node_2d_fd_basin() {
  SUB_BASIN_NODE_STATE& s = sub_basin_state();
  if (!s.upstream_river_nodes) {
    throw ArgumentError("compute_upstream_area: the river cell has no upstream river nodes");
  }
  double sum = sum_of_list_areas(&s);
  for (NODE_2D_FD_BASIN* u : s.upstream_river_nodes->in_use()) {
    if (u != nullptr) sum += sum_of_list_areas(u->find_sub_basin_state());
  }
  s.upstream_area = sum;
}

// Both entry and list count from 1. The result is 0 when the node has no state or no lists, but
// -1e200 when the lists looked at hold no cells. Every place in use must hold a node, since each
// is dereferenced.
double NODE_2D_FD_BASIN::max_list_value_node_2d_fd_basin(std::int32_t entry,
                                                         std::optional<std::int32_t> list) const {
  const SUB_BASIN_NODE_STATE* s = find_sub_basin_state();
  if (s == nullptr || s->nb_upstream_lists == 0) return 0.0;
  const auto lists = std::min(static_cast<std::size_t>(std::max(s->nb_upstream_lists, 0)),
                              s->upstream_lists.size());
  std::size_t first = 0;
  std::size_t last = lists;
  // List 3 alone gives first = 2 and last = 3; without a list the loop covers all those in use.
  if (list) {
    if (*list < 1 || static_cast<std::size_t>(*list) > lists) {
      throw ArgumentError("max_list_value: no upstream list " + std::to_string(*list));
    }
    first = static_cast<std::size_t>(*list - 1);
    last = first + 1;
  }
  double m = -1e200;
  for (std::size_t k = first; k < last; ++k) {
    for (const NODE_2D_FD_BASIN* c : s->upstream_lists[k].in_use()) {
      const std::span<const double> v = c->real_values();
      if (entry < 1 || static_cast<std::size_t>(entry) > v.size()) {
        throw ArgumentError("max_list_value: no real value " + std::to_string(entry));
      }
      m = std::max(m, v[static_cast<std::size_t>(entry - 1)]);
    }
  }
  return m;
}

// Three outcomes: an empty response without an upstream hydrograph, a copy of the upstream one
// without an own one, and otherwise the own hydrograph combined with those of the stations
// upstream.
void NODE_2D_FD_BASIN::init_unit_hydrograph_node_2d_fd_basin(
    const DATE_TIME& date, std::span<const DISCRETE_VARIABLE> series) {
  SUB_BASIN_NODE_STATE& s = sub_basin_state();
  if (!s.response_hydrograph) s.response_hydrograph = std::make_unique<UNIT_HYDROGRAPH>();
  UNIT_HYDROGRAPH& r = *s.response_hydrograph;
  const UNIT_HYDROGRAPH* u = s.upstream_hydrograph.get();
  if (u == nullptr || u->nb_ordinates < 1) {
    // The response is made afresh for the date: a base discharge left by
    // an earlier date or an earlier build of the hydrographs would be added
    // to a node that has no response.
    r.nb_ordinates = 0;
    r.base_discharge = 0.0;
    return;
  }
  const UNIT_HYDROGRAPH* o = s.own_sub_basin_hydrograph.get();
  std::vector<double> w(static_cast<std::size_t>(u->nb_ordinates), 0.0);
  r.uh_type = u->uh_type;
  r.time_step = u->time_step;
  r.base_discharge = 0.0;
  r.area_of_influence = o == nullptr ? 0.0 : o->area_of_influence;
  // The copy replaces the fields set just above, area and base discharge included, and no measured
  // series is consulted.
  if (o == nullptr || o->nb_ordinates < 1) {
    r = *u;
    return;
  }
  // An own hydrograph longer than the upstream one is cut at its length.
  const std::size_t own = std::min(w.size(), static_cast<std::size_t>(o->nb_ordinates));
  // Weighted by area so that contributions of different sub-basins can be added: an ordinate of
  // 0.2 over 5 km² enters as 1.0.
  for (std::size_t d = 0; d < own; ++d) w[d] = o->ordinates[d] * o->area_of_influence;
  // Area and base discharge are passed by reference and added to, so both must hold their starting
  // values before this call.
  accumulate_upstream_node_2d_fd_basin(w, date, u->time_step, series, r.area_of_influence,
                                       r.base_discharge);
  r.init_unit_hydrograph(w);
}

// Walks up from station to station. A branch ends at a station with a measured value, or where no
// station lies further upstream; the station links must therefore not form a loop.
void NODE_2D_FD_BASIN::accumulate_upstream_node_2d_fd_basin(
    std::span<double> output, const DATE_TIME& date, std::int32_t step,
    std::span<const DISCRETE_VARIABLE> series, double& area, double& base_discharge) {
  const SUB_BASIN_NODE_STATE* s = find_sub_basin_state();
  if (s == nullptr) return;
  const std::int32_t here = river_lag_steps(*this);
  const auto stations = std::min(static_cast<std::size_t>(std::max(s->nb_upstream_stations, 0)),
                                 s->upstream_stations.size());
  for (std::size_t k = 0; k < stations; ++k) {
    NODE_2D_FD_BASIN* station = s->upstream_stations[k];
    if (station == nullptr) continue;
    // Steps the water needs from the station to this node: lags of 7 and 4 give t = 3, so the
    // station's first ordinate lands in output[3] and its measurement is read 3 steps before the
    // date.
    const std::int32_t t = river_lag_steps(*station) - here;
    DATE_TIME d = date;
    d.add_steps_date_time(-t, step);
    const SUB_BASIN_NODE_STATE* ss = station->find_sub_basin_state();
    // Throws for a station without state, which is why ss is dereferenced below without a test.
    const DISCRETE_VARIABLE& measured = measured_series_of(series, ss);
    if (!measured.is_missing_at_date_discrete_variable(d)) {
      // The measurement stands for all the water passing the station, so its own hydrograph, its
      // area and everything above it are left out.
      base_discharge += measured.value_at_date_discrete_variable(d);
      continue;
    }
    // A station lying closer to the outlet than this node (t < 0) writes
    // nothing: its water would arrive before the series starts.
    std::span<double> shifted;
    // A lag equal to the size gives a valid empty window; a larger one would put subspan out of
    // range.
    if (t >= 0 && static_cast<std::size_t>(t) <= output.size()) {
      shifted = output.subspan(static_cast<std::size_t>(t));
    }
    if (const UNIT_HYDROGRAPH* own = ss->own_sub_basin_hydrograph.get()) {
      // The full area counts even when the window cuts off some or all of the ordinates.
      area += own->area_of_influence;
      const std::size_t n =
          std::min(shifted.size(), static_cast<std::size_t>(std::max(own->nb_ordinates, 0)));
      for (std::size_t j = 0; j < n; ++j) shifted[j] += own->ordinates[j] * own->area_of_influence;
    }
    // The window and date are already shifted, so lags add up: with a next station at lag 12, the
    // further shift is 12 - 7 = 5, which makes 8 from the first node.
    station->accumulate_upstream_node_2d_fd_basin(shifted, d, step, series, area, base_discharge);
  }
}

}  // namespace vorozo
