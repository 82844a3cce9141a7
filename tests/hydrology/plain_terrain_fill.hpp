// The depression filling and the flat correction as plain windowed and
// whole-grid sweeps: each growth rescans its window until a sweep adds
// nothing, each raising sweep visits every cell. Slow, but plainly the
// method; the library's kernels must give what these give (pits in scan
// order, counts, console records, the terrain).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/console.hpp"
#include "core/progress_bar.hpp"
#include "hydrology/terrain_cells.hpp"
#include "hydrology/terrain_correction.hpp"

namespace vorozo::plain_sweeps {

using terrain_cells::Cells;
using terrain_cells::extend_window;
using terrain_cells::ProgressLines;
using terrain_cells::raise_exchanges;
using terrain_cells::say;
using terrain_cells::Window;

// Added to a cell's zone_ while the current pit's zone grows, and taken off again for cells that
// leave it. zone_ holds 0 or 1 before, so the sum is 99 or 100: it fits in 8 bits and the old
// value can be recovered.
constexpr std::int8_t in_zone_mark = 99;

// Scans for pits and treats each one at once: the zone around it grows to the level where water
// would leave, that level may be lowered by a breach, and the zone is filled up to it. Later pits
// see the terrain as earlier ones left it, so the scan order is part of the result.
class DepressionFill {
 public:
  // Keeps a reference to out, which must outlive the object. Both work arrays have one entry per
  // grid cell.
  DepressionFill(const TerrainView& t, std::int64_t topo_max, std::int32_t type,
                 std::int32_t stencil, const CorrectionOutput& out)
      : g_(t, stencil), topo_max_(topo_max), type_(type), out_(out) {
    const std::size_t n = static_cast<std::size_t>(t.nbx) * static_cast<std::size_t>(t.nby);
    zone_.assign(n, 0);
    expanded_.assign(n, 0);
  }

  // Returns the number of pits treated plus what the second raising of the exchange cells reports;
  // the result of the first raising is not counted. The scan leaves out the outer lines and
  // columns, so the neighbours of each scanned cell exist.
  std::int32_t run(std::span<const ExchangeCells> pairs) {
    const std::int32_t nbx = g_.nbx();
    const std::int32_t nby = g_.nby();
    ProgressLines progress(out_, nbx);
    if (!pairs.empty()) raise_exchanges(g_, pairs);
    std::int32_t count = 0;
    for (std::int32_t i = 2; i <= nbx - 1; ++i) {
      for (std::int32_t j = 2; j <= nby - 1; ++j) {
        if (is_pit(i, j)) {
          ++count;
          treat_pit(i, j);
        }
      }
      progress.line_done("ligne ", i, nbx - 1);
    }
    if (!pairs.empty()) count += raise_exchanges(g_, pairs);
    return count;
  }

 private:
  bool in_zone(std::size_t c) const noexcept { return zone_[c] >= in_zone_mark; }

  // A pit has no lower neighbour and at least one higher: 5 among 5, 5, 6 and 7 is one, 5 among
  // equals is not, being a flat. Cells with zone_ = 1 were filled for an earlier pit and are not
  // counted again.
  bool is_pit(std::int32_t i, std::int32_t j) const {
    const std::size_t c = g_.at(i, j);
    if (zone_[c] > 0 || g_.outside(c) || g_.edge(c) || g_.mark(c) > 0) return false;
    if (g_.stencil() < 1) return false;
    const std::int64_t t = g_.z(c);
    bool all_equal = true;
    for (std::int32_t s = 0; s < g_.stencil(); ++s) {
      const std::int64_t tn = g_.z(g_.at(i + stencil_di[s], j + stencil_dj[s]));
      if (tn < t) return false;
      if (tn != t) all_equal = false;
    }
    return !all_equal;
  }

  // spill is the lowest level at which water leaves, flat the lowest level at which a cell spreads
  // to an equal neighbour, low the lowest cell met. All three start above topo_max, so any
  // elevation up to topo_max replaces them.
  struct Levels {
    std::int64_t spill, flat, low;
    bool outlet;
  };

