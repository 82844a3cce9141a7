// Borders: the interface between two cells of a finite-volume mesh. A
// border carries the states reconstructed on its two sides, the fluxes
// across it, the values of a boundary condition, and the sums that let a
// model report fluxes and states averaged in time.
//
// BORDER_FV is the base of every border kind. The operations that only
// some kinds have (dispatchers, mobile structures, linked borders) are
// virtual here and refuse in the base: a kind that lacks one was called
// wrongly. The 1-D kinds supply them all; the 2-D border only its flow
// direction.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mesh/border_lists.hpp"
#include "mesh/mesh_point.hpp"
#include "mesh/record_pool.hpp"
#include "mesh/value_array.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo {

class BinaryFile;
class DYNAMIC_LIST_OF_GROUP;
class BORDER_FV;
class MESH_2D_FV;
class QUOR_REAL_2D;
class NODE_2D_FV;

// One unknown of a border: the doubles holding the states on its left and
// right sides (not owned), and its own state. A 2-D border leaves the two
// references empty and works them out (BORDER_FV::side_value).
struct UNKNOWNS_BORDER {
  double* left_value = nullptr;
  double* right_value = nullptr;
  double center_value = 0.0;
};

// A border's tabulated relations: one per side, owned, and the one its
// computations evaluate (not owned: one of the two, or an element of the
// mesh's list of complex relations).
struct TABULAR_RELATION {
  std::unique_ptr<TABULAR_VALUES> first_relation;
  std::unique_ptr<TABULAR_VALUES> second_relation;
  TABULAR_VALUES* active_relation = nullptr;
};

class BORDER_NODE_RELATION;

// What few borders use, kept beside their mesh's arrays: tabulated
// relations, the relations through which borders of kinds 5, 7, 51 and 71
// reach their nodes and the value handed to both, and a boundary series.
struct FV_BORDER_EXTRAS {
  std::vector<TABULAR_RELATION> tabular_relations;
  std::unique_ptr<BORDER_NODE_RELATION> first_relation;
  std::unique_ptr<BORDER_NODE_RELATION> second_relation;
  std::vector<double> relation_value;  // handed to both when the mesh reconstructs linearly
  std::unique_ptr<TABULAR_VALUES> bc_series;
  BORDER_FV_2D* linked_border = nullptr;  // a 2-D border's linked border; not owned
  MeshPoint position;  // a 2-D border's position set as such (BORDER_FV_2D::set_position)
  // A 2-D border's side owners (BORDER_FV_2D::first_side_owner), first
  // then second.
  std::array<std::int32_t, 2> side_owners{};

  FV_BORDER_EXTRAS();
  ~FV_BORDER_EXTRAS();
};

// The widths a finite-volume mesh gives its borders' arrays.
struct FV_BORDER_WIDTHS {
  std::int32_t unknowns = 0;        // unknown_count: also the value sums
  std::int32_t extra_unknowns = 0;  // border_record_count
  std::int32_t fluxes = 0;          // border_flux_count: also the flux sums
  std::int32_t coefficients = 0;    // border_unknown_count
  std::int32_t bc_values = 0;       // border_extra_count
  std::int32_t aux_values_3 = 0;
  std::int32_t derivatives = 0;
  std::int32_t states = 0;      // two per unknown with a linear reconstruction
  std::int32_t bed_levels = 0;  // two when borders hold their own bed elevation
};

// The values of a finite-volume mesh's borders, border-major, as
// FV_NODE_STORE keeps its nodes': row r of every array belongs to the same
// border. Arrays a border may never use cost no memory until one does
// (blocks of a megabyte and more are mapped, and untouched pages are not
// resident).
class FV_BORDER_STORE {
 public:
  // Array numbers of a border's RowHandle.
  enum Array : unsigned {
    kUnknowns,
    kExtraUnknowns,
    kFluxes,
    kFluxSums,
    kValueSums,
    kCoefficients,
    kBcValues,
    kAuxValues3,
    kDerivatives,
    kStates,
    kBedLevels,
    kOpenLength,
    kScalarSum1,
    kScalarSum2,
  };

