/*
 * Drives the convergence sets of a 2D finite-volume mesh through repeated store-and-test steps,
 * then checks the stop verdict, the contents of the history rings and the text of the files they
 * write. Watch owns a mesh and its cells, attaches a local or a global set to it, and step()
 * stores the current values before asking the mesh whether the run may stop. The sets point at
 * Watch's cells, so changing a level between steps is what makes the next change large or small.
 * Tests that write history files run inside a temporary working directory. The last test compares
 * the first stopping step with a separate numpy calculation.
 */
#include "mesh/fv2d/convergence_nodes_2d.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "mesh/support/mesh_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

constexpr double kWideSpan = 1e12;  // rings that never reuse an entry

// A span ring as the set-up leaves it: one entry (0, 0).
STACK span_ring(double span = kWideSpan) {
  STACK ring;
  ring.init_stack(0.0, 0.0, -1);
  ring.set_span(span);
  return ring;
}

// A mesh of n nodes with four unknowns each, not placed on a grid.
struct Watch {
  test::TestMesh2DFV mesh;
  std::vector<std::unique_ptr<NODE_2D_FV>> cells;

  // Four unknowns per cell are needed because set_level writes index 1 and the discharge test uses
  // 2 and 3. node_count starts equal to the number of cells, but a test may raise it afterwards so
  // that the monitored cells are only part of the mesh.
  explicit Watch(int n) {
    mesh.node_count = n;
    for (int k = 0; k < n; ++k) {
      cells.push_back(std::make_unique<NODE_2D_FV>());
      cells.back()->size_unknowns(4);
    }
  }
  // Cell numbers start at 1, as they do in value_at_convergence_node_2d.
  NODE_2D_FV& cell(int k) { return *cells[static_cast<std::size_t>(k - 1)]; }
  // Free surface of cell k: bed 0 and this depth.
  void set_level(int k, double level) { cell(k).unknowns()[1].previous_value = level; }

  // Appends one entry per cell to each parallel vector, so it expects an empty set. The raw
  // pointers stay valid while Watch keeps the cells, since each one is allocated separately.
  template <class Set>
  void fill(Set& set, int n) {
    set.nb_nodes = n;
    for (int k = 1; k <= n; ++k) {
      set.nodes.push_back(&cell(k));
      set.histories.push_back(span_ring());
      set.quantities.push_back(kConvergenceFreeSurface);
    }
  }
  // The mean-change ring gets span 0, unlike the value rings, so the written file holds one line
  // unless a test replaces that ring. The mesh owns the set, and a second call would replace it
  // and leave the earlier reference dangling.
  CONVERGENCE_NODES_GLOBAL_2D& add_global(int n, double tolerance, double interval) {
    mesh.global_convergence = std::make_unique<CONVERGENCE_NODES_GLOBAL_2D>();
    CONVERGENCE_NODES_GLOBAL_2D& set = *mesh.global_convergence;
    fill(set, n);
    set.mean_change_history = span_ring(0.0);
    set.tolerance = tolerance;
    set.check_interval = set.next_check_time = interval;
    return set;
  }
  CONVERGENCE_NODES_LOCAL_2D& add_local(int n, std::vector<double> tolerances, int period) {
    mesh.local_convergence = std::make_unique<CONVERGENCE_NODES_LOCAL_2D>();
    CONVERGENCE_NODES_LOCAL_2D& set = *mesh.local_convergence;
    fill(set, n);
    // Each mean ring already holds (0, 0), so the first test brings it to two entries and the
    // second to three.
    for (int k = 0; k < n; ++k) set.mean_histories.push_back(span_ring());
    set.tolerances = std::move(tolerances);
    set.node_converged.assign(static_cast<std::size_t>(n), false);
    set.check_period = period;
    return set;
  }
  // One stored state at time t and the stop test after it, as the loop runs them.
  bool step(double t) {
    // The time and the stored values must be in place before the check, because the test compares
    // the newest stored value with earlier ones. Either set may be absent.
    mesh.current_time = t;
    for (CONVERGENCE_NODES_2D* set :
         {static_cast<CONVERGENCE_NODES_2D*>(mesh.local_convergence.get()),
          static_cast<CONVERGENCE_NODES_2D*>(mesh.global_convergence.get())}) {
      if (set != nullptr) set->store_values_convergence_nodes_2d(t);
    }
    return mesh.check_convergence_2d_fv();
  }
};

