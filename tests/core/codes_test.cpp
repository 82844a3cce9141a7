/*
 * Checks conversions between numbers and compact codes: linear indices of grid cells, flags packed
 * into small integers, and values stored as signed bytes. It also checks the filling of NaN gaps
 * in series and the reading of PPM headers. For the byte codes the size of the statistics vector,
 * 0, 2 or 3, selects the mode; the encoder fills it and the decoder needs the same numbers again.
 * Expected results are mostly worked out by hand, with round trips where both directions exist.
 */
#include "core/codes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::kNaN;

TEST(LinearIndex, RoundTripsAndEdgeCases) {
  // The index counts along i first and starts at 1: (j - 1) * nx + i, here 1 * 10 + 3 = 13.
  EXPECT_EQ(ij_to_index(3, 2, 10), 13);
  EXPECT_EQ(ij_to_index_8(3, 2, 10), 13);
  EXPECT_EQ(ij_to_index_8(50000, 50000, 50000), 2500000000LL);  // beyond 32 bits
  EXPECT_EQ(ij_to_index_8(1, 100000, 40000), 99999LL * 40000 + 1);
  // Each cell owns four consecutive indices and the function gives the first, 4 * (index - 1) + 1.
  // Cell (1, 2) with nx = 7 has index 8 and so gives 29.
  EXPECT_EQ(ij_to_quad_index(1, 1, 7), 1);
  EXPECT_EQ(ij_to_quad_index(2, 1, 7), 5);
  EXPECT_EQ(ij_to_quad_index(1, 2, 7), 29);
  EXPECT_EQ(ij_to_quad_index(40000, 40000, 40000), 4LL * 40000 * 40000 - 3);

  std::int32_t i = 0, j = 0;
  index_to_ij(13, 10, i, j);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(j, 2);
  index_to_ij(20, 10, i, j);  // the last cell of a row, not (0, 3)
  EXPECT_EQ(i, 10);
  EXPECT_EQ(j, 2);
  // A width of 1 makes each cell the last of its row, the case where a plain remainder would give
  // i = 0.
  for (std::int32_t nx : {1, 3, 10}) {
    for (std::int32_t jj = 1; jj <= 4; ++jj) {
      for (std::int32_t ii = 1; ii <= nx; ++ii) {
        index_to_ij(ij_to_index(ii, jj, nx), nx, i, j);
        EXPECT_EQ(i, ii);
        EXPECT_EQ(j, jj);
      }
    }
  }
  index8_to_ij(99999LL * 40000 + 7, 40000, i, j);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(j, 100000);
  index8_to_ij(3LL * 40000, 40000, i, j);
  EXPECT_EQ(i, 40000);
  EXPECT_EQ(j, 3);

  // This variant uses the plain quotient and remainder, so the end of a row gives i = 0, and the
  // offset is taken off j. For -3 the division cuts toward zero, which leaves (-3, 0).
  EXPECT_EQ(index_to_ij_offset(20, 10, 0), std::make_pair(0, 2));
  EXPECT_EQ(index_to_ij_offset(20, 10, 1), std::make_pair(0, 1));
  EXPECT_EQ(index_to_ij_offset(-3, 10, 0), std::make_pair(-3, 0));

  EXPECT_THROW(index_to_ij(5, 0, i, j), ArgumentError);
  EXPECT_THROW(index8_to_ij(5, -2, i, j), ArgumentError);
  EXPECT_THROW(index_to_ij_offset(5, 0, 0), ArgumentError);
}

