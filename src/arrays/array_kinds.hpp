// The kinds of gridded array. A single-block kind keeps its values in one
// contiguous buffer in the raw file's order (column-major: x fastest, then y,
// then the layer; row 1 at the bottom), so a file is read or written in one
// transfer. A multi-block kind owns its blocks, each a complete single-block
// array with its own geometry (its origin measured from the global origin).
// QUOR_SYMMETRIC_2D keeps the lower triangle of a symmetric matrix, packed.
//
// The raw data stream of every kind is its values and nothing else,
// little-endian; logicals are 4-byte words, 0 false and -1 true (a word with
// its lowest bit set counts as true). Multi-block kinds write block after
// block. Reading needs at least the bytes the grid needs and ignores more.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "arrays/quor_array.hpp"
#include "core/grid.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorozo {

class DYNAMIC_LIST_OF_QUOR_ARRAY;
class DYNAMIC_LIST_OF_VERTEX;
class QUOR_INTEGER_2D;
class SORTED_LIST_OF_DOUBLE;
class TABULAR_VALUES;

// Values of one array: absent until made, then one contiguous buffer. Large
// buffers sit on 2 MB boundaries and ask for huge pages, so filling them
// takes few page faults.
template <class T>
class CellValues {
 public:
  static_assert(std::is_trivially_copyable_v<T>);

  bool allocated() const noexcept { return allocated_; }
  std::size_t size() const noexcept { return size_; }
  T* data() noexcept { return data_.get(); }
  const T* data() const noexcept { return data_.get(); }
  std::span<T> span() noexcept { return {data_.get(), size_}; }
  std::span<const T> span() const noexcept { return {data_.get(), size_}; }
  T& operator[](std::size_t k) noexcept { return data_.get()[k]; }
  const T& operator[](std::size_t k) const noexcept { return data_.get()[k]; }
  T* begin() noexcept { return data_.get(); }
  T* end() noexcept { return data_.get() + size_; }
  const T* begin() const noexcept { return data_.get(); }
  const T* end() const noexcept { return data_.get() + size_; }

  // Releases any values, then makes count zeros. Error when memory runs out.
  void allocate(std::size_t count) {
    allocate_uninitialised(count);
    zero();
  }
  // The same without zeroing, for values that are overwritten at once.
  void allocate_uninitialised(std::size_t count);
  // count values to be overwritten at once: the present ones when they are
  // count and fresh is false, else new ones, not zeroed.
  void prepare_for_overwrite(std::size_t count, bool fresh = false) {
    if (fresh || !allocated_ || size_ != count) allocate_uninitialised(count);
  }
  void release() noexcept {
    data_.reset();
    size_ = 0;
    allocated_ = false;
  }
  void zero() noexcept {
    if (size_ > 0) std::memset(static_cast<void*>(data_.get()), 0, size_ * sizeof(T));
  }

 private:
  struct Free {
    void operator()(T* p) const noexcept { std::free(p); }
  };
  std::unique_ptr<T, Free> data_;
  std::size_t size_ = 0;
  bool allocated_ = false;
};

// A kind with one buffer of nbx x nby (x nbz when Rank is 3) values of T.
template <class T, std::int32_t Code, int Rank = 2>
class SingleBlockArray : public QUOR_ARRAY {
 public:
  using value_type = T;
  static constexpr std::int32_t kind_code = Code;

  CellValues<T> values;

  // max(nbx, 0) * max(nby, 0) [* max(nbz, 0)], the number of values.
  std::size_t cell_count() const noexcept;
  // Value of cell (i, j) or (i, j, k), 1-based; no range check.
  T& value(std::int32_t i, std::int32_t j) noexcept { return values[offset(i, j)]; }
  const T& value(std::int32_t i, std::int32_t j) const noexcept { return values[offset(i, j)]; }
  T& value(std::int32_t i, std::int32_t j, std::int32_t k) noexcept {
    return values[offset(i, j, k)];
  }
  const T& value(std::int32_t i, std::int32_t j, std::int32_t k) const noexcept {
    return values[offset(i, j, k)];
  }

  void init_array(const HEADER_QUOR_GENERIC& header) override;
  void allocate_data_array() override;
  void reset_data_array() override;
  // The raw stream; window is for QUOR_REAL_2D only and ignored here.
  void read_data_array(const HEADER_QUOR_ARRAY* window = nullptr,
                       std::optional<bool> reallocate = std::nullopt) override;
  void write_data_array() override;
  void free_data_array() override;
  // Two-dimensional kinds: z from the cell's value (a logical gives 1 or 0);
  // the three-dimensional kind does nothing (vertex_values.cpp).
  void set_vector_z_from_array(VECTOR& polyline) const override;

 protected:
  SingleBlockArray() = default;

  // Step 2 and 3 of every read: values made when absent, when reallocate
  // asks for it, or when their count is no longer the grid's. Values made
  // here are not zeroed first: the read fills every one (and zeroes them if
  // it fails).
  void prepare_values_for_read(std::optional<bool> reallocate);
  void read_raw_stream();
  void write_raw_stream() const;
  // IoError naming the file when it holds fewer bytes than the grid's values
  // need; checked before the values are made, so a header announcing an
  // enormous grid over a short file fails without the allocation.
  void require_raw_bytes(const std::string& path) const;
  // ArgumentError naming the file when the values are fewer than the grid's
  // cells: the data file written would fall short of its header.
  void require_cell_values(const std::string& path) const;

 private:
  std::size_t offset(std::int32_t i, std::int32_t j) const noexcept {
    return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nbx) +
           static_cast<std::size_t>(i - 1);
  }
  std::size_t offset(std::int32_t i, std::int32_t j, std::int32_t k) const noexcept {
    return (static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(nby) +
            static_cast<std::size_t>(j - 1)) *
               static_cast<std::size_t>(nbx) +
           static_cast<std::size_t>(i - 1);
  }
};

// ---- Single-block kinds ------------------------------------------------------------

// How import_xyz_real_2d combines the points that fall into one cell.
inline constexpr std::int32_t xyz_last_value = 20;
inline constexpr std::int32_t xyz_average = 1;
inline constexpr std::int32_t xyz_maximum = 4;
inline constexpr std::int32_t xyz_minimum = 3;

class QUOR_REAL_2D : public SingleBlockArray<float, type_code_real_2d> {
 public:
  float nodata = 0.0f;  // the no-data value given to a written GeoTIFF

  QUOR_REAL_2D() = default;

  void init_real_2d(const HEADER_QUOR_GENERIC& header) { init_array(header); }
  void allocate_data_real_2d() { allocate_data_array(); }
  void reset_data_real_2d() { reset_data_array(); }
  // The values in the form of the file's extension (real_data_files.hpp).
  void read_data_real_2d(const HEADER_QUOR_ARRAY* window = nullptr,
                         std::optional<bool> reallocate = std::nullopt);
  void write_data_real_2d();
  // Writes the values of window into this array's data file (created when
  // absent, never emptied) at the cells of this grid that window covers
  // (get_included_area_array): one positioned write per covered row, each
  // cell taking the value of the window cell under its centre. The file is
  // the raw stream, or a float grid for a ".flt" name; Error for the text
  // forms and ".tif", and when window has no values.
  void write_part_real_2d(const QUOR_REAL_2D& window);
  // For a ".tif" name nothing is written here: the ESRI header goes with the
  // GeoTIFF's temporary float grid (with the translation when asked), so a
  // file of the same stem and ".hdr" is never touched. Other names as for
  // every kind.
  void write_header_array(std::optional<bool> with_translation = std::nullopt) override;

