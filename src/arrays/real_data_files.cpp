/*
 * Moves the cell values of a two-dimensional float grid between memory and raw streams, text
 * grids, float grids and GeoTIFFs. Memory holds the bottom row first, while ".asc", ".flt" and
 * ".tif" files hold the top row first, so much of the work is mapping rows. The extension of the
 * file name, together with the type code found on entry, picks the way a file is read. Sizes taken
 * from a header are checked against the file before memory is made for them. A GeoTIFF is written
 * by way of a temporary float grid, and its header call must come before its data call.
 */
#include "arrays/real_data_files.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <vector>

#include "arrays/array_header_file.hpp"
#include "arrays/array_kinds.hpp"
#include "arrays/gdal_raster.hpp"
#include "core/binary_file.hpp"
#include "core/codes.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/internal_helpers.hpp"
#include "core/number_text.hpp"
#include "core/path.hpp"
#include "core/process.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"

namespace vorozo {

void reverse_rows(std::span<float> values, std::size_t nbx, std::size_t nby) noexcept {
  if (nbx == 0) return;
  // "high" is one past the row to swap, so the unsigned count never drops below zero, even for nby
  // = 0. With 5 rows the pairs are (0,4) and (1,3); at low = 2, high = 3 the loop ends and the
  // middle row stays put.
  for (std::size_t low = 0, high = nby; low + 1 < high; ++low, --high) {
    float* a = values.data() + low * nbx;
    float* b = values.data() + (high - 1) * nbx;
    std::swap_ranges(a, a + nbx, b);
  }
}

void write_float_grid_values(const std::string& path, std::span<const float> values,
                             std::size_t nbx, std::size_t nby) {
  BinaryFile file(path, BinaryFile::Mode::create);
  // Rows are contiguous: written in reverse order, without a copy.
  for (std::size_t j = nby; j-- > 0;)
    file.write_bytes(values.data() + j * nbx, nbx * sizeof(float));
  file.close();
}

// An empty grid returns before the file is opened, so a missing file goes unnoticed then.
// Otherwise "values" must hold at least nbx * nby cells.
void read_float_grid_values(const std::string& path, std::span<float> values, std::size_t nbx,
                            std::size_t nby, Endian order) {
  if (nbx == 0 || nby == 0) return;
  BinaryFile file(path, BinaryFile::Mode::read);
  // Each row goes straight to its place: nothing is turned afterwards.
  const std::size_t row_bytes = nbx * sizeof(float);
  for (std::size_t r = 0; r < nby; ++r) {
    // File row r belongs in memory row nby - 1 - r. With 3 rows of 4 cells, the row at byte 0
    // fills the cells from index 8 and the row at byte 32 those from index 0.
    file.read_array_at<float>(r * row_bytes, values.subspan((nby - 1 - r) * nbx, nbx), order);
  }
  file.close();
}

// Skips the header lines, then reads each row as a statement of its own, storing the first one in
// the last memory row. Header lines, rows or values that are absent raise an error with the line
// number; the caller has to clear what was stored by then.
void read_text_rows(const std::string& path, std::size_t skip, std::span<float> values,
                    std::size_t nbx, std::size_t nby, bool ascii_grid) {
  if (nbx == 0 || nby == 0) return;
  // Streamed: memory stays near the values, not the text.
  ftn::ListReader reader = ftn::ListReader::stream_from_file(path);
  for (std::size_t n = 0; n < skip; ++n) {
    if (!reader.skip_line()) {
      throw FileContentError(path, reader.line_number(),
                             "the file ends before its " + std::to_string(skip) + " header lines");
    }
  }
  // The nodata line may be absent, so it is looked at before it is consumed. Skipping blindly
  // would lose the top row, and leaving the line in place would have it read as cell values.
  if (ascii_grid && ascii_grid_nodata_line(reader.peek_line())) reader.skip_line();
  for (std::size_t row = 0; row < nby; ++row) {
    const std::size_t j = nby - 1 - row;  // top row first
    // No statement begins at the end of the file, and the error points one line further, where the
    // row should have started.
    if (!reader.begin_statement()) {
      throw FileContentError(path, reader.line_number() + 1,
                             "the file ends before row " + std::to_string(row + 1) + " of " +
                                 std::to_string(nby) + " (from the top)");
    }
    float* out = values.data() + j * nbx;
    for (std::size_t i = 0; i < nbx; ++i) {
      reader.read_item(out[i]);
      // A null would leave the cell as whatever memory held.
      if (reader.last_item_null()) {
        throw FileContentError(path, reader.line_number(),
                               "row " + std::to_string(row + 1) +
                                   " (from the top) gives no value " + "for column " +
                                   std::to_string(i + 1));
      }
    }
    reader.end_statement();
  }
}

// The tab follows each value, the last of a row included, so neighbours stay apart even when a
// number fills its whole width.
void append_grid_value(std::string& line, float value) {
  ftn::append_fixed_or_full(line, value, 10, 4);
  line += '\t';
}

namespace {

using detail::extent;

// A text grid: its header lines, then the rows, top row first.
void write_text_grid(const std::string& path, std::string header, std::span<const float> values,
                     std::size_t nbx, std::size_t nby) {
  TextFileWriter file(path);
  std::string& out = file.buffer();
  // The header replaces whatever the buffer holds, so this has to come before the first row is
  // appended.
  out = std::move(header);
  for (std::size_t j = nby; j-- > 0;) {
    const float* row = values.data() + j * nbx;
    for (std::size_t i = 0; i < nbx; ++i) append_grid_value(out, row[i]);
    out += '\n';
    // Flushing between rows keeps the buffer from growing to the size of the whole file.
    file.flush_if_large();
  }
  file.close();
}

// Five key lines and then the nodata line: the layout that read_data_real_2d expects when it skips
// 5 lines and lets read_text_rows recognise the sixth.
std::string ascii_grid_header(const QUOR_REAL_2D& a) {
  std::string text;
  append_key_integer(text, "ncols", a.nbx, 12);
  append_key_integer(text, "nrows", a.nby, 12);
  append_key_fixed(text, "xllcorner", a.origx, 10, 4);
  append_key_fixed(text, "yllcorner", a.origy, 10, 4);
  append_key_fixed(text, "cellsize", a.dx, 10, 4);
  append_key_integer(text, "nodata_value", -999, 12);
  return text;
}

// Begins with the same six keys as ascii_grid_header, but gives corners and cell size a width of
// 15 and 5 decimals, and adds three lines on the number type.
std::string text_form_header(const QUOR_REAL_2D& a) {
  std::string text;
  append_key_integer(text, "ncols", a.nbx, 12);
  append_key_integer(text, "nrows", a.nby, 12);
  append_key_fixed(text, "xllcorner", a.origx, 15, 5);
  append_key_fixed(text, "yllcorner", a.origy, 15, 5);
  append_key_fixed(text, "cellsize", a.dx, 15, 5);
  append_key_integer(text, "nodata_value", -999, 12);
  append_key_integer(text, "nbits", 32, 12);
  text += "pixeltype float\n";
  text += "byteorder lsbfirst\n";
  return text;
}

// The files a GeoTIFF is made from, beside it under one unique stem
// ("dem.tif" -> "dem_tmpXXXXXX."): float grid, header, projection, and the
// GeoTIFF itself until it is complete.
struct GeoTiffStem {
  std::string stem;  // ends with "."
  std::string flt() const { return stem + "flt"; }
  std::string hdr() const { return stem + "hdr"; }
  std::string prj() const { return stem + "prj"; }
  std::string tif() const { return stem + "tif"; }
};

// Claims a stem by creating its float grid file, then accepts it only if the three sibling names
// are free too. The caller owns that file from then on and has to fill or delete it. Working in
// the target's own folder lets the finished GeoTIFF be renamed into place without crossing file
// systems.
GeoTiffStem unique_geotiff_stem(const std::string& target) {
  std::string folder = file_directory(target);
  if (folder.empty()) folder = ".";
  // The size test keeps the root folder "/" from becoming empty.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string name = file_name_part(target);
  name.resize(name.size() >= 4 ? name.size() - 4 : 0);  // without ".tif"
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string flt = create_unique_file(folder, name + "_tmp", ".flt");
    // Only "flt" is cut off, so the dot stays and the other extensions can be appended directly.
    GeoTiffStem s{flt.substr(0, flt.size() - 3)};
    if (!file_exists(s.hdr()) && !file_exists(s.prj()) && !file_exists(s.tif())) return s;
    // A sibling name is taken: the claimed file is given back before the next try, or each failed
    // attempt would leave one behind.
    delete_file(flt);
  }
  throw IoError(target, "no unique name is free for the GeoTIFF's temporary files");
}

// The ending for errors raised once all three source files are complete, so the user can still
// convert them by hand.
std::string kept_files(const GeoTiffStem& s) {
  return "; the float grid, its header and its projection are kept as " + s.flt() + ", " + s.hdr() +
         " and " + s.prj();
}

}  // namespace

