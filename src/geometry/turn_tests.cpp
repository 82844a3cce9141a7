#include "geometry/turn_tests.hpp"

#include <cmath>
#include <string>
#include <string_view>

#include "core/console.hpp"

namespace vorozo {

namespace {

void report_missing_next(std::string_view operation) {
  console().write_line("vertex_and_vectors - " + std::string(operation) +
                       " - pas de segment suivant -> résultat aleatoire a attendre");
}

// 1 clockwise, -1 counter-clockwise, 0 straight. A product goes as soon as
// one factor is within the tolerance, so a turn off an axis-parallel edge
// by less than the tolerance counts as straight.
int turn_code(const VERTEX& p0, const VERTEX& p1, const VERTEX& p2, double t) {
  const double a = p1.x - p0.x;
  const double b = p2.y - p1.y;
  const double c = p1.y - p0.y;
  const double d = p2.x - p1.x;
  const double ab = (std::fabs(a) <= t || std::fabs(b) <= t) ? 0.0 : a * b;
  const double cd = (std::fabs(c) <= t || std::fabs(d) <= t) ? 0.0 : c * d;
  const double h = ab - cd;
  return h < 0.0 ? 1 : (h > 0.0 ? -1 : 0);
}

bool has_two_next(const SEGMENT_PTR& s) {
  return s.next != nullptr && s.next->next != nullptr;
}

}  // namespace

bool SEGMENT_PTR::same_rotation(std::int8_t sense, double tolerance) {
  if (!has_two_next(*this)) {
    report_missing_next("same_rotation");
    return false;
  }
  const int code = turn_code(*vertex, *next->vertex, *next->next->vertex, tolerance);
  return code == 0 || code == sense;
}

bool SEGMENT_PTR::same_rotation_for_seg_next_to_inclusion(std::int8_t sense, const VERTEX& v,
                                                          double tolerance) {
  if (!has_two_next(*this)) {
    report_missing_next("same_rotation_for_seg_next_to_inclusion");
    return false;
  }
  const int code = turn_code(*vertex, *next->vertex, v, tolerance);
  return code == 0 || code == sense;
}

bool SEGMENT_PTR::add_point_for_rebroussement(std::int8_t sense, double tolerance) {
  if (!has_two_next(*this)) {
    report_missing_next("add_point_for_rebroussement");
    return false;
  }
  const int code = turn_code(*vertex, *next->vertex, *next->next->vertex, tolerance);
  return code == 0 || code != sense;
}

bool SEGMENT_PTR::add_point_for_rebroussement_for_seg_next_to_inclusion(std::int8_t sense,
                                                                        double tolerance,
                                                                        const VERTEX& v) {
  if (!has_two_next(*this)) {
    report_missing_next("add_point_for_rebroussement_for_seg_next_to_inclusion");
    return false;
  }
  const int code = turn_code(*vertex, *next->vertex, v, tolerance);
  return code == 0 || code != sense;
}

bool SEGMENT_PTR::not_reached_segment(const SEGMENT_PTR& start, const SEGMENT_PTR& target) const {
  for (const SEGMENT_PTR* s = start.next; s != nullptr && s != &start; s = s->next) {
    if (s == &target) return false;
    if (s == this) return true;
  }
  return false;
}

bool SEGMENT_PTR::line_side_segment(const SEGMENT_PTR& p, double side_before, double x0, double y0,
                                    int k, double& side_before_out, double& side_after_out,
                                    double tolerance, std::int8_t reference) {
  SEGMENT_PTR* n = p.next;
  if (n == nullptr || n->next == nullptr) return false;
  const SEGMENT_PTR& m = *n->next;
  const VERTEX& v = *m.vertex;
  side_before_out = side_before;
  side_after_out = (v.x - x0) * k - (v.y - y0) * (k - 1);
  if (tolerance >= std::fabs(side_before)) side_before_out = 0.0;
  if (tolerance >= std::fabs(side_after_out)) side_after_out = 0.0;
  n->compute_length_segment();
  const double product = side_before_out * side_after_out;
  if (product != 0.0) return product < 0.0 || n->length <= tolerance;
  return n->length <= tolerance ||
         !same_rotation_for_seg_next_to_inclusion(reference, v, tolerance);
}

namespace {

// From node on, the first segment that is not an edge with coinciding ends,
// stopping at a link, at the chain's end and at stop.
SEGMENT_PTR* past_negligible(SEGMENT_PTR* node, const SEGMENT_PTR* stop, double t) {
  while (node != nullptr && node != stop && node->edge && node->next != nullptr &&
         negligible_segment(*node, t)) {
    node = node->next;
  }
  return node;
}

// The segment that carries the outline on from the end of s, with its
// own end vertex: past coinciding vertices and, at a link, past the
// inclusion. Null when the chain ends first (no returning link).
SEGMENT_PTR* continuation(SEGMENT_PTR& s, const SEGMENT_PTR* partner, bool use_partner, double t,
                          bool& through_link) {
  SEGMENT_PTR* n = past_negligible(s.next, &s, t);
  through_link = n != nullptr && !n->edge;
  if (!through_link) return n;
  SEGMENT_PTR* k = nullptr;
  if (use_partner && partner != nullptr) {
    // The inclusion's ring closes where it was entered.
    k = partner->next;
  } else {
    // The link that comes back; n itself when the chain holds no other.
    SEGMENT_PTR* back = n->next;
    while (back != nullptr && back->edge && back != n) back = back->next;
    k = back != nullptr ? back->next : nullptr;
  }
  return past_negligible(k, &s, t);
}

}  // namespace

bool intersect_axis_line_segment(SEGMENT_PTR& segment, double c, VERTEX& first, VERTEX& second,
                                 int& count, int direction, std::optional<std::int8_t> sense,
                                 double tolerance, const SEGMENT_PTR* partner, bool use_partner) {
  count = 0;
  if (direction != 1 && direction != 2) return false;
  const double t = tolerance;
  const VERTEX& a = *segment.vertex;
  const VERTEX& b = *segment.next->vertex;
  // s along the line, q across it.
  const auto along = [direction](const VERTEX& v) { return direction == 1 ? v.x : v.y; };
  const auto across = [direction](const VERTEX& v) { return direction == 1 ? v.y : v.x; };
  const double u = c - across(a);
  const double m = c - across(b);
  const double v = across(b) - across(a);

  bool second_point = false;
  double r = 0.0;
  if (std::fabs(u) <= t) {
    if (std::fabs(m) <= t && sense) {
      // An edge along the line: its end counts too where the chain does not
      // turn with the sense there.
      bool through_link = false;
      SEGMENT_PTR* k = continuation(segment, partner, use_partner, t, through_link);
      if (k == segment.next && k->next != nullptr) {
        second_point = segment.add_point_for_rebroussement(*sense, t);
      } else if (k != nullptr && k->next != nullptr) {
        second_point = segment.add_point_for_rebroussement_for_seg_next_to_inclusion(
            *sense, t, *k->next->vertex);
      } else if (!through_link) {
        // The chain ends at b: the turn test has no third point.
        report_missing_next("add_point_for_rebroussement");
      }
    }
  } else if (std::fabs(m) <= t) {
    r = 1.0;
  } else if (std::fabs(v) <= t) {
    return false;
  } else {
    r = u / v;
  }
  if (!(r >= 0.0 && r <= 1.0)) return false;

  if (r == 1.0) {
    // b on the line: recorded where the chain touches the line and turns
    // back, or where it goes on along the line against the sense; where it
    // passes through, the next segment records b as its start.
    bool through_link = false;
    SEGMENT_PTR* k = continuation(segment, partner, use_partner, t, through_link);
    if (k != nullptr && k->next != nullptr) {
      const VERTEX& after = *k->next->vertex;
      const double k_length = k->compute_length_segment();
      double w = across(after) - across(b);
      if (std::fabs(w) <= t) w = 0.0;
      const double u_side = std::fabs(u) <= t ? 0.0 : u;
      const bool recorded =
          u_side * w != 0.0 ? (u_side * w < 0.0 || k_length <= t)
                            : (k_length <= t || !segment.same_rotation_for_seg_next_to_inclusion(
                                                    sense.value_or(0), after, t));
      if (!recorded) return false;
    }
  }

  const double s = (1.0 - r) * along(a) + r * along(b);
  first = direction == 1 ? VERTEX(s, c) : VERTEX(c, s);
  count = 1;
  if (second_point) {
    second = direction == 1 ? VERTEX(along(b), c) : VERTEX(c, along(b));
    count = 2;
  }
  return true;
}

}  // namespace vorozo
