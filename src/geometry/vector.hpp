// Polylines and polygons: a doubly linked chain of segment nodes over
// shared vertices.
//
// Ownership. A VECTOR owns the nodes of its chain and the nodes it unlinked
// without freeing them (they stay allocated until the vector goes, because
// a partner's twin may still look at them). The nodes a vector makes itself
// live in a pool of its own: chunks that never move while the vector lives,
// a freed node reset and made again, so a long polyline costs no allocation
// per vertex and its walks run over neighbouring memory. Nodes change hands
// only as std::unique_ptr (append, prepend, take). A node holds its vertex
// through std::shared_ptr: the vertex lives as long as a node, a list or a
// caller holds it, while VERTEX::use_count is the count of holding nodes
// kept by the chain operations below.
//
// Rings. A closed vector of n vertices has n nodes linked in a circle, n
// segments, and last() designates the first node; the closing vertex is not
// stored twice. Walks count nodes rather than run to an unset link.
//
// Positions and lengths are caches on the nodes: only the positioning
// operations refresh them.
//
// Points before nodes. A polyline built by appending vertices of its own
// (add_vertex_xyz_vector, the vector file's reader) keeps them as arrays of
// coordinates until something asks for a node: reading, writing, measuring
// and freeing it then touch some 20 bytes a point instead of a node and a
// vertex. The first ask makes the chain exactly as the appends would have
// made it, with the lengths measured since; from any thread, once.
#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/opengl_item.hpp"
#include "core/palette.hpp"
#include "geometry/vertex.hpp"

namespace vorozo {

namespace ftn {
class ListReader;
}

class ZONE;
class TREE_NODE;
namespace detail {
class VertexBlock;
struct VectorFileVertices;
}  // namespace detail
class DYNAMIC_LIST_OF_VERTEX;
class DYNAMIC_LIST_OF_DOUBLE;
class DYNAMIC_SET_OF_INTEGERS;

// One node of a chain: the segment from its vertex to its next node's.
// A node made alone (not through a vector) holds what the caller puts in
// it and owns nothing but its share of the vertex.
class SEGMENT_PTR {
 public:
  // The fields a walk reads first, and no padding between fields: a node
  // and its flags fill one cache line, the twin links come after.
  std::shared_ptr<VERTEX> vertex;
  SEGMENT_PTR* next = nullptr;
  SEGMENT_PTR* previous = nullptr;
  double length = 0.0;    // as last computed
  double position = 0.0;  // curvilinear position or other sort key, as last stored
  std::int32_t index = 0;
  std::int32_t vector_id = 0;
  std::int32_t alt_index = 0;
  bool removed = false;  // unlinked but kept by its vector
  bool edge = true;      // false for a link segment into an inclusion

  SEGMENT_PTR() = default;
  explicit SEGMENT_PTR(std::shared_ptr<VERTEX> v) : vertex(std::move(v)) {}
  SEGMENT_PTR(const SEGMENT_PTR&) = delete;
  SEGMENT_PTR& operator=(const SEGMENT_PTR&) = delete;
  // Unsets the twin of every node that designates this one.
  ~SEGMENT_PTR();

  // The node of another chain that holds the same vertex. A twin never
  // dangles: releasing a node clears every twin that designates it.
  SEGMENT_PTR* twin() const { return twin_; }
  void set_twin(SEGMENT_PTR* node);
  // One of the nodes whose twin is this one (the latest to designate it);
  // null when none does.
  SEGMENT_PTR* designated_by() const { return twinned_by_; }

