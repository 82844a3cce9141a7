// Building the trees of a TREE_ZONES: ends that meet become junction
// nodes, and each connected group of reaches with a free end is walked
// breadth-first from its lowest free end.

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "core/sorting.hpp"
#include "geometry/tree_zones.hpp"

namespace vorozo {

namespace {

// Ends closer than this in x and in y meet.
constexpr double end_tolerance = 1e-8;

// Two rows per used polyline: row 2 i is its first vertex, row 2 i + 1 its
// last (i its ordinal from 0).
struct EndTable {
  std::vector<std::shared_ptr<VECTOR>> polylines;
  std::vector<double> x, y, z;
  std::vector<std::int32_t> key;

  void add(const std::shared_ptr<VECTOR>& polyline, std::int32_t start_key) {
    const VECTOR& v = *polyline;
    polylines.push_back(polyline);
    for (const SEGMENT_PTR* node : {v.first(), v.last()}) {
      x.push_back(node->vertex->x);
      y.push_back(node->vertex->y);
      z.push_back(node->vertex->z);
    }
    key.push_back(start_key);
    key.push_back(-start_key);
  }
  std::int32_t rows() const { return static_cast<std::int32_t>(key.size()); }
};

// The rows sorted by x, then by y within runs of x that lie within the
// tolerance of the run's first x, and cut into nodes: a row joins the node
// while its y lies within the tolerance of the node's first y. Positions
// are 0-based places in that order.
struct Nodes {
  std::vector<std::int32_t> row;       // row at each position
  std::vector<std::int32_t> position;  // position of each row
  std::vector<std::int32_t> first;     // first position of the node, per position
  std::vector<std::int32_t> size;      // size of the node, per position