  // Grows the zone inside w until a sweep adds nothing.
  Levels grow(const Window& w) {
    Levels lv{topo_max_ + 10, topo_max_ + 10, topo_max_ + 10, false};
    bool changed = true;
    // Cells are marked in place, so one sweep can carry the zone far along the scan direction and
    // needs further sweeps against it. The loop ends because changed is set just when a cell joins
    // the zone.
    while (changed) {
      changed = false;
      // Cells on the window's border can join the zone but are not expanded here; treat_pit widens
      // the window and calls again. expanded_ lasts between these calls, so finished cells are not
      // repeated.
      for (std::int32_t i = w.imin + 1; i <= w.imax - 1; ++i) {
        for (std::int32_t j = w.jmin + 1; j <= w.jmax - 1; ++j) {
          const std::size_t c = g_.at(i, j);
          if (g_.outside(c) || !in_zone(c) || expanded_[c] != 0) continue;
          const std::int64_t t = g_.z(c);
          lv.low = std::min(lv.low, t);
          // Water would already have left at the spill level, so cells at or above it do not
          // spread further.
          if (t >= lv.spill) continue;
          if (g_.exchange(c) || g_.edge(c)) {
            lv.outlet = true;
            lv.spill = std::min(lv.spill, t);
            continue;
          }
          bool met_outlet = false;
          for (std::int32_t s = 0; s < g_.stencil(); ++s) {
            const std::size_t n = g_.at(i + stencil_di[s], j + stencil_dj[s]);
            if (g_.outside(n) || in_zone(n)) continue;
            const std::int64_t tn = g_.z(n);
            // A lower cell beyond the zone means that water flows over this one. With a pit at 3,
            // a rim at 5 and 4 behind it, the rim cell sees the 4 and sets spill to 5.
            if (tn < t) {
              lv.outlet = true;
              lv.spill = std::min(lv.spill, t);
              met_outlet = true;
              break;
            }
            // The neighbour is no lower than this cell, so water leaves at the neighbour's level.
            // It stays out of the zone, and the other neighbours are still looked at.
            if (g_.exchange(n) || g_.edge(n)) {
              lv.outlet = true;
              lv.spill = std::min(lv.spill, tn);
              met_outlet = true;
              continue;
            }
            if (tn == t && t < lv.flat) lv.flat = t;
            zone_[n] = static_cast<std::int8_t>(zone_[n] + in_zone_mark);
            changed = true;
          }
          // A cell that met an outlet stays open. It spreads again in a later sweep if its level
          // is still below spill.
          if (!met_outlet) expanded_[c] = 1;
        }
      }
    }
    return lv;
  }

  // Lowest elevation inside the terrain on the window's border lines.
  std::int64_t border_minimum(const Window& w) const {
    // Stays at the largest 64-bit value when the whole border lies outside the terrain.
    std::int64_t m = std::numeric_limits<std::int64_t>::max();
    const auto look = [&](std::int32_t i, std::int32_t j) {
      const std::size_t c = g_.at(i, j);
      if (!g_.outside(c)) m = std::min(m, g_.z(c));
    };
    for (std::int32_t i = w.imin; i <= w.imax; ++i) {
      look(i, w.jmin);
      look(i, w.jmax);
    }
    for (std::int32_t j = w.jmin; j <= w.jmax; ++j) {
      look(w.imin, j);
      look(w.imax, j);
    }
    return m;
  }

  // Moves the borders whose line holds a cell at level m; true when any
  // moved.
  bool widen_toward(Window& w, std::int64_t m) const {
    return extend_window(w, g_, [&](std::size_t c) { return g_.z(c) == m; });
  }

