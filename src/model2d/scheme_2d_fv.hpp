// The shallow-water scheme of the 2-D model, as kernels on plain values: the
// side states of a cell, the flux across a face, the cell's slopes, sources,
// friction, outflow factor and update. The node and border operations call
// them on one record; the step's array passes call them over the mesh's
// arrays. Both gather the same doubles and call the same kernel, so the two
// give bitwise equal states.
//
// Unknowns of a cell: bed z, depth h (the conserved variable, never the
// level), unit discharges qx, qy. A face's normal is x for orientation 1, y
// for orientation 2; side L is its cell A (left or lower), side R its cell
// B.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "numerics/slope_limiter.hpp"

// The kernels the step's passes call per cell and per face are inlined
// whatever the compiler's estimate of their size: a call in the middle of
// a cell's arithmetic costs more there than the code it saves.
#define VOROZO_HOT_INLINE __attribute__((always_inline)) inline

namespace vorozo::scheme2d {

inline constexpr double kGravity = 9.81;
// At or below: dry for slopes, speeds and friction; its discharge is 0.
inline constexpr double kDryDepth = 1e-10;
// The depth that desingularises velocities (its fourth power).
inline constexpr double kVelocityDepth4 = 1e-16;
// Above: a cell is wet.
inline constexpr double kWetDepth = 1e-5;
// Face speed sums at or below this carry no flux.
inline constexpr double kNoSpeed = 1e-14;

// Bed, depth and the two unit discharges of a cell or of one side of a face.
struct CellState {
  double z = 0.0;
  double h = 0.0;
  double qx = 0.0;
  double qy = 0.0;
};

// What a discharge at depth h is multiplied by to give its velocity: 1 / h
// once h is well above the desingularising depth, finite at h = 0. Both
// discharges of a state share it, so it is worked out once for them.
inline double velocity_scale(double h) noexcept {
  const double h2 = h * h;
  const double h4 = h2 * h2;
  return std::sqrt(2.0) * h / std::sqrt(h4 + std::max(h4, kVelocityDepth4));
}

// What a wall shows a face on the other side: the same bed, depth and
// tangential discharge, the normal discharge reversed, so that no mass
// crosses.
inline CellState mirrored(const CellState& s, std::uint8_t orientation) noexcept {
  CellState g = s;
  if (orientation == 1) {
    g.qx = -s.qx;
  } else {
    g.qy = -s.qy;
  }
  return g;
}

// Slopes of a cell in one direction: of the level, the depth and the two
// discharges (the bed's is the level's minus the depth's).
struct Slopes {
  double eta = 0.0;
  double h = 0.0;
  double qx = 0.0;
  double qy = 0.0;
};

// The cell's values moved half a cell along its slopes (half = +dx/2 on
// the right or top side, -dx/2 on the left or bottom side), the bed being
// the level less the depth.
inline CellState moved_state(const CellState& c, const Slopes& s, double half) noexcept {
  CellState out;
  const double eta = (c.z + c.h) + half * s.eta;
  out.h = c.h + half * s.h;
  out.qx = c.qx + half * s.qx;
  out.qy = c.qy + half * s.qy;
  out.z = eta - out.h;
  return out;
}
// The state at the face half a cell away. With a constant reconstruction
// the cell's own values; with a linear one the moved state, a side left
// without water having neither depth nor discharge (its bed stays).
inline CellState side_state(const CellState& c, const Slopes& s, double half,
                            bool linear) noexcept {
  if (!linear) return c;
  CellState out = moved_state(c, s, half);
  if (!(out.h > 0.0)) {
    out.h = 0.0;
    out.qx = 0.0;
    out.qy = 0.0;
  }
  return out;
}

// Hydrostatic reconstruction variants.
enum class Hydrostatic : std::uint8_t { kLimitedBed, kHighestBed };

// The fluxes of a face, each times its open length: mass (positive from A
// to B), x and y momentum, the pressure corrections of side L and side R,
// and the mass flux again (kept as computed, before any outflow limiting).
// cell_a and cell_b are the two cells' own states (for a wall, the inner
// cell and its mirror): each side's velocities are held within theirs.
// choice 4: central-upwind; any other: central. Returns the face's largest
// wave speed, max(a+, -a-), which gives the effective Courant number.
//
// face_flux_of_velocities takes the cells' own velocities instead, normal
// (un) and tangential (ut) to the face: the array passes work them out once
// a stage for every cell rather than twice on each of its faces.
VOROZO_HOT_INLINE double face_flux_of_velocities(const CellState& left, const CellState& right,
                                                 double un_a, double ut_a, double un_b, double ut_b,
                                                 std::uint8_t orientation, std::int8_t choice,
                                                 Hydrostatic variant, double length,
                                                 double* out) noexcept {
  const bool along_x = orientation == 1;
  const double qn_l = along_x ? left.qx : left.qy;
  const double qt_l = along_x ? left.qy : left.qx;
  const double qn_r = along_x ? right.qx : right.qy;
  const double qt_r = along_x ? right.qy : right.qx;
  // Bounds from the cells' own velocities: without them thin films run
  // away at absurd face speeds.
  const double un_lo = std::min(un_a, un_b);
  const double un_hi = std::max(un_a, un_b);
  const double ut_lo = std::min(ut_a, ut_b);
  const double ut_hi = std::max(ut_a, ut_b);
  const double scale_l = velocity_scale(left.h);
  const double scale_r = velocity_scale(right.h);
  const double u_l = std::clamp(scale_l * qn_l, un_lo, un_hi);
  const double v_l = std::clamp(scale_l * qt_l, ut_lo, ut_hi);
  const double u_r = std::clamp(scale_r * qn_r, un_lo, un_hi);
  const double v_r = std::clamp(scale_r * qt_r, ut_lo, ut_hi);

  const double eta_l = left.z + left.h;
  const double eta_r = right.z + right.h;
  double hs_l = 0.0;
  double hs_r = 0.0;
  double p_l = 0.0;
  double p_r = 0.0;
  if (variant == Hydrostatic::kLimitedBed) {
    const double zs = std::min(std::max(left.z, right.z), std::min(eta_l, eta_r));
    hs_l = std::max(0.0, std::min(eta_l - zs, left.h));
    hs_r = std::max(0.0, std::min(eta_r - zs, right.h));
    p_l = 0.5 * kGravity * (left.h + hs_l) * (zs - left.z);
    p_r = 0.5 * kGravity * (right.h + hs_r) * (zs - right.z);
  } else {
    const double zs = std::max(left.z, right.z);
    hs_l = std::max(0.0, eta_l - zs);
    hs_r = std::max(0.0, eta_r - zs);
    p_l = 0.5 * kGravity * (left.h * left.h - hs_l * hs_l);
    p_r = 0.5 * kGravity * (right.h * right.h - hs_r * hs_r);
  }
  const double c_l = std::sqrt(kGravity * hs_l);
  const double c_r = std::sqrt(kGravity * hs_r);
  double a_plus = 0.0;
  double a_minus = 0.0;
  if (choice == 4) {
    a_plus = std::max(std::max(u_l + c_l, u_r + c_r), 0.0);
    a_minus = std::min(std::min(u_l - c_l, u_r - c_r), 0.0);
  } else {
    a_plus = std::max(std::abs(u_l) + c_l, std::abs(u_r) + c_r);
    a_minus = -a_plus;
  }
  const double spread = a_plus - a_minus;
  double f_mass = 0.0;
  double f_normal = 0.0;
  double f_tangent = 0.0;
  if (spread > kNoSpeed) {
    const double mass_l = hs_l * u_l;
    const double mass_r = hs_r * u_r;
    const double normal_l = mass_l * u_l + 0.5 * kGravity * hs_l * hs_l;
    const double normal_r = mass_r * u_r + 0.5 * kGravity * hs_r * hs_r;
    const double tangent_l = mass_l * v_l;
    const double tangent_r = mass_r * v_r;
    const double product = a_plus * a_minus;
    const double per_spread = 1.0 / spread;
    f_mass = (a_plus * mass_l - a_minus * mass_r + product * (hs_r - hs_l)) * per_spread;
    f_normal = (a_plus * normal_l - a_minus * normal_r + product * (mass_r - mass_l)) * per_spread;
    f_tangent = (a_plus * tangent_l - a_minus * tangent_r + product * (hs_r * v_r - hs_l * v_l)) *
                per_spread;
  }
  out[0] = f_mass * length;
  out[along_x ? 1 : 2] = f_normal * length;
  out[along_x ? 2 : 1] = f_tangent * length;
  out[3] = p_l * length;
  out[4] = p_r * length;
  out[5] = out[0];
  return std::max(a_plus, -a_minus);
}

inline double face_flux(const CellState& left, const CellState& right, const CellState& cell_a,
                        const CellState& cell_b, std::uint8_t orientation, std::int8_t choice,
                        Hydrostatic variant, double length, double* out) noexcept {
  const bool along_x = orientation == 1;
  const double scale_a = velocity_scale(cell_a.h);
  const double scale_b = velocity_scale(cell_b.h);
  const double un_a = scale_a * (along_x ? cell_a.qx : cell_a.qy);
  const double un_b = scale_b * (along_x ? cell_b.qx : cell_b.qy);
  const double ut_a = scale_a * (along_x ? cell_a.qy : cell_a.qx);
  const double ut_b = scale_b * (along_x ? cell_b.qy : cell_b.qx);
  return face_flux_of_velocities(left, right, un_a, ut_a, un_b, ut_b, orientation, choice, variant,
                                 length, out);
}

// The largest face speed a state gives: |u| + sqrt(g h); 0 when dry.
inline double cell_speed(const CellState& c) noexcept {
  if (!(c.h > kDryDepth)) return 0.0;
  const double scale = velocity_scale(c.h);
  const double u = scale * c.qx;
  const double v = scale * c.qy;
  return std::sqrt(u * u + v * v) + std::sqrt(kGravity * c.h);
}

// A cell and what its slopes read: its four neighbours (a wall's mirror
// where there is none), the derivatives of its four borders (bed, depth,
// qx, qy), and whether a real neighbour is dry.
struct SlopeStencil {
  CellState cell;
  CellState left;
  CellState right;
  CellState down;
  CellState up;
  const double* d_left = nullptr;
  const double* d_right = nullptr;
  const double* d_down = nullptr;
  const double* d_up = nullptr;
  bool dry_neighbour = false;
};

// Limiter 1 on finite values without a division: the slope is
// d = (b - a) / size scaled by min(below, above, face) / face, with
// face = |b - a| / 2, which is sign(d) min(below, above) 2 / size. False,
// leaving out untouched, where the general rules hold (NaNs, infinities, a
// vanishing difference, no size).
VOROZO_HOT_INLINE bool limiter_one_slope(double a, double c, double b, double size, double per_size,
                                         double& out) noexcept {
  const double difference = b - a;
  const double face = 0.5 * std::abs(difference);
  const double below = c - std::min(std::min(a, c), b);
  const double above = std::max(std::max(a, c), b) - c;
  if (!(size > 0.0 && face > 1e-100 * size && face <= 1e300 && below == below && above == above)) {
    return false;
  }
  const double smaller = std::min(below, above);
  if (smaller >= face) {
    out = difference * per_size;
  } else {
    const double slope = 2.0 * smaller * per_size;
    out = !(smaller > 0.0) ? 0.0 : difference > 0.0 ? slope : -slope;
  }
  return true;
}

// The slope of one quantity: its central gradient, or the limiter's slope
// where that is smaller in magnitude. The limiter is given the cell size as
// spacing, so that a smooth profile keeps its central gradient; limiter 0
// limits nothing.
VOROZO_HOT_INLINE double limited_slope(std::int8_t limiter, double tolerance, double a, double c,
                                       double b, double size, double per_size, double central) {
  if (limiter == 0) return central;
  double limited = 0.0;
  if (limiter != 1 || !limiter_one_slope(a, c, b, size, per_size, limited)) {
    limited = limited_slope_inline(limiter, a, c, b, size, size, tolerance);
  }
  return std::abs(limited) < std::abs(central) ? limited : central;
}

// Two doubles worked on side by side (two lanes), and a lane mask (all bits
// set where true), for the kernels the passes run on two quantities at
// once: each lane takes the operations of the scalar kernel in its order,
// a select standing for each branch, so that it gives the scalar bits.
using Pair = double __attribute__((vector_size(16)));
using PairMask = std::int64_t __attribute__((vector_size(16)));

VOROZO_HOT_INLINE Pair load_pair(const double* p) noexcept {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
VOROZO_HOT_INLINE void store_pair(double* p, Pair v) noexcept {
  std::memcpy(p, &v, sizeof v);
}
// std::min(x, y) and std::max(x, y) lane by lane, NaNs and signed zeros
// included: the same comparisons.
VOROZO_HOT_INLINE Pair pair_min(Pair x, Pair y) noexcept {
  return y < x ? y : x;
}
VOROZO_HOT_INLINE Pair pair_max(Pair x, Pair y) noexcept {
  return x < y ? y : x;
}
// std::abs: the sign bit cleared.
VOROZO_HOT_INLINE Pair pair_abs(Pair x) noexcept {
  return reinterpret_cast<Pair>(reinterpret_cast<PairMask>(x) &
                                static_cast<std::int64_t>(0x7fffffffffffffff));
}

// limited_slope for limiter 1 on two quantities (lanes) with the cell size
// as spacing: limiter_one_slope's operations in its order, selects for its
// branches, a lane where the general rules hold passed to them.
VOROZO_HOT_INLINE Pair limited_slopes_one(Pair a, Pair c, Pair b, double size, double per_size,
                                          Pair central, double tolerance) noexcept {
  const Pair difference = b - a;
  const Pair face = 0.5 * pair_abs(difference);
  const Pair below = c - pair_min(pair_min(a, c), b);
  const Pair above = pair_max(pair_max(a, c), b) - c;
  const PairMask general =
      ~((face > 1e-100 * size) & (face <= 1e300) & (below == below) & (above == above));
  const Pair smaller = pair_min(below, above);
  const Pair zero = {0.0, 0.0};
  const Pair slope = 2.0 * smaller * per_size;
  const Pair cut = smaller > 0.0 ? (difference > 0.0 ? slope : -slope) : zero;
  Pair limited = smaller >= face ? difference * per_size : cut;
  if (!(size > 0.0) || general[0] != 0 || general[1] != 0) [[unlikely]] {
    for (int i = 0; i < 2; ++i) {
      if (!(size > 0.0) || general[i] != 0)
        limited[i] = limited_slope_inline(1, a[i], c[i], b[i], size, size, tolerance);
    }
  }
  return pair_abs(limited) < pair_abs(central) ? limited : central;
}

// The slopes of a cell in x (x) and y (y).
VOROZO_HOT_INLINE void cell_slopes(const SlopeStencil& s, std::int8_t limiter, double tolerance,
                                   double dx, double dy, Slopes& x, Slopes& y) {
  x = Slopes{};
  y = Slopes{};
  if (!(s.cell.h > kDryDepth)) return;
  const auto one_direction = [&](const CellState& a, const CellState& b, const double* da,
                                 const double* db, double size, Slopes& out)
      __attribute__((always_inline)) {
    const double per_size = 1.0 / size;
    if (limiter == 1) {
      // The level and the depth in one pair of lanes, the discharges in the other.
      const Pair g_zh = (load_pair(da) + load_pair(db)) * 0.5;
      const Pair g_q = (load_pair(da + 2) + load_pair(db + 2)) * 0.5;
      const Pair central_eh = {g_zh[0] + g_zh[1], g_zh[1]};
      const Pair eh =
          limited_slopes_one(Pair{a.z + a.h, a.h}, Pair{s.cell.z + s.cell.h, s.cell.h},
                             Pair{b.z + b.h, b.h}, size, per_size, central_eh, tolerance);
      const Pair q = limited_slopes_one(Pair{a.qx, a.qy}, Pair{s.cell.qx, s.cell.qy},
                                        Pair{b.qx, b.qy}, size, per_size, g_q, tolerance);
      out.eta = eh[0];
      out.h = eh[1];
      out.qx = q[0];
      out.qy = q[1];
      return;
    }
    const double gz = (da[0] + db[0]) * 0.5;
    const double gh = (da[1] + db[1]) * 0.5;
    const double gqx = (da[2] + db[2]) * 0.5;
    const double gqy = (da[3] + db[3]) * 0.5;
    out.eta = limited_slope(limiter, tolerance, a.z + a.h, s.cell.z + s.cell.h, b.z + b.h, size,
                            per_size, gz + gh);
    out.h = limited_slope(limiter, tolerance, a.h, s.cell.h, b.h, size, per_size, gh);
    out.qx = limited_slope(limiter, tolerance, a.qx, s.cell.qx, b.qx, size, per_size, gqx);
    out.qy = limited_slope(limiter, tolerance, a.qy, s.cell.qy, b.qy, size, per_size, gqy);
  };
  one_direction(s.left, s.right, s.d_left, s.d_right, dx, x);
  one_direction(s.down, s.up, s.d_down, s.d_up, dy, y);
  if (tolerance > 0.0 && s.dry_neighbour) {
    x.eta = 0.0;
    y.eta = 0.0;
  }
}

// The derivatives of a border: (u(B) - u(A)) / distance for the bed, the
// depth and both discharges (one division for the four).
inline void border_derivatives(const CellState& a, const CellState& b, double distance,
                               double* out) noexcept {
  const double inverse = 1.0 / distance;
  out[0] = (b.z - a.z) * inverse;
  out[1] = (b.h - a.h) * inverse;
  out[2] = (b.qx - a.qx) * inverse;
  out[3] = (b.qy - a.qy) * inverse;
}

// The bed source of a cell in one direction, from its own side states
// (east and west, or north and south) and the open lengths of those sides.
inline double bed_source(const CellState& east, const CellState& west, double length_east,
                         double length_west) noexcept {
  return -(kGravity / 2.0) * (east.h + west.h) * (east.z - west.z) * (length_east + length_west) /
             2.0 +
         (kGravity / 4.0) * (east.h * east.h + west.h * west.h) * (length_east - length_west);
}

// The friction coefficient kappa of the semi-implicit update, from the
// cell's state and its coefficient c (law 3 Manning's n; 1 Bazin's
// coefficient; 2, 4, 5, 6 the roughness height of the Darcy laws).
double friction_coefficient(std::int8_t law, double h, double qx, double qy, double c);

// What a cell's update reads besides its fluxes.
struct CellTerms {
  double h0 = 0.0;  // start of the step
  double qx0 = 0.0;
  double qy0 = 0.0;
  double area = 0.0;
  double source = 0.0;  // depth rate, already scaled by theta when negative
  double sx = 0.0;      // bed sources
  double sy = 0.0;
  double kappa = 0.0;
};

// A cell's faces past the first of each side (a cut cell's sides in
// pieces): further(visit) calls visit(f, side) with the fluxes of each
// (side 0 left, 1 right, 2 bottom, 3 top), in the order the sums take them.
// The cell is B of the faces on its left and bottom, A of the others, as of
// its four sides. A cell with none passes NoFurtherFaces.
struct NoFurtherFaces {
  template <class Visit>
  void operator()(Visit&&) const noexcept {}
};
template <class Further>
inline constexpr bool kNoFurtherFaces = std::is_same_v<std::decay_t<Further>, NoFurtherFaces>;

// The content of a cell that its outflows may take this stage, and the
// factor that scales them (1 when nothing leaves).
template <class Further>
inline double outflow_factor(const double* f_left, const double* f_right, const double* f_down,
                             const double* f_up, Further&& further, double area, double source,
                             double content, double dt) noexcept {
  double out = 0.0;
  out += std::max(0.0, -f_left[5]);
  out += std::max(0.0, f_right[5]);
  out += std::max(0.0, -f_down[5]);
  out += std::max(0.0, f_up[5]);
  further([&](const double* f, int side) {
    out += std::max(0.0, side == 0 || side == 2 ? -f[5] : f[5]);
  });
  out += area * std::max(0.0, -source);
  if (!(out > 0.0)) return 1.0;
  return std::max(0.0, std::min(1.0, area * content / (dt * out)));
}

// The stage's new state of a cell from the limited fluxes of its borders
// and further faces, its right-hand side into rhs. Each face's pressure
// correction goes to the momentum normal to it; a cell without further
// faces adds its two in the order the plain sum takes them.
template <class Further>
inline void cell_update(const double* f_left, const double* f_right, const double* f_down,
                        const double* f_up, Further&& further, const CellTerms& t, double dt,
                        double& h, double& qx, double& qy, double* rhs) noexcept {
  double mass = 0.0;
  mass += -f_left[0];
  mass += f_right[0];
  mass += -f_down[0];
  mass += f_up[0];
  double mx = 0.0;
  mx += -f_left[1];
  mx += f_right[1];
  mx += -f_down[1];
  mx += f_up[1];
  double my = 0.0;
  my += -f_left[2];
  my += f_right[2];
  my += -f_down[2];
  my += f_up[2];
  double px = f_left[4] - f_right[3];
  double py = f_down[4] - f_up[3];
  further([&](const double* f, int side) {
    const bool lower = side == 0 || side == 2;
    mass += lower ? -f[0] : f[0];
    mx += lower ? -f[1] : f[1];
    my += lower ? -f[2] : f[2];
    double& p = side < 2 ? px : py;
    p += lower ? f[4] : -f[3];
  });
  const double per_area = 1.0 / t.area;
  const double r_h = -mass * per_area + t.source;
  double r_x;
  double r_y;
  if constexpr (kNoFurtherFaces<Further>) {
    r_x = (-mx + f_left[4] - f_right[3] + t.sx) * per_area;
    r_y = (-my + f_down[4] - f_up[3] + t.sy) * per_area;
  } else {
    r_x = (-mx + px + t.sx) * per_area;
    r_y = (-my + py + t.sy) * per_area;
  }
  rhs[0] = r_h;
  rhs[1] = r_x;
  rhs[2] = r_y;
  h = t.h0 + dt * r_h;
  const double damped = 1.0 / (1.0 + dt * t.kappa);
  qx = (t.qx0 + dt * r_x) * damped;
  qy = (t.qy0 + dt * r_y) * damped;
}

// No discharge where the depth is at or below the dry depth.
inline void fix_dry(double h, double& qx, double& qy) noexcept {
  if (!(h > kDryDepth)) {
    qx = 0.0;
    qy = 0.0;
  }
}

// The fastest a cell's water can go from its own state: |u| + 2 sqrt(g h),
// which a dry-bed front reaches; 0 where dry.
inline double reach_speed(double h, double qx, double qy) noexcept {
  if (!(h > kDryDepth)) return 0.0;
  const double scale = velocity_scale(h);
  const double vx = scale * qx;
  const double vy = scale * qy;
  return std::sqrt(vx * vx + vy * vy) + 2.0 * std::sqrt(kGravity * h);
}

// No discharge faster than froude times the wave celerity: |q| / h above
// froude sqrt(g h) is scaled down to it. A thin film at a front runs far
// above any fixed Froude number at the speed the flow gives it, so the cap
// lets a speed up to `runaway` (the largest reach_speed of the flow) pass:
// it holds back only what outruns every wave of the flow.
// A discharge under the bound is told by its square, so that the square
// roots are only taken above it.
inline void limit_froude(double h, double froude, double runaway, double& qx, double& qy) noexcept {
  if (!(h > kDryDepth)) return;
  const double q2 = qx * qx + qy * qy;
  if (froude >= 0.0 && !(q2 > froude * froude * (kGravity * h) * (h * h))) return;
  const double q = std::sqrt(q2);
  double bound = froude * std::sqrt(kGravity * h) * h;
  if (froude >= 0.0) bound = std::max(bound, runaway * h);
  if (q > bound) {
    const double scale = bound / q;
    qx *= scale;
    qy *= scale;
  }
}

}  // namespace vorozo::scheme2d
