// The sub-basin set of one catchment: the cells of a drainage grid that
// drain through one outlet cell, classed into hillslope, river and border
// cells, with the stations, characteristics and calibration settings that
// the derivation and calibration chains hang on it.
//
// Class codes (integer value 1 of every node of the grid): 0 outside the
// catchment; 1 hillslope cell; 2 to 9 river cell (2 where no river cell of
// the catchment drains into it, 3 where one does, more at confluences);
// 10 a cell outside that receives flow from a catchment cell; 11 and more a
// hillslope cell tied to the river cell its flow enters.
//
// The set refers to the drainage grid and its nodes and never releases
// them: the grid outlives the set. Its log lines go to the grid's run log.
//
// Where the operations are written, one file a group:
//   sub_basin.cpp                  delineation, node lists, the derivation
//                                  chain, area, perimeters, sorts, nearest
//                                  outlet, station nodes, log lines
//   catchment_stations.cpp         stations placed, celerity and calibration
//                                  settings, hourly steps, one calibration
//                                  run, missing data
//   local_outlets.cpp              local outlets
//   reaches.cpp                    reaches
//   characteristic_files.cpp       the two characteristic files
//   land_use.cpp                   land use
//   runoff_coefficients.cpp        slopes, runoff coefficients and their grids
//   sub_basin_characteristics.cpp  averaged characteristics, sub-basin
//                                  directories, concentration times
//   lag_times.cpp                  lag times and the reference values
//   sub_basin_hydrographs.cpp      unit hydrographs
//   concentration_time_map.cpp     the concentration-time map
//   calibration_series.cpp         measured and rain series
//   observation_rows.cpp           observation rows, response hydrographs
//   rain_calibration.cpp           the rain of one gauged sub-basin
//   rain_calibration_all.cpp       the rain of all sub-basins and its driver
//   calibration_results.cpp        convolutions and the results file
//
// The operations are virtual so that a derived set can stand in for any
// step: compute_sub_basins and the calibration driver call every step
// through the set, and the tests' recording sets (RecordingSubBasin,
// StackingSubBasin) replace steps to see what runs, in which order, with
// which arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_time.hpp"
#include "core/dependency_array.hpp"
#include "geometry/vertex.hpp"
#include "hydrology/basin_node_lists.hpp"
#include "hydrology/discrete_variable.hpp"
#include "hydrology/observation_rows.hpp"
#include "hydrology/stations.hpp"

