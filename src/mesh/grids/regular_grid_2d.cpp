// The operations a regular 2-D grid adds: geometry to and from array
// headers, the mask of active cells from an array, border codes and counts,
// and the exchange points that fall on active cells.
#include <string>
#include <typeinfo>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/grid.hpp"
#include "mesh/regular_grids.hpp"

namespace vorozo {

namespace {

std::string cells_text(std::int64_t nx, std::int64_t ny) {
  return std::to_string(nx) + " x " + std::to_string(ny);
}

// Where one block of an array goes in the grid's mask: its cells, its
// values, and the offset (oi, oj) of its cell (1, 1) minus one.
template <class T>
struct BlockPlacement {
  // Points into the source block and owns nothing, so the array must outlive the placement.
  const T* values = nullptr;
  std::int32_t nbx = 0;
  std::int32_t nby = 0;
  std::int32_t oi = 0;
  std::int32_t oj = 0;
};

// The block's cells and values, checked against the grid; ArgumentError
// naming the block (0 for a single-block array) when it does not fit.
template <class Block>
auto place_block(const Block& block, std::int32_t number, std::int32_t oi, std::int32_t oj,
                 std::int32_t nx, std::int32_t ny) {
  // Negative cell counts become 0 here, which keeps the conversion to std::size_t below from
  // turning them into huge sizes.
  BlockPlacement<typename Block::value_type> placement{block.values.data(), std::max(block.nbx, 0),
                                                       std::max(block.nby, 0), oi, oj};
  const std::string which = number == 0 ? "the array" : "block " + std::to_string(number);
  const std::size_t cells =
      static_cast<std::size_t>(placement.nbx) * static_cast<std::size_t>(placement.nby);
  // A block without cells passes both checks whatever its offset, since the copy loops then do
  // nothing.
  if (cells > 0 && block.values.size() < cells) {
    throw ArgumentError("nodes_from_array_mesh_2d: " + which + " has no values for its " +
                        cells_text(placement.nbx, placement.nby) + " cells");
  }
  // The sums are taken in 64 bits so that a large offset cannot overflow. On a grid 10 cells wide,
  // a block of 4 columns fits at offset 6 (6 + 4 = 10) and is refused at offset 7.
  if (cells > 0 && (oi < 0 || oj < 0 || static_cast<std::int64_t>(oi) + placement.nbx > nx ||
                    static_cast<std::int64_t>(oj) + placement.nby > ny)) {
    throw ArgumentError("nodes_from_array_mesh_2d: " + which + " of " +
                        cells_text(placement.nbx, placement.nby) + " cells at cell offset (" +
                        std::to_string(oi) + ", " + std::to_string(oj) +
                        ") reaches outside the grid of " + cells_text(nx, ny) + " cells");
  }
  return placement;
}

// Relies on place_block having checked the extents, as no bounds are tested here. Rows of the
// block lie nbx values apart and rows of the mask nx bytes apart, so a block narrower than the
// grid lands in the right columns.
template <class T>
void copy_block(const BlockPlacement<T>& b, std::int8_t* mask, std::int32_t nx) {
  for (std::int32_t j = 0; j < b.nby; ++j) {
    const T* row = b.values + static_cast<std::size_t>(j) * static_cast<std::size_t>(b.nbx);
    std::int8_t* out = mask + (static_cast<std::size_t>(b.oj + j) * static_cast<std::size_t>(nx) +
                               static_cast<std::size_t>(b.oi));
#pragma omp simd
    for (std::int32_t i = 0; i < b.nbx; ++i) {
      // Only a non-zero byte is stored, so overlapping blocks never clear
      // each other's cells; written as a select, the loop vectorises.
      const std::int8_t byte = mask_byte(row[i]);
      out[i] = byte != 0 ? byte : out[i];
    }
  }
}

// Places every block before anything is copied, so a missing or misfitting block throws while the
// grid's masks are still untouched. Blocks are numbered from 1, which leaves 0 free for the
// single-block wording in place_block.
template <class MultiBlock>
auto place_blocks(const MultiBlock& array, std::int32_t nx, std::int32_t ny) {
  std::vector<BlockPlacement<typename MultiBlock::block_type::value_type>> placements;
  for (std::int32_t b = 1; b <= array.nb_blocks; ++b) {
    const auto* block = array.block(b);
    if (block == nullptr) {
      throw ArgumentError("nodes_from_array_mesh_2d: block " + std::to_string(b) + " of " +
                          std::to_string(array.nb_blocks) + " is missing");
    }
    // A block's origin is a distance from the array's origin, and rounding to the nearest integer
    // absorbs small floating-point errors. With origx = 50 and dx = 10 the offset is 5, so the
    // block's first column becomes column 6 of the grid.
    const std::int32_t oi = nint(block->origx / array.dx);
    const std::int32_t oj = nint(block->origy / array.dy);
    placements.push_back(place_block(*block, b, oi, oj, nx, ny));
  }
  return placements;
}

}  // namespace

// Takes over sizes and position but leaves the masks as they are; nodes_from_array_mesh_2d builds
// them from the nx and ny set here, so it has to come afterwards.
void MESH_2D::set_geometry_mesh_2d(const QUOR_ARRAY& array) {
  dx = array.dx;
  dy = array.dy;
  nx = array.nbx;
  ny = array.nby;
  cell_measure = dx * dy;
  origin = VERTEX();
  origin.init_vertex(array.origx, array.origy, 0.0, 2);
  translation = VERTEX();
  translation.init_vertex(array.translx, array.transly, 0.0, 2);
}

// Fills in just these header fields and leaves the rest of the array, its values included, as it
// was; storage is not resized to the new cell counts.
void MESH_2D::put_geometry_in_header(QUOR_ARRAY& array) const {
  array.dx = dx;
  array.dy = dy;
  array.nbx = nx;
  array.nby = ny;
  array.origx = origin.x;
  array.origy = origin.y;
  array.origz = origin.z;
  array.translx = translation.x;
  array.transly = translation.y;
  array.translz = translation.z;
}

// Counts the active cells and gives each inner one a border code, a sum of bits for its inactive
// neighbours: 1 for the previous column, 2 for the next column, 4 for the previous row, 8 for the
// next row. An active cell with inactive neighbours in the previous column and the next row gets 1
// + 8 = 9; code 0 means that all four are active.
void MESH_2D::allocate_nodes_mesh_2d() {
  if (!active_mask.allocated()) {
    throw ArgumentError("allocate_nodes_mesh_2d: the grid has no mask of active cells");
  }
  const std::int32_t mx = active_mask.nx();
  const std::int32_t my = active_mask.ny();
  if (!border_mask.allocated()) {
    border_mask.allocate(mx, my);
    border_view_2d.associate(border_mask);
  }
  // One index c addresses both masks in the loop below, so their extents have to agree.
  if (border_mask.nx() != mx || border_mask.ny() != my) {
    throw ArgumentError("allocate_nodes_mesh_2d: the border mask has " +
                        cells_text(border_mask.nx(), border_mask.ny()) +
                        " cells and the active mask " + cells_text(mx, my));
  }
  const std::int8_t* mask = active_mask.data();
  const std::int32_t active = active_mask.count_nonzero();
  active_cell_count = active;
  // A node count that is already set is kept; callers wanting the count of active cells must reset
  // it to 0 first, as nodes_from_array_mesh_2d does.
  if (node_count == 0) node_count = active;
  // The outer ring of cells is left without a new code because its neighbours would fall outside
  // the mask; a grid under 3 cells in either direction has nothing but that ring.
  if (mx < 3 || my < 3) return;
  std::int8_t* code = border_mask.data();
  const std::size_t row = static_cast<std::size_t>(mx);
  std::int32_t interior = 0;
  for (std::int32_t j = 1; j < my - 1; ++j) {
    const std::size_t base = static_cast<std::size_t>(j) * row;
    // Branch-free so that the row vectorises: a cell takes its new code
    // only when it is active and has none yet.
    const std::size_t last = base + row - 1;
#pragma omp simd reduction(+ : interior)
    for (std::size_t c = base + 1; c < last; ++c) {
      const int value = (mask[c - 1] == 0 ? 1 : 0) | (mask[c + 1] == 0 ? 2 : 0) |
                        (mask[c - row] == 0 ? 4 : 0) | (mask[c + row] == 0 ? 8 : 0);
      // The single & evaluates both sides without a jump, in keeping with the branch-free loop.
      const bool open = (mask[c] != 0) & (code[c] == 0);
      code[c] = open ? static_cast<std::int8_t>(value) : code[c];
      interior += open & (value == 0);
    }
  }
  interior_cell_count += interior;
}

// Turns the values of an array into the mask of active cells, then lets allocate_nodes_mesh_2d
// derive codes and counts. The grid's nx and ny must already be set, since they size the masks and
// the array is checked against them.
void MESH_2D::nodes_from_array_mesh_2d(const QUOR_ARRAY& array) {
  const std::int32_t gx = std::max(nx, 0);
  const std::int32_t gy = std::max(ny, 0);
  // Every check before the grids change.
  std::vector<BlockPlacement<float>> reals;
  std::vector<BlockPlacement<std::int32_t>> integers;
  const auto single = [&](const auto& block) {
    if (block.nbx != nx || block.nby != ny) {
      throw ArgumentError("nodes_from_array_mesh_2d: an array of " +
                          cells_text(block.nbx, block.nby) + " cells on a grid of " +
                          cells_text(nx, ny) + " cells");
    }
    return place_block(block, 0, 0, 0, gx, gy);
  };
  // The real kinds are matched by exact type, the integer kinds also through derived classes. An
  // array of another kind matches no branch: no block is placed and no error is raised.
  if (typeid(array) == typeid(QUOR_REAL_MB_2D)) {
    reals = place_blocks(static_cast<const QUOR_REAL_MB_2D&>(array), gx, gy);
  } else if (typeid(array) == typeid(QUOR_REAL_2D)) {
    reals.push_back(single(static_cast<const QUOR_REAL_2D&>(array)));
  } else if (const auto* integer = dynamic_cast<const QUOR_INTEGER_2D*>(&array)) {
    integers.push_back(single(*integer));
  } else if (const auto* blocks = dynamic_cast<const QUOR_INTEGER_MB_2D*>(&array)) {
    integers = place_blocks(*blocks, gx, gy);
  }

  // The node count has to be 0 before allocate_nodes_mesh_2d runs, or that method would keep the
  // old number.
  node_count = 0;
  active_cell_count = 0;
  boundary_condition_count = 0;
  allocate_masks_2d(gx, gy);
  // Where blocks overlap, the last non-zero byte copied stays in the cell.
  for (const auto& b : reals) copy_block(b, active_mask.data(), gx);
  for (const auto& b : integers) copy_block(b, active_mask.data(), gx);
  allocate_nodes_mesh_2d();
}

// Returns a new list with the points that fall on active cells, in their original order and with
// their original coordinates; the translation is removed for the cell lookup alone. With world = 1
// and a translation of 1000 in x, a point at 1025 is looked up at 25 and returned as 1025.
std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_2D::active_exchange_points_mesh_2d(
    const EXCHANGE_LIST_OF_VERTEX& points, std::int8_t world) const {
  if (!active_mask.allocated()) {
    throw ArgumentError("active_exchange_points_mesh_2d: the grid has no mask of active cells");
  }
  // The loop below reads points 1 to count, so a count beyond the stored points is refused first.
  if (points.count > points.capacity()) {
    throw ArgumentError("active_exchange_points_mesh_2d: the list counts " +
                        std::to_string(points.count) + " points and holds " +
                        std::to_string(points.capacity()));
  }
  const double tx = world == 1 ? translation.x : 0.0;
  const double ty = world == 1 ? translation.y : 0.0;
  const std::int32_t mx = active_mask.nx();
  const std::int32_t my = active_mask.ny();
  std::vector<VERTEX> selected;
  for (std::int32_t k = 1; k <= points.count; ++k) {
    const VERTEX& p = points.point(k);
    const std::int32_t i = cell_index(p.x - tx, origin.x, dx);
    const std::int32_t j = cell_index(p.y - ty, origin.y, dy);
    // The range tests come before the mask is read, and they use the smaller of the grid's and the
    // mask's extents in case the two differ.
    if (i >= 1 && i <= std::min(nx, mx) && j >= 1 && j <= std::min(ny, my) &&
        active_mask(i, j) != 0) {
      selected.push_back(p);
    }
  }
  auto result = std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
  // The count must be read before the next line moves the vector away.
  result->count = static_cast<std::int32_t>(selected.size());
  result->points = std::move(selected);
  return result;
}

}  // namespace vorozo

