// Cutting polylines and polygons by the centre lines of a grid, and the
// clean-up that keeps the crossings of every line in pairs.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/grid_header.hpp"
#include "geometry/geometry_lists.hpp"
#include "geometry/vector.hpp"

#include "chain_support.hpp"
#include "grid_support.hpp"

namespace vorozo {
namespace {

using test::grid;
using test::make_vector;
using test::Pt;

// Cuts chains with cut_by_grid_vector and checks both sides of the result: the new chain of
// crossings, and one vector of crossings per row and column line. A crossing is one shared vertex
// held by a node on each side, and the two nodes reach each other through twin(). Random star
// polygons test the general rules, which are an even number of sorted crossings on each line and a
// twin for each cut node. Small fixed shapes then pin exact points, order, flags and errors. The
// later clean-up tests fill the same structures by hand, so that a single clean-up step can run
// without the cut before it.
TEST(GridCutting, RandomPolygonsKeepEveryLineInPairs) {
  // The fixed seed makes polygon k in a failure message the same polygon on the next run with the
  // same standard library.
  std::mt19937 random(2121);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int k = 0; k < 300; ++k) {
    // The centre falls between 6.1 and 7.1. The added 0.1 keeps it off the quarter-cell lattice,
    // so no vertex coincides with it and each has a defined angle. With a radius up to 5.5 a
    // vertex can reach y = 12.5, above the 12 rows, so crossings outside the grid are tried too.
    const Pt c{6.0 + std::round(4.0 * unit(random)) / 4.0 + 0.1,
               6.0 + std::round(4.0 * unit(random)) / 4.0 + 0.1};
    // Gives 3 to 42 draws. Draws that land at the same angle collapse into one point, so the ring
    // can come out shorter than n.
    const int n = 3 + static_cast<int>(unit(random) * 40);
    auto shell = test::lattice_star(random, c, 3.0, 5.5, n, false);
    std::vector<std::vector<Pt>> holes;
    // Odd polygons get a hole, turning clockwise against the counter-clockwise shell and drawn
    // closer to the centre.
    if (k % 2 == 1) holes.push_back(test::lattice_star(random, c, 0.6, 2.2, n / 2 + 3, true));
    // Fewer than three distinct angles make no ring. This must come before the insertion below,
    // which takes a remainder by size - 1.
    if (shell.size() < 3 || (!holes.empty() && holes[0].size() < 3)) continue;
    // Repeated vertices.
    if (k % 3 == 0)
      shell.insert(shell.begin() + 1 + k % (shell.size() - 1), shell[1 + k % (shell.size() - 1)]);
    // The repeated vertex goes in at index 1 or later, so shell[0], where the links to the hole
    // start and end, is not doubled.
    auto polygon = test::chain_with_holes(shell, holes);
    const HEADER_QUOR_GENERIC h = grid(13, 12);
    // The pairing must hold before the clean-up as well as after it, so the same polygon is cut
    // both ways, with fresh line vectors each time.
    for (const bool cleanup : {false, true}) {
      SCOPED_TRACE(testing::Message() << "polygon " << k << (cleanup ? " cleaned" : " raw"));
      std::vector<VECTOR> rows;
      std::vector<VECTOR> columns;
      auto cut = polygon->cut_by_grid_vector(h, rows, columns, true, cleanup);
      test::expect_chain(*cut);
      test::expect_even_lines(rows, columns, cleanup ? "cleaned" : "raw");
      test::expect_twins_on_lines(*cut, rows, columns);
    }
  }
}

// Holds the three outputs together, because the twin pointers run between nodes of the chain and
// nodes of the line vectors.
struct Cut {
  std::vector<VECTOR> rows;
  std::vector<VECTOR> columns;
  std::unique_ptr<VECTOR> cut;
};

// Fixes the tolerance at 1e-8, which the tolerance case in EdgeCases relies on.
Cut cut_of(VECTOR& v, const HEADER_QUOR_GENERIC& h, bool outside = true, bool cleanup = true,
           bool link_mark = false) {
  Cut c;
  c.cut = v.cut_by_grid_vector(h, c.rows, c.columns, outside, cleanup, 1e-8, link_mark);
  return c;
}

void expect_points(const VECTOR& v, const std::vector<Pt>& expected) {
  const auto got = test::points_of(v);
  // The size must match before expected[k] is indexed. A failed ASSERT leaves this helper but not
  // the calling test, which goes on with its next check.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    EXPECT_NEAR(got[k].x, expected[k].x, 1e-12) << "vertex " << k + 1;
    EXPECT_NEAR(got[k].y, expected[k].y, 1e-12) << "vertex " << k + 1;
  }
}

