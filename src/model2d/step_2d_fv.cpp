// One step of the 2-D model: its stages as passes over the mesh's arrays
// (or, for comparison, as sweeps through the node and border operations),
// the zones' sources, the strong conditions, the end of step; the first
// step; the work arrays both read.
//
// The array passes of a stage (stage_by_arrays), one parallel region over
// chunks of kRowsPerChunk node rows, a barrier after each of the first three:
//   0 stillness: each computed cell's still_state; a chunk's flags; where
//     the run keeps the borders' derivatives (keep_border_derivatives, for
//     its state dumps), those of the borders of a chunk that will be
//     computed.
//   1 cells and fluxes: which chunks are skipped (skip_still_chunk); in the
//     others the cells' looks (velocities and slopes, into the thread's own
//     table of cell looks; a border's derivatives worked out where a slope
//     reads them), reach speeds, friction coefficients and bed sources;
//     then every border of the chunk (its owner: a face's later cell, a
//     wall's or a ghost's inner cell), left unlimited for the update, from the
//     looks of its cells, which the chunk works out for a cell beyond it
//     unless its thread's table holds them already this stage; the stage's
//     largest face speed, an exact maximum.
//   2 outflow factors: each cell's theta, from its own borders' raw mass
//     fluxes (entry 6) alone.
//   3 update and limiting: each cell updated from every border's fluxes
//     as computed times the factor its limiting applies (its donor's
//     theta), the dry fix, the Froude cap, the accumulation (the cells'
//     right-hand sides stored where the run keeps them,
//     keep_right_hand_sides, for its state dumps); then the chunk's walls
//     and ghosts limited in place, which no other chunk's cell reads.
// Pass 1 takes the cells' velocities and the plain faces' fluxes, pass 2
// the outflow factors of cells without further faces, two at a time,
// through the kernels on two lanes (each lane the one-cell or one-face
// kernel's bits). A look is a function of the stage's state alone, so that
// which thread works it out, and how often, changes no bit. Faces are
// limited in place once no cell reads them (limit_fluxes): the averaged
// ones after the stage, the others at the end of the step (the next stage
// computes them afresh). The end of the step (end_by_arrays) is one pass
// more. Each thread starts from a contiguous run of chunks of about equal
// work (deal_chunks), so that its table mostly holds the looks of the row
// below a chunk when the chunk's faces read them, and once its own run is
// done takes the back half of another's as its run (take_chunk), for the
// same reason: which thread computes a chunk changes nothing it computes.
// Sums are per-chunk partials added in chunk order; the only reduction is
// an exact maximum; so results do not depend on the number of threads or
// on the dealing.
//
// Skip rule: a chunk is skipped in a stage only where every term the stage
// would add to its cells is exactly zero and what it would write is what
// its arrays hold (see skip_still_chunk).
#include <omp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "core/error.hpp"
#include "core/team_size.hpp"
#include "mesh/borders.hpp"
#include "mesh/internal_helpers.hpp"
#include "mesh/nodes.hpp"
#include "mesh/time_levels.hpp"
#include "model2d/boundary_conditions_2d_fv.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/scheme_work_2d_fv.hpp"
#include "model2d/side_faces_2d_fv.hpp"

