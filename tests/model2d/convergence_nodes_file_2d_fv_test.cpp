// The file of monitored cells of the 2-D mesh: points resolved to the
// nodes under them, points on no node skipped with a log line, the set
// replaced as a whole, and the file's malformed inputs leaving it alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/text_file.hpp"
#include "mesh/fv2d/convergence_nodes_2d.hpp"
#include "model2d/convergence_nodes_file_2d_fv.hpp"
#include "model2d/support/model_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// 7 x 6 cells of 3 m x 2 m, the inner 5 x 4 active: cell (i, j) has its
// centre at (3 i - 1.5, 2 j - 1).
struct MonitoredGrid {
  test::TempDir dir;
  std::unique_ptr<QUOR_INTEGER_2D> mask = test::ring_mask(7, 6, 3.0, 2.0);
  MODEL_2D_FV model;
  MonitoredGrid() {
    test::build_model_2d_fv(model, *mask);
    model.end_time = 120.0;
  }
  NODE_2D_FV* node(std::int32_t i, std::int32_t j) {
    return model.all_nodes[static_cast<std::size_t>(model.node_at_ij_2d_fv(i, j) - 1)];
  }
  std::string file(const std::string& name, const std::string& text) {
    write_text_file(dir.file(name), text);
    return dir.file(name);
  }
};

std::string convergence_error_text(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

std::string convergence_log_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ConvergenceNodesFile2D, PointsOnNodesReplaceTheSetAndOthersAreLogged) {
  MonitoredGrid g;
  g.model.logs[0].open_log_file(g.dir.file("run"), 0);
  CONVERGENCE_NODES_LOCAL_2D set;
  // A first read gives the set content the second must replace.
  read_convergence_nodes_2d(set, g.file("first", "1\n7.5 5 1\n"), g.model);
  ASSERT_EQ(set.nb_nodes, 1);
  set.histories[0].push_stack(4.0, 10.0);
  // Off the grid, on the inactive ring, on cells (2, 2) and (6, 5) (the
  // second's code past a byte), and on a cell's corner shared by four
  // active cells, which the grid gives to one of them.
  const std::string path = g.file("points",
                                  "5\n-5, 7, 1\n1.5 3 1\n4.5 3.0 1\n"
                                  "16.5\n9\n258\n6 4 2\n");
  read_convergence_nodes_2d(set, path + "   ", g.model);
  ASSERT_EQ(set.nb_nodes, 3);
  ASSERT_EQ(set.nodes.size(), 3u);
  ASSERT_EQ(set.histories.size(), 3u);
  EXPECT_EQ(set.nodes[0], g.node(2, 2));
  EXPECT_EQ(set.nodes[1], g.node(6, 5));
  const std::vector<NODE_2D_FV*> corner = {g.node(2, 2), g.node(3, 2), g.node(2, 3), g.node(3, 3)};
  EXPECT_NE(std::find(corner.begin(), corner.end(), set.nodes[2]), corner.end());
  EXPECT_EQ(set.quantities, (std::vector<std::int8_t>{1, 2, 2}));
  for (const STACK& h : set.histories) {
    EXPECT_TRUE(h.span_mode());
    EXPECT_EQ(h.count(), 1);
    EXPECT_DOUBLE_EQ(h.span(), 120.0);
    EXPECT_DOUBLE_EQ(h.step(), 0.0);
    EXPECT_DOUBLE_EQ(h.current()->key, 0.0);
    EXPECT_DOUBLE_EQ(h.current()->value, 0.0);
  }
  g.model.logs[0].close_log_file();
  const std::string log = convergence_log_text(g.dir.file("run.log"));
  EXPECT_NE(log.find("convergence point 1 (-5, 7) lies on no node"), std::string::npos) << log;
  EXPECT_NE(log.find("convergence point 2 (1.5, 3) lies on no node"), std::string::npos) << log;
  EXPECT_EQ(log.find("convergence point 3"), std::string::npos) << log;

  // The set's quantities are what its values read: water level of (2, 2).
  NODE_2D_FV& n = *g.node(2, 2);
  n.unknowns()[0].previous_value = 1.25;
  n.unknowns()[1].previous_value = 0.5;
  EXPECT_DOUBLE_EQ(set.value_at_convergence_node_2d(1), 1.75);

  // A count of 0 empties the set.
  read_convergence_nodes_2d(set, g.file("none", "0\n"), g.model);
  EXPECT_EQ(set.nb_nodes, 0);
  EXPECT_TRUE(set.nodes.empty());
  EXPECT_TRUE(set.histories.empty());
  EXPECT_TRUE(set.quantities.empty());
}

TEST(ConvergenceNodesFile2D, MalformedFilesLeaveTheSetAlone) {
  const struct {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"empty", "", "record 1: the file ends before its point count"},
      {"blank lines only", "\n\n", "record 1: the file ends before its point count"},
      {"count not a number", "x\n", "record 1:"},
      {"count beyond the file", "100000\n1 1 1\n", "more than the file holds"},
      {"count past int32", "99999999999\n1 1 1\n", "record 1:"},
      {"short", "2\n4.5 3 1\n", "record 3: the file ends before point 2 of 2"},
      {"point cut", "1\n4.5 3\n", "record 2: end of input"},
      {"coordinate not a number", "1\n4.5 a 1\n", "record 2:"},
      {"code not an integer", "2\n4.5 3 1\n7.5 3 1.5\n", "record 3:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MonitoredGrid g;
    CONVERGENCE_NODES_GLOBAL_2D set;
    read_convergence_nodes_2d(set, g.file("good", "1\n4.5 3 2\n"), g.model);
    const std::string path = g.file("bad", c.text);
    const std::string what = convergence_error_text([&] {
      EXPECT_THROW(read_convergence_nodes_2d(set, path, g.model), FileContentError);
      read_convergence_nodes_2d(set, path, g.model);
    });
    EXPECT_NE(what.find(path), std::string::npos) << what;
    EXPECT_NE(what.find(c.message), std::string::npos) << what;
    EXPECT_EQ(set.nb_nodes, 1);
    EXPECT_EQ(set.nodes.at(0), g.node(2, 2));
    EXPECT_EQ(set.histories.size(), 1u);
  }
  MonitoredGrid g;
  CONVERGENCE_NODES_GLOBAL_2D set;
  EXPECT_THROW(read_convergence_nodes_2d(set, g.dir.file("missing"), g.model), IoError);
}

TEST(ConvergenceNodesFile2D, PointsReadBackAsWritten) {
  MonitoredGrid g;
  const std::vector<ConvergencePoint2D> first =
      read_convergence_points_2d(g.file("p", "3\n0.1,-2.5e-7,3\n1e300 4\n-9\n7 8 -2147483648\n"));
  ASSERT_EQ(first.size(), 3u);
  EXPECT_DOUBLE_EQ(first[0].y, -2.5e-7);
  EXPECT_EQ(first[1].code, -9);
  write_convergence_points_2d(g.dir.file("again"), first);
  const std::vector<ConvergencePoint2D> again = read_convergence_points_2d(g.dir.file("again"));
  ASSERT_EQ(again.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(again[i].x, first[i].x);
    EXPECT_EQ(again[i].y, first[i].y);
    EXPECT_EQ(again[i].code, first[i].code);
  }
}

}  // namespace
}  // namespace vorozo
