// Controllers of boundary kind 8: outputs against hand-calculated
// sequences, the sliding window, the shared time of a border's copy, and the
// list and controller files with their malformed inputs.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/text_file.hpp"
#include "network1d/border_1d_pure_water.hpp"
#include "network1d/pid_controller.hpp"
#include "support/network_support.hpp"
#include "support/pure_water_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::error_text;

PID_CONTROLLER made_pid(double point, double p, double i, double d, bool window = false,
                        double length = 0.0) {
  PID_CONTROLLER c;
  c.set_point = std::make_shared<double>(point);
  c.previous_time = std::make_shared<double>(0.0);
  c.kp = p;
  c.ki = i;
  c.kd = d;
  c.init_pid_controller(window, length);
  return c;
}

struct PidStep {
  double time;
  double measured;
  double output;
};

void expect_pid_steps(PID_CONTROLLER& c, const std::vector<PidStep>& steps, const char* what) {
  for (const PidStep& s : steps) {
    EXPECT_DOUBLE_EQ(c.compute_pid_controller(s.measured, s.time), s.output)
        << what << " at t = " << s.time;
  }
}

TEST(PidController, SequencesAgainstHandCalculation) {
  // Set point 10, Kp 2, Ki 0.5, Kd 1, no window.
  //  t=1, 8:  e=2, first update: 2*2 = 4 (no trapezoid, no derivative)
  //  t=3, 9:  e=1, I = 0.5*2*(2+1) = 3: 2 + 1.5 + (1-2)/2 = 3
  //  t=4, 11: e=-1, I += 0.5*1*(1-1): -2 + 1.5 + (-1-1)/1 = -2.5
  //  t=4, 10: e=0, dt = 0: trapezoid 0, no derivative: 0 + 1.5 = 1.5
  PID_CONTROLLER c = made_pid(10.0, 2.0, 0.5, 1.0);
  expect_pid_steps(c, {{1, 8, 4}, {3, 9, 3}, {4, 11, -2.5}, {4, 10, 1.5}}, "PID");
  EXPECT_EQ(c.integral, 3.0);
  EXPECT_EQ(c.previous_error, 0.0);
  EXPECT_EQ(*c.previous_time, 4.0);
  EXPECT_FALSE(c.time_steps.has_value());

  // Ki 0: the integral is neither moved nor used, the window lists stay.
  PID_CONTROLLER p = made_pid(1.0, 3.0, 0.0, 0.0, true, 1.0);
  expect_pid_steps(p, {{1, 0, 3}, {2, 2, -3}, {3, 1, 0}}, "P only");
  EXPECT_EQ(p.integral, 0.0);
  EXPECT_TRUE(p.errors->empty());
  EXPECT_TRUE(p.time_steps->empty());

  // A new start forgets the previous error: no derivative again.
  c.init_pid_controller();
  EXPECT_EQ(c.previous_error, kNoPreviousError);
  EXPECT_DOUBLE_EQ(c.compute_pid_controller(9.0, 10.0), 2.0);
}

