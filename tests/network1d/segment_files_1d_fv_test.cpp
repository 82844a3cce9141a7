// Per-segment model files: what reads, what is refused (naming the file and
// the record), and the write that reads back as it was.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/support/network_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// Writes small text files into a temporary directory and checks how per-segment rows, three
// integers and one real each, travel between such files and a mesh. Reading goes through
// open_model_file_1d_fv, which joins simulation_stem and an extension, or straight through
// read_segment_values_file. The initial-condition tests go the other way: they fill cells, have
// write_initial_conditions_1d_fv write four files on output_stem, then point simulation_stem at
// that stem to read them. Results are compared exactly, so a digit lost in writing would show.
TEST(SegmentFiles, ReadFromTheSimulationStemAndItsExtension) {
  test::TempDir dir;
  // Blanks and commas both separate, text after the count and after the fourth value is ignored,
  // and an empty line is skipped. The second row spans two lines: "2 3 4" is its position and
  // "-1.5e1" its value, -15.0.
  test::write_file(dir / "river.rough",
                   "2 rows\n"
                   "1,1,1, 0.035 rest of the line\n"
                   "\n"
                   "  2 3 4\n"
                   "-1.5e1\n");
  test::TestMesh1DFV mesh;
  // The trailing blanks here and after ".rough" must be dropped, since the file on disk is named
  // "river.rough".
  mesh.simulation_stem = dir / "river  ";
  const SegmentValues rows = mesh.open_model_file_1d_fv(".rough   ");
  EXPECT_EQ(rows.positions, (std::vector<std::array<std::int32_t, 3>>{{1, 1, 1}, {2, 3, 4}}));
  EXPECT_EQ(rows.values, (std::vector<double>{0.035, -15.0}));
  // A count of 0 or less reads nothing more.
  for (const char* text : {"0\n1 1 1 1\n", "-3\n"}) {
    test::write_file(dir / "river.width", text);
    const SegmentValues none = mesh.open_model_file_1d_fv(".width");
    EXPECT_TRUE(none.positions.empty() && none.values.empty()) << text;
  }
  // Neither file exists, so the different exception type shows that ".elevenchars", twelve
  // characters with its dot, is refused as an argument and not as an absent file.
  EXPECT_THROW(mesh.open_model_file_1d_fv(".missing"), IoError);
  EXPECT_THROW(mesh.open_model_file_1d_fv(".elevenchars"), ArgumentError);
}

TEST(SegmentFiles, MalformedFilesNameTheFileAndTheRecord) {
  const struct {
    const char* text;
    // Searched for as a substring, so "record 2:" pins the place and leaves the wording free. The
    // count is record 1 and row n is record n + 1: with "2" announced and one row present, the
    // absent row 2 is record 3. 3000000000 fails because it exceeds the 32-bit limit of
    // 2147483647.
    const char* says;
  } cases[] = {
      {"", "record 1: the file ends before its row count"},
      {"   \n\n", "record 1: the file ends before its row count"},
      {"two\n", "record 1:"},
      {"3000000000\n", "record 1:"},
      {"1.5\n1 1 1 1\n", "record 1:"},
      {"99999999\n1 1 1 1\n", "record 1: announces 99999999 rows, more than the file holds"},
      {"2\n1 1 1 2.5\n", "record 3: the file ends before row 2 of 2"},
      {"1\n1 x 1 2.0\n", "record 2:"},
      {"1\n1 1 1.5 2.0\n", "record 2:"},
      {"2\n1 1 1 1\n1 1 1 abc\n", "record 3:"},
      {"1\n1 1 1\n", "record 2:"},
  };
  test::TempDir dir;
  for (const auto& k : cases) {
    const std::string path = dir / "case.top";
    test::write_file(path, k.text);
    // Another exception type is not caught here and fails the test; a file that reads without
    // error is reported and the loop goes on.
    try {
      (void)read_segment_values_file(path);
      ADD_FAILURE() << "read: " << k.text;
    } catch (const FileContentError& e) {
      const std::string message = e.what();
      EXPECT_EQ(e.file(), path);
      EXPECT_NE(message.find(path), std::string::npos) << message;
      EXPECT_NE(message.find(k.says), std::string::npos) << k.text << " -> " << message;
    }
  }
}

TEST(SegmentFiles, WrittenRowsReadBackAsTheyWere) {
  SegmentValues rows;
  rows.positions = {{1, 2, 3}, {-4, 2147483647, 0}, {7, 7, 7}};
  // 0.1 has no exact binary form and 5e-324 is the smallest positive double, so equality after
  // reading needs enough digits and a three-digit exponent.
  rows.values = {0.1, -1e300, 5e-324};
  test::TempDir dir;
  write_segment_values_file(dir / "a.hini", rows);
  const SegmentValues back = read_segment_values_file(dir / "a.hini");
  EXPECT_EQ(back.positions, rows.positions);
  EXPECT_EQ(back.values, rows.values);
  // Writing the rows that were read back must give the same bytes, so repeated passes do not
  // drift.
  write_segment_values_file(dir / "b.hini", back);
  EXPECT_EQ(test::read_file(dir / "a.hini"), test::read_file(dir / "b.hini"));
  // Three positions now face two values, which the writer must refuse.
  rows.values.pop_back();
  EXPECT_THROW(write_segment_values_file(dir / "c.hini", rows), ArgumentError);
}