namespace vorozo {

using scheme2d::CellState;
using scheme2d::Slopes;

namespace {

using detail::cell_name;

bool computed(const NODE_2D_FV* node) {
  return node != nullptr && node->counted;
}

constexpr const char* kSideNames[4] = {"left", "right", "bottom", "top"};

}  // namespace

BorderRole border_role(const BORDER_FV_2D& border) {
  const NODE_2D_FV* a = border.left_node();
  const NODE_2D_FV* b = border.right_node();
  const bool closed_kind = border.kind == 14 || border.kind == 15;
  // A weak condition the scheme serves, on a side with one computed cell.
  const bool ghost = weak_kind_has_ghost(border.bc_type) && !closed_kind;
  if (a == b) {
    if (!computed(a)) return BorderRole::kIdle;
    if (border.inner_node == 2) return ghost ? BorderRole::kGhostInnerB : BorderRole::kWallInnerB;
    return ghost ? BorderRole::kGhostInnerA : BorderRole::kWallInnerA;
  }
  const bool closed = closed_kind || border.bc_type == 99 || border.boundary_mark == 99;
  if (computed(a) && computed(b) && !closed) return BorderRole::kFace;
  if (computed(a) && !computed(b))
    return ghost ? BorderRole::kGhostInnerA : BorderRole::kWallInnerA;
  if (computed(b) && !computed(a))
    return ghost ? BorderRole::kGhostInnerB : BorderRole::kWallInnerB;
  if (computed(a)) return BorderRole::kWallInnerA;
  if (computed(b)) return BorderRole::kWallInnerB;
  return BorderRole::kIdle;
}

void MODEL_2D_FV::check_scheme_2d_fv() const {
  const auto refuse = [](const std::string& what) {
    throw Error("2-D shallow-water step: " + what + " is not served by the scheme");
  };
  if (model_kind != 20 && model_kind != 22 && model_kind != 201) {
    refuse("model kind " + std::to_string(model_kind));
  }
  if (turbulence_model != 0) refuse("turbulence model " + std::to_string(turbulence_model));
  if (drag_law != 0) refuse("drag law " + std::to_string(drag_law));
  if (reconstruction != 1 && reconstruction != 2) {
    refuse("reconstruction " + std::to_string(reconstruction));
  }
  if (choice_method != 1 && choice_method != 4) {
    refuse("flux choice " + std::to_string(choice_method));
  }
  if (friction_law < 1 || friction_law > 6) refuse("friction law " + std::to_string(friction_law));
  if (node_equation_code != 1) {
    refuse("node equation code " + std::to_string(node_equation_code));
  }
  if (border_flux_code != 4) refuse("border flux code " + std::to_string(border_flux_code));
  if (unknown_count < 4 || border_flux_count < 6 || node_array_size_b < 6 ||
      node_array_size_a < 3 || node_value_count < 1) {
    refuse("a model whose sizes hold fewer than four unknowns, six fluxes and six sources");
  }
  if (border_derivative_count > 0 && border_derivative_count < 4) {
    refuse(std::to_string(border_derivative_count) + " derivatives per border");
  }
  if (rk_stages > static_cast<std::int32_t>(rk_coefficients.size())) {
    refuse(std::to_string(rk_stages) + " stages with " + std::to_string(rk_coefficients.size()) +
           " coefficients");
  }
}

bool MODEL_2D_FV::is_dry_node_2d_fv(NODE_2D_FV& node, std::int8_t /*selector*/) {
  const std::span<UNKNOWNS_NODE> u = node.unknowns();
  return u.size() < 2 || !(u[1].previous_value > scheme2d::kDryDepth);
}

namespace {

// Which chunk computes each border, which chunks each chunk reaches, and
// the cells whose terms never vanish with their water: a ghost's inner
// cell, the cells of an averaged border, a cell with a side in members.
void plan_chunks(const MODEL_2D_FV& model, SchemeWork2D& w) {
  const std::int32_t chunks = w.chunks();
  const auto nc = static_cast<std::size_t>(chunks);
  const auto chunk_of = [](std::int32_t r) { return r / kRowsPerChunk; };
  const auto n_borders = static_cast<std::size_t>(w.borders);
  for (const SchemeWork2D::Boundary& g : w.boundaries) {
    if (g.cell >= 0) w.node_flags[static_cast<std::size_t>(g.cell)] |= NodeFlags::kNeverStill;
  }
  for (std::size_t k = 0; k < n_borders; ++k) {
    if (!any_set(w.border_rows[k].flags & BorderFlags::kAveraged)) continue;
    for (const std::int32_t r : {w.border_rows[k].cell_a, w.border_rows[k].cell_b}) {
      if (r >= 0) w.node_flags[static_cast<std::size_t>(r)] |= NodeFlags::kNeverStill;
    }
  }
  for (std::size_t r = 0; r < static_cast<std::size_t>(w.nodes); ++r) {
    NODE_2D_FV& node = *model.all_nodes[r];
    for (int s = 1; s <= 4; ++s) {
      if (as_multiple_border(node.side_border(s)) != nullptr)
        w.node_flags[r] |= NodeFlags::kNeverStill;
    }
  }
  std::vector<std::int32_t> owner(n_borders, 0);
  w.chunk_border_start.assign(nc + 1, 0);
  for (std::size_t k = 0; k < n_borders; ++k) {
    owner[k] = w.border_rows[k].chunk(w.nodes);
    ++w.chunk_border_start[static_cast<std::size_t>(owner[k]) + 1];
  }
  for (std::size_t c = 0; c < nc; ++c) w.chunk_border_start[c + 1] += w.chunk_border_start[c];
  w.chunk_borders.assign(n_borders, -1);
  std::vector<std::int32_t> at(w.chunk_border_start.begin(), w.chunk_border_start.end() - 1);
  for (std::size_t k = 0; k < n_borders; ++k) {
    w.chunk_borders[static_cast<std::size_t>(at[static_cast<std::size_t>(owner[k])]++)] =
        static_cast<std::int32_t>(k);
  }
  // The rows a chunk's borders read the looks of, first to last.
  w.chunk_span.assign(nc, 0);
  for (std::int32_t c = 0; c < chunks; ++c) {
    std::int32_t lo = w.chunk_begin(c);
    std::int32_t hi = w.chunk_end(c) - 1;
    for (std::int32_t e = w.chunk_border_start[static_cast<std::size_t>(c)];
         e < w.chunk_border_start[static_cast<std::size_t>(c) + 1]; ++e) {
      const SchemeWork2D::BorderRow& row = w.border(w.chunk_borders[static_cast<std::size_t>(e)]);
      if (row.role != BorderRole::kFace) continue;
      lo = std::min({lo, row.cell_a, row.cell_b});
      hi = std::max({hi, row.cell_a, row.cell_b});
    }
    w.chunk_span[static_cast<std::size_t>(c)] = hi - lo + 1;
  }
  // Reached cells: through the cells' sides and the chunk's own borders.
  w.chunk_reach_start.assign(nc + 1, 0);
  w.chunk_reach.clear();
  std::vector<std::int32_t> reached;
  for (std::int32_t c = 0; c < chunks; ++c) {
    reached.clear();
    const auto add = [&](std::int32_t r) {
      if (r >= 0 && r < w.nodes && chunk_of(r) != c) reached.push_back(r);
    };
    for (std::int32_t r = w.chunk_begin(c); r < w.chunk_end(c); ++r) {
      for (int s = 0; s < 4; ++s) {
        const std::int32_t b = w.side_border[4 * static_cast<std::size_t>(r) + s];
        if (b < 0) continue;
        add(w.border(b).cell_a);
        add(w.border(b).cell_b);
      }
    }
    for (std::int32_t e = w.chunk_border_start[static_cast<std::size_t>(c)];
         e < w.chunk_border_start[static_cast<std::size_t>(c) + 1]; ++e) {
      const auto k = static_cast<std::size_t>(w.chunk_borders[static_cast<std::size_t>(e)]);
      add(w.border_rows[k].cell_a);
      add(w.border_rows[k].cell_b);
    }
    std::sort(reached.begin(), reached.end());
    reached.erase(std::unique(reached.begin(), reached.end()), reached.end());
    w.chunk_reach.insert(w.chunk_reach.end(), reached.begin(), reached.end());
    w.chunk_reach_start[static_cast<std::size_t>(c) + 1] =
        static_cast<std::int32_t>(w.chunk_reach.size());
  }
  w.chunk_reach.shrink_to_fit();
  w.reach_group_start.assign(nc + 1, 0);
  w.reach_groups.clear();
  for (std::int32_t c = 0; c < chunks; ++c) {
    const std::int32_t first = w.chunk_reach_start[static_cast<std::size_t>(c)];
    const std::int32_t last = w.chunk_reach_start[static_cast<std::size_t>(c) + 1];
    for (std::int32_t e = first; e < last; ++e) {
      const std::int32_t in = chunk_of(w.chunk_reach[static_cast<std::size_t>(e)]);
      if (e == first || w.reach_groups.back().chunk != in) {
        w.reach_groups.push_back({in, e, e});
      }
      w.reach_groups.back().last = e + 1;
    }
    w.reach_group_start[static_cast<std::size_t>(c) + 1] =
        static_cast<std::int32_t>(w.reach_groups.size());
  }
  w.chunk_all_settled.assign(nc, 0);
  // A cell the step does not compute is never read: it is still.
  w.cell_state.assign(static_cast<std::size_t>(w.nodes), CellFlags::kSettled);
  w.chunk_work.assign(nc, 0);
  for (std::int32_t c = 0; c < chunks; ++c) {
    w.chunk_work[static_cast<std::size_t>(c)] = w.chunk_end(c) - w.chunk_begin(c);
  }
  w.chunk_flags.assign(nc * SchemeWork2D::kChunkFlagStride, ChunkFlags::kNone);
  w.chunk_derived.assign(nc, 0);
  w.settled_bed.assign(static_cast<std::size_t>(w.nodes), std::numeric_limits<double>::quiet_NaN());
  w.settled_reconstruction = -1;
  w.settled_derivatives = -1;
  w.settled_keep = -1;
}

}  // namespace

SchemeWork2D& MODEL_2D_FV::prepared_work() {
  const auto n_nodes = static_cast<std::int32_t>(all_nodes.size());
  const auto n_borders = static_cast<std::int32_t>(borders.size());
  const std::int32_t n_computed = computed_nodes.count;
  const std::int32_t n_averaged = average_borders.count;
  SchemeWork2D* w = scheme_work_.get();
  if (w != nullptr && w->nodes == n_nodes && w->borders == n_borders && w->computed == n_computed &&
      w->source_count == source_node_count && w->dt_count == dt_node_count &&
      w->trailing == trailing_border_count && w->averaged == n_averaged) {
    return *w;
  }
  if (w == nullptr) {
    scheme_work_ = std::make_unique<SchemeWork2D>();
    w = scheme_work_.get();
  }
  w->nodes = n_nodes;
  w->borders = n_borders;
  w->computed = n_computed;
  w->source_count = source_node_count;
  w->dt_count = dt_node_count;
  w->trailing = trailing_border_count;
  w->averaged = n_averaged;

  const std::span<double> flux = border_fluxes();
  const std::int32_t nf = border_flux_count;
  const auto border_row = [&](const BORDER_FV_2D* b) -> std::int32_t {
    if (b == nullptr || nf < 1 || b->fluxes().size() != static_cast<std::size_t>(nf)) return -1;
    const std::ptrdiff_t at = b->fluxes().data() - flux.data();
    if (at < 0 || at >= static_cast<std::ptrdiff_t>(flux.size()) || at % nf != 0) return -1;
    return static_cast<std::int32_t>(at / nf);
  };
  const std::size_t nn = static_cast<std::size_t>(n_nodes);
  w->node_flags.assign(nn, NodeFlags::kNone);
  w->side_border.assign(4 * nn, -1);
  w->area.assign(nn, 0.0);
  w->object_slopes.clear();
  w->theta.assign(nn, 1.0);
  w->member_first.assign(nn + 1, 0);
  w->member_border.clear();
  w->member_side.clear();
  for (std::int32_t r = 0; r < n_nodes; ++r) {
    NODE_2D_FV& node = *all_nodes[static_cast<std::size_t>(r)];
    w->area[static_cast<std::size_t>(r)] = node.open_area;
    for (int s = 0; s < 4; ++s) {
      w->side_border[4 * static_cast<std::size_t>(r) + s] = border_row(side_face_2d_fv(node, s));
    }
    for_each_further_face_2d_fv(node, [&](BORDER_FV_2D& face, int s) {
      w->member_border.push_back(border_row(&face));
      w->member_side.push_back(static_cast<std::uint8_t>(s));
    });
    w->member_first[static_cast<std::size_t>(r) + 1] =
        static_cast<std::int32_t>(w->member_border.size());
  }
  std::int32_t position = 0;
  for (NODE_2D_FV* node : computed_nodes.in_use()) {
    ++position;
    const std::int32_t r = node->store_row();
    if (r < 0 || r >= n_nodes || all_nodes[static_cast<std::size_t>(r)] != node) {
      throw Error("2-D shallow-water step: a computed node is not in the node table");
    }
    for (int s = 0; s < 4; ++s) {
      if (w->side_border[4 * static_cast<std::size_t>(r) + s] < 0) {
        throw Error("2-D shallow-water step: the computed cell " + cell_name(*node) +
                    " lacks a border of the border table");
      }
      // The sums take a face's normal momentum from its side.
      for_each_side_face_2d_fv(*node, s, [&](const BORDER_FV_2D& face) {
        if (face.orientation != (s < 2 ? 1 : 2)) {
          throw Error("2-D shallow-water step: the computed cell " + cell_name(*node) +
                      " has a member border across its " + kSideNames[s] + " side");
        }
      });
    }
    const auto first = static_cast<std::size_t>(w->member_first[static_cast<std::size_t>(r)]);
    const auto last = static_cast<std::size_t>(w->member_first[static_cast<std::size_t>(r) + 1]);
    for (std::size_t m = first; m < last; ++m) {
      if (w->member_border[m] < 0) {
        throw Error("2-D shallow-water step: a member border of the computed cell " +
                    cell_name(*node) + " is not of the border table");
      }
    }
    NodeFlags& flags = w->node_flags[static_cast<std::size_t>(r)];
    flags |= NodeFlags::kComputed;
    if (last > first) flags |= NodeFlags::kHasMembers;
    if (position <= source_node_count) flags |= NodeFlags::kHasTerms;
    if (position <= dt_node_count) flags |= NodeFlags::kGivesDt;
  }
  // Only a cell flagged kHasMembers reads its entries: without further
  // faces the starts are all 0 and need not take room through the run.
  if (w->member_border.empty()) std::vector<std::int32_t>().swap(w->member_first);
  const std::size_t nb = static_cast<std::size_t>(n_borders);
  w->border_rows.assign(nb, SchemeWork2D::BorderRow{});
  w->lengths.clear();
  std::unordered_map<std::uint64_t, std::uint32_t> length_entry;  // by the length's bits
  for (std::int32_t b = 0; b < n_borders; ++b) {
    const BORDER_FV_2D& border = *borders[static_cast<std::size_t>(b)];
    const auto k = static_cast<std::size_t>(b);
    if (border_row(&border) != b) {
      throw Error("2-D shallow-water step: border " + std::to_string(b + 1) +
                  " does not hold its row of the border arrays");
    }
    SchemeWork2D::BorderRow& row = w->border_rows[k];
    row.role = border_role(border);
    if (border.left_node() != nullptr) row.cell_a = border.left_node()->store_row();
    if (border.right_node() != nullptr) row.cell_b = border.right_node()->store_row();
    row.orientation = border.orientation == 2 ? 2 : 1;
    const double length = border.open_length() != nullptr ? *border.open_length() : 0.0;
    const auto [at, made] = length_entry.try_emplace(std::bit_cast<std::uint64_t>(length),
                                                     static_cast<std::uint32_t>(w->lengths.size()));
    if (made) w->lengths.push_back(length);
    row.length_at = at->second;
    // The spacing the border's derivatives divide by, which follows the
    // mesh's cell size.
    const double* spacing = border.normal_spacing();
    if (spacing == nullptr) {
      row.flags |= BorderFlags::kNoSpacing;
    } else if (spacing == &dy) {
      row.flags |= BorderFlags::kSpacingDy;
    } else if (spacing != &dx) {
      throw Error("2-D shallow-water step: border " + std::to_string(b + 1) +
                  " has a spacing other than the mesh's cell size");
    }
  }
  // The looks' table: the reach of nearly every face (its bit width,
  // covering 99 % of them) and two chunks, at most one slot a row and
  // kMaxLookSlots. A face that reaches further works out a look again.
  std::int64_t by_width[65] = {};
  std::int64_t faces = 0;
  for (const SchemeWork2D::BorderRow& row : w->border_rows) {
    if (row.role != BorderRole::kFace) continue;
    ++by_width[std::bit_width(
        static_cast<std::uint64_t>(std::abs(std::int64_t{row.cell_b} - std::int64_t{row.cell_a})))];
    ++faces;
  }
  int width = 0;
  for (std::int64_t covered = by_width[0]; 100 * covered < 99 * faces;)
    covered += by_width[++width];
  constexpr std::uint64_t kMaxLookSlots = std::uint64_t{1} << 16;
  w->look_slots = static_cast<std::uint32_t>(
      std::min({std::bit_ceil((std::uint64_t{1} << width) + 2 * kRowsPerChunk + 1),
                std::bit_ceil(static_cast<std::uint64_t>(std::max(n_nodes, 1))), kMaxLookSlots}));
  w->looks.clear();
  w->look_tags.clear();
  collect_boundaries_2d_fv(*this, *w);
  const std::int32_t m = counted_borders.count - trailing_border_count;
  std::int32_t entry = 0;
  for (BORDER_FV_2D* border : counted_borders.in_use()) {
    if (++entry > m) break;
    const std::int32_t b = border_row(border);
    if (b >= 0 && b < n_borders && borders[static_cast<std::size_t>(b)] == border) {
      w->border(b).flags |= BorderFlags::kDifferentiated | BorderFlags::kReconstructed;
    }
  }
  w->averaged_faces.clear();
  for (BORDER_FV_2D* border : average_borders.in_use()) {
    const std::int32_t b = border_row(border);
    if (border != nullptr && border->average_index > 0 && b >= 0 && b < n_borders &&
        borders[static_cast<std::size_t>(b)] == border &&
        !any_set(w->border(b).flags & BorderFlags::kAveraged)) {
      w->border(b).flags |= BorderFlags::kAveraged;
      if (w->border(b).role == BorderRole::kFace) w->averaged_faces.push_back(b);
    }
  }
  w->partial.assign(static_cast<std::size_t>(w->chunks()), 0.0);
  w->chunk_speed.assign(static_cast<std::size_t>(w->chunks()), 0.0);
  w->chunk_reach_speed.assign(static_cast<std::size_t>(w->chunks()), 0.0);
  plan_chunks(*this, *w);
  return *w;
}

namespace {

// The mesh's arrays as the passes read them.
struct Arrays {
  UNKNOWNS_NODE* u;
  std::size_t nu;
  double* src;
  std::size_t ns;
  double* rhs;
  std::size_t nr;
  double* aux;
  std::size_t na;
  double* flux;
  std::size_t nf;
  double* deriv;
  std::size_t nd;
  double* states;
  std::size_t nst;
  UNKNOWNS_BORDER* bun;
  std::size_t nbu;

