// Hydraulic tables of cross sections as the channel set-up builds them:
// 1000 sections of 500 vertices each (a river bed 8 to 12 m deep with
// irregular banks), depth levels every 0.01 m, four columns. Reported as
// sections per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "surfaces/cross_section.hpp"

namespace {

using vorozo::CROSS_SECTION;

constexpr int kSections = 1000;
constexpr int kVertices = 500;

std::vector<std::unique_ptr<CROSS_SECTION>> make_sections() {
  std::mt19937_64 random(34);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::unique_ptr<CROSS_SECTION>> sections;
  for (int k = 0; k < kSections; ++k) {
    auto section = std::make_unique<CROSS_SECTION>();
    const double depth = 8.0 + 4.0 * unit(random);
    for (int i = 0; i < kVertices; ++i) {
      const double t = static_cast<double>(i) / (kVertices - 1);  // 0 .. 1 across
      const double bed = depth * (1.0 - std::pow(2.0 * t - 1.0, 4.0));
      section->add_vertex_xyz_vector(100.0 * t, 100.0 - bed + 0.3 * unit(random));
    }
    sections.push_back(std::move(section));
  }
  return sections;
}

void BM_TablesAtStep(benchmark::State& state) {
  const auto sections = make_sections();
  std::int64_t rows = 0;
  for (auto _ : state) {
    for (const auto& section : sections) {
      section->compute_table_cross_section(std::nullopt, 0.01);
      rows += section->table.values.rows();
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSections);
  state.counters["rows_per_section"] =
      static_cast<double>(rows) / static_cast<double>(state.iterations() * kSections);
}
BENCHMARK(BM_TablesAtStep)->Unit(benchmark::kMillisecond);

}  // namespace
