// Chains of shared node vertices for lines that cross: the last step of
// the topology of one-dimensional meshes.
//
// Nodes form a forest whose parent links run towards larger positions
// along the lines. Every walk up or down it is bounded by the number of
// nodes, and a link that would close a cycle is refused, so badly drawn
// input cannot make the call run forever.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/sorting.hpp"
#include "geometry/zone.hpp"

namespace vorozo {

namespace {

// A line's last vertex and a node or another line's end meet when they
// differ by less than this in x and in y.
constexpr double meet_tolerance = 1e-8;

bool meet(const VERTEX& a, const VERTEX& b) {
  return std::fabs(a.x - b.x) < meet_tolerance && std::fabs(a.y - b.y) < meet_tolerance;
}

// The nodes' lists and the forest over them, all 1-based.
class Forest {
 public:
  Forest(std::span<const DYNAMIC_LIST_OF_INTEGER> lines,
         std::span<const DYNAMIC_LIST_OF_DOUBLE> positions, std::int32_t n)
      : lines_(lines), positions_(positions), n_(n), parent_(static_cast<std::size_t>(n) + 1, 0) {}

  std::int32_t n() const { return n_; }
  std::int32_t parent(std::int32_t k) const { return parent_[static_cast<std::size_t>(k)]; }
  const DYNAMIC_LIST_OF_INTEGER& lines(std::int32_t k) const {
    return lines_[static_cast<std::size_t>(k - 1)];
  }
  const DYNAMIC_LIST_OF_DOUBLE& positions(std::int32_t k) const {
    return positions_[static_cast<std::size_t>(k - 1)];
  }

  // The position of the line's last occurrence at node k, if any.
  std::optional<double> position(std::int32_t line, std::int32_t k) const {
    const auto ids = lines(k).values();
    for (std::size_t t = ids.size(); t-- > 0;) {
      if (ids[t] == line) return positions(k).values()[t];
    }
    return std::nullopt;
  }

  std::int32_t root(std::int32_t k) const {
    for (std::int32_t step = 0; step < n_ && parent(k) != 0; ++step) k = parent(k);
    return k;
  }

  // Refused (false) when p lies below k or is k.
  bool set_parent(std::int32_t k, std::int32_t p) {
    for (std::int32_t x = p, step = 0; x != 0 && step <= n_; x = parent(x), ++step) {
      if (x == k) return false;
    }
    parent_[static_cast<std::size_t>(k)] = p;
    return true;
  }

  // The child of x on the path from below up to x, 0 when below is x.
  std::int32_t child_towards(std::int32_t below, std::int32_t x) const {
    for (std::int32_t y = below, step = 0; y != 0 && step < n_; y = parent(y), ++step) {
      if (y == x) return 0;
      if (parent(y) == x) return y;
    }
    return 0;
  }

  bool has_child(std::int32_t p) const {
    for (std::int32_t t = 1; t <= n_; ++t) {
      if (parent(t) == p) return true;
    }
    return false;
  }

