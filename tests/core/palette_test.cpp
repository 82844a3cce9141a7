/*
 * Checks colour palettes from the packing of one colour up to reading whole palette files. A
 * palette holds parallel lists of stop values and colours; a lookup finds the interval around a
 * value and either blends its two colours or, when stepped, takes the first. The tests cover the
 * built-in palettes, spreading stop values over a range, and lookups at ties, ends and undefined
 * values. The fast lookups for many values are held to the results of the single one. The file
 * tests go through the fixed order of items and check that an error names the file and the item at
 * fault.
 */
#include "core/palette.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

namespace fs = std::filesystem;

std::string data(const char* name) {
  return std::string(VOROZO_TEST_DATA) + "/" + name;
}

TEST(Rgb, PackAndUnpack) {
  struct Case {
    std::int32_t packed;
    std::int16_t high_byte, blue, green, red;
  };
  // Red is the lowest byte, then green, blue and the high byte: 197121 = 3 * 65536 + 2 * 256 + 1.
  // The channels are 16 bits wide so that they stay within 0..255 even when the packed value is
  // negative.
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {255, 0, 0, 0, 255},
      {16711680, 0, 255, 0, 0},
      {197121, 0, 3, 2, 1},
      {16777215, 0, 255, 255, 255},
      {16777216, 1, 0, 0, 0},
      {-1, 255, 255, 255, 255},     // every bit set
      {-16776961, 255, 0, 0, 255},  // 0xFF0000FF
      {std::numeric_limits<std::int32_t>::min(), 128, 0, 0, 0},
  };
  // Each row is checked in both directions, with a fresh object for each, so that no field is left
  // over from the other.
  for (const Case& c : cases) {
    RGB u;
    u.packed = c.packed;
    u.unpack_rgb();
    EXPECT_EQ(u.high_byte, c.high_byte) << c.packed;
    EXPECT_EQ(u.blue, c.blue) << c.packed;
    EXPECT_EQ(u.green, c.green) << c.packed;
    EXPECT_EQ(u.red, c.red) << c.packed;

    RGB p;
    p.high_byte = c.high_byte;
    p.blue = c.blue;
    p.green = c.green;
    p.red = c.red;
    p.pack_rgb();
    EXPECT_EQ(p.packed, c.packed);
  }
  const RGB fresh;
  EXPECT_EQ(fresh, RGB{});
  EXPECT_EQ(fresh.packed, 0);
}

TEST(Palette, NewAndResetPalettesAreEmpty) {
  QUOR_PALETTE p;
  EXPECT_EQ(p.count, 0);
  EXPECT_TRUE(p.colours.empty());
  EXPECT_EQ(p.status_word, -1);
  EXPECT_EQ(p.get_colour_palette(3.0), (Rgb8{0, 0, 0}));  // no stop: black

  // Fills the fields with other values first; a reset on a new palette would prove nothing.
  p.default_palette();
  p.count = 7;
  p.file_name = "x.pal";
  p.stepped = p.second_option = true;
  p.status_word = 0;
  p.extra_values = {1.0};
  p.reset_palette();
  EXPECT_EQ(p.count, 0);
  EXPECT_TRUE(p.colours.empty());
  EXPECT_TRUE(p.values.empty());
  EXPECT_TRUE(p.extra_values.empty());
  EXPECT_TRUE(p.file_name.empty());
  EXPECT_FALSE(p.stepped);
  EXPECT_FALSE(p.second_option);
  EXPECT_EQ(p.status_word, -1);
  EXPECT_EQ(p.colour_above, RGB{});
}

