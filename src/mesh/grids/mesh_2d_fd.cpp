#include "mesh/grids/mesh_2d_fd.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <typeinfo>
#include <unordered_set>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/grid.hpp"
#include "mesh/grids/iso_cell.hpp"

namespace vorozo {

void MESH_2D_FD::create_node_numbers_mesh_2d_fd() {
  init_node_numbers_mesh_2d(node_numbers);
}

void MESH_2D_FD::number_nodes_mesh_2d_fd() {
  for (std::int32_t k = 1; k <= node_count; ++k) node(k)->position_number = k;
}

void MESH_2D_FD::create_nodes_mesh_2d_fd() {
  static constexpr const char* op = "create_nodes_mesh_2d_fd";
  if (!active_mask.allocated() || !border_mask.allocated() || active_mask.nx() != nx ||
      active_mask.ny() != ny || border_mask.nx() != nx || border_mask.ny() != ny) {
    throw ArgumentError(std::string(op) + ": the grid has no active and border masks of its size");
  }
  // The two cursors fill the table from both ends; any other node count
  // would leave the table or meet empty entries.
  if (node_count != active_cell_count) {
    throw ArgumentError(std::string(op) + ": " + std::to_string(node_count) + " nodes asked for " +
                        std::to_string(active_cell_count) + " active cells");
  }
  interior_cell_count = 0;
  // The lists referred to the nodes released here: the grid nodes are
  // listed again by list_grid_nodes_mesh_2d_fd, the boundary nodes, which
  // linked the old ones, are made again by the next cut.
  all_nodes.count = 0;
  ordering_queue.count = 0;
  boundary_nodes.count = 0;
  spare_nodes.count = 0;
  nb_grid_nodes = 0;
  nb_all_nodes = 0;
  boundary_node_store.clear();
  boundary_pool_.release();
  boundary_values.release();
  const std::int32_t n = std::max(active_cell_count, 0);
  make_grid_nodes_mesh_2d_fd(n);
  node_values.create(n);
  // The pool makes the records in one block, in table order, and node k
  // takes row k - 1 below: links among them resolve by address (a record
  // elsewhere puts the rows back in the store's table).
  if (n >= 1) {
    const auto address = [this](std::size_t k) {
      return reinterpret_cast<const std::byte*>(static_cast<NODE_FD*>(nodes[k]));
    };
    const std::ptrdiff_t stride = n >= 2 ? address(1) - address(0) : 0;
    if (stride >= 0) node_values.rows_in_block(nodes[0], static_cast<std::size_t>(stride), n);
  }
  // Numbers of an earlier build must not name entries of the new table.
  if (node_numbers.nb_blocks < 1 || node_numbers.nbx != nx || node_numbers.nby != ny) {
    create_node_numbers_mesh_2d_fd();
  } else {
    node_numbers.reset_data_array();
  }

  // A node is made ready when its cell takes it: the records are walked
  // once, in the order they are filled, rather than once more before.
  const auto take = [this](std::int32_t k, std::uint8_t kind) {
    NODE_2D_FD& p = *nodes[static_cast<std::size_t>(k - 1)];
    p.NODE_2D_FD::reset_node_2d_fd();
    p.position_number = k;
    p.place_in_store(node_values, k - 1);
    p.kind = kind;
    return &p;
  };
  std::int32_t front = 1;
  std::int32_t back = active_cell_count;
  const std::int8_t* active = active_mask.data();
  const std::int8_t* border = border_mask.data();
  const auto at = [this](std::int32_t i, std::int32_t j) {
    return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx) +
           static_cast<std::size_t>(i - 1);
  };
  std::int32_t* const in_place = numbers_in_place(node_numbers);
  for (const std::int32_t i : cell_indices(nx)) {
    const double x = origin.x + (i - 0.5) * dx;
    for (const std::int32_t j : cell_indices(ny)) {
      const std::size_t c = at(i, j);
      if (active[c] == 0) continue;
      NODE_2D_FD* p =
          border[c] == 0 ? take(front++, NODE_2D_FD::kInner) : take(back--, NODE_2D_FD::kEdge);
      if (in_place != nullptr) {
        in_place[c] = p->position_number;
      } else {
        set_node_at_cell(node_numbers, i, j, p->position_number);
      }
      p->position = {x, origin.y + (j - 0.5) * dy};
      p->index_i = i;
      p->index_j = j;
    }
  }
  interior_cell_count = front - 1;
  // Entries no cell took (a count above the active cells) as every node
  // starts.
  for (std::int32_t k = front; k <= back; ++k) take(k, NODE_2D_FD::kImposed);