// The shell (0.2, 0.2) .. (3.8, 3.8) with the hole (1.2, 1.2) .. (2.8, 2.8)
// joined by two links, a zero-length segment right after the first link.
std::unique_ptr<VECTOR> square_with_hole() {
  auto v = make_vector({{0.2, 0.2}, {3.8, 0.2}, {3.8, 3.8}, {0.2, 3.8}, {0.2, 0.2}});
  // A node's edge flag describes the segment leaving it. Clearing it on the repeated (0.2, 0.2)
  // makes the step to (1.2, 1.2) a link instead of a side.
  v->last()->edge = false;
  for (const Pt& p :
       std::vector<Pt>{{1.2, 1.2}, {1.2, 1.2}, {1.2, 2.8}, {2.8, 2.8}, {2.8, 1.2}, {1.2, 1.2}}) {
    v->add_vertex_xyz_vector(p.x, p.y);
  }
  // The second link is the closing segment, from the hole's last (1.2, 1.2) back to the shell's
  // first vertex.
  v->last()->edge = false;
  v->close_vector();
  return v;
}

TEST(GridCutting, EdgeCases) {
  // Unit cells from the origin put the centre lines at 0.5 and 1.5 in both directions.
  const HEADER_QUOR_GENERIC h2 = grid(2, 2);
  {
    SCOPED_TRACE("the square: eight crossings in outline order, two on each line");
    auto square = make_vector({{0.2, 0.2}, {1.8, 0.2}, {1.8, 1.8}, {0.2, 1.8}}, true);
    Cut c = cut_of(*square, h2);
    EXPECT_TRUE(c.cut->closed());
    // Each of the four sides crosses two lines. The corners lie on no line and are left out, and a
    // closed chain has as many segments as vertices.
    EXPECT_EQ(c.cut->nb_segments(), 8);
    expect_points(*c.cut, {{0.5, 0.2},
                           {1.5, 0.2},
                           {1.8, 0.5},
                           {1.8, 1.5},
                           {1.5, 1.8},
                           {0.5, 1.8},
                           {0.2, 1.5},
                           {0.2, 0.5}});
    // Line vectors are sorted along the line, not in outline order: the outline meets (1.8, 0.5)
    // before (0.2, 0.5), but row 1 lists x = 0.2 first.
    for (int k = 0; k < 2; ++k) {
      expect_points(c.columns[k], {{0.5 + k, 0.2}, {0.5 + k, 1.8}});
      expect_points(c.rows[k], {{0.2, 0.5 + k}, {1.8, 0.5 + k}});
    }
    test::expect_twins_on_lines(*c.cut, c.rows, c.columns);
    EXPECT_FALSE(c.cut->used);
    // The area stays 0 although the chain is closed, since the cut does not compute it.
    EXPECT_EQ(c.cut->area, 0.0);
    EXPECT_EQ(c.cut->line.width, 0);
  }
  {
    SCOPED_TRACE("a start on a column line merges into its crossing");
    auto v = make_vector({{0.5, 0.2}, {1.8, 0.2}});
    Cut c = cut_of(*v, h2);
    expect_points(*c.cut, {{0.5, 0.2}, {1.5, 0.2}});
    // A twin shows that the node left at the start is the crossing itself and not a bare copy of
    // the start vertex.
    EXPECT_NE(c.cut->first()->twin(), nullptr);
  }
  {
    SCOPED_TRACE("right to left: ordered from the segment's start");
    auto v = make_vector({{2.8, 0.2}, {0.2, 0.2}});
    Cut c = cut_of(*v, grid(3, 1));
    expect_points(*c.cut, {{2.5, 0.2}, {1.5, 0.2}, {0.5, 0.2}});
    // Numbered before the start's copy goes; the last node keeps 0.
    EXPECT_EQ(c.cut->first()->index, 2);
    EXPECT_EQ(c.cut->first()->next->index, 3);
    EXPECT_EQ(c.cut->last()->index, 0);
  }
  {
    SCOPED_TRACE("a crossing within the tolerance of a row line goes onto it");
    // At x = 0.5 the segment is at y = 0.5 + 5e-9, closer to row 1 than the tolerance of 1e-8. The
    // column crossing and the row crossing therefore become one vertex.
    auto v = make_vector({{0.0, 0.0}, {1.0, 1.0 + 1e-8}});
    Cut c = cut_of(*v, h2, true, false);
    ASSERT_EQ(c.cut->nb_vertices(), 1);
    // Compared exactly, because the point must lie on both lines and not merely near them.
    EXPECT_EQ(c.cut->first()->vertex->x, 0.5);
    EXPECT_EQ(c.cut->first()->vertex->y, 0.5);
    EXPECT_EQ(c.rows[0].nb_vertices(), 1);
    EXPECT_EQ(c.columns[0].nb_vertices(), 1);
  }
  {
    SCOPED_TRACE("the outside flag");
    // The slope is 3, so column 1 is crossed at y = 1.1 and column 2 at y = 4.1, above the grid's
    // top at 2.
    auto v = make_vector({{0.2, 0.2}, {1.8, 5.0}});
    Cut kept = cut_of(*v, h2, true);
    // With the flag set, the crossing at 4.1 is kept but moved to the border at 2.0.
    EXPECT_EQ(test::ys(kept.columns[1]), (std::vector<double>{2.0}));
    Cut dropped = cut_of(*v, h2, false);
    // Without the flag that crossing is dropped, while column 1 keeps its own at 1.1, inside the
    // grid.
    EXPECT_EQ(dropped.columns[1].nb_vertices(), 0);
    EXPECT_EQ(dropped.columns[0].nb_vertices(), 1);
  }
  {
    SCOPED_TRACE("a polyline and a ring crossing no line");
    auto v = make_vector({{0.1, 0.1}, {0.3, 0.3}});
    Cut c = cut_of(*v, h2);
    EXPECT_EQ(c.cut->nb_vertices(), 0);
    auto ring = make_vector({{0.1, 0.1}, {0.3, 0.1}, {0.2, 0.3}}, true);
    Cut r = cut_of(*ring, h2);
    EXPECT_EQ(r.cut->nb_vertices(), 0);
    EXPECT_EQ(r.cut->first(), nullptr);
    // The ring is closed but its cut is not, since there is no node to close on.
    EXPECT_FALSE(r.cut->closed());
    for (const auto* family : {&r.rows, &r.columns}) {
      for (const VECTOR& line : *family) EXPECT_EQ(line.nb_vertices(), 0);
    }
  }
  {
    SCOPED_TRACE("an inclusion with both links marked, the mark pending past a null segment");
    auto v = square_with_hole();
    // The area is computed first so that the orientation compared after the cut is one derived
    // from this chain.
    const std::int8_t before = [&] {
      v->compute_area_vector();
      return v->orientation;
    }();
    Cut c = cut_of(*v, grid(4, 4), true, true, true);
    EXPECT_EQ(v->orientation, before);
    test::expect_even_lines(c.rows, c.columns, "inclusion");
    int links = 0;
    const SEGMENT_PTR* n = c.cut->first();
    // Counted by segments, because a closed chain has no null next to stop at.
    for (int k = 0; k < c.cut->nb_segments(); ++k, n = n->next) {
      if (n->edge) continue;
      ++links;
      if (links == 1) {
        // From the shell's last crossing to the hole's first.
        EXPECT_EQ(n->vertex->x, 0.2);
        EXPECT_EQ(n->vertex->y, 0.5);
        // The link from (0.2, 0.2) to (1.2, 1.2) passes through the grid point (0.5, 0.5), yet the
        // marked segment runs straight from (0.2, 0.5) to (1.2, 1.5): the link's own crossing is
        // not in the cut. The mark also has to survive the zero-length segment at (1.2, 1.2),
        // which yields no crossing to carry it.
        EXPECT_EQ(n->next->vertex->x, 1.2);
        EXPECT_EQ(n->next->vertex->y, 1.5);
      } else {
        EXPECT_EQ(n->vertex->x, 1.5);
        EXPECT_EQ(n->vertex->y, 1.2);
        // The hole's last crossing closes onto the first node of the cut, so the second link is
        // again the closing segment.
        EXPECT_EQ(n->next, c.cut->first());
      }
    }
    EXPECT_EQ(links, 2);
    // The input still carries its two cleared flags. Without link_mark they are not passed on, and
    // each cut segment counts as an edge.
    Cut unmarked = cut_of(*v, grid(4, 4));
    n = unmarked.cut->first();
    for (int k = 0; k < unmarked.cut->nb_segments(); ++k, n = n->next) EXPECT_TRUE(n->edge);
  }
}

