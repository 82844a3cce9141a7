// The drainage grid's parameter file and its whole set-up.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "arrays/array_kinds.hpp"
#include "core/file_system.hpp"
#include "core/grid_header.hpp"
#include "core/text.hpp"
#include "hydrology/drainage_basin.hpp"
#include "parameters/param_set.hpp"

namespace vorozo {

namespace {

// The defaults are written and the file is read with these same names; a group spelled differently
// on one side would make its keys go unfound.
constexpr const char* kDemGroup = "Preprocessing DEM";
constexpr const char* kFluxGroup = "Preprocessing Flux";

// An integer flag of the file: 1 sets, 0 clears, anything else (or a
// missing key) leaves the member as it was.
void read_drainage_flag(DYNAMIC_LIST_OF_GROUP& set, const char* key, const char* group,
                        bool& member) {
  // Starts at -1, which is neither flag value, so a key that is not found triggers neither
  // assignment below.
  std::int32_t value = -1;
  set.get_integer_param_or_default(key, group, value);
  if (value == 1) member = true;
  if (value == 0) member = false;
}

// The mask of a terrain given as ".b": the grid's cell size over the
// terrain's extent, 1 inside and 0 on the outer frame of cells.
void make_drainage_mask(DRAINAGE_BASIN& grid, const std::string& terrain_name,
                        const std::string& mask_name) {
  QUOR_REAL_2D terrain;
  terrain.filename = terrain_name;
  terrain.read_header_array();
  // Changes the grid itself, not only the mask: init_simul later passes this dx to the terrain
  // import. An unset cell size becomes the terrain's own but at least 10, so a terrain at 5 gives
  // 10 and one at 25 gives 25.
  if (grid.dx == 0.0) grid.dx = std::max(10.0, terrain.dx);
  HEADER_QUOR_GENERIC h;
  copy_grid_geometry(terrain, h);
  h.dx = grid.dx;
  h.dy = grid.dx;
  // The counts the import's resampling gives the terrain at that cell size.
  h.nbx = static_cast<std::int32_t>(terrain.nbx * terrain.dx / grid.dx);
  // The cast drops any partial cell: 1001 rows of size 5 at a cell size of 10 come to 500.5 and
  // give 500. Rounding differently here would put the mask out of step with the resampled terrain.
  h.nby = static_cast<std::int32_t>(terrain.nby * terrain.dy / grid.dx);
  QUOR_REAL_2D mask;
  mask.init_real_2d(h);
  mask.allocate_data_real_2d();
  for (std::int32_t j = 1; j <= mask.nby; ++j) {
    for (std::int32_t i = 1; i <= mask.nbx; ++i) {
      // A mask of 5 by 4 cells keeps 3 by 2 inside. With two cells or fewer along either axis,
      // every cell is frame and the mask is all 0.
      const bool frame = i == 1 || i == mask.nbx || j == 1 || j == mask.nby;
      mask.value(i, j) = frame ? 0.0f : 1.0f;
    }
  }
  mask.write_file_array(mask_name);
  mask.write_file_array(mask_name + ".tif");
}

}  // namespace

// Resets the members to their defaults, then describes them in default_parameters and saves that
// as ".param.default". The assignments come first because many of the entries below take their
// value from the members. The ".param" file that holds a run's own settings is not written here.
void DRAINAGE_BASIN::write_parameters_mesh_2d() {
  dt = 600.0;
  verbose = true;
  nb_node_values = 10;
  nb_node_ints = 4;
  do_dem_correction = true;
  do_compute_flux = true;
  import_flt = false;
  use_external_mask = true;
  nb_neighbors = 4;
  total_precision = 6;
  nb_digits = 3;
  indeterminate_value = 0.0;
  dem_correction_type = 0;
  threshold_convergence = 175.0;

  DYNAMIC_LIST_OF_GROUP& d = default_parameters;
  d.add_group("Time");
  d.add_double_param_group(dt, "Timestep", "Discretisation time (double, seconds)");
  d.add_group("Verbosity");
  // The flag entries repeat their default as a literal 1 or 0, so a change to verbose,
  // do_dem_correction, import_flt or do_compute_flux above needs the same change in its entry.
  d.add_integer_param_group(1, "Code Verbosity",
                            "Verbosity of the computation - 1 = .true. , 0 = .false. (integer)");
  d.add_group(kDemGroup);
  d.add_integer_param_group(
      1, "Todo DEM correction",
      "Compute on DEM (depressions and flat zones) - 1 = .true. , 0 = .false. (integer)");
  d.add_integer_param_group(0, "Import flt",
                            "Import of .flt file - 1 = .true. , 0 = .false. --> .b (integer)");
  d.add_integer_param_group(nb_neighbors, "nb Neighbors",
                            "Number of neighbors to consider in DEM correction (integer");
  d.add_integer_param_group(total_precision, "total precision",
                            "Total number of digits in the corrected DEM (integer)");
  d.add_integer_param_group(nb_digits, "nb digits",
                            "Number of digits to consider in the original DEM (integer)");
  // The text is split after each \xAA because a hex escape takes in all the hex digits that follow
  // it, and the "c" of the next piece is one.
  d.add_integer_param_group(dem_correction_type, "type of DEM correction",
                            "Treatment of depression zone (0 - remplissage, 1 - br\xC3\xAA"
                            "che simple, 2 - br\xC3\xAA"
                            "che complexe) (integer)");
  d.add_double_param_group(
      indeterminate_value, "indeterminate value",
      "indeterminate value in the original DEM --> used to create mask array (real)");
  d.add_logical_param_group(use_external_mask, "use external mask array",
                            "if a mask array (.nap) is provided, use it (logical)");
  d.add_group(kFluxGroup);
  d.add_integer_param_group(1, "Todo compute flux",
                            "Compute Flux on DEM - 1 = .true. , 0 = .false. (integer)");
  d.add_double_param_group(threshold_convergence, "threshold convergence",
                           "Threshold between diffusive flux and river (real - km\xC3\xA9)");
  d.write_param_file(file_name(".param.default"));
}

void DRAINAGE_BASIN::read_parameters_mesh_2d() {
  logs[0].write_to_file("Read parameters", {}, {}, 1, verbose);
  // The defaults must be in place before the file is looked up: with no ".param" file the method
  // returns with them, and with one, each missing key keeps its member's default.
  write_parameters_mesh_2d();
  parameters.init_groups();
  const std::string name = file_name(".param");
  if (!file_exists(name)) return;
  DYNAMIC_LIST_OF_GROUP& p = parameters;
  p.read_param_file(name);
  p.get_double_param_or_default("Timestep", "Time", dt);
  p.get_integer_param_or_default("nb Neighbors", kDemGroup, nb_neighbors);
  p.get_integer_param_or_default("total precision", kDemGroup, total_precision);
  p.get_integer_param_or_default("nb digits", kDemGroup, nb_digits);
  p.get_integer_param_or_default("type of DEM correction", kDemGroup, dem_correction_type);
  p.get_double_param_or_default("indeterminate value", kDemGroup, indeterminate_value);
  p.get_double_param_or_default("threshold convergence", kFluxGroup, threshold_convergence);
  p.get_logical_param_or_default("use external mask array", kDemGroup, use_external_mask);
  read_drainage_flag(p, "Code Verbosity", "Verbosity", verbose);
  read_drainage_flag(p, "Todo DEM correction", kDemGroup, do_dem_correction);
  read_drainage_flag(p, "Import flt", kDemGroup, import_flt);
  read_drainage_flag(p, "Todo compute flux", kFluxGroup, do_compute_flux);
}

void DRAINAGE_BASIN::init_simul() {
  open_log_file_mesh();
  const std::string stem(trim_blanks(simulation_stem));
  logs[0].write_to_file("Initialisation " + stem, {}, {}, 0, verbose);
  impose_model_parameters();
  read_parameters_mesh_2d();

  // The mask comes from the terrain the correction will import: a terrain
  // given as ".flt" alone would otherwise leave no mask to read.
  const std::string mask_name = file_name(".nap");
  const std::string terrain_name = file_name(import_flt ? ".flt" : ".b");
  // A mask already on disk is kept as it is, even if the terrain has changed since. With neither
  // mask nor terrain nothing is made, and the read below is still tried.
  if (!file_exists(mask_name) && file_exists(terrain_name)) {
    make_drainage_mask(*this, terrain_name, mask_name);
  }
  read_mask_mesh_2d(mask_name);
  mesher_drainage_basin();
  for_all_nodes_mesh_2d_fd(nb_node_values, nb_node_ints);
  forced_exchanges.attach_nodes_forced_exchanges(*this, forced_exchanges.file_name);

  if (do_dem_correction) {
    // The callback holds a pointer to this grid, so it must not be called once the grid has been
    // moved or destroyed.
    topo_correction.log_line = [this](const std::string& line) {
      logs[0].write_to_file(line, {}, {}, 0, verbose);
    };
    std::span<const std::uint8_t> cells;
    if (active_mask.allocated()) {
      // A view, not a copy: active_mask must keep its storage while the import uses it. The
      // element count serves as the byte count, which is right only for one-byte elements. If no
      // mask is allocated, the span stays empty.
      cells = {reinterpret_cast<const std::uint8_t*>(active_mask.data()), active_mask.size()};
    }
    topo_correction.import_flt_topo_correction(stem, dx, nb_digits, total_precision, import_flt,
                                               static_cast<float>(indeterminate_value),
                                               nb_neighbors, cells, use_external_mask);
    if (forced_exchanges.count > 0) {
      topo_correction.iterate_corrections_topo_correction(dem_correction_type, &forced_exchanges,
                                                          verbose);
    } else {
      iterate_corrections_without_exchanges(topo_correction, dem_correction_type, verbose);
    }
    topo_correction.write_corrected_dem_topo_correction();
  }

  {
    // Without the correction, the corrected terrain of an earlier run.
    QUOR_DOUBLE_2D corrected;
    // Elevations are taken from a file whether or not the correction ran, so its output has to be
    // written before this point. The enclosing braces release the array before the routing starts.
    corrected.read_file_array(file_name("corr.b"));
    elevations_from_array(corrected);
  }
  // Every diagonal before any downstream link.
  find_neighbours_drainage_basin();
  link_downstream_drainage_basin(nb_neighbors);
  limit_local_exchanges_drainage_basin();
  // Must come before the flux computation, which throws unless the node order lists every node
  // once. The order is built from value 1 of the nodes, so the elevations have to be set by now.
  sort_nodes_drainage_basin();
  if (do_compute_flux) {
    compute_flux_drainage_basin(threshold_convergence);
  } else {
    // Takes the place of the computation by loading what compute_flux_drainage_basin saved in an
    // earlier run: values 3 and 4, replacing the shares just limited above, then the drained areas
    // in value 5.
    read_flux_scratch_drainage_basin();
    read_convergence_scratch_drainage_basin();
  }
}

}  // namespace vorozo
