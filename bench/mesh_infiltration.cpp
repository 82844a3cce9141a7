// 10 zones of 10^5 cells each: one step's update (two series lookups per
// zone) and apply (clear, then add weight x value), next to a plain loop
// that clears and adds the same values through the same addresses.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "mesh/mesh_gen.hpp"
#include "mesh/zones/infiltration_zone.hpp"

namespace {

constexpr int kZones = 10;
// With 10 zones this makes 1,000,000 cells, and each cell belongs to exactly one zone.
constexpr int kCells = 100000;

// Empty overrides let the mesh be instantiated; the benchmark itself only sets its dt and
// current_time.
class BenchMesh final : public vorozo::MESH_GEN {
 public:
  void init_simul() override {}
  void impose_model_parameters() override {}
  void run_simul() override {}
  void reset_simul() override {}
  void update_from_parameters(vorozo::DYNAMIC_LIST_OF_GROUP*, std::int32_t*) override {}
  std::unique_ptr<vorozo::EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      std::int32_t, const vorozo::EXCHANGE_ZONE*) override {
    return nullptr;
  }
  void add_exchange_list(std::int32_t, std::int32_t, const vorozo::EXCHANGE_LIST_OF_VERTEX&,
                         vorozo::ExchangeHandle&) override {}
  void get_exchange_values(std::span<double>, std::int32_t, std::int32_t, std::int32_t) override {}
  void put_exchange_values(std::span<const double>, std::int32_t, std::int32_t,
                           std::int32_t) override {}
  double* get_pointer_to_unknown(std::int32_t, const vorozo::CellAddress&) override {
    return nullptr;
  }
  vorozo::INFILTRATION_ZONE* get_infiltration_zone(std::int32_t) override { return nullptr; }
  vorozo::HEADER_QUOR_ARRAY get_header_mesh() const override { return {}; }
};

// The set points to mesh, and the zones' cell pointers lead into the cells vector, so a Setup must
// stay where it was built and cells must not be resized afterwards.
struct Setup {
  BenchMesh mesh;
  std::vector<double> cells = std::vector<double>(static_cast<std::size_t>(kZones) * kCells);
  vorozo::INFILTRATION_ZONES set;

  Setup() {
    mesh.dt = 1.0;
    set.mesh = &mesh;
    set.allocate_infiltration_zones(kZones);
    // Each zone's cells scattered over the whole array, as zones of a mesh.
    std::vector<std::size_t> order(cells.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    // The fixed seed repeats the same scatter on every run of a given build, which keeps timings
    // comparable.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (int z = 0; z < kZones; ++z) {
      vorozo::INFILTRATION_ZONE& zone = set.zones[static_cast<std::size_t>(z)];
      zone.allocate_tabular_values(100, 2);
      for (std::int32_t r = 1; r <= 100; ++r) {
        // Times run from 0 to 5940 in steps of 60, one per row.
        zone.values(r, 1) = 60.0 * (r - 1);
        // Values differ by zone and rise with time: zone 3 goes from 3.01 to 4.00.
        zone.values(r, 2) = z + 0.01 * r;
      }
      zone.select_column_tabular_values(1, true);
      zone.allocate_infiltration_zone_cells(kCells);
      for (int c = 0; c < kCells; ++c) {
        // Each zone takes its own slice of the permutation, zone 2 the entries 200000 to 299999,
        // so no two zones share a cell.
        zone.cells[static_cast<std::size_t>(c)] =
            &cells[order[static_cast<std::size_t>(z) * kCells + static_cast<std::size_t>(c)]];
        zone.weights[static_cast<std::size_t>(c)] = 1e-5;
      }
    }
  }
};

// Built on the first call and shared by both benchmarks, which call it ahead of their timed loops.
Setup& setup() {
  static Setup s;
  return s;
}

void BM_ZonesUpdateAndApply(benchmark::State& state) {
  Setup& s = setup();
  double t = 0.0;
  for (auto _ : state) {
    s.mesh.current_time = t;
    // Time goes up by 1 to 5000 and then returns to 0, so it stays inside the table, whose last
    // time is 5940.
    t = t < 5000.0 ? t + 1.0 : 0.0;
    s.set.update_infiltration_values();
    s.set.apply_infiltration_to_cells(1);
    benchmark::DoNotOptimize(s.cells.data());
  }
  state.SetItemsProcessed(state.iterations() * kZones * kCells);
}

void BM_PlainLoop(benchmark::State& state) {
  Setup& s = setup();
  // One constant per zone stands in for the looked-up value, so this loop's time holds no series
  // lookup.
  std::vector<double> value(kZones, 1.5);
  for (auto _ : state) {
    // Clearing comes first because the adds below accumulate; without it the sums would grow with
    // each iteration instead of ending at 1.5e-5.
    for (auto& zone : s.set.zones) {
      for (double* c : zone.cells) *c = 0.0;
    }
    for (std::size_t z = 0; z < s.set.zones.size(); ++z) {
      const auto& zone = s.set.zones[z];
      const double x = value[z];
      for (std::size_t c = 0; c < zone.cells.size(); ++c) *zone.cells[c] += zone.weights[c] * x;
    }
    benchmark::DoNotOptimize(s.cells.data());
  }
  state.SetItemsProcessed(state.iterations() * kZones * kCells);
}

BENCHMARK(BM_ZonesUpdateAndApply);
BENCHMARK(BM_PlainLoop);

}  // namespace
