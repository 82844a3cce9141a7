// The values of a mesh's records, node-major: row r holds record r's width
// values side by side, so that a model's step loops over one contiguous
// array (dense()) and a record's values are one short run (row(r)).
//
// create(rows, width) makes the rows a mesh knows of when it creates its
// records, zero, in one block aligned to 64 bytes; add_row() one more for a
// record made later. Rows never move: addresses into them hold until the
// array is released or created again.
//
// A record sized apart from the others (a length that is not the width)
// keeps its values in a row apart, by key, made for it alone: the only
// values that take an allocation of their own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "mesh/storage_blocks.hpp"

namespace vorozo {

template <class T>
class ValueArray {
  static_assert(std::is_trivially_copyable_v<T>, "values are copied and zeroed as bytes");

 public:
  ValueArray() noexcept : blocks_(sizeof(T), kStepRows) {}

  // Rows of width values (a negative width as 0), all zero, replacing what
  // the array held.
  void create(std::int32_t rows, std::int32_t width) {
    release();
    width_ = std::max(width, 0);
    blocks_.reset(row_bytes());
    rows_ = 0;
    if (rows < 1) return;
    if (width_ > 0) blocks_.append_block(static_cast<std::size_t>(rows));
    rows_ = rows;
    dense_rows_ = rows;
  }
  // One more zero row; its number.
  std::int32_t add_row() {
    ++changes_;
    if (width_ > 0) blocks_.append();
    return rows_++;
  }
  void release() noexcept {
    ++changes_;
    blocks_.release();
    apart_.clear();
    rows_ = 0;
    dense_rows_ = 0;
  }

  std::int32_t width() const noexcept { return width_; }
  std::int32_t rows() const noexcept { return rows_; }
  // Row r, below rows().
  std::span<T> row(std::int32_t r) const noexcept {
    if (width_ == 0) return {};
    return {static_cast<T*>(blocks_.at(static_cast<std::size_t>(r))),
            static_cast<std::size_t>(width_)};
  }
  // The rows create made, one after the other.
  std::span<T> dense() const noexcept {
    if (width_ == 0 || dense_rows_ == 0) return {};
    return {static_cast<T*>(blocks_.first_block()),
            static_cast<std::size_t>(dense_rows_) * static_cast<std::size_t>(width_)};
  }

  // The row apart of key, made with length values: zeros, or with keep its
  // first values kept and zeros after them.
  std::span<T> size_apart(std::int32_t key, std::int32_t length, bool keep) {
    ++changes_;
    std::vector<T>& values = apart_[key];
    const std::size_t n = static_cast<std::size_t>(std::max(length, 0));
    if (keep) {
      values.resize(n);
    } else {
      values.assign(n, T{});
    }
    return values;
  }
  // The row apart of key; empty when there is none.
  std::span<T> apart(std::int32_t key) const {
    const auto found = apart_.find(key);
    if (found == apart_.end()) return {};
    return {const_cast<T*>(found->second.data()), found->second.size()};
  }
  void drop_apart(std::int32_t key) {
    ++changes_;
    apart_.erase(key);
  }
  void drop_all_apart() {
    ++changes_;
    apart_.clear();
  }

  // A count that grows whenever the rows change in what they are or a
  // record gives up its row (see RowHandle, note_change): while it stays,
  // records that held their rows still hold them, as a mesh that sized
  // them all at once can know without a visit to each.
  std::uint64_t changes() const noexcept { return changes_; }
  void note_change() noexcept { ++changes_; }

 private:
  static constexpr std::size_t kStepRows = 1024;
  std::size_t row_bytes() const noexcept {
    return sizeof(T) * static_cast<std::size_t>(std::max(width_, 1));
  }

  StorageBlocks blocks_;
  std::int32_t width_ = 0;
  std::int32_t rows_ = 0;
  std::int32_t dense_rows_ = 0;
  std::uint64_t changes_ = 0;
  std::unordered_map<std::int32_t, std::vector<T>> apart_;
};

// Whether every value of a run holds the bytes of T{}, read without
// writing: a mapped page never written stays out of memory.
template <class T>
bool zero_bytes(std::span<const T> values) noexcept {
  const T zero{};
  for (const T& v : values) {
    if (std::memcmp(&v, &zero, sizeof(T)) != 0) return false;
  }
  return true;
}

// A record's values in its mesh's arrays: its row, and for each array
// (numbered from 0 by the record's kind) whether the record holds it, so
// that an array never made reads as absent, apart from an empty one, and
// whether it sits in a row apart.
struct RowHandle {
  std::int32_t row = -1;
  std::uint16_t present = 0;
  std::uint16_t apart = 0;

