// Helpers of the array tests: values as raw bytes and back, unit grids.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arrays/quor_array.hpp"
#include "arrays/selection_mask.hpp"
#include "support/grid_support.hpp"

namespace vorozo::test {

// A grid of nx x ny (x nz) cells of size 1 at the origin.
inline HEADER_QUOR_GENERIC unit_grid(std::int32_t nx, std::int32_t ny, std::int32_t nz = 0) {
  return grid_header({.nbx = nx, .nby = ny, .nbz = nz, .dx = 1.0, .dy = 1.0, .dz = 1.0});
}

// The record of a multi-block array: the global grid and one header per
// block.
inline HEADER_QUOR_ARRAY blocks_header(const HEADER_QUOR_GENERIC& global,
                                       std::initializer_list<HEADER_QUOR_GENERIC> blocks) {
  HEADER_QUOR_ARRAY h;
  static_cast<HEADER_QUOR_GENERIC&>(h) = global;
  h.nbblocks = static_cast<std::int32_t>(blocks.size());
  h.block_headers.assign(blocks.begin(), blocks.end());
  return h;
}

// Layer 1 of a mask as rows of '#' (selected) and '.', top row first.
inline std::string picture(const SelectionMask& m) {
  std::string s;
  for (std::int32_t j = m.ny(); j >= 1; --j) {
    for (std::int32_t i = 1; i <= m.nx(); ++i) s += m.selected(i, j) ? '#' : '.';
    s += '\n';
  }
  return s;
}

// An array file read whole into a new array of kind A.
template <class A>
std::unique_ptr<A> read_whole(const std::string& path) {
  auto a = std::make_unique<A>();
  read_file_whole_array(*a, path);
  return a;
}

// Gives a a mask with every cell selected but the cells listed.
inline void select_all_but(
    QUOR_ARRAY& a, std::initializer_list<std::pair<std::int32_t, std::int32_t>> clear = {}) {
  a.init_mask_array();
  a.mask->fill(mask_selected);
  for (const auto& [i, j] : clear) a.mask->at(i, j) = mask_clear;
}

// A console line as written.
inline std::string console_line(std::string_view text) {
  std::string s(text);
  s.push_back('\n');
  return s;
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

// A star-shaped polygon around (cx, cy): simple, with n vertices at random
// radii between r0 and r1.
inline std::vector<std::array<double, 2>> star(std::mt19937_64& rng, int n, double cx, double cy,
                                               double r0, double r1) {
  std::uniform_real_distribution<double> radius(r0, r1);
  std::uniform_real_distribution<double> jitter(0.1, 0.9);
  std::vector<std::array<double, 2>> r;
  for (int k = 0; k < n; ++k) {
    const double t = 2.0 * std::numbers::pi * (k + jitter(rng)) / n;
    const double d = radius(rng);
    r.push_back({cx + d * std::cos(t), cy + d * std::sin(t)});
  }
  return r;
}

}  // namespace vorozo::test
