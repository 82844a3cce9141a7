// The cell of the pure-water river network: the shallow-water equations in
// conservative form on one segment of a reach. Unknowns 1 bed elevation,
// 2 wetted area A, 3 discharge Q; sources 1 lateral inflow per unit length
// (m2/s), 2 the friction coefficient the friction operations write (times
// g once the momentum right-hand side is formed), 3 infiltration per unit
// length; right-hand sides 1 continuity (m2/s), 2 momentum (m3/s2); the
// auxiliary value 1 the roughness of the mesh's friction law (Manning n,
// Bazin gamma or sand roughness k in m).
//
// The cell holds no loop: the network's step calls these operations on
// every computed cell, the variant chosen by the mesh's scheme codes. The
// fluxes F1..F5 it differences are its borders' (mass flux Q, convective
// flux Q^2/A, area, area squared, water level). g is 9.81 throughout, 2 g
// formed as 9.81 + 9.81; a wetted area below 1e-10 is dry.
#pragma once

#include <cstdint>

#include "network1d/node_1d_fv.hpp"

namespace vorozo {

inline constexpr double kGravity1d = 9.81;
// Below this hydraulic radius Manning's R^(4/3) underflows: no friction.
inline constexpr double kManningSmallestRadius = 1.0097249867610689e-92;
// Wetted area below which a cell is dry.
inline constexpr double kDryCellArea = 1e-10;

// Friction laws of the mesh's friction_law.
inline constexpr std::int8_t kFrictionBazin = 1;
inline constexpr std::int8_t kFrictionColebrook = 2;
inline constexpr std::int8_t kFrictionManning = 3;
inline constexpr std::int8_t kFrictionBarrBathurst = 4;

class NODE_1D_PURE_WATER : public NODE_1D_FV {
 public:
  // Set when an outside program takes the cell's lateral inflow.
  bool fed_from_outside = false;
  // Set by the wetting rules on a cell they bring into the computed list.
  bool wetted_by_front = false;
  // List index, celerity, computed and wet flags, the strong condition's
  // kind and the two flags above to 0; returns 0.
  std::int32_t reset_node_1d_pw() override;
  // u + sqrt(g h) in a time-accurate step, |g h - u^2| in the steady
  // relaxation (the mesh's step_mode); stored as celerity.
  double celerity_node_1d_pw() override;
  // 1 friction_term_node_1d_pw, 3 friction_slope_node_1d_pw, others nothing.
  void dispatch_friction_node_1d_pw(std::int8_t selector) override;
  // 1 continuity then momentum, 2 continuity, 3 momentum, 5 sources alone,
  // 6 momentum; others nothing.
  void dispatch_rhs_node_1d_pw(std::int8_t selector) override;
  // 1 area then discharge, 2 area, 3 discharge, 5 area, 6 relaxation of the
  // area; others nothing.
  void dispatch_update_node_1d_pw(std::int8_t selector) override;
  // accumulated += w x current for area and discharge, w the mesh's weight
  // of its current stage (from 1).
  void accumulate_rk_stage_node_1d_pw() override;
  // On the start level: dry, the dry reset; wet, the flags set and the cell
  // appended to the mesh's computed cells.
  void check_wet_node_1d_pw() override;
  // Dry: the dry reset and true; wet: false, nothing changed.
  bool check_dry_node_1d_pw() override;
  // Dry: the dry reset and false; wet: the flags set (not listed) and true.
  bool test_dry_node_1d_pw() override;
  bool is_negative_node_1d_pw(std::int32_t unknown) override;
  // The area of the level below 1e-10; false for another selector.
  bool is_dry_node_1d_pw(std::int8_t level) override;
  // The level of unknowns 2..n, then section values 1 to 3, to 0.
  void zero_unknowns_node_1d_pw(std::int8_t level) override;
  void zero_new_area_node_1d_pw() override;
  // Outflow c = max(0, -F1 up) + max(0, F1 down), less the infiltration
  // source when it is a loss and losses_flow_out; factor := A_current /
  // (c dt / L) + 1, true when below 1. Without outflow: factor 1, false.
  bool check_positivity_node_1d_pw(double& factor, bool losses_flow_out) override;
  // A dry level zeroed; otherwise its discharge scaled down to the mesh's
  // max_froude when that level's Froude number (its sections computed by
  // the caller) exceeds it.
  void limit_froude_node_1d_pw(std::int8_t level) override;
  // |Q| / A of the level and the depth section value (computed for that
  // level by the caller); A = 0 or another selector gives 0 and 1e-200.
  void velocity_node_1d_pw(std::int8_t level, double& velocity, double& depth) override;
  void scale_unknown_node_1d_pw(std::int8_t level, double factor) override;
  // Links 1 to 3 at the section table's results 2, 1, 3, or at reals of
  // the cell set to 0; link 4 at a real of the cell (made once), set to 1.
  void link_section_values_node_1d_pw() override;
  // Normal depth: the area at which the friction slope equals the bed
  // slope between the borders, by Newton on the current area; the depth.
  double solve_depth_node_1d_pw() override;
  // Critical depth: the area at which the Froude number is 1; the depth.
  double solve_froude_depth_node_1d_pw() override;

  // s2 u R / ((a - 1) b), s2 from friction_term_node_1d_pw, R from the
  // section values; 0 for a cell without area (no friction there).
  virtual double implicit_coefficient_node_1d_pw(double a, double b);
  // s2 for the semi-implicit update (friction force g s2 Q); 0 when the
  // current area is <= 0.
  virtual void friction_term_node_1d_pw();
  // Signed friction slope (friction force g s2 A), the sign of Q (0 as +).
  virtual void friction_slope_node_1d_pw();
  virtual void continuity_rhs_node_1d_pw();
  virtual void source_rhs_node_1d_pw();
  // Reads the sources, changes none of them: the friction force g s2 is
  // applied by the updates.
  virtual void momentum_rhs_node_1d_pw();
  virtual void update_area_node_1d_pw();
  // Q = (Q0 + dt rhs) / (1 + dt g s2).
  virtual void update_discharge_node_1d_pw();
  // A = A0 - sign(Q0) dt (rhs - g s2 A), Q = Q0.
  virtual void relax_area_node_1d_pw();

 private:
  // The dry reset: flags and list index to 0, the start level and its
  // section values zeroed.
  void dry_reset();
  void set_wet_flags() noexcept {
    counted = true;
    wet = true;
  }
  // The friction coefficient per law at velocity u and hydraulic radius r,
  // times u (term) or u^2 (slope); unchanged for another law.
  void apply_friction_law(double u, double r, bool slope);
};

}  // namespace vorozo
