/*
 * Tests how arrays write and read their headers: the text lines beside a raw data file, the ESRI
 * header of a float grid and the opening lines of an ASCII grid. A typical test fills an array or
 * writes header bytes into a temporary directory, sets the file name, calls the header or
 * whole-file methods and compares the text or the fields. The ending of the name steers the form,
 * so the name has to be set first. Later tests feed broken headers and check the error's file,
 * line and wording, and some of those contents are also passed to expect_seed as fuzz seeds.
 */
#include "arrays/array_header_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>

#include <sstream>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays_support.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::bytes_of;
using test::read_file;
using test::TempDir;
using test::write_file;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Directory of the fixture files, taken from a macro that the build must define as a string.
const std::string data_dir = VOROZO_TEST_DATA;

// Gives the array a grid whose x and y values differ, so that a swap of two fields shows in the
// output. The third axis and the blocks keep the header's defaults. init_array also sets the
// kind's own type code, so the same grid serves real and integer arrays.
void make_grid(QUOR_ARRAY& a, std::int32_t nx, std::int32_t ny) {
  HEADER_QUOR_GENERIC h;
  h.nbx = nx;
  h.nby = ny;
  h.dx = 2.0;
  h.dy = 0.5;
  h.origx = 100.0;
  h.origy = -20.0;
  h.translx = 150000.0;
  h.transly = 160000.0;
  a.init_array(h);
}

// Exact header text for make_grid with 4 by 3 cells in a four-byte real array. After the colon an
// integer takes 6 characters, an origin 19, a cell size 17 and a translation 19. Other tests cut
// this text by position or at a key, so a changed width shifts their offsets: the first line is 12
// bytes long, hence substr(12) further down.
const std::string single_text =
    "NbX :     4\n"
    "NbY :     3\n"
    "OrigX :         100.000000\n"
    "OrigY :         -20.000000\n"
    "dX :     2.0000000000\n"
    "dY :     0.5000000000\n"
    "TypeEnregistrement : 1\n"
    "TranslX :    150000.00000000\n"
    "TranslY :    160000.00000000\n";

// The header's name is the whole name of the data file with .txt added, a.bin giving a.bin.txt;
// the old ending is not replaced. The comparison covers blanks and line ends as well as values.
TEST(HeaderText, SingleBlockArrayByteForByte) {
  TempDir dir;
  QUOR_REAL_2D a;
  make_grid(a, 4, 3);
  a.filename = dir / "a.bin";
  a.write_header_array();
  EXPECT_EQ(read_file(dir / "a.bin.txt"), single_text);
}

// A layered array writes code 7 and puts its third axis after the nine common lines. The second
// half spoils a key without touching the widths and reads the result into a fresh array.
TEST(HeaderText, ThreeDimensionalArrayAddsFourLinesReadByColumn) {
  TempDir dir;
  QUOR_REAL_3D a;
  HEADER_QUOR_GENERIC h;
  h.nbx = 2;
  h.nby = 2;
  h.nbz = 5;
  h.dx = h.dy = 1.0;
  h.dz = 0.25;
  h.origz = -3.5;
  h.translz = 12.0;
  a.init_real_3d(h);
  a.filename = dir / "c.bin";
  a.write_header_array();
  const std::string text = read_file(dir / "c.bin.txt");
  EXPECT_THAT(text, ::testing::EndsWith("TypeEnregistrement : 7\n"
                                        "TranslX :         0.00000000\n"
                                        "TranslY :         0.00000000\n"
                                        "NbZ :     5\n"
                                        "OrigZ :          -3.500000\n"
                                        "dZ :     0.2500000000\n"
                                        "TranslZ :        12.00000000\n"));
  // The four lines are read from fixed columns, whatever stands before them.
  std::string edited = text;
  // The replacement has as many characters as the key, so the value stays in its columns; a
  // shorter or longer one would move it.
  edited.replace(edited.find("NbZ :"), 5, "#####");
  write_file(dir / "c.bin.txt", edited);
  QUOR_REAL_3D b;
  b.filename = dir / "c.bin";
  b.read_header_array();
  EXPECT_EQ(b.nbz, 5);
  EXPECT_EQ(b.origz, -3.5);
  EXPECT_EQ(b.dz, 0.25);
  EXPECT_EQ(b.translz, 12.0);
}

