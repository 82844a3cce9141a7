/*
 * Turns a text description of rectangular grid blocks into masks that say which cells of which
 * block are in use. Loading reads the contours, bounds and cell sizes, then sizes one enclosing
 * grid and one array per block. Filling the masks is a separate, later step: it selects the cells
 * inside each contour, settles overlaps between blocks in favour of the later one, trims
 * everything to the global contour and turns the selections into numbers ready to be written.
 * Block origins are kept relative to the enclosing grid, while contours stay in file coordinates,
 * so masking a block needs the enclosing origin as a shift.
 */
#include "model2d/bloc_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/grid.hpp"
#include "core/internal_helpers.hpp"
#include "core/text.hpp"

namespace vorozo {

namespace {

using detail::read_record;

// values more values, each a character and a separator at least.
void require_room(ftn::ListReader& file, std::int64_t values, const std::string& what) {
  // The last value needs no separator, hence the minus one: 4 values take at least 7 characters.
  // Checking before the loops and reservations makes an absurd count fail at once rather than
  // after a long read or a huge allocation.
  if (values > 0 && 2 * values - 1 > static_cast<std::int64_t>(file.characters_left())) {
    throw FileContentError(file.source(), file.line_number(),
                           what + ": more than the rest of the file holds");
  }
}

// NaN fails the first comparison and infinity the second, so both are refused along with zero and
// negative sizes.
bool positive_finite(double v) noexcept {
  return v > 0.0 && std::isfinite(v);
}

// Nearest multiple of step, one step more when v lies beyond half a step
// above it.
double snap(double v, double step) noexcept {
  // std::round takes halves away from zero: with a step of 5, 7.4 gives 5, 7.5 gives 10 and -7.5
  // gives -10.
  double r = std::round(v / step) * step;
  if (v - r > 0.5 * step) r += step;
  return r;
}

// Block grids compared with each other: same frame, so only the cell rules.
struct BlockGrid {
  // Both members are references, so copies of a BlockGrid passed by value still change the block's
  // own mask. The block's array and mask must outlive it.
  QUOR_REAL_2D& a;
  SelectionMask& m;

