// The derivation chain of a sub-basin set on routed random catchments, with
// the lag times and the list and local histograms rebuilt in numpy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "drainage_support.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/stations.hpp"
#include "hydrology/sub_basin.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// The set with every step of the library.
class ChainSubBasin final : public SUB_BASIN {};

constexpr double kCell = 10.0;

// Holds a routed grid, the sub-basin set delineated in it and a folder for their files. The set's
// lists hand out nodes of the grid, so grid is declared before set and outlives it, as members are
// destroyed in reverse.
struct RoutedCatchment {
  test::TempDir dir;
  std::unique_ptr<DRAINAGE_BASIN> grid;
  ChainSubBasin set;

  // Seed 0 selects the made valley, another seed a random terrain. The order is fixed: elevations,
  // flux, routing, the outlet search on the routed grid, then the delineation from that outlet.
  RoutedCatchment(std::uint32_t seed, std::int8_t method, std::int32_t time_step,
                  double threshold = 0.0003) {
    grid = test::drainage_grid(22, 22, kCell, kCell, test::block(2, 21));
    grid->simulation_stem = dir / "sim";
    grid->input_directory = dir.path();
    if (seed == 0) {
      // A valley down the middle column, tilted south, a little rough.
      const auto rough = test::random_terrain(7, 0);
      // Elevation rises 0.4 per row and 1.5 per column away from i = 11. At (13, 5) that is 2 + 3
      // = 5 before the roughness. rough is captured by value, so the function does not depend on
      // this block's variable.
      test::set_elevations(*grid, [rough](int i, int j) {
        return 0.4 * j + 1.5 * std::abs(i - 11) + 0.2 * rough(i, j);
      });
    } else {
      test::set_elevations(*grid, test::random_terrain(seed, 0));
    }
    RecordingConsole quiet;
    ScopedConsole use(quiet);
    test::prepare_flux(*grid, 8);
    grid->route_water_drainage_basin(0.003);
    // The outlet is the node with the greatest real value 4, which the lag script takes as the
    // area. Nodes count from 1, and the strict comparison keeps the lowest number on a tie.
    std::int32_t largest = 1;
    for (std::int32_t k = 1; k <= grid->node_count; ++k) {
      if (grid->basin_node(k)->real_values()[4] > grid->basin_node(largest)->real_values()[4])
        largest = k;
    }
    set.delineate_outlet_basin_sub_basin(*grid->basin_node(largest), threshold, *grid);
    set.output_stem = dir / "out";
    set.set_calibration_parameters_sub_basin(0, 0.0, time_step, method, 0);
  }

  // A land-use map at 5 m under the 10 m cells, classes 1 to 6 at random,
  // mapped one to one.
  void write_landuse_map() const {
    test::write_file(dir / "Landuse_index_transform.txt", "6 6\n1 1\n2 2\n3 3\n4 4\n5 5\n6 6\n");
    // 44 cells of 5 m span the same 220 m as 22 cells of 10 m, so four map cells go to one grid
    // cell. integers(1, 7) leaves out 7, and "<f4" agrees with LSBFIRST in the header. The fixed
    // seed gives the same map on each call.
    const std::string script =
        "import sys, numpy as np\n"
        "m = np.random.default_rng(7).integers(1, 7, size=(44, 44)).astype('<f4')\n"
        "m.tofile(sys.argv[1] + '.flt')\n"
        "open(sys.argv[1] + '.hdr', 'w').write('ncols 44\\nnrows 44\\nxllcorner 0\\n"
        "yllcorner 0\\ncellsize 5\\nnodata_value -9999\\nbyteorder LSBFIRST\\n')\n";
    test::run_tool({test::python, "-c", script, dir / "Occup_sol"}, "python3-numpy");
  }

