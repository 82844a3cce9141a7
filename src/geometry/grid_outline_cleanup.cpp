// Clean-up of a cut vector and its line vectors (grid_cutting.cpp), so that
// the crossings of every grid line come in inside/outside pairs.
//
// Comparisons of coordinates are exact: the cutter puts every crossing
// exactly on its line. Nodes removed from the cut vector are either freed
// (which unsets every twin designating them) or unlinked and kept, marked
// removed, so that a line node still designating one is found and freed on a
// later stretch of its line.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/grid.hpp"
#include "core/grid_header.hpp"
#include "geometry/vector.hpp"
#include "geometry/vertex_operations.hpp"

namespace vorozo {

namespace {

// One family of grid lines (rows: y = const) with its perpendicular family.
struct LineFamily {
  bool rows;
  double origin;  // across the lines
  double step;
  std::int32_t count;
  double perpendicular_origin;
  double perpendicular_step;

  LineFamily(const HEADER_QUOR_GENERIC& h, bool rows_)
      : rows(rows_),
        origin(rows_ ? h.origy : h.origx),
        step(rows_ ? h.dy : h.dx),
        count(rows_ ? h.nby : h.nbx),
        perpendicular_origin(rows_ ? h.origx : h.origy),
        perpendicular_step(rows_ ? h.dx : h.dy) {}

  double across(const VERTEX& v) const { return rows ? v.y : v.x; }
  double along(const VERTEX& v) const { return rows ? v.x : v.y; }
  // The line (from 1) that the coordinate lies on exactly; 0 for none.
  std::int32_t line_of(double c) const {
    const std::int32_t k = cell_index(c, origin, step);
    return k >= 1 && k <= count && cell_centre(k, origin, step) == c ? k : 0;
  }
  bool on_perpendicular_line(const VERTEX& v) const {
    const double a = along(v);
    return cell_centre(cell_index(a, perpendicular_origin, perpendicular_step),
                       perpendicular_origin, perpendicular_step) == a;
  }
};

// The cut vector's source, by segment number (the cutter's alt_index).
class SourceOutline {
 public:
  explicit SourceOutline(const VECTOR* source) {
    if (source == nullptr) return;
    closed_ = source->closed();
    SEGMENT_PTR* node = source->first();
    for (std::int32_t k = 0; k < source->nb_segments() && node != nullptr; ++k) {
      segments_.push_back(node);
      node = node->next;
    }
  }

  // Whether the outline between the crossings found on segments k1 and k2
  // runs along the line: every vertex between them on it and no link among
  // the segments between. Without the source, or for nodes it did not
  // number, the coordinates alone decide (true).
  bool along_line(std::int32_t k1, std::int32_t k2, const LineFamily& f, double c) const {
    const auto n = static_cast<std::int32_t>(segments_.size());
    if (n == 0 || k1 < 1 || k2 < 1 || k1 > n || k2 > n || k1 == k2) return true;
    std::int32_t steps = k2 - k1;
    if (steps < 0) {
      if (!closed_) return false;
      steps += n;
    }
    for (std::int32_t m = 1; m <= steps; ++m) {
      const SEGMENT_PTR* s = segments_[static_cast<std::size_t>((k1 - 1 + m) % n)];
      if (std::fabs(f.across(*s->vertex) - c) > kGridTolerance) return false;
      if (m < steps && !s->edge) return false;
    }
    return true;
  }

