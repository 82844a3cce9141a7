// Tracing polylines along the edges of a grid's cells, optionally along the
// border between the active and inactive cells of a mask.
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/grid.hpp"
#include "core/grid_header.hpp"
#include "geometry/vector.hpp"
#include "geometry/vertex_operations.hpp"
#include "geometry/zone.hpp"

namespace vorozo {

namespace {

constexpr std::string_view no_edge_message =
    "Le bord précédent n est ni horiz ni vert... (discretize_vector_on_grid)";
constexpr std::string_view no_border_message =
    "Aucun point du vecteur ne se situe sur une maille extreme du domaine";

// The active-cell mask, inactive beyond the grid.
class ActiveCells {
 public:
  ActiveCells(const HEADER_QUOR_GENERIC& h, std::span<const std::int8_t> mask)
      : nbx_(h.nbx), nby_(h.nby), mask_(mask) {
    const auto cells =
        static_cast<std::size_t>(std::max(h.nbx, 0)) * static_cast<std::size_t>(std::max(h.nby, 0));
    if (!mask.empty() && mask.size() < cells) {
      throw ArgumentError("discretize_vector_on_grid: the mask holds fewer values than the grid (" +
                          std::to_string(cells) + " cells)");
    }
  }
  bool given() const { return !mask_.empty(); }
  int operator()(std::int32_t i, std::int32_t j) const {
    if (i < 1 || i > nbx_ || j < 1 || j > nby_) return 0;
    return mask_[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nbx_) +
                 static_cast<std::size_t>(i - 1)];
  }

 private:
  std::int32_t nbx_;
  std::int32_t nby_;
  std::span<const std::int8_t> mask_;
};

double sign_step(double extent, double step) {
  return extent > 0.0 ? step : (extent < 0.0 ? -step : 0.0);
}

bool on_grid_line(double v, double origin, double step) {
  const double r = std::fmod(v - origin, step);
  return std::fabs(r) < 1e-8 || std::fabs(r) > step - 1e-8;
}

[[noreturn]] void no_edge() {
  console().write_line(no_edge_message);
  throw Error(std::string(no_edge_message));
}

}  // namespace

