// Helpers of the tree tests: sets of reaches built from coordinate lists.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/tree_zones.hpp"

namespace vorozo::test {

using Xyz = std::array<double, 3>;

// A reach through 3-D points.
inline std::shared_ptr<VECTOR> reach(const std::vector<Xyz>& points) {
  auto v = std::make_shared<VECTOR>();
  for (const Xyz& p : points) v->add_vertex_xyz_vector(p[0], p[1], p[2]);
  return v;
}

// A set of the given number of empty zones.
inline std::unique_ptr<TREE_ZONES> tree_set(int zone_count) {
  auto set = std::make_unique<TREE_ZONES>();
  for (int z = 0; z < zone_count; ++z) set->add_new_zone_zones();
  return set;
}

// Appends a plain reach to zone z (from 1) and returns it.
inline VECTOR& add_reach(TREE_ZONES& set, std::int32_t z, const std::vector<Xyz>& points) {
  auto v = reach(points);
  ZONE& zone = *set.zones(z);
  v->parent_zone = &zone;
  VECTOR& made = *v;
  zone.vectors.add_to_list_of_vector(std::move(v));
  made.index = zone.vectors.count();
  return made;
}

// Appends a reach carried by a polyline with values (one empty group).
inline VECTOR& add_reach_with_values(TREE_ZONES& set, std::int32_t z,
                                     const std::vector<Xyz>& points) {
  auto item = std::make_shared<VECTOR_WITH_VALUES>();
  item->init_vector_with_values(reach(points), true, true);
  ZONE& zone = *set.zones(z);
  item->vector->parent_zone = &zone;
  VECTOR& made = *item->vector;
  zone.vectors_with_values.add_to_list_of_vector_with_values(std::move(item));
  return made;
}

inline std::vector<std::int32_t> values(const DYNAMIC_LIST_OF_INTEGER& list) {
  return {list.values().begin(), list.values().end()};
}

}  // namespace vorozo::test
