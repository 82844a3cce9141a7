// The regular grids every concrete mesh derives from: nx cells of size dx
// (MESH_1D), then ny of size dy (MESH_2D), then nz of size dz (MESH_3D),
// placed by an origin and a translation. Each adds views of its own rank on
// the two cell masks of MESH_GEN, takes its geometry from a gridded array,
// classifies its cells and releases what it added before its parent does.
//
// A grid is built in this order: geometry, grid allocation (masks, active
// cells), node allocation (counts, border codes), then the kind's nodes.
// The release runs the other way: 3-D, 2-D, 1-D, then deallocate_mesh_gen.
//
// Border codes, one byte per active cell: the sum of 1, 2, 4 and 8 for an
// outside neighbour towards i - 1, i + 1, j - 1 and j + 1. The cells of the
// outer frame never get a code and never count as interior. In one
// direction a neighbour whose mask byte is 0 or negative is outside; in two,
// only one whose byte is 0.
//
// A mask byte from an array value is the lowest byte of its integer part
// (truncated toward zero): a real between -1 and 1, one whose integer part
// is a multiple of 256, an integer multiple of 256 and NaN leave the cell
// inactive; -1 gives the byte of all bits set, 257 the byte 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/internal_helpers.hpp"
#include "geometry/vector.hpp"
#include "mesh/mesh_gen.hpp"
#include "mesh/model_parameters_fv.hpp"

namespace vorozo {

class QUOR_ARRAY;
class QUOR_NODES_MB_2D;
class VECTOR;

// A grid's mask file must give each axis from 1 to kMaxCellsPerAxis cells:
// FileContentError naming the file otherwise. A mask without cells reads
// no values, so no check of its size would stop an axis of 2^31 - 1 cells.
void check_mask_extents(const std::string& file, std::initializer_list<std::int32_t> extents);

class MESH_1D : public MESH_GEN {
 public:
  CellMaskView<1> active_view;
  CellMaskView<1> border_view;

  // nx, 1, 1 cells; every size dx; x of origin and translation only.
  HEADER_QUOR_ARRAY get_header_mesh() const override;

  // Reads the gridded array file into a temporary 4-byte real array, then
  // the geometry and the grid allocation of this kind from it. The reader's
  // errors, and FileContentError naming the file for an array of no cell.
  virtual void init_from_array_file_mesh_1d(std::string_view file_name);
  // Masks of (nx, 1, 1) cells, the active ones from the array's first row
  // (exactly a QUOR_REAL_2D, or a QUOR_INTEGER_2D kind; any other kind
  // leaves every cell inactive), then the node allocation. The three counts
  // start at 0. Error when the masks are already allocated: release the
  // grid before building it again.
  virtual void allocate_grid_mesh_1d(const QUOR_ARRAY& array);
  // Counts the active cells (node_count too while it is 0) and writes the
  // border codes of cells 2 to nx - 1 that still have none: 1 for an
  // outside left neighbour, 2 for an outside right one; a cell left at 0
  // adds 1 to interior_cell_count.
  virtual void allocate_nodes_mesh_1d();
  // dx, nx, cell_measure = dx, origin and translation x from the array.
  virtual void set_geometry_mesh_1d(const QUOR_ARRAY& array);
  // Drops the two views, then deallocate_mesh_gen.
  virtual void deallocate_mesh_1d();

 protected:
  MESH_1D() = default;
};

class MESH_2D : public MESH_1D {
 public:
  double dy = 0.0;
  std::int32_t ny = 0;
  CellMaskView<2> active_view_2d;
  CellMaskView<2> border_view_2d;
  // Polylines that the 2-D kinds attach to the grid (the crossings of
  // closed contours with each row and each column); released with it.
  std::vector<std::unique_ptr<VECTOR>> contour_vectors;
  std::vector<std::unique_ptr<VECTOR>> extra_vectors;
  // Crossings of closed contours with the centre line of each row (ny) and
  // column (nx), in order along it: taken two by two they bound the
  // stretches inside the contours.
  std::vector<VECTOR> row_crossings;
  std::vector<VECTOR> column_crossings;
  std::int32_t cut_crossing_count = 0;  // crossings off the cell centres
  bool cutcell_in_use = false;
  std::int32_t cutcell_merge = 0;          // "Fusion des mailles en cutcell"
  std::int32_t aggregation_method = 0;     // "Method of Aggregation"
  std::int32_t cutcell_node_method = 0;    // "Cutcell node": 0 and -1, no cut cells
  std::int32_t cutcell_border_method = 0;  // "Cutcell border"
  double minimum_porosity = 0.0;
  double minimum_conveyance_porosity = 0.0;
  double street_flow_angle = 0.0;
  bool limit_conveyance_porosity = false;
  double turbulence_parameter = 0.0;
  double turbulence_viscosity_max = 0.0;

