// seeds: fuzz/seeds/mesh_mask_3d/* fuzz/seeds/mesh_mask_3d_fuzz
// 3-D mask files read into the three-dimensional grid. Bytes 1 and 2 give
// the length of the header text (little endian), which follows; the data
// file is the rest. A grid that reads has one active cell per node, codes
// only on active cells off the outer layer, and nodes that match them.
#include <algorithm>

#include "core/grid.hpp"
#include "fuzz_support.hpp"
#include "mesh/grids/mesh_3d_fd.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  if (size < 2) return 0;
  const std::size_t header_size = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
  fuzz::clear_folder();
  fuzz::file_with(fuzz::bytes(data + 2, header_size), "mask.bin.txt");
  const std::string path =
      fuzz::file_with(fuzz::bytes(data + 2 + header_size, size - 2 - header_size), "mask.bin");
  fuzz::accept_errors([&] {
    MESH_3D_FD g;
    g.read_mask_mesh_3d(path);
    const CellMask& mask = g.active_mask;
    fuzz::check(mask.nx() == std::max(g.nx, 0) && mask.ny() == std::max(g.ny, 0) &&
                    mask.nz() == std::max(g.nz, 0) && g.border_mask.size() == mask.size(),
                "masks not of the grid's size");
    fuzz::check(g.node_count == mask.count_nonzero() && g.active_cell_count == g.node_count,
                "node count other than the active cells");
    std::int32_t inner = 0;
    for (const std::int32_t k : cell_indices(mask.nz())) {
      for (const std::int32_t j : cell_indices(mask.ny())) {
        for (const std::int32_t i : cell_indices(mask.nx())) {
          const bool off_layer = i > 1 && j > 1 && k > 1 && i < g.nx && j < g.ny && k < g.nz;
          const std::int8_t code = g.border_mask(i, j, k);
          fuzz::check(code == 0 || (off_layer && mask(i, j, k) != 0 && code > 0 && code < 64),
                      "a border code off the active cells of the inner layers");
          inner += off_layer && mask(i, j, k) != 0 && code == 0 ? 1 : 0;
        }
      }
    }
    fuzz::check(inner == g.interior_cell_count, "interior count other than the inner cells");
    g.create_nodes_mesh_3d_fd();
    fuzz::check(static_cast<std::int32_t>(g.nodes.size()) == g.node_count, "nodes missing");
    for (const auto& p : g.nodes) {
      fuzz::check(g.node_at_ijk(p->index_i, p->index_j, p->index_k) == p->position_number,
                  "a node not at its cell");
    }
  });
  return 0;
}