// A block adds six lines after the NbBlocs line, without a type code or a translation. Reading has
// to derive what the text leaves out, and writing the array that was read must give the same bytes
// again, which shows that nothing derived gets into the file.
TEST(HeaderText, MultiBlockArrayByteForByteAndBack) {
  TempDir dir;
  HEADER_QUOR_ARRAY h;
  h.nbx = 1;
  h.nby = 1;
  h.dx = 30.0;
  h.dy = 20.0;
  h.origx = 1000.0;
  h.origy = 2000.0;
  h.translx = 50.0;
  h.nbblocks = 2;
  HEADER_QUOR_GENERIC b1;
  b1.nbx = 2;
  b1.nby = 2;
  b1.dx = b1.dy = 5.0;
  HEADER_QUOR_GENERIC b2;
  b2.nbx = 3;
  b2.nby = 1;
  b2.dx = b2.dy = 2.5;
  b2.origx = 10.0;
  b2.origy = 17.5;
  h.block_headers = {b1, b2};
  QUOR_REAL_MB_2D a;
  a.init_real_mb_2d(h);
  a.filename = dir / "mb.bin";
  a.write_header_array();
  const std::string expected =
      "NbX :     1\n"
      "NbY :     1\n"
      "OrigX :        1000.000000\n"
      "OrigY :        2000.000000\n"
      "dX :    30.0000000000\n"
      "dY :    20.0000000000\n"
      "TypeEnregistrement : 3\n"
      "TranslX :        50.00000000\n"
      "TranslY :         0.00000000\n"
      "NbBlocs :     2\n"
      "NbX :     2\n"
      "NbY :     2\n"
      "OrigX :           0.000000\n"
      "OrigY :           0.000000\n"
      "dX :     5.0000000000\n"
      "dY :     5.0000000000\n"
      "NbX :     3\n"
      "NbY :     1\n"
      "OrigX :          10.000000\n"
      "OrigY :          17.500000\n"
      "dX :     2.5000000000\n"
      "dY :     2.5000000000\n";
  EXPECT_EQ(read_file(dir / "mb.bin.txt"), expected);

  QUOR_REAL_MB_2D b;
  b.filename = dir / "mb.bin";
  b.read_header_array();
  EXPECT_EQ(b.type_code, 3);
  // Ends the test on failure, because the lines below dereference block(2).
  ASSERT_EQ(b.nb_blocks, 2);
  EXPECT_EQ(b.block(2)->nbx, 3);
  EXPECT_EQ(b.block(2)->origy, 17.5);
  EXPECT_EQ(b.block(2)->dy, 2.5);
  // The block part of the file holds no code; 1 comes from the kind of the block.
  EXPECT_EQ(b.block(1)->type_code, 1);
  // The array's translation plus its origin: 50 + 1000 in x and 0 + 2000 in y. The block's own
  // origin stays relative to that point, as origy 17.5 above shows.
  EXPECT_EQ(b.block(1)->translx, 1050.0);
  EXPECT_EQ(b.block(1)->transly, 2000.0);
  EXPECT_EQ(b.block(1)->parent, &b);
  // The values wait for the data read, which checks the blocks against the
  // data file first.
  EXPECT_FALSE(b.block(2)->values.allocated());
  b.filename = dir / "again.bin";
  b.write_header_array();
  EXPECT_EQ(read_file(dir / "again.bin.txt"), expected);

  // A single-block kind reads past the block part and keeps no blocks.
  QUOR_REAL_2D single;
  single.filename = dir / "mb.bin";
  single.read_header_array();
  // Reading the header alone keeps the code found in the file; turning it into the kind's own code
  // is left to the data read.
  EXPECT_EQ(single.type_code, 3);
  EXPECT_EQ(single.nb_blocks, 0);
  EXPECT_EQ(single.nbx, 1);
}

// The writer goes by nb_blocks, the reader by the type code. An integer array of code 6 with
// nb_blocks 1 therefore writes a NbBlocs line that the reader passes over, and the count comes
// back as 0.
TEST(HeaderText, BlockPartIsWrittenForAnyKindButReadOnlyForMultiBlockCodes) {
  TempDir dir;
  QUOR_INTEGER_2D a;
  make_grid(a, 2, 2);
  a.nb_blocks = 1;
  a.filename = dir / "i.bin";
  a.write_header_array();
  EXPECT_THAT(read_file(dir / "i.bin.txt"), HasSubstr("NbBlocs :     1\n"));
  QUOR_INTEGER_2D b;
  b.filename = dir / "i.bin";
  b.read_header_array();
  EXPECT_EQ(b.nb_blocks, 0);
  EXPECT_EQ(b.type_code, 6);
}

// A value belongs to its line number, so unknown keys such as "anything" or "x" do no harm, and a
// first line without a colon still gives 120. Text after the number and the carriage returns of
// CRLF files must not spoil it. A key that belongs to another line is a different matter: it is
// refused, as the test of misread values shows.
TEST(HeaderText, ReadByPositionAfterTheColonOrWholeWithoutOne) {
  TempDir dir;
  write_file(dir / "p.bin.txt",
             "   120\r\n"
             "anything:  7.9\r\n"
             "x: 1.5\r\n"
             "y: -2.25 trailing words\r\n"
             "dx :1\r\n"
             "dy :2.5\r\n"
             "code : 1\r\n"
             "a: 3\r\n"
             "TranslY :5\r\n");
  QUOR_REAL_2D a;
  a.filename = dir / "p.bin";
  a.read_header_array();
  EXPECT_EQ(a.nbx, 120);
  EXPECT_EQ(a.nby, 7);  // the decimals of an integer are dropped
  EXPECT_EQ(a.origx, 1.5);
  EXPECT_EQ(a.origy, -2.25);
  EXPECT_EQ(a.dx, 1.0);
  EXPECT_EQ(a.dy, 2.5);  // after a colon without a blank
  EXPECT_EQ(a.type_code, 1);
  EXPECT_EQ(a.translx, 3.0);
  EXPECT_EQ(a.transly, 5.0);
}

// The usual layout has fixed widths, and a number may need more. 1000000 has 7 digits for a field
// of 6, and -123456789012.250000 has 20 characters for a field of 19. Such a value is written
// whole after one blank, and it comes back exactly because these lines are read from the colon on.
TEST(HeaderText, ValuesTooWideForTheirFieldAreWrittenInFullAfterABlank) {
  TempDir dir;
  QUOR_REAL_2D a;
  // The order is type code, nbx, nby, dx, dy, origx, origy, translx, transly. A block count and a
  // third axis may follow and are left out here.
  a.set_header_values_array(1, 1000000, 123456, 0.25, 12345678.5, -123456789012.25, 99999999999.5,
                            0.0, 0.0);
  a.filename = dir / "w.bin";
  a.write_header_array();
  const std::string text = read_file(dir / "w.bin.txt");
  EXPECT_THAT(text, HasSubstr("NbX : 1000000\n"));
  EXPECT_THAT(text, HasSubstr("NbY : 123456\n"));  // fills the field: a blank keeps it apart
  EXPECT_THAT(text, HasSubstr("OrigX : -123456789012.250000\n"));
  EXPECT_THAT(text, HasSubstr("OrigY : 99999999999.500000\n"));  // fits with a blank
  EXPECT_THAT(text, HasSubstr("dY : 12345678.5000000000\n"));
  // Fixed-width output in the manner of Fortran fills a field with asterisks when the number does
  // not fit, and the value would be lost.
  EXPECT_THAT(text, ::testing::Not(HasSubstr("*")));
  QUOR_REAL_2D b;
  b.filename = dir / "w.bin";
  b.read_header_array();
  EXPECT_EQ(b.nbx, 1000000);
  EXPECT_EQ(b.nby, 123456);
  EXPECT_EQ(b.origx, -123456789012.25);
  EXPECT_EQ(b.dy, 12345678.5);

  // The .flt ending switches the same array to the ESRI form, written to w.hdr. There
  // 123456789.50000 has 15 characters and fills its field, so a blank has to keep it apart from
  // the key once more.
  a.filename = dir / "w.flt";
  a.origx = 123456789.5;
  a.write_header_array();
  const std::string esri = read_file(dir / "w.hdr");
  EXPECT_THAT(esri, HasSubstr("xllcorner 123456789.50000\n"));
  EXPECT_THAT(esri, HasSubstr("ncols     1000000\n"));
}

