// A 2-D finite-volume test mesh on a mask drawn as text, its nodes numbered
// as the mesher numbers them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"
#include "mesh_support.hpp"

namespace vorozo::test {

// A mesh of four unknowns on a mask given row by row from the top ('#'
// active), filled by fill_masked_mesh_2d_fv.
struct MaskedMesh {
  TestMesh2DFV mesh;

  explicit MaskedMesh(const std::vector<std::string>& rows, double d = 1.0)
      : MaskedMesh(rows, d, d, 0.0, 0.0) {}
  // Cells of dx by dy from the origin (ox, oy).
  MaskedMesh(const std::vector<std::string>& rows, double dx, double dy, double ox, double oy) {
    mesh.dx = dx;
    mesh.dy = dy;
    mesh.origin.init_vertex(ox, oy);
    mesh.unknown_count = 4;
    mesh.reconstruction = 1;
    fill_masked_mesh_2d_fv(mesh, rows);
  }
  NODE_2D_FV& node(std::int32_t k) { return *mesh.all_nodes[static_cast<std::size_t>(k - 1)]; }
};

}  // namespace vorozo::test
