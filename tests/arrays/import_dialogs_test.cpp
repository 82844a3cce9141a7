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
const std::string kIntermediate =
    "Compute intermediate array? (1=yes - 0=no) - Choose NO if unstructured data\n";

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
            "2", "2", "9", "19", "3", "3", "1", "20", "0", "1",
            // task 2: endx at exactly 6 cells, the maximum
            "1", "1", "9", "19", "0", "15", "6", "1", "4", "0", "no"});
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
      "\nOK? (1=yes - 0 = no)\n" + operator_lines(1) + kIntermediate +
      " import -- Waiting please...\n" + ftn::list_record("File : ", "points.xyz_1.bin") +
      "\n\nNew task? (1=yes - 0 = no)\n" +
      // task 2
      grid_prompts + "endx?\nnby? (0 if you prefer endy)\n\n" + grid_lines(1, 1, 9, 19, 6, 6) +
      "\nOK? (1=yes - 0 = no)\n" + operator_lines(1) + kIntermediate +
      " import -- Waiting please...\n" + ftn::list_record("File : ", "points.xyz_2.bin") +
      "\n\nNew task? (1=yes - 0 = no)\n";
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

// The intermediate array: the points gridded at the file's cell size over the
// user's area, then resampled onto the user's grid. Asked until "1" or "0";
// with the file's own cell sizes "1" imports directly.
TEST(ImportXyzDialog, TasksThroughAnIntermediateArray) {
  Session s;
  s.answer({"0", "4", "4", "9",  "19", "1", "1", "1",  "20", "y", "", "1", "1",  //
            "2", "2", "9", "19", "3",  "3", "1", "20", "1",  "0"});
  import_xyz_dialog_real_2d("points.xyz");
  const auto task = [](const std::string& grid, int k) {
    return "\ndx?\ndy?\norigx?\norigy?\nnbx? (0 if you prefer endx)\n"
           "nby? (0 if you prefer endy)\n\n" +
           grid + "\nOK? (1=yes - 0 = no)\n" + operator_lines(1) + kIntermediate +
           (k == 1 ? kIntermediate + kIntermediate : "") + " import -- Waiting please...\n" +
           ftn::list_record("File : ", "points.xyz_" + std::to_string(k) + ".bin") +
           "\n\nNew task? (1=yes - 0 = no)\n";
  };
  EXPECT_EQ(s.recorder.transcript(),
            kSearching + grid_lines(2, 2, 9, 19, 3, 3) + "\nImport all? (1=yes - 0 = no)\n" +
                task(grid_lines(4, 4, 9, 19, 1, 1), 1) + task(grid_lines(2, 2, 9, 19, 3, 3), 2));
  // 2 x 2 file cells under the user's cell hold 1, 2, 4 and 0: their mean,
  // where a direct import would keep the last point, 4.
  EXPECT_EQ(values_of_file("points.xyz_1.bin"), (std::vector<float>{1.75F}));
  EXPECT_EQ(values_of_file("points.xyz_2.bin"), (std::vector<float>{1, 2, 0, 4, 0, 0, 0, 0, 3}));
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
  s.answer({"0", "2", "2", "9", "19", "3", "3", "1", "20", "0", "1", "2"});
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

std::string dem_grid_lines() {
  return grid_lines(2, 2, 100, 200, 5, 4);
}

// The whole file at twice the cell size, against gdalwarp's average over the
// same extent; "change spatial resolution ?" answered 0 still asks the sizes,
// and sizes not confirmed are asked again.
TEST(ImportArrayDialog, ResizeMatchesGdalwarpsAverage) {
  Dem dem;
  RecordingConsole recorder;
  ScopedConsole scoped(recorder);
  for (const char* a : {dem.flt.c_str(), "1", "0", "3", "3", "0", "x", "4", "-1", "4", "1"})
    recorder.add_answer(a);
  import_array_dialog_real_2d("  ");
  EXPECT_EQ(recorder.transcript(),
            "Filename with full or relative path\n"
            "example : ..\\myfile.bin or p:\\contrats\\test.flt\n" +
                kSearching + dem_grid_lines() +
                "\nImport all? (1=yes - 0 = no)\n"
                "change spatial resolution ? (1=yes - 0 = no)\n"
                "Nothing to do -- Retry!\n"
                "New dx? \nNew dy? \n\n" +
                ftn::list_record("dx: ", 3.0) + "\n" + ftn::list_record("dy: ", 3.0) +
                "\nok? (1=yes - 0 = no)\n"
                "New dx? \nNew dx? \nNew dy? \nTry again...\nNew dy? \n\n" +
                ftn::list_record("dx: ", 4.0) + "\n" + ftn::list_record("dy: ", 4.0) +
                "\nok? (1=yes - 0 = no)\n"
                " import -- Waiting please...\n");

  QUOR_REAL_2D resized;
  read_file_whole_array(resized, dem.dir / "dem.flt_resize.bin");
  EXPECT_EQ(resized.nbx, 2);  // the last half column is dropped
  EXPECT_EQ(resized.nby, 2);
  EXPECT_EQ(resized.dx, 4.0);
  EXPECT_EQ(resized.origx, 100.0);
  EXPECT_EQ(resized.origy, 200.0);
  test::run_tool({"gdalwarp", "-q", "-overwrite", "-r", "average", "-tr", "4", "4", "-te", "100",
                  "200", "108", "208", "-of", "GTiff", dem.flt, dem.dir / "warp.tif"},
                 "gdal-bin");
  test::run_tool(
      {"gdal_translate", "-q", "-of", "EHdr", dem.dir / "warp.tif", dem.dir / "warp.flt"},
      "gdal-bin");
  QUOR_REAL_2D warped;
  read_file_whole_array(warped, dem.dir / "warp.flt");
  ASSERT_EQ(warped.nbx, 2);
  ASSERT_EQ(warped.nby, 2);
  EXPECT_EQ(std::vector<float>(resized.values.begin(), resized.values.end()),
            std::vector<float>(warped.values.begin(), warped.values.end()));
}

// Task 1 at the file's cell size is the window of the file; task 2 at twice
// the size reads 4 x 4 file cells from the user's origin and averages them.
TEST(ImportArrayDialog, TasksCutAndResampleTheFile) {
  Dem dem;
  RecordingConsole recorder;
  ScopedConsole scoped(recorder);
  for (const char* a : {"0", "2", "2", "102", "202", "3", "2", "1", "1",  //
                        "4", "4", "100", "200", "2", "0", "203", "208", "1", "0"})
    recorder.add_answer(a);
  import_array_dialog_real_2d(dem.flt);
  const std::string grid_prompts = "\ndx?\ndy?\norigx?\norigy?\nnbx? (0 if you prefer endx)\n";
  const auto written = [&](int k) {
    return " import -- Waiting please...\n" +
           ftn::list_record("File : ", dem.flt + "_" + std::to_string(k) + ".bin") +
           "\n\nNew task? (1=yes - 0 = no)\n";
  };
  EXPECT_EQ(recorder.transcript(),
            kSearching + dem_grid_lines() + "\nImport all? (1=yes - 0 = no)\n" + grid_prompts +
                "nby? (0 if you prefer endy)\n\n" + grid_lines(2, 2, 102, 202, 3, 2) +
                "\nOK? (1=yes - 0 = no)\n" + written(1) + grid_prompts +
                "nby? (0 if you prefer endy)\nendy?\nTry again...\nendy?\n\n" +
                grid_lines(4, 4, 100, 200, 2, 2) + "\nOK? (1=yes - 0 = no)\n" + written(2));
  EXPECT_EQ(values_of_file(dem.flt + "_1.bin"), (std::vector<float>{22, 32, 42, 23, 33, 43}));
  EXPECT_EQ(values_of_file(dem.flt + "_2.bin"),
            (std::vector<float>{(11 + 21 + 12 + 22) / 4.0F, (31 + 41 + 32 + 42) / 4.0F,
                                (13 + 23 + 14 + 24) / 4.0F, (33 + 43 + 34 + 44) / 4.0F}));
  EXPECT_FALSE(test::exists(dem.flt + "_resize.bin"));
}

// The file cells read for a task cover every user cell, also when a user
// cell is smaller than a file cell or the ratio is not whole; and nothing of
// task 1's resampling (the selection it gives its source) reaches task 2.
TEST(ImportArrayDialog, TaskCellsAreCoveredWhollyByTheCellsRead) {
  Dem dem;
  RecordingConsole recorder;
  ScopedConsole scoped(recorder);
  for (const char* a : {"0", "1", "1", "100", "200", "1", "1", "1", "1",  //
                        "3", "3", "100", "200", "1", "1", "1", "0"})
    recorder.add_answer(a);
  import_array_dialog_real_2d(dem.flt);
  EXPECT_EQ(values_of_file(dem.flt + "_1.bin"), (std::vector<float>{11}));
  // Cells of 2 weighted by the area they share with the cell of 3.
  const std::vector<float> mean = values_of_file(dem.flt + "_2.bin");
  ASSERT_EQ(mean.size(), 1u);
  EXPECT_NEAR(mean[0], (11 * 4 + 21 * 2 + 12 * 2 + 22 * 1) / 9.0, 1e-5);
}

// A missing file ends at once; input that ends stops the dialog with Error,
// from a script and from a closed standard input, keeping finished tasks.
TEST(ImportArrayDialog, MissingFileAndEndOfInput) {
  Dem dem;
  {
    RecordingConsole recorder;
    ScopedConsole scoped(recorder);
    import_array_dialog_real_2d(dem.dir / "none.flt");
    EXPECT_EQ(recorder.transcript(), "");

    for (const char* a : {"0", "2", "2", "100", "200", "1", "1", "1", "1", "2"})
      recorder.add_answer(a);
    try {
      import_array_dialog_real_2d(dem.flt);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("\"dy?\""), std::string::npos) << e.what();
    }
    EXPECT_EQ(values_of_file(dem.flt + "_1.bin"), (std::vector<float>{11}));
    EXPECT_FALSE(test::exists(dem.flt + "_2.bin"));
  }
  test::NullInput input;
  input.close_input();
  EXPECT_THROW(import_array_dialog_real_2d(dem.flt), Error);
  EXPECT_FALSE(test::exists(dem.flt + "_resize.bin"));
}

}  // namespace
}  // namespace vorozo
