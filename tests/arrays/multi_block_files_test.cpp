// Files of multi-block arrays: the model's block-mask file with its
// translation and parameter files, selection-mask files, block values and
// the fields read on a model's blocks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays_support.hpp"
#include "core/error.hpp"
#include "geometry/vector.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/grid_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::bytes_of;
using test::grid_header;
using test::read_file;
using test::TempDir;
using test::write_file;
using ::testing::HasSubstr;

// Exercises the files that hold a multi-block array, going through temporary copies of one small
// fixture model. A mask array is written and compared byte for byte, or read from a stem whose
// .trl, .par and .mnap files must be present together. Raw companion files (selection masks, block
// values, fields) hold no header, so their bytes have meaning only through the block sizes already
// set on the array, taken block after block in number order. The tests share no state but the
// read-only fixtures: each works in its own temporary directory, and later steps within a test
// build on the files and arrays left by earlier ones.
const std::string fixtures = std::string(VOROZO_TEST_DATA) + "/mnap/";

// Copies the fixture model (translation (1000, 2000), grid origin (10, 20),
// two blocks) into dir under stem.
std::string model_in(const TempDir& dir, const std::string& stem = "model") {
  // Writing replaces what is there, so a second call with the same stem restores files that a test
  // overwrote or removed. The returned path has no extension, which is the form the mask reader is
  // given.
  for (const char* ext : {".trl", ".par", ".mnap"}) {
    write_file(dir / (stem + ext), read_file(fixtures + "model" + ext));
  }
  return dir / stem;
}

// The values of a file as numpy reads them, one per line.
std::string numpy_values(const std::string& path, const std::string& dtype) {
  // numpy reads the bytes independently of the program's own reader, so a layout error shared by
  // its writer and reader would still show. The dtype fixes the width: "uint8" prints one line per
  // byte.
  const ProgramResult r =
      test::run_tool({test::python, "-c",
                      "import sys, numpy\n"
                      "for v in numpy.fromfile(sys.argv[1], dtype=sys.argv[2]): print(v)\n",
                      path, dtype},
                     "python3-numpy");
  return r.output;
}

// ---- The block-mask file ----------------------------------------------------------------------

// One block of 3 x 2 cells of 2 x 1, every code 1, in a grid at (10, 20)
// translated by (1000, 2000).
void three_by_two(QUOR_INTEGER_MNAP_2D& m) {
  // The block header leaves its origin unset because a block lies relative to the global grid. The
  // array then covers x from 10 to 10 + 3 * 2 = 16 and y from 20 to 20 + 2 * 1 = 22, before the
  // translation.
  m.init_integer_mb_2d(
      test::blocks_header(grid_header({.nbx = 3,
                                       .nby = 2,
                                       .dx = 2.0,
                                       .dy = 1.0,
                                       .origx = 10.0,
                                       .origy = 20.0,
                                       .translx = 1000.0,
                                       .transly = 2000.0}),
                          {grid_header({.nbx = 3, .nby = 2, .dx = 2.0, .dy = 1.0})}));
  for (std::int32_t& v : m.block(1)->values) v = 1;
}

// The whole text is compared, blanks and tabs included, so a change of number width or separator
// fails here even if the file would still read back.
TEST(MaskFile, WrittenByteForByteWithAndWithoutTheTranslation) {
  TempDir dir;
  QUOR_INTEGER_MNAP_2D m;
  three_by_two(m);
  // Row 1 is the bottom row in memory but the last in the file, so this 0 ends the second line of
  // codes and not the first.
  m.block(1)->value(3, 1) = 0;  // the bottom row comes last
  // The blanks after the name are dropped: the file is found below without them.
  m.write_file_array(dir / "m.mnap  ");
  // The lines are the block count, the cell sizes, the x bounds, the y bounds, the cell counts,
  // the rows from the top down, and the number of outline vertices, 0 here.
  EXPECT_EQ(read_file(dir / "m.mnap"),
            "  1\n"
            "   2.0000000000000000        1.0000000000000000     \n"
            "   10.000000000000000        16.000000000000000     \n"
            "   20.000000000000000        22.000000000000000     \n"
            "           3           2\n"
            "1\t1\t1\t\n"
            "1\t1\t0\t\n"
            "0\n");
  // The last argument adds the translation to the bounds: 10 + 1000 = 1010 and 20 + 2000 = 2020.
  // The limits of 1 do not tile a mask array, which is still written as one block of 3 x 2. Asking
  // for the selection mask makes no extra file, as no block has one.
  m.write_file_array(dir / "w.mnap", MaskFile::write, 1, 1, true);
  EXPECT_EQ(read_file(dir / "w.mnap"),
            "  1\n"
            "   2.0000000000000000        1.0000000000000000     \n"
            "   1010.0000000000000        1016.0000000000000     \n"
            "   2020.0000000000000        2022.0000000000000     \n"
            "           3           2\n"
            "1\t1\t1\t\n"
            "1\t1\t0\t\n"
            "0\n");
  EXPECT_FALSE(test::exists(dir / "w.mnap.napbino"));

  // Codes and counts beyond their digits are written in full.
  m.block(1)->value(1, 2) = 12;
  // Both codes are in row 2, the top one, so they open the first line of codes, right after the
  // cell counts.
  m.block(1)->value(2, 2) = -3;
  m.write_file_array(dir / "c.mnap");
  EXPECT_THAT(read_file(dir / "c.mnap"), HasSubstr("\n12\t-3\t1\t\n"));
}

