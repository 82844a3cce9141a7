/*
 * Stores the values, links and rarely needed extras of mesh nodes in shared row stores, and edits
 * the counted and uncounted lists that name the nodes. A node holds a handle to a store and a row,
 * and takes both at its first real need; readers of extras cope with a node that has none and
 * create nothing. Links are kept as numbers: zero for none, positive for a place in the store or
 * table, negative for an entry in a side list. The finite-volume part also allocates values by the
 * mesh's model sizes and imposes strong boundary conditions through tables, where a lookup has to
 * run before its result is read.
 */
#include "mesh/nodes.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <string>

#include "core/console.hpp"
#include "core/error.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/internal_helpers.hpp"
#include "mesh/time_levels.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo {

// ---- Node lists -------------------------------------------------------------

void DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT::remove_nodes_to_list_2D_FV(
    std::span<const bool> to_remove) {
  // Taken once, because count falls inside the loop while the flags still speak of the original
  // positions.
  const std::int32_t n = count;
  if (static_cast<std::int64_t>(to_remove.size()) != n) {
    console().write_line(
        "Probleme dans la definition de des noeuds a retirer dans remove_nodes_to_list_2D_FV");
    console().ask("");
  }
  // Positions the flags do not cover are kept.
  const auto removed = [&](std::int32_t p) {
    return p >= 1 && static_cast<std::size_t>(p) <= to_remove.size() &&
           to_remove[static_cast<std::size_t>(p - 1)];
  };
  // Looks at the flags alone, not at the entries, and gives 0 when no kept position lies below p.
  const auto last_kept_below = [&](std::int32_t p) {
    for (std::int32_t q = p - 1; q >= 1; --q)
      if (!removed(q)) return q;
    return 0;
  };
  // Example: five nodes a b c d e with 2 and 4 marked. last starts at 5; at i = 2, e moves into
  // position 2 and last drops to 3; at i = 4 the hole lies beyond last and is just cleared. The
  // list is then a e c with count 3. With every position marked, last is 0 and each entry is
  // cleared.
  std::int32_t last = last_kept_below(n + 1);
  // Once no kept position is left below last, none will be: searching
  // again would make the pass quadratic.
  bool none_below = false;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (!removed(i)) continue;
    if (i < last) {
      // Fill the hole from the end; the next source is the kept position
      // below it (refilled holes are still marked, so they are skipped).
      entry(i) = entry(last);
      entry(last) = nullptr;
      const std::int32_t below = none_below ? 0 : last_kept_below(last);
      if (below != 0) {
        last = below;
      } else {
        // last stays on the slot just emptied, so a later hole below it copies a null from there,
        // which is what a position beyond the new count should hold.
        none_below = true;
      }
    } else {
      entry(i) = nullptr;
    }
    // One step down for each marked position, whether it was refilled or cleared, so count ends as
    // the number of kept nodes.
    --count;
  }
}

// The node must not be null. append comes first because it raises count, which is then the new
// node's 1-based position; the hook comes last and so finds the index and the flag already set.
void DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT::add_node_to_counted_list_2d_fv(NODE_2D_FV* node) {
  append(node);
  node->list_index = count;
  node->counted = true;
  node->register_in_counted_list_node_fv();
}

namespace {

using detail::renumber_node;

}  // namespace

// Both nodes must be numbered in this list, since their own list_index says which entries are
// exchanged and nothing is searched.
void DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT::swap_nodes_in_counted_list_2d_fv(NODE_2D_FV* a,
                                                                              NODE_2D_FV* b) {
  swap_numbered_items(
      a, b, [](const NODE_2D_FV* node) { return node->list_index; }, renumber_node<NODE_2D_FV>);
}

void DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT::swap_positions_in_list_of_nodes_2d_fv(std::int32_t i,
                                                                                   std::int32_t j) {
  swap_numbered_positions(i, j, renumber_node<NODE_2D_FV>);
}

// ---- Finite-difference nodes --------------------------------------------------

