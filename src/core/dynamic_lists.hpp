// Growable lists of numbers with positions from 1.
//
// Every list keeps a count and a capacity of its own beside its storage: the
// count moves first, and only when it passes the capacity does the capacity
// grow, by the larger of the request and the growth step, into a storage of
// exactly that size. Emptying a list (its init operation) keeps the storage,
// so values beyond the count stay readable until they are overwritten.
#pragma once

#include <cassert>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorozo {

// Growth step that the init operations take when none is given.
inline constexpr std::int32_t kListGrowthStep = 1000;

// Codes of sum_list_double and combine_at_list_double.
inline constexpr std::int32_t kListAdd = 2;  // also the one code that sum_list_double knows
inline constexpr std::int32_t kListSet = 13;
inline constexpr std::int32_t kListMultiply = 14;
inline constexpr std::int32_t kListDivide = 15;

namespace detail {

template <class List>
class SetStorage;

// Values, growth step, count and capacity, with the growth rule shared by
// all the numeric lists.
template <class T>
class ListStorage {
 public:
  using value_type = T;

  std::int32_t count() const noexcept { return count_; }
  std::int32_t capacity() const noexcept { return capacity_; }
  std::int32_t growth_step() const noexcept { return step_; }
  // Number of positions the storage holds (not always the capacity: an init
  // on a list without storage takes one position while the capacity stays 0).
  std::int32_t storage_size() const noexcept { return static_cast<std::int32_t>(values_.size()); }

  // Position i, from 1 to storage_size(); not range-checked.
  T& operator()(std::int32_t i) noexcept {
    assert(i >= 1 && i <= storage_size());
    return values_[static_cast<std::size_t>(i - 1)];
  }
  const T& operator()(std::int32_t i) const noexcept {
    assert(i >= 1 && i <= storage_size());
    return values_[static_cast<std::size_t>(i - 1)];
  }

  // Positions 1..count, contiguous.
  std::span<T> values() noexcept { return {values_.data(), static_cast<std::size_t>(count_)}; }
  std::span<const T> values() const noexcept {
    return {values_.data(), static_cast<std::size_t>(count_)};
  }
  // The whole storage, including the room beyond the count.
  std::span<T> storage() noexcept { return values_; }
  std::span<const T> storage() const noexcept { return values_; }

  // count := 0; storage, values, capacity and step stay.
  void clear() noexcept { count_ = 0; }

 protected:
  // count += n; grows the storage when the count passes the capacity. The
  // positions beyond the old count in a new storage are zero.
  void grow(std::int32_t n);
  void remove_at(std::int32_t i);
  void reset(std::int32_t growth_step);
  std::int32_t find(T value) const noexcept;
  void copy_from(const ListStorage& other);
  void release() noexcept;

  std::vector<T> values_;
  std::int32_t step_ = 0;
  std::int32_t count_ = 0;
  std::int32_t capacity_ = 0;

  template <class List>
  friend class SetStorage;
};

extern template class ListStorage<std::int32_t>;
extern template class ListStorage<std::int64_t>;
extern template class ListStorage<double>;

}  // namespace detail

// Growable list of 32-bit integers, with a name and an integer attribute for
// its owner. The gridded arrays keep their cell sets (patches) in these, the
// attribute holding the number of grid columns that formed the linear cell
// numbers.
class DYNAMIC_LIST_OF_INTEGER : public detail::ListStorage<std::int32_t> {
 public:
  DYNAMIC_LIST_OF_INTEGER() = default;
  DYNAMIC_LIST_OF_INTEGER(const DYNAMIC_LIST_OF_INTEGER&) = default;
  DYNAMIC_LIST_OF_INTEGER(DYNAMIC_LIST_OF_INTEGER&&) noexcept = default;
  DYNAMIC_LIST_OF_INTEGER& operator=(const DYNAMIC_LIST_OF_INTEGER&) = default;
  DYNAMIC_LIST_OF_INTEGER& operator=(DYNAMIC_LIST_OF_INTEGER&&) noexcept = default;
  virtual ~DYNAMIC_LIST_OF_INTEGER() = default;

  virtual void extend_list_integer(std::int32_t n);
  // Extends through extend_list_integer, so a derived kind's growth is used.
  virtual void append_list_integer(std::int32_t value);
  // Throws ArgumentError when i is outside 1..count.
  virtual void remove_list_integer(std::int32_t i);
  virtual void init_list_integer(std::int32_t growth_step = kListGrowthStep);
  // First position holding value, 0 when none does.
  virtual std::int32_t find_list_integer(std::int32_t value) const;
  // Values, count, capacity and step of other; name and attribute stay.
  virtual void copy_list_integer(const DYNAMIC_LIST_OF_INTEGER& other);
  virtual void free_list_integer();

