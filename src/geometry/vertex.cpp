/*
 * Implements point arithmetic, comparisons, projections and rotations, plus angle and alignment
 * tests on sets of points. Most of the free procedures turn points into plain difference vectors
 * and work on those with dot and norm. Moves and arithmetic use all three coordinates whatever the
 * dimension, while comparison, reading and distance_to_vertex look at the dimension first. Where a
 * result is divided by the length of O to A or O to B, those points must differ from O. The
 * matrices built here are applied by rotate_vertex, which turns a point about a centre.
 */
#include "geometry/vertex.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/grid.hpp"
#include "core/grid_header.hpp"
#include "geometry/vector.hpp"
#include "geometry/vertex_operations.hpp"

namespace vorozo {

namespace {

// Radians in one degree: multiply by it to get radians, divide by it to get degrees.
constexpr double kDegree = std::numbers::pi / 180.0;

struct D3 {
  double x, y, z;
};

D3 diff(const VERTEX& a, const VERTEX& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dot(const D3& a, const D3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
double norm(const D3& a) {
  return std::sqrt(dot(a, a));
}

// acos of a cosine that rounding may have pushed just past +-1.
double acos_degrees(double c) {
  return std::acos(std::clamp(c, -1.0, 1.0)) / kDegree;
}

// The three-coordinate constructor sets dimension 3, so the wanted dimension is written
// afterwards. Id and use count keep their default of 0.
VERTEX fresh(double x, double y, double z, std::int8_t dimension) {
  VERTEX v(x, y, z);
  v.dimension = dimension;
  return v;
}

}  // namespace

void VERTEX::init_vertex(double x_, std::optional<double> y_, std::optional<double> z_,
                         std::optional<int> dimension_, std::int32_t use_count_, std::int32_t id_) {
  x = x_;
  y = y_.value_or(0.0);
  z = z_.value_or(0.0);
  if (dimension_) {
    dimension = static_cast<std::int8_t>(*dimension_);
  } else {
    // The highest coordinate supplied decides: z without y still gives 3, with y set to 0. A
    // dimension passed explicitly is stored without comparing it with the coordinates.
    dimension = z_ ? 3 : (y_ ? 2 : 1);
  }
  use_count = use_count_;
  id = id_;
}

// Only this vertex's dimension counts, so the test is not symmetric: a 1-D vertex at 5 matches a
// 3-D (5, 7, 9), but the 3-D one does not match it at tolerance 0.
bool VERTEX::same_position_vertex(const VERTEX& other, double tolerance) const {
  const double t = std::max(tolerance, 0.0);
  const bool same_x = std::fabs(x - other.x) <= t;
  if (dimension == 1) return same_x;
  const bool same_xy = same_x && std::fabs(y - other.y) <= t;
  if (dimension == 2) return same_xy;
  return same_xy && std::fabs(z - other.z) <= t;
}

void VERTEX::set_on_line_vertex(const XYZ& origin, const XYZ& direction, double t) {
  x = origin[0] + t * direction[0];
  y = origin[1] + t * direction[1];
  z = origin[2] + t * direction[2];
}

void VERTEX::set_on_line_vertex(const VERTEX& origin, const XYZ& direction, double t) {
  // The origin's coordinates are copied into an array first, so origin may be this very vertex.
  set_on_line_vertex(XYZ{origin.x, origin.y, origin.z}, direction, t);
}

void VERTEX::rotate_vertex(const ROTATION_MATRIX& m, const VERTEX& centre) {
  // The offset is taken before x is overwritten, since all three rows need the old coordinates.
  // The dimension is not updated, even when a 2-D point is turned out of its plane.
  const D3 p = diff(*this, centre);
  x = m(1, 1) * p.x + m(1, 2) * p.y + m(1, 3) * p.z + centre.x;
  y = m(2, 1) * p.x + m(2, 2) * p.y + m(2, 3) * p.z + centre.y;
  z = m(3, 1) * p.x + m(3, 2) * p.y + m(3, 3) * p.z + centre.z;
}

void VERTEX::translate_vertex(double dx, double dy, double dz) {
  x += dx;
  y += dy;
  z += dz;
}

// The target's own id and use count are cleared too, not just left uncopied.
void VERTEX::copy_vertex(const VERTEX& other) {
  x = other.x;
  y = other.y;
  z = other.z;
  dimension = other.dimension;
  id = 0;
  use_count = 0;
}

VERTEX VERTEX::operator+(const VERTEX& other) const {
  return fresh(x + other.x, y + other.y, z + other.z, dimension);
}

VERTEX VERTEX::operator-(const VERTEX& other) const {
  return fresh(x - other.x, y - other.y, z - other.z, dimension);
}

VERTEX VERTEX::operator*(double s) const {
  return fresh(x * s, y * s, z * s, dimension);
}

VERTEX VERTEX::operator/(double s) const {
  return fresh(x / s, y / s, z / s, dimension);
}

XYZ VERTEX::get_xyz_vertex() const {
  // Hides values that the moves may have left in unused coordinates: a 2-D vertex whose z became 7
  // still reads as (x, y, 0).
  switch (dimension) {
    case 1:
      return {x, 0.0, 0.0};
    case 2:
      return {x, y, 0.0};
    case 3:
      return {x, y, z};
    default:
      return {0.0, 0.0, 0.0};
  }
}

void VERTEX::set_xyz_vertex(const XYZ& xyz) {
  init_vertex(xyz[0], xyz[1], xyz[2], 3, 0, 0);
}

// Each coordinate is a perpendicular projection on one axis. With O at the origin, A (2, 0), B (0,
// 5) and the point (3, 4), the results are 6 / 2 = 3 and 20 / 5 = 4.
VERTEX VERTEX::local_coordinates_vertex(const VERTEX& o, const VERTEX& a, const VERTEX& b) const {
  const D3 u = diff(a, o);
  const D3 v = diff(b, o);
  const D3 p = diff(*this, o);
  return fresh(dot(u, p) / norm(u), dot(v, p) / norm(v), 0.0, 3);
}

// Factor 1 leaves the point, 0 puts it on the centre; with centre 10 and x 14, factor 0.5 gives
// 12.
void VERTEX::scale_vertex(const VERTEX& centre, double factor) {
  x = centre.x + (x - centre.x) * factor;
  y = centre.y + (y - centre.y) * factor;
  z = centre.z + (z - centre.z) * factor;
}

double VERTEX::distance_to_vertex(const VERTEX& other) const {
  return distance_between_vertices(*this, other);
}

double VERTEX::project_on_segment_vertex(const SEGMENT_PTR& segment, VERTEX* foot,
                                         bool* on_segment) const {
  // The foot goes into a local vertex so that on_segment can be judged even when the caller wants
  // no foot.
  VERTEX f;
  const double d = distance_to_segment_line(*this, segment, &f);
  if (on_segment != nullptr) {
    const VERTEX& a = *segment.vertex;
    const VERTEX& b = *segment.next->vertex;
    // The foot is already on the line, so two tests place it: a non-negative dot product means it
    // is not behind the start, and the length comparison means it is not past the end.
    const double fax = f.x - a.x, fay = f.y - a.y;
    const double bax = b.x - a.x, bay = b.y - a.y;
    *on_segment =
        std::hypot(fax, fay) - std::hypot(bax, bay) < 1e-8 && fax * bax + fay * bay >= 0.0;
  }
  if (foot != nullptr) *foot = f;
  return d;
}

std::unique_ptr<VECTOR> VERTEX::rectangle_around_vertex(const HEADER_QUOR_GENERIC& header) const {
  auto rectangle = std::make_unique<VECTOR>();
  rectangle->init_vector();
  const double hx = header.dx / 2.0;
  const double hy = header.dy / 2.0;
  if (dimension == 1) {
    rectangle->add_vertex_xyz_vector(x - hx, y);
    rectangle->add_vertex_xyz_vector(x + hx, y);
  } else if (dimension != 3) {
    // Corners run counter-clockwise from the lower left for positive cell sizes.
    rectangle->add_vertex_xyz_vector(x - hx, y - hy);
    rectangle->add_vertex_xyz_vector(x + hx, y - hy);
    rectangle->add_vertex_xyz_vector(x + hx, y + hy);
    rectangle->add_vertex_xyz_vector(x - hx, y + hy);
    rectangle->close_vector();
  }
  return rectangle;
}

void VERTEX::cell_range_around_vertex(const HEADER_QUOR_GENERIC& header, std::int32_t& first_i,
                                      std::int32_t& last_i, std::int32_t* first_j,
                                      std::int32_t* last_j, std::int32_t* first_k,
                                      std::int32_t* last_k) const {
  const auto window = [](double v, double o, double d, std::int32_t n, std::int32_t& lo,
                         std::int32_t& hi) {
    // The lower bound is only raised to 1 and the upper only lowered to n, so a point outside the
    // grid is not pulled onto an edge cell. With origin 0, size 10 and v = -20, hi becomes -1,
    // below lo.
    lo = std::max(1, cell_index(v - d / 2.0, o, d));
    // The cell holding the right edge; the one before when that edge lies on
    // a cell boundary, so that only cells overlapped with an area count.
    hi = std::min(int_trunc(std::ceil((v + d / 2.0 - o) / d - 1e-8)), n);
  };
  window(x, header.origx, header.dx, header.nbx, first_i, last_i);
  if (first_j != nullptr && last_j != nullptr) {
    window(y, header.origy, header.dy, header.nby, *first_j, *last_j);
  }
  if (first_k != nullptr && last_k != nullptr) {
    window(z, header.origz, header.dz, header.nbz, *first_k, *last_k);
  }
}

void VERTEX::normalize_vertex() {
  const double length = std::sqrt(x * x + y * y + z * z);
  // A zero length would turn the coordinates into NaN.
  if (length > 0.0) {
    x /= length;
    y /= length;
    z /= length;
  }
}

// All three coordinates enter whatever the dimensions: (2, 0, 0) and (0, 3, 0) give (0, 0, 6),
// scaled to (0, 0, 1).
VERTEX VERTEX::cross_product_vertex(const VERTEX& other) const {
  VERTEX c =
      fresh(y * other.z - z * other.y, z * other.x - x * other.z, x * other.y - y * other.x, 3);
  c.normalize_vertex();
  return c;
}

// Unlike distance_to_vertex, this ignores the dimension and always counts z.
double distance_3d(const VERTEX& a, const VERTEX& b) {
  return norm(diff(a, b));
}

double angle_between_directions(const VERTEX& o, const VERTEX& a, const VERTEX& b,
                                bool signed_angle, bool full_turn) {
  const D3 ab = diff(a, b);
  // The limit is on the squared distance, so A and B closer than 1e-4 count as one point.
  if (dot(ab, ab) < 1e-8) return 0.0;
  const D3 u = diff(a, o);
  const D3 v = diff(b, o);
  double angle = acos_degrees(dot(u, v) / (norm(u) * norm(v)));
  // The sign comes from the x and y components alone. From (1, 0) to (0, -1) about the origin the
  // cross product is -1, so 90 becomes -90, and 270 with full_turn.
  if ((signed_angle || full_turn) && u.x * v.y - u.y * v.x < 0.0) angle = -angle;
  if (full_turn && angle < 0.0) angle += 360.0;
  return angle;
}

std::array<double, 2> projection_ratios(const VERTEX& o, const VERTEX& a, const VERTEX& b) {
  const D3 u = diff(a, o);
  const D3 v = diff(b, o);
  const double s = dot(u, v);
  return {s / norm(v), s / norm(u)};
}

namespace {

// Coordinates of P in the plane frame of O with unit axes towards A and B.
std::array<double, 2> in_frame(const D3& p, const D3& u, const D3& v) {
  return {dot(u, p), dot(v, p)};
}

D3 unit(const D3& a) {
  const double n = norm(a);
  return {a.x / n, a.y / n, a.z / n};
}

}  // namespace

double distance_in_frame(const VERTEX& p1, const VERTEX& p2, const VERTEX& o, const VERTEX& a,
                         const VERTEX& b) {
  // The difference P2 - P1 is projected directly, since the origin of the frame cancels out.
  const auto q = in_frame(diff(p2, p1), unit(diff(a, o)), unit(diff(b, o)));
  return std::sqrt(q[0] * q[0] + q[1] * q[1]);
}

double angle_in_plane(const VERTEX& p1, const VERTEX& p2, const VERTEX& o, const VERTEX& a,
                      const VERTEX& b) {
  const D3 u = unit(diff(a, o));
  const D3 v = unit(diff(b, o));
  // Projecting on the two axes drops whatever part of P1 and P2 stands out of the plane. Neither
  // may project onto O itself, because the cosine divides by both projected lengths.
  const auto q1 = in_frame(diff(p1, o), u, v);
  const auto q2 = in_frame(diff(p2, o), u, v);
  const double c =
      (q1[0] * q2[0] + q1[1] * q2[1]) / (std::hypot(q1[0], q1[1]) * std::hypot(q2[0], q2[1]));
  return acos_degrees(c);
}

ROTATION_MATRIX init_rotation_matrix_axis(const VERTEX& axis, double angle, int unit) {
  const double t = unit == 1 ? angle * kDegree : angle;
  const double c = std::cos(t);
  const double s = std::sin(t);
  const std::array<double, 3> u{axis.x, axis.y, axis.z};
  // Cross-product matrix K of the axis, row by row.
  const double k[3][3] = {{0.0, -u[2], u[1]}, {u[2], 0.0, -u[0]}, {-u[1], u[0], 0.0}};
  ROTATION_MATRIX r;
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      // Rodrigues' formula, which gives a pure rotation only for an axis of unit length. For axis
      // (0, 0, 1) and 90 degrees, r(1,2) = -1, r(2,1) = 1 and r(3,3) = 1, so (1, 0, 0) turns to
      // (0, 1, 0).
      r(i, j) = (i == j ? c : 0.0) + s * k[i - 1][j - 1] + (1.0 - c) * u[i - 1] * u[j - 1];
    }
  }
  return r;
}

ROTATION_MATRIX init_rotation_matrix_xyz(int axis, double angle_degrees) {
  const double t = angle_degrees * kDegree;
  const double c = std::cos(t);
  const double s = std::sin(t);
  ROTATION_MATRIX r;
  r(1, 1) = r(2, 2) = r(3, 3) = 1.0;
  // The two axes of the plane that the rotation turns.
  int p = 0, q = 0;
  switch (axis) {
    case 1:
      // The pairs follow the cycle 1, 2, 3, 1, which keeps the sense of turning the same for each
      // axis. That is why axis 2 takes (3, 1) and not (1, 3).
      p = 2, q = 3;
      break;
    case 2:
      p = 3, q = 1;
      break;
    case 3:
      p = 1, q = 2;
      break;
    default:
      return r;
  }
  r(p, p) = c;
  r(p, q) = -s;
  r(q, p) = s;
  r(q, q) = c;
  return r;
}

bool aligned_vertices(const VERTEX& p0, const VERTEX& p1, const VERTEX& p2) {
  D3 u = diff(p1, p0);
  D3 v = diff(p2, p0);
  if (p0.dimension == 2) u.z = v.z = 0.0;
  const double lu = norm(u);
  const double lv = norm(v);
  // Must precede the division by both lengths.
  if (lu <= 1e-8 || lv <= 1e-8) return true;
  // Opposite directions have cosine -1 and fail. Near 1 the cosine changes slowly, so 1e-8 here
  // allows an angle of about 1.4e-4 radians.
  return std::fabs(dot(u, v) / (lu * lv) - 1.0) < 1e-8;
}

}  // namespace vorozo
