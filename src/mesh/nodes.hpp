// The nodes (cells) of every mesh. NODE is what all meshes share; the
// finite-difference branch keeps real and integer values per node and links
// to its grid neighbours; the finite-volume branch keeps one record of time
// levels per unknown and the arrays its model sizes (FV_MODEL_SIZES, read
// through the node's mesh). Nodes belong to their mesh, which creates and
// releases them; lists and neighbours only refer to them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "mesh/fv_model_sizes.hpp"
#include "mesh/mesh_point.hpp"
#include "mesh/node_lists.hpp"
#include "mesh/value_array.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo {

class BinaryFile;
class DYNAMIC_LIST_OF_GROUP;
class MESH_GEN;
class MESH_2D_FV;
class BORDER_FV_2D;

class NODE {
 public:
  // (Where a node lies is each branch's: NODE_FD::position,
  // NODE_1D_FV::position, NODE_2D_FV::position().)
  std::int32_t index_i = 0;
  std::int32_t index_j = 0;
  std::int32_t position_number = 0;
  std::int32_t order_number = 0;  // from the front orderings; 0: never reached
  bool counted = false;           // appended to a counted list
  bool marked = false;  // visit mark of the neighbourhood collections; in the fast march's band
  bool used = false;
  bool cut_cell = false;
  bool merged = false;
  std::uint8_t status = 0;

  NODE() = default;
  NODE(const NODE&) = delete;
  NODE& operator=(const NODE&) = delete;
  virtual ~NODE() = default;
};

// What few finite-difference nodes use, kept beside their grid's arrays: a
// value owned elsewhere that the node writes (not owned), and a boundary
// node's neighbours along its contour (not owned).
struct FD_NODE_EXTRAS {
  double* value_ref = nullptr;
  NODE_2D_FD* previous_boundary = nullptr;
  NODE_2D_FD* next_boundary = nullptr;
};

class NODE_FD;

// The values of a finite-difference grid's nodes, node-major: a row of
// real and a row of integer values per node. The grid sizes them for all
// its nodes at once (size_all); a node sized otherwise by its own operation
// keeps that array in a row apart.
//
// The store also resolves the links between nodes, which a record keeps
// as 32-bit references rather than pointers, read through the store the
// node is in: 0 is no node, r > 0 the node of row r - 1 of that store, r <
// 0 entry -r - 1 of the store's table of nodes held in other stores (a
// grid node's boundary neighbour, nodes made alone). A node in no store
// takes one of its own when it is first linked; a reference holds while
// the node it names lives and the store is neither released nor created
// again. Reading links is free of writes; linking a node of another store
// writes the store's table, so two threads do not link at once.
class FD_NODE_STORE {
 public:
  // Array numbers of a node's RowHandle.
  enum Array : unsigned { kReals, kIntegers };

  ValueArray<double> real_values;
  ValueArray<std::int32_t> integer_values;
  // The node whose own store this is (see RecordValues); null for a grid's.
  const void* private_to = nullptr;
  // The grid whose nodes these are (not owned): the nodes' owner; for a
  // store of a node's own, the grid the node was given, if any.
  MESH_GEN* grid = nullptr;

  // rows rows, without values until sized, and no extras or links.
  void create(std::int32_t rows);
  // A row more; its number.
  std::int32_t add_row();
  void release() noexcept;
  std::int32_t rows() const noexcept { return real_values.rows(); }
  // Every row of an array made n_real (n_int) values wide, zero, unless
  // that count is below 1. An array already of that width is zeroed where
  // it is, so that addresses into it hold; the rows apart are dropped.
  void size_all(std::int32_t n_real, std::int32_t n_int);

  // The extras of row r, made when missing; null from find when missing.
  FD_NODE_EXTRAS& extras(std::int32_t r) { return extras_.of(r); }
  const FD_NODE_EXTRAS* find_extras(std::int32_t r) const { return extras_.find(r); }

  // The node a reference names (see above); ref from reference_to.
  // Defined once NODE_FD is complete, as std::launder needs.
  NODE_FD* referenced(std::int32_t ref) const noexcept;
  // The nodes of rows 0 .. rows - 1 lie in that order from first, stride
  // bytes apart (a grid's one block of records), each to take its row:
  // their references resolve by address, without the table. A row that
  // takes another node puts them all back in the table.
  void rows_in_block(NODE_FD* first, std::size_t stride, std::int32_t rows);
  // The reference to p (0 for null) from this store's nodes.
  std::int32_t reference_to(const NODE_FD* p);
  // p is the node of row r (set when a node takes its row).
  void note_node(std::int32_t r, NODE_FD* p);
  // Row r no longer names p, which left the store.
  void forget_node(std::int32_t r, const NODE_FD* p) {
    if (!holds(r, p)) return;
    // A row given up: who sized the rows at once no longer knows them all.
    real_values.note_change();
    integer_values.note_change();
    if (static_cast<std::size_t>(r) < block_rows_) spill_block();
    row_nodes_[static_cast<std::size_t>(r)] = nullptr;
  }
  // Whether p is the node of row r.
  bool holds(std::int32_t r, const NODE_FD* p) const noexcept {
    if (r < 0) return false;
    const auto at = static_cast<std::size_t>(r);
    if (at < block_rows_) return in_block_at(at, p);
    return at < row_nodes_.size() && row_nodes_[at] == p;
  }