  // Drops the points of an x y z file (world coordinates) into the cells
  // holding them (xyz_import.cpp); points outside are skipped. An array
  // without a grid first takes header_from_xyz_file's, all cells 0.
  // xyz_last_value: the last point of a cell in file order; xyz_average:
  // (the cell's starting value + the points' z) / the number of points;
  // xyz_maximum / xyz_minimum: the extreme z, a cell left at -99999 / 99999
  // ending at 0. Another code changes nothing. FileContentError naming the
  // file and line for a line that is not three numbers.
  void import_xyz_real_2d(std::string_view name, std::int32_t operator_code = xyz_last_value);

  // Takes a point (x, y) and does nothing: no value is delivered.
  void interpolate_value_at_xy_real_2d(double x, double y) const noexcept;

  // ---- Selection (masks_by_condition.cpp, selection_mask.cpp, selection_growth.cpp) --
  // Compares with real_threshold. An absent intersect takes the flag that
  // the last call giving one stored, shared by every QUOR_REAL_2D and
  // QUOR_REAL_MB_2D of the process (false at start). Intersecting on an
  // array without a mask starts from every cell selected.
  void mask_by_condition_real_2d(const FILTER_HEADER& condition,
                                 std::optional<bool> intersect = std::nullopt);
  void mask_by_condition(const FILTER_HEADER& condition,
                         std::optional<bool> intersect = std::nullopt) override {
    mask_by_condition_real_2d(condition, intersect);
  }
  // Selected cells get fill_value (1 when absent) and the others 0; a
  // fill_value of exactly -99999 keeps the selected values and zeroes the
  // others. Without a mask every cell counts as selected. Only cells that
  // both the mask and the values hold are written; the mask is not changed.
  void mask_to_values_real_2d(std::optional<float> fill_value = std::nullopt);
  // Adds the cells under the points (local coordinates) to the selection,
  // making the mask when absent; points outside the grid are skipped.
  void mask_cells_under_vertices_real_2d(const DYNAMIC_LIST_OF_VERTEX& points);
  // filter.int_threshold passes grow (> 0) or shrink (< 0) the selection by
  // one ring of filter.offsets each, neighbours clamped to the grid. Values
  // follow filter.fill_mode: 1, a joining cell gets the mean of its
  // selected neighbours; 18, a joining cell gets filter.real_threshold; 17,
  // a leaving cell gets it. Nothing without a mask; ArgumentError for a
  // three-dimensional stencil.
  void grow_or_shrink_mask_real_2d(const FILTER_HEADER& filter);
  void free_data_real_2d() { free_data_array(); }

  // ---- Polygons on cells (cell_coverage.hpp) -----------------------------------
  // Writes into every cell how much of it the closed, used polygon covers
  // (nothing at all for another polygon), on the grid moved by the shifts:
  // by_centres, the cell area A where the centre lies inside; exact, the
  // covered area in the cells the boundary touches; both, the covered area
  // everywhere. A fill_value scales exact areas to fill_value * area / A,
  // or replaces the centre marks. reset first zeroes every value. Only the
  // polygon's orientation changes (computed when 0). ArgumentError when the
  // array has fewer values than cells.
  void cell_fractions_inside_vector_real_2d(VECTOR& polygon, double shift_x = 0.0,
                                            double shift_y = 0.0,
                                            std::optional<float> fill_value = std::nullopt,
                                            bool by_centres = true, bool exact = false,
                                            bool reset = true);
  // A new array on this grid holding the covered fraction (0 to 1) of each
  // cell (both measures).
  std::unique_ptr<QUOR_REAL_2D> vector_fraction_array_real_2d(VECTOR& polygon) const;
  // ---- Patches (patches_by_condition.cpp, patch_store.cpp, patch_statistics.cpp) --
  // Codes 1-8 and 10-15 on real_threshold; code 8 gives steepest-descent
  // catchments, 10 and 13 one named patch per value class, 12 one per
  // connected area of a class, 11 the regions of seed_cells (its stencil
  // becomes the four side neighbours), 14 the areas the mask leaves out, 15
  // every equal-value area. Under codes 10 and 13 a class count above the
  // cells and above 65536 is ArgumentError: most of its patches would stay
  // empty, and there may be more than memory holds.
  void patches_by_condition_real_2d(FILTER_HEADER& condition, bool use_mask);
  void patches_by_condition(FILTER_HEADER& condition, bool use_mask) override {
    patches_by_condition_real_2d(condition, use_mask);
  }
  // Statistics codes 1 (mean), 2 (sum), 3 (min), 4 (max), 5 (sum, count),
  // 10 (mean centre), 21 (keep the largest patch: the values of the others'
  // cells become 0) and 22 (n, m, min, mean, max, variance); another code
  // gives no table. use_mask counts the selected cells only.
  std::optional<PatchTable> summarise_patches_real_2d(const FILTER_HEADER& condition,
                                                      bool use_mask);
  std::optional<PatchTable> summarise_patches(const FILTER_HEADER& condition,
                                              bool use_mask) override {
    return summarise_patches_real_2d(condition, use_mask);
  }
  // Selects the cells of the listed patches (decoded with each patch's own
  // row length) in layer 1, all else clear; invert complements every byte.
  void mask_from_patches_real_2d(std::span<const std::int32_t> patch_numbers, bool invert);
  // Refills the patches that filter picks (on the selection) whose area is
  // below 10000 from the known cells around them, ring by ring, until none
  // is left or nothing changes; fill_mode 1 takes the mean of the known
  // neighbours. Gives the array a mask with every cell selected when it has
  // none.
  void fill_small_patches_real_2d(FILTER_HEADER& filter);

  // ---- Fills from zones (zone_fills.cpp) -----------------------------------------
  // Each used polygon of each used zone, in order, covers (as
  // cell_fractions_inside_vector_real_2d, with value, or with the polygon's
  // own value when own_value; value defaults to dx * dy) a sub-array cut
  // under its box, the box clipped to the grid shrunk by 1e-6; combined
  // into the array cell by cell s into a: 0, a + s; 1, the zone's first
  // polygon a + s, later ones (holes) a - s but not below 0; 2, a + value
  // - s; 3, as 2 from each zone's second polygon (zones with one skipped);
  // 4, s where s is not 0. Other modes change nothing. A polygon that is
  // not closed is passed over. The shifts move the grid of the coverage
  // only.
  void fill_from_zones_real_2d(ZONES& zones, double shift_x = 0.0, double shift_y = 0.0,
                               std::optional<float> value = std::nullopt, bool by_centres = true,
                               bool exact = false, std::int8_t combine_mode = 1,
                               bool own_value = false);
  void fill_from_zones_array(ZONES& zones, double shift_x = 0.0, double shift_y = 0.0,
                             std::optional<float> value = std::nullopt, bool by_centres = true,
                             bool exact = false, std::int8_t combine_mode = 1,
                             bool own_value = false) override {
    fill_from_zones_real_2d(zones, shift_x, shift_y, value, by_centres, exact, combine_mode,
                            own_value);
  }
  // The same over the polygons of each zone's vectors with values.
  void fill_from_zones_with_options_real_2d(ZONES& zones, double shift_x = 0.0,
                                            double shift_y = 0.0,
                                            std::optional<float> value = std::nullopt,
                                            bool by_centres = true, bool exact = false,
                                            std::int8_t combine_mode = 1, bool own_value = false);
  // Over the selected cells (every cell selected in a mask made here when
  // there is none) that the polygon covers, weighted by the covered area:
  // statistic 1 the mean (NaN when no cell counts), 3 the least value
  // (largest float when none), 4 the greatest (its negative when none);
  // any other 0. Accumulated in single precision, column by column.
  float statistic_in_vector_real_2d(VECTOR& polygon, double shift_x = 0.0, double shift_y = 0.0,
                                    std::int32_t statistic = 1);