  // Stores (and returns) the length to the next node's vertex: |dx| for
  // dimension 1, planar for 2, 3-D otherwise; the dimension defaults to
  // the vertex's own. Needs a next node.
  double compute_length_segment(std::optional<int> dimension = {}) {
    const VERTEX& a = *vertex;
    const VERTEX& b = *next->vertex;
    const int d = dimension ? *dimension : a.dimension;
    const double dx = b.x - a.x;
    if (d == 1) {
      length = dx < 0.0 ? -dx : dx;
    } else {
      const double dy = b.y - a.y;
      const double dz = d == 2 ? 0.0 : b.z - a.z;
      length = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return length;
  }

  // Unit normal to the right of the direction of travel, for a 2-D vertex
  // (refreshes length); (0, 0) otherwise or for a null segment.
  std::array<double, 2> normal_segment();

  // Unit direction to the next node's vertex in the vertex's dimension (2:
  // z 0; 3: all three), refreshing length; (0, 0, 0) for dimension 1 or a
  // null segment (segment_tangent.cpp).
  XYZ tangent_segment();

  // Middle of the segment (of the vertex alone without a next node), 3-D.
  VERTEX middle_segment() const;

  // Turn tests (turn_tests.cpp). The turn code of P0, P1, P2 is 1 for a
  // clockwise turn, -1 for a counter-clockwise one and 0 for none, from
  // h = a b - c d (a = P1.x - P0.x, b = P2.y - P1.y, c = P1.y - P0.y,
  // d = P2.x - P1.x) where a product is dropped as soon as one of its
  // factors is within the tolerance. P0 is this vertex, P1 the next node's.
  // Every test needs a next node and a node after it: without them it
  // writes its message on the console and gives false.
  //
  // P2 two nodes on (v); true for code 0 or the sense.
  bool same_rotation(std::int8_t sense, double tolerance = 0.0);
  bool same_rotation_for_seg_next_to_inclusion(std::int8_t sense, const VERTEX& v,
                                               double tolerance = 0.0);
  // P2 two nodes on (v); true for code 0 or a code other than the sense.
  bool add_point_for_rebroussement(std::int8_t sense, double tolerance);
  bool add_point_for_rebroussement_for_seg_next_to_inclusion(std::int8_t sense, double tolerance,
                                                             const VERTEX& v);
  // Walking on from the node after start: false on meeting target, true on
  // meeting this node; false at the chain's end or back at start.
  bool not_reached_segment(const SEGMENT_PTR& start, const SEGMENT_PTR& target) const;
  // Side of the segment N -> M (N = p.next, M = N.next) against the line
  // x = x0 (k = 1) or y = y0 (k = 0). side_after gets M's signed offset
  // from the line, side_before_out side_before; each becomes 0 within the
  // tolerance. True when the offsets have opposite signs, when N's segment
  // (length refreshed) is within the tolerance, or, with an end on the
  // line, when this node's turn towards M is against the reference sense.
  // False, nothing written, without N or M.
  bool line_side_segment(const SEGMENT_PTR& p, double side_before, double x0, double y0, int k,
                         double& side_before_out, double& side_after_out, double tolerance,
                         std::int8_t reference);

 private:
  friend class VECTOR;

  // Out of its vector's chain but still owned by it.
  bool kept_unlinked_ = false;
  // In its vector's pool, not a heap node of its own.
  bool pooled_ = false;
  SEGMENT_PTR* twin_ = nullptr;
  // Nodes whose twin is this one, threaded through the designating nodes.
  SEGMENT_PTR* twinned_by_ = nullptr;
  SEGMENT_PTR* twin_sibling_next_ = nullptr;
  SEGMENT_PTR* twin_sibling_previous_ = nullptr;
};

struct LINE_PROPERTIES {
  RGB colour;
  std::int32_t width = 1;
  std::int32_t line_int_1 = 0;
  bool line_flag_1 = false;
  bool line_flag_2 = false;
  bool line_flag_3 = false;
  std::int32_t line_int_2 = 0;
  bool line_flag_4 = false;
};

struct LEGEND_PROPERTIES {
  std::string text = "...";
  std::int32_t legend_int = 5;
  double x = 0.0;
  double y = 0.0;
  bool legend_flag_1 = false;
  bool legend_flag_2 = false;
  std::string font = "arial";
  std::int32_t font_size = 10;
  RGB colour;
  bool legend_flag_3 = false;
};

void init_line_properties(LINE_PROPERTIES& line);
void init_legend_properties(LEGEND_PROPERTIES& legend);

// The vertices densify_vector may leave a polyline with: 2^24, some
// gigabytes of vertices and segments.
inline constexpr std::int32_t densify_vertices_limit = std::int32_t{1} << 24;

class VECTOR : public OPENGL_ITEM {
 public:
  // Marks the bare image of a vector (used false, area and line width 0)
  // that the grid cutting hands back.
  struct DeclaredValues {};
  static constexpr DeclaredValues declared_values{};

  std::int32_t id = 0;     // copied into the vector_id of its new nodes
  std::int32_t index = 0;  // position in its zone's list
  std::string name = "vector";
  ZONE* parent_zone = nullptr;
  bool used = true;
  double area = -9999.0;        // -9999: not computed
  std::int8_t orientation = 0;  // 1 clockwise, -1 counter-clockwise, 0 none
  LINE_PROPERTIES line;
  LEGEND_PROPERTIES legend;
  VECTOR* linked_vector = nullptr;
  TREE_NODE* start_tree_node = nullptr;
  TREE_NODE* end_tree_node = nullptr;
  std::int32_t tree_mark = -9999;
  double value = 0.0;  // the polygon's own value, which fills from zones may use

