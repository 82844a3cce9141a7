// The three-dimensional finite-difference grid: one node per active cell at
// the cell centre, linked to the nodes of its six face neighbours. The grid
// owns its nodes; lists and links only refer to them.
//
// Numbers: inner cells first in cell order, border cells from the end (the
// first border cell met holds the last number). Cells are visited i outer,
// then j, k inner. Links, in NODE_3D_FD::neighbour order: i - 1, i + 1,
// j - 1, j + 1, k - 1, k + 1.
//
// An active cell of the outer layer keeps border code 0 and counts as
// inner, but is never linked to a cell beyond the grid.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mesh/exchange_lists.hpp"
#include "mesh/grids/passive_grid.hpp"
#include "mesh/node_lists.hpp"
#include "mesh/nodes.hpp"
#include "mesh/record_pool.hpp"
#include "mesh/regular_grids.hpp"

namespace vorozo {

class MESH_3D_FD : public PassiveGrid<MESH_3D, 3> {
 public:
  static constexpr int kWest = 0;   // i - 1
  static constexpr int kEast = 1;   // i + 1
  static constexpr int kSouth = 2;  // j - 1
  static constexpr int kNorth = 3;  // j + 1
  static constexpr int kBelow = 4;  // k - 1
  static constexpr int kAbove = 5;  // k + 1

  // Node number of each cell (i fastest, then j, then k), 0 without one.
  std::vector<std::int32_t> cell_node_numbers;
  // The node table: entry d is nodes[d - 1]. The grid's pool owns the
  // nodes; the table and the lists only refer to them.
  std::vector<NODE_3D_FD*> nodes;
  // The values of the nodes, a row each in table order (see FD_NODE_STORE).
  FD_NODE_STORE node_values;
  // Nodes whose values get_pointer_to_unknown_3d_fd handed out, each once.
  DYNAMIC_LIST_OF_NODES_3D_FD linked_nodes;
  // The front of the last ordering from a seed (front_ordering.cpp).
  DYNAMIC_LIST_OF_NODES_3D_FD ordering_queue;

  MESH_3D_FD() { node_values.grid = this; }

  FD_NODE_STORE* fd_node_store() override { return &node_values; }

  void write_parameters_mesh_2d() override {}
  void read_parameters_mesh_2d() override {}
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      std::int32_t selector, const EXCHANGE_ZONE* zone) override {
    return get_exchange_coordinates_3d_fd(selector, zone);
  }
  double* get_pointer_to_unknown(std::int32_t which, const CellAddress& cell) override {
    return get_pointer_to_unknown_3d_fd(which, cell);
  }

  // Selector 4: the node of the top active cell of each column off the
  // outer rows and columns (i outer, j inner); with a zone, only those
  // columns its polyline takes in, and nothing for a zone without one.
  // Any other selector: every node's position.
  virtual std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates_3d_fd(
      std::int32_t selector, const EXCHANGE_ZONE* zone);
  // Value 1 (kind 1) or 2 (kind 2) of the node of the top active cell of a
  // column: kind 1 takes the column of the point (x, y) when given, else
  // (i, j); kind 2 needs the point. Null for another kind, a column off the
  // grid or without an active cell, and a node holding too few values. The
  // node enters linked_nodes once.
  virtual double* get_pointer_to_unknown_3d_fd(std::int32_t which, const CellAddress& cell);

  // Node number at cell (i, j, k), 0 outside the grid or without numbers.
  std::int32_t node_at_ijk(std::int32_t i, std::int32_t j, std::int32_t k) const noexcept {
    if (i < 1 || j < 1 || k < 1 || i > nx || j > ny || k > nz || cell_node_numbers.empty())
      return 0;
    return cell_node_numbers[cell_offset(i, j, k)];
  }
  // The node of table entry d (1..node_count).
  NODE_3D_FD* node(std::int32_t d) const noexcept { return nodes[static_cast<std::size_t>(d - 1)]; }

  // Gives every active cell a node, in one block of the grid's pool with a
  // row of node_values each: numbers, kinds, places and links. The nodes
  // made before are released first, with the lists that name them;
  // node_count must equal active_cell_count (ArgumentError otherwise, or
  // without masks of the grid's size).
  virtual void create_nodes_mesh_3d_fd();
  virtual void number_nodes_mesh_3d_fd();
  // Links the node of cell (i, j, k) with its neighbours both ways, unless
  // the neighbour's mask byte is not positive or its border code forbids
  // the shared face. The skips follow the order i - 1, i + 1, j + 1,
  // j - 1, k + 1, k - 1.
  virtual void link_node_mesh_3d_fd(std::int32_t i, std::int32_t j, std::int32_t k,
                                    bool skip_west = false, bool skip_east = false,
                                    bool skip_north = false, bool skip_south = false,
                                    bool skip_above = false, bool skip_below = false);
  // The array's value at each node's cell ((i, j) of a 2-D array) into
  // real_values(q) (d = 3), the node's value reference (d = 1; nodes without
  // one skipped) or integer_values(q) (d = 4, reals to the nearest, halves
  // away from zero). Exactly QUOR_INTEGER_2D, QUOR_REAL_2D or QUOR_REAL_3D;
  // another kind or d changes nothing. ArgumentError for an array smaller
  // than the grid and a node without value q.
  virtual void values_from_array_mesh_3d_fd(const QUOR_ARRAY& array, std::int32_t q,
                                            std::int32_t d);
  // n values and no integer on every node, all 0: the grid's store sized
  // once for all its nodes.
  virtual void allocate_node_values_mesh_3d_fd(std::int32_t n);

 private:
  std::size_t cell_offset(std::int32_t i, std::int32_t j, std::int32_t k) const noexcept {
    return (static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(ny) +
            static_cast<std::size_t>(j - 1)) *
               static_cast<std::size_t>(nx) +
           static_cast<std::size_t>(i - 1);
  }
  NODE_3D_FD* node_of_cell(std::int32_t i, std::int32_t j, std::int32_t k) const noexcept {
    const std::int32_t d = node_at_ijk(i, j, k);
    return d >= 1 && d <= static_cast<std::int32_t>(nodes.size()) ? node(d) : nullptr;
  }
  // The top active layer of column (i, j) when it lies off the outer rows
  // and columns, else 0.
  std::int32_t interior_top(std::int32_t i, std::int32_t j) const;

  RecordPool<NODE_3D_FD> node_pool_;
};

// ordering_queue receives the nodes reached from the seed through the six
// links breadth first; each gets order_number counted backwards (the seed
// the number reached), the other nodes 0.
void order_nodes_from_seed_mesh_3d_fd(MESH_3D_FD& mesh, NODE_3D_FD& seed);

}  // namespace vorozo
