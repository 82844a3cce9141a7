// Land use of the drainage grid: every node's area of each land-use class,
// from a grid of codes (cropped to the drainage grid, cached) or from a
// polygon shapefile, with the per-class grids and, from polygons, the
// capped-area and principal-class grids.
#include "hydrology/land_use.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "arrays/aggregation.hpp"
#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/grid_header.hpp"
#include "core/number_text.hpp"
#include "core/path.hpp"
#include "geometry/vector.hpp"
#include "geometry/vector_with_values.hpp"
#include "geometry/vertex.hpp"
#include "geometry/zone.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/sub_basin.hpp"
#include "parameters/param.hpp"
#include "statistics/console_record.hpp"

namespace vorozo {

namespace {

// The classes of the runoff table; those above are special data.
constexpr std::int32_t kOrdinaryClasses = 6;

}  // namespace

// Reads the count of entries and the count of classes, then one code and class per entry. Both
// counts are checked against what the file really holds, because callers size memory and files by
// them.
LANDUSE_MAPPING read_landuse_mapping(const std::string& file) {
  ftn::ListReader in = ftn::ListReader::from_file(file);
  LANDUSE_MAPPING m;
  std::int32_t n = 0;
  if (!in.read(n, m.nb_classes))
    throw FileContentError(file, 1, "the file is empty: no count of entries and classes");
  // Kept now because the check on the class count comes after the entries, when the reader has
  // moved on to later lines.
  const long count_line = in.line_number();
  if (n < 0)
    throw FileContentError(file, count_line,
                           "the count of entries is negative: " + std::to_string(n));
  // Two values and their separators at least per entry: a count the rest
  // cannot hold is refused before any memory is taken for it.
  if (static_cast<std::size_t>(n) > in.characters_left() / 2 + 1)
    throw FileContentError(
        file, in.line_number(),
        "the file announces " + std::to_string(n) + " entries and is too short to hold them");
  // The count is bounded by now: with 100 characters left, at most 100 / 2 + 1 = 51 entries can be
  // reserved.
  m.entries.reserve(static_cast<std::size_t>(n));
  std::int32_t largest = 0;
  for (std::int32_t e = 1; e <= n; ++e) {
    std::int32_t code = 0;
    std::int32_t k = 0;
    if (!in.read(code, k))
      throw FileContentError(file, in.line_number() + 1,
                             "the file announces " + std::to_string(n) + " entries and holds " +
                                 std::to_string(e - 1));
    // Later code uses k - 1 as an index into each node's areas, so a class outside the range must
    // not get through.
    if (k < 1 || k > m.nb_classes)
      throw FileContentError(file, in.line_number(),
                             "the class " + std::to_string(k) + " of code " + std::to_string(code) +
                                 " lies outside 1.." + std::to_string(m.nb_classes));
    m.entries.emplace_back(code, k);
    largest = std::max(largest, k);
  }
  // Every node takes an area of each class and every class a grid file:
  // past the ordinary classes, a class that no entry names only adds
  // zeros, and a count the file cannot back is refused before any of
  // them is sized.
  if (m.nb_classes > std::max(largest, kOrdinaryClasses))
    throw FileContentError(file, count_line,
                           "the file announces " + std::to_string(m.nb_classes) +
                               " classes, more than the " + std::to_string(kOrdinaryClasses) +
                               " ordinary ones and than the largest class named " +
                               std::to_string(largest));
  return m;
}

// Writes the layout read_landuse_mapping reads. The entry count is taken from the list itself, so
// the two cannot disagree, and the file order is kept, which matters because the first entry of a
// code decides its class.
std::string format_landuse_mapping(const LANDUSE_MAPPING& mapping) {
  std::string out =
      std::to_string(mapping.entries.size()) + " " + std::to_string(mapping.nb_classes) + "\n";
  for (const auto& [code, k] : mapping.entries)
    out += std::to_string(code) + " " + std::to_string(k) + "\n";
  return out;
}

namespace {

// The ring's vertices, each once (a ring does not repeat its first).
std::vector<const VERTEX*> ring_vertices(const VECTOR& ring) {
  std::vector<const VERTEX*> out;
  const SEGMENT_PTR* p = ring.first();
  // Stops at a null link or after nb_vertices, whichever comes first, so a ring linked back to its
  // start does not loop for ever. The pointers belong to the ring and must not outlive it.
  for (std::int32_t n = 0; p != nullptr && n < ring.nb_vertices(); ++n, p = p->next)
    out.push_back(p->vertex.get());
  return out;
}

// Whether a vertex of hole that lies off outer is inside outer.
bool ring_contains(VECTOR& outer, const VECTOR& hole) {
  // The first vertex that is not on outer decides alone, which supposes that the two rings do not
  // cross. When every vertex lies on outer the answer is false.
  for (const VERTEX* v : ring_vertices(hole)) {
    VERTEX point(*v);
    if (point.ison_vector_vertex(outer)) continue;
    return point.isinside_vector_vertex(outer);
  }
  return false;
}

}  // namespace

// Regroups the rings of each record so that every zone added holds one outer ring followed by its
// holes. A record with outer rings A and B and a hole in A gives two zones, {A, hole} and {B},
// both carrying that record's number. Both outputs are appended to, one number per zone, so they
// stay parallel only if they start out parallel.
void split_rings_into_zones(const ZONES& records, ZONES& out,
                            std::vector<std::int32_t>& record_of_zone) {
  std::int32_t record = 0;
  for (const auto& zone : records.zones) {
    // Counted before the skips below, so that a null or empty zone still uses up its number and
    // later records keep theirs.
    ++record;
    if (!zone) continue;
    const auto& parts = zone->vectors_with_values;
    const std::int32_t n = parts.count();
    if (n < 1) continue;
    // Outer rings by position; each hole's group is an outer ring's
    // position, or its own for a hole no outer ring holds.
    std::vector<std::int32_t> group(static_cast<std::size_t>(n), -1);
    std::vector<double> area(static_cast<std::size_t>(n), 0.0);
    std::vector<bool> outer(static_cast<std::size_t>(n), true);
    // A lone ring is taken as outer whichever way it turns, and neither its area nor its
    // orientation is worked out.
    if (n > 1) {
      for (std::int32_t p = 0; p < n; ++p) {
        VECTOR* ring = parts(p + 1) ? parts(p + 1)->vector.get() : nullptr;
        if (ring == nullptr) continue;
        ring->compute_area_vector();
        area[static_cast<std::size_t>(p)] = ring->area;
        // The orientation is read after compute_area_vector has run on the ring; -1 makes it a
        // hole. A missing ring never gets here and stays outer, so a position marked as a hole
        // always has a ring to test below.
        outer[static_cast<std::size_t>(p)] = ring->orientation != -1;
      }
    }
    for (std::int32_t p = 0; p < n; ++p) {
      if (outer[static_cast<std::size_t>(p)]) {
        group[static_cast<std::size_t>(p)] = p;
        continue;
      }
      std::int32_t best = p;
      double best_area = std::numeric_limits<double>::infinity();
      for (std::int32_t o = 0; o < n; ++o) {
        if (!outer[static_cast<std::size_t>(o)] || !parts(o + 1) || !parts(o + 1)->vector) continue;
        // The smallest outer ring around the hole wins. If rings of area 100 and 20 both contain
        // it, as with an island inside a larger polygon, it goes to the one of 20. Comparing areas
        // first avoids the costlier containment test for rings that could not win.
        if (area[static_cast<std::size_t>(o)] < best_area &&
            ring_contains(*parts(o + 1)->vector, *parts(p + 1)->vector)) {
          best = o;
          best_area = area[static_cast<std::size_t>(o)];
        }
      }
      group[static_cast<std::size_t>(p)] = best;
    }
    for (std::int32_t head = 0; head < n; ++head) {
      // Only a position that is its own group starts a zone: the outer rings, and the holes that
      // no outer ring contains.
      if (group[static_cast<std::size_t>(head)] != head) continue;
      ZONE& z = out.add_new_zone_zones(zone->name);
      z.vectors_with_values.add_to_list_of_vector_with_values(parts(head + 1));
      for (std::int32_t p = 0; p < n; ++p) {
        if (p != head && group[static_cast<std::size_t>(p)] == head)
          z.vectors_with_values.add_to_list_of_vector_with_values(parts(p + 1));
      }
      record_of_zone.push_back(record);
    }
  }
}

namespace {

constexpr std::string_view kMappingName = "Landuse_index_transform.txt";

// Removes a product under its bare name and with .txt and .tif added. Each mode calls it for the
// main product of the other, so files from two different sources do not stay side by side.
void delete_products(const std::string& stem, std::string_view suffix) {
  for (const char* extension : {"", ".txt", ".tif"})
    delete_file(concat_clean_texts(stem, std::string(suffix) + extension));
}

// The nodes of the grid, their land-use areas and the offset of their cell
// in a grid on it.
struct NodeCells {
  // The spans give access to the grid's own areas: adding through them changes the nodes. Entry n
  // of areas and entry n of cells belong to the same node, but n is not the node's number, since
  // nodes of another type are left out.
  std::vector<std::span<double>> areas;
  std::vector<std::size_t> cells;
};

NodeCells node_cells(DRAINAGE_BASIN& grid, const QUOR_REAL_2D& on) {
  NodeCells out;
  out.areas.reserve(static_cast<std::size_t>(std::max(grid.node_count, 0)));
  out.cells.reserve(out.areas.capacity());
  for (std::int32_t k = 1; k <= grid.node_count; ++k) {
    NODE_2D_FD_BASIN* p = as_node_2d_fd_basin(grid.node(k));
    if (p == nullptr) continue;
    out.areas.push_back(grid.landuse_areas(*p));
    // The distance in memory from cell (1, 1), which lets later loops index the raw values
    // directly. It holds for every grid set up with the same header as this one, as the grids used
    // with it here are.
    out.cells.push_back(
        static_cast<std::size_t>(&on.value(p->index_i, p->index_j) - &on.value(1, 1)));
  }
  return out;
}

// Writes grid T with each node's area of class k (from 1) in its cell.
// Returns whether a node holds a non-zero area of it.
bool write_class_grid(QUOR_REAL_2D& t, const NodeCells& nodes, std::int32_t k,
                      const std::string& stem) {
  // The grid is shared by all classes, so the previous class must be cleared: the loop below
  // writes only cells that have a node.
  t.reset_data_real_2d();
  float* v = &t.value(1, 1);
  bool present = false;
  for (std::size_t n = 0; n < nodes.areas.size(); ++n) {
    const double a = nodes.areas[n][static_cast<std::size_t>(k - 1)];
    v[nodes.cells[n]] = static_cast<float>(a);
    if (a != 0.0) present = true;
  }
  t.write_file_array(concat_clean_texts(stem, ".landuse" + integer_to_text(k)));
  return present;
}

// The first entry of each class, in file order: the classes a run fills.
std::vector<bool> first_of_class(const LANDUSE_MAPPING& m) {
  // Flags the entries to process so that each class is filled once. Entries (11, 2), (12, 2), (21,
  // 5) give true, false, true: one fill already gathers all of class 2, and a second would add its
  // area to the nodes twice.
  std::vector<bool> first(m.entries.size(), false);
  // One slot more than there are classes, so that class k can index it directly. The floor at 0
  // covers a negative class count.
  std::vector<bool> seen(static_cast<std::size_t>(std::max(m.nb_classes, 0)) + 1, false);
  for (std::size_t e = 0; e < m.entries.size(); ++e) {
    const auto k = static_cast<std::size_t>(m.entries[e].second);
    if (!seen[k]) first[e] = seen[k] = true;
  }
  return first;
}

void landuse_say_entry(std::size_t e) {
  console().write_line(ftn::list_record("   type: ", static_cast<std::int32_t>(e + 1)));
}

// Gets a grid of classes, from the cache or by cropping and translating the map, then adds the
// area of each class to the nodes class by class. The per-class grids are written before the
// cache, and the cache only when no class above 6 is present.
void array_mode(DRAINAGE_BASIN& grid, const LANDUSE_MAPPING& m, const std::string& map,
                const std::string& stem, const NodeCells& nodes, QUOR_REAL_2D& t) {
  write_console_record("   from array...");
  const std::string cache = concat_clean_texts(stem, ".landuse_cropped");
  const HEADER_QUOR_ARRAY h = grid.get_header_mesh();
  QUOR_REAL_2D l;
  // The cache holds classes, already translated, so the mapping's codes are not applied to it
  // again.
  if (file_exists(cache)) {
    write_console_record("   reading cropped values");
    l.read_file_array(cache);
  } else {
    write_console_record("   cropping");
    QUOR_REAL_2D header_only;
    header_only.filename = map + ".flt";
    header_only.read_header_array();
    HEADER_QUOR_ARRAY w;
    w.copy_header(header_only.get_header_array());
    w.origx = h.origx;
    w.origy = h.origy;
    // The window covers the extent of the drainage grid but keeps the cell size of the map. For
    // 100 columns of 50 and map cells of 20 that is 5000 / 20 = 250 columns. Rounding to nearest
    // absorbs a quotient that falls just short of a whole number.
    w.nbx = static_cast<std::int32_t>(std::lround(((h.origx + h.nbx * h.dx) - h.origx) / w.dx));
    w.nby = static_cast<std::int32_t>(std::lround(((h.origy + h.nby * h.dy) - h.origy) / w.dy));
    l.read_file_array(map + ".flt", &w);
    // The first entry of a code decides its class.
    std::unordered_map<float, float> classes;
    for (const auto& [code, k] : m.entries)
      classes.emplace(static_cast<float>(code), static_cast<float>(k));
    // Each cell is looked up once, so a class that is also a code is not translated again: with
    // entries (11, 2) and (2, 5), a cell of 11 becomes 2 and stays 2.
    for (float& v : std::span<float>(&l.value(1, 1), l.cell_count())) {
      if (const auto found = classes.find(v); found != classes.end()) v = found->second;
    }
  }
  write_console_record("   filling array");
  FILTER_HEADER condition;
  condition.operator_code = 3;
  condition.init_filter_8();
  FILTER_HEADER area;
  area.operator_code = aggregate_area;
  const std::vector<bool> first = first_of_class(m);
  for (std::size_t e = 0; e < m.entries.size(); ++e) {
    landuse_say_entry(e);
    if (!first[e]) continue;
    const std::int32_t k = m.entries[e].second;
    QUOR_REAL_2D f;  // new for each class: the fill leaves its mask behind
    f.init_real_2d(h);
    // The condition is reused from class to class and only its threshold changes; the mask built
    // from it must be set before the fill that follows.
    condition.real_threshold = static_cast<float>(k);
    l.mask_by_condition_real_2d(condition, false);
    f.fill_array_from_array_real_2D(l, &area);
    const float* v = &f.value(1, 1);
    for (std::size_t n = 0; n < nodes.areas.size(); ++n) {
      const float a = v[nodes.cells[n]];
      // The comparison also keeps negative values and NaN out of the sum.
      if (a > 0.0F) nodes.areas[n][static_cast<std::size_t>(k - 1)] += a;
    }
  }
  write_console_record("   writing the occupation of each landuse");
  bool special = false;
  for (std::int32_t k = 1; k <= m.nb_classes; ++k) {
    // The write stands first in the condition on purpose: with the class test in front, the grids
    // of classes 1 to 6 would not be written.
    if (write_class_grid(t, nodes, k, stem) && k > 6) special = true;
  }
  if (special) {
    write_console_record("Warning special data to treat individually are present!");
    // Thrown before the cache is written, so this run leaves no new cache for a later one to pick
    // up.
    throw Error("land use: classes above 6 cover cells of the drainage grid (special data to " +
                std::string("treat individually); the per-class grids are written, ") + cache +
                " is not");
  }
  write_console_record("   writing cropped values");
  // This mode computes no principal class, so a grid left by a run from polygons would no longer
  // match the areas.
  delete_products(stem, ".principal_landuse_cropped");
  l.write_file_array(cache);
  l.write_file_array(cache + ".tif");
}

// Turns a failed conversion into an error that names the table, record and field. The part must
// have its first group of values, which vector_mode checks beforehand.
std::int32_t field_integer(const VECTOR_WITH_VALUES& part, int field, const std::string& table,
                           std::int32_t record) {
  const std::string& text = part.group(1).param(field).value;
  try {
    return text_to_integer(text);
  } catch (const ArgumentError&) {
    throw FileContentError(table, record,
                           "record " + std::to_string(record) + ": field " + std::to_string(field) +
                               " \"" + text + "\" is not an integer");
  }
}

// Splits the records into zones, translates their codes, and fills the shared grid once per class
// to add areas to the nodes. The areas are then limited to one cell per node, and only after that
// are the principal class and the per-class grids taken from them.
void vector_mode(SUB_BASIN& set, DRAINAGE_BASIN& grid, const LANDUSE_MAPPING& m,
                 const std::string& map, const std::string& stem, const NodeCells& nodes,
                 QUOR_REAL_2D& t) {
  write_console_record("   from vectors");
  write_console_record("   reading shapefile...");
  ZONES records;
  records.import_shapefile_values_zones(map, true);
  const std::string table = map + ".dbf";
  for (const auto& zone : records.zones) {
    for (const auto& part : zone->vectors_with_values) {
      // Checked for every part before a field is read by its number; a part without any group
      // counts as having 0 fields.
      const int fields = part->nb_groups() < 1 ? 0 : part->group(1).count();
      if (fields < 10)
        throw FileContentError(table, 0,
                               "the table has " + std::to_string(fields) +
                                   " fields; the land-use code is read from the 10th and the 8th");
    }
  }
  ZONES z;
  std::vector<std::int32_t> record_of_zone;
  split_rings_into_zones(records, z, record_of_zone);

  // Codes to classes, the first entry of a code deciding; then each zone's
  // parts' classes (field 8 after the translation).
  std::unordered_map<std::int32_t, std::int32_t> classes;
  for (const auto& [code, k] : m.entries) classes.emplace(code, k);
  std::vector<std::vector<std::int32_t>> part_classes(static_cast<std::size_t>(z.zones.count()));
  for (std::int32_t zi = 1; zi <= z.zones.count(); ++zi) {
    const std::int32_t record = record_of_zone[static_cast<std::size_t>(zi - 1)];
    for (const auto& part : z.zones(zi)->vectors_with_values) {
      DYNAMIC_LIST_OF_PARAM& values = part->group(1);
      // The 10th field is tried first and the 8th only when the mapping does not know the 10th.
      // With entry (21, 3) and 21 in field 10, both fields are set to 3, and the read of field 8
      // further down returns the class 3.
      auto found = classes.find(field_integer(*part, 10, table, record));
      if (found == classes.end()) found = classes.find(field_integer(*part, 8, table, record));
      if (found != classes.end()) {
        const std::string text = integer_to_text(found->second);
        values.param(8).value = text;
        values.param(10).value = text;
      }
      part_classes[static_cast<std::size_t>(zi - 1)].push_back(
          field_integer(*part, 8, table, record));
    }
  }

  const double a = set.cell_dx * set.cell_dy;
  write_console_record("   filling array");
  const std::vector<bool> first = first_of_class(m);
  for (std::size_t e = 0; e < m.entries.size(); ++e) {
    landuse_say_entry(e);
    if (!first[e]) continue;
    const std::int32_t k = m.entries[e].second;
    for (std::int32_t zi = 1; zi <= z.zones.count(); ++zi) {
      const auto& own = part_classes[static_cast<std::size_t>(zi - 1)];
      // Set again for every zone and every class, so no choice is left over from the class before.
      // One part of class k is enough to select the whole zone.
      z.zones(zi)->used = std::find(own.begin(), own.end(), k) != own.end();
    }
    t.reset_data_real_2d();
    t.fill_from_zones_with_options_real_2d(z, 0.0, 0.0, std::nullopt, true, true, 1, false);
    const float* v = &t.value(1, 1);
    // Polygons of one class may overlap, so a class gives a node at most one cell: with a cell of
    // 100, a filled value of 130 adds 100.
    for (std::size_t n = 0; n < nodes.areas.size(); ++n)
      nodes.areas[n][static_cast<std::size_t>(k - 1)] +=
          std::min(static_cast<double>(v[nodes.cells[n]]), a);
  }

  const HEADER_QUOR_ARRAY h = grid.get_header_mesh();
  QUOR_REAL_2D b;
  b.init_real_2d(h);
  float* bv = &b.value(1, 1);
  for (std::size_t n = 0; n < nodes.areas.size(); ++n) {
    const std::span<double> areas = nodes.areas[n];
    double s = 0.0;
    for (const double x : areas) s += x;
    // Different classes may also overlap and together exceed the cell. With a = 100 and areas of
    // 80 and 60, s is 140: the areas are scaled to about 57.1 and 42.9, and the grid records 140,
    // the percentage before scaling. Nodes within the limit are left as they are.
    if (s > a) {
      for (double& x : areas) x = x * (a / s);
      bv[nodes.cells[n]] = static_cast<float>(s / a) * 100.0F;
    }
  }
  write_console_record("   writing area limitations");
  const std::string limited = concat_clean_texts(stem, ".landuse_limited_area");
  b.write_file_array(limited);
  b.write_file_array(limited + ".tif");

  write_console_record("   finding main value for each node");
  QUOR_REAL_2D p;
  p.init_real_2d(h);
  float* pv = &p.value(1, 1);
  for (std::size_t n = 0; n < nodes.areas.size(); ++n) {
    const std::span<const double> areas = nodes.areas[n];
    std::int32_t principal = 1;
    double most = -std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < areas.size(); ++k) {
      // The strict comparison gives a tie to the lowest class. Starting from minus infinity means
      // a node whose areas are all zero gets class 1. The scaling above keeps proportions, so it
      // does not affect the choice.
      if (areas[k] > most) {
        most = areas[k];
        principal = static_cast<std::int32_t>(k + 1);
      }
    }
    pv[nodes.cells[n]] = static_cast<float>(principal);
  }
  write_console_record("   writing the occupation of each landuse");
  // The result is not used: here, unlike in array_mode, a class above 6 does not stop the run. The
  // grids hold the areas after limiting.
  for (std::int32_t k = 1; k <= m.nb_classes; ++k) write_class_grid(t, nodes, k, stem);
  write_console_record("   writing cropped principal values");
  // With the cache of the array mode gone, a later run from a grid of codes crops and translates
  // its map afresh.
  delete_products(stem, ".landuse_cropped");
  const std::string principal = concat_clean_texts(stem, ".principal_landuse_cropped");
  p.write_file_array(principal);
  p.write_file_array(principal + ".tif");
}

}  // namespace