  ValueArray<UNKNOWNS_BORDER> unknowns;
  ValueArray<UNKNOWNS_BORDER> extra_unknowns;
  ValueArray<double> fluxes;  // flux 1: mass, positive left to right
  ValueArray<double> flux_sums;
  ValueArray<double> value_sums;
  ValueArray<double> coefficients;
  ValueArray<double> bc_values;
  ValueArray<double> aux_values_3;
  ValueArray<double> derivatives;
  ValueArray<double> states;  // a linear reconstruction's side states, left and right by unknown
  ValueArray<double> bed_levels;   // the bed held by the border itself, left and right
  ValueArray<double> open_length;  // once a border has a length of its own
  ValueArray<double> scalar_sum_1;
  ValueArray<double> scalar_sum_2;

  // The border whose own store this is (see RecordValues); null for a
  // mesh's.
  const void* private_to = nullptr;

  // rows rows of every array, zero, replacing what the store held.
  void create(std::int32_t rows, const FV_BORDER_WIDTHS& widths);
  // A row more in every array; its number.
  std::int32_t add_row();
  void release() noexcept;
  std::int32_t rows() const noexcept { return unknowns.rows(); }

  // The extras of row r, made when missing; null from find when missing.
  FV_BORDER_EXTRAS& extras(std::int32_t r) { return extras_.of(r); }
  FV_BORDER_EXTRAS* find_extras(std::int32_t r) const { return extras_.find(r); }

  // A 2-D border keeps its cells as 32-bit references read through its
  // store rather than as pointers: 0 is no cell, r > 0 record r - 1 of the
  // node pool the store is given (a mesh's, whose record k is the node of
  // row k), r < 0 entry -r - 1 of the store's table of other cells. A
  // reference holds while the cell lives and the store is neither released
  // nor created again. Reading is free of writes; referring to a cell
  // outside the pool writes the store's table, so two threads do not link
  // at once.
  const RecordPool<NODE_2D_FV>* node_pool = nullptr;
  NODE_2D_FV* referenced_node(std::int32_t ref) const noexcept;
  std::int32_t reference_to_node(NODE_2D_FV* node);

 private:
  RowExtras<FV_BORDER_EXTRAS> extras_;
  std::vector<NODE_2D_FV*> other_nodes_;
  std::unordered_map<const NODE_2D_FV*, std::int32_t> other_node_references_;
};

// The gradients of the unknowns across a border; they live with the
// border's values.
class DERIVATIVES_BORDER {
 public:
  std::int32_t kind = 1;
  std::int8_t count = 0;

  DERIVATIVES_BORDER() = default;
  // A copy takes the count and kind; where it lies decides its border.
  DERIVATIVES_BORDER(const DERIVATIVES_BORDER& other)
  noexcept : kind(other.kind), count(other.count) {}
  DERIVATIVES_BORDER& operator=(const DERIVATIVES_BORDER& other) noexcept {
    kind = other.kind;
    count = other.count;
    return *this;
  }

  // The border that holds the values (not owned): the one whose
  // `derivatives` these are, worked out from where they lie in it rather
  // than held, as a mesh holds millions of borders; null for gradients
  // outside a border, and once released.
  BORDER_FV* border() const noexcept;
  // Gradient k is values()[k - 1]; empty without a border.
  std::span<double> values() const;
  // count := n and kind; values of max(n, 0) zeros. ArgumentError for n >= 1
  // without a border to hold them.
  void init_derivatives_border(std::int8_t n, std::optional<std::int32_t> derivative_kind = 1);
  // Values 1..count to 0; nothing when count < 1.
  void reset_derivatives_border();
  // The values dropped and the border forgotten.
  void release_derivatives_border();

