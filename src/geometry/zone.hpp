// Zones and zone sets: the in-memory content of a vector file.
//
// A zone set (ZONES) is an ordered list of named zones with a translation
// to world coordinates (local coordinates plus the translation give world
// coordinates) and a flag telling whether vertices carry elevations. A zone
// (ZONE) holds an ordered list of plain polylines and an ordered list of
// polylines with values. Set-ups walk them in order: zone 1 to count, and
// in each zone polyline 1 to count.
//
// Ownership. Lists hold shared references (geometry_lists.hpp): a zone set
// keeps its zones alive and a zone its polylines; assignment shares them
// between sets or zones; deallocate_zones / deallocate_zone drop them, which
// releases whatever nobody else holds. The back references (a zone's
// parent, a polyline's parent_zone) are plain pointers: a zone set or zone
// that goes unsets those that designate it.
//
// Reading and writing the vector file: vector_file.hpp. Boxes, nearest
// vertices and duplicates: zone_queries.hpp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/dynamic_lists.hpp"
#include "core/opengl_item.hpp"
#include "geometry/geometry_lists.hpp"
#include "geometry/vector.hpp"
#include "geometry/vector_with_values.hpp"

namespace vorozo {

namespace ftn {
class ListReader;
}

class ZONES;
class TREE_ZONES;
class SORT_GRID;
class SHAPEFILE;
class DYNAMIC_LIST_OF_INTEGER;

// What has_values_zones writes before its pause when a set mixes both
// kinds of polylines.
inline constexpr std::string_view mixed_zones_message =
    "La zone contient a la fois des vector et des vector_with_values";

class ZONE : public OPENGL_ITEM {
 public:
  DYNAMIC_LIST_OF_VECTOR vectors;
  DYNAMIC_LIST_OF_VECTOR_WITH_VALUES vectors_with_values;
  std::string name = "zone";
  ZONES* parent = nullptr;  // the set that holds the zone, not owned
  std::int32_t index = 0;   // position in the parent's list, from 1
  bool used = true;         // selection flag; read_zone sets it

  ZONE() = default;
  ZONE(const ZONE&) = delete;
  ZONE& operator=(const ZONE&) = delete;
  // Unsets the parent_zone of every listed polyline that designates this
  // zone; the polylines go with their last holder.
  ~ZONE() override;

  // Draws every used plain polyline, in order, with the same options
  // (vector_drawing.cpp).
  void draw_ogl_item(const DrawingOptions& options) override;

  // One zone's body from an open vector file (vector_file.cpp), vertices
  // taken as (x - tx, y - ty[, z]), with z when the parent set is 3-D (a
  // zone without parent reads 2-D). Error when the plain list already holds
  // storage (only a new or released zone reads); FileContentError (file and
  // line) on a truncated or malformed body.
  virtual void read_zone(ftn::ListReader& reader, double tx = 0.0, double ty = 0.0);
  // Empty lists like the other's (a plain list reset when the other has
  // plain polylines, the other list's counters reset when it has polylines
  // with values); takes its index, name and used flag. Copies no polyline.
  virtual void allocate_like_zone(const ZONE& other);
  // One zone's body as vector-file text appended to out (vector_file.cpp):
  // the polyline count, then each plain polyline and each polyline with
  // values (its values are not written). ArgumentError for an empty entry
  // (nothing is appended then).
  virtual void write_zone(std::string& out, double tx = 0.0, double ty = 0.0) const;
  // Box of the plain polylines, or of the polylines with values; the
  // outputs are left unchanged when there is no polyline of that kind.
  virtual void find_minmax_zone(double& x_min, double& x_max, double& y_min, double& y_max,
                                bool with_values = false) const;
  // Exchanges positions i and j (from 1) of the plain list, or of the list
  // with values (by default exactly when the zone has no plain polyline),
  // and renumbers the two. ArgumentError for a position outside the list.
  virtual void swap_vectors_zone(std::int32_t i, std::int32_t j,
                                 std::optional<bool> with_values = std::nullopt);
  // The plain list becomes a view of the polylines with values: the same
  // polyline objects, in order. Error when the plain list holds storage.
  virtual void create_vectors_zone();
  // allocate_like_zone(source), then one new two-vertex polyline (x and y
  // only) per segment of each used polyline of source, the closing segment
  // of a ring included, with the source polyline's properties; polylines
  // with values likewise, their values copied.
  virtual void copy_zone(const ZONE& source);
  // Shallow copy: the same polyline objects as source, in order, and its
  // name, parent, index and used flag.
  virtual void assign_zone(const ZONE& source);
  // Drops every polyline of both lists (releasing those nobody else
  // holds); both lists end without storage.
  virtual void deallocate_zone();

  // A new polyline in its default state with the given name, tied to this
  // zone, appended to the plain list; its index is its position.
  VECTOR& add_new_vector_zone(std::string_view vector_name = "vector");

