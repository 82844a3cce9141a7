// River reaches: the river cells of a delineated catchment cut into chains
// from a source or a confluence down to the cell above the next confluence,
// numbered along the walk, each cell's distance along the river to the
// outlet, and the reach grid.
//
// A chain ends at the first cell below it that is not a river cell (a
// missing link, a cell outside, the border cell, a hillslope cell) or that
// is a confluence, and never takes more steps than the grid has nodes:
// downstream links that form a cycle are an error naming the cell.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/drained_area_orders.hpp"
#include "hydrology/internal_helpers.hpp"
#include "hydrology/sub_basin.hpp"

namespace vorozo {

namespace {

using detail::linked_class_code;

// Sources (2) and cells with one river cell above (3): a chain goes on
// through them. A confluence (4 to 9) heads its own reach.
bool continues_reach(const NODE_2D_FD_BASIN* p) {
  const std::int32_t code = linked_class_code(p);
  return code == 2 || code == 3;
}

[[noreturn]] void reach_walk_too_long(const NODE_2D_FD_BASIN& start) {
  throw ArgumentError("find_reaches: the reach from the cell (" + std::to_string(start.index_i) +
                      ", " + std::to_string(start.index_j) +
                      ") takes more steps than the grid has nodes: its downstream links form a "
                      "cycle");
}

}  // namespace

void SUB_BASIN::find_reaches_sub_basin() {
  if (drainage_basin == nullptr) throw ArgumentError("find_reaches: the set has no drainage grid");
  log_line("Determination des bras de riveres");
  if (node_sort_mode != 2 || !orders_by_drained_area(river_nodes, river_node_order) ||
      !orders_by_drained_area(basin_nodes, basin_node_order))
    sort_nodes_by_drained_area_sub_basin();

  const std::span<NODE_2D_FD_BASIN* const> rivers = river_nodes.in_use();
  const auto nr = static_cast<std::int32_t>(rivers.size());
  if (nr > 0 && outlet_node == nullptr)
    throw ArgumentError("find_reaches: the set has river cells but no outlet node");
  const std::int32_t bound = drainage_basin->node_count;

  for (NODE_2D_FD_BASIN* r : rivers) {
    r->sub_basin_state().in_reach = false;
    r->reach_flag = true;
  }

  // From the smallest drained area up: every cell above a chain cell has a
  // smaller area, so a chain is met first at its head.
  std::vector<REACH> table;
  std::int32_t position = 1;
  for (std::int32_t k = nr; k >= 1; --k) {
    NODE_2D_FD_BASIN* head = river_nodes.entry(river_node_order[static_cast<std::size_t>(k - 1)]);
    if (head->sub_basin_state().in_reach) continue;
    const auto number = static_cast<std::int32_t>(table.size()) + 1;
    REACH reach{position, 0, head, head};
    std::int32_t steps = 0;
    const auto take = [&](NODE_2D_FD_BASIN& cell) {
      if (++steps > bound) reach_walk_too_long(*head);
      SUB_BASIN_NODE_STATE& s = cell.sub_basin_state();
      s.in_reach = true;
      s.reach_position = position++;
      s.reach_number = number;
      reach.last_node = &cell;
    };
    NODE_2D_FD_BASIN* c = head;
    if (linked_class_code(c) >= 4) {
      take(*c);
      c = c->downstream();
    }
    for (; continues_reach(c); c = c->downstream()) take(*c);
    reach.last_position = position - 1;
    table.push_back(reach);
  }

  // Largest drained area first, so every cell comes after the one below
  // it. The outlet counts 1, not 0: 0 marks a cell not yet measured.
  if (nr > 0) outlet_node->sub_basin_state().river_distance = 1.0;
  for (const std::int32_t p : river_node_order) {
    NODE_2D_FD_BASIN* cell = river_nodes.entry(p);
    SUB_BASIN_NODE_STATE& s = cell->sub_basin_state();
    if (s.river_distance != 0.0) continue;
    const NODE_2D_FD_BASIN* below = cell->downstream();
    if (below == nullptr) continue;  // nothing to measure from: stays unmeasured
    const SUB_BASIN_NODE_STATE* bs = below->find_sub_basin_state();
    s.river_distance = (bs == nullptr ? 0.0 : bs->river_distance) +
                       cell->position.vertex().distance_to_vertex(below->position.vertex());
  }

  reaches = std::move(table);
  nb_reaches = static_cast<std::int32_t>(reaches.size());

  QUOR_REAL_2D grid;
  grid.init_real_2d(drainage_basin->get_header_mesh());
  for (const NODE_2D_FD_BASIN* r : rivers)
    grid.value(r->index_i, r->index_j) =
        static_cast<float>(r->find_sub_basin_state()->reach_number);
  grid.write_file_array(drainage_basin->file_name(".reachs"));
  grid.write_file_array(drainage_basin->file_name(".reachs.tif"));
}

}  // namespace vorozo