TEST(MaskFile, ReadWithItsTranslationAndParameterFiles) {
  TempDir dir;
  const std::string stem = model_in(dir);
  QUOR_INTEGER_MNAP_2D m;
  // The name may come with blanks around it and without an extension. The stored file name is
  // trimmed and ends in .mnap, which matters later because field names are derived from it.
  m.read_file_array("  " + stem + "  ");
  EXPECT_EQ(m.filename, stem + ".mnap");
  EXPECT_EQ(m.translx, 1000.0);
  EXPECT_EQ(m.transly, 2000.0);
  EXPECT_EQ(m.dx, 2.0);
  EXPECT_EQ(m.dy, 1.0);
  EXPECT_EQ(m.nbx, 6);
  EXPECT_EQ(m.nby, 4);
  EXPECT_EQ(m.origx, 10.0);
  EXPECT_EQ(m.origy, 20.0);
  ASSERT_EQ(m.nb_blocks, 2);
  // A block's origin is kept relative to the global origin, so the block starting at x = 10 gets
  // 0. Its own translation takes up both global parts, 1000 + 10 = 1010, so the block alone still
  // gives world coordinates. Values are stored from the bottom row up, the reverse of the file.
  const QUOR_INTEGER_2D& b1 = *m.block(1);
  EXPECT_EQ(b1.nbx, 3);
  EXPECT_EQ(b1.nby, 2);
  EXPECT_EQ(b1.origx, 0.0);
  EXPECT_EQ(b1.origy, 0.0);
  EXPECT_EQ(b1.translx, 1010.0);
  EXPECT_EQ(b1.transly, 2020.0);
  // The file's first row is the top one.
  EXPECT_EQ(std::vector<std::int32_t>(b1.values.begin(), b1.values.end()),
            (std::vector<std::int32_t>{0, 1, 0, 1, 1, 1}));
  const QUOR_INTEGER_2D& b2 = *m.block(2);
  EXPECT_EQ(b2.origx, 4.0);
  EXPECT_EQ(b2.origy, 4.0);
  EXPECT_EQ(b2.value(1, 1), 1);
  // There is one outline per block, at index k - 1 for block k, and a block without vertices still
  // has an empty one, which keeps the indices in step. Outline vertices include the grid origin,
  // unlike block origins: 22 is 20 plus the block's height of 2.
  ASSERT_EQ(m.block_contours.size(), 2u);
  const VECTOR& outline = *m.block_contours[0];
  ASSERT_EQ(outline.nb_vertices(), 2);
  EXPECT_EQ(outline.first()->vertex->x, 10.0);
  EXPECT_EQ(outline.first()->next->vertex->y, 22.0);
  EXPECT_EQ(m.block_contours[1]->nb_vertices(), 0);

  // Written and read back: every block in place, the same bytes again.
  const std::string copy = model_in(dir, "copy");
  // Only the mask file is replaced. The copy keeps the fixture's .trl and .par, without which it
  // could not be read back.
  m.write_file_array(copy + ".mnap");
  QUOR_INTEGER_MNAP_2D back;
  back.read_file_array(copy);
  ASSERT_EQ(back.nb_blocks, 2);
  for (std::int32_t k = 1; k <= 2; ++k) {
    EXPECT_EQ(back.block(k)->origx, m.block(k)->origx);
    EXPECT_EQ(back.block(k)->origy, m.block(k)->origy);
    EXPECT_EQ(std::vector<std::int32_t>(back.block(k)->values.begin(), back.block(k)->values.end()),
              std::vector<std::int32_t>(m.block(k)->values.begin(), m.block(k)->values.end()));
  }
  // The second writing is compared with the first and not with the fixture: what must hold is that
  // reading and writing again changes nothing.
  const std::string once = read_file(copy + ".mnap");
  back.write_file_array(copy + ".mnap");
  EXPECT_EQ(read_file(copy + ".mnap"), once);
}

