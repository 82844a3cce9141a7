// The fast-marching solver: node lists, building, the narrow band and the
// march.
#include "mesh/fast_marching/fast_marching.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <type_traits>

#include "core/error.hpp"
#include "core/grid.hpp"
#include "mesh/fast_marching/fmm_cells.hpp"

namespace vorozo {

// ---- Node lists ------------------------------------------------------------------

void DYNAMIC_LIST_OF_FMM_NODE::regrow(std::size_t kept) {
  // One slot more than capacity, and extend_list_of_fmm_node counts that slot in what it keeps.
  // calloc leaves the slots past the kept ones null, and the old array goes only after its
  // pointers are copied.
  const std::size_t n = static_cast<std::size_t>(std::max(capacity, 0)) + 1;
  auto* grown = static_cast<FMM_NODE**>(std::calloc(n, sizeof(FMM_NODE*)));
  if (grown == nullptr) throw std::bad_alloc();
  if (elements_) std::copy_n(elements_.get(), std::min(kept, n), grown);
  elements_.reset(grown);
}

void DYNAMIC_LIST_OF_FMM_NODE::extend_list_of_fmm_node(std::int32_t n) {
  if (n < 0) throw ArgumentError("extend_list_of_fmm_node: a list cannot grow by a negative count");
  const std::int32_t old = count;
  count += n;
  if (capacity < count) {
    // Capacity was at least the old count, so adding n or more is enough. A new list with step
    // 1000 goes from 0 to 1000 on its first node and to 2000 on its 1001st.
    capacity += std::max(n, growth_step);
    // The old elements keep their places; the new ones are empty.
    regrow(static_cast<std::size_t>(old) + 1);
  }
}

void DYNAMIC_LIST_OF_FMM_NODE::init_list_of_fmm_node() {
  count = 0;
  capacity = 0;
  growth_step = 1000;
  regrow(0);
}

DYNAMIC_LIST_OF_FMM_NODE::DYNAMIC_LIST_OF_FMM_NODE(const DYNAMIC_LIST_OF_FMM_NODE& other)
    : growth_step(other.growth_step), count(other.count), capacity(other.capacity) {
  regrow(0);
  std::copy_n(other.elements_.get(), static_cast<std::size_t>(std::max(capacity, 0)) + 1,
              elements_.get());
}

DYNAMIC_LIST_OF_FMM_NODE& DYNAMIC_LIST_OF_FMM_NODE::operator=(
    const DYNAMIC_LIST_OF_FMM_NODE& other) {
  if (this != &other) {
    DYNAMIC_LIST_OF_FMM_NODE copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// Each neighbour's link back is cleared while the node's own links still lead to it; its places in
// lists and bands stay.
void DYNAMIC_LIST_OF_FMM_NODE::unlink_fmm_node(FMM_NODE& node) noexcept {
  if (node.W() != nullptr) node.W()->set_neighbour(fmm_east, nullptr);
  if (node.E() != nullptr) node.E()->set_neighbour(fmm_west, nullptr);
  if (node.S() != nullptr) node.S()->set_neighbour(fmm_north, nullptr);
  if (node.N() != nullptr) node.N()->set_neighbour(fmm_south, nullptr);
  node.set_neighbours({});
}

template <>
RecordPool<FMM_NODE>& FAST_MARCHING::pool<FMM_NODE>() noexcept {
  return iso_pool_;
}
template <>
RecordPool<FMM_NODE_ANISO>& FAST_MARCHING::pool<FMM_NODE_ANISO>() noexcept {
  return aniso_pool_;
}
template <>
RecordPool<FMM_NODE_ANISO_V2>& FAST_MARCHING::pool<FMM_NODE_ANISO_V2>() noexcept {
  return v2_pool_;
}

// Makes n records at the end of the pool and returns the first. Value rows are laid out in bulk
// only into an empty store, where row k belongs to record k of the block; otherwise each node sets
// itself up through init_fmm_node.
template <class Node>
Node* FAST_MARCHING::new_node_block(std::int32_t n) {
  RecordPool<Node>& nodes = pool<Node>();
  const std::int32_t first = nodes.size();
  nodes.create(n);
  // The values: the store's rows made for them at once when the store has
  // none in use yet (the solver's first block), rows added after otherwise.
  const std::int32_t n_real =
      std::clamp(nb_node_values, FMM_NODE::min_values, FMM_NODE::max_values);
  // One integer per narrow band: ints(h) holds the node's position in band h.
  const std::int32_t n_int = heap_count();
  const bool fresh = node_values.rows() == 0 && node_values.real_values.width() == 0;
  if (fresh) {
    node_values.create(n);
    node_values.size_all(n_real, n_int);
  }
  for (std::int32_t k = 0; k < n; ++k) {
    Node& node = nodes.record(first + k);
    node.positive = true;
    if (fresh) {
      node.place_in_store(node_values, k);
      node.take_grid_sizes(n_real, n_int);
    } else {
      node.init_fmm_node(this);
    }
  }
  if (fresh) {
    // init_fmm_node's values, written over the arrays.
    const std::span<double> values = node_values.real_values.dense();
    const auto w = static_cast<std::size_t>(n_real);
    for (std::size_t r = 0; r < values.size(); r += w) {
      values[r] = fmm_no_value;
      values[r + 1] = 1.0;
      values[r + 3] = fmm_no_crossing;
      values[r + 4] = fmm_no_crossing;
      if (w == FMM_NODE::max_values) values[r + 5] = fmm_no_value;
    }
  }
  return &nodes.record(first);
}

void DYNAMIC_LIST_OF_FMM_NODE::add_new_fmm_nodes(std::int32_t n, FAST_MARCHING& solver,
                                                 std::uint8_t kind) {
  if (kind != fmm_node_kind && kind != fmm_node_aniso_kind && kind != fmm_node_aniso_v2_kind) {
    throw ArgumentError("add_new_fmm_nodes: unknown node kind code " + std::to_string(kind) +
                        " (210, 211 or 212)");
  }
  if (n <= 0) return;
  // The pointer serves only to name the node type. new_node_block runs as the argument, before the
  // pool's size is read, so the last n records are the new ones: with 100 after adding 20, records
  // 80 to 99.
  auto add = [&](auto* first) {
    auto& pool = solver.pool<std::remove_pointer_t<decltype(first)>>();
    const std::int32_t made = pool.size();
    for (std::int32_t k = made - n; k < made; ++k) append_fmm_node(&pool.record(k));
  };
  if (kind == fmm_node_kind) {
    add(solver.new_node_block<FMM_NODE>(n));
  } else if (kind == fmm_node_aniso_kind) {
    add(solver.new_node_block<FMM_NODE_ANISO>(n));
  } else {
    add(solver.new_node_block<FMM_NODE_ANISO_V2>(n));
  }
}

// ---- Building ----------------------------------------------------------------------

FAST_MARCHING::~FAST_MARCHING() = default;

std::int32_t FAST_MARCHING::node_at_xy(double x, double y) const {
  const std::int32_t i = cell_index(x, origin.x, dx);
  const std::int32_t j = cell_index(y, origin.y, dy);
  if (i < 1 || j < 1 || i > nx || j > ny) return 0;
  return node_at_ij(i, j);
}

FMM_NODE* FAST_MARCHING::pool_node(std::int32_t number) noexcept {
  const auto record = [number](auto& pool) -> FMM_NODE* {
    return number >= 1 && number <= pool.size() ? &pool.record(number - 1) : nullptr;
  };
  switch (node_kind_code()) {
    case fmm_node_aniso_kind:
      return record(aniso_pool_);
    case fmm_node_aniso_v2_kind:
      return record(v2_pool_);
    default:
      return record(iso_pool_);
  }
}

FMM_NODE& FAST_MARCHING::node(std::int32_t number) {
  make_records();
  // link_records fills this table only when it finds list 1 out of pool order; otherwise the
  // number leads straight to the pool. The number has to be that of an existing node.
  if (!nodes_by_number_.empty()) return *nodes_by_number_[static_cast<std::size_t>(number - 1)];
  return *pool_node(number);
}

void FAST_MARCHING::create_fmm_nodes(const QUOR_ARRAY& codes,
                                     std::optional<bool> with_extra_value) {
  // Written as negations so that a NaN cell size is refused too.
  if (!(codes.dx > 0.0) || !(codes.dy > 0.0) || codes.nbx < 0 || codes.nby < 0) {
    throw ArgumentError("create_fmm_nodes: the code array needs positive cell sizes and counts");
  }
  // The grid's mask refuses values that do not cover it before anything
  // of the grid changes but its geometry.
  try {
    set_geometry_mesh_2d(codes);
    nodes_from_array_mesh_2d(codes);
  } catch (...) {
    // Nodes without records cannot outlive the grid they were made on:
    // the solver is left without nodes.
    if (cells_) {
      cells_.reset();
      node_lists_.clear();
      narrow_bands_.clear();
      node_count = 0;
    }
    throw;
  }
  nb_node_values = with_extra_value.value_or(false) ? 6 : 5;

  // The old nodes' state goes with the old grid.
  cells_.reset();
  // The cells by code, in one pass.
  const std::int8_t* mask = active_mask.data();
  const std::size_t cells = active_mask.size();
  // Codes are signed bytes counted under their unsigned value, so code -1 is at index 255;
  // cells_of converts back in the same way.
  std::array<std::int32_t, 256> by_code{};
  for (std::size_t c = 0; c < cells; ++c) ++by_code[static_cast<std::uint8_t>(mask[c])];
  const auto cells_of = [&by_code](std::int32_t code) {
    return by_code[static_cast<std::uint8_t>(static_cast<std::int8_t>(code))];
  };
  const std::int32_t active = static_cast<std::int32_t>(cells) - cells_of(0);
  std::int32_t cmin = 127;
  std::int32_t cmax = -128;
  for (std::int32_t code = -128; code <= 127; ++code) {
    if (cells_of(code) == 0) continue;
    cmin = std::min(cmin, code);
    cmax = std::max(cmax, code);
  }
  // List 1 holds every node, so it exists whatever the codes.
  code_min_ = std::min(cmin, 1);
  code_max_ = std::max(cmax, 1);
  // One list per code in the range, gaps included: codes -3, 0 and 2 give lists -3 to 2, six in
  // all. A mask without active cells still gets list 1.
  node_lists_.assign(static_cast<std::size_t>(code_max_ - code_min_ + 1), {});
  for (auto& list : node_lists_) list.init_list_of_fmm_node();
  create_node_numbers_mesh_2d_fd();
  nodes_by_number_.clear();

  narrow_bands_.assign(static_cast<std::size_t>(heap_count()), {});
  for (auto& heap : narrow_bands_) heap.init_list_of_fmm_node();

  // Every list sized from the mask before a node is made, so filling them
  // never grows them again.
  narrow_band(1).growth_step = active / 4;
  if (heap_count() > 1) narrow_band(2).growth_step = 100;
  update_order = 1;
  upwind = true;
  for (std::int32_t c = code_min_; c <= code_max_; ++c) {
    node_list(c).growth_step = c == 1 ? active : cells_of(c);
  }

  // The nodes made before go, and their rows with them.
  added_nodes_.clear();
  // The lists were emptied above, before the records they pointed to are released here. The
  // emptied store also lets new_node_block lay its rows out in bulk.
  iso_pool_.release();
  aniso_pool_.release();
  v2_pool_.release();
  node_values.release();
  crossing_positions_.clear();
  // The plain kind with one band and five values keeps its state per cell and makes no node
  // records, so list 1 stays empty here while node_count already gives the active cells.
  if (node_kind_code() == fmm_node_kind && heap_count() == 1 && nb_node_values == 5) {
    cells_.reset(new fmm_cells::Cells(nx, ny, active));
    node_count = active;
    return;
  }
  node_list(1).add_new_fmm_nodes(active, *this, node_kind_code());
  node_count = node_list(1).count;
}

void FAST_MARCHING::create_links() {
  // Cells are linked directly only once and only when the number table is one block matching the
  // grid; a repeated call goes through the records.
  if (cells_ && !cells_->linked && numbers_in_place(node_numbers) != nullptr) {
    link_cells();
    return;
  }
  link_records();
}

// Pairs the k-th active cell with the k-th node of list 1, with i outer and j inner, and links
// neighbours in the same pass. On a 2 x 2 grid with (1, 2) inactive, (1, 1), (2, 1) and (2, 2)
// become nodes 1, 2 and 3; node 2 gets 1 as west, node 3 gets 2 as south and no west.
void FAST_MARCHING::link_records() {
  DYNAMIC_LIST_OF_FMM_NODE& all = node_list(1);
  // Numbers follow list 1; a node is found by its number in the block of
  // the solver's pool unless list 1 holds other nodes or another order.
  std::vector<FMM_NODE*> by_number(static_cast<std::size_t>(all.count), nullptr);
  bool block_order = true;
  const bool aniso = node_kind_code() != fmm_node_kind;
  // Cells are visited column by column, so the west neighbour is the node
  // made at the same row of the previous column and the south one the last
  // node made, when its cell is the one below.
  std::vector<FMM_NODE*> previous_column(static_cast<std::size_t>(std::max(ny, 0)), nullptr);
  std::int32_t k = 0;
  for (const std::int32_t i : cell_indices(nx)) {
    FMM_NODE* below = nullptr;
    for (const std::int32_t j : cell_indices(ny)) {
      const std::int32_t code = active_mask(i, j);
      FMM_NODE*& west = previous_column[static_cast<std::size_t>(j - 1)];
      // An inactive cell clears both, so no link reaches across a gap. Cells beyond the nodes of
      // list 1 are treated the same way.
      if (code == 0 || k >= all.count) {
        west = nullptr;
        below = nullptr;
        continue;
      }
      ++k;
      FMM_NODE* node = all(k);
      by_number[static_cast<std::size_t>(k - 1)] = node;
      block_order = block_order && node == pool_node(k);
      node->position_number = k;
      set_node_at_cell(node_numbers, i, j, k);
      node->index_i = i;
      node->index_j = j;
      node->position = {cell_centre(i, origin.x, dx), cell_centre(j, origin.y, dy)};
      if (west != nullptr) {
        node->set_neighbour(fmm_west, west);
        west->set_neighbour(fmm_east, node);
      }
      if (below != nullptr) {
        node->set_neighbour(fmm_south, below);
        below->set_neighbour(fmm_north, node);
      }
      west = node;
      below = node;
      // List 1 already holds each node, so code 1 needs no second entry; a node of another code
      // sits in two lists, and a negative code makes it not positive.
      if (code != 1) {
        node_list(code).append_fmm_node(node);
        node->positive = code > 0;
      }
      if (aniso) node->read_tensor_fmm_node();
    }
  }
  // Nodes past the cells (added ones) keep their places in list 1.
  for (std::int32_t m = k + 1; m <= all.count; ++m) {
    by_number[static_cast<std::size_t>(m - 1)] = all(m);
    block_order = block_order && all(m) == pool_node(m);
  }
  if (block_order) {
    nodes_by_number_.clear();
  } else {
    nodes_by_number_ = std::move(by_number);
  }
}

// ---- Narrow band -------------------------------------------------------------------

namespace {
// The bands order by magnitude, so T = -2 comes before T = 3 and ties with T = 2.
inline double key(const FMM_NODE* n) noexcept {
  return std::abs(n->T());
}
}  // namespace

// Opens a hole at the end and moves larger parents down into it until the node fits: pushing 3
// under a root of 5 moves 5 to slot 2 and puts 3 in slot 1. T must be set beforehand, and ints(h)
// follows each move so that a node can be found in the heap.
void FAST_MARCHING::push_band_fmm(FMM_NODE* node, std::int32_t h) {
  DYNAMIC_LIST_OF_FMM_NODE& heap = narrow_band(h);
  heap.extend_list_of_fmm_node(1);
  std::int32_t c = heap.count;
  const double k = key(node);
  // An equal key never moves a parent: the first inserted stays nearer
  // the root.
  while (c >= 2) {
    const std::int32_t p = c / 2;
    FMM_NODE* parent = heap(p);
    if (!(key(parent) > k)) break;
    heap(c) = parent;
    parent->ints(h) = c;
    c = p;
  }
  heap(c) = node;
  node->ints(h) = c;
}

// Drops the root by moving the last node into its slot and sinking it. The caller has to read the
// root first, and the removed node keeps its old ints(h), which then no longer tells a place in
// the band.
void FAST_MARCHING::pop_band_fmm(std::int32_t h) {
  DYNAMIC_LIST_OF_FMM_NODE& heap = narrow_band(h);
  const std::int32_t m = heap.count;
  if (m <= 0) return;
  FMM_NODE* moved = heap(m);
  heap(1) = moved;
  heap.count = m - 1;
  moved->ints(h) = 1;
  const std::int32_t n = heap.count;
  if (n >= 3) {
    // On equal keys the right child is taken.
    const double k = key(moved);
    std::int32_t L = 1;
    while (2 * L <= n) {
      std::int32_t c = 2 * L;
      if (c + 1 <= n && key(heap(c)) >= key(heap(c + 1))) ++c;
      FMM_NODE* child = heap(c);
      if (!(k > key(child))) break;
      heap(L) = child;
      child->ints(h) = L;
      L = c;
    }
    heap(L) = moved;
    moved->ints(h) = L;
  } else if (n == 2 && key(heap(1)) > key(heap(2))) {
    std::swap(heap(1), heap(2));
    heap(1)->ints(h) = 1;
    heap(2)->ints(h) = 2;
  }
}

// Restores the order after the key of the node at position k has changed; the rest of the heap
// must be in order. The node sinks past smaller children or rises past larger parents, and a k
// outside the band is ignored.
void FAST_MARCHING::resift_band_fmm(std::int32_t k, std::int32_t h) {
  DYNAMIC_LIST_OF_FMM_NODE& heap = narrow_band(h);
  const std::int32_t n = heap.count;
  if (n < 2 || k < 1 || k > n) return;
  // Down (an increased key; on equal keys the left child), then up from
  // the starting position (a decreased key).
  const std::int32_t start = k;
  FMM_NODE* s = heap(k);
  const double ks = key(s);
  while (2 * k <= n) {
    std::int32_t c = 2 * k;
    if (c + 1 <= n && key(heap(c)) > key(heap(c + 1))) ++c;
    FMM_NODE* child = heap(c);
    if (!(ks > key(child))) break;
    heap(k) = child;
    child->ints(h) = k;
    k = c;
  }
  heap(k) = s;
  s->ints(h) = k;

  // If s sank, a former child of it is now at start. That child was no smaller than the parent of
  // start, so this pass moves nothing; only an s that stayed can rise.
  k = start;
  FMM_NODE* t = heap(k);
  const double kt = key(t);
  while (k >= 2) {
    FMM_NODE* parent = heap(k / 2);
    if (!(key(parent) > kt)) break;
    heap(k) = parent;
    parent->ints(h) = k;
    k /= 2;
  }
  heap(k) = t;
  t->ints(h) = k;
}

// ---- March -------------------------------------------------------------------------

void FAST_MARCHING::march_fmm() {
  // Three routes, tried in turn: linked cells without records, then march_on_arrays, which returns
  // true when it has done the march, and last the loop over node records. The band has to be
  // seeded before, as an empty one ends the loop at once.
  if (cells_ && cells_->linked) {
    march_cells();
    return;
  }
  if (march_on_arrays()) return;
  DYNAMIC_LIST_OF_FMM_NODE& band = narrow_band(1);
  // An accepted node is never updated again, so its band flag is dropped:
  // it is the visit mark of the grid's walks, which must find it clear.
  while (band.count > 0) {
    FMM_NODE* n = band(1);
    n->open = false;
    n->marked = false;
    pop_band_fmm(1);
    n->update_neighbours_fmm_node(dx, dy, upwind, update_order);
  }
}

void FAST_MARCHING_ANISO::march_fmm_aniso() {
  DYNAMIC_LIST_OF_FMM_NODE& band = narrow_band(1);
  DYNAMIC_LIST_OF_FMM_NODE& corrections = narrow_band(2);
  for (;;) {
    FMM_NODE* n = nullptr;
    // Corrections drain first: a node of band 1 is accepted only when band 2 is empty. A node
    // taken from band 2 drops just second_heap, as open and marked are cleared on leaving band 1.
    if (corrections.count > 0) {
      n = corrections(1);
      n->second_heap = false;
      pop_band_fmm(2);
    } else if (band.count > 0) {
      n = band(1);
      n->open = false;
      n->marked = false;
      pop_band_fmm(1);
    } else {
      break;
    }
    n->correct_neighbours_fmm_node_aniso();
    n->update_neighbours_fmm_node(dx, dy, upwind, update_order);
  }
}

// ---- Tensor fields -----------------------------------------------------------------

namespace {
void copy_array(const QUOR_REAL_2D& from, QUOR_REAL_2D& to) {
  to.init_real_2d(from.get_header_array(0));
  const std::size_t n = std::min(to.values.size(), from.values.size());
  std::copy_n(from.values.data(), n, to.values.data());
}

void require_values(const QUOR_REAL_2D& a, const char* what) {
  if (a.values.size() < a.cell_count()) {
    throw ArgumentError(std::string("tensor fields: the array ") + what +
                        " has no values for its cells");
  }
}
}  // namespace

void FAST_MARCHING_ANISO::set_tensor_fields_fmm(const QUOR_REAL_2D& A, const QUOR_REAL_2D& B,
                                                const QUOR_REAL_2D* C) {
  copy_array(A, tensor_11);
  copy_array(B, tensor_22);
  if (C != nullptr) {
    copy_array(*C, tensor_12);
  } else {
    // A gives the shape only; its values are then zeroed, so without C the tensor is diagonal.
    copy_array(A, tensor_12);
    tensor_12.values.zero();
  }
}

void FAST_MARCHING_ANISO::tensor_fields_from_velocity_fmm(const QUOR_REAL_2D& U,
                                                          const QUOR_REAL_2D& V,
                                                          const QUOR_REAL_2D* H) {
  require_values(U, "U");
  require_values(V, "V");
  if (V.nbx < U.nbx || V.nby < U.nby || (H != nullptr && (H->nbx < U.nbx || H->nby < U.nby))) {
    throw ArgumentError("tensor_fields_from_velocity_fmm: V and H must cover the cells of U");
  }
  if (H != nullptr) require_values(*H, "H");
  copy_array(U, tensor_11);
  copy_array(V, tensor_22);
  copy_array(U, tensor_12);
  tensor_12.values.zero();
  for (const std::int32_t i : cell_indices(U.nbx)) {
    for (const std::int32_t j : cell_indices(U.nby)) {
      const double u = U.value(i, j);
      const double v = V.value(i, j);
      const double c2 = H != nullptr ? 9.81 * H->value(i, j) : 0.0;
      double first = 0.0, second = 0.0, third = 0.0;
      if (u == 0.0 || v == 0.0) {
        if (v != 0.0) {
          second = v * v;
        } else if (u != 0.0) {
          first = u * u;
        } else {
          // A cell at rest gets the same value in both directions, and 1 when c2 is 0 so that the
          // tensor does not vanish.
          first = second = c2 != 0.0 ? c2 : 1.0;
        }
      } else {
        // The tensor has s along the velocity and c2 across it. For u = 3, v = 4 and c2 = 9.81, s
        // is 25, giving first 9 + 6.2784 = 15.2784, second 16 + 3.5316 = 19.5316 and third 15.19 *
        // 0.48 = 7.2912; first and second add up to s + c2.
        const double s = u * u + v * v;
        const double r = v / u;
        first = u * u + c2 * v * v / s;
        second = v * v + c2 * u * u / s;
        third = (s - c2) * 0.5 * (2.0 * r / (r * r + 1.0));
      }
      tensor_11.value(i, j) = static_cast<float>(first);
      tensor_22.value(i, j) = static_cast<float>(second);
      tensor_12.value(i, j) = static_cast<float>(third);
    }
  }
}

}  // namespace vorozo
