// Cut-cell borders found along contours: every grid line is cut by the
// contour, its crossings taken two by two bound the pieces of the line
// inside it, and each piece covers the borders on that line whole or in
// part. The count records the partly covered ones; the length passes change
// their open lengths and close the ones covered whole.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/console.hpp"
#include "core/grid.hpp"
#include "core/grid_header.hpp"
#include "geometry/grid_rows.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv2d/cut_border_keys.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {

namespace {

// A piece end this close to a grid line lies on it.
constexpr double kOnLine = 1e-8;
// 1e-6 in single precision: a point this close below a cell's upper edge
// is taken in the next cell.
constexpr double kNearEdge = 9.999999974752427e-7;

// One piece of a grid line inside a contour. Orientation 2: a horizontal
// line, whose borders lie along x; 1: a vertical one. The borders it meets
// are (cell along the line, across) for orientation 2 and (across, cell)
// for orientation 1, across being the row above (column right of) the line.
struct CutPiece {
  std::int32_t orientation;
  std::int32_t across;
  std::int32_t first, last;  // cells along the line holding the two ends
  double start, end;         // coordinates of the ends along the line
  double full;               // a border's length along the line
  bool start_inside;         // strictly inside a border, off the grid lines
  bool end_inside;
  bool end_on_line;  // end on a grid line: last is the cell it closes

