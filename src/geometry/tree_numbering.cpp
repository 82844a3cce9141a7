// Sizes of the trees, the numbering of their reaches' segments and
// vertices, and the sorted list of reach ends.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/sorting.hpp"
#include "geometry/tree_zones.hpp"

namespace vorozo {

void VECTOR::number_vertex_ends_apart_vector(std::int32_t& inner_counter,
                                             std::int32_t& end_counter) {
  // The end number counts down and the inner number counts up, so the two series can share one
  // range of ids without meeting. With three segments, inner_counter 1 and end_counter 100, the
  // four vertices get 100, 1, 2 and 99, and the counters are left at 3 and 98.
  need_chain_();
  if (first_ == nullptr) return;
  first_->vertex->id = end_counter--;
  SEGMENT_PTR* node = first_->next;
  // A ring's node past its segments is its first again, already numbered.
  for (std::int32_t i = 1; i < nb_segments_ && node != nullptr && node != first_; ++i) {
    node->vertex->id = inner_counter++;
    node = node->next;
  }
  // A polyline of a single vertex has no next node and uses up one end number, as does a ring.
  if (node != nullptr && node != first_) node->vertex->id = end_counter--;
}

std::int32_t VECTOR::number_vertices_vector(std::int32_t first) {
  need_chain_();
  SEGMENT_PTR* node = first_;
  for (std::int32_t i = 0; i < nb_segments_ && node != nullptr; ++i) {
    node->vertex->id = first++;
    node = node->next;
  }
  // The next unused number, which a caller can pass on as the start for another polyline.
  return first;
}

std::vector<std::array<std::int32_t, 3>> TREE_ZONES::tree_counts_tree_zones() const {
  // One row per tree, tree t in row t - 1: its reaches, then the segments and the vertices summed
  // over them.
  std::vector<std::array<std::int32_t, 3>> table(static_cast<std::size_t>(nb_trees()), {0, 0, 0});
  for (std::int32_t t = 1; t <= nb_trees(); ++t) {
    auto& row = table[static_cast<std::size_t>(t - 1)];
    const TREE_VECTORS& tree_t = tree(t);
    row[0] = tree_t.reaches.count();
    for (const std::int32_t key : tree_t.reaches.values()) {
      const VECTOR& reach = vector_of_key_tree_zones(key);
      row[1] += reach.nb_segments();
      row[2] += reach.nb_vertices();
    }
  }
  return table;
}

void TREE_ZONES::number_nodes_tree_zones(std::int32_t first_segment_end,
                                         std::int32_t first_vertex_end) {
  // The four counters run on across all the trees, so numbers are unique over the set and not per
  // tree. The reaches' order in each tree fixes the numbering.
  std::int32_t inner_segment = 1;
  std::int32_t segment_end = first_segment_end;
  std::int32_t inner_vertex = 1;
  std::int32_t vertex_end = first_vertex_end;
  for (const TREE_VECTORS& t : trees_) {
    for (const std::int32_t key : t.reaches.values()) {
      VECTOR& reach = vector_of_key_tree_zones(key);
      reach.number_ends_apart_vector(inner_segment, segment_end);
      reach.number_vertex_ends_apart_vector(inner_vertex, vertex_end);
    }
  }
}

TREE_ZONES::REACH_ENDS TREE_ZONES::sort_reaches_tree_zones() const {
  REACH_ENDS out;
  // The first polyline with values of zone z has a key of magnitude z + half. With a key width of
  // 10, key 8 gives zone 3, while key 3, a polyline without values, gives -2 and is skipped.
  const std::int32_t half = key_width_ / 2;
  for (std::int32_t t = 1; t <= nb_trees(); ++t) {
    for (const std::int32_t key : tree(t).reaches.values()) {
      const std::int64_t zone = std::llabs(std::int64_t{key}) - half;
      if (zone < 1 || zone > zones.count() || !zones(static_cast<std::int32_t>(zone))) continue;
      const auto& carried = zones(static_cast<std::int32_t>(zone))->vectors_with_values;
      if (carried.count() < 1 || !carried(1) || !carried(1)->vector) continue;
      const VECTOR& reach = *carried(1)->vector;
      if (!reach.used || reach.first() == nullptr) continue;
      const auto r = static_cast<std::int32_t>(zone);
      // Each reach gives two entries, its zone number positive at the first vertex and negated at
      // the last.
      for (const auto& [node, signed_zone] :
           {std::pair{reach.first(), r}, std::pair{reach.last(), -r}}) {
        out.x.push_back(node->vertex->x);
        out.y.push_back(node->vertex->y);
        out.tree.push_back(t);
        out.zone.push_back(signed_zone);
      }
    }
  }
  const auto n = static_cast<std::int32_t>(out.x.size());
  quicksort_double_with_double_int_int(1, n, out.x, out.y, out.tree, out.zone);
  // Within each run of equal x the entries are ordered by y. The run is counted from 0 with its
  // end excluded, but the sort takes bounds from 1 with both included: run 2 and end 5 sort
  // entries 3 to 5.
  for (std::int32_t run = 0; run < n;) {
    std::int32_t end = run + 1;
    while (end < n &&
           out.x[static_cast<std::size_t>(end)] == out.x[static_cast<std::size_t>(run)]) {
      ++end;
    }
    quicksort_double_with_int_int(run + 1, end, out.y, out.tree, out.zone);
    run = end;
  }
  return out;
}

}  // namespace vorozo