  // A new vector in the default state of init_vector.
  VECTOR() = default;
  explicit VECTOR(DeclaredValues);
  VECTOR(const VECTOR&) = delete;
  VECTOR& operator=(const VECTOR&) = delete;
  // Releases every node it owns, lowering the use counts of the chain's
  // vertices.
  ~VECTOR() override;

  // Drawing (vector_drawing.cpp). Near black line strip of the options'
  // line width through every vertex (a ring back to its first), 2-D
  // vertices as such and others in 3-D; with walls, one quad per segment
  // from z = 0 to the wall height, with the segment's right-hand normal.
  // A vector without vertices draws nothing. The line and legend
  // properties are not read.
  void draw_ogl_item(const DrawingOptions& options) override;

  SEGMENT_PTR* first() const {
    need_chain_();
    return first_;
  }
  SEGMENT_PTR* last() const {
    need_chain_();
    return last_;
  }
  SEGMENT_PTR* cursor() const {
    need_chain_();
    return cursor_;
  }
  std::int32_t nb_segments() const { return nb_segments_; }
  std::int32_t nb_vertices() const { return nb_vertices_; }
  bool closed() const { return closed_; }

  // Default state: no vertices, open, id 0, used, area -9999, orientation 0,
  // value 0, default line and legend. Name, index, zone and links are kept. A chain
  // still held is released first.
  virtual void init_vector();
  // Line, legend, used, orientation and id. Not the chain, closed, name,
  // index or area.
  virtual void copy_properties_vector(const VECTOR& other);
  // Turns the open chain into a ring (no vertex repeated); closed becomes
  // true in every case.
  virtual VECTOR& close_vector();

  // A new vertex (dimension 1, 2 or 3 after the coordinates given; use
  // count 1) in a new node at the end.
  virtual void add_vertex_xyz_vector(double x, std::optional<double> y = {},
                                     std::optional<double> z = {});
  // A new node at the end sharing the vertex (use count + 1).
  virtual void add_vertex_vector(std::shared_ptr<VERTEX> vertex);
  // Links a node at the end (at the start). Into a ring the node goes
  // between its last node and its first, and the ring stays closed.
  virtual void append_segment_vector(std::unique_ptr<SEGMENT_PTR> node);
  virtual void prepend_segment_vector(std::unique_ptr<SEGMENT_PTR> node);
  // A new node sharing the vertex (use count + 1), after (before) the given
  // node of this vector; returns it.
  virtual SEGMENT_PTR* insert_vertex_after_vector(std::shared_ptr<VERTEX> vertex,
                                                  SEGMENT_PTR* node);
  virtual SEGMENT_PTR* insert_vertex_before_vector(std::shared_ptr<VERTEX> vertex,
                                                   SEGMENT_PTR* node);

  // The vector file's properties record (vector_file.cpp): three lines
  // appended to out, or read back into the vector. A polyline that carries
  // a record of its own replaces both, so a zone set writes and reads it.
  virtual void write_properties_vector(std::string& out) const;
  virtual void read_properties_vector(ftn::ListReader& reader);

  // Rows (x, y) of the vertices, a ring read once.
  virtual void get_xy_vector(std::vector<std::array<double, 2>>& xy) const;
  // Refreshes positions from start to end (defaults first and last), then
  // makes them relative to the end's position (all 0 when that position is
  // 0) and stores them back. coordinates gets the n x values then the n y.
  virtual void get_xy_part_vector(std::vector<double>& positions, std::vector<double>& coordinates,
                                  SEGMENT_PTR* start = nullptr, SEGMENT_PTR* end = nullptr);

  // Numbers the nodes that start a segment start, start + 1, ...; with
  // leave_out an open vector's last segment is not numbered. Returns the
  // next free number.
  virtual std::int32_t number_segments_vector(std::int32_t start = 1, bool leave_out = false);
  // The end segments count down from end_counter, the inner ones up from
  // inner_counter (index and alt_index alike).
  virtual void number_ends_apart_vector(std::int32_t& inner_counter, std::int32_t& end_counter);
  // The same scheme for the vertices' ids (tree_numbering.cpp).
  virtual void number_vertex_ends_apart_vector(std::int32_t& inner_counter,
                                               std::int32_t& end_counter);
  // Ids first, first + 1, ... for the vertices of the nodes that start a
  // segment (an open vector's last vertex keeps its id). Returns the next
  // free number.
  virtual std::int32_t number_vertices_vector(std::int32_t first = 1);