  // Chains loose segments into polylines appended to the plain list
  // (polygons_from_segments.cpp). Row k of n is one segment end:
  // coordinates holds the n x then the n y, labels the n segment numbers
  // then the n end numbers (1 or 2); every segment number from 1 to the
  // largest runs once from its end 1 to its end 2. Ends within the
  // tolerance in x and in y are one point. Where every point ends at least
  // two segments (and polylines is false), walks close into rings, and the
  // pieces that stop at forks are joined end to end, preferring a piece
  // that closes and then the sharpest left turn; otherwise walks start from
  // the points with fewest free ends and every result stays open. A single
  // segment gives one polyline of its first row's point. Both arrays are
  // reordered (by x, then y); ArgumentError, nothing added, for arrays
  // shorter than 2n or labels that break the rule.
  virtual void polygons_from_segments_zone(std::span<double> coordinates,
                                           std::span<std::int32_t> labels, std::int32_t n,
                                           double tolerance, bool polylines = false);
  // The last stage of polygons_from_segments_zone: open chains glued end to
  // end where their ends are exactly equal. Longest chains are visited
  // first; each visit joins one partner: one that closes the chain (among
  // those continuing it in its direction when there are any), else the
  // continuation turning furthest left, else the first match. Closed
  // chains and, once a pass joins nothing, the chains left go into the
  // plain list; merged chains are released. The list ends empty, without
  // storage. ArgumentError for an empty entry, an empty or a closed chain.
  void join_open_chains_zone(DYNAMIC_LIST_OF_VECTOR& chains);

  // Turns every polyline of the plain list by its nesting: inside an even
  // number of the zone's other closed polylines counter-clockwise
  // (clockwise with clockwise_outside), inside an odd number the other way;
  // and moves each one that lies inside no other to the front
  // (orient_polygons.cpp). Nesting is tested at the midpoint of a
  // polyline's first two vertices; a polyline without vertices is left
  // alone, and among several one with a single vertex stays in place and
  // contains nothing.
  virtual void orient_polygons_zone(bool clockwise_outside = false);
};

class ZONES : public OPENGL_ITEM {
 public:
  DYNAMIC_LIST_OF_ZONE zones;
  double translation_x = 0.0;
  double translation_y = 0.0;
  double translation_z = 0.0;  // never in the file
  bool is_3d = false;          // vertices carry z (".vecz")
  // Spatial index, built on demand by create_sort_grid_zones; released
  // with the set or by assign_zones.
  std::shared_ptr<SORT_GRID> sort_grid;

  ZONES() = default;
  ZONES(const ZONES&) = delete;
  ZONES& operator=(const ZONES&) = delete;
  // Unsets the parent of every listed zone that designates this set.
  ~ZONES() override;

  // Draws every used plain polyline of every zone, in order, with the same
  // options; the zones' own used flags and draw operations are not
  // consulted (vector_drawing.cpp).
  void draw_ogl_item(const DrawingOptions& options) override;

  // Reads a vector file (vector_file.cpp), replacing the zones. 3-D exactly
  // when the name's extension is ".vecz" (case counts). Line 1 becomes the
  // stored translation (translation_z 0); vertices are taken as the file's
  // minus (tx, ty), or minus the file's translation with
  // use_file_translation. IoError when the file cannot be read,
  // FileContentError (file and line) when it ends early or holds text where
  // a number stands or an empty name line; the set is then left as it was.
  virtual void read_zones(std::string_view file_name, double tx = 0.0, double ty = 0.0,
                          bool use_file_translation = false);
  // Writes the vector file: translation (tx, ty), or the stored one with
  // use_stored_translation, on line 1 and added to every x and y.
  // IoError when the file cannot be written; ArgumentError for an empty
  // list entry (nothing is written then).
  virtual void write_zones(std::string_view file_name, double tx = 0.0, double ty = 0.0,
                           bool use_stored_translation = false) const;
  // Stores the new translation and moves every plain polyline by the old
  // translation minus the new one, so world coordinates stay.
  virtual void translate_zones(double tx, double ty, double tz = 0.0);
  // Shallow copy: the same zone objects as source, its translation x, y and
  // 3-D flag; translation_z stays, the sort grid goes.
  virtual void assign_zones(const ZONES& source);
  // Box over every zone (zone_queries.cpp); outputs unchanged without zones.
  virtual void find_minmax_zones(double& x_min, double& x_max, double& y_min, double& y_max,
                                 bool with_values = false) const;
  // Zone index = position, plain polyline index = position in its zone.
  // Returns the number of zones.
  virtual std::int32_t number_vectors_zones();
  // Numbers the segment nodes of every plain polyline from 1.
  virtual void number_segments_zones();
  // Whether the set is made of polylines with values. A set holding both
  // kinds writes mixed_zones_message, pauses on the console (ask("")) and
  // answers true exactly when those with values are more numerous.
  virtual bool has_values_zones() const;
  // Clears the used flag of every duplicate but the last of each group, in
  // zone and list order (zone_queries.cpp).
  virtual void unselect_duplicates_zones(bool with_values);
  // Whether polyline vector_position of zone zone_position (from 1) stays
  // used: no other used polyline of the same kind shares its first segment.
  virtual bool is_duplicate_vector_zones(std::int32_t zone_position, std::int32_t vector_position,
                                         bool with_values) const;
  // The vertex nearest to (x, y), or to x alone; null when none.
  virtual std::shared_ptr<VERTEX> find_nearest_vertex_zones(
      double x, std::optional<double> y = std::nullopt) const;
  // Drops every zone with its polylines; the list ends without storage.
  virtual void deallocate_zones();
  // A new tree zone set without trees, translation 0 and not 3-D, holding
  // for each zone in order a new zone filled by copy_zone from it
  // (tree_zones.cpp).
  virtual std::unique_ptr<TREE_ZONES> copy_to_tree_zones() const;
  // A new sort grid (sort_grid.hpp) over the segments of every plain
  // polyline, sized from the header or, with a cell size, from the set's
  // box; it replaces the one held.
  virtual void create_sort_grid_zones(const HEADER_QUOR_GENERIC* header = nullptr,
                                      std::optional<double> cell_size = std::nullopt);

