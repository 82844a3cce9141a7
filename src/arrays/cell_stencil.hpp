// What the operations that grow, shrink or label sets of cells share: a
// neighbour stencil over a grid of cells, with neighbours clamped to the
// grid (beyond an edge the edge cell itself stands in), and the selection
// as one byte per cell.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "arrays/quor_array.hpp"
#include "core/grid_header.hpp"

namespace vorozo {

// Offsets with their reach over an nx x ny grid, so that cells whose every
// neighbour lies inside the grid skip the clamping.
class CellStencil {
 public:
  CellStencil(const std::vector<NeighbourOffset>& offsets, std::int32_t nx, std::int32_t ny)
      : offsets_(offsets), nx_(nx), ny_(ny) {
    for (const NeighbourOffset& o : offsets) {
      lo_i_ = std::max<std::int64_t>(lo_i_, -static_cast<std::int64_t>(o.di));
      hi_i_ = std::max<std::int64_t>(hi_i_, o.di);
      lo_j_ = std::max<std::int64_t>(lo_j_, -static_cast<std::int64_t>(o.dj));
      hi_j_ = std::max<std::int64_t>(hi_j_, o.dj);
      steps_.push_back(static_cast<std::ptrdiff_t>(o.dj) * nx + o.di);
    }
  }

  bool empty() const noexcept { return offsets_.empty(); }
  std::size_t size() const noexcept { return offsets_.size(); }

  // Calls f(n) with the index of each clamped neighbour of cell (i, j),
  // 0-based, in stencil order; stops when f returns true.
  template <class F>
  void for_each_neighbour(std::int32_t i, std::int32_t j, F&& f) const {
    const std::size_t cell =
        static_cast<std::size_t>(j) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(i);
    if (i >= lo_i_ && i + hi_i_ < nx_ && j >= lo_j_ && j + hi_j_ < ny_) {
      for (const std::ptrdiff_t s : steps_) {
        if (f(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cell) + s))) return;
      }
      return;
    }
    for (const NeighbourOffset& o : offsets_) {
      const auto ni = std::clamp<std::int64_t>(std::int64_t{i} + o.di, 0, nx_ - 1);
      const auto nj = std::clamp<std::int64_t>(std::int64_t{j} + o.dj, 0, ny_ - 1);
      if (f(static_cast<std::size_t>(nj) * static_cast<std::size_t>(nx_) +
            static_cast<std::size_t>(ni))) {
        return;
      }
    }
  }

  // The same for the cell of 0-based index c.
  template <class F>
  void for_each_neighbour(std::size_t c, F&& f) const {
    const auto nx = static_cast<std::size_t>(nx_);
    for_each_neighbour(static_cast<std::int32_t>(c % nx), static_cast<std::int32_t>(c / nx),
                       static_cast<F&&>(f));
  }

 private:
  const std::vector<NeighbourOffset>& offsets_;
  std::vector<std::ptrdiff_t> steps_;
  std::int32_t nx_;
  std::int32_t ny_;
  std::int64_t lo_i_ = 0;
  std::int64_t hi_i_ = 0;
  std::int64_t lo_j_ = 0;
  std::int64_t hi_j_ = 0;
};

// Layer 1 of a's selection as one byte per cell of its nbx x nby grid, 1
// where selected (cells beyond the mask's extents are not); every cell when
// use_mask is false or a has no mask.
inline std::vector<std::uint8_t> selected_cells(const QUOR_ARRAY& a, bool use_mask) {
  const std::size_t cells = a.nbx > 0 && a.nby > 0
                                ? static_cast<std::size_t>(a.nbx) * static_cast<std::size_t>(a.nby)
                                : 0;
  if (!use_mask || !a.mask.has_value()) return std::vector<std::uint8_t>(cells, 1);
  std::vector<std::uint8_t> out(cells, 0);
  const SelectionMask& m = *a.mask;
  const std::int32_t nx = std::min(a.nbx, m.nx());
  const std::int32_t ny = std::min(a.nby, m.ny());
  for (std::int32_t j = 1; j <= ny; ++j) {
    std::uint8_t* row =
        out.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(a.nbx);
    for (std::int32_t i = 1; i <= nx; ++i) row[i - 1] = m.selected(i, j) ? 1 : 0;
  }
  return out;
}

}  // namespace vorozo