  // Unlinks the node and lowers its vertex's use count. With free the node
  // is released and the reference unset; without, it stays owned here,
  // `removed`, with its own links, so a walker can step on from it.
  virtual void remove_segment_vector(SEGMENT_PTR*& node, bool free);
  // Merges node a into node b: a's place goes, its twin is handed to b. With
  // free, a is released and the reference moves on to b's next node;
  // without, a stays owned here and steps on as from b.
  virtual void remove_part_vector(SEGMENT_PTR*& a, SEGMENT_PTR* b, bool free = false);
  // Unlinks a node of this chain and hands it over whole (vertex and use
  // count unchanged), for moving nodes between vectors.
  std::unique_ptr<SEGMENT_PTR> take_segment_vector(SEGMENT_PTR* node);

  // This vector becomes a copy of other, sharing its vertices.
  virtual void copy_vector(const VECTOR& other);
  // Removes and frees every node of the chain.
  virtual void reset_vector();

  // Unit direction from the first to the last vertex, in the first
  // vertex's dimension; (0, 0, 0) for dimension 1 or coinciding ends.
  virtual XYZ direction_between_vertices() const;
  // Moves the cursor to the node numbered k (nearest start among first,
  // cursor and last) and returns it; nullptr, cursor unchanged, when no
  // node bears that number.
  virtual SEGMENT_PTR* goto_index_vector(std::int32_t k);

  // Measures and transforms (vector_measures.cpp). A start defaults to
  // first, an end to last; a walk that never meets its end stops at the
  // chain's last node, or after one turn of a ring.

  // Cumulative positions from the start, lengths refreshed on the way. A
  // whole ring gets positions up to its last vertex (the closing segment's
  // length is left as it was).
  virtual void update_positions_vector(SEGMENT_PTR* start = nullptr, SEGMENT_PTR* end = nullptr,
                                       bool planar = false, bool x_only = false);
  // Length from start to end; a whole ring counts its closing segment.
  virtual double length_vector(SEGMENT_PTR* start = nullptr, SEGMENT_PTR* end = nullptr,
                               bool planar = false);
  // Positions as straight distances from the point (in its dimension), or
  // from the start's vertex when no point is given.
  virtual void set_positions_from_point_vector(SEGMENT_PTR* start = nullptr,
                                               SEGMENT_PTR* end = nullptr,
                                               const VERTEX* point = nullptr);
  // Positions = x (which 1) or y (any other value).
  virtual void set_positions_from_x_or_y_vector(int which);
  // Strictly increasing positions from start to end (or to a node without
  // next).
  virtual bool increasing_positions_vector(const SEGMENT_PTR* start, const SEGMENT_PTR* end) const;
  // Stable merge sort by position of the nodes from first_node to
  // last_node, relinking in place; both references are handed back on the
  // part's new ends, and the vector's own ends follow when the part held
  // them.
  virtual void sort_part_by_position_vector(SEGMENT_PTR*& first_node, SEGMENT_PTR*& last_node);
  // |S|/2 of the shoelace sum S over the vertices, closed back to the
  // first, on coordinates centred on their mean; orientation 1 for S < 0
  // (clockwise), -1 for S > 0, 0 for S = 0.
  virtual void compute_area_vector();
  // Mean of the vertices of every node but the last one of the chain.
  virtual VERTEX centroid_vector() const;
  // Reverses the chain; a ring keeps its first node and flips its stored
  // orientation. Lengths and positions are left as they were.
  virtual void reverse_vector();
  // Moves the vertex of every node (a shared vertex once per node).
  virtual void translate_vector(double dx, double dy, double dz = 0.0);

  // Intersections and projections (intersections.cpp), in x and y, on the
  // stored positions (refreshed by the caller). A segment crosses another
  // as intersect_segments says.
  //
  // The first crossing in chain order with the segment that starts at the
  // node (of another chain): out gets the point (2-D), position the
  // crossed node's position plus the planar distance to the point, and the
  // node's twin designates the crossed node.
  virtual bool intersect_segment_vector(SEGMENT_PTR& segment, VERTEX& out,
                                        double* position = nullptr) const;
  // True when the segment crosses the chain exactly twice: nearer and
  // farther (from the segment's start; a tie makes the later one nearer).
  // A third crossing makes it false, the outputs holding the first two;
  // with fewer than two they are not written.
  virtual bool intersect_segment_nearest_vector(const SEGMENT_PTR& segment, VERTEX& nearer,
                                                VERTEX& farther) const;
  // For each segment of other (as many as it had), this chain's first
  // crossing with it: a new vertex in points, its position along this
  // vector in positions (both emptied first). With insert, the vertex goes
  // into other after the crossed node, the new node holds that position,
  // and the walk goes on past it. True when anything crossed.
  virtual bool intersections_vector(VECTOR& other, DYNAMIC_LIST_OF_VERTEX& points,
                                    DYNAMIC_LIST_OF_DOUBLE& positions, bool insert = false) const;
  // The first crossing with the plane a x + b y + z + c = 0 (a, b, c in the
  // plane vertex's x, y, z), segment ends included; a 3-D point, its
  // position the node's plus the 3-D distance.
  virtual bool intersect_plane_vector(const VERTEX& plane, VERTEX& out,
                                      double* position = nullptr) const;
  // Mode 1: the node whose segment holds the foot of the nearest
  // perpendicular from (x, y) (or (x, 0)); mode 2: the nearest vertex
  // (|dx| without y). From start up to end (defaults: the whole chain, a
  // ring's segments and vertices all once); ties keep the first. Null and
  // distance 1e100 when nothing qualifies or for another mode.
  virtual SEGMENT_PTR* project_point_vector(double x, std::optional<double> y = std::nullopt,
                                            SEGMENT_PTR* start = nullptr,
                                            SEGMENT_PTR* end = nullptr, double* distance = nullptr,
                                            int mode = 1) const;

