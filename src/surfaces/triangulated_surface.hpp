// Triangulated surfaces: a cloud of shared vertices and triangles that point
// into it, read and written as text and as ".tri" byte streams, drawn, used
// to impose elevations on grids, lofted between polylines and turned into
// the dual cells of their vertices.
//
// Ownership. A triangle holds its three corners as std::shared_ptr<VERTEX>;
// VERTEX::use_count counts the triangles built on a vertex by the
// operations that share corners (a triangle that goes lowers the counts it
// raised). A triangle list owns the triangles its add operations make and
// only refers to those appended to it, so a surface owns its triangles
// while its vertex records merely list them. Replacing a surface's content
// (read_surface, read_tri_surface, create_from_vectors_surface) releases
// the triangles it held and drops the vertex records.
//
// Files:
//   text: N, then x y z per vertex, M, then the three vertex numbers
//     (1..N) per triangle; written list-directed, reals with all their
//     digits; read free-format.
//   ".tri": little-endian, no markers, 8 + 26 N + 12 M bytes: N (int32),
//     per vertex x, y, z, 0.0 (float32), 0, 0 (int16), its number (int32,
//     its position 1..N), -1 (int16); M (int32); per triangle the ids of
//     its three vertices (int32).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/grid.hpp"
#include "core/opengl_item.hpp"
#include "geometry/geometry_lists.hpp"
#include "geometry/vertex.hpp"

namespace vorozo {

class VECTOR;
class ZONE;
class ZONES;
class HEADER_QUOR_GENERIC;
class QUOR_REAL_2D;

class TRIANGLE : public OPENGL_ITEM {
 public:
  std::shared_ptr<VERTEX> vertex1;
  std::shared_ptr<VERTEX> vertex2;
  std::shared_ptr<VERTEX> vertex3;
  bool active = true;      // only active triangles are drawn
  std::int32_t index = 0;  // position in its surface, set with the vertex records

  TRIANGLE() = default;
  // Corners shared; with count_use each one's use count is raised now and
  // lowered again when the triangle goes.
  TRIANGLE(std::shared_ptr<VERTEX> a, std::shared_ptr<VERTEX> b, std::shared_ptr<VERTEX> c,
           bool count_use);
  TRIANGLE(const TRIANGLE&) = delete;
  TRIANGLE& operator=(const TRIANGLE&) = delete;
  ~TRIANGLE() override;

  // Normal, then the three corners as one GL_TRIANGLES primitive; nothing
  // when inactive. Sets no colour.
  void draw_triangle();
  void draw_ogl_item(const DrawingOptions& options) override;

  // z := the plane through the corners at (x, y) when (x, y) lies inside or
  // on the border; unchanged otherwise and for collinear corners.
  void interpolate_inside_triangle(VERTEX& point) const;
  // The same without the inside test.
  void interpolate_triangle(VERTEX& point) const;
  // Mean of the corners, 3-D when vertex 1 is, else 2-D (z 0).
  VERTEX get_centroid_triangle() const;
  // Active := the centroid lies inside the closed polygon.
  void select_inside_triangle(VECTOR& polygon);

  // Dual cells (dual_cells.cpp). Corners are compared by identity.
  //
  // Crossing of the perpendicular bisectors of edges 1-2 and 2-3 (2-D, z 0);
  // none for collinear corners.
  std::optional<VERTEX> get_circumcentre_triangle() const;
  // Exactly two corners shared.
  bool is_neighbour_triangle(const TRIANGLE& other) const;
  // The number of this triangle's corners that are corners of other; the
  // shared ones fill first, second, third from the front, the others from
  // the back, each group in this triangle's order.
  std::int32_t get_common_vertices_triangle(const TRIANGLE& other, VERTEX*& first, VERTEX*& second,
                                            VERTEX*& third) const;
  // p then q is an edge in the corner order (1-2, 2-3 or 3-1).
  bool is_oriented_edge_triangle(const VERTEX* p, const VERTEX* q) const;
  // Plan area, positive for counter-clockwise corners; its absolute value
  // unless absolute is given false.
  double area_triangle(std::optional<bool> absolute = std::nullopt) const;

 private:
  bool counts_use_ = false;
};

// One place of a triangle list.
struct LIST_OF_TRIANGLES {
  TRIANGLE* triangle = nullptr;
};

inline constexpr std::int32_t triangle_list_step = 1024;

class DYNAMIC_LIST_OF_TRIANGLES {
 public:
  DYNAMIC_LIST_OF_TRIANGLES() = default;
  DYNAMIC_LIST_OF_TRIANGLES(DYNAMIC_LIST_OF_TRIANGLES&&) noexcept = default;
  DYNAMIC_LIST_OF_TRIANGLES& operator=(DYNAMIC_LIST_OF_TRIANGLES&&) noexcept = default;
  DYNAMIC_LIST_OF_TRIANGLES(const DYNAMIC_LIST_OF_TRIANGLES&) = delete;
  DYNAMIC_LIST_OF_TRIANGLES& operator=(const DYNAMIC_LIST_OF_TRIANGLES&) = delete;
  virtual ~DYNAMIC_LIST_OF_TRIANGLES() = default;