namespace {

// Column 2 of the last lookup; a table without a second column cannot
// give the value a relation maps to.
double second_column(const TABULAR_VALUES& table, const char* operation) {
  // Checked before the read, so that a table with one column gives an error naming the calling
  // operation.
  if (table.results.size() < 2)
    throw ArgumentError(std::string(operation) + ": the table has no second column");
  return table.result(2);
}

}  // namespace

// ---- Finite-difference node store ---------------------------------------------

void FD_NODE_STORE::create(std::int32_t rows) {
  // Both arrays start with the rows but with width 0; size_all or a node's size_values gives them
  // their width later. Extras, links and the record of which node holds which row are dropped, as
  // they belong to the former rows.
  real_values.create(rows, 0);
  integer_values.create(rows, 0);
  extras_.clear();
  drop_links();
  row_nodes_.clear();
}

// Both arrays grow together, because one row number serves the real and the integer values of a
// node.
std::int32_t FD_NODE_STORE::add_row() {
  integer_values.add_row();
  return real_values.add_row();
}

void FD_NODE_STORE::release() noexcept {
  real_values.release();
  integer_values.release();
  extras_.clear();
  drop_links();
  row_nodes_.clear();
  row_nodes_.shrink_to_fit();
}

// The side list and its map go together: a negative reference is a place in others_, and a map
// entry left behind would name a place that is gone. Zero block rows means that no row is found by
// address any more.
void FD_NODE_STORE::drop_links() noexcept {
  block_rows_ = 0;
  others_.clear();
  other_references_.clear();
  links_3d_.clear();
  links_3d_.shrink_to_fit();
}

// Records that p holds row r. A node already at its place in the block needs no entry; any other
// node in a block row breaks the regular layout, so the block is first written out as a table and
// the row is then overwritten in it.
void FD_NODE_STORE::note_node(std::int32_t r, NODE_FD* p) {
  // A node taking a row takes none of its arrays yet.
  real_values.note_change();
  integer_values.note_change();
  const auto at = static_cast<std::size_t>(r);
  if (at < block_rows_) {
    if (in_block_at(at, p)) return;
    spill_block();
  }
  if (at >= row_nodes_.size()) row_nodes_.resize(at + 1, nullptr);
  row_nodes_[at] = p;
}

// Turns the implied addresses of the block into explicit entries of row_nodes_, one per row, so
// that single rows can change hands afterwards.
void FD_NODE_STORE::spill_block() {
  // A row of the block left by its node, or taken by another.
  real_values.note_change();
  integer_values.note_change();
  const std::size_t n = block_rows_;
  block_rows_ = 0;
  if (row_nodes_.size() < n) row_nodes_.resize(n, nullptr);
  for (std::size_t r = 0; r < n; ++r) {
    // The stride is in bytes and is given by the caller; stepping a NODE_FD pointer would advance
    // by sizeof(NODE_FD) instead, which is wrong for a larger derived node.
    row_nodes_[r] = reinterpret_cast<NODE_FD*>(block_ + r * block_stride_);
  }
}

// Declares that rows 0 to rows - 1 are held by nodes lying stride bytes apart from first on, which
// replaces a table entry per node. An earlier block is spilled first so that its rows stay on
// record; a null first or no rows leaves the store without a block.
void FD_NODE_STORE::rows_in_block(NODE_FD* first, std::size_t stride, std::int32_t rows) {
  if (block_rows_ > 0) spill_block();
  if (first == nullptr || rows < 1) return;
  block_ = reinterpret_cast<std::byte*>(first);
  block_stride_ = stride;
  block_rows_ = static_cast<std::size_t>(rows);
}

