#include "hydrology/terrain_correction.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "arrays/selection_mask.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/progress_bar.hpp"
#include "hydrology/forced_exchanges.hpp"
#include "hydrology/terrain_cells.hpp"

namespace vorozo {

namespace {

using terrain_cells::Cells;
using terrain_cells::extend_window;
using terrain_cells::ProgressLines;
using terrain_cells::raise_exchanges;
using terrain_cells::say;
using terrain_cells::Window;

constexpr std::int8_t in_zone_mark = 99;

// ---- Depression filling -------------------------------------------------------------

// A zone grows by sweeps over its window, line i by line i, each sweep
// taking every zone cell not yet expanded in turn, until a sweep adds
// nothing. The spill level found so far decides which cells a sweep
// expands, so the order is observable. Rescanning the window costs a
// sweep per cell of path length; here the zone's cells wait in a heap keyed
// by scan position instead: a cell added ahead of the cell being expanded
// is taken in the same sweep, one added behind it in the next. A cell left
// unexpanded (an outlet, or one at or above the spill) would only be seen
// again as a no-op within the same growth; it is parked for the next one,
// which starts afresh after the window has moved.
class DepressionFill {
 public:
  DepressionFill(const TerrainView& t, std::int64_t topo_max, std::int32_t type,
                 std::int32_t stencil, const CorrectionOutput& out)
      : g_(t, stencil), topo_max_(topo_max), type_(type), out_(out) {
    const std::size_t n = static_cast<std::size_t>(t.nbx) * static_cast<std::size_t>(t.nby);
    zone_.assign(n, 0);
    expanded_.assign(n, 0);
  }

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

  // Position in the sweep order (i outer, j inner).
  std::uint64_t scan_key(std::int32_t i, std::int32_t j) const noexcept {
    return static_cast<std::uint64_t>(i - 1) * static_cast<std::uint64_t>(g_.nby()) +
           static_cast<std::uint64_t>(j - 1);
  }
  std::int32_t key_i(std::uint64_t k) const noexcept {
    return static_cast<std::int32_t>(k / static_cast<std::uint64_t>(g_.nby())) + 1;
  }
  std::int32_t key_j(std::uint64_t k) const noexcept {
    return static_cast<std::int32_t>(k % static_cast<std::uint64_t>(g_.nby())) + 1;
  }

  void add_to_zone(std::int32_t i, std::int32_t j, std::size_t n) {
    zone_[n] = static_cast<std::int8_t>(zone_[n] + in_zone_mark);
    zone_cells_.push_back(scan_key(i, j));
  }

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

  struct Levels {
    std::int64_t spill, flat, low;
    bool outlet;
  };

  // Grows the zone inside w until a sweep would add nothing.
  Levels grow(const Window& w) {
    Levels lv{topo_max_ + 10, topo_max_ + 10, topo_max_ + 10, false};
    const auto interior = [&](std::int32_t i, std::int32_t j) {
      return i > w.imin && i < w.imax && j > w.jmin && j < w.jmax;
    };
    const auto later = std::greater<std::uint64_t>();
    sweep_.clear();
    next_.clear();
    std::size_t kept = 0;
    for (const std::uint64_t k : parked_) {
      if (interior(key_i(k), key_j(k))) {
        sweep_.push_back(k);
      } else {
        parked_[kept++] = k;
      }
    }
    parked_.resize(kept);
    std::make_heap(sweep_.begin(), sweep_.end(), later);
    for (;;) {
      if (sweep_.empty()) {
        if (next_.empty()) break;
        sweep_.swap(next_);
        std::make_heap(sweep_.begin(), sweep_.end(), later);
      }
      std::pop_heap(sweep_.begin(), sweep_.end(), later);
      const std::uint64_t k = sweep_.back();
      sweep_.pop_back();
      const std::int32_t i = key_i(k);
      const std::int32_t j = key_j(k);
      const std::size_t c = g_.at(i, j);
      const std::int64_t t = g_.z(c);
      lv.low = std::min(lv.low, t);
      if (t >= lv.spill) {
        parked_.push_back(k);
        continue;
      }
      if (g_.exchange(c) || g_.edge(c)) {
        lv.outlet = true;
        lv.spill = std::min(lv.spill, t);
        parked_.push_back(k);
        continue;
      }
      bool met_outlet = false;
      for (std::int32_t s = 0; s < g_.stencil(); ++s) {
        const std::int32_t ni = i + stencil_di[s];
        const std::int32_t nj = j + stencil_dj[s];
        const std::size_t n = g_.at(ni, nj);
        if (g_.outside(n) || in_zone(n)) continue;
        const std::int64_t tn = g_.z(n);
        if (tn < t) {
          lv.outlet = true;
          lv.spill = std::min(lv.spill, t);
          met_outlet = true;
          break;
        }
        if (g_.exchange(n) || g_.edge(n)) {
          lv.outlet = true;
          lv.spill = std::min(lv.spill, tn);
          met_outlet = true;
          continue;
        }
        if (tn == t && t < lv.flat) lv.flat = t;
        add_to_zone(ni, nj, n);
        const std::uint64_t kn = zone_cells_.back();
        if (!interior(ni, nj)) {
          parked_.push_back(kn);
        } else if (kn > k) {
          sweep_.push_back(kn);
          std::push_heap(sweep_.begin(), sweep_.end(), later);
        } else {
          next_.push_back(kn);
        }
      }
      if (met_outlet) {
        parked_.push_back(k);
      } else {
        expanded_[c] = 1;
      }
    }
    return lv;
  }