TEST(Palette, BuiltInSixteenStops) {
  QUOR_PALETTE p;
  // Set before the call to show what default_palette leaves alone: the count, the status word and
  // the high byte of the colour above.
  p.count = 3;
  p.status_word = 0;
  p.colour_above.high_byte = 2;
  p.default_palette();
  const std::int16_t expected[16][3] = {
      {128, 255, 255}, {89, 172, 255}, {72, 72, 255},   {0, 0, 255},    {0, 128, 0}, {0, 221, 55},
      {128, 255, 128}, {255, 255, 0},  {255, 128, 0},   {235, 174, 63}, {255, 0, 0}, {209, 71, 12},
      {128, 0, 0},     {185, 0, 0},    {111, 111, 111}, {192, 192, 192}};
  ASSERT_EQ(p.colours.size(), 16U);
  ASSERT_EQ(p.values.size(), 16U);
  for (int k = 0; k < 16; ++k) {
    const RGB& c = p.colours[k];
    EXPECT_EQ(c.red, expected[k][0]) << k + 1;
    EXPECT_EQ(c.green, expected[k][1]) << k + 1;
    EXPECT_EQ(c.blue, expected[k][2]) << k + 1;
    EXPECT_EQ(c.high_byte, 0);
    // The packed value must agree with the separate channels, as both are stored.
    EXPECT_EQ(c.packed, expected[k][0] + 256 * expected[k][1] + 65536 * expected[k][2]);
    // The stops get no values of their own, so lookups make sense only after
    // spread_values_palette.
    EXPECT_EQ(p.values[k], 0.0);
  }
  EXPECT_EQ(p.colour_below, RGB{});
  EXPECT_EQ(p.colour_above.red, 255);
  EXPECT_EQ(p.colour_above.high_byte, 2);  // kept
  EXPECT_EQ(p.colour_above.packed, 2 * 16777216 + 16777215);
  EXPECT_EQ(p.count, 3);  // untouched, like the status word
  EXPECT_EQ(p.status_word, 0);

  // The array display then spreads the values over its range.
  p.count = 16;
  // Spreading works on the count, which default_palette left at 3; it has to be 16 here. Stop k,
  // counted from 0, then gets the value k, so 10.0 falls exactly on the eleventh colour.
  p.spread_values_palette(0.0, 15.0);
  p.stepped = false;
  EXPECT_EQ(p.get_colour_palette(0.0), (Rgb8{128, 255, 255}));
  EXPECT_EQ(p.get_colour_palette(15.0), (Rgb8{192, 192, 192}));
  EXPECT_EQ(p.get_colour_palette(10.0), (Rgb8{255, 0, 0}));
}

