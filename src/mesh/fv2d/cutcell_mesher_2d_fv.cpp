// The mesher of the 2-D finite-volume mesh: one node per active cell,
// numbered so that interior cells come first and edge cells last, with cut
// cells between them; their open areas and lists; the border steps; and
// the mask file of the simulation.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {

namespace {

// How the cut test takes the remainder of an open area by the cell area.
enum class Remainder { single, double_precision };

bool is_cut(float area, double cell_measure, Remainder precision) {
  if (area == cutcell_no_value) return false;
  if (precision == Remainder::single) {
    return std::fmod(area, static_cast<float>(cell_measure)) != 0.0F;
  }
  return std::fmod(static_cast<double>(area), cell_measure) != 0.0;
}

// The mask and border codes hold active_cell_count active cells.
void check_grid(MESH_2D_FV& mesh, const char* operation) {
  if (!mesh.active_view_2d.associated() || !mesh.border_view_2d.associated()) {
    throw ArgumentError(std::string(operation) + ": the mesh has no mask or border codes");
  }
  std::int32_t active = 0;
  for (std::int32_t i = 1; i <= mesh.nx; ++i) {
    for (std::int32_t j = 1; j <= mesh.ny; ++j) active += mesh.active_view_2d(i, j) != 0 ? 1 : 0;
  }
  if (active != mesh.active_cell_count) {
    throw ArgumentError(std::string(operation) + ": the mask holds " + std::to_string(active) +
                        " active cells, the mesh counts " + std::to_string(mesh.active_cell_count));
  }
}

// The open areas: one value per cell of the grid.
void check_areas(const MESH_2D_FV& mesh, const QUOR_REAL_2D* areas, const char* operation) {
  if (areas == nullptr ||
      (areas->nbx != mesh.nx || areas->nby != mesh.ny || !areas->values.allocated() ||
       areas->values.size() < areas->cell_count())) {
    throw ArgumentError(std::string(operation) + ": the open areas are not one value per cell of " +
                        std::to_string(mesh.nx) + " x " + std::to_string(mesh.ny));
  }
}

// Step common to every numbered cell: number, cell, centre, negative mark.
void place_node(MESH_2D_FV& mesh, NODE_2D_FV& node, std::int32_t k, std::int32_t i,
                std::int32_t j) {
  node.position_number = k;
  mesh.node_numbers.set_node_at_ij_nodes_mb_2d(i, j, k);
  node.index_i = i;
  node.index_j = j;
  node.set_position_of_cell();
  if (mesh.active_view_2d(i, j) < 0) node.mask_negative = true;
}

NODE_2D_FV& node_number(MESH_2D_FV& mesh, std::int32_t k) {
  return *mesh.all_nodes[static_cast<std::size_t>(k - 1)];
}

// Numbering without cut cells: interior cells up from 1, edge cells down
// from the active cell count.
void number_plain(MESH_2D_FV& mesh) {
  std::int32_t up = 0;
  std::int32_t down = mesh.active_cell_count + 1;
  for (std::int32_t i = 1; i <= mesh.nx; ++i) {
    for (std::int32_t j = 1; j <= mesh.ny; ++j) {
      if (mesh.active_view_2d(i, j) == 0) continue;
      const std::int32_t k = mesh.border_view_2d(i, j) == 0 ? ++up : --down;
      place_node(mesh, node_number(mesh, k), k, i, j);
    }
  }
  mesh.interior_cell_count = up;
  mesh.nb_inner_cut_cells = 0;
  mesh.nb_cut_cells = 0;
}

// Numbering with cut cells: interior plain cells, interior cut cells, edge
// cut cells, edge plain cells.
void number_with_cut_cells(MESH_2D_FV& mesh, const QUOR_REAL_2D& areas, Remainder precision) {
  const auto cut = [&](std::int32_t i, std::int32_t j) {
    return is_cut(areas.value(i, j), mesh.cell_measure, precision);
  };
  std::int32_t total_cut = 0;
  std::int32_t interior_plain = 0;
  for (std::int32_t i = 1; i <= mesh.nx; ++i) {
    for (std::int32_t j = 1; j <= mesh.ny; ++j) {
      if (mesh.active_view_2d(i, j) == 0) continue;
      if (cut(i, j)) {
        ++total_cut;
      } else if (mesh.border_view_2d(i, j) == 0) {
        ++interior_plain;
      }
    }
  }

  const double threshold = mesh.minimum_porosity * mesh.cell_measure;
  std::int32_t up = 0;
  std::int32_t down = mesh.active_cell_count + 1;
  std::int32_t interior_cut = 0;
  std::int32_t edge_cut = 0;
  for (std::int32_t i = 1; i <= mesh.nx; ++i) {
    for (std::int32_t j = 1; j <= mesh.ny; ++j) {
      if (mesh.active_view_2d(i, j) == 0) continue;
      const bool interior = mesh.border_view_2d(i, j) == 0;
      const bool is_cut_cell = cut(i, j);
      const double value = areas.value(i, j);
      std::int32_t k = 0;
      if (!is_cut_cell) {
        k = interior ? ++up : --down;
      } else if (interior) {
        k = interior_plain + ++interior_cut;
      } else {
        k = interior_plain + total_cut - edge_cut++;
      }
      NODE_2D_FV& node = node_number(mesh, k);
      node.open_area = is_cut_cell ? value : std::max(value, 0.0);
      if (node.open_area == 0.0) node.active = false;
      node.cut_cell = is_cut_cell;
      if (is_cut_cell) {
        if (node.open_area >= threshold) {
          mesh.cut_cell_nodes.add_node_to_list_2d_fv(&node);
        } else {
          node.active = false;
          // The supplied-area entry lists every small cell for merging.
          const bool listed = precision == Remainder::double_precision || node.open_area > 0.0;
          if (mesh.cutcell_merge != 0 && listed) {
            mesh.small_cut_cell_nodes.add_node_to_list_2d_fv(&node);
          }
        }
      }
      place_node(mesh, node, k, i, j);
    }
  }
  mesh.nb_inner_cut_cells = interior_cut;
  mesh.interior_cell_count = up + interior_cut;
  mesh.nb_cut_cells = total_cut;
  if (interior_cut + edge_cut != total_cut) {
    console().write_line("Non coherence dans l identification des cutcell du mesher_2D_FV");
  }
}

// The mask file: one block, the grid, the mask codes top row first, each
// one digit ("*" when it does not fit) and a TAB, and no outline.
void write_mask_file(MESH_2D_FV& mesh) {
  const std::string name = std::string(trim_blanks(mesh.simulation_stem)) + ".mnap";
  TextFileWriter out{name};
  out.write_line(ftn::list_record(std::int32_t{1}));
  out.write_line(ftn::list_record(mesh.dx, mesh.dy));
  out.write_line(ftn::list_record(mesh.origin.x, mesh.origin.x + mesh.nx * mesh.dx));
  out.write_line(ftn::list_record(mesh.origin.y, mesh.origin.y + mesh.ny * mesh.dy));
  out.write_line(ftn::list_record(mesh.nx, mesh.ny));
  for (std::int32_t j = mesh.ny; j >= 1; --j) {
    std::string& text = out.buffer();
    for (std::int32_t i = 1; i <= mesh.nx; ++i) {
      ftn::append_integer(text, mesh.active_view_2d(i, j), 1);
      text += '\t';
    }
    text += '\n';
    out.flush_if_large();
  }
  out.write_line(ftn::list_record(std::int32_t{0}));
  out.close();
}

}  // namespace