  // The mesh's (i, j) naming the border of cell c along the line.
  std::pair<std::int32_t, std::int32_t> border(std::int32_t c) const {
    return orientation == 2 ? std::pair{c, across} : std::pair{across, c};
  }
};

std::int32_t cell_past_edge(double x, double x0, double d) {
  std::int32_t i = cell_index(x, x0, d);
  if (std::abs(cell_centre(i, x0, d) + d / 2 - x) < kNearEdge) ++i;
  return i;
}

bool strictly_inside_border(double x, double x0, double d) {
  const double r = std::abs(std::fmod(x - x0, d));
  return kOnLine < r && r < d - kOnLine;
}

// Lines k = lo .. hi of one axis (line k at x0 + (k - 1) d, k = 1 .. n + 1)
// around [a, b], with room on both sides; at the grid's own ends the range
// stops there, so that crossings beyond the grid are clamped onto its edge
// as they would be on the whole grid.
std::pair<std::int32_t, std::int32_t> line_range(double a, double b, double x0, double d,
                                                 std::int32_t n) {
  const double top = static_cast<double>(n) + 1.0;
  const double lo = std::clamp(std::floor((a - x0) / d), 1.0, top);
  const double hi = std::clamp(std::floor((b - x0) / d) + 3.0, 1.0, top);
  // NaN coordinates fall on the whole grid.
  if (!(lo <= hi)) return {1, n + 1};
  return {static_cast<std::int32_t>(lo), static_cast<std::int32_t>(hi)};
}

// Cuts the polyline along the grid lines and calls piece(CutPiece) for
// each piece inside it: horizontal lines from the lowest, then vertical
// ones from the leftmost, each line's pieces in order along it. A line
// crossed an odd number of times (three or more) gets its message first;
// its last crossing then forms a piece with itself.
template <class Piece>
void walk_contour_pieces(const MESH_2D_FV& mesh, VECTOR& polyline, Piece&& piece) {
  const SEGMENT_PTR* node = polyline.first();
  if (node == nullptr) return;
  double xmin = node->vertex->x, xmax = xmin, ymin = node->vertex->y, ymax = ymin;
  for (std::int32_t k = 1; k < polyline.nb_vertices(); ++k) {
    node = node->next;
    xmin = std::min(xmin, node->vertex->x);
    xmax = std::max(xmax, node->vertex->x);
    ymin = std::min(ymin, node->vertex->y);
    ymax = std::max(ymax, node->vertex->y);
  }
  const double ox = mesh.origin.x;
  const double oy = mesh.origin.y;
  const double dx = mesh.dx;
  const double dy = mesh.dy;
  // The grid whose cell centres are the corners of the mesh's cells, so
  // that its centre lines are the mesh's grid lines; only the part around
  // the contour is cut, since lines away from it hold no crossing.
  const auto [ilo, ihi] = line_range(xmin, xmax, ox, dx, mesh.nx);
  const auto [jlo, jhi] = line_range(ymin, ymax, oy, dy, mesh.ny);
  HEADER_QUOR_ARRAY header;
  header.reset_header();
  header.nbx = ihi - ilo + 1;
  header.nby = jhi - jlo + 1;
  header.dx = dx;
  header.dy = dy;
  header.origx = ox + (ilo - 1.5) * dx;
  header.origy = oy + (jlo - 1.5) * dy;
  std::vector<VECTOR> rows;
  std::vector<VECTOR> columns;
  polyline.cut_by_grid_vector(header, rows, columns);

  const auto walk = [&](const std::vector<VECTOR>& lines, std::int32_t orientation) {
    const bool rows_walked = orientation == 2;
    const double o = rows_walked ? ox : oy;  // along the line
    const double d = rows_walked ? dx : dy;
    const double oa = rows_walked ? oy : ox;  // across it
    const double da = rows_walked ? dy : dx;
    const char* odd =
        rows_walked ? "Nombre de segments d intersection horizontal impair sur un contour ferme"
                    : "Nombre de segments d intersection vertical impair sur un contour ferme";
    for (const VECTOR& line : lines) {
      const std::int32_t n = line.nb_vertices();
      if (n >= 3 && n % 2 == 1) console().write_line(odd);
      for_each_crossing_vertex_pair(line, [&](const VERTEX& a, const VERTEX& b) {
        CutPiece p;
        p.orientation = orientation;
        p.start = rows_walked ? a.x : a.y;
        p.end = rows_walked ? b.x : b.y;
        p.full = d;
        p.across = cell_past_edge(rows_walked ? a.y : a.x, oa, da);
        p.first = cell_past_edge(p.start, o, d);
        p.last = cell_past_edge(p.end, o, d);
        p.end_on_line = std::abs(p.end - o - d * std::floor((p.end - o) / d)) < kOnLine;
        if (p.end_on_line) --p.last;
        p.start_inside = strictly_inside_border(p.start, o, d);
        p.end_inside = strictly_inside_border(p.end, o, d);
        piece(p);
      });
    }
  };
  walk(rows, 2);
  walk(columns, 1);
}

// Twice the signed area of the polyline over its links, about the grid's
// origin: positive counter-clockwise, negative clockwise.
double twice_signed_area(const VECTOR& polyline, double ox, double oy) {
  double s = 0.0;
  const SEGMENT_PTR* node = polyline.first();
  for (std::int32_t k = 1; k <= polyline.nb_segments() && node != nullptr && node->next != nullptr;
       ++k, node = node->next) {
    const VERTEX& a = *node->vertex;
    const VERTEX& b = *node->next->vertex;
    s += (a.x - ox) * (b.y - oy) - (a.y - oy) * (b.x - ox);
  }
  return s;
}

void count_cut_borders(MESH_2D_FV& mesh, VECTOR& polyline, CutBorderKeys& keys) {
  if (!polyline.used) return;
  walk_contour_pieces(mesh, polyline, [&](const CutPiece& p) {
    const auto record = [&](std::int32_t c) {
      const auto [i, j] = p.border(c);
      // a holds the border as its lower (left) side, b as its upper (right).
      const std::int32_t a = mesh.node_at_ij_2d_fv(i, j);
      const std::int32_t b =
          p.orientation == 2 ? mesh.node_at_ij_2d_fv(i, j - 1) : mesh.node_at_ij_2d_fv(i - 1, j);
      const std::int32_t side = p.orientation == 2 ? 3 : 1;
      bool added = false;
      if (a >= 1 && b >= 1) {
        added = keys.record_shared_border_key(side, a, b);
      } else if (a >= 1) {
        added = keys.record_border_key(side, a);
      } else if (b >= 1) {
        added = keys.record_border_key(CutBorderKeys::opposite_side(side), b);
      }
      if (added) ++mesh.nb_cut_borders;
    };
    if (p.first == p.last) {
      if (std::abs(p.end - p.start - p.full) > kOnLine) record(p.first);
    } else {
      if (p.start_inside) record(p.first);
      if (p.end_inside) record(p.last);
    }
  });
}

void update_cut_lengths(MESH_2D_FV& mesh, VECTOR& polyline, bool close_covered) {
  if (!polyline.used) return;
  const double s = twice_signed_area(polyline, mesh.origin.x, mesh.origin.y);
  walk_contour_pieces(mesh, polyline, [&](const CutPiece& p) {
    const auto close = [&](std::int32_t c) {
      const auto [i, j] = p.border(c);
      mesh.set_kind_cutcell_border_2d_fv(i, j, p.orientation);
    };
    const auto shorten = [&](std::int32_t c, double r, std::optional<std::int32_t> end_mode) {
      const auto [i, j] = p.border(c);
      mesh.update_length_border_cutcell(i, j, p.orientation, s, r, end_mode);
    };
    if (p.first == p.last) {
      if (std::abs(p.end - p.start - p.full) > kOnLine) {
        shorten(p.first, p.end - p.start, std::nullopt);
      } else if (close_covered) {
        close(p.first);  // exactly one border covered whole
      }
      return;
    }
    if (close_covered) {
      // Between the ends every border is covered whole; so is the border
      // of an end that lies on a grid line.
      for (std::int32_t c = p.first + 1; c < p.last; ++c) close(c);
      if (!p.start_inside) close(p.first);
      if (p.end_on_line) close(p.last);
    }
    if (p.start_inside) shorten(p.first, p.start, 1);
    if (p.end_inside) shorten(p.last, p.end, 2);
  });
}

// Whether p lies inside the ring of polyline or on it (within kOnLine).
bool inside_or_on(const VECTOR& polyline, double px, double py) {
  const SEGMENT_PTR* node = polyline.first();
  bool inside = false;
  for (std::int32_t k = 1; k <= polyline.nb_vertices() && node != nullptr && node->next != nullptr;
       ++k, node = node->next) {
    const VERTEX& a = *node->vertex;
    const VERTEX& b = *node->next->vertex;
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double len2 = ex * ex + ey * ey;
    const double t =
        len2 > 0.0 ? std::clamp(((px - a.x) * ex + (py - a.y) * ey) / len2, 0.0, 1.0) : 0.0;
    if (std::hypot(a.x + t * ex - px, a.y + t * ey - py) < kOnLine) return true;
    if ((a.y > py) != (b.y > py) && px < a.x + (py - a.y) * ex / ey) inside = !inside;
  }
  return inside;
}

// A cut cell's side on the mesh's edge that lies wholly outside every
// outline met no piece of it, and so kept its full length: it is shut.
// Left open, it stands as a wall of the full side where the outline runs
// across the cell, and the flow along that outline meets it head on.
void shut_edges_outside_outlines(MESH_2D_FV& mesh, const std::vector<const VECTOR*>& outlines) {
  if (outlines.empty()) return;
  for (BORDER_FV_2D* border : mesh.borders) {
    if (border == nullptr || border->left_node() == nullptr ||
        border->left_node() != border->right_node() || !border->left_node()->cut_cell ||
        as_multiple_border(border) != nullptr || border->first_side_owner() != 0 ||
        border->second_side_owner() != 0 || border->open_length() == nullptr ||
        *border->open_length() == 0.0) {
      continue;
    }
    const MeshPoint at = border->position();
    const double x = at.x;
    const double y = at.y;
    if (std::none_of(outlines.begin(), outlines.end(),
                     [&](const VECTOR* v) { return inside_or_on(*v, x, y); })) {
      border->set_own_open_length(0.0);
    }
  }
}

}  // namespace

