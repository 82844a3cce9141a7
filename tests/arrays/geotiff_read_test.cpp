// GeoTIFFs read through GDAL: the fixtures of tests/data/arrays/geotiff
// (as GDAL writes them: plain, compressed, tiled, without georeferencing,
// south up) against the values GDAL's own tool gives, and malformed ones
// refused naming the file within bounded memory. Every file is a seed of
// arrays_geotiff_fuzz.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "support/bounded_memory.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

std::string geotiff_fixture(const std::string& name) {
  return std::string(VOROZO_TEST_DATA) + "/geotiff/" + name;
}

// The file's band 1 as 4-byte reals from gdal_translate, bottom row first
// (a south-up file, and one in pixel coordinates, store it first).
std::vector<float> gdal_bottom_first(const test::TempDir& dir, const std::string& tif,
                                     std::int32_t nx, std::int32_t ny, bool south_up) {
  test::run_tool({"gdal_translate", "-q", "-of", "ENVI", "-ot", "Float32", tif, dir / "v.raw"},
                 "gdal-bin");
  const std::string bytes = test::read_file(dir / "v.raw");
  std::vector<float> top_first(bytes.size() / 4);
  std::memcpy(top_first.data(), bytes.data(), top_first.size() * 4);
  if (south_up) return top_first;
  std::vector<float> out;
  for (std::int32_t j = ny - 1; j >= 0; --j) {
    out.insert(out.end(), top_first.begin() + j * nx, top_first.begin() + (j + 1) * nx);
  }
  return out;
}

TEST(GeoTiffRead, FixturesReadAsGdalReadsThem) {
  struct Case {
    const char* file;
    std::int32_t nx, ny;
    double dx, origx, origy;
    bool south_up = false;
  };
  const Case cases[] = {
      {"plain.tif", 4, 3, 2.0, 100.0, 200.0},
      {"lzw_int16.tif", 4, 3, 2.0, 100.0, 200.0},
      {"tiled_deflate.tif", 4, 3, 2.0, 100.0, 200.0},
      {"byte_packbits.tif", 4, 3, 2.0, 100.0, 200.0},
      // Pixel coordinates, as GDAL gives them without a geotransform.
      {"no_georef.tif", 3, 2, 1.0, 0.0, 0.0, true},
      {"south_up.tif", 3, 2, 1.0, 10.0, 20.0, true},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    QUOR_REAL_2D a;
    a.read_file_array(geotiff_fixture(c.file));
    EXPECT_EQ(a.nbx, c.nx);
    EXPECT_EQ(a.nby, c.ny);
    EXPECT_EQ(a.dx, c.dx);
    EXPECT_EQ(a.dy, c.dx);
    EXPECT_EQ(a.origx, c.origx);
    EXPECT_EQ(a.origy, c.origy);
    const std::vector<float> want =
        gdal_bottom_first(dir, geotiff_fixture(c.file), c.nx, c.ny, c.south_up);
    EXPECT_EQ(std::vector<float>(a.values.begin(), a.values.end()), want);
  }
}

TEST(GeoTiffRead, MalformedFilesAreRefusedNamingThem) {
  const std::string plain = test::read_file(geotiff_fixture("plain.tif"));
  // plain.tif: a little-endian header, the directory at byte 8 (entry k at
  // 10 + 12 k: width, height, ..., strip offset at 70), one strip of 48
  // bytes at byte 260.
  const auto entry = [&](std::size_t at, std::uint16_t tag, std::uint32_t value) {
    std::string bytes = plain;
    const std::uint16_t type = 4;  // LONG
    const std::uint32_t count = 1;
    std::memcpy(bytes.data() + at, &tag, 2);
    std::memcpy(bytes.data() + at + 2, &type, 2);
    std::memcpy(bytes.data() + at + 4, &count, 4);
    std::memcpy(bytes.data() + at + 8, &value, 4);
    return bytes;
  };
  std::string many_samples = entry(10, 256, 19203);
  const std::uint16_t samples[] = {277, 3, 1, 0, 65535, 0};
  std::memcpy(many_samples.data() + 82, samples, sizeof samples);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"cut inside the header", plain.substr(0, 6)},
      {"values cut short", plain.substr(0, 280)},
      {"strip beyond the file", entry(70, 273, 100000)},
      {"width of 2147483647 over one strip", entry(10, 256, 0x7FFFFFFF)},
      {"ten billion cells in 308 bytes",
       entry(10, 256, 100000).substr(0, 22) + entry(22, 257, 100000).substr(22)},
      // Blocks of 19203 x 3 pixels of 65535 samples each: 15 GB that GDAL
      // sets aside for one block (found by the fuzz target).
      {"65535 samples a pixel over 19203 columns", many_samples},
      // A model transformation of pixel height 0 (found by the fuzz target).
      {"pixel height of zero", test::read_file(geotiff_fixture("malformed/zero_pixel_height.tif"))},
  };
  test::TempDir dir;
  const std::string path = dir / "bad.tif";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(path, c.bytes);
    test::expect_seed("arrays_geotiff_fuzz", c.name, c.bytes);
    try {
      QUOR_REAL_2D a;
      a.read_file_array(path);
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_EQ(e.file(), path) << e.what();
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), path) << e.what();
    }
    EXPECT_REFUSED_WITHIN(test::kMalformedReadBytes, {
      QUOR_REAL_2D a;
      a.read_file_array(path);
    });
  }
}

}  // namespace
}  // namespace vorozo
