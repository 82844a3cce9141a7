// Junction repair between the reaches of a river network whose zone z
// holds its reach as its first polyline with values: ends snapped onto the
// main network, junction points found, near ends joined and written to the
// junction file, and reach ends nudged.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/text_file.hpp"
#include "geometry/internal_helpers.hpp"
#include "geometry/tree_zones.hpp"
#include "geometry/zone_queries.hpp"

namespace vorozo {

namespace {

using detail::planar_distance;

// The junction file's first line (list-directed, so it starts with a blank).
constexpr std::string_view junction_header =
    "Les 4 colonnes suivantes représentent respectivement le FID des deux tronçons choisis "
    "depuis le shapefile puis, la coordonnée X et finalement Y retenue de jonction des "
    "éléments";

// The nudge is a single-precision 0.1, as the files it mends were made with.
constexpr double nudge = static_cast<double>(0.1f);

// Tree building links an end to its junction node and leaves the pointer null at a free end, so
// the answer reflects the trees as last built, not later moves of vertices.
bool attached(const VECTOR& reach, bool at_start) {
  return (at_start ? reach.start_tree_node : reach.end_tree_node) != nullptr;
}

// The vertex is the polyline's own, writable even through a const reach: assigning to it moves the
// reach. The reach must have at least one vertex, which reach_of_key_ checks before handing one
// out.
VERTEX& end_vertex(const VECTOR& reach, bool at_start) {
  return *(at_start ? reach.first() : reach.last())->vertex;
}

// Bounding box used to discard distant pairs of reaches before their segments are probed.
struct Box {
  double x_min = 1e300, x_max = -1e300, y_min = 1e300, y_max = -1e300;
  explicit Box(const VECTOR& v) { find_minmax_vector(v, x_min, x_max, y_min, y_max); }
  // Boxes that just touch after widening count as overlapping: x ranges 0 to 10 and 12 to 20 meet
  // with a margin of 2, not with 1.
  bool overlaps(const Box& o, double margin) const {
    return o.x_min <= x_max + margin && x_min <= o.x_max + margin && o.y_min <= y_max + margin &&
           y_min <= o.y_max + margin;
  }
};

// A point found by the probes of find_junctions_tree_zones. Its own flag
// says whether it holds one: any x is a possible junction.
struct WorkPoint {
  double x = 0.0;
  double y = 0.0;
  bool found = false;
};

// The nearest point of the polyline's segments to p, when no farther than
// best: the foot of the perpendicular, or the nearer segment end when the
// foot falls outside the segment's box.
void probe(const VERTEX& p, const VECTOR& polyline, double& best, WorkPoint& work) {
  const SEGMENT_PTR* node = polyline.first();
  // best and work carry over from one call to the next, so probing several polylines in turn keeps
  // the nearest point among them all.
  for (std::int32_t s = 0; s < polyline.nb_segments() && node != nullptr; ++s) {
    const VERTEX& a = *node->vertex;
    const VERTEX& b = *node->next->vertex;
    VERTEX foot;
    double d = p.project_on_segment_vertex(*node, &foot);
    const VERTEX* point = &foot;
    // For the segment (0, 0) to (10, 0) and p = (13, 4), the foot (13, 0) lies outside the box;
    // the end (10, 0), at distance 5, is taken instead.
    if (foot.x < std::min(a.x, b.x) || foot.x > std::max(a.x, b.x) || foot.y < std::min(a.y, b.y) ||
        foot.y > std::max(a.y, b.y)) {
      const double da = a.distance_to_vertex(p);
      const double db = b.distance_to_vertex(p);
      point = db < da ? &b : &a;
      d = std::min(da, db);
    }
    // A point exactly at the tolerance is accepted, and on a tie the later segment replaces the
    // earlier one.
    if (d <= best) {
      best = d;
      work = {point->x, point->y, true};
    }
    node = node->next;
  }
}

// Exact comparison: only a bit-for-bit repeat of a coordinate, not a near one, counts as recorded.
bool recorded(const DYNAMIC_LIST_OF_DOUBLE& list, double value) {
  const auto values = list.values();
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

std::int32_t TREE_ZONES::reach_zone_of_key_(std::int32_t key) const {
  // key_width_ is twice the zone count, so its half is the number of zones. With 5 zones, keys 8,
  // -8, 2 and -2 all give zone 3, while 5 gives 0 and 13 gives 8, both refused below. Absolute
  // values are taken in 64 bits because the lowest 32-bit integer has no positive counterpart.
  const std::int64_t zone = std::llabs(std::llabs(std::int64_t{key}) - key_width_ / 2);
  if (key_width_ <= 0 || zone < 1 || zone > zones.count() ||
      !zones(static_cast<std::int32_t>(zone))) {
    throw ArgumentError("key " + std::to_string(key) + " names no zone holding a reach of the set");
  }
  return static_cast<std::int32_t>(zone);
}

// Turns a key into the reach the junction methods work on and throws rather than return one
// without vertices, so callers can read both ends without further checks.
VECTOR& TREE_ZONES::reach_of_key_(std::int32_t key) const {
  const std::int32_t z = reach_zone_of_key_(key);
  const auto& carried = zones(z)->vectors_with_values;
  if (carried.count() < 1 || !carried(1) || !carried(1)->vector ||
      carried(1)->vector->nb_vertices() < 1) {
    throw ArgumentError("key " + std::to_string(key) + ": zone " + std::to_string(z) +
                        " holds no reach as its first polyline with values");
  }
  return *carried(1)->vector;
}

std::int32_t TREE_ZONES::largest_tree_() const {
  std::int32_t best = 0;
  std::int32_t most = 0;
  for (std::int32_t t = 1; t <= nb_trees(); ++t) {
    // Strictly more, so the lowest-numbered tree wins a tie; 0 means that no tree holds a reach.
    if (tree(t).reaches.count() > most) {
      most = tree(t).reaches.count();
      best = t;
    }
  }
  return best;
}

// Calls visit for each reach of the trees other than the largest, passing the largest tree's keys
// along. A set with a single tree has no tributaries, and nothing is visited.
template <class Visit>
void TREE_ZONES::for_each_tributary_key_(Visit visit) const {
  const std::int32_t m = largest_tree_();
  if (m == 0) return;
  const auto main_reaches = tree(m).reaches.values();
  for (std::int32_t t = 1; t <= nb_trees(); ++t) {
    if (t == m) continue;
    for (const std::int32_t key : tree(t).reaches.values()) visit(key, main_reaches);
  }
}

void TREE_ZONES::snap_ends_to_largest_tree_tree_zones(double tolerance, JUNCTION_RECORDS* records) {
  for_each_tributary_key_([&](std::int32_t key, std::span<const std::int32_t> main_reaches) {
    const VECTOR& reach = reach_of_key_(key);
    VERTEX& p1 = end_vertex(reach, true);
    VERTEX& p2 = end_vertex(reach, false);
    double best = tolerance;
    VERTEX* moved = nullptr;
    const VERTEX* onto = nullptr;
    for (const std::int32_t main_key : main_reaches) {
      const VECTOR& b = reach_of_key_(main_key);
      VERTEX& r = end_vertex(b, true);
      VERTEX& s = end_vertex(b, false);
      // The order of the pairs settles ties, since only a strictly smaller distance replaces the
      // retained pair.
      for (const auto& [end, target] :
           {std::pair{&p1, &r}, std::pair{&p1, &s}, std::pair{&p2, &s}, std::pair{&p2, &r}}) {
        const double d = end->distance_to_vertex(*target);
        // An end already lying on a main end gives 0, which nothing can beat, so the reach's other
        // end stays where it is.
        if (d < best) {
          best = d;
          moved = end;
          onto = target;
        }
      }
    }
    if (moved == nullptr) return;
    // Recorded before the move, as the lists keep the position the end is leaving.
    if (records != nullptr) {
      (*records)[0].append_list_double(moved->x);
      (*records)[1].append_list_double(moved->y);
      (*records)[2].append_list_double(tolerance);
    }
    // At most one end per tributary moves, and in x and y only: its z is kept, and the main
    // network never shifts.
    moved->x = onto->x;
    moved->y = onto->y;
  });
}

void TREE_ZONES::find_junctions_tree_zones(JUNCTION_RECORDS& records, double tolerance) {
  for_each_tributary_key_([&](std::int32_t key, std::span<const std::int32_t> main_reaches) {
    const VECTOR& p = reach_of_key_(key);
    // Reaches with a nonzero index are left out of the search.
    if (p.index != 0) return;
    // Both work points share this bound across all main reaches: with a tolerance of 5, a point
    // found at 3 for one makes the other come within 3 as well.
    double best = tolerance;
    WorkPoint w1, w2;
    const Box p_box(p);
    for (const std::int32_t main_key : main_reaches) {
      const VECTOR& q = reach_of_key_(main_key);
      // The margin equals the tolerance, so a main reach dropped here has no point near enough to
      // matter.
      if (!Box(q).overlaps(p_box, tolerance)) continue;
      if (!attached(p, true)) probe(end_vertex(p, true), q, best, w1);
      if (!attached(p, false)) probe(end_vertex(p, false), q, best, w2);
      // The roles are swapped to catch a main reach whose free end stops beside the middle of the
      // tributary. Starts feed w1 and last ends feed w2, whichever reach they belong to.
      if (!attached(q, true)) probe(end_vertex(q, true), p, best, w1);
      if (!attached(q, false)) probe(end_vertex(q, false), p, best, w2);
    }
    for (const WorkPoint& w : {w1, w2}) {
      if (!w.found) continue;
      // One matching coordinate is enough to pass a point over: once (3, 7) is recorded, (3, 9) is
      // not added.
      if (records[0].count() > 0 && (recorded(records[0], w.x) || recorded(records[1], w.y))) {
        continue;
      }
      records[0].append_list_double(w.x);
      records[1].append_list_double(w.y);
      records[2].append_list_double(best);
    }
  });
}

void TREE_ZONES::write_junctions_tree_zones(std::int32_t& largest, double tolerance,
                                            std::string_view file_name) {
  // Without a file name the ends are still joined; only the writing is left out.
  std::optional<TextFileWriter> file;
  if (!file_name.empty()) {
    file.emplace(std::string(file_name));
    file->write_line(ftn::list_record(junction_header));
  }
  // The caller's number is replaced when a largest tree exists and otherwise kept, which is why it
  // is range-checked next.
  if (const std::int32_t m = largest_tree_(); m != 0) largest = m;
  if (largest >= 1 && largest <= nb_trees()) {
    const auto keys = tree(largest).reaches.values();
    for (std::size_t jj = 0; jj < keys.size(); ++jj) {
      VECTOR& j = reach_of_key_(keys[jj]);
      // The bound lasts for the whole pass over K, so after one join a later reach must lie nearer
      // still to be joined to the same J.
      double best = tolerance;
      bool touching = false;
      for (std::size_t kk = 0; kk < keys.size(); ++kk) {
        if (kk == jj) continue;
        VECTOR& k = reach_of_key_(keys[kk]);
        // (K's end, J's end) pairs, the first being the start.
        struct Pair {
          bool k_start, j_start;
        };
        const Pair* retained = nullptr;
        static constexpr Pair pairs[] = {
            {true, true}, {false, true}, {false, false}, {true, false}};
        for (const Pair& pair : pairs) {
          const double d =
              planar_distance(end_vertex(k, pair.k_start), end_vertex(j, pair.j_start));
          // Two attached ends are passed over, since joining them would pull one away from its
          // junction.
          if (!(d < best) || (attached(k, pair.k_start) && attached(j, pair.j_start))) continue;
          // Coinciding ends need no join, and the flag stops further joins for this J; those
          // already made stand.
          if (d == 0.0) {
            touching = true;
          } else {
            retained = &pair;
            best = d;
          }
        }
        if (retained == nullptr || touching) continue;
        VERTEX& k_end = end_vertex(k, retained->k_start);
        VERTEX& j_end = end_vertex(j, retained->j_start);
        // At most one of the two ends is attached here, and that one stays in place. When both are
        // free, or only J's is attached, K's end moves onto J's.
        VERTEX& moved = attached(k, retained->k_start) ? j_end : k_end;
        const VERTEX& kept = &moved == &j_end ? k_end : j_end;
        moved.x = kept.x;
        moved.y = kept.y;
        if (file) {
          // Zones count from 1 but are written from 0, so zone 1 appears as 0;
          // nudge_reach_ends_tree_zones takes identifiers counted the same way.
          file->write_line(ftn::list_record(reach_zone_of_key_(keys[jj]) - 1,
                                            reach_zone_of_key_(keys[kk]) - 1, moved.x, moved.y));
        }
      }
    }
  }
  if (file) file->close();
}

void TREE_ZONES::nudge_reach_ends_tree_zones(std::span<std::int32_t> identifiers,
                                             std::span<const double> x_values) {
  if (identifiers.size() != x_values.size()) {
    throw ArgumentError("nudge_reach_ends_tree_zones: " + std::to_string(identifiers.size()) +
                        " identifiers for " + std::to_string(x_values.size()) + " x values");
  }
  const auto reach_of_zone = [&](std::int64_t z) -> VECTOR* {
    if (z < 1 || z > zones.count() || !zones(static_cast<std::int32_t>(z))) return nullptr;
    const auto& carried = zones(static_cast<std::int32_t>(z))->vectors_with_values;
    if (carried.count() < 1 || !carried(1) || !carried(1)->vector) return nullptr;
    VECTOR* v = carried(1)->vector.get();
    return v->nb_vertices() > 0 ? v : nullptr;
  };
  // All identifiers are checked before anything changes, so a bad one leaves both the reaches and
  // the caller's array untouched.
  for (const std::int32_t id : identifiers) {
    if (reach_of_zone(std::int64_t{id} + 1) == nullptr) {
      throw ArgumentError("nudge_reach_ends_tree_zones: reach " + std::to_string(id) +
                          " is no zone holding a polyline with values");
    }
  }
  for (std::size_t i = 0; i < identifiers.size(); ++i) {
    // The caller's array is modified: it comes back holding zone numbers from 1, so passing it
    // again unchanged would address the following zones.
    ++identifiers[i];
    VECTOR& reach = *reach_of_zone(identifiers[i]);
    VERTEX& first = end_vertex(reach, true);
    VERTEX& last = end_vertex(reach, false);
    // The end nearer in x moves, the last one on a tie. For x = 10, a first end at 9.5 and a last
    // end at 14, the first moves. An identifier listed twice is nudged twice, the second choice
    // seeing the first move.
    VERTEX& moved =
        std::fabs(last.x - x_values[i]) > std::fabs(first.x - x_values[i]) ? first : last;
    moved.x += nudge;
    moved.y += nudge;
  }
}

}  // namespace vorozo