class ConvergenceFiles : public ::testing::Test {
 protected:
  test::TempDir dir;
  // Must follow dir, whose path it takes. Members are destroyed in reverse order, so this one goes
  // before the directory does.
  test::WorkingDirectory here{dir.path()};
  std::string global_file() { return test::read_file(dir / "node_convergence_global"); }
  std::string local_file() { return test::read_file(dir / "node_convergence_local"); }
};

TEST_F(ConvergenceFiles, GlobalLineByteForByte) {
  Watch w(1);
  w.add_global(1, 1e-9, 100.0);
  w.set_level(1, 1.0);
  // 3000 is past the first check time of 100, so a test runs here with a change of |1 - 0| = 1.
  // The next step replaces that entry with |1.000123 - 1|.
  EXPECT_FALSE(w.step(3000.0));
  w.set_level(1, 1.000123);
  EXPECT_FALSE(w.step(3600.0));
  // The span-0 history keeps only the newest test.
  EXPECT_EQ(global_file(), "     3600.00\t    0.000123\t\n");
}

TEST_F(ConvergenceFiles, LocalFileColumnsAndWidths) {
  Watch w(2);
  auto& set = w.add_local(2, {1e-3, 1e-3}, 1);
  w.set_level(1, -2.5);
  // With six decimals this needs 15 characters, so the 12-character field is filled with asterisks
  // and the columns stay aligned.
  w.set_level(2, 1e7);  // does not fit F12.6
  EXPECT_FALSE(w.step(12.0));
  EXPECT_EQ(local_file(),
            "        0.00\t    0.000000\t    0.000000\t\n"
            "       12.00\t   -2.500000\t************\t\n");
  set.write_values_convergence_nodes_2d(dir / "values");
  EXPECT_EQ(test::read_file(dir / "values"),
            "        0.00\t    0.000000\t    0.000000\t\n"
            "       12.00\t   -2.500000\t************\t\n");
  // Writing leaves the rings as they were.
  EXPECT_EQ(set.mean_histories[0].count(), 2);
  // The current entry must still be the newest one after writing, or the next store would continue
  // from the wrong place.
  EXPECT_EQ(set.mean_histories[0].current()->key, 12.0);
}

TEST_F(ConvergenceFiles, EmptySetsWriteEmptyFiles) {
  CONVERGENCE_NODES_LOCAL_2D local;
  local.write_convergence_nodes_local_2d("./node_convergence_local");
  CONVERGENCE_NODES_GLOBAL_2D global;
  global.write_convergence_nodes_global_2d("./node_convergence_global");
  EXPECT_EQ(local_file(), "");
  EXPECT_EQ(global_file(), "");
}

TEST_F(ConvergenceFiles, StrictComparisons) {
  {  // t equal to the next check time runs no test and writes nothing
    Watch w(1);
    auto& set = w.add_global(1, 1.0, 50.0);
    w.set_level(1, 0.5);
    // The test is skipped but the value 0.5 is still stored. That is why the step at 50.5 sees no
    // change and converges, instead of measuring 0.5 against the initial 0.
    EXPECT_FALSE(w.step(50.0));
    EXPECT_FALSE(std::filesystem::exists(dir / "node_convergence_global"));
    EXPECT_EQ(set.mean_change_history.current()->key, 0.0);
    EXPECT_TRUE(w.step(50.5));  // |0.5 - 0.5| / 1 = 0 < 1
  }
  for (const bool above : {false, true}) {  // a change equal to the tolerance is not converged
    Watch w(1);
    w.mesh.node_count = 4;
    // 0.25 / 4 = 0.0625 is exact in binary, so the tolerance can equal the change to the last bit.
    // nextafter then gives the smallest tolerance that accepts it.
    const double change = std::abs(0.75 - 0.5) / 4;
    auto& set = w.add_global(1, above ? std::nextafter(change, 1.0) : change, 0.0);
    w.set_level(1, 0.5);
    w.step(10.0);
    w.set_level(1, 0.75);
    EXPECT_EQ(w.step(20.0), above);
    EXPECT_EQ(set.mean_change_history.current()->value, change);
  }
}

TEST_F(ConvergenceFiles, GlobalMeanDividesByTheWholeMesh) {
  Watch w(2);
  w.mesh.node_count = 10;  // two of ten cells monitored
  auto& set = w.add_global(2, 0.0, 0.0);
  w.step(1.0);
  w.set_level(1, 1.0);
  w.set_level(2, -3.0);
  w.step(2.0);  // (|1 - 0| + |-3 - 0|) / 10
  EXPECT_DOUBLE_EQ(set.mean_change_history.current()->value, 0.4);
  // The test never sets the flag back.
  set.tolerance = 1.0;
  EXPECT_TRUE(w.step(3.0));
  set.tolerance = 0.0;
  w.set_level(1, 100.0);
  // The change is now |100 - 1| / 10 = 9.9 against a tolerance of 0, yet the answer stays true
  // because the set converged at time 3.
  EXPECT_TRUE(w.step(4.0));
}

