/*
 * Writes and reads the description of an array's grid: counts, origin, cell sizes, type and
 * translation. write_header_array picks a keyed text or an ESRI-style header from the data file's
 * extension. read_header_array looks for the keyed text first, then for an ESRI header, then for
 * the header inside an ASCII grid or GeoTIFF. The keyed text fills the array's fields directly,
 * while the other sources go through an EsriGrid that set_from_esri copies into the array. Values
 * in the keyed text are found by line number and column, so header_text and read_header_text_file
 * must change together.
 */
#include "arrays/array_header_file.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "arrays/gdal_raster.hpp"
#include "arrays/quor_array.hpp"
#include "core/binary_file.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/number_text.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"

namespace vorozo {

namespace {

// Header text lines are read as 100-character records.
constexpr std::size_t header_record_length = 100;

// ---- Writing --------------------------------------------------------------------

void append_key_field(std::string& line, std::string_view key, const std::string& field,
                      const std::string& full) {
  line += key;
  // A field that starts with a blank separates itself from the key. One that fills its width would
  // touch it, and the ESRI reader, which takes key and value as two words, would see one: 123456
  // in six columns is therefore written in full after an added blank.
  if (!field.empty() && field.front() == ' ') {
    line += field;
  } else {
    line += ' ';
    line += full;
  }
  line += '\n';
}

// ---- Reading ----------------------------------------------------------------------

// The lines of a text file, LF or CRLF.
std::vector<std::string> read_lines(const std::string& path) {
  ftn::ListReader reader = ftn::ListReader::from_file(path);
  std::vector<std::string> lines;
  std::string line;
  while (reader.read_line(line)) lines.push_back(line);
  return lines;
}

// Rethrows a conversion failure with the file and line, which text_to_integer does not know.
std::int32_t integer_value(const std::string& path, long line, std::string_view text) {
  try {
    return text_to_integer(text);
  } catch (const ArgumentError& e) {
    throw FileContentError(path, line, e.what());
  }
}

double real_value(const std::string& path, long line, std::string_view text) {
  try {
    return text_to_double(text);
  } catch (const ArgumentError& e) {
    throw FileContentError(path, line, e.what());
  }
}

}  // namespace

void check_cell_size(const std::string& path, long line, double size) {
  // Written as a negated conjunction so that NaN, for which size > 0.0 is false, is refused too.
  if (!(size > 0.0 && std::isfinite(size))) {
    throw FileContentError(
        path, line, "a cell size of " + std::to_string(size) + ": it must be finite and above 0");
  }
}

namespace {

// The keys of the first nine lines of a header text, in their order.
constexpr std::string_view kHeaderKeys[] = {
    "NbX", "NbY", "OrigX", "OrigY", "dX", "dY", "TypeEnregistrement", "TranslX", "TranslY"};

// Compares without regard to ASCII case, so "nbx" matches "NbX". Other bytes must be identical.
bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[k]) != lower(b[k])) return false;
  }
  return true;
}

// Holds the lines of one keyed header and hands out checked values by 1-based line number. The
// text accessors return views into lines_, valid while this object lives. Failures are thrown as
// FileContentError carrying the path and line.
class HeaderTextLines {
 public:
  explicit HeaderTextLines(const std::string& path) : path_(path), lines_(read_lines(path)) {}

  std::size_t count() const noexcept { return lines_.size(); }

