// The one-dimensional finite-difference grid: one node per active cell of a
// row of nx cells. The grid owns its nodes; it computes nothing by itself,
// and serves array values into its nodes and sums over them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mesh/exchange_lists.hpp"
#include "mesh/grids/passive_grid.hpp"
#include "mesh/nodes.hpp"
#include "mesh/record_pool.hpp"
#include "mesh/regular_grids.hpp"

namespace vorozo {

class MESH_1D_FD : public PassiveGrid<MESH_1D, 1> {
 public:
  std::vector<std::int32_t> cell_node_numbers;  // one per cell, 0 without a node
  // The node table: entry n is nodes[n - 1]. The grid's pool owns the
  // nodes; the table only refers to them.
  std::vector<NODE_FD*> nodes;
  // The values of the nodes, a row each in table order (see FD_NODE_STORE).
  FD_NODE_STORE node_values;

  MESH_1D_FD() { node_values.grid = this; }

  FD_NODE_STORE* fd_node_store() override { return &node_values; }
  // A node more at the end of the table, in the grid's pool with a row of
  // node_values.
  NODE_FD& add_node_1d_fd();

  // Exchange points at every node; no unknown to hand out.
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      std::int32_t selector, const EXCHANGE_ZONE* zone) override;
  double* get_pointer_to_unknown(std::int32_t, const CellAddress&) override { return nullptr; }

  // The array's value at (index_i, 1) of each of the node_count nodes into
  // real_values(v) (target 3) or integer_values(v) (target 4; reals to the
  // nearest, halves away from zero). Exactly QUOR_INTEGER_2D or
  // QUOR_REAL_2D; another kind or target changes nothing. ArgumentError,
  // before any node changes, for an array shorter than the grid, fewer
  // nodes than node_count, or a node without value v.
  virtual void set_node_values_from_array_1d_fd(const QUOR_ARRAY& array, std::int32_t v,
                                                std::int32_t target);
  // Sum of real_values(v) over the active_cell_count nodes, or their mean
  // without want_sum; 0 over no node. ArgumentError as above.
  virtual double sum_node_values_1d_fd(std::int32_t v, bool want_sum);

 private:
  // The first count nodes, checked to exist.
  std::span<NODE_FD* const> first_nodes(std::int32_t count, const char* op) const;

  RecordPool<NODE_FD> node_pool_;
};

}  // namespace vorozo
