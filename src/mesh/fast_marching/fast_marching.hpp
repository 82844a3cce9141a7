// Level-set fast marching on a regular grid of cell codes: arrival values
// (distances when every speed is 1) swept outward from seed cells in order
// of increasing |T|, each accepted node updating its four neighbours.
//
// The solver is a finite-difference grid: it takes its geometry and its
// cell codes (the mask of active cells) from a code array, numbers its
// cells in the grid's node_numbers and puts the crossings of seed
// polylines in the grid's row and column crossings. It makes one node per
// non-zero cell (in one block of the solver's pool, not in the grid's node
// table), its node lists by cell code and its heaps. The nodes' values
// (T, F, ...) and heap positions are rows of the grid's node store
// (node_values), node-major in the nodes' numbering: the march reads them
// there as arrays, with the links of the grid's cells.
//
// The plain solver of five values makes no record at first: it keeps its
// nodes' arrival values, flags and heap positions in arrays by cell, each
// node's links being those of its cell, and seeds from points or codes,
// marches and puts its values out on them. Any other operation, and any
// that hands out a node, a node list or a heap, first makes the records
// (in the state the same calls would have left them in), then goes on on
// them; node_values is empty until then.
//
// Calling sequences: create_fmm_nodes, create_links, one seeding, march_fmm,
// then the outputs. Nodes are numbered column by column (i outer, j inner).
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "mesh/fast_marching/fmm_node.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"
#include "mesh/record_pool.hpp"

namespace vorozo {

class VECTOR;
class ZONES;
namespace fmm_cells {
struct Cells;
// Deletes a Cells where it is complete.
struct CellsDelete {
  void operator()(Cells* cells) const noexcept;
};
}  // namespace fmm_cells

// A growable list of node references, indexed from 1. The count and the
// capacity are the list's own: growing past the capacity raises it by the
// larger of the request and the growth step. A heap list stores entry k at
// position k.
class DYNAMIC_LIST_OF_FMM_NODE {
 public:
  std::int32_t growth_step = 1000;
  std::int32_t count = 0;
  std::int32_t capacity = 0;

  FMM_NODE*& operator()(std::int32_t k) noexcept { return elements_[static_cast<std::size_t>(k)]; }
  FMM_NODE* operator()(std::int32_t k) const noexcept {
    return elements_[static_cast<std::size_t>(k)];
  }
  // count += n (n >= 0), growing the storage when needed.
  void extend_list_of_fmm_node(std::int32_t n);
  void append_fmm_node(FMM_NODE* node) {
    extend_list_of_fmm_node(1);
    elements_[static_cast<std::size_t>(count)] = node;
  }
  // count new nodes of the kind code (210, 211, 212; ArgumentError
  // otherwise), made and owned by solver, initialised with it, appended.
  void add_new_fmm_nodes(std::int32_t n, FAST_MARCHING& solver, std::uint8_t kind);
  // Removes node from its neighbours' links and clears its own.
  static void unlink_fmm_node(FMM_NODE& node) noexcept;
  // Empty, growth step 1000, storage of one empty element.
  void init_list_of_fmm_node();

  DYNAMIC_LIST_OF_FMM_NODE() { init_list_of_fmm_node(); }
  DYNAMIC_LIST_OF_FMM_NODE(const DYNAMIC_LIST_OF_FMM_NODE& other);
  DYNAMIC_LIST_OF_FMM_NODE& operator=(const DYNAMIC_LIST_OF_FMM_NODE& other);
  DYNAMIC_LIST_OF_FMM_NODE(DYNAMIC_LIST_OF_FMM_NODE&&) noexcept = default;
  DYNAMIC_LIST_OF_FMM_NODE& operator=(DYNAMIC_LIST_OF_FMM_NODE&&) noexcept = default;
  ~DYNAMIC_LIST_OF_FMM_NODE() = default;

 private:
  struct Free {
    void operator()(FMM_NODE** p) const noexcept { std::free(p); }
  };
  // capacity + 1 elements, element 0 unused so that positions are the
  // list's own. Taken zeroed from the system: a band's large growth step
  // costs memory only as far as the band grows into it.
  std::unique_ptr<FMM_NODE*[], Free> elements_;
  // Zeroed room for capacity + 1 elements, the first `kept` copied over.
  void regrow(std::size_t kept);
};

// The grid's node count (node_count) is the number of nodes made by
// create_fmm_nodes; its value count (nb_node_values) is 5, or 6 with the
// carried value. The grid's own node table (nodes) stays empty: the grid's
// value services are taken over below to act on the solver's nodes, and
// node(number) here names a solver node, not a table entry.
class FAST_MARCHING : public MESH_2D_FD {
 public:
  std::int32_t update_order = 1;
  bool upwind = true;

  FAST_MARCHING() = default;
  ~FAST_MARCHING() override;

  // Heaps: 1 for this kind, 2 for the anisotropic ones.
  virtual std::int32_t heap_count() const noexcept { return 1; }
  virtual std::uint8_t node_kind_code() const noexcept { return fmm_node_kind; }

