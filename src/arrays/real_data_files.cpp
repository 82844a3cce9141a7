#include "arrays/real_data_files.hpp"

#include <algorithm>

#include "arrays/array_header_file.hpp"
#include "arrays/array_kinds.hpp"
#include "core/binary_file.hpp"
#include "core/codes.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/text.hpp"

namespace vorozo {

void reverse_rows(std::span<float> values, std::size_t nbx, std::size_t nby) noexcept {
  if (nbx == 0) return;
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

void read_float_grid_values(const std::string& path, std::span<float> values, std::size_t nbx,
                            std::size_t nby) {
  BinaryFile file(path, BinaryFile::Mode::read);
  // Each row goes straight to its place: nothing is turned afterwards.
  const std::size_t row_bytes = nbx * sizeof(float);
  for (std::size_t r = 0; r < nby; ++r) {
    file.read_bytes_at(r * row_bytes, values.data() + (nby - 1 - r) * nbx, row_bytes);
  }
  file.close();
}

void read_text_rows(const std::string& path, std::size_t skip, std::span<float> values,
                    std::size_t nbx, std::size_t nby) {
  ftn::ListReader reader = ftn::ListReader::from_file(path);
  for (std::size_t n = 0; n < skip; ++n) {
    if (!reader.skip_line()) {
      throw FileContentError(path, reader.line_number(),
                             "the file ends before its " + std::to_string(skip) + " header lines");
    }
  }
  for (std::size_t row = 0; row < nby; ++row) {
    const std::size_t j = nby - 1 - row;  // top row first
    if (!reader.begin_statement()) {
      throw FileContentError(path, reader.line_number() + 1,
                             "the file ends before row " + std::to_string(row + 1) + " of " +
                                 std::to_string(nby) + " (from the top)");
    }
    float* out = values.data() + j * nbx;
    for (std::size_t i = 0; i < nbx; ++i) reader.read_item(out[i]);
    reader.end_statement();
  }
}

void QUOR_REAL_2D::read_data_real_2d(const HEADER_QUOR_ARRAY* window,
                                     std::optional<bool> reallocate) {
  const std::int32_t entry_code = type_code;
  type_code = type_code_real_2d;
  const std::string extension = file_extension(filename);
  if (window != nullptr) {
    throw Error(std::string(trim_trailing_blanks(filename)) +
                ": reading a window of an array file is not available yet");
  }
  if (extension == ".tif" && converted_raster() == nullptr) {
    std::unique_ptr<ConvertedRaster> raster = convert_geotiff_to_float_grid(clean_text(filename));
    raster->source = filename;
    hold_converted_raster(std::move(raster));
  }

  const std::string path = data_file_name();
  const auto nx = static_cast<std::size_t>(std::max(nbx, 0));
  const auto ny = static_cast<std::size_t>(std::max(nby, 0));
  const bool text = extension == ".asc" || entry_code == 0;
  if (text) {
    // Every number takes at least one character: a grid larger than the
    // file is refused before its values are made.
    const std::uint64_t held = BinaryFile(path, BinaryFile::Mode::read).size();
    if (nx != 0 && ny > held / nx) {
      throw FileContentError(path, 0,
                             "holds " + std::to_string(held) + " bytes, too few for " +
                                 std::to_string(nx) + " x " + std::to_string(ny) + " values");
    }
  } else {
    require_raw_bytes(path);
  }
  prepare_values_for_read(reallocate);
  try {
    if (extension == ".asc") {
      read_text_rows(path, 6, values.span(), nx, ny);
    } else {
      const bool top_first = extension == ".flt" || extension == ".tif";
      if (entry_code == 0) {
        read_text_rows(path, 0, values.span(), nx, ny);
        if (top_first) reverse_rows(values.span(), nx, ny);
      } else if (top_first) {
        read_float_grid_values(path, values.span(), nx, ny);
      } else {
        read_raw_stream();
      }
    }
  } catch (...) {
    values.zero();  // never what a failed read left
    throw;
  }
  release_converted_raster();
}

void QUOR_REAL_2D::write_part_real_2d(const QUOR_REAL_2D& window) {
  const std::string path(trim_trailing_blanks(filename));
  const HEADER_QUOR_ARRAY mine = get_header_array();
  const HEADER_QUOR_ARRAY theirs = window.get_header_with_blocks_array();
  // Cells of this grid under the window, and cells of the window over it.
  const INCLUDED_AREA here = theirs.get_included_area_header(mine);
  const INCLUDED_AREA there = mine.get_included_area_header(theirs);
  const std::int32_t columns =
      std::min(here.last_i - here.first_i, there.last_i - there.first_i) + 1;
  const std::int32_t rows = std::min(here.last_j - here.first_j, there.last_j - there.first_j) + 1;
  BinaryFile file(path, file_exists(path) ? BinaryFile::Mode::update : BinaryFile::Mode::create);
  if (columns > 0 && window.values.allocated() && window.values.size() == window.cell_count()) {
    for (std::int32_t r = 0; r < rows; ++r) {
      const std::int32_t j = here.first_j + r;
      const float* source = &window.value(there.first_i, there.first_j + r);
      const std::uint64_t at =
          static_cast<std::uint64_t>(ij_to_quad_index(here.first_i, j, nbx) - 1);
      file.write_bytes_at(at, source, static_cast<std::size_t>(columns) * sizeof(float));
    }
  }
  file.close();
}

void QUOR_REAL_2D::write_data_real_2d() {
  const std::string extension = file_extension(filename);
  const std::string path(trim_trailing_blanks(filename));
  if (extension == ".asc") {
    throw Error(path + ": writing an ESRI ASCII grid is not available yet");
  }
  if (extension == ".hdr") {
    throw Error(path + ": writing a grid as text with header lines is not available yet");
  }
  if (extension == ".tif") {
    throw Error(path + ": writing a GeoTIFF is not available yet");
  }
  if (extension == ".flt") {
    write_float_grid_values(path, values.span(), static_cast<std::size_t>(std::max(nbx, 0)),
                            static_cast<std::size_t>(std::max(nby, 0)));
    return;
  }
  write_raw_stream();
}

}  // namespace vorozo
