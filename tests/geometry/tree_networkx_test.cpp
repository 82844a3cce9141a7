// Trees of random river-like networks against networkx: the trees are the
// connected components that hold a free end, rooted at their lowest free
// end, and a reach's tree level is its breadth-first depth from the root
// reach over reaches that share an end point.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/fortran_format.hpp"
#include "geometry/tree_zones.hpp"

#include "support/test_support.hpp"
#include "tree_support.hpp"

namespace vorozo {
namespace {

using test::Xyz;

// A reach as drawn, before it enters a set. The flag with_values chooses the collection of its
// zone; an unused reach is still added to the zone but is kept from networkx, so it must turn up
// in no tree.
struct Reach {
  std::vector<Xyz> points;
  std::int32_t zone = 1;
  bool with_values = false;
  bool used = true;
};

// Networks on an integer grid, so that ends meet exactly or are far apart:
// river trees grown from an outlet with some loops, self-loops and doubled
// reaches, rings of reaches without a free end, and lone reaches.
class NetworkMaker {
 public:
  // The whole network follows from the seed, so a failing one can be made again from its number.
  explicit NetworkMaker(unsigned seed) : random_(seed) {}

  std::vector<Reach> make() {
    std::vector<Reach> reaches;
    const int components = pick(1, 7);
    for (int c = 0; c < components; ++c) {
      // Of the ten equally likely values, 0 to 5 give a river, 6 and 7 a ring, 8 and 9 a lone
      // reach.
      const int kind = pick(0, 9);
      if (kind < 6) {
        river(reaches);
      } else if (kind < 8) {
        ring(reaches);
      } else {
        reaches.push_back(reach(point(), point()));
      }
    }
    // Shuffling keeps the order in the zones from following the order of growth, which would
    // otherwise list a river from its outlet upwards.
    std::shuffle(reaches.begin(), reaches.end(), random_);
    return reaches;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

  // Draws until the place is new. The places taken are shared by all components of the network, so
  // two components cannot touch by chance and reaches meet only where a node is reused on purpose.
  std::pair<double, double> point() {
    for (;;) {
      const std::pair<double, double> p{pick(0, 100000), pick(0, 100000)};
      if (taken_.insert(p).second) return p;
    }
  }

  // Heights are drawn afresh for each vertex, so reaches sharing a node agree there in x and y but
  // not, as a rule, in z. Up to two inner vertices are added at places of their own.
  Reach reach(std::pair<double, double> a, std::pair<double, double> b) {
    std::uniform_real_distribution<double> z(0.0, 1000.0);
    Reach r;
    r.points.push_back({a.first, a.second, z(random_)});
    for (int i = pick(0, 2); i > 0; --i) {
      const auto m = point();
      r.points.push_back({m.first, m.second, z(random_)});
    }
    r.points.push_back({b.first, b.second, z(random_)});
    r.zone = pick(1, 2);
    r.with_values = pick(0, 9) < 3;
    // One reach in twenty is unused on average. Leaving it out can split a river into several
    // trees or open a ring, which then has free ends.
    r.used = pick(0, 19) > 0;
    return r;
  }

  void river(std::vector<Reach>& reaches) {
    std::vector<std::pair<double, double>> nodes{point()};
    // Each step ties a new place to a node already there, so n steps give n reaches over n + 1
    // nodes, connected and without a loop. The direction of drawing is random.
    for (int i = pick(1, 40); i > 0; --i) {
      const auto a = nodes[static_cast<std::size_t>(pick(0, static_cast<int>(nodes.size()) - 1))];
      const auto b = point();
      nodes.push_back(b);
      reaches.push_back(pick(0, 1) == 0 ? reach(a, b) : reach(b, a));
    }
    for (int i = pick(0, 4); i > 0; --i) {  // loops, self-loops and doubled reaches
      // Both ends are drawn independently from the existing nodes: the same node twice makes a
      // self-loop, and the two ends of an existing reach double it.
      const auto a = nodes[static_cast<std::size_t>(pick(0, static_cast<int>(nodes.size()) - 1))];
      const auto b = nodes[static_cast<std::size_t>(pick(0, static_cast<int>(nodes.size()) - 1))];
      reaches.push_back(reach(a, b));
    }
  }

  void ring(std::vector<Reach>& reaches) {
    const auto first = point();
    auto a = first;
    for (int i = pick(2, 4); i > 0; --i) {
      // The last reach returns to the first place. With 2 reaches the ring runs from first to b
      // and back, so no end is free.
      const auto b = i == 1 ? first : point();
      reaches.push_back(reach(a, b));
      a = b;
    }
  }

  std::mt19937 random_;
  std::set<std::pair<double, double>> taken_;
};

struct Expected {
  std::int32_t root = 0, junctions = 0, leaves = 0, loops = 0;
  std::map<std::int32_t, std::int32_t> depth;  // by start key
};

TEST(TreeNetworkx, TreesAreTheComponentsWithAFreeEndWalkedBreadthFirst) {
  ASSERT_EQ(access(test::python, X_OK), 0)
      << test::python << " is missing: Debian's python3 with python3-networkx is needed "
      << "(scripts/setup installs them)";
  const test::TempDir dir;
  // The set owns the reaches that made points to. Moving a Network as the list grows moves only
  // the owning pointer, so these addresses stay valid.
  struct Network {
    std::unique_ptr<TREE_ZONES> set;
    std::vector<VECTOR*> made;
    std::string input;
  };
  std::vector<Network> networks;
  std::vector<std::string> command{test::python,
                                   std::string(VOROZO_TEST_DATA) + "/networkx_trees.py"};
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const std::vector<Reach> reaches = NetworkMaker(seed).make();
    Network& net = networks.emplace_back();
    net.set = test::tree_set(2);
    std::vector<VECTOR_END> where;
    for (const Reach& r : reaches) {
      VECTOR& v = r.with_values ? test::add_reach_with_values(*net.set, r.zone, r.points)
                                : test::add_reach(*net.set, r.zone, r.points);
      // The flag has to be set before the trees are built, since it decides which reaches they may
      // include.
      v.used = r.used;
      net.made.push_back(&v);
      // Read straight after the insertion, the collection's count is the number of the reach just
      // added. With its zone it locates the start end, whose key is asked for once the trees
      // exist.
      const ZONE& zone = *net.set->zones(r.zone);
      where.push_back({r.zone,
                       r.with_values ? zone.vectors_with_values.count() : zone.vectors.count(),
                       true, r.with_values});
    }
    net.set->create_trees_tree_zones();
    std::string text;
    for (std::size_t i = 0; i < reaches.size(); ++i) {
      if (!reaches[i].used) continue;
      // One line per used reach: the key of its start, then x, y and z of both ends. Inner
      // vertices are not written, as they play no part in the connections.
      ftn::append_integer(text, net.set->key_of_end_tree_zones(where[i]), 0);
      for (const Xyz& p : {reaches[i].points.front(), reaches[i].points.back()}) {
        for (const double c : p) {
          text += ' ';
          ftn::append_scientific(text, c, 25, 16);
        }
      }
      text += '\n';
    }
    net.input = dir / ("network" + std::to_string(seed) + ".in");
    test::write_file(net.input, text);
    command.push_back(net.input);
  }
  // The script runs once for all 40 networks, and its answer for each is read from the input's
  // name with .out added.
  const ProgramResult networkx = test::tool_result(command, "python3-networkx");
  ASSERT_EQ(networkx.exit_status, 0) << "the networkx script failed: " << networkx.output;