  // Lowest elevation inside the terrain on the window's border lines.
  std::int64_t border_minimum(const Window& w) const {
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

  void treat_pit(std::int32_t i, std::int32_t j) {
    say(out_, "Zone de depression en (" + std::to_string(i) + "," + std::to_string(j) + ")");
    zone_cells_.clear();
    parked_.clear();
    add_to_zone(i, j, g_.at(i, j));
    parked_.push_back(zone_cells_.back());
    Window w = Window::around(i, j, g_.nbx(), g_.nby());
    bool retried = false;
    std::int64_t spill = 0;
    for (;;) {
      Levels lv{};
      for (;;) {
        lv = grow(w);
        if (extend_window(w, g_, [&](std::size_t c) { return in_zone(c); })) continue;
        if (lv.outlet) break;
        if (widen_toward(w, border_minimum(w))) continue;
        say(out_, "aucun exutoire trouve --> anormal !!");
        lv.spill = std::min(lv.flat, topo_max_);
        break;
      }
      spill = lv.spill;
      if (type_ == 0 || spill == lv.low) break;
      if (breach(spill)) break;
      if (type_ != 2 || retried) break;
      w = {std::max(w.imin - 1, 1), std::min(w.imax + 1, g_.nbx()), std::max(w.jmin - 1, 1),
           std::min(w.jmax + 1, g_.nby())};
      retried = true;
    }
    say(out_, "remplissage de la depression");
    // Every zone cell lies in the window, and each is settled on its own.
    for (const std::uint64_t k : zone_cells_) {
      const std::size_t c = g_.at(key_i(k), key_j(k));
      expanded_[c] = 0;
      if (g_.z(c) > spill) {
        zone_[c] = static_cast<std::int8_t>(zone_[c] - in_zone_mark);
      } else {
        g_.z(c) = spill;
        zone_[c] = 1;
      }
    }
  }

  // The breach search over the zone in sweep order (the first of equals
  // wins); lowers spill and its cells and returns true when a start cell
  // with a drop was found.
  bool breach(std::int64_t& spill) {
    constexpr float one_step = 1.4142135f;
    constexpr float two_steps = 2.828427f;
    const float far = std::sqrt(static_cast<float>(g_.nbx()) * static_cast<float>(g_.nbx()) +
                                static_cast<float>(g_.nby()) * static_cast<float>(g_.nby()));
    const std::int64_t level = spill;
    std::int64_t best_drop = 0;
    float best_length = 1e20f;
    std::size_t start = 0;
    std::size_t inner_best = 0;
    bool inner_best_set = false;
    const auto inside_zone = [&](std::size_t c) { return !g_.outside(c) && in_zone(c); };
    ordered_.assign(zone_cells_.begin(), zone_cells_.end());
    std::sort(ordered_.begin(), ordered_.end());
    for (const std::uint64_t k : ordered_) {
      const std::int32_t i = key_i(k);
      const std::int32_t j = key_j(k);
      const std::size_t s = g_.at(i, j);
      if (!inside_zone(s) || g_.z(s) != level) continue;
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
      const std::int64_t candidate = std::min(d1, d2);
      const float length = length1 + length2;
      const bool better =
          candidate > best_drop ||
          (candidate == best_drop && (length - best_length < -1e-5f ||
                                      (std::fabs(length - best_length) < 1e-5f && d1 > best_drop)));
      if (better) {
        best_drop = candidate;
        best_length = length;
        start = s;
        inner_best = inner;
        inner_best_set = inner_set;
      }
    }
    if (best_drop == 0) return false;
    spill = level - best_drop;
    g_.z(start) = spill;
    if (type_ == 2 && inner_best_set) g_.z(inner_best) = spill;
    return true;
  }

  Cells g_;
  std::int64_t topo_max_;
  std::int32_t type_;
  const CorrectionOutput& out_;
  std::vector<std::int8_t> zone_;
  std::vector<std::uint8_t> expanded_;
  // Scan keys: the current pit's zone, its unexpanded cells, the heap of
  // the sweep under way, the cells waiting for the next sweep.
  std::vector<std::uint64_t> zone_cells_;
  std::vector<std::uint64_t> parked_;
  std::vector<std::uint64_t> sweep_;
  std::vector<std::uint64_t> next_;
  std::vector<std::uint64_t> ordered_;
};

// ---- Flat zones -----------------------------------------------------------------------

constexpr std::int64_t flat_mark = 9999;

class FlatCorrection {
 public:
  FlatCorrection(const TerrainView& t, std::int32_t stencil, const CorrectionOutput& out)
      : g_(t, stencil), out_(out) {
    const std::size_t n = static_cast<std::size_t>(t.nbx) * static_cast<std::size_t>(t.nby);
    zone_.assign(n, 0);
    expanded_.assign(n, 0);
    upper_.assign(n, 0);
    may_rise_.assign(n, 0);
    queued_now_.assign(n, 0);
    queued_next_.assign(n, 0);
  }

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
    for (std::int64_t increment : {2, 1}) {
      const std::size_t n = zone_.size();
      for (std::size_t c = 0; c < n; ++c) zone_[c] = g_.z(c);
      sweeps += raising_pass(increment);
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

  bool no_lower_inside(std::int32_t i, std::int32_t j) const {
    const std::int64_t t = g_.z(g_.at(i, j));
    for (std::int32_t s = 0; s < g_.stencil(); ++s) {
      const std::size_t n = g_.at(i + stencil_di[s], j + stencil_dj[s]);
      if (!g_.outside(n) && g_.z(n) < t) return false;
    }
    return true;
  }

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

  // A flat zone: selected within a window that widens while the zone
  // reaches its border lines, then labelled by waves from its contour (the
  // cells with a higher neighbour). The selection is the closure of the
  // seed and the waves are distances, so neither depends on the order the
  // cells are taken in: both run from work lists over the zone's cells.
  void treat_zone(std::int32_t i, std::int32_t j) {
    const std::size_t seed = g_.at(i, j);
    zone_[seed] += flat_mark;
    zone_cells_.assign(1, seed);
    waiting_.assign(1, seed);
    say(out_, "zone plate identifiee " + std::to_string(i) + " " + std::to_string(j));
    Window w = Window::around(i, j, g_.nbx(), g_.nby());
    do {
      say(out_, "   - selection de la zone par un filtre " + std::to_string(w.imax - w.imin - 1) +
                    "X" + std::to_string(w.jmax - w.jmin - 1));
      select(w);
    } while (extend_window(w, g_, [&](std::size_t c) { return in_zone(c); }));
    for (const std::size_t c : zone_cells_) expanded_[c] = 0;

    say(out_, "   - determination du contour");
    wave_.clear();
    for (const std::size_t c : zone_cells_) {
      const std::int32_t ci = static_cast<std::int32_t>(c % g_.nbx()) + 1;
      const std::int32_t cj = static_cast<std::int32_t>(c / g_.nbx()) + 1;
      for (std::int32_t s = 0; s < g_.stencil(); ++s) {
        const std::size_t n = g_.clamped(ci, cj, s);
        if (!g_.outside(n) && g_.z(n) > g_.z(c)) {
          upper_[c] = -1;
          wave_.push_back(c);
          break;
        }
      }
    }

    say(out_, "   - correction via topo superieure");
    std::int64_t deepest = 1;
    labelled_.clear();
    for (std::int64_t k = 1; !wave_.empty(); ++k) {
      labelled_.insert(labelled_.end(), wave_.begin(), wave_.end());
      next_wave_.clear();
      for (const std::size_t c : wave_) {
        const std::int32_t ci = static_cast<std::int32_t>(c % g_.nbx()) + 1;
        const std::int32_t cj = static_cast<std::int32_t>(c / g_.nbx()) + 1;
        for (std::int32_t s = 0; s < g_.stencil(); ++s) {
          const std::size_t n = g_.clamped(ci, cj, s);
          if (!g_.outside(n) && in_zone(n) && upper_[n] >= 0) {
            upper_[n] = -(k + 1);
            next_wave_.push_back(n);
          }
        }
      }
      if (!next_wave_.empty()) deepest = k + 1;
      wave_.swap(next_wave_);
    }
    for (const std::size_t c : labelled_) upper_[c] = 2 * (deepest + upper_[c]);
    for (const std::size_t c : zone_cells_) zone_[c] = 1;
  }

  // Adds to the zone, within w's interior, every neighbour at the same
  // level that is neither an edge nor an exchange cell and has no lower
  // neighbour; zone cells on w's border lines wait for a wider window.
  void select(const Window& w) {
    const auto interior = [&](std::size_t c) {
      const std::int32_t ci = static_cast<std::int32_t>(c % g_.nbx()) + 1;
      const std::int32_t cj = static_cast<std::int32_t>(c / g_.nbx()) + 1;
      return ci > w.imin && ci < w.imax && cj > w.jmin && cj < w.jmax;
    };
    std::size_t kept = 0;
    work_.clear();
    for (const std::size_t c : waiting_) {
      if (interior(c)) {
        work_.push_back(c);
      } else {
        waiting_[kept++] = c;
      }
    }
    waiting_.resize(kept);
    while (!work_.empty()) {
      const std::size_t c = work_.back();
      work_.pop_back();
      if (g_.outside(c) || g_.edge(c) || g_.exchange(c) || expanded_[c] != 0) continue;
      const std::int32_t i = static_cast<std::int32_t>(c % g_.nbx()) + 1;
      const std::int32_t j = static_cast<std::int32_t>(c / g_.nbx()) + 1;
      for (std::int32_t s = 0; s < g_.stencil(); ++s) {
        const std::int32_t ni = i + stencil_di[s];
        const std::int32_t nj = j + stencil_dj[s];
        const std::size_t n = g_.at(ni, nj);
        if (in_zone(n) || g_.z(n) != g_.z(c) || g_.edge(n) || g_.exchange(n)) continue;
        if (!no_lower_inside(ni, nj)) continue;
        zone_[n] += flat_mark;
        zone_cells_.push_back(n);
        if (interior(n)) {
          work_.push_back(n);
        } else {
          waiting_.push_back(n);
        }
      }
      expanded_[c] = 1;
    }
  }

  // Sweeps over the grid, line i by line i, raising every cell that has no
  // lower neighbour and at least one neighbour that stood at its level when
  // the pass began; they end when a sweep raises none, or as many as the
  // one before. Which cells may rise is fixed for the pass, and a cell left
  // alone stays alone until it or a neighbour rises: so a sweep takes only
  // those, from a heap in sweep order (a neighbour ahead of a raised cell
  // in this sweep, one behind it and the cell itself in the next). Returns
  // the sweeps run.
  std::int32_t raising_pass(std::int64_t increment) {
    const std::int32_t nbx = g_.nbx();
    const std::int32_t nby = g_.nby();
    const std::string line = "  - correction du(des) plat(s) sur un filtre " +
                             std::to_string(nbx - 2) + "X" + std::to_string(nby - 2);
    const auto key = [nby](std::int32_t i, std::int32_t j) {
      return static_cast<std::uint64_t>(i - 1) * static_cast<std::uint64_t>(nby) +
             static_cast<std::uint64_t>(j - 1);
    };
    std::fill(may_rise_.begin(), may_rise_.end(), 0);
    std::fill(queued_now_.begin(), queued_now_.end(), 0);
    std::fill(queued_next_.begin(), queued_next_.end(), 0);
    sweep_.clear();
    // In memory order, then sorted into sweep order (a heap as it stands).
    for (std::int32_t j = 2; j <= nby - 1; ++j) {
      for (std::int32_t i = 2; i <= nbx - 1; ++i) {
        const std::size_t c = g_.at(i, j);
        if (g_.outside(c) || g_.edge(c) || g_.exchange(c)) continue;
        std::int32_t same = 0;
        for (std::int32_t s = 0; s < g_.stencil(); ++s) {
          const std::size_t n = g_.at(i + stencil_di[s], j + stencil_dj[s]);
          if (!g_.outside(n) && zone_[n] == zone_[c]) ++same;
        }
        if (same < 2) continue;
        may_rise_[c] = 1;
        queued_now_[c] = 1;
        sweep_.push_back(key(i, j));
      }
    }
    std::sort(sweep_.begin(), sweep_.end());
    const auto later = std::greater<std::uint64_t>();
    std::int32_t before = 1;
    std::int32_t sweeps = 0;
    for (std::int32_t sweep = 1;; ++sweep) {
      say(out_, line);
      ++sweeps;
      next_.clear();
      std::int32_t raised = 0;
      while (!sweep_.empty()) {
        std::pop_heap(sweep_.begin(), sweep_.end(), later);
        const std::uint64_t k = sweep_.back();
        sweep_.pop_back();
        const auto i = static_cast<std::int32_t>(k / static_cast<std::uint64_t>(nby)) + 1;
        const auto j = static_cast<std::int32_t>(k % static_cast<std::uint64_t>(nby)) + 1;
        const std::size_t c = g_.at(i, j);
        const std::int64_t t = g_.z(c);
        bool lower = false;
        for (std::int32_t s = 1; s < g_.stencil() && !lower; ++s) {
          const std::size_t n = g_.at(i + stencil_di[s], j + stencil_dj[s]);
          lower = !g_.outside(n) && g_.z(n) < t;
        }
        if (lower) continue;
        g_.z(c) = t + increment;
        ++raised;
        for (std::int32_t s = 0; s < g_.stencil(); ++s) {
          const std::int32_t ni = i + stencil_di[s];
          const std::int32_t nj = j + stencil_dj[s];
          const std::size_t n = g_.at(ni, nj);
          if (may_rise_[n] == 0) continue;
          const std::uint64_t kn = key(ni, nj);
          if (kn > k) {
            if (queued_now_[n] != sweep) {
              queued_now_[n] = sweep;
              sweep_.push_back(kn);
              std::push_heap(sweep_.begin(), sweep_.end(), later);
            }
          } else if (queued_next_[n] != sweep + 1) {
            queued_next_[n] = sweep + 1;
            next_.push_back(kn);
          }
        }
      }
      if (raised == 0 || raised == before) break;
      before = raised;
      sweep_.swap(next_);
      for (const std::uint64_t kn : sweep_) {
        queued_now_[g_.at(static_cast<std::int32_t>(kn / static_cast<std::uint64_t>(nby)) + 1,
                          static_cast<std::int32_t>(kn % static_cast<std::uint64_t>(nby)) + 1)] =
            sweep + 1;
      }
      std::make_heap(sweep_.begin(), sweep_.end(), later);
    }
    return sweeps;
  }

  Cells g_;
  const CorrectionOutput& out_;
  std::vector<std::int64_t> zone_;
  std::vector<std::uint8_t> expanded_;
  std::vector<std::int64_t> upper_;
  // The raising passes: cells that may rise, the sweep each cell is queued
  // for, and the scan keys of this sweep (a heap) and the next.
  std::vector<std::uint8_t> may_rise_;
  // A zone: its cells, those waiting for a wider window, the work list of
  // its selection, and its waves.
  std::vector<std::size_t> zone_cells_;
  std::vector<std::size_t> waiting_;
  std::vector<std::size_t> work_;
  std::vector<std::size_t> wave_;
  std::vector<std::size_t> next_wave_;
  std::vector<std::size_t> labelled_;
  std::vector<std::int32_t> queued_now_;
  std::vector<std::int32_t> queued_next_;
  std::vector<std::uint64_t> sweep_;
  std::vector<std::uint64_t> next_;
};

// ---- Settling in one call ------------------------------------------------------------

// Whether stencil row s of (i, j) lies on the grid; the edge cells of the
// outer ring are the only ones whose stencil can leave it.
bool on_grid(const Cells& g, std::int32_t i, std::int32_t j, std::int32_t s) {
  const std::int32_t ni = i + stencil_di[s];
  const std::int32_t nj = j + stencil_dj[s];
  return ni >= 1 && nj >= 1 && ni <= g.nbx() && nj <= g.nby();
}

// Breadth-first distances over the cells of one level that `member`
// admits, from the cells queued at distance 1 in `queue`.
template <class Member>
void spread_distances(const Cells& g, std::vector<std::uint32_t>& queue,
                      std::vector<std::int32_t>& distance, Member member) {
  const std::int32_t nbx = g.nbx();
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::size_t c = queue[head];
    const std::int32_t i = static_cast<std::int32_t>(c % static_cast<std::size_t>(nbx)) + 1;
    const std::int32_t j = static_cast<std::int32_t>(c / static_cast<std::size_t>(nbx)) + 1;
    for (std::int32_t s = 1; s < g.stencil(); ++s) {
      if (!on_grid(g, i, j, s)) continue;
      const std::size_t n = g.at(i + stencil_di[s], j + stencil_dj[s]);
      if (distance[n] != 0 || !member(n) || g.z(n) != g.z(c)) continue;
      distance[n] = distance[c] + 1;
      queue.push_back(static_cast<std::uint32_t>(n));
    }
  }
}

// Whether every inside cell but the edge ones has a lower stencil cell:
// then the water of each runs down to an edge cell and no fill raises any.
bool drains_everywhere(const TerrainView& t, std::int32_t stencil) {
  const Cells g(t, stencil);
  for (std::int32_t j = 2; j <= g.nby() - 1; ++j) {
    for (std::int32_t i = 2; i <= g.nbx() - 1; ++i) {
      const std::size_t c = g.at(i, j);
      if (g.outside(c) || g.edge(c)) continue;
      bool lower = false;
      for (std::int32_t s = 1; s < g.stencil() && !lower; ++s) {
        lower = g.z(g.at(i + stencil_di[s], j + stencil_dj[s])) < g.z(c);
      }
      if (!lower) return false;
    }
  }
  return true;
}

std::uint64_t terrain_hash(const TerrainView& t) {
  const std::size_t n = static_cast<std::size_t>(t.nbx) * static_cast<std::size_t>(t.nby);
  std::uint64_t h = 1469598103934665603ULL;
  for (std::size_t c = 0; c < n; ++c) {
    h = (h ^ static_cast<std::uint64_t>(t.z[c]) ^ (std::uint64_t{t.outside[c]} << 63)) *
        1099511628211ULL;
    h ^= h >> 29;
  }
  return h;
}

}  // namespace

void flood_to_spill_levels(TerrainView t, std::int32_t stencil_size) {
  if (t.nbx < 1 || t.nby < 1) return;
  const Cells g(t, stencil_size);
  const std::size_t n = static_cast<std::size_t>(t.nbx) * static_cast<std::size_t>(t.nby);
  std::vector<std::uint8_t> closed(n, 0);
  // Cells leave lowest first; those reached from a level at or above their
  // own take that level and wait in a plain queue, which goes first.
  using Entry = std::pair<std::int64_t, std::uint32_t>;
  std::vector<Entry> heap;
  std::vector<std::uint32_t> raised;
  const auto later = std::greater<Entry>();
  for (std::size_t c = 0; c < n; ++c) {
    if (g.outside(c)) {
      closed[c] = 1;
    } else if (g.edge(c)) {
      closed[c] = 1;
      heap.emplace_back(g.z(c), static_cast<std::uint32_t>(c));
    }
  }
  std::make_heap(heap.begin(), heap.end(), later);
  std::size_t head = 0;
  for (;;) {
    std::size_t c = 0;
    if (head < raised.size()) {
      c = raised[head++];
    } else if (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), later);
      c = heap.back().second;
      heap.pop_back();
      raised.clear();
      head = 0;
    } else {
      break;
    }
    const std::int64_t level = g.z(c);
    const std::int32_t i = static_cast<std::int32_t>(c % static_cast<std::size_t>(t.nbx)) + 1;
    const std::int32_t j = static_cast<std::int32_t>(c / static_cast<std::size_t>(t.nbx)) + 1;
    for (std::int32_t s = 1; s < g.stencil(); ++s) {
      if (!on_grid(g, i, j, s)) continue;
      const std::size_t m = g.at(i + stencil_di[s], j + stencil_dj[s]);
      if (closed[m] != 0) continue;
      closed[m] = 1;
      if (g.z(m) <= level) {
        g.z(m) = level;
        raised.push_back(static_cast<std::uint32_t>(m));
      } else {
        heap.emplace_back(g.z(m), static_cast<std::uint32_t>(m));
        std::push_heap(heap.begin(), heap.end(), later);
      }
    }
  }
}

