/*
 * Advances one river cell by a finite-volume step and keeps track of whether it is wet. Border
 * flux differences and sources form the right-hand sides, a friction law writes a coefficient into
 * source()[1], and the updates combine both with the previous values into a new area and
 * discharge. These stages pass data only through the cell's own arrays, so section values must
 * match the current area before friction is computed, and friction and right-hand sides must be
 * ready before an update. The Newton solves use the same arrays as scratch space and leave the
 * current area at the solution.
 */
#include "network1d/node_1d_pure_water.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "core/error.hpp"
#include "network1d/border_fv_1d.hpp"
#include "network1d/internal_helpers.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "numerics/circular_conduit.hpp"
#include "numerics/newton_finite_difference.hpp"

namespace vorozo {

namespace {

constexpr double kTwoG = kGravity1d + kGravity1d;
// The Newton solves of a cell's area: a fixed difference step, and no area
// below kNewtonSmallestArea.
constexpr NewtonStops kAreaNewton{1e-6, 100, NewtonGuard::kCorrection};
constexpr double kNewtonSmallestArea = 1e-5;
constexpr double area_step(double /*area*/) {
  return 0.001;
}
// Pulls back a Newton step that would make the area zero or negative, since the solved functions
// divide by it: a next area of -0.3 becomes 1e-5, while 2.0 passes unchanged.
double kept_area(double /*area*/, double next) {
  return std::max(kNewtonSmallestArea, next);
}

// Zero-based positions in unknowns(). is_negative_node_1d_pw counts from 1 instead, so the area is
// 1 here and 2 there.
enum Unknown1d : std::size_t { kBed = 0, kArea = 1, kDischarge = 2 };
enum Flux1d : std::size_t {
  kMass = 0,
  kConvective = 1,
  kFluxArea = 2,
  kAreaSquared = 3,
  kLevel = 4
};

double sign_of(double v) {
  return v < 0.0 ? -1.0 : 1.0;
}

// Lets callers index up to kLevel without their own test. The span views the border's storage, so
// it must not outlive the border.
std::span<double> border_fluxes(const BORDER_FV_1D* border, const NODE_1D_FV& cell,
                                const char* side) {
  if (border == nullptr || border->fluxes().size() < 5) {
    throw ArgumentError("pure-water cell: " + cell.describe_cell() + " has no " + side +
                        " border with five fluxes");
  }
  return border->fluxes();
}

}  // namespace

// ---- Flags and tests -------------------------------------------------------------------

std::int32_t NODE_1D_PURE_WATER::reset_node_1d_pw() {
  list_index = 0;
  celerity = 0.0;
  counted = false;
  wet = false;
  type_of_strong_bc = 0;
  fed_from_outside = false;
  wetted_by_front = false;
  return 0;
}

// The celerity, the strong condition's kind and fed_from_outside survive, because drying does not
// change how the cell is fed or bounded.
void NODE_1D_PURE_WATER::dry_reset() {
  counted = false;
  wet = false;
  wetted_by_front = false;
  list_index = 0;
  zero_unknowns_node_1d_pw(kLevelStart);
}

// A negative area also counts as dry, while exactly 1e-10 is wet. A cell with too few unknowns is
// reported as not dry.
bool NODE_1D_PURE_WATER::is_dry_node_1d_pw(std::int8_t level) {
  const std::span<UNKNOWNS_NODE> u = unknowns();
  if (u.size() <= kArea) return false;
  const double* a = level_value(u[kArea], level);
  return a != nullptr && *a < kDryCellArea;
}

bool NODE_1D_PURE_WATER::is_negative_node_1d_pw(std::int32_t unknown) {
  const std::span<UNKNOWNS_NODE> u = unknowns();
  if (unknown < 1 || static_cast<std::size_t>(unknown) > u.size()) return false;
  return u[static_cast<std::size_t>(unknown - 1)].estimation < 0.0;
}

void NODE_1D_PURE_WATER::check_wet_node_1d_pw() {
  if (is_dry_node_1d_pw(kLevelStart)) {
    dry_reset();
    return;
  }
  set_wet_flags();
  mesh_1d_fv("check_wet_node_1d_pw").computed_nodes.add_node_to_counted_list_1d_fv(this);
}

// True means dry here, whereas test_dry_node_1d_pw returns true for wet; swapping the two calls
// inverts the caller's logic.
bool NODE_1D_PURE_WATER::check_dry_node_1d_pw() {
  if (!is_dry_node_1d_pw(kLevelStart)) return false;
  dry_reset();
  return true;
}

bool NODE_1D_PURE_WATER::test_dry_node_1d_pw() {
  if (is_dry_node_1d_pw(kLevelStart)) {
    dry_reset();
    return false;
  }
  set_wet_flags();
  return true;
}

void NODE_1D_PURE_WATER::zero_unknowns_node_1d_pw(std::int8_t level) {
  const std::span<UNKNOWNS_NODE> u = unknowns();
  // Starts at 1 to keep the bed elevation, which stays valid in a dry cell.
  for (std::size_t k = 1; k < u.size(); ++k) {
    if (double* v = level_value(u[k], level)) *v = 0.0;
  }
  const std::span<double*> s = section_values();
  // Section values are not stored per level, so they are cleared whichever level was asked for.
  // The fourth, which linking sets to 1, is left alone.
  for (std::size_t k = 0; k < std::min<std::size_t>(3, s.size()); ++k) {
    if (s[k] != nullptr) *s[k] = 0.0;
  }
}

void NODE_1D_PURE_WATER::zero_new_area_node_1d_pw() {
  unknowns()[kArea].estimation = 0.0;
}

void NODE_1D_PURE_WATER::scale_unknown_node_1d_pw(std::int8_t level, double factor) {
  if (double* q = level_value(unknowns()[kDischarge], level)) *q *= factor;
}

// ---- Velocity, celerity, limiter -------------------------------------------------------

void NODE_1D_PURE_WATER::velocity_node_1d_pw(std::int8_t level, double& velocity, double& depth) {
  const std::span<UNKNOWNS_NODE> u = unknowns();
  const double* a = level_value(u[kArea], level);
  const double* q = level_value(u[kDischarge], level);
  if (a == nullptr || q == nullptr || *a == 0.0) {
    velocity = 0.0;
    // A tiny positive depth rather than 0 lets a Froude number be formed as 0 / sqrt(g h) = 0
    // instead of 0/0.
    depth = 1e-200;
    return;
  }
  velocity = std::abs(*q) / *a;
  depth = *section_values()[1];
}

double NODE_1D_PURE_WATER::celerity_node_1d_pw() {
  double u = 0.0;
  double h = 0.0;
  velocity_node_1d_pw(kLevelCurrent, u, h);
  if (mesh_1d_fv("celerity_node_1d_pw").step_mode == StepMode::time_accurate) {
    celerity = u + std::sqrt(kGravity1d * h);
  } else {
    celerity = std::abs(kGravity1d * h - u * u);
  }
  return celerity;
}

void NODE_1D_PURE_WATER::limit_froude_node_1d_pw(std::int8_t level) {
  if (is_dry_node_1d_pw(level)) {
    zero_unknowns_node_1d_pw(level);
    return;
  }
  double u = 0.0;
  double h = 0.0;
  velocity_node_1d_pw(level, u, h);
  const double froude = u / std::sqrt(kGravity1d * h);
  const double most = mesh_1d_fv("limit_froude_node_1d_pw").max_froude;
  // At a fixed area the Froude number is proportional to Q, so one scaling lands on the limit: a
  // Froude number of 4 with a limit of 2 halves the discharge.
  if (froude > most) scale_unknown_node_1d_pw(level, most / froude);
}

bool NODE_1D_PURE_WATER::check_positivity_node_1d_pw(double& factor, bool losses_flow_out) {
  const MESH_1D_FV& m = mesh_1d_fv("check_positivity_node_1d_pw");
  const double up = border_fluxes(upstream_border, *this, "upstream")[kMass];
  const double down = border_fluxes(downstream_border, *this, "downstream")[kMass];
  // Fluxes count positive from upstream to downstream, so water leaves through a negative upstream
  // flux or a positive downstream one.
  double outflow = std::max(0.0, -up) + std::max(0.0, down);
  const double s3 = source()[2];
  if (losses_flow_out && s3 < 0.0) outflow -= s3;
  // Nothing leaves: no multiplier empties the cell.
  if (outflow == 0.0) {
    factor = 1.0;
    return false;
  }
  // The multiplier of the outflow that would bring the current area to exactly 0. With an area of
  // -0.5, outflow 2, dt 10 and length 20, the outflow removes 1.0 and the factor is 0.5: halving
  // it gives back the missing 0.5. A positive area gives a factor above 1.
  factor = unknowns()[kArea].estimation / (outflow * m.dt / length) + 1.0;
  return factor < 1.0;
}

void NODE_1D_PURE_WATER::accumulate_rk_stage_node_1d_pw() {
  const MESH_1D_FV& m = mesh_1d_fv("accumulate_rk_stage_node_1d_pw");
  const std::int32_t stage = m.current_stage;
  if (stage < 1 || static_cast<std::size_t>(stage) > m.rk_coefficients.size()) {
    throw ArgumentError("accumulate_rk_stage_node_1d_pw: stage " + std::to_string(stage) +
                        " has no Runge-Kutta weight");
  }
  const double w = m.rk_coefficients[static_cast<std::size_t>(stage - 1)];
  const std::span<UNKNOWNS_NODE> u = unknowns();
  // Adds to next_value, which must therefore be 0 before the first stage. Weights 0.5 and 0.5
  // would give the mean of two stages.
  u[kArea].next_value += w * u[kArea].estimation;
  u[kDischarge].next_value += w * u[kDischarge].estimation;
}

// ---- Sections --------------------------------------------------------------------------

void NODE_1D_PURE_WATER::link_section_values_node_1d_pw() {
  const std::span<double*> s = section_values();
  if (s.size() < 4) {
    throw ArgumentError("link_section_values_node_1d_pw: " + describe_cell() +
                        " has fewer than four section values");
  }
  if (section_table != nullptr) {
    // Resized before the addresses are taken, because growing the storage can move it. Any later
    // growth needs a new link, or these pointers dangle.
    section_table->results.resize(
        static_cast<std::size_t>(std::max<std::int32_t>(section_table->nb_columns, 4)));
    // The indices cross because the table puts the depth first, while the cell reads it as its
    // second section value.
    s[0] = &section_table->results[1];
    s[1] = &section_table->results[0];
    s[2] = &section_table->results[2];
  } else {
    for (std::int32_t k = 1; k <= 3; ++k) {
      double* own = own_section_value(k);
      *own = 0.0;
      s[static_cast<std::size_t>(k - 1)] = own;
    }
  }
  // Linking again keeps an existing fourth pointer and only resets its value to 1.
  if (s[3] == nullptr) s[3] = own_section_value(4);
  *s[3] = 1.0;
}

// ---- Friction --------------------------------------------------------------------------

void NODE_1D_PURE_WATER::apply_friction_law(double u, double r, bool slope) {
  double& s2 = source()[1];
  const double roughness = auxiliary_values()[0];
  const double speed = slope ? u * u : u;
  switch (mesh_1d_fv("friction").friction_law) {
    case kFrictionBazin: {
      // The fourth root of r squared is the square root of the radius, and c is a Chezy
      // coefficient: zero roughness gives c = 87.
      const double c = 87.0 / (1.0 + roughness / std::pow(r * r, 0.25));
      s2 = speed / (c * c * r);
      return;
    }
    case kFrictionColebrook:
    case kFrictionBarrBathurst: {
      // Four times the hydraulic radius is the equivalent pipe diameter, which lets an open
      // channel use the conduit friction factors.
      const double d = 4.0 * r;
      const double reynolds = u * d / 1e-6;
      const double f = mesh_1d_fv("friction").friction_law == kFrictionColebrook
                           ? friction_factor_regimes_checked(roughness / d, reynolds)
                           : friction_factor_regimes(roughness / d, reynolds);
      s2 = f / d * speed / kTwoG;
      return;
    }
    case kFrictionManning:
      s2 = r <= kManningSmallestRadius ? 0.0
                                       : roughness * roughness * speed / std::pow(r, 4.0 / 3.0);
      return;
    default:
      return;
  }
}

void NODE_1D_PURE_WATER::friction_term_node_1d_pw() {
  // Cleared first so that a cell without area, or an unknown law, ends with no friction instead of
  // the previous call's value.
  source()[1] = 0.0;
  const std::span<UNKNOWNS_NODE> v = unknowns();
  const double a = v[kArea].estimation;
  if (a <= 0.0) return;
  apply_friction_law(std::abs(v[kDischarge].estimation) / a, a / *section_values()[2], false);
}

// Divides by the area without testing it, so the current area must be nonzero and the section
// values must belong to it.
void NODE_1D_PURE_WATER::friction_slope_node_1d_pw() {
  const std::span<UNKNOWNS_NODE> v = unknowns();
  const double a = v[kArea].estimation;
  const double q = v[kDischarge].estimation;
  apply_friction_law(std::abs(q) / a, a / *section_values()[2], true);
  source()[1] *= sign_of(q);
}

// Also rewrites source()[1] through the friction term. The argument a must differ from 1 and b
// from 0, or the last division has a zero divisor.
double NODE_1D_PURE_WATER::implicit_coefficient_node_1d_pw(double a, double b) {
  const std::span<UNKNOWNS_NODE> v = unknowns();
  const double area = v[kArea].estimation;
  friction_term_node_1d_pw();
  // A dry cell has no friction (s2 = 0): 0, whatever its section holds.
  if (area <= 0.0) return 0.0;
  const double r = area / *section_values()[2];
  const double u = std::abs(v[kDischarge].estimation) / area;
  return source()[1] * u * r / ((a - 1.0) * b);
}

// ---- Right-hand sides and updates ------------------------------------------------------

void NODE_1D_PURE_WATER::continuity_rhs_node_1d_pw() {
  const std::span<double> up = border_fluxes(upstream_border, *this, "upstream");
  const std::span<double> down = border_fluxes(downstream_border, *this, "downstream");
  const std::span<double> s = source();
  // With 5 m3/s entering, 3 leaving, a length of 10 and no sources, the area grows at 0.2 m2/s.
  rhs()[0] = s[0] + s[2] - (down[kMass] - up[kMass]) / length;
}

void NODE_1D_PURE_WATER::source_rhs_node_1d_pw() {
  const std::span<double> s = source();
  rhs()[0] = s[0] + s[2];
}

void NODE_1D_PURE_WATER::momentum_rhs_node_1d_pw() {
  const std::span<double> up = border_fluxes(upstream_border, *this, "upstream");
  const std::span<double> down = border_fluxes(downstream_border, *this, "downstream");
  // The mean of the borders' areas, which their squares' difference over
  // their difference is too, but for the digits that quotient loses when
  // the areas are close (nearly uniform flow).
  const double mean_area = 0.5 * (down[kFluxArea] + up[kFluxArea]);
  const std::span<double> s = source();
  // Pressure and bed slope act together through the water level, so still water with a level
  // surface gives 0 even over an uneven bed.
  double r = -((down[kConvective] - up[kConvective]) +
               kGravity1d * mean_area * (down[kLevel] - up[kLevel])) /
             length;
  // A dry cell fed by a source carries no velocity into it (0/0 otherwise).
  const std::span<UNKNOWNS_NODE> v = unknowns();
  const double a = v[kArea].estimation;
  const double velocity = a == 0.0 ? 0.0 : v[kDischarge].estimation / a;
  // Lateral water is taken to move at the cell's own velocity, so a loss, with its negative
  // source, removes momentum in proportion.
  if (s[0] != 0.0) r += velocity * s[0];
  if (s[2] != 0.0) r += velocity * s[2];
  rhs()[1] = r;
}

void NODE_1D_PURE_WATER::update_area_node_1d_pw() {
  UNKNOWNS_NODE& a = unknowns()[kArea];
  // Starts from previous_value, not the current estimate, so repeated stages within a step do not
  // pile up.
  a.estimation = a.previous_value + mesh_1d_fv("update_area_node_1d_pw").dt * rhs()[0];
}

void NODE_1D_PURE_WATER::update_discharge_node_1d_pw() {
  const double dt = mesh_1d_fv("update_discharge_node_1d_pw").dt;
  UNKNOWNS_NODE& q = unknowns()[kDischarge];
  // Friction is taken implicitly and needs the unsigned friction_term form: the divisor is then at
  // least 1 and can only damp. With Q0 = 10, dt = 10, no right-hand side and s2 = 0.01, the result
  // is 10 / 1.981 = 5.05.
  q.estimation = (q.previous_value + dt * rhs()[1]) / (1.0 + dt * (kGravity1d * source()[1]));
}

void NODE_1D_PURE_WATER::relax_area_node_1d_pw() {
  const double dt = mesh_1d_fv("relax_area_node_1d_pw").dt;
  const std::span<UNKNOWNS_NODE> v = unknowns();
  UNKNOWNS_NODE& a = v[kArea];
  UNKNOWNS_NODE& q = v[kDischarge];
  const double sigma = q.previous_value < 0.0 ? -1.0 : 1.0;
  // The momentum imbalance moves the area while Q is held, and the shift vanishes once the
  // right-hand side equals g s2 A. This needs the signed form from friction_slope_node_1d_pw and
  // reads the old estimate before replacing it.
  a.estimation =
      a.previous_value - sigma * dt * (rhs()[1] - (kGravity1d * source()[1]) * a.estimation);
  q.estimation = q.previous_value;
}

// ---- Selectors -------------------------------------------------------------------------

void NODE_1D_PURE_WATER::dispatch_friction_node_1d_pw(std::int8_t selector) {
  if (selector == 1) {
    friction_term_node_1d_pw();
  } else if (selector == 3) {
    friction_slope_node_1d_pw();
  }
}

// The momentum part reads the current area and discharge for its velocity, so this must run before
// dispatch_update_node_1d_pw overwrites them.
void NODE_1D_PURE_WATER::dispatch_rhs_node_1d_pw(std::int8_t selector) {
  switch (selector) {
    case 1:
      continuity_rhs_node_1d_pw();
      momentum_rhs_node_1d_pw();
      return;
    case 2:
      continuity_rhs_node_1d_pw();
      return;
    case 3:
    case 6:
      momentum_rhs_node_1d_pw();
      return;
    case 5:
      source_rhs_node_1d_pw();
      return;
    default:
      return;
  }
}

void NODE_1D_PURE_WATER::dispatch_update_node_1d_pw(std::int8_t selector) {
  switch (selector) {
    case 1:
      update_area_node_1d_pw();
      update_discharge_node_1d_pw();
      return;
    // Selectors 2 and 5 differ only in the right-hand side, with or without border fluxes, so they
    // share one update.
    case 2:
    case 5:
      update_area_node_1d_pw();
      return;
    case 3:
      update_discharge_node_1d_pw();
      return;
    case 6:
      relax_area_node_1d_pw();
      return;
    default:
      return;
  }
}

// ---- Newton solves ---------------------------------------------------------------------

double NODE_1D_PURE_WATER::solve_depth_node_1d_pw() {
  if (upstream_border == nullptr || downstream_border == nullptr) {
    throw ArgumentError("solve_depth_node_1d_pw: " + describe_cell() + " lacks a border");
  }
  const double bed_slope = std::abs(downstream_border->unknowns()[kBed].center_value -
                                    upstream_border->unknowns()[kBed].center_value) /
                           length;
  // A reference into the unknowns: each trial area is written where the section and friction
  // routines read it, while the discharge stays fixed.
  double& a_new = unknowns()[kArea].estimation;
  const auto slope_at = [&](double area) {
    a_new = area;
    compute_section_node_1d_fv(kLevelCurrent);
    friction_slope_node_1d_pw();
    return source()[1];
  };
  // No discharge, or a flat slope law: no step moves towards the root.
  a_new = detail::solved_area(
      newton_finite_difference(a_new, bed_slope, kAreaNewton, slope_at, area_step, kept_area),
      "bed slope less friction slope",
      [&] { return "solve_depth_node_1d_pw: the normal depth of " + describe_cell(); });
  // The last area evaluated may be a trial or a shifted difference point, so the section is
  // recomputed at the solution before the depth is read.
  compute_section_node_1d_fv(kLevelCurrent);
  return *section_values()[1];
}

double NODE_1D_PURE_WATER::solve_froude_depth_node_1d_pw() {
  double& a_new = unknowns()[kArea].estimation;
  // The magnitude is used because the target of 1 is positive; a reversed flow has the same
  // critical depth.
  const double q = std::abs(unknowns()[kDischarge].estimation);
  const auto froude_at = [&](double area) {
    a_new = area;
    compute_section_node_1d_fv(kLevelCurrent);
    // Area over width is the mean depth. For a width of 10 and Q = 31.3, an area of 10 gives a
    // velocity of 3.13 and a wave speed of 3.13, hence a Froude number of 1.
    return (q / area) / std::sqrt(kGravity1d * area / width);
  };
  a_new = detail::solved_area(
      newton_finite_difference(a_new, 1.0, kAreaNewton, froude_at, area_step, kept_area),
      "1 less the Froude number",
      [&] { return "solve_froude_depth_node_1d_pw: the critical depth of " + describe_cell(); });
  compute_section_node_1d_fv(kLevelCurrent);
  return *section_values()[1];
}

}  // namespace vorozo
