// A river network described in memory: what a program that already holds a
// river hands over to have a network built and run without a model
// directory, and what a user's ".scen" file describes. The record owns the
// network it builds; it refers to the skeleton, the imposed-cell series and
// the infiltration geometry, which must outlive every network built from it.
//
// Contract:
// - network_kind 1 builds NETWORK_1D_FV_PW, 2 NETWORK_1D_FV_PW_WETANDDRY;
//   any other kind is an ArgumentError before anything changes (the network
//   held stays).
// - Geometry: items (at least 2 points, cut into nb_item_cells cells) win
//   over the skeleton; with neither, a network without cells is set up.
// - The scenario's stops are written, then thrown (FileContentError naming
//   the ".scen" file); there is no console wait.
// - Paths join the directory and the name with "/" (the documents' "\"
//   would not name a file here).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geometry/tree_zones.hpp"
#include "geometry/vertex.hpp"
#include "mesh/model_parameters_fv.hpp"
#include "mesh/zones/infiltration_zone.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "parameters/param_set.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo {

class NETWORK_1D_DESCRIPTION {
 public:
  // ---- Names -------------------------------------------------------------------
  std::string input_directory;
  std::string output_directory;
  std::string simulation_name;
  std::string output_name;

  // ---- Network and geometry -----------------------------------------------------
  std::int32_t network_kind = 1;
  std::int32_t model_kind = 1;
  std::unique_ptr<MESH_1D_FV> network;
  const TREE_ZONES* skeleton = nullptr;  // not owned
  std::int32_t nb_items = 0;
  std::vector<VERTEX> items;  // the points of one polyline
  std::int32_t nb_item_cells = 0;
  std::vector<std::string> topography_files;
  std::int32_t topography_file_count = 0;
  float topography_null_value = -99999.0F;
  double marker_length = 10.0;  // ".scen": "Lenght zone of influence"

  // ---- Time, results, scheme, limits ---------------------------------------------
  double maximum_time = 0.0;
  double dt = 0.0;  // ".scen": "Round Time", the forced time step
  std::int32_t maximum_iteration = 0;
  double maximum_froude = kTimeSchemeDefaultsFv.max_froude;
  std::int32_t steady_stop = 0;
  double steady_tolerance = 1e-10;
  std::int32_t steady_quantity = 2;
  std::int32_t rk_model = kTimeSchemeDefaultsFv.rk_stages;
  std::array<double, 3> rk_coefficients = kTimeSchemeDefaultsFv.rk_coefficients;
  double courant_number = kTimeSchemeDefaultsFv.courant_number;
  bool results_enabled = false;
  bool timing_enabled = false;
  double write_frequency = 0.0;
  std::int32_t write_type = 1;

  // ---- Monitored borders (zone, polyline, position) and cells (and a code) ----
  std::int32_t nb_convergence_borders = 0;
  std::vector<std::int32_t> convergence_border_zones;
  std::vector<std::int32_t> convergence_border_vectors;
  std::vector<std::int32_t> convergence_border_positions;
  std::int32_t nb_convergence_nodes = 0;
  std::vector<std::int32_t> convergence_node_zones;
  std::vector<std::int32_t> convergence_node_vectors;
  std::vector<std::int32_t> convergence_node_positions;
  std::vector<std::int32_t> convergence_node_codes;

  // ---- Friction, sections, initial state -------------------------------------------
  std::int8_t friction_law = kTimeSchemeDefaultsFv.friction_law;
  double roughness = 0.04;
  std::int8_t section_kind = kSectionRectangular;
  double section_width = 1.0;
  // One table for every cell, or one per cell; area in column 2.
  std::vector<TABULAR_VALUES> section_tables;
  std::int32_t initial_kind = 0;
  double initial_discharge = 0.0;

