// An earlier multiblock run read back: its infiltration table and zone map,
// the zones given to blocks, the fields on its active cells, and its
// generic name found in a folder. Fixtures are small folders written here.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "geometry/vector.hpp"
#include "model2d/prev_simulation.hpp"
#include "support/bounded_memory.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// Checks how an earlier run's files are read back, by writing tiny run folders and comparing what
// comes out with values worked out by hand. ZoneMapCase exercises the infiltration reader alone:
// table first, then the map, whose zone count reshapes the table's series. RunFolder writes a
// whole run, on which PREV_SIMULATION must first read the run's description, then separately its
// infiltration or a masked field. Later tests damage, shrink or remove single files and expect an
// error that names the file. raw_bytes copies memory as it stands, so binary fixtures have the
// host's byte order.
std::string raw_bytes(const void* data, std::size_t size) {
  return std::string(static_cast<const char*>(data), size);
}

// ---- The infiltration table and zone map ---------------------------------------------

// A 5 x 4 map of cells of 1 whose contour leaves column 5 out.
struct ZoneMapCase {
  test::TempDir dir;
  HEADER_QUOR_GENERIC grid;
  VECTOR contour;
  PREV_INFILTRATION inf;

  // With the grid's origin left at its default, the square from -0.1 to 4.1 takes in centres 0.5
  // to 3.5, so four columns and all four rows are inside, and column 5 at 4.5 is not.
  ZoneMapCase() {
    grid.nbx = 5;
    grid.nby = 4;
    grid.dx = 1.0;
    grid.dy = 1.0;
    for (const auto& [x, y] : {std::pair{-0.1, -0.1}, {4.1, -0.1}, {4.1, 4.1}, {-0.1, 4.1}}) {
      contour.add_vertex_xyz_vector(x, y);
    }
    contour.close_vector();
  }
  // Call this before map(): the map is compared with the zone count read here and reshapes the
  // series read here.
  void table(const std::string& text) {
    test::write_file(dir / "run.fil", text);
    inf.read_prev_infiltration_fil(dir / "run.fil");
  }
  // Rows from the bottom; the fifth value of each row lies outside.
  void map(const std::vector<std::int32_t>& values) {
    // The map has no header, just 4 bytes a cell, so the 5 x 4 grid needs exactly 20 values.
    test::write_file(dir / "run.inf", raw_bytes(values.data(), values.size() * 4));
    inf.read_prev_infiltration_inf(dir / "run.inf", grid, contour);
  }
};

// Row r holds the time 60 r, then r.1, r.2 and r.3 for three zones. Each number tells its own row
// and column (7.3 is row 7, zone 3), so a value moved to a wrong place by a reshape shows up.
std::string ten_rows() {
  std::string t = "3\n";
  for (int r = 1; r <= 10; ++r) {
    t += std::to_string(60 * r) + " " + std::to_string(r + 0.1) + " " + std::to_string(r + 0.2) +
         " " + std::to_string(r + 0.3) + "\n";
  }
  return t;
}

TEST(PrevInfiltration, TableWithoutRowsGetsOneRowOfZeros) {
  ZoneMapCase c;
  // Only the leading number of the first line counts; the words after it are passed over.
  c.table("3 zones, no series\n");
  EXPECT_EQ(c.inf.zone_count, 3);
  EXPECT_EQ(c.inf.step_count, 0);
  EXPECT_TRUE(c.inf.series.empty());
  // The 9s stand in column 5, outside the contour. Were they counted, the map would have nine
  // zones and disagree with the table's three.
  c.map({0, 1, 2, 3, 9, 0, 0, 0, 0, 9, 0, 0, 0, 0, 9, 0, 0, 0, 0, 9});
  EXPECT_TRUE(c.inf.zones_consistent);
  EXPECT_EQ(c.inf.zone_count_change, 0);
  EXPECT_EQ(c.inf.step_count, 1);
  // A row holds the time and one value a zone, so one step of three zones is 1 x (3 + 1) = 4
  // numbers.
  EXPECT_EQ(c.inf.series, std::vector<double>(4, 0.0));
  EXPECT_EQ(c.inf.zone_block, std::vector<std::int32_t>(3, 0));
}

