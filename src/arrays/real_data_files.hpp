// The values of a QUOR_REAL_2D in the forms its file name's extension names:
//
//   ".flt"  float grid: 4-byte reals, top row first (the header is the ESRI
//           header beside it); little-endian unless that header does not
//           declare it, big-endian then;
//   ".asc"  ESRI ASCII grid: six header lines, then the rows top first. Read:
//           each row nbx numbers in free format over as many lines as it
//           needs. Written: each value in F10.4 followed by a TAB;
//   ".hdr"  written only: nine header lines ("byteorder lsbfirst" in lower
//           case), then the rows as in an ASCII grid; read as a raw stream;
//   ".tif"  read through GDAL in this process, band 1 (gdal_raster.hpp);
//           written by gdal_translate from a float grid, its ESRI header and a
//           Lambert 72 projection file made beside it under a unique
//           temporary stem (an existing file of the GeoTIFF's own stem is
//           never touched). The GeoTIFF declares EPSG 31370 and the array's
//           nodata; it replaces the target only once it is complete. When
//           the tool is missing or fails, the three files are kept and the
//           Error names them;
//   other   the raw stream: bottom row first, x fastest. When the array's
//           type code was 0 on entry, the file is taken as text rows (as an
//           ASCII grid's, without header lines).
//
// Fixed text fields: a value too wide for its field is written in full
// (never as asterisks), and a header value that would touch its key gets one
// blank before it; every other field keeps its exact bytes.
//
// A window read (read_data_real_2d with a window grid) gives the array the
// window's grid and reads the file's cells under it, row by row; cells
// outside the file stay 0. It reads the raw stream, the float grid and a
// GeoTIFF only: a text file is an Error.
//
// QUOR_REAL_2D::read_data_real_2d, write_data_real_2d, write_part_real_2d
// and its write_header_array (declared with the kind) are defined here.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/binary_file.hpp"

namespace vorozo {

// The projection file written beside a GeoTIFF's float grid: Belgian Lambert
// 1972 (EPSG 31370), 13 lines.
inline constexpr std::string_view lambert72_projection_text =
    "Projection    LAMBERT\n"
    "Spheroid      INT1909\n"
    "Units         METERS\n"
    "Zunits        NO\n"
    "Xshift        0.0\n"
    "Yshift        0.0\n"
    "Parameters\n"
    "  49 50  0.00204 /* 1st standard parallel\n"
    "  51 10  0.0024 /* 2nd standard parallel\n"
    "   4 22  2.952 /* central meridian\n"
    "  90  0  0.0 /* latitude of projection's origin\n"
    "150000.01256 /* false easting (meters)\n"
    "5400088.4378 /* false northing (meters)\n";

// The EPSG code given to every GeoTIFF written.
inline constexpr int geotiff_epsg_code = 31370;

// Rows of nbx values turned top for bottom, in place.
void reverse_rows(std::span<float> values, std::size_t nbx, std::size_t nby) noexcept;

// Writes values held bottom row first as a float grid (top row first),
// creating or emptying the file. IoError naming the file on failure.
void write_float_grid_values(const std::string& path, std::span<const float> values,
                             std::size_t nbx, std::size_t nby);

// Reads a float grid (top row first, values in the byte order given) into
// values held bottom row first. IoError naming the file when it is shorter
// than the grid.
void read_float_grid_values(const std::string& path, std::span<float> values, std::size_t nbx,
                            std::size_t nby, Endian order = Endian::little);

// Skips `skip` lines (with ascii_grid, then an ASCII grid's optional
// nodata_value line), then reads nby rows of nbx numbers in free format, top
// row first, into values held bottom row first. FileContentError naming the
// file and line when the file ends early, a row holds a null value ("/",
// ",,", "r*") or something else. No row or no column reads nothing.
void read_text_rows(const std::string& path, std::size_t skip, std::span<float> values,
                    std::size_t nbx, std::size_t nby, bool ascii_grid = false);

// Appends one value of a text grid row: F10.4 (in full when it does not
// fit), then a TAB.
void append_grid_value(std::string& line, float value);

}  // namespace vorozo
