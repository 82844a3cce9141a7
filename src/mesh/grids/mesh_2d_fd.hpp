// The two-dimensional finite-difference grid: one node per active cell at
// the cell centre, linked to the nodes of the neighbouring cells. The grid
// owns its nodes; lists and links only refer to them.
//
// Numbers: after create_nodes_mesh_2d_fd a node's number is its entry in
// `nodes` (inner cells first in cell order, edge cells from the end); after
// list_grid_nodes_mesh_2d_fd it is its place in `all_nodes` (cell order).
// Cells are always visited i outer, j inner.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "mesh/cell_numbers.hpp"
#include "mesh/exchange_lists.hpp"
#include "mesh/grids/csc_list_2d_fd.hpp"
#include "mesh/grids/node_positions.hpp"
#include "mesh/grids/passive_grid.hpp"
#include "mesh/node_lists.hpp"
#include "mesh/nodes.hpp"
#include "mesh/record_pool.hpp"
#include "mesh/regular_grids.hpp"
#include "results/results_set.hpp"

namespace vorozo {

class QUOR_DOUBLE_2D;
class VECTOR_WITH_VALUES;

// Level-line segments: endpoint rows (x, y) and, for each, (segment number
// from 1, 1 for its first endpoint or 2 for its second).
struct IsoSegments {
  std::vector<std::array<double, 2>> points;
  std::vector<std::array<std::int32_t, 2>> segments;
  std::int32_t count() const noexcept { return static_cast<std::int32_t>(points.size()); }
};

class MESH_2D_FD : public PassiveGrid<MESH_2D, 2> {
 public:
  // Node number of each cell, 0 where a cell has no node.
  QUOR_NODES_MB_2D node_numbers;
  // The node table: entry k is nodes[k - 1]. The grid's pools own the nodes;
  // the table and the lists only refer to them.
  std::vector<NODE_2D_FD*> nodes;
  DYNAMIC_LIST_OF_NODES_2D_FD boundary_nodes;
  // The boundary nodes made since the grid nodes; boundary_nodes lists them.
  std::vector<NODE_2D_FD*> boundary_node_store;
  // The values of the grid nodes, a row each in table order (see
  // FD_NODE_STORE), and those of the boundary nodes.
  FD_NODE_STORE node_values;
  FD_NODE_STORE boundary_values;
  DYNAMIC_LIST_OF_NODES_2D_FD all_nodes;
  DYNAMIC_LIST_OF_NODES_2D_FD spare_nodes;
  DYNAMIC_LIST_OF_NODES_2D_FD ordering_queue;
  std::int32_t nb_grid_nodes = 0;
  std::int32_t nb_all_nodes = 0;
  std::int32_t nb_node_values = 0;
  std::int32_t nb_node_ints = 0;
  std::int32_t depth_value = 0;
  std::int32_t discharge_x_value = 0;
  std::int32_t discharge_y_value = 0;
  // The results set of the grid (one block) and the order of its values.
  QUOR_RESULTS results;
  CSC_LIST_2D_FD node_layout;

  MESH_2D_FD() {
    node_values.grid = this;
    boundary_values.grid = this;
  }
  ~MESH_2D_FD() override;

  FD_NODE_STORE* fd_node_store() override { return &node_values; }

  // Opens the log, imposes and reads the parameters, takes the active cells
  // from simulation_stem + ".nap" (read_mask_mesh_2d), then creates the
  // nodes; every step through the grid's own overrides.
  void init_simul() override;
  void node_numbers_from_mask_mesh_2d(const QUOR_ARRAY& mask) override {
    node_numbers.setup_from_array_nodes_mb_2d(mask);
  }
  // The rest of the life cycle is the passive grid's; the model parameters
  // also clear the node counts, and exchanges are proposed at every node.
  void impose_model_parameters() override;
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(std::int32_t,
                                                                    const EXCHANGE_ZONE*) override {
    return node_positions_exchange_list(nodes, active_cell_count, 2);
  }
  double* get_pointer_to_unknown(std::int32_t, const CellAddress&) override { return nullptr; }
  void write_parameters_mesh_2d() override {}
  void read_parameters_mesh_2d() override {}

