/*
 * Checks how QUOR_REAL_2D arrays are written to files and read back as raw streams, float grids,
 * ASCII grids and text rows, whole, through a window or as a part written into an existing file.
 * Small helpers fill arrays whose values tell their cell; a test writes them into a temporary
 * folder with write_file_array, then compares the bytes or reads them into a second array. Memory
 * holds the bottom row first, while float grids and text rows hold the top row first, so many
 * expected lists differ only in row order. Malformed input must end in the library's own errors.
 */
#include "arrays/real_data_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays_support.hpp"
#include "core/error.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::bytes_of;
using test::read_file;
using test::TempDir;
using test::values_of;
using test::write_file;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string data_dir = VOROZO_TEST_DATA;

// Each value is 10 i + j, so it names its cell: 23 is column 2, row 3. In memory the order is 11,
// 21, 12, 22, 13, 23, with row 1, the bottom one, first.
void two_by_three(QUOR_REAL_2D& a) {
  HEADER_QUOR_GENERIC h;
  h.nbx = 2;
  h.nby = 3;
  h.dx = h.dy = 1.0;
  a.init_real_2d(h);
  for (std::int32_t j = 1; j <= 3; ++j)
    for (std::int32_t i = 1; i <= 2; ++i) a.value(i, j) = static_cast<float>(10 * i + j);
}

// The same array goes out in two row orders. The .flt file starts with 13 and 23, the top row,
// while the .bin file keeps the order of memory. Reading has to undo the turn for the first and
// leave the second alone, so both end equal to the source.
TEST(FloatGrid, RowsAreStoredTopFirstAndTurnedBackOnReading) {
  TempDir dir;
  QUOR_REAL_2D a;
  two_by_three(a);
  a.write_file_array(dir / "g.flt");
  EXPECT_EQ(values_of<float>(read_file(dir / "g.flt")),
            (std::vector<float>{13, 23, 12, 22, 11, 21}));
  EXPECT_TRUE(test::exists(dir / "g.hdr"));

  a.write_file_array(dir / "g.bin");
  EXPECT_EQ(values_of<float>(read_file(dir / "g.bin")),
            (std::vector<float>{11, 21, 12, 22, 13, 23}));

  for (const char* name : {"g.flt", "g.bin"}) {
    QUOR_REAL_2D b;
    b.read_file_array(dir / name);
    EXPECT_EQ(b.type_code, 1);
    ASSERT_EQ(b.values.size(), 6u) << name;
    for (std::int32_t j = 1; j <= 3; ++j)
      for (std::int32_t i = 1; i <= 2; ++i) EXPECT_EQ(b.value(i, j), a.value(i, j)) << name;
  }
}

// The old file of 1000 bytes is longer than the new grid of six 4-byte values. Overwriting without
// truncating would leave the size at 1000 instead of 24.
TEST(FloatGrid, WritingAgainTruncatesALongerFile) {
  TempDir dir;
  write_file(dir / "g.flt", std::string(1000, 'x'));
  QUOR_REAL_2D a;
  two_by_three(a);
  a.write_file_array(dir / "g.flt");
  EXPECT_EQ(read_file(dir / "g.flt").size(), 24u);
}

// The arguments after the values are the row length and the number of rows. With an odd count the
// middle row stays put, as 3, 4 does in the first call.
TEST(FloatGrid, ReverseRowsForEvenOddAndEmptyGrids) {
  std::vector<float> v{1, 2, 3, 4, 5, 6};
  reverse_rows(v, 2, 3);
  EXPECT_EQ(v, (std::vector<float>{5, 6, 3, 4, 1, 2}));
  // This call works on the result of the first: 5 6 3 | 4 1 2 as two rows of three becomes 4 1 2 |
  // 5 6 3.
  reverse_rows(v, 3, 2);
  EXPECT_EQ(v, (std::vector<float>{4, 1, 2, 5, 6, 3}));
  std::vector<float> w{1, 2, 3, 4};
  reverse_rows(w, 1, 4);
  EXPECT_EQ(w, (std::vector<float>{4, 3, 2, 1}));
  std::vector<float> none;
  // With no columns or no rows there is nothing to swap, and the calls must return without
  // touching the empty vector.
  reverse_rows(none, 0, 5);
  reverse_rows(none, 5, 0);
}

