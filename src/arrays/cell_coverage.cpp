/*
 * Works out how much of each grid cell a polygon covers and stores it in the array's values. The
 * passes depend on their order: the centre measure first marks whole cells, then cells with a
 * vertex inside are clipped, then the other cells on the boundary take an area for each piece of
 * it. The later passes add to what the first one left and reduce modulo the cell area, so a whole
 * area already present drops out. The flags in done keep a clipped cell out of the last pass, and
 * any fill value is applied at the end as a scale.
 */
#include "arrays/cell_coverage.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/selection_mask.hpp"
#include "core/error.hpp"
#include "core/grid.hpp"
#include "geometry/vector.hpp"

namespace vorozo {

namespace {

constexpr double eps = kGridTolerance;

// The ring of a polygon's chain, one point per node.
std::vector<RingPoint> ring_of(const VECTOR& polygon) {
  std::vector<RingPoint> ring;
  // A negative vertex count is taken as 0 here, since the cast would otherwise turn it into a huge
  // size. The loop below also stops at a null link, so the ring may hold fewer points than the
  // count.
  ring.reserve(static_cast<std::size_t>(std::max(polygon.nb_vertices(), 0)));
  const SEGMENT_PTR* node = polygon.first();
  for (std::int32_t k = 0; k < polygon.nb_vertices() && node != nullptr; ++k, node = node->next) {
    ring.push_back({node->vertex->x, node->vertex->y, node->edge});
  }
  return ring;
}

// Rows and columns of the cells an edge band [lo, hi] can touch, with one
// cell of margin, clamped to 1..n; first > last when none.
void band_cells(double lo, double hi, double o, double d, std::int32_t n, std::int32_t& first,
                std::int32_t& last) {
  const double a = std::floor((lo - o) / d);  // cell index - 1 of lo
  const double b = std::floor((hi - o) / d);
  // Written as negated comparisons so that a NaN coordinate also ends as an empty band. The limits
  // n and -1 still admit bands one cell outside the grid, whose margin reaches cell n or cell 1.
  if (!(a <= static_cast<double>(n)) || !(b >= -1.0)) {
    first = 1;
    last = 0;
    return;
  }
  // With o = 0, d = 1 and n = 10, the band [2.3, 4.6] gives a = 2 and b = 4: it touches cells 3 to
  // 5, and the margin makes it 2 to 6. Clamping is done in double, before the conversion, so a far
  // coordinate cannot overflow the integer.
  first = static_cast<std::int32_t>(std::max(a, 1.0));  // (a + 1) - 1
  last = static_cast<std::int32_t>(std::min(b + 2.0, static_cast<double>(n)));
}

// Single-precision reduction of an accumulated value modulo the cell area.
inline float modulo_area(float v, float area) noexcept {
  // With area 4, a value of 5.5 becomes 1.5, and exactly 4 becomes 0, so a full cell cannot be
  // told from an empty one afterwards.
  const float q = std::floor(v / area);
  const float p = q * area;
  return v - p;
}

// The left part of a cell (its area, single precision) cut by one piece of
// the boundary from (x1, y1) to (x2, y2) lying in cell i.
// The height (width) of the higher (righter) end is taken above the piece's
// own cell: a remainder modulo the spacing would read an end on the cell's
// top (right) edge a rounding off a multiple as 0, and the piece's area as
// its complement's.
float left_area(double x1, double y1, double x2, double y2, double xl, double xr, double yb,
                double dx, double dy) noexcept {
  const double wx = std::fabs(x2 - x1);
  const double wy = std::fabs(y2 - y1);
  // The piece spans the whole width, so its left is above it when it runs right and below it when
  // it runs left. In a unit cell, running from (0, 0.2) to (1, 0.6) gives r = 0.6 and wy = 0.4,
  // hence (2 * 0.4 + 0.4) / 2 = 0.6 above it.
  if (wx >= dx - eps) {
    double r = std::clamp(std::max(y1, y2) - yb, 0.0, dy);
    if (r == 0.0) r = dy;
    return static_cast<float>(x2 > x1 ? (2.0 * (dy - r) + wy) * dx / 2.0
                                      : (2.0 * r - wy) * dx / 2.0);
  }
  // The same trapezoid turned a quarter: a piece running up has its left on the low-x side, one
  // running down on the high-x side.
  if (wy >= dy - eps) {
    double r = std::clamp(std::max(x1, x2) - xl, 0.0, dx);
    if (r == 0.0) r = dx;
    return static_cast<float>(y2 > y1 ? (2.0 * r - wx) * dy / 2.0
                                      : (2.0 * (dx - r) + wx) * dy / 2.0);
  }
  // A corner cut off: the left part is the triangle or the rest.
  const auto triangle = static_cast<float>(wx * wy / 2.0);
  bool is_triangle = false;
  // Which side is the triangle depends on whether the piece starts on a vertical or a horizontal
  // side of the cell. In a unit cell, (0, 0.5) to (0.5, 1) starts on the left side and rises, so
  // the left part is the corner triangle, 0.125. Run backwards it starts on the top, fails both
  // tests of the other branch and gives 0.875.
  if (x1 - xl < eps || xr - x1 < eps) {
    is_triangle = (x1 > x2 && y2 <= y1) || (x1 <= x2 && y2 > y1);
  } else {
    is_triangle = (x2 > x1 && y1 > y2) || (x2 <= x1 && y1 <= y2);
  }
  return is_triangle ? triangle : static_cast<float>(dx * dy - static_cast<double>(triangle));
}

}  // namespace

std::vector<std::vector<double>> centre_row_crossings(VECTOR& polygon,
                                                      const HEADER_QUOR_GENERIC& grid) {
  std::vector<VECTOR> rows;
  std::vector<VECTOR> columns;
  // The cutter needs somewhere to put the column cuts too, but the crossings come from the rows
  // alone.
  polygon.cut_by_grid_vector(grid, rows, columns, true, false, eps);
  std::vector<std::vector<double>> crossings(rows.size());
  for (std::size_t j = 0; j < rows.size(); ++j) {
    VECTOR& row = rows[j];
    // Thinning must come before the count is read below, or the pairs of crossings would no longer
    // bound the inside stretches.
    row.remove_border_vertices_vector(grid.origx, grid.nbx, grid.dx);
    const SEGMENT_PTR* node = row.first();
    for (std::int32_t k = 0; k < row.nb_vertices() && node != nullptr; ++k, node = node->next) {
      crossings[j].push_back(node->vertex->x);
    }
  }
  return crossings;
}

// ---- Clipping ------------------------------------------------------------------------

double doubled_area_in_square(std::span<const RingPoint> ring, std::span<const std::int32_t> edges,
                              const CellSquare& square) noexcept {
  const double w = square.width;
  const double h = square.height;
  const auto n = static_cast<std::int32_t>(ring.size());
  double sum = 0.0;
  for (const std::int32_t k : edges) {
    const RingPoint& a = ring[static_cast<std::size_t>(k)];
    const RingPoint& b = ring[static_cast<std::size_t>(k + 1 == n ? 0 : k + 1)];
    const double ax = a.x - square.xl;
    const double ay = a.y - square.yb;
    const double ex = b.x - a.x;
    const double ey = b.y - a.y;
    // Where the edge crosses the square's four lines, in order along it:
    // between two of them clamping is affine, so the clamped piece is
    // straight.
    double t[6];
    // Six slots are enough: the two ends of the edge plus at most one crossing for each of the
    // four lines.
    int m = 0;
    t[m++] = 0.0;
    const auto cross = [&](double p, double q, double line) {
      // Strict on both sides, so an edge that merely ends on a line, or runs along it, adds no cut
      // and q - p is never 0 in the division.
      if ((p < line && q > line) || (p > line && q < line)) t[m++] = (line - p) / (q - p);
    };
    cross(ax, ax + ex, 0.0);
    cross(ax, ax + ex, w);
    cross(ay, ay + ey, 0.0);
    cross(ay, ay + ey, h);
    // Insertion sort of the crossings; t[0] stays in place and the closing 1.0 is appended after
    // the sort.
    for (int s = 2; s < m; ++s) {
      for (int r = s; r > 1 && t[r] < t[r - 1]; --r) std::swap(t[r], t[r - 1]);
    }
    t[m++] = 1.0;
    double px = std::clamp(ax, 0.0, w);
    double py = std::clamp(ay, 0.0, h);
    for (int s = 1; s < m; ++s) {
      // The last point is computed from b itself, not from a plus the edge vector, so it equals
      // the start of the next edge to the last bit and the clamped ring has no gaps.
      const double qx = std::clamp(s + 1 == m ? b.x - square.xl : ax + t[s] * ex, 0.0, w);
      const double qy = std::clamp(s + 1 == m ? b.y - square.yb : ay + t[s] * ey, 0.0, h);
      // In a unit square at the origin, the edge (0.5, -0.5) to (0.5, 1.5) is cut at t = 0.25 and
      // 0.75. Its outer parts clamp to single points and add 0, and the middle adds 0.5 * 1 - 0.5
      // * 0 = 0.5.
      sum += px * qy - qx * py;
      px = qx;
      py = qy;
    }
  }
  return sum;
}

RingEdgeIndex::RingEdgeIndex(std::span<const RingPoint> ring, double x0, double y0, double dx,
                             double dy, std::int32_t nbx, std::int32_t nby,
                             const std::vector<bool>& wanted_columns,
                             const std::vector<bool>& wanted_rows)
    : by_column_(static_cast<std::size_t>(std::max(nbx, 0))),
      by_row_(static_cast<std::size_t>(std::max(nby, 0))) {
  const auto n = static_cast<std::int32_t>(ring.size());
  // Edges are visited in ascending k, which leaves each list sorted and free of duplicates;
  // edges_of_cell relies on that for its merge.
  for (std::int32_t k = 0; k < n; ++k) {
    const RingPoint& a = ring[static_cast<std::size_t>(k)];
    if (!a.active) continue;
    const RingPoint& b = ring[static_cast<std::size_t>(k + 1 == n ? 0 : k + 1)];
    std::int32_t first = 0;
    std::int32_t last = 0;
    band_cells(std::min(a.x, b.x), std::max(a.x, b.x), x0, dx, nbx, first, last);
    for (std::int32_t i = first; i <= last; ++i) {
      if (wanted_columns[static_cast<std::size_t>(i - 1)])
        by_column_[static_cast<std::size_t>(i - 1)].push_back(k);
    }
    band_cells(std::min(a.y, b.y), std::max(a.y, b.y), y0, dy, nby, first, last);
    for (std::int32_t j = first; j <= last; ++j) {
      if (wanted_rows[static_cast<std::size_t>(j - 1)])
        by_row_[static_cast<std::size_t>(j - 1)].push_back(k);
    }
  }
}

void RingEdgeIndex::edges_of_cell(std::int32_t i, std::int32_t j,
                                  std::vector<std::int32_t>& out) const {
  const auto& c = by_column_[static_cast<std::size_t>(i - 1)];
  const auto& r = by_row_[static_cast<std::size_t>(j - 1)];
  out.clear();
  // A union, not an intersection: an edge passing above the cell shares just its column, yet
  // clamps onto the top side and still adds area. An edge present in both lists comes out once.
  std::set_union(c.begin(), c.end(), r.begin(), r.end(), std::back_inserter(out));
}

// ---- The operation ---------------------------------------------------------------------

void QUOR_REAL_2D::cell_fractions_inside_vector_real_2d(VECTOR& polygon, double shift_x,
                                                        double shift_y,
                                                        std::optional<float> fill_value,
                                                        bool by_centres, bool exact, bool reset) {
  // Leaves before the reset, so for an unused or open polygon the values stay as they were, even
  // when reset is true.
  if (!polygon.used || !polygon.closed()) return;
  if (nbx <= 0 || nby <= 0) return;
  if (!values.allocated() || values.size() < cell_count()) {
    throw ArgumentError("cell_fractions_inside_vector_real_2d: the array " + filename +
                        " has fewer values than cells");
  }
  // The shift is applied to a copy of the header, so the array itself does not move.
  HEADER_QUOR_ARRAY grid = get_header_array(0);
  grid.origx += shift_x;
  grid.origy += shift_y;
  const double x0 = grid.origx;
  const double y0 = grid.origy;
  const auto area = static_cast<float>(dx * dy);
  const double tau = static_cast<double>(5e-7F) * dx * dy;

  std::vector<std::vector<double>> rows;
  if (by_centres) rows = centre_row_crossings(polygon, grid);
  if (reset) values.zero();
  for (std::size_t j = 1; j <= rows.size(); ++j) {
    mark_between_crossings(std::span<const double>(rows[j - 1]), x0, dx, nbx,
                           &value(1, static_cast<std::int32_t>(j)), area);
  }

  if (!exact) {
    if (fill_value) {
      for (float& v : values.span().first(cell_count())) {
        // An exact comparison, so just the cells holding precisely one cell area are replaced;
        // anything else, such as a sum left from earlier calls without reset, is kept.
        if (v == area) v = *fill_value;
      }
    }
    return;
  }

  const std::vector<RingPoint> ring = ring_of(polygon);
  const auto n = static_cast<std::int32_t>(ring.size());
  double orientation = 0.0;
  if (n > 0) {
    const SEGMENT_PTR* node = polygon.first();
    // Twice the signed area, positive for a counter-clockwise polygon. Coordinates are taken from
    // the grid origin to keep the products small when the map coordinates are large.
    for (std::int32_t k = 0; k < polygon.nb_segments() && node->next != nullptr;
         ++k, node = node->next) {
      const VERTEX& a = *node->vertex;
      const VERTEX& b = *node->next->vertex;
      orientation += (a.x - x0) * (b.y - y0) - (a.y - y0) * (b.x - x0);
    }
  }
  std::vector<std::uint8_t> done(cell_count(), 0);
  const auto cell_at = [&](std::int32_t i, std::int32_t j) {
    return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nbx) +
           static_cast<std::size_t>(i - 1);
  };

