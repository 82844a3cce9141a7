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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The same operations on one double or, lane by lane, on a Pair, for the
// kernels written once for both.
VOROZO_HOT_INLINE double lane_min(double x, double y) noexcept {
  return std::min(x, y);
}
VOROZO_HOT_INLINE Pair lane_min(Pair x, Pair y) noexcept {
  return pair_min(x, y);
}
VOROZO_HOT_INLINE double lane_max(double x, double y) noexcept {
  return std::max(x, y);
}
VOROZO_HOT_INLINE Pair lane_max(Pair x, Pair y) noexcept {
  return pair_max(x, y);
}
VOROZO_HOT_INLINE double lane_abs(double x) noexcept {
  return std::abs(x);
}
VOROZO_HOT_INLINE Pair lane_abs(Pair x) noexcept {
  return pair_abs(x);
}
VOROZO_HOT_INLINE double lane_sqrt(double x) noexcept {
  return std::sqrt(x);
}
// Correctly rounded, as std::sqrt.
VOROZO_HOT_INLINE Pair lane_sqrt(Pair x) noexcept {
#if defined(__SSE2__)
  return _mm_sqrt_pd(x);
#else
  return Pair{std::sqrt(x[0]), std::sqrt(x[1])};
#endif
}
VOROZO_HOT_INLINE double lane_select(bool m, double x, double y) noexcept {
  return m ? x : y;
}
VOROZO_HOT_INLINE Pair lane_select(PairMask m, Pair x, Pair y) noexcept {
  return m ? x : y;
}
// A constant in every lane.
template <class V>
VOROZO_HOT_INLINE V splat(double v) noexcept {
  if constexpr (std::is_same_v<V, Pair>) {
    return Pair{v, v};
  } else {
    return v;
  }
}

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
template <class V>
VOROZO_HOT_INLINE V velocity_scale(V h) noexcept {
  const V h2 = h * h;
  const V h4 = h2 * h2;
  return std::sqrt(2.0) * h / lane_sqrt(h4 + lane_max(h4, splat<V>(kVelocityDepth4)));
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
//
// face_fluxes is the kernel, on a face's side states in its own frame (the
// discharges normal and tangential to it), on one face (V = double) or on
// two at once (V = Pair, a face a lane) with the same bits.
template <class V>
struct FaceSide {
  V z;
  V h;
  V qn;
  V qt;
};
template <class V>
struct FaceFluxes {
  V mass;
  V normal;
  V tangent;
  V pressure_l;
  V pressure_r;
  V speed;  // max(a+, -a-)
};
template <class V>
VOROZO_HOT_INLINE FaceFluxes<V> face_fluxes(const FaceSide<V>& left, const FaceSide<V>& right,
                                            V un_a, V ut_a, V un_b, V ut_b, std::int8_t choice,
                                            Hydrostatic variant, V length) noexcept {
  const V zero = splat<V>(0.0);
  // Bounds from the cells' own velocities: without them thin films run
  // away at absurd face speeds. (std::clamp(v, lo, hi) is min(max(v, lo), hi).)
  const V un_lo = lane_min(un_a, un_b);
  const V un_hi = lane_max(un_a, un_b);
  const V ut_lo = lane_min(ut_a, ut_b);
  const V ut_hi = lane_max(ut_a, ut_b);
  const V scale_l = velocity_scale(left.h);
  const V scale_r = velocity_scale(right.h);
  const V u_l = lane_min(lane_max(scale_l * left.qn, un_lo), un_hi);
  const V v_l = lane_min(lane_max(scale_l * left.qt, ut_lo), ut_hi);
  const V u_r = lane_min(lane_max(scale_r * right.qn, un_lo), un_hi);
  const V v_r = lane_min(lane_max(scale_r * right.qt, ut_lo), ut_hi);

  const V eta_l = left.z + left.h;
  const V eta_r = right.z + right.h;
  V hs_l;
  V hs_r;
  V p_l;
  V p_r;
  if (variant == Hydrostatic::kLimitedBed) {
    const V zs = lane_min(lane_max(left.z, right.z), lane_min(eta_l, eta_r));
    hs_l = lane_max(zero, lane_min(eta_l - zs, left.h));
    hs_r = lane_max(zero, lane_min(eta_r - zs, right.h));
    p_l = 0.5 * kGravity * (left.h + hs_l) * (zs - left.z);
    p_r = 0.5 * kGravity * (right.h + hs_r) * (zs - right.z);
  } else {
    const V zs = lane_max(left.z, right.z);
    hs_l = lane_max(zero, eta_l - zs);
    hs_r = lane_max(zero, eta_r - zs);
    p_l = 0.5 * kGravity * (left.h * left.h - hs_l * hs_l);
    p_r = 0.5 * kGravity * (right.h * right.h - hs_r * hs_r);
  }
  const V c_l = lane_sqrt(kGravity * hs_l);
  const V c_r = lane_sqrt(kGravity * hs_r);
  V a_plus;
  V a_minus;
  if (choice == 4) {
    a_plus = lane_max(lane_max(u_l + c_l, u_r + c_r), zero);
    a_minus = lane_min(lane_min(u_l - c_l, u_r - c_r), zero);
  } else {
    a_plus = lane_max(lane_abs(u_l) + c_l, lane_abs(u_r) + c_r);
    a_minus = -a_plus;
  }
  // No flux where the speeds do not spread (a select, not a branch: a
  // lane's other terms are dropped whatever they hold).
  const V spread = a_plus - a_minus;
  const auto moving = spread > kNoSpeed;
  const V mass_l = hs_l * u_l;
  const V mass_r = hs_r * u_r;
  const V normal_l = mass_l * u_l + 0.5 * kGravity * hs_l * hs_l;
  const V normal_r = mass_r * u_r + 0.5 * kGravity * hs_r * hs_r;
  const V tangent_l = mass_l * v_l;
  const V tangent_r = mass_r * v_r;
  const V product = a_plus * a_minus;
  const V per_spread = 1.0 / spread;
  const V f_mass = lane_select(
      moving, (a_plus * mass_l - a_minus * mass_r + product * (hs_r - hs_l)) * per_spread, zero);
  const V f_normal = lane_select(
      moving, (a_plus * normal_l - a_minus * normal_r + product * (mass_r - mass_l)) * per_spread,
      zero);
  const V f_tangent = lane_select(
      moving,
      (a_plus * tangent_l - a_minus * tangent_r + product * (hs_r * v_r - hs_l * v_l)) * per_spread,
      zero);
  return {f_mass * length, f_normal * length, f_tangent * length,
          p_l * length,    p_r * length,      lane_max(a_plus, -a_minus)};
}

// A face's side states in its frame (x normal for orientation 1).
VOROZO_HOT_INLINE FaceSide<double> face_side(const CellState& s, bool along_x) noexcept {
  return {s.z, s.h, along_x ? s.qx : s.qy, along_x ? s.qy : s.qx};
}
VOROZO_HOT_INLINE void put_face_fluxes(const FaceFluxes<double>& f, bool along_x,
                                       double* out) noexcept {
  out[0] = f.mass;
  out[along_x ? 1 : 2] = f.normal;
  out[along_x ? 2 : 1] = f.tangent;
  out[3] = f.pressure_l;
  out[4] = f.pressure_r;
  out[5] = out[0];
}

VOROZO_HOT_INLINE double face_flux_of_velocities(const CellState& left, const CellState& right,
                                                 double un_a, double ut_a, double un_b, double ut_b,
                                                 std::uint8_t orientation, std::int8_t choice,
                                                 Hydrostatic variant, double length,
                                                 double* out) noexcept {
  const bool along_x = orientation == 1;
  const FaceFluxes<double> f = face_fluxes(face_side(left, along_x), face_side(right, along_x),
                                           un_a, ut_a, un_b, ut_b, choice, variant, length);
  put_face_fluxes(f, along_x, out);
  return f.speed;
}

// What face_flux_of_velocities takes of one face.
struct FaceInputs {
  CellState left;
  CellState right;
  double un_a = 0.0;
  double ut_a = 0.0;
  double un_b = 0.0;
  double ut_b = 0.0;
  double length = 0.0;
  double* out = nullptr;
};
// face_flux_of_velocities on two faces of one orientation at once, with
// its bits: each face's fluxes into its out, its largest wave speed into
// speed.
VOROZO_HOT_INLINE void face_flux_of_velocities_two(const FaceInputs& p, const FaceInputs& q,
                                                   std::uint8_t orientation, std::int8_t choice,
                                                   Hydrostatic variant, double speed[2]) noexcept {
  const bool along_x = orientation == 1;
  const auto side = [along_x](const CellState& s, const CellState& t) {
    const FaceSide<double> a = face_side(s, along_x);
    const FaceSide<double> b = face_side(t, along_x);
    return FaceSide<Pair>{Pair{a.z, b.z}, Pair{a.h, b.h}, Pair{a.qn, b.qn}, Pair{a.qt, b.qt}};
  };
  const FaceFluxes<Pair> f = face_fluxes(
      side(p.left, q.left), side(p.right, q.right), Pair{p.un_a, q.un_a}, Pair{p.ut_a, q.ut_a},
      Pair{p.un_b, q.un_b}, Pair{p.ut_b, q.ut_b}, choice, variant, Pair{p.length, q.length});
  for (int i = 0; i < 2; ++i) {
    const FaceFluxes<double> one{f.mass[i],       f.normal[i],     f.tangent[i],
                                 f.pressure_l[i], f.pressure_r[i], f.speed[i]};
    put_face_fluxes(one, along_x, i == 0 ? p.out : q.out);
    speed[i] = one.speed;
  }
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

// Limiter 1 on finite values without a division, on one quantity or on
// two at once (V = Pair, a quantity a lane): the slope is d = (b - a) / size
// scaled by min(below, above, face) / face, with face = |b - a| / 2, which
// is sign(d) min(below, above) 2 / size; the central gradient where that is
// smaller in magnitude. A value where the general rules hold (NaNs,
// infinities, a vanishing difference, no size) is passed to them. Selects
// stand for the branches: the slope's sign goes from one cell to the next.
template <class V>
VOROZO_HOT_INLINE V limited_slope_one(V a, V c, V b, double size, double per_size, V central,
                                      double tolerance) noexcept {
  const V difference = b - a;
  const V face = 0.5 * lane_abs(difference);
  const V below = c - lane_min(lane_min(a, c), b);
  const V above = lane_max(lane_max(a, c), b) - c;
  const auto finite =
      (face > 1e-100 * size) & (face <= 1e300) & (below == below) & (above == above);
  // No difference at all gives 0 under the general rules too, whatever the
  // other values: still water's discharges need not leave the lanes.
  const auto flat = difference == 0.0;
  const V zero = splat<V>(0.0);
  const V smaller = lane_min(below, above);
  const V slope = 2.0 * smaller * per_size;
  const V cut = lane_select(smaller > 0.0, lane_select(difference > 0.0, slope, -slope), zero);
  V limited = lane_select(flat, zero, lane_select(smaller >= face, difference * per_size, cut));
  const bool sized = size > 0.0;
  if constexpr (std::is_same_v<V, double>) {
    if (!flat && !(sized && finite)) [[unlikely]] {
      limited = limited_slope_inline(1, a, c, b, size, size, tolerance);
    }
  } else {
    const PairMask general = ~flat & (sized ? ~finite : PairMask{-1, -1});
    if (general[0] != 0 || general[1] != 0) [[unlikely]] {
      for (int i = 0; i < 2; ++i) {
        if (general[i] != 0)
          limited[i] = limited_slope_inline(1, a[i], c[i], b[i], size, size, tolerance);
      }
    }
  }
  return lane_select(lane_abs(limited) < lane_abs(central), limited, central);
}

// The slope of one quantity: its central gradient, or the limiter's slope
// where that is smaller in magnitude. The limiter is given the cell size as
// spacing, so that a smooth profile keeps its central gradient; limiter 0
// limits nothing.
VOROZO_HOT_INLINE double limited_slope(std::int8_t limiter, double tolerance, double a, double c,
                                       double b, double size, double per_size, double central) {
  if (limiter == 0) return central;
  if (limiter == 1) return limited_slope_one(a, c, b, size, per_size, central, tolerance);
  const double limited = limited_slope_inline(limiter, a, c, b, size, size, tolerance);
  return std::abs(limited) < std::abs(central) ? limited : central;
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
          limited_slope_one(Pair{a.z + a.h, a.h}, Pair{s.cell.z + s.cell.h, s.cell.h},
                            Pair{b.z + b.h, b.h}, size, per_size, central_eh, tolerance);
      const Pair q = limited_slope_one(Pair{a.qx, a.qy}, Pair{s.cell.qx, s.cell.qy},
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
// depth and both discharges (one division for the four), or from the
// distance's inverse (1 / distance) worked out once for many borders.
inline void border_derivatives_of_inverse(const CellState& a, const CellState& b, double inverse,
                                          double* out) noexcept {
  out[0] = (b.z - a.z) * inverse;
  out[1] = (b.h - a.h) * inverse;
  out[2] = (b.qx - a.qx) * inverse;
  out[3] = (b.qy - a.qy) * inverse;
}
inline void border_derivatives(const CellState& a, const CellState& b, double distance,
                               double* out) noexcept {
  border_derivatives_of_inverse(a, b, 1.0 / distance, out);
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
// factor that scales them (1 when nothing leaves), from the raw mass fluxes
// (entry 6) of its left, right, bottom and top borders and of its further
// faces: on one cell or, without further faces, on two at once (V = Pair,
// a cell a lane) with the same bits.
template <class V, class Further>
VOROZO_HOT_INLINE V outflow_factor_of(V m_left, V m_right, V m_down, V m_up, Further&& further,
                                      V area, V source, V content, double dt) noexcept {
  static_assert(std::is_same_v<V, double> || kNoFurtherFaces<Further>);
  const V zero = splat<V>(0.0);
  const V one = splat<V>(1.0);
  V out = zero;
  out += lane_max(zero, -m_left);
  out += lane_max(zero, m_right);
  out += lane_max(zero, -m_down);
  out += lane_max(zero, m_up);
  further([&](const double* f, int side) {
    out += std::max(0.0, side == 0 || side == 2 ? -f[5] : f[5]);
  });
  out += area * lane_max(zero, -source);
  // A select, not a branch: with nothing leaving the quotient is dropped.
  const V factor = lane_max(zero, lane_min(one, area * content / (dt * out)));
  return lane_select(out > 0.0, factor, one);
}
template <class Further>
inline double outflow_factor(const double* f_left, const double* f_right, const double* f_down,
                             const double* f_up, Further&& further, double area, double source,
                             double content, double dt) noexcept {
  return outflow_factor_of(f_left[5], f_right[5], f_down[5], f_up[5], further, area, source,
                           content, dt);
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
// reach_speed_of_velocities takes the velocities (velocity_scale(h) q),
// which the passes have worked out already.
inline double reach_speed_of_velocities(double h, double vx, double vy) noexcept {
  if (!(h > kDryDepth)) return 0.0;
  return std::sqrt(vx * vx + vy * vy) + 2.0 * std::sqrt(kGravity * h);
}
// A cell's own velocities (velocity_scale(h) q) and its reach_speed, on one
// cell or on two at once (V = Pair, a cell a lane), with the same bits.
template <class V>
VOROZO_HOT_INLINE void cell_velocities(V h, V qx, V qy, V& vx, V& vy, V& reach) noexcept {
  const V scale = velocity_scale(h);
  vx = scale * qx;
  vy = scale * qy;
  const V moving = lane_sqrt(vx * vx + vy * vy) + 2.0 * lane_sqrt(kGravity * h);
  reach = lane_select(h > kDryDepth, moving, splat<V>(0.0));
}
inline double reach_speed(double h, double qx, double qy) noexcept {
  const double scale = velocity_scale(h);
  return reach_speed_of_velocities(h, scale * qx, scale * qy);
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