// Numbers a node for use as a link: 0 for null, row + 1 for a node held by this store (row 0 gives
// 1), and a negative number for a node from elsewhere. The store must confirm that p holds the row
// it claims.
std::int32_t FD_NODE_STORE::reference_to(const NODE_FD* p) {
  if (p == nullptr) return 0;
  if (p->store() == this && holds(p->store_row(), p)) return p->store_row() + 1;
  // The number comes from the size before the push: the first outside node gets -1 and sits at
  // others_[0], the second gets -2 and sits at others_[1]. A node met before keeps its earlier
  // number and is not pushed again.
  const auto [found, made] =
      other_references_.try_emplace(p, -static_cast<std::int32_t>(others_.size()) - 1);
  if (made) others_.push_back(const_cast<NODE_FD*>(p));
  return found->second;
}

// Six links per row, laid out row after row: row 2, direction 3 is slot 15. Clearing a slot that
// has not been made leaves the storage as it is.
void FD_NODE_STORE::set_link_3d(std::int32_t r, int d, std::int32_t ref) {
  const std::size_t at = static_cast<std::size_t>(r) * 6 + static_cast<std::size_t>(d);
  if (at >= links_3d_.size()) {
    if (ref == 0) return;
    // Every row at once: a grid links all its nodes.
    links_3d_.resize(std::max(at + 1, static_cast<std::size_t>(rows()) * 6), 0);
  }
  links_3d_[at] = ref;
}

namespace {

// Gives the array the asked width with the old values gone. When the width already fits and the
// dense part covers every row, it is cleared in place and the values held apart are dropped;
// otherwise the array is created again. A width below 1 leaves the array untouched.
template <class T>
void make_width(ValueArray<T>& values, std::int32_t width) {
  if (width < 1) return;
  const std::span<T> dense = values.dense();
  if (values.width() == width &&
      dense.size() == static_cast<std::size_t>(values.rows()) * static_cast<std::size_t>(width)) {
    std::fill(dense.begin(), dense.end(), T{});
    values.drop_all_apart();
  } else {
    values.create(values.rows(), width);
  }
}

}  // namespace

void FD_NODE_STORE::size_all(std::int32_t n_real, std::int32_t n_int) {
  make_width(real_values, n_real);
  make_width(integer_values, n_int);
}

// ---- Finite-difference nodes ------------------------------------------------------

void NODE_FD::take_grid_sizes(std::int32_t n_real, std::int32_t n_int) noexcept {
  RowHandle& h = values_.handle;
  if (n_real >= 1) {
    h.present = static_cast<std::uint16_t>(h.present | RowHandle::bit(FD_NODE_STORE::kReals));
    h.apart = static_cast<std::uint16_t>(h.apart & ~RowHandle::bit(FD_NODE_STORE::kReals));
  }
  if (n_int >= 1) {
    h.present = static_cast<std::uint16_t>(h.present | RowHandle::bit(FD_NODE_STORE::kIntegers));
    h.apart = static_cast<std::uint16_t>(h.apart & ~RowHandle::bit(FD_NODE_STORE::kIntegers));
  }
}

// Gives the node a store and a row if it has none and notes it there, so that the store can number
// it in links. A node that already has a store keeps it, and shared is then ignored.
FD_NODE_STORE& NODE_FD::taken_store(FD_NODE_STORE* shared) {
  if (values_.store() == nullptr) {
    FD_NODE_STORE& s = values_.take(shared);
    s.note_node(values_.handle.row, this);
  }
  return *values_.store();
}

// A count below 1 leaves that array as it is, and a node asked for neither kind takes no row.
void NODE_FD::size_values(std::int32_t n_real, std::int32_t n_int, bool keep) {
  if (n_real >= 1) {
    FD_NODE_STORE& s = taken_store();
    values_.handle.size(s.real_values, FD_NODE_STORE::kReals, n_real, keep);
  }
  if (n_int >= 1) {
    FD_NODE_STORE& s = taken_store();
    values_.handle.size(s.integer_values, FD_NODE_STORE::kIntegers, n_int, keep);
  }
}

