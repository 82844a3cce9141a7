// What an engineer checks first after a run, outside the results set: the
// water stored on the grid at each stored step, and the largest depth each
// cell reached.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/path.hpp"
#include "core/text_file.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"

namespace vorozo {

void MODEL_2D_FV::write_storage_volume_2d_fv() {
  const std::size_t n_nodes = all_nodes.size();
  double volume = 0.0;
  // Cell by cell over the grid, rows inner: a fixed order, so the same
  // state always gives the same bytes.
  for (std::int32_t i = 1; i <= nx; ++i) {
    for (std::int32_t j = 1; j <= ny; ++j) {
      const std::int32_t n = node_at_ij_2d_fv(i, j);
      if (n < 1 || static_cast<std::size_t>(n) > n_nodes) continue;
      const NODE_2D_FV* node = all_nodes[static_cast<std::size_t>(n - 1)];
      if (node == nullptr || !node->active) continue;
      const std::span<UNKNOWNS_NODE> u = node->unknowns();
      if (u.size() < 2) continue;
      volume += u[1].estimation * (cutcell_in_use ? node->open_area : cell_measure);
    }
  }
  // A run from time 0 starts the file; a NaN time is not 0 and appends.
  const TextFileWriter::Mode mode =
      current_time == 0.0 ? TextFileWriter::Mode::create : TextFileWriter::Mode::append;
  TextFileWriter file(concat_path(input_directory, "storagevolume.txt"), mode);
  file.write_line(ftn::list_record(current_time, volume));
  file.close();
}

void MODEL_2D_FV::write_risk_2d_fv() {
  QUOR_REAL_2D array;
  array.init_real_2d(get_header_mesh());
  const std::size_t cells =
      static_cast<std::size_t>(std::max(nx, 0)) * static_cast<std::size_t>(std::max(ny, 0));
  if (array.values.size() != cells) array.allocate_data_real_2d();
  std::fill(array.values.begin(), array.values.end(), 0.0f);
  for (const NODE_2D_FV* node : computed_nodes.in_use()) {
    const std::span<double> risk = node->risk_values();
    if (risk.empty()) {
      throw ArgumentError("2-D largest depths: cell (" + std::to_string(node->index_i) + ", " +
                          std::to_string(node->index_j) + ") holds no running maximum depth");
    }
    if (node->index_i < 1 || node->index_i > nx || node->index_j < 1 || node->index_j > ny) {
      throw ArgumentError("2-D largest depths: cell (" + std::to_string(node->index_i) + ", " +
                          std::to_string(node->index_j) + ") is outside the grid");
    }
    array.value(node->index_i, node->index_j) = static_cast<float>(risk[0]);
  }
  array.write_file_array(simulation_file_2d_fv(".riskH"));
}

}  // namespace vorozo
