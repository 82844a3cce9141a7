/*
 * Builds a triangulated surface from four open polylines. The c and d lines fix the plan position
 * of the grid: each row runs from a node of c to the node of d with the same index, divided in the
 * proportions of a. Heights come from a and b, blended by how far along c the row lies. The pairs
 * are checked first, then matched to equal node counts, and only then turned into vertices and
 * triangles.
 */
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/console.hpp"
#include "geometry/vector.hpp"
#include "surfaces/triangulated_surface.hpp"

namespace vorozo {

namespace {

constexpr std::string_view inconsistent_message = "Inonsistent vectors -- Retry !";

// Stops at the last but one vertex because each step reads the next node; a single vertex gives 0.
double plan_length(const VECTOR& v) {
  double length = 0.0;
  const SEGMENT_PTR* node = v.first();
  for (std::int32_t k = 1; k < v.nb_vertices(); ++k, node = node->next) {
    length += std::hypot(node->next->vertex->x - node->vertex->x,
                         node->next->vertex->y - node->vertex->y);
  }
  return length;
}

// What matching divides by for the pair (first, second): the plan lengths
// when first starts with a 3-D vertex, else the x extents. Matching a pair
// of which either is 0 would insert undefined vertices.
bool measurable_pair(const VECTOR& first, const VECTOR& second) {
  if (first.first() == nullptr || second.first() == nullptr) return false;
  const bool planar = first.first()->vertex->dimension == 3;
  for (const VECTOR* v : {&first, &second}) {
    const double measure =
        planar ? plan_length(*v) : std::fabs(v->last()->vertex->x - v->first()->vertex->x);
    // Written as a negation so that a NaN measure is refused too.
    if (!(measure > 0.0)) return false;
  }
  return true;
}

// The pointers refer to the vector's own nodes, so they are collected only after matching has
// settled the node lists.
std::vector<const SEGMENT_PTR*> nodes_of(const VECTOR& v) {
  std::vector<const SEGMENT_PTR*> nodes;
  nodes.reserve(static_cast<std::size_t>(v.nb_vertices()));
  const SEGMENT_PTR* node = v.first();
  for (std::int32_t k = 0; k < v.nb_vertices(); ++k, node = node->next) nodes.push_back(node);
  return nodes;
}

}  // namespace

bool SURFACE::create_from_vectors_surface(VECTOR& a, VECTOR& b, VECTOR& c, VECTOR& d) {
  const auto refuse = [] {
    console().write_line(inconsistent_message);
    return false;
  };
  // A ring has no start and end to loft between, and matching leaves it as
  // it is.
  if (a.closed() || b.closed() || c.closed() || d.closed()) return refuse();
  if (!measurable_pair(b, a) || !measurable_pair(d, c)) return refuse();
  b.match_positions_vector(a);
  d.match_positions_vector(c);
  // The loops below index b with the indices of a, and d with those of c, so unequal counts would
  // read past the end.
  if (b.nb_vertices() != a.nb_vertices() || d.nb_vertices() != c.nb_vertices()) return refuse();

  const std::vector<const SEGMENT_PTR*> na = nodes_of(a);
  const std::vector<const SEGMENT_PTR*> nb = nodes_of(b);
  const std::vector<const SEGMENT_PTR*> nc = nodes_of(c);
  const std::vector<const SEGMENT_PTR*> nd = nodes_of(d);
  const auto n_a = static_cast<std::int32_t>(na.size());
  const auto n_c = static_cast<std::int32_t>(nc.size());
  const double a_end = na.back()->position;
  const double length_c = c.length_vector(nullptr, nullptr, true);
  // Both values are divisors below.
  if (!(a_end != 0.0) || !(length_c != 0.0)) return refuse();

  DYNAMIC_LIST_OF_VERTEX new_vertices;
  new_vertices.reset_list_of_vertex();
  new_vertices.set_step(n_a * n_c);
  for (std::int32_t i = 0; i < n_c; ++i) {
    const VERTEX& from = *nc[static_cast<std::size_t>(i)]->vertex;
    const VERTEX& to = *nd[static_cast<std::size_t>(i)]->vertex;
    const XYZ across{to.x - from.x, to.y - from.y, to.z - from.z};
    const double along = nc[static_cast<std::size_t>(i)]->position / length_c;
    for (std::int32_t j = 0; j < n_a; ++j) {
      auto v = std::make_shared<VERTEX>(0.0, 0.0, 0.0);
      v->set_on_line_vertex(from, across, na[static_cast<std::size_t>(j)]->position / a_end);
      // Replaces the height taken from the c to d line: with along = 0.25, heights 10 on a and 20
      // on b give 12.5.
      v->z = (1.0 - along) * na[static_cast<std::size_t>(j)]->vertex->z +
             along * nb[static_cast<std::size_t>(j)]->vertex->z;
      new_vertices.add_to_list_of_vertex(std::move(v));
    }
  }
  DYNAMIC_LIST_OF_TRIANGLES new_triangles;
  new_triangles.init_dynamic_list_of_triangles(2 * (n_a - 1) * (n_c - 1));
  for (std::int32_t i = 0; i < n_c - 1; ++i) {
    for (std::int32_t j = 1; j <= n_a - 1; ++j) {
      // List positions start at 1 and rows hold n_a vertices. With n_a = 3 and n_c = 2, the first
      // quad has p = 1 and gives triangles 1, 2, 4 and 2, 5, 4.
      const std::int32_t p = i * n_a + j;
      new_triangles.add_triangle_dynamic_list_of_triangles(new_vertices(p), new_vertices(p + 1),
                                                           new_vertices(p + n_a));
      new_triangles.add_triangle_dynamic_list_of_triangles(
          new_vertices(p + 1), new_vertices(p + n_a + 1), new_vertices(p + n_a));
    }
  }
  // The surface's content is replaced only here, so a refused call keeps its earlier triangles.
  replace_content_(new_vertices, new_triangles);
  return true;
}

}  // namespace vorozo