  static constexpr std::uint16_t bit(unsigned which) noexcept {
    return static_cast<std::uint16_t>(1U << which);
  }
  bool has(unsigned which) const noexcept { return (present & bit(which)) != 0; }

  // The record's values of array (which); empty when it holds none.
  template <class T>
  std::span<T> values(const ValueArray<T>& array, unsigned which) const {
    if (!has(which)) return {};
    return (apart & bit(which)) != 0 ? array.apart(row) : array.row(row);
  }
  // The values of array (which) made afresh with length values: zeros, or
  // with keep the first of the old ones and zeros after them. In the
  // record's row when the length is the array's width, apart otherwise.
  template <class T>
  std::span<T> size(ValueArray<T>& array, unsigned which, std::int32_t length, bool keep = false) {
    const std::size_t n = static_cast<std::size_t>(length < 0 ? 0 : length);
    std::vector<T> kept;
    if (keep) {
      const std::span<T> old = values(array, which);
      kept.assign(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(std::min(n, old.size())));
    }
    std::span<T> made;
    if (static_cast<std::int32_t>(n) == array.width()) {
      if ((apart & bit(which)) != 0) array.drop_apart(row);
      apart = static_cast<std::uint16_t>(apart & ~bit(which));
      made = array.row(row);
      // A row never written is zero already; writing its zeros would make
      // resident the pages of an array the run may never use.
      if (!zero_bytes(std::span<const T>(made))) std::fill(made.begin(), made.end(), T{});
    } else {
      apart = static_cast<std::uint16_t>(apart | bit(which));
      made = array.size_apart(row, static_cast<std::int32_t>(n), false);
    }
    present = static_cast<std::uint16_t>(present | bit(which));
    std::copy(kept.begin(), kept.end(), made.begin());
    return made;
  }
  // The record no longer holds array (which); its row apart is freed.
  template <class T>
  void drop(ValueArray<T>& array, unsigned which) {
    array.note_change();
    if ((apart & bit(which)) != 0) array.drop_apart(row);
    present = static_cast<std::uint16_t>(present & ~bit(which));
    apart = static_cast<std::uint16_t>(apart & ~bit(which));
  }
};

// What few records of a store use beside its arrays, by row: made on first
// use, at an address that holds until dropped or the store is released.
template <class Extras>
class RowExtras {
 public:
  Extras& of(std::int32_t r) {
    std::unique_ptr<Extras>& made = table_[r];
    if (!made) made = std::make_unique<Extras>();
    return *made;
  }
  // Null when row r has none.
  Extras* find(std::int32_t r) const {
    const auto found = table_.find(r);
    return found == table_.end() ? nullptr : found->second.get();
  }
  void drop(std::int32_t r) { table_.erase(r); }
  void clear() noexcept { table_.clear(); }

 private:
  std::unordered_map<std::int32_t, std::unique_ptr<Extras>> table_;
};

// Where a record keeps its values: a row of a store of its mesh, or, for a
// record made outside any mesh, of a store of its own. A store of one's own
// names the record it is private to (its private_to) and goes with it.
template <class Store>
class RecordValues {
 public:
  RecordValues() = default;
  RecordValues(const RecordValues&) = delete;
  RecordValues& operator=(const RecordValues&) = delete;
  ~RecordValues() { drop_own_store(); }

  // The record's row and arrays.
  RowHandle handle;

  Store* store() const noexcept { return store_; }
  // Row `row` of store; held: the arrays the record holds at once, their
  // row being fresh zeros.
  void place(Store& store, std::int32_t row, std::uint16_t held = 0) noexcept {
    drop_own_store();
    store_ = &store;
    handle = RowHandle{row, held, 0};
  }
  // The store the values go to, taken the first time: shared (the mesh's)
  // when there is one, else a store of the record's own; the record takes
  // a new row there.
  Store& take(Store* shared) {
    if (store_ == nullptr) {
      store_ = shared != nullptr ? shared : new Store();
      if (shared == nullptr) store_->private_to = this;
      handle.row = store_->add_row();
    }
    return *store_;
  }
  // The record's values of array (which); empty when it holds none.
  template <class T>
  std::span<T> view(ValueArray<T> Store::*array, unsigned which) const {
    return store_ == nullptr ? std::span<T>() : handle.values(store_->*array, which);
  }

 private:
  void drop_own_store() noexcept {
    if (store_ != nullptr && store_->private_to == this) delete store_;
    store_ = nullptr;
  }

  Store* store_ = nullptr;
};

}  // namespace vorozo