TEST(PidController, SlidingWindow) {
  // Set point 0, Ki 1 alone: the output is the integral of -measured.
  struct Row {
    const char* what;
    double length;
    std::vector<PidStep> steps;
    std::deque<double> time_steps;
    std::deque<double> errors;
  };
  const std::vector<Row> rows = {
      // Steps 1, 1, 1 then a fourth with window 2: the oldest trapezoid
      // (0.5*(1+3) = 2) leaves first (sum 3 > 2), the last two stay.
      {"window 2",
       2.0,
       {{1, -1, 0}, {2, -3, 2}, {3, -5, 6}, {4, -7, 12}, {5, -9, 18}},
       {1, 1, 1},
       {3, 5, 7, 9}},
      // One step longer than the window while one error is stored: nothing
      // leaves; at the next update the trapezoid of 2 leaves.
      {"window 0.5", 0.5, {{1, -1, 0}, {2, -3, 2}, {3, -5, 4}}, {1}, {3, 5}},
      {"window 0", 0.0, {{1, -1, 0}, {2, -3, 2}, {3, -5, 4}, {5, -1, 6}}, {2}, {5, 1}},
      // A negative length counts as 0.
      {"window -5", -5.0, {{1, -1, 0}, {2, -3, 2}, {3, -5, 4}, {5, -1, 6}}, {2}, {5, 1}},
      // Steps of 0 keep the sum within a window of 0.
      {"zero steps", 0.0, {{1, -1, 0}, {1, -3, 0}, {1, -5, 0}}, {0, 0}, {1, 3, 5}},
      {"no window", -1.0, {{1, -1, 0}, {2, -3, 2}, {3, -5, 6}, {4, -7, 12}, {5, -9, 20}}, {}, {}},
  };
  for (const Row& row : rows) {
    const bool window = std::string(row.what) != "no window";
    PID_CONTROLLER c = made_pid(0.0, 0.0, 1.0, 0.0, window, row.length);
    expect_pid_steps(c, row.steps, row.what);
    if (window) {
      EXPECT_EQ(*c.time_steps, row.time_steps) << row.what;
      EXPECT_EQ(*c.errors, row.errors) << row.what;
    }
  }
  // A new start with a window makes the lists anew; without one, the lists
  // are left as they are.
  PID_CONTROLLER c = made_pid(0.0, 0.0, 1.0, 0.0, true, 2.0);
  expect_pid_steps(c, {{1, -1, 0}, {2, -3, 2}}, "restart");
  c.init_pid_controller(false);
  EXPECT_EQ(c.errors->size(), 2U);
  c.init_pid_controller(true, 3.0, 10);
  EXPECT_TRUE(c.errors->empty());
  EXPECT_EQ(c.growth_step, 10);
  EXPECT_EQ(c.window_length, 3.0);

  PID_CONTROLLER unread;
  EXPECT_NE(error_text([&] { unread.compute_pid_controller(1.0, 1.0); }).find("no set point"),
            std::string::npos);
}

// Controllers 3 (water level, window 60) and 5 (no window, a seventh line
// that is not read) and their list.
struct PidFiles {
  test::TempDir dir;
  std::string list = dir / "model.PIDs";
  PidFiles() {
    write_text_file(dir / "gate one.pid", "2\n12.5\n0.4, Kp\n0.01\n0\nT\n60\n");
    write_text_file(dir / "weir.pid", "1 kind\n-3\n1\n2\n3\n.false.\nnot read\n");
    write_text_file(list, "2\n3 '" + dir.file("gate one.pid") + "'\n5, \"" + dir.file("weir.pid") +
                              "\" rest\n");
  }
};

TEST(PidController, ListAndControllerFiles) {
  PidFiles f;
  const std::vector<PID_CONTROLLER> c = read_pid_controller_list(f.list);
  ASSERT_EQ(c.size(), 2U);
  EXPECT_EQ(c[0].id, 3);
  EXPECT_EQ(c[0].file_name, f.dir.file("gate one.pid"));
  EXPECT_EQ(c[0].kind, 2);
  EXPECT_EQ(*c[0].set_point, 12.5);
  EXPECT_EQ(c[0].kp, 0.4);
  EXPECT_EQ(c[0].ki, 0.01);
  EXPECT_EQ(c[0].kd, 0.0);
  EXPECT_TRUE(c[0].use_window);
  EXPECT_EQ(c[0].window_length, 60.0);
  EXPECT_EQ(*c[0].previous_time, 0.0);
  EXPECT_EQ(c[1].id, 5);
  EXPECT_EQ(c[1].kind, 1);
  EXPECT_EQ(*c[1].set_point, -3.0);
  EXPECT_EQ(c[1].kd, 3.0);
  EXPECT_FALSE(c[1].use_window);
  EXPECT_EQ(c[1].window_length, 0.0);
  EXPECT_NE(c[0].previous_time, c[1].previous_time);

  // Written and read back the same.
  std::vector<PidListEntry> entries;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const std::string name = f.dir.file("copy " + std::to_string(i) + "'s.pid");
    c[i].write_pid_controller(name);
    entries.push_back({c[i].id, name});
  }
  const std::string copy = f.dir / "copy.PIDs";
  write_pid_controller_entries(copy, entries);
  EXPECT_EQ(read_pid_controller_entries(copy), entries);
  const std::vector<PID_CONTROLLER> back = read_pid_controller_list(copy);
  ASSERT_EQ(back.size(), 2U);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back[i].kind, c[i].kind);
    EXPECT_EQ(*back[i].set_point, *c[i].set_point);
    EXPECT_EQ(back[i].kp, c[i].kp);
    EXPECT_EQ(back[i].ki, c[i].ki);
    EXPECT_EQ(back[i].kd, c[i].kd);
    EXPECT_EQ(back[i].use_window, c[i].use_window);
    EXPECT_EQ(back[i].window_length, c[i].window_length);
  }

  // A count below 1 reads no further line.
  for (const char* text : {"0\nrubbish\n", "-2\n"}) {
    write_text_file(f.list, text);
    EXPECT_TRUE(read_pid_controller_list(f.list).empty()) << text;
  }
}