// A cut vector and line vectors made by hand: each crossing a vertex shared
// by a cut node and a node of its line, the two each other's twin.
struct HandCut {
  VECTOR cut;
  std::vector<VECTOR> rows;
  std::vector<VECTOR> columns;

  HandCut(int nbx, int nby)
      : rows(static_cast<std::size_t>(nby)), columns(static_cast<std::size_t>(nbx)) {}

  // A crossing on the line, or a second line node on the last cut node.
  void crossing(VECTOR& line, double x, double y, bool repeat = false) {
    // A repeat reuses the cut's last node, so it needs an earlier crossing to refer to.
    if (!repeat) {
      auto v = std::make_shared<VERTEX>(x, y);
      cut.add_vertex_vector(v);
    }
    line.add_vertex_vector(cut.last()->vertex);
    // After a repeat two line nodes name the same cut node, but that cut node's twin remains the
    // first of them. This is how a touch of the line is represented.
    line.last()->set_twin(cut.last());
    if (!repeat) cut.last()->set_twin(line.last());
  }
};

// Positions along a segment from an infinite or undefined vertex are not
// numbers, and the sort of the crossings cannot order them.
TEST(GridCutting, ANonFiniteVertexIsRefused) {
  const HEADER_QUOR_GENERIC h = grid(4, 4);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The bad point is the third vertex, counted from 1, which is the number the message must name.
  // Infinity of either sign and NaN are tried, in x and in y.
  for (const Pt bad : {Pt{inf, 1.3}, Pt{1.3, -inf}, Pt{nan, 2.1}}) {
    SCOPED_TRACE(testing::Message() << "vertex " << bad.x << " " << bad.y);
    auto polygon = make_vector({{0.2, 0.2}, {3.8, 0.2}, bad, {0.2, 3.8}}, true);
    std::vector<VECTOR> rows;
    std::vector<VECTOR> columns;
    // Caught by hand instead of with EXPECT_THROW so that the message can be read. An exception of
    // another type escapes and fails the test.
    try {
      polygon->cut_by_grid_vector(h, rows, columns, true, true);
      ADD_FAILURE() << "no error";
    } catch (const ArgumentError& e) {
      EXPECT_NE(std::string(e.what()).find("vertex 3"), std::string::npos) << e.what();
    }
  }
}

