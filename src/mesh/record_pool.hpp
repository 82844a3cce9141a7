// The node or border records of one kind that a mesh owns: built in place
// in blocks (StorageBlocks), never one allocation per record, never moved.
// Lists, neighbours and other records point at them until the pool is
// released, which destroys them in creation order.
//
// create(n) builds n records in one block, as a mesh does once it knows its
// count; add() one more after them, for what the mesh makes later. Records
// are numbered from 0 in creation order: record(i) is constant time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "mesh/storage_blocks.hpp"

namespace vorozo {

template <class T>
class RecordPool {
 public:
  RecordPool() noexcept : blocks_(sizeof(T), kStep) {}
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;
  ~RecordPool() { release(); }

  // Destroys every record (in creation order) and frees the blocks. Every
  // record is a T: the destructor is called as T's, not through the
  // record's virtual table.
  void release() noexcept {
    for (std::size_t i = 0; i < blocks_.size(); ++i) pointer(i)->T::~T();
    blocks_.release();
  }

  // n records more, default-built in one block of their own; the first
  // returned. Nothing for n < 1.
  T* create(std::int32_t n) {
    if (n < 1) return nullptr;
    const std::size_t before = blocks_.size();
    auto* const first = static_cast<std::byte*>(blocks_.append_block(static_cast<std::size_t>(n)));
    // Built in place one after the other, without a call per record; a
    // record that throws takes back the rest of the block.
    for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) {
      try {
        ::new (first + k * sizeof(T)) T();
      } catch (...) {
        while (blocks_.size() > before + k) blocks_.release_last();
        throw;
      }
    }
    return std::launder(reinterpret_cast<T*>(first));
  }
  // The pool afresh: n records (none for n < 1) in one block, record k
  // (from 0) given to set(record, k), and table their addresses in order.
  template <class Set>
  void remake(std::int32_t n, std::vector<T*>& table, Set set) {
    release();
    const std::int32_t m = n < 1 ? 0 : n;
    table.assign(static_cast<std::size_t>(m), nullptr);
    if (m < 1) return;
    // Each record built, set and tabled in one visit: a pass over millions
    // of fresh records costs its memory's traffic once, not twice.
    blocks_.reserve_block(static_cast<std::size_t>(m));
    for (std::int32_t k = 0; k < m; ++k) {
      T& made = add();
      set(made, k);
      table[static_cast<std::size_t>(k)] = &made;
    }
  }
  // The pool afresh with room for n records (none for n < 1) in one block,
  // their addresses tabled in order (as T or a base of it), each to be
  // built once with build(k) before the pool is read or released. For a
  // caller that fills each record as it builds it, in any order, in a pass
  // that cannot fail: fresh memory is then written once.
  template <class Base>
  void reserve_to_build(std::int32_t n, std::vector<Base*>& table) {
    static_assert(std::is_base_of_v<Base, T>);
    release();
    const std::int32_t m = n < 1 ? 0 : n;
    table.clear();
    if (m < 1) return;
    if (table.capacity() < static_cast<std::size_t>(m)) {
      std::vector<Base*>().swap(table);
      table.reserve(static_cast<std::size_t>(m));
      advise_huge_pages(table.data(), table.capacity() * sizeof(Base*));
    }
    auto* const first = static_cast<std::byte*>(blocks_.append_block(static_cast<std::size_t>(m)));
    for (std::size_t k = 0; k < static_cast<std::size_t>(m); ++k) {
      table.push_back(static_cast<Base*>(reinterpret_cast<T*>(first + k * sizeof(T))));
    }
  }
  // Record k (from 0) of those reserve_to_build left to build, default-built.
  T& build(std::int32_t k) noexcept {
    static_assert(std::is_nothrow_default_constructible_v<T>);
    return *::new (blocks_.at(static_cast<std::size_t>(k))) T;
  }
  // Frees the blocks without running the records' destructors: for records
  // their owner knows to hold nothing to release, where a pass over
  // millions of them would cost their memory's traffic for nothing.
  void release_without_destroying() noexcept { blocks_.release(); }

  // One record more, built from args.
  template <class... Args>
  T& add(Args&&... args) {
    void* place = blocks_.append();
    try {
      return *::new (place) T(std::forward<Args>(args)...);
    } catch (...) {
      blocks_.release_last();
      throw;
    }
  }

  std::int32_t size() const noexcept { return static_cast<std::int32_t>(blocks_.size()); }
  bool empty() const noexcept { return blocks_.size() == 0; }
  // Record i, from 0, below size().
  T& record(std::int32_t i) const noexcept { return *pointer(static_cast<std::size_t>(i)); }
  // Whether p is one of this pool's records (a search over the blocks).
  bool holds(const T* p) const noexcept { return blocks_.holds(p); }

  // Records in creation order.
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;
    iterator() = default;
    iterator(const RecordPool* pool, std::size_t i) : pool_(pool), i_(i) {}
    T& operator*() const noexcept { return *pool_->pointer(i_); }
    T* operator->() const noexcept { return pool_->pointer(i_); }
    iterator& operator++() noexcept {
      ++i_;
      return *this;
    }
    iterator operator++(int) noexcept {
      iterator before = *this;
      ++i_;
      return before;
    }
    bool operator==(const iterator& other) const noexcept { return i_ == other.i_; }

   private:
    const RecordPool* pool_ = nullptr;
    std::size_t i_ = 0;
  };
  iterator begin() const noexcept { return {this, 0}; }
  iterator end() const noexcept { return {this, blocks_.size()}; }

 private:
  // Blocks of records made after creation.
  static constexpr std::size_t kStep = 1024;
  T* pointer(std::size_t i) const noexcept { return std::launder(static_cast<T*>(blocks_.at(i))); }
  StorageBlocks blocks_;
};

}  // namespace vorozo