TEST(PidController, MalformedFiles) {
  struct Row {
    const char* list;        // "@" stands for the controller file
    const char* controller;  // nullptr: no controller file
    const char* message;     // part of the error
  };
  const std::vector<Row> rows = {
      {"", "", "ends before its controller count"},
      {"x\n", "", "model.PIDs:1"},
      {"100000\n1 '@'\n", "2\n1\n1\n1\n1\nF\n", "more than it holds"},
      {"2\n1 '@'\n\n\n\n\n\n\n\n\n", "2\n1\n1\n1\n1\nF\n", "ends before controller 2 of 2"},
      {"1\n200 '@'\n", "2\n1\n1\n1\n1\nF\n", "controller number 200 is outside -128..127"},
      {"1\nseven '@'\n", "2\n1\n1\n1\n1\nF\n", "model.PIDs:2"},
      {"1\n1 '@'\n", nullptr, "c.pid"},
      {"1\n1 '@'\n", "2\n1\n1\n1\n1\n", "c.pid:6: the file ends before the window flag"},
      {"1\n1 '@'\n", "2\n1\n1\n1\n1\nT\n", "c.pid:7: the file ends before the window length"},
      {"1\n1 '@'\n", "two\n1\n1\n1\n1\nF\n", "c.pid:1"},
      {"1\n1 '@'\n", "300\n1\n1\n1\n1\nF\n", "c.pid:1: kind 300 is outside -128..127"},
      {"1\n1 '@'\n", "2\nhigh\n1\n1\n1\nF\n", "c.pid:2"},
      {"1\n1 '@'\n", "2\n1\n1\n1\n1\nmaybe\n", "c.pid:6"},
      {"1\n1 '@'\n", "2\n1\n1\n1\n1\nT\nlong\n", "c.pid:7"},
  };
  for (const Row& row : rows) {
    test::TempDir dir;
    const std::string controller = dir / "c.pid";
    std::string list = row.list;
    if (const auto at = list.find('@'); at != std::string::npos) list.replace(at, 1, controller);
    write_text_file(dir / "model.PIDs", list);
    if (row.controller != nullptr) write_text_file(controller, row.controller);
    test::TestMesh1DFV mesh;
    mesh.pid_controllers.resize(1);
    mesh.number_of_pid_controllers = 1;
    const std::string message =
        error_text([&] { mesh.read_pid_controllers_1d_fv(dir / "model.PIDs"); });
    EXPECT_NE(message.find(row.message), std::string::npos) << row.list << " | " << message;
    EXPECT_EQ(mesh.pid_controllers.size(), 1U) << row.list;
    EXPECT_EQ(mesh.number_of_pid_controllers, 1) << row.list;
  }
  test::TempDir dir;
  EXPECT_THROW(read_pid_controller_list(dir / "none.PIDs"), IoError);
}