  // ---- Conditions ----------------------------------------------------------------
  std::int8_t upstream_kind = 99;
  double upstream_value = 0.0;
  std::unique_ptr<TABULAR_VALUES> upstream_series;
  std::int8_t downstream_kind = 99;
  double downstream_value = 0.0;
  std::unique_ptr<TABULAR_VALUES> downstream_series;
  std::int8_t imposed_cell_kind = 0;
  double imposed_cell_value = 0.0;
  std::shared_ptr<TABULAR_VALUES> imposed_cell_series;  // the cell refers to it
  std::int32_t imposed_cell_tree = 0;                   // the skeleton zone
  std::int32_t imposed_cell_vector = 0;
  std::int32_t imposed_cell_position = 0;

  // ---- Infiltration -------------------------------------------------------------------
  std::int32_t nb_infiltration_zones = 0;
  std::unique_ptr<TABULAR_VALUES> infiltration_series;
  std::shared_ptr<GEOMETRY_INFILTRATION_ZONE> infiltration_geometry;
  bool variable_zone = false;
  std::int8_t variable_zone_mode = 0;
  std::optional<std::vector<double>> variable_zone_values;
  bool negate_bed = false;

  // ---- What only the scenario file sets ----------------------------------------------
  bool to_plot = false;
  std::int8_t upwind_method = 1;
  bool variable_infiltration = false;  // stored; nothing uses it
  bool unsteady_bc_up = false;
  bool unsteady_bc_down = false;
  DYNAMIC_LIST_OF_GROUP catalogue;
  DYNAMIC_LIST_OF_GROUP scenario_parameters;

  NETWORK_1D_DESCRIPTION() = default;
  NETWORK_1D_DESCRIPTION(const NETWORK_1D_DESCRIPTION&) = delete;
  NETWORK_1D_DESCRIPTION& operator=(const NETWORK_1D_DESCRIPTION&) = delete;
  virtual ~NETWORK_1D_DESCRIPTION() = default;

  // The network made anew (the one held released first) in its default
  // state, model_kind copied, then set up from this record. ArgumentError
  // before anything changes for a network_kind other than 1 or 2 or a
  // description the set-up refuses.
  virtual void create_network_1d_description();
  // Items dropped, the skeleton attached, the network built from it.
  virtual void set_skeleton_1d_description(const TREE_ZONES& zones);
  // A fresh network, its time loop, its logs closed.
  virtual void run_network_1d_description();
  // A fresh network brought to a steady state with the given set (or one of
  // its own data), status into status when given; its logs closed.
  virtual void run_steady_network_1d_description(DYNAMIC_LIST_OF_GROUP* parameters = nullptr,
                                                 std::int32_t* status = nullptr);
  // A fresh network, its steady state, then its time loop; logs closed.
  // Error naming the status and its reason, with no time step taken, when
  // the steady state did not converge.
  virtual void run_steady_then_unsteady_1d_description();
  // The network, the tables and arrays released; the skeleton is let go.
  virtual void release_network_1d_description();
  // Called with the skeleton attached, before the network is built from
  // it; whatever it puts into items is dropped. Nothing here.
  virtual void prepare_skeleton_1d_description() {}

  // ---- The scenario file (scenario_1d_fv.cpp) ------------------------------------------
  // The defaults onto the record, their catalogue made anew in catalogue,
  // written as input_directory / simulation_name + ".scen.default".
  virtual void scenario_catalogue_1d_fv();
  // The catalogue made anew with the record's current values, written to
  // path: a ".scen" that reads back as the record (but for "RK model" 1,
  // whose coefficient lines the reader refuses).
  virtual void write_scenario_1d_fv(const std::string& path);
  // input_directory / simulation_name + ".scen", when it exists, onto the
  // record: a key not there leaves its field. "RK model" other than 1, 2,
  // 3: "Error on Runge-Kutta scheme --> stop" on the console; a parameter
  // no field reads: "Error in the file .scen" and the unread ones; both
  // then a FileContentError naming the file. IoError when it cannot be
  // read.
  virtual void read_scenario_1d_fv();
  // The stem of the ".scen" files.
  std::string scenario_stem_1d_fv() const;

 private:
  // The checks the set-up makes before anything changes.
  void check_network_kind() const;
};

}  // namespace vorozo