TEST(PrevInfiltration, ZoneCountOfTheMapWinsOverTheTable) {
  {
    // Values 0, 1 and 2 inside: two zones, column 3 dropped.
    ZoneMapCase c;
    c.table(ten_rows());
    ASSERT_EQ(c.inf.step_count, 10);
    c.map({0, 1, 2, 1, 7, 0, 0, 0, 0, 7, 2, 2, 0, 0, 7, 0, 0, 0, 0, 7});
    EXPECT_FALSE(c.inf.zones_consistent);
    // The sign of table minus map, not the difference: 3 against 2 gives 1 here, 3 against 5 gives
    // -1 below.
    EXPECT_EQ(c.inf.zone_count_change, 1);
    EXPECT_EQ(c.inf.zone_count, 2);
    // Dropping a zone shortens every row from 4 to 3 numbers, so the rows have to be moved, not
    // just cut at the end. Times stay in column 0, which the 600 of row 10 checks.
    ASSERT_EQ(c.inf.series.size(), 10u * 3u);
    EXPECT_DOUBLE_EQ(c.inf.value(10, 0), 600.0);
    EXPECT_DOUBLE_EQ(c.inf.value(10, 2), 10.2);
    EXPECT_DOUBLE_EQ(c.inf.value(1, 1), 1.1);
    EXPECT_EQ(c.inf.zone_block.size(), 2u);
  }
  {
    // Zones 1 to 5: columns 4 and 5 zero.
    ZoneMapCase c;
    c.table(ten_rows());
    c.map({0, 1, 2, 3, 0, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(c.inf.zones_consistent);
    EXPECT_EQ(c.inf.zone_count_change, -1);
    EXPECT_EQ(c.inf.zone_count, 5);
    ASSERT_EQ(c.inf.series.size(), 10u * 6u);
    EXPECT_DOUBLE_EQ(c.inf.value(7, 3), 7.3);
    EXPECT_DOUBLE_EQ(c.inf.value(7, 4), 0.0);
    EXPECT_DOUBLE_EQ(c.inf.value(7, 5), 0.0);
  }
}

TEST(PrevInfiltration, ZonesCountFromTheSmallestValueInsideTheContour) {
  ZoneMapCase c;
  c.table("3\n0 1 2 3\n");
  // Every cell inside holds 1 to 4: the cells of 1 form no zone, zone h
  // holds the cells of h + 1. Column 5, outside, holds -5 and 50: neither
  // the smallest value nor a zone.
  c.map({1, 2, 1, 4, -5, 3, 1, 1, 2, 50, 1, 1, 4, 1, -5, 1, 2, 1, 1, 50});
  EXPECT_TRUE(c.inf.zones_consistent);
  ASSERT_EQ(c.inf.zone_count, 3);
  const QUOR_INTEGER_2D& m = c.inf.zone_map;
  // Patches are numbered from 1 like the zones. Inside values run from 1 to 4, so there are 4 - 1
  // = 3 of them.
  ASSERT_EQ(m.patch_count(), 3);
  const auto cells = [&](std::int32_t h) {
    const auto v = m.patch(h).values();
    return std::vector<std::int32_t>(v.begin(), v.end());
  };
  // Linear numbers (j - 1) * 5 + i, in row order.
  EXPECT_EQ(cells(1), (std::vector<std::int32_t>{2, 9, 17}));
  // Cell (1, 2) holds the only 3 of the map, one zone up from 2, and its number is (2 - 1) * 5 + 1
  // = 6.
  EXPECT_EQ(cells(2), (std::vector<std::int32_t>{6}));
  EXPECT_EQ(cells(3), (std::vector<std::int32_t>{4, 13}));
  // The grid's width goes with the numbers: without it, 9 could not be turned back into column 4
  // of row 2.
  EXPECT_EQ(m.patch(1).row_length(), 5);
}

TEST(PrevInfiltration, MapWithNoCellInsideDefinesNoZone) {
  ZoneMapCase c;
  c.table("2\n0 1 2\n");
  // The constructor's square must go first, or the triangle's vertices would be added to it.
  c.contour.init_vector();
  for (const auto& [x, y] : {std::pair{10.0, 10.0}, {11.0, 10.0}, {11.0, 11.0}}) {
    c.contour.add_vertex_xyz_vector(x, y);
  }
  c.contour.close_vector();
  // The 3s fill the map, but none lies inside the triangle, so there is no smallest value to count
  // from. The series keeps a single time and no zone column.
  c.map(std::vector<std::int32_t>(20, 3));
  EXPECT_EQ(c.inf.zone_count, 0);
  EXPECT_EQ(c.inf.zone_count_change, 1);
  EXPECT_EQ(c.inf.series, std::vector<double>{0.0});
  EXPECT_TRUE(c.inf.zone_block.empty());
}

TEST(PrevInfiltration, MalformedTablesAndMapsAreErrorsNamingTheFile) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case tables[] = {
      {"empty table", ""},
      {"text for the zone count", "zones\n0 1\n"},
      {"negative zone count", "-1\n0\n"},
      {"text in a row", "2\n0 1 2\n60 x 2\n"},
      {"last row short", "2\n0 1 2\n60 1\n"},
      {"zone count beyond the file", "2000000000\n0 1\n"},
  };
  for (const Case& c : tables) {
    // The same input behind a one-character prefix, 0 for tables here and 2 for the ".napbin"
    // cases below, is expected as a seed of the fuzz target. A text changed here needs its seed
    // changed too.
    test::expect_seed("model2d_prev_infiltration_fuzz", c.what, "0" + c.text);
    ZoneMapCase z;
    const std::string path = z.dir / "run.fil";
    test::write_file(path, c.text);
    // An exception of another type is not caught and fails the test, so the error's class is
    // checked along with its message.
    try {
      z.inf.read_prev_infiltration_fil(path);
      ADD_FAILURE() << c.what << ": read without error";
    } catch (const FileContentError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << c.what << ": " << e.what();
    }
  }
  {
    ZoneMapCase z;
    // A file that cannot be opened is an IoError, kept apart from the FileContentError of a file
    // that opens but reads badly.
    EXPECT_THROW(z.inf.read_prev_infiltration_fil(z.dir / "none.fil"), IoError);
    EXPECT_THROW(z.inf.read_prev_infiltration_inf(z.dir / "none.inf", z.grid, z.contour), IoError);
    const std::vector<std::int32_t> short_map(19, 1);
    test::write_file(z.dir / "short.inf", raw_bytes(short_map.data(), 19 * 4));
    try {
      z.inf.read_prev_infiltration_inf(z.dir / "short.inf", z.grid, z.contour);
      ADD_FAILURE() << "a map one cell short read without error";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("short.inf"), std::string::npos) << e.what();
    }
  }
}