  // ---- Polylines on cells (polylines_on_cells.cpp) -------------------------------
  // The elevations of the polyline (densified to half the smaller cell
  // size, in the plane) go into the cells whose centre lies within that
  // distance of it: each takes the elevation at the foot of its centre on
  // the nearest segment. Other cells keep their values.
  void imprint_vector_real_2d(const VECTOR& polyline);
  // imprint_vector_real_2d for every used polyline of the zone, in order.
  void imprint_zone_real_2d(const ZONE& zone);
  // imprint_zone_real_2d for every used zone, in order.
  void imprint_zones_real_2d(const ZONES& zones);
  // Each selected cell (each cell without use_mask, or without a mask), by
  // columns: a new zone of one square polygon with values (world
  // coordinates adding the translation) whose values receive the attribute
  // named attribute: the cell's value as text with decimals decimals, type
  // "N", length decimals. With reuse_polygons the k-th zone's first polygon
  // with values receives it instead; ArgumentError, nothing changed, when
  // the zones are fewer than the cells or one has no polygon with values.
  void cells_to_square_zones_real_2d(ZONES& zones, std::string_view attribute, bool use_mask,
                                     bool world_coordinates, bool reuse_polygons,
                                     std::int16_t decimals) const;
  // Reads the values again from the array's file, then tells whether a
  // cell that the polygon covers, even in part, holds another value than v
  // (NaN counts as another).
  bool other_value_in_polygon_real_2d(VECTOR& polygon, float v);

  // ---- Conversions (array_conversions.hpp) --------------------------------------
  // This array on source's grid, each value converted: integers as fixed
  // point in units of 10^-exponent. Sources: QUOR_INTEGER_2D,
  // QUOR_DOUBLE_2D, QUOR_INTEGER8_2D; any other kind leaves zeros.
  void copy_to_kind_real_2d(std::int32_t exponent, const QUOR_ARRAY& source);
  // Code 1 mirrors the rows (top for bottom), code 2 the columns; any other
  // code, or an array without values, changes nothing.
  void transform_values_real_2d(std::int32_t code);

  // ---- Windows (sub_arrays.hpp) ----------------------------------------------------
  // A new array holding the cells under rectangle (local coordinates) with
  // their selection, in this array's local frame: type code, value size and
  // translation left at 0. Every cell is selected when this array has no
  // mask. A rectangle outside the grid gives an empty array (0 x 0).
  std::unique_ptr<QUOR_REAL_2D> extract_subarray_real_2d(
      const HEADER_QUOR_GENERIC& rectangle) const;
  // When dx and dy are this array's: target set up on the cells between the
  // corner points (x1, y1) and (x2, y2), clipped to the grid, with their
  // values (its mask untouched); x1, y1 become the lower-left corner of the
  // first cell and x2, y2 the centre of the last. Otherwise nothing happens.
  void crop_window_real_2d(QUOR_REAL_2D& target, double& x1, double& x2, double& y1, double& y2,
                           double dx, double dy) const;
  // Exchanges the axes: values, the mask's first layer (a mask that changes
  // shape is made anew, its other layers clear), counts, spacings, origins
  // and translations.
  void transpose_real_2d();

  // ---- Aggregation and resampling (aggregation.hpp, resampling.hpp) ----------------
  // Condenses the selected cells under the target's first cell (origx, origy,
  // dx, dy; local coordinates) by method->operator_code (1 when absent;
  // int_threshold is method 6's count) into result and, for methods 7, 8
  // and 9, table (left in its default state when no table is built). The
  // border methods 8, 9, 16 and 19 need orientation: 1 or 2 read the window
  // with x and y exchanged. The array and the target are never changed, so
  // concurrent calls may share them. ArgumentError, before anything is
  // written, for a border method without orientation (after its console
  // line), method 6 with a count below 1, cell sizes not above 0, or values
  // fewer than cells.
  void aggregate_values_real_2d(const HEADER_QUOR_GENERIC& target,
                                const FILTER_HEADER* method = nullptr, float* result = nullptr,
                                TABULAR_VALUES* table = nullptr,
                                std::optional<std::uint8_t> orientation = std::nullopt) const;
  // Every cell of this array (its values made when absent) from the source
  // cells it covers: the aggregation operation->operator_code (0 when
  // absent) of the source window over the cell, or per cell the code of
  // classification. Results add to the values; a window without a usable
  // cell writes -999999 and clears the cell in the mask, which is otherwise
  // made fully selected. A source that does not cover this grid is enlarged
  // in place with zero, unselected cells. Every code is checked first:
  // code 12 without a classification, a classification of another size than
  // this grid, or a border code, write their console line and throw
  // ArgumentError with both arrays unchanged.
  void fill_array_from_array_real_2D(QUOR_REAL_2D& source, const FILTER_HEADER* operation = nullptr,
                                     const QUOR_INTEGER_2D* classification = nullptr);
  // resample_onto_grid (resampling.hpp) onto this array; absolute true when
  // absent.
  void rebin_array_real_2d(QUOR_ARRAY& source, std::optional<double> dx = std::nullopt,
                           std::optional<double> dy = std::nullopt,
                           std::optional<bool> absolute = std::nullopt);

  void read_data_array(const HEADER_QUOR_ARRAY* window = nullptr,
                       std::optional<bool> reallocate = std::nullopt) override {
    read_data_real_2d(window, reallocate);
  }
  void write_data_array() override { write_data_real_2d(); }

  // ---- Palette, pictures and painting (array_palette.cpp, array_pictures.cpp,
  // array_painting.cpp) ------------------------------------------------------------
  // Places the palette's sixteen stops so that each of the fifteen intervals
  // holds about as many selected cells (500 classes between the smallest and
  // the largest selected value). Without a mask, or with force_filter, the
  // cells holding null_value are unselected first (mask_by_condition, its
  // remembered intersect). An array of four cells gets the four-stop
  // palette. Only the cells of window count, one in view_step_x by
  // view_step_y with use_display_step (steps below 1 count as 1); no
  // selected cell leaves every stop at 0. ArgumentError for a window
  // reaching outside the grid.
  void update_palette_real_2d(float null_value, std::optional<INCLUDED_AREA> window = std::nullopt,
                              bool force_filter = false, bool use_display_step = false);
  // The distinct values of the selected cells (every cell without a mask),
  // ascending, in list, emptied first.
  void values_to_sorted_list_real_2d(SORTED_LIST_OF_DOUBLE& list) const;
  // N.ppm, N the cleaned name (filename when absent): each cell a square of
  // scale pixels in its palette colour after update_palette_real_2d(0),
  // unselected cells white, row nby at the top. ArgumentError for a scale
  // below 1, before any file is written.
  void write_ppm_real_2d(std::optional<std::string_view> name = std::nullopt,
                         std::int32_t scale = 1);
  // N.png, made by the image tool from N.ppm, which is removed once the PNG
  // exists. IoError quoting the tool when it fails; the PPM is kept then.
  void write_png_real_2d(std::optional<std::string_view> name = std::nullopt,
                         std::int32_t scale = 1);
  // N.format through the PPM, as write_png_real_2d. With georeference
  // (format "jpg", "tif", "png" or "gif" only, else ArgumentError before any
  // file is written): the world file and N.prj beside it, and the picture
  // remade by gdal_translate with EPSG 31370 (LZW for "tif"), replacing
  // N.format only once it is complete.
  void write_image_georef_real_2d(std::string_view format,
                                  std::optional<std::string_view> name = std::nullopt,
                                  std::int32_t scale = 1, bool georeference = false);
  // Paints the cells of the window that the view header covers, one quad for
  // view_step_x by view_step_y cells, at height value x vertical_scale, in
  // the palette's colours or lit; nothing without a current context.
  void paint_real_2d(const DrawingOptions& options);
  void draw_ogl_item(const DrawingOptions& options) override { paint_real_2d(options); }

