// Boundary nodes where closed contours cross the lines through the cell
// centres, wired between the grid nodes and chained along the contours.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "core/grid.hpp"
#include "geometry/vector.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"

namespace vorozo {

namespace {

constexpr double kOnCentre = 1e-8;

// The four grid links as seen along one family of lines: a row runs west to
// east, a column south to north.
struct LineSides {
  int before;  // towards the lower cell index
  int after;
};
constexpr LineSides kRowSides{NODE_2D_FD::kWest, NODE_2D_FD::kEast};
constexpr LineSides kColumnSides{NODE_2D_FD::kSouth, NODE_2D_FD::kNorth};

NODE_2D_FD* link(const NODE_2D_FD& p, int side) {
  return p.neighbour(side);
}

void raise_to_edge(NODE_2D_FD* p) {
  if (p != nullptr && p->kind == NODE_2D_FD::kInner) p->kind = NODE_2D_FD::kEdge;
}

}  // namespace

void MESH_2D_FD::create_boundary_nodes_mesh_2d_fd() {
  std::int32_t added = 0;
  if (nx < 1 && ny < 1) {
    cut_crossing_count = 0;
    nb_all_nodes = nb_grid_nodes;
    return;
  }
  const std::int32_t rows =
      std::min(std::max(ny, 0), static_cast<std::int32_t>(row_crossings.size()));
  const std::int32_t columns =
      std::min(std::max(nx, 0), static_cast<std::int32_t>(column_crossings.size()));
  const auto line = [&](bool column, std::int32_t k) -> VECTOR& {
    return column ? column_crossings[static_cast<std::size_t>(k - 1)]
                  : row_crossings[static_cast<std::size_t>(k - 1)];
  };

  // The cutter numbered the contour's nodes 1, 2, ...; those numbers must
  // not be read as node numbers.
  for (const bool column : {false, true}) {
    for (std::int32_t k = 1; k <= (column ? columns : rows); ++k) {
      VECTOR& v = line(column, k);
      SEGMENT_PTR* s = v.first();
      for (std::int32_t n = 0; n < v.nb_vertices() && s != nullptr; ++n, s = s->next) {
        s->index = 0;
        if (s->twin() != nullptr) s->twin()->index = 0;
      }
    }
  }

  const auto mask_at = [&](std::int32_t i, std::int32_t j) -> std::int8_t {
    return i >= 1 && j >= 1 && i <= nx && j <= ny ? active_mask(i, j) : std::int8_t{0};
  };
  const auto write_number = [](SEGMENT_PTR& x, std::int32_t number) {
    x.index = number;
    if (x.twin() != nullptr) x.twin()->index = number;
  };
  const auto make_node = [&](SEGMENT_PTR& x) -> NODE_2D_FD* {
    NODE_2D_FD* p = nullptr;
    if (spare_nodes.count > 0) {
      p = spare_nodes(spare_nodes.count);
      spare_nodes.count -= 1;
    } else {
      p = &new_boundary_node_2d_fd();
      boundary_nodes.add_node_to_list_2d_fd(p);
    }
    all_nodes.add_node_to_list_2d_fd(p);
    p->position_number = all_nodes.count;
    write_number(x, p->position_number);
    p->position = {x.vertex->x, x.vertex->y};
    p->kind = NODE_2D_FD::kBoundary;
    p->set_contour_owner(static_cast<std::uint8_t>(x.vector_id & 0xFF));
    ++added;
    return p;
  };
  // A grid node on the contour itself: it becomes the boundary node, and
  // its link across the contour goes when the cell beyond is outside.
  const auto on_centre = [&](SEGMENT_PTR& x, NODE_2D_FD& n, int outward, int inward,
                             std::int32_t di, std::int32_t dj) {
    n.kind = NODE_2D_FD::kBoundary;
    n.set_contour_owner(static_cast<std::uint8_t>(x.vector_id & 0xFF));
    write_number(x, n.position_number);
    NODE_2D_FD* beyond = link(n, outward);
    if (beyond != nullptr && mask_at(n.index_i + di, n.index_j + dj) == 0) {
      beyond->set_neighbour(inward, nullptr);
      n.set_neighbour(outward, nullptr);
    }
    raise_to_edge(link(n, inward));
  };

  // Phases 1 and 2: the nodes, line by line, crossings taken in pairs.
  for (const bool column : {false, true}) {
    const LineSides sides = column ? kColumnSides : kRowSides;
    const double start = column ? origin.y : origin.x;
    const double size = column ? dy : dx;
    const std::int32_t cells = column ? ny : nx;
    for (std::int32_t k = 1; k <= (column ? columns : rows); ++k) {
      VECTOR& v = line(column, k);
      // Cell (i, j) of along-line index c on this line.
      const auto cell = [&](std::int32_t c) { return column ? std::pair{k, c} : std::pair{c, k}; };
      const std::int32_t di = column ? 0 : 1;
      const std::int32_t dj = column ? 1 : 0;
      SEGMENT_PTR* a = v.first();
      for (std::int32_t n = 0; n + 1 < v.nb_vertices(); n += 2) {
        SEGMENT_PTR* b = a->next;
        for (const bool entry : {true, false}) {
          SEGMENT_PTR& x = entry ? *a : *b;
          const double along = column ? x.vertex->y : x.vertex->x;
          std::int32_t c = cell_index(along, start, size);
          const double centre = cell_centre(c, start, size);
          // Rows and columns differ at exactly 1e-8, as the mask set-up.
          const double off = std::abs(centre - along);
          const bool centred = column ? off <= kOnCentre : off < kOnCentre;
          if (entry && centre - along < -kOnCentre) ++c;
          if (!entry && centre - along > kOnCentre) --c;
          if (c < 1 || c > cells) continue;
          const auto [ci, cj] = cell(c);
          const int towards = entry ? sides.before : sides.after;  // the contour side
          const int away = entry ? sides.after : sides.before;
          if (centred) {
            NODE_2D_FD* g = node_of_cell(ci, cj);
            if (g == nullptr) continue;
            on_centre(x, *g, towards, away, entry ? -di : di, entry ? -dj : dj);
            continue;
          }
          NODE_2D_FD* made = nullptr;
          if (entry && x.previous != nullptr && x.previous->index > 0 &&
              x.previous->index <= all_nodes.count &&
              x.vertex->same_position_vertex(*x.previous->vertex, 0.0)) {
            // The exit just before ends where this entry starts: one node.
            x.index = x.previous->index;
            made = all_nodes(x.index);
          } else {
            made = make_node(x);
          }
          if (mask_at(ci, cj) <= 0) continue;
          NODE_2D_FD* p = node_of_cell(ci, cj);
          if (p == nullptr) continue;
          NODE_2D_FD* old = link(*p, towards);
          if (entry || old == nullptr || old->is_grid_node()) {
            if (old != nullptr) old->set_neighbour(away, nullptr);
            made->set_neighbour(away, p);
            p->set_neighbour(towards, made);
          }
          raise_to_edge(p);
        }
        a = b->next;
      }
    }
  }

  // Phases 3 and 4: the chain along the contours, through the twins.
  const auto number_of = [&](const SEGMENT_PTR* s) -> NODE_2D_FD* {
    if (s == nullptr || s->twin() == nullptr || s->index < 1 || s->index > all_nodes.count) {
      return nullptr;
    }
    return all_nodes(s->index);
  };
  for (const bool column : {false, true}) {
    for (std::int32_t k = 1; k <= (column ? columns : rows); ++k) {
      VECTOR& v = line(column, k);
      SEGMENT_PTR* a = v.first();
      for (std::int32_t n = 0; n + 1 < v.nb_vertices(); n += 2) {
        SEGMENT_PTR* b = a->next;
        if (!a->vertex->same_position_vertex(*b->vertex, 1e-8)) {
          for (SEGMENT_PTR* x : {a, b}) {
            const SEGMENT_PTR* l = x->twin();
            if (l == nullptr || l->index < 1 || l->index > all_nodes.count) continue;
            NODE_2D_FD* p = all_nodes(l->index);
            p->set_previous_boundary(number_of(l->previous));
            p->set_next_boundary(number_of(l->next));
          }
        }
        a = b->next;
      }
    }
  }

  cut_crossing_count = added;
  nb_all_nodes = nb_grid_nodes + added;
}

}  // namespace vorozo
