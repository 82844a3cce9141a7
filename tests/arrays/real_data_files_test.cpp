#include "arrays/real_data_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays_support.hpp"
#include "core/error.hpp"

namespace vorozo {
namespace {

using test::bytes_of;
using test::slurp;
using test::spit;
using test::TempDir;
using test::values_of;
using ::testing::HasSubstr;

const std::string data_dir = VOROZO_TEST_DATA;

void two_by_three(QUOR_REAL_2D& a) {
  HEADER_QUOR_GENERIC h;
  h.nbx = 2;
  h.nby = 3;
  h.dx = h.dy = 1.0;
  a.init_real_2d(h);
  for (std::int32_t j = 1; j <= 3; ++j)
    for (std::int32_t i = 1; i <= 2; ++i) a.value(i, j) = static_cast<float>(10 * i + j);
}

TEST(FloatGrid, RowsAreStoredTopFirstAndTurnedBackOnReading) {
  TempDir dir;
  QUOR_REAL_2D a;
  two_by_three(a);
  a.write_file_array(dir / "g.flt");
  EXPECT_EQ(values_of<float>(slurp(dir / "g.flt")), (std::vector<float>{13, 23, 12, 22, 11, 21}));
  EXPECT_TRUE(test::exists(dir / "g.hdr"));

  a.write_file_array(dir / "g.bin");
  EXPECT_EQ(values_of<float>(slurp(dir / "g.bin")), (std::vector<float>{11, 21, 12, 22, 13, 23}));

  for (const char* name : {"g.flt", "g.bin"}) {
    QUOR_REAL_2D b;
    b.read_file_array(dir / name);
    EXPECT_EQ(b.type_code, 1);
    ASSERT_EQ(b.values.size(), 6u) << name;
    for (std::int32_t j = 1; j <= 3; ++j)
      for (std::int32_t i = 1; i <= 2; ++i) EXPECT_EQ(b.value(i, j), a.value(i, j)) << name;
  }
}

TEST(FloatGrid, WritingAgainTruncatesALongerFile) {
  TempDir dir;
  spit(dir / "g.flt", std::string(1000, 'x'));
  QUOR_REAL_2D a;
  two_by_three(a);
  a.write_file_array(dir / "g.flt");
  EXPECT_EQ(slurp(dir / "g.flt").size(), 24u);
}

TEST(FloatGrid, ReverseRowsForEvenOddAndEmptyGrids) {
  std::vector<float> v{1, 2, 3, 4, 5, 6};
  reverse_rows(v, 2, 3);
  EXPECT_EQ(v, (std::vector<float>{5, 6, 3, 4, 1, 2}));
  reverse_rows(v, 3, 2);
  EXPECT_EQ(v, (std::vector<float>{4, 1, 2, 5, 6, 3}));
  std::vector<float> w{1, 2, 3, 4};
  reverse_rows(w, 1, 4);
  EXPECT_EQ(w, (std::vector<float>{4, 3, 2, 1}));
  std::vector<float> none;
  reverse_rows(none, 0, 5);
  reverse_rows(none, 5, 0);
}

TEST(AsciiGrid, RowsTopFirstInFreeFormatOverLines) {
  TempDir dir;
  spit(dir / "g.asc", slurp(data_dir + "/grid_crlf.asc"));
  QUOR_REAL_2D a;
  a.read_file_array(dir / "g.asc");
  ASSERT_EQ(a.values.size(), 12u);
  EXPECT_EQ(std::vector<float>(a.values.begin(), a.values.end()),
            (std::vector<float>{-9999, 1000, -0.25, 0, 5.5, 6.5, 7.5, 8.5, 1, 2, 3, 4}));
  EXPECT_EQ(a.filename, dir / "g.asc");
  EXPECT_EQ(a.type_code, 1);
}

TEST(TextRows, ARawNameReadWhileTheCodeIsZeroIsTakenAsText) {
  TempDir dir;
  spit(dir / "t.bin", "1 2\n3 4\n5 6\n");
  QUOR_REAL_2D a;
  a.set_header_values_array(0, 2, 3, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  a.filename = dir / "t.bin";
  a.read_data_real_2d();
  EXPECT_EQ(a.type_code, 1);
  EXPECT_EQ(std::vector<float>(a.values.begin(), a.values.end()),
            (std::vector<float>{5, 6, 3, 4, 1, 2}));
}

TEST(ReadFileArray, NamesAreCleanedOrTakenAsTheyStandAndTheViewIsReset) {
  TempDir dir;
  QUOR_REAL_2D a;
  two_by_three(a);
  a.write_file_array(dir / "q.bin");

  QUOR_REAL_2D b;
  b.palette.default_palette_4();
  b.included_area.last_i = 7;
  b.read_file_array("  '" + (dir / "q.bin") + "'  ");
  EXPECT_EQ(b.filename, dir / "q.bin");
  EXPECT_EQ(b.palette.count, 0);
  EXPECT_TRUE(b.palette.colours.empty());
  INCLUDED_AREA empty;
  empty.reset_included_area();
  EXPECT_EQ(b.included_area, empty);

  // Taken literally, the quotes stay part of the name.
  QUOR_REAL_2D c;
  EXPECT_THROW(c.read_file_plain_array("  '" + (dir / "q.bin") + "'  "), IoError);
  EXPECT_EQ(c.filename, "'" + (dir / "q.bin") + "'");
  c.read_file_plain_array("  " + (dir / "q.bin") + "  ");
  EXPECT_EQ(c.value(2, 3), 23.0f);

  QUOR_REAL_2D whole;
  read_file_whole_array(whole, dir / "q.bin");
  EXPECT_EQ(whole.value(1, 2), 12.0f);
}

TEST(ReadFileArray, ReallocateGivesTheNewSizeFromAnotherFile) {
  TempDir dir;
  QUOR_REAL_2D small;
  two_by_three(small);
  small.write_file_array(dir / "small.bin");
  QUOR_REAL_2D big;
  HEADER_QUOR_GENERIC h;
  h.nbx = 5;
  h.nby = 4;
  h.dx = h.dy = 1.0;
  big.init_real_2d(h);
  big.values[19] = 9.0f;
  big.write_file_array(dir / "big.bin");

  QUOR_REAL_2D a;
  a.read_file_array(dir / "small.bin");
  a.read_file_array(dir / "big.bin", nullptr, true);
  ASSERT_EQ(a.values.size(), 20u);
  EXPECT_EQ(a.value(5, 4), 9.0f);
}

TEST(WriteFileArray, LimitsAndMaskFileAreNotAvailableYet) {
  TempDir dir;
  QUOR_REAL_2D a;
  two_by_three(a);
  try {
    a.write_file_array(dir / "l.bin", std::nullopt, 1);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("split into blocks is not available yet"));
  }
  EXPECT_FALSE(test::exists(dir / "l.bin"));
  a.write_file_array(dir / "l.bin", std::nullopt, 2, 3);   // within the limits
  a.write_file_array(dir / "l.bin", std::nullopt, 0, -1);  // limits not positive
  EXPECT_EQ(slurp(dir / "l.bin").size(), 24u);
  EXPECT_THROW(a.write_file_array(dir / "m.bin", false), Error);
}

TEST(RealForms, FormsThatComeLaterSayTheyAreNotAvailable) {
  TempDir dir;
  QUOR_REAL_2D a;
  two_by_three(a);
  for (const char* name : {"x.asc", "x.hdr", "x.tif"}) {
    a.filename = dir / name;
    try {
      a.write_data_real_2d();
      FAIL() << name;
    } catch (const Error& e) {
      EXPECT_THAT(e.what(), HasSubstr("not available yet"));
    }
  }
  a.write_file_array(dir / "w.flt");
  HEADER_QUOR_ARRAY window;
  EXPECT_THROW(a.read_data_real_2d(&window), Error);
}

// ---- Short and malformed data files -----------------------------------------------------

struct BadData {
  const char* name;
  std::string header_name;
  std::string header;
  std::string data;
  const char* says;
};

TEST(RealData, ShortOrMalformedDataFilesGiveTheLibrarysError) {
  const std::string text_header =
      "NbX : 3\nNbY : 2\nO : 0\nO : 0\nd : 1\nd : 1\nT : 1\nT : 0\nT : 0\n";
  const std::string esri =
      "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -999\n"
      "byteorder LSBFIRST\n";
  const std::string asc_header =
      "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -999\n";
  const std::vector<BadData> cases = {
      {"r.bin", "r.bin.txt", text_header, std::string(23, '\0'), "holds 23 bytes"},
      {"r.bin", "r.bin.txt", text_header, "", "holds 0 bytes"},
      {"f.flt", "f.hdr", esri, std::string(20, '\0'), "holds 20 bytes"},
      {"g.asc", "", "", asc_header + "1 2 3\n4 5\n", "g.asc"},
      {"g.asc", "", "", asc_header + "1 2 3\n4 five 6\n", "five"},
      {"g.asc", "", "", asc_header, "ends before row 1 of 2"},
      {"g.asc", "", "",
       "ncols 3\nnrows 2000000000\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
       "nodata_value -999\n1 2 3\n",
       "too few"},
      {"t.bin", "t.bin.txt", "NbX : 3\nNbY : 2\nO : 0\nO : 0\nd : 1\nd : 1\nT : 0\nT : 0\nT : 0\n",
       "1 2 3\n", "t.bin"},
  };
  for (const BadData& c : cases) {
    TempDir dir;
    if (!c.header_name.empty()) spit(dir / c.header_name, c.header);
    spit(dir / c.name, c.data);
    QUOR_REAL_2D a;
    try {
      a.read_file_array(dir / c.name);
      ADD_FAILURE() << "no error for " << c.name << " with " << c.data.size() << " bytes";
    } catch (const Error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.name)) << c.data;
      EXPECT_THAT(e.what(), HasSubstr(c.says)) << c.data;
    }
  }
  // A missing data file beside its header.
  TempDir dir;
  spit(dir / "h.bin.txt", text_header);
  QUOR_REAL_2D a;
  EXPECT_THROW(a.read_file_array(dir / "h.bin"), IoError);
}

}  // namespace
}  // namespace vorozo

