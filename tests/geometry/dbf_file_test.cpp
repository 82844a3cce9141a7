// dBASE tables: the bytes written, descriptors and records read back, the
// date stamp under a fixed clock, and the sizes the writer refuses.
#include "geometry/shapefile/dbf_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/binary_file.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "support/bounded_memory.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// Builds the table whose bytes WrittenLayout spells out, so a change here shifts the offsets
// there. The widths 10 and 5 make a record of 16 bytes, deletion flag included. The three lines
// cover a line of exactly 15 characters, a short one with a flag, and one that is too long.
DBF_FILE two_fields_three_records() {
  DBF_FILE t;
  const std::vector<std::int32_t> widths = {10, 5};
  const std::vector<std::string> names = {"ab", "a_long_field_x"};
  t.init_character_table(widths, names);
  t.description(2).type_letter = 'N';
  t.description(2).decimals = 2;
  t.add_record_from_line("first     12.50");
  t.add_record_from_line("second", '*');
  t.add_record_from_line("a cell too long for its field");
  // The version and date are set by hand, so the first four bytes do not depend on the clock.
  t.version = 3;
  t.year = 24;
  t.month = 3;
  t.day = 5;
  return t;
}

TEST(DbfFile, WrittenLayout) {
  TempDir dir;
  two_fields_three_records().write_dbf(dir / "t");
  const std::string b = read_file(dir / "t.dbf");
  // 32 bytes of header, two descriptors of 32 and the terminator make 97; three records of 16
  // bytes add 48, which gives 145.
  ASSERT_EQ(b.size(), 145u);
  EXPECT_EQ(b.substr(0, 4), std::string("\x03\x18\x03\x05", 4));
  EXPECT_EQ(binary::load<std::int32_t>(b.data() + 4), 3);
  EXPECT_EQ(binary::load<std::int16_t>(b.data() + 8), 97);
  EXPECT_EQ(binary::load<std::int16_t>(b.data() + 10), 16);
  EXPECT_EQ(b[29], 'W');
  EXPECT_EQ(b.substr(12, 17), std::string(17, '\0'));
  // A name takes 11 bytes, padded with zeros, and the type letter follows at byte 11 of the
  // descriptor. The 14-character second name is cut to "a_long_fiel".
  EXPECT_EQ(b.substr(32, 12), std::string("ab\0\0\0\0\0\0\0\0\0C", 12));
  EXPECT_EQ(b.substr(64, 12), "a_long_fielN");
  EXPECT_EQ(b[64 + 16], 5);
  EXPECT_EQ(b[64 + 17], 2);
  EXPECT_EQ(b.substr(64 + 18, 14), std::string(14, '\0'));
  EXPECT_EQ(b[96], '\x0D');
  EXPECT_EQ(b.substr(97, 16), " first     12.50");
  // The flag passed with the line takes the first byte of the record, and the missing cells are
  // filled with blanks.
  EXPECT_EQ(b.substr(113, 16), "*second         ");
  // Only the first 15 characters of the line fit in the two fields; the rest is dropped without an
  // error.
  EXPECT_EQ(b.substr(129, 16), " a cell too long");
}

TEST(DbfFile, ReadBackKeepsHeaderDescriptorsAndRecords) {
  TempDir dir;
  const DBF_FILE t = two_fields_three_records();
  t.write_dbf(dir / "t");
  DBF_FILE back;
  back.read_dbf(dir / "t");
  EXPECT_EQ(back.version, 3);
  EXPECT_EQ(back.year, 24);
  EXPECT_EQ(back.day, 5);
  ASSERT_EQ(back.field_count(), 2);
  // The zeros that pad the name in the file come back as blanks.
  EXPECT_EQ(back.description(1).name, "ab         ");  // 11 characters
  EXPECT_EQ(back.description(2).name, "a_long_fiel");
  EXPECT_EQ(back.description(2).type_letter, 'N');
  EXPECT_EQ(back.description(2).decimals, 2);
  EXPECT_EQ(back.width(1), 10);
  ASSERT_EQ(back.record_count(), 3);
  // Cells are addressed by record, then field, both from 1; field 0 is the deletion flag.
  EXPECT_EQ(back.cell(2, 0).text(), "*");
  EXPECT_EQ(back.cell(2, 1).text(), "second    ");
  EXPECT_EQ(back.cell(1, 2).text(), "12.50");
  back.write_dbf(dir / "again");
  // Writing the table again must turn the blank padding of the names back into zeros, or the two
  // files would differ. This also covers the month, which is not compared above.
  EXPECT_EQ(read_file(dir / "again.dbf"), read_file(dir / "t.dbf"));
}

