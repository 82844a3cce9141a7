// Pictures of real arrays: the PPM's bytes, netpbm and ImageMagick reading
// it, world files, and georeferenced pictures checked with gdalinfo; names
// that a shell or the image tool would read as something else.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/arrays_support.hpp"
#include "arrays/real_data_files.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::unit_grid;

// Collects the bare names of the folder's direct entries, subfolders included. The set is sorted,
// so tests can compare it with an exact list whatever order the iterator gives. The iterator
// throws if the folder does not exist.
std::set<std::string> files_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

// A 3 x 2 array of cells with distinct values and one null value (0).
void three_by_two(QUOR_REAL_2D& a) {
  a.init_real_2d(unit_grid(3, 2));
  const float v[] = {1, 2, 0, 4, 5, 6};
  // The tests read cells back through value(i, j), so they do not rely on how values is laid out.
  for (std::size_t k = 0; k < 6; ++k) a.values[k] = v[k];
}

// googletest builds a new fixture for each test, so every test starts with its own folder and
// console.
class Pictures : public ::testing::Test {
 protected:
  test::TempDir dir;
  RecordingConsole quiet;
  // Built from quiet, so it must be declared after it: members are destroyed in reverse order, and
  // scope ends while quiet still exists.
  ScopedConsole scope{quiet};
};

TEST_F(Pictures, PpmBytes) {
  QUOR_REAL_2D zeros;
  zeros.init_real_2d(unit_grid(3, 2));
  zeros.write_ppm_real_2d(dir / "white");
  // An array whose values were never set is all null value, hence white: 3 x 2 pixels of 3 bytes
  // give 18 bytes of 0xff.
  EXPECT_EQ(test::read_file(dir / "white.ppm"), "P6\n3\t2\n255\n" + std::string(18, '\xff'));

  // Scale 4: uniform 4 x 4 blocks, cell (1, 1) at the bottom left, row nby
  // at the top, the null-value cell white.
  QUOR_REAL_2D a;
  three_by_two(a);
  a.write_ppm_real_2d(dir / "blocks", 4);
  const std::string bytes = test::read_file(dir / "blocks.ppm");
  const std::string header = "P6\n12\t8\n255\n";
  // Must stop the test on failure, because the loop below indexes bytes by position and a short
  // file would be read past its end.
  ASSERT_EQ(bytes.size(), header.size() + 12 * 8 * 3);
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 12; ++x) {
      const int i = x / 4 + 1;
      // Picture rows run down while j runs up: y 0 to 3 gives j = 2, y 4 to 7 gives j = 1.
      const int j = 2 - y / 4;
      const Rgb8 c =
          a.value(i, j) == 0.0f ? Rgb8{255, 255, 255} : a.palette.get_colour_palette(a.value(i, j));
      // Three bytes a pixel, rows of 12: pixel (5, 1) starts 17 * 3 = 51 bytes after the header.
      const std::size_t at = header.size() + (static_cast<std::size_t>(y) * 12 + x) * 3;
      // The casts are needed because char may be signed and braces refuse narrowing. The outer
      // parentheses keep the commas from splitting the macro's arguments.
      ASSERT_EQ(
          (Rgb8{std::uint8_t(bytes[at]), std::uint8_t(bytes[at + 1]), std::uint8_t(bytes[at + 2])}),
          c)
          << "pixel " << x << ", " << y;
    }
  }
  // Without different colours in the two rows, a picture written upside down could pass the loop
  // above.
  EXPECT_NE(a.palette.get_colour_palette(a.value(1, 1)),
            a.palette.get_colour_palette(a.value(1, 2)));

  // A picture of many megabytes goes out in bands: every pixel still in
  // its place.
  QUOR_REAL_2D big;
  big.init_real_2d(unit_grid(900, 700));
  // Neighbouring cells get far apart values (0, 828, 643, ...), so a shifted band shows up as
  // wrong colours. Every 1013th cell is 0 and must be white.
  for (std::size_t k = 0; k < big.values.size(); ++k) big.values[k] = float((k * 7919) % 1013);
  big.write_ppm_real_2d(dir / "big", 3);
  const std::string picture = test::read_file(dir / "big.ppm");
  const std::string big_header = "P6\n2700\t2100\n255\n";
  ASSERT_EQ(picture.size(), big_header.size() + 2700 * 2100 * 3);
  // Mismatches are counted and checked once, instead of one assertion for each of the 5.67 million
  // pixels.
  std::size_t wrong = 0;
  for (int y = 0; y < 2100; ++y) {
    for (int x = 0; x < 2700; ++x) {
      const int i = x / 3 + 1;
      const int j = 700 - y / 3;
      const Rgb8 c = big.value(i, j) == 0.0f ? Rgb8{255, 255, 255}
                                             : big.palette.get_colour_palette(big.value(i, j));
      const std::size_t at = big_header.size() + (static_cast<std::size_t>(y) * 2700 + x) * 3;
      wrong += Rgb8{std::uint8_t(picture[at]), std::uint8_t(picture[at + 1]),
                    std::uint8_t(picture[at + 2])} != c;
    }
  }
  EXPECT_EQ(wrong, 0u);

  // One pixel a cell over scattered null, NaN and infinite values: each the
  // colour of its value, or white where the mask leaves it out.
  QUOR_REAL_2D odd;
  odd.init_real_2d(unit_grid(1500, 700));
  std::mt19937 random(3);
  std::uniform_real_distribution<float> height(-20.0F, 400.0F);
  for (float& v : odd.values) {
    // Of 40 draws, 0 to 3 give the null value, 4 gives NaN, 5 gives infinity or -1e30, and the
    // rest keep a height from -20 to 400.
    const unsigned r = random() % 40;
    v = r < 4 ? 0.0F : height(random);
    if (r == 4) v = std::numeric_limits<float>::quiet_NaN();
    if (r == 5) v = random() % 2 ? std::numeric_limits<float>::infinity() : -1e30F;
  }
  odd.write_ppm_real_2d(dir / "odd");
  const std::string odd_picture = test::read_file(dir / "odd.ppm");
  const std::string odd_header = "P6\n1500\t700\n255\n";
  ASSERT_EQ(odd_picture.size(), odd_header.size() + 1500 * 700 * 3);
  // The loop dereferences the mask, so the test stops here if the array has none after writing.
  ASSERT_TRUE(odd.mask.has_value());
  wrong = 0;
  for (int y = 0; y < 700; ++y) {
    for (int x = 0; x < 1500; ++x) {
      const int i = x + 1;
      const int j = 700 - y;
      // The mask decides, not a comparison with 0 as above: NaN never equals 0, so that test would
      // miss it.
      const Rgb8 c = odd.mask->selected(i, j) ? odd.palette.get_colour_palette(odd.value(i, j))
                                              : Rgb8{255, 255, 255};
      const std::size_t at = odd_header.size() + (static_cast<std::size_t>(y) * 1500 + x) * 3;
      wrong += Rgb8{std::uint8_t(odd_picture[at]), std::uint8_t(odd_picture[at + 1]),
                    std::uint8_t(odd_picture[at + 2])} != c;
    }
  }
  EXPECT_EQ(wrong, 0u);

  // The array's own name, extended: "dem.bin" gives "dem.bin.ppm".
  QUOR_REAL_2D named;
  named.init_real_2d(unit_grid(30, 20));
  named.filename = dir / "dem.bin";
  // With no name given, the picture is named after filename. The 14 characters compared are the
  // whole header for 30 * 4 by 20 * 4 pixels.
  named.write_ppm_real_2d(std::nullopt, 4);
  EXPECT_EQ(test::read_file(dir / "dem.bin.ppm").substr(0, 14), "P6\n120\t80\n255\n");
}