// The expected list is in memory order, bottom row first, so the -9999 that opens it belongs to
// the last row of the text, and the closing 1, 2, 3, 4 to its beginning.
TEST(AsciiGrid, RowsTopFirstInFreeFormatOverLines) {
  TempDir dir;
  write_file(dir / "g.asc", read_file(data_dir + "/grid_crlf.asc"));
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
  write_file(dir / "t.bin", "1 2\n3 4\n5 6\n");
  QUOR_REAL_2D a;
  // The first argument is the kind code. Zero makes the read below parse text in spite of the .bin
  // name, and the code becomes 1 afterwards. The first line, 1 2, is the top row and so ends up
  // last in memory.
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
  // The palette and the included area are filled beforehand so that the read has something to
  // reset; on a fresh array the checks below would prove nothing.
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
  // Even a literal name loses its surrounding blanks, while its quotes stay, and the array keeps
  // that name although the read failed.
  EXPECT_EQ(c.filename, "'" + (dir / "q.bin") + "'");
  c.read_file_plain_array("  " + (dir / "q.bin") + "  ");
  EXPECT_EQ(c.value(2, 3), 23.0f);

  QUOR_REAL_2D whole;
  read_file_whole_array(whole, dir / "q.bin");
  EXPECT_EQ(whole.value(1, 2), 12.0f);
}

// The array already holds 2 x 3 cells when the 5 x 4 file is read, and the last argument, true,
// lets its storage take the new size. Index 19 is cell (5, 4), from (4 - 1) * 5 + 5 - 1, so the
// check reaches the last of the 20 values.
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

// The last two arguments are limits on the columns and rows. The grid is exactly 2 x 3, so a size
// equal to its limit still counts as within it.
TEST(WriteFileArray, LimitsNotReachedOrNotPositiveWriteOneGrid) {
  TempDir dir;
  QUOR_REAL_2D a;
  two_by_three(a);
  a.write_file_array(dir / "l.bin", MaskFile::none, 2, 3);   // within the limits
  a.write_file_array(dir / "l.bin", MaskFile::none, 0, -1);  // limits not positive
  EXPECT_EQ(read_file(dir / "l.bin").size(), 24u);
  EXPECT_THAT(read_file(dir / "l.bin.txt"), Not(HasSubstr("NbBlocs")));
}

// ---- Text forms written ----------------------------------------------------------------

// 3 x 2 cells from (100.5, -20.25), cells of 2.5; the top row holds values
// too wide for F10.4.
void three_by_two(QUOR_REAL_2D& a) {
  HEADER_QUOR_GENERIC h;
  h.nbx = 3;
  h.nby = 2;
  h.dx = h.dy = 2.5;
  h.origx = 100.5;
  h.origy = -20.25;
  a.init_real_2d(h);
  // The first three values form row 1, the bottom row, and the other three the top row, which the
  // text forms write first.
  const std::vector<float> v{0.1f, -0.5f, 1234.5f, 1000000.0f, -99999.0f, 0.0f};
  std::copy(v.begin(), v.end(), a.values.begin());
}

// Each value is right-aligned in ten characters with four decimals and followed by a tab, the last
// of a row too. 1000000.0000 needs twelve characters and is written in full, widening its column.
// The .asc and .hdr tests share these rows.
const std::string grid_rows =
    "1000000.0000\t-99999.0000\t    0.0000\t\n"
    "    0.1000\t   -0.5000\t 1234.5000\t\n";

TEST(AsciiGrid, WrittenByteForByteAndReadBackWithTheSameValues) {
  TempDir dir;
  QUOR_REAL_2D a;
  three_by_two(a);
  a.write_file_array(dir / "g.asc");
  EXPECT_EQ(read_file(dir / "g.asc"),
            "ncols           3\n"
            "nrows           2\n"
            "xllcorner  100.5000\n"
            "yllcorner  -20.2500\n"
            "cellsize    2.5000\n"
            "nodata_value        -999\n" +
                grid_rows);
  EXPECT_FALSE(test::exists(dir / "g.asc.txt"));  // the grid holds its own header

  QUOR_REAL_2D b;
  b.read_file_array(dir / "g.asc");
  EXPECT_EQ(b.nbx, 3);
  EXPECT_EQ(b.nby, 2);
  EXPECT_EQ(b.origx, 100.5);
  EXPECT_EQ(b.origy, -20.25);
  EXPECT_EQ(b.dx, 2.5);
  // An exact comparison is possible although the text has four decimals: 0.1000 parses to the same
  // float as 0.1f, and the other values need no more digits.
  EXPECT_EQ(std::vector<float>(b.values.begin(), b.values.end()),
            std::vector<float>(a.values.begin(), a.values.end()));
}

