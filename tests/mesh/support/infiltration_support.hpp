// Files the infiltration zone tests draw their zones in: zone-number arrays
// and vector files of polygons, and a plain series.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "parameters/tabular_values.hpp"
#include "support/test_support.hpp"

namespace vorozo::test {

// An array file of kind Array on the grid given, values by rows from the
// bottom.
template <class Array>
std::string write_array(const TempDir& folder, const std::string& name, std::int32_t nbx,
                        std::int32_t nby, double dx, double dy, double ox, double oy,
                        const std::vector<typename Array::value_type>& values) {
  Array a;
  HEADER_QUOR_GENERIC h;
  h.nbx = nbx;
  h.nby = nby;
  h.dx = dx;
  h.dy = dy;
  h.origx = ox;
  h.origy = oy;
  a.init_array(h);
  a.allocate_data_array();
  std::copy(values.begin(), values.end(), a.values.begin());
  const std::string path = folder.file(name);
  a.write_file_array(path);
  return path;
}

// The same with square cells of side d.
template <class Array>
std::string write_array(const TempDir& folder, const std::string& name, std::int32_t nbx,
                        std::int32_t nby, double d, double ox, double oy,
                        const std::vector<typename Array::value_type>& values) {
  return write_array<Array>(folder, name, nbx, nby, d, d, ox, oy, values);
}

// Polygons by zone, each a list of vertices.
using Shapes = std::vector<std::vector<std::vector<std::pair<double, double>>>>;

// Zone z of set gets the closed polygons shapes[z - 1].
inline void draw_zones(ZONES& set, const Shapes& shapes) {
  for (const auto& zone_shapes : shapes) {
    auto zone = std::make_shared<ZONE>();
    for (const auto& shape : zone_shapes) {
      auto polygon = std::make_shared<VECTOR>();
      for (const auto& [x, y] : shape) polygon->add_vertex_xyz_vector(x, y);
      polygon->close_vector();
      zone->vectors.add_to_list_of_vector(polygon);
    }
    set.zones.add_to_list_of_zone(zone);
  }
}

// A vector file whose zone z holds the closed polygons shapes[z - 1].
inline std::string write_polygons(const std::string& path, const Shapes& shapes) {
  ZONES drawn;
  draw_zones(drawn, shapes);
  drawn.write_zones(path);
  return path;
}

// A two-column series (time, value), column 1 its abscissa.
inline TABULAR_VALUES series(const std::vector<std::pair<double, double>>& rows) {
  TABULAR_VALUES t;
  t.allocate_tabular_values(static_cast<std::int32_t>(rows.size()), 2);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    t.values(static_cast<std::int32_t>(r + 1), 1) = rows[r].first;
    t.values(static_cast<std::int32_t>(r + 1), 2) = rows[r].second;
  }
  t.select_column_tabular_values(1, false);
  return t;
}

}  // namespace vorozo::test