  // River cells come first, then hillslope cells, the order in which lag_oracle_input writes them.
  // The lag test pairs results by position, so the two must change together.
  std::vector<NODE_2D_FD_BASIN*> cells() const {
    std::vector<NODE_2D_FD_BASIN*> all;
    for (NODE_2D_FD_BASIN* p : set.river_nodes.in_use()) all.push_back(p);
    for (NODE_2D_FD_BASIN* p : set.basin_nodes.in_use()) all.push_back(p);
    return all;
  }

  // A grid file as numpy reads it, row j = 1 first.
  std::vector<float> read_grid(const std::string& name) const {
    // repr of the value widened to a double has enough digits to give back the same float, so
    // callers can compare whole grids with EXPECT_EQ.
    const std::string script =
        "import sys, numpy as np\n"
        "print(' '.join(repr(float(v)) for v in np.fromfile(sys.argv[1], dtype='<f4')))\n";
    const ProgramResult r = test::run_tool({test::python, "-c", script, name}, "python3-numpy");
    std::istringstream in(r.output);
    std::vector<float> out;
    for (float v = 0; in >> v;) out.push_back(v);
    return out;
  }
  // Real value 7 of every node, in the grid's cell order.
  std::vector<float> lag_grid(bool catchment_only) const {
    // Positions without a node, and those skipped below, stay 0. With nx = 22, the cell i = 3, j =
    // 2 lands at 1 * 22 + 2 = 24.
    std::vector<float> v(static_cast<std::size_t>(grid->nx * grid->ny), 0.0F);
    for (std::int32_t k = 1; k <= grid->node_count; ++k) {
      const NODE_2D_FD_BASIN& p = *grid->basin_node(k);
      const std::int32_t code = p.integer_values()[0];
      if (catchment_only && (code <= 0 || code == 10)) continue;
      v[static_cast<std::size_t>((p.index_j - 1) * grid->nx + p.index_i - 1)] =
          static_cast<float>(p.real_values()[6]);
    }
    return v;
  }
};

// Lags from the downstream links alone, by recursion: each cell's lag is
// its downstream cell's (0 for a cell outside the set or none) plus its
// crossing time, with the velocity laws written out again here.
constexpr const char* kLagOracle = R"PY(
import json, math, sys
import numpy as np
sys.setrecursionlimit(100000)
p = json.load(open(sys.argv[1]))
nodes = p['nodes']
by = {n['id']: n for n in nodes}
river = np.array([n['slope'] for n in nodes if n['river']])
hill = np.array([n['slope'] for n in nodes if not n['river']])
S1, S2 = river.min(), river.max()
B1, B2 = (hill.min(), hill.max()) if hill.size else (0.0, 0.0)
F1, F2, G1, G2 = p['froude']
Q, depth, dx, dy, method = p['q'], p['depth'], p['dx'], p['dy'], p['method']
total = len(nodes) * dx * dy / 1e6
out = by[p['outlet']]
Fout = F1 + (F2 - F1) * (0.0 if S2 == S1 else (out['slope'] - S1) / (S2 - S1))
o = Fout ** (2.0 / 3.0) * depth / out['area'] ** (1.0 / 3.0)
def froude(s, a, b, f1, f2):
    return f1 + (f2 - f1) * (0.0 if a == b else (math.sqrt(s) - math.sqrt(a)) / (math.sqrt(b) - math.sqrt(a)))
T3 = [[0.15, 0.2, 0.25, 0.3], [0.3, 0.4, 0.5, 0.6], [0.35, 0.45, 0.55, 0.65],
      [0.45, 0.55, 0.65, 0.75], [0.55, 0.65, 0.75, 0.85], [0.35, 0.45, 0.55, 0.65]]
T2 = [[1.5, 2.5, 3.25], [2.5, 3.5, 4.25], [3.0, 4.5, 5.5], [8.5, 13.5, 17.0]]
def slope_class(s):
    return 0 if s < 4 else 1 if s < 8 else 2 if s < 16 else 3
