/*
 * Keeps equal-sized elements in zeroed blocks, numbered consecutively from one block to the next.
 * Growth goes through add_block, which adds a block rather than enlarging one, so elements keep
 * their addresses until release frees them all. The regular_ flag records whether block_of may
 * divide or has to search, so code that adds blocks of another size has to clear it.
 */
#include "mesh/storage_blocks.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace vorozo {

namespace {

constexpr std::size_t kMappedFrom = std::size_t{1} << 20;

std::byte* allocate_zeroed(std::size_t bytes) {
  if (bytes >= kMappedFrom) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, bytes, MADV_HUGEPAGE);  // advice only: refused, the pages are small
    return static_cast<std::byte*>(p);
  }
  auto* p =
      static_cast<std::byte*>(::operator new (bytes, std::align_val_t{StorageBlocks::kAlignment}));
  std::memset(p, 0, bytes);
  return p;
}

void free_block(std::byte* p, std::size_t bytes) noexcept {
  // The threshold has to match the one in allocate_zeroed: mapped memory goes back through munmap,
  // heap memory through operator delete. Hence bytes is the size as allocated, which Block keeps
  // even when add_block shrinks its capacity.
  if (bytes >= kMappedFrom) {
    munmap(p, bytes);
  } else {
    ::operator delete (p, std::align_val_t{StorageBlocks::kAlignment});
  }
}

}  // namespace

void advise_huge_pages(void* p, std::size_t bytes) noexcept {
  constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  // The start rounds up and the end rounds down to 2 MB. A range from 3 MB to 8 MB is advised from
  // 4 MB to 8 MB; one from 3 MB to 5 MB gives 4 MB for both and is skipped.
  const std::uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (start + bytes) & ~(kHuge - 1);
  if (p == nullptr || last <= first) return;
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Emptying the source leaves its destructor nothing to free, and regular_ set back to true lets it
// be filled anew.
StorageBlocks::StorageBlocks(StorageBlocks&& other) noexcept
    : element_bytes_(other.element_bytes_),
      step_(other.step_),
      size_(std::exchange(other.size_, 0)),
      blocks_(std::move(other.blocks_)),
      regular_(std::exchange(other.regular_, true)) {
  other.blocks_.clear();
}

StorageBlocks& StorageBlocks::operator=(StorageBlocks&& other) noexcept {
  if (this != &other) {
    release();
    element_bytes_ = other.element_bytes_;
    step_ = other.step_;
    size_ = std::exchange(other.size_, 0);
    blocks_ = std::move(other.blocks_);
    other.blocks_.clear();
    regular_ = std::exchange(other.regular_, true);
  }
  return *this;
}

void StorageBlocks::release() noexcept {
  for (const Block& b : blocks_) free_block(b.data, b.bytes);
  blocks_.clear();
  size_ = 0;
  regular_ = true;
}

void StorageBlocks::reset(std::size_t element_bytes) noexcept {
  release();
  element_bytes_ = element_bytes < 1 ? 1 : element_bytes;
}

void StorageBlocks::add_block(std::size_t capacity) {
  // A block starts where the elements end: a partly filled block before it
  // is closed, so that numbers stay consecutive across blocks.
  if (!blocks_.empty()) {
    Block& last = blocks_.back();
    last.capacity = size_ - last.first;
  }
  const std::size_t bytes = std::max<std::size_t>(capacity * element_bytes_, 1);
  blocks_.push_back({allocate_zeroed(bytes), size_, capacity, bytes});
}

void StorageBlocks::reserve_block(std::size_t n) {
  if (n < 1) return;
  // Only a first block, or step blocks after it, keep the look-up a division.
  if (!blocks_.empty() && (n != step_ || size_ != blocks_.back().first + blocks_.back().capacity))
    regular_ = false;
  add_block(n);
}

void* StorageBlocks::append() {
  if (blocks_.empty() || size_ == blocks_.back().first + blocks_.back().capacity) {
    if (!blocks_.empty() && size_ != blocks_.back().first + blocks_.back().capacity)
      regular_ = false;
    add_block(step_);
  }
  return blocks_.back().data + (size_++ - blocks_.back().first) * element_bytes_;
}

void* StorageBlocks::append_block(std::size_t n) {
  if (n < 1) return nullptr;
  // The new block starts at element size_, so its data is the first new element. Adding n then
  // fills it, and the next append opens a step block.
  reserve_block(n);
  void* first = blocks_.back().data;
  size_ += n;
  return first;
}

bool StorageBlocks::holds(const void* p) const noexcept {
  const auto* at = static_cast<const std::byte*>(p);
  for (const Block& b : blocks_) {
    const std::size_t used = std::min(b.capacity, size_ > b.first ? size_ - b.first : 0);
    // Compared as integers: the pointer may belong to no block at all.
    const auto a = reinterpret_cast<std::uintptr_t>(at);
    const auto lo = reinterpret_cast<std::uintptr_t>(b.data);
    // An address inside an element but not at its start gives false.
    if (a >= lo && a < lo + used * element_bytes_) return (a - lo) % element_bytes_ == 0;
  }
  return false;
}

std::size_t StorageBlocks::block_of(std::size_t e) const noexcept {
  const std::size_t first = blocks_[0].capacity;
  if (e < first) return 0;
  // With a first block of 100 and a step of 4096, element 4195 gives 1 + 4095 / 4096 = 1 and
  // element 4196 gives 2.
  if (regular_) return 1 + (e - first) / step_;
  // The last block whose first element is at most e.
  const auto after = std::upper_bound(blocks_.begin(), blocks_.end(), e,
                                      [](std::size_t v, const Block& b) { return v < b.first; });
  return static_cast<std::size_t>(after - blocks_.begin()) - 1;
}

}  // namespace vorozo
