// Meshes for the zone readers' tests: a finite-volume mesh whose cells hold
// nodes, and a grid that keeps an area per cell.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/grid.hpp"
#include "core/log_file.hpp"
#include "infiltration_support.hpp"
#include "mesh/nodes.hpp"
#include "mesh_support.hpp"
#include "support/test_support.hpp"

namespace vorozo::test {

// A finite-volume mesh of d x dy cells at (100, 50), active where the mask
// (rows from the top) says '#', with its run log open: addresses 1, 6 and 7
// are a node's first source term, its depth and its bed level.
struct ZoneMesh {
  TempDir folder;
  TestMesh2DFV mesh;
  std::string log_path;

  explicit ZoneMesh(double dy = 2.0,
                    const std::vector<std::string>& rows = {"####", "####", ".###"},
                    double d = 2.0) {
    mesh.origin.x = 100.0;
    mesh.origin.y = 50.0;
    mesh.dx = d;
    mesh.dy = dy;
    mesh.cell_measure = d * dy;
    mesh.unknown_count = 2;
    mesh.node_array_size_b = 4;
    mesh.node_array_size_a = 2;
    fill_masked_mesh_2d_fv(mesh, rows);
    mesh.logs[0].open_log_file(folder.file("run"), LOG_FILE::kText);
    log_path = folder.file("run.log");
  }
  NODE_2D_FV& node(std::int32_t i, std::int32_t j) {
    return *mesh.all_nodes[static_cast<std::size_t>(mesh.node_at_ij_2d_fv(i, j) - 1)];
  }
  // Null for a cell without node.
  double* target(std::int32_t i, std::int32_t j) {
    return mesh.node_at_ij_2d_fv(i, j) < 1 ? nullptr : &node(i, j).source()[0];
  }
  // The log's text so far; the log is closed.
  std::string log() {
    mesh.logs[0].close_log_file();
    return read_file(log_path);
  }
  // A zone-number array file of nbx x nby cells of size d at (ox, oy),
  // values by rows from the bottom.
  template <class Array>
  std::string array(std::int32_t nbx, std::int32_t nby, double d, double ox, double oy,
                    const std::vector<typename Array::value_type>& values) {
    return write_array<Array>(folder, "zones.dat", nbx, nby, d, ox, oy, values);
  }
};

// A grid of nx x ny cells that keeps, by cell indices, a source term
// (address 1) and an area (address 3) per cell.
class AreaGrid final : public Concrete2D<MESH_2D> {
 public:
  std::vector<double> source, area;
  AreaGrid(std::int32_t nx_, std::int32_t ny_, double d) {
    nx = nx_;
    ny = ny_;
    dx = dy = d;
    cell_measure = d * d;
    source.assign(static_cast<std::size_t>(nx * ny), 0.0);
    area.assign(source.size(), d * d);
  }
  double* get_pointer_to_unknown(std::int32_t which, const CellAddress& c) override {
    if (!c.i || !c.j || *c.i < 1 || *c.i > nx || *c.j < 1 || *c.j > ny) return nullptr;
    const auto k = static_cast<std::size_t>((*c.j - 1) * nx + (*c.i - 1));
    if (which == 1) return &source[k];
    if (which == 3) return &area[k];
    return nullptr;
  }
  double& at(std::int32_t i, std::int32_t j) {
    return source[static_cast<std::size_t>((j - 1) * nx + (i - 1))];
  }
  double& area_at(std::int32_t i, std::int32_t j) {
    return area[static_cast<std::size_t>((j - 1) * nx + (i - 1))];
  }
};

inline std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace vorozo::test
