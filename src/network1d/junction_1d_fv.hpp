// A junction of reaches: the reach-end borders that meet at one point of
// the network, each with its sign (-1 the reach starts there, +1 it ends
// there; sign x discharge is what the reach brings in). An update balances
// the signed discharges, then corrects the wetted areas until the water
// levels (or total heads) of the borders agree.
//
// The systems are sized by the number of connections and solved in closed
// form: the mass balance shares the imbalance equally; the level correction
// is the least-norm solution of n - 1 conditions between consecutive
// connections, whose normal matrix is tridiagonal. The work arrays belong
// to the calling thread and only grow, so an update allocates nothing once
// the largest junction has been seen; different junctions may be updated
// at once.
//
// Problems of the data (a dry or closed connection, a singular system, no
// convergence) keep the areas reached and come back as warning texts: the
// caller writes them to the log after its parallel loop.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorozo {

class BORDER_FV_1D;
class MESH_1D_FV;

struct JUNCTION_1D_FV {
  std::vector<BORDER_FV_1D*> connections;  // not owned
  std::vector<double> coefficients;
  std::int32_t number_of_connections = 0;
  std::int32_t identity = 0;
  MESH_1D_FV* mesh = nullptr;

  // Balance then level iteration (level form); the warnings of both.
  std::vector<std::string> update_junction_1d_fv();
  // Nearly dry connections (|A| < 1e-6) get A 1e-6, Q 0 and depth 0.001;
  // then every Q := c x (c Q - mean of the signed discharges).
  // ArgumentError for a missing connection or fewer coefficients.
  void solve_junction_linear_1d_fv();
  // Corrects the areas (at most 100 iterations, until the sum of |dA| is
  // at most 1e-8) so that consecutive connections have equal z + h (with
  // energy, z + h + (Q/A)^2 / 2g), then writes every connection's area,
  // geometry and values(1). Returns the warnings: "Max iteration in
  // junction" when the last iteration still moved, and one naming the
  // junction's identity for a connection of zero width or area or a
  // singular system (the areas reached are kept).
  std::vector<std::string> iterate_junction_1d_fv(bool energy = false);
  // number_of_connections, identity and mesh, then allocate_junction_1d_fv.
  void set_junction_1d_fv(std::int32_t n, std::int32_t identity_value, MESH_1D_FV* owner);
  // max(n, 0) null connections and zero coefficients, in place of the old.
  void allocate_junction_1d_fv(std::int32_t n);
};

// The least-norm dA (n entries) with a[k] dA[k] - a[k + 1] dA[k + 1] =
// r[k] for k = 0..n - 2 (r has n - 1 entries, a n). work holds at least
// 2 n reals. False, dA untouched, when the normal matrix is singular (two
// consecutive a of 0, or a value that is not finite).
bool least_norm_junction_correction(std::span<const double> a, std::span<const double> r,
                                    std::span<double> dA, std::span<double> work);

}  // namespace vorozo