  DYNAMIC_LIST_OF_FMM_NODE& narrow_band(std::int32_t h) {
    make_records();
    return narrow_bands_[static_cast<std::size_t>(h - 1)];
  }
  // List c of node_lists (c within the bounds).
  DYNAMIC_LIST_OF_FMM_NODE& node_list(std::int32_t c) {
    make_records();
    return node_lists_[static_cast<std::size_t>(c - code_min_)];
  }
  const DYNAMIC_LIST_OF_FMM_NODE& node_list(std::int32_t c) const {
    make_records();
    return node_lists_[static_cast<std::size_t>(c - code_min_)];
  }
  std::int32_t code_min() const noexcept { return code_min_; }
  std::int32_t code_max() const noexcept { return code_max_; }
  bool has_node_list(std::int32_t c) const noexcept {
    return !node_lists_.empty() && c >= code_min_ && c <= code_max_;
  }
  // Node number of the cell holding (x, y), local coordinates; 0 outside
  // the grid or without a node.
  std::int32_t node_at_xy(double x, double y) const;
  // Node by number (its number stays when march_and_sort_fmm reorders list 1).
  FMM_NODE& node(std::int32_t number);
  // Whether the nodes have their records (see above).
  bool has_node_records() const noexcept { return !cells_; }

  // ---- Building ------------------------------------------------------------------
  // Geometry from the array's header and cell codes from its values, as
  // the grid takes them from any array kind (the lowest byte of the
  // integer part; 0, no node); node numbers afresh; node lists with bounds
  // from the smallest to the largest code, always including 1; heaps; one
  // node per non-zero cell, all in list 1. Six values with the carried
  // value. ArgumentError for cell sizes or counts that are not positive and
  // for values that do not cover the grid.
  void create_fmm_nodes(const QUOR_ARRAY& codes, std::optional<bool> with_extra_value = {});
  // Numbers the nodes column by column, places them at their cell centres,
  // links neighbours both ways, files them by code and reads the tensors.
  void create_links();

  // ---- March ---------------------------------------------------------------------
  // Does nothing: a solver is never built from simulation files.
  void init_simul() override {}
  void run_simul() override { march_fmm(); }
  virtual void march_fmm();

  // ---- Narrow band ---------------------------------------------------------------
  // Min-heaps on |T| with each node's position in its ints(h).
  void push_band_fmm(FMM_NODE* node, std::int32_t h);
  void pop_band_fmm(std::int32_t h);
  void resift_band_fmm(std::int32_t k, std::int32_t h);

  // ---- Seeding and initial values ---------------------------------------------
  void seed_fmm_from_known_values();
  void seed_fmm_from_node(FMM_NODE& node);
  // values: the carried values at the seeds' cells (only for a solver of six
  // values: ArgumentError otherwise). A code outside the bounds seeds
  // nothing.
  void seed_fmm_from_code(std::int32_t code, const QUOR_REAL_2D* values = nullptr);
  // points: x1, y1, x2, y2, ... (a two-row array by columns), local
  // coordinates. ArgumentError for an odd number of coordinates.
  // With update_order 2 at the seeding, the nodes next to each point start
  // from their distance to it.
  void seed_fmm_from_points(std::span<const double> points);
  // Trial seeds at the crossings of the used polylines of the zone set.
  void seed_fmm_from_vectors(ZONES& zones);
  void init_distances_fmm();
  void find_level_crossings_fmm(double L);
  void mark_vector_crossings_fmm(VECTOR& polyline);
  void set_speeds_fmm(double p, std::int32_t mode = 1);

  // ---- Outputs -------------------------------------------------------------------
  // Appends node to list 1 (the solver takes it over), numbers it and
  // records it at its cell; node_count is unchanged.
  void add_fmm_node(std::unique_ptr<FMM_NODE> node);
  // The position along its polyline of the crossing found at node (see
  // FMM_NODE::solver_word); 0 without one.
  double crossing_position(const FMM_NODE& node) const;
  void set_crossing_position(const FMM_NODE& node, double position);
  void place_fmm_nodes();
  // Value k of every node into A at its cell, the rest 0. ArgumentError
  // when A is smaller than the grid or k is not a value of the nodes.
  void put_fmm_times_in_array(QUOR_REAL_2D& A, std::int32_t k = 1) const;
  // The arrival values as an array file of the grid's geometry.
  void write_fmm_times(std::string_view name) const;
  void normalise_fmm_times();
  // Seeds from code 2, marches, sorts list 1 by T (the nodes keep their
  // numbers).
  void march_and_sort_fmm();
  // The iso-line of level L of the level values, name (or the simulation
  // stem) followed by ".iso".
  void write_iso_fmm(double L, std::optional<std::string_view> name = {}) const;

