// Cutting a polyline or polygon by the centre lines of a grid: the cut
// vector and the sorted crossings of every line, linked through twins.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/grid.hpp"
#include "core/grid_header.hpp"
#include "geometry/turn_tests.hpp"
#include "geometry/vector.hpp"

namespace vorozo {

namespace {

void check_grid(const HEADER_QUOR_GENERIC& h, const char* operation) {
  if (h.nbx < 0 || h.nby < 0 || !(h.dx > 0.0) || !(h.dy > 0.0)) {
    throw ArgumentError(std::string(operation) + ": the grid needs counts >= 0 and cell sizes > 0");
  }
}

}  // namespace

std::unique_ptr<VECTOR> VECTOR::cut_by_grid_vector(const HEADER_QUOR_GENERIC& header,
                                                   std::vector<VECTOR>& rows,
                                                   std::vector<VECTOR>& columns, bool outside,
                                                   bool cleanup, double tolerance, bool link_mark) {
  need_chain_();
  check_grid(header, "cut_by_grid_vector");
  const double t = tolerance;
  const std::int32_t nbx = header.nbx;
  const std::int32_t nby = header.nby;
  const double dx = header.dx;
  const double dy = header.dy;
  const double x0 = header.origx;
  const double y0 = header.origy;
  const double x_end = x0 + nbx * dx;
  const double y_end = y0 + nby * dy;

  auto cut = std::make_unique<VECTOR>(declared_values);
  // The old line vectors go first: their nodes may be the twins of an
  // earlier cut vector, which the release unsets.
  rows.clear();
  columns.clear();
  rows = std::vector<VECTOR>(static_cast<std::size_t>(nby));
  columns = std::vector<VECTOR>(static_cast<std::size_t>(nbx));
  if (first_ == nullptr) return cut;

  // Crossings are ordered by their positions along segments and lines: a
  // vertex at infinity or undefined leaves them without an order.
  const SEGMENT_PTR* node = first_;
  for (std::int32_t k = 1; k <= nb_vertices_; ++k, node = node->next) {
    if (!std::isfinite(node->vertex->x) || !std::isfinite(node->vertex->y)) {
      throw ArgumentError("cut_by_grid_vector: vertex " + std::to_string(k) +
                          " has a coordinate that is not a finite number");
    }
  }

  if (orientation == 0) compute_area_vector();

  // The start's copy, dropped at the end unless a crossing merged into it.
  cut->add_vertex_vector(std::make_shared<VERTEX>(first_->vertex->x, first_->vertex->y));
  SEGMENT_PTR* const start_copy = cut->last_;
  start_copy->position = 0.0;
  bool start_copy_alive = true;

  // The link through which the current inclusion was entered.
  const SEGMENT_PTR* partner = nullptr;
  bool in_inclusion = false;
  bool mark_pending = false;

  // Appends one crossing found on the given line of the given family, V
  // along-line coordinate checked, clamped and snapped.
  const auto record = [&](VERTEX v, bool column_line, std::int32_t line, std::int32_t source_id,
                          std::int32_t ordinal) {
    double& along = column_line ? v.y : v.x;
    const double lo = column_line ? y0 : x0;
    const double hi = column_line ? y_end : x_end;
    const double d = column_line ? dy : dx;
    if (!outside && (along < lo || along > hi)) return;
    along = std::clamp(along, lo, hi);
    const double c = cell_centre(cell_index(along, lo, d), lo, d);
    if (std::fabs(along - c) <= t) along = c;
    auto shared = std::make_shared<VERTEX>(v.x, v.y);
    VECTOR& line_vector = column_line ? columns[static_cast<std::size_t>(line - 1)]
                                      : rows[static_cast<std::size_t>(line - 1)];
    cut->add_vertex_vector(shared);
    line_vector.add_vertex_vector(std::move(shared));
    SEGMENT_PTR* a = cut->last_;
    SEGMENT_PTR* b = line_vector.last_;
    a->vector_id = b->vector_id = source_id;
    a->alt_index = ordinal;
    a->set_twin(b);
    b->set_twin(a);
  };

  SEGMENT_PTR* s = first_;
  for (std::int32_t k = 1; k <= nb_segments_; ++k, s = s->next) {
    if (s->edge) {
      bool added = false;
      SEGMENT_PTR* before = cut->last_;
      if (!negligible_segment(*s, t)) {
        const VERTEX& a = *s->vertex;
        const VERTEX& b = *s->next->vertex;
        const std::int32_t i1 = cell_index(a.x, x0, dx);
        const std::int32_t i2 = cell_index(b.x, x0, dx);
        const std::int32_t j1 = cell_index(a.y, y0, dy);
        const std::int32_t j2 = cell_index(b.y, y0, dy);
        VERTEX first;
        VERTEX second;
        int count = 0;
        for (std::int32_t i = std::max(1, std::min(i1, i2)); i <= std::min(nbx, std::max(i1, i2));
             ++i) {
          if (intersect_axis_line_segment(*s, cell_centre(i, x0, dx), first, second, count, 2,
                                          orientation, t, partner, in_inclusion)) {
            record(first, true, i, s->vector_id, k);
            if (count == 2) record(second, true, i, s->vector_id, k);
          }
        }
        for (std::int32_t j = std::max(1, std::min(j1, j2)); j <= std::min(nby, std::max(j1, j2));
             ++j) {
          if (intersect_axis_line_segment(*s, cell_centre(j, y0, dy), first, second, count, 1,
                                          orientation, t, partner, in_inclusion)) {
            record(first, false, j, s->vector_id, k);
            if (count == 2) record(second, false, j, s->vector_id, k);
          }
        }
        if (before->next != nullptr) {
          added = true;
          // Created line by line; put in order along the segment (stable:
          // a column crossing stays before a row crossing at one point),
          // then one node for each point.
          SEGMENT_PTR* from = before->next;
          SEGMENT_PTR* to = cut->last_;
          const VERTEX origin(a.x, a.y);
          cut->set_positions_from_point_vector(from, to, &origin);
          cut->sort_part_by_position_vector(from, to);
          const bool before_is_start = start_copy_alive && before == start_copy;
          cut->remove_duplicates_part_vector(before, cut->last_, t, true);
          if (before_is_start && cut->first_ != start_copy) {
            // The start's copy went into the crossing at the same point:
            // no crossing lies before this segment to link from.
            start_copy_alive = false;
            before = nullptr;
          }
        }
      }
      if (mark_pending && added) {
        if (before != nullptr) before->edge = false;
        mark_pending = false;
      }
    } else {
      if (link_mark) mark_pending = true;
      if (!in_inclusion) partner = s;
      in_inclusion = !in_inclusion;
      // An inclusion runs against the outline's sense.
      orientation = static_cast<std::int8_t>(-orientation);
    }
  }

  cut->number_segments_vector(1);

  if (closed_) {
    if (cut->nb_segments_ == 0) {
      cut->closed_ = true;
    } else if (cut->first_->vertex->same_position_vertex(*cut->last_->vertex, t)) {
      SEGMENT_PTR* former_last = cut->last_;
      SEGMENT_PTR* head = cut->first_;
      cut->close_vector();
      if (head->twin() == nullptr && former_last->twin() != nullptr) {
        // Keep the node that has a twin, in the first place and number.
        former_last->index = head->index;
        if (head == start_copy) start_copy_alive = false;
        cut->remove_part_vector(head, former_last, true);
      } else {
        cut->remove_part_vector(former_last, head, true);
      }
    } else {
      SEGMENT_PTR* former_last = cut->last_;
      cut->close_vector();
      if (mark_pending) former_last->edge = false;
    }
  }

  // Each line's crossings in order along it: columns by y, rows by x.
  for (auto [lines, along] : {std::pair{&columns, 2}, std::pair{&rows, 1}}) {
    for (VECTOR& line : *lines) {
      SEGMENT_PTR* from = line.first_;
      SEGMENT_PTR* to = line.last_;
      line.set_positions_from_x_or_y_vector(along);
      line.sort_part_by_position_vector(from, to);
    }
  }

  if (start_copy_alive && start_copy->twin() == nullptr) {
    SEGMENT_PTR* node = start_copy;
    cut->remove_segment_vector(node, true);
  }

  if (cleanup && cut->nb_vertices_ > 1)
    cut->grid_outline_cleanup_vector(header, rows, columns, this);
  return cut;
}

}  // namespace vorozo
