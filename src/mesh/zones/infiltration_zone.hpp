// Infiltration zones: a time series spread over mesh cells. Each cell of a
// zone gets weight x the zone's value added to one variable of the cell (a
// source term), so that a zone of discharge Q adds Q in total whatever the
// grid its cells were drawn on. A mesh keeps its zones in a zone set, which
// it updates once per step and applies before each stage.
//
// Cells are reached only through MESH_GEN::get_pointer_to_unknown, so the
// zones serve any mesh kind. Zones are numbered from 1, as in their files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo {

// The stop line of every infiltration reader that meets a zone index above the
// zones it was given.
inline constexpr const char* kInfiltrationMaxIndexMessage =
    "Problem in infiltration zones : max index > nb zones";

namespace ftn {
class ListReader;
}
class GEOMETRY_INFILTRATION_ZONE;
class LOG_FILE;
class MESH_GEN;
class EXCHANGE_LIST_OF_VERTEX;
class VECTOR;
class VERTEX;
class ZONES;

// Rows of cell indices: columns 1 to 3 go to the mesh's
// get_pointer_to_unknown as i, j, k; a fourth column, when there is one, is
// the zone of the row (with three, every row belongs to every zone).
struct CellList {
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  std::vector<std::int32_t> values;  // column after column

  CellList() = default;
  // max(rows, 0) by max(columns, 0) zeros.
  CellList(std::int32_t rows_, std::int32_t columns_);
  // Row r, column c, both from 1; not range-checked.
  std::int32_t& operator()(std::int32_t r, std::int32_t c) noexcept {
    return values[static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(rows) +
                  static_cast<std::size_t>(r - 1)];
  }
  std::int32_t operator()(std::int32_t r, std::int32_t c) const noexcept {
    return values[static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(rows) +
                  static_cast<std::size_t>(r - 1)];
  }
};

// Reads a cell list file: a row count n, then n records of four integers
// (i, j, k, zone), blanks or commas between them; values beyond four on a
// line are ignored and a short line goes on to the next. A count below 1
// gives no rows. IoError when the file cannot be read; FileContentError
// naming the file and line when a record is not integers, the file ends
// before n rows, or n is more rows than the file can hold.
CellList read_cell_list_file(const std::string& path);

// A cell list whose zone numbers are reals: rows of (i, j, k) in cells
// (three columns), the zone of row r at zones[r - 1].
struct ZonedCellList {
  CellList cells;
  std::vector<double> zones;
};

// Reads a cell list of three integers and a real per record, as
// read_cell_list_file reads its rows. FileContentError naming the file and
// line when it is malformed or its count is negative; IoError when it
// cannot be read.
ZonedCellList read_zoned_cell_list_file(const std::string& path);

// FileContentError naming the file and line when `records` records, each
// on a line of its own, cannot fit in what is left of the file.
void require_records(const ftn::ListReader& file, std::int64_t records, const char* what);

// Appends to points the mesh's points (one per cell) inside polygon.
void append_mesh_points_inside(MESH_GEN& mesh, const VECTOR& polygon, std::vector<VERTEX>& points);

// Adds into coverage the areas polygon covers of its cells. scratch is zero
// on coverage's grid, and is left zero.
void add_polygon_coverage(QUOR_REAL_2D& coverage, QUOR_REAL_2D& scratch, VECTOR& polygon);

// The area coverage (on grid h) holds for the cell (i, j) of point p, then
// cleared there, so that a cell counts once however many points fall in
// it; 0 outside the grid.
double take_covered_area(QUOR_REAL_2D& coverage, const HEADER_QUOR_ARRAY& h, const VERTEX& p,
                         std::int32_t& i, std::int32_t& j);

class INFILTRATION_ZONE : public TABULAR_VALUES {
 public:
  // Series kinds.
  static constexpr std::int32_t kLinear = 1;   // linear interpolation of the series
  static constexpr std::int32_t kShifted = 0;  // the table's shifted lookup, by `shift`
  static constexpr std::int32_t kLinked = -1;  // the value is an outside variable

