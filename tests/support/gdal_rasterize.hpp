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

// The cells of the grid's nbx x nby cells burned by the polygon (a shell
// and its holes, written as GeoJSON into dir): 1 or 0, rows from the
// bottom, x fastest. Empty, with a test failure, when GDAL fails.
inline std::vector<std::uint8_t> gdal_rasterized(const TempDir& dir, const Ring& shell,
                                                 const std::vector<Ring>& holes,
                                                 const HEADER_QUOR_GENERIC& grid) {
  const auto number = [](double v) {
    std::string s;
    ftn::append_scientific(s, v, 25, 16);  // 17 digits: the exact double
    return s;
  };
  std::string json = R"({"type":"FeatureCollection","features":[{"type":"Feature",)"
                     R"("properties":{},"geometry":{"type":"Polygon","coordinates":[)";
  const auto ring = [&](const Ring& r) {
    json += "[";
    for (std::size_t k = 0; k <= r.size(); ++k) {
      const auto& p = r[k % r.size()];
      json += (k ? ",[" : "[") + number(p[0]) + "," + number(p[1]) + "]";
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
  const std::string raster = dir / "polygon.bin";
  write_file(shape, json);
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
                                    number(grid.origx),
                                    number(grid.origy),
                                    number(grid.origx + grid.nbx * grid.dx),
                                    number(grid.origy + grid.nby * grid.dy),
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

}  // namespace vorozo::test
