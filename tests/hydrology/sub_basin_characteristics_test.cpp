// Averaged characteristics of a catchment and of its sub-basins, written
// byte for byte: the 20 x 20 square of the Gravelius coefficient, land-use
// lines, the header modes, rewriting and appending, a one-cell sub-basin,
// an empty one, and the directory and file failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "catchment_fixture.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/grid_header.hpp"

namespace vorozo {
namespace {

// Four lines of the catchment: the square's area, perimeter, mean slope
// ((380 x 0.02 + 20 x 0.06) / 400) and compactness 2 / (2 sqrt(0.25 pi)).
const std::string kSquareLines =
    "Area        0.25000[km2]\n"
    "Perimeter        2.00000[km]\n"
    "Average slope        0.02200[-]\n"
    "Compactness coefficient (Gravelius)        1.12838\n";

// A 20 x 20 square of 25 m cells framed by cells outside; its river cells
// run along j = 11.
test::HandMadeCatchment square_catchment() {
  // Two indices per side stay outside, 1 and 22, which leaves 2 to 21 as the square: 400 cells of
  // 625 m², so 250000 m² or 0.25 km², with an outline of 4 x 20 x 25 = 2000 m.
  return test::HandMadeCatchment(
      22, 22, 25, 25,
      [](int i, int j) {
        // Code 0 puts a cell outside the catchment. The frame keeps the square off the edge of the
        // grid, so its outline runs between existing cells.
        if (i < 2 || i > 21 || j < 2 || j > 21) return 0;
        // A river cell carries a code of 2 or more and a hillslope cell code 1; both kinds must
        // enter the area and the mean slope, or the 0.022 would not come out.
        return j == 11 ? 3 : 1;
      },
      [](int, int j) { return j == 11 ? 0.06 : 0.02; });
}

// Runs the same set twice, first without land use and then with it, so that the second run also
// shows what happens to the file and the class areas left by the first.
TEST(AveragedCharacteristics, SquareCatchmentWithAndWithoutLandUse) {
  test::HandMadeCatchment c = square_catchment();
  c.set.log_file = &c.grid->logs[0];
  c.set.echo_log = true;
  RecordingConsole console;
  {
    ScopedConsole use(console);
    // The qualified name runs the body of SUB_BASIN itself, without virtual dispatch, so an
    // override in the fixture's set cannot stand in for it.
    c.set.SUB_BASIN::write_average_characteristics_sub_basin();
  }
  // The echo is the heading line alone; the computed figures go to the file and to the set's
  // fields.
  EXPECT_EQ(console.transcript(), " Evaluation des caractéristiques moyennes\n");
  EXPECT_EQ(test::read_file(c.grid->file_name(".avrg_caract")), kSquareLines);
  EXPECT_DOUBLE_EQ(c.set.total_area, 0.25);
  EXPECT_DOUBLE_EQ(c.set.perimeter, 2.0);
  // Compactness and slope are compared to within single precision, while area and perimeter above
  // are held to double precision.
  EXPECT_FLOAT_EQ(c.set.compactness_coefficient, 1.1283792F);
  EXPECT_FLOAT_EQ(c.set.average_slope, 0.022F);
  // With has_landuse not set by this test the class areas stay empty and no land-use line is
  // written.
  EXPECT_TRUE(c.set.landuse_class_areas.empty());

  // Three classes: 100, 200 and 325 m² in every cell; the lines follow.
  c.grid->size_landuse_areas(3);
  // The three areas fill a cell, 100 + 200 + 325 = 625 m², and 400 cells make 40000, 80000 and
  // 130000 m².
  for (int i = 2; i <= 21; ++i) {
    for (int j = 2; j <= 21; ++j) c.set_areas(i, j, {100, 200, 325});
  }
  c.set.has_landuse = true;
  // Five old entries against three classes: both the length and the values must come from the new
  // sum.
  c.set.landuse_class_areas = {9, 9, 9, 9, 9};  // replaced, not added to
  c.set.SUB_BASIN::write_average_characteristics_sub_basin();
  // The four lines of the square stand once, so the second run replaced the file of the first.
  EXPECT_EQ(test::read_file(c.grid->file_name(".avrg_caract")),
            kSquareLines +
                "Fraction of landuse            1             0.04000[km2]\n"
                "Fraction of landuse            2             0.08000[km2]\n"
                "Fraction of landuse            3             0.13000[km2]\n");
  // The field keeps square metres while the file shows square kilometres: 40000 here is 0.04000
  // there.
  EXPECT_EQ(c.set.landuse_class_areas, (std::vector<double>{40000, 80000, 130000}));
}

// The land-use sum must take in river cells too; a sum over the hillslope list alone would give
// zero here.
TEST(AveragedCharacteristics, LandUseOfTheRiverCellsWithoutHillslopes) {
  test::HandMadeCatchment c(
      2, 1, 100, 100, [](int, int) { return 2; }, [](int, int) { return 0.5; });
  c.grid->size_landuse_areas(2);
  c.set_areas(1, 1, {10000, 0});
  c.set_areas(2, 1, {5000, 5000});
  c.set.has_landuse = true;
  c.set.SUB_BASIN::write_average_characteristics_sub_basin();
  // Summed by class over both river cells: 10000 + 5000 and 0 + 5000.
  EXPECT_EQ(c.set.landuse_class_areas, (std::vector<double>{15000, 5000}));
  // The one-cell catchment: the cells and a threshold of one cell.
  test::HandMadeCatchment one(
      3, 3, 100, 100, [](int i, int j) { return i == 2 && j == 2 ? 2 : 0; },
      [](int, int) { return 0.125; });
  // One cell of 100 m has an outline of 0.4 km and 0.01 km², so 0.4 / (2 sqrt(0.01 pi)) = 1.12838,
  // the value of the large square: the coefficient does not depend on size.
  one.set.SUB_BASIN::write_average_characteristics_sub_basin();
  EXPECT_EQ(test::read_file(one.grid->file_name(".avrg_caract")),
            "Area        0.01000[km2]\n"
            "Perimeter        0.40000[km]\n"
            "Average slope        0.12500[-]\n"
            "Compactness coefficient (Gravelius)        1.12838\n");
}

// 5 x 3 cells of 100 m; row j = 2 holds the catchment: (1,2), (2,2) hillslope
// and (3,2) river cells of sub-basin 1, (4,2) a hillslope cell of sub-basin
// 3; (5,2) and the other rows lie outside.
struct SubBasins {
  test::HandMadeCatchment c{5,
                            3,
                            100,
                            100,
                            [](int i, int j) {
                              // Column 5 is cut off within row 2, so the catchment ends at (4,2)
                              // with an outside cell to its east.
                              if (j != 2 || i == 5) return 0;
                              return i == 3 ? 2 : 1;
                            },
                            [](int i, int) { return i == 4 ? 0.05 : 0.01 * i; }};
  SubBasins() {
    // Lags and altitudes by column. In sub-basin 1 the largest value sits in the middle cell, so
    // neither the first nor the last cell visited gives the maximum; cell 4 has far larger values
    // that must not leak into sub-basin 1.
    const double lag[] = {100, 300, 200, 3600};
    const double altitude[] = {10, 12.5, 11, 120};
    for (int i = 1; i <= 4; ++i) {
      NODE_2D_FD_BASIN& p = c.at(i, 2);
      p.subbasin_number = i == 4 ? 3 : 1;
      // Slot 6 of the real values is the lag time in seconds and slot 0 the altitude in metres.
      p.real_values()[6] = lag[i - 1];
      p.real_values()[0] = altitude[i - 1];
    }
    c.set.log_file = &c.grid->logs[0];
  }
  // The mode is glued to the end of the file name, so file(3, "Other") ends in
  // Subbasin_3/simul_subbasin.avrg_caractOther and different modes write different files.
  std::string file(int n, const std::string& mode) const {
    return c.dir / ("Subbasin_" + std::to_string(n) + "/simul_subbasin.avrg_caract" + mode);
  }
};

// Three cells of 100 m in a row: 0.03 km², an outline of 2 x (300 + 100) = 800 m, and slopes 0.01,
// 0.02 and 0.03 averaging 0.02. The edge shared with sub-basin 3 at (4,2) counts as outline.
// Compactness is 0.8 / (2 sqrt(0.03 pi)) = 1.30294.
const std::string kSubBasin1 =
    "Area        0.03000[km2]\n"
    "Perimeter        0.80000[km]\n"
    "Average slope        0.02000[-]\n"
    "Compactness coefficient (Gravelius)        1.30294\n"
    "Max lag time      300.00000[sec]\n"
    "Min lag time      100.00000[sec]\n"
    "Max altitude       12.50000[m]\n"
    "Min altitude       10.00000[m]\n";

TEST(SubBasinDirectories, HeaderModesAndRewriting) {
  SubBasins s;
  s.c.set.echo_log = true;
  struct Case {
    const char* mode;
    std::string header;
  };
  // The mode selects the heading, and an unknown mode gives none and is no error. The eight
  // figures after it are the same for all four modes.
  const std::vector<Case> cases{
      {"SubBasin",
       "This file gathers all the mean information of the sub-basins as represented in .sub "
       "files\n"},
      {"WholeHydroSubBasin",
       "This file gathers all the mean information of the sub-basins in the hydrological sense\n"
       "i.e. the internal is the outlet of the new partial catchment\n"},
      {"Other", ""},
      {"subbasin", ""},  // compared exactly
  };
  // The cases share one directory tree, so from the second case on Subbasin_1 already exists, and
  // that must not count as a failure to create it.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    RecordingConsole console;
    {
      ScopedConsole use(console);
      s.c.set.SUB_BASIN::write_sub_basin_directories(s.c.dir.path(), k.mode, 1);
    }
    // The number follows the French text without a blank.
    EXPECT_EQ(console.transcript(),
              " Evaluation et écriture des caractéristiques moyennes pour le sous bassin1\n");
    EXPECT_EQ(test::read_file(s.file(1, k.mode)), k.header + kSubBasin1);
    // Run again: the file is rewritten, not extended.
    s.c.set.SUB_BASIN::write_sub_basin_directories(s.c.dir.path(), k.mode, 1);
    EXPECT_EQ(test::read_file(s.file(1, k.mode)), k.header + kSubBasin1);
  }
}

TEST(SubBasinDirectories, OneCellEmptySubBasinAndLandUse) {
  SubBasins s;
  // With a single cell the maximum and the minimum are the same value, here 3600 s and 120 m.
  s.c.set.SUB_BASIN::write_sub_basin_directories(s.c.dir.path(), "Other", 3);
  EXPECT_EQ(test::read_file(s.file(3, "Other")),
            "Area        0.01000[km2]\n"
            "Perimeter        0.40000[km]\n"
            "Average slope        0.05000[-]\n"
            "Compactness coefficient (Gravelius)        1.12838\n"
            "Max lag time     3600.00000[sec]\n"
            "Min lag time     3600.00000[sec]\n"
            "Max altitude      120.00000[m]\n"
            "Min altitude      120.00000[m]\n");
  // No cell of number 2: 0/0 for the slope and compactness, the minima
  // still at the largest real, too wide for their field.
  s.c.set.SUB_BASIN::write_sub_basin_directories(s.c.dir.path(), "Other", 2);
  // The directory and the file are made even without cells. Numbers stand in fields 15 characters
  // wide: NaN is set to the right, and a value that does not fit fills all 15 with asterisks. The
  // maxima print as 0.
  EXPECT_EQ(test::read_file(s.file(2, "Other")),
            "Area        0.00000[km2]\n"
            "Perimeter        0.00000[km]\n"
            "Average slope            NaN[-]\n"
            "Compactness coefficient (Gravelius)            NaN\n"
            "Max lag time        0.00000[sec]\n"
            "Min lag time***************[sec]\n"
            "Max altitude        0.00000[m]\n"
            "Min altitude***************[m]\n");
  // Land use: one line per class of the catchment's count, the sub-basin's
  // own areas.
  s.c.grid->size_landuse_areas(3);
  // All four cells get the same areas, but sub-basin 1 holds three of them: 3000, 0 and 27000 m².
  // Counting (4,2) as well would print 0.00400 and 0.03600.
  for (int i = 1; i <= 4; ++i) s.c.set_areas(i, 2, {1000, 0, 9000});
  s.c.set.has_landuse = true;
  // The length of this vector gives the number of lines; its zeros do not reach the file, whose
  // figures are summed over the sub-basin.
  s.c.set.landuse_class_areas = {0, 0, 0};
  s.c.set.SUB_BASIN::write_sub_basin_directories(s.c.dir.path(), "Other", 1);
  EXPECT_EQ(test::read_file(s.file(1, "Other")),
            kSubBasin1 +
                "Fraction of landuse n            1             0.00300[km2]\n"
                "Fraction of landuse n            2             0.00000[km2]\n"
                "Fraction of landuse n            3             0.02700[km2]\n");
}

TEST(SubBasinDirectories, ConcentrationTimesAreAppended) {
  SubBasins s;
  // The files of sub-basins 1 and 2 must exist first, because the concentration times are added to
  // them and a missing file is an error, as the end of this test shows.
  s.c.set.SUB_BASIN::write_sub_basin_directories(s.c.dir.path(), "SubBasin", 1);
  s.c.set.SUB_BASIN::write_sub_basin_directories(s.c.dir.path(), "SubBasin", 2);
  // Both arrays take their shape from the grid's header, so that a cell has the same indices in
  // the times and in the numbers.
  HEADER_QUOR_ARRAY h = s.c.grid->get_header_mesh();
  QUOR_REAL_2D times;
  times.init_real_2d(h);
  QUOR_REAL_2D numbers;
  numbers.init_real_2d(h);
  // Sub-basin 1: times 50, 700, 20; sub-basin 2: one cell of time 5.
  numbers.value(1, 2) = 1;
  // Membership comes from the numbers array and not from the nodes: (2,3) and (5,1) lie outside
  // the catchment, and (4,2) is given number 2 here although its node says 3.
  times.value(1, 2) = 50;
  numbers.value(2, 3) = 1;
  times.value(2, 3) = 700;
  numbers.value(5, 1) = 1;
  times.value(5, 1) = 20;
  numbers.value(4, 2) = 2;
  times.value(4, 2) = 5;
  times.value(3, 3) = 9999;  // number 0: no sub-basin
  const std::string before = test::read_file(s.file(1, "SubBasin"));
  const std::string appended =
      "Temps de concentration max      700.00000[sec]\n"
      "Temps de concentration min       20.00000[sec]\n";
  s.c.set.echo_log = true;
  RecordingConsole console;
  {
    ScopedConsole use(console);
    // The first argument is the count of sub-basins, so numbers 1 and 2 are handled.
    s.c.set.SUB_BASIN::write_concentration_times_sub_basin(2, times, numbers, s.c.dir.path());
  }
  EXPECT_EQ(console.transcript(),
            " Ecriture des temps min et max de concentration pour chaque sous bassin.\n");
  EXPECT_EQ(test::read_file(s.file(1, "SubBasin")), before + appended);
  s.c.set.SUB_BASIN::write_concentration_times_sub_basin(2, times, numbers, s.c.dir.path());
  // Calling it twice adds the two lines twice, unlike the writer of the averages, which starts the
  // file afresh.
  EXPECT_EQ(test::read_file(s.file(1, "SubBasin")), before + appended + appended);
  // Sub-basin 2 has one cell, so its maximum and minimum are both 5. Its averages, without any
  // cell, come first in the file, hence the test of the ending alone.
  EXPECT_THAT(test::read_file(s.file(2, "SubBasin")),
              ::testing::EndsWith("Temps de concentration max        5.00000[sec]\n"
                                  "Temps de concentration min        5.00000[sec]\n"));

  // Sub-basin 3 has no file: an error, and nothing made or added anywhere.
  const std::string full = test::read_file(s.file(1, "SubBasin"));
  EXPECT_THROW(
      s.c.set.SUB_BASIN::write_concentration_times_sub_basin(3, times, numbers, s.c.dir.path()),
      IoError);
  EXPECT_FALSE(std::filesystem::exists(s.c.dir / "Subbasin_3"));
  // Sub-basins 1 and 2 do have files, yet nothing was added: the missing third file is found
  // before the first line is written.
  EXPECT_EQ(test::read_file(s.file(1, "SubBasin")), full);
  // The directory without the file.
  std::filesystem::create_directory(s.c.dir / "Subbasin_3");
  EXPECT_THROW(
      s.c.set.SUB_BASIN::write_concentration_times_sub_basin(3, times, numbers, s.c.dir.path()),
      IoError);
  // The failed call must not leave an empty file behind in the directory that does exist.
  EXPECT_FALSE(std::filesystem::exists(s.file(3, "SubBasin")));
}

TEST(SubBasinDirectories, ADirectoryThatCannotBeMadeIsAnError) {
  SubBasins s;
  // A plain file in place of the parent directory makes the creation of Subbasin_1 below it fail.
  test::write_file(s.c.dir / "plain", "a file, not a folder");
  s.c.set.echo_log = true;
  RecordingConsole console;
  ScopedConsole use(console);
  try {
    s.c.set.SUB_BASIN::write_sub_basin_directories(s.c.dir / "plain", "SubBasin", 1);
    // Reached just when the call returns normally, which would otherwise let the test pass in
    // silence.
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("Subbasin_1"));
  }
  EXPECT_THAT(console.transcript(),
              ::testing::EndsWith(" Error: the directory was not created!\n"));
}

}  // namespace
}  // namespace vorozo