namespace vorozo {

class DRAINAGE_BASIN;
class LOG_FILE;
class NODE_2D_FD;
class NODE_2D_FD_BASIN;
class QUOR_REAL_2D;

// One river reach: a chain of river cells from a source or a confluence
// down to the cell above the next confluence or the catchment's exit. Its
// cells carry the river positions first_position..last_position in
// downstream order.
struct REACH {
  std::int32_t first_position = 0;
  std::int32_t last_position = 0;
  NODE_2D_FD_BASIN* first_node = nullptr;  // upstream end
  NODE_2D_FD_BASIN* last_node = nullptr;   // downstream end
};

class SUB_BASIN {
 public:
  double subgrid_origin_x = 0.0;  // local coordinates of the grid
  double subgrid_origin_y = 0.0;
  LOG_FILE* log_file = nullptr;  // the drainage grid's run log, shared
  bool echo_log = false;         // the grid's "Code Verbosity"
  bool plot_calibration = false;
  bool interactive_lag_times = false;
  std::int32_t subgrid_nx = 0;
  std::int32_t subgrid_ny = 0;
  double cell_dx = 0.0;
  double cell_dy = 0.0;
  DATE_TIME calibration_date;
  std::int32_t calibration_steps = 0;
  std::int32_t calibration_hours = 0;
  DRAINAGE_BASIN* drainage_basin = nullptr;
  // Station groups by kind (1: discharge stations); each station with the
  // number of the drainage node it lies on.
  STATIONS stations_kind1;
  STATIONS stations_kind2;
  STATIONS stations_kind3;
  DEPENDENCY_ARRAY station_dependencies;
  std::string output_stem;
  std::string results_stem;
  // What basin_node_order and river_node_order hold: 1 river nodes by
  // integer value 3, 2 both by decreasing drained area, 3 both by
  // increasing elevation.
  std::int8_t node_sort_mode = 0;
  std::vector<std::int32_t> basin_node_order;  // positions from 1
  std::vector<std::int32_t> river_node_order;
  double total_area = 0.0;  // km²
  double perimeter = 0.0;   // km
  double basin_slope_min = 0.0;
  double basin_slope_max = 0.0;
  double river_slope_min = 0.0;
  double river_slope_max = 0.0;
  double basin_froude_min = 0.0;
  double basin_froude_max = 0.0;
  double river_froude_min = 0.0;
  double river_froude_max = 0.0;
  double outlet_froude = 0.0;
  double downstream_depth = 0.0;
  double reference_discharge = 0.0;
  DYNAMIC_LIST_OF_NODES_2D_FD_BASIN basin_nodes;   // class code 1
  DYNAMIC_LIST_OF_NODES_2D_FD_BASIN river_nodes;   // class codes 2 to 9, 11 and more
  DYNAMIC_LIST_OF_NODES_2D_FD_BASIN border_nodes;  // class code 10
  NODE_2D_FD_BASIN* outlet_node = nullptr;
  // Reach r is reaches[r - 1]; nb_reaches stays equal to its size.
  std::vector<REACH> reaches;
  std::int32_t nb_reaches = 0;
  std::int64_t river_lag_min = 0;  // seconds
  std::int64_t river_lag_max = 0;
  std::int64_t concentration_time_min = 0;
  std::int64_t concentration_time_max = 0;
  std::int64_t useful_rain_min = 0;
  std::int64_t useful_rain_max = 0;
  std::int32_t calibration_time_step = 0;  // seconds
  std::int32_t regularization_type = 0;
  double regularization_coefficient = 0.0;
  std::int8_t celerity_method = 0;  // 1 to 3
  std::int32_t calibration_option = 0;
  float average_slope = 0.0F;
  float compactness_coefficient = 0.0F;
  bool has_landuse = false;
  std::vector<double> landuse_class_areas;
  DATE_TIME rain_start_date;
  DATE_TIME observation_end_date;
  DISCRETE_VARIABLE calibrated_rain;
  std::vector<DISCRETE_VARIABLE> measured_series;  // one per discharge station

  SUB_BASIN() = default;
  SUB_BASIN(const SUB_BASIN&) = delete;
  SUB_BASIN& operator=(const SUB_BASIN&) = delete;
  virtual ~SUB_BASIN() = default;

  // Attaches the grid (its run log and verbosity too), classes every node
  // of it for the catchment of outlet, river cells from a drained area of
  // threshold km², records the outlet and fills the node lists. Writes
  // "Determination du BV pour l exutoire". ArgumentError for an outlet
  // that is not a node of the grid, or a node without its values.
  virtual void delineate_outlet_basin_sub_basin(NODE_2D_FD_BASIN& outlet, double threshold,
                                                DRAINAGE_BASIN& basin);
  // The three lists and the sub-grid anew from the stored class codes,
  // every node of the grid reset first; lists in the grid's node order.
  // Writes "Remplissage des listes dynamiques".
  virtual void fill_node_lists_sub_basin();

  // The derivation chain on a delineated set, each step through this
  // table so that a derived set can replace any of them: stations placed,
  // local outlets, reaches, slope extremes, default celerity parameters,
  // characteristic files, land use, runoff coefficients (only when land
  // use was found), slope grid, averaged characteristics, lag times, and
  // unit hydrographs last. Writes nothing of its own.
  virtual void compute_sub_basins(const STATIONS& stations);