  int trees_seen = 0, loops_seen = 0;
  for (const Network& net : networks) {
    SCOPED_TRACE(net.input);
    TREE_ZONES* const set = net.set.get();
    ftn::ListReader reader = ftn::ListReader::from_file(net.input + ".out");
    std::int32_t count = 0;
    ASSERT_TRUE(reader.read(count));
    ASSERT_EQ(set->nb_trees(), count);
    std::set<const VECTOR*> in_trees;
    for (std::int32_t t = 1; t <= count; ++t) {
      SCOPED_TRACE("tree " + std::to_string(t));
      Expected e;
      std::int32_t n = 0;
      ASSERT_TRUE(reader.read(e.root, e.junctions, e.leaves, e.loops, n));
      for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t key = 0, depth = 0;
        ASSERT_TRUE(reader.read(key, depth));
        e.depth[key] = depth;
      }
      const TREE_VECTORS& tree = set->tree(t);
      EXPECT_EQ(tree.root_key, e.root);
      EXPECT_EQ(tree.nodes.count(), e.junctions);
      EXPECT_EQ(tree.leaves.count(), e.leaves);
      EXPECT_EQ(tree.loop_reaches.count(), e.loops);
      EXPECT_EQ(tree.has_loop, e.loops > 0);
      std::map<std::int32_t, std::int32_t> got;
      std::int32_t deepest = 0;
      for (const std::int32_t key : tree.reaches.values()) {
        const VECTOR& v = set->vector_of_key_tree_zones(key);
        // A tree may list a reach by either end, and the keys of the two ends differ in sign.
        // Dropping the sign gives the start key used in the expected depths.
        got[std::abs(key)] = v.tree_mark;
        deepest = std::max(deepest, v.tree_mark);
        in_trees.insert(&v);
      }
      // Comparing the whole maps checks both which reaches the tree holds and the level of each.
      EXPECT_EQ(got, e.depth);
      EXPECT_EQ(tree.nb_levels, deepest);
      // Every key of a node comes back to the node through its end's link;
      // the ends not at a node are the root and the leaves.
      std::int32_t ends_at_nodes = 0;
      for (std::int32_t k = 1; k <= tree.nodes.count(); ++k) {
        for (const std::int32_t key : tree.nodes(k).keys) {
          EXPECT_EQ(set->end_tree_node_of_key_tree_zones(key), &tree.nodes(k)) << key;
          ++ends_at_nodes;
        }
      }
      // Each reach has two ends, and each end is at a node, a leaf or the root. A Y of three
      // reaches has 3 ends at its node, 2 leaves and the root: 3 + 2 + 1 = 2 * 3.
      EXPECT_EQ(ends_at_nodes + tree.leaves.count() + 1, 2 * tree.reaches.count());
      for (const std::int32_t key : tree.leaves.values()) {
        EXPECT_EQ(set->end_tree_node_of_key_tree_zones(key), nullptr) << key;
      }
      EXPECT_EQ(set->end_tree_node_of_key_tree_zones(tree.root_key), nullptr);
      ++trees_seen;
      loops_seen += e.loops > 0;
    }
    // What remains are unused reaches and components without a free end. They must carry the mark
    // -9999 and no link to a node.
    for (const VECTOR* v : net.made) {
      if (in_trees.count(v) != 0) continue;
      EXPECT_EQ(v->tree_mark, -9999);
      EXPECT_EQ(v->start_tree_node, nullptr);
      EXPECT_EQ(v->end_tree_node, nullptr);
    }
  }
  // Guards the test itself: loops_seen counts trees with a loop, so together these two checks
  // require that trees with and without loops both occurred.
  EXPECT_GT(loops_seen, 0);
  EXPECT_GT(trees_seen, loops_seen);
}

}  // namespace
}  // namespace vorozo
