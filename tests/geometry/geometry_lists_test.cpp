// Reference lists: the growth rule, resets, numbering, boxes and the
// point-cloud reader.
#include "geometry/geometry_lists.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "geometry/vector_with_values.hpp"
#include "geometry/zone.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"
#include "zone_support.hpp"

namespace vorozo {
namespace {

using namespace test;
using test::TempDir;
using test::write_file;

TEST(GeometryLists, GrowthRule) {
  // Default state: no storage, step 0, so each growth adds what it asks.
  DYNAMIC_LIST_OF_ZONE zones;
  EXPECT_FALSE(zones.has_storage());
  zones.grow_list_of_zone(1);
  EXPECT_EQ(zones.count(), 1);
  EXPECT_EQ(zones.capacity(), 1);

  // After a reset the step is 100: one add makes room for 100, the 101st
  // for 200.
  zones.reset_list_of_zone();
  EXPECT_TRUE(zones.has_storage());
  EXPECT_EQ(zones.step(), 100);
  EXPECT_EQ(zones.count(), 0);
  EXPECT_EQ(zones.capacity(), 0);
  std::vector<std::shared_ptr<ZONE>> made;
  for (int i = 1; i <= 101; ++i) {
    made.push_back(std::make_shared<ZONE>());
    zones.add_to_list_of_zone(made.back());
    if (i == 1) {
      EXPECT_EQ(zones.capacity(), 100);
    }
  }
  EXPECT_EQ(zones.count(), 101);
  EXPECT_EQ(zones.capacity(), 200);
  for (int i = 1; i <= 101; ++i) EXPECT_EQ(zones(i), made[i - 1]);  // kept in order

  // Growing by more than the step takes what is asked.
  DYNAMIC_LIST_OF_VECTOR vectors;
  vectors.reset_list_of_vector();
  vectors.grow_list_of_vector(100);
  for (int i = 1; i <= 100; ++i) vectors(i) = std::make_shared<VECTOR>();
  const auto first = vectors(1);
  vectors.grow_list_of_vector(150);
  EXPECT_EQ(vectors.capacity(), 250);
  vectors.grow_list_of_vector(250);
  EXPECT_EQ(vectors.count(), 500);
  EXPECT_EQ(vectors.capacity(), 500);
  EXPECT_EQ(vectors(1), first);
  EXPECT_EQ(vectors(101), nullptr);  // new entries are empty until written

  EXPECT_THROW(vectors.grow_list_of_vector(-1), ArgumentError);
  EXPECT_THROW(vectors(0), ArgumentError);
  EXPECT_THROW(vectors(501), ArgumentError);
  EXPECT_EQ(vectors.count(), 500);
  EXPECT_THROW(vectors.grow_list_of_vector(2147483647), ArgumentError);
  EXPECT_EQ(vectors.count(), 500);

  DYNAMIC_LIST_OF_VERTEX cloud;
  cloud.reset_list_of_vertex();
  EXPECT_EQ(cloud.step(), 1024);
  cloud.grow_list_of_vertex(1);
  EXPECT_EQ(cloud.capacity(), 1024);
}

// Step 0 grows the capacity one entry at a time; the storage underneath must
// not be rebuilt on each append, or this takes hours.
TEST(GeometryLists, MillionAppendsWithStepZero) {
  constexpr std::int32_t n = 1000000;
  auto zone = std::make_shared<ZONE>();
  DYNAMIC_LIST_OF_ZONE zones;
  ASSERT_EQ(zones.step(), 0);
  for (std::int32_t i = 0; i < n; ++i) zones.add_to_list_of_zone(zone);
  EXPECT_EQ(zones.count(), n);
  EXPECT_EQ(zones.capacity(), n);  // the figure still follows the step
  EXPECT_EQ(zones(n), zone);
  EXPECT_EQ(zone.use_count(), n + 1);

  // Entries unlisted by a counter reset read as empty once the list grows
  // again, and their objects are let go.
  std::weak_ptr<ZONE> watch = zone;
  zone.reset();
  zones.reset_counters(0);
  EXPECT_FALSE(watch.expired());  // still held by the storage
  zones.grow_list_of_zone(2);
  EXPECT_EQ(zones.capacity(), 2);
  EXPECT_EQ(zones(1), nullptr);
  EXPECT_EQ(zones(2), nullptr);
  EXPECT_TRUE(watch.expired());
}

TEST(GeometryLists, ResetsDropReferencesNotObjects) {
  auto v = std::make_shared<VECTOR>();
  std::weak_ptr<VECTOR> watch = v;
  DYNAMIC_LIST_OF_VECTOR list;
  list.add_to_list_of_vector(v);
  list.reset_list_of_vector();
  EXPECT_EQ(list.count(), 0);
  EXPECT_FALSE(watch.expired());  // the caller still holds it
  v.reset();
  EXPECT_TRUE(watch.expired());

  // The list of polylines with values only resets its counters: the former
  // entries stay in storage, unlisted, until the next growth replaces it.
  auto item = std::make_shared<VECTOR_WITH_VALUES>();
  std::weak_ptr<VECTOR_WITH_VALUES> kept = item;
  DYNAMIC_LIST_OF_VECTOR_WITH_VALUES with_values;
  with_values.add_to_list_of_vector_with_values(std::move(item));
  with_values.reset_list_of_vector_with_values();
  EXPECT_EQ(with_values.count(), 0);
  EXPECT_EQ(with_values.capacity(), 0);
  EXPECT_EQ(with_values.step(), 100);
  EXPECT_TRUE(with_values.items().empty());
  EXPECT_FALSE(kept.expired());
  with_values.add_to_list_of_vector_with_values(std::make_shared<VECTOR_WITH_VALUES>());
  EXPECT_TRUE(kept.expired());
  EXPECT_EQ(with_values.capacity(), 100);
}

TEST(GeometryLists, Numbering) {
  DYNAMIC_LIST_OF_VERTEX cloud;
  for (int i = 0; i < 3; ++i) cloud.add_to_list_of_vertex(std::make_shared<VERTEX>(i, 0.0));
  cloud.number_list_of_vertex();
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(cloud(i)->id, i);

  DYNAMIC_LIST_OF_VECTOR vectors;
  DYNAMIC_LIST_OF_VECTOR_WITH_VALUES with_values;
  for (int i = 0; i < 3; ++i) {
    vectors.add_to_list_of_vector(std::make_shared<VECTOR>());
    auto item = std::make_shared<VECTOR_WITH_VALUES>();
    item->vector = std::make_shared<VECTOR>();
    with_values.add_to_list_of_vector_with_values(item);
  }
  vectors.number_list_of_vector();
  with_values.number_list_of_vector_with_values();
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(vectors(i)->index, i);
    EXPECT_EQ(with_values(i)->vector->index, i);
  }
}

TEST(GeometryLists, BoxOfPoints) {
  DYNAMIC_LIST_OF_VERTEX cloud;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  cloud.find_minmax_list_of_vertex(x0, x1, y0, y1);
  EXPECT_EQ(x0, 1e300);
  EXPECT_EQ(x1, -1e300);
  cloud.add_to_list_of_vertex(std::make_shared<VERTEX>(3.0, -1.0, 100.0));
  cloud.add_to_list_of_vertex(std::make_shared<VERTEX>(-2.0, 4.0, -100.0));
  cloud.add_to_list_of_vertex(std::make_shared<VERTEX>(1.0, 0.5));
  cloud.find_minmax_list_of_vertex(x0, x1, y0, y1);
  EXPECT_EQ(x0, -2.0);
  EXPECT_EQ(x1, 3.0);
  EXPECT_EQ(y0, -1.0);
  EXPECT_EQ(y1, 4.0);
}

TEST(GeometryLists, PointCloudFile) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string text;
    std::vector<ReadVertex> expected;
  };
  for (const Case& c : {
           Case{"three lines and a blank one",
                "1 2 3\n4 5 6\n7 8 9\n\n",
                {v3(1, 2, 3), v3(4, 5, 6), v3(7, 8, 9)}},
           Case{"last line short of a value", "1 2 3\n4 5\n", {v3(1, 2, 3)}},
           Case{"short line takes from the next", "1 2\n3\n4,5,6 7\n", {v3(1, 2, 3), v3(4, 5, 6)}},
           Case{"commas and CRLF", "1,2,3\r\n-4.5e1,5d0,6\r\n", {v3(1, 2, 3), v3(-45, 5, 6)}},
           Case{"empty file", "", {}},
       }) {
    SCOPED_TRACE(c.what);
    write_file(dir / "points.xyz", c.text);
    DYNAMIC_LIST_OF_VERTEX cloud;
    cloud.add_to_list_of_vertex(std::make_shared<VERTEX>(99.0, 99.0));
    cloud.read_file_list_of_vertex(dir / "points.xyz");
    ASSERT_EQ(cloud.count(), static_cast<int>(c.expected.size()));
    EXPECT_EQ(cloud.step(), cloud.count());
    for (int i = 1; i <= cloud.count(); ++i) {
      const VERTEX& v = *cloud(i);
      EXPECT_EQ((ReadVertex{v.x, v.y, v.z, v.dimension}), c.expected[i - 1]);
      EXPECT_EQ(v.use_count, 0);
      EXPECT_EQ(v.id, 0);
    }
  }

  // A value that does not read, or a place that is not finite (a number
  // past the largest real reads as an infinity), is an error naming the file
  // and line; the list keeps what it held.
  int row = 0;
  for (const std::string text : {"1 2 3\n4 x 6\n", "1 2 3\n4 5 x", "1 2 3\n\"4\" 5 6\n",
                                 "1 2 3\n1e400 5 6\n", "1 2 3\n4 nan 6\n", "1 2 3\n-inf 5 6\n"}) {
    SCOPED_TRACE(text);
    test::expect_seed("geometry_point_list_fuzz", "bad " + std::to_string(row++), text);
    write_file(dir / "bad.xyz", text);
    DYNAMIC_LIST_OF_VERTEX cloud;
    cloud.add_to_list_of_vertex(std::make_shared<VERTEX>(99.0, 99.0));
    try {
      cloud.read_file_list_of_vertex(dir / "bad.xyz");
      ADD_FAILURE() << "read without error";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.line(), 2);
      EXPECT_EQ(e.file(), dir / "bad.xyz");
    }
    ASSERT_EQ(cloud.count(), 1);
    EXPECT_EQ(cloud(1)->x, 99.0);
  }
  DYNAMIC_LIST_OF_VERTEX cloud;
  EXPECT_THROW(cloud.read_file_list_of_vertex(dir / "missing.xyz"), IoError);
}

}  // namespace
}  // namespace vorozo
