// seeds: tests/data/mesh/series_cells/*.txt fuzz/seeds/mesh_series_cells_fuzz
// A series list and a zoned cell list, split at the first line "%%": zones
// named after series files of the process's folder, linked to a small mesh;
// every zone holds as many addresses and weights as cells, and the weights
// are finite. Only the library's errors may leave. Names that could leave
// the folder are not tried: they would read whatever the machine holds.
#include <cmath>
#include <filesystem>

#include "fuzz_support.hpp"
#include "mesh/support/mesh_support.hpp"
#include "mesh/zones/infiltration_zone.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string_view input = fuzz::bytes(data, size);
  if (input.find_first_of("/\\") != std::string_view::npos) return 0;
  static const bool in_folder = [] {
    std::filesystem::current_path(fuzz::folder().path());
    return true;
  }();
  (void)in_folder;
  const std::size_t split = input.find("%%\n");
  const std::string_view list = input.substr(0, split);
  const std::string_view cells =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 3);
  fuzz::clear_folder();
  fuzz::file_with("2\n0 1\n60 2\n", "rain.txt");
  fuzz::file_with("2\n0 4\n60 4\n", "rain.hyeto");
  const std::string list_path = fuzz::file_with(list, "series.list");
  const std::string cells_path = fuzz::file_with(cells, "cells.txt");
  test::TestMesh2DFV mesh;
  test::fill_small_source_mesh_2d_fv(mesh);
  fuzz::accept_errors([&] {
    INFILTRATION_ZONES set;
    set.read_infiltration_series_and_cells(list_path, cells_path, mesh, 1);
    fuzz::check(set.zones.size() == static_cast<std::size_t>(set.nb_zones),
                "a zone count other than the zones held");
    for (const INFILTRATION_ZONE& zone : set.zones) {
      const auto n = static_cast<std::size_t>(zone.nb_cells);
      fuzz::check(zone.cells.size() == n && zone.weights.size() == n,
                  "cell lists of other lengths than the cells");
      for (const double w : zone.weights) fuzz::check(std::isfinite(w), "a weight not finite");
    }
  });
  return 0;
}