def velocity(k, s, m):
    if m == 2 and k <= 4:
        s = max(s, float(np.float32(0.1)))
        t4, t8, t12 = T2[k - 1]
        if s <= 4: v = (1 - (4 - s) * 0.25) * t4
        elif s <= 8: v = t8 - (t8 - t4) * (8 - s) / 4
        elif s < 12: v = t12 - (t12 - t8) * (12 - s) / 4
        else: v = t12
        return max(v, 0.01) * 0.3048
    return max(T3[k - 1][slope_class(s)], 0.001)
memo = {}
def lag(i):
    if i not in by: return 0.0
    if i in memo: return memo[i]
    n = by[i]
    below = lag(n['down']) if n['down'] else 0.0
    s, a = n['slope'], n['area']
    dist = dx
    if method != 1 and n['kind'] == 100 and n['down']:
        dist = math.hypot(n['x'] - n['down_x'], n['y'] - n['down_y'])
    if n['river']:
        if method == 1:
            F = froude(s, S1, S2, F1, F2)
            h = a ** (1.0 / 3.0) * o / F ** (2.0 / 3.0)
            L = below + dx / (F * math.sqrt(9.81 * h))
        else:
            L = below + dist / velocity(5, 100 * s, 3)
    else:
        if method == 1:
            G = math.sqrt(9.81) * froude(s, B1, B2, G1, G2)
            r = (Q / total * a / (G * dx)) ** (1.0 / 3.0)
            L = below + dx / (G * r)
        else:
            vbar = sum(ak * velocity(k + 1, 100 * s, method)
                       for k, ak in enumerate(n['landuse']) if ak > 0) / (dx * dy)
            L = below + dist / vbar
    memo[i] = L
    return L
print(' '.join(repr(lag(n['id'])) for n in nodes))
)PY";

// Writes what the lag script needs but none of the library's own lags, so the script cannot merely
// repeat them. A missing downstream cell is written as 0, which is free because node numbers start
// at 1. A downstream cell outside the set keeps its number but has no entry, and the script gives
// it lag 0.
std::string lag_oracle_input(const RoutedCatchment& rc) {
  std::ostringstream j;
  // 17 significant digits carry a double through text without loss; the default of 6 would swamp
  // the 1e-12 tolerance of the comparison.
  j.precision(17);
  const SUB_BASIN& s = rc.set;
  j << "{\"froude\": [" << s.river_froude_min << ", " << s.river_froude_max << ", "
    << s.basin_froude_min << ", " << s.basin_froude_max << "], \"q\": " << s.reference_discharge
    << ", \"depth\": " << s.downstream_depth << ", \"dx\": " << s.cell_dx
    << ", \"dy\": " << s.cell_dy << ", \"method\": " << int{s.celerity_method}
    << ", \"outlet\": " << s.outlet_node->position_number << ", \"nodes\": [";
  bool first = true;
  for (const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN* list : {&s.river_nodes, &s.basin_nodes}) {
    for (const NODE_2D_FD_BASIN* p : list->in_use()) {
      const NODE_2D_FD_BASIN* d = p->downstream();
      j << (first ? "" : ", ") << "{\"id\": " << p->position_number
        << ", \"river\": " << (list == &s.river_nodes ? "true" : "false")
        << ", \"slope\": " << p->real_values()[1] << ", \"area\": " << p->real_values()[4]
        << ", \"down\": " << (d == nullptr ? 0 : d->position_number)
        << ", \"kind\": " << int{p->kind} << ", \"x\": " << p->position.vertex().x
        << ", \"y\": " << p->position.vertex().y
        << ", \"down_x\": " << (d == nullptr ? 0.0 : d->position.vertex().x)
        << ", \"down_y\": " << (d == nullptr ? 0.0 : d->position.vertex().y) << ", \"landuse\": [";
      const std::span<const double> landuse = p->landuse_areas();
      for (std::size_t k = 0; k < landuse.size(); ++k) j << (k ? ", " : "") << landuse[k];
      j << "]}";
      first = false;
    }
  }
  j << "]}";
  return j.str();
}

