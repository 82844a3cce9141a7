// The mesh the zone and polygon readers' fuzz targets link to: 4 x 3 cells
// of 2 m from (100, 50), the lower-left one without node, two unknowns and
// four source terms a node, its run log open in the process's folder.
#pragma once

#include "fuzz_support.hpp"
#include "mesh/support/mesh_support.hpp"

namespace vorozo::fuzz {

inline void fill_small_mesh(test::TestMesh2DFV& mesh) {
  mesh.origin.init_vertex(100.0, 50.0);
  mesh.dx = mesh.dy = 2.0;
  mesh.cell_measure = 4.0;
  mesh.unknown_count = 2;
  mesh.node_array_size_b = 4;
  mesh.node_array_size_a = 2;
  mesh.input_directory = folder().path();
  test::fill_masked_mesh_2d_fv(mesh, {"####", "####", ".###"});
  mesh.logs[0].open_log_file(folder().file("run"), LOG_FILE::kText);
}

}  // namespace vorozo::fuzz
