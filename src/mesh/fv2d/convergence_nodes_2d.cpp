/*
 * Follows chosen cells through a run and decides when the solution has stopped changing. Each
 * store pushes one value per cell, free surface or discharge, into that cell's history ring. The
 * local test compares successive means of each ring, while the global test averages the latest
 * changes into one figure for the mesh. check_convergence_2d_fv orders the two: with both sets
 * present, the global test waits until the local one has succeeded. Values have to be stored
 * before a check, since the tests read only the rings.
 */
#include "mesh/fv2d/convergence_nodes_2d.hpp"

#include <cmath>
#include <string>
#include <typeinfo>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/text_file.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/history_columns.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {

namespace {

// Unknowns 1 and 2 are bed elevation and depth, 3 and 4 the unit discharges.
double previous_value(const NODE_2D_FV& node, std::size_t unknown) {
  return node.unknowns()[unknown - 1].previous_value;
}

// A null node, an unhandled code or too few unknowns gives 0 instead of an error. Discharge is the
// magnitude of the two components: 3 and 4 give 5.
double quantity_of(const NODE_2D_FV* node, std::int8_t code) {
  if (node == nullptr) return 0.0;
  const std::size_t n = node->unknowns().size();
  switch (code) {
    case kConvergenceFreeSurface:
      return n >= 2 ? previous_value(*node, 1) + previous_value(*node, 2) : 0.0;
    case kConvergenceDischarge:
      return n >= 4 ? std::hypot(previous_value(*node, 3), previous_value(*node, 4)) : 0.0;
    default:
      return 0.0;
  }
}

// Entries past the end of a table shorter than nb_nodes read as absent.
template <class T>
const T* entry(const std::vector<T>& table, std::int32_t i) {
  // The index is 1-based, so 0 is rejected before the subtraction could wrap around.
  return i >= 1 && static_cast<std::size_t>(i) <= table.size()
             ? &table[static_cast<std::size_t>(i - 1)]
             : nullptr;
}

std::size_t set_size(const CONVERGENCE_NODES_2D& set) {
  // A negative nb_nodes counts as zero; cast directly it would become a huge size.
  return static_cast<std::size_t>(std::max(set.nb_nodes, 0));
}

}  // namespace

CONVERGENCE_NODES_2D::~CONVERGENCE_NODES_2D() = default;

double CONVERGENCE_NODES_2D::value_at_convergence_node_2d(std::int32_t i) const {
  // The class decides, not a virtual override: a global set reads one code
  // for all its cells.
  const std::type_info& kind = typeid(*this);
  // Index 0 would read as absent. A local set has one code per cell, a global set uses its first
  // code for all. The type match is exact, so a class derived further from either gets 0.
  std::int32_t code_index = 0;
  if (kind == typeid(CONVERGENCE_NODES_LOCAL_2D)) {
    code_index = i;
  } else if (kind == typeid(CONVERGENCE_NODES_GLOBAL_2D)) {
    code_index = 1;
  } else {
    return 0.0;
  }
  const std::int8_t* code = entry(quantities, code_index);
  NODE_2D_FV* const* node = entry(nodes, i);
  if (code == nullptr || node == nullptr) return 0.0;
  return quantity_of(*node, *code);
}

void CONVERGENCE_NODES_2D::store_values_convergence_nodes_2d(double time) {
  // Checked before the first push, so a failure leaves all rings at the same length.
  if (histories.size() < set_size(*this)) {
    throw ArgumentError("convergence nodes: " + std::to_string(nb_nodes) + " cells but only " +
                        std::to_string(histories.size()) + " histories");
  }
  for (std::int32_t i = 1; i <= nb_nodes; ++i) {
    histories[static_cast<std::size_t>(i - 1)].push_stack(value_at_convergence_node_2d(i), time);
  }
  if (typeid(*this) == typeid(CONVERGENCE_NODES_LOCAL_2D)) {
    // Counts stores, not cells: one step per call, which check_convergence_2d_fv compares with
    // check_period.
    ++static_cast<CONVERGENCE_NODES_LOCAL_2D*>(this)->stored_since_check;
  }
}

void CONVERGENCE_NODES_2D::delete_convergence_nodes_2d() {
  for (STACK& ring : histories) ring.delete_stack();
}

void CONVERGENCE_NODES_2D::write_ring_columns(const std::string& file_name,
                                              const std::vector<STACK>& rings) {
  write_history_columns(file_name, rings);
}

void CONVERGENCE_NODES_2D::write_values_convergence_nodes_2d(const std::string& file_name) const {
  write_ring_columns(file_name, histories);
}

void CONVERGENCE_NODES_LOCAL_2D::write_convergence_nodes_local_2d(
    const std::string& file_name) const {
  write_ring_columns(file_name, mean_histories);
}

