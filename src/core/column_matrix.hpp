// An owned two-dimensional array stored column after column: element
// (i, j), from 0, sits at i + j * rows, as the gridded arrays lay out their
// cells. Index is the type of the extents and of the positions.
#pragma once

#include <cstddef>
#include <vector>

namespace vorozo {

template <class T, class Index = std::size_t>
struct ColumnMatrix {
  std::vector<T> values;
  Index rows = 0;
  Index cols = 0;

  T& operator()(Index i, Index j) noexcept {
    return values[static_cast<std::size_t>(i + j * rows)];
  }
  const T& operator()(Index i, Index j) const noexcept {
    return values[static_cast<std::size_t>(i + j * rows)];
  }
};

}  // namespace vorozo