  // The inner loop grows the zone and widens the window until an outlet is found or nothing more
  // can be reached. The outer loop runs a second time just when correction type 2 fails to breach
  // at the first attempt. Either way the zone is filled at the end.
  void treat_pit(std::int32_t i, std::int32_t j) {
    say(out_, "Zone de depression en (" + std::to_string(i) + "," + std::to_string(j) + ")");
    const std::size_t pit = g_.at(i, j);
    zone_[pit] = static_cast<std::int8_t>(zone_[pit] + in_zone_mark);
    Window w = Window::around(i, j, g_.nbx(), g_.nby());
    bool retried = false;
    std::int64_t spill = 0;
    for (;;) {
      Levels lv{};
      for (;;) {
        lv = grow(w);
        // This comes before the test for an outlet: a zone that touches the border may still reach
        // a lower outlet outside the window.
        if (extend_window(w, g_, [&](std::size_t c) { return in_zone(c); })) continue;
        if (lv.outlet) break;
        if (widen_toward(w, border_minimum(w))) continue;
        say(out_, "aucun exutoire trouve --> anormal !!");
        // With no outlet the fill goes up to the lowest equal level met, or to topo_max if there
        // was none, as flat then still holds topo_max + 10.
        lv.spill = std::min(lv.flat, topo_max_);
        break;
      }
      spill = lv.spill;
      // Type 0 fills without a breach. When spill equals low, there is no depth to drain.
      if (type_ == 0 || spill == lv.low) break;
      if (breach(w, spill)) break;
      if (type_ != 2 || retried) break;
      // One more cell on each side, kept inside the grid, before the single retry.
      w = {std::max(w.imin - 1, 1), std::min(w.imax + 1, g_.nbx()), std::max(w.jmin - 1, 1),
           std::min(w.jmax + 1, g_.nby())};
      retried = true;
    }
    say(out_, "remplissage de la depression");
    for (std::int32_t jj = w.jmin; jj <= w.jmax; ++jj) {
      for (std::int32_t ii = w.imin; ii <= w.imax; ++ii) {
        const std::size_t c = g_.at(ii, jj);
        if (g_.outside(c) || !in_zone(c)) continue;
        // Cleared for the next pit, which may grow over the same cells; a flag left set would stop
        // its growth there.
        expanded_[c] = 0;
        // Cells above spill go back to their old zone_; the others rise to spill and keep 1. With
        // spill 5, levels 3, 4, 5 and 6 become 5, 5, 5 and 6, and the 6 leaves the zone.
        if (g_.z(c) > spill) {
          zone_[c] = static_cast<std::int8_t>(zone_[c] - in_zone_mark);
        } else {
          g_.z(c) = spill;
          zone_[c] = 1;
        }
      }
    }
  }