TEST(AsciiGrid, HeaderFieldsTooWideAreWrittenInFullAfterOneBlank) {
  struct Case {
    double origx;
    double origy;
    double dx;
    const char* lines;
  };
  // A header real is padded to ten characters after its key, so 5.0000 follows four blanks and
  // -999.5000, nine characters long, follows one. From ten characters on the padding would vanish
  // and key and number would run together, so one blank is put in: -1000.1250 is such a case.
  const std::vector<Case> cases = {
      // Lambert 72 corners do not fit F10.4.
      {150000.0, 160000.5, 5.0,
       "xllcorner 150000.0000\nyllcorner 160000.5000\ncellsize    5.0000\n"},
      // Ten characters would touch the key.
      {-1000.125, 99999.9999, 0.25,
       "xllcorner -1000.1250\nyllcorner 99999.9999\ncellsize    0.2500\n"},
      // Nine characters keep their exact bytes.
      {-999.5, 9999.0, 12345.0, "xllcorner -999.5000\nyllcorner 9999.0000\ncellsize 12345.0000\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    QUOR_REAL_2D a;
    HEADER_QUOR_GENERIC h;
    h.nbx = 1;
    h.nby = 1;
    h.dx = h.dy = c.dx;
    h.origx = c.origx;
    h.origy = c.origy;
    a.init_real_2d(h);
    a.write_file_array(dir / "c.asc");
    EXPECT_THAT(read_file(dir / "c.asc"), HasSubstr(c.lines));
    QUOR_REAL_2D b;
    b.read_file_array(dir / "c.asc");
    EXPECT_DOUBLE_EQ(b.origx, c.origx);
    EXPECT_DOUBLE_EQ(b.origy, c.origy);
    EXPECT_DOUBLE_EQ(b.dx, c.dx);
  }
}

// Header reals read back as they were, whatever fixed field they fail to
// fit: a cell size of 1e-5 is no longer written as 0.0000 and refused.
TEST(AsciiGrid, HeaderRealsReadBackAsTheyWere) {
  struct Case {
    double origx, origy, dx;
  };
  // Four fixed decimals would lose part of these rows: 1e-5 would become 0.0000, and 1/3 would
  // come back as 0.3333. The last row tries very large magnitudes.
  const std::vector<Case> cases = {
      {0.0, 0.0, 1e-5},
      {1e-7, -2.5e-9, 3e-5},
      {123456.123456789, 0.1, 1.0 / 3.0},
      {-1e300, 1e250, 1e100},
  };
  for (const Case& c : cases) {
    for (const char* name : {"c.asc", "c.flt", "c.bin"}) {
      SCOPED_TRACE(std::to_string(c.dx) + " " + name);
      TempDir dir;
      QUOR_REAL_2D a;
      HEADER_QUOR_GENERIC h;
      h.nbx = 2;
      h.nby = 1;
      h.dx = h.dy = c.dx;
      h.origx = c.origx;
      h.origy = c.origy;
      a.init_real_2d(h);
      a.write_file_array(dir / name);
      // The seed's number is the row's index, taken from its address, so the third row gives
      // "header reals 2". This needs c to be a reference into cases, and a row inserted in the
      // middle renames the seeds after it.
      if (std::string(name) == "c.asc") {
        test::expect_seed("arrays_ascii_grid_fuzz",
                          "header reals " + std::to_string(&c - cases.data()),
                          read_file(dir / name));
      }
      QUOR_REAL_2D b;
      b.read_file_array(dir / name);
      // These comparisons are exact on purpose: a header real must come back as the identical
      // double, not merely close to it.
      EXPECT_EQ(b.origx, c.origx);
      EXPECT_EQ(b.origy, c.origy);
      EXPECT_EQ(b.dx, c.dx);
    }
  }
}

// Under a .hdr name the header and the rows share one file. Its corners and cell size carry five
// decimals in a wider field than in the .asc form, but the rows are the same bytes.
TEST(TextForm, HdrNameWritesNineHeaderLinesThenTheRowsInOneFile) {
  TempDir dir;
  QUOR_REAL_2D a;
  three_by_two(a);
  a.write_file_array(dir / "t.hdr");
  EXPECT_EQ(read_file(dir / "t.hdr"),
            "ncols           3\n"
            "nrows           2\n"
            "xllcorner      100.50000\n"
            "yllcorner      -20.25000\n"
            "cellsize        2.50000\n"
            "nodata_value        -999\n"
            "nbits          32\n"
            "pixeltype float\n"
            "byteorder lsbfirst\n" +
                grid_rows);
  // One file: no header beside it.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);
}

// The values climb by 12.0625 from -300.5 to 447.375, so no two cells are alike and a misplaced
// row or column shows. These sixteenths are exact in a float, which allows comparison by equality
// in each form.
TEST(RealForms, FloatGridAsciiGridAndRawStreamRoundTrip) {
  TempDir dir;
  QUOR_REAL_2D a;
  HEADER_QUOR_GENERIC h;
  h.nbx = 9;
  h.nby = 7;
  h.dx = h.dy = 0.5;
  h.origx = -3.0;
  h.origy = 1000.0;
  a.init_real_2d(h);
  // Values with at most four decimals, so the ASCII grid keeps them too.
  for (std::size_t k = 0; k < a.values.size(); ++k)
    a.values[k] = static_cast<float>(static_cast<double>(k) * 12.0625 - 300.5);
  // Separate stems: a ".hdr" beside a name is found before its own form.
  for (const char* name : {"f.flt", "a.asc", "b.bin", "raw"}) {
    a.write_file_array(dir / name);
    QUOR_REAL_2D b;
    b.read_file_array(dir / name);
    EXPECT_EQ(b.nbx, 9) << name;
    EXPECT_EQ(b.nby, 7) << name;
    EXPECT_EQ(b.origx, -3.0) << name;
    EXPECT_EQ(b.origy, 1000.0) << name;
    EXPECT_EQ(std::vector<float>(b.values.begin(), b.values.end()),
              std::vector<float>(a.values.begin(), a.values.end()))
        << name;
  }
}

TEST(RealForms, ValuesFewerThanTheGridAreNotWritten) {
  TempDir dir;
  QUOR_REAL_2D a;
  // The header announces 2 x 2 cells but no values are made for them, so the write must stop with
  // an error rather than read past the end of the values.
  a.set_header_values_array(1, 2, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  a.filename = dir / "none.asc";
  EXPECT_THROW(a.write_data_real_2d(), ArgumentError);
}

// ---- Windows ------------------------------------------------------------------------------

// 6 x 5 cells of 1 from (10, 20), cell (i, j) holding 10 i + j.
void six_by_five(QUOR_REAL_2D& a) {
  HEADER_QUOR_GENERIC h;
  h.nbx = 6;
  h.nby = 5;
  h.dx = h.dy = 1.0;
  h.origx = 10.0;
  h.origy = 20.0;
  a.init_real_2d(h);
  for (std::int32_t j = 1; j <= 5; ++j)
    for (std::int32_t i = 1; i <= 6; ++i) a.value(i, j) = static_cast<float>(10 * i + j);
}

// Makes a window of unit cells, the cell size six_by_five uses, so that a shift of 1 in the origin
// moves the window by one cell of that file.
HEADER_QUOR_ARRAY window_grid(std::int32_t nx, std::int32_t ny, double ox, double oy) {
  HEADER_QUOR_ARRAY w;
  w.nbx = nx;
  w.nby = ny;
  w.dx = w.dy = 1.0;
  w.origx = ox;
  w.origy = oy;
  return w;
}

std::vector<float> read_values(const QUOR_REAL_2D& a) {
  return {a.values.begin(), a.values.end()};
}

TEST(Window, ReadsTheFileCellsUnderTheWindowFromRawStreamsAndFloatGrids) {
  TempDir dir;
  QUOR_REAL_2D a;
  six_by_five(a);
  a.write_file_array(dir / "w.bin");
  a.write_file_array(dir / "w.flt");

  struct Case {
    HEADER_QUOR_ARRAY window;
    std::vector<float> expected;  // bottom row first
  };
  // The window's origin gives its first file cell: 12.0 - 10.0 is two cells in, hence column 3,
  // and 21.0 - 20.0 gives row 2, so the first row of cases starts with 32. Window cells with no
  // file cell under them read as 0.
  const std::vector<Case> cases = {
      // Inside, its origin on a corner of the file's cells.
      {window_grid(3, 2, 12.0, 21.0), {32, 42, 52, 33, 43, 53}},
      // Its origin in the file's cell (0, 0): first row and column stay 0.
      {window_grid(3, 3, 9.5, 19.5), {0, 0, 0, 0, 11, 21, 0, 12, 22}},
      // Beyond the top right of the file.
      {window_grid(3, 2, 14.0, 23.0), {54, 64, 0, 55, 65, 0}},
      // Beside the file.
      {window_grid(2, 1, 100.0, 20.0), {0, 0}},
  };
  // The expected values are the same for both names although the .flt file stores its rows from
  // the top, so the row offset has to be counted from the other end there.
  for (const char* name : {"w.bin", "w.flt"}) {
    for (const Case& c : cases) {
      QUOR_REAL_2D b;
      b.read_file_array(dir / name, &c.window);
      EXPECT_EQ(read_values(b), c.expected) << name << " at " << c.window.origx;
      // The array takes the window's size and origin, not those in the file's header, but it keeps
      // the name of the file.
      EXPECT_EQ(b.nbx, c.window.nbx);
      EXPECT_EQ(b.nby, c.window.nby);
      EXPECT_EQ(b.origx, c.window.origx);
      EXPECT_EQ(b.origy, c.window.origy);
      EXPECT_EQ(b.type_code, 1);
      EXPECT_EQ(b.value_size, 4);
      EXPECT_EQ(b.filename, dir / name);
    }
  }
}

// A window whose origin is a corner of the file's cells, computed from the
// file's own grid, reads the cells from that corner on, even where the
// computed corner rounds a hair below the edge it stands for.
TEST(Window, AnOriginOnACellEdgeReadsFromThatEdge) {
  struct Case {
    double origx, origy, d;
  };
  // Steps such as 0.1 and 0.3 have no exact binary form, so origin plus n steps can land just
  // under the edge. Plain truncation would then pick the cell before. The last case, with cells of
  // 1, is exact and serves as the comparison.
  for (const Case c : {Case{1.0, -88.0, 0.50000006}, Case{12345.67, 54321.09, 0.1},
                       Case{-3.0, 7.3, 0.3}, Case{0.0, 0.0, 1.0}}) {
    SCOPED_TRACE(c.d);
    TempDir dir;
    QUOR_REAL_2D a;
    HEADER_QUOR_GENERIC h;
    h.nbx = 6;
    h.nby = 20;
    h.dx = h.dy = c.d;
    h.origx = c.origx;
    h.origy = c.origy;
    a.init_real_2d(h);
    for (std::int32_t j = 1; j <= h.nby; ++j)
      for (std::int32_t i = 1; i <= h.nbx; ++i) a.value(i, j) = static_cast<float>(100 * j + i);
    a.write_file_array(dir / "e.bin");
    // The window is 2 x 3 cells, so the last start, row 17, ends at row 19 of 20, and first % 5
    // keeps its columns within 1 to 6. For first = 7 the origin is two columns in, on column 3:
    // the corners read 703 and 904.
    for (std::int32_t first = 1; first <= 17; ++first) {
      HEADER_QUOR_ARRAY w;
      w.nbx = 2;
      w.nby = 3;
      w.dx = w.dy = c.d;
      w.origx = c.origx + (first % 5) * c.d;
      w.origy = c.origy + (first - 1) * c.d;
      QUOR_REAL_2D b;
      b.read_file_array(dir / "e.bin", &w);
      EXPECT_EQ(b.value(1, 1), static_cast<float>(100 * first + first % 5 + 1)) << "row " << first;
      EXPECT_EQ(b.value(2, 3), static_cast<float>(100 * (first + 2) + first % 5 + 2))
          << "row " << first;
    }
  }
}

// Files of cells far finer or coarser than the window's: the window's first
// index stays within the file (it once wrapped for cells of 1e-20).
TEST(Window, FilesOfCellsFarFromTheWindowsAreReadWithinThem) {
  // The fuzz target's window: 3 x 2 cells of 1 at (0.5, 0.25).
  const HEADER_QUOR_ARRAY window = window_grid(3, 2, 0.5, 0.25);
  // A distance of 0.5 divided by cells of 1e-20 is 5e19, more than a 64-bit integer holds, so the
  // index must be limited before it is converted. At 1e300 the opposite happens and the window is
  // tiny beside one cell.
  for (const auto& [size, name] : {std::pair{1e-20, "1e-20"}, std::pair{1e300, "1e300"}}) {
    SCOPED_TRACE(name);
    TempDir dir;
    QUOR_REAL_2D a;
    HEADER_QUOR_GENERIC h;
    h.nbx = 3;
    h.nby = 2;
    h.dx = h.dy = size;
    a.init_real_2d(h);
    for (std::size_t k = 0; k < a.values.size(); ++k) a.values[k] = static_cast<float>(k + 1);
    a.write_file_array(dir / "f.bin");
    // The seed carries this header in front of the data, its length in two bytes with the low one
    // first: 300 would be 0x2C, 0x01.
    const std::string header = read_file(dir / "f.bin.txt");
    // The target's first byte: kind 0 (real), form 3 (a window).
    test::expect_seed("arrays_data_fuzz", std::string("cells of ") + name + " under a window",
                      std::string{0x30, static_cast<char>(header.size() & 0xFF),
                                  static_cast<char>(header.size() >> 8)} +
                          header + read_file(dir / "f.bin"));
    QUOR_REAL_2D b;
    b.read_file_array(dir / "f.bin", &window);
    EXPECT_EQ(b.nbx, 3);
    EXPECT_EQ(b.nby, 2);
    // Only the range is checked: 1 to 6 are the file's values and 0 marks a cell outside it.
    // Anything else would have come from outside the file's data.
    for (const float v : read_values(b)) EXPECT_TRUE(v >= 0.0f && v <= 6.0f) << v;
  }
}

// A window is read by computing byte offsets, which needs values of a fixed size. Text rows have
// none, so a window over them is refused, whether the text is known from the name or from the kind
// code.
TEST(Window, TextFilesAndShortFilesAreTheLibrarysError) {
  TempDir dir;
  QUOR_REAL_2D a;
  six_by_five(a);
  a.write_file_array(dir / "w.asc");
  const HEADER_QUOR_ARRAY w = window_grid(2, 2, 11.0, 21.0);
  QUOR_REAL_2D b;
  try {
    b.read_file_array(dir / "w.asc", &w);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_THAT(e.what(), HasSubstr("w.asc"));
    EXPECT_THAT(e.what(), HasSubstr("text"));
  }

  // Text rows under a raw name: the kind code 0 on entry.
  write_file(dir / "t.bin", "1 2\n3 4\n");
  QUOR_REAL_2D c;
  c.set_header_values_array(0, 2, 2, 1.0, 1.0, 11.0, 21.0, 0.0, 0.0);
  c.filename = dir / "t.bin";
  // Calling read_data_real_2d directly uses the header values set above, so the kind code is still
  // 0 when the data is reached.
  EXPECT_THROW(c.read_data_real_2d(&w), IoError);

  // A raw file shorter than its header says.
  a.write_file_array(dir / "s.bin");
  // The whole file is 30 values, 120 bytes. Cut to 50, it still holds the window's first row,
  // bytes 28 to 35, but not its second, which starts at byte 52.
  write_file(dir / "s.bin", read_file(dir / "s.bin").substr(0, 50));
  QUOR_REAL_2D d;
  try {
    d.read_file_array(dir / "s.bin", &w);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_THAT(e.what(), HasSubstr("s.bin"));
  }
  EXPECT_TRUE(read_values(d).empty());  // refused before the window's values are made

  // A header claiming a grid far beyond the file: refused before an offset
  // into it is computed (the offset would pass 64 bits).
  write_file(dir / "huge.bin.txt",
             "NbX : 2000000000\nNbY : 2000000000\nO : 0\nO : 0\nd : 1e-300\nd : 1e-300\n"
             "T : 1\nT : 0\nT : 0\n");
  // The header claims 4e18 cells, or 1.6e19 bytes at four bytes each, beyond a signed 64-bit
  // offset. Comparing that claim with these 64 bytes must not itself overflow.
  write_file(dir / "huge.bin", std::string(64, '\0'));
  QUOR_REAL_2D h;
  try {
    h.read_file_array(dir / "huge.bin", &w);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), dir / "huge.bin");
  }
}

