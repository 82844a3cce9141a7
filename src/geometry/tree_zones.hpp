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
#include <string_view>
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

  // Junction repair (tree_junctions.cpp), on sets whose zone z holds its
  // reach as its first polyline with values, reached by the keys
  // +-(W/2 + z). The main network is the first tree with the most reaches.
  // A key that names no such reach is an ArgumentError. Nothing here
  // rebuilds the trees.
  //
  // Records of moved or found points: x, y, and a distance (entry 1 to 3).
  using JUNCTION_RECORDS = std::array<DYNAMIC_LIST_OF_DOUBLE, 3>;
  // Moves each end of the other trees' reaches onto the nearest end of a
  // main-network reach closer than the tolerance (x and y; z stays),
  // recording its former x, y and the tolerance.
  virtual void snap_ends_to_largest_tree_tree_zones(double tolerance = 0.1,
                                                    JUNCTION_RECORDS* records = nullptr);
  // For the free ends of the other trees' reaches (and the main reaches'
  // free ends against them), the nearest points on the other reach within
  // the tolerance, recorded with the best distance; moves nothing. A point
  // whose x or y is already recorded is left out.
  virtual void find_junctions_tree_zones(JUNCTION_RECORDS& records, double tolerance = 0.1);
  // Joins nearly touching ends of the main network's reaches (the end not
  // at a node moves) and, with a file name, writes each join to the
  // junction file: a header line, then the two 0-based zone numbers and
  // the point. largest gets the main tree's index (unchanged when no tree
  // has a reach). IoError when the file cannot be written.
  virtual void write_junctions_tree_zones(std::int32_t& largest, double tolerance = 0.1,
                                          std::string_view file_name = {});
  // Adds 1 to each 0-based identifier, then moves the end of zone
  // identifier's reach whose x is nearer to the x value (the last one on a
  // tie) by 0.1f in x and y. ArgumentError, nothing changed, for arrays of
  // different sizes or an identifier without a reach.
  virtual void nudge_reach_ends_tree_zones(std::span<std::int32_t> identifiers,
                                           std::span<const double> x_values);

  // Repair of reach ends (tree_repair.cpp). Free ends are each tree's
  // leaves, then its root. with_values chooses the polylines examined:
  // the plain ones, or those carried by polylines with values.
  //
  // Builds the trees (Error when the set still holds some), then cuts every
  // used open polyline in two where a free end lies on one of its
  // segments away from the segment's ends: the polyline ends at the point
  // (its vertex after it moved there, the rest dropped) and a new one
  // (properties, and values, copied) runs from the point through the
  // positions of the rest, appended to the zone's list. A plain free end
  // lying on a used polyline becomes 2-D. The trees are left as built,
  // before the cuts.
  virtual void cut_reaches_at_tree_ends_tree_zones(bool with_values);
  // Rebuilds the trees, moves each free end (x and y) in turn onto the
  // nearest other free end closer than the tolerance (the first on a
  // tie); with values, failing that, onto the nearest end of any polyline
  // with values lying closer but not within 1e-8. Rebuilds the trees.
  virtual void connect_trees_tree_zones(double tolerance, bool with_values);

  // Branches (tree_branches.cpp). A branch is a chain of reaches joined at
  // nodes of exactly two ends; it becomes a zone like its first reach's
  // zone holding one new polyline, of x and y only, through the positions
  // of its start, its two-end nodes and its end, with its first reach's
  // properties (and values, when that zone has only polylines with
  // values).
  //
  // The branches of a copy of this set (one polyline per segment), with
  // duplicate segments set aside, reach ends cut and connected within the
  // tolerance: each follows the set's polylines vertex by vertex between
  // junctions and free ends. The set is not changed.
  virtual std::unique_ptr<TREE_ZONES> process_trees_tree_zones(double tolerance) const;
  // The branches of every tree from its root, in a new set; every reach
  // walked is left at tree level -9999.
  virtual std::unique_ptr<TREE_ZONES> trees_to_tree_zones();
  // Appends to result the branch that starts at the key's end, then,
  // depth first, the branches behind each junction it ends at whose
  // reaches are still available (tree level other than -9999).
  virtual void tree_from_node_tree_zones(TREE_ZONES& result, std::int32_t key);
  // Walks source's tree from the key's end away from it, vertex by vertex,
  // and appends to this set one zone per recorded piece, its polyline
  // holding the walked positions (x and y). A piece starts at a cut
  // vertex, or at the start while recording, and ends at the next cut
  // vertex (the rest of that reach is skipped, recording off), at a free
  // end or at a junction (recording left on); the reaches behind a
  // junction are walked in turn with the shared recording state. At a
  // node of two ends the walk goes on into the other reach when it is
  // available, else the piece ends there. Every reach entered is left at
  // tree level -9999.
  virtual void branch_from_downstream_tree_zones(std::int32_t key,
                                                 std::span<const VERTEX* const> cut_vertices,
                                                 TREE_ZONES& source, bool& recording);

  // Resampled reaches and lines (tree_resampling.cpp).
  //
  // A new set with one zone per reach of tree 1 in order, named like the
  // reach's zone, holding the reach resampled from its first vertex at the
  // step (resample_into_vector), or at the nearest step that divides its
  // length (resample_vector) with equal_parts. Several trees: a message
  // and a pause, then tree 1 alone; none: a message, a pause and an empty
  // set. The reaches keep their links to other polylines.
  virtual std::unique_ptr<TREE_ZONES> split_tree_zones(double step, double tolerance,
                                                       bool equal_parts) const;
  // The set's zones are dropped and replaced by one zone holding the line
  // through the vertices (shared while it is measured, never kept)
  // resampled into nb_parts equal parts; planar measures in x and y.
  // Translation, 3-D flag and trees stay. ArgumentError, the set
  // unchanged, for fewer than two vertices, an empty entry, nb_parts < 1
  // or a line of length 0.
  virtual void line_from_vertices_tree_zones(std::span<const std::shared_ptr<VERTEX>> vertices,
                                             std::int32_t nb_parts, bool planar = false);

 private:
  // The first polyline with values of zone |(|key| - W/2)|.
  VECTOR& reach_of_key_(std::int32_t key) const;
  // That zone's number.
  std::int32_t reach_zone_of_key_(std::int32_t key) const;
  // Index (from 1) of the first tree with the most reaches; 0 when no tree
  // has any.
  std::int32_t largest_tree_() const;
  // visit(key, main tree's keys) for each key of every other tree's
  // reaches, trees and keys in order.
  template <class Visit>
  void for_each_tributary_key_(Visit visit) const;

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
