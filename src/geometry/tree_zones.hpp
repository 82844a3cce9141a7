// Trees of river reaches over a zone set.
//
// A TREE_ZONES is a zone set whose polylines are reaches. Building the
// trees joins reach ends that meet (within 1e-8 in x and in y) at junction
// nodes and groups the connected reaches into trees, each rooted at its
// lowest free end and walked breadth-first from there.
//
// Vector-end keys. One signed 32-bit integer names one end of one polyline:
// with W the key width (twice the number of zones when the trees were
// built), the v-th plain polyline of zone z has column c = z, the v-th
// polyline with values c = z + W/2; |key| = (v - 1) W + c, positive for the
// polyline's first vertex and negative for its last. Keys count positions
// in the zones' lists, unused polylines included, and hold only while the
// zones and their lists are not edited: a lookup that does not resolve
// throws ArgumentError rather than reach a wrong polyline.
//
// Ownership. Each tree owns its junction nodes. The polylines' start and
// end links (VECTOR::start_tree_node, end_tree_node) are plain pointers to
// them, set only at junctions: resetting the trees, and a TREE_ZONES that
// goes, release the nodes and clear the links of every polyline of the set,
// since the polylines are shared references that can outlive it, and the
// links to these nodes of polylines linked when the trees were built but
// since taken out of the set.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/dynamic_lists.hpp"
#include "geometry/zone.hpp"

namespace vorozo {

class TREE_ZONES;

// Where two or more reach ends meet.
class TREE_NODE {
 public:
  // The keys of the ends that meet here, in the order of the ends' sort.
  std::vector<std::int32_t> keys;
  // Position in its tree's node list, from 1.
  std::int32_t index = 0;

  std::int32_t nb_keys() const noexcept { return static_cast<std::int32_t>(keys.size()); }
};

// A tree's junction nodes, owned, with the counters of the growable lists:
// growing by n raises the count by n, and the capacity, when passed, by
// the larger of n and the step.
class DYNAMIC_LIST_OF_TREE_NODES {
 public:
  DYNAMIC_LIST_OF_TREE_NODES() = default;
  DYNAMIC_LIST_OF_TREE_NODES(DYNAMIC_LIST_OF_TREE_NODES&&) noexcept = default;
  DYNAMIC_LIST_OF_TREE_NODES& operator=(DYNAMIC_LIST_OF_TREE_NODES&&) noexcept = default;
  virtual ~DYNAMIC_LIST_OF_TREE_NODES() = default;

  // count += n (n >= 0, ArgumentError otherwise); the new slots are empty.
  virtual void grow_list_of_tree_nodes(std::int32_t n);
  // Takes the node into slot count + 1, sets its index to that slot and
  // returns it.
  virtual TREE_NODE* add_to_list_of_tree_nodes(std::unique_ptr<TREE_NODE> node);
  // Empty with the given step; the nodes held so far are released.
  virtual void init_list_of_tree_nodes(std::int32_t step = 5);

  std::int32_t count() const noexcept { return count_; }
  std::int32_t capacity() const noexcept { return capacity_; }
  std::int32_t growth_step() const noexcept { return step_; }
  // Node i, from 1 to count; ArgumentError outside or for an empty slot.
  TREE_NODE& operator()(std::int32_t i) const;
  // Slots 1..count, empty where grown and never filled.
  std::span<const std::unique_ptr<TREE_NODE>> slots() const noexcept {
    return {items_.data(), static_cast<std::size_t>(count_)};
  }

 private:
  std::vector<std::unique_ptr<TREE_NODE>> items_;
  std::int32_t step_ = 5;
  std::int32_t count_ = 0;
  std::int32_t capacity_ = 0;
};

// One tree of reaches.
class TREE_VECTORS {
 public:
  // One key per reach, breadth-first from the root, each naming the end
  // through which the walk entered the reach; the root key first.
  DYNAMIC_LIST_OF_INTEGER reaches;
  // The free end with the lowest z.
  std::int32_t root_key = 0;
  // The other free ends, in walk order.
  DYNAMIC_LIST_OF_INTEGER leaves;
  DYNAMIC_LIST_OF_TREE_NODES nodes;
  // Positions in `reaches` of the reaches the walk met from both ends.
  DYNAMIC_LIST_OF_INTEGER loop_reaches;
  std::int32_t nb_levels = 0;
  // Level i holds level_keys[level_starts[i - 1] - 1 .. level_starts[i] - 2]
  // (the 1-based entries i and i + 1 of level_starts bound it).
  std::vector<std::int32_t> level_starts;
  std::vector<std::int32_t> level_keys;
  bool has_loop = false;
  TREE_ZONES* parent = nullptr;  // the set that resolves the keys

  TREE_VECTORS() = default;
  TREE_VECTORS(TREE_VECTORS&&) noexcept = default;
  TREE_VECTORS& operator=(TREE_VECTORS&&) noexcept = default;
  virtual ~TREE_VECTORS() = default;

