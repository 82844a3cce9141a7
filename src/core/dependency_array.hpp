// A square matrix of one-byte codes between items numbered 1 to n. The
// sub-basins record which neighbours their outlets drain into (code 2) and
// which drain into them (code 1), then list the coded neighbours of one.
#pragma once

#include <cstdint>
#include <vector>

namespace vorozo {

class DEPENDENCY_ARRAY {
 public:
  virtual ~DEPENDENCY_ARRAY() = default;

  // A new n x n matrix of zeros; n < 1 leaves the object as it is.
  virtual void init_dependency_array(std::int32_t n);
  // code(i, j) := code. ArgumentError for i or j outside 1..size.
  virtual void set_dependency(std::int32_t i, std::int32_t j, std::int8_t code);
  // The columns k of row j whose code is not 0, in increasing order, with
  // their codes. The arrays keep their storage when it already fits.
  virtual void get_dependencies(std::int32_t j, std::vector<std::int32_t>& items,
                                std::vector<std::int8_t>& codes) const;

  std::int32_t size() const noexcept { return size_; }
  // code(i, j); ArgumentError for i or j outside 1..size.
  std::int8_t code(std::int32_t i, std::int32_t j) const;

 private:
  std::size_t index(std::int32_t i, std::int32_t j) const;

  std::vector<std::int8_t> codes_;  // row by row
  std::int32_t size_ = 0;
};

}  // namespace vorozo