  // A 3-D node's six references, by row: a record with them would not
  // stay under 100 bytes. 0 for a row never linked.
  std::int32_t link_3d(std::int32_t r, int d) const noexcept {
    const std::size_t at = static_cast<std::size_t>(r) * 6 + static_cast<std::size_t>(d);
    return at < links_3d_.size() ? links_3d_[at] : 0;
  }
  void set_link_3d(std::int32_t r, int d, std::int32_t ref);

 private:
  void drop_links() noexcept;
  // The block's rows into the table, which resolves them from then on.
  void spill_block();
  bool in_block_at(std::size_t r, const NODE_FD* p) const noexcept {
    return p != nullptr && reinterpret_cast<const std::byte*>(p) == block_ + r * block_stride_;
  }

  RowExtras<FD_NODE_EXTRAS> extras_;
  std::vector<NODE_FD*> row_nodes_;  // the node of each row outside the block, or null
  std::vector<NODE_FD*> others_;     // nodes of other stores, by -reference - 1
  std::unordered_map<const NODE_FD*, std::int32_t> other_references_;
  std::vector<std::int32_t> links_3d_;
  std::byte* block_ = nullptr;  // see rows_in_block
  std::size_t block_stride_ = 0;
  std::size_t block_rows_ = 0;
};

class NODE_FD : public NODE {
 public:
  std::uint8_t kind = 0;
  std::uint8_t barrier_tag = 0;  // non-zero stops the radius collection
  bool open = false;             // free for the extensions (the fast march)
  bool second_heap = false;      // the fast march's second heap
  bool negative_mask = false;

 protected:
  // The base's padding, where the kinds keep their own small fields
  // (NODE_2D_FD, NODE_3D_FD): the records stay under 100 bytes.
  std::uint8_t kind_byte_ = 0;
  std::int32_t index_k = 0;  // 3-D nodes: the layer

 public:
  // After the small fields, which fill the base's tail padding.
  MeshPoint position;  // for grid nodes the cell centre

 private:
  RecordValues<FD_NODE_STORE> values_;

 public:
  // The node's values, a row of its grid's store (see FD_NODE_STORE); empty
  // until sized. A node outside any grid keeps a store of its own.
  std::span<double> real_values() const {
    return values_.view(&FD_NODE_STORE::real_values, FD_NODE_STORE::kReals);
  }
  std::span<std::int32_t> integer_values() const {
    return values_.view(&FD_NODE_STORE::integer_values, FD_NODE_STORE::kIntegers);
  }
  // The lengths of those arrays (0 while absent).
  std::int32_t nb_real_values() const { return static_cast<std::int32_t>(real_values().size()); }
  std::int32_t nb_integer_values() const {
    return static_cast<std::int32_t>(integer_values().size());
  }
  // real_values(v), v from 1; ArgumentError naming the operation and the
  // node (its cell, or its number for a node off the cells) when the node
  // holds fewer values.
  double& checked_value(std::int32_t v, const char* operation);

  // A value owned elsewhere that the node writes (set to 99999 when the
  // node is taken for reuse); null without one. Kept in the node's extras.
  double* value_ref() const;
  void set_value_ref(double* ref);

  // The node's store and row in it, set by the grid that makes the node in
  // its pool; links made through another store are cleared. held: the
  // arrays (RowHandle bits) the node holds at once, their rows fresh zeros
  // or, while the arrays have no width, empty.
  void place_in_store(FD_NODE_STORE& store, std::int32_t row, std::uint16_t held = 0) {
    FD_NODE_STORE* before = values_.store();
    if (before != nullptr && before != &store) {
      clear_links();
      before->forget_node(values_.handle.row, this);
    }
    values_.place(store, row, held);
    store.note_node(row, this);
  }
  const FD_NODE_STORE* store() const noexcept { return values_.store(); }
  std::int32_t store_row() const noexcept { return values_.handle.row; }
  // After the grid's size_all: the node holds the rows of the arrays sized
  // (a count below 1 leaves that array alone).
  void take_grid_sizes(std::int32_t n_real, std::int32_t n_int) noexcept;
  // Without keep, an array asked for with length L >= 1 is replaced by L
  // zeros; with keep, its first min(old, L) values stay and the rest are
  // zeros. A length below 1 leaves that array alone.
  void size_values(std::int32_t n_real, std::int32_t n_int, bool keep);
  // The node no longer holds the array (which).
  void drop_values(FD_NODE_STORE::Array which);