  // Line n (1-based) as a 100-character record without its trailing blanks.
  std::string_view record(std::size_t n, std::string_view what) const {
    if (n > lines_.size()) {
      throw FileContentError(path_, static_cast<long>(n),
                             "the header ends before this line (" + std::string(what) + ")");
    }
    const std::string& line = lines_[n - 1];
    // Text beyond column 100 is ignored. append_key_fixed keeps its fixed-form lines within this
    // length so that no digits are cut off.
    return std::string_view(line).substr(0, std::min(line.size(), header_record_length));
  }
  // The text after the colon of a line whose value stands for key. Values are
  // read by their line, whatever their label says; a label that is another
  // line's key would swap two values without a word, and is refused.
  std::string_view after_key(std::size_t n, std::string_view key) const {
    const std::string_view r = record(n, key);
    const auto colon = r.find(':');
    // Without a colon the whole record is taken as the value, so a line holding just a number is
    // accepted.
    if (colon == std::string_view::npos) return r;
    const std::string_view label = trim_blanks(r.substr(0, colon));
    for (const std::string_view other : kHeaderKeys) {
      // "NbY : 5" on the NbX line is refused, while an unknown label such as "Columns : 5" is
      // accepted there.
      if (same_key(label, other) && !same_key(other, key)) {
        throw FileContentError(path_, static_cast<long>(n),
                               "the line holds the key \"" + std::string(label) + "\" where \"" +
                                   std::string(key) + "\" stands: values are read by their line");
      }
    }
    return r.substr(colon + 1);
  }
  // The text from column `column` (1-based) on.
  std::string_view from_column(std::size_t n, std::size_t column, std::string_view what) const {
    const std::string_view r = record(n, what);
    // A line shorter than the column gives an empty text, which require_value then refuses.
    // Calling substr past the end would throw std::out_of_range without file or line.
    return column - 1 < r.size() ? r.substr(column - 1) : std::string_view();
  }

  // A blank value would read as 0 or -99999: it is refused.
  std::int32_t integer(std::size_t n, std::string_view text) const {
    require_value(n, text);
    return integer_value(path_, static_cast<long>(n), text);
  }
  // Every real of a header is a place or a size: none may be infinite or NaN.
  double real(std::size_t n, std::string_view text, std::string_view what) const {
    require_value(n, text);
    const double value = real_value(path_, static_cast<long>(n), text);
    require_finite(path_, static_cast<long>(n), what, value);
    return value;
  }
  // least is 0 for grid and block dimensions, which may be empty, and 1 for the layers of a 3D
  // array.
  std::int32_t count(std::size_t n, std::string_view text, std::int32_t least) const {
    const std::int32_t value = integer(n, text);
    if (value < least) {
      throw FileContentError(
          path_, static_cast<long>(n),
          "a count of " + std::to_string(value) + ", below " + std::to_string(least));
    }
    return value;
  }
  // check_cell_size covers both sign and finiteness, so the separate finite test of real() is not
  // needed.
  double cell_size(std::size_t n, std::string_view text) const {
    require_value(n, text);
    const double value = real_value(path_, static_cast<long>(n), text);
    check_cell_size(path_, static_cast<long>(n), value);
    return value;
  }
  const std::string& path() const noexcept { return path_; }

 private:
  // Called before conversion by integer, real and cell_size, so a blank is reported as a missing
  // value.
  void require_value(std::size_t n, std::string_view text) const {
    if (trim_blanks(text).empty()) {
      throw FileContentError(path_, static_cast<long>(n), "the line gives no value");
    }
  }

  std::string path_;
  // Must not change after construction, or the views returned by record, after_key and from_column
  // would dangle.
  std::vector<std::string> lines_;
};

