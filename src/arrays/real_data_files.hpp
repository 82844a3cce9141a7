// The values of a QUOR_REAL_2D in the forms its file name's extension names:
//
//   ".flt"  float grid: 4-byte little-endian reals, top row first (the
//           header is the ESRI header beside it);
//   ".asc"  ESRI ASCII grid: six header lines, then the rows top first, each
//           row nbx numbers in free format over as many lines as it needs;
//   ".tif"  read from the float grid that reading its header converted it to;
//   other   the raw stream: bottom row first, x fastest. When the array's
//           type code was 0 on entry, the file is taken as text rows (as an
//           ASCII grid's, without header lines).
//
// QUOR_REAL_2D::read_data_real_2d and write_data_real_2d (declared with the
// kind) are defined here. Writing ".asc", ".hdr" and ".tif" files and reading
// a window of a file are not available yet: they throw Error.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace vorozo {

// Rows of nbx values turned top for bottom, in place.
void reverse_rows(std::span<float> values, std::size_t nbx, std::size_t nby) noexcept;

// Writes values held bottom row first as a float grid (top row first),
// creating or emptying the file. IoError naming the file on failure.
void write_float_grid_values(const std::string& path, std::span<const float> values,
                             std::size_t nbx, std::size_t nby);

// Reads a float grid (top row first) into values held bottom row first.
// IoError naming the file when it is shorter than the grid.
void read_float_grid_values(const std::string& path, std::span<float> values, std::size_t nbx,
                            std::size_t nby);

// Skips `skip` lines, then reads nby rows of nbx numbers in free format, top
// row first, into values held bottom row first. FileContentError naming the
// file and line when the file ends early or holds something else.
void read_text_rows(const std::string& path, std::size_t skip, std::span<float> values,
                    std::size_t nbx, std::size_t nby);

}  // namespace vorozo
