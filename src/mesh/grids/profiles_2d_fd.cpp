/*
 * Samples node values of a finite-difference grid along a set of polylines, building one table row
 * for each vertex that can be sampled. A vertex is located in its cell, then takes the value of
 * that cell's node or a linear blend with one neighbouring node, chosen from the vertex's position
 * or the polyline's reference value. Polylines are shared and have their positions refreshed while
 * sampling; the grid is held by plain pointer. Rows gather in a local table that replaces the
 * stored one at the end.
 */
#include "mesh/grids/profiles_2d_fd.hpp"

#include <cmath>
#include <cstdint>
#include <utility>

#include "core/grid.hpp"
#include "geometry/vector.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"

namespace vorozo {

PROFILES_2D_FD::PROFILES_2D_FD(const MESH_2D_FD& grid_,
                               std::vector<std::shared_ptr<VECTOR>> polylines_,
                               std::vector<double> reference)
    : reference_table(std::move(reference)), polylines(std::move(polylines_)), grid(&grid_) {
  // Cuts or pads the table to one value per polyline, because the sampling loop reads
  // reference_table[n] with the polyline's own index.
  reference_table.resize(polylines.size(), 0.0);
}

void PROFILES_2D_FD::sample_grid_along_polylines(std::span<const std::int8_t> codes,
                                                 double tolerance) {
  static constexpr const char* op = "sample_grid_along_polylines";
  const MESH_2D_FD& g = *grid;
  const auto m = static_cast<std::int32_t>(codes.size());
  // Sized from the chains as they are now, so no row can run past the table.
  std::int64_t vertices = 0;
  for (const auto& polyline : polylines) vertices += polyline ? polyline->nb_vertices() : 0;
  nb_vertices = static_cast<std::int32_t>(vertices);

  ProfileTable table;
  table.cols = m + 3;
  table.values.reserve(static_cast<std::size_t>(vertices) * static_cast<std::size_t>(table.cols));
  // A cell outside the grid and a node number outside 1 to nodes.size() both give null, which the
  // loop below takes as a vertex to skip.
  const auto node_of_cell = [&g](std::int32_t i, std::int32_t j) -> NODE_2D_FD* {
    if (i < 1 || j < 1 || i > g.nx || j > g.ny) return nullptr;
    const std::int32_t k = g.node_at_ij(i, j);
    return k >= 1 && k <= static_cast<std::int32_t>(g.nodes.size()) ? g.node(k) : nullptr;
  };
  // Row: x, y, s, then a + (b - a) t for every code (t = 0 for a alone).
  const auto add_row = [&](const VERTEX& p, double s, NODE_2D_FD& a, NODE_2D_FD* b, double t) {
    table.values.insert(table.values.end(), {p.x, p.y, s});
    for (const std::int8_t code : codes) {
      const double va = a.checked_value(code, op);
      table.values.push_back(b == nullptr ? va : va + (b->checked_value(code, op) - va) * t);
    }
    ++table.rows;
  };

  for (std::size_t n = 0; n < polylines.size(); ++n) {
    VECTOR* polyline = polylines[n].get();
    if (polyline == nullptr) continue;
    polyline->update_positions_vector();
    SEGMENT_PTR* seg = polyline->first();
    for (std::int32_t v = 1; v <= polyline->nb_vertices() && seg != nullptr; ++v, seg = seg->next) {
      const VERTEX& p = *seg->vertex;
      const std::int32_t i = cell_index(p.x, g.origin.x, g.dx);
      const std::int32_t j = cell_index(p.y, g.origin.y, g.dy);
      const double xc = cell_centre(i, g.origin.x, g.dx);
      const double yc = cell_centre(j, g.origin.y, g.dy);
      NODE_2D_FD* a = node_of_cell(i, j);
      if (a == nullptr) continue;
      const bool on_x = std::abs(p.x - xc) <= tolerance;
      if (on_x && std::abs(p.y - yc) <= tolerance) {
        add_row(p, seg->position, *a, nullptr, 0.0);
        continue;
      }
      NODE_2D_FD* b = nullptr;
      double t = 0.0;
      if (on_x) {
        b = a->neighbour(p.y < yc ? NODE_2D_FD::kSouth : NODE_2D_FD::kNorth);
        if (b == nullptr || b->position.y == a->position.y) continue;
        // Signed differences serve both sides: with the cell's node at y = 20, the south node at
        // 10 and the vertex at 17, t = -3 / -10 = 0.3.
        t = (p.y - a->position.y) / (b->position.y - a->position.y);
      } else {
        b = a->neighbour(xc > reference_table[n] ? NODE_2D_FD::kWest : NODE_2D_FD::kEast);
        if (b == nullptr || b->position.x == a->position.x) continue;
        t = (p.x - a->position.x) / (b->position.x - a->position.x);
      }
      add_row(p, seg->position, *a, b, t);
    }
  }
  // Set together once all rows exist: an ArgumentError from checked_value leaves before this
  // point, so nb_codes and samples still belong to the same earlier call.
  nb_codes = m;
  samples = std::move(table);
}

}  // namespace vorozo
