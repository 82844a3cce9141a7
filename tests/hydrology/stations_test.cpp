// The station set: the specifics and "_refZ" files, finding stations, kinds,
// index lists, and reading and writing every series.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/error.hpp"
#include "hydrology/stations.hpp"
#include "hydrology_support.hpp"

namespace vorozo {
namespace {

const std::string kData = VOROZO_TEST_DATA;

// The fixture's two files copied into a folder of the test.
void copy_fixture(const test::TempDir& dir) {
  // The reader derives the second name from the first by putting "_refZ" before the extension, so
  // the two go together. copy_file throws when the target exists, so a folder can take this call
  // once.
  for (const char* name : {"stations.txt", "stations_refZ.txt"}) {
    std::filesystem::copy_file(kData + "/" + name, dir / name);
  }
}

TEST(Stations, ReadsTheSpecificsAndReferenceLevels) {
  test::FixedClock fixed;
  test::TempDir dir;
  copy_fixture(dir);
  test::WorkingDirectory here(dir.path());
  STATIONS set;
  // The name goes in with its quotes. They stay in specifics_file, yet the log of this reading is
  // stations.txt.log, without them.
  set.read_specifics_stations(dir.path(), "'stations.txt'");
  ASSERT_EQ(set.count, 3);
  ASSERT_EQ(set.stations.size(), 3u);
  const STATION& amay = set.stations[0].station;
  EXPECT_EQ(amay.number, 1);
  EXPECT_EQ(amay.name, "Amay");
  EXPECT_EQ(amay.code, 6311);
  EXPECT_EQ(amay.title_1, "Amay_H");
  EXPECT_EQ(amay.title_2, "Meuse");
  EXPECT_EQ(amay.start_day, 1);
  EXPECT_EQ(amay.start_month, 1);
  EXPECT_EQ(amay.start_year, 2020);
  EXPECT_EQ(amay.x, 229500.5);
  EXPECT_EQ(amay.y, 141200.25);
  EXPECT_EQ(amay.reference_level, 62.5);
  EXPECT_EQ(set.stations[1].station.name, "Tabreux, Ourthe");
  EXPECT_EQ(set.stations[1].station.title_2, "Ourthe \xE0 Hamoir");
  EXPECT_EQ(set.stations[1].node, 0);

  // Entries in file order; the unknown code 9999 skipped.
  ASSERT_EQ(amay.ref_z_entries.size(), 2u);
  EXPECT_EQ(amay.ref_z_entries[0].dates, std::vector<std::int64_t>{test::seconds_at(2020, 1, 1)});
  EXPECT_EQ(amay.ref_z_entries[0].values, std::vector<double>{62.5});
  EXPECT_EQ(amay.ref_z_entries[1].dates, std::vector<std::int64_t>{test::seconds_at(2021, 6, 15)});
  EXPECT_EQ(amay.ref_z_entries[1].values, std::vector<double>{62.75});
  ASSERT_EQ(set.stations[1].station.ref_z_entries.size(), 1u);
  EXPECT_TRUE(set.stations[2].station.ref_z_entries.empty());

  ASSERT_EQ(set.hourly.size(), 3u);
  ASSERT_EQ(set.five_minute.size(), 3u);
  EXPECT_EQ(set.selected, std::vector<bool>(3, true));
  // The series point back to the set and to its log by address, so these pointers are tied to
  // where the set lives.
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(set.hourly[k].owner, &set);
    EXPECT_EQ(set.hourly[k].log, &set.log);
    EXPECT_EQ(set.hourly[k].code, set.stations[k].station.code);
    EXPECT_EQ(set.hourly[k].step(), 3600);
    EXPECT_EQ(set.five_minute[k].owner, &set);
  }
  EXPECT_EQ(set.hourly[0].station_file_name(), dir.path() + "/6311.bin");
  EXPECT_EQ(set.five_minute[0].station_file_name(), dir.path() + "/5min/6311.bin");