void QUOR_REAL_2D::read_data_real_2d(const HEADER_QUOR_ARRAY* window,
                                     std::optional<bool> reallocate) {
  // The code as it stood on entry tells text (0) from binary further down, so it is saved before
  // take_kind_code runs.
  const std::int32_t entry_code = type_code;
  take_kind_code(type_code_real_2d);
  const std::string extension = file_extension(filename);
  // A raster that is already held is used again instead of being opened a second time.
  if (extension == ".tif" && raster() == nullptr)
    hold_raster(std::make_unique<GdalRaster>(clean_text(filename)));

  const std::string path = data_file_name();
  const bool text = extension == ".asc" || entry_code == 0;
  if (window != nullptr) {
    if (text) {
      throw IoError(path,
                    "a window is read only from a raw stream, a float grid or a GeoTIFF; this "
                    "file is read as text");
    }
    // The window read still uses the held raster, so the release has to follow it.
    read_window_real_2d(*window);
    release_raster();
    return;
  }

  const std::size_t nx = extent(nbx);
  const std::size_t ny = extent(nby);
  const GdalRaster* geotiff = extension == ".tif" ? raster() : nullptr;
  if (geotiff != nullptr) {
    // The array's dimensions size the buffer that GDAL fills below, so they must match the raster
    // exactly.
    if (geotiff->grid().ncols != nbx || geotiff->grid().nrows != nby)
      throw FileContentError(path, 0,
                             "holds " + std::to_string(geotiff->grid().ncols) + " x " +
                                 std::to_string(geotiff->grid().nrows) + " cells, not the " +
                                 std::to_string(nx) + " x " + std::to_string(ny) + " of the array");
    // GDAL makes up what a file does not hold (strips beyond its end, a
    // size its strips never had), so the grid is bounded by the file:
    // 16384 cells a byte is 65536 bytes of values a byte, beyond what
    // deflate, LZW, ZSTD or LERC make even of a constant raster.
    const std::uint64_t held = BinaryFile(path, BinaryFile::Mode::read).size();
    // Dividing avoids the product nx * ny, which could overflow. With 10 bytes held, 163840 cells
    // are allowed; at nx = 1000 that gives 163 rows, and 164 are refused.
    if (nx != 0 && ny > held * geotiff_cells_per_byte / nx) {
      throw FileContentError(path, 0,
                             "holds " + std::to_string(held) + " bytes, too few for " +
                                 std::to_string(nx) + " x " + std::to_string(ny) +
                                 " cells (at most " + std::to_string(geotiff_cells_per_byte) +
                                 " a byte)");
    }
  } else if (text) {
    // Every number takes at least one character: a grid larger than the
    // file is refused before its values are made.
    const std::uint64_t held = BinaryFile(path, BinaryFile::Mode::read).size();
    // The same test at one byte a value: 100 bytes with nx = 30 allow 3 rows, and a fourth is
    // refused.
    if (nx != 0 && ny > held / nx) {
      throw FileContentError(path, 0,
                             "holds " + std::to_string(held) + " bytes, too few for " +
                                 std::to_string(nx) + " x " + std::to_string(ny) + " values");
    }
  } else {
    require_raw_bytes(path);
  }
  // Placed after the size checks, so a header that promises more than the file can hold costs no
  // allocation.
  prepare_values_for_read(reallocate);
  try {
    if (geotiff != nullptr) {
      geotiff->read_bottom_first(0, 0, nbx, nby, values.data(), nx);
    } else if (extension == ".asc") {
      read_text_rows(path, 5, values.span(), nx, ny, true);
    } else {
      const bool top_first = extension == ".flt" || extension == ".tif";
      if (entry_code == 0) {
        read_text_rows(path, 0, values.span(), nx, ny);
        if (top_first) reverse_rows(values.span(), nx, ny);
      } else if (top_first) {
        read_float_grid_values(path, values.span(), nx, ny, float_grid_order_);
      } else {
        read_raw_stream();
      }
    }
  } catch (...) {
    values.zero();  // never what a failed read left
    throw;
  }
  release_raster();
}