// ---- The run --------------------------------------------------------------------------

// A run of 12 x 4 cells of 1 in three blocks of 6 x 6 cells, at x from -1,
// 3 and 7 (y from -1): inner cells hold x 0.5-3.5, 4.5-7.5 and 8.5-11.5.
// Block 3 marks the cells of row 1 inactive. Zones: 1 in block 1, 2 in
// block 2, 3 first in row 1 at x 9.5 (no block) then in block 3.
struct RunFolder {
  test::TempDir dir;
  // The path shared by the run's files, without extension; tests append ".par", ".mnap" and so on.
  std::string stem;

  // `codes` needs at least `par_blocks` entries. The ".mnap" has three blocks whatever
  // `par_blocks` says, which lets a test make the two files disagree. An empty `napbin` means 48
  // active cells.
  explicit RunFolder(std::vector<std::int32_t> codes = {0, -1, 5}, std::int32_t par_blocks = 3,
                     std::vector<std::int16_t> napbin = {}) {
    stem = dir / "old";
    test::write_file(stem + ".bloc",
                     "1 0\n4\n-0.01 -0.01\n12.01 -0.01\n12.01 4.01\n-0.01 4.01\n"
                     "4\n0 0\n12 0\n12 4\n0 4\n0 12\n0 4\n1 1\n");
    std::string par;
    const auto line = [&](const std::string& v) { par += v + "\n"; };
    for (int n = 1; n <= 7; ++n) line("0");
    // GridsTheFilesCannotHoldAreRefusedBeforeAllocating searches for the text "12 nbx" and the 4
    // after it to replace them; change both places together.
    for (const char* v : {"1.0 dx", "1.0", "12 nbx", "4", "0.0", "0.0", "0", "0", "0"}) line(v);
    for (int n = 17; n <= 35; ++n) line("0");
    line(std::to_string(par_blocks));
    for (int b = 0; b < par_blocks; ++b) {
      for (int n = 1; n <= 23; ++n) line(n == 16 ? std::to_string(codes[b]) : "0");
    }
    for (int n = 1; n <= 60; ++n) line("0.0");
    for (int b = 1; b <= par_blocks; ++b) {
      // Further value 8 is 10.5, 20.5 or 30.5 by block, so a result tells which block it was taken
      // from.
      for (int n = 1; n <= 60; ++n) line(n == 8 ? std::to_string(10 * b) + ".5" : "0.0");
    }
    test::write_file(stem + ".par", par);
    test::write_file(stem + ".trl", "translation\n0.0\n0.0\n");
    std::string mnap = "3\n";
    for (int b = 1; b <= 3; ++b) {
      const double x0 = -1.0 + 4.0 * (b - 1);
      mnap += "1.0 1.0\n" + std::to_string(x0) + " " + std::to_string(x0 + 6) + "\n-1 5\n6 6\n";
      // Rows are written from the top down. Blocks start at y -1, so their row j == 2 covers y 0
      // to 1, which is row 1 of the grid.
      for (int j = 6; j >= 1; --j) {
        for (int i = 1; i <= 6; ++i) mnap += (b == 3 && j == 2) ? "0 " : "1 ";
        mnap += "\n";
      }
      mnap += "0\n";
    }
    test::write_file(stem + ".mnap", mnap);
    test::write_file(stem + ".fil", "3\n0 1 2 3\n60 1.5 2.5 3.5\n");
    std::vector<std::int32_t> zones(48, 0);
    const auto at = [&](int i, int j) -> std::int32_t& { return zones[(j - 1) * 12 + (i - 1)]; };
    at(2, 2) = at(3, 3) = 1;
    at(6, 2) = at(7, 4) = 2;
    at(10, 1) = at(10, 2) = 3;
    test::write_file(stem + ".inf", raw_bytes(zones.data(), zones.size() * 4));
    if (napbin.empty()) napbin.assign(48, 1);
    test::write_file(stem + ".napbin", raw_bytes(napbin.data(), napbin.size() * 2));
    std::vector<float> top(48);
    // Cell (i, j) holds 100 + (j - 1) * 12 + (i - 1), so (12, 4) holds 147.
    for (std::size_t k = 0; k < top.size(); ++k) top[k] = 100.0F + static_cast<float>(k);
    test::write_file(stem + ".top", raw_bytes(top.data(), top.size() * 4));
  }
};