  // Rebuilds the lines of the first zone that cross others as chains of
  // the shared node vertices (segment_chains.cpp). Node k (from 1, k <= n)
  // is vertex k of nodes; lines[k - 1] lists the lines (positions in the
  // first zone) that meet there and positions[k - 1] the position of the
  // node along each. Parent links run towards larger positions; each line
  // runs from its first vertex through its node and the node's ancestors,
  // and gets one more point along the mean direction of the stretches
  // ending at its last vertex, so that its last two stretches measure
  // last_length. ArgumentError for counts that disagree, a line number
  // outside the first zone or a listed line of fewer than two vertices.
  virtual void chain_segments_zones(const DYNAMIC_LIST_OF_VERTEX& nodes,
                                    std::span<const DYNAMIC_LIST_OF_INTEGER> lines,
                                    std::span<const DYNAMIC_LIST_OF_DOUBLE> positions,
                                    std::int32_t n, double last_length);
  // A new zone set with this set's translation (x, y) and, zone by zone,
  // zones of the same names holding the traces of the plain polylines on
  // the header's cell edges (discretize_vector_on_grid, no mask) under the
  // polylines' names; nothing else is copied (grid_tracing.cpp).
  virtual std::unique_ptr<ZONES> discretize_zones_on_grid(const HEADER_QUOR_GENERIC& header) const;

  // ---- Shapefiles (shapefile_zones.cpp) ----
  // One record a zone, one part a polyline (its vectors, or with_values the
  // polylines of its vectors with values); polygons when the first
  // polyline found in zone order is closed, else polylines.
  virtual void export_shapefile_zones(std::string_view stem, bool with_values = false) const;
  // The export's table: the zone names in a field "data", or with_values
  // the values of the vectors with values (console messages and pauses for
  // what does not fit a table).
  virtual void create_dbf_for_export_to_shapefile(SHAPEFILE& set, bool with_values = false) const;
  // Replaces the zones by one zone a record ("zone_" and its number, or the
  // cell of the given column, from 1), holding its parts as polylines, or
  // with merge one polyline a record. ArgumentError for a column outside
  // the table, FileContentError for a table shorter than the records.
  virtual void import_shapefile_zones(std::string_view stem,
                                      std::optional<std::int32_t> column = {}, bool merge = false);
  // As import_shapefile_zones into the vectors with values, each carrying
  // its record's row with attributes.
  virtual void import_shapefile_values_zones(std::string_view stem, bool attributes = false,
                                             bool merge = false);
  // Plain polygon records ("shape_" zones of open "part_" polylines, closing
  // point kept) written as the vector file.
  virtual void convert_shapefile_zones(std::string_view shapefile_stem,
                                       std::string_view vector_file);
  // ---- netCDF (netcdf_cells.cpp) ----
  // Appends one zone a cell of the file's latitude and longitude grid, a
  // closed polygon around the centre in Lambert 72; cells receives the cell
  // numbers and the row length. FileContentError for a grid it cannot
  // outline (no latitude or longitude, more than 2 dimensions, unequal
  // shapes, a direction of fewer than 2 cells).
  virtual void import_netcdf_cells_zones(std::string_view file, DYNAMIC_LIST_OF_INTEGER& cells);

  // orient_polygons_zone on every zone in turn; polylines of one zone never
  // nest in another's.
  virtual void orient_polygons_zones(bool clockwise_outside = false);

  // A new zone in its default state with the given name, tied to this set,
  // appended; its index is its position.
  ZONE& add_new_zone_zones(std::string_view zone_name = "zone");
  // The first polyline of the first zone, made first when missing (a zone
  // "zone" and a polyline "vector" in their default states).
  VECTOR& first_vector_zones();
};

}  // namespace vorozo