void read_header_text_file(QUOR_ARRAY& array, const std::string& path) {
  const HeaderTextLines h(path);
  array.nbx = h.count(1, h.after_key(1, "NbX"), 0);
  array.nby = h.count(2, h.after_key(2, "NbY"), 0);
  array.origx = h.real(3, h.after_key(3, "OrigX"), "OrigX");
  array.origy = h.real(4, h.after_key(4, "OrigY"), "OrigY");
  array.dx = h.cell_size(5, h.after_key(5, "dX"));
  array.dy = h.cell_size(6, h.after_key(6, "dY"));
  array.type_code = h.integer(7, h.after_key(7, "TypeEnregistrement"));
  array.translx = h.real(8, h.after_key(8, "TranslX"), "TranslX");
  array.transly = h.real(9, h.after_key(9, "TranslY"), "TranslY");
  // n is the next unread line. The four extra lines of a 3D array move it on.
  std::size_t n = 10;

  if (array.type_code == type_code_real_3d) {
    // The column is the first one after the key as header_text writes it: "NbZ :" takes five
    // characters, so its value starts at column 6.
    array.nbz = h.count(n, h.from_column(n, 6, "NbZ"), 1);
    array.origz = h.real(n + 1, h.from_column(n + 1, 8, "OrigZ"), "OrigZ");
    array.dz = h.cell_size(n + 2, h.from_column(n + 2, 5, "dZ"));
    array.translz = h.real(n + 3, h.from_column(n + 3, 10, "TranslZ"), "TranslZ");
    n += 4;
  }

  if (array.type_code != type_code_real_mb_2d && array.type_code != type_code_integer_mb_2d) {
    return;
  }
  // "NbBlocs :" takes nine characters, so column 11 skips one more. append_key_field makes that
  // skipped column a blank, and no digit is lost.
  const std::int32_t count = h.count(n, h.from_column(n, 11, "NbBlocs"), 0);
  const std::size_t first_block_line = n + 1;
  if (count > 0 && static_cast<std::size_t>(count) > (h.count() - std::min(h.count(), n)) / 6) {
    throw FileContentError(path, static_cast<long>(h.count()),
                           "the header ends before the " + std::to_string(count) +
                               " blocks it announces (six lines each)");
  }
  // A kind without block storage reads the block lines and keeps none.
  array.nb_blocks = count;
  array.allocate_blocks_array();
  // Asking for block 1 shows whether this kind of array stores blocks.
  const bool has_blocks = count > 0 && array.blocks(1) != nullptr;
  // Keeps nb_blocks in step with the storage, since header_text loops up to it.
  if (count > 0 && !has_blocks) array.nb_blocks = 0;
  const std::int32_t block_code =
      array.type_code == type_code_real_mb_2d ? type_code_real_2d : type_code_integer_2d;
  for (std::int32_t k = 1; k <= count; ++k) {
    const std::size_t m = first_block_line + 6 * static_cast<std::size_t>(k - 1);
    // The six values are read before the test for storage, so a malformed block line is refused
    // even when the array keeps no blocks.
    const std::int32_t bnx = h.count(m, h.from_column(m, 6, "block NbX"), 0);
    const std::int32_t bny = h.count(m + 1, h.from_column(m + 1, 6, "block NbY"), 0);
    const double box = h.real(m + 2, h.from_column(m + 2, 8, "block OrigX"), "block OrigX");
    const double boy = h.real(m + 3, h.from_column(m + 3, 8, "block OrigY"), "block OrigY");
    const double bdx = h.cell_size(m + 4, h.from_column(m + 4, 5, "block dX"));
    const double bdy = h.cell_size(m + 5, h.from_column(m + 5, 5, "block dY"));
    QUOR_ARRAY* b = has_blocks ? array.blocks(k) : nullptr;
    if (b == nullptr) continue;
    b->nbx = bnx;
    b->nby = bny;
    b->origx = box;
    b->origy = boy;
    b->dx = bdx;
    b->dy = bdy;
    // A block's origin is relative to its parent, so the parent's origin is added to the
    // translation. A parent with origin 100 and translation 1000 gives the block a translation of
    // 1100.
    b->translx = array.translx + array.origx;
    b->transly = array.transly + array.origy;
    b->type_code = block_code;
    // A plain pointer back to the array being read, which must stay at this address while the
    // blocks use it.
    b->parent = &array;
  }
  // The blocks' values are made by the data read, once their bytes are
  // checked against the data file: a short header cannot claim gigabytes.
}

// Where each checked value of an ESRI header was read (0: never given).
struct EsriLines {
  long ncols = 0;
  long nrows = 0;
  // XDIM and YDIM share this field, so it names whichever of them was read last.
  long cell_size = 0;
  long x_corner = 0;
  long y_corner = 0;
};

// Counts below 1, cell sizes that are not finite and above 0 and corners
// that are not finite are refused, naming the line (or the last line when
// the key is missing).
void check_esri_grid(const std::string& path, const EsriGrid& grid, const EsriLines& at,
                     long last_line) {
  const auto count = [&](const char* key, std::int32_t value, long line) {
    if (value < 1) {
      throw FileContentError(
          path, line != 0 ? line : last_line,
          std::string(key) +
              (line != 0 ? " is " + std::to_string(value) + ", below 1" : " is missing"));
    }
  };
  count("ncols", grid.ncols, at.ncols);
  count("nrows", grid.nrows, at.nrows);
  // Tested first, so that a missing size is reported as missing and not as an invalid size.
  if (at.cell_size == 0) throw FileContentError(path, last_line, "the cell size is missing");
  check_cell_size(path, at.cell_size, grid.dx);
  check_cell_size(path, at.cell_size, grid.dy);
  require_finite(path, at.x_corner != 0 ? at.x_corner : last_line, "the x corner", grid.x_corner);
  require_finite(path, at.y_corner != 0 ? at.y_corner : last_line, "the y corner", grid.y_corner);
}

