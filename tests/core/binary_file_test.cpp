/*
 * Drives a binary file handle through real files in a temporary folder and checks both the values
 * it reads and the raw bytes it leaves on disk. Tests of the written form close the handle first,
 * then compare the file with literal bytes or reopen it. Sequential calls share one position that
 * moves on by the size of each value, while positioned calls take their own offset. Byte order is
 * chosen per call and is little-endian when omitted. Failures are expected as IoError with a
 * recognisable message.
 */
#include "core/binary_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;
using ::testing::HasSubstr;

// Takes ints so that values above 127, such as 0xFF, can stand in the braces without a narrowing
// error. Appending one char at a time keeps zero bytes, which a C string would end at.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(BinaryFile, ValuesInBothByteOrders) {
  TempDir dir;
  const std::string path = dir / "v.bin";
  {
    BinaryFile f(path, BinaryFile::Mode::create);
    f.write<std::int32_t>(0x01020304);
    f.write<std::int32_t>(0x01020304, Endian::big);
    f.write<std::int16_t>(-2);
    f.write<float>(1.0f, Endian::big);
    f.write<double>(-2.0);
    f.write<std::uint8_t>(0xAB);
    f.close();
  }
  // Sizes 4 + 4 + 2 + 4 + 8 + 1 give 23 bytes. The big-endian 1.0f is 3F 80 00 00 at offset 10,
  // and the little-endian -2.0 fills offsets 14 to 21, ending in C0.
  EXPECT_EQ(read_file(path),
            bytes({0x04, 0x03, 0x02, 0x01, 0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 0x3F, 0x80,
                   0x00, 0x00, 0,    0,    0,    0,    0,    0,    0x00, 0xC0, 0xAB}));
  BinaryFile f(path, BinaryFile::Mode::read);
  EXPECT_EQ(f.size(), 23u);
  EXPECT_EQ(f.read<std::int32_t>(), 0x01020304);
  EXPECT_EQ(f.read<std::int32_t>(Endian::big), 0x01020304);
  EXPECT_EQ(f.read<std::int16_t>(), -2);
  EXPECT_EQ(f.read<float>(Endian::big), 1.0f);
  EXPECT_EQ(f.read<double>(), -2.0);
  EXPECT_EQ(f.read<std::uint8_t>(), 0xAB);
  EXPECT_EQ(f.position(), 23u);
  // Positioned reads leave the position alone.
  EXPECT_EQ(f.read_at<std::int32_t>(4, Endian::big), 0x01020304);
  EXPECT_EQ(f.read_at<std::int16_t>(8), -2);
  EXPECT_EQ(f.position(), 23u);
}

TEST(BinaryFile, ArraysLargeAndSmall) {
  TempDir dir;
  const std::string path = dir / "a.bin";
  std::vector<float> big(300000);
  // Element i is i + 0.5, which a float holds exactly up to this size, so the vectors can be
  // compared with plain equality.
  std::iota(big.begin(), big.end(), 0.5f);
  std::vector<std::int64_t> small = {1, -1, 1LL << 40};
  {
    BinaryFile f(path, BinaryFile::Mode::create);
    f.write<std::int32_t>(static_cast<std::int32_t>(big.size()));
    f.write_array<float>(big);
    f.write_array<std::int64_t>(small, Endian::big);
    f.write_array<float>(big, Endian::big);
    f.close();
  }
  BinaryFile f(path, BinaryFile::Mode::read);
  EXPECT_EQ(f.size(), 4 + 2 * big.size() * 4 + small.size() * 8);
  ASSERT_EQ(f.read<std::int32_t>(), static_cast<std::int32_t>(big.size()));
  EXPECT_EQ(f.read_vector<float>(big.size()), big);
  EXPECT_EQ(f.read_vector<std::int64_t>(3, Endian::big), small);
  EXPECT_EQ(f.read_vector<float>(big.size(), Endian::big), big);
  // The big-endian copy really is byte-swapped.
  const std::uint64_t be_start = 4 + big.size() * 4 + 24;
  // Element 1 of the last array is 1.5. Comparing its bit pattern as an integer checks the stored
  // order without going through the float reader.
  EXPECT_EQ(f.read_at<std::uint32_t>(be_start + 4, Endian::big),
            std::bit_cast<std::uint32_t>(1.5f));
  std::vector<float> window(5);
  // The offset skips the 4-byte count and 1000 floats, so the window starts at element 1000.
  f.read_array_at<float>(4 + 1000 * 4, window);
  EXPECT_EQ(window[0], 1000.5f);
  EXPECT_EQ(window[4], 1004.5f);
}