  CellState cell(std::int32_t r) const noexcept {
    const UNKNOWNS_NODE* c = u + static_cast<std::size_t>(r) * nu;
    return {c[0].estimation, c[1].estimation, c[2].estimation, c[3].estimation};
  }
  double* fluxes(std::int32_t b) const noexcept { return flux + static_cast<std::size_t>(b) * nf; }
  // A border's stored side state (the left one, or the right one).
  CellState stored(std::int32_t b, bool left, const CellState& fallback) const noexcept {
    if (states == nullptr || nst < 8) return fallback;
    const double* s = states + static_cast<std::size_t>(b) * nst + (left ? 0 : 1);
    return {s[0], s[2], s[4], s[6]};
  }
};

Arrays arrays_of(const MODEL_2D_FV& m) {
  Arrays a{};
  a.u = m.node_unknowns().data();
  a.nu = static_cast<std::size_t>(m.node_values.unknowns.width());
  a.src = m.node_sources().data();
  a.ns = static_cast<std::size_t>(m.node_values.source.width());
  a.rhs = m.node_rhs().data();
  a.nr = static_cast<std::size_t>(m.node_values.rhs.width());
  a.aux = m.node_values.auxiliary_values.dense().data();
  a.na = static_cast<std::size_t>(m.node_values.auxiliary_values.width());
  a.flux = m.border_fluxes().data();
  a.nf = static_cast<std::size_t>(m.border_values.fluxes.width());
  a.deriv = m.border_values.derivatives.dense().data();
  a.nd = static_cast<std::size_t>(m.border_values.derivatives.width());
  a.states = m.border_values.states.dense().data();
  a.nst = static_cast<std::size_t>(m.border_values.states.width());
  a.bun = m.border_values.unknowns.dense().data();
  a.nbu = static_cast<std::size_t>(m.border_values.unknowns.width());
  return a;
}

bool zero_bits(double v) noexcept {
  return std::bit_cast<std::uint64_t>(v) == 0;
}

// Whether cell row k is still (every level of its water and discharges +0,
// no source, nothing that feeds it without water) and its bed the one its
// chunk was last computed with.
CellFlags still_state(const Arrays& a, const SchemeWork2D& w, std::size_t k) noexcept {
  if (any_set(w.node_flags[k] & NodeFlags::kNeverStill)) return CellFlags::kNone;
  if (a.ns >= 1 && !zero_bits(a.src[k * a.ns])) return CellFlags::kNone;
  const UNKNOWNS_NODE* u = a.u + k * a.nu;
  std::uint64_t bits = 0;
  for (std::size_t v = 1; v < a.nu; ++v) {
    bits |= std::bit_cast<std::uint64_t>(u[v].next_value) |
            std::bit_cast<std::uint64_t>(u[v].previous_value) |
            std::bit_cast<std::uint64_t>(u[v].estimation);
  }
  if (bits != 0) return CellFlags::kNone;
  return std::bit_cast<std::uint64_t>(u[0].estimation) ==
                 std::bit_cast<std::uint64_t>(w.settled_bed[k])
             ? CellFlags::kSettled
             : CellFlags::kStill;
}

// Whether chunk c is skipped this stage, after pass 0 judged every cell;
// its flags set so (kChunkStill cleared when a cell it reaches is not
// still, for the update to settle the chunk by).
//
// Invariant: every term a stage adds to a still cell is zero, and
// still_state checks every input that could make one non-zero. A still
// cell holds +0 water and discharges at every level and no source, and is
// not a ghost's inner cell, a cell of an averaged border or a cell with
// sides in pieces (kNeverStill); a chunk holding a cell a strong condition
// or a zone writes is judged afresh in every stage (kChunkFed). Where a
// chunk and every cell it reaches are still with the beds they were
// computed with, its fluxes, slopes, derivatives, sources and update are
// functions of those beds alone, so that arrays once computed so
// (kChunkSettled) are what computing them again would write. A new term of
// the scheme is added to still_state in the same change.
bool skip_still_chunk(SchemeWork2D& w, std::int32_t c) noexcept {
  ChunkFlags& f = w.chunk_flag(c);
  bool stencil = any_set(f & ChunkFlags::kStill);
  // The cells of a chunk judged settled throughout are, without a look.
  for (std::int32_t g = w.reach_group_start[static_cast<std::size_t>(c)];
       stencil && g < w.reach_group_start[static_cast<std::size_t>(c) + 1]; ++g) {
    const SchemeWork2D::ReachGroup& group = w.reach_groups[static_cast<std::size_t>(g)];
    if (w.chunk_all_settled[static_cast<std::size_t>(group.chunk)] != 0) continue;
    for (std::int32_t e = group.first; stencil && e < group.last; ++e) {
      stencil =
          w.cell_state[static_cast<std::size_t>(w.chunk_reach[static_cast<std::size_t>(e)])] ==
          CellFlags::kSettled;
    }
  }
  if (!stencil) f &= ~ChunkFlags::kStill;
  if (w.skip_still_chunks && stencil && any_set(f & ChunkFlags::kSettled)) {
    f |= ChunkFlags::kSkipped;
    // Its cells hold no water.
    w.chunk_reach_speed[static_cast<std::size_t>(c)] = 0.0;
    return true;
  }
  f &= ~(ChunkFlags::kSkipped | ChunkFlags::kIdleStep);
  return false;
}

// Contiguous runs of chunks for the threads, of about equal work: a chunk
// skipped in the last stage weighs little. Neighbouring chunks stay on one
// thread, so that a cell's neighbours are mostly in its own thread's cache.
// Each of a region's passes starts from these runs (take_chunk).
void deal_chunks(SchemeWork2D& w, int threads, int passes) {
  // Judging a still chunk's cells and reading those it reaches costs
  // about an eighth of a chunk of dry cells computed.
  constexpr std::int64_t kSkippedWeight = 8;
  const auto team = static_cast<std::size_t>(threads);
  if (w.thread_start.size() < team + 1) w.thread_start.resize(team + 1);  // once, on the first step
  if (w.cursors.size() < team * static_cast<std::size_t>(passes)) {
    w.cursors = std::vector<SchemeWork2D::ChunkCursor>(team * static_cast<std::size_t>(passes));
  }
  const std::size_t looks = team * w.look_slots;
  if (w.looks.size() < looks) {  // on the first step, or for a larger team
    w.looks.resize(looks);
    w.look_tags.resize(looks, 0);
  }
  const std::int32_t chunks = w.chunks();
  const auto weight = [&](std::int32_t c) -> std::int64_t {
    return any_set(w.chunk_flag(c) & ChunkFlags::kSkipped)
               ? kSkippedWeight
               : w.chunk_work[static_cast<std::size_t>(c)];
  };
  std::int64_t total = 0;
  for (std::int32_t c = 0; c < chunks; ++c) total += weight(c);
  w.thread_start[0] = 0;
  std::int32_t c = 0;
  std::int64_t sum = 0;
  for (int t = 1; t < threads; ++t) {
    const std::int64_t goal = total * t / threads;
    while (c < chunks && sum + weight(c) <= goal) sum += weight(c++);
    w.thread_start[static_cast<std::size_t>(t)] = c;
  }
  w.thread_start[team] = chunks;
  for (std::size_t p = 0; p < static_cast<std::size_t>(passes); ++p) {
    for (std::size_t t = 0; t < team; ++t) {
      w.cursors[p * team + t].run.store(
          SchemeWork2D::ChunkCursor::of(w.thread_start[t], w.thread_start[t + 1]),
          std::memory_order_relaxed);
    }
  }
}

// Deals the chunks out again for the team a region was given, where the
// runtime gave fewer threads than asked; the team's size.
int own_team(SchemeWork2D& w, int threads, int passes) {
  const int team = omp_get_num_threads();
  if (team != threads) {
#pragma omp single
    deal_chunks(w, team, passes);
  }
  return team;
}

// The next chunk of pass `pass` for the calling thread, or -1 once the pass
// has none left: its own run's next; once that is done, the first of the
// back half of another's run, the rest of which becomes its own run. A
// thread held up (by the machine's other work, or by heavier chunks than
// their weight said) holds up the barrier after the pass by one chunk at
// most. Runs are split rather than taken chunk by chunk, so that a thread
// mostly follows a chunk with the next: a face's earlier cell is then
// mostly in its thread's table of looks when the face is computed. The
// order in which chunks are taken does not change what any chunk computes.
std::int32_t take_chunk(SchemeWork2D& w, int pass, int team) {
  using Cursor = SchemeWork2D::ChunkCursor;
  const int t = omp_get_thread_num();
  Cursor* runs = w.cursors.data() + static_cast<std::size_t>(pass) * team;
  std::atomic<std::uint64_t>& own = runs[t].run;
  std::uint64_t r = own.load(std::memory_order_relaxed);
  while (Cursor::next_of(r) < Cursor::end_of(r)) {
    if (own.compare_exchange_weak(r, Cursor::of(Cursor::next_of(r) + 1, Cursor::end_of(r)),
                                  std::memory_order_relaxed)) {
      return Cursor::next_of(r);
    }
  }
  for (int i = 1; i < team; ++i) {
    std::atomic<std::uint64_t>& other = runs[(t + i) % team].run;
    std::uint64_t o = other.load(std::memory_order_relaxed);
    while (Cursor::next_of(o) < Cursor::end_of(o)) {
      const std::int32_t next = Cursor::next_of(o);
      const std::int32_t end = Cursor::end_of(o);
      const std::int32_t middle = next + (end - next) / 2;
      if (other.compare_exchange_weak(o, Cursor::of(next, middle), std::memory_order_relaxed)) {
        // No other thread takes from a run that is done.
        own.store(Cursor::of(middle + 1, end), std::memory_order_relaxed);
        return middle;
      }
    }
  }
  return -1;
}

// The calling thread's table of cell looks, for the current stage.
struct ThreadLooks {
  SchemeWork2D::CellLook* at;
  std::uint64_t* tags;
  std::size_t mask;
  std::uint64_t stage;  // the stage's tag, less the row
};
// The same table where it holds every look the reader reads.
struct HeldLooks {
  ThreadLooks& looks;
};
ThreadLooks thread_looks(SchemeWork2D& w) {
  const std::size_t first = static_cast<std::size_t>(omp_get_thread_num()) * w.look_slots;
  return {w.looks.data() + first, w.look_tags.data() + first, w.look_slots - std::size_t{1},
          w.stage_serial << 32};
}

// The factor the outflow limiting applies to border row k: its donor
// cell's, only what leaves the inner cell for a ghost (an inflow is
// imposed); 1 on an idle border, which carries nothing. It reads the raw
// mass flux (entry 6) and the cells' factors alone.
VOROZO_HOT_INLINE double limiting_factor_of(const Arrays& a, const SchemeWork2D& w,
                                            std::size_t k) noexcept {
  const double* f = a.flux + k * a.nf;
  const SchemeWork2D::BorderRow& row = w.border_rows[k];
  if (row.role == BorderRole::kFace) {
    // The donor picked by the flux's sign without a branch: a face's flux
    // goes either way from one face to the next.
    // (a select of the row the compiler would make two loads and a branch).
    const double mass = f[5];
    const std::int32_t from_a = -static_cast<std::int32_t>(mass > 0.0);
    const std::int32_t donor = row.cell_b + ((row.cell_a - row.cell_b) & from_a);
    const double theta = w.theta[static_cast<std::size_t>(donor)];
    return (mass > 0.0) | (mass < 0.0) ? theta : 1.0;
  }
  if (row.role == BorderRole::kIdle) return 1.0;
  if (row.role == BorderRole::kGhostInnerA || row.role == BorderRole::kGhostInnerB) {
    const bool leaves = row.role == BorderRole::kGhostInnerA ? f[5] > 0.0 : f[5] < 0.0;
    const std::int32_t inner = row.role == BorderRole::kGhostInnerA ? row.cell_a : row.cell_b;
    return leaves ? w.theta[static_cast<std::size_t>(inner)] : 1.0;
  }
  return f[5] > 0.0   ? w.theta[static_cast<std::size_t>(row.cell_a)]
         : f[5] < 0.0 ? w.theta[static_cast<std::size_t>(row.cell_b)]
                      : 1.0;
}

// Border row k's mass and momentum fluxes limited in place. The flux pass
// leaves them as computed, and the update reads them so, times the factor:
// a border is limited only once no cell of the stage reads it any more (a
// wall or a ghost once its chunk's cells are updated; a face after the
// stage, if averaged, or at the end of the step), so that no array of
// fluxes before limiting is kept. A face of a chunk a later stage skips
// carries no mass (every cell it reaches is still): its factor is 1.
void limit_fluxes(const Arrays& a, const SchemeWork2D& w, std::size_t k) noexcept {
  const double factor = limiting_factor_of(a, w, k);
  double* f = a.flux + k * a.nf;
  f[0] *= factor;
  f[1] *= factor;
  f[2] *= factor;
}

// Chunks a thread takes at least when the count is left to the step: a
// stage waits at its barriers, and each wait costs more than a few chunks'
// cells take.
constexpr std::int32_t kChunksPerThread = 16;
// Chunks from which a thread's share outweighs the time slices it waits for
// a thread put aside on cores busy with other work.
constexpr std::int32_t kChunksPerBusyThread = 1024;

// Threads for a pass over chunks of rows: never more than the chunks; the
// model's count, else the user's, else one for every kChunksPerThread chunks
// on the cores other programs leave free (team_size).
int thread_count(std::int32_t asked, std::int32_t chunks) {
  const int wanted = asked > 0 ? asked : team_size(chunks, kChunksPerThread, kChunksPerBusyThread);
  return std::max(1, std::min(wanted, chunks));
}

}  // namespace

void MODEL_2D_FV::stage_by_arrays(double weight, bool last) {
  SchemeWork2D& w = *scheme_work_;
  const Arrays a = arrays_of(*this);
  const bool linear = reconstruction == 2;
  const int threads = thread_count(step_threads, w.chunks());
  const double half_x = dx / 2.0;
  const double half_y = dy / 2.0;
  // A border's derivatives divide by dx, dy or 1 (BorderRow::distance).
  const double inverse_dx = 1.0 / dx;
  const double inverse_dy = 1.0 / dy;
  const std::int8_t lim = limiter;
  const double tol = limiter_tolerance;
  const double step = dt;
  const double froude = maximum_froude;
  const std::int8_t law = friction_law;
  const std::int8_t choice = choice_method;
  const scheme2d::Hydrostatic variant = hydrostatic;
  const double w_last =
      rk_stages >= 1 ? rk_coefficients[static_cast<std::size_t>(rk_stages - 1)] : 1.0;
  const auto node_flag = [&](std::int32_t r, NodeFlags f) {
    return any_set(w.node_flags[static_cast<std::size_t>(r)] & f);
  };
  const auto border_at = [&](std::int32_t r, int side) {
    return w.side_border[4 * static_cast<std::size_t>(r) + static_cast<std::size_t>(side)];
  };
  // The general path of a cell with further faces (a cut cell's sides in
  // pieces): visit(fluxes, side) for each, and its sides' open lengths
  // summed over their faces.
  const auto further_faces = [&](std::int32_t r) {
    return [&w, &a, r](auto&& visit) {
      const auto k = static_cast<std::size_t>(r);
      for (std::int32_t m = w.member_first[k]; m < w.member_first[k + 1]; ++m) {
        const auto e = static_cast<std::size_t>(m);
        visit(a.fluxes(w.member_border[e]), int{w.member_side[e]});
      }
    };
  };
  const auto add_further_lengths = [&](std::int32_t r, double* lengths) {
    const auto k = static_cast<std::size_t>(r);
    for (std::int32_t m = w.member_first[k]; m < w.member_first[k + 1]; ++m) {
      const auto e = static_cast<std::size_t>(m);
      lengths[w.member_side[e]] += w.length_of(w.border(w.member_border[e]));
    }
  };

  // The chunk passes: every chunk on the same thread in every pass, the
  // chunks dealt out in turn, so that a flood filling the first rows of
  // the plain keeps every thread busy.
  if (w.settled_reconstruction != reconstruction ||
      w.settled_derivatives != border_derivative_count) {
    // Arrays settled under other settings settle nothing.
    for (std::int32_t c = 0; c < w.chunks(); ++c) w.chunk_flag(c) &= ~ChunkFlags::kSettled;
    w.settled_reconstruction = reconstruction;
    w.settled_derivatives = border_derivative_count;
  }
  const bool first_stage = current_stage <= 1;
  const bool derivatives = border_derivative_count > 0 && a.nd >= 4;
  // Only a run that dumps its state stores the borders' derivatives.
  const bool keep = derivatives && keep_border_derivatives;
  // Likewise the cells' right-hand sides.
  const bool keep_rhs = keep_right_hand_sides && a.nr >= 3;
  const auto kept = static_cast<std::int8_t>(int{keep} | int{keep_rhs} << 1);
  if (w.settled_keep != kept) {
    // A chunk settled without stored derivatives or right-hand sides has
    // none to keep.
    for (std::int32_t c = 0; c < w.chunks(); ++c) w.chunk_flag(c) &= ~ChunkFlags::kSettled;
    w.settled_keep = kept;
  }
  ++w.stage_serial;
  const auto skipped = [&](std::int32_t c) {
    return any_set(w.chunk_flag(c) & ChunkFlags::kSkipped);
  };
  const auto chunk_borders = [&](std::int32_t c) {
    const std::int32_t* first =
        w.chunk_borders.data() + w.chunk_border_start[static_cast<std::size_t>(c)];
    const std::int32_t* last =
        w.chunk_borders.data() + w.chunk_border_start[static_cast<std::size_t>(c) + 1];
    return std::span<const std::int32_t>(first, last);
  };
  if (first_stage) {
    // A chunk's flags only, not the padding of its line: this runs on one
    // thread every step.
    for (std::int32_t c = 0; c < w.chunks(); ++c) w.chunk_flag(c) &= ~ChunkFlags::kFed;
    const auto fed = [&](const NODE_2D_FV* node) {
      const std::int32_t r = node != nullptr ? node->store_row() : -1;
      if (r >= 0 && r < w.nodes) {
        w.chunk_flag(r / kRowsPerChunk) |= ChunkFlags::kFed;
      }
    };
    for (const NODE_2D_FV* node : strong_condition_nodes.in_use()) fed(node);
    for (const NODE_2D_FV* node : source_nodes.in_use()) fed(node);
  }
  // The derivatives of border b into out (four values).
  const auto derive = [&](std::int32_t b, double* out) __attribute__((always_inline)) {
    const SchemeWork2D::BorderRow& row = w.border_rows[static_cast<std::size_t>(b)];
    CellState ca;
    CellState cb;
    border_cells(
        row.role,
        row.orientation, [&]() __attribute__((always_inline)) { return a.cell(row.cell_a); },
        [&]() __attribute__((always_inline)) { return a.cell(row.cell_b); },
        [&] { return ghost_cell_2d_fv(*this, w, *w.boundary_of(b)); }, ca, cb);
    scheme2d::border_derivatives_of_inverse(ca, cb, row.distance(inverse_dx, inverse_dy), out);
  };
  // The derivatives of the borders chunk c computes.
  const auto derive_chunk = [&](std::int32_t c) {
    for (const std::int32_t b : chunk_borders(c)) {
      const SchemeWork2D::BorderRow& row = w.border(b);
      if (!any_set(row.flags & BorderFlags::kDifferentiated) || row.role == BorderRole::kIdle)
        continue;
      derive(b, a.deriv + static_cast<std::size_t>(b) * a.nd);
    }
  };
  // The factor the outflow limiting applies to border row k: its donor
  // cell's, only what leaves the inner cell for a ghost (an inflow is
  // imposed); 1 on an idle border, which carries nothing.
  const auto limiting_factor = [&](std::size_t k) { return limiting_factor_of(a, w, k); };
  // further_faces with each face's fluxes limited as its own border's
  // limiting will leave them.
  const auto limited_further_faces = [&](std::int32_t r) {
    return [&w, &a, &limiting_factor, r](auto&& visit) {
      const auto k = static_cast<std::size_t>(r);
      for (std::int32_t m = w.member_first[k]; m < w.member_first[k + 1]; ++m) {
        const auto kb = static_cast<std::size_t>(w.member_border[static_cast<std::size_t>(m)]);
        const double factor = limiting_factor(kb);
        const double* fb = a.flux + kb * a.nf;
        const double face[5] = {fb[0] * factor, fb[1] * factor, fb[2] * factor, fb[3], fb[4]};
        visit(face, int{w.member_side[static_cast<std::size_t>(m)]});
      }
    };
  };
  // The slopes of cell row r into x and y: 0 where dry, without gathering
  // its neighbours. The derivatives of a border the step differentiates are
  // worked out here, the bits its chunk would store; those of the others
  // are read from the border arrays.
  const auto cell_slopes_of = [&](std::int32_t r, Slopes& x, Slopes& y) {
    if (!(a.u[static_cast<std::size_t>(r) * a.nu + 1].estimation > scheme2d::kDryDepth)) {
      x = Slopes{};
      y = Slopes{};
      return;
    }
    const CellState cell = a.cell(r);
    bool dry_neighbour = false;
    const double* d[4] = {};
    double local[4][4];
    // The neighbour across side `side` and the derivatives of its border:
    // those of a border the step differentiates from the cell and the
    // neighbour, A then B as the border has them (border_cells).
    const auto neighbour = [&](int side) __attribute__((always_inline)) {
      const std::int32_t b = border_at(r, side);
      const auto k = static_cast<std::size_t>(b);
      const SchemeWork2D::BorderRow& row = w.border_rows[k];
      d[side] = a.nd >= 4 ? a.deriv + k * a.nd : nullptr;
      const CellState n = neighbour_across(
          row.role, row.orientation, cell,
          [&]() __attribute__((always_inline)) {
            return a.cell(row.cell_a == r ? row.cell_b : row.cell_a);
          },
          [&] { return ghost_cell_2d_fv(*this, w, *w.boundary_of(b)); }, dry_neighbour);
      if (d[side] != nullptr && derivatives && any_set(row.flags & BorderFlags::kDifferentiated) &&
          row.role != BorderRole::kIdle) {
        const bool cell_is_a =
            row.role == BorderRole::kFace
                ? row.cell_a == r
                : row.role == BorderRole::kWallInnerA || row.role == BorderRole::kGhostInnerA;
        scheme2d::border_derivatives_of_inverse(cell_is_a ? cell : n, cell_is_a ? n : cell,
                                                row.distance(inverse_dx, inverse_dy), local[side]);
        d[side] = local[side];
      }
      return n;
    };
    // Filled member by member, so that nothing is zeroed first.
    scheme2d::SlopeStencil s{cell, neighbour(0), neighbour(1), neighbour(2), neighbour(3)};
    s.dry_neighbour = dry_neighbour;
    static const double zeros[4] = {0.0, 0.0, 0.0, 0.0};
    s.d_left = d[0] != nullptr ? d[0] : zeros;
    s.d_right = d[1] != nullptr ? d[1] : zeros;
    s.d_down = d[2] != nullptr ? d[2] : zeros;
    s.d_up = d[3] != nullptr ? d[3] : zeros;
    scheme2d::cell_slopes(s, lim, tol, dx, dy, x, y);
  };
  // The look of cell row r in the thread's table: its slot's when that
  // holds r's of this stage, else worked out into it. A slot may be taken
  // by another row at the next call: callers copy what they read first.
  const auto look_of = [&](auto& t, std::int32_t r) __attribute__((always_inline))
                           ->const SchemeWork2D::CellLook& {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(t)>, HeldLooks>) {
      return t.looks.at[static_cast<std::size_t>(r) & t.looks.mask];
    } else {
      const std::size_t slot = static_cast<std::size_t>(r) & t.mask;
      const std::uint64_t tag = t.stage | static_cast<std::uint32_t>(r);
      SchemeWork2D::CellLook& look = t.at[slot];
      if (t.tags[slot] != tag) {
        const UNKNOWNS_NODE* u = a.u + static_cast<std::size_t>(r) * a.nu;
        double reach = 0.0;
        scheme2d::cell_velocities(u[1].estimation, u[2].estimation, u[3].estimation, look.vx,
                                  look.vy, reach);
        if (linear) cell_slopes_of(r, look.x, look.y);
        t.tags[slot] = tag;
      }
      return look;
    }
  };
  // The side state of cell r on border b (the left side when r is its cell
  // A and the border lies on r's right or top).
  const auto side_of = [&](auto& t, std::int32_t b, std::int32_t r, bool left)
      __attribute__((always_inline)) {
    const CellState c = a.cell(r);
    if (!linear) return c;
    if (!any_set(w.border(b).flags & BorderFlags::kReconstructed)) return a.stored(b, left, c);
    const bool along_x = w.border(b).orientation == 1;
    const SchemeWork2D::CellLook& look = look_of(t, r);
    const Slopes s = along_x ? look.x : look.y;
    const double half = along_x ? half_x : half_y;
    return scheme2d::side_state(c, s, left ? half : -half, linear);
  };
  // Friction and bed sources of cell row r, from its own state and sides.
  const auto cell_terms = [&](HeldLooks t, std::int32_t r) {
    if (!node_flag(r, NodeFlags::kHasTerms)) return;
    const auto k = static_cast<std::size_t>(r);
    double* src = a.src + k * a.ns;
    const UNKNOWNS_NODE* u = a.u + k * a.nu;
    const std::int32_t bl = border_at(r, 0);
    const std::int32_t br = border_at(r, 1);
    const std::int32_t bd = border_at(r, 2);
    const std::int32_t bu = border_at(r, 3);
    src[kFrictionSource] = scheme2d::friction_coefficient(law, u[1].estimation, u[2].estimation,
                                                          u[3].estimation, a.aux[k * a.na]);
    const CellState east = side_of(t, br, r, true);
    const CellState west = side_of(t, bl, r, false);
    const CellState north = side_of(t, bu, r, true);
    const CellState south = side_of(t, bd, r, false);
    double l[4] = {w.length_of(w.border(bl)), w.length_of(w.border(br)), w.length_of(w.border(bd)),
                   w.length_of(w.border(bu))};
    if (node_flag(r, NodeFlags::kHasMembers)) add_further_lengths(r, l);
    src[1] = scheme2d::bed_source(east, west, l[1], l[0]);
    src[2] = scheme2d::bed_source(north, south, l[3], l[2]);
  };
  // Pass 0: which cells are still. After the first stage a chunk skipped in
  // the one before holds what it held then, unless a strong condition
  // or a zone writes into it between stages. Each cell is judged once,
  // here, and read by every chunk that reaches it after the barrier.
  const auto stillness_pass = [&](std::int32_t c) {
    constexpr ChunkFlags kept = ChunkFlags::kSkipped | ChunkFlags::kFed;
    w.chunk_derived[static_cast<std::size_t>(c)] = 0;
    if (!first_stage && (w.chunk_flag(c) & kept) == ChunkFlags::kSkipped) {
      return;
    }
    // The derivatives of the borders of a chunk computed in the stage
    // before, here so that the slopes of the cells beyond them, in other
    // chunks, can read them. A chunk the next pass skips finds what it
    // found when it was settled.
    if (keep && !any_set(w.chunk_flag(c) & ChunkFlags::kSkipped)) {
      derive_chunk(c);
      w.chunk_derived[static_cast<std::size_t>(c)] = 1;
    }
    bool all = true;
    for (std::int32_t r = w.chunk_begin(c); r < w.chunk_end(c); ++r) {
      const auto k = static_cast<std::size_t>(r);
      if (!any_set(w.node_flags[k] & NodeFlags::kComputed)) continue;
      w.cell_state[k] = still_state(a, w, k);
      all = all && w.cell_state[k] == CellFlags::kSettled;
    }
    ChunkFlags& f = w.chunk_flag(c);
    f = all ? f | ChunkFlags::kStill : f & ~ChunkFlags::kStill;
    // Kept by a chunk the next stage passes over: its cells stay as judged.
    w.chunk_all_settled[static_cast<std::size_t>(c)] = all ? 1 : 0;
    if (first_stage) f |= ChunkFlags::kIdleStep;
  };
  // Whether a face lies between two cells without any water, across which
  // nothing crosses: a dry cell has no slope, so both sides hold no depth
  // and every flux is 0. Most of a plain a flood has not reached is such
  // faces; their cells' looks are not read.
  const auto dry_face = [&](const SchemeWork2D::BorderRow& row) {
    return row.role == BorderRole::kFace && !any_set(row.flags & BorderFlags::kAveraged) &&
           a.u[static_cast<std::size_t>(row.cell_a) * a.nu + 1].estimation == 0.0 &&
           a.u[static_cast<std::size_t>(row.cell_b) * a.nu + 1].estimation == 0.0;
  };
  // The fluxes of chunk c's borders, from the looks of t; their largest
  // face speed.
  const auto chunk_fluxes = [&](std::int32_t c, auto& t) {
    double chunk_fastest = 0.0;
    // The plain faces, two of an orientation at a time through the kernel
    // on two lanes: a face waits here for the next of its orientation.
    // (Each face's fluxes are its own whatever it is paired with, and the
    // exact maximum takes the speeds in any order.)
    scheme2d::FaceInputs waiting[2];
    bool is_waiting[2] = {false, false};
    for (const std::int32_t b : chunk_borders(c)) {
      const auto k = static_cast<std::size_t>(b);
      const SchemeWork2D::BorderRow& row = w.border_rows[k];
      double* f = a.fluxes(b);
      const BorderRole role = row.role;
      if (role == BorderRole::kIdle) {
        for (std::size_t e = 0; e < 6; ++e) f[e] = 0.0;
        continue;
      }
      if (dry_face(row)) {
        for (std::size_t e = 0; e < 6; ++e) f[e] = 0.0;
        continue;
      }
      const std::uint8_t orientation = row.orientation;
      CellState left;
      CellState right;
      CellState ca;
      CellState cb;
      if (role == BorderRole::kGhostInnerA || role == BorderRole::kGhostInnerB) {
        const SchemeWork2D::Boundary& g = *w.boundary_of(b);
        const CellState inner = side_of(t, b, g.cell, g.inner_is_a);
        chunk_fastest =
            std::max(chunk_fastest,
                     scheme2d::boundary_flux(inner, a.cell(g.cell), g.condition, orientation,
                                             g.inner_is_a, choice, variant, w.length_of(row), f));
        const CellState ghost =
            scheme2d::ghost_state(inner, g.condition, orientation, g.inner_is_a);
        left = g.inner_is_a ? inner : ghost;
        right = g.inner_is_a ? ghost : inner;
      } else if (role == BorderRole::kFace) {
        // Two computed cells, each of a chunk computed this stage or
        // still: their velocities are the stage's.
        // (each look read before the next call may take its slot)
        left = side_of(t, b, row.cell_a, true);
        const SchemeWork2D::CellLook& la = look_of(t, row.cell_a);
        const double va[2] = {la.vx, la.vy};
        right = side_of(t, b, row.cell_b, false);
        const SchemeWork2D::CellLook& lb = look_of(t, row.cell_b);
        const double vb[2] = {lb.vx, lb.vy};
        const int n = orientation == 1 ? 0 : 1;
        if (!any_set(row.flags & BorderFlags::kAveraged)) {
          const scheme2d::FaceInputs face{
              left, right, va[n], va[1 - n], vb[n], vb[1 - n], w.length_of(row), f};
          if (is_waiting[n]) {
            double speed[2];
            scheme2d::face_flux_of_velocities_two(waiting[n], face, orientation, choice, variant,
                                                  speed);
            chunk_fastest = std::max(chunk_fastest, speed[0]);
            chunk_fastest = std::max(chunk_fastest, speed[1]);
          } else {
            waiting[n] = face;
          }
          is_waiting[n] = !is_waiting[n];
          continue;
        }
        chunk_fastest = std::max(
            chunk_fastest,
            scheme2d::face_flux_of_velocities(left, right, va[n], va[1 - n], vb[n], vb[1 - n],
                                              orientation, choice, variant, w.length_of(row), f));
      } else {
        border_sides(
            role, orientation, [&]() __attribute__((always_inline)) { return a.cell(row.cell_a); },
            [&]() __attribute__((always_inline)) { return a.cell(row.cell_b); },
            [&]() __attribute__((always_inline)) { return side_of(t, b, row.cell_a, true); },
            [&]() __attribute__((always_inline)) { return side_of(t, b, row.cell_b, false); }, ca,
            cb, left, right);
        chunk_fastest =
            std::max(chunk_fastest, scheme2d::face_flux(left, right, ca, cb, orientation, choice,
                                                        variant, w.length_of(row), f));
      }
      if (any_set(row.flags & BorderFlags::kAveraged) && a.nbu >= 4) {
        UNKNOWNS_BORDER* centre = a.bun + k * a.nbu;
        centre[0].center_value = 0.5 * (left.z + right.z);
        centre[1].center_value = 0.5 * (left.h + right.h);
        centre[2].center_value = 0.5 * (left.qx + right.qx);
        centre[3].center_value = 0.5 * (left.qy + right.qy);
      }
    }
    for (int n = 0; n < 2; ++n) {
      if (!is_waiting[n]) continue;
      const scheme2d::FaceInputs& face = waiting[n];
      chunk_fastest = std::max(
          chunk_fastest, scheme2d::face_flux_of_velocities(
                             face.left, face.right, face.un_a, face.ut_a, face.un_b, face.ut_b,
                             n == 0 ? 1 : 2, choice, variant, face.length, face.out));
    }
    return chunk_fastest;
  };
  // Pass 1: which chunks are skipped; in the others the cells' looks,
  // terms, and the fluxes of the chunk's borders; their largest face speed.
  const auto cells_and_fluxes_pass = [&](std::int32_t c, ThreadLooks& t) {
    double chunk_fastest = 0.0;
    if (skip_still_chunk(w, c)) return chunk_fastest;
    // The derivatives a dump prints, of a chunk the first pass left
    // (skipped in the stage before).
    if (keep && w.chunk_derived[static_cast<std::size_t>(c)] == 0) derive_chunk(c);
    // The cells' own velocities and reach speeds, two cells at a time (the
    // exact maximum takes the speeds in any order), into their looks: a
    // chunk's rows have slots of their own.
    const auto look_at = [&](std::int32_t r) -> SchemeWork2D::CellLook& {
      return t.at[static_cast<std::size_t>(r) & t.mask];
    };
    double reach = 0.0;
    std::int32_t held = -1;
    for (std::int32_t r = w.chunk_begin(c); r < w.chunk_end(c); ++r) {
      if (!node_flag(r, NodeFlags::kComputed)) continue;
      if (held < 0) {
        held = r;
        continue;
      }
      const UNKNOWNS_NODE* p = a.u + static_cast<std::size_t>(held) * a.nu;
      const UNKNOWNS_NODE* q = a.u + static_cast<std::size_t>(r) * a.nu;
      scheme2d::Pair vx;
      scheme2d::Pair vy;
      scheme2d::Pair speed;
      scheme2d::cell_velocities(scheme2d::Pair{p[1].estimation, q[1].estimation},
                                scheme2d::Pair{p[2].estimation, q[2].estimation},
                                scheme2d::Pair{p[3].estimation, q[3].estimation}, vx, vy, speed);
      SchemeWork2D::CellLook& lp = look_at(held);
      SchemeWork2D::CellLook& lq = look_at(r);
      lp.vx = vx[0];
      lp.vy = vy[0];
      lq.vx = vx[1];
      lq.vy = vy[1];
      reach = std::max(reach, speed[0]);
      reach = std::max(reach, speed[1]);
      held = -1;
    }
    if (held >= 0) {
      const UNKNOWNS_NODE* u = a.u + static_cast<std::size_t>(held) * a.nu;
      SchemeWork2D::CellLook& l = look_at(held);
      double speed = 0.0;
      scheme2d::cell_velocities(u[1].estimation, u[2].estimation, u[3].estimation, l.vx, l.vy,
                                speed);
      reach = std::max(reach, speed);
    }
    w.chunk_reach_speed[static_cast<std::size_t>(c)] = reach;
    // Their slopes, unless a border of a chunk before reached them, and
    // their friction and bed sources.
    for (std::int32_t r = w.chunk_begin(c); r < w.chunk_end(c); ++r) {
      if (!node_flag(r, NodeFlags::kComputed)) continue;
      const std::size_t slot = static_cast<std::size_t>(r) & t.mask;
      const std::uint64_t tag = t.stage | static_cast<std::uint32_t>(r);
      if (t.tags[slot] != tag) {
        if (linear) cell_slopes_of(r, t.at[slot].x, t.at[slot].y);
        t.tags[slot] = tag;
      }
      cell_terms(HeldLooks{t}, r);
    }
    // The chunk's borders from the table as it stands where it holds, at
    // once, every look they read (their rows span fewer rows than it has
    // slots), else each look checked as it is read.
    if (w.chunk_span[static_cast<std::size_t>(c)] <= static_cast<std::int32_t>(w.look_slots)) {
      for (const std::int32_t b : chunk_borders(c)) {
        const SchemeWork2D::BorderRow& row = w.border(b);
        if (row.role != BorderRole::kFace || dry_face(row)) continue;
        look_of(t, row.cell_a);
        look_of(t, row.cell_b);
      }
      HeldLooks held{t};
      return chunk_fluxes(c, held);
    }
    return chunk_fluxes(c, t);
  };
  // Pass 3: the cells' outflow factors (of the cells without further faces
  // two at a time).
  const auto factor_pass = [&](std::int32_t c) {
    if (skipped(c)) return;
    // What the factor of cell row r reads: its borders' raw mass fluxes,
    // its area, source, and its depths accumulated and at the start.
    struct FactorInputs {
      double m[4];
      double area;
      double source;
      double h_acc;
      double h0;
    };
    const auto content = [&](auto h_acc, auto h0) {
      return last ? (h_acc + w_last * h0) / w_last : h0;
    };
    const auto inputs = [&](std::int32_t r) {
      const auto k = static_cast<std::size_t>(r);
      const UNKNOWNS_NODE* u = a.u + k * a.nu;
      FactorInputs in;
      for (int side = 0; side < 4; ++side) in.m[side] = a.fluxes(border_at(r, side))[5];
      in.area = w.area[k];
      in.source = a.src[k * a.ns];
      in.h_acc = u[1].next_value;
      in.h0 = u[1].previous_value;
      return in;
    };
    std::int32_t held = -1;
    FactorInputs p;
    for (std::int32_t r = w.chunk_begin(c); r < w.chunk_end(c); ++r) {
      if (!node_flag(r, NodeFlags::kComputed)) continue;
      const FactorInputs q = inputs(r);
      if (node_flag(r, NodeFlags::kHasMembers)) {
        w.theta[static_cast<std::size_t>(r)] =
            scheme2d::outflow_factor_of(q.m[0], q.m[1], q.m[2], q.m[3], further_faces(r), q.area,
                                        q.source, content(q.h_acc, q.h0), step);
        continue;
      }
      if (held < 0) {
        held = r;
        p = q;
        continue;
      }
      using scheme2d::Pair;
      const Pair theta = scheme2d::outflow_factor_of(
          Pair{p.m[0], q.m[0]}, Pair{p.m[1], q.m[1]}, Pair{p.m[2], q.m[2]}, Pair{p.m[3], q.m[3]},
          scheme2d::NoFurtherFaces{}, Pair{p.area, q.area}, Pair{p.source, q.source},
          content(Pair{p.h_acc, q.h_acc}, Pair{p.h0, q.h0}), step);
      w.theta[static_cast<std::size_t>(held)] = theta[0];
      w.theta[static_cast<std::size_t>(r)] = theta[1];
      held = -1;
    }
    if (held >= 0) {
      w.theta[static_cast<std::size_t>(held)] =
          scheme2d::outflow_factor_of(p.m[0], p.m[1], p.m[2], p.m[3], scheme2d::NoFurtherFaces{},
                                      p.area, p.source, content(p.h_acc, p.h0), step);
    }
  };
  // Pass 4: outflow limiting of the chunk's borders, then the update of its
  // cells. A cell's borders of other chunks are limited meanwhile: the
  // update takes every border's mass and momentum fluxes as computed,
  // times the factor its limiting applies.
  const auto update_pass = [&](std::int32_t c, double stage_reach) {
    ChunkFlags& f = w.chunk_flag(c);
    double booked = 0.0;
    std::int32_t wet = 0;
    if (skipped(c)) {
      w.partial[static_cast<std::size_t>(c)] = booked;
      return;
    }
    for (std::int32_t r = w.chunk_begin(c); r < w.chunk_end(c); ++r) {
      if (!node_flag(r, NodeFlags::kComputed)) continue;
      const auto k = static_cast<std::size_t>(r);
      UNKNOWNS_NODE* u = a.u + k * a.nu;
      const double* src = a.src + k * a.ns;
      double limited[4][5];
      for (int side = 0; side < 4; ++side) {
        const auto kb = static_cast<std::size_t>(border_at(r, side));
        const double factor = limiting_factor(kb);
        const double* fb = a.flux + kb * a.nf;
        limited[side][0] = fb[0] * factor;
        limited[side][1] = fb[1] * factor;
        limited[side][2] = fb[2] * factor;
        limited[side][3] = fb[3];
        limited[side][4] = fb[4];
      }
      scheme2d::CellTerms t;
      t.h0 = u[1].previous_value;
      t.qx0 = u[2].previous_value;
      t.qy0 = u[3].previous_value;
      t.area = w.area[k];
      t.source = src[0] < 0.0 ? src[0] * w.theta[k] : src[0];
      t.sx = src[1];
      t.sy = src[2];
      t.kappa = src[kFrictionSource];
      double h = 0.0;
      double qx = 0.0;
      double qy = 0.0;
      double unkept[3];
      double* rhs = keep_rhs ? a.rhs + k * a.nr : unkept;
      if (node_flag(r, NodeFlags::kHasMembers)) {
        scheme2d::cell_update(limited[0], limited[1], limited[2], limited[3],
                              limited_further_faces(r), t, step, h, qx, qy, rhs);
      } else {
        scheme2d::cell_update(limited[0], limited[1], limited[2], limited[3],
                              scheme2d::NoFurtherFaces{}, t, step, h, qx, qy, rhs);
      }
      scheme2d::fix_dry(h, qx, qy);
      scheme2d::limit_froude(h, froude, stage_reach, qx, qy);
      u[1].estimation = h;
      u[2].estimation = qx;
      u[3].estimation = qy;
      u[1].next_value += weight * h;
      u[2].next_value += weight * qx;
      u[3].next_value += weight * qy;
      w.settled_bed[k] = u[0].estimation;
      booked += t.area * t.source;
      wet += h > 0.0 ? 1 : 0;
    }
    // Its walls and ghosts, which only its own cells read, limited now that
    // they are updated (see limit_fluxes).
    for (const std::int32_t b : chunk_borders(c)) {
      const auto k = static_cast<std::size_t>(b);
      const BorderRole role = w.border_rows[k].role;
      if (role != BorderRole::kIdle && role != BorderRole::kFace) limit_fluxes(a, w, k);
    }
    w.partial[static_cast<std::size_t>(c)] = booked;
    // A cell with water costs several times one without.
    w.chunk_work[static_cast<std::size_t>(c)] = w.chunk_end(c) - w.chunk_begin(c) + 4 * wet;
    f = any_set(f & ChunkFlags::kStill) ? f | ChunkFlags::kSettled : f & ~ChunkFlags::kSettled;
  };
  // The passes, in order, a barrier after each of the first four. Dealt
  // out here rather than in the region: a single there would cost a
  // barrier.
  constexpr int kPasses = 4;
  deal_chunks(w, threads, kPasses);
  double fastest = 0.0;
#pragma omp parallel num_threads(threads) if (threads > 1) reduction(max : fastest)
  {
    const int team = own_team(w, threads, kPasses);
    ThreadLooks looks = thread_looks(w);
    for (std::int32_t c; (c = take_chunk(w, 0, team)) >= 0;) stillness_pass(c);
#pragma omp barrier
    for (std::int32_t c; (c = take_chunk(w, 1, team)) >= 0;)
      fastest = std::max(fastest, cells_and_fluxes_pass(c, looks));
#pragma omp barrier
    for (std::int32_t c; (c = take_chunk(w, 2, team)) >= 0;) factor_pass(c);
#pragma omp barrier
    // The stage's largest reach speed, for the Froude cap: an exact
    // maximum, whatever the threads.
    double stage_reach = 0.0;
    for (const double r : w.chunk_reach_speed) stage_reach = std::max(stage_reach, r);
    for (std::int32_t c; (c = take_chunk(w, 3, team)) >= 0;) update_pass(c, stage_reach);
  }
  // The averaged faces, whose sums are taken after the stage.
  for (const std::int32_t b : w.averaged_faces) limit_fluxes(a, w, static_cast<std::size_t>(b));
  largest_face_speed = std::max(largest_face_speed, fastest);
  w.stage_reach = 0.0;
  for (const double r : w.chunk_reach_speed) w.stage_reach = std::max(w.stage_reach, r);
}

