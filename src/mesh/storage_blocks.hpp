// The memory under every mesh's records and values (RecordPool,
// ValueArray): elements of one size in blocks that never move, the first
// block sized to the count a mesh knows when it creates its records, later
// ones of a fixed step for what it adds afterwards. Element e is found in
// constant time, and its address holds until the storage is released.
//
// Blocks of a megabyte and more are mapped from the system, zero and
// advised for huge pages: a mesh of millions of cells then costs a few
// thousand page faults instead of millions; smaller blocks come from the
// heap, zeroed too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorozo {

// Asks for huge pages under the whole 2 MB pages of [p, p + bytes), memory
// not yet touched (a fresh heap block of megabytes): a table of millions of
// entries then fills with a few hundred page faults instead of tens of
// thousands. Advice only; nothing changes where it is refused.
void advise_huge_pages(void* p, std::size_t bytes) noexcept;

class StorageBlocks {
 public:
  static constexpr std::size_t kAlignment = 64;

  // Elements of element_bytes (at least 1); later blocks hold step elements.
  explicit StorageBlocks(std::size_t element_bytes, std::size_t step = 4096) noexcept
      : element_bytes_(element_bytes < 1 ? 1 : element_bytes), step_(step < 1 ? 1 : step) {}
  StorageBlocks(const StorageBlocks&) = delete;
  StorageBlocks& operator=(const StorageBlocks&) = delete;
  StorageBlocks(StorageBlocks&& other) noexcept;
  StorageBlocks& operator=(StorageBlocks&& other) noexcept;
  ~StorageBlocks() { release(); }

  // Frees every block; the element size stays. The caller has destroyed
  // what it built in them.
  void release() noexcept;
  // Releases, then takes the element size of what comes next.
  void reset(std::size_t element_bytes) noexcept;
  // Room for n elements more in one block of their own (none for n < 1):
  // the next n appends land there, contiguous.
  void reserve_block(std::size_t n);
  // The address of a new element after the others, zero bytes.
  void* append();
  // n elements more (none for n < 1) in one block of their own, zero
  // bytes; the first.
  void* append_block(std::size_t n);
  // Takes the last element back (its bytes stay as they are).
  void release_last() noexcept {
    if (size_ > 0) --size_;
  }
  // Whether p is the address of one of the elements (a search over the
  // blocks).
  bool holds(const void* p) const noexcept;

  std::size_t size() const noexcept { return size_; }
  std::size_t element_bytes() const noexcept { return element_bytes_; }
  // Element e < size(), in constant time.
  void* at(std::size_t e) const noexcept {
    // The first block, which holds all a mesh made at once, without a call.
    const Block& first = blocks_.front();
    if (e < first.capacity) return first.data + e * element_bytes_;
    const Block& b = blocks_[block_of(e)];
    return b.data + (e - b.first) * element_bytes_;
  }
  // The elements of the first block, contiguous: all of them when the
  // count was known at creation.
  std::size_t first_block_size() const noexcept {
    return blocks_.empty() ? 0 : (blocks_.size() > 1 ? blocks_[1].first : size_);
  }
  void* first_block() const noexcept { return blocks_.empty() ? nullptr : blocks_[0].data; }

 private:
  struct Block {
    std::byte* data;
    std::size_t first;     // number of the block's first element
    std::size_t capacity;  // elements
    std::size_t bytes;     // as allocated
  };
  // The block of element e: the first block holds elements below its
  // capacity, later blocks step elements each, those reserved apart aside.
  std::size_t block_of(std::size_t e) const noexcept;
  void add_block(std::size_t capacity);

  std::size_t element_bytes_;
  std::size_t step_;
  std::size_t size_ = 0;
  std::vector<Block> blocks_;
  // Whether every block after the first holds step_ elements, so that an
  // element's block is found by a division; otherwise by a search.
  bool regular_ = true;
};

}  // namespace vorozo
