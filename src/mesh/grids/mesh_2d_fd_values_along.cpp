// Node values of a finite-difference grid sampled along a polyline.
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/grid.hpp"
#include "geometry/vector.hpp"
#include "geometry/vector_with_values.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"
#include "numerics/interpolation.hpp"

namespace vorozo {

// Each vertex k of the polyline gets group k of the result, with one value per entry of indices.
// The vertex is handled in one of three ways: read straight from a node at a cell centre,
// interpolated between two nodes along a grid axis, or interpolated between two boundary nodes
// around it.
std::unique_ptr<VECTOR_WITH_VALUES> MESH_2D_FD::values_along_vector_mesh_2d_fd(
    std::shared_ptr<VECTOR> polyline, std::span<const std::int32_t> indices, bool stop) const {
  static constexpr const char* op = "values_along_vector_mesh_2d_fd";
  auto result = std::make_unique<VECTOR_WITH_VALUES>();
  // The object returned here has not been through init_vector_with_values and holds no groups from
  // this method.
  if (stop) return result;
  result->init_vector_with_values(polyline, false);
  const std::size_t n = indices.size();
  std::vector<double> at_e(n);
  std::vector<double> at_f(n);
  // v carries the result of the current vertex. The branches below fill it, and the end of the
  // loop copies it into the group.
  std::vector<double> v(n);

  // The grid node of a cell whose mask byte passes, else none.
  const auto cell_node = [&](std::int32_t i, std::int32_t j, bool exactly_one) -> NODE_2D_FD* {
    // Tested before the mask is read, since callers pass i - 1 or j + 1 and may step off the grid.
    if (i < 1 || j < 1 || i > nx || j > ny) return nullptr;
    const std::int8_t byte = active_mask(i, j);
    if (exactly_one ? byte != 1 : byte <= 0) return nullptr;
    return node_of_cell(i, j);
  };
  const auto values_of = [&](NODE_2D_FD& p, std::vector<double>& out) {
    for (std::size_t m = 0; m < n; ++m) out[m] = p.checked_value(indices[m], op);
  };
  // Linear between e and f; zeros where either is missing or has no
  // values, and between coincident nodes.
  const auto interpolate = [&](NODE_2D_FD* e, NODE_2D_FD* f, const VERTEX& p) {
    std::fill(v.begin(), v.end(), 0.0);
    if (e == nullptr || f == nullptr || e->real_values().empty() || f->real_values().empty())
      return;
    if (e->position.x == f->position.x && e->position.y == f->position.y) return;
    values_of(*e, at_e);
    values_of(*f, at_f);
    v = interpolate_linear_on_segment(e->position.vertex(), f->position.vertex(), p, at_e, at_f);
  };

  SEGMENT_PTR* s = polyline->first();
  // Bounded by the vertex count as well as by the end of the list; k also serves as the one-based
  // group number.
  for (std::int32_t k = 1; k <= polyline->nb_vertices() && s != nullptr; ++k, s = s->next) {
    const VERTEX& p = *s->vertex;
    const std::int32_t i = cell_index(p.x, origin.x, dx);
    const std::int32_t j = cell_index(p.y, origin.y, dy);
    const double xc = cell_centre(i, origin.x, dx);
    const double yc = cell_centre(j, origin.y, dy);
    // The tolerance is absolute, in coordinate units. The centre's node is then read without a
    // look at the mask, unlike in cell_node.
    if (std::abs(xc - p.x) < 1e-8 && std::abs(yc - p.y) < 1e-8) {
      std::fill(v.begin(), v.end(), 0.0);
      NODE_2D_FD* centre = i >= 1 && j >= 1 && i <= nx && j <= ny ? node_of_cell(i, j) : nullptr;
      if (centre != nullptr && !centre->real_values().empty()) values_of(*centre, v);
    } else if (s->vector_id == 0 || s->vector_id == 1) {
      NODE_2D_FD* e = nullptr;
      NODE_2D_FD* f = nullptr;
      if (std::abs(xc - p.x) < 1e-8) {
        // Picks the two rows around the vertex: with j = 5, a vertex below the centre gives rows 4
        // and 5, one above it rows 5 and 6.
        const std::int32_t lower = p.y < yc ? j - 1 : j;
        e = cell_node(i, lower, false);
        f = cell_node(i, lower + 1, false);
        // When one cell fails the mask, the link of the node that was found stands in for it,
        // which can lead to a boundary node. If that link is null too, interpolate leaves zeros.
        if (e == nullptr && f != nullptr) e = f->neighbour(NODE_2D_FD::kSouth);
        if (f == nullptr && e != nullptr) f = e->neighbour(NODE_2D_FD::kNorth);
      } else {
        const std::int32_t left = p.x < xc ? i - 1 : i;
        e = cell_node(left, j, false);
        f = cell_node(left + 1, j, false);
        if (e == nullptr && f != nullptr) e = f->neighbour(NODE_2D_FD::kWest);
        if (f == nullptr && e != nullptr) f = e->neighbour(NODE_2D_FD::kEast);
      }
      interpolate(e, f, p);
    } else {
      // The first and the last boundary node linked to the surrounding
      // cells, towards the vertex.
      const BilinearPatch patch = bilinear_patch_indices(p.x, p.y, origin.x, origin.y, dx, dy);
      NODE_2D_FD* e = nullptr;
      NODE_2D_FD* f = nullptr;
      for (int c = 0; c < 4; ++c) {
        NODE_2D_FD* corner = cell_node(patch.i[static_cast<std::size_t>(c)],
                                       patch.j[static_cast<std::size_t>(c)], true);
        // From each accepted corner, the links in x and in y that point towards the vertex are
        // tried; grid nodes are passed over.
        if (corner == nullptr) continue;
        for (NODE_2D_FD* candidate :
             {corner->neighbour(p.x >= corner->position.x ? NODE_2D_FD::kEast : NODE_2D_FD::kWest),
              corner->neighbour(p.y >= corner->position.y ? NODE_2D_FD::kNorth
                                                          : NODE_2D_FD::kSouth)}) {
          if (candidate == nullptr || candidate->is_grid_node()) {
            continue;
          }
          (e == nullptr ? e : f) = candidate;
        }
      }
      // The first candidate stays in e and every later one replaces f. With a single candidate f
      // is null, and the result is zeros.
      interpolate(e, f, p);
    }
    DYNAMIC_LIST_OF_PARAM& group = result->group(k);
    // Zeros are stored as well, so each group has as many entries as indices.
    for (const double value : v) group.add_double_param(value, std::nullopt, std::nullopt, true);
  }
  return result;
}

}  // namespace vorozo
