/*
 * Loads and saves a gridded array and moves its geometry between header records, blocks and
 * coordinates, while the values stay with the derived kinds. Both directions start from filename:
 * the header is handled first, then the kind's own data method runs. A raster that the header read
 * leaves open is held until the values are in, then closed. Blocks are reached through the virtual
 * blocks(), so the same geometry code serves single-block and multi-block arrays.
 */
#include "arrays/quor_array.hpp"

#include "arrays/gdal_raster.hpp"

#include <algorithm>

#include "arrays/array_header_file.hpp"
#include "arrays/multi_block.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "geometry/vector.hpp"
#include "statistics/sample.hpp"

namespace vorozo {

// Constructor and destructor are defined here because the header only forward-declares GdalRaster
// and SAMPLE, and unique_ptr needs the complete types to destroy them.
QUOR_ARRAY::QUOR_ARRAY() = default;
QUOR_ARRAY::~QUOR_ARRAY() = default;

std::string array_file_name(std::string_view name) {
  return std::string(name.substr(0, std::min(name.size(), array_file_name_length)));
}

void QUOR_ARRAY::take_kind_code(std::int32_t code) noexcept {
  type_code = code;
  if (code == type_code_real_3d) return;
  nbz = 0;
  dz = 0.0;
  origz = 0.0;
  translz = 0.0;
}

QUOR_ARRAY* QUOR_ARRAY::blocks(std::int32_t) noexcept {
  return nullptr;
}

void QUOR_ARRAY::allocate_blocks_array() {}

// ---- Files ---------------------------------------------------------------------

void QUOR_ARRAY::read_file_array(std::string_view name, const HEADER_QUOR_ARRAY* window,
                                 std::optional<bool> reallocate) {
  // The name must be set first, since read_header_array looks for the header from filename and may
  // change it.
  filename = array_file_name(clean_text(name));
  read_header_array();
  read_data_array(window, reallocate);
  // Released only after the data read, which may take its values from the raster the header read
  // left open.
  release_raster();
  palette.reset_palette();
  included_area.reset_included_area();
}

void QUOR_ARRAY::read_file_plain_array(std::string_view name) {
  filename = array_file_name(trim_blanks(name));
  read_header_array();
  read_data_array();
  release_raster();
  palette.reset_palette();
  included_area.reset_included_area();
}

void read_file_whole_array(QUOR_ARRAY& array, std::string_view name) {
  array.read_file_array(name);
}

void QUOR_ARRAY::write_file_array(std::string_view name, MaskFile mask,
                                  std::optional<std::int32_t> max_nbx,
                                  std::optional<std::int32_t> max_nby, std::optional<bool> world) {
  // With limits of 1000 x 1000, an array of 2500 x 800 is too wide only: the split gets 1000 and
  // 800, so it cuts along x and leaves y whole.
  const bool too_wide = max_nbx.has_value() && *max_nbx > 0 && nbx > *max_nbx;
  const bool too_high = max_nby.has_value() && *max_nby > 0 && nby > *max_nby;
  if (too_wide || too_high) {
    // A limit not given, or not positive, does not split along its axis.
    write_file_split_into_blocks(*this, name, mask, too_wide ? *max_nbx : std::max(nbx, 1),
                                 too_high ? *max_nby : std::max(nby, 1), world);
    // Reached only when the split returns; an exception from it skips this assignment.
    filename = array_file_name(clean_text(name));
    return;
  }
  filename = array_file_name(clean_text(name));
  write_header_array(world);
  write_data_array();
  if (mask == MaskFile::write) write_mask_napbino_array(name);
}

std::string QUOR_ARRAY::data_file_name() const {
  return std::string(trim_trailing_blanks(filename));
}

void QUOR_ARRAY::hold_raster(std::unique_ptr<GdalRaster> raster) {
  raster_ = std::move(raster);
}

const GdalRaster* QUOR_ARRAY::raster() const noexcept {
  // The path check keeps a raster opened under an earlier filename from supplying values for the
  // present one.
  return raster_ && raster_->path() == clean_text(filename) ? raster_.get() : nullptr;
}

void QUOR_ARRAY::release_raster() noexcept {
  raster_.reset();
}

// ---- Geometry --------------------------------------------------------------------

void QUOR_ARRAY::copy_header_array(const QUOR_ARRAY& other) {
  copy_grid_geometry(other, *this);
  // The count is set before allocate_blocks_array, which sizes the storage from it.
  nb_blocks = other.nb_blocks;
  if (nb_blocks >= 1) {
    allocate_blocks_array();
    for (std::int32_t i = 1; i <= nb_blocks; ++i) {
      QUOR_ARRAY* mine = blocks(i);
      const QUOR_ARRAY* theirs = other.blocks(i);
      if (mine != nullptr && theirs != nullptr) mine->copy_header_array(*theirs);
    }
  }
}

void QUOR_ARRAY::set_translation_array(double tx, double ty, std::optional<double> tz) {
  // Uses the old translation, so it must run before translx is replaced. With origx 100, translx
  // 1000 and tx 1050, origx becomes 50 and the world position stays 1100.
  origx = origx + translx - tx;
  origy = origy + transly - ty;
  if (tz.has_value()) {
    origz = origz + translz - *tz;
    translz = *tz;
  }
  translx = tx;
  transly = ty;
}

void QUOR_ARRAY::set_from_header_array(const HEADER_QUOR_GENERIC& header) {
  copy_grid_geometry(header, *this);
  nb_blocks = header.nbblocks;
  // Until a kind sets its value size again, memory_size_mb_array gives 0.
  value_size = 0;
  palette.reset_palette();
}

void QUOR_ARRAY::set_header_values_array(std::int32_t type, std::int32_t nx, std::int32_t ny,
                                         double sx, double sy, double ox, double oy, double tx,
                                         double ty, std::optional<std::int32_t> blocks_count,
                                         std::optional<HeaderAxisZ> z) {
  type_code = type;
  nbx = nx;
  nby = ny;
  dx = sx;
  dy = sy;
  origx = ox;
  origy = oy;
  translx = tx;
  transly = ty;
  // An absent block count resets nb_blocks to 0, whereas an absent z leaves the third axis as it
  // was.
  nb_blocks = blocks_count.value_or(0);
  if (z.has_value()) {
    nbz = z->nbz;
    dz = z->dz;
    origz = z->origz;
    translz = z->translz;
  }
}

namespace {

void copy_geometry(const QUOR_ARRAY& array, HEADER_QUOR_GENERIC& header) {
  copy_grid_geometry(array, header);
  header.nbblocks = array.nb_blocks;
}

}  // namespace

HEADER_QUOR_ARRAY QUOR_ARRAY::get_header_array(std::optional<std::int32_t> block) const {
  HEADER_QUOR_ARRAY result;
  if (!block.has_value()) {
    copy_geometry(*this, result);
    if (nb_blocks > 0) {
      result.block_headers.assign(static_cast<std::size_t>(nb_blocks), HEADER_QUOR_GENERIC{});
      for (std::int32_t i = 1; i <= nb_blocks; ++i) {
        const QUOR_ARRAY* b = blocks(i);
        // Block numbers start at 1 and the vector at 0; a block that is nullptr keeps its default
        // header.
        if (b != nullptr) result.block_headers[i - 1].copy_header(b->get_header_array());
      }
    }
  } else if (*block < 1) {
    copy_geometry(*this, result);
    result.nbblocks = 0;
  } else if (*block <= nb_blocks) {
    const QUOR_ARRAY* b = blocks(*block);
    if (b != nullptr) result.copy_header(b->get_header_array());
  }
  return result;
}

void QUOR_ARRAY::get_xy_from_ij_array(std::int32_t i, std::int32_t j, double& x, double& y,
                                      bool world) const {
  get_xy_from_ij_plain_array(i, j, x, y, world);
}

void QUOR_ARRAY::get_xy_from_ij_plain_array(std::int32_t i, std::int32_t j, double& x, double& y,
                                            bool world) const {
  x = cell_centre(i, origx, dx);
  y = cell_centre(j, origy, dy);
  if (world) {
    x += translx;
    y += transly;
  }
}

void QUOR_ARRAY::get_ij_from_xy_array(double& x, double& y, std::int32_t& i, std::int32_t& j,
                                      bool world) const {
  if (world) {
    // The caller's variables are changed in place, so passing them again with world true would
    // subtract the translation twice.
    x -= translx;
    y -= transly;
  }
  i = cell_index(x, origx, dx);
  j = cell_index(y, origy, dy);
}

std::int64_t QUOR_ARRAY::memory_size_mb_array() const {
  std::int64_t cells = 0;
  switch (type_code) {
    case type_code_real_mb_2d:
    case type_code_integer_mb_2d:
    case type_code_reserved_5:
    case type_code_reserved_20:
      cells = static_cast<std::int64_t>(nbx) * nby;
      break;
    default:
      // The minimum of 1 keeps a 2-D array, whose nbz is 0, from counting as empty. The cast comes
      // first so that the products are formed in 64 bits.
      cells = static_cast<std::int64_t>(std::max(nbx, 1)) * std::max(nby, 1) * std::max(nbz, 1);
      break;
  }
  // Integer division drops the fraction: 1000 x 1000 cells of 4 bytes give 3.
  return cells * value_size / 1048576;
}

bool QUOR_ARRAY::point_in_array_file(const VECTOR& polyline) {
  // This replaces the array's geometry with the file's, but no values are read, so the raster can
  // be closed at once.
  read_header_array();
  release_raster();
  const SEGMENT_PTR* first = polyline.first();
  if (first == nullptr || !first->vertex) return false;
  const double x = first->vertex->x;
  const double y = first->vertex->y;
  return origx <= x && x <= origx + nbx * dx && origy <= y && y <= origy + nby * dy;
}

}  // namespace vorozo
