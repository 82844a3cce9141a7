// Junctions: the mass balance and the level iteration on a star of reaches
// made by the mesher, their warnings, and the least-norm correction
// against numpy's lstsq.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/tree_support.hpp"
#include "network1d/junction_1d_fv.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/support/network_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// n reaches meeting at (10, 0): reach 1 (zone 1) runs from the root at
// (0, 0) into the point, the others start there (zone p + 1), or end
// there when `ending` says so. Cells of reach p have width widths[p].
struct Star {
  test::TestMesh1DFV mesh;
  std::vector<BORDER_FV_1D*> at;  // the connection border of reach p
  JUNCTION_1D_FV* junction = nullptr;

  Star(const std::vector<double>& widths, const std::vector<bool>& ending = {}) {
    mesh.make_records = true;
    const auto n = widths.size();
    for (std::size_t p = 0; p < n; ++p) mesh.skeleton.add_new_zone_zones();
    test::add_reach(mesh.skeleton, 1, {{0, 0, -1}, {5, 0, 0}, {10, 0, 0}});
    for (std::size_t p = 1; p < n; ++p) {
      const double angle = 0.7 * static_cast<double>(p);
      std::vector<test::Xyz> points{{10, 0, 0},
                                    {10 + 5 * std::cos(angle), 5 * std::sin(angle), 1},
                                    {10 + 9 * std::cos(angle), 9 * std::sin(angle), 2}};
      if (p < ending.size() && ending[p]) std::swap(points.front(), points.back());
      test::add_reach(mesh.skeleton, static_cast<std::int32_t>(p + 1), points);
    }
    mesh.mesher_1d_fv();
    for (NODE_1D_FV* cell : mesh.nodes) {
      *cell->section_values()[3] = widths.at(static_cast<std::size_t>(cell->index_i - 1));
    }
    test::link_border_widths(mesh);
    junction = &mesh.junctions.at(0);
    at.assign(n, nullptr);
    for (BORDER_FV_1D* b : junction->connections) {
      at[static_cast<std::size_t>(b->upstream_node->index_i - 1)] = b;
    }
  }
  // Bed, depth (through the section) and discharge of reach p's border.
  void state(std::size_t p, double bed, double depth, double q) {
    at[p]->unknowns()[0].center_value = bed;
    at[p]->put_geometry_border_fv_1d(std::nullopt, depth);
    at[p]->unknowns()[2].center_value = q;
  }
  double area(std::size_t p) const { return at[p]->unknowns()[1].center_value; }
  double depth(std::size_t p) const { return at[p]->extra_unknowns()[1].center_value; }
  double discharge(std::size_t p) const { return at[p]->unknowns()[2].center_value; }
  double coefficient(std::size_t p) const {
    for (std::size_t k = 0; k < junction->connections.size(); ++k) {
      if (junction->connections[k] == at[p]) return junction->coefficients[k];
    }
    return 0.0;
  }
};

TEST(JunctionBalance, SharesTheImbalance) {
  // Reach 1 ends at the junction with 10, reach 2 starts there with 6.
  Star two({10.0, 20.0});
  ASSERT_EQ(two.coefficient(0), 1.0);
  ASSERT_EQ(two.coefficient(1), -1.0);
  two.state(0, 0.0, 1.0, 10.0);
  two.state(1, 0.0, 1.0, 6.0);
  two.junction->solve_junction_linear_1d_fv();
  EXPECT_DOUBLE_EQ(two.discharge(0), 8.0);
  EXPECT_DOUBLE_EQ(two.discharge(1), 8.0);

  // Already balanced: 5 in, 2 and 3 out.
  Star three({10.0, 5.0, 5.0});
  three.state(0, 0.0, 1.0, 5.0);
  three.state(1, 0.0, 1.0, 2.0);
  three.state(2, 0.0, 1.0, 3.0);
  three.junction->solve_junction_linear_1d_fv();
  EXPECT_DOUBLE_EQ(three.discharge(0), 5.0);
  EXPECT_DOUBLE_EQ(three.discharge(1), 2.0);
  EXPECT_DOUBLE_EQ(three.discharge(2), 3.0);

  // A dry connection gets the least area and depth and no discharge, then
  // its share: -c (sum of the others' signed discharges) / n.
  Star dry({10.0, 5.0, 5.0});
  dry.state(0, 0.0, 5e-8, 7.0);
  ASSERT_NEAR(dry.area(0), 5e-7, 1e-18);
  dry.state(1, 0.0, 1.0, 2.0);
  dry.state(2, 0.0, 1.0, 3.0);
  dry.junction->solve_junction_linear_1d_fv();
  EXPECT_EQ(dry.area(0), 1e-6);
  EXPECT_EQ(dry.depth(0), 0.001);
  EXPECT_NEAR(dry.discharge(0), 5.0 / 3.0, 1e-14);
  EXPECT_NEAR(dry.discharge(1), 1.0 / 3.0, 1e-14);
  EXPECT_NEAR(dry.discharge(2), 4.0 / 3.0, 1e-14);
}