  if (in_place != nullptr) {
    // The table is the grid's own, just written: it holds every cell apart,
    // and the links are made node after node, in the records' order in
    // memory. Each cell's links are its own, so the order changes nothing
    // but the walk.
    const auto nx_step = static_cast<std::size_t>(nx);
    // Node k's row of node_values is k - 1: a link is written without
    // reading the node it names.
    const auto cell_row = [&](std::size_t c) {
      const std::int32_t number = in_place[c];
      return number >= 1 && number <= n ? number - 1 : -1;
    };
    for (NODE_2D_FD* p : nodes) {
      const std::int32_t i = p->index_i;
      const std::int32_t j = p->index_j;
      if (i < 1 || j < 1) continue;  // an entry no cell took
      const std::size_t c = at(i, j);
      if (border[c] == 0) {
        // One way: the neighbours set their own links in their turn.
        p->set_neighbour_row(NODE_2D_FD::kWest, i > 1 ? cell_row(c - 1) : -1);
        p->set_neighbour_row(NODE_2D_FD::kEast, i < nx ? cell_row(c + 1) : -1);
        p->set_neighbour_row(NODE_2D_FD::kNorth, j < ny ? cell_row(c + nx_step) : -1);
        p->set_neighbour_row(NODE_2D_FD::kSouth, j > 1 ? cell_row(c - nx_step) : -1);
      } else {
        link_node_mesh_2d_fd(i, j);
      }
    }
    return;
  }
  for (const std::int32_t i : cell_indices(nx)) {
    for (const std::int32_t j : cell_indices(ny)) {
      const std::size_t c = at(i, j);
      if (active[c] == 0) continue;
      NODE_2D_FD* p = node_of_cell(i, j);
      // Blocks of the table that miss a cell or cover two give no node or
      // another cell's.
      if (p == nullptr || p->index_i != i || p->index_j != j) {
        throw ArgumentError(std::string(op) + ": the cell-to-node table's blocks do not hold " +
                            "active cell (" + std::to_string(i) + ", " + std::to_string(j) +
                            ") apart");
      }
      if (border[c] == 0) {
        p->set_neighbour(NODE_2D_FD::kWest, node_of_cell(i - 1, j));
        p->set_neighbour(NODE_2D_FD::kEast, node_of_cell(i + 1, j));
        p->set_neighbour(NODE_2D_FD::kNorth, node_of_cell(i, j + 1));
        p->set_neighbour(NODE_2D_FD::kSouth, node_of_cell(i, j - 1));
      } else {
        link_node_mesh_2d_fd(i, j);
      }
    }
  }
}

void MESH_2D_FD::make_grid_nodes_mesh_2d_fd(std::int32_t n) {
  node_pool_.remake(n, nodes, [](NODE_2D_FD&, std::int32_t) {});
}

NODE_2D_FD& MESH_2D_FD::new_boundary_node_2d_fd() {
  NODE_2D_FD& p = boundary_pool_.add();
  p.init_node_2d_fd();
  p.place_in_store(boundary_values, boundary_values.add_row());
  boundary_node_store.push_back(&p);
  return p;
}

void MESH_2D_FD::link_node_mesh_2d_fd(std::int32_t i, std::int32_t j, bool skip_west,
                                      bool skip_east, bool skip_north, bool skip_south) {
  // The grid's own table is read in place, found once for the five cells.
  const std::int32_t* const in_place = numbers_in_place(node_numbers);
  const auto cell_number = [&](std::int32_t ci, std::int32_t cj) -> std::int32_t {
    if (in_place == nullptr) return node_at_ij(ci, cj);
    if (ci < 1 || cj < 1 || ci > node_numbers.nbx || cj > node_numbers.nby) return 0;
    return in_place[static_cast<std::size_t>(cj - 1) * static_cast<std::size_t>(node_numbers.nbx) +
                    static_cast<std::size_t>(ci - 1)];
  };
  const auto table_node = [&](std::int32_t k) {
    return k >= 1 && k <= static_cast<std::int32_t>(nodes.size()) ? node(k) : nullptr;
  };
  const std::int32_t p_number = cell_number(i, j);
  NODE_2D_FD* p = table_node(p_number);
  if (p == nullptr) return;
  // Node k made by create_nodes_mesh_2d_fd is row k - 1 of node_values: two
  // such nodes are linked by their rows, without reading the other record.
  const bool p_by_row = p->store() == &node_values && node_values.holds(p_number - 1, p);
  struct Direction {
    bool skip;
    std::int32_t di, dj;
    int forbidding_bit;
    int own, opposite;
  };
  const Direction directions[] = {
      {skip_west, -1, 0, 2, NODE_2D_FD::kWest, NODE_2D_FD::kEast},
      {skip_east, 1, 0, 1, NODE_2D_FD::kEast, NODE_2D_FD::kWest},
      {skip_north, 0, 1, 4, NODE_2D_FD::kNorth, NODE_2D_FD::kSouth},
      {skip_south, 0, -1, 8, NODE_2D_FD::kSouth, NODE_2D_FD::kNorth},
  };
  for (const Direction& d : directions) {
    if (d.skip) continue;
    const std::int32_t ni = i + d.di;
    const std::int32_t nj = j + d.dj;
    if (ni < 1 || nj < 1 || ni > nx || nj > ny || active_mask(ni, nj) <= 0) continue;
    const std::int32_t q_number = cell_number(ni, nj);
    NODE_2D_FD* q = table_node(q_number);
    if (q == nullptr || (border_mask(ni, nj) & d.forbidding_bit) != 0) continue;
    if (p_by_row && node_values.holds(q_number - 1, q)) {
      p->set_neighbour_row(d.own, q_number - 1);
      q->set_neighbour_row(d.opposite, p_number - 1);
    } else {
      p->set_neighbour(d.own, q);
      q->set_neighbour(d.opposite, p);
    }
  }
}