// Header reals read back as they were and every line stays within the
// 100-character record it is read in: 1e100 is not written in full fixed
// notation (110 characters, read back as about 1e89).
TEST(HeaderText, RealsReadBackAndLinesStayWithinTheRecord) {
  // Very large and very small magnitudes, a third that has no finite decimal form, 2.5e-7 that six
  // decimals would turn into 0, and a value with more decimals than the usual layout keeps. The
  // comparisons below are exact, so enough digits for a full round trip have to be written.
  const double values[] = {1e100, 1e308, -1e308, 1.0 / 3.0, 1e-300, 2.5e-7, 123456789.123456789};
  for (std::size_t k = 0; k < std::size(values); ++k) {
    const double v = values[k];
    SCOPED_TRACE(v);
    TempDir dir;
    QUOR_REAL_3D a;
    a.set_header_values_array(7, 2, 3, 1.0, 1.0, v, v, v, -v);
    // A cell size must be finite and above 0 or the reader refuses it, so the negative value goes
    // in by its magnitude. Origins and translations keep their sign.
    a.dx = a.dy = std::abs(v);
    // A layered header with fewer than 1 layer would be refused when read back.
    a.nbz = 2;
    a.dz = std::abs(v);
    a.origz = v;
    a.translz = v;
    a.filename = dir / "w.bin";
    a.write_header_array();
    // The target's first byte: kind 5 (real 3-D), a header text.
    test::expect_seed("arrays_header_fuzz", "reals " + std::to_string(k),
                      "\x05" + read_file(dir / "w.bin.txt"));
    // getline drops the line end, so the limit of 100 applies to the characters alone.
    std::istringstream lines(read_file(dir / "w.bin.txt"));
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 100u) << line;
    QUOR_REAL_3D b;
    b.filename = dir / "w.bin";
    b.read_header_array();
    EXPECT_EQ(b.origx, v);
    EXPECT_EQ(b.origy, v);
    EXPECT_EQ(b.translx, v);
    EXPECT_EQ(b.transly, -v);
    EXPECT_EQ(b.dx, std::abs(v));
    EXPECT_EQ(b.dz, std::abs(v));
    EXPECT_EQ(b.origz, v);
    EXPECT_EQ(b.translz, v);
  }
}

// ---- ESRI headers -----------------------------------------------------------------

TEST(EsriHeader, WrittenForFloatGridsAndGeoTiffsByteForByte) {
  TempDir dir;
  QUOR_REAL_2D a;
  make_grid(a, 4, 3);
  a.filename = dir / "g.flt";
  a.write_header_array();
  // The form has a single cell size, taken from dx (2.0, not the 0.5 of dy), and the corner is the
  // origin without the translation. The last lines say 32-bit float whatever the kind: the integer
  // array below gives the same bytes.
  const std::string expected =
      "ncols           4\n"
      "nrows           3\n"
      "xllcorner      100.00000\n"
      "yllcorner      -20.00000\n"
      "cellsize        2.00000\n"
      "nodata_value        -999\n"
      "byteorder LSBFIRST\n"
      "nbits          32\n"
      "pixeltype float\n";
  EXPECT_EQ(read_file(dir / "g.hdr"), expected);
  EXPECT_FALSE(test::exists(dir / "g.flt.txt"));

  // Any kind but the real one writes it beside a ".tif".
  QUOR_INTEGER_2D k;
  // Takes over the grid and the translation of a, so that both arrays describe the same place and
  // their headers can be compared.
  k.copy_header_array(a);
  k.filename = dir / "t.tif";
  // With true the translation is added to the corner: 100 + 150000 = 150100 and -20 + 160000 =
  // 159980. With false the local corner is written, as for g.flt.
  k.write_header_array(true);
  EXPECT_THAT(read_file(dir / "t.hdr"),
              HasSubstr("xllcorner   150100.00000\nyllcorner   159980.00000\n"));
  k.write_header_array(false);
  EXPECT_EQ(read_file(dir / "t.hdr"), expected);
  // A real array's GeoTIFF takes its header with its temporary float grid:
  // an existing header of the same stem is not touched.
  test::write_file(dir / "t.hdr", "someone else's");
  a.filename = dir / "t.tif";
  a.write_header_array(true);
  EXPECT_EQ(read_file(dir / "t.hdr"), "someone else's");

  // An ASCII grid carries its header in its own first lines, and n.hdr is itself the name of a
  // header. Neither may get a header text beside it, and the .hdr ending must not be added twice.
  for (const char* name : {"n.asc", "n.hdr"}) {
    a.filename = dir / name;
    a.write_header_array();
  }
  EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename().string().empty(),
            false);
  EXPECT_FALSE(test::exists(dir / "n.asc.txt"));
  EXPECT_FALSE(test::exists(dir / "n.hdr.txt"));
  EXPECT_FALSE(test::exists(dir / "n.hdr.hdr"));
}

