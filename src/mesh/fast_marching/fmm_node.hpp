// The nodes of the fast march: the grid node of one active cell of the
// solver, carrying every local rule of the march: level crossings, first
// distances next to the front, the isotropic first- and second-order
// updates, the two anisotropic updates, the update of the neighbours after
// acceptance and the anisotropic correction.
//
// Values, 1-based through value(k): 1 arrival value T, 2 speed factor F,
// 3 level value, 4 north crossing, 5 east crossing, 6 carried value (when
// the solver keeps six). ints(1) and ints(2) are the node's positions in
// heaps 1 and 2. Both are the node's grid values (real_values and
// integer_values): rows of the solver's node store, which its march reads
// as arrays over all nodes.
//
// Cells may be rectangular: the isotropic rules weight each axis by 1/h^2
// of that axis, so one upwind neighbour t gives t + h F along either axis.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "mesh/nodes.hpp"

namespace vorozo {

class FAST_MARCHING;
class FAST_MARCHING_ANISO;

// An arrival value or update result without a value.
inline constexpr double fmm_no_value = -99999.0;
// A crossing distance where there is no crossing.
inline constexpr double fmm_no_crossing = 99999.0;
// Start of the upwind minima.
inline constexpr double fmm_upwind_start = 1e30;

// Kind codes of add_new_fmm_nodes.
inline constexpr std::uint8_t fmm_node_kind = 210;
inline constexpr std::uint8_t fmm_node_aniso_kind = 211;
inline constexpr std::uint8_t fmm_node_aniso_v2_kind = 212;

enum FmmLink : int {
  fmm_west = NODE_2D_FD::kWest,
  fmm_east = NODE_2D_FD::kEast,
  fmm_north = NODE_2D_FD::kNorth,
  fmm_south = NODE_2D_FD::kSouth
};

class FMM_NODE : public NODE_2D_FD {
 public:
  static constexpr int min_values = 5;
  static constexpr int max_values = 6;
  static constexpr int max_ints = 2;

  // Of the grid node the march uses position, index_i and index_j,
  // position_number (the node number), the neighbours W, E, N, S (all
  // fast-marching nodes of the same solver), owner (the solver) and the
  // open, in-band and second-heap flags.

  // Kind code, fixed by the constructor: the march takes the isotropic
  // rules without a virtual call when both nodes are plain.
  const std::uint8_t fmm_kind = fmm_node_kind;
  // True: the isotropic updates give non-negative values; false, non-positive.
  bool positive = false;

  FMM_NODE() = default;
  ~FMM_NODE() override = default;

  // The solver, which is the node's grid (owner).
  FAST_MARCHING* solver() const noexcept;
  // How many values and heap positions the node holds.
  std::int32_t nb_values() const { return nb_real_values(); }
  std::int32_t nb_ints() const { return nb_integer_values(); }

  std::uint8_t kind_code() const noexcept { return fmm_kind; }
  // Whether this kind has the anisotropic rules (and a tensor).
  bool is_aniso() const noexcept { return fmm_kind != fmm_node_kind; }

  // Value k and heap position k, from 1, within nb_values() and nb_ints().
  double& value(int k) const noexcept { return real_values()[static_cast<std::size_t>(k - 1)]; }
  std::int32_t& ints(int k) const noexcept {
    return integer_values()[static_cast<std::size_t>(k - 1)];
  }
  double& T() const noexcept { return value(1); }
  double& F() const noexcept { return value(2); }
  double& level() const noexcept { return value(3); }
  double& north_crossing() const noexcept { return value(4); }
  double& east_crossing() const noexcept { return value(5); }
  double& carried() const noexcept { return value(6); }
  // Curvilinear position along its polyline of the crossing the seeding
  // found at this node (kept by the solver); 0 without one.
  double solver_word() const;
  void set_solver_word(double position);
  // Neighbour l (W, E, N, S); null when absent. A solver links its nodes
  // only with nodes of its own.
  FMM_NODE* link(int l) const noexcept { return static_cast<FMM_NODE*>(neighbour(l)); }
  FMM_NODE* W() const noexcept { return link(fmm_west); }
  FMM_NODE* E() const noexcept { return link(fmm_east); }
  FMM_NODE* N() const noexcept { return link(fmm_north); }
  FMM_NODE* S() const noexcept { return link(fmm_south); }

  // The grid node's value sizing: n values (5 or 6: the rules read the
  // first five) and m heap positions (at most 2), new entries 0, kept ones
  // with keep; a count below 1 leaves that array alone. ArgumentError for
  // other counts.
  void allocate_values_node_2d_fd(std::int32_t n_real,
                                  std::optional<std::int32_t> n_int = std::nullopt,
                                  std::optional<bool> keep = std::nullopt) override;

