// Header files of gridded arrays: the grid of an array file (cell counts,
// cell sizes, origin, translation, kind, blocks). The form follows the
// extension of the data file's name, compared exactly:
//
//   ".asc"          the header lines at the top of the grid file itself;
//   ".flt", ".tif"  an ESRI header, the name with "hdr" for its last three
//                   characters;
//   ".hdr"          none (the file holds its own header lines);
//   any other       the header text file, the name + ".txt".
//
// Reading looks for name.txt, then (except for ".asc" and ".tif", which
// carry their own header whatever lies beside them) name.hdr or the name
// without extension + ".hdr", and only then at the extension: ".asc" reads
// the grid file's own lines; ".tif" is opened through GDAL in this process
// (gdal_raster.hpp), which gives the grid of its first band; the array keeps
// the GeoTIFF's name and holds it open until its values are read. Anything
// else is "File not found -- Retry!" (IoError naming name.txt when the data
// file exists, else the data file).
//
// A name read through an ESRI header changes: a ".flt" name keeps its name;
// any other gets ".flt" appended, the float grid the values are read from.
//
// Fixed fields: a value that does not fit its field, or fills it so that it
// would touch its key, is written in full after one blank, never as
// asterisks; every reader reads these fields as numbers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vorozo {

class QUOR_ARRAY;

// The grid an ESRI header or an ASCII grid's header lines give.
struct EsriGrid {
  std::int32_t ncols = 0;
  std::int32_t nrows = 0;
  double x_corner = 0.0;  // lower-left corner
  double y_corner = 0.0;
  double dx = 0.0;
  double dy = 0.0;
  bool lsb_first = false;  // the header declares little-endian values
};

// An ESRI header in either form: the raster tool's ("BYTEORDER" first, keys
// in any order; the centre of the upper-left cell turned into the lower-left
// corner) or the system's own (nine lines in fixed order, keys not compared).
// FileContentError naming the file and line when a line is missing or not a
// key and a number.
EsriGrid read_esri_header(const std::string& path);
// The header lines of an ESRI ASCII grid (ncols, nrows, xllcorner,
// yllcorner, cellsize, then an optional nodata_value), each a keyword and a
// number. Counts below 1 and cell sizes not finite and above 0 are refused.
EsriGrid read_ascii_grid_header(const std::string& path);
// Whether a line of an ASCII grid after its cellsize line is the optional
// nodata_value line (keyword in any case).
bool ascii_grid_nodata_line(std::string_view line);

// Cell sizes divide every position: FileContentError naming the file and
// line for one that is 0, negative or not finite.
void check_cell_size(const std::string& path, long line, double size);

// Header file names of a data file name (trailing blanks removed).
std::string header_text_file_name(std::string_view data_file);  // + ".txt"
std::string esri_header_file_name(std::string_view data_file);  // last 3 characters -> "hdr"

// key followed by value as an Iw field, or by one blank and the value in full
// when the field would touch the key or overflow.
void append_key_integer(std::string& line, std::string_view key, std::int64_t value, int w);
// The same with an Fw.d field (the value in full with d decimals), when that
// text reads back as the value and the line stays within the 100 characters
// a header line is read in; otherwise one blank and the shortest text that
// reads back exactly (exponent form for tiny and huge values).
void append_key_fixed(std::string& line, std::string_view key, double value, int w, int d);

// The header text file of an array and the ESRI header written for ".flt" and
// ".tif" names, as whole texts (LF line ends).
std::string header_text(const QUOR_ARRAY& array);
std::string esri_header_text(const QUOR_ARRAY& array, bool with_translation);

// The console line of a float grid whose header does not declare
// little-endian values; they are then read with their bytes swapped.
inline constexpr std::string_view big_endian_warning =
    "Attention -- format de fichier flt en BigEndian?? -- v\u00e9rifier !";

}  // namespace vorozo
