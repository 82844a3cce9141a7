// The isotropic march on the arrays of the node store.
//
// A node record is 128 bytes, and the march reads four neighbours per
// update and a node per heap comparison, so on large grids nearly every
// read of a record is a cache miss. What the march reads of a node is its
// T and F (its row of the node store), its band position (its row of the
// integer store) and three flags; its links are those of its cell. So the
// march runs on the store's arrays, a byte of flags per node and the
// grid's cell numbers, with the band as (key, node, cell) entries, and
// reads the records only before (their links and flags checked, the flags
// taken) and writes them after (the flags given back). The heap moves and
// the rules are those of the nodes (same order of operations, same tie
// rules), to the bit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "mesh/cell_numbers.hpp"
#include "mesh/fast_marching/fast_marching.hpp"
#include "mesh/fast_marching/fmm_cells.hpp"
#include "mesh/fast_marching/fmm_rules.hpp"

namespace vorozo {

namespace {

using fmm_cells::ArrayBand;
using fmm_cells::BandEntry;
using fmm_cells::kInBand;
using fmm_cells::kOpen;
using fmm_cells::kPositive;

// The nodes as the update rules see them: a node by its cell (from 0,
// row-major, with its column i and row j from 0), found through the
// grid's cell numbers; node -1 for none.
struct GridView {
  struct Ref {
    std::int32_t node = -1;
    std::int32_t cell = 0;
    std::int32_t i = 0;
    std::int32_t j = 0;
  };
  const std::int32_t* numbers;
  std::int32_t nx;
  std::int32_t ny;
  const std::uint8_t* flags;
  const double* values;
  std::size_t width;

