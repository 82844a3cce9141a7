// seeds: fuzz/seeds/mesh_infiltration_cells fuzz/seeds/mesh_infiltration_cells_fuzz
// The inputs of the infiltration cells check: bytes 1-2 give the length of
// the array's header text and bytes 3-4 that of its data (little endian);
// then the header, the data, and the rest as the contour file. The check
// keeps nothing of what it reads, so nothing is written back.
#include <algorithm>

#include "fuzz_support.hpp"
#include "mesh/support/mesh_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  if (size < 4) return 0;
  std::size_t rest = size - 4;
  const std::size_t header_size = std::min<std::size_t>(data[0] | (data[1] << 8), rest);
  rest -= header_size;
  const std::size_t data_size = std::min<std::size_t>(data[2] | (data[3] << 8), rest);
  rest -= data_size;
  const std::uint8_t* at = data + 4;
  fuzz::clear_folder();
  fuzz::file_with(fuzz::bytes(at, header_size), "sim.infc.txt");
  fuzz::file_with(fuzz::bytes(at + header_size, data_size), "sim.infc");
  fuzz::file_with(fuzz::bytes(at + header_size + data_size, rest), "cutcell.vec");

  test::TestMesh2DFV mesh;
  mesh.simulation_stem = fuzz::folder().file("sim");
  mesh.input_directory = fuzz::folder().path();
  mesh.cell_measure = 2.0;
  fuzz::accept_errors([&] { mesh.check_infiltration_cells_infc(); });
  return 0;
}
