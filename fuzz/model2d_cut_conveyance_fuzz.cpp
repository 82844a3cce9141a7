// seeds: tests/data/mesh/cutcell.vec tests/data/geometry/zones_2d.vec fuzz/seeds/model2d_cut_conveyance_fuzz
// The cut borders' lengths and the cut nodes' member lengths from
// "cutcell.vec", the input, on a model of 6 x 5 cells of 2 m whose cells
// (3, 3) and (4, 3) are listed as cut cells, with the conveyance
// limitation on. Only the library's errors may leave the reader; the
// polygons written and read again leave the borders and nodes as they were,
// once settled to the six decimals the file keeps.
#include <string>

#include "core/console.hpp"
#include "geometry/zone.hpp"
#include "model2d_cut_cells.hpp"

namespace {

using namespace vorozo;

std::string conveyance_from(const std::string& dir) {
  const auto model = fuzz::cut_cell_model(dir);
  model->limit_conveyance_porosity = true;
  for (const auto& [i, j] : {std::pair{3, 3}, std::pair{4, 3}}) {
    NODE_2D_FV* node = model->node_2d_fv(model->node_at_ij_2d_fv(i, j), "fuzz");
    node->open_area = 1.5;
    model->cut_cell_nodes.add_node_to_list_2d_fv(node);
  }
  model->read_cut_cell_conveyance_2d_fv();
  return fuzz::cut_border_state(*model);
}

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
    (void)conveyance_from(first);
    copy_polygons(first, settled);
    try {
      const std::string once = conveyance_from(settled);
      copy_polygons(settled, again);
      fuzz::check(conveyance_from(again) == once,
                  "polygons written and read give other border lengths");
    } catch (const Error& e) {
      fuzz::fail(std::string("polygons written do not read back: ") + e.what());
    }
  });
  return 0;
}
