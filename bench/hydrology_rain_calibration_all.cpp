// The rain calibration of all discharge stations at once at N = 300 steps
// and 5 complete stations (P = 1500 rows), beside the building of its
// observation rows in the same run.
//
// - BM_RainCalibrationAll/type (0 to 4): one whole calibrate_rain_all_sub_basin
//   (rows counted and built, the method, the rain stored; no figure).
//   Counters: seconds (its wall time), rows_seconds (the part of it spent
//   building the stacked rows, station by station), ratio (seconds over
//   rows_seconds), console_lines, and the processor-time forms of the
//   three (cpu_seconds, rows_cpu_seconds, cpu_ratio), which a loaded
//   machine does not inflate.
//
// Each station has its own hydrograph, largest ordinate first, and hourly
// observations of a rain step then wave with a wiggle of its own.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "bench_support.hpp"
#include "core/console.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/sub_basin.hpp"

namespace {

using namespace vorozo;
using bench::CountingConsole;
using bench::thread_seconds;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kSteps = 300;
constexpr std::int32_t kStations = 5;

// The set with the time spent building rows added up.
class TimedRowsSubBasin final : public SUB_BASIN {
 public:
  double rows_seconds = 0.0;
  double rows_cpu_seconds = 0.0;
  void setup_response_sub_basin(std::int32_t i, std::span<double> h, std::span<double> q,
                                std::int32_t& row) override {
    const auto start = Clock::now();
    const double cpu_start = thread_seconds();
    SUB_BASIN::setup_response_sub_basin(i, h, q, row);
    rows_cpu_seconds += thread_seconds() - cpu_start;
    rows_seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
};

struct Catchment {
  std::unique_ptr<DRAINAGE_BASIN> grid = std::make_unique<DRAINAGE_BASIN>();
  TimedRowsSubBasin set;

  Catchment() {
    grid->nx = kStations;
    grid->ny = 1;
    grid->dx = grid->dy = 100.0;
    grid->active_mask.allocate(grid->nx, grid->ny);
    grid->active_view_2d.associate(grid->active_mask);
    for (std::int32_t i = 1; i <= grid->nx; ++i) grid->active_mask(i, 1) = 1;
    grid->allocate_nodes_mesh_2d();
    {
      CountingConsole quiet;
      ScopedConsole use(quiet);
      grid->create_nodes_mesh_2d_fd();
    }
    grid->for_all_nodes_mesh_2d_fd(10, 4);

    DATE_TIME end;
    end.year = 2023;
    end.month = 6;
    end.day = 20;
    end.hour = 12;
    end.to_seconds_date_time();
    set.drainage_basin = grid.get();
    set.calibration_date = end;
    set.observation_end_date = end;
    set.calibration_time_step = 3600;
    set.calibration_steps = kSteps;
    set.calibrated_rain.values.assign(static_cast<std::size_t>(kSteps), 0.0);
    set.station_dependencies.init_dependency_array(kStations);
    set.measured_series.resize(static_cast<std::size_t>(kStations));
    const auto n = static_cast<std::size_t>(kSteps);
    for (std::int32_t k = 1; k <= kStations; ++k) {
      NODE_2D_FD_BASIN& node = *grid->basin_node(k);
      node.integer_values()[1] = 0;
      SUB_BASIN_NODE_STATE& s = node.sub_basin_state();
      s.is_discharge_station = true;
      s.discharge_station_index = k;
      std::vector<double> raw(static_cast<std::size_t>(12 + 4 * k));
      for (std::size_t j = 0; j < raw.size(); ++j)
        raw[j] = std::exp(-(0.2 + 0.05 * k) * static_cast<double>(j));
      const double area = 50.0 * k;
      for (std::unique_ptr<UNIT_HYDROGRAPH>* uh :
           {&s.own_sub_basin_hydrograph, &s.upstream_hydrograph}) {
        *uh = std::make_unique<UNIT_HYDROGRAPH>();
        std::vector<double> copy = raw;
        (*uh)->init_unit_hydrograph(copy);
        (*uh)->area_of_influence = area;
        (*uh)->time_step = 3600;
        (*uh)->uh_type = 4;
      }
      const UNIT_HYDROGRAPH& u = *s.own_sub_basin_hydrograph;
      DISCRETE_VARIABLE& v = set.measured_series[static_cast<std::size_t>(k - 1)];
      v.step = 3600;
      v.start = end;
      v.start.add_steps_date_time(-(kSteps - 1), 3600);
      v.values.assign(n, 0.0);
      for (std::size_t c = 0; c < n; ++c) {
        const double rain = c < n / 3 ? 1.0 : 4.0 + 2.0 * std::sin(0.2 * static_cast<double>(c));
        for (std::size_t j = 0; j < static_cast<std::size_t>(u.nb_ordinates) && c + j < n; ++j)
          v.values[c + j] += u.ordinates[j] * area / 3.6 * rain;
      }
      for (std::size_t r = 0; r < n; ++r) v.values[r] += std::sin(1.7 * static_cast<double>(r) + k);
      v.count = kSteps;
      v.end = end;
      LIST_OF_STATIONS entry;
      entry.node = k;
      set.stations_kind1.stations.push_back(entry);
    }
    set.stations_kind1.count = kStations;
  }
};

void BM_RainCalibrationAll(benchmark::State& state) {
  CountingConsole console;
  ScopedConsole use(console);
  Catchment c;
  c.set.regularization_type = static_cast<std::int32_t>(state.range(0));
  c.set.regularization_coefficient = c.set.regularization_type == 2 ? 3000.0 : 0.1;
  double seconds = 0.0;
  double cpu = 0.0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const double cpu_start = thread_seconds();
    c.set.calibrate_rain_all_sub_basin();
    cpu += thread_seconds() - cpu_start;
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(c.set.calibrated_rain.values.data());
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["seconds"] = seconds / runs;
  state.counters["rows_seconds"] = c.set.rows_seconds / runs;
  state.counters["ratio"] = seconds / c.set.rows_seconds;
  state.counters["console_lines"] = static_cast<double>(console.lines) / runs;
  state.counters["cpu_seconds"] = cpu / runs;
  state.counters["rows_cpu_seconds"] = c.set.rows_cpu_seconds / runs;
  state.counters["cpu_ratio"] = cpu / c.set.rows_cpu_seconds;
}
BENCHMARK(BM_RainCalibrationAll)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
