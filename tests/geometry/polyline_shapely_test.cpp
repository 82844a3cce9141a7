// Inside tests, segment crossings, projections, densifying, resampling and
// cutting between positions on random polylines and polygons, against
// shapely (GEOS) run through Debian's /usr/bin/python3.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/fortran_format.hpp"
#include "geometry/intersections.hpp"
#include "geometry/vertex_operations.hpp"
#include "geometry/zone.hpp"

#include "chain_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::make_vector;
using test::Pt;

// The request file of the shapely script.
class Requests {
 public:
  // The request's first word. The numbers that follow are appended to the same line until end()
  // closes it.
  void word(const char* w) { text_ += w; }
  void number(double v) {
    // No blank is added here, unlike in count(), so neighbouring numbers are kept apart only by
    // the field width of 25.
    ftn::append_scientific(text_, v, 25, 16);  // 17 digits: the exact double
  }
  void count(std::size_t n) {
    // The integer is written with width 0, which brings no padding, so the blank keeps it off the
    // word or number before it.
    text_ += ' ';
    ftn::append_integer(text_, static_cast<std::int64_t>(n), 0);
  }
  // The count goes first so that the reader knows how many x y pairs follow. Requests with a fixed
  // number of points write their pairs without it.
  void points(const std::vector<Pt>& ps) {
    count(ps.size());
    for (const Pt& p : ps) {
      number(p.x);
      number(p.y);
    }
  }
  void end() { text_ += '\n'; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Runs the script once over a whole batch of requests and holds its answers as one sequential
// stream. A test must therefore read them in exactly the order in which it wrote the requests, and
// check that answers is not null first. As answers is declared after dir, the reader is destroyed
// before the directory.
struct Oracle {
  test::TempDir dir;
  std::unique_ptr<ftn::ListReader> answers;

  explicit Oracle(const Requests& requests) {
    const std::string input = dir / "requests.in", output = dir / "answers.out";
    test::write_file(input, requests.text());
    const ProgramResult shapely = test::tool_result(
        {test::python, std::string(VOROZO_TEST_DATA) + "/shapely_polyline_queries.py", input,
         output},
        "python3-shapely");
    // A constructor cannot use the ASSERT macros, which return from the function. The failure is
    // recorded here, and answers stays null for the test to stop on.
    EXPECT_EQ(shapely.exit_status, 0) << "the shapely script failed: " << shapely.output;
    if (shapely.exit_status == 0) {
      answers = std::make_unique<ftn::ListReader>(ftn::ListReader::from_file(output));
    }
  }
};

void require_python() {
  ASSERT_EQ(access(test::python, X_OK), 0)
      << test::python << " is missing: Debian's python3 with python3-shapely is needed "
      << "(scripts/setup installs them)";
}

// Star-shaped around c, the first vertex at angle a0, angles apart by less
// than max_gap; counter-clockwise, or clockwise when reversed (the first
// vertex stays first). Its edges stay beyond r_min cos(max_gap / 2).
std::vector<Pt> star(std::mt19937& random, Pt c, double r_min, double r_max, double a0,
                     bool reversed, double max_gap) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // The truncated quotient plus 3 exceeds 2 pi / max_gap by more than 2, so the mean gap is below
  // max_gap and the redrawing below can succeed. For 0.35 pi the quotient 5.71 gives 5 + 3 = 8
  // vertices at least, with a mean gap of 0.25 pi at most.
  const int n =
      static_cast<int>(2.0 * std::numbers::pi / max_gap) + 3 + static_cast<int>(unit(random) * 30);
  std::vector<double> gaps(n);
  // Raw gaps between 0.2 and 1.2 are scaled to add up to a full turn. Scaling can push one past
  // max_gap, so the whole set is drawn again until none reaches it.
  do {
    for (double& g : gaps) g = 0.2 + unit(random);
    const double total = std::accumulate(gaps.begin(), gaps.end(), 0.0);
    for (double& g : gaps) g *= 2.0 * std::numbers::pi / total;
  } while (*std::max_element(gaps.begin(), gaps.end()) >= max_gap);
  std::vector<Pt> ring;
  double a = a0;
  for (int i = 0; i < n; ++i) {
    const double r = r_min + (r_max - r_min) * unit(random);
    ring.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    // The angle moves in one direction only and by less than pi at a time, so the ring cannot
    // cross itself and the centre lies inside. The first vertex is not repeated at the end;
    // closing is left to the caller.
    a += reversed ? -gaps[i] : gaps[i];
  }
  return ring;
}

struct PolygonCase {
  std::vector<Pt> shell;
  std::vector<Pt> hole;  // empty: none
  std::vector<Pt> points;
};

// The shell with the hole traced into the same chain: a link from the
// shell's first vertex out to the hole's first one (both on one ray from
// the centre, which crosses each ring once), the hole against the shell's
// sense, and the link back.
std::unique_ptr<VECTOR> chain_with_hole(const PolygonCase& c) {
  // With a shell S0 S1 S2 and a hole H0 H1 H2, the chain is S0 H0 H1 H2 H0 S0 S1 S2 and then
  // closes on S0.
  auto v = std::make_unique<VECTOR>();
  v->add_vertex_xyz_vector(c.shell[0].x, c.shell[0].y);
  // The flag is cleared on the vertex where a link starts: here for S0 to H0, and on the second H0
  // for the way back. Both links run over the same line and are not part of the polygon's
  // boundary.
  v->last()->edge = false;
  v->add_vertex_xyz_vector(c.hole[0].x, c.hole[0].y);
  for (std::size_t i = 1; i < c.hole.size(); ++i) {
    v->add_vertex_xyz_vector(c.hole[i].x, c.hole[i].y);
  }
  v->add_vertex_xyz_vector(c.hole[0].x, c.hole[0].y);
  v->last()->edge = false;
  for (const Pt& p : c.shell) v->add_vertex_xyz_vector(p.x, p.y);
  v->close_vector();
  return v;
}

TEST(PolylineShapely, InsideAgreesWithContainsAwayFromTheBoundary) {
  require_python();
  // The fixed seed makes each run draw the same cases, so a case number in a failure message can
  // be found again.
  std::mt19937 random(5151);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<PolygonCase> cases;
  Requests requests;
  for (int k = 0; k < 160; ++k) {
    // Spreads the radius evenly over the orders of magnitude from 0.1 to 1000; a draw of 0.5 gives
    // 10.
    const double radius = 0.1 * std::pow(1e4, unit(random));
    // Every third polygon lies far from the origin, where doubles are about 3e-11 apart and small
    // shapes keep fewer significant digits.
    const bool far = k % 3 == 2;
    const Pt c{(far ? 150000.0 : 0.0) + 50.0 * (unit(random) - 0.5),
               (far ? 170000.0 : 0.0) + 50.0 * (unit(random) - 0.5)};
    const double a0 = 2.0 * std::numbers::pi * unit(random);
    const bool clockwise = unit(random) < 0.5;
    PolygonCase pc;
    // The shell's edges stay beyond 0.5 cos(0.175 pi) > 0.4 of the radius,
    // the hole within it.
    if (k % 4 != 0) {
      // The hole gets the same a0 as the shell, which puts both first vertices on one ray, and the
      // opposite sense. chain_with_hole depends on both.
      pc.hole = star(random, c, 0.1 * radius, 0.4 * radius, a0, !clockwise, 0.9 * std::numbers::pi);
    }
    pc.shell = star(random, c, 0.5 * radius, radius, a0, clockwise, 0.35 * std::numbers::pi);
    // The square reaches 1.1 radii from the centre, so points can fall in the hole, between the
    // rings or outside the shell.
    for (int i = 0; i < 150; ++i) {
      pc.points.push_back({c.x + 1.1 * radius * (2.0 * unit(random) - 1.0),
                           c.y + 1.1 * radius * (2.0 * unit(random) - 1.0)});
    }
    // Some points at the height of a vertex (not the first, where the
    // links to the hole start).
    for (std::size_t i = 1; i < pc.shell.size(); i += 2) {
      // The y is copied, not computed, so it equals the vertex's exactly. A horizontal ray from
      // the point then passes through that vertex, where a crossing count could easily take it
      // twice or not at all.
      pc.points.push_back({c.x + 1.1 * radius * (2.0 * unit(random) - 1.0), pc.shell[i].y});
    }
    requests.word("polygon");
    requests.count(pc.hole.empty() ? 1 : 2);
    requests.points(pc.shell);
    if (!pc.hole.empty()) requests.points(pc.hole);
    requests.points(pc.points);
    requests.end();
    cases.push_back(std::move(pc));
  }
  Oracle oracle(requests);
  ASSERT_TRUE(oracle.answers);
  int compared = 0, inside = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const PolygonCase& pc = cases[k];
    ZONE zone;
    zone.vectors.add_to_list_of_vector(make_vector(pc.shell, true));
    if (!pc.hole.empty()) zone.vectors.add_to_list_of_vector(make_vector(pc.hole, true));
    // The same polygon is tested in two forms: as separate rings in a zone, and as a single chain.
    // Without a hole the chain is just the shell.
    auto one = pc.hole.empty() ? make_vector(pc.shell, true) : chain_with_hole(pc);
    for (const Pt& p : pc.points) {
      int contains = 0;
      double distance = 0;
      // Read before the skip below, since a point left out still has its answer in the stream.
      ASSERT_TRUE(oracle.answers->read(contains, distance)) << "case " << k;
      // This close to the boundary, rounding may decide the side, so the two programs may rightly
      // differ.
      if (distance < 1e-6) continue;
      const VERTEX point(p.x, p.y);
      EXPECT_EQ(point.isinside_zone_vertex(zone), contains == 1)
          << "case " << k << " zone, point (" << p.x << ", " << p.y << ")";
      EXPECT_EQ(point.isinside_vector_vertex(*one), contains == 1)
          << "case " << k << (pc.hole.empty() ? " ring" : " chain with its hole") << ", point ("
          << p.x << ", " << p.y << ")";
      ++compared;
      inside += contains;
    }
  }
  // Guards against a test that passes by skipping nearly everything: the 160 cases hold 24000
  // random points, besides those at vertex heights.
  EXPECT_GT(compared, 20000);
  EXPECT_GT(inside, 5000);
}