  // Cutting and resampling (vector_resampling.cpp). A closed vector is left
  // as it is by all but the resampling, which gives its first vertex only.
  //
  // Keeps the part between two curvilinear positions (x values, x growing
  // along the chain), bounds clamped to the vector's range; the end
  // vertices move onto the bounds and positions are refreshed. Nothing
  // happens when s1 >= s2 after clamping.
  virtual void keep_between_positions_vector(double s1, double s2);
  virtual void keep_between_x_vector(double x1, double x2);
  // Splits every segment of length L >= 2 step into int(L / step) equal
  // parts. ArgumentError for a step <= 0, and for one that would give the
  // polyline more than densify_vertices_limit vertices (the polyline is left
  // as it was). Positions are left stale.
  virtual void densify_vector(double step, bool planar = false);
  // Points every step (within the tolerance, or at a vertex that falls in
  // the window step +- tolerance) along the chain into out1 (new vertices,
  // positions and lengths set), and (position, 0, z) into out2, each out1
  // node's twin on its out2 node; linked_vector goes this -> out1 -> out2.
  // A tail shorter than step - tolerance gives no point. ArgumentError for
  // a step <= 0.
  virtual void resample_into_vector(std::unique_ptr<VECTOR>& out1, std::unique_ptr<VECTOR>& out2,
                                    double step, double tolerance, bool planar = false);
  // resample_into_vector at the step nearest to the given one that divides
  // the length, and this vector's last vertex shared onto out1 when no
  // point fell on it. ArgumentError for a step <= 0.
  virtual void resample_vector(std::unique_ptr<VECTOR>& out1, std::unique_ptr<VECTOR>& out2,
                               double step, double tolerance);
  // Inserts vertices into both vectors so that each has a vertex at every
  // relative position (position / total) of the other, measured in x and y
  // for a 3-D first vertex, else by |dx|. The walk stops when either
  // reaches its last node.
  virtual void match_positions_vector(VECTOR& other);

  // Collapses consecutive vertices that coincide within the tolerance, from
  // start to end (defaults first and last; a whole ring is walked once
  // round). Of a pair, the next node goes; the current one instead when
  // only the next has a twin; neither when both twins are the same node.
  // free is passed to remove_part_vector.
  virtual void remove_duplicates_part_vector(SEGMENT_PTR* start = nullptr,
                                             SEGMENT_PTR* end = nullptr, double tolerance = 0.0,
                                             bool free = false);