void MODEL_2D_FV::end_by_arrays() {
  SchemeWork2D& w = *scheme_work_;
  const Arrays a = arrays_of(*this);
  const int threads = thread_count(step_threads, w.chunks());
  const double froude = maximum_froude;
  const double reach = w.step_reach;
  // A strong condition writes its cell after the stages.
  for (NODE_2D_FV* node : strong_condition_nodes.in_use()) {
    const std::int32_t r = node != nullptr ? node->store_row() : -1;
    if (r >= 0 && r < w.nodes) {
      w.chunk_flag(r / kRowsPerChunk) &= ~ChunkFlags::kIdleStep;
    }
  }
  deal_chunks(w, threads, 1);
#pragma omp parallel num_threads(threads) if (threads > 1)
  {
    const int team = own_team(w, threads, 1);
    for (std::int32_t c; (c = take_chunk(w, 0, team)) >= 0;) {
      double booked = 0.0;
      ChunkFlags& f = w.chunk_flag(c);
      // Still through every stage, and still when the end last wrote it: the
      // end would write what the arrays hold.
      constexpr ChunkFlags idle = ChunkFlags::kIdleStep | ChunkFlags::kSettledEnd;
      const bool skip = w.skip_still_chunks && (f & idle) == idle;
      f &= ~ChunkFlags::kIdleStep;
      // The faces of a chunk the last stage computed, limited (see
      // limit_fluxes); the averaged ones were after it.
      if (!any_set(f & ChunkFlags::kSkipped)) {
        for (std::int32_t e = w.chunk_border_start[static_cast<std::size_t>(c)];
             e < w.chunk_border_start[static_cast<std::size_t>(c) + 1]; ++e) {
          const auto k = static_cast<std::size_t>(w.chunk_borders[static_cast<std::size_t>(e)]);
          const SchemeWork2D::BorderRow& row = w.border_rows[k];
          if (row.role == BorderRole::kFace && !any_set(row.flags & BorderFlags::kAveraged)) {
            limit_fluxes(a, w, k);
          }
        }
      }
      if (skip) {
        w.partial[static_cast<std::size_t>(c)] = booked;
        continue;
      }
      std::uint64_t bits = 0;
      for (std::int32_t r = w.chunk_begin(c); r < w.chunk_end(c); ++r) {
        const auto k = static_cast<std::size_t>(r);
        if (!any_set(w.node_flags[k] & NodeFlags::kComputed)) continue;
        UNKNOWNS_NODE* u = a.u + k * a.nu;
        for (std::size_t v = 1; v < a.nu; ++v) {
          bits |= std::bit_cast<std::uint64_t>(u[v].next_value) |
                  std::bit_cast<std::uint64_t>(u[v].previous_value) |
                  std::bit_cast<std::uint64_t>(u[v].estimation);
        }
        double h = u[1].next_value;
        double qx = u[2].next_value;
        double qy = u[3].next_value;
        if (h < 0.0) {
          booked += w.area[k] * -h;
          h = 0.0;
        }
        scheme2d::fix_dry(h, qx, qy);
        scheme2d::limit_froude(h, froude, reach, qx, qy);
        u[1].next_value = h;
        u[2].next_value = qx;
        u[3].next_value = qy;
        for (std::size_t v = 1; v < a.nu; ++v) {
          u[v].previous_value = u[v].next_value;
          u[v].next_value = 0.0;
          u[v].estimation = u[v].previous_value;
        }
        all_nodes[k]->wet = u[1].previous_value > scheme2d::kWetDepth;
      }
      w.partial[static_cast<std::size_t>(c)] = booked;
      f = bits == 0 ? f | ChunkFlags::kSettledEnd : f & ~ChunkFlags::kSettledEnd;
    }
  }
}

