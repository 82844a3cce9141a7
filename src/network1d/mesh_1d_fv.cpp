/*
 * Sizes and releases the storage of the 1-D mesh: the tables of cells and borders, the value
 * arrays with one row per entry, and the lists and links that point at them. The start methods
 * release what was held and lay out empty tables, which the make templates fill afterwards.
 * Starting the cells releases the borders too, so cells have to be started before borders. Links
 * to cells and borders are emptied before the records themselves are destroyed.
 */
#include "network1d/mesh_1d_fv.hpp"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "core/error.hpp"
#include "mesh/internal_helpers.hpp"

namespace vorozo {

namespace {

using detail::empty_list;

}  // namespace

MESH_1D_FV::MESH_1D_FV() {
  // These counts are read when the arrays are created, so a change made later does not widen
  // border rows that already exist.
  unknown_count = 3;
  node_value_count = 2;
  node_array_size_a = 3;
  node_array_size_b = 3;
  border_unknown_count = 1;
  border_flux_count = 5;
  border_extra_count = 3;
}

MESH_1D_FV::~MESH_1D_FV() = default;

void MESH_1D_FV::update_from_parameters(DYNAMIC_LIST_OF_GROUP* /*parameter_set*/,
                                        std::int32_t* /*result*/) {}

FV_BORDER_WIDTHS MESH_1D_FV::border_widths_1d_fv() const {
  FV_BORDER_WIDTHS w;
  w.unknowns = array_width(unknown_count);
  w.extra_unknowns = array_width(number_of_section_values);
  w.fluxes = array_width(border_flux_count);
  w.coefficients = array_width(border_unknown_count);
  w.bc_values = array_width(border_extra_count);
  // Two side values per unknown, so 3 unknowns give 6 places. The reconstruction setting must
  // therefore be final before start_borders_1d_fv.
  w.states = reconstruction == 2 ? 2 * w.unknowns : 0;
  return w;
}

// ---- Making ----------------------------------------------------------------------------

void MESH_1D_FV::start_nodes_1d_fv(std::int32_t n) {
  release_nodes_1d_fv();
  // A negative n gives empty tables and arrays instead of a huge size after the cast below.
  const std::int32_t rows = std::max(n, 0);
  node_values.create(rows, *this);
  section_links.create(rows, array_width(number_of_section_values));
  section_reals.create(rows, array_width(number_of_section_values));
  // A null entry is what claim_numbers takes as a number still free to be made.
  nodes.assign(static_cast<std::size_t>(rows), nullptr);
}

void MESH_1D_FV::start_borders_1d_fv(std::int32_t n) {
  release_borders_1d_fv();
  const std::int32_t rows = std::max(n, 0);
  border_values.create(rows, border_widths_1d_fv());
  // Row k - 1 belongs to border k in all three arrays, so they start with the same number of rows.
  bc_coefficient_values.create(rows, array_width(number_of_bc_coefficients));
  convective_area_values.create(rows, 1);
  borders.assign(static_cast<std::size_t>(rows), nullptr);
}

TABULAR_VALUES& MESH_1D_FV::new_section_table_1d_fv() {
  return section_tables_.add();
}

void MESH_1D_FV::sync_section_rows() {
  // Only section_links is tested, so section_reals must have the same number of rows on entry.
  // With 10 cell rows and 8 section rows, two passes add two rows to each.
  while (section_links.rows() < node_values.rows()) {
    section_links.add_row();
    section_reals.add_row();
  }
}

// ---- Release ---------------------------------------------------------------------------

void MESH_1D_FV::empty_border_references() {
  for (NODE_1D_FV* node : nodes) {
    if (node == nullptr) continue;
    node->upstream_border = nullptr;
    node->downstream_border = nullptr;
  }
  // The lists are of different classes, so the element type is spelled out as their common base
  // for the loop to accept them.
  for (PointerList<BORDER_FV_1D>* list : std::initializer_list<PointerList<BORDER_FV_1D>*>{
           &computed_borders, &front_borders, &candidate_borders, &wetted_neighbour_borders,
           &replaced_borders, &upstream_bc_borders, &averaged_borders}) {
    empty_list(*list);
  }
  // Junctions and reaches stay (the mesher may make them first); their
  // links to borders are emptied.
  for (JUNCTION_1D_FV& junction : junctions) {
    // Nulling the entries keeps the number of connections, so the junction's places can be linked
    // again.
    std::fill(junction.connections.begin(), junction.connections.end(), nullptr);
  }
  downstream_bc_border = nullptr;
}

void MESH_1D_FV::empty_node_references() {
  for (PointerList<NODE_1D_FV>* list : std::initializer_list<PointerList<NODE_1D_FV>*>{
           &computed_nodes, &imposed_nodes, &infiltration_nodes}) {
    empty_list(*list);
  }
  for (REACH_1D_FV& reach : reaches) {
    reach.first_node = reach.last_node = reach.first_inner_node = nullptr;
  }
}

void MESH_1D_FV::release_borders_1d_fv() {
  empty_border_references();
  // Swapping with an empty temporary frees the memory, which clear() would keep.
  std::vector<BORDER_FV_1D*>().swap(borders);
  // These entries point at records of border_records_, so they go before the records are
  // destroyed.
  free_borders_.clear();
  border_records_.release();
  border_values.release();
  bc_coefficient_values.release();
  convective_area_values.release();
}

void MESH_1D_FV::release_nodes_1d_fv() {
  // Cells and borders link to each other, so the borders go while the cells still exist and their
  // links can be nulled.
  release_borders_1d_fv();
  empty_node_references();
  std::vector<NODE_1D_FV*>().swap(nodes);
  node_records_.release();
  section_tables_.release();
  node_values.release();
  section_links.release();
  section_reals.release();
}

void MESH_1D_FV::deallocate_mesh_1d_fv() {
  // Lets the mesher run again; release_nodes_1d_fv does not touch this flag.
  meshed_ = false;
  std::vector<REACH_1D_FV>().swap(reaches);
  number_of_reaches = 0;
  std::vector<JUNCTION_1D_FV>().swap(junctions);
  number_of_junctions = 0;
  // What refers to the cells and borders goes before they do.
  empty_border_references();
  empty_node_references();
  std::vector<TABULAR_VALUES>().swap(generic_tables);
  has_generic_tables = false;
  std::vector<NODE_1D_FV*>().swap(nodes);
  node_records_.release();
  section_tables_.release();
  std::vector<BORDER_FV_1D*>().swap(borders);
  border_records_.release();
  node_values.release();
  section_links.release();
  section_reals.release();
  border_values.release();
  bc_coefficient_values.release();
  convective_area_values.release();
  zones_of_influence.reset();
  right_cross_lines.reset();
  left_cross_lines.reset();
  std::vector<PID_CONTROLLER>().swap(pid_controllers);
  std::vector<PID_CONTROLLER>().swap(border_pid_controllers);
  number_of_pid_controllers = 0;
  // The base grid is released last, once the 1-D data built on it is gone.
  deallocate_mesh_1d();
}

// ---- Small operations ------------------------------------------------------------------

std::unique_ptr<BORDER_FV_1D> MESH_1D_FV::border_between_points_1d_fv(const VERTEX& /*a*/,
                                                                      const VERTEX& /*b*/) const {
  // The result is null for any two points, so a caller has to test it before use.
  return nullptr;
}

}  // namespace vorozo
