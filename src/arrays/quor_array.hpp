// The gridded array: a regular grid of cells in one block or in several, with
// one value of a fixed kind per cell. QUOR_ARRAY holds what every kind shares
// (name, geometry, palette, selection mask, named cell sets) and the
// operations that move that geometry in and out and read and write the array
// files; each kind (array_kinds.hpp) owns its values.
//
// Cells are numbered from 1; cell (i, j) covers local x from
// origx + (i - 1) dx to origx + i dx, and j grows with y (row 1 is the bottom
// row). World coordinates are local ones plus the translation.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arrays/patch_table.hpp"
#include "arrays/selection_mask.hpp"
#include "core/binary_file.hpp"
#include "core/dynamic_lists.hpp"
#include "core/grid_header.hpp"
#include "core/integer_sets.hpp"
#include "core/opengl_item.hpp"
#include "core/palette.hpp"

namespace vorozo {

class VECTOR;
class ZONE;
class ZONES;
class GdalRaster;
class QUOR_INTEGER_2D;
class SAMPLE;
class ZONES;

// Kind codes (type_code) as header files store them.
inline constexpr std::int32_t type_code_real_2d = 1;
inline constexpr std::int32_t type_code_double_2d = 2;
inline constexpr std::int32_t type_code_real_mb_2d = 3;
inline constexpr std::int32_t type_code_logical4_2d = 4;
inline constexpr std::int32_t type_code_integer_2d = 6;
inline constexpr std::int32_t type_code_real_3d = 7;
inline constexpr std::int32_t type_code_integer8_2d = 8;
inline constexpr std::int32_t type_code_integer_mb_2d = 9;
inline constexpr std::int32_t type_code_symmetric_2d = 8;
// Given to no kind yet; sized as planes (nbx * nby cells) like the
// multi-block kinds.
inline constexpr std::int32_t type_code_reserved_5 = 5;
inline constexpr std::int32_t type_code_reserved_20 = 20;

// Whether write_file_array follows the array's files with its selection
// mask's file. The stored format's callers pass a mask flag whose presence
// alone asks for it, whatever its value: that is MaskFile::write.
enum class MaskFile { none, write };

// Longest file name an array keeps; longer names are cut.
inline constexpr std::size_t array_file_name_length = 255;

// The third axis of set_header_values_array: given all together or not at all.
struct HeaderAxisZ {
  std::int32_t nbz = 0;
  double dz = 0.0;
  double origz = 0.0;
  double translz = 0.0;
};

class QUOR_ARRAY : public OPENGL_ITEM {
 public:
  std::string filename;  // the data file; at most 255 characters
  std::int32_t value_size = 0;
  QUOR_PALETTE palette;
  FILTER_HEADER filter;
  std::int32_t type_code = 0;
  std::int32_t nbx = 0;
  std::int32_t nby = 0;
  std::int32_t nbz = 0;
  double dx = 0.0;
  double dy = 0.0;
  double dz = 0.0;
  double origx = 0.0;  // lower-left corner of cell (1, 1), local
  double origy = 0.0;
  double origz = 0.0;
  double translx = 0.0;  // world = local + translation
  double transly = 0.0;
  double translz = 0.0;
  double view_cell_width = 0.0;
  double view_cell_height = 0.0;
  std::int32_t view_step_x = 0;
  std::int32_t view_step_y = 0;
  INCLUDED_AREA included_area;                       // the window of the last paint
  std::unique_ptr<DYNAMIC_SET_OF_INTEGERS> patches;  // named cell sets; absent by default
  DYNAMIC_LIST_OF_INTEGER* current_patch = nullptr;  // a member of patches
  // One byte per cell (nbx, nby, nbz when made), 0x00 clear, 0xFF selected;
  // absent by default (selection_mask.hpp).
  std::optional<SelectionMask> mask;
  std::int32_t nb_blocks = 0;
  QUOR_ARRAY* parent = nullptr;  // the multi-block array that owns this block
  // Kept by the palette update between calls; absent by default.
  std::unique_ptr<SAMPLE> statistics;