  // ---- The grid's node services on the solver's nodes ----------------------------
  // Numbers by the solver's own numbering (that of create_links).
  void number_nodes_mesh_2d_fd() override;
  // Value v of every node from the array at its cell (double and real
  // arrays; other kinds change nothing). ArgumentError for an array smaller
  // than the grid or a value index outside the nodes' values.
  void values_from_array_mesh_2d_fd(const QUOR_ARRAY& array, std::int32_t v) override;
  void values_from_double_array_mesh_2d_fd(const QUOR_DOUBLE_2D& array, std::int32_t v) override;
  // Sizes every node's values (allocate_values_node_2d_fd): the store once
  // for all, each node taking its row.
  void for_all_nodes_mesh_2d_fd(std::int32_t n_real, std::int32_t n_int) override;
  // The grid's front orderings, every solver node's order number cleared
  // first: the grid clears only its own table, which holds none of them.
  std::int32_t order_nodes_from_seed_mesh_2d_fd(NODE_2D_FD& seed,
                                                std::int32_t* reached = nullptr) override;
  std::int32_t order_nodes_from_seed_skip_kind2_mesh_2d_fd(
      NODE_2D_FD& seed, std::int32_t* reached = nullptr) override;

 protected:
  // T -99999, open, out of the band; heap 1 emptied.
  void reset_fmm();
  void clear_order_numbers() noexcept;
  // The nodes within two cells of each point (x, y pairs), through their
  // links, at their distance to it times their F, accepted and in heap 1.
  void seed_exact_around_points(std::span<const double> points);
  std::vector<DYNAMIC_LIST_OF_FMM_NODE> narrow_bands_;
  std::vector<DYNAMIC_LIST_OF_FMM_NODE> node_lists_;
  std::int32_t code_min_ = 1;
  std::int32_t code_max_ = 1;

 private:
  template <class Array>
  void copy_cell_values(const Array& array, std::int32_t v, const char* operation);
  friend class DYNAMIC_LIST_OF_FMM_NODE;
  // n nodes of the kind more, in one block of their pool, each with a row
  // of the node store, in the state init_fmm_node gives; the first
  // returned.
  template <class Node>
  Node* new_node_block(std::int32_t n);
  template <class Node>
  RecordPool<Node>& pool() noexcept;
  // Record number - 1 of the pool of the solver's kind; null past it.
  FMM_NODE* pool_node(std::int32_t number) noexcept;
  // The records made from the cells' state, which then goes; nothing when
  // the nodes have their records. The solver's state otherwise holds no
  // reference to a record, so it may be made when it is first asked for.
  void make_records() const {
    // Never called on a solver defined const: only create_fmm_nodes leaves
    // the nodes without records.
    if (cells_) const_cast<FAST_MARCHING*>(this)->records_from_cells();
  }
  void records_from_cells();
  void link_records();
  // The steps on cells of create_links, the seedings, the march and the
  // outputs.
  void link_cells();
  void seed_cells_from_points(std::span<const double> points);
  void seed_cells_from_code(std::int32_t code);
  void march_cells();
  void put_cell_values_in_array(QUOR_REAL_2D& A, std::int32_t k) const;

  // The march on the node store's arrays, the links taken from the grid's
  // cells: taken when the nodes are the one block of plain nodes of the
  // solver's pool, numbered in block order at their cells, without carried
  // values, linked as their cells are, with their values in the store's
  // rows, and the band holds each of its nodes once at its recorded
  // position. False: nothing done.
  bool march_on_arrays();

  RecordPool<FMM_NODE> iso_pool_;
  RecordPool<FMM_NODE_ANISO> aniso_pool_;
  RecordPool<FMM_NODE_ANISO_V2> v2_pool_;
  std::vector<std::unique_ptr<FMM_NODE>> added_nodes_;
  // The nodes by number when their numbers are not the order of the one
  // block of the solver's pool (nodes added or made apart); empty
  // otherwise, the number then giving the record.
  std::vector<FMM_NODE*> nodes_by_number_;
  std::unordered_map<const FMM_NODE*, double> crossing_positions_;
  // The nodes' state while they have no records; null once they have.
  std::unique_ptr<fmm_cells::Cells, fmm_cells::CellsDelete> cells_;
};

// Two heaps and anisotropic nodes; the tensor fields hold M11, M22 and
// M21 = M12 per cell.
class FAST_MARCHING_ANISO : public FAST_MARCHING {
 public:
  QUOR_REAL_2D tensor_11;
  QUOR_REAL_2D tensor_22;
  QUOR_REAL_2D tensor_12;

  std::int32_t heap_count() const noexcept override { return 2; }
  std::uint8_t node_kind_code() const noexcept override { return fmm_node_aniso_kind; }
  // Copies of A, B and C (C absent: zeros of A's size).
  void set_tensor_fields_fmm(const QUOR_REAL_2D& A, const QUOR_REAL_2D& B,
                             const QUOR_REAL_2D* C = nullptr);
  // s = u^2 + v^2 along the flow and c2 = 9.81 H across it.
  void tensor_fields_from_velocity_fmm(const QUOR_REAL_2D& U, const QUOR_REAL_2D& V,
                                       const QUOR_REAL_2D* H = nullptr);
  void march_fmm() override { march_fmm_aniso(); }
  // Heap 2 (corrections) first, then heap 1.
  void march_fmm_aniso();
};

class FAST_MARCHING_ANISO_V2 : public FAST_MARCHING_ANISO {
 public:
  std::uint8_t node_kind_code() const noexcept override { return fmm_node_aniso_v2_kind; }
};

}  // namespace vorozo