TEST(JunctionLevels, EqualLevelsByTheLeastCorrection) {
  Star two({10.0, 20.0});
  two.state(0, 0.0, 1.0, 0.0);
  two.state(1, 0.0, 1.3, 0.0);
  EXPECT_TRUE(two.junction->iterate_junction_1d_fv().empty());
  EXPECT_NEAR(two.area(0), 12.4, 1e-12);  // dA = 2.4
  EXPECT_NEAR(two.area(1), 24.8, 1e-12);  // dA = -1.2
  EXPECT_NEAR(two.depth(0), 1.24, 1e-13);
  EXPECT_NEAR(two.depth(1), 1.24, 1e-13);
  EXPECT_EQ(two.at[0]->coefficients()[0], two.area(0));

  // Equal levels already: nothing moves, values(1) still the area.
  Star level({10.0, 4.0, 7.0});
  level.state(0, 0.5, 1.0, 1.0);
  level.state(1, 0.0, 1.5, 2.0);
  level.state(2, 1.0, 0.5, 3.0);
  EXPECT_TRUE(level.junction->update_junction_1d_fv().empty());
  EXPECT_DOUBLE_EQ(level.area(0), 10.0);
  EXPECT_DOUBLE_EQ(level.area(1), 6.0);
  EXPECT_DOUBLE_EQ(level.area(2), 3.5);
  EXPECT_DOUBLE_EQ(level.at[2]->coefficients()[0], 3.5);

  // Five reaches, some ending at the junction: one level afterwards.
  Star five({10.0, 4.0, 7.0, 2.5, 30.0}, {false, true, false, true, false});
  const double beds[] = {0.0, 0.3, -0.2, 0.1, 0.0};
  const double depths[] = {1.0, 2.0, 0.7, 1.1, 0.9};
  for (std::size_t p = 0; p < 5; ++p) five.state(p, beds[p], depths[p], 0.0);
  EXPECT_TRUE(five.junction->iterate_junction_1d_fv().empty());
  for (std::size_t p = 1; p < 5; ++p) {
    EXPECT_NEAR(beds[p] + five.depth(p), beds[0] + five.depth(0), 1e-10) << p;
  }
}

TEST(JunctionLevels, EnergyWithoutDischargeIsTheLevelForm) {
  Star by_level({10.0, 4.0, 7.0});
  Star by_energy({10.0, 4.0, 7.0});
  for (Star* s : {&by_level, &by_energy}) {
    s->state(0, 0.0, 1.0, 0.0);
    s->state(1, 0.4, 2.0, 0.0);
    s->state(2, -0.3, 0.5, 0.0);
  }
  EXPECT_TRUE(by_level.junction->iterate_junction_1d_fv(false).empty());
  EXPECT_TRUE(by_energy.junction->iterate_junction_1d_fv(true).empty());
  for (std::size_t p = 0; p < 3; ++p) EXPECT_EQ(by_level.area(p), by_energy.area(p)) << p;

  // With discharge the heads agree, not the levels.
  Star moving({10.0, 4.0});
  moving.state(0, 0.0, 1.0, 8.0);
  moving.state(1, 0.0, 1.2, 8.0);
  EXPECT_TRUE(moving.junction->iterate_junction_1d_fv(true).empty());
  const auto head = [&](std::size_t p) {
    const double u = moving.discharge(p) / moving.area(p);
    return moving.depth(p) + 0.5 * u * u / 9.81;
  };
  EXPECT_NEAR(head(0), head(1), 1e-10);
  EXPECT_GT(std::abs(moving.depth(0) - moving.depth(1)), 1e-3);
}