// The ESRI form keeps only part of the array. dy was 0.5 and comes back as 2.0 from the single
// cell size, and the translation comes back as 0 because the file does not hold it.
TEST(EsriHeader, OwnFormReadBackAndTheFloatGridNameKept) {
  TempDir dir;
  QUOR_REAL_2D a;
  make_grid(a, 4, 3);
  a.filename = dir / "g.flt";
  a.write_header_array();
  QUOR_REAL_2D b;
  b.filename = dir / "g.flt";
  b.read_header_array();
  // The header was found in g.hdr, yet the name still points to the values, so a data read can
  // follow.
  EXPECT_EQ(b.filename, dir / "g.flt");
  EXPECT_EQ(b.type_code, 1);
  EXPECT_EQ(b.nbx, 4);
  EXPECT_EQ(b.nby, 3);
  EXPECT_EQ(b.origx, 100.0);
  EXPECT_EQ(b.origy, -20.0);
  EXPECT_EQ(b.dx, 2.0);
  EXPECT_EQ(b.dy, 2.0);  // square cells
  EXPECT_EQ(b.translx, 0.0);
}

// This form names its keys, so their order is free, and it gives the centre of the upper left
// cell. The corner lies half a cell to the left, 101 - 1 = 100. In y the rows are taken off and
// half a cell is added: 219 - 10 * 2 + 1 = 200.
TEST(EsriHeader, RasterToolFormTurnsTheUpperLeftCentreIntoTheLowerLeftCorner) {
  TempDir dir;
  write_file(
      dir / "dem.hdr",
      "BYTEORDER I\nNROWS 10\nULYMAP 219\nXDIM 2\nULXMAP 101\nYDIM 2\nLAYOUT BIL\nNCOLS 7\n");
  QUOR_REAL_2D a;
  // The name has no ending: the header is found as dem.hdr, and reading it completes the name.
  a.filename = dir / "dem";
  a.read_header_array();
  EXPECT_EQ(a.origx, 100.0);
  EXPECT_EQ(a.origy, 219.0 - 20.0 + 1.0);
  EXPECT_EQ(a.nbx, 7);
  EXPECT_EQ(a.nby, 10);
  EXPECT_EQ(a.filename, dir / "dem.flt");  // the values are in the float grid

  // The header GDAL writes, from the fixture.
  write_file(dir / "gdal.hdr", read_file(data_dir + "/raster_tool.hdr"));
  QUOR_REAL_2D g;
  g.filename = dir / "gdal.flt";
  g.read_header_array();
  EXPECT_EQ(g.nbx, 4);
  EXPECT_EQ(g.nby, 3);
  EXPECT_EQ(g.origx, 100.0);
  EXPECT_EQ(g.origy, 200.0);
  EXPECT_EQ(g.dx, 2.0);

  // Corner keys, and cells that are not square keep both sizes.
  write_file(dir / "rect.hdr",
             "BYTEORDER I\nNCOLS 3\nNROWS 2\nXLLCORNER 5\nYLLCORNER 6\nXDIM 2\nYDIM 4\n");
  // XLLCORNER and YLLCORNER already are the lower left corner, so no half cell is taken off.
  // Treated as a centre with XDIM 2, the 5 would have become 4.
  QUOR_REAL_2D r;
  r.filename = dir / "rect.flt";
  r.read_header_array();
  EXPECT_EQ(r.origx, 5.0);
  EXPECT_EQ(r.origy, 6.0);
  EXPECT_EQ(r.dx, 2.0);
  EXPECT_EQ(r.dy, 4.0);
}

// The recording console takes the place of the real one while the scope object lives, so the
// warning can be compared and the pause needs no person. Reading the header triggers both, whether
// or not values are read after it.
TEST(EsriHeader, BigEndianWarningGoesToTheConsoleAndTheValuesAreSwapped) {
  TempDir dir;
  RecordingConsole recorded;
  ScopedConsole scope(recorded);
  // The centre of the upper left cell at 0.5, 1.5 puts the lower left corner at 0, 0, since 1.5 -
  // 2 * 1 + 0.5 = 0. YDIM is left out, and the cells are square with the size of XDIM.
  write_file(dir / "be.hdr", "BYTEORDER M\nNCOLS 2\nNROWS 2\nXDIM 1\nULXMAP 0.5\nULYMAP 1.5\n");
  // Top row 1.5, -2; bottom row 1e-3, 65536, each float big-endian.
  std::string bytes;
  for (const float v : {1.5f, -2.0f, 1e-3f, 65536.0f}) {
    const auto u = std::bit_cast<std::uint32_t>(v);
    // Starting with the shift by 24 puts the most significant byte first on any machine: 1.5f
    // becomes the bytes 3F C0 00 00.
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(u >> shift);
  }
  write_file(dir / "be.flt", bytes);
  QUOR_REAL_2D a;
  a.read_file_array(dir / "be.flt");
  EXPECT_EQ(recorded.transcript(),
            "Attention -- format de fichier flt en BigEndian?? -- v\xC3\xA9rifier !\n");
  EXPECT_EQ(recorded.answer_requests(), 1u);  // the pause, answered at once
  EXPECT_EQ(a.nbx, 2);
  // The file starts with the top row and the array with the bottom row, so the two rows change
  // places while the order within a row stays.
  EXPECT_THAT(a.values.span(), ElementsAre(1e-3f, 65536.0f, 1.5f, -2.0f));
  // A window of the same file: its upper-right cell.
  HEADER_QUOR_ARRAY window;
  window.nbx = 1;
  window.nby = 1;
  window.dx = window.dy = 1.0;
  // A corner at 1, 1 in unit cells counted from 0, 0 means column 2 and row 2, which is the second
  // value in the file.
  window.origx = 1.0;
  window.origy = 1.0;
  QUOR_REAL_2D w;
  w.read_file_array(dir / "be.flt", &window);
  EXPECT_THAT(w.values.span(), ElementsAre(-2.0f));

  // Empties the transcript only. The count of answers runs on, and the last line of this test
  // relies on that.
  recorded.clear();
  write_file(dir / "own.hdr",
             "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -999\n"
             "byteorder msbfirst\n");
  a.filename = dir / "own.flt";
  a.read_header_array();
  EXPECT_THAT(recorded.transcript(), HasSubstr("BigEndian"));
  recorded.clear();
  write_file(dir / "own.hdr",
             "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -999\n"
             "byteorder lsbfirst\n");
  a.read_header_array();
  EXPECT_EQ(recorded.transcript(), "");
  // One request for the whole read, one for the window and one for the msbfirst header; the
  // lsbfirst header adds none.
  EXPECT_EQ(recorded.answer_requests(), 3u);
}