  // Ties the node to its solver (also its grid link) and gives the
  // initial state: position and indices 0, open, in-band and second-heap
  // flags false, T -99999, F 1, crossings 99999, carried value
  // -99999 with six values, heap positions 0, positive. ArgumentError
  // when solver is null.
  void init_fmm_node(FAST_MARCHING* owner);
  // The tensor from the solver's fields; nothing for isotropic nodes.
  virtual void read_tensor_fmm_node() {}
  // North and east crossings of the level L towards N and E.
  void find_crossings_fmm_node(double L);
  // T from the crossings of this node and its neighbours; -99999 without any.
  void distance_from_crossings_fmm_node();
  // Mean carried value of the accepted neighbours; 0 when there is none.
  double average_carried_value_fmm_node() const;

  // The local updates (X, axis and (sx, sy) only for the anisotropic kinds:
  // the accepted neighbour, its axis and the displacement from it).
  virtual double update_first_order(bool upwind, double dx, double dy, const FMM_NODE* X, int axis,
                                    double sx, double sy);
  virtual double update_second_order(bool upwind, double dx, double dy, const FMM_NODE* X, int axis,
                                     double sx, double sy);
  // The isotropic rules themselves, callable on any node.
  double update_first_order_fmm_node(bool upwind, double dx, double dy) const;
  double update_second_order_fmm_node(double dx, double dy) const;

  // Mode absent or 1: F = 1; 2: F = p g; 3: F = p / g, g the norm of the
  // level gradient (at least 0.001); other modes leave F.
  void set_speed_fmm_node(double p, std::int32_t mode = 1);
  // After acceptance: every existing neighbour in the order W, E, N, S.
  void update_neighbours_fmm_node(double dx, double dy, bool upwind, std::int32_t order);
  virtual void update_neighbour(FMM_NODE* neighbour, double dx, double dy, bool upwind,
                                std::int32_t order, int axis, double sx, double sy);
  // The anisotropic correction of accepted neighbours; nothing here.
  virtual void correct_neighbours_fmm_node_aniso() {}

 protected:
  explicit FMM_NODE(std::uint8_t kind_code) : fmm_kind(kind_code) {}
  void update_neighbour_fmm_node(FMM_NODE* neighbour, double dx, double dy, bool upwind,
                                 std::int32_t order);
};

class FMM_NODE_ANISO : public FMM_NODE {
 public:
  // M11, M21, M12, M22.
  std::array<double, 4> tensor{};

  FMM_NODE_ANISO() : FMM_NODE(fmm_node_aniso_kind) {}
  double M11() const noexcept { return tensor[0]; }
  double M21() const noexcept { return tensor[1]; }
  double M22() const noexcept { return tensor[3]; }

  // From the solver's three tensor fields at (i, j); entries below 1e-10 on
  // the diagonal are 0, and a zero diagonal gives the identity.
  void read_tensor_fmm_node() override;
  double update_first_order(bool upwind, double dx, double dy, const FMM_NODE* X, int axis,
                            double sx, double sy) override;
  // Passes everything on to the first-order rule of the same node.
  double update_second_order(bool upwind, double dx, double dy, const FMM_NODE* X, int axis,
                             double sx, double sy) override;
  double update_fmm_node_aniso(double dx, double dy, const FMM_NODE* X, int axis, double sx,
                               double sy) const;
  void update_neighbour(FMM_NODE* neighbour, double dx, double dy, bool upwind, std::int32_t order,
                        int axis, double sx, double sy) override;
  void correct_neighbours_fmm_node_aniso() override;

  // The one-point value T(X) + |(sx, sy)|_M / F; -99999 when the norm is 0.
  double one_point_update_aniso(const FMM_NODE& X, double sx, double sy) const;
  // The smallest arrival through a point of the segment from Y to X, with
  // a from X to this node and b from Y to it.
  double triangle_value_aniso(const FMM_NODE& X, const FMM_NODE& Y, double ax, double ay, double bx,
                              double by) const;

 protected:
  explicit FMM_NODE_ANISO(std::uint8_t kind_code) : FMM_NODE(kind_code) {}
};

class FMM_NODE_ANISO_V2 : public FMM_NODE_ANISO {
 public:
  FMM_NODE_ANISO_V2() : FMM_NODE_ANISO(fmm_node_aniso_v2_kind) {}
  double update_first_order(bool upwind, double dx, double dy, const FMM_NODE* X, int axis,
                            double sx, double sy) override;
  // The full-tensor rule, without the speed factor.
  double update_fmm_node_aniso_v2(double dx, double dy, const FMM_NODE* X, int axis, double sx,
                                  double sy) const;
};

// The two-point candidate of the full-tensor rule for alpha = M11/hx^2,
// beta = M22/hy^2, gamma = M12/(hx hy), before its absolute value; -99999
// where the rule has none.
double two_point_update_aniso(double M11, double M22, double M12, double hx, double hy, double Tx,
                              double Ty);

}  // namespace vorozo