 private:
  // Set by write_header_array for a ".tif" name: the translation goes into
  // the GeoTIFF's corner; used and dropped by write_data_real_2d.
  std::optional<bool> geotiff_with_translation_;
  // Reads the cells of the file under window (read_data_real_2d).
  void read_window_real_2d(const HEADER_QUOR_ARRAY& window);
  void write_geotiff_real_2d();
};

class QUOR_DOUBLE_2D : public SingleBlockArray<double, type_code_double_2d> {
 public:
  QUOR_DOUBLE_2D() = default;
  void init_double_2d(const HEADER_QUOR_GENERIC& header) { init_array(header); }
  void allocate_data_double_2d() { allocate_data_array(); }
  void reset_data_double_2d() { reset_data_array(); }
  void read_data_double_2d(const HEADER_QUOR_ARRAY* window = nullptr,
                           std::optional<bool> reallocate = std::nullopt) {
    read_data_array(window, reallocate);
  }
  void write_data_double_2d() { write_data_array(); }
  void free_data_double_2d() { free_data_array(); }
  // Compares with double_threshold; combine (false when absent) narrows
  // the selection instead of replacing it, and on an array without a mask
  // leaves it made and clear.
  void mask_by_condition_double_2d(const FILTER_HEADER& condition,
                                   std::optional<bool> combine = std::nullopt);
  void mask_by_condition(const FILTER_HEADER& condition,
                         std::optional<bool> combine = std::nullopt) override {
    mask_by_condition_double_2d(condition, combine);
  }
  // Codes 1-7 on double_threshold; code 8 grows regions uphill from pits.
  void patches_by_condition_double_2d(FILTER_HEADER& condition, bool use_mask);
  void patches_by_condition(FILTER_HEADER& condition, bool use_mask) override {
    patches_by_condition_double_2d(condition, use_mask);
  }
  // This array on source's grid, each value converted, integers divided by
  // 10^exponent. Sources: QUOR_INTEGER_2D, QUOR_REAL_2D, QUOR_INTEGER8_2D.
  void copy_to_kind_double_2d(std::int32_t exponent, const QUOR_ARRAY& source);
  // resample_onto_grid (resampling.hpp) onto this array: block means kept in
  // 8 bytes, copied and windowed values widened.
  void rebin_array_double_2d(QUOR_ARRAY& source, std::optional<double> dx = std::nullopt,
                             std::optional<double> dy = std::nullopt,
                             std::optional<bool> absolute = std::nullopt);
};

class QUOR_INTEGER_2D : public SingleBlockArray<std::int32_t, type_code_integer_2d> {
 public:
  QUOR_INTEGER_2D() = default;
  void init_integer_2d(const HEADER_QUOR_GENERIC& header) { init_array(header); }
  void allocate_data_integer_2d() { allocate_data_array(); }
  void reset_data_integer_2d() { reset_data_array(); }
  void read_data_integer_2d(const HEADER_QUOR_ARRAY* window = nullptr,
                            std::optional<bool> reallocate = std::nullopt) {
    read_data_array(window, reallocate);
  }
  void write_data_integer_2d() { write_data_array(); }
  void free_data_integer_2d() { free_data_array(); }
  // Takes nothing and does nothing.
  void reserved_integer_2d() const noexcept {}
  // As mask_by_condition_double_2d, with int_threshold, signed.
  void mask_by_condition_integer_2d(const FILTER_HEADER& condition,
                                    std::optional<bool> combine = std::nullopt);
  void mask_by_condition(const FILTER_HEADER& condition,
                         std::optional<bool> combine = std::nullopt) override {
    mask_by_condition_integer_2d(condition, combine);
  }
  // A picture brought in through the image tool, one cell per pixel holding
  // red + 256 green + 65536 blue, the picture's top row as row nby
  // (picture_import.cpp). The picture is base + extension: without a name,
  // filename + (extension or ".jpg"); a name without extension, split at its
  // last "."; both, joined. With a frame (its dx and dy the picture's width
  // and height, its origin the lower-left corner) the cells fill it;
  // without, cells of 1 from (0, 0), or for ".jpg" and ".jpeg" (any case)
  // the world file base + ".jgw" when it exists. Only nbx, nby, the values,
  // dx, dy, origx and origy change. IoError quoting the tool when it cannot
  // read the picture; FileContentError naming the picture for what the tool
  // gave that is not an 8-bit binary PPM of its size.
  void import_image_integer_2d(std::optional<std::string_view> name = std::nullopt,
                               std::optional<std::string_view> extension = std::nullopt,
                               const HEADER_QUOR_GENERIC* frame = nullptr);
  // Paints every selected cell flat, in the colour its value packs (red in
  // the lowest byte); nothing without a current context.
  void paint_integer_2d();
  void draw_ogl_item(const DrawingOptions&) override { paint_integer_2d(); }
  // Codes 1-8 as for QUOR_DOUBLE_2D, on int_threshold; code 13 puts the
  // cells of value class k (width int_threshold, from the smallest value
  // plus the offset class_integer) in patch k, without names; the class
  // count is bounded as for QUOR_REAL_2D.
  void patches_by_condition_integer_2d(FILTER_HEADER& condition, bool use_mask);
  void patches_by_condition(FILTER_HEADER& condition, bool use_mask) override {
    patches_by_condition_integer_2d(condition, use_mask);
  }
};

class QUOR_INTEGER8_2D : public SingleBlockArray<std::int64_t, type_code_integer8_2d> {
 public:
  QUOR_INTEGER8_2D() = default;
  void init_integer8_2d(const HEADER_QUOR_GENERIC& header) { init_array(header); }
  void allocate_data_integer8_2d() { allocate_data_array(); }
  void reset_data_integer8_2d() { reset_data_array(); }
  void read_data_integer8_2d(const HEADER_QUOR_ARRAY* window = nullptr,
                             std::optional<bool> reallocate = std::nullopt) {
    read_data_array(window, reallocate);
  }
  void write_data_integer8_2d() { write_data_array(); }
  void free_data_integer8_2d() { free_data_array(); }
  // Compares with int8_threshold, signed. An absent intersect takes this
  // kind's own remembered flag, as for QUOR_REAL_2D; intersecting on an
  // array without a mask leaves it made and clear.
  void mask_by_condition_integer8_2d(const FILTER_HEADER& condition,
                                     std::optional<bool> intersect = std::nullopt);
  void mask_by_condition(const FILTER_HEADER& condition,
                         std::optional<bool> intersect = std::nullopt) override {
    mask_by_condition_integer8_2d(condition, intersect);
  }
  // As QUOR_DOUBLE_2D, on int8_threshold.
  void patches_by_condition_integer8_2d(FILTER_HEADER& condition, bool use_mask);
  void patches_by_condition(FILTER_HEADER& condition, bool use_mask) override {
    patches_by_condition_integer8_2d(condition, use_mask);
  }
  // This array on source's grid, values in units of 10^-exponent: integers
  // times 10^exponent; reals rounded at 10^-decimals first. Sources:
  // QUOR_INTEGER_2D, QUOR_DOUBLE_2D, QUOR_REAL_2D.
  void copy_to_kind_integer8_2d(std::int32_t decimals, std::int32_t exponent,
                                const QUOR_ARRAY& source);
};

