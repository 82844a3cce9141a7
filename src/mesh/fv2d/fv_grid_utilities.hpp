// Free utilities of the grid module on the 2-D finite-volume mesh: node
// values sampled along a polyline, the removal of one node, and the call of
// one of the mesh's two late operations by a numeric code.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace vorozo {

class MESH_2D_FV;
class VECTOR;
class VECTOR_WITH_VALUES;

// The polyline traced on the mesh's cell edges, each vertex with one group
// of n + 2 doubles: the current values (the third level) of the node's
// unknowns numbered in list, then the centre x and y of the vertex's cell;
// all n + 2 are 0 where the cell has no node. ArgumentError for a list
// entry naming no unknown of a node.
std::unique_ptr<VECTOR_WITH_VALUES> values_along_vector_mesh_2d_fv(
    MESH_2D_FV& mesh, const VECTOR& polyline, std::span<const std::int32_t> list);

// Takes node k (1 to the node count) out of the table: the nodes after it
// move down one place, its cell's number becomes 0 and every larger number
// of the cell-to-node table's first block drops by one. The node is kept,
// owned by the mesh (removed_nodes), for its borders still refer to it.
// ArgumentError for k outside the table.
void remove_node_mesh_2d_fv(MESH_2D_FV& mesh, std::int32_t k);

// Code 1 and 2: the mesh's first and second late operation; others nothing.
void call_operation_by_code(MESH_2D_FV& mesh, std::int32_t code);

}  // namespace vorozo