TEST(MaskFile, ASecondReadStartsFromFreshBlocks) {
  TempDir dir;
  const std::string stem = model_in(dir);
  QUOR_INTEGER_MNAP_2D m;
  three_by_two(m);
  // The model's mask file now holds a single block, so the first read gives one block and the
  // second, from the restored fixture, gives two.
  m.write_file_array(stem + ".mnap");
  m.read_file_array(stem);
  ASSERT_EQ(m.nb_blocks, 1);
  // The mask and patch list are planted on block 1 so that a second read which reused the old
  // block would leave them behind.
  m.block(1)->allocate_mask_array();
  m.block(1)->init_patches_array();
  write_file(stem + ".mnap", read_file(fixtures + "model.mnap"));
  m.read_file_array(stem);
  ASSERT_EQ(m.nb_blocks, 2);
  EXPECT_EQ(m.block_storage_size(), 2);
  EXPECT_FALSE(m.block(1)->mask.has_value());
  EXPECT_EQ(m.block(1)->patches, nullptr);
  EXPECT_EQ(m.block_contours.size(), 2u);
}

// The file is read as groups of a title, an x and a y, and each number read replaces the one
// before. A file may stop anywhere: ending after the second x gives x = 3 from the second group
// and keeps y = -2.5 from the first.
TEST(MaskFile, TheTranslationIsTheLastOfItsGroups) {
  struct Case {
    const char* name;
    const char* text;
    double tx, ty;
  };
  const Case cases[] = {
      {"empty", "", 0.0, 0.0},
      {"one group", "first\n1.5\n-2.5\n", 1.5, -2.5},
      {"two groups", "first\n1.5\n-2.5\nsecond\n3\n4\n", 3.0, 4.0},
      {"ends after an x", "first\n1.5\n-2.5\nsecond\n3\n", 3.0, -2.5},
      {"ends after a title", "first\n1.5\n-2.5\nsecond\n", 1.5, -2.5},
  };
  TempDir dir;
  const std::string stem = model_in(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(stem + ".trl", c.text);
    // A fresh array per case keeps a translation from the previous one from hiding a value that
    // was not read.
    QUOR_INTEGER_MNAP_2D m;
    m.read_file_array(stem);
    EXPECT_EQ(m.translx, c.tx);
    EXPECT_EQ(m.transly, c.ty);
    // The block's translation follows the one read, plus the grid origin of 10: 1.5 gives 11.5.
    EXPECT_EQ(m.block(1)->translx, c.tx + 10.0);
  }
}

