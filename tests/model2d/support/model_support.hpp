// A 2-D model of a kind built in memory from a mask, as its set-up builds
// it, for the tests (and the benchmarks).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/grid_header.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"

namespace vorozo::test {

// A model to build or set up, for tests that hold it by the model's class.
inline std::unique_ptr<MODEL_2D_FV> make_model_2d_fv() {
  return std::make_unique<MODEL_2D_FV>();
}

// A mask of nx x ny cells of dx x dy from the origin: active (1) inside a
// ring of inactive cells one cell wide, the rest 0.
inline std::unique_ptr<QUOR_INTEGER_2D> ring_mask(std::int32_t nx, std::int32_t ny, double dx,
                                                  double dy) {
  HEADER_QUOR_GENERIC h;
  h.nbx = nx;
  h.nby = ny;
  h.dx = dx;
  h.dy = dy;
  auto mask = std::make_unique<QUOR_INTEGER_2D>();
  mask->init_array(h);
  mask->allocate_data_array();
  for (std::int32_t j = 1; j <= ny; ++j) {
    for (std::int32_t i = 1; i <= nx; ++i) {
      mask->value(i, j) = i > 1 && j > 1 && i < nx && j < ny ? 1 : 0;
    }
  }
  return mask;
}

// The model of `kind` imposed, then built from mask as the set-up builds a
// grid without cut cells: the grid and its active cells, the nodes (the
// model's creation) numbered by the mesher, the borders counted, made and
// assembled, and the model's lists made empty. fill_lists_2d_fv is the
// caller's, once it has marked what it wants.
inline void build_model_2d_fv(MODEL_2D_FV& model, const QUOR_ARRAY& mask, std::int32_t kind = 20) {
  model.model_kind = kind;
  model.impose_model_parameters();
  model.set_geometry_mesh_2d(mask);
  model.nodes_from_array_mesh_2d(mask);
  const QUOR_REAL_2D no_areas;  // read only with cut cells
  model.mesher_2D_FV_nomnap(no_areas);
  model.create_border_objects_2d_fv();
  model.create_borders_2d_fv();
  model.init_lists_2d_fv();
}

}  // namespace vorozo::test
