// The plain step of the pure-water network as passes over the mesh's value
// arrays (step_arrays_1d_pw.cpp); the cell and border operations stay the
// oracle they are compared with (NETWORK_1D_FV_PW::object_sweeps).
//
// Contract of the layout. It is laid from the computed lists when they
// differ from those it was laid from (same members, same order, same mesh)
// or when the mesh's value arrays changed (made again, a row added, a
// record's values moved apart), and holds:
// - the listed borders split once: those whose states are their own
//   (states_of_its_own), in list order, and the others, in list order;
// - for each border of the first kind, the row of the mesh's arrays its
//   states and fluxes read and write (its unknowns, value records, fluxes
//   and convective area), whether a pass may serve it (both cells, three
//   unknowns, four records, five fluxes, all in the rows the arrays made
//   at once), whether its fluxes may follow its states at once (no
//   junction reads or writes it), and its cells' places in the list;
// - for each listed cell, its row (unknowns, right-hand sides, sources,
//   roughness, section links), its borders' rows (their fluxes) and
//   whether a pass may serve it: a pure-water cell of its own class, of
//   rectangular section, with three unknowns, two right-hand sides, three
//   sources, a roughness, four section values and two borders of five
//   fluxes, of this mesh, each in the rows the arrays made at once.
// The rows are indexes into the arrays, of the network's widths (a mesh of
// other widths has nothing served), not pointers: a pass reads 32 bytes of
// a cell's row and 24 of a border's.
// What the layout holds are the rows the operations would find: a pass
// computes, for each record it serves, the operations' arithmetic in their
// order on the same values, so the bytes are those of the operations. A
// record with a link the operation would refuse (an unlinked value, a width
// <= 0) is handed to the operation, which refuses it with its message.
//
// - the sweep's chunks of kSweepCells listed cells and, for each, its inner
//   borders: a served own-state border whose fluxes may follow, between
//   two consecutive served cells of the chunk (its two cells, which are the
//   only listed cells that read it).
//
// Passes of a stage, each item writing only its own record, so the result
// does not depend on the number of threads:
//   1 own states (parallel): each such border that is no chunk's inner
//     border, its flow direction and states, and its fluxes when they may
//     follow;
//   2 other states (one thread, list order): the operations;
//   3 junctions (one thread, junction order);
//   4 the other fluxes (parallel): the operations;
//   5 the sweep (parallel over chunks): a chunk's inner borders' states
//     and fluxes, which read only the chunk's cells as they stand, then
//     its cells' friction, then their right-hand sides, updates, section,
//     Froude cap and accumulation (two cells at once where both have
//     sections of their own);
// and at the end of the step one pass more: section, Froude cap and shift
// of the accumulated level, and on the values it leaves the tests of the
// finite check and of the leading cells staying wet, which the checks
// that follow the step at once take instead of a pass of their own. No pass reads what a later one
// of the same stage writes, nor writes what an earlier one read, but for the order the operations
// keep: states, junctions, fluxes, cells. A pass serves what the step's selectors and the mesh's
// friction law let it (border selector 3 or 4; cell update 1, friction 1 with Manning's law); what
// it does not serve goes through the operations in the same pass. Without the cells' selectors the
// stage runs passes 1 to 4 and then the cells (parallel), with every own-state border in pass 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {

class BORDER_FV_1D;
class NODE_1D_FV;
class NETWORK_1D_FV_PW;

// A listed own-state border as the passes read it: indexes into the
// mesh's arrays, not pointers, so that a row costs a pass few bytes. Its
// record is own_states()[i] for row i.
struct BorderRows1D {
  // Its row of the border arrays (unknowns, value records, fluxes) and of
  // the convective areas.
  std::uint32_t row = 0;
  // Its cells' places in the list (cell_rows()) when both are listed
  // (kCellsListed): their widths through their rows, else through the
  // border's record.
  std::uint32_t upstream = 0;
  std::uint32_t downstream = 0;
  std::uint8_t flags = 0;
  static constexpr std::uint8_t kServed = 1;
  static constexpr std::uint8_t kFluxesFollow = 2;
  static constexpr std::uint8_t kCellsListed = 4;
  bool served() const noexcept { return (flags & kServed) != 0; }
  bool fluxes_follow() const noexcept { return (flags & kFluxesFollow) != 0; }
  bool cells_listed() const noexcept { return (flags & kCellsListed) != 0; }
  // What the passes last wrote to the border's width and direction (bit 1
  // and bit 2 of known say which are known): a value written again is left
  // alone, so the border's record is not read for it. Only the passes and
  // the border's own operations write these two fields of an own-state
  // border; the operations, when a pass hands a border to them, forget it.
  mutable std::uint8_t known = 0;
  mutable std::uint8_t known_direction = 0;
  mutable double known_width = 0.0;
};
static_assert(sizeof(BorderRows1D) == 24);