// The upstream end of a forced exchange that skips a cell: the first cell
// of the list whose downstream cell and the one below it are catchment
// cells, re-linked to the latter.
NODE_2D_FD_BASIN* force_an_exchange(const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list) {
  // Only the first fitting cell is changed. Where p, d and the next cell lie in a straight row,
  // the new link spans 20 m instead of 10. The script measures that distance between the positions
  // under methods 2 and 3, and keeps dx under method 1.
  for (NODE_2D_FD_BASIN* p : list.in_use()) {
    const NODE_2D_FD_BASIN* d = p->downstream();
    if (d == nullptr || d->downstream() == nullptr) continue;
    const std::int32_t code = d->downstream()->integer_values()[0];
    if (code <= 0 || code == 10) continue;
    p->kind = forced_upstream_kind;
    p->set_downstream(d->downstream());
    return p;
  }
  return nullptr;
}

TEST(DerivationChain, LagTimesEqualAnIndependentWalkInNumpy) {
  for (const std::int8_t method : {std::int8_t{1}, std::int8_t{2}, std::int8_t{3}}) {
    for (const std::uint32_t seed : {41U, 43U}) {
      SCOPED_TRACE(testing::Message() << "method " << int{method} << ", seed " << seed);
      RoutedCatchment rc(seed, method, 600);
      SUB_BASIN& s = rc.set;
      RecordingConsole quiet;
      ScopedConsole use(quiet);
      // Slopes come first, since the Froude relation spreads its numbers over the slope range of
      // the set. The qualified names call the library's own steps without virtual dispatch.
      s.SUB_BASIN::evaluate_slopes_sub_basin();
      s.SUB_BASIN::set_celerity_parameters_sub_basin({}, {}, {}, {}, {});
      // Land use by hand: six classes, some without area, not summing to
      // the cell.
      std::mt19937 random(seed);
      std::uniform_real_distribution<double> u(-40.0, 60.0);
      s.drainage_basin->size_landuse_areas(6);
      for (NODE_2D_FD_BASIN* p : s.basin_nodes.in_use()) {
        const std::span<double> a = p->landuse_areas();
        for (double& area : a) area = std::max(0.0, u(random));
        // One class gets at least 10: class 6 for seed 41 (41 % 6 = 5) and class 2 for seed 43.
        // Without it a cell could draw six zeros, and its mean velocity of 0 would make the lag
        // infinite.
        a[static_cast<std::size_t>(seed % 6)] += 10.0;
      }
      ASSERT_NE(force_an_exchange(s.river_nodes), nullptr);
      ASSERT_NE(force_an_exchange(s.basin_nodes), nullptr);
      s.SUB_BASIN::compute_lag_times_sub_basin(false, 0);

      const std::string input = rc.dir / "lags.json";
      test::write_file(input, lag_oracle_input(rc));
      // The script adds the crossing times down to the outlet. Under methods 2 and 3 a river cell
      // of slope 0.05 counts as 5 %, second slope class, 0.65 m/s, so 10 m take 15.4 s. Under
      // method 2 a hillslope cell of slope 0.02, wholly in class 2, moves at (1 - 2 * 0.25) * 2.5
      // = 1.25 ft/s or 0.381 m/s, and 10 m take 26.2 s.
      const ProgramResult r =
          test::run_tool({test::python, "-c", kLagOracle, input}, "python3-numpy");
      std::istringstream in(r.output);
      std::vector<double> expected;
      for (std::string v; in >> v;) expected.push_back(std::stod(v));
      const std::vector<NODE_2D_FD_BASIN*> cells = rc.cells();
      ASSERT_EQ(expected.size(), cells.size());
      for (std::size_t k = 0; k < cells.size(); ++k) {
        const double lag = cells[k]->real_values()[6];
        EXPECT_NEAR(lag, expected[k], 1e-12 * expected[k])
            << "cell (" << cells[k]->index_i << ", " << cells[k]->index_j << ")";
      }
      // The ".time" grid must equal the stored lags exactly once they are narrowed to float, with
      // the nodes outside the catchment included.
      EXPECT_EQ(rc.read_grid(rc.grid->file_name(".time")), rc.lag_grid(false));
    }
  }
}

