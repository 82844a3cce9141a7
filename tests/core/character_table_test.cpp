/*
 * Pins down a growing table of fixed-width character fields, in which records and fields count
 * from 1 and cell 0 of a record holds its flag character. Each test sets up the fields with
 * init_character_table, appends records from lines, texts or strings, and reads them back as
 * single cells or as joined record lines. A cell may hold text longer or shorter than its field;
 * get_record_line is where it is cut or padded to the width. Changes to the fields are checked
 * through widths, positions, descriptions and lines, because these have to move together.
 */
#include "core/character_table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.hpp"

namespace vorozo {
namespace {

using ::testing::ElementsAre;

// Goes one step past the last field: position(field_count + 1) is the column just after the
// record. Widths 3, 5, 2 give 1, 4, 9, 11, and 11 - 1 is the record length 10.
std::vector<std::int32_t> positions(const DYNAMIC_LIST_OF_CHARACTER& table) {
  std::vector<std::int32_t> p;
  for (std::int32_t i = 1; i <= table.field_count() + 1; ++i) p.push_back(table.position(i));
  return p;
}

// Starts at column 0, so the flag comes first and the result has field_count + 1 entries, one even
// for a table without fields.
std::vector<std::string> cells(const DYNAMIC_LIST_OF_CHARACTER& table, std::int32_t r) {
  std::vector<std::string> c;
  for (std::int32_t i = 0; i <= table.field_count(); ++i) c.push_back(table.cell(r, i).text());
  return c;
}

std::vector<std::int32_t> widths(const DYNAMIC_LIST_OF_CHARACTER& table) {
  // The braces pick the iterator-range constructor, as iterators do not convert to int32_t.
  // values() is called twice, so both calls must refer to the same storage.
  return {table.widths().values().begin(), table.widths().values().end()};
}

// Three different widths, so that a mix-up of fields shows up in the positions and in the record
// line. The growth step stays at its default.
DYNAMIC_LIST_OF_CHARACTER table_3_5_2() {
  DYNAMIC_LIST_OF_CHARACTER table;
  table.init_character_table(std::vector<std::int32_t>{3, 5, 2});
  return table;
}

TEST(CharacterTable, InitSetsFieldsAndNoRecords) {
  const DYNAMIC_LIST_OF_CHARACTER table = table_3_5_2();
  EXPECT_EQ(table.field_count(), 3);
  EXPECT_EQ(table.record_count(), 0);
  EXPECT_EQ(table.capacity(), 0);
  EXPECT_EQ(table.growth_step(), 1000);
  EXPECT_EQ(table.record_length(), 10);
  EXPECT_THAT(positions(table), ElementsAre(1, 4, 9, 11));
  EXPECT_THAT(widths(table), ElementsAre(3, 5, 2));
  for (std::int32_t i = 1; i <= 3; ++i) {
    // The extra parentheses keep the preprocessor from taking the commas inside the braces as
    // separators of macro arguments.
    EXPECT_EQ(table.description(i), (DBF_FIELD_HEADER{"", 'C', 0}));
  }
  // One row of room that is not a record, its cells given their widths.
  EXPECT_EQ(table.storage_rows(), 1);
  EXPECT_THAT(cells(table, 1), ElementsAre(" ", "   ", "     ", "  "));
}

TEST(CharacterTable, TableWithoutFields) {
  DYNAMIC_LIST_OF_CHARACTER table;
  table.init_character_table({});
  EXPECT_EQ(table.field_count(), 0);
  EXPECT_EQ(table.record_length(), 0);
  // Without fields, position 1 is already the column after the record.
  EXPECT_THAT(positions(table), ElementsAre(1));
  // No field can take the characters of the line, so they are dropped, but the record is still
  // added and keeps its flag.
  table.add_record_from_line("anything", '*');
  EXPECT_EQ(table.get_record_line(1), "");
  EXPECT_THAT(cells(table, 1), ElementsAre("*"));
}

TEST(CharacterTable, FirstRecordTakesTheGrowthStep) {
  DYNAMIC_LIST_OF_CHARACTER table = table_3_5_2();
  table.add_record_from_line("abc");
  EXPECT_EQ(table.capacity(), 1000);
  for (int r = 2; r <= 1000; ++r) table.add_record_from_line("x");
  EXPECT_EQ(table.capacity(), 1000);
  table.add_record_from_line("y");
  EXPECT_EQ(table.capacity(), 2000);
  EXPECT_EQ(table.get_record_line(1), "abc       ");
  EXPECT_EQ(table.get_record_line(1001), "y         ");
}

TEST(CharacterTable, ExtendGrowsByTheLargerOfRequestAndStep) {
  DYNAMIC_LIST_OF_CHARACTER table;
  table.init_character_table(std::vector<std::int32_t>{2}, {}, {}, 5);
  for (int r = 1; r <= 5; ++r) table.add_record_from_line(std::to_string(r));
  EXPECT_EQ(table.capacity(), 5);
  table.extend_character_table(3);
  // The added records count at once, even though nothing has been written to them.
  EXPECT_EQ(table.record_count(), 8);
  EXPECT_EQ(table.capacity(), 10);            // 5 + max(3, 5)
  EXPECT_EQ(table.get_record_line(5), "5 ");  // records before the growth keep their cells
  EXPECT_FALSE(table.cell(6, 1).has_text());  // new records have no text yet
  // A cell without text reads as blanks of the field width in a line, so get_record_line works on
  // records that were never filled.
  EXPECT_EQ(table.get_record_line(6), "  ");

  DYNAMIC_LIST_OF_CHARACTER small;
  small.init_character_table(std::vector<std::int32_t>{1}, {}, {}, 2);
  for (int r = 1; r <= 5; ++r) small.add_record_from_line("a");
  // With step 2 the five single additions raise the capacity from 0 to 2, 4 and 6, which leaves
  // one spare row.
  EXPECT_EQ(small.capacity(), 6);
  // Eight records need only two rows more than the six there are, yet the growth is the full
  // max(3, 2) = 3.
  small.extend_character_table(3);
  EXPECT_EQ(small.capacity(), 9);  // 6 + max(3, 2)
  EXPECT_THROW(small.extend_character_table(-1), ArgumentError);
}

// With step 0 the capacity follows the count one record at a time; the
// storage must not be rebuilt on each record, or this takes hours.
TEST(CharacterTable, MillionRecordsWithStepZero) {
  constexpr std::int32_t n = 1000000;
  DYNAMIC_LIST_OF_CHARACTER table;
  table.init_character_table(std::vector<std::int32_t>{1}, {}, {}, 0);
  // Each call grows the capacity by max(1, 0) = 1, so capacity and count stay equal throughout.
  for (std::int32_t r = 1; r <= n; ++r) table.extend_character_table(1);
  EXPECT_EQ(table.record_count(), n);
  EXPECT_EQ(table.capacity(), n);
  EXPECT_EQ(table.storage_rows(), n);
  // Adding from a line also has to find room when the step is 0: it grows by the one record it
  // needs.
  table.add_record_from_line("z");
  EXPECT_EQ(table.capacity(), n + 1);
  EXPECT_EQ(table.get_record_line(n + 1), "z");
  EXPECT_FALSE(table.cell(n, 1).has_text());
}

TEST(CharacterTable, DescriptionsNamesTypeLettersAndDecimals) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<DBF_FIELD_HEADER> descriptions;
    std::vector<std::string> letters;
    std::vector<std::int16_t> decimals;
    std::vector<DBF_FIELD_HEADER> expected;
  };
  // Both fields appear in each case, and an empty list stands for an argument not given. The base
  // is the given descriptions or the default of blank name, 'C' and 0; names, type letters and
  // decimals then replace their own part of it.
  const Case cases[] = {
      {"defaults", {}, {}, {}, {}, {{"", 'C', 0}, {"", 'C', 0}}},
      {"letters upper-cased, digits kept", {}, {}, {"n", "5"}, {}, {{"", 'N', 0}, {"", '5', 0}}},
      {"first character only", {}, {}, {"xyz", "_a"}, {}, {{"", 'X', 0}, {"", '_', 0}}},
      {"names lose trailing blanks only",
       {"  depth   ", "   "},
       {},
       {},
       {2, 3},
       {{"  depth", 'C', 2}, {"", 'C', 3}}},
      {"descriptions kept",
       {},
       {{"Q", 'N', 3}, {"NAME", 'C', 0}},
       {},
       {},
       {{"Q", 'N', 3}, {"NAME", 'C', 0}}},
      {"letters and decimals replace the descriptions'",
       {"q2", "name2"},
       {{"Q", 'N', 3}, {"NAME", 'C', 0}},
       {"f", "d"},
       {1, 4},
       {{"q2", 'F', 1}, {"name2", 'D', 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DYNAMIC_LIST_OF_CHARACTER table;
    table.init_character_table(std::vector<std::int32_t>{4, 6}, c.names, c.descriptions, 1000,
                               c.letters, c.decimals);
    EXPECT_EQ(table.description(1), c.expected[0]);
    EXPECT_EQ(table.description(2), c.expected[1]);
  }
  DYNAMIC_LIST_OF_CHARACTER table;
  // A list that is not empty needs one entry per field; one name for two fields is refused.
  EXPECT_THROW(
      table.init_character_table(std::vector<std::int32_t>{4, 6}, std::vector<std::string>{"one"}),
      ArgumentError);
  EXPECT_THROW(table.init_character_table(std::vector<std::int32_t>{4, -1}), ArgumentError);
}

// Lines are cut by field position, so "abcdefghijXYZ" fills 3 + 5 + 2 characters and loses "XYZ",
// while short lines are padded with blanks. The flag is a separate argument, blank by default, and
// never part of the record line.
TEST(CharacterTable, RecordsFromLines) {
  DYNAMIC_LIST_OF_CHARACTER table = table_3_5_2();
  table.add_record_from_line("abcdefghijXYZ");
  table.add_record_from_line("ab", '*');
  table.add_record_from_line("");
  EXPECT_THAT(cells(table, 1), ElementsAre(" ", "abc", "defgh", "ij"));
  EXPECT_THAT(cells(table, 2), ElementsAre("*", "ab ", "     ", "  "));
  EXPECT_EQ(table.get_record_line(1), "abcdefghij");
  EXPECT_EQ(table.get_record_line(2), "ab        ");
  EXPECT_EQ(table.get_record_line(3), "          ");
  EXPECT_THROW(table.get_record_line(4), ArgumentError);
  EXPECT_THROW(table.get_record_line(0), ArgumentError);
}

TEST(CharacterTable, RecordsFromTextsAndStringsKeepTheirLengths) {
  DYNAMIC_LIST_OF_CHARACTER table = table_3_5_2();
  const std::vector<std::string> texts = {"river", "12.5", "x"};
  // Here 50 is the length given to each cell, whatever the field width. The line still takes 3, 5
  // and 2 characters from them: "riv", "12.5 " and "x ".
  table.add_record_from_texts(texts, 50, 'D');
  EXPECT_EQ(table.cell(1, 0).text(), "D");
  EXPECT_EQ(table.cell(1, 1).text(), "river" + std::string(45, ' '));
  EXPECT_EQ(table.cell(1, 3).length(), 50u);
  EXPECT_EQ(table.get_record_line(1), "riv12.5 x ");
  // Length 0 makes cells that do have text, of no characters. That differs from cells without
  // text, though both read as blanks in the line.
  table.add_record_from_texts(texts, 0);
  EXPECT_TRUE(table.cell(2, 1).has_text());
  EXPECT_EQ(table.cell(2, 1).length(), 0u);
  EXPECT_EQ(table.get_record_line(2), "          ");

  table.add_record_from_strings(std::vector<std::string>{"longer than three", "", "ok"});
  EXPECT_EQ(table.cell(3, 1).text(), "longer than three");  // kept whole in its cell
  EXPECT_EQ(table.cell(3, 2).text(), "");
  EXPECT_EQ(table.cell(3, 0).text(), " ");
  EXPECT_EQ(table.get_record_line(3), "lon     ok");
  // Two strings for three fields are refused rather than filled up with blanks.
  EXPECT_THROW(table.add_record_from_strings(std::vector<std::string>{"a", "b"}), ArgumentError);
}

TEST(CharacterTable, AddingAField) {
  DYNAMIC_LIST_OF_CHARACTER table;
  table.init_character_table(std::vector<std::int32_t>{3, 5},
                             std::vector<std::string>{"ID", "NAME"});
  table.add_record_from_line("001Meuse");
  table.add_record_from_line("002Ourthe", '*');
  // Position 0 appends the field at the end. The record length becomes 3 + 5 + 4 = 12, and
  // existing records get a blank cell of width 4.
  table.add_field_character_table(4, "AREA", std::nullopt, 0, "n", 1);
  EXPECT_EQ(table.field_count(), 3);
  EXPECT_THAT(positions(table), ElementsAre(1, 4, 9, 13));
  EXPECT_EQ(table.record_length(), 12);
  EXPECT_EQ(table.description(3), (DBF_FIELD_HEADER{"AREA", 'N', 1}));
  EXPECT_THAT(cells(table, 2), ElementsAre("*", "002", "Ourth", "    "));
  table.cell(1, 3).set("12.5");
  EXPECT_EQ(table.get_record_line(1), "001Meuse12.5");
  // The new field takes part in the cutting at once: "003", "Vesdr", "e0.7", and the last "5" is
  // dropped.
  table.add_record_from_line("003Vesdre0.75");
  EXPECT_THAT(cells(table, 3), ElementsAre(" ", "003", "Vesdr", "e0.7"));

  // Given at position 1, the new field trades places with field 1.
  table.add_field_character_table(1, std::nullopt, DBF_FIELD_HEADER{"K", 'L', 0}, 1);
  EXPECT_THAT(widths(table), ElementsAre(1, 5, 4, 3));
  EXPECT_THAT(positions(table), ElementsAre(1, 2, 7, 11, 14));
  EXPECT_EQ(table.description(1).name, "K");
  EXPECT_EQ(table.description(4).name, "ID");
  // One blank for the new field, then "Meuse", "12.5" and "001", which was field 1 and now stands
  // last.
  EXPECT_EQ(table.get_record_line(1), " Meuse12.5001");

  // Without name and description the field gets the default description.
  table.add_field_character_table(2, std::nullopt, std::nullopt, 0, "n", 3);
  // The type letter and the decimals passed above leave no trace here, because the description
  // equals a default one.
  EXPECT_EQ(table.description(5), DBF_FIELD_HEADER{});
  EXPECT_THROW(table.add_field_character_table(2, "X", std::nullopt, 8), ArgumentError);
  EXPECT_THROW(table.add_field_character_table(-2), ArgumentError);
}

// The field is appended and then swapped with field 1, so widths 3, 5 become 3, 5, 4 and then 4,
// 5, 3. Shifting the others to the right would give 4, 3, 5 instead.
TEST(CharacterTable, NewFieldAtPositionOneTradesPlacesWithTheFirst) {
  DYNAMIC_LIST_OF_CHARACTER table;
  table.init_character_table(std::vector<std::int32_t>{3, 5});
  table.add_record_from_line("abcdefgh");
  table.add_field_character_table(4, "NEW", std::nullopt, 1);
  EXPECT_THAT(widths(table), ElementsAre(4, 5, 3));
  EXPECT_THAT(positions(table), ElementsAre(1, 5, 10, 13));
  EXPECT_EQ(table.get_record_line(1), "    defghabc");
}

TEST(CharacterTable, SwappingFields) {
  DYNAMIC_LIST_OF_CHARACTER table;
  table.init_character_table(std::vector<std::int32_t>{3, 5, 2},
                             std::vector<std::string>{"A", "B", "C"});
  table.add_record_from_line("abcdefghij");
  table.add_record_from_strings(std::vector<std::string>{"long text", "m", "z"});
  // A swap has to carry widths, descriptions and the cells of all records, flags excepted, and
  // work out the positions anew: widths 2, 5, 3 start at 1, 3, 8.
  table.rearrange_field_character_table(1, 3);
  EXPECT_THAT(widths(table), ElementsAre(2, 5, 3));
  EXPECT_THAT(positions(table), ElementsAre(1, 3, 8, 11));
  EXPECT_EQ(table.description(1).name, "C");
  EXPECT_EQ(table.description(3).name, "A");
  EXPECT_THAT(cells(table, 1), ElementsAre(" ", "ij", "defgh", "abc"));
  // The overlong text moves whole; it is cut to "lon" only in the line below.
  EXPECT_THAT(cells(table, 2), ElementsAre(" ", "z", "m", "long text"));
  EXPECT_EQ(table.get_record_line(1), "ijdefghabc");
  EXPECT_EQ(table.get_record_line(2), "z m    lon");
  table.rearrange_field_character_table(2, 2);
  EXPECT_EQ(table.get_record_line(1), "ijdefghabc");
  // Fields are numbered 1 to 3, so the flag in cell 0 cannot be swapped with a field.
  EXPECT_THROW(table.rearrange_field_character_table(0, 2), ArgumentError);
  EXPECT_THROW(table.rearrange_field_character_table(1, 4), ArgumentError);
}

TEST(CharacterTable, RecordsAsTheDbaseReaderAddsThem) {
  // One growth for the whole file: the record count as growth step.
  const std::vector<std::string> lines = {"Liege     0012.50", "Namur     0003.10",
                                          "Huy       0000.75"};
  DYNAMIC_LIST_OF_CHARACTER table;
  table.init_character_table(std::vector<std::int32_t>{10, 7}, {},
                             std::vector<DBF_FIELD_HEADER>{{"TOWN", 'C', 0}, {"Q", 'N', 2}},
                             static_cast<std::int32_t>(lines.size()));
  const char flags[] = {' ', '*', ' '};
  for (std::size_t r = 0; r < lines.size(); ++r) table.add_record_from_line(lines[r], flags[r]);
  EXPECT_EQ(table.capacity(), 3);
  // Records count from 1 while flags and lines count from 0, hence r - 1. Flag plus line must give
  // back the input exactly, as the widths 10 + 7 match the 17 characters of each line.
  for (std::int32_t r = 1; r <= 3; ++r) {
    EXPECT_EQ(table.cell(r, 0).text() + table.get_record_line(r),
              std::string(1, flags[r - 1]) + lines[static_cast<std::size_t>(r - 1)]);
  }
  EXPECT_EQ(table.cell(2, 1).text(), "Namur     ");
  EXPECT_EQ(table.cell(2, 2).text(), "0003.10");
}

TEST(CharacterTable, AllocateGivesBlankCellsOnlyWhereThereIsNoText) {
  DYNAMIC_LIST_OF_CHARACTER table = table_3_5_2();
  table.extend_character_table(2);
  // Longer than the field of width 5, to show that a cell with text is neither blanked nor cut.
  table.cell(2, 2).set("kept as it is");
  table.allocate_record_character_table(2);
  EXPECT_THAT(cells(table, 2), ElementsAre(" ", "   ", "kept as it is", "  "));
  EXPECT_EQ(table.get_record_line(2), "   kept   ");
  // The bound tested is the number of storage rows, not the number of records.
  EXPECT_THROW(table.allocate_record_character_table(table.storage_rows() + 1), ArgumentError);
}

}  // namespace
}  // namespace vorozo