// Chooses the source and prepares what both modes share: the mapping, the sized areas, a work grid
// and the node offsets. Without a mapping or a map it reports to the console and returns, while a
// mapping that does not read properly throws.
void SUB_BASIN::treat_landuse_sub_basin() {
  if (drainage_basin == nullptr) throw ArgumentError("land use: the set has no drainage grid");
  DRAINAGE_BASIN& grid = *drainage_basin;
  write_console_record("Treating landuse");
  const std::string folder = grid.input_directory;
  const std::string mapping_file = concat_path(folder, kMappingName);
  const std::string map = concat_path(folder, "Occup_sol");
  const bool array_map = file_exists(map + ".flt");
  // The grid of codes takes precedence: the shapefile is used only when there is no .flt file.
  const bool vector_map = !array_map && file_exists(map + ".shp");
  if (!file_exists(mapping_file)) {
    write_console_record("File Landuse_index_transform.txt not found");
    // Without codes to translate, a map would only leave products (a cache
    // of raw codes) that a later run misreads: the step ends here.
    if (!array_map && !vector_map) write_console_record("No Land use file found");
    return;
  }
  write_console_record("   reading mapping...");
  const LANDUSE_MAPPING m = read_landuse_mapping(mapping_file);
  // Set as soon as the mapping is read, so it is true even when no map is found below and no area
  // gets filled.
  has_landuse = true;
  // Must come before node_cells, which takes views of these areas. The floor at 0 covers a
  // negative class count, which a mapping without entries can carry.
  grid.size_landuse_areas(std::max(m.nb_classes, 0));
  if (!array_map && !vector_map) {
    write_console_record("No Land use file found");
    return;
  }
  QUOR_REAL_2D t;
  // The offsets in nodes are measured on this grid, so it has to be set up first and on the
  // drainage grid's own header.
  t.init_real_2d(grid.get_header_mesh());
  const NodeCells nodes = node_cells(grid, t);
  const std::string stem = output_stem;
  if (array_map)
    array_mode(grid, m, map, stem, nodes, t);
  else
    vector_mode(*this, grid, m, map, stem, nodes, t);
}

}  // namespace vorozo