TEST(PrevSimulation, ZonesTakeTheirBlockAndItsInfiltrationCode) {
  RunFolder f;
  PREV_SIMULATION run;
  // This reads ".bloc", ".par", ".trl", ".mnap" and ".fil". The ".inf" waits for the infiltration
  // call, ".napbin" and the field files for the masked field call.
  run.read_prev_simulation(f.stem);
  EXPECT_EQ(run.generic_name, f.stem);
  EXPECT_EQ(run.bloc_file.block_count, 1);
  EXPECT_EQ(run.parameters.block_count, 3);
  EXPECT_EQ(run.mask_array.nb_blocks, 3);
  EXPECT_EQ(run.infiltration.zone_count, 3);
  EXPECT_EQ(run.infiltration.step_count, 2);
  const HEADER_QUOR_ARRAY h = run.get_header_prev_simulation();
  EXPECT_EQ(h.nbx, 12);
  EXPECT_EQ(h.nby, 4);
  EXPECT_EQ(h.nbblocks, 3);
  EXPECT_TRUE(h.block_headers.empty());
  const HEADER_QUOR_ARRAY hb = run.get_block_headers_prev_simulation();
  ASSERT_EQ(hb.block_headers.size(), 3u);
  EXPECT_DOUBLE_EQ(hb.block_headers[2].origx, 7.0);

  run.read_infiltration_prev_simulation();
  // Blocks 2 and 3 count, with codes -1 and 5; block 1's code 0 does not.
  EXPECT_EQ(run.infiltrated_block_count, 2);
  EXPECT_EQ(run.block_infiltration_codes, (std::vector<std::int8_t>{0, -1, 5}));
  // Zone 3's first cell lies where block 3 is inactive: its second decides.
  EXPECT_EQ(run.infiltration.zone_block, (std::vector<std::int32_t>{1, 2, 3}));
  const PREV_INFILTRATION& inf = run.infiltration;
  for (std::int32_t r = 1; r <= 2; ++r) {
    EXPECT_DOUBLE_EQ(inf.value(r, 1), 0.0) << r;   // code 0: no infiltration
    EXPECT_DOUBLE_EQ(inf.value(r, 2), 20.5) << r;  // code -1: further value 8
  }
  EXPECT_DOUBLE_EQ(inf.value(1, 3), 3.0);  // code 5: the table's series
  EXPECT_DOUBLE_EQ(inf.value(2, 3), 3.5);
  EXPECT_DOUBLE_EQ(inf.value(2, 0), 60.0);
}