  QUOR_ARRAY(const QUOR_ARRAY&) = delete;
  QUOR_ARRAY& operator=(const QUOR_ARRAY&) = delete;
  ~QUOR_ARRAY() override;

  // ---- Blocks ----------------------------------------------------------------
  // Block i (1-based) of a multi-block kind, as a complete single-block array;
  // nullptr outside the block storage and for every single-block kind.
  virtual QUOR_ARRAY* blocks(std::int32_t i) noexcept;
  const QUOR_ARRAY* blocks(std::int32_t i) const noexcept {
    return const_cast<QUOR_ARRAY*>(this)->blocks(i);
  }
  // Makes the block storage hold nb_blocks blocks, keeping the first ones;
  // nothing for single-block kinds.
  virtual void allocate_blocks_array();

  // ---- Files (headers: array_header_file.cpp) --------------------------------
  // Cleans and keeps the name, reads the header file that belongs to it, then
  // the values; empties the palette and the visible window. window and
  // reallocate go to read_data_array unchanged.
  virtual void read_file_array(std::string_view name, const HEADER_QUOR_ARRAY* window = nullptr,
                               std::optional<bool> reallocate = std::nullopt);
  // The same with the name taken as it stands (blanks around it removed).
  virtual void read_file_plain_array(std::string_view name);
  // Cleans and keeps the name, writes the header file, then the values. An
  // array larger than max_nbx by max_nby (positive limits) is written as
  // the QUOR_REAL_MB_2D that split_into_blocks_real_mb_2d makes of it: only
  // a QUOR_REAL_2D under a name that takes the header text file splits;
  // anything else beyond the limits is ArgumentError, nothing written.
  // With MaskFile::write, the mask file follows (write_mask_napbino_array
  // with name as received).
  virtual void write_file_array(std::string_view name, MaskFile mask = MaskFile::none,
                                std::optional<std::int32_t> max_nbx = std::nullopt,
                                std::optional<std::int32_t> max_nby = std::nullopt,
                                std::optional<bool> world = std::nullopt);
  // Finds and reads the header of filename: name.txt, name.hdr or the name
  // without extension + .hdr, an ".asc" grid's own lines, or a ".tif" through
  // gdal_translate. May change filename (see array_header_file.hpp).
  virtual void read_header_array();
  // Writes the header of filename: nothing for ".asc" and ".hdr" names, the
  // ESRI header for ".flt" and ".tif", else the header text file name.txt.
  // A QUOR_REAL_2D named ".tif" writes its ESRI header with the GeoTIFF's
  // temporary float grid instead (real_data_files.hpp).
  virtual void write_header_array(std::optional<bool> with_translation = std::nullopt);

  // ---- Values (each kind) ------------------------------------------------------
  // Sets the geometry from header, the kind code and value size, and makes
  // the values, all zero.
  virtual void init_array(const HEADER_QUOR_GENERIC& header) = 0;
  // Makes the values anew for the current sizes, all zero.
  virtual void allocate_data_array() = 0;
  // Every value zero; nothing when there are none.
  virtual void reset_data_array() = 0;
  // Reads the values from the data file in one transfer (one per block).
  virtual void read_data_array(const HEADER_QUOR_ARRAY* window = nullptr,
                               std::optional<bool> reallocate = std::nullopt) = 0;
  // Writes the values to the data file in one transfer (one per block).
  virtual void write_data_array() = 0;

