/*
 * Checks the exact sequence of drawing calls that vectors, zones, zone sets and point lists issue.
 * The fixture puts a recording painter in place, and its draw helper empties the record, draws one
 * item and returns the calls made. Each test compares that list in full and in order, so an extra,
 * missing or moved call fails it. The drawing options select between line strips and walls, and
 * the last tests cover which vectors of a zone are drawn and how loose points appear.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/drawing.hpp"
#include "geometry/geometry_lists.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "zone_support.hpp"

namespace vorozo {
namespace {

using gl::begin_call;
using gl::colour3f_call;
using gl::DrawCall;
using gl::end_call;
using gl::line_width_call;
using gl::normal3d_call;
using gl::point_size_call;
using gl::Primitive;
using gl::vertex2d_call;
using gl::vertex3d_call;
using test::polyline;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class VectorDrawing : public ::testing::Test {
 protected:
  // Clearing first keeps the calls of an earlier draw out of the result, so one test can draw
  // several items. The calls are returned by value and stay intact when the next draw clears the
  // recorder.
  std::vector<DrawCall> draw(OPENGL_ITEM& item, const DrawingOptions& options) {
    recorder_.clear();
    item.draw_ogl_item(options);
    return recorder_.calls();
  }

  static DrawingOptions lines(float width) {
    DrawingOptions options;
    options.line_width = width;
    return options;
  }
  // The tests use two values of the switch: 0 gives grey walls and -1 gives white ones.
  static DrawingOptions walls(double height, std::int64_t colour_switch) {
    DrawingOptions options;
    options.walls = true;
    options.wall_height = height;
    options.wall_colour_switch = colour_switch;
    return options;
  }

  // The recorder has to be declared before the scope: members are built in this order and
  // destroyed in reverse, so the scope never outlives the painter it was given.
  gl::RecordingPainter recorder_;
  gl::ScopedPainter scope_{recorder_};
};

const DrawCall near_black = colour3f_call(0.01f, 0.01f, 0.01f);

TEST_F(VectorDrawing, ALineStripThroughEveryVertexAndBackToTheFirstOfARing) {
  auto open = polyline({{0, 0}, {1, 0}, {1, 1}});
  open->line.width = 7;  // the vector's own properties are not read
  open->line.colour.red = 255;
  EXPECT_THAT(
      draw(*open, lines(2.5f)),
      ElementsAre(line_width_call(2.5f), begin_call(Primitive::line_strip), near_black,
                  vertex2d_call(0, 0), vertex2d_call(1, 0), vertex2d_call(1, 1), end_call()));
  auto ring = polyline({{0, 0}, {1, 0}, {1, 1}}, true);
  EXPECT_THAT(draw(*ring, lines(1.0f)),
              ElementsAre(line_width_call(1.0f), begin_call(Primitive::line_strip), near_black,
                          vertex2d_call(0, 0), vertex2d_call(1, 0), vertex2d_call(1, 1),
                          vertex2d_call(0, 0), end_call()));
  // Vertices other than 2-D go out in 3-D.
  VECTOR mixed;
  mixed.add_vertex_xyz_vector(0, 1, 2);
  // A vertex with only x is sent with y and z as 0, not skipped.
  mixed.add_vertex_xyz_vector(3);
  EXPECT_THAT(draw(mixed, lines(1.0f)),
              ElementsAre(line_width_call(1.0f), begin_call(Primitive::line_strip), near_black,
                          vertex3d_call(0, 1, 2), vertex3d_call(3, 0, 0), end_call()));
}

TEST_F(VectorDrawing, WallsStandOnZeroUnderEverySegmentWithTheRightHandNormal) {
  VECTOR segment;
  segment.add_vertex_xyz_vector(0, 0, 5);  // z is not used
  segment.add_vertex_xyz_vector(1, 0, 5);
  // The corners run along the bottom from start to end and back along the top, at heights 0 and 2;
  // the stored z of 5 appears nowhere.
  EXPECT_THAT(draw(segment, walls(2.0, 0)),
              ElementsAre(begin_call(Primitive::quads), colour3f_call(0.5f, 0.5f, 0.5f),
                          normal3d_call(0, -1, 0), vertex3d_call(0, 0, 0), vertex3d_call(1, 0, 0),
                          vertex3d_call(1, 0, 2), vertex3d_call(0, 0, 2), end_call()));

  // A ring's closing segment has its wall too; the switch makes them white.
  auto square = polyline({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true);
  // One begin, one colour and one end enclose all four walls, so only the normal and the corners
  // repeat for each segment.
  std::vector<DrawCall> expected{begin_call(Primitive::quads), colour3f_call(1, 1, 1)};
  // The first corner is listed again at the end so that the closing segment, from (0,2) to (0,0),
  // can be formed with s + 1.
  const double corners[5][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}};
  for (int s = 0; s < 4; ++s) {
    const double* a = corners[s];
    const double* b = corners[s + 1];
    // The normal is (dy, -dx, 0) and keeps the segment's length: the side from (0,0) to (2,0)
    // gives (0,-2,0), not a unit vector. On this counter-clockwise ring it points outwards.
    expected.push_back(normal3d_call(b[1] - a[1], -(b[0] - a[0]), 0));
    expected.push_back(vertex3d_call(a[0], a[1], 0));
    expected.push_back(vertex3d_call(b[0], b[1], 0));
    expected.push_back(vertex3d_call(b[0], b[1], 3));
    expected.push_back(vertex3d_call(a[0], a[1], 3));
  }
  expected.push_back(end_call());
  EXPECT_THAT(draw(*square, walls(3.0, -1)), ElementsAreArray(expected));
}

TEST_F(VectorDrawing, OneVertexEmptyVectorsAndNoContext) {
  auto one = polyline({{4, 5}});
  // A single vertex still opens and closes a strip. As walls it has no segment, so begin, colour
  // and end go out with no corners between them.
  EXPECT_THAT(draw(*one, lines(1.0f)),
              ElementsAre(line_width_call(1.0f), begin_call(Primitive::line_strip), near_black,
                          vertex2d_call(4, 5), end_call()));
  EXPECT_THAT(draw(*one, walls(1.0, 0)), ElementsAre(begin_call(Primitive::quads),
                                                     colour3f_call(0.5f, 0.5f, 0.5f), end_call()));

  VECTOR empty;
  // With no vertices at all nothing is issued, not even the line width, and closing the empty
  // vector does not change that.
  EXPECT_THAT(draw(empty, lines(1.0f)), IsEmpty());
  EXPECT_THAT(draw(empty, walls(1.0, 0)), IsEmpty());
  empty.close_vector();
  EXPECT_THAT(draw(empty, lines(1.0f)), IsEmpty());

  // The vector drawn next produced calls earlier in this test, so its empty result now comes from
  // this flag alone.
  recorder_.current = false;
  DYNAMIC_LIST_OF_VERTEX points;
  points.add_to_list_of_vertex(std::make_shared<VERTEX>(1.0, 2.0));
  EXPECT_THAT(draw(*one, lines(1.0f)), IsEmpty());
  EXPECT_THAT(draw(points, {}), IsEmpty());
}

TEST_F(VectorDrawing, ZonesDrawTheirUsedVectorsOnly) {
  ZONES set;
  // This reference is still used after the second zone is added, so the set must not move its
  // zones when it grows.
  ZONE& first = set.add_new_zone_zones();
  ZONE& second = set.add_new_zone_zones();
  second.used = false;  // a zone's own flag does not count
  auto a = polyline({{0, 0}, {1, 0}});
  auto skipped = polyline({{5, 5}, {6, 6}});
  skipped->used = false;
  auto b = polyline({{2, 2}, {3, 3}});
  first.vectors.add_to_list_of_vector(a);
  first.vectors.add_to_list_of_vector(skipped);
  second.vectors.add_to_list_of_vector(b);

  const auto strip = [](double x0, double y0, double x1, double y1) {
    return std::vector<DrawCall>{line_width_call(1.0f),
                                 begin_call(Primitive::line_strip),
                                 near_black,
                                 vertex2d_call(x0, y0),
                                 vertex2d_call(x1, y1),
                                 end_call()};
  };
  // The set draws zone by zone in the order of insertion, and each vector has its own complete
  // strip with nothing in between.
  std::vector<DrawCall> both = strip(0, 0, 1, 0);
  const std::vector<DrawCall> b_calls = strip(2, 2, 3, 3);
  both.insert(both.end(), b_calls.begin(), b_calls.end());

  EXPECT_THAT(draw(first, lines(1.0f)), ElementsAreArray(strip(0, 0, 1, 0)));
  EXPECT_THAT(draw(set, lines(1.0f)), ElementsAreArray(both));
  // Drawn directly, the same vector appears: its used flag is applied by the zone that holds it,
  // not by the vector's own drawing.
  EXPECT_THAT(draw(*skipped, lines(1.0f)), ElementsAreArray(strip(5, 5, 6, 6)));
}

TEST_F(VectorDrawing, APointListDrawsPointsInThreeDimensions) {
  DYNAMIC_LIST_OF_VERTEX points;
  points.add_to_list_of_vertex(std::make_shared<VERTEX>(1.0, 2.0));
  points.add_to_list_of_vertex(std::make_shared<VERTEX>(3.0, 4.0, 5.0));
  // The point size stays 5 although the options ask for a line width of 9. Unlike in a line strip,
  // a 2-D vertex is sent in 3-D here, with z as 0.
  EXPECT_THAT(draw(points, lines(9.0f)),
              ElementsAre(point_size_call(5.0f), begin_call(Primitive::points),
                          vertex3d_call(1, 2, 0), vertex3d_call(3, 4, 5), end_call()));
}

}  // namespace
}  // namespace vorozo
