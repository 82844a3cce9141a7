/*
 * Builds the node table of a three-dimensional grid, links the nodes across cell faces, fills
 * their values from arrays and answers exchange requests. Creation comes first: it numbers the
 * nodes and records each cell's number, and the linking and the exchange answers find nodes
 * through that record. Array values go the other way, from each node's stored cell indices to the
 * array. The exchange answers work on columns and take the node of the highest active cell.
 */
#include "mesh/grids/mesh_3d_fd.hpp"

#include <string>
#include <type_traits>
#include <typeinfo>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/grid.hpp"
#include "geometry/geometry_lists.hpp"
#include "geometry/vector.hpp"
#include "mesh/grids/node_positions.hpp"

namespace vorozo {

// Makes position_number the one-based table index that node() takes. Creation calls it before the
// cell walk, which copies these numbers into cell_node_numbers.
void MESH_3D_FD::number_nodes_mesh_3d_fd() {
  for (std::int32_t d = 1; d <= static_cast<std::int32_t>(nodes.size()); ++d) {
    node(d)->position_number = d;
  }
}

void MESH_3D_FD::create_nodes_mesh_3d_fd() {
  static constexpr const char* op = "create_nodes_mesh_3d_fd";
  if (!active_mask.allocated() || !border_mask.allocated() || active_mask.nx() != nx ||
      active_mask.ny() != ny || active_mask.nz() != nz ||
      border_mask.size() != active_mask.size()) {
    throw ArgumentError(std::string(op) + ": the grid has no active and border masks of its size");
  }
  // The two cursors fill the table from both ends; any other node count
  // would leave the table or meet empty entries.
  if (node_count != active_cell_count) {
    throw ArgumentError(std::string(op) + ": " + std::to_string(node_count) + " nodes asked for " +
                        std::to_string(active_cell_count) + " active cells");
  }
  interior_cell_count = 0;
  // Both lists hold pointers to nodes, so they are emptied before the pool replaces those nodes.
  linked_nodes.init_list_of_nodes_3d_fd();
  ordering_queue.count = 0;
  // The store is created before the pool is remade, because each new node takes its row d in it.
  node_values.create(std::max(node_count, 0));
  node_pool_.remake(node_count, nodes, [this](NODE_3D_FD& p, std::int32_t d) {
    p.NODE_3D_FD::reset_node_3d_fd();
    p.place_in_store(node_values, d);
  });
  number_nodes_mesh_3d_fd();
  // 0 means no node; inactive cells keep it.
  cell_node_numbers.assign(active_mask.size(), 0);

  // With 10 active cells of which 4 are border cells, the inner ones get 1 to 6 and the border
  // ones 10, 9, 8, 7. front ends at 7, so interior_cell_count becomes 6.
  std::int32_t front = 1;
  std::int32_t back = node_count;
  for (const std::int32_t i : cell_indices(nx)) {
    for (const std::int32_t j : cell_indices(ny)) {
      for (const std::int32_t k : cell_indices(nz)) {
        if (active_mask(i, j, k) == 0) continue;
        NODE_3D_FD* p = nullptr;
        if (border_mask(i, j, k) == 0) {
          p = node(front++);
          p->kind = 0;
        } else {
          p = node(back--);
          p->kind = 1;
        }
        cell_node_numbers[cell_offset(i, j, k)] = p->position_number;
        p->position = {cell_centre(i, origin.x, dx), cell_centre(j, origin.y, dy),
                       cell_centre(k, origin.z, dz)};
        p->index_i = i;
        p->index_j = j;
        p->index_k = k;
      }
    }
  }
  interior_cell_count = front - 1;

  // A second pass, because a link may lead to a cell visited later, whose number the first pass
  // had yet to record.
  for (const std::int32_t i : cell_indices(nx)) {
    for (const std::int32_t j : cell_indices(ny)) {
      for (const std::int32_t k : cell_indices(nz)) {
        if (active_mask(i, j, k) == 0) continue;
        if (border_mask(i, j, k) != 0) {
          link_node_mesh_3d_fd(i, j, k);
          continue;
        }
        // One way: the neighbours set their own links in their turn.
        NODE_3D_FD* p = node_of_cell(i, j, k);
        // node_of_cell gives null beyond the grid and for cells without a node, so those links
        // become null.
        p->set_neighbour(kWest, node_of_cell(i - 1, j, k));
        p->set_neighbour(kEast, node_of_cell(i + 1, j, k));
        p->set_neighbour(kSouth, node_of_cell(i, j - 1, k));
        p->set_neighbour(kNorth, node_of_cell(i, j + 1, k));
        p->set_neighbour(kBelow, node_of_cell(i, j, k - 1));
        p->set_neighbour(kAbove, node_of_cell(i, j, k + 1));
      }
    }
  }
}

// Directions that are skipped or refused keep whatever links they had; nothing is cleared here.
void MESH_3D_FD::link_node_mesh_3d_fd(std::int32_t i, std::int32_t j, std::int32_t k,
                                      bool skip_west, bool skip_east, bool skip_north,
                                      bool skip_south, bool skip_above, bool skip_below) {
  NODE_3D_FD* p = node_of_cell(i, j, k);
  if (p == nullptr) return;
  struct Direction {
    bool skip;
    std::int32_t di, dj, dk;
    int forbidding_bit;  // the neighbour's code bit of the face it shares with p
    int own, opposite;
  };
  // The bit belongs to the neighbour's face turned towards p: the neighbour at i + 1 is asked
  // about its west face, bit 1. A code of 5 (1 + 4) there refuses the link, a code of 6 (2 + 4)
  // allows it. Below stands before above in this table, the reverse of the parameter order.
  const Direction directions[] = {
      {skip_west, -1, 0, 0, 2, kWest, kEast},     {skip_east, 1, 0, 0, 1, kEast, kWest},
      {skip_north, 0, 1, 0, 4, kNorth, kSouth},   {skip_south, 0, -1, 0, 8, kSouth, kNorth},
      {skip_below, 0, 0, -1, 32, kBelow, kAbove}, {skip_above, 0, 0, 1, 16, kAbove, kBelow},
  };
  for (const Direction& d : directions) {
    if (d.skip) continue;
    const std::int32_t ni = i + d.di;
    const std::int32_t nj = j + d.dj;
    const std::int32_t nk = k + d.dk;
    // Keeps the mask reads below inside the grid for cells of the outer layer.
    if (ni < 1 || nj < 1 || nk < 1 || ni > nx || nj > ny || nk > nz) continue;
    if (active_mask(ni, nj, nk) <= 0) continue;
    NODE_3D_FD* q = node_of_cell(ni, nj, nk);
    // Only the neighbour's code is tested, not that of p.
    if (q == nullptr || (border_mask(ni, nj, nk) & d.forbidding_bit) != 0) continue;
    p->set_neighbour(d.own, q);
    q->set_neighbour(d.opposite, p);
  }
}

namespace {

// An array larger than the grid passes. The test on the number of values catches one whose sizes
// are set but whose data are not there. It runs before store_values, so a failure leaves the nodes
// unchanged.
template <class Array>
void check_array_covers(const Array& array, std::int32_t nx, std::int32_t ny, std::int32_t nz,
                        bool three_d) {
  const bool short_of_cells = array.nbx < nx || array.nby < ny || (three_d && array.nbz < nz);
  if (short_of_cells || array.values.size() < array.cell_count()) {
    throw ArgumentError(
        "values_from_array_mesh_3d_fd: an array of " + std::to_string(array.nbx) + " x " +
        std::to_string(array.nby) + (three_d ? " x " + std::to_string(array.nbz) : std::string()) +
        " cells holding " + std::to_string(array.values.size()) + " values for a grid of " +
        std::to_string(nx) + " x " + std::to_string(ny) + " x " + std::to_string(nz));
  }
}

// Takes the one-based q and returns a reference, so it serves both as the check in the first loop
// of store_values and as the target of the write in the second.
std::int32_t& checked_integer(NODE_3D_FD& p, std::int32_t q) {
  if (q < 1 || q > static_cast<std::int32_t>(p.integer_values().size())) {
    throw ArgumentError("values_from_array_mesh_3d_fd: the node of cell (" +
                        std::to_string(p.index_i) + ", " + std::to_string(p.index_j) + ", " +
                        std::to_string(p.index_k) + ") holds " +
                        std::to_string(p.integer_values().size()) + " integers, integer " +
                        std::to_string(q) + " asked for");
  }
  return p.integer_values()[static_cast<std::size_t>(q - 1)];
}

template <class ValueAt>
void store_values(const std::vector<NODE_3D_FD*>& nodes, std::int32_t q, std::int32_t d,
                  ValueAt value_at) {
  static constexpr const char* op = "values_from_array_mesh_3d_fd";
  // Checked before any node changes.
  for (const auto& p : nodes) {
    // d = 1 needs no check, since it does not use q.
    if (d == 3) p->checked_value(q, op);
    if (d == 4) checked_integer(*p, q);
  }
  for (const auto& p : nodes) {
    const auto a = value_at(*p);
    if (d == 3) {
      p->real_values()[static_cast<std::size_t>(q - 1)] = static_cast<double>(a);
    } else if (d == 1) {
      if (double* ref = p->value_ref()) *ref = static_cast<double>(a);
    } else if constexpr (std::is_integral_v<decltype(a)>) {
      // Integer arrays are copied as they are; only real ones go through nint.
      checked_integer(*p, q) = a;
    } else {
      checked_integer(*p, q) = nint(static_cast<double>(a));
    }
  }
}

}  // namespace

// The type must match exactly: an array of a derived class fails all three tests and changes
// nothing. The match is also what makes each static_cast valid.
void MESH_3D_FD::values_from_array_mesh_3d_fd(const QUOR_ARRAY& array, std::int32_t q,
                                              std::int32_t d) {
  // store_values treats whatever is neither 1 nor 3 as integers, so other values of d must stop
  // here.
  if (d != 1 && d != 3 && d != 4) return;
  if (typeid(array) == typeid(QUOR_INTEGER_2D)) {
    const auto& a = static_cast<const QUOR_INTEGER_2D&>(array);
    check_array_covers(a, nx, ny, nz, false);
    // Nodes of one column all get the same value, whatever their k.
    store_values(nodes, q, d, [&](const NODE_3D_FD& p) { return a.value(p.index_i, p.index_j); });
  } else if (typeid(array) == typeid(QUOR_REAL_2D)) {
    const auto& a = static_cast<const QUOR_REAL_2D&>(array);
    check_array_covers(a, nx, ny, nz, false);
    store_values(nodes, q, d, [&](const NODE_3D_FD& p) { return a.value(p.index_i, p.index_j); });
  } else if (typeid(array) == typeid(QUOR_REAL_3D)) {
    const auto& a = static_cast<const QUOR_REAL_3D&>(array);
    check_array_covers(a, nx, ny, nz, true);
    store_values(nodes, q, d,
                 [&](const NODE_3D_FD& p) { return a.value(p.index_i, p.index_j, p.index_k); });
  }
}

void MESH_3D_FD::allocate_node_values_mesh_3d_fd(std::int32_t n) {
  node_values.size_all(n, 0);
  for (NODE_3D_FD* p : nodes) p->take_grid_sizes(n, 0);
}

// ---- Exchange answers ------------------------------------------------------------

std::int32_t MESH_3D_FD::interior_top(std::int32_t i, std::int32_t j) const {
  // Columns on the rim count as having no top cell.
  if (i < 2 || j < 2 || i > nx - 1 || j > ny - 1) return 0;
  return last_active_index_mesh_3d(i, j, 0);
}

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_3D_FD::get_exchange_coordinates_3d_fd(
    std::int32_t selector, const EXCHANGE_ZONE* zone) {
  if (selector != 4) return node_positions_exchange_list(nodes, active_cell_count, 3);
  auto list = std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
  // Counted first, then filled. Both passes must use the same test, or the points would not match
  // the allocated size.
  if (zone == nullptr) {
    std::int32_t count = 0;
    for (std::int32_t i = 2; i < nx; ++i) {
      for (std::int32_t j = 2; j < ny; ++j) count += interior_top(i, j) > 0 ? 1 : 0;
    }
    list->allocate_exchange_list_of_vertex(count);
    std::int32_t c = 0;
    for (std::int32_t i = 2; i < nx; ++i) {
      for (std::int32_t j = 2; j < ny; ++j) {
        const std::int32_t top = interior_top(i, j);
        if (top == 0) continue;
        const NODE_3D_FD* p = node_of_cell(i, j, top);
        // Advances even without a node, so later columns keep their places in the list.
        ++c;
        if (p != nullptr) list->point(c).copy_vertex(p->position.vertex(3));
      }
    }
    return list;
  }
  if (zone->polyline == nullptr) return list;
  // Column flags with i fastest: for nx = 10, column (3, 2) is at 1 * 10 + 2 = 12. Rim columns are
  // not visited and stay 0.
  std::vector<std::int8_t> columns(
      static_cast<std::size_t>(std::max(nx, 0)) * static_cast<std::size_t>(std::max(ny, 0)), 0);
  for (std::int32_t i = 2; i < nx; ++i) {
    for (std::int32_t j = 2; j < ny; ++j) {
      columns[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx) +
              static_cast<std::size_t>(i - 1)] = interior_top(i, j) > 0 ? 1 : 0;
    }
  }
  DYNAMIC_LIST_OF_VERTEX centres;
  centres.reset_list_of_vertex();
  zone->polyline->cells_inside_vector(get_header_mesh(), centres, columns);
  list->allocate_exchange_list_of_vertex(centres.count());
  // Copied point by point, since centres is local to this call.
  for (std::int32_t c = 1; c <= centres.count(); ++c) list->point(c).copy_vertex(*centres(c));
  return list;
}

