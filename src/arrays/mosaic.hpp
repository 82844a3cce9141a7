// Mosaics: successively coarser copies ("levels") of a real array file, each
// a raw stream with its header text file, and an index text file listing
// them (mosaic.cpp). Level k is made from level k - 1's file by averaging
// blocks of f x f cells; the incomplete last column and row of blocks are
// dropped. A source larger than the memory limit is worked through in
// horizontal bands, each a whole number of block rows, so that the result
// is the same byte for byte.
//
// Level names chain: source "dem.flt" and factor 2 give "dem_m_s2.bin",
// then "dem_m_s2_m_s2.bin". The index is the array's file name + ".mosaic":
// a first line "cumulative_step<TAB>local_step<TAB>Dx<TAB>Dy<TAB>Filename",
// then per level the cumulative step (I12), the factor (I12), dx and dy
// (F15.5) and the level's name without folder padded to 255 characters,
// TAB-separated. A number too wide for its field is written in full.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorozo {

class QUOR_REAL_2D;

// The writer's settings, shared by every array of the process and kept
// between calls: each argument given to write_mosaic_real_2d replaces its
// setting, and a derived level count is kept too (0 asks for a new
// derivation).
struct MosaicSettings {
  std::int32_t nb_levels = 0;
  std::int32_t factor = 2;
  std::int32_t memory_limit_mb = 500;
};
MosaicSettings mosaic_settings();

struct MosaicOptions {
  std::optional<std::int32_t> nb_levels = std::nullopt;
  std::optional<std::int32_t> factor = std::nullopt;
  // One factor per level, first level first; bounds the level count.
  std::optional<std::vector<std::int32_t>> factors = std::nullopt;
  // Read this file's header first and make the mosaic of that file.
  std::optional<std::string> file_name = std::nullopt;
  std::optional<std::int32_t> memory_limit_mb = std::nullopt;
  // Cells holding it are left out of the means; a block without another
  // value keeps it.
  std::optional<float> nodata_value = std::nullopt;
};

// Writes the levels and the index of array's file. A derived level count
// is ceil(ln(min(nbx, nby)) / ln(factor)) - 2 (0 for an empty grid).
// ArgumentError, before any setting changes, for a factor below 1 (given or
// listed), a derived count with factor 1, or a memory limit below 1 MB.
void write_mosaic_real_2d(QUOR_REAL_2D& array, const MosaicOptions& options = {});

// Writes one level made with factor f from the array file source; level
// receives the level's grid and file name (not its values). Returns the
// level's file name. ArgumentError for f or memory_limit_mb below 1.
std::string write_mosaic_level_real_2d(QUOR_REAL_2D& level, std::string_view source,
                                       std::int32_t factor, std::int32_t memory_limit_mb,
                                       std::optional<float> nodata_value = std::nullopt);

// The kernel: every coarse cell (coarse_nbx x coarse_nby, x fastest, row 1
// first) takes the mean of its block of f x f fine cells within the fine
// grid, summed in single precision row by row. With `selected` (one byte a
// fine cell, lowest bit) only selected cells count and a block without one
// keeps the coarse cell's value; without it the sum is divided by the
// block's cell count in double precision.
void coarsen_block_means(const float* fine, const std::uint8_t* selected, std::int32_t fine_nbx,
                         std::int32_t fine_nby, std::int32_t factor, float* coarse,
                         std::int32_t coarse_nbx, std::int32_t coarse_nby);

}  // namespace vorozo
