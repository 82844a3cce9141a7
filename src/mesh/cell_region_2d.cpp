/*
 * Marks cells in a window of signed offsets around a reference cell and spreads the marks over
 * linked nodes. The marks sit either in the region's own byte vector or, once set up from a grid,
 * in that grid's mask; reads go through mark() and writes through set_cell_cell_region_2d, which
 * both pick the store in use. One of the two init calls has to come first, since marking, growing
 * and exporting throw without a mask. Growing copies the marks into a wider vector and ends the
 * borrowing. Marking leaves nb_cells as it was, so a count has to follow it.
 */
#include "mesh/cell_region_2d.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"

namespace vorozo {

// Rows run along i, each minus_i + plus_i + 1 bytes wide. With minus_i = 2, plus_i = 3 and minus_j
// = 1 the width is 6 and offset (0, 0) lands on byte 1 * 6 + 2 = 8. The offsets must lie in the
// window, as nothing here checks them.
std::int8_t& CELL_REGION_2D::own_mark(std::int32_t di, std::int32_t dj) noexcept {
  const auto width = static_cast<std::size_t>(minus_i() + plus_i() + 1);
  return own_[static_cast<std::size_t>(dj + minus_j()) * width +
              static_cast<std::size_t>(di + minus_i())];
}

std::int8_t CELL_REGION_2D::mark(std::int32_t di, std::int32_t dj) const noexcept {
  if (!in_window(di, dj)) return 0;
  if (borrowed_ != nullptr) {
    // The grid's mask starts at cell 1.
    if (di < 1 || dj < 1 || di > borrowed_->nx() || dj > borrowed_->ny()) return 0;
    return (*borrowed_)(di, dj);
  }
  if (own_.empty()) return 0;
  return const_cast<CELL_REGION_2D*>(this)->own_mark(di, dj);
}

void CELL_REGION_2D::init_cell_region_at_cell_2d(
    std::int32_t i0, std::int32_t j0, std::optional<std::int32_t> minus_i_,
    std::optional<std::int32_t> plus_i_, std::optional<std::int32_t> minus_j_,
    std::optional<std::int32_t> plus_j_, std::optional<std::int32_t> margin,
    std::optional<double> dx_, std::optional<double> dy_) {
  const std::int32_t common = margin.value_or(50);
  for (const auto& m : {minus_i_, plus_i_, minus_j_, plus_j_, margin}) {
    if (m.value_or(0) < 0)
      throw ArgumentError("init_cell_region_at_cell_2d: a margin below 0 (" + std::to_string(*m) +
                          ")");
  }
  dx = dx_.value_or(1.0);
  dy = dy_.value_or(1.0);
  steps.fill(common);
  margins = {minus_i_.value_or(common), plus_i_.value_or(common), plus_j_.value_or(common),
             minus_j_.value_or(common)};
  borrowed_ = nullptr;
  mask_borrowed = false;
  own_.assign(static_cast<std::size_t>(minus_i() + plus_i() + 1) *
                  static_cast<std::size_t>(minus_j() + plus_j() + 1),
              0);
  own_mark(0, 0) = 1;
  centre_i = i0;
  centre_j = j0;
  i_min = i_max = i0;
  j_min = j_max = j0;
}

void CELL_REGION_2D::init_cell_region_from_grid_2d(MESH_2D_FD& grid) {
  if (!grid.active_mask.allocated() || grid.active_mask.nx() < grid.nx ||
      grid.active_mask.ny() < grid.ny) {
    throw ArgumentError("init_cell_region_from_grid_2d: the grid has no mask of its " +
                        std::to_string(grid.nx) + " x " + std::to_string(grid.ny) + " cells");
  }
  dx = grid.dx;
  dy = grid.dy;
  // The centre of the reference cell (0, 0), so that every exported mark
  // lies on its own cell.
  reference_point.init_vertex(grid.origin.x - 0.5 * grid.dx, grid.origin.y - 0.5 * grid.dy);
  translation.init_vertex(grid.translation.x, grid.translation.y);
  nb_cells = grid.node_count;
  centre_i = centre_j = 0;
  margins = {0, grid.nx, grid.ny, 0};
  std::vector<std::int8_t>().swap(own_);
  borrowed_ = &grid.active_mask;
  mask_borrowed = true;
  // The bounds start inverted so that the first active cell sets them. Without one they stay
  // inverted, such as 10..1 for nx = 10; negative codes are passed over like 0.
  i_min = grid.nx;
  i_max = 1;
  j_min = grid.ny;
  j_max = 1;
  for (std::int32_t i = 1; i <= grid.nx; ++i) {
    for (std::int32_t j = 1; j <= grid.ny; ++j) {
      if (grid.active_mask(i, j) <= 0) continue;
      i_min = std::min(i_min, i);
      i_max = std::max(i_max, i);
      j_min = std::min(j_min, j);
      j_max = std::max(j_max, j);
    }
  }
}

void CELL_REGION_2D::count_cells_cell_region_2d() {
  std::int32_t n = 0;
  if (has_mask()) {
    for (std::int32_t dj = -minus_j(); dj <= plus_j(); ++dj)
      for (std::int32_t di = -minus_i(); di <= plus_i(); ++di) n += mark(di, dj) > 0 ? 1 : 0;
  }
  nb_cells = n;
}

void CELL_REGION_2D::set_cell_cell_region_2d(std::int32_t i, std::int32_t j, std::int8_t value) {
  if (!has_mask()) throw ArgumentError("set_cell_cell_region_2d: the region has no mask");
  const std::int32_t di = i - centre_i;
  const std::int32_t dj = j - centre_j;
  // A cell on the edge already grows that side, so a marked cell always
  // has its four neighbours inside the window.
  for (;;) {
    // Reaching the edge is enough to grow. With margins and steps of 50, di = 120 takes two
    // rounds, 50 to 100 to 150, and di = 50 takes one.
    const bool mi = di <= -minus_i();
    const bool pi = di >= plus_i();
    const bool mj = dj <= -minus_j();
    const bool pj = dj >= plus_j();
    if (!(mi || pi || mj || pj)) break;
    grow_cell_region_2d(mi, pi, mj, pj);
  }
  // In a view of the grid, cell (nx, j) has di equal to plus_i, so the loop has already swapped
  // the view for an own copy and the mark no longer reaches the grid's mask.
  if (borrowed_ != nullptr) {
    (*borrowed_)(di, dj) = value;  // inside 1..nx-1, 1..ny-1 here
  } else {
    own_mark(di, dj) = value;
  }
  // The bounds only widen, and a value of 0 widens them too.
  i_max = std::max(i_max, i);
  i_min = std::min(i_min, i);
  j_min = std::min(j_min, j);
  j_max = std::max(j_max, j);
}

void CELL_REGION_2D::grow_cell_region_2d(bool minus_i_, bool plus_i_, bool minus_j_, bool plus_j_) {
  if (!(minus_i_ || plus_i_ || minus_j_ || plus_j_)) return;
  if (!has_mask()) throw ArgumentError("grow_cell_region_2d: the region has no mask");
  // At least 1, because a step of 0, as in a region made from a grid with steps never set, would
  // keep the loop in set_cell_cell_region_2d from ending.
  const auto by = [this](bool flag, int side) { return flag ? std::max(steps[side], 1) : 0; };
  // A second region serves to reuse own_mark, whose arithmetic depends on the margins; they have
  // to be set before its first use.
  CELL_REGION_2D grown;
  grown.margins = {minus_i() + by(minus_i_, kMinusI), plus_i() + by(plus_i_, kPlusI),
                   plus_j() + by(plus_j_, kPlusJ), minus_j() + by(minus_j_, kMinusJ)};
  grown.own_.assign(static_cast<std::size_t>(grown.minus_i() + grown.plus_i() + 1) *
                        static_cast<std::size_t>(grown.minus_j() + grown.plus_j() + 1),
                    0);
  for (std::int32_t dj = -minus_j(); dj <= plus_j(); ++dj) {
    if (borrowed_ != nullptr) {
      for (std::int32_t di = -minus_i(); di <= plus_i(); ++di)
        grown.own_mark(di, dj) = mark(di, dj);
    } else {
      // A whole row at once: the fill of a large region grows many times.
      const std::int8_t* row = &own_mark(-minus_i(), dj);
      std::copy(row, row + (minus_i() + plus_i() + 1), &grown.own_mark(-minus_i(), dj));
    }
  }
  margins = grown.margins;
  own_ = std::move(grown.own_);
  borrowed_ = nullptr;
  mask_borrowed = false;
}

bool CELL_REGION_2D::take(const NODE_2D_FD& node) {
  const std::int32_t di = node.index_i - centre_i;
  const std::int32_t dj = node.index_j - centre_j;
  // A cell on the edge passes and makes set_cell_cell_region_2d grow the window, so the cells next
  // to it pass in their turn; a seed farther out is refused.
  if (!in_window(di, dj)) {
    throw ArgumentError("add_node_cell_region_2d: the node of cell (" +
                        std::to_string(node.index_i) + ", " + std::to_string(node.index_j) +
                        ") lies outside the region's window");
  }
  if (mark(di, dj) != 0) return false;
  set_cell_cell_region_2d(node.index_i, node.index_j, 1);
  return true;
}

void CELL_REGION_2D::add_node_cell_region_2d(NODE_2D_FD& node) {
  if (!has_mask()) throw ArgumentError("add_node_cell_region_2d: the region has no mask");
  if (!take(node)) return;
  // Depth first on an explicit stack: a region of millions of cells would
  // overflow the call stack.
  pending_.clear();
  pending_.push_back(&node);
  while (!pending_.empty()) {
    NODE_2D_FD* p = pending_.back();
    pending_.pop_back();
    for (NODE_2D_FD* q : p->neighbours()) {
      // Nodes are marked when pushed, not when popped, so one reachable from several sides enters
      // the stack once.
      if (q != nullptr && take(*q)) pending_.push_back(q);
    }
  }
}

void CELL_REGION_2D::add_neighbours_cell_region_2d(NODE_2D_FD& node) {
  for (NODE_2D_FD* q : node.neighbours()) {
    if (q != nullptr) add_node_cell_region_2d(*q);
  }
}

void CELL_REGION_2D::release_mask_cell_region_2d() {
  std::vector<std::int8_t>().swap(own_);
  borrowed_ = nullptr;
}

std::unique_ptr<QUOR_INTEGER_MB_2D> CELL_REGION_2D::export_cell_region_2d() const {
  if (!has_mask()) throw ArgumentError("export_cell_region_2d: the region has no mask");
  const std::int32_t nbx = minus_i() + plus_i() + 1;
  const std::int32_t nby = minus_j() + plus_j() + 1;
  auto out = std::make_unique<QUOR_INTEGER_MB_2D>();
  // The centre cell's low corner is half a cell before reference_point and the window starts
  // minus_i cells before that: with minus_i = 50, dx = 2 and x = 0 the origin is -101.
  out->set_header_values_array(9, nbx, nby, dx, dy, reference_point.x - (minus_i() + 0.5) * dx,
                               reference_point.y - (minus_j() + 0.5) * dy, translation.x,
                               translation.y, 1);
  out->allocate_blocks_integer_mb_2d();
  QUOR_INTEGER_2D& block = *out->block(1);
  block.set_header_values_array(type_code_integer_2d, nbx, nby, dx, dy, 0.0, 0.0, translation.x,
                                translation.y);
  block.value_size = 4;
  block.parent = out.get();
  block.allocate_data_integer_2d();
  for (std::int32_t dj = -minus_j(); dj <= plus_j(); ++dj)
    for (std::int32_t di = -minus_i(); di <= plus_i(); ++di)
      block.value(di + minus_i() + 1, dj + minus_j() + 1) = mark(di, dj);
  return out;
}

}  // namespace vorozo