 protected:
  // The flags of the front orderings and fast marches.
  void clear_front_flags() noexcept {
    open = false;
    second_heap = false;
    negative_mask = false;
  }

  // The node's store, taken when it has none: a row of shared (a grid's)
  // when given, else a store of its own.
  FD_NODE_STORE& taken_store(FD_NODE_STORE* shared = nullptr);
  // The node's links to none, as the kind keeps them.
  virtual void clear_links() noexcept {}
  // The node's extras, made on first use (in its store, or its own);
  // null from find_extras while none were made.
  FD_NODE_EXTRAS& extras() { return taken_store().extras(values_.handle.row); }
  const FD_NODE_EXTRAS* find_extras() const {
    const FD_NODE_STORE* s = values_.store();
    return s == nullptr ? nullptr : s->find_extras(values_.handle.row);
  }
};

inline NODE_FD* FD_NODE_STORE::referenced(std::int32_t ref) const noexcept {
  if (ref > 0) {
    const auto r = static_cast<std::size_t>(ref - 1);
    // The node at its place in the block, not read from the table.
    if (r < block_rows_)
      return std::launder(reinterpret_cast<NODE_FD*>(block_ + r * block_stride_));
    return row_nodes_[r];
  }
  return ref == 0 ? nullptr : others_[static_cast<std::size_t>(-ref - 1)];
}

// Result of the walk down a column of nodes.
struct ColumnWalk {
  double length = 0.0;
  double bottom_y = 0.0;
  double sum_of_squares = 0.0;
};

// One row of a linear system: entries 0..count-1 of coefficients and
// columns, the node's own column and value, and the right-hand side that
// imposed (kind 2) points moved there.
template <std::size_t N>
struct StencilRow {
  std::array<double, N> coefficients{};
  std::array<std::int32_t, N> columns{};
  std::int32_t own_column = 0;
  std::int32_t count = 0;
  double rhs = 0.0;
  double own_value = 0.0;
};

// The gradient stencil of a boundary node: count points, each with its x and
// y weight.
struct BoundaryStencil {
  std::array<NODE_2D_FD*, 6> nodes{};
  std::array<std::array<double, 2>, 6> weights{};
  std::int32_t count = 0;
};

class NODE_2D_FD : public NODE_FD {
 public:
  static constexpr int kWest = 0;
  static constexpr int kEast = 1;
  static constexpr int kNorth = 2;  // cell j + 1
  static constexpr int kSouth = 3;  // cell j - 1
  static constexpr std::uint8_t kInner = 0;
  static constexpr std::uint8_t kEdge = 1;
  static constexpr std::uint8_t kImposed = 2;
  static constexpr std::uint8_t kBoundary = 255;

  // A node at a cell centre, as opposed to one where a contour crosses.
  bool is_grid_node() const noexcept { return kind == kInner || kind == kEdge; }

  // Neighbour k (kWest .. kSouth), not owned; null when absent. Kept as a
  // reference through the node's store (see FD_NODE_STORE): a node may link
  // any node, of its grid or not; a node in no store takes one of its own
  // when linked to a node.
  NODE_2D_FD* neighbour(int k) const noexcept {
    const std::int32_t ref = links_[static_cast<std::size_t>(k)];
    return ref == 0 ? nullptr : static_cast<NODE_2D_FD*>(store()->referenced(ref));
  }
  // The reference neighbour k is kept as, read through store() (0: none).
  std::int32_t neighbour_reference(int k) const noexcept {
    return links_[static_cast<std::size_t>(k)];
  }
  void set_neighbour(int k, NODE_2D_FD* p);
  // Neighbour k := the node of row `row` of the node's own store (none for
  // a row below 0), as a grid links its nodes without reading them.
  void set_neighbour_row(int k, std::int32_t row) noexcept {
    links_[static_cast<std::size_t>(k)] = row < 0 ? 0 : row + 1;
  }
  // The four neighbours at once.
  std::array<NODE_2D_FD*, 4> neighbours() const noexcept {
    return {neighbour(0), neighbour(1), neighbour(2), neighbour(3)};
  }
  void set_neighbours(const std::array<NODE_2D_FD*, 4>& nodes);

  // The grid, not owned: its store's (see FD_NODE_STORE::grid); null for a
  // node that was given none.
  MESH_GEN* owner() const noexcept {
    const FD_NODE_STORE* s = store();
    return s == nullptr ? nullptr : s->grid;
  }
  // Ties the node to grid: a node in no store takes a row of the grid's
  // (a store of its own naming grid when the grid keeps none); a node in a
  // store of its own names grid there; a node in a grid's store belongs to
  // that grid, and ArgumentError when another is given.
  void set_owner(MESH_GEN* grid);