  // Cells holding a vertex clear of their edges are clipped.
  std::vector<std::pair<std::int32_t, std::int32_t>> clipped;
  for (const RingPoint& p : ring) {
    const double fx = std::fmod(p.x - x0, dx);
    const double fy = std::fmod(p.y - y0, dy);
    // Points left of or below the origin give a negative remainder and fail here as well. Vertices
    // on or near a cell edge are left to the pass over boundary pieces.
    if (!(fx > eps && fy > eps && fx < dx - eps && fy < dy - eps)) continue;
    const std::int32_t i = cell_index(p.x, x0, dx);
    const std::int32_t j = cell_index(p.y, y0, dy);
    if (i < 1 || i > nbx || j < 1 || j > nby || done[cell_at(i, j)] != 0) continue;
    done[cell_at(i, j)] = 1;
    clipped.emplace_back(i, j);
  }
  if (!clipped.empty()) {
    std::vector<bool> wanted_columns(static_cast<std::size_t>(nbx), false);
    std::vector<bool> wanted_rows(static_cast<std::size_t>(nby), false);
    for (const auto& [i, j] : clipped) {
      wanted_columns[static_cast<std::size_t>(i - 1)] = true;
      wanted_rows[static_cast<std::size_t>(j - 1)] = true;
    }
    const RingEdgeIndex index(ring, x0, y0, dx, dy, nbx, nby, wanted_columns, wanted_rows);
    std::vector<std::int32_t> edges;
    for (const auto& [i, j] : clipped) {
      const double xl = cell_centre(i, x0, dx) - dx / 2.0;
      const double xr = cell_centre(i, x0, dx) + dx / 2.0;
      const double yb = cell_centre(j, y0, dy) - dy / 2.0;
      const double yt = cell_centre(j, y0, dy) + dy / 2.0;
      index.edges_of_cell(i, j, edges);
      const double sc = doubled_area_in_square(ring, edges, {xl, yb, xr - xl, yt - yb});
      const double a = std::fabs(sc) / 2.0;
      float& v = value(i, j);
      // The centre measure's result cancels out: with area 4 and 1.5 covered, a starting value of
      // 0 gives 1.5, and a starting value of 4 gives 5.5, which reduces to 1.5. When the clipped
      // area has the opposite sign to the polygon, its complement is added.
      v = sc * orientation > 0.0 ? static_cast<float>(static_cast<double>(v) + a)
                                 : static_cast<float>(static_cast<double>(v + area) - a);
      v = modulo_area(v, area);
      // A covered area that rounds to the whole cell would be reduced to 0.
      if (v == 0.0F && a > static_cast<double>(area) / 2.0) v = area;
    }
  }

