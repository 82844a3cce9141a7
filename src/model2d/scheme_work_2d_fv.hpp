// What the step of the 2-D model keeps beside the mesh's arrays: the mesh's
// links as row indices (each node's four borders, each border's two cells
// and its role), the cells' slopes and outflow factors, and per-chunk
// partial sums. Made once for the lists the model has (prepared_work), so
// that a step allocates nothing.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "model2d/boundary_2d_fv.hpp"
#include "model2d/scheme_2d_fv.hpp"

namespace vorozo {

class BORDER_FV_2D;
class MODEL_2D_FV;
class TABULAR_VALUES;

// What a border is to the scheme.
enum class BorderRole : std::uint8_t {
  kFace,         // between two computed cells
  kWallInnerA,   // a wall of its computed cell A (left or lower)
  kWallInnerB,   // a wall of its computed cell B
  kIdle,         // no computed cell on either side: no flux
  kGhostInnerA,  // a weak condition of its computed cell A: against the ghost state
  kGhostInnerB,  // a weak condition of its computed cell B
};
BorderRole border_role(const BORDER_FV_2D& border);

// The two cells a border lies between, A then B, as its derivatives see
// them: a face's two cells, a wall's computed cell and its mirror image, a
// ghost's inner cell and its ghost. cell_a() and cell_b() give the states
// of the border's cells, each called only where that cell is computed;
// ghost() the ghost of the inner cell of a border with a weak condition.
// The array passes and the border operations both gather so.
template <class CellA, class CellB, class Ghost>
VOROZO_HOT_INLINE void border_cells(BorderRole role, std::uint8_t orientation, CellA&& cell_a,
                                    CellB&& cell_b, Ghost&& ghost, scheme2d::CellState& a,
                                    scheme2d::CellState& b) {
  switch (role) {
    case BorderRole::kGhostInnerA:
      a = cell_a();
      b = ghost();
      return;
    case BorderRole::kGhostInnerB:
      b = cell_b();
      a = ghost();
      return;
    case BorderRole::kWallInnerB:
      b = cell_b();
      a = scheme2d::mirrored(b, orientation);
      return;
    case BorderRole::kFace:
      a = cell_a();
      b = cell_b();
      return;
    default:
      a = cell_a();
      b = scheme2d::mirrored(a, orientation);
      return;
  }
}

// The cells (ca, cb) and side states (left, right) of a face or a wall, as
// its flux sees them: a face's two cells and their sides; a wall's computed
// cell and its side, each with its mirror image across the wall. cell_a(),
// cell_b(), side_a() and side_b() give the states of the border's cells and
// of their sides on it, each called only where that cell is computed. The
// array passes and the border operations both gather so.
template <class CellA, class CellB, class SideA, class SideB>
VOROZO_HOT_INLINE void border_sides(BorderRole role, std::uint8_t orientation, CellA&& cell_a,
                                    CellB&& cell_b, SideA&& side_a, SideB&& side_b,
                                    scheme2d::CellState& ca, scheme2d::CellState& cb,
                                    scheme2d::CellState& left, scheme2d::CellState& right) {
  if (role == BorderRole::kWallInnerB) {
    cb = cell_b();
    ca = scheme2d::mirrored(cb, orientation);
    right = side_b();
    left = scheme2d::mirrored(right, orientation);
    return;
  }
  ca = cell_a();
  left = side_a();
  if (role == BorderRole::kFace) {
    cb = cell_b();
    right = side_b();
  } else {
    cb = scheme2d::mirrored(ca, orientation);
    right = scheme2d::mirrored(left, orientation);
  }
}

// The cell across one side of a cell in its slopes' stencil: the other cell
// of a face (dry_neighbour set where it holds no water), the ghost of a
// border with a weak condition, else the cell's own mirror image. other()
// gives the other cell's state, ghost() the ghost's.
template <class Other, class Ghost>
VOROZO_HOT_INLINE scheme2d::CellState neighbour_across(BorderRole role, std::uint8_t orientation,
                                                       const scheme2d::CellState& cell,
                                                       Other&& other, Ghost&& ghost,
                                                       bool& dry_neighbour) {
  if (role == BorderRole::kFace) {
    const scheme2d::CellState n = other();
    if (!(n.h > scheme2d::kDryDepth)) dry_neighbour = true;
    return n;
  }
  if (role == BorderRole::kGhostInnerA || role == BorderRole::kGhostInnerB) return ghost();
  return scheme2d::mirrored(cell, orientation);
}

// The flag sets of the step's work. Each is a set of bits: | & ~ combine
// them, any_set tells whether a set holds any.
enum class NodeFlags : std::uint8_t {
  kNone = 0,
  kComputed = 1,
  kHasTerms = 2,     // friction and bed sources
  kGivesDt = 4,      // counts in the time step
  kNeverStill = 8,   // its terms do not vanish with its water (see skip_still_chunk)
  kHasMembers = 16,  // further faces: the general path
};
enum class BorderFlags : std::uint8_t {
  kNone = 0,
  kDifferentiated = 1,
  kReconstructed = 2,
  kAveraged = 4,
  // The distance between its cells' centres is the mesh's dy (else dx),
  // or none is set (then 1).
  kSpacingDy = 8,
  kNoSpacing = 16,
};
// What pass 0 found of a cell: still, and with the bed it was last computed with.
enum class CellFlags : std::uint8_t {
  kNone = 0,
  kStill = 1,
  kBedSame = 2,
  kSettled = kStill | kBedSame,
};
// A chunk's state: every cell still with its bed as settled (after the
// skip is decided: every cell it reaches too), skipped this stage, its
// arrays settled, skipped in every stage of this step, the end of step last
// found it still, and whether it holds a cell of a strong condition or of a
// zone (found in each step's first stage).
enum class ChunkFlags : std::uint8_t {
  kNone = 0,
  kStill = 1,
  kSkipped = 2,
  kSettled = 4,
  kIdleStep = 8,
  kSettledEnd = 16,
  kFed = 32,
};
template <class E>
inline constexpr bool kIsFlagSet = std::is_same_v<E, NodeFlags> || std::is_same_v<E, BorderFlags> ||
                                   std::is_same_v<E, CellFlags> || std::is_same_v<E, ChunkFlags>;
template <class E>
requires kIsFlagSet<E>
constexpr E operator|(E a, E b) noexcept {
  return static_cast<E>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
template <class E>
requires kIsFlagSet<E>
constexpr E operator&(E a, E b) noexcept {
  return static_cast<E>(static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b));
}
template <class E>
requires kIsFlagSet<E>
constexpr E operator~(E a) noexcept {
  return static_cast<E>(static_cast<std::uint8_t>(~static_cast<std::uint8_t>(a)));
}
template <class E>
requires kIsFlagSet<E>
constexpr E& operator|=(E& a, E b) noexcept {
  return a = a | b;
}
template <class E>
requires kIsFlagSet<E>
constexpr E& operator&=(E& a, E b) noexcept {
  return a = a & b;
}
template <class E>
requires kIsFlagSet<E>
constexpr bool any_set(E a) noexcept {
  return a != E::kNone;
}

// Rows of nodes in a chunk of the array passes: per-chunk partial sums are
// added in chunk order, so that results do not depend on the thread count.
inline constexpr std::int32_t kRowsPerChunk = 64;

struct SchemeWork2D {
  // Lists the work was made for.
  std::int32_t nodes = 0;
  std::int32_t borders = 0;
  std::int32_t computed = 0;
  std::int32_t source_count = 0;
  std::int32_t dt_count = 0;
  std::int32_t trailing = 0;
  std::int32_t averaged = 0;

