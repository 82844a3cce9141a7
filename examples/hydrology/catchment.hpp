// A small synthetic catchment run through the whole hydrology chain: a
// terrain written as files, the drainage grid, the catchment of its outlet,
// two discharge stations on the river, the sub-basins and their unit
// hydrographs, station files made by passing a known storm through them, and
// the rain calibrated back from those files.
//
// Shared by the example program and the tests that check the chain end to
// end, so both run exactly the same catchment.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/stations.hpp"
#include "hydrology/sub_basin.hpp"

namespace vorozo::example {

constexpr std::int32_t kNx = 60;
constexpr std::int32_t kNy = 40;
constexpr double kCell = 250.0;  // m
constexpr double kOriginX = 200000.0;
constexpr double kOriginY = 100000.0;
constexpr const char* kName = "catchment";

// A valley draining west: a main channel along row 20, a tributary coming
// down from the north along column 35, a closed depression on the southern
// slope and a flat on the northern one.
inline double terrain_elevation(int i, int j) {
  const double main = 100.0 + 0.08 * i + 0.6 * std::abs(j - 20);
  double z = main;
  if (j > 20) z = std::min(main, 100.0 + 0.08 * 35 + 0.1 * (j - 20) + 0.6 * std::abs(i - 35));
  // A closed depression, 1.5 m deep.
  const double r2 = (i - 14) * (i - 14) + (j - 10) * (j - 10);
  z -= 1.5 * std::exp(-r2 / 6.0);
  // A flat patch.
  if (i >= 48 && i <= 52 && j >= 28 && j <= 31) z = 100.0 + 0.08 * 48 + 0.6 * 8;
  // A little roughness, the same on every run.
  return z + 0.01 * std::sin(1.3 * i) * std::cos(0.7 * j);
}

struct StationPlace {
  std::int32_t code;
  const char* name;
  std::int32_t i, j;  // the cell it stands on
};

// Downstream first: near the outlet, then on the main channel above the
// tributary.
inline const std::vector<StationPlace>& station_places() {
  static const std::vector<StationPlace> places{{1002, "Aval", 6, 20}, {2002, "Amont", 44, 20}};
  return places;
}

// What a discharge station's file measures of the storm.
enum class StationFiles {
  // Its own sub-basin's response plus what the stations directly upstream
  // measured, moved by their river lag in whole steps: the gauged chain as
  // the calibration composes it, so every row it builds holds exactly.
  composed,
  // The response of its whole upstream hydrograph. The time-area
  // histograms of the parts add up to the whole one, but each is smoothed
  // and normalised on its own (its end values kept), so the whole differs
  // from its parts by a few percent of an ordinate: a model error no
  // calibration of the parts can take out.
  whole_basin,
};

struct Settings {
  std::int32_t stations = 2;  // 1: the downstream station alone
  StationFiles station_files = StationFiles::composed;
  std::int32_t regularization_type = 1;
  double regularization_coefficient = 1e-6;
  std::int32_t time_step = 3600;
  bool figures = false;
};

// The storm, in mm/h, over the N calibration steps.
inline std::vector<double> storm(std::int32_t n) {
  std::vector<double> rain(static_cast<std::size_t>(std::max(n, 0)));
  for (std::size_t k = 0; k < rain.size(); ++k) {
    const double t = static_cast<double>(k) / std::max<double>(1.0, static_cast<double>(n - 1));
    rain[k] = 2.0 + 10.0 * std::exp(-std::pow((t - 0.4) / 0.2, 2.0)) + 1.5 * std::sin(9.0 * t);
  }
  return rain;
}

inline DATE_TIME calibration_date() {
  DATE_TIME d;
  d.year = 2021;
  d.month = 3;
  d.day = 5;
  d.hour = 7;
  d.to_seconds_date_time();
  return d;
}

struct Run {
  std::string folder;
  std::unique_ptr<DRAINAGE_BASIN> grid;
  std::unique_ptr<SUB_BASIN> set;
  std::unique_ptr<STATIONS> stations = std::make_unique<STATIONS>();
  std::vector<double> storm;  // the true rain
  // For each discharge station, the discharge written at the observation
  // dates (the calibration date and the N - 1 steps before it, earliest
  // first), as the station file holds it.
  std::vector<std::vector<double>> observed;

