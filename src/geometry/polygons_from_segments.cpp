// Polylines chained from loose segments, and the joining of the open pieces
// at forks: an operation of ZONE.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "core/number_text.hpp"
#include "core/sorting.hpp"
#include "geometry/vertex_operations.hpp"
#include "geometry/zone.hpp"

namespace vorozo {

namespace {

// Consecutive vertices of a new polyline closer than this are one.
constexpr double duplicate_tolerance = 1e-8;

void add_to_zone(ZONE& zone, std::shared_ptr<VECTOR> vector) {
  vector->parent_zone = &zone;
  VECTOR& added = *vector;
  zone.vectors.add_to_list_of_vector(std::move(vector));
  added.index = zone.vectors.count();
}

void remove_duplicates(VECTOR& v) {
  v.remove_duplicates_part_vector(v.first(), v.last(), duplicate_tolerance);
}

// Every segment number from 1 to the largest, S, once with end 1 and once
// with end 2, and nothing else. Returns S (0 without rows).
std::int32_t check_segment_labels(std::span<const std::int32_t> segment,
                                  std::span<const std::int32_t> end) {
  const auto refuse = [](const std::string& what) {
    throw ArgumentError("polygons_from_segments_zone: " + what);
  };
  const std::int32_t n = static_cast<std::int32_t>(segment.size());
  std::int32_t s_max = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    if (segment[k] < 1) {
      refuse("row " + integer_to_text(k + 1) + " has segment number " +
             integer_to_text(segment[k]));
    }
    if (end[k] != 1 && end[k] != 2) {
      refuse("row " + integer_to_text(k + 1) + " has end number " + integer_to_text(end[k]) +
             " (1 or 2 expected)");
    }
    s_max = std::max(s_max, segment[k]);
  }
  if (n != 2 * static_cast<std::int64_t>(s_max)) {
    refuse(integer_to_text(n) + " rows for segments 1 to " + integer_to_text(s_max) +
           ": every segment needs exactly one row per end");
  }
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(s_max) * 2, 0);
  for (std::int32_t k = 0; k < n; ++k) {
    std::uint8_t& mark = seen[static_cast<std::size_t>(segment[k] - 1) * 2 + (end[k] - 1)];
    if (mark != 0) {
      refuse("end " + integer_to_text(end[k]) + " of segment " + integer_to_text(segment[k]) +
             " is given twice");
    }
    mark = 1;
  }
  return s_max;
}

// The joining stage: the open pieces that the ring walks left at forks are
// glued end to end. An entry is empty once merged away or moved into the
// zone.
class ChainJoiner {
 public:
  ChainJoiner(ZONE& zone, std::span<std::shared_ptr<VECTOR>> chains)
      : zone_(zone), chains_(chains) {}

  void run() {
    const std::int32_t m = static_cast<std::int32_t>(chains_.size());
    if (m == 0) return;
    for (const auto& chain : chains_) {
      if (chain == nullptr || chain->nb_vertices() == 0 || chain->closed()) {
        throw ArgumentError("join_open_chains_zone: every entry must hold an open chain");
      }
    }
    // Longest pieces first: they carry the most of each outline.
    std::vector<std::int32_t> keys(m);
    std::vector<std::int32_t> order(m);
    for (std::int32_t e = 0; e < m; ++e) {
      keys[e] = -chains_[e]->nb_segments();
      order[e] = e + 1;
    }
    quicksort_int_with_int(1, m, keys, order);

    std::int32_t remaining = m;
    std::int32_t position = 0;  // 0-based in order
    bool change = false;
    while (remaining > 0) {
      while (position < m && chains_[order[position] - 1] == nullptr) ++position;
      if (position < m) {
        const std::int32_t left = visit(order[position] - 1);
        remaining -= left;
        if (left > 0) change = true;
      }
      ++position;
      if (position >= m) {
        if (!change) break;
        position = 0;
        change = false;
      }
    }
    // What joins nothing more goes into the zone open, in entry order.
    for (auto& chain : chains_) {
      if (chain != nullptr) add_to_zone(zone_, std::move(chain));
      chain = nullptr;
    }
  }

