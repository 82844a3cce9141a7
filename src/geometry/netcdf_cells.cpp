// One zone a cell of a netCDF latitude and longitude grid, outlined in
// Lambert 72 around the projected cell centres.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/codes.hpp"
#include "core/dynamic_lists.hpp"
#include "core/error.hpp"
#include "core/lambert72.hpp"
#include "core/number_text.hpp"
#include "core/text.hpp"
#include "geometry/netcdf/netcdf_file.hpp"
#include "geometry/vector.hpp"
#include "geometry/vertex_operations.hpp"
#include "geometry/zone.hpp"

namespace vorozo {

namespace {

// A grid of at most this many cells is read from axes alone; a larger one
// needs a variable of as many values in the file.
constexpr std::int64_t kCellsOfAxesAlone = 65536;

// nx x ny values, (i, j) from 1, i fastest.
class Grid {
 public:
  Grid(std::int32_t nx, std::int32_t ny)
      : nx_(nx), values_(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny)) {}
  double& operator()(std::int32_t i, std::int32_t j) {
    return values_[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx_) +
                   static_cast<std::size_t>(i - 1)];
  }

 private:
  std::int32_t nx_;
  std::vector<double> values_;
};

// The corners of nx x ny cells from their centres C: interior corners the
// mean of the four centres around them, border corners extrapolated by the
// difference of the two corners inside them. Along a direction of exactly 2
// cells that difference is not known yet; the centre step (the mean of the
// two centre differences beside the corner, the one difference at an outer
// corner) stands in for it, the same value on a regular grid.
void corners(Grid& c, Grid& k, std::int32_t nx, std::int32_t ny) {
  for (std::int32_t i = 1; i < nx; ++i)
    for (std::int32_t j = 1; j < ny; ++j)
      k(i + 1, j + 1) = (c(i, j) + c(i + 1, j) + c(i, j + 1) + c(i + 1, j + 1)) * 0.25;
  for (std::int32_t r = 2; r <= nx; ++r) {
    double first = k(r, 3) - k(r, 2);
    double last = k(r, ny) - k(r, ny - 1);
    if (ny == 2) {
      first = last = ((c(r - 1, 2) - c(r - 1, 1)) + (c(r, 2) - c(r, 1))) * 0.5;
    }
    k(r, 1) = k(r, 2) - first;
    k(r, ny + 1) = last + k(r, ny);
  }
  for (std::int32_t col = 1; col <= ny + 1; ++col) {
    double first = k(3, col) - k(2, col);
    double last = k(nx, col) - k(nx - 1, col);
    if (nx == 2) {
      double sum = 0.0;
      int n = 0;
      for (std::int32_t j = col - 1; j <= col; ++j) {
        if (j < 1 || j > ny) continue;
        sum += c(2, j) - c(1, j);
        ++n;
      }
      first = last = sum / n;
    }
    k(1, col) = k(2, col) - first;
    k(nx + 1, col) = last + k(nx, col);
  }
}

}  // namespace