  // Read once: a second reading only says so.
  set.read_specifics_stations(dir.path(), "other.txt");
  EXPECT_EQ(set.count, 3);
  EXPECT_EQ(set.specifics_file, "'stations.txt'");
  const std::string log = test::read_file(dir / "other.txt.log");
  EXPECT_THAT(log, testing::HasSubstr("Lecture des spécificités des stations"));
  EXPECT_THAT(log, testing::HasSubstr("Spécificités des stations déjà connues"));
  EXPECT_TRUE(std::filesystem::exists(dir / "stations.txt.log"));
}

// An empty specifics file is a valid set of no stations, whereas a missing one is an error (see
// MalformedFilesAreRefused). A missing "_refZ" file is accepted and leaves the entries empty.
TEST(Stations, EmptySetAndMissingReferenceFile) {
  test::FixedClock fixed;
  test::TempDir dir;
  test::WorkingDirectory here(dir.path());
  test::write_file(dir / "none.txt", "");
  STATIONS empty;
  empty.read_specifics_stations(dir.path(), "none.txt");
  EXPECT_EQ(empty.count, 0);
  EXPECT_TRUE(empty.hourly.empty());
  empty.read_all_data_stations();
  empty.write_all_data_stations();
  EXPECT_EQ(empty.find_station_by_code_stations(1), station_not_found);

  std::filesystem::copy_file(kData + "/stations.txt", dir / "alone.txt");
  STATIONS alone;
  alone.read_specifics_stations(dir.path(), "alone.txt");
  EXPECT_EQ(alone.count, 3);
  EXPECT_TRUE(alone.stations[0].station.ref_z_entries.empty());
}

// Each row must throw the right error, name the faulty file and leave the set as if nothing had
// been read. A sound line has 11 items: number, name, code, two titles, day, month, year, x, y and
// reference level.
TEST(Stations, MalformedFilesAreRefused) {
  struct Case {
    const char* what;
    const char* specifics;  // nullptr: no file
    const char* ref_z;      // nullptr: no file
    bool io_error;
  };
  // The first short line has 10 items. In the next row the 7 of the following line would complete
  // the 11, and the entry must still be refused. A reference entry has 8 items, the code second
  // and the date and value last, so "x 11 a b 1 1" lacks two.
  const Case cases[] = {
      {"no specifics file", nullptr, nullptr, true},
      {"a line short of items", "1 a 11 t u 1 1 2020 0 0\n", nullptr, false},
      {"a short line taking the next one", "1 a 11 t u 1 1 2020 0 0\n7\n", nullptr, false},
      {"a code that is not a number", "1 a x11 t u 1 1 2020 0 0 0\n", nullptr, false},
      {"a day past a byte", "1 a 11 t u 300 1 2020 0 0 0\n", nullptr, false},
      {"a year past 16 bits", "1 a 11 t u 1 1 99999 0 0 0\n", nullptr, false},
      {"a real that is not a number", "1 a 11 t u 1 1 2020 0 y 0\n", nullptr, false},
      {"a text cut by a quote", "1 'a'b 11 t u 1 1 2020 0 0 0\n", nullptr, false},
      {"a reference entry cut short", "1 a 11 t u 1 1 2020 0 0 0\n", "x 11 a b 1 1\n", false},
      {"a reference value not a number", "1 a 11 t u 1 1 2020 0 0 0\n", "x 11 a b 1 1 2020 z\n",
       false},
  };
  test::FixedClock fixed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    test::WorkingDirectory here(dir.path());
    if (c.specifics) test::write_file(dir / "s.txt", c.specifics);
    if (c.ref_z) test::write_file(dir / "s_refZ.txt", c.ref_z);
    STATIONS set;
    try {
      set.read_specifics_stations(dir.path(), "s.txt");
      ADD_FAILURE() << "accepted";
    } catch (const IoError& e) {
      EXPECT_TRUE(c.io_error) << e.what();
      EXPECT_EQ(e.file(), dir / "s.txt");
    } catch (const FileContentError& e) {
      EXPECT_FALSE(c.io_error) << e.what();
      EXPECT_THAT(e.file(), testing::EndsWith(c.ref_z ? "s_refZ.txt" : "s.txt"));
      EXPECT_GE(e.line(), 1);
    }
    // Left unread: a good file reads afterwards.
    EXPECT_EQ(set.count, 0);
    EXPECT_TRUE(set.stations.empty());
    test::write_file(dir / "s.txt", "1 a 11 t u 1 1 2020 0 0 0\n");
    test::write_file(dir / "s_refZ.txt", "");
    // The same set reads again. A set that has been read ignores further readings, so a failed one
    // that counted as read would leave count at 0 here.
    set.read_specifics_stations(dir.path(), "s.txt");
    EXPECT_EQ(set.count, 1);
  }
}