 private:
  enum Code : std::int32_t {
    none = 0,
    first_first = 11,
    first_last = 12,
    last_first = 21,
    last_last = 22
  };

  struct Match {
    std::int32_t entry;
    Code code;
  };

  static const VERTEX& first_of(const VECTOR& v) { return *v.first()->vertex; }
  static const VERTEX& last_of(const VECTOR& v) { return *v.last()->vertex; }

  static Code match_code(const VECTOR& v, const VECTOR& w) {
    if (equal_vertices(first_of(w), first_of(v))) return first_first;
    if (equal_vertices(first_of(w), last_of(v))) return first_last;
    if (equal_vertices(last_of(w), first_of(v))) return last_first;
    if (equal_vertices(last_of(w), last_of(v))) return last_last;
    return none;
  }

  // Whether W, matched by code, meets V at its other end too.
  static bool closes(const VECTOR& v, const VECTOR& w, Code code) {
    if (code == first_first) return equal_vertices(last_of(w), last_of(v));
    if (code == first_last) return equal_vertices(last_of(w), first_of(v));
    return false;
  }

  // Joins one partner to the chain of the entry, if any. Returns how many
  // entries left the list (1: W merged, 2: W merged and V closed).
  std::int32_t visit(std::int32_t entry) {
    VECTOR& v = *chains_[entry];
    matches_.clear();
    for (std::int32_t e = 0; e < static_cast<std::int32_t>(chains_.size()); ++e) {
      if (e == entry || chains_[e] == nullptr) continue;
      const Code code = match_code(v, *chains_[e]);
      if (code != none) matches_.push_back({e, code});
    }
    if (matches_.empty()) return 0;
    const Match chosen = matches_.size() == 1 ? matches_.front() : choose(v);
    return join(entry, chosen);
  }

  Match choose(const VECTOR& v) {
    // Continuations in V's direction (code 12) outrank a W joined against
    // its own direction: a code-11 closure could close two overlapping
    // rings where a hole meets the outside at two corners.
    const bool any_continuation = std::any_of(matches_.begin(), matches_.end(),
                                              [](const Match& m) { return m.code == first_last; });
    const Match* closing = nullptr;
    for (const Match& m : matches_) {
      if (any_continuation && m.code != first_last) continue;
      if (closes(v, *chains_[m.entry], m.code)) closing = &m;
    }
    if (closing != nullptr) return *closing;

    candidates_.clear();
    for (const Match& m : matches_) {
      if (m.code == first_last) candidates_.push_back(m.entry + 1);
    }
    if (candidates_.empty()) return matches_.front();
    const auto as_match = [](std::int32_t number) { return Match{number - 1, first_last}; };
    // A chain of one vertex has no direction to turn from.
    if (candidates_.size() == 1 || v.nb_vertices() < 2) return as_match(candidates_.front());
    // The sharpest turn to the left wins: sorted by the negated signed
    // angle; a candidate without a second vertex comes last.
    const VERTEX& apex = *v.last()->previous->vertex;
    const VERTEX& end = last_of(v);
    keys_.clear();
    for (const std::int32_t number : candidates_) {
      const VECTOR& w = *chains_[number - 1];
      keys_.push_back(w.nb_vertices() < 2
                          ? std::numeric_limits<double>::infinity()
                          : -angle_of_turn(apex, end, *w.first()->next->vertex, true));
    }
    const int count = static_cast<int>(candidates_.size());
    quicksort_double_with_int(1, count, keys_, candidates_);
    return as_match(candidates_.front());
  }

