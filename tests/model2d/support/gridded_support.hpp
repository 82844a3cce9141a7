// Gridded inputs for the tests of putting arrays on the model's cells: fine
// grids made from a rule, and a model on a ring mask whose simulation stem
// lies in a folder of its own, so that the topography and depth files the
// aggregations read beside the input can be written there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "arrays/array_kinds.hpp"
#include "core/grid_header.hpp"
#include "mesh/nodes.hpp"
#include "model2d/support/model_support.hpp"
#include "support/test_support.hpp"

namespace vorozo::test {

// nbx x nby cells of dx x dy from (ox, oy), cell (i, j) holding f(i, j).
inline std::unique_ptr<QUOR_REAL_2D> real_grid(std::int32_t nbx, std::int32_t nby, double dx,
                                               double dy, double ox, double oy,
                                               const std::function<float(int, int)>& f) {
  HEADER_QUOR_GENERIC h;
  h.nbx = nbx;
  h.nby = nby;
  h.dx = dx;
  h.dy = dy;
  h.origx = ox;
  h.origy = oy;
  auto a = std::make_unique<QUOR_REAL_2D>();
  a->init_real_2d(h);
  a->allocate_data_real_2d();
  for (int j = 1; j <= nby; ++j) {
    for (int i = 1; i <= nbx; ++i) a->value(i, j) = f(i, j);
  }
  return a;
}

inline std::unique_ptr<QUOR_INTEGER_2D> integer_grid(std::int32_t nbx, std::int32_t nby, double dx,
                                                     double dy, double ox, double oy,
                                                     const std::function<int(int, int)>& f) {
  HEADER_QUOR_GENERIC h;
  h.nbx = nbx;
  h.nby = nby;
  h.dx = dx;
  h.dy = dy;
  h.origx = ox;
  h.origy = oy;
  auto a = std::make_unique<QUOR_INTEGER_2D>();
  a->init_array(h);
  a->allocate_data_array();
  for (int j = 1; j <= nby; ++j) {
    for (int i = 1; i <= nbx; ++i) a->value(i, j) = f(i, j);
  }
  return a;
}

// A model of `kind` on nx x ny cells of dx x dy from (ox, oy), the inner
// cells active, every unknown and value of every node set to `sentinel`.
struct GridModel {
  TempDir dir;
  std::unique_ptr<QUOR_INTEGER_2D> mask;
  MODEL_2D_FV model;

  GridModel(std::int32_t nx, std::int32_t ny, double dx, double dy, double ox = 0.0,
            double oy = 0.0, std::int32_t kind = 20, double sentinel = -7.0) {
    mask = integer_grid(nx, ny, dx, dy, ox, oy,
                        [&](int i, int j) { return i > 1 && j > 1 && i < nx && j < ny ? 1 : 0; });
    build_model_2d_fv(model, *mask, kind);
    model.simulation_stem = dir / "sim";
    for (NODE_2D_FV* node : model.all_nodes) {
      for (UNKNOWNS_NODE& u : node->unknowns()) u.previous_value = sentinel;
      for (double& v : node->auxiliary_values()) v = sentinel;
    }
  }
  NODE_2D_FV& node(std::int32_t i, std::int32_t j) {
    const std::int32_t k = model.node_at_ij_2d_fv(i, j);
    EXPECT_GE(k, 1) << "no node at (" << i << ", " << j << ")";
    return *model.all_nodes[static_cast<std::size_t>(k - 1)];
  }
  // Unknown w (from 1) at level 2, and value entry w.
  double& unknown(std::int32_t i, std::int32_t j, std::int32_t w) {
    return node(i, j).unknowns()[static_cast<std::size_t>(w - 1)].previous_value;
  }
  double& value(std::int32_t i, std::int32_t j, std::int32_t w) {
    return node(i, j).auxiliary_values()[static_cast<std::size_t>(w - 1)];
  }
  // The file the aggregations read beside the input: ".top" or ".hbin".
  void write(const std::string& extension, QUOR_REAL_2D& array) {
    array.write_file_array(model.simulation_stem + extension);
  }
  // Every unknown and value of every node, in node order.
  std::vector<double> state() const {
    std::vector<double> all;
    for (const NODE_2D_FV* node : model.all_nodes) {
      for (const UNKNOWNS_NODE& u : node->unknowns()) all.push_back(u.previous_value);
      for (double v : node->auxiliary_values()) all.push_back(v);
      all.push_back(node->open_area);
      all.push_back(node->wet ? 1.0 : 0.0);
    }
    return all;
  }
};

}  // namespace vorozo::test
