// The set-up along a list of points, and the boundary borders at the free
// ends of a skeleton tree.
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_system.hpp"
#include "network1d/mesh_1d_fv.hpp"

namespace vorozo {

namespace {

// Tree `tree` of the skeleton, or ArgumentError naming the operation.
const TREE_VECTORS& boundary_tree(const TREE_ZONES& skeleton, std::int32_t tree,
                                  const char* operation) {
  if (tree < 1 || tree > skeleton.nb_trees()) {
    throw ArgumentError(std::string(operation) + ": tree " + std::to_string(tree) +
                        " is outside the skeleton's " + std::to_string(skeleton.nb_trees()) +
                        " tree(s)");
  }
  return skeleton.tree(tree);
}

}  // namespace

void MESH_1D_FV::init_mesh_from_points_1d_fv(std::span<const VERTEX> points, std::int32_t parts,
                                             std::int32_t option) {
  // Refused before the skeleton is replaced: it would no longer match the
  // cells made from the first one.
  if (meshed_) {
    throw ArgumentError("init_mesh_from_points_1d_fv: the mesh is made already; it is made once");
  }
  std::string directory = output_directory;
  make_directory(directory, true);
  open_log_file_mesh();
  impose_model_parameters();
  read_parameters_1d_fv();
  // The line is measured through copies: the caller's points stay its own.
  std::vector<std::shared_ptr<VERTEX>> line;
  line.reserve(points.size());
  for (const VERTEX& p : points) {
    auto copy = std::make_shared<VERTEX>(p);
    copy->id = 0;
    copy->use_count = 0;
    line.push_back(std::move(copy));
  }
  skeleton.line_from_vertices_tree_zones(line, parts, option != 0);
  init_lists_mesh_1d_fv();
  mesher_1d_fv();
}

BORDER_FV_1D* MESH_1D_FV::border_at_key_1d_fv(std::int32_t key) const {
  const SEGMENT_PTR* s = skeleton.end_segment_of_key_tree_zones(key);
  const std::int32_t cell = s != nullptr ? s->alt_index : 0;
  if (cell < 1 || cell > std::ssize(nodes) ||
      nodes[static_cast<std::size_t>(cell - 1)] == nullptr) {
    throw ArgumentError("border_at_key_1d_fv: the end of key " + std::to_string(key) +
                        " has no cell; the mesher has not run on this skeleton");
  }
  const NODE_1D_FV& node = *nodes[static_cast<std::size_t>(cell - 1)];
  BORDER_FV_1D* border = key > 0 ? node.upstream_border : node.downstream_border;
  if (border == nullptr) {
    throw ArgumentError("border_at_key_1d_fv: cell " + std::to_string(cell) +
                        " at the end of key " + std::to_string(key) + " has no border there");
  }
  return border;
}

void MESH_1D_FV::set_downstream_bc_border_1d_fv(std::optional<std::int32_t> tree) {
  const TREE_VECTORS& t =
      boundary_tree(skeleton, tree.value_or(1), "set_downstream_bc_border_1d_fv");
  downstream_bc_border = border_at_key_1d_fv(t.root_key);
}

void MESH_1D_FV::add_upstream_bc_borders_1d_fv(std::optional<std::int32_t> tree) {
  const TREE_VECTORS& t =
      boundary_tree(skeleton, tree.value_or(1), "add_upstream_bc_borders_1d_fv");
  // Every end resolved first: a bad key leaves the list as it was.
  std::vector<BORDER_FV_1D*> found;
  for (const std::int32_t key : t.leaves.values()) found.push_back(border_at_key_1d_fv(key));
  for (BORDER_FV_1D* border : found) upstream_bc_borders.add_border_to_list_1d_fv(border);
}

}  // namespace vorozo