TEST_F(ConvergenceFiles, FewerThanThreeMeansKeepTheSetOpen) {
  Watch w(1);
  auto& set = w.add_local(1, {1e-6}, 2);
  // The value is 0 from the start: the first test's change is 0 too.
  EXPECT_FALSE(w.step(1.0));
  // The period is 2, so tests fall on the second and fourth stores. The means at this point are
  // the initial 0 and a new 0, and their zero difference must not count as convergence.
  EXPECT_FALSE(w.step(2.0));  // test 1: two means
  EXPECT_EQ(set.mean_histories[0].count(), 2);
  EXPECT_FALSE(set.node_converged[0]);
  EXPECT_FALSE(w.step(3.0));
  EXPECT_EQ(set.stored_since_check, 1);
  EXPECT_TRUE(w.step(4.0));  // test 2: three means, change 0
  EXPECT_TRUE(set.node_converged[0]);
  EXPECT_EQ(set.stored_since_check, 0);
}

TEST_F(ConvergenceFiles, TwoTestsAtOneTimeOverwrite) {
  Watch w(1);
  auto& local = w.add_local(1, {0.0}, 1);
  w.set_level(1, 1.0);
  w.step(5.0);
  w.set_level(1, 2.0);
  w.step(5.0);
  // The second test at time 5 replaces the first one's mean, leaving the initial entry and one at
  // 5.
  EXPECT_EQ(local.mean_histories[0].count(), 2);
  EXPECT_EQ(local_file(),
            "        0.00\t    0.000000\t\n"
            "        5.00\t    2.000000\t\n");

  Watch g(1);
  auto& global = g.add_global(1, 0.0, 0.0);
  // A wide ring keeps every mean change, where the span-0 ring from add_global would leave just
  // the line for time 8.
  global.mean_change_history = span_ring();
  g.set_level(1, 1.0);
  g.step(7.0);
  g.set_level(1, 4.0);
  // Storing 4 over the 1 at the same time makes the previous entry the initial 0, so the change is
  // |4 - 0| = 4 and not |4 - 1| = 3. At time 8 it is |4 - 4| = 0.
  g.step(7.0);  // the newest stored value and the newest mean change are overwritten
  g.step(8.0);
  EXPECT_EQ(global_file(),
            "        0.00\t    0.000000\t\n"
            "        7.00\t    4.000000\t\n"
            "        8.00\t    0.000000\t\n");
}