// The words of 4-byte logicals.
inline constexpr std::int32_t logical4_true = -1;
inline constexpr std::int32_t logical4_false = 0;

class QUOR_LOGICAL4_2D : public SingleBlockArray<std::int32_t, type_code_logical4_2d> {
 public:
  QUOR_LOGICAL4_2D() = default;
  void init_logical4_2d(const HEADER_QUOR_GENERIC& header) { init_array(header); }
  void allocate_data_logical4_2d() { allocate_data_array(); }
  void reset_data_logical4_2d() { reset_data_array(); }
  void read_data_logical4_2d(const HEADER_QUOR_ARRAY* window = nullptr,
                             std::optional<bool> reallocate = std::nullopt) {
    read_data_array(window, reallocate);
  }
  void write_data_logical4_2d() { write_data_array(); }
  void free_data_logical4_2d() { free_data_array(); }
  // As mask_by_condition_double_2d, comparing the words as signed integers
  // with int_threshold made a logical by its lowest bit (-1 or 0): true
  // orders below false.
  void mask_by_condition_logical4_2d(const FILTER_HEADER& condition,
                                     std::optional<bool> combine = std::nullopt);
  void mask_by_condition(const FILTER_HEADER& condition,
                         std::optional<bool> combine = std::nullopt) override {
    mask_by_condition_logical4_2d(condition, combine);
  }
  // grow_or_shrink_mask_real_2d on the true cells (lowest bit set) instead
  // of the selection: joining cells become -1, leaving ones 0; no fill mode,
  // the mask is not used.
  void grow_or_shrink_logical4_2d(const FILTER_HEADER& filter);
  // A new array holding the cells under rectangle with their values and,
  // when this array has one, the first layer of their mask; type code,
  // value size and translation 0. A rectangle outside the grid gives an
  // empty array (0 x 0) after the message of get_submatrix_indices_array.
  std::unique_ptr<QUOR_LOGICAL4_2D> subarray_logical4_2d(
      const HEADER_QUOR_GENERIC& rectangle) const;
  // Every cell false, then true (-1) where its centre lies inside the
  // closed, used polygon (within 1e-8) on the grid moved by the shifts;
  // nothing for another polygon.
  void fill_from_vector_logical4_2d(VECTOR& polygon, double shift_x = 0.0, double shift_y = 0.0);
  // Each used closed polygon of every zone (used or not), in order, marks a
  // sub-array under its box (as the real fill's); combine_mode 0 ORs the
  // marks in, 1 ORs in a zone's first polygon and clears the cells of later
  // ones (holes). Other modes change nothing.
  void fill_from_zones_logical4_2d(ZONES& zones, double shift_x = 0.0, double shift_y = 0.0,
                                   std::int8_t combine_mode = 1);
  void fill_from_zones_array(ZONES& zones, double shift_x = 0.0, double shift_y = 0.0,
                             std::optional<float> = std::nullopt, bool = true, bool = false,
                             std::int8_t combine_mode = 1, bool = false) override {
    fill_from_zones_logical4_2d(zones, shift_x, shift_y, combine_mode);
  }

  // A word counts as true when its lowest bit is set.
  bool is_true(std::int32_t i, std::int32_t j) const noexcept { return (value(i, j) & 1) != 0; }
  void set_logical(std::int32_t i, std::int32_t j, bool v) noexcept {
    value(i, j) = v ? logical4_true : logical4_false;
  }
};

class QUOR_REAL_3D : public SingleBlockArray<float, type_code_real_3d, 3> {
 public:
  QUOR_REAL_3D() = default;
  void init_real_3d(const HEADER_QUOR_GENERIC& header) { init_array(header); }
  void allocate_data_real_3d() { allocate_data_array(); }
  void reset_data_real_3d() { reset_data_array(); }
  void read_data_real_3d(const HEADER_QUOR_ARRAY* window = nullptr,
                         std::optional<bool> reallocate = std::nullopt) {
    read_data_array(window, reallocate);
  }
  void write_data_real_3d() { write_data_array(); }
  void free_data_real_3d() { free_data_array(); }
  // As mask_by_condition_double_2d, with real_threshold, over every layer.
  void mask_by_condition_real_3d(const FILTER_HEADER& condition,
                                 std::optional<bool> combine = std::nullopt);
  void mask_by_condition(const FILTER_HEADER& condition,
                         std::optional<bool> combine = std::nullopt) override {
    mask_by_condition_real_3d(condition, combine);
  }
};

// ---- Multi-block kinds -------------------------------------------------------------

// Blocks of kind Block, owned; blocks(i) is block i of that storage.
template <class Block, std::int32_t Code, std::int32_t BlockCode>
class MultiBlockArray : public QUOR_ARRAY {
 public:
  using block_type = Block;
  static constexpr std::int32_t kind_code = Code;

  QUOR_ARRAY* blocks(std::int32_t i) noexcept override {
    return (i >= 1 && static_cast<std::size_t>(i) <= storage_.size()) ? storage_[i - 1].get()
                                                                      : nullptr;
  }
  using QUOR_ARRAY::blocks;
  // Block i (1-based) in its own kind; nullptr outside the storage.
  Block* block(std::int32_t i) noexcept { return static_cast<Block*>(blocks(i)); }
  const Block* block(std::int32_t i) const noexcept {
    return static_cast<const Block*>(QUOR_ARRAY::blocks(i));
  }
  std::int32_t block_storage_size() const noexcept {
    return static_cast<std::int32_t>(storage_.size());
  }

  // The storage gets max(nb_blocks, 0) blocks: the first ones are kept with
  // everything they hold, new ones start in their default state.
  void allocate_blocks_array() override;
  // Global geometry and nb_blocks from header; then, when header is a
  // HEADER_QUOR_ARRAY with block headers, one block per header with its
  // values made.
  void init_array(const HEADER_QUOR_GENERIC& header) override;
  void allocate_data_array() override;
  void reset_data_array() override;
  void read_data_array(const HEADER_QUOR_ARRAY* window = nullptr,
                       std::optional<bool> reallocate = std::nullopt) override;
  void write_data_array() override;
  void free_data_array() override;

 protected:
  MultiBlockArray() = default;
  std::vector<std::unique_ptr<Block>> storage_;

 private:
  // The blocks the loops over 1..nb_blocks reach.
  std::int32_t reachable_blocks() const noexcept {
    return std::min(nb_blocks, block_storage_size());
  }
};