void MESH_2D_FD::list_grid_nodes_mesh_2d_fd() {
  init_dynamic_list_of_nodes_2d_fd(all_nodes);
  init_dynamic_list_of_nodes_2d_fd(boundary_nodes);
  init_dynamic_list_of_nodes_2d_fd(spare_nodes);
  all_nodes.growth_step = 50000;
  boundary_nodes.growth_step = 2000;
  for (const std::int32_t i : cell_indices(nx)) {
    for (const std::int32_t j : cell_indices(ny)) {
      if (active_mask(i, j) == 0) continue;
      NODE_2D_FD* p = node_of_cell(i, j);
      if (p == nullptr) {
        throw ArgumentError("list_grid_nodes_mesh_2d_fd: the active cell (" + std::to_string(i) +
                            ", " + std::to_string(j) + ") has no node");
      }
      all_nodes.add_node_to_list_2d_fd(p);
      p->position_number = all_nodes.count;
    }
  }
  nb_grid_nodes = active_cell_count;
  create_boundary_nodes_mesh_2d_fd();
}

double MESH_2D_FD::nearest_value_mesh_2d_fd(NODE_2D_FD& from, std::int32_t v) {
  std::vector<NODE_2D_FD*> work{&from};
  std::unordered_set<const NODE_2D_FD*> visited{&from};
  for (std::size_t taken = 0; taken < work.size(); ++taken) {
    for (NODE_2D_FD* other : work[taken]->neighbours()) {
      if (other == nullptr || other->real_values().empty() || visited.count(other) != 0) continue;
      const double value = other->checked_value(v, "nearest_value_mesh_2d_fd");
      if (value != 99999.0) return value;
      visited.insert(other);
      work.push_back(other);
    }
  }
  return 0.0;
}

void MESH_2D_FD::check_array_covers_grid(const QUOR_ARRAY& array, std::int32_t v,
                                         const char* op) const {
  if (array.nbx < nx || array.nby < ny) {
    throw ArgumentError(std::string(op) + ": an array of " + std::to_string(array.nbx) + " x " +
                        std::to_string(array.nby) + " cells for a grid of " + std::to_string(nx) +
                        " x " + std::to_string(ny));
  }
  for (std::int32_t k = 1; k <= node_count; ++k) node(k)->checked_value(v, op);
}

namespace {

template <class Array>
void copy_cell_values(const Array& array, std::span<NODE_2D_FD* const> nodes, std::int32_t v) {
  if (array.values.size() <
      static_cast<std::size_t>(array.nbx) * static_cast<std::size_t>(array.nby)) {
    throw ArgumentError("values_from_array_mesh_2d_fd: the array holds no values");
  }
  for (NODE_2D_FD* p : nodes) {
    p->real_values()[static_cast<std::size_t>(v - 1)] =
        static_cast<double>(array.value(p->index_i, p->index_j));
  }
}

}  // namespace

void MESH_2D_FD::values_from_array_mesh_2d_fd(const QUOR_ARRAY& array, std::int32_t v) {
  const std::span<NODE_2D_FD* const> listed(nodes.data(),
                                            static_cast<std::size_t>(std::max(node_count, 0)));
  if (typeid(array) == typeid(QUOR_DOUBLE_2D)) {
    values_from_double_array_mesh_2d_fd(static_cast<const QUOR_DOUBLE_2D&>(array), v);
  } else if (typeid(array) == typeid(QUOR_REAL_2D)) {
    check_array_covers_grid(array, v, "values_from_array_mesh_2d_fd");
    copy_cell_values(static_cast<const QUOR_REAL_2D&>(array), listed, v);
  }
}

