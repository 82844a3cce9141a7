#include "hydrology/drainage_flux.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace vorozo {

namespace {

struct NodeMove {
  bool acted = false;  // the node's water left it, by shares or down its link
  bool moved = false;  // some water went
};

// All of a node's water m to its downstream node down (none when negative).
template <class Amounts, class Amount, class Reach>
inline NodeMove pass_down(Amounts& c, Amount m, std::int32_t down, Amounts* a,
                          Reach&& reach) noexcept {
  if (down < 0) return {};
  Amounts& d = a[down];
  d.accumulated += m;
  d.content += m;
  c.content = 0.0;
  reach(down);
  return {true, true};
}

// One node's step of a sweep: a node that holds water and has not yet
// passed t sends its shares to its side nodes; otherwise, or for a forced
// exchange, all of it goes down its link. reach(node) hears of each node
// the water arrives at. Every sweep takes every step through here (or, in
// river mode, through pass_down alone), so their sums keep the same order.
template <class Reach>
inline NodeMove move_node_water(const FluxStep& s, FluxAmounts* a, double t, double last,
                                Reach&& reach) noexcept {
  FluxAmounts& c = a[s.node];
  const double m = c.content;
  if (m <= 0.0) return {};
  if (s.x_target != FluxStep::kForced && t > c.accumulated && t > last) {
    // A share to a target: what left for it (0 without one).
    const auto give = [&](std::int32_t to, double share) {
      if (to < 0) return 0.0;
      const double w = share * m;
      FluxAmounts& q = a[to];
      q.accumulated += w;
      q.content += w;
      reach(to);
      return w;
    };
    const double g = give(s.x_target, s.x_share);
    const double h = give(s.y_target, s.y_share);
    c.content = c.content - g - h;
    return {true, g != 0.0 || h != 0.0};
  }
  return pass_down(c, m, s.down, a, reach);
}

// The nodes of a sweep as the general flux takes them: steps.
struct StepNodes {
  using Amounts = FluxAmounts;
  using Amount = double;
  using Sum = double;

  std::span<const FluxStep> steps;
  std::span<const double> previous;
  double t = 0.0;

  std::size_t size() const noexcept { return steps.size(); }
  std::int32_t node(std::size_t k) const noexcept { return steps[k].node; }
  bool sweep(std::span<FluxAmounts> amounts) const noexcept {
    return sweep_flux(steps, amounts, previous, t);
  }
  template <class Reach>
  NodeMove move(std::size_t k, FluxAmounts* a, Reach&& reach) const noexcept {
    const FluxStep& s = steps[k];
    return move_node_water(s, a, t, previous[static_cast<std::size_t>(s.node)], reach);
  }
  // What the nodes that pass water on still hold, summed in sweep order.
  double in_transit(std::span<const FluxAmounts> amounts) const noexcept {
    double water = 0.0;
    for (std::size_t k = 0; k < steps.size(); ++k) {
      if (k + 16 < steps.size())
        __builtin_prefetch(&amounts[static_cast<std::size_t>(steps[k + 16].node)]);
      const FluxStep& s = steps[k];
      if (s.down >= 0 || s.x_target >= 0 || s.y_target >= 0) {
        water += amounts[static_cast<std::size_t>(s.node)].content;
      }
    }
    return water;
  }
};

// In river mode: the node of each place (numbered from 1) and each node's
// downstream node. No water splits: every amount is a whole number of
// cells, at most the node count, held exactly in 32 bits, and every sum of
// them exactly in 64, in any order; as doubles they are the general
// sweeps' amounts and sums to the bit.
struct RiverNodes {
  using Amounts = RiverAmounts;
  using Amount = std::int32_t;
  using Sum = std::int64_t;

  std::span<const std::int32_t> order;
  std::span<const std::int32_t> down;