  // ---- Geometry ----------------------------------------------------------------
  // Copies the geometry and nb_blocks of other, with its blocks' geometry.
  virtual void copy_header_array(const QUOR_ARRAY& other);
  // New translation; origins move so that world positions stay.
  virtual void set_translation_array(double tx, double ty, std::optional<double> tz = std::nullopt);
  // Geometry and nb_blocks from a header record; value_size 0, palette emptied.
  virtual void set_from_header_array(const HEADER_QUOR_GENERIC& header);
  virtual void set_header_values_array(std::int32_t type_code, std::int32_t nbx, std::int32_t nby,
                                       double dx, double dy, double origx, double origy,
                                       double translx, double transly,
                                       std::optional<std::int32_t> nb_blocks = std::nullopt,
                                       std::optional<HeaderAxisZ> z = std::nullopt);
  // Without block: the geometry, with one header per block. With block < 1:
  // the geometry without blocks; with a block number: that block's geometry;
  // above nb_blocks: the default header.
  virtual HEADER_QUOR_ARRAY get_header_array(
      std::optional<std::int32_t> block = std::nullopt) const;
  HEADER_QUOR_ARRAY get_header_with_blocks_array() const { return get_header_array(); }
  // Centre of cell (i, j); world adds the translation.
  virtual void get_xy_from_ij_array(std::int32_t i, std::int32_t j, double& x, double& y,
                                    bool world = false) const;
  void get_xy_from_ij_plain_array(std::int32_t i, std::int32_t j, double& x, double& y,
                                  bool world = false) const;
  // Cell of (x, y), not clamped; world first turns the caller's x and y into
  // local coordinates.
  virtual void get_ij_from_xy_array(double& x, double& y, std::int32_t& i, std::int32_t& j,
                                    bool world = false) const;
  // The grid that fits the points of an x y z file (xyz_import.cpp): cell
  // sizes the smallest spacings above 1e-8 from the first point (1e30 when
  // there is none), the points' extent with the points on cell centres.
  // Every other field is 0. The array is not looked at. A grid of more than
  // 100 cells per point (at least 1) is FileContentError naming the file and
  // the spacing: its spacing is not what the points mean.
  HEADER_QUOR_ARRAY header_from_xyz_file(std::string_view name) const;
  // Storage size in whole megabytes.
  virtual std::int64_t memory_size_mb_array() const;
  // Reads the header of the array's own file, then tells whether the first
  // vertex of polyline lies within the grid (bounds included, local
  // coordinates). A polyline without vertices is not within.
  virtual bool point_in_array_file(const VECTOR& polyline);

  // ---- Selection mask (selection_mask.cpp) -------------------------------------
  // Makes the mask when absent, max(nbx, 1) x max(nby, 1) x max(nbz, 1),
  // then clears every byte; an existing mask keeps its extents. A
  // multi-block array does this on each of its blocks instead.
  virtual void allocate_mask_array();
  // Without a source: the mask exists and is clear afterwards (on every
  // block of a multi-block array).
  virtual void init_mask_array();
  // With a source of any kind: without blocks, the mask becomes a copy of
  // the source's own mask, with its extents, or is released when the source
  // has none. With blocks, when the source has as many: each block's mask
  // becomes a copy of the source block's, or is released; with another
  // count nothing changes.
  virtual void init_mask_array(const QUOR_ARRAY& source);
  // Selects the cells whose centre lies inside the polygon (the even-odd
  // rule on the rows of its cut by the grid's centre lines, within 1e-8),
  // on the grid moved by the offsets; with intersect, the selection keeps
  // only the cells it held that lie inside (a mask made here is clear, so
  // nothing). A mask made on an earlier header keeps its extents: the cells
  // it shares with the grid. A multi-block array does this on each block,
  // the blocks' origins counted from its own (the offsets are not passed
  // on). Only the polygon's orientation changes: computed when 0
  // (mask_inside_vector.cpp).
  virtual void mask_inside_vector_array(VECTOR& polygon, std::optional<double> offset_x = {},
                                        std::optional<double> offset_y = {},
                                        bool intersect = false);
  // Selects the cells whose value satisfies condition.operator_code (1 >,
  // 2 <, 3 =, 4 >=, 5 <=, 6 /=) against the threshold of the kind's value
  // type, replacing the selection or, with intersect, narrowing it. Each kind
  // says what an absent intersect means (masks_by_condition.cpp).
  virtual void mask_by_condition(const FILTER_HEADER& condition,
                                 std::optional<bool> intersect = std::nullopt) = 0;