  // The breach search; lowers spill and its cells and returns true when a
  // start cell with a drop was found.
  bool breach(const Window& w, std::int64_t& spill) {
    // A step costs the same along an axis or a diagonal, so lengths compare numbers of steps and
    // not distances. far, the grid's diagonal, stands for a length not found yet.
    constexpr float one_step = 1.4142135f;
    constexpr float two_steps = 2.828427f;
    const float far = std::sqrt(static_cast<float>(g_.nbx()) * static_cast<float>(g_.nbx()) +
                                static_cast<float>(g_.nby()) * static_cast<float>(g_.nby()));
    // The search compares with the level on entry; spill itself changes at the very end, once a
    // start cell has been chosen.
    const std::int64_t level = spill;
    std::int64_t best_drop = 0;
    float best_length = 1e20f;
    std::size_t start = 0;
    std::size_t inner_best = 0;
    bool inner_best_set = false;
    const auto inside_zone = [&](std::size_t c) { return !g_.outside(c) && in_zone(c); };
    for (std::int32_t i = w.imin; i <= w.imax; ++i) {
      for (std::int32_t j = w.jmin; j <= w.jmax; ++j) {
        const std::size_t s = g_.at(i, j);
        // A breach starts from a zone cell exactly at the spill level, one that could be the rim
        // between the depression and lower ground.
        if (!inside_zone(s) || g_.z(s) != level) continue;
        // d1 is the largest drop from the start cell to a neighbour outside the zone. If it is 0,
        // water cannot go down there and the cell is skipped.
        std::int64_t d1 = 0;
        float length1 = far;
        for (std::int32_t r = 0; r < g_.stencil(); ++r) {
          const std::size_t n = g_.clamped(i, j, r);
          if (g_.outside(n) || in_zone(n)) continue;
          const std::int64_t drop = level - g_.z(n);
          if (drop < d1) continue;
          if (drop > d1) {
            d1 = drop;
            length1 = one_step;
          } else if (one_step - length1 < -1e-5f) {
            length1 = one_step;
          }
        }
        if (d1 == 0) continue;
        // d2 is the largest drop back into the zone, in one step or, unless the type is 1, in two.
        // inner is the first cell of that way in both cases, as this is the cell that a type 2
        // breach lowers.
        std::int64_t d2 = 0;
        float length2 = far;
        std::size_t inner = 0;
        bool inner_set = false;
        for (std::int32_t r = 0; r < g_.stencil(); ++r) {
          const std::int32_t ni = std::clamp(i + stencil_di[r], 1, g_.nbx());
          const std::int32_t nj = std::clamp(j + stencil_dj[r], 1, g_.nby());
          const std::size_t n = g_.at(ni, nj);
          if (!inside_zone(n)) continue;
          const std::int64_t drop = level - g_.z(n);
          if (drop >= d2) {
            if (drop > d2) {
              d2 = drop;
              length2 = one_step;
              inner = n;
              inner_set = true;
            } else if (one_step - length2 < -1e-5f) {
              length2 = one_step;
              inner = n;
              inner_set = true;
            }
          }
          if (type_ != 1 && drop >= 0) {
            for (std::int32_t q = 0; q < g_.stencil(); ++q) {
              const std::size_t m = g_.clamped(ni, nj, q);
              // These are breaks, not continues: the second step ends at the first neighbour that
              // is out of the zone or less deep than d2. The order of the stencil therefore has a
              // part in the result.
              if (!inside_zone(m)) break;
              const std::int64_t dm = level - g_.z(m);
              if (dm < d2) break;
              if (dm > d2) {
                d2 = dm;
                length2 = two_steps;
                inner = n;
                inner_set = true;
              } else if (two_steps - length2 < -1e-5f) {
                length2 = two_steps;
                inner = n;
                inner_set = true;
              }
            }
          }
        }
        // The rim can go down no further than the smaller of the two drops. At level 10 with 6
        // outside and 7 inside, d1 = 4, d2 = 3, and the new spill level is 10 - 3 = 7.
        const std::int64_t candidate = std::min(d1, d2);
        const float length = length1 + length2;
        // The larger drop wins, then the shorter way by more than 1e-5, then, at equal length, a
        // d1 above the best drop so far. On a full tie the earlier start cell stays.
        const bool better = candidate > best_drop ||
                            (candidate == best_drop &&
                             (length - best_length < -1e-5f ||
                              (std::fabs(length - best_length) < 1e-5f && d1 > best_drop)));
        if (better) {
          best_drop = candidate;
          best_length = length;
          start = s;
          inner_best = inner;
          inner_best_set = inner_set;
        }
      }
    }
    if (best_drop == 0) return false;
    spill = level - best_drop;
    g_.z(start) = spill;
    // This matters for a way of two steps: at level 10 with 7 outside, an inner cell at 9 and 6
    // behind it, the drop is 3 and both the start and the 9 go to 7. An inner cell already below
    // spill gets the level that the fill would give it anyway.
    if (type_ == 2 && inner_best_set) g_.z(inner_best) = spill;
    return true;
  }

  Cells g_;
  std::int64_t topo_max_;
  std::int32_t type_;
  const CorrectionOutput& out_;
  // 0 for an untouched cell, 1 for one filled with an earlier pit, in_zone_mark more while the
  // current zone holds it.
  std::vector<std::int8_t> zone_;
  std::vector<std::uint8_t> expanded_;
};

// Plays the part of in_zone_mark for flats; zone_ has 64 bits here because it later holds
// elevations as well.
constexpr std::int64_t flat_mark = 9999;

// Gives flats a slope in two stages. The first finds each flat and works out in upper_ how much
// its cells rise for being near higher ground, without touching the terrain. The second raises
// cells away from their outlets in sweeps over the whole grid and adds upper_ between its two
// passes.
class FlatCorrection {
 public:
  FlatCorrection(const TerrainView& t, std::int32_t stencil, const CorrectionOutput& out)
      : g_(t, stencil), out_(out) {
    const std::size_t n = static_cast<std::size_t>(t.nbx) * static_cast<std::size_t>(t.nby);
    zone_.assign(n, 0);
    expanded_.assign(n, 0);
    upper_.assign(n, 0);
  }

