#include "model2d/cut_cells_2d_fv.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "arrays/aggregation.hpp"
#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/grid_header.hpp"
#include "core/path.hpp"
#include "geometry/zone.hpp"
#include "model2d/cut_nodes_2d_fv.hpp"
#include "model2d/model_2d_fv.hpp"

namespace vorozo {

namespace {

std::string cut_cell_polygons_name(const MODEL_2D_FV& model) {
  return concat_path(model.input_directory, "cutcell.vec");
}

// The polygons of "cutcell.vec" in the mesh's frame.
std::unique_ptr<ZONES> read_cut_cell_polygons(const MODEL_2D_FV& model, const std::string& name) {
  auto zones = std::make_unique<ZONES>();
  zones->read_zones(name, model.translation.x, model.translation.y);
  return zones;
}

// Each cell's open area under the polygons: the centre and exact measures
// together, holes (a zone's later polygons) taken away.
void fill_open_areas(QUOR_REAL_2D& areas, ZONES& zones) {
  areas.fill_from_zones_real_2d(zones, 0.0, 0.0, std::nullopt, true, true, 1);
}

}  // namespace

std::unique_ptr<QUOR_REAL_2D> copy_cut_cell_array_2d_fv(const QUOR_REAL_2D& array) {
  auto copy = std::make_unique<QUOR_REAL_2D>();
  copy->copy_header_array(array);
  copy->type_code = array.type_code;
  copy->value_size = array.value_size;
  copy->nodata = array.nodata;
  if (array.values.allocated()) {
    copy->values.allocate_uninitialised(array.values.size());
    std::copy(array.values.begin(), array.values.end(), copy->values.begin());
  }
  copy->mask = array.mask;
  return copy;
}

const QUOR_REAL_2D& MODEL_2D_FV::cut_cell_array_2d_fv() {
  if (cut_cell_array == nullptr) read_topography_2d_fv();
  if (cut_cell_array == nullptr) {
    throw IoError(cut_cell_polygons_name(*this),
                  "no such file, and \"Cutcell node\" " + std::to_string(cutcell_node_method) +
                      " names no array of cut cells in its place (1, 2 or 3 do)");
  }
  return *cut_cell_array;
}

std::unique_ptr<QUOR_REAL_2D> MODEL_2D_FV::read_cutcells_2d_fv() {
  auto areas = std::make_unique<QUOR_REAL_2D>();
  areas->init_real_2d(get_header_mesh());
  const std::string name = cut_cell_polygons_name(*this);
  if (file_exists(name)) {
    fill_open_areas(*areas, *read_cut_cell_polygons(*this, name));
  } else if (cut_cell_zones != nullptr) {
    fill_open_areas(*areas, *cut_cell_zones);
  } else {
    // The fill may widen its source: a copy keeps the cut-cell array as the
    // border passes read it.
    const std::unique_ptr<QUOR_REAL_2D> work = copy_cut_cell_array_2d_fv(cut_cell_array_2d_fv());
    FILTER_HEADER total_area;
    total_area.operator_code = aggregate_area;
    areas->fill_array_from_array_real_2D(*work, &total_area);
    // A cell with no free cell in it is open over nothing: the fill's
    // no-value mark would be a negative area in the cells and the file.
    for (float& v : areas->values) {
      if (v == aggregation_no_value) v = 0.0F;
    }
  }
  areas->write_file_array(simulation_stem + "_storageporosity.nap");
  return areas;
}

void MODEL_2D_FV::read_cut_cell_conveyance_2d_fv() {
  const std::string name = cut_cell_polygons_name(*this);
  if (file_exists(name)) {
    update_length_borders_cutcell_from_zones(*read_cut_cell_polygons(*this, name));
  } else if (cut_cell_zones != nullptr) {
    update_length_borders_cutcell_from_zones(*cut_cell_zones);
  } else {
    update_length_borders_cutcell_from_matrix(cut_cell_array_2d_fv());
  }
  if (limit_conveyance_porosity) {
    for (NODE_2D_FV* node : cut_cell_nodes.in_use()) {
      if (node != nullptr) scale_member_lengths_node_2d_fv(*node);
    }
  }
  for (NODE_2D_FV* node : cut_cell_nodes.in_use()) {
    if (node != nullptr) largest_multiple_length_node_2d_fv(*node);
  }
}

void MODEL_2D_FV::read_cut_cell_polygons_2d_fv() {
  // Polygons need no count pass: their length pass finds the borders.
  if (file_exists(cut_cell_polygons_name(*this)) || cut_cell_zones != nullptr) return;
  evaluate_nbr_cutcell_borders_from_matrix(cut_cell_array_2d_fv());
}

}  // namespace vorozo
