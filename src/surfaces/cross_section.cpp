/*
 * Turns a river cross section into a hydraulic table and places it in plan. For the table,
 * depth_levels picks the water depths from the sorted profile elevations and WettedSweep climbs
 * them in order, while add_wetted_segment holds the rule for one segment that the sweep and the
 * single-depth query share. In plan, the trace is crossed with support vectors and bank lines, and
 * the bank distances then cut both the trace and the profile. A profile must be cut before its
 * table is built, since place_banks_cross_section does not rebuild the table.
 */
#include "surfaces/cross_section.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/dynamic_lists.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/sorting.hpp"
#include "geometry/geometry_lists.hpp"
#include "geometry/vector_file.hpp"
#include "geometry/vertex_operations.hpp"
#include "geometry/zone.hpp"

namespace vorozo {

namespace {

// Elevation differences at or below this are one elevation; a segment this
// flat that straddles the water line wets nothing.
constexpr double level_tolerance = 1e-8;

// Adds the wetted share of the profile segment (s1, z1) -> (s2, z2) at the
// water level to a, p and w.
inline void add_wetted_segment(double s1, double z1, double s2, double z2, double level,
                               double z_min, double& a, double& p, double& w) noexcept {
  const double ds = s2 - s1;
  const double dz = z2 - z1;
  // On a sloping segment a level equal to the lower end is dry, while one equal to the higher end
  // goes on to the crossing formula below, which then covers the full length.
  if (level <= z1 && level <= z2) {
    // Zero depth on a flat stretch of the bottom: wet, without area.
    if (level == z_min && z1 == z_min && z2 == z_min) {
      const double len = std::sqrt(ds * ds + dz * dz);
      p += len;
      w += len;
    }
    return;
  }
  if (level > z1 && level > z2) {
    a += ds * (level - (z1 + z2) * 0.5);  // signed: an overhang subtracts
    p += std::sqrt(ds * ds + dz * dz);
    w += std::fabs(ds);
    return;
  }
  if (std::fabs(dz) <= level_tolerance) return;
  // sw is where the water line meets the segment. From (0, 0) to (4, 2) at level 1: sw = 2, h = 1
  // and m = 2, so the area grows by 1, the perimeter by sqrt(5) and the width by 2. m keeps the
  // sign of ds, so an overhang subtracts area here too.
  const double sw = s1 + ds / dz * (level - z1);
  const double h = level > z2 ? level - z2 : level - z1;
  const double m = level > z2 ? s2 - sw : sw - s1;
  a += m * h * 0.5;
  p += std::sqrt(m * m + h * h);
  w += std::fabs(m);
}

// The same over a profile held in contiguous arrays, its closing segment
// included when closed.
void wetted_profile(const std::vector<double>& s, const std::vector<double>& z, bool closed,
                    double level, double z_min, double& a, double& p, double& w) noexcept {
  a = p = w = 0.0;
  const std::size_t n = s.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    add_wetted_segment(s[i], z[i], s[i + 1], z[i + 1], level, z_min, a, p, w);
  }
  if (closed && n > 0) add_wetted_segment(s[n - 1], z[n - 1], s[0], z[0], level, z_min, a, p, w);
}

// The wetted area, perimeter and width of a profile at ascending water
// levels, in one sweep: a segment lies wholly below a level from the level
// above its higher end on, so wholly wet segments are summed once into
// running totals and only the segments that straddle a level are walked
// at it. Elevations are taken from z_min, which keeps the running area
// sums from cancelling.
class WettedSweep {
 public:
  // Prepares each segment once and orders the indices twice, by higher and by lower end, so that
  // at() can move through both with cursors. Fewer than two vertices give no segment, and the
  // results are then zero at any level.
  WettedSweep(const std::vector<double>& s, const std::vector<double>& z, bool closed, double z_min)
      : z_min_(z_min) {
    const std::size_t n = s.size();
    const std::size_t count = n < 2 ? 0 : (closed ? n : n - 1);
    segments_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t j = i + 1 < n ? i + 1 : 0;
      Segment g{s[i], z[i], s[j], z[j]};
      const double ds = g.s2 - g.s1;
      const double dz = g.z2 - g.z1;
      g.low = std::min(g.z1, g.z2);
      g.high = std::max(g.z1, g.z2);
      g.ds = ds;
      // The area over a submerged segment, ds * (level - mean elevation), equals ds * depth minus
      // this term, so the sums over all wet segments need one product per level. From (0, 1) to
      // (2, 3) with z_min 0 the term is 4, and at depth 5 the area is 10 - 4 = 6.
      g.area_at_bottom = ds * ((g.z1 + g.z2) * 0.5 - z_min);
      g.length = std::sqrt(ds * ds + dz * dz);
      segments_.push_back(g);
    }
    by_high_.resize(count);
    by_low_.resize(count);
    for (std::size_t i = 0; i < count; ++i)
      by_high_[i] = by_low_[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(by_high_.begin(), by_high_.end(), [this](std::uint32_t a, std::uint32_t b) {
      return segments_[a].high < segments_[b].high;
    });
    std::stable_sort(by_low_.begin(), by_low_.end(), [this](std::uint32_t a, std::uint32_t b) {
      return segments_[a].low < segments_[b].low;
    });
  }