class QUOR_REAL_MB_2D
    : public MultiBlockArray<QUOR_REAL_2D, type_code_real_mb_2d, type_code_real_2d> {
 public:
  QUOR_REAL_MB_2D() = default;
  std::vector<std::unique_ptr<QUOR_REAL_2D>>& real_blocks() noexcept { return storage_; }
  const std::vector<std::unique_ptr<QUOR_REAL_2D>>& real_blocks() const noexcept {
    return storage_;
  }

  // After the blocks, a global header with no cells is made the bounding box
  // of the blocks (set_global_header_from_blocks_array).
  void init_array(const HEADER_QUOR_GENERIC& header) override;
  void init_real_mb_2d(const HEADER_QUOR_GENERIC& header) { init_array(header); }
  void allocate_blocks_real_mb_2d() { allocate_blocks_array(); }
  void allocate_data_real_mb_2d() { allocate_data_array(); }
  void reset_data_real_mb_2d() { reset_data_array(); }
  void read_data_real_mb_2d(const HEADER_QUOR_ARRAY* window = nullptr,
                            std::optional<bool> reallocate = std::nullopt) {
    read_data_array(window, reallocate);
  }
  void write_data_real_mb_2d() { write_data_array(); }
  void free_data_real_mb_2d() { free_data_array(); }
  // mask_by_condition_real_2d on each block, intersect passed as received;
  // the array's own mask is not touched.
  void mask_by_condition_real_mb_2d(const FILTER_HEADER& condition,
                                    std::optional<bool> intersect = std::nullopt);
  void mask_by_condition(const FILTER_HEADER& condition,
                         std::optional<bool> intersect = std::nullopt) override {
    mask_by_condition_real_mb_2d(condition, intersect);
  }
  // mask_to_values_real_2d on each block.
  void mask_to_values_real_mb_2d(std::optional<float> fill_value = std::nullopt);
  // patches_by_condition_real_2d on each block, into the block's patches.
  void patches_by_condition_real_mb_2d(FILTER_HEADER& condition, bool use_mask);
  void patches_by_condition(FILTER_HEADER& condition, bool use_mask) override {
    patches_by_condition_real_mb_2d(condition, use_mask);
  }

  // ---- Blocks from other arrays and from files (multi_block.cpp,
  // multi_block_files.cpp) --------------------------------------------------------
  // With as many blocks as other, at least one: each block's mask becomes a
  // copy of other's block mask, or is released when that has none. With
  // another count nothing changes.
  void copy_block_masks_real_mb_2d(const QUOR_REAL_MB_2D& other);
  // Rebuilds the array with one block per collected array: every array of
  // arrays, then for each used element of list a QUOR_REAL_2D itself or
  // each block of a QUOR_REAL_MB_2D (other kinds skipped). The translation
  // becomes the lower-left corner of the union of the QUOR_REAL_2D's world
  // extents and the global cell (nbx = nby = 1) that union; each
  // QUOR_REAL_2D gives a block with its values, mask and world position
  // (origin measured from the translation, no translation of its own); an
  // array of another kind gives a default block. Collecting nothing leaves
  // no blocks and a zero global header. The sources are only read.
  void merge_arrays_real_mb_2d(std::span<const QUOR_ARRAY* const> arrays = {},
                               const DYNAMIC_LIST_OF_QUOR_ARRAY* list = nullptr);
  // Replaces the blocks by source cut into tiles of at most max_nbx x
  // max_nby cells, numbered along x first, each holding its source cells'
  // values (no mask, no patches). The global origin and translation are the
  // source's, block origins count from that origin, and each block's
  // translation is the global translation plus the global origin; the
  // global header is then the blocks' bounding cell. A source of another
  // kind than QUOR_REAL_2D changes nothing. ArgumentError for a limit below
  // 1 or a source with fewer values than cells.
  void split_into_blocks_real_mb_2d(const QUOR_ARRAY& source, std::int32_t max_nbx,
                                    std::int32_t max_nby);
  // Reads each QUOR_REAL_2D block's nbx x nby values from the raw file
  // named filename, block after block from its first byte (values made
  // when absent). IoError when the file is missing or holds too few bytes.
  void read_block_values_real_mb_2d();
};

class QUOR_INTEGER_MB_2D
    : public MultiBlockArray<QUOR_INTEGER_2D, type_code_integer_mb_2d, type_code_integer_2d> {
 public:
  QUOR_INTEGER_MB_2D() = default;
  std::vector<std::unique_ptr<QUOR_INTEGER_2D>>& integer_blocks() noexcept { return storage_; }
  const std::vector<std::unique_ptr<QUOR_INTEGER_2D>>& integer_blocks() const noexcept {
    return storage_;
  }

  void init_integer_mb_2d(const HEADER_QUOR_GENERIC& header) { init_array(header); }
  void allocate_blocks_integer_mb_2d() { allocate_blocks_array(); }
  void allocate_data_integer_mb_2d() { allocate_data_array(); }
  void reset_data_integer_mb_2d() { reset_data_array(); }
  void read_data_integer_mb_2d(const HEADER_QUOR_ARRAY* window = nullptr,
                               std::optional<bool> reallocate = std::nullopt) {
    read_data_array(window, reallocate);
  }
  void write_data_integer_mb_2d() { write_data_array(); }
  void free_data_integer_mb_2d() { free_data_array(); }
  // mask_by_condition_integer_2d on each block; the array's own mask is not
  // touched.
  void mask_by_condition_integer_mb_2d(const FILTER_HEADER& condition,
                                       std::optional<bool> combine = std::nullopt);
  void mask_by_condition(const FILTER_HEADER& condition,
                         std::optional<bool> combine = std::nullopt) override {
    mask_by_condition_integer_mb_2d(condition, combine);
  }
  // patches_by_condition_integer_2d on each block, into the block's patches.
  void patches_by_condition_integer_mb_2d(FILTER_HEADER& condition, bool use_mask);
  void patches_by_condition(FILTER_HEADER& condition, bool use_mask) override {
    patches_by_condition_integer_mb_2d(condition, use_mask);
  }
};

// Cell-to-node table of a multi-block grid: every cell holds the number of
// the node built on it, 0 where there is none (multi_block.cpp). A point in
// block b falls in the cell cell_index gives it from the block's lower edge,
// bounds included; a point on a block's upper edge is in its last column
// (row).
//
// The meshes look nodes up in their cell loops. One block is looked at
// directly; several go through an index of the blocks' extents that the
// set-up makes. A caller that moves or resizes blocks afterwards calls
// index_blocks_nodes_mb_2d; a table whose block storage or global origin
// changed since is scanned block by block, as one never indexed.
class QUOR_NODES_MB_2D : public QUOR_INTEGER_MB_2D {
 public:
  QUOR_NODES_MB_2D() = default;

  // Takes other's geometry with fresh blocks, all numbers 0; an array
  // without blocks gives one block covering the global grid.
  void setup_from_array_nodes_mb_2d(const QUOR_ARRAY& other);
  // Indexes the blocks as they now lie.
  void index_blocks_nodes_mb_2d();
  // Writes node into the point's cell of every block holding the point.
  void set_node_at_xy_nodes_mb_2d(double x, double y, std::int32_t node);
  // The same at the centre of global cell (i, j).
  void set_node_at_ij_nodes_mb_2d(std::int32_t i, std::int32_t j, std::int32_t node);
  // The number of the point's cell in the highest block holding the point;
  // 0 outside every block. Inline: the meshes call it in their cell loops,
  // where a call kept the loads of the next look-up from starting.
  [[gnu::always_inline]] std::int32_t node_at_xy_nodes_mb_2d(double x, double y) const {
    const std::int32_t reachable = std::min(nb_blocks, block_storage_size());
    if (reachable == 1) {
      const QUOR_INTEGER_2D& blk = *storage_.front();
      std::int32_t i = 0;
      std::int32_t j = 0;
      return cell_of_block(blk, origx, origy, x, y, i, j) ? blk.value(i, j) : 0;
    }
    const BlockIndex* index = current_index();
#if defined(__SSE2__)
    // x and y side by side through the same operations as the scalar
    // code below, which give the same bits lane by lane.
    const __m128d p = _mm_set_pd(y, x);
    if (index == nullptr) return away_node_at_xy_nodes_mb_2d(nullptr, p);
    const __m128d low = _mm_loadu_pd(index->low);
    if (_mm_movemask_pd(
            _mm_and_pd(_mm_cmple_pd(low, p), _mm_cmple_pd(p, _mm_loadu_pd(index->high)))) != 3)
      return 0;
    // column and row before their min: sole has a column and a row more
    // (both at least 0, taken as such without a sign extension)
    const __m128i cr = _mm_cvttpd_epi32(_mm_mul_pd(_mm_sub_pd(p, low), _mm_loadu_pd(index->scale)));
    const std::size_t s =
        static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(cr, 1))) * index->sole_row +
        static_cast<std::uint32_t>(_mm_cvtsi128_si32(cr));
