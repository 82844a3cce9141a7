// The numbering checks of the computed lists, on lists the network built
// from a model directory and on faults seeded into them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "network1d/border_1d_pure_water.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "support/network_run_support.hpp"
#include "support/pure_water_support.hpp"

namespace vorozo::numbering_checks_test {
namespace {

using run_support::Model;
using run_support::reach;

// A sloping reach of 12 cells, the upper 4 dry: inner, front and end
// borders all present. Stepped a few times so that the levels are those
// the step leaves.
struct Lake {
  Model m{{reach(12, 10.0, [](double x) { return 1.0 - 0.01 * x; })}};
  Lake() {
    m.per_segment("in.width", [](std::size_t, std::size_t) { return 2.0; });
    m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.03; });
    m.per_segment("in.zini", [](std::size_t, std::size_t) { return 0.65; });
    m.per_segment("in.qini", [](std::size_t, std::size_t) { return 0.0; });
    m.write("in.cl", "2\n1 1 1 99 0.0\n1 1 -1 99 0.0\n");
    m.set_up();
    for (int k = 0; k < 3; ++k) {
      m.step();
      m.net.iteration += 1;
    }
  }
};

struct Checked {
  std::string transcript;
  std::size_t pauses = 0;
};

Checked check(NETWORK_1D_FV_PW& net, std::int32_t stage) {
  RecordingConsole screen;
  ScopedConsole scoped(screen);
  net.verbose = true;
  net.check_numbering_1d_fv(stage);
  net.verbose = false;
  return {screen.transcript(), screen.answer_requests()};
}

// A log line as the console echoes it: the message, then the stage.
std::string line(const std::string& message, std::int32_t stage) {
  std::string text = message;
  while (!text.empty() && text.back() == ' ') text.pop_back();  // as the log writes it
  return ftn::list_record(text, stage) + "\n";
}

constexpr const char* kWarning = " >>>> warning\n error in mesh\n <<<< warning\n";

// Lists the network built and updated pass every stage they reach without
// a word or a pause; stage 1 and 2 count fewer borders than the lists hold.
TEST(NumberingChecks, ConsistentListsAreSilent) {
  Lake lake;
  NETWORK_1D_FV_PW& net = lake.m.net;
  ASSERT_GT(net.computed_borders_front, 0);
  ASSERT_GT(net.computed_borders_end, 0);
  ASSERT_GT(net.iteration, 1);
  for (const std::int32_t stage : {3, 4, 5}) {
    const Checked c = check(net, stage);
    EXPECT_EQ(c.transcript, "") << "stage " << stage;
    EXPECT_EQ(c.pauses, 0U) << "stage " << stage;
  }
  for (const std::int32_t stage : {1, 2}) {
    const Checked c = check(net, stage);
    EXPECT_EQ(c.transcript, line("error in borders numbering", stage) + kWarning)
        << "stage " << stage;
    EXPECT_EQ(c.pauses, 1U);
  }
  for (const std::int32_t stage : {0, 6, -1}) {
    EXPECT_THROW(net.check_numbering_1d_fv(stage), ArgumentError) << stage;
  }
  // Empty lists at stage 3 have nothing to fail.
  test::TestNetwork empty;
  EXPECT_EQ(check(empty, 3).transcript, "");
}