  // The next level (depth from z_min), at or above the previous one.
  void at(double depth, double& a, double& p, double& w) {
    // Depths must not go back down between calls: the cursors only advance, and wholly wet
    // segments stay in the totals.
    const double level = z_min_ + depth;
    while (next_wet_ < by_high_.size() && segments_[by_high_[next_wet_]].high < level) {
      const Segment& g = segments_[by_high_[next_wet_++]];
      wet_ds_ += g.ds;
      wet_area_at_bottom_ += g.area_at_bottom;
      wet_perimeter_ += g.length;
      wet_width_ += std::fabs(g.ds);
    }
    // Segments enter once the level is strictly above their lower end. One passed entirely since
    // the last level is already in the totals, and the loop below drops it again.
    while (next_entering_ < by_low_.size() && segments_[by_low_[next_entering_]].low < level) {
      straddling_.push_back(by_low_[next_entering_++]);
    }
    a = wet_ds_ * depth - wet_area_at_bottom_;
    p = wet_perimeter_;
    w = wet_width_;
    std::size_t kept = 0;
    for (const std::uint32_t i : straddling_) {
      const Segment& g = segments_[i];
      // This test must match the one that fills the totals: together they count each entered
      // segment exactly once.
      if (g.high < level) continue;  // wholly wet now: in the totals
      straddling_[kept++] = i;
      add_wetted_segment(g.s1, g.z1, g.s2, g.z2, level, z_min_, a, p, w);
    }
    straddling_.resize(kept);
  }

