// Node lists: the growth and initialisation rule as the counters show it,
// removal filling holes from the end, and the counted list keeping every
// node's list index equal to its position.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {
namespace {

// A 2-D cell that counts its registrations and renumberings.
class CountingNode final : public NODE_2D_FV {
 public:
  int registrations = 0;
  int renumberings = 0;
  void register_in_counted_list_node_fv() override { ++registrations; }
  // Forwards to the base after counting, because list_index must still change: the swap tests
  // check the index and the number of calls together.
  void set_list_index_node_fv(std::int32_t position) override {
    ++renumberings;
    NODE_2D_FV::set_list_index_node_fv(position);
  }
};

// The vector owns the nodes while the lists hold plain pointers, so callers keep it alive longer
// than the list. Each position_number is a lasting identity from 1 to n that swaps leave alone,
// unlike list_index.
std::vector<std::unique_ptr<CountingNode>> make_nodes(int n) {
  std::vector<std::unique_ptr<CountingNode>> nodes;
  for (int k = 0; k < n; ++k) {
    nodes.push_back(std::make_unique<CountingNode>());
    nodes.back()->position_number = k + 1;
  }
  return nodes;
}

// When a request does not fit, capacity rises by the larger of the step and the request. With step
// 4, a request for 5 gives 5, one more gives 5 + 4 = 9, three more fit exactly, and the tenth
// element gives 13.
TEST(NodeLists, GrowthAndInitialisationFollowTheCounters) {
  // One call and the counters expected after it; the steps of a case act on the same list, so each
  // starts from the previous row's count and capacity.
  struct Step {
    std::int32_t reserve;
    std::int32_t count;
    std::int32_t capacity;
  };
  struct Case {
    const char* name;
    std::int32_t step;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"step 4: 5 then 1", 4, {{5, 5, 5}, {1, 6, 9}, {3, 9, 9}, {1, 10, 13}}},
      {"first addition takes the step", 100000, {{1, 1, 100000}, {99999, 100000, 100000}}},
      {"negative n lowers the count only", 4, {{3, 3, 4}, {-2, 1, 4}, {4, 5, 8}}},
      {"step 0: each growth by the request", 0, {{1, 1, 1}, {1, 2, 2}, {3, 5, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT list;
    EXPECT_FALSE(list.has_storage());
    list.init_list_of_nodes_2d_fv(c.step);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 0);
    // A freshly initialised list already holds one null entry although its capacity is 0, so
    // position 1 can be read before any addition. Once something is reserved, the size equals the
    // capacity and this entry is not extra.
    ASSERT_EQ(list.elements.size(), 1u);
    EXPECT_EQ(list(1), nullptr);
    for (const Step& s : c.steps) {
      list.reserve_list_of_nodes_2d_fv(s.reserve);
      EXPECT_EQ(list.count, s.count);
      EXPECT_EQ(list.capacity, s.capacity);
      EXPECT_EQ(list.elements.size(), static_cast<std::size_t>(s.capacity));
    }
  }
}

TEST(NodeLists, InitialisersTakeTheirSteps) {
  struct Case {
    const char* name;
    std::int32_t step;
  };
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT fv;
  DYNAMIC_LIST_OF_NODES_2D_FD fd;
  DYNAMIC_LIST_OF_NODES_3D_FD fd3;
  DYNAMIC_LIST_OF_NODES_1D_FD fd1;
  const auto step_after = [](auto&& init, const auto& list) {
    init();
    return list.growth_step;
  };
  EXPECT_EQ(step_after([&] { fv.init_list_of_nodes_2d_fv(); }, fv), 100000);
  EXPECT_EQ(step_after([&] { init_dynamic_list_of_nodes_2d_fv(fv); }, fv), 100000);
  EXPECT_EQ(step_after([&] { init_dynamic_list_of_nodes_2d_fv_step(fv, 4); }, fv), 4);
  EXPECT_EQ(step_after([&] { init_dynamic_list_of_nodes_2d_fv_step(fv); }, fv), 100000);
  EXPECT_EQ(step_after([&] { fd.init_list_of_nodes_2d_fd(); }, fd), 100);
  // This initialiser raises a step of 0 to 1, whereas the finite-volume list accepts 0 and then
  // grows by the request.
  EXPECT_EQ(step_after([&] { fd.init_list_of_nodes_2d_fd(0); }, fd), 1);
  EXPECT_EQ(step_after([&] { fd.init_list_of_nodes_2d_fd(1); }, fd), 1);
  EXPECT_EQ(step_after([&] { fd.init_list_of_nodes_2d_fd(7); }, fd), 7);
  EXPECT_EQ(step_after([&] { init_dynamic_list_of_nodes_2d_fd(fd); }, fd), 100);
  EXPECT_EQ(step_after([&] { fd3.init_list_of_nodes_3d_fd(); }, fd3), 1000);
  EXPECT_EQ(step_after([&] { fd1.init_list_of_nodes_1d_fd(); }, fd1), 2);
  // The 1-D finite-difference list grows by 2 and keeps any node class.
  NODE a;
  NODE_2D_FD b;
  // Nothing rejects a node that is already listed: a goes in twice. The first addition takes the
  // capacity to 2, the second fits, and the third takes it to 4.
  fd1.add_node_to_list_1d_fd(&a);
  fd1.add_node_to_list_1d_fd(&b);
  fd1.add_node_to_list_1d_fd(&a);
  EXPECT_EQ(fd1.capacity, 4);
  EXPECT_EQ(fd1(2), &b);
}

// Initialising a used list sets the count back to 0 but keeps storage, capacity and old entries.
// Ten single additions with step 4 grow the capacity through 4 and 8 to 12, so the second round of
// ten needs no growth.
TEST(NodeLists, ReinitialisingEmptiesWithoutReallocating) {
  auto nodes = make_nodes(10);
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT list;
  list.init_list_of_nodes_2d_fv(4);
  for (auto& n : nodes) list.add_node_to_list_2d_fv(n.get());
  EXPECT_EQ(list.count, 10);
  EXPECT_EQ(list.capacity, 12);
  const auto* storage = list.elements.data();
  list.init_list_of_nodes_2d_fv(4);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 12);
  EXPECT_EQ(list(1), nodes[0].get());  // kept, overwritten by the next addition
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) list.add_node_to_list_2d_fv(it->get());
  EXPECT_EQ(list.elements.data(), storage);
  EXPECT_EQ(list(1), nodes[9].get());
  EXPECT_EQ(list(10), nodes[0].get());
}