// Tells a keyword from a number. read_ascii_grid_header uses it to notice a header line whose
// keyword is absent.
bool reads_as_number(const std::string& word) {
  double ignored = 0.0;
  return ftn::parse_real(word, ignored);
}

void set_from_esri(QUOR_ARRAY& array, const EsriGrid& grid) {
  // ESRI headers give absolute corners, so both translations are set to 0. The array becomes a
  // plain 2D real array whatever it was before.
  array.set_header_values_array(type_code_real_2d, grid.ncols, grid.nrows, grid.dx, grid.dy,
                                grid.x_corner, grid.y_corner, 0.0, 0.0);
}

// The pause after the warning is the console's: it never waits in the library.
Endian warn_unless_little_endian(const EsriGrid& grid) {
  if (grid.lsb_first) return Endian::little;
  // A big-endian file is announced but not refused. The returned order is kept by
  // read_header_array in float_grid_order_.
  console().write_line(big_endian_warning);
  console().ask("");
  return Endian::big;
}

[[noreturn]] void header_not_found(const std::string& name) {
  constexpr std::string_view message = "File not found -- Retry!";
  // Shown on the console as well as thrown, so the user sees the message even if a caller handles
  // the exception.
  console().write_line(message);
  throw IoError(name, std::string(message));
}

}  // namespace

// ---- Public helpers ------------------------------------------------------------------

void append_key_integer(std::string& line, std::string_view key, std::int64_t value, int w) {
  // Gives append_key_field both forms of the number, the padded field and the full digits, so a
  // value too wide for w columns is still written whole.
  append_key_field(line, key, ftn::format_integer(value, w), std::to_string(value));
}

void append_key_fixed(std::string& line, std::string_view key, double value, int w, int d) {
  const std::string field = ftn::format_fixed(value, w, d);
  const std::string full = ftn::format_fixed(value, 0, d);
  // Must make the same choice as append_key_field, since the length and the read-back test below
  // have to describe the text that is really written.
  const std::string& text = !field.empty() && field.front() == ' ' ? field : full;
  // The address comparison tells which form was chosen. The full form counts one character more,
  // for the blank put before it.
  const std::size_t length = key.size() + (&text == &field ? 0 : 1) + text.size();
  double back = 0.0;
  // The fixed form is kept if parsing it returns exactly the same double. An OrigX of 0.1234567
  // would be written as 0.123457 with six decimals, so it goes to the shortest form instead.
  if (ftn::parse_real(trim_blanks(text), back) && back == value && length <= header_record_length) {
    append_key_field(line, key, field, full);
    return;
  }
  // The fixed text would read back as another value (a cell size of 1e-5
  // in four decimals is 0), or overflow the record the reader takes (1e100
  // in full): the shortest text that reads back exactly, in exponent form
  // for tiny and huge values.
  char shortest[32];
  // to_chars writes no terminating zero, so the end pointer sets the length. The shortest form of
  // a double needs at most 24 characters, within the 32 provided.
  const auto end = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
  // The empty field makes append_key_field take its other branch, a blank and then the full text.
  append_key_field(line, key, std::string(), std::string(shortest, end));
}

// The extension is kept: "grid.bin" gives "grid.bin.txt".
std::string header_text_file_name(std::string_view data_file) {
  return std::string(trim_trailing_blanks(data_file)) + ".txt";
}

std::string esri_header_file_name(std::string_view data_file) {
  std::string name(trim_trailing_blanks(data_file));
  // Assumes a three-letter extension: "dem.flt" becomes "dem." and then "dem.hdr". The size test
  // avoids an unsigned wrap on shorter names.
  name.resize(name.size() >= 3 ? name.size() - 3 : 0);
  return name + "hdr";
}