TEST(DbfFile, DescriptorBytesAsRead) {
  TempDir dir;
  std::string b(32 + 32 + 1 + 201, ' ');
  std::fill(b.begin(), b.begin() + 64, '\0');
  b[0] = 3;
  binary::store(b.data() + 4, 1);
  binary::store(b.data() + 8, std::int16_t{65});
  binary::store(b.data() + 10, std::int16_t{201});
  // What follows the first zero of a name is ignored: "xy" must not appear in the name read.
  b.replace(32, 11, std::string("CODE\0xy\0\0\0\0", 11));
  b[43] = 'C';
  // 200 is negative in a signed char, so the width has to be read as an unsigned byte.
  b[48] = static_cast<char>(200);
  b[64] = 0x0D;
  // The records start at byte 65 with the flag, so the first cell starts at byte 66.
  b.replace(66, 4, "cell");
  write_file(dir / "d.dbf", b);
  DBF_FILE t;
  t.read_dbf(dir / "d");
  EXPECT_EQ(t.description(1).name, "CODE       ");
  EXPECT_EQ(t.width(1), 200);
  ASSERT_EQ(t.record_count(), 1);
  EXPECT_EQ(t.cell(1, 1).text().substr(0, 5), "cell ");
}

TEST(DbfFile, HeaderOfNoFieldsGivesFlagsOnly) {
  TempDir dir;
  std::string b(33 + 2, '\0');
  binary::store(b.data() + 4, 2);
  // With no descriptors the header is 32 bytes and the terminator, and a record is its flag alone.
  binary::store(b.data() + 8, std::int16_t{33});
  binary::store(b.data() + 10, std::int16_t{1});
  b[32] = 0x0D;
  b[33] = ' ';
  b[34] = '*';
  write_file(dir / "e.dbf", b);
  DBF_FILE t;
  t.read_dbf(dir / "e");
  EXPECT_EQ(t.field_count(), 0);
  ASSERT_EQ(t.record_count(), 2);
  EXPECT_EQ(t.cell(2, 0).text(), "*");
}

TEST(DbfFile, DateStampFromTheClock) {
  ManualClock clock(LocalDateTime{2024, 3, 5, 10, 0, 0, 0});
  ScopedClock use(clock);
  DBF_FILE t;
  t.set_date_dbf();
  TempDir dir;
  t.init_character_table(std::vector<std::int32_t>{});
  t.write_dbf(dir / "d");
  EXPECT_EQ(read_file(dir / "d.dbf").substr(0, 4), std::string("\x03\x18\x03\x05", 4));
  clock.set_local(LocalDateTime{1999, 12, 31});
  t.set_date_dbf();
  // The year is counted from 2000, so 2024 gives 24 and 1999 gives -1.
  EXPECT_EQ(t.year, 255);  // the low 8 bits of -1
}

// A table of `fields` fields of one width and `records` records as a
// dBASE III writer lays it out, every cell blank.
std::string table_bytes(int fields, int width, int records) {
  const int header = 32 * fields + 33;
  const int record = fields * width + 1;
  std::string b(static_cast<std::size_t>(header), '\0');
  b[0] = 3;
  binary::store(b.data() + 4, records);
  binary::store(b.data() + 8, static_cast<std::int16_t>(header));
  binary::store(b.data() + 10, static_cast<std::int16_t>(record));
  for (int j = 0; j < fields; ++j) {
    char* d = b.data() + 32 * (j + 1);
    d[0] = 'F';
    d[11] = 'C';
    d[16] = static_cast<char>(width);
  }
  // The terminator is the last byte of the header, so it is set before the records are appended.
  b.back() = 0x0D;
  b.append(static_cast<std::size_t>(records) * static_cast<std::size_t>(record), ' ');
  return b;
}