TEST(PrevSimulation, CodesByTheirLowEightBits) {
  struct Case {
    std::int32_t code;
    // Row 2 of zone 2 afterwards: 0.0 for no infiltration, 20.5 from the ".par", 2.5 when the
    // table's own value stays.
    double column;
  };
  // -3 and -2 as 253 and 254 written in full; 256 is 0.
  for (const Case c : {Case{-3, 0.0}, Case{253, 0.0}, Case{-2, 20.5}, Case{254, 20.5},
                       Case{256, 0.0}, Case{7, 2.5}}) {
    RunFolder f({1, c.code, 1});
    PREV_SIMULATION run;
    run.read_prev_simulation(f.stem);
    run.read_infiltration_prev_simulation();
    EXPECT_DOUBLE_EQ(run.infiltration.value(2, 2), c.column) << c.code;
  }
}

TEST(PrevSimulation, ZoneInABlockTheParDoesNotDescribeIsRefused) {
  // The first read accepts the mismatch. It is refused once zone 3 is found in block 3, and the
  // message names both files that disagree.
  RunFolder f({0, -1}, 2);
  PREV_SIMULATION run;
  run.read_prev_simulation(f.stem);
  try {
    run.read_infiltration_prev_simulation();
    ADD_FAILURE() << "a zone in block 3 of 2 accepted";
  } catch (const FileContentError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(f.stem + ".mnap"), std::string::npos) << what;
    EXPECT_NE(what.find(f.stem + ".par"), std::string::npos) << what;
  }
}

