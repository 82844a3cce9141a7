// Results of a finite-difference grid: one block covering the grid, values
// stored on the active nodes in the compressed-column layout.
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"
#include "results/result_block.hpp"
#include "results/results_set.hpp"

namespace vorozo {

// Must run before the first write_results_step_mesh_2d_fd: the node layout built here supplies the
// value lists and the index arrays which that method reads at each step.
void MESH_2D_FD::init_results_mesh_2d_fd() {
  const std::string stem(trim_trailing_blanks(simulation_stem));
  results.init_quor_results(stem, 1);
  results.allocate_blocks_quor_results(1000, 1000);
  QUOR_RESULT_BLOCK& block = results.block(1);
  block.set_geometry_quor_result_block(nx, ny, static_cast<float>(dx), static_cast<float>(dy),
                                       static_cast<float>(origin.x), static_cast<float>(origin.y));
  results.write_header_quor_results();
  results.create_result_files_quor_results();

  // Starts from a fresh layout, so nothing of an earlier set-up stays in the lists. The count
  // returned by the build becomes the block's number of values.
  node_layout = CSC_LIST_2D_FD();
  node_layout.init_csc_list_2d_fd(ny, *this);
  block.nb_values = node_layout.build_csc_list_2d_fd();

  QUOR_REAL_2D topography;
  // The sizes go in first, because the allocation below takes no arguments of its own.
  topography.set_header_values_array(type_code_real_2d, nx, ny, dx, dy, origin.x, origin.y, 0.0,
                                     0.0);
  topography.allocate_data_real_2d();
  topography.filename = stem + ".topini";
  topography.write_data_real_2d();
  topography.write_header_array();
}

void MESH_2D_FD::write_results_step_mesh_2d_fd() {
  static constexpr const char* op = "write_results_step_mesh_2d_fd";
  // Every value number checked before anything is written.
  for (const DYNAMIC_LIST_OF_NODES_2D_FD& row : node_layout.lists) {
    for (NODE_2D_FD* p : row.in_use()) {
      for (const std::int32_t v : {depth_value, discharge_x_value, discharge_y_value}) {
        p->checked_value(v, op);
      }
    }
  }
  // Returns a copy of the gathered values. Each gather goes through the same node_layout.values,
  // and the block needs depth and both discharges side by side, so a reference would show the last
  // quantity three times.
  const auto gathered = [&](std::int32_t v) {
    node_layout.gather_values_csc_list_2d_fd(v);
    return node_layout.values;
  };
  const std::vector<double> depth = gathered(depth_value);
  const std::vector<double> qx = gathered(discharge_x_value);
  const std::vector<double> qy = gathered(discharge_y_value);
  // The step record with iteration and time goes out ahead of the block's values.
  results.step_record.write_quor_one_result(iteration, current_time);
  results.block(1).write_step_quor_result_block(node_layout.row_index, node_layout.column_start,
                                                depth, qx, qy);
}

}  // namespace vorozo
