// The block description of a multiblock model (".bloc"): the global contour
// of the domain, one rectangular grid per block cut out by its own contour,
// and the masks that say which block owns which cell.
//
// The reader refuses what has no sound geometry: no block, a cell size that
// is not positive and finite, a vertex or bound that is not finite. Counts of blocks and vertices
// are checked against what the rest of the file can hold before anything is allocated.
//
// Contours are rings (vector.hpp): a contour of n vertices holds n nodes,
// its last segment leading back to the first vertex; a first vertex
// repeated at the end gives a closing segment of zero length.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/grid_header.hpp"
#include "geometry/vector.hpp"

namespace vorozo {

namespace ftn {
class ListReader;
}

class BLOC_FILE;

// The message of a pair of blocks finer along one axis and coarser along the
// other; no mask follows from it.
inline constexpr std::string_view kMixedResolutionMessage =
    "Maillage étonnant !! Veuillez vérifier et débugger le cas échéant !!";

class BLOC_EXTENT {
 public:
  BLOC_FILE* parent = nullptr;  // not owned
  double xmin = 0.0;
  double xmax = 0.0;
  double ymin = 0.0;
  double ymax = 0.0;
  double cell_dx = 0.0;
  double cell_dy = 0.0;
  VECTOR contour;

  // One block section: vertex count, vertices, the x bounds line, the y
  // bounds line. FileContentError (file, line) for a short or malformed
  // section or a vertex count the file cannot hold.
  void read_bloc_extent(ftn::ListReader& file);
  // The block's grid, its origin counted from the parent's global origin.
  // ArgumentError without a parent.
  HEADER_QUOR_ARRAY header_of_bloc_extent() const;
  // The bounds become the contour's box snapped to the parent's snap steps,
  // widened by two cells and the margins. ArgumentError without a parent,
  // with a zero snap step or with an empty contour.
  void compute_bloc_extent();
};

class BLOC_FILE {
 public:
  std::int32_t block_count = 0;
  std::int32_t aux_value = 0;  // kept; nothing uses it
  bool contour_flags = false;  // the global contour's lines carry a third value
  double snap_dx = 0.0;
  double snap_dy = 0.0;
  double margin_x = 0.0;
  double margin_y = 0.0;
  VECTOR contour;
  QUOR_REAL_MB_2D block_masks;
  QUOR_REAL_2D global_mask;
  std::vector<std::unique_ptr<BLOC_EXTENT>> extents;  // block n at [n - 1]
  std::string file_name;                              // the file read, for messages

  BLOC_FILE() = default;
  BLOC_FILE(const BLOC_FILE&) = delete;
  BLOC_FILE& operator=(const BLOC_FILE&) = delete;

  // Block n, 1-based; ArgumentError outside 1..extents.size().
  BLOC_EXTENT& extent(std::int32_t n);
  const BLOC_EXTENT& extent(std::int32_t n) const;

  // read_bloc_file, then create_block_arrays_bloc_file.
  void load_bloc_file(std::string_view name);
  // Reads the file named name (extension included; trailing blanks
  // removed). IoError when it cannot be read; FileContentError (file, line)
  // for a short or malformed line, no block, a count the file cannot hold,
  // or a cell size that is not positive and finite.
  void read_bloc_file(std::string_view name);
  // global_mask on the global grid, block_masks with one block per extent.
  // FileContentError naming the file for a grid without a cell along an
  // axis (bounds in the wrong order or narrower than a cell).
  void create_block_arrays_bloc_file();
  // The grid enclosing every block, on the smallest cell sizes. ArgumentError
  // without blocks.
  HEADER_QUOR_ARRAY global_extent_bloc_file() const;
  // Masks from the contours, overlaps resolved (mesh_blocks_bloc_file), then
  // values: 1 in global_mask's set cells, n in block n's, 0 elsewhere.
  void fill_block_masks_bloc_file();
  // Later blocks win over earlier ones, a change of resolution following
  // the coarser cells' edges, then every block is cut back to the global
  // contour. A counterpart cell outside the other block's grid is skipped.
  // A pair finer along one axis and coarser along the other writes
  // kMixedResolutionMessage to the console and is FileContentError naming
  // the file and the two blocks, the masks left as they were up to there.
  void mesh_blocks_bloc_file();
  // global_mask to name + "_napgen.bin", block_masks to name +
  // "_napbloc.bin" (trailing blanks of name removed), each as an array file.
  void write_masks_bloc_file(std::string_view name);
};

}  // namespace vorozo
