#include "arrays/array_list.hpp"

#include <algorithm>
#include <string>

#include "core/error.hpp"

namespace vorozo {

void DYNAMIC_LIST_OF_QUOR_ARRAY::init_list_of_quor_arrays(std::int32_t growth) {
  growth_step = growth;
  count = 0;
  capacity = 0;
  items.assign(1, QUOR_ARRAY_PTR{});
}

void DYNAMIC_LIST_OF_QUOR_ARRAY::grow_list_of_quor_arrays(std::int32_t n) {
  if (n < 0) throw ArgumentError("grow_list_of_quor_arrays: negative count " + std::to_string(n));
  count += n;
  if (capacity < count) {
    capacity += std::max(n, growth_step);
    // The storage never shrinks below what it holds (one element after init).
    items.resize(std::max<std::size_t>(static_cast<std::size_t>(capacity), items.size()));
  }
}

void DYNAMIC_LIST_OF_QUOR_ARRAY::append_to_list_of_quor_arrays(QUOR_ARRAY* array, std::int32_t id,
                                                               bool active) {
  grow_list_of_quor_arrays(1);
  QUOR_ARRAY_PTR& last = items[static_cast<std::size_t>(count - 1)];
  last.array = array;
  last.active = active;
  last.id = id;
}

QUOR_ARRAY_PTR& DYNAMIC_LIST_OF_QUOR_ARRAY::item(std::int32_t i) {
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