  // Empties the lists: nodes with node_step, reaches and loop_reaches with
  // reach_step, leaves with leaf_step; an absent step leaves the list's
  // own default.
  virtual void init_tree_vectors(std::int32_t node_step = 5,
                                 std::optional<std::int32_t> reach_step = std::nullopt,
                                 std::optional<std::int32_t> leaf_step = std::nullopt);
  // Breadth-first levels from the root: the root's reach gets tree level 1,
  // the unvisited reaches at the far node of a level-i reach level i + 1.
  // The reaches must carry tree level -9999 beforehand and parent must be
  // set (ArgumentError otherwise).
  virtual void index_tree_vectors();
};

// A key taken apart.
struct VECTOR_END {
  std::int32_t zone = 0;     // from 1
  std::int32_t vector = 0;   // position in the zone's list, from 1
  bool at_start = false;     // the first vertex (else the last)
  bool with_values = false;  // in the list of polylines with values
};

class TREE_ZONES : public ZONES {
 public:
  TREE_ZONES() = default;
  // Releases the nodes and clears the end links of the set's polylines.
  ~TREE_ZONES() override;

  std::int32_t nb_trees() const noexcept { return static_cast<std::int32_t>(trees_.size()); }
  // Tree t, from 1; ArgumentError outside.
  TREE_VECTORS& tree(std::int32_t t);
  const TREE_VECTORS& tree(std::int32_t t) const;
  // Twice the number of zones when the trees were last built; 0 before.
  std::int32_t key_width() const noexcept { return key_width_; }

  // Builds the trees of the used polylines (tree_building.cpp). Ends whose
  // x and y lie within 1e-8 of a node's first end join it; each connected
  // group with a free end becomes a tree rooted at its free end of lowest
  // z, trees in the order of their roots' z; a group whose ends all meet
  // others (closed loops) gives none. A used polyline without a vertex
  // takes no part. Error when the set still holds trees.
  virtual void create_trees_tree_zones();
  // The key of a polyline end under the current key width. ArgumentError
  // before the trees were built, for a zone or position below 1, a zone
  // beyond W/2, or a key past 32 bits.
  std::int32_t key_of_end_tree_zones(const VECTOR_END& end) const;
  // ArgumentError before the trees were built and for key 0.
  virtual VECTOR_END decode_key_tree_zones(std::int32_t key) const;
  // Rows t = 1..nb_trees (entry t - 1): the number of reaches, the sum of
  // their segment counts and of their vertex counts.
  virtual std::vector<std::array<std::int32_t, 3>> tree_counts_tree_zones() const;
  // Numbers segments (index and alt_index) and vertices (id) of every
  // reach, trees and reaches in order: inner ones upward from 1, the two
  // ends of each reach downward from first_segment_end and
  // first_vertex_end; the counters run on from reach to reach
  // (tree_numbering.cpp).
  virtual void number_nodes_tree_zones(std::int32_t first_segment_end,
                                       std::int32_t first_vertex_end);
  // The polyline of the key (for a polyline with values, the one it
  // carries). ArgumentError when the key does not resolve: never built,
  // key 0, a zone or position beyond the lists, an empty entry.
  virtual VECTOR& vector_of_key_b_tree_zones(std::int32_t key) const;
  // The vertex at the key's end (other_end: the far one); null for a
  // polyline without vertices.
  virtual std::shared_ptr<VERTEX> end_vertex_of_key_tree_zones(std::int32_t key,
                                                               bool other_end = false) const;
  // The junction at the key's end (other_end: the far one); null at a
  // free end.
  virtual TREE_NODE* end_tree_node_of_key_tree_zones(std::int32_t key,
                                                     bool other_end = false) const;
  // Node index k of the linear numbering over all trees: tree t = k mod T
  // (T when 0), node (k - t)/T + 1 of it. ArgumentError for k <= 0, a set
  // without trees, or a node number beyond that tree's nodes.
  virtual TREE_NODE& tree_node_of_index_tree_zones(std::int32_t index) const;
  // The segment at the key's end: the first at the start, the one running
  // into the last vertex at the end (other_end swaps). A two-vertex
  // polyline gives its only segment for both. Null without a segment.
  virtual SEGMENT_PTR* end_segment_of_key_tree_zones(std::int32_t key,
                                                     bool other_end = false) const;
  virtual VECTOR& vector_of_key_tree_zones(std::int32_t key) const;
  // Breadth-first levels of every tree (index_tree_vectors).
  virtual void walk_trees_tree_zones();
  // No trees: releases them with their nodes, clears every polyline's end
  // links and sets every tree level to -9999. The key width stays.
  virtual void reset_trees_tree_zones();

  // Both ends of every used reach, sorted by x and, within runs of equal
  // x, by y (tree_numbering.cpp). The reach of key k is the polyline
  // carried by the first polyline with values of zone |k| - W/2; the first
  // vertex gives an entry with +zone, the last one with -zone. A key that
  // does not resolve so gives no entry.
  struct REACH_ENDS {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<std::int32_t> tree;
    std::vector<std::int32_t> zone;
  };
  virtual REACH_ENDS sort_reaches_tree_zones() const;

 private:
  // Every plain polyline and every carried polyline of the set.
  template <class Visit>
  void for_each_polyline_(Visit visit) const;
  void release_trees_();

  std::vector<TREE_VECTORS> trees_;
  std::int32_t key_width_ = 0;
  // The polylines that building linked to the nodes.
  std::vector<std::weak_ptr<VECTOR>> linked_;
};

}  // namespace vorozo
