// Cell-to-node look-ups. A cell-to-node table of one block that covers its
// own grid cell for cell (the table a mesh makes for itself) holds cell
// (i, j) at index (j - 1) nbx + i - 1: a look-up is then one load. Any
// other table is searched through the cell's centre, block by block, as
// the table's own look-up does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "arrays/array_kinds.hpp"

namespace vorozo {

// The numbers of a one-block table covering its grid cell for cell; null
// for any other table.
inline const std::int32_t* numbers_in_place(const QUOR_NODES_MB_2D& numbers) noexcept {
  if (numbers.nb_blocks != 1 || numbers.block_storage_size() < 1) return nullptr;
  const QUOR_INTEGER_2D& b = *numbers.block(1);
  if (b.nbx != numbers.nbx || b.nby != numbers.nby || b.origx != 0.0 || b.origy != 0.0 ||
      b.dx != numbers.dx || b.dy != numbers.dy || b.values.size() < b.cell_count()) {
    return nullptr;
  }
  return b.values.data();
}
inline std::int32_t* numbers_in_place(QUOR_NODES_MB_2D& numbers) noexcept {
  return const_cast<std::int32_t*>(numbers_in_place(std::as_const(numbers)));
}

// The number of cell (i, j); 0 outside the table or where it names none.
inline std::int32_t node_at_cell(const QUOR_NODES_MB_2D& numbers, std::int32_t i,
                                 std::int32_t j) noexcept {
  if (const std::int32_t* in_place = numbers_in_place(numbers)) {
    if (i < 1 || j < 1 || i > numbers.nbx || j > numbers.nby) return 0;
    return in_place[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(numbers.nbx) +
                    static_cast<std::size_t>(i - 1)];
  }
  return numbers.node_at_ij_nodes_mb_2d(i, j);
}

// Cell (i, j) of the table takes number n.
inline void set_node_at_cell(QUOR_NODES_MB_2D& numbers, std::int32_t i, std::int32_t j,
                             std::int32_t n) {
  if (std::int32_t* in_place = numbers_in_place(numbers)) {
    if (i < 1 || j < 1 || i > numbers.nbx || j > numbers.nby) return;
    in_place[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(numbers.nbx) +
             static_cast<std::size_t>(i - 1)] = n;
    return;
  }
  numbers.set_node_at_ij_nodes_mb_2d(i, j, n);
}

}  // namespace vorozo
