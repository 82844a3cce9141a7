#include "hydrology/drainage_flux.hpp"

#include <algorithm>
#include <cmath>

namespace vorozo {

// The sums that decide the end of the sweeps are made apart, in node
// order.
bool sweep_flux(std::span<const FluxStep> steps, std::span<FluxAmounts> amounts,
                std::span<const double> previous, double t) noexcept {
  bool moved = false;
  FluxAmounts* const a = amounts.data();
  const double* const last = previous.data();
  const std::size_t n = steps.size();
  // The amounts of a node and of its downstream node are far apart in
  // memory: ask for those of the nodes a few steps ahead.
  constexpr std::size_t kAhead = 12;
  for (std::size_t k = 0; k < n; ++k) {
    if (k + kAhead < n) {
      const FluxStep& next = steps[k + kAhead];
      __builtin_prefetch(&a[next.node], 1);
      __builtin_prefetch(&a[next.down < 0 ? next.node : next.down], 1);
    }
    const FluxStep& s = steps[k];
    FluxAmounts& c = a[s.node];
    const double m = c.content;
    if (m <= 0.0) continue;
    if (s.x_target != FluxStep::kForced && t > c.accumulated && t > last[s.node]) {
      double g = 0.0;
      double h = 0.0;
      if (s.x_target >= 0) {
        g = s.x_share * m;
        FluxAmounts& q = a[s.x_target];
        q.accumulated += g;
        q.content += g;
      }
      if (s.y_target >= 0) {
        h = s.y_share * m;
        FluxAmounts& q = a[s.y_target];
        q.accumulated += h;
        q.content += h;
      }
      c.content = c.content - g - h;
      moved = moved || g != 0.0 || h != 0.0;
    } else if (s.down >= 0) {
      FluxAmounts& d = a[s.down];
      d.accumulated += m;
      d.content += m;
      c.content = 0.0;
      moved = true;
    }
  }
  return moved;
}

namespace {

// The water moved by the sweep just made; before takes the content the
// next sweep starts from.
double moved_and_restart(std::span<const FluxAmounts> amounts, std::span<double> before) noexcept {
  double total = 0.0;
  for (std::size_t p = 0; p < amounts.size(); ++p) {
    total += std::fabs(before[p] - amounts[p].content);
    before[p] = amounts[p].content;
  }
  return total;
}

double change_of_pass(std::span<const FluxAmounts> amounts,
                      std::span<const double> previous) noexcept {
  double change = 0.0;
  for (std::size_t p = 0; p < amounts.size(); ++p) {
    change += std::fabs(previous[p] - amounts[p].accumulated);
  }
  return change;
}

}  // namespace

FluxReport route_flux(std::span<const FluxStep> steps, std::span<FluxAmounts> amounts,
                      std::span<double> previous, std::span<double> before, double threshold_cells,
                      std::int32_t sweep_cap, std::int32_t pass_cap,
                      const std::function<void(double)>& after_pass) {
  sweep_cap = std::max(sweep_cap, 1);
  pass_cap = std::max(pass_cap, 1);
  FluxReport report;
  for (FluxAmounts& c : amounts) c.accumulated = 1.0;
  for (;;) {
    ++report.passes;
    for (std::size_t p = 0; p < amounts.size(); ++p) {
      previous[p] = amounts[p].accumulated;
      amounts[p] = {1.0, 1.0};
      before[p] = 1.0;
    }
    double last = 1.0;
    report.last_pass_sweeps = 0;
    // A sweep that moved no water leaves every amount as it was: the next
    // one would move none either, and its total is 0 without a visit.
    bool idle = false;
    for (;;) {
      double total = 0.0;
      if (!idle) {
        idle = !sweep_flux(steps, amounts, previous, threshold_cells);
        total = moved_and_restart(amounts, before);
      }
      ++report.last_pass_sweeps;
      ++report.sweeps;
      if (std::fabs(total - last) < 0.001) break;
      last = total;
      if (report.last_pass_sweeps >= sweep_cap) {
        report.sweep_cap_reached = true;
        report.last_capped_pass = report.passes;
        break;
      }
    }
    report.last_change = change_of_pass(amounts, previous);
    if (after_pass) after_pass(report.last_change);
    if (!(report.last_change > 1e-5)) break;
    if (report.passes >= pass_cap) {
      report.pass_cap_reached = true;
      break;
    }
    // Every node holds at least its own unit: at a threshold of one cell
    // or less no node is diffusive, a pass never reads the last one, and
    // the next pass would repeat this one to the bit and change nothing.
    if (!(threshold_cells > 1.0)) {
      ++report.passes;
      report.sweeps += report.last_pass_sweeps;
      if (report.sweep_cap_reached) report.last_capped_pass = report.passes;
      report.last_change = 0.0;
      if (after_pass) after_pass(report.last_change);
      break;
    }
  }
  for (std::size_t k = 0; k < steps.size(); ++k) {
    if (k + 16 < steps.size())
      __builtin_prefetch(&amounts[static_cast<std::size_t>(steps[k + 16].node)]);
    const FluxStep& s = steps[k];
    if (s.down >= 0 || s.x_target >= 0 || s.y_target >= 0) {
      report.water_in_transit += amounts[static_cast<std::size_t>(s.node)].content;
    }
  }
  return report;
}

}  // namespace vorozo
