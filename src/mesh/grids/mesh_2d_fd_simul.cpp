// Set-up of a finite-difference grid for a simulation.
#include <string>

#include "core/text.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"

namespace vorozo {

void MESH_2D_FD::init_simul() {
  // The log is open before anything is read, and the nodes wait for the
  // geometry the mask brings.
  open_log_file_mesh();
  impose_model_parameters();
  read_parameters_mesh_2d();
  read_mask_mesh_2d(std::string(trim_blanks(simulation_stem)) + ".nap");
  create_nodes_mesh_2d_fd();
}

}  // namespace vorozo