// What locates the cells is checked before any record is made, and a table
// takes memory in proportion to its file.
TEST(DbfFile, MalformedTablesAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  std::string width_zero = table_bytes(2, 3, 2);
  width_zero[64 + 16] = 0;
  // The record length becomes 1 + 3 + 0, in agreement with the widths, so that only the zero width
  // is left to refuse.
  binary::store(width_zero.data() + 10, std::int16_t{4});
  std::string odd_header = table_bytes(1, 4, 1);
  binary::store(odd_header.data() + 8, std::int16_t{64});
  std::string short_record = table_bytes(2, 4, 1);
  // Two fields of 4 bytes and the flag need 9 bytes.
  binary::store(short_record.data() + 10, std::int16_t{8});
  std::string many_records = table_bytes(1, 4, 3);
  // At 5 bytes a record this count needs more than 10 GB, beyond 32-bit arithmetic, while the file
  // holds three records.
  binary::store(many_records.data() + 4, 0x7FFFFFFF);
  // The second case is a file of 16033 bytes that announces two million cells: 8000 records of one
  // byte, each with 250 fields.
  const std::vector<Case> cases = {
      {"a field of width 0", width_zero, "width 0"},
      {"fields of width 0 over many records", table_bytes(250, 0, 8000), "width 0"},
      {"a header length that is not 32n + 33", odd_header, "is not 32n + 33"},
      {"a record length short of its fields", short_record, "is shorter than"},
      {"a record count beyond the file", many_records, "records need"},
      {"a header cut short", table_bytes(1, 4, 1).substr(0, 20), "shorter than the 32-byte"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::expect_seed("geometry_dbf_fuzz", c.what, c.bytes);
    write_file(dir / "bad.dbf", c.bytes);
    EXPECT_REFUSED_WITHIN(test::kMalformedReadBytes, {
      DBF_FILE t;
      t.read_dbf(dir / "bad");
    });
    // HasFailure covers the whole test, so after one failure the later cases skip this second read
    // as well.
    if (::testing::Test::HasFailure()) continue;  // not unbounded
    DBF_FILE t;
    try {
      t.read_dbf(dir / "bad");
      ADD_FAILURE() << "read without an error";
    } catch (const FileContentError& e) {
      // The reader is given the path without its extension; the error names the file actually
      // opened.
      EXPECT_EQ(e.file(), dir / "bad.dbf");
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(DbfFile, WriterRefusesWhatTheHeaderCannotHold) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> widths;
    std::int16_t decimals;
  };
  // Width and decimals are one byte each, the two lengths signed 16-bit numbers. 130 fields of 255
  // make a record of 33151 bytes; 1024 fields make a header of 32801, though their record has only
  // 1025.
  const std::vector<Case> cases = {
      {"width above 255", {256}, 0},
      {"width 0", {0}, 0},
      {"decimals above 255", {10}, 256},
      {"negative decimals", {10}, -1},
      {"record above 32767 bytes", std::vector<std::int32_t>(130, 255), 0},
      {"header above 32767 bytes", std::vector<std::int32_t>(1024, 1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    DBF_FILE t;
    // This stands outside EXPECT_THROW: the table accepts such widths, and the refusal must come
    // from write_dbf.
    t.init_character_table(c.widths);
    t.description(1).decimals = c.decimals;
    EXPECT_THROW(t.write_dbf(dir / "x"), ArgumentError);
  }
  DBF_FILE widest;
  widest.init_character_table(std::vector<std::int32_t>(128, 255));  // 32641 bytes a record
  TempDir dir;
  EXPECT_NO_THROW(widest.write_dbf(dir / "ok"));
}

}  // namespace
}  // namespace vorozo