void ZONES::import_netcdf_cells_zones(std::string_view file, DYNAMIC_LIST_OF_INTEGER& cells) {
  NETCDF_FILE inventory;
  inventory.inspect_netcdf(file);
  const std::string name = clean_text(file);
  const auto fail = [&name](const std::string& what) { throw FileContentError(name, 0, what); };

  std::string lat_name, lon_name;
  const int variables = inventory.inventory.find_group("variables");
  if (variables > 0) {
    for (const ONE_PARAM& p : inventory.inventory.group(variables).params()) {
      const std::string v(trim_trailing_blanks(p.value));
      if (v == "LAT" || v == "lat" || v == "latitude") {
        lat_name = v;
      } else if (v == "LON" || v == "lon" || v == "longitude") {
        lon_name = v;
      }
    }
  }
  if (lat_name.empty()) fail("no latitude variable (LAT, lat or latitude)");
  if (lon_name.empty()) fail("no longitude variable (LON, lon or longitude)");

  NETCDF_DATA lat, lon;
  for (auto [data, variable] : {std::pair{&lat, &lat_name}, std::pair{&lon, &lon_name}}) {
    data->inquire_variable_netcdf(*variable, file);
  }
  // The grid, before any value is read: no more cells than the largest
  // variable's values (the field laid on the grid), which the file must
  // hold a byte each of; small grids of axes alone pass.
  {
    const bool axes = lon.nb_dims == 1 && lat.nb_dims == 1;
    const std::int64_t nx = lon.dim_lengths[0];
    const std::int64_t ny = axes ? lat.dim_lengths[0] : lat.dim_lengths[1];
    const std::int64_t cells = nx * ny;
    std::error_code unknown;
    const std::uintmax_t size = std::filesystem::file_size(name, unknown);
    const std::int64_t bytes =
        unknown ? 0 : static_cast<std::int64_t>(std::min<std::uintmax_t>(size, INT32_MAX));
    // Cells are numbered in 32 bits.
    const std::int64_t held =
        std::max(kCellsOfAxesAlone, std::min(inventory.largest_variable_values, bytes));
    if (lat.nb_dims <= 2 && lon.nb_dims <= 2 && cells > held) {
      fail("a grid of " + std::to_string(nx) + " x " + std::to_string(ny) +
           " cells, more than the " + std::to_string(held) + " values its file holds for them");
    }
    // Nor more latitudes and longitudes than the file holds a byte each of:
    // a classic file cut short would give the missing ones as fill values.
    std::int64_t coordinates = 0;
    for (const NETCDF_DATA* data : {&lat, &lon}) {
      std::int64_t values = 1;
      for (std::int32_t j = 0; j < std::min(data->nb_dims, 2); ++j)
        values *= std::max<std::int64_t>(data->dim_lengths[static_cast<std::size_t>(j)], 0);
      coordinates += values;
    }
    if (lat.nb_dims <= 2 && lon.nb_dims <= 2 && coordinates > bytes) {
      fail(std::to_string(coordinates) + " latitudes and longitudes, more than the " +
           std::to_string(bytes) + " bytes of the file hold");
    }
  }
  for (auto [data, variable] : {std::pair{&lat, &lat_name}, std::pair{&lon, &lon_name}}) {
    const std::int32_t d = data->nb_dims;
    const std::int32_t l1 = data->dim_lengths[0];
    const std::int32_t l2 = d == 2 ? data->dim_lengths[1] : 1;
    if (d != 1 && d != 2) {
      fail("variable \"" + *variable + "\" has " + std::to_string(d) +
           " dimensions; coordinates take 1 or 2");
    }
    data->set_slab_netcdf({1, 1, 1, 1}, {l1, l2, 1, 1}, {1, 1, 1, 1},
                          {1, l1, d == 2 ? l1 * l2 : 0, 0});
    data->read_variable_netcdf(file);
  }
  const bool axes = lon.nb_dims == 1;
  if (lat.nb_dims != lon.nb_dims || (!axes && (lat.dim_lengths[0] != lon.dim_lengths[0] ||
                                               lat.dim_lengths[1] != lon.dim_lengths[1]))) {
    fail("the latitude and longitude variables differ in shape");
  }
  const std::int32_t nx = axes ? lon.dim_lengths[0] : lat.dim_lengths[0];
  const std::int32_t ny = axes ? lat.dim_lengths[0] : lat.dim_lengths[1];
  if (nx < 2 || ny < 2) {
    fail("a grid of " + std::to_string(nx) + " x " + std::to_string(ny) +
         " cells; cells are outlined from 2 in each direction");
  }
  cells.set_row_length(nx);
  cells.init_list_integer();
  cells.extend_list_integer(nx * ny);

  Grid x(nx, ny), y(nx, ny);
  for (std::int32_t j = 1; j <= ny; ++j) {
    for (std::int32_t i = 1; i <= nx; ++i) {
      const double longitude = axes ? lon.value(i) : lon.value(i, j);
      const double latitude = axes ? lat.value(j) : lat.value(i, j);
      if (!std::isfinite(longitude) || !std::isfinite(latitude)) {
        const std::string cell = " of cell (" + std::to_string(i) + ", " + std::to_string(j) + ")";
        require_finite(name, 0, "the longitude" + cell, longitude);
        require_finite(name, 0, "the latitude" + cell, latitude);
      }
      wgs84_to_lambert72(longitude, latitude, x(i, j), y(i, j));
    }
  }
  Grid kx(nx + 1, ny + 1), ky(nx + 1, ny + 1);
  corners(x, kx, nx, ny);
  corners(y, ky, nx, ny);

  // One growth for all the cells: zone by zone, the list would be copied
  // for each one.
  zones.set_step(nx * ny);
  std::int32_t p = 0;
  for (std::int32_t j = 1; j <= ny; ++j) {
    for (std::int32_t i = 1; i <= nx; ++i) {
      auto zone = std::make_shared<ZONE>();
      const std::int32_t n = ij_to_index(i, j, cells.row_length());
      zone->name = "zone_" + clean_text(integer_to_text(n));
      cells.values()[static_cast<std::size_t>(p++)] = n;
      zones.add_to_list_of_zone(zone);
      auto polygon = std::make_shared<VECTOR>(VECTOR::declared_values);
      polygon->init_vector();
      append_vertex_to_vector(*polygon, kx(i, j), ky(i, j));
      append_vertex_to_vector(*polygon, kx(i + 1, j), ky(i + 1, j));
      append_vertex_to_vector(*polygon, kx(i + 1, j + 1), ky(i + 1, j + 1));
      append_vertex_to_vector(*polygon, kx(i, j + 1), ky(i, j + 1));
      polygon->close_vector();
      zone->vectors.add_to_list_of_vector(polygon);
    }
  }
}

}  // namespace vorozo
