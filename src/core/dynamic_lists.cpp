/*
 * Implements growable lists of numbers with positions from 1. One template holds growth, removal,
 * search and copying, and the named list classes forward to it. The count says how many places are
 * in use and the capacity how many may be used before storage grows; places beyond the count can
 * still hold earlier values. On top of this come a list of doubles kept ascending without
 * duplicates and a list read through a cursor.
 */
#include "core/dynamic_lists.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/error.hpp"
#include "core/sorting.hpp"
#include "core/text.hpp"

namespace vorozo {

namespace {

constexpr std::size_t kListNameLength = 50;

// Cuts before trimming, so blanks that end up last because of the cut go too.
std::string list_name(std::string_view name) {
  return std::string(trim_trailing_blanks(name.substr(0, kListNameLength)));
}

}  // namespace

namespace detail {

template <class T>
void ListStorage<T>::grow(std::int32_t n) {
  // A negative n shortens the list by lowering the count alone. Growth within the capacity also
  // moves only the count, so places used before show their old values again.
  const std::int32_t old_count = count_;
  // Added in 64 bits, so a large n cannot overflow before the checks.
  const std::int64_t new_count = std::int64_t{count_} + n;
  if (new_count < 0) {
    throw ArgumentError("a list of " + std::to_string(count_) + " values cannot shrink by " +
                        std::to_string(-std::int64_t{n}));
  }
  if (new_count > capacity_) {
    // Grows by the step or by n, whichever is larger, so a zero or negative step still makes room.
    // With count 3, capacity 4 and step 10, growing by 2 gives capacity 4 + 10 = 14.
    const std::int64_t new_capacity = std::int64_t{capacity_} + std::max(n, step_);
    if (new_capacity > INT32_MAX) {
      throw ArgumentError("cannot hold more than " + std::to_string(INT32_MAX) + " values");
    }
    // Places past the old count read as T{}, as in fresh storage; the
    // vector's own growth keeps a run of appends linear whatever the step.
    const std::size_t kept = std::min<std::size_t>(values_.size(), old_count);
    std::fill(values_.begin() + static_cast<std::ptrdiff_t>(kept), values_.end(), T{});
    values_.resize(static_cast<std::size_t>(new_capacity), T{});
    capacity_ = static_cast<std::int32_t>(new_capacity);
  }
  count_ = static_cast<std::int32_t>(new_count);
}

// Moves the later values down one place: removing position 2 of 5, 7, 9 leaves 5, 9. Capacity is
// unchanged, and the vacated place keeps its 9 beyond the count.
template <class T>
void ListStorage<T>::remove_at(std::int32_t i) {
  if (i < 1 || i > count_) {
    throw ArgumentError("cannot remove position " + std::to_string(i) + " of a list of " +
                        std::to_string(count_) + " values");
  }
  const auto first = values_.begin() + i;
  std::copy(first, values_.begin() + count_, first - 1);
  --count_;
}

// Storage already held is kept with its capacity and old values. Empty storage gets one place
// while the capacity stays 0, so the first append still grows by the step.
template <class T>
void ListStorage<T>::reset(std::int32_t growth_step) {
  step_ = growth_step;
  count_ = 0;
  if (values_.empty()) {
    values_.assign(1, T{});
    capacity_ = 0;
  }
}

// Position of the first match, or 0 if there is none. A NaN is never found, as it equals nothing.
template <class T>
std::int32_t ListStorage<T>::find(T value) const noexcept {
  const auto end = values_.begin() + count_;
  const auto it = std::find(values_.begin(), end, value);
  return it == end ? 0 : static_cast<std::int32_t>(it - values_.begin()) + 1;
}

// Takes over count, capacity and step, and also the values beyond the count. The copy is built
// aside, so a failed allocation leaves this list intact.
template <class T>
void ListStorage<T>::copy_from(const ListStorage& other) {
  if (&other == this) return;
  const std::size_t size = static_cast<std::size_t>(std::max(other.capacity_, 0));
  std::vector<T> copy(size, T{});
  std::copy_n(other.values_.begin(), std::min(size, other.values_.size()), copy.begin());
  values_.swap(copy);
  count_ = other.count_;
  capacity_ = other.capacity_;
  step_ = other.step_;
}

// The growth step survives, so the list can be extended again without a reset.
template <class T>
void ListStorage<T>::release() noexcept {
  values_.clear();
  values_.shrink_to_fit();
  count_ = 0;
  capacity_ = 0;
}

// The template bodies are visible only here, so a list of another element type needs its own line.
template class ListStorage<std::int32_t>;
template class ListStorage<std::int64_t>;
template class ListStorage<double>;

}  // namespace detail

// ---- DYNAMIC_LIST_OF_INTEGER ------------------------------------------------

void DYNAMIC_LIST_OF_INTEGER::extend_list_integer(std::int32_t n) {
  grow(n);
}

void DYNAMIC_LIST_OF_INTEGER::append_list_integer(std::int32_t value) {
  // Extending first raises count_, which then addresses the new last place.
  extend_list_integer(1);
  (*this)(count_) = value;
}

void DYNAMIC_LIST_OF_INTEGER::remove_list_integer(std::int32_t i) {
  remove_at(i);
}

void DYNAMIC_LIST_OF_INTEGER::init_list_integer(std::int32_t growth_step) {
  reset(growth_step);
}

std::int32_t DYNAMIC_LIST_OF_INTEGER::find_list_integer(std::int32_t value) const {
  return find(value);
}

// Copies the stored values and sizes; the name stays as it was.
void DYNAMIC_LIST_OF_INTEGER::copy_list_integer(const DYNAMIC_LIST_OF_INTEGER& other) {
  copy_from(other);
}

void DYNAMIC_LIST_OF_INTEGER::free_list_integer() {
  release();
}

void DYNAMIC_LIST_OF_INTEGER::set_name(std::string_view name) {
  name_ = list_name(name);
}

// ---- DYNAMIC_LIST_OF_INTEGER_8 ----------------------------------------------

void DYNAMIC_LIST_OF_INTEGER_8::extend_list_integer_8(std::int32_t n) {
  grow(n);
}

void DYNAMIC_LIST_OF_INTEGER_8::append_list_integer_8(std::int64_t value) {
  extend_list_integer_8(1);
  (*this)(count_) = value;
}

void DYNAMIC_LIST_OF_INTEGER_8::remove_list_integer_8(std::int32_t i) {
  remove_at(i);
}

void DYNAMIC_LIST_OF_INTEGER_8::init_list_integer_8(std::int32_t growth_step) {
  reset(growth_step);
}

std::int32_t DYNAMIC_LIST_OF_INTEGER_8::find_list_integer_8(std::int64_t value) const {
  return find(value);
}

void DYNAMIC_LIST_OF_INTEGER_8::copy_list_integer_8(const DYNAMIC_LIST_OF_INTEGER_8& other) {
  copy_from(other);
}

void DYNAMIC_LIST_OF_INTEGER_8::free_list_integer_8() {
  release();
}

void DYNAMIC_LIST_OF_INTEGER_8::set_name(std::string_view name) {
  name_ = list_name(name);
}

// ---- DYNAMIC_LIST_OF_DOUBLE -------------------------------------------------

void DYNAMIC_LIST_OF_DOUBLE::extend_list_double(std::int32_t n) {
  grow(n);
}

void DYNAMIC_LIST_OF_DOUBLE::append_list_double(double value) {
  extend_list_double(1);
  (*this)(count_) = value;
}

void DYNAMIC_LIST_OF_DOUBLE::remove_list_double(std::int32_t i) {
  remove_at(i);
}

// Codes other than kListAdd give 0, as does an empty list.
double DYNAMIC_LIST_OF_DOUBLE::sum_list_double(std::int32_t code) const {
  if (code != kListAdd) return 0.0;
  double sum = 0.0;
  for (const double v : values()) sum += v;
  return sum;
}

void DYNAMIC_LIST_OF_DOUBLE::combine_at_list_double(double value, std::int32_t i,
                                                    std::int32_t code) {
  if (i < 1) {
    throw ArgumentError("cannot combine at position " + std::to_string(i) + " of a list");
  }
  // Position 6 in a list of 4 extends it by 2, so position 5 comes into use as well.
  if (i > count_) extend_list_double(i - count_);
  double& v = (*this)(i);
  switch (code) {
    case kListSet:
      v = value;
      break;
    case kListAdd:
      v += value;
      break;
    case kListMultiply:
      v *= value;
      break;
    case kListDivide:
      v /= value;
      break;
    // An unknown code changes no value, but the list may already have been extended.
    default:
      break;
  }
}

void DYNAMIC_LIST_OF_DOUBLE::init_list_double(std::int32_t growth_step) {
  reset(growth_step);
  // The reset keeps old values in place; zeroing them lets combine_at_list_double add onto 0 when
  // the list grows again within its capacity.
  std::fill(values_.begin(), values_.end(), 0.0);
}

void DYNAMIC_LIST_OF_DOUBLE::free_list_double() {
  release();
}

// ---- SORTED_LIST_OF_DOUBLE --------------------------------------------------

void SORTED_LIST_OF_DOUBLE::append_sorted_list_double(double value) {
  // One pass finds a duplicate and tells whether the list is already strictly
  // ascending and free of NaN; then an insertion gives what the full sort
  // would, in linear time.
  bool ordered = !std::isnan(value);
  const std::span<const double> v = values();
  for (std::size_t k = 0; k < v.size(); ++k) {
    // NaN equals nothing, so repeated NaNs are not dropped as duplicates.
    if (v[k] == value) return;
    if (std::isnan(v[k]) || (k > 0 && !(v[k - 1] < v[k]))) ordered = false;
  }
  extend_list_double(1);
  if (ordered) {
    // Taken only after the extension, which can move the storage. Adding 7 to 2, 5, 9 finds the 9,
    // shifts it to place 4 and writes 7 in place 3.
    const auto first = values_.begin();
    const auto last = first + (count_ - 1);
    const auto at = std::upper_bound(first, last, value);
    std::copy_backward(at, last, last + 1);
    *at = value;
  } else {
    (*this)(count_) = value;
    quicksort_double(1, count_, values());
  }
}

// ---- GARBAGE_INTEGER --------------------------------------------------------

std::int32_t GARBAGE_INTEGER::next_garbage_integer() {
  // An empty list always fails here, since no cursor lies within 1 to 0.
  if (cursor_ < 1 || cursor_ > count()) {
    throw ArgumentError("cursor " + std::to_string(cursor_) + " is outside a list of " +
                        std::to_string(count()) + " values");
  }
  const std::int32_t value = (*this)(cursor_);
  // The cursor stops at the last position, so further calls return the last value again.
  cursor_ = std::min(cursor_ + 1, count());
  return value;
}

}  // namespace vorozo