  // Low byte of the number of the contour a boundary node lies on.
  std::uint8_t contour_owner() const noexcept { return kind_byte_; }
  void set_contour_owner(std::uint8_t c) noexcept { kind_byte_ = c; }

  // A boundary node's neighbours along its contour (not owned); null
  // without one. Kept in the node's extras, as few nodes have them.
  NODE_2D_FD* previous_boundary() const {
    const FD_NODE_EXTRAS* e = find_extras();
    return e == nullptr ? nullptr : e->previous_boundary;
  }
  NODE_2D_FD* next_boundary() const {
    const FD_NODE_EXTRAS* e = find_extras();
    return e == nullptr ? nullptr : e->next_boundary;
  }
  void set_previous_boundary(NODE_2D_FD* p);
  void set_next_boundary(NODE_2D_FD* p);

  // Indices, numbers, flags and the barrier tag to 0, kind 2; position,
  // arrays and links untouched. Then the grid link, when one is given.
  void init_node_2d_fd();
  virtual void reset_node_2d_fd(MESH_GEN* grid = nullptr);

  // values(gx), values(gy) := the gradient of values(v) (indices from 1).
  virtual void gradient_node_2d_fd(std::int8_t v, std::int8_t gx, std::int8_t gy);
  // Down the column to its lowest node that still has a north neighbour.
  // A node met again (a row without south or north links) ends the walk
  // with (0, 0, 0).
  virtual ColumnWalk walk_south_node_2d_fd();
  virtual StencilRow<5> laplacian_row_node_2d_fd(std::int32_t v = 10);
  virtual StencilRow<9> laplacian_row_order4_node_2d_fd(std::int32_t v = 10);
  virtual BoundaryStencil boundary_stencil_node_2d_fd();
  virtual StencilRow<6> normal_derivative_row_node_2d_fd(std::int32_t v = 5);
  // Appends to the list this node, then every untagged node within radius
  // of it reachable by straight steps and diagonal steps (through an
  // existing direct neighbour), each once; marks are cleared at the end on
  // every listed node. Nodes already listed are walked too.
  virtual void collect_nodes_within_radius_node_2d_fd(DYNAMIC_LIST_OF_NODES_2D_FD& list,
                                                      double radius);

  // Sizes real_values (n_real) and integer_values (n_int, absent = 0), see
  // NODE_FD::size_values.
  virtual void allocate_values_node_2d_fd(std::int32_t n_real,
                                          std::optional<std::int32_t> n_int = std::nullopt,
                                          std::optional<bool> keep = std::nullopt);

 protected:
  void clear_links() noexcept override { links_ = {}; }

 private:
  std::array<std::int32_t, 4> links_{};
};

class NODE_3D_FD : public NODE_FD {
 public:
  using NODE_FD::index_k;  // the layer

  // Handed out to an outside model.
  bool linked() const noexcept { return kind_byte_ != 0; }
  void set_linked(bool l) noexcept { kind_byte_ = l ? 1 : 0; }

  // Neighbour d (MESH_3D_FD's directions), not owned; null when absent.
  // Kept as references in the node's store by row (see FD_NODE_STORE).
  NODE_3D_FD* neighbour(int d) const noexcept {
    const FD_NODE_STORE* s = store();
    if (s == nullptr) return nullptr;
    const std::int32_t ref = s->link_3d(store_row(), d);
    return ref == 0 ? nullptr : static_cast<NODE_3D_FD*>(s->referenced(ref));
  }
  void set_neighbour(int d, NODE_3D_FD* p);
  // Neighbour d := the node of row `row` of the node's own store (none for
  // a row below 0).
  void set_neighbour_row(int d, std::int32_t row);
  std::array<NODE_3D_FD*, 6> neighbours() const noexcept {
    return {neighbour(0), neighbour(1), neighbour(2), neighbour(3), neighbour(4), neighbour(5)};
  }
  void set_neighbours(const std::array<NODE_3D_FD*, 6>& nodes);

  // Sizes real_values (n_real) and integer_values (n_int) afresh, see
  // NODE_FD::size_values.
  virtual void allocate_values_node_3d_fd(std::int32_t n_real, std::int32_t n_int = 0) {
    size_values(n_real, n_int, false);
  }

  // Numbers and the front flags to 0; always 0.
  virtual std::int32_t reset_node_3d_fd() {
    position_number = 0;
    order_number = 0;
    clear_front_flags();
    return 0;
  }

 protected:
  void clear_links() noexcept override;
};