// A listed cell as the passes read it: its row of the node arrays
// (unknowns, right-hand sides, sources, roughness) and of the section
// links, and its borders' rows of the border arrays (their fluxes). Its
// record is cells()[k] for row k; whether a pass serves it is
// cell_flags()[k].
struct CellRows1D {
  std::uint32_t row = 0;
  std::uint32_t upstream = 0;
  std::uint32_t downstream = 0;
  // The cell's length and width as its record held them, read once a step:
  // valid while known_in is the layout's generation, which each step
  // starts afresh. Within a step only the passes write a served cell's
  // width, and nothing its length; a cell handed to the operations
  // forgets them.
  mutable std::uint32_t known_in = 0;
  mutable double known_length = 0.0;
  mutable double known_width = 0.0;
};
static_assert(sizeof(CellRows1D) == 32);

// The mesh's arrays the rows index, as they stood when the layout was laid
// (rows made by their arrays' create, one after the other).
struct StepArrays1D {
  UNKNOWNS_NODE* unknowns = nullptr;
  double* rhs = nullptr;
  double* source = nullptr;
  const double* auxiliary = nullptr;
  double* const* section_links = nullptr;
  // The reals a cell of its own sections owns behind its links: only
  // asked for ahead, never read through.
  const double* section_reals = nullptr;
  UNKNOWNS_BORDER* border_unknowns = nullptr;
  UNKNOWNS_BORDER* records = nullptr;
  double* fluxes = nullptr;
  double* convective_area = nullptr;
  std::size_t unknown_width = 0;
  std::size_t rhs_width = 0;
  std::size_t source_width = 0;
  std::size_t auxiliary_width = 0;
  std::size_t link_width = 0;
  std::size_t border_unknown_width = 0;
  std::size_t record_width = 0;
  std::size_t flux_width = 0;
  std::uint64_t changes = 0;  // the sum of the arrays' changes() then

  // The widths the rows are indexed with: the network's own counts
  // (unknowns, right-hand sides, sources, auxiliary values, section links;
  // border unknowns, value records, fluxes). A mesh of other widths has no
  // record served by the passes.
  static constexpr std::size_t kUnknownWidth = 3;
  static constexpr std::size_t kRhsWidth = 3;
  static constexpr std::size_t kSourceWidth = 3;
  static constexpr std::size_t kAuxiliaryWidth = 2;
  static constexpr std::size_t kLinkWidth = 4;
  static constexpr std::size_t kBorderUnknownWidth = 3;
  static constexpr std::size_t kRecordWidth = 4;
  static constexpr std::size_t kFluxWidth = 5;
  bool network_widths() const noexcept {
    return unknown_width == kUnknownWidth && rhs_width == kRhsWidth &&
           source_width == kSourceWidth && auxiliary_width == kAuxiliaryWidth &&
           link_width == kLinkWidth && border_unknown_width == kBorderUnknownWidth &&
           record_width == kRecordWidth && flux_width == kFluxWidth;
  }

  UNKNOWNS_NODE* unknowns_of(const CellRows1D& c) const noexcept {
    return unknowns + c.row * kUnknownWidth;
  }
  double* rhs_of(const CellRows1D& c) const noexcept { return rhs + c.row * kRhsWidth; }
  double* source_of(const CellRows1D& c) const noexcept { return source + c.row * kSourceWidth; }
  const double* roughness_of(const CellRows1D& c) const noexcept {
    return auxiliary + c.row * kAuxiliaryWidth;
  }
  const double* own_reals_of(const CellRows1D& c) const noexcept {
    return section_reals + c.row * kLinkWidth;
  }
  double* const* section_of(const CellRows1D& c) const noexcept {
    return section_links + c.row * kLinkWidth;
  }
  const double* upstream_fluxes_of(const CellRows1D& c) const noexcept {
    return fluxes + c.upstream * kFluxWidth;
  }
  const double* downstream_fluxes_of(const CellRows1D& c) const noexcept {
    return fluxes + c.downstream * kFluxWidth;
  }
  UNKNOWNS_BORDER* unknowns_of(const BorderRows1D& b) const noexcept {
    return border_unknowns + b.row * kBorderUnknownWidth;
  }
  UNKNOWNS_BORDER* records_of(const BorderRows1D& b) const noexcept {
    return records + b.row * kRecordWidth;
  }
  double* fluxes_of(const BorderRows1D& b) const noexcept { return fluxes + b.row * kFluxWidth; }
  double* convective_area_of(const BorderRows1D& b) const noexcept {
    return convective_area + b.row;
  }
};