std::int64_t resolve_flats(TerrainView t, std::int64_t& topo_max, std::int32_t stencil_size,
                           const CorrectionOutput& out) {
  if (t.nbx < 1 || t.nby < 1) return 0;
  const Cells g(t, stencil_size);
  const std::int32_t nbx = g.nbx();
  const std::int32_t nby = g.nby();
  const std::size_t n = static_cast<std::size_t>(nbx) * static_cast<std::size_t>(nby);
  say(out, "correction topo inferieure");
  // A flat cell may rise: inside, neither edge nor exchange, nothing lower.
  std::vector<std::uint8_t> flat(n, 0);
  std::size_t flats = 0;
  for (std::int32_t j = 2; j <= nby - 1; ++j) {
    for (std::int32_t i = 2; i <= nbx - 1; ++i) {
      const std::size_t c = g.at(i, j);
      if (g.outside(c) || g.edge(c) || g.exchange(c)) continue;
      bool lower = false;
      for (std::int32_t s = 1; s < g.stencil() && !lower; ++s) {
        const std::size_t m = g.at(i + stencil_di[s], j + stencil_dj[s]);
        lower = !g.outside(m) && g.z(m) < g.z(c);
      }
      if (!lower) {
        flat[c] = 1;
        ++flats;
      }
    }
  }
  std::int64_t raised = 0;
  if (flats > 0) {
    const auto is_flat = [&flat](std::size_t c) { return flat[c] != 0; };
    std::vector<std::uint32_t> queue;
    // Steps toward the cells of the same level that drain, and away from
    // the higher terrain around.
    std::vector<std::int32_t> low(n, 0);
    std::vector<std::int32_t> high(n, 0);
    for (const bool toward_lower : {true, false}) {
      std::vector<std::int32_t>& d = toward_lower ? low : high;
      queue.clear();
      for (std::int32_t j = 2; j <= nby - 1; ++j) {
        for (std::int32_t i = 2; i <= nbx - 1; ++i) {
          const std::size_t c = g.at(i, j);
          if (flat[c] == 0) continue;
          for (std::int32_t s = 1; s < g.stencil(); ++s) {
            const std::size_t m = g.at(i + stencil_di[s], j + stencil_dj[s]);
            if (g.outside(m)) continue;
            const bool seed = toward_lower ? flat[m] == 0 && g.z(m) == g.z(c) : g.z(m) > g.z(c);
            if (seed) {
              d[c] = 1;
              queue.push_back(static_cast<std::uint32_t>(c));
              break;
            }
          }
        }
      }
      spread_distances(g, queue, d, is_flat);
    }
    // The farthest step from higher terrain over each flat: the flat's
    // cells are labelled by a spread from the first of them met.
    std::vector<std::int32_t> zone(n, 0);
    std::vector<std::int32_t> farthest;
    for (std::size_t c = 0; c < n; ++c) {
      if (flat[c] == 0 || zone[c] != 0) continue;
      farthest.push_back(0);
      const auto id = static_cast<std::int32_t>(farthest.size());
      queue.assign(1, static_cast<std::uint32_t>(c));
      zone[c] = id;
      for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::size_t p = queue[head];
        farthest.back() = std::max(farthest.back(), high[p]);
        const std::int32_t i = static_cast<std::int32_t>(p % static_cast<std::size_t>(nbx)) + 1;
        const std::int32_t j = static_cast<std::int32_t>(p / static_cast<std::size_t>(nbx)) + 1;
        for (std::int32_t s = 1; s < g.stencil(); ++s) {
          const std::size_t m = g.at(i + stencil_di[s], j + stencil_dj[s]);
          if (flat[m] == 0 || zone[m] != 0 || g.z(m) != g.z(p)) continue;
          zone[m] = id;
          queue.push_back(static_cast<std::uint32_t>(m));
        }
      }
    }
    for (std::size_t c = 0; c < n; ++c) {
      if (flat[c] == 0 || low[c] == 0) continue;  // a flat with no way out stays
      const std::int64_t away =
          high[c] > 0 ? farthest[static_cast<std::size_t>(zone[c] - 1)] - high[c] : 0;
      g.z(c) += 2 * static_cast<std::int64_t>(low[c]) + away;
      ++raised;
    }
  }
  say(out, "verification des corrections");
  std::int64_t highest = std::numeric_limits<std::int64_t>::min();
  for (std::size_t c = 0; c < n; ++c) {
    if (!g.outside(c)) highest = std::max(highest, g.z(c));
  }
  if (highest > topo_max) {
    console().write_line("topo max * 100,000 a ete augmentee par la routine relief");
    topo_max = highest;
  }
  return raised;
}

