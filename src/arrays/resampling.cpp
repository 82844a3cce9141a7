/*
 * Fills a real or double receiver grid from the selected cells of a source held in one block or
 * several. The public functions all lead to resample, which checks its arguments, collects the
 * blocks, sizes a receiver that has no values yet, then picks one of three routines for each
 * block. Blocks and receiver are matched in world coordinates, through the header carried with
 * each block. Blocks write straight into the receiver in turn, so where two reach the same cell
 * the later one wins.
 */
#include "arrays/resampling.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "arrays/aggregation.hpp"
#include "arrays/array_kinds.hpp"
#include "core/error.hpp"

namespace vorozo {

namespace {

// A source block with its header in world terms: its translation is what
// turns its origin into world coordinates (for a block of a multi-block
// source, the source's origin and translation).
struct Block {
  QUOR_REAL_2D* array;
  HEADER_QUOR_GENERIC header;
};

// A source of another kind gives an empty list, which resample takes as nothing to do. The negated
// size test below refuses a NaN as well as zero or less.
std::vector<Block> source_blocks(QUOR_ARRAY& source) {
  std::vector<Block> blocks;
  if (auto* single = dynamic_cast<QUOR_REAL_2D*>(&source)) {
    blocks.push_back({single, single->get_header_with_blocks_array()});
  } else if (auto* multi = dynamic_cast<QUOR_REAL_MB_2D*>(&source)) {
    for (std::int32_t b = 1; b <= multi->nb_blocks; ++b) {
      QUOR_REAL_2D* block = multi->block(b);
      if (block == nullptr) continue;
      Block entry{block, block->get_header_array(0)};
      // The translation is replaced, not added to: a multi-block origin of 100 with translation
      // 1000 gives each block 1100, on top of which comes the block's own origin.
      entry.header.translx = multi->origx + multi->translx;
      entry.header.transly = multi->origy + multi->transly;
      blocks.push_back(entry);
    }
  }
  for (const Block& b : blocks) {
    if (!(b.array->dx > 0.0 && b.array->dy > 0.0)) {
      throw ArgumentError("resample_onto_grid: a source block's cell sizes must be positive");
    }
    if (!b.array->values.allocated() || b.array->values.size() < b.array->cell_count()) {
      throw ArgumentError("resample_onto_grid: a source block holds fewer values than cells");
    }
  }
  return blocks;
}

bool is_selected(const QUOR_REAL_2D& a, std::int32_t i, std::int32_t j) noexcept {
  return a.mask->contains(i, j) && a.mask->selected(i, j);
}

// The receiver cell holding a world point, when it is one of its cells.
template <class Receiver>
bool receiver_cell(const Receiver& r, double x, double y, std::int32_t& i, std::int32_t& j) {
  r.get_ij_from_xy_array(x, y, i, j, true);
  return i >= 1 && i <= r.nbx && j >= 1 && j <= r.nby;
}

// For receiver cells that are whole multiples of the source's: 10 over 5 gives kx = 2. w is in the
// block's own indices, and groups are counted from its first cell, not from a receiver cell's
// edge: with first_i = 3 they are columns 3-4, 5-6 and so on.
template <class Receiver>
void block_average(Receiver& r, const Block& b, const INCLUDED_AREA& w) {
  using T = typename Receiver::value_type;
  const QUOR_REAL_2D& a = *b.array;
  const auto kx = static_cast<std::int32_t>(std::lround(r.dx / a.dx));
  const auto ky = static_cast<std::int32_t>(std::lround(r.dy / a.dy));
  for (std::int32_t m = w.first_i; m <= w.last_i; m += kx) {
    // The group is cut at the block's edge, not the window's, so it may take in cells beyond
    // w.last_i.
    const std::int32_t m2 = std::min(m + kx - 1, a.nbx);
    for (std::int32_t t = w.first_j; t <= w.last_j; t += ky) {
      const std::int32_t t2 = std::min(t + ky - 1, a.nby);
      double sum = 0.0;
      std::int32_t count = 0;
      for (std::int32_t i = m; i <= m2; ++i) {
        for (std::int32_t j = t; j <= t2; ++j) {
          if (!is_selected(a, i, j)) continue;
          sum += a.value(i, j);
          ++count;
        }
      }
      if (count == 0) continue;
      // The group goes to the receiver cell under the centre of its first cell.
      double x = 0.0, y = 0.0;
      b.header.get_xy_from_ij_header(m, t, x, y, true);
      std::int32_t i = 0, j = 0;
      if (receiver_cell(r, x, y, i, j)) r.value(i, j) = static_cast<T>(sum / count);
    }
  }
}

// The reverse ratio: source cells of 10 over receiver cells of 5 give kx = 2, so a selected cell
// fills two columns. Equal sizes give 1, a plain copy.
template <class Receiver>
void replicate(Receiver& r, const Block& b, const INCLUDED_AREA& w) {
  using T = typename Receiver::value_type;
  const QUOR_REAL_2D& a = *b.array;
  const auto kx = static_cast<std::int32_t>(std::lround(a.dx / r.dx));
  const auto ky = static_cast<std::int32_t>(std::lround(a.dy / r.dy));
  for (std::int32_t l = w.first_i; l <= w.last_i; ++l) {
    for (std::int32_t o = w.first_j; o <= w.last_j; ++o) {
      if (!is_selected(a, l, o)) continue;
      // The centre of the receiver-sized cell at the block cell's lower-left corner.
      const double x = (l - 1) * a.dx + b.header.origx + b.header.translx + 0.5 * r.dx;
      const double y = (o - 1) * a.dy + b.header.origy + b.header.transly + 0.5 * r.dy;
      std::int32_t i = 0, j = 0;
      double xl = x, yl = y;
      r.get_ij_from_xy_array(xl, yl, i, j, true);
      const T v = static_cast<T>(a.value(l, o));
      // Starting at 1 - i skips what lies left of the grid: with i = -1 and kx = 4, u takes 2 and
      // 3 and fills columns 1 and 2. Rows are clipped the same way.
      for (std::int32_t u = std::max(0, 1 - i); u < kx && i + u <= r.nbx; ++u) {
        for (std::int32_t q = std::max(0, 1 - j); q < ky && j + q <= r.nby; ++q) {
          r.value(i + u, j + q) = v;
        }
      }
    }
  }
}

// Works from the receiver's side: w is in receiver indices here, and each receiver cell is passed
// to the aggregation as a grid of one cell.
template <class Receiver>
void windowed_mean(Receiver& r, const Block& b) {
  using T = typename Receiver::value_type;
  const HEADER_QUOR_ARRAY grid = r.get_header_array();
  const INCLUDED_AREA w = b.header.get_included_area_header(grid, true);
  HEADER_QUOR_ARRAY cell;
  cell.reset_header();
  cell.nbx = 1;
  cell.nby = 1;
  cell.dx = r.dx;
  cell.dy = r.dy;
  FILTER_HEADER mean;
  mean.operator_code = aggregate_mean;
  for (std::int32_t i = w.first_i; i <= w.last_i; ++i) {
    // The cell's world corner less the block's translation, to match the block's own origin. With
    // r.origx 100, r.translx 0, r.dx 10 and i = 3 the corner is 120; a block translation of 50
    // makes it 70.
    cell.origx = (i - 1) * r.dx + r.origx + r.translx - b.header.translx;
    for (std::int32_t j = w.first_j; j <= w.last_j; ++j) {
      cell.origy = (j - 1) * r.dy + r.origy + r.transly - b.header.transly;
      float v = 0.0F;
      b.array->aggregate_values_real_2d(cell, &mean, &v);
      // A NaN mean passes this test and is stored; only the no-value marker leaves the cell as it
      // was.
      if (!(v == aggregation_no_value)) r.value(i, j) = static_cast<T>(v);
    }
  }
}

template <class Receiver>
void resample(Receiver& r, QUOR_ARRAY& source, const ResampleGrid& grid) {
  if (grid.dy && !grid.dx) throw ArgumentError("resample_onto_grid: dy is given without dx");
  if ((grid.dx && !(*grid.dx > 0.0)) || (grid.dy && !(*grid.dy > 0.0))) {
    throw ArgumentError("resample_onto_grid: cell sizes must be positive");
  }
  const bool has_values = r.values.allocated();
  if (has_values && (r.values.size() < r.cell_count() || !(r.dx > 0.0 && r.dy > 0.0))) {
    throw ArgumentError(
        "resample_onto_grid: the receiver's values or cell sizes do not fit its grid");
  }
  const std::vector<Block> blocks = source_blocks(source);

  r.type_code = Receiver::kind_code;
  if (blocks.empty()) return;
  if (!has_values) {
    if (!grid.dx) return;
    const double cdx = *grid.dx;
    const double cdy = grid.dy.value_or(cdx);
    double xmin = 1e30, ymin = 1e30, xmax = -1e30, ymax = -1e30;
    for (const Block& b : blocks) {
      // Extents in the source's own frame: a block's world translation less
      // the source's.
      const double ox = b.header.origx + b.header.translx - source.translx;
      const double oy = b.header.origy + b.header.transly - source.transly;
      xmin = std::min(xmin, ox);
      ymin = std::min(ymin, oy);
      xmax = std::max(xmax, ox + b.array->nbx * b.array->dx);
      ymax = std::max(ymax, oy + b.array->nby * b.array->dy);
    }
    // Truncation drops a partial last column: an extent of 105 at size 10 gives 10. The count
    // stays a double until it is known to fit, because converting an out-of-range double to an
    // integer is undefined.
    const double nx = std::trunc((xmax - xmin) / cdx);
    const double ny = std::trunc((ymax - ymin) / cdy);
    if (!(nx <= std::numeric_limits<std::int32_t>::max() &&
          ny <= std::numeric_limits<std::int32_t>::max())) {
      throw ArgumentError("resample_onto_grid: the grid would hold more than 2^31 cells a side");
    }
    r.dx = cdx;
    r.dy = cdy;
    // Both choices give the same world position: xmin 20 with a source translation of 1000 becomes
    // origin 1020 and translation 0, or origin 20 and translation 1000.
    r.origx = grid.absolute ? xmin + source.translx : xmin;
    r.origy = grid.absolute ? ymin + source.transly : ymin;
    r.translx = grid.absolute ? 0.0 : source.translx;
    r.transly = grid.absolute ? 0.0 : source.transly;
    r.origz = 0.0;
    r.translz = 0.0;
    r.nbx = std::max(static_cast<std::int32_t>(nx), 0);
    r.nby = std::max(static_cast<std::int32_t>(ny), 0);
    r.allocate_data_array();
  }

  for (const Block& b : blocks) {
    const INCLUDED_AREA w = r.get_included_area_array(b.header);
    if (w.last_i < w.first_i || w.last_j < w.first_j) continue;
    QUOR_REAL_2D& a = *b.array;
    if (!a.mask) {
      // is_selected dereferences the mask untested, so one must exist. Allocation leaves it clear,
      // hence the fill; the mask stays on the source afterwards.
      a.allocate_mask_array();
      a.mask->fill(mask_selected);
    }
    // Remainders compared with zero exactly; a NaN is not zero.
    if (a.dx < r.dx || a.dy < r.dy) {
      // Sizes 10 and 5 leave no remainder. In doubles 0.3 over 0.1 leaves nearly 0.1, so that pair
      // goes to windowed_mean although the ratio looks whole.
      if (std::fmod(r.dx, a.dx) == 0.0 && std::fmod(r.dy, a.dy) == 0.0) {
        block_average(r, b, w);
        continue;
      }
    } else if (std::fmod(a.dx, r.dx) == 0.0 && std::fmod(a.dy, r.dy) == 0.0) {
      replicate(r, b, w);
      continue;
    }
    // Also reached when the block is finer along one axis and coarser along the other, since one
    // of the remainders is then not zero.
    windowed_mean(r, b);
  }
}

}  // namespace

void resample_onto_grid(QUOR_REAL_2D& receiver, QUOR_ARRAY& source, const ResampleGrid& grid) {
  resample(receiver, source, grid);
}

void resample_onto_grid(QUOR_DOUBLE_2D& receiver, QUOR_ARRAY& source, const ResampleGrid& grid) {
  resample(receiver, source, grid);
}

void QUOR_REAL_2D::rebin_array_real_2d(QUOR_ARRAY& source, std::optional<double> dx,
                                       std::optional<double> dy, std::optional<bool> absolute) {
  resample_onto_grid(*this, source, {dx, dy, absolute.value_or(true)});
}

void QUOR_DOUBLE_2D::rebin_array_double_2d(QUOR_ARRAY& source, std::optional<double> dx,
                                           std::optional<double> dy, std::optional<bool> absolute) {
  resample_onto_grid(*this, source, {dx, dy, absolute.value_or(true)});
}

}  // namespace vorozo
