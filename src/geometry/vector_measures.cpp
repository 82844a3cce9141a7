/*
 * Walks a vector's linked nodes to fill or read two values stored on them, the length of the
 * segment a node starts and its position, and to reorder, measure or move the whole. The sort and
 * the test for increasing positions only read stored positions, so one of the position setters has
 * to run before them. Sorting relinks nodes and leaves their vertices in place, after which the
 * vector's own end pointers are put right. Walks are bounded by counts because a ring's links
 * never reach null. Length and area can be taken from pending point arrays; the other VECTOR
 * operations here ask for the chain first.
 */
#include "geometry/vector_measures.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace vorozo {

namespace {

// x_only wins over planar. With neither set the dimension is left open and compute_length_segment
// settles it.
std::optional<int> dimension_option(bool planar, bool x_only) {
  if (x_only) return 1;
  if (planar) return 2;
  return std::nullopt;
}

// |S|/2 of the shoelace sum over n points, each walk of them starting anew
// from walk(), centred on their mean.
template <class Walk>
void shoelace(std::int32_t n, const Walk& walk, double& area, std::int8_t& orientation) {
  // Centred on the mean so that coordinates far from the origin keep their
  // digits in the products.
  double mx = 0.0;
  double my = 0.0;
  auto sum = walk();
  for (std::int32_t i = 0; i < n; ++i) {
    const std::array<double, 2> xy = sum();
    mx += xy[0];
    my += xy[1];
  }
  // n must be above 0 here; compute_area_vector answers the empty vector before calling.
  mx /= n;
  my /= n;
  auto point = walk();
  const std::array<double, 2> first = point();
  const double x0 = first[0] - mx;
  const double y0 = first[1] - my;
  double xa = x0;
  double ya = y0;
  double s = 0.0;
  for (std::int32_t i = 0; i < n; ++i) {
    double xb = x0;
    double yb = y0;
    // The last turn pairs the last point with the saved first one. Asking the walk for one more
    // point would read past the end of the pending arrays.
    if (i + 1 < n) {
      const std::array<double, 2> xy = point();
      xb = xy[0] - mx;
      yb = xy[1] - my;
    }
    s += xa * yb - xb * ya;
    xa = xb;
    ya = yb;
  }
  area = std::fabs(0.5 * s);
  // The sign gives the direction: the unit square (0,0), (1,0), (1,1), (0,1), anticlockwise, sums
  // to 2, so its area is 1 and its orientation -1. The same points clockwise give 1, and a sum of
  // zero gives 0.
  orientation = s < 0.0 ? 1 : (s > 0.0 ? -1 : 0);
}

}  // namespace

// Null bounds stand for the chain's own ends. The first node of the part gets position 0 and each
// later one the sum of the segment lengths before it, which are recomputed and stored on the way.
void VECTOR::update_positions_vector(SEGMENT_PTR* start, SEGMENT_PTR* end, bool planar,
                                     bool x_only) {
  need_chain_();
  const std::optional<int> d = dimension_option(planar, x_only);
  if (first_ == nullptr) return;
  if (start == nullptr && end == nullptr && closed_) {
    first_->position = 0.0;
    if (nb_segments_ < 2) return;
    SEGMENT_PTR* node = first_;
    for (std::int32_t i = 1; i < nb_segments_; ++i) {
      node->next->position = node->position + node->compute_length_segment(d);
      node = node->next;
    }
    return;
  }
  SEGMENT_PTR* s = start != nullptr ? start : first_;
  SEGMENT_PTR* e = end != nullptr ? end : last_;
  // When both bounds are the same node, its stored position is left as it is.
  if (s == nullptr || s == e || s->next == nullptr) {
    if (s != nullptr && s != e) s->position = 0.0;
    return;
  }
  s->position = 0.0;
  // Each turn of the loop adds the length that the turn before it computed, so the first one has
  // to be ready here.
  s->compute_length_segment(d);
  SEGMENT_PTR* node = s;
  // At most one turn of a ring, or up to the chain's last node.
  for (std::int32_t step = 1; node->next != e && step < nb_vertices_; ++step) {
    SEGMENT_PTR* following = node->next;
    following->position = node->position + node->length;
    if (following->next == nullptr) return;
    following->compute_length_segment(d);
    node = following;
  }
  // The loop stops one node short of the end. The end gets its position but not a new length,
  // since its own segment lies beyond the part.
  if (node->next == e) e->position = node->position + node->length;
}

// Besides returning the sum, the walk over nodes refreshes the stored length of each one it
// passes. Pending points serve only the whole vector, since bounds are nodes and need the chain.
double VECTOR::length_vector(SEGMENT_PTR* start, SEGMENT_PTR* end, bool planar) {
  if (start == nullptr && end == nullptr && points_pending_.load(std::memory_order_relaxed)) {
    return points_length_(planar);
  }
  need_chain_();
  const std::optional<int> d = dimension_option(planar, false);
  double total = 0.0;
  // A ring's first_ and last_ are the same node, so the general walk below would stop at once with
  // 0.
  if (start == nullptr && end == nullptr && closed_) {
    SEGMENT_PTR* node = first_;
    for (std::int32_t i = 0; i < nb_segments_; ++i) {
      total += node->compute_length_segment(d);
      node = node->next;
    }
    return total;
  }
  SEGMENT_PTR* node = start != nullptr ? start : first_;
  SEGMENT_PTR* const e = end != nullptr ? end : last_;
  for (std::int32_t step = 0;
       node != nullptr && node != e && node->next != nullptr && step < nb_vertices_; ++step) {
    total += node->compute_length_segment(d);
    node = node->next;
  }
  return total;
}