 private:
  struct Segment {
    double s1, z1, s2, z2;
    double low = 0.0;
    double high = 0.0;
    double ds = 0.0;
    double area_at_bottom = 0.0;  // ds times the mean height above z_min
    double length = 0.0;
  };
  double z_min_;
  std::vector<Segment> segments_;
  std::vector<std::uint32_t> by_high_;
  std::vector<std::uint32_t> by_low_;
  // After a call: the segments with their lower end below its level and their higher end at or
  // above it.
  std::vector<std::uint32_t> straddling_;
  std::size_t next_wet_ = 0;
  std::size_t next_entering_ = 0;
  // Signed sum, used for the area; wet_width_ sums absolute values, so the two differ where s runs
  // backwards.
  double wet_ds_ = 0.0;
  double wet_area_at_bottom_ = 0.0;
  double wet_perimeter_ = 0.0;
  double wet_width_ = 0.0;
};

// The depth levels of the sorted elevations: 0, then every distinct
// elevation above the first, and with a step the multiples of the step
// from the elevation below inside every wider gap. Counted first, as reals:
// a gap of 1e300 has more steps than any integer holds, and more levels
// than max_table_levels are refused, naming the section.
std::vector<double> depth_levels(const std::vector<double>& sorted, std::optional<double> step,
                                 const std::string& section) {
  // This pass repeats the conditions of the second one, so that the limit is checked before any
  // level is stored. Elevations 0, 0.5 and 3 with a step of 1 add 1 and then 3 to the first level:
  // five in all, 0, 0.5, 1.5, 2.5 and 3.
  double levels_needed = 1.0;
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    const double g = sorted[i] - sorted[i - 1];
    if (!(g > level_tolerance)) continue;
    if (step && g - *step > level_tolerance) {
      levels_needed += std::floor(g / *step) + (std::fmod(g, *step) > level_tolerance ? 1 : 0);
    } else {
      ++levels_needed;
    }
  }
  // Written as a negation so that a count that is not a number is refused as well.
  if (!(levels_needed <= max_table_levels)) {
    throw ArgumentError("compute_table_cross_section: the section \"" + section + "\" would need " +
                        ftn::format_scientific(levels_needed, 0, 3) + " depth levels at the step " +
                        ftn::format_fixed(step.value_or(0.0), 0, 6) + ", more than the " +
                        std::to_string(max_table_levels) + " a table holds");
  }
  const auto count = static_cast<std::size_t>(levels_needed);
  std::vector<double> levels;
  levels.reserve(count);
  levels.push_back(0.0);
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    const double g = sorted[i] - sorted[i - 1];
    if (!(g > level_tolerance)) continue;
    const double previous = levels.back();
    if (step && g - *step > level_tolerance) {
      const double h = *step;
      const auto k = static_cast<std::size_t>(std::floor(g / h));
      for (std::size_t j = 1; j <= k; ++j) levels.push_back(previous + static_cast<double>(j) * h);
      // A remainder within the tolerance means the last multiple already stands for the upper
      // elevation, so no second level is added for it.
      if (std::fmod(g, h) > level_tolerance) levels.push_back(previous + g);
    } else {
      levels.push_back(previous + g);
    }
  }
  return levels;
}

// The 7-character logical field: "#TRUE# " or "#FALSE#".
void append_flag_field(std::string& out, bool value) {
  const std::size_t at = out.size();
  out += vector_file_flag(value);
  out.resize(at + 7, ' ');
}

}  // namespace

void CROSS_SECTION::require_trace(const char* operation) const {
  const PROPERTIES_CROSS_SECTION& p = properties;
  if (!p.trace_start || !p.trace_end || p.trace.nb_vertices() < 2) {
    throw Error(std::string(operation) + ": the section \"" + name + "\" has no trace");
  }
}

// ---- Properties line --------------------------------------------------------------

void CROSS_SECTION::write_properties_vector(std::string& out) const {
  const PROPERTIES_CROSS_SECTION& p = properties;
  if (!p.trace_start || !p.trace_end || !p.bed_point) {
    throw Error("write_properties_cross_section: the section \"" + name +
                "\" has no trace ends or no bed point");
  }
  const auto integer = [&](std::int32_t v) {
    ftn::append_integer(out, v, 12);
    out += ',';
  };
  const auto real = [&](double v) {
    ftn::append_fixed_or_full(out, v, 15, 8);
    out += ',';
  };
  integer(p.attribute_int_1);
  integer(p.attribute_int_2);
  real(p.attribute_real);
  append_flag_field(out, p.attribute_flag_1);
  out += ',';
  append_flag_field(out, p.attribute_flag_2);
  out += ',';
  integer(p.section_number);
  // Only x and y are written, in the order the reader expects. The support position and vector are
  // not part of the line, so the crossing search must run again after a read.
  const VERTEX* points[] = {p.trace_start.get(), p.trace_end.get(), p.bed_point.get(), &p.left_bank,
                            &p.right_bank};
  for (const VERTEX* v : points) {
    real(v->x);
    real(v->y);
  }
  append_flag_field(out, p.attribute_flag_3);
  out += '\n';
}