  Ref at(std::int32_t cell, std::int32_t i, std::int32_t j) const noexcept {
    return {numbers[cell] - 1, cell, i, j};
  }
  // Called four times per update and four updates per accepted node: kept
  // in the march's loop whatever the compiler's estimate.
  __attribute__((always_inline)) Ref link(Ref r, int l) const noexcept {
    switch (l) {
      case fmm_west:
        return r.i == 0 ? Ref{} : at(r.cell - 1, r.i - 1, r.j);
      case fmm_east:
        return r.i + 1 == nx ? Ref{} : at(r.cell + 1, r.i + 1, r.j);
      case fmm_north:
        return r.j + 1 == ny ? Ref{} : at(r.cell + nx, r.i, r.j + 1);
      default:
        return r.j == 0 ? Ref{} : at(r.cell - nx, r.i, r.j - 1);
    }
  }
  bool accepted(Ref r) const noexcept { return r.node >= 0 && (flags[r.node] & kOpen) == 0; }
  double T(Ref r) const noexcept { return values[static_cast<std::size_t>(r.node) * width]; }
  double F(Ref r) const noexcept { return values[static_cast<std::size_t>(r.node) * width + 1]; }
  bool positive(Ref r) const noexcept { return (flags[r.node] & kPositive) != 0; }
  double north_crossing(Ref r) const noexcept {
    return values[static_cast<std::size_t>(r.node) * width + 3];
  }
  double east_crossing(Ref r) const noexcept {
    return values[static_cast<std::size_t>(r.node) * width + 4];
  }
};

}  // namespace

bool FAST_MARCHING::march_on_arrays() {
  if (node_kind_code() != fmm_node_kind || !aniso_pool_.empty() || !v2_pool_.empty() ||
      !added_nodes_.empty() || !nodes_by_number_.empty()) {
    return false;
  }
  const std::int32_t size = iso_pool_.size();
  const std::int32_t* numbers = numbers_in_place(node_numbers);
  const std::span<double> values = node_values.real_values.dense();
  const std::span<std::int32_t> ints = node_values.integer_values.dense();
  const auto width = static_cast<std::size_t>(node_values.real_values.width());
  const auto stride = static_cast<std::size_t>(node_values.integer_values.width());
  const auto rows = static_cast<std::size_t>(size);
  if (size < 1 || numbers == nullptr || width != FMM_NODE::min_values || stride < 1 ||
      values.size() != rows * width || ints.size() != rows * stride) {
    return false;
  }

  // The records checked and their flags taken: each node of the block in
  // its own rows, numbered at its cell, linked exactly to the nodes of the
  // neighbouring cells. Uninitialised: every flag is written here.
  const std::unique_ptr<std::uint8_t[]> flags(new std::uint8_t[rows]);
  const GridView grid{numbers, nx, ny, flags.get(), values.data(), width};
  for (std::int32_t r = 0; r < size; ++r) {
    const FMM_NODE& a = iso_pool_.record(r);
    const std::int32_t i = a.index_i - 1;
    const std::int32_t j = a.index_j - 1;
    if (a.owner() != this || a.position_number != r + 1 || i < 0 || j < 0 || i >= nx || j >= ny) {
      return false;
    }
    const std::int32_t cell = j * nx + i;
    const std::span<double> own = a.real_values();
    const std::span<std::int32_t> positions = a.integer_values();
    if (numbers[cell] != r + 1 ||
        own.data() != values.data() + static_cast<std::size_t>(r) * width || own.size() != width ||
        positions.data() != ints.data() + static_cast<std::size_t>(r) * stride) {
      return false;
    }
    const GridView::Ref at{r, cell, i, j};
    for (int l = 0; l < 4; ++l) {
      const GridView::Ref q = grid.link(at, l);
      const NODE_2D_FD* expected = q.node < 0 ? nullptr : &iso_pool_.record(q.node);
      if (a.neighbour(l) != expected) return false;
    }
    flags[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(
        (a.open ? kOpen : 0) | (a.marked ? kInBand : 0) | (a.positive ? kPositive : 0));
  }

  DYNAMIC_LIST_OF_FMM_NODE& list = narrow_band(1);
  if (list.count < 0) return false;
  const std::int32_t start_count = list.count;
  ArrayBand band({ints.data(), stride}, start_count);
  for (std::int32_t k = 1; k <= start_count; ++k) {
    const FMM_NODE* n = list(k);
    const std::int32_t r = n == nullptr ? -1 : n->position_number - 1;
    if (r < 0 || r >= size || n != &iso_pool_.record(r)) return false;
    // Each band node once, where it says it is; an open one flagged as in
    // the band, so an update resifts it instead of pushing it again.
    const std::uint8_t f = flags[static_cast<std::size_t>(r)];
    if (ints[static_cast<std::size_t>(r) * stride] != k ||
        ((f & kOpen) != 0 && (f & kInBand) == 0)) {
      return false;
    }
    band(k) = {std::abs(values[static_cast<std::size_t>(r) * width]), r,
               (n->index_j - 1) * nx + (n->index_i - 1)};
  }
  for (std::int32_t r = 0; r < size; ++r) {
    const std::uint8_t f = flags[static_cast<std::size_t>(r)];
    const std::int32_t p = ints[static_cast<std::size_t>(r) * stride];
    if ((f & kOpen) != 0 && (f & kInBand) != 0 && (p < 1 || p > start_count || band(p).node != r)) {
      return false;
    }
  }

  bool ordered = band.ordered();
  const bool up = upwind;
  const std::int32_t order = update_order;
  const double wx = fmm_rules::axis_weight(dx);
  const double wy = fmm_rules::axis_weight(dy);
  double* const t_values = values.data();
  const std::int32_t cells = nx * ny;
  std::uint8_t* const f_values = flags.get();
  while (band.count() > 0) {
    const BandEntry e = band(1);
    f_values[e.node] = static_cast<std::uint8_t>(f_values[e.node] & ~(kOpen | kInBand));
    band.pop();
    if (band.count() > 0) {
      // The next node's neighbours are read in the next turn, most for the
      // first time: their rows are asked for now, to come while this turn
      // runs.
      const std::int32_t next = band(1).cell;
      for (const std::int32_t c : {next - 1, next + 1, next - nx, next + nx}) {
        if (c < 0 || c >= cells) continue;
        const std::int32_t r = numbers[c] - 1;
        if (r >= 0) __builtin_prefetch(t_values + static_cast<std::size_t>(r) * width);
      }
    }
    const GridView::Ref n{e.node, e.cell, e.cell % nx, e.cell / nx};
    for (int l = 0; l < 4; ++l) {
      const GridView::Ref q = grid.link(n, l);
      if (q.node < 0 || (f_values[q.node] & kOpen) == 0) continue;
      double t = 0.0;
      if (order == 1) {
        t = fmm_rules::first_order(grid, q, up, wx, wy);
      } else if (order == 2) {
        t = fmm_rules::second_order(grid, q, wx, wy);
      }
      double& tq = t_values[static_cast<std::size_t>(q.node) * width];
      if ((f_values[q.node] & kInBand) != 0) {
        const std::int32_t k = ints[static_cast<std::size_t>(q.node) * stride];
        fmm_rules::offer_in_band(band, k, t, tq, ordered);
      } else {
        tq = t;
        if (std::isnan(t)) ordered = false;
        band.push(q.node, q.cell, std::abs(t));
        f_values[q.node] = static_cast<std::uint8_t>(f_values[q.node] | kInBand);
      }
    }
  }

  for (std::int32_t r = 0; r < size; ++r) {
    FMM_NODE& a = iso_pool_.record(r);
    const std::uint8_t f = f_values[r];
    a.open = (f & kOpen) != 0;
    a.marked = (f & kInBand) != 0;
  }
  // The band list as the node march leaves it: grown one push at a time
  // to its largest count, its entries those last placed.
  while (list.count < band.peak()) list.extend_list_of_fmm_node(1);
  for (std::int32_t k = 1; k <= band.peak(); ++k) list(k) = &iso_pool_.record(band(k).node);
  list.count = 0;
  return true;
}

}  // namespace vorozo