// Positions are straight distances from one point, not lengths along the chain, so they can fall
// again: (0,0), (3,4), (0,0) gives 0, 5, 0. A null point measures from the first node of the part.
void VECTOR::set_positions_from_point_vector(SEGMENT_PTR* start, SEGMENT_PTR* end,
                                             const VERTEX* point) {
  need_chain_();
  SEGMENT_PTR* s = start != nullptr ? start : first_;
  SEGMENT_PTR* const e = end != nullptr ? end : last_;
  if (s == nullptr || s == e) return;
  const VERTEX& from = point != nullptr ? *point : *s->vertex;
  SEGMENT_PTR* node = s;
  if (point == nullptr) {
    s->position = 0.0;
    node = s->next;
  }
  for (std::int32_t step = 0; node != nullptr && step < nb_vertices_; ++step) {
    node->position =
        from.distance_to_vertex(*node->vertex) + (point == nullptr ? s->position : 0.0);
    if (node == e) break;
    node = node->next;
  }
}

void VECTOR::set_positions_from_x_or_y_vector(int which) {
  need_chain_();
  SEGMENT_PTR* node = first_;
  for (std::int32_t i = 0; i < nb_vertices_; ++i) {
    node->position = which == 1 ? node->vertex->x : node->vertex->y;
    node = node->next;
  }
}

// Equal neighbours count as not increasing. A null start gives true, and a null end lets the walk
// run to the end of an open chain.
bool VECTOR::increasing_positions_vector(const SEGMENT_PTR* start, const SEGMENT_PTR* end) const {
  need_chain_();
  const SEGMENT_PTR* node = start;
  for (std::int32_t step = 0; node != nullptr && step < nb_vertices_; ++step) {
    if (node == end || node->next == nullptr) return true;
    if (node->position >= node->next->position) return false;
    node = node->next;
  }
  return true;
}

void swap_segments(SEGMENT_PTR& a, SEGMENT_PTR& b) {
  if (&a == &b) return;
  if (a.next == &b && b.next == &a) return;  // a ring of two reads the same both ways
  // Turning the pair round leaves one adjacent form to handle, a just before b.
  if (b.next == &a) {
    swap_segments(b, a);
    return;
  }
  SEGMENT_PTR* const ap = a.previous;
  SEGMENT_PTR* const an = a.next;
  SEGMENT_PTR* const bp = b.previous;
  SEGMENT_PTR* const bn = b.next;
  // Neighbours need their own case: the general exchange would give a itself as its previous node.
  if (an == &b) {
    // ap, a, b, bn becomes ap, b, a, bn
    if (ap != nullptr) ap->next = &b;
    b.previous = ap;
    b.next = &a;
    a.previous = &b;
    a.next = bn;
    if (bn != nullptr) bn->previous = &a;
    return;
  }
  a.previous = bp;
  a.next = bn;
  b.previous = ap;
  b.next = an;
  if (ap != nullptr) ap->next = &b;
  if (an != nullptr) an->previous = &b;
  if (bp != nullptr) bp->next = &a;
  if (bn != nullptr) bn->previous = &a;
}

void merge_runs_by_position(SEGMENT_PTR*& left_first, SEGMENT_PTR* left_last,
                            SEGMENT_PTR* right_first, SEGMENT_PTR*& right_last) {
  // The original ends are kept because the cursors move and nodes change places, while the closing
  // tests need the runs as they came in.
  SEGMENT_PTR* const first_left = left_first;
  SEGMENT_PTR* const first_right = right_first;
  SEGMENT_PTR* const last_right = right_last;
  SEGMENT_PTR* left = left_first;
  SEGMENT_PTR* right = right_first;
  bool left_live = true;
  bool right_live = true;
  while (left_live && right_live) {
    // On equal positions the left cursor advances, which keeps equal nodes in their order. For
    // runs 1 4 and 2 3 5, 2 and 3 are moved before 4, and the left run then ends with 5 already in
    // place.
    if (right->position >= left->position) {
      if (left == left_last) {
        left_live = false;
      } else {
        left = left->next;
      }
    } else {
      SEGMENT_PTR* const moved = right;
      // Both the end test and the next right node are taken before relinking, which overwrites the
      // links of the moved node.
      right_live = moved != last_right;
      right = moved->next;
      // Out of its place...
      moved->previous->next = moved->next;
      if (moved->next != nullptr) moved->next->previous = moved->previous;
      // ...and in just before the left cursor.
      moved->previous = left->previous;
      if (left->previous != nullptr) left->previous->next = moved;
      moved->next = left;
      left->previous = moved;
    }
  }
  // The merged part begins with the smaller of the two first nodes and ends with the larger of the
  // two last ones.
  if (first_left->position > first_right->position) left_first = first_right;
  if (left_last->position > last_right->position) right_last = left_last;
}