  // Per node row.
  std::vector<NodeFlags> node_flags;
  std::vector<std::int32_t> side_border;  // left, right, bottom, top border rows
  std::vector<double> area;
  // A cell's slopes in x and y, read together: one cache line a cell.
  struct alignas(64) CellSlopes {
    scheme2d::Slopes x;
    scheme2d::Slopes y;
  };
  // The slopes the node operations work out, one per node row, made on
  // their first use: the array passes keep theirs in the cell looks.
  std::vector<CellSlopes> object_slopes;
  CellSlopes& slopes_of_object(std::size_t r) {
    if (object_slopes.size() != static_cast<std::size_t>(nodes)) {
      object_slopes.assign(static_cast<std::size_t>(nodes), CellSlopes{});
    }
    return object_slopes[r];
  }
  std::vector<double> theta;
  // What the flux pass reads of a cell beside its unknowns: its slopes and
  // its own velocities of the stage (velocity_scale(h) q). Worked out in
  // the pass that reads them, into a small table of each thread's own,
  // slot r & (look_slots - 1) for node row r, tagged with the stage and the
  // row: a chunk works out its cells' looks, and those of the cells its
  // borders reach beyond it unless the slot holds them already, as it holds
  // the row below when the thread computed that row this stage. The table
  // spans the reach of nearly every face and two chunks, so that a thread
  // that takes its chunks in order works out each look about once.
  struct CellLook {
    scheme2d::Slopes x;
    scheme2d::Slopes y;
    double vx = 0.0;
    double vy = 0.0;
  };
  std::vector<CellLook> looks;           // look_slots per thread
  std::vector<std::uint64_t> look_tags;  // (stage serial << 32) | row
  std::uint32_t look_slots = 0;
  std::uint64_t stage_serial = 0;
  // The faces past the first of each side (a cut cell's sides in pieces):
  // node row r's are entries member_first[r] to member_first[r + 1] - 1,
  // each a border row and the side (0 to 3) it lies on, sides in order;
  // member_first is empty when no cell has any.
  std::vector<std::int32_t> member_first;
  std::vector<std::int32_t> member_border;
  std::vector<std::uint8_t> member_side;
  // Per border row, what the passes read of a border, side by side: a pass
  // that reaches a border loads one record rather than one line of each of
  // nine arrays.
  struct BorderRow {
    std::int32_t cell_a = -1;
    std::int32_t cell_b = -1;
    std::uint32_t length_at = 0;  // its open length: lengths[length_at]
    BorderRole role = BorderRole::kIdle;
    BorderFlags flags = BorderFlags::kNone;
    std::uint8_t orientation = 1;