  std::int32_t count() const noexcept { return count_; }
  std::int32_t capacity() const noexcept { return capacity_; }
  std::int32_t growth_step() const noexcept { return step_; }
  void set_growth_step(std::int32_t step) noexcept { step_ = step < 0 ? 0 : step; }

  // Triangle at place i, 1..count; ArgumentError outside.
  TRIANGLE& operator()(std::int32_t i) const;
  // Places 1..count, in order.
  const LIST_OF_TRIANGLES* begin() const noexcept { return places_.data(); }
  const LIST_OF_TRIANGLES* end() const noexcept { return places_.data() + count_; }

  // count += n (n >= 0); past the capacity, the capacity grows by the
  // larger of n and the growth step. The new places are empty.
  virtual void reserve_dynamic_list_of_triangles(std::int32_t n);
  // Refers to a triangle owned elsewhere.
  virtual void append_dynamic_list_of_triangles(TRIANGLE* triangle);
  // A new triangle on the shared corners, their use counts raised.
  virtual TRIANGLE& add_triangle_dynamic_list_of_triangles(std::shared_ptr<VERTEX> a,
                                                           std::shared_ptr<VERTEX> b,
                                                           std::shared_ptr<VERTEX> c);
  // A new triangle on copies of the corners (copy_vertex), held by it alone.
  virtual TRIANGLE& add_triangle_copy_dynamic_list_of_triangles(const VERTEX& a, const VERTEX& b,
                                                                const VERTEX& c);
  // Empty, with the growth step (1024 when absent); the triangles this list
  // made are released.
  virtual void init_dynamic_list_of_triangles(std::optional<std::int32_t> step = std::nullopt);

 private:
  TRIANGLE& keep_(std::unique_ptr<TRIANGLE> triangle);

  std::vector<LIST_OF_TRIANGLES> places_;  // size == capacity_
  std::vector<std::unique_ptr<TRIANGLE>> made_;
  std::int32_t step_ = 0;
  std::int32_t count_ = 0;
  std::int32_t capacity_ = 0;
};

// A triangle's corners with h, twice their signed plan area (sign
// reversed). The barycentric weights of (x, y) are each h with the point in
// place of that corner, over h, written so that a point on an edge or a
// corner gets weights of exactly 0 and 1; h == 0 (collinear corners) leaves
// them undefined.
struct TriangleCorners {
  double x1, y1, z1, x2, y2, z2, x3, y3, z3, h;

  explicit TriangleCorners(const TRIANGLE& t)
      : x1(t.vertex1->x),
        y1(t.vertex1->y),
        z1(t.vertex1->z),
        x2(t.vertex2->x),
        y2(t.vertex2->y),
        z2(t.vertex2->z),
        x3(t.vertex3->x),
        y3(t.vertex3->y),
        z3(t.vertex3->z),
        h(x2 * y1 - x3 * y1 - x1 * y2 + x3 * y2 + x1 * y3 - x2 * y3) {}

  std::array<double, 3> weights(double x, double y) const noexcept {
    return {(x2 * y - x3 * y - x * y2 + x3 * y2 + x * y3 - x2 * y3) / h,
            (x * y1 - x3 * y1 - x1 * y + x3 * y + x1 * y3 - x * y3) / h,
            (x2 * y1 - x * y1 - x1 * y2 + x * y2 + x1 * y - x2 * y) / h};
  }
  // Bounds included: edges and corners are inside.
  static bool inside(const std::array<double, 3>& l) noexcept {
    return l[0] >= 0.0 && l[0] <= 1.0 && l[1] >= 0.0 && l[1] <= 1.0 && l[2] >= 0.0 && l[2] <= 1.0;
  }
  double blend(const std::array<double, 3>& l) const noexcept {
    return l[0] * z1 + l[1] * z2 + l[2] * z3;
  }
};

// cell(corners, offset, x, y) for every cell of each triangle's bounding-box
// window, clipped to a grid of nbx by nby cells (origin ox, oy; steps dx,
// dy; values column by column, offset from 0), at the cell's centre (x, y);
// triangles in list order.
template <class Cell>
void for_each_window_cell(const DYNAMIC_LIST_OF_TRIANGLES& triangles, std::int32_t nbx,
                          std::int32_t nby, double ox, double oy, double dx, double dy,
                          Cell&& cell) {
  if (nbx <= 0 || nby <= 0) return;
  for (const LIST_OF_TRIANGLES& place : triangles) {
    const TriangleCorners c(*place.triangle);
    const std::int32_t i1 = std::max(cell_index(std::min({c.x1, c.x2, c.x3}), ox, dx), 1);
    const std::int32_t i2 = std::min(cell_index(std::max({c.x1, c.x2, c.x3}), ox, dx), nbx);
    const std::int32_t j1 = std::max(cell_index(std::min({c.y1, c.y2, c.y3}), oy, dy), 1);
    const std::int32_t j2 = std::min(cell_index(std::max({c.y1, c.y2, c.y3}), oy, dy), nby);
    for (std::int32_t j = j1; j <= j2; ++j) {
      const double y = cell_centre(j, oy, dy);
      const std::size_t row = static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nbx);
      for (std::int32_t i = i1; i <= i2; ++i) {
        cell(c, row + static_cast<std::size_t>(i - 1), cell_centre(i, ox, dx), y);
      }
    }
  }
}

