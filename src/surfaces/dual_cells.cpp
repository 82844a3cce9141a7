#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/grid_header.hpp"
#include "core/sorting.hpp"
#include "geometry/vector.hpp"
#include "geometry/vertex_operations.hpp"
#include "geometry/zone.hpp"
#include "surfaces/triangulated_surface.hpp"

namespace vorozo {

// ---- Triangle operations of the dual cells ----------------------------------------

std::optional<VERTEX> TRIANGLE::get_circumcentre_triangle() const {
  const VERTEX m1 = (*vertex1 + *vertex2) / 2.0;
  const VERTEX m2 = (*vertex2 + *vertex3) / 2.0;
  VERTEX d1 = *vertex2 - *vertex1;
  VERTEX d2 = *vertex3 - *vertex2;
  // Quarter turns: the directions of the perpendicular bisectors.
  d1 = VERTEX(-d1.y, d1.x);
  d2 = VERTEX(-d2.y, d2.x);
  VERTEX centre;
  if (!intersect_lines_2d(m1, m2, d1, d2, centre)) return std::nullopt;
  centre.z = 0.0;
  return centre;
}

namespace {

bool is_corner_of(const VERTEX* v, const TRIANGLE& t) {
  return v != nullptr && (v == t.vertex1.get() || v == t.vertex2.get() || v == t.vertex3.get());
}

}  // namespace

bool TRIANGLE::is_neighbour_triangle(const TRIANGLE& other) const {
  int shared = 0;
  for (const VERTEX* v : {vertex1.get(), vertex2.get(), vertex3.get()}) {
    for (const VERTEX* w : {other.vertex1.get(), other.vertex2.get(), other.vertex3.get()}) {
      if (v != nullptr && v == w) ++shared;
    }
  }
  return shared == 2;
}

std::int32_t TRIANGLE::get_common_vertices_triangle(const TRIANGLE& other, VERTEX*& first,
                                                    VERTEX*& second, VERTEX*& third) const {
  VERTEX** out[3] = {&first, &second, &third};
  for (VERTEX** o : out) *o = nullptr;
  std::int32_t front = 0;
  std::int32_t back = 2;
  for (VERTEX* v : {vertex1.get(), vertex2.get(), vertex3.get()}) {
    if (is_corner_of(v, other)) {
      *out[front++] = v;
    } else {
      *out[back--] = v;
    }
  }
  return front;
}

bool TRIANGLE::is_oriented_edge_triangle(const VERTEX* p, const VERTEX* q) const {
  if (p == nullptr || q == nullptr) return false;
  const VERTEX* a = vertex1.get();
  const VERTEX* b = vertex2.get();
  const VERTEX* c = vertex3.get();
  return (p == a && q == b) || (p == b && q == c) || (p == c && q == a);
}

double TRIANGLE::area_triangle(std::optional<bool> absolute) const {
  const VERTEX& a = *vertex1;
  const VERTEX& b = *vertex2;
  const VERTEX& c = *vertex3;
  const double area = 0.5 * ((b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x));
  return absolute.value_or(true) ? std::fabs(area) : area;
}

// ---- Dual cells -------------------------------------------------------------------

namespace {

constexpr std::string_view no_two_common_message =
    "ERROR: there must be at least 2 common vertices between 2 neighbouring triangles.";
constexpr std::string_view vertex_not_shared_message =
    "ERROR: the the current vertex should belong to the common points of the neighbouring "
    "triangles!";
constexpr std::string_view no_crossing_message =
    "ERROR: there is not intersection when there should be one!";

[[noreturn]] void stop(std::string_view message) {
  console().write_line(message);
  throw Error(std::string(message));
}

// A point of a cell: inside the box, on its border with its perimeter
// position, or a crossing that was not found (left out, with the walks
// that would start or end at it).
struct CellPoint {
  double x = 0.0;
  double y = 0.0;
  std::optional<double> position;
  bool missing = false;
  // A corner walk to the next point of the cell (the first after the
  // last) goes after this one when both lie on the border.
  bool walk_after = false;

