// Local outlets: every river cell of a delineated catchment collects the
// hillslope cells whose flow enters the river through it, learns the river
// cells and discharge stations upstream of it, and the two sub-basin grids
// are written.
//
// Downstream walks stop at a missing link and at a cell outside the
// catchment (class code 0 or below) as well as where the rule says, and
// never take more steps than the grid has nodes: downstream links that form
// a cycle are an error naming the cell, not a hang.
#include <cstdint>
#include <memory>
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

bool is_river_cell(const NODE_2D_FD_BASIN* p) {
  const std::int32_t code = linked_class_code(p);
  return code > 1 && code < 10;
}

[[noreturn]] void walk_too_long(const NODE_2D_FD_BASIN& start) {
  throw ArgumentError("find_local_outlets: the downstream walk from the cell (" +
                      std::to_string(start.index_i) + ", " + std::to_string(start.index_j) +
                      ") takes more steps than the grid has nodes: its downstream links form a "
                      "cycle");
}

// Calls visit on each river cell below r (r excluded), down to the first
// cell that is not a river cell or, when stop_at_stations, to the first
// discharge station, which is returned (null when the walk ended
// elsewhere) and not visited.
template <class Visit>
NODE_2D_FD_BASIN* walk_river(const NODE_2D_FD_BASIN& r, std::int32_t bound, bool stop_at_stations,
                             Visit&& visit) {
  std::int32_t steps = 0;
  for (NODE_2D_FD_BASIN* c = r.downstream(); is_river_cell(c); c = c->downstream()) {
    if (++steps > bound) walk_too_long(r);
    if (stop_at_stations && c->sub_basin_state().is_discharge_station) return c;
    visit(*c);
  }
  return nullptr;
}

}  // namespace