TEST_F(Pictures, NetpbmAndImageMagickReadThePpm) {
  QUOR_REAL_2D a;
  a.init_real_2d(unit_grid(30, 20));
  for (std::size_t k = 0; k < a.values.size(); ++k) a.values[k] = float(k % 37);
  a.write_ppm_real_2d(dir / "terrain", 4);
  const ProgramResult info = test::run_tool({"pamfile", dir / "terrain.ppm"}, "netpbm");
  EXPECT_NE(info.output.find("PPM raw, 120 by 80  maxval 255"), std::string::npos) << info.output;

  a.write_png_real_2d(dir / "terrain", 4);
  // Writing the PNG removes the PPM of the same base name, so it has to be written again before
  // the two can be compared.
  EXPECT_FALSE(test::exists(dir / "terrain.ppm"));
  a.write_ppm_real_2d(dir / "terrain", 4);
  // The AE metric counts differing pixels, and null: discards the difference image.
  const ProgramResult diff = test::run_tool(
      {"compare", "-metric", "AE", dir / "terrain.ppm", dir / "terrain.png", "null:"},
      "imagemagick");
  EXPECT_EQ(diff.output, "0") << "pixels that differ between the PPM and the PNG";
}

TEST_F(Pictures, WorldFileAndGeoTiff) {
  QUOR_REAL_2D a;
  HEADER_QUOR_GENERIC h = unit_grid(8, 10);
  h.dx = h.dy = 2.0;
  h.origx = 100.0;
  h.origy = 50.0;
  a.init_real_2d(h);
  // Values start at 1, so no cell holds the null value 0.
  for (std::size_t k = 0; k < a.values.size(); ++k) a.values[k] = float(k + 1);
  a.write_image_georef_real_2d("tif", dir / "map", 4, true);

  // A pixel is 2.0 / 4 = 0.5 wide. The last two lines are the centre of the top left pixel: 100 +
  // 0.25, and 50 + 10 * 2 - 0.25 = 69.75.
  EXPECT_EQ(test::read_file(dir / "map.tfw"), "0.50000\n0\n0\n-0.50000\n100.25000\n69.75000\n");
  EXPECT_EQ(test::read_file(dir / "map.prj"), lambert72_projection_text);
  // The exact set also proves that no PPM or temporary file is left behind.
  EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"map.tif", "map.tfw", "map.prj"}));

  const ProgramResult info = test::run_tool({"gdalinfo", dir / "map.tif"}, "gdal-bin");
  const std::string& out = info.output;
  EXPECT_NE(out.find("ID[\"EPSG\",31370]"), std::string::npos) << out;
  EXPECT_NE(out.find("COMPRESSION=LZW"), std::string::npos) << out;
  EXPECT_NE(out.find("Size is 32, 40"), std::string::npos) << out;
  // The corner and pixel of the world file: centre 100.25 less half a pixel.
  EXPECT_TRUE(std::regex_search(out, std::regex(R"(Origin = \(100\.0+,70\.0+\))"))) << out;
  EXPECT_TRUE(std::regex_search(out, std::regex(R"(Pixel Size = \(0\.50+,-0\.50+\))"))) << out;
}