class StepLayout1D {
 public:
  // Laid again when the lists are not those it was laid from.
  void lay_if_changed(NETWORK_1D_FV_PW& net);
  // Whether it was laid from the network's lists as they are.
  bool current(const NETWORK_1D_FV_PW& net) const;
  // The own-state borders and the others, each in list order.
  const std::vector<BORDER_FV_1D*>& own_states() const noexcept { return own_; }
  const std::vector<BORDER_FV_1D*>& other_states() const noexcept { return others_; }
  const std::vector<BorderRows1D>& border_rows() const noexcept { return border_rows_; }
  // The listed borders whose fluxes do not follow their states, list order.
  const std::vector<BORDER_FV_1D*>& later_fluxes() const noexcept { return later_fluxes_; }
  // Cell k of the list: its row, its record, whether a pass may serve it
  // (kCellServed) and whether its section links designate reals of its own
  // (kOwnSections).
  const std::vector<CellRows1D>& cell_rows() const noexcept { return cell_rows_; }
  const std::vector<NODE_1D_FV*>& cells() const noexcept { return cells_; }
  static constexpr std::uint8_t kCellServed = 1;
  static constexpr std::uint8_t kOwnSections = 2;
  const std::vector<std::uint8_t>& cell_flags() const noexcept { return cell_flags_; }
  bool cell_served(std::size_t k) const noexcept { return (cell_flags_[k] & kCellServed) != 0; }
  const StepArrays1D& arrays() const noexcept { return arrays_; }
  // The sweep's chunks: chunk c covers the listed cells from c x kSweepCells;
  // its inner borders are border_rows()[i] for i in swept_borders() from
  // sweep_begin()[c] to sweep_begin()[c + 1], in list order.
  static constexpr std::size_t kSweepCells = 256;
  const std::vector<std::uint32_t>& sweep_begin() const noexcept { return sweep_begin_; }
  const std::vector<std::uint32_t>& swept_borders() const noexcept { return swept_; }
  // Whether border_rows()[i] is one of a chunk's inner borders, and the
  // rows that are not, ascending.
  bool swept(std::size_t i) const noexcept { return is_swept_[i] != 0; }
  const std::vector<std::uint32_t>& unswept_borders() const noexcept { return unswept_; }
  // The step's generation of what the cells' rows know; a new one for each
  // step (never 0).
  std::uint32_t generation() const noexcept { return generation_; }
  void next_generation() noexcept {
    if (++generation_ == 0) generation_ = 1;
  }
  // A listed cell's row forgets what it knew (the operations changed it).
  void forget_cell(const NODE_1D_FV* cell) const noexcept;
  // How many times the layout was laid (for tests).
  std::int64_t times_laid() const noexcept { return laid_; }

 private:
  void lay(NETWORK_1D_FV_PW& net);
  void lay_sweep(std::span<NODE_1D_FV* const> cells);

  const NETWORK_1D_FV_PW* owner_ = nullptr;
  std::vector<NODE_1D_FV*> cells_;      // the list laid from
  std::vector<BORDER_FV_1D*> borders_;  // the list laid from
  std::vector<BORDER_FV_1D*> junction_borders_;
  std::vector<BORDER_FV_1D*> own_;
  std::vector<BORDER_FV_1D*> others_;
  std::vector<BorderRows1D> border_rows_;
  std::vector<BORDER_FV_1D*> later_fluxes_;
  std::vector<CellRows1D> cell_rows_;
  std::vector<std::uint8_t> cell_flags_;
  StepArrays1D arrays_;
  std::vector<std::uint32_t> sweep_begin_;
  std::vector<std::uint32_t> swept_;
  std::vector<std::uint8_t> is_swept_;
  std::vector<std::uint32_t> unswept_;
  std::int64_t laid_ = 0;
  std::uint32_t generation_ = 1;
};

}  // namespace vorozo
