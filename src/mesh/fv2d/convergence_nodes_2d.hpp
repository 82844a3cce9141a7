// Sets of monitored cells of the 2-D finite-volume mesh that tell a
// steady-state run when the flow has settled. The local set judges each
// cell by the change of its windowed mean against its own tolerance; the
// global set judges the mean absolute change of one stored step over the
// whole mesh. Building a set (from a file, a polyline or a zone) belongs to
// the 2-D model's set-up; here are the records and what the run does with
// them (the mesh's check_convergence_2d_fv drives them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/stack.hpp"

namespace vorozo {

class NODE_2D_FV;
class VECTOR;
class ZONE;

// Quantity codes of a monitored cell.
inline constexpr std::int8_t kConvergenceFreeSurface = 1;  // bed + depth
inline constexpr std::int8_t kConvergenceDischarge = 2;    // |(q_x, q_y)|

class CONVERGENCE_NODES_2D {
 public:
  CONVERGENCE_NODES_2D() = default;
  CONVERGENCE_NODES_2D(const CONVERGENCE_NODES_2D&) = delete;
  CONVERGENCE_NODES_2D& operator=(const CONVERGENCE_NODES_2D&) = delete;
  virtual ~CONVERGENCE_NODES_2D();

  // Entry i - 1 serves cell i = 1..nb_nodes. The nodes belong to the mesh.
  std::vector<NODE_2D_FV*> nodes;
  std::vector<STACK> histories;         // span rings keyed by time
  std::vector<std::int8_t> quantities;  // a global set reads entry 1 for every cell
  VECTOR* source_vector = nullptr;      // not owned
  ZONE* source_zone = nullptr;          // not owned
  double check_interval = 0.0;
  double next_check_time = 0.0;
  std::int32_t nb_nodes = 0;
  bool converged = false;

  // Pushes every cell's current value with key time onto its history; a
  // local set then counts one more stored value.
  virtual void store_values_convergence_nodes_2d(double time);
  // Cell i's quantity: the code is quantities(i) in a local set,
  // quantities(1) in a global one, and the answer 0 for a receiver of any
  // other class, for another code, a cell without a node or a node lacking
  // the unknowns the code reads.
  virtual double value_at_convergence_node_2d(std::int32_t i) const;
  // Frees every entry of every history.
  virtual void delete_convergence_nodes_2d();
  // The histories, one line per entry (see write_ring_columns).
  void write_values_convergence_nodes_2d(const std::string& file_name) const;

 protected:
  // One line per entry of the first ring, oldest first: the time (F12.2)
  // of the first ring's entry, then the r-th oldest value (F12.6) of each
  // ring, each followed by a TAB. No ring: an empty file. IoError naming
  // the file when it cannot be written.
  static void write_ring_columns(const std::string& file_name, const std::vector<STACK>& rings);
};

class CONVERGENCE_NODES_GLOBAL_2D final : public CONVERGENCE_NODES_2D {
 public:
  STACK mean_change_history;  // keyed by the time of each test
  double tolerance = 0.0;

  // mean_change_history as time, TAB, mean change, TAB per line.
  void write_convergence_nodes_global_2d(const std::string& file_name) const;
};

class CONVERGENCE_NODES_LOCAL_2D final : public CONVERGENCE_NODES_2D {
 public:
  std::vector<STACK> mean_histories;  // each cell's windowed means, keyed by test time
  std::vector<double> tolerances;
  std::int32_t check_period = 0;  // values between two tests, and values averaged
  std::int32_t stored_since_check = 0;
  std::vector<bool> node_converged;

  // The mean_histories in the layout of write_values_convergence_nodes_2d.
  void write_convergence_nodes_local_2d(const std::string& file_name) const;
};

}  // namespace vorozo
