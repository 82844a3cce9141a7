// Small grids of cell codes for the fast-marching tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "mesh/fast_marching/fast_marching.hpp"

namespace vorozo::test {

// An nx x ny array with cell sizes dx, dy and origin (x0, y0), each cell
// given by code(i, j).
inline std::unique_ptr<QUOR_REAL_2D> code_array(
    std::int32_t nx, std::int32_t ny, double dx, double dy,
    const std::function<float(std::int32_t, std::int32_t)>& code, double x0 = 0.0,
    double y0 = 0.0) {
  auto a = std::make_unique<QUOR_REAL_2D>();
  HEADER_QUOR_GENERIC h;
  h.nbx = nx;
  h.nby = ny;
  h.dx = dx;
  h.dy = dy;
  h.origx = x0;
  h.origy = y0;
  a->init_real_2d(h);
  for (std::int32_t j = 1; j <= ny; ++j) {
    for (std::int32_t i = 1; i <= nx; ++i) a->value(i, j) = code(i, j);
  }
  return a;
}

// A built solver of the kind over an array of ones.
template <class Solver = FAST_MARCHING>
std::unique_ptr<Solver> full_solver(std::int32_t nx, std::int32_t ny, double dx = 1.0,
                                    double dy = 1.0, bool six_values = false) {
  auto s = std::make_unique<Solver>();
  s->create_fmm_nodes(*code_array(nx, ny, dx, dy, [](auto, auto) { return 1.0f; }), six_values);
  s->create_links();
  return s;
}

inline FMM_NODE& node_at(FAST_MARCHING& s, std::int32_t i, std::int32_t j) {
  return s.node(s.node_at_ij(i, j));
}

}  // namespace vorozo::test