void NODE_FD::drop_values(FD_NODE_STORE::Array which) {
  // A node without a store has nothing to drop, and looking it up this way does not give it one.
  FD_NODE_STORE* s = const_cast<FD_NODE_STORE*>(values_.store());
  if (s == nullptr) return;
  if (which == FD_NODE_STORE::kReals) {
    values_.handle.drop(s->real_values, which);
  } else {
    values_.handle.drop(s->integer_values, which);
  }
}

double* NODE_FD::value_ref() const {
  const FD_NODE_EXTRAS* e = find_extras();
  return e == nullptr ? nullptr : e->value_ref;
}

// Writes a null only where extras already exist: without extras the pointer reads as null anyway,
// so clearing must not create them. The boundary setters below follow the same rule.
void NODE_FD::set_value_ref(double* ref) {
  if (ref != nullptr || find_extras() != nullptr) extras().value_ref = ref;
}

void NODE_2D_FD::set_previous_boundary(NODE_2D_FD* p) {
  if (p != nullptr || find_extras() != nullptr) extras().previous_boundary = p;
}

void NODE_2D_FD::set_next_boundary(NODE_2D_FD* p) {
  if (p != nullptr || find_extras() != nullptr) extras().next_boundary = p;
}

// The number is relative to the node's own store, so a node linked for the first time takes its
// store here; clearing a link needs no store.
void NODE_2D_FD::set_neighbour(int k, NODE_2D_FD* p) {
  links_[static_cast<std::size_t>(k)] = p == nullptr ? 0 : taken_store().reference_to(p);
}

void NODE_2D_FD::set_neighbours(const std::array<NODE_2D_FD*, 4>& nodes) {
  for (int k = 0; k < 4; ++k) set_neighbour(k, nodes[static_cast<std::size_t>(k)]);
}

// A node without a store takes its row in the grid's store when the grid has one. Once it has a
// store, the grid can change only if that store is private to a node: a shared store's grid speaks
// for all the nodes in it, so another grid is refused with an error.
void NODE_2D_FD::set_owner(MESH_GEN* grid) {
  FD_NODE_STORE* s = const_cast<FD_NODE_STORE*>(store());
  if (s == nullptr) {
    s = &taken_store(grid == nullptr ? nullptr : grid->fd_node_store());
    if (s->private_to != nullptr) s->grid = grid;
    return;
  }
  if (s->grid == grid) return;
  if (s->private_to == nullptr) {
    throw ArgumentError("set_owner: the node belongs to the grid whose store holds it");
  }
  s->grid = grid;
}

void NODE_3D_FD::set_neighbour(int d, NODE_3D_FD* p) {
  if (p == nullptr && store() == nullptr) return;
  // Taken before store_row() is read, because a node without a store gets its row here.
  FD_NODE_STORE& s = taken_store();
  s.set_link_3d(store_row(), d, s.reference_to(p));
}

// Links by row number with the coding of reference_to: row 0 is stored as 1, and a negative row
// means no neighbour. Nothing checks that a node holds the row. The store is taken before the
// arguments are evaluated, so store_row() is already valid.
void NODE_3D_FD::set_neighbour_row(int d, std::int32_t row) {
  if (row < 0 && store() == nullptr) return;
  taken_store().set_link_3d(store_row(), d, row < 0 ? 0 : row + 1);
}

void NODE_3D_FD::set_neighbours(const std::array<NODE_3D_FD*, 6>& nodes) {
  for (int d = 0; d < 6; ++d) set_neighbour(d, nodes[static_cast<std::size_t>(d)]);
}

// Writes only where a link is set. A zero never makes set_link_3d enlarge its storage, so nothing
// is allocated here.
void NODE_3D_FD::clear_links() noexcept {
  FD_NODE_STORE* s = const_cast<FD_NODE_STORE*>(store());
  if (s == nullptr) return;
  for (int d = 0; d < 6; ++d) {
    if (s->link_3d(store_row(), d) != 0) s->set_link_3d(store_row(), d, 0);
  }
}