// Shows which header an ASCII grid obeys: a .txt beside it wins over the grid's own first lines,
// and a .hdr of the same stem is passed over.
TEST(EsriHeader, AsciiGridHeaderLinesAndTheTextHeaderWins) {
  TempDir dir;
  write_file(dir / "g.asc", read_file(data_dir + "/grid_crlf.asc"));
  QUOR_REAL_2D a;
  a.filename = dir / "g.asc";
  a.read_header_array();
  EXPECT_EQ(a.nbx, 4);
  EXPECT_EQ(a.nby, 3);
  EXPECT_EQ(a.origx, 100.5);
  EXPECT_EQ(a.origy, -200.25);
  EXPECT_EQ(a.dx, 2.5);
  EXPECT_EQ(a.dy, 2.5);
  EXPECT_EQ(a.filename, dir / "g.asc");

  // A header text beside any name comes first, then an ESRI header.
  QUOR_REAL_2D t;
  make_grid(t, 9, 9);
  t.filename = dir / "g.asc";
  write_file(dir / "g.asc.txt", single_text);
  // One cell only, unlike the other two sources, so counts taken from this file would show at
  // once.
  write_file(dir / "g.hdr", "BYTEORDER I\nNCOLS 1\nNROWS 1\n");
  a.read_header_array();
  EXPECT_EQ(a.nbx, 4);
  EXPECT_EQ(a.nby, 3);
  // The header text and the grid's own lines both say 4 by 3 cells. The origin tells them apart:
  // 100.0 in the text, 100.5 in the grid.
  EXPECT_EQ(a.origx, 100.0);
  // An ESRI header of the same stem belongs to another grid: the ASCII grid
  // reads its own lines and keeps its name.
  std::filesystem::remove(dir / "g.asc.txt");
  a.filename = dir / "g.asc";
  a.read_header_array();
  EXPECT_EQ(a.nbx, 4);
  EXPECT_EQ(a.filename, dir / "g.asc");

  // The nodata line is optional.
  write_file(dir / "n.asc", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1.5\n3 4\n");
  // Without a nodata line the sixth line already holds values, so it has to be told apart by its
  // content and must not be skipped.
  QUOR_REAL_2D n;
  n.read_file_array(dir / "n.asc");
  EXPECT_EQ(n.dx, 1.5);
  EXPECT_EQ(n.value(1, 1), 3.0f);
  EXPECT_EQ(n.value(2, 1), 4.0f);
}

// The failure is reported twice, on the console and as an IoError, with the same wording. The
// names cover endings that lead to different forms of header, and a name without an ending.
TEST(HeaderFile, MissingHeaderSaysFileNotFound) {
  TempDir dir;
  RecordingConsole recorded;
  ScopedConsole scope(recorded);
  for (const char* name : {"none.bin", "none.flt", "none.asc", "none.tif", "none"}) {
    // Otherwise the message for the previous name would still be there and the exact comparison
    // below would fail.
    recorded.clear();
    QUOR_REAL_2D a;
    a.filename = dir / name;
    try {
      a.read_header_array();
      FAIL() << name;
    } catch (const IoError& e) {
      EXPECT_THAT(e.what(), HasSubstr("File not found -- Retry!")) << name;
      EXPECT_THAT(e.file(), HasSubstr(name));
    }
    EXPECT_EQ(recorded.transcript(), "File not found -- Retry!\n") << name;
  }
  // Beside a data file that is there, the missing file is its header.
  write_file(dir / "data.bin", std::string(16, '\0'));
  QUOR_REAL_2D a;
  try {
    a.read_file_array(dir / "data.bin");
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), dir / "data.bin.txt");
    EXPECT_THAT(e.what(), HasSubstr("File not found -- Retry!"));
  }
}

// ---- Malformed headers ---------------------------------------------------------------

struct Malformed {
  const char* name;     // file the array is read from
  const char* header;   // file written beside it
  std::string content;  // its bytes
  const char* says;     // part of the message
};

