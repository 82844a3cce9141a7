// Reshaping a polyline along its length: keeping the part between two
// positions or x values, densifying, resampling at a regular step and
// matching two polylines' relative positions. Operations of VECTOR.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "core/error.hpp"
#include "core/grid.hpp"
#include "geometry/vector.hpp"

namespace vorozo {

namespace {

// Positions closer than this coincide.
constexpr double position_tolerance = 1e-8;

void refuse_step(const char* operation, double step) {
  // Written as a negation so that NaN is refused as well.
  if (!(step > 0.0)) {
    throw ArgumentError(std::string(operation) + ": the step must be positive, got " +
                        std::to_string(step));
  }
}

// (1 - f) of a's coordinates plus f of b's, into a.
void move_towards(VERTEX& a, const VERTEX& b, double f) {
  a.x = (1.0 - f) * a.x + f * b.x;
  a.y = (1.0 - f) * a.y + f * b.y;
  a.z = (1.0 - f) * a.z + f * b.z;
}

// Keeps the nodes between the bounds of a measure (stored positions, or x)
// that grows along the open chain, and moves the end vertices onto them.
template <class Measure, class StartFraction, class EndFraction>
void keep_between(VECTOR& v, double lo, double hi, Measure measure, StartFraction start_fraction,
                  EndFraction end_fraction) {
  const double t = position_tolerance;
  // Start: the last node before lo, or the node at it.
  SEGMENT_PTR* p = v.first();
  while (p->next != nullptr && measure(*p) - lo < t) p = p->next;
  // p has passed lo, so the node before it starts the segment containing lo. With positions 0, 10,
  // 20, 30 and lo 12, p stops at 20 and k1 is 10; the node at 0 is then dropped.
  SEGMENT_PTR* const k1 = (measure(*p) - lo > t && p != v.first()) ? p->previous : p;
  while (v.first() != k1) {
    SEGMENT_PTR* node = v.first();
    v.remove_segment_vector(node, true);
  }
  // The next node is tested because lo may lie within the tolerance of the chain's last node,
  // which has nothing to move towards. In the example above the vertex at 10 moves 0.2 of the way
  // to 20.
  if (measure(*k1) - lo < t && k1->next != nullptr) {
    move_towards(*k1->vertex, *k1->next->vertex, start_fraction(*k1, lo));
    // The end fraction may divide by this very length. With hi 15 the segment from 12 to 20 is 8
    // long, and (20 - 15) / 8 = 0.625 of the way back lands on 15; the old length of 10 would miss
    // it.
    k1->compute_length_segment();
  }
  // End: the first node after hi, or the node at it; never before k1.
  SEGMENT_PTR* q = v.last();
  while (q != k1 && measure(*q) - hi > t) q = q->previous;
  // The mirror of the start: q is at or before hi, so the node after it ends the segment holding
  // hi. For hi 25 in the same example q stops at 20 and k2 is 30.
  SEGMENT_PTR* const k2 = (measure(*q) - hi < -t && q != v.last()) ? q->next : q;
  while (v.last() != k2) {
    SEGMENT_PTR* node = v.last();
    v.remove_segment_vector(node, true);
  }
  // When a single node is left, k2 is k1 and there is no previous node to move towards.
  if (const double m = measure(*k2); m - hi > t && k2 != k1) {
    move_towards(*k2->vertex, *k2->previous->vertex, end_fraction(*k2, m, hi));
    k2->previous->compute_length_segment();
  }
  // The remaining positions still count from the old start; this makes them begin at 0 again.
  v.update_positions_vector();
}

}  // namespace

void VECTOR::keep_between_positions_vector(double s1, double s2) {
  need_chain_();
  if (closed_ || first_ == nullptr) return;
  // The fractions below divide by stored lengths and subtract stored positions, so both must be
  // current before the cut.
  update_positions_vector();
  const double total = last_->position;
  s1 = std::clamp(s1, 0.0, total);
  s2 = std::clamp(s2, 0.0, total);
  // Bounds that are reversed, or that coincide after clamping to the chain, leave the shape
  // untouched.
  if (s1 >= s2) return;
  keep_between(
      *this, s1, s2, [](const SEGMENT_PTR& n) { return n.position; },
      [](const SEGMENT_PTR& k1, double s) { return (s - k1.position) / k1.length; },
      [](const SEGMENT_PTR& k2, double k2_position, double s) {
        return (k2_position - s) / k2.previous->length;
      });
}

void VECTOR::keep_between_x_vector(double x1, double x2) {
  need_chain_();
  if (closed_ || first_ == nullptr) return;
  const double lo = first_->vertex->x;
  const double hi = last_->vertex->x;
  // Only the two end values are compared. The cut itself relies on x growing from node to node in
  // between.
  if (!(lo < hi)) return;
  x1 = std::clamp(x1, lo, hi);
  x2 = std::clamp(x2, lo, hi);
  if (x1 >= x2) return;
  keep_between(
      *this, x1, x2, [](const SEGMENT_PTR& n) { return n.vertex->x; },
      [](const SEGMENT_PTR& k1, double x) {
        return (x - k1.vertex->x) / (k1.next->vertex->x - k1.vertex->x);
      },
      [](const SEGMENT_PTR& k2, double k2_x, double x) {
        return (k2_x - x) / (k2_x - k2.previous->vertex->x);
      });
}

// Splits each segment into trunc(length / step) equal pieces, so a piece is never shorter than the
// step. A segment of 10 at step 3 becomes three pieces of 3.33, and one shorter than two steps
// stays whole. planar only affects the measured length; z is interpolated either way.
void VECTOR::densify_vector(double step, bool planar) {
  need_chain_();
  refuse_step("densify_vector", step);
  if (closed_ || first_ == nullptr) return;
  update_positions_vector(nullptr, nullptr, planar);
  // The vertices to add, counted first: a step far below the length may ask
  // for more than memory holds.
  double added = 0.0;
  for (const SEGMENT_PTR* n = first_; n != last_; n = n->next) {
    added += std::max(std::trunc(n->length / step) - 1.0, 0.0);
  }
  // The sum is a double and the test is negated, so a huge, infinite or NaN count is refused
  // before any vertex is made.
  if (!(added + nb_vertices_ <= static_cast<double>(densify_vertices_limit))) {
    throw ArgumentError("densify_vector: a step of " + std::to_string(step) + " would add " +
                        std::to_string(added) + " vertices to the " + std::to_string(nb_vertices_) +
                        " of the polyline, more than " + std::to_string(densify_vertices_limit));
  }
  SEGMENT_PTR* node = first_;
  while (node != last_) {
    // Taken before the insertions, so the walk goes on at the next original vertex and does not
    // split the new pieces.
    SEGMENT_PTR* const following = node->next;
    const double l = node->length;
    const std::int32_t k = int_trunc(l / step);
    if (k > 1) {
      const XYZ a = node->vertex->get_xyz_vertex();
      const XYZ b = following->vertex->get_xyz_vertex();
      const int dimension = node->vertex->dimension;
      SEGMENT_PTR* current = node;
      for (std::int32_t i = 1; i < k; ++i) {
        const double f = (i * (l / k)) / l;
        auto v = std::make_shared<VERTEX>();
        v->init_vertex((1.0 - f) * a[0] + f * b[0], (1.0 - f) * a[1] + f * b[1],
                       (1.0 - f) * a[2] + f * b[2], dimension);
        // The inserted node becomes the next insertion point, which keeps the new vertices in
        // order along the segment.
        current = insert_vertex_after_vector(std::move(v), current);
      }
    }
    node = following;
  }
}

namespace {

// The resampling walk; a step of 0 is the resampling of a vector of length
// 0.
void resample_walk(VECTOR& v, VECTOR& o1, VECTOR& o2, double h, double q) {
  const double t = position_tolerance;
  double s = 0.0;
  // Appends a point at added distance d to both outputs.
  const auto output = [&](const XYZ& p, double d) {
    s += d;
    SEGMENT_PTR* before = o1.last();
    o1.add_vertex_xyz_vector(p[0], p[1], p[2]);
    // The distance stored is the one travelled along the source, which can exceed the straight
    // line between the two points when corners were passed. The second output holds the profile:
    // that running distance as x, 0 as y, and the same z.
    if (before != nullptr) before->length = d;
    o1.last()->position = s;
    o2.add_vertex_xyz_vector(s, 0.0, p[2]);
    o1.last()->set_twin(o2.last());
  };
  const auto at = [](const XYZ& a, const XYZ& b, double f) {
    return XYZ{a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2])};
  };