// A row as the seed of its target: an ASCII grid alone, or for the array
// target a byte (kind 0, real, and the form), the header's length in two
// bytes (little endian), the header and the data.
void expect_data_seed(const std::string& row, const std::string& name, const std::string& header,
                      const std::string& data) {
  if (name.ends_with(".asc")) {
    test::expect_seed("arrays_ascii_grid_fuzz", row, data);
    return;
  }
  // The length has two bytes in the seed, so a longer header would be cut silently. A failed
  // ASSERT leaves only this function; the calling test goes on.
  ASSERT_LT(header.size(), 65536u);
  // The form sits in the high digit of the byte: 1 for a float grid and 0 for a raw name, next to
  // the 3 used for a window above.
  const char form = name.ends_with(".flt") ? 0x10 : 0x00;
  test::expect_seed("arrays_data_fuzz", row,
                    std::string{form, static_cast<char>(header.size() & 0xFF),
                                static_cast<char>(header.size() >> 8)} +
                        header + data);
}

// ---- Short and malformed data files -----------------------------------------------------

// A null value in a text row ("/", ",,", "r*") would leave its cell as
// whatever the memory held (a first read) or as the previous file's value (a
// second one): it is refused, naming the file and the row.
TEST(TextRows, NullValuesAreContentErrorsNamingFileAndRow) {
  const std::string asc_header = "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
  const std::string raw_header =
      "NbX : 3\nNbY : 2\nO : 0\nO : 0\nd : 1\nd : 1\nT : 0\nT : 0\nT : 0\n";
  struct Case {
    const char* name;
    std::string data;
    long line;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"g.asc", asc_header + "1 2 /\n4 5 6\n", 6, "row 1"},
      {"g.asc", asc_header + "1 2 3\n4,,6\n", 7, "row 2"},
      {"g.asc", asc_header + "2* 3\n4 5 6\n", 6, "row 1"},
      {"g.asc", asc_header + "nodata_value -9999\n1 2 3\n4 5 3*\n", 8, "row 2"},
      {"t.bin", "1 2 3\n/\n", 2, "row 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    expect_data_seed("null values " + std::to_string(&c - cases.data()), c.name,
                     std::string(c.name).ends_with(".bin") ? raw_header : "", c.data);
    TempDir dir;
    write_file(dir / "t.bin.txt", raw_header);
    write_file(dir / c.name, c.data);
    // The array first holds another file's values, then none may remain.
    QUOR_REAL_2D a;
    write_file(dir / "good.asc", asc_header + "7 7 7\n7 7 7\n");
    // Filling the array with sevens first makes a leftover visible: a cell skipped by the failed
    // read would still hold 7.
    a.read_file_array(dir / "good.asc");
    try {
      a.read_file_array(dir / c.name);
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), dir / c.name);
      EXPECT_EQ(e.line(), c.line);
      EXPECT_THAT(e.what(), HasSubstr(c.says));
    }
    // After the error the six cells are 0, including those whose numbers had already been read,
    // such as the 1 and 2 before the slash.
    EXPECT_EQ(read_values(a), std::vector<float>(6, 0.0f));
  }
}

