// The zone of influence of each cell: the polygon its two borders' cross
// lines close, and the set-up sequence that ends with their file.
#include <string>

#include "core/codes.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/text.hpp"
#include "network1d/mesh_1d_fv.hpp"

namespace vorozo {

namespace {

// Line j of zone i of the set, for cross_line_index k.
VECTOR& cross_line(const ZONES& set, std::int32_t k, std::int32_t reaches) {
  std::int32_t i = 0;
  std::int32_t j = 0;
  index_to_ij(k, reaches, i, j);
  if (i < 1 || i > set.zones.count() || j < 1 || j > set.zones(i)->vectors.count()) {
    throw ArgumentError("build_zones_of_influence_1d_fv: cross line index " + std::to_string(k) +
                        " names no line; the cross lines were made for other borders");
  }
  return *set.zones(i)->vectors(j);
}

// The vertices of the line from its last to its first, or from its second
// to its last, shared with the line.
void append_backwards(VECTOR& polygon, const VECTOR& line) {
  const SEGMENT_PTR* s = line.last();
  for (std::int32_t k = 0; k < line.nb_vertices() && s != nullptr; ++k, s = s->previous) {
    polygon.add_vertex_vector(s->vertex);
  }
}

void append_from_second(VECTOR& polygon, const VECTOR& line) {
  const SEGMENT_PTR* s = line.first();
  for (std::int32_t k = 0; k < line.nb_vertices() && s != nullptr; ++k, s = s->next) {
    if (k > 0) polygon.add_vertex_vector(s->vertex);
  }
}

}  // namespace

void MESH_1D_FV::build_zones_of_influence_1d_fv() {
  if (!right_cross_lines || !left_cross_lines) {
    throw ArgumentError(
        "build_zones_of_influence_1d_fv: no cross lines; check_boundary_conditions_1d_fv makes "
        "them");
  }
  // Checked before anything changes: the set and the indices go together.
  for (std::int32_t k = 1; k <= number_of_nodes; ++k) {
    const NODE_1D_FV* cell = nodes.at(static_cast<std::size_t>(k - 1));
    if (cell == nullptr || cell->upstream_border == nullptr || cell->downstream_border == nullptr) {
      throw ArgumentError("build_zones_of_influence_1d_fv: cell " + std::to_string(k) +
                          " is not made or not linked to its borders");
    }
  }
  auto set = std::make_unique<ZONES>();
  ZONE& zone = set->add_new_zone_zones("zone");
  zone.vectors.reset_list_of_vector();
  for (std::int32_t k = 1; k <= number_of_nodes; ++k) {
    NODE_1D_FV& cell = *nodes[static_cast<std::size_t>(k - 1)];
    cell.influence_index = -9999;
    const std::int32_t u = cell.upstream_border->cross_line_index;
    const std::int32_t d = cell.downstream_border->cross_line_index;
    if (u == -9999 || d == -9999) continue;
    VECTOR& polygon = zone.add_new_vector_zone();
    append_backwards(polygon, cross_line(*right_cross_lines, u, number_of_reaches));
    append_from_second(polygon, cross_line(*left_cross_lines, u, number_of_reaches));
    append_backwards(polygon, cross_line(*left_cross_lines, d, number_of_reaches));
    append_from_second(polygon, cross_line(*right_cross_lines, d, number_of_reaches));
    polygon.close_vector();
    cell.influence_index = zone.vectors.count();
  }
  zones_of_influence = std::move(set);
}

void MESH_1D_FV::update_zones_of_influence_1d_fv(std::int32_t, std::span<const std::string>) {}

void MESH_1D_FV::prepare_zones_of_influence_1d_fv() {
  std::string directory = output_directory;
  make_directory(directory, true);
  open_log_file_mesh();
  impose_model_parameters();
  read_parameters_1d_fv();
  init_lists_mesh_1d_fv();
  mesher_1d_fv();
  check_boundary_conditions_1d_fv();
  find_cross_line_crossings_1d_fv();
  build_zones_of_influence_1d_fv();
  update_zones_of_influence_1d_fv(number_of_topography_files, topography_files);
  zones_of_influence->write_zones(std::string(trim_blanks(simulation_stem)) +
                                  "_zoneof_influence.vec");
}

}  // namespace vorozo
