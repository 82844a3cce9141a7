// The solver on cells, its nodes without records.
//
// A record is 128 bytes, and a solver of n cells would make n of them
// before its first update: on a large grid most of the time of a march
// from a point went into writing them. Without records a node is an
// arrival value, a byte of flags and a heap position, by cell, its links
// those of its cell, and the march reads 16 bytes a cell. The seedings, the
// march and the outputs on cells are those on the records step for step
// (the same rules, heap moves and ties), so that the records made when
// asked for are those the same calls would have left, to the bit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "core/grid.hpp"
#include "mesh/cell_numbers.hpp"
#include "mesh/fast_marching/fast_marching.hpp"
#include "mesh/fast_marching/fmm_cells.hpp"
#include "mesh/fast_marching/fmm_rules.hpp"

namespace vorozo {

namespace fmm_cells {

Cells::Cells(std::int32_t nx_, std::int32_t ny_, std::int32_t active_)
    : nx(std::max(nx_, 0)), ny(std::max(ny_, 0)), active(active_), band({nullptr}, 0) {}

void CellsDelete::operator()(Cells* cells) const noexcept {
  delete cells;
}

void Cells::reset() noexcept {
  const std::size_t n = size();
  if (!t_clear) {
    for (std::size_t c = 0; c < n; ++c) T[c] = fmm_no_value;
  }
  t_clear = true;
  // The nodes still in the band keep their last positions.
  for (std::int32_t k = 1; k <= band.count(); ++k) {
    const BandEntry& e = band(k);
    if ((flags[e.cell] & kSlot) != 0) {
      heap[e.cell] = slot_position[static_cast<std::size_t>(e.node)];
      flags[e.cell] = static_cast<std::uint8_t>(flags[e.cell] & ~kSlot);
    }
  }
  free_slots.clear();
  slot_position.clear();
  slot_entries.clear();
  band.positions_.at = nullptr;
  const auto f = flags;
  for (std::size_t c = 0; c < n; ++c) {
    f[c] = (f[c] & kNode) != 0 ? static_cast<std::uint8_t>((f[c] & kPositive) | kNode | kOpen) : 0;
  }
  band.clear();
}

namespace {

// The nodes as the update rules see them: a cell (from 0, row-major, with
// its column i and row j from 0), -1 for none; F 1 and no crossings, as
// every node has them until its records are made.
struct CellView {
  struct Ref {
    std::int32_t cell = -1;
    std::int32_t i = 0;
    std::int32_t j = 0;
  };
  std::int32_t nx;
  std::int32_t ny;
  CellField<std::uint8_t, &CellNode::flags> flags;
  CellField<double, &CellNode::T> values;

