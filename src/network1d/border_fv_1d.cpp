/*
 * Implements what the 1-D borders share whatever their flux procedure: set-up, links to cells,
 * time integrals of the discharge and the binary state record. The mesh must be set first, since
 * the array sizes, the reconstruction option and dt are read from it. Preparation then makes the
 * unknowns, and linking by kind joins border and cells and calls the reconstruction, which points
 * each unknown's two sides at their values. The flow direction is read through those side
 * pointers, so it needs a linked border.
 */
#include "network1d/border_fv_1d.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/error.hpp"
#include "mesh/sequential_records.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"

namespace vorozo {

FV_BORDER_STORE* BORDER_FV_1D::mesh_border_store() const {
  return mesh == nullptr ? nullptr : &mesh->border_values;
}

MESH_1D_FV& BORDER_FV_1D::owner(const char* operation) const {
  if (mesh == nullptr) {
    throw ArgumentError(std::string(operation) + ": " + describe_border() + " has no mesh");
  }
  return *mesh;
}

std::string BORDER_FV_1D::describe_border() const {
  return "border " + std::to_string(position_number);
}

// Empty also when the border has no row yet or its row lies past the coefficient array. The span
// is a view: writing through it changes the mesh's values.
std::span<double> BORDER_FV_1D::bc_coefficients() const {
  const std::int32_t row = store_row();
  if (mesh == nullptr || row < 0 || row >= mesh->bc_coefficient_values.rows()) return {};
  return mesh->bc_coefficient_values.row(row);
}

// ---- Flow direction and time integrals ---------------------------------------------

void BORDER_FV_1D::flow_direction_border_fv() {
  const std::span<const UNKNOWNS_BORDER> u = unknowns();
  if (u.size() < 3 || u[2].left_value == nullptr || u[2].right_value == nullptr) {
    throw ArgumentError("flow_direction_border_fv: " + describe_border() +
                        " has its discharge unlinked");
  }
  splitting_index = flow_direction_code(*u[2].left_value, *u[2].right_value);
}

void BORDER_FV_1D::integrate_scalar_border_fv(double weight) {
  constexpr const char* kOperation = "integrate_scalar_border_fv";
  const MESH_1D_FV& m = owner(kOperation);
  const std::span<const UNKNOWNS_BORDER> u = unknowns();
  if (u.size() < 3)
    throw ArgumentError(std::string(kOperation) + ": " + describe_border() +
                        " has no discharge (unknown 3)");
  double* sum = scalar_sum_1();
  // The sum is made on first use, so borders that are never integrated need none. With weight 0.5,
  // discharge 4 and dt 10, one call adds 20.
  if (sum == nullptr) sum = size_values(FV_BORDER_STORE::kScalarSum1, 1).data();
  *sum += weight * u[2].center_value * m.dt;
}

void BORDER_FV_1D::integrate_scalars_border_fv(double weight) {
  constexpr const char* kOperation = "integrate_scalars_border_fv";
  const MESH_1D_FV& m = owner(kOperation);
  const std::span<const UNKNOWNS_BORDER> u = unknowns();
  if (u.size() < 3)
    throw ArgumentError(std::string(kOperation) + ": " + describe_border() +
                        " has no discharge (unknown 3)");
  double* first = scalar_sum_1();
  if (first == nullptr) first = size_values(FV_BORDER_STORE::kScalarSum1, 1).data();
  double* second = scalar_sum_2();
  if (second == nullptr) second = size_values(FV_BORDER_STORE::kScalarSum2, 1).data();
  const double volume = weight * u[2].center_value * m.dt;
  *first += volume;
  *second += volume;
}

// ---- Set-up --------------------------------------------------------------------------

void BORDER_FV_1D::set_link_border_fv_1d(MESH_1D_FV& owner_mesh, std::int32_t number) {
  mesh = &owner_mesh;
  position_number = number;
  test_mark = 0;
  bc_type = 0;
  average_index = 0;
  which_average = 0;
  width = 0.0;
  node_distance = 0.0;
}

// The order matters: the allocations take their sizes from the mesh set first, and
// set_link_border_fv_1d clears bc_type, so the junction value has to be written after it.
void BORDER_FV_1D::prepare_border_fv_1d(MESH_1D_FV& owner_mesh, std::int32_t number) {
  set_link_border_fv_1d(owner_mesh, number);
  allocate_unknowns_border_fv_1d();
  if (kind == kBorderWithCondition) {
    allocate_extra_values_border_fv_1d();
    bc_type = kConditionJunction;
  }
  empty_hook_border_fv_1d();
}

void BORDER_FV_1D::allocate_unknowns_border_fv_1d() {
  constexpr const char* kOperation = "allocate_unknowns_border_fv_1d";
  const MESH_1D_FV& m = owner(kOperation);
  if (holds(FV_BORDER_STORE::kUnknowns)) {
    throw ArgumentError(std::string(kOperation) + ": " + describe_border() +
                        " holds its unknowns already (a border is prepared once)");
  }
  size_unknowns(FV_BORDER_STORE::kUnknowns, array_width(m.unknown_count));
  size_values(FV_BORDER_STORE::kCoefficients, array_width(m.border_unknown_count));
  // The holders' kinds are the network's: the base makes the holders alone.
  allocate_tabular_relations_border_fv(m.number_of_tabular_relations, m.tabular_relation_option);
}

// May be called repeatedly, unlike allocate_unknowns_border_fv_1d: existing fluxes keep their
// values.
void BORDER_FV_1D::allocate_flux_values_border_fv_1d() {
  const MESH_1D_FV& m = owner("allocate_flux_values_border_fv_1d");
  if (has_fluxes()) return;
  size_values(FV_BORDER_STORE::kFluxes, array_width(m.border_flux_count));
}

void BORDER_FV_1D::allocate_extra_values_border_fv_1d() {
  const MESH_1D_FV& m = owner("allocate_extra_values_border_fv_1d");
  size_values(FV_BORDER_STORE::kBcValues, array_width(m.border_extra_count));
}

void BORDER_FV_1D::reconstruct_border_fv_1d() {
  constexpr const char* kOperation = "reconstruct_border_fv_1d";
  const MESH_1D_FV& m = owner(kOperation);
  const std::span<UNKNOWNS_BORDER> u = unknowns();
  if (m.reconstruction == 1) {
    const auto current = [&](NODE_1D_FV* cell, const char* side) {
      if (cell == nullptr) {
        throw ArgumentError(std::string(kOperation) + ": " + describe_border() + " has no " + side +
                            " cell");
      }
      const std::span<UNKNOWNS_NODE> values = cell->unknowns();
      // The loop below indexes the cell by the border's unknowns, so a cell may hold more than the
      // border but not fewer.
      if (values.size() < u.size()) {
        throw ArgumentError(std::string(kOperation) + ": the " + side + " " +
                            cell->describe_cell() + " holds " + std::to_string(values.size()) +
                            " unknowns, the border " + std::to_string(u.size()));
      }
      return values;
    };
    const std::span<UNKNOWNS_NODE> up = current(upstream_node, "upstream");
    const std::span<UNKNOWNS_NODE> down = current(downstream_node, "downstream");
    for (std::size_t k = 0; k < u.size(); ++k) {
      // These are pointers, not copies: the sides follow the cells' estimations without another
      // call. A reach end has the same cell twice, so its left and right values are equal.
      u[k].left_value = &up[k].estimation;
      u[k].right_value = &down[k].estimation;
    }
  } else if (m.reconstruction == 2) {
    // Each side takes a value of the border's own, kept in the border's row
    // of the side values: unknown k's pair at 2k (upstream), 2k + 1.
    bool missing = false;
    // Links already set are kept. When none is empty the call ends before touching the side
    // values.
    for (const UNKNOWNS_BORDER& v : u) missing = missing || !v.left_value || !v.right_value;
    if (!missing) return;
    std::span<double> sides = view(&FV_BORDER_STORE::states, FV_BORDER_STORE::kStates);
    // Three unknowns need six values; unknown index 2 has its upstream value at 4 and its
    // downstream value at 5.
    if (sides.size() < 2 * u.size()) {
      sides = size_values(FV_BORDER_STORE::kStates, static_cast<std::int32_t>(2 * u.size()), true);
    }
    for (std::size_t k = 0; k < u.size(); ++k) {
      if (u[k].right_value == nullptr) u[k].right_value = &sides[2 * k + 1];
      if (u[k].left_value == nullptr) u[k].left_value = &sides[2 * k];
    }
  }
}

// Kinds 3, 4 and 20 look at the wet or counted flags at the time of the call, so they must be
// linked again after those flags change.
void BORDER_FV_1D::link_nodes_border_fv_1d(NODE_1D_FV* a, NODE_1D_FV* b) {
  switch (kind) {
    case kBorderOrdinary:
    case kBorderWithCondition:
      if (a == nullptr) {
        upstream_node = downstream_node = b;
        if (b != nullptr) b->upstream_border = this;
      } else if (b == nullptr) {
        upstream_node = downstream_node = a;
        a->downstream_border = this;
      } else {
        upstream_node = a;
        downstream_node = b;
        a->downstream_border = this;
        b->upstream_border = this;
      }
      reconstruct_border_fv_1d();
      return;
    case kBorderPointedTo:
      if (a != nullptr) a->downstream_border = this;
      if (b != nullptr) b->upstream_border = this;
      {
        // If neither cell is counted, inner_node keeps its former value. The border's own cell
        // links are not touched for this kind.
        const bool a_active = a != nullptr && a->counted;
        const bool b_active = b != nullptr && b->counted;
        if (a_active && b_active) {
          inner_node = 0;
        } else if (a_active) {
          inner_node = 1;
        } else if (b_active) {
          inner_node = 2;
        }
      }
      return;
    case kBorderWetSide:
      // The upstream cell wins when both are wet. Only the chosen cell is made to point here, and
      // with no wet cell all links stay as they were.
      if (a != nullptr && a->wet) {
        upstream_node = downstream_node = a;
        a->downstream_border = this;
      } else if (b != nullptr && b->wet) {
        upstream_node = downstream_node = b;
        b->upstream_border = this;
      } else {
        return;
      }
      reconstruct_border_fv_1d();
      link_records_to_wet_cell();
      return;
    case kBorderComposite:
      // The first linked border goes last, so where both write the same cell link, its own
      // remains.
      if (linked_border_2 != nullptr) linked_border_2->link_nodes_border_fv_1d(a, b);
      if (linked_border_1 != nullptr) linked_border_1->link_nodes_border_fv_1d(a, b);
      return;
    case kBorderSplit:
    case kBorderSplitOther:
      // Each half is linked like a reach end, with null for the side it does not own.
      if (linked_border_1 != nullptr) linked_border_1->link_nodes_border_fv_1d(a, nullptr);
      if (linked_border_2 != nullptr) linked_border_2->link_nodes_border_fv_1d(nullptr, b);
      return;
    case kBorderActiveSide:
      // The downstream cell is the fallback without a check of its own flag, and may be null.
      upstream_node = downstream_node = (a != nullptr && a->counted) ? a : b;
      if (a != nullptr) a->downstream_border = this;
      if (b != nullptr) b->upstream_border = this;
      reconstruct_border_fv_1d();
      return;
    default:
      return;
  }
}

void BORDER_FV_1D::link_records_to_wet_cell() {
  // The records a conversion copied still name the dry cell on one side: a
  // closed border read from it would put the dry cell's depth (0) at the
  // wet cell's edge, and the level difference would drive water into the
  // closed border.
  if (!holds(FV_BORDER_STORE::kExtraUnknowns) || upstream_node == nullptr) return;
  const std::span<UNKNOWNS_BORDER> r = extra_unknowns();
  const std::span<double*> cell = upstream_node->section_values();
  for (std::size_t k = 0; k < std::min(r.size(), kBorderSectionRecords); ++k) {
    // Both sides share one pointer, so their difference is zero. If the cell offers only two
    // section values, records 3 and 4 become null.
    r[k].left_value = r[k].right_value = k < cell.size() ? cell[k] : nullptr;
  }
}

// ---- State ---------------------------------------------------------------------------

void BORDER_FV_1D::write_border_fv_1d(BinaryFile& file) const {
  using sequential::Record;
  (Record() << computed_position).write(file);
  // A missing cell is written as a pair of zeros, so the record keeps its four integers at a reach
  // end or on an unlinked border.
  const auto cell = [](const NODE_1D_FV* node) {
    return node != nullptr ? std::array{node->index_i, node->index_j} : std::array{0, 0};
  };
  const auto up = cell(upstream_node);
  const auto down = cell(downstream_node);
  (Record() << up[0] << up[1] << down[0] << down[1]).write(file);
  // A reader has to take these records in this same order.
  sequential::write_border_unknowns(file, unknowns());
  sequential::write_reals(file, coefficients());
  sequential::write_reals(file, fluxes());
  sequential::write_border_unknowns(file, extra_unknowns());
}

}  // namespace vorozo