  // ---- Patches: named cell sets (patch_store.cpp) ---------------------------------
  // A patch lists cells as linear numbers (j - 1) nbx + i with the nbx of its
  // making (row_length). Patch numbers run from 1 to the count; a number
  // outside is ArgumentError. Cells a patch lists outside the grid (made on
  // another nbx) are skipped by every operation below.
  // Makes an empty set when absent; on a multi-block array, on each block.
  virtual void allocate_patches_array();
  // allocate_patches_array, then empties the set with this growth step.
  virtual void init_patches_array(std::int32_t growth_step = kSetGrowthStep);
  // Appends a patch holding cell (i, j), unnamed, and makes it current; the
  // set is made when absent. ArgumentError for a cell outside the grid.
  virtual void add_patch_array(std::int32_t i, std::int32_t j,
                               std::int32_t growth_step = kListGrowthStep);
  // Appends cell (i, j) to the current patch. ArgumentError for a cell
  // outside the grid or without a current patch.
  virtual void add_cell_to_patch_array(std::int32_t i, std::int32_t j);
  // The current patch's name: the text cleaned, cut at 50 characters.
  virtual void set_patch_name_array(std::string_view text);
  // Index extent of patch p; an empty one gives minima 2147483647 and
  // maxima -2147483648. The same on any number of threads.
  virtual void get_patch_extent(std::int32_t p, std::int32_t& min_i, std::int32_t& min_j,
                                std::int32_t& max_i, std::int32_t& max_j) const;
  // (min i, max i, min j, max j) of patch p; an empty one gives (nbx, 0, nby, 0).
  virtual std::array<std::int32_t, 4> patch_index_bounds_array(std::int32_t p) const;
  // Adds rings of side neighbours (left, right, lower, upper) to patch p,
  // breadth-first; with use_mask only selected cells join, and a cell
  // refused once stays out.
  virtual void grow_patch_array(std::int32_t p, std::int32_t rings, bool use_mask);
  // Removes the cells of patch p with a side neighbour outside it, pass
  // after pass; the edge of the grid does not count as outside.
  virtual void shrink_patch_array(std::int32_t p, std::int32_t passes);
  // The patches of other, cells and row lengths without names; an empty set
  // when other has none.
  virtual void copy_patches_array(const QUOR_ARRAY& other);
  // One zone per patch, named after it, holding the closed outlines of its
  // cells; outermost outlines clockwise with orientation true (the default),
  // counter-clockwise with false; world coordinates with add_translation.
  virtual std::unique_ptr<ZONES> patches_to_zones_array(bool add_translation = false,
                                                        bool orientation = true) const;
  // The set's patch count, 0 without a set.
  std::int32_t patch_count() const noexcept { return patches ? patches->count() : 0; }
  // Patch p; ArgumentError outside 1..patch_count().
  DYNAMIC_LIST_OF_INTEGER& patch(std::int32_t p);
  const DYNAMIC_LIST_OF_INTEGER& patch(std::int32_t p) const;

  // Replaces the patches by the regions of cells that condition.operator_code
  // picks (patches_by_condition.cpp); kinds without it leave them as they
  // are. use_mask true starts from the selected cells (every cell when
  // there is no mask).
  virtual void patches_by_condition(FILTER_HEADER& condition, bool use_mask);
  // One row per patch of the statistic condition.statistics_code over its
  // cells (patch_statistics.cpp); no table from kinds without it.
  virtual std::optional<PatchTable> summarise_patches(const FILTER_HEADER& condition,
                                                      bool use_mask);

  // ---- Release -------------------------------------------------------------------
  // Releases the values, the mask and the patches (a multi-block kind: its
  // blocks too); the header stays.
  virtual void free_data_array();

  // ---- Windows (sub_arrays.cpp) -----------------------------------------------
  // Index box (i1, i2, j1, j2) of the cells whose interior meets rectangle
  // (origx, origy its lower-left corner, dx and dy its width and height;
  // local coordinates), edges within 1e-6 (single precision) of a cell edge
  // taken on it. A rectangle reaching more than that beyond the grid writes
  // "sous-matrice en dehors de la matrice" to the console and leaves box as
  // it was.
  virtual void get_submatrix_indices_array(std::array<std::int32_t, 4>& box,
                                           const HEADER_QUOR_GENERIC& rectangle) const;
  // Window of grid's cells whose centres this array's extent covers (world
  // coordinates), clamped to grid; empty when they do not overlap. When this
  // array is coarser, the window starts on one of its cell edges.
  virtual INCLUDED_AREA get_included_area_array(const HEADER_QUOR_GENERIC& grid) const;
  // Takes a point and does nothing.
  virtual void empty_slot49_array(double x, double y) const noexcept;

