// Pictures as integer colour arrays. The image tool decodes the picture into
// a binary PPM in a temporary folder of its own (a fixed name in the working
// folder would overwrite, then delete, a file of the user's), asked for
// 8-bit samples so that 16-bit pictures give the same colours.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/binary_file.hpp"
#include "core/codes.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/path.hpp"
#include "core/process.hpp"
#include "core/text.hpp"

namespace vorozo {

namespace {

struct PictureName {
  std::string base;
  std::string extension;
};

PictureName picture_name(std::optional<std::string_view> name,
                         std::optional<std::string_view> extension, const std::string& filename) {
  if (!name) return {clean_text(filename), clean_text(extension.value_or(".jpg"))};
  if (extension) return {clean_text(*name), clean_text(*extension)};
  const std::string cleaned = clean_text(*name);
  return {file_without_extension(cleaned), file_extension(cleaned)};
}

// The pixels of a binary PPM that the tool wrote for picture, rows from the
// top, three bytes each.
std::vector<std::uint8_t> read_tool_ppm(const std::string& ppm, const std::string& picture,
                                        std::int32_t& width, std::int32_t& height) {
  BinaryFile file(ppm, BinaryFile::Mode::read);
  const PpmHeader h = read_ppm_header(file);
  const auto refuse = [&](const std::string& what) {
    throw FileContentError(picture, 0, "the image tool's PPM of this picture " + what);
  };
  if (!h.complete || h.magic != "P6") refuse("has no binary PPM header");
  if (h.columns < 1 || h.rows < 1) {
    refuse("gives a size of \"" + h.width + "\" x \"" + h.height + "\" pixels");
  }
  if (h.max_sample != 255) {
    refuse("has samples up to " + h.max_value + "; 8-bit samples (up to 255) are read");
  }
  const std::uint64_t bytes =
      static_cast<std::uint64_t>(h.columns) * static_cast<std::uint64_t>(h.rows) * 3;
  if (file.size() < static_cast<std::uint64_t>(h.length) + bytes) {
    refuse("holds fewer bytes than its " + std::to_string(h.columns) + " x " +
           std::to_string(h.rows) + " pixels");
  }
  width = static_cast<std::int32_t>(h.columns);
  height = static_cast<std::int32_t>(h.rows);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(bytes));
  file.seek(static_cast<std::uint64_t>(h.length));
  file.read_bytes(pixels.data(), pixels.size());
  return pixels;
}

}  // namespace

void QUOR_INTEGER_2D::import_image_integer_2d(std::optional<std::string_view> name,
                                              std::optional<std::string_view> extension,
                                              const HEADER_QUOR_GENERIC* frame) {
  const PictureName n = picture_name(name, extension, filename);
  const std::string picture = n.base + n.extension;

  const std::string tool = image_tool_program();
  if (tool.empty()) {
    throw IoError(picture,
                  "reading a picture needs ImageMagick (magick or convert), which was "
                  "not found");
  }
  const TemporaryDirectory folder("vorozo-picture-");
  const std::string ppm = folder.file("picture.ppm");
  const ProgramResult run = run_program(
      {tool, image_tool_operand(picture), "-depth", "8", image_tool_operand(ppm, "ppm")});
  if (!run.succeeded() || !file_exists(ppm)) {
    throw IoError(picture, "the image tool " + tool + " could not read the picture" +
                               program_failure_text(run));
  }
  std::int32_t width = 0;
  std::int32_t height = 0;
  const std::vector<std::uint8_t> pixels = read_tool_ppm(ppm, picture, width, height);

  nbx = width;
  nby = height;
  allocate_data_integer_2d();
  const std::size_t w = static_cast<std::size_t>(width);
  for (std::int32_t r = 0; r < height; ++r) {
    // The picture's top row is the array's row nby (north up).
    const std::uint8_t* p = pixels.data() + static_cast<std::size_t>(r) * w * 3;
    std::int32_t* row = &values[static_cast<std::size_t>(height - 1 - r) * w];
    for (std::size_t c = 0; c < w; ++c, p += 3) {
      row[c] = static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
    }
  }

  if (frame != nullptr) {
    dx = frame->dx / nbx;
    dy = frame->dy / nby;
    origx = frame->origx;
    origy = frame->origy;
    return;
  }
  origx = origy = 0.0;
  dx = dy = 1.0;
  const std::string upper = to_upper(n.extension);
  const std::string world = n.base + ".jgw";
  if ((upper == ".JPG" || upper == ".JPEG") && file_exists(world)) {
    // Pixel width, two rotation terms, pixel height (negative), then the
    // centre of the top-left pixel.
    double terms[6] = {};
    ftn::ListReader reader = ftn::ListReader::from_file(world);
    for (double& t : terms) {
      if (!reader.read(t) || reader.last_item_null()) {
        throw FileContentError(world, reader.line_number(),
                               "a world file holds six numbers, one a line");
      }
      require_finite(world, reader.line_number(), "a world file's number", t);
    }
    // A cell of no width, or one running west, places nothing.
    if (!(terms[0] > 0.0) || terms[3] == 0.0) {
      throw FileContentError(world, 0,
                             "gives pixels of width " + ftn::format_scientific(terms[0], 0, 6) +
                                 " and height " + ftn::format_scientific(terms[3], 0, 6) +
                                 ": the width must be positive and the height not 0");
    }
    const double x = terms[4] - terms[0] / 2;
    const double y = terms[5] + std::fabs(terms[3]) / 2 - nby * std::fabs(terms[3]);
    if (!std::isfinite(x) || !std::isfinite(y)) {
      throw FileContentError(world, 0, "places the picture's corner beyond the largest real");
    }
    dx = terms[0];
    dy = std::fabs(terms[3]);
    origx = x;
    origy = y;
  }
}

}  // namespace vorozo
