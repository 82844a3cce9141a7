// The ghost state of a border that carries a weak condition, and the flux
// through it: the scheme's face flux between the inner side and its
// ghost. Kinds 1 (depth), 2 (level) and 4 (Froude) take the outgoing
// Riemann invariant of the inner side; 3 (unit discharge) imposes its mass
// flux exactly; 5 (free outflow) mirrors the inner state.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "model2d/scheme_2d_fv.hpp"

namespace vorozo::scheme2d {

// A border's weak condition: its kind and values 1 to 3 (bc_values).
struct WeakCondition {
  std::uint8_t kind = 0;
  double v1 = 0.0;
  double v2 = 0.0;  // kind 3: unit discharge along increasing x (orientation 1) or y
  double v3 = 0.0;  // kind 3: its tangential component
};

// The depth at which an outward discharge q_out (m2/s; negative flows in)
// carries the outgoing invariant r = u_o + 2 c_i: the subcritical root of
// q_out / h + 2 sqrt(g h) = r, the critical depth where there is none.
inline double invariant_depth(double q_out, double r) noexcept {
  const auto f = [&](double h) { return q_out / h + 2.0 * std::sqrt(kGravity * h); };
  double lo = 0.0;
  if (q_out > 0.0) {
    lo = std::cbrt(q_out * q_out / kGravity);  // the critical depth, f's minimum
    if (!(f(lo) < r)) return lo;
  } else if (q_out == 0.0) {
    return r > 0.0 ? r * r / (4.0 * kGravity) : 0.0;
  }
  // f rises above lo; an upper end where it exceeds r.
  double hi = std::max({2.0 * lo, 1e-3, r > 0.0 ? r * r / kGravity : 0.0});
  for (int k = 0; k < 200 && !(f(hi) > r); ++k) hi *= 2.0;
  for (int k = 0; k < 60; ++k) {
    const double mid = 0.5 * (lo + hi);
    if (f(mid) > r) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return 0.5 * (lo + hi);
}

// The ghost of state s across a border of this orientation whose inner
// cell is A (the ghost on side B) or B.
inline CellState ghost_state(const CellState& s, const WeakCondition& c, std::uint8_t orientation,
                             bool inner_is_a) noexcept {
  const bool along_x = orientation == 1;
  const double out = inner_is_a ? 1.0 : -1.0;  // the outward normal along the axis
  const double qn = along_x ? s.qx : s.qy;
  const double qt = along_x ? s.qy : s.qx;
  const double h = std::max(s.h, 0.0);
  const double scale = velocity_scale(h);
  const double u_o = out * (scale * qn);
  const double u_t = scale * qt;
  const double c_i = std::sqrt(kGravity * h);
  double hg = h;
  double ug = u_o;
  double vg = u_t;
  switch (c.kind) {
    case 1:
    case 2: {
      hg = c.kind == 1 ? std::max(c.v1, 0.0) : std::max(0.0, c.v1 - s.z);
      ug = u_o + 2.0 * (c_i - std::sqrt(kGravity * hg));
      vg = ug > 0.0 ? u_t : 0.0;
      break;
    }
    case 3: {
      const double q_out = out * c.v2;
      hg = invariant_depth(q_out, u_o + 2.0 * c_i);
      ug = hg > 0.0 ? q_out / hg : 0.0;
      vg = hg > 0.0 ? c.v3 / hg : 0.0;
      break;
    }
    case 4: {
      const double cg = std::max(0.0, (u_o + 2.0 * c_i) / (c.v1 + 2.0));
      hg = cg * cg / kGravity;
      ug = c.v1 * cg;
      vg = ug > 0.0 ? u_t : 0.0;
      break;
    }
    default:
      return s;
  }
  CellState g;
  g.z = s.z;
  g.h = hg;
  const double qn_g = out * ug * hg;
  const double qt_g = vg * hg;
  g.qx = along_x ? qn_g : qt_g;
  g.qy = along_x ? qt_g : qn_g;
  return g;
}

// The fluxes of a boundary face (face_flux's entries) from the inner
// side state and the inner cell; kind 3 crosses with exactly v2 times the
// length. Returns the face's largest wave speed.
inline double boundary_flux(const CellState& inner_side, const CellState& inner_cell,
                            const WeakCondition& c, std::uint8_t orientation, bool inner_is_a,
                            std::int8_t choice, Hydrostatic variant, double length,
                            double* out) noexcept {
  const CellState ghost_side = ghost_state(inner_side, c, orientation, inner_is_a);
  const CellState ghost_cell = ghost_state(inner_cell, c, orientation, inner_is_a);
  const double speed = inner_is_a ? face_flux(inner_side, ghost_side, inner_cell, ghost_cell,
                                              orientation, choice, variant, length, out)
                                  : face_flux(ghost_side, inner_side, ghost_cell, inner_cell,
                                              orientation, choice, variant, length, out);
  if (c.kind == 3) {
    out[0] = c.v2 * length;
    out[5] = out[0];
  }
  return speed;
}

}  // namespace vorozo::scheme2d