  std::int32_t other_end(std::int32_t p) const {
    return position[static_cast<std::size_t>(row[static_cast<std::size_t>(p)] ^ 1)];
  }
};

Nodes find_nodes(const EndTable& ends) {
  const std::int32_t n = ends.rows();
  Nodes nodes;
  nodes.row.resize(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) nodes.row[static_cast<std::size_t>(i)] = i;
  std::vector<double> work = ends.x;
  quicksort_double_with_int(1, n, work, nodes.row);
  nodes.first.resize(static_cast<std::size_t>(n));
  nodes.size.resize(static_cast<std::size_t>(n));
  for (std::int32_t group = 0; group < n;) {
    std::int32_t end = group + 1;
    while (end < n && std::fabs(work[static_cast<std::size_t>(end)] -
                                work[static_cast<std::size_t>(group)]) <= end_tolerance) {
      ++end;
    }
    for (std::int32_t p = group; p < end; ++p) {
      work[static_cast<std::size_t>(p)] =
          ends.y[static_cast<std::size_t>(nodes.row[static_cast<std::size_t>(p)])];
    }
    quicksort_double_with_int(group + 1, end, work, nodes.row);
    for (std::int32_t node = group; node < end;) {
      std::int32_t last = node + 1;
      while (last < end && std::fabs(work[static_cast<std::size_t>(last)] -
                                     work[static_cast<std::size_t>(node)]) <= end_tolerance) {
        ++last;
      }
      for (std::int32_t p = node; p < last; ++p) {
        nodes.first[static_cast<std::size_t>(p)] = node;
        nodes.size[static_cast<std::size_t>(p)] = last - node;
      }
      node = last;
    }
    group = end;
  }
  nodes.position.resize(static_cast<std::size_t>(n));
  for (std::int32_t p = 0; p < n; ++p) {
    nodes.position[static_cast<std::size_t>(nodes.row[static_cast<std::size_t>(p)])] = p;
  }
  return nodes;
}

// What the breadth-first walk found of one tree.
struct Walk {
  std::int32_t first = 0;  // its first place in the queue
  std::int32_t polylines = 0;
  std::int32_t junctions = 0;
  std::int32_t free_ends = 0;  // free far ends
};

}  // namespace

void TREE_ZONES::create_trees_tree_zones() {
  if (nb_trees() > 0) {
    throw Error("create_trees_tree_zones: the set still holds its trees; reset them first");
  }
  const std::int32_t zone_count = zones.count();
  if (zone_count > std::numeric_limits<std::int32_t>::max() / 2) {
    throw ArgumentError("create_trees_tree_zones: too many zones for 32-bit keys");
  }
  const std::int32_t old_width = key_width_;
  key_width_ = 2 * zone_count;

  EndTable ends;
  try {
    for (std::int32_t z = 1; z <= zone_count; ++z) {
      const auto& zone = zones(z);
      if (!zone) continue;
      for (std::int32_t v = 1; v <= zone->vectors.count(); ++v) {
        const auto& p = zone->vectors(v);
        if (p && p->used && p->nb_vertices() > 0) {
          ends.add(p, key_of_end_tree_zones({z, v, true, false}));
        }
      }
      for (std::int32_t v = 1; v <= zone->vectors_with_values.count(); ++v) {
        const auto& item = zone->vectors_with_values(v);
        if (item && item->vector && item->vector->used && item->vector->nb_vertices() > 0) {
          ends.add(item->vector, key_of_end_tree_zones({z, v, true, true}));
        }
      }
    }
  } catch (...) {
    key_width_ = old_width;
    throw;
  }

  const auto count = static_cast<std::int32_t>(ends.polylines.size());
  if (count == 0) return;
  if (count == 1) {
    // One reach: rooted at its lower end, the last one on a tie.
    TREE_VECTORS& t = trees_.emplace_back();
    t.init_tree_vectors(0, 1, 1);
    t.parent = this;
    const bool root_at_end = ends.z[0] >= ends.z[1];
    t.root_key = ends.key[root_at_end ? 1 : 0];
    t.reaches.append_list_integer(t.root_key);
    t.leaves.append_list_integer(-t.root_key);
    walk_trees_tree_zones();
    return;
  }

  const Nodes nodes = find_nodes(ends);
  const std::int32_t n = ends.rows();
  const auto at = [](auto& v, std::int32_t i) -> auto& {
    return v[static_cast<std::size_t>(i)];
  };
  const auto polyline_of = [&](std::int32_t p) { return at(nodes.row, p) / 2; };
  const auto key_of = [&](std::int32_t p) { return at(ends.key, at(nodes.row, p)); };

  // Free ends by increasing z.
  std::vector<double> free_z;
  std::vector<std::int32_t> free_ends;
  for (std::int32_t p = 0; p < n; ++p) {
    if (at(nodes.size, p) == 1) {
      free_z.push_back(at(ends.z, at(nodes.row, p)));
      free_ends.push_back(p);
    }
  }
  quicksort_double_with_int(1, static_cast<std::int32_t>(free_ends.size()), free_z, free_ends);

  std::vector<char> visited(static_cast<std::size_t>(n), 0);
  std::vector<std::int32_t> visits(static_cast<std::size_t>(count), 0);
  std::vector<std::int32_t> queue;
  queue.reserve(static_cast<std::size_t>(n));
  std::vector<Walk> walks;
  for (const std::int32_t start : free_ends) {
    if (at(visited, start)) continue;
    Walk& walk = walks.emplace_back();
    walk.first = static_cast<std::int32_t>(queue.size());
    queue.push_back(start);
    for (auto head = static_cast<std::size_t>(walk.first); head < queue.size(); ++head) {
      const std::int32_t e = queue[head];
      at(visited, e) = 1;
      if (++at(visits, polyline_of(e)) == 1) ++walk.polylines;
      const std::int32_t far = nodes.other_end(e);
      at(visited, far) = 1;
      if (at(nodes.size, far) == 1) {
        ++walk.free_ends;
        continue;
      }
      bool queued = false;
      const std::int32_t node = at(nodes.first, far);
      for (std::int32_t p = node; p < node + at(nodes.size, far); ++p) {
        if (at(visited, p)) continue;
        at(visited, p) = 1;
        queue.push_back(p);
        queued = true;
      }
      if (queued) ++walk.junctions;
    }
  }

  std::fill(visited.begin(), visited.end(), 0);
  trees_.resize(walks.size());
  for (std::size_t t = 0; t < walks.size(); ++t) {
    const Walk& walk = walks[t];
    TREE_VECTORS& tree = trees_[t];
    tree.init_tree_vectors(walk.junctions, walk.polylines, walk.free_ends);
    tree.parent = this;
    const std::int32_t root = at(queue, walk.first);
    tree.root_key = key_of(root);
    at(visited, root) = 1;
    tree.reaches.append_list_integer(tree.root_key);
    if (walk.polylines == 1) {
      const std::int32_t far = nodes.other_end(root);
      at(visited, far) = 1;
      tree.leaves.append_list_integer(key_of(far));
      continue;
    }
    const std::int32_t stop =
        t + 1 < walks.size() ? walks[t + 1].first : static_cast<std::int32_t>(queue.size());
    for (std::int32_t q = walk.first + 1; q < stop; ++q) {
      const std::int32_t e = at(queue, q);
      std::int32_t& seen = at(visits, polyline_of(e));
      if (seen > 0) tree.reaches.append_list_integer(key_of(e));
      if (seen > 1) {
        // Met from both ends: it closes a loop; listed once.
        seen = -seen;
        tree.has_loop = true;
        tree.loop_reaches.append_list_integer(tree.reaches.count());
      }
      if (!at(visited, e)) {
        auto junction = std::make_unique<TREE_NODE>();
        const std::int32_t first = at(nodes.first, e);
        const std::int32_t size = at(nodes.size, e);
        junction->keys.reserve(static_cast<std::size_t>(size));
        for (std::int32_t p = first; p < first + size; ++p) junction->keys.push_back(key_of(p));
        TREE_NODE* made = tree.nodes.add_to_list_of_tree_nodes(std::move(junction));
        for (std::int32_t p = first; p < first + size; ++p) {
          at(visited, p) = 1;
          const std::shared_ptr<VECTOR>& v = at(ends.polylines, polyline_of(p));
          (key_of(p) < 0 ? v->end_tree_node : v->start_tree_node) = made;
          linked_.push_back(v);
        }
      }
      const std::int32_t far = nodes.other_end(e);
      if (!at(visited, far) && at(nodes.size, far) == 1) {
        at(visited, far) = 1;
        tree.leaves.append_list_integer(key_of(far));
      }
    }
  }
  walk_trees_tree_zones();
}

}  // namespace vorozo