std::int32_t fill_depressions(TerrainView t, std::int64_t topo_max, std::int32_t correction_type,
                              std::int32_t stencil_size, const CorrectionOutput& out) {
  if (t.nbx < 1 || t.nby < 1) return 0;
  DepressionFill fill(t, topo_max, correction_type, stencil_size, out);
  return fill.run(t.marks != nullptr ? t.pairs : std::span<const ExchangeCells>{});
}

std::int32_t correct_flat_zones(TerrainView t, std::int64_t& topo_max, std::int32_t stencil_size,
                                const CorrectionOutput& out) {
  if (t.nbx < 1 || t.nby < 1) return 0;
  FlatCorrection flats(t, stencil_size, out);
  return flats.run(topo_max);
}

// ---- The object ---------------------------------------------------------------------------

TerrainView TOPOGRAPHIC_CORRECTION::terrain_view(const LIST_FORCED_EXCHANGE* forced_exchanges) {
  TerrainView t;
  t.nbx = std::max(topo_int.nbx, 0);
  t.nby = std::max(topo_int.nby, 0);
  const std::size_t n = static_cast<std::size_t>(t.nbx) * static_cast<std::size_t>(t.nby);
  if (n == 0) return t;
  if (topo_int.values.size() < n || !topo_int.mask || topo_int.mask->nx() != t.nbx ||
      topo_int.mask->ny() != t.nby) {
    throw ArgumentError("the terrain correction has no imported terrain with its mask");
  }
  t.z = topo_int.values.data();
  t.outside = topo_int.mask->data();
  pair_cells_.clear();
  if (forced_exchanges != nullptr && forced_exchanges->has_marks(t.nbx, t.nby)) {
    t.marks = forced_exchanges->cell_marks.data();
    for (const FORCED_EXCHANGE& e : forced_exchanges->exchanges) {
      pair_cells_.push_back({e.i_up, e.j_up, e.i_down, e.j_down});
    }
    t.pairs = pair_cells_;
  }
  return t;
}

