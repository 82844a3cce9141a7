// The point of the geometry layer, with the plain point procedures that the
// polylines, surfaces and meshes share.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace vorozo {

class SEGMENT_PTR;
class VECTOR;
class ZONE;
class HEADER_QUOR_GENERIC;

using XYZ = std::array<double, 3>;

// A 3 by 3 rotation kept column by column: m[(i-1) + 3(j-1)] is M(i,j).
// Rotating p about c gives M (p - c) + c.
struct ROTATION_MATRIX {
  std::array<double, 9> m{};

  // 1-based row i, column j.
  double operator()(int i, int j) const { return m[(i - 1) + 3 * (j - 1)]; }
  double& operator()(int i, int j) { return m[(i - 1) + 3 * (j - 1)]; }
};

// A point with the number of coordinates that count (1, 2 or 3) and the
// number of segment nodes that hold it. Polylines share vertices through
// std::shared_ptr<VERTEX>: the memory goes with the last holder (node, list
// or caller), while use_count stays the count of holding nodes that the
// chain operations keep.
//
// A plain C++ copy duplicates every field. The system's own assignment,
// which starts a fresh vertex (id and use count 0), is copy_vertex.
class VERTEX {
 public:
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  std::int32_t id = 0;
  std::int8_t dimension = 0;
  std::int32_t use_count = 0;

  VERTEX() = default;
  explicit VERTEX(double x_) : x(x_), dimension(1) {}
  VERTEX(double x_, double y_) : x(x_), y(y_), dimension(2) {}
  VERTEX(double x_, double y_, double z_) : x(x_), y(y_), z(z_), dimension(3) {}

  // Without a dimension: 3 when z is given, else 2 when y is, else 1.
  void init_vertex(double x_, std::optional<double> y_ = {}, std::optional<double> z_ = {},
                   std::optional<int> dimension_ = {}, std::int32_t use_count_ = 0,
                   std::int32_t id_ = 0);

  // Coordinate by coordinate within the tolerance (a box, bounds included),
  // over this vertex's dimension. A negative tolerance counts as 0.
  bool same_position_vertex(const VERTEX& other, double tolerance = 0.0) const;

  // origin + t direction in all three coordinates; other fields unchanged.
  void set_on_line_vertex(const XYZ& origin, const XYZ& direction, double t);
  void set_on_line_vertex(const VERTEX& origin, const XYZ& direction, double t);

  void rotate_vertex(const ROTATION_MATRIX& m, const VERTEX& centre);
  void translate_vertex(double dx, double dy, double dz);

  // The system's assignment: coordinates and dimension; id and use count 0.
  void copy_vertex(const VERTEX& other);

  // Operators (add_vertices, subtract_vertices, multiply_vertex,
  // divide_vertex): all three coordinates; the result has the left
  // operand's dimension, id 0 and use count 0.
  VERTEX operator+(const VERTEX& other) const;
  VERTEX operator-(const VERTEX& other) const;
  VERTEX operator*(double s) const;
  VERTEX operator/(double s) const;

  // Coordinates beyond the dimension read as 0; an unknown dimension gives
  // (0, 0, 0).
  XYZ get_xyz_vertex() const;
  void copy_xyz_vertex(XYZ& out) const { out = get_xyz_vertex(); }
  // All three coordinates, dimension 3, id and use count 0.
  void set_xyz_vertex(const XYZ& xyz);

  // Coordinates in the frame of O with the (not necessarily orthogonal)
  // unit axes towards A and B; a 3-D vertex (u, v, 0).
  VERTEX local_coordinates_vertex(const VERTEX& o, const VERTEX& a, const VERTEX& b) const;

  void scale_vertex(const VERTEX& centre, double factor);

  // By this vertex's dimension: 1 |dx|, 2 planar, anything else 3-D.
  double distance_to_vertex(const VERTEX& other) const;

