// Polylines with values: groups, copies, the integral along the line and
// its refusals, and who keeps the polyline.
#include "geometry/vector_with_values.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/error.hpp"
#include "geometry/vector.hpp"
#include "zone_support.hpp"

namespace vorozo {
namespace {

using namespace test;

// Parameter 1 of group i holds values[i - 1].
std::shared_ptr<VECTOR_WITH_VALUES> valued(std::shared_ptr<VECTOR> line,
                                           std::initializer_list<double> values) {
  // Passing false gives one group per vertex. The count is fixed at this point, so the polyline
  // must already hold its vertices.
  auto item = std::make_shared<VECTOR_WITH_VALUES>();
  item->init_vector_with_values(std::move(line), false);
  int g = 0;
  // Groups count from 1, hence the increment before use. Fewer values than vertices leave the last
  // groups empty, which the refusal test relies on; one value too many makes group() throw.
  for (double v : values) item->group(++g).add_double_param(v, "q");
  return item;
}

TEST(VectorWithValues, GroupsPerVertexOrOne) {
  auto line = polyline({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
  VECTOR_WITH_VALUES per_vertex;
  per_vertex.init_vector_with_values(line, false);
  EXPECT_EQ(per_vertex.nb_groups(), 5);
  EXPECT_FALSE(per_vertex.one_set);
  EXPECT_EQ(per_vertex.vector, line);
  EXPECT_EQ(per_vertex.group(5).count(), 0);
  EXPECT_EQ(per_vertex.group(5).step(), 10);
  EXPECT_THROW(per_vertex.group(6), ArgumentError);
  // Later edits of the polyline do not resize the groups.
  line->add_vertex_xyz_vector(5, 0);
  EXPECT_EQ(per_vertex.nb_groups(), 5);

  // The polyline has six vertices by now, yet the flag puts them all under a single group.
  VECTOR_WITH_VALUES whole;
  whole.init_vector_with_values(line, true);
  EXPECT_EQ(whole.nb_groups(), 1);
  EXPECT_TRUE(whole.one_set);

  // This also yields one group, but one_set stays false, so a count of 1 does not tell how the
  // item was set up.
  VECTOR_WITH_VALUES single;
  single.init_vector_with_values_single(line, false);
  EXPECT_EQ(single.nb_groups(), 1);
  EXPECT_FALSE(single.one_set);

  VECTOR_WITH_VALUES none;
  EXPECT_THROW(none.init_vector_with_values(nullptr, false), ArgumentError);
}

TEST(VectorWithValues, IntegralAlongAnOpenLine) {
  auto item = valued(polyline({{0, 0}, {3, 0}, {3, 4}}), {2, 4, 6});
  // Trapezoids over lengths 3 and 4: 3 * (2+4)/2 = 9 and 4 * (4+6)/2 = 20, together 29.
  EXPECT_DOUBLE_EQ(item->integrate_value_vector_with_values(1), 29.0);
  for (int g = 1; g <= 3; ++g) EXPECT_TRUE(item->group(g).param(1).was_read);
  // Positions are refreshed on the way.
  EXPECT_EQ(item->vector->first()->next->next->position, 7.0);

  // One vertex or none leaves no segment to integrate over, so the result is exactly 0 and nothing
  // is thrown.
  auto point = valued(polyline({{1, 1}}), {5});
  EXPECT_EQ(point->integrate_value_vector_with_values(1), 0.0);
  auto empty = std::make_shared<VECTOR_WITH_VALUES>();
  empty->init_vector_with_values(std::make_shared<VECTOR>(), false);
  EXPECT_EQ(empty->integrate_value_vector_with_values(1), 0.0);
}

TEST(VectorWithValues, IntegralAroundARingWrapsToTheFirstGroup) {
  // Square of side 2: segments 2 * (1+2)/2, 2 * (2+3)/2, 2 * (3+4)/2 and the
  // closing one 2 * (4+1)/2.
  auto item = valued(polyline({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true), {1, 2, 3, 4});
  EXPECT_DOUBLE_EQ(item->integrate_value_vector_with_values(1), 3.0 + 5.0 + 7.0 + 5.0);
  // In a ring the node before the first one starts the closing segment, here from (0, 2) back to
  // (0, 0).
  EXPECT_EQ(item->vector->first()->previous->length, 2.0);  // closing length computed
}

TEST(VectorWithValues, IntegralRefusesWhatItCannotRead) {
  struct Case {
    const char* what;
    std::shared_ptr<VECTOR_WITH_VALUES> item;
    int k;
  };
  // Group 1 does hold parameter 1, so the refusal is due to the single group and not to a missing
  // value.
  auto one_set = std::make_shared<VECTOR_WITH_VALUES>();
  one_set->init_vector_with_values(polyline({{0, 0}, {1, 0}}), true);
  one_set->group(1).add_double_param(1.0, "q");
  auto grown = valued(polyline({{0, 0}, {1, 0}}), {1, 2});
  grown->vector->add_vertex_xyz_vector(2, 0);  // three vertices, two groups
  auto ring = valued(polyline({{0, 0}, {1, 0}, {1, 1}}), {1, 2, 3});
  ring->vector->add_vertex_xyz_vector(0, 1);
  ring->vector->close_vector();  // four segments, three groups
  auto short_group = valued(polyline({{0, 0}, {1, 0}, {2, 0}}), {1, 2, 3});
  // The extra parameter gets index 2 in group 2 alone.
  short_group->group(2).add_double_param(9.0, "r");
  auto missing = valued(polyline({{0, 0}, {1, 0}, {2, 0}}), {1, 2});  // group 3 empty
  for (const Case& c : {
           Case{"one group for the whole line", one_set, 1},
           Case{"fewer groups than vertices", grown, 1},
           Case{"ring with a group short", ring, 1},
           Case{"parameter missing from groups 1 and 3", short_group, 2},
           Case{"a group without parameters", missing, 1},
           Case{"parameter 0", valued(polyline({{0, 0}, {1, 0}}), {1, 2}), 0},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(c.item->integrate_value_vector_with_values(c.k), ArgumentError);
    // A refusal must leave no parameter marked as read, so the groups have to be checked before
    // the first one is marked. The item with group 3 empty shows this: groups 1 and 2 are
    // readable, and marking them on the way would fail here.
    for (int g = 1; g <= c.item->nb_groups(); ++g) {
      for (const ONE_PARAM& p : c.item->group(g).params()) EXPECT_FALSE(p.was_read);
    }
  }
}

TEST(VectorWithValues, CopyIsDeepAndTakesProperties) {
  auto source_line = polyline({{0, 0}, {1, 0}, {2, 0}});
  source_line->line.colour.packed = 42;
  source_line->line.width = 4;
  source_line->legend.text = "source";
  source_line->used = false;
  auto source = valued(source_line, {1, 2, 3});
  source->group(2).set_name("second");

  VECTOR_WITH_VALUES copy;
  EXPECT_THROW(copy.copy_vector_with_values(*source), ArgumentError);  // no polyline yet
  // The target needs a polyline of its own, because the copy writes the line style, legend and
  // used flag into it and leaves its vertices alone.
  copy.vector = polyline({{5, 5}});
  copy.copy_vector_with_values(*source);
  EXPECT_EQ(copy.nb_groups(), 3);
  EXPECT_EQ(copy.group(2).name(), "second");
  EXPECT_EQ(copy.group(3).get_double_param_index(1), 3.0);
  EXPECT_EQ(copy.vector->nb_vertices(), 1);  // keeps its own vertices
  EXPECT_EQ(copy.vector->line.colour.packed, 42);
  EXPECT_EQ(copy.vector->line.width, 4);
  EXPECT_EQ(copy.vector->legend.text, "source");
  EXPECT_FALSE(copy.vector->used);

  // Changing the copy must not reach the source, which proves that the parameters themselves were
  // duplicated.
  copy.group(1).set_double_param("q", 100.0);
  EXPECT_EQ(source->group(1).get_double_param_index(1), 1.0);
  EXPECT_EQ(copy.group(1).get_double_param_index(1), 100.0);

  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  source->find_minmax_vector_with_values(x0, x1, y0, y1);
  EXPECT_EQ(x0, 0.0);
  EXPECT_EQ(x1, 2.0);
  // Without a polyline the bounds come back inverted, the minimum at 1e300 and the maximum at
  // -1e300. The variables still hold the previous result, so this also shows that they are
  // overwritten.
  VECTOR_WITH_VALUES none;
  none.find_minmax_vector_with_values(x0, x1, y0, y1);
  EXPECT_EQ(x0, 1e300);
  EXPECT_EQ(y1, -1e300);
}

TEST(VectorWithValues, ThePolylineGoesWithItsLastHolder) {
  auto kept = polyline({{0, 0}, {1, 1}});
  {
    VECTOR_WITH_VALUES sharing;
    sharing.init_vector_with_values(kept, false, false);
  }
  EXPECT_EQ(kept->nb_vertices(), 2);  // left intact for its owner

  std::weak_ptr<VECTOR> watch;
  {
    VECTOR_WITH_VALUES owning;
    auto line = polyline({{0, 0}, {1, 1}});
    // The weak pointer does not keep the polyline alive, and it is taken before the move because
    // line cannot be relied on afterwards.
    watch = line;
    owning.init_vector_with_values(std::move(line), false, true);
    EXPECT_TRUE(owning.owns_vector);
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace vorozo