  std::int32_t join(std::int32_t entry, const Match& chosen) {
    VECTOR& v = *chains_[entry];
    std::shared_ptr<VECTOR> w_owner = std::move(chains_[chosen.entry]);
    chains_[chosen.entry] = nullptr;
    const VECTOR& w = *w_owner;
    const std::int32_t nw = w.nb_vertices();
    // W's nodes 1 to nW, 0-based.
    nodes_.clear();
    for (SEGMENT_PTR* node = w.first(); static_cast<std::int32_t>(nodes_.size()) < nw;
         node = node->next) {
      nodes_.push_back(node);
    }
    const auto prepend_shared = [&v](const SEGMENT_PTR* node) {
      v.insert_vertex_before_vector(node->vertex, v.first());
    };
    const auto append_copy = [&v](const SEGMENT_PTR* node) {
      append_vertex_to_vector(v, node->vertex->x, node->vertex->y);
    };
    bool closing = false;
    switch (chosen.code) {
      case first_first:
        for (std::int32_t i = 1; i < nw - 1; ++i) prepend_shared(nodes_[i]);
        closing = equal_vertices(last_of(w), last_of(v));
        if (!closing) prepend_shared(nodes_[nw - 1]);
        break;
      case first_last:
        for (std::int32_t i = 1; i < nw - 1; ++i) append_copy(nodes_[i]);
        closing = equal_vertices(last_of(w), first_of(v));
        if (!closing) append_copy(nodes_[nw - 1]);
        break;
      case last_first:
        for (std::int32_t i = nw - 2; i >= 1; --i) prepend_shared(nodes_[i]);
        closing = equal_vertices(first_of(w), last_of(v));
        if (!closing) prepend_shared(nodes_[0]);
        break;
      case last_last:
        for (std::int32_t i = nw - 2; i >= 1; --i) append_copy(nodes_[i]);
        closing = equal_vertices(first_of(w), first_of(v));
        if (!closing) append_copy(nodes_[0]);
        break;
      case none:
        break;
    }
    nodes_.clear();
    w_owner.reset();  // W's shared vertices stay with V's nodes
    if (!closing) return 1;
    v.close_vector();
    add_to_zone(zone_, std::move(chains_[entry]));
    chains_[entry] = nullptr;
    return 2;
  }

  ZONE& zone_;
  std::span<std::shared_ptr<VECTOR>> chains_;
  std::vector<Match> matches_;
  std::vector<std::int32_t> candidates_;
  std::vector<double> keys_;
  std::vector<const SEGMENT_PTR*> nodes_;
};

// The rows of one call, after the two sorts: rows 0..n-1 here stand for
// rows 1..n of the sorted arrays.
class SegmentWalker {
 public:
  SegmentWalker(std::span<double> coordinates, std::span<std::int32_t> labels, std::int32_t n,
                std::int32_t s_max, double tolerance)
      : n_(n),
        s_max_(s_max),
        x_(coordinates.first(n)),
        y_(coordinates.subspan(n, n)),
        segment_(labels.first(n)),
        end_(labels.subspan(n, n)) {
    index_points(tolerance);
  }

  bool has_loose_end() const { return min_degree_ == 1; }