#else
    if (index == nullptr) return scan_node_at_xy_nodes_mb_2d(x, y);
    std::size_t c = 0;
    if (!index->cell(x, y, c)) return 0;
    const std::size_t s = c + c / static_cast<std::size_t>(index->nx);
#endif
    // A cell inside the first block it lists: that block holds the point,
    // read through the index's copy of its geometry, a load less on the way
    // to the value.
    if (const std::ptrdiff_t b = index->sole[s]; b != 0) {
      const BlockIndex::Entry& e = index->entries[static_cast<std::size_t>(b)];
      if (e.current(*storage_.data()[b - 1])) [[likely]] {
#if defined(__SSE2__)
        // cell_index of both coordinates, its nint included. The block
        // holds the point: x - left is at least 0 and the index within the
        // block, so that nint's clamps and sign change nothing and are left
        // out of the chain the value's load waits for.
        __m128d u = _mm_sub_pd(p, _mm_loadu_pd(&e.left));
        const __m128d step = _mm_loadu_pd(&e.step_x);
        if (e.coarse) [[likely]] {
          // Below the tolerance u / d + 0.5 stays under 0.7: the point is in
          // cell 1 whether u counts as 0 or not.
          u = _mm_mul_pd(u, step);
        } else {
          u = _mm_andnot_pd(_mm_cmplt_pd(u, _mm_load_pd(kPairs[kTolerance])), u);
          u = e.multiply ? _mm_mul_pd(u, step) : _mm_div_pd(u, step);
        }
        const __m128d w =
            _mm_add_pd(_mm_add_pd(u, _mm_load_pd(kPairs[kHalf])), _mm_load_pd(kPairs[kBelowHalf]));
        const __m128i ij = _mm_cvttpd_epi32(w);
        // At least 1: the point is not left of or below the block, whose
        // cells are of positive size.
        const auto i = static_cast<std::uint32_t>(std::min(_mm_cvtsi128_si32(ij), e.nbx));
        const auto j = static_cast<std::uint32_t>(
            std::min(_mm_cvtsi128_si32(_mm_shuffle_epi32(ij, 1)), e.nby));
#else
        const auto i =
            static_cast<std::uint32_t>(std::clamp(cell_index(x, e.left, e.step_x), 1, e.nbx));
        const auto j =
            static_cast<std::uint32_t>(std::clamp(cell_index(y, e.bottom, e.step_y), 1, e.nby));
#endif
        // From cell (1, 1) back by a row and a cell: no subtractions between
        // the indices and the load.
        return *reinterpret_cast<const std::int32_t*>(
            e.before + sizeof(std::int32_t) * (static_cast<std::size_t>(j) * e.row + i));
      }
    }
#if defined(__SSE2__)
    return away_node_at_xy_nodes_mb_2d(index, p);
#else
    return indexed_node_at_xy_nodes_mb_2d(*index, x, y);
#endif
  }
  std::int32_t node_at_ij_nodes_mb_2d(std::int32_t i, std::int32_t j) const;

  // A grid of nx x ny cells over the union of the blocks' extents; cell c
  // lists the blocks whose extent meets it, highest first. A block's extent
  // and a point go through the same arithmetic, which keeps order: every
  // point a block holds falls in a cell that lists it.
  struct BlockIndex {
    // What the index was made for.
    std::int32_t blocks = 0;
    const void* storage = nullptr;
    double origx = 0.0;
    double origy = 0.0;

    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
    double sx = 0.0, sy = 0.0;  // cells per unit of length
    // The same pairwise: (x0, y0), (x1, y1), (sx, sy).
    double low[2] = {}, high[2] = {}, scale[2] = {};
    std::int32_t nx = 1, ny = 1;
    std::vector<std::int32_t> starts;   // cell c: members[starts[c], starts[c + 1])
    std::vector<std::int32_t> members;  // block numbers
    // Cell (i, j) at j sole_row + i: its first member when that block
    // holds every point the cell takes (then it holds the point first),
    // else 0. A column and a row more repeat the last ones, for the points
    // on the union's upper edges that column and row bring back.
    std::vector<std::int32_t> sole;
    std::size_t sole_row = 0;

    // A block as it was indexed: its values and the geometry cell_of_block
    // reads. Used while the block and its values are still those.
    struct alignas(64) Entry {
      // (what the look-up needs first, in the first cache line; pairs read
      // together)
      double left = 0.0, bottom = 0.0;
      // dx, dy, or with multiply their inverses: both powers of two, so
      // that u / d is u times the inverse to the bit, and sooner.
      double step_x = 0.0, step_y = 0.0;
      const std::int32_t* values = nullptr;
      std::int32_t nbx = 0, nby = 0;
      bool multiply = false;
      // multiply, and both steps at least 2^-24
      bool coarse = false;
      // The address of values less nbx + 1 values, and nbx.
      std::uintptr_t before = 0;
      std::size_t row = 0;
      const QUOR_INTEGER_2D* block = nullptr;
      std::size_t count = 0;

      bool current(const QUOR_INTEGER_2D& b) const noexcept {
        return &b == block && b.values.data() == values && b.values.size() == count;
      }
    };
    std::vector<Entry> entries;  // block b at b (none at 0)

    std::int32_t column(double x) const noexcept {
      return std::min(static_cast<std::int32_t>((x - x0) * sx), nx - 1);
    }
    std::int32_t row(double y) const noexcept {
      return std::min(static_cast<std::int32_t>((y - y0) * sy), ny - 1);
    }
    // False outside the union, where no block holds the point.
    bool cell(double x, double y, std::size_t& c) const noexcept {
      if (!(x0 <= x && x <= x1 && y0 <= y && y <= y1)) return false;
      c = static_cast<std::size_t>(row(y)) * static_cast<std::size_t>(nx) +
          static_cast<std::size_t>(column(x));
      return true;
    }
  };

  // The cell of (x, y) in block b (origin counted from the global origin
  // gx, gy) when b holds the point, bounds included; a point on the upper
  // edge is in the last column (row). False outside, or when the block's
  // values do not cover its cells.
  [[gnu::always_inline]] static bool cell_of_block(const QUOR_INTEGER_2D& b, double gx, double gy,
                                                   double x, double y, std::int32_t& i,
                                                   std::int32_t& j) noexcept {
    if (b.nbx < 1 || b.nby < 1 ||
        b.values.size() < static_cast<std::size_t>(b.nbx) * static_cast<std::size_t>(b.nby))
      return false;
    const double left = gx + b.origx;
    const double bottom = gy + b.origy;
    if (!(left <= x && x <= left + b.nbx * b.dx && bottom <= y && y <= bottom + b.nby * b.dy)) {
      return false;
    }
    i = std::clamp(cell_index(x, left, b.dx), 1, b.nbx);
    j = std::clamp(cell_index(y, bottom, b.dy), 1, b.nby);
    return true;
  }

 private:
#if defined(__SSE2__)
  // The constants of cell_index and nint, twice each; defined out of line,
  // so that they are read as pairs rather than made from single values.
  enum : unsigned{kTolerance, kHalf, kBelowHalf};
  alignas(16) static const double kPairs[3][2];
