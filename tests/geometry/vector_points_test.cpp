// A polyline made by appending its own vertices keeps them as arrays until
// a node is asked for. Whatever the moment the chain is made, the polyline
// must be the same, bit for bit: these tests run one script of calls on a
// vector left to itself and on one whose chain is asked for after every
// call, and compare every field a caller can reach.
//
// Allocations can be made to fail in this program: while
// allocations_left >= 0, operator new throws once that many have been made.

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/process.hpp"
#include "geometry/vector.hpp"
#include "geometry/vector_file.hpp"
#include "geometry/zone.hpp"
#include "geometry/zone_queries.hpp"
#include "support/replaced_allocation.hpp"

namespace {

// Any negative value lifts the limit. It is atomic because the threads of the concurrent test
// allocate through the same function.
std::atomic<long> allocations_left{-1};

}  // namespace

void* replaced_allocation(std::size_t size, std::size_t alignment) {
  // The plain load comes first so that an unlimited counter is never decremented. With a budget of
  // 2 the decrement sees 2, then 1, and lets both through; the third allocation sees 0 and fails.
  if (allocations_left.load(std::memory_order_relaxed) >= 0 &&
      allocations_left.fetch_sub(1, std::memory_order_relaxed) <= 0) {
    // The failing decrement has just taken the counter to -1, which would mean no limit. Setting
    // it back to 0 makes later allocations fail too, until the test lifts the limit.
    allocations_left.store(0, std::memory_order_relaxed);
    throw std::bad_alloc();
  }
  return vorozo::test::from_malloc(size, alignment);
}