TEST(FlagCodes, DecodeTable) {
  struct Case {
    std::int8_t code;
    std::array<bool, 4> flags;
  };
  // Flag n is bit n - 1 for codes 0 to 15, so 5 = 1 + 4 sets flags 1 and 3. Larger codes set all
  // four, whatever their bits: 20 alone would have only bit 2 among the lowest four. Negative
  // codes set none.
  const Case cases[] = {
      {0, {false, false, false, false}},  {1, {true, false, false, false}},
      {5, {true, false, true, false}},    {8, {false, false, false, true}},
      {10, {false, true, false, true}},   {15, {true, true, true, true}},
      {20, {true, true, true, true}},     {127, {true, true, true, true}},
      {-3, {false, false, false, false}}, {-128, {false, false, false, false}},
  };
  // int() makes the message show a number; an int8_t would be streamed as a character.
  for (const Case& c : cases) EXPECT_EQ(decode_flags_4(c.code), c.flags) << int(c.code);

  // For codes 0..63 flag n of six is bit n - 1; above, all are set.
  for (int code = -128; code <= 127; ++code) {
    const auto flags = decode_flags_6(static_cast<std::int8_t>(code));
    for (int n = 0; n < 6; ++n) {
      // 63 already has all six bits set, so testing from 63 or from 64 gives the same result.
      const bool expected = code < 0 ? false : code >= 63 ? true : ((code >> n) & 1) != 0;
      EXPECT_EQ(flags[n], expected) << "code " << code << " flag " << n + 1;
    }
  }
  EXPECT_EQ(decode_flags_6(33), (std::array<bool, 6>{true, false, false, false, false, true}));
}

TEST(ByteCodes, EncodeWithoutStatistics) {
  // The range 0 to 1 is spread over -127 to 127 and cut toward zero: 0.25 gives -63.5 and so -63.
  const std::vector<double> values = {0.0, 0.5, 1.0, 0.25, -1.0, 2.0, kNaN};
  const std::vector<std::int8_t> codes = encode_byte_values(values);
  // Outside 0..1 the codes saturate; NaN gives 0.
  EXPECT_EQ(codes, (std::vector<std::int8_t>{-127, 0, 127, -63, -127, 127, 0}));
}

TEST(ByteCodes, EncodeWithStatistics) {
  const std::vector<double> values = {0.0, 2.0, 4.0, 6.0};
  std::vector<double> two(2);
  // The two statistics are the smallest non-zero value and the largest. Zero keeps the code -127
  // for itself, and 2 to 6 is spread over -126 to 126, so 4 in the middle gives 0.
  EXPECT_EQ(encode_byte_values(values, two), (std::vector<std::int8_t>{-127, -126, 0, 126}));
  EXPECT_EQ(two, (std::vector<double>{2.0, 6.0}));

  // Three statistics: the split value is smallest + sum of (v - smallest) v.
  const std::vector<double> small = {0.0, 0.1, 0.2, 0.4};
  std::vector<double> three(3);
  const std::vector<std::int8_t> codes = encode_byte_values(small, three);
  EXPECT_DOUBLE_EQ(three[0], 0.1);
  EXPECT_DOUBLE_EQ(three[1], 0.4);
  // The sum adds 0.02 and 0.12 to 0.1, which puts the split at 0.24. The value 0 adds nothing, its
  // product being 0.
  const double split = 0.1 + (0.0 + 0.0 + 0.1 * 0.2 + 0.3 * 0.4);
  EXPECT_DOUBLE_EQ(three[2], split);
  // Values below the split use -126 to 0, those above it 0 to 126. low(0.2) is -36 up to rounding,
  // and the cut toward zero could turn that into -35, so the expected code is computed in doubles
  // instead of written as a literal.
  const auto low = [&](double v) {
    return static_cast<std::int8_t>(std::trunc(((v - 0.1) / (split - 0.1) - 1.0) * 126.0));
  };
  const auto high = [&](double v) {
    return static_cast<std::int8_t>(std::trunc((v - split) / (0.4 - split) * 126.0));
  };
  EXPECT_EQ(codes, (std::vector<std::int8_t>{-127, low(0.1), low(0.2), high(0.4)}));
  EXPECT_EQ(codes[1], -126);
  EXPECT_EQ(codes[3], 126);

  // All non-zero values equal: 0/0 quotients give the code 0.
  std::vector<double> stats(2);
  EXPECT_EQ(encode_byte_values(std::vector<double>{0.0, 3.0, 3.0}, stats),
            (std::vector<std::int8_t>{-127, 0, 0}));
  // Every value 0: the statistics are the extreme reals.
  encode_byte_values(std::vector<double>{0.0, 0.0}, stats);
  // The smallest being larger than the largest shows that no non-zero value was met.
  EXPECT_EQ(stats[0], std::numeric_limits<double>::max());
  EXPECT_EQ(stats[1], -std::numeric_limits<double>::max());

  // One statistic matches no mode, so both directions refuse it.
  std::vector<double> one(1);
  EXPECT_THROW(encode_byte_values(values, one), ArgumentError);
  EXPECT_THROW(decode_byte_values(std::vector<std::int8_t>{1}, one), ArgumentError);
}

