// Convergence monitors of the 1-D mesh: chosen cells (their water level)
// or borders (the discharge the averaged-border list integrated over the
// last step), each with a history keyed by time, written side by side
// (mesh/history_columns.hpp) to follow the approach to a steady state.
//
// A point is designated on the skeleton by zone, vector and segment (from
// 1) and resolved through the numbers the mesher wrote there: a segment's
// alt_index is its cell; for a border, the id of the segment's first
// vertex (segment s: the border at the start of cell s).
//
// Files: a count n, then n designations, each starting on a new line
// (zone, vector, segment; and a quantity code for cells), its numbers
// possibly running on over following lines; the rest of its last line is
// not read. A count below 1 gives an empty set.
//
// Each history is a span ring (STACK) starting with the entry (0, 0), its
// span the mesh's end_time when the set is made.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/stack.hpp"

namespace vorozo {

class BORDER_FV_1D;
class MESH_1D_FV;
class NODE_1D_FV;

// A designation of the skeleton: zone, vector, segment.
struct SkeletonPlace {
  std::int32_t zone = 0;
  std::int32_t vector = 0;
  std::int32_t segment = 0;
};

class CONVERGENCE_BORDERS_1D {
 public:
  std::int32_t number_of_points = 0;
  std::vector<BORDER_FV_1D*> points;  // not owned
  std::vector<STACK> histories;

  CONVERGENCE_BORDERS_1D() = default;
  CONVERGENCE_BORDERS_1D(const CONVERGENCE_BORDERS_1D&) = delete;
  CONVERGENCE_BORDERS_1D& operator=(const CONVERGENCE_BORDERS_1D&) = delete;
  virtual ~CONVERGENCE_BORDERS_1D() = default;

  // The set made anew from the file's designations on the mesh; each
  // border not yet in the mesh's averaged_borders joins it with averaging
  // kind 3. IoError when the file cannot be read; FileContentError naming
  // the file and record for a short or malformed file or a designation
  // outside the skeleton (the set is then unchanged).
  virtual void read_convergence_borders_1d(std::string_view file_name, MESH_1D_FV& mesh);
  // The same from designations; n <= 0 empties the set. ArgumentError
  // naming the designation (from 1) outside the skeleton or for arrays
  // shorter than n.
  virtual void init_convergence_borders_1d(std::int32_t n, std::span<const std::int32_t> zones,
                                           std::span<const std::int32_t> vectors,
                                           std::span<const std::int32_t> segments,
                                           MESH_1D_FV& mesh);
  // The histories; the set does not change.
  virtual void write_convergence_borders_1d(std::string_view file_name) const;
  // Every point's value onto its history with the key time.
  virtual void store_values_convergence_borders_1d(double time);
  // Point i (from 1): the third integral of the border's unknowns (its
  // discharge over the last step); 0 when its averaging kind keeps none.
  virtual double value_at_convergence_border_1d(std::int32_t i) const;
  // Frees the entries of every history; the points stay.
  virtual void delete_convergence_borders_1d();

 private:
  void make(std::span<const SkeletonPlace> places, MESH_1D_FV& mesh);
};

class CONVERGENCE_NODES_1D {
 public:
  std::int32_t number_of_points = 0;
  std::vector<NODE_1D_FV*> points;          // not owned
  std::vector<std::int8_t> quantity_codes;  // 1: the water level; other codes record 0
  std::vector<STACK> histories;

  CONVERGENCE_NODES_1D() = default;
  CONVERGENCE_NODES_1D(const CONVERGENCE_NODES_1D&) = delete;
  CONVERGENCE_NODES_1D& operator=(const CONVERGENCE_NODES_1D&) = delete;
  virtual ~CONVERGENCE_NODES_1D() = default;

  // As the border set's, with a quantity code per designation (its low
  // byte is kept: 257 reads as 1).
  virtual void read_convergence_nodes_1d(std::string_view file_name, MESH_1D_FV& mesh);
  virtual void init_convergence_nodes_1d(std::int32_t n, std::span<const std::int32_t> zones,
                                         std::span<const std::int32_t> vectors,
                                         std::span<const std::int32_t> segments,
                                         std::span<const std::int32_t> codes, MESH_1D_FV& mesh);
  virtual void write_convergence_nodes_1d(std::string_view file_name) const;
  virtual void store_values_convergence_nodes_1d(double time);
  // Point i (from 1): bed (start of unknown 1) + depth (section value 2)
  // for code 1, 0 for another code or a cell without them.
  virtual double value_at_convergence_node_1d(std::int32_t i) const;
  virtual void delete_convergence_nodes_1d();

 private:
  void make(std::span<const SkeletonPlace> places, std::span<const std::int8_t> codes,
            MESH_1D_FV& mesh);
};

// The designations of a convergence file: with codes (cells) four numbers
// each, else three. IoError / FileContentError as the readers above, but
// without looking at a skeleton.
struct ConvergenceDesignations {
  std::vector<SkeletonPlace> places;
  std::vector<std::int32_t> codes;  // cells only
};
ConvergenceDesignations read_convergence_file_1d(const std::string& path, bool with_codes);
// Writes designations so that they read back as they were.
void write_convergence_file_1d(const std::string& path, const ConvergenceDesignations& d,
                               bool with_codes);

}  // namespace vorozo
