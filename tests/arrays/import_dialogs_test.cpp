// Scripted sessions of the import dialogs: what is printed, what is written,
// refused answers, and input that ends in the middle.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/arrays_support.hpp"
#include "arrays/import_dialogs.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "support/piped_input.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// Points on a lattice of step 2 from (10, 20): a 3 x 3 grid from (9, 19).
constexpr const char* kLattice = "10 20 1\n12 20 2\n14 24 3\n10 22 4\n";

std::string grid_lines(double dx, double dy, double ox, double oy, std::int32_t nx,
                       std::int32_t ny) {
  std::string s;
  for (const auto& [label, v] : std::vector<std::pair<const char*, double>>{
           {"dx: ", dx}, {"dy: ", dy}, {"origx: ", ox}, {"origy: ", oy}}) {
    s += ftn::list_record(label, v) + "\n";
  }
  s += ftn::list_record("endx: ", ox + nx * dx) + "\n";
  s += ftn::list_record("endy: ", oy + ny * dy) + "\n";
  s += ftn::list_record("nbx: ", nx) + "\n";
  s += ftn::list_record("nby: ", ny) + "\n";
  return s;
}

std::string operator_lines(int asked) {
  std::string s = "operator to apply? (default = last value in cell)\n";
  s += ftn::list_record("last value = ", std::int32_t{20}) + "\n";
  s += ftn::list_record("average = ", std::int32_t{1}) + "\n";
  s += ftn::list_record("maximum = ", std::int32_t{4}) + "\n";
  s += ftn::list_record("minimum = ", std::int32_t{3}) + "\n\n";
  for (int k = 0; k < asked; ++k) s += "Which one?\n";
  return s;
}

const std::string kSearching = "\nSearching data properties...\n\n";

std::vector<float> values_of_file(const std::string& name) {
  QUOR_REAL_2D a;
  read_file_whole_array(a, name);
  return std::vector<float>(a.values.begin(), a.values.end());
}

struct Session {
  test::TempDir dir;
  test::WorkingDirectory cwd{dir.path()};
  RecordingConsole recorder;
  ScopedConsole scoped{recorder};

  Session() { test::write_file("points.xyz", kLattice); }
  void answer(std::initializer_list<const char*> lines) {
    for (const char* l : lines) recorder.add_answer(l);
  }
};

TEST(ImportXyzDialog, ImportAllAsksTheNameAndRepeatsTheOperatorQuestion) {
  Session s;
  std::filesystem::create_directory("in");
  std::filesystem::rename("points.xyz", "in/points.xyz");
  s.answer({"", "  in/points.xyz ", "1", "abc", "7", "4"});
  import_xyz_dialog_real_2d();
  const std::string expected =
      "Filename with full or relative path\n"
      "example : ..\\myfile.xyz or p:\\contrats\\test.xyz\n"
      "example : ..\\myfile.xyz or p:\\contrats\\test.xyz\n" +
      kSearching + grid_lines(2, 2, 9, 19, 3, 3) + "\nImport all? (1=yes - 0 = no)\n" +
      operator_lines(3) + " import -- Waiting please...\n";
  EXPECT_EQ(s.recorder.transcript(), expected);
  ASSERT_TRUE(test::exists("in/points.xyz.bin"));
  EXPECT_TRUE(test::exists("in/points.xyz.bin.txt"));
  EXPECT_EQ(values_of_file("in/points.xyz.bin"), (std::vector<float>{1, 2, 0, 4, 0, 0, 0, 0, 3}));
}

TEST(ImportXyzDialog, TasksWithRefusedAnswers) {
  Session s;
  s.answer({"0",
            // a grid refused at "OK?"; cell sizes <= 0, endx at 0.7 dx and a
            // negative count are asked again
            "0", "-1", "2", "2", "9", "19", "0", "10.4", "11", "-2", "3", "n",
            // the grid of task 1
            "2", "2", "9", "19", "3", "3", "1", "20", "1",
            // task 2: endx at exactly 6 cells, the maximum
            "1", "1", "9", "19", "0", "15", "6", "1", "4", "no"});
  import_xyz_dialog_real_2d("points.xyz");

  const std::string grid_prompts = "\ndx?\ndy?\norigx?\norigy?\nnbx? (0 if you prefer endx)\n";
  std::string expected =
      kSearching + grid_lines(2, 2, 9, 19, 3, 3) +
      "\nImport all? (1=yes - 0 = no)\n"
      // refused grid
      "\ndx?\nTry again...\ndx?\nTry again...\ndx?\ndy?\norigx?\norigy?\n"
      "nbx? (0 if you prefer endx)\nendx?\nTry again...\nendx?\n"
      "nby? (0 if you prefer endy)\nTry again...\n"
      "nby? (0 if you prefer endy)\n\n" +
      grid_lines(2, 2, 9, 19, 1, 3) + "\nOK? (1=yes - 0 = no)\n" +
      // task 1
      grid_prompts + "nby? (0 if you prefer endy)\n\n" + grid_lines(2, 2, 9, 19, 3, 3) +
      "\nOK? (1=yes - 0 = no)\n" + operator_lines(1) + " import -- Waiting please...\n" +
      ftn::list_record("File : ", "points.xyz_1.bin") + "\n\nNew task? (1=yes - 0 = no)\n" +
      // task 2
      grid_prompts + "endx?\nnby? (0 if you prefer endy)\n\n" + grid_lines(1, 1, 9, 19, 6, 6) +
      "\nOK? (1=yes - 0 = no)\n" + operator_lines(1) + " import -- Waiting please...\n" +
      ftn::list_record("File : ", "points.xyz_2.bin") + "\n\nNew task? (1=yes - 0 = no)\n";
  EXPECT_EQ(s.recorder.transcript(), expected);
  EXPECT_EQ(values_of_file("points.xyz_1.bin"), (std::vector<float>{1, 2, 0, 4, 0, 0, 0, 0, 3}));
  std::vector<float> task2(36, 0.0f);
  task2[(2 - 1) * 6 + (2 - 1)] = 1;  // (10, 20): on a cell edge, so the upper cell
  task2[(2 - 1) * 6 + (4 - 1)] = 2;
  task2[(6 - 1) * 6 + (6 - 1)] = 3;
  task2[(4 - 1) * 6 + (2 - 1)] = 4;
  EXPECT_EQ(values_of_file("points.xyz_2.bin"), task2);
  EXPECT_FALSE(test::exists("points.xyz.bin"));
}

