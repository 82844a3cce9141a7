// The drainage grid's outputs: node values as gridded array files, and the
// scratch files that let a later run skip the flux computation.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "hydrology/drainage_basin.hpp"

namespace vorozo {

namespace {

// Value k (from 1) of a node's values; ArgumentError naming the operation
// and the node when it holds fewer.
template <class T>
T value_at(std::span<T> values, std::int32_t k, const NODE& node, const char* op) {
  // The test for k < 1 comes first, since a negative k cast to an unsigned size would turn into a
  // huge number. With four values, k = 4 passes and k = 0 or 5 throws.
  if (k < 1 || static_cast<std::size_t>(k) > values.size()) {
    throw ArgumentError(std::string(op) + ": the node of cell (" + std::to_string(node.index_i) +
                        ", " + std::to_string(node.index_j) + ") holds " +
                        std::to_string(values.size()) + " values, value " + std::to_string(k) +
                        " asked for");
  }
  return values[static_cast<std::size_t>(k - 1)];
}

// Only the bare values are handed over, with no node count or cell positions, so the reader must
// know the element type and the order the writer used.
template <class T>
void write_scratch(const std::string& path, std::span<const T> values) {
  BinaryFile file(path, BinaryFile::Mode::create);
  file.write_array(values);
  file.close();
}

// Every node holds real value k (from 1): checked before a reader changes
// any, so that a refused read leaves every node as it was.
void require_values(std::span<NODE_2D_FD* const> nodes, std::int32_t k, const char* op) {
  // The returned value is dropped; the call is made for its throw. A node that holds value k holds
  // the lower ones too, so one pass with the highest number needed is enough.
  for (const NODE_2D_FD* p : nodes) value_at(p->real_values(), k, *p, op);
}

// The first count values of the file, checked against its size before
// anything is read.
template <class T>
std::vector<T> read_scratch(const std::string& path, std::size_t count) {
  BinaryFile file(path, BinaryFile::Mode::read);
  const std::uint64_t needed = static_cast<std::uint64_t>(count) * sizeof(T);
  // Only a file that is too short is refused; a longer one passes and its tail is ignored. For
  // 1000 nodes the flux file needs 2000 doubles, so 16000 bytes.
  if (file.size_at_open() < needed) {
    throw FileContentError(path, 0,
                           std::to_string(file.size_at_open()) + " bytes where " +
                               std::to_string(count) + " values of " + std::to_string(sizeof(T)) +
                               " bytes are needed: a grid of other nodes wrote it");
  }
  std::vector<T> values(count);
  file.read_array(std::span<T>(values));
  return values;
}

}  // namespace

void DRAINAGE_BASIN::node_values_to_real_array_drainage_basin(std::int32_t k,
                                                              QUOR_REAL_2D& array) const {
  static constexpr const char* op = "node_values_to_real_array_drainage_basin";
  array.init_real_2d(get_header_mesh());
  for (std::int32_t m = 1; m <= node_count; ++m) {
    const NODE_2D_FD& p = *node(m);
    // Node values are doubles and the grid holds floats, so about seven significant digits
    // survive. Only cells that have a node are written by this loop.
    array.value(p.index_i, p.index_j) = static_cast<float>(value_at(p.real_values(), k, p, op));
  }
}

void DRAINAGE_BASIN::node_values_to_integer_array_drainage_basin(std::int32_t k,
                                                                 QUOR_INTEGER_2D& array) const {
  static constexpr const char* op = "node_values_to_integer_array_drainage_basin";
  array.init_integer_2d(get_header_mesh());
  for (std::int32_t m = 1; m <= node_count; ++m) {
    const NODE_2D_FD& p = *node(m);
    array.value(p.index_i, p.index_j) = value_at(p.integer_values(), k, p, op);
  }
}

// Saves one array under two names. The extension comes without its dot and may carry trailing
// blanks: "cnv " gives the name for ".cnv", then that name with ".tif" added. The array is filled
// first, so a node lacking value k throws before either file is written.
void DRAINAGE_BASIN::write_real_grid_tif_drainage_basin(std::string_view extension,
                                                        std::int32_t k) const {
  QUOR_REAL_2D array;
  node_values_to_real_array_drainage_basin(k, array);
  const std::string name = file_name("." + std::string(trim_trailing_blanks(extension)));
  array.write_file_array(name);
  array.write_file_array(name + ".tif");
}

void DRAINAGE_BASIN::write_integer_grid_drainage_basin(std::string_view extension,
                                                       std::int32_t k) const {
  QUOR_INTEGER_2D array;
  node_values_to_integer_array_drainage_basin(k, array);
  array.write_file_array(file_name("." + std::string(trim_trailing_blanks(extension))));
}

// Stores the signed shares as two blocks in table order, not as pairs. With three nodes, entries 0
// to 2 hold value 3 and entries 3 to 5 hold value 4; read_flux_scratch_drainage_basin relies on
// this layout.
void DRAINAGE_BASIN::write_flux_scratch_drainage_basin() const {
  static constexpr const char* op = "write_flux_scratch_drainage_basin";
  // A negative node count is taken as zero; cast directly it would become an enormous size.
  const std::size_t n = static_cast<std::size_t>(std::max(node_count, 0));
  std::vector<double> shares(2 * n);
  for (std::size_t m = 0; m < n; ++m) {
    const NODE_2D_FD& p = *nodes[m];
    shares[m] = value_at(p.real_values(), 3, p, op);
    shares[n + m] = value_at(p.real_values(), 4, p, op);
  }
  // The values are gathered before the file is created, so a node with fewer than four values
  // throws while an earlier scratch file is still untouched.
  write_scratch<double>(file_name(".tmp_flux"), shares);
}

// Value 5 is the drained area that route_water_drainage_basin stores in the nodes, so the routing
// must have run before this.
void DRAINAGE_BASIN::write_convergence_scratch_drainage_basin() const {
  static constexpr const char* op = "write_convergence_scratch_drainage_basin";
  const std::size_t n = static_cast<std::size_t>(std::max(node_count, 0));
  std::vector<double> areas(n);
  for (std::size_t m = 0; m < n; ++m)
    areas[m] = value_at(nodes[m]->real_values(), 5, *nodes[m], op);
  write_scratch<double>(file_name(".tmp_cnv"), areas);
}

void DRAINAGE_BASIN::write_basin_scratch_drainage_basin() const {
  static constexpr const char* op = "write_basin_scratch_drainage_basin";
  const std::size_t n = static_cast<std::size_t>(std::max(node_count, 0));
  std::vector<std::int32_t> codes(n);
  for (std::size_t m = 0; m < n; ++m) {
    codes[m] = value_at(nodes[m]->integer_values(), 1, *nodes[m], op);
  }
  write_scratch<std::int32_t>(file_name(".tmp_bvt"), codes);
}

void DRAINAGE_BASIN::read_flux_scratch_drainage_basin() {
  static constexpr const char* op = "read_flux_scratch_drainage_basin";
  logs[0].write_to_file("Read flux", {}, {}, 0, verbose);
  const std::size_t n = static_cast<std::size_t>(std::max(node_count, 0));
  const std::vector<double> shares = read_scratch<double>(file_name(".tmp_flux"), 2 * n);
  require_values({nodes.data(), n}, 4, op);
  for (std::size_t m = 0; m < n; ++m) {
    NODE_2D_FD& p = *nodes[m];
    // Entry m goes to the node at the same place in the table, so the nodes must be numbered as
    // they were when the file was written. The size check says nothing about that order.
    p.checked_value(3, op) = shares[m];
    p.checked_value(4, op) = shares[n + m];
  }
}

void DRAINAGE_BASIN::read_convergence_scratch_drainage_basin() {
  static constexpr const char* op = "read_convergence_scratch_drainage_basin";
  logs[0].write_to_file("Read convergence", {}, {}, 0, verbose);
  const std::size_t n = static_cast<std::size_t>(std::max(node_count, 0));
  const std::vector<double> areas = read_scratch<double>(file_name(".tmp_cnv"), n);
  require_values({nodes.data(), n}, 5, op);
  for (std::size_t m = 0; m < n; ++m) nodes[m]->checked_value(5, op) = areas[m];
}

void DRAINAGE_BASIN::read_basin_scratch_drainage_basin() {
  static constexpr const char* op = "read_basin_scratch_drainage_basin";
  const std::size_t n = static_cast<std::size_t>(std::max(node_count, 0));
  const std::vector<std::int32_t> codes = read_scratch<std::int32_t>(file_name(".tmp_bvt"), n);
  // This pass runs for its throw alone. It must finish before the next loop, which indexes the
  // integer values unchecked and would otherwise stop with some nodes already changed.
  for (std::size_t m = 0; m < n; ++m) value_at(nodes[m]->integer_values(), 1, *nodes[m], op);
  for (std::size_t m = 0; m < n; ++m) nodes[m]->integer_values()[0] = codes[m];
}

}  // namespace vorozo