// A merge sort on the links. last_node must be reachable from first_node through next, and both
// references come back on the new ends of the part.
void VECTOR::sort_part_by_position_vector(SEGMENT_PTR*& first_node, SEGMENT_PTR*& last_node) {
  need_chain_();
  if (first_node == nullptr || first_node == last_node) return;
  // Whether the part holds the chain's ends, which must follow the sort.
  const bool held_first = first_node == first_;
  // Recorded before the recursive calls, which may change first_ and last_ themselves.
  const bool held_last = last_node == last_;
  if (first_node->next == last_node) {
    if (first_node->position > last_node->position) {
      swap_segments(*first_node, *last_node);
      std::swap(first_node, last_node);
    }
  } else {
    // The two cursors close in from the ends until they are neighbours, which finds the middle
    // without a count. Five nodes split into three and two.
    SEGMENT_PTR* front = first_node;
    SEGMENT_PTR* back = last_node;
    while (true) {
      front = front->next;
      if (front->next == back) break;
      back = back->previous;
      if (front->next == back) break;
    }
    SEGMENT_PTR* left_first = first_node;
    SEGMENT_PTR* left_last = front;
    SEGMENT_PTR* right_first = back;
    SEGMENT_PTR* right_last = last_node;
    sort_part_by_position_vector(left_first, left_last);
    sort_part_by_position_vector(right_first, right_last);
    // Halves already in order, equal positions included, need no merge.
    if (left_last->position > right_first->position) {
      merge_runs_by_position(left_first, left_last, right_first, right_last);
    }
    first_node = left_first;
    last_node = right_last;
  }
  if (closed_) {
    // A ring's start stays at the place it had in the chain.
    if (held_first) {
      first_ = last_ = first_node;
    } else if (last_node != nullptr && held_last) {
      first_ = last_ = last_node;
    }
  } else {
    if (held_first) first_ = first_node;
    if (held_last) last_ = last_node;
  }
}

// The last point is joined to the first whether or not the vector is closed. An empty vector gets
// area 0 and orientation 0.
void VECTOR::compute_area_vector() {
  const std::int32_t n = nb_vertices_;
  if (n == 0) {
    area = 0.0;
    orientation = 0;
    return;
  }
  if (const PointArrays* p = pending_points_()) {
    shoelace(
        n,
        [p] {
          return [p, i = std::size_t{0}]() mutable {
            const std::array<double, 2> xy{p->x[i], p->y[i]};
            ++i;
            return xy;
          };
        },
        area, orientation);
    return;
  }
  need_chain_();
  shoelace(
      n,
      [this] {
        return [node = static_cast<const SEGMENT_PTR*>(first_)]() mutable {
          const std::array<double, 2> xy{node->vertex->x, node->vertex->y};
          node = node->next;
          return xy;
        };
      },
      area, orientation);
}

VERTEX VECTOR::centroid_vector() const {
  need_chain_();
  const std::int32_t count = closed_ ? nb_segments_ - 1 : nb_segments_;
  double sx = 0.0;
  double sy = 0.0;
  double sz = 0.0;
  const SEGMENT_PTR* node = first_;
  for (std::int32_t i = 0; i < count; ++i) {
    sx += node->vertex->x;
    sy += node->vertex->y;
    sz += node->vertex->z;
    node = node->next;
  }
  const double c = count > 0 ? static_cast<double>(count) : 0.0;
  VERTEX centroid(sx / c, sy / c, sz / c);
  centroid.dimension = node != nullptr ? node->vertex->dimension : 0;
  if (node == nullptr) {
    centroid.x = centroid.y = centroid.z = std::numeric_limits<double>::quiet_NaN();
  }
  return centroid;
}

// Stored lengths and positions are not recomputed, and a length belongs to the segment its node
// starts, so both need updating before they are read again. A ring keeps its first node and only
// turns the other way.
void VECTOR::reverse_vector() {
  need_chain_();
  SEGMENT_PTR* node = first_;
  for (std::int32_t i = 0; i < nb_vertices_; ++i) {
    // Read before the swap, after which next leads backwards.
    SEGMENT_PTR* const following = node->next;
    std::swap(node->next, node->previous);
    node = following;
  }
  std::swap(first_, last_);
  if (closed_) orientation = static_cast<std::int8_t>(-orientation);
}

// Moves the vertex objects themselves, so another vector that holds one of them sees it move too.
void VECTOR::translate_vector(double dx, double dy, double dz) {
  need_chain_();
  SEGMENT_PTR* node = first_;
  for (std::int32_t i = 0; i < nb_vertices_; ++i) {
    node->vertex->translate_vertex(dx, dy, dz);
    node = node->next;
  }
}

}  // namespace vorozo
