// Two stops of the steady driver: the Newton of the window's last cell
// when its residual has no usable slope, and the stagnation of the window
// at the reach's last cell.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "core/file_system.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "network1d/node_1d_pure_water.hpp"
#include "parameters/param_set.hpp"
#include "support/network_run_support.hpp"
#include "support/test_support.hpp"

// A namespace of its own: the area's files are compiled together.
namespace vorozo::steady_driver_stops {
namespace {

using namespace run_support;

constexpr double kB = 5.0;
constexpr double kN = 0.03;
constexpr double kQ = 6.0;
constexpr double kSteep = 0.005;

// A pure-water cell whose relaxation of its area can be made to step by a
// fixed amount whatever its area (a residual without slope), or to give no
// number; it counts its relaxations.
struct RelaxationCell : NODE_1D_PURE_WATER {
  enum class Step { own, fixed, not_a_number };
  Step step = Step::own;
  std::int32_t relaxations = 0;
  void relax_area_node_1d_pw() override {
    ++relaxations;
    if (step == Step::own) {
      NODE_1D_PURE_WATER::relax_area_node_1d_pw();
      return;
    }
    UNKNOWNS_NODE& a = unknowns()[1];
    a.estimation =
        step == Step::fixed ? a.previous_value - 0.25 : std::numeric_limits<double>::quiet_NaN();
    unknowns()[2].estimation = unknowns()[2].previous_value;
  }
};

// The network's cells are RelaxationCells, made as the pure-water network
// makes its own.
struct RelaxationNetwork : NETWORK_1D_FV_PW {
  void create_nodes_1d_fv() override {
    dx = -99999.0;
    const std::int32_t n = number_of_nodes_allocated;
    start_nodes_1d_fv(n);
    if (n > 0) make_nodes_1d_fv<RelaxationCell>(1, n);
    for (NODE_1D_FV* cell : nodes) {
      cell->attach_section_node_1d_fv(number_of_section_values, section_table_option,
                                      section_table_columns);
      cell->allocate_unknowns_node_fv();
      cell->allocate_sources_node_fv();
      cell->link_section_values_node_1d_pw();
      cell->reset_node_1d_pw();
    }
  }
};

// A straight rectangular reach of n cells of dx falling at `slope`,
// closed upstream (kind 99), zone z bringing inflows[z - 1] on cell z from
// the upstream end, the outlet at depth `outlet`; at rest at depth h0.
template <class Net = NETWORK_1D_FV_PW>
struct ReachOf {
  test::TempDir dir;
  std::vector<Line> lines;
  Net net;
  std::int32_t cells;

