// Slopes of a gridded surface by finite differences over its selected cells
// (slope.cpp). All arithmetic is in single precision, the cell sizes
// rounded to float before they divide, as the stored slope files have
// always been computed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/grid_header.hpp"

namespace vorozo {

class QUOR_REAL_2D;

// What a slope cell holds.
inline constexpr std::int32_t slope_along_x = 1;  // |dz/dx|
inline constexpr std::int32_t slope_along_y = 2;  // |dz/dy|
inline constexpr std::int32_t slope_area = 3;     // sqrt(1 + (dz/dx)^2 + (dz/dy)^2)

// The kernel: s (nbx x nby, x fastest, row 1 first) receives the slopes of
// v under the selection `selected` (one byte per cell, lowest bit). Along
// each axis a selected cell takes the central difference when both
// neighbours are selected, the one-sided difference towards the selected
// one otherwise, and nothing without one; an unselected cell gets 0 (1 for
// the area factor). Another mode leaves s all 0.
void slope_values(const float* v, const std::uint8_t* selected, std::int32_t nbx, std::int32_t nby,
                  float dx, float dy, std::int32_t mode, float* s) noexcept;

// Reads input_file into array (read_file_array with window and reallocate,
// false when absent), selects the cells that differ from nodata (the
// remembered intersect flag deciding, as mask_by_condition_real_2d does) or
// every cell, and computes the slopes into an array of the same grid,
// written to output_file when given. The array keeps the input and its
// selection.
void slope_to_file_real_2d(QUOR_REAL_2D& array, std::string_view input_file,
                           std::int32_t slope_mode, std::optional<float> nodata = std::nullopt,
                           std::optional<std::string_view> output_file = std::nullopt,
                           const HEADER_QUOR_ARRAY* window = nullptr,
                           std::optional<bool> reallocate = std::nullopt);

}  // namespace vorozo