// One faulty file and the words its error must contain besides the file's name. An empty
// header_name means the data file carries its own header and nothing is written beside it.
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
  // The 3 x 2 grid of 4-byte values needs 24 bytes, so 23 is the nearest size that is too short.
  // The row claiming 2000000000 rows has a single line of data and must be refused on that ground.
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
    expect_data_seed("short or malformed " + std::to_string(&c - cases.data()), c.name, c.header,
                     c.data);
    TempDir dir;
    if (!c.header_name.empty()) write_file(dir / c.header_name, c.header);
    write_file(dir / c.name, c.data);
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
  write_file(dir / "h.bin.txt", text_header);
  QUOR_REAL_2D a;
  EXPECT_THROW(a.read_file_array(dir / "h.bin"), IoError);
}

}  // namespace
}  // namespace vorozo

namespace vorozo {
namespace {

// write_part_real_2d writes into the file named by the array it is called on, placing the window
// by the two headers. The file's values are zero or negative and the window's positive, so the
// origin of each value read back is plain.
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
  for (std::size_t k = 0; k < 30; ++k) a.values[k] = -static_cast<float>(k);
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

  // The window begins one cell left of and below the grid, so four of its nine cells land. Window
  // cell (2, 2) is the fifth value, 5, and falls on index 0; its next row falls on indices 6 and
  // 7, one file row of six further.
  std::vector<float> expected(a.values.begin(), a.values.end());
  expected[0] = 5.0f;  // window (2, 2) on cell (1, 1)
  expected[1] = 6.0f;
  expected[6] = 8.0f;  // window (2, 3) on cell (1, 2)
  expected[7] = 9.0f;
  EXPECT_EQ(values_of<float>(read_file(dir / "whole.bin")), expected);

