// gdal_rasterize as the oracle of the cells inside a polygon: its default
// rule burns a cell whose centre lies inside.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/fortran_format.hpp"
#include "core/grid_header.hpp"
#include "support/test_support.hpp"

namespace vorozo::test {

using Ring = std::vector<std::array<double, 2>>;

// A coordinate in 17 digits: the exact double.
inline std::string exact_number(double v) {
  std::string s;
  ftn::append_scientific(s, v, 25, 16);
  return s;
}

// The cells of the grid's nbx x nby cells that gdal_rasterize burns from
// the vector file (any format OGR reads): 1 or 0, rows from the bottom, x
// fastest. Empty, with a test failure, when GDAL fails.
inline std::vector<std::uint8_t> gdal_rasterized_file(const TempDir& dir, const std::string& shape,
                                                      const HEADER_QUOR_GENERIC& grid) {
  const std::string raster = dir / "rasterized.bin";
  const ProgramResult r = run_tool({"gdal_rasterize",
                                    "-q",
                                    "-burn",
                                    "1",
                                    "-init",
                                    "0",
                                    "-ot",
                                    "Byte",
                                    "-of",
                                    "ENVI",
                                    "-te",
                                    exact_number(grid.origx),
                                    exact_number(grid.origy),
                                    exact_number(grid.origx + grid.nbx * grid.dx),
                                    exact_number(grid.origy + grid.nby * grid.dy),
                                    "-ts",
                                    std::to_string(grid.nbx),
                                    std::to_string(grid.nby),
                                    shape,
                                    raster},
                                   "gdal-bin");
  if (r.exit_status != 0) return {};
  const std::string bytes = read_file(raster);
  const auto nbx = static_cast<std::size_t>(grid.nbx);
  const auto nby = static_cast<std::size_t>(grid.nby);
  EXPECT_EQ(bytes.size(), nbx * nby) << "the size of gdal_rasterize's " << raster;
  if (bytes.size() != nbx * nby) return {};
  // GDAL's rows run from the top.
  std::vector<std::uint8_t> cells(nbx * nby);
  for (std::size_t j = 0; j < nby; ++j) {
    for (std::size_t i = 0; i < nbx; ++i) {
      cells[j * nbx + i] = bytes[(nby - 1 - j) * nbx + i] != 0 ? 1 : 0;
    }
  }
  return cells;
}

// The same for one polygon (a shell and its holes, written as GeoJSON into
// dir).
inline std::vector<std::uint8_t> gdal_rasterized(const TempDir& dir, const Ring& shell,
                                                 const std::vector<Ring>& holes,
                                                 const HEADER_QUOR_GENERIC& grid) {
  std::string json = R"({"type":"FeatureCollection","features":[{"type":"Feature",)"
                     R"("properties":{},"geometry":{"type":"Polygon","coordinates":[)";
  const auto ring = [&](const Ring& r) {
    json += "[";
    for (std::size_t k = 0; k <= r.size(); ++k) {
      const auto& p = r[k % r.size()];
      json += (k ? ",[" : "[") + exact_number(p[0]) + "," + exact_number(p[1]) + "]";
    }
    json += "]";
  };
  ring(shell);
  for (const Ring& hole : holes) {
    json += ",";
    ring(hole);
  }
  json += "]}}]}\n";
  const std::string shape = dir / "polygon.geojson";
  write_file(shape, json);
  return gdal_rasterized_file(dir, shape, grid);
}

}  // namespace vorozo::test