// The histograms of every river cell from its lags: np.bincount of the
// steps of each list's cells (the river cell in step 1), and the local one
// their sum; the library's counts must be equal.
constexpr const char* kHistogramOracle = R"PY(
import json, math, sys
import numpy as np
p = json.load(open(sys.argv[1]))
dt = p['dt']
for r in p['rivers']:
    a = int(math.trunc(r['lag'])) // dt
    assert r['steps'] == a, (r['cell'], r['steps'], a)
    lists = [np.floor(np.array(l, dtype=float) / dt).astype(np.int64) for l in r['lists']]
    z = max([int(s.max()) for s in lists if s.size], default=0)
    n = z - a
    if n < 1:
        assert r['local'] is None, r['cell']
        continue
    local = np.zeros(n, np.int64)
    for s, mine in zip(lists, r['list_counts']):
        m = max(1, int(s.max()) - a)
        k = np.maximum(1, s - a)
        h = np.bincount(np.concatenate(([1], k)) - 1, minlength=m)
        assert h.tolist() == mine, (r['cell'], h.tolist(), mine)
        local[:m] += h
    assert local.tolist() == r['local'], (r['cell'], local.tolist(), r['local'])
print('checked', len(p['rivers']))
)PY";

// Puts the lags of the cells in each upstream list beside the library's counts, for the script to
// count again. The sub-basin state of each river cell is read without a null check, so the chain
// must have run first.
std::string histogram_oracle_input(const RoutedCatchment& rc) {
  std::ostringstream j;
  j.precision(17);
  j << "{\"dt\": " << rc.set.calibration_time_step << ", \"rivers\": [";
  bool first = true;
  for (const NODE_2D_FD_BASIN* r : rc.set.river_nodes.in_use()) {
    const SUB_BASIN_NODE_STATE& s = *r->find_sub_basin_state();
    j << (first ? "" : ", ") << "{\"cell\": [" << r->index_i << ", " << r->index_j
      << "], \"lag\": " << r->real_values()[6] << ", \"steps\": " << r->integer_values()[1]
      << ", \"lists\": [";
    for (std::int32_t v = 0; v < s.nb_upstream_lists; ++v) {
      j << (v ? ", [" : "[");
      bool f = true;
      for (const NODE_2D_FD_BASIN* c : s.upstream_lists[static_cast<std::size_t>(v)].in_use()) {
        j << (f ? "" : ", ") << c->real_values()[6];
        f = false;
      }
      j << "]";
    }
    // A cell without ordinates gets an empty list_counts and a null local. The script demands that
    // null exactly when no listed cell falls in a later step than the river cell. The flag also
    // keeps the loop below away from list_hydrographs.
    const bool has = s.local_hydrograph && s.local_hydrograph->nb_ordinates > 0;
    j << "], \"list_counts\": [";
    for (std::size_t v = 0; has && v < static_cast<std::size_t>(s.nb_upstream_lists); ++v) {
      j << (v ? ", [" : "[");
      const std::vector<std::int32_t>& h = s.list_hydrographs[v].area_counts;
      for (std::size_t k = 0; k < h.size(); ++k) j << (k ? ", " : "") << h[k];
      j << "]";
    }
    j << "], \"local\": ";
    if (has) {
      j << "[";
      const std::vector<std::int32_t>& h = s.local_hydrograph->area_counts;
      for (std::size_t k = 0; k < h.size(); ++k) j << (k ? ", " : "") << h[k];
      j << "]";
    } else {
      j << "null";
    }
    j << "}";
    first = false;
  }
  j << "]}";
  return j.str();
}

