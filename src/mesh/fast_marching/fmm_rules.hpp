// The isotropic update rules of the fast march, written once for any view
// of the nodes: the nodes themselves and the march's compact copy of them
// then give the same values, bit for bit.
//
// A view has a Ref (a node, or none) and link(r, l), accepted(r) (existing
// and no longer open), T(r), F(r), positive(r), and north_crossing(r) and
// east_crossing(r) (fmm_no_crossing where the front does not cross).
#pragma once

#include <algorithm>
#include <cmath>

#include "mesh/fast_marching/fmm_node.hpp"

namespace vorozo::fmm_rules {

inline double signed_result(bool positive, double t) noexcept {
  return positive ? std::abs(t) : -std::abs(t);
}

// Root of c T^2 + B T + C with the case rules of the first-order update
// (the discriminant taken by its absolute value).
inline double first_order_root(double c, double B, double C) noexcept {
  if (B != 0.0 && C != 0.0) return (std::sqrt(std::abs(B * B - 4.0 * c * C)) - B) / (2.0 * c);
  if (B == 0.0 && C != 0.0) return std::sqrt(-C / c);
  if (C == 0.0 && B != 0.0) return -B / c;
  return 0.0;
}

// The weight 1/h^2 of an axis of cell size h.
inline double axis_weight(double h) noexcept {
  return 1.0 / (h * h);
}

// wx and wy: the axis weights of dx and dy.
template <class View>
double first_order(const View& v, typename View::Ref n, bool upwind, double wx,
                   double wy) noexcept {
  // Each axis weighted by 1/h^2, so that a rectangular cell gives t + h F
  // from one upwind neighbour along either axis.
  int count = 0;
  double c = 0.0, b = 0.0, a = 0.0;
  auto add = [&](double w, double m) {
    ++count;
    c += w;
    b += w * m;
    a += w * m * m;
  };
  if (upwind) {
    auto axis = [&](typename View::Ref p, typename View::Ref q, double w) {
      double m = fmm_upwind_start;
      bool any = false;
      if (v.accepted(p)) {
        m = std::min(m, std::abs(v.T(p)));
        any = true;
      }
      if (v.accepted(q)) {
        m = std::min(m, std::abs(v.T(q)));
        any = true;
      }
      if (any) add(w, m);
    };
    axis(v.link(n, fmm_west), v.link(n, fmm_east), wx);
    axis(v.link(n, fmm_north), v.link(n, fmm_south), wy);
  } else {
    for (int l = 0; l < 4; ++l) {
      const typename View::Ref other = v.link(n, l);
      if (v.accepted(other)) add(l < 2 ? wx : wy, std::abs(v.T(other)));
    }
  }
  if (count == 0) return 0.0;
  const double f = v.F(n);
  return signed_result(v.positive(n), first_order_root(c, -2.0 * b, a - f * f));
}

// Whether the front crosses the link l of node r (which exists).
template <class View>
bool crossed(const View& v, typename View::Ref r, int l) noexcept {
  switch (l) {
    case fmm_east:
      return v.east_crossing(r) < fmm_no_crossing;
    case fmm_west:
      return v.east_crossing(v.link(r, l)) < fmm_no_crossing;
    case fmm_north:
      return v.north_crossing(r) < fmm_no_crossing;
    default:
      return v.north_crossing(v.link(r, l)) < fmm_no_crossing;
  }
}

template <class View>
double second_order(const View& v, typename View::Ref n, double wx, double wy) noexcept {
  // d T^2 + f T + e = F^2 collected per axis; a negative discriminant (an
  // inconsistent second-order stencil) falls back to the first-order terms.
  double d = 0.0, f = 0.0, e = 0.0;
  double d1 = 0.0, f1 = 0.0, e1 = 0.0;
  auto axis = [&](int lo, int hi, double w) {
    typename View::Ref q = n;
    int side = -1;
    for (int l : {lo, hi}) {
      const typename View::Ref other = v.link(n, l);
      if (v.accepted(other) && std::abs(v.T(other)) < std::abs(v.T(q))) {
        q = other;
        side = l;
      }
    }
    if (side < 0) return;
    const double t1 = std::abs(v.T(q));
    d1 += w;
    f1 -= 2.0 * t1 * w;
    e1 += t1 * t1 * w;
    const typename View::Ref further = v.link(q, side);
    // Values on either side of the front are distances to it from opposite
    // sides: a difference across it is no derivative.
    if (v.accepted(further) && std::abs(v.T(further)) <= t1 && !crossed(v, n, side) &&
        !crossed(v, q, side)) {
      const double A = 4.0 * t1 - std::abs(v.T(further));
      d += 2.25 * w;
      f -= 1.5 * A * w;
      e += 0.25 * A * A * w;
    } else {
      d += w;
      f -= 2.0 * t1 * w;
      e += t1 * t1 * w;
    }
  };
  axis(fmm_west, fmm_east, wx);
  axis(fmm_north, fmm_south, wy);
  if (d == 0.0) return 0.0;
  const double f2 = v.F(n) * v.F(n);
  e -= f2;
  e1 -= f2;
  double t = 0.0;
  if (f != 0.0 && e != 0.0) {
    const double disc = f * f - 4.0 * d * e;
    t = disc >= 0.0 ? (-f + std::sqrt(disc)) / (2.0 * d) : first_order_root(d1, f1, e1);
  } else if (f == 0.0 && e != 0.0) {
    t = std::sqrt(-e / d);
  } else if (e == 0.0 && f != 0.0) {
    t = -f / d;
  }
  return signed_result(v.positive(n), t);
}

// The nodes themselves.
struct NodeView {
  using Ref = const FMM_NODE*;
  static Ref link(Ref n, int l) noexcept { return n->link(l); }
  static bool accepted(Ref n) noexcept { return n != nullptr && !n->open; }
  static double T(Ref n) noexcept { return n->T(); }
  static double F(Ref n) noexcept { return n->F(); }
  static bool positive(Ref n) noexcept { return n->positive; }
  static double north_crossing(Ref n) noexcept { return n->north_crossing(); }
  static double east_crossing(Ref n) noexcept { return n->east_crossing(); }
};

// A band member offered the arrival t again: it keeps t when nearer (tq
// and its key), and the heap is told; a band that lost its order (a NaN
// came in) is resifted either way.
template <class Band>
inline void offer_in_band(Band& band, std::int32_t k, double t, double& tq, bool ordered) {
  if (std::abs(t) < std::abs(tq)) {
    tq = t;
    band(k).key = std::abs(t);
    if (!ordered) {
      band.resift(k);
    } else if (k >= 2 && k <= band.count()) {
      band.sift_up(k);
    }
  } else if (!ordered) {
    band.resift(k);
  }
}

}  // namespace vorozo::fmm_rules