 private:
  std::vector<const SEGMENT_PTR*> segments_;
  bool closed_ = false;
};

// R takes X's vertex (use counts follow).
void share_vertex(SEGMENT_PTR& r, const SEGMENT_PTR& x) {
  if (r.vertex == x.vertex) return;
  if (r.vertex && r.vertex->use_count > 0) --r.vertex->use_count;
  r.vertex = x.vertex;
  ++r.vertex->use_count;
}

// The node of the line vector holding a vertex equal to v, and whether it
// stands at an odd place (1st, 3rd, ...).
SEGMENT_PTR* find_in_line(const VECTOR& line, const VERTEX& v, bool& odd) {
  SEGMENT_PTR* node = line.first();
  for (std::int32_t k = 1; k <= line.nb_vertices() && node != nullptr; ++k, node = node->next) {
    if (equal_vertices(*node->vertex, v)) {
      odd = k % 2 == 1;
      return node;
    }
  }
  return nullptr;
}

bool holds_node(const VECTOR& line, const SEGMENT_PTR* target) {
  const SEGMENT_PTR* node = line.first();
  for (std::int32_t k = 0; k < line.nb_vertices() && node != nullptr; ++k, node = node->next) {
    if (node == target) return true;
  }
  return false;
}

}  // namespace

void VECTOR::grid_outline_cleanup_vector(const HEADER_QUOR_GENERIC& header,
                                         std::vector<VECTOR>& rows, std::vector<VECTOR>& columns,
                                         const VECTOR* source) {
  collapse_grid_line_stretches_vector(header, rows, columns, source);
  remove_empty_intervals_vector(header, rows, columns);
}

void VECTOR::collapse_grid_line_stretches_vector(const HEADER_QUOR_GENERIC& header,
                                                 std::vector<VECTOR>& rows,
                                                 std::vector<VECTOR>& columns,
                                                 const VECTOR* source) {
  need_chain_();
  const SourceOutline outline(source);
  std::vector<SEGMENT_PTR*> interior;
  for (const bool by_rows : {true, false}) {
    const LineFamily f(header, by_rows);
    std::vector<VECTOR>& lines = by_rows ? rows : columns;
    if (static_cast<std::int32_t>(lines.size()) < f.count) return;

    // Drops a cut node that held a crossing now moved; one that a
    // perpendicular line still designates stays, twinned to it.
    const auto drop = [this](SEGMENT_PTR* node) {
      if (SEGMENT_PTR* other = node->designated_by(); other != nullptr) {
        node->set_twin(other);
        return false;
      }
      remove_segment_vector(node, true);
      return true;
    };

    SEGMENT_PTR* s = first_;
    if (s == nullptr || s->index <= 0) continue;
    while (true) {
      if (nb_vertices_ < 3) return;
      const std::int32_t start_index = s->index;
      SEGMENT_PTR* following = s->next;
      const double c = f.across(*s->vertex);
      const std::int32_t j = f.line_of(c);
      if (j != 0) {
        // The stretch: the outline itself runs on the line from S to E.
        SEGMENT_PTR* e = s;
        for (std::int32_t steps = 0; steps <= nb_vertices_ && e->next != nullptr && e->next != s;
             ++steps) {
          SEGMENT_PTR* n = e->next;
          if (f.across(*n->vertex) != c || !outline.along_line(e->alt_index, n->alt_index, f, c)) {
            break;
          }
          e = n;
        }
        if (e != s) {
          VECTOR& line = lines[static_cast<std::size_t>(j - 1)];
          SEGMENT_PTR* const after = e->next;
          interior.clear();
          for (SEGMENT_PTR* n = s->next; n != e; n = n->next) interior.push_back(n);
          std::sort(interior.begin(), interior.end());

          // The first and last nodes of the stretch whose crossing is on
          // this line, with the line node the scan matched.
          SEGMENT_PTR* fj = nullptr;
          SEGMENT_PTR* rf = nullptr;
          bool odd = false;
          for (SEGMENT_PTR* n = s;; n = n->next) {
            if (n->twin() != nullptr) rf = find_in_line(line, *n->twin()->vertex, odd);
            if (rf != nullptr) {
              fj = n;
              break;
            }
            if (n == e) break;
          }
          if (fj != nullptr) {
            SEGMENT_PTR* lj = nullptr;
            SEGMENT_PTR* rl = nullptr;
            bool odd_last = false;
            for (SEGMENT_PTR* n = e;; n = n->previous) {
              if (n->twin() != nullptr) rl = find_in_line(line, *n->twin()->vertex, odd_last);
              if (rl != nullptr) {
                lj = n;
                break;
              }
              if (n == s) break;
            }
            bool e_alive = true;
            bool s_alive = true;
            const auto drop_tracked = [&](SEGMENT_PTR* node) {
              const bool is_s = node == s;
              const bool is_e = node == e;
              if (drop(node)) {
                s_alive = s_alive && !is_s;
                e_alive = e_alive && !is_e;
              }
            };
            if (fj != lj) {
              if (!equal_vertices(*fj->vertex, *s->vertex)) {
                rf->set_twin(s);
                s->set_twin(rf);
                share_vertex(*rf, *s);
                drop_tracked(fj);
              }
              if (!equal_vertices(*lj->vertex, *e->vertex)) {
                rl->set_twin(e);
                e->set_twin(rl);
                share_vertex(*rl, *e);
                drop_tracked(lj);
              }
            } else {
              const double sa = f.along(*s->vertex);
              const double ea = f.along(*e->vertex);
              SEGMENT_PTR* end = odd ? (ea <= sa ? e : s) : (sa > ea ? s : e);
              rf->set_twin(end);
              share_vertex(*rf, *end);
              if (!equal_vertices(*fj->vertex, *rf->vertex)) drop_tracked(fj);
            }

            if (!interior.empty()) {
              // The line's other crossings inside the stretch go; the cut
              // nodes behind them leave the chain unless a perpendicular
              // line crosses there.
              SEGMENT_PTR* p = line.first_;
              while (p != nullptr) {
                SEGMENT_PTR* next = p->next;
                SEGMENT_PTR* t = p->twin();
                if (t != nullptr && t->removed) {
                  line.remove_segment_vector(p, true);
                } else if (t != nullptr &&
                           std::binary_search(interior.begin(), interior.end(), t) &&
                           ((t->previous != nullptr &&
                             f.across(*t->previous->vertex) == f.across(*p->vertex)) ||
                            (t->next != nullptr &&
                             f.across(*t->next->vertex) == f.across(*p->vertex)))) {
                  const bool stays = f.on_perpendicular_line(*t->vertex);
                  if (!stays) remove_segment_vector(t, false);
                  line.remove_segment_vector(p, true);
                  if (stays && t->twin() == nullptr) t->set_twin(t->designated_by());
                }
                p = next;
              }
            }
            if (!s_alive && after == s) break;
            following = e_alive ? e : after;
          } else {
            // No crossing of this line in the stretch: left as it is.
            following = e;
          }
        }
      }
      if (following == nullptr || following->index <= start_index) break;
      s = following;
    }
  }
}

void VECTOR::remove_empty_intervals_vector(const HEADER_QUOR_GENERIC& header,
                                           std::vector<VECTOR>& rows,
                                           std::vector<VECTOR>& columns) {
  need_chain_();
  for (const bool by_rows : {false, true}) {
    // Pairs on a line of this family; a point also on a perpendicular line
    // keeps its pair.
    const LineFamily f(header, by_rows);
    std::vector<VECTOR>& lines = by_rows ? rows : columns;
    const auto n = std::min<std::size_t>(lines.size(), static_cast<std::size_t>(f.count));
    for (std::size_t k = 0; k < n; ++k) {
      VECTOR& line = lines[k];
      SEGMENT_PTR* p = line.first_;
      while (p != nullptr && p->next != nullptr) {
        SEGMENT_PTR* q = p->next;
        if (equal_vertices(*p->vertex, *q->vertex) && !f.on_perpendicular_line(*p->vertex)) {
          SEGMENT_PTR* const continuation = q->next;
          // Freeing a cut node unsets the twins that designate it, so q's
          // twin is read after p's went.
          if (SEGMENT_PTR* t1 = p->twin(); t1 != nullptr) remove_segment_vector(t1, true);
          if (SEGMENT_PTR* t2 = q->twin(); t2 != nullptr) remove_segment_vector(t2, true);
          line.remove_segment_vector(p, true);
          line.remove_segment_vector(q, true);
          p = continuation;
        } else {
          p = q->next;
        }
      }
    }
  }
}

void VECTOR::remove_short_grid_line_segments_vector(const HEADER_QUOR_GENERIC& header,
                                                    std::vector<VECTOR>& rows,
                                                    std::vector<VECTOR>& columns) {
  need_chain_();
  for (const bool by_rows : {true, false}) {
    const LineFamily f(header, by_rows);
    std::vector<VECTOR>& lines = by_rows ? rows : columns;
    SEGMENT_PTR* p = first_;
    if (p == nullptr || p->index <= 0) continue;
    while (true) {
      if (nb_segments_ < 1) return;
      const std::int32_t start_index = p->index;
      SEGMENT_PTR* q = p->next;
      if (q == nullptr) break;
      const double c = f.across(*p->vertex);
      const std::int32_t j = f.line_of(c);
      if (j != 0 && f.across(*q->vertex) == c && static_cast<std::int32_t>(lines.size()) >= j) {
        const double lo = std::min(f.along(*p->vertex), f.along(*q->vertex));
        const double hi = std::max(f.along(*p->vertex), f.along(*q->vertex));
        const double o = f.perpendicular_origin;
        const double d = f.perpendicular_step;
        std::int32_t k1 = cell_index(lo, o, d);
        if (cell_centre(k1, o, d) < lo) ++k1;
        std::int32_t k2 = cell_index(hi, o, d);
        if (hi < cell_centre(k2, o, d)) --k2;
        if (k2 < k1) {
          VECTOR& line = lines[static_cast<std::size_t>(j - 1)];
          for (SEGMENT_PTR* end : {p, q}) {
            SEGMENT_PTR* t = end->twin();
            if (t != nullptr && line.nb_vertices_ > 0 && holds_node(line, t)) {
              line.remove_segment_vector(t, true);
            }
          }
          SEGMENT_PTR* after = q->next;
          if (after == p) after = nullptr;
          remove_segment_vector(p, true);
          remove_segment_vector(q, true);
          q = after;
        }
      }
      p = q;
      if (p == nullptr || p->index <= start_index) break;
    }
  }
}

void VECTOR::remove_border_vertices_vector(double x0, std::int32_t n, double dx) {
  need_chain_();
  const double x1 = x0 + n * dx;
  std::int32_t left = 0;
  std::int32_t right = 0;
  SEGMENT_PTR* node = first_;
  for (std::int32_t k = 0; k < nb_vertices_ && node != nullptr; ++k, node = node->next) {
    if (node->vertex->x == x0) ++left;
    if (node->vertex->x == x1) ++right;
  }
  // An odd count keeps the innermost, an even one the two outermost.
  if (left > 2) {
    for (std::int32_t k = 0; k < (left % 2 == 1 ? left - 1 : left - 2); ++k) {
      SEGMENT_PTR* gone = left % 2 == 1 ? first_ : first_->next;
      remove_segment_vector(gone, false);
    }
  }
  if (right > 2) {
    for (std::int32_t k = 0; k < (right % 2 == 1 ? right - 1 : right - 2); ++k) {
      SEGMENT_PTR* gone = right % 2 == 1 ? last_ : last_->previous;
      remove_segment_vector(gone, false);
    }
  }
}

}  // namespace vorozo