TEST_F(Pictures, NamesAreFileNamesOnly) {
  QUOR_REAL_2D a;
  three_by_two(a);
  // The names below are relative, so they must resolve inside the temporary folder, where files_in
  // also looks for strays.
  const test::WorkingDirectory here(dir.path());
  struct Case {
    std::string name;
    std::string format;
    bool georeference;
    std::string magic;
  };
  // Each name holds something another reader would act on: a quote, a command substitution, a
  // command separator, an ImageMagick format prefix or a leading dash. The magic is the start of
  // the file's content, which shows the format really written.
  const std::vector<Case> cases{
      {"quote\"d", "png", false, "\x89PNG"},
      {"$(touch ran-1)", "png", true, "\x89PNG"},
      {"a;touch ran-2", "jpg", true, "\xff\xd8\xff"},
      {"gif:x", "png", true, "\x89PNG"},
      {"gif:y", "tif", false, "II*"},
      {"-dash", "gif", true, "GIF8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + "." + c.format);
    a.write_image_georef_real_2d(c.format, c.name, 2, c.georeference);
    const std::string picture = c.name + "." + c.format;
    ASSERT_TRUE(test::exists(picture));
    EXPECT_EQ(test::read_file(picture).substr(0, c.magic.size()), c.magic);
    EXPECT_FALSE(test::exists(c.name + ".ppm"));
  }
  a.write_png_real_2d("png:z");
  EXPECT_EQ(test::read_file("png:z.png").substr(0, 4), "\x89PNG");
  const std::set<std::string> left = files_in(dir.path());
  EXPECT_EQ(left.count("ran-1") + left.count("ran-2"), 0u);
  // These are the names that would appear if the part before the colon were taken as a format
  // prefix.
  EXPECT_EQ(left.count("x.png") + left.count("y.tif") + left.count("z.png"), 0u);
  for (const std::string& f : left) {
    EXPECT_EQ(f.find("_tmp"), std::string::npos) << f;
    EXPECT_EQ(f.find(".aux.xml"), std::string::npos) << f;
  }
}

TEST_F(Pictures, FailuresKeepWhatWasMade) {
  QUOR_REAL_2D a;
  three_by_two(a);
  // Refused before any file is written.
  EXPECT_THROW(a.write_png_real_2d(dir / "s", 0), ArgumentError);
  EXPECT_THROW(a.write_image_georef_real_2d("bmp", dir / "b", 1, true), ArgumentError);
  EXPECT_THROW(a.write_image_georef_real_2d("p/g", dir / "b", 1, false), ArgumentError);
  // Has to come before the folder below is made, as files_in lists folders too.
  EXPECT_TRUE(files_in(dir.path()).empty());

  // The image tool cannot write a picture where a folder is.
  std::filesystem::create_directory(dir / "busy.png");
  // Caught by hand rather than with EXPECT_THROW, so that the message can be checked for the file
  // and the tool's status.
  try {
    a.write_png_real_2d(dir / "busy");
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("busy.png"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("exit status"), std::string::npos) << e.what();
  }
  // The PPM is written before the conversion and survives its failure.
  EXPECT_TRUE(test::exists(dir / "busy.ppm"));

  // A raster tool that fails: the picture and the PPM stay, its temporary
  // copy goes.
  const test::TempDir tools;
  test::write_file(tools / "gdal_translate", "#!/bin/sh\necho no room left >&2\nexit 3\n");
  // The script can only be run once it has execute permission.
  std::filesystem::permissions(tools / "gdal_translate", std::filesystem::perms::owner_all);
  {
    // Limited to this block, so that the failing gdal_translate is used for this one call.
    const test::ProgramPath path(tools.path());
    try {
      a.write_image_georef_real_2d("png", dir / "ref", 1, true);
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      // What the tool printed on its error output must reach the exception's message.
      EXPECT_NE(std::string(e.what()).find("no room left"), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(test::exists(dir / "ref.png"));
  EXPECT_TRUE(test::exists(dir / "ref.ppm"));
  EXPECT_TRUE(test::exists(dir / "ref.pgw"));
  for (const std::string& f : files_in(dir.path())) EXPECT_EQ(f.find("_tmp"), std::string::npos);
}

}  // namespace
}  // namespace vorozo
