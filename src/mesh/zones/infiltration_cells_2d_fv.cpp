// The infiltration cells file of the cut-cell mesh (stem.infc): per cell
// the factor by which roofs draining into it raise the rain it collects,
// and the check that open and roof areas still make up the mesh's cells.
#include <algorithm>
#include <cmath>
#include <string>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "geometry/zone.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {

namespace {

std::string infiltration_cells_name(const MESH_2D_FV& mesh) {
  return std::string(trim_blanks(mesh.simulation_stem)) + ".infc";
}

}  // namespace

void MESH_2D_FV::write_infiltration_cells_infc() {
  // The grid's geometry and translation, nothing else.
  const HEADER_QUOR_ARRAY header = get_header_mesh();
  QUOR_REAL_2D factors;
  factors.init_real_2d(header);
  for (std::int32_t i = 1; i <= nx; ++i) {
    for (std::int32_t j = 1; j <= ny; ++j) {
      const std::int32_t m = node_at_ij_2d_fv(i, j);
      float value = 0.0F;
      if (m >= 1 && m <= static_cast<std::int32_t>(all_nodes.size())) {
        const NODE_2D_FV& node = *all_nodes[static_cast<std::size_t>(m - 1)];
        // Nodes made before the mesh had its cell measure have open areas
        // of 0: the whole cell is open then.
        const double open = node.open_area != 0.0 ? node.open_area : cell_measure;
        if (node.active) value = static_cast<float>(node.roof_area() / open) + 1.0F;
      }
      factors.value(i, j) = value;
    }
  }
  factors.write_file_array(infiltration_cells_name(*this));
}

void MESH_2D_FV::check_infiltration_cells_infc() {
  // Both files are read as the check's inputs; a bad one is the reader's
  // error.
  QUOR_REAL_2D factors;
  factors.read_file_array(infiltration_cells_name(*this));
  ZONES buildings;
  buildings.read_zones(concat_path(input_directory, "cutcell.vec"), translation.x, translation.y);

  const float total = static_cast<float>(active_cell_count) * static_cast<float>(cell_measure);
  float open = 0.0F;
  float roofs = 0.0F;
  const auto n = std::min<std::size_t>(static_cast<std::size_t>(std::max(active_cell_count, 0)),
                                       all_nodes.size());
  for (std::size_t k = 0; k < n; ++k) {
    open += static_cast<float>(all_nodes[k]->open_area);
    roofs += static_cast<float>(all_nodes[k]->roof_area());
  }
  // No nodes: 0 / 0, no message.
  if (std::fabs((open + roofs - total) / total) > 0.001F) {
    console().write_line("erreur en termes de conservation de surface superieur à 0.1%");
  }
}

}  // namespace vorozo
