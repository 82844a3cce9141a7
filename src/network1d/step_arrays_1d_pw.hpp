// The plain step of the pure-water network as passes over the mesh's value
// arrays (step_arrays_1d_pw.cpp); the cell and border operations stay the
// oracle they are compared with (NETWORK_1D_FV_PW::object_sweeps).
//
// Contract of the layout. It is laid from the computed lists when they
// differ from those it was laid from (same members, same order, same mesh),
// and holds:
// - the listed borders split once: those whose states are their own
//   (states_of_its_own), in list order, and the others, in list order;
// - for each border of the first kind, the rows of the mesh's arrays its
//   states and fluxes read and write (its unknowns, value records, fluxes
//   and convective area), whether a pass may serve it (both cells, three
//   unknowns, four records, five fluxes) and whether its fluxes may follow
//   its states at once (no junction reads or writes it);
// - for each listed cell, its rows (unknowns, right-hand sides, sources,
//   roughness, section links, its borders' fluxes) and whether a pass may
//   serve it: a pure-water cell of its own class, of rectangular section,
//   with three unknowns, two right-hand sides, three sources, a roughness,
//   four section values and two borders of five fluxes, of this mesh.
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

#include <cstdint>
#include <span>
#include <vector>

#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {

class BORDER_FV_1D;
class NODE_1D_FV;
class NETWORK_1D_FV_PW;

struct CellRows1D;

struct BorderRows1D {
  BORDER_FV_1D* border = nullptr;  // its width and direction, and the operations
  UNKNOWNS_BORDER* unknowns = nullptr;
  UNKNOWNS_BORDER* records = nullptr;
  double* fluxes = nullptr;
  double* convective_area = nullptr;
  // Its cells' widths: for a border of the sweep (by_rows) through their
  // rows, which know them, else through the cells' records. One or the
  // other, so that a row is no wider than a pass reads.
  union {
    const double* upstream_width = nullptr;
    const CellRows1D* upstream_row;
  };
  union {
    const double* downstream_width = nullptr;
    const CellRows1D* downstream_row;
  };
  bool served = false;
  bool fluxes_follow = false;
  bool by_rows = false;
  // What the passes last wrote to the border's width and direction (bit 1
  // and bit 2 of known say which are known): a value written again is left
  // alone, so the border's record is not read for it. Only the passes and
  // the border's own operations write these two fields of an own-state
  // border; the operations, when a pass hands a border to them, forget it.
  mutable std::uint8_t known = 0;
  mutable std::uint8_t known_direction = 0;
  mutable double known_width = 0.0;
};

struct CellRows1D {
  NODE_1D_FV* cell = nullptr;  // its length and width, and the operations
  UNKNOWNS_NODE* unknowns = nullptr;
  double* rhs = nullptr;
  double* source = nullptr;
  const double* roughness = nullptr;
  double* const* section = nullptr;
  const double* upstream_fluxes = nullptr;
  const double* downstream_fluxes = nullptr;
  bool served = false;
  bool own_sections = false;  // its section links designate reals of its own
  // The cell's length and width as its record held them, read once a step:
  // valid while known_in is the layout's generation, which each step
  // starts afresh. Within a step only the passes write a served cell's
  // width, and nothing its length; a cell handed to the operations
  // forgets them.
  mutable std::uint32_t known_in = 0;
  mutable double known_length = 0.0;
  mutable double known_width = 0.0;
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
  // Cell k of the list.
  const std::vector<CellRows1D>& cell_rows() const noexcept { return cell_rows_; }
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
  std::vector<std::uint32_t> sweep_begin_;
  std::vector<std::uint32_t> swept_;
  std::vector<std::uint8_t> is_swept_;
  std::vector<std::uint32_t> unswept_;
  std::int64_t laid_ = 0;
  std::uint32_t generation_ = 1;
};

}  // namespace vorozo