  // The steps of the chain. Each is built by the step that owns it; until
  // then a set that runs the chain supplies them.
  //
  // Places the selected stations of the set on drainage nodes, in the
  // three groups by station kind: discharge (kind 1) and kind-3 stations
  // on the nearest river cell within 10 cell_dx, kind-2 stations on the
  // nearest hillslope cell within 2 cell_dx; others, and stations with no
  // node that near, are left out. Each group is rebuilt, and the station
  // marks of the set's river and hillslope cells are cleared first.
  virtual void setup_stations_sub_basin(const STATIONS& stations);
  // Every river cell's upstream lists, upstream river cells and stations,
  // and the dependencies between discharge stations; hillslope cells get
  // class code 10 + their list's number. Writes "Trouve les exutoires
  // locaux" and the grids ".sub", ".sub.tif" and "_encode.sub" on the
  // drainage grid's stem. Clears what it builds first, so it may run again.
  // ArgumentError for downstream links that form a cycle.
  virtual void find_local_outlets_sub_basin();
  // Traces the reaches and writes the reach grid.
  // From the smallest drained area up, a reach runs from a source or a
  // confluence down to the cell above the next confluence or the first cell
  // that is not a river cell; reaches and cells are numbered along the walk
  // (reach_number, reach_position), every river cell gets its distance
  // along the river to the outlet, which counts 1 (only where the distance
  // is still 0), and reaches is replaced. Writes "Determination des bras de
  // riveres" and the grid of reach numbers ".reachs", ".reachs.tif".
  // ArgumentError for river cells without an outlet node, or a chain that
  // takes more steps than the grid has nodes.
  virtual void find_reaches_sub_basin();
  // The four extreme slopes of the hillslope and river cells.
  virtual void evaluate_slopes_sub_basin();
  // River and basin Froude bounds and the reference discharge (an absent
  // one takes its default: 0.1, 2, 0.5, 5 and 100 m³/s), then the outlet's
  // Froude number and the downstream depth. Equal river slope bounds give
  // the lower river bound and a log line. ArgumentError, with nothing
  // changed, without an outlet node or its five real values.
  virtual void set_celerity_parameters_sub_basin(std::optional<double> river_froude_min,
                                                 std::optional<double> river_froude_max,
                                                 std::optional<double> basin_froude_min,
                                                 std::optional<double> basin_froude_max,
                                                 std::optional<double> reference_discharge);
  // Writes the two characteristic files.
  // ".sub_char_river.txt": a line per river cell in river_node_order, its
  // integers from the downstream cell's list position on 20 to a line;
  // ".sub_char_bv.txt": a line per hillslope cell in list order. Tab-
  // separated, integers in 7 characters, reals in 20 with 5 decimals.
  // ArgumentError for a river order that does not list the river cells.
  virtual void write_characteristic_files_sub_basin();
  // Land-use areas of every node; sets has_landuse.
  virtual void treat_landuse_sub_basin();
  // Runoff coefficients of the river and hillslope cells, and their grid.
  virtual void compute_runoff_coefficients_sub_basin();
  // Writes the slope grid.
  virtual void write_slope_grid_sub_basin();
  // Average slope, area, perimeter, compactness and land-use areas,
  // written to the averaged-characteristics file.
  virtual void write_average_characteristics_sub_basin();
  // Lag times (a console dialogue when interactive), then the river order
  // by lag.
  virtual void compute_lag_times_and_sort_sub_basin(bool interactive, std::int32_t soil_type);
  // Unit hydrographs of every river cell and sub-basin, and the
  // concentration-time map.
  virtual void build_unit_hydrographs_sub_basin();
  // ---- Lag times, sub-basin unit hydrographs and the concentration-time
  // map (lag_times.cpp, sub_basin_hydrographs.cpp, concentration_time_map.cpp) ----
  // Real value 7 (s to the outlet) of every river, then hillslope, cell,
  // downstream first; the "time" grid and its ".tif" copy. Interactive: the
  // reference-value dialogue before each run, then "Recommencer" and the
  // soil type (0..4, kept for the call only). Answers that are missing or
  // not numbers count as 0 for a question and keep a value. ArgumentError
  // for a celerity method outside 1..3, before any lag.
  virtual void compute_lag_times_sub_basin(bool interactive, std::int32_t soil_type);
  // Method 1: Froude relation scaled by the reference discharge, across
  // cell_dx; methods 2 and 3: slope-class velocity, a forced exchange's
  // straight line. Equal slope bounds take the lower Froude bound.
  virtual void compute_river_lag_times_sub_basin();
  // Method 1: sheet flow of the reference discharge; 2 and 3: land-use
  // velocities weighted by area (no land use: zero velocity, infinite lag).
  virtual void compute_basin_lag_times_sub_basin();
  // The reference values shown, then changed while the answer is 1.
  virtual void edit_reference_values_sub_basin();
  // ".ctime" on output_stem (a line per river cell in list order) and
  // "_ctime.map" on the grid's stem (raw float32 lags, ".txt" header).
  virtual void write_concentration_time_map_sub_basin() const;

