/*
 * Checks the operations that cut a polyline to a range, split its segments, resample it at a step
 * and carry the vertex positions of one polyline over to another. Tables of cases build a chain
 * with make_vector, edit it in place or fill two output vectors, then compare coordinates and
 * running positions node by node. Interpolated values are mostly compared within 1e-12, exact ones
 * by plain equality. Closed chains, unusable steps and requests for too many vertices are tried as
 * well.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "core/error.hpp"
#include "geometry/vector.hpp"

#include "chain_support.hpp"
#include "support/bounded_memory.hpp"

namespace vorozo {
namespace {

using test::expect_chain;
using test::make_vector;
using test::positions;
using test::Pt;
using test::xs;
using test::ys;
using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::Pointwise;

// Pointwise passes each pair of actual and expected values as a tuple and also demands equal
// sizes, so a missing or extra vertex fails too. A NaN fails, since its comparison is false.
MATCHER_P(NearlyAll, tolerance, "") {
  return std::fabs(std::get<0>(arg) - std::get<1>(arg)) <= tolerance;
}

// The walk is bounded by the vertex count and not by a null next, because in a closed chain the
// next pointers lead round without end.
std::vector<double> zs(const VECTOR& v) {
  std::vector<double> out;
  const SEGMENT_PTR* node = v.first();
  for (int i = 0; i < v.nb_vertices(); ++i, node = node->next) out.push_back(node->vertex->z);
  return out;
}

TEST(VectorResampling, KeepBetweenPositionsAndX) {
  struct Case {
    const char* what;
    std::vector<Pt> points;
    bool by_x;
    double lo, hi;
    std::vector<double> x, y, position;
  };
  // Positions count from 0 again at the new first vertex. In the case that starts inside, both
  // segments are 5 long, so 2.5 is halfway along the first and gives (1.5, 2); the old vertex (3,
  // 4) then lies at 2.5 and the clamped end (6, 8) at 7.5.
  const Case cases[] = {
      {"positions inside segments",
       {{0, 0}, {10, 0}, {20, 0}},
       false,
       5,
       15,
       {5, 10, 15},
       {0, 0, 0},
       {0, 5, 10}},
      {"start on a vertex", {{0, 0}, {10, 0}, {20, 0}}, false, 10, 15, {10, 15}, {0, 0}, {0, 5}},
      {"both in one segment", {{0, 0}, {10, 0}, {20, 0}}, false, 12, 15, {12, 15}, {0, 0}, {0, 3}},
      {"bounds beyond the ends are clamped",
       {{0, 0}, {10, 0}, {20, 0}},
       false,
       -5,
       25,
       {0, 10, 20},
       {0, 0, 0},
       {0, 10, 20}},
      {"end beyond, start inside",
       {{0, 0}, {3, 4}, {6, 8}},
       false,
       2.5,
       99,
       {1.5, 3, 6},
       {2, 4, 8},
       {0, 2.5, 7.5}},
      {"x values",
       {{0, 0}, {10, 5}, {20, 0}},
       true,
       5,
       15,
       {5, 10, 15},
       {2.5, 5, 2.5},
       {0, std::hypot(5, 2.5), 2 * std::hypot(5, 2.5)}},
      {"x beyond the ends",
       {{0, 0}, {10, 5}, {20, 0}},
       true,
       -1,
       30,
       {0, 10, 20},
       {0, 5, 0},
       {0, std::hypot(10, 5), 2 * std::hypot(10, 5)}},
  };
  for (const Case& c : cases) {
    auto v = make_vector(c.points);
    if (c.by_x) {
      v->keep_between_x_vector(c.lo, c.hi);
    } else {
      v->keep_between_positions_vector(c.lo, c.hi);
    }
    expect_chain(*v);
    EXPECT_THAT(xs(*v), Pointwise(NearlyAll(1e-12), c.x)) << c.what;
    EXPECT_THAT(ys(*v), Pointwise(NearlyAll(1e-12), c.y)) << c.what;
    EXPECT_THAT(positions(*v), Pointwise(NearlyAll(1e-12), c.position)) << c.what;
  }
}

TEST(VectorResampling, KeepBetweenLeavesRingsAndEmptyRangesAlone) {
  struct Case {
    const char* what;
    bool closed;
    bool by_x;
    double lo, hi;
  };
  const Case cases[] = {
      {"first bound not below the second", false, false, 15, 5},
      {"equal bounds", false, false, 5, 5},
      {"both beyond the end", false, false, 30, 40},
      {"both before the start", false, true, -9, -1},
      {"ring", true, false, 5, 15},
      {"ring by x", true, true, 5, 15},
  };
  for (const Case& c : cases) {
    auto v = make_vector({{0, 0}, {10, 0}, {20, 0}}, c.closed);
    // Holding the shared pointer keeps the vertex alive, so its address cannot be reused: equal
    // pointers later prove that the vertex itself stayed.
    const auto first_vertex = v->first()->vertex;
    if (c.by_x) {
      v->keep_between_x_vector(c.lo, c.hi);
    } else {
      v->keep_between_positions_vector(c.lo, c.hi);
    }
    EXPECT_THAT(xs(*v), ElementsAre(0, 10, 20)) << c.what;
    EXPECT_EQ(v->first()->vertex, first_vertex) << c.what;
    EXPECT_EQ(v->closed(), c.closed);
  }
}

// The number of parts is length / step cut to a whole number, but at least 1: 10 / 4 = 2.5 gives 2
// parts of 5, and 10 / 6 leaves the segment whole.
TEST(VectorResampling, Densify) {
  struct Case {
    double step;
    std::vector<double> x;
  };
  const Case cases[] = {
      {3, {0, 10 / 3.0, 20 / 3.0, 10}},
      {4, {0, 5, 10}},
      {6, {0, 10}},
      {5, {0, 5, 10}},
      {10, {0, 10}},
  };
  for (const Case& c : cases) {
    auto v = make_vector({{0, 0}, {10, 0}});
    v->densify_vector(c.step);
    expect_chain(*v);
    EXPECT_THAT(xs(*v), Pointwise(NearlyAll(1e-12), c.x)) << "step " << c.step;
  }
  // Every segment on its own; z and the dimension follow each start vertex.
  VECTOR three;
  three.add_vertex_xyz_vector(0, 0, 0);
  three.add_vertex_xyz_vector(0, 4, 8);
  three.add_vertex_xyz_vector(0, 5, 8);
  // The first segment is 4 long in the plane, so step 2 gives 2 parts; its length in space, about
  // 8.9, would give 4. The new vertex gets z = 4, halfway from 0 to 8.
  three.densify_vector(2, true);
  EXPECT_THAT(ys(three), ElementsAre(0, 2, 4, 5));
  EXPECT_THAT(zs(three), ElementsAre(0, 4, 8, 8));
  EXPECT_EQ(test::node_at(three, 1)->vertex->dimension, 3);
  EXPECT_EQ(test::node_at(three, 1)->vertex->use_count, 1);

  auto ring = make_vector({{0, 0}, {10, 0}, {10, 10}}, true);
  // Step 1 would split the sides of 10, but a ring is left as it is. A bad step throws even here,
  // so the step is checked before the ring is passed over.
  ring->densify_vector(1);
  EXPECT_EQ(ring->nb_vertices(), 3);
  for (const double bad : {0.0, -1.0, std::nan("")}) {
    EXPECT_THROW(ring->densify_vector(bad), ArgumentError);
  }

  // A step far below the length asks for more vertices than memory holds:
  // refused, the polyline unchanged.
  for (const double tiny : {20.0 / densify_vertices_limit, 1e-7, 1e-300, 4.6e-9}) {
    // The steps strain the counting in different ways: 10 / 1e-300 fits no integer type, while
    // 4.6e-9 asks for about 2.17e9 parts per segment, past the largest 32-bit signed integer, and
    // 4.35e9 together, which 32 bits would wrap to some 53 million.
    auto long_line = make_vector({{0, 0}, {10, 0}, {10, 10}});
    EXPECT_THROW(long_line->densify_vector(tiny), ArgumentError) << tiny;
    EXPECT_EQ(long_line->nb_vertices(), 3);
  }
}

struct Resampled {
  std::unique_ptr<VECTOR> out1;
  std::unique_ptr<VECTOR> out2;
};

TEST(VectorResampling, ResampleAtAStepThatDividesTheLength) {
  auto v = make_vector({{0, 0}, {10, 0}});
  Resampled r;
  v->resample_vector(r.out1, r.out2, 3, 0);
  ASSERT_TRUE(r.out1 && r.out2);
  expect_chain(*r.out1);
  EXPECT_THAT(xs(*r.out1), Pointwise(NearlyAll(1e-12), {0.0, 10 / 3.0, 20 / 3.0, 10.0}));
  EXPECT_THAT(positions(*r.out1), Pointwise(NearlyAll(1e-12), {0.0, 10 / 3.0, 20 / 3.0, 10.0}));
  EXPECT_NE(r.out1->last()->vertex, v->last()->vertex) << "the end fell on a point";
  EXPECT_THAT(xs(*r.out2), Pointwise(NearlyAll(1e-12), {0.0, 10 / 3.0, 20 / 3.0, 10.0}));
  EXPECT_THAT(ys(*r.out2), ElementsAre(0, 0, 0, 0));
  EXPECT_EQ(r.out2->first()->vertex->dimension, 3);
  EXPECT_EQ(v->linked_vector, r.out1.get());
  EXPECT_EQ(r.out1->linked_vector, r.out2.get());
  const SEGMENT_PTR* a = r.out1->first();
  const SEGMENT_PTR* b = r.out2->first();
  // Twins run one way, from the first output to the second. The last node starts no segment, so
  // its index and length are not looked at.
  for (int i = 0; i < 4; ++i, a = a->next, b = b->next) {
    EXPECT_EQ(a->twin(), b) << "node " << i + 1;
    EXPECT_EQ(b->twin(), nullptr);
    if (i < 3) {
      EXPECT_EQ(a->index, i + 1);
      EXPECT_NEAR(a->length, 10 / 3.0, 1e-12);
    }
  }
}

TEST(VectorResampling, ResampleIntoPassesShortSegmentsAndDropsTheTail) {
  auto v = make_vector({{0, 0}, {1, 0}, {2, 0}, {5, 0}});
  Resampled r;
  // From 0 the walk passes 1 and 2 and sets a point at 3; the 2 left over are shorter than the
  // step and get none. resample_vector fits the step to the length first, so it does reach the
  // end.
  v->resample_into_vector(r.out1, r.out2, 3, 0);
  EXPECT_THAT(xs(*r.out1), ElementsAre(0, 3));
  EXPECT_THAT(positions(*r.out1), ElementsAre(0, 3));
  EXPECT_EQ(r.out1->first()->length, 3);
  v->resample_vector(r.out1, r.out2, 3, 0);
  // 5 / 3 rounds to 2 parts of 2.5.
  EXPECT_THAT(xs(*r.out1), ElementsAre(0, 2.5, 5));

  // Vertices falling within the tolerance window are taken as they are.
  auto w = make_vector({{0, 0}, {2.9, 0}, {6.1, 0}, {9, 0}});
  // 2.9 is 0.1 short of 3 and 6.1 is 0.1 past 6, both inside the window of 0.2, so no points are
  // made at 3 and 6.
  w->resample_into_vector(r.out1, r.out2, 3, 0.2);
  EXPECT_THAT(xs(*r.out1), ElementsAre(0, 2.9, 6.1, 9));
  EXPECT_THAT(positions(*r.out1), ElementsAre(0, 2.9, 6.1, 9));
  // A long segment gives several points, the remainder carries on.
  auto long_one = make_vector({{0, 0}, {7, 0}, {7, 5}});
  // The points at 0, 2, 4 and 6 leave 1 of the first segment; the next point needs 1 more and
  // falls at (7, 1), then (7, 3) and (7, 5).
  long_one->resample_into_vector(r.out1, r.out2, 2, 0);
  EXPECT_THAT(xs(*r.out1), Pointwise(NearlyAll(1e-12), {0.0, 2.0, 4.0, 6.0, 7.0, 7.0, 7.0}));
  EXPECT_THAT(ys(*r.out1), Pointwise(NearlyAll(1e-12), {0.0, 0.0, 0.0, 0.0, 1.0, 3.0, 5.0}));
  EXPECT_THAT(positions(*r.out1), Pointwise(NearlyAll(1e-12), {0., 2., 4., 6., 8., 10., 12.}));
}

TEST(VectorResampling, ResampleAfterCuttingOrReversingReadsNothingPastTheEnd) {
  // Each edit leaves a stale length on the new last node, which starts no
  // segment; a step longer than what is left makes the walk reach it.
  struct Case {
    const char* what;
    void (*edit)(VECTOR&);
    double step;
    std::vector<double> into, resampled;
  };
  // With step 7 on a length of 5 the fixed step yields only the start, while the fitted one rounds
  // 5 / 7 to 1 part and gives both ends; 20 / 25 does the same after the reversal.
  const Case cases[] = {
      {"after keep_between_positions",
       [](VECTOR& v) { v.keep_between_positions_vector(0, 5); },
       7,
       {0},
       {0, 5}},
      {"after reverse", [](VECTOR& v) { v.reverse_vector(); }, 25, {20}, {20, 0}},
  };
  for (const Case& c : cases) {
    auto v = make_vector({{0, 0}, {10, 0}, {20, 0}});
    v->update_positions_vector();
    // Set after the positions are updated and before the edit, so that the edit meets a length
    // that is plainly wrong.
    v->first()->length = 1000;
    c.edit(*v);
    Resampled r;
    v->resample_into_vector(r.out1, r.out2, c.step, 0);
    EXPECT_THAT(xs(*r.out1), Pointwise(NearlyAll(1e-12), c.into)) << c.what;
    v->resample_vector(r.out1, r.out2, c.step, 0);
    EXPECT_THAT(xs(*r.out1), Pointwise(NearlyAll(1e-12), c.resampled)) << c.what;
  }
}

TEST(VectorResampling, DegenerateVectorsAndSteps) {
  Resampled r;
  auto ring = make_vector({{0, 0}, {10, 0}, {10, 10}}, true);
  ring->resample_vector(r.out1, r.out2, 3, 0);
  EXPECT_THAT(xs(*r.out1), ElementsAre(0));
  EXPECT_THAT(xs(*r.out2), ElementsAre(0));
  ring->resample_into_vector(r.out1, r.out2, 3, 0);
  EXPECT_THAT(xs(*r.out1), ElementsAre(0));

  auto single = make_vector({{4, 5}});
  single->resample_vector(r.out1, r.out2, 3, 0);
  EXPECT_THAT(xs(*r.out1), ElementsAre(4));
  auto same = make_vector({{4, 5}, {4, 5}, {4, 5}});
  // The length is 0, and 0 / 3 rounds to no parts, so there is no fitted step to walk with; the
  // result keeps one point per vertex.
  same->resample_vector(r.out1, r.out2, 3, 0);
  EXPECT_THAT(xs(*r.out1), ElementsAre(4, 4, 4));
  EXPECT_THAT(positions(*r.out1), ElementsAre(0, 0, 0));

  auto v = make_vector({{0, 0}, {10, 0}});
  for (const double bad : {0.0, -3.0}) {
    EXPECT_THROW(v->resample_vector(r.out1, r.out2, bad, 0), ArgumentError);
    EXPECT_THROW(v->resample_into_vector(r.out1, r.out2, bad, 0), ArgumentError);
  }
}

// A mistyped coordinate (6000000000.0 for 6000.0) makes a river axis ask
// for more vertices than memory holds: refused naming the polyline, before
// any is made, as densifying is.
TEST(VectorResampling, ResamplingIntoMoreVerticesThanTheBoundIsRefusedNamingThePolyline) {
  const auto axis = [](double x) {
    auto v = make_vector({{0, 0}, {3000, 0}, {x, 0}});
    v->name = "river axis";
    return v;
  };
  for (const double x : {6000000000.0, 1e300}) {
    SCOPED_TRACE(x);
    // 256 << 20 bytes are 256 MiB. 6e9 points would not fit in that at one byte each, so the
    // refusal has to come from the count, before the points are made.
    EXPECT_REFUSED_WITHIN(std::size_t{256} << 20, {
      Resampled r;
      axis(x)->resample_into_vector(r.out1, r.out2, 1.0, 0);
    });
    Resampled r;
    try {
      axis(x)->resample_into_vector(r.out1, r.out2, 1.0, 0);
      ADD_FAILURE() << "not refused";
    } catch (const ArgumentError& e) {
      EXPECT_NE(std::string(e.what()).find("\"river axis\""), std::string::npos) << e.what();
    }
  }
  // The bound's own size passes.
  Resampled r;
  axis(6000.0)->resample_into_vector(r.out1, r.out2, 1.0, 0);
  EXPECT_EQ(r.out1->nb_vertices(), 6001);
}

TEST(VectorResampling, MatchPositions) {
  VECTOR v, w;
  v.add_vertex_xyz_vector(0, 0, 0);
  v.add_vertex_xyz_vector(10, 0, 0);
  w.add_vertex_xyz_vector(0, 5, 0);
  w.add_vertex_xyz_vector(4, 5, 0);
  w.add_vertex_xyz_vector(10, 5, 0);
  v.match_positions_vector(w);
  expect_chain(v);
  EXPECT_THAT(xs(v), ElementsAre(0, 4, 10));
  EXPECT_EQ(test::node_at(v, 1)->position, 4);
  EXPECT_EQ(test::node_at(v, 1)->vertex->dimension, 3);
  EXPECT_THAT(xs(w), ElementsAre(0, 4, 10));

  // By |dx| for 2-D vertices, both ways, relative to each total.
  auto a = make_vector({{0, 0}, {5, 1}, {10, 0}});
  auto b = make_vector({{0, 0}, {2, 0}, {20, 0}});
  // a has its vertices at 0, 0.5 and 1 of its total, b at 0, 0.1 and 1. So a gains 0.1 * 10 = 1,
  // where its first segment has y = 0.2, and b gains 0.5 * 20 = 10.
  a->match_positions_vector(*b);
  EXPECT_THAT(xs(*a), ElementsAre(0, 1, 5, 10));
  EXPECT_THAT(xs(*b), ElementsAre(0, 2, 10, 20));
  EXPECT_THAT(ys(*a), Pointwise(NearlyAll(1e-12), {0.0, 0.2, 1.0, 0.0}));

  // The walk stops at either vector's last node; rings are left alone.
  auto c = make_vector({{0, 0}, {10, 0}});
  auto d = make_vector({{0, 0}, {10, 0}, {5, 0}, {10, 0}});
  c->match_positions_vector(*d);
  EXPECT_THAT(xs(*c), ElementsAre(0, 10));
  EXPECT_THAT(xs(*d), ElementsAre(0, 10, 5, 10));
  auto ring = make_vector({{0, 0}, {10, 0}, {10, 10}}, true);
  auto e = make_vector({{0, 0}, {3, 0}, {10, 0}});
  // A ring blocks the matching both as the receiver and as the argument, and the open partner
  // gains nothing either.
  ring->match_positions_vector(*e);
  e->match_positions_vector(*ring);
  EXPECT_EQ(ring->nb_vertices(), 3);
  EXPECT_EQ(e->nb_vertices(), 3);
}

}  // namespace
}  // namespace vorozo