TEST(GridOutlineCleanup, StretchAlongARowKeepsItsEnds) {
  // The outline runs along row 1 (y = 0.5) from 0.2 to 3.8 with a vertex
  // at 2.0 on it.
  auto v = make_vector({{0.2, 0.5}, {2.0, 0.5}, {3.8, 0.5}, {3.8, 2.2}, {0.2, 2.2}}, true);
  const HEADER_QUOR_GENERIC h = grid(4, 3);
  std::vector<VECTOR> rows;
  std::vector<VECTOR> columns;
  auto cut = v->cut_by_grid_vector(h, rows, columns);
  // The row keeps the two ends of the stretch, one pair, and neither the vertex at 2.0 nor the
  // column crossings between them.
  EXPECT_EQ(test::xs(rows[0]), (std::vector<double>{0.2, 3.8}));
  std::vector<double> on_row;
  const SEGMENT_PTR* n = cut->first();
  for (int k = 0; k < cut->nb_vertices(); ++k, n = n->next) {
    if (n->vertex->y == 0.5) on_row.push_back(n->vertex->x);
  }
  // Sorted because the walk follows the outline from wherever the cut starts.
  std::sort(on_row.begin(), on_row.end());
  // The cut itself also keeps the crossings with columns 1 to 4 at 0.5, 1.5, 2.5 and 3.5. The
  // vertex at 2.0 lies on no column and goes.
  EXPECT_EQ(on_row, (std::vector<double>{0.2, 0.5, 1.5, 2.5, 3.5, 3.8}));
  test::expect_even_lines(rows, columns, "stretch");
  test::expect_twins_on_lines(*cut, rows, columns);
}