void MODEL_2D_FV::stage_by_objects(double /*weight*/, bool /*last*/) {
  // The sweeps keep no account of still chunks.
  for (std::int32_t c = 0; c < scheme_work_->chunks(); ++c) {
    ChunkFlags& f = scheme_work_->chunk_flag(c);
    f &= ~(ChunkFlags::kSettled | ChunkFlags::kIdleStep | ChunkFlags::kSettledEnd);
  }
  const std::int32_t m = counted_borders.count - trailing_border_count;
  const std::span<BORDER_FV_2D* const> counted = counted_borders.in_use();
  if (border_derivative_count > 0) {
    for (std::int32_t i = 0; i < m; ++i) {
      compute_border_derivatives_2d_fv(*counted[static_cast<std::size_t>(i)]);
    }
  }
  if (reconstruction == 2) {
    for (NODE_2D_FV* node : computed_nodes.in_use()) {
      limited_slopes_node_2d_fv(*node, limiter, limiter_tolerance);
    }
    for (std::int32_t i = 0; i < m; ++i) {
      reconstruct_sides_border_2d_fv(*counted[static_cast<std::size_t>(i)], true, false);
    }
  }
  for (BORDER_FV_2D* border : borders)
    compute_flux_border_2d_fv(*border, border_flux_code, choice_method);
  for (BORDER_FV_2D* border : borders) limit_outflow_border_2d_fv(*border, border_flux_code);
  const std::span<NODE_2D_FV* const> nodes = computed_nodes.in_use();
  const std::size_t with_terms =
      std::min(nodes.size(), static_cast<std::size_t>(std::max(source_node_count, 0)));
  for (std::size_t i = 0; i < with_terms; ++i) {
    friction_node_2d_fv(*nodes[i], friction_code);
    sources_node_2d_fv(*nodes[i], node_equation_code);
  }
  std::fill(scheme_work_->partial.begin(), scheme_work_->partial.end(), 0.0);
  double reach = 0.0;
  for (NODE_2D_FV* node : nodes) {
    const std::span<UNKNOWNS_NODE> u = node->unknowns();
    reach =
        std::max(reach, scheme2d::reach_speed(u[1].estimation, u[2].estimation, u[3].estimation));
  }
  scheme_work_->stage_reach = reach;
  for (NODE_2D_FV* node : nodes) {
    update_node_2d_fv(*node, node_equation_code);
    fix_dry_node_2d_fv(*node, selector_of(TimeLevel::kCurrent));
    limit_froude_node_2d_fv(*node, selector_of(TimeLevel::kCurrent));
    accumulate_stage_node_2d_fv(*node);
  }
}

