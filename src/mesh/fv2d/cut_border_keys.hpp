// The codes of the cut-cell borders that a count has found: the ordered list
// the mesh keeps (its order is what callers see), with a hash set beside it
// so that each new code is looked up at once instead of by a search of the
// list.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "core/dynamic_lists.hpp"

namespace vorozo {

class CutBorderKeys {
 public:
  // Code of side s (1 left, 2 right, 3 lower, 4 upper) of node n.
  static constexpr std::int32_t border_code(std::int32_t side, std::int32_t node) noexcept {
    return 4 * (node - 1) + side;
  }
  // The side and node a code names (one of them below 1 for a code below 1).
  static constexpr std::int32_t side_of_code(std::int32_t code) noexcept {
    const std::int32_t side = code % 4;
    return side == 0 ? 4 : side;
  }
  static constexpr std::int32_t node_of_code(std::int32_t code) noexcept {
    return (code - side_of_code(code)) / 4 + 1;
  }
  // The side facing s across its border: 1 and 2, 3 and 4.
  static constexpr std::int32_t opposite_side(std::int32_t side) noexcept {
    return side % 2 == 1 ? side + 1 : side - 1;
  }

  // Indexes the codes the list already holds; the list must outlive the
  // keys and change only through them while they are in use.
  explicit CutBorderKeys(DYNAMIC_LIST_OF_INTEGER& list) : list_(list) {
    for (const std::int32_t code : list.values()) index_.insert(code);
  }

  // Appends the code of (node, side) when the list lacks it; true then.
  bool record_border_key(std::int32_t side, std::int32_t node) {
    const std::int32_t code = border_code(side, node);
    if (!index_.insert(code).second) return false;
    list_.append_list_integer(code);
    return true;
  }
  // A border between two nodes has a code from each side: appends the code
  // of (node, side) when neither it nor that of (neighbour, opposite side)
  // is listed; true then.
  bool record_shared_border_key(std::int32_t side, std::int32_t node, std::int32_t neighbour) {
    if (index_.contains(border_code(opposite_side(side), neighbour))) return false;
    return record_border_key(side, node);
  }

 private:
  DYNAMIC_LIST_OF_INTEGER& list_;
  std::unordered_set<std::int32_t> index_;
};

}  // namespace vorozo