  // Catchment area (km²) from the hillslope and river cells; stored.
  virtual void compute_total_area_sub_basin();
  // Edges of hillslope and river cells toward no node or a cell of code 0,
  // below 0 or 10, in km; stored and returned.
  virtual double compute_perimeter_sub_basin();
  // The same over the cells of one sub-basin number, an edge counting
  // toward no node or another number; returned only.
  virtual double compute_zone_perimeter_sub_basin(std::int8_t number);
  // Both orders by increasing elevation; node_sort_mode 3.
  virtual void sort_nodes_by_elevation_sub_basin();
  // Both orders by decreasing drained area; node_sort_mode 2.
  virtual void sort_nodes_by_drained_area_sub_basin();
  // The river order by increasing integer value 3; node_sort_mode 1.
  virtual void sort_outlets_sub_basin();

  // The nearest node of river_nodes (kind 0) or basin_nodes (kind 1) to
  // the point within max_distance (a node exactly there counts; of equal
  // distances the first in the list); null when none, or for another
  // kind. Kind 0 with clear_reach_flags clears the reach flag of every
  // node of the found node's upstream river nodes, when it has them.
  virtual NODE_2D_FD_BASIN* find_nearest_outlet_sub_basin(const VERTEX& point,
                                                          bool clear_reach_flags,
                                                          double max_distance,
                                                          std::optional<std::int8_t> kind = {});
  // The drainage node of station index (from 1) of the discharge stations
  // (kind 0) or the kind-2 stations (kind 1); null outside 1..count, for
  // another kind, or for a node that is not a drainage node.
  virtual NODE_2D_FD_BASIN* get_outlet_node_sub_basin(std::int32_t index, std::int8_t kind) const;

  // The calibration run and its settings.
  //
  // Stores its arguments (600 s without a time step) and clears
  // plot_calibration and interactive_lag_times; logs the type, the
  // coefficient and the time step.
  virtual void set_calibration_parameters_sub_basin(std::int32_t regularization_type,
                                                    double regularization_coefficient,
                                                    std::optional<std::int32_t> time_step,
                                                    std::int8_t celerity_method,
                                                    std::int32_t calibration_option);
  // calibration_date put on the hour; calibration_hours the hours that
  // hold useful_rain_max seconds; calibration_steps the step (from 1) at
  // which the last hour starts. ArgumentError for a time step <= 0, or
  // counts past 32 bits.
  virtual void set_hourly_steps_sub_basin();
  // One calibration of the period starting at start: the date, the hourly
  // steps, the measured series, the rain series, then the calibration.
  virtual void run_rain_calibration_sub_basin(const DATE_TIME& start);
  // The number of calibration steps at which measured series k (from 1)
  // has a value, the dates running back from observation_end_date one
  // calibration step apart; calibration_steps itself when that is <= 0.
  // ArgumentError for k outside the series.
  virtual std::int32_t check_missing_data_sub_basin(std::int32_t k) const;
  // ---- Measured and rain series, the calibration of all sub-basins and
  // its results (calibration_series.cpp, rain_calibration_all.cpp,
  // calibration_results.cpp) ----
  // Every station's hourly series over the 2 calibration_hours + 1 hours
  // that end at calibration_date, read from its file (missing without
  // one), inner gaps of up to 2 hours filled with status 3 so that they
  // count as present; then measured_series, one per discharge station, at
  // the calibration step (empty above 3600 s). ArgumentError, before
  // anything is read, for a step below 3600 s that does not divide it.
  virtual void read_measured_series_sub_basin();
  // calibrated_rain: calibration_steps zeros (none when that is not
  // positive) at the calibration step, ending at calibration_date.
  virtual void prepare_series_sub_basin();
  // Logs "Calage de la pluie", sets the observation window, calibrates the
  // rain of all discharge stations at once, convolves it at every station
  // and writes the results.
  virtual void rain_calibration_sub_basin();
  // The rain of the N calibration steps that best explains every discharge
  // station at once: their rows stacked (station 1 last), then the methods
  // of calibrate_rain_one_sub_basin on the normal equations summed over all
  // rows; type 0 takes the least-squares solution when the rows outnumber
  // the steps. ArgumentError as calibrate_rain_one_sub_basin.
  virtual void calibrate_rain_all_sub_basin();
  // The discharge at calibration_date of discharge station i's node and of
  // every river node of its own sub-basin: the rain convolved with each
  // node's response hydrograph, plus the discharge observed upstream.
  // Nothing for a station without a node.
  virtual void convolve_all_sub_basin(std::int32_t i);
  // The same at the station's node alone, without the upstream discharge,
  // the calibration hours and steps recomputed first.
  virtual void convolve_one_sub_basin(std::int32_t i);
  // results_stem + "_Q_" + yyyymmddhhmmss: x, y and discharge of every
  // node of every reach, downstream; with plot_calibration, the discharge
  // along the reaches and at the stations drawn by gnuplot. IoError when
  // the file cannot be written.
  virtual void write_results_sub_basin();