namespace {

// Steps 1 to 8 of both entries: the log line, the nodes, their numbers;
// areas comes from read_areas with cut cells.
template <class ReadAreas>
void number_cells(MESH_2D_FV& mesh, ReadAreas read_areas, Remainder precision,
                  const char* operation) {
  check_grid(mesh, operation);
  mesh.logs[0].write_to_file("Mesher", {}, {}, 1, mesh.verbose);
  mesh.create_nodes_2d_fv();
  if (!mesh.cutcell_in_use) {
    number_plain(mesh);
    return;
  }
  const QUOR_REAL_2D* areas = read_areas();
  check_areas(mesh, areas, operation);
  number_with_cut_cells(mesh, *areas, precision);
}

}  // namespace

void MESH_2D_FV::mesher_2D_FV() {
  if (node_numbers.nb_blocks < 1) init_node_numbers_mesh_2d(node_numbers);
  std::unique_ptr<QUOR_REAL_2D> areas;
  number_cells(
      *this,
      [&] {
        areas = read_cutcells_2d_fv();
        return areas.get();
      },
      Remainder::single, "mesher_2D_FV");
  count_borders_2d_fv();
  nb_cut_borders = 0;
  if (cutcell_in_use) read_cut_cell_polygons_2d_fv();
  create_border_objects_2d_fv();
  create_borders_2d_fv();
  if (cutcell_in_use) {
    // Boundary borders: a length of their own, scaled.
    for (std::int32_t k = nb_inner_borders + 1; k <= border_count; ++k) {
      BORDER_FV_2D& border = *borders[static_cast<std::size_t>(k - 1)];
      const double before = border.open_length() != nullptr ? *border.open_length() : 0.0;
      border.set_own_open_length(impervious_treatment * before);
    }
    read_cut_cell_conveyance_2d_fv();
    if (model_kind == 6 || model_kind == 20) complete_cutcell_borders_2d_fv();
  }
  write_mask_file(*this);
}

void MESH_2D_FV::mesher_2D_FV_nomnap(const QUOR_REAL_2D& open_areas) {
  if (node_numbers.nb_blocks < 1) init_node_numbers_mesh_2d(node_numbers);
  number_cells(
      *this, [&] { return &open_areas; }, Remainder::double_precision, "mesher_2D_FV_nomnap");
  count_borders_2d_fv();
  nb_cut_borders = 0;
}

}  // namespace vorozo
