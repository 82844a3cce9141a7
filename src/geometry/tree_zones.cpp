/*
 * Trees are kept as lists of signed 32-bit keys, each naming one end of a polyline, beside nodes
 * that the polylines point to without owning them. Finding a key's polyline, vertex, segment or
 * node goes through one decoding, which relies on the key width set when the trees are built. The
 * level index walks outward from a tree's root key and marks the polylines it reaches, so the
 * marks must be reset before the trees are walked anew. Releasing the trees clears the polylines'
 * node pointers first and destroys the nodes last.
 */
#include "geometry/tree_zones.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/error.hpp"

namespace vorozo {

namespace {

// Mark of a polyline that no walk has reached; the levels themselves start at 1.
constexpr std::int32_t no_tree_level = -9999;

std::string key_text(std::int32_t key) {
  return std::to_string(key);
}

}  // namespace

// ---- DYNAMIC_LIST_OF_TREE_NODES ---------------------------------------------

void DYNAMIC_LIST_OF_TREE_NODES::grow_list_of_tree_nodes(std::int32_t n) {
  // Tested by subtraction, so that the check itself cannot overflow.
  if (n < 0 || count_ > std::numeric_limits<std::int32_t>::max() - n) {
    throw ArgumentError("grow_list_of_tree_nodes: cannot grow a list of " + std::to_string(count_) +
                        " nodes by " + std::to_string(n));
  }
  count_ += n;
  if (capacity_ < count_) {
    // Growth is by the step or by n if larger, which is enough even with a step of 0. At capacity
    // 10 and step 5, adding 1 gives 15 and adding 8 gives 18. The slots hold pointers, so growing
    // leaves the nodes at their addresses.
    const std::int64_t wanted = std::int64_t{capacity_} + std::max(n, step_);
    capacity_ = static_cast<std::int32_t>(
        std::min<std::int64_t>(wanted, std::numeric_limits<std::int32_t>::max()));
    items_.resize(static_cast<std::size_t>(capacity_));
  }
}

TREE_NODE* DYNAMIC_LIST_OF_TREE_NODES::add_to_list_of_tree_nodes(std::unique_ptr<TREE_NODE> node) {
  // Refused before the list grows, so a failed call leaves the count unchanged.
  if (!node) throw ArgumentError("add_to_list_of_tree_nodes: no node to add");
  grow_list_of_tree_nodes(1);
  node->index = count_;
  auto& slot = items_[static_cast<std::size_t>(count_ - 1)];
  slot = std::move(node);
  return slot.get();
}

void DYNAMIC_LIST_OF_TREE_NODES::init_list_of_tree_nodes(std::int32_t step) {
  step_ = std::max(step, 0);
  count_ = 0;
  capacity_ = 0;
  // This destroys the nodes held, so no polyline may still point to one of them.
  items_.clear();
  items_.resize(1);
}

TREE_NODE& DYNAMIC_LIST_OF_TREE_NODES::operator()(std::int32_t i) const {
  // Positions run from 1. Growing the list alone counts slots that hold no node yet, and reading
  // one of those is refused too.
  if (i < 1 || i > count_ || !items_[static_cast<std::size_t>(i - 1)]) {
    throw ArgumentError("tree node " + std::to_string(i) + " is not in a list of " +
                        std::to_string(count_));
  }
  return *items_[static_cast<std::size_t>(i - 1)];
}

// ---- TREE_VECTORS -----------------------------------------------------------

void TREE_VECTORS::init_tree_vectors(std::int32_t node_step, std::optional<std::int32_t> reach_step,
                                     std::optional<std::int32_t> leaf_step) {
  nodes.init_list_of_tree_nodes(node_step);
  reaches.init_list_integer(reach_step.value_or(kListGrowthStep));
  loop_reaches.init_list_integer(reach_step.value_or(kListGrowthStep));
  leaves.init_list_integer(leaf_step.value_or(kListGrowthStep));
}

// Orders the reaches level by level from the root. Level l occupies positions level_starts[l - 1]
// up to but not including level_starts[l] of level_keys, counted from 1. A root with two reaches
// behind it, one of which leads to a fourth, gives starts 1, 2, 4, 5 and three levels. Apart from
// the root, only polylines still marked no_tree_level are taken, so a second walk without a reset
// would find the root alone.
void TREE_VECTORS::index_tree_vectors() {
  const std::int32_t n = reaches.count();
  level_starts.assign(static_cast<std::size_t>(n) + 1, 0);
  level_keys.assign(static_cast<std::size_t>(n), 0);
  nb_levels = 0;
  if (n == 0) return;
  if (parent == nullptr) throw ArgumentError("index_tree_vectors: the tree has no parent set");
  level_starts[0] = 1;
  level_starts[1] = 2;
  level_keys[0] = root_key;
  parent->vector_of_key_tree_zones(root_key).tree_mark = 1;
  if (n < 2) {
    nb_levels = 1;
    return;
  }
  std::int32_t level = 1;
  std::int32_t next = 2;  // next free entry of level_keys, from 1
  while (next <= n) {
    const std::int32_t begin = level_starts[static_cast<std::size_t>(level - 1)];
    const std::int32_t end = level_starts[static_cast<std::size_t>(level)];
    const std::int32_t level_begin = next;
    for (std::int32_t j = begin; j < end; ++j) {
      const std::int32_t key = level_keys[static_cast<std::size_t>(j - 1)];
      const VECTOR& reach = parent->vector_of_key_tree_zones(key);
      // The far end from the key: the walk enters at the end nearer the root.
      const TREE_NODE* node = key < 0 ? reach.start_tree_node : reach.end_tree_node;
      if (node == nullptr) continue;
      for (const std::int32_t k : node->keys) {
        VECTOR& other = parent->vector_of_key_tree_zones(k);
        // The mark keeps out the reach just come from and any reach met by another way; the test
        // on next keeps the writes inside level_keys.
        if (other.tree_mark != no_tree_level || next > n) continue;
        other.tree_mark = level + 1;
        level_keys[static_cast<std::size_t>(next - 1)] = k;
        ++next;
      }
    }
    // Without this stop the loop would never end when some reaches are cut off from the root.
    // Their places in level_keys stay 0.
    if (next == level_begin) break;  // nothing more is reachable
    level_starts[static_cast<std::size_t>(level + 1)] = next;
    ++level;
  }
  nb_levels = level;
}

// ---- TREE_ZONES: trees and keys ----------------------------------------------

TREE_ZONES::~TREE_ZONES() {
  // Polylines are shared and may outlive the set, so their pointers to its nodes must be cleared
  // before the nodes go.
  release_trees_();
}

template <class Visit>
void TREE_ZONES::for_each_polyline_(Visit visit) const {
  for (const auto& zone : zones) {
    if (!zone) continue;
    for (const auto& vector : zone->vectors) {
      if (vector) visit(*vector);
    }
    for (const auto& item : zone->vectors_with_values) {
      if (item && item->vector) visit(*item->vector);
    }
  }
}

void TREE_ZONES::release_trees_() {
  // Addresses of the nodes about to be destroyed. Empty slots add a null pointer, which does no
  // harm, as it only sets null to null again.
  std::unordered_set<const TREE_NODE*> ours;
  for (const TREE_VECTORS& t : trees_) {
    for (const auto& node : t.nodes.slots()) ours.insert(node.get());
  }
  // Linked polylines may have left the zones and been given nodes by another set, so only pointers
  // to this set's nodes are cleared. Those already destroyed fail to lock and are passed over.
  for (const auto& weak : linked_) {
    if (const std::shared_ptr<VECTOR> v = weak.lock()) {
      if (ours.count(v->start_tree_node) != 0) v->start_tree_node = nullptr;
      if (ours.count(v->end_tree_node) != 0) v->end_tree_node = nullptr;
    }
  }
  linked_.clear();
  for_each_polyline_([](VECTOR& v) {
    v.start_tree_node = nullptr;
    v.end_tree_node = nullptr;
  });
  trees_.clear();
}

TREE_VECTORS& TREE_ZONES::tree(std::int32_t t) {
  return const_cast<TREE_VECTORS&>(std::as_const(*this).tree(t));
}

const TREE_VECTORS& TREE_ZONES::tree(std::int32_t t) const {
  if (t < 1 || t > nb_trees()) {
    throw ArgumentError("tree " + std::to_string(t) + " is not among the " +
                        std::to_string(nb_trees()) + " trees of the set");
  }
  return trees_[static_cast<std::size_t>(t - 1)];
}

// Codes a polyline end as (position - 1) * width + column, positive for the start and negative for
// the end. Columns up to half the width are for polylines without values, the rest for those with
// values. With width 10, position 2 with values in zone 3 has column 8 and gives 18 or -18.
std::int32_t TREE_ZONES::key_of_end_tree_zones(const VECTOR_END& end) const {
  const std::int32_t w = key_width_;
  if (w <= 0) throw ArgumentError("vector-end key: the trees of the set were never built");
  if (end.zone < 1 || end.zone > w / 2 || end.vector < 1) {
    throw ArgumentError("vector-end key: zone " + std::to_string(end.zone) + ", position " +
                        std::to_string(end.vector) + " is outside a set of " +
                        std::to_string(w / 2) + " zones");
  }
  const std::int64_t column = end.with_values ? end.zone + w / 2 : end.zone;
  // Computed in 64 bits, so that a key too large is noticed here instead of wrapping round.
  const std::int64_t magnitude = std::int64_t{end.vector - 1} * w + column;
  if (magnitude > std::numeric_limits<std::int32_t>::max()) {
    throw ArgumentError("vector-end key: position " + std::to_string(end.vector) + " of zone " +
                        std::to_string(end.zone) + " is past the 32-bit keys");
  }
  const auto key = static_cast<std::int32_t>(magnitude);
  return end.at_start ? key : -key;
}

VECTOR_END TREE_ZONES::decode_key_tree_zones(std::int32_t key) const {
  const std::int32_t w = key_width_;
  if (w <= 0) {
    throw ArgumentError("key " + key_text(key) + ": the trees of the set were never built");
  }
  // Zero has no sign to tell start from end, and the coding yields magnitudes from 1 up.
  if (key == 0) throw ArgumentError("key 0 names no polyline end");
  const std::int64_t m = std::llabs(std::int64_t{key});
  std::int64_t c = m % w;
  // The last column leaves remainder 0. With width 10, key 20 has column 10, hence position 2 with
  // values in zone 5; without this line it would decode to zone 0.
  if (c == 0) c = w;
  VECTOR_END end;
  end.vector = static_cast<std::int32_t>((m - c) / w + 1);
  end.with_values = c > w / 2;
  if (end.with_values) c -= w / 2;
  end.zone = static_cast<std::int32_t>(c);
  end.at_start = key > 0;
  return end;
}

// Returns a polyline or throws, so callers need no null test. A key can decode well and still name
// a zone or position that the set no longer holds.
VECTOR& TREE_ZONES::vector_of_key_tree_zones(std::int32_t key) const {
  const VECTOR_END end = decode_key_tree_zones(key);
  if (end.zone > zones.count() || !zones(end.zone)) {
    throw ArgumentError("key " + key_text(key) + " names zone " + std::to_string(end.zone) +
                        ", which the set does not hold");
  }
  const ZONE& zone = *zones(end.zone);
  const auto& list_count =
      end.with_values ? zone.vectors_with_values.count() : zone.vectors.count();
  const VECTOR* found = nullptr;
  if (end.vector <= list_count) {
    if (end.with_values) {
      const auto& item = zone.vectors_with_values(end.vector);
      if (item) found = item->vector.get();
    } else {
      found = zone.vectors(end.vector).get();
    }
  }
  if (found == nullptr) {
    throw ArgumentError("key " + key_text(key) + " names polyline " + std::to_string(end.vector) +
                        (end.with_values ? " with values" : "") + " of zone " +
                        std::to_string(end.zone) + ", which the zone does not hold");
  }
  return const_cast<VECTOR&>(*found);
}

VECTOR& TREE_ZONES::vector_of_key_b_tree_zones(std::int32_t key) const {
  return vector_of_key_tree_zones(key);
}

// The sign picks the end and other_end swaps it: key -18 gives the last vertex, or the first when
// other_end is true. A polyline without vertices gives null.
std::shared_ptr<VERTEX> TREE_ZONES::end_vertex_of_key_tree_zones(std::int32_t key,
                                                                 bool other_end) const {
  const VECTOR& v = vector_of_key_tree_zones(key);
  const SEGMENT_PTR* node = (key > 0) != other_end ? v.first() : v.last();
  return node != nullptr ? node->vertex : nullptr;
}

TREE_NODE* TREE_ZONES::end_tree_node_of_key_tree_zones(std::int32_t key, bool other_end) const {
  const VECTOR& v = vector_of_key_tree_zones(key);
  return (key > 0) != other_end ? v.start_tree_node : v.end_tree_node;
}

SEGMENT_PTR* TREE_ZONES::end_segment_of_key_tree_zones(std::int32_t key, bool other_end) const {
  const VECTOR& v = vector_of_key_tree_zones(key);
  if (v.nb_segments() < 1) return nullptr;
  // A segment is named by the node it starts at, so the last one is the node before the last
  // vertex.
  return (key > 0) != other_end ? v.first() : v.last()->previous;
}

// Indices deal the nodes out over the trees in turn, index = (k - 1) * trees + t for node k of
// tree t. With 3 trees, index 7 is node 3 of tree 1, and index 6, with remainder 0, is node 2 of
// tree 3.
TREE_NODE& TREE_ZONES::tree_node_of_index_tree_zones(std::int32_t index) const {
  const std::int32_t trees = nb_trees();
  if (index <= 0 || trees == 0) {
    throw ArgumentError("tree node index " + std::to_string(index) + " names no node of a set of " +
                        std::to_string(trees) + " trees");
  }
  std::int32_t t = index % trees;
  if (t == 0) t = trees;
  const std::int32_t k = (index - t) / trees + 1;
  return tree(t).nodes(k);
}

void TREE_ZONES::walk_trees_tree_zones() {
  for (TREE_VECTORS& t : trees_) t.index_tree_vectors();
}

void TREE_ZONES::reset_trees_tree_zones() {
  release_trees_();
  // Releasing clears the node pointers but not the marks, and a walk passes over any polyline
  // whose mark is still set.
  for_each_polyline_([](VECTOR& v) { v.tree_mark = no_tree_level; });
}

// ---- ZONES::copy_to_tree_zones ---------------------------------------------

std::unique_ptr<TREE_ZONES> ZONES::copy_to_tree_zones() const {
  auto copy = std::make_unique<TREE_ZONES>();
  copy->zones.set_step(zones.count());
  for (const auto& source : zones) {
    // A zone is added even for an empty entry, so zone numbers are the same in the copy as in the
    // source.
    ZONE& zone = copy->add_new_zone_zones();
    if (source) zone.copy_zone(*source);
  }
  return copy;
}

}  // namespace vorozo