  void ring_mode(ZONE& zone) {
    DYNAMIC_LIST_OF_VECTOR chains;
    chains.reset_list_of_vector();
    for (std::int32_t i = n_ - 1; i >= 0; --i) {
      const std::int32_t r = order_[i];
      if (used_[r]) continue;
      auto v = std::make_shared<VECTOR>();
      const bool forward = end_[r] == 1;
      const auto add = [&](std::int32_t row) {
        if (forward) {
          append_vertex_to_vector(*v, x_[row], y_[row]);
        } else {
          v->insert_vertex_before_vector(std::make_shared<VERTEX>(x_[row], y_[row]), v->first());
        }
      };
      append_vertex_to_vector(*v, x_[r], y_[r]);
      std::int32_t p = partner(r);
      used_[r] = used_[p] = 1;
      bool back_at_start = same_point(p, r);
      while (degree_[p] == 2 && !back_at_start) {
        const std::int32_t k = free_row_of_node(p);
        // Nothing leaves the arriving point: the walk came back to its start
        // within the tolerance, or a segment had both ends there.
        if (k < 0) {
          back_at_start = true;
          break;
        }
        const std::int32_t q = partner(k);
        used_[k] = used_[q] = 1;
        add(k);
        p = q;
        back_at_start = same_point(p, r);
      }
      if (degree_[p] == 2 || back_at_start) {
        v->close_vector();
        remove_duplicates(*v);
        add_to_zone(zone, std::move(v));
      } else {
        add(p);
        remove_duplicates(*v);
        chains.add_to_list_of_vector(std::move(v));
      }
    }
    zone.join_open_chains_zone(chains);
  }

  void polyline_mode(ZONE& zone) {
    std::int32_t target = smallest_remaining();
    std::int64_t total = total_remaining();
    while (total > 0) {
      bool restart = false;
      bool walked = false;
      for (std::int32_t i = n_ - 1; i >= 0 && !restart; --i) {
        const std::int32_t r = order_[i];
        if (remaining_[r] != target || used_[r]) continue;
        walked = true;
        VECTOR& v = zone.add_new_vector_zone();
        append_vertex_to_vector(v, x_[r], y_[r]);
        set_node_remaining(r, remaining_[r] - 1);
        used_[r] = 1;
        std::int32_t p = partner(r);
        while (!equal_vertices(*v.first()->vertex, VERTEX(x_[p], y_[p])) && degree_[p] == 2) {
          const std::int32_t k = free_row_of_node(p);
          if (k < 0) break;  // ends here as at its start
          used_[p] = 1;
          set_node_remaining(p, remaining_[p] - 2);
          used_[k] = 1;
          append_vertex_to_vector(v, x_[k], y_[k]);
          p = partner(k);
        }
        used_[p] = 1;
        append_vertex_to_vector(v, x_[p], y_[p]);
        set_node_remaining(p, remaining_[p] - 1);
        remove_duplicates(v);
        if (target > 1) {
          const std::int32_t now = smallest_remaining();
          if (now != target) {
            target = now;
            total = total_remaining();
            restart = true;
          }
        }
      }
      // Every point keeps as many free ends as it has free rows, so a pass
      // always finds a walk; the test only keeps a broken count from
      // spinning.
      if (!walked) break;
      if (!restart) {
        total = total_remaining();
        target = smallest_remaining();
      }
    }
  }

 private:
  // Sorts the rows into points: x-groups within the tolerance of their
  // first row's x, each sorted by y into runs within the tolerance of
  // their first row's y. A run is a node.
  void index_points(double tolerance) {
    quicksort_double_with_double_int_int(1, n_, x_, y_, segment_, end_);
    std::vector<std::int32_t> group_starts;
    for (std::int32_t k = 0; k < n_; ++k) {
      if (k == 0 || std::fabs(x_[k] - x_[group_starts.back()]) > tolerance) {
        group_starts.push_back(k);
      }
    }
    group_starts.push_back(n_);
    degree_.assign(n_, 0);
    node_start_.assign(n_, 0);
    for (std::size_t g = 0; g + 1 < group_starts.size(); ++g) {
      const std::int32_t first = group_starts[g];
      const std::int32_t last = group_starts[g + 1] - 1;
      quicksort_double_with_int_int(first + 1, last + 1, y_, segment_, end_);
      for (std::int32_t start = first; start <= last;) {
        std::int32_t stop = start + 1;
        while (stop <= last && std::fabs(y_[stop] - y_[start]) <= tolerance) ++stop;
        for (std::int32_t k = start; k < stop; ++k) {
          degree_[k] = stop - start;
          node_start_[k] = start;
        }
        start = stop;
      }
    }
    remaining_ = degree_;
    used_.assign(n_, 0);
    end_index_.assign(static_cast<std::size_t>(s_max_) * 2, 0);
    for (std::int32_t k = 0; k < n_; ++k) end_index_[slot(segment_[k], end_[k])] = k;
    // Walks are tried from the points of highest degree first.
    std::vector<std::int32_t> keys = degree_;
    order_.resize(n_);
    for (std::int32_t k = 0; k < n_; ++k) order_[k] = k + 1;
    quicksort_int_with_int(1, n_, keys, order_);
    for (auto& row : order_) --row;
    min_degree_ = n_ > 0 ? keys.front() : 0;
  }