namespace vorozo {
namespace {

TEST(WritePart, WindowValuesLandOnTheCellsTheyCover) {
  TempDir dir;
  QUOR_REAL_2D a;
  HEADER_QUOR_GENERIC h;
  h.nbx = 6;
  h.nby = 5;
  h.dx = h.dy = 1.0;
  h.origx = 10.0;
  h.origy = 20.0;
  a.init_real_2d(h);
  a.write_file_array(dir / "whole.bin");

  // A 3 x 3 window whose first column and row lie outside, left and below.
  QUOR_REAL_2D w;
  HEADER_QUOR_GENERIC g = h;
  g.nbx = 3;
  g.nby = 3;
  g.origx = 9.0;
  g.origy = 19.0;
  w.init_real_2d(g);
  for (std::size_t k = 0; k < 9; ++k) w.values[k] = static_cast<float>(k + 1);
  a.write_part_real_2d(w);

  std::vector<float> expected(30, 0.0f);
  expected[0] = 5.0f;  // window (2, 2) on cell (1, 1)
  expected[1] = 6.0f;
  expected[6] = 8.0f;  // window (2, 3) on cell (1, 2)
  expected[7] = 9.0f;
  EXPECT_EQ(values_of<float>(slurp(dir / "whole.bin")), expected);

  // A window beside the grid writes nothing.
  g.origx = 100.0;
  w.init_real_2d(g);
  w.values[0] = 1.0f;
  a.write_part_real_2d(w);
  EXPECT_EQ(values_of<float>(slurp(dir / "whole.bin")), expected);
}

}  // namespace
}  // namespace vorozo
