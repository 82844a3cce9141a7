/*
 * Reads and writes the text file of monitored points, and turns its points into the nodes a
 * convergence set watches. The file is parsed into plain points first; each point is then looked
 * up in the mesh, and those that hit a node are appended to the set with a new history and a
 * quantity code. The set's nodes, histories and quantities are parallel arrays, so an index means
 * the same cell in all three.
 */
#include "model2d/convergence_nodes_file_2d_fv.hpp"

#include <string>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/internal_helpers.hpp"
#include "core/number_text.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"
#include "mesh/fv2d/convergence_nodes_2d.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"

namespace vorozo {

namespace {

using detail::record_error;

}  // namespace

std::vector<ConvergencePoint2D> read_convergence_points_2d(const std::string& path) {
  ftn::ListReader file = ftn::ListReader::from_file(path);
  std::int32_t n = 0;
  try {
    if (!file.read(n)) {
      throw FileContentError(path, file.line_number(), "the file ends before its point count");
    }
  } catch (const FileContentError& e) {
    throw record_error(path, 1, e);
  }
  std::vector<ConvergencePoint2D> points;
  if (n < 1) return points;
  // A point takes at least three one-character numbers and their separators.
  if (n > static_cast<std::int64_t>(file.characters_left() / 6) + 1) {
    throw FileContentError(
        path, file.line_number(),
        "record 1: announces " + std::to_string(n) + " points, more than the file holds");
  }
  // Reached only once the count has passed the size test, so the allocation is bounded by the
  // file's length: with 18 characters left, at most 18 / 6 + 1 = 4 points. The added 1 allows for
  // a last point without a trailing separator.
  points.resize(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    ConvergencePoint2D& p = points[static_cast<std::size_t>(i)];
    // Kept outside the try so that the early-end error below, which already names its record, is
    // not wrapped a second time by record_error.
    bool read = false;
    try {
      read = file.read(p.x, p.y, p.code);
    } catch (const FileContentError& e) {
      // The count is record 1 and i starts at 0, so the third point (i = 2) is record 4.
      throw record_error(path, std::int64_t{i} + 2, e);
    }
    if (!read) {
      throw FileContentError(path, file.line_number(),
                             "record " + std::to_string(i + 2) + ": the file ends before point " +
                                 std::to_string(i + 1) + " of " + std::to_string(n));
    }
  }
  return points;
}

void write_convergence_points_2d(const std::string& path,
                                 const std::vector<ConvergencePoint2D>& points) {
  std::string text = std::to_string(points.size()) + "\n";
  for (const ConvergencePoint2D& p : points) {
    text += shortest_text(p.x) + " " + shortest_text(p.y) + " " + std::to_string(p.code) + "\n";
  }
  write_text_file(path, text);
}

void read_convergence_nodes_2d(CONVERGENCE_NODES_2D& set, std::string_view file_name,
                               MESH_2D_FV& mesh) {
  const std::string path(trim_trailing_blanks(file_name));
  const std::vector<ConvergencePoint2D> points = read_convergence_points_2d(path);
  // The old histories are released before the arrays are cleared, and both wait until parsing has
  // succeeded.
  set.delete_convergence_nodes_2d();
  set.nodes.clear();
  set.histories.clear();
  set.quantities.clear();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const ConvergencePoint2D& p = points[i];
    const std::int32_t k = mesh.node_numbers.node_at_xy_nodes_mb_2d(p.x, p.y);
    // The lookup gives a number counted from 1. A number below 1 or past the node list counts as
    // no node, as does a null entry in the list.
    NODE_2D_FV* node = k >= 1 && static_cast<std::size_t>(k) <= mesh.all_nodes.size()
                           ? mesh.all_nodes[static_cast<std::size_t>(k - 1)]
                           : nullptr;
    if (node == nullptr) {
      mesh.logs[0].write_to_file(path + ": convergence point " + std::to_string(i + 1) + " (" +
                                     shortest_text(p.x) + ", " + shortest_text(p.y) +
                                     ") lies on no node, skipped",
                                 std::nullopt, std::nullopt, 0, mesh.verbose);
      continue;
    }
    STACK ring;
    ring.init_stack(0.0, 0.0, -1);
    // The span covers the run up to end_time as it stands now; a later change of end_time does not
    // reach rings already made.
    ring.set_span(mesh.end_time);
    ring.set_step(0.0);
    // The three pushes go together to keep the arrays aligned. Two points on the same node give
    // two entries, each with its own history and code.
    set.nodes.push_back(node);
    set.histories.push_back(std::move(ring));
    // Keeps the low 8 bits as a signed byte: 300 becomes 44, 200 becomes -56 and -1 stays -1.
    set.quantities.push_back(static_cast<std::int8_t>(static_cast<std::uint8_t>(p.code & 0xFF)));
  }
  set.nb_nodes = static_cast<std::int32_t>(set.nodes.size());
}

}  // namespace vorozo
