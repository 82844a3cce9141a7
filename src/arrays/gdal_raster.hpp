// A raster file read in this process through GDAL's C interface (GeoTIFF
// and the other formats GDAL knows): the grid of its first band and its
// values as 4-byte reals. The values come out bottom row first, as arrays
// hold them, without a copy turned afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "arrays/array_header_file.hpp"

namespace vorozo {

// The most cells a GeoTIFF's values are read into per byte of the file.
inline constexpr std::uint64_t geotiff_cells_per_byte = 16384;

class GdalRaster {
 public:
  // Opens the file for reading. IoError naming it, with GDAL's reason, when
  // GDAL cannot open it or it holds no band.
  explicit GdalRaster(std::string path);
  ~GdalRaster();
  GdalRaster(const GdalRaster&) = delete;
  GdalRaster& operator=(const GdalRaster&) = delete;

  const std::string& path() const noexcept { return path_; }
  // The grid as a float grid's header gives it: cell counts, the lower-left
  // corner of the lower-left cell, the cell sizes (always little-endian).
  const EsriGrid& grid() const noexcept { return grid_; }

  // Band 1, columns [column, column + columns) of the rows [row, row + rows)
  // counted from the bottom (0-based), converted to 4-byte reals: the bottom
  // row of them at out, each next row `stride` values further. IoError
  // naming the file when GDAL fails.
  void read_bottom_first(std::int32_t column, std::int32_t row, std::int32_t columns,
                         std::int32_t rows, float* out, std::size_t stride) const;

 private:
  std::string path_;
  void* dataset_ = nullptr;  // GDALDatasetH
  EsriGrid grid_;
  bool south_up_ = false;  // rows stored bottom first
};

}  // namespace vorozo
