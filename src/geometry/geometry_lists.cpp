/*
 * Implements the shared growth and 1-based access of the reference lists, and the numbering,
 * reading and bounding of the geometry lists built on them. Additions go through grow, which keeps
 * the count within the capacity and the storage large enough for both. Numbering writes positions
 * into the listed objects themselves, so other holders of the same object see the change.
 */
#include "geometry/geometry_lists.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/list_growth.hpp"
#include "core/text.hpp"
#include "geometry/vector.hpp"
#include "geometry/vector_with_values.hpp"
#include "geometry/zone.hpp"

namespace vorozo {

namespace detail {

template <class T>
typename ReferenceList<T>::reference& ReferenceList<T>::operator()(std::int32_t i) {
  if (i < 1 || i > count_) {
    throw ArgumentError("list position " + std::to_string(i) + " outside 1.." +
                        std::to_string(count_));
  }
  return storage_[static_cast<std::size_t>(i - 1)];
}

template <class T>
const typename ReferenceList<T>::reference& ReferenceList<T>::operator()(std::int32_t i) const {
  // The other overload only checks the range and indexes, so casting const away here modifies
  // nothing.
  return const_cast<ReferenceList*>(this)->operator()(i);
}

template <class T>
void ReferenceList<T>::grow(std::int32_t n) {
  if (n < 0) throw ArgumentError("a list cannot grow by " + std::to_string(n));
  // Compared by subtraction because count_ + n could itself overflow; n is already known not to be
  // negative.
  if (n > std::numeric_limits<std::int32_t>::max() - count_) {
    throw ArgumentError("a list cannot hold more than 2147483647 entries");
  }
  const std::int32_t kept = count_;
  const std::int32_t count = count_ + n;
  if (capacity_ < count) {
    // With step 100, the first add gives capacity 100 and the 101st gives 200. The sum is taken in
    // 64 bits and then capped, which still leaves room for `count`, itself a 32-bit value.
    const std::int64_t wanted = static_cast<std::int64_t>(capacity_) + std::max(n, step_);
    const auto capacity = static_cast<std::int32_t>(
        std::min<std::int64_t>(wanted, std::numeric_limits<std::int32_t>::max()));
    // Runs before either counter changes, so a failed allocation leaves count and capacity as they
    // were.
    regrow_list_storage(storage_, static_cast<std::size_t>(kept),
                        static_cast<std::size_t>(capacity));
    capacity_ = capacity;
  }
  count_ = count;
}

template <class T>
void ReferenceList<T>::add(reference item) {
  // `item` is held by value, so an entry of this same list can be added even though growing may
  // move the storage.
  grow(1);
  storage_[static_cast<std::size_t>(count_ - 1)] = std::move(item);
}

template <class T>
void ReferenceList<T>::reset(std::int32_t step) {
  storage_.clear();
  storage_.shrink_to_fit();
  // The one empty entry makes has_storage() true although the count is 0; release() leaves it
  // false.
  storage_.resize(1);
  set_step(step);
  count_ = 0;
  capacity_ = 0;
}

template <class T>
void ReferenceList<T>::reset_counters(std::int32_t step) noexcept {
  set_step(step);
  count_ = 0;
  // Capacity 0 forces the next growth by one or more to regrow the storage with nothing kept.
  capacity_ = 0;
}

template <class T>
void ReferenceList<T>::release() noexcept {
  storage_.clear();
  storage_.shrink_to_fit();
  count_ = 0;
  capacity_ = 0;
}

// The header declares these instantiations extern and the member bodies are here, so a new element
// type needs a line in both places.
template class ReferenceList<VERTEX>;
template class ReferenceList<VECTOR>;
template class ReferenceList<VECTOR_WITH_VALUES>;
template class ReferenceList<ZONE>;
template class ReferenceList<VERTEX_WITH_VALUES>;

}  // namespace detail

void DYNAMIC_LIST_OF_VERTEX::number_list_of_vertex() {
  std::int32_t position = 0;
  for (auto& vertex : items()) {
    ++position;
    // An empty entry still uses up a position, so ids agree with operator(). A vertex listed twice
    // keeps the later position.
    if (vertex) vertex->id = position;
  }
}

void DYNAMIC_LIST_OF_VERTEX::read_file_list_of_vertex(std::string_view file_name) {
  const std::string name(trim_blanks(file_name));
  auto reader = ftn::ListReader::from_file(name);
  // Points gather here first; the list is touched only once the whole file has been read and
  // checked.
  std::vector<std::shared_ptr<VERTEX>> points;
  for (;;) {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    try {
      if (!reader.read(x, y, z)) break;
    } catch (const FileContentError& e) {
      // A point cut short by the end of the file is not a point; any other
      // failure is a value that does not read.
      if (reader.at_end() && std::strstr(e.what(), "end of input") != nullptr) break;
      throw;
    }
    // z is the point's value, which may be anything its reader gives.
    require_finite(name, reader.line_number(), "a point's x", x);
    require_finite(name, reader.line_number(), "a point's y", y);
    auto vertex = std::make_shared<VERTEX>();
    vertex->init_vertex(x, y, z);
    points.push_back(std::move(vertex));
  }
  if (points.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw FileContentError(name, 0, "more points than a list can hold");
  }
  const auto n = static_cast<std::int32_t>(points.size());
  reset_list_of_vertex();
  // Must follow the reset, which sets the step to 1024. With 3000 points the first add then takes
  // capacity 3000 and the others need no further capacity.
  set_step(n);
  for (auto& vertex : points) add_to_list_of_vertex(std::move(vertex));
}

void DYNAMIC_LIST_OF_VERTEX::find_minmax_list_of_vertex(double& x_min, double& x_max, double& y_min,
                                                        double& y_max) const {
  x_min = y_min = 1e300;
  x_max = y_max = -1e300;
  bool first = true;
  for (const auto& vertex : items()) {
    if (!vertex) continue;
    if (first) {
      // The first vertex present replaces the starting limits, so they survive only when there is
      // none. Points (2, 5) and (-1, 7) give x from -1 to 2 and y from 5 to 7.
      x_min = x_max = vertex->x;
      y_min = y_max = vertex->y;
      first = false;
      continue;
    }
    x_min = std::min(x_min, vertex->x);
    x_max = std::max(x_max, vertex->x);
    y_min = std::min(y_min, vertex->y);
    y_max = std::max(y_max, vertex->y);
  }
}

void DYNAMIC_LIST_OF_VECTOR::number_list_of_vector() {
  std::int32_t position = 0;
  for (auto& vector : items()) {
    ++position;
    if (vector) vector->index = position;
  }
}

void DYNAMIC_LIST_OF_VECTOR_WITH_VALUES::number_list_of_vector_with_values() {
  std::int32_t position = 0;
  for (auto& item : items()) {
    ++position;
    // Both the entry and its polyline may be empty. The index belongs to the polyline, so one that
    // a plain list also holds carries the number given last.
    if (item && item->vector) item->vector->index = position;
  }
}

}  // namespace vorozo
