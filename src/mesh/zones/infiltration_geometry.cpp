/*
 * Turns one geometry source, either a list of cells, a zone-number array or polygons, into the
 * cell addresses and weights of a set of infiltration zones. A build reads the source, counts the
 * cells per zone, checks the counts against the set, and then links; the counts size the zones'
 * cell lists, so counting and linking must meet the same cells in the same way. An array on the
 * mesh's grid is matched cell by cell, one on another grid by overlap areas around the mesh
 * points. Points and cell classes found while counting are kept for linking. The helpers for
 * points inside polygons and for covered areas work on their arguments alone.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "arrays/quor_array.hpp"
#include "core/codes.hpp"
#include "core/error.hpp"
#include "core/grid.hpp"
#include "core/log_file.hpp"
#include "core/text.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/mesh_gen.hpp"
#include "mesh/zones/infiltration_zone.hpp"

namespace vorozo {

namespace {

// Origins this close to a whole number of cells apart lie on the same grid.
constexpr double kAlignTolerance = 1e-10;

// A name of blanks alone counts as not given, which is how the optional files are left out.
bool blank(const std::string& name) {
  return trim_blanks(name).empty();
}

// Whether origins a and b lie a whole number of cells of size d apart,
// either way round: a remainder just below d is as good as one just above 0.
bool on_cell_lines(double a, double b, double d) {
  // fmod keeps the sign of a - b, hence fabs. With a - b = 0.3 and d = 0.1 the remainder comes out
  // near 0.1 instead of 0, and the second test accepts it. The tolerance is absolute, in the units
  // of the coordinates.
  const double r = std::fabs(std::fmod(a - b, d));
  return r <= kAlignTolerance || r >= d - kAlignTolerance;
}

// Overlap of [a1, a2] and [b1, b2].
double overlap(double a1, double a2, double b1, double b2) {
  // Disjoint intervals would give a negative length, so they are cut to 0: [0, 2] and [1.5, 3.5]
  // share 0.5, [0, 1] and [3, 4] nothing.
  return std::max(0.0, std::min(a2, b2) - std::max(a1, b1));
}

// The defaults describe an empty window: with i2 below i1 and j2 below j1, loops over it do not
// run.
struct CellWindow {
  std::int32_t i1 = 1, i2 = 0, j1 = 1, j2 = 0;
};

// The cells of grid h that polygon's box touches, one more all round,
// within the grid; empty for a polygon without vertices.
CellWindow cells_around(const VECTOR& polygon, const HEADER_QUOR_GENERIC& h) {
  CellWindow w;
  double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  const SEGMENT_PTR* s = polygon.first();
  for (std::int32_t k = 0; k < polygon.nb_vertices() && s != nullptr; ++k, s = s->next) {
    const VERTEX& v = *s->vertex;
    // The first vertex starts the box; starting from 0 would stretch it to the coordinate origin.
    if (k == 0) {
      x1 = x2 = v.x;
      y1 = y2 = v.y;
    }
    x1 = std::min(x1, v.x), x2 = std::max(x2, v.x);
    y1 = std::min(y1, v.y), y2 = std::max(y2, v.y);
  }
  if (polygon.nb_vertices() < 1 || h.nbx < 1 || h.nby < 1) return w;
  // The bounds are compared as reals before the conversion, because converting a double outside
  // the range of int32 is undefined. With n = 50, -3.2 gives 1, 70.0 gives 50 and 12.7 gives 12.
  const auto clamp = [](double c, std::int32_t n) {
    if (!(c >= 1.0)) return 1;  // NaN too
    return c >= static_cast<double>(n) ? n : static_cast<std::int32_t>(c);
  };
  w.i1 = clamp(cell_index_as_real(x1, h.origx, h.dx) - 1.0, h.nbx);
  w.i2 = clamp(cell_index_as_real(x2, h.origx, h.dx) + 1.0, h.nbx);
  w.j1 = clamp(cell_index_as_real(y1, h.origy, h.dy) - 1.0, h.nby);
  w.j2 = clamp(cell_index_as_real(y2, h.origy, h.dy) + 1.0, h.nby);
  return w;
}

}  // namespace

// Appends to points without clearing it, so the polygons of one zone can be gathered by repeated
// calls; a point inside two of them is then listed twice. The search zone holds its own copy of
// the polygon.
void append_mesh_points_inside(MESH_GEN& mesh, const VECTOR& polygon, std::vector<VERTEX>& points) {
  EXCHANGE_ZONE inside;
  inside.polyline = std::make_unique<VECTOR>();
  inside.polyline->copy_vector(polygon);
  if (const auto found = mesh.get_exchange_coordinates(4, &inside)) {
    for (std::int32_t p = 1; p <= found->count; ++p) points.push_back(found->point(p));
  }
}

// The coverage operation writes a whole cell where a centre lies inside,
// which would wipe what an earlier polygon covered of that cell: each
// polygon is measured on scratch, then added over the cells it can reach.
void add_polygon_coverage(QUOR_REAL_2D& coverage, QUOR_REAL_2D& scratch, VECTOR& polygon) {
  scratch.cell_fractions_inside_vector_real_2d(polygon, 0.0, 0.0, std::nullopt, true, true, false);
  const CellWindow w = cells_around(polygon, scratch.get_header_array());
  for (std::int32_t j = w.j1; j <= w.j2; ++j) {
    for (std::int32_t i = w.i1; i <= w.i2; ++i) {
      coverage.value(i, j) += scratch.value(i, j);
      // Cleared for the next polygon, whose window may overlap this one.
      scratch.value(i, j) = 0.0F;
    }
  }
}

// Gives the covered area of the cell holding p and sets it to 0, so a second point in that cell
// gets 0 and the area is counted once. i and j are set even when p lies outside the array; the
// result is then 0.
double take_covered_area(QUOR_REAL_2D& coverage, const HEADER_QUOR_ARRAY& h, const VERTEX& p,
                         std::int32_t& i, std::int32_t& j) {
  i = cell_index(p.x, h.origx, h.dx);
  j = cell_index(p.y, h.origy, h.dy);
  if (i < 1 || i > coverage.nbx || j < 1 || j > coverage.nby) return 0.0;
  const auto a = static_cast<double>(coverage.value(i, j));
  coverage.value(i, j) = 0.0F;
  return a;
}

GEOMETRY_INFILTRATION_ZONE::GEOMETRY_INFILTRATION_ZONE() = default;
GEOMETRY_INFILTRATION_ZONE::~GEOMETRY_INFILTRATION_ZONE() = default;

// Usable only between the start of a build, which sets the zone set, and the freeing of the
// geometry, which clears it; outside that span it throws.
MESH_GEN& GEOMETRY_INFILTRATION_ZONE::mesh() const {
  if (zones == nullptr || zones->mesh == nullptr) {
    throw ArgumentError("infiltration zone geometry: no zone set or no mesh");
  }
  return *zones->mesh;
}

LOG_FILE& GEOMETRY_INFILTRATION_ZONE::log() const {
  return mesh().logs[0];
}

// Multiplies by the factor and divides by the divisor at (i, j), each only where its array is
// loaded and has that cell; elsewhere the weight passes unchanged. Weight 0.5 with factor 2 and
// divisor 4 gives 0.25. The indices are used as given, with no comparison of grids.
double GEOMETRY_INFILTRATION_ZONE::scale_at(std::int32_t i, std::int32_t j, double weight) const {
  const auto inside = [i, j](const QUOR_ARRAY& a) {
    return i >= 1 && i <= a.nbx && j >= 1 && j <= a.nby;
  };
  if (has_factor && factor_array && factor_array->values.allocated() && inside(*factor_array)) {
    weight *= static_cast<double>(factor_array->value(i, j));
  }
  if (has_divisor && divisor_array && divisor_array->values.allocated() && inside(*divisor_array)) {
    weight /= divisor_array->value(i, j);
  }
  return weight;
}

void GEOMETRY_INFILTRATION_ZONE::read_geometry_infiltration_zone() {
  if (!blank(factor_file)) {
    has_factor = true;
    if (!factor_array) factor_array = std::make_unique<QUOR_REAL_2D>();
    factor_array->read_file_array(clean_text(factor_file));
  }
  if (!blank(divisor_file)) {
    has_divisor = true;
    if (!divisor_array) divisor_array = std::make_unique<QUOR_DOUBLE_2D>();
    divisor_array->read_file_array(clean_text(divisor_file));
  }
  // The factor and divisor have been read by now; without a geometry name no cell source is
  // loaded.
  if (blank(file)) return;
  const std::string name = clean_text(file);
  if (kind == kCellList) {
    cell_list = std::make_unique<CellList>(read_cell_list_file(name));
  } else if (kind == kZoneArray) {
    const HEADER_QUOR_ARRAY h = mesh().get_header_mesh();
    zone_array = std::make_unique<QUOR_INTEGER_2D>();
    zone_array->filename = array_file_name(name);
    // The header comes first because its type code decides how the values are read: reals need
    // rounding, anything else goes to the integer reader.
    zone_array->read_header_array();
    if (zone_array->type_code == type_code_real_2d) {
      QUOR_REAL_2D reals;
      reals.read_file_array(name);
      // The header still says real; the type is changed before the integer storage is made.
      zone_array->type_code = type_code_integer_2d;
      zone_array->allocate_data_integer_2d();
      const std::size_t n = std::min(reals.values.size(), zone_array->values.size());
      for (std::size_t k = 0; k < n; ++k) {
        // Halves away from zero: 2.5 is zone 3.
        zone_array->values[k] = static_cast<std::int32_t>(std::lround(reals.values[k]));
      }
    } else {
      zone_array->read_data_integer_2d();
    }
    // Cell sizes must match exactly. Origins may differ, but only by whole cells in both
    // directions; otherwise the array is handled as one on another grid.
    same_grid = zone_array->dx == h.dx && zone_array->dy == h.dy;
    same_origin = zone_array->origx == h.origx && zone_array->origy == h.origy;
    if (!same_origin && same_grid) {
      same_grid = on_cell_lines(h.origx, zone_array->origx, h.dx) &&
                  on_cell_lines(h.origy, zone_array->origy, h.dy);
    }
    shift_i = shift_j = 0;
    if (same_grid && !same_origin) {
      // The shift is added to an array index to get the mesh index: array origin 120, mesh origin
      // 100 and dx 10 give 2, so array column 1 is mesh column 3. Rounding keeps a quotient such
      // as 1.9999999 from becoming 1.
      shift_i = static_cast<std::int32_t>(std::lround((zone_array->origx - h.origx) / h.dx));
      shift_j = static_cast<std::int32_t>(std::lround((zone_array->origy - h.origy) / h.dy));
    }
  } else if (kind == kPolygons) {
    const HEADER_QUOR_ARRAY h = mesh().get_header_mesh();
    polygons = std::make_unique<ZONES>();
    polygons->read_zones(name, h.translx, h.transly);
  }
}

// Fills cell_counts, min_zone and max_zone. Numbers outside the set are not counted but still
// enter the extremes, except that array values below 1 are skipped altogether.
void GEOMETRY_INFILTRATION_ZONE::count_cells_geometry_infiltration_zone() {
  const std::int32_t nb = std::max(zones->nb_zones, 0);
  cell_counts.assign(static_cast<std::size_t>(nb), 0);
  const auto count = [&](std::int32_t z) {
    if (z >= 1 && z <= nb) ++cell_counts[static_cast<std::size_t>(z - 1)];
  };
  if (kind == kCellList && cell_list) {
    // Reversed extremes let the first row set both. An empty list leaves them reversed, and the
    // check then raises no warning and visits no zone.
    min_zone = std::numeric_limits<std::int32_t>::max();
    max_zone = std::numeric_limits<std::int32_t>::min();
    for (std::int32_t r = 1; r <= cell_list->rows; ++r) {
      // A list without a fourth column gives zone 0, which the check reports.
      const std::int32_t z = cell_list->columns >= 4 ? (*cell_list)(r, 4) : 0;
      min_zone = std::min(min_zone, z);
      max_zone = std::max(max_zone, z);
      count(z);
    }
  } else if (kind == kPolygons && polygons) {
    min_zone = 1;
    max_zone = polygons->zones.count();
    if (max_zone > nb_max) log().write_stop_log_file(kInfiltrationMaxIndexMessage);
    const std::int32_t last = std::min(max_zone, nb);
    // The points found here are the ones linked: each polygon is searched once.
    zone_points_.assign(static_cast<std::size_t>(std::max(last, 0)), {});
    for (std::int32_t z = 1; z <= last; ++z) {
      std::vector<VERTEX>& points = zone_points_[static_cast<std::size_t>(z - 1)];
      for (const auto& polygon : polygons->zones(z)->vectors) {
        append_mesh_points_inside(mesh(), *polygon, points);
      }
      cell_counts[static_cast<std::size_t>(z - 1)] = static_cast<std::int32_t>(points.size());
    }
  } else if (kind == kZoneArray && zone_array && same_grid) {
    // Class z holds the cells of value z: zones start at 1 whatever the
    // smallest value, so an array without a cell of 0 still numbers them right.
    const HEADER_QUOR_ARRAY h = mesh().get_header_mesh();
    classes_.clear();
    std::int32_t largest = 0;
    const QUOR_INTEGER_2D& a = *zone_array;
    for (std::int32_t j = 1; j <= a.nby; ++j) {
      // Array cells that fall outside the mesh after the shift are ignored, also for the largest
      // number.
      const std::int32_t mj = j + shift_j;
      if (mj < 1 || mj > h.nby) continue;
      for (std::int32_t i = 1; i <= a.nbx; ++i) {
        const std::int32_t mi = i + shift_i;
        if (mi < 1 || mi > h.nbx) continue;
        const std::int32_t z = a.value(i, j);
        if (z < 1) continue;
        // Taken before the limit is applied, so a number too high is still noticed: with nb_max 3,
        // a value of 5 makes largest 5 and leads to one stop entry after the scan.
        largest = std::max(largest, z);
        if (z > nb_max || z > nb) continue;
        if (classes_.size() < static_cast<std::size_t>(z))
          classes_.resize(static_cast<std::size_t>(z));
        // The stored index is the array's own, not the mesh's, so it must be unpacked with the
        // array's nbx.
        classes_[static_cast<std::size_t>(z - 1)].push_back(ij_to_index_8(i, j, a.nbx));
        count(z);
      }
    }
    min_zone = 1;
    max_zone = largest;
    if (max_zone > nb_max) log().write_stop_log_file(kInfiltrationMaxIndexMessage);
  } else if (kind == kZoneArray && zone_array) {
    // The start values sit at the opposite ends so that the numbers found can move them.
    min_zone = nb_max;
    max_zone = 1;
    const HEADER_QUOR_ARRAY h = zone_array->get_header_array();
    const auto points = mesh().get_exchange_coordinates(4);
    for (std::int32_t p = 1; points && p <= points->count; ++p) {
      VERTEX at = points->point(p);
      at.dimension = 2;
      std::int32_t i1 = 0, i2 = -1, j1 = 0, j2 = -1;
      at.cell_range_around_vertex(h, i1, i2, &j1, &j2);
      for (std::int32_t i = i1; i <= i2; ++i) {
        for (std::int32_t j = j1; j <= j2; ++j) {
          const std::int32_t z = zone_array->value(i, j);
          if (z < 1) continue;
          min_zone = std::min(min_zone, z);
          max_zone = std::max(max_zone, z);
          if (z > nb_max) {
            log().write_stop_log_file(kInfiltrationMaxIndexMessage);
          } else {
            // What is counted is a pair of mesh point and array cell: a point whose range takes in
            // four cells of zone 2 adds 4 to that zone.
            count(z);
          }
        }
      }
    }
  }
}

// Must run after counting and before linking, since linking fills the cell lists examined here.
// Each problem gets its own warning, and a single stop entry closes them.
void GEOMETRY_INFILTRATION_ZONE::check_geometry_infiltration_zone() {
  bool warned = false;
  const auto warn = [&](const char* message) {
    log().write_warning_log_file(message);
    warned = true;
  };
  if (min_zone <= 0) warn("Problem in infiltration zones : min zone <=0");
  if (max_zone > zones->nb_zones) warn("Problem in infiltration zones : max zone > nb_max");
  const std::int32_t first = std::max(min_zone, 1);
  // The smallest of these sizes bounds the loop, so a zone number above the set cannot index past
  // either list.
  const std::int32_t last =
      std::min({max_zone, zones->nb_zones, static_cast<std::int32_t>(zones->zones.size()),
                static_cast<std::int32_t>(cell_counts.size())});
  for (std::int32_t k = first; k <= last; ++k) {
    if (cell_counts[static_cast<std::size_t>(k - 1)] <= 0) continue;
    const INFILTRATION_ZONE& zone = zones->zones[static_cast<std::size_t>(k - 1)];
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(std::max(zone.nb_cells, 0)),
                                         zone.cells.size());
    // An address already present means that an earlier geometry gave this zone cells, and the new
    // counts would give it a second set.
    if (std::any_of(zone.cells.begin(), zone.cells.begin() + static_cast<std::ptrdiff_t>(n),
                    [](const double* c) { return c != nullptr; })) {
      warn("Problem in infiltration zones : multiple geometry for one zone");
    }
  }
  if (warned) log().write_stop_log_file("Problem in infiltration zones : required action !");
}

// The set is borrowed, not owned, and its mesh must be set before the call. The file names, kind,
// which and nb_max are inputs to be filled in beforehand. The branches below test the source in
// the same order as the counting did.
void GEOMETRY_INFILTRATION_ZONE::build_geometry_infiltration_zones(INFILTRATION_ZONES& set) {
  zones = &set;
  read_geometry_infiltration_zone();
  count_cells_geometry_infiltration_zone();
  check_geometry_infiltration_zone();
  if (kind == kCellList && cell_list) {
    link_cell_list();
  } else if (kind == kPolygons && polygons) {
    link_polygons();
  } else if (kind == kZoneArray && zone_array && same_grid) {
    link_aligned_array();
  } else if (kind == kZoneArray && zone_array) {
    link_other_grid_array();
  }
}

void GEOMETRY_INFILTRATION_ZONE::link_cell_list() {
  const std::int32_t n =
      std::min<std::int32_t>(zones->nb_zones, static_cast<std::int32_t>(cell_counts.size()));
  for (std::int32_t z = 1; z <= n; ++z) {
    const std::int32_t cells = cell_counts[static_cast<std::size_t>(z - 1)];
    // A zone without rows is passed over and keeps the cells it had.
    if (cells <= 0) continue;
    INFILTRATION_ZONE& zone = zones->zones[static_cast<std::size_t>(z - 1)];
    zone.allocate_infiltration_zone_cells(cells);
    zone.link_infiltration_zone_cells_from_list(*cell_list, which);
  }
}

// Measures each zone's polygons on the mesh's grid, then hands the zone its points from the
// counting together with the areas. A zone with no points still has its cell list reallocated,
// unlike with a cell list file.
void GEOMETRY_INFILTRATION_ZONE::link_polygons() {
  const HEADER_QUOR_ARRAY h = mesh().get_header_mesh();
  if (!coverage_array) coverage_array = std::make_unique<QUOR_REAL_2D>();
  coverage_array->init_real_2d(h);
  coverage_array->allocate_data_real_2d();
  // Scratch for one polygon at a time, on the same grid as the coverage so that indices agree.
  QUOR_REAL_2D one;
  one.init_real_2d(h);
  one.allocate_data_real_2d();
  const std::int32_t nb =
      std::min<std::int32_t>(zones->nb_zones, static_cast<std::int32_t>(cell_counts.size()));
  for (std::int32_t z = 1; z <= nb; ++z) {
    INFILTRATION_ZONE& zone = zones->zones[static_cast<std::size_t>(z - 1)];
    zone.allocate_infiltration_zone_cells(cell_counts[static_cast<std::size_t>(z - 1)]);
    // Zones beyond those in the polygon file have no points or polygons to link.
    if (z > polygons->zones.count() || static_cast<std::size_t>(z) > zone_points_.size()) continue;
    // A zone's areas are its own: what an earlier zone left in cells it
    // did not link is dropped.
    coverage_array->values.zero();
    for (const auto& polygon : polygons->zones(z)->vectors) {
      add_polygon_coverage(*coverage_array, one, *polygon);
    }
    zone.link_infiltration_zone_cells_from_points(zone_points_[static_cast<std::size_t>(z - 1)],
                                                  *coverage_array, *this);
  }
}

void GEOMETRY_INFILTRATION_ZONE::link_aligned_array() {
  const HEADER_QUOR_ARRAY h = mesh().get_header_mesh();
  const QUOR_INTEGER_2D& a = *zone_array;
  // Class z - 1 holds only cells of value z (z at most the zone count), as
  // counted: it is zone z's, which its first cell confirms.
  for (std::size_t z = 1; z <= classes_.size(); ++z) {
    const std::vector<std::int64_t>& cells = classes_[z - 1];
    if (cells.empty()) continue;
    std::int32_t i = 0, j = 0;
    index8_to_ij(cells.front(), a.nbx, i, j);
    if (a.value(i, j) != static_cast<std::int32_t>(z)) {
      log().write_stop_log_file("Problem in infiltration zones : patch /= loop");
      continue;
    }
    INFILTRATION_ZONE& zone = zones->zones[z - 1];
    zone.allocate_infiltration_zone_cells(cell_counts[z - 1]);
    // The zone's whole area, since its cells are entirely covered: 3 cells of 10 by 10 give 300.
    zone.weight_sum = static_cast<double>(cells.size()) * h.dx * h.dy;
    zone.link_infiltration_zone_cells_from_indices(cells, a.nbx, *this);
  }
}

// Spreads each mesh point over the array cells around it. A rectangle the size of one array cell,
// centred on the point, is cut by those cells, and each piece gives the zone of its cell one
// entry. A mesh cell can therefore appear several times in a zone, or in several zones.
void GEOMETRY_INFILTRATION_ZONE::link_other_grid_array() {
  MESH_GEN& m = mesh();
  const HEADER_QUOR_ARRAY mh = m.get_header_mesh();
  const double cell_area = mh.dx * mh.dy;
  const HEADER_QUOR_ARRAY h = zone_array->get_header_array();
  const std::int32_t nb =
      std::min<std::int32_t>(zones->nb_zones, static_cast<std::int32_t>(cell_counts.size()));
  for (std::int32_t z = 1; z <= nb; ++z) {
    // All zones are sized before the scan, because the points meet the zones in mixed order;
    // filled holds the next free entry of each.
    zones->zones[static_cast<std::size_t>(z - 1)].allocate_infiltration_zone_cells(
        cell_counts[static_cast<std::size_t>(z - 1)]);
  }
  std::vector<std::int32_t> filled(static_cast<std::size_t>(std::max(nb, 0)), 0);
  const auto points = m.get_exchange_coordinates(4);
  for (std::int32_t p = 1; points && p <= points->count; ++p) {
    VERTEX at = points->point(p);
    at.dimension = 2;
    std::int32_t i1 = 0, i2 = -1, j1 = 0, j2 = -1;
    at.cell_range_around_vertex(h, i1, i2, &j1, &j2);
    // A rectangle of one array cell centred on the mesh cell's point.
    const double x1 = at.x - 0.5 * h.dx, x2 = at.x + 0.5 * h.dx;
    const double y1 = at.y - 0.5 * h.dy, y2 = at.y + 0.5 * h.dy;
    for (std::int32_t i = i1; i <= i2; ++i) {
      for (std::int32_t j = j1; j <= j2; ++j) {
        const std::int32_t z = zone_array->value(i, j);
        if (z < 1 || z > nb || z > nb_max) continue;
        INFILTRATION_ZONE& zone = zones->zones[static_cast<std::size_t>(z - 1)];
        std::int32_t& c = filled[static_cast<std::size_t>(z - 1)];
        // Keeps the writes inside the entries made from the counts.
        if (c >= zone.nb_cells) continue;
        const double cx = h.origx + (i - 1) * h.dx, cy = h.origy + (j - 1) * h.dy;
        // With array cells of 10 by 10 from origin 0 and a point at (12, 15), the rectangle spans
        // 7 to 17 and 10 to 20. Cell (1, 2) gets 3 * 10 = 30 and cell (2, 2) gets 7 * 10 = 70; on
        // mesh cells of 20 by 20 the weights before scaling are 0.075 and 0.175.
        const double covered = overlap(x1, x2, cx, cx + h.dx) * overlap(y1, y2, cy, cy + h.dy);
        CellAddress address;
        address.x = at.x;
        address.y = at.y;
        zone.cells[static_cast<std::size_t>(c)] = m.get_pointer_to_unknown(which, address);
        // The sum takes the plain area, while the weight below also carries the factor and
        // divisor.
        zone.weight_sum += covered;
        zone.weights[static_cast<std::size_t>(c)] = scale_at(i, j, covered / cell_area);
        ++c;
      }
    }
  }
  for (std::int32_t z = 1; z <= nb; ++z) {
    // Left until all points are done, because a zone's sum is complete only then.
    zones->zones[static_cast<std::size_t>(z - 1)].normalize_infiltration_zone_weights(true);
  }
}

// Releases the sources and the working lists; the linked cells stay with the zone set. Clearing
// the pointer to the set makes mesh() throw until the next build.
void GEOMETRY_INFILTRATION_ZONE::free_geometry_infiltration_zones() noexcept {
  factor_array.reset();
  divisor_array.reset();
  zone_array.reset();
  cell_list.reset();
  polygons.reset();
  coverage_array.reset();
  cell_counts.clear();
  classes_.clear();
  zone_points_.clear();
  zones = nullptr;
}

}  // namespace vorozo