// The local histogram of the cell plus those of the cells listed, each
// moved by its lag in steps less the cell's, summed here one by one.
std::vector<std::int32_t> shifted_sum(const NODE_2D_FD_BASIN& r,
                                      const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& listed) {
  const auto local = [](const NODE_2D_FD_BASIN& m) {
    const UNIT_HYDROGRAPH& u = *m.find_sub_basin_state()->local_hydrograph;
    return std::vector<std::int32_t>(u.area_counts.begin(), u.area_counts.begin() + u.nb_ordinates);
  };
  std::vector<std::int32_t> sum = local(r);
  const std::int32_t a = r.integer_values()[1];
  for (const NODE_2D_FD_BASIN* m : listed.in_use()) {
    const std::vector<std::int32_t> h = local(*m);
    // A listed cell must not lie in an earlier step than r, or the cast would turn the negative
    // difference into a huge shift. Steps 7 against 4 give 3: counts {1, 2} then go to places 3
    // and 4, and sum grows to at least 5.
    const auto shift = static_cast<std::size_t>(m->integer_values()[1] - a);
    if (sum.size() < shift + h.size()) sum.resize(shift + h.size(), 0);
    for (std::size_t k = 0; k < h.size(); ++k) sum[shift + k] += h[k];
  }
  return sum;
}

// Checks a finished chain: its files, the histograms of each river cell, then the lag map and the
// table. The ASSERT_ macros leave this function only, not the test that called it, and need it to
// return void.
void check_chain_products(const RoutedCatchment& rc) {
  const SUB_BASIN& s = rc.set;
  const DRAINAGE_BASIN& g = *rc.grid;
  for (const std::string& name :
       {g.file_name(".sub"), g.file_name("_encode.sub"), g.file_name(".reachs"),
        g.file_name(".sub_char_river.txt"), g.file_name(".sub_char_bv.txt"), g.file_name(".slope"),
        g.file_name(".avrg_caract"), g.file_name(".time"), g.file_name("_ctime.map"),
        g.file_name("_ctime.map.txt"), rc.dir / "out.ctime"}) {
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
  }
  ASSERT_GT(s.river_nodes.count, 5);
  // e_max rebuilds the longest duration, to be compared with concentration_time_max. The two
  // counters make sure the loop met cells with histograms and real shifts, as comparisons between
  // empty histograms would pass too.
  std::int64_t e_max = 0;
  std::int64_t with_hydrograph = 0;
  std::int64_t shifted = 0;  // upper cells with a histogram moved by a step or more
  for (const NODE_2D_FD_BASIN* r : s.river_nodes.in_use()) {
    SCOPED_TRACE(testing::Message() << "river cell (" << r->index_i << ", " << r->index_j << ")");
    const SUB_BASIN_NODE_STATE& st = *r->find_sub_basin_state();
    ASSERT_TRUE(st.local_hydrograph && st.upstream_hydrograph);
    if (st.local_hydrograph->nb_ordinates > 0) {
      ++with_hydrograph;
      e_max = std::max<std::int64_t>(e_max, r->integer_values()[3]);
      EXPECT_EQ(st.list_hydrographs.size(), static_cast<std::size_t>(st.nb_upstream_lists));
      // Integer value 3 is the length of the local histogram in time: 12 ordinates at a step of 10
      // make 120.
      EXPECT_EQ(r->integer_values()[3],
                st.local_hydrograph->nb_ordinates * s.calibration_time_step);
    }
    for (const NODE_2D_FD_BASIN* m : st.upstream_river_nodes->in_use()) {
      if (m->integer_values()[1] > r->integer_values()[1] &&
          m->find_sub_basin_state()->local_hydrograph->nb_ordinates > 0)
        ++shifted;
    }
    std::vector<std::int32_t> upstream = shifted_sum(*r, *st.upstream_river_nodes);
    const std::vector<std::int32_t>& got = st.upstream_hydrograph->area_counts;
    // Only the expected side is padded. Trailing zeros in the library's histogram are accepted,
    // while one that is too short still fails.
    upstream.resize(std::max(upstream.size(), got.size()), 0);
    EXPECT_EQ(got, upstream);
    EXPECT_DOUBLE_EQ(st.upstream_hydrograph->area_of_influence, st.upstream_area);
    // The list of the cell's own sub-basin is optional. Where there is one, its histogram must
    // exist and add up in the same way.
    if (st.own_sub_basin_river_nodes) {
      ASSERT_TRUE(st.own_sub_basin_hydrograph);
      std::vector<std::int32_t> own = shifted_sum(*r, *st.own_sub_basin_river_nodes);
      own.resize(std::max(own.size(), st.own_sub_basin_hydrograph->area_counts.size()), 0);
      EXPECT_EQ(st.own_sub_basin_hydrograph->area_counts, own);
    }
  }
  EXPECT_GT(with_hydrograph, 5);
  EXPECT_GT(shifted, 20);
  EXPECT_EQ(s.concentration_time_max, e_max);

  const std::string input = rc.dir / "histograms.json";
  test::write_file(input, histogram_oracle_input(rc));
  // The script counts cells by whole steps after the river cell. With a step of 2, a river cell of
  // lag 7 is in step 3 and a listed cell of lag 12.5 in step 6. That makes three ordinates, {1, 0,
  // 1}, the first 1 being the river cell itself.
  const ProgramResult r =
      test::run_tool({test::python, "-c", kHistogramOracle, input}, "python3-numpy");
  // A failed assert ends the script before its last print, so this text shows that it got through
  // and saw as many river cells as the set holds.
  EXPECT_EQ(r.output, "checked " + std::to_string(s.river_nodes.count) + "\n");

  EXPECT_EQ(rc.read_grid(g.file_name("_ctime.map")), rc.lag_grid(true));
  const std::string table = test::read_file(rc.dir / "out.ctime");
  EXPECT_EQ(static_cast<std::int32_t>(std::count(table.begin(), table.end(), '\n')),
            s.river_nodes.count + 1);
}

