// The stored cells of a 2-D finite-volume result step in the
// compressed-column layout of the results files: one column per grid row j
// (the cells of that row in the order of the list they came from, not
// sorted by i), the row indices i, the column starts, and one value per
// cell of the quantity a field code picks.
//
// The structure is rebuilt at every step (which cells are wet changes from
// one step to the next); the column lists and arrays keep their storage,
// so a rebuild of the same size allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/node_lists.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {

class CSC_LIST_2D_FV {
 public:
  // Field codes of fill_csc_list_2d_fv: the quantity at the start level.
  static constexpr std::int32_t kDepth = 1;             // unknown 2; with relation_flag the
                                                        // value of value_references[0]
  static constexpr std::int32_t kDischargeX = 2;        // unknown 3
  static constexpr std::int32_t kDischargeY = 3;        // unknown 4
  static constexpr std::int32_t kBed = 4;               // unknown 1
  static constexpr std::int32_t kRatio = 5;             // unknown 5 / unknown 2, unguarded
  static constexpr std::int32_t kFifth = 7;             // unknown 5
  static constexpr std::int32_t kConcentration = 8;     // unknown 5 / unknown 2; 0 where h <= 0
  static constexpr std::int32_t kDissipation = 9;       // unknown 6
  static constexpr std::int32_t kTurbulentEnergy = 10;  // unknown 5

  std::vector<DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT> columns;  // list j is columns[j - 1]
  std::vector<std::int32_t> row_indices;                           // i of each stored cell
  std::vector<std::int32_t> column_starts;                         // n + 1 entries from 1
  std::vector<double> values;                                      // one per stored cell

  virtual ~CSC_LIST_2D_FV() = default;

  // max(n, 0) empty column lists of growth step 100. ArgumentError when
  // the object holds its columns already.
  virtual void init_csc_list_2d_fv(std::int32_t n);
  // The cells of list that are wet and not excluded (excluded != 1), each
  // into the column of its j in list order; then row_indices and
  // column_starts (n + 1 entries), and values sized to match. The columns
  // are made as init_csc_list_2d_fv makes them when the object has none,
  // otherwise emptied with their storage kept. Returns the number of
  // stored cells. ArgumentError for n above the columns held, and for a
  // stored cell whose j lies outside 1 to n (the columns are then left
  // empty, the arrays as they were).
  std::int32_t build_csc_structure_2d_fv(const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list,
                                         std::int32_t n);
  // values from the cells the last build stored, for a field code (see
  // above); any other code (6 among them) leaves values as they are. The
  // cells' unknowns are read where the build found them: build again once
  // they are made anew. ArgumentError, before any value changes, when a
  // cell lacks an unknown the code reads, or, for code 1 with
  // relation_flag, its first value reference.
  virtual void fill_csc_list_2d_fv(std::int32_t code);
  // The number of stored cells.
  std::int32_t stored_count() const noexcept { return static_cast<std::int32_t>(values.size()); }

 private:
  // The stored cells' unknowns in value order: one look-up per cell and
  // step, then each field is a flat pass. The cells themselves, which only
  // a refusal and depths read through references need, are the columns'
  // in order (stored_nodes).
  std::vector<const UNKNOWNS_NODE*> stored_unknowns_;
  std::size_t built_columns_ = 0;
  std::vector<const NODE_2D_FV*> stored_nodes() const;
  std::size_t fewest_unknowns_ = 0;
  // Some stored cell belongs to a mesh with relation_flag.
  bool related_depths_ = false;
};

}  // namespace vorozo