void CROSS_SECTION::read_properties_vector(ftn::ListReader& reader) {
  // Values are read and checked in local variables first, so a line refused there leaves the
  // section's properties as they were.
  std::int32_t ints[3] = {0, 0, 0};
  double real = 0.0;
  double xy[10] = {};
  std::string flags[3];
  read_described_record(
      reader, [&] { return "the properties line of the section \"" + name + "\""; }, ints[0],
      ints[1], real, flags[0], flags[1], ints[2], xy[0], xy[1], xy[2], xy[3], xy[4], xy[5], xy[6],
      xy[7], xy[8], xy[9], flags[2]);
  // The trace, bed point and banks are places.
  static constexpr const char* places[10] = {
      "the trace start's x", "the trace start's y", "the trace end's x", "the trace end's y",
      "the bed point's x",   "the bed point's y",   "the left bank's x", "the left bank's y",
      "the right bank's x",  "the right bank's y"};
  for (int k = 0; k < 10; ++k) {
    require_finite(reader.source(), reader.line_number(),
                   std::string(places[k]) + " of the section \"" + name + "\"", xy[k]);
  }
  PROPERTIES_CROSS_SECTION& p = properties;
  p.attribute_int_1 = ints[0];
  p.attribute_int_2 = ints[1];
  p.attribute_real = real;
  p.attribute_flag_1 = read_vector_file_flag(flags[0]);
  p.attribute_flag_2 = read_vector_file_flag(flags[1]);
  p.section_number = ints[2];
  p.trace_start = std::make_shared<VERTEX>(xy[0], xy[1]);
  p.trace_end = std::make_shared<VERTEX>(xy[2], xy[3]);
  p.bed_point = std::make_shared<VERTEX>(xy[4], xy[5]);
  p.left_bank = VERTEX(xy[6], xy[7]);
  p.right_bank = VERTEX(xy[8], xy[9]);
  p.attribute_flag_3 = read_vector_file_flag(flags[2]);
  // The trace gets the same vertex objects as the ends, so moving an end later, as
  // place_banks_cross_section does, moves the trace with it.
  p.trace.init_vector();
  p.trace.add_vertex_vector(p.trace_start);
  p.trace.add_vertex_vector(p.trace_end);
}

// x holds s and y an elevation, so a true chain length would mix the two: from (0, 0) to (3, 4) a
// position advances by 3, not 5.
void CROSS_SECTION::update_positions_vector(SEGMENT_PTR* start, SEGMENT_PTR* end, bool planar,
                                            bool /*x_only*/) {
  VECTOR::update_positions_vector(start, end, planar, true);
}

// ---- Hydraulics -------------------------------------------------------------------

void CROSS_SECTION::hydraulic_properties_cross_section(double depth, double& area,
                                                       double& perimeter, double& width) const {
  area = perimeter = width = 0.0;
  // z_min is the value compute_table_cross_section last set, or 0 by default, so depth counts from
  // the lowest point only once the table has been built for the current profile.
  const double level = z_min + depth;
  const SEGMENT_PTR* node = first();
  for (std::int32_t i = 0; i < nb_segments() && node != nullptr && node->next != nullptr; ++i) {
    const VERTEX& a = *node->vertex;
    const VERTEX& b = *node->next->vertex;
    add_wetted_segment(a.x, a.y, b.x, b.y, level, z_min, area, perimeter, width);
    node = node->next;
  }
}

