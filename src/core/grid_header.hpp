// Geometry of regular grids (headers), index windows of one grid inside
// another, and neighbour stencils of a cell. Cells are numbered from 1; the
// cell rules are those of grid.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/grid.hpp"

namespace vorozo {

// Index window: first and last cell index in each of three directions. A
// direction is empty when its last index is below its first; the empty window
// is first 0, last -1 everywhere. A new window holds six zeros.
struct INCLUDED_AREA {
  std::int32_t first_i = 0;
  std::int32_t last_i = 0;
  std::int32_t first_j = 0;
  std::int32_t last_j = 0;
  std::int32_t first_k = 0;
  std::int32_t last_k = 0;

  void reset_included_area() noexcept {
    first_i = first_j = first_k = 0;
    last_i = last_j = last_k = -1;
  }

  friend bool operator==(const INCLUDED_AREA&, const INCLUDED_AREA&) = default;
};

// Corners of a grid counter-clockwise from the lower left.
struct GridBounds {
  std::array<double, 4> x;
  std::array<double, 4> y;
};

// Geometry of one grid. Local coordinates are relative to the grid's own
// frame; world = local + translation. Polymorphic so that callers can tell a
// plain header from a HEADER_QUOR_ARRAY.
class HEADER_QUOR_GENERIC {
 public:
  std::int32_t nbx = 0;
  std::int32_t nby = 0;
  std::int32_t nbz = 0;
  double dx = 0.0;
  double dy = 0.0;
  double dz = 0.0;
  double origx = 0.0;  // lower-left corner: edge of cell 1, not its centre
  double origy = 0.0;
  double origz = 0.0;
  double translx = 0.0;
  double transly = 0.0;
  double translz = 0.0;
  bool flag = false;
  std::int32_t nbblocks = 0;

  HEADER_QUOR_GENERIC() = default;
  HEADER_QUOR_GENERIC(const HEADER_QUOR_GENERIC&) = default;
  HEADER_QUOR_GENERIC& operator=(const HEADER_QUOR_GENERIC&) = default;
  HEADER_QUOR_GENERIC(HEADER_QUOR_GENERIC&&) = default;
  HEADER_QUOR_GENERIC& operator=(HEADER_QUOR_GENERIC&&) = default;
  virtual ~HEADER_QUOR_GENERIC() = default;

  // Copies every field above; a block list of this header stays as it is.
  void copy_header(const HEADER_QUOR_GENERIC& source) noexcept {
    HEADER_QUOR_GENERIC::operator=(source);
  }

  // Every field above equal (a block list of a derived header is not looked at).
  bool operator==(const HEADER_QUOR_GENERIC&) const = default;

  // Cell of a point. With untranslate, the caller's coordinates are first
  // turned into local ones in place. Indices are not clamped to the grid.
  void get_ij_from_xy_header(double& x, double& y, std::int32_t& i, std::int32_t& j,
                             bool untranslate = false) const noexcept {
    if (untranslate) {
      x -= translx;
      y -= transly;
    }
    i = cell_index(x, origx, dx);
    j = cell_index(y, origy, dy);
  }
  void get_ij_from_xy_header(double& x, double& y, double& z, std::int32_t& i, std::int32_t& j,
                             std::int32_t& k, bool untranslate = false) const noexcept {
    if (untranslate) z -= translz;
    get_ij_from_xy_header(x, y, i, j, untranslate);
    k = cell_index(z, origz, dz);
  }

  // Centre of a cell, in world coordinates when translate is true.
  void get_xy_from_ij_header(std::int32_t i, std::int32_t j, double& x, double& y,
                             bool translate = false) const noexcept {
    x = cell_centre(i, origx, dx);
    y = cell_centre(j, origy, dy);
    if (translate) {
      x += translx;
      y += transly;
    }
  }
  void get_xy_from_ij_header(std::int32_t i, std::int32_t j, std::int32_t k, double& x, double& y,
                             double& z, bool translate = false) const noexcept {
    get_xy_from_ij_header(i, j, x, y, translate);
    z = cell_centre(k, origz, dz);
    if (translate) z += translz;
  }

  // Window of other's cells whose centres this grid's extent covers, clamped
  // to other, in world coordinates; z is always empty. With snap, when this
  // grid is coarser, the window starts on one of this grid's cell edges.
  INCLUDED_AREA get_included_area_header(const HEADER_QUOR_GENERIC& other, bool snap = true) const;

  GridBounds get_bounds_header(bool translate) const noexcept;
};

// The header exchanged between arrays, results and meshes: one further list
// with a header per block of a multi-block grid. A value, copied whole.
// The twelve fields of a grid's geometry (counts, cell sizes, origin and
// translation on three axes), between any two objects that name them alike:
// headers and arrays. One copy, so that a field added to the grid cannot be
// forgotten in one direction.
template <class From, class To>
void copy_grid_geometry(const From& from, To& to) noexcept {
  to.nbx = from.nbx;
  to.nby = from.nby;
  to.nbz = from.nbz;
  to.dx = from.dx;
  to.dy = from.dy;
  to.dz = from.dz;
  to.origx = from.origx;
  to.origy = from.origy;
  to.origz = from.origz;
  to.translx = from.translx;
  to.transly = from.transly;
  to.translz = from.translz;
}

class HEADER_QUOR_ARRAY : public HEADER_QUOR_GENERIC {
 public:
  std::vector<HEADER_QUOR_GENERIC> block_headers;  // block n at [n - 1]

  // Every field of HEADER_QUOR_GENERIC to zero or false; blocks untouched.
  void reset_header() noexcept { HEADER_QUOR_GENERIC::operator=(HEADER_QUOR_GENERIC{}); }
};

// Offsets of one neighbour; dk is 0 in a plane stencil.
struct NeighbourOffset {
  std::int32_t di = 0;
  std::int32_t dj = 0;
  std::int32_t dk = 0;

  friend bool operator==(const NeighbourOffset&, const NeighbourOffset&) = default;
};

// A seed cell of a cell filter, 1-based.
struct SeedCell {
  std::int32_t i = 0;
  std::int32_t j = 0;

  friend bool operator==(const SeedCell&, const SeedCell&) = default;
};

// A cell condition (comparison code and one threshold per value type) with a
// neighbour stencil, class parameters and seed cells. The condition is set
// directly by the code that uses it. A value: a copy copies both tables.
class FILTER_HEADER {
 public:
  std::int32_t operator_code = 0;  // 1 to 6; meaning belongs to the array operations
  std::int32_t int_threshold = 0;  // 4-byte integers and logicals
  float real_threshold = 0.0F;
  double double_threshold = 0.0;
  std::int64_t int8_threshold = 0;
  std::int32_t class_integer = 0;
  float class_real = 0.0F;
  std::vector<SeedCell> seed_cells;  // seed n at [n - 1]

  // Operations on arrays take the number of neighbours from offsets.size();
  // the init_filter_* keep nb_neighbours equal to it.
  std::int32_t nb_neighbours = 0;
  std::int32_t dimensions = 0;           // rows of the stencil: 2 (plane) or 3 (space)
  std::vector<NeighbourOffset> offsets;  // neighbour n at [n - 1]
  std::int32_t statistics_code = 0;
  std::int32_t fill_mode = 0;  // used by the arrays' grow and fill operations

  // Each replaces any stencil already held.
  void init_filter_4();
  void init_filter_6();
  void init_filter_8();
  void init_filter_26();
};

}  // namespace vorozo