// The name every dual-cell zone gets (the é as UTF-8).
inline constexpr std::string_view dual_cell_zone_name = "Voronoé Diagram";

class SURFACE : public OPENGL_ITEM {
 public:
  DYNAMIC_LIST_OF_VERTEX vertices;
  DYNAMIC_LIST_OF_TRIANGLES triangles;
  // Record k at [k - 1]: the triangles around the vertex of id k, in list
  // order. Absent until allocate_vertex_records_surface.
  std::optional<std::vector<DYNAMIC_LIST_OF_TRIANGLES>> vertex_records;
  std::string file_name;  // at most 255 characters

  SURFACE() = default;
  SURFACE(const SURFACE&) = delete;
  SURFACE& operator=(const SURFACE&) = delete;
  ~SURFACE() override;

  // Grey, then every active triangle.
  void draw_surface();
  void draw_ogl_item(const DrawingOptions& options) override;

  // The text file named by file_name. The content is replaced only once the
  // whole file has read well: IoError when it cannot be read,
  // FileContentError (file and line) for a short or non-numeric file and
  // for a vertex number outside 1..N.
  virtual void read_surface();
  // Numbers the vertices by position first when vertex 1 has id 0; the
  // triangles are written with the ids as they then stand.
  virtual void write_surface();
  // With a name, file_name := the name (cut to 255 characters, without
  // trailing blanks) first.
  virtual void write_tri_surface(std::optional<std::string_view> name = std::nullopt);
  // Rebuilds the surface from a ".tri" file: each vertex's id is its number
  // field and triangles find their corners by id. FileContentError for a
  // size other than 8 + 26 N + 12 M, negative counts, or ids outside 1..N
  // (or given twice); the surface is then unchanged.
  virtual void read_tri_surface(std::optional<std::string_view> name = std::nullopt);

  // Elevations of the cells of the array (local frame) whose centres lie
  // under a triangle; a cell under several takes the last one's.
  virtual void interpolate_on_array_surface(QUOR_REAL_2D& array) const;
  // select_inside_triangle for every triangle.
  virtual void select_inside_surface(VECTOR& polygon);
  // Builds (or rebuilds) the records and numbers the triangles 1..M.
  // Error, nothing changed, when a corner's id lies outside 1..N.
  virtual void allocate_vertex_records_surface();

  // Structured loft (surface_loft.cpp) between the profiles A and B along
  // the guides C and D: nA x nC vertices, the plan position from the guides
  // and the elevation blended from A's to B's along C. Matching inserts
  // vertices into the four polylines whatever happens next. Writes
  // "Inonsistent vectors -- Retry !" and leaves the surface as it was for
  // counts that still differ after matching, for a pair matching cannot
  // measure (a length of 0), for a profile A whose last position is 0,
  // for a guide C of zero plan length, and for closed polylines. Returns
  // whether the surface was built.
  virtual bool create_from_vectors_surface(VECTOR& a, VECTOR& b, VECTOR& c, VECTOR& d);

  // Dual cells (dual_cells.cpp), clipped to the translated extent of the
  // header, one closed 2-D polyline per vertex (three for a surface of one
  // triangle). With a zone set, each cell goes into a new zone of it named
  // dual_cell_zone_name; else into the zone. The zone, when given, takes
  // that name. ArgumentError when neither is given. The vertex records are
  // built (again) when absent or not those of this surface. The three
  // inconsistency messages are written, then Error is thrown.
  virtual void create_voronoi_surface(const HEADER_QUOR_GENERIC& header, ZONE* zone = nullptr,
                                      ZONES* zones = nullptr);

 protected:
  // Drops the vertex records and makes the triangle and vertex lists those
  // given, releasing what they replace.
  void replace_content_(DYNAMIC_LIST_OF_VERTEX& new_vertices,
                        DYNAMIC_LIST_OF_TRIANGLES& new_triangles);
};

}  // namespace vorozo