void CROSS_SECTION::compute_table_cross_section(std::optional<std::int32_t> columns,
                                                std::optional<double> step,
                                                std::optional<double> wall_height) {
  const std::int32_t c = columns && *columns != 0 ? *columns : 4;
  if (c < 1) {
    throw ArgumentError("compute_table_cross_section: " + std::to_string(c) +
                        " columns asked for the section \"" + name + "\"");
  }
  if (step && !(*step > 0.0)) {
    throw ArgumentError("compute_table_cross_section: the step " + ftn::format_fixed(*step, 0, 6) +
                        " given for the section \"" + name + "\" is not positive");
  }
  // The profile once into contiguous arrays: every level walks it.
  const std::int32_t n = nb_vertices();
  std::vector<double> s;
  std::vector<double> z;
  s.reserve(static_cast<std::size_t>(n));
  z.reserve(static_cast<std::size_t>(n));
  const SEGMENT_PTR* node = first();
  for (std::int32_t i = 0; i < n && node != nullptr; ++i, node = node->next) {
    s.push_back(node->vertex->x);
    z.push_back(node->vertex->y);
  }
  if (!s.empty()) {
    s_min = s_max = s[0];
    z_min = z_max = z[0];
    for (std::size_t i = 1; i < s.size(); ++i) {
      s_min = std::min(s_min, s[i]);
      s_max = std::max(s_max, s[i]);
      z_min = std::min(z_min, z[i]);
      z_max = std::max(z_max, z[i]);
    }
  }
  std::vector<double> sorted = z;
  quicksort_double(1, static_cast<int>(sorted.size()), sorted);
  // Called before the table is reset, so a refusal leaves the old rows; the box already describes
  // the current profile by then.
  const std::vector<double> levels = depth_levels(sorted, step, name);

  const auto f = static_cast<std::int32_t>(levels.size());
  const bool wall = wall_height && *wall_height > 0.0;
  table.init_tabular_values();
  table.allocate_tabular_values(wall ? f + 1 : f, c);
  TableArray& t = table.values;
  const bool closing = closed() && nb_segments() == n && n > 1;
  WettedSweep sweep(s, z, closing, z_min);
  double a = 0.0;
  double p = 0.0;
  double w = 0.0;
  for (std::int32_t r = 1; r <= f; ++r) {
    const double d = levels[static_cast<std::size_t>(r - 1)];
    // The sweep admits a segment only when the level is strictly above its lower end, so at depth
    // 0 it would miss a flat bottom; the direct walk counts it.
    if (d == 0.0) {
      // The bottom level: only a flat bottom is wet there.
      wetted_profile(s, z, closing, z_min, z_min, a, p, w);
    } else {
      sweep.at(d, a, p, w);
    }
    t(r, 1) = d;
    if (c >= 2) t(r, 2) = a;
    if (c >= 3) t(r, 3) = p;
    if (c == 4) t(r, 4) = w;
  }
  if (wall) {
    // Vertical walls of the given height above the last level.
    const double h = *wall_height;
    // a, p and w still hold the values of the top level. With a = 15, p = 12, w = 10 and walls of
    // 2, the extra row gets area 35, perimeter 16 and width 10.
    t(f + 1, 1) = levels.back() + h;
    if (c >= 2) t(f + 1, 2) = a + w * h;
    if (c >= 3) t(f + 1, 3) = p + 2.0 * h;
    if (c == 4) t(f + 1, 4) = w;
  }
  table.select_column_tabular_values(1, false);
}

// ---- Placement in plan -------------------------------------------------------------

void CROSS_SECTION::find_intersecting_vector_cross_section(const ZONES& zones) {
  require_trace("find_intersecting_vector_cross_section");
  SEGMENT_PTR& segment = *properties.trace.first();
  for (const auto& zone : zones.zones) {
    if (!zone) continue;
    for (const auto& vector : zone->vectors) {
      if (!vector || !vector->used) continue;
      VERTEX point;
      double position = 0.0;
      if (vector->intersect_segment_vector(segment, point, &position)) {
        // An existing bed point is overwritten in place, so other holders of that vertex see the
        // change.
        if (!properties.bed_point) properties.bed_point = std::make_shared<VERTEX>();
        properties.bed_point->copy_vertex(point);
        properties.support_position = position;
        // The pointer is good only as long as the zone set keeps this vector; sort_cross_sections
        // groups sections by comparing it.
        properties.support_vector = vector.get();
        return;
      }
    }
  }
}