  // Returns the number of raising sweeps over both passes. topo_max is raised when the corrected
  // terrain goes above it, and is not lowered.
  std::int32_t run(std::int64_t& topo_max) {
    const std::int32_t nbx = g_.nbx();
    const std::int32_t nby = g_.nby();
    {
      ProgressLines progress(out_, nbx);
      for (std::int32_t i = 2; i <= nbx - 1; ++i) {
        for (std::int32_t j = 2; j <= nby - 1; ++j) {
          if (is_seed(i, j)) treat_zone(i, j);
        }
        progress.line_done("traitement de la ligne ", i, nbx - 1);
      }
    }
    say(out_, "correction topo inferieure");
    std::int32_t sweeps = 0;
    // The order matters: the pass by 2 builds the slope away from lower ground, then upper_ is
    // added. The sum can leave neighbours level again, and the pass by 1 deals with those.
    for (std::int64_t increment : {2, 1}) {
      const std::size_t n = zone_.size();
      // From here zone_ no longer marks flats: it holds the terrain at the start of the pass, by
      // which raising_sweep recognises cells that were level together. The second pass needs a new
      // copy because upper_ has been added.
      for (std::size_t c = 0; c < n; ++c) zone_[c] = g_.z(c);
      std::int32_t before = 1;
      for (;;) {
        say(out_, "  - correction du(des) plat(s) sur un filtre " + std::to_string(nbx - 2) + "X" +
                      std::to_string(nby - 2));
        const std::int32_t raised = raising_sweep(increment);
        ++sweeps;
        // An equal count also ends the pass; a flat without an outlet would otherwise rise by the
        // same number of cells for ever. As before starts at 1, a first sweep that raises a single
        // cell ends it too.
        if (raised == 0 || raised == before) break;
        before = raised;
      }
      if (increment == 2) {
        for (std::size_t c = 0; c < n; ++c) g_.z(c) += upper_[c];
      }
    }
    say(out_, "verification des corrections");
    std::int64_t highest = std::numeric_limits<std::int64_t>::min();
    for (std::size_t c = 0; c < zone_.size(); ++c) {
      if (!g_.outside(c)) highest = std::max(highest, g_.z(c));
    }
    if (highest > topo_max) {
      console().write_line("topo max * 100,000 a ete augmentee par la routine relief");
      topo_max = highest;
    }
    return sweeps;
  }

 private:
  bool in_zone(std::size_t c) const noexcept { return zone_[c] > flat_mark - 1; }

  // Cells outside the terrain are passed over here, whereas is_seed rejects a cell that has one
  // beside it.
  bool no_lower_inside(std::int32_t i, std::int32_t j) const {
    const std::int64_t t = g_.z(g_.at(i, j));
    for (std::int32_t s = 0; s < g_.stencil(); ++s) {
      const std::size_t n = g_.at(i + stencil_di[s], j + stencil_dj[s]);
      if (!g_.outside(n) && g_.z(n) < t) return false;
    }
    return true;
  }

  // A flat starts from a cell that no earlier flat holds, with all its neighbours inside the
  // terrain and none lower. Equal neighbours are not required, so the zone can be a single cell.
  bool is_seed(std::int32_t i, std::int32_t j) const {
    const std::size_t c = g_.at(i, j);
    if (zone_[c] >= 1 || g_.outside(c) || g_.mark(c) > 0 || g_.edge(c)) return false;
    const std::int64_t t = g_.z(c);
    for (std::int32_t s = 0; s < g_.stencil(); ++s) {
      const std::size_t n = g_.at(i + stencil_di[s], j + stencil_dj[s]);
      if (g_.outside(n) || g_.z(n) < t) return false;
    }
    return true;
  }