// Each hole, taken from the front, receives the last node still to be kept, so order is not
// preserved. For ABCD with A and C marked, D moves into position 1, B stays, and positions 3 and 4
// become null, leaving DB.
TEST(NodeLists, RemovalFillsHolesFromTheEnd) {
  struct Case {
    const char* name;
    std::string nodes;            // one letter per position
    std::vector<bool> to_remove;  // may be shorter or longer than the list
    std::string kept;             // positions 1..count afterwards
    std::int32_t nulls_from;      // first position that must be null
    // True where the number of flags differs from the number of nodes. The removal still runs:
    // nodes without a flag are kept, surplus flags are ignored, and the console gets the message
    // and one request for an answer.
    bool complains;
  };
  const Case cases[] = {
      {"T F T F", "ABCD", {true, false, true, false}, "DB", 3, false},
      {"all marked", "ABCD", {true, true, true, true}, "", 1, false},
      {"none marked", "ABCD", {false, false, false, false}, "ABCD", 5, false},
      {"one node marked", "A", {true}, "", 1, false},
      {"last marked", "ABCD", {false, false, false, true}, "ABC", 4, false},
      {"only the last kept", "ABCD", {true, true, true, false}, "D", 2, false},
      {"first two marked", "ABCDE", {true, true, false, false, false}, "EDC", 4, false},
      {"alternating from the end",
       "ABCDEF",
       {false, true, false, true, false, true},
       "AEC",
       4,
       false},
      {"short flags: the rest kept", "ABCD", {true, false}, "DBC", 4, true},
      {"long flags: beyond the list ignored", "AB", {false, true, true}, "A", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<NODE_2D_FV>> nodes;
    DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT list;
    list.init_list_of_nodes_2d_fv(4);
    for (char letter : c.nodes) {
      nodes.push_back(std::make_unique<NODE_2D_FV>());
      nodes.back()->position_number = letter;
      list.add_node_to_list_2d_fv(nodes.back().get());
    }
    const std::int32_t capacity = list.capacity;
    RecordingConsole console;
    ScopedConsole scoped(console);
    // std::vector<bool> packs its bits and has no array of bool to point at, so the flags are
    // copied into one before the call.
    std::unique_ptr<bool[]> flags(new bool[c.to_remove.size()]);
    for (std::size_t k = 0; k < c.to_remove.size(); ++k) flags[k] = c.to_remove[k];
    list.remove_nodes_to_list_2D_FV({flags.get(), c.to_remove.size()});
    std::string kept;
    for (const NODE_2D_FV* node : list.in_use()) kept += static_cast<char>(node->position_number);
    EXPECT_EQ(kept, c.kept);
    for (std::int32_t p = c.nulls_from; p <= static_cast<std::int32_t>(c.nodes.size()); ++p)
      EXPECT_EQ(list(p), nullptr) << "position " << p;
    EXPECT_EQ(list.capacity, capacity);
    // Moved nodes keep their numbers; removed ones stay counted.
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      // Removal does not renumber, so list_index may no longer equal the position: in the first
      // case D sits at position 1 with index 4. Code that looks a node up by its index cannot rely
      // on it after a removal.
      EXPECT_EQ(nodes[k]->list_index, static_cast<std::int32_t>(k + 1));
      EXPECT_TRUE(nodes[k]->counted);
    }
    if (c.complains) {
      EXPECT_NE(console.transcript().find("Probleme dans la definition de des noeuds a retirer "
                                          "dans remove_nodes_to_list_2D_FV"),
                std::string::npos);
      EXPECT_EQ(console.answer_requests(), 1u);
    } else {
      EXPECT_EQ(console.transcript(), "");
    }
  }
}