TEST(Stations, ReferenceFileNames) {
  // The suffix goes before the last dot, or at the end when there is none. Quotes and a trailing
  // blank are dropped, and the extension is cut to five letters: "verylongext" becomes "veryl".
  const std::pair<const char*, const char*> cases[] = {
      {"stations.txt", "stations_refZ.txt"},
      {"stations", "stations_refZ"},
      {"'st.ations.dat' ", "st.ations_refZ.dat"},
      {"a.b.verylongext", "a.b_refZ.veryl"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(ref_z_file_name(name), expected) << name;
}

TEST(Stations, FindsStationsByTitlesAndCodes) {
  STATIONS set;
  // Order matters, as the searches return positions counted from 1. Stations 1 and 3 share code
  // 6311, and the search by code must return the first.
  for (const auto& [code, t1, t2] :
       {std::tuple{6311, "Amay_H", "Meuse"}, std::tuple{5702, "Tabreux", "Ourthe"},
        std::tuple{6311, "Amay_ Bis", "Meuse aval"},
        std::tuple{8215, "Ampsin_Amay", "Meuse aval amont"}}) {
    // Only the vector is filled; count is not touched, so the searches must go by the vector
    // itself.
    set.stations.push_back({test::make_station(code, t1, t2), 0});
  }
  struct Case {
    const char* a;
    const char* b;
    std::int32_t found;
  };
  // Both texts must fit the same station: "Amay_" is also in station 1, but its second title
  // "Meuse" lacks "aval", so the answer is 3. For the same reason "Amay" with "nowhere" finds
  // nothing.
  const Case cases[] = {
      {"amay_h", " meuse", 1},     // whole, without case
      {"'Tabreux'", "ourthe", 2},  // quotes cleaned
      {"TABR", "OUR", 2},          // parts
      {"Amay_", "aval", 3},
      {"_", "aval", 4},  // not where the title reads "_ "
      {"Ampsin", "amont", 4},
      {"Amay", "nowhere", station_not_found},
      {"Liège", "Meuse", station_not_found},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set.find_station_stations(c.a, c.b), c.found) << c.a << " / " << c.b;
  }
  EXPECT_EQ(set.find_station_by_code_stations(6311), 1);
  EXPECT_EQ(set.find_station_by_code_stations(8215), 4);
  EXPECT_EQ(set.find_station_by_code_stations(1), station_not_found);
}

TEST(Stations, KindsFromCodes) {
  // In these rows the last digit decides: 2 gives kind 1, 5 gives 2, 1 gives 3 and 0 gives 0.
  // Negative codes give 0 whatever their last digit, as -102 shows.
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {102, 1}, {192, 1}, {215, 2},  {311, 3},  {441, 3}, {2, 1},     {6311, 3},
      {100, 0}, {350, 0}, {-102, 0}, {-311, 0}, {0, 0},   {99992, 1},
  };
  for (const auto& [code, kind] : cases) {
    EXPECT_EQ(station_kind_from_code(code), kind) << code;
    EXPECT_EQ(station_kind_from_code(test::make_station(code)), kind) << code;
  }
}

TEST(Stations, ParsesIndexRanges) {
  using Ranges = std::vector<std::array<std::int32_t, 2>>;
  struct Case {
    const char* text;
    Ranges ranges;
  };
  // A range is a closed pair, so a lone 12 becomes {12, 12}. The empty item after the comma in
  // "4," counts as a range of its own, {0, 0}.
  const Case cases[] = {
      {"1,3-5,8", {{1, 1}, {3, 5}, {8, 8}}},
      {" 12 ", {{12, 12}}},
      {"2-2, 7 - 9", {{2, 2}, {7, 9}}},
      {"4,", {{4, 4}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    INDEX_RANGES r;
    // A copy is needed because parsing overwrites its argument with blanks, keeping the length: "
    // 12 " comes back as four blanks.
    std::string text = c.text;
    parse_index_ranges(r, text);
    EXPECT_EQ(r.count, static_cast<std::int32_t>(c.ranges.size()));
    EXPECT_EQ(r.ranges, c.ranges);
    EXPECT_EQ(text, std::string(std::string(c.text).size(), ' '));
  }
  INDEX_RANGES kept;
  kept.count = 1;
  kept.ranges = {{5, 6}};
  std::string blank = "   ";
  parse_index_ranges(kept, blank);
  EXPECT_EQ(kept.ranges, (Ranges{{5, 6}}));
  std::string bad = "1,x";
  // The 1 is valid on its own, but the failure on x must leave both the old ranges and the text
  // untouched.
  EXPECT_THROW(parse_index_ranges(kept, bad), ArgumentError);
  EXPECT_EQ(kept.ranges, (Ranges{{5, 6}}));
  EXPECT_EQ(bad, "1,x");
}

// Station 1 has both files, station 2 none.
class StationData : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_ / "5min");
    // Station 2 starts in 2059 and has no file, so its default period up to 2060 is a single year,
    // 8760 hours.
    test::write_file(dir_ / "s.txt",
                     "1 a 6311 'Amay_H' t 1 1 2021 0 0 0\n2 b 5702 'Tabreux' u 1 1 2059 0 0 0\n");
    test::WorkingDirectory here(dir_.path());
    set_.read_specifics_stations(dir_.path(), "s.txt");
    // Files of 48 hours and 24 hours from 1 January 2021.
    HOURLY_VALUES h;
    h.init_hourly_values(dir_.path(), 1, set_.stations[0].station, t0(), t0() + 48 * 3600);
    // Indexes here count from 1 while values[] counts from 0. Storing the index as the value shows
    // later which hour was loaded: 13 is the hour that starts at noon.
    for (std::int32_t i = 1; i <= 48; ++i) h.set_value_at_index_hourly_values(i, i, 11);
    h.write_station_file_hourly_values();
    FIVEMIN_VALUES f;
    f.init_fivemin_values(dir_ / "5min", 1, set_.stations[0].station, t0(), t0() + 86400);
    for (std::int32_t i = 1; i <= 288; ++i) f.set_value_at_index_hourly_values(i, -i, 11);
    f.write_station_file_hourly_values();
  }
  static std::int64_t t0() { return test::seconds_at(2021, 1, 1); }

  // Members are destroyed in reverse order, so the set goes before the folder its series name, and
  // the clock goes last.
  test::FixedClock fixed_;
  test::TempDir dir_;
  STATIONS set_;
};

