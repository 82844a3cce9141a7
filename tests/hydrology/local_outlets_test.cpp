// Local outlets on a hand-made catchment: class codes and upstream-list
// numbering, upstream river cells, station links and dependencies, the two
// sub-basin grids read back with numpy, a second run, and a cycle.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "drainage_support.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/sub_basin.hpp"
#include "hydrology/support/sub_basin_support.hpp"
#include "hydrology_support.hpp"

namespace vorozo {
namespace {

using CellIj = std::pair<int, int>;

// A 5 x 3 catchment, 10 m cells. The river runs east along j = 2 from the
// head (1, 2) to the outlet (4, 2), whose downstream (5, 2) is a border
// cell; drained area grows downstream, so the outlet has position 1.
// Hillslope cells, listed north row first:
//   (1,3)->(2,3)->(2,2)  (3,3)->(3,2)  (4,3)->(4,2)
//   (1,1)->(2,1)->(2,2)  (3,1)->(4,2)  (4,1)->(5,1), outside: tied to nothing
struct Catchment {
  // Members are destroyed in reverse order, so the set goes before the grid it points to, and the
  // directory holding the grid files goes last. Keep this order when adding members.
  test::TempDir dir;
  std::unique_ptr<DRAINAGE_BASIN> grid;
  test::RecordingSubBasin set;

  // Indices start at 1. The method can be const and still hand out a mutable cell because the grid
  // sits behind a pointer, which is what lets the const readers below use it.
  NODE_2D_FD_BASIN* at(int i, int j) const { return &test::node_at(*grid, i, j); }

  Catchment() {
    grid = test::drainage_grid(5, 3, 10, 10, test::all_cells);
    // Output names are built from this stem, so it has to be set before the search writes its
    // grids; read_back asks the same grid for the names.
    grid->simulation_stem = dir / "sim";
    // The first number is the class code (1 hillslope, 2 and 3 river, 10 border), the second the
    // drained area. The areas within each class differ, so ordering by area has no ties to break.
    const std::map<CellIj, std::pair<std::int32_t, double>> code_area{
        {{1, 2}, {2, 10}},  {{2, 2}, {3, 20}},  {{3, 2}, {3, 30}},  {{4, 2}, {3, 40}},
        {{5, 2}, {10, 0}},  {{1, 3}, {1, 1}},   {{2, 3}, {1, 2}},   {{3, 3}, {1, 1.5}},
        {{4, 3}, {1, 1.2}}, {{1, 1}, {1, 1.1}}, {{2, 1}, {1, 2.5}}, {{3, 1}, {1, 1.3}},
        {{4, 1}, {1, 1.4}}};
    const std::map<CellIj, CellIj> down{{{1, 2}, {2, 2}}, {{2, 2}, {3, 2}}, {{3, 2}, {4, 2}},
                                        {{4, 2}, {5, 2}}, {{1, 3}, {2, 3}}, {{2, 3}, {2, 2}},
                                        {{3, 3}, {3, 2}}, {{4, 3}, {4, 2}}, {{1, 1}, {2, 1}},
                                        {{2, 1}, {2, 2}}, {{3, 1}, {4, 2}}, {{4, 1}, {5, 1}}};
    // Cells enter node_order from the north row down and west to east within a row, and the order
    // must be complete before the node lists are filled from the grid.
    for (int j = 3; j >= 1; --j) {
      for (int i = 1; i <= 5; ++i) {
        NODE_2D_FD_BASIN* p = at(i, j);
        const auto c = code_area.find({i, j});
        // The two cells absent from the table, (5,1) and (5,3), get code 0 and area 0, which puts
        // them outside the catchment.
        p->integer_values()[0] = c == code_area.end() ? 0 : c->second.first;
        p->real_values()[4] = c == code_area.end() ? 0 : c->second.second;
        grid->node_order.push_back(p->position_number);
      }
    }
    set.drainage_basin = grid.get();
    set.fill_node_lists_sub_basin();
    for (const auto& [from, to] : down)
      at(from.first, from.second)->set_downstream(at(to.first, to.second));
  }

