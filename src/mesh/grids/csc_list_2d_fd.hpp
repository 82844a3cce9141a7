// The active nodes of a finite-difference grid in the compressed-column
// layout of the results files: one column per grid row j, the rows of a
// column being the cell indices i, increasing. Built once for the grid's
// current nodes; any value of the nodes is then gathered in that order.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/node_lists.hpp"

namespace vorozo {

class MESH_2D_FD;

class CSC_LIST_2D_FD {
 public:
  std::vector<DYNAMIC_LIST_OF_NODES_2D_FD> lists;  // row j is lists[j - 1]
  std::vector<std::int32_t> row_index;             // cell index i of each entry
  std::vector<std::int32_t> column_start;          // ny + 1 entries from 1
  std::vector<double> values;                      // one per entry, gathered
  const MESH_2D_FD* mesh = nullptr;

  virtual ~CSC_LIST_2D_FD() = default;

  // Links the grid and makes max(n, 0) empty row lists of growth step 100.
  // ArgumentError when the layout already holds rows.
  virtual void init_csc_list_2d_fd(std::int32_t n, const MESH_2D_FD& grid);
  // The nodes of the active cells that have a node, row by row in
  // increasing i, and the index arrays; returns the number of entries.
  // ArgumentError without a grid or with fewer row lists than rows.
  virtual std::int32_t build_csc_list_2d_fd();
  // values(q) of every listed node into `values`, in entry order.
  // ArgumentError, nothing changed, when a node holds fewer values.
  virtual void gather_values_csc_list_2d_fd(std::int32_t q);
};

}  // namespace vorozo