TEST_F(StationData, ReadsEverySeriesForThePeriod) {
  // Noon is 12 hours into the file, so the first hourly value is 13 and the last 12 + 24 = 36. In
  // five-minute steps noon is 144 in, giving -145, and the file's 288 steps end at values[143].
  set_.read_all_data_stations(test::date_at(2021, 1, 1, 12), test::date_at(2021, 1, 2, 12));
  const HOURLY_VALUES& h = set_.hourly[0];
  ASSERT_EQ(h.count, 24);
  EXPECT_EQ(h.start, t0() + 12 * 3600);
  EXPECT_EQ(h.values[0], 13.0f);
  EXPECT_EQ(h.values[23], 36.0f);
  EXPECT_EQ(h.station_index, 1);
  const FIVEMIN_VALUES& f = set_.five_minute[0];
  ASSERT_EQ(f.count, 288);
  EXPECT_EQ(f.values[0], -145.0f);
  EXPECT_EQ(f.status[143], 11);
  EXPECT_EQ(f.status[144], status_missing);  // past the file's day

  // Without a file: the station's start to 01/01/2060, whatever the dates.
  const HOURLY_VALUES& none = set_.hourly[1];
  EXPECT_EQ(none.start, test::seconds_at(2059, 1, 1));
  EXPECT_EQ(none.count, 365 * 24);
  EXPECT_EQ(none.station_index, 2);
  EXPECT_EQ(set_.five_minute[1].count, 365 * 24 * 12);
  EXPECT_EQ(set_.five_minute[1].station_file_name(), dir_.path() + "/5min/5702.bin");

  // Without dates: from the station's start date.
  set_.read_all_data_stations();
  EXPECT_EQ(set_.hourly[0].start, t0());
  EXPECT_EQ(set_.hourly[0].values[47], 48.0f);
}

TEST_F(StationData, WritesTheSeriesTheSelectorNames) {
  struct Case {
    std::optional<std::int32_t> selector;
    bool hourly_written, five_minute_written, unmodified_written;
  };
  // No selector and -1 write both kinds, changed or not; 0 writes both but leaves unchanged series
  // alone; 1 is hourly only, 2 five-minute only, and 3 writes neither.
  const Case cases[] = {
      {std::nullopt, true, true, true}, {-1, true, true, true},  {0, true, true, false},
      {1, true, false, false},          {2, false, true, false}, {3, false, false, false},
  };
  const std::string hourly_2 = dir_ / "5702.bin";
  const std::string five_2 = dir_ / "5min/5702.bin";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector.value_or(-2));
    set_.read_all_data_stations(test::date_at(2021, 1, 1), test::date_at(2021, 1, 2));
    // Files left by the previous row are removed after the reading, so a file found later was
    // written by this row. remove accepts a missing file.
    std::filesystem::remove(hourly_2);
    std::filesystem::remove(five_2);
    const std::int64_t before = set_.hourly[0].header.write_count;
    set_.hourly[1].set_value_at_index_hourly_values(1, 5.0, 11);
    set_.five_minute[1].set_value_at_index_hourly_values(1, 5.0, 11);
    set_.write_all_data_stations(c.selector);
    EXPECT_EQ(std::filesystem::exists(hourly_2), c.hourly_written);
    EXPECT_EQ(std::filesystem::exists(five_2), c.five_minute_written);
    EXPECT_EQ(set_.hourly[0].header.write_count, before + (c.unmodified_written ? 1 : 0));
    // Writing clears modified; a skipped series keeps it.
    EXPECT_EQ(set_.hourly[1].modified, !c.hourly_written);
  }
}

}  // namespace
}  // namespace vorozo
