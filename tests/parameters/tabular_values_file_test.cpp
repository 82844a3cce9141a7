// The column-table text file: bytes written, rows read, columns counted, and
// the errors of missing and malformed files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "parameters/tabular_values.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"
#include "tabular_values_support.hpp"

namespace vorozo {
namespace {

using test::read_file;
using test::table_of;
using test::TempDir;
using test::write_file;
using ::testing::DoubleEq;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<double> file_column(const TABULAR_VALUES& t, std::int32_t j) {
  std::vector<double> out;
  for (std::int32_t i = 1; i <= t.nb_rows; ++i) out.push_back(t.values(i, j));
  return out;
}

// Line 1 and the D16.9 fields as gfortran writes them ("write(u,*) n" and
// "(D16.9,A)" with a TAB).
TEST(TabularFile, WritesTheCountAndDFieldsEachFollowedByATab) {
  TempDir folder;
  TABULAR_VALUES t = table_of({{1.5, -2.0}});
  t.write_tabular_values(folder.file("one.gtv"));
  const std::string text = read_file(folder.file("one.gtv"));
  EXPECT_EQ(text, "           1\n 0.150000000D+01\t-0.200000000D+01\t\n");
  EXPECT_EQ(text.substr(text.find('\n') + 1).size(), 34u + 1u);

  TABULAR_VALUES u = table_of({{0.0, -0.0025, 1e150, -1e-120}, {3.0, 123456789.0, 0.5, 1e-3}});
  u.write_tabular_values(folder.file("two.gtv"));
  EXPECT_EQ(read_file(folder.file("two.gtv")),
            "           2\n"
            " 0.000000000D+00\t-0.250000000D-02\t 0.100000000+151\t-0.100000000-119\t\n"
            " 0.300000000D+01\t 0.123456789D+09\t 0.500000000D+00\t 0.100000000D-02\t\n");
}

// columns.gtv was written by gfortran with the same list record and D16.9
// fields; a table read from it writes the same bytes back.
TEST(TabularFile, ReadAndWriteGiveTheFileBackByteForByte) {
  TempDir folder;
  const std::string fixture = std::string(VOROZO_TEST_DATA) + "/columns.gtv";
  TABULAR_VALUES t;
  t.load_tabular_values(fixture);
  EXPECT_EQ(t.nb_rows, 5);
  EXPECT_EQ(t.nb_columns, 4);
  EXPECT_THAT(file_column(t, 2), ElementsAre(0.0, 0.3125, 0.75, 1.75, 4.5));
  EXPECT_THAT(file_column(t, 3), ElementsAre(1.0, 1.75, 2.5, 4.125, -7.3e-5));
  EXPECT_THAT(file_column(t, 4), ElementsAre(1.0, 1.5, 2.0, 2.5, 1.23456789e123));
  t.write_tabular_values(folder.file("again.gtv"));
  EXPECT_EQ(read_file(folder.file("again.gtv")), read_file(fixture));
}

TEST(TabularFile, WriteCleansTheNameItIsGivenAndKeepsIt) {
  TempDir folder;
  TABULAR_VALUES t = table_of({{1.0, 2.0}});
  const std::string path = folder.file("named.ptv");
  t.write_tabular_values("  '" + path + "'  ");
  EXPECT_EQ(t.file_name, path);
  EXPECT_EQ(read_file(path), "           1\n 0.100000000D+01\t 0.200000000D+01\t\n");
  // Without a name the table's own is used again.
  t.values(1, 2) = 3.0;
  t.write_tabular_values();
  EXPECT_EQ(read_file(path), "           1\n 0.100000000D+01\t 0.300000000D+01\t\n");
}

TEST(TabularFile, WrittenTablesReadBackWithTheirShapeAndRange) {
  TempDir folder;
  TABULAR_VALUES t = table_of({{0.0, 10.0, -1.0}, {1.0, 20.0, -2.0}, {2.0, 40.0, 0.25}});
  t.write_tabular_values(folder.file("back.gtv"));
  TABULAR_VALUES back;
  back.load_tabular_values(folder.file("back.gtv"));
  EXPECT_EQ(back.nb_rows, 3);
  EXPECT_EQ(back.nb_columns, 3);
  EXPECT_THAT(file_column(back, 2), ElementsAre(10.0, 20.0, 40.0));
  EXPECT_THAT(file_column(back, 3), ElementsAre(-1.0, -2.0, 0.25));
  EXPECT_EQ(back.abscissa_min, 0.0);
  EXPECT_EQ(back.abscissa_max, 2.0);
  EXPECT_TRUE(back.constant_step);  // three rows: the step was checked
  EXPECT_EQ(back.step, 1.0);
  EXPECT_EQ(back.capacity, 0);
  EXPECT_EQ(back.results.size(), 3u);
  EXPECT_THAT(back.column_counts, ElementsAre(0, 0, 0));
}

TEST(TabularFile, ReadCountsColumnsAndTakesTheRangeFromTheExtremes) {
  TempDir folder;
  // Unsorted abscissae: the range is the smallest and largest, not the ends.
  write_file(folder.file("t.txt"),
             "3 rows, the rest of line 1 is ignored\n"
             "2.0 1 2 3\n"
             "-1.5\t4,5 6\n"
             "7.25d0 7 8E0 9\n");
  TABULAR_VALUES t;
  t.load_tabular_values(folder.file("t.txt"));
  EXPECT_EQ(t.nb_rows, 3);
  EXPECT_EQ(t.nb_columns, 4);
  EXPECT_THAT(file_column(t, 1), ElementsAre(2.0, -1.5, 7.25));
  EXPECT_THAT(file_column(t, 3), ElementsAre(2.0, 5.0, 8.0));
  EXPECT_EQ(t.abscissa_min, -1.5);
  EXPECT_EQ(t.abscissa_max, 7.25);
  EXPECT_FALSE(t.constant_step);  // checked (3 > 2 rows) and found irregular
}

TEST(TabularFile, UnevenRowsAreCountedOnAverageAndCutOrContinued) {
  TempDir folder;
  // 4, 5 and 4 values: 13 / 3 = 4 columns; the fifth value of row 2 is lost.
  write_file(folder.file("uneven.txt"), "3\n1 2 3 4\n5 6 7 8 99\n9 10 11 12\n");
  TABULAR_VALUES t;
  t.load_tabular_values(folder.file("uneven.txt"));
  EXPECT_EQ(t.nb_columns, 4);
  EXPECT_THAT(file_column(t, 4), ElementsAre(4.0, 8.0, 12.0));

  // A row may run over several lines; each row starts on a new line.
  write_file(folder.file("long.txt"), "2\n1 2\n3\n4 5 6\n7 8 ignored\n");
  t.load_tabular_values(folder.file("long.txt"), 3);
  EXPECT_EQ(t.nb_columns, 3);
  EXPECT_THAT(file_column(t, 1), ElementsAre(1.0, 4.0));
  EXPECT_THAT(file_column(t, 3), ElementsAre(3.0, 6.0));
}

TEST(TabularFile, CrLfLinesAndAGivenColumnCountRead) {
  TempDir folder;
  write_file(folder.file("crlf.txt"), "2\r\n0.5 1.5 2.5\r\n1.5 2.5 3.5\r\n");
  TABULAR_VALUES t;
  t.load_tabular_values(folder.file("crlf.txt"), 2);  // the third value is ignored
  EXPECT_EQ(t.nb_columns, 2);
  EXPECT_THAT(file_column(t, 2), ElementsAre(1.5, 2.5));
  EXPECT_EQ(t.results.size(), 2u);
}

TEST(TabularFile, TwoRowsLeaveTheStepFlagAsItWas) {
  TempDir folder;
  write_file(folder.file("two.txt"), "2\n0 1\n1 2\n");
  TABULAR_VALUES t;
  t.load_tabular_values(folder.file("two.txt"));
  EXPECT_FALSE(t.constant_step);  // reset by the load, not checked
  // A read without the load's reset keeps the flag and widens the range.
  t.constant_step = true;
  t.step = 5.0;
  t.abscissa_min = -3.0;
  t.read_tabular_values();
  EXPECT_TRUE(t.constant_step);
  EXPECT_EQ(t.step, 5.0);
  EXPECT_EQ(t.abscissa_min, -3.0);
  EXPECT_EQ(t.abscissa_max, 1.0);
}

TEST(TabularFile, CountingStopsOnlyAtValuesItCannotRead) {
  TempDir folder;
  // A genuine -9999999.0 is a value like any other.
  write_file(folder.file("marker.txt"), "2\n1 -9999999.0 3\n4 5 6\n");
  TABULAR_VALUES t;
  t.load_tabular_values(folder.file("marker.txt"));
  EXPECT_EQ(t.nb_columns, 3);
  EXPECT_EQ(t.values(1, 2), -9999999.0);

  struct Case {
    const char* text;
    std::int32_t rows;
    std::int32_t columns;
  };
  const Case cases[] = {
      {"2\n1 2 3\n4 5 6 x 8\n", 2, 3},  // 6 values then a word: 6 / 2
      {"2\n1 2 3\n4 5 / 7 8\n", 2, 2},  // "/" ends the read: 5 values
      {"2\n1 2 3\n4 5 6\n", 2, 3},
      {"3\n1 2\n3 4\n", 3, 1},  // end of file: 4 / 3
      {"0\n1 2 3\n", 0, 0},     // no rows: no columns
      {"-4\n1 2 3\n", 0, 0},
      // Repeat groups are counted whole, up to 255 values a row.
      {"1\n1000000000*1\n", 1, 255},
      {"2000000000\n1000000000*1\n", 2000000000, 0},
      {"2\n3*1 2*2 x\n", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto reader = ftn::ListReader(c.text, "counted.txt");
    TABULAR_VALUES u;
    u.count_tabular_shape(reader);
    EXPECT_EQ(u.nb_rows, c.rows);
    EXPECT_EQ(u.nb_columns, c.columns);
    // The reader given stays at its start.
    std::int32_t first = -1;
    auto again = reader;
    ASSERT_TRUE(again.read(first));
    EXPECT_EQ(first, std::stoi(c.text));
  }
}

TEST(TabularFile, AnEmptyTableReadsAsNoRows) {
  TempDir folder;
  write_file(folder.file("empty.txt"), "0\n");
  TABULAR_VALUES t;
  t.load_tabular_values(folder.file("empty.txt"));
  EXPECT_EQ(t.nb_rows, 0);
  EXPECT_EQ(t.nb_columns, 0);
  t.interpolate_tabular_values(1.0);
  EXPECT_EQ(t.status, kTabularRefused);
}

TEST(TabularFile, ABackslashInTheNameOpensAsASlash) {
  TempDir folder;
  write_file(folder.file("slash.txt"), "1\n4 5\n");
  std::string name = folder.file("slash.txt");
  name[name.rfind('/')] = '\\';
  TABULAR_VALUES t;
  t.load_tabular_values(name);
  EXPECT_EQ(t.file_name, name);
  EXPECT_THAT(file_column(t, 2), ElementsAre(5.0));
}

TEST(TabularFile, MissingFilesAreIoErrorsNamingThem) {
  TempDir folder;
  const std::string missing = folder.file("missing.gtv");
  TABULAR_VALUES t;
  try {
    t.load_tabular_values(missing);
    FAIL() << "no error for a missing file";
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), missing);
    EXPECT_THAT(e.what(), HasSubstr("missing.gtv"));
  }
  // Nor can a table be written where no folder exists.
  TABULAR_VALUES u = table_of({{1.0}});
  EXPECT_THROW(u.write_tabular_values(folder.file("no/such/folder/t.gtv")), IoError);
}

TEST(TabularFile, MalformedFilesAreContentErrorsNamingFileAndLine) {
  struct Case {
    const char* name;
    const char* text;
    std::int32_t columns;  // -1: counted
    long line;
    const char* says;
  };
  const Case cases[] = {
      {"empty", "", -1, 1, "no row count"},
      {"blank", "  \n\n", 3, 1, "no row count"},
      {"word_count", "three\n1 2\n", -1, 1, "bad integer"},
      {"real_count", "2.5\n1 2\n3 4\n", 2, 1, "bad integer"},
      {"negative_count", "-2\n1 2\n", 2, 1, "negative row count"},
      {"short_last_row", "3\n1 2\n3 4\n5\n", 2, 4, "end of input"},
      {"missing_rows", "4\n1 2\n3 4\n", 2, 4, "ends before row 3"},
      {"huge_count", "2000000000\n1 2\n", 2, 3, "ends before row 2"},
      {"bad_value", "2\n1 2\n3 x\n", 2, 3, "bad real"},
      {"no_columns", "2\n\n\n", -1, 2, "no abscissa column"},
      {"too_few_columns", "2\n1\n2\n", 2, 4, "ends before row 2"},
      {"repeat_groups", "2000000000\n1000000000*1\n", -1, 2, "no abscissa column"},
  };
  TempDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The target's first byte: below 128 columns counted, else 128 + columns.
    const char first = c.columns < 0 ? '\0' : static_cast<char>(128 + c.columns);
    test::expect_seed("parameters_column_table_fuzz", c.name, std::string(1, first) + c.text);
    const std::string path = folder.file(std::string(c.name) + ".txt");
    write_file(path, c.text);
    TABULAR_VALUES t;
    try {
      if (c.columns < 0) {
        t.load_tabular_values(path);
      } else {
        t.load_tabular_values(path, c.columns);
      }
      FAIL() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), path);
      EXPECT_EQ(e.line(), c.line);
      EXPECT_THAT(e.what(), HasSubstr(c.says));
      EXPECT_THAT(e.what(), HasSubstr(c.name));
    }
  }
}

}  // namespace
}  // namespace vorozo