// A history file that cannot be written ends the test with an error that
// names it, never a silent pass.
TEST_F(ConvergenceFiles, UnwritableFilesAreErrorsNamingThem) {
  for (const char* name : {"node_convergence_local", "node_convergence_global"}) {
    SCOPED_TRACE(name);
    // A directory under the file's name makes opening it for writing fail, even for a user whom
    // permission bits would not stop. Period 1 and interval 0 make the very first step run a test
    // and so reach the write.
    std::filesystem::create_directory(dir / name);
    Watch w(1);
    if (std::string(name) == "node_convergence_local") {
      w.add_local(1, {1.0}, 1);
    } else {
      w.add_global(1, 1.0, 0.0);
    }
    try {
      w.step(1.0);
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
}

TEST(ConvergenceNodes, ValuesByQuantityAndClass) {
  Watch w(2);
  w.cell(1).unknowns()[0].previous_value = 10.0;
  w.cell(1).unknowns()[1].previous_value = 0.25;
  w.cell(1).unknowns()[2].previous_value = 3.0;
  w.cell(1).unknowns()[3].previous_value = -4.0;
  w.cell(2).size_unknowns(2);  // no discharges
  CONVERGENCE_NODES_LOCAL_2D local;
  local.nb_nodes = 5;
  local.nodes = {&w.cell(1), &w.cell(1), &w.cell(1), &w.cell(2), nullptr};
  local.quantities = {1, 2, 3, 2, 1};
  // In order: bed plus depth 10 + 0.25; discharge magnitude sqrt(3² + 4²) = 5; code 3, which gives
  // 0; a cell without discharges; and a null cell. The last two must give 0 and not be read out of
  // bounds.
  const std::vector<double> want = {10.25, 5.0, 0.0, 0.0, 0.0};
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(local.value_at_convergence_node_2d(i), want[i - 1]) << i;

  CONVERGENCE_NODES_GLOBAL_2D global;  // code 1 for every cell
  global.nb_nodes = 2;
  global.nodes = {&w.cell(1), &w.cell(1)};
  global.quantities = {1, 2};
  EXPECT_EQ(global.value_at_convergence_node_2d(2), 10.25);

  CONVERGENCE_NODES_2D plain;
  plain.nb_nodes = 1;
  plain.nodes = {&w.cell(1)};
  plain.quantities = {1};
  plain.histories.push_back(span_ring());
  // The base class gives 0 even for a cell with a level, and storing through it records that 0.
  EXPECT_EQ(plain.value_at_convergence_node_2d(1), 0.0);
  plain.store_values_convergence_nodes_2d(1.0);
  EXPECT_EQ(plain.histories[0].current()->value, 0.0);

  // Code 3 records 0 at every time; only a local set counts its stores.
  local.histories.clear();
  local.histories.push_back(span_ring());
  // nodes still has five entries but there is one ring, so the store loop has to be bounded by
  // nb_nodes.
  local.nb_nodes = 1;
  local.quantities = {3};
  for (double t : {1.0, 2.0, 3.0}) local.store_values_convergence_nodes_2d(t);
  // The initial entry plus three stores.
  EXPECT_EQ(local.histories[0].count(), 4);
  EXPECT_EQ(local.histories[0].sum_stack(), 0.0);
  EXPECT_EQ(local.stored_since_check, 3);
  global.histories.clear();
  for (int k = 0; k < 2; ++k) global.histories.push_back(span_ring());
  global.store_values_convergence_nodes_2d(1.0);
  EXPECT_EQ(global.histories[1].current()->value, 10.25);

  local.delete_convergence_nodes_2d();
  // Deleting empties the ring but leaves it in the vector, so it can still be indexed.
  EXPECT_EQ(local.histories[0].count(), 0);
}

TEST(ConvergenceNodes, IncompleteSetsAreRefused) {
  Watch w(2);
  auto& local = w.add_local(2, {1.0}, 1);  // one tolerance for two cells
  w.mesh.current_time = 1.0;
  // Storing needs no tolerances and succeeds; the shortage is refused only when the test runs. A
  // missing ring, below, is refused by the store itself.
  local.store_values_convergence_nodes_2d(1.0);
  EXPECT_THROW(w.mesh.update_local_convergence_2d_fv(), ArgumentError);
  local.histories.pop_back();
  EXPECT_THROW(local.store_values_convergence_nodes_2d(2.0), ArgumentError);

  auto& global = w.add_global(1, 1.0, 0.0);
  global.store_values_convergence_nodes_2d(1.0);
  // The node count divides the global mean, so zero has to be refused.
  w.mesh.node_count = 0;
  EXPECT_THROW(w.mesh.update_global_convergence_2d_fv(), ArgumentError);
}

TEST_F(ConvergenceFiles, BothSetsReturnFalseWhenTheLocalSetConverges) {
  Watch w(1);
  auto& local = w.add_local(1, {1e-6}, 1);
  auto& global = w.add_global(1, 1e-6, 30.0);
  w.set_level(1, 2.0);
  EXPECT_FALSE(w.step(10.0));  // local test 1
  EXPECT_FALSE(w.step(20.0));  // local test 2: converged, but the answer is false
  EXPECT_TRUE(local.converged);
  // When the local set converges, the global wait restarts from that moment: 20 + 30 = 50. Since
  // the comparison is strict, the first global test comes at 60.
  EXPECT_EQ(global.next_check_time, 50.0);
  EXPECT_FALSE(w.step(30.0));
  EXPECT_FALSE(w.step(50.0));  // not after 50 yet
  EXPECT_FALSE(std::filesystem::exists(dir / "node_convergence_global"));
  EXPECT_TRUE(w.step(60.0));
  EXPECT_EQ(global_file(), "       60.00\t    0.000000\t\n");
}

// A scripted series a_i + b_i r^k per cell, store k at time k dt: the first
// store at which the run may stop, here and in the numpy replay.
struct ReplayCase {
  bool local;
  bool global;
  std::vector<double> a, b, tolerances;
  double ratio;
  int period;
  double global_tolerance;
  double interval;
  int mesh_nodes;
};

TEST(ConvergenceNodes, FirstStopAgreesWithNumpyReplay) {
  ASSERT_EQ(access(test::python, X_OK), 0) << test::python << " is missing (python3-numpy)";
  const double dt = 2.5;
  const int steps = 400;
  // The fifth case can be checked by hand: its mean change at store k is 1.5 * 0.03 * 0.97^(k-1) /
  // 50, which first drops below 1e-5 at k = 149.
  const std::vector<ReplayCase> cases = {
      {true, false, {1.0, 2.0, -3.0}, {0.5, -1.0, 2.0}, {1e-4, 1e-3, 1e-5}, 0.9, 5, 0.0, 0.0, 3},
      {true, false, {0.0}, {1.0}, {1e-6}, 0.5, 1, 0.0, 0.0, 1},
      {true, false, {4.0, 4.0}, {1.0, 1.0}, {1e-2, 1e-8}, 0.95, 7, 0.0, 0.0, 2},
      {false, true, {1.0, 2.0, -3.0}, {0.5, -1.0, 2.0}, {}, 0.9, 0, 1e-4, 20.0, 3},
      {false, true, {1.0, 2.0}, {0.5, -1.0}, {}, 0.97, 0, 1e-5, 0.0, 50},
      {true, true, {1.0, 2.0, -3.0}, {0.5, -1.0, 2.0}, {1e-2, 1e-2, 1e-2}, 0.9, 4, 1e-5, 40.0, 8},
      {true, true, {0.3, 0.1}, {2.0, 1.0}, {1e-3, 1e-4}, 0.8, 3, 1e-7, 7.5, 2},
      {true, false, {1.0}, {1.0}, {1e-30}, 0.99, 2, 0.0, 0.0, 1},  // never
  };
  std::ostringstream json;
  // Seventeen significant digits let a double survive the trip through text, so the script works
  // from the same inputs.
  json.precision(17);
  auto list = [&json](const std::vector<double>& v) {
    json << "[";
    for (std::size_t i = 0; i < v.size(); ++i) json << (i ? "," : "") << v[i];
    json << "]";
  };
  json << "[";
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const ReplayCase& c = cases[n];
    json << (n ? "," : "") << "{\"local\":" << (c.local ? "true" : "false")
         << ",\"global\":" << (c.global ? "true" : "false") << ",\"a\":";
    list(c.a);
    json << ",\"b\":";
    list(c.b);
    json << ",\"tolerances\":";
    // Cases without a local set have no tolerances; zeros keep the list as long as the cell list.
    list(c.tolerances.empty() ? std::vector<double>(c.a.size(), 0.0) : c.tolerances);
    json << ",\"ratio\":" << c.ratio << ",\"period\":" << c.period
         << ",\"global_tolerance\":" << c.global_tolerance << ",\"interval\":" << c.interval
         << ",\"mesh_nodes\":" << c.mesh_nodes << ",\"dt\":" << dt << ",\"steps\":" << steps << "}";
  }
  json << "]";
  test::TempDir dir;
  test::write_file(dir / "cases.json", json.str());
  const ProgramResult r =
      test::tool_result({test::python, std::string(VOROZO_TEST_DATA) + "/convergence_replay.py",
                         dir / "cases.json", dir / "stops.txt"},
                        "python3-numpy");
  ASSERT_EQ(r.exit_status, 0) << r.output;
  std::istringstream stops(test::read_file(dir / "stops.txt"));
  // The checks write their history files to the working directory, so the runs happen inside the
  // temporary one.
  test::WorkingDirectory here(dir.path());
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const ReplayCase& c = cases[n];
    int want = -1;
    ASSERT_TRUE(stops >> want);
    const int cells = static_cast<int>(c.a.size());
    Watch w(cells);
    w.mesh.node_count = c.mesh_nodes;
    if (c.local) w.add_local(cells, c.tolerances, c.period);
    if (c.global) w.add_global(cells, c.global_tolerance, c.interval);
    // 0 means no stop within the series, and the loop ends at the first stop.
    int got = 0;
    for (int k = 1; k <= steps && got == 0; ++k) {
      for (int i = 1; i <= cells; ++i) {
        w.set_level(i, c.a[static_cast<std::size_t>(i - 1)] +
                           c.b[static_cast<std::size_t>(i - 1)] * std::pow(c.ratio, k));
      }
      if (w.step(k * dt)) got = k;
    }
    EXPECT_EQ(got, want) << "case " << n;
    // Without this, a case in which both sides report 0 would agree without testing a stop. Only
    // the last case is meant to run to the end.
    if (n + 1 < cases.size()) {
      EXPECT_GT(want, 0) << "case " << n << " should stop within the series";
    }
  }
}

}  // namespace
}  // namespace vorozo