// Each seeded fault gives its message (with the stage), then the warning
// and one pause; the check changes nothing.
TEST(NumberingChecks, SeededFaultsGiveTheirMessages) {
  struct Row {
    const char* fault;
    std::int32_t stage;
    std::function<void(NETWORK_1D_FV_PW&)> seed;
    std::vector<std::string> messages;
  };
  const auto inner = [](NETWORK_1D_FV_PW& net, std::size_t p) -> BORDER_FV_1D*& {
    return net.computed_borders.elements[p];
  };
  const std::vector<Row> rows = {
      {"a border listed twice",
       3,
       [&](NETWORK_1D_FV_PW& net) { inner(net, 1) = inner(net, 0); },
       {"error - duplicate borders in computed list, position : "}},
      {"two borders of the table with one list index",
       5,
       [](NETWORK_1D_FV_PW& net) {
         BORDER_FV_1D* first = nullptr;
         for (BORDER_FV_1D* b : net.borders) {
           if (b->computed_position <= 0) continue;
           if (first == nullptr) {
             first = b;
           } else {
             b->computed_position = first->computed_position;
             return;
           }
         }
       },
       {"error - duplicate borders in computed list, position : ",
        "error - duplicate borders in general list, position :"}},
      {"an end border in the inner segment",
       3,
       [](NETWORK_1D_FV_PW& net) {
         net.computed_borders.swap_positions_in_list_of_borders_1d_fv(1,
                                                                      net.computed_borders.count);
       },
       {"error - bad internal status", "error - bad external_BC status"}},
      {"a front border in the inner segment, seen from stage 2",
       2,
       [](NETWORK_1D_FV_PW& net) {
         net.computed_borders.swap_positions_in_list_of_borders_1d_fv(
             1, net.computed_borders_inner + 1);
       },
       {"error in borders numbering", "error - bad internal status",
        "error - bad internal_BC status"}},
      {"a marked inner border",
       5,
       [](NETWORK_1D_FV_PW& net) { net.computed_borders.in_use()[0]->test_mark = 255; },
       {"error - bad to_test status (internal)"}},
      {"a cell linked to a border not its own",
       4,
       [](NETWORK_1D_FV_PW& net) {
         NODE_1D_FV* cell = net.computed_nodes.in_use()[2];
         cell->downstream_border = net.computed_nodes.in_use()[0]->downstream_border;
       },
       {"error - bad coherence between border and node",
        "error - bad coherence between node and border"}},
      {"a border linked to a cell that is not beside it",
       4,
       [](NETWORK_1D_FV_PW& net) {
         net.computed_borders.in_use()[0]->upstream_node = net.computed_nodes.in_use()[5];
       },
       {"error - bad coherence between border and node",
        "error - bad coherence between node and border"}},
      {"an averaged border without its sums",
       4,
       [](NETWORK_1D_FV_PW& net) {
         net.averaged_borders.add_border_to_list_1d_fv(net.computed_borders.in_use()[0]);
       },
       {"error - bad allocation average border"}},
      {"an averaged border out of the lists",
       4,
       [](NETWORK_1D_FV_PW& net) {
         BORDER_FV_1D* dry = net.borders[0];  // between two dry cells
         ASSERT_EQ(dry->computed_position, 0);
         dry->kind = kBorderWithCondition;
         net.averaged_borders.add_border_to_average_list_1d_fv(dry, 2);
       },
       {"error - bad border status - mobile dam "}},
      {"a closed border linked to two cells",
       4,
       [](NETWORK_1D_FV_PW& net) {
         for (BORDER_FV_1D* b : net.computed_borders.in_use()) {
           if (b->kind == kBorderWetSide) b->upstream_node = net.nodes[0];  // a dry cell
         }
       },
       {"error - bad coherence between neighbors of impervious border",
        "error - bad coherence between border and node"}},
      {"a cell whose levels differ after a step",
       4,
       [](NETWORK_1D_FV_PW& net) {
         net.computed_nodes.in_use()[0]->unknowns()[1].next_value = 1.0;
       },
       {"error - bad coherence between unknowns next_value"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fault);
    Lake lake;
    row.seed(lake.m.net);
    const Checked c = check(lake.m.net, row.stage);
    std::string expected;
    for (const std::string& m : row.messages) expected += line(m, row.stage);
    EXPECT_EQ(c.transcript, expected + kWarning);
    EXPECT_EQ(c.pauses, 1U);
    // Checked again: the same, so nothing was changed.
    EXPECT_EQ(check(lake.m.net, row.stage).transcript, c.transcript);
  }
}

// The pause of a failed check on the standard console: with standard input
// at its end the question has no answer and the check goes on.
TEST(NumberingChecks, ThePauseGoesOnAtTheEndOfInput) {
  Lake lake;
  lake.m.net.computed_borders.in_use()[0]->test_mark = 255;
  const int saved = dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  const int null = open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);
  ASSERT_GE(dup2(null, STDIN_FILENO), 0);
  close(null);
  StdConsole standard;
  {
    ScopedConsole scoped(standard);
    lake.m.net.check_numbering_1d_fv(5);
  }
  dup2(saved, STDIN_FILENO);
  close(saved);
  SUCCEED();
}

}  // namespace
}  // namespace vorozo::numbering_checks_test