// One unknown of a finite-volume node at three time levels, in the order
// of TimeLevel (mesh/time_levels.hpp).
struct UNKNOWNS_NODE {
  double next_value = 0.0;      // accumulated over the stages
  double previous_value = 0.0;  // at the start of the step
  double estimation = 0.0;      // current
};

// What few finite-volume nodes use, kept beside their mesh's arrays: the
// strong boundary condition (a value set directly on unknown 2), values
// owned elsewhere that the node reads and a node it is linked to (neither
// owned), and a 2-D cell's flow neighbours.
struct FV_NODE_EXTRAS {
  double strong_bc_value = 0.0;
  std::unique_ptr<TABULAR_VALUES> strong_bc_series;  // imposed value in time
  bool strong_bc_follows_series = false;
  TABULAR_VALUES* strong_bc_relation = nullptr;  // not owned: abscissa -> unknown 2
  std::vector<double*> value_references;
  NODE* link = nullptr;
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT upstream_nodes;
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT downstream_nodes;
  // A tabulated 2-D cell's stored volume against water height.
  std::unique_ptr<TABULAR_VALUES> storage_table;
  // A 2-D cell's centre set as such (NODE_2D_FV::set_position).
  MeshPoint position;
};

// The values of a finite-volume mesh's nodes, node-major: row r of every
// array belongs to the same node. create sizes the arrays once the mesh
// knows its node count, each of the width the model's sizes give it; a
// node made later takes a new row (add_row), and a node sized otherwise
// keeps that array in a row apart.
class FV_NODE_STORE {
 public:
  // Array numbers of a node's RowHandle.
  enum Array : unsigned {
    kUnknowns,
    kRhs,
    kSource,
    kAuxiliary,
    kRisk,
    kDerivativeX,
    kDerivativeY,
    kAdditional,
    kSourceApart
  };

  ValueArray<UNKNOWNS_NODE> unknowns;      // unknown_count per node
  ValueArray<double> rhs;                  // node_array_size_a
  ValueArray<double> source;               // held_source_width
  ValueArray<double> auxiliary_values;     // node_value_count
  ValueArray<double> risk_values;          // extra_node_value_count with extra_values_flag 1
  ValueArray<double> derivative_values_x;  // sized by the model: apart
  ValueArray<double> derivative_values_y;
  ValueArray<double> additional_values;  // four with compute_shields
  ValueArray<double> source_apart;       // one with node_source_apart

  // A 2-D cell's roof area, the longest side made of member borders and
  // the celerity of the object operations: few meshes have roofs or cut
  // cells, and the array step writes no celerity, so each column is made,
  // for every row, on its first value other than 0. Rows never given one
  // read 0.
  enum Scalar : unsigned { kRoofArea, kMultipleLength, kCelerity, kScalars };
  double scalar(Scalar which, std::int32_t r) const noexcept {
    const std::vector<double>& column = scalars_[which];
    return r >= 0 && static_cast<std::size_t>(r) < column.size()
               ? column[static_cast<std::size_t>(r)]
               : 0.0;
  }
  void set_scalar(Scalar which, std::int32_t r, double value);

  // The node whose own store this is (see RecordValues); null for a mesh's.
  const void* private_to = nullptr;

  // rows rows of every array, zero, replacing what the store held.
  void create(std::int32_t rows, const FV_MODEL_SIZES& sizes);
  // A row more in every array; its number.
  std::int32_t add_row();
  void release() noexcept;
  std::int32_t rows() const noexcept { return unknowns.rows(); }

  // The extras of row r, made when missing; null from find when missing.
  FV_NODE_EXTRAS& extras(std::int32_t r) { return extras_.of(r); }
  FV_NODE_EXTRAS* find_extras(std::int32_t r) const { return extras_.find(r); }
  void drop_extras(std::int32_t r) { extras_.drop(r); }

  // A 2-D cell keeps the borders of its sides as 32-bit references read
  // through its store rather than as pointers: 0 is no border, r > 0 entry
  // r - 1 of the border table the store is given (a mesh's border table,
  // whose border k is numbered k), r < 0 entry -r - 1 of the store's table
  // of other borders (made later, or alone). A reference holds while the
  // border lives and the store is neither released nor created again.
  // Reading is free of writes; referring to a border outside the table
  // writes the store's table, so two threads do not link at once.
  const std::vector<BORDER_FV_2D*>* border_table = nullptr;
  BORDER_FV_2D* referenced_border(std::int32_t ref) const noexcept {
    if (ref > 0) return (*border_table)[static_cast<std::size_t>(ref - 1)];
    return ref == 0 ? nullptr : other_borders_[static_cast<std::size_t>(-ref - 1)];
  }
  std::int32_t reference_to_border(BORDER_FV_2D* border);

