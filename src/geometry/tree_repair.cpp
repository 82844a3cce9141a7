// Repair of reach ends over all trees of a set: reaches cut where a free
// end lies on them, and free ends moved onto near ones, so that the next
// tree building joins them at nodes.
//
// Both searches run for every free end over the whole network; a sort on x
// gives each one its few candidates, which are then examined in the order
// of the full scan, so that ties and the moves already made resolve as in
// that scan.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geometry/tree_zones.hpp"

namespace vorozo {

namespace {

// Ends within this of a segment's end cut nothing; polyline ends within it
// are no target of the fallback.
constexpr double cut_tolerance = 1e-8;

// Entries with an x each, kept sorted so that those in a window of x come
// without a scan. An entry's x may change; a NaN x is not indexed.
class SortedByX {
 public:
  void set(std::int32_t entry, double x) {
    const auto at = static_cast<std::size_t>(entry);
    if (at >= x_.size()) x_.resize(at + 1, std::numeric_limits<double>::quiet_NaN());
    if (!std::isnan(x_[at])) sorted_.erase({x_[at], entry});
    x_[at] = x;
    if (!std::isnan(x)) sorted_.insert({x, entry});
  }
  // The entries whose x lies in [lo, hi], appended to out.
  void within(double lo, double hi, std::vector<std::int32_t>& out) const {
    if (!(lo <= hi)) return;
    for (auto it = sorted_.lower_bound({lo, std::numeric_limits<std::int32_t>::min()});
         it != sorted_.end() && it->first <= hi; ++it) {
      out.push_back(it->second);
    }
  }

 private:
  std::set<std::pair<double, std::int32_t>> sorted_;
  std::vector<double> x_;
};

// A polyline that the cut examines, with the box that holds every point
// ison_vector_vertex can find on it: a point counts as on a segment of
// length L when its direction is the segment's within L 1e-8, so it lies
// within L^2 1e-8 of the segment. Polylines with a 1-D vertex (measured
// along x alone) or a coordinate that is not finite have no box and are
// always examined.
struct Examined {
  std::int32_t zone = 0;
  std::int32_t position = 0;
  VECTOR* polyline = nullptr;
  VECTOR_WITH_VALUES* carrier = nullptr;
  bool boxed = false;
  double x_min = 0.0, x_max = 0.0, y_min = 0.0, y_max = 0.0;

  void find_box() {
    double longest = 0.0;
    double scale = 1.0;
    x_min = y_min = std::numeric_limits<double>::infinity();
    x_max = y_max = -x_min;
    const SEGMENT_PTR* node = polyline->first();
    for (std::int32_t i = 0; i < polyline->nb_vertices() && node != nullptr;
         ++i, node = node->next) {
      const VERTEX& v = *node->vertex;
      if ((v.dimension != 2 && v.dimension != 3) || !std::isfinite(v.x) || !std::isfinite(v.y) ||
          !std::isfinite(v.z)) {
        return;
      }
      x_min = std::min(x_min, v.x);
      x_max = std::max(x_max, v.x);
      y_min = std::min(y_min, v.y);
      y_max = std::max(y_max, v.y);
      scale = std::max({scale, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
      if (node->next != nullptr) longest = std::max(longest, distance_3d(v, *node->next->vertex));
    }
    // Twice the bound, and room for rounding.
    const double margin = 2e-8 * longest * longest + 1e-12 * scale;
    x_min -= margin;
    x_max += margin;
    y_min -= margin;
    y_max += margin;
    boxed = std::isfinite(x_max - x_min) && std::isfinite(y_max - y_min);
  }
};

// The boxes of the examined polylines sorted by their least x, so that
// those that may hold a point come from a contiguous run; the boxes added
// by cuts wait in a short list that is merged in now and then.
class BoxIndex {
 public:
  void add(const Examined& e, std::int32_t entry) {
    if (!e.boxed) {
      unboxed_.push_back(entry);
      return;
    }
    added_.push_back({e.x_min, e.x_max, e.y_min, e.y_max, entry});
    widest_ = std::max(widest_, e.x_max - e.x_min);
  }
  // Merges the added boxes when their list grows long.
  void merge_if_long() {
    if (added_.size() > 256 + sorted_.size() / 16) merge();
  }
  void merge() {
    sorted_.insert(sorted_.end(), added_.begin(), added_.end());
    added_.clear();
    std::sort(sorted_.begin(), sorted_.end(),
              [](const Box& a, const Box& b) { return a.x_min < b.x_min; });
  }
  // The entries whose box holds the point (or that have no box), appended.
  void holding(const VERTEX& p, std::vector<std::int32_t>& out) const {
    out.insert(out.end(), unboxed_.begin(), unboxed_.end());
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), p.x - widest_,
                               [](const Box& b, double x) { return b.x_min < x; });
    for (; it != sorted_.end() && it->x_min <= p.x; ++it) {
      if (it->holds(p)) out.push_back(it->entry);
    }
    for (const Box& b : added_) {
      if (b.holds(p)) out.push_back(b.entry);
    }
  }

