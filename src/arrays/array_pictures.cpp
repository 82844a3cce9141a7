// Pictures of a QUOR_REAL_2D: a binary PPM written here, other formats made
// from it by the image tool, and georeferenced pictures finished by
// gdal_translate. Names are extended, never cut: dem.bin gives dem.bin.ppm.
//
// Unlike a plain sequence of commands, each tool's exit status and output
// file are checked: the PPM goes only once the picture exists, the raster
// tool's copy replaces the picture only when it is complete, and a failure
// is an IoError that quotes the tool and keeps what was made.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/real_data_files.hpp"
#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/number_text.hpp"
#include "core/path.hpp"
#include "core/process.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"

namespace vorozo {

namespace {

// A picture format of the georeferenced writer: the extension, the image
// tool's name of the format, the world file's extension and gdal_translate's
// options.
struct PictureFormat {
  std::string_view extension;
  std::string_view image_tool_format;
  std::string_view world_extension;
  std::array<std::string_view, 4> raster_options;  // "" past the last one
};

constexpr std::array<PictureFormat, 4> georeferenced_formats{{
    {"jpg", "jpeg", "jgw", {"-of", "JPEG"}},
    {"tif", "tiff", "tfw", {"-of", "GTiff", "-co", "COMPRESS=LZW"}},
    {"png", "png", "pgw", {"-of", "PNG"}},
    {"gif", "gif", "gfw", {"-of", "GIF"}},
}};

const PictureFormat* georeferenced_format(std::string_view extension) {
  for (const PictureFormat& f : georeferenced_formats) {
    if (f.extension == extension) return &f;
  }
  return nullptr;
}

void require_scale(std::int32_t scale, const char* operation) {
  if (scale < 1) {
    throw ArgumentError(std::string(operation) + ": a scale of " + std::to_string(scale) +
                        " pixels per cell; it must be at least 1");
  }
}

// A picture format not among the georeferenced ones goes to the image tool
// as a word of letters and digits only: it becomes part of a file name and
// the tool's format prefix.
void require_format_word(std::string_view format) {
  const bool word = !format.empty() && std::all_of(format.begin(), format.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
  if (!word) {
    throw ArgumentError("write_image_georef_real_2d: \"" + std::string(format) +
                        "\" is not a picture format (letters and digits, such as \"png\")");
  }
}

std::string picture_stem(std::optional<std::string_view> name, const std::string& filename) {
  return clean_text(name ? *name : std::string_view(filename));
}

// Runs the image tool on the PPM to make picture, in format (the tool's
// name of it, or "" to let the extension decide).
void convert_ppm(const std::string& ppm, const std::string& picture, std::string_view format) {
  const std::string tool = image_tool_program();
  if (tool.empty()) {
    throw IoError(picture,
                  "making this picture needs ImageMagick (magick or convert), which was not "
                  "found; the PPM is kept as " +
                      ppm);
  }
  const ProgramResult run =
      run_program({tool, image_tool_operand(ppm, "ppm"), image_tool_operand(picture, format)});
  if (!run.succeeded() || !file_exists(picture)) {
    throw IoError(picture, "the image tool " + tool + " could not write the picture" +
                               program_failure_text(run) + "; the PPM is kept as " + ppm);
  }
}

std::string world_number(double value) {
  return std::string(trim_blanks(double_to_text(value, 5)));
}

// Copies picture through gdal_translate with the Lambert 72 reference (read
// from the world file beside it), under a unique name beside it that
// replaces it only once complete.
void georeference_picture(const std::string& picture, const PictureFormat& format,
                          const std::string& ppm) {
  if (find_program("gdal_translate").empty()) {
    throw IoError(picture,
                  "georeferencing needs gdal_translate, which was not found; the PPM is "
                  "kept as " +
                      ppm);
  }
  std::string folder = file_directory(picture);
  if (folder.empty()) folder = ".";
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string temporary = create_unique_file(folder, file_name_part(picture) + "_tmp",
                                                   "." + std::string(format.extension));
  // GDAL keeps the reference of a PNG, JPEG or GIF in a side file; the world
  // file and the projection file beside the picture carry it instead.
  const std::string side_file = temporary + ".aux.xml";

  std::vector<std::string> args{"gdal_translate", "-a_srs",
                                "epsg:" + integer_to_text(geotiff_epsg_code)};
  for (const std::string_view option : format.raster_options) {
    if (!option.empty()) args.emplace_back(option);
  }
  args.push_back(program_operand(picture));
  args.push_back(program_operand(temporary));
  const ProgramResult run = run_program(args);
  std::error_code size_unknown;
  if (!run.succeeded() || std::filesystem::file_size(native_path(temporary), size_unknown) == 0 ||
      size_unknown) {
    delete_files({temporary, side_file});
    throw IoError(picture, "gdal_translate could not georeference the picture" +
                               program_failure_text(run) + "; the PPM is kept as " + ppm);
  }
  std::error_code failed;
  std::filesystem::rename(native_path(temporary), native_path(picture), failed);
  delete_file(side_file);
  if (failed) {
    throw IoError(picture, "the georeferenced copy " + temporary +
                               " cannot take its name: " + failed.message());
  }
}

}  // namespace

void QUOR_REAL_2D::write_ppm_real_2d(std::optional<std::string_view> name, std::int32_t scale) {
  require_scale(scale, "write_ppm_real_2d");
  const std::string path = picture_stem(name, filename) + ".ppm";
  const std::int64_t s = scale;
  const std::int64_t nx = std::max(nbx, 0);
  const std::int64_t ny = std::max(nby, 0);
  const std::int64_t width = s * nx;
  const std::int64_t height = s * ny;
  if (width > std::numeric_limits<std::int32_t>::max() ||
      height > std::numeric_limits<std::int32_t>::max()) {
    throw ArgumentError(path + ": a picture of " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels is too large");
  }
  update_palette_real_2d(0.0f);

  const std::string header =
      "P6\n" + std::to_string(width) + "\t" + std::to_string(height) + "\n255\n";
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
  const SharedExtents shared =
      mask ? shared_extents(*mask, nbx, nby, values.size()) : SharedExtents{};
  const PaletteColours colours(palette);
  const std::int32_t rows = shared.ny;
  const std::int32_t columns = shared.nx;
  const std::size_t block = static_cast<std::size_t>(scale);
  const std::size_t block_bytes = block * row_bytes;  // the pixels of one grid row

  // Grid rows go out top first (row nby is the top of the picture), a band
  // of a few megabytes at a time, painted in parallel and then written: the
  // one band-sized buffer is touched afresh only once, where a
  // picture-sized one would cost a page fault every few kilobytes.
  const auto band = static_cast<std::int32_t>(
      std::clamp<std::size_t>((std::size_t{4} << 20) / std::max<std::size_t>(block_bytes, 1), 1,
                              static_cast<std::size_t>(std::max(ny, std::int64_t{1}))));
  const auto pixels =
      std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(band) * block_bytes);
  const bool parallel = std::int64_t{band} * columns * s * s >= 1 << 18;

  BinaryFile file(path, BinaryFile::Mode::create);
  file.write_bytes(header.data(), header.size());
  for (auto high = static_cast<std::int32_t>(ny); high >= 1; high -= band) {
    const std::int32_t low = std::max(high - band + 1, 1);
#pragma omp parallel for schedule(static) if (parallel)
    for (std::int32_t j = high; j >= low; --j) {
      std::uint8_t* top = pixels.get() + static_cast<std::size_t>(high - j) * block_bytes;
      if (j > rows) {
        std::memset(top, 255, block_bytes);  // white where no cell paints
        continue;
      }
      const float* row = &values[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nbx)];
      const std::uint8_t* marks = &mask->at(1, j);
      const std::size_t painted = static_cast<std::size_t>(columns) * block * 3;
      std::memset(top + painted, 255, row_bytes - painted);
      colours.paint_row(row, marks, static_cast<std::size_t>(columns), top);
      if (block > 1) {
        // Each cell's pixel widened to its block, the last cell first: a
        // cell's pixels start at or after the place of its one.
        for (std::size_t i = static_cast<std::size_t>(columns); i-- > 0;) {
          const std::uint8_t c[3] = {top[3 * i], top[3 * i + 1], top[3 * i + 2]};
          std::uint8_t* p = top + i * block * 3;
          for (std::size_t b = 0; b < block; ++b, p += 3) std::memcpy(p, c, 3);
        }
      }
      // The block's first pixel row is done; the others copy it.
      for (std::size_t r = 1; r < block; ++r) std::memcpy(top + r * row_bytes, top, row_bytes);
    }
    file.write_bytes(pixels.get(), static_cast<std::size_t>(high - low + 1) * block_bytes);
  }
  file.close();
}

void QUOR_REAL_2D::write_png_real_2d(std::optional<std::string_view> name, std::int32_t scale) {
  require_scale(scale, "write_png_real_2d");
  const std::string stem = picture_stem(name, filename);
  write_ppm_real_2d(stem, scale);
  const std::string ppm = stem + ".ppm";
  convert_ppm(ppm, stem + ".png", "png");
  delete_file(ppm);
}

void QUOR_REAL_2D::write_image_georef_real_2d(std::string_view format,
                                              std::optional<std::string_view> name,
                                              std::int32_t scale, bool georeference) {
  require_scale(scale, "write_image_georef_real_2d");
  const PictureFormat* known = georeferenced_format(format);
  if (georeference && known == nullptr) {
    throw ArgumentError(
        "write_image_georef_real_2d: a georeferenced picture is \"jpg\", "
        "\"tif\", \"png\" or \"gif\", not \"" +
        std::string(format) + "\"");
  }
  if (known == nullptr) require_format_word(format);
  const std::string stem = picture_stem(name, filename);
  const std::string picture = stem + "." + std::string(format);
  const std::string ppm = stem + ".ppm";
  write_ppm_real_2d(stem, scale);
  convert_ppm(ppm, picture, known != nullptr ? known->image_tool_format : format);

  if (georeference) {
    const double px = dx / scale;
    const double py = dy / scale;
    const std::string world = world_number(px) + "\n0\n0\n" + world_number(-py) + "\n" +
                              world_number(origx + translx + px / 2) + "\n" +
                              world_number(origy + transly + nby * dy - py / 2) + "\n";
    write_text_file(stem + "." + std::string(known->world_extension), world);
    write_text_file(stem + ".prj", lambert72_projection_text);
    georeference_picture(picture, *known, ppm);
  }
  delete_file(ppm);
}

}  // namespace vorozo