 private:
  std::span<const DYNAMIC_LIST_OF_INTEGER> lines_;
  std::span<const DYNAMIC_LIST_OF_DOUBLE> positions_;
  std::int32_t n_;
  std::vector<std::int32_t> parent_;
};

// Takes the nodes in order of their smallest position and gives each line
// to a node, linking the nodes on the way. owner[w] is line w's node.
void build_forest(Forest& forest, std::vector<std::int32_t>& owner) {
  const std::int32_t n = forest.n();
  std::vector<double> key(static_cast<std::size_t>(n));
  std::vector<std::int32_t> order(static_cast<std::size_t>(n));
  for (std::int32_t k = 1; k <= n; ++k) {
    const auto values = forest.positions(k).values();
    double smallest = values.empty() ? 0.0 : values.front();
    for (const double v : values) smallest = std::min(smallest, v);
    key[static_cast<std::size_t>(k - 1)] = smallest;
    order[static_cast<std::size_t>(k - 1)] = k;
  }
  quicksort_double_with_int(1, n, key, order);

  for (const std::int32_t a : order) {
    for (const std::int32_t w : forest.lines(a).values()) {
      std::int32_t& owned_by = owner[static_cast<std::size_t>(w)];
      if (owned_by < 1) {
        owned_by = a;
        continue;
      }
      const std::int32_t o = owned_by;
      const std::int32_t r = forest.root(o);
      const std::optional<double> at_r = forest.position(w, r);
      if (r == a || !at_r) continue;
      const double va = *forest.position(w, a);
      if (va > *at_r) {
        forest.set_parent(r, a);
        continue;
      }
      // Down the path from r towards o to the first node not beyond a.
      std::int32_t x = r;
      double vx = *at_r;
      bool found = false;
      for (std::int32_t step = 0; step <= n; ++step) {
        if (vx <= va) {
          found = true;
          break;
        }
        const std::int32_t c = forest.child_towards(o, x);
        if (c == 0) break;
        if (const auto at_c = forest.position(w, c)) vx = *at_c;
        x = c;
      }
      if (!found) {
        owned_by = a;
        continue;
      }
      forest.set_parent(x, a);
      // a hangs below the node holding the nearest larger position of a's
      // other lines, when that node already has children.
      double best = 9e99;
      std::int32_t nearest = 0;
      const auto a_lines = forest.lines(a).values();
      const auto a_positions = forest.positions(a).values();
      for (std::size_t k = 0; k < a_lines.size(); ++k) {
        const std::int32_t q = a_lines[k];
        if (q == w) continue;
        const double vk = a_positions[k];
        for (std::int32_t m = 1; m <= n; ++m) {
          const auto m_lines = forest.lines(m).values();
          const auto m_positions = forest.positions(m).values();
          for (std::size_t t = 0; t < m_lines.size(); ++t) {
            if (m_lines[t] == q && vk < m_positions[t] && m_positions[t] < best) {
              best = m_positions[t];
              nearest = m;
            }
          }
        }
        if (forest.has_child(nearest)) forest.set_parent(a, nearest);
      }
    }
  }
}

XYZ tangent_between(const std::shared_ptr<VERTEX>& from, const std::shared_ptr<VERTEX>& to) {
  SEGMENT_PTR start(from);
  SEGMENT_PTR end(to);
  start.next = &end;
  return start.tangent_segment();
}

}  // namespace

void ZONES::chain_segments_zones(const DYNAMIC_LIST_OF_VERTEX& nodes,
                                 std::span<const DYNAMIC_LIST_OF_INTEGER> lines,
                                 std::span<const DYNAMIC_LIST_OF_DOUBLE> positions, std::int32_t n,
                                 double last_length) {
  const std::string where = "chain_segments_zones: ";
  if (n < 0 || n > nodes.count() || std::size_t(n) > lines.size() ||
      std::size_t(n) > positions.size()) {
    throw ArgumentError(where + std::to_string(n) + " nodes for " + std::to_string(nodes.count()) +
                        " vertices, " + std::to_string(lines.size()) + " line lists and " +
                        std::to_string(positions.size()) + " position lists");
  }
  DYNAMIC_LIST_OF_VECTOR* zone_lines =
      zones.count() >= 1 && zones(1) ? &zones(1)->vectors : nullptr;
  const std::int32_t line_count = zone_lines != nullptr ? zone_lines->count() : 0;
  for (std::int32_t k = 1; k <= n; ++k) {
    const auto& ids = lines[static_cast<std::size_t>(k - 1)];
    if (ids.count() != positions[static_cast<std::size_t>(k - 1)].count() || !nodes(k)) {
      throw ArgumentError(where + "node " + std::to_string(k) +
                          " has no vertex or as many lines as positions");
    }
    for (const std::int32_t w : ids.values()) {
      if (w < 1 || w > line_count || !(*zone_lines)(w) || (*zone_lines)(w)->nb_vertices() < 2) {
        throw ArgumentError(where + "node " + std::to_string(k) + " names line " +
                            std::to_string(w) + ", which is not a line of at least two vertices " +
                            "in the first zone");
      }
    }
  }
  if (line_count == 0) return;

  Forest forest(lines, positions, n);
  std::vector<std::int32_t> owner(static_cast<std::size_t>(line_count) + 1, 0);
  build_forest(forest, owner);

  // Each owned line runs from its first vertex through its node and the
  // node's ancestors.
  for (std::int32_t j = 1; j <= line_count; ++j) {
    const std::int32_t o = owner[static_cast<std::size_t>(j)];
    if (o < 1) continue;
    VECTOR& line = *(*zone_lines)(j);
    SEGMENT_PTR* second = line.first()->next;
    const std::shared_ptr<VERTEX>& shared = nodes(o);
    if (second->vertex != shared) {
      ++shared->use_count;
      if (second->vertex->use_count > 0) --second->vertex->use_count;
      second->vertex = shared;
    }
    for (std::int32_t x = o, step = 0; forest.parent(x) >= 1 && step < n; ++step) {
      x = forest.parent(x);
      line.add_vertex_vector(nodes(x));
    }
  }

  // One more point beyond each chain's end, along the mean direction of
  // the stretches that end there.
  for (std::int32_t j = 1; j <= line_count; ++j) {
    if (owner[static_cast<std::size_t>(j)] < 1) continue;
    VECTOR& line = *(*zone_lines)(j);
    const std::shared_ptr<VERTEX> end = line.last()->vertex;
    std::int32_t at_end = 0;
    for (std::int32_t k = 1; k <= n && at_end == 0; ++k) {
      if (meet(*nodes(k), *end)) at_end = k;
    }
    if (at_end == 0) continue;
    XYZ sum{0.0, 0.0, 0.0};
    int terms = 0;
    const auto add = [&](const std::shared_ptr<VERTEX>& start) {
      start->dimension = 2;
      const XYZ t = tangent_between(start, end);
      for (int i = 0; i < 3; ++i)
        sum[static_cast<std::size_t>(i)] += t[static_cast<std::size_t>(i)];
      ++terms;
    };
    for (std::int32_t m = 1; m <= n; ++m) {
      if (forest.parent(m) == at_end) add(nodes(m));
    }
    for (const auto& other : *zone_lines) {
      if (other && other->nb_vertices() == 2 && meet(*other->last()->vertex, *end)) {
        add(other->first()->vertex);
      }
    }
    if (terms == 0) continue;
    const double reach = last_length - line.last()->previous->compute_length_segment();
    line.add_vertex_xyz_vector(end->x + sum[0] / terms * reach, end->y + sum[1] / terms * reach);
  }
}

}  // namespace vorozo