  MESH_GEN* mesh = nullptr;  // not owned
  std::int32_t number = 0;   // position in the set, from 1
  // Entry c - 1 for cell c. An empty address (a cell the mesh has no
  // variable for) is never written.
  std::vector<double*> cells;
  std::vector<double> weights;
  double weight_sum = 0.0;
  std::int32_t nb_cells = 0;
  std::int32_t kind = kLinear;
  double shift = 0.0;
  bool per_area = true;          // weights are shares of the zone's total
  bool normalise = true;         // weights per unit area; clear: the value applies as it is
  double* value_t = nullptr;     // value at the mesh's current time
  double* value_t_dt = nullptr;  // value at current time + dt
  double* value = nullptr;       // the one being applied; not owned

  INFILTRATION_ZONE() { init_infiltration_zone(); }
  INFILTRATION_ZONE(const INFILTRATION_ZONE&) = delete;
  INFILTRATION_ZONE& operator=(const INFILTRATION_ZONE&) = delete;
  INFILTRATION_ZONE(INFILTRATION_ZONE&&) noexcept = default;
  INFILTRATION_ZONE& operator=(INFILTRATION_ZONE&&) noexcept = default;
  ~INFILTRATION_ZONE() override = default;

  // The table's defaults with 2 columns, the zone's own defaults, new value
  // holders at 0 (the outside variable of a linked zone is let go). The
  // cells and weights stay.
  void init_infiltration_zone();
  // Names the series file (an absolute name, or any name while the mesh has
  // no input directory, as given; otherwise in the input directory) and
  // reads it. ".hyeto" in the name: shifted series, per_area clear; else
  // ".evol": shifted series, normalise clear (case-sensitive). Errors of the
  // table reader.
  void set_infiltration_zone_file(std::string_view name);
  // Names the zone stem + number + ".txt" after its mesh's simulation and
  // copies series into it; no file is read.
  void name_and_fill_infiltration_zone(const TABULAR_VALUES& series,
                                       std::optional<std::int32_t> series_kind = std::nullopt,
                                       std::optional<bool> by_total = std::nullopt);
  // n empty addresses and n weights of 0 (max(n, 0)); nb_cells := n.
  void allocate_infiltration_zone_cells(std::int32_t n);
  // The zone's rows of list, in order, into the first nb_cells cells with
  // weight 1; each cell's variable 3 (its area, where the mesh keeps one)
  // adds to weight_sum. With per_area the weights become 1 / weight_sum.
  // Lists of other than 3 or 4 columns link nothing.
  void link_infiltration_zone_cells_from_list(const CellList& list, std::int32_t which);
  // The cells of the points, one each, weighted by the share of the zone's
  // covered area (coverage, on the mesh's grid) that their cell holds, then
  // scaled by the geometry's factor and divisor and normalised. A cell's
  // area counts once: a second point in it gets weight 0.
  void link_infiltration_zone_cells_from_points(std::span<const VERTEX> points,
                                                QUOR_REAL_2D& coverage,
                                                const GEOMETRY_INFILTRATION_ZONE& geometry);
  // The cells of the geometry's zone array at linear indices (from 1,
  // row_length cells a row), on the mesh cells its shift puts them on,
  // weight 1 scaled by the factor and divisor; then normalised. weight_sum
  // is the caller's.
  void link_infiltration_zone_cells_from_indices(std::span<const std::int64_t> indices,
                                                 std::int32_t row_length,
                                                 const GEOMETRY_INFILTRATION_ZONE& geometry);
  // Addresses of variable `which` of the zone's rows of list, made anew;
  // the zone is not touched. Lists of other than 3 or 4 columns leave
  // pointers as it is.
  void get_cell_pointers_infiltration_zone(const CellList& list, std::vector<double*>& pointers,
                                           std::int32_t which) const;
  // With normalise: weights divided by nb_cells x cell area (per_area) or by
  // that over weight_sum; clear: every weight 1. A partial-cover zone (each
  // weight the covered share of a cell, weight_sum the covered area) is
  // divided by weight_sum (per_area) or by 1, and keeps its shares when
  // normalise is clear: only then do its cells add up to the zone's total.
  void normalize_infiltration_zone_weights(bool partial_cover = false);
  // value_t and value_t_dt from the series at the mesh's time and time + dt
  // (kinds 1 and 0); a lookup that gives no value leaves them.
  void update_infiltration_zone_value();
  void reset_infiltration_zone_cells() noexcept;
  // Adds weight x *value to every cell.
  void apply_infiltration_zone_value() noexcept;