 private:
  RowExtras<FV_NODE_EXTRAS> extras_;
  std::array<std::vector<double>, kScalars> scalars_;
  std::vector<BORDER_FV_2D*> other_borders_;
  std::unordered_map<const BORDER_FV_2D*, std::int32_t> other_border_references_;
};

// A finite-volume node. Its values live in its mesh's node store (a row of
// each array, see FV_NODE_STORE): unknowns() and the others view that row,
// so a node is one small record, and a mesh's step can loop over the
// arrays themselves. A node outside any mesh (made alone, as tests make
// them) keeps a store of its own.
class NODE_FV : public NODE {
 public:
  // unknown k is unknowns()[k - 1]; empty until allocated, and once released.
  std::span<UNKNOWNS_NODE> unknowns() const { return view(&FV_NODE_STORE::unknowns, 0); }
  std::span<double> rhs() const { return view(&FV_NODE_STORE::rhs, FV_NODE_STORE::kRhs); }
  std::span<double> source() const { return view(&FV_NODE_STORE::source, FV_NODE_STORE::kSource); }
  std::span<double> auxiliary_values() const {
    return view(&FV_NODE_STORE::auxiliary_values, FV_NODE_STORE::kAuxiliary);
  }
  std::span<double> risk_values() const {
    return view(&FV_NODE_STORE::risk_values, FV_NODE_STORE::kRisk);
  }
  std::span<double> derivative_values_x() const {
    return view(&FV_NODE_STORE::derivative_values_x, FV_NODE_STORE::kDerivativeX);
  }
  std::span<double> derivative_values_y() const {
    return view(&FV_NODE_STORE::derivative_values_y, FV_NODE_STORE::kDerivativeY);
  }
  // Four values in meshes computing Shields quantities.
  std::span<double> additional_values() const {
    return view(&FV_NODE_STORE::additional_values, FV_NODE_STORE::kAdditional);
  }
  // Source term `term` (from 0) wherever the node holds it: in source() at
  // its place there (see source_row_index), or apart; null when the node
  // holds no such term. A node without a mesh holds its terms in source().
  double* source_term(std::int32_t term) const;
  // Whether the node holds an array (one of FV_NODE_STORE::Array), empty
  // or not.
  bool holds(FV_NODE_STORE::Array which) const noexcept { return values_.handle.has(which); }
  // Array which made afresh with n zeros (a negative n as 0); with keep,
  // its first values kept. In the node's row when n is the array's width
  // in its mesh, in a row apart otherwise.
  std::span<double> size_values(FV_NODE_STORE::Array which, std::int32_t n, bool keep = false);
  std::span<UNKNOWNS_NODE> size_unknowns(std::int32_t n, bool keep = false);

  // (Fields in the order that packs the record: the one-byte ones first
  // fill the end of NODE.)
  std::uint8_t nb_borders = 0;
  bool in_strip = false;
  bool wet = false;
  // Held as it is by the computation; set on 2-D cells from lock arrays.
  bool locked = false;
  std::uint8_t which_update_prop = 0;
  bool has_source = false;
  std::uint8_t type_of_strong_bc = 0;
  // A 2-D cell's (NODE_2D_FV): here, where they fill the bytes before
  // list_index rather than a word of their own in every cell.
  // Cut cells: activity, a mark of cells masked negative.
  bool active = true;
  bool mask_negative = false;
  // 1: left out of the results although computed; set by callers only.
  std::int8_t excluded = 0;
  std::int32_t list_index = 0;  // position in the counted list

 protected:
  // Where a 2-D cell's centre comes from (NODE_2D_FV::position): nowhere,
  // its cell on its mesh, or its extras. Here, where it fills a byte.
  std::uint8_t centre_from_ = 0;

 public:
 private:
  RecordValues<FV_NODE_STORE> values_;

 public:
  MESH_GEN* mesh = nullptr;  // not owned; sizes the arrays
  // The wave celerity the node last computed, as its kind keeps it
  // (NODE_1D_FV::celerity, NODE_2D_FV::celerity()).
  virtual double celerity_value() const noexcept { return 0.0; }

  // The node's strong condition, value references, link and flow lists,
  // made on first use; find_extras gives null while none were made.
  FV_NODE_EXTRAS& extras();
  const FV_NODE_EXTRAS* find_extras() const;
  // The node this one is linked to; null without one.
  NODE* link() const;
  // source and rhs exist (possibly empty when the model has no such terms).
  bool sources_allocated() const noexcept { return values_.handle.has(FV_NODE_STORE::kSource); }

  NODE_FV() = default;

  // The node's store and row in it: set by the mesh that makes the node in
  // its pool, so that the node's values fill row `row` of the arrays. held:
  // the arrays (RowHandle bits) the node holds at once, their rows being
  // fresh zeros.
  void place_in_store(FV_NODE_STORE& store, std::int32_t row, std::uint16_t held = 0) noexcept;
  std::int32_t store_row() const noexcept { return values_.handle.row; }

