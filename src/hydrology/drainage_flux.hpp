// The water routing of a drainage grid over flat arrays: the grid fills
// them once per call from its nodes, and the sweeps then run with no call
// and no allocation per node.
//
// Every node starts a pass with one unit of water. A sweep visits the nodes
// in `steps` order (highest first): a node holding water passes it on,
// either spread over its two shares (a diffusive cell: not a forced
// exchange, and below the threshold both in this pass so far and in the
// last) or whole to its downstream node. Water reaching a node already
// visited waits there for the next sweep. Sweeps end when the water moved
// in a sweep is below 0.001 and differs by less than 0.001 from that of the
// sweep before (the first compared with 1), passes when the amounts reached
// differ from the last pass's by at most 1e-5 in all. Both sums run in node
// order, so the result does not depend on how the arrays are laid out.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace vorozo {

// One node of the sweep order. Targets are node indices from 0, -1 for
// none; a share whose target is missing moves nothing.
struct FluxStep {
  static constexpr std::int32_t kForced = -2;  // x_target of a forced exchange

  std::int32_t node = 0;
  std::int32_t down = -1;
  std::int32_t x_target = -1;  // east or west node, or kForced
  std::int32_t y_target = -1;  // north or south node
  double x_share = 0.0;        // |x share|
  double y_share = 0.0;        // |y share|
};

// What a sweep reads and writes of a node, in node order: the amount it
// holds now, not yet passed on, and the amount that reached it in this pass,
// its own unit included. The amounts at the end of the last pass and at the
// start of this sweep, which a river-mode sweep never reads, live apart.
struct alignas(16) FluxAmounts {
  double content = 0.0;
  double accumulated = 0.0;
};

struct FluxReport {
  std::int32_t passes = 0;
  std::int32_t sweeps = 0;  // over all passes
  std::int32_t last_pass_sweeps = 0;
  double last_change = 0.0;  // of the last pass
  bool sweep_cap_reached = false;
  bool pass_cap_reached = false;
  std::int32_t last_capped_pass = 0;  // the last pass whose sweeps the cap ended
  // What nodes that pass water on still held when the last sweep ended;
  // the rest sits in the nodes that pass nothing on.
  double water_in_transit = 0.0;
};

// One sweep over the nodes in steps order: the hot loop. previous holds
// the accumulated amounts of the last pass. Whether any water moved: a
// sweep after one that moved none would find everything as it was, and
// move none either.
bool sweep_flux(std::span<const FluxStep> steps, std::span<FluxAmounts> amounts,
                std::span<const double> previous, double threshold_cells) noexcept;

// Routes the water of amounts.size() nodes, each listed once in steps, and
// leaves the amounts of the last pass in amounts (accumulated: the drained
// area in cells); previous and before, of the same size, are work space.
// threshold_cells is the threshold over the cell area. Caps below 1 count
// as 1. after_pass(change) is called at the end of every pass. place, when
// it holds a value a node, is each node's place in steps (from 0);
// otherwise it is worked out.
FluxReport route_flux(std::span<const FluxStep> steps, std::span<FluxAmounts> amounts,
                      std::span<double> previous, std::span<double> before, double threshold_cells,
                      std::int32_t sweep_cap, std::int32_t pass_cap,
                      const std::function<void(double)>& after_pass = {},
                      std::span<const std::int32_t> place = {});

// route_flux at a threshold of one cell or less (river mode), where no
// node spreads its water: a sweep reads of a node its downstream node
// alone. order holds the number of the node of each place in the sweep
// (from 1, as the grid's node order), down each node's downstream node
// (from 0, negative for none), place, when it holds a value a node, each
// node's place (from 0). No water splits: the amounts are whole cells,
// at most the node count, and come out as route_flux's over the steps
// these come from, as does the report, but for water_in_transit, which
// counts the nodes with a downstream node alone: a node without one whose
// share points at a node keeps its water here, and counts in route_flux.
struct alignas(8) RiverAmounts {
  std::int32_t content = 0;
  std::int32_t accumulated = 0;
};
FluxReport route_river_flux(std::span<const std::int32_t> order, std::span<const std::int32_t> down,
                            std::span<RiverAmounts> amounts, std::span<std::int32_t> before,
                            std::int32_t sweep_cap, std::int32_t pass_cap,
                            const std::function<void(double)>& after_pass = {},
                            std::span<const std::int32_t> place = {});

// The threshold in cells: threshold km² over the cell area dx dy / 10^6.
inline double threshold_in_cells(double threshold, double dx, double dy) noexcept {
  return threshold / (dx * dy / 1000000.0);
}

}  // namespace vorozo