TEST(MaskFile, MalformedFilesAreRefusedAndTheArrayKept) {
  struct Case {
    const char* name;
    const char* extension;
    const char* text;
    // Text the error message must contain, usually the offending value or the name of the
    // quantity.
    const char* says;
  };
  // A .par text has seven leading lines, then dx, dy, nbx, nby, origx and origy, one per line; ten
  // lines therefore stop just before nby. In a .mnap text, counts are weighed against what the
  // file still holds, so 100000 x 100000 cells announced before a few bytes are refused as more
  // than the rest.
  const Case cases[] = {
      {"text for a translation", ".trl", "t\nabc\n2\n", "abc"},
      {"parameters end early", ".par", "1\n0\n0.5\n1\n2\n0\n1\n2.0\n1.0\n6\n", "nby"},
      {"parameters end in the first lines", ".par", "1\n0\n", "line 3"},
      {"text for dx", ".par", "1\n0\n0.5\n1\n2\n0\n1\nwide\n1.0\n6\n4\n10\n20\n", "wide"},
      {"dx of 0", ".par", "1\n0\n0.5\n1\n2\n0\n1\n0\n1.0\n6\n4\n10\n20\n", "cell size"},
      {"a real for nbx", ".par", "1\n0\n0.5\n1\n2\n0\n1\n2\n1\n6.5\n4\n10\n20\n", "6.5"},
      {"empty mask file", ".mnap", "", "number of blocks"},
      {"negative block count", ".mnap", " -1\n", "negative"},
      {"more blocks than the file holds", ".mnap", "999999\n 1 1\n", "more than the rest"},
      {"ends within a block", ".mnap", "  1\n 2.0 1.0\n 10 16\n", "1 blocks announced"},
      {"cells beyond the file", ".mnap", "  1\n 2 1\n 0 1\n 0 1\n 100000 100000\n1\t\n0\n",
       "more than the rest"},
      {"negative cell count", ".mnap", "  1\n 2 1\n 0 1\n 0 1\n -3 2\n0\n", "negative"},
      {"text for a code", ".mnap", "  1\n 2 1\n 0 1\n 0 1\n 2 1\n1\tx\t\n0\n", "x"},
      {"a real for a code", ".mnap", "  1\n 2 1\n 0 1\n 0 1\n 2 1\n1\t1.0\t\n0\n", "1.0"},
      {"rows end early", ".mnap", "  1\n 2 1\n 0 1\n 0 1\n 1 2\n1\t\n", "more than the rest"},
      {"outline vertices missing", ".mnap", "  1\n 2 1\n 0 1\n 0 1\n 1 1\n1\t\n2\n 1 2\n",
       "more than the rest"},
      {"block dx of 0", ".mnap", "  1\n 0 1\n 0 1\n 0 1\n 1 1\n1\t\n0\n", "cell size"},
      // Numbers past the largest real read as infinities; "inf" and "nan"
      // read as they say: none is a place or a size.
      {"an origin past the largest real", ".par",
       "1\n0\n0.5\n1\n2\n0\n1\n2.0\n1.0\n6\n4\n1e380\n20\n", "origx is not a finite number"},
      {"a NaN origin", ".par", "1\n0\n0.5\n1\n2\n0\n1\n2.0\n1.0\n6\n4\n10\nnan\n",
       "origy is not a finite number"},
      {"an infinite dx", ".par", "1\n0\n0.5\n1\n2\n0\n1\ninf\n1.0\n6\n4\n10\n20\n", "cell size"},
      {"an infinite translation", ".trl", "t\n-inf\n2\n", "x translation is not a finite"},
      {"a NaN bound", ".mnap", "  1\n 2 1\n 0 1\n 0 nan\n 1 1\n1\t\n0\n",
       "ymax of block 1 is not a finite"},
      {"an outline vertex past the largest real", ".mnap",
       "  1\n 2 1\n 0 1\n 0 1\n 1 1\n1\t\n1\n 1e900 2\n", "x of outline vertex 1 of block 1"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The target's first byte chooses the file: 0 ".trl", 1 ".par", 2 ".mnap".
    const char which = c.extension[1] == 't' ? 0 : c.extension[1] == 'p' ? 1 : 2;
    // The count-and-character constructor keeps a first byte of 0, where a C string would end at
    // once.
    test::expect_seed("arrays_mnap_fuzz", c.name, std::string(1, which) + c.text);
    // Puts back all three files, so that only the one overwritten next is malformed and damage
    // from the previous case is gone.
    const std::string stem = model_in(dir);
    write_file(stem + c.extension, c.text);
    QUOR_INTEGER_MNAP_2D m;
    // The target starts with content of its own, so that a refused read can be shown to leave it
    // alone.
    three_by_two(m);
    try {
      m.read_file_array(stem);
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      // The message must name the very file at fault, extension included, since one read opens
      // three.
      EXPECT_THAT(e.what(), HasSubstr(stem + c.extension));
      EXPECT_THAT(e.what(), HasSubstr(c.says));
    }
    // A read applied in part would show in the block count: the fixture has 2 blocks, the target
    // 1.
    EXPECT_EQ(m.nb_blocks, 1);
    EXPECT_EQ(m.translx, 1000.0);
    EXPECT_EQ(m.block(1)->nbx, 3);
  }
  // An absent file is reported as an IoError naming it, apart from the FileContentError for bad
  // content. The copy at the top of each turn brings back the file removed in the turn before.
  for (const char* missing : {".trl", ".par", ".mnap"}) {
    SCOPED_TRACE(missing);
    const std::string stem = model_in(dir);
    std::filesystem::remove(stem + missing);
    QUOR_INTEGER_MNAP_2D m;
    try {
      m.read_file_array(stem);
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_THAT(e.what(), HasSubstr(stem + missing));
    }
  }
}

// Blocks of 2 x 2 and 3 x 1 cells, their values read from name.
void blocks_2x2_3x1(QUOR_REAL_MB_2D& mb, const std::string& name) {
  // The blocks have 4 and 3 cells, so a raw file for them holds 7 values: 28 bytes as floats, 7
  // bytes as a selection mask.
  mb.init_real_mb_2d(
      test::blocks_header(grid_header({.nbx = 4, .nby = 4, .dx = 1.0, .dy = 1.0}),
                          {grid_header({.nbx = 2, .nby = 2, .dx = 1.0, .dy = 1.0}),
                           grid_header({.nbx = 3, .nby = 1, .dx = 1.0, .dy = 1.0})}));
  mb.filename = name;
}

// ---- Selection-mask files -----------------------------------------------------------------------

TEST(SelectionMaskFile, OneArrayOrEveryBlockAsRawBytes) {
  TempDir dir;
  std::filesystem::create_directory(dir / "out");
  QUOR_REAL_2D a;
  a.init_real_2d(grid_header({.nbx = 3, .nby = 2, .dx = 1.0, .dy = 1.0}));
  a.write_file_array(dir / "out/plain.bin", MaskFile::write);
  EXPECT_FALSE(test::exists(dir / "out/plain.bin.napbino"));  // no mask, no file

  a.allocate_mask_array();
  a.mask->at(2, 1) = mask_selected;
  a.mask->at(3, 2) = mask_selected;
  // Ten bytes stand where six are due, so a writer that did not cut the old file would leave four
  // extra values in the output.
  write_file(dir / "out/grid.bin.napbino", std::string(10, 'x'));  // a longer old file
  // A backslash in the name counts as a directory separator: the file appears in out, under the
  // name with .napbino added.
  a.write_file_array(dir / "out\\grid.bin", MaskFile::write);
  // One byte per cell, x running fastest from the bottom row, 255 for selected. Cell (2, 1) is
  // byte 2 and cell (3, 2) is byte 3 + 3 = 6.
  EXPECT_EQ(numpy_values(dir / "out/grid.bin.napbino", "uint8"), "0\n255\n0\n0\n0\n255\n");

  QUOR_REAL_MB_2D mb;
  blocks_2x2_3x1(mb, "");
  mb.block(1)->allocate_mask_array();
  mb.block(1)->mask->at(1, 1) = mask_selected;
  write_file(dir / "mb.napbino", "kept");
  // The masks are written for the whole array or not at all, and an existing file is then left
  // untouched. The file has no header to tell which block is absent.
  mb.write_mask_napbino_array(dir / "mb  ");  // block 2 has no mask: nothing written
  EXPECT_EQ(read_file(dir / "mb.napbino"), "kept");
  mb.block(2)->allocate_mask_array();
  mb.block(2)->mask->at(3, 1) = mask_selected;
  // Block 1's four bytes come first, then block 2's three, so the selected cells (1, 1) and (3, 1)
  // are the first and last of seven.
  mb.write_mask_napbino_array(dir / "mb  ");
  EXPECT_EQ(numpy_values(dir / "mb.napbino", "uint8"), "255\n0\n0\n0\n0\n0\n255\n");
}

// ---- Block values and fields --------------------------------------------------------------------

TEST(BlockValues, ReadBlockAfterBlockFromOneRawFile) {
  TempDir dir;
  // numpy writes the 28 bytes: block 1's (1,1), (2,1), (1,2), (2,2), then
  // block 2's three values, and one value more that is not read.
  test::run_tool({test::python, "-c",
                  "import sys, numpy\n"
                  "numpy.array([1.5, 2, 3, 4, -5, 6, 7e30, 9], dtype='<f4').tofile(sys.argv[1])\n",
                  dir / "v.bin"},
                 "python3-numpy");
  QUOR_REAL_MB_2D mb;
  blocks_2x2_3x1(mb, dir / "v.bin");
  // Drops block 2's storage, so the read has to allocate its three values before filling them.
  mb.block(2)->values.release();  // made when absent
  mb.read_block_values_real_mb_2d();
  EXPECT_EQ(mb.block(1)->value(1, 1), 1.5f);
  EXPECT_EQ(mb.block(1)->value(2, 1), 2.0f);
  EXPECT_EQ(mb.block(1)->value(1, 2), 3.0f);
  EXPECT_EQ(mb.block(1)->value(2, 2), 4.0f);
  EXPECT_EQ(std::vector<float>(mb.block(2)->values.begin(), mb.block(2)->values.end()),
            (std::vector<float>{-5.0f, 6.0f, 7e30f}));

  // Six values fill block 1's four cells and leave two for block 2's three, so the error must name
  // block 2 as well as the file.
  write_file(dir / "short.bin", bytes_of(std::vector<float>(6, 1.0f)));
  QUOR_REAL_MB_2D short_file;
  blocks_2x2_3x1(short_file, dir / "short.bin");
  try {
    short_file.read_block_values_real_mb_2d();
    ADD_FAILURE() << "no error";
  } catch (const FileContentError& e) {
    EXPECT_THAT(e.what(), HasSubstr("short.bin"));
    EXPECT_THAT(e.what(), HasSubstr("block 2"));
  }
  QUOR_REAL_MB_2D missing;
  blocks_2x2_3x1(missing, dir / "none.bin");
  EXPECT_THROW(missing.read_block_values_real_mb_2d(), IoError);
}

TEST(BlockFields, ReadOnTheMasksBlocksWithItsMasks) {
  TempDir dir;
  const std::string stem = model_in(dir, "a");
  QUOR_INTEGER_MNAP_2D m;
  m.read_file_array(stem);
  m.block(1)->allocate_mask_array();
  m.block(1)->mask->at(2, 2) = mask_selected;
  // This mask selects nothing but must still reach the fields: what is carried over is whether a
  // mask exists, not only its selected cells.
  m.block(2)->allocate_mask_array();
  // Seven values serve the two blocks: six for block 1, whose cell (3, 2) gets the sixth, and the
  // seventh for block 2.
  write_file(stem + ".top", bytes_of(std::vector<float>{1, 2, 3, 4, 5, 6, 7}));
  write_file(stem + ".frot", bytes_of(std::vector<float>{10, 20, 30, 40, 50, 60, 70}));
  const std::vector<std::string> suffixes{".top      ", ".frot"};
  // A field's path is the mask's file name without its last five characters, here .mnap, followed
  // by the suffix with its trailing blanks removed. The mask array must therefore have its file
  // name and blocks before this call.
  m.read_fields_integer_mnap_2d(suffixes);
  // One field array per suffix, in the order given. Each takes its block layout and translation
  // from the mask array, not from the raw file.
  ASSERT_EQ(m.fields.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const QUOR_REAL_MB_2D& f = *m.fields[k];
    EXPECT_EQ(f.filename, stem + (k == 0 ? ".top" : ".frot"));
    ASSERT_EQ(f.nb_blocks, 2);
    EXPECT_EQ(f.block(1)->nbx, 3);
    EXPECT_EQ(f.block(2)->origx, 4.0);
    EXPECT_EQ(f.block(1)->translx, 1010.0);
    EXPECT_EQ(f.block(2)->values[0], (k == 0 ? 7.0f : 70.0f));
    EXPECT_EQ(f.block(1)->value(3, 2), (k == 0 ? 6.0f : 60.0f));
    ASSERT_TRUE(f.block(1)->mask.has_value());
    EXPECT_TRUE(f.block(1)->mask->selected(2, 2));
    EXPECT_TRUE(f.block(2)->mask.has_value());
  }

  // A second call replaces the fields; a name of five characters or fewer
  // leaves the suffix alone as the file name.
  {
    // The file name left is a bare relative .top, which is found only from within the temporary
    // directory.
    test::WorkingDirectory here(dir.path());
    write_file(dir / ".top", bytes_of(std::vector<float>(7, 8.0f)));
    m.filename = ".mnap";
    m.read_fields_integer_mnap_2d(std::vector<std::string>{".top"});
    ASSERT_EQ(m.fields.size(), 1u);
    EXPECT_EQ(m.fields[0]->filename, ".top");
    EXPECT_EQ(m.fields[0]->block(2)->values[0], 8.0f);
  }
  // Without a file name the fields stay empty.
  m.filename = "   ";
  // A blank name is no error: there is still one entry per suffix, so indices stay valid, but the
  // entries have no blocks.
  m.read_fields_integer_mnap_2d(suffixes);
  ASSERT_EQ(m.fields.size(), 2u);
  EXPECT_EQ(m.fields[1]->nb_blocks, 0);
}

}  // namespace
}  // namespace vorozo