TEST(Palette, FourStopLookups) {
  QUOR_PALETTE p;
  p.default_palette_4();
  EXPECT_EQ(p.values, (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
  struct Case {
    double value;
    Rgb8 interpolated;
    Rgb8 stepped;
  };
  // The stops are blue, green, red and cyan. At 2.25 the blend is a quarter of the way from green
  // to red: 0.25 * 255 = 63.75 gives 63 and 0.75 * 255 = 191.25 gives 191. Values outside the
  // stops take the colour of the nearest end when blending.
  const Case cases[] = {
      {1.0, {0, 0, 255}, {0, 0, 255}},
      {1.5, {0, 127, 127}, {0, 0, 255}},  // 127.5 cut toward zero
      {2.0, {0, 255, 0}, {0, 0, 255}},    // stepped: stop 1 covers up to values[2]
      {2.25, {63, 191, 0}, {0, 255, 0}},
      {3.5, {127, 127, 127}, {255, 0, 0}},
      {4.0, {0, 255, 255}, {255, 0, 0}},   // the last stop's colour is never stepped to
      {10.0, {0, 255, 255}, {255, 0, 0}},  // above the last stop
      {0.5, {0, 0, 255}, {0, 0, 255}},     // below the first stop
      {-1e300, {0, 0, 255}, {0, 0, 255}},
      {1e300, {0, 255, 255}, {255, 0, 0}},
  };
  for (const Case& c : cases) {
    p.stepped = false;
    EXPECT_EQ(p.get_colour_palette(c.value), c.interpolated) << c.value;
    p.stepped = true;
    EXPECT_EQ(p.get_colour_palette(c.value), c.stepped) << c.value << " stepped";
  }
  p.stepped = false;
  // Undefined values give a stop's colour, never garbage.
  const Rgb8 nan_colour = p.get_colour_palette(std::numeric_limits<double>::quiet_NaN());
  // Red is the third stop, where the last interval begins.
  EXPECT_EQ(nan_colour, (Rgb8{255, 0, 0}));
}

TEST(Palette, EqualStopValuesAndShortPalettes) {
  QUOR_PALETTE p;
  p.default_palette_4();
  // Two stops share the value 2.0, an interval of zero width that must not lead to a division by
  // zero. The value 2.0 itself gives the first of the two, green, and 3.0 blends from the second,
  // red, halfway to cyan.
  p.values = {1.0, 2.0, 2.0, 4.0};
  EXPECT_EQ(p.get_colour_palette(2.0), (Rgb8{0, 255, 0}));
  EXPECT_EQ(p.get_colour_palette(3.0), (Rgb8{127, 127, 127}));

  // With one stop there is no interval, and its colour serves for values on either side.
  p.colours.resize(1);
  p.values.resize(1);
  EXPECT_EQ(p.get_colour_palette(-5.0), (Rgb8{0, 0, 255}));
  EXPECT_EQ(p.get_colour_palette(5.0), (Rgb8{0, 0, 255}));

  std::int32_t interval = -1;
  const std::vector<double> values = {0.0, 10.0, 20.0};
  // 15 lies halfway between the second and third values, so interval 2, counted from 1, with
  // fraction 0.5. Stepped gives the same interval with fraction 0. Past the ends the fraction is
  // held at 1 or 0, and an empty list gives interval 0.
  EXPECT_DOUBLE_EQ(find_interval_palette(values, 15.0, false, interval), 0.5);
  EXPECT_EQ(interval, 2);
  EXPECT_DOUBLE_EQ(find_interval_palette(values, 15.0, true, interval), 0.0);
  EXPECT_EQ(interval, 2);
  EXPECT_DOUBLE_EQ(find_interval_palette(values, 25.0, false, interval), 1.0);
  EXPECT_EQ(interval, 2);
  EXPECT_DOUBLE_EQ(find_interval_palette(values, -5.0, false, interval), 0.0);
  EXPECT_EQ(interval, 1);
  EXPECT_EQ(find_interval_palette(std::vector<double>{}, 1.0, false, interval), 0.0);
  EXPECT_EQ(interval, 0);
}

// The colours a picture asks for many at a time, one by one or a row at a
// time, are those of get_colour_palette, whatever the stops: climbing (fewer
// or more than are counted), with ties, out of order, with a NaN, stepped,
// or too few to search.
TEST(Palette, ColoursForManyValuesAreTheSingleLookUps) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<double> values;
    bool stepped = false;
  };
  const auto climbing = [](std::size_t n) {
    std::vector<double> v(n);
    // The gaps widen with k: -3, -2.25, 0, 3.75 and so on. Evenly spaced stops would hide a search
    // that assumes equal widths.
    for (std::size_t k = 0; k < n; ++k) v[k] = -3.0 + 0.75 * k * k;
    return v;
  };
  const std::vector<double> sixteen = climbing(16);
  std::vector<double> flat_ends = climbing(18);
  // Makes the first and the last interval zero wide, where a wrong choice of interval or a
  // division by the width would show.
  flat_ends[1] = flat_ends[0];
  flat_ends[17] = flat_ends[16];
  const Case cases[] = {
      {"sixteen climbing stops", sixteen},
      {"sixteen stepped", sixteen, true},
      {"eighteen climbing stops, flat end intervals", flat_ends},
      {"nineteen climbing stops", climbing(19)},
      {"forty climbing stops", climbing(40)},
      {"forty stepped", climbing(40), true},
      {"ties", {0.0, 1.0, 1.0, 1.0, 2.0, 2.0, 5.0}},
      {"out of order", {0.0, 3.0, 1.0, 2.0, 4.0}},
      {"a NaN stop", {0.0, 1.0, nan, 3.0, 4.0}},
      {"NaN ends", {nan, 1.0, 2.0, nan}},
      {"three", {0.0, 10.0, 20.0}},
      {"two", {-1.0, 1.0}},
      {"one", {2.0}},
      {"none", {}},
  };
  std::vector<double> probes = {nan, inf, -inf, 0.0, -0.0, 1e300, -1e300};
  // From -10 to 30 in steps of an eighth, which are exact in binary and so hit several stops
  // exactly.
  for (int k = -80; k <= 240; ++k) probes.push_back(0.125 * k);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QUOR_PALETTE p;
    p.default_palette();
    // At least one colour remains even when there are no values, so the case without stops has
    // lists of unequal length.
    p.colours.resize(std::max<std::size_t>(c.values.size(), 1));
    for (std::size_t k = 0; k < p.colours.size(); ++k) {
      // Neighbouring stops get different colours, so picking the wrong interval changes the
      // result. The formulas keep each channel within 0..255.
      p.colours[k].red = static_cast<std::int16_t>(17 * k % 256);
      p.colours[k].green = static_cast<std::int16_t>(255 - 13 * k % 256);
      p.colours[k].blue = static_cast<std::int16_t>(90 + 7 * k % 160);
    }
    p.values = c.values;
    p.stepped = c.stepped;
    std::vector<double> all = probes;
    // Adds each stop and the closest doubles on both sides, where an interval search is most
    // easily off by one.
    for (const double v : c.values)
      all.insert(all.end(), {v, std::nextafter(v, -inf), std::nextafter(v, inf)});
    // Made after the values, the colours and the stepped option are in place, as it is built from
    // the palette.
    const PaletteColours colours(p);
    for (const double v : all) EXPECT_EQ(colours(v), p.get_colour_palette(v)) << v;

    // A row of them as float cells, white where the mark's lowest bit is clear.
    std::vector<float> cells;
    // Narrowing to float can move a value across a stop, so the expected colours below come from
    // the float cells and not from these doubles.
    for (const double v : all) {
      for (const float f : {static_cast<float>(v), std::nextafter(static_cast<float>(v), 0.0F)})
        cells.push_back(f);
    }
    std::vector<std::uint8_t> marks(cells.size());
    // 0xFE has all bits set but the lowest, so a test for a nonzero mark would fail here. The
    // period of 7 mixes white and coloured cells along the row.
    for (std::size_t k = 0; k < marks.size(); ++k) marks[k] = k % 7 == 3 ? 0xFE : 0xFF;
    // Three bytes a cell and one more at the end, filled with 7 to reveal a write past the row.
    std::vector<std::uint8_t> rgb(3 * cells.size() + 1, 7);
    colours.paint_row(cells.data(), marks.data(), cells.size(), rgb.data());
    for (std::size_t k = 0; k < cells.size(); ++k) {
      const Rgb8 want = marks[k] & 1 ? p.get_colour_palette(cells[k]) : Rgb8{255, 255, 255};
      ASSERT_EQ((Rgb8{rgb[3 * k], rgb[3 * k + 1], rgb[3 * k + 2]}), want)
          << "cell " << k << ", " << cells[k];
    }
    EXPECT_EQ(rgb.back(), 7);  // nothing past the row
  }
}