  SEGMENT_PTR* c = v.first();
  if (c == nullptr) return;
  output(c->vertex->get_xyz_vertex(), 0.0);
  // u is the distance already covered between the last output point and the start of the current
  // segment; w, below, is the distance from that point to the segment's far end.
  double u = 0.0;
  while (c != v.last()) {
    XYZ a = c->vertex->get_xyz_vertex();
    XYZ b = c->next->vertex->get_xyz_vertex();
    double l = c->length;
    double w = u + l;
    // A vertex whose distance is within q of the step is taken as it is: with h 5 and q 1, one at
    // 5.6 is used and the count restarts there. For a vector of length 0 and a tolerance not below
    // 0 this case catches each segment, so w / h is never computed with h 0.
    if (w - (h + q) <= t && w - (h - q) >= -t) {
      output(b, w);
      c = c->next;
      u = 0.0;
    } else if (w - (h + q) > t) {
      // Point i lies i * h from the last output, hence i * h - u into the segment. With h 5, u 2
      // and l 11, w is 13 and two points fall at 3 and 8, leaving 3 to carry over.
      const std::int32_t k = std::max(1, int_trunc(w / h));
      for (std::int32_t i = 1; i <= k; ++i) output(at(a, b, (i * h - u) / l), h);
      u = w - k * h;
      c = c->next;
    } else {
      // Segments too short for a step are added up until the distance reaches h - q, so their
      // vertices are passed over.
      while (w - (h - q) < -t && c != v.last()) {
        c = c->next;
        // The last node starts no segment: its stored length is stale.
        if (c != v.last()) w += c->length;
      }
      // The chain ended within an unfinished step, and no point is output for it. resample_vector
      // looks at the last vertex itself afterwards.
      if (c == v.last()) break;
      a = c->vertex->get_xyz_vertex();
      b = c->next->vertex->get_xyz_vertex();
      l = c->length;
      if (w - (h + q) >= t) {
        // e is what remains of the segment after the new point. For h 5, q 0.5 and lengths 2 and
        // 9, w is 11 and e 6: points fall at 3 and 8 along the second segment and 1 is carried on.
        double e = w - h;
        output(at(a, b, (l - e) / l), h);
        if (e > h) {
          const std::int32_t k = int_trunc(e / h);
          for (std::int32_t i = 1; i <= k; ++i) output(at(a, b, (i * h + l - e) / l), h);
          e -= k * h;
          if (std::fabs(e - q) < t) {
            // The remainder is within the tolerance: the last point goes to
            // the vertex itself.
            SEGMENT_PTR* last = o1.last();
            last->vertex->x = b[0];
            last->vertex->y = b[1];
            last->vertex->z = b[2];
            s += e;
            last->position = s;
            if (last->previous != nullptr) last->previous->length += e;
            o2.last()->vertex->x = s;
            o2.last()->vertex->z = b[2];
            e = 0.0;
          }
        }
        c = c->next;
        u = e;
      } else {
        output(b, w);
        c = c->next;
        u = 0.0;
      }
    }
  }
}

}  // namespace