  // Selects the flat, marks its cells beside higher ground with -1, numbers the others inwards as
  // -2, -3 and so on, then turns these labels into raises.
  void treat_zone(std::int32_t i, std::int32_t j) {
    zone_[g_.at(i, j)] += flat_mark;
    say(out_, "zone plate identifiee " + std::to_string(i) + " " + std::to_string(j));
    Window w = Window::around(i, j, g_.nbx(), g_.nby());
    // Repeats as long as the zone touches the window's border, since the flat may go on beyond it.
    do {
      say(out_, "   - selection de la zone par un filtre " + std::to_string(w.imax - w.imin - 1) +
                    "X" + std::to_string(w.jmax - w.jmin - 1));
      select(w);
    } while (extend_window(w, g_, [&](std::size_t c) { return in_zone(c); }));
    for_window(w, [&](std::size_t c) { expanded_[c] = 0; });

    say(out_, "   - determination du contour");
    for_window(w, [&](std::size_t c) {
      if (g_.outside(c) || !in_zone(c)) return;
      // Recovers the line and column, counted from 1, from the position in the array: with nbx =
      // 10, c = 23 gives ci = 4 and cj = 3.
      const std::int32_t ci = static_cast<std::int32_t>(c % g_.nbx()) + 1;
      const std::int32_t cj = static_cast<std::int32_t>(c / g_.nbx()) + 1;
      for (std::int32_t s = 0; s < g_.stencil(); ++s) {
        const std::size_t n = g_.clamped(ci, cj, s);
        if (!g_.outside(n) && g_.z(n) > g_.z(c)) {
          upper_[c] = -1;
          return;
        }
      }
    });

    say(out_, "   - correction via topo superieure");
    std::int64_t deepest = 1;
    // Round k starts from the cells labelled -k and gives -(k + 1) to zone neighbours without a
    // label. The new labels do not match -k, so the order of the visit cannot mix two rounds.
    for (std::int64_t k = 1;; ++k) {
      bool labelled = false;
      for_window(w, [&](std::size_t c) {
        if (g_.outside(c) || upper_[c] != -k) return;
        const std::int32_t ci = static_cast<std::int32_t>(c % g_.nbx()) + 1;
        const std::int32_t cj = static_cast<std::int32_t>(c / g_.nbx()) + 1;
        for (std::int32_t s = 0; s < g_.stencil(); ++s) {
          const std::size_t n = g_.clamped(ci, cj, s);
          if (!g_.outside(n) && in_zone(n) && upper_[n] >= 0) {
            upper_[n] = -(k + 1);
            labelled = true;
          }
        }
      });
      if (!labelled) break;
      deepest = k + 1;
    }
    for_window(w, [&](std::size_t c) {
      // The nearer to higher ground, the larger the raise: with deepest = 3, labels -1, -2 and -3
      // become 4, 2 and 0. No label stays negative, so a later flat cannot take one for its own.
      if (upper_[c] < 0) upper_[c] = 2 * (deepest + upper_[c]);
      if (in_zone(c)) zone_[c] = 1;
    });
  }

  // Spreads the flat over equal neighbours that have no lower cell beside them. Cells through
  // which the flat drains therefore stay out of it, as do edge and exchange cells.
  void select(const Window& w) {
    bool changed = true;
    while (changed) {
      changed = false;
      for (std::int32_t i = w.imin + 1; i <= w.imax - 1; ++i) {
        for (std::int32_t j = w.jmin + 1; j <= w.jmax - 1; ++j) {
          const std::size_t c = g_.at(i, j);
          if (!in_zone(c) || g_.outside(c) || g_.edge(c) || g_.exchange(c) || expanded_[c] != 0) {
            continue;
          }
          for (std::int32_t s = 0; s < g_.stencil(); ++s) {
            const std::int32_t ni = i + stencil_di[s];
            const std::int32_t nj = j + stencil_dj[s];
            const std::size_t n = g_.at(ni, nj);
            if (in_zone(n) || g_.z(n) != g_.z(c) || g_.edge(n) || g_.exchange(n)) continue;
            if (!no_lower_inside(ni, nj)) continue;
            zone_[n] += flat_mark;
            changed = true;
          }
          expanded_[c] = 1;
        }
      }
    }
  }