void SUB_BASIN::find_local_outlets_sub_basin() {
  if (drainage_basin == nullptr)
    throw ArgumentError("find_local_outlets: the set has no drainage grid");
  log_line("Trouve les exutoires locaux");
  // Orders left from lists filled before (another outlet) no longer
  // describe these lists, whatever the mode says.
  if (node_sort_mode != 2 || !orders_by_drained_area(river_nodes, river_node_order) ||
      !orders_by_drained_area(basin_nodes, basin_node_order))
    sort_nodes_by_drained_area_sub_basin();

  const std::int32_t bound = drainage_basin->node_count;
  const std::span<NODE_2D_FD_BASIN* const> rivers = river_nodes.in_use();
  const std::span<NODE_2D_FD_BASIN* const> hills = basin_nodes.in_use();
  const auto nr = static_cast<std::int32_t>(rivers.size());

  // What this operation builds is cleared first, so that a second run
  // gives what the first gave.
  for (NODE_2D_FD_BASIN* p : rivers) {
    SUB_BASIN_NODE_STATE& s = p->sub_basin_state();
    s.entry_river_node = nullptr;
    s.nb_upstream_lists = 0;
    s.upstream_lists.clear();
    s.upstream_river_nodes.reset();
    s.own_sub_basin_river_nodes.reset();
    s.downstream_station = nullptr;
    s.upstream_stations.clear();
    s.nb_upstream_stations = 0;
  }
  for (NODE_2D_FD_BASIN* p : hills) {
    SUB_BASIN_NODE_STATE& s = p->sub_basin_state();
    s.entry_river_node = nullptr;
    if (p->integer_values()[0] > 10) p->integer_values()[0] = 1;
  }

  for (std::int32_t p = 1; p <= nr; ++p)
    river_nodes.entry(river_node_order[static_cast<std::size_t>(p - 1)])->list_position = p;
  for (std::int32_t p = 1; p <= static_cast<std::int32_t>(hills.size()); ++p)
    basin_nodes.entry(basin_node_order[static_cast<std::size_t>(p - 1)])->list_position = p;

  // Entering cells start the upstream lists, numbered in list order.
  for (NODE_2D_FD_BASIN* b : hills) {
    NODE_2D_FD_BASIN* r = b->downstream();
    if (!is_river_cell(r)) continue;
    SUB_BASIN_NODE_STATE& rs = r->sub_basin_state();
    b->sub_basin_state().entry_river_node = r;
    b->integer_values()[0] = ++rs.nb_upstream_lists + 10;
  }
  for (NODE_2D_FD_BASIN* r : rivers) {
    SUB_BASIN_NODE_STATE& rs = r->sub_basin_state();
    rs.upstream_lists.resize(static_cast<std::size_t>(rs.nb_upstream_lists));
    for (DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list : rs.upstream_lists)
      init_dynamic_list_of_outlet_nodes(list, 0);
  }

  // Every other hillslope cell takes the list of the first tied cell on its
  // path; a path that ends anywhere else ties nothing.
  std::vector<NODE_2D_FD_BASIN*> path;
  for (NODE_2D_FD_BASIN* h : hills) {
    path.clear();
    NODE_2D_FD_BASIN* c = h;
    while (c != nullptr && linked_class_code(c) == 1 &&
           c->sub_basin_state().entry_river_node == nullptr) {
      if (static_cast<std::int32_t>(path.size()) >= bound) walk_too_long(*h);
      path.push_back(c);
      c = c->downstream();
    }
    if (linked_class_code(c) <= 10) continue;
    NODE_2D_FD_BASIN* entry = c->sub_basin_state().entry_river_node;
    // Only a cell tied by this run counts: a code above 10 left on a cell
    // of no list of this set ties nothing.
    if (entry == nullptr || static_cast<std::size_t>(c->integer_values()[0] - 11) >=
                                entry->sub_basin_state().upstream_lists.size())
      continue;
    for (NODE_2D_FD_BASIN* x : path) {
      x->sub_basin_state().entry_river_node = entry;
      x->integer_values()[0] = c->integer_values()[0];
    }
  }
  for (NODE_2D_FD_BASIN* b : hills) {
    const std::int32_t code = b->integer_values()[0];
    if (code <= 10) continue;
    SUB_BASIN_NODE_STATE& rs = b->sub_basin_state().entry_river_node->sub_basin_state();
    rs.upstream_lists[static_cast<std::size_t>(code - 11)]
        .append_node_dynamic_list_of_nodes_2d_fd_basin(b);
  }

  // Upstream river cells, largest drained area first. These lists hold
  // about n^1.5 entries on a catchment of n river cells, so the walks run
  // over the positions of the cells below, in contiguous arrays: a first
  // walk counts, then every list is made once at its size and filled.
  std::vector<NODE_2D_FD_BASIN*> at_position(static_cast<std::size_t>(nr) + 1, nullptr);
  for (std::int32_t p = 1; p <= nr; ++p)
    at_position[static_cast<std::size_t>(p)] =
        river_nodes.entry(river_node_order[static_cast<std::size_t>(p - 1)]);
  // below[p]: the position of the river cell below position p, 0 where the
  // river ends (at a cell that is no river cell of this set).
  std::vector<std::int32_t> below(static_cast<std::size_t>(nr) + 1, 0);
  for (std::int32_t p = 1; p <= nr; ++p) {
    const NODE_2D_FD_BASIN* d = at_position[static_cast<std::size_t>(p)]->downstream();
    if (!is_river_cell(d)) continue;
    const std::int32_t q = d->list_position;
    if (q >= 1 && q <= nr && at_position[static_cast<std::size_t>(q)] == d)
      below[static_cast<std::size_t>(p)] = q;
  }
  std::vector<std::int32_t> filled(static_cast<std::size_t>(nr) + 1, 0);
  for (std::int32_t p = 1; p <= nr; ++p) {
    std::int32_t steps = 0;
    for (std::int32_t q = below[static_cast<std::size_t>(p)]; q != 0;
         q = below[static_cast<std::size_t>(q)]) {
      if (++steps > bound) walk_too_long(*at_position[static_cast<std::size_t>(p)]);
      ++filled[static_cast<std::size_t>(q)];
    }
  }
  std::vector<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN*> upstream(static_cast<std::size_t>(nr) + 1);
  for (std::int32_t p = 1; p <= nr; ++p) {
    auto& s = at_position[static_cast<std::size_t>(p)]->sub_basin_state();
    s.upstream_river_nodes = std::make_unique<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN>();
    DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list = *s.upstream_river_nodes;
    init_dynamic_list_of_outlet_nodes(list, 0);
    list.DYNAMIC_LIST_OF_NODES_2D_FD_BASIN::add_nodes_dynamic_list_of_nodes_2d_fd_basin(
        filled[static_cast<std::size_t>(p)]);
    upstream[static_cast<std::size_t>(p)] = &list;
    filled[static_cast<std::size_t>(p)] = 0;
  }
  for (std::int32_t p = 1; p <= nr; ++p) {
    NODE_2D_FD_BASIN* r = at_position[static_cast<std::size_t>(p)];
    for (std::int32_t q = below[static_cast<std::size_t>(p)]; q != 0;
         q = below[static_cast<std::size_t>(q)])
      upstream[static_cast<std::size_t>(q)]->entry(++filled[static_cast<std::size_t>(q)]) = r;
  }

  if (stations_kind1.count >= 1) {
    for (NODE_2D_FD_BASIN* r : rivers) {
      auto& s = r->sub_basin_state();
      s.own_sub_basin_river_nodes = std::make_unique<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN>();
      init_dynamic_list_of_outlet_nodes(*s.own_sub_basin_river_nodes, 0);
    }
    for (std::int32_t p : river_node_order) {
      NODE_2D_FD_BASIN* r = river_nodes.entry(p);
      if (r->sub_basin_state().is_discharge_station) {
        const auto add_station = [r](NODE_2D_FD_BASIN& c) {
          SUB_BASIN_NODE_STATE& s = c.sub_basin_state();
          s.upstream_stations.push_back(r);
          s.nb_upstream_stations = static_cast<std::int32_t>(s.upstream_stations.size());
        };
        if (NODE_2D_FD_BASIN* st = walk_river(*r, bound, true, add_station)) add_station(*st);
      } else {
        const auto add_own = [r](NODE_2D_FD_BASIN& c) {
          c.sub_basin_state()
              .own_sub_basin_river_nodes->append_node_dynamic_list_of_nodes_2d_fd_basin(r);
        };
        if (NODE_2D_FD_BASIN* st = walk_river(*r, bound, true, add_own)) add_own(*st);
      }
    }
    std::vector<NODE_2D_FD_BASIN*> stations;
    for (std::int32_t p : river_node_order) {
      NODE_2D_FD_BASIN* r = river_nodes.entry(p);
      if (r->sub_basin_state().is_discharge_station) stations.push_back(r);
    }
    for (NODE_2D_FD_BASIN* s : stations) {
      for (NODE_2D_FD_BASIN* c : s->sub_basin_state().own_sub_basin_river_nodes->in_use())
        c->sub_basin_state().downstream_station = s;
    }
    for (NODE_2D_FD_BASIN* s : stations) {
      for (NODE_2D_FD_BASIN* u : s->sub_basin_state().upstream_stations)
        u->sub_basin_state().downstream_station = s;
    }
    station_dependencies.init_dependency_array(stations_kind1.count);
    for (NODE_2D_FD_BASIN* u : stations) {
      const SUB_BASIN_NODE_STATE& us = u->sub_basin_state();
      if (us.downstream_station == nullptr) continue;
      const std::int32_t a = us.discharge_station_index;
      const std::int32_t b = us.downstream_station->sub_basin_state().discharge_station_index;
      station_dependencies.set_dependency(a, b, 2);
      station_dependencies.set_dependency(b, a, 1);
    }
  }

  QUOR_REAL_2D grid;
  grid.init_real_2d(drainage_basin->get_header_mesh());
  QUOR_REAL_2D encoded;
  encoded.init_real_2d(drainage_basin->get_header_mesh());
  for (NODE_2D_FD_BASIN* r : rivers) {
    const std::int32_t p = r->list_position;
    grid.value(r->index_i, r->index_j) = static_cast<float>(p);
    encoded.value(r->index_i, r->index_j) = static_cast<float>(-p);
    for (const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list : r->sub_basin_state().upstream_lists) {
      for (NODE_2D_FD_BASIN* b : list.in_use()) {
        grid.value(b->index_i, b->index_j) = static_cast<float>(p);
        encoded.value(b->index_i, b->index_j) = static_cast<float>(
            static_cast<std::int64_t>(p - 1) * nr + (b->integer_values()[0] - 10));
      }
    }
  }
  grid.write_file_array(drainage_basin->file_name(".sub"));
  grid.write_file_array(drainage_basin->file_name(".sub.tif"));
  encoded.write_file_array(drainage_basin->file_name("_encode.sub"));
}

}  // namespace vorozo
