// The patch store of the gridded arrays: making and filling patches, their
// extents, growing and shrinking them, copying them, their outlines, the
// selection made of them and the refill of small patches.
#include <omp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/cell_stencil.hpp"
#include "core/codes.hpp"
#include "core/error.hpp"
#include "core/grid.hpp"
#include "core/text.hpp"
#include "geometry/zone.hpp"

namespace vorozo {

namespace {

// 0-based cell of linear number k decoded with row length nx on an nx x ny
// grid, or -1 when it lies outside (a patch made on another grid).
std::ptrdiff_t cell_of(std::int32_t k, std::int32_t nx, std::int32_t ny) noexcept {
  // Numbers are 1-based and run along the rows. On a 4 x 3 grid number 6 gives 5, which is cell
  // (2, 2), and number 13 gives -1. The product below is taken in 64 bits so that a large grid
  // cannot overflow it.
  if (nx <= 0 || ny <= 0 || k < 1) return -1;
  const std::int64_t c = std::int64_t{k} - 1;
  if (c >= std::int64_t{nx} * ny) return -1;
  return static_cast<std::ptrdiff_t>(c);
}

std::size_t grid_cells(std::int32_t nx, std::int32_t ny) noexcept {
  // The signs are tested before the casts, because a negative size would turn into a huge unsigned
  // one.
  return nx > 0 && ny > 0 ? static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) : 0;
}

// One byte per cell of the nx x ny grid: `in` on the cells of list, the
// complement elsewhere.
std::vector<std::uint8_t> patch_flags(const DYNAMIC_LIST_OF_INTEGER& list, std::int32_t nx,
                                      std::int32_t ny, std::uint8_t in) {
  // With in = 1 the flags mark the patch, as shrinking needs. With in = 0 they mark the cells
  // still free, as growing needs.
  std::vector<std::uint8_t> flags(grid_cells(nx, ny), in == 0 ? 1 : 0);
  for (const std::int32_t k : list.values()) {
    if (const std::ptrdiff_t c = cell_of(k, nx, ny); c >= 0) flags[c] = in;
  }
  return flags;
}

void refuse_cell(const QUOR_ARRAY& a, std::int32_t i, std::int32_t j, const char* operation) {
  // Without this test a bad column would silently name another cell: on a grid 10 cells wide, (11,
  // 1) has the same number 11 as (1, 2).
  if (i >= 1 && i <= a.nbx && j >= 1 && j <= a.nby) return;
  throw ArgumentError(std::string(operation) + ": cell (" + std::to_string(i) + ", " +
                      std::to_string(j) + ") lies outside the grid of " + std::to_string(a.nbx) +
                      " x " + std::to_string(a.nby) + " cells");
}

// The side neighbours in their order: left, right, lower, upper.
const std::vector<NeighbourOffset>& side_neighbours() {
  // This order also decides the order in which grow_patch_array appends new cells.
  static const std::vector<NeighbourOffset> four{{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
  return four;
}

}  // namespace

DYNAMIC_LIST_OF_INTEGER& QUOR_ARRAY::patch(std::int32_t p) {
  // Casting const away is valid because this overload is only reached on a non-const array. The
  // range check stays in one place.
  return const_cast<DYNAMIC_LIST_OF_INTEGER&>(std::as_const(*this).patch(p));
}

const DYNAMIC_LIST_OF_INTEGER& QUOR_ARRAY::patch(std::int32_t p) const {
  if (p < 1 || p > patch_count()) {
    throw ArgumentError("patch number " + std::to_string(p) + " outside 1.." +
                        std::to_string(patch_count()));
  }
  return patches->member(p);
}

void QUOR_ARRAY::allocate_patches_array() {
  // An array of blocks holds no patches through this call; the request goes down to each block
  // that exists.
  if (nb_blocks > 0) {
    for (std::int32_t b = 1; b <= nb_blocks; ++b) {
      if (QUOR_ARRAY* block = blocks(b)) block->allocate_patches_array();
    }
    return;
  }
  // An existing set is kept with its patches. init_patches_array is the one that starts afresh.
  if (!patches) patches = std::make_unique<DYNAMIC_SET_OF_INTEGERS>();
}

void QUOR_ARRAY::init_patches_array(std::int32_t growth_step) {
  if (nb_blocks > 0) {
    for (std::int32_t b = 1; b <= nb_blocks; ++b) {
      if (QUOR_ARRAY* block = blocks(b)) block->init_patches_array(growth_step);
    }
    return;
  }
  allocate_patches_array();
  patches->init_set_of_integers(growth_step);
  // It may point at a member of the set just reset, so it must not be used until a patch is added.
  current_patch = nullptr;
}

void QUOR_ARRAY::add_patch_array(std::int32_t i, std::int32_t j, std::int32_t growth_step) {
  refuse_cell(*this, i, j, "add_patch_array");
  if (!patches) patches = std::make_unique<DYNAMIC_SET_OF_INTEGERS>();
  patches->add_list_set_of_integers(growth_step);
  // Taken after the set may have moved its members.
  current_patch = &patches->member(patches->count());
  // A reused member would keep the name of an earlier patch.
  current_patch->set_name("");
  // Kept with the patch so that its cell numbers can still be decoded on an array with another row
  // length.
  current_patch->set_row_length(nbx);
  current_patch->append_list_integer(ij_to_index(i, j, nbx));
}

void QUOR_ARRAY::add_cell_to_patch_array(std::int32_t i, std::int32_t j) {
  refuse_cell(*this, i, j, "add_cell_to_patch_array");
  if (current_patch == nullptr) throw ArgumentError("add_cell_to_patch_array: no current patch");
  current_patch->append_list_integer(ij_to_index(i, j, nbx));
}

void QUOR_ARRAY::set_patch_name_array(std::string_view text) {
  if (current_patch == nullptr) throw ArgumentError("set_patch_name_array: no current patch");
  current_patch->set_name(clean_text(text));
}

void QUOR_ARRAY::get_patch_extent(std::int32_t p, std::int32_t& min_i, std::int32_t& min_j,
                                  std::int32_t& max_i, std::int32_t& max_j) const {
  const DYNAMIC_LIST_OF_INTEGER& list = patch(p);
  const std::int32_t* cells = list.values().data();
  const std::int32_t n = list.count();
  const std::int32_t nx = nbx;
  const std::int32_t ny = nby;
  // The limits start crossed over. A patch with no cell on the grid therefore returns minima at
  // the largest integer and maxima at the smallest, which callers must test for before using them
  // as a range.
  std::int32_t lo_i = std::numeric_limits<std::int32_t>::max();
  std::int32_t lo_j = lo_i;
  std::int32_t hi_i = std::numeric_limits<std::int32_t>::min();
  std::int32_t hi_j = hi_i;
  // Minima and maxima do not depend on the order they are taken in.
#pragma omp parallel for schedule(static) reduction(min           \
                                                    : lo_i, lo_j) \
    reduction(max                                                 \
              : hi_i, hi_j) if (n > 200000)
  for (std::int32_t q = 0; q < n; ++q) {
    const std::ptrdiff_t c = cell_of(cells[q], nx, ny);
    // Cells off the grid add nothing to the extent.
    if (c < 0) continue;
    const auto i = static_cast<std::int32_t>(c % nx) + 1;
    const auto j = static_cast<std::int32_t>(c / nx) + 1;
    lo_i = std::min(lo_i, i);
    hi_i = std::max(hi_i, i);
    lo_j = std::min(lo_j, j);
    hi_j = std::max(hi_j, j);
  }
  min_i = lo_i;
  min_j = lo_j;
  max_i = hi_i;
  max_j = hi_j;
}

std::array<std::int32_t, 4> QUOR_ARRAY::patch_index_bounds_array(std::int32_t p) const {
  // The order is min i, max i, min j, max j. If no cell lies on the grid the start values come
  // back, and b[0] > b[1] tells the caller so.
  std::array<std::int32_t, 4> b{nbx, 0, nby, 0};
  for (const std::int32_t k : patch(p).values()) {
    const std::ptrdiff_t c = cell_of(k, nbx, nby);
    if (c < 0) continue;
    const auto i = static_cast<std::int32_t>(c % nbx) + 1;
    const auto j = static_cast<std::int32_t>(c / nbx) + 1;
    b[0] = std::min(b[0], i);
    b[1] = std::max(b[1], i);
    b[2] = std::min(b[2], j);
    b[3] = std::max(b[3], j);
  }
  return b;
}

void QUOR_ARRAY::grow_patch_array(std::int32_t p, std::int32_t rings, bool use_mask) {
  DYNAMIC_LIST_OF_INTEGER& list = patch(p);
  const std::size_t cells = grid_cells(nbx, nby);
  if (cells == 0) return;
  // Holds 1 for cells not yet tried. The patch's own cells start at 0, so none is appended twice.
  std::vector<std::uint8_t> free_cell = patch_flags(list, nbx, nby, 0);
  const std::vector<std::uint8_t> allowed = selected_cells(*this, use_mask);
  const CellStencil stencil(side_neighbours(), nbx, nby);
  // Each ring starts from the cells the previous one appended. From a single cell well inside the
  // grid, ring 1 adds 4 (5 in all), and ring 2 looks only at cells 2 to 5 and adds 8 (13 in all).
  std::int32_t first = 1;
  for (std::int32_t ring = 1; ring <= rings; ++ring) {
    // The end is fixed before the loop because the list grows inside it. Without that, cells added
    // in this ring would be spread again in the same ring.
    const std::int32_t end = list.count();
    // The last ring added nothing, so further rings cannot either.
    if (first > end) return;
    for (std::int32_t q = first; q <= end; ++q) {
      // The list is read by position each time, as an append in this loop may move its storage.
      const std::ptrdiff_t c = cell_of(list(q), nbx, nby);
      if (c < 0) continue;
      stencil.for_each_neighbour(static_cast<std::size_t>(c), [&](std::size_t n) {
        if (free_cell[n] != 0) {
          // A cell refused by the mask is spent all the same.
          free_cell[n] = 0;
          if (allowed[n] != 0) list.append_list_integer(static_cast<std::int32_t>(n) + 1);
        }
        return false;
      });
    }
    first = end + 1;
  }
}

void QUOR_ARRAY::shrink_patch_array(std::int32_t p, std::int32_t passes) {
  DYNAMIC_LIST_OF_INTEGER& list = patch(p);
  const std::size_t cells = grid_cells(nbx, nby);
  if (cells == 0) return;
  // Holds 1 for cells still in the patch. A 3 x 3 patch inside a larger grid keeps its centre
  // after one pass and is empty after two.
  std::vector<std::uint8_t> inside = patch_flags(list, nbx, nby, 1);
  const CellStencil stencil(side_neighbours(), nbx, nby);
  std::vector<std::int32_t> kept;
  std::vector<std::size_t> removed;
  for (std::int32_t pass = 1; pass <= passes; ++pass) {
    // Every cell is judged against the patch as it stood at the start of
    // the pass; the survivors keep their order, compacted in one sweep.
    kept.clear();
    removed.clear();
    for (const std::int32_t k : list.values()) {
      const std::ptrdiff_t c = cell_of(k, nbx, nby);
      bool border = false;
      if (c >= 0) {
        // Returning true stops at the first neighbour outside the patch, so a later neighbour
        // cannot reset border. Only cells of the grid are neighbours: the grid's edge alone makes
        // no border, and a patch that covers the whole grid does not shrink.
        stencil.for_each_neighbour(static_cast<std::size_t>(c),
                                   [&](std::size_t n) { return border = inside[n] == 0; });
      }
      if (border) {
        removed.push_back(static_cast<std::size_t>(c));
      } else {
        kept.push_back(k);
      }
    }
    // With nothing removed the flags are unchanged, and each further pass would give the same
    // result.
    if (removed.empty()) return;
    // The flags change only after all cells were judged. Clearing them earlier would let one pass
    // eat through the patch.
    for (const std::size_t c : removed) inside[c] = 0;
    list.clear();
    for (const std::int32_t k : kept) list.append_list_integer(k);
  }
}

void QUOR_ARRAY::copy_patches_array(const QUOR_ARRAY& other) {
  // Copying onto itself must stop here, because the reset below would empty the source.
  if (&other == this) return;
  const std::int32_t n = other.patch_count();
  // The old patches go even when the other array has none, so the result then is an empty set.
  init_patches_array(n > 0 ? n : kSetGrowthStep);
  if (n == 0) return;
  patches->copy_set_of_integers(*other.patches);
  // The cells keep the row length they were numbered with.
  for (std::int32_t p = 1; p <= n; ++p) {
    patches->member(p).set_row_length(other.patches->member(p).row_length());
  }
  current_patch = nullptr;
}

std::unique_ptr<ZONES> QUOR_ARRAY::patches_to_zones_array(bool add_translation,
                                                          bool orientation) const {
  auto result = std::make_unique<ZONES>();
  const std::int32_t count = patch_count();
  if (count == 0) return result;
  const std::int32_t nx = nbx;
  const std::int32_t ny = nby;
  // A margin of one cell on every side, which no patch reaches: edges on
  // the grid's border are outline edges.
  const auto row = static_cast<std::size_t>(std::max(nx, 0)) + 2;
  // One flag array serves all patches in turn: 0 is outside, 1 in the patch, 2 in the patch with
  // its edges already made. It must be all 0 again before the next patch.
  std::vector<std::uint8_t> flag(row * (static_cast<std::size_t>(std::max(ny, 0)) + 2), 0);
  const auto at = [row](std::size_t i, std::size_t j) { return j * row + i; };
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<double> coordinates;
  std::vector<std::int32_t> labels;
  const double hx = dx / 2.0;
  const double hy = dy / 2.0;
  const double tx = add_translation ? translx : 0.0;
  const double ty = add_translation ? transly : 0.0;

  for (std::int32_t p = 1; p <= count; ++p) {
    const DYNAMIC_LIST_OF_INTEGER& list = patches->member(p);
    // Each patch gets its zone, also one without cells on the grid, so zone p belongs to patch p.
    ZONE& zone = result->add_new_zone_zones(list.name());
    // All cells are marked before any edge is made, as an edge depends on whether the neighbour
    // belongs to the patch.
    for (const std::int32_t k : list.values()) {
      const std::ptrdiff_t c = cell_of(k, nx, ny);
      if (c >= 0)
        flag[at(static_cast<std::size_t>(c % nx) + 1, static_cast<std::size_t>(c / nx) + 1)] = 1;
    }
    xs.clear();
    ys.clear();
    // Each edge with the patch on its left: outer outlines counter-clockwise,
    // holes clockwise. A cell listed twice gives its edges once (flag 2).
    const auto edge = [&](double x1, double y1, double x2, double y2) {
      xs.push_back(x1 + tx);
      ys.push_back(y1 + ty);
      xs.push_back(x2 + tx);
      ys.push_back(y2 + ty);
    };
    for (const std::int32_t k : list.values()) {
      const std::ptrdiff_t c = cell_of(k, nx, ny);
      if (c < 0) continue;
      const auto i = static_cast<std::size_t>(c % nx) + 1;
      const auto j = static_cast<std::size_t>(c / nx) + 1;
      if (flag[at(i, j)] == 2) continue;
      flag[at(i, j)] = 2;
      const double x = cell_centre(static_cast<std::int32_t>(i), origx, dx);
      const double y = cell_centre(static_cast<std::int32_t>(j), origy, dy);
      // An edge is made only where the neighbour is outside, so sides shared by two cells drop
      // out. A lone cell of 10 x 10 centred on (5, 5) gives four edges: down from (0, 10), up from
      // (10, 0), right from (0, 0) and left from (10, 10).
      if (flag[at(i - 1, j)] == 0) edge(x - hx, y + hy, x - hx, y - hy);
      if (flag[at(i + 1, j)] == 0) edge(x + hx, y - hy, x + hx, y + hy);
      if (flag[at(i, j - 1)] == 0) edge(x - hx, y - hy, x + hx, y - hy);
      if (flag[at(i, j + 1)] == 0) edge(x + hx, y + hy, x - hx, y + hy);
    }
    // Only the cells this patch set are cleared, which costs far less than wiping the whole grid
    // for each patch.
    for (const std::int32_t k : list.values()) {
      const std::ptrdiff_t c = cell_of(k, nx, ny);
      if (c >= 0)
        flag[at(static_cast<std::size_t>(c % nx) + 1, static_cast<std::size_t>(c / nx) + 1)] = 0;
    }
    const auto ends = static_cast<std::int32_t>(xs.size());
    if (ends > 0) {
      // All x come first, then all y. The labels have two halves as well: the segment number, then
      // which end of it. Two edges have 4 ends and the labels 1, 1, 2, 2 followed by 1, 2, 1, 2.
      coordinates.assign(xs.begin(), xs.end());
      coordinates.insert(coordinates.end(), ys.begin(), ys.end());
      labels.resize(2 * xs.size());
      for (std::int32_t e = 0; e < ends; ++e) {
        labels[static_cast<std::size_t>(e)] = e / 2 + 1;
        labels[static_cast<std::size_t>(ends + e)] = e % 2 + 1;
      }
      zone.polygons_from_segments_zone(coordinates, labels, ends, 1e-8);
    }
    zone.orient_polygons_zone(orientation);
  }
  return result;
}

// ---- Real arrays ------------------------------------------------------------------

void QUOR_REAL_2D::mask_from_patches_real_2d(std::span<const std::int32_t> patch_numbers,
                                             bool invert) {
  for (const std::int32_t p : patch_numbers) patch(p);  // every number checked before a change
  if (!mask.has_value()) init_mask_array();
  if (!mask.has_value()) return;  // a block count set on a single-block array
  SelectionMask& m = *mask;
  // The previous selection is wiped, so the mask ends up with the given patches alone.
  for (std::int32_t j = 1; j <= m.ny(); ++j) {
    std::fill_n(&m.at(1, j), m.nx(), mask_clear);
  }
  for (const std::int32_t p : patch_numbers) {
    const DYNAMIC_LIST_OF_INTEGER& list = patch(p);
    // Decoded with the row length the patch was numbered with.
    const std::int32_t rl = list.row_length() > 0 ? list.row_length() : nbx;
    for (const std::int32_t k : list.values()) {
      if (k < 1) continue;
      std::int32_t i = 0;
      std::int32_t j = 0;
      index_to_ij(k, rl, i, j);
      if (m.contains(i, j)) m.at(i, j) = mask_selected;
    }
  }
  if (invert) {
    std::uint8_t* b = m.data();
    // Flipping all bits swaps the two states only as long as mask_selected and mask_clear are each
    // other's bitwise complement.
    for (std::size_t n = 0; n < m.size(); ++n) b[n] = static_cast<std::uint8_t>(~b[n]);
  }
}

void QUOR_REAL_2D::fill_small_patches_real_2d(FILTER_HEADER& filter) {
  const std::size_t cells = grid_cells(nbx, nby);
  if (cells == 0) return;
  if (values.size() < cells) {
    throw ArgumentError("fill_small_patches_real_2d: the array holds " +
                        std::to_string(values.size()) + " values for " + std::to_string(cells) +
                        " cells");
  }
  // An existing mask is used as it is. A new one starts with every cell selected, so that the
  // condition sees the whole grid.
  if (!mask.has_value()) {
    init_mask_array();
    if (!mask.has_value()) return;
    mask->fill(mask_selected);
  }
  // Patches with an area below this are filled, in the squared units of dx and dy. With cells of
  // 25 x 25, 15 cells cover 9375 and are filled, while 16 cover exactly 10000 and are left.
  const float limit = 10000.0F;
  std::vector<float> v;
  std::vector<std::uint8_t> known;
  std::vector<std::uint8_t> reached;
  patches_by_condition_real_2d(filter, true);
  // Each round fills one ring of every small patch, then finds the patches anew, until a round
  // changes nothing.
  for (;;) {
    bool changed = false;
    for (std::int32_t p = 1; p <= patch_count(); ++p) {
      const DYNAMIC_LIST_OF_INTEGER& list = patches->member(p);
      // An empty patch has nothing to fill: treating it would never end.
      if (list.count() == 0) continue;
      const auto area = static_cast<float>(static_cast<double>(list.count()) * dx * dy);
      if (!(area < limit)) continue;
      std::array<std::int32_t, 4> b = patch_index_bounds_array(p);
      if (b[0] > b[1]) continue;  // no cell inside the grid
      // The box is widened by one cell on each side, clipped to the grid, so that it takes in
      // cells around the patch to fill from.
      if (b[0] > 1) --b[0];
      if (b[1] < nbx) ++b[1];
      if (b[2] > 1) --b[2];
      if (b[3] < nby) ++b[3];
      const std::int32_t bx = b[1] - b[0] + 1;
      const std::int32_t by = b[3] - b[2] + 1;
      const auto box = static_cast<std::size_t>(bx) * static_cast<std::size_t>(by);
      const auto local = [&](std::int32_t i, std::int32_t j) {
        return static_cast<std::size_t>(j - b[2]) * bx + static_cast<std::size_t>(i - b[0]);
      };
      v.resize(box);
      // Every cell of the box counts as known except the patch's own, cleared below. That includes
      // cells of other patches lying in the box.
      known.assign(box, 1);
      for (std::int32_t j = b[2]; j <= b[3]; ++j) {
        for (std::int32_t i = b[0]; i <= b[1]; ++i) v[local(i, j)] = value(i, j);
      }
      const std::vector<std::pair<std::int32_t, std::int32_t>> own = [&] {
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (const std::int32_t k : list.values()) {
          const std::ptrdiff_t c = cell_of(k, nbx, nby);
          if (c >= 0)
            out.emplace_back(static_cast<std::int32_t>(c % nbx) + 1,
                             static_cast<std::int32_t>(c / nbx) + 1);
        }
        return out;
      }();
      for (const auto& [i, j] : own) known[local(i, j)] = 0;
      // Newly reached cells are noted here and not in known. Only cells known at the start are
      // averaged, so the result does not depend on the scan order and one ring is filled per
      // round.
      reached = known;
      const CellStencil stencil(filter.offsets, bx, by);
      for (std::size_t c = 0; c < box; ++c) {
        if (known[c] == 0) continue;
        stencil.for_each_neighbour(c, [&](std::size_t n) {
          if (known[n] == 0 && reached[n] == 0) {
            reached[n] = 1;
            // Mode 1 gives the mean of the known neighbours: 2 and 4 give 3. In other modes the
            // value stays and the cell is only marked as reached.
            if (filter.fill_mode == 1) {
              double sum = 0.0;
              double count = 0.0;
              stencil.for_each_neighbour(n, [&](std::size_t q) {
                if (known[q] != 0) {
                  sum += static_cast<double>(v[q]);
                  count += 1.0;
                }
                return false;
              });
              // A stencil need not be symmetric: cell c may reach n while n itself has no known
              // neighbour. The value is then left alone.
              if (count > 0.0) v[n] = static_cast<float>(sum / count);
            }
          }
          return false;
        });
      }
      // From here known also holds the ring just reached, which decides the selection below.
      known.swap(reached);
      for (const auto& [i, j] : own) {
        const float nv = v[local(i, j)];
        float& cell = value(i, j);
        // Bits are compared because a NaN is unequal even to itself; with a plain comparison such
        // a cell would count as changed in every round and the loop would not end.
        if (std::bit_cast<std::uint32_t>(nv) != std::bit_cast<std::uint32_t>(cell)) {
          cell = nv;
          changed = true;
        }
        if (mask->contains(i, j)) {
          // Reached cells become selected and the rest of the patch is cleared, which the next
          // search under the mask takes into account.
          const std::uint8_t byte = known[local(i, j)] != 0 ? mask_selected : mask_clear;
          if (mask->at(i, j) != byte) {
            mask->at(i, j) = byte;
            changed = true;
          }
        }
      }
    }
    // An iteration that changes no value and no selection would repeat
    // itself for ever.
    if (!changed) return;
    // The search waits until the loop over the patches is over, because list refers to a member of
    // the very set it rebuilds.
    patches_by_condition_real_2d(filter, true);
  }
}

// Array kinds that do not override this have no search by condition, and the call leaves them
// unchanged.
void QUOR_ARRAY::patches_by_condition(FILTER_HEADER&, bool) {}

std::optional<PatchTable> QUOR_ARRAY::summarise_patches(const FILTER_HEADER&, bool) {
  // The same answer QUOR_REAL_2D gives for a code without a statistic, so callers handle both
  // cases alike.
  return std::nullopt;
}

}  // namespace vorozo