void MESH_2D_FD::values_from_double_array_mesh_2d_fd(const QUOR_DOUBLE_2D& array, std::int32_t v) {
  check_array_covers_grid(array, v, "values_from_double_array_mesh_2d_fd");
  copy_cell_values(
      array,
      std::span<NODE_2D_FD* const>(nodes.data(), static_cast<std::size_t>(std::max(node_count, 0))),
      v);
}

void MESH_2D_FD::for_all_nodes_mesh_2d_fd(std::int32_t n_real, std::int32_t n_int) {
  // Every node of the table is a grid node: the store is sized once and
  // each node takes its rows, with no call through the node.
  node_values.size_all(n_real, n_int);
  for (std::int32_t k = 1; k <= node_count; ++k) node(k)->take_grid_sizes(n_real, n_int);
}

void MESH_2D_FD::impose_model_parameters() {
  PassiveGrid::impose_model_parameters();
  nb_node_values = 0;
  nb_node_ints = 0;
}

IsoSegments MESH_2D_FD::iso_segments_2d_fd(double level, std::int32_t v, std::int32_t selector) {
  static constexpr const char* op = "iso_segments_2d_fd";
  IsoSegments out;
  std::span<NODE_2D_FD* const> listed;
  std::vector<NODE_2D_FD*> table;
  if (selector == 0) {
    const std::int32_t n = std::min(node_count, static_cast<std::int32_t>(nodes.size()));
    table.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (std::int32_t k = 1; k <= n; ++k) table.push_back(node(k));
    listed = table;
  } else if (selector == 1) {
    listed = all_nodes.in_use();
  }
  const auto distance = [](const NODE_2D_FD& a, const NODE_2D_FD& b) {
    return std::hypot(a.position.x - b.position.x, a.position.y - b.position.y);
  };
  std::int32_t segment = 0;
  for (NODE_2D_FD* a : listed) {
    if (a == nullptr) continue;
    NODE_2D_FD* b = a->neighbour(NODE_2D_FD::kEast);
    NODE_2D_FD* d = a->neighbour(NODE_2D_FD::kNorth);
    NODE_2D_FD* c = d != nullptr ? d->neighbour(NODE_2D_FD::kEast) : nullptr;
    if (b == nullptr || d == nullptr || c == nullptr) continue;
    if (!(std::abs(distance(*a, *b) - dx) < 1e-8) || !(std::abs(distance(*a, *d) - dy) < 1e-8) ||
        !(std::abs(distance(*d, *c) - dx) < 1e-8)) {
      continue;
    }
    const double da = a->checked_value(v, op) - level;
    const double db = b->checked_value(v, op) - level;
    const double dc = c->checked_value(v, op) - level;
    const double dd = d->checked_value(v, op) - level;
    iso_cell_segments(da, db, dc, dd, a->position.x, a->position.y, dx, dy,
                      [&](const std::array<double, 2>& first, const std::array<double, 2>& second) {
                        ++segment;
                        out.points.push_back(first);
                        out.segments.push_back({segment, 1});
                        out.points.push_back(second);
                        out.segments.push_back({segment, 2});
                      });
  }
  return out;
}

double MESH_2D_FD::line_integral_2d_fd(NODE_2D_FD& start, std::int8_t v, std::int8_t direction,
                                       double offset, const NODE_2D_FD* end) {
  static constexpr const char* op = "line_integral_2d_fd";
  int link = 0;
  double h = 0.0;
  bool along_x = true;
  switch (direction) {
    case 1:
      link = NODE_2D_FD::kWest, h = dx;
      break;
    case 2:
      link = NODE_2D_FD::kEast, h = dx;
      break;
    case 3:
      link = NODE_2D_FD::kSouth, h = dy, along_x = false;
      break;
    case 4:
      link = NODE_2D_FD::kNorth, h = dy, along_x = false;
      break;
    default:
      return -offset;
  }
  const NODE_2D_FD* stop = end != nullptr ? end->neighbour(link) : nullptr;
  double sum = 0.0;
  NODE_2D_FD* t = &start;
  NODE_2D_FD* l = start.neighbour(link);
  while (l != nullptr && (end == nullptr || l != stop)) {
    const double step =
        t->is_grid_node() && l->is_grid_node()
            ? h
            : std::abs(along_x ? l->position.x - t->position.x : l->position.y - t->position.y);
    sum += step * (t->checked_value(v, op) + l->checked_value(v, op)) * 0.5;
    t = l;
    l = l->neighbour(link);
  }
  return sum - offset;
}

}  // namespace vorozo
