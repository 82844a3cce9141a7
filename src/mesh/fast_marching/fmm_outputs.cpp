// What leaves the fast-marching solver: arrays, array files, scaled and
// sorted values, iso-lines; and the node services.
#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/grid.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"
#include "mesh/fast_marching/fast_marching.hpp"
#include "mesh/fast_marching/fmm_cells.hpp"
#include "mesh/grids/iso_cell.hpp"

namespace vorozo {

// Takes ownership in added_nodes_ and appends the raw pointer to list 1. The node's number is the
// list count after the append, so with 12 nodes present the new one gets 13 and sits at index 12
// of nodes_by_number_.
void FAST_MARCHING::add_fmm_node(std::unique_ptr<FMM_NODE> node) {
  if (!node) throw ArgumentError("add_fmm_node: no node given");
  FMM_NODE* n = node.get();
  added_nodes_.push_back(std::move(node));
  const std::int32_t numbered = node_list(1).count;
  node_list(1).append_fmm_node(n);
  n->position_number = node_list(1).count;
  // Past the pool's block: the numbers need a table of their own.
  if (nodes_by_number_.empty()) {
    // Built once, from the pool nodes counted before the append; later calls find the table filled
    // and only extend it.
    for (std::int32_t k = 1; k <= numbered; ++k) nodes_by_number_.push_back(pool_node(k));
  }
  nodes_by_number_.resize(static_cast<std::size_t>(n->position_number), nullptr);
  nodes_by_number_[static_cast<std::size_t>(n->position_number - 1)] = n;
  // Indices must be set before the call: a node still at 0 or beyond nx, ny joins the list and
  // gets a number, but no cell refers to it.
  if (n->index_i >= 1 && n->index_j >= 1 && n->index_i <= nx && n->index_j <= ny) {
    set_node_at_cell(node_numbers, n->index_i, n->index_j, n->position_number);
  }
}

double FAST_MARCHING::crossing_position(const FMM_NODE& node) const {
  // Keyed by node address. A missing entry reads as 0, so callers cannot tell it from a stored
  // position 0.
  const auto found = crossing_positions_.find(&node);
  return found == crossing_positions_.end() ? 0.0 : found->second;
}

void FAST_MARCHING::set_crossing_position(const FMM_NODE& node, double position) {
  crossing_positions_[&node] = position;
}

void FAST_MARCHING::place_fmm_nodes() {
  DYNAMIC_LIST_OF_FMM_NODE& all = node_list(1);
  for (std::int32_t k = 1; k <= all.count; ++k) {
    FMM_NODE* n = all(k);
    n->position.x = cell_centre(n->index_i, origin.x, dx);
    n->position.y = cell_centre(n->index_j, origin.y, dy);
  }
}

void FAST_MARCHING::put_fmm_times_in_array(QUOR_REAL_2D& A, std::int32_t k) const {
  // The array may be larger than the grid but not smaller; the size test also rejects one whose
  // values do not fill its declared cells.
  if (A.nbx < nx || A.nby < ny || A.values.size() < A.cell_count()) {
    throw ArgumentError("put_fmm_times_in_array: the array of " + std::to_string(A.nbx) + " x " +
                        std::to_string(A.nby) + " cells does not cover the grid of " +
                        std::to_string(nx) + " x " + std::to_string(ny) + " cells");
  }
  if (k < 1 || k > nb_node_values) {
    throw ArgumentError("put_fmm_times_in_array: value " + std::to_string(k) +
                        " is not one of the nodes' " + std::to_string(nb_node_values) + " values");
  }
  // With cells_ set, the values come from there instead of the node list; the checks above serve
  // both routes.
  if (cells_) {
    put_cell_values_in_array(A, k);
    return;
  }
  // Cleared first because cells without a node are not written below and must read 0.
  A.values.zero();
  A.type_code = type_code_real_2d;
  const DYNAMIC_LIST_OF_FMM_NODE& all = node_list(1);
  for (std::int32_t n = 1; n <= all.count; ++n) {
    const FMM_NODE* node = all(n);
    // Tested against the array's bounds rather than the grid's, since these are what the write
    // below must respect.
    if (node->index_i < 1 || node->index_j < 1 || node->index_i > A.nbx || node->index_j > A.nby) {
      continue;
    }
    A.value(node->index_i, node->index_j) = static_cast<float>(node->value(k));
  }
}

void FAST_MARCHING::write_fmm_times(std::string_view name) const {
  QUOR_REAL_2D a;
  a.init_real_2d(get_header_mesh());
  a.allocate_data_real_2d();
  put_fmm_times_in_array(a);
  a.write_file_array(name);
}

// Divides by the largest magnitude, so signs survive and results lie within -1 to 1: T of -4 and 2
// become -1 and 0.5. When b is 0 (no nodes, or all values 0) nothing is divided.
void FAST_MARCHING::normalise_fmm_times() {
  DYNAMIC_LIST_OF_FMM_NODE& all = node_list(1);
  double b = 0.0;
  for (std::int32_t k = 1; k <= all.count; ++k) b = std::max(b, std::abs(all(k)->T()));
  if (b > 0.0) {
    for (std::int32_t k = 1; k <= all.count; ++k) all(k)->T() /= b;
  }
}

namespace {

// Hoare partitions around the middle entry's value, as the sorted order of
// equal values depends on it. The smaller side recurses, the larger loops,
// so the depth stays logarithmic; the partitions are the same.
void quicksort_fmm_nodes(DYNAMIC_LIST_OF_FMM_NODE& list, std::int32_t lo, std::int32_t hi) {
  while (lo < hi) {
    // Copied by value, since the swaps below may move the middle entry. For T of 3, 1, 2 the pivot
    // is 1: the first pass swaps entries 1 and 2, leaving i = 2 and j = 1, and the loop goes on
    // with entries 2 to 3.
    const double v = list((lo + hi) / 2)->T();
    std::int32_t i = lo;
    std::int32_t j = hi;
    while (i <= j) {
      while (list(i)->T() < v) ++i;
      while (list(j)->T() > v) --j;
      // The scans stop at values equal to v, which keeps them inside the range; equal entries are
      // swapped too, and stepping both indices past them guarantees progress.
      if (i <= j) {
        std::swap(list(i), list(j));
        ++i;
        --j;
      }
    }
    if (j - lo < hi - i) {
      quicksort_fmm_nodes(list, lo, j);
      lo = i;
    } else {
      quicksort_fmm_nodes(list, i, hi);
      hi = j;
    }
  }
}

}  // namespace

void FAST_MARCHING::march_and_sort_fmm() {
  // Seeding must precede the march, and the sort comes last because it needs the final T. It swaps
  // pointers in list 1 only, so afterwards a node's place in the list no longer matches its
  // position_number.
  seed_fmm_from_code(2);
  march_fmm();
  if (node_count >= 2) quicksort_fmm_nodes(node_list(1), 1, node_count);
}

void FAST_MARCHING::write_iso_fmm(double L, std::optional<std::string_view> name) const {
  // Blanks are trimmed before the suffix is added, so "front  " gives "front.iso". Without a name
  // the simulation stem is used.
  const std::string file =
      std::string(trim_trailing_blanks(name ? *name : std::string_view(simulation_stem))) + ".iso";
  TextFileWriter out(file);
  auto record = [&out](double x1, double y1, double x2, double y2) {
    out.write_line(ftn::format_fixed(x1, 10, 5) + ftn::format_fixed(y1, 10, 5) +
                   ftn::format_fixed(x2, 10, 5) + ftn::format_fixed(y2, 10, 5));
    out.flush_if_large();
  };
  const DYNAMIC_LIST_OF_FMM_NODE& all = node_list(1);
  for (std::int32_t k = 1; k <= all.count; ++k) {
    const FMM_NODE* p = all(k);
    const FMM_NODE* e = p->E();
    const FMM_NODE* n = p->N();
    // Each square of four nodes is handled from its south-west corner p; a square lacking one of
    // the other three yields no segment. Segments follow the order of list 1, hence of T after a
    // sort.
    if (e == nullptr || n == nullptr || n->E() == nullptr) continue;
    const FMM_NODE* ne = n->E();
    // Differences run round the square: p, east, north-east, north. Opposite signs at two
    // neighbouring corners mean the line passes between them: levels 2 and 5 with L = 3 give -1
    // and 2. The level value is contoured here, not T.
    const double d0 = p->level() - L;
    const double d1 = e->level() - L;
    const double d2 = ne->level() - L;
    const double d3 = n->level() - L;
    iso_cell_segments(d0, d1, d2, d3, p->position.x, p->position.y, dx, dy,
                      [&](const auto& a, const auto& b) { record(a[0], a[1], b[0], b[1]); });
  }
  out.close();
}

// ---- The grid's node services ------------------------------------------------------

void FAST_MARCHING::number_nodes_mesh_2d_fd() {
  if (node_lists_.empty()) return;
  const std::int32_t n = nodes_by_number_.empty()
                             ? node_list(1).count
                             : static_cast<std::int32_t>(nodes_by_number_.size());
  // Goes by node(k) rather than through list 1, whose order march_and_sort_fmm changes.
  for (std::int32_t k = 1; k <= n; ++k) node(k).position_number = k;
}

template <class Array>
void FAST_MARCHING::copy_cell_values(const Array& array, std::int32_t v, const char* operation) {
  if (array.nbx < nx || array.nby < ny || array.values.size() < array.cell_count()) {
    throw ArgumentError(std::string(operation) + ": an array of " + std::to_string(array.nbx) +
                        " x " + std::to_string(array.nby) + " cells for a grid of " +
                        std::to_string(nx) + " x " + std::to_string(ny));
  }
  DYNAMIC_LIST_OF_FMM_NODE& all = node_list(1);
  // Every node is checked before the first write, so a bad v throws with all values unchanged.
  for (std::int32_t k = 1; k <= all.count; ++k) {
    if (v < 1 || v > all(k)->nb_values()) {
      throw ArgumentError(std::string(operation) + ": the nodes hold " +
                          std::to_string(all(k)->nb_values()) + " values, value " +
                          std::to_string(v) + " asked for");
    }
  }
  for (std::int32_t k = 1; k <= all.count; ++k) {
    FMM_NODE* n = all(k);
    if (n->index_i < 1 || n->index_j < 1 || n->index_i > nx || n->index_j > ny) continue;
    n->value(v) = static_cast<double>(array.value(n->index_i, n->index_j));
  }
}

void FAST_MARCHING::values_from_array_mesh_2d_fd(const QUOR_ARRAY& array, std::int32_t v) {
  // Compares exact dynamic types, which makes the casts valid. An array of another type, even one
  // derived from these two, is ignored without an error.
  if (typeid(array) == typeid(QUOR_DOUBLE_2D)) {
    values_from_double_array_mesh_2d_fd(static_cast<const QUOR_DOUBLE_2D&>(array), v);
  } else if (typeid(array) == typeid(QUOR_REAL_2D)) {
    copy_cell_values(static_cast<const QUOR_REAL_2D&>(array), v, "values_from_array_mesh_2d_fd");
  }
}

void FAST_MARCHING::values_from_double_array_mesh_2d_fd(const QUOR_DOUBLE_2D& array,
                                                        std::int32_t v) {
  copy_cell_values(array, v, "values_from_double_array_mesh_2d_fd");
}

void FAST_MARCHING::for_all_nodes_mesh_2d_fd(std::int32_t n_real, std::int32_t n_int) {
  DYNAMIC_LIST_OF_FMM_NODE& all = node_list(1);
  // Without nodes the counts are neither checked nor applied.
  if (all.count < 1) return;
  // The counts checked once, by the node's own rule, before any changes.
  all(1)->allocate_values_node_2d_fd(n_real, n_int, false);
  node_values.size_all(n_real, n_int);
  for (std::int32_t k = 1; k <= all.count; ++k) {
    FMM_NODE* n = all(k);
    // Nodes living in the shared store, already resized above, only take over the new counts; a
    // node with other storage resizes its own. Old values are not kept.
    if (n->store() == &node_values) {
      n->take_grid_sizes(n_real, n_int);
    } else {
      n->allocate_values_node_2d_fd(n_real, n_int, false);
    }
  }
}

void FAST_MARCHING::clear_order_numbers() noexcept {
  if (node_lists_.empty()) return;
  DYNAMIC_LIST_OF_FMM_NODE& all = node_list(1);
  for (std::int32_t k = 1; k <= all.count; ++k) all(k)->order_number = 0;
}

std::int32_t FAST_MARCHING::order_nodes_from_seed_mesh_2d_fd(NODE_2D_FD& seed,
                                                             std::int32_t* reached) {
  // Must run before the base ordering: numbers left by an earlier call would otherwise remain on
  // the nodes, and clearing afterwards would wipe the result.
  clear_order_numbers();
  return MESH_2D_FD::order_nodes_from_seed_mesh_2d_fd(seed, reached);
}

std::int32_t FAST_MARCHING::order_nodes_from_seed_skip_kind2_mesh_2d_fd(NODE_2D_FD& seed,
                                                                        std::int32_t* reached) {
  clear_order_numbers();
  return MESH_2D_FD::order_nodes_from_seed_skip_kind2_mesh_2d_fd(seed, reached);
}

}  // namespace vorozo
