// Reaches of a tree resampled one zone each, and a set's content replaced
// by the line through given points resampled into equal parts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "geometry/tree_zones.hpp"

#include "tree_support.hpp"

namespace vorozo {
namespace {

using test::add_reach;
using test::add_reach_with_values;
using test::tree_set;

// Builds small sets of reaches, resamples them through TREE_ZONES and compares the result with
// coordinates worked out by hand. Splitting reads finished trees, so zones are filled and trees
// created before the split; the result is a second set whose zones follow the reach list of the
// first tree, and it is empty when there is no tree. The line tests replace the content of the set
// itself, so they also watch zones held elsewhere and the use counts of the caller's vertices.
std::vector<std::array<double, 2>> xy_of(const VECTOR& v) {
  std::vector<std::array<double, 2>> xy;
  v.get_xy_vector(xy);
  return xy;
}

// ASSERT_EQ returns from this helper alone, which keeps the loop from indexing past the shorter
// list, while the calling test goes on. The 1e-9 allows for rounding in the resampled points.
void expect_xy(const VECTOR& v, const std::vector<std::array<double, 2>>& expected) {
  const auto got = xy_of(v);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i][0], expected[i][0], 1e-9) << "vertex " << i;
    EXPECT_NEAR(got[i][1], expected[i][1], 1e-9) << "vertex " << i;
  }
}

TEST(SplitTree, OneZonePerReachInTheTreesOrderNamedLikeTheReachsZone) {
  // A junction at (10, 0): the root reach comes in from the outlet at x 0,
  // two tributaries join there; the tributaries lie in one zone, and one
  // of them is drawn against the flow.
  auto set = tree_set(2);
  set->zones(1)->name = "main";
  set->zones(2)->name = "tributaries";
  add_reach(*set, 1, {{0, 0, 0}, {10, 0, 0}});
  add_reach(*set, 2, {{10, 0, 0}, {10, 20, 0}});
  add_reach_with_values(*set, 2, {{30, 0, 0}, {10, 0, 0}});
  set->create_trees_tree_zones();
  ASSERT_EQ(set->nb_trees(), 1);
  // All z are 0 here, so the test assumes no order for the reaches but reads it from the tree;
  // zone i of the split must then match entry i - 1 of this list.
  const auto reaches = set->tree(1).reaches.values();
  ASSERT_EQ(reaches.size(), 3u);

  const std::unique_ptr<TREE_ZONES> split = set->split_tree_zones(5.0, 0.0, false);
  ASSERT_EQ(split->zones.count(), 3);
  EXPECT_EQ(split->nb_trees(), 0);
  for (std::int32_t i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    const VECTOR_END end = set->decode_key_tree_zones(reaches[static_cast<std::size_t>(i - 1)]);
    const ZONE& zone = *split->zones(i);
    EXPECT_EQ(zone.name, set->zones(end.zone)->name);
    EXPECT_EQ(zone.parent, split.get());
    ASSERT_EQ(zone.vectors.count(), 1);
    EXPECT_EQ(zone.vectors.step(), 100);
    EXPECT_EQ(zone.vectors_with_values.count(), 0);
    // Every reach from its own first vertex, whatever the key's sign.
    VECTOR& reach = set->vector_of_key_tree_zones(reaches[static_cast<std::size_t>(i - 1)]);
    const VECTOR& made = *zone.vectors(1);
    EXPECT_EQ(made.first()->vertex->x, reach.first()->vertex->x);
    EXPECT_EQ(made.first()->vertex->y, reach.first()->vertex->y);
    // Without equal parts a vertex falls on the start and on every whole multiple of 5: a length
    // of 10 gives 3 vertices and a length of 20 gives 5.
    EXPECT_EQ(made.nb_vertices(), static_cast<std::int32_t>(reach.length_vector() / 5) + 1);
    EXPECT_EQ(made.linked_vector, nullptr);
    EXPECT_EQ(reach.linked_vector, nullptr);
  }
  // The set itself is left as it was.
  EXPECT_EQ(set->nb_trees(), 1);
  EXPECT_EQ(set->zones(2)->vectors.count(), 1);
}

