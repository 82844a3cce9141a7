// Per-segment model files: a count n, then n records of three integers
// (zone, vector and segment of the skeleton) and one real, each record on a
// line of its own, values separated by blanks or commas.
#include <array>
#include <span>
#include <string>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"

namespace vorozo {

namespace {

constexpr std::size_t kExtensionLength = 10;

// One record's read; its errors name the record.
template <class... T>
bool read_record(ftn::ListReader& file, std::int64_t record, T&... items) {
  try {
    return file.read(items...);
  } catch (const FileContentError& e) {
    // The reader's message without its place, which the new one gives.
    throw FileContentError(file.source(), e.line(),
                           "record " + std::to_string(record) + ": " + e.reason());
  }
}

}  // namespace

SegmentValues read_segment_values_file(const std::string& path) {
  ftn::ListReader file = ftn::ListReader::from_file(path);
  std::int32_t n = 0;
  if (!read_record(file, 1, n)) {
    throw FileContentError(file.source(), file.line_number(),
                           "record 1: the file ends before its row count");
  }
  SegmentValues rows;
  if (n < 1) return rows;
  // Each record takes a line: a count the rest of the file cannot hold is
  // refused before anything is made.
  if (n > static_cast<std::int64_t>(file.characters_left() / 2) + 1) {
    throw FileContentError(
        file.source(), file.line_number(),
        "record 1: announces " + std::to_string(n) + " rows, more than the file holds");
  }
  rows.positions.resize(static_cast<std::size_t>(n));
  rows.values.resize(static_cast<std::size_t>(n));
  for (std::int32_t r = 1; r <= n; ++r) {
    std::array<std::int32_t, 3>& at = rows.positions[static_cast<std::size_t>(r - 1)];
    if (!read_record(file, std::int64_t{r} + 1, at[0], at[1], at[2],
                     rows.values[static_cast<std::size_t>(r - 1)])) {
      throw FileContentError(file.source(), file.line_number(),
                             "record " + std::to_string(r + 1) + ": the file ends before row " +
                                 std::to_string(r) + " of " + std::to_string(n));
    }
  }
  return rows;
}

void write_segment_values_file(const std::string& path, const SegmentValues& rows) {
  if (rows.positions.size() != rows.values.size()) {
    throw ArgumentError("write_segment_values_file: " + std::to_string(rows.positions.size()) +
                        " positions for " + std::to_string(rows.values.size()) + " values");
  }
  std::string text = ftn::list_record(static_cast<std::int32_t>(rows.values.size())) + "\n";
  for (std::size_t r = 0; r < rows.values.size(); ++r) {
    const std::array<std::int32_t, 3>& at = rows.positions[r];
    text += ftn::list_record(at[0], at[1], at[2], rows.values[r]) + "\n";
  }
  write_text_file(path, text);
}

void MESH_1D_FV::write_initial_conditions_1d_fv() const {
  constexpr const char* kOperation = "write_initial_conditions_1d_fv";
  const std::size_t n = number_of_nodes > 0 ? static_cast<std::size_t>(number_of_nodes) : 0;
  std::array<SegmentValues, 4> files;  // area, depth, level, discharge
  for (SegmentValues& f : files) {
    f.positions.resize(n);
    f.values.resize(n);
  }
  // Every cell is checked before a file is touched: a bad cell leaves the
  // files of an earlier save as they were.
  for (std::size_t i = 0; i < n; ++i) {
    const NODE_1D_FV* p = i < nodes.size() ? nodes[i] : nullptr;
    if (p == nullptr) {
      throw ArgumentError(std::string(kOperation) + ": cell " + std::to_string(i + 1) +
                          " is not made");
    }
    const NODE_1D_FV& cell = *p;
    const std::span<UNKNOWNS_NODE> u = cell.unknowns();
    const std::span<double*> s = cell.section_values();
    if (u.size() < 3 || s.size() < 2 || s[1] == nullptr) {
      throw ArgumentError(std::string(kOperation) + ": " + cell.describe_cell() +
                          " has no unknowns or no depth");
    }
    const double bed = u[0].previous_value;
    const double depth = *s[1];
    const double value[4] = {u[1].previous_value, depth, depth + bed, u[2].previous_value};
    for (std::size_t f = 0; f < files.size(); ++f) {
      files[f].positions[i] = {cell.index_i, cell.index_j, cell.index_k};
      files[f].values[i] = value[f];
    }
  }
  constexpr const char* kExtensions[4] = {".aini", ".hini", ".zini", ".qini"};
  for (std::size_t f = 0; f < files.size(); ++f)
    write_segment_values_file(output_stem + kExtensions[f], files[f]);
}

SegmentValues MESH_1D_FV::open_model_file_1d_fv(std::string_view extension) const {
  const std::string_view ext = trim_trailing_blanks(extension);
  if (ext.size() > kExtensionLength) {
    throw ArgumentError("open_model_file_1d_fv: the extension \"" + std::string(ext) +
                        "\" is longer than 10 characters");
  }
  return read_segment_values_file(std::string(trim_trailing_blanks(simulation_stem)) +
                                  std::string(ext));
}

}  // namespace vorozo