  // The name is a 50-character field: longer names are cut, trailing blanks dropped.
  const std::string& name() const noexcept { return name_; }
  void set_name(std::string_view name);
  std::int32_t row_length() const noexcept { return row_length_; }
  void set_row_length(std::int32_t columns) noexcept { row_length_ = columns; }

 private:
  std::string name_;
  std::int32_t row_length_ = 0;
};

// The same list for 64-bit integers.
class DYNAMIC_LIST_OF_INTEGER_8 : public detail::ListStorage<std::int64_t> {
 public:
  DYNAMIC_LIST_OF_INTEGER_8() = default;
  DYNAMIC_LIST_OF_INTEGER_8(const DYNAMIC_LIST_OF_INTEGER_8&) = default;
  DYNAMIC_LIST_OF_INTEGER_8(DYNAMIC_LIST_OF_INTEGER_8&&) noexcept = default;
  DYNAMIC_LIST_OF_INTEGER_8& operator=(const DYNAMIC_LIST_OF_INTEGER_8&) = default;
  DYNAMIC_LIST_OF_INTEGER_8& operator=(DYNAMIC_LIST_OF_INTEGER_8&&) noexcept = default;
  virtual ~DYNAMIC_LIST_OF_INTEGER_8() = default;

  virtual void extend_list_integer_8(std::int32_t n);
  virtual void append_list_integer_8(std::int64_t value);
  virtual void remove_list_integer_8(std::int32_t i);
  virtual void init_list_integer_8(std::int32_t growth_step = kListGrowthStep);
  virtual std::int32_t find_list_integer_8(std::int64_t value) const;
  virtual void copy_list_integer_8(const DYNAMIC_LIST_OF_INTEGER_8& other);
  virtual void free_list_integer_8();

  const std::string& name() const noexcept { return name_; }
  void set_name(std::string_view name);
  std::int32_t row_length() const noexcept { return row_length_; }
  void set_row_length(std::int32_t columns) noexcept { row_length_ = columns; }

 private:
  std::string name_;
  std::int32_t row_length_ = 0;
};

// Growable list of 64-bit reals. Storage that growth or init adds is zeroed,
// so positions beyond the count that were never written read 0.0.
class DYNAMIC_LIST_OF_DOUBLE : public detail::ListStorage<double> {
 public:
  DYNAMIC_LIST_OF_DOUBLE() = default;
  DYNAMIC_LIST_OF_DOUBLE(const DYNAMIC_LIST_OF_DOUBLE&) = default;
  DYNAMIC_LIST_OF_DOUBLE(DYNAMIC_LIST_OF_DOUBLE&&) noexcept = default;
  DYNAMIC_LIST_OF_DOUBLE& operator=(const DYNAMIC_LIST_OF_DOUBLE&) = default;
  DYNAMIC_LIST_OF_DOUBLE& operator=(DYNAMIC_LIST_OF_DOUBLE&&) noexcept = default;
  virtual ~DYNAMIC_LIST_OF_DOUBLE() = default;

  virtual void extend_list_double(std::int32_t n);
  virtual void append_list_double(double value);
  virtual void remove_list_double(std::int32_t i);
  // kListAdd: the sum of positions 1..count in position order; any other code 0.0.
  virtual double sum_list_double(std::int32_t code) const;
  // Extends to i first when i > count; then position i is set (kListSet), added
  // to (kListAdd), multiplied (kListMultiply) or divided (kListDivide) by value.
  // Another code leaves the position as it is.
  virtual void combine_at_list_double(double value, std::int32_t i, std::int32_t code);
  // As init_list_integer, then every position of the storage is 0.0.
  virtual void init_list_double(std::int32_t growth_step = kListGrowthStep);
  virtual void free_list_double();
};

// Distinct reals in ascending order. Only the append keeps the order; the
// inherited operations (extend, remove, combine, init) do not sort.
class SORTED_LIST_OF_DOUBLE : public DYNAMIC_LIST_OF_DOUBLE {
 public:
  // Appends value unless an equal one is present (exact equality: 0.0 equals
  // -0.0, a NaN equals nothing), then sorts the list ascending.
  void append_list_double(double value) override { append_sorted_list_double(value); }
  void append_sorted_list_double(double value);
};

// Integer list read forward through a cursor.
class GARBAGE_INTEGER : public DYNAMIC_LIST_OF_INTEGER {
 public:
  // Value at the cursor; the cursor then moves on, and stays on the last
  // position once there. ArgumentError on an empty list or a cursor outside
  // 1..count.
  virtual std::int32_t next_garbage_integer();

  std::int32_t cursor() const noexcept { return cursor_; }
  void set_cursor(std::int32_t position) noexcept { cursor_ = position; }

 private:
  std::int32_t cursor_ = 1;
};

}  // namespace vorozo