 private:
  friend class BORDER_FV;
  bool in_border_ = false;  // the `derivatives` of a border, not released
};

// The gradients of a 2-D cell in x and in y, from its borders'.
class DERIVATIVES_NODE {
 public:
  std::vector<double> x_values;
  std::vector<double> y_values;
  std::int8_t count = 0;
  NODE_2D_FV* node = nullptr;  // not owned
  std::int32_t kind = 0;

  void init_derivatives_node(std::int8_t n, std::int32_t derivative_kind);
  // Gradient k: in x the mean of the left and right borders' gradient k,
  // in y that of the up and down borders'. ArgumentError when the node, one
  // of its four borders or gradient k is missing.
  void average_derivatives_node(std::int32_t k);
  void release_derivatives_node();
};

// Averaging kinds of start_averaging_border_fv.
inline constexpr std::uint8_t kAverageValues = 1;
inline constexpr std::uint8_t kAverageFluxes = 2;
inline constexpr std::uint8_t kAverageFluxesAndValues = 3;
inline constexpr std::uint8_t kAverageScalar = 4;
inline constexpr std::uint8_t kAverageTwoScalars = 5;

// A finite-volume border. Its values live in its mesh's border store (a
// row of each array, see FV_BORDER_STORE): unknowns() and the others view
// that row. Arrays that are made once (possibly empty) and keep their
// length afterwards read as absent until made (has_fluxes() and the
// others), apart from empty. A border outside any mesh keeps a store of
// its own.
class BORDER_FV {
 public:
  // (The middle of the cell face is each kind's: BORDER_FV_1D::position,
  // BORDER_FV_2D::position().)
  DERIVATIVES_BORDER derivatives;
  // The inner side: 0 both or none singled out, 1 the left cell only, 2 the
  // right cell only.
  std::uint8_t inner_node = 0;
  std::uint8_t bc_type = 0;  // kind of boundary condition carried
  std::uint8_t status = 0;
  std::uint8_t test_mark = 0;  // 255 while listed in a test list
  std::uint8_t which_average = 0;
  std::uint8_t splitting_index = 0;  // flow-direction code
  std::int32_t position_number = 0;
  std::int32_t computed_position = 0;  // place in the counted list
  std::int32_t rcm_position = 0;
  std::int32_t average_index = 0;  // place in the averaged list; 0: not listed

 private:
  RecordValues<FV_BORDER_STORE> values_;

 public:
  std::span<UNKNOWNS_BORDER> unknowns() const { return view(&FV_BORDER_STORE::unknowns, 0); }
  std::span<UNKNOWNS_BORDER> extra_unknowns() const {
    return view(&FV_BORDER_STORE::extra_unknowns, FV_BORDER_STORE::kExtraUnknowns);
  }
  std::span<double> fluxes() const {
    return view(&FV_BORDER_STORE::fluxes, FV_BORDER_STORE::kFluxes);
  }
  std::span<double> flux_sums() const {  // kinds 2 and 3
    return view(&FV_BORDER_STORE::flux_sums, FV_BORDER_STORE::kFluxSums);
  }
  std::span<double> value_sums() const {  // kinds 1 and 3
    return view(&FV_BORDER_STORE::value_sums, FV_BORDER_STORE::kValueSums);
  }
  std::span<double> coefficients() const {
    return view(&FV_BORDER_STORE::coefficients, FV_BORDER_STORE::kCoefficients);
  }
  std::span<double> bc_values() const {
    return view(&FV_BORDER_STORE::bc_values, FV_BORDER_STORE::kBcValues);
  }
  // The gradients of derivatives (DERIVATIVES_BORDER::values).
  std::span<double> derivative_values() const;
  bool has_fluxes() const noexcept { return values_.handle.has(FV_BORDER_STORE::kFluxes); }
  bool has_flux_sums() const noexcept { return values_.handle.has(FV_BORDER_STORE::kFluxSums); }
  bool has_value_sums() const noexcept { return values_.handle.has(FV_BORDER_STORE::kValueSums); }
  // The scalar sums of kinds 4 and 5; null while absent.
  double* scalar_sum_1() const {
    return first_of(&FV_BORDER_STORE::scalar_sum_1, FV_BORDER_STORE::kScalarSum1);
  }
  double* scalar_sum_2() const {
    return first_of(&FV_BORDER_STORE::scalar_sum_2, FV_BORDER_STORE::kScalarSum2);
  }
  // Array which made afresh with n zeros (a negative n as 0); with keep,
  // its first values kept. In the border's row when n is the array's width
  // in its mesh, in a row apart otherwise.
  std::span<double> size_values(FV_BORDER_STORE::Array which, std::int32_t n, bool keep = false);
  std::span<UNKNOWNS_BORDER> size_unknowns(FV_BORDER_STORE::Array which, std::int32_t n);
  // The border no longer holds array which.
  void drop_values(FV_BORDER_STORE::Array which);
  bool holds(FV_BORDER_STORE::Array which) const noexcept { return values_.handle.has(which); }

