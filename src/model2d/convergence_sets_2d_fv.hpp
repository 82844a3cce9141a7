// Building the monitored-cell sets of the 2-D mesh from their source: the
// vertices of a polyline (one cell under each vertex, in vertex order) or
// the polygons of a zone (the cells whose centres lie inside, row by row
// from the bottom, left to right).
//
// A zone's polygons are read through the row vectors of the grid cut,
// sorted by x: crossings pair left to right, so a polygon selects the same
// cells in either orientation. A vertex outside the grid or on a cell
// without a node, and a selected cell without a node, are skipped with one
// log line each: nb_nodes counts the nodes found.
//
// A local set takes one code and one tolerance per vertex of its polyline,
// or per polygon of its zone. Arrays of another size are reported on the
// console, followed by its question, and the set-up goes on; arrays shorter
// than that are refused (ArgumentError) before the set changes.
#pragma once

#include <cstdint>
#include <span>

namespace vorozo {

class CONVERGENCE_NODES_GLOBAL_2D;
class CONVERGENCE_NODES_LOCAL_2D;
class MESH_2D_FV;

// The set built from its source (source_vector, else source_zone; both
// set: the console says so and the cells stay as they are), then one span
// history per cell (the mesh's end time, any key step), the first test one
// interval on, converged false and the mesh's stop_tolerance -1.
void set_up_convergence_nodes_global_2d(CONVERGENCE_NODES_GLOBAL_2D& set, double interval,
                                        std::int32_t code, double tolerance, MESH_2D_FV& mesh);
void set_up_convergence_nodes_local_2d(CONVERGENCE_NODES_LOCAL_2D& set, double interval,
                                       std::span<const std::int32_t> codes,
                                       std::span<const double> tolerances, std::int32_t samples,
                                       MESH_2D_FV& mesh);

// The cells under the vertices of source_vector (nothing without one). The
// global set takes the code (its low byte) and tolerance, and its
// mean_change_history starts afresh; the local set entry k of codes and
// tolerances for vertex k, a mean history each, and samples as its
// check_period.
void nodes_from_vector_convergence_global_2d(CONVERGENCE_NODES_GLOBAL_2D& set, std::int32_t code,
                                             double tolerance, MESH_2D_FV& mesh);
void nodes_from_vector_convergence_local_2d(CONVERGENCE_NODES_LOCAL_2D& set,
                                            std::span<const std::int32_t> codes,
                                            std::span<const double> tolerances,
                                            std::int32_t samples, MESH_2D_FV& mesh);

// The cells inside the polygons of source_zone (nothing without one), each
// polygon's in turn; a cell inside two is entered twice. A local set's
// cells take entry v of codes and tolerances, v the polygon that selected
// them.
void nodes_from_zone_convergence_global_2d(CONVERGENCE_NODES_GLOBAL_2D& set, std::int32_t code,
                                           double tolerance, MESH_2D_FV& mesh);
void nodes_from_zone_convergence_local_2d(CONVERGENCE_NODES_LOCAL_2D& set,
                                          std::span<const std::int32_t> codes,
                                          std::span<const double> tolerances, std::int32_t samples,
                                          MESH_2D_FV& mesh);

}  // namespace vorozo
