// A 2-D finite-volume test mesh on a mask drawn as text, its nodes numbered
// as the mesher numbers them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesh/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"
#include "mesh_support.hpp"

namespace vorozo::test {

// A mesh on a mask given row by row from the top ('#' active), nodes made
// and numbered as the mesher does: inner cells first, then edge cells, each
// group from the highest i down and within it from the highest j down.
struct MaskedMesh {
  TestMesh2DFV mesh;

  explicit MaskedMesh(const std::vector<std::string>& rows, double d = 1.0)
      : MaskedMesh(rows, d, d, 0.0, 0.0) {}
  // Cells of dx by dy from the origin (ox, oy).
  MaskedMesh(const std::vector<std::string>& rows, double dx, double dy, double ox, double oy) {
    mesh.ny = static_cast<std::int32_t>(rows.size());
    mesh.nx = static_cast<std::int32_t>(rows.front().size());
    mesh.dx = dx;
    mesh.dy = dy;
    mesh.origin.init_vertex(ox, oy);
    mesh.unknown_count = 4;
    mesh.reconstruction = 1;
    mesh.active_mask.allocate(mesh.nx, mesh.ny);
    mesh.active_view_2d.associate(mesh.active_mask);
    for (std::int32_t j = 1; j <= mesh.ny; ++j) {
      for (std::int32_t i = 1; i <= mesh.nx; ++i) {
        const char c = rows[static_cast<std::size_t>(mesh.ny - j)][static_cast<std::size_t>(i - 1)];
        mesh.active_view_2d(i, j) = c == '#' ? 1 : 0;
      }
    }
    mesh.allocate_nodes_mesh_2d();
    mesh.create_nodes_2d_fv();
    mesh.init_node_numbers();
    std::int32_t k = 0;
    for (const bool inner : {true, false}) {
      for (std::int32_t i = mesh.nx; i >= 1; --i) {
        for (std::int32_t j = mesh.ny; j >= 1; --j) {
          if (mesh.active_view_2d(i, j) == 0 || (mesh.border_view_2d(i, j) == 0) != inner) continue;
          NODE_2D_FV& node = *mesh.all_nodes[static_cast<std::size_t>(k)];
          node.index_i = i;
          node.index_j = j;
          node.position.init_vertex(ox + (i - 0.5) * dx, oy + (j - 0.5) * dy);
          mesh.node_numbers.set_node_at_ij_nodes_mb_2d(i, j, ++k);
        }
      }
    }
  }
  NODE_2D_FV& node(std::int32_t k) { return *mesh.all_nodes[static_cast<std::size_t>(k - 1)]; }
};

}  // namespace vorozo::test