// Turns this object from the file's grid into the window's grid and fills the part where both
// overlap. Whatever describes the file has to be taken before init_real_2d, because nbx and nby
// are the window's afterwards.
void QUOR_REAL_2D::read_window_real_2d(const HEADER_QUOR_ARRAY& window) {
  const std::string path = data_file_name();
  const std::string extension = file_extension(filename);
  const bool top_first = extension == ".flt" || extension == ".tif";
  const GdalRaster* geotiff = extension == ".tif" ? raster() : nullptr;
  const std::int64_t file_nx = std::max(nbx, 0);
  const std::int64_t file_ny = std::max(nby, 0);
  // The file's grid must fit the file before any offset is computed in it
  // (GDAL checks a GeoTIFF's own window).
  if (geotiff == nullptr) require_raw_bytes(path);
  // The file cell holding the window's origin. A window's origin is mostly a
  // corner of the file's cells computed from the file's own grid, and
  // rounding can put it a hair below the edge it stands for: an origin within
  // a millionth of a cell below an edge counts as on it.
  constexpr double kEdgeMargin = 1e-6;
  // Example with file origin 100, dx 25 and no translation: an origin of 149.9999999 is moved to
  // about 150.000025 and lands in column 3; without the margin it would land in column 2 and shift
  // the window by a whole cell.
  double wx = window.origx + kEdgeMargin * dx;
  double wy = window.origy + kEdgeMargin * dy;
  std::int32_t i0 = 0;
  std::int32_t j0 = 0;
  // Must run while this object still has the file's grid. The indices count from 1 and may lie
  // outside the file.
  get_ij_from_xy_array(wx, wy, i0, j0);

  init_real_2d(window);
  // Clips the window to the file, in 64 bits so the sums cannot overflow. With 10 file columns, i0
  // = -1 and a window 5 wide, i1 = 1 and i2 = 3: file columns 1 to 3 go to window columns 3 to 5.
  const std::int64_t i1 = std::max<std::int64_t>(1, i0);
  const std::int64_t i2 = std::min<std::int64_t>(file_nx, std::int64_t{i0} + std::max(nbx, 0) - 1);
  const std::int64_t j1 = std::max<std::int64_t>(1, j0);
  const std::int64_t j2 = std::min<std::int64_t>(file_ny, std::int64_t{j0} + std::max(nby, 0) - 1);

  BinaryFile file;
  if (geotiff == nullptr) file = BinaryFile(path, BinaryFile::Mode::read);
  // Without an overlap nothing is read, and the values stay as init_real_2d left them.
  if (i2 < i1 || j2 < j1) return;
  const auto count = static_cast<std::size_t>(i2 - i1 + 1);
  try {
    if (geotiff != nullptr) {
      // The raster takes offsets from 0, hence the - 1. The last argument is the full window
      // width, since a clipped row is shorter than the distance between rows in memory.
      geotiff->read_bottom_first(
          static_cast<std::int32_t>(i1 - 1), static_cast<std::int32_t>(j1 - 1),
          static_cast<std::int32_t>(count), static_cast<std::int32_t>(j2 - j1 + 1),
          &value(static_cast<std::int32_t>(i1 - i0 + 1), static_cast<std::int32_t>(j1 - j0 + 1)),
          extent(nbx));
      return;
    }
    for (std::int64_t j = j1; j <= j2; ++j) {
      // Row j counts from 1 at the bottom. In a file of 4 rows, j = 1 is row 3 when the top comes
      // first and row 0 in a raw stream.
      const std::int64_t row = top_first ? file_ny - j : j - 1;
      // Four bytes a value: in a raw stream 10 columns wide, j = 2 and i1 = 3 give (10 + 2) * 4 =
      // 48.
      const auto at = static_cast<std::uint64_t>((row * file_nx + (i1 - 1)) * 4);
      float* out =
          &value(static_cast<std::int32_t>(i1 - i0 + 1), static_cast<std::int32_t>(j - j0 + 1));
      file.read_array_at<float>(at, std::span<float>(out, count), float_grid_order_);
    }
  } catch (...) {
    // Rows read before the failure are cleared too, so no half-filled window remains.
    values.zero();
    throw;
  }
  file.close();
}

