/*
 * Writes a one-dimensional model's results as one header file plus four value files, and reads
 * them back step by step. A writer calls init, creates the files, writes the nodes, then appends a
 * time record and a set of values for each step. The nodes must go in before the first time
 * record, because they are written at byte 0 while time records go to the current end of the
 * header. A reader loads the header first: it sets the node and step counts from which the step
 * reader computes its byte offsets.
 */
#include "results/results_1d.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "results/file_names.hpp"

namespace vorozo {

namespace {

// The order must match the columns of step_values, since append_step uses one index for both.
constexpr std::array<std::string_view, 4> kValueFiles = {".RA", ".RH", ".RQ", ".RS"};

// A negative n becomes a huge unsigned number here, so it is rejected as well.
void check_span(std::size_t size, std::int32_t n, const char* what) {
  if (size < static_cast<std::size_t>(n))
    throw ArgumentError(std::string("one-dimensional results: ") + what + " holds " +
                        std::to_string(static_cast<std::int64_t>(size)) + " values for " +
                        std::to_string(n) + " nodes");
}

}  // namespace

std::string QUOR_RESULTS_1D::file_name(std::string_view extension) const {
  return stem + std::string(extension);
}

std::string QUOR_RESULTS_1D::existing_file_name(std::string_view extension) const {
  return results::existing_file_name(stem, extension);
}

// Touches no file; stored steps are counted by read_header, not here.
void QUOR_RESULTS_1D::init_quor_results_1d(std::string_view new_stem, std::int32_t nodes) {
  if (nodes < 0)
    throw ArgumentError("one-dimensional results: " + std::to_string(nodes) + " nodes");
  stem = std::string(trim_trailing_blanks(new_stem));
  node_count = nodes;
  step_count = 0;
  allocate_quor_results_1d();
}

void QUOR_RESULTS_1D::allocate_quor_results_1d() {
  step_values.allocate(node_count, 4);
  node_data.allocate(node_count, 3);
}

void QUOR_RESULTS_1D::create_files_quor_results_1d() {
  BinaryFile(file_name(".HEAD"), BinaryFile::Mode::create).close();
  for (const std::string_view extension : kValueFiles)
    BinaryFile(file_name(extension), BinaryFile::Mode::create).close();
}

void QUOR_RESULTS_1D::write_nodes_quor_results_1d(std::span<const float> node_values) {
  const std::size_t n = static_cast<std::size_t>(node_count);
  // The integer division rejects an array even one value short: with 2 nodes, 5 values give 5 / 3
  // = 1, below 2.
  check_span(node_values.size() / 3, node_count, "the node value array");
  std::vector<unsigned char> bytes(4 + 12 * n);
  binary::store(bytes.data(), node_count);
  // Turns the column-major array into one 12-byte record per node. With 2 nodes, the second value
  // of the second node moves from index 3 to byte 4 + 12 + 4 = 20.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t c = 0; c < 3; ++c)
      binary::store(bytes.data() + 4 + 12 * i + 4 * c, node_values[i + c * n]);
  BinaryFile file(existing_file_name(".HEAD"), BinaryFile::Mode::update);
  file.write_bytes_at(0, bytes.data(), bytes.size());
  file.close();
}

void QUOR_RESULTS_1D::append_time_quor_results_1d(std::int32_t step_number, double time) {
  unsigned char bytes[8];
  binary::store(bytes, step_number);
  binary::store(bytes + 4, static_cast<float>(time));
  BinaryFile file(existing_file_name(".HEAD"), BinaryFile::Mode::update);
  // The record starts where the file ends, so records lie in the order of the calls, whatever
  // step_number says.
  file.write_bytes_at(file.size(), bytes, sizeof bytes);
  file.close();
  ++step_count;
}

// Leaves step_count alone; append_time counts the step. Both must be called once per step, or
// record n of the header and block n of the value files no longer belong together.
void QUOR_RESULTS_1D::append_step_quor_results_1d() {
  const std::size_t n = static_cast<std::size_t>(node_count);
  if (step_values.rows() != node_count || step_values.cols() != 4)
    throw ArgumentError("one-dimensional results: the step values are not " +
                        std::to_string(node_count) + " x 4");
  for (std::size_t c = 0; c < kValueFiles.size(); ++c) {
    BinaryFile file(existing_file_name(kValueFiles[c]), BinaryFile::Mode::update);
    // Columns are contiguous, so column c starts at element c * n: with 3 nodes, ".RQ" (c = 2)
    // takes elements 6 to 8.
    file.write_array_at<float>(file.size(), std::span<const float>(step_values.data() + c * n, n));
    file.close();
  }
}

void QUOR_RESULTS_1D::read_header_quor_results_1d(std::string_view new_stem) {
  stem = std::string(trim_trailing_blanks(new_stem));
  const std::string name = existing_file_name(".HEAD");
  BinaryFile file(name, BinaryFile::Mode::read);
  const std::int64_t size = static_cast<std::int64_t>(file.size());
  const std::int32_t nodes = file.read_at<std::int32_t>(0);
  if (nodes < 0) throw FileContentError(name, 0, std::to_string(nodes) + " nodes");
  // Computed in 64 bits, as 12 times a large node count does not fit in 32. The size test below
  // comes before the allocation, so a corrupt count cannot ask for a huge buffer.
  const std::int64_t node_part = 4 + 12 * static_cast<std::int64_t>(nodes);
  if (node_part > size)
    throw IoError(name, std::to_string(nodes) + " node records need " + std::to_string(node_part) +
                            " bytes; the file holds " + std::to_string(size));
  std::vector<float> records(3 * static_cast<std::size_t>(nodes));
  file.read_array_at<float>(4, records);
  file.close();

  // The count and arrays change only once the node records have been read.
  node_count = nodes;
  allocate_quor_results_1d();
  const std::size_t n = static_cast<std::size_t>(nodes);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t c = 0; c < 3; ++c) node_data.data()[i + c * n] = records[3 * i + c];
  // Only complete step records count: an interrupted write leaves a tail.
  const std::int64_t steps = (size - node_part) / 8;
  // With 2 nodes the node part is 28 bytes, so a 47-byte file gives (47 - 28) / 8 = 2 steps and 3
  // bytes are ignored.
  step_count = static_cast<std::int32_t>(std::min<std::int64_t>(steps, INT32_MAX));
}

