// Per-segment model files: what reads, what is refused (naming the file and
// the record), and the write that reads back as it was.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/support/network_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// Checks the text form of per-segment rows in both directions: what the reader accepts through a
// mesh stem and extension, what it refuses and how the error places the fault, and that written
// rows read back equal. Each test works in its own temporary directory and shares no state with
// the others.
TEST(SegmentFiles, ReadFromTheSimulationStemAndItsExtension) {
  test::TempDir dir;
  // The row "2 3 4" is completed by the number on the next line, which shows that a row may run
  // over a line end.
  test::write_file(dir / "river.rough",
                   "2 rows\n"
                   "1,1,1, 0.035 rest of the line\n"
                   "\n"
                   "  2 3 4\n"
                   "-1.5e1\n");
  test::TestMesh1DFV mesh;
  mesh.simulation_stem = dir / "river  ";
  const SegmentValues rows = mesh.open_model_file_1d_fv(".rough   ");
  EXPECT_EQ(rows.positions, (std::vector<std::array<std::int32_t, 3>>{{1, 1, 1}, {2, 3, 4}}));
  EXPECT_EQ(rows.values, (std::vector<double>{0.035, -15.0}));
  // A count of 0 or less reads nothing more.
  for (const char* text : {"0\n1 1 1 1\n", "-3\n"}) {
    // The same file is overwritten for each text; the row after "0" must stay unread.
    test::write_file(dir / "river.width", text);
    const SegmentValues none = mesh.open_model_file_1d_fv(".width");
    EXPECT_TRUE(none.positions.empty() && none.values.empty()) << text;
  }
  EXPECT_THROW(mesh.open_model_file_1d_fv(".missing"), IoError);
  EXPECT_THROW(mesh.open_model_file_1d_fv(".elevenchars"), ArgumentError);
}

TEST(SegmentFiles, MalformedFilesNameTheFileAndTheRecord) {
  const struct {
    const char* text;
    // A fragment of the expected message. Records count from 1 with the row count first, so "abc"
    // in the second row is reported as record 3.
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
    try {
      (void)read_segment_values_file(path);
      ADD_FAILURE() << "read: " << k.text;
    } catch (const FileContentError& e) {
      const std::string message = e.what();
      // The path must be available from the exception itself as well as in its text.
      EXPECT_EQ(e.file(), path);
      EXPECT_NE(message.find(path), std::string::npos) << message;
      EXPECT_NE(message.find(k.says), std::string::npos) << k.text << " -> " << message;
    }
  }
}

TEST(SegmentFiles, WrittenRowsReadBackAsTheyWere) {
  SegmentValues rows;
  // Positions are not limited to valid addresses here: a negative number, zero and the largest
  // 32-bit integer must all survive.
  rows.positions = {{1, 2, 3}, {-4, 2147483647, 0}, {7, 7, 7}};
  rows.values = {0.1, -1e300, 5e-324};
  test::TempDir dir;
  write_segment_values_file(dir / "a.hini", rows);
  const SegmentValues back = read_segment_values_file(dir / "a.hini");
  EXPECT_EQ(back.positions, rows.positions);
  EXPECT_EQ(back.values, rows.values);
  write_segment_values_file(dir / "b.hini", back);
  EXPECT_EQ(test::read_file(dir / "a.hini"), test::read_file(dir / "b.hini"));
  // One value fewer than positions must be refused.
  rows.values.pop_back();
  EXPECT_THROW(write_segment_values_file(dir / "c.hini", rows), ArgumentError);
}

}  // namespace
}  // namespace vorozo
