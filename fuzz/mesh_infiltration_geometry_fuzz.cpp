// seeds: fuzz/seeds/mesh_infiltration_geometry_fuzz
// The geometry that links infiltration zones to a mesh's cells: a cell list,
// a zone-number array or a vector file of polygons, with factor and divisor
// arrays. The first byte says which input the rest is: 0 a cell list, 1 a
// zone array, 2 polygons, 3 a factor array beside a valid zone array, 4 a
// divisor array beside it; an array is its header text's length (bytes 2
// and 3, little endian), the header text, then the values. Three zones on
// a mesh of 4 x 3 cells of 2 m at (100, 50), one cell without node. A
// geometry built gives each zone as many cells as weights, each cell an
// address in one of the mesh's nodes or none, finite weights where the
// factor and divisor are the valid ones; a step of a constant series on
// the zones must then leave every source finite.
#include <algorithm>
#include <cmath>
#include <set>

#include "mesh/zones/infiltration_zone.hpp"
#include "mesh_small_mesh.hpp"

namespace {

using namespace vorozo;

// Writes an array of the mesh's grid holding values, by rows from the bottom.
template <class Array>
std::string array_file(const std::string& name, const std::vector<double>& values) {
  Array a;
  HEADER_QUOR_GENERIC h;
  h.nbx = 4;
  h.nby = 3;
  h.dx = h.dy = 2.0;
  h.origx = 100.0;
  h.origy = 50.0;
  a.init_array(h);
  a.allocate_data_array();
  for (std::size_t k = 0; k < values.size(); ++k) {
    a.values[k] = static_cast<typename Array::value_type>(values[k]);
  }
  const std::string path = fuzz::folder().file(name);
  a.write_file_array(path);
  return path;
}

std::string with_header(const std::uint8_t* data, std::size_t size, const std::string& name) {
  const std::size_t header =
      size < 2 ? 0 : std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
  const std::size_t at = size < 2 ? size : 2;
  fuzz::file_with(fuzz::bytes(data + at, header), name + ".txt");
  return fuzz::file_with(fuzz::bytes(data + at + header, size - at - header), name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned form = data[0] % 5;
  // The valid arrays, written once; each input overwrites its own files.
  static const std::string zones =
      array_file<QUOR_INTEGER_2D>("zones.dat", {1, 1, 2, 2, 1, 3, 3, 2, 0, 3, 3, 2});
  static const std::string valid_factor =
      array_file<QUOR_REAL_2D>("factor.dat", {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2});
  static const std::string valid_divisor =
      array_file<QUOR_DOUBLE_2D>("divisor.dat", {1, 1, 4, 4, 1, 1, 4, 4, 1, 1, 4, 4});
  std::string factor = valid_factor;
  std::string divisor = valid_divisor;
  std::string geometry = zones;
  std::int32_t kind = GEOMETRY_INFILTRATION_ZONE::kZoneArray;
  switch (form) {
    case 0:
      kind = GEOMETRY_INFILTRATION_ZONE::kCellList;
      geometry = fuzz::file_with(fuzz::bytes(data + 1, size - 1), "cells.txt");
      break;
    case 1:
      geometry = with_header(data + 1, size - 1, "fuzzed.dat");
      break;
    case 2:
      kind = GEOMETRY_INFILTRATION_ZONE::kPolygons;
      geometry = fuzz::file_with(fuzz::bytes(data + 1, size - 1), "zones.vec");
      break;
    case 3:
      factor = with_header(data + 1, size - 1, "fuzzed_factor.dat");
      break;
    default:
      divisor = with_header(data + 1, size - 1, "fuzzed_divisor.dat");
      break;
  }

  test::TestMesh2DFV mesh;
  fuzz::fill_small_mesh(mesh);
  fuzz::accept_errors([&] {
    INFILTRATION_ZONES set;
    set.mesh = &mesh;
    set.allocate_infiltration_zones(3);
    GEOMETRY_INFILTRATION_ZONE g;
    g.file = geometry;
    g.kind = kind;
    g.which = 1;
    g.nb_max = 3;
    g.factor_file = factor;
    g.divisor_file = divisor;
    g.build_geometry_infiltration_zones(set);
    // The addresses a zone may give: the sources of the mesh's nodes, made
    // as the zones ask for them and never moved.
    std::set<const double*> sources;
    for (const auto& node : mesh.all_nodes) {
      for (const double& s : node->source()) sources.insert(&s);
    }
    for (INFILTRATION_ZONE& zone : set.zones) {
      fuzz::check(zone.nb_cells >= 0 &&
                      zone.cells.size() == static_cast<std::size_t>(zone.nb_cells) &&
                      zone.weights.size() == zone.cells.size(),
                  "a zone of other counts of cells and weights");
      for (const double* cell : zone.cells) {
        fuzz::check(cell == nullptr || sources.contains(cell),
                    "a zone's cell that is no source of the mesh");
      }
      if (form < 3) {
        for (const double w : zone.weights) {
          fuzz::check(std::isfinite(w), "a weight that is not finite");
        }
      }
      TABULAR_VALUES constant;
      constant.allocate_tabular_values(2, 2);
      constant.values(1, 1) = 0.0;
      constant.values(2, 1) = 100.0;
      constant.values(1, 2) = constant.values(2, 2) = 1.0;
      zone.copy_tabular_values(constant);
    }
    mesh.current_time = 50.0;
    set.update_infiltration_values();
    set.apply_infiltration_to_cells();
    if (form >= 3) return;
    for (const double* s : sources) fuzz::check(std::isfinite(*s), "a source that is not finite");
  });
  mesh.logs[0].close_log_file();
  return 0;
}