std::int32_t TOPOGRAPHIC_CORRECTION::fill_depressions_topo_correction(
    std::int32_t correction_type, bool verbose, std::optional<std::int32_t> stencil,
    const LIST_FORCED_EXCHANGE* forced_exchanges) {
  const TerrainView t = terrain_view(forced_exchanges);
  const std::int32_t s = stencil.value_or(9);
  if (!settle_each_call || correction_type != 0 || t.marks != nullptr) {
    settled_.valid = false;
    return fill_depressions(t, topo_max, correction_type, s, CorrectionOutput{verbose});
  }
  // A call on the terrain the last one left finds it as it was: the same
  // count, nothing changed.
  const std::uint64_t before = terrain_hash(t);
  if (settled_.valid && settled_.hash == before && settled_.stencil == s &&
      settled_.top == topo_max) {
    return settled_.count;
  }
  if (!drains_everywhere(t, s)) flood_to_spill_levels(t, s);
  settled_.count = fill_depressions(t, topo_max, 0, s, CorrectionOutput{verbose});
  settled_.hash = terrain_hash(t);
  settled_.stencil = s;
  settled_.top = topo_max;
  settled_.valid = true;
  return settled_.count;
}

void TOPOGRAPHIC_CORRECTION::correct_flat_zones_topo_correction(
    bool verbose, std::optional<std::int32_t> stencil,
    const LIST_FORCED_EXCHANGE* forced_exchanges) {
  const TerrainView t = terrain_view(forced_exchanges);
  if (settle_each_call) {
    resolve_flats(t, topo_max, stencil.value_or(9), CorrectionOutput{verbose});
    ++last_loop.flat_sweeps;
    return;
  }
  last_loop.flat_sweeps +=
      correct_flat_zones(t, topo_max, stencil.value_or(9), CorrectionOutput{verbose});
}