TEST(ImportXyzDialog, MissingFileEndsAtOnceWritingNothing) {
  Session s;
  import_xyz_dialog_real_2d("other.xyz");
  EXPECT_EQ(s.recorder.transcript(), "");
  EXPECT_EQ(s.recorder.answer_requests(), 0u);
  // A blank name is asked for.
  s.answer({"'other file.xyz'"});
  import_xyz_dialog_real_2d("  ''  ");
  EXPECT_EQ(s.recorder.transcript(),
            "Filename with full or relative path\n"
            "example : ..\\myfile.xyz or p:\\contrats\\test.xyz\n");
}

TEST(ImportXyzDialog, InputEndingMidDialogStopsItAndKeepsFinishedTasks) {
  Session s;
  s.answer({"0", "2", "2", "9", "19", "3", "3", "1", "20", "1", "2"});
  try {
    import_xyz_dialog_real_2d("points.xyz");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("\"dy?\""), std::string::npos) << e.what();
  }
  EXPECT_TRUE(test::exists("points.xyz_1.bin"));
  EXPECT_FALSE(test::exists("points.xyz_2.bin"));
}

// The standard console on a closed standard input: the dialog stops with
// Error at its first question instead of waiting.
TEST(ImportXyzDialog, StandardConsoleOnClosedInputNeverBlocks) {
  test::TempDir dir;
  test::WorkingDirectory cwd(dir.path());
  test::write_file("points.xyz", kLattice);
  {
    test::NullInput input;
    EXPECT_THROW(import_xyz_dialog_real_2d("points.xyz"), Error);
    input.close_input();
    EXPECT_THROW(import_xyz_dialog_real_2d("points.xyz"), Error);
  }
  EXPECT_FALSE(test::exists("points.xyz.bin"));
}

}  // namespace
}  // namespace vorozo

namespace vorozo {
namespace {

// A float grid made by gdal_translate from an ASCII grid whose cell (i, j)
// holds 10 i + j (row 1 at the bottom).
struct Dem {
  test::TempDir dir;
  std::string flt = dir / "dem.flt";

  Dem() {
    std::string asc = "ncols 5\nnrows 4\nxllcorner 100\nyllcorner 200\ncellsize 2\n";
    for (int j = 4; j >= 1; --j) {
      for (int i = 1; i <= 5; ++i) asc += std::to_string(10 * i + j) + " ";
      asc += "\n";
    }
    test::write_file(dir / "dem.asc", asc);
    test::run_tool({"gdal_translate", "-q", "-of", "EHdr", "-ot", "Float32", dir / "dem.asc", flt},
                   "gdal-bin");
  }
};

TEST(ReadFileWindow, TakesTheWindowsGridAndTheFilesValuesUnderIt) {
  Dem dem;
  struct Case {
    const char* name;
    double origx, origy;
    std::int32_t nbx, nby;
    std::vector<float> expected;
  };
  const std::vector<Case> cases{
      {"inside", 102, 202, 3, 2, {22, 32, 42, 23, 33, 43}},
      {"the whole file", 100, 200, 5, 4, {}},
      // Cells of the window outside the file keep the 0 they start with.
      {"over the upper right corner", 106, 204, 3, 3, {43, 53, 0, 44, 54, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HEADER_QUOR_ARRAY window;
    window.dx = window.dy = 2;
    window.origx = c.origx;
    window.origy = c.origy;
    window.nbx = c.nbx;
    window.nby = c.nby;
    QUOR_REAL_2D a;
    a.palette.values.assign(16, 1.0);
    read_file_window_array(a, "  \"" + dem.flt + "\"", window);
    EXPECT_EQ(a.filename, dem.flt);
    EXPECT_EQ(a.nbx, c.nbx);
    EXPECT_EQ(a.nby, c.nby);
    EXPECT_EQ(a.origx, c.origx);
    EXPECT_EQ(a.origy, c.origy);
    std::vector<float> expected = c.expected;
    if (expected.empty()) {
      for (int j = 1; j <= 4; ++j) {
        for (int i = 1; i <= 5; ++i) expected.push_back(float(10 * i + j));
      }
    }
    EXPECT_EQ(std::vector<float>(a.values.begin(), a.values.end()), expected);
    EXPECT_TRUE(a.palette.values.empty());
  }
}

}  // namespace
}  // namespace vorozo
