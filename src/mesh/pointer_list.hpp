// The storage behind every node and border list of the meshes: references
// to objects that the mesh owns, a growth step, a count and a capacity.
//
// The counters are observable (set-up code sets the step itself, tests and
// state dumps read them), so the rule is kept exactly rather than left to
// std::vector:
// - growth: count += n; only when count passes capacity does capacity grow
//   by max(n, growth_step) (added to the old capacity, not to the count),
//   into new storage holding the entries in use and nulls after them;
// - reset: a new step and count 0; a list that has storage keeps it (so a
//   refill reallocates nothing), one without gets a single null entry and
//   capacity 0, so its first addition makes storage of max(1, step).
// Positions are numbered from 1. Entries beyond count are stale and never
// read by the list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "core/error.hpp"

namespace vorozo {

// The counters of the growth rule: count += n; true when count passed the
// capacity, which then grew by max(n, step) and new storage of capacity
// places is due. Error when either counter would pass 2^31 - 1.
inline bool grow_counters(std::int32_t& count, std::int32_t& capacity, std::int32_t n,
                          std::int32_t step) {
  constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
  if (n > 0 && count > most - n) throw Error("growable list: more than 2^31 - 1 entries");
  count += n;
  if (count <= capacity) return false;
  const std::int32_t added = std::max(n, step);
  if (capacity > most - added) throw Error("growable list: more than 2^31 - 1 entries");
  capacity += added;
  return true;
}

template <class T>
class PointerList {
 public:
  std::vector<T*> elements;  // the storage; position p is elements[p - 1]
  std::int32_t growth_step = 0;
  std::int32_t count = 0;
  std::int32_t capacity = 0;

  PointerList() = default;
  PointerList(const PointerList&) = default;
  PointerList(PointerList&&) noexcept = default;
  PointerList& operator=(const PointerList&) = default;
  PointerList& operator=(PointerList&&) noexcept = default;
  virtual ~PointerList() = default;

  // Position p, from 1, within the storage; not range-checked.
  T* operator()(std::int32_t p) const noexcept { return elements[static_cast<std::size_t>(p - 1)]; }
  T*& entry(std::int32_t p) noexcept { return elements[static_cast<std::size_t>(p - 1)]; }
  // Positions 1..count.
  std::span<T* const> in_use() const noexcept {
    return {elements.data(), static_cast<std::size_t>(std::max(count, 0))};
  }
  bool has_storage() const noexcept { return !elements.empty(); }

 protected:
  // The growth rule. A negative n lowers count and never reallocates.
  void grow(std::int32_t n) {
    const std::int32_t before = count;
    if (!grow_counters(count, capacity, n, growth_step)) return;
    // Places past the old count read as empty, as in fresh storage; the
    // vector's own growth keeps a run of appends linear whatever the step.
    const auto kept =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(before, 0)), elements.size());
    std::fill(elements.begin() + static_cast<std::ptrdiff_t>(kept), elements.end(), nullptr);
    elements.resize(static_cast<std::size_t>(capacity), nullptr);
  }

  void reset(std::int32_t step) {
    growth_step = step;
    count = 0;
    if (elements.empty()) {
      elements.assign(1, nullptr);
      capacity = 0;
    }
  }

  void append(T* item) {
    grow(1);
    entry(count) = item;
  }

  // The swaps of a counted list, whose members keep their position as an
  // index: number(item, p) tells an item its new position p, index(item)
  // reads it. The same place or the same item twice does nothing.
  template <class Number>
  void swap_numbered_positions(std::int32_t i, std::int32_t j, Number number) {
    if (i == j) return;
    number(entry(i), j);
    number(entry(j), i);
    std::swap(entry(i), entry(j));
  }
  template <class Index, class Number>
  void swap_numbered_items(T* a, T* b, Index index, Number number) {
    if (a == b) return;
    const std::int32_t ia = index(a);
    const std::int32_t ib = index(b);
    number(a, ib);
    number(b, ia);
    entry(ia) = b;
    entry(ib) = a;
  }
};

}  // namespace vorozo
