// seeds: tests/data/mesh/cutcell.vec tests/data/geometry/zones_2d.vec fuzz/seeds/model2d_cutcells_fuzz
// The storage porosity of the cut cells from "cutcell.vec", the input, on a
// grid of 6 x 5 cells of 2 m. Only the library's errors may leave the
// reader; the porosity file it writes reads back as what it returned; and
// the polygons written and read again give the same porosity, once settled
// to the six decimals the file keeps.
#include <string>

#include "arrays/array_kinds.hpp"
#include "arrays_kinds.hpp"
#include "core/console.hpp"
#include "geometry/zone.hpp"
#include "model2d_cut_cells.hpp"

namespace {

using namespace vorozo;

// The porosity read from dir/cutcell.vec, as bytes.
std::string porosity_from(const std::string& dir) {
  MODEL_2D_FV model;  // its grid is all the reader needs
  model.nx = 6;
  model.ny = 5;
  model.dx = model.dy = 2.0;
  model.input_directory = dir;
  model.simulation_stem = dir + "/sim";
  const auto areas = model.read_cutcells_2d_fv();
  QUOR_REAL_2D written;
  written.read_file_array(dir + "/sim_storageporosity.nap");
  fuzz::check(
      fuzz::same_grid(*areas, written) && fuzz::value_bytes(*areas) == fuzz::value_bytes(written),
      "the porosity file reads back as another");
  return fuzz::value_bytes(*areas);
}

// The polygons of from/cutcell.vec written to to/cutcell.vec.
void copy_polygons(const std::string& from, const std::string& to) {
  ZONES zones;
  zones.read_zones(from + "/cutcell.vec");
  zones.write_zones(to + "/cutcell.vec");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::clear_folder();
  RecordingConsole quiet;
  const ScopedConsole scope(quiet);
  const std::string first = fuzz::subfolder("first");
  const std::string settled = fuzz::subfolder("settled");
  const std::string again = fuzz::subfolder("again");
  fuzz::file_with(fuzz::bytes(data, size), "first/cutcell.vec");
  fuzz::accept_errors([&] {
    (void)porosity_from(first);
    copy_polygons(first, settled);
    try {
      const std::string once = porosity_from(settled);
      copy_polygons(settled, again);
      fuzz::check(porosity_from(again) == once, "polygons written and read give another porosity");
    } catch (const Error& e) {
      fuzz::fail(std::string("polygons written do not read back: ") + e.what());
    }
  });
  return 0;
}
