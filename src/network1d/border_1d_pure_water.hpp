// The border of the pure-water river network and its boundary kinds. At
// every stage a computed border finds the flow direction from its two
// cells' discharges, copies the cell values that direction chooses
// (discharge from upwind, level and area from downwind), and forms its five
// fluxes: F1 mass flux Q, F2 convective flux Q^2 / convective area, F3 area,
// F4 area squared, F5 water level. Unknowns are 1 bed, 2 area, 3 discharge;
// value records 1 area, 2 depth, 3 wetted perimeter, 4 width.
//
// Kinds (the border's `kind`, installed when it is made):
//   1  inner;  20 the border closing the steady driver's active window;
//   6  outer, with an imposed depth, level, discharge, Froude number or
//      rating (bc_type, see BORDER_1D_OUTER_BC_PURE_WATER);
//   3  free: no mass or convective flux, the level of the inside cell;
//   4  impervious: closed, no discharge;
//   5  complex: an impervious and a free component, each linked to its
//      side;  7 mobile dam: two outer components.
//   2  marks a border that entered the computed list through a wetting rule.
// The wet-dry front rules (border_fronts_1d_pw.cpp) are chosen by kind.
//
// Every border is made in its mesh's border storage: the conversions and
// the components of complex borders too (create_border_1d_for_bc_kind).
// linked_border_1 and linked_border_2 are a complex border's components,
// linked_border_3 the border this one was copied from (its twin).
#pragma once

#include <cstdint>
#include <typeinfo>

#include "network1d/border_fv_1d.hpp"

namespace vorozo {

class NODE_1D_FV;

// Boundary-condition kinds (bc_type) of an outer border.
inline constexpr std::uint8_t kConditionDepth = 1;
inline constexpr std::uint8_t kConditionDepthAlt = 11;
inline constexpr std::uint8_t kConditionRating = 51;
inline constexpr std::uint8_t kConditionLevel = 2;
inline constexpr std::uint8_t kConditionLevelAlt = 21;
inline constexpr std::uint8_t kConditionMobileDam = 127;
inline constexpr std::uint8_t kConditionDischarge = 3;
inline constexpr std::uint8_t kConditionFroude = 4;
inline constexpr std::uint8_t kConditionFree = 5;
inline constexpr std::uint8_t kConditionControlled = 8;
inline constexpr std::uint8_t kConditionImpervious = 99;

// Kind of a border that entered the computed list through a wetting rule.
inline constexpr std::int8_t kBorderWetted = 2;
// Flow direction of a closed border.
inline constexpr std::uint8_t kFlowClosed = 255;

class BORDER_1D_PURE_WATER : public BORDER_FV_1D {
 public:
  BORDER_FV_1D* parent_border = nullptr;  // for a component: its complex border

  std::string_view border_kind_name() const override { return "pure-water border"; }

  // The area dividing Q^2 in F2, in the mesh's per-border array.
  double& convective_area();

  // Selector 3 or 4: flow direction, then states; others nothing. The flag
  // is not read.
  void dispatch_border_fv(std::int32_t selector, std::int8_t flag) override;
  // 3 momentum fluxes; 4 mass then momentum; 5 mass; 6 momentum.
  void dispatch_fluxes_border_fv(std::int32_t selector) override;
  // 4 or 5: the flux limiter with (first, second).
  void forward_selector_border_fv(std::int32_t selector, double first, double second) override;
  // Both cells wet: appended to the computed borders, kind 1; one wet: to
  // the front borders; none: nothing.
  void register_border_in_lists_border_fv() override;
  // The mobile-dam update (border_fronts_1d_pw.cpp).
  bool update_mobile_structure_border_fv() override;
  // Replaced by a new border of the given kind in its place (fronts file).
  void convert_mobile_structure_border_fv(std::int8_t kind) override;
  // The twin (linked_border_3) takes this border's place between its cells
  // and in the averaged borders.
  void copy_state_to_linked_border_fv() override;
  // A bordering condition over a tabulated cell gets a copy of the cell's
  // table (once); the value records are linked to both cells' sections.
  void allocate_tabular_relation_border_fv() override;
  // computed_position, also of the twin.
  void set_index_border_fv(std::int32_t position) override;
  // This border made a copy of other, other its twin; complex kinds make
  // their components (in the mesh's storage).
  void copy_border_1d_pw(BORDER_FV_1D& other) override;
  // bed(b) - bed(a) < depth(a) - 1e-10 on the start level: a's water
  // stands above b's bed.
  bool compare_levels_border_1d_pw(const NODE_1D_FV& a, const NODE_1D_FV& b) override;
  void set_states_border_1d_pw() override;
  void mass_flux_border_1d_pw() override;
  void momentum_flux_border_1d_pw() override;
  // Newton on the area for the Froude number target (at most 100 passes,
  // ending on a derivative that is 0 or not finite).
  void solve_border_state_1d_pw(double target) override;
  // Q scaled by factor and F1 recomputed when Q flows the way of
  // reference; whether it did.
  bool limit_flux_border_1d_pw(double factor, double reference) override;

