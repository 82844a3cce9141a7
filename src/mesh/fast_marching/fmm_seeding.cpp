// Seeding the fast march and the initial values next to a front.
#include <cmath>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/grid.hpp"
#include "geometry/geometry_lists.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/fast_marching/fast_marching.hpp"
#include "mesh/fast_marching/fmm_cells.hpp"

namespace vorozo {

// Puts the first node_count nodes of list 1 back to no value, open and unmarked, and empties the
// band through its count. Speeds, crossings and carried values keep what they held.
void FAST_MARCHING::reset_fmm() {
  DYNAMIC_LIST_OF_FMM_NODE& all = node_list(1);
  for (std::int32_t k = 1; k <= node_count; ++k) {
    FMM_NODE* n = all(k);
    n->T() = fmm_no_value;
    n->open = true;
    n->marked = false;
  }
  narrow_band(1).count = 0;
}

// Takes the arrivals already stored in the nodes as the seeds. Unlike reset_fmm it leaves T alone
// and clears just the flags and the band, so T has to be filled in before the call.
void FAST_MARCHING::seed_fmm_from_known_values() {
  DYNAMIC_LIST_OF_FMM_NODE& all = node_list(1);
  for (std::int32_t k = 1; k <= node_count; ++k) {
    all(k)->open = true;
    all(k)->marked = false;
  }
  narrow_band(1).count = 0;
  for (std::int32_t k = 1; k <= node_count; ++k) {
    FMM_NODE* n = all(k);
    // The test is on the size of T, so values on the negative side of a front seed too. A NaN
    // compares false and leaves its node open and out of the band.
    if (std::abs(n->T()) < fmm_no_crossing) {
      n->open = false;
      push_band_fmm(n, 1);
    }
  }
}

void FAST_MARCHING::seed_fmm_from_node(FMM_NODE& node) {
  // Refused before reset_fmm, so that a wrong node leaves the current march untouched.
  if (node.solver() != this) {
    throw ArgumentError("seed_fmm_from_node: the node belongs to another solver");
  }
  reset_fmm();
  // T is set before the push because the band orders its members by |T|.
  node.T() = 0.0;
  push_band_fmm(&node, 1);
  node.open = false;
}

// Starts the march at T = 0 from the nodes listed under code, and optionally loads their carried
// values. The checks on values come before anything is reset, so a refused call changes no node.
void FAST_MARCHING::seed_fmm_from_code(std::int32_t code, const QUOR_REAL_2D* values) {
  if (values != nullptr) {
    if (nb_node_values < 6) {
      throw ArgumentError(
          "seed_fmm_from_code: carried values need a solver made with the carried value");
    }
    if (values->nbx < nx || values->nby < ny || values->values.size() < values->cell_count()) {
      throw ArgumentError("seed_fmm_from_code: the values array does not cover the grid of " +
                          std::to_string(nx) + " x " + std::to_string(ny) + " cells");
    }
  }
  // With linked cells the seeding is handed over here, and neither reset_fmm nor the node lists
  // below are used.
  if (cells_ && cells_->linked) {
    seed_cells_from_code(code);
    return;
  }
  reset_fmm();
  // A code without a list is no error: the nodes stay reset and the band stays empty.
  if (!has_node_list(code)) return;
  DYNAMIC_LIST_OF_FMM_NODE& seeds = node_list(code);
  for (std::int32_t k = 1; k <= seeds.count; ++k) {
    seeds(k)->T() = 0.0;
    seeds(k)->open = false;
  }
  if (values != nullptr) {
    for (std::int32_t k = 1; k <= seeds.count; ++k) {
      FMM_NODE* n = seeds(k);
      // A node holding fewer values than max_values is passed over, and it still seeds the march.
      if (n->nb_values() >= FMM_NODE::max_values) {
        n->carried() = values->value(n->index_i, n->index_j);
      }
    }
  }
  for (std::int32_t k = 1; k <= seeds.count; ++k) push_band_fmm(seeds(k), 1);
}

// Accepts the node found at each (x, y) pair as a seed, and for the second order also gives the
// nodes around it exact arrivals.
void FAST_MARCHING::seed_fmm_from_points(std::span<const double> points) {
  if (points.size() % 2 != 0) {
    throw ArgumentError("seed_fmm_from_points: points come as (x, y) pairs, got " +
                        std::to_string(points.size()) + " coordinates");
  }
  if (cells_ && cells_->linked) {
    seed_cells_from_points(points);
    return;
  }
  reset_fmm();
  // Seeds start just below 0, accepted; a node found by several points is
  // pushed once per point.
  for (std::size_t p = 0; p + 1 < points.size(); p += 2) {
    // A point for which node_at_xy gives a number below 1 is skipped, here and in the push loop
    // below.
    if (const std::int32_t n = node_at_xy(points[p], points[p + 1]); n >= 1) {
      node(n).open = false;
      node(n).T() = -0.001;
    }
  }
  for (std::size_t p = 0; p + 1 < points.size(); p += 2) {
    if (const std::int32_t n = node_at_xy(points[p], points[p + 1]); n >= 1) {
      push_band_fmm(&node(n), 1);
    }
  }
  if (update_order == 2) seed_exact_around_points(points);
}

// Works point by point: a breadth-first walk over the links collects the nearby nodes, then each
// takes its distance times F. The nodes' speeds must be set, their marks clear and the points' own
// nodes already at -0.001, as seed_fmm_from_points leaves them.
void FAST_MARCHING::seed_exact_around_points(std::span<const double> points) {
  // Next to a point the arrival is a cone the one-sided differences of the
  // second order miss by far, and what they miss there spreads over the
  // whole march: the nodes within two cells of a point, reached through
  // their links, take their distance to it, accepted.
  constexpr std::int32_t kReach = 2;
  std::vector<FMM_NODE*> work;
  std::vector<FMM_NODE*> exact;
  for (std::size_t p = 0; p + 1 < points.size(); p += 2) {
    const std::int32_t number = node_at_xy(points[p], points[p + 1]);
    if (number < 1) continue;
    FMM_NODE& seed = node(number);
    work.assign(1, &seed);
    seed.marked = true;
    // Walked by index because work grows inside the loop, which would invalidate iterators. The
    // mark keeps a node from being listed twice for one point.
    for (std::size_t taken = 0; taken < work.size(); ++taken) {
      for (int l = 0; l < 4; ++l) {
        FMM_NODE* other = work[taken]->link(l);
        // The box is centred on the seed's node, not on the point: for index_i 10 the nodes 8 to
        // 12 are taken and 13 is refused.
        if (other == nullptr || other->marked || std::abs(other->index_i - seed.index_i) > kReach ||
            std::abs(other->index_j - seed.index_j) > kReach) {
          continue;
        }
        other->marked = true;
        work.push_back(other);
      }
    }
    for (FMM_NODE* n : work) {
      // Cleared before any skip, so that the walk for the next point can pass through these nodes
      // again.
      n->marked = false;
      if (n->T() == -0.001 && !n->open) continue;  // a seed's own node
      // F multiplies the distance, as in the update rules: an offset of (0.3, 0.4) with F = 2
      // gives an arrival of 1.
      const double t =
          std::hypot(n->position.x - points[p], n->position.y - points[p + 1]) * n->F();
      // Where the boxes of two points overlap the smaller arrival stays: 3 from one point, then 2
      // from another, leaves 2. The node joins exact just once, while it is still open.
      if (n->open || t < n->T()) {
        if (n->open) exact.push_back(n);
        n->T() = t;
        n->open = false;
      }
    }
  }
  // Pushed after the last point, when later points can no longer lower a value already in the
  // band.
  for (FMM_NODE* n : exact) push_band_fmm(n, 1);
}

// Seeds from the used polylines of the zones: their crossings with the grid lines are marked on
// the nodes, turned into distances, and the nodes that got a value enter the band. The order
// matters, since each step reads what the one before it wrote.
void FAST_MARCHING::seed_fmm_from_vectors(ZONES& zones) {
  reset_fmm();
  for (const auto& zone : zones.zones) {
    if (!zone) continue;
    for (const auto& polyline : zone->vectors) {
      if (polyline && polyline->used) mark_vector_crossings_fmm(*polyline);
    }
  }
  init_distances_fmm();
  // Trial seeds: in the band from the start, so that a neighbour's update
  // keeps the smaller value and resifts instead of pushing them again.
  DYNAMIC_LIST_OF_FMM_NODE& all = node_list(1);
  for (std::int32_t k = 1; k <= node_count; ++k) {
    FMM_NODE* n = all(k);
    // An exact comparison works here because reset_fmm assigned this same constant.
    if (n->T() != fmm_no_value) {
      push_band_fmm(n, 1);
      n->marked = true;
    }
  }
}

void FAST_MARCHING::init_distances_fmm() {
  DYNAMIC_LIST_OF_FMM_NODE& all = node_list(1);
  for (std::int32_t k = 1; k <= all.count; ++k) all(k)->distance_from_crossings_fmm_node();
}

void FAST_MARCHING::find_level_crossings_fmm(double L) {
  DYNAMIC_LIST_OF_FMM_NODE& all = node_list(1);
  for (std::int32_t k = 1; k <= all.count; ++k) all(k)->find_crossings_fmm_node(L);
}

void FAST_MARCHING::set_speeds_fmm(double p, std::int32_t mode) {
  DYNAMIC_LIST_OF_FMM_NODE& all = node_list(1);
  for (std::int32_t k = 1; k <= all.count; ++k) all(k)->set_speed_fmm_node(p, mode);
}

// Cuts the polyline by the grid lines, then stores each crossing on a node as its offset from the
// node's centre, together with the position of the source segment. A later crossing on the same
// link overwrites an earlier one.
void FAST_MARCHING::mark_vector_crossings_fmm(VECTOR& polyline) {
  const std::unique_ptr<VECTOR> cut =
      polyline.cut_by_grid_vector(get_header_mesh(), row_crossings, column_crossings, false, false);
  // The source segments by number: a crossing's twin in the cut vector
  // numbers the segment it was found on.
  std::vector<const SEGMENT_PTR*> source;
  source.reserve(static_cast<std::size_t>(polyline.nb_vertices()));
  {
    const SEGMENT_PTR* s = polyline.first();
    // Bounded by the vertex count as well as by a null link, so a ring of segments ends too.
    for (std::int32_t k = 0; s != nullptr && k < polyline.nb_vertices(); ++k, s = s->next) {
      source.push_back(s);
    }
  }
  auto source_position = [&source](const SEGMENT_PTR* crossing) {
    const SEGMENT_PTR* twin = crossing->twin();
    // alt_index counts from 1. A crossing without a twin, or with a number outside the source,
    // gets position 0.
    if (twin == nullptr || twin->alt_index < 1 ||
        static_cast<std::size_t>(twin->alt_index) > source.size()) {
      return 0.0;
    }
    return source[static_cast<std::size_t>(twin->alt_index - 1)]->position;
  };
  // Only crossings strictly inside the grid along their line count; each
  // goes to the node whose centre lies just before it.
  auto mark = [&](const VECTOR& line, bool row, std::int32_t fixed) {
    const double x0 = row ? origin.x : origin.y;
    const double h = row ? dx : dy;
    const std::int32_t n = row ? nx : ny;
    const SEGMENT_PTR* s = line.first();
    for (std::int32_t v = 0; s != nullptr && v < line.nb_vertices(); ++v, s = s->next) {
      const double x = row ? s->vertex->x : s->vertex->y;
      std::int32_t c = cell_index(x, x0, h);
      // With n = 10, crossings in cells 2 to 9 are kept. The step back below can then reach cell
      // 1, which still exists.
      if (c <= 1 || c >= n) continue;
      double centre = cell_centre(c, x0, h);
      // With h = 10, a crossing at 23 in the cell centred at 25 moves to the cell centred at 15
      // and stores 8, while one at 27 stays and stores 2. A crossing short of the centre by no
      // more than the tolerance also stays, with a tiny negative offset.
      if (centre - x > kGridTolerance) {
        --c;
        centre -= h;
      }
      const std::int32_t number = row ? node_at_ij(c, fixed) : node_at_ij(fixed, c);
      if (number < 1) continue;
      FMM_NODE& crossed = node(number);
      (row ? crossed.east_crossing() : crossed.north_crossing()) = x - centre;
      crossed.set_solver_word(source_position(s));
    }
  };
  // Entry j - 1 holds row j; the size test covers a cut that filled fewer rows than the grid has.
  for (std::int32_t j = 1; j <= ny && static_cast<std::size_t>(j) <= row_crossings.size(); ++j) {
    mark(row_crossings[static_cast<std::size_t>(j - 1)], true, j);
  }
  for (std::int32_t i = 1; i <= nx && static_cast<std::size_t>(i) <= column_crossings.size(); ++i) {
    mark(column_crossings[static_cast<std::size_t>(i - 1)], false, i);
  }
}

}  // namespace vorozo