  // Tests the mask's extents as well as the grid's, since the two are held separately. It says
  // nothing about whether the cell is selected.
  bool inside(std::int32_t i, std::int32_t j) const noexcept {
    return i >= 1 && i <= a.nbx && j >= 1 && j <= a.nby && m.contains(i, j);
  }
  std::int32_t i_of(double x) const noexcept { return cell_index(x, a.origx, a.dx); }
  std::int32_t j_of(double y) const noexcept { return cell_index(y, a.origy, a.dy); }
  double x_of(std::int32_t i) const noexcept { return cell_centre(i, a.origx, a.dx); }
  double y_of(std::int32_t j) const noexcept { return cell_centre(j, a.origy, a.dy); }
  // The index range [lo, hi] clipped to the grid (empty when hi < lo).
  void clip(std::int32_t& i1, std::int32_t& i2, std::int32_t& j1, std::int32_t& j2) const noexcept {
    i1 = std::max(i1, 1);
    j1 = std::max(j1, 1);
    i2 = std::min({i2, a.nbx, m.nx()});
    j2 = std::min({j2, a.nby, m.ny()});
  }
};

enum class Pair { same, finer, coarser, mixed };

// Compares the first block with the second. When one axis has equal sizes the other decides: 5 x
// 10 against 5 x 20 is finer. Mixed means finer along one axis and coarser along the other, as 5 x
// 20 against 10 x 10. Equality is exact, with no tolerance.
Pair classify(double dxm, double dym, double dxl, double dyl) noexcept {
  const bool ex = dxm == dxl;
  const bool ey = dym == dyl;
  if (ex && ey) return Pair::same;
  if (ex || ey) return (dxm < dxl || dym < dyl) ? Pair::finer : Pair::coarser;
  if (dxm < dxl && dym < dyl) return Pair::finer;
  if (dxm > dxl && dym > dyl) return Pair::coarser;
  return Pair::mixed;
}

// Gives the ground under the selected cells of m to m and takes it from l. Only masks change, and
// the caller must have refused a mixed pair beforehand. Cell centres of one block are looked up
// directly in the other, which works because both origins are relative to the same enclosing grid.
void resolve_pair(BlockGrid m, BlockGrid l, Pair kind) {
  const double dxm = m.a.dx, dym = m.a.dy, dxl = l.a.dx, dyl = l.a.dy;
  // With the loops starting at 2, this leaves out the first and last column and row. A block under
  // three cells wide or high therefore takes nothing from the other.
  const std::int32_t last_i = std::min(m.a.nbx, m.m.nx()) - 1;
  const std::int32_t last_j = std::min(m.a.nby, m.m.ny()) - 1;
  // The outer ring of block m takes nothing: it only overlaps for the scheme.
  for (std::int32_t i = 2; i <= last_i; ++i) {
    for (std::int32_t j = 2; j <= last_j; ++j) {
      if (!m.m.selected(i, j)) continue;
      const double x = m.x_of(i);
      const double y = m.y_of(j);
      switch (kind) {
        case Pair::same: {
          const std::int32_t il = l.i_of(x), jl = l.j_of(y);
          if (l.inside(il, jl)) l.m.at(il, jl) = mask_clear;
          break;
        }
        // A coarse cell cannot be given up in part, so one selected fine cell takes all of it: the
        // coarse cell is cleared and every fine cell under it is selected, even those outside m's
        // own contour or in its outer ring. Fine cells added here may be visited later in the
        // loop, but they then find their coarse cell already clear and stop.
        case Pair::finer: {
          const std::int32_t il = l.i_of(x), jl = l.j_of(y);
          if (!l.inside(il, jl) || !l.m.selected(il, jl)) break;
          l.m.at(il, jl) = mask_clear;
          const double xl = l.x_of(il), yl = l.y_of(jl);
          // The bounds aim at the centres of the first and last fine cells, half a fine cell in
          // from the coarse edges, so that rounding at an edge cannot pick a neighbour. For a
          // coarse centre of 15, sizes 10 and 5 give 12.5 and 17.5: two fine cells.
          std::int32_t i1 = m.i_of(xl - 0.5 * dxl + 0.5 * dxm);
          std::int32_t j1 = m.j_of(yl - 0.5 * dyl + 0.5 * dym);
          std::int32_t i2 = m.i_of(xl + 0.5 * dxl - 0.5 * dxm);
          std::int32_t j2 = m.j_of(yl + 0.5 * dyl - 0.5 * dym);
          m.clip(i1, i2, j1, j2);
          for (std::int32_t jj = j1; jj <= j2; ++jj) {
            for (std::int32_t ii = i1; ii <= i2; ++ii) m.m.at(ii, jj) = mask_selected;
          }
          break;
        }
        // Here one cell of m may lie over several cells of l, and all those under it are cleared.
        // The same half-cell inset keeps the range off the edges, and clipping leaves an empty
        // range when the cell lies outside l.
        case Pair::coarser: {
          std::int32_t i1 = l.i_of(x - 0.5 * dxm + 0.5 * dxl);
          std::int32_t j1 = l.j_of(y - 0.5 * dym + 0.5 * dyl);
          std::int32_t i2 = l.i_of(x + 0.5 * dxm - 0.5 * dxl);
          std::int32_t j2 = l.j_of(y + 0.5 * dym - 0.5 * dyl);
          l.clip(i1, i2, j1, j2);
          for (std::int32_t jj = j1; jj <= j2; ++jj) {
            for (std::int32_t ii = i1; ii <= i2; ++ii) l.m.at(ii, jj) = mask_clear;
          }
          break;
        }
        case Pair::mixed:
          return;
      }
    }
  }
}

// Writes set_value where the mask selects and 0 elsewhere. Without a mask the whole array stays 0.
// The extents shared by mask, grid and storage bound the loop, so a smaller mask leaves the
// remaining cells at 0.
void values_from_mask(QUOR_REAL_2D& a, float set_value) {
  if (!a.values.allocated() || a.values.size() < a.cell_count()) a.allocate_data_array();
  a.values.zero();
  if (!a.mask) return;
  const SharedExtents e = shared_extents(*a.mask, a.nbx, a.nby, a.values.size());
  for (std::int32_t j = 1; j <= e.ny; ++j) {
    for (std::int32_t i = 1; i <= e.nx; ++i) {
      if (a.mask->selected(i, j)) a.value(i, j) = set_value;
    }
  }
}

}  // namespace

// ---- BLOC_EXTENT --------------------------------------------------------------

void BLOC_EXTENT::read_bloc_extent(ftn::ListReader& file) {
  // Vertices are appended to the contour as it stands, so this expects a freshly made block; a
  // second call would add to the first contour. A count of 0 is accepted here, though
  // compute_bloc_extent later refuses an empty contour. Cell sizes are not read here: they follow
  // after the last block in the file.
  std::int32_t n = 0;
  read_record(file, "the vertex count of a block contour", n);
  if (n < 0) {
    throw FileContentError(file.source(), file.line_number(),
                           "a block contour of " + std::to_string(n) + " vertices");
  }
  // The vertices, then the two bound lines: two values each.
  require_room(file, 2 * std::int64_t{n} + 4,
               "a block contour of " + std::to_string(n) + " vertices");
  for (std::int32_t k = 1; k <= n; ++k) {
    double x = 0.0, y = 0.0;
    const std::string what = "vertex " + std::to_string(k) + " of a block contour";
    read_record(file, what, x, y);
    require_finite(file.source(), file.line_number(), "x of " + what, x);
    require_finite(file.source(), file.line_number(), "y of " + what, y);
    contour.add_vertex_xyz_vector(x, y);
  }
  contour.close_vector();
  read_record(file, "the x bounds of a block", xmin, xmax);
  require_finite(file.source(), file.line_number(), "xmin of a block", xmin);
  require_finite(file.source(), file.line_number(), "xmax of a block", xmax);
  read_record(file, "the y bounds of a block", ymin, ymax);
  require_finite(file.source(), file.line_number(), "ymin of a block", ymin);
  require_finite(file.source(), file.line_number(), "ymax of a block", ymax);
}

// Derives the grid from the current bounds at each call. Bounds 90 to 210 with cells of 5 give 24
// columns, and if the enclosing grid starts at 40 the block's origin is 50. As that origin depends
// on the bounds of all blocks, every block must be read before this is called.
HEADER_QUOR_ARRAY BLOC_EXTENT::header_of_bloc_extent() const {
  if (parent == nullptr) throw ArgumentError("header_of_bloc_extent: the block has no parent");
  const HEADER_QUOR_ARRAY g = parent->global_extent_bloc_file();
  HEADER_QUOR_ARRAY h;
  h.nbx = int_trunc((xmax - xmin) / cell_dx);
  h.nby = int_trunc((ymax - ymin) / cell_dy);
  h.dx = cell_dx;
  h.dy = cell_dy;
  h.origx = xmin - g.origx;
  h.origy = ymin - g.origy;
  return h;
}

// Replaces the bounds read from the file with ones derived from the contour, and needs the cell
// sizes already set. Arrays are sized from the bounds, so call it before
// create_block_arrays_bloc_file; otherwise the arrays and the shift used when masking no longer
// agree.
void BLOC_EXTENT::compute_bloc_extent() {
  if (parent == nullptr) throw ArgumentError("compute_bloc_extent: the block has no parent");
  const double sx = parent->snap_dx;
  const double sy = parent->snap_dy;
  if (!(sx != 0.0) || !(sy != 0.0) || !std::isfinite(sx) || !std::isfinite(sy)) {
    throw ArgumentError("compute_bloc_extent: snap steps " + std::to_string(sx) + " and " +
                        std::to_string(sy) + "; both must be set, not zero");
  }
  if (contour.nb_vertices() < 1) throw ArgumentError("compute_bloc_extent: the contour is empty");
  double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
  const SEGMENT_PTR* s = contour.first();
  for (std::int32_t k = 0; k < contour.nb_vertices() && s != nullptr; ++k, s = s->next) {
    x0 = std::min(x0, s->vertex->x);
    x1 = std::max(x1, s->vertex->x);
    y0 = std::min(y0, s->vertex->y);
    y1 = std::max(y1, s->vertex->y);
  }
  // With a snap step of 10, cells of 5 and no margin, a contour from 103 to 198 snaps to 100 and
  // 200, then widens to 90 and 210. Snapping can move a bound inward by up to half a step, which
  // the two cells and the margin have to make up for.
  xmin = snap(x0, sx) - 2.0 * cell_dx - parent->margin_x;
  xmax = snap(x1, sx) + 2.0 * cell_dx + parent->margin_x;
  ymin = snap(y0, sy) - 2.0 * cell_dy - parent->margin_y;
  ymax = snap(y1, sy) + 2.0 * cell_dy + parent->margin_y;
}

// ---- BLOC_FILE ----------------------------------------------------------------

BLOC_EXTENT& BLOC_FILE::extent(std::int32_t n) {
  // Blocks are numbered from 1, as in the messages and in the mask values.
  if (n < 1 || static_cast<std::size_t>(n) > extents.size()) {
    throw ArgumentError("block " + std::to_string(n) + " of " + std::to_string(extents.size()));
  }
  return *extents[static_cast<std::size_t>(n - 1)];
}

const BLOC_EXTENT& BLOC_FILE::extent(std::int32_t n) const {
  // The cast is harmless because the other overload only looks the block up and changes nothing.
  return const_cast<BLOC_FILE*>(this)->extent(n);
}

void BLOC_FILE::load_bloc_file(std::string_view name) {
  read_bloc_file(name);
  create_block_arrays_bloc_file();
}

// Reads in file order: block count, global contour, the contour and bounds of each block, then one
// line of cell sizes per block. A throw part way leaves the object with what was read so far.
void BLOC_FILE::read_bloc_file(std::string_view name) {
  file_name = std::string(trim_trailing_blanks(name));
  ftn::ListReader file = ftn::ListReader::from_file(file_name);

  read_record(file, "the block count", block_count, aux_value);
  if (block_count < 1) {
    throw FileContentError(
        file_name, file.line_number(),
        std::to_string(block_count) + " blocks: a block file needs one at least");
  }
  std::int32_t count = 0;
  read_record(file, "the vertex count of the global contour", count);
  // The sign of the count carries the layout: -4 means four vertices with three values each, 4
  // means four with two. The absolute value is taken in 64 bits because the lowest 32-bit integer
  // has no positive counterpart.
  contour_flags = count < 0;
  const std::int64_t n = std::llabs(std::int64_t{count});
  const std::int64_t per_vertex = contour_flags ? 3 : 2;
  // Each block holds a vertex count, two bound lines and a cell line: seven
  // values at least.
  require_room(
      file, n * per_vertex + 7 * std::int64_t{block_count},
      std::to_string(n) + " contour vertices and " + std::to_string(block_count) + " blocks");

  contour.init_vector();
  extents.clear();
  // Reserving is done only after the room check, so the file's length bounds the block count.
  extents.reserve(static_cast<std::size_t>(block_count));
  for (std::int32_t b = 0; b < block_count; ++b) extents.push_back(std::make_unique<BLOC_EXTENT>());

  for (std::int64_t k = 1; k <= n; ++k) {
    const std::string what = "vertex " + std::to_string(k) + " of the global contour";
    double x = 0.0, y = 0.0, flag = 0.0;
    if (contour_flags) {
      read_record(file, what, x, y, flag);
    } else {
      read_record(file, what, x, y);
    }
    require_finite(file_name, file.line_number(), "x of " + what, x);
    require_finite(file_name, file.line_number(), "y of " + what, y);
    contour.add_vertex_xyz_vector(x, y);
    // The flag applies to the vertex just added, so this must follow the insertion directly.
    if (contour_flags && flag != 0.0) contour.last()->edge = false;
  }
  contour.close_vector();

  for (auto& e : extents) {
    // The blocks keep this object's address to reach the enclosing extent and snap steps, so it
    // must stay in place while they are in use.
    e->parent = this;
    e->read_bloc_extent(file);
  }
  std::int32_t b = 0;
  for (auto& e : extents) {
    ++b;
    read_record(file, "the cell sizes of block " + std::to_string(b), e->cell_dx, e->cell_dy);
    if (!positive_finite(e->cell_dx) || !positive_finite(e->cell_dy)) {
      throw FileContentError(file_name, file.line_number(),
                             "block " + std::to_string(b) + " has cells of " +
                                 ftn::list_record(e->cell_dx) + " by " +
                                 ftn::list_record(e->cell_dy) + ": sizes must be positive");
    }
  }
}

// Takes the outermost bounds, and the smallest cell size along each axis separately: blocks of 10
// x 5 and 5 x 10 cells give a 5 x 5 grid. Its origin stays in file coordinates, unlike those of
// the blocks.
HEADER_QUOR_ARRAY BLOC_FILE::global_extent_bloc_file() const {
  if (extents.empty()) throw ArgumentError("global_extent_bloc_file: the description has no block");
  double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300, sx = 1e300, sy = 1e300;
  for (const auto& e : extents) {
    x0 = std::min(x0, e->xmin);
    x1 = std::max(x1, e->xmax);
    y0 = std::min(y0, e->ymin);
    y1 = std::max(y1, e->ymax);
    sx = std::min(sx, e->cell_dx);
    sy = std::min(sy, e->cell_dy);
  }
  HEADER_QUOR_ARRAY g;
  g.nbx = int_trunc((x1 - x0) / sx);
  g.nby = int_trunc((y1 - y0) / sy);
  g.dx = sx;
  g.dy = sy;
  g.origx = x0;
  g.origy = y0;
  g.nbblocks = block_count;
  return g;
}

void BLOC_FILE::create_block_arrays_bloc_file() {
  HEADER_QUOR_ARRAY g = global_extent_bloc_file();
  // Bounds that give no cell along an axis leave nothing to mask.
  const auto require_cells = [&](const HEADER_QUOR_GENERIC& h, const std::string& what) {
    if (h.nbx < 1 || h.nby < 1) {
      throw FileContentError(file_name, 0,
                             what + " has a grid of " + std::to_string(h.nbx) + " x " +
                                 std::to_string(h.nby) + " cells: its bounds hold no cell");
    }
  };
  require_cells(g, "the enclosing grid of the blocks");
  std::int32_t b = 0;
  for (const auto& e : extents) {
    g.block_headers.push_back(e->header_of_bloc_extent());
    require_cells(g.block_headers.back(), "block " + std::to_string(++b));
  }
  g.nbblocks = static_cast<std::int32_t>(extents.size());
  HEADER_QUOR_GENERIC single;
  single.copy_header(g);
  // The global mask is one plain grid covering all blocks, so it takes the frame of g without its
  // block count.
  single.nbblocks = 0;
  global_mask.init_real_2d(single);
  block_masks.init_real_mb_2d(g);
}

// Needs the block arrays to exist. Values are written last because settling overlaps and trimming
// still change the selections. In the end the global array holds 1 inside the contour, block b
// holds its own number b where it is selected, and everything else is 0.
void BLOC_FILE::fill_block_masks_bloc_file() {
  const HEADER_QUOR_ARRAY g = global_extent_bloc_file();
  global_mask.init_mask_array();
  global_mask.mask_inside_vector_array(contour);
  for (std::int32_t b = 1; b <= static_cast<std::int32_t>(extents.size()); ++b) {
    QUOR_REAL_2D* blk = block_masks.block(b);
    if (blk == nullptr)
      throw ArgumentError("fill_block_masks_bloc_file: the block arrays are not set up");
    blk->init_mask_array();
    // The block grid starts relative to the enclosing grid while its contour is in file
    // coordinates, so the enclosing origin is passed to bring them together. The global mask needs
    // no such shift.
    blk->mask_inside_vector_array(extent(b).contour, g.origx, g.origy);
  }
  mesh_blocks_bloc_file();
  values_from_mask(global_mask, 1.0F);
  for (std::int32_t b = 1; b <= static_cast<std::int32_t>(extents.size()); ++b) {
    values_from_mask(*block_masks.block(b), static_cast<float>(b));
  }
}

void BLOC_FILE::mesh_blocks_bloc_file() {
  const HEADER_QUOR_ARRAY g = global_extent_bloc_file();
  const auto n = static_cast<std::int32_t>(extents.size());
  const auto grid = [&](std::int32_t b) {
    QUOR_REAL_2D* blk = block_masks.block(b);
    if (blk == nullptr)
      throw ArgumentError("mesh_blocks_bloc_file: the block arrays are not set up");
    if (!blk->mask) blk->init_mask_array();
    return BlockGrid{*blk, *blk->mask};
  };
  // Each pair is met once with m as the later block, so three blocks give (2,1), (3,1), (3,2) and
  // the highest number wins a shared area. A mixed pair throws after earlier pairs have already
  // altered their masks.
  for (std::int32_t m = 2; m <= n; ++m) {
    for (std::int32_t l = 1; l < m; ++l) {
      const BlockGrid gm = grid(m);
      const BlockGrid gl = grid(l);
      const Pair kind = classify(gm.a.dx, gm.a.dy, gl.a.dx, gl.a.dy);
      if (kind == Pair::mixed) {
        console().write_line(kMixedResolutionMessage);
        throw FileContentError(file_name, 0,
                               std::string(kMixedResolutionMessage) + " (block " +
                                   std::to_string(m) + " is finer than block " + std::to_string(l) +
                                   " along one axis, coarser along the other)");
      }
      resolve_pair(gm, gl, kind);
    }
  }
  // Trimming has to follow the pairs, because taking over a whole coarse cell can select fine
  // cells that lie outside the global contour.
  for (std::int32_t b = 1; b <= n; ++b) {
    const BlockGrid gb = grid(b);
    QUOR_REAL_2D inside;
    inside.set_from_header_array(gb.a.get_header_array(0));
    inside.init_mask_array();
    inside.mask_inside_vector_array(contour, g.origx, g.origy);
    const SelectionMask& keep = *inside.mask;
    const std::int32_t nx = std::min(gb.m.nx(), keep.nx());
    const std::int32_t ny = std::min(gb.m.ny(), keep.ny());
    for (std::int32_t j = 1; j <= gb.m.ny(); ++j) {
      for (std::int32_t i = 1; i <= gb.m.nx(); ++i) {
        // Cells beyond the extents of the trimming mask count as outside and are cleared too.
        if (i > nx || j > ny || !keep.selected(i, j)) gb.m.at(i, j) = mask_clear;
      }
    }
  }
}

// Writes the arrays as they stand, so the masks must be filled first. Trailing blanks are dropped
// before the suffixes are added: "run  " gives run_napgen.bin and run_napbloc.bin.
void BLOC_FILE::write_masks_bloc_file(std::string_view name) {
  const std::string stem(trim_trailing_blanks(name));
  global_mask.write_file_array(stem + "_napgen.bin");
  block_masks.write_file_array(stem + "_napbloc.bin");
}

}  // namespace vorozo
