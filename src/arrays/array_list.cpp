/*
 * Keeps a growable list of array pointers in which each entry either owns its array or merely
 * refers to one. Both append overloads reserve a slot through the grow step, then fill the last
 * counted entry. Lookups are 1-based while storage is 0-based.
 */
#include "arrays/array_list.hpp"

#include <algorithm>
#include <string>

#include "arrays/quor_array.hpp"
#include "core/error.hpp"

namespace vorozo {

// Destroying a unique_ptr needs the complete pointee type, hence these definitions sit where
// quor_array.hpp is included.
QUOR_ARRAY_PTR::QUOR_ARRAY_PTR() = default;
QUOR_ARRAY_PTR::QUOR_ARRAY_PTR(QUOR_ARRAY_PTR&&) noexcept = default;
QUOR_ARRAY_PTR& QUOR_ARRAY_PTR::operator=(QUOR_ARRAY_PTR&&) noexcept = default;
QUOR_ARRAY_PTR::~QUOR_ARRAY_PTR() = default;

DYNAMIC_LIST_OF_QUOR_ARRAY::~DYNAMIC_LIST_OF_QUOR_ARRAY() = default;

void DYNAMIC_LIST_OF_QUOR_ARRAY::free_list_of_quor_arrays() noexcept {
  items.clear();  // owned arrays go with their elements
  count = 0;
  capacity = 0;
}

void DYNAMIC_LIST_OF_QUOR_ARRAY::init_list_of_quor_arrays(std::int32_t growth) {
  free_list_of_quor_arrays();
  growth_step = growth;
  // Count and capacity stay 0 despite this element, so item(1) still throws.
  items.resize(1);
}

void DYNAMIC_LIST_OF_QUOR_ARRAY::grow_list_of_quor_arrays(std::int32_t n) {
  if (n < 0) throw ArgumentError("grow_list_of_quor_arrays: negative count " + std::to_string(n));
  count += n;
  if (capacity < count) {
    // With growth_step 4, the first append takes capacity from 0 to 4 and the fifth takes it to 8;
    // a larger n wins, so one step always covers the request.
    capacity += std::max(n, growth_step);
    // The storage never shrinks below what it holds (one element after init).
    items.resize(std::max<std::size_t>(static_cast<std::size_t>(capacity), items.size()));
  }
}

void DYNAMIC_LIST_OF_QUOR_ARRAY::append_to_list_of_quor_arrays(std::unique_ptr<QUOR_ARRAY> array,
                                                               std::optional<bool> used,
                                                               std::int32_t id) {
  grow_list_of_quor_arrays(1);
  // Taken only after growing, because a resize may move the elements.
  QUOR_ARRAY_PTR& last = items[static_cast<std::size_t>(count - 1)];
  // Read before the move below, which leaves the parameter null.
  last.array = array.get();
  last.held = std::move(array);
  // A null array still gets an entry, marked as not owned.
  last.owned = last.held != nullptr;
  last.used = used.value_or(true);
  last.id = id;
}

void DYNAMIC_LIST_OF_QUOR_ARRAY::append_to_list_of_quor_arrays(QUOR_ARRAY* array, bool owned,
                                                               std::optional<bool> used,
                                                               std::int32_t id) {
  if (owned) {
    throw ArgumentError(
        "append_to_list_of_quor_arrays: an array the list is to own must be handed over, not "
        "referred to");
  }
  grow_list_of_quor_arrays(1);
  QUOR_ARRAY_PTR& last = items[static_cast<std::size_t>(count - 1)];
  last.array = array;
  last.held.reset();
  last.owned = false;
  last.used = used.value_or(true);
  last.id = id;
}

QUOR_ARRAY_PTR& DYNAMIC_LIST_OF_QUOR_ARRAY::item(std::int32_t i) {
  // Bounded by count, not capacity, so spare slots stay out of reach.
  if (i < 1 || i > count) {
    throw ArgumentError("list of arrays: element " + std::to_string(i) + " outside 1.." +
                        std::to_string(count));
  }
  return items[static_cast<std::size_t>(i - 1)];
}

const QUOR_ARRAY_PTR& DYNAMIC_LIST_OF_QUOR_ARRAY::item(std::int32_t i) const {
  return const_cast<DYNAMIC_LIST_OF_QUOR_ARRAY*>(this)->item(i);
}

}  // namespace vorozo