  virtual void set_list_index_node_fv(std::int32_t position) { list_index = position; }
  // Run once the node has been appended to a counted list; nothing here.
  virtual void register_in_counted_list_node_fv() {}
  // Resets the values the node accumulates over the stages of a step.
  virtual void reset_accumulators_node_fv() = 0;

  // unknowns (unknown_count records) and auxiliary_values
  // (node_value_count), all 0. Meant for a fresh node: ArgumentError when
  // the node has no mesh or already holds its unknowns.
  virtual void allocate_unknowns_node_fv();
  // source (held_source_width) and rhs (node_array_size_a), all 0, once: a
  // second call keeps the terms. ArgumentError without a mesh.
  virtual void allocate_sources_node_fv();
  // (release_2d_fv.cpp) Frees the unknowns, terms, auxiliary and derivative
  // values and the strong condition's relation, empties the value
  // references and the link; risk values and scalars stay. Idempotent.
  virtual void release_node_fv();
  // (state_dumps.cpp) The node's fields into group "node" followed by the
  // process-wide node dump count (or "node" alone when not numbered).
  void add_state_to_params_node_fv(DYNAMIC_LIST_OF_GROUP& params, bool numbered = true) const;
  // Kinds 1, 11 (value) and 2, 21 (value minus the start level of unknown
  // 1) read strong_bc_relation at that abscissa; unknown 2's estimation and
  // next value take column 2 there. With strong_bc_follows_series the value
  // is first read from the series at the mesh's current time (first stage)
  // or current time + dt (later stages). Other kinds change nothing.
  // ArgumentError when a kind that reads needs a missing table or unknown.
  virtual void impose_strong_bc_node_fv();
  // The abscissa at which the node reads a tabulated relation: 0 here. The
  // three arguments are passed on for kinds that need them.
  virtual double abscissa_for_table_node_fv(double a, double b, double c);
  // 0 for a node outside the computation; otherwise column 2 of table at
  // abscissa_for_table_node_fv, column 1 selected as abscissa first.
  virtual double tabulated_value_node_fv(double a, double b, double c, TABULAR_VALUES& table);

 protected:
  const FV_MODEL_SIZES& sizes(const char* operation) const;
  // The store the node's values go to: its mesh's, or one of its own when
  // it has no mesh with a store; the node takes a row there first.
  FV_NODE_STORE& store();
  // A scalar of the node's row (FV_NODE_STORE::scalar); 0 without a store.
  double scalar(FV_NODE_STORE::Scalar which) const noexcept {
    const FV_NODE_STORE* s = values_.store();
    return s == nullptr ? 0.0 : s->scalar(which, values_.handle.row);
  }
  void set_scalar(FV_NODE_STORE::Scalar which, double value);
  // The store the node's values are in; null while it has none.
  const FV_NODE_STORE* value_store() const noexcept { return values_.store(); }

 private:
  template <class T>
  std::span<T> view(ValueArray<T> FV_NODE_STORE::*array, unsigned which) const {
    return values_.view(array, which);
  }
};

// Sides of a 2-D finite-volume cell, numbered as border codes number them
// (code 4 (k - 1) + side for node k).
enum CellSide2DFV : std::int32_t { kSideLeft = 1, kSideRight = 2, kSideLower = 3, kSideUpper = 4 };

class NODE_2D_FV : public NODE_FV {
 public:
  // The border of a side (kSideLeft to kSideUpper; null when it has none).
  // Kept as references through the node's store
  // (FV_NODE_STORE::referenced_border) rather than as pointers: a mesh
  // holds millions of cells. A node in no store takes a row of its mesh's
  // (else a store of its own) when given a border.
  BORDER_FV_2D* side_border(std::int32_t side) const noexcept {
    const std::int32_t ref = border_refs_[slot_of(side)];
    return ref == 0 ? nullptr : value_store()->referenced_border(ref);
  }
  void set_side_border(std::int32_t side, BORDER_FV_2D* border);
  // The four sides: left (towards i - 1; this node is the border's right
  // cell), right (towards i + 1; its left cell), up (towards j + 1; its left
  // cell), down (towards j - 1; its right cell).
  BORDER_FV_2D* left_border() const noexcept { return side_border(kSideLeft); }
  BORDER_FV_2D* right_border() const noexcept { return side_border(kSideRight); }
  BORDER_FV_2D* up_border() const noexcept { return side_border(kSideUpper); }
  BORDER_FV_2D* down_border() const noexcept { return side_border(kSideLower); }
  // No border on any side, without a visit to the store.
  void clear_borders() noexcept { border_refs_ = {}; }