  std::size_t size() const noexcept { return order.size(); }
  std::int32_t node(std::size_t k) const noexcept { return order[k] - 1; }
  bool sweep(std::span<RiverAmounts> amounts) const noexcept {
    bool moved = false;
    RiverAmounts* const a = amounts.data();
    const std::int32_t* const to = down.data();
    const std::size_t n = order.size();
    // Ask for a node's link early, then for the amounts at both ends.
    constexpr std::size_t kAhead = 16;
    for (std::size_t k = 0; k < n; ++k) {
      if (k + 2 * kAhead < n) {
        const std::int32_t far = order[k + 2 * kAhead] - 1;
        __builtin_prefetch(&to[far]);
        __builtin_prefetch(&a[far], 1);
      }
      if (k + kAhead < n) {
        const std::int32_t next = to[order[k + kAhead] - 1];
        if (next >= 0) __builtin_prefetch(&a[next], 1);
      }
      const std::int32_t p = order[k] - 1;
      RiverAmounts& c = a[p];
      const std::int32_t m = c.content;
      if (m <= 0) continue;
      moved = pass_down(c, m, to[p], a, [](std::int32_t) {}).moved || moved;
    }
    return moved;
  }
  template <class Reach>
  NodeMove move(std::size_t k, RiverAmounts* a, Reach&& reach) const noexcept {
    const std::int32_t p = order[k] - 1;
    RiverAmounts& c = a[p];
    const std::int32_t m = c.content;
    if (m <= 0) return {};
    return pass_down(c, m, down[static_cast<std::size_t>(p)], a, reach);
  }
  // What the nodes with a link still hold, in node order.
  double in_transit(std::span<const RiverAmounts> amounts) const noexcept {
    std::int64_t water = 0;
    for (std::size_t p = 0; p < amounts.size(); ++p) {
      water += down[p] >= 0 ? amounts[p].content : 0;
    }
    return static_cast<double>(water);
  }
  // The change of the one pass, from the unit every node starts with.
  double first_change(std::span<const RiverAmounts> amounts) const noexcept {
    std::int64_t change = 0;
    for (const RiverAmounts& a : amounts) change += a.accumulated - 1;
    return static_cast<double>(change);
  }
};

// |x| of a difference of amounts.
inline double magnitude(double x) noexcept {
  return std::fabs(x);
}
inline std::int64_t magnitude(std::int64_t x) noexcept {
  return x < 0 ? -x : x;
}

}  // namespace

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
    moved = move_node_water(s, a, t, last[s.node], [](std::int32_t) {}).moved || moved;
  }
  return moved;
}

namespace {

// Sets of places or nodes, a bit each, walked in ascending order.
class BitSet {
 public:
  explicit BitSet(std::size_t n) : words_((n + 63) / 64, 0) {}
  void set(std::size_t k) noexcept { words_[k / 64] |= std::uint64_t{1} << (k % 64); }
  // Calls visit(k) for every member in ascending order, taking each out
  // before its visit; visit may add members above k, which come up in turn.
  template <class Visit>
  void drain(Visit&& visit) {
    for (std::size_t w = 0; w < words_.size(); ++w) {
      while (words_[w] != 0) {
        const auto b = static_cast<std::size_t>(__builtin_ctzll(words_[w]));
        words_[w] &= words_[w] - 1;
        visit(w * 64 + b);
      }
    }
  }

 private:
  std::vector<std::uint64_t> words_;
};

double change_of_pass(std::span<const FluxAmounts> amounts,
                      std::span<const double> previous) noexcept {
  double change = 0.0;
  for (std::size_t p = 0; p < amounts.size(); ++p) {
    change += std::fabs(previous[p] - amounts[p].accumulated);
  }
  return change;
}

// After the first sweep of a pass most nodes hold nothing: a node whose
// amounts no sweep changed does in the next what it did in the last, and
// only a node that passed water on changes. A later sweep visits, in
// sweep order, the nodes that held water when the last one ended and
// those that water reaches ahead of the sweep, each once: the same
// visits with the same amounts as a sweep over every node, so the same
// sums. The water moved is summed over the nodes it changed, in node
// order; every other node adds an exact 0.
template <class Nodes>
class SweepsOfWhatMoves {
 public:
  using Amounts = typename Nodes::Amounts;
  using Amount = typename Nodes::Amount;
  using Sum = typename Nodes::Sum;

  SweepsOfWhatMoves(const Nodes& nodes, std::span<Amounts> amounts, std::span<Amount> before,
                    std::span<const std::int32_t> place)
      : nodes_(nodes),
        amounts_(amounts),
        before_(before),
        holding_(nodes.size()),
        changed_(amounts.size()) {
    if (place.size() == nodes.size()) {
      place_ = place;
    } else {
      own_place_.resize(nodes.size());
      for (std::size_t k = 0; k < nodes.size(); ++k) {
        own_place_[static_cast<std::size_t>(nodes.node(k))] = static_cast<std::int32_t>(k);
      }
      place_ = own_place_;
    }
  }

  // A sweep: over every node when many hold water, else over those alone.
  // Whether any water moved, and the water moved.
  std::pair<bool, double> sweep(bool first) {
    if (first || holding_count_ > nodes_.size() / 3) {
      holding_.drain([](std::size_t) {});  // a full sweep visits them all
      const bool moved = nodes_.sweep(amounts_);
      return {moved, moved_and_restart()};
    }
    return sparse_sweep();
  }

 private:
  // The water moved by the sweep just made; before takes the content the
  // next sweep starts from, and the nodes still holding water are noted.
  double moved_and_restart() noexcept {
    Sum total = 0;
    holding_count_ = 0;
    for (std::size_t p = 0; p < amounts_.size(); ++p) {
      total += magnitude(Sum{before_[p]} - Sum{amounts_[p].content});
      before_[p] = amounts_[p].content;
      if (amounts_[p].content > 0) hold(p);
    }
    return static_cast<double>(total);
  }

  void hold(std::size_t p) noexcept {
    holding_.set(static_cast<std::size_t>(place_[p]));
    ++holding_count_;
  }