TEST(Palette, SetStopsAndSpreadValues) {
  QUOR_PALETTE p;
  p.default_palette_4();
  p.colours[1].high_byte = 7;
  // The stop is the last argument and counts from 1, so 2 means colours[1]. The high byte is kept
  // and goes into the new packed value.
  p.set_colour_palette(1, 2, 3, 2);
  EXPECT_EQ(p.colours[1].high_byte, 7);
  EXPECT_EQ(p.colours[1].packed, 7 * 16777216 + 197121);
  // A packed colour must be split into its channels as well: 16711680 = 255 * 65536 is pure blue.
  p.set_packed_colour_palette(16711680, 3);
  EXPECT_EQ(p.colours[2].blue, 255);
  EXPECT_EQ(p.colours[2].red, 0);
  // With four stops, 0 and 5 are the nearest positions outside.
  EXPECT_THROW(p.set_colour_palette(1, 2, 3, 0), ArgumentError);
  EXPECT_THROW(p.set_packed_colour_palette(1, 5), ArgumentError);

  QUOR_PALETTE s;
  s.values.assign(5, 0.0);
  s.colours.assign(5, RGB{});
  s.count = 5;
  // Five stops make four intervals, hence steps of 0.25.
  s.spread_values_palette(0.0, 1.0);
  EXPECT_EQ(s.values, (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0}));
  s.values.back() = 2.0;
  s.spread_values_palette();  // keeps the ends
  EXPECT_EQ(s.values, (std::vector<double>{0.0, 0.5, 1.0, 1.5, 2.0}));
  // Only the upper end is given; the lower one is taken from the first stop, here 0.
  s.spread_values_palette(std::nullopt, 4.0);
  EXPECT_EQ(s.values, (std::vector<double>{0.0, 1.0, 2.0, 3.0, 4.0}));
  s.count = 3;  // only the first three stops
  s.spread_values_palette(10.0, 20.0);
  EXPECT_EQ(s.values, (std::vector<double>{10.0, 15.0, 20.0, 3.0, 4.0}));
  s.count = 0;
  // A count of 0 has no ends to spread between, and a count of 6 goes beyond the five stored
  // stops.
  EXPECT_THROW(s.spread_values_palette(), ArgumentError);
  s.count = 6;
  EXPECT_THROW(s.spread_values_palette(), ArgumentError);
}