void VECTOR::resample_into_vector(std::unique_ptr<VECTOR>& out1, std::unique_ptr<VECTOR>& out2,
                                  double step, double tolerance, bool planar) {
  need_chain_();
  refuse_step("resample_into_vector", step);
  // The walk reads stored lengths and the count below reads the last position, so this has to come
  // before both.
  update_positions_vector(nullptr, nullptr, planar);
  // The points to make, counted first as densify_vector counts them: a step
  // far below the length (a mistyped coordinate) may ask for more than
  // memory holds.
  const double points = last_ != nullptr ? last_->position / step + nb_vertices_ + 1.0 : 0.0;
  if (!(points <= static_cast<double>(densify_vertices_limit))) {
    throw ArgumentError("resample_into_vector: the polyline \"" + name + "\" of length " +
                        std::to_string(last_->position) + " at a step of " + std::to_string(step) +
                        " would have " + std::to_string(points) + " vertices, more than " +
                        std::to_string(densify_vertices_limit));
  }
  out1 = std::make_unique<VECTOR>();
  out2 = std::make_unique<VECTOR>();
  // These links do not own anything: the caller's pointers keep both outputs alive, and the links
  // must not be followed once those are gone.
  linked_vector = out1.get();
  out1->linked_vector = out2.get();
  resample_walk(*this, *out1, *out2, step, tolerance);
  out1->number_segments_vector();
  out2->number_segments_vector();
}