namespace vorozo {
namespace {

// Doubles are kept as their bits, so 0.0 and -0.0 count as different and a NaN equals the same
// NaN. Both counts of a vertex are kept, its own use_count and the number of shared pointers to
// it. Links are stored as node numbers, because addresses differ between two vectors that are
// otherwise the same.
struct NodeState {
  std::uint64_t x, y, z;
  int dimension, id, use_count;
  long holders;
  std::uint64_t length, position;
  int index, vector_id, alt_index;
  bool removed, edge, twinned;
  int next, previous;
  bool operator==(const NodeState&) const = default;
};

// The first, last and cursor pointers are also stored as node numbers, so that states of different
// vectors can be compared.
struct ChainState {
  int nb_vertices, nb_segments;
  bool closed;
  int first, last, cursor;
  std::vector<NodeState> nodes;
  bool operator==(const ChainState&) const = default;
};

// Makes a failed comparison readable by turning the bits back into numbers. The index, alt_index
// and the three flags are compared but not printed, so two states can print alike and still
// differ.
std::ostream& operator<<(std::ostream& out, const ChainState& s) {
  out << "{n " << s.nb_vertices << " segments " << s.nb_segments << " closed " << s.closed
      << " first " << s.first << " last " << s.last << " cursor " << s.cursor << ":";
  for (const NodeState& n : s.nodes) {
    out << " (" << std::bit_cast<double>(n.x) << ", " << std::bit_cast<double>(n.y) << ", "
        << std::bit_cast<double>(n.z) << " /" << n.dimension << " id " << n.id << " uses "
        << n.use_count << "/" << n.holders << " len " << std::bit_cast<double>(n.length) << " pos "
        << std::bit_cast<double>(n.position) << " vid " << n.vector_id << " next " << n.next
        << " prev " << n.previous << ")";
  }
  return out << "}";
}

// Takes two walks: the first numbers the nodes, the second records them, since a node's next may
// be one that has no number yet. The walks ask for nodes, so calling this makes the chain if it
// was not there.
ChainState state_of(const VECTOR& v) {
  ChainState s{v.nb_vertices(), v.nb_segments(), v.closed(), -1, -1, -1, {}};
  std::map<const SEGMENT_PTR*, int> at;
  const SEGMENT_PTR* node = v.first();
  // The count ends the walk on a ring, where no link is null.
  for (int i = 0; i < v.nb_vertices() && node != nullptr; ++i, node = node->next) at[node] = i;
  // Null gives -1, and a pointer to a node outside the walked chain gives -2, so a stray link
  // shows as a difference instead of being followed.
  const auto number = [&](const SEGMENT_PTR* p) {
    if (p == nullptr) return -1;
    const auto found = at.find(p);
    return found == at.end() ? -2 : found->second;
  };
  s.first = number(v.first());
  s.last = number(v.last());
  s.cursor = number(v.cursor());
  node = v.first();
  for (int i = 0; i < v.nb_vertices() && node != nullptr; ++i, node = node->next) {
    const VERTEX& w = *node->vertex;
    s.nodes.push_back({std::bit_cast<std::uint64_t>(w.x), std::bit_cast<std::uint64_t>(w.y),
                       std::bit_cast<std::uint64_t>(w.z), w.dimension, w.id, w.use_count,
                       node->vertex.use_count(), std::bit_cast<std::uint64_t>(node->length),
                       std::bit_cast<std::uint64_t>(node->position), node->index, node->vector_id,
                       node->alt_index, node->removed, node->edge, node->twin() != nullptr,
                       number(node->next), number(node->previous)});
  }
  return s;
}

// One step of a script; what it returns (a length, a count) is compared too.
using Step = std::function<double(VECTOR&)>;

// Returns a constant because a step must yield a double to compare.
double add2(VECTOR& v, double x, double y) {
  v.add_vertex_xyz_vector(x, y);
  return 0.0;
}

struct Script {
  const char* name;
  std::vector<Step> steps;
};

// Builds the steps from small factories. They capture their arguments by value, since the steps
// are run after the factories have gone out of scope.
std::vector<Script> scripts() {
  const auto add = [](double x, double y) { return [=](VECTOR& v) { return add2(v, x, y); }; };
  const auto add1 = [](double x) {
    return [=](VECTOR& v) {
      v.add_vertex_xyz_vector(x);
      return 0.0;
    };
  };
  const auto add3 = [](double x, double y, double z) {
    return [=](VECTOR& v) {
      v.add_vertex_xyz_vector(x, y, z);
      return 0.0;
    };
  };
  // Enough vertices for the arrays to be taken.
  const auto many = [](int count, int dimension) {
    // The x values rise by 1.5 from 10 while y repeats every five vertices between -2 and 1, so
    // successive segments differ in slope and length.
    return [=](VECTOR& v) {
      for (int k = 0; k < count; ++k) {
        const double x = 10.0 + k * 1.5;
        const double y = (k % 5) * 0.75 - 2.0;
        if (dimension == 2) {
          v.add_vertex_xyz_vector(x, y);
        } else {
          v.add_vertex_xyz_vector(x, y, k * 0.25);
        }
      }
      return 0.0;
    };
  };
  // Asks for a node in the middle of a script, so that even the vector left to itself has its
  // chain made before more vertices arrive.
  const Step seen = [](VECTOR& v) { return v.first() != nullptr ? 1.0 : 0.0; };
  const Step close = [](VECTOR& v) {
    v.close_vector();
    return 0.0;
  };
  const Step length = [](VECTOR& v) { return v.length_vector(); };
  const Step planar = [](VECTOR& v) { return v.length_vector(nullptr, nullptr, true); };
  // Changes the vector's id between additions. The vector_id of each node is compared, so vertices
  // kept as arrays have to remember the id that was current when they were added.
  const auto set_id = [](std::int32_t id) {
    return [=](VECTOR& v) {
      v.id = id;
      return 0.0;
    };
  };
  const Step reset = [](VECTOR& v) {
    v.reset_vector();
    return 0.0;
  };
  const Step init = [](VECTOR& v) {
    v.init_vector();
    return 0.0;
  };
  const Step xy = [](VECTOR& v) {
    std::vector<std::array<double, 2>> rows;
    v.get_xy_vector(rows);
    double sum = 0.0;
    // x is weighted by 3 so that exchanged coordinates change the sum, and the row count is added
    // so that a missing row at the origin still shows.
    for (const auto& r : rows) sum += r[0] * 3.0 + r[1];
    return sum + static_cast<double>(rows.size());
  };
  const Step area = [](VECTOR& v) {
    v.compute_area_vector();
    // Folds two results into the one number a step can return.
    return v.area + 1000.0 * v.orientation;
  };
  const Step box = [](VECTOR& v) {
    double b[4];
    find_minmax_vector(v, b[0], b[1], b[2], b[3]);
    // Different weights keep the four bounds apart, so two that were exchanged would normally
    // change the result.
    return b[0] + 3.0 * b[1] + 5.0 * b[2] + 7.0 * b[3];
  };
  // The rows aim at moments where the two forms could part: closing before, between or after
  // additions, mixed dimensions, a change of id, lengths cached and then outgrown, and reuse after
  // emptying. Coordinates near 150000 expose a different order of arithmetic in the last bits.
  return {
      {"an open plane polyline",
       {add(0, 0), add(3, 4), add(3, 5.5), many(20, 2), add(-1, 2), length, xy, area, box}},
      {"a short polyline stays a chain", {add(0, 0), add(3, 4), add(3, 5.5), length, xy, area}},
      {"a ring far from the origin",
       {add(150000.25, 170000.5), add(150003.0, 170000.5), many(16, 2), add(150003.0, 170004.125),
        close, area, box, length}},
      {"dimensions mixed, a negative zero z",
       {add1(2), add(1, 1), many(14, 2), add3(4, 5, -0.0), add3(7, 1, 6), add1(-3), length,
        planar}},
      {"elevations from the first point",
       {add3(1, 2, 3), add3(2, 2, 0), many(30, 3), add3(4, 6, 1), length}},
      {"a ring grown after closing",
       {add(0, 0), many(18, 2), add(4, 0), add(4, 3), close, add(0, 3), length}},
      {"closed before its first vertex",
       {close, add(1, 1), many(17, 3), add(2, 3), length, close, length}},
      {"ids changing between vertices",
       {set_id(3), add(0, 0), add(1, 0), set_id(7), many(15, 2), add(2, 0), set_id(3), add(3, 1),
        set_id(9), many(3, 2), length}},
      {"lengths measured, then more vertices",
       {add(0, 0), add(3, 4), many(20, 2), length, add(6, 8), add(6, 9), length, close, add(1, 1)}},
      {"a 3-D ring measured in and out of plane",
       {add3(0, 0, 0), add3(3, 0, 4), many(20, 3), add3(3, 3, 4), add3(0, 3, 1), close, length,
        planar, xy}},
      {"one vertex closed on itself", {add(5, 5), close, length, close}},
      {"asked for its chain while short", {add(0, 0), add(1, 1), seen, many(30, 2), length}},
      {"emptied and built again",
       {add(0, 0), many(20, 2), add(1, 1), add(2, 1), length, reset, add(9, 9), many(20, 3),
        add(8, 7), init, add(1, 2), many(16, 2), close, add(2, 2), length}},
      {"empty", {length, close, xy, area, box}},
  };
}

// Edits that work on nodes, for after the script.
void edit(VECTOR& v) {
  // The edits need three nodes once the insertion is done, so the empty and one-vertex scripts are
  // skipped.
  if (v.nb_vertices() < 2) return;
  v.insert_vertex_after_vector(std::make_shared<VERTEX>(0.5, 0.25), v.first());
  // After the insertion this is the vertex that used to be second. Removing it leaves the inserted
  // one in its place.
  SEGMENT_PTR* third = v.first()->next->next;
  v.remove_segment_vector(third, true);
  v.translate_vector(1.0, -2.0, 0.5);
  v.reverse_vector();
  v.update_positions_vector();
  // Appending and measuring again checks that a vector still grows properly after its nodes have
  // been edited.
  v.add_vertex_xyz_vector(100.0, 200.0);
  v.length_vector();
}

TEST(VectorPoints, ArraysAndChainGiveTheSamePolylineBitForBit) {
  for (const Script& script : scripts()) {
    SCOPED_TRACE(script.name);
    VECTOR arrays;
    VECTOR chain;
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
      // Both vectors run the same step before either is compared. The results are compared as
      // bits, so a sum taken in another order fails even when it differs only in the last digit.
      const double a = script.steps[i](arrays);
      const double c = script.steps[i](chain);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(c)) << "step " << i;
      // The counts and the closed flag are asked without asking for a node, and must be right
      // whichever form the vector is in.
      EXPECT_EQ(arrays.nb_vertices(), chain.nb_vertices()) << "step " << i;
      EXPECT_EQ(arrays.nb_segments(), chain.nb_segments()) << "step " << i;
      EXPECT_EQ(arrays.closed(), chain.closed()) << "step " << i;
      (void)chain.first();  // the chain made after every step
    }
    // Unless a step asked for a node itself, this is where the first vector is first asked for its
    // chain.
    EXPECT_EQ(state_of(arrays), state_of(chain));
    edit(arrays);
    edit(chain);
    EXPECT_EQ(state_of(arrays), state_of(chain)) << "after edits";
  }
}

