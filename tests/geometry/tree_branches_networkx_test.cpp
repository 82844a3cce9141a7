// Branches of random drawn river networks against networkx: one branch per
// edge of the multigraph left after contracting the points of degree 2,
// each following its segments point by point, so that every segment lies
// in exactly one branch.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "geometry/tree_zones.hpp"

#include "support/test_support.hpp"
#include "tree_support.hpp"

namespace vorozo {
namespace {

using Point = std::array<double, 2>;
using Line = std::vector<Point>;

// Rivers on an integer grid with short segments, so that points meet
// exactly or lie a unit apart, and a point is on a segment only when it is
// exactly (a point off a segment's line lies at least 1/17 from it, far
// beyond the on-segment test's 17 1e-8): polylines grown from an outlet,
// some loops between near points, a few segments drawn twice, each
// component away from the others.
class DrawnNetwork {
 public:
  explicit DrawnNetwork(unsigned seed) : random_(seed) {}

  std::vector<Line> make() {
    std::vector<Line> polylines;
    const int components = pick(1, 3);
    for (int c = 0; c < components; ++c) river(polylines, 1000.0 * c);
    std::shuffle(polylines.begin(), polylines.end(), random_);
    return polylines;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

  Point step_from(const Point& a) {
    for (;;) {
      const Point b{a[0] + pick(-8, 8), a[1] + pick(-8, 8)};
      if (b != a && taken_.insert(b).second) return b;
    }
  }

  void river(std::vector<Line>& polylines, double offset) {
    std::vector<Point> points{{offset, 0.0}};
    taken_.insert(points[0]);
    for (int i = pick(1, 25); i > 0; --i) {
      Line line{points[static_cast<std::size_t>(pick(0, static_cast<int>(points.size()) - 1))]};
      for (int k = pick(1, 4); k > 0; --k) {
        line.push_back(step_from(line.back()));
        points.push_back(line.back());
      }
      if (pick(0, 1) == 0) std::reverse(line.begin(), line.end());
      polylines.push_back(line);
    }
    for (int i = pick(0, 4); i > 0; --i) {  // loops between near points
      const Point a =
          points[static_cast<std::size_t>(pick(0, static_cast<int>(points.size()) - 1))];
      const Point b =
          points[static_cast<std::size_t>(pick(0, static_cast<int>(points.size()) - 1))];
      if (a != b && std::hypot(a[0] - b[0], a[1] - b[1]) <= 12) polylines.push_back({a, b});
    }
    for (int i = pick(0, 2); i > 0; --i) {  // a segment drawn twice
      const Line& l =
          polylines[static_cast<std::size_t>(pick(0, static_cast<int>(polylines.size()) - 1))];
      polylines.push_back({l[1], l[0]});
    }
  }

  std::mt19937 random_;
  std::set<Point> taken_;
};

Line canonical(Line line) {
  Line reversed(line.rbegin(), line.rend());
  return std::min(line, reversed);
}

TEST(ProcessTreesNetworkx, OneBranchPerEdgeOfTheContractedMultigraph) {
  ASSERT_EQ(access(test::python, X_OK), 0)
      << test::python << " is missing: Debian's python3 with python3-networkx is needed "
      << "(scripts/setup installs them)";
  const test::TempDir dir;
  struct Network {
    std::vector<Line> branches;
    std::string input;
    std::size_t segments = 0;
  };
  std::vector<Network> networks;
  std::vector<std::string> command{test::python,
                                   std::string(VOROZO_TEST_DATA) + "/networkx_branches.py"};
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const std::vector<Line> polylines = DrawnNetwork(seed).make();
    const bool with_values = seed % 4 == 0;
    auto set = test::tree_set(2);
    std::string text;
    for (std::size_t i = 0; i < polylines.size(); ++i) {
      std::vector<test::Xyz> points;
      for (const Point& p : polylines[i]) points.push_back({p[0], p[1], 0.0});
      const auto zone = static_cast<std::int32_t>(1 + i % 2);
      if (with_values) {
        test::add_reach_with_values(*set, zone, points);
      } else {
        test::add_reach(*set, zone, points);
      }
      for (std::size_t k = 1; k < points.size(); ++k) {
        std::ostringstream line;
        line << points[k - 1][0] << ' ' << points[k - 1][1] << ' ' << points[k][0] << ' '
             << points[k][1] << '\n';
        text += line.str();
      }
    }
    Network& net = networks.emplace_back();
    const std::unique_ptr<TREE_ZONES> result = set->process_trees_tree_zones(0.1);
    for (const auto& zone : result->zones) {
      ASSERT_EQ(zone->vectors.count() + zone->vectors_with_values.count(), 1);
      EXPECT_EQ(zone->vectors_with_values.count(), with_values ? 1 : 0);
      const VECTOR& v = with_values ? *zone->vectors_with_values(1)->vector : *zone->vectors(1);
      Line line;
      v.get_xy_vector(line);
      net.segments += line.size() - 1;
      net.branches.push_back(canonical(line));
    }
    std::sort(net.branches.begin(), net.branches.end());
    net.input = dir / ("network" + std::to_string(seed) + ".in");
    test::write_file(net.input, text);
    command.push_back(net.input);
  }
  const ProgramResult networkx = test::tool_result(command, "python3-networkx");
  ASSERT_EQ(networkx.exit_status, 0) << "the networkx script failed: " << networkx.output;

  std::size_t branches = 0, segments = 0;
  for (const Network& net : networks) {
    SCOPED_TRACE(net.input);
    std::vector<Line> expected;
    std::ifstream out(net.input + ".out");
    std::string row;
    std::size_t expected_segments = 0;
    while (std::getline(out, row)) {
      std::istringstream fields(row);
      std::size_t n = 0;
      fields >> n;
      Line line(n);
      for (Point& p : line) fields >> p[0] >> p[1];
      expected_segments += n - 1;
      expected.push_back(line);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(net.branches.size(), expected.size());
    EXPECT_EQ(net.branches, expected);
    EXPECT_EQ(net.segments, expected_segments);
    branches += expected.size();
    segments += expected_segments;
  }
  // The networks are not trivial: junctions split them.
  EXPECT_GT(branches, 4 * networks.size());
  EXPECT_GT(segments, branches);
}

}  // namespace
}  // namespace vorozo