// Overwrites, in this array's file, just the cells that the window covers. This object supplies
// the name and the grid; its own values are not used. Cells are written at computed byte
// positions, which is why text grids and GeoTIFFs are refused.
void QUOR_REAL_2D::write_part_real_2d(const QUOR_REAL_2D& window) {
  const std::string path(trim_trailing_blanks(filename));
  const std::string extension = file_extension(filename);
  if (extension == ".asc" || extension == ".hdr" || extension == ".tif") {
    throw Error(path + ": a part of an array is written only into a raw stream or a float grid");
  }
  if (!window.values.allocated() || window.values.size() != window.cell_count() ||
      window.cell_count() == 0) {
    throw ArgumentError(path + ": write_part_real_2d: the window array has no values");
  }
  // Cells of this grid that the window covers.
  const INCLUDED_AREA here = window.get_included_area_array(get_header_array(0));
  // The file has to exist before the threads open it for update. It is created even if the window
  // covers none of this grid.
  if (!file_exists(path)) BinaryFile(path, BinaryFile::Mode::create).close();
  if (here.last_i < here.first_i || here.last_j < here.first_j) return;

  // Each covered cell takes the window cell under its centre.
  const double wx0 = window.origx + window.translx;
  const double wy0 = window.origy + window.transly;
  // Goes from a column of this grid to a window column through the translated cell centre. With
  // origins 0, dx 10 here and 20 in the window, column 3 has its centre at 25 and takes window
  // column 2. The clamp keeps rounding at an edge from indexing outside the window.
  const auto window_column = [&](std::int32_t i) {
    return std::clamp(cell_index(cell_centre(i, origx, dx) + translx, wx0, window.dx), 1,
                      window.nbx);
  };
  const auto window_row = [&](std::int32_t j) {
    return std::clamp(cell_index(cell_centre(j, origy, dy) + transly, wy0, window.dy), 1,
                      window.nby);
  };
  const std::int32_t n = here.last_i - here.first_i + 1;
  const std::int32_t first_column = window_column(here.first_i);
  // Same cell size, aligned: a row of the window is written as it stands.
  const bool contiguous = window_column(here.last_i) - first_column == n - 1;
  std::vector<std::int32_t> columns;
  if (!contiguous) {
    columns.resize(static_cast<std::size_t>(n));
    // The mapping is the same for every row, so it is worked out once, before the threads start,
    // and only read by them.
    for (std::int32_t c = 0; c < n; ++c) columns[c] = window_column(here.first_i + c);
  }
  const bool top_first = extension == ".flt";
  const std::int64_t nx = nbx;
  const std::int64_t ny = nby;
  const std::int32_t rows = here.last_j - here.first_j + 1;
  const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(float);

  std::exception_ptr failure;
  // An exception may not leave an OpenMP region, so the first one is kept here and rethrown after
  // the threads have joined. The critical section guards the shared pointer.
  const auto keep_first = [&failure] {
#pragma omp critical(vorozo_write_part_real_2d)
    if (!failure) failure = std::current_exception();
  };
#pragma omp parallel if (rows >= 256)
  {
    // One handle per thread: positioned writes of whole rows never overlap.
    BinaryFile file;
    try {
      file = BinaryFile(path, BinaryFile::Mode::update);
    } catch (...) {
      keep_first();
    }
    std::vector<float> gathered(contiguous ? 0 : static_cast<std::size_t>(n));
#pragma omp for schedule(static)
    for (std::int32_t r = 0; r < rows; ++r) {
      // A thread whose file did not open must still take part in the shared loop, so it passes
      // over its rows; the kept exception reports the failure.
      if (!file.is_open()) continue;
      try {
        const std::int32_t j = here.first_j + r;
        const std::int32_t jw = window_row(j);
        const float* source = &window.value(first_column, jw);
        if (!contiguous) {
          for (std::int32_t c = 0; c < n; ++c) gathered[c] = window.value(columns[c], jw);
          source = gathered.data();
        }
        const std::int64_t row = top_first ? ny - j : std::int64_t{j} - 1;
        // nx and row are 64-bit, so the offset does not overflow in files beyond 2 GB.
        file.write_bytes_at(static_cast<std::uint64_t>((row * nx + here.first_i - 1) * 4), source,
                            bytes);
      } catch (...) {
        keep_first();
      }
    }
    try {
      if (file.is_open()) file.close();
    } catch (...) {
      keep_first();
    }
  }
  // Other rows may already be in the file by now: a failure does not undo them.
  if (failure) std::rethrow_exception(failure);
}

