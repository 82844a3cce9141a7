// The cell geometry the terrain kernels share with their plain reference in
// the tests: offsets and the edge grid of one call, the growth window, the
// progress lines and the forced-exchange raise. Internal to the area.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/console.hpp"
#include "core/progress_bar.hpp"
#include "hydrology/terrain_correction.hpp"

namespace vorozo::terrain_cells {

// Shared geometry of one call: cell offsets, the edge grid, the window.
class Cells {
 public:
  Cells(const TerrainView& t, std::int32_t stencil)
      : t_(t), nbx_(t.nbx), nby_(t.nby), stencil_(std::clamp(stencil, 0, 9)) {
    const std::size_t n =
        static_cast<std::size_t>(std::max(nbx_, 0)) * static_cast<std::size_t>(std::max(nby_, 0));
    edge_.assign(n, 0);
    for (std::int32_t j = 1; j <= nby_; ++j) {
      for (std::int32_t i = 1; i <= nbx_; ++i) {
        bool e = outside(at(i, j)) || i == 1 || i == nbx_ || j == 1 || j == nby_;
        for (std::int32_t s = 0; !e && s < stencil_; ++s) {
          e = outside(at(i + stencil_di[s], j + stencil_dj[s]));
        }
        edge_[at(i, j)] = e ? 1 : 0;
      }
    }
  }

  std::size_t at(std::int32_t i, std::int32_t j) const noexcept {
    return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nbx_) +
           static_cast<std::size_t>(i - 1);
  }
  // Stencil row s of (i, j), indices clamped to the grid.
  std::size_t clamped(std::int32_t i, std::int32_t j, std::int32_t s) const noexcept {
    return at(std::clamp(i + stencil_di[s], 1, nbx_), std::clamp(j + stencil_dj[s], 1, nby_));
  }
  bool outside(std::size_t c) const noexcept { return (t_.outside[c] & 1) != 0; }
  bool edge(std::size_t c) const noexcept { return edge_[c] != 0; }
  bool exchange(std::size_t c) const noexcept { return t_.marks != nullptr && t_.marks[c] > 0; }
  std::int32_t mark(std::size_t c) const noexcept { return t_.marks ? t_.marks[c] : 0; }
  std::int64_t& z(std::size_t c) const noexcept { return t_.z[c]; }
  std::int32_t nbx() const noexcept { return nbx_; }
  std::int32_t nby() const noexcept { return nby_; }
  std::int32_t stencil() const noexcept { return stencil_; }

 private:
  const TerrainView& t_;
  std::int32_t nbx_;
  std::int32_t nby_;
  std::int32_t stencil_;
  std::vector<std::uint8_t> edge_;
};

struct Window {
  std::int32_t imin, imax, jmin, jmax;

  static Window around(std::int32_t i, std::int32_t j, std::int32_t nbx, std::int32_t nby) {
    return {std::max(i - 5, 1), std::min(i + 5, nbx), std::max(j - 5, 1), std::min(j + 5, nby)};
  }
};

// Moves every border whose line holds a zone cell outwards by 5 cells:
// columns jmin, jmax first, then lines imin, imax over the columns as
// updated. True when a border moved.
template <class InZone>
bool extend_window(Window& w, const Cells& g, InZone in_zone) {
  const std::int32_t nbx = g.nbx();
  const std::int32_t nby = g.nby();
  bool moved = false;
  const auto column_holds = [&](std::int32_t j) {
    for (std::int32_t i = w.imin; i <= w.imax; ++i) {
      if (in_zone(g.at(i, j))) return true;
    }
    return false;
  };
  const auto line_holds = [&](std::int32_t i) {
    for (std::int32_t j = w.jmin; j <= w.jmax; ++j) {
      if (in_zone(g.at(i, j))) return true;
    }
    return false;
  };
  if (w.jmin != 1 && column_holds(w.jmin)) {
    w.jmin = std::max(w.jmin - 5, 1);
    moved = true;
  }
  if (w.jmax != nby && column_holds(w.jmax)) {
    w.jmax = std::min(w.jmax + 5, nby);
    moved = true;
  }
  if (w.imin != 1 && line_holds(w.imin)) {
    w.imin = std::max(w.imin - 5, 1);
    moved = true;
  }
  if (w.imax != nbx && line_holds(w.imax)) {
    w.imax = std::min(w.imax + 5, nbx);
    moved = true;
  }
  return moved;
}

class ProgressLines {
 public:
  ProgressLines(const CorrectionOutput& out, std::int32_t nbx) : out_(out) {
    if (!out_.verbose) bar_.init_progress_bar(2, nbx - 1, 2.0, '*');
  }
  void line_done(std::string_view word, std::int32_t i, std::int32_t last) {
    if (out_.verbose) {
      console().write_line(std::string(word) + std::to_string(i) + "/" + std::to_string(last));
    } else {
      bar_.update_progress_bar(i);
    }
  }

 private:
  const CorrectionOutput& out_;
  PROGRESS_BAR bar_;
};

inline void say(const CorrectionOutput& out, const std::string& text) {
  if (out.verbose) console().write_line(text);
}

// Raises the upstream cell of every pair that is not above its downstream
// cell to one unit above it; returns the raises.
inline std::int32_t raise_exchanges(const Cells& g, std::span<const ExchangeCells> pairs) {
  std::int32_t raises = 0;
  for (const ExchangeCells& p : pairs) {
    std::int64_t& up = g.z(g.at(p.i_up, p.j_up));
    const std::int64_t down = g.z(g.at(p.i_down, p.j_down));
    if (up <= down) {
      up = down + 1;
      ++raises;
    }
  }
  return raises;
}

}  // namespace vorozo::terrain_cells