void MODEL_2D_FV::apply_zone_sources(std::int32_t stage) {
  if (!infiltration_zones && !exfiltration_zones) return;
  for (NODE_2D_FV* node : source_nodes.in_use()) {
    const std::span<double> s = node->source();
    if (!s.empty()) s[0] = 0.0;
  }
  if (infiltration_zones) {
    for (INFILTRATION_ZONE& zone : infiltration_zones->zones) {
      zone.value = stage_forced_at_start(stage) ? zone.value_t : zone.value_t_dt;
      zone.apply_infiltration_zone_value();
    }
  }
  if (exfiltration_zones) {
    for (EXFILTRATION_ZONE& zone : exfiltration_zones->zones) {
      zone.value_ref = &zone.value;
      zone.apply_exfiltration_zone_value();
    }
  }
}

void MODEL_2D_FV::impose_strong_conditions() {
  for (NODE_2D_FV* node : strong_condition_nodes.in_use()) {
    if (node != nullptr) impose_strong_condition_node_2d_fv(*node);
  }
}

void accumulate_average_borders_2d_fv(DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV& list, double weight) {
  for (BORDER_FV_2D* border : list.in_use()) {
    if (border == nullptr || border->average_index <= 0) continue;
    switch (border->which_average) {
      case kAverageValues:
        border->integrate_values_border_fv(weight);
        break;
      case kAverageFluxes:
        border->integrate_fluxes_border_fv(weight);
        break;
      case kAverageFluxesAndValues:
        border->integrate_fluxes_border_fv(weight);
        border->integrate_values_border_fv(weight);
        break;
      case kAverageScalar:
        border->integrate_scalar_border_fv(weight);
        break;
      case kAverageTwoScalars:
        border->integrate_scalar_border_fv(weight);
        border->integrate_scalars_border_fv(weight);
        break;
      default:
        break;
    }
  }
}

