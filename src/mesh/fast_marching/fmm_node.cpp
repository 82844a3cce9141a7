// The local rules of the fast march, one node at a time.
#include "mesh/fast_marching/fmm_node.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/error.hpp"
#include "mesh/fast_marching/fast_marching.hpp"
#include "mesh/fast_marching/fmm_rules.hpp"

namespace vorozo {

namespace {

// Displacement from a node to its neighbour through link l, and that
// neighbour's axis (1 x, 2 y).
struct LinkStep {
  int axis;
  double sx;
  double sy;
};
// West and south steps are negative, east and north ones positive. South is the default case, so
// any code other than the three named ones is treated as south.
LinkStep link_step(int l, double dx, double dy) noexcept {
  switch (l) {
    case fmm_west:
      return {1, -dx, 0.0};
    case fmm_east:
      return {1, dx, 0.0};
    case fmm_north:
      return {2, 0.0, dy};
    default:
      return {2, 0.0, -dy};
  }
}

// A null link counts as not accepted, so callers can test a neighbour at the grid's edge without a
// null check of their own.
bool accepted(const FMM_NODE* n) noexcept {
  return n != nullptr && !n->open;
}

}  // namespace

// The cast is unchecked and rests on init_fmm_node, which takes the owner as a FAST_MARCHING. The
// result can be null for a node without an owner, and the two solver_word methods allow for that.
FAST_MARCHING* FMM_NODE::solver() const noexcept {
  return static_cast<FAST_MARCHING*>(owner());
}

double FMM_NODE::solver_word() const {
  const FAST_MARCHING* s = solver();
  return s == nullptr ? 0.0 : s->crossing_position(*this);
}

// Without a solver the position is dropped silently, just as solver_word then reads 0.0.
void FMM_NODE::set_solver_word(double position) {
  if (FAST_MARCHING* s = solver()) s->set_crossing_position(*this, position);
}

void FMM_NODE::init_fmm_node(FAST_MARCHING* owner) {
  if (owner == nullptr) {
    throw ArgumentError("init_fmm_node: a fast-marching node needs its fast-marching solver");
  }
  set_owner(owner);
  position = {};
  index_i = 0;
  index_j = 0;
  open = false;
  marked = false;
  second_heap = false;
  // In the solver's store, where the node's values go.
  size_values(std::clamp(owner->nb_node_values, min_values, max_values), owner->heap_count(),
              false);
  // Sizing was told not to keep old contents, so the starting values are written after it, through
  // accessors into the newly sized storage.
  T() = fmm_no_value;
  F() = 1.0;
  north_crossing() = fmm_no_crossing;
  east_crossing() = fmm_no_crossing;
  // The carried value exists only in the larger layout; on a smaller node this write would have no
  // place of its own.
  if (nb_values() == max_values) carried() = fmm_no_value;
  positive = true;
}

void FMM_NODE::allocate_values_node_2d_fd(std::int32_t n_real, std::optional<std::int32_t> n_int,
                                          std::optional<bool> keep) {
  const std::int32_t m = n_int.value_or(0);
  // The local rules reach T, F and the crossings (values 4 and 5) at fixed places without checking
  // the size, so a nonzero size below min_values is refused here. An absent n_int counts as 0.
  if ((n_real >= 1 && n_real < min_values) || n_real > max_values || m > max_ints) {
    throw ArgumentError("allocate_values_node: a fast-marching node holds " +
                        std::to_string(min_values) + " or " + std::to_string(max_values) +
                        " values and at most " + std::to_string(max_ints) + " heap positions, " +
                        std::to_string(n_real) + " and " + std::to_string(m) + " asked for");
  }
  // As for every grid node: a size below 1 leaves that array alone.
  size_values(n_real, m, keep.value_or(false));
}

// Stores where the level L cuts the links to the east and north, as a distance from this node.
// Each link is thus handled by one of its two ends; the west and south cuts are those neighbours'
// own. distance_from_crossings_fmm_node reads them there, so the crossings of the surrounding
// nodes must be found before it runs.
void FMM_NODE::find_crossings_fmm_node(double L) {
  north_crossing() = fmm_no_crossing;
  east_crossing() = fmm_no_crossing;
  const double d0 = level() - L;
  auto crossing = [d0, L](const FMM_NODE* other, double h, double& out) {
    if (other == nullptr) return;
    const double d1 = other->level() - L;
    if (d0 * d1 < 0.0) {
      // Linear interpolation along the link: with d0 = -1, d1 = 3 and h = 2 the cut lies at 1 * 2
      // / 4 = 0.5. The strict sign test also rules out a zero divisor.
      out = -d0 * h / (d1 - d0);
    } else if (d0 == 0.0) {
      out = 0.0;
    }
  };
  crossing(E(), solver()->dx, east_crossing());
  crossing(N(), solver()->dy, north_crossing());
}

// Sets T to an unsigned distance to the level from the stored crossings: the nearest crossing if
// only one axis has any, otherwise the distance to the straight line through the nearest crossing
// on each axis. A node with no crossing in reach gets fmm_no_value.
void FMM_NODE::distance_from_crossings_fmm_node() {
  // One axis: k the crossing value (5 east, 4 north) of this node and its
  // neighbours up (E, N) and down (W, S). Beyond the next neighbour a
  // crossing may lie up to half a cell away upward, only a tenth of a cell
  // downward.
  auto axis = [this](int k, const FMM_NODE* up, const FMM_NODE* down, int down_link, double h,
                     double& up_candidate, double& down_candidate) {
    int n = 0;
    const double own = value(k);
    // If nothing is found upward, this stays at the no-crossing mark. That mark is larger than a
    // real crossing, so the minima below pass over it.
    up_candidate = own;
    if (own < fmm_no_crossing) {
      n = 1;
    } else if (up != nullptr && up->value(k) < 0.5 * h) {
      // The neighbour's crossing is measured from the neighbour, hence the extra h: with h = 1 and
      // a stored 0.3 the candidate is 1.3.
      up_candidate = up->value(k) + h;
      n = 1;
    }
    down_candidate = fmm_no_crossing;
    if (down != nullptr) {
      const FMM_NODE* further = down->link(down_link);
      if (down->value(k) < fmm_no_crossing) {
        // A lower neighbour measures its crossing towards this node, so the rest of the link is
        // what counts: with h = 1, a stored 0.3 is 0.7 away from here.
        down_candidate = h - down->value(k);
        ++n;
      } else if (further != nullptr && further->value(k) < fmm_no_crossing &&
                 h / 10.0 > h - further->value(k)) {
        // With h = 1, a crossing stored as 0.95 two nodes down ends 0.05 short of the next
        // neighbour, within the tenth allowed, and gives 2 - 0.95 = 1.05.
        down_candidate = 2.0 * h - further->value(k);
        ++n;
      }
    }
    return n;
  };
  double east = 0.0, west = 0.0, north = 0.0, south = 0.0;
  const int nx = axis(5, E(), W(), fmm_west, solver()->dx, east, west);
  const int ny = axis(4, N(), S(), fmm_south, solver()->dy, north, south);
  if (nx + ny == 0) {
    T() = fmm_no_value;
  } else if (nx == 0 || ny == 0) {
    // Both candidates of the axis without crossings hold the no-crossing mark, so the minimum
    // comes from the other axis.
    T() = std::min({std::abs(west), east, std::abs(south), north});
  } else {
    const double a = std::min(std::abs(west), east);
    const double b = std::min(std::abs(south), north);
    // This is the height of the right triangle with legs a and b: for 3 and 4 it is 12 / 5 = 2.4.
    // With both legs zero the quotient would be 0 / 0, a NaN, so that case is taken apart.
    T() = (a == 0.0 && b == 0.0) ? 0.0 : std::sqrt(a * a * b * b / (a * a + b * b));
  }
}

// A plain mean over the accepted neighbours that have room for a carried value, with no weighting
// by distance or T. It is 0.0 when there are none.
double FMM_NODE::average_carried_value_fmm_node() const {
  double sum = 0.0;
  int n = 0;
  for (int l = 0; l < 4; ++l) {
    const FMM_NODE* other = link(l);
    if (accepted(other) && other->nb_values() >= max_values) {
      sum += other->carried();
      ++n;
    }
  }
  return n == 0 ? 0.0 : sum / n;
}

// The accepted neighbour, its axis and its step are ignored here; they are in the signature for
// the anisotropic overrides.
double FMM_NODE::update_first_order(bool upwind, double dx, double dy, const FMM_NODE*, int, double,
                                    double) {
  return update_first_order_fmm_node(upwind, dx, dy);
}

double FMM_NODE::update_second_order(bool, double dx, double dy, const FMM_NODE*, int, double,
                                     double) {
  return update_second_order_fmm_node(dx, dy);
}

// Runs the same rule template as march_on_arrays, there through GridView and here through
// NodeView. A change to the rule therefore reaches both marches, but a change to the arguments
// must be made in both places.
double FMM_NODE::update_first_order_fmm_node(bool upwind, double dx, double dy) const {
  return fmm_rules::first_order(fmm_rules::NodeView{}, this, upwind, fmm_rules::axis_weight(dx),
                                fmm_rules::axis_weight(dy));
}

double FMM_NODE::update_second_order_fmm_node(double dx, double dy) const {
  return fmm_rules::second_order(fmm_rules::NodeView{}, this, fmm_rules::axis_weight(dx),
                                 fmm_rules::axis_weight(dy));
}

// Mode 1 sets unit speed, mode 2 makes F grow with the slope of the level and mode 3 makes it
// shrink; other modes leave F as it is.
void FMM_NODE::set_speed_fmm_node(double p, std::int32_t mode) {
  if (mode == 1) {
    F() = 1.0;
    return;
  }
  if (mode != 2 && mode != 3) return;
  // Takes the steeper of the two one-sided slopes; a missing neighbour adds nothing, so edge nodes
  // use the side they have.
  auto gradient = [this](const FMM_NODE* lo, const FMM_NODE* hi, double h) {
    double g = 0.0;
    if (lo != nullptr) g = std::max(g, std::abs(level() - lo->level()) / h);
    if (hi != nullptr) g = std::max(g, std::abs(hi->level() - level()) / h);
    return g;
  };
  const double gx = gradient(W(), E(), solver()->dx);
  const double gy = gradient(S(), N(), solver()->dy);
  // The floor keeps mode 3 from dividing by zero on flat ground. Slopes of 3 and 4 give g = 5, so
  // p = 10 yields 50 in mode 2 and 2 in mode 3.
  const double g = std::max(0.001, std::sqrt(gx * gx + gy * gy));
  F() = mode == 2 ? p * g : p / g;
}

void FMM_NODE::update_neighbours_fmm_node(double dx, double dy, bool upwind, std::int32_t order) {
  // Plain nodes call their rule directly, without virtual dispatch or link steps. Other kinds go
  // through update_neighbour, whose override needs the axis and the step.
  if (fmm_kind == fmm_node_kind) {
    for (int l = 0; l < 4; ++l) {
      if (FMM_NODE* other = link(l); other != nullptr) {
        update_neighbour_fmm_node(other, dx, dy, upwind, order);
      }
    }
    return;
  }
  for (int l = 0; l < 4; ++l) {
    FMM_NODE* other = link(l);
    if (other == nullptr) continue;
    const LinkStep s = link_step(l, dx, dy);
    update_neighbour(other, dx, dy, upwind, order, s.axis, s.sx, s.sy);
  }
}

void FMM_NODE::update_neighbour(FMM_NODE* neighbour, double dx, double dy, bool upwind,
                                std::int32_t order, int, double, double) {
  update_neighbour_fmm_node(neighbour, dx, dy, upwind, order);
}

// Computes a new value for an open neighbour, then either offers it to the entry already in the
// band or enters the node there. The neighbour must not be null, and accepted nodes are left
// untouched.
void FMM_NODE::update_neighbour_fmm_node(FMM_NODE* neighbour, double dx, double dy, bool upwind,
                                         std::int32_t order) {
  if (!neighbour->open) return;
  double t = 0.0;
  if (order == 1) {
    // For other kinds the virtual call passes a null neighbour, which makes the anisotropic
    // overrides fall back on the isotropic rule.
    t = neighbour->fmm_kind == fmm_node_kind
            ? neighbour->update_first_order_fmm_node(upwind, dx, dy)
            : neighbour->update_first_order(upwind, dx, dy, nullptr, 0, 0.0, 0.0);
  } else if (order == 2) {
    t = neighbour->update_second_order(upwind, dx, dy, nullptr, 0, 0.0, 0.0);
  }
  const bool carry = nb_values() >= max_values && neighbour->nb_values() >= max_values;
  const double m = carry ? neighbour->average_carried_value_fmm_node() : 0.0;
  if (neighbour->marked) {
    // Sizes are compared because the band is ordered by |T|: -1.5 replaces -2.0. The carried value
    // changes only together with T, so the two stay a pair.
    if (std::abs(t) < std::abs(neighbour->T())) {
      neighbour->T() = t;
      if (carry) neighbour->carried() = m;
    }
    solver()->resift_band_fmm(neighbour->ints(1), 1);
  } else {
    // The push is given no key, so T has to be in place before it. Setting marked afterwards makes
    // later updates resift this entry instead of adding another.
    neighbour->T() = t;
    if (carry) neighbour->carried() = m;
    solver()->push_band_fmm(neighbour, 1);
    neighbour->marked = true;
  }
}

// ---- Anisotropic kinds ----------------------------------------------------------

void FMM_NODE_ANISO::read_tensor_fmm_node() {
  tensor.fill(0.0);
  // With a solver of another kind the cast gives null, the tensor stays zero and the node ends up
  // with the identity below.
  const auto* aniso = dynamic_cast<const FAST_MARCHING_ANISO*>(solver());
  if (aniso != nullptr) {
    auto field = [this](const QUOR_REAL_2D& a) {
      // Reads 0.0 where the node lies outside the field or the field's values are not fully
      // allocated.
      if (index_i < 1 || index_j < 1 || index_i > a.nbx || index_j > a.nby ||
          a.values.size() < a.cell_count()) {
        return 0.0;
      }
      return static_cast<double>(a.value(index_i, index_j));
    };
    tensor[0] = field(aniso->tensor_11);
    tensor[3] = field(aniso->tensor_22);
    tensor[1] = field(aniso->tensor_12);
    // Tiny and negative diagonal terms become exactly zero, since the update rules test for 0.0 to
    // recognise an axis without propagation before they divide by the term.
    if (tensor[0] < 1e-10) tensor[0] = 0.0;
    if (tensor[3] < 1e-10) tensor[3] = 0.0;
  }
  if (tensor[0] == 0.0 && tensor[3] == 0.0) {
    tensor = {1.0, 0.0, 0.0, 1.0};
  } else {
    // The tensor is symmetric, and one off-diagonal field fills both places.
    tensor[2] = tensor[1];
  }
}

// Arrival from X alone along the step (sx, sy), using the diagonal terms only: a step of 1 along x
// with M11 = 4 and F = 1 adds 0.5. If the step lies wholly on an axis with a zero term there is no
// arrival, and fmm_no_value is returned.
double FMM_NODE_ANISO::one_point_update_aniso(const FMM_NODE& X, double sx, double sy) const {
  double n2 = 0.0;
  if (M11() != 0.0) n2 += sx * sx / M11();
  if (M22() != 0.0) n2 += sy * sy / M22();
  return n2 != 0.0 ? X.T() + std::sqrt(n2) / F() : fmm_no_value;
}

// Finds the earliest arrival through the segment between X and Y, with T linear along it. The
// weight l is 1 at X and 0 at Y; a and b are the steps from X and Y to this node. Setting the
// derivative in l to zero and squaring gives a quadratic with leading terms O and V. For unit
// tensor, speed and steps and T = 1 at both, l is 0.5 and the result 1 + 0.707.
double FMM_NODE_ANISO::triangle_value_aniso(const FMM_NODE& X, const FMM_NODE& Y, double ax,
                                            double ay, double bx, double by) const {
  const double m1 = M11();
  const double m2 = M22();
  const double f = F();
  if (m1 * m2 != 0.0) {
    const double wx = bx - ax;
    const double wy = by - ay;
    const double tx = X.T();
    const double ty = Y.T();
    const double o = wx * wx * m2;
    const double p = wy * wy;
    const double q = f * f * m2 * (tx - ty) * (tx - ty);
    const double V = -2.0 * (o + (p - q) * m1) * (m2 * bx * wx + m1 * by * wy);
    const double O = -(((q - p) * m1 - o) * (o + p * m1));
    auto value_at = [&](double l) {
      const double px = l * ax + (1.0 - l) * bx;
      const double py = l * ay + (1.0 - l) * by;
      return l * tx + (1.0 - l) * ty + std::sqrt(px * px / m1 + py * py / m2) / f;
    };
    double l1 = 0.0, l2 = 1.0;  // a degenerate quadratic: the two ends
    if (O != 0.0) {
      const double D = std::sqrt(
          std::max(0.0, V * V - 4.0 * O *
                                    (m2 * m2 * bx * bx * wx * wx + m1 * m1 * (p - q) * by * by -
                                     m1 * m2 * bx * (q * bx - 2.0 * wx * by * wy))));
      // Squaring can bring in a root that is no minimum, so both are clamped to the segment and
      // evaluated rather than one being chosen by sign.
      l1 = std::clamp((D - V) / (2.0 * O), 0.0, 1.0);
      l2 = std::clamp(-(V + D) / (2.0 * O), 0.0, 1.0);
    }
    const double t1 = value_at(l1);
    const double t2 = value_at(l2);
    return t1 == 0.0 ? t2 : std::min(t1, t2);
  }
  double n2 = 0.0;
  double base = 0.0;
  // With one diagonal term zero, the front moves along the other axis alone, so the value comes
  // from whichever neighbour's step has a component on that axis.
  if (m1 != 0.0) {
    base = bx != 0.0 ? Y.T() : X.T();
    n2 = (bx != 0.0 ? bx * bx : ax * ax) / m1;
  } else if (m2 != 0.0) {
    base = by != 0.0 ? Y.T() : X.T();
    n2 = (by != 0.0 ? by * by : ay * ay) / m2;
  }
  return n2 != 0.0 ? base + std::sqrt(n2) / f : fmm_no_value;
}

double FMM_NODE_ANISO::update_first_order(bool upwind, double dx, double dy, const FMM_NODE* X,
                                          int axis, double sx, double sy) {
  // Called without an accepted neighbour (by an isotropic node): the
  // isotropic rule.
  if (X == nullptr) return update_first_order_fmm_node(upwind, dx, dy);
  return update_fmm_node_aniso(dx, dy, X, axis, sx, sy);
}

// Anisotropic nodes have no separate second-order rule; order 2 gives the first-order result.
double FMM_NODE_ANISO::update_second_order(bool upwind, double dx, double dy, const FMM_NODE* X,
                                           int axis, double sx, double sy) {
  return update_first_order(upwind, dx, dy, X, axis, sx, sy);
}

double FMM_NODE_ANISO::update_fmm_node_aniso(double dx, double dy, const FMM_NODE* X, int axis,
                                             double sx, double sy) const {
  double t = one_point_update_aniso(*X, sx, sy);
  // X is paired in turn with both neighbours on the other axis. The loop relies on east following
  // west and south following north in the link codes.
  const int first = axis == 1 ? fmm_north : fmm_west;
  for (int l : {first, first + 1}) {
    const FMM_NODE* Y = link(l);
    if (!accepted(Y) || !Y->is_aniso()) continue;
    // From Y to this node: the opposite of the step from this node to Y.
    const LinkStep s = link_step(l, dx, dy);
    const double r = triangle_value_aniso(*X, *Y, sx, sy, -s.sx, -s.sy);
    // The one-point value is missing when the tensor is zero along X's axis; the mark is not a
    // time, so the triangle value replaces it instead of being compared with it.
    t = t == fmm_no_value ? r : std::min(t, r);
  }
  return t;
}

// Unlike the isotropic version, this passes the current node and its step on to the rule and
// compares signed T. A result of fmm_no_value neither lowers T nor puts the neighbour in the band.
void FMM_NODE_ANISO::update_neighbour(FMM_NODE* neighbour, double dx, double dy, bool upwind,
                                      std::int32_t order, int axis, double sx, double sy) {
  if (!neighbour->open) return;
  double t = 0.0;
  if (order == 1) {
    t = neighbour->update_first_order(upwind, dx, dy, this, axis, sx, sy);
  } else if (order == 2) {
    t = neighbour->update_second_order(upwind, dx, dy, this, axis, sx, sy);
  }
  if (neighbour->marked) {
    if (t != fmm_no_value) neighbour->T() = std::min(t, neighbour->T());
    solver()->resift_band_fmm(neighbour->ints(1), 1);
  } else if (t != fmm_no_value) {
    neighbour->T() = t;
    solver()->push_band_fmm(neighbour, 1);
    neighbour->marked = true;
  }
}

// Tries to improve neighbours that are already accepted, using this node as the source. One that
// gets a smaller T goes into band 2 and stays accepted; it is not reopened.
void FMM_NODE_ANISO::correct_neighbours_fmm_node_aniso() {
  const double dx = solver()->dx;
  const double dy = solver()->dy;
  for (int l = 0; l < 4; ++l) {
    FMM_NODE* q = link(l);
    if (!accepted(q)) continue;
    const LinkStep s = link_step(l, dx, dy);
    const double t = q->update_first_order(true, dx, dy, this, s.axis, s.sx, s.sy);
    if (t != fmm_no_value && t < q->T()) {
      q->T() = t;
      q->second_heap = true;
      solver()->push_band_fmm(q, 2);
    }
  }
}

double FMM_NODE_ANISO_V2::update_first_order(bool upwind, double dx, double dy, const FMM_NODE* X,
                                             int axis, double sx, double sy) {
  if (X == nullptr) return update_first_order_fmm_node(upwind, dx, dy);
  return update_fmm_node_aniso_v2(dx, dy, X, axis, sx, sy);
}

// Solves alpha (T - Tx)^2 + beta (T - Ty)^2 + 2 gamma (T - Tx)(T - Ty) = 1 for the larger root.
// M11, M22 and both steps must be nonzero. The signs of hx and hy matter through gamma, which
// depends on the quadrant. With the identity, unit steps and Tx = Ty = 0 the result is sqrt(2) /
// 2.
double two_point_update_aniso(double M11, double M22, double M12, double hx, double hy, double Tx,
                              double Ty) {
  const double alpha = M11 / (hx * hx);
  const double beta = M22 / (hy * hy);
  const double gamma = M12 / (hx * hy);
  const double s = Tx >= Ty ? std::sqrt(1.0 / beta) : std::sqrt(1.0 / alpha);
  const double base = Tx >= Ty ? Ty : Tx;
  // When the later neighbour is at least one single-axis step behind, it cannot help, and the
  // earlier one alone decides: Tx = 0 and Ty = 2 with unit steps and identity give 1.
  if (std::abs(Tx - Ty) >= s) return base + s;
  const double A2 = alpha + beta + 2.0 * gamma;
  const double B2 = alpha * Tx + beta * Ty + (Tx + Ty) * gamma;
  const double C2 = alpha * Tx * Tx + beta * Ty * Ty + 2.0 * gamma * Tx * Ty - 1.0;
  const double disc = B2 * B2 - A2 * C2;
  if (A2 == 0.0 || disc < 0.0) return fmm_no_value;
  return (B2 + std::sqrt(disc)) / A2;
}

// Starts from the arrival along X's axis and lowers it with each accepted anisotropic neighbour on
// the other axis. F plays no part here; the tensor alone sets the speed.
double FMM_NODE_ANISO_V2::update_fmm_node_aniso_v2(double dx, double dy, const FMM_NODE* X,
                                                   int axis, double sx, double sy) const {
  double t = 0.0;
  if (axis == 1) {
    if (M11() == 0.0) return fmm_no_value;
    t = X->T() + dx / std::sqrt(M11());
    // Leaving here when the other diagonal term is zero also keeps two_point_update_aniso from
    // dividing by it.
    if (M22() == 0.0) return t;
  } else {
    if (M22() == 0.0) return fmm_no_value;
    t = X->T() + dy / std::sqrt(M22());
    if (M11() == 0.0) return t;
  }
  const int first = axis == 1 ? fmm_north : fmm_west;
  for (int l : {first, first + 1}) {
    const FMM_NODE* Y = link(l);
    if (!accepted(Y) || !Y->is_aniso()) continue;
    const LinkStep s = link_step(l, dx, dy);
    // X lies on the accepted axis, Y on the other one.
    const bool x_on_x = axis == 1;
    // The two-point rule expects its arguments by axis, not by which neighbour was accepted last,
    // so X and Y trade places when X lies on the y axis.
    const double Tx = x_on_x ? X->T() : Y->T();
    const double Ty = x_on_x ? Y->T() : X->T();
    const double hx = x_on_x ? sx : -s.sx;
    const double hy = x_on_x ? -s.sy : sy;
    const double c = two_point_update_aniso(M11(), M22(), M21(), hx, hy, Tx, Ty);
    t = std::min(t, std::abs(c));
  }
  return t;
}

}  // namespace vorozo