void MESH_2D_FV::evaluate_nbr_cutcell_borders_from_zones(const ZONES& zones) {
  cut_cell_indices.init_list_integer();
  CutBorderKeys keys(cut_cell_indices);
  for (const auto& zone : zones.zones) {
    if (zone == nullptr) continue;
    for (const auto& polyline : zone->vectors) {
      if (polyline != nullptr) count_cut_borders(*this, *polyline, keys);
    }
  }
}

void MESH_2D_FV::evaluate_nbr_cutcell_borders_from_vector(VECTOR& polyline) {
  if (!polyline.used) return;
  CutBorderKeys keys(cut_cell_indices);
  count_cut_borders(*this, polyline, keys);
}

void MESH_2D_FV::update_length_borders_cutcell_from_vector(VECTOR& polyline) {
  update_cut_lengths(*this, polyline, true);
}

void MESH_2D_FV::update_length_borders_cutcell_from_intersections_vector(VECTOR& polyline) {
  update_cut_lengths(*this, polyline, false);
}

void MESH_2D_FV::update_length_borders_cutcell_from_zones(const ZONES& zones) {
  std::vector<const VECTOR*> outlines;
  for (const auto& zone : zones.zones) {
    if (zone == nullptr) continue;
    bool first = true;
    for (const auto& polyline : zone->vectors) {
      if (polyline != nullptr) {
        if (first) {
          update_length_borders_cutcell_from_intersections_vector(*polyline);
          if (polyline->used && polyline->closed()) outlines.push_back(polyline.get());
        } else {
          update_length_borders_cutcell_from_vector(*polyline);
        }
      }
      first = false;
    }
  }
  shut_edges_outside_outlines(*this, outlines);
  nb_cut_borders = multiple_borders.count;
}

}  // namespace vorozo