// Without n_int the integer values stay as they are; without keep the sizing is asked not to keep
// the old values.
void NODE_2D_FD::allocate_values_node_2d_fd(std::int32_t n_real, std::optional<std::int32_t> n_int,
                                            std::optional<bool> keep) {
  size_values(n_real, n_int.value_or(0), keep.value_or(false));
}

// ---- Finite-volume node store --------------------------------------------------

void FV_NODE_STORE::create(std::int32_t rows, const FV_MODEL_SIZES& sizes) {
  release();
  const auto width = [](std::int8_t count) { return static_cast<std::int32_t>(array_size(count)); };
  unknowns.create(rows, width(sizes.unknown_count));
  rhs.create(rows, width(sizes.node_array_size_a));
  source.create(rows, held_source_width(sizes));
  auxiliary_values.create(rows, width(sizes.node_value_count));
  risk_values.create(rows, sizes.extra_values_flag == 1 ? width(sizes.extra_node_value_count) : 0);
  derivative_values_x.create(rows, 0);
  derivative_values_y.create(rows, 0);
  additional_values.create(rows, sizes.compute_shields ? 4 : 0);
  source_apart.create(rows, holds_source_apart(sizes) ? 1 : 0);
}

// Every array gets the row, since the number returned by unknowns serves as the row in all of
// them. An array added to the store has to be listed here and in release too.
std::int32_t FV_NODE_STORE::add_row() {
  const std::int32_t r = unknowns.add_row();
  for (ValueArray<double>* a :
       {&rhs, &source, &auxiliary_values, &risk_values, &derivative_values_x, &derivative_values_y,
        &additional_values, &source_apart}) {
    a->add_row();
  }
  return r;
}

void FV_NODE_STORE::release() noexcept {
  unknowns.release();
  for (ValueArray<double>* a :
       {&rhs, &source, &auxiliary_values, &risk_values, &derivative_values_x, &derivative_values_y,
        &additional_values, &source_apart}) {
    a->release();
  }
  extras_.clear();
  for (std::vector<double>& column : scalars_) column = {};
  other_borders_ = {};
  other_border_references_ = {};
}

// A negative row is ignored. A column is made at the first value that needs it, so a scalar left
// at 0 on every node costs no storage.
void FV_NODE_STORE::set_scalar(Scalar which, std::int32_t r, double value) {
  if (r < 0) return;
  std::vector<double>& column = scalars_[which];
  const auto at = static_cast<std::size_t>(r);
  if (at >= column.size()) {
    // A 0 (or -0) where nothing was made reads back alike: nothing to make.
    if (value == 0.0 && !std::signbit(value)) return;
    // Reached by every value except +0; a -0 has its sign bit set and is stored. The column is
    // made for all rows at once, and the inner max keeps a negative row count from turning into a
    // huge unsigned size.
    column.resize(std::max(at + 1, static_cast<std::size_t>(std::max(rows(), 0))), 0.0);
  }
  column[at] = value;
}

// A border gets its own 1-based position_number, but only if the table really holds it at that
// place; otherwise it gets a negative number from the side list, -1 for the first. The positive
// number names a place in the table, so it holds only while the border stays there.
std::int32_t FV_NODE_STORE::reference_to_border(BORDER_FV_2D* border) {
  if (border == nullptr) return 0;
  if (border_table != nullptr) {
    const std::int32_t n = border->position_number;
    if (n >= 1 && static_cast<std::size_t>(n) <= border_table->size() &&
        (*border_table)[static_cast<std::size_t>(n - 1)] == border) {
      return n;
    }
  }
  const auto [at, made] = other_border_references_.try_emplace(
      border, -static_cast<std::int32_t>(other_borders_.size()) - 1);
  if (made) other_borders_.push_back(border);
  return at->second;
}

// Clearing a side writes 0 directly and so does not make a node without a store take one.
void NODE_2D_FV::set_side_border(std::int32_t side, BORDER_FV_2D* border) {
  std::int32_t& ref = border_refs_[slot_of(side)];
  if (border == nullptr) {
    ref = 0;
    return;
  }
  ref = store().reference_to_border(border);
}