void QUOR_RESULTS_1D::read_step_quor_results_1d(std::int32_t n, double& time, std::span<double> a,
                                                std::span<double> q, std::span<double> h) {
  if (n < 1) throw ArgumentError(file_name(".HEAD") + ": step " + std::to_string(n) + " below 1");
  const std::size_t nodes = static_cast<std::size_t>(node_count);
  check_span(a.size(), node_count, "A");
  check_span(q.size(), node_count, "Q");
  check_span(h.size(), node_count, "H");
  // Clearing first gives a step past the end its zeros. Elements beyond node_count in longer spans
  // are not touched.
  time = 0.0;
  std::fill_n(a.begin(), nodes, 0.0);
  std::fill_n(q.begin(), nodes, 0.0);
  std::fill_n(h.begin(), nodes, 0.0);
  if (n > step_count) return;

  // Record n starts at 4 + 12 N + 8 (n - 1) and its time lies 4 bytes further, which sums to 12 N
  // + 8 n: byte 32 for 2 nodes and step 1.
  const std::int64_t time_at = 12 * static_cast<std::int64_t>(node_count) + 8 * n;
  BinaryFile header(existing_file_name(".HEAD"), BinaryFile::Mode::read);
  const float t = header.read_at<float>(static_cast<std::uint64_t>(time_at));
  header.close();

  std::vector<float> values(nodes);
  // Each value file holds 4 N bytes per step, so one offset serves all three reads: 12 for 3 nodes
  // and step 2.
  const std::uint64_t at =
      4 * static_cast<std::uint64_t>(nodes) * static_cast<std::uint64_t>(n - 1);
  const auto read = [&](std::string_view extension, std::span<double> out) {
    BinaryFile file(existing_file_name(extension), BinaryFile::Mode::read);
    file.read_array_at<float>(at, values);
    file.close();
    std::copy(values.begin(), values.end(), out.begin());
  };
  read(".RA", a);
  read(".RH", h);
  read(".RQ", q);
  // Set last, so time stays 0 if reading a value file throws.
  time = t;
}

}  // namespace vorozo
