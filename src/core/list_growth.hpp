// Storage of the growable lists.
//
// A growable list keeps a count and a capacity of its own, and its capacity
// grows by the larger of the request and the list's growth step: with a
// step of 0 or 1 a run of appends raises the capacity one entry at a time.
// Those figures stay what callers read; the storage underneath grows
// geometrically, so a run of n appends costs O(n) whatever the step says.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vorozo {

// Gives storage exactly `places` entries for a list whose first `kept` are
// in use: those keep their values (and addresses while no reallocation is
// due), every entry past them reads as fresh (T{}), as in new storage. The
// vector's capacity at least doubles when it must grow.
template <class T>
void regrow_list_storage(std::vector<T>& storage, std::size_t kept, std::size_t places) {
  kept = std::min({kept, storage.size(), places});
  for (auto it = storage.begin() + static_cast<std::ptrdiff_t>(kept); it != storage.end(); ++it)
    *it = T{};
  if (places > storage.capacity()) storage.reserve(std::max(places, 2 * storage.capacity()));
  storage.resize(places);
}

}  // namespace vorozo