// Three cells on two reaches, with reals that only a full-precision
// writer keeps: the four files hold them bit for bit, the level is depth +
// bed (the bed itself where dry), and the next set-up's reader, looking
// next to the same stem, reads them.
TEST(InitialConditionFiles, HoldEveryCellBitForBitAndReadBack) {
  test::TestMesh1DFV mesh;
  test::make_cells(mesh, 3);
  // The writer goes by this count and not by the number of cells made, so it is set separately.
  mesh.number_of_nodes = 3;
  const std::array<std::array<std::int32_t, 3>, 3> at = {{{2, 1, 7}, {2, 3, 1}, {5, 1, 2}}};
  const double bed[3] = {0.1, -1e-300, 1.0 / 3.0};
  const double area[3] = {2.0 / 3.0, 5e-324, 12345.678901234567};
  const double depth[3] = {0.7, 0.0, 1e17 + 8};
  // This list holds the largest finite double and the area list the smallest positive one, so both
  // ends of the exponent range pass through the files.
  const double discharge[3] = {-0.3, 1.7976931348623157e308, 0.0};
  for (std::size_t i = 0; i < 3; ++i) {
    NODE_1D_FV& cell = *mesh.nodes[i];
    cell.index_i = at[i][0];
    cell.index_j = at[i][1];
    cell.index_k = at[i][2];
    // The start values of unknowns 1 to 3 are bed, area and discharge; the depth is reached
    // through the second section link.
    cell.unknowns()[0].previous_value = bed[i];
    cell.unknowns()[1].previous_value = area[i];
    cell.unknowns()[2].previous_value = discharge[i];
    // Values other than the start must not leak into the files.
    cell.unknowns()[1].estimation = 99.0;
    cell.unknowns()[2].next_value = 99.0;
    *cell.section_values()[1] = depth[i];
  }
  test::TempDir dir;
  mesh.output_stem = dir / "out";
  mesh.write_initial_conditions_1d_fv();
  // Near 1e17 neighbouring doubles are 16 apart, so the third level, depth plus 1/3, rounds to the
  // depth itself.
  const struct {
    const char* extension;
    std::array<double, 3> values;
  } files[] = {
      {".aini", {area[0], area[1], area[2]}},
      {".hini", {depth[0], depth[1], depth[2]}},
      {".zini", {depth[0] + bed[0], bed[1], depth[2] + bed[2]}},
      {".qini", {discharge[0], discharge[1], discharge[2]}},
  };
  // Writing uses output_stem and reading uses simulation_stem, so the stem is copied across.
  mesh.simulation_stem = mesh.output_stem;
  for (const auto& f : files) {
    const SegmentValues back = mesh.open_model_file_1d_fv(f.extension);
    ASSERT_EQ(back.values.size(), 3U) << f.extension;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(back.positions[i], at[i]) << f.extension << " cell " << i + 1;
      // Bit patterns are compared because == would accept -0.0 for 0.0.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(back.values[i]),
                std::bit_cast<std::uint64_t>(f.values[i]))
          << f.extension << " cell " << i + 1;
    }
  }
}

TEST(InitialConditionFiles, NoCellsGiveACountOfZeroAndABadCellWritesNothing) {
  test::TempDir dir;
  {
    test::TestMesh1DFV mesh;
    mesh.output_stem = dir / "empty";
    mesh.write_initial_conditions_1d_fv();
    for (const char* e : {".aini", ".hini", ".zini", ".qini"}) {
      EXPECT_EQ(test::read_file(dir / (std::string("empty") + e)), "           0\n") << e;
    }
  }
  // A count beyond the made cells, or a cell without its depth link, is
  // refused naming the cell, before any file is replaced.
  const struct {
    std::int32_t made;
    std::int32_t count;
    bool unlink_depth;
    const char* says;
  } cases[] = {
      {2, 3, false, "cell 3 is not made"},
      {2, 2, true, "has no unknowns or no depth"},
  };
  for (const auto& k : cases) {
    test::TestMesh1DFV mesh;
    test::make_cells(mesh, k.made);
    mesh.number_of_nodes = k.count;
    if (k.unlink_depth) mesh.nodes[1]->section_values()[1] = nullptr;
    // The stem of the block above is reused on purpose: its four files already exist and hold a
    // zero count.
    mesh.output_stem = dir / "empty";
    try {
      mesh.write_initial_conditions_1d_fv();
      ADD_FAILURE() << k.says;
    } catch (const ArgumentError& e) {
      EXPECT_NE(std::string(e.what()).find(k.says), std::string::npos) << e.what();
    }
    // The old content surviving here shows that the cells are checked before this file is
    // replaced.
    EXPECT_EQ(test::read_file(dir / "empty.qini"), "           0\n") << k.says;
  }
}

}  // namespace
}  // namespace vorozo
