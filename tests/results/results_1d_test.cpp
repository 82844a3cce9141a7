/*
 * Checks that a 1D results set has the expected bytes on disk, reads back with the values written,
 * and raises the right kind of error when its files are damaged. Every test starts from the set of
 * write_three_steps, whose values encode quantity, step and node, so a swapped file or a wrong
 * offset shows up as a wrong number. Later tests rename, cut or overwrite the files directly
 * before reading. The malformed inputs are also packed by fuzz_input for the seed check.
 */
#include "results/results_1d.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>

#include "core/error.hpp"
#include "results_support.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::Bytes;
using test::read_file;
using test::TempDir;
using test::write_file;
using ::testing::ElementsAre;

// Two nodes, three steps; step n holds A = 10n + node, H = 20n + node,
// Q = 30n + node, S = 40n + node.
void write_three_steps(const std::string& stem) {
  QUOR_RESULTS_1D r;
  r.init_quor_results_1d(stem, 2);
  // The files have to exist before the first step is stored, since appending does not create a
  // missing one.
  r.create_files_quor_results_1d();
  // N x 3, column-major: node 1 has (1, 2, 3), node 2 has (4, 5, 6).
  const std::vector<float> nodes = {1, 4, 2, 5, 3, 6};
  r.write_nodes_quor_results_1d(nodes);
  for (int n = 1; n <= 3; ++n) {
    for (int node = 1; node <= 2; ++node)
      for (int c = 1; c <= 4; ++c) r.step_values(node, c) = static_cast<float>(10 * c * n + node);
    // The times are 0.1, 1.0 and 1.5; 0.1 has no exact binary form and so shows the rounding to a
    // 4-byte float.
    r.append_time_quor_results_1d(100 + n, n == 1 ? 0.1 : 0.5 * n);
    r.append_step_quor_results_1d();
  }
  EXPECT_EQ(r.step_count, 3);
}

// The fuzz target's input: the lengths of the header, ".RA" and ".RH" as
// 16-bit little-endian numbers, those files, then ".RQ".
std::string fuzz_input(const std::string& head, const std::string& ra = "",
                       const std::string& rh = "", const std::string& rq = "") {
  std::string input;
  for (const std::string* file : {&head, &ra, &rh}) {
    // Low byte first: a 52-byte header gives 52, 0. Lengths above 65535 do not fit. The ".RQ" part
    // gets no length and therefore has to come last.
    input += static_cast<char>(file->size() & 0xff);
    input += static_cast<char>(file->size() >> 8);
  }
  return input + head + ra + rh + rq;
}

TEST(Results1d, WrittenByteForByte) {
  TempDir dir;
  const std::string stem = dir / "river";
  write_three_steps(stem);
  Bytes head;
  head.i32(0, 2);
  const float node_values[] = {1, 2, 3, 4, 5, 6};
  for (int q = 0; q < 6; ++q) head.f32(4 + 4 * q, node_values[q]);
  for (int n = 1; n <= 3; ++n) {
    // After the 4-byte count and 2 x 3 floats each step takes 8 bytes, number then time: step 2
    // starts at 28 + 8 = 36 and has its time at 40.
    head.i32(4 + 24 + 8 * (n - 1), 100 + n);
    head.f32(8 + 24 + 8 * (n - 1), static_cast<float>(n == 1 ? 0.1 : 0.5 * n));
  }
  EXPECT_EQ(head.size(), 52u);
  EXPECT_EQ(read_file(stem + ".HEAD"), head.str());
  const char* files[] = {".RA", ".RH", ".RQ", ".RS"};
  for (int c = 1; c <= 4; ++c) {
    // A value file has no header, and step n starts at 8(n - 1) for two nodes. In ".RQ" (c = 3)
    // the 61 of step 2, node 1 is at byte 8.
    Bytes values;
    for (int n = 1; n <= 3; ++n)
      for (int node = 1; node <= 2; ++node)
        values.f32(8 * (n - 1) + 4 * (node - 1), static_cast<float>(10 * c * n + node));
    EXPECT_EQ(read_file(stem + files[c - 1]), values.str()) << files[c - 1];
  }
}

TEST(Results1d, ReadsStepsBackInTheirArgumentOrder) {
  TempDir dir;
  const std::string stem = dir / "river";
  write_three_steps(stem);
  QUOR_RESULTS_1D r;
  r.read_header_quor_results_1d(stem + "  ");
  EXPECT_EQ(r.stem, stem);
  EXPECT_EQ(r.node_count, 2);
  EXPECT_EQ(r.step_count, 3);
  EXPECT_THAT(r.node_data.values(), ElementsAre(1, 4, 2, 5, 3, 6));
  double time = -1;
  std::vector<double> a(2), q(2), h(2);
  // The arguments run A, Q, H, but the columns were written as A, H, Q.
  r.read_step_quor_results_1d(1, time, a, q, h);
  EXPECT_NEAR(time, 0.100000001490116, 1e-15);
  EXPECT_EQ(time, static_cast<double>(0.1f));
  EXPECT_THAT(a, ElementsAre(11, 12));
  EXPECT_THAT(q, ElementsAre(31, 32));
  EXPECT_THAT(h, ElementsAre(21, 22));
  r.read_step_quor_results_1d(3, time, a, q, h);
  EXPECT_EQ(time, 1.5);
  EXPECT_THAT(a, ElementsAre(31, 32));
  EXPECT_THAT(q, ElementsAre(91, 92));
  EXPECT_THAT(h, ElementsAre(61, 62));

  // Beyond the stored steps: time 0 and zeros, the value files not needed.
  for (const char* ext : {".RA", ".RH", ".RQ"}) std::filesystem::remove(stem + ext);
  r.read_step_quor_results_1d(4, time, a, q, h);
  EXPECT_EQ(time, 0.0);
  EXPECT_THAT(a, ElementsAre(0, 0));
  EXPECT_THAT(q, ElementsAre(0, 0));
  EXPECT_THAT(h, ElementsAre(0, 0));
  EXPECT_THROW(r.read_step_quor_results_1d(0, time, a, q, h), ArgumentError);
  std::vector<double> short_array(1);
  // Array lengths are checked even for a step past the end, where no value file is read.
  EXPECT_THROW(r.read_step_quor_results_1d(4, time, a, short_array, h), ArgumentError);
}