  static CellPoint inner(const VERTEX& v) { return {v.x, v.y, std::nullopt, false, false}; }
};

// The rectangle the cells are clipped to, and the rules every cell shares.
class Box {
 public:
  explicit Box(const HEADER_QUOR_GENERIC& header) {
    const GridBounds b = header.get_bounds_header(true);
    x_ = b.x;
    y_ = b.y;
    for (std::size_t i = 0; i < 4; ++i)
      outline_.add_vertex_vector(std::make_shared<VERTEX>(x_[i], y_[i]));
    outline_.close_vector();
    outline_.update_positions_vector();
    w_ = x_[1] - x_[0];
    h_ = y_[3] - y_[0];
    diagonal_ = std::sqrt(w_ * w_ + h_ * h_);
    far_factor_ = 1.1 * diagonal_;
  }

  // Strictly inside: a point on the border is outside.
  bool inside(const VERTEX& p) const {
    return x_[0] < p.x && p.x < x_[1] && y_[0] < p.y && p.y < y_[2];
  }

  // The first crossing of the segment a -> b with the box's sides, taken
  // in their order (a crossing at a side's start counts on the side before).
  CellPoint crossing(const VERTEX& a, const VERTEX& b) const {
    SEGMENT_PTR start(std::make_shared<VERTEX>(a.x, a.y));
    SEGMENT_PTR end(std::make_shared<VERTEX>(b.x, b.y));
    start.next = &end;
    end.previous = &start;
    VERTEX out;
    double position = 0.0;
    if (!outline_.intersect_segment_vector(start, out, &position)) return missing();
    return {out.x, out.y, position, false, false};
  }

  // Crossing of the perpendicular bisector of the edge p -> q (outward for
  // a counter-clockwise triangle), from the circumcentre. A far point that
  // stays in the box is pushed on until the ray must leave it.
  CellPoint ray(const VERTEX& centre, const VERTEX& p, const VERTEX& q) const {
    const VERTEX far((p.x + q.x) / 2.0 + far_factor_ * (q.y - p.y),
                     (p.y + q.y) / 2.0 - far_factor_ * (q.x - p.x));
    CellPoint found = crossing(centre, far);
    if (!found.missing || !within(far)) return found;
    const double dx = far.x - centre.x;
    const double dy = far.y - centre.y;
    const double length = std::hypot(dx, dy);
    if (!(length > 0.0)) return found;
    const double reach = diagonal_ + distance_to(centre);
    return crossing(centre, VERTEX(centre.x + dx / length * reach, centre.y + dy / length * reach));
  }

  static CellPoint missing() { return {0.0, 0.0, std::nullopt, true, false}; }

  // Side 1 (bottom) to 4 (left) of a perimeter position, counted modulo
  // the perimeter so that corner 1 lies on side 1 as corners 2 to 4 lie on
  // the side they start.
  int side(double s) const {
    const double perimeter = 2.0 * w_ + 2.0 * h_;
    if (s >= perimeter) s -= perimeter;
    if (s < w_) return 1;
    if (s < w_ + h_) return 2;
    if (s < 2.0 * w_ + h_) return 3;
    return 4;
  }

  // Corners a + 1, ..., b (after corner 4 comes corner 1) for sides a != b.
  void walk(int a, int b, VECTOR& cell) const {
    for (int c = a; c != b;) {
      c = c % 4 + 1;
      cell.add_vertex_xyz_vector(x_[static_cast<std::size_t>(c - 1)],
                                 y_[static_cast<std::size_t>(c - 1)]);
    }
  }

  // The points in order, with their walks; none when no point is found.
  std::shared_ptr<VECTOR> cell(const std::vector<CellPoint>& points) const {
    auto out = std::make_shared<VECTOR>();
    const std::size_t n = points.size();
    for (std::size_t j = 0; j < n; ++j) {
      const CellPoint& a = points[j];
      if (a.missing) continue;
      out->add_vertex_xyz_vector(a.x, a.y);
      const CellPoint& b = points[(j + 1) % n];
      if (a.walk_after && a.position && !b.missing && b.position) {
        walk(side(*a.position), side(*b.position), *out);
      }
    }
    if (out->nb_vertices() == 0) return nullptr;
    out->close_vector();
    return out;
  }

 private:
  bool within(const VERTEX& p) const {
    return x_[0] <= p.x && p.x <= x_[1] && y_[0] <= p.y && p.y <= y_[2];
  }
  double distance_to(const VERTEX& p) const {
    const double dx = std::max({x_[0] - p.x, 0.0, p.x - x_[1]});
    const double dy = std::max({y_[0] - p.y, 0.0, p.y - y_[2]});
    return std::hypot(dx, dy);
  }