// Every position but the last marked on a long list: one pass, the last
// node first.
TEST(NodeLists, RemovalOfAllButTheLastOfALongList) {
  constexpr std::int32_t n = 200000;
  std::vector<NODE_2D_FV> nodes(n);
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT list;
  init_dynamic_list_of_nodes_2d_fv(list);
  for (NODE_2D_FV& node : nodes) list.add_node_to_list_2d_fv(&node);
  std::unique_ptr<bool[]> flags(new bool[n]);
  std::fill_n(flags.get(), n, true);
  flags[n - 1] = false;
  list.remove_nodes_to_list_2D_FV({flags.get(), static_cast<std::size_t>(n)});
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list(1), &nodes.back());
  // ASSERT stops at the first wrong position; EXPECT could print up to 199999 failures.
  for (std::int32_t p = 2; p <= n; ++p) ASSERT_EQ(list(p), nullptr) << p;
}

// A counted addition writes the new position into list_index, sets counted and calls the node's
// registration hook; the three nodes get 1, 2 and 3 in order of addition.
TEST(NodeLists, CountedAdditionNumbersAndRegistersOnce) {
  auto nodes = make_nodes(3);
  DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT counted;
  init_dynamic_list_of_nodes_2d_fv(counted);
  // Through the base class the counted addition is reached.
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& as_base = counted;
  for (auto& n : nodes) as_base.add_node_to_list_2d_fv(n.get());
  for (std::int32_t k = 1; k <= 3; ++k) {
    const CountingNode& n = *nodes[static_cast<std::size_t>(k - 1)];
    EXPECT_EQ(n.list_index, k);
    EXPECT_TRUE(n.counted);
    EXPECT_EQ(n.registrations, 1);
    EXPECT_EQ(counted(k), &n);
  }
  // The plain list neither numbers nor marks.
  NODE_2D_FV other;
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT plain;
  plain.init_list_of_nodes_2d_fv();
  plain.add_node_to_list_2d_fv(&other);
  EXPECT_EQ(other.list_index, 0);
  EXPECT_FALSE(other.counted);
}

