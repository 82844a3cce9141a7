// dBASE tables: the bytes written, descriptors and records read back, the
// date stamp under a fixed clock, and the sizes the writer refuses.
#include "geometry/shapefile/dbf_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/binary_file.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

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
  ASSERT_EQ(b.size(), 145u);
  EXPECT_EQ(b.substr(0, 4), std::string("\x03\x18\x03\x05", 4));
  EXPECT_EQ(binary::load<std::int32_t>(b.data() + 4), 3);
  EXPECT_EQ(binary::load<std::int16_t>(b.data() + 8), 97);
  EXPECT_EQ(binary::load<std::int16_t>(b.data() + 10), 16);
  EXPECT_EQ(b[29], 'W');
  EXPECT_EQ(b.substr(12, 17), std::string(17, '\0'));
  EXPECT_EQ(b.substr(32, 12), std::string("ab\0\0\0\0\0\0\0\0\0C", 12));
  EXPECT_EQ(b.substr(64, 12), "a_long_fielN");
  EXPECT_EQ(b[64 + 16], 5);
  EXPECT_EQ(b[64 + 17], 2);
  EXPECT_EQ(b.substr(64 + 18, 14), std::string(14, '\0'));
  EXPECT_EQ(b[96], '\x0D');
  EXPECT_EQ(b.substr(97, 16), " first     12.50");
  EXPECT_EQ(b.substr(113, 16), "*second         ");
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
  EXPECT_EQ(back.description(1).name, "ab         ");  // 11 characters
  EXPECT_EQ(back.description(2).name, "a_long_fiel");
  EXPECT_EQ(back.description(2).type_letter, 'N');
  EXPECT_EQ(back.description(2).decimals, 2);
  EXPECT_EQ(back.width(1), 10);
  ASSERT_EQ(back.record_count(), 3);
  EXPECT_EQ(back.cell(2, 0).text(), "*");
  EXPECT_EQ(back.cell(2, 1).text(), "second    ");
  EXPECT_EQ(back.cell(1, 2).text(), "12.50");
  back.write_dbf(dir / "again");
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
  b.replace(32, 11, std::string("CODE\0xy\0\0\0\0", 11));
  b[43] = 'C';
  b[48] = static_cast<char>(200);
  b[64] = 0x0D;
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
  EXPECT_EQ(t.year, 255);  // the low 8 bits of -1
}

TEST(DbfFile, WriterRefusesWhatTheHeaderCannotHold) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> widths;
    std::int16_t decimals;
  };
  const std::vector<Case> cases = {
      {"width above 255", {256}, 0},
      {"decimals above 255", {10}, 256},
      {"negative decimals", {10}, -1},
      {"record above 32767 bytes", std::vector<std::int32_t>(130, 255), 0},
      {"header above 32767 bytes", std::vector<std::int32_t>(1024, 1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    DBF_FILE t;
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
