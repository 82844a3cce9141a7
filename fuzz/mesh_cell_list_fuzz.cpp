// seeds: tests/data/mesh/infiltration/cells.txt fuzz/seeds/mesh_cell_list_fuzz
// Cell list files: as many rows of four columns as the count says (none
// below 1); only the library's errors may leave.
#include "fuzz_support.hpp"
#include "mesh/zones/infiltration_zone.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "cells.txt");
  fuzz::accept_errors([&] {
    const CellList list = read_cell_list_file(path);
    fuzz::check(list.columns == 4, "a cell list of other than four columns");
    fuzz::check(list.values.size() == static_cast<std::size_t>(list.rows) * 4U,
                "a cell list whose values are not its rows");
  });
  return 0;
}