  ~MESH_2D() override;

  // nx, ny, 0 cells; dx, dy, 0; origin and translation x and y.
  HEADER_QUOR_ARRAY get_header_mesh() const override;
  // The 2-D node allocation and geometry stand in for the 1-D ones.
  void allocate_nodes_mesh_1d() override { allocate_nodes_mesh_2d(); }
  void set_geometry_mesh_1d(const QUOR_ARRAY& array) override { set_geometry_mesh_2d(array); }

  // The border mask made (zeros) when missing; active cells counted over
  // the whole mask (node_count too while it is 0); the codes of the
  // interior cells that are active and have none yet, bits 1, 2, 4, 8, a
  // cell left at 0 adding 1 to interior_cell_count. Codes set before are
  // kept and not counted again.
  virtual void allocate_nodes_mesh_2d();
  // dx, dy, nx, ny from the array's header, cell_measure dx dy, origin and
  // translation x and y (dimension 2). Counts and masks are left alone.
  virtual void set_geometry_mesh_2d(const QUOR_ARRAY& array);
  // New masks of (nx, ny, 1) cells (any grids held are replaced), active
  // from the non-zero values of array, then allocate_nodes_mesh_2d:
  // - exactly QUOR_REAL_MB_2D or a QUOR_INTEGER_MB_2D kind: each block at
  //   its origin, in cells of the array's dx and dy rounded to the nearest;
  // - exactly QUOR_REAL_2D or a QUOR_INTEGER_2D kind: cell for cell;
  // - any other kind: no active cell.
  // ArgumentError, before anything changes, for a single-block array not
  // of the grid's size, a block reaching outside the grid, or values not
  // allocated.
  virtual void nodes_from_array_mesh_2d(const QUOR_ARRAY& array);
  // dx, dy, nbx, nby, origin and translation (x, y, z) into the array's
  // header; the rest of it unchanged.
  virtual void put_geometry_in_header(QUOR_ARRAY& array) const;
  virtual void write_parameters_mesh_2d() = 0;
  virtual void read_parameters_mesh_2d() = 0;
  // write_frequency, write_type and local_time_stepping, out and back in.
  virtual void get_write_settings_mesh_2d(MODEL_PARAMETERS_FV& record) const;
  virtual void set_write_settings_mesh_2d(const MODEL_PARAMETERS_FV& record);
  // The points of the list whose cell is active, copied whole in their
  // order. Only world == 1 takes the points as world coordinates (the
  // translation removed first). A point on the right or upper edge of the
  // grid belongs to the cell beyond it and is dropped. ArgumentError when
  // the grid has no mask.
  virtual std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> active_exchange_points_mesh_2d(
      const EXCHANGE_LIST_OF_VERTEX& points, std::int8_t world) const;
  // Drops the 2-D views, releases the polylines, then deallocate_mesh_1d.
  virtual void deallocate_mesh_2d();
  // Active cells and border codes afresh from row_crossings and
  // column_crossings: rows fill the cells whose centres lie inside a
  // stretch (codes 1 and 2 at its ends), columns add codes 4 and 8 at the
  // cells holding their crossings. node_count counts the active cells plus
  // the crossings off the centres. A last unpaired crossing is ignored.
  virtual void fill_in_nap();
  // The active cells from the mask array file `name` (trailing blanks
  // ignored): a multi-block real array when its header says so, else a
  // single-block one. The geometry comes from its header; the cells from
  // "cutcell.vec" of input_directory when that exists and
  // cutcell_node_method is neither 0 nor -1, else from the file's values.
  // The mesh then takes its cell-to-node table from the mask's blocks.
  virtual void read_mask_mesh_2d(std::string_view name);
  // The cell-to-node table of a mesh that holds one, on mask's blocks;
  // nothing for a grid without nodes.
  virtual void node_numbers_from_mask_mesh_2d(const QUOR_ARRAY& /*mask*/) {}
  // Active cells: those the closed contour covers over a positive area. The
  // contour given is used as it is; without one, the first polyline of the
  // first zone of input_directory's "cutcell.vec", closed, in the grid's
  // frame. FileContentError naming the file when it has no zone or no
  // polyline in its first zone.
  virtual void read_cutcell_vectors_mesh_2d(VECTOR* contour = nullptr);
  // The two methods (0 when absent); cut cells in use when their sum is
  // not 0.
  virtual void set_cutcell_methods_mesh_2d(std::optional<std::int32_t> border_method = std::nullopt,
                                           std::optional<std::int32_t> node_method = std::nullopt);

