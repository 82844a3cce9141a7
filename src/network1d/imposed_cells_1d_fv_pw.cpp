// Cells held at a depth or a level: the strong condition of a 1-D cell,
// applied in every stage of a step, and the network's pass that applies
// every listed condition at the current time to the start level.
//
// The condition reads the cell's own section table. A rectangular or
// circular cell has none: it takes the area its section law gives for the
// depth, so that a listed cell of any section is served.
#include <string>

#include "core/error.hpp"
#include "mesh/time_levels.hpp"
#include "network1d/internal_helpers.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "network1d/node_1d_fv.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo {

namespace {

using detail::tabulated;

enum StrongKind { kNone, kDepth, kLevel };

StrongKind strong_kind(std::uint8_t k) {
  if (k == 1 || k == 11) return kDepth;
  if (k == 2 || k == 21) return kLevel;
  return kNone;
}

double column_two(const TABULAR_VALUES& table, const NODE_1D_FV& cell, const char* operation) {
  if (table.results.size() < 2) {
    throw ArgumentError(std::string(operation) + ": " + cell.describe_cell() +
                        " reads a table without a second column");
  }
  return table.result(2);
}

// The condition's value, refreshed from its series at t when it follows
// one.
double strong_value(NODE_1D_FV& cell, double t, const char* operation) {
  FV_NODE_EXTRAS& bc = cell.extras();
  if (bc.strong_bc_follows_series) {
    if (!bc.strong_bc_series) {
      throw ArgumentError(std::string(operation) + ": " + cell.describe_cell() +
                          " follows a series it lacks");
    }
    bc.strong_bc_series->interpolate_tabular_values(t);
    bc.strong_bc_value = column_two(*bc.strong_bc_series, cell, operation);
  }
  return bc.strong_bc_value;
}

// The area of depth h by table (depth in column 1, area in column 2).
double table_area(TABULAR_VALUES& table, double h, const NODE_1D_FV& cell, const char* operation) {
  if (table.abscissa_column != 1) table.select_column_tabular_values(1);
  table.interpolate_tabular_values(h);
  return column_two(table, cell, operation);
}

}  // namespace

TABULAR_VALUES* NODE_1D_FV::strong_bc_table_node_1d_fv() const {
  const FV_NODE_EXTRAS* bc = find_extras();
  if (bc != nullptr && bc->strong_bc_relation != nullptr) return bc->strong_bc_relation;
  return tabulated(section_type) ? section_table : nullptr;
}

void NODE_1D_FV::impose_strong_bc_node_fv() {
  constexpr const char* kOperation = "impose_strong_bc_node_fv";
  const StrongKind kind = strong_kind(type_of_strong_bc);
  if (kind == kNone) return;
  const std::span<UNKNOWNS_NODE> u = unknowns();
  if (u.size() < 2) {
    throw ArgumentError(std::string(kOperation) + ": " + describe_cell() +
                        " has fewer than two unknowns");
  }
  const MESH_1D_FV& m = mesh_1d_fv(kOperation);
  const double t = stage_forcing_time(m.current_stage, m.current_time, m.dt);
  const double value = strong_value(*this, t, kOperation);
  const double h = kind == kDepth ? value : value - u[0].previous_value;
  if (TABULAR_VALUES* table = strong_bc_table_node_1d_fv()) {
    u[1].estimation = table_area(*table, h, *this, kOperation);
  } else {
    compute_section_for_value_node_1d_fv(2, h, kLevelCurrent);
  }
  u[1].next_value = u[1].estimation;
  compute_section_node_1d_fv(kLevelCurrent);
}

void NETWORK_1D_FV_PW::update_time_dependent_values_1d_fv_pw() {
  constexpr const char* kOperation = "update_time_dependent_values_1d_fv_pw";
  const double t = current_time;
  for (NODE_1D_FV* cell : imposed_nodes.in_use()) {
    if (cell == nullptr) continue;
    const StrongKind kind = strong_kind(cell->type_of_strong_bc);
    if (kind == kNone) continue;
    const std::span<UNKNOWNS_NODE> u = cell->unknowns();
    if (u.size() < 2) {
      throw ArgumentError(std::string(kOperation) + ": " + cell->describe_cell() +
                          " has fewer than two unknowns");
    }
    const double value = strong_value(*cell, t, kOperation);
    const double h = kind == kDepth ? value : value - u[0].previous_value;
    if (TABULAR_VALUES* table = cell->strong_bc_table_node_1d_fv()) {
      u[1].previous_value = table_area(*table, h, *cell, kOperation);
    } else {
      cell->compute_section_for_value_node_1d_fv(2, h, kLevelStart);
    }
  }
}

}  // namespace vorozo
