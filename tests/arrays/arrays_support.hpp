// Helpers of the array tests: values as raw bytes and back, unit grids.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/grid_header.hpp"

namespace vorozo::test {

// A grid of nx x ny (x nz) cells of size 1 at the origin.
inline HEADER_QUOR_GENERIC unit_grid(std::int32_t nx, std::int32_t ny, std::int32_t nz = 0) {
  HEADER_QUOR_GENERIC h;
  h.nbx = nx;
  h.nby = ny;
  h.nbz = nz;
  h.dx = h.dy = h.dz = 1.0;
  return h;
}

inline bool exists(const std::string& path) {
  return std::filesystem::exists(path);
}

template <class T>
std::string bytes_of(const std::vector<T>& values) {
  std::string s(values.size() * sizeof(T), '\0');
  if (!values.empty()) std::memcpy(s.data(), values.data(), s.size());
  return s;
}

template <class T>
std::vector<T> values_of(const std::string& bytes) {
  std::vector<T> v(bytes.size() / sizeof(T));
  if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * sizeof(T));
  return v;
}

}  // namespace vorozo::test