// The order of the lines is part of the format, since the reader takes values by line number. A
// new line may not be inserted among the first nine, nor inside a block's six, without changing
// read_header_text_file.
std::string header_text(const QUOR_ARRAY& a) {
  std::string text;
  append_key_integer(text, "NbX :", a.nbx, 6);
  append_key_integer(text, "NbY :", a.nby, 6);
  append_key_fixed(text, "OrigX :", a.origx, 19, 6);
  append_key_fixed(text, "OrigY :", a.origy, 19, 6);
  append_key_fixed(text, "dX :", a.dx, 17, 10);
  append_key_fixed(text, "dY :", a.dy, 17, 10);
  append_key_integer(text, "TypeEnregistrement :", a.type_code, 2);
  append_key_fixed(text, "TranslX :", a.translx, 19, 8);
  append_key_fixed(text, "TranslY :", a.transly, 19, 8);
  if (a.type_code == type_code_real_3d) {
    append_key_integer(text, "NbZ :", a.nbz, 6);
    append_key_fixed(text, "OrigZ :", a.origz, 19, 6);
    append_key_fixed(text, "dZ :", a.dz, 17, 10);
    append_key_fixed(text, "TranslZ :", a.translz, 19, 8);
  }
  // A multi-block code always has its count line: its reader needs it.
  if (a.nb_blocks >= 1 || a.type_code == type_code_real_mb_2d ||
      a.type_code == type_code_integer_mb_2d) {
    append_key_integer(text, "NbBlocs :", a.nb_blocks, 6);
    for (std::int32_t k = 1; k <= a.nb_blocks; ++k) {
      const HEADER_QUOR_ARRAY b = a.get_header_array(k);
      append_key_integer(text, "NbX :", b.nbx, 6);
      append_key_integer(text, "NbY :", b.nby, 6);
      append_key_fixed(text, "OrigX :", b.origx, 19, 6);
      append_key_fixed(text, "OrigY :", b.origy, 19, 6);
      append_key_fixed(text, "dX :", b.dx, 17, 10);
      append_key_fixed(text, "dY :", b.dy, 17, 10);
    }
  }
  return text;
}

// The first seven lines follow the fixed order that read_esri_header expects when a file does not
// open with BYTEORDER. The format has no translation of its own, so the caller chooses whether to
// add it to the corner: origin 10 and translation 1000 give 1010.
std::string esri_header_text(const QUOR_ARRAY& a, bool with_translation) {
  std::string text;
  append_key_integer(text, "ncols", a.nbx, 12);
  append_key_integer(text, "nrows", a.nby, 12);
  append_key_fixed(text, "xllcorner", with_translation ? a.origx + a.translx : a.origx, 15, 5);
  append_key_fixed(text, "yllcorner", with_translation ? a.origy + a.transly : a.origy, 15, 5);
  append_key_fixed(text, "cellsize", a.dx, 15, 5);
  append_key_integer(text, "nodata_value", -999, 12);
  text += "byteorder LSBFIRST\n";
  append_key_integer(text, "nbits", 32, 12);
  text += "pixeltype float\n";
  return text;
}