// ---- Finite-volume nodes ------------------------------------------------------

void NODE_FV::place_in_store(FV_NODE_STORE& store, std::int32_t row, std::uint16_t held) noexcept {
  values_.place(store, row, held);
}

// Can give the node its row, in the mesh's store when there is a mesh to offer one. Readers that
// must not do so go through values_.store() instead.
FV_NODE_STORE& NODE_FV::store() {
  return values_.take(mesh != nullptr ? mesh->fv_node_store() : nullptr);
}

void NODE_FV::set_scalar(FV_NODE_STORE::Scalar which, double value) {
  // Fetched first: the row in the handle is valid only once the node has a store.
  FV_NODE_STORE& s = store();
  s.set_scalar(which, values_.handle.row, value);
}

std::span<double> NODE_FV::size_values(FV_NODE_STORE::Array which, std::int32_t n, bool keep) {
  FV_NODE_STORE& s = store();
  // Indexed by the Array enumerator, so the order here must follow the enumerators. The null
  // stands in the place of the unknowns, which are not doubles and go through size_unknowns; the
  // test below keeps that entry from being used.
  ValueArray<double>* arrays[] = {nullptr,
                                  &s.rhs,
                                  &s.source,
                                  &s.auxiliary_values,
                                  &s.risk_values,
                                  &s.derivative_values_x,
                                  &s.derivative_values_y,
                                  &s.additional_values,
                                  &s.source_apart};
  if (which == FV_NODE_STORE::kUnknowns || which > FV_NODE_STORE::kSourceApart)
    throw ArgumentError("size_values: not an array of doubles of a finite-volume node");
  return values_.handle.size(*arrays[which], which, n, keep);
}

std::span<UNKNOWNS_NODE> NODE_FV::size_unknowns(std::int32_t n, bool keep) {
  return values_.handle.size(store().unknowns, FV_NODE_STORE::kUnknowns, n, keep);
}

FV_NODE_EXTRAS& NODE_FV::extras() {
  return store().extras(values_.handle.row);
}

// Returns null for a node without a store or without extras, and creates neither.
const FV_NODE_EXTRAS* NODE_FV::find_extras() const {
  const FV_NODE_STORE* s = values_.store();
  return s == nullptr ? nullptr : s->find_extras(values_.handle.row);
}

NODE* NODE_FV::link() const {
  const FV_NODE_EXTRAS* e = find_extras();
  return e == nullptr ? nullptr : e->link;
}

// Returns where a source term is stored, or null if the node does not hold it. Without a mesh the
// term is itself the index in the source row; with one, the model's sizes translate it, and the
// term kept apart lives in a one-value array of its own.
double* NODE_FV::source_term(std::int32_t term) const {
  const std::span<double> row = source();
  if (mesh == nullptr) {
    return term >= 0 && static_cast<std::size_t>(term) < row.size()
               ? &row[static_cast<std::size_t>(term)]
               : nullptr;
  }
  const FV_MODEL_SIZES& m = mesh->fv_model_sizes();
  if (term == m.node_source_apart && holds_source_apart(m)) {
    const std::span<double> apart = view(&FV_NODE_STORE::source_apart, FV_NODE_STORE::kSourceApart);
    return apart.empty() ? nullptr : apart.data();
  }
  const std::int32_t at = source_row_index(m, term);
  return at >= 0 && static_cast<std::size_t>(at) < row.size() ? &row[static_cast<std::size_t>(at)]
                                                              : nullptr;
}

const FV_MODEL_SIZES& NODE_FV::sizes(const char* operation) const {
  if (mesh == nullptr) throw ArgumentError(std::string(operation) + ": the node has no mesh");
  return mesh->fv_model_sizes();
}