void MODEL_2D_FV::iterate_onlyone_step_2d_fv() {
  check_scheme_2d_fv();
  SchemeWork2D& w = prepared_work();
  init_border_averages_2d_fv(average_borders);
  if (infiltration_zones) infiltration_zones->update_infiltration_values();
  if (exfiltration_zones) exfiltration_zones->update_exfiltration_values();
  const std::int32_t n = rk_stages;
  for (current_stage = 1; current_stage <= n; ++current_stage) {
    const double weight = rk_coefficients[static_cast<std::size_t>(current_stage - 1)];
    const bool last = current_stage == n;
    apply_zone_sources(current_stage);
    refresh_boundaries_2d_fv(*this, w, current_stage);
    largest_face_speed = 0.0;
    if (object_sweeps) {
      stage_by_objects(weight, last);
    } else {
      stage_by_arrays(weight, last);
    }
    w.step_reach = current_stage == 1 ? w.stage_reach : std::max(w.step_reach, w.stage_reach);
    double booked = 0.0;
    for (const double v : w.partial) booked += v;
    booked_source_volume += weight * dt * booked;
    if (!w.boundaries.empty())
      booked_boundary_volume += weight * dt * boundary_inflow_2d_fv(*this, w);
    effective_courant_number =
        std::max(effective_courant_number, dt * largest_face_speed / std::min(dx, dy));
    impose_strong_conditions();
    accumulate_average_borders_2d_fv(average_borders, weight);
  }
  current_stage = std::max(n, 0) + 1;
  if (object_sweeps) {
    std::fill(w.partial.begin(), w.partial.end(), 0.0);
    for (NODE_2D_FV* node : computed_nodes.in_use()) {
      fix_dry_node_2d_fv(*node, selector_of(TimeLevel::kAccumulated));
      limit_froude_node_2d_fv(*node, selector_of(TimeLevel::kAccumulated));
      rotate_time_levels_node_2d_fv(*node, static_cast<char>(node_equation_code));
    }
  } else {
    end_by_arrays();
  }
  double fixed = 0.0;
  for (const double v : w.partial) fixed += v;
  booked_fix_volume += fixed;
}