// Whatever is wrong with the content has to come out as the library's Error. A bare conversion or
// memory exception of the standard library would not match the catch below and would fail the
// test.
TEST(HeaderFile, MalformedHeadersGiveTheLibrarysErrorNamingTheFile) {
  const std::string nine = single_text;
  // nine.substr(12) drops the first line, so that a spoilt NbX can take its place. Block counts
  // are input too: one header promises 2 blocks and stops inside the second, another announces
  // 2000000000. Where name and header are both g.asc, header and values share one file.
  const std::vector<Malformed> cases = {
      {"a.bin", "a.bin.txt", "", "ends before this line (NbX)"},
      {"a.bin", "a.bin.txt", "NbX : 4\nNbY : 3\nOrigX : 0\nOrigY : 0\n", "(dX)"},
      {"a.bin", "a.bin.txt", "NbX : four\n" + nine.substr(12), "integer"},
      {"a.bin", "a.bin.txt", "NbX : 99999999999\n" + nine.substr(12), "32-bit"},
      {"a.bin", "a.bin.txt", "NbX : 4\nNbY : 3\nOrigX : abc\n" + nine.substr(50), "abc"},
      {"a.bin", "a.bin.txt", std::string("\0\xff\x01:\x80\n", 6), "integer"},
      {"c.bin", "c.bin.txt",
       "NbX : 1\nNbY : 1\nO : 0\nO : 0\nd : 1\nd : 1\nT : 7\nT : 0\nT : 0\nNbZ :     2\n",
       "(OrigZ)"},
      {"m.bin", "m.bin.txt", "NbX : 1\nNbY : 1\nO : 0\nO : 0\nd : 1\nd : 1\nT : 3\nT : 0\nT : 0\n",
       "(NbBlocs)"},
      {"m.bin", "m.bin.txt",
       "NbX : 1\nNbY : 1\nO : 0\nO : 0\nd : 1\nd : 1\nT : 3\nT : 0\nT : 0\nNbBlocs :     2\n"
       "NbX :     1\nNbY :     1\nOrigX : 0\nOrigY : 0\ndX : 1\ndY : 1\nNbX :     1\n",
       "2 blocks"},
      {"m.bin", "m.bin.txt",
       "NbX : 1\nNbY : 1\nO : 0\nO : 0\nd : 1\nd : 1\nT : 9\nT : 0\nT : 0\n"
       "NbBlocs : 2000000000\n",
       "2000000000 blocks"},
      {"m.bin", "m.bin.txt",
       "NbX : 1\nNbY : 1\nO : 0\nO : 0\nd : 1\nd : 1\nT : 3\nT : 0\nT : 0\nNbBlocs :     1\n"
       "NbX :    x1\nNbY :     1\nOrigX : 0\nOrigY : 0\ndX : 1\ndY : 1\n",
       "integer"},
      {"e.flt", "e.hdr", "", "empty"},
      {"e.flt", "e.hdr", "ncols 4\nnrows 3\nxllcorner 0\n", "yllcorner"},
      {"e.flt", "e.hdr", "ncols many\nnrows 3\n", "many"},
      {"e.flt", "e.hdr",
       "ncols 4\nnrows three\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value 0\nb L\n",
       "three"},
      {"e.flt", "e.hdr", "BYTEORDER I\nNROWS ten\n", "ten"},
      {"e.flt", "e.hdr", "BYTEORDER I\nNROWS 10\nNCOLS\n", "e.hdr"},
      {"e.flt", "e.hdr", "BYTEORDER I\nULXMAP 1..5\n", "1..5"},
      // without its optional nodata line, the grid lacks two rows
      {"g.asc", "g.asc", "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3 4\n",
       "ends before row 2"},
      {"g.asc", "g.asc", "ncols 4\nnrows 3\nxllcorner 0\n9 8\n", "keyword and a number"},
      {"g.asc", "g.asc", "ncols 4\nnrows 3\n", "xllcorner"},
      {"g.asc", "g.asc", "ncols 4.5\nnrows 3\n", "g.asc"},
      {"g.asc", "g.asc", "", "ncols"},
  };
  for (const Malformed& c : cases) {
    // The target's first byte: kind 0 (real), then the form.
    const char form = c.header[2] == 'b' ? 0x00 : c.header[2] == 'h' ? 0x10 : 0x20;
    // The index comes from the address of the element, so the loop variable has to stay a
    // reference; the address of a copy would give a meaningless difference.
    test::expect_seed("arrays_header_fuzz", "malformed " + std::to_string(&c - cases.data()),
                      std::string(1, form) + c.content);
    TempDir dir;
    write_file(dir / c.header, c.content);
    // A single-block array still goes through the block lines that codes 3 and 9 announce, so the
    // m.bin cases fail here as well.
    QUOR_REAL_2D a;
    try {
      // Reads the values too, because missing rows of an ASCII grid do not show in its header.
      a.read_file_array(dir / c.name);
      ADD_FAILURE() << "no error for " << c.header << ":\n" << c.content;
    } catch (const Error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.header)) << c.content;
      EXPECT_THAT(e.what(), HasSubstr(c.says)) << c.content;
    }
  }
}

