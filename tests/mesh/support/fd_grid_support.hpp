// A concrete finite-difference grid for the tests, built from a mask of the
// cells that get nodes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "mesh/grids/mesh_2d_fd.hpp"

namespace vorozo::test {

class TestMesh2DFD final : public MESH_2D_FD {
 public:
  void init_simul() override {}
};

// nx x ny cells of the given size from the origin, nodes for the cells the
// mask accepts, listed in cell order.
inline std::unique_ptr<TestMesh2DFD> built_grid(std::int32_t nx, std::int32_t ny, double dx,
                                                double dy, double x0, double y0,
                                                const std::function<bool(int, int)>& mask) {
  auto grid = std::make_unique<TestMesh2DFD>();
  grid->nx = nx;
  grid->ny = ny;
  grid->dx = dx;
  grid->dy = dy;
  grid->origin.init_vertex(x0, y0);
  grid->active_mask.allocate(nx, ny);
  grid->active_view_2d.associate(grid->active_mask);
  for (int i = 1; i <= nx; ++i) {
    for (int j = 1; j <= ny; ++j) grid->active_mask(i, j) = mask(i, j) ? 1 : 0;
  }
  grid->allocate_nodes_mesh_2d();
  grid->create_nodes_mesh_2d_fd();
  grid->list_grid_nodes_mesh_2d_fd();
  return grid;
}

}  // namespace vorozo::test
