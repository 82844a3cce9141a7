/*
 * Holds counted lists of points and a container that numbers them. Counts and storage move
 * separately, so storage may be longer than what is in use. Adding a list extends the container by
 * one slot, copies the given points into a new list and puts it there; look-ups then check the
 * number and the slot before they return a reference.
 */
#include "mesh/exchange_lists.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "core/error.hpp"
#include "core/list_growth.hpp"
#include "geometry/vector.hpp"

namespace vorozo {

void EXCHANGE_LIST_OF_VERTEX::allocate_exchange_list_of_vertex(std::int32_t n) {
  if (!points || capacity() < n) {
    points.emplace(static_cast<std::size_t>(std::max(n, 0)));
  }
  count = n;
}

VERTEX& EXCHANGE_LIST_OF_VERTEX::point(std::int32_t k) {
  // The limit is the storage, not count, so points past count can be reached.
  if (k < 1 || k > capacity()) {
    throw ArgumentError("exchange point " + std::to_string(k) + " outside the list's " +
                        std::to_string(capacity()) + " points");
  }
  return (*points)[static_cast<std::size_t>(k - 1)];
}

const VERTEX& EXCHANGE_LIST_OF_VERTEX::point(std::int32_t k) const {
  return const_cast<EXCHANGE_LIST_OF_VERTEX*>(this)->point(k);
}

// Defined here because the polyline's unique_ptr needs the complete VECTOR to destroy it, and the
// header only declares that class.
EXCHANGE_ZONE::EXCHANGE_ZONE() = default;
EXCHANGE_ZONE::~EXCHANGE_ZONE() = default;
EXCHANGE_ZONE::EXCHANGE_ZONE(EXCHANGE_ZONE&&) noexcept = default;
EXCHANGE_ZONE& EXCHANGE_ZONE::operator=(EXCHANGE_ZONE&&) noexcept = default;

void DYNAMIC_LIST_OF_EXCHANGE_LISTS::grow_list_of_exchange_lists(std::int32_t n) {
  if (n < 0) {
    throw ArgumentError("grow_list_of_exchange_lists: a negative number of lists (" +
                        std::to_string(n) + ")");
  }
  // Added in 64 bits so that an overflow is caught before count changes.
  const std::int64_t wanted = static_cast<std::int64_t>(count) + n;
  if (wanted > std::numeric_limits<std::int32_t>::max()) {
    throw ArgumentError("grow_list_of_exchange_lists: more lists than a 32-bit count holds");
  }
  count = static_cast<std::int32_t>(wanted);
  if (capacity < count) {
    const std::int64_t grown = static_cast<std::int64_t>(capacity) + std::max(n, growth_step);
    // With capacity 4, step 10 and n = 1 the result is 14; clamping still leaves room for count,
    // which passed the same limit above.
    capacity = static_cast<std::int32_t>(
        std::min<std::int64_t>(grown, std::numeric_limits<std::int32_t>::max()));
    regrow_list_storage(lists, static_cast<std::size_t>(count - n),
                        static_cast<std::size_t>(capacity));
  }
}

EXCHANGE_LIST& DYNAMIC_LIST_OF_EXCHANGE_LISTS::add_exchange_list_to_list(
    const EXCHANGE_LIST_OF_VERTEX* points, std::optional<std::int32_t> quantity_code) {
  grow_list_of_exchange_lists(1);
  auto list = std::make_unique<EXCHANGE_LIST>();
  if (points != nullptr) {
    list->count = points->count;
    list->points = points->points;
  }
  if (quantity_code) list->quantity_code = *quantity_code;
  std::unique_ptr<EXCHANGE_LIST>& slot = lists[static_cast<std::size_t>(count - 1)];
  slot = std::move(list);
  return *slot;
}

void DYNAMIC_LIST_OF_EXCHANGE_LISTS::init_dynamic_list_of_exchange_lists() {
  growth_step = 1;
  count = 0;
  capacity = 0;
  lists.clear();
  lists.resize(1);
}

EXCHANGE_LIST& DYNAMIC_LIST_OF_EXCHANGE_LISTS::list(std::int32_t k) {
  // Slots counted by a bare grow_list_of_exchange_lists call are empty until set, hence the null
  // test.
  if (k < 1 || k > count || static_cast<std::size_t>(k) > lists.size() ||
      !lists[static_cast<std::size_t>(k - 1)]) {
    throw ArgumentError("exchange list " + std::to_string(k) + " is not one of the " +
                        std::to_string(count) + " lists registered");
  }
  return *lists[static_cast<std::size_t>(k - 1)];
}

const EXCHANGE_LIST& DYNAMIC_LIST_OF_EXCHANGE_LISTS::list(std::int32_t k) const {
  return const_cast<DYNAMIC_LIST_OF_EXCHANGE_LISTS*>(this)->list(k);
}

}  // namespace vorozo