  // The value a side of unknown k (from 0) refers to, the left side's or
  // the right side's: the reference the unknown holds; null without one (or
  // beyond the unknowns). A kind that works out where its sides live
  // overrides it.
  virtual double* side_value(std::size_t k, bool left) const;

  // The border's tabulated relations, relations to its nodes and boundary
  // series, made on first use; find_extras gives null while none were made.
  FV_BORDER_EXTRAS& extras();
  const FV_BORDER_EXTRAS* find_extras() const;
  // The tabulated relations; empty while none were made.
  std::span<TABULAR_RELATION> tabular_relations() const;

  // The border's store and row in it, set by the mesh that makes the border
  // in its pool; held as for NODE_FV::place_in_store.
  void place_in_store(FV_BORDER_STORE& store, std::int32_t row, std::uint16_t held = 0) noexcept;

  BORDER_FV(const BORDER_FV&) = delete;
  BORDER_FV& operator=(const BORDER_FV&) = delete;
  virtual ~BORDER_FV();

  // The flow direction from the discharges a on the left (upstream) side
  // and b on the right (downstream) side: 1 left to right, 2 right to left,
  // 3 meeting and cancelling, 4 away from the border on both sides, 5 none
  // (both within 1e-154 of 0, or of no sign that moves water across).
  // Inline: the 1-D step's border pass reads it for every border.
  static std::uint8_t flow_direction_code(double a, double b) noexcept {
    // Discharges below this magnitude count as no flow.
    constexpr double kNoFlow = 1e-154;
    const double product = a * b;
    if (product > 0.0) return a > 0.0 ? 1 : 2;
    if (product < 0.0) {
      if (a < 0.0) return 4;
      const double sum = a + b;
      if (sum > 0.0) return 1;
      if (sum < 0.0) return 2;
      return 3;
    }
    if (a > kNoFlow) return 1;
    if (b < -kNoFlow) return 2;
    return 5;
  }

  // What the refusals of the operations by kind call this border.
  virtual std::string_view border_kind_name() const { return "finite-volume border"; }

  // ---- By kind (ArgumentError in this base) -----------------------------------
  // (state_dumps.cpp) The border's fields into the set's current group.
  virtual void add_state_to_params_border_fv(DYNAMIC_LIST_OF_GROUP& params) const;
  // flag: a byte of the mesh's handed unchanged to every border update.
  virtual void dispatch_border_fv(std::int32_t selector, std::int8_t flag);
  virtual void flow_direction_border_fv();
  virtual void dispatch_fluxes_border_fv(std::int32_t selector);
  virtual void forward_selector_border_fv(std::int32_t selector, double first, double second);
  virtual void register_border_in_lists_border_fv();
  // Whether the structure changed.
  virtual bool update_mobile_structure_border_fv();
  // Into a border of the given kind code.
  virtual void convert_mobile_structure_border_fv(std::int8_t kind);
  virtual void copy_state_to_linked_border_fv();
  virtual void allocate_tabular_relation_border_fv();