  // Polygons on a regular grid (grid_cutting.cpp, grid_outline_cleanup.cpp,
  // grid_cells.cpp, grid_tracing.cpp). The grid lines of a header are the
  // lines through its cell centres: columns x = x0 + (i - 1/2) dx, rows
  // y = y0 + (j - 1/2) dy. Every crossing is one vertex shared by a node of
  // the cut vector and a node of its line's vector, the two nodes each
  // other's twin; a line vector is sorted along its line and read in pairs
  // (1st-2nd, 3rd-4th, ...) of inside stretches.
  //
  // The crossings of this vector with the grid lines, in chain order, as a
  // new cut vector (bare image: used false, area and line width 0); rows
  // and columns are replaced by nby and nbx line vectors. outside false
  // drops crossings beyond the grid along their line, otherwise they are
  // clamped onto its edge; a crossing within the tolerance of a
  // perpendicular line is put on it. link_mark makes the cut segment that
  // follows a link segment of this vector a link too. Only orientation
  // changes here (computed when 0). ArgumentError for negative counts or
  // cell sizes that are not positive.
  virtual std::unique_ptr<VECTOR> cut_by_grid_vector(
      const HEADER_QUOR_GENERIC& header, std::vector<VECTOR>& rows, std::vector<VECTOR>& columns,
      bool outside = true, bool cleanup = true, double tolerance = 1e-8, bool link_mark = false);
  // Clean-up of a cut vector with its line vectors, so that every line
  // keeps its crossings in inside/outside pairs. source is the vector that
  // was cut: with it, two crossings on one line belong to one stretch along
  // the line only where the outline between them lies on the line (the
  // cutter numbers each crossing's source segment in alt_index); without
  // it, equal coordinates join them. Comparisons are exact: the cutter puts
  // crossings exactly on their lines.
  virtual void grid_outline_cleanup_vector(const HEADER_QUOR_GENERIC& header,
                                           std::vector<VECTOR>& rows, std::vector<VECTOR>& columns,
                                           const VECTOR* source = nullptr);
  // Drops pairs of one line vector whose two crossings are the same point
  // off the perpendicular lines (a touch), with the cut nodes they came from.
  virtual void remove_empty_intervals_vector(const HEADER_QUOR_GENERIC& header,
                                             std::vector<VECTOR>& rows,
                                             std::vector<VECTOR>& columns);
  // Drops cut segments lying along a line between two perpendicular lines
  // (neither end on one), with both end nodes and their line crossings.
  virtual void remove_short_grid_line_segments_vector(const HEADER_QUOR_GENERIC& header,
                                                      std::vector<VECTOR>& rows,
                                                      std::vector<VECTOR>& columns);
  // Along a stretch of the outline lying on a line, the line keeps
  // crossings at the stretch's ends only (a lone crossing goes to the left
  // end when it opens a pair, to the right end when it closes one) and the
  // cut vector keeps the stretch's ends and its perpendicular crossings.
  virtual void collapse_grid_line_stretches_vector(const HEADER_QUOR_GENERIC& header,
                                                   std::vector<VECTOR>& rows,
                                                   std::vector<VECTOR>& columns,
                                                   const VECTOR* source = nullptr);
  // For a row vector sorted by x: of the vertices lying exactly on x = x0
  // (on x = x0 + n dx) keeps one at the start (end) when their count is
  // odd, two when even; the others are unlinked, not freed.
  virtual void remove_border_vertices_vector(double x0, std::int32_t n, double dx);

  // Centres of the cells whose centre lies inside this polygon (within
  // 1e-8), row by row from the bottom, left to right, appended to the list
  // as new 2-D vertices; a cell counts when the byte mask (nbx x nby, x
  // fastest) is not 0 there, or without it when the logical mask's lowest
  // bit is set. A multi-block header does nothing. ArgumentError for a mask
  // shorter than the grid.
  virtual void cells_inside_vector(const HEADER_QUOR_GENERIC& header, DYNAMIC_LIST_OF_VERTEX& list,
                                   std::span<const std::int8_t> byte_mask = {},
                                   std::span<const std::int32_t> logical_mask = {});
  // The same cells as runs: member J of the set for the J-th row of the
  // polygon's box (attribute: the grid row), pairs of first and last column
  // counted from the box's first column. Without a mask a row pair gives its
  // column range even when empty (first > last).
  virtual void cell_runs_inside_vector(const HEADER_QUOR_GENERIC& header,
                                       DYNAMIC_SET_OF_INTEGERS& set,
                                       std::span<const std::int8_t> byte_mask = {},
                                       std::span<const std::int32_t> logical_mask = {});
  // Appends (shared) the corners of the rectangle (a closed vector: lower
  // left, upper left, upper right, lower right) met going round its outline
  // from the start point to the end point, counter-clockwise for sense > 0,
  // clockwise otherwise. A corner counts as start on the side that leaves
  // it, as end on the side that reaches it. When exactly one point lies on
  // no side: a message, a pause, nothing appended. ArgumentError for
  // another rectangle shape.
  virtual void fill_array_from_vector(const VERTEX& end, const VERTEX& start,
                                      const VECTOR& rectangle, double sense);
  // This polyline as a staircase of cell edges of the header (grid nodes,
  // one cell size a step), each step the edge nearer to the polyline. With
  // an active-cell mask (nbx x nby bytes of 0 and 1, x fastest; cells
  // beyond the grid inactive) the trace follows the border between active
  // and inactive cells. Fewer than two vertices or no border reached give
  // an empty trace; a border turning back along no edge writes its message
  // and throws Error. ArgumentError for a mask shorter than the grid.
  virtual std::unique_ptr<VECTOR> discretize_vector_on_grid(
      const HEADER_QUOR_GENERIC& header, std::span<const std::int8_t> mask = {}) const;