namespace vorozo {

// Both masks get their extents before the views are tied to them, so the views follow the new
// allocation.
void MESH_2D::allocate_masks_2d(std::int32_t gx, std::int32_t gy) {
  active_mask.allocate(gx, gy);
  border_mask.allocate(gx, gy);
  active_view.associate(active_mask);
  border_view.associate(border_mask);
  active_view_2d.associate(active_mask);
  border_view_2d.associate(border_mask);
}

void MESH_2D::init_node_numbers_mesh_2d(QUOR_NODES_MB_2D& numbers) const {
  HEADER_QUOR_ARRAY header = get_header_mesh();
  header.nbblocks = 1;
  // Copied from the filled header, so the single block has the cells of the whole grid; its origin
  // and block count are then set to 0.
  HEADER_QUOR_GENERIC block = header;
  block.origx = 0.0;  // block origins are measured from the array's
  block.origy = 0.0;
  block.nbblocks = 0;
  header.block_headers.assign(1, block);
  numbers.init_array(header);
}

// Builds the masks from the crossings of each row and column, read in pairs as the start and end
// of a stretch. Rows decide which cells are active; columns add border codes. The crossing tables
// may be longer than the grid but not shorter, which is checked before the masks are replaced.
void MESH_2D::fill_in_nap() {
  const std::int32_t gx = std::max(nx, 0);
  const std::int32_t gy = std::max(ny, 0);
  if (static_cast<std::int32_t>(row_crossings.size()) < gy ||
      static_cast<std::int32_t>(column_crossings.size()) < gx) {
    throw ArgumentError("fill_in_nap: " + std::to_string(row_crossings.size()) + " rows and " +
                        std::to_string(column_crossings.size()) + " columns of crossings for " +
                        cells_text(gx, gy) + " cells");
  }
  logs[0].write_to_file("Fill in nap", {}, {}, 1, verbose);
  allocate_masks_2d(gx, gy);

  constexpr double kOnCentre = 1e-8;
  std::int32_t filled = 0;
  std::int32_t off_centre = 0;
  // A row stretch fills the cells whose centres it holds: its first cell is
  // the one right of x1's centre when x1 lies past that centre.
  for (const std::int32_t j : cell_indices(gy)) {
    // A value no cell index can take, so the first stretch of a row is counted in full.
    std::int32_t previous = -9999;
    const VECTOR& row = row_crossings[static_cast<std::size_t>(j - 1)];
    const SEGMENT_PTR* node = row.first();
    for (std::int32_t k = 0; k + 1 < row.nb_vertices(); k += 2) {
      const double x1 = node->vertex->x;
      const double x2 = node->next->vertex->x;
      node = node->next->next;
      std::int32_t i1 = cell_index(x1, origin.x, dx);
      const double c1 = cell_centre(i1, origin.x, dx);
      // With origin 0 and dx = 10, a stretch from 17 to 42 starts in cell 2 (centre 15), which it
      // misses, so i1 becomes 3; it ends in cell 5 (centre 45), also missed, so i2 becomes 4.
      // Cells 3 and 4 are filled, and both ends count as off centre.
      if (c1 - x1 < -kOnCentre) ++i1;
      i1 = std::max(i1, 1);
      if (std::abs(c1 - x1) > kOnCentre) ++off_centre;
      std::int32_t i2 = cell_index(x2, origin.x, dx);
      const double c2 = cell_centre(i2, origin.x, dx);
      if (c2 - x2 > kOnCentre) --i2;
      i2 = std::min(i2, gx);
      if (std::abs(c2 - x2) > kOnCentre) ++off_centre;
      // A stretch lying between two neighbouring centres fills no cell, yet its two ends have
      // already been counted as off centre.
      if (i1 > i2) continue;
      for (std::int32_t i = i1; i <= i2; ++i) active_mask(i, j) = 1;
      // Codes are added up, 1 for a stretch's first cell and 2 for its last, so a stretch of one
      // cell gives that cell 3.
      border_mask(i1, j) = static_cast<std::int8_t>(border_mask(i1, j) + 1);
      border_mask(i2, j) = static_cast<std::int8_t>(border_mask(i2, j) + 2);
      // A cell shared with the stretch before is counted once.
      filled += i2 - i1 + 1 - (i1 == previous ? 1 : 0);
      previous = i2;
    }
  }
  // Column stretches only mark their end cells, those holding the crossings.
  for (const std::int32_t i : cell_indices(gx)) {
    const VECTOR& column = column_crossings[static_cast<std::size_t>(i - 1)];
    const SEGMENT_PTR* node = column.first();
    for (std::int32_t k = 0; k + 1 < column.nb_vertices(); k += 2) {
      const double y1 = node->vertex->y;
      const double y2 = node->next->vertex->y;
      node = node->next->next;
      // Unlike in the rows, the end cell is not moved to the next centre inside the stretch; the
      // index is just held within the grid.
      const std::int32_t j1 = std::max(cell_index(y1, origin.y, dy), 1);
      const std::int32_t j2 = std::min(cell_index(y2, origin.y, dy), gy);
      if (std::abs(cell_centre(j1, origin.y, dy) - y1) > kOnCentre) ++off_centre;
      if (std::abs(cell_centre(j2, origin.y, dy) - y2) > kOnCentre) ++off_centre;
      if (j1 > j2) continue;
      border_mask(i, j1) = static_cast<std::int8_t>(border_mask(i, j1) + 4);
      border_mask(i, j2) = static_cast<std::int8_t>(border_mask(i, j2) + 8);
    }
  }
  active_cell_count = filled;
  cut_crossing_count = off_centre;
  // Nodes are the filled cells plus one for each crossing counted off a cell centre.
  node_count = filled + off_centre;
}

}  // namespace vorozo
