// Zones and zone sets: new objects, swapping, views, copies, assignment,
// release, translation, numbering and the mixed-kinds question.
#include "geometry/zone.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "zone_support.hpp"

namespace vorozo {
namespace {

using namespace test;

std::shared_ptr<VECTOR_WITH_VALUES> carried_closed(std::shared_ptr<VECTOR> v) {
  auto item = std::make_shared<VECTOR_WITH_VALUES>();
  item->init_vector_with_values(std::move(v), false);
  return item;
}

// Zones and polylines are numbered from 1 in the order they are added, and each new object points
// back at the holder that made it. An omitted name falls back to "zone" or "vector".
TEST(Zone, NewObjectsAndTheirAdders) {
  ZONES set;
  EXPECT_EQ(set.zones.count(), 0);
  EXPECT_FALSE(set.is_3d);
  EXPECT_EQ(set.translation_x, 0.0);
  ZONE& a = set.add_new_zone_zones();
  ZONE& b = set.add_new_zone_zones("b");
  EXPECT_EQ(a.name, "zone");
  EXPECT_TRUE(a.used);
  EXPECT_EQ(a.index, 1);
  EXPECT_EQ(b.index, 2);
  EXPECT_EQ(b.parent, &set);
  VECTOR& v = b.add_new_vector_zone();
  VECTOR& w = b.add_new_vector_zone("w");
  EXPECT_EQ(v.name, "vector");
  EXPECT_EQ(w.index, 2);
  EXPECT_EQ(w.parent_zone, &b);
  EXPECT_TRUE(v.used);
  EXPECT_EQ(v.area, -9999.0);
  // The two polylines above went into b, so a is still empty and the first call has to add one
  // there. The second call must find that polyline and return the same address, or the count of a
  // would grow with every call.
  VECTOR& first = set.first_vector_zones();  // made on demand in the first zone
  ASSERT_EQ(a.vectors.count(), 1);
  EXPECT_EQ(&first, a.vectors(1).get());
  EXPECT_EQ(&set.first_vector_zones(), &first);
}

TEST(Zone, BackReferencesAreUnsetWhenTheHolderGoes) {
  // Both pointers are declared outside the block so that the zone and its polyline outlive the set
  // that made them.
  std::shared_ptr<ZONE> zone;
  std::shared_ptr<VECTOR> line;
  {
    ZONES set;
    ZONE& z = set.add_new_zone_zones();
    z.add_new_vector_zone();
    zone = set.zones(1);
    line = z.vectors(1);
  }
  // The set is gone and has cleared the zone's pointer to it. The polyline still points at the
  // zone, which this test keeps alive; dropping that last owner destroys the zone and clears the
  // pointer one level down.
  EXPECT_EQ(zone->parent, nullptr);
  EXPECT_EQ(line->parent_zone, zone.get());
  zone.reset();
  EXPECT_EQ(line->parent_zone, nullptr);
}

// Without a third argument the swap works on the plain polylines if there are some, and otherwise
// on those with values. Passing true selects the list with values in either case.
TEST(Zone, SwapVectors) {
  ZONE zone;
  for (int i = 0; i < 3; ++i) {
    zone.vectors_with_values.add_to_list_of_vector_with_values(
        carried_closed(polyline({{1.0 * i, 0}})));
  }
  const auto first = zone.vectors_with_values(1);
  const auto third = zone.vectors_with_values(3);
  zone.swap_vectors_zone(1, 3);  // no plain polyline: the list with values
  EXPECT_EQ(zone.vectors_with_values(1), third);
  EXPECT_EQ(zone.vectors_with_values(3), first);
  // A swap also renumbers: the index of the wrapped polyline follows its new position in the list.
  EXPECT_EQ(third->vector->index, 1);
  EXPECT_EQ(first->vector->index, 3);

  // From here on the zone has plain polylines, so the same two-argument call now picks the other
  // list.
  zone.add_new_vector_zone("a");
  zone.add_new_vector_zone("b");
  zone.swap_vectors_zone(1, 2);
  EXPECT_EQ(zone.vectors(1)->name, "b");
  EXPECT_EQ(zone.vectors(1)->index, 1);
  EXPECT_EQ(zone.vectors(2)->index, 2);
  // The first swap left the order third, second, first. Exchanging positions 2 and 3 gives third,
  // first, second, so the first one is now expected at 2.
  zone.swap_vectors_zone(2, 3, true);
  EXPECT_EQ(zone.vectors_with_values(2), first);
  // Position 3 exists in the list with values, but the default is now the plain list, which holds
  // two. Positions start at 1, so 0 is refused as well.
  EXPECT_THROW(zone.swap_vectors_zone(1, 3), ArgumentError);
  EXPECT_THROW(zone.swap_vectors_zone(0, 1, true), ArgumentError);
}

TEST(Zone, CreateVectorsIsAViewOfThePolylinesWithValues) {
  ZONE zone;
  zone.vectors_with_values.add_to_list_of_vector_with_values(carried_closed(polyline({{0, 0}})));
  zone.vectors_with_values.add_to_list_of_vector_with_values(carried_closed(polyline({{1, 1}})));
  zone.create_vectors_zone();
  // The plain list gets one entry per polyline with values, in the same order, and shares the
  // objects. A change made through one list therefore shows in the other.
  ASSERT_EQ(zone.vectors.count(), 2);
  EXPECT_EQ(zone.vectors(2), zone.vectors_with_values(2)->vector);  // the same object
  EXPECT_EQ(zone.vectors(1)->index, 0);                             // not renumbered
  EXPECT_THROW(zone.create_vectors_zone(), Error);                  // list already there
  // Both lists hold shared pointers to the same polylines, and this one call empties both.
  zone.deallocate_zone();
  EXPECT_FALSE(zone.vectors.has_storage());
  EXPECT_EQ(zone.vectors_with_values.count(), 0);
}

TEST(Zone, CopyMakesOnePolylinePerSegment) {
  ZONE source;
  source.name = "src";
  source.index = 4;
  source.used = false;
  // Four vertices of an open line give three segments. The closed triangle below also gives three,
  // its last one running from (6,6) back to (5,5), and the unused line gives none: 3 + 3 + 0 = 6.
  auto open = polyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  open->line.colour.packed = 9;
  source.vectors.add_to_list_of_vector(open);
  source.vectors.add_to_list_of_vector(polyline({{5, 5}, {6, 5}, {6, 6}}, true));
  auto unused = polyline({{9, 9}, {8, 8}});
  unused->used = false;
  source.vectors.add_to_list_of_vector(unused);
  auto valued = carried_closed(polyline({{0, 0}, {2, 0}}));
  valued->group(1).add_double_param(3.0, "q");
  source.vectors_with_values.add_to_list_of_vector_with_values(valued);

  ZONE copy;
  // The source zone is itself marked unused. That flag is copied as it stands and does not stop
  // the copy; only the flag of a single polyline leaves that polyline out.
  copy.copy_zone(source);
  EXPECT_EQ(copy.name, "src");
  EXPECT_EQ(copy.index, 4);
  EXPECT_FALSE(copy.used);
  ASSERT_EQ(copy.vectors.count(), 6);  // 3 of the open line, 3 of the triangle
  const std::vector<std::vector<ReadVertex>> expected{{v2(0, 0), v2(1, 0)}, {v2(1, 0), v2(1, 1)},
                                                      {v2(1, 1), v2(0, 1)}, {v2(5, 5), v2(6, 5)},
                                                      {v2(6, 5), v2(6, 6)}, {v2(6, 6), v2(5, 5)}};
  // Each piece is a new two-vertex polyline that belongs to the copy and carries the default name.
  // The colour of the line it was cut from goes with it, as checked below.
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(vertices(*copy.vectors(i)), expected[i - 1]);
    EXPECT_EQ(copy.vectors(i)->parent_zone, &copy);
    EXPECT_EQ(copy.vectors(i)->name, "vector");
    EXPECT_TRUE(copy.vectors(i)->used);
  }
  EXPECT_EQ(copy.vectors(1)->line.colour.packed, 9);
  ASSERT_EQ(copy.vectors_with_values.count(), 1);
  const auto& piece = copy.vectors_with_values(1);
  EXPECT_EQ(vertices(*piece->vector), (std::vector<ReadVertex>{v2(0, 0), v2(2, 0)}));
  EXPECT_EQ(piece->group(1).get_double_param_index(1), 3.0);
  // The piece with values is a new object too, though its vertices and the parameter of group 1
  // are equal to those of the source.
  EXPECT_NE(piece->vector, valued->vector);
  EXPECT_THROW(copy.copy_zone(copy), ArgumentError);
}

TEST(Zone, AssignSharesAndDeallocateReleases) {
  ZONES b;
  b.translation_x = 1.0;
  b.translation_y = 2.0;
  b.translation_z = 3.0;
  b.is_3d = true;
  b.add_new_zone_zones("shared").add_new_vector_zone().add_vertex_xyz_vector(0, 0);
  ZONES a;
  a.translation_z = 7.0;
  a.add_new_zone_zones("dropped");
  // Assignment replaces the list of a, so the zone "dropped" goes, and then shares the zones of b
  // instead of copying them. The write through a further down must therefore be visible through b.
  a.assign_zones(b);
  ASSERT_EQ(a.zones.count(), 1);
  EXPECT_EQ(a.zones(1), b.zones(1));  // the same zone
  EXPECT_EQ(a.translation_x, 1.0);
  EXPECT_EQ(a.translation_y, 2.0);
  EXPECT_EQ(a.translation_z, 7.0);
  EXPECT_TRUE(a.is_3d);
  a.zones(1)->vectors(1)->first()->vertex->x = 42.0;
  EXPECT_EQ(b.zones(1)->vectors(1)->first()->vertex->x, 42.0);

  ZONE copy;
  // Assigning a single zone shares its polylines but not the zone object. The parent is taken over
  // too, so copy points at b although the list of b does not hold it.
  copy.assign_zone(*b.zones(1));
  EXPECT_EQ(copy.vectors(1), b.zones(1)->vectors(1));
  EXPECT_EQ(copy.parent, &b);
  EXPECT_EQ(copy.name, "shared");

  // A weak pointer watches the polyline without keeping it alive. Its owners are the zone shared
  // by a and b, and copy, so it must survive the release of a and expire once b and copy have both
  // let go.
  std::weak_ptr<VECTOR> line = b.zones(1)->vectors(1);
  a.deallocate_zones();
  EXPECT_EQ(a.zones.count(), 0);
  EXPECT_EQ(a.zones.capacity(), 0);
  EXPECT_FALSE(a.zones.has_storage());
  EXPECT_FALSE(line.expired());  // still held by b and by copy
  b.deallocate_zones();
  copy.deallocate_zone();
  EXPECT_TRUE(line.expired());
  a.add_new_zone_zones();  // fresh storage, by the step assign_zones set
  EXPECT_EQ(a.zones.count(), 1);
  EXPECT_EQ(a.zones.capacity(), 100);
}

TEST(Zone, TranslateKeepsWorldCoordinates) {
  ZONES set;
  ZONE& zone = set.add_new_zone_zones();
  zone.add_new_vector_zone().add_vertex_xyz_vector(150.0, 80.0);
  auto valued = carried_closed(polyline({{1, 1}}));
  zone.vectors_with_values.add_to_list_of_vector_with_values(valued);
  // Stored coordinates are world coordinates less the translation: 150 - 100 = 50 and 80 - 50 =
  // 30.
  set.translate_zones(100.0, 50.0);
  EXPECT_EQ(vertices(*zone.vectors(1)), std::vector<ReadVertex>{v2(50, 30)});
  EXPECT_EQ(set.translation_x, 100.0);
  EXPECT_EQ(set.translation_y, 50.0);
  EXPECT_EQ(set.translation_z, 0.0);
  EXPECT_EQ(vertices(*valued->vector), std::vector<ReadVertex>{v2(1, 1)});  // not moved
  // The arguments are the new translation itself, not a step added to the old one. Going back to
  // 0, 0 restores 150 and 80, and a z translation of -2 lifts z from 0 to 2.
  set.translate_zones(0.0, 0.0, -2.0);
  EXPECT_EQ(vertices(*zone.vectors(1)), (std::vector<ReadVertex>{{150, 80, 2, 2}}));

  ZONES empty;
  // With no zone to move, the translation is still stored.
  empty.translate_zones(5, 6, 7);
  EXPECT_EQ(empty.translation_z, 7.0);
}

TEST(Zone, Numbering) {
  ZONES empty;
  EXPECT_EQ(empty.number_vectors_zones(), 0);
  ZONES set;
  for (int z = 0; z < 2; ++z) {
    ZONE& zone = set.add_new_zone_zones();
    for (int v = 0; v < 3; ++v) {
      zone.vectors.add_to_list_of_vector(polyline({{0, 0}, {1, 0}, {2, 0}}));
    }
  }
  // A wrong index is planted so that the check below shows the numbering overwriting old values.
  set.zones(2)->index = 9;
  // The result is the number of zones, 2, not that of the six polylines. Polylines are numbered
  // from 1 again within each zone.
  EXPECT_EQ(set.number_vectors_zones(), 2);
  EXPECT_EQ(set.zones(2)->index, 2);
  EXPECT_EQ(set.zones(2)->vectors(3)->index, 3);
  // Segments are numbered along the linked nodes of a polyline, starting at 1 with the first node.
  set.number_segments_zones();
  const SEGMENT_PTR* node = set.zones(1)->vectors(1)->first();
  EXPECT_EQ(node->index, 1);
  EXPECT_EQ(node->next->index, 2);
}

TEST(Zone, AllocateLike) {
  ZONE other;
  other.name = "other";
  other.index = 3;
  other.used = false;
  other.add_new_vector_zone();
  ZONE zone;
  zone.add_new_vector_zone();
  // The zone takes over the name, index and used flag of the other one, but none of its polylines,
  // and loses the one it had.
  zone.allocate_like_zone(other);
  EXPECT_EQ(zone.vectors.count(), 0);
  EXPECT_EQ(zone.vectors.step(), 100);
  EXPECT_EQ(zone.name, "other");
  EXPECT_EQ(zone.index, 3);
  EXPECT_FALSE(zone.used);
}

TEST(Zone, HasValuesAsksWhenBothKindsAreThere) {
  // The recorder is declared before the scoped console that refers to it, so it is destroyed after
  // it.
  RecordingConsole recorder;
  ScopedConsole scoped(recorder);
  // Plain polylines go into the first zone and those with values into the second, so a mixed set
  // shows only when the whole set is looked at, not one zone.
  const auto make = [](int plain, int with_values) {
    auto set = std::make_unique<ZONES>();
    ZONE& zone = set->add_new_zone_zones();
    for (int i = 0; i < plain; ++i) zone.add_new_vector_zone();
    ZONE& other = set->add_new_zone_zones();
    for (int i = 0; i < with_values; ++i) {
      other.vectors_with_values.add_to_list_of_vector_with_values(
          carried_closed(polyline({{0, 0}})));
    }
    return set;
  };
  // Sets that are empty or hold a single kind are decided without a question, so the console must
  // stay silent up to here.
  EXPECT_FALSE(ZONES().has_values_zones());
  EXPECT_TRUE(make(0, 2)->has_values_zones());
  EXPECT_FALSE(make(2, 0)->has_values_zones());
  EXPECT_FALSE(make(0, 0)->has_values_zones());
  EXPECT_EQ(recorder.transcript(), "");
  EXPECT_EQ(recorder.answer_requests(), 0u);

  // One answer is queued for two questions. A tie of 3 to 3 counts as a set without values, while
  // 2 plain against 3 with values counts as one with them.
  recorder.add_answer("");
  EXPECT_FALSE(make(3, 3)->has_values_zones());
  EXPECT_TRUE(make(2, 3)->has_values_zones());  // no answer left: goes on all the same
  EXPECT_EQ(recorder.transcript(),
            std::string(mixed_zones_message) + "\n" + std::string(mixed_zones_message) + "\n");
  EXPECT_EQ(recorder.answer_requests(), 2u);
}

}  // namespace
}  // namespace vorozo