TEST(JunctionLevels, WarningsKeepTheAreas) {
  const auto has = [](const std::vector<std::string>& w, const std::string& text) {
    for (const std::string& line : w) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  };
  // A closed connection: no division by zero, the areas as they were.
  Star closed({10.0, 20.0});
  closed.state(0, 0.0, 1.0, 0.0);
  closed.state(1, 0.0, 1.3, 0.0);
  *closed.at[1]->upstream_node->section_values()[3] = 0.0;
  std::vector<std::string> w = closed.junction->iterate_junction_1d_fv();
  EXPECT_TRUE(has(w, "junction 1, connection")) << (w.empty() ? "" : w[0]);
  EXPECT_DOUBLE_EQ(closed.area(0), 10.0);
  EXPECT_DOUBLE_EQ(closed.area(1), 26.0);

  // Two connections at critical flow: the head does not move with the
  // area, the system is singular.
  Star critical({10.0, 10.0});
  const double q = std::sqrt(9.81 * 1000.0 / 10.0);
  critical.state(0, 0.0, 1.0, q);
  critical.state(1, 0.2, 1.0, q);
  w = critical.junction->iterate_junction_1d_fv(true);
  EXPECT_TRUE(has(w, "junction 1: singular level system")) << (w.empty() ? "" : w[0]);
  EXPECT_DOUBLE_EQ(critical.area(0), 10.0);
  EXPECT_DOUBLE_EQ(critical.area(1), 10.0);

  // Levels that never settle: the warning after 100 iterations.
  Star restless({10.0, 20.0});
  restless.state(0, 0.0, 1.0, 0.0);
  restless.state(1, 0.0, 1.3, 0.0);
  static_cast<test::TestBorder1D*>(restless.at[0])->wobble = 0;
  w = restless.junction->iterate_junction_1d_fv();
  EXPECT_EQ(w, (std::vector<std::string>{"Max iteration in junction"}));
}

TEST(JunctionLevels, LeastNormCorrectionAgainstNumpy) {
  std::vector<double> work(16);
  std::vector<double> dA(2);
  // The two rectangles of widths 10 and 20 at depths 1.0 and 1.3.
  ASSERT_TRUE(least_norm_junction_correction(std::vector<double>{0.1, 0.05},
                                             std::vector<double>{0.3}, dA, work));
  EXPECT_NEAR(dA[0], 2.4, 1e-13);
  EXPECT_NEAR(dA[1], -1.2, 1e-13);

  std::mt19937 random(120);
  std::uniform_real_distribution<double> coefficient(-0.3, 1.0);
  std::uniform_real_distribution<double> rhs(-1.0, 1.0);
  std::ostringstream cases;
  cases.precision(17);
  std::vector<std::vector<double>> got;
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 2 + trial % 5;
    std::vector<double> a(static_cast<std::size_t>(n));
    std::vector<double> r(static_cast<std::size_t>(n - 1));
    // Negative in the energy form past critical flow; none near 0, where
    // the least-norm solution is ill-conditioned for any solver.
    for (double& v : a) {
      v = coefficient(random);
      if (std::abs(v) < 0.05) v += 0.1;
    }
    for (double& v : r) v = rhs(random);
    std::vector<double> x(static_cast<std::size_t>(n));
    ASSERT_TRUE(least_norm_junction_correction(a, r, x, work));
    got.push_back(x);
    cases << n;
    for (const double v : a) cases << " " << v;
    for (const double v : r) cases << " " << v;
    cases << "\n";
  }
  test::TempDir dir;
  test::write_file(dir / "in", cases.str());
  ASSERT_EQ(access(test::python, X_OK), 0) << test::python << " is missing (python3-numpy)";
  test::run_tool({test::python, std::string(VOROZO_TEST_DATA) + "/junction_oracle.py", dir / "in",
                  dir / "out"},
                 "python3-numpy");
  std::istringstream out(test::read_file(dir / "out"));
  for (std::size_t t = 0; t < got.size(); ++t) {
    for (std::size_t k = 0; k < got[t].size(); ++k) {
      double want = 0.0;
      ASSERT_TRUE(out >> want);
      EXPECT_NEAR(got[t][k], want, 1e-9 * (1.0 + std::abs(want))) << "case " << t << " entry " << k;
    }
  }

  // Two consecutive zero coefficients leave a condition without unknowns.
  EXPECT_FALSE(least_norm_junction_correction(std::vector<double>{0.1, 0.0, 0.0, 0.2},
                                              std::vector<double>{0.1, 0.2, 0.3}, dA = {9, 9, 9, 9},
                                              work));
  EXPECT_EQ(dA, (std::vector<double>{9, 9, 9, 9}));
}

}  // namespace
}  // namespace vorozo