TEST(Results1d, AnInterruptedStepRecordIsNotCounted) {
  TempDir dir;
  const std::string stem = dir / "river";
  write_three_steps(stem);
  const std::string head = read_file(stem + ".HEAD");
  // The count follows from the file's length: (52 - 28) / 8 = 3. With 4 or 7 extra bytes 28 or 31
  // remain, still 3 whole records; with 8 it is 32, so 4.
  for (const std::size_t extra : {4u, 7u}) {
    write_file(stem + ".HEAD", head + std::string(extra, '\x01'));
    QUOR_RESULTS_1D r;
    r.read_header_quor_results_1d(stem);
    EXPECT_EQ(r.step_count, 3) << extra;
  }
  write_file(stem + ".HEAD", head + std::string(8, '\x01'));
  QUOR_RESULTS_1D r;
  r.read_header_quor_results_1d(stem);
  EXPECT_EQ(r.step_count, 4);
}

TEST(Results1d, ReadersAcceptLowerCaseNames) {
  TempDir dir;
  const std::string stem = dir / "river";
  write_three_steps(stem);
  for (const char* ext : {".HEAD", ".RA", ".RH", ".RQ"}) {
    std::string lower = ext;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::filesystem::rename(stem + ext, stem + lower);
  }
  QUOR_RESULTS_1D r;
  r.read_header_quor_results_1d(stem);
  double time = 0;
  std::vector<double> a(2), q(2), h(2);
  r.read_step_quor_results_1d(2, time, a, q, h);
  EXPECT_EQ(time, 1.0);
  EXPECT_THAT(q, ElementsAre(61, 62));
}

TEST(Results1d, MalformedFilesAreRefused) {
  TempDir dir;
  const std::string stem = dir / "river";
  write_three_steps(stem);
  const std::string head = read_file(stem + ".HEAD");
  const std::string ra = read_file(stem + ".RA");
  const std::string rh = read_file(stem + ".RH");
  const std::string rq = read_file(stem + ".RQ");
  // Demands an exception that names the given file: FileContentError if content is true, for data
  // that was read but is impossible, and IoError if it is false, for missing or short files.
  const auto expect_error = [&](const char* name, const std::string& file,
                                const std::function<void()>& action, bool content) {
    SCOPED_TRACE(name);
    try {
      action();
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_TRUE(content);
      EXPECT_EQ(e.file(), file);
    } catch (const IoError& e) {
      EXPECT_FALSE(content);
      EXPECT_EQ(e.file(), file);
    }
  };
  QUOR_RESULTS_1D r;
  const auto read_header = [&] { r.read_header_quor_results_1d(stem); };

  Bytes negative;
  negative.i32(0, -2);
  test::expect_seed("results_1d_fuzz", "negative node count", fuzz_input(negative.str()));
  write_file(stem + ".HEAD", negative.str());
  expect_error("negative node count", stem + ".HEAD", read_header, true);

  Bytes huge;
  // At 12 bytes a node this asks for 24000000000 bytes, beyond any 32-bit size, while the file
  // ends right after the count.
  huge.i32(0, 2000000000);
  test::expect_seed("results_1d_fuzz", "more nodes than the file holds", fuzz_input(huge.str()));
  write_file(stem + ".HEAD", huge.str());
  expect_error("more nodes than the file holds", stem + ".HEAD", read_header, false);

  test::expect_seed("results_1d_fuzz", "no node count", fuzz_input(head.substr(0, 2)));
  write_file(stem + ".HEAD", head.substr(0, 2));
  expect_error("no node count", stem + ".HEAD", read_header, false);

  std::filesystem::remove(stem + ".HEAD");
  expect_error("no header file", stem + ".HEAD", read_header, false);

  write_file(stem + ".HEAD", head);
  // Step 3 takes bytes 16 to 23 of ".RQ", so its second value is cut off. Reading the header still
  // succeeds; only reading the step fails.
  write_file(stem + ".RQ", rq.substr(0, 20));
  test::expect_seed("results_1d_fuzz", "value file shorter than the header says",
                    fuzz_input(head, ra, rh, rq.substr(0, 20)));
  r.read_header_quor_results_1d(stem);
  double time = 0;
  std::vector<double> a(2), q(2), h(2);
  expect_error(
      "value file shorter than the header says", stem + ".RQ",
      [&] { r.read_step_quor_results_1d(3, time, a, q, h); }, false);
  std::filesystem::remove(stem + ".RS");
  QUOR_RESULTS_1D w;
  // init does not create the removed ".RS" again, so the append has to report it.
  w.init_quor_results_1d(stem, 2);
  expect_error(
      "appending to a missing file", stem + ".RS", [&] { w.append_step_quor_results_1d(); }, false);
  EXPECT_THROW(w.init_quor_results_1d(stem, -1), ArgumentError);
}

}  // namespace
}  // namespace vorozo