  // ---- Slopes, runoff coefficients, land use and averaged characteristics
  // (runoff_coefficients.cpp, land_use.cpp, sub_basin_characteristics.cpp) ----
  // Writes the runoff-coefficient grid (real value 10), ".coeff" and
  // ".coeff.tif" on the drainage grid's stem.
  virtual void write_coefficient_grid_sub_basin();
  // Real value 10 of every river (hillslope) cell: the land-use areas
  // weighted by each class's coefficient at the cell's slope, over the
  // cell area. Nothing on an empty list.
  virtual void compute_river_runoff_coefficients_sub_basin();
  virtual void compute_basin_runoff_coefficients_sub_basin();
  // The characteristics of the cells whose subbasin_number is number into
  // directory/Subbasin_<number>/simul_subbasin.avrg_caract<mode>, the
  // directory made when missing (IoError when it cannot be).
  virtual void write_sub_basin_directories(std::string_view directory, std::string_view mode,
                                           std::int8_t number);
  // Appends the extreme concentration times of sub-basins 1..count (cells
  // of numbers equal to the sub-basin's number, their value in times) to
  // the files slot 16 wrote in mode "SubBasin"; IoError, creating nothing,
  // when a directory or file is missing.
  virtual void write_concentration_times_sub_basin(std::int32_t count, const QUOR_REAL_2D& times,
                                                   const QUOR_REAL_2D& numbers,
                                                   std::string_view directory);

  // ---- Observation rows and the rain of one gauged sub-basin
  // (observation_rows.cpp, rain_calibration.cpp) ----
  // Passes after which the total-variation smoothing (type 2) stops, with a
  // console line, when its change never falls to 0.001.
  std::int32_t smoothing_pass_cap = 1000;
  // Builds the response hydrograph of discharge station i (from 1) for
  // observation_end_date, then writes one row of h (q.size() rows of
  // calibration_steps columns) for each date at which the station has a
  // value, at rows row, row - 1, …, leaving row below the last one
  // written; q gets the value less the response's base discharge.
  // ArgumentError for a station without a node or a series, arrays of
  // other sizes, or a row counter without room for the station's rows.
  virtual void setup_response_sub_basin(std::int32_t i, std::span<double> h, std::span<double> q,
                                        std::int32_t& row);
  // The rows of discharge station i alone: its own sub-basin's hydrograph
  // with the values of the stations directly upstream subtracted, or the
  // whole basin's hydrograph, nothing subtracted, at a date where one of
  // those has no value. A hydrograph the node lacks counts as empty.
  // ArgumentError as setup_response_sub_basin.
  virtual OBSERVATION_ROWS setup_calibration_series_sub_basin(std::int32_t i) const;
  // The rain of the N calibration steps that best explains the discharge
  // of station i, by regularization_type: 0 least squares (the minimum-norm
  // solution when fewer observations than steps), 1 first-difference
  // smoothing of weight regularization_coefficient, 2 total-variation
  // smoothing by reweighted passes, 3 first-difference smoothing with its
  // weight chosen among 1e-6 … 1e3, 4 total variation swept over those
  // weights; another type gives zeros. Stored in calibrated_rain's first N
  // values. A solve that fails writes one log line and yields no solution
  // (zeros, or the last that succeeded). With plot_calibration, a gnuplot
  // figure of the fit. ArgumentError, before anything, for N below the
  // penalty's order (2 for types 1 and 3, 4 for types 2 and 4) or a rain
  // series of fewer than N values.
  virtual void calibrate_rain_one_sub_basin(std::int32_t i);

 private:
  void log_line(std::string_view message) const;
};

}  // namespace vorozo