// A GeoTIFF has no separate header to write, so the choice about translation is only remembered
// until write_data_real_2d. For other files a remembered choice is dropped, lest it reach a later
// GeoTIFF.
void QUOR_REAL_2D::write_header_array(std::optional<bool> with_translation) {
  if (file_extension(filename) == ".tif") {
    geotiff_with_translation_ = with_translation.value_or(false);
    return;
  }
  geotiff_with_translation_.reset();
  QUOR_ARRAY::write_header_array(with_translation);
}

void QUOR_REAL_2D::write_data_real_2d() {
  const std::string extension = file_extension(filename);
  const std::string path(trim_trailing_blanks(filename));
  const std::size_t nx = extent(nbx);
  const std::size_t ny = extent(nby);
  // Comes before any file is opened for writing.
  require_cell_values(path);
  if (extension == ".asc") {
    write_text_grid(path, ascii_grid_header(*this), values.span(), nx, ny);
  } else if (extension == ".hdr") {
    write_text_grid(path, text_form_header(*this), values.span(), nx, ny);
  } else if (extension == ".flt") {
    write_float_grid_values(path, values.span(), nx, ny);
  } else if (extension == ".tif") {
    write_geotiff_real_2d();
  } else {
    write_raw_stream();
  }
}

// Writes the float grid, header and projection under a temporary stem, has gdal_translate convert
// them, and renames the result to the target. A failure while writing the sources deletes them; a
// later failure keeps them and names them in the error.
void QUOR_REAL_2D::write_geotiff_real_2d() {
  const std::string& target = filename;
  const bool with_translation = geotiff_with_translation_.value_or(false);
  // The remembered choice serves one write: without a new header call, the next GeoTIFF is written
  // without translation.
  geotiff_with_translation_.reset();

  const GeoTiffStem stem = unique_geotiff_stem(target);
  try {
    write_float_grid_values(stem.flt(), values.span(), extent(nbx), extent(nby));
    write_text_file(stem.hdr(), esri_header_text(*this, with_translation));
    write_text_file(stem.prj(), lambert72_projection_text);
  } catch (...) {
    // Incomplete: nothing worth keeping.
    delete_files({stem.flt(), stem.hdr(), stem.prj()});
    throw;
  }

  // Looked up only after the sources are complete, so they remain usable on a machine without the
  // program.
  if (find_program("gdal_translate").empty()) {
    throw IoError(target,
                  "writing a GeoTIFF needs gdal_translate, which was not found" + kept_files(stem));
  }
  const std::string nodata_text(trim_blanks(double_to_text(static_cast<double>(nodata))));
  // "-a_srs" assigns the coordinate system without reprojecting, and LZW compresses without loss,
  // so the cell values are unchanged.
  const ProgramResult run =
      run_program({"gdal_translate", "-a_nodata", nodata_text, "-a_srs",
                   "epsg:" + integer_to_text(geotiff_epsg_code), "-of", "GTiff", "-co",
                   "COMPRESS=LZW", program_operand(stem.flt()), program_operand(stem.tif())});
  // Success needs both a good exit and an existing file; otherwise a partial GeoTIFF is removed
  // while its sources stay.
  if (!run.succeeded() || !file_exists(stem.tif())) {
    delete_file(stem.tif());
    throw IoError(target, "gdal_translate could not write the GeoTIFF" + program_failure_text(run) +
                              kept_files(stem));
  }
  std::error_code failed;
  // The target name is touched only now, with a complete file. The overload with an error code
  // lets the failure be reported along with the kept files.
  std::filesystem::rename(stem.tif(), target, failed);
  if (failed) {
    throw IoError(target, "the GeoTIFF written as " + stem.tif() +
                              " cannot take its name: " + failed.message() + kept_files(stem));
  }
  // GDAL can leave an ".aux.xml" file beside a raster it has opened, so that name is cleared as
  // well.
  delete_files({stem.flt(), stem.hdr(), stem.prj(), stem.flt() + ".aux.xml"});
}

}  // namespace vorozo