std::unique_ptr<VECTOR> VECTOR::discretize_vector_on_grid(const HEADER_QUOR_GENERIC& header,
                                                          std::span<const std::int8_t> mask) const {
  need_chain_();
  const ActiveCells m(header, mask);
  auto trace = std::make_unique<VECTOR>();
  if (nb_vertices_ < 2 || nb_segments_ < 1) return trace;
  if (!(header.dx > 0.0) || !(header.dy > 0.0)) {
    throw ArgumentError("discretize_vector_on_grid: cell sizes must be positive");
  }
  const double dx = header.dx;
  const double dy = header.dy;
  const double x0 = header.origx;
  const double y0 = header.origy;
  const auto ci_x = [&](double v) { return cell_index(v, x0, dx); };
  const auto ci_y = [&](double v) { return cell_index(v, y0, dy); };

  // The segment walked: from the vertex of s to the next node's.
  SEGMENT_PTR* s = first_;
  std::int32_t segment = 1;
  double xs = 0.0;
  double ys = 0.0;
  double xe = 0.0;
  double ye = 0.0;
  double c = 0.0;
  double e = 0.0;
  const auto load = [&] {
    xs = s->vertex->x;
    ys = s->vertex->y;
    xe = s->next->vertex->x;
    ye = s->next->vertex->y;
    c = xe - xs;
    e = ye - ys;
  };
  // On to the next segment of non-zero length; false past the last.
  const auto advance = [&] {
    while (segment < nb_segments_) {
      s = s->next;
      ++segment;
      load();
      if (c != 0.0 || e != 0.0) return true;
    }
    return false;
  };
  load();
  if (c == 0.0 && e == 0.0 && !advance()) return trace;

  double a = sign_step(c, dx);
  double b = sign_step(e, dy);
  const std::int32_t i0 = ci_x(xs);
  const std::int32_t j0 = ci_y(ys);
  double x = c >= 0.0 ? x0 + (i0 - 1) * dx : x0 + i0 * dx;
  double y = e >= 0.0 ? y0 + (j0 - 1) * dy : y0 + j0 * dy;
  bool fx = on_grid_line(xs, x0, dx) && c == 0.0;
  bool fy = on_grid_line(ys, y0, dy) && e == 0.0;

  // Border tests of the candidate steps.
  const auto horizontal_border = [&](double px, double py, double step) {
    const std::int32_t i = ci_x(px - step / 2.0);
    const std::int32_t j = ci_y(py - dy / 2.0);
    return m(i, j) + m(i, j + 1) == 1;
  };
  const auto vertical_border = [&](double px, double py, double step) {
    const std::int32_t i = ci_x(px - dx / 2.0);
    const std::int32_t j = ci_y(py - step / 2.0);
    return m(i, j) + m(i + 1, j) == 1;
  };
  const auto status = [&](double p1x, double p1y, double p2x, double p2y) {
    const int sh = horizontal_border(p1x, p1y, a) ? 0 : 1;
    const int sv = vertical_border(p2x, p2y, b) ? 0 : 1;
    return sh + 2 * sv;
  };
  // Distance to the segment's line times its length: the same order as the
  // distances, with a tie between grid nodes kept a tie (a quotient by the
  // slope would round the two sides apart).
  const auto distance = [&](double px, double py) {
    return std::fabs((px - xs) * e - (py - ys) * c);
  };
  const auto reached_end = [&] { return (x - xs) * c + (y - ys) * e >= c * c + e * e; };

  // A walk stops after this many steps on one segment: a border that
  // turns back and forth would otherwise never let it end.
  const double span_cells = std::fabs(header.nbx) + std::fabs(header.nby) + 4.0;
  const auto step_limit = [&] {
    return 4.0 * (std::fabs(c) / dx + std::fabs(e) / dy + span_cells);
  };

  if (m.given()) {
    // Pre-walk: on from the start until a border edge is within reach.
    for (double steps = 0.0;; steps += 1.0) {
      int st = 3;
      if (c != 0.0 && e != 0.0) {
        st = status(x + a, y, x, y + b);
      } else if (c == 0.0) {
        const std::int32_t i = ci_x(x - dx / 2.0);
        const std::int32_t j = ci_y(y + b / 2.0);
        if (m(i, j) + m(i + 1, j) == 1 || !fx) {
          st = 0;
        } else if (m(i + 1, j) + m(i + 2, j) == 1) {
          x += dx;
          fx = false;
          st = 0;
        }
      } else {
        const std::int32_t i = ci_x(x + a / 2.0);
        const std::int32_t j = ci_y(y - dy / 2.0);
        if (m(i, j) + m(i, j + 1) == 1 || !fy) {
          st = 0;
        } else if (m(i, j + 1) + m(i, j + 2) == 1) {
          y += dy;
          fy = false;
          st = 0;
        }
      }
      if (st != 3) break;
      const double dh = distance(x + a, y);
      const double dv = distance(x, y + b);
      if (dh < dv || (dh == dv && a != 0.0)) {
        x += a;
      } else {
        y += b;
      }
      if (reached_end() || steps > step_limit()) {
        if (!advance()) {
          console().write_line(no_border_message);
          return trace;
        }
        a = sign_step(c, dx);
        b = sign_step(e, dy);
        steps = 0.0;
      }
    }
  }

  append_vertex_to_vector(*trace, x, y);
  // The polyline's last vertex (a ring's first), which a masked walk may
  // pass by half a cell at most.
  const VERTEX& last = closed_ ? *first_->vertex : *last_->vertex;
  while (true) {
    a = sign_step(c, dx);
    b = sign_step(e, dy);
    const double h = c == 0.0 ? b : 0.0;
    const double g = e == 0.0 ? a : 0.0;
    for (double steps = 0.0; steps <= step_limit(); steps += 1.0) {
      const double p1x = x + a;
      const double p1y = y + h;
      const double p2x = x + g;
      const double p2y = y + b;
      const double dh = distance(p1x, p1y);
      const double dv = distance(p2x, p2y);
      bool horizontal = dh <= dv;
      if (m.given()) {
        const int st = status(p1x, p1y, p2x, p2y);
        if (st == 1) {
          horizontal = false;
        } else if (st == 2) {
          horizontal = true;
        } else if (st == 3) {
          // The border turns back: step back along the trace's last edge
          // and go on only when the edge just walked is on the border.
          if (trace->nb_vertices() < 2) no_edge();
          const VERTEX& before = *trace->last()->previous->vertex;
          bool border = false;
          if (x == before.x) {
            const double old = x;
            x -= a;
            border = horizontal_border(old, y, a);
          } else if (y == before.y) {
            const double old = y;
            y -= b;
            border = vertical_border(x, old, b);
          } else {
            no_edge();
          }
          if (!border) break;
        }
        if (st != 3) {
          x = horizontal ? p1x : p2x;
          y = horizontal ? p1y : p2y;
        }
      } else {
        x = horizontal ? p1x : p2x;
        y = horizontal ? p1y : p2y;
      }
      // Back onto the second-last vertex: the trace retreats instead.
      if (trace->nb_segments() >= 1) {
        SEGMENT_PTR* previous = trace->last()->previous;
        if (previous->vertex->x == x && previous->vertex->y == y) {
          SEGMENT_PTR* gone = trace->last();
          trace->remove_segment_vector(gone, true);
          break;
        }
      }
      append_vertex_to_vector(*trace, x, y);
      if (m.given()) {
        const bool beyond_x = (c > 0.0 && x > last.x + dx / 2.0) ||
                              (c < 0.0 && x < last.x - dx / 2.0) ||
                              (c == 0.0 && (x > last.x + dx / 2.0 || x < last.x - dx / 2.0));
        const bool beyond_y = (e > 0.0 && y > last.y + dy / 2.0) ||
                              (e < 0.0 && y < last.y - dy / 2.0) ||
                              (e == 0.0 && (y > last.y + dy / 2.0 || y < last.y - dy / 2.0));
        if (beyond_x || beyond_y) break;
      }
      if (reached_end()) break;
    }
    if (!advance()) break;
  }
  return trace;
}

std::unique_ptr<ZONES> ZONES::discretize_zones_on_grid(const HEADER_QUOR_GENERIC& header) const {
  auto traced = std::make_unique<ZONES>();
  traced->translation_x = translation_x;
  traced->translation_y = translation_y;
  // Each list grows once for all it will hold.
  traced->zones.reset_list_of_zone();
  traced->zones.set_step(zones.count());
  for (const auto& zone : zones) {
    if (!zone) continue;
    ZONE& made = traced->add_new_zone_zones(zone->name);
    made.vectors.reset_list_of_vector();
    made.vectors.set_step(zone->vectors.count());
    for (const auto& vector : zone->vectors) {
      if (!vector) continue;
      std::shared_ptr<VECTOR> trace = vector->discretize_vector_on_grid(header);
      trace->parent_zone = &made;
      trace->name = vector->name;
      made.vectors.add_to_list_of_vector(std::move(trace));
    }
  }
  return traced;
}

}  // namespace vorozo
