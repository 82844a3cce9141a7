// Pictures made by ImageMagick brought in as integer colour arrays, their
// georeferencing, and what a stand-in image tool gives that is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/arrays_support.hpp"
#include "core/error.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using namespace std::string_literals;

constexpr std::int32_t kRed = 255;
constexpr std::int32_t kBlue = 16711680;

void make_picture(const std::vector<std::string>& args) {
  std::vector<std::string> command{"convert"};
  command.insert(command.end(), args.begin(), args.end());
  test::run_tool(command, "imagemagick");
}

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::int32_t> values_of(const QUOR_INTEGER_2D& a) {
  return {a.values.begin(), a.values.end()};
}

TEST(ImportImage, PicturesMadeByImageMagick) {
  test::TempDir pictures;
  test::TempDir work;
  test::WorkingDirectory cwd(work.path());
  make_picture({"-size", "1x1", "xc:red", "xc:blue", "+append", pictures / "two.png"});
  make_picture({"-size", "1x1", "xc:red", "xc:blue", "+append", "-depth", "16",
                "PNG48:" + pictures / "two16.png"});
  make_picture({"-size", "1x1", "xc:red", "xc:blue", "-append", pictures / "tall.png"});
  test::write_file(pictures / "two.jgw", "0.5\n0\n0\n-0.5\n100.25\n200.75\n");
  const std::vector<std::string> before = folder_entries(pictures.path());

  struct Case {
    const char* name;
    std::string picture;
    std::int32_t nbx, nby;
    std::vector<std::int32_t> values;  // cell (1, 1) first, row by row
  };
  const std::vector<Case> cases{
      {"red then blue", pictures / "two.png", 2, 1, {kRed, kBlue}},
      {"16-bit samples", pictures / "two16.png", 2, 1, {kRed, kBlue}},
      // The top pixel (red) becomes row 2: north up.
      {"one column, two rows", pictures / "tall.png", 1, 2, {kBlue, kRed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QUOR_INTEGER_2D a;
    a.translx = 7;
    a.import_image_integer_2d(c.picture);
    EXPECT_EQ(a.nbx, c.nbx);
    EXPECT_EQ(a.nby, c.nby);
    EXPECT_EQ(values_of(a), c.values);
    // A PNG ignores the world file beside it.
    EXPECT_EQ(a.dx, 1.0);
    EXPECT_EQ(a.dy, 1.0);
    EXPECT_EQ(a.origx, 0.0);
    EXPECT_EQ(a.origy, 0.0);
    EXPECT_EQ(a.translx, 7.0);  // every other field stays
    EXPECT_EQ(a.type_code, 0);
  }
  // Nothing left behind, here or beside the pictures.
  EXPECT_EQ(folder_entries(work.path()), std::vector<std::string>{});
  EXPECT_EQ(folder_entries(pictures.path()), before);
}

TEST(ImportImage, WorldFileOfJpegsFrameAndNames) {
  test::TempDir dir;
  make_picture({"-size", "3x4", "xc:white", dir / "photo.JPG"});
  make_picture({"-size", "3x4", "xc:white", dir / "photo.jpg"});
  test::write_file(dir / "photo.jgw", "0.5\n0\n0\n-0.5\n100.25\n200.75\n");
  HEADER_QUOR_GENERIC frame;
  frame.dx = 6;
  frame.dy = 2;
  frame.origx = -1;
  frame.origy = 3;

  struct Case {
    const char* name;
    std::optional<std::string> picture;
    std::optional<std::string> extension;
    const HEADER_QUOR_GENERIC* frame;
    double dx, dy, origx, origy;
  };
  const std::vector<Case> cases{
      {"photo.JPG with photo.jgw", dir / "photo.JPG", std::nullopt, nullptr, 0.5, 0.5, 100, 199},
      {"base and extension apart", "'" + dir / "photo" + "'", ".JPG", nullptr, 0.5, 0.5, 100, 199},
      {"no name: the array's file and .jpg", std::nullopt, std::nullopt, nullptr, 0.5, 0.5, 100,
       199},
      {"a frame", dir / "photo.JPG", std::nullopt, &frame, 2, 0.5, -1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QUOR_INTEGER_2D a;
    a.filename = dir / "photo";
    a.import_image_integer_2d(c.picture, c.extension, c.frame);
    EXPECT_EQ(a.nbx, 3);
    EXPECT_EQ(a.nby, 4);
    EXPECT_DOUBLE_EQ(a.dx, c.dx);
    EXPECT_DOUBLE_EQ(a.dy, c.dy);
    EXPECT_DOUBLE_EQ(a.origx, c.origx);
    EXPECT_DOUBLE_EQ(a.origy, c.origy);
    EXPECT_EQ(values_of(a), std::vector<std::int32_t>(12, 0xFFFFFF));
  }
  // Short of six numbers, or a size or a place that is not a finite number
  // (a number past the largest real reads as an infinity).
  for (const char* world :
       {"0.5\n0\n0\n", "0.5\n0\n0\n-0.5\n1e400\n200.75\n", "nan\n0\n0\n-0.5\n100.25\n200.75\n",
        "0.5\n0\n0\n-inf\n100.25\n200.75\n"}) {
    SCOPED_TRACE(world);
    test::write_file(dir / "photo.jgw", world);
    QUOR_INTEGER_2D a;
    EXPECT_THROW(a.import_image_integer_2d(dir / "photo.jpg"), FileContentError);
  }
}

// A stand-in image tool that writes the given bytes as its PPM, or fails.
struct StandInTool {
  test::TempDir bin;
  test::ProgramPath path{bin.path()};

  void writes(const std::string& ppm) {
    test::write_file(bin / "tool.ppm", ppm);
    script("out=\"$4\"\ncat '" + bin / "tool.ppm" + "' > \"${out#ppm:}\"\n");
  }
  void fails() { script("echo 'no decoder for this picture' >&2\nexit 3\n"); }

 private:
  void script(const std::string& body) {
    const std::string file = bin / "magick";
    test::write_file(file, "#!/bin/sh\n" + body);
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }
};

TEST(ImportImage, WhatTheToolGivesIsCheckedNamingThePicture) {
  test::TempDir dir;
  const std::string picture = dir / "scan.png";
  test::write_file(picture, "not looked at by the stand-in");
  StandInTool tool;

  // A comment line and other white space in the header.
  const std::string by_hand = "P6\n# written by hand\n2\t1\n255\n\xff\x00\x00\x00\x00\xff"s;
  test::expect_seed("arrays_picture_fuzz", "valid by hand", '\0' + by_hand);
  tool.writes(by_hand);
  QUOR_INTEGER_2D a;
  a.import_image_integer_2d(picture);
  EXPECT_EQ(values_of(a), (std::vector<std::int32_t>{kRed, kBlue}));

  struct Case {
    const char* name;
    std::string ppm;
  };
  const std::vector<Case> cases{
      {"a grey picture", "P5\n2 1\n255\n\x01\x02"},
      {"16-bit samples", "P6\n2 1\n65535\n" + std::string(12, '\x01')},
      {"fewer bytes than the pixels", "P6\n2 1\n255\n\x01\x02\x03\x04\x05"},
      {"a huge size over a short file", "P6\n99999 99999\n255\n\x01\x02\x03"},
      {"no pixel", "P6\n0 1\n255\n"},
      {"a negative width", "P6\n-2 1\n255\n\x01\x02\x03"},
      {"a header cut short", "P6\n2 1\n255"},
      {"text", "hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeds of arrays_picture_fuzz in its PNG form: a first byte 0, the PPM.
    test::expect_seed("arrays_picture_fuzz", c.name, '\0' + c.ppm);
    tool.writes(c.ppm);
    try {
      a.import_image_integer_2d(picture);
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), picture);
    }
  }
  tool.writes("");
  EXPECT_THROW(a.import_image_integer_2d(picture), IoError);

  tool.fails();
  try {
    a.import_image_integer_2d(picture);
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), picture);
    EXPECT_NE(std::string(e.what()).find("no decoder for this picture"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("exit status 3"), std::string::npos);
  }
  EXPECT_EQ(values_of(a), (std::vector<std::int32_t>{kRed, kBlue}));  // untouched
}

// World files beside a JPEG that the stand-in decodes to two pixels: six
// numbers placing cells of a positive size at a finite place, or the
// picture is refused naming the world file. Every row is a seed of
// arrays_picture_fuzz in its JPEG form (a first byte 1, the PPM's length in
// two bytes, the PPM, the world file).
TEST(ImportImage, WorldFilesThatPlaceNoCellAreRefused) {
  test::TempDir dir;
  const std::string picture = dir / "scan.jpg";
  test::write_file(picture, "not looked at by the stand-in");
  const std::string ppm = "P6\n2 1\n255\n\xff\x00\x00\x00\x00\xff"s;
  StandInTool tool;
  tool.writes(ppm);
  struct Case {
    const char* name;
    std::string world;
    bool refused;
  };
  const std::vector<Case> cases{
      {"valid world file", "0.5\n0\n0\n-0.5\n100.25\n200.75\n", false},
      {"world file of south-up rows", "0.5\n0\n0\n0.5\n100.25\n200.75\n", false},
      {"world file short of six numbers", "0.5\n0\n0\n", true},
      {"world file of an infinite height", "0.5\n0\n0\n-inf\n100.25\n200.75\n", true},
      {"world file of a zero pixel width", "0\n0\n0\n-0.5\n100.25\n200.75\n", true},
      {"world file of a negative pixel width", "-0.5\n0\n0\n-0.5\n100.25\n200.75\n", true},
      {"world file of a zero pixel height", "0.5\n0\n0\n0\n100.25\n200.75\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(dir / "scan.jgw", c.world);
    const std::string length{static_cast<char>(ppm.size()), '\0'};
    test::expect_seed("arrays_picture_fuzz", c.name, '\x01' + length + ppm + c.world);
    QUOR_INTEGER_2D a;
    try {
      a.import_image_integer_2d(picture);
      EXPECT_FALSE(c.refused) << "no error";
      EXPECT_GT(a.dx, 0.0);
      EXPECT_GT(a.dy, 0.0);
    } catch (const FileContentError& e) {
      EXPECT_TRUE(c.refused) << e.what();
      EXPECT_EQ(e.file(), dir / "scan.jgw");
    }
  }
}

}  // namespace
}  // namespace vorozo