TEST(SplitTree, StepsEqualPartsAndShortReaches) {
  struct Case {
    const char* what;
    double length;
    double step;
    // When set, the step is adjusted so that a whole number of parts fills the reach, the number
    // nearest to length / step: 95 / 10 = 9.5 goes up to 10 parts, 14 / 10 = 1.4 down to one.
    // Otherwise the step stays and the last 5 units of the 95 get no vertex.
    bool equal_parts;
    std::vector<double> x;
  };
  const Case cases[] = {
      {"95 in 10 equal parts of 9.5",
       95,
       10,
       true,
       {0, 9.5, 19, 28.5, 38, 47.5, 57, 66.5, 76, 85.5, 95}},
      {"95 at a step of 10, not adjusted", 95, 10, false, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}},
      {"shorter than 1.5 steps: one part", 14, 10, true, {0, 14}},
      {"1.5 steps: two parts", 15, 10, true, {0, 7.5, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto set = tree_set(1);
    // The inner vertex at a third of the length, 31.67 for 95, falls on no expected point. This
    // shows that the parts are measured along the whole reach and not started afresh at a vertex.
    const VECTOR& reach = add_reach(*set, 1, {{0, 0, 0}, {c.length / 3, 0, 0}, {c.length, 0, 0}});
    set->create_trees_tree_zones();
    const auto split = set->split_tree_zones(c.step, 1e-6, c.equal_parts);
    ASSERT_EQ(split->zones.count(), 1);
    const VECTOR& made = *split->zones(1)->vectors(1);
    std::vector<std::array<double, 2>> expected;
    for (const double x : c.x) expected.push_back({x, 0});
    expect_xy(made, expected);
    if (c.equal_parts) {
      // Its end is the reach's last vertex, shared or at the same place.
      EXPECT_EQ(made.last()->vertex->x, reach.last()->vertex->x);
    }
  }
}

TEST(SplitTree, AReachOfLengthZeroDoesNotStopTheSplit) {
  // A reach whose two ends lie at the junction.
  auto set = tree_set(1);
  add_reach(*set, 1, {{0, 0, 0}, {10, 0, 1}});
  add_reach(*set, 1, {{10, 0, 1}, {10, 0, 1}});
  set->create_trees_tree_zones();
  ASSERT_EQ(set->nb_trees(), 1);
  ASSERT_EQ(set->tree(1).reaches.count(), 2);
  const auto split = set->split_tree_zones(5.0, 0.0, true);
  ASSERT_EQ(split->zones.count(), 2);
  EXPECT_GE(split->zones(2)->vectors(1)->nb_vertices(), 1);
}

TEST(SplitTree, SeveralTreesOrNoneWriteTheirMessageAndPause) {
  RecordingConsole recorder;
  ScopedConsole scoped(recorder);
  const std::string message =
      "ATTENTION: plusieurs arbres sont presents lors du splitting ==> non géré\n";

  auto two = tree_set(1);
  add_reach(*two, 1, {{0, 0, 0}, {10, 0, 1}});
  add_reach(*two, 1, {{50, 0, 5}, {60, 0, 6}});
  two->create_trees_tree_zones();
  ASSERT_EQ(two->nb_trees(), 2);
  const auto split = two->split_tree_zones(5.0, 0.0, false);
  EXPECT_EQ(recorder.transcript(), message);
  EXPECT_EQ(recorder.answer_requests(), 1u);
  // Only the first tree is split, the one with the lower end: z 0 comes before z 5, so the reach
  // at x 50 gives no zone.
  ASSERT_EQ(split->zones.count(), 1);
  EXPECT_EQ(split->zones(1)->vectors(1)->first()->vertex->x, 0.0);

  recorder.clear();
  auto none = tree_set(1);
  const auto empty = none->split_tree_zones(5.0, 0.0, true);
  EXPECT_EQ(recorder.transcript(), message);
  // Clearing the recorder empties the transcript but not the count of answer requests, so this 2
  // is one pause from each of the two calls.
  EXPECT_EQ(recorder.answer_requests(), 2u);
  EXPECT_EQ(empty->zones.count(), 0);
}

TEST(LineFromVertices, ReplacesTheZonesByTheLineInEqualParts) {
  auto set = tree_set(2);
  add_reach(*set, 1, {{0, 0, 0}, {1, 1, 1}});
  // A zone that another set shares stays alive there.
  ZONES other;
  other.assign_zones(*set);
  const std::shared_ptr<ZONE> shared = set->zones(2);
  set->translation_x = 7;
  set->is_3d = true;

  std::vector<std::shared_ptr<VERTEX>> points{std::make_shared<VERTEX>(0.0, 0.0),
                                              std::make_shared<VERTEX>(10.0, 0.0),
                                              std::make_shared<VERTEX>(10.0, 10.0)};
  points[1]->use_count = 3;  // the caller's own count
  set->line_from_vertices_tree_zones(points, 4);

  ASSERT_EQ(set->zones.count(), 1);
  EXPECT_EQ(set->zones.step(), 1);
  const ZONE& zone = *set->zones(1);
  EXPECT_EQ(zone.parent, set.get());
  ASSERT_EQ(zone.vectors.count(), 1);
  EXPECT_EQ(zone.vectors.step(), 1);
  const VECTOR& line = *zone.vectors(1);
  EXPECT_TRUE(line.used);
  // The line is 20 long, so four parts are 5 each; the corner (10, 0) appears because it lies
  // exactly where the second part ends.
  expect_xy(line, {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}});
  // The given vertices were shared, never kept: their counts are back and
  // the line's vertices are its own.
  EXPECT_EQ(points[0]->use_count, 0);
  EXPECT_EQ(points[1]->use_count, 3);
  EXPECT_EQ(points[2]->use_count, 0);
  for (const SEGMENT_PTR* node = line.first(); node != nullptr; node = node->next) {
    for (const auto& p : points) EXPECT_NE(node->vertex.get(), p.get());
  }
  // This is the owner count of the shared_ptr, not the vertex's use_count field: 1 means that the
  // points vector is the sole owner and the set has kept no reference.
  for (const auto& p : points) EXPECT_EQ(p.use_count(), 1);
  EXPECT_EQ(set->translation_x, 7);
  EXPECT_TRUE(set->is_3d);

  EXPECT_EQ(other.zones.count(), 2);
  EXPECT_EQ(other.zones(2), shared);
  EXPECT_EQ(shared->parent, nullptr);
  EXPECT_EQ(other.zones(1)->vectors.count(), 1);
}