TEST(PolylineShapely, SegmentCrossingsAndProjections) {
  require_python();
  std::mt19937 random(777);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  struct Pair {
    // For a projection there are three points: the point itself, then the two ends of the segment.
    std::vector<Pt> p;  // a, b, c, d
    double scale;
  };
  std::vector<Pair> crossings, projections;
  Requests requests;
  for (int k = 0; k < 3000; ++k) {
    const double scale = std::pow(10.0, 4.0 * unit(random) - 1.0);
    Pair pair{{}, scale};
    if (k % 50 == 0) {
      // Collinear and overlapping, exactly.
      const double t[4] = {0.0, 0.6, 0.3, 1.0};
      // The segments run from 0 to 0.6 and from 0.3 to 1 along the diagonal, sharing 0.3 to 0.6.
      // With x equal to y in each point, no rounding can take them off the common line.
      for (const double s : t) pair.p.push_back({scale * s, scale * s});
    } else {
      for (int i = 0; i < 4; ++i) pair.p.push_back({scale * unit(random), scale * unit(random)});
    }
    requests.word("cross");
    for (const Pt& q : pair.p) {
      requests.number(q.x);
      requests.number(q.y);
    }
    requests.end();
    crossings.push_back(pair);
  }
  for (int k = 0; k < 3000; ++k) {
    const double scale = std::pow(10.0, 4.0 * unit(random) - 1.0);
    Pair pair{{}, scale};
    for (int i = 0; i < 3; ++i) pair.p.push_back({scale * unit(random), scale * unit(random)});
    if (k % 10 == 0) pair.p[2].y = pair.p[1].y;  // horizontal
    if (k % 10 == 1) pair.p[2].x = pair.p[1].x;  // vertical
    requests.word("distance");
    for (const Pt& q : pair.p) {
      requests.number(q.x);
      requests.number(q.y);
    }
    requests.end();
    projections.push_back(pair);
  }
  Oracle oracle(requests);
  ASSERT_TRUE(oracle.answers);
  int crossed = 0, compared = 0;
  for (std::size_t k = 0; k < crossings.size(); ++k) {
    const Pair& pair = crossings[k];
    int kind = 0;
    double x = 0, y = 0, dmin = 0;
    ASSERT_TRUE(oracle.answers->read(kind, x, y, dmin));
    auto s = make_vector({pair.p[0], pair.p[1]});
    auto t = make_vector({pair.p[2], pair.p[3]});
    VERTEX out;
    const bool ours = intersect_segments(*s->first(), *t->first(), out);
    if (kind == 2) {
      EXPECT_FALSE(ours) << "pair " << k << ": overlapping segments never cross";
      continue;
    }
    // The margin grows with the pair's size: at scale 1000, a dmin under 0.001 is left out.
    if (dmin < 1e-6 * pair.scale) continue;
    ++compared;
    // Fatal, as x and y are only worth comparing once both sides agree that there is a crossing.
    ASSERT_EQ(ours, kind == 1) << "pair " << k;
    if (ours) {
      ++crossed;
      EXPECT_NEAR(out.x, x, 1e-9 * pair.scale) << "pair " << k;
      EXPECT_NEAR(out.y, y, 1e-9 * pair.scale) << "pair " << k;
    }
  }
  EXPECT_GT(compared, 2500);
  EXPECT_GT(crossed, 300);
  int inside_count = 0;
  for (std::size_t k = 0; k < projections.size(); ++k) {
    const Pair& pair = projections[k];
    double d = 0;
    ASSERT_TRUE(oracle.answers->read(d));
    auto s = make_vector({pair.p[1], pair.p[2]});
    bool inside = false;
    const double ours = project_on_segment(VERTEX(pair.p[0].x, pair.p[0].y), *s->first(), &inside);
    if (!inside) {
      // Ours is the distance to the endless line, shapely's to the segment. For the point (3, 4)
      // and the segment from (0, 0) to (1, 0) they are 4 and about 4.47. The factor allows for
      // rounding when both are nearly equal.
      EXPECT_LE(ours, d * (1 + 1e-12)) << "pair " << k << ": the line is no farther";
      continue;
    }
    ++inside_count;
    EXPECT_NEAR(ours, d, 1e-9 * pair.scale) << "pair " << k;
  }
  EXPECT_GT(inside_count, 1000);
}