TEST(ByteCodes, DecodeNormalisesToOne) {
  const std::vector<std::int8_t> codes = {-127, -126, -50, 0, 3, 126, 127};
  const std::vector<std::vector<double>> statistics = {{}, {1.0, 9.0}, {1.0, 9.0, 4.0}};
  for (const auto& stats : statistics) {
    const std::vector<double> v = decode_byte_values(codes, stats);
    ASSERT_EQ(v.size(), codes.size());
    // Decoding gives shares that add up to 1 in each of the three modes, not the original values.
    EXPECT_NEAR(std::accumulate(v.begin(), v.end(), 0.0), 1.0, 1e-12) << stats.size();
  }
  // Mode by mode, before normalisation.
  const std::vector<double> plain = decode_byte_values(std::vector<std::int8_t>{-127, 0, 127});
  EXPECT_NEAR(plain[0], 0.0, 1e-15);
  // A ratio is compared because the common divisor of the normalisation cancels out in it.
  EXPECT_NEAR(plain[1] / plain[2], 0.5, 1e-15);
  const std::vector<double> two =
      decode_byte_values(std::vector<std::int8_t>{-127, -126, 126}, std::vector<double>{2.0, 6.0});
  EXPECT_EQ(two[0], 0.0);
  EXPECT_NEAR(two[2] / two[1], 3.0, 1e-15);  // 6 and 2
  // The statistics are ordered smallest, largest, split, so code 0 stands for 4, the third of
  // them.
  const std::vector<double> three = decode_byte_values(std::vector<std::int8_t>{-126, 0, 126},
                                                       std::vector<double>{1.0, 9.0, 4.0});
  EXPECT_NEAR(three[0] * 14.0, 1.0, 1e-15);  // 1, 4, 9 over 14
  EXPECT_NEAR(three[1] * 14.0, 4.0, 1e-15);
  // Nothing to normalise by: left as decoded.
  const std::vector<double> zeros =
      decode_byte_values(std::vector<std::int8_t>{-127, -127}, std::vector<double>{1.0, 2.0});
  // The sum is 0 here; dividing by it would turn the zeros into NaN.
  EXPECT_EQ(zeros, (std::vector<double>{0.0, 0.0}));
}

TEST(ByteCodes, EncodeThenDecodeGivesTheShares) {
  const std::vector<double> values = {0.0, 1.0, 2.5, 4.0, 7.0, 0.0, 9.0};
  const double sum = std::accumulate(values.begin(), values.end(), 0.0);
  std::vector<double> stats(2);
  // The inner call fills stats before the outer one runs, so both work with the same smallest and
  // largest value.
  const std::vector<double> back = decode_byte_values(encode_byte_values(values, stats), stats);
  for (std::size_t k = 0; k < values.size(); ++k) {
    // The values 1 to 9 are spread over 252 steps, and cutting loses less than one step of 8 /
    // 252, about 0.032. Dividing by the sum 23.5 turns that into a share; the factor 1.5 leaves
    // room for the decoded sum being slightly different.
    EXPECT_NEAR(back[k], values[k] / sum, (9.0 - 1.0) / 252.0 / sum * 1.5) << k;
  }
}

