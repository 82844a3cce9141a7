// The results set of the 1-D cells and its bed-level file.
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"

namespace vorozo {

namespace {

// Cell i (from 0) of the first count, with its three unknowns and depth;
// ArgumentError naming the cell otherwise.
const NODE_1D_FV& result_cell(const MESH_1D_FV& mesh, std::size_t i, const char* operation) {
  // An index past the list and an empty place in it are treated alike. The message counts cells
  // from 1.
  const NODE_1D_FV* p = i < mesh.nodes.size() ? mesh.nodes[i] : nullptr;
  if (p == nullptr) {
    throw ArgumentError(std::string(operation) + ": cell " + std::to_string(i + 1) +
                        " is not made");
  }
  const std::span<double*> s = p->section_values();
  // Three unknowns are required because discharge is the third, at index 2, and the callers
  // dereference the depth pointer without a further test.
  if (p->unknowns().size() < 3 || s.size() < 2 || s[1] == nullptr) {
    throw ArgumentError(std::string(operation) + ": " + p->describe_cell() +
                        " has no unknowns or no depth");
  }
  return *p;
}

// A negative count becomes 0; converted directly it would wrap to a huge unsigned number.
std::size_t cell_count(const MESH_1D_FV& mesh) {
  return mesh.number_of_nodes > 0 ? static_cast<std::size_t>(mesh.number_of_nodes) : 0;
}

}  // namespace

// Must run before steps are written, as it sets up the results set for the present number of
// cells. All cells are checked first, so one that is not made stops the call before a file is
// created.
void MESH_1D_FV::create_result_files_1d_fv() {
  constexpr const char* kOperation = "create_result_files_1d_fv";
  const std::size_t n = cell_count(*this);
  for (std::size_t i = 0; i < n; ++i) (void)result_cell(*this, i, kOperation);
  std::string stem = output_directory;
  // An empty directory gives plain "network1" without a leading slash; "out" gives "out/network1".
  if (!stem.empty() && !stem.ends_with('/')) stem += '/';
  stem += "network1";
  results_1d.init_quor_results_1d(stem, static_cast<std::int32_t>(n));
  results_1d.create_files_quor_results_1d();
  std::vector<float> positions(3 * n);  // column-major n x 3
  std::string bed(4 * n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    const NODE_1D_FV& cell = *nodes[i];
    // All x come first, then all y, then all z: with 4 cells, the y of the second cell (i = 1) is
    // at 4 + 1 = 5.
    positions[i] = static_cast<float>(cell.position.x);
    positions[n + i] = static_cast<float>(cell.position.y);
    positions[2 * n + i] = static_cast<float>(cell.position.z);
    const float b = static_cast<float>(cell.unknowns()[0].previous_value);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &b, sizeof bits);
    // Shifting puts the lowest byte first whatever the machine's byte order: 1.0, with bits
    // 3f800000, is stored as 00 00 80 3f.
    for (std::size_t k = 0; k < 4; ++k)
      bed[4 * i + k] = static_cast<char>((bits >> (8 * k)) & 0xff);
  }
  results_1d.write_nodes_quor_results_1d(positions);
  write_binary_file(stem + ".RB", bed);
}

// The cell count and every cell are checked before the time is appended, so a refused call does
// not leave a time without its values.
void MESH_1D_FV::write_results_step_1d_fv() {
  constexpr const char* kOperation = "write_results_step_1d_fv";
  const std::size_t n = cell_count(*this);
  if (static_cast<std::int64_t>(n) != results_1d.node_count) {
    throw ArgumentError(std::string(kOperation) + ": " + std::to_string(n) +
                        " cells for a results set of " + std::to_string(results_1d.node_count));
  }
  for (std::size_t i = 0; i < n; ++i) (void)result_cell(*this, i, kOperation);
  results_1d.append_time_quor_results_1d(iteration, current_time);
  for (std::size_t i = 0; i < n; ++i) {
    const NODE_1D_FV& cell = *nodes[i];
    const std::span<double> source = cell.source();
    // The first source term times the cell length gives the amount for the whole cell: 0.2 over a
    // length of 50 is stored as 10. A cell without source terms counts as 0.
    const double s = source.empty() ? 0.0 : source[0] * cell.length;
    const auto row = static_cast<std::int32_t>(i + 1);
    // The columns are area, depth, discharge and source, so depth stands between two unknowns that
    // are neighbours in the cell.
    results_1d.step_values(row, 1) = static_cast<float>(cell.unknowns()[1].previous_value);
    results_1d.step_values(row, 2) = static_cast<float>(*cell.section_values()[1]);
    results_1d.step_values(row, 3) = static_cast<float>(cell.unknowns()[2].previous_value);
    results_1d.step_values(row, 4) = static_cast<float>(s);
  }
  results_1d.append_step_quor_results_1d();
}

// Puts a stored step back into the cells. The values were narrowed to float when written, so they
// match the original state only to single precision.
void MESH_1D_FV::read_results_1d_fv(std::int32_t step) {
  constexpr const char* kOperation = "read_results_1d_fv";
  const std::size_t n = cell_count(*this);
  // A step the set does not hold would give every cell zeros: refused.
  if (step < 1 || step > results_1d.step_count) {
    throw ArgumentError(std::string(kOperation) + ": step " + std::to_string(step) +
                        " outside the stored steps 1 to " + std::to_string(results_1d.step_count));
  }
  if (static_cast<std::int64_t>(n) != results_1d.node_count) {
    throw ArgumentError(std::string(kOperation) + ": " + std::to_string(n) +
                        " cells for a results set of " + std::to_string(results_1d.node_count));
  }
  for (std::size_t i = 0; i < n; ++i) (void)result_cell(*this, i, kOperation);
  std::vector<double> area(n), discharge(n), depth(n);
  double time = 0.0;
  results_1d.read_step_quor_results_1d(step, time, area, discharge, depth);
  for (std::size_t i = 0; i < n; ++i) {
    NODE_1D_FV& cell = *nodes[i];
    const std::span<UNKNOWNS_NODE> u = cell.unknowns();
    // Both the previous value and the estimate are set, so that the two agree after the read. The
    // bed level, u[0], is not changed.
    u[1].previous_value = u[1].estimation = area[i];
    u[2].previous_value = u[2].estimation = discharge[i];
    // The section values are computed again from the restored unknowns; the depth read from the
    // file is not copied into the cell.
    cell.compute_section_node_1d_fv(kLevelCurrent);
  }
}

}  // namespace vorozo
