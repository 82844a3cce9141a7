// Profiles of a finite-difference grid along polylines: for every vertex
// its coordinates, its distance along its polyline and chosen node values
// there.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vorozo {

class MESH_2D_FD;
class VECTOR;

// A table of doubles, rows x cols, entries from (1, 1), row by row.
struct ProfileTable {
  std::int32_t rows = 0;
  std::int32_t cols = 0;
  std::vector<double> values;
  double operator()(std::int32_t r, std::int32_t c) const {
    return values[static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(cols) +
                  static_cast<std::size_t>(c - 1)];
  }
};

class PROFILES_2D_FD {
 public:
  // Column 1 of the reference table: one value per polyline, 0 for the
  // polylines beyond the values given. The grid is not owned and must
  // outlive the set.
  PROFILES_2D_FD(const MESH_2D_FD& grid, std::vector<std::shared_ptr<VECTOR>> polylines,
                 std::vector<double> reference = {});

  std::vector<double> reference_table;
  std::int32_t nb_vertices = 0;  // of the polylines at the last call
  std::vector<std::shared_ptr<VECTOR>> polylines;
  const MESH_2D_FD* grid;
  std::int32_t nb_codes = 0;
  // x, y, curvilinear position, then one column per code; empty before the
  // first call.
  ProfileTable samples;

  // One row per vertex in polyline and chain order. On a cell centre
  // (within tolerance in x and y) the node's own values; on the line
  // through the centres in y, linear in y between the cell's node and its
  // neighbour on the vertex's side; elsewhere linear in x between the
  // cell's node and its west neighbour (cell centre beyond the polyline's
  // reference value) or east neighbour. A vertex whose cell or neighbour has
  // no node, or whose two nodes share the interpolated coordinate, adds no
  // row. Codes index real_values from 1: ArgumentError for a node holding
  // fewer, the old table then kept.
  void sample_grid_along_polylines(std::span<const std::int8_t> codes, double tolerance = 0.0);
};

}  // namespace vorozo