  // The zone now takes its value from the caller's variable (kind -1).
  void link_value(double& variable) noexcept;

 private:
  std::unique_ptr<double> held_t_;
  std::unique_ptr<double> held_t_dt_;
  // Weights 0 and a stop entry in the mesh's log naming the zone, for a
  // zone whose total is 0 (its weights would not be finite).
  void refuse_zero_total();
};

// The zones a table zone file (".fil") of a count alone may make: without
// rows nothing in the file backs them, so a larger count is refused.
inline constexpr std::int32_t infiltration_zones_without_rows = 65536;

class INFILTRATION_ZONES {
 public:
  std::vector<INFILTRATION_ZONE> zones;  // zone z at [z - 1]
  std::int32_t nb_zones = 0;
  MESH_GEN* mesh = nullptr;  // not owned

  // n zones (0 below 1) in their default state, numbered 1 to n, on the
  // set's mesh; the records stay when n is the number held. nb_zones := n.
  void allocate_infiltration_zones(std::int32_t n);
  void update_infiltration_values();
  // Clears every zone's cells, then (mode 1) adds the values at t or (mode
  // 2) at t + dt; any other mode only clears.
  void apply_infiltration_to_cells(std::int8_t mode = 1) noexcept;

  // The first zone whose trimmed name is the trimmed name; null when none.
  INFILTRATION_ZONE* find_infiltration_zone(std::string_view name) noexcept;
  // By name: the zone takes its value from the caller's variable.
  void link_infiltration_zone_value(std::string_view name, double& variable);
  // By name: the zone's series becomes a copy of table's values, column 1
  // its abscissa.
  void set_infiltration_zone_series(std::string_view name, const TABULAR_VALUES& table);

  // Reads the zones from a zone file and links their cells through a
  // geometry (GEOMETRY_INFILTRATION_ZONE) of geometry_kind. A zone file
  // whose extension is ".fil" (any case) is a table: the zone count, then
  // rows of a time and one value per zone; any other is a list: the count,
  // then one series file name per zone. A count of 0 changes nothing.
  // IoError when a file cannot be read; FileContentError naming the file
  // and line when it is malformed, its count is negative, or the file cannot
  // hold what its count announces (rows whose values, each a character and
  // a separator, exceed it; a count alone beyond the bound above).
  void read_infiltration_zones(std::string_view zone_file, std::string_view geometry_file,
                               MESH_GEN& on_mesh, std::int8_t which,
                               std::string_view factor_file = {},
                               std::string_view divisor_file = {}, std::int32_t geometry_kind = 2);
  // The zone file part of read_infiltration_zones; false for a count of 0
  // (nothing changed, nothing more to do).
  bool read_infiltration_zone_file(std::string_view zone_file);