  // ---- Wet-dry front rules (border_fronts_1d_pw.cpp), by kind -----------------
  void wetting_rule_1d_pw();
  bool drying_rule_1d_pw();
  void wet_front_inner_border_1d_pw();
  void wet_front_linked_border_1d_pw();
  void wet_front_closed_border_1d_pw() { wet_front_linked_border_1d_pw(); }
  bool dry_front_inner_border_1d_pw();
  bool dry_front_linked_border_1d_pw();
  bool dry_front_closed_border_1d_pw();
  bool dry_front_alternate_border_1d_pw();

 protected:
  // The cell values the direction chooses: 1 from downstream (Q from
  // upstream), 2 the mirror, 3 to 5 means.
  void states_by_direction();
  // The cell links for a border that replaces this one: an end border's
  // one cell on the side it held.
  void link_in_place_of(BORDER_1D_PURE_WATER& replacement);
  // Whether the cell's border reference on that side is this border or
  // one of its components.
  bool holds_side(const BORDER_FV_1D* reference) const noexcept;
  MESH_1D_FV& network(const char* operation) const;

 private:
  void wet_front(bool linked);
};

// A border whose states read only its two cells and write only its own
// record: an inner border with no controller. Such borders take their
// states in any order, on any thread; the others (conditions with their
// series, controllers, complex borders writing their components) in list
// order on one.
inline bool states_of_its_own(const BORDER_FV_1D& border) {
  return typeid(border) == typeid(BORDER_1D_PURE_WATER) && border.pid_index < 0;
}

class BORDER_1D_IMPERVIOUS_INNER_BC_PURE_WATER final : public BORDER_1D_PURE_WATER {
 public:
  std::string_view border_kind_name() const override { return "impervious pure-water border"; }
  // Always closed.
  void flow_direction_border_fv() override { splitting_index = kFlowClosed; }
  // Everything from the upstream cell (after a conversion both links are
  // the wet cell), then Q = 0 and a convective area of 1.
  void set_states_border_1d_pw() override;
};

class BORDER_1D_FREE_BC_PURE_WATER final : public BORDER_1D_PURE_WATER {
 public:
  std::string_view border_kind_name() const override { return "free pure-water border"; }
  // By the sign of the inside cell's discharge (inner_node 1 upstream, 2
  // downstream, else their sum): 1, 2, or 3 for 0.
  void flow_direction_border_fv() override;
  // Bed, area and sections from the side the direction gives (3 means);
  // the discharge is not touched.
  void set_states_border_1d_pw() override;
  void mass_flux_border_1d_pw() override;
  void momentum_flux_border_1d_pw() override;
};

class BORDER_1D_COMPLEX_BC_PURE_WATER final : public BORDER_1D_PURE_WATER {
 public:
  std::string_view border_kind_name() const override { return "complex pure-water border"; }
  // Also the components'.
  void set_index_border_fv(std::int32_t position) override;
  // The components' updates with the mesh's border selector.
  void set_states_border_1d_pw() override;
  void mass_flux_border_1d_pw() override;
  void momentum_flux_border_1d_pw() override;
};

// The end of a reach. Its state is its inner cell's (upstream_node), then
// by bc_type: depth (1, 11; 51 from the rating depth = c + (Q / a)^(1 / b),
// bc_coefficients (a, c, b)), level (2, 21, 127; 8 not here: no
// controller), each applied only while the inner cell's start discharge
// leaves through this border, closed otherwise; discharge (3, value 2);
// Froude number (4, with the same outflow test); free (5); impervious (99).
// A junction end (100) or another code keeps the cell's state with a
// convective area of A.
class BORDER_1D_OUTER_BC_PURE_WATER final : public BORDER_1D_PURE_WATER {
 public:
  std::string_view border_kind_name() const override { return "outer pure-water border"; }
  void set_states_border_1d_pw() override;
  // The scaling of the base, then for a Froude condition the area of that
  // discharge; always false.
  bool limit_flux_border_1d_pw(double factor, double reference) override;

 private:
  double neighbour_bed_1d_pw(double own) const;
};

// The border that stands in the lists for what a cell links to, found at
// the border's position in the computed borders: a closed border links
// only its wet cell, so the dry cell still links the border it replaced
// (whose position it shares); a complex border's component links its
// side's cell. Otherwise the border itself.
BORDER_FV_1D* listed_border_1d_pw(const MESH_1D_FV& mesh, BORDER_FV_1D* border) noexcept;

// A new border of the class for kind (1 and 20 inner, 3 free, 4
// impervious, 5 and 7 complex, 6 outer), made in the mesh's border storage
// with kind set; null for another kind (nothing is made).
BORDER_1D_PURE_WATER* create_border_1d_for_bc_kind(MESH_1D_FV& mesh, std::int8_t kind);

}  // namespace vorozo
