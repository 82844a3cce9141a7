// Growing and shrinking a set of cells by rings of stencil neighbours: the
// selection of a real array, or the true cells of a logical one.
//
// A pass reads only the set as it stood at its start (M) and writes a
// working copy (W), so it adds or removes exactly one ring whatever the
// order of the cells. Neighbours are clamped to the grid: beyond an edge
// the edge cell itself stands in, so the edge neither stops growth nor
// causes shrinking. A cell is in the set when the lowest bit of its element
// is set.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/cell_stencil.hpp"
#include "core/error.hpp"
#include "statistics/matrix.hpp"

namespace vorozo {

namespace {

// One growing pass over nx x ny cells; M and W both hold nx to a row and
// start equal. Every clamped neighbour of a cell of M that is not yet in W
// joins W with the element joined, and on_join(n) follows. True when a
// cell joined.
template <class T, class OnJoin>
bool grow_pass(const CellStencil& stencil, const T* m, T* w, std::int32_t nx, std::int32_t ny,
               T joined, OnJoin&& on_join) {
  bool changed = false;
  for (std::int32_t j = 0; j < ny; ++j) {
    const T* row = m + static_cast<std::size_t>(j) * static_cast<std::size_t>(nx);
    for (std::int32_t i = 0; i < nx; ++i) {
      if (!logical_true(row[i])) continue;
      stencil.for_each_neighbour(i, j, [&](std::size_t n) {
        if (!logical_true(w[n])) {
          w[n] = joined;
          on_join(n);
          changed = true;
        }
        return false;
      });
    }
  }
  return changed;
}

// One shrinking pass: every cell of M with a clamped neighbour outside M
// leaves W (it takes the element left), and on_leave(c) follows. True when
// a cell left.
template <class T, class OnLeave>
bool shrink_pass(const CellStencil& stencil, const T* m, T* w, std::int32_t nx, std::int32_t ny,
                 T left, OnLeave&& on_leave) {
  bool changed = false;
  for (std::int32_t j = 0; j < ny; ++j) {
    const std::size_t row = static_cast<std::size_t>(j) * static_cast<std::size_t>(nx);
    for (std::int32_t i = 0; i < nx; ++i) {
      const std::size_t c = row + static_cast<std::size_t>(i);
      if (!logical_true(m[c])) continue;
      bool outside = false;
      stencil.for_each_neighbour(i, j,
                                 [&](std::size_t n) { return outside = !logical_true(m[n]); });
      if (outside) {
        w[c] = left;
        on_leave(c);
        changed = true;
      }
    }
  }
  return changed;
}

// p passes (growing when p > 0, shrinking when p < 0) over the nx x ny set
// held in m (nx to a row). Passes stop early once one changes nothing:
// every later pass would change nothing either.
template <class T, class OnJoin, class OnLeave>
void grow_or_shrink(const CellStencil& stencil, T* m, std::int32_t nx, std::int32_t ny,
                    std::int32_t p, T in, T out, OnJoin&& on_join, OnLeave&& on_leave) {
  if (p == 0 || nx <= 0 || ny <= 0 || stencil.empty()) return;
  const std::size_t cells = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  std::vector<T> w(m, m + cells);
  const std::int64_t passes = p > 0 ? std::int64_t{p} : -std::int64_t{p};
  for (std::int64_t pass = 0; pass < passes; ++pass) {
    const bool changed = p > 0 ? grow_pass(stencil, m, w.data(), nx, ny, in, on_join)
                               : shrink_pass(stencil, m, w.data(), nx, ny, out, on_leave);
    if (!changed) return;
    std::copy(w.begin(), w.end(), m);
  }
}

void refuse_space_stencil(const FILTER_HEADER& filter, const char* operation) {
  if (filter.dimensions != 3) return;
  throw ArgumentError(std::string(operation) + ": the stencil of " +
                      std::to_string(filter.offsets.size()) +
                      " neighbours is three-dimensional; a two-dimensional array takes a "
                      "stencil of 4 or 8 neighbours");
}

}  // namespace

void QUOR_REAL_2D::grow_or_shrink_mask_real_2d(const FILTER_HEADER& filter) {
  refuse_space_stencil(filter, "grow_or_shrink_mask_real_2d");
  if (!mask.has_value()) return;
  const SharedExtents e = shared_extents(*mask, nbx, nby, values.size());
  if (e.nx <= 0 || e.ny <= 0) return;
  const auto nx = static_cast<std::size_t>(e.nx);
  const auto mask_row = static_cast<std::size_t>(mask->nx());
  const auto value_row = static_cast<std::size_t>(nbx);
  const auto cells = nx * static_cast<std::size_t>(e.ny);

  // The set is layer 1 of the mask over the shared extents; when the mask is
  // wider than the values it is worked on in a copy of that part.
  std::vector<std::uint8_t> part;
  std::uint8_t* set = mask->data();
  if (mask_row != nx) {
    part.resize(cells);
    for (std::size_t j = 0; j < static_cast<std::size_t>(e.ny); ++j) {
      std::memcpy(part.data() + j * nx, mask->data() + j * mask_row, nx);
    }
    set = part.data();
  }
  float* v = values.data();
  const auto value_of = [&](std::size_t n) -> float& { return v[n / nx * value_row + n % nx]; };
  const std::int32_t mode = filter.fill_mode;
  const float fill = filter.real_threshold;
  const CellStencil stencil(filter.offsets, e.nx, e.ny);
  const auto on_join = [&](std::size_t n) {
    if (mode == 18) {
      value_of(n) = fill;
    } else if (mode == 1) {
      // The mean of the neighbours selected at the start of the pass (set
      // holds them: only W changes during a pass), in 8-byte reals. With an
      // uneven stencil a cell can join with none; its value then stays.
      double sum = 0.0;
      std::int32_t count = 0;
      const auto i = static_cast<std::int32_t>(n % nx);
      const auto j = static_cast<std::int32_t>(n / nx);
      stencil.for_each_neighbour(i, j, [&](std::size_t q) {
        if (logical_true(set[q])) {
          sum += static_cast<double>(value_of(q));
          ++count;
        }
        return false;
      });
      if (count > 0) value_of(n) = static_cast<float>(sum / count);
    }
  };
  const auto on_leave = [&](std::size_t c) {
    if (mode == 17) value_of(c) = fill;
  };
  grow_or_shrink(stencil, set, e.nx, e.ny, filter.int_threshold, mask_selected, mask_clear, on_join,
                 on_leave);
  if (!part.empty()) {
    for (std::size_t j = 0; j < static_cast<std::size_t>(e.ny); ++j) {
      std::memcpy(mask->data() + j * mask_row, part.data() + j * nx, nx);
    }
  }
}

void QUOR_LOGICAL4_2D::grow_or_shrink_logical4_2d(const FILTER_HEADER& filter) {
  refuse_space_stencil(filter, "grow_or_shrink_logical4_2d");
  if (nbx <= 0 || nby <= 0) return;
  const auto rows =
      std::min(static_cast<std::size_t>(nby), values.size() / static_cast<std::size_t>(nbx));
  const auto ny = static_cast<std::int32_t>(rows);
  const auto nothing = [](std::size_t) {};
  grow_or_shrink(CellStencil(filter.offsets, nbx, ny), values.data(), nbx, ny, filter.int_threshold,
                 logical4_true, logical4_false, nothing, nothing);
}

}  // namespace vorozo