  // Planar distance to the line through the segment that starts at the
  // node (the node needs a next node). foot receives the foot of the
  // perpendicular (dimension 3); on_segment whether that foot lies on the
  // segment, its far end within 1e-8.
  double project_on_segment_vertex(const SEGMENT_PTR& segment, VERTEX* foot = nullptr,
                                   bool* on_segment = nullptr) const;

  // A rectangle of one cell of the header centred here: closed for a 2-D
  // vertex, an open horizontal pair for a 1-D one, empty for a 3-D one.
  std::unique_ptr<VECTOR> rectangle_around_vertex(const HEADER_QUOR_GENERIC& header) const;

  // Cells of the header that one cell centred here overlaps with a positive
  // area, clamped to the grid (last < first when none). The j (k) window is
  // filled only when both its outputs are.
  void cell_range_around_vertex(const HEADER_QUOR_GENERIC& header, std::int32_t& first_i,
                                std::int32_t& last_i, std::int32_t* first_j = nullptr,
                                std::int32_t* last_j = nullptr, std::int32_t* first_k = nullptr,
                                std::int32_t* last_k = nullptr) const;

  // Point in polygon (point_in_polygon.cpp). Inside a closed vector: on
  // the horizontal through the point, within an odd-numbered pair of the
  // sorted crossings (the first pair holding x decides, bounds included).
  // Computes the vector's area and orientation when its orientation is 0.
  // False for an open vector.
  bool isinside_vector_vertex(VECTOR& vector) const;
  // Inside an odd number of the zone's polylines (a polyline within another
  // is a hole).
  bool isinside_zone_vertex(const ZONE& zone) const;
  // On a segment of the polyline: the direction from the segment's start
  // is the segment's within its length times 1e-8 (component by component)
  // and the point is no farther than the segment's end. Refreshes lengths.
  // segment, when given, receives the first such segment's node (null when
  // none).
  bool ison_vector_vertex(VECTOR& vector, SEGMENT_PTR** segment = nullptr) const;

  // Unit length over all three coordinates; a null vertex stays as it is.
  void normalize_vertex();
  // Unit a x b (unscaled when null), dimension 3.
  VERTEX cross_product_vertex(const VERTEX& other) const;
};

double distance_3d(const VERTEX& a, const VERTEX& b);

// Angle between OA and OB in degrees, in [0, 180]; 0 when A and B
// (nearly) coincide. signed: negative for a clockwise turn from OA to OB;
// full_turn: signed, and a negative angle becomes angle + 360.
double angle_between_directions(const VERTEX& o, const VERTEX& a, const VERTEX& b,
                                bool signed_angle = false, bool full_turn = false);

// (a.b / |b|, a.b / |a|) with a = A - O and b = B - O.
std::array<double, 2> projection_ratios(const VERTEX& o, const VERTEX& a, const VERTEX& b);

// Distance between P1 and P2 measured in the plane of the unit axes O->A
// and O->B.
double distance_in_frame(const VERTEX& p1, const VERTEX& p2, const VERTEX& o, const VERTEX& a,
                         const VERTEX& b);

// Angle (degrees, 0 to 180) between P1 and P2 seen from O in the plane of
// the unit axes O->A and O->B.
double angle_in_plane(const VERTEX& p1, const VERTEX& p2, const VERTEX& o, const VERTEX& a,
                      const VERTEX& b);

// Rotation about an axis (used as given, not normalised). unit 1 means
// degrees, any other value radians.
ROTATION_MATRIX init_rotation_matrix_axis(const VERTEX& axis, double angle, int unit = 1);

// Rotation about x (1), y (2) or z (3), angle in degrees, counter-clockwise
// seen from the positive axis; another axis number gives the identity.
ROTATION_MATRIX init_rotation_matrix_xyz(int axis, double angle_degrees);

// P1 and P2 on one half-line from P0 (within 1e-8 on the unit directions);
// planar when P0 has dimension 2. True when P1 or P2 (nearly) equals P0.
bool aligned_vertices(const VERTEX& p0, const VERTEX& p1, const VERTEX& p2);

}  // namespace vorozo
