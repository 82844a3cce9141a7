// A connected set of cells of a finite-difference grid, marked in a window
// of cell indices around a reference cell that grows as cells are added;
// filled over the nodes' links, counted and exported as an integer array.
//
// A region made from a grid views the grid's own mask of active cells over
// relative indices 0..nx and 0..ny (the reference cell is (0, 0)); index 0
// lies off the mask and reads as unmarked. Marks set inside such a view are
// set in the grid's mask; growing gives the region a mask of its own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "geometry/vertex.hpp"

namespace vorozo {

class CellMask;
class MESH_2D_FD;
class NODE_2D_FD;
class QUOR_INTEGER_MB_2D;

class CELL_REGION_2D {
 public:
  // Window sides, as indices of steps.
  static constexpr int kMinusI = 0;
  static constexpr int kPlusI = 1;
  static constexpr int kMinusJ = 2;
  static constexpr int kPlusJ = 3;

  std::int32_t i_min = 0;
  std::int32_t i_max = 0;
  std::int32_t j_min = 0;
  std::int32_t j_max = 0;
  std::int32_t centre_i = 0;
  std::int32_t centre_j = 0;
  std::int32_t nb_cells = 0;
  double dx = 1.0;
  double dy = 1.0;
  VERTEX reference_point;  // the centre of the reference cell
  VERTEX translation;
  std::array<std::int32_t, 4> steps{};  // minus-i, plus-i, minus-j, plus-j
  // Stored minus-i, plus-i, plus-j, minus-j: the window covers relative
  // indices -minus-i..plus-i and -minus-j..plus-j.
  std::array<std::int32_t, 4> margins{};
  bool mask_borrowed = false;

  CELL_REGION_2D() = default;
  CELL_REGION_2D(const CELL_REGION_2D&) = delete;
  CELL_REGION_2D& operator=(const CELL_REGION_2D&) = delete;
  virtual ~CELL_REGION_2D() = default;

  std::int32_t minus_i() const noexcept { return margins[0]; }
  std::int32_t plus_i() const noexcept { return margins[1]; }
  std::int32_t plus_j() const noexcept { return margins[2]; }
  std::int32_t minus_j() const noexcept { return margins[3]; }

  // A window of the given margins (each absent one the common margin, 50
  // when absent too) around cell (i0, j0), which alone is marked; every
  // step the common margin. nb_cells is left alone.
  void init_cell_region_at_cell_2d(std::int32_t i0, std::int32_t j0,
                                   std::optional<std::int32_t> minus_i = std::nullopt,
                                   std::optional<std::int32_t> plus_i = std::nullopt,
                                   std::optional<std::int32_t> minus_j = std::nullopt,
                                   std::optional<std::int32_t> plus_j = std::nullopt,
                                   std::optional<std::int32_t> margin = std::nullopt,
                                   std::optional<double> dx = std::nullopt,
                                   std::optional<double> dy = std::nullopt);
  // A view of the grid's mask of active cells; the grid must outlive the
  // view. The reference point is the corner before cell (1, 1) (the centre
  // of cell (0, 0)). ArgumentError for a grid without its mask.
  void init_cell_region_from_grid_2d(MESH_2D_FD& grid);
  // nb_cells := the marks > 0 of the window (0 without a mask).
  void count_cells_cell_region_2d();
  // Marks cell (i, j) with value, first growing the window, as many steps
  // as it takes, on each side where the cell lies on or beyond its edge.
  virtual void set_cell_cell_region_2d(std::int32_t i, std::int32_t j, std::int8_t value);
  // Each flagged side by its step (at least 1) into a mask of the region's
  // own, the marks kept at their relative indices.
  virtual void grow_cell_region_2d(bool minus_i, bool plus_i, bool minus_j, bool plus_j);
  // When the node's cell is unmarked: marks it and floods on over the
  // links to every node reachable through unmarked cells. ArgumentError
  // for a node whose cell lies outside the window.
  virtual void add_node_cell_region_2d(NODE_2D_FD& node);
  // add_node_cell_region_2d for each linked neighbour, in link order.
  virtual void add_neighbours_cell_region_2d(NODE_2D_FD& node);
  // An own mask is released, a grid's left alone; no mask afterwards.
  void release_mask_cell_region_2d();
  // The window as a one-block integer array (type code 9), its cells those
  // of the region. ArgumentError without a mask.
  std::unique_ptr<QUOR_INTEGER_MB_2D> export_cell_region_2d() const;

  bool has_mask() const noexcept { return borrowed_ != nullptr || !own_.empty(); }
  // The mark at relative indices (di, dj) inside the window (0 without a
  // mask and at the view's index 0).
  std::int8_t mark(std::int32_t di, std::int32_t dj) const noexcept;

 private:
  bool in_window(std::int32_t di, std::int32_t dj) const noexcept {
    return di >= -minus_i() && di <= plus_i() && dj >= -minus_j() && dj <= plus_j();
  }
  std::int8_t& own_mark(std::int32_t di, std::int32_t dj) noexcept;
  // Marks the node's cell when the window holds it and it is unmarked.
  bool take(const NODE_2D_FD& node);

  std::vector<std::int8_t> own_;  // the window, i fastest
  CellMask* borrowed_ = nullptr;
  std::vector<NODE_2D_FD*> pending_;  // the fill's stack
};

}  // namespace vorozo