  // The other cells the boundary crosses: the polygon cut at every cell
  // edge, its own vertices between the cuts (the cutter numbers each cut by
  // the segment it lies on), one piece of boundary per cell.
  HEADER_QUOR_ARRAY edges_grid = grid;
  // The cutter works along the centre lines of the grid it is given, so moving the origin back by
  // half a cell puts those lines on the cell edges. The extra row and column supply the last edge:
  // nbx cells have nbx + 1 of them.
  edges_grid.nbx = nbx + 1;
  edges_grid.nby = nby + 1;
  edges_grid.origx = x0 - dx / 2.0;
  edges_grid.origy = y0 - dy / 2.0;
  std::vector<VECTOR> edge_rows;
  std::vector<VECTOR> edge_columns;
  const std::unique_ptr<VECTOR> cuts =
      polygon.cut_by_grid_vector(edges_grid, edge_rows, edge_columns, true, false, eps);
  // Holds pointers into the chain owned by cuts, which must outlive the loop that copies them into
  // pieces.
  std::vector<std::vector<const VERTEX*>> cuts_of_segment(static_cast<std::size_t>(n));
  {
    const SEGMENT_PTR* node = cuts->first();
    for (std::int32_t k = 0; k < cuts->nb_vertices() && node != nullptr; ++k, node = node->next) {
      if (node->alt_index >= 1 && node->alt_index <= n) {
        cuts_of_segment[static_cast<std::size_t>(node->alt_index - 1)].push_back(
            node->vertex.get());
      }
    }
  }
  std::vector<RingPoint> pieces;
  for (std::int32_t k = 0; k < n; ++k) {
    const RingPoint& p = ring[static_cast<std::size_t>(k)];
    pieces.push_back(p);
    for (const VERTEX* c : cuts_of_segment[static_cast<std::size_t>(k)]) {
      // A cut takes the active flag of the segment it lies on, so a link into an inclusion stays
      // inactive in all its parts.
      pieces.push_back({c->x, c->y, p.active});
    }
  }
  const auto m = static_cast<std::int32_t>(pieces.size());
  for (std::int32_t k = 0; k < m && polygon.nb_segments() > 0; ++k) {
    const RingPoint& p = pieces[static_cast<std::size_t>(k)];
    if (!p.active) continue;
    const RingPoint& q = pieces[static_cast<std::size_t>(k + 1 == m ? 0 : k + 1)];
    const double x1 = p.x, y1 = p.y, x2 = q.x, y2 = q.y;
    // A piece lying exactly along a cell edge divides no cell, and its midpoint would fall between
    // two of them.
    if ((x1 == x2 && std::fmod(x1 - x0, dx) == 0.0) || (y1 == y2 && std::fmod(y1 - y0, dy) == 0.0))
      continue;
    // The midpoint picks the cell because the ends usually lie on edges shared with a neighbour.
    const std::int32_t i = cell_index((x1 + x2) / 2.0, x0, dx);
    const std::int32_t j = cell_index((y1 + y2) / 2.0, y0, dy);
    if (i < 1 || i > nbx || j < 1 || j > nby || done[cell_at(i, j)] != 0) continue;
    const double xl = cell_centre(i, x0, dx) - dx / 2.0;
    const double xr = cell_centre(i, x0, dx) + dx / 2.0;
    const double yb = cell_centre(j, y0, dy) - dy / 2.0;
    const float a = left_area(x1, y1, x2, y2, xl, xr, yb, dx, dy);
    if (!(static_cast<double>(a) > tau && std::fabs(static_cast<double>(a - area)) > tau)) continue;
    float& v = value(i, j);
    // Several pieces may cross one cell. For a counter-clockwise strip in a cell of area 1, left
    // parts of 0.7 and 0.6 add up to 1.3, which reduces to the 0.3 between them. For a clockwise
    // polygon the inside is on the right, hence the complement.
    v = orientation > 0.0 ? v + a : (v + area) - a;
    v = modulo_area(v, area);
  }

  if (fill_value) {
    // Turns areas into shares of the fill value, for every cell, including those the boundary does
    // not touch.
    const float f = *fill_value / area;
    for (float& v : values.span().first(cell_count())) v *= f;
  }
}

std::unique_ptr<QUOR_REAL_2D> QUOR_REAL_2D::vector_fraction_array_real_2d(VECTOR& polygon) const {
  auto fractions = std::make_unique<QUOR_REAL_2D>();
  fractions->init_array(get_header_array(0));
  // A fill value of 1 makes the result a fraction of the cell, from 0 to about 1.
  fractions->cell_fractions_inside_vector_real_2d(polygon, 0.0, 0.0, 1.0F, true, true);
  return fractions;
}

}  // namespace vorozo