  std::string stem() const { return (std::filesystem::path(folder) / kName).string(); }
  const std::vector<double>& recovered() const { return set->calibrated_rain.values; }
};

// The terrain ".b", the ".param" and the stations' specifics file.
inline void write_inputs(const std::string& folder, const Settings& settings) {
  std::filesystem::create_directories(folder);
  const std::string stem = (std::filesystem::path(folder) / kName).string();
  QUOR_REAL_2D terrain;
  HEADER_QUOR_GENERIC h;
  h.nbx = kNx;
  h.nby = kNy;
  h.dx = h.dy = kCell;
  h.origx = kOriginX;
  h.origy = kOriginY;
  terrain.init_real_2d(h);
  terrain.allocate_data_real_2d();
  for (std::int32_t j = 1; j <= kNy; ++j)
    for (std::int32_t i = 1; i <= kNx; ++i)
      terrain.value(i, j) = static_cast<float>(terrain_elevation(i, j));
  terrain.write_file_array(stem + ".b");
  // Quiet, and river cells from a small drained area.
  std::ofstream(stem + ".param") << " Verbosity :\nCode Verbosity\t0\tquiet\n"
                                 << " Preprocessing Flux :\nthreshold convergence\t2\triver\n";
  std::ofstream specifics(stem + "_stations.txt");
  for (std::int32_t k = 0; k < settings.stations; ++k) {
    const StationPlace& p = station_places()[static_cast<std::size_t>(k)];
    specifics << k + 1 << " '" << p.name << "' " << p.code << " '" << p.name
              << "' 'Vallee' 1 1 2021 " << kOriginX + (p.i - 0.5) * kCell << " "
              << kOriginY + (p.j - 0.5) * kCell << " 0\n";
  }
}

// The drainage grid, the catchment of its outlet and its sub-basins.
inline void build_catchment(Run& run, const Settings& settings) {
  run.grid = std::make_unique<DRAINAGE_BASIN>();
  run.grid->set_simul_names(run.folder, kName);
  run.grid->init_drainage_basin();
  // The outlet: the node that drains the most.
  std::int32_t outlet = 1;
  for (std::int32_t k = 1; k <= run.grid->node_count; ++k) {
    if (run.grid->basin_node(k)->real_values()[4] > run.grid->basin_node(outlet)->real_values()[4])
      outlet = k;
  }
  run.set = std::make_unique<SUB_BASIN>();
  run.set->output_stem = run.stem();
  run.set->results_stem = run.stem();
  run.set->delineate_outlet_basin_sub_basin(*run.grid->basin_node(outlet), 2.0, *run.grid);
  run.set->set_calibration_parameters_sub_basin(
      settings.regularization_type, settings.regularization_coefficient, settings.time_step, 1, 0);
  run.set->plot_calibration = settings.figures;
  run.stations->read_specifics_stations(run.folder, std::string(kName) + "_stations.txt");
  run.set->compute_sub_basins(*run.stations);
}

// One ".bin" file a discharge station: the storm seen at the station (see
// StationFiles), every hour of the calibration's window (zero before the
// storm).
inline void write_station_files(Run& run, StationFiles kind) {
  SUB_BASIN& set = *run.set;
  set.calibration_date = calibration_date();
  set.set_hourly_steps_sub_basin();
  const std::int32_t n = set.calibration_steps;
  const std::int32_t dt = set.calibration_time_step;
  run.storm = storm(n);
  DISCRETE_VARIABLE rain;
  rain.values = run.storm;
  rain.count = n;
  rain.step = dt;
  rain.start = set.calibration_date;
  rain.start.add_steps_date_time(-n, dt);
  const std::int64_t first =
      set.calibration_date.seconds - 7200 * std::int64_t{set.calibration_hours};
  const std::int64_t end = set.calibration_date.seconds + 3600;
  // The storm through a hydrograph at a time: the rain of the steps before it.
  const auto response = [&](const UNIT_HYDROGRAPH& uh, std::int64_t t) {
    const std::int64_t c = (t - rain.start.seconds) / dt;
    if (c < 1) return 0.0;
    return uh.value_unit_hydrograph(static_cast<std::int32_t>(c), rain) * uh.area_of_influence /
           3.6;
  };
  // What station g's file holds at time t, as its float32 value.
  std::function<float(std::int32_t, std::int64_t)> measured = [&](std::int32_t g,
                                                                  std::int64_t t) -> float {
    const NODE_2D_FD_BASIN* node = set.get_outlet_node_sub_basin(g, 0);
    const SUB_BASIN_NODE_STATE& state = *node->find_sub_basin_state();
    const UNIT_HYDROGRAPH& whole = *state.upstream_hydrograph;
    if (kind == StationFiles::whole_basin) return static_cast<float>(response(whole, t));
    const UNIT_HYDROGRAPH* own = state.own_sub_basin_hydrograph.get();
    double q = response(own != nullptr && own->nb_ordinates > 0 ? *own : whole, t);
    std::vector<std::int32_t> items;
    std::vector<std::int8_t> codes;
    if (g <= set.station_dependencies.size())
      set.station_dependencies.get_dependencies(g, items, codes);
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (codes[k] != 1) continue;
      const std::int32_t shift = set.get_outlet_node_sub_basin(items[k], 0)->integer_values()[1] -
                                 node->integer_values()[1];
      q += measured(items[k], t - std::int64_t{shift} * dt);
    }
    return static_cast<float>(q);
  };
  run.observed.clear();
  for (std::int32_t g = 1; g <= set.stations_kind1.count; ++g) {
    HOURLY_VALUES series;
    const LIST_OF_STATIONS& entry = set.stations_kind1.stations[static_cast<std::size_t>(g - 1)];
    series.init_hourly_values(set.stations_kind1.directory, g, entry.station, first, end);
    for (std::int32_t k = 0; k < series.count; ++k) {
      series.values[static_cast<std::size_t>(k)] = measured(g, first + std::int64_t{3600} * k);
      series.status[static_cast<std::size_t>(k)] = status_measured;
    }
    series.write_station_file_hourly_values();
    std::vector<double> at_dates;
    for (std::int32_t t = n - 1; t >= 0; --t)
      at_dates.push_back(measured(g, set.calibration_date.seconds - std::int64_t{dt} * t));
    run.observed.push_back(std::move(at_dates));
  }
}

// The whole chain in folder (made when missing), the calibration last. Its
// files, scripts included, land in the folder: it becomes the working
// directory for the call.
inline Run run_catchment(const std::string& folder, const Settings& settings) {
  Run run;
  run.folder = std::filesystem::absolute(folder).string();
  write_inputs(run.folder, settings);
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(run.folder);
  try {
    build_catchment(run, settings);
    write_station_files(run, settings.station_files);
    run.set->run_rain_calibration_sub_basin(calibration_date());
  } catch (...) {
    std::filesystem::current_path(saved);
    throw;
  }
  std::filesystem::current_path(saved);
  return run;
}

}  // namespace vorozo::example