  // ---- Common --------------------------------------------------------------------
  // n relation holders, each with two default tables, unless n < 1 or the
  // holders exist; then allocate_value_records_border_fv(records).
  virtual void allocate_tabular_relations_border_fv(
      std::int8_t n, std::optional<std::int8_t> records = std::nullopt);
  // n value records, all zero, unless n < 1 or they exist.
  virtual void allocate_value_records_border_fv(std::optional<std::int8_t> n);
  virtual void set_index_border_fv(std::int32_t position) { computed_position = position; }
  // flux_sums(k) += weight x fluxes(k) over flux_sums. ArgumentError when
  // the fluxes are fewer than the sums.
  virtual void integrate_fluxes_border_fv(double weight);
  // value_sums(k) += weight x center value of unknown k over value_sums.
  // ArgumentError when the unknowns are fewer than the sums.
  virtual void integrate_values_border_fv(double weight);
  virtual void integrate_scalar_border_fv(double /*weight*/) {}
  virtual void integrate_scalars_border_fv(double /*weight*/) {}
  // which_average := kind first; then the sums of that kind are created
  // when absent (with flux_count or unknown_count entries, a negative count
  // as 0) and set to 0. An existing array keeps its length. Other kinds
  // only store the kind.
  virtual void start_averaging_border_fv(std::uint8_t kind, std::int8_t flux_count,
                                         std::int8_t unknown_count);

 protected:
  BORDER_FV();
  // The derivatives are the border's again (after a release).
  void attach_derivatives() noexcept { derivatives.in_border_ = true; }
  [[noreturn]] void refuse(std::string_view operation) const;
  // The store the border's values go to: its mesh's (mesh_border_store),
  // or one of its own; the border takes a row there first.
  FV_BORDER_STORE& store();
  virtual FV_BORDER_STORE* mesh_border_store() const { return nullptr; }
  std::int32_t store_row() const noexcept { return values_.handle.row; }
  // The store the border's values are in; null while it has none.
  const FV_BORDER_STORE* value_store() const noexcept { return values_.store(); }
  template <class T>
  std::span<T> view(ValueArray<T> FV_BORDER_STORE::*array, unsigned which) const {
    return values_.view(array, which);
  }

 private:
  double* first_of(ValueArray<double> FV_BORDER_STORE::*array, unsigned which) const {
    const std::span<double> v = view(array, which);
    return v.empty() ? nullptr : v.data();
  }
};

// What a border of kinds 5, 7, 51 and 71 links its nodes through; the model
// supplies the kinds.
class BORDER_NODE_RELATION {
 public:
  virtual ~BORDER_NODE_RELATION() = default;
  // Either node may be absent.
  virtual void attach_nodes(NODE_2D_FV* first, NODE_2D_FV* second) = 0;
  virtual void take_relation_value(const std::vector<double>& value) = 0;
};

class BORDER_FV_2D : public BORDER_FV {
 public:
  MESH_2D_FV* mesh = nullptr;  // not owned

 private:
  // The cells, as references through the border's store
  // (FV_BORDER_STORE::referenced_node).
  std::int32_t left_ref_ = 0;
  std::int32_t right_ref_ = 0;

 public:
  bool has_sub_borders = false;  // a multiple border holding sub-borders

  // The cell on the left (lower) side and on the right (upper) side, not
  // owned; null without one. Kept as references through the border's
  // store rather than as pointers, as a mesh holds millions of borders; a
  // border in no store takes a row of its mesh's (else a store of its
  // own) when given a cell.
  NODE_2D_FV* left_node() const noexcept { return cell_of(left_ref_); }
  NODE_2D_FV* right_node() const noexcept { return cell_of(right_ref_); }
  void set_left_node(NODE_2D_FV* node) { left_ref_ = reference_to(node); }
  void set_right_node(NODE_2D_FV* node) { right_ref_ = reference_to(node); }

