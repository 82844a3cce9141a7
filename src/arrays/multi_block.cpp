// Multi-block arrays: the cell-to-node table, the model's block-mask look-up,
// merging arrays into blocks, tiling an array into blocks, and the
// patch-number array.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/array_list.hpp"
#include "arrays/multi_block.hpp"
#include "core/codes.hpp"
#include "core/error.hpp"
#include "core/grid.hpp"
#include "core/path.hpp"
#include "core/text.hpp"

namespace vorozo {

// ---- Cell-to-node table ----------------------------------------------------------------

#if defined(__SSE2__)
alignas(16) const double QUOR_NODES_MB_2D::kPairs[3][2] = {
    {kGridTolerance, kGridTolerance}, {0.5, 0.5}, {0.49999999999999994, 0.49999999999999994}};
#endif

// Lays a uniform grid over the union of the blocks, so that a look-up tries only the blocks
// touching the point's cell. It measures the extents, chooses the cell counts, sorts the blocks
// into cells with a counting and a filling pass, copies what a look-up needs of each block into
// entries, and marks cells that lie wholly in one block. The index holds raw pointers to the
// storage and the block values and a copy of the origin, so it describes the blocks only as they
// are at this moment.
void QUOR_NODES_MB_2D::index_blocks_nodes_mb_2d() {
  // Dropped first, so that the early returns below leave no index and look-ups go through the
  // blocks one by one.
  index_.reset();
  // The header may count more blocks than are stored; only those with storage can be looked at.
  const std::int32_t reachable = std::min(nb_blocks, block_storage_size());
  if (reachable < 2) return;  // one block is looked at directly
  auto index = std::make_shared<BlockIndex>();
  index->blocks = reachable;
  index->storage = storage_.data();
  index->origx = origx;
  index->origy = origy;
  struct Extent {
    std::int32_t b;
    double left, right, bottom, top;
  };
  std::vector<Extent> extents;
  // Highest number first. The filling pass keeps this order within each cell, which lets a look-up
  // stop at its first hit and still agree with the plain scan, where the last block wins.
  for (std::int32_t b = reachable; b >= 1; --b) {
    const QUOR_INTEGER_2D& blk = *block(b);
    // as cell_of_block measures it
    const double left = origx + blk.origx;
    const double bottom = origy + blk.origy;
    const Extent e{b, left, left + blk.nbx * blk.dx, bottom, bottom + blk.nby * blk.dy};
    // Blocks without cells are left out, and so are reversed extents. The comparison is negated so
    // that it catches NaN too, for which both tests are false.
    if (blk.nbx < 1 || blk.nby < 1 || !(e.left <= e.right && e.bottom <= e.top)) continue;
    // an infinite extent cannot be gridded: such a table is scanned
    if (!std::isfinite(e.left) || !std::isfinite(e.right) || !std::isfinite(e.bottom) ||
        !std::isfinite(e.top))
      return;
    extents.push_back(e);
  }
  if (extents.empty()) {
    index->x0 = index->y0 = 1.0;  // an empty union: no point is in it
    index->x1 = index->y1 = 0.0;
  } else {
    index->x0 = index->y0 = HUGE_VAL;
    index->x1 = index->y1 = -HUGE_VAL;
    for (const Extent& e : extents) {
      index->x0 = std::min(index->x0, e.left);
      index->x1 = std::max(index->x1, e.right);
      index->y0 = std::min(index->y0, e.bottom);
      index->y1 = std::max(index->y1, e.top);
    }
  }
  // About sixty cells a block: few cells straddle a block's edge, so a
  // look-up mostly tries the one block it finds.
  const auto side = static_cast<std::int32_t>(
      std::min(1024.0, std::ceil(8.0 * std::sqrt(static_cast<double>(extents.size())))));
  // For 100 blocks side is ceil(8 * 10) = 80, which makes 6400 cells or 64 a block; from 16384
  // blocks on it stays at 1024. Both counts are replaced axis by axis below.
  index->nx = index->ny = std::max(side, 1);
  // Of counts up to twice that, the one that puts the most block edges on
  // cell edges: a cell inside one block is looked up without a search.
  const auto aligned = [&](double u0, double u1, auto&& edges_of) {
    std::vector<double> edges;
    for (const Extent& e : extents) {
      const auto [lo, hi] = edges_of(e);
      // Edges are held as fractions of the union's length, so with n cells an edge lies on a cell
      // edge exactly when its fraction times n is a whole number.
      edges.push_back((lo - u0) / (u1 - u0));
      edges.push_back((hi - u0) / (u1 - u0));
    }
    std::sort(edges.begin(), edges.end());
    // Blocks side by side share edges; each distinct position is to count once.
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::int32_t best = std::max(side, 1);
    // The search makes up to best + 1 passes over the edges, so a table with very many of them
    // keeps the starting count. So does a union without length, whose fractions are meaningless.
    if (!(u1 > u0) || edges.size() > 4096) return best;
    std::size_t best_off = edges.size() + 1;
    // Three equal blocks in a row have edges at 0, 1/3, 2/3 and 1. The starting count is ceil(8 *
    // 1.73) = 14, where the two inner edges miss; 15 puts all four on cell edges and ends the
    // search.
    for (std::int32_t n = best; n <= std::min(2 * best, 1024); ++n) {
      std::size_t off = 0;
      for (const double f : edges) {
        const double k = f * n;
        // The tolerance grows with n because the rounding error in f is multiplied by n as well.
        off += std::fabs(k - std::round(k)) > 1e-9 * n;
      }
      // Strictly fewer misses are needed to replace the best, so among equals the smallest count
      // stays.
      if (off < best_off) {
        best_off = off;
        best = n;
      }
      if (off == 0) break;
    }
    return best;
  };
  index->nx = aligned(index->x0, index->x1, [](const Extent& e) {
    return std::pair{e.left, e.right};
  });
  index->ny = aligned(index->y0, index->y1, [](const Extent& e) {
    return std::pair{e.bottom, e.top};
  });
  // Cells per unit of length. A union without width or height skips the division and leaves the
  // scale at its initial value.
  if (index->x1 > index->x0) index->sx = index->nx / (index->x1 - index->x0);
  if (index->y1 > index->y0) index->sy = index->ny / (index->y1 - index->y0);
  // The same bounds and scales once more as x, y pairs; the two forms have to agree.
  index->low[0] = index->x0;
  index->low[1] = index->y0;
  index->high[0] = index->x1;
  index->high[1] = index->y1;
  index->scale[0] = index->sx;
  index->scale[1] = index->sy;
  const std::size_t cells = static_cast<std::size_t>(index->nx) * index->ny;
  // One element more than there are cells: the members of cell c run from starts[c] up to but not
  // including starts[c + 1], and this holds for the last cell too.
  index->starts.assign(cells + 1, 0);
  // Visits each cell from the one with the extent's lower-left corner to the one with its
  // upper-right corner, both included, so a block that merely touches a cell is listed there as
  // well. Both passes must use it, or the counts would not match the filling.
  const auto each_cell = [&](const Extent& e, auto&& visit) {
    for (std::int32_t j = index->row(e.bottom); j <= index->row(e.top); ++j)
      for (std::int32_t i = index->column(e.left); i <= index->column(e.right); ++i)
        visit(static_cast<std::size_t>(j) * index->nx + static_cast<std::size_t>(i));
  };
  // Counts go one place to the right, so that the running sum turns them into offsets in place:
  // cells with 2, 0 and 3 blocks give starts of 0, 2, 2, 5.
  for (const Extent& e : extents) each_cell(e, [&](std::size_t c) { ++index->starts[c + 1]; });
  for (std::size_t c = 1; c <= cells; ++c) index->starts[c] += index->starts[c - 1];
  index->members.resize(static_cast<std::size_t>(index->starts.back()));
  // The next free slot of each cell. It is a copy because the filling pass advances it, while
  // starts must keep the beginnings for the look-ups.
  std::vector<std::int32_t> fill(index->starts.begin(), index->starts.end() - 1);
  for (const Extent& e : extents) {
    each_cell(e, [&](std::size_t c) { index->members[static_cast<std::size_t>(fill[c]++)] = e.b; });
  }
  // Indexed by block number, which begins at 1; entry 0 keeps its defaults and belongs to no
  // block.
  index->entries.resize(static_cast<std::size_t>(reachable) + 1);
  for (std::int32_t b = 1; b <= reachable; ++b) {
    const QUOR_INTEGER_2D& blk = *block(b);
    BlockIndex::Entry& e = index->entries[static_cast<std::size_t>(b)];
    e.left = origx + blk.origx;
    e.bottom = origy + blk.origy;
    // A power of two and its inverse are both exact: dividing by one is
    // multiplying by the other, rounded alike. (The scalar look-up divides.)
    const auto power_of_two = [](double d) {
      // frexp gives a mantissa of exactly 0.5 only for positive powers of two: 0.25 passes, 0.3
      // with mantissa 0.6 does not, and a negative power gives -0.5. Zero, subnormal, infinite and
      // NaN sizes already fail isnormal.
      int exponent = 0;
      return std::isnormal(d) && std::frexp(d, &exponent) == 0.5;
    };
#if defined(__SSE2__)
    // The inverse is tested as well because that of a huge power of two can be subnormal: 2^1023
    // is normal, 2^-1023 is not.
    e.multiply = power_of_two(blk.dx) && power_of_two(blk.dy) && power_of_two(1.0 / blk.dx) &&
                 power_of_two(1.0 / blk.dy);
#endif
    e.coarse = e.multiply && blk.dx >= 0x1p-24 && blk.dy >= 0x1p-24;
    // A factor if multiply is set and a divisor otherwise, so multiply must be consulted before
    // the steps are used. A dx of 0.25 is stored as 4 in the first case.
    e.step_x = e.multiply ? 1.0 / blk.dx : blk.dx;
    e.step_y = e.multiply ? 1.0 / blk.dy : blk.dy;
    e.values = blk.values.data();
    // Clamped, since a negative nbx would become a huge number when made unsigned.
    e.row = static_cast<std::size_t>(std::max(blk.nbx, 0));
    // The address one row and one value before the data, so that the 1-based cell (i, j) lies j *
    // row + i values further on: for (1, 1) that is row + 1, the first value. It is kept as an
    // integer because forming a pointer outside the array is undefined.
    e.before = reinterpret_cast<std::uintptr_t>(e.values) - sizeof(std::int32_t) * (e.row + 1);
    e.nbx = blk.nbx;
    e.nby = blk.nby;
    e.block = &blk;
    e.count = blk.values.size();
  }
  // Column i takes the points x with column(x) == i, an interval since
  // column never decreases: it lies in [left, right] when the doubles
  // just outside fall in other columns (or outside the union).
  const auto inside = [](double lo, double hi, double u0, double u1, std::int32_t k, auto&& of) {
    // A bound on or beyond the union's edge needs no test of its neighbour. Elsewhere nextafter
    // gives the adjacent double, so the answer is exact and needs no tolerance.
    const bool from = lo <= u0 || of(std::nextafter(lo, -HUGE_VAL)) < k;
    const bool to = hi >= u1 || of(std::nextafter(hi, HUGE_VAL)) > k;
    return from && to;
  };
  // One column and one row more than the grid has, filled at the end of this function. A 0 means
  // that no single block is known to cover the cell.
  index->sole_row = static_cast<std::size_t>(index->nx) + 1;
  index->sole.assign(index->sole_row * (static_cast<std::size_t>(index->ny) + 1), 0);
  const auto sole = [&](std::int32_t i, std::int32_t j) -> std::int32_t& {
    return index->sole[static_cast<std::size_t>(j) * index->sole_row + static_cast<std::size_t>(i)];
  };
  for (std::int32_t j = 0; j < index->ny; ++j) {
    for (std::int32_t i = 0; i < index->nx; ++i) {
      const std::size_t c = static_cast<std::size_t>(j) * index->nx + static_cast<std::size_t>(i);
      if (index->starts[c] == index->starts[c + 1]) continue;
      // The first member has the highest number. If it covers the whole cell, no lower block can
      // decide a point there, so the others need no test.
      const std::int32_t b = index->members[static_cast<std::size_t>(index->starts[c])];
      const QUOR_INTEGER_2D& blk = *block(b);
      // A block whose cell sizes are not positive, or that holds fewer values than cells, is never
      // marked as the sole one.
      if (!(blk.dx > 0.0 && blk.dy > 0.0) ||
          blk.values.size() < static_cast<std::size_t>(blk.nbx) * static_cast<std::size_t>(blk.nby))
        continue;
      // as cell_of_block measures it
      const double left = origx + blk.origx;
      const double bottom = origy + blk.origy;
      const auto column = [&](double x) { return index->column(x); };
      const auto row = [&](double y) { return index->row(y); };
      if (inside(left, left + blk.nbx * blk.dx, index->x0, index->x1, i, column) &&
          inside(bottom, bottom + blk.nby * blk.dy, index->y0, index->y1, j, row))
        sole(i, j) = b;
    }
  }
  // A point on the union's right or top edge can scale to nx or ny itself and belongs to the last
  // column or row, so these are repeated. The columns go first: the second loop then finds the
  // value for the corner already in place.
  for (std::int32_t j = 0; j < index->ny; ++j) sole(index->nx, j) = sole(index->nx - 1, j);
  for (std::int32_t i = 0; i <= index->nx; ++i) sole(i, index->ny) = sole(i, index->ny - 1);
  index_ = std::move(index);
}

// Takes over the grid and blocks of the other array, or makes a single block over the whole grid
// if it has none. Type and value size are settled before the values are allocated, and the index
// is built last because it records the addresses of those values.
void QUOR_NODES_MB_2D::setup_from_array_nodes_mb_2d(const QUOR_ARRAY& other) {
  // Fresh blocks: masks and patches of an earlier set-up do not carry over.
  storage_.clear();
  copy_header_array(other);
  if (other.nb_blocks < 1) {
    nb_blocks = 1;
    allocate_blocks_array();
    QUOR_INTEGER_2D& b = *storage_.front();
    copy_grid_geometry(other, b);
    // Block origins are relative to the array's origin, so a block that covers the whole array
    // starts at 0.
    b.origx = 0.0;
    b.origy = 0.0;
  }
  type_code = kind_code;
  value_size = 4;
  for (const auto& b : storage_) {
    b->type_code = type_code_integer_2d;
    b->value_size = 4;
    b->nb_blocks = 0;
    b->parent = this;
  }
  allocate_data_array();
  index_blocks_nodes_mb_2d();
}

// Writes the node into every block that holds the point, not just the one a look-up would read, so
// overlapping blocks stay in agreement. A point outside all blocks changes nothing.
void QUOR_NODES_MB_2D::set_node_at_xy_nodes_mb_2d(double x, double y, std::int32_t node) {
  if (const BlockIndex* index = current_index()) {
    std::size_t c = 0;
    if (!index->cell(x, y, c)) return;
    for (std::int32_t m = index->starts[c]; m < index->starts[c + 1]; ++m) {
      QUOR_INTEGER_2D& blk =
          *storage_[static_cast<std::size_t>(index->members[static_cast<std::size_t>(m)] - 1)];
      std::int32_t i = 0;
      std::int32_t j = 0;
      if (cell_of_block(blk, origx, origy, x, y, i, j)) blk.value(i, j) = node;
    }
    return;
  }
  for (std::int32_t b = 1; b <= std::min(nb_blocks, block_storage_size()); ++b) {
    QUOR_INTEGER_2D& blk = *block(b);
    std::int32_t i = 0;
    std::int32_t j = 0;
    if (cell_of_block(blk, origx, origy, x, y, i, j)) blk.value(i, j) = node;
  }
}

// The cell is one of the global grid, which need not match the cells of a block; its centre
// decides which block cells receive the node.
void QUOR_NODES_MB_2D::set_node_at_ij_nodes_mb_2d(std::int32_t i, std::int32_t j,
                                                  std::int32_t node) {
  set_node_at_xy_nodes_mb_2d(cell_centre(i, origx, dx), cell_centre(j, origy, dy), node);
}

// Does not stop at a hit: each later block replaces the result, so the highest-numbered block
// holding the point wins, and 0 means none does. The indexed look-up has to give the same answer.
std::int32_t QUOR_NODES_MB_2D::scan_node_at_xy_nodes_mb_2d(double x, double y) const {
  std::int32_t node = 0;
  for (std::int32_t b = 1; b <= std::min(nb_blocks, block_storage_size()); ++b) {
    const QUOR_INTEGER_2D& blk = *block(b);
    std::int32_t i = 0;
    std::int32_t j = 0;
    if (cell_of_block(blk, origx, origy, x, y, i, j)) node = blk.value(i, j);
  }
  return node;
}

// Being listed in a cell only means that a block touches it, so each candidate is still tested
// against the point itself.
std::int32_t QUOR_NODES_MB_2D::indexed_node_at_xy_nodes_mb_2d(const BlockIndex& index, double x,
                                                              double y) const {
  std::size_t c = 0;
  if (!index.cell(x, y, c)) return 0;
  // highest first: the first block holding the point is the one that counts
  for (std::int32_t m = index.starts[c]; m < index.starts[c + 1]; ++m) {
    const QUOR_INTEGER_2D& blk =
        *storage_[static_cast<std::size_t>(index.members[static_cast<std::size_t>(m)] - 1)];
    std::int32_t i = 0;
    std::int32_t j = 0;
    if (cell_of_block(blk, origx, origy, x, y, i, j)) return blk.value(i, j);
  }
  return 0;
}

#if defined(__SSE2__)
// Takes the point as one register with x in the lower and y in the upper half, and falls back to
// the scan when there is no index.
std::int32_t QUOR_NODES_MB_2D::away_node_at_xy_nodes_mb_2d(const BlockIndex* index,
                                                           __m128d p) const {
  const double x = _mm_cvtsd_f64(p);
  // Only the lower half can be read out as a double, so y is first moved down there.
  const double y = _mm_cvtsd_f64(_mm_unpackhi_pd(p, p));
  return index == nullptr ? scan_node_at_xy_nodes_mb_2d(x, y)
                          : indexed_node_at_xy_nodes_mb_2d(*index, x, y);
}
#endif

std::int32_t QUOR_NODES_MB_2D::node_at_ij_nodes_mb_2d(std::int32_t i, std::int32_t j) const {
  return node_at_xy_nodes_mb_2d(cell_centre(i, origx, dx), cell_centre(j, origy, dy));
}

// ---- Block-mask look-up ------------------------------------------------------------------

void QUOR_INTEGER_MNAP_2D::find_block_ij_integer_mnap_2d(double& x, double& y, std::int32_t& i,
                                                         std::int32_t& j, std::int32_t& block,
                                                         bool remove_translation) const {
  // x and y are references, so the caller's point is moved too and comes back without the
  // translation.
  if (remove_translation) {
    x -= translx;
    y -= transly;
  }
  // i and j also serve as working values for each block tried. After a search without a hit they
  // hold the indices of the last block, and only block == 0 tells that nothing was found.
  i = 0;
  j = 0;
  block = 0;
  // The lowest-numbered match wins here, unlike in the node table, where the highest does. In a
  // block of 10 x 10 only cells 2 to 9 in each direction can match.
  for (std::int32_t b = 1; b <= std::min(nb_blocks, block_storage_size()); ++b) {
    const QUOR_INTEGER_2D& blk = *this->block(b);
    i = cell_index(x, origx + blk.origx, blk.dx);
    j = cell_index(y, origy + blk.origy, blk.dy);
    // Inner cells only: the outer ring of a block is shared with its
    // neighbours' borders and never decides.
    if (1 < i && i < blk.nbx && 1 < j && j < blk.nby && blk.values.size() >= blk.cell_count() &&
        blk.value(i, j) == 1) {
      block = b;
      return;
    }
  }
}

// ---- Masks and merges of real blocks ---------------------------------------------------------

void QUOR_REAL_MB_2D::copy_block_masks_real_mb_2d(const QUOR_REAL_MB_2D& other) {
  // Masks go block by block, so arrays whose block counts differ, or that have no blocks, are left
  // alone without an error.
  if (nb_blocks < 1 || nb_blocks != other.nb_blocks) return;
  init_mask_array(other);
}

// Gathers the given arrays and those in the list, measures their union, and makes one block for
// each, placed relative to the union's lower-left corner. An entry that is not a QUOR_REAL_2D
// still takes its block number but becomes an empty block, so block k always corresponds to entry
// k.
void QUOR_REAL_MB_2D::merge_arrays_real_mb_2d(std::span<const QUOR_ARRAY* const> arrays,
                                              const DYNAMIC_LIST_OF_QUOR_ARRAY* list) {
  // The scratch list only observes: the caller's arrays outlive the merge.
  std::vector<const QUOR_ARRAY*> collected(arrays.begin(), arrays.end());
  if (list != nullptr) {
    for (std::int32_t k = 1; k <= list->count; ++k) {
      const QUOR_ARRAY_PTR& e = list->item(k);
      if (!e.used || e.array == nullptr) continue;
      if (dynamic_cast<const QUOR_REAL_2D*>(e.array) != nullptr) {
        collected.push_back(e.array);
      } else if (const auto* mb = dynamic_cast<const QUOR_REAL_MB_2D*>(e.array)) {
        for (std::int32_t b = 1; b <= std::min(mb->nb_blocks, mb->block_storage_size()); ++b) {
          collected.push_back(mb->block(b));
        }
      }
    }
  }

  // Starts as a box turned inside out, so the first array sets all four sides. If no array
  // qualifies, left stays greater than right, which the end of this function tests.
  double left = std::numeric_limits<double>::infinity();
  double bottom = left;
  double right = -left;
  double top = -left;
  for (const QUOR_ARRAY* a : collected) {
    if (dynamic_cast<const QUOR_REAL_2D*>(a) == nullptr) continue;
    // Origin plus translation, so that arrays with different translations are measured in the same
    // coordinates.
    const double l = a->origx + a->translx;
    const double d = a->origy + a->transly;
    left = std::min(left, l);
    bottom = std::min(bottom, d);
    right = std::max(right, l + a->nbx * a->dx);
    top = std::max(top, d + a->nby * a->dy);
  }

  // Built aside: a source may be one of this array's own blocks.
  std::vector<std::unique_ptr<QUOR_REAL_2D>> fresh(collected.size());
  for (std::size_t k = 0; k < collected.size(); ++k) {
    fresh[k] = std::make_unique<QUOR_REAL_2D>();
    const auto* source = dynamic_cast<const QUOR_REAL_2D*>(collected[k]);
    if (source == nullptr) continue;
    QUOR_REAL_2D& b = *fresh[k];
    copy_grid_geometry(*source, b);
    b.filename = source->filename;
    b.nodata = source->nodata;
    b.mask = source->mask;
    b.set_translation_array(0.0, 0.0);
    b.origx -= left;
    b.origy -= bottom;
    b.type_code = type_code_real_2d;
    b.value_size = 4;
    b.nb_blocks = 0;
    b.parent = this;
    // A source with only a header gives a block with a grid but no values.
    if (source->values.allocated()) {
      b.values.allocate_uninitialised(source->values.size());
      std::copy(source->values.begin(), source->values.end(), b.values.begin());
    }
  }

  // Only now may the old blocks go, as everything needed from them has been copied. From here on
  // the collected pointers may lead to destroyed blocks, so only their number is used.
  storage_ = std::move(fresh);
  mask.reset();
  // An empty header clears what the earlier grid left behind; it must come before the fields set
  // below.
  set_from_header_array(HEADER_QUOR_GENERIC{});
  type_code = kind_code;
  value_size = 4;
  nb_blocks = static_cast<std::int32_t>(collected.size());
  // The global grid becomes a single cell over the union: blocks reaching from x = 100 to 350 give
  // dx = 250 and translx = 100.
  if (left <= right) {
    // The union's lower-left corner goes into the translation.
    nbx = 1;
    nby = 1;
    dx = right - left;
    dy = top - bottom;
    translx = left;
    transly = bottom;
  }
}

// ---- Tiling ------------------------------------------------------------------------------

void QUOR_REAL_MB_2D::split_into_blocks_real_mb_2d(const QUOR_ARRAY& source_array,
                                                   std::int32_t max_nbx, std::int32_t max_nby) {
  // Any other kind of array is passed over without an error, and this array keeps what it had.
  const auto* source = dynamic_cast<const QUOR_REAL_2D*>(&source_array);
  if (source == nullptr) return;
  if (max_nbx < 1 || max_nby < 1) {
    throw ArgumentError("split_into_blocks_real_mb_2d: block limits " + std::to_string(max_nbx) +
                        " x " + std::to_string(max_nby) + " must be at least 1 x 1");
  }
  const std::int32_t nx = std::max(source->nbx, 0);
  const std::int32_t ny = std::max(source->nby, 0);
  // The row copies below trust the cell counts, so too few values would mean reading past the end
  // of the source.
  if (source->values.size() < source->cell_count()) {
    throw ArgumentError("split_into_blocks_real_mb_2d: the source holds " +
                        std::to_string(source->values.size()) + " values, fewer than its " +
                        std::to_string(nx) + " x " + std::to_string(ny) + " cells");
  }
  // Rounded up: 1000 columns with at most 300 a block give 999 / 300 + 1 = 4 tiles, three of 300
  // and a last one of 100. An empty source still gets one block.
  const std::int32_t ntx = nx <= max_nbx ? 1 : (nx - 1) / max_nbx + 1;
  const std::int32_t nty = ny <= max_nby ? 1 : (ny - 1) / max_nby + 1;

  // The global part keeps the source's place; no global cells, so the
  // initialisation makes the global cell the blocks' bounding box.
  HEADER_QUOR_ARRAY record;
  record.origx = source->origx;
  record.origy = source->origy;
  record.translx = source->translx;
  record.transly = source->transly;
  record.nbblocks = ntx * nty;
  record.block_headers.resize(static_cast<std::size_t>(ntx) * static_cast<std::size_t>(nty));
  for (std::int32_t r = 1; r <= nty; ++r) {
    for (std::int32_t c = 1; c <= ntx; ++c) {
      // Tiles are numbered along x first: with ntx = 4, the tile at c = 2, r = 3 has index 2 * 4 +
      // 1 = 9. The copy loop finds its blocks by the same order.
      HEADER_QUOR_GENERIC& h = record.block_headers[static_cast<std::size_t>(r - 1) * ntx + c - 1];
      h.nbx = c < ntx ? max_nbx : nx - (ntx - 1) * max_nbx;
      h.nby = r < nty ? max_nby : ny - (nty - 1) * max_nby;
      h.dx = source->dx;
      h.dy = source->dy;
      // Converted to double before multiplying, so the cell offset cannot overflow 32 bits.
      h.origx = static_cast<double>(c - 1) * max_nbx * source->dx;
      h.origy = static_cast<double>(r - 1) * max_nby * source->dy;
      // As blocks read from files carry it: world = local + this.
      h.translx = source->translx + source->origx;
      h.transly = source->transly + source->origy;
    }
  }
  // init_real_mb_2d(record) without its zeroing: every value made here is
  // overwritten at once, and a second pass over the grid would double the
  // cost of the tiling.
  storage_.clear();
  mask.reset();
  // The header goes in before the blocks are allocated, since it brings their number and grids.
  set_from_header_array(record);
  value_size = 4;
  type_code = kind_code;
  allocate_blocks_array();
  for (std::size_t k = 0; k < storage_.size(); ++k) {
    QUOR_REAL_2D& b = *storage_[k];
    b.set_from_header_array(record.block_headers[k]);
    b.value_size = 4;
    b.type_code = type_code_real_2d;
    b.nb_blocks = 0;
    b.parent = this;
    // Left unset until the row loop below fills it; nothing may read these values before that.
    b.values.allocate_uninitialised(b.cell_count());
  }
  // Source rows in storage order, each cut across the blocks of its tile
  // row: the source is read once, front to back.
  for (std::size_t row = 0; row < static_cast<std::size_t>(ny); ++row) {
    // Tile row and row within the tile, both from 0: with max_nby = 300, source row 650 is row 50
    // of tile row 2.
    const std::size_t r = row / static_cast<std::size_t>(max_nby);
    const std::size_t j = row - r * static_cast<std::size_t>(max_nby);
    const float* from = source->values.data() + row * static_cast<std::size_t>(nx);
    for (std::size_t c = 0; c < static_cast<std::size_t>(ntx); ++c) {
      QUOR_REAL_2D& b = *storage_[r * static_cast<std::size_t>(ntx) + c];
      // Each block is packed to its own width, which can be smaller in the last tile column. The
      // target therefore steps by width, while the source steps by max_nbx.
      const std::size_t width = static_cast<std::size_t>(b.nbx);
      std::memcpy(b.values.data() + j * width, from + c * static_cast<std::size_t>(max_nbx),
                  width * sizeof(float));
    }
  }
  set_global_header_from_blocks_array();
}

// Tiles an array into a temporary multi-block array and writes that. The checks come before the
// tiling, so an unsuitable array or name costs no copy; during the write both the source and its
// tiled copy are in memory.
void write_file_split_into_blocks(const QUOR_ARRAY& array, std::string_view name, MaskFile mask,
                                  std::int32_t max_nbx, std::int32_t max_nby,
                                  std::optional<bool> world) {
  const std::string cleaned = clean_text(name);
  const std::string extension = file_extension(cleaned);
  const bool real = dynamic_cast<const QUOR_REAL_2D*>(&array) != nullptr;
  // Only the header text file describes blocks; the other forms would read
  // the blocks back as one cell.
  const bool text_header =
      extension != ".flt" && extension != ".asc" && extension != ".tif" && extension != ".hdr";
  if (!real || !text_header) {
    throw ArgumentError(cleaned + ": an array of " + std::to_string(array.nbx) + " x " +
                        std::to_string(array.nby) + " cells beyond the limits of " +
                        std::to_string(max_nbx) + " x " + std::to_string(max_nby) +
                        " is split into blocks only as 4-byte reals with a header text file" +
                        (real ? " (not " + extension + ")" : ""));
  }
  QUOR_REAL_MB_2D blocks;
  blocks.split_into_blocks_real_mb_2d(array, max_nbx, max_nby);
  blocks.write_file_array(name, mask, std::nullopt, std::nullopt, world);
}

// ---- Patch numbers -------------------------------------------------------------------------

void QUOR_ARRAY::patches_to_integer_array(QUOR_INTEGER_2D& result) const {
  // The header copy brings this array's own type, value size and block count, so these are
  // replaced before the integer values are allocated.
  result.set_from_header_array(get_header_array());
  result.value_size = 4;
  result.type_code = type_code_integer_2d;
  result.nb_blocks = 0;
  result.allocate_data_integer_2d();
  // Patches are written in rising order, so a cell listed in several of them ends up with the
  // highest patch number.
  for (std::int32_t p = 1; p <= patch_count(); ++p) {
    const DYNAMIC_LIST_OF_INTEGER& list = patches->member(p);
    // Decoded with the row length the patch was numbered with.
    const std::int32_t rl = list.row_length() > 0 ? list.row_length() : nbx;
    for (const std::int32_t k : list.values()) {
      // Cell indices count from 1; a smaller one, or a row length below 1, cannot be turned into a
      // cell.
      if (k < 1 || rl < 1) continue;
      std::int32_t i = 0;
      std::int32_t j = 0;
      index_to_ij(k, rl, i, j);
      // The patch may have been numbered on a grid of another size, so a decoded cell can lie
      // outside the result; such cells are dropped.
      if (i >= 1 && i <= result.nbx && j >= 1 && j <= result.nby) result.value(i, j) = p;
    }
  }
}

// Works through a temporary array, so the values, name and header of this one stay as they are.
void QUOR_ARRAY::write_patches_array(std::string_view name) const {
  QUOR_INTEGER_2D numbers;
  patches_to_integer_array(numbers);
  numbers.filename = array_file_name(clean_text(name));
  numbers.write_header_array();
  numbers.write_data_integer_2d();
}

}  // namespace vorozo