  // Joining and cleaning (vector_joining.cpp).

  // Moves the other's nodes onto the end the two share (exact position in
  // this end's dimension; tried: first-first, first-last, last-first,
  // last-last), in the order that continues this vector. The other keeps
  // its shared-end node alone (one vertex, no segment, tree links
  // cleared). Nothing when they share no end; ArgumentError for a ring or
  // the vector itself.
  virtual void join_vector(VECTOR& other);
  // Appends the vertices (shared) of vectors[0], then of the first vector
  // that starts where the last one ended, and so on: as many pieces as
  // entries, fewer when none starts there. Then closes this vector.
  // ArgumentError for an empty entry or this vector among them.
  virtual void concatenate_vectors_vector(std::span<VECTOR* const> vectors);
  // remove_duplicates_part_vector over the whole open chain (of two
  // coinciding neighbours the earlier stays); a ring is left as it is.
  virtual void remove_duplicates_vector(double tolerance = 0.0);
  // remove_duplicates_part_vector over every vector with a segment of b,
  // then of a.
  static void remove_duplicates_vectors_vector(std::span<VECTOR* const> a,
                                               std::span<VECTOR* const> b);
  // Makes the end (1 start, any other value the end) designate the node,
  // after the node it designated takes the new node's keys and index.
  virtual void copy_end_node_data_vector(std::int32_t which, TREE_NODE& node);
  // Both vectors join the same two tree nodes (by node index), in either
  // direction.
  virtual bool same_ends_vector(const VECTOR& other) const;
  // Appends to other the vertices from the node holding p to the next node
  // holding q (the vertex objects themselves), shared with share, else as
  // new 3-D vertices. The node that last() designates is never matched.
  // Writes "Nothing to copy!" and changes nothing when either is not
  // found or the search comes back to p's node; ArgumentError when other
  // is this vector.
  virtual void copy_part_to_vector(const VERTEX* p, const VERTEX* q, VECTOR& other,
                                   bool share = false);

 private:
  // The vector file's reader makes its vertices as add_vertex_xyz_vector
  // does, without the optional coordinates.
  friend struct detail::VectorFileVertices;
  // The box reads the points as they are held.
  friend void find_minmax_vector(const VECTOR& vector, double& x_min, double& x_max, double& y_min,
                                 double& y_max);
  // add_vertex_xyz_vector with every coordinate given and the dimension
  // they make.
  void append_own_vertex_(double x, double y, double z, std::int8_t dimension);
  // The same into the chain, the node numbered with the vector id given.
  void append_chain_vertex_(double x, double y, double z, std::int8_t dimension,
                            std::int32_t vector_id);
  // Its node, unlinked.
  SEGMENT_PTR* make_own_node_(double x, double y, double z, std::int8_t dimension,
                              std::int32_t vector_id);
  // Room for the next vertices this vector makes, that many up to a
  // chunk's most, when it has made none yet.
  void reserve_own_vertices_(std::size_t count, bool three = false);
  // The same for nodes and vertices.
  void reserve_nodes_(std::size_t count);

  // The points of a vector whose chain is not made yet, in chain order.
  struct PointArrays {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> z;               // empty while every z is +0
    std::vector<std::int8_t> dimension;  // empty while all are first_dimension
    std::int8_t first_dimension = 0;
    std::vector<double> length;  // empty until a length is measured
    // The vector id each node gets: first_id, then from point `first` of
    // each later run on, its `id`.
    std::int32_t first_id = 0;
    struct IdRun {
      std::size_t first;
      std::int32_t id;
    };
    std::vector<IdRun> later_ids;

    std::size_t size() const noexcept { return x.size(); }
    double z_at(std::size_t i) const noexcept { return z.empty() ? 0.0 : z[i]; }
    int dimension_at(std::size_t i) const noexcept {
      return dimension.empty() ? first_dimension : dimension[i];
    }
    void clear() noexcept;
    void push(double px, double py, double pz, std::int8_t d, std::int32_t vector_id);

