/*
 * Moves gridded array values between memory and raw binary files that hold nothing but the values,
 * so the grid in the array's header alone says how many to expect. Initialising copies a header
 * into the array, stamps the kind's own code and value size over it, then allocates from the
 * copied extents. Reading checks the file's size against those extents before values are made or
 * filled, and writing a single-block or multi-block array checks the values in memory before the
 * file is created. Single-block kinds hold one run of values, multi-block kinds a list of such
 * arrays stored back to back, and the symmetric kind a packed triangle with a table of column
 * starts.
 */
#include "arrays/array_kinds.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <string>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "core/internal_helpers.hpp"
#include "core/text.hpp"

namespace vorozo {

namespace {

using detail::extent;

// count * size, saturated.
std::uint64_t byte_count(std::uint64_t count, std::uint64_t size) noexcept {
  // The division tests for overflow before multiplying: 2^61 values of 8 bytes would wrap to 0 and
  // let an empty file pass. Saturated, the product exceeds the size of a real file, so the caller
  // refuses it as too short.
  return size != 0 && count > UINT64_MAX / size ? UINT64_MAX : count * size;
}

// Demands an exact match between file size and grid: 100 x 50 floats need 20000 bytes, and 19999
// or 20001 are both refused. Callers run it before making values, so a wrong header costs no
// allocation and leaves the values already held untouched.
void require_bytes(const std::string& path, std::uint64_t count, std::size_t size) {
  BinaryFile file(path, BinaryFile::Mode::read);
  const std::uint64_t held = file.size();
  const std::uint64_t wanted = byte_count(count, size);
  if (held < wanted) {
    throw IoError(path, "holds " + std::to_string(held) + " bytes, too few for " +
                            std::to_string(count) + " values of " + std::to_string(size) +
                            " bytes");
  }
  // A longer file is another layout (wider values, another grid), not the
  // header's values followed by bytes to ignore.
  if (held > wanted) {
    throw IoError(path, "holds " + std::to_string(held) + " bytes, not the " +
                            std::to_string(wanted) + " of its header's " + std::to_string(count) +
                            " values of " + std::to_string(size) + " bytes");
  }
}

void require_values(const std::string& path, std::size_t held, std::size_t cells,
                    const std::string& what) {
  if (held < cells) {
    throw ArgumentError(path + ": " + what + " holds " + std::to_string(held) +
                        " values, fewer than its " + std::to_string(cells) + " cells");
  }
}

// The raw bytes of count values of size bytes each, read from the start of
// the file in one transfer. Callers have checked the size (require_bytes)
// before making the values; a file cut since is still a short-read IoError.
void read_values(const std::string& path, void* data, std::size_t count, std::size_t size) {
  BinaryFile file(path, BinaryFile::Mode::read);
  // An empty array may have no buffer to pass, so a count of 0 transfers nothing.
  if (count > 0) file.read_bytes_at(0, data, count * size);
  file.close();
}

}  // namespace

// Files are little-endian; the values go to and from memory as they stand.
static_assert(std::endian::native == std::endian::little,
              "array files are read and written as the host's bytes");

// Gives the array room for count values without setting them; the caller must fill or zero them
// before they are read. The old storage is released first, so old and new never have to fit in
// memory together, and a failed request does not bring the old values back.
template <class T>
void CellValues<T>::allocate_uninitialised(std::size_t count) {
  release();
  constexpr std::size_t huge_page = std::size_t{2} << 20;
  const auto out_of_memory = [count] {
    return Error("not enough memory for " + std::to_string(count) + " values of " +
                 std::to_string(sizeof(T)) + " bytes");
  };
  // Subtracting huge_page from the limit leaves headroom for the rounding below, so neither count
  // * sizeof(T) nor the added page can wrap to a small size.
  if (count > SIZE_MAX / sizeof(T) - huge_page) throw out_of_memory();
  const std::size_t bytes = count * sizeof(T);
  void* p = nullptr;
  if (bytes >= huge_page) {
    // aligned_alloc wants a size that is a multiple of the alignment: 3000000 bytes become
    // 4194304, two pages of 2 MiB.
    const std::size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
    p = std::aligned_alloc(huge_page, rounded);
    // Only a hint to the kernel; the memory is usable whether or not it is taken, so the result is
    // not checked.
    if (p != nullptr) ::madvise(p, rounded, MADV_HUGEPAGE);
  } else {
    // malloc(0) may return null, which would look like a failure below; asking for one byte keeps
    // an empty array distinct from a lack of memory.
    p = std::malloc(bytes > 0 ? bytes : 1);
  }
  if (p == nullptr) throw out_of_memory();
  data_.reset(static_cast<T*>(p));
  size_ = count;
  allocated_ = true;
}

// The member template is defined in this source file, so a value type not listed here fails to
// link when another source file uses it.
template class CellValues<float>;
template class CellValues<double>;
template class CellValues<std::int32_t>;
template class CellValues<std::int64_t>;

// ---- Single-block kinds --------------------------------------------------------------

template <class T, std::int32_t Code, int Rank>
std::size_t SingleBlockArray<T, Code, Rank>::cell_count() const noexcept {
  std::size_t n = extent(nbx) * extent(nby);
  if constexpr (Rank == 3) n *= extent(nbz);
  return n;
}

// The header is copied first because the allocation takes its extents from the array's own fields,
// and because the kind's size and code must override whatever the copy brought.
template <class T, std::int32_t Code, int Rank>
void SingleBlockArray<T, Code, Rank>::init_array(const HEADER_QUOR_GENERIC& header) {
  set_from_header_array(header);
  value_size = static_cast<std::int32_t>(sizeof(T));
  type_code = Code;
  nb_blocks = 0;
  allocate_data_array();
}

template <class T, std::int32_t Code, int Rank>
void SingleBlockArray<T, Code, Rank>::allocate_data_array() {
  values.allocate(cell_count());
}

template <class T, std::int32_t Code, int Rank>
void SingleBlockArray<T, Code, Rank>::reset_data_array() {
  values.zero();
}

template <class T, std::int32_t Code, int Rank>
void SingleBlockArray<T, Code, Rank>::prepare_values_for_read(std::optional<bool> reallocate) {
  // Values of another count than the grid's would be read with the grid's
  // extents: they are made anew.
  values.prepare_for_overwrite(cell_count(), reallocate.value_or(false));
}

// The count of a 3-D grid is saturated as well, so three large extents cannot wrap to a product
// that happens to match the file.
template <class T, std::int32_t Code, int Rank>
void SingleBlockArray<T, Code, Rank>::require_raw_bytes(const std::string& path) const {
  std::uint64_t count = static_cast<std::uint64_t>(extent(nbx)) * extent(nby);
  if constexpr (Rank == 3) count = byte_count(count, extent(nbz));
  require_bytes(path, count, sizeof(T));
}

template <class T, std::int32_t Code, int Rank>
void SingleBlockArray<T, Code, Rank>::require_cell_values(const std::string& path) const {
  if (values.size() >= cell_count()) return;
  std::string cells = std::to_string(extent(nbx)) + " x " + std::to_string(extent(nby));
  if constexpr (Rank == 3) cells += " x " + std::to_string(extent(nbz));
  throw ArgumentError(path + ": the array holds " + std::to_string(values.size()) +
                      " values, fewer than its " + cells + " cells");
}

// Fills the values as they are now sized, so prepare_values_for_read must have run. When the
// transfer fails they are zeroed before the error goes on, so no mix of file data and unset memory
// stays behind.
template <class T, std::int32_t Code, int Rank>
void SingleBlockArray<T, Code, Rank>::read_raw_stream() {
  try {
    read_values(data_file_name(), values.data(), values.size(), sizeof(T));
  } catch (...) {
    values.zero();
    throw;
  }
}

template <class T, std::int32_t Code, int Rank>
void SingleBlockArray<T, Code, Rank>::write_raw_stream() const {
  BinaryFile file(std::string(trim_trailing_blanks(filename)), BinaryFile::Mode::create);
  file.write_bytes(values.data(), values.size() * sizeof(T));
  file.close();
}

// The order matters: the size check comes before the values are resized, so a refused file leaves
// the earlier values in place, and the resize comes before the transfer, which reads as many
// values as the array then holds.
template <class T, std::int32_t Code, int Rank>
void SingleBlockArray<T, Code, Rank>::read_data_array(const HEADER_QUOR_ARRAY*,
                                                      std::optional<bool> reallocate) {
  take_kind_code(Code);
  if constexpr (Rank == 3) {
    // A 2-D header gives no layer: the 3-D values would be none at all.
    if (nbz < 1) {
      throw FileContentError(
          data_file_name(), 0,
          "a 3-D array needs at least one layer; its header gives " + std::to_string(nbz));
    }
  }
  require_raw_bytes(data_file_name());
  prepare_values_for_read(reallocate);
  read_raw_stream();
}

// The check precedes the write because opening the file in create mode empties it; an array short
// of values must not cost the user the existing file.
template <class T, std::int32_t Code, int Rank>
void SingleBlockArray<T, Code, Rank>::write_data_array() {
  require_cell_values(std::string(trim_trailing_blanks(filename)));
  write_raw_stream();
}

template <class T, std::int32_t Code, int Rank>
void SingleBlockArray<T, Code, Rank>::free_data_array() {
  values.release();
  QUOR_ARRAY::free_data_array();
}

// Each kind pairs a value type with its code; logical values are held as 32-bit integers. A new
// kind needs its own line here to link.
template class SingleBlockArray<float, type_code_real_2d>;
template class SingleBlockArray<double, type_code_double_2d>;
template class SingleBlockArray<std::int32_t, type_code_integer_2d>;
template class SingleBlockArray<std::int64_t, type_code_integer8_2d>;
template class SingleBlockArray<std::int32_t, type_code_logical4_2d>;
template class SingleBlockArray<float, type_code_real_3d, 3>;

// ---- Multi-block kinds ------------------------------------------------------------------

template <class Block, std::int32_t Code, std::int32_t BlockCode>
void MultiBlockArray<Block, Code, BlockCode>::allocate_blocks_array() {
  const std::size_t wanted = extent(nb_blocks);
  const std::size_t kept = storage_.size();
  if (wanted == kept) return;
  storage_.resize(wanted);
  for (std::size_t i = kept; i < wanted; ++i) storage_[i] = std::make_unique<Block>();
}

// Blocks get their grids and values only from a header that carries block headers; with a plain
// one they are created but stay without a grid.
template <class Block, std::int32_t Code, std::int32_t BlockCode>
void MultiBlockArray<Block, Code, BlockCode>::init_array(const HEADER_QUOR_GENERIC& header) {
  set_from_header_array(header);
  value_size = 4;
  type_code = Code;
  allocate_blocks_array();
  const auto* with_blocks = dynamic_cast<const HEADER_QUOR_ARRAY*>(&header);
  if (with_blocks == nullptr || with_blocks->block_headers.empty()) return;
  // The smallest of three counts, so neither the header list nor the storage is indexed past its
  // end: 3 declared blocks with 2 block headers set up just the first 2.
  const std::int32_t count = std::min<std::int32_t>(
      {header.nbblocks, static_cast<std::int32_t>(with_blocks->block_headers.size()),
       block_storage_size()});
  for (std::int32_t i = 1; i <= count; ++i) {
    Block& b = *storage_[static_cast<std::size_t>(i - 1)];
    b.set_from_header_array(with_blocks->block_headers[static_cast<std::size_t>(i - 1)]);
    b.value_size = 4;
    b.type_code = BlockCode;
    b.nb_blocks = 0;
    b.allocate_data_array();
  }
}

template <class Block, std::int32_t Code, std::int32_t BlockCode>
void MultiBlockArray<Block, Code, BlockCode>::allocate_data_array() {
  for (std::int32_t i = 1; i <= reachable_blocks(); ++i) storage_[i - 1]->allocate_data_array();
}

template <class Block, std::int32_t Code, std::int32_t BlockCode>
void MultiBlockArray<Block, Code, BlockCode>::reset_data_array() {
  for (std::int32_t i = 1; i <= reachable_blocks(); ++i) storage_[i - 1]->reset_data_array();
}

// The file has no block table: each block starts where the one before it ends, as worked out from
// the cell counts. If block 1 is 10 x 10 floats, block 2 starts at byte 400. The block grids must
// therefore be set before reading. When a later block fails, the earlier ones keep what they have
// just read.
template <class Block, std::int32_t Code, std::int32_t BlockCode>
void MultiBlockArray<Block, Code, BlockCode>::read_data_array(const HEADER_QUOR_ARRAY*,
                                                              std::optional<bool> reallocate) {
  const std::string path = data_file_name();
  BinaryFile file(path, BinaryFile::Mode::read);
  const std::uint64_t held = file.size();
  std::uint64_t position = 0;
  for (std::int32_t i = 1; i <= reachable_blocks(); ++i) {
    Block& b = *storage_[static_cast<std::size_t>(i - 1)];
    const std::uint64_t bytes = byte_count(b.cell_count(), sizeof(typename Block::value_type));
    // Compares with the bytes left rather than adding to position, which could overflow. With 100
    // bytes held and position 80, 20 are left, so a 40-byte block is refused. The min keeps the
    // unsigned subtraction from wrapping below zero.
    if (held - std::min(held, position) < bytes) {
      throw IoError(path, "holds " + std::to_string(held) + " bytes, too few for block " +
                              std::to_string(i) + " (" + std::to_string(b.cell_count()) +
                              " values from byte " + std::to_string(position) + ")");
    }
    b.values.prepare_for_overwrite(b.cell_count(), reallocate.value_or(false));
    try {
      if (bytes > 0) file.read_bytes_at(position, b.values.data(), static_cast<std::size_t>(bytes));
    } catch (...) {
      // Only the block that failed is zeroed, so that it holds no partial data.
      b.values.zero();
      throw;
    }
    position += bytes;
  }
  file.close();
}

template <class Block, std::int32_t Code, std::int32_t BlockCode>
void MultiBlockArray<Block, Code, BlockCode>::write_data_array() {
  const std::string path(trim_trailing_blanks(filename));
  // Checked before the file is emptied: a block short of its cells would
  // shift every block after it.
  for (std::int32_t i = 1; i <= reachable_blocks(); ++i) {
    const Block& b = *storage_[static_cast<std::size_t>(i - 1)];
    require_values(path, b.values.size(), b.cell_count(), "block " + std::to_string(i));
  }
  BinaryFile file(path, BinaryFile::Mode::create);
  // Same block order as the reader and nothing between blocks, since the reader finds each one by
  // adding up sizes.
  for (std::int32_t i = 1; i <= reachable_blocks(); ++i) {
    const Block& b = *storage_[static_cast<std::size_t>(i - 1)];
    file.write_bytes(b.values.data(), b.values.size() * sizeof(typename Block::value_type));
  }
  file.close();
}

// Destroys the blocks along with their values, so allocate_blocks_array has to make them again
// before the next use.
template <class Block, std::int32_t Code, std::int32_t BlockCode>
void MultiBlockArray<Block, Code, BlockCode>::free_data_array() {
  storage_.clear();
  QUOR_ARRAY::free_data_array();
}

template class MultiBlockArray<QUOR_REAL_2D, type_code_real_mb_2d, type_code_real_2d>;
template class MultiBlockArray<QUOR_INTEGER_2D, type_code_integer_mb_2d, type_code_integer_2d>;

// When the main header leaves an extent at 0, the overall grid is derived from the blocks. This
// has to follow the base initialisation, which gives the blocks their own grids.
void QUOR_REAL_MB_2D::init_array(const HEADER_QUOR_GENERIC& header) {
  MultiBlockArray::init_array(header);
  const auto* with_blocks = dynamic_cast<const HEADER_QUOR_ARRAY*>(&header);
  if (with_blocks == nullptr || with_blocks->block_headers.empty()) return;
  if (nbx == 0 || nby == 0) set_global_header_from_blocks_array();
}

// ---- Symmetric matrix -------------------------------------------------------------------

std::size_t QUOR_SYMMETRIC_2D::packed_count() const noexcept {
  const std::int64_t n = (static_cast<std::int64_t>(nbx) * nby - nby) / 2 + nby;
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void QUOR_SYMMETRIC_2D::init_unbound_kind(const HEADER_QUOR_GENERIC& header) {
  set_from_header_array(header);
  value_size = 8;
  type_code = type_code_symmetric_2d;
  nb_blocks = 0;
  allocate_data_unbound_kind();
}

// Makes the packed values and the table of where each column begins, counted from 1. Each column
// is one value shorter than the one before: a 4 x 4 matrix gives starts 1, 5, 8 and 10, and the
// last column holds the tenth value alone.
void QUOR_SYMMETRIC_2D::allocate_data_unbound_kind() {
  packed_values.allocate(packed_count());
  column_starts.assign(extent(nby), 0);
  // Without columns there is no first entry to set.
  if (column_starts.empty()) return;
  column_starts[0] = 1;
  for (std::size_t k = 1; k < column_starts.size(); ++k) {
    // column k (1-based) holds nbx - (k - 1) values
    column_starts[k] = column_starts[k - 1] + nbx - static_cast<std::int32_t>(k - 1);
  }
}

void QUOR_SYMMETRIC_2D::reset_data_unbound_kind() noexcept {
  packed_values.zero();
}

void QUOR_SYMMETRIC_2D::free_data_unbound_kind() noexcept {
  packed_values.release();
  column_starts.clear();
  QUOR_ARRAY::free_data_array();
}

void QUOR_SYMMETRIC_2D::read_data_unbound_kind(std::optional<bool> reallocate) {
  take_kind_code(type_code_symmetric_2d);
  require_bytes(data_file_name(), packed_count(), sizeof(double));
  if (reallocate.value_or(false) && packed_values.allocated()) packed_values.release();
  // An array never allocated and one allocated for no cells can both have size 0, so the size
  // alone does not decide. Allocating here also rebuilds the column starts, which must match the
  // new extents.
  if (!packed_values.allocated() || packed_values.size() != packed_count()) {
    allocate_data_unbound_kind();
  }
  read_values(data_file_name(), packed_values.data(), packed_values.size(), sizeof(double));
}

// Only the packed values go to the file; the column starts are left out because they follow from
// nbx and nby.
void QUOR_SYMMETRIC_2D::write_data_unbound_kind() const {
  BinaryFile file(std::string(trim_trailing_blanks(filename)), BinaryFile::Mode::create);
  file.write_bytes(packed_values.data(), packed_values.size() * sizeof(double));
  file.close();
}

}  // namespace vorozo
