// Branches of trees of reaches: the chains between junctions and free ends
// extracted from the roots, the whole treatment of a zone set, and pieces
// walked from a downstream end between cut vertices.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "geometry/tree_zones.hpp"

#include "tree_support.hpp"

namespace vorozo {
namespace {

using test::Xyz;
using Line = std::vector<std::array<double, 2>>;

// The polylines of the set's zones in order (one per zone; with values
// when the zone has no plain one).
std::vector<Line> lines_of(const TREE_ZONES& set) {
  std::vector<Line> lines;
  for (const auto& zone : set.zones) {
    // Adding the two counts demands exactly one polyline in the zone, whichever collection holds
    // it, so the choice below has a single candidate.
    EXPECT_EQ(zone->vectors.count() + zone->vectors_with_values.count(), 1);
    const VECTOR& v =
        zone->vectors.count() > 0 ? *zone->vectors(1) : *zone->vectors_with_values(1)->vector;
    Line line;
    v.get_xy_vector(line);
    // The pairs taken above hold x and y alone and would hide a third coordinate. The vertices
    // themselves are therefore checked to be planar, although the source reaches are given with a
    // z.
    for (const SEGMENT_PTR* node = v.first(); node != nullptr; node = node->next) {
      EXPECT_EQ(node->vertex->dimension, 2);
    }
    lines.push_back(line);
  }
  return lines;
}

// The branches after the first one, in either order (siblings at a
// junction follow the junction's key order).
void expect_branches(const TREE_ZONES& set, const Line& first, std::vector<Line> others) {
  std::vector<Line> got = lines_of(set);
  // The expected size is at least 1, so passing this check also makes front() below valid. A
  // failure returns from this helper only; the calling test goes on.
  ASSERT_EQ(got.size(), others.size() + 1);
  EXPECT_EQ(got.front(), first);
  // The first branch is compared by position and removed before sorting, so the root's branch must
  // really come first. Sorting both remaining lists drops their order but keeps duplicates: a
  // branch made twice still fails.
  got.erase(got.begin());
  std::sort(got.begin(), got.end());
  std::sort(others.begin(), others.end());
  EXPECT_EQ(got, others);
}

// A walk leaves -9999 in the mark of each reach it has taken, where building the trees had put the
// reach's level. Pass the set that was walked, not the one that received the branches, and walk
// every tree of it first.
void expect_all_taken(const TREE_ZONES& set) {
  for (std::int32_t t = 1; t <= set.nb_trees(); ++t) {
    for (const std::int32_t key : set.tree(t).reaches.values()) {
      EXPECT_EQ(set.vector_of_key_tree_zones(key).tree_mark, -9999) << key;
    }
  }
}

// One network with the branches expected from it. The root's branch stands apart in first because
// its place is fixed, while others may come in any order.
struct BranchCase {
  const char* what;
  std::vector<std::vector<Xyz>> reaches;  // zone 1, in order; the root at z 0
  Line first;
  std::vector<Line> others;
};

TEST(TreesToTreeZones, BranchesBetweenJunctionsAndFreeEnds) {
  // Only the ends of reaches become vertices of a branch: (3, 4) in the first case and (2, 2) in
  // the second lie inside a reach and are absent from the expected lines. The second case also
  // lists the upper reach before the one with the root, so the start must come from the heights
  // and not from the order of drawing.
  const BranchCase cases[] = {
      {"one reach: its two ends", {{{0, 0, 0}, {3, 4, 1}, {5, 0, 2}}}, {{0, 0}, {5, 0}}, {}},
      {"a node of two ends is passed",
       {{{5, 0, 2}, {10, 0, 3}}, {{0, 0, 0}, {2, 2, 1}, {5, 0, 2}}},
       {{0, 0}, {5, 0}, {10, 0}},
       {}},
      {"a junction ends the branch, each reach behind starts one",
       {{{0, 0, 0}, {10, 0, 1}}, {{10, 0, 1}, {20, 5, 2}}, {{20, -5, 3}, {10, 0, 1}}},
       {{0, 0}, {10, 0}},
       {{{10, 0}, {20, 5}}, {{10, 0}, {20, -5}}}},
      {"a loop back to the junction ends there, walked once",
       {{{0, 0, 0}, {10, 0, 1}}, {{10, 0, 1}, {20, 5, 2}}, {{20, 5, 2}, {10, 0, 1}}},
       {{0, 0}, {10, 0}},
       {{{10, 0}, {20, 5}, {10, 0}}}},
      {"sub-trees depth first",
       {{{0, 0, 0}, {10, 0, 1}},
        {{10, 0, 1}, {20, 0, 2}},
        {{10, 0, 1}, {10, 10, 2}},
        {{20, 0, 2}, {30, 1, 3}},
        {{20, 0, 2}, {30, -1, 3}}},
       {{0, 0}, {10, 0}},
       {{{10, 0}, {20, 0}}, {{10, 0}, {10, 10}}, {{20, 0}, {30, 1}}, {{20, 0}, {30, -1}}}},
  };
  for (const BranchCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto set = test::tree_set(1);
    // The name is given to the source zone before the walk, so that finding it on the resulting
    // zones shows it was carried over.
    set->zones(1)->name = "river";
    for (const auto& r : c.reaches) test::add_reach(*set, 1, r);
    // The branches are read from the trees, so these must be built after the last reach is added
    // and before the conversion.
    set->create_trees_tree_zones();
    ASSERT_EQ(set->nb_trees(), 1);
    const std::unique_ptr<TREE_ZONES> result = set->trees_to_tree_zones();
    expect_branches(*result, c.first, c.others);
    expect_all_taken(*set);
    // The result holds polylines only; its own trees are not built.
    EXPECT_EQ(result->nb_trees(), 0);
    for (const auto& zone : result->zones) {
      EXPECT_EQ(zone->name, "river");
      // The parent has to be the new set and not the source, which the zones' content came from.
      EXPECT_EQ(zone->parent, result.get());
    }
  }
}

TEST(TreesToTreeZones, SubTreesComeDepthFirstInTheJunctionsOrder) {
  auto set = test::tree_set(1);
  for (const auto& r : std::vector<std::vector<Xyz>>{{{0, 0, 0}, {10, 0, 1}},
                                                     {{10, 0, 1}, {20, 0, 2}},
                                                     {{10, 0, 1}, {10, 10, 2}},
                                                     {{20, 0, 2}, {30, 1, 3}},
                                                     {{20, 0, 2}, {30, -1, 3}}}) {
    test::add_reach(*set, 1, r);
  }
  set->create_trees_tree_zones();
  // The root key names the free end at (0, 0), which has no tree node. The flag asks for the
  // opposite end of the same reach, here the junction at (10, 0).
  const TREE_NODE* junction = set->end_tree_node_of_key_tree_zones(set->tree(1).root_key, true);
  ASSERT_NE(junction, nullptr);
  const auto result = set->trees_to_tree_zones();
  const std::vector<Line> got = lines_of(*result);
  ASSERT_EQ(got.size(), 5u);
  // After the root's branch, the junction's keys in order, each followed by
  // its own sub-tree.
  std::size_t at = 1;
  for (const std::int32_t key : junction->keys) {
    // The junction also lists the end by which the root reach arrives. The two ends of a reach
    // have keys of opposite sign, so that one is the negated root key, and it starts no branch.
    if (key == -set->tree(1).root_key) continue;
    // The junction's key names the near end of a reach; the flag gives the far one, where the
    // branch must finish because each reach here runs straight to a junction or a free end.
    const VERTEX& far = *set->end_vertex_of_key_tree_zones(key, true);
    ASSERT_LT(at, got.size());
    EXPECT_EQ(got[at].back()[0], far.x);
    EXPECT_EQ(got[at].back()[1], far.y);
    // The branch to (20, 0) is followed by the two from there to (30, 1) and (30, -1), so the next
    // sibling stands 3 places on. The one to (10, 10) has nothing behind it and takes 1 place.
    // Either key order ends at 1 + 3 + 1 = 5, the number of branches.
    at += far.x == 20.0 ? 3 : 1;
  }
  EXPECT_EQ(at, 5u);
}

TEST(TreesToTreeZones, PolylinesWithValuesCarryTheFirstReachsValues) {
  auto set = test::tree_set(1);
  VECTOR& first = test::add_reach_with_values(*set, 1, {{0, 0, 0}, {5, 0, 1}});
  test::add_reach_with_values(*set, 1, {{5, 0, 1}, {9, 0, 2}});
  // The parameter goes to the first reach alone, so a count of 1 in the joined polyline's group
  // comes from that reach. The colour set next serves the same purpose for the line style.
  set->zones(1)->vectors_with_values(1)->group(1).add_param("12.5", "width");
  first.line.colour.packed = 0x030201;
  set->create_trees_tree_zones();
  const auto result = set->trees_to_tree_zones();
  ASSERT_EQ(result->zones.count(), 1);
  const ZONE& zone = *result->zones(1);
  // A branch starting from a reach with values must land in the collection with values and leave
  // the plain one empty.
  EXPECT_EQ(zone.vectors.count(), 0);
  ASSERT_EQ(zone.vectors_with_values.count(), 1);
  const VECTOR_WITH_VALUES& made = *zone.vectors_with_values(1);
  EXPECT_EQ(made.nb_groups(), 1);
  EXPECT_EQ(made.group(1).count(), 1);
  EXPECT_EQ(made.vector->line.colour, first.line.colour);
  EXPECT_EQ(lines_of(*result), (std::vector<Line>{{{0, 0}, {5, 0}, {9, 0}}}));
}

TEST(TreesToTreeZones, ANodeWithoutTheEndJustWalkedEndsTheBranch) {
  // The recorder has to be in place before the walk to catch its message. It is declared before
  // the scope object that refers to it, and so is destroyed after it.
  RecordingConsole recorder;
  ScopedConsole scoped(recorder);
  auto set = test::tree_set(1);
  test::add_reach(*set, 1, {{0, 0, 0}, {5, 0, 1}});
  test::add_reach(*set, 1, {{5, 0, 1}, {9, 0, 2}});
  set->create_trees_tree_zones();
  const std::int32_t root = set->tree(1).root_key;
  TREE_NODE* node = set->end_tree_node_of_key_tree_zones(root, true);
  ASSERT_NE(node, nullptr);
  // The node at (5, 0) joins two ends, and the walk arrives by the one keyed -root. Overwriting
  // that key leaves a node that does not know the end just walked, so the other end cannot be told
  // from it.
  for (std::int32_t& key : node->keys) {
    if (key == -root) key = 12345;
  }
  const auto result = set->trees_to_tree_zones();
  EXPECT_EQ(recorder.transcript(),
            "ATTENTION: la clef d un vertex de tree_node n est pas logique...\n");
  EXPECT_EQ(recorder.answer_requests(), 1u);
  // The branch is kept up to the node where the walk stopped; the second reach, to (9, 0), appears
  // in no branch.
  EXPECT_EQ(lines_of(*result), (std::vector<Line>{{{0, 0}, {5, 0}}}));
}

TEST(ProcessTrees, OnePolylineGivesOneBranchThroughAllItsVertices) {
  auto set = test::tree_set(1);
  const VECTOR& drawn = test::add_reach(*set, 1, {{0, 0, 5}, {3, 4, 6}, {6, 0, 7}, {9, 4, 8}});
  const std::unique_ptr<TREE_ZONES> result = set->process_trees_tree_zones(0.1);
  ASSERT_EQ(result->zones.count(), 1);
  Line got = lines_of(*result)[0];
  // The direction of the branch is left open: a line starting at (9, 4) is turned round before
  // comparing. Inner vertices stay here, unlike in a direct conversion of the trees.
  if (got.front()[0] != 0) std::reverse(got.begin(), got.end());
  EXPECT_EQ(got, (Line{{0, 0}, {3, 4}, {6, 0}, {9, 4}}));
  // The set is only read.
  EXPECT_EQ(set->nb_trees(), 0);
  EXPECT_EQ(drawn.nb_vertices(), 4);
  EXPECT_EQ(drawn.first()->vertex->z, 5.0);
}

TEST(ProcessTrees, RepairsTheNetworkAndSetsDuplicatesAside) {
  // A main line through (10, 0); a tributary ending on it between two
  // vertices (the main line is cut there), one ending 0.05 short of its
  // far end (connected), and a segment drawn twice.
  auto set = test::tree_set(2);
  test::add_reach(*set, 1, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
  test::add_reach(*set, 2, {{15, 10, 0}, {15, 0, 0}});
  // The gap of 0.05 to (20, 0) lies within the tolerance of 0.1 passed below.
  test::add_reach(*set, 2, {{20.05, 0, 0}, {30, 5, 0}});
  // This repeats the main line's first segment in the opposite direction, so the duplicate has to
  // be recognised whichever way it is drawn.
  test::add_reach(*set, 2, {{10, 0, 0}, {0, 0, 0}});
  const auto result = set->process_trees_tree_zones(0.1);
  std::vector<Line> got = lines_of(*result);
  for (Line& line : got) {
    // The connected ends meet at either of their two places.
    for (auto& p : line) {
      if (p[0] == 20.05) p[0] = 20;
    }
    // Points compare by x, then y, so each line is turned to start at its lower end: (15, 10),
    // (15, 0) becomes (15, 0), (15, 10).
    if (line.back() < line.front()) std::reverse(line.begin(), line.end());
  }
  std::sort(got.begin(), got.end());
  // Only (15, 0) is a junction, with three branches. (10, 0) stays as an inner vertex, and (20, 0)
  // joins two ends, so the last branch passes through it to (30, 5).
  EXPECT_EQ(got,
            (std::vector<Line>{
                {{0, 0}, {10, 0}, {15, 0}}, {{15, 0}, {15, 10}}, {{15, 0}, {20, 0}, {30, 5}}}));
}

// ---- pieces walked from a downstream end -----------------------------------

struct WalkCase {
  const char* what;
  std::vector<std::vector<Xyz>> reaches;
  std::vector<std::array<double, 2>> cuts;
  // The state handed to the walk by reference; recording_after is what the walk must leave in it.
  bool recording;
  std::vector<Line> pieces;  // in order
  bool recording_after;
};

// A Y: the root reach (0, 0) -> (5, 1) -> (10, 0) to the junction, then two
// reaches; the walk starts at the root.
const std::vector<std::vector<Xyz>> y_tree{{{0, 0, 0}, {5, 1, 1}, {10, 0, 2}},
                                           {{10, 0, 2}, {15, 5, 3}, {20, 10, 4}},
                                           {{10, 0, 2}, {20, -10, 5}}};
// One reach of five vertices.
const std::vector<std::vector<Xyz>> straight{
    {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 0, 4}}};

TEST(BranchFromDownstream, PiecesBetweenCutVertices) {
  // A cut vertex switches recording on, or off when it is already on. With cuts at x = 1, 2 and 3
  // on the straight reach, the piece opens at 1 and closes at 2; the cut at 3 does not reopen it,
  // so the flag ends false.
  const WalkCase cases[] = {
      {"nothing recorded", y_tree, {}, false, {}, false},
      {"recording: one piece per reach, from the near end",
       y_tree,
       {},
       true,
       {{{0, 0}, {5, 1}, {10, 0}}, {{10, 0}, {15, 5}, {20, 10}}, {{10, 0}, {20, -10}}},
       true},
      {"a cut while recording ends the piece; the rest of the reach is skipped",
       straight,
       {{1, 0}, {2, 0}, {3, 0}},
       false,
       {{{1, 0}, {2, 0}}},
       false},
      {"a cut at the start only switches recording on",
       straight,
       {{0, 0}},
       false,
       {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
       true},
      {"a cut listed twice: a piece of one vertex",
       straight,
       {{2, 0}, {2, 0}},
       false,
       {{{2, 0}}},
       false},
      {"a cut at a far end is never compared", straight, {{4, 0}}, false, {}, false},
      {"a cut at the junction starts every reach behind it",
       y_tree,
       {{10, 0}},
       false,
       {{{10, 0}, {15, 5}, {20, 10}}, {{10, 0}, {20, -10}}},
       true},
      {"a cut inside the first reach: a piece to the junction, recording on behind it",
       y_tree,
       {{5, 1}},
       false,
       {{{5, 1}, {10, 0}}, {{10, 0}, {15, 5}, {20, 10}}, {{10, 0}, {20, -10}}},
       true},
      {"a node of two ends is walked through",
       {{{0, 0, 0}, {1, 1, 1}, {2, 0, 2}}, {{2, 0, 2}, {3, 1, 3}, {4, 0, 4}}},
       {},
       true,
       {{{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}}},
       true},
      {"a piece started past a node of two ends",
       {{{0, 0, 0}, {1, 1, 1}, {2, 0, 2}}, {{2, 0, 2}, {3, 1, 3}, {4, 0, 4}}},
       {{3, 1}},
       false,
       {{{3, 1}, {4, 0}}},
       true},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto source = test::tree_set(1);
    // Planar reaches (their z sets the root): a vertex is compared with a
    // cut vertex over its own dimension.
    for (const auto& r : c.reaches) {
      VECTOR& v = test::add_reach(*source, 1, r);
      for (SEGMENT_PTR* node = v.first(); node != nullptr; node = node->next) {
        node->vertex->dimension = 2;
      }
    }
    source->create_trees_tree_zones();
    ASSERT_EQ(source->nb_trees(), 1);
    std::vector<VERTEX> cut_points;
    for (const auto& p : c.cuts) cut_points.emplace_back(p[0], p[1]);
    // Pointers are taken only once all the cut vertices exist, because a growing vector may move
    // its elements and leave earlier pointers dangling.
    std::vector<const VERTEX*> cuts;
    for (const VERTEX& v : cut_points) cuts.push_back(&v);
    TREE_ZONES receiver;
    // The walk changes the flag, so each case works on a copy of its constant start value.
    bool recording = c.recording;
    receiver.branch_from_downstream_tree_zones(source->tree(1).root_key, cuts, *source, recording);
    std::vector<Line> got = lines_of(receiver);
    // With three pieces the first is the root's and keeps its place, so sorting starts at index 1.
    // Two pieces on the Y are both siblings behind the junction, so sorting starts at 0. Other
    // cases have a fixed order and are compared as they come.
    if (c.pieces.size() == 3 || (c.reaches == y_tree && c.pieces.size() == 2)) {
      // Siblings behind the junction come in its key order.
      std::sort(got.begin() + (c.pieces.size() == 3 ? 1 : 0), got.end());
      std::vector<Line> expected = c.pieces;
      std::sort(expected.begin() + (c.pieces.size() == 3 ? 1 : 0), expected.end());
      EXPECT_EQ(got, expected);
    } else {
      EXPECT_EQ(got, c.pieces);
    }
    EXPECT_EQ(recording, c.recording_after);
    // Reaches are marked as taken even when nothing was recorded on them, as in the cases without
    // pieces.
    expect_all_taken(*source);
    for (const auto& zone : receiver.zones) EXPECT_EQ(zone->parent, &receiver);
  }
}

TEST(BranchFromDownstream, ANodeOfTwoEndsIntoATakenReachClosesThePiece) {
  auto source = test::tree_set(1);
  test::add_reach(*source, 1, {{0, 0, 0}, {1, 1, 1}, {2, 0, 2}});
  VECTOR& beyond = test::add_reach(*source, 1, {{2, 0, 2}, {3, 1, 3}, {4, 0, 4}});
  source->create_trees_tree_zones();
  // Marked by hand after the trees are built, the second reach counts as already walked. The node
  // at (2, 0) then offers no way on, and the open piece must be closed there.
  beyond.tree_mark = -9999;
  bool recording = true;
  source->branch_from_downstream_tree_zones(source->tree(1).root_key, {}, *source, recording);
  // The receiving set is the source itself: its new zone comes after the
  // source's own.
  ASSERT_EQ(source->zones.count(), 2);
  const VECTOR& piece = *source->zones(2)->vectors(1);
  Line got;
  piece.get_xy_vector(got);
  EXPECT_EQ(got, (Line{{0, 0}, {1, 1}, {2, 0}}));
  EXPECT_TRUE(recording);
}

TEST(BranchFromDownstream, AStartThatIsNoEndOfItsReachIsReported) {
  RecordingConsole recorder;
  ScopedConsole scoped(recorder);
  auto source = test::tree_set(1);
  VECTOR& reach = test::add_reach(*source, 1, {{0, 0, 0}, {1, 1, 1}, {2, 0, 2}});
  source->create_trees_tree_zones();
  // A start vertex that matches no end: NaN never coincides.
  const std::int32_t root = source->tree(1).root_key;
  // Without the flag this is the root's own end. It is spoilt only after the tree is built, so the
  // root key still leads to the reach.
  VERTEX& start = *source->end_vertex_of_key_tree_zones(root);
  start.x = std::numeric_limits<double>::quiet_NaN();
  TREE_ZONES receiver;
  bool recording = true;
  receiver.branch_from_downstream_tree_zones(root, {}, *source, recording);
  EXPECT_EQ(recorder.transcript(), "Le noeud downstream n est pas une extremite de la branche\n");
  EXPECT_EQ(recorder.answer_requests(), 1u);
  // Recording was on, yet no piece is made; the reach is marked as taken all the same.
  EXPECT_EQ(receiver.zones.count(), 0);
  EXPECT_EQ(reach.tree_mark, -9999);
}

}  // namespace
}  // namespace vorozo
