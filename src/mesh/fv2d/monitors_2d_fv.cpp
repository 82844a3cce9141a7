/*
 * Reduces a list of borders or nodes to one number and pushes it onto history with time as its
 * key. The mean and total variants share one summing function per class, which runs to its end
 * before the push, so a sum that throws leaves history as it was. Borders need a parallel list of
 * signs, which is why a border and its sign are added in one call.
 */
#include "mesh/fv2d/monitors_2d_fv.hpp"

#include <string>

#include "core/error.hpp"
#include "mesh/border_lists.hpp"
#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {

namespace {

// An empty list's mean is 0 rather than 0 / 0: a monitor must never fail.
double mean_of(double total, std::int32_t count) {
  return count > 0 ? total / static_cast<double>(count) : 0.0;
}

}  // namespace

void INTEGRATED_BORDER_NORMAL_DISCHARGE::add_border_with_sign_integrated_discharge(
    BORDER_FV_2D* border, std::int32_t sign) {
  add_border_to_list_2d_fv(border);
  signs.append_list_integer(sign);
}

double INTEGRATED_BORDER_NORMAL_DISCHARGE::integrated_discharge() const {
  // Surplus signs are accepted and ignored, while 3 borders with 2 signs throw before any flux is
  // read.
  if (signs.count() < count) {
    throw ArgumentError("discharge section: " + std::to_string(count) + " borders but " +
                        std::to_string(signs.count()) + " signs");
  }
  double total = 0.0;
  std::int32_t p = 1;
  for (const BORDER_FV_2D* border : in_use()) {
    // The sign is taken before the skips below, so p advances for a skipped border too and later
    // borders keep their own signs.
    const double sign = static_cast<double>(signs(p++));
    if (border == nullptr || border->computed_position <= 0) continue;
    if (border->flux_sums().empty()) continue;
    total += sign * border->flux_sums().front();
  }
  return total;
}

void INTEGRATED_BORDER_NORMAL_DISCHARGE::push_mean_integrated_discharge(double time) {
  // Skipped borders still count in the divisor: fluxes 4, skipped, 2 with signs 1, 1, -1 total 2,
  // and the mean is 2 / 3.
  history.push_stack(mean_of(integrated_discharge(), count), time);
}

void INTEGRATED_BORDER_NORMAL_DISCHARGE::push_total_integrated_discharge(double time) {
  history.push_stack(integrated_discharge(), time);
}

double MONITORED_NODES_2D_FV::total_value() const {
  if (selected_unknown < 1 && selected_unknown != kMonitorFreeSurface) {
    throw ArgumentError("monitored nodes: no unknown " + std::to_string(selected_unknown));
  }
  // Unknown 3 needs 3 values and reads u[2]; the free surface needs 2 because it adds u[0] and
  // u[1].
  const std::size_t needed =
      selected_unknown == kMonitorFreeSurface ? 2 : static_cast<std::size_t>(selected_unknown);
  double total = 0.0;
  std::int32_t p = 1;
  for (const NODE_2D_FV* node : in_use()) {
    if (node == nullptr || node->unknowns().size() < needed) {
      throw ArgumentError(
          "monitored nodes: entry " + std::to_string(p) +
          (node == nullptr ? " has no node" : " has no unknown " + std::to_string(needed)));
    }
    const auto& u = node->unknowns();
    total += selected_unknown == kMonitorFreeSurface ? u[0].previous_value + u[1].previous_value
                                                     : u[needed - 1].previous_value;
    ++p;
  }
  return total;
}

void MONITORED_NODES_2D_FV::push_mean_value_monitored_nodes_2d_fv(double time) {
  history.push_stack(mean_of(total_value(), count), time);
}

void MONITORED_NODES_2D_FV::push_total_value_monitored_nodes_2d_fv(double time) {
  history.push_stack(total_value(), time);
}

}  // namespace vorozo