TEST(DerivationChain, RunsEndToEndWithoutLandUseByTheFroudeRelation) {
  // The short step of 2 spreads the lags over more steps, which the count of shifted cells in
  // check_chain_products depends on.
  RoutedCatchment rc(0, 1, 2, 0.0008);
  RecordingConsole console;
  ScopedConsole use(console);
  rc.set.compute_sub_basins(STATIONS{});
  EXPECT_FALSE(rc.set.has_landuse);
  check_chain_products(rc);
  EXPECT_NE(console.transcript().find(" Pluie utile max"), std::string::npos);
}

TEST(DerivationChain, RunsEndToEndWithALandUseGridByTheVelocityTables) {
  for (const std::int8_t method : {std::int8_t{2}, std::int8_t{3}}) {
    SCOPED_TRACE(testing::Message() << "method " << int{method});
    RoutedCatchment rc(0, method, 10, 0.0008);
    // The map must be in the input folder before the chain runs. has_landuse then turns true, and
    // the ".coeff" file is expected on top of the common products.
    rc.write_landuse_map();
    RecordingConsole console;
    ScopedConsole use(console);
    rc.set.compute_sub_basins(STATIONS{});
    EXPECT_TRUE(rc.set.has_landuse);
    EXPECT_TRUE(std::filesystem::exists(rc.grid->file_name(".coeff")));
    check_chain_products(rc);
  }
}

// Without a map the hillslope cells have no class areas, so their mean velocity under method 2 is
// 0 and the crossing time, a division by zero, is infinite. The chain must report this as an
// ArgumentError instead of finishing.
TEST(DerivationChain, HillslopeCellsWithoutLandUseStopTheTablesWithTheLibrarysError) {
  RoutedCatchment rc(42, 2, 60);
  RecordingConsole console;
  ScopedConsole use(console);
  try {
    rc.set.compute_sub_basins(STATIONS{});
    ADD_FAILURE() << "no error";
  } catch (const ArgumentError& e) {
    EXPECT_NE(std::string(e.what()).find("not a finite number"), std::string::npos) << e.what();
  }
  // The lags were stored as they came.
  EXPECT_TRUE(std::isinf(rc.set.basin_nodes.in_use().front()->real_values()[6]));
}

}  // namespace
}  // namespace vorozo
