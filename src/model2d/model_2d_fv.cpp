#include "model2d/model_2d_fv.hpp"

#include <initializer_list>
#include <vector>

#include "mesh/internal_helpers.hpp"
#include "mesh/nodes.hpp"
#include "model2d/scheme_work_2d_fv.hpp"

namespace vorozo {

namespace {

using detail::empty_list;

}  // namespace

MODEL_2D_FV::MODEL_2D_FV() {
  catalogue_defaults_2d_fv();
  // A cell's source terms 1 and 4 come from the zones, 2 and 3 from the
  // bed, 5 is friction; nothing writes a sixth and no step reads term 4,
  // so the row the steps stream holds terms 1, 2, 3 and 5 (friction at
  // kFrictionSource).
  node_sources_written = 5;
  node_source_apart = 3;
}

MODEL_2D_FV::~MODEL_2D_FV() {
  release_model_2d_fv();
}

void MODEL_2D_FV::update_from_parameters(DYNAMIC_LIST_OF_GROUP* /*parameter_set*/,
                                         std::int32_t* result) {
  if (result != nullptr) *result = 0;
}

INFILTRATION_ZONE* MODEL_2D_FV::get_infiltration_zone(std::int32_t i) {
  if (!infiltration_zones || i < 1) return nullptr;
  const auto held = static_cast<std::int32_t>(infiltration_zones->zones.size());
  if (i > held || i > infiltration_zones->nb_zones) return nullptr;
  return &infiltration_zones->zones[static_cast<std::size_t>(i - 1)];
}

void MODEL_2D_FV::link_infiltration_zone_value(std::string_view name, double& value) {
  if (infiltration_zones) infiltration_zones->link_infiltration_zone_value(name, value);
}

void MODEL_2D_FV::set_infiltration_zone_series(std::string_view name, const TABULAR_VALUES& table) {
  if (infiltration_zones) infiltration_zones->set_infiltration_zone_series(name, table);
}

void MODEL_2D_FV::forget_listed_records(bool nodes) {
  if (nodes) empty_list(strong_condition_nodes);
  // Every border goes with the nodes too.
  file_condition_borders.clear();
  convergence_borders.reset();
  for (PointerList<BORDER_FV_2D>* list : std::initializer_list<PointerList<BORDER_FV_2D>*>{
           &average_borders, &test_borders_a, &test_borders_b, &border_list_a, &border_list_b}) {
    empty_list(*list);
  }
}

void MODEL_2D_FV::create_nodes_2d_fv() {
  // The nodes made again free the values the zones' cells point into.
  forget_listed_records(true);
  if (infiltration_zones) {
    for (INFILTRATION_ZONE& zone : infiltration_zones->zones)
      zone.allocate_infiltration_zone_cells(0);
  }
  if (exfiltration_zones) {
    for (EXFILTRATION_ZONE& zone : exfiltration_zones->zones)
      zone.allocate_exfiltration_zone_cells(0);
  }
  MESH_2D_FV::create_nodes_2d_fv();
  const double full = cell_measure;
  for (NODE_2D_FV* node : all_nodes) node->open_area = full;
}

void MODEL_2D_FV::create_border_objects_2d_fv() {
  forget_listed_records(false);
  MESH_2D_FV::create_border_objects_2d_fv();
}

void MODEL_2D_FV::release_model_2d_fv() {
  forget_listed_records(true);
  // The zones point into the nodes' values: they go first.
  infiltration_zones.reset();
  exfiltration_zones.reset();
  release_mesh_2d_fv();
}

}  // namespace vorozo