TEST(PaletteFile, TwoStops) {
  QUOR_PALETTE p;
  // Trailing blanks are not part of the name and are removed before the file is opened and the
  // name is stored.
  p.read_palette(data("palette_two_stops.pal") + "   ");
  EXPECT_EQ(p.file_name, data("palette_two_stops.pal"));
  EXPECT_EQ(p.count, 2);
  ASSERT_EQ(p.colours.size(), 2U);
  EXPECT_EQ(p.values, (std::vector<double>{0.0, 10.5}));
  EXPECT_EQ(p.colours[0].packed, 255 * 65536);
  EXPECT_EQ(p.colours[1].red, 255);
  EXPECT_EQ(p.colour_below, RGB{});
  EXPECT_EQ(p.colour_above.green, 255);
  EXPECT_EQ(p.colour_above.high_byte, 0);
  EXPECT_FALSE(p.stepped);
  EXPECT_FALSE(p.second_option);
  EXPECT_TRUE(p.extra_values.empty());
  EXPECT_EQ(p.status_word, -1);
  // 5.25 is half of 10.5, so blue and red each give 127.5, cut to 127.
  EXPECT_EQ(p.get_colour_palette(5.25), (Rgb8{127, 0, 127}));
}

TEST(PaletteFile, OneItemPerLineCrLfAndExtraValues) {
  QUOR_PALETTE p;
  // The palette starts with 16 stops to show that reading replaces them and does not add to them.
  p.default_palette();
  p.read_palette(data("palette_three_stops_crlf.pal"));
  EXPECT_EQ(p.count, 3);
  // A stop written on one line gives only its value: the channels come from
  // the next three lines. The rest of a line is ignored.
  EXPECT_EQ(p.values, (std::vector<double>{-1.5, 0.0, 2.5}));
  ASSERT_EQ(p.colours.size(), 3U);
  // The order of the fields is high byte, blue, green, red and packed value.
  EXPECT_EQ(p.colours[0], (RGB{0, 255, 128, 0, 128 * 256 + 255 * 65536}));
  EXPECT_EQ(p.colours[1], (RGB{0, 30, 20, 10, 10 + 20 * 256 + 30 * 65536}));
  EXPECT_EQ(p.colours[2].red, 255);
  EXPECT_EQ(p.colour_below.green, 255);
  EXPECT_EQ(p.colour_above.high_byte, 255);
  EXPECT_EQ(p.colour_above.red, 255);
  EXPECT_EQ(p.colour_above.blue, 0);
  EXPECT_TRUE(p.stepped);
  EXPECT_TRUE(p.second_option);
  EXPECT_EQ(p.extra_values, (std::vector<double>{0.5, 1000.0, -2.0}));
}

