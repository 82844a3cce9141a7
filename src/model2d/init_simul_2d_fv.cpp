// The set-up of a simulation from its files: the log, the scheme of the
// model kind, the options, the mask, the mesh, the gridded inputs, the
// infiltration zones and the lists, in the order in which each reads what
// the one before built.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "mesh/nodes.hpp"
#include "mesh/zones/infiltration_zone.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/put_values_support.hpp"

namespace vorozo {

namespace {

// The gridded inputs in the order they are put: the bed first, since the
// aggregations of the depth read the wet cells it leaves.
struct InputArray {
  const char* extension;
  std::int32_t which;
  std::int8_t kind;
  bool required;
};

constexpr InputArray kInputArrays[] = {
    {".top", 1, 1, true},                              // bed elevation
    {".hbin", 2, 1, false},                            // water depth
    {".qxbin", 3, 1, false}, {".qybin", 4, 1, false},  // unit discharges
    {".nbin", 1, 2, false},                            // friction coefficient of the chosen law
};

}  // namespace

std::string MODEL_2D_FV::simulation_file_2d_fv(std::string_view extension) const {
  return std::string(trim_blanks(simulation_stem)) + std::string(extension);
}

void MODEL_2D_FV::init_simul() {
  init_simul_2d_fv();
}

void MODEL_2D_FV::init_simul_2d_fv() {
  set_up_mesh_from_files_2d_fv();
  if (cutcell_in_use) {
    set_up_cut_cells_after_mesher_2d_fv();
    return;
  }
  init_lists_2d_fv();
  put_input_arrays_2d_fv();
  read_boundary_conditions_2d_fv();
  link_infiltration_zones_2d_fv();
  fill_lists_2d_fv();
  first_state_done = false;
}

void MODEL_2D_FV::init_simul_cut_cells_2d_fv() {
  set_up_mesh_from_files_2d_fv();
  set_up_cut_cells_after_mesher_2d_fv();
}

void MODEL_2D_FV::set_up_mesh_from_files_2d_fv() {
  open_log_file_mesh();
  impose_model_parameters();
  read_parameters_mesh_2d();
  const std::string mask = simulation_file_2d_fv(".nap");
  read_mask_mesh_2d(mask);
  // The roof areas and the locking below need the mesher's numbering.
  mesher_2D_FV();
  // Without a cell the run would be one of nothing, reported as done.
  if (all_nodes.empty()) {
    throw FileContentError(mask, 0,
                           "activates no cell: the simulation has nothing to compute (a mask "
                           "of zeros, or one written in another byte order)");
  }
}

void MODEL_2D_FV::set_up_cut_cells_after_mesher_2d_fv() {
  if (roof_rain) {
    distribute_gutter_infiltration_2D_FV();
    if (cutcell_merge != 0) share_roof_area_small_cut_cells_2d_fv();
  }
  init_lists_2d_fv();
  put_input_arrays_2d_fv();
  // After the inputs: a small cell's water stays where it was put, so the
  // neighbours taking its area keep their beds and depths.
  if (cutcell_merge != 0) {
    merge_small_cut_cells_2d_fv();
  } else if (cutcell_in_use) {
    pass_on_left_out_cut_cell_sides_2d_fv();
  }
  // The mesher's conveyance reader already scaled the member lengths: a
  // second length pass would shorten the cut borders twice.
  prepare_cut_nodes_2d_fv();
  const std::string locked = concat_path(input_directory, "lockedcells.vec");
  if (file_exists(locked)) lock_nodes_from_arrays(locked);
  read_boundary_conditions_2d_fv();
  link_infiltration_zones_2d_fv();
  fill_lists_2d_fv();
  write_infiltration_cells_infc();
  // The check reads the polygons of "cutcell.vec".
  if (file_exists(concat_path(input_directory, "cutcell.vec"))) check_infiltration_cells_infc();
  first_state_done = false;
}

void MODEL_2D_FV::put_input_arrays_2d_fv() {
  for (const InputArray& input : kInputArrays) {
    const std::string name = simulation_file_2d_fv(input.extension);
    // A missing required file is the array reader's error, naming it.
    if (!input.required && !file_exists(name)) continue;
    QUOR_REAL_2D array;
    array.read_file_array(name);
    // A bed copied cell for cell leaves a cell outside it at 0, a bed that
    // is not there (an array offset by whole cells): marked first with a
    // value no 4-byte real gives, so that such a cell is found.
    const bool bed_on_grid = input.which == 1 && input.kind == 1 && !relation_flag &&
                             put_values::on_mesh_grid(*this, array);
    if (bed_on_grid) {
      for (NODE_2D_FV* node : all_nodes) {
        if (node != nullptr && !node->unknowns().empty())
          node->unknowns()[0].previous_value = std::numeric_limits<double>::max();
      }
    }
    put_values_2d_fv(array, input.which, input.kind);
    if (bed_on_grid) {
      for (const NODE_2D_FV* node : all_nodes) {
        if (node == nullptr || node->unknowns().empty()) continue;
        if (node->unknowns()[0].previous_value == std::numeric_limits<double>::max()) {
          throw FileContentError(name, 0,
                                 "gives no bed to cell (" + std::to_string(node->index_i) + ", " +
                                     std::to_string(node->index_j) +
                                     "): the cell lies outside its grid");
        }
      }
    }
    // A value that is not a number would reach the first step; one a table
    // holds (a relation) is the table's.
    if (relation_flag) continue;
    const auto w = static_cast<std::size_t>(input.which - 1);
    for (NODE_2D_FV* node : all_nodes) {
      if (node == nullptr) continue;
      const std::size_t held =
          input.kind == 1 ? node->unknowns().size() : node->auxiliary_values().size();
      if (w >= held) continue;
      const double v =
          input.kind == 1 ? node->unknowns()[w].previous_value : node->auxiliary_values()[w];
      require_finite(name, 0,
                     "the value of cell (" + std::to_string(node->index_i) + ", " +
                         std::to_string(node->index_j) + ")",
                     v);
    }
  }
}

void MODEL_2D_FV::link_infiltration_zones_2d_fv() {
  const std::string zone_file = simulation_file_2d_fv(".fil");
  const std::string zone_array = simulation_file_2d_fv(".inf");
  if (!file_exists(zone_file) || !file_exists(zone_array)) return;
  // The zone file gives the count the zone array's cells are checked
  // against: the set is sized by it, not by a first pass over the array.
  auto zones = std::make_unique<INFILTRATION_ZONES>();
  // The zones feed the first source term of their cells, a depth rate.
  zones->read_infiltration_zones(zone_file, zone_array, *this, 1, {}, {},
                                 GEOMETRY_INFILTRATION_ZONE::kZoneArray);
  infiltration_zones = std::move(zones);
}

}  // namespace vorozo