TEST(GridOutlineCleanup, MendedCases) {
  {
    SCOPED_TRACE("a zigzag crossing row 1 four times keeps its four crossings");
    auto v = make_vector({{0.62, 0.93},
                          {0.71, 0.13},
                          {0.83, 0.91},
                          {0.94, 0.17},
                          {2.77, 0.21},
                          {2.79, 2.83},
                          {0.23, 2.81},
                          {0.21, 0.97}},
                         true);
    std::vector<VECTOR> rows;
    std::vector<VECTOR> columns;
    auto cut = v->cut_by_grid_vector(grid(3, 3), rows, columns);
    // Three of the crossings, near x = 0.67, 0.77 and 0.89, lie between the centres 0.5 and 1.5,
    // and the fourth is on the right side near 2.77. Dropping one of the close ones alone would
    // leave the row odd.
    EXPECT_EQ(rows[0].nb_vertices(), 4);
    test::expect_even_lines(rows, columns, "zigzag");
    test::expect_twins_on_lines(*cut, rows, columns);
  }
  {
    SCOPED_TRACE("a U with a repeated vertex on row 2");
    auto v = make_vector({{0.2, 0.2},
                          {3.8, 0.2},
                          {3.8, 2.8},
                          {2.6, 2.8},
                          {2.6, 0.9},
                          {1.4, 0.9},
                          {1.4, 2.8},
                          {0.2, 2.8},
                          {0.2, 1.5},
                          {0.2, 1.5}},
                         true);
    std::vector<VECTOR> rows;
    std::vector<VECTOR> columns;
    auto cut = v->cut_by_grid_vector(grid(4, 3), rows, columns);
    const auto row = test::xs(rows[1]);
    // The left side passes down through its doubled vertex at y = 1.5, which must count as one
    // crossing. With the right side and the two sides of the notch that makes four.
    ASSERT_EQ(row.size(), 4u);
    EXPECT_DOUBLE_EQ(row[0], 0.2);
    EXPECT_DOUBLE_EQ(row[1], 1.4);
    EXPECT_DOUBLE_EQ(row[2], 2.6);
    EXPECT_DOUBLE_EQ(row[3], 3.8);
    DYNAMIC_LIST_OF_VERTEX cells;
    v->cells_inside_vector(grid(4, 3), cells);
    std::vector<Pt> in_row_2;
    for (const auto& c : cells) {
      if (c->y == 1.5) in_row_2.push_back({c->x, c->y});
    }
    // The pairs 0.2 to 1.4 and 2.6 to 3.8 each hold one centre, 0.5 and 3.5. The centres 1.5 and
    // 2.5 fall in the notch.
    ASSERT_EQ(in_row_2.size(), 2u);
    EXPECT_EQ(in_row_2[0].x, 0.5);
    EXPECT_EQ(in_row_2[1].x, 3.5);
  }
  {
    SCOPED_TRACE("a stretch through a grid point keeps that node with a live twin");
    auto v = make_vector({{0.2, 0.5}, {1.5, 0.5}, {2.8, 0.5}, {2.8, 2.8}, {0.2, 2.8}}, true);
    std::vector<VECTOR> rows;
    std::vector<VECTOR> columns;
    auto cut = v->cut_by_grid_vector(grid(3, 3), rows, columns);
    const SEGMENT_PTR* at = nullptr;
    const SEGMENT_PTR* n = cut->first();
    for (int k = 0; k < cut->nb_vertices(); ++k, n = n->next) {
      if (n->vertex->x == 1.5 && n->vertex->y == 0.5) at = n;
    }
    // The vertex (1.5, 0.5) lies on row 1 and column 2 at once, so thinning the stretch on the row
    // must not leave its cut node without a partner.
    ASSERT_NE(at, nullptr);
    ASSERT_NE(at->twin(), nullptr);
    EXPECT_EQ(at->twin()->vertex, at->vertex);
    test::expect_even_lines(rows, columns, "grid point");
    test::expect_twins_on_lines(*cut, rows, columns);
  }
}