TEST(NodeLists, SwapsRenumberOrLeaveAlone) {
  auto nodes = make_nodes(4);
  DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT list;
  list.init_list_of_nodes_2d_fv();
  for (auto& n : nodes) list.add_node_to_counted_list_2d_fv(n.get());
  const auto renumberings = [&] {
    int sum = 0;
    for (auto& n : nodes) sum += n->renumberings;
    return sum;
  };
  list.swap_positions_in_list_of_nodes_2d_fv(2, 2);
  list.swap_nodes_in_counted_list_2d_fv(nodes[0].get(), nodes[0].get());
  // Zero here covers the four additions as well as the two self-swaps: adding sets list_index
  // without going through the renumbering call, and swapping an entry with itself does not make
  // that call either.
  EXPECT_EQ(renumberings(), 0);
  list.swap_positions_in_list_of_nodes_2d_fv(1, 4);
  EXPECT_EQ(list(1), nodes[3].get());
  EXPECT_EQ(list(4), nodes[0].get());
  EXPECT_EQ(nodes[3]->list_index, 1);
  EXPECT_EQ(nodes[0]->list_index, 4);
  // After the first swap the order is nodes[3], nodes[1], nodes[2], nodes[0]. Swapping by node
  // therefore finds nodes[0] at 4 and nodes[1] at 2 and exchanges those positions.
  list.swap_nodes_in_counted_list_2d_fv(nodes[0].get(), nodes[1].get());
  EXPECT_EQ(list(4), nodes[1].get());
  EXPECT_EQ(list(2), nodes[0].get());
  EXPECT_EQ(renumberings(), 4);
  // The 3-D list exchanges entries only.
  NODE_3D_FD a, b;
  DYNAMIC_LIST_OF_NODES_3D_FD fd3;
  fd3.init_list_of_nodes_3d_fd();
  fd3.add_node_to_list_3d_fd(&a);
  fd3.add_node_to_list_3d_fd(&b);
  fd3.swap_positions_in_list_of_nodes_3d_fd(1, 2);
  EXPECT_EQ(fd3(1), &b);
  fd3.swap_positions_in_list_of_nodes_3d_fd(2, 2);
  EXPECT_EQ(fd3(2), &a);
}

// Random additions and both kinds of swap: every listed node keeps its
// position as its list index, and the list holds each node once.
TEST(NodeLists, RandomAddsAndSwapsKeepEveryIndexEqualToItsPosition) {
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    auto nodes = make_nodes(300);
    DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT list;
    list.init_list_of_nodes_2d_fv(std::uniform_int_distribution<int>(0, 16)(random));
    std::size_t added = 0;
    for (int op = 0; op < 2000; ++op) {
      const int what = std::uniform_int_distribution<int>(0, 2)(random);
      // With fewer than two entries the operation becomes an addition, which also keeps the range
      // 1 to count valid for the draws below. Once all 300 nodes are in, an addition does nothing.
      if (what == 0 || list.count < 2) {
        if (added < nodes.size()) list.add_node_to_counted_list_2d_fv(nodes[added++].get());
        continue;
      }
      std::uniform_int_distribution<std::int32_t> position(1, list.count);
      const std::int32_t i = position(random);
      const std::int32_t j = position(random);
      if (what == 1) {
        list.swap_positions_in_list_of_nodes_2d_fv(i, j);
      } else {
        list.swap_nodes_in_counted_list_2d_fv(list(i), list(j));
      }
    }
    ASSERT_EQ(list.count, static_cast<std::int32_t>(added));
    // Indexed by position_number, which runs from 1, hence the extra slot. A count equal to added
    // plus one sighting per added node rules out both lost and doubled entries.
    std::vector<int> seen(nodes.size() + 1, 0);
    for (std::int32_t p = 1; p <= list.count; ++p) {
      ASSERT_EQ(list(p)->list_index, p) << "round " << round;
      ++seen[static_cast<std::size_t>(list(p)->position_number)];
    }
    for (std::size_t k = 1; k <= added; ++k) EXPECT_EQ(seen[k], 1);
  }
}

}  // namespace
}  // namespace vorozo
