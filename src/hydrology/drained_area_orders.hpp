// Whether a node list's processing order is still the sort by decreasing
// drained area: a mode flag alone does not say so once the lists were
// filled again for another outlet, and an order of other lists indexes out
// of these.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "hydrology/drainage_basin.hpp"

namespace vorozo {

// order lists every position of list once, by non-increasing drained area
// (real value 5).
inline bool orders_by_drained_area(const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list,
                                   const std::vector<std::int32_t>& order) {
  if (static_cast<std::int32_t>(order.size()) != list.count) return false;
  std::vector<bool> seen(order.size(), false);
  double previous = 0.0;
  for (std::size_t m = 0; m < order.size(); ++m) {
    const std::int32_t p = order[m];
    if (p < 1 || p > list.count || seen[static_cast<std::size_t>(p - 1)]) return false;
    seen[static_cast<std::size_t>(p - 1)] = true;
    const std::span<const double> v = list.elements[static_cast<std::size_t>(p - 1)]->real_values();
    if (v.size() < 5) return false;
    if (m > 0 && v[4] > previous) return false;
    previous = v[4];
  }
  return true;
}

}  // namespace vorozo