  BORDER_FV_2D() = default;
  std::string_view border_kind_name() const override { return "2-D finite-volume border"; }

  // The middle of the cell face. A border made on a side of a cell works
  // it out from the cell's centre and the mesh's half cell size, as it was
  // computed then, rather than holding it: a mesh holds millions of
  // borders. A position set otherwise is kept in the border's extras.
  // (0, 0, 0) until set.
  MeshPoint position() const;
  void set_position(const MeshPoint& point);
  // The middle of side `side` (kSideLeft to kSideUpper) of cell, on the
  // border's mesh: the cell's centre, a half cell size across that side.
  void set_position_on_side(const NODE_2D_FV& cell, std::int32_t side);
  // other's position, as other holds it.
  void copy_position(const BORDER_FV_2D& other);

  // fluxes, when absent: the mesh's border_flux_count zeros. ArgumentError
  // for a border without a mesh.
  virtual void allocate_fluxes_border_fv_2d();

  // ---- Set-up, linking and closing (border_2d_fv.cpp) --------------------------
  // Kinds: 1 and 6 ordinary; 3 links the nodes it holds; 4 and 43 the first
  // active wet node; 42 its active node; 14 and 15 closed (14 when a node is
  // inactive); 5, 7, 51 and 71 act through relations not modelled here.
  std::int8_t kind = 1;
  std::uint8_t orientation = 0;    // 1: between x-neighbours; 2: between y-neighbours
  std::uint8_t boundary_mark = 0;  // 99: created facing an inactive cell
  // 0, or (n - 1) x 100 + p when this border is member p of the multiple
  // border numbered n that took its place on the left (right) node's side.
  // Kept in the border's extras: only members have one.
  std::int32_t first_side_owner() const noexcept { return side_owner(0); }
  std::int32_t second_side_owner() const noexcept { return side_owner(1); }
  void set_first_side_owner(std::int32_t code) { set_side_owner(0, code); }
  void set_second_side_owner(std::int32_t code) { set_side_owner(1, code); }

 private:
  // Where the lengths and the discharges are read, set with the
  // orientation (set_orientation_pointers_border_fv_2d): worked out from
  // the border's mesh and row rather than held as pointers, as a mesh holds
  // millions of borders. (Here they pack the record.)
  enum class Length : std::uint8_t { kNone, kMeshDx, kMeshDy, kOwn };
  // Where each side's states live (side_value), set by
  // allocate_states_border_2d_fv: the side's cell's current level, the
  // border's own states, or nowhere; with cells_discharges_only only the
  // discharges are the cell's; with own_bed_ the bed of a side left
  // nowhere is the border's own.
  enum class Sides : std::uint8_t { kNone, kCell, kOwn };
  bool values_allocated_ : 1 = false;
  Length length_from_ : 2 = Length::kNone;
  Length spacing_from_ : 2 = Length::kNone;
  std::uint8_t normal_index_ : 2 = 0;  // the normal discharge's unknown (from 0); 0: none
  Sides left_from_ : 2 = Sides::kNone;
  Sides right_from_ : 2 = Sides::kNone;
  bool cells_discharges_only_ : 1 = false;
  bool own_bed_ : 1 = false;
  // Where position() comes from: nowhere, the extras, or side (1 to 4)
  // of the cell it was made on, which is the cell on the border's far side
  // of that side (position_cell): the left (lower) cell for a right
  // (upper) side, the right (upper) cell otherwise. A link that would
  // change that cell keeps the position in the extras first.
  std::uint8_t position_from_ : 3 = 0;
  static constexpr std::uint8_t kPositionNone = 0;
  static constexpr std::uint8_t kPositionOwn = 7;
  const NODE_2D_FV* position_cell() const noexcept;
  // Keeps position() in the extras when a link to first and second would
  // change the cell it is worked out from.
  void keep_position_for_link(const NODE_2D_FV* first, const NODE_2D_FV* second);

