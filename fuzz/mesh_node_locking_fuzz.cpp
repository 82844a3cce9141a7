// seeds: tests/data/mesh/cutcell.vec fuzz/seeds/mesh_node_locking_fuzz
// Nodes locked from a file on a small mesh: the first byte says which (0 a
// vector file of polygons, 1 a mask file, 2 an array file); an array is its
// header text's length (bytes 2 and 3, little endian), the header text,
// then the values. From a mask or an array of the mesh's size, exactly the
// nodes of true or positive cells are locked; from polygons, only nodes;
// the count the console gives is the nodes locked.
#include <algorithm>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "mesh_small_mesh.hpp"

namespace {

using namespace vorozo;

std::string with_header(const std::uint8_t* data, std::size_t size, const std::string& name) {
  const std::size_t at = std::min<std::size_t>(size, 2);
  const std::size_t header =
      size < 2 ? 0 : std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
  fuzz::file_with(fuzz::bytes(data + at, header), name + ".txt");
  return fuzz::file_with(fuzz::bytes(data + at + header, size - at - header), name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned form = data[0] % 3;
  std::string path;
  if (form == 0) {
    path = fuzz::file_with(fuzz::bytes(data + 1, size - 1), "lock.vec");
  } else {
    path = with_header(data + 1, size - 1, form == 1 ? "lock.msk" : "lock.dat");
  }
  RecordingConsole said;
  const ScopedConsole scope(said);
  test::TestMesh2DFV mesh;
  fuzz::fill_small_mesh(mesh);
  fuzz::accept_errors([&] {
    if (form == 0) {
      mesh.lock_nodes_from_arrays(path);
    } else if (form == 1) {
      mesh.lock_nodes_from_arrays(std::nullopt, path);
    } else {
      mesh.lock_nodes_from_arrays(std::nullopt, std::nullopt, path);
    }
    std::int32_t locked = 0;
    for (const auto& node : mesh.all_nodes) locked += node->locked;
    const std::string text = said.transcript();
    fuzz::check(locked == 0 || text.find(" " + std::to_string(locked) + "\n") != std::string::npos,
                "a console count other than the nodes locked");
    if (form == 0) return;
    // The file again, as the kind the locking reads it as.
    std::unique_ptr<QUOR_ARRAY> again;
    if (form == 1) {
      again = std::make_unique<QUOR_LOGICAL4_2D>();
    } else {
      again = std::make_unique<QUOR_REAL_2D>();
    }
    again->read_file_array(path);
    const bool fits = again->nbx == mesh.nx && again->nby == mesh.ny;
    for (const auto& node : mesh.all_nodes) {
      bool marked = false;
      if (fits && form == 1) {
        marked = static_cast<QUOR_LOGICAL4_2D&>(*again).is_true(node->index_i, node->index_j);
      } else if (fits) {
        marked = static_cast<QUOR_REAL_2D&>(*again).value(node->index_i, node->index_j) > 0.0F;
      }
      fuzz::check(node->locked == marked, "a node locked otherwise than its cell is marked");
    }
  });
  mesh.logs[0].close_log_file();
  return 0;
}