void CONVERGENCE_NODES_GLOBAL_2D::write_convergence_nodes_global_2d(
    const std::string& file_name) const {
  TextFileWriter out(file_name);
  // The ring is closed, so the entry after the newest is the oldest; count() steps from there
  // write the lines in time order. With no entry yet, the file is left without lines.
  if (const STACK_VALUE* newest = mean_change_history.current()) {
    const STACK_VALUE* e = newest->next;
    for (std::int32_t r = 0; r < mean_change_history.count(); ++r, e = e->next) {
      std::string& text = out.buffer();
      ftn::append_fixed(text, e->key, 12, 2);
      text += '\t';
      ftn::append_fixed(text, e->value, 12, 6);
      text += "\t\n";
      out.flush_if_large();
    }
  }
  out.close();
}

// ---- The mesh's tests ---------------------------------------------------------

namespace {

constexpr const char* kGlobalFile = "./node_convergence_global";
constexpr const char* kLocalFile = "./node_convergence_local";

// The local test indexes these four tables by cell without further bounds checks, so all of them
// must cover nb_nodes.
void check_tables(const CONVERGENCE_NODES_LOCAL_2D& set) {
  const std::size_t n = set_size(set);
  if (set.histories.size() < n || set.mean_histories.size() < n || set.tolerances.size() < n ||
      set.node_converged.size() < n) {
    throw ArgumentError("local convergence nodes: a table holds fewer than " +
                        std::to_string(set.nb_nodes) + " cells");
  }
}

}  // namespace

// Averages the absolute change between the two newest values of each monitored cell and records it
// with the current time. It does nothing until the first ring holds two values, as there is no
// change to measure before that.
void MESH_2D_FV::update_global_convergence_2d_fv() {
  CONVERGENCE_NODES_GLOBAL_2D& set = *global_convergence;
  if (set.nb_nodes < 1 || set.histories.empty() || set.histories.front().count() <= 1) return;
  if (set.histories.size() < set_size(set)) {
    throw ArgumentError("global convergence nodes: fewer histories than cells");
  }
  if (node_count < 1) {
    throw ArgumentError("global convergence nodes: the mesh counts no node to average over");
  }
  double sum = 0.0;
  for (std::int32_t i = 0; i < set.nb_nodes; ++i) {
    const STACK_VALUE* newest = set.histories[static_cast<std::size_t>(i)].current();
    if (newest != nullptr) sum += std::abs(newest->value - newest->previous->value);
  }
  // Over the whole mesh, not the monitored cells: a partial set reads smaller.
  const double mean = sum / node_count;
  set.mean_change_history.push_stack(mean, current_time);
  // The comparison is strict, and the flag is not cleared here if a later mean rises again.
  if (set.tolerance > mean) set.converged = true;
}

void MESH_2D_FV::update_local_convergence_2d_fv() {
  CONVERGENCE_NODES_LOCAL_2D& set = *local_convergence;
  check_tables(set);
  // Starts as true and is withdrawn by any cell that fails, so a set without cells converges at
  // once.
  set.converged = true;
  for (std::size_t i = 0; i < set_size(set); ++i) {
    STACK& means = set.mean_histories[i];
    const STACK& values = set.histories[i];
    // Each mean ring needs a starting entry, because the previous mean is read before the new one
    // is pushed.
    if (means.current() == nullptr || values.current() == nullptr) {
      throw ArgumentError("local convergence nodes: the rings of cell " + std::to_string(i + 1) +
                          " are not set up");
    }
    if (set.node_converged[i]) {
      // One entry per test for every cell, so the file's columns stay aligned.
      means.push_stack(means.current()->value, current_time);
      continue;
    }
    const double mean = values.mean_stack(set.check_period, {}, kStackMeanPlain);
    // Must be read before the push, which makes the new mean the current entry.
    const double previous = means.current()->value;
    means.push_stack(mean, current_time);
    // With one starting entry, the first test brings the count to 2 and cannot pass; the second
    // brings it to 3 and compares two computed means.
    if (means.count() < 3) {
      set.converged = false;
    } else if (set.tolerances[i] > std::abs(mean - previous)) {
      // A converged cell stays converged: later tests repeat its last mean and no longer compare
      // it.
      set.node_converged[i] = true;
    } else {
      set.converged = false;
    }
  }
}

// Returns true only when the last required test has succeeded: the global one if a global set
// exists, otherwise the local one. A false result can also mean that no test was due.
bool MESH_2D_FV::check_convergence_2d_fv() {
  CONVERGENCE_NODES_GLOBAL_2D* global = global_convergence.get();
  CONVERGENCE_NODES_LOCAL_2D* local = local_convergence.get();
  const double t = current_time;
  if (global != nullptr && (local == nullptr || local->converged)) {
    if (!(t > global->next_check_time)) return false;
    // next_check_time is left as it is: from now on every check tests.
    update_global_convergence_2d_fv();
    global->write_convergence_nodes_global_2d(kGlobalFile);
    return global->converged;
  }
  // The match is exact, so a check belongs after every store; a counter that has gone past
  // check_period would no longer trigger the test.
  if (local == nullptr || local->stored_since_check != local->check_period) return false;
  update_local_convergence_2d_fv();
  local->write_convergence_nodes_local_2d(kLocalFile);
  local->stored_since_check = 0;
  if (global != nullptr) {
    // The global test waits one more interval after the local success.
    if (local->converged) global->next_check_time = t + global->check_interval;
    return false;
  }
  return local->converged;
}

}  // namespace vorozo