TEST(BinaryFile, PositionedWritesAndUpdate) {
  TempDir dir;
  const std::string path = dir / "u.bin";
  // Update mode has to keep what is there: bytes 8 to 11 are never written and must still be zero
  // at the end.
  write_file(path, std::string(16, '\0'));
  {
    BinaryFile f(path, BinaryFile::Mode::update);
    f.write_at<std::int32_t>(12, 7);
    f.seek(4);
    f.write<std::int16_t>(0x0102, Endian::big);
    f.write<std::int16_t>(0x0304, Endian::big);
    // A read after buffered writes sees them.
    EXPECT_EQ(f.read_at<std::int32_t>(4, Endian::big), 0x01020304);
    f.seek(0);
    // Leaves the position at 4, where the next write lands and replaces 01 02 03 04.
    EXPECT_EQ(f.read<std::int32_t>(), 0);
    f.write<std::int32_t>(-1);  // overwrites bytes 4-7 after the sequential read
    f.close();
  }
  EXPECT_EQ(read_file(path), bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 7, 0, 0, 0}));
}

TEST(BinaryFile, ShortReadsAndBadFilesNameTheFile) {
  TempDir dir;
  const std::string path = dir / "short.bin";
  write_file(path, bytes({1, 2, 3}));
  struct Case {
    const char* what;
    std::function<void()> action;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"int32 from 3 bytes",
       [&] {
         BinaryFile f(path, BinaryFile::Mode::read);
         f.read<std::int32_t>();
       },
       "unexpected end of file"},
      {"array past the end",
       [&] {
         BinaryFile f(path, BinaryFile::Mode::read);
         // Two values need 4 bytes, one more than the file has.
         f.read_vector<std::int16_t>(2);
       },
       "unexpected end of file"},
      {"positioned past the end",
       [&] {
         BinaryFile f(path, BinaryFile::Mode::read);
         // Offsets 0 to 2 are valid; 3 is the first one past the end.
         f.read_at<std::uint8_t>(3);
       },
       "unexpected end of file"},
      {"large read past the end",
       [&] {
         BinaryFile f(path, BinaryFile::Mode::read);
         f.read_vector<double>(100000);
       },
       "unexpected end of file"},
      {"count from a damaged header",
       [&] {
         BinaryFile f(path, BinaryFile::Mode::read);
         // Asks for 2^43 bytes. An allocation failure would not be an IoError and would escape the
         // catch below.
         f.read_vector<double>(std::size_t{1} << 40);
       },
       "unexpected end of file"},
      {"count beyond any size",
       [&] {
         BinaryFile f(path, BinaryFile::Mode::read);
         f.read<std::uint8_t>();
         // Four times this count does not fit in size_t, so a plain product would wrap. The
         // outcome must still be the end-of-file error.
         f.read_vector<float>(std::numeric_limits<std::size_t>::max());
       },
       "unexpected end of file"},
      {"missing file", [&] { BinaryFile f(dir / "missing.bin", BinaryFile::Mode::read); },
       "cannot open"},
      {"missing folder", [&] { BinaryFile f(dir / "no/such/x.bin", BinaryFile::Mode::create); },
       "cannot open"},
      {"a folder", [&] { BinaryFile f(dir.path(), BinaryFile::Mode::read); }, "folder"},
      {"write to a read-only handle",
       [&] {
         BinaryFile f(path, BinaryFile::Mode::read);
         f.write_at<std::int32_t>(0, 1);
       },
       "write error"},
      {"read after close",
       [&] {
         BinaryFile f(path, BinaryFile::Mode::read);
         f.read<std::uint8_t>();
         f.close();
         f.read<std::uint8_t>();
       },
       "not open"},
      {"closed file",
       [&] {
         BinaryFile f;
         f.read<std::int32_t>();
       },
       "not open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only IoError is caught, so any other exception fails the test. A case that throws nothing is
    // recorded and the loop goes on.
    try {
      c.action();
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
  // A short read names the file.
  try {
    BinaryFile f(path, BinaryFile::Mode::read);
    f.read<double>();
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), path);
  }
  // What a partial positioned read can see.
  BinaryFile f(path, BinaryFile::Mode::read);
  char buffer[8];
  // Two of the three bytes lie after offset 1. Unlike read_at, this call returns the shorter count
  // instead of throwing.
  EXPECT_EQ(f.read_some_at(1, buffer, sizeof buffer), 2u);
}

TEST(BinaryFile, WholeFilesAndMoves) {
  TempDir dir;
  const std::string path = dir / "w.bin";
  // Zero, 0xFF and both line-end characters would show up any text translation or early stop.
  const std::string content = bytes({0, 1, 2, 0xFF, '\n', '\r'});
  write_binary_file(path, content);
  EXPECT_EQ(read_binary_file(path), content);
  // Writing nothing must also remove the six bytes already there.
  write_binary_file(path, "");
  EXPECT_EQ(read_binary_file(path), "");
  EXPECT_THROW(read_binary_file(dir / "missing"), IoError);

  BinaryFile a(path, BinaryFile::Mode::create);
  a.write<std::int32_t>(5);
  // The new handle carries on at position 4, after the value written through the old one, which
  // must then report itself closed.
  BinaryFile b = std::move(a);
  EXPECT_FALSE(a.is_open());
  b.write<std::int32_t>(6);
  b.close();
  b.close();  // closing twice does nothing
  EXPECT_EQ(read_file(path), bytes({5, 0, 0, 0, 6, 0, 0, 0}));
}

}  // namespace
}  // namespace vorozo
