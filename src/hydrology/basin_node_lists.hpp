// What the sub-basins hang on a drainage node, and the growable lists of
// drainage nodes they build.
//
// A drainage node's sub-basin state lives beside the node, made on first
// use (most nodes lie outside any catchment). The node refers to the nodes
// its lists and links name and owns its hydrographs; lists never release
// their nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "hydrology/unit_hydrograph.hpp"
#include "mesh/pointer_list.hpp"

namespace vorozo {

class NODE_2D_FD_BASIN;

// A growable list of drainage nodes, on the rule of every node list:
// count += n, and only when count passes capacity does capacity grow by
// max(n, growth step).
class DYNAMIC_LIST_OF_NODES_2D_FD_BASIN : public PointerList<NODE_2D_FD_BASIN> {
 public:
  static constexpr std::int32_t kDefaultStep = 100;

  // Room for n more nodes, counted; the new places are null for the caller
  // to set.
  virtual void add_nodes_dynamic_list_of_nodes_2d_fd_basin(std::int32_t n) { grow(n); }
  virtual void append_node_dynamic_list_of_nodes_2d_fd_basin(NODE_2D_FD_BASIN* node) {
    add_nodes_dynamic_list_of_nodes_2d_fd_basin(1);
    entry(count) = node;
  }
  // Empty, with the growth step given or 100 (a step below 2 becomes 1);
  // a list with storage keeps it, one without gets a single null place and
  // capacity 0.
  virtual void init_dynamic_list_of_nodes_2d_fd_basin(
      std::optional<std::int32_t> step = std::nullopt) {
    const std::int32_t given = step.value_or(kDefaultStep);
    reset(given < 2 ? 1 : given);
  }
  // Releases the storage (never the nodes); the list is then empty with
  // capacity 0, as one never initialised.
  void final_node_2d_fd_basin() {
    elements.clear();
    elements.shrink_to_fit();
    count = 0;
    capacity = 0;
  }
};

// The same initialisation, called by the local-outlet search.
inline void init_dynamic_list_of_outlet_nodes(DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list,
                                              std::optional<std::int32_t> step = std::nullopt) {
  list.DYNAMIC_LIST_OF_NODES_2D_FD_BASIN::init_dynamic_list_of_nodes_2d_fd_basin(step);
}

// A drainage node's catchment structure: the river cell its flow enters,
// the hillslope lists of a river cell, the river cells and stations
// upstream, its reach and station bookkeeping, areas and hydrographs.
struct SUB_BASIN_NODE_STATE {
  NODE_2D_FD_BASIN* entry_river_node = nullptr;
  // One list per hillslope cell whose downstream node this river cell is;
  // nb_upstream_lists of them are in use.
  std::int32_t nb_upstream_lists = 0;
  std::vector<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN> upstream_lists;
  std::vector<UNIT_HYDROGRAPH> list_hydrographs;
  std::unique_ptr<UNIT_HYDROGRAPH> local_hydrograph;
  std::unique_ptr<UNIT_HYDROGRAPH> upstream_hydrograph;
  std::unique_ptr<UNIT_HYDROGRAPH> own_sub_basin_hydrograph;
  std::unique_ptr<UNIT_HYDROGRAPH> response_hydrograph;
  // Absent until the local-outlet search makes them.
  std::unique_ptr<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN> upstream_river_nodes;
  std::unique_ptr<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN> own_sub_basin_river_nodes;
  NODE_2D_FD_BASIN* downstream_station = nullptr;
  // The discharge stations whose flow reaches this cell before any other
  // station: as many as reach it (a confluence of gauged branches may
  // bring more than three).
  std::vector<NODE_2D_FD_BASIN*> upstream_stations;
  std::int32_t nb_upstream_stations = 0;
  bool in_reach = false;
  std::int32_t reach_position = 0;
  std::int32_t reach_number = 0;
  double river_distance = 0.0;  // to the outlet along the river, 1 there
  bool is_discharge_station = false;
  bool is_station_kind2 = false;
  bool is_station_kind3 = false;
  std::int32_t discharge_station_index = 0;
  std::int32_t station_kind2_index = 0;
  std::int32_t station_kind3_index = 0;
  double upstream_area = 0.0;      // km²
  std::vector<double> list_areas;  // km², one per upstream list
  double convolved_discharge = 0.0;
};

}  // namespace vorozo
