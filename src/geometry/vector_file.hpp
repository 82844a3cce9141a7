// The vector file (".vec", and ".vecz" whose vertices carry z): the
// exchange format of polylines and zones, and the single-vector file.
//
// Layout, one record a line:
//   translation x, y                     2F15.6
//   number of zones                      I8
//   per zone:   name                     text
//               number of polylines      I8
//   per polyline: name                   text
//               number of vertices n     I8
//               n lines x, y[, z]        2F15.6 or 3F15.6 (z when the
//                                        polyline's first vertex is 3-D)
//               three properties lines   (below)
// Properties line 1: colour, width, line_int_1 (I12 each), closed and the
// three line flags, line_int_2 (I12), line_flag_4; line 2: "legend text",
// legend_int (I12), x, y (F15.6), two flags, "font", font size, colour
// (I12 each), a flag; line 3: used. Fields are separated by commas; flags
// are "#TRUE#" or "#FALSE#". A ring's closing vertex is not repeated: the
// closed flag carries it.
//
// Writing keeps every file readable: an F15.6 value that fills or overflows
// its field (it would touch the field before it, or become asterisks) is
// written in full after one blank, and a name that would not read back as
// itself bare (blanks, commas, "/", a repeat count such as "3*x", quotes) is
// written between double quotes; other values and names keep their bytes.
//
// Reading is free format through the formatted-text layer: values
// separated by blanks or commas, a record continuing over lines until it
// has its values and ignoring the rest of its last line; a name is one
// token ("my zone" reads as "my"); a flag is true exactly when its text is
// "#TRUE#". Polylines with values come back as plain polylines after the
// plain ones. A file that ends early, holds text where a number stands or
// an empty name line is a FileContentError naming the file and the line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "geometry/vector.hpp"

namespace vorozo {

// The text of a FileContentError without its "file:line: " head.
std::string located_detail(const FileContentError& e);

// One free-format record of a file; `describe` names the record in errors
// and is called only then. A malformed record and the end of the file
// before it are both FileContentError naming the file and the line.
template <class Describe, class... T>
void read_described_record(ftn::ListReader& reader, const Describe& describe, T&... items) {
  bool read = false;
  try {
    read = reader.read(items...);
  } catch (const FileContentError& e) {
    throw FileContentError(e.file(), e.line(), describe() + ": " + located_detail(e));
  }
  if (!read) {
    throw FileContentError(reader.source(), reader.line_number() + 1,
                           "the file ends before " + describe());
  }
}

// The growth step a list gets from a count that a file announces: the
// count, up to a bound, so that a count larger than the file holds does not
// claim the memory.
std::int32_t announced_list_step(std::int32_t count);

// "#TRUE#" / "#FALSE#".
std::string_view vector_file_flag(bool value) noexcept;
// A flag text as read (cut to 7 characters, trailing blanks ignored):
// true exactly for "#TRUE#".
bool read_vector_file_flag(std::string_view text) noexcept;
// Whether the name's extension is exactly ".vecz".
bool is_vecz_file_name(std::string_view file_name);

// The vertex count line, then one line per vertex with x + tx and y + ty,
// in the first vertex's layout (x, y, and z when it is 3-D).
void write_vertices_vector(const VECTOR& vector, std::string& out, double tx = 0.0,
                           double ty = 0.0);
// Reads a vertex count and that many vertex lines, adding (x - tx, y - ty[,
// z]) with z when the set holding the vector's zone is 3-D (ArgumentError
// when the vector is not in a zone of a set). No properties.
void read_from_unit_vector(VECTOR& vector, ftn::ListReader& reader, double tx = 0.0,
                           double ty = 0.0);

// Single-vector file: the vertex count and the vector's id (I8 each), then
// the vertex lines without translation; a ring's first vertex line is
// written again at its end, so that it reads back closed.
void write_file_vector(const VECTOR& vector, std::string_view file_name);
// Appends the vertices of a single-vector file to the vector (with z when
// the name ends ".vecz") and takes its id; a last vertex line equal to the
// first closes the vector instead of being added. A file that fails leaves
// the vector as it was.
void read_file_vector(VECTOR& vector, std::string_view file_name);
// Names the vector "vector1" and writes it as the only polyline of a zone
// "zone1" in a vector file with translation 0, 0.
void save_as_zones_vector(VECTOR& vector, std::string_view file_name);

}  // namespace vorozo