// Accepts two layouts, told apart by the first keyword. A file opening with BYTEORDER is read by
// keyword in whatever order follows; another file is read as seven lines in fixed order.
EsriGrid read_esri_header(const std::string& path) {
  ftn::ListReader reader = ftn::ListReader::from_file(path);
  EsriGrid grid;
  std::string key;
  std::string value;
  if (!reader.read(key, value)) throw FileContentError(path, 1, "the header is empty");

  if (clean_text(key) == "BYTEORDER") {
    // This layout marks little-endian data with the value I, where the fixed-order one spells out
    // LSBFIRST.
    grid.lsb_first = clean_text(value) == "I";
    bool upper_left = false;
    bool has_xdim = false;
    bool has_ydim = false;
    double xdim = 0.0;
    double ydim = 0.0;
    EsriLines at;
    while (reader.read(key, value)) {
      const long line = reader.line_number();
      const std::string k = clean_text(key);
      if (k == "NROWS") {
        grid.nrows = integer_value(path, line, value);
        at.nrows = line;
      } else if (k == "NCOLS") {
        grid.ncols = integer_value(path, line, value);
        at.ncols = line;
      } else if (k == "ULXMAP" || k == "XLLCORNER") {
        grid.x_corner = real_value(path, line, value);
        at.x_corner = line;
      } else if (k == "ULYMAP") {
        grid.y_corner = real_value(path, line, value);
        at.y_corner = line;
        // Notes that the y value refers to the top row, which requires the shift to the lower left
        // corner once the row count and cell sizes are known.
        upper_left = true;
      } else if (k == "YLLCORNER") {
        grid.y_corner = real_value(path, line, value);
        at.y_corner = line;
      } else if (k == "XDIM") {
        xdim = real_value(path, line, value);
        // The flags let a missing size be taken from the other direction: XDIM 30 without YDIM
        // gives cells of 30 by 30. With neither, at.cell_size stays 0 and the check below reports
        // it.
        has_xdim = true;
        at.cell_size = line;
      } else if (k == "YDIM") {
        ydim = real_value(path, line, value);
        has_ydim = true;
        at.cell_size = line;
      }
    }
    // Cells need not be square: each direction keeps its own size.
    grid.dx = has_xdim ? xdim : ydim;
    grid.dy = has_ydim ? ydim : xdim;
    // Runs before the shift, which multiplies by the row count and cell size and must not work on
    // unchecked values.
    check_esri_grid(path, grid, at, reader.line_number());
    if (upper_left) {
      // Moves from the centre of the upper left cell to the lower left corner of the grid. With
      // centre (105, 995), cells of 10 and 100 rows, x becomes 100 and y becomes 995 - 1000 + 5 =
      // 0.
      grid.x_corner -= grid.dx / 2.0;
      grid.y_corner = grid.y_corner - grid.nrows * grid.dy + grid.dy / 2.0;
    }
    return grid;
  }

  // The first pair has already been consumed by the test for BYTEORDER, so its value is taken here
  // as the column count, whatever its keyword.
  grid.ncols = integer_value(path, reader.line_number(), value);
  EsriLines at;
  at.ncols = reader.line_number();
  std::string word;
  // Reads the next keyword and value and returns the line they came from. The keyword is not
  // compared with what, which serves the error message.
  const auto line_of = [&](const char* what, auto& target) {
    if (!reader.read(word, target)) {
      throw FileContentError(path, reader.line_number() + 1,
                             std::string("the header ends before its ") + what + " line");
    }
    return reader.line_number();
  };
  double nodata = 0.0;
  std::string byte_order;
  at.nrows = line_of("nrows", grid.nrows);
  at.x_corner = line_of("xllcorner", grid.x_corner);
  at.y_corner = line_of("yllcorner", grid.y_corner);
  at.cell_size = line_of("cellsize", grid.dx);
  // Read to move past the line; the value is not kept.
  line_of("nodata_value", nodata);
  line_of("byteorder", byte_order);
  grid.dy = grid.dx;
  check_esri_grid(path, grid, at, reader.line_number());
  std::string order(trim_blanks(byte_order));
  std::transform(order.begin(), order.end(), order.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
  // The comparison is made on capitals, so "lsbfirst" is accepted. A different word, such as
  // MSBFIRST, means big-endian.
  grid.lsb_first = order == "LSBFIRST";
  return grid;
}

// Looks at the first twelve characters after trimming, the length of the keyword, without regard
// to ASCII case: "NODATA_value -9999" matches, a row of numbers does not.
bool ascii_grid_nodata_line(std::string_view line) {
  const std::string_view word = trim_blanks(line).substr(0, 12);
  if (word.size() < 12) return false;
  std::string lower(word);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
  return lower == "nodata_value";
}

EsriGrid read_ascii_grid_header(const std::string& path) {
  // Six lines of what may be a very large file.
  ftn::ListReader reader = ftn::ListReader::stream_from_file(path, 1 << 16);
  EsriGrid grid;
  std::string word;
  double nodata = 0.0;
  const auto line_of = [&](const char* what, auto& target) {
    if (!reader.read(word, target)) {
      throw FileContentError(path, reader.line_number() + 1,
                             std::string("the grid ends before its ") + what + " line");
    }
    // A numeric first word means a header line is missing and the read has reached the cell
    // values. Without this test, a row starting "1.5 2.5" would pass as a keyword and its value.
    if (reads_as_number(word)) {
      throw FileContentError(path, reader.line_number(),
                             std::string("a keyword and a number expected (") + what + ")");
    }
  };
  EsriLines at;
  line_of("ncols", grid.ncols);
  at.ncols = reader.line_number();
  line_of("nrows", grid.nrows);
  at.nrows = reader.line_number();
  line_of("xllcorner", grid.x_corner);
  at.x_corner = reader.line_number();
  line_of("yllcorner", grid.y_corner);
  at.y_corner = reader.line_number();
  line_of("cellsize", grid.dx);
  at.cell_size = reader.line_number();
  // The nodata line is optional (GDAL leaves it out when a grid has none).
  if (ascii_grid_nodata_line(reader.peek_line())) line_of("nodata_value", nodata);
  grid.dy = grid.dx;
  // Text values have no byte order, so the grid is marked as little-endian and calls for no
  // warning.
  grid.lsb_first = true;
  check_esri_grid(path, grid, at, reader.line_number());
  return grid;
}

// ---- The array's operations -----------------------------------------------------------------

void QUOR_ARRAY::write_header_array(std::optional<bool> with_translation) {
  const std::string extension = file_extension(filename);
  // An .asc file contains its own header, and an .hdr name is a header already, so no companion
  // file is written.
  if (extension == ".asc" || extension == ".hdr") return;
  if (extension == ".flt" || extension == ".tif") {
    write_text_file(esri_header_file_name(filename),
                    esri_header_text(*this, with_translation.value_or(false)));
  } else {
    // with_translation has no effect here, because the keyed text stores the translation in lines
    // of its own.
    write_text_file(header_text_file_name(filename), header_text(*this));
  }
}

void QUOR_ARRAY::read_header_array() {
  // Drops the raster and byte order kept from an earlier read, so neither is applied to the file
  // now named by filename.
  release_raster();
  float_grid_order_ = Endian::little;
  const std::string text_header = concat_clean_texts(filename, ".txt");
  // The keyed text wins over other sources, even beside a .flt or .tif file, because it also
  // carries the type code, translation and blocks.
  if (file_exists(text_header)) {
    read_header_text_file(*this, text_header);
    return;
  }

  const std::string extension = file_extension(filename);
  const std::string name_header = concat_clean_texts(filename, ".hdr");
  const std::string stem_header = concat_clean_texts(file_without_extension(filename), ".hdr");
  // An ASCII grid or a GeoTIFF carries its own header: an ESRI header of the
  // same stem beside it belongs to another file.
  const bool own_header = extension == ".asc" || extension == ".tif";
  if (!own_header && (file_exists(name_header) || file_exists(stem_header))) {
    // For "dem.flt" the base is "dem", which leads to "dem.hdr". Other names keep their extension
    // in the base.
    const std::string base =
        extension == ".flt" ? file_without_extension(filename) : clean_text(filename);
    // The header the name leads to, or the other one when only that exists.
    std::string path = concat_clean_texts(base, ".hdr");
    if (!file_exists(path)) path = file_exists(name_header) ? name_header : stem_header;
    const EsriGrid grid = read_esri_header(path);
    const Endian order = warn_unless_little_endian(grid);
    set_from_esri(*this, grid);
    float_grid_order_ = order;
    // The .hdr describes a separate binary file, so the array's name is turned to the .flt of the
    // same base: "dem" becomes "dem.flt".
    filename = array_file_name(concat_clean_texts(base, ".flt"));
    return;
  }

  if (extension == ".asc") {
    const std::string grid_file = clean_text(filename);
    if (!file_exists(grid_file)) header_not_found(grid_file);
    set_from_esri(*this, read_ascii_grid_header(grid_file));
    return;
  }

  if (extension == ".tif") {
    const std::string geotiff = clean_text(filename);
    if (!file_exists(geotiff)) header_not_found(geotiff);
    // The opened raster is handed to the array, which owns it from hold_raster on. The grid must
    // be taken before the move, which leaves the local pointer empty.
    auto raster = std::make_unique<GdalRaster>(geotiff);
    set_from_esri(*this, raster->grid());
    hold_raster(std::move(raster));
    return;
  }

  // The data file may be there: the header is what is missing.
  const std::string data_file = clean_text(filename);
  // Names the file that is really absent: the keyed header when the data exists, otherwise the
  // data file itself.
  header_not_found(file_exists(data_file) ? text_header : data_file);
}

}  // namespace vorozo