TEST(PrevSimulation, FieldsKeepTheirValuesOnActiveCellsOnly) {
  std::vector<std::int16_t> napbin(48, 1);
  napbin[0] = 2;   // even: inactive
  napbin[1] = -1;  // odd: active
  napbin[2] = 0;
  napbin.push_back(1);  // beyond the grid: not read
  RunFolder f({0, -1, 5}, 3, napbin);
  PREV_SIMULATION run;
  run.read_prev_simulation(f.stem);
  QUOR_REAL_2D a;
  QUOR_REAL_2D b;
  run.read_masked_field_prev_simulation(".top", a);
  // Blanks around the extension are ignored, so this reads the same file.
  run.read_masked_field_prev_simulation(" .top ", b);
  EXPECT_EQ(a.nbx, 12);
  EXPECT_EQ(a.nby, 4);
  // The file holds 100 here; an inactive cell reads as 0 instead.
  EXPECT_FLOAT_EQ(a.value(1, 1), 0.0F);
  EXPECT_FLOAT_EQ(a.value(2, 1), 101.0F);
  EXPECT_FLOAT_EQ(a.value(3, 1), 0.0F);
  EXPECT_FLOAT_EQ(a.value(12, 4), 147.0F);
  EXPECT_FALSE(a.mask->selected(1, 1));
  EXPECT_TRUE(a.mask->selected(2, 1));
  // Two arrays of their own, with the same mask.
  ASSERT_NE(a.values.data(), b.values.data());
  EXPECT_EQ(std::vector<float>(a.values.begin(), a.values.end()),
            std::vector<float>(b.values.begin(), b.values.end()));
  ASSERT_EQ(a.mask->size(), b.mask->size());
  EXPECT_TRUE(std::equal(a.mask->data(), a.mask->data() + a.mask->size(), b.mask->data()));
  a.value(2, 1) = -7.0F;
  EXPECT_FLOAT_EQ(b.value(2, 1), 101.0F);
}

TEST(PrevSimulation, ShortOrMissingFilesAreErrorsNamingThem) {
  struct Case {
    const char* what;
    std::string napbin;
  };
  // The grid needs 48 x 2 = 96 bytes: 94 are 47 cells, 95 are 47 and a half.
  const Case cases[] = {
      {"napbin one cell short", std::string(94, '\x01')},
      {"napbin of an odd byte count short", std::string(95, '\x01')},
      {"empty napbin", ""},
  };
  for (const Case& c : cases) {
    test::expect_seed("model2d_prev_infiltration_fuzz", c.what, "2" + c.napbin);
    RunFolder f;
    // Written over the fixture's file, because an empty vector given to RunFolder would be
    // replaced by 48 ones.
    test::write_file(f.stem + ".napbin", c.napbin);
    PREV_SIMULATION run;
    run.read_prev_simulation(f.stem);
    QUOR_REAL_2D a;
    try {
      run.read_masked_field_prev_simulation(".top", a);
      ADD_FAILURE() << c.what << ": read without error";
    } catch (const FileContentError& e) {
      EXPECT_NE(std::string(e.what()).find(f.stem + ".napbin"), std::string::npos) << e.what();
    }
  }
  for (const char* gone : {".bloc", ".par", ".trl", ".mnap", ".fil"}) {
    RunFolder f;
    ASSERT_EQ(std::remove((f.stem + gone).c_str()), 0);
    PREV_SIMULATION run;
    try {
      run.read_prev_simulation(f.stem);
      ADD_FAILURE() << gone << " missing: read without error";
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(f.stem + gone), std::string::npos) << e.what();
    }
  }
  RunFolder f;
  PREV_SIMULATION run;
  run.read_prev_simulation(f.stem);
  QUOR_REAL_2D a;
  EXPECT_THROW(run.read_masked_field_prev_simulation(".hbinb", a), IoError);
  // Removed after the first read succeeded, so the error can come only from the infiltration call.
  ASSERT_EQ(std::remove((f.stem + ".inf").c_str()), 0);
  EXPECT_THROW(run.read_infiltration_prev_simulation(), IoError);
}