#endif
  // The index when it still fits the blocks, else null.
  [[gnu::always_inline]] const BlockIndex* current_index() const noexcept {
    const BlockIndex* index = index_.get();
    if (index == nullptr || index->blocks != std::min(nb_blocks, block_storage_size()) ||
        index->storage != storage_.data())
      return nullptr;
#if defined(__SSE2__)
    // both origins in one comparison (NaN differs, -0 is 0, as with !=)
    if (_mm_movemask_pd(_mm_cmpneq_pd(_mm_loadu_pd(&index->origx), _mm_loadu_pd(&origx))) != 0)
      return nullptr;
#else
    if (index->origx != origx || index->origy != origy) return nullptr;
#endif
    return index;
  }
  // The look-up of a table whose index no longer fits: every block in turn.
  [[gnu::pure]] std::int32_t scan_node_at_xy_nodes_mb_2d(double x, double y) const;
  // The look-up through the point's index cell, block after block as the
  // cell lists them.
  [[gnu::pure]] std::int32_t indexed_node_at_xy_nodes_mb_2d(const BlockIndex& index, double x,
                                                            double y) const;
#if defined(__SSE2__)
  // Either of them, for the point (x, y) as a pair: the look-up's common
  // way then keeps no copies of x and y apart for these calls.
  [[gnu::pure, gnu::cold]] std::int32_t away_node_at_xy_nodes_mb_2d(const BlockIndex* index,
                                                                    __m128d p) const;
#endif

  std::shared_ptr<const BlockIndex> index_;  // immutable, shared by copies
};

// Block mask of a two-dimensional model: one integer block per model block,
// each cell a code (1 for an active cell), and an outline per block. Its
// files (multi_block_files.cpp) are the model's ".mnap" mask file, read with
// the ".trl" translation file and the ".par" parameter file of the same stem.
class QUOR_INTEGER_MNAP_2D : public QUOR_INTEGER_MB_2D {
 public:
  // One outline per block, in block order, as the mask file gave it.
  std::vector<std::unique_ptr<VECTOR>> block_contours;
  // The real fields on the mask's blocks (read_fields_integer_mnap_2d).
  std::vector<std::unique_ptr<QUOR_REAL_MB_2D>> fields;

  QUOR_INTEGER_MNAP_2D();
  ~QUOR_INTEGER_MNAP_2D() override;

  // Block and cell of (x, y) whose code is 1, looking at the blocks in
  // order and at inner cells only (never a block's outer ring); block 0
  // when none matches (i and j then mean nothing). remove_translation first
  // subtracts the translation from the caller's x and y.
  void find_block_ij_integer_mnap_2d(double& x, double& y, std::int32_t& i, std::int32_t& j,
                                     std::int32_t& block, bool remove_translation = false) const;
  // Reads stem.trl (the last x and y of its groups of a title, an x line and
  // a y line; its end ends the reading wherever it falls), the grid of
  // stem.par (lines 8 to 13) and the blocks of stem.mnap; filename becomes
  // stem.mnap. Block origins count from the global origin, and each block's
  // translation is the global translation plus the global origin. IoError
  // for a missing file, FileContentError for one that ends early or holds
  // text where a number stands. window and reallocate are ignored.
  void read_mnap_integer_mnap_2d(std::string_view stem);
  // Writes the mask file name (used as given, trailing blanks removed):
  // bounds are world positions less the translation, or world positions
  // with world true; codes as digits each followed by a tab, top row first.
  void write_mnap_integer_mnap_2d(std::string_view name, bool world = false) const;
  void read_file_array(std::string_view name, const HEADER_QUOR_ARRAY* window = nullptr,
                       std::optional<bool> reallocate = std::nullopt) override;
  // Only world is used: the other arguments mean nothing for this file.
  void write_file_array(std::string_view name, MaskFile mask = MaskFile::none,
                        std::optional<std::int32_t> max_nbx = std::nullopt,
                        std::optional<std::int32_t> max_nby = std::nullopt,
                        std::optional<bool> world = std::nullopt) override;
  // fields becomes one QUOR_REAL_MB_2D per suffix, on the mask's blocks,
  // its values read from the mask file's name less ".mnap" plus the suffix
  // (read_block_values_real_mb_2d), with the mask's block masks. With a
  // blank file name or no blocks the fields stay in their default state.
  void read_fields_integer_mnap_2d(std::span<const std::string> suffixes);
};

// ---- Symmetric matrix --------------------------------------------------------------

// A symmetric n x n matrix of reals (nbx = nby = n), the lower triangle
// packed by columns: column c (rows c..n) starts at column_starts[c - 1]
// (1-based positions); (r, c) and (c, r) are one value. Type code 8, like
// QUOR_INTEGER8_2D: a header file alone does not tell the two apart.
class QUOR_SYMMETRIC_2D : public QUOR_ARRAY {
 public:
  CellValues<double> packed_values;
  std::vector<std::int32_t> column_starts;

  QUOR_SYMMETRIC_2D() = default;

  // Number of packed values: (nbx * nby - nby) / 2 + nby, at least 0.
  std::size_t packed_count() const noexcept;

  void init_unbound_kind(const HEADER_QUOR_GENERIC& header);
  void allocate_data_unbound_kind();
  void reset_data_unbound_kind() noexcept;
  void read_data_unbound_kind(std::optional<bool> reallocate = std::nullopt);
  void write_data_unbound_kind() const;
  void free_data_unbound_kind() noexcept;
  // As mask_by_condition_double_2d on the first column only: cell (i, 1)
  // from the i-th packed value; the other cells keep their bytes.
  void mask_by_condition_unbound_kind(const FILTER_HEADER& condition,
                                      std::optional<bool> combine = std::nullopt);
  // Element (i, j), 1-based within 1..n; no range check.
  void set_element_unbound_kind(std::int32_t i, std::int32_t j, double v) noexcept {
    packed_values[packed_offset(i, j)] = v;
  }
  double get_element_unbound_kind(std::int32_t i, std::int32_t j) const noexcept {
    return packed_values[packed_offset(i, j)];
  }
  // 1-based position of element (i, j) in packed_values.
  std::int64_t packed_position(std::int32_t i, std::int32_t j) const noexcept {
    const std::int32_t c = std::min(i, j);
    const std::int32_t r = std::max(i, j);
    return static_cast<std::int64_t>(column_starts[static_cast<std::size_t>(c - 1)]) + (r - c);
  }

  void init_array(const HEADER_QUOR_GENERIC& header) override { init_unbound_kind(header); }
  void allocate_data_array() override { allocate_data_unbound_kind(); }
  void reset_data_array() override { reset_data_unbound_kind(); }
  void read_data_array(const HEADER_QUOR_ARRAY* = nullptr,
                       std::optional<bool> reallocate = std::nullopt) override {
    read_data_unbound_kind(reallocate);
  }
  void write_data_array() override { write_data_unbound_kind(); }
  void free_data_array() override { free_data_unbound_kind(); }
  void mask_by_condition(const FILTER_HEADER& condition,
                         std::optional<bool> combine = std::nullopt) override {
    mask_by_condition_unbound_kind(condition, combine);
  }

 private:
  std::size_t packed_offset(std::int32_t i, std::int32_t j) const noexcept {
    return static_cast<std::size_t>(packed_position(i, j) - 1);
  }
};

extern template class SingleBlockArray<float, type_code_real_2d>;
extern template class SingleBlockArray<double, type_code_double_2d>;
extern template class SingleBlockArray<std::int32_t, type_code_integer_2d>;
extern template class SingleBlockArray<std::int64_t, type_code_integer8_2d>;
extern template class SingleBlockArray<std::int32_t, type_code_logical4_2d>;
extern template class SingleBlockArray<float, type_code_real_3d, 3>;
extern template class MultiBlockArray<QUOR_REAL_2D, type_code_real_mb_2d, type_code_real_2d>;
extern template class MultiBlockArray<QUOR_INTEGER_2D, type_code_integer_mb_2d,
                                      type_code_integer_2d>;

}  // namespace vorozo