// A second call is an error and not a silent return, since sizing again could lose unknowns
// already computed.
void NODE_FV::allocate_unknowns_node_fv() {
  const FV_MODEL_SIZES& m = sizes("allocate_unknowns_node_fv");
  if (!unknowns().empty())
    throw ArgumentError("allocate_unknowns_node_fv: the node already holds its unknowns");
  size_unknowns(static_cast<std::int32_t>(array_size(m.unknown_count)));
  size_values(FV_NODE_STORE::kAuxiliary, static_cast<std::int32_t>(array_size(m.node_value_count)));
}

// Can be called again without effect, unlike the allocation of the unknowns.
void NODE_FV::allocate_sources_node_fv() {
  const FV_MODEL_SIZES& m = sizes("allocate_sources_node_fv");
  if (sources_allocated()) return;
  size_values(FV_NODE_STORE::kSource, held_source_width(m));
  if (holds_source_apart(m)) size_values(FV_NODE_STORE::kSourceApart, 1);
  size_values(FV_NODE_STORE::kRhs, static_cast<std::int32_t>(array_size(m.node_array_size_a)));
}

// Sets the second unknown from the first or from an imposed value, through the relation table
// (column 1 in, column 2 out). Kinds 1 and 11 look up the value itself, kinds 2 and 21 its
// difference from the first unknown; other kinds do nothing, even on a node without a mesh.
void NODE_FV::impose_strong_bc_node_fv() {
  const std::uint8_t k = type_of_strong_bc;
  const bool by_value = k == 1 || k == 11;
  const bool by_difference = k == 2 || k == 21;
  if (!by_value && !by_difference) return;
  if (mesh == nullptr) throw ArgumentError("impose_strong_bc_node_fv: the node has no mesh");
  // Looked up without creating, so that a missing condition is reported and not replaced by empty
  // extras.
  FV_NODE_EXTRAS* bc = const_cast<FV_NODE_EXTRAS*>(find_extras());
  if (bc == nullptr || bc->strong_bc_relation == nullptr)
    throw ArgumentError("impose_strong_bc_node_fv: strong condition of kind " + std::to_string(k) +
                        " without a relation");
  const std::span<UNKNOWNS_NODE> u = unknowns();
  if (u.size() < 2)
    throw ArgumentError("impose_strong_bc_node_fv: the node has fewer than two unknowns");
  // The series is read before x is formed, because it overwrites strong_bc_value; without a series
  // the stored value is used as it stands.
  if (bc->strong_bc_follows_series) {
    if (!bc->strong_bc_series)
      throw ArgumentError("impose_strong_bc_node_fv: the condition follows a series it lacks");
    const double t = stage_forcing_time(mesh->current_stage, mesh->current_time, mesh->dt);
    bc->strong_bc_series->interpolate_tabular_values(t);
    bc->strong_bc_value = second_column(*bc->strong_bc_series, "impose_strong_bc_node_fv");
  }
  // By difference, a value of 5.0 with a previous first unknown of 3.2 gives x = 1.8.
  const double x = by_value ? bc->strong_bc_value : bc->strong_bc_value - u[0].previous_value;
  TABULAR_VALUES& relation = *bc->strong_bc_relation;
  if (relation.abscissa_column != 1) relation.select_column_tabular_values(1);
  relation.interpolate_tabular_values(x);
  const double imposed = second_column(relation, "impose_strong_bc_node_fv");
  // Both fields get the imposed value, so that the estimate and the next value agree on this node.
  u[1].estimation = imposed;
  u[1].next_value = imposed;
}

double NODE_FV::abscissa_for_table_node_fv(double /*a*/, double /*b*/, double /*c*/) {
  return 0.0;
}

// A node whose counted flag is not set gives 0 and leaves the table alone. Otherwise the lookup
// changes the table's selected column and its last result, so callers sharing a table must not
// rely on either afterwards.
double NODE_FV::tabulated_value_node_fv(double a, double b, double c, TABULAR_VALUES& table) {
  if (!counted) return 0.0;
  const double x = abscissa_for_table_node_fv(a, b, c);
  table.select_column_tabular_values(1);
  table.interpolate_tabular_values(x);
  return second_column(table, "tabulated_value_node_fv");
}

