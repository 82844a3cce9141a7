/*
 * Drives a STACK, a ring of key/value nodes, through its public calls and compares the result with
 * small hand-worked numbers. A count other than -1 given to init_stack fixes the number of nodes,
 * while -1 with set_span lets pushes add nodes until the span is covered. Pushes move or update
 * the current node, and the sums, means and slopes look back from it over a count or a key span.
 * Most tests read the ring through newest_first, which also checks the links. Exact comparison of
 * doubles works because nearly all the numbers are small and exactly representable.
 */
#include "core/stack.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The key comes first here, whereas init_stack and push_stack take the value first: push_stack(10,
// 1) is expected as Entry{1, 10}.
struct Entry {
  double key;
  double value;
  bool operator==(const Entry&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Entry;
// failed matches then print readable pairs.
void PrintTo(const Entry& e, std::ostream* os) {
  *os << "(" << e.key << ", " << e.value << ")";
}

// The ring walked back from the newest node, checking the links both ways.
std::vector<Entry> newest_first(const STACK& ring) {
  std::vector<Entry> entries;
  const STACK_VALUE* node = ring.current();
  for (std::int32_t i = 0; i < ring.count(); ++i) {
    EXPECT_EQ(node->previous->next, node);
    EXPECT_EQ(node->next->previous, node);
    entries.push_back({node->key, node->value});
    node = node->previous;
  }
  // After count steps back the walk must be at its start again. A deleted ring passes too, with no
  // steps and a null current node.
  EXPECT_EQ(node, ring.current()) << "the ring does not close after count nodes";
  return entries;
}

// The folder is static, so one directory serves all calls and lasts until the program ends. The
// stack_test_ prefix is what the malformed-file test looks for in the error message.
std::string write_temp(const std::string& name, const std::string& content) {
  static const test::TempDir dir("vorozo-stack-");
  const std::string path = dir / ("stack_test_" + name);
  test::write_file(path, content);
  return path;
}

TEST(Stack, CountRingKeepsTheNewestValues) {
  STACK ring;
  // Every node starts with the initial pair, so the ring is full at once and the pushes only
  // overwrite.
  ring.init_stack(0.0, 0.0, 3);
  EXPECT_FALSE(ring.span_mode());
  EXPECT_THAT(newest_first(ring), ElementsAre(Entry{0, 0}, Entry{0, 0}, Entry{0, 0}));
  // Four advances in three nodes: the fourth lands on the node that held key 1, leaving keys 4, 3
  // and 2.
  for (int k = 1; k <= 4; ++k) ring.push_stack(10.0 * k, k);
  EXPECT_EQ(ring.count(), 3);
  EXPECT_THAT(newest_first(ring), ElementsAre(Entry{4, 40}, Entry{3, 30}, Entry{2, 20}));
}

TEST(Stack, PushWithoutAdvanceCombinesIntoTheCurrentNode) {
  STACK ring;
  ring.init_stack(0.0, 0.0, 3);
  ring.push_stack(5.0, 1.0);
  ring.push_stack(7.0, 1.0);  // same key: replaces
  EXPECT_THAT(newest_first(ring), ElementsAre(Entry{1, 7}, Entry{0, 0}, Entry{0, 0}));
  ring.push_stack(2.0, 1.0, 1.0);  // coefficient 1: adds
  EXPECT_EQ(ring.current()->value, 9.0);
  // The combined value is old * coefficient + new: 7 * 1 + 2 gave 9, and now 9 * 3 + 1 gives 28.
  // The node takes the older key 0.5 as well.
  ring.push_stack(1.0, 0.5, 3.0);  // an older key does not advance either; it is taken
  EXPECT_THAT(newest_first(ring), ElementsAre(Entry{0.5, 28}, Entry{0, 0}, Entry{0, 0}));
  // Carrying the previous value over would give 28 * 3 + 4 = 88 instead of 4.
  ring.push_stack(4.0, 2.0, 3.0);  // an advance starts from 0, whatever the coefficient
  EXPECT_THAT(newest_first(ring), ElementsAre(Entry{2, 4}, Entry{0.5, 28}, Entry{0, 0}));
}

TEST(Stack, PositiveStepAdvancesOnlyBeyondIt) {
  STACK ring;
  ring.init_stack(0.0, 0.0, 2);
  ring.set_step(1.0);
  // The push therefore replaces the current initial node, and the next one, 1.5 further on, takes
  // the other. No initial pair is left.
  ring.push_stack(1.0, 1.0);  // 1 - 0 is not beyond the step
  ring.push_stack(2.0, 2.5);  // 2.5 - 1 is
  EXPECT_THAT(newest_first(ring), ElementsAre(Entry{2.5, 2}, Entry{1, 1}));
}

TEST(Stack, CapacityZeroIsARingOfOneNode) {
  STACK ring;
  ring.init_stack(1.0, 2.0, 0);
  EXPECT_EQ(ring.count(), 1);
  // The only node is its own neighbour, so the advance comes back to it and overwrites it. The
  // slope then has no earlier node to compare with and is 0.
  ring.push_stack(3.0, 4.0);
  EXPECT_THAT(newest_first(ring), ElementsAre(Entry{4, 3}));
  EXPECT_EQ(ring.slope_stack(), 0.0);
}

TEST(Stack, ReinitKeepsAnArrayOfTheSameSize) {
  STACK ring;
  ring.init_stack(1.0, 1.0, 3);
  const STACK_VALUE* first = ring.current();
  ring.init_stack(2.0, 2.0, 3);
  // Equal addresses show that the nodes were reused and current did not move. Pointers to nodes
  // can be expected to hold only across a re-init of the same size.
  EXPECT_EQ(ring.current(), first);
  ring.init_stack(3.0, 3.0, 5);
  EXPECT_EQ(ring.count(), 5);
  EXPECT_THAT(newest_first(ring), ::testing::Each(Entry{3, 3}));
}

// Keys 0, 1, 2 with values 0, 1, 4, newest last.
STACK three_values() {
  STACK ring;
  ring.init_stack(0.0, 0.0, 3);
  ring.push_stack(1.0, 1.0);
  ring.push_stack(4.0, 2.0);
  return ring;
}

TEST(Stack, SumsMeansAndSlopesOverACount) {
  const STACK ring = three_values();
  EXPECT_EQ(ring.sum_stack(), 5.0);
  EXPECT_EQ(ring.sum_stack(2), 5.0);
  // The newest m values are added, and a count of 0 still takes the current one. With m = 2 the
  // sum is 4 + 1, equal to the full sum only because the oldest value is 0.
  EXPECT_EQ(ring.sum_stack(1), 4.0);
  EXPECT_EQ(ring.sum_stack(0), 4.0);
  EXPECT_EQ(ring.sum_stack(10), 5.0);  // beyond the count: every node

  // Trapezoidal: ((4 + 1) / 2 + (1 + 0) / 2) / 2 intervals.
  EXPECT_EQ(ring.mean_stack(), 1.5);
  EXPECT_EQ(ring.mean_stack(1), 2.5);
  EXPECT_EQ(ring.mean_stack(10), 1.5);
  EXPECT_EQ(ring.mean_stack(0), 4.0);  // no interval: the current value
  // Plain: the newest m values over m intervals.
  EXPECT_EQ(ring.mean_stack(std::nullopt, std::nullopt, kStackMeanPlain), 2.5);
  EXPECT_EQ(ring.mean_stack(1, std::nullopt, kStackMeanPlain), 4.0);
  // A mode that is neither of the two means gives 0 rather than an error.
  EXPECT_EQ(ring.mean_stack(std::nullopt, std::nullopt, 7), 0.0);

  // Value difference over key difference: (4 - 0) / (2 - 0) against the oldest, (4 - 1) / (2 - 1)
  // one back. Larger counts stop at the oldest node.
  EXPECT_EQ(ring.slope_stack(), 2.0);   // against the oldest
  EXPECT_EQ(ring.slope_stack(1), 3.0);  // one value back
  EXPECT_EQ(ring.slope_stack(0), 3.0);  // n <= 1 counts as one back
  EXPECT_EQ(ring.slope_stack(2), 2.0);
  EXPECT_EQ(ring.slope_stack(10), 2.0);
}

TEST(Stack, TrapezoidalMeanOverUnitIntervals) {
  STACK ring;
  ring.init_stack(0.0, 0.0, 3);
  ring.push_stack(2.0, 1.0);
  ring.push_stack(4.0, 2.0);
  // Values 0, 2, 4 give ((4 + 2) / 2 + (2 + 0) / 2) / 2 = 2.
  EXPECT_EQ(ring.mean_stack(std::nullopt, std::nullopt, kStackMeanTrapezoidal), 2.0);
}

TEST(Stack, SlopeIsZeroWithoutAKeyAdvance) {
  STACK ring;
  ring.init_stack(5.0, 3.0, 2);  // both nodes share the key
  // The push replaces the current value without advancing, so values 9 and 5 stand at the same
  // key. The slope is 0 instead of a division by zero.
  ring.push_stack(9.0, 3.0);
  EXPECT_EQ(ring.slope_stack(), 0.0);
}

// A span ring of span 2.5 pushed with keys 1..5 and values 10 k^2.
STACK span_ring() {
  STACK ring;
  ring.init_stack(0.0, 0.0, -1);
  ring.set_span(2.5);
  for (int k = 1; k <= 5; ++k) ring.push_stack(10.0 * k * k, k);
  return ring;
}

TEST(Stack, SpanRingGrowsUntilItsSpanIsCoveredThenReuses) {
  STACK ring;
  ring.init_stack(0.0, 0.0, -1);
  ring.set_span(2.5);
  EXPECT_TRUE(ring.span_mode());
  std::vector<std::int32_t> counts;
  for (int k = 1; k <= 5; ++k) {
    // Key 3 brings the fourth node, and the ring then reaches back 3, which covers 2.5. Keys 4 and
    // 5 overwrite the oldest node, so the count stays 4.
    ring.push_stack(10.0 * k * k, k);
    counts.push_back(ring.count());
  }
  EXPECT_THAT(counts, ElementsAre(2, 3, 4, 4, 4));
  EXPECT_THAT(newest_first(ring),
              ElementsAre(Entry{5, 250}, Entry{4, 160}, Entry{3, 90}, Entry{2, 40}));
}

TEST(Stack, SpanRingOfSpanZeroKeepsOneNode) {
  STACK ring;
  // No span is set here, so it is 0, and the single node covers it from the start.
  ring.init_stack(1.0, 0.0, -1);
  for (int k = 1; k <= 4; ++k) {
    ring.push_stack(k, k);
    EXPECT_EQ(ring.count(), 1);
  }
  EXPECT_THAT(newest_first(ring), ElementsAre(Entry{4, 4}));
}

TEST(Stack, WindowsOverAKeySpan) {
  // A sum takes the nodes whose keys lie after current key - s. Means by trapezoids and slopes
  // also use the node that closes the window, here key 3 with value 90.
  const STACK ring = span_ring();  // keys 2..5, values 40, 90, 160, 250
  // Span 1.5 reaches back to key 3.5: the newest two values, two intervals to key 3.
  EXPECT_EQ(ring.sum_stack(std::nullopt, 1.5), 410.0);
  EXPECT_EQ(ring.mean_stack(std::nullopt, 1.5, kStackMeanPlain), 205.0);
  EXPECT_EQ(ring.mean_stack(std::nullopt, 1.5, kStackMeanTrapezoidal), (205.0 + 125.0) / 2);
  EXPECT_EQ(ring.slope_stack(std::nullopt, 1.5), (250.0 - 90.0) / 2);
  // A span beyond the oldest key takes the whole ring.
  EXPECT_EQ(ring.sum_stack(std::nullopt, 10.0), 540.0);
  // 395 / 3 is not exact in binary, so this comparison allows for rounding.
  EXPECT_DOUBLE_EQ(ring.mean_stack(std::nullopt, 10.0), (205.0 + 125.0 + 65.0) / 3);
  EXPECT_EQ(ring.slope_stack(std::nullopt, 10.0), (250.0 - 40.0) / 3);
  // Span 0: nothing behind the current node.
  EXPECT_EQ(ring.sum_stack(std::nullopt, 0.0), 250.0);
  EXPECT_EQ(ring.mean_stack(std::nullopt, 0.0), 250.0);
  EXPECT_EQ(ring.slope_stack(std::nullopt, 0.0), 0.0);
  // Exactly on a key: the node at current key - s closes the window.
  EXPECT_EQ(ring.sum_stack(std::nullopt, 2.0), 410.0);
  EXPECT_EQ(ring.slope_stack(std::nullopt, 2.0), 80.0);
}

// A window is given by a count or by a span. With both, each function returns the marker as an
// ordinary number and throws nothing, so callers have to compare against it.
TEST(Stack, CountAndSpanTogetherGiveTheMarker) {
  const STACK ring = span_ring();
  EXPECT_EQ(ring.sum_stack(2, 1.5), -1e30);
  EXPECT_EQ(ring.mean_stack(2, 1.5), -1e30);
  EXPECT_EQ(ring.mean_stack(2, 1.5, kStackMeanPlain), -1e30);
  EXPECT_EQ(ring.slope_stack(2, 1.5), -1e30);
  EXPECT_EQ(kStackBothWindows, -1e30);
}

TEST(Stack, DeleteFreesTheRing) {
  STACK ring = span_ring();
  ring.delete_stack();
  EXPECT_EQ(ring.count(), 0);
  EXPECT_EQ(ring.current(), nullptr);
  EXPECT_THROW(ring.push_stack(1.0, 1.0), Error);
  EXPECT_THROW(ring.sum_stack(), Error);
  EXPECT_THROW(ring.read_record_stack(), Error);
  // A new init makes the deleted ring usable again, now as a count ring although it was a span
  // ring before: two nodes of value 1 sum to 2.
  ring.init_stack(1.0, 1.0, 2);
  EXPECT_EQ(ring.sum_stack(), 2.0);
}

// Nodes point at each other, so a move must leave those pointers valid. The moved-from ring is
// required to be empty, with count 0 and a null current node.
TEST(Stack, MovedRingsKeepTheirLinks) {
  std::vector<STACK> rings;
  for (int i = 0; i < 5; ++i) rings.push_back(span_ring());  // reallocations move the rings
  rings.push_back(three_values());
  EXPECT_EQ(rings[2].sum_stack(), 540.0);
  EXPECT_THAT(newest_first(rings[2]),
              ElementsAre(Entry{5, 250}, Entry{4, 160}, Entry{3, 90}, Entry{2, 40}));
  EXPECT_EQ(rings[5].slope_stack(1), 3.0);
  STACK moved = std::move(rings[0]);
  EXPECT_EQ(rings[0].count(), 0);
  EXPECT_EQ(rings[0].current(), nullptr);
  EXPECT_EQ(moved.sum_stack(), 540.0);
}

TEST(Stack, FillsFromARingFile) {
  STACK ring;
  const std::string path = std::string(VOROZO_TEST_DATA) + "/ring_records.txt";
  // After the fill, current stands on the first record, not the newest as after pushes, which is
  // why the walk below goes forward through next.
  ring.init_stack_from_file(path, 3);
  EXPECT_EQ(ring.file_name(), path);
  EXPECT_EQ(ring.count(), 3);
  // Node i holds record i and current is node 1 again.
  std::vector<Entry> forward;
  const STACK_VALUE* node = ring.current();
  for (int i = 0; i < 3; ++i, node = node->next) forward.push_back({node->key, node->value});
  EXPECT_THAT(forward, ElementsAre(Entry{0, 1}, Entry{1, 2.5}, Entry{2, 4}));
  // Each further read overwrites the node under current and moves on.
  ring.read_record_stack();
  // The fourth record (3, 8) replaced (0, 1), and current moved on to key 1, so the record just
  // read is at previous.
  EXPECT_EQ(ring.current()->previous->key, 3.0);
  EXPECT_EQ(ring.current()->previous->value, 8.0);
  EXPECT_EQ(ring.current()->key, 1.0);
  try {
    ring.read_record_stack();
    FAIL() << "read past the last record";
  } catch (const FileContentError& e) {
    EXPECT_THAT(e.what(), HasSubstr("ring_records.txt"));
  }
}

TEST(Stack, RingFileWithCrlfAndAZeroCount) {
  STACK ring;
  // A count of 0 gives one node, as with init_stack. Since moving on returns to that node, each
  // record read shows at current. A count of -1, which opens a span ring in init_stack, is an
  // argument error here.
  ring.init_stack_from_file(std::string(VOROZO_TEST_DATA) + "/ring_crlf.txt", 0);
  EXPECT_EQ(ring.count(), 1);
  EXPECT_EQ(ring.current()->key, 0.0);
  EXPECT_EQ(ring.current()->value, 1.0);
  ring.read_record_stack();
  EXPECT_EQ(ring.current()->key, 1.0);
  EXPECT_EQ(ring.current()->value, 2.5);
  EXPECT_THROW(ring.init_stack_from_file(std::string(VOROZO_TEST_DATA) + "/ring_crlf.txt", -1),
               ArgumentError);
}

TEST(Stack, MalformedRingFilesNameTheFile) {
  struct Case {
    const char* name;
    const char* content;
    std::int32_t n;
  };
  // Each name serves as fuzz seed name and as part of the temporary file name, so renaming a case
  // affects both. In too_few, two records are present and three are asked for.
  const Case cases[] = {
      {"empty", "", 1},
      {"too_few", "0 1\n1 2\n", 3},
      {"key_without_value", "0 1\n1\n", 2},
      {"not_a_number", "0 1\nx 2\n", 2},
      {"value_not_a_number", "0 abc\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The target's first byte is the ring's size.
    test::expect_seed("core_ring_fuzz", c.name, std::string(1, static_cast<char>(c.n)) + c.content);
    const std::string path = write_temp(c.name, c.content);
    STACK ring;
    try {
      ring.init_stack_from_file(path, c.n);
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_THAT(e.what(), HasSubstr("stack_test_" + std::string(c.name)));
    }
  }
  STACK ring;
  try {
    // A file that cannot be opened is reported as IoError, unlike the bad content above, and its
    // message names the path too.
    ring.init_stack_from_file(::testing::TempDir() + "stack_test_missing_file", 1);
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_THAT(e.what(), HasSubstr("stack_test_missing_file"));
  }
}

}  // namespace
}  // namespace vorozo