  ReachOf(std::int32_t n, double dx, double slope, double h0, double outlet,
          const std::vector<double>& inflows = {kQ})
      : lines({reach(n, dx, [slope](double x) { return 10.0 - slope * x; })}), cells(n) {
    write("in.vecz", skeleton_text(lines));
    per_segment("in.width", kB);
    per_segment("in.rough", kN);
    per_segment("in.hini", h0);
    per_segment("in.qini", 0.0);
    write("in.cl", "2\n1 1 1 99 0.0\n1 1 -1 1 " + run_support::real_text(outlet) + "\n");
    std::string list = std::to_string(inflows.size()) + "\n";
    std::string cells_of_zones = std::to_string(inflows.size()) + "\n";
    for (std::size_t z = 1; z <= inflows.size(); ++z) {
      const std::string name = "zone" + std::to_string(z) + ".txt";
      const std::string q = run_support::real_text(inflows[z - 1]);
      write(name, "2\n0 " + q + "\n1e9 " + q + "\n");
      list += "'" + dir.file(name) + "'\n";
      cells_of_zones += "1 1 " + std::to_string(z) + " " + std::to_string(z) + "\n";
    }
    write("in.infil", list);
    write("in.inf", cells_of_zones);
  }
  void write(const std::string& name, const std::string& text) const {
    write_text_file(dir / name, text);
  }
  void per_segment(const std::string& name, double value) const {
    write(name, segment_file(lines, [value](std::size_t, std::size_t) { return value; }));
  }
  void set_up() {
    net.set_simul_names(dir.path(), "in");
    net.model_kind = 1;
    net.init_simul();
    net.loop_flags.extra_work = false;
    net.loop_flags.time_counter = false;
    net.end_time = 1e12;
    net.prepare_time_loop();
    ASSERT_GE(net.infiltration_zones.nb_zones, 1);
    ASSERT_NE(net.downstream_bc_border, nullptr);
  }
  // Cell s counted from the upstream end.
  NODE_1D_FV& cell(std::size_t segment) const {
    const VECTOR& v = *net.skeleton.zones(1)->vectors(1);
    const SEGMENT_PTR* s = v.first();
    for (std::size_t k = 0; k < segment; ++k) s = s->next;
    return *net.nodes[static_cast<std::size_t>(s->alt_index - 1)];
  }
};

// The last cell of a window balances its momentum by Newton from the area
// of the cell on its outlet side. A relaxation that does not feel the area
// (a slope of exactly 0), or that gives no number, stops the Newton at its
// first pass: the cell keeps that area, finite, start and current alike,
// its section at it. The cell's own relaxation, as a check on the set-up,
// moves it.
TEST(SteadyDriverStops, ANewtonWithoutSlopeLeavesTheLastCellAtItsNeighboursArea) {
  struct Case {
    const char* name;
    RelaxationCell::Step step;
  };
  for (const Case& c :
       {Case{"own", RelaxationCell::Step::own}, Case{"fixed", RelaxationCell::Step::fixed},
        Case{"not a number", RelaxationCell::Step::not_a_number}}) {
    SCOPED_TRACE(c.name);
    ReachOf<RelaxationNetwork> r(10, 10.0, kSteep, 1.0, 1.0);
    r.set_up();
    NETWORK_1D_FV_PW& net = r.net;
    // The driver's selectors, and water flowing out: friction acts.
    net.scheme_code(kNodeUpdateSelector) = 6;
    net.scheme_code(kBorderUpdateSelector) = 3;
    net.scheme_code(kFrictionSelector) = 3;
    for (NODE_1D_FV* cell : net.nodes) {
      cell->unknowns()[2].previous_value = cell->unknowns()[2].estimation = kQ;
    }
    // The three cells at the outlet; the window's last cell is segment 7
    // (counted from 0 upstream), its outlet side segment 8, at 0.8 m.
    net.step_mode = StepMode::steady_relaxation;
    net.window_start = 1;
    net.window_end = 3;
    net.window_shift = 0;
    net.update_computed_lists_1d_fv();
    ASSERT_EQ(net.computed_nodes.count, 3);
    auto& last = dynamic_cast<RelaxationCell&>(r.cell(7));
    ASSERT_EQ(net.computed_nodes.in_use()[2], &last);
    NODE_1D_FV& beyond = r.cell(8);
    beyond.compute_section_for_value_node_1d_fv(2, 0.8, kLevelCurrent);
    beyond.compute_section_node_1d_fv(kLevelCurrent);
    const double neighbour = beyond.unknowns()[1].estimation;
    ASSERT_NEAR(neighbour, 0.8 * kB, 1e-12);
    last.step = c.step;
    net.dt = 0.3;
    net.update_downstream_condition_1d_fv_pw();
    EXPECT_EQ(net.dt, 1.0);
    const double a = last.unknowns()[1].previous_value;
    EXPECT_EQ(last.unknowns()[1].estimation, a);
    if (c.step == RelaxationCell::Step::own) {
      EXPECT_GT(last.relaxations, 2);
      EXPECT_GT(std::fabs(a - neighbour), 1e-6 * neighbour);
      continue;
    }
    // One pass: the residual at the area and a little above it.
    EXPECT_EQ(last.relaxations, 2);
    EXPECT_EQ(a, neighbour);
    EXPECT_NEAR(*last.section_values()[1], 0.8, 1e-12);  // the depth of that area
  }
}

// An area from beyond that is not a number, or a Newton that runs its area
// out of range, leaves the last cell of the window without a finite area:
// the driver raises there, naming the cell, instead of stepping on it.
TEST(SteadyDriverStops, ALastCellWithoutAFiniteAreaRaises) {
  struct Case {
    const char* name;
    double beyond_area;
    RelaxationCell::Step step;
  };
  for (const Case& c : {Case{"beyond not a number", test::kNaN, RelaxationCell::Step::own},
                        Case{"beyond endless", test::kInf, RelaxationCell::Step::own}}) {
    SCOPED_TRACE(c.name);
    ReachOf<RelaxationNetwork> r(10, 10.0, kSteep, 1.0, 1.0);
    r.set_up();
    NETWORK_1D_FV_PW& net = r.net;
    net.scheme_code(kNodeUpdateSelector) = 6;
    net.scheme_code(kBorderUpdateSelector) = 3;
    net.scheme_code(kFrictionSelector) = 3;
    for (NODE_1D_FV* cell : net.nodes) {
      cell->unknowns()[2].previous_value = cell->unknowns()[2].estimation = kQ;
    }
    net.step_mode = StepMode::steady_relaxation;
    net.window_start = 1;
    net.window_end = 3;
    net.window_shift = 0;
    net.update_computed_lists_1d_fv();
    ASSERT_EQ(net.computed_nodes.count, 3);
    auto& last = dynamic_cast<RelaxationCell&>(r.cell(7));
    last.step = c.step;
    r.cell(8).unknowns()[1].estimation = c.beyond_area;
    std::string message;
    try {
      net.update_downstream_condition_1d_fv_pw();
    } catch (const Error& e) {
      message = e.what();
    }
    if (message.empty()) {
      ADD_FAILURE() << "the last cell took the area " << last.unknowns()[1].previous_value;
      continue;
    }
    for (const std::string& part :
         {std::string("update_downstream_condition_1d_fv_pw"), last.describe_cell(),
          std::string("not finite"), std::string("residual")}) {
      EXPECT_NE(message.find(part), std::string::npos) << part << " in: " << message;
    }
  }
}

// Each window of the driver: its cells, its pseudo steps and the rate of
// change |dA|/dt of each of its cells (outlet side first) at its last step.
struct WindowTrace : NETWORK_1D_FV_PW {
  struct Window {
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t steps = 0;
    std::vector<double> rates;
  };
  std::vector<Window> windows;
  std::vector<double> before;
  double step = 0.0;