void CROSS_SECTION::place_banks_cross_section() {
  PROPERTIES_CROSS_SECTION& p = properties;
  if (p.left_bank.x == bank_not_set && p.right_bank.x == bank_not_set) return;
  require_trace("place_banks_cross_section");
  const VERTEX& start = *p.trace_start;
  const VERTEX& end = *p.trace_end;
  const double length = start.distance_to_vertex(end);
  if (!(length > 0.0)) {
    throw Error("place_banks_cross_section: the trace of the section \"" + name +
                "\" has no length");
  }
  const XYZ u = {(end.x - start.x) / length, (end.y - start.y) / length, 0.0};
  // With a trace from (0, 0) to (10, 0) and banks at 2 and 7, the ends move to (2, 0) and (7, 0)
  // and the profile is kept for s from 2 to 7. A bank not set leaves its end in place.
  const double t1 = p.left_bank.x == bank_not_set ? 0.0 : p.left_bank.x;
  const double t2 = p.right_bank.x == bank_not_set ? length : p.right_bank.x;
  // The distances count from the old start and lose their meaning once it moves; clearing both
  // makes a second call return at once.
  p.left_bank.x = bank_not_set;
  p.right_bank.x = bank_not_set;
  // Both ends from the start as it was.
  const XYZ origin = start.get_xyz_vertex();
  p.trace_end->set_on_line_vertex(origin, u, t2);
  p.trace_start->set_on_line_vertex(origin, u, t1);
  keep_between_x_vector(t1, t2);
}

void CROSS_SECTION::find_banks_cross_section(VECTOR& left, VECTOR& right) {
  require_trace("find_banks_cross_section");
  PROPERTIES_CROSS_SECTION& p = properties;
  DYNAMIC_LIST_OF_VERTEX points;
  DYNAMIC_LIST_OF_DOUBLE positions;
  if (p.trace.intersections_vector(left, points, positions, true)) {
    // Measured in plan from trace_start, the origin place_banks_cross_section counts from.
    p.left_bank.x = distance_between_vertices(*p.trace_start, *points(1), 2);
    p.left_bank_crossing = points(1);
  } else {
    // This 0, like the full length used for the right bank, counts as a set distance, so a later
    // placement keeps that end where it is.
    p.left_bank.x = 0.0;
  }
  if (p.trace.intersections_vector(right, points, positions, true)) {
    p.right_bank.x = distance_between_vertices(*p.trace_start, *points(1), 2);
    p.right_bank_crossing = points(1);
  } else {
    p.right_bank.x = distance_between_vertices(*p.trace_start, *p.trace_end, 2);
  }
}

void CROSS_SECTION::to_3d_cross_section(VECTOR& out) const {
  const std::int32_t n = nb_vertices();
  if (n < 1) {
    throw Error("to_3d_cross_section: the section \"" + name + "\" has no profile");
  }
  require_trace("to_3d_cross_section");
  const VERTEX& start = *properties.trace_start;
  const VERTEX& end = *properties.trace_end;
  const double length = start.distance_to_vertex(end);
  if (!(length > 0.0)) {
    throw Error("to_3d_cross_section: the trace of the section \"" + name + "\" has no length");
  }
  const XYZ a = start.get_xyz_vertex();
  const XYZ b = end.get_xyz_vertex();
  const XYZ u = {(b[0] - a[0]) / length, (b[1] - a[1]) / length, (b[2] - a[2]) / length};
  // Takes the vertex by value and appends a new one, so out shares no vertex with the section.
  const auto add = [&](VERTEX v, double elevation) {
    v.z = elevation;
    v.dimension = 3;
    out.add_vertex_vector(std::make_shared<VERTEX>(v));
  };
  const SEGMENT_PTR* node = first();
  const double s_first = node->vertex->x;
  VERTEX first_vertex;
  first_vertex.copy_vertex(start);
  add(first_vertex, node->vertex->y);
  for (std::int32_t i = 2; i < n; ++i) {
    node = node->next;
    VERTEX v;
    // Subtracting s_first ties the first profile vertex to the trace start: in a profile beginning
    // at s = 2, the vertex at s = 5 lies 3 along the trace. Distances are not scaled to the trace
    // length.
    v.set_on_line_vertex(a, u, node->vertex->x - s_first);
    add(v, node->vertex->y);
  }
  // A profile of one vertex stays on its only node and yields two vertices, one at each trace end,
  // with the same elevation. In longer ones the last vertex takes the trace end even if its s does
  // not match the trace length.
  if (n > 1) node = node->next;
  VERTEX last_vertex;
  last_vertex.copy_vertex(end);
  add(last_vertex, node->vertex->y);
  out.name = name;
}

}  // namespace vorozo