  // Called four times per update and four updates per accepted node: kept
  // in the march's loop whatever the compiler's estimate.
  __attribute__((always_inline)) Ref link(Ref r, int l) const noexcept {
    switch (l) {
      case fmm_west:
        return r.i == 0 ? Ref{} : Ref{r.cell - 1, r.i - 1, r.j};
      case fmm_east:
        return r.i + 1 == nx ? Ref{} : Ref{r.cell + 1, r.i + 1, r.j};
      case fmm_north:
        return r.j + 1 == ny ? Ref{} : Ref{r.cell + nx, r.i, r.j + 1};
      default:
        return r.j == 0 ? Ref{} : Ref{r.cell - nx, r.i, r.j - 1};
    }
  }
  bool accepted(Ref r) const noexcept {
    return r.cell >= 0 && (flags[r.cell] & (kNode | kOpen)) == kNode;
  }
  double T(Ref r) const noexcept { return values[r.cell]; }
  static double F(Ref) noexcept { return 1.0; }
  bool positive(Ref r) const noexcept { return (flags[r.cell] & kPositive) != 0; }
  static double north_crossing(Ref) noexcept { return fmm_no_crossing; }
  static double east_crossing(Ref) noexcept { return fmm_no_crossing; }
};

}  // namespace
}  // namespace fmm_cells

using fmm_cells::kInBand;
using fmm_cells::kNode;
using fmm_cells::kOpen;
using fmm_cells::kPositive;

void FAST_MARCHING::link_cells() {
  fmm_cells::Cells& s = *cells_;
  std::int32_t* numbers = numbers_in_place(node_numbers);
  const std::int8_t* mask = active_mask.data();
  const auto n = s.size();
  const auto w = static_cast<std::size_t>(s.nx);
  // Numbers run column by column, as the records take them; they are
  // written row by row, each column's next number from the counts of the
  // columns before it.
  std::vector<std::int32_t> next(w, 0);
  for (std::size_t c = 0; c < n; ++c) next[c % w] += mask[c] != 0 ? 1 : 0;
  std::int32_t first = 1;
  for (std::int32_t& column : next) {
    const std::int32_t count = column;
    column = first;
    first += count;
  }
  // Heap positions 0, as the system's pages come.
  s.nodes = fmm_cells::Pages<fmm_cells::CellNode>(n);
  s.T.at = s.flags.at = s.heap.at = s.nodes.get();
  const auto T = s.T;
  const auto flags = s.flags;
  for (std::size_t row = 0; row < n; row += w) {
    for (std::size_t i = 0; i < w; ++i) {
      const std::size_t c = row + i;
      const std::int8_t code = mask[c];
      // As init_fmm_node leaves a node: T -99999, not open, out of the band.
      T[c] = fmm_no_value;
      if (code != 0) {
        numbers[c] = next[i]++;
        flags[c] = static_cast<std::uint8_t>(kNode | (code > 0 ? kPositive : 0));
      } else {
        numbers[c] = 0;
        flags[c] = 0;
      }
    }
  }
  s.linked = true;
  s.t_clear = true;
}

void FAST_MARCHING::seed_cells_from_points(std::span<const double> points) {
  fmm_cells::Cells& s = *cells_;
  s.reset();
  const auto T = s.T;
  const auto flags = s.flags;
  const auto cell_at = [&](std::size_t p) -> std::int32_t {
    const std::int32_t i = cell_index(points[p], origin.x, dx);
    const std::int32_t j = cell_index(points[p + 1], origin.y, dy);
    if (i < 1 || j < 1 || i > s.nx || j > s.ny) return -1;
    const std::int32_t c = (j - 1) * s.nx + (i - 1);
    return (flags[c] & kNode) != 0 ? c : -1;
  };
  for (std::size_t p = 0; p + 1 < points.size(); p += 2) {
    if (const std::int32_t c = cell_at(p); c >= 0) {
      flags[c] = static_cast<std::uint8_t>(flags[c] & ~kOpen);
      T[c] = -0.001;
      s.t_clear = false;
    }
  }
  for (std::size_t p = 0; p + 1 < points.size(); p += 2) {
    if (const std::int32_t c = cell_at(p); c >= 0) s.push(c, std::abs(T[c]));
  }
  if (update_order != 2) return;

  // As seed_exact_around_points on the records: the nodes within two cells
  // of each point reached through the links, breadth first in the links'
  // order, the band flag their visit mark.
  constexpr std::int32_t kReach = 2;
  std::vector<std::int32_t> work;
  std::vector<std::int32_t> exact;
  for (std::size_t p = 0; p + 1 < points.size(); p += 2) {
    const std::int32_t seed = cell_at(p);
    if (seed < 0) continue;
    const std::int32_t si = seed % s.nx;
    const std::int32_t sj = seed / s.nx;
    work.assign(1, seed);
    flags[seed] = static_cast<std::uint8_t>(flags[seed] | kInBand);
    for (std::size_t taken = 0; taken < work.size(); ++taken) {
      const std::int32_t c = work[taken];
      const std::int32_t ci = c % s.nx;
      const std::int32_t cj = c / s.nx;
      for (int l = 0; l < 4; ++l) {
        std::int32_t oi = ci;
        std::int32_t oj = cj;
        switch (l) {
          case fmm_west:
            --oi;
            break;
          case fmm_east:
            ++oi;
            break;
          case fmm_north:
            ++oj;
            break;
          default:
            --oj;
        }
        if (oi < 0 || oj < 0 || oi >= s.nx || oj >= s.ny) continue;
        const std::int32_t o = oj * s.nx + oi;
        if ((flags[o] & (kNode | kInBand)) != kNode || std::abs(oi - si) > kReach ||
            std::abs(oj - sj) > kReach) {
          continue;
        }
        flags[o] = static_cast<std::uint8_t>(flags[o] | kInBand);
        work.push_back(o);
      }
    }
    for (const std::int32_t c : work) {
      flags[c] = static_cast<std::uint8_t>(flags[c] & ~kInBand);
      const bool open = (flags[c] & kOpen) != 0;
      if (T[c] == -0.001 && !open) continue;  // a seed's own node
      const double t = std::hypot(cell_centre(c % s.nx + 1, origin.x, dx) - points[p],
                                  cell_centre(c / s.nx + 1, origin.y, dy) - points[p + 1]);
      if (open || t < T[c]) {
        if (open) exact.push_back(c);
        T[c] = t;
        flags[c] = static_cast<std::uint8_t>(flags[c] & ~kOpen);
      }
    }
  }
  for (const std::int32_t c : exact) s.push(c, std::abs(T[c]));
}

void FAST_MARCHING::seed_cells_from_code(std::int32_t code) {
  fmm_cells::Cells& s = *cells_;
  s.reset();
  if (!has_node_list(code) || code == 0) return;
  const auto T = s.T;
  const auto flags = s.flags;
  const std::int8_t* mask = active_mask.data();
  // In the order of the code's list (list 1: every node): column by column.
  std::vector<std::int32_t> seeds;
  for (std::int32_t i = 0; i < s.nx; ++i) {
    for (std::int32_t j = 0; j < s.ny; ++j) {
      const std::int32_t c = j * s.nx + i;
      if ((flags[c] & kNode) == 0 || (code != 1 && mask[c] != code)) continue;
      T[c] = 0.0;
      flags[c] = static_cast<std::uint8_t>(flags[c] & ~kOpen);
      seeds.push_back(c);
    }
  }
  if (!seeds.empty()) s.t_clear = false;
  for (const std::int32_t c : seeds) s.push(c, std::abs(T[c]));
}

void FAST_MARCHING::march_cells() {
  fmm_cells::Cells& s = *cells_;
  fmm_cells::Band<fmm_cells::SlotPositions>& band = s.band;
  if (band.count() > 0) s.t_clear = false;
  const auto T = s.T;
  const auto flags = s.flags;
  const fmm_cells::CellView grid{s.nx, s.ny, flags, T};
  const std::int32_t w = s.nx;
  const std::int32_t cells = s.nx * s.ny;
  bool ordered = band.ordered();
  const bool up = upwind;
  const std::int32_t order = update_order;
  const double wx = fmm_rules::axis_weight(dx);
  const double wy = fmm_rules::axis_weight(dy);
  while (band.count() > 0) {
    const fmm_cells::BandEntry e = band(1);
    flags[e.cell] = static_cast<std::uint8_t>(flags[e.cell] & ~(kOpen | kInBand));
    s.pop();
    if (band.count() > 0) {
      // The next node's neighbours are read in the next turn, most for the
      // first time: their values are asked for now, to come while this
      // turn runs.
      const std::int32_t next = band(1).cell;
      if (next >= w) __builtin_prefetch(s.nodes.get() + next - w);
      if (next + w < cells) __builtin_prefetch(s.nodes.get() + next + w);
    }
    const fmm_cells::CellView::Ref n{e.cell, e.cell % w, e.cell / w};
    for (int l = 0; l < 4; ++l) {
      const fmm_cells::CellView::Ref q = grid.link(n, l);
      if (q.cell < 0 || (flags[q.cell] & (kNode | kOpen)) != (kNode | kOpen)) continue;
      double t = 0.0;
      if (order == 1) {
        t = fmm_rules::first_order(grid, q, up, wx, wy);
      } else if (order == 2) {
        t = fmm_rules::second_order(grid, q, wx, wy);
      }
      double& tq = T[q.cell];
      if ((flags[q.cell] & kInBand) != 0) {
        const std::int32_t k = s.position(q.cell);
        fmm_rules::offer_in_band(band, k, t, tq, ordered);
      } else {
        tq = t;
        if (std::isnan(t)) ordered = false;
        s.push(q.cell, std::abs(t));
        flags[q.cell] = static_cast<std::uint8_t>(flags[q.cell] | kInBand);
      }
    }
  }
}

void FAST_MARCHING::put_cell_values_in_array(QUOR_REAL_2D& A, std::int32_t k) const {
  const fmm_cells::Cells& s = *cells_;
  A.type_code = type_code_real_2d;
  // Nodes not yet at their cells put nothing.
  if (!s.linked) {
    A.values.zero();
    return;
  }
  // Every value but T is the one each node starts with.
  const float same = k == 2 ? 1.0f : k == 3 ? 0.0f : static_cast<float>(fmm_no_crossing);
  const auto T = s.T;
  const auto flags = s.flags;
  const auto value = [&](std::size_t c) {
    return (flags[c] & kNode) == 0 ? 0.0f : k == 1 ? static_cast<float>(T[c]) : same;
  };
  const std::size_t n = s.size();
  if (A.nbx == s.nx && A.nby == s.ny) {
    float* out = A.values.data();
    for (std::size_t c = 0; c < n; ++c) out[c] = value(c);
    if (A.values.size() > n) std::memset(out + n, 0, (A.values.size() - n) * sizeof(float));
    return;
  }
  A.values.zero();
  for (std::int32_t j = 1; j <= s.ny; ++j) {
    for (std::int32_t i = 1; i <= s.nx; ++i) {
      A.value(i, j) = value(static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(s.nx) +
                            static_cast<std::size_t>(i - 1));
    }
  }
}

void FAST_MARCHING::records_from_cells() {
  std::unique_ptr<fmm_cells::Cells, fmm_cells::CellsDelete> cells = std::move(cells_);
  try {
    node_list(1).add_new_fmm_nodes(cells->active, *this, fmm_node_kind);
    if (!cells->linked) return;
    link_records();
    const auto T = cells->T;
    const auto flags = cells->flags;
    const auto cell_of = [&cells](const FMM_NODE& n) {
      return static_cast<std::size_t>(n.index_j - 1) * static_cast<std::size_t>(cells->nx) +
             static_cast<std::size_t>(n.index_i - 1);
    };
    for (std::int32_t r = 0; r < cells->active; ++r) {
      FMM_NODE& n = iso_pool_.record(r);
      const std::size_t c = cell_of(n);
      n.T() = T[c];
      n.open = (flags[c] & kOpen) != 0;
      n.marked = (flags[c] & kInBand) != 0;
      n.positive = (flags[c] & kPositive) != 0;
      n.ints(1) = cells->last_position(c);
    }
    // The band as the same pushes and pops leave it on the records: grown
    // one push at a time to its largest count, its entries those last
    // placed.
    const auto& band = cells->band;
    DYNAMIC_LIST_OF_FMM_NODE& list = narrow_band(1);
    while (list.count < band.peak()) list.extend_list_of_fmm_node(1);
    for (std::int32_t k = 1; k <= band.peak(); ++k) {
      const std::int32_t c = band(k).cell;
      list(k) = &iso_pool_.record(node_at_ij(c % cells->nx + 1, c / cells->nx + 1) - 1);
    }
    list.count = band.count();
  } catch (...) {
    // Back to the cells, no record left.
    for (auto& list : node_lists_) list.count = 0;
    for (auto& heap : narrow_bands_) heap.count = 0;
    iso_pool_.release();
    node_values.release();
    nodes_by_number_.clear();
    cells_ = std::move(cells);
    throw;
  }
}

}  // namespace vorozo
