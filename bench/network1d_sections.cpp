// The section update of the 1-D cells (depth, perimeter and width from the
// wetted area of the current level), 10^6 cells of one section kind per
// benchmark, every cell with a table of its own for the tabulated kinds.
//
// Each iteration also times a plain loop computing h = A / B over the same
// arrays (the areas in the cells' unknowns, the widths and depths in their
// section reals), the least a section update can cost. Counters:
// cells_per_second of the update, plain_cells_per_second of the loop, and
// section_to_plain_ratio, the update's time over the loop's; and the size of
// the cell and border records.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "network1d/border_fv_1d.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"
// The stand-in cells of the network, shared with the tests.
#include "network1d/support/network_support.hpp"

namespace {

using namespace vorozo;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kCells = 1000000;
constexpr std::int32_t kRows = 12;
constexpr std::int8_t kKinds[] = {kSectionRectangular, kSectionTable, kSectionTableWithWidth,
                                  kSectionCircular, kSectionTableWithFactor};

// A channel widening with depth: depth, area, perimeter, width.
void fill_table(TABULAR_VALUES& t, std::int32_t columns) {
  t.allocate_tabular_values(kRows, columns);
  double area = 0.0;
  for (std::int32_t i = 1; i <= kRows; ++i) {
    const double h = 0.25 * (i - 1);
    const double w = 2.0 + 1.5 * h;
    if (i > 1) area += 0.25 * (w + 2.0 + 1.5 * (h - 0.25)) / 2.0;
    t.values(i, 1) = h;
    t.values(i, 2) = area;
    t.values(i, 3) = 2.0 + 3.2 * h;
    if (columns > 3) t.values(i, 4) = w;
  }
  t.select_column_tabular_values(1);
}

struct Cells {
  test::TestMesh1DFV mesh;
  std::vector<NODE_1D_FV*> cells;
  std::int8_t kind;

  explicit Cells(std::int8_t section_kind) : kind(section_kind) {
    const bool table =
        kind == kSectionTable || kind == kSectionTableWithWidth || kind == kSectionTableWithFactor;
    if (table) {
      mesh.section_table_option = 1;
      mesh.section_table_columns = kind == kSectionTableWithWidth ? 4 : 3;
    }
    test::make_cells(mesh, kCells);
    cells = mesh.nodes;
    for (std::int32_t k = 0; k < kCells; ++k) {
      NODE_1D_FV& cell = *cells[static_cast<std::size_t>(k)];
      cell.section_type = kind;
      if (table) {
        fill_table(*cell.section_table, mesh.section_table_columns);
        cell.section_table->scale_factor = &cell.auxiliary_values()[1];
        cell.auxiliary_values()[1] = 0.2;
        cell.link_section_values_node_1d_pw();
      }
      *cell.section_values()[3] = 2.0 + 0.001 * (k % 100);  // width or diameter
      // Areas across the section's range, none empty.
      cell.unknowns()[1].estimation = 0.05 + 1.5 * static_cast<double>(k % 97) / 97.0;
    }
  }
};

// The least a section update costs: h = A / B over the same arrays.
double plain_pass_seconds(MESH_1D_FV& mesh) {
  const std::span<UNKNOWNS_NODE> u = mesh.node_values.unknowns.dense();
  const std::span<double> reals = mesh.section_reals.dense();
  const std::size_t n = reals.size() / 4;
  const auto start = Clock::now();
  for (std::size_t k = 0; k < n; ++k) reals[4 * k + 1] = u[3 * k + 1].estimation / reals[4 * k + 3];
  benchmark::DoNotOptimize(reals.data());
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_SectionUpdate(benchmark::State& state) {
  const std::int8_t kind = kKinds[state.range(0)];
  auto c = std::make_unique<Cells>(kind);
  double section_seconds = 0.0;
  double plain_seconds = 0.0;
  for (auto _ : state) {
    plain_seconds += plain_pass_seconds(c->mesh);
    const auto start = Clock::now();
    for (NODE_1D_FV* cell : c->cells) cell->compute_section_node_1d_fv(kLevelCurrent);
    benchmark::ClobberMemory();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    section_seconds += seconds;
  }
  const double updates = static_cast<double>(state.iterations()) * kCells;
  state.SetLabel("kind " + std::to_string(kind));
  state.SetItemsProcessed(state.iterations() * kCells);
  state.counters["cells_per_second"] = updates / section_seconds;
  state.counters["plain_cells_per_second"] = updates / plain_seconds;
  state.counters["section_to_plain_ratio"] = section_seconds / plain_seconds;
  state.counters["sizeof_NODE_1D_FV"] = sizeof(NODE_1D_FV);
  state.counters["sizeof_BORDER_FV_1D"] = sizeof(BORDER_FV_1D);
}

BENCHMARK(BM_SectionUpdate)->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