  // Marching squares over the squares of nodes whose east, north and
  // north-east neighbours lie one cell away; selector 0 visits `nodes`, 1
  // `all_nodes`, any other none. A corner at the level counts as above.
  virtual IsoSegments iso_segments_2d_fd(double level, std::int32_t v, std::int32_t selector = 0);
  // Trapezoidal integral of values(v) from `start` along links of one
  // direction (1 west, 2 east, 3 south, 4 north) up to `end` when given,
  // minus offset; another direction gives -offset.
  virtual double line_integral_2d_fd(NODE_2D_FD& start, std::int8_t v, std::int8_t direction,
                                     double offset, const NODE_2D_FD* end = nullptr);

  // Node number at cell (i, j), 0 outside the grid or without numbers;
  // constant time on the one-block table the grid makes itself.
  std::int32_t node_at_ij(std::int32_t i, std::int32_t j) const {
    return node_at_cell(node_numbers, i, j);
  }
  // The node of table entry k (1..node_count).
  NODE_2D_FD* node(std::int32_t k) const noexcept { return nodes[static_cast<std::size_t>(k - 1)]; }
  // The node of cell (i, j), none where the number names no table entry.
  NODE_2D_FD* node_of_cell(std::int32_t i, std::int32_t j) const {
    const std::int32_t k = node_at_ij(i, j);
    return k >= 1 && k <= static_cast<std::int32_t>(nodes.size()) ? node(k) : nullptr;
  }

  // Gives every active cell a node, in one block of the grid's pool with a
  // row of node_values each: numbers, kinds, places and links. The nodes
  // made before (boundary nodes too) are released first with the lists
  // that name them; node_count must equal active_cell_count, and the mask
  // must hold no more active cells than that (ArgumentError, the grid
  // unchanged).
  virtual void create_nodes_mesh_2d_fd();
  // node_numbers afresh: one block of nx x ny zeros covering the grid.
  virtual void create_node_numbers_mesh_2d_fd();
  virtual void number_nodes_mesh_2d_fd();
  // Links the node of cell (i, j) with its neighbours both ways, unless the
  // neighbour's border code forbids it (west 2, east 1, north 4, south 8) or
  // its mask byte is not positive.
  virtual void link_node_mesh_2d_fd(std::int32_t i, std::int32_t j, bool skip_west = false,
                                    bool skip_east = false, bool skip_north = false,
                                    bool skip_south = false);
  // all_nodes in cell order, numbering the nodes, then the boundary nodes.
  virtual void list_grid_nodes_mesh_2d_fd();
  // One node at every crossing of row_crossings and column_crossings off a
  // cell centre, appended to all_nodes and put between the grid node next to
  // it and the node beyond the contour; a crossing on a centre makes that
  // cell's node a boundary node. The boundary nodes are then chained along
  // the contour (previous_boundary, next_boundary) through the crossings'
  // twins. Spare nodes are used before new ones are made. A crossing whose
  // cell lies outside the grid, or on the centre of a cell without a node,
  // is skipped. Sets cut_crossing_count (nodes added) and nb_all_nodes.
  virtual void create_boundary_nodes_mesh_2d_fd();
  // Bounds the active cells by the closed contour, again and again: the
  // boundary nodes of the last cut go to spare_nodes, grid nodes of cells
  // that leave or enter the active area leave or enter all_nodes (the
  // freed places filled from the end), then create_boundary_nodes_mesh_2d_fd.
  // Returns the cut contour (its crossings), whose nodes are the twins of
  // the crossings; the caller keeps it while the crossings are read.
  // ArgumentError, nothing changed, when the contour makes a cell active
  // that has no node.
  virtual std::unique_ptr<VECTOR> cut_grid_by_contour_mesh_2d_fd(VECTOR& contour);
  // One property of the node structure (codes 1 to 6: link symmetry, no two
  // nodes within 1e-8, complete links of grid nodes, counts, numbering,
  // boundary chain); true for any other code.
  virtual bool check_nodes_mesh_2d_fd(std::int32_t code) const;
  // A results set of one block covering the grid under simulation_stem
  // (replacing one of that stem), the layout of the active nodes fixed for
  // every later step, and stem + ".topini": nx x ny zeros with the header
  // text file of the array writers.
  virtual void init_results_mesh_2d_fd();
  // One step (iteration, current_time): the layout's index and the node
  // values depth_value, discharge_x_value and discharge_y_value as water
  // depth and discharges. ArgumentError, before the step is recorded, when
  // a listed node holds fewer values.
  virtual void write_results_step_mesh_2d_fd();
  // values(indices[m]) of the nodes at each vertex of the polyline, one
  // group of doubles per vertex: the node's own on a cell centre, else
  // interpolated between the two nodes around the vertex, along its centre
  // line for a vertex whose segment has vector_id 0 or 1, between the
  // boundary nodes linked to the surrounding cells otherwise. Zeros where no
  // pair of nodes with values is found. With stop, the result is left
  // empty (no polyline, no group). ArgumentError for an index beyond a
  // node's values.
  virtual std::unique_ptr<VECTOR_WITH_VALUES> values_along_vector_mesh_2d_fd(
      std::shared_ptr<VECTOR> polyline, std::span<const std::int32_t> indices,
      bool stop = false) const;
  // Breadth first through the links: the first value at v other than 99999;
  // 0 when none is reachable.
  static double nearest_value_mesh_2d_fd(NODE_2D_FD& from, std::int32_t v);
  // values(v) of every node from the array's cell; only double and real
  // arrays are read, other kinds change nothing.
  virtual void values_from_array_mesh_2d_fd(const QUOR_ARRAY& array, std::int32_t v);
  virtual void values_from_double_array_mesh_2d_fd(const QUOR_DOUBLE_2D& array, std::int32_t v);
  // Sizes every node's arrays afresh (old values not kept): the grid's
  // store sized once for all its nodes.
  virtual void for_all_nodes_mesh_2d_fd(std::int32_t n_real, std::int32_t n_int);
  // A boundary node more, in the grid's pool, reset and tied to the grid.
  NODE_2D_FD& new_boundary_node_2d_fd();
  // ordering_queue receives the nodes reached from the seed through the
  // links breadth first; each gets order_number counted backwards (the seed
  // the number reached), every other node of nodes and all_nodes 0. Returns
  // the number reached, also into reached when given. The second skips
  // neighbours of kind 2. (front_ordering.cpp)
  virtual std::int32_t order_nodes_from_seed_mesh_2d_fd(NODE_2D_FD& seed,
                                                        std::int32_t* reached = nullptr);
  virtual std::int32_t order_nodes_from_seed_skip_kind2_mesh_2d_fd(NODE_2D_FD& seed,
                                                                   std::int32_t* reached = nullptr);