  std::size_t slot(std::int32_t segment, std::int32_t end) const {
    return static_cast<std::size_t>(segment - 1) + static_cast<std::size_t>(end - 1) * s_max_;
  }
  std::int32_t partner(std::int32_t k) const { return end_index_[slot(segment_[k], 3 - end_[k])]; }
  bool same_point(std::int32_t a, std::int32_t b) const { return x_[a] == x_[b] && y_[a] == y_[b]; }
  // The first free row of k's node other than k; -1 when there is none.
  std::int32_t free_row_of_node(std::int32_t k) const {
    const std::int32_t start = node_start_[k];
    for (std::int32_t j = start; j < start + degree_[k]; ++j) {
      if (j != k && !used_[j]) return j;
    }
    return -1;
  }
  void set_node_remaining(std::int32_t k, std::int32_t value) {
    const std::int32_t start = node_start_[k];
    for (std::int32_t j = start; j < start + degree_[k]; ++j) remaining_[j] = value;
  }
  std::int32_t smallest_remaining() const {
    std::int32_t smallest = 0;
    for (const std::int32_t r : remaining_) {
      if (r > 0 && (smallest == 0 || r < smallest)) smallest = r;
    }
    return smallest;
  }
  std::int64_t total_remaining() const {
    std::int64_t total = 0;
    for (const std::int32_t r : remaining_) total += r;
    return total;
  }

  std::int32_t n_;
  std::int32_t s_max_;
  std::span<double> x_;
  std::span<double> y_;
  std::span<std::int32_t> segment_;
  std::span<std::int32_t> end_;
  std::vector<std::int32_t> degree_;
  std::vector<std::int32_t> node_start_;
  std::vector<std::int32_t> remaining_;
  std::vector<std::uint8_t> used_;
  std::vector<std::int32_t> end_index_;
  std::vector<std::int32_t> order_;  // rows by degree, ascending
  std::int32_t min_degree_ = 0;
};

}  // namespace

void ZONE::join_open_chains_zone(DYNAMIC_LIST_OF_VECTOR& chains) {
  ChainJoiner(*this, chains.items()).run();
  chains.release();
}

void ZONE::polygons_from_segments_zone(std::span<double> coordinates,
                                       std::span<std::int32_t> labels, std::int32_t n,
                                       double tolerance, bool polylines) {
  if (n < 0) throw ArgumentError("polygons_from_segments_zone: negative row count");
  const std::size_t rows = static_cast<std::size_t>(n);
  if (coordinates.size() < 2 * rows || labels.size() < 2 * rows) {
    throw ArgumentError("polygons_from_segments_zone: " + integer_to_text(n) +
                        " rows need 2n coordinates and 2n labels");
  }
  const std::int32_t s_max = check_segment_labels(labels.first(rows), labels.subspan(rows, rows));
  if (n == 0) return;
  if (s_max == 1) {
    append_vertex_to_vector(add_new_vector_zone(), coordinates[0], coordinates[rows]);
    return;
  }
  SegmentWalker walker(coordinates, labels, n, s_max, tolerance);
  if (walker.has_loose_end() || polylines) {
    walker.polyline_mode(*this);
  } else {
    walker.ring_mode(*this);
  }
}

}  // namespace vorozo