    // The distance between its cells' centres, on a mesh of dx x dy cells.
    double distance(double dx, double dy) const noexcept {
      if (any_set(flags & BorderFlags::kNoSpacing)) return 1.0;
      return any_set(flags & BorderFlags::kSpacingDy) ? dy : dx;
    }

    // The chunk that computes it: that of its computed cell for a wall or a
    // ghost, of its later cell for a face (whose earlier cell's look its
    // thread mostly holds by then), else of whichever cell there is.
    std::int32_t chunk(std::int32_t nodes) const noexcept {
      const bool inner_b = role == BorderRole::kWallInnerB || role == BorderRole::kGhostInnerB;
      std::int32_t r = inner_b ? cell_b : cell_a;
      if (role == BorderRole::kFace) r = std::max(cell_a, cell_b);
      if (r < 0) r = cell_b;
      return r >= 0 && r < nodes ? r / kRowsPerChunk : 0;
    }
  };
  static_assert(sizeof(BorderRow) == 16, "four border rows to a cache line");
  std::vector<BorderRow> border_rows;
  // The borders' open lengths, each value once: a mesh of full cells has
  // two.
  std::vector<double> lengths;
  double length_of(const BorderRow& row) const noexcept { return lengths[row.length_at]; }
  BorderRow& border(std::int32_t b) noexcept { return border_rows[static_cast<std::size_t>(b)]; }
  const BorderRow& border(std::int32_t b) const noexcept {
    return border_rows[static_cast<std::size_t>(b)];
  }
  // Per chunk of kRowsPerChunk node rows.
  std::vector<double> partial;
  std::vector<double> chunk_speed;
  // Per chunk: the largest reach_speed of its cells in the stage.
  std::vector<double> chunk_reach_speed;
  // The largest reach_speed of the cells in the current stage, and over
  // the stages of the step so far: the speeds the Froude cap lets pass.
  double stage_reach = 0.0;
  double step_reach = 0.0;
  // The averaged faces' rows: limited after each stage, for their sums.
  std::vector<std::int32_t> averaged_faces;
  // The borders each chunk computes (a face's later cell, a wall's or a
  // ghost's inner cell), and the cells outside it that its cells' sides and
  // its borders reach.
  std::vector<std::int32_t> chunk_border_start;  // chunks + 1 entries
  std::vector<std::int32_t> chunk_borders;
  // Per chunk: how many rows its own and the cells of its faces span.
  std::vector<std::int32_t> chunk_span;
  std::vector<std::int32_t> chunk_reach_start;
  std::vector<std::int32_t> chunk_reach;
  // Chunk c's reached cells by the chunk they lie in (chunk_reach is
  // sorted): groups reach_group_start[c] to reach_group_start[c + 1] - 1,
  // each a chunk and its run [first, last) of chunk_reach. A group in a
  // chunk whose cells were all settled when the first pass last judged
  // them (chunk_all_settled) needs no look at its cells.
  struct ReachGroup {
    std::int32_t chunk = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
  };
  std::vector<std::int32_t> reach_group_start;
  std::vector<ReachGroup> reach_groups;
  std::vector<std::uint8_t> chunk_all_settled;
  // A still cell holds exactly +0 depth and discharges at every level and
  // no source, and has no ghost, averaged or multiple border. Where a chunk
  // and every cell it reaches are still, every term of the stage is a
  // function of the beds alone: arrays once computed so (ChunkFlags::kSettled)
  // need not be computed again while the beds are those of that time
  // (settled_bed, per node row: its bed when its chunk was last computed).
  std::vector<CellFlags> cell_state;
  std::vector<ChunkFlags> chunk_flags;  // at chunk_flag(c)
  std::vector<double> settled_bed;
  // Per chunk: 1 where the first pass of the stage worked out the
  // derivatives of its borders.
  std::vector<std::uint8_t> chunk_derived;
  // Per chunk: what its last computed stage cost, roughly (its cells, more
  // for those with water), for dealing the chunks out to the threads.
  std::vector<std::int32_t> chunk_work;
  // The first chunk of each thread's run, and the end (threads + 1).
  std::vector<std::int32_t> thread_start;
  // A thread's run in one pass of a region, [next, end) in one word (next
  // in the low half): its thread takes from the front; a thread whose own
  // run is done takes the back half of another's as its run. Each on a
  // cache line of its own. Pass p of thread t is cursors[p * threads + t].
  struct alignas(64) ChunkCursor {
    std::atomic<std::uint64_t> run{0};
    static constexpr std::uint64_t of(std::int32_t next, std::int32_t end) noexcept {
      return std::uint64_t{static_cast<std::uint32_t>(end)} << 32 |
             static_cast<std::uint32_t>(next);
    }
    static constexpr std::int32_t next_of(std::uint64_t r) noexcept {
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(r));
    }
    static constexpr std::int32_t end_of(std::uint64_t r) noexcept {
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(r >> 32));
    }
  };
  std::vector<ChunkCursor> cursors;
  // Test hook: false computes every chunk in every stage.
  bool skip_still_chunks = true;
  // What the settled arrays were computed with; other settings settle
  // nothing.
  std::int8_t settled_reconstruction = -1;
  std::int8_t settled_derivatives = -1;
  std::int8_t settled_keep = -1;  // what was kept: 1 derivatives, 2 right-hand sides
  // A cell rate per node row for the filling time (made on first use).
  std::vector<double> fill_rate;
  // The borders with a ghost state, a border's found by its row
  // (boundary_of). Their conditions are taken from the borders each stage.
  struct Boundary {
    std::int32_t border = -1;
    std::int32_t cell = -1;  // the inner cell's row
    bool inner_is_a = true;
    scheme2d::WeakCondition condition;
    BORDER_FV_2D* record = nullptr;
    TABULAR_VALUES* series = nullptr;  // the border's series, or null
    std::size_t entry = 0;             // the value it gives, from 1
    // The ghost speeds the time step last worked out, with what they were
    // worked out from: its search for a step asks for the same ones again.
    struct Speed {
      scheme2d::CellState inner;
      scheme2d::WeakCondition condition;
      double speed = -1.0;  // negative: none
    };
    Speed speeds[2];
    std::uint8_t next_speed = 0;
  };
  std::vector<Boundary> boundaries;  // in the order of their borders
  // The boundary of border row b, or null where it has no ghost state.
  const Boundary* boundary_of(std::int32_t b) const noexcept {
    const auto at =
        std::lower_bound(boundaries.begin(), boundaries.end(), b,
                         [](const Boundary& g, std::int32_t k) noexcept { return g.border < k; });
    return at != boundaries.end() && at->border == b ? &*at : nullptr;
  }

  std::int32_t chunks() const noexcept { return (nodes + kRowsPerChunk - 1) / kRowsPerChunk; }
  // A chunk's flags, each on a cache line of its own: neighbouring chunks
  // go to different threads.
  static constexpr std::size_t kChunkFlagStride = 64;
  ChunkFlags& chunk_flag(std::int32_t c) noexcept {
    return chunk_flags[static_cast<std::size_t>(c) * kChunkFlagStride];
  }
  std::int32_t chunk_begin(std::int32_t c) const noexcept { return c * kRowsPerChunk; }
  std::int32_t chunk_end(std::int32_t c) const noexcept {
    return std::min(nodes, (c + 1) * kRowsPerChunk);
  }
};

}  // namespace vorozo