TEST(PaletteFile, AtMostAThousandExtraValues) {
  const test::TempDir dir;
  const std::string file = dir / "extra.pal";
  // In order: one stop, its value 0, its channels 1, 2 and 3, the colours below and above, and the
  // two options. All lines after these are extra values.
  std::string text = "1\n0\n1\n2\n3\n0\n0\n0\n2\n";  // options 0 and 2
  for (int k = 0; k < 1005; ++k) text += std::to_string(k) + "\n";
  test::write_file(file, text);
  QUOR_PALETTE p;
  p.read_palette(file);
  EXPECT_FALSE(p.stepped);  // only 1 sets an option
  EXPECT_FALSE(p.second_option);
  ASSERT_EQ(p.extra_values.size(), 1000U);
  // Reading stops after the first thousand, 0 to 999; the last five lines are left out without an
  // error.
  EXPECT_EQ(p.extra_values.back(), 999.0);
  EXPECT_EQ(p.get_colour_palette(1.0), (Rgb8{1, 2, 3}));  // one stop
}

TEST(PaletteFile, MissingOrMalformedFilesAreErrorsNamingTheFile) {
  struct Case {
    const char* what;
    const char* content;
    const char* message;
  };
  // The cut-off files end one item later each time, and the message must name the item that is
  // missing. In "ends inside a stop" the second stop has its value 5 and its red 4, so green is
  // the next one due. Wrong content must be quoted or described.
  const Case cases[] = {
      {"empty", "", "the number of stops"},
      {"blank lines only", "\n \n\t\n", "the number of stops"},
      {"ends inside a stop", "2\n0\n1\n2\n3\n5\n4\n", "the green of stop 2"},
      {"ends before the colour below", "1\n0\n1\n2\n3\n", "the colour below"},
      {"ends before the colour above", "1\n0\n1\n2\n3\n0\n", "the colour above"},
      {"ends before the stepped option", "1\n0\n1\n2\n3\n0\n0\n", "the stepped option"},
      {"ends before the second option", "1\n0\n1\n2\n3\n0\n0\n1\n", "the second option"},
      {"count not a number", "two\n", "two"},
      {"negative count", "-1\n0\n0\n0\n1\n1\n0\n0\n", "negative number of stops -1"},
      {"stop value not a number", "1\nzero\n1\n2\n3\n0\n0\n0\n0\n", "zero"},
      {"channel not an integer", "1\n0\n1.5\n2\n3\n0\n0\n0\n0\n", "1.5"},
      {"channel above 255", "1\n0\n1\n256\n3\n0\n0\n0\n0\n", "outside 0..255"},
      {"negative channel", "1\n0\n-1\n2\n3\n0\n0\n0\n0\n", "outside 0..255"},
      {"colour too large for 32 bits", "1\n0\n1\n2\n3\n4294967295\n0\n0\n0\n", "4294967295"},
      {"extra value not a number", "1\n0\n1\n2\n3\n0\n0\n0\n0\n1.5\nabc\n", "abc"},
  };
  const test::TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    test::expect_seed("core_palette_fuzz", c.what, c.content);
    const fs::path file = dir / ("bad_" + std::to_string(++n) + ".pal");
    test::write_file(file.string(), c.content);
    QUOR_PALETTE p;
    try {
      p.read_palette(file.string());
      // ADD_FAILURE records the failure and goes on, so one bad case does not hide the others.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const FileContentError& e) {
      const std::string text = e.what();
      // The file is checked both as a field of the error and as part of its text.
      EXPECT_EQ(e.file(), file.string()) << c.what;
      EXPECT_NE(text.find(file.filename().string()), std::string::npos) << c.what << ": " << text;
      EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.what << ": unexpected error " << e.what();
    }
  }

  QUOR_PALETTE p;
  try {
    p.read_palette(data("no_such_palette.pal"));
    ADD_FAILURE() << "missing file: no error";
  } catch (const IoError& e) {
    // A file that cannot be opened is an IoError, unlike the FileContentError for one that can be
    // read but makes no sense.
    EXPECT_NE(std::string(e.what()).find("no_such_palette.pal"), std::string::npos);
  }
}

}  // namespace
}  // namespace vorozo