  // Water reaching a node: noted as changed, and queued when it lies
  // ahead of the sweep.
  void reach(std::int32_t node, std::size_t from) noexcept {
    changed_.set(static_cast<std::size_t>(node));
    const auto k = static_cast<std::size_t>(place_[static_cast<std::size_t>(node)]);
    if (k > from) holding_.set(k);
  }

  std::pair<bool, double> sparse_sweep() {
    bool moved = false;
    Amounts* const a = amounts_.data();
    holding_.drain([&](std::size_t k) {
      const NodeMove step = nodes_.move(k, a, [&](std::int32_t node) { reach(node, k); });
      if (!step.acted) return;
      changed_.set(static_cast<std::size_t>(nodes_.node(k)));
      moved = step.moved || moved;
    });
    Sum total = 0;
    holding_count_ = 0;
    changed_.drain([&](std::size_t p) {
      total += magnitude(Sum{before_[p]} - Sum{amounts_[p].content});
      before_[p] = amounts_[p].content;
      if (amounts_[p].content > 0) hold(p);
    });
    return {moved, static_cast<double>(total)};
  }

  const Nodes& nodes_;
  std::span<Amounts> amounts_;
  std::span<Amount> before_;
  std::span<const std::int32_t> place_;  // node -> place in the sweep
  std::vector<std::int32_t> own_place_;
  BitSet holding_;  // places of the nodes holding water
  std::size_t holding_count_ = 0;
  BitSet changed_;  // nodes whose amounts the sweep changed
};

// The passes of route_flux over nodes; previous empty in river mode, whose
// one pass starts from the unit every node holds.
template <class Nodes>
FluxReport route_nodes(const Nodes& nodes, std::span<typename Nodes::Amounts> amounts,
                       std::span<double> previous, std::span<typename Nodes::Amount> before,
                       double threshold_cells, std::int32_t sweep_cap, std::int32_t pass_cap,
                       const std::function<void(double)>& after_pass,
                       std::span<const std::int32_t> place) {
  sweep_cap = std::max(sweep_cap, 1);
  pass_cap = std::max(pass_cap, 1);
  FluxReport report;
  SweepsOfWhatMoves<Nodes> sweeps(nodes, amounts, before, place);
  for (;;) {
    ++report.passes;
    // Before the first pass every node has reached its own unit.
    const bool first = report.passes == 1;
    if constexpr (std::is_same_v<Nodes, RiverNodes>) {
      for (std::size_t p = 0; p < amounts.size(); ++p) {
        amounts[p] = {1, 1};
        before[p] = 1;
      }
    } else {
      for (std::size_t p = 0; p < amounts.size(); ++p) {
        previous[p] = first ? 1.0 : amounts[p].accumulated;
        amounts[p] = {1.0, 1.0};
        before[p] = 1.0;
      }
    }
    double last = 1.0;
    report.last_pass_sweeps = 0;
    // A sweep that moved no water leaves every amount as it was: the next
    // one would move none either, and its total is 0 without a visit.
    bool idle = false;
    for (;;) {
      double total = 0.0;
      if (!idle) {
        const auto [moved, water] = sweeps.sweep(report.last_pass_sweeps == 0);
        idle = !moved;
        total = water;
      }
      ++report.last_pass_sweeps;
      ++report.sweeps;
      // Water that waits for the next sweep may move as much in one sweep
      // as in the last: the totals settle only where little moves.
      if (std::fabs(total - last) < 0.001 && total < 0.001) break;
      last = total;
      if (report.last_pass_sweeps >= sweep_cap) {
        report.sweep_cap_reached = true;
        report.last_capped_pass = report.passes;
        break;
      }
    }
    if constexpr (std::is_same_v<Nodes, RiverNodes>) {
      report.last_change = nodes.first_change(amounts);
    } else {
      report.last_change = change_of_pass(amounts, previous);
    }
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
  report.water_in_transit = nodes.in_transit(amounts);
  return report;
}

}  // namespace

FluxReport route_flux(std::span<const FluxStep> steps, std::span<FluxAmounts> amounts,
                      std::span<double> previous, std::span<double> before, double threshold_cells,
                      std::int32_t sweep_cap, std::int32_t pass_cap,
                      const std::function<void(double)>& after_pass,
                      std::span<const std::int32_t> place) {
  const StepNodes nodes{steps, previous, threshold_cells};
  return route_nodes(nodes, amounts, previous, before, threshold_cells, sweep_cap, pass_cap,
                     after_pass, place);
}

FluxReport route_river_flux(std::span<const std::int32_t> order, std::span<const std::int32_t> down,
                            std::span<RiverAmounts> amounts, std::span<std::int32_t> before,
                            std::int32_t sweep_cap, std::int32_t pass_cap,
                            const std::function<void(double)>& after_pass,
                            std::span<const std::int32_t> place) {
  const RiverNodes nodes{order, down};
  return route_nodes(nodes, amounts, {}, before, 1.0, sweep_cap, pass_cap, after_pass, place);
}

}  // namespace vorozo