TEST(LineFromVertices, RefusesWhatGivesNoLineAndLeavesTheSet) {
  const auto v = [](double x, double y) { return std::make_shared<VERTEX>(x, y); };
  struct Case {
    const char* what;
    std::vector<std::shared_ptr<VERTEX>> points;
    std::int32_t parts;
  };
  const Case cases[] = {
      {"no vertex", {}, 2},
      {"one vertex", {v(0, 0)}, 2},
      {"no part", {v(0, 0), v(1, 0)}, 0},
      {"negative parts", {v(0, 0), v(1, 0)}, -3},
      {"an empty entry", {v(0, 0), nullptr}, 2},
      {"length 0", {v(1, 1), v(1, 1)}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto set = tree_set(2);
    const std::shared_ptr<ZONE> first = set->zones(1);
    // The arguments must be refused before the old zones go, since the set has to hold the same
    // first zone with its parent link afterwards. Length 0 shows up only in the coordinates: the
    // entries and the part count are valid there.
    EXPECT_THROW(set->line_from_vertices_tree_zones(c.points, c.parts), ArgumentError);
    EXPECT_EQ(set->zones.count(), 2);
    EXPECT_EQ(set->zones(1), first);
    EXPECT_EQ(first->parent, set.get());
    for (const auto& p : c.points) {
      if (p) {
        EXPECT_EQ(p->use_count, 0);
      }
    }
  }
}

}  // namespace
}  // namespace vorozo