void TOPOGRAPHIC_CORRECTION::iterate_corrections_topo_correction(
    std::int32_t& correction_type, const LIST_FORCED_EXCHANGE* forced_exchanges, bool verbose) {
  last_loop = {};
  std::int32_t previous = 2;
  std::int32_t current = 1;
  for (;;) {
    while (previous != current) {
      previous = current;
      current = fill_depressions_topo_correction(correction_type, verbose, stencil_size,
                                                 forced_exchanges);
      ++last_loop.fill_calls;
    }
    correction_type = 0;
    correct_flat_zones_topo_correction(verbose, stencil_size, forced_exchanges);
    ++last_loop.series;
    if (current <= 0) return;
    if (last_loop.series >= series_cap) {
      last_loop.capped = true;
      const std::string line = "Terrain correction stopped after " +
                               std::to_string(last_loop.series) + " series; last fill count " +
                               std::to_string(current);
      if (log_line) {
        log_line(line);
      } else {
        console().write_line(line);
      }
      return;
    }
    previous = current + 1;
  }
}

void iterate_corrections_without_exchanges(TOPOGRAPHIC_CORRECTION& correction,
                                           std::int32_t& correction_type, bool verbose) {
  correction.iterate_corrections_topo_correction(correction_type, nullptr, verbose);
}

}  // namespace vorozo