// Headers whose values would be misread (a blank value as 0 or -99999, a
// cell size that divides by 0, a negative count, a 3-D grid without layers)
// are refused where the value stands.
TEST(HeaderFile, ValuesThatWouldBeMisreadAreContentErrorsNamingFileAndLine) {
  const std::string head = "NbX : 4\nNbY : 3\nO : 0\nO : 0\n";
  const std::string after_d = "T : 1\nT : 0\nT : 0\n";
  // Used with substr(8), which drops the 8 bytes of the first line so that another NbX can stand
  // there.
  const std::string grid_2d = head + "d : 1\nd : 1\n" + after_d;
  const std::string mb = head + "d : 1\nd : 1\nT : 3\nT : 0\nT : 0\n";
  struct Case {
    const char* name;
    const char* header;
    std::string content;
    // Counted from 1 and compared exactly, while says need only be part of the message.
    long line;
    const char* says;
  };
  // A value that is present is reported at its own line. A missing key has none, so the last line
  // is named: 3 for a three-line header without NROWS. NaN has its own case because it compares
  // false with 0 and would slip through a plain test for sizes at or below 0. 1e380 is past the
  // largest double, about 1.8e308. Letter case does not matter for keys: dy is refused in the
  // place of dX, while the position test above gets through with dx there.
  const std::vector<Case> cases = {
      {"a.bin", "a.bin.txt", "\n\n\n\n\n\n\n\n\n", 1, "no value"},
      {"a.bin", "a.bin.txt", head + "dX :\nd : 1\n" + after_d, 5, "no value"},
      {"a.bin", "a.bin.txt", "NbX : -5\n" + grid_2d.substr(8), 1, "below 0"},
      {"a.bin", "a.bin.txt", head + "d : 0\nd : 1\n" + after_d, 5, "cell size"},
      {"a.bin", "a.bin.txt", head + "d : 1\nd : -2\n" + after_d, 6, "cell size"},
      {"a.bin", "a.bin.txt", head + "d : Inf\nd : 1\n" + after_d, 5, "cell size"},
      {"a.bin", "a.bin.txt", head + "d : NaN\nd : 1\n" + after_d, 5, "cell size"},
      {"c.bin", "c.bin.txt",
       head + "d : 1\nd : 1\nT : 7\nT : 0\nT : 0\nNbZ :     0\nOrigZ : 0\ndZ : 1\nTranslZ : 0\n",
       10, "below 1"},
      {"m.bin", "m.bin.txt", mb + "NbBlocs :    -1\n", 10, "below 0"},
      {"m.bin", "m.bin.txt",
       mb + "NbBlocs :     1\nNbX :    -3\nNbY :     1\nOrigX : 0\nOrigY : 0\ndX : 1\ndY : 1\n", 11,
       "below 0"},
      {"m.bin", "m.bin.txt",
       mb + "NbBlocs :     1\nNbX :     3\nNbY :     1\nOrigX : 0\nOrigY : 0\ndX : 0\ndY : 1\n", 15,
       "cell size"},
      // ESRI headers: counts below 1 and missing cell sizes.
      {"e.flt", "e.hdr", "BYTEORDER I\nNROWS 3\nNCOLS 4\nULXMAP 0\nULYMAP 0\n", 5,
       "cell size is missing"},
      {"e.flt", "e.hdr", "BYTEORDER I\nNROWS 3\nNCOLS 0\nXDIM 1\n", 3, "ncols is 0"},
      {"e.flt", "e.hdr", "BYTEORDER I\nNCOLS 3\nXDIM 1\n", 3, "nrows is missing"},
      {"e.flt", "e.hdr",
       "ncols 0\nnrows 2000000000\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value 0\n"
       "byteorder LSBFIRST\n",
       1, "ncols is 0"},
      {"e.flt", "e.hdr",
       "ncols 4\nnrows -3\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value 0\nb L\n", 2,
       "nrows is -3"},
      {"e.flt", "e.hdr",
       "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize -1\nnodata_value 0\nb L\n", 5,
       "cell size"},
      {"g.asc", "g.asc", "ncols 4\nnrows 0\nxllcorner 0\nyllcorner 0\ncellsize 1\n", 2,
       "nrows is 0"},
      {"g.asc", "g.asc", "ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 0\n5\n", 5,
       "cell size"},
      // Origins and translations past the largest real, "inf" and "nan": no
      // place on any map.
      {"a.bin", "a.bin.txt", "NbX : 4\nNbY : 3\nOrigX : 1e380\nO : 0\nd : 1\nd : 1\n" + after_d, 3,
       "within the range of 64-bit reals"},
      {"a.bin", "a.bin.txt", "NbX : 4\nNbY : 3\nOrigX : Infinity\nO : 0\nd : 1\nd : 1\n" + after_d,
       3, "OrigX is not a finite number: inf"},
      {"a.bin", "a.bin.txt", head + "d : 1\nd : 1\nT : 1\nT : 0\nTranslY : nan\n", 9,
       "TranslY is not a finite number: nan"},
      {"c.bin", "c.bin.txt",
       head + "d : 1\nd : 1\nT : 7\nT : 0\nT : 0\nNbZ :     1\nOrigZ : -inf\ndZ : 1\nTranslZ : 0\n",
       11, "OrigZ is not a finite number: -inf"},
      {"m.bin", "m.bin.txt",
       mb + "NbBlocs :     1\nNbX :     3\nNbY :     1\nOrigX : 0\nOrigY : -inf\ndX : 1\ndY : 1\n",
       14, "block OrigY is not a finite"},
      {"e.flt", "e.hdr",
       "ncols 4\nnrows 3\nxllcorner 1e900\nyllcorner 0\ncellsize 1\nnodata_value 0\nb L\n", 3,
       "x corner is not a finite"},
      {"e.flt", "e.hdr", "BYTEORDER I\nNROWS 3\nNCOLS 4\nXDIM 1\nULYMAP nan\n", 5,
       "y corner is not a finite"},
      {"g.asc", "g.asc", "ncols 1\nnrows 1\nxllcorner 0\nyllcorner inf\ncellsize 1\n5\n", 4,
       "y corner is not a finite"},
      // Values are read by their line: a line whose key is another line's
      // would swap the grid without a word.
      {"a.bin", "a.bin.txt", "NbY : 3\nNbX : 4\nO : 0\nO : 0\nd : 1\nd : 1\n" + after_d, 1,
       "holds the key \"NbY\" where \"NbX\" stands"},
      {"a.bin", "a.bin.txt", "NbX : 4\nNbY : 3\nOrigY : 0\nOrigX : 5\nd : 1\nd : 1\n" + after_d, 3,
       "holds the key \"OrigY\" where \"OrigX\" stands"},
      {"a.bin", "a.bin.txt", head + "dy : 1\ndx : 2\n" + after_d, 5,
       "holds the key \"dy\" where \"dX\" stands"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // The target's first byte: kind 6 (real multi-block), then the form.
    const char form = c.header[2] == 'b' ? 0x00 : c.header[2] == 'h' ? 0x10 : 0x20;
    test::expect_seed("arrays_header_fuzz", "misread " + std::to_string(&c - cases.data()),
                      std::string(1, static_cast<char>(6 | form)) + c.content);
    TempDir dir;
    write_file(dir / c.header, c.content);
    QUOR_REAL_MB_2D a;  // reads the block part of multi-block headers
    // Only FileContentError is caught below. Another exception, even one from the library, leaves
    // the loop and fails the test.
    try {
      a.read_file_array(dir / c.name);
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), dir / c.header);
      EXPECT_EQ(e.line(), c.line);
      EXPECT_THAT(e.what(), HasSubstr(c.says));
    }
  }
}