  // Calls f once for each cell; the two tests on equal bounds keep a window of one line or one
  // column from being visited twice.
  template <class F>
  void for_window(const Window& w, F f) {
    // Lines imin and imax, columns jmin and jmax, then the interior.
    for (std::int32_t j = w.jmin; j <= w.jmax; ++j) f(g_.at(w.imin, j));
    if (w.imax != w.imin) {
      for (std::int32_t j = w.jmin; j <= w.jmax; ++j) f(g_.at(w.imax, j));
    }
    for (std::int32_t i = w.imin + 1; i <= w.imax - 1; ++i) {
      f(g_.at(i, w.jmin));
      if (w.jmax != w.jmin) f(g_.at(i, w.jmax));
    }
    for (std::int32_t i = w.imin + 1; i <= w.imax - 1; ++i) {
      for (std::int32_t j = w.jmin + 1; j <= w.jmax - 1; ++j) f(g_.at(i, j));
    }
  }

  // Raises each cell that has no lower neighbour and at least two that were level with it at the
  // start of the pass. Across a flat at 100 drained on one side, the rows go 100, 102, 102, 102,
  // then 100, 102, 104, 104, then 100, 102, 104, 106.
  std::int32_t raising_sweep(std::int64_t increment) {
    std::int32_t raised = 0;
    for (std::int32_t i = 2; i <= g_.nbx() - 1; ++i) {
      for (std::int32_t j = 2; j <= g_.nby() - 1; ++j) {
        const std::size_t c = g_.at(i, j);
        if (g_.outside(c) || g_.edge(c) || g_.exchange(c)) continue;
        const std::int64_t t = g_.z(c);
        const std::int64_t snap = zone_[c];
        bool lower = false;
        std::int32_t same = 0;
        for (std::int32_t s = 0; s < g_.stencil(); ++s) {
          const std::size_t n = g_.at(i + stencil_di[s], j + stencil_dj[s]);
          if (g_.outside(n)) continue;
          if (g_.z(n) < t) {
            lower = true;
            break;
          }
          // Compares the copies and not the current levels: neighbours already raised in this pass
          // still count as part of the same flat.
          if (zone_[n] == snap) ++same;
        }
        if (!lower && same >= 2) {
          g_.z(c) = t + increment;
          ++raised;
        }
      }
    }
    return raised;
  }

  Cells g_;
  const CorrectionOutput& out_;
  std::vector<std::int64_t> zone_;
  std::vector<std::uint8_t> expanded_;
  // Negative labels while a flat is being treated, then the raise of each cell, zero or a positive
  // even number.
  std::vector<std::int64_t> upper_;
};

inline std::int32_t fill_depressions(TerrainView t, std::int64_t topo_max,
                                     std::int32_t correction_type, std::int32_t stencil_size,
                                     const CorrectionOutput& out) {
  // An empty grid has no cell to treat, and a negative size would become a huge one in the casts
  // that size the work arrays.
  if (t.nbx < 1 || t.nby < 1) return 0;
  DepressionFill fill(t, topo_max, correction_type, stencil_size, out);
  // Without marks the pairs are replaced by an empty span, so run skips both raisings of the
  // exchange cells.
  return fill.run(t.marks != nullptr ? t.pairs : std::span<const ExchangeCells>{});
}

// Returns the number of sweeps, not of flats, and may raise the caller's topo_max.
inline std::int32_t correct_flat_zones(TerrainView t, std::int64_t& topo_max,
                                       std::int32_t stencil_size, const CorrectionOutput& out) {
  if (t.nbx < 1 || t.nby < 1) return 0;
  FlatCorrection flats(t, stencil_size, out);
  return flats.run(topo_max);
}

}  // namespace vorozo::plain_sweeps