double* MESH_3D_FD::get_pointer_to_unknown_3d_fd(std::int32_t which, const CellAddress& cell) {
  if (which != 1 && which != 2) return nullptr;
  const bool point = cell.x.has_value() && cell.y.has_value();
  std::int32_t i = 0;
  std::int32_t j = 0;
  // A point wins over (i, j) when both are given.
  if (point) {
    i = cell_index(*cell.x, origin.x, dx);
    j = cell_index(*cell.y, origin.y, dy);
  } else if (which == 1 && cell.i.has_value() && cell.j.has_value()) {
    i = *cell.i;
    j = *cell.j;
  } else {
    return nullptr;
  }
  const std::int32_t k = last_active_index_mesh_3d(i, j, 0);
  NODE_3D_FD* p = k > 0 ? node_of_cell(i, j, k) : nullptr;
  // Tested before the node is linked, so a refused request leaves linked_nodes as it was.
  if (p == nullptr || static_cast<std::int32_t>(p->real_values().size()) < which) return nullptr;
  // The flag keeps a node from entering the list again on later requests.
  if (!p->linked()) {
    linked_nodes.add_node_to_list_3d_fd(p);
    p->set_linked(true);
  }
  // Points into the node's own values: what the caller writes there changes the grid.
  return &p->real_values()[static_cast<std::size_t>(which - 1)];
}

}  // namespace vorozo