namespace vorozo {

// ---- Borders with a ghost state (boundary_step_2d_fv.cpp) ---------------------
// w.boundaries, and each border row's boundary, from the roles of w.
void collect_boundaries_2d_fv(const MODEL_2D_FV& model, SchemeWork2D& w);
// Each boundary's condition for a stage: a border's series gives its
// kind's value at current_time in stage 1, at current_time + dt later
// (written into its bc_values too); then the values from bc_values.
void refresh_boundaries_2d_fv(MODEL_2D_FV& model, SchemeWork2D& w, std::int32_t stage);
// The boundary of a border, or null when it has no ghost state.
const SchemeWork2D::Boundary* boundary_of_border_2d_fv(const MODEL_2D_FV& model,
                                                       const SchemeWork2D& w,
                                                       const BORDER_FV_2D& border);
// The ghost of a boundary's inner cell at the current level, its bed
// continued from the neighbour across the cell (its own bed without one),
// so that a boundary cell keeps its slope and its share of the bed's pull.
scheme2d::CellState ghost_cell_2d_fv(const MODEL_2D_FV& model, const SchemeWork2D& w,
                                     const SchemeWork2D::Boundary& b);
// The volume rate (m3/s) into the domain through the boundaries' limited
// fluxes of the latest stage; outflow counts negative.
double boundary_inflow_2d_fv(const MODEL_2D_FV& model, const SchemeWork2D& w);
// The largest speed of the ghost states over [t, t + span]: of depths and
// levels at the largest value their series reach there, of discharges at
// both extremes of theirs; and of a dry cell a discharge feeds, at the
// depth it holds at the end of the span.
double boundary_speed_2d_fv(MODEL_2D_FV& model, SchemeWork2D& w, double span);
// Each inflow border's largest discharge into the domain over [t, t + c],
// times its length over its cell's area, added to w.fill_rate; whether
// any was.
bool add_inflow_fill_rates_2d_fv(MODEL_2D_FV& model, SchemeWork2D& w, double c);

}  // namespace vorozo
