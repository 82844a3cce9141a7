// Shapefile polygons to a logical grid (shapefile_grid.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/grid_header.hpp"

namespace vorozo {

class QUOR_LOGICAL4_2D;

// Reads the shapefile `stem` (trailing blanks dropped): with
// attach_attributes given, whatever its value, into vectors with values
// (name_field unused); otherwise into plain polylines, zones named from
// column name_field when given. When header.nbx is 0 the grid is sized from
// the polygons' box with three cells of margin each side: nbx, nby, origx
// and origy are written into header (dx and dy must be above 0, else
// ArgumentError). When the grid and the box do not meet (touching counts as
// meeting), or the shapefile holds no polygon, the result is false and
// nothing else happens. Otherwise the array takes the header's grid, a cell
// is true where its centre lies inside one of the records, and the array
// is written under the stem; the result is true.
//
// A record is true where its centre lies inside an odd number of the
// record's rings (holes, islands in holes), and records add up: a record
// of several outer rings sets all of them.
bool rasterize_shapefile_logical4_2d(QUOR_LOGICAL4_2D& array, std::string_view stem,
                                     HEADER_QUOR_GENERIC& header,
                                     std::optional<bool> attach_attributes = std::nullopt,
                                     std::optional<std::int32_t> name_field = std::nullopt);

}  // namespace vorozo