  std::array<double, 4> x_{};
  std::array<double, 4> y_{};
  VECTOR outline_;
  double w_ = 0.0;
  double h_ = 0.0;
  double diagonal_ = 0.0;
  double far_factor_ = 0.0;
};

// Where the cells go: a new zone of the set per cell, or the one zone.
class Destination {
 public:
  Destination(ZONE* zone, ZONES* zones) : zone_(zone), zones_(zones) {}

  void add(std::shared_ptr<VECTOR> cell) {
    if (cell == nullptr) return;
    ZONE* target = zone_;
    if (zones_ != nullptr) {
      auto fresh = std::make_shared<ZONE>();
      fresh->name = std::string(dual_cell_zone_name);
      target = fresh.get();
      zones_->zones.add_to_list_of_zone(std::move(fresh));
    }
    target->vectors.add_to_list_of_vector(std::move(cell));
  }

 private:
  ZONE* zone_;
  ZONES* zones_;
};

VERTEX* third_of(const TRIANGLE& a, const TRIANGLE& b) {
  VERTEX* first = nullptr;
  VERTEX* second = nullptr;
  VERTEX* third = nullptr;
  a.get_common_vertices_triangle(b, first, second, third);
  return third;
}

// The fan of triangles around one vertex and their circumcentres.
struct Fan {
  const VERTEX& p;
  std::vector<const TRIANGLE*> triangles;  // in the order of the vertex record
  std::vector<const VERTEX*> centres;      // of the same triangles
};

std::shared_ptr<VECTOR> fan_of_one(const Box& box, const Fan& fan) {
  const TRIANGLE& t = *fan.triangles[0];
  const VERTEX& c = *fan.centres[0];
  const VERTEX* p = &fan.p;
  const VERTEX* a = t.vertex2.get();
  const VERTEX* b = t.vertex3.get();
  if (p == t.vertex2.get()) {
    a = t.vertex3.get();
    b = t.vertex1.get();
  } else if (p == t.vertex3.get()) {
    a = t.vertex1.get();
    b = t.vertex2.get();
  }
  CellPoint xb = box.ray(c, *b, *p);
  xb.walk_after = true;
  return box.cell({CellPoint::inner(c), xb, box.ray(c, *p, *a)});
}

std::shared_ptr<VECTOR> fan_of_two(const Box& box, const Fan& fan) {
  const VERTEX* p = &fan.p;
  std::size_t f = 0;
  std::size_t s = 1;
  if (!fan.triangles[0]->is_oriented_edge_triangle(
          p, third_of(*fan.triangles[0], *fan.triangles[1]))) {
    std::swap(f, s);
  }
  const TRIANGLE& tf = *fan.triangles[f];
  const TRIANGLE& ts = *fan.triangles[s];
  const VERTEX& cf = *fan.centres[f];
  const VERTEX& cs = *fan.centres[s];
  const bool cf_in = box.inside(cf);
  const bool cs_in = box.inside(cs);
  const CellPoint xf = cf_in ? box.ray(cf, *p, *third_of(tf, ts)) : box.crossing(cf, cs);
  CellPoint xs = cs_in ? box.ray(cs, *third_of(ts, tf), *p) : box.crossing(cf, cs);
  xs.walk_after = true;
  std::vector<CellPoint> points;
  if (cf_in) points.push_back(CellPoint::inner(cf));
  if (cs_in) points.push_back(CellPoint::inner(cs));
  points.push_back(xs);
  points.push_back(xf);
  return box.cell(points);
}

// The neighbour test of the tie-break: the z of (Q - P) x (o - P), where
// Q is the shared edge's end other than P and o the third vertex of a.
double turn_at(const VERTEX& p, const TRIANGLE& a, const TRIANGLE& b) {
  VERTEX* c1 = nullptr;
  VERTEX* c2 = nullptr;
  VERTEX* o = nullptr;
  if (a.get_common_vertices_triangle(b, c1, c2, o) != 2) stop(no_two_common_message);
  const VERTEX* q = nullptr;
  if (c1->same_position_vertex(p)) {
    q = c2;
  } else if (c2->same_position_vertex(p)) {
    q = c1;
  } else {
    stop(vertex_not_shared_message);
  }
  return ((*q - p).cross_product_vertex(*o - p)).z;
}

std::shared_ptr<VECTOR> fan_of_many(const Box& box, const Fan& fan) {
  const auto k = static_cast<std::int32_t>(fan.triangles.size());
  // Step 1: the plan angle of each circumcentre from the first one's, seen
  // from P at z 0.
  const VERTEX p0(fan.p.x, fan.p.y, 0.0);
  std::vector<double> angle(static_cast<std::size_t>(k), 0.0);
  std::vector<std::int32_t> order(static_cast<std::size_t>(k));
  for (std::int32_t i = 0; i < k; ++i) {
    order[static_cast<std::size_t>(i)] = i;
    if (i > 0) {
      angle[static_cast<std::size_t>(i)] = angle_between_directions(
          p0, *fan.centres[0], *fan.centres[static_cast<std::size_t>(i)], true, true);
    }
  }
  quicksort_double_with_int(1, k, angle, order);
  const auto tri = [&](std::int32_t position) -> const TRIANGLE& {  // position 1..k
    return *fan.triangles[static_cast<std::size_t>(order[static_cast<std::size_t>(position - 1)])];
  };
  const auto cyclic = [k](std::int32_t i) { return (i - 1 + k) % k + 1; };

  // Step 2: equal angles settled by which neighbour comes first.
  for (std::int32_t cur = 1; cur <= k; ++cur) {
    const std::int32_t next = cyclic(cur + 1);
    if (angle[static_cast<std::size_t>(cur - 1)] != angle[static_cast<std::size_t>(next - 1)]) {
      continue;
    }
    const TRIANGLE& tc = tri(cur);
    const TRIANGLE& tn = tri(next);
    const TRIANGLE& tnn = tri(cyclic(next + 1));
    const TRIANGLE& tp = tri(cyclic(cur - 1));
    bool exchange = false;
    if (tc.is_neighbour_triangle(tnn)) {
      exchange = turn_at(fan.p, tnn, tc) > 0.0;
    } else if (tn.is_neighbour_triangle(tp)) {
      exchange = turn_at(fan.p, tp, tn) < 0.0;
    }
    if (exchange) {
      std::swap(order[static_cast<std::size_t>(cur - 1)],
                order[static_cast<std::size_t>(next - 1)]);
    }
  }

  // Step 3: the last gap between consecutive triangles, if any.
  std::int32_t gap = 0;
  for (std::int32_t i = 1; i < k; ++i) {
    if (!tri(i).is_neighbour_triangle(tri(i + 1))) gap = i;
  }
  if (!tri(1).is_neighbour_triangle(tri(k))) gap = k;
  const auto centre = [&](std::int32_t position) -> const VERTEX& {
    return *fan.centres[static_cast<std::size_t>(order[static_cast<std::size_t>(position - 1)])];
  };

  // The circumcentres in the given order, with the crossings where the
  // walk leaves or enters the box.
  std::vector<CellPoint> points;
  const auto visit = [&](const VERTEX& prev, bool prev_in, const VERTEX& cur) {
    const bool cur_in = box.inside(cur);
    if (cur_in != prev_in) {
      CellPoint x = box.crossing(prev, cur);
      if (x.missing) stop(no_crossing_message);
      points.push_back(x);
    }
    if (cur_in) points.push_back(CellPoint::inner(cur));
    return cur_in;
  };

  if (gap == 0) {
    const VERTEX* prev = &centre(k);
    bool prev_in = box.inside(*prev);
    for (std::int32_t i = 1; i <= k; ++i) {
      prev_in = visit(*prev, prev_in, centre(i));
      prev = &centre(i);
    }
    for (CellPoint& point : points) point.walk_after = true;
    return box.cell(points);
  }

  // An open fan, from the first triangle after the gap to the last before.
  const std::int32_t s = cyclic(gap + 1);
  const VERTEX& cf = centre(s);
  const VERTEX& cl = centre(gap);
  const bool cf_in = box.inside(cf);
  const bool cl_in = box.inside(cl);
  if (cf_in) points.push_back(CellPoint::inner(cf));
  const VERTEX* prev = &cf;
  bool prev_in = cf_in;
  for (std::int32_t i = cyclic(s + 1); i != gap; i = cyclic(i + 1)) {
    prev_in = visit(*prev, prev_in, centre(i));
    prev = &centre(i);
  }
  for (CellPoint& point : points) point.walk_after = true;
  if (!points.empty()) points.back().walk_after = false;
  const std::size_t listed = points.size();

  // The end of the fan: from TL, and the start: into TF.
  std::optional<CellPoint> end_point;
  if (cl_in) {
    points.push_back(CellPoint::inner(cl));
    const VERTEX* ol = third_of(tri(gap), tri(gap == 1 ? k : gap - 1));
    end_point = box.ray(cl, *ol, fan.p);
  } else if (listed > 0 && points[listed - 1].position) {
    points[listed - 1].walk_after = true;
  } else {
    end_point = listed > 0 ? box.crossing(VERTEX(points[listed - 1].x, points[listed - 1].y), cl)
                           : Box::missing();
  }
  if (end_point) {
    end_point->walk_after = true;
    points.push_back(*end_point);
  }
  if (cf_in) {
    const VERTEX* of = third_of(tri(s), tri(s == k ? 1 : s + 1));
    points.push_back(box.ray(cf, fan.p, *of));
  } else if (listed > 0 && points.front().position) {
    // The start is the cell's first point: the walk wraps round to it.
  } else if (listed > 0) {
    points.push_back(box.crossing(VERTEX(points.front().x, points.front().y), cf));
  } else {
    points.push_back(Box::missing());
  }
  return box.cell(points);
}

}  // namespace

void SURFACE::create_voronoi_surface(const HEADER_QUOR_GENERIC& header, ZONE* zone, ZONES* zones) {
  if (zone == nullptr && zones == nullptr) {
    throw ArgumentError("dual cells: neither a zone nor a zone set to receive them");
  }
  if (zone != nullptr) zone->name = std::string(dual_cell_zone_name);
  const Box box(header);

  const std::int32_t n = vertices.count();
  const std::int32_t m = triangles.count();
  bool records_match =
      vertex_records.has_value() && vertex_records->size() == static_cast<std::size_t>(n);
  for (std::int32_t t = 1; records_match && t <= m; ++t) {
    records_match = triangles(t).index >= 1 && triangles(t).index <= m;
  }
  for (std::int32_t k = 1; records_match && k <= n; ++k) {
    records_match = vertices(k) && vertices(k)->id >= 1 && vertices(k)->id <= n;
  }
  if (!records_match) allocate_vertex_records_surface();

  std::vector<std::optional<VERTEX>> centres(static_cast<std::size_t>(m));
  for (const LIST_OF_TRIANGLES& place : triangles) {
    centres[static_cast<std::size_t>(place.triangle->index - 1)] =
        place.triangle->get_circumcentre_triangle();
  }
  const auto centre_of = [&](const TRIANGLE& t) -> const std::optional<VERTEX>& {
    return centres[static_cast<std::size_t>(t.index - 1)];
  };

  Destination destination(zone, zones);
  if (m == 1) {
    const TRIANGLE& t = triangles(1);
    if (!centre_of(t)) return;
    const VERTEX& c = *centre_of(t);
    CellPoint x12 = box.ray(c, *t.vertex1, *t.vertex2);
    CellPoint x23 = box.ray(c, *t.vertex2, *t.vertex3);
    CellPoint x31 = box.ray(c, *t.vertex3, *t.vertex1);
    const CellPoint ci = CellPoint::inner(c);
    const auto walking = [](CellPoint x) {
      x.walk_after = true;
      return x;
    };
    destination.add(box.cell({ci, walking(x31), x12}));
    destination.add(box.cell({ci, walking(x12), x23}));
    destination.add(box.cell({ci, walking(x23), x31}));
    return;
  }

  for (const auto& p : vertices) {
    Fan fan{*p, {}, {}};
    for (const LIST_OF_TRIANGLES& place : (*vertex_records)[static_cast<std::size_t>(p->id - 1)]) {
      const auto& c = centre_of(*place.triangle);
      if (!c) continue;  // collinear corners: no circumcentre
      fan.triangles.push_back(place.triangle);
      fan.centres.push_back(&*c);
    }
    switch (fan.triangles.size()) {
      case 0:
        break;
      case 1:
        destination.add(fan_of_one(box, fan));
        break;
      case 2:
        destination.add(fan_of_two(box, fan));
        break;
      default:
        destination.add(fan_of_many(box, fan));
    }
  }
}

}  // namespace vorozo
