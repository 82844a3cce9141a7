// Cross lines at the borders of the reaches, and the crossings of those of
// the first reach worked out where a bend makes them cross.
#include "network1d/cross_lines_1d_fv.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/codes.hpp"
#include "core/error.hpp"
#include "network1d/mesh_1d_fv.hpp"

namespace vorozo {

namespace {

constexpr const char* kNotCondition = "ATTENTION: un bord upstream n est pas CL";
constexpr double kSamePoint = 1e-8;
constexpr std::int32_t kPairsStep = 8;

struct LineBox {
  double x_min = std::numeric_limits<double>::infinity();
  double x_max = -std::numeric_limits<double>::infinity();
  double y_min = std::numeric_limits<double>::infinity();
  double y_max = -std::numeric_limits<double>::infinity();
};

// The box of a line, widened by a hair so that a crossing found by
// rounding on a box's edge is still asked for.
LineBox box_of_line(const VECTOR& line) {
  LineBox b;
  const SEGMENT_PTR* s = line.first();
  for (std::int32_t k = 0; k < line.nb_vertices() && s != nullptr; ++k, s = s->next) {
    b.x_min = std::min(b.x_min, s->vertex->x);
    b.x_max = std::max(b.x_max, s->vertex->x);
    b.y_min = std::min(b.y_min, s->vertex->y);
    b.y_max = std::max(b.y_max, s->vertex->y);
  }
  const double hair = 1e-9 * (1.0 + std::max({std::abs(b.x_min), std::abs(b.x_max),
                                              std::abs(b.y_min), std::abs(b.y_max)}));
  b.x_min -= hair;
  b.y_min -= hair;
  b.x_max += hair;
  b.y_max += hair;
  return b;
}

bool boxes_apart(const LineBox& a, const LineBox& b) noexcept {
  return a.x_max < b.x_min || b.x_max < a.x_min || a.y_max < b.y_min || b.y_max < a.y_min;
}

BORDER_FV_1D& border_of_number(std::vector<BORDER_FV_1D*>& borders, std::int32_t number) {
  if (number < 1 || number > std::ssize(borders) ||
      borders[static_cast<std::size_t>(number - 1)] == nullptr) {
    throw ArgumentError("check_boundary_conditions_1d_fv: no border " + std::to_string(number) +
                        "; the mesher has not run on this skeleton");
  }
  return *borders[static_cast<std::size_t>(number - 1)];
}

// The span S-E whose normal gives the border's cross lines: the two cells
// an inner border separates, the one cell of a reach end, always from the
// reach's first vertex towards its last.
std::array<const BORDER_FV_1D*, 2> cross_span(const BORDER_FV_1D& b, bool end_border) {
  const auto missing = [&b]() {
    return ArgumentError("check_boundary_conditions_1d_fv: " + b.describe_border() +
                         " is not linked to its cells and their borders");
  };
  if (!end_border) {
    if (b.upstream_node == nullptr || b.downstream_node == nullptr ||
        b.upstream_node->upstream_border == nullptr ||
        b.downstream_node->downstream_border == nullptr) {
      throw missing();
    }
    return {b.upstream_node->upstream_border, b.downstream_node->downstream_border};
  }
  const NODE_1D_FV* c = b.upstream_node != nullptr ? b.upstream_node : b.downstream_node;
  if (c == nullptr || c->upstream_border == nullptr || c->downstream_border == nullptr) {
    throw missing();
  }
  if (c->upstream_border->position_number == b.position_number) {
    return {&b, c->downstream_border};
  }
  return {c->upstream_border, &b};
}

}  // namespace

void MESH_1D_FV::check_boundary_conditions_1d_fv() {
  // A second run describes the new sets only.
  for (BORDER_FV_1D* b : borders) {
    if (b != nullptr) b->cross_line_index = -9999;
  }
  right_cross_lines = std::make_unique<ZONES>();
  left_cross_lines = std::make_unique<ZONES>();
  const double f = cross_line_length;
  for (std::int32_t i = 1; i <= number_of_reaches; ++i) {
    const REACH_1D_FV& reach = reaches.at(static_cast<std::size_t>(i - 1));
    ZONE& right = right_cross_lines->add_new_zone_zones();
    ZONE& left = left_cross_lines->add_new_zone_zones();
    const VECTOR& polyline = skeleton.vector_of_key_tree_zones(reach.key);

    const auto add_lines = [&](BORDER_FV_1D& b, bool end_border) {
      const auto [s, e] = cross_span(b, end_border);
      const double dx = e->position.x - s->position.x;
      const double dy = e->position.y - s->position.y;
      const double length = std::hypot(dx, dy);
      // The right-hand unit normal (dy, -dx) / length; (0, 0) for no span.
      const double nx = length > 0.0 ? dy / length : 0.0;
      const double ny = length > 0.0 ? -dx / length : 0.0;
      const double px = b.position.x;
      const double py = b.position.y;
      VECTOR& r = right.add_new_vector_zone();
      r.add_vertex_xyz_vector(px, py);
      r.add_vertex_xyz_vector(px + f * nx, py + f * ny);
      VECTOR& l = left.add_new_vector_zone();
      l.add_vertex_xyz_vector(px, py);
      l.add_vertex_xyz_vector(px - f * nx, py - f * ny);
      b.cross_line_index = ij_to_index(i, right.vectors.count(), number_of_reaches);
    };
    const auto reach_end = [&](const SEGMENT_PTR* at) {
      BORDER_FV_1D& b = border_of_number(borders, at->vertex->id);
      if (b.kind == kBorderWithCondition) {
        add_lines(b, true);
      } else {
        logs[0].write_to_file(kNotCondition, std::nullopt, std::nullopt, 0, verbose);
      }
    };

    if (reach.upstream_junction == nullptr) reach_end(polyline.first());
    const SEGMENT_PTR* s = polyline.first()->next;
    for (std::int32_t k = 2; k < polyline.nb_vertices(); ++k, s = s->next) {
      add_lines(border_of_number(borders, s->vertex->id), false);
    }
    if (reach.downstream_junction == nullptr) reach_end(polyline.last());
  }
}

CrossLineCandidates find_cross_line_candidates(const ZONE& zone) {
  CrossLineCandidates c;
  const std::int32_t n = zone.vectors.count();
  std::vector<LineBox> boxes;
  boxes.reserve(static_cast<std::size_t>(std::max(n, 0)));
  for (std::int32_t i = 1; i <= n; ++i) boxes.push_back(box_of_line(*zone.vectors(i)));
  DYNAMIC_LIST_OF_VERTEX points;
  DYNAMIC_LIST_OF_DOUBLE positions;
  DYNAMIC_LIST_OF_VERTEX back_points;
  DYNAMIC_LIST_OF_DOUBLE back_positions;
  for (std::int32_t i = 1; i <= n; ++i) {
    VECTOR& a = *zone.vectors(i);
    for (std::int32_t j = i + 1; j <= n; ++j) {
      if (boxes_apart(boxes[static_cast<std::size_t>(i - 1)],
                      boxes[static_cast<std::size_t>(j - 1)])) {
        continue;
      }
      VECTOR& b = *zone.vectors(j);
      if (!a.intersections_vector(b, points, positions)) continue;
      // Straight lines cross once at most: where several crossings are
      // reported, the first counts for the point and for each position.
      c.points.push_back(std::make_shared<VERTEX>(*points(1)));
      c.position_a.push_back(positions(1));
      b.intersections_vector(a, back_points, back_positions);
      c.position_b.push_back(back_positions.count() > 0 ? back_positions(1) : 0.0);
      c.line_a.push_back(i);
      c.line_b.push_back(j);
    }
  }
  return c;
}

CrossLineCrossings group_cross_line_candidates(const CrossLineCandidates& candidates) {
  const auto c = static_cast<std::int32_t>(candidates.size());
  const auto point = [&candidates](std::int32_t k) -> const VERTEX& {
    return *candidates.points[static_cast<std::size_t>(k - 1)];
  };
  // The coinciding pairs (k < l), found among neighbours in x rather than
  // by testing every pair: a sinuous reach has thousands of candidates.
  // Visited in the order of the pair loop, they number the groups as it.
  std::vector<std::int32_t> by_x(static_cast<std::size_t>(c));
  for (std::int32_t k = 1; k <= c; ++k) by_x[static_cast<std::size_t>(k - 1)] = k;
  std::sort(by_x.begin(), by_x.end(), [&point](std::int32_t a, std::int32_t b) {
    return point(a).x < point(b).x || (point(a).x == point(b).x && a < b);
  });
  std::vector<std::pair<std::int32_t, std::int32_t>> close;
  for (std::size_t s = 0; s < by_x.size(); ++s) {
    const VERTEX& p = point(by_x[s]);
    for (std::size_t u = s + 1; u < by_x.size() && point(by_x[u]).x - p.x <= kSamePoint; ++u) {
      const std::int32_t k = std::min(by_x[s], by_x[u]);
      const std::int32_t l = std::max(by_x[s], by_x[u]);
      if (point(k).same_position_vertex(point(l), kSamePoint)) close.emplace_back(k, l);
    }
  }
  std::sort(close.begin(), close.end());
  std::vector<std::int32_t> group(static_cast<std::size_t>(c), 0);
  const auto g = [&group](std::int32_t k) -> std::int32_t& {
    return group[static_cast<std::size_t>(k - 1)];
  };
  std::int32_t t = 1;
  for (const auto& [k, l] : close) {
    if (g(k) == 0 && g(l) == 0) {
      g(k) = g(l) = t++;
    } else {
      g(k) = g(l) = std::max(g(k), g(l));
    }
  }
  // The members of each group, in candidate order.
  std::vector<std::vector<std::int32_t>> members(static_cast<std::size_t>(t));
  for (std::int32_t k = 1; k <= c; ++k) {
    if (g(k) > 0) members[static_cast<std::size_t>(g(k))].push_back(k);
  }

  CrossLineCrossings out;
  out.points.reset_list_of_vertex();
  const auto take = [&](std::int32_t q) {
    const auto at = static_cast<std::size_t>(q - 1);
    DYNAMIC_LIST_OF_INTEGER& lines = out.lines.back();
    DYNAMIC_LIST_OF_DOUBLE& positions = out.positions.back();
    lines.append_list_integer(candidates.line_a[at]);
    lines.append_list_integer(candidates.line_b[at]);
    positions.append_list_double(candidates.position_a[at]);
    positions.append_list_double(candidates.position_b[at]);
  };
  const auto open = [&](std::int32_t q) {
    out.points.add_to_list_of_vertex(candidates.points[static_cast<std::size_t>(q - 1)]);
    // A point holds a few pairs: lists of the default step would each
    // take thousands of zeroed entries.
    out.lines.emplace_back().init_list_integer(kPairsStep);
    out.positions.emplace_back().init_list_double(kPairsStep);
    take(q);
  };
  std::int32_t opened_max = 0;
  for (std::int32_t q = 1; q <= c; ++q) {
    const std::int32_t e = g(q);
    if (e == 0) {
      open(q);
    } else if (e > 0) {
      // The first candidate of its group: the group is taken whole here.
      if (e > opened_max) {
        open(q);
        opened_max = e;
      } else if (!out.lines.empty()) {
        // A group whose number is not new joins the point opened last:
        // its first candidate goes there too, not lost.
        take(q);
      }
      for (const std::int32_t r : members[static_cast<std::size_t>(e)]) {
        if (r != q && !out.lines.empty()) take(r);
        g(r) = -1;
      }
    }
  }
  return out;
}

void MESH_1D_FV::find_cross_line_crossings_1d_fv() {
  if (!right_cross_lines || !left_cross_lines) {
    throw ArgumentError(
        "find_cross_line_crossings_1d_fv: no cross lines; check_boundary_conditions_1d_fv makes "
        "them");
  }
  for (ZONES* set : {right_cross_lines.get(), left_cross_lines.get()}) {
    // A set without reaches has no lines: nothing crosses.
    if (set->zones.count() < 1) continue;
    const CrossLineCandidates candidates = find_cross_line_candidates(*set->zones(1));
    const CrossLineCrossings crossings = group_cross_line_candidates(candidates);
    set->chain_segments_zones(crossings.points, crossings.lines, crossings.positions,
                              crossings.count(), cross_line_length);
  }
}

}  // namespace vorozo