// A 2-D file read into a 3-D array gives no layer: refused, where the size
// check would divide by the layer count.
TEST(HeaderFile, ATwoDimensionalFileIntoAThreeDimensionalArrayIsRefused) {
  TempDir dir;
  write_file(dir / "flat.bin.txt", single_text);
  // 4 bytes for each of 4 by 3 cells, the right size for the 2-D grid, so the missing layer is the
  // one thing left to refuse.
  write_file(dir / "flat.bin", std::string(4 * 4 * 3, '\0'));
  QUOR_REAL_3D a;
  try {
    a.read_file_array(dir / "flat.bin");
    FAIL() << "no error";
  } catch (const FileContentError& e) {
    // The data file is named and not the header, whose text is a valid one for a 2-D array.
    EXPECT_EQ(e.file(), dir / "flat.bin");
    EXPECT_THAT(e.what(), HasSubstr("layer"));
  }
}

// A header of another kind's code is read whole, then the data read makes
// the array its own kind: a 2-D kind keeps no third axis of a 3-D header (it
// would not write it, so what it wrote would read back as another grid), a
// 3-D kind keeps its layers. Its header, written, reads back as the same grid.
TEST(HeaderFile, TheDataReadKeepsTheThirdAxisOnlyForALayeredKind) {
  // Keeps the first six lines of the shared text and replaces the rest, from the type code on, by
  // code 7 and a third axis of 2 layers.
  const std::string header_3d = single_text.substr(0, single_text.find("TypeEnregistrement")) +
                                "TypeEnregistrement : 7\n"
                                "TranslX :    150000.00000000\n"
                                "TranslY :    160000.00000000\n"
                                "NbZ :     2\n"
                                "OrigZ :          -3.500000\n"
                                "dZ :     0.2500000000\n"
                                "TranslZ :        12.00000000\n";
  struct Case {
    const char* kind;
    // A factory, since the kinds are different types and a case needs two fresh arrays: one for
    // the given file and one for what was written back.
    std::function<std::unique_ptr<QUOR_ARRAY>()> make;
    std::size_t value_size;
    std::int32_t code;
    // Layers expected after the data read, 0 for a kind without a third axis. It also sizes the
    // data file, where 0 counts as one layer: 4 * 3 * 1 * 4 = 48 bytes for the real 2-D kind, 4 *
    // 3 * 2 * 4 = 96 for the 3-D one.
    std::int32_t nbz;
  };
  const std::vector<Case> cases = {
      {"real 2-D", [] { return std::make_unique<QUOR_REAL_2D>(); }, 4, 1, 0},
      {"double 2-D", [] { return std::make_unique<QUOR_DOUBLE_2D>(); }, 8, 2, 0},
      {"integer 2-D", [] { return std::make_unique<QUOR_INTEGER_2D>(); }, 4, 6, 0},
      {"real 3-D", [] { return std::make_unique<QUOR_REAL_3D>(); }, 4, 7, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TempDir dir;
    write_file(dir / "z.bin.txt", header_3d);
    // A raw file holds exactly the cells of the kind that reads it.
    write_file(dir / "z.bin", std::string(4 * 3 * std::max(c.nbz, 1) * c.value_size, '\0'));
    std::unique_ptr<QUOR_ARRAY> a = c.make();
    a->read_file_array(dir / "z.bin");
    // The file says 7 in each case, and the array ends up with the code of its own kind.
    EXPECT_EQ(a->type_code, c.code);
    EXPECT_EQ(a->nbz, c.nbz);
    EXPECT_EQ(a->dz, c.nbz == 0 ? 0.0 : 0.25);
    EXPECT_EQ(a->origz, c.nbz == 0 ? 0.0 : -3.5);
    EXPECT_EQ(a->translz, c.nbz == 0 ? 0.0 : 12.0);
    EXPECT_EQ(a->nbx, 4);
    EXPECT_EQ(a->nby, 3);
    a->write_file_array(dir / "w.bin");
    std::unique_ptr<QUOR_ARRAY> back = c.make();
    back->read_file_array(dir / "w.bin");
    EXPECT_EQ(back->nbz, a->nbz);
    EXPECT_EQ(back->dz, a->dz);
    EXPECT_EQ(back->origz, a->origz);
    EXPECT_EQ(back->translz, a->translz);
  }
}

// A 170-byte header announcing a block of 3.6 GB makes no values: the data
// read refuses the short data file first.
TEST(HeaderFile, BlocksHugerThanTheDataFileTakeNoMemory) {
  TempDir dir;
  write_file(dir / "m.bin.txt",
             "NbX : 1\nNbY : 1\nO : 0\nO : 0\nd : 1\nd : 1\nT : 3\nT : 0\nT : 0\nNbBlocs : 1\n"
             "NbX : 30000\nNbY : 30000\nOrigX : 0\nOrigY : 0\ndX : 1\ndY : 1\n");
  write_file(dir / "m.bin", std::string(64, '\0'));
  QUOR_REAL_MB_2D a;
  // The header read makes the block with its counts but without values, which leaves the data read
  // free to compare sizes first.
  a.filename = dir / "m.bin";
  a.read_header_array();
  EXPECT_FALSE(a.block(1)->values.allocated());
  try {
    a.read_file_array(dir / "m.bin");
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), dir / "m.bin");
  }
  // Checked again after the failed read: the refusal has to come before the values are made, not
  // after.
  EXPECT_FALSE(a.block(1)->values.allocated());
}

// 2000000000 * 2000000000 cells of 4 bytes are 1.6e19 bytes, more than a signed 64-bit number
// holds (about 9.2e18). The size check has to cope with such a product and still refuse the
// 64-byte file.
TEST(HeaderFile, AnOversizedGridOverAShortFileFailsBeforeAnythingIsRead) {
  TempDir dir;
  write_file(
      dir / "big.bin.txt",
      "NbX : 2000000000\nNbY : 2000000000\nO : 0\nO : 0\nd : 1\nd : 1\nT : 6\nT : 0\nT : 0\n");
  write_file(dir / "big.bin", std::string(64, '\0'));
  QUOR_INTEGER_2D a;
  try {
    a.read_file_array(dir / "big.bin");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("big.bin"));
  }
}

}  // namespace
}  // namespace vorozo