  // (zones_from_polygons.cpp) One zone of constant value, numbered 1 on
  // on_mesh, whose cells are those of on_mesh inside the polygons of zone 1
  // of zone_set; each cell's weight is its covered area over the covered
  // area of all, per unit of its own area, so the cells together receive
  // the value. Replaces the zones held; the set's mesh stays. ArgumentError
  // when zone_set holds no zone.
  void create_constant_infiltration_zone(double value, ZONES& zone_set, MESH_GEN& on_mesh,
                                         std::int32_t which);
  // (infiltration_series_cells.cpp) Replaces the zones by those of a series
  // list (a count, then one series file name per zone, taken as written)
  // and a zoned cell list whose zone numbers are cut toward zero. Each cell
  // gets variable `which`, its variable 3 adding to its zone's total; a
  // ".hyeto" series applies as it is, any other is shared by the total. A
  // number above the count is logged once per row and left out, 0 or less
  // left out. The set's mesh stays. IoError or FileContentError for a file
  // that cannot be read or is malformed; the set is then unchanged.
  void read_infiltration_series_and_cells(std::string_view series_list, std::string_view cell_list,
                                          MESH_GEN& on_mesh, std::int32_t which);
};

// Which cells of a mesh belong to which zone of a set, from a cell list
// (kind 1), a zone-number array (kind 2) or a vector file whose zone z holds
// the polygons of zone z (kind 3); optional factor and divisor arrays scale
// the weights.
class GEOMETRY_INFILTRATION_ZONE {
 public:
  static constexpr std::int32_t kCellList = 1;
  static constexpr std::int32_t kZoneArray = 2;
  static constexpr std::int32_t kPolygons = 3;

  INFILTRATION_ZONES* zones = nullptr;  // not owned; reaches the mesh
  std::string file;
  std::string factor_file;
  std::string divisor_file;
  std::int32_t kind = 0;
  std::int32_t which = 0;
  bool has_divisor = false;
  bool has_factor = false;
  bool same_grid = true;
  bool same_origin = false;
  std::int32_t nb_max = 0;
  std::int32_t min_zone = 0;
  std::int32_t max_zone = 0;
  std::vector<std::int32_t> cell_counts;  // zone z at [z - 1]
  std::unique_ptr<QUOR_REAL_2D> factor_array;
  std::unique_ptr<QUOR_DOUBLE_2D> divisor_array;
  std::unique_ptr<CellList> cell_list;
  std::unique_ptr<QUOR_INTEGER_2D> zone_array;
  std::unique_ptr<ZONES> polygons;
  // Area of each mesh cell inside the polygons of the zone being linked.
  std::unique_ptr<QUOR_REAL_2D> coverage_array;
  // An aligned zone array lies whole cells from the mesh: mesh cell (i, j)
  // is array cell (i - shift_i, j - shift_j).
  std::int32_t shift_i = 0;
  std::int32_t shift_j = 0;

  GEOMETRY_INFILTRATION_ZONE();
  GEOMETRY_INFILTRATION_ZONE(const GEOMETRY_INFILTRATION_ZONE&) = delete;
  GEOMETRY_INFILTRATION_ZONE& operator=(const GEOMETRY_INFILTRATION_ZONE&) = delete;
  ~GEOMETRY_INFILTRATION_ZONE();

  // Reads, counts, checks, then links every zone's cells by kind.
  void build_geometry_infiltration_zones(INFILTRATION_ZONES& set);
  void read_geometry_infiltration_zone();
  void count_cells_geometry_infiltration_zone();
  // Warnings and a closing stop entry in the mesh's run log; nothing else.
  void check_geometry_infiltration_zone();
  void free_geometry_infiltration_zones() noexcept;

  // weight x the factor / the divisor at cell (i, j) of their grid, each
  // when read and holding (i, j).
  double scale_at(std::int32_t i, std::int32_t j, double weight) const;

 private:
  // Aligned zone array: class z holds the linear indices (of the array,
  // from 1) of
  // the cells of value z that lie on the mesh.
  std::vector<std::vector<std::int64_t>> classes_;
  // Polygons: zone z's mesh points inside its polygons, at [z - 1].
  std::vector<std::vector<VERTEX>> zone_points_;
  MESH_GEN& mesh() const;
  LOG_FILE& log() const;
  void link_cell_list();
  void link_polygons();
  void link_aligned_array();
  void link_other_grid_array();
};

}  // namespace vorozo
