/*
 * Moves cell values to the borders of a river network and turns them into fluxes.
 * dispatch_border_fv first sets the direction in splitting_index, then the center values, the
 * width and the convective area; the flux routines read these results, so the states must come
 * first. Derived kinds replace single steps by overriding them: closed and free borders, reach
 * ends with an imposed condition, and complex borders that hand the work to two components. The
 * remaining code registers borders in the mesh's lists, makes a border as a copy of another and
 * lets one take another's place between its cells.
 */
#include "network1d/border_1d_pure_water.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <string>

#include "core/error.hpp"
#include "core/number_text.hpp"
#include "network1d/internal_helpers.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"
#include "network1d/node_1d_pure_water.hpp"
#include "network1d/pid_controller.hpp"
#include "numerics/newton_finite_difference.hpp"

namespace vorozo {

namespace {

// Zero-based positions among the unknowns. Section records are reached by plain index instead,
// with 1 the depth that is added to the bed for the water level.
enum BorderUnknown : std::size_t { kBedB = 0, kAreaB = 1, kDischargeB = 2 };
constexpr NewtonStops kStateNewton{1e-6, 100, NewtonGuard::kCorrection};

std::span<UNKNOWNS_BORDER> checked_records(std::span<UNKNOWNS_BORDER> v, std::size_t n,
                                           const BORDER_FV_1D& b, const char* what) {
  // Guards the fixed indices the callers use afterwards. The whole span is returned, which may be
  // longer than n.
  if (v.size() < n) {
    throw ArgumentError("pure-water border: " + b.describe_border() + " has fewer than " +
                        std::to_string(n) + " " + what);
  }
  return v;
}

// The triple's sides both linked, or the error naming the border.
void check_linked(const UNKNOWNS_BORDER& u, const BORDER_FV_1D& b) {
  // Both sides are tested whatever the direction, because the means need both and the callers
  // dereference the links without a further test.
  if (u.left_value == nullptr || u.right_value == nullptr) {
    throw ArgumentError("pure-water border: " + b.describe_border() +
                        " has a value not linked to its cells");
  }
}

}  // namespace

MESH_1D_FV& BORDER_1D_PURE_WATER::network(const char* operation) const {
  if (mesh == nullptr)
    throw ArgumentError(std::string(operation) + ": " + describe_border() + " has no mesh");
  return *mesh;
}

double& BORDER_1D_PURE_WATER::convective_area() {
  MESH_1D_FV& m = network("convective_area");
  const std::int32_t row = store_row();
  // The value lives in the mesh's array at this border's row, not in the border itself. What the
  // state step writes here is what momentum_flux_border_1d_pw later divides by.
  if (row < 0 || row >= m.convective_area_values.rows()) {
    throw ArgumentError("convective_area: " + describe_border() + " has no row in its mesh");
  }
  return m.convective_area_values.row(row)[0];
}

// ---- Selectors -------------------------------------------------------------------------

void BORDER_1D_PURE_WATER::dispatch_border_fv(std::int32_t selector, std::int8_t /*flag*/) {
  if (selector != 3 && selector != 4) return;
  // The order matters: the states are chosen by the splitting_index that the direction step sets.
  // Both calls are virtual, so a derived kind runs its own rules through this one entry.
  flow_direction_border_fv();
  set_states_border_1d_pw();
}

void BORDER_1D_PURE_WATER::dispatch_fluxes_border_fv(std::int32_t selector) {
  switch (selector) {
    // 3 and 6 do the same work. A complex border sends 5 and 6 to its components, so selector 4 on
    // it computes each component's mass and momentum fluxes once, in that order.
    case 3:
    case 6:
      momentum_flux_border_1d_pw();
      return;
    case 4:
      mass_flux_border_1d_pw();
      momentum_flux_border_1d_pw();
      return;
    case 5:
      mass_flux_border_1d_pw();
      return;
    default:
      return;
  }
}

void BORDER_1D_PURE_WATER::forward_selector_border_fv(std::int32_t selector, double first,
                                                      double second) {
  // The limiter's answer is dropped here; its effect is the change to Q and F1 in place.
  if (selector == 4 || selector == 5) limit_flux_border_1d_pw(first, second);
}

void BORDER_1D_PURE_WATER::set_index_border_fv(std::int32_t position) {
  computed_position = position;
  // The twin shares the position, so either of the pair leads to the same place in the computed
  // borders.
  if (linked_border_3 != nullptr) linked_border_3->computed_position = position;
}

void BORDER_1D_COMPLEX_BC_PURE_WATER::set_index_border_fv(std::int32_t position) {
  BORDER_1D_PURE_WATER::set_index_border_fv(position);
  // The call is virtual and repeats the whole rule for a component, so the component's own twin
  // gets the position too.
  for (BORDER_FV_1D* c : {linked_border_1, linked_border_2}) {
    if (c != nullptr) c->set_index_border_fv(position);
  }
}

// ---- Lists -----------------------------------------------------------------------------

void BORDER_1D_PURE_WATER::register_border_in_lists_border_fv() {
  MESH_1D_FV& m = network("register_border_in_lists_border_fv");
  const bool up = upstream_node != nullptr && upstream_node->wet;
  const bool down = downstream_node != nullptr && downstream_node->wet;
  // A missing cell counts as dry, so a border lacking one can reach the front list but not the
  // computed one. Joining the computed list resets the kind to ordinary; joining the front list
  // leaves it as it was.
  if (up && down) {
    m.computed_borders.add_border_to_counted_list_1d_fv(this);
    kind = kBorderOrdinary;
  } else if (up || down) {
    m.front_borders.add_border_to_test_list_1d_fv(this);
  }
}

bool BORDER_1D_PURE_WATER::holds_side(const BORDER_FV_1D* reference) const noexcept {
  // The null test is needed because an unset component link is null as well and would otherwise
  // match an unset reference.
  return reference != nullptr &&
         (reference == this || reference == linked_border_1 || reference == linked_border_2);
}

void BORDER_1D_PURE_WATER::copy_state_to_linked_border_fv() {
  auto* twin = dynamic_cast<BORDER_1D_PURE_WATER*>(linked_border_3);
  if (twin == nullptr) {
    throw ArgumentError("copy_state_to_linked_border_fv: " + describe_border() +
                        " has no pure-water twin");
  }
  link_in_place_of(*twin);
  if (average_index > 0) {
    network("copy_state_to_linked_border_fv")
        .averaged_borders.replace_border_in_average_list_1d_fv(this, twin);
  }
}

void BORDER_1D_PURE_WATER::link_in_place_of(BORDER_1D_PURE_WATER& replacement) {
  // The cells are those the replacement names, not those of this border. Between two different
  // cells both links are overwritten whatever they held; only at a reach end is the old holder
  // checked, to find which side to change.
  NODE_1D_FV* up = replacement.upstream_node;
  NODE_1D_FV* down = replacement.downstream_node;
  if (up != nullptr && up == down) {
    // A reach end: its one cell keeps the replacement on the side this
    // border held (the two links name the same cell).
    if (holds_side(up->upstream_border)) up->upstream_border = &replacement;
    if (holds_side(up->downstream_border)) up->downstream_border = &replacement;
    return;
  }
  if (up != nullptr) up->downstream_border = &replacement;
  if (down != nullptr) down->upstream_border = &replacement;
}

// ---- Sections --------------------------------------------------------------------------

void BORDER_1D_PURE_WATER::allocate_tabular_relation_border_fv() {
  const std::span<UNKNOWNS_BORDER> r =
      checked_records(extra_unknowns(), kBorderSectionRecords, *this, "value records");
  if (upstream_node == nullptr || downstream_node == nullptr) {
    throw ArgumentError("allocate_tabular_relation_border_fv: " + describe_border() +
                        " lacks a cell");
  }
  if (bc_type != 0 && upstream_node->section_table != nullptr) {
    FV_BORDER_EXTRAS& e = extras();
    if (e.tabular_relations.empty()) e.tabular_relations.resize(1);
    TABULAR_RELATION& holder = e.tabular_relations[0];
    // A copy that already has rows is kept, so repeated calls do not build it again.
    // active_relation points into the object that first_relation owns and must be set anew
    // whenever that object is replaced.
    if (holder.first_relation == nullptr || holder.first_relation->values.rows() == 0) {
      holder.first_relation = std::make_unique<TABULAR_VALUES>();
      holder.first_relation->copy_tabular_values(*upstream_node->section_table);
      holder.active_relation = holder.first_relation.get();
    }
  }
  const std::span<double*> up = upstream_node->section_values();
  const std::span<double*> down = downstream_node->section_values();
  for (std::size_t k = 0; k < kBorderSectionRecords; ++k) {
    // A cell with fewer section values leaves the link null. check_linked then throws if a state
    // needs that record, while the end border's state step skips it.
    r[k].left_value = k < up.size() ? up[k] : nullptr;
    r[k].right_value = k < down.size() ? down[k] : nullptr;
  }
}

bool BORDER_1D_PURE_WATER::compare_levels_border_1d_pw(const NODE_1D_FV& a, const NODE_1D_FV& b) {
  const double bed_a = a.unknowns()[kBedB].previous_value;
  const double bed_b = b.unknowns()[kBedB].previous_value;
  // The comparison is strict, with a small margin. With bed a at 1.0 and a depth of 0.5, a bed b
  // of 1.4 gives 0.4 < 0.5 and true; a bed b of 1.5 gives false, so water just level with the
  // neighbour's bed does not count as above it.
  return bed_b - bed_a < *a.section_values()[1] - 1e-10;
}

// ---- States ----------------------------------------------------------------------------

void BORDER_1D_PURE_WATER::states_by_direction() {
  const std::span<UNKNOWNS_BORDER> u = checked_records(unknowns(), 3, *this, "unknowns");
  const std::span<UNKNOWNS_BORDER> r =
      checked_records(extra_unknowns(), kBorderSectionRecords, *this, "value records");
  for (std::size_t k = 0; k < 3; ++k) {
    check_linked(u[k], *this);
    check_linked(r[k], *this);
  }
  switch (splitting_index) {
    // Cell areas of 2 upstream and 3 downstream with discharges 4 and 5 give area 3, discharge 4
    // and convective area 2, so F2 becomes 16 / 2 = 8. The convective area thus comes from the
    // same cell as the discharge.
    case 1:
      u[kBedB].center_value = *u[kBedB].right_value;
      u[kAreaB].center_value = *u[kAreaB].right_value;
      u[kDischargeB].center_value = *u[kDischargeB].left_value;
      for (std::size_t k = 0; k < 3; ++k) r[k].center_value = *r[k].right_value;
      convective_area() = *u[kAreaB].left_value;
      width = downstream_node->width;
      return;
    case 2:
      u[kBedB].center_value = *u[kBedB].left_value;
      u[kAreaB].center_value = *u[kAreaB].left_value;
      u[kDischargeB].center_value = *u[kDischargeB].right_value;
      for (std::size_t k = 0; k < 3; ++k) r[k].center_value = *r[k].left_value;
      convective_area() = *u[kAreaB].right_value;
      width = upstream_node->width;
      return;
    case 3:
    case 4:
    case 5: {
      // The mean covers all the unknowns, including those past the third, which directions 1 and 2
      // leave untouched.
      for (std::size_t k = 0; k < u.size(); ++k) {
        check_linked(u[k], *this);
        u[k].center_value = 0.5 * (*u[k].left_value + *u[k].right_value);
      }
      for (std::size_t k = 0; k < 3; ++k) {
        r[k].center_value = 0.5 * (*r[k].left_value + *r[k].right_value);
      }
      double area = u[kAreaB].center_value;
      width = 0.5 * (upstream_node->width + downstream_node->width);
      if (splitting_index == 5) {
        // A dry cell on either side stops the discharge. With both dry the mean area is 0 and 1
        // replaces it in the divisor alone, so F2 is 0 / 1 while the area state stays 0.
        if (*u[kAreaB].left_value == 0.0 || *u[kAreaB].right_value == 0.0) {
          u[kDischargeB].center_value = 0.0;
        }
        if (area == 0.0) area = 1.0;
      }
      convective_area() = area;
      return;
    }
    // Any other direction, such as the closed one, leaves the earlier state standing.
    default:
      return;
  }
}

void BORDER_1D_PURE_WATER::set_states_border_1d_pw() {
  states_by_direction();
}

void BORDER_1D_IMPERVIOUS_INNER_BC_PURE_WATER::set_states_border_1d_pw() {
  const std::span<UNKNOWNS_BORDER> u = checked_records(unknowns(), 3, *this, "unknowns");
  const std::span<UNKNOWNS_BORDER> r =
      checked_records(extra_unknowns(), kBorderSectionRecords, *this, "value records");
  for (UNKNOWNS_BORDER& v : u) {
    check_linked(v, *this);
    v.center_value = *v.left_value;
  }
  for (std::size_t k = 0; k < 3; ++k) {
    check_linked(r[k], *this);
    r[k].center_value = *r[k].left_value;
  }
  if (upstream_node != nullptr) width = upstream_node->width;
  // This must follow the loop above, which has just copied the cell's discharge. The convective
  // area of 1 then makes F2 equal to 0 / 1 instead of a division by a possibly empty section.
  u[kDischargeB].center_value = 0.0;
  convective_area() = 1.0;
}

void BORDER_1D_FREE_BC_PURE_WATER::flow_direction_border_fv() {
  const std::span<UNKNOWNS_BORDER> u = checked_records(unknowns(), 3, *this, "unknowns");
  check_linked(u[kDischargeB], *this);
  const double up = *u[kDischargeB].left_value;
  const double down = *u[kDischargeB].right_value;
  // Without a named inside cell the stronger flow wins: 2 upstream and -5 downstream add to -3,
  // which gives direction 2. Flows that cancel exactly give 3, the means.
  const double q = inner_node == 1 ? up : inner_node == 2 ? down : up + down;
  splitting_index = q > 0.0 ? 1 : q < 0.0 ? 2 : 3;
}

void BORDER_1D_FREE_BC_PURE_WATER::set_states_border_1d_pw() {
  const std::span<UNKNOWNS_BORDER> u = checked_records(unknowns(), 3, *this, "unknowns");
  const std::span<UNKNOWNS_BORDER> r =
      checked_records(extra_unknowns(), kBorderSectionRecords, *this, "value records");
  for (std::size_t k = 0; k < 3; ++k) {
    check_linked(u[k], *this);
    check_linked(r[k], *this);
  }
  // Discharge is left out, and the convective area is not set either. Neither is needed, because
  // this kind's flux routines write 0 for F1 and F2 without reading them.
  const auto take = [&](auto side) {
    u[kBedB].center_value = side(u[kBedB]);
    u[kAreaB].center_value = side(u[kAreaB]);
    for (std::size_t k = 0; k < 3; ++k) r[k].center_value = side(r[k]);
  };
  switch (splitting_index) {
    case 1:
      take([](const UNKNOWNS_BORDER& v) { return *v.right_value; });
      width = downstream_node->width;
      return;
    case 2:
      take([](const UNKNOWNS_BORDER& v) { return *v.left_value; });
      width = upstream_node->width;
      return;
    case 3:
      take([](const UNKNOWNS_BORDER& v) { return 0.5 * (*v.left_value + *v.right_value); });
      width = 0.5 * (upstream_node->width + downstream_node->width);
      return;
    default:
      return;
  }
}

void BORDER_1D_COMPLEX_BC_PURE_WATER::set_states_border_1d_pw() {
  // The complex border writes no state of its own here. Each component runs its full dispatch,
  // direction before states, so the two may end with different directions. Components of this
  // family act only if the code is 3 or 4.
  const std::int8_t selector = network("set_states_border_1d_pw").step_code(kBorderUpdateSelector);
  for (BORDER_FV_1D* c : {linked_border_1, linked_border_2}) {
    if (c != nullptr) c->dispatch_border_fv(selector, 0);
  }
}

void BORDER_1D_OUTER_BC_PURE_WATER::set_states_border_1d_pw() {
  MESH_1D_FV& m = network("set_states_border_1d_pw");
  const std::span<UNKNOWNS_BORDER> u = checked_records(unknowns(), 3, *this, "unknowns");
  const std::span<UNKNOWNS_BORDER> r =
      checked_records(extra_unknowns(), kBorderSectionRecords, *this, "value records");
  // The values come from the left links, the inner cell's side. An unlinked unknown throws,
  // whereas an unlinked section record below just keeps its old value.
  for (UNKNOWNS_BORDER& v : u) {
    check_linked(v, *this);
    v.center_value = *v.left_value;
  }
  for (UNKNOWNS_BORDER& v : r) {
    if (v.left_value != nullptr) v.center_value = *v.left_value;
  }
  if (upstream_node != nullptr) width = upstream_node->width;
  // q is a reference, so closing the border or imposing a discharge writes straight into the
  // state. a and z are copies and keep the inner cell's values whatever a later geometry call
  // does.
  double& q = u[kDischargeB].center_value;
  const double a = u[kAreaB].center_value;
  const double z = u[kBedB].center_value;
  const std::span<double> bc = bc_values();
  // k counts from 0, the error text from 1. A reference is returned so that the series and the
  // rating can store their result as the imposed value.
  const auto bc_value = [&](std::size_t k) -> double& {
    if (bc.size() <= k) {
      throw ArgumentError("set_states_border_1d_pw: " + describe_border() + " of condition " +
                          std::to_string(bc_type) + " has no value " + std::to_string(k + 1));
    }
    return bc[k];
  };
  const auto from_series = [&] {
    const FV_BORDER_EXTRAS* e = find_extras();
    // Without a series the stored value stands. With a current time of 10 and a step of 2, stage 1
    // reads the table at 10 and later stages at 12. A table without a second result imposes 0.
    if (e == nullptr || e->bc_series == nullptr) return;
    const double t = m.current_stage <= 1 ? m.current_time : m.current_time + m.dt;
    e->bc_series->interpolate_tabular_values(t);
    bc_value(0) = e->bc_series->results.size() > 1 ? e->bc_series->results[1] : 0.0;
  };
  // The condition holds only while the inner cell's water leaves through
  // this border; otherwise it is closed.
  const auto leaving = [&] {
    if (upstream_node == nullptr) return false;
    // The sign that means outflow depends on the end: positive at the downstream end, negative at
    // the upstream one. The previous value is used, so the answer does not follow the discharge of
    // the stage being computed. Zero discharge counts as not leaving.
    const double q_old = upstream_node->unknowns()[kDischargeB].previous_value;
    if (upstream_node->downstream_border == this) return q_old > 0.0;
    if (upstream_node->upstream_border == this) return q_old < 0.0;
    return false;
  };
  const auto close = [&] {
    convective_area() = 1.0;
    q = 0.0;
  };
  switch (bc_type) {
    case kConditionDepth:
    case kConditionDepthAlt:
    case kConditionRating:
    case kConditionLevel:
    case kConditionLevelAlt:
    case kConditionMobileDam: {
      from_series();
      if (bc_type == kConditionRating) {
        const std::span<double> c = bc_coefficients();
        if (c.size() < 3) {
          throw ArgumentError("set_states_border_1d_pw: " + describe_border() +
                              " has no rating coefficients");
        }
        // Coefficients (2, 0.1, 2) and q = 8 give a depth of 0.1 + (8 / 2)^(1 / 2) = 2.1. This
        // overwrites a value just read from a series, and it needs the cell's discharge, so it
        // stands before close() can set q to 0.
        bc_value(0) = c[1] + std::pow(q / c[0], 1.0 / c[2]);
      }
      if (!leaving()) {
        close();
        return;
      }
      convective_area() = a;
      const bool depth = bc_type == kConditionDepth || bc_type == kConditionDepthAlt ||
                         bc_type == kConditionRating;
      // A level becomes a depth by taking off the bed: level 12.5 over bed 10 imposes 2.5. The
      // convective area set above remains the inner cell's, not that of the imposed depth.
      put_geometry_border_fv_1d(std::nullopt, depth ? bc_value(0) : bc_value(0) - z);
      return;
    }
    case kConditionDischarge:
      // The imposed discharge is the second value, not the first, and is taken without the outflow
      // test, so either sign passes. The section stays the inner cell's.
      q = bc_value(1);
      convective_area() = a;
      return;
    case kConditionFroude:
      if (!leaving()) {
        close();
        return;
      }
      // The solve comes before the convective area is read back, so F2 divides by the area found
      // for the Froude number and not by the inner cell's.
      solve_border_state_1d_pw(bc_value(0));
      convective_area() = u[kAreaB].center_value;
      return;
    case kConditionControlled:
      // A water-level controller moves bc value 1 before the stages; the
      // border then holds that level as a level condition does.
      if (pid_controller() != nullptr && pid_controller()->kind == kPidWaterLevel) {
        if (!leaving()) {
          close();
          return;
        }
        convective_area() = a;
        put_geometry_border_fv_1d(std::nullopt, bc_value(0) - z);
        return;
      }
      // Another quantity sets nothing here: the inner cell's state.
      convective_area() = a;
      return;
    case kConditionImpervious:
      close();
      return;
    case kConditionFree:
      // Zero gradient in depth and velocity: the border stands one cell
      // beyond the inner cell, on the bed carried on at the slope of the
      // cells before it, so the water surface keeps falling through the
      // end. Held at the inner cell's bed, the last cell has no surface
      // slope to drive it and the reach fills up behind its end.
      u[kBedB].center_value = z + (z - neighbour_bed_1d_pw(z));
      convective_area() = a;
      return;
    default:
      // A free end, a junction end (100) or a code without rule: the
      // cell's state, with the area it carries dividing Q^2.
      convective_area() = a;
      return;
  }
}

// The bed of the cell beside the inner cell, on the side away from this
// border; the inner cell's own bed when there is none.
double BORDER_1D_OUTER_BC_PURE_WATER::neighbour_bed_1d_pw(double own) const {
  const NODE_1D_FV* inner = upstream_node;
  if (inner == nullptr) return own;
  const NODE_1D_FV* next = nullptr;
  if (inner->downstream_border == this && inner->upstream_border != nullptr) {
    next = inner->upstream_border->upstream_node;
  } else if (inner->upstream_border == this && inner->downstream_border != nullptr) {
    next = inner->downstream_border->downstream_node;
  }
  // In a reach of one cell the border on the other side is an end too, and its links name that
  // same cell, so next can equal inner. Returning the own bed then gives a slope of 0.
  if (next == nullptr || next == inner || next->unknowns().empty()) return own;
  return next->unknowns()[kBedB].estimation;
}

// ---- Fluxes ----------------------------------------------------------------------------

void BORDER_1D_PURE_WATER::mass_flux_border_1d_pw() {
  fluxes()[0] = unknowns()[kDischargeB].center_value;
}

void BORDER_1D_PURE_WATER::momentum_flux_border_1d_pw() {
  const std::span<UNKNOWNS_BORDER> u = unknowns();
  const std::span<double> f = fluxes();
  const double q = u[kDischargeB].center_value;
  const double a = u[kAreaB].center_value;
  // The divisor must have been set by a state step before this runs; closed borders put 1 there
  // together with Q = 0.
  f[1] = q * q / convective_area();
  f[2] = a;
  f[3] = a * a;
  f[4] = u[kBedB].center_value + extra_unknowns()[1].center_value;
}

void BORDER_1D_FREE_BC_PURE_WATER::mass_flux_border_1d_pw() {
  fluxes()[0] = 0.0;
}

void BORDER_1D_FREE_BC_PURE_WATER::momentum_flux_border_1d_pw() {
  const std::span<UNKNOWNS_BORDER> u = unknowns();
  const std::span<double> f = fluxes();
  const double a = u[kAreaB].center_value;
  // Zero whatever discharge the state holds, so a free border passes on only its area and its
  // water level.
  f[1] = 0.0;
  f[2] = a;
  f[3] = a * a;
  f[4] = u[kBedB].center_value + extra_unknowns()[1].center_value;
}

void BORDER_1D_COMPLEX_BC_PURE_WATER::mass_flux_border_1d_pw() {
  for (BORDER_FV_1D* c : {linked_border_1, linked_border_2}) {
    if (c != nullptr) c->dispatch_fluxes_border_fv(5);
  }
}

void BORDER_1D_COMPLEX_BC_PURE_WATER::momentum_flux_border_1d_pw() {
  for (BORDER_FV_1D* c : {linked_border_1, linked_border_2}) {
    if (c != nullptr) c->dispatch_fluxes_border_fv(6);
  }
}

bool BORDER_1D_PURE_WATER::limit_flux_border_1d_pw(double factor, double reference) {
  double& q = unknowns()[kDischargeB].center_value;
  // Opposite signs, a zero and a NaN all return here with nothing changed. With factor 0.5,
  // reference 1 and Q = 4, both Q and F1 become 2; F2 is not recomputed by this routine.
  if (!(q * reference > 0.0)) return false;
  q *= factor;
  mass_flux_border_1d_pw();
  return true;
}

bool BORDER_1D_OUTER_BC_PURE_WATER::limit_flux_border_1d_pw(double factor, double reference) {
  if (BORDER_1D_PURE_WATER::limit_flux_border_1d_pw(factor, reference) &&
      bc_type == kConditionFroude) {
    const std::span<UNKNOWNS_BORDER> u = unknowns();
    const double v = u[kDischargeB].center_value / (convective_area() * bc_values()[0]);
    u[kAreaB].center_value = v * v / kGravity1d;
  }
  return false;
}

void BORDER_1D_PURE_WATER::solve_border_state_1d_pw(double target) {
  const std::span<UNKNOWNS_BORDER> u = unknowns();
  // The magnitude is taken because outflow through an upstream end has a negative Q, which would
  // give a negative Froude number that no positive target can match.
  const double q = std::abs(u[kDischargeB].center_value);
  const auto froude = [&](double area) {
    // The geometry is set first so that the width read in the next line belongs to the trial area.
    // For q = 10, area 5 and width 5 the velocity is 2 and the mean depth 1.
    put_geometry_border_fv_1d(area);
    return (q / area) / std::sqrt(kGravity1d * area / width);
  };
  // A step in proportion to the area; an area that would not stay positive
  // is halved instead.
  const double a = detail::solved_area(
      newton_finite_difference(
          u[kAreaB].center_value, target, kStateNewton, froude,
          [](double area) { return 0.001 * area; },
          [](double area, double next) { return next > 0.0 ? next : area / 2.0; }),
      "the target less the Froude number", [&] {
        return "solve_border_state_1d_pw: the area of " + describe_border() +
               " at the Froude number " + shortest_text(target);
      });
  // The solver also evaluates shifted areas for its derivative, so the last geometry set need not
  // be that of the accepted area; it is set once more here.
  put_geometry_border_fv_1d(a);
}

// ---- Copy and creation -----------------------------------------------------------------

void BORDER_1D_PURE_WATER::copy_border_1d_pw(BORDER_FV_1D& other) {
  if (other.mesh == nullptr) {
    throw ArgumentError("copy_border_1d_pw: " + other.describe_border() + " has no mesh");
  }
  MESH_1D_FV& m = *other.mesh;
  // The kind given at creation has to survive the copy, because it decides below whether
  // components are made. The condition type, in contrast, is taken from the other border.
  const std::int8_t own_kind = kind;
  set_link_border_fv_1d(m, other.position_number);
  bc_type = other.bc_type;
  width = other.width;
  node_distance = other.node_distance;
  linked_border_3 = &other;
  if (other.holds(FV_BORDER_STORE::kBcValues)) {
    const std::span<double> from = other.bc_values();
    const std::span<double> to =
        size_values(FV_BORDER_STORE::kBcValues, static_cast<std::int32_t>(from.size()));
    std::copy(from.begin(), from.end(), to.begin());
  }
  if (auto* o = dynamic_cast<BORDER_1D_PURE_WATER*>(&other))
    convective_area() = o->convective_area();
  if (other.has_fluxes()) {
    const std::span<double> from = other.fluxes();
    const std::span<double> to =
        size_values(FV_BORDER_STORE::kFluxes, static_cast<std::int32_t>(from.size()));
    std::copy(from.begin(), from.end(), to.begin());
  }
  for (const FV_BORDER_STORE::Array which :
       {FV_BORDER_STORE::kUnknowns, FV_BORDER_STORE::kExtraUnknowns}) {
    // An array the other border lacks is skipped, not emptied, so this border keeps what it had.
    if (!other.holds(which)) continue;
    const std::span<UNKNOWNS_BORDER> from =
        which == FV_BORDER_STORE::kUnknowns ? other.unknowns() : other.extra_unknowns();
    const std::span<UNKNOWNS_BORDER> to =
        size_unknowns(which, static_cast<std::int32_t>(from.size()));
    std::copy(from.begin(), from.end(), to.begin());
  }
  const std::span<double> coefficients_from = other.bc_coefficients();
  const std::span<double> coefficients_to = bc_coefficients();
  // The target is not resized here, so the shorter of the two lengths bounds the copy.
  std::copy_n(coefficients_from.begin(), std::min(coefficients_from.size(), coefficients_to.size()),
              coefficients_to.begin());
  // This gives the new border its cells. Making the cells name it in return is the work of
  // link_in_place_of.
  upstream_node = other.upstream_node;
  downstream_node = other.downstream_node;
  kind = own_kind;
  empty_operation_border_fv_1d();
  if (kind != m.complex_border_kind && kind != m.mobile_dam_border_kind) return;
  const bool dam = kind == m.mobile_dam_border_kind;
  const std::int8_t first = dam ? m.end_border_kind : m.impervious_border_kind;
  const std::int8_t second = dam ? m.end_border_kind : m.free_border_kind;
  BORDER_1D_PURE_WATER* a = create_border_1d_for_bc_kind(m, first);
  BORDER_1D_PURE_WATER* b = create_border_1d_for_bc_kind(m, second);
  for (BORDER_1D_PURE_WATER* c : {a, b}) {
    if (c == nullptr) continue;
    // Components are copied from the other border, not from this one, so it becomes their twin as
    // well. The call is recursive and goes no deeper for a component whose kind is neither of the
    // two tested above.
    c->copy_border_1d_pw(other);
    if (dam) c->allocate_extra_values_border_fv_1d();
    c->parent_border = this;
  }
  // A kind that the factory does not know leaves a null link here, which the loops over the
  // components step over.
  linked_border_1 = a;
  linked_border_2 = b;
}

BORDER_1D_PURE_WATER* create_border_1d_for_bc_kind(MESH_1D_FV& mesh, std::int8_t kind) {
  BORDER_1D_PURE_WATER* made = nullptr;
  switch (kind) {
    case kBorderOrdinary:
    case kBorderActiveSide:
      made = &mesh.add_border_1d_fv<BORDER_1D_PURE_WATER>();
      break;
    case kBorderPointedTo:
      made = &mesh.add_border_1d_fv<BORDER_1D_FREE_BC_PURE_WATER>();
      break;
    case kBorderWetSide:
      made = &mesh.add_border_1d_fv<BORDER_1D_IMPERVIOUS_INNER_BC_PURE_WATER>();
      break;
    case kBorderComposite:
    case kBorderSplit:
      made = &mesh.add_border_1d_fv<BORDER_1D_COMPLEX_BC_PURE_WATER>();
      break;
    case kBorderWithCondition:
      made = &mesh.add_border_1d_fv<BORDER_1D_OUTER_BC_PURE_WATER>();
      break;
    default:
      return nullptr;
  }
  // The kind must be in place before copy_border_1d_pw is called, which saves it at the start and
  // tests it at the end. Kinds that share a class above are told apart by this value alone.
  made->kind = kind;
  return made;
}

}  // namespace vorozo
