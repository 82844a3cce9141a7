// Monitored-cell sets of the 2-D mesh built from a polyline's vertices and
// from a zone's polygons: the selection's edge cases as a table, the local
// set's codes and tolerances and their size checks, the set-up's windows
// and clock, and random polygons against shapely's inside test of the
// cell centres.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/fv2d/convergence_nodes_2d.hpp"
#include "model2d/convergence_sets_2d_fv.hpp"
#include "model2d/support/model_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using SetsCells = std::vector<std::pair<std::int32_t, std::int32_t>>;
using SetsRing = std::vector<std::array<double, 2>>;

// 10 x 8 cells of 2 m x 1 m from (10, 20), active inside a ring of
// inactive cells but (8, 6): the ring and (8, 6) have no node.
struct SetsGrid {
  // The grid covers x from 10 to 30 and y from 20 to 28. Expected cells and logged coordinates in
  // the tests below are worked out from these six numbers, so changing one moves them all.
  static constexpr std::int32_t nx = 10;
  static constexpr std::int32_t ny = 8;
  static constexpr double dx = 2.0;
  static constexpr double dy = 1.0;
  static constexpr double ox = 10.0;
  static constexpr double oy = 20.0;
  test::TempDir dir;
  QUOR_INTEGER_2D mask;
  MODEL_2D_FV model;
  SetsGrid() {
    HEADER_QUOR_GENERIC h;
    h.nbx = nx;
    h.nby = ny;
    h.dx = dx;
    h.dy = dy;
    h.origx = ox;
    h.origy = oy;
    mask.init_array(h);
    mask.allocate_data_array();
    for (std::int32_t j = 1; j <= ny; ++j) {
      for (std::int32_t i = 1; i <= nx; ++i) {
        // The condition on the next line groups as (ring or cell (8, 6)) ? 0 : 1, so both kinds of
        // cell get 0 and the other cells get 1.
        const bool ring = i == 1 || j == 1 || i == nx || j == ny;
        mask.value(i, j) = ring || (i == 8 && j == 6) ? 0 : 1;
      }
    }
    // The mask has to be complete here, since the nodes are built from it. The end time set next
    // is the span the set-up gives its windows, and the log must be open before a set-up for its
    // skipped cells to be recorded.
    test::build_model_2d_fv(model, mask);
    model.end_time = 250.0;
    model.logs[0].open_log_file(dir.file("run"), 0);
  }
  // Takes a fractional column, so a test can place a point within a cell: column i runs from x(i -
  // 0.5) to x(i + 0.5). For example x(3) is 15 and x(2.7) is 14.4, still in column 3 but left of
  // its centre.
  static double x(double i) { return ox + (i - 0.5) * dx; }  // centre of column i
  static double y(double j) { return oy + (j - 0.5) * dy; }
  // Closes the log before reading it, so that what was written is in the file. Call it after the
  // last set-up whose lines are wanted.
  std::string log() {
    model.logs[0].close_log_file();
    std::ifstream in(dir.file("run.log"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// Keeps the set's own order and its repeated nodes, so a comparison with a literal list checks
// both as well as the membership.
SetsCells sets_cells_of(const CONVERGENCE_NODES_2D& set) {
  SetsCells cells;
  for (const NODE_2D_FV* node : set.nodes) cells.emplace_back(node->index_i, node->index_j);
  return cells;
}

// Sets hold their source as a raw pointer, so a caller using the result as source_vector must keep
// the shared_ptr alive. With close false the chain stays open and its last vertex is not joined to
// the first.
std::shared_ptr<VECTOR> sets_polyline(const SetsRing& points, bool close) {
  auto v = std::make_shared<VECTOR>();
  v->init_vector();
  for (const auto& [x, y] : points) v->add_vertex_xyz_vector(x, y);
  if (close) v->close_vector();
  return v;
}

// A rectangle of corners (x1, y1) and (x2, y2), counter-clockwise.
SetsRing sets_box(double x1, double y1, double x2, double y2) {
  return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
}

// Works on its by-value copy, so the caller's ring keeps its direction and can be used both ways
// in one table.
SetsRing sets_reversed(SetsRing r) {
  std::reverse(r.begin(), r.end());
  return r;
}

// Each case gets a fresh grid, zone, set and log, so skipped cells logged by one case cannot be
// counted in another. The cells are compared in order, then the log is checked for the expected
// lines and for no others.
TEST(ConvergenceSets2D, ZoneSelectionEdgeCases) {
  using G = SetsGrid;
  struct Case {
    const char* name;
    std::vector<SetsRing> polygons;
    bool closed;
    // Cells in the order they are entered: polygon by polygon, and within one polygon row by row
    // from the bottom, left to right.
    SetsCells expected;
    std::vector<std::string> logged;  // cells skipped
  };
  // L-shaped (concave): columns 3-6 of row 3, then columns 3-4 of rows 4-5.
  const SetsRing ell = {{G::x(2.7), G::y(2.6)}, {G::x(6.3), G::y(2.6)}, {G::x(6.3), G::y(3.4)},
                        {G::x(4.3), G::y(3.4)}, {G::x(4.3), G::y(5.4)}, {G::x(2.7), G::y(5.4)}};
  // Row 3 is cut from column 2.7 to 6.3, which takes centres 3 to 6. Above y(3.4) the outline
  // narrows to 2.7 to 4.3, so rows 4 and 5 take only centres 3 and 4.
  const SetsCells ell_cells = {{3, 3}, {4, 3}, {5, 3}, {6, 3}, {3, 4}, {4, 4}, {3, 5}, {4, 5}};
  // A cell counts by its centre. Boxes spanning columns 2.6 to 4.4 and 3.6 to 5.4 both hold centre
  // 4, hence the repeated (4, 2). The box reaching past the grid runs from x = -5 to 39, yet only
  // columns 1 to 10 are visited, and the two end ones, on the ring, are logged. Rows 3.1 to 3.9
  // contain no centre line, so nothing is selected or logged.
  const std::vector<Case> cases = {
      // An open chain dipping onto the centre line of row 4 at the centre
      // of column 5 gives that row one crossing.
      {"a one-point row",
       {{{G::x(3), G::y(4.7)}, {G::x(5), G::y(4)}, {G::x(7), G::y(4.7)}}},
       false,
       {{5, 4}},
       {}},
      {"centres on the crossings are inside",
       {sets_box(G::x(4), G::y(2.6), G::x(6), G::y(3.4))},
       true,
       {{4, 3}, {5, 3}, {6, 3}},
       {}},
      {"a cell inside two polygons is entered twice",
       {sets_box(G::x(2.6), G::y(1.6), G::x(4.4), G::y(2.4)),
        sets_box(G::x(3.6), G::y(1.6), G::x(5.4), G::y(2.4))},
       true,
       {{3, 2}, {4, 2}, {4, 2}, {5, 2}},
       {}},
      {"crossings beyond the grid are clamped to columns 1 and nx",
       {sets_box(G::ox - 15.0, G::y(4.6), G::ox + G::nx * G::dx + 9.0, G::y(5.4))},
       true,
       {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}},
       {"cell (1, 5) inside polygon 1 has no node, skipped",
        "cell (10, 5) inside polygon 1 has no node, skipped"}},
      {"a polygon between two centre lines selects nothing",
       {sets_box(G::x(3), G::y(3.1), G::x(7), G::y(3.9))},
       true,
       {},
       {}},
      {"a zone without polygons selects nothing", {}, true, {}, {}},
      {"a concave polygon, counter-clockwise", {ell}, true, ell_cells, {}},
      {"the same polygon clockwise", {sets_reversed(ell)}, true, ell_cells, {}},
      {"a cell without a node is skipped",
       {sets_box(G::x(6.6), G::y(5.6), G::x(8.4), G::y(6.4)),
        sets_box(G::x(7.6), G::y(5.6), G::x(8.4), G::y(6.4))},
       true,
       {{7, 6}},
       {"cell (8, 6) inside polygon 1 has no node, skipped",
        "cell (8, 6) inside polygon 2 has no node, skipped"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetsGrid g;
    ZONE zone;
    for (const SetsRing& r : c.polygons) {
      // The list receives the only shared_ptr to the polygon, so the zone is what keeps it alive
      // through the set-up.
      zone.vectors.add_to_list_of_vector(sets_polyline(r, c.closed));
    }
    CONVERGENCE_NODES_GLOBAL_2D set;
    set.source_zone = &zone;
    set_up_convergence_nodes_global_2d(set, 5.0, 2, 1e-3, g.model);
    EXPECT_EQ(sets_cells_of(set), c.expected);
    EXPECT_EQ(set.nb_nodes, static_cast<std::int32_t>(c.expected.size()));
    EXPECT_EQ(set.histories.size(), c.expected.size());
    // A global set has one code for all its cells, so there is a single entry even when no cell
    // was selected.
    EXPECT_EQ(set.quantities, std::vector<std::int8_t>{2});
    const std::string log = g.log();
    std::size_t lines = 0;
    // Counts the log lines of the set-up, moving one character past each hit so the search
    // advances. The count catches unexpected lines, which the text searches after it would miss.
    for (std::size_t at = log.find("convergence set:"); at != std::string::npos;
         at = log.find("convergence set:", at + 1)) {
      ++lines;
    }
    EXPECT_EQ(lines, c.logged.size()) << log;
    for (const std::string& text : c.logged) EXPECT_NE(log.find(text), std::string::npos) << log;
  }
}

// One node is entered per vertex that lies on a node, so two vertices in the same cell give it
// twice. Column 3 spans x 14 to 16 and row 4 spans y 23 to 24, which holds both (14.6, 23.7) and
// (15.9, 23.05).
TEST(ConvergenceSets2D, PolylineVerticesInTheirOrder) {
  using G = SetsGrid;
  SetsGrid g;
  // Three vertices, the first two in cell (3, 4); then one off the grid, one
  // on a cell without a node and one near the far corner of cell (9, 7).
  auto polyline = sets_polyline({{G::x(3) - 0.4, G::y(4) + 0.2},
                                 {G::x(3) + 0.9, G::y(4) - 0.45},
                                 {G::x(6), G::y(2)},
                                 {G::ox - 1.0, G::y(3)},
                                 {G::x(8), G::y(6)},
                                 {G::x(9) + 0.99, G::y(7) + 0.49}},
                                false);
  CONVERGENCE_NODES_LOCAL_2D set;
  set.source_vector = polyline.get();
  // One entry per vertex, skipped ones included. 257 does not fit the set's 8-bit codes and is
  // expected back as its low byte: 257 - 256 = 1.
  const std::vector<std::int32_t> codes = {1, 2, 257, 1, 1, 2};
  const std::vector<double> tolerances = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
  set_up_convergence_nodes_local_2d(set, 7.5, codes, tolerances, 4, g.model);
  EXPECT_EQ(sets_cells_of(set), (SetsCells{{3, 4}, {3, 4}, {6, 2}, {9, 7}}));
  // Each node keeps its own vertex's entries.
  EXPECT_EQ(set.quantities, (std::vector<std::int8_t>{1, 2, 1, 2}));
  // Vertices 4 and 5 are skipped together with their 0.4 and 0.5, so the last node has the sixth
  // entry and not the fourth.
  EXPECT_EQ(set.tolerances, (std::vector<double>{0.1, 0.2, 0.3, 0.6}));
  EXPECT_EQ(set.node_converged, std::vector<bool>(4, false));
  EXPECT_EQ(set.mean_histories.size(), 4u);
  EXPECT_EQ(set.check_period, 4);
  EXPECT_EQ(set.stored_since_check, 0);
  const std::string log = g.log();
  EXPECT_NE(log.find("vertex 4 (9, 22.5) lies outside the grid, skipped"), std::string::npos)
      << log;
  EXPECT_NE(log.find("vertex 5 (25, 25.5) lies on cell (8, 6) without a node, skipped"),
            std::string::npos)
      << log;
  // Vertex 6 is at (27.99, 26.99), just short of the cell's corner (28, 27), and must still
  // resolve to (9, 7) without a log line.
  EXPECT_EQ(log.find("vertex 6"), std::string::npos) << log;
}

// For a zone the entries go by polygon, not by cell. The first box holds two cells, (2, 2) and (3,
// 2), which both take code 2 and tolerance 0.5; the second holds only (6, 7), which takes 1 and
// 0.25.
TEST(ConvergenceSets2D, LocalZoneTakesEachPolygonsEntries) {
  using G = SetsGrid;
  SetsGrid g;
  ZONE zone;
  zone.vectors.add_to_list_of_vector(
      sets_polyline(sets_box(G::x(1.6), G::y(1.6), G::x(3.4), G::y(2.4)), true));
  zone.vectors.add_to_list_of_vector(
      sets_polyline(sets_box(G::x(5.6), G::y(6.6), G::x(6.4), G::y(7.4)), true));
  CONVERGENCE_NODES_LOCAL_2D set;
  set.source_zone = &zone;
  // Put in place before the set-up, so that any message or question it raises is recorded here.
  RecordingConsole console;
  ScopedConsole scoped(console);
  set_up_convergence_nodes_local_2d(set, 3.0, std::vector<std::int32_t>{2, 1},
                                    std::vector<double>{0.5, 0.25}, 3, g.model);
  EXPECT_EQ(sets_cells_of(set), (SetsCells{{2, 2}, {3, 2}, {6, 7}}));
  EXPECT_EQ(set.quantities, (std::vector<std::int8_t>{2, 2, 1}));
  EXPECT_EQ(set.tolerances, (std::vector<double>{0.5, 0.5, 0.25}));
  // One entry per polygon: no question.
  EXPECT_EQ(console.answer_requests(), 0u);
  EXPECT_EQ(console.transcript(), "");
}

// The polyline has two vertices and the zone one polygon, and the arrays are measured against
// those numbers. A differing number of codes brings the message and a question; too few codes or
// tolerances is refused. Extra entries are therefore asked about but accepted, while a missing
// tolerance alone is refused without a question.
TEST(ConvergenceSets2D, LocalArraysOfAnotherSize) {
  using G = SetsGrid;
  // The polyline cases expect this same text, although it ends in "(zone)".
  const std::string message =
      "Non consistence dans l initialisation des noeuds de convergence locale (zone)";
  SetsGrid g;
  auto polyline = sets_polyline({{G::x(2), G::y(2)}, {G::x(4), G::y(3)}}, false);
  ZONE zone;
  zone.vectors.add_to_list_of_vector(
      sets_polyline(sets_box(G::x(1.6), G::y(1.6), G::x(2.4), G::y(2.4)), true));
  struct Case {
    const char* name;
    bool from_zone;
    std::vector<std::int32_t> codes;
    std::vector<double> tolerances;
    bool asks;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"polyline, one code more", false, {1, 1, 1}, {1, 1, 1}, true, false},
      {"polyline, one code less", false, {1}, {1, 1}, true, true},
      {"polyline, one tolerance less", false, {1, 1}, {1}, false, true},
      {"zone, an entry per cell rather than per polygon", true, {1, 2, 2}, {1, 1, 1}, true, false},
      {"zone, no entry", true, {}, {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingConsole console;
    ScopedConsole scoped(console);
    CONVERGENCE_NODES_LOCAL_2D set;
    if (c.from_zone) {
      set.source_zone = &zone;
    } else {
      set.source_vector = polyline.get();
    }
    // A set built before, which a refused call must leave as it is.
    set.nodes = {g.model.all_nodes[0]};
    set.nb_nodes = 1;
    if (c.refused) {
      // Refusals are tested on the node-building functions themselves, the accepted cases through
      // the whole set-up.
      if (c.from_zone) {
        EXPECT_THROW(nodes_from_zone_convergence_local_2d(set, c.codes, c.tolerances, 2, g.model),
                     ArgumentError);
      } else {
        EXPECT_THROW(nodes_from_vector_convergence_local_2d(set, c.codes, c.tolerances, 2, g.model),
                     ArgumentError);
      }
      EXPECT_EQ(set.nb_nodes, 1);
      EXPECT_EQ(set.nodes.size(), 1u);
    } else {
      set_up_convergence_nodes_local_2d(set, 1.0, c.codes, c.tolerances, 2, g.model);
      // The zone's box holds the single centre (2, 2), and each of the two polyline vertices lies
      // on a node. The surplus entries add no cells.
      EXPECT_EQ(set.nb_nodes, c.from_zone ? 1 : 2);
    }
    // Compared as booleans, so the message must be absent where no question is expected, as well
    // as present where one is.
    EXPECT_EQ(console.transcript().find(message) != std::string::npos, c.asks)
        << console.transcript();
    EXPECT_EQ(console.answer_requests() >= 1, c.asks);
  }
}

// The steps build on each other: a first set-up from a zone, then values stored and state altered,
// then a set-up with both sources, and last one with the polyline alone. Each later step is
// checked against what the one before it left.
TEST(ConvergenceSets2D, SetUpRestartsWindowsAndClock) {
  using G = SetsGrid;
  SetsGrid g;
  ZONE zone;
  zone.vectors.add_to_list_of_vector(
      sets_polyline(sets_box(G::x(1.6), G::y(1.6), G::x(4.4), G::y(2.4)), true));
  auto polyline = sets_polyline({{G::x(9), G::y(7)}}, false);
  CONVERGENCE_NODES_GLOBAL_2D set;
  set.source_zone = &zone;
  // Starts at a value other than the expected -1, so the check below shows that the global set-up
  // itself changed it.
  g.model.stop_tolerance = 1e-10;
  set_up_convergence_nodes_global_2d(set, 12.5, 1, 2e-4, g.model);
  ASSERT_EQ(set.nb_nodes, 3);
  EXPECT_EQ(set.check_interval, 12.5);
  // The first check falls one interval after time 0.
  EXPECT_EQ(set.next_check_time, 12.5);
  EXPECT_EQ(set.tolerance, 2e-4);
  EXPECT_FALSE(set.converged);
  EXPECT_EQ(g.model.stop_tolerance, -1.0);
  // The windows span the model's end time, 250, and begin with one entry. The history of the mean
  // change is started in the same way as those of the cells.
  for (const STACK* h : {&set.histories[0], &set.histories[2], &set.mean_change_history}) {
    EXPECT_TRUE(h->span_mode());
    EXPECT_EQ(h->span(), 250.0);
    EXPECT_EQ(h->step(), 0.0);
    EXPECT_EQ(h->count(), 1);
  }
  // The first store at time 0 takes the place of the window's start.
  set.store_values_convergence_nodes_2d(0.0);
  set.store_values_convergence_nodes_2d(1.0);
  EXPECT_EQ(set.histories[1].count(), 2);
  // Leaves marks of a finished run in the set, so that the resets checked below cannot pass merely
  // because nothing had changed.
  set.converged = true;
  set.mean_change_history.push_stack(0.5, 1.0);

  // Both sources: the console says so, the cells stay, their windows and
  // the clock start again.
  set.source_vector = polyline.get();
  RecordingConsole console;
  ScopedConsole scoped(console);
  set_up_convergence_nodes_global_2d(set, 4.0, 2, 1.0, g.model);
  EXPECT_NE(console.transcript().find(
                "double source pour l initialisation de noeuds de convergence globale"),
            std::string::npos);
  EXPECT_EQ(sets_cells_of(set), (SetsCells{{2, 2}, {3, 2}, {4, 2}}));
  // The call passed code 2, but with both sources present the cells are not rebuilt and keep code
  // 1 from the first set-up. The interval is taken all the same: the next check is at 4.
  EXPECT_EQ(set.quantities, std::vector<std::int8_t>{1});
  ASSERT_EQ(set.histories.size(), 3u);
  EXPECT_EQ(set.histories[1].count(), 1);
  EXPECT_EQ(set.next_check_time, 4.0);
  EXPECT_FALSE(set.converged);

  // The polyline alone rebuilds the cells and the mean history.
  set.source_zone = nullptr;
  set_up_convergence_nodes_global_2d(set, 4.0, 2, 1.0, g.model);
  EXPECT_EQ(sets_cells_of(set), (SetsCells{{9, 7}}));
  EXPECT_EQ(set.quantities, std::vector<std::int8_t>{2});
  EXPECT_EQ(set.mean_change_history.count(), 1);
  EXPECT_EQ(set.histories.size(), 1u);
}

// ---- Against shapely ---------------------------------------------------------------

// A simple polygon around (cx, cy): vertices at jittered angles and random
// radii (concave as a rule), clockwise or not.
SetsRing sets_random_star(std::mt19937& rng, double cx, double cy, double radius, bool clockwise) {
  std::uniform_int_distribution<int> count(3, 30);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int n = count(rng);
  SetsRing ring;
  for (int k = 0; k < n; ++k) {
    // The jitter stays below 0.4 of a step, so the angles increase strictly and the outline cannot
    // cross itself. Neighbouring vertices are at most 1.4 / n of a turn apart; for n = 3 that is
    // 0.47, under half a turn, so the centre stays inside.
    const double a = 2.0 * std::numbers::pi * (k + 0.4 * unit(rng)) / n;
    // At least 0.15 of the radius, so no vertex falls on the centre.
    const double r = radius * (0.15 + 0.85 * unit(rng));
    ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  if (clockwise) std::reverse(ring.begin(), ring.end());
  return ring;
}

// Finds the nearest point of each edge by projecting onto its line and clamping the parameter to
// the edge's ends; the modulo adds the edge from the last vertex back to the first. Consecutive
// vertices must differ, since the squared edge length is the divisor.
double sets_distance_to_outline(const SetsRing& ring, double px, double py) {
  double best = 1e300;
  for (std::size_t k = 0; k < ring.size(); ++k) {
    const auto& a = ring[k];
    const auto& b = ring[(k + 1) % ring.size()];
    const double ux = b[0] - a[0], uy = b[1] - a[1];
    const double t =
        std::clamp(((px - a[0]) * ux + (py - a[1]) * uy) / (ux * ux + uy * uy), 0.0, 1.0);
    best = std::min(best, std::hypot(a[0] + t * ux - px, a[1] + t * uy - py));
  }
  return best;
}

// Builds a set from each random polygon and writes the same polygon as one line of a request file.
// The script then runs once for all of them, and its answers are matched to the sets by line
// number.
TEST(ConvergenceSets2D, ZoneCellsAreThoseWhoseCentresShapelyFindsInside) {
  // A grid of its own: 41 x 33 cells of 1.5 m x 0.75 m, active inside a
  // ring of cells without nodes.
  const std::int32_t nx = 41, ny = 33;
  const double dx = 1.5, dy = 0.75, ox = -12.0, oy = 7.0;
  HEADER_QUOR_GENERIC h;
  h.nbx = nx;
  h.nby = ny;
  h.dx = dx;
  h.dy = dy;
  h.origx = ox;
  h.origy = oy;
  QUOR_INTEGER_2D mask;
  mask.init_array(h);
  mask.allocate_data_array();
  for (std::int32_t j = 1; j <= ny; ++j) {
    for (std::int32_t i = 1; i <= nx; ++i) {
      mask.value(i, j) = i == 1 || j == 1 || i == nx || j == ny ? 0 : 1;
    }
  }
  MODEL_2D_FV model;
  test::build_model_2d_fv(model, mask);
  model.end_time = 10.0;

  // The fixed seed repeats the same polygons from run to run. The standard fixes the engine's
  // sequence but not the distributions' results, so another standard library may draw other
  // polygons.
  std::mt19937 rng(20261219);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  test::TempDir dir;
  std::ostringstream requests;
  // 17 significant digits carry a double through text unchanged, so the script works on exactly
  // the vertices used here.
  requests.precision(17);
  std::vector<SetsCells> found;
  const int polygons = 40;
  while (static_cast<int>(found.size()) < polygons) {
    // Centres within the grid, some polygons reaching beyond it.
    const double cx = ox + nx * dx * unit(rng);
    const double cy = oy + ny * dy * unit(rng);
    const double radius = (1.0 + 25.0 * unit(rng)) * dx;
    // The direction follows the number of polygons accepted so far, so odd indices are clockwise,
    // as the failure message below assumes. A rejected draw is repeated with the same direction.
    const SetsRing ring = sets_random_star(rng, cx, cy, radius, found.size() % 2 == 1);
    bool clear = true;
    for (std::int32_t j = 1; j <= ny && clear; ++j) {
      for (std::int32_t i = 1; i <= nx && clear; ++i) {
        // A centre on the outline, or within rounding of it, could be judged differently by the
        // two sides, so polygons passing within 1e-6 of any cell centre are not used.
        clear = sets_distance_to_outline(ring, ox + (i - 0.5) * dx, oy + (j - 0.5) * dy) > 1e-6;
      }
    }
    // Drawn again before anything is recorded, which keeps the found sets and the request lines in
    // step.
    if (!clear) continue;
    ZONE zone;
    zone.vectors.add_to_list_of_vector(sets_polyline(ring, true));
    CONVERGENCE_NODES_GLOBAL_2D set;
    set.source_zone = &zone;
    set_up_convergence_nodes_global_2d(set, 1.0, 1, 1.0, model);
    found.push_back(sets_cells_of(set));
    requests << nx << ' ' << ny << ' ' << ox << ' ' << oy << ' ' << dx << ' ' << dy << ' '
             << ring.size();
    for (const auto& [x, y] : ring) requests << ' ' << x << ' ' << y;
    requests << '\n';
  }
  test::write_file(dir / "requests.txt", requests.str());
  test::run_tool({test::python, std::string(VOROZO_TEST_DATA) + "/convergence_cells_shapely.py",
                  dir / "requests.txt", dir / "answers.txt"},
                 "python3-shapely");
  std::istringstream answers(test::read_file(dir / "answers.txt"));
  std::string line;
  std::size_t p = 0;
  std::size_t selected = 0;
  while (std::getline(answers, line)) {
    // Guards the indexing below if there are more answer lines than polygons. A polygon holding no
    // centre still needs its own, empty line, or the later answers would be matched to the wrong
    // sets.
    ASSERT_LT(p, found.size());
    std::istringstream words(line);
    SetsCells inside;
    std::int32_t i = 0, j = 0;
    while (words >> i >> j) {
      // Ring cells have no node and so cannot be in a set, even when their centre is inside the
      // polygon.
      if (i > 1 && j > 1 && i < nx && j < ny) inside.emplace_back(i, j);
    }
    // Row by row from the bottom, left to right, each cell once.
    EXPECT_EQ(found[p], inside) << "polygon " << p << (p % 2 == 1 ? " (clockwise)" : "");
    selected += inside.size();
    ++p;
  }
  // Too few answers would end the loop early without a failure; this check catches that.
  EXPECT_EQ(p, found.size());
  // The polygons select cells, not only empty sets.
  EXPECT_GT(selected, 2000u);
}

}  // namespace
}  // namespace vorozo