 protected:
  MESH_2D();
  // Both masks afresh, all zero, with their views.
  void allocate_masks_2d(std::int32_t gx, std::int32_t gy);
  // A cell-to-node table afresh: one block of nx x ny zeros covering the
  // grid, with its origin and translation.
  void init_node_numbers_mesh_2d(QUOR_NODES_MB_2D& numbers) const;
};

class MESH_3D : public MESH_2D {
 public:
  double dz = 0.0;
  std::int32_t nz = 0;
  CellMaskView<3> active_view_3d;
  CellMaskView<3> border_view_3d;

  // nx, ny, nz cells with their sizes, origin and translation.
  HEADER_QUOR_ARRAY get_header_mesh() const override;
  // The 3-D geometry stands in for the 2-D one.
  void set_geometry_mesh_2d(const QUOR_ARRAY& array) override { set_geometry_mesh_3d(array); }
  // Drops the 3-D views, then deallocate_mesh_2d.
  virtual void deallocate_mesh_3d();

  // nx, ny, nz, dx, dy, dz from the array's header, cell_measure dx dy dz,
  // origin and translation in three coordinates. Masks and counts unchanged.
  virtual void set_geometry_mesh_3d(const QUOR_ARRAY& array);
  // Reads a 3-D real array file (header and values), takes its geometry,
  // then nodes_from_array_mesh_3d; the array is not kept. The reader's
  // IoError or FileContentError naming the file when it does not read.
  virtual void read_mask_mesh_3d(std::string_view file_name);
  // New masks of (nx, ny, nz) cells (any held are replaced, with their
  // counts). Exactly a QUOR_REAL_3D: a value other than 0 makes the cell
  // active, its byte mask_byte's, or 1 where that is 0 (so 0.4 is active);
  // any other kind leaves every cell inactive. Border codes (see
  // border_code_3d) of the cells off the outer layer, a cell left at 0
  // counting as interior. Returns node_count, the active cells.
  // ArgumentError, before anything changes, for a 3-D array smaller than
  // the grid or without its values.
  virtual std::int32_t nodes_from_array_mesh_3d(const QUOR_ARRAY& array);
  // The line of cells named by the index that is 0 (i first, then j, else
  // k): the smallest (largest) index of an active cell on it, 0 when there
  // is none or the line lies outside the grid.
  virtual std::int32_t first_active_index_mesh_3d(std::int32_t i, std::int32_t j,
                                                  std::int32_t k) const;
  virtual std::int32_t last_active_index_mesh_3d(std::int32_t i, std::int32_t j,
                                                 std::int32_t k) const;

 protected:
  MESH_3D() = default;
};

// The byte a mask takes from an array value: the lowest byte of its
// integer part. Floats at or beyond 2^31 are multiples of 256, and NaN has
// no integer part: both give 0. Inline and branch-free for the cell loops.
inline std::int8_t mask_byte(float value) noexcept {
  const bool in_range = value > -2147483648.0f && value < 2147483648.0f;
  const std::int32_t whole = static_cast<std::int32_t>(in_range ? value : 0.0f);
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(whole & 0xFF));
}
inline std::int8_t mask_byte(std::int32_t value) noexcept {
  return detail::low_byte(value);
}

// Border code of the active cell at `at` of a mask of (nx, ny, nz) bytes,
// i fastest, off the outer layer: 1, 2, 4, 8, 16, 32 for an inactive (0)
// neighbour towards i - 1, i + 1, j - 1, j + 1, k - 1, k + 1.
inline std::int8_t border_code_3d(const std::int8_t* at, std::size_t nx, std::size_t nxy) noexcept {
  return static_cast<std::int8_t>(
      (at[-1] == 0 ? 1 : 0) | (at[1] == 0 ? 2 : 0) |
      (at[-static_cast<std::ptrdiff_t>(nx)] == 0 ? 4 : 0) | (at[nx] == 0 ? 8 : 0) |
      (at[-static_cast<std::ptrdiff_t>(nxy)] == 0 ? 16 : 0) | (at[nxy] == 0 ? 32 : 0));
}

}  // namespace vorozo