 private:
  struct Box {
    double x_min, x_max, y_min, y_max;
    std::int32_t entry;
    bool holds(const VERTEX& p) const {
      return p.x >= x_min && p.x <= x_max && p.y >= y_min && p.y <= y_max;
    }
  };
  std::vector<Box> sorted_;
  std::vector<Box> added_;
  std::vector<std::int32_t> unboxed_;
  double widest_ = 0.0;
};

// Cuts l where p lies on the segment that starts at the node: l ends at p,
// its vertex after the segment moved there and the rest dropped; n (new,
// empty) gets p and the former positions of that rest, x and y only.
void cut_polyline(VECTOR& l, SEGMENT_PTR* segment, const VERTEX& p, VECTOR& n) {
  n.add_vertex_xyz_vector(p.x, p.y);
  SEGMENT_PTR* const after = segment->next;
  for (SEGMENT_PTR* node = after; node != nullptr; node = node->next) {
    n.add_vertex_xyz_vector(node->vertex->x, node->vertex->y);
  }
  while (l.last() != after) {
    SEGMENT_PTR* node = l.last();
    l.remove_segment_vector(node, true);
  }
  after->vertex->x = p.x;
  after->vertex->y = p.y;
}

}  // namespace

void TREE_ZONES::cut_reaches_at_tree_ends_tree_zones(bool with_values) {
  create_trees_tree_zones();

  std::vector<Examined> examined;
  BoxIndex boxes;
  const auto add = [&](Examined e) {
    e.find_box();
    boxes.add(e, static_cast<std::int32_t>(examined.size()));
    examined.push_back(e);
  };
  // Unused polylines and those without a segment are never on.
  for (std::int32_t z = 1; z <= zones.count(); ++z) {
    const auto& zone = zones(z);
    if (!zone) continue;
    if (with_values) {
      for (std::int32_t j = 1; j <= zone->vectors_with_values.count(); ++j) {
        const auto& item = zone->vectors_with_values(j);
        if (item && item->vector && item->vector->used && item->vector->nb_segments() > 0) {
          add({z, j, item->vector.get(), item.get()});
        }
      }
    } else {
      for (std::int32_t j = 1; j <= zone->vectors.count(); ++j) {
        const auto& v = zone->vectors(j);
        if (v && v->used && v->nb_segments() > 0) add({z, j, v.get(), nullptr});
      }
    }
  }
  boxes.merge();

  std::vector<std::int32_t> candidates;
  for (std::int32_t t = 1; t <= nb_trees(); ++t) {
    const TREE_VECTORS& tree_t = tree(t);
    std::vector<std::int32_t> free_ends(tree_t.leaves.values().begin(),
                                        tree_t.leaves.values().end());
    free_ends.push_back(tree_t.root_key);
    for (const std::int32_t e : free_ends) {
      const std::shared_ptr<VERTEX> p = end_vertex_of_key_tree_zones(e);
      if (!p) continue;
      // The polylines listed now, in zone and list order: those that this
      // end's cuts add are examined by the later ends only.
      candidates.clear();
      boxes.holding(*p, candidates);
      std::sort(candidates.begin(), candidates.end(), [&](std::int32_t a, std::int32_t b) {
        const Examined& l = examined[static_cast<std::size_t>(a)];
        const Examined& r = examined[static_cast<std::size_t>(b)];
        return std::pair{l.zone, l.position} < std::pair{r.zone, r.position};
      });
      for (const std::int32_t c : candidates) {
        const Examined l = examined[static_cast<std::size_t>(c)];
        SEGMENT_PTR* segment = nullptr;
        if (!p->ison_vector_vertex(*l.polyline, &segment)) continue;
        if (!with_values) p->dimension = 2;
        const double d1 = p->distance_to_vertex(*segment->vertex);
        const double d2 = p->distance_to_vertex(*segment->next->vertex);
        // A ring has no end for the point to become.
        if (!(d1 > cut_tolerance && d2 > cut_tolerance) || l.polyline->closed()) continue;
        ZONE& zone = *zones(l.zone);
        if (with_values) {
          auto piece = std::make_shared<VECTOR_WITH_VALUES>();
          piece->vector = std::make_shared<VECTOR>();
          piece->vector->parent_zone = &zone;
          piece->copy_vector_with_values(*l.carrier);
          cut_polyline(*l.polyline, segment, *p, *piece->vector);
          zone.vectors_with_values.add_to_list_of_vector_with_values(piece);
          add({l.zone, zone.vectors_with_values.count(), piece->vector.get(), piece.get()});
          boxes.merge_if_long();
        } else {
          auto piece = std::make_shared<VECTOR>();
          piece->parent_zone = &zone;
          piece->copy_properties_vector(*l.polyline);
          cut_polyline(*l.polyline, segment, *p, *piece);
          zone.vectors.add_to_list_of_vector(piece);
          add({l.zone, zone.vectors.count(), piece.get(), nullptr});
          boxes.merge_if_long();
        }
      }
    }
  }
}

void TREE_ZONES::connect_trees_tree_zones(double tolerance, bool with_values) {
  reset_trees_tree_zones();
  create_trees_tree_zones();

  struct FreeEnd {
    std::int32_t key;
    std::shared_ptr<VERTEX> vertex;
  };
  std::vector<FreeEnd> ends;
  for (std::int32_t t = 1; t <= nb_trees(); ++t) {
    const TREE_VECTORS& tree_t = tree(t);
    for (const std::int32_t key : tree_t.leaves.values()) {
      ends.push_back({key, end_vertex_of_key_tree_zones(key)});
    }
    ends.push_back({tree_t.root_key, end_vertex_of_key_tree_zones(tree_t.root_key)});
  }
  // The ends of every polyline with values, used or not: entry 2 i is the
  // first vertex of the i-th, 2 i + 1 its last.
  std::vector<std::shared_ptr<VERTEX>> carried;
  if (with_values) {
    for (const auto& zone : zones) {
      if (!zone) continue;
      for (const auto& item : zone->vectors_with_values) {
        if (!item || !item->vector || item->vector->nb_vertices() < 1) continue;
        carried.push_back(item->vector->first()->vertex);
        carried.push_back(item->vector->last()->vertex);
      }
    }
  }

  // A vertex moves with every entry that holds it.
  SortedByX free_by_x, carried_by_x;
  std::unordered_multimap<const VERTEX*, std::pair<SortedByX*, std::int32_t>> holders;
  const auto index = [&](SortedByX& sorted, std::int32_t entry, const VERTEX* v) {
    sorted.set(entry, v->x);
    holders.emplace(v, std::pair{&sorted, entry});
  };
  for (std::size_t i = 0; i < ends.size(); ++i) {
    if (ends[i].vertex) index(free_by_x, static_cast<std::int32_t>(i), ends[i].vertex.get());
  }
  for (std::size_t i = 0; i < carried.size(); ++i) {
    index(carried_by_x, static_cast<std::int32_t>(i), carried[i].get());
  }

  std::vector<std::int32_t> candidates;
  for (const FreeEnd& e : ends) {
    if (!e.vertex) continue;
    VERTEX& p = *e.vertex;
    double best = tolerance;
    const VERTEX* target = nullptr;
    // Every distance is at least |dx|.
    candidates.clear();
    free_by_x.within(p.x - best, p.x + best, candidates);
    std::sort(candidates.begin(), candidates.end());
    for (const std::int32_t f : candidates) {
      const FreeEnd& other = ends[static_cast<std::size_t>(f)];
      if (other.key == e.key) continue;
      const double d = p.distance_to_vertex(*other.vertex);
      if (d < best) {
        best = d;
        target = other.vertex.get();
      }
    }
    if (target == nullptr && with_values) {
      candidates.clear();
      carried_by_x.within(p.x - best, p.x + best, candidates);
      for (std::int32_t& c : candidates) c /= 2;
      std::sort(candidates.begin(), candidates.end());
      candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
      for (const std::int32_t c : candidates) {
        const VERTEX& a = *carried[2 * static_cast<std::size_t>(c)];
        const VERTEX& b = *carried[2 * static_cast<std::size_t>(c) + 1];
        const double da = p.distance_to_vertex(a);
        const double db = p.distance_to_vertex(b);
        const double m = da < db ? da : db;
        if (m > cut_tolerance && m < best) {
          best = m;
          target = db < da ? &b : &a;
        }
      }
    }
    if (target == nullptr) continue;
    p.x = target->x;
    p.y = target->y;
    const auto [from, to] = holders.equal_range(&p);
    for (auto it = from; it != to; ++it) it->second.first->set(it->second.second, p.x);
  }

  reset_trees_tree_zones();
  create_trees_tree_zones();
}

}  // namespace vorozo