// The ".par" gives the grid every field of the run is read on: a grid its
// files cannot hold is refused, naming the file, before its values or its
// mask are made (a grid of no row still took a byte a column for its mask).
TEST(PrevSimulation, GridsTheFilesCannotHoldAreRefusedBeforeAllocating) {
  struct Case {
    const char* what;
    const char* nbx;
    const char* nby;
    bool empty_fields;  // ".top" and ".inf" of no byte, as no cell needs
    const char* field;  // the file named for the field
    const char* zones;  // the file named for the zone map
  };
  // A side of 0 makes no cells, so empty files fit and only the ".par" can be blamed. 100000 x
  // 100000 cells of 4 bytes need 40 GB, which the 192 bytes of ".top" and ".inf" cannot hold.
  const Case cases[] = {
      {"a grid of 2000000000 x 0 cells", "2000000000 nbx", "0", true, ".par", ".par"},
      {"a grid of 0 x 2000000000 cells", "0 nbx", "2000000000", true, ".par", ".par"},
      {"a grid of 100000 x 100000 cells", "100000 nbx", "100000", false, ".top", ".inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunFolder f;
    std::string par = test::read_file(f.stem + ".par");
    par.replace(par.find("12 nbx\n4\n"), 9, std::string(c.nbx) + "\n" + c.nby + "\n");
    test::write_file(f.stem + ".par", par);
    if (c.empty_fields) {
      test::write_file(f.stem + ".top", "");
      test::write_file(f.stem + ".inf", "");
      test::write_file(f.stem + ".napbin", "");
    }
    // The bound is 268435456 bytes, far below the 2000000000 that one byte a column would take.
    EXPECT_REFUSED_WITHIN(std::size_t{256} << 20, {
      PREV_SIMULATION run;
      run.read_prev_simulation(f.stem);
      QUOR_REAL_2D a;
      run.read_masked_field_prev_simulation(".top", a);
    });
    EXPECT_REFUSED_WITHIN(std::size_t{256} << 20, {
      PREV_SIMULATION run;
      run.read_prev_simulation(f.stem);
      run.read_infiltration_prev_simulation();
    });
    // Run again outside the bound to see which file the error names.
    PREV_SIMULATION run;
    run.read_prev_simulation(f.stem);
    QUOR_REAL_2D a;
    try {
      run.read_masked_field_prev_simulation(".top", a);
      ADD_FAILURE() << "field read";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), f.stem + c.field) << e.what();
    }
    try {
      run.read_infiltration_prev_simulation();
      ADD_FAILURE() << "zone map read";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), f.stem + c.zones) << e.what();
    }
  }
}

TEST(PrevSimulation, GenericNameFromTheFirstFileWithoutExtension) {
  {
    test::TempDir dir;
    // "zz" is written before "run", yet "run" must win: the order is by name, not by creation.
    // "a.txt" sorts earlier still but has an extension.
    for (const char* n : {"run.par", "run.bloc", "zz", "run", "a.txt"})
      test::write_file(dir / n, "");
    PREV_SIMULATION run;
    run.find_generic_name_prev_simulation(dir.path());
    EXPECT_EQ(run.generic_name, dir / "run");
  }
  {
    test::TempDir dir;
    for (const char* n : {"run.par", "run.bloc"}) test::write_file(dir / n, "");
    ::mkdir((dir / "sub").c_str(), 0700);
    PREV_SIMULATION run;
    run.generic_name = "kept";
    run.find_generic_name_prev_simulation(dir.path());
    // The folder "sub" has no extension but is not a file, so nothing is found and the earlier
    // name stays.
    EXPECT_EQ(run.generic_name, "kept");
  }
  PREV_SIMULATION run;
  run.generic_name = "kept";
  run.find_generic_name_prev_simulation("/nonexistent/folder");
  // A folder that cannot be opened clears the name, unlike one that merely holds no match.
  EXPECT_EQ(run.generic_name, "");
}

}  // namespace
}  // namespace vorozo