  // A window beside the grid writes nothing.
  g.origx = 100.0;
  w.init_real_2d(g);
  w.values[0] = 1.0f;
  a.write_part_real_2d(w);
  EXPECT_EQ(values_of<float>(read_file(dir / "whole.bin")), expected);
}

// Row 4 of five is the second row in a float grid and row 3 the third, so the window's rows go out
// in the reverse of their order in memory.
TEST(WritePart, FloatGridRowsAreFoundFromTheTop) {
  TempDir dir;
  QUOR_REAL_2D a;
  six_by_five(a);
  a.write_file_array(dir / "g.flt");
  QUOR_REAL_2D w;
  HEADER_QUOR_GENERIC g;
  g.nbx = 2;
  g.nby = 2;
  g.dx = g.dy = 1.0;
  g.origx = 13.0;  // cells (4..5, 3..4)
  g.origy = 22.0;
  w.init_real_2d(g);
  const std::vector<float> part{-1, -2, -3, -4};
  std::copy(part.begin(), part.end(), w.values.begin());
  a.write_part_real_2d(w);

  QUOR_REAL_2D b;
  b.read_file_array(dir / "g.flt");
  for (std::int32_t j = 1; j <= 5; ++j) {
    for (std::int32_t i = 1; i <= 6; ++i) {
      const bool covered = i >= 4 && i <= 5 && j >= 3 && j <= 4;
      const float want = covered ? w.value(i - 3, j - 2) : a.value(i, j);
      EXPECT_EQ(b.value(i, j), want) << i << ", " << j;
    }
  }
}

TEST(WritePart, CoarserWindowCellsGiveTheirValueToTheCellsUnderThem) {
  TempDir dir;
  QUOR_REAL_2D a;
  six_by_five(a);
  a.write_file_array(dir / "c.bin");
  QUOR_REAL_2D w;
  HEADER_QUOR_GENERIC g;
  g.nbx = 2;
  g.nby = 2;
  g.dx = g.dy = 2.0;
  g.origx = 12.0;  // covers cells 3..6 by 2..5
  g.origy = 21.0;
  w.init_real_2d(g);
  const std::vector<float> part{1, 2, 3, 4};
  std::copy(part.begin(), part.end(), w.values.begin());
  a.write_part_real_2d(w);

  std::vector<float> expected(a.values.begin(), a.values.end());
  // Integer division finds the window column: file columns 3 and 4 give 1, columns 5 and 6 give 2.
  // In the same way rows 2 and 3 lie under the window's first row, and rows 4 and 5 under its
  // second.
  for (std::int32_t j = 2; j <= 5; ++j)
    for (std::int32_t i = 3; i <= 6; ++i)
      expected[static_cast<std::size_t>((j - 1) * 6 + i - 1)] =
          w.value((i - 1) / 2, j <= 3 ? 1 : 2);
  EXPECT_EQ(values_of<float>(read_file(dir / "c.bin")), expected);
}

// The grids are matched by origin plus translation: the window's 5100 less the file's 5000 leaves
// 100 cells, so it starts at column 101. File values are zero or more and window values -1 or
// less, so a row written to the wrong place cannot pass unnoticed.
TEST(WritePart, ManyRowsWrittenByATeamLeaveTheRestIntact) {
  TempDir dir;
  QUOR_REAL_2D a;
  HEADER_QUOR_GENERIC h;
  h.nbx = 300;
  h.nby = 400;
  h.dx = h.dy = 1.0;
  h.translx = 5000.0;  // both grids in world terms
  a.init_real_2d(h);
  for (std::size_t k = 0; k < a.values.size(); ++k) a.values[k] = static_cast<float>(k);
  a.write_file_array(dir / "big.bin");

  QUOR_REAL_2D w;
  HEADER_QUOR_GENERIC g;
  g.nbx = 120;
  g.nby = 350;
  g.dx = g.dy = 1.0;
  g.origx = 5100.0;  // world 5100: cells 101..220
  g.origy = 30.0;    // cells 31..380
  w.init_real_2d(g);
  for (std::size_t k = 0; k < w.values.size(); ++k) w.values[k] = -1.0f - static_cast<float>(k);
  a.write_part_real_2d(w);

  std::vector<float> expected(a.values.begin(), a.values.end());
  for (std::int32_t j = 31; j <= 380; ++j)
    for (std::int32_t i = 101; i <= 220; ++i)
      expected[static_cast<std::size_t>((j - 1) * 300 + i - 1)] = w.value(i - 100, j - 30);
  EXPECT_EQ(values_of<float>(read_file(dir / "big.bin")), expected);
}

// The refusal has to come before the file is opened for writing, since no file may appear under
// the refused names.
TEST(WritePart, TextFormsAndWindowsWithoutValuesAreRefused) {
  TempDir dir;
  QUOR_REAL_2D a;
  six_by_five(a);
  QUOR_REAL_2D w;
  w.init_real_2d(window_grid(2, 2, 11.0, 21.0));
  for (const char* name : {"p.asc", "p.hdr", "p.tif"}) {
    a.filename = dir / name;
    EXPECT_THROW(a.write_part_real_2d(w), Error) << name;
    EXPECT_FALSE(test::exists(dir / name));
  }
  a.filename = dir / "p.bin";
  QUOR_REAL_2D empty;
  EXPECT_THROW(a.write_part_real_2d(empty), ArgumentError);
  // A file that does not exist yet is made, as long as the last row written.
  const std::vector<float> part{1, 2, 3, 4};
  std::copy(part.begin(), part.end(), w.values.begin());
  // The window covers columns 2 and 3 of rows 2 and 3, at indices 7, 8, 13 and 14. The new file
  // therefore ends after 15 values, not 30, and the places skipped before and between the two rows
  // read as 0.
  a.write_part_real_2d(w);
  EXPECT_EQ(values_of<float>(read_file(dir / "p.bin")),
            (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 3, 4}));
}

}  // namespace
}  // namespace vorozo
