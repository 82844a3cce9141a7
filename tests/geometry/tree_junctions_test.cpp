// Junction repair between reaches: ends snapped onto the main network,
// junction points found, near ends joined and written to the junction
// file, reach ends nudged. Zone z holds its reach as its first polyline
// with values.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "geometry/tree_zones.hpp"

#include "support/test_support.hpp"
#include "tree_support.hpp"

namespace vorozo {
namespace {

using test::Xyz;
using ::testing::ElementsAre;

// One zone per reach, each reach its zone's first polyline with values.
std::unique_ptr<TREE_ZONES> network(const std::vector<std::vector<Xyz>>& reaches) {
  auto set = test::tree_set(static_cast<int>(reaches.size()));
  for (std::size_t i = 0; i < reaches.size(); ++i) {
    test::add_reach_with_values(*set, static_cast<std::int32_t>(i + 1), reaches[i]);
  }
  set->create_trees_tree_zones();
  return set;
}

VECTOR& reach(TREE_ZONES& set, std::int32_t z) {
  return *set.zones(z)->vectors_with_values(1)->vector;
}

std::vector<double> listed(const DYNAMIC_LIST_OF_DOUBLE& list) {
  return {list.values().begin(), list.values().end()};
}

// The main network: two reaches meeting at (10, 0).
const std::vector<Xyz> main_a{{0, 0, 0}, {10, 0, 1}};
const std::vector<Xyz> main_b{{10, 0, 1}, {20, 0, 2}};

TEST(SnapEnds, OneTreeChangesAndRecordsNothing) {
  auto set = network({main_a, main_b, {{20, 0, 2}, {20.05, 0, 3}}});
  ASSERT_EQ(set->nb_trees(), 1);
  TREE_ZONES::JUNCTION_RECORDS records;
  set->snap_ends_to_largest_tree_tree_zones(0.1, &records);
  set->find_junctions_tree_zones(records);
  for (const auto& list : records) EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(reach(*set, 3).last()->vertex->x, 20.05);
}

TEST(SnapEnds, AnEndWithinTheToleranceMovesOntoTheMainNetwork) {
  struct Case {
    double offset;
    bool moves;
  };
  for (const Case c : {Case{0.05, true}, Case{0.15, false}, Case{0.1, false}}) {
    SCOPED_TRACE(c.offset);
    // The tributary ends near the main network's last end (20, 0).
    auto set = network({main_a, main_b, {{30, 5, 9}, {20 + c.offset, 0, 7}}});
    ASSERT_EQ(set->nb_trees(), 2);
    // Measured in the plane: the distance follows the moving end's dimension.
    reach(*set, 3).last()->vertex->dimension = 2;
    TREE_ZONES::JUNCTION_RECORDS records;
    set->snap_ends_to_largest_tree_tree_zones(0.1, &records);
    const VERTEX& end = *reach(*set, 3).last()->vertex;
    if (c.moves) {
      EXPECT_EQ(end.x, 20.0);
      EXPECT_EQ(end.y, 0.0);
      EXPECT_EQ(end.z, 7.0);
      EXPECT_THAT(listed(records[0]), ElementsAre(20 + c.offset));
      EXPECT_THAT(listed(records[1]), ElementsAre(0.0));
      EXPECT_THAT(listed(records[2]), ElementsAre(0.1));
    } else {
      EXPECT_EQ(end.x, 20 + c.offset);
      EXPECT_EQ(records[0].count(), 0);
    }
    EXPECT_EQ(reach(*set, 3).first()->vertex->x, 30.0);
    // Without record lists it moves all the same.
    auto again = network({main_a, main_b, {{30, 5, 9}, {20 + c.offset, 0, 2}}});
    again->snap_ends_to_largest_tree_tree_zones();
    EXPECT_EQ(reach(*again, 3).last()->vertex->x, c.moves ? 20.0 : 20 + c.offset);
  }
}

TEST(FindJunctions, NearestPointsOfTheOtherTreesFreeEnds) {
  struct Case {
    const char* what;
    std::vector<std::vector<Xyz>> others;  // reaches of other trees
    std::vector<double> x, y, d;
    std::int32_t index = 0;  // of the first other reach
  };
  const Case cases[] = {
      {"a free end just off a segment: the foot", {{{5, 0.05, 3}, {5, 10, 4}}}, {5}, {0}, {0.05}},
      {"beyond the tolerance", {{{5, 0.15, 3}, {5, 10, 4}}}, {}, {}, {}},
      {"a reach numbered in its zone is left out", {{{5, 0.05, 3}, {5, 10, 4}}}, {}, {}, {}, 1},
      {"off the end of a segment: the segment's end, then the free end seen from there",
       {{{-0.06, 0.0, 0}, {-10, 0, 4}}},
       {-0.06},
       {0},
       {0.06}},
      {"a y already recorded is left out, even at a new x",
       {{{5, 0.05, 3}, {5, 10, 4}}, {{15, 0.05, 5}, {15, 10, 6}}},
       {5},
       {0},
       {0.05}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<Xyz>> all{main_a, main_b};
    all.insert(all.end(), c.others.begin(), c.others.end());
    auto set = network(all);
    reach(*set, 3).index = c.index;
    TREE_ZONES::JUNCTION_RECORDS records;
    set->find_junctions_tree_zones(records);
    for (const auto& [list, expected] : {std::pair{&records[0], &c.x}, std::pair{&records[1], &c.y},
                                         std::pair{&records[2], &c.d}}) {
      ASSERT_EQ(list->count(), static_cast<std::int32_t>(expected->size()));
      for (std::size_t i = 0; i < expected->size(); ++i) {
        EXPECT_NEAR(list->values()[i], (*expected)[i], 1e-12);
      }
    }
    // Nothing moves.
    EXPECT_EQ(reach(*set, 3).first()->vertex->x, c.others[0].front()[0]);
  }
}

TEST(FindJunctions, AJunctionFarLeftIsFound) {
  // In local coordinates a junction may lie at any x.
  auto set = network({{{-160, 0, 0}, {-150, 0, 1}},
                      {{-150, 0, 1}, {-140, 0, 2}},
                      {{-150, 0.05, 3}, {-150, 10, 4}}});
  TREE_ZONES::JUNCTION_RECORDS records;
  set->find_junctions_tree_zones(records, 0.1);
  EXPECT_THAT(listed(records[0]), ElementsAre(-150.0));
  EXPECT_THAT(listed(records[1]), ElementsAre(0.0));
}

// The 181-byte header of the junction file.
const std::string junction_header =
    " Les 4 colonnes suivantes représentent respectivement le FID des deux tronçons choisis "
    "depuis le shapefile puis, la coordonnée X et finalement Y retenue de jonction des "
    "éléments\n";

TEST(WriteJunctions, NearEndsOfTheMainNetworkJoinedAndWritten) {
  // A star at (10, 0) fed from the outlet at (0, 0): two branches end
  // 0.05 apart at (20, 0.05) and (20, 0); a third ends 0.058 from the star
  // while its start meets the outlet's end, both ends at nodes.
  const test::TempDir dir;
  auto set = network({
      {{0, 0, 0}, {10, 0, 1}},        // zone 1, the root
      {{10, 0, 1}, {20, 0.05, 5}},    // zone 2
      {{10, 0, 1}, {20, 0, 6}},       // zone 3
      {{0, 0, 0}, {10.05, 0.03, 7}},  // zone 4
  });
  ASSERT_EQ(set->nb_trees(), 1);
  std::int32_t largest = 7;
  set->write_junctions_tree_zones(largest, 0.1, dir / "junctions.txt");
  EXPECT_EQ(largest, 1);
  // Of two free ends, the later reach's moves; an end at a node never
  // moves for a free one.
  EXPECT_EQ(reach(*set, 3).last()->vertex->y, 0.05);
  EXPECT_EQ(reach(*set, 2).last()->vertex->y, 0.05);
  EXPECT_EQ(reach(*set, 4).last()->vertex->x, 10.0);
  EXPECT_EQ(reach(*set, 4).last()->vertex->y, 0.0);
  EXPECT_EQ(reach(*set, 1).last()->vertex->x, 10.0);

  const std::string file = test::read_file(dir / "junctions.txt");
  ASSERT_GT(file.size(), 183u);
  EXPECT_EQ(file.substr(0, 183), junction_header);
  EXPECT_EQ(junction_header.size() - 2, 181u);
  EXPECT_EQ(file.substr(183),
            "           1           2   20.000000000000000        5.0000000000000003E-002\n"
            "           0           3   10.000000000000000        0.0000000000000000     \n");
}

TEST(WriteJunctions, TouchingEndsStopTheJoinsOfAReach) {
  // A chain walked in zone order; after the trees are built, zone 4's free
  // end moves 0.05 from zone 1's free start, and in one case zone 3's end
  // (at a node) onto that start, which makes zone 1 touching before its
  // turn reaches zone 4.
  for (const bool touching : {false, true}) {
    SCOPED_TRACE(touching);
    auto set = network({
        {{0, 0, 0}, {10, 0, 1}},
        {{10, 0, 1}, {20, 0, 2}},
        {{20, 0, 2}, {20, 10, 3}},
        {{20, 10, 3}, {30, 10, 4}},
    });
    VERTEX& start1 = *reach(*set, 1).first()->vertex;
    VERTEX& end4 = *reach(*set, 4).last()->vertex;
    end4.x = 0.05;
    end4.y = 0.0;
    if (touching) {
      reach(*set, 3).last()->vertex->x = 0.0;
      reach(*set, 3).last()->vertex->y = 0.0;
    }
    std::int32_t largest = 0;
    set->write_junctions_tree_zones(largest);
    if (touching) {
      // No join in zone 1's turn; in zone 4's, zone 1's end (the inner
      // reach's) moves.
      EXPECT_EQ(end4.x, 0.05);
      EXPECT_EQ(start1.x, 0.05);
    } else {
      EXPECT_EQ(end4.x, 0.0);
      EXPECT_EQ(start1.x, 0.0);
    }
  }
}

TEST(WriteJunctions, NoTreeKeepsTheIndexAndWritesTheHeaderAlone) {
  const test::TempDir dir;
  auto set = network({});
  std::int32_t largest = 3;
  set->write_junctions_tree_zones(largest, 0.1, dir / "j.txt");
  EXPECT_EQ(largest, 3);
  EXPECT_EQ(test::read_file(dir / "j.txt"), junction_header);
  EXPECT_THROW(set->write_junctions_tree_zones(largest, 0.1, dir / "no/such/folder/j.txt"),
               IoError);
}

TEST(NudgeReachEnds, IdentifiersBecomeZoneNumbersAndTheNearerEndMoves) {
  std::vector<std::vector<Xyz>> reaches;
  for (int z = 1; z <= 5; ++z) reaches.push_back({{10.0 * z, 0, 0}, {10.0 * z + 5, 1, 0}});
  auto set = network(reaches);
  std::vector<std::int32_t> ids{0, 4};
  const std::vector<double> x{10.5, 54.0};
  set->nudge_reach_ends_tree_zones(ids, x);
  EXPECT_THAT(ids, ElementsAre(1, 5));
  const double d = static_cast<double>(0.1f);
  EXPECT_EQ(d, 0.10000000149011612);
  EXPECT_EQ(reach(*set, 1).first()->vertex->x, 10 + d);
  EXPECT_EQ(reach(*set, 1).first()->vertex->y, d);
  EXPECT_EQ(reach(*set, 1).last()->vertex->x, 15.0);
  EXPECT_EQ(reach(*set, 5).last()->vertex->x, 55 + d);
  EXPECT_EQ(reach(*set, 5).last()->vertex->y, 1 + d);
  EXPECT_EQ(reach(*set, 5).first()->vertex->x, 50.0);
  EXPECT_EQ(reach(*set, 3).first()->vertex->x, 30.0);

  // Refused before anything changes.
  std::vector<std::int32_t> bad{0, 5};
  EXPECT_THROW(set->nudge_reach_ends_tree_zones(bad, x), ArgumentError);
  EXPECT_THAT(bad, ElementsAre(0, 5));
  EXPECT_EQ(reach(*set, 1).first()->vertex->x, 10 + d);
  std::vector<std::int32_t> one{0};
  EXPECT_THROW(set->nudge_reach_ends_tree_zones(one, x), ArgumentError);
  EXPECT_THAT(one, ElementsAre(0));
}

TEST(JunctionRepair, KeysWithoutAReachAreRefused) {
  // A plain reach: its zone holds no polyline with values.
  auto set = test::tree_set(2);
  test::add_reach(*set, 1, {{0, 0, 0}, {10, 0, 1}});
  test::add_reach(*set, 2, {{50, 0, 0}, {60, 0, 1}});
  set->create_trees_tree_zones();
  TREE_ZONES::JUNCTION_RECORDS records;
  EXPECT_THROW(set->snap_ends_to_largest_tree_tree_zones(), ArgumentError);
  EXPECT_THROW(set->find_junctions_tree_zones(records), ArgumentError);
  std::int32_t largest = 0;
  EXPECT_THROW(set->write_junctions_tree_zones(largest), ArgumentError);
}

}  // namespace
}  // namespace vorozo