void MODEL_2D_FV::write_effective_courant_2d_fv() {
  logs[0].write_to_file("Effective Courant number", {}, effective_courant_number, 0, verbose);
}

double MODEL_2D_FV::compute_maximum_dt_2d_fv() {
  double largest = -std::numeric_limits<double>::infinity();
  if (object_sweeps) {
    const std::span<NODE_2D_FV* const> nodes = computed_nodes.in_use();
    const std::size_t n =
        std::min(nodes.size(), static_cast<std::size_t>(std::max(dt_node_count, 0)));
    for (std::size_t i = 0; i < n; ++i)
      largest = std::max(largest, wave_speed_node_2d_fv(*nodes[i]));
    return largest;
  }
  SchemeWork2D& w = prepared_work();
  const Arrays a = arrays_of(*this);
  const std::int32_t chunks = w.chunks();
  const std::int32_t n_nodes = w.nodes;
  const double none = -std::numeric_limits<double>::infinity();
#pragma omp parallel for schedule(static) \
    num_threads(thread_count(step_threads, w.chunks())) if (w.chunks() > 1)
  for (std::int32_t c = 0; c < chunks; ++c) {
    double s = none;
    const std::int32_t end = std::min(n_nodes, (c + 1) * kRowsPerChunk);
    for (std::int32_t r = c * kRowsPerChunk; r < end; ++r) {
      if (!any_set(w.node_flags[static_cast<std::size_t>(r)] & NodeFlags::kGivesDt)) continue;
      // A dry cell's speed is 0: its depth alone is read, not the line of
      // its discharges.
      if (!(a.u[static_cast<std::size_t>(r) * a.nu + 1].estimation > scheme2d::kDryDepth)) {
        s = std::max(s, 0.0);
        continue;
      }
      s = std::max(s, scheme2d::cell_speed(a.cell(r)));
    }
    w.chunk_speed[static_cast<std::size_t>(c)] = s;
  }
  for (const double s : w.chunk_speed) largest = std::max(largest, s);
  return largest;
}

void MODEL_2D_FV::initialise_firststep_mesh_gen() {
  if (model_kind == 4 || model_kind == 5 || model_kind == 7) {
    throw Error("2-D first step: model kind " + std::to_string(model_kind) +
                " is not served by the shallow-water scheme");
  }
  for (NODE_2D_FV* node : all_nodes) {
    // Their rows of the source and right-hand-side arrays, which the step
    // fills.
    node->allocate_sources_node_2d_fv();
    shift_time_levels_node_2d_fv(*node);
  }
  booked_source_volume = 0.0;
  booked_strong_volume = 0.0;
  booked_fix_volume = 0.0;
  booked_boundary_volume = 0.0;
  effective_courant_number = 0.0;
  warn_wall_conditions_2d_fv();
  std::int32_t averaged = 0;
  for (BORDER_FV_2D* border : average_borders.in_use()) {
    if (border == nullptr || border->average_index <= 0) continue;
    ++averaged;
    const bool values =
        border->which_average == kAverageValues || border->which_average == kAverageFluxesAndValues;
    const bool fluxes =
        border->which_average == kAverageFluxes || border->which_average == kAverageFluxesAndValues;
    if (values) std::fill(border->value_sums().begin(), border->value_sums().end(), 0.0);
    if (fluxes) std::fill(border->flux_sums().begin(), border->flux_sums().end(), 0.0);
  }
  if (averaged > 0) {
    // The averaged borders' first fluxes, from the initial state's sides.
    const std::int32_t stage = current_stage;
    current_stage = 1;
    const std::int32_t m = counted_borders.count - trailing_border_count;
    const std::span<BORDER_FV_2D* const> counted = counted_borders.in_use();
    if (reconstruction == 2) {
      if (border_derivative_count > 0) {
        for (std::int32_t i = 0; i < m; ++i) {
          compute_border_derivatives_2d_fv(*counted[static_cast<std::size_t>(i)]);
        }
      }
      for (NODE_2D_FV* node : computed_nodes.in_use()) {
        limited_slopes_node_2d_fv(*node, limiter, limiter_tolerance);
      }
      for (std::int32_t i = 0; i < m; ++i) {
        reconstruct_sides_border_2d_fv(*counted[static_cast<std::size_t>(i)], true, false);
      }
    }
    for (BORDER_FV_2D* border : average_borders.in_use()) {
      if (border == nullptr || border->average_index <= 0) continue;
      compute_flux_border_2d_fv(*border, border_flux_code, choice_method);
      limit_outflow_border_2d_fv(*border, border_flux_code);
      if (border->has_flux_sums()) border->integrate_fluxes_border_fv(1.0);
    }
    current_stage = stage;
  }
  prepared_work();
  first_state_done = true;
}

}  // namespace vorozo