   private:
    void push_arrays_(std::size_t i, double px, double py, double pz, std::int8_t d,
                      std::int32_t vector_id);
  };
  // The points as arrays, or nullptr when the chain holds them.
  const PointArrays* pending_points_() const noexcept {
    return points_pending_.load(std::memory_order_acquire) ? points_.get() : nullptr;
  }
  // Makes the chain from the points when it is not made yet. A const ask
  // keeps the arrays (another reader may still be on them); any other
  // drops them.
  void need_chain_() const {
    if (!chain_seen_.load(std::memory_order_relaxed)) {
      chain_seen_.store(true, std::memory_order_relaxed);
    }
    if (points_pending_.load(std::memory_order_acquire)) make_chain_();
  }
  void need_chain_() {
    chain_seen_.store(true, std::memory_order_relaxed);
    if (points_ != nullptr) settle_points_();
  }
  // A polyline takes the arrays at this many vertices, when nothing but its
  // own appends has reached its chain yet: a short one stays a chain.
  static constexpr std::int32_t points_from_ = 16;
  // The chain of own appends as points.
  void chain_to_points_();
  void make_chain_() const;
  void settle_points_();
  // Empties the arrays and makes them hold the vector's points.
  void start_points_();
  // Forgets the points: the vector is left as removing every node leaves it.
  void drop_points_() noexcept;
  double points_length_(bool planar);
  // The node alone in an empty chain, open.
  void start_chain_(SEGMENT_PTR* node);
  // The node between a ring's last node and its first.
  void link_into_ring_(SEGMENT_PTR* node);
  void append_node_(SEGMENT_PTR* node);
  void unlink_(SEGMENT_PTR* node);
  void release_chain_();
  void retain_(SEGMENT_PTR* node);
  // A node of the pool holding the vertex; the vertex's use count is the
  // caller's to raise once the node exists.
  SEGMENT_PTR* new_node_(std::shared_ptr<VERTEX> vertex);
  // A node of the pool without a vertex.
  SEGMENT_PTR* take_pool_node_();
  // Room in the vertex block for one more vertex with its counts (their size
  // is the shared pointer's business, 128 bytes at most in practice).
  static constexpr std::size_t vertex_slot_ = 128;
  // A fresh vertex block in place of the one held.
  void new_vertex_block_();
  // Releases a node this vector owns: back to the pool, or deleted when it
  // came from outside. Twins that designate it are unset.
  void free_node_(SEGMENT_PTR* node) noexcept;

  // While points_pending_, the points are in points_ and the chain is empty;
  // the counts and closed_ are the chain's to be.
  std::unique_ptr<PointArrays> points_;
  mutable std::atomic<bool> points_pending_{false};
  // False while the chain holds only what this vector's own appends made,
  // nothing having asked for it.
  mutable std::atomic<bool> chain_seen_{true};
  SEGMENT_PTR* first_ = nullptr;
  SEGMENT_PTR* last_ = nullptr;
  SEGMENT_PTR* cursor_ = nullptr;
  std::int32_t nb_segments_ = 0;
  std::int32_t nb_vertices_ = 0;
  bool closed_ = false;
  // Nodes unlinked without being freed.
  std::vector<SEGMENT_PTR*> unlinked_;
  // Room for nodes that are made one by one as they are needed, so that a
  // chunk's memory is written once.
  class NodeChunk {
   public:
    explicit NodeChunk(std::size_t capacity)
        : nodes_(std::allocator<SEGMENT_PTR>().allocate(capacity)), capacity_(capacity) {}
    NodeChunk(NodeChunk&& other) noexcept
        : nodes_(std::exchange(other.nodes_, nullptr)),
          capacity_(other.capacity_),
          made_(std::exchange(other.made_, 0)) {}
    NodeChunk& operator=(NodeChunk&&) = delete;
    ~NodeChunk() {
      if (nodes_ == nullptr) return;
      std::destroy_n(nodes_, made_);
      std::allocator<SEGMENT_PTR>().deallocate(nodes_, capacity_);
    }
    std::size_t capacity() const noexcept { return capacity_; }
    bool full() const noexcept { return made_ == capacity_; }
    SEGMENT_PTR* make() {
      SEGMENT_PTR* node = std::construct_at(nodes_ + made_);
      ++made_;
      return node;
    }

   private:
    SEGMENT_PTR* nodes_;
    std::size_t capacity_;
    std::size_t made_ = 0;
  };
  // The pool: chunks growing to pool_chunk_max nodes, and the freed nodes
  // linked through their next.
  static constexpr std::size_t pool_chunk_min = 8;
  static constexpr std::size_t pool_chunk_max = 4096;
  std::vector<NodeChunk> pool_chunks_;
  SEGMENT_PTR* pool_free_ = nullptr;
  // The block the vertices this vector makes are carved from, side by side
  // (vector.cpp): a vertex still lives and dies with its last holder, while
  // its memory goes back with the last vertex of its block. Held here until
  // a fresh block takes its place or the vector goes.
  detail::VertexBlock* vertex_block_ = nullptr;
  std::size_t vertex_block_vertices_ = 0;  // the size of the last block made
};

}  // namespace vorozo