  // ---- Display (array_painting.cpp) -------------------------------------------
  // Whether the window of this array that the view header covers, or the
  // display steps, differ from those of the last paint.
  bool view_changed_array() const;
  bool view_changed_ogl_item() override { return view_changed_array(); }

  // The global header becomes one cell spanning every block (blocks' origins
  // counted from the array's): origin its lower-left corner, dx and dy its
  // width and height, nbx = nby = 1, nbz = dz = origz = translz = 0. The
  // blocks are not moved. Nothing without blocks (sub_arrays.cpp).
  virtual void set_global_header_from_blocks_array();

  // ---- Mask file and patch numbers (multi_block_files.cpp, multi_block.cpp) ----
  // Writes the selection mask as raw bytes (0 clear, 255 selected, storage
  // order) to name (trailing blanks removed, "\\" opening as "/") +
  // ".napbino": the array's own mask, or each block's after the other.
  // Nothing is written, and no file touched, unless every mask is there.
  virtual void write_mask_napbino_array(std::string_view name) const;
  // result on this array's global grid (no blocks, type code 6) holding in
  // each cell the highest number of the patches listing it, else 0. Cells
  // outside the grid are skipped; no patches give all 0.
  virtual void patches_to_integer_array(QUOR_INTEGER_2D& result) const;
  // The patch-number array written whole as an array file under name
  // (cleaned): its header, then its values; never split, no mask file.
  virtual void write_patches_array(std::string_view name) const;

  // ---- Vertex values (vertex_values.cpp) ----------------------------------------
  // Each vertex of the polyline takes as z the value of the cell under its
  // x and y (local coordinates), 0 outside the grid, and becomes a
  // three-coordinate vertex. The two-dimensional single-block kinds fill;
  // the others do nothing.
  virtual void set_vector_z_from_array(VECTOR& polyline) const;

  // ---- Fills from zones (zone_fills.cpp) ----------------------------------------
  // Fills the array from the polygons of the zones; the real and logical
  // kinds say how. Other kinds do nothing.
  virtual void fill_from_zones_array(ZONES& zones, double shift_x = 0.0, double shift_y = 0.0,
                                     std::optional<float> value = std::nullopt,
                                     bool by_centres = true, bool exact = false,
                                     std::int8_t combine_mode = 1, bool own_value = false);

  // ---- Files in use ----------------------------------------------------------
  // The file the values are read from: filename without trailing blanks.
  std::string data_file_name() const;
  // Closes a GeoTIFF that reading its header left open.
  void release_raster() noexcept;

 protected:
  QUOR_ARRAY();

  // The data read makes the array its own kind, whatever code its header
  // gave: that code, and the header's third axis only for a kind with
  // layers. A 2-D kind keeps none: it does not write one, so it would read
  // back as another grid.
  void take_kind_code(std::int32_t code) noexcept;

  // Called by read_header_array for a ".tif" name: the raster stays open
  // for the values.
  void hold_raster(std::unique_ptr<GdalRaster> raster);
  // The raster held for filename, if any.
  const GdalRaster* raster() const noexcept;

  // The byte order of a float grid's values, as its header gave it.
  Endian float_grid_order_ = Endian::little;

 private:
  std::unique_ptr<GdalRaster> raster_;
};

// read_file_array on an array of any kind, without window or reallocate.
void read_file_whole_array(QUOR_ARRAY& array, std::string_view name);

// Sets the view header that painting and view_changed_array read, shared by
// every array of the process: its grid covers what the screen shows and its
// dx and dy are the width and height of one screen pixel (zeros until set).
void set_view_header_array(const HEADER_QUOR_GENERIC& view);
HEADER_QUOR_GENERIC view_header_array();

// A file name as an array keeps it: cut to 255 characters.
std::string array_file_name(std::string_view name);

}  // namespace vorozo