// ---- 2-D finite-volume nodes --------------------------------------------------

MeshPoint NODE_2D_FV::position() const {
  // A centre set by hand is read from the extras; a cell centre is computed from the mesh at each
  // call and takes no storage. In the remaining cases, a mesh of another type included, the result
  // is a default point.
  if (centre_from_ == kCentreOwn) {
    const FV_NODE_EXTRAS* e = find_extras();
    return e == nullptr ? MeshPoint{} : e->position;
  }
  if (centre_from_ != kCentreOfCell) return {};
  const auto* m = dynamic_cast<const MESH_2D_FV*>(mesh);
  if (m == nullptr) return {};
  // As the numbering computed it, to the bit.
  return {m->origin.x + (index_i - 0.5) * m->dx, m->origin.y + (index_j - 0.5) * m->dy};
}

// From here on the stored point is used, and the cell indices no longer decide the position.
void NODE_2D_FV::set_position(const MeshPoint& point) {
  extras().position = point;
  centre_from_ = kCentreOwn;
}

MESH_2D_FV& NODE_2D_FV::mesh_2d_fv(const char* operation) const {
  auto* m = dynamic_cast<MESH_2D_FV*>(mesh);
  // The cast also gives null for a node without a mesh, so both cases end in this error.
  if (m == nullptr)
    throw ArgumentError(std::string(operation) +
                        ": the node's mesh is not a 2-D finite-volume mesh");
  return *m;
}

namespace {

// One shared empty list, so that the link getters can return a reference for a node without extras
// and walks over it simply find nothing.
const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& no_nodes() {
  static const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT empty;
  return empty;
}

}  // namespace

// Makes the table at the first request, and the extras with it; find_storage_table is the way to
// ask without making either.
TABULAR_VALUES& NODE_2D_FV::storage_table() {
  std::unique_ptr<TABULAR_VALUES>& table = extras().storage_table;
  if (!table) table = std::make_unique<TABULAR_VALUES>();
  return *table;
}

const TABULAR_VALUES* NODE_2D_FV::find_storage_table() const {
  const FV_NODE_EXTRAS* e = find_extras();
  return e == nullptr ? nullptr : e->storage_table.get();
}

const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& NODE_2D_FV::upstream_nodes() const {
  const FV_NODE_EXTRAS* e = find_extras();
  return e == nullptr ? no_nodes() : e->upstream_nodes;
}

const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& NODE_2D_FV::downstream_nodes() const {
  const FV_NODE_EXTRAS* e = find_extras();
  return e == nullptr ? no_nodes() : e->downstream_nodes;
}

// Clears next_value alone; the other fields of the unknowns keep their values.
void NODE_2D_FV::reset_accumulators_node_fv() {
  for (UNKNOWNS_NODE& u : unknowns()) u.next_value = 0.0;
}

void NODE_2D_FV::allocate_unknowns_node_2d_fv() {
  // Checked first, so that a node on the wrong kind of mesh fails before anything is allocated.
  const MESH_2D_FV& m = mesh_2d_fv("allocate_unknowns_node_2d_fv");
  allocate_unknowns_node_fv();
  if (m.turbulence_model != 0 || m.model_kind == 4 || m.model_kind == 5 || m.reconstruction == 2)
    reset_accumulators_node_fv();
  if (m.extra_values_flag == 1)
    size_values(FV_NODE_STORE::kRisk,
                static_cast<std::int32_t>(array_size(m.extra_node_value_count)));
  if (m.compute_shields) {
    // Sized before the first value is written, as the span has to hold at least one entry.
    const std::span<double> shields = size_values(FV_NODE_STORE::kAdditional, 4);
    shields[0] = 2.65;
  }
}

}  // namespace vorozo
