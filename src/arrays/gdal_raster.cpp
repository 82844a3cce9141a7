#include "arrays/gdal_raster.hpp"

#include <cpl_error.h>
#include <gdal.h>

#include <cmath>
#include <mutex>

#include "core/binary_file.hpp"
#include "core/error.hpp"

namespace vorozo {

namespace {

// GDAL's messages go to the Error raised, not to standard error.
class QuietGdal {
 public:
  QuietGdal() {
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
  }
  ~QuietGdal() { CPLPopErrorHandler(); }
  QuietGdal(const QuietGdal&) = delete;
  QuietGdal& operator=(const QuietGdal&) = delete;

  static std::string reason() {
    const char* said = CPLGetLastErrorMsg();
    return said != nullptr && *said != '\0' ? std::string(": ") + said : std::string();
  }
};

void register_drivers() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

}  // namespace

GdalRaster::GdalRaster(std::string path) : path_(std::move(path)) {
  register_drivers();
  const QuietGdal quiet;
  dataset_ = GDALOpen(path_.c_str(), GA_ReadOnly);
  if (dataset_ == nullptr)
    throw IoError(path_, "GDAL cannot read it as a raster" + QuietGdal::reason());
  if (GDALGetRasterCount(dataset_) < 1) {
    GDALClose(dataset_);
    dataset_ = nullptr;
    throw IoError(path_, "the raster holds no band");
  }
  double t[6] = {0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  // Without a geotransform GDAL gives pixel coordinates, as it does here.
  if (GDALGetGeoTransform(dataset_, t) != CE_None) {
    t[0] = 0.0;
    t[1] = 1.0;
    t[3] = 0.0;
    t[5] = 1.0;
  }
  // The origin and the pixel sizes place every cell: none may be infinite
  // or NaN (GDAL stores what it was given).
  for (const int k : {0, 1, 3, 5}) {
    if (!std::isfinite(t[k])) {
      GDALClose(dataset_);
      dataset_ = nullptr;
      require_finite(path_, 0, k == 0 || k == 3 ? "the raster's origin" : "the raster's pixel size",
                     t[k]);
    }
  }
  grid_.ncols = GDALGetRasterXSize(dataset_);
  grid_.nrows = GDALGetRasterYSize(dataset_);
  grid_.dx = std::fabs(t[1]);
  grid_.dy = std::fabs(t[5]);
  grid_.x_corner = t[1] >= 0.0 ? t[0] : t[0] + grid_.ncols * t[1];
  // North up (the usual case) stores the top row first.
  south_up_ = t[5] > 0.0;
  grid_.y_corner = south_up_ ? t[3] : t[3] + grid_.nrows * t[5];
  grid_.lsb_first = true;
  // A pixel of no width or height puts every cell on one line, and finite
  // sizes may still carry the far corner past the largest real.
  const char* wrong = t[1] == 0.0 || t[5] == 0.0 ? "gives pixels of size 0"
                      : !std::isfinite(grid_.x_corner) || !std::isfinite(grid_.y_corner)
                          ? "places its lower-left corner beyond the largest real"
                          : nullptr;
  if (wrong != nullptr) {
    GDALClose(dataset_);
    dataset_ = nullptr;
    throw FileContentError(path_, 0, std::string("the raster ") + wrong);
  }
  // Reading one band of a file whose pixels hold every band's sample makes
  // GDAL set aside a whole block of all of them, whatever window is read: a
  // few hundred bytes can ask for 65535 samples a pixel. Such a block is
  // bounded by the file as its cells are (reals, so no product overflows).
  GDALRasterBandH band = GDALGetRasterBand(dataset_, 1);
  int block_x = 0;
  int block_y = 0;
  GDALGetBlockSize(band, &block_x, &block_y);
  const int bands = GDALGetRasterCount(dataset_);
  const int sample_bytes = GDALGetDataTypeSizeBytes(GDALGetRasterDataType(band));
  const std::uint64_t held = BinaryFile(path_, BinaryFile::Mode::read).size();
  const std::uint64_t most_a_byte = geotiff_cells_per_byte * sizeof(float);
  if (static_cast<double>(block_x) * block_y * bands * sample_bytes >
      static_cast<double>(held) * static_cast<double>(most_a_byte)) {
    GDALClose(dataset_);
    dataset_ = nullptr;
    throw FileContentError(
        path_, 0,
        "the raster's blocks of " + std::to_string(block_x) + " x " + std::to_string(block_y) +
            " pixels of " + std::to_string(bands) + " bands of " + std::to_string(sample_bytes) +
            " bytes are more than its " + std::to_string(held) + " bytes can hold (at most " +
            std::to_string(most_a_byte) + " bytes of values a byte)");
  }
}

GdalRaster::~GdalRaster() {
  if (dataset_ != nullptr) GDALClose(dataset_);
}

void GdalRaster::read_bottom_first(std::int32_t column, std::int32_t row, std::int32_t columns,
                                   std::int32_t rows, float* out, std::size_t stride) const {
  if (columns <= 0 || rows <= 0) return;
  const QuietGdal quiet;
  GDALRasterBandH band = GDALGetRasterBand(dataset_, 1);
  const GSpacing line = static_cast<GSpacing>(stride * sizeof(float));
  // The file's rows in their own order; the bottom one goes to out.
  const int first_row = south_up_ ? row : grid_.nrows - row - rows;
  float* const first = south_up_ ? out : out + static_cast<std::size_t>(rows - 1) * stride;
  const CPLErr done =
      GDALRasterIOEx(band, GF_Read, column, first_row, columns, rows, first, columns, rows,
                     GDT_Float32, sizeof(float), south_up_ ? line : -line, nullptr);
  if (done != CE_None) throw IoError(path_, "GDAL cannot read its values" + QuietGdal::reason());
}

}  // namespace vorozo