  // Marks a cell as a discharge station; call it before run(). The count is raised to the highest
  // index seen, so stations can be declared in any order: index 2 followed by index 1 leaves the
  // count at 2.
  void station(int i, int j, std::int32_t index) {
    SUB_BASIN_NODE_STATE& s = at(i, j)->sub_basin_state();
    s.is_discharge_station = true;
    s.discharge_station_index = index;
    set.stations_kind1.count = std::max(set.stations_kind1.count, index);
  }
  // The qualified name calls SUB_BASIN's own search directly, whatever the recording subclass
  // declares under that name.
  void run() { set.SUB_BASIN::find_local_outlets_sub_basin(); }

  // Keeps the order of the list, so the ElementsAre checks on the result test the sequence as well
  // as the membership.
  std::vector<CellIj> cells_of(const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list) const {
    std::vector<CellIj> out;
    for (const NODE_2D_FD_BASIN* p : list.in_use()) out.emplace_back(p->index_i, p->index_j);
    return out;
  }
  // Row j = 3 comes first, so an expected vector written five values to a line reads like a map
  // with north at the top.
  std::vector<std::int32_t> codes() const {
    std::vector<std::int32_t> out;
    for (int j = 3; j >= 1; --j)
      for (int i = 1; i <= 5; ++i) out.push_back(at(i, j)->integer_values()[0]);
    return out;
  }
  // A grid file read back by numpy, row j = 3 first.
  std::vector<float> read_back(const std::string& suffix) const {
    // The file starts with row j = 1, hence the [::-1] that turns it to north first. The reshape
    // accepts exactly 15 values, so a grid file of another size cannot pass.
    const std::string script =
        "import sys, numpy as np\n"
        "a = np.fromfile(sys.argv[1], dtype='<f4').reshape(3, 5)[::-1]\n"
        "print(' '.join(repr(float(v)) for v in a.ravel()))\n";
    const ProgramResult r =
        test::run_tool({test::python, "-c", script, grid->file_name(suffix)}, "python3-numpy");
    std::istringstream in(r.output);
    std::vector<float> out;
    // Reading stops at the first token that is not a number. Error text from the script therefore
    // gives a short or empty vector, which fails the comparison in the caller.
    for (float v = 0; in >> v;) out.push_back(v);
    return out;
  }
};

TEST(LocalOutlets, ListsCodesAndGrids) {
  Catchment c;
  // The message is wanted on the console too, so the set gets both a log file and the echo flag
  // before the search runs.
  c.set.log_file = &c.grid->logs[0];
  c.set.echo_log = true;
  {
    RecordingConsole console;
    ScopedConsole use(console);
    c.run();
    // Comparing the whole transcript also proves that the search prints nothing beyond this one
    // line.
    EXPECT_EQ(console.transcript(), " Trouve les exutoires locaux\n");
  }
  // Entering cells in list order: (2,3) opens list 1 of (2,2), (2,1) list 2;
  // (1,3) and (1,1) follow them; (4,1) leaves the catchment and stays 1.
  EXPECT_THAT(c.codes(), ::testing::ElementsAre(11, 11, 11, 11, 0,  //
                                                2, 3, 3, 3, 10,     //
                                                12, 12, 12, 1, 0));
  const SUB_BASIN_NODE_STATE& second = c.at(2, 2)->sub_basin_state();
  // Fatal on failure, because the next checks index the first two lists.
  ASSERT_EQ(second.nb_upstream_lists, 2);
  EXPECT_THAT(c.cells_of(second.upstream_lists[0]),
              ::testing::ElementsAre(CellIj{1, 3}, CellIj{2, 3}));
  EXPECT_THAT(c.cells_of(second.upstream_lists[1]),
              ::testing::ElementsAre(CellIj{1, 1}, CellIj{2, 1}));
  // The entry is the river cell where the path ends, not the next cell down: (1,3) flows to (2,3),
  // a hillslope cell, and is tied to (2,2) through it.
  EXPECT_EQ(c.at(1, 3)->sub_basin_state().entry_river_node, c.at(2, 2));
  EXPECT_EQ(c.at(4, 1)->sub_basin_state().entry_river_node, nullptr);
  // The head has no list and nothing upstream.
  const SUB_BASIN_NODE_STATE& head = c.at(1, 2)->sub_basin_state();
  EXPECT_EQ(head.nb_upstream_lists, 0);
  EXPECT_TRUE(head.upstream_lists.empty());
  // A river cell with nothing upstream still owns a list object, an empty one, so it can be read
  // without a null check.
  EXPECT_EQ(head.upstream_river_nodes->count, 0);
  // The outlet holds every other river cell, largest drained area first.
  EXPECT_EQ(c.at(4, 2)->list_position, 1);
  EXPECT_THAT(c.cells_of(*c.at(4, 2)->sub_basin_state().upstream_river_nodes),
              ::testing::ElementsAre(CellIj{3, 2}, CellIj{2, 2}, CellIj{1, 2}));
  // The cell itself is left out of its own upstream list: (2,2) holds the head alone.
  EXPECT_THAT(c.cells_of(*c.at(2, 2)->sub_basin_state().upstream_river_nodes),
              ::testing::ElementsAre(CellIj{1, 2}));
  // Without stations nothing of theirs is made.
  EXPECT_EQ(c.at(2, 2)->sub_basin_state().own_sub_basin_river_nodes, nullptr);
  EXPECT_EQ(c.at(2, 2)->sub_basin_state().downstream_station, nullptr);
  EXPECT_EQ(c.set.station_dependencies.size(), 0);
  EXPECT_EQ(c.set.node_sort_mode, 2);

  // Positions 4, 3, 2, 1 from head to outlet; nr = 4, so a cell of list k
  // of position p encodes to (p - 1) 4 + k.
  EXPECT_THAT(c.read_back(".sub"), ::testing::ElementsAre(3, 3, 2, 1, 0,  //
                                                          4, 3, 2, 1, 0,  //
                                                          3, 3, 1, 0, 0));
  // Worked values: (1,3) enters at position 3 through list 1, giving 2 * 4 + 1 = 9, and (2,1)
  // through list 2 gives 10. (3,1) is list 2 of the outlet, so 0 * 4 + 2 = 2. River cells carry
  // their negated position, which keeps them apart from hillslope cells, and untied cells stay 0.
  EXPECT_THAT(c.read_back("_encode.sub"), ::testing::ElementsAre(9, 9, 5, 1, 0,      //
                                                                 -4, -3, -2, -1, 0,  //
                                                                 10, 10, 2, 0, 0));
  // The GeoTIFF copy as GDAL reads it, top row first.
  const std::string dump = c.dir / "dump.raw";
  // ENVI output keeps its header in a separate file, so the dump holds bare 32-bit floats that can
  // be copied straight into a vector.
  test::run_tool({"gdal_translate", "-q", "-of", "ENVI", "-ot", "Float32", "-b", "1",
                  c.grid->file_name(".sub.tif"), dump},
                 "gdal-bin");
  const std::string bytes = test::read_file(dump);
  std::vector<float> tif(bytes.size() / 4);
  std::memcpy(tif.data(), bytes.data(), tif.size() * 4);
  // Both sides hold the north row first, so a GeoTIFF written upside down would fail here.
  EXPECT_EQ(tif, c.read_back(".sub"));
  EXPECT_TRUE(std::filesystem::exists(c.grid->file_name(".sub.txt")));
}

// Local outlets on random catchments, checked by an independent walk:
// per cell (index (j - 1) nx + i - 1) the class code before and after, the
// downstream cell (-1 none), drained area, entry river cell (-1 none) and
// list position; pairs (river cell, upstream river cell); the two grids.
// Prints the number of mismatches of each kind.
constexpr const char* kLocalOutletOracle = R"(
import sys, numpy as np
d, nx, ny = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
f = lambda name, t: np.fromfile(d + '/' + name, dtype=t)
before, after, down, entry, pos = (f(x, '<i4') for x in ('before', 'after', 'down', 'entry', 'pos'))
area = f('area', '<f8')
pairs = f('pairs', '<i4').reshape(-1, 2)
sub, enc = f('sim.sub', '<f4'), f('sim_encode.sub', '<f4')
n = before.size
river = (before > 1) & (before < 10)
hill = before == 1
nr = int(river.sum())
bad = {'entry': 0, 'upstream': 0, 'position': 0, 'list': 0, 'grid': 0}
entering = {}
for c in np.flatnonzero(hill):
    last, e, steps = c, down[c], 0
    while e >= 0 and before[e] == 1 and steps < n:
        last, e, steps = e, down[e], steps + 1
    want = e if e >= 0 and river[e] else -1
    bad['entry'] += entry[c] != want
    if want < 0:
        bad['list'] += after[c] != 1
        bad['grid'] += sub[c] != 0 or enc[c] != 0
    else:
        bad['list'] += after[c] != after[last]
        entering.setdefault(want, set()).add(last)
        bad['grid'] += sub[c] != pos[want] or enc[c] != (pos[want] - 1) * nr + after[c] - 10
for r, cells in entering.items():
    bad['list'] += sorted(after[e] for e in cells) != list(range(11, 11 + len(cells)))
want = set()
for r in np.flatnonzero(river):
    c, steps = down[r], 0
    while c >= 0 and river[c] and steps < n:
        want.add((int(c), int(r)))
        c, steps = down[c], steps + 1
    bad['grid'] += sub[r] != pos[r] or enc[r] != -pos[r]
got = set(map(tuple, pairs.tolist()))
bad['upstream'] += len(want ^ got) + (len(got) != len(pairs))
for kind in (river, hill):
    cells = np.flatnonzero(kind)
    order = cells[np.argsort(pos[cells])]
    bad['position'] += sorted(pos[cells]) != list(range(1, cells.size + 1))
    bad['position'] += int(np.any(np.diff(area[order]) > 0))
outside = ~(river | hill)
bad['grid'] += int(np.count_nonzero(sub[outside]) + np.count_nonzero(enc[outside]))
print(' '.join('%s %d' % kv for kv in bad.items()), nr)
)";

// Runs 2 x 3 x 2 = 12 cases. Each one routes water over random terrain, delineates the basin of
// the cell with the largest drained area, runs the search, and dumps the state as raw arrays from
// which the numpy script recomputes the result by following the downstream links.
TEST(LocalOutlets, MatchAnIndependentWalkOnRandomCatchments) {
  int rivers = 0;
  for (const int directions : {4, 8}) {
    for (const std::uint32_t seed : {41U, 42U, 43U}) {
      for (const double threshold : {0.0003, 0.0008}) {
        SCOPED_TRACE(testing::Message()
                     << directions << " directions, seed " << seed << ", threshold " << threshold);
        test::TempDir dir;
        auto grid = test::drainage_grid(22, 22, 10, 10, test::block(2, 21));
        grid->simulation_stem = dir / "sim";
        test::set_elevations(*grid, test::random_terrain(seed, 0));
        {
          RecordingConsole quiet;
          ScopedConsole use(quiet);
          test::prepare_flux(*grid, directions);
          grid->route_water_drainage_basin(0.003);
        }
        // Node numbers start at 1. The comparison is strict, so among equal areas the lowest
        // number wins and the choice of outlet is repeatable. Routing has to come first, since the
        // drained areas are compared here.
        std::int32_t largest = 1;
        for (std::int32_t k = 1; k <= grid->node_count; ++k) {
          if (grid->basin_node(k)->real_values()[4] > grid->basin_node(largest)->real_values()[4])
            largest = k;
        }
        test::RecordingSubBasin set;
        set.delineate_outlet_basin_sub_basin(*grid->basin_node(largest), threshold, *grid);
        const std::int32_t nx = grid->nx;
        const auto n = static_cast<std::size_t>(nx * grid->ny);
        // Zero-based index, row by row from j = 1, matching the script's layout. With nx = 22,
        // cell (3,2) becomes 1 * 22 + 3 - 1 = 24.
        const auto cell = [nx](const NODE_2D_FD& p) {
          return static_cast<std::size_t>((p.index_j - 1) * nx + p.index_i - 1);
        };
        // The fill values are what the script expects for cells that are skipped below: -1 means
        // no cell, since 0 is a valid cell index.
        std::vector<std::int32_t> before(n, 0), after(n, 0), down(n, -1), entry(n, -1), pos(n, 0);
        std::vector<double> area(n, 0.0);
        // This copy must be taken after the delineation and before the search, because the search
        // replaces the hillslope code 1 with 10 plus the list number. The script needs the
        // original classes to tell river from hillslope.
        for (std::int32_t k = 1; k <= grid->node_count; ++k) {
          const NODE_2D_FD_BASIN& p = *grid->basin_node(k);
          before[cell(p)] = p.integer_values()[0];
        }
        set.SUB_BASIN::find_local_outlets_sub_basin();
        std::vector<std::int32_t> pairs;
        for (std::int32_t k = 1; k <= grid->node_count; ++k) {
          NODE_2D_FD_BASIN& p = *grid->basin_node(k);
          const std::size_t c = cell(p);
          after[c] = p.integer_values()[0];
          area[c] = p.real_values()[4];
          if (p.downstream() != nullptr) down[c] = static_cast<std::int32_t>(cell(*p.downstream()));
          const SUB_BASIN_NODE_STATE* s = p.find_sub_basin_state();
          // A cell without a state keeps entry -1 and position 0. If a river or hillslope cell
          // lacked one, the script would still notice, as it expects positions running from 1
          // without gaps.
          if (s == nullptr) continue;
          if (s->entry_river_node != nullptr)
            entry[c] = static_cast<std::int32_t>(cell(*s->entry_river_node));
          // Cells coded 0 or 10 are in neither the river nor the hillslope class, so their
          // position stays 0 and cannot disturb the numbering check.
          if (before[c] > 0 && before[c] != 10) pos[c] = p.list_position;
          if (s->upstream_river_nodes) {
            // Pairs are stored flat, river cell then upstream cell, and the script reshapes them
            // to two columns. It also compares the pair count with the set size, so a cell listed
            // twice counts as a mismatch.
            for (const NODE_2D_FD_BASIN* u : s->upstream_river_nodes->in_use()) {
              pairs.push_back(static_cast<std::int32_t>(c));
              pairs.push_back(static_cast<std::int32_t>(cell(*u)));
            }
          }
          // Each list holds exactly the cells tied to it, in list order.
          for (std::int32_t l = 1; l <= s->nb_upstream_lists; ++l) {
            std::vector<const NODE_2D_FD_BASIN*> want;
            for (const NODE_2D_FD_BASIN* b : set.basin_nodes.in_use()) {
              const SUB_BASIN_NODE_STATE* bs = b->find_sub_basin_state();
              // Both conditions are needed: list numbers restart at 1 for every river cell, so
              // code 11 alone does not say which river cell a hillslope cell belongs to.
              if (b->integer_values()[0] == 10 + l && bs->entry_river_node == &p) want.push_back(b);
            }
            // Codes count lists from 1 and the vector from 0, so code 11 corresponds to
            // upstream_lists[0].
            const auto in_use = s->upstream_lists[static_cast<std::size_t>(l - 1)].in_use();
            EXPECT_EQ(std::vector<const NODE_2D_FD_BASIN*>(in_use.begin(), in_use.end()), want);
          }
        }
        // The names double as file names and must match the ones the script opens. The vectors all
        // hold 32-bit integers, which it reads as '<i4'.
        for (const auto& [name, values] : {std::pair{"before", &before},
                                           {"after", &after},
                                           {"down", &down},
                                           {"entry", &entry},
                                           {"pos", &pos},
                                           {"pairs", &pairs}}) {
          test::write_file(
              dir / name,
              std::string_view(reinterpret_cast<const char*>(values->data()), values->size() * 4));
        }
        // Written apart from the others because the areas are doubles, 8 bytes each, read as
        // '<f8'.
        test::write_file(dir / "area", std::string_view(reinterpret_cast<const char*>(area.data()),
                                                        area.size() * 8));
        const ProgramResult r = test::run_tool({test::python, "-c", kLocalOutletOracle, dir.path(),
                                                std::to_string(nx), std::to_string(grid->ny)},
                                               "python3-numpy");
        // The last number is the script's own count of river cells, taken from the codes before
        // the search, so this also checks the size of the set's river list.
        EXPECT_EQ(r.output, "entry 0 upstream 0 position 0 list 0 grid 0 " +
                                std::to_string(set.river_nodes.count) + "\n");
        rivers += set.river_nodes.count;
      }
    }
  }
  EXPECT_GT(rivers, 50);  // the catchments have rivers, not lone cells
}

// What the set's own cells carry after the search, by cell index: class
// codes of the whole grid, then each river and hillslope cell's entry, lists
// and upstream river cells; and the encoded grid's bytes.
std::string outlet_summary(const DRAINAGE_BASIN& grid, const SUB_BASIN& set) {
  std::ostringstream out;
  // Cells are written as indices rather than pointers, with -1 for none, so that summaries of two
  // separate grids can be compared as text.
  const auto at = [&grid](const NODE_2D_FD_BASIN* p) {
    return p == nullptr ? -1 : (p->index_j - 1) * grid.nx + p->index_i - 1;
  };
  // Covers the whole grid and not just the set's cells, so a code left behind by an earlier outlet
  // shows up as a difference.
  for (std::int32_t k = 1; k <= grid.node_count; ++k)
    out << grid.basin_node(k)->integer_values()[0] << ' ';
  for (const auto* list : {&set.river_nodes, &set.basin_nodes}) {
    for (const NODE_2D_FD_BASIN* p : list->in_use()) {
      // Used without a null check: every cell in the two lists must already have a state, so call
      // this after the search.
      const SUB_BASIN_NODE_STATE* s = p->find_sub_basin_state();
      out << '\n' << at(p) << " pos " << p->list_position << " entry " << at(s->entry_river_node);
      for (const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& l : s->upstream_lists) {
        out << " [";
        for (const NODE_2D_FD_BASIN* b : l.in_use()) out << ' ' << at(b);
        out << " ]";
      }
      if (s->upstream_river_nodes) {
        out << " up";
        for (const NODE_2D_FD_BASIN* u : s->upstream_river_nodes->in_use()) out << ' ' << at(u);
      }
    }
  }
  // Reads the file of the most recent search on this grid. The bytes go in but the path does not,
  // since the compared grids live in different directories.
  out << '\n' << test::read_file(grid.file_name("_encode.sub"));
  return out.str();
}

TEST(LocalOutlets, ASecondOutletOnOneGridGivesAFreshRunsLists) {
  // Builds a routed grid from fixed inputs. Two calls give grids that start out alike, so later
  // differences come from what was run on them.
  const auto routed = [](const test::TempDir& dir) {
    auto grid = test::drainage_grid(22, 22, 10, 10, test::block(2, 21));
    grid->simulation_stem = dir / "sim";
    test::set_elevations(*grid, test::random_terrain(43, 0));
    RecordingConsole quiet;
    ScopedConsole use(quiet);
    test::prepare_flux(*grid, 8);
    grid->route_water_drainage_basin(0.003);
    return grid;
  };
  test::TempDir dir_a, dir_b;
  auto fresh = routed(dir_a);
  auto reused = routed(dir_b);
  // Both start at node 1, and the "second == largest" test pulls them apart at node 2 even if its
  // area is smaller. With areas 5, 3, 4 the pair (largest, second) goes (1,1), (1,2), (1,3).
  std::int32_t largest = 1, second = 1;
  for (std::int32_t k = 1; k <= fresh->node_count; ++k) {
    const double a = fresh->basin_node(k)->real_values()[4];
    if (a > fresh->basin_node(largest)->real_values()[4]) {
      second = largest;
      largest = k;
    } else if (a > fresh->basin_node(second)->real_values()[4] || second == largest) {
      second = k;
    }
  }
  test::RecordingSubBasin first;
  first.delineate_outlet_basin_sub_basin(*fresh->basin_node(largest), 0.0003, *fresh);
  first.SUB_BASIN::find_local_outlets_sub_basin();
  // The same grid again: another outlet first, then the first one.
  test::RecordingSubBasin again;
  // The largest outlet has to come last, as the final state is what gets compared with the fresh
  // run. The same set object is used for both, so its own lists are tested for leftovers as well
  // as the grid's cells.
  for (const std::int32_t outlet : {second, largest}) {
    again.delineate_outlet_basin_sub_basin(*reused->basin_node(outlet), 0.0003, *reused);
    again.SUB_BASIN::find_local_outlets_sub_basin();
  }
  // With a single river cell there would be no upstream cells to compare and the equality below
  // would prove little.
  ASSERT_GT(first.river_nodes.count, 1);
  EXPECT_EQ(outlet_summary(*reused, again), outlet_summary(*fresh, first));
}

TEST(LocalOutlets, FortyRiverCellsEncodeListTwoOfPositionThreeAs82) {
  // A straight river of 40 cells along j = 1, flowing east into a border
  // cell; a hillslope pair north of the third cell from the outlet.
  test::TempDir dir;
  auto grid = test::drainage_grid(41, 2, 10, 10, test::all_cells);
  grid->simulation_stem = dir / "long";
  for (int j = 2; j >= 1; --j) {
    for (int i = 1; i <= 41; ++i) {
      NODE_2D_FD_BASIN& p = test::node_at(*grid, i, j);
      // Row 1 is river up to i = 40 and border at i = 41. Row 2 holds two hillslope cells, at i =
      // 37 and 38, and is otherwise outside.
      p.integer_values()[0] = j == 1 ? (i == 41 ? 10 : 3) : (i == 37 || i == 38 ? 1 : 0);
      // Area equal to i makes it grow downstream, so (40,1) gets position 1 and (38,1) position 3.
      p.real_values()[4] = i;
      grid->node_order.push_back(p.position_number);
    }
  }
  test::RecordingSubBasin set;
  set.drainage_basin = grid.get();
  set.fill_node_lists_sub_basin();
  // The last pass links (40,1) to the border cell (41,1), which ends the river.
  for (int i = 1; i <= 40; ++i)
    test::node_at(*grid, i, 1).set_downstream(&test::node_at(*grid, i + 1, 1));
  test::node_at(*grid, 38, 2).set_downstream(&test::node_at(*grid, 38, 1));  // list 2 (list order)
  test::node_at(*grid, 37, 2).set_downstream(&test::node_at(*grid, 38, 1));  // list 1
  set.SUB_BASIN::find_local_outlets_sub_basin();
  EXPECT_EQ(test::node_at(*grid, 38, 1).list_position, 3);
  const ProgramResult r =
      test::run_tool({test::python, "-c",
                      "import sys, numpy as np\n"
                      "a = np.fromfile(sys.argv[1], dtype='<f4').reshape(2, 41)\n"
                      "print(int(a[1, 36]), int(a[1, 37]), int(a[0, 39]))\n",
                      grid->file_name("_encode.sub")},
                     "python3-numpy");
  // Row 0 of the array is j = 1 here, with no flip. (37,2) is list 1 of position 3, (3 - 1) * 40 +
  // 1 = 81, (38,2) is list 2, 82, and the outlet (40,1) shows its negated position.
  EXPECT_EQ(r.output, "81 82 -1\n");
}

struct StationCase {
  const char* name;
  std::vector<std::pair<CellIj, std::int32_t>> stations;  // cell, index
  std::map<CellIj, CellIj> downstream_station;            // river cell -> station
  std::vector<std::tuple<int, int, int>> codes;           // i, j, code(i, j) not 0
};

TEST(LocalOutlets, Stations) {
  // A river cell missing from the second table is expected to have no downstream station, which
  // includes the lowest station itself. In the code triples, station 2 lies upstream of station 1:
  // the pair (upstream, downstream) holds 2 and the reverse pair 1.
  const std::vector<StationCase> cases{
      {"one in the middle", {{{3, 2}, 1}}, {{{1, 2}, {3, 2}}, {{2, 2}, {3, 2}}}, {}},
      {"a second one downstream",
       {{{3, 2}, 2}, {{4, 2}, 1}},
       {{{1, 2}, {3, 2}}, {{2, 2}, {3, 2}}, {{3, 2}, {4, 2}}},
       {{2, 1, 2}, {1, 2, 1}}},
  };
  for (const StationCase& k : cases) {
    SCOPED_TRACE(k.name);
    Catchment c;
    for (const auto& [cell, index] : k.stations) c.station(cell.first, cell.second, index);
    c.run();
    for (int i = 1; i <= 4; ++i) {
      const auto found = k.downstream_station.find({i, 2});
      EXPECT_EQ(c.at(i, 2)->sub_basin_state().downstream_station,
                found == k.downstream_station.end()
                    ? nullptr
                    : c.at(found->second.first, found->second.second))
          << "river cell " << i;
    }
    // The station's own cell is not among its sub-basin cells. The result is the same in both
    // cases because the added station lies downstream and takes nothing from this one.
    EXPECT_THAT(c.cells_of(*c.at(3, 2)->sub_basin_state().own_sub_basin_river_nodes),
                ::testing::ElementsAre(CellIj{2, 2}, CellIj{1, 2}));
    // Holds in the first case too, where (4,2) is no station: upstream stations are counted for
    // ordinary river cells as well.
    EXPECT_EQ(c.at(4, 2)->sub_basin_state().nb_upstream_stations, 1);
    const std::int32_t n = c.set.stations_kind1.count;
    // Fatal on failure, since code(a, b) is then asked for indices up to n.
    ASSERT_EQ(c.set.station_dependencies.size(), n);
    for (std::int32_t a = 1; a <= n; ++a) {
      for (std::int32_t b = 1; b <= n; ++b) {
        // Pairs not named in the case must be 0, including each station with itself.
        std::int8_t expected = 0;
        for (const auto& [i, j, code] : k.codes)
          if (i == a && j == b) expected = static_cast<std::int8_t>(code);
        EXPECT_EQ(c.set.station_dependencies.code(a, b), expected) << a << ", " << b;
      }
    }
  }
}

TEST(LocalOutlets, PathsThatLeaveTheRiverTieNothing) {
  // (4,1) drains outside (the fixture), into nothing, into the border cell,
  // or outside onto a cell that a code of 15 left by someone else marks;
  // its upstream neighbour (3,1) is moved onto it in each case.
  for (const int target : {0, 1, 2, 3}) {
    SCOPED_TRACE(target);
    Catchment c;
    if (target == 3) c.at(5, 1)->integer_values()[0] = 15;
    c.at(4, 1)->set_downstream(target == 0 ? c.at(5, 1) : target == 1 ? nullptr : c.at(5, 2));
    // In the fixture (3,1) drains straight into the outlet. Sent through (4,1) it has a two-cell
    // path, so the result must also hold for a cell whose neighbour, not itself, fails to reach
    // the river.
    c.at(3, 1)->set_downstream(c.at(4, 1));
    c.run();
    for (const CellIj& cell : {CellIj{3, 1}, CellIj{4, 1}}) {
      EXPECT_EQ(c.at(cell.first, cell.second)->integer_values()[0], 1);
      EXPECT_EQ(c.at(cell.first, cell.second)->sub_basin_state().entry_river_node, nullptr);
    }
    // With (3,1) moved away, (4,3) is the one hillslope cell still entering the outlet, so one
    // list is left of the fixture's two.
    EXPECT_EQ(c.at(4, 2)->sub_basin_state().nb_upstream_lists, 1);
    const std::vector<float> sub = c.read_back(".sub");
    // Index 10 + i - 1 in the last row, j = 1: element 12 is (3,1) and 13 is (4,1).
    EXPECT_EQ(sub[12], 0);
    EXPECT_EQ(sub[13], 0);
  }
}

TEST(LocalOutlets, ASecondRunGivesTheFirstRunsLists) {
  Catchment c;
  c.station(3, 2, 1);
  c.run();
  const std::vector<std::int32_t> codes = c.codes();
  // Read before the second run, which writes to the same file name.
  const std::string grid = test::read_file(c.grid->file_name("_encode.sub"));
  // This run starts from codes such as 11 and 12 instead of 1, and from lists that are already
  // filled.
  c.run();
  EXPECT_EQ(c.codes(), codes);
  EXPECT_EQ(test::read_file(c.grid->file_name("_encode.sub")), grid);
  const SUB_BASIN_NODE_STATE& s = c.at(2, 2)->sub_basin_state();
  EXPECT_EQ(s.nb_upstream_lists, 2);
  // The counts catch lists that are appended to rather than rebuilt: a second pass would then give
  // 4 here instead of 2.
  EXPECT_EQ(s.upstream_lists[0].count, 2);
  EXPECT_EQ(s.upstream_river_nodes->count, 1);
  EXPECT_EQ(c.at(4, 2)->sub_basin_state().nb_upstream_stations, 1);
  // The counter and the vector are separate fields, so both are checked for growth.
  EXPECT_EQ(c.at(4, 2)->sub_basin_state().upstream_stations.size(), 1U);
  EXPECT_EQ(c.at(3, 2)->sub_basin_state().own_sub_basin_river_nodes->count, 2);
}

TEST(LocalOutlets, ACycleOfDownstreamLinksIsAnError) {
  Catchment c;
  c.at(1, 3)->set_downstream(c.at(1, 1));  // (1,1) -> (2,1) -> (2,2): fine
  c.at(2, 3)->set_downstream(c.at(1, 3));
  // Closes the loop (1,3) -> (1,1) -> (2,3) -> (1,3).
  c.at(1, 1)->set_downstream(c.at(2, 3));  // hillslope loop
  // (2,1) feeds the loop without being on it, so a walk from there never returns to its starting
  // cell.
  c.at(2, 1)->set_downstream(c.at(1, 1));
  try {
    c.run();
    FAIL() << "no error";
  } catch (const ArgumentError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("cycle"));
  }
  // A fresh catchment is needed, since the first one still has its broken links.
  Catchment r;
  // The loop is (2,2) -> (3,2) -> (2,2), made of river cells alone, and it cuts both off from the
  // outlet.
  r.at(3, 2)->set_downstream(r.at(2, 2));  // river loop
  EXPECT_THROW(r.run(), ArgumentError);
}

}  // namespace
}  // namespace vorozo