 public:
  // Unknown 3 along x, 4 along y, and the other one, as the orientation
  // was when last set; null before, or with fewer than four unknowns.
  UNKNOWNS_BORDER* normal_unknown() const;
  UNKNOWNS_BORDER* tangent_unknown() const;
  // Open length and spacing across: the mesh's dy and dx (orientation 1) or
  // dx and dy, followed, until the border gets an open length of its own
  // (set_own_open_length), so that no write reaches the mesh's cell size.
  // Null before the orientation is set.
  const double* open_length() const;
  const double* normal_spacing() const;
  // Side `left` (else right) of unknown k: the reference the unknown holds
  // when one was set on it, else where allocate_states_border_2d_fv set the
  // side to live (the side's cell's current level, or the border's own
  // state) or, for the bed, the border's own bed elevation. The border's
  // set-up writes no references: a mesh's borders' unknowns stay out of
  // memory unless a border is averaged.
  double* side_value(std::size_t k, bool left) const override;
  // The border's linked border (not owned); null without one.
  BORDER_FV_2D* linked_border() const;
  void set_linked_border(BORDER_FV_2D* border);
  std::span<double> aux_values_3() const {
    return view(&FV_BORDER_STORE::aux_values_3, FV_BORDER_STORE::kAuxValues3);
  }

  // Gives the border an open length of its own; the shared value stays.
  void set_own_open_length(double value);
  // The border's open length is the mesh's spacing along y (along_y) or
  // along x again; a length of its own is left unused.
  void use_mesh_open_length(bool along_y) noexcept {
    length_from_ = along_y ? Length::kMeshDy : Length::kMeshDx;
  }

  // (binary_state_2d_fv.cpp) The border's block of the mesh's binary state.
  virtual void write_binary_state_border_2d_fv(BinaryFile& file) const;

  // Position 18: mesh, orientation and (when given) the number; averaging
  // kind, side owners, mark and the further fields to 0.
  virtual void init_border_2d_fv(std::uint8_t border_orientation, MESH_2D_FV& owner,
                                 std::optional<std::int32_t> number = std::nullopt);
  // init_border_2d_fv, allocate_values_border_fv_2d, then the orientation
  // references.
  virtual void prepare_border_fv_2d(std::uint8_t border_orientation, MESH_2D_FV& owner,
                                    std::optional<std::int32_t> number = std::nullopt);
  virtual void set_orientation_pointers_border_fv_2d();
  // unknowns (unknown_count, unset), coefficients (border_unknown_count
  // zeros), the bed elevation held by the border itself when the mesh asks
  // for border topography, tabulated relations, derivatives and fluxes.
  // Once per border: ArgumentError for a second call.
  virtual void allocate_values_border_fv_2d();
  // bc_values (border_extra_count) and aux_values_3 (nb_aux_values_3)
  // zeros, unless already there.
  virtual void allocate_aux_values_2_border_fv_2d();
  virtual void allocate_aux_values_3_border_fv_2d();
  // Links the border to its nodes and the nodes to it, by kind (see kind).
  // ArgumentError for kinds 1, 6 and 42 given no node and kind 3 missing one.
  virtual void link_nodes_border_fv_2d(NODE_2D_FV* first, NODE_2D_FV* second);
  // Position 22: where the side states live, by the mesh's reconstruction:
  // constant, the cells' current level; linear, values of the border's own
  // (kind 1; kind 3 on the sides flagged) or the cells' (kinds 4, 6, 42, 43).
  virtual void allocate_states_border_2d_fv(bool first_side, bool second_side);
  // Position 24: the derivative kind and count from the mesh's turbulence
  // model, model kind and reconstruction.
  virtual void setup_derivatives_border_2d_fv();
  // The flow direction code from the normal discharge on each side.
  void flow_direction_border_fv() override { flow_direction_border_fv_2d(); }
  virtual void flow_direction_border_fv_2d();
  // Copies the bed elevation of other's sides into this border's, by kind.
  virtual void transfer_topo_from_FV_2D(const BORDER_FV_2D& other);