std::vector<Pt> random_polyline(std::mt19937& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Gives 2 to 31 points, so there is at least one segment. The line may cross itself.
  const int n = 2 + static_cast<int>(unit(random) * 30);
  std::vector<Pt> points;
  for (int i = 0; i < n; ++i) points.push_back({100.0 * unit(random), 100.0 * unit(random)});
  return points;
}

TEST(PolylineShapely, DensifyResampleAndCutAgreeWithInterpolateAndSubstring) {
  require_python();
  std::mt19937 random(31337);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  struct Case {
    std::vector<Pt> points;
    std::unique_ptr<VECTOR> densified, resampled, profile, cut;
    double step = 0;
  };
  std::vector<Case> cases;
  Requests requests;
  for (int k = 0; k < 200; ++k) {
    Case c;
    c.points = random_polyline(random);
    c.step = 2.0 + 18.0 * unit(random);
    c.densified = make_vector(c.points);
    c.densified->densify_vector(c.step);
    c.densified->update_positions_vector();
    requests.word("interpolate");
    requests.points(c.points);
    requests.count(static_cast<std::size_t>(c.densified->nb_vertices()));
    // Shapely is asked for the points at our own positions along the original line, so the
    // comparison fails if an added vertex strays from it or a position is wrong.
    for (const double s : test::positions(*c.densified)) requests.number(s);
    requests.end();

    auto source = make_vector(c.points);
    source->resample_vector(c.resampled, c.profile, c.step, k % 2 == 0 ? 0.0 : 0.1 * c.step);
    requests.word("interpolate");
    requests.points(c.points);
    requests.count(static_cast<std::size_t>(c.profile->nb_vertices()));
    // The x values of the profile are the positions of the resampled points along the source.
    for (const double s : test::xs(*c.profile)) requests.number(s);
    requests.end();

    c.cut = make_vector(c.points);
    c.cut->update_positions_vector();
    const std::vector<double> at = test::positions(*c.cut);
    const double length = at.back();
    double s1 = 0, s2 = 0;
    const auto near_vertex = [&](double s) {
      return std::any_of(at.begin(), at.end(), [&](double p) { return std::fabs(p - s) < 1e-6; });
    };
    // A cut within 1e-6 of a vertex could leave that vertex in one result and not in the other,
    // which would upset the vertex counts compared later. Near-equal positions are drawn again
    // too, as the piece between them would have almost no length.
    do {
      s1 = length * unit(random);
      s2 = length * unit(random);
      if (s1 > s2) std::swap(s1, s2);
    } while (near_vertex(s1) || near_vertex(s2) || s2 - s1 < 1e-6);
    c.cut->keep_between_positions_vector(s1, s2);
    requests.word("substring");
    requests.points(c.points);
    requests.number(s1);
    requests.number(s2);
    requests.end();
    cases.push_back(std::move(c));
  }
  Oracle oracle(requests);
  ASSERT_TRUE(oracle.answers);
  // Takes one x y pair from the stream per vertex of v and reads no count, so v must have as many
  // vertices as points were asked for.
  const auto expect_points = [&](const VECTOR& v, int k, const char* what) {
    const SEGMENT_PTR* node = v.first();
    for (int i = 0; i < v.nb_vertices(); ++i, node = node->next) {
      double x = 0, y = 0;
      ASSERT_TRUE(oracle.answers->read(x, y));
      EXPECT_NEAR(node->vertex->x, x, 1e-9) << what << ", case " << k << ", vertex " << i + 1;
      EXPECT_NEAR(node->vertex->y, y, 1e-9) << what << ", case " << k << ", vertex " << i + 1;
    }
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    expect_points(*c.densified, static_cast<int>(k), "densified");
    // Segments long enough are cut into equal parts of one to two steps.
    const SEGMENT_PTR* node = c.densified->first();
    for (int i = 0; i < c.densified->nb_segments(); ++i, node = node->next) {
      EXPECT_LT(node->length, std::max(2.0 * c.step, node->length * (1 - 1e-12) + 1e-300) + 1e-9);
    }
    // The resampled points, at the positions the profile gives; a last
    // vertex appended shared has no profile point.
    std::unique_ptr<VECTOR> walked = std::make_unique<VECTOR>();
    node = c.resampled->first();
    // Stops at the profile's count, not the chain's: one vertex more would read a pair belonging
    // to the next answer.
    for (int i = 0; i < c.profile->nb_vertices(); ++i, node = node->next) {
      walked->add_vertex_vector(node->vertex);
    }
    expect_points(*walked, static_cast<int>(k), "resampled");
    int n = 0;
    // The substring answer starts with its number of points, which must be taken before the
    // coordinates. A mismatch ends the test, since all later reads would be out of step.
    ASSERT_TRUE(oracle.answers->read(n));
    ASSERT_EQ(n, c.cut->nb_vertices()) << "cut, case " << k;
    expect_points(*c.cut, static_cast<int>(k), "cut");
  }
}

}  // namespace
}  // namespace vorozo