TEST(GridOutlineCleanup, EmptyIntervals) {
  const HEADER_QUOR_GENERIC h = grid(2, 2);
  struct Case {
    const char* what;
    std::vector<double> ys;  // column 1's crossings; a repeated value is a touch
    std::vector<double> kept;
  };
  // Crossings pair up as 1st with 2nd and 3rd with 4th. An interval of no length at y = 1.2 holds
  // no cell centre, while one at 1.5 holds the centre on row 2. In the last case the equal values
  // belong to two different intervals, 0.3 to 1.2 and 1.2 to 1.8.
  const std::vector<Case> cases = {
      {"3rd and 4th the same point: dropped", {0.3, 0.9, 1.2, 1.2}, {0.3, 0.9}},
      {"the same on a row line: kept", {0.3, 0.9, 1.5, 1.5}, {0.3, 0.9, 1.5, 1.5}},
      {"2nd and 3rd: not a pair", {0.3, 1.2, 1.2, 1.8}, {0.3, 1.2, 1.2, 1.8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandCut hand(2, 2);
    for (std::size_t k = 0; k < c.ys.size(); ++k) {
      const bool repeat = k > 0 && c.ys[k] == c.ys[k - 1];
      hand.crossing(hand.columns[0], 0.5, c.ys[k], repeat);
    }
    hand.cut.number_segments_vector(1);
    const int before = hand.cut.nb_vertices();
    hand.cut.remove_empty_intervals_vector(h, hand.rows, hand.columns);
    EXPECT_EQ(test::ys(hand.columns[0]), c.kept);
    // The dropped pair is two line nodes on one cut node, so the line loses two and the cut loses
    // one.
    EXPECT_EQ(hand.cut.nb_vertices(), before - (c.ys.size() == c.kept.size() ? 0 : 1));
  }
}

TEST(GridOutlineCleanup, ShortSegmentsAlongALine) {
  const HEADER_QUOR_GENERIC h = grid(3, 2);
  // From 1.6 to 2.4 the segment passes no column centre and goes. From 1.5 it includes the centre
  // of column 2 and stays.
  for (const double x1 : {1.6, 1.5}) {
    SCOPED_TRACE(x1);
    HandCut hand(3, 2);
    hand.crossing(hand.rows[0], x1, 0.5);
    hand.crossing(hand.rows[0], 2.4, 0.5);
    // A crossing on another line, which must outlast the removal: one cut node is left of three.
    hand.crossing(hand.columns[2], 2.5, 1.0);
    hand.cut.number_segments_vector(1);
    hand.cut.remove_short_grid_line_segments_vector(h, hand.rows, hand.columns);
    const bool removed = x1 == 1.6;
    EXPECT_EQ(hand.rows[0].nb_vertices(), removed ? 0 : 2);
    EXPECT_EQ(hand.cut.nb_vertices(), removed ? 1 : 3);
  }
}

TEST(GridOutlineCleanup, BorderVertices) {
  struct Case {
    std::vector<double> xs;
    std::vector<double> kept;
  };
  // x0 = 0, 3 cells of 1: borders at 0 and 3; the y tell the copies apart.
  const std::vector<Case> cases = {
      {{0, 0, 0, 1, 2}, {0, 1, 2}}, {{0, 0, 0, 0, 1}, {0, 0, 1}}, {{0, 0, 1}, {0, 0, 1}},
      {{1, 3, 3, 3}, {1, 3}},       {{1, 3, 3, 3, 3}, {1, 3, 3}},
  };
  for (const Case& c : cases) {
    auto row = std::make_unique<VECTOR>();
    for (std::size_t k = 0; k < c.xs.size(); ++k) {
      row->add_vertex_xyz_vector(c.xs[k], static_cast<double>(k));
    }
    // The arguments are the first border, the number of cells and their size, so the far border is
    // 0 + 3 * 1 = 3.
    row->remove_border_vertices_vector(0.0, 3, 1.0);
    EXPECT_EQ(test::xs(*row), c.kept);
    if (c.xs == std::vector<double>{0, 0, 0, 1, 2}) {
      EXPECT_EQ(row->first()->vertex->y, 2.0);  // the last of the three
    }
    if (c.xs == std::vector<double>{0, 0, 0, 0, 1}) {
      EXPECT_EQ(row->first()->next->vertex->y, 3.0);  // the first and the fourth
    }
  }
}

}  // namespace
}  // namespace vorozo