TEST(FillNanGaps, TableOfSeries) {
  struct Case {
    std::vector<double> in;
    std::vector<double> out;
  };
  // A gap is filled on a straight line between the known values on both sides, so 0, NaN, NaN, 3
  // becomes 0, 1, 2, 3. Runs at the start or the end have only one such neighbour and stay NaN.
  const Case cases[] = {
      {{1, kNaN, 3}, {1, 2, 3}},
      {{0, kNaN, kNaN, 3}, {0, 1, 2, 3}},
      {{1, 2, kNaN}, {1, 2, kNaN}},
      {{1, kNaN, kNaN}, {1, kNaN, kNaN}},
      {{kNaN}, {kNaN}},
      {{5}, {5}},
      {{kNaN, kNaN, 2, kNaN, 4}, {kNaN, kNaN, 2, 3, 4}},  // the leading run stays
      {{1, kNaN, 3, kNaN, kNaN, kNaN, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {{0, kNaN, 1, kNaN, kNaN}, {0, 0.5, 1, kNaN, kNaN}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<double> s = c.in;
    fill_nan_gaps(s);
    ASSERT_EQ(s.size(), c.out.size());
    for (std::size_t k = 0; k < s.size(); ++k) {
      // NaN is unequal even to itself, so expected NaNs need their own check.
      if (std::isnan(c.out[k])) {
        EXPECT_TRUE(std::isnan(s[k])) << "case of size " << s.size() << " at " << k;
      } else {
        EXPECT_DOUBLE_EQ(s[k], c.out[k]) << "case of size " << s.size() << " at " << k;
      }
    }
  }
}

TEST(FillNanGaps, CountAndStride) {
  // Only the first n elements; a stride of 2 walks one column of pairs.
  std::vector<double> s = {0, -1, kNaN, -1, 4, -1, kNaN, -1};
  // Three elements at stride 2 are s[0], s[2] and s[4], so the gap between 0 and 4 becomes 2. The
  // -1 values belong to the other column and must stay.
  fill_nan_gaps(s.data(), 3, 2);
  EXPECT_DOUBLE_EQ(s[2], 2.0);
  EXPECT_TRUE(std::isnan(s[6]));
  EXPECT_EQ(s[1], -1.0);

  std::vector<double> t = {1, kNaN, 3};
  // With n = 1 the 3 at the far side is out of reach, so the gap is not closed.
  fill_nan_gaps(t.data(), 1);
  EXPECT_TRUE(std::isnan(t[1]));
}

TEST(PpmHeader, PicturesMadeByImageMagick) {
  struct Case {
    const char* file;
    const char* width;
    const char* height;
    const char* max_value;
    std::int32_t length;
    unsigned char first_pixel;
  };
  const Case cases[] = {
      {"picture_37x5.ppm", "37", "5", "255", 12, 10},
      {"picture_640x2_16bit.ppm", "640", "2", "65535", 15, 255},
  };
  for (const Case& c : cases) {
    const std::string path = std::string(VOROZO_TEST_DATA) + "/" + c.file;
    BinaryFile file(path, BinaryFile::Mode::read);
    const PpmHeader h = read_ppm_header(file);
    EXPECT_EQ(h.magic, "P6") << c.file;
    EXPECT_EQ(h.width, c.width) << c.file;
    EXPECT_EQ(h.height, c.height) << c.file;
    EXPECT_EQ(h.max_value, c.max_value) << c.file;
    EXPECT_EQ(h.length, c.length) << c.file;
    // The pixels start right after the header.
    EXPECT_TRUE(file.is_open());
    // The header length doubles as the offset of the first pixel byte.
    EXPECT_EQ(file.read_at<std::uint8_t>(static_cast<std::uint64_t>(h.length)), c.first_pixel);
    // A pixel has three samples, of one byte each up to 255 and of two bytes above that.
    const std::uint64_t pixel_bytes = std::string(c.max_value) == "255" ? 3 : 6;
    EXPECT_EQ(file.size(), h.length + pixel_bytes * std::stoul(c.width) * std::stoul(c.height));
    EXPECT_EQ(read_ppm_header(path).length, c.length);
  }
}

TEST(PpmHeader, TableOfHeaders) {
  struct Case {
    std::string bytes;
    const char* magic;
    const char* width;
    const char* height;
    const char* max_value;
    std::int32_t length;  // 0: not complete
    // -1 marks a field that is missing, is no plain number or does not fit 32 bits signed, as
    // 2147483648 shows. The texts above keep what was read, cut to 7 characters.
    std::int64_t columns, rows, max_sample;
  };
  // Lengths count every byte up to and including the single white space after the largest value,
  // comments too. In the case with "#a\r#b" a comment ends at CR as well as at LF, and the 9
  // inside "#d 9" is not taken as a field, which gives 24.
  const Case cases[] = {
      {"P6\n640 480\n255\n" + std::string(40, 'x'), "P6", "640", "480", "255", 15, 640, 480, 255},
      {"P6\n1 1\n255\n\x01\x02\x03", "P6", "1", "1", "255", 11, 1, 1, 255},
      // Texts cut to 7 characters, numbers whole.
      {"P5\n12345678 9\n255\n", "P5", "1234567", "9", "255", 18, 12345678, 9, 255},
      // Any white space; one byte of it ends the header (here the CR).
      {"P6\r\n4 4\r\n255\r\n", "P6", "4", "4", "255", 13, 4, 4, 255},
      {"P6 \t 3\n\n  2\t65535\n", "P6", "3", "2", "65535", 18, 3, 2, 65535},
      // Comments between the fields.
      {"P6\n# made here\n4 4\n255\n", "P6", "4", "4", "255", 23, 4, 4, 255},
      {"P6 #a\r#b\n7#c\n8\n#d 9\n255 ", "P6", "7", "8", "255", 24, 7, 8, 255},
      // Not complete: a missing field, nothing after the largest value, a
      // comment or the end right after it.
      {std::string(40, 'A'), "AAAAAAA", "", "", "", 0, -1, -1, -1},
      {"P6\n" + std::string(40, '7'), "P6", "7777777", "", "", 0, -1, -1, -1},
      {"P6\n1 1\n255", "P6", "1", "1", "255", 0, 1, 1, 255},
      {"P6\n1 1\n255#x\n", "P6", "1", "1", "255", 0, 1, 1, 255},
      {"P6\n# only a comment", "P6", "", "", "", 0, -1, -1, -1},
      // Fields that are no plain numbers.
      {"P6\n-1 +2\n2.5\n", "P6", "-1", "+2", "2.5", 13, -1, -1, -1},
      {"P6\n2147483648 1\n255\n", "P6", "2147483", "1", "255", 20, -1, 1, 255},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // The row number is part of the seed name, so a case inserted in the middle renames all seeds
    // after it.
    test::expect_seed("core_ppm_header_fuzz", "header " + std::to_string(++row), c.bytes);
    const PpmHeader h = parse_ppm_header(c.bytes);
    EXPECT_EQ(h.magic, c.magic);
    EXPECT_EQ(h.width, c.width);
    EXPECT_EQ(h.height, c.height);
    EXPECT_EQ(h.max_value, c.max_value);
    EXPECT_EQ(h.length, c.length);
    EXPECT_EQ(h.complete, c.length > 0);
    EXPECT_EQ(h.columns, c.columns);
    EXPECT_EQ(h.rows, c.rows);
    EXPECT_EQ(h.max_sample, c.max_sample);
  }
}

TEST(PpmHeader, MissingOrEmptyFileIsAnErrorNamingIt) {
  const std::string missing = std::string(VOROZO_TEST_DATA) + "/no_such_picture.ppm";
  // Caught by hand instead of with EXPECT_THROW, because the message has to name the file.
  try {
    read_ppm_header(missing);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("no_such_picture.ppm"), std::string::npos);
  }
  const test::TempDir dir;
  const std::string empty = dir / "vorozo_empty.ppm";
  // The file exists but holds no bytes; that too must end in an IoError and not in an incomplete
  // header.
  test::write_file(empty, "");
  try {
    read_ppm_header(empty);
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("vorozo_empty.ppm"), std::string::npos);
  }
}

}  // namespace
}  // namespace vorozo