  // The cells upstream and downstream of this one (collect_flow_neighbours_2d_fv),
  // kept in the node's extras; empty lists while it has none.
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& upstream_nodes() { return extras().upstream_nodes; }
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& downstream_nodes() {
    return extras().downstream_nodes;
  }
  const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& upstream_nodes() const;
  const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& downstream_nodes() const;
  // Tabulated cells only: the stored volume against water height, kept in
  // the node's extras so that other cells do not carry it. Made (default)
  // on first use; find_storage_table gives null while none was made.
  TABULAR_VALUES& storage_table();
  const TABULAR_VALUES* find_storage_table() const;
  // The area open to flow (active, mask_negative and excluded are in
  // NODE_FV) and under roofs.
  double open_area = 0.0;

  // The cell's centre. A cell numbered on its mesh's grid works it out
  // from its indices and the mesh's origin and cell sizes, as the
  // numbering computed it, rather than holding it: a mesh holds millions
  // of cells. A centre set otherwise is kept in the node's extras.
  // (0, 0, 0) until set, and once the node has no mesh.
  MeshPoint position() const;
  void set_position(const MeshPoint& point);
  // The centre of cell (index_i, index_j) of the node's mesh from now on.
  void set_position_of_cell() noexcept { centre_from_ = kCentreOfCell; }
  // Kept in the node's store (FV_NODE_STORE::scalar) rather than here:
  // most cells have neither.
  double roof_area() const noexcept { return scalar(FV_NODE_STORE::kRoofArea); }
  void set_roof_area(double value) { set_scalar(FV_NODE_STORE::kRoofArea, value); }
  // The longest side made of member borders (their open lengths summed),
  // the larger cell size without one; the time step's cut-cell length.
  // 0 until set.
  double largest_multiple_length() const noexcept { return scalar(FV_NODE_STORE::kMultipleLength); }
  void set_largest_multiple_length(double value) {
    set_scalar(FV_NODE_STORE::kMultipleLength, value);
  }
  // The wave celerity of the node's current state, as the object
  // operations last computed it (wave_speed_node_2d_fv); 0 until then.
  // Kept in the node's store: the array step computes its speeds without
  // writing them to the cells.
  double celerity() const noexcept { return scalar(FV_NODE_STORE::kCelerity); }
  void set_celerity(double value) { set_scalar(FV_NODE_STORE::kCelerity, value); }
  double celerity_value() const noexcept override { return celerity(); }

  // Zeroes level 1 (next_value) of every unknown.
  void reset_accumulators_node_fv() override;

  // allocate_unknowns_node_fv, then: the accumulators reset when the mesh
  // runs a turbulence model, is of model kind 4 or 5 or reconstructs
  // linearly; risk_values (extra_node_value_count, values not set) in risk
  // mode 1; additional_values 2.65, 0, 0, 0 when it computes Shields
  // quantities. ArgumentError when the node's mesh is not a 2-D finite-volume
  // mesh.
  virtual void allocate_unknowns_node_2d_fv();
  virtual void allocate_sources_node_2d_fv() { allocate_sources_node_fv(); }
  // Clears the mesh and the four border references, then release_node_fv.
  virtual void release_node_2d_fv();
  // The node's dump, then each of its four borders' into "left border",
  // "right border", "up border", "down border", numbered with the 2-D node
  // dump count; a missing border writes no group.
  virtual void add_state_to_params_node_2d_fv(DYNAMIC_LIST_OF_GROUP& params,
                                              bool numbered = true) const;

  // Both lists afresh (step 4) from the mass flux through each border: a
  // neighbour the flux leaves towards is downstream, one it comes from is
  // upstream; a zero or undefined flux, or a missing border, adds nothing.
  void collect_flow_neighbours_2d_fv();
  // The mesh's operation on each downstream neighbour still counted; those
  // no longer counted afterwards are appended to the mesh's activated_nodes.
  void activate_downstream_nodes_2d_fv();

  // The node's mesh as the 2-D finite-volume mesh; ArgumentError otherwise.
  MESH_2D_FV& mesh_2d_fv(const char* operation) const;

 private:
  static constexpr std::uint8_t kCentreNone = 0;
  static constexpr std::uint8_t kCentreOfCell = 1;
  static constexpr std::uint8_t kCentreOwn = 2;
  // Left, right, lower, upper: the sides in their codes' order.
  static constexpr std::size_t slot_of(std::int32_t side) noexcept {
    return side == kSideLeft ? 0 : side == kSideRight ? 1 : side == kSideLower ? 2 : 3;
  }
  std::array<std::int32_t, 4> border_refs_{};

 public:
  // (binary_state_2d_fv.cpp) The node's block of the mesh's binary state.
  virtual void write_binary_state_node_2d_fv(BinaryFile& file) const;
};

}  // namespace vorozo