  // ---- Open length on an obstacle grid (border_open_length_2d_fv.cpp) ----------
  // The length of the border open to flow on grid (its selected cells are
  // free), with full := the border's full length; see
  // cutcell_open_length_2d_fv for the measures, methods 0 to 3 in order.
  virtual float open_length_mean_local_rows_border_fv_2d(const QUOR_REAL_2D& grid,
                                                         double& full) const;
  virtual float open_length_min_local_rows_border_fv_2d(const QUOR_REAL_2D& grid,
                                                        double& full) const;
  virtual float open_length_min_semicells_border_fv_2d(const QUOR_REAL_2D& grid,
                                                       double& full) const;
  virtual float open_length_min_cells_border_fv_2d(const QUOR_REAL_2D& grid, double& full) const;

 protected:
  FV_BORDER_STORE* mesh_border_store() const override;

 private:
  void claim_first_side(NODE_2D_FV& node, bool force = false);
  void claim_second_side(NODE_2D_FV& node, bool force = false);
  void take_single_node(NODE_2D_FV* node, std::uint8_t side);
  void attach_relation(BORDER_NODE_RELATION* relation, const char* which, NODE_2D_FV* first,
                       NODE_2D_FV* second);
  UNKNOWNS_BORDER& bed_unknown(const char* operation);
  NODE_2D_FV* cell_of(std::int32_t ref) const noexcept {
    return ref == 0 ? nullptr : value_store()->referenced_node(ref);
  }
  std::int32_t reference_to(NODE_2D_FV* node);
  std::int32_t side_owner(std::size_t which) const noexcept;
  void set_side_owner(std::size_t which, std::int32_t code);
};

// A 2-D border standing for several borders (a boundary condition spread
// over several cells).
class MULTIPLE_BORDER_2D_FV : public BORDER_FV_2D {
 public:
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT member_borders;  // not owned

  std::string_view border_kind_name() const override { return "multiple 2-D finite-volume border"; }

  // Appends border as member and puts this border in the node sides it held
  // (two nodes), or in the side of its one node that it lies on; the member
  // keeps the code of its place in its side owners. The flag is not used.
  virtual void add_border_multiple_border_2d_fv(BORDER_FV_2D& border, bool flag = true);
};

// The border as a multiple border, or null when it is none (or null).
inline MULTIPLE_BORDER_2D_FV* as_multiple_border(BORDER_FV_2D* border) {
  return border != nullptr && border->has_sub_borders ? dynamic_cast<MULTIPLE_BORDER_2D_FV*>(border)
                                                      : nullptr;
}

// The open length of a border of a mesh of dx x dy cells, centred at
// (x, y), of orientation 1 (between x-neighbours, full length dy) or 2
// (full length dx), measured on grid by method:
// 0 the mean free length of the two strips one grid cell thick on either
//   side; 1, 2, 3 the smallest free length of a line of grid cells along
//   the border in a window centred on it one grid cell, one mesh cell or
//   two mesh cells thick.
// full := the full length. The value is cutcell_no_value when a window
// holds no free cell, a line of it none (methods 1 to 3), or it reaches
// beyond the grid (the window extraction writes its console line).
// ArgumentError for another method or orientation.
inline constexpr float cutcell_no_value = -999999.0F;
// 5e-7 in single precision, compared in double: an open length this close
// to the full length is the full length.
inline constexpr double cutcell_same_length = 4.999999987376214e-7;
float cutcell_open_length_2d_fv(const QUOR_REAL_2D& grid, std::int32_t method, double x, double y,
                                std::uint8_t orientation, double dx, double dy, double& full);

}  // namespace vorozo
