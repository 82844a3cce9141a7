// The text file of monitored cells of the 2-D mesh: a point count, then x,
// y (in the mesh's frame) and a quantity code per point, numbers in free
// form. The reader parses the whole file before it touches the set, so a
// malformed file leaves the set as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorozo {

class CONVERGENCE_NODES_2D;
class MESH_2D_FV;

struct ConvergencePoint2D {
  double x = 0.0;
  double y = 0.0;
  std::int32_t code = 0;
};

// The points of the file, in file order; a count below 1 gives none.
// IoError when the file cannot be read, FileContentError naming the file
// and the record for a missing, short or unreadable record, or a count
// the file cannot hold.
std::vector<ConvergencePoint2D> read_convergence_points_2d(const std::string& path);
void write_convergence_points_2d(const std::string& path,
                                 const std::vector<ConvergencePoint2D>& points);

// Replaces the set's cells by the nodes under the file's points (file name
// trailing blanks ignored), each with a span history of the mesh's end time
// and the low byte of its code. A point on no node is skipped with a log
// line naming it, so nb_nodes counts the nodes found.
void read_convergence_nodes_2d(CONVERGENCE_NODES_2D& set, std::string_view file_name,
                               MESH_2D_FV& mesh);

}  // namespace vorozo