 protected:
  // The records of n grid nodes made afresh, default-built in one block of
  // the kind's pool (addresses stable until the next call or release), and
  // `nodes` sized to n and pointing at them in order; the records of the
  // last call released first. A kind whose nodes extend NODE_2D_FD makes
  // them here, and create_nodes_mesh_2d_fd places them as its own. The
  // grid's own kind only reserves its block here: create_nodes_mesh_2d_fd
  // builds each record as its cell takes it, so an override that calls this
  // one must not read the records.
  virtual void make_grid_nodes_mesh_2d_fd(std::int32_t n);
  // How a kind builds its own records in create_nodes_mesh_2d_fd's pass:
  // build(pool, k) makes record k (from 0) of the room its pool reserved,
  // default-built, in place, and returns it.
  struct RecordsToBuild {
    void* pool = nullptr;
    NODE_2D_FD& (*build)(void* pool, std::int32_t k) noexcept = nullptr;
    // The arrays of the store each record holds from the start (see
    // NODE_FD::place_in_store), for a kind whose nodes are all sized at
    // once later: those reads find the records as they need them.
    std::uint16_t held = 0;
  };
  // For an override of make_grid_nodes_mesh_2d_fd that reserved the room
  // of its n records and tabled their addresses in `nodes` without building
  // them: create_nodes_mesh_2d_fd builds each once, as its cell takes it,
  // so that a pass over millions of fresh records is made once.
  void leave_records_to_build(RecordsToBuild records) noexcept { kind_records_ = records; }

 private:
  void check_array_covers_grid(const QUOR_ARRAY& array, std::int32_t v, const char* op) const;
  // The nodes' numbers, places and links through a cell-to-node table of
  // blocks (one the grid did not make for itself).
  void create_nodes_through_table_mesh_2d_fd(std::uint16_t held);
  void release_grid_records() noexcept;

  // Set by make_grid_nodes_mesh_2d_fd when it left the records to build:
  // those of the grid's own pool, or of a kind's (leave_records_to_build).
  bool records_to_build_ = false;
  RecordsToBuild kind_records_{};
  // Every record of node_pool_ sits in node_values: none needs destroying.
  bool records_plain_ = false;

  RecordPool<NODE_2D_FD> node_pool_;
  RecordPool<NODE_2D_FD> boundary_pool_;
};

}  // namespace vorozo