// Running out of memory while a const ask makes the chain loses nothing:
// the points stay as they were and the next ask makes the whole chain.
// Every allocation the making takes is made to fail in turn.
TEST(VectorPoints, AChainMadeOutOfMemoryKeepsThePointsForTheNextAsk) {
  for (const Script& script : scripts()) {
    SCOPED_TRACE(script.name);
    VECTOR reference;
    for (const Step& step : script.steps) step(reference);
    const ChainState expected = state_of(reference);
    // A budget of 0 fails the first allocation, 1 the second, and so on, each time on a freshly
    // built vector. The loop ends with the first ask that gets through, so each point of failure
    // has been met once.
    for (long budget = 0;; ++budget) {
      SCOPED_TRACE(budget);
      VECTOR v;
      for (const Step& step : script.steps) step(v);
      // Asking through a const reference selects the const form of the call, the one this test is
      // about.
      const VECTOR& asked = v;
      bool failed = false;
      // The limit covers the ask alone. Building the vector above and the expectations below
      // allocate too and must not use up the budget.
      allocations_left.store(budget);
      try {
        (void)asked.first();
      } catch (const std::bad_alloc&) {
        failed = true;
      }
      allocations_left.store(-1);
      // The counts are checked before state_of, which asks for the chain again and so performs the
      // second attempt after a failure.
      EXPECT_EQ(v.nb_vertices(), expected.nb_vertices);
      EXPECT_EQ(v.nb_segments(), expected.nb_segments);
      EXPECT_EQ(v.closed(), expected.closed);
      EXPECT_EQ(state_of(v), expected);
      if (!failed) break;
      // Stops the test if the ask went on failing however large the budget; otherwise the loop
      // would never end.
      ASSERT_LT(budget, 100) << "the chain never made";
    }
  }
  // Past one node chunk and one vertex block.
  const auto fill = [](VECTOR& v) {
    for (int i = 0; i < 9000; ++i) v.add_vertex_xyz_vector(i * 0.5, (i % 7) * 1.25, i * 0.125);
    v.close_vector();
  };
  VECTOR reference;
  fill(reference);
  const ChainState expected = state_of(reference);
  // The same search on a larger ring, this time asking for the last node, which must also bring
  // the whole chain into being. A failure can now come when part of the chain has already been
  // built.
  for (long budget = 0;; ++budget) {
    SCOPED_TRACE(budget);
    VECTOR v;
    fill(v);
    bool failed = false;
    allocations_left.store(budget);
    try {
      (void)static_cast<const VECTOR&>(v).last();
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    allocations_left.store(-1);
    EXPECT_EQ(state_of(v), expected);
    if (!failed) break;
    ASSERT_LT(budget, 100) << "the chain never made";
  }
}

TEST(VectorPoints, ConcurrentFirstAsksMakeOneChain) {
  VECTOR reference;
  VECTOR shared;
  // Both vectors get the same vertices, but only the reference is asked for its chain before the
  // threads start.
  for (int i = 0; i < 5000; ++i) {  // past the vertices that stay a chain
    reference.add_vertex_xyz_vector(i * 0.5, (i % 7) * 1.25);
    shared.add_vertex_xyz_vector(i * 0.5, (i % 7) * 1.25);
  }
  reference.close_vector();
  shared.close_vector();
  const ChainState expected = state_of(reference);
  // Sized before the threads start, so each one writes its own element and the storage never
  // moves.
  std::vector<ChainState> seen(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    // The index is captured by value because the loop variable changes while the threads run.
    // state_of takes the vector as const, so the threads only read, and whichever asks first
    // causes the chain to be made.
    threads.emplace_back([&, t] { seen[t] = state_of(shared); });
  }
  // The results may be read only after every thread has finished.
  for (std::thread& t : threads) t.join();
  for (const ChainState& s : seen) EXPECT_EQ(s, expected);
}

// Opened in binary mode so that line endings are compared as written. A file that cannot be opened
// gives an empty text.
std::string file_text(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(VectorPoints, AFileReadWritesTheSameBytesBeforeAndAfterItsChainIsMade) {
  const TemporaryDirectory dir("vorozo-test-vector-points-");
  for (const char* extension : {".vec", ".vecz"}) {
    SCOPED_TRACE(extension);
    const std::string source = dir.file(std::string("source") + extension);
    // The extension decides whether the vertices are written with a z.
    const bool three = std::string(extension) == ".vecz";
    {
      ZONES set;
      set.is_3d = three;
      ZONE& zone = set.add_new_zone_zones("zone1");
      const auto add = [&](VECTOR& v, double x, double y, double z) {
        if (three) {
          v.add_vertex_xyz_vector(x, y, z);
        } else {
          v.add_vertex_xyz_vector(x, y);
        }
      };
      VECTOR& open = zone.add_new_vector_zone("open");
      // These coordinates are exact binary fractions, such as 0.125 and 0.75, so reading them back
      // can restore the same bits.
      add(open, 150000.125, 170000.5, 3.25);
      add(open, 150010.0, 170020.75, 0.0);
      add(open, 150011.0, 170001.0, -1.5);
      VECTOR& ring = zone.add_new_vector_zone("ring");
      add(ring, 1.0, 2.0, 3.0);
      add(ring, 4.0, 2.0, 3.0);
      add(ring, 4.0, 6.0, 5.0);
      ring.close_vector();
      // A polyline without vertices must survive the round trip as well.
      zone.add_new_vector_zone("empty");
      set.write_zones(source);
    }
    // The same file is read twice, and only the second set is asked for its nodes before writing.
    ZONES arrays;
    arrays.read_zones(source);
    ZONES chain;
    chain.read_zones(source);
    for (const auto& zone : chain.zones) {
      for (const auto& vector : zone->vectors) (void)vector->first();
    }
    const std::string from_arrays = dir.file(std::string("arrays") + extension);
    const std::string from_chain = dir.file(std::string("chain") + extension);
    // Both sets are written before state_of is called on either, since that would make the chains
    // of the first set and leave nothing to tell the two apart.
    arrays.write_zones(from_arrays);
    chain.write_zones(from_chain);
    EXPECT_EQ(file_text(from_arrays), file_text(from_chain));
    // Equality with the source shows that reading and writing lose nothing, and not merely that
    // both forms lose the same thing.
    EXPECT_EQ(file_text(from_arrays), file_text(source));
    const auto& a = arrays.zones(1)->vectors;
    const auto& c = chain.zones(1)->vectors;
    // An assertion rather than an expectation, because the loop below uses one count to index both
    // lists. Indices start at 1.
    ASSERT_EQ(a.count(), c.count());
    for (std::int32_t i = 1; i <= a.count(); ++i) {
      EXPECT_EQ(state_of(*a(i)), state_of(*c(i))) << "polyline " << i;
    }
  }
}

}  // namespace
}  // namespace vorozo
