// Sets of growable lists, and the packed (compressed-row) form of a set of
// integer lists with its text file.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/dynamic_lists.hpp"

namespace vorozo {

// Growth step of a set when its init operation is given none.
inline constexpr std::int32_t kSetGrowthStep = 10;

namespace detail {

// Members, growth step, count and capacity of a set of lists. Growth follows
// the lists' rule; members move whole (values, step, count, capacity, name,
// attribute) into a grown storage.
template <class List>
class SetStorage {
 public:
  std::int32_t count() const noexcept { return count_; }
  std::int32_t capacity() const noexcept { return capacity_; }
  std::int32_t growth_step() const noexcept { return step_; }
  std::int32_t storage_size() const noexcept { return static_cast<std::int32_t>(members_.size()); }

  // Member k, from 1 to storage_size(); not range-checked.
  List& member(std::int32_t k) noexcept {
    assert(k >= 1 && k <= storage_size());
    return members_[static_cast<std::size_t>(k - 1)];
  }
  const List& member(std::int32_t k) const noexcept {
    assert(k >= 1 && k <= storage_size());
    return members_[static_cast<std::size_t>(k - 1)];
  }

 protected:
  void reset(std::int32_t growth_step);
  void grow(std::int32_t n);
  void copy_from(const SetStorage& other);

  std::vector<List> members_;
  std::int32_t step_ = 0;
  std::int32_t count_ = 0;
  std::int32_t capacity_ = 0;
};

extern template class SetStorage<DYNAMIC_LIST_OF_INTEGER>;
extern template class SetStorage<DYNAMIC_LIST_OF_INTEGER_8>;
extern template class SetStorage<DYNAMIC_LIST_OF_DOUBLE>;

}  // namespace detail

// A growable set of integer lists: the gridded arrays keep their named cell
// sets (patches) in one, a polyline hands back the cells it crosses in one.
class DYNAMIC_SET_OF_INTEGERS : public detail::SetStorage<DYNAMIC_LIST_OF_INTEGER> {
 public:
  DYNAMIC_SET_OF_INTEGERS() = default;
  DYNAMIC_SET_OF_INTEGERS(const DYNAMIC_SET_OF_INTEGERS&) = default;
  DYNAMIC_SET_OF_INTEGERS(DYNAMIC_SET_OF_INTEGERS&&) noexcept = default;
  DYNAMIC_SET_OF_INTEGERS& operator=(const DYNAMIC_SET_OF_INTEGERS&) = default;
  DYNAMIC_SET_OF_INTEGERS& operator=(DYNAMIC_SET_OF_INTEGERS&&) noexcept = default;
  virtual ~DYNAMIC_SET_OF_INTEGERS() = default;

  // Empties the set; the members in use are emptied too but keep their
  // storage, step, name and attribute for reuse.
  virtual void init_set_of_integers(std::int32_t growth_step = kSetGrowthStep);
  virtual void extend_set_of_integers(std::int32_t n);
  // Adds one empty member (through extend_set_of_integers) with the given
  // growth step; a reused member position keeps its storage, name and attribute.
  virtual void add_list_set_of_integers(std::int32_t member_growth_step = kListGrowthStep);
  // Values, counts, capacities and steps of other's members; the copies
  // have no name and attribute 0.
  virtual void copy_set_of_integers(const DYNAMIC_SET_OF_INTEGERS& other);
};

// The same set with 64-bit integer lists as members.
class DYNAMIC_SET_OF_INTEGERS_8 : public detail::SetStorage<DYNAMIC_LIST_OF_INTEGER_8> {
 public:
  void init_set_of_integers_8(std::int32_t growth_step = kSetGrowthStep);
  void extend_set_of_integers_8(std::int32_t n);
  void add_list_set_of_integers_8(std::int32_t member_growth_step = kListGrowthStep);
  void copy_set_of_integers_8(const DYNAMIC_SET_OF_INTEGERS_8& other);
};

// The same set with real lists as members; a new member's storage is zeroed.
class DYNAMIC_SET_OF_DOUBLES : public detail::SetStorage<DYNAMIC_LIST_OF_DOUBLE> {
 public:
  void init_set_of_doubles(std::int32_t growth_step = kSetGrowthStep);
  void extend_set_of_doubles(std::int32_t n);
  void add_list_set_of_doubles(std::int32_t member_growth_step = kListGrowthStep);
  void copy_set_of_doubles(const DYNAMIC_SET_OF_DOUBLES& other);
};

// A set of integer lists in compressed-row form: list j (1..count) is
// entries[starts[j-1]-1 .. starts[j]-2], with 1-based start positions and
// starts[count] = number of entries + 1.
struct PACKED_SET_OF_INTEGERS {
  std::int32_t count = 0;
  std::vector<std::int32_t> starts;
  std::vector<std::int32_t> entries;

  // The values of list j (1..count).
  std::span<const std::int32_t> list(std::int32_t j) const noexcept {
    assert(j >= 1 && j <= count);
    const auto first = static_cast<std::size_t>(starts[j - 1] - 1);
    return std::span<const std::int32_t>(entries).subspan(
        first, static_cast<std::size_t>(starts[j] - starts[j - 1]));
  }

  bool operator==(const PACKED_SET_OF_INTEGERS&) const = default;
};

// Reads the three free-format records (count; starts; entries) of a packed
// set file. IoError when the file cannot be read, FileContentError naming the
// file when it holds something other than a packed set.
void read_packed_set_of_integers(PACKED_SET_OF_INTEGERS& set, std::string_view file_name);

// Writes the packed set as three free-format records, each on one line.
void write_packed_set_of_integers(const PACKED_SET_OF_INTEGERS& set, std::string_view file_name);

// Groups positions by label: list j receives, in increasing order, the
// positions k (1-based, counted in steps of `stride` through labels) whose
// label is j; the count is the largest label. ArgumentError for no labels, a
// label below 1 or a stride below 1.
void build_packed_set_of_integers(PACKED_SET_OF_INTEGERS& set, std::span<const std::int32_t> labels,
                                  std::ptrdiff_t stride = 1);

}  // namespace vorozo