void VECTOR::resample_vector(std::unique_ptr<VECTOR>& out1, std::unique_ptr<VECTOR>& out2,
                             double step, double tolerance) {
  need_chain_();
  refuse_step("resample_vector", step);
  update_positions_vector();
  double total = 0.0;
  SEGMENT_PTR* node = first_;
  for (std::int32_t i = 0; node != nullptr && node != last_ && i < nb_vertices_; ++i) {
    total += node->length;
    node = node->next;
  }
  const std::int32_t n = nint(total / step);
  // The step is adjusted to fit the length a whole number of times: 10 at step 3 gives n = 3 and h
  // = 3.33. When n is 0 or 1 the whole length is one step.
  const double h = n > 1 ? total / n : total;
  out1 = std::make_unique<VECTOR>();
  out2 = std::make_unique<VECTOR>();
  linked_vector = out1.get();
  out1->linked_vector = out2.get();
  resample_walk(*this, *out1, *out2, h, tolerance);
  out1->number_segments_vector();
  out2->number_segments_vector();
  if (last_ != nullptr && out1->last() != nullptr &&
      !last_->vertex->same_position_vertex(*out1->last()->vertex, position_tolerance)) {
    out1->add_vertex_vector(last_->vertex);
  }
}

// Inserts vertices in both chains until each has one at every relative position the other has.
// Rings and empty vectors are left alone.
void VECTOR::match_positions_vector(VECTOR& other) {
  need_chain_();
  other.need_chain_();
  if (closed_ || other.closed_ || first_ == nullptr || other.first_ == nullptr) return;
  double a = 0.0;
  double b = 0.0;
  if (first_->vertex->dimension == 3) {
    a = length_vector(nullptr, nullptr, true);
    b = other.length_vector(nullptr, nullptr, true);
    update_positions_vector(nullptr, nullptr, true);
    other.update_positions_vector(nullptr, nullptr, true);
  } else {
    // Positions by |dx| alone.
    for (VECTOR* v : {this, &other}) {
      double p = 0.0;
      for (SEGMENT_PTR* node = v->first_; node != nullptr; node = node->next) {
        node->position = p;
        if (node->next != nullptr) p += std::fabs(node->next->vertex->x - node->vertex->x);
      }
    }
    // The distance between the end x values equals the last position only while x runs one way,
    // which the comparison of shares below relies on.
    a = std::fabs(last_->vertex->x - first_->vertex->x);
    b = std::fabs(other.last_->vertex->x - other.first_->vertex->x);
  }
  const auto point = [](const SEGMENT_PTR& n, double f) {
    const VERTEX& p = *n.vertex;
    const VERTEX& q = *n.next->vertex;
    return std::make_shared<VERTEX>(p.x + f * (q.x - p.x), p.y + f * (q.y - p.y),
                                    p.z + f * (q.z - p.z));
  };
  SEGMENT_PTR* s = first_;
  SEGMENT_PTR* r = other.first_;
  while (s != last_ && r != other.last_) {
    const double d = s->next->position;
    const double c = r->next->position;
    // w and big_a are the shares of the whole that the two current segments cover. Both start at
    // the same relative position, so the ratio of the shares is the fraction at which the longer
    // one is cut.
    const double w = (c - r->position) / b;
    const double big_a = (d - s->position) / a;
    // With positions 0, 10 here and 0, 5, 20 there, the ends are at 1 and 0.25, so a vertex goes
    // in at 0.25 of this segment, position 2.5. The next turn compares 1 with 1 and inserts
    // nothing.
    if (d / a - c / b > position_tolerance) {
      SEGMENT_PTR* m = insert_vertex_after_vector(point(*s, w / big_a), s);
      // The next turn starts from this node and reads its position, so it must be set here.
      m->position = s->position + w * a;
    } else if (c / b - d / a > position_tolerance) {
      SEGMENT_PTR* m = other.insert_vertex_after_vector(point(*r, big_a / w), r);
      m->position = r->position + big_a * b;
    }
    s = s->next;
    r = r->next;
  }
}

}  // namespace vorozo
