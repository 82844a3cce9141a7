// The 2-D step benchmarks' grid: side x side wet cells of 1 m inside a
// ring of walls, a level with a hump over a wavy bed, Manning friction and
// Heun's two stages (the model's defaults), linear reconstruction, ready to
// step.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "mesh/nodes.hpp"
#include "model2d/support/model_support.hpp"

namespace vorozo::bench {

inline std::unique_ptr<MODEL_2D_FV> wet_grid(std::int32_t side) {
  auto model = std::make_unique<MODEL_2D_FV>();
  const auto mask = test::ring_mask(side + 2, side + 2, 1.0, 1.0);
  model->reconstruction = 2;
  test::build_model_2d_fv(*model, *mask);
  model->limiter = 1;
  model->choice_method = 4;
  // As run2d runs: no state dumps, so no stored border derivatives
  // or right-hand sides.
  model->keep_border_derivatives = false;
  model->keep_right_hand_sides = false;
  model->fill_lists_2d_fv();
  const double middle = side / 2.0;
  for (NODE_2D_FV* node : model->all_nodes) {
    const double x = node->index_i - 1.5;
    const double y = node->index_j - 1.5;
    const double z = 0.2 * std::sin(0.05 * x) * std::cos(0.07 * y);
    const double r2 = (x - middle) * (x - middle) + (y - middle) * (y - middle);
    const std::span<UNKNOWNS_NODE> u = node->unknowns();
    u[0].previous_value = z;
    u[1].previous_value = 2.0 + 0.5 * std::exp(-r2 / (0.002 * side * side)) - z;
    node->auxiliary_values()[0] = 0.03;
  }
  model->initialise_firststep_mesh_gen();
  model->end_time = 1e30;
  return model;
}

}  // namespace vorozo::bench