  void update_computed_lists_1d_fv() override {
    if (!windows.empty() && windows.back().steps > 0) {
      const std::span<NODE_1D_FV* const> cells = computed_nodes.in_use();
      for (std::size_t p = 0; p < cells.size() && p < before.size(); ++p) {
        windows.back().rates.push_back(
            std::fabs(cells[p]->unknowns()[1].previous_value - before[p]) / step);
      }
    }
    NETWORK_1D_FV_PW::update_computed_lists_1d_fv();
    windows.push_back({window_start, window_end, 0, {}});
  }
  void compute_dt() override {
    NETWORK_1D_FV_PW::compute_dt();
    before.clear();
    for (const NODE_1D_FV* c : computed_nodes.in_use())
      before.push_back(c->unknowns()[1].previous_value);
    step = dt;
    if (!windows.empty()) windows.back().steps += 1;
  }
};

// The driver's set for the reach of one zone.
DYNAMIC_LIST_OF_GROUP driver_set(double outlet, double final_precision, double partial_precision,
                                 std::int32_t accelerator) {
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("downstream_bc");
  set.add_double_param_group(outlet, "value", "");
  set.add_integer1_param_group(1, "which_bc", "");
  set.add_group("infil_zones");
  set.add_integer_param_group(1, "nb", "");
  set.add_group("infil_1");
  set.add_integer_param_group(1, "which", "");
  set.add_double_param_group(kQ, "Q", "");
  set.add_group("precision");
  set.add_double_param_group(final_precision, "prec final", "");
  set.add_double_param_group(partial_precision, "prec partial", "");
  set.add_group("optim_methods");
  set.add_integer_param_group(accelerator, "accelerator", "");
  return set;
}

// Eight cells falling 0.5 m/km under an outlet drawn down to 0.3 m. Each
// window that ends at the reach's last cell balances that cell again by
// its Newton (to 1e-6 m2), and the window then settles within its partial
// precision with changes of a few 1e-12 m2/s: with a final precision of
// 1e-12 only the leading cell counts as converged, so the same window is
// laid again and again, and after 30 of them the driver says it stagnates.
// A final precision of 1e-9 passes the last cell and converges.
TEST(SteadyDriverStops, AWindowThatSettlesShortOfTheFinalPrecisionStagnates) {
  constexpr std::int32_t kCells = 8;
  constexpr double kOutlet = 0.3;
  struct Case {
    double final_precision;
    double partial_precision;
    std::int32_t accelerator;
    std::int32_t status;
    std::size_t same_windows;  // at least, at the end of the run
  };
  for (const Case& c :
       {Case{1e-12, 1e-2, 1, 1, 30}, Case{1e-12, 1e-4, 1, 1, 30}, Case{1e-12, 1e-2, 0, 1, 20},
        Case{1e-12, 1e-4, 0, 1, 20}, Case{1e-9, 1e-2, 1, 0, 0}, Case{1e-9, 1e-4, 0, 0, 0}}) {
    SCOPED_TRACE("final " + std::to_string(c.final_precision) + " partial " +
                 std::to_string(c.partial_precision) + " accelerator " +
                 std::to_string(c.accelerator));
    ReachOf<WindowTrace> r(kCells, 10.0, 0.0005, 1.0, kOutlet);
    r.set_up();
    std::int32_t status = -1;
    DYNAMIC_LIST_OF_GROUP set =
        driver_set(kOutlet, c.final_precision, c.partial_precision, c.accelerator);
    r.net.iterate_till_converged(set, &status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(r.net.window_end, -1);
    std::vector<WindowTrace::Window> w = r.net.windows;
    while (!w.empty() && w.back().steps == 0) w.pop_back();  // the restore's
    ASSERT_FALSE(w.empty());
    // The windows at the end of the run over the same cells to the last
    // one, each of more than one step, after which exactly the leading
    // cell had converged.
    std::size_t same = 0;
    for (auto x = w.rbegin(); x != w.rend(); ++x) {
      if (x->end != kCells || x->start != w.back().start || x->steps < 2 || x->rates.size() < 2 ||
          x->rates[0] > c.final_precision || x->rates[1] <= c.final_precision) {
        break;
      }
      ++same;
    }
    std::printf("final precision %g: %zu windows, the last %zu alike\n", c.final_precision,
                w.size(), same);
    if (c.status == 1) {
      EXPECT_GE(same, c.same_windows);
      EXPECT_GT(w.back().start, 1);
    } else {
      EXPECT_EQ(same, 0u);
    }
  }
}

}  // namespace
}  // namespace vorozo::steady_driver_stops