TEST(PidController, BorderCopies) {
  PidFiles f;
  test::TestNetwork net;
  test::make_pure_water_reach(net, 2, 2.0);
  net.read_pid_controllers_1d_fv(f.list);
  EXPECT_EQ(net.number_of_pid_controllers, 2);
  BORDER_1D_PURE_WATER& down = test::border_of(net, 3);
  BORDER_1D_PURE_WATER& inner = test::border_of(net, 1);
  down.allocate_extra_values_border_fv_1d();
  inner.allocate_extra_values_border_fv_1d();
  // Water level of cell 2: bed 1.5 + depth 4 / 2.
  test::set_cell(test::cell_of(net, 2), 1.5, 4.0, 0.0);
  *test::cell_of(net, 2).section_values()[1] = -1.0;  // recomputed at the start level
  down.init_pid_border_fv_1d(3);
  ASSERT_TRUE(down.pid_controller() != nullptr);
  EXPECT_EQ(down.bc_values()[0], 3.5);
  EXPECT_EQ(down.pid_controller()->set_point, net.pid_controllers[0].set_point);
  EXPECT_EQ(down.pid_controller()->previous_time, net.pid_controllers[0].previous_time);
  EXPECT_TRUE(down.pid_controller()->use_window);
  EXPECT_EQ(down.pid_controller()->window_length, 60.0);
  EXPECT_EQ(down.pid_controller()->growth_step, 1000);
  EXPECT_TRUE(down.pid_controller()->errors->empty());

  // Not a water level: bc value untouched; numbers out of the 8-bit range
  // or carried by no controller are refused with the border unchanged.
  inner.bc_values()[0] = 7.0;
  inner.init_pid_border_fv_1d(5);
  EXPECT_EQ(inner.bc_values()[0], 7.0);
  EXPECT_EQ(inner.pid_controller()->kd, 3.0);
  for (const std::int32_t number : {300, 4, -253}) {
    const std::string message = error_text([&] { inner.init_pid_border_fv_1d(number); });
    EXPECT_NE(message.find("no PID controller numbered " + std::to_string(number)),
              std::string::npos)
        << message;
    EXPECT_EQ(inner.pid_controller()->id, 5);
  }

  // The last of two controllers with one number wins.
  net.pid_controllers[0].id = 5;
  inner.init_pid_border_fv_1d(5);
  EXPECT_EQ(inner.pid_controller()->kd, 3.0);
  net.pid_controllers[1].id = 9;
  inner.init_pid_border_fv_1d(5);
  EXPECT_EQ(inner.pid_controller()->kd, 0.0);
  // The mesh holds one state per border, however often a border is given
  // one, and the border designates it.
  EXPECT_EQ(net.border_pid_controllers.size(), 2U);
  EXPECT_NE(down.pid_index, inner.pid_index);
  EXPECT_EQ(test::border_of(net, 2).pid_controller(), nullptr);

  // Two borders on one controller (both now on the first): each its own
  // integral and previous error, one shared time.
  ASSERT_EQ(inner.pid_controller()->set_point, down.pid_controller()->set_point);
  EXPECT_EQ(down.pid_controller()->compute_pid_controller(0.0, 0.0),
            inner.pid_controller()->compute_pid_controller(0.0, 0.0));
  down.pid_controller()->compute_pid_controller(1.0, 10.0);
  EXPECT_EQ(*net.pid_controllers[0].previous_time, 10.0);
  EXPECT_EQ(inner.pid_controller()->previous_error, 12.5);
  EXPECT_EQ(down.pid_controller()->previous_error, 11.5);

  // Two copies share the time: the second update at the same time has
  // dt = 0, so no trapezoid and no derivative.
  PID_CONTROLLER a = made_pid(0.0, 1.0, 1.0, 1.0);
  PID_CONTROLLER b = a;
  a.compute_pid_controller(-1.0, 1.0);
  b.compute_pid_controller(-2.0, 1.0);
  a.compute_pid_controller(-3.0, 2.0);
  EXPECT_DOUBLE_EQ(a.integral, 2.0);
  EXPECT_DOUBLE_EQ(b.compute_pid_controller(-4.0, 2.0), 4.0);
  EXPECT_EQ(b.integral, 0.0);

  // Released with the mesh.
  net.deallocate_mesh_1d_fv();
  EXPECT_TRUE(net.pid_controllers.empty());
  EXPECT_TRUE(net.border_pid_controllers.empty());
  EXPECT_EQ(net.number_of_pid_controllers, 0);
}

}  // namespace
}  // namespace vorozo
