// Zone sets and points with values written as shapefile sets, with their
// attribute tables.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/internal_helpers.hpp"
#include "core/text.hpp"
#include "geometry/geometry_lists.hpp"
#include "geometry/shapefile/shapefile.hpp"
#include "geometry/vector.hpp"
#include "geometry/vector_with_values.hpp"
#include "geometry/zone.hpp"

namespace vorozo {

namespace {

using detail::write_and_pause;

// Names are brought to this width on both sides before they are compared, so trailing blanks do
// not decide a match.
constexpr std::size_t kValueName = 50;
constexpr std::int32_t kPointFieldWidth = 50;

const char* const kDuplicateNames =
    "ERROR create_dbf_for_export_to_shapefile: plusieurs fois le meme nom de values";
const char* const kSeveralSets =
    "ERROR create_dbf_for_export_to_shapefile: plusieurs valeurs pour un meme vecteurs ==> non "
    "traité";
const char* const kOtherCount =
    "ERROR create_dbf_for_export_to_shapefile: l export en shapefile ne permet pas de traiter un "
    "nombre different d attributs pour les vecteurs";
// Written by field_of when a value's name matches no field; for_each then skips that value.
const char* const kNoField = "ERROR create_dbf_for_export_to_shapefile: boucle infinie";

// The fields that the values of a reference set define, and where a value
// goes: by name (named mode) or by position (a blank name anywhere).
class ValueFields {
 public:
  // A null reference gives no fields. A single blank name switches the whole set to positions, and
  // the duplicate test is then skipped because names no longer choose the field.
  explicit ValueFields(const DYNAMIC_LIST_OF_PARAM* reference) {
    if (!reference) return;
    for (const ONE_PARAM& p : reference->params()) {
      names_.push_back(pad_text(trim_trailing_blanks(p.name), kValueName));
      if (trim_blanks(p.name).empty()) named_ = false;
    }
    if (!named_) return;
    // Each equal pair is reported once, so three equal names give three messages. The fields
    // themselves all stay.
    for (std::size_t k = 0; k < names_.size(); ++k)
      for (std::size_t l = k + 1; l < names_.size(); ++l)
        if (names_[k] == names_[l]) write_and_pause(kDuplicateNames);
  }

  std::int32_t count() const { return static_cast<std::int32_t>(names_.size()); }
  bool named() const { return named_; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const std::string& n : names_) out.emplace_back(trim_trailing_blanks(n));
    return out;
  }

  // Field (from 0) of value k (from 0) of a set; -1 when no name matches,
  // which the console is told.
  std::int32_t field_of(const ONE_PARAM& value, std::size_t k) const {
    // The position is in range because for_each stops k at the number of fields.
    if (!named_) return static_cast<std::int32_t>(k);
    const std::string name = pad_text(value.name.substr(0, kValueName), kValueName);
    // The first match wins: with fields A, B, A a value named A goes to field 0, and field 2
    // receives nothing.
    for (std::size_t l = 0; l < names_.size(); ++l)
      if (names_[l] == name) return static_cast<std::int32_t>(l);
    console().write_line(kNoField);
    return -1;
  }

  // The values of a set that have a field: at most count() of them.
  template <class Visit>
  void for_each(const DYNAMIC_LIST_OF_PARAM& set, Visit&& visit) const {
    // Callers index arrays of count() elements with the field they are given, so the cap protects
    // the positional mode. It holds in named mode too: with two fields, the third value of a set
    // is not looked at, whatever its name.
    const auto n = std::min<std::size_t>(set.params().size(), names_.size());
    for (std::size_t k = 0; k < n; ++k) {
      const ONE_PARAM& value = set.params()[k];
      const std::int32_t l = field_of(value, k);
      if (l >= 0) visit(static_cast<std::size_t>(l), value);
    }
  }

 private:
  std::vector<std::string> names_;
  bool named_ = true;
};

// The one-set test of an element with values: its message, `times` times.
void check_sets(std::size_t sets, std::size_t values, std::int32_t count, std::size_t times) {
  // An element with no set gets the same message as one with several, and its number of values is
  // then not compared.
  const char* line = sets != 1                                   ? kSeveralSets
                     : values != static_cast<std::size_t>(count) ? kOtherCount
                                                                 : nullptr;
  if (line)
    for (std::size_t t = 0; t < times; ++t) write_and_pause(line);
}

// The pointer refers into the vector and is valid only while that vector is unchanged.
const DYNAMIC_LIST_OF_PARAM* first_set(const std::vector<DYNAMIC_LIST_OF_PARAM>& sets) {
  return sets.empty() ? nullptr : &sets.front();
}

// The polylines a zone exports, in order.
std::vector<const VECTOR*> exported(const ZONE& zone, bool with_values) {
  // The pointers are borrowed from the zone, which must outlive the list. Null entries are left
  // out, as are items with values but no polyline.
  std::vector<const VECTOR*> out;
  if (with_values) {
    for (const auto& item : zone.vectors_with_values)
      if (item && item->vector) out.push_back(item->vector.get());
  } else {
    for (const auto& v : zone.vectors)
      if (v) out.push_back(v.get());
  }
  return out;
}

}  // namespace

// Builds one row per zone in zone order, which is what pairs a row with the zone's shape record.
// Without values the only column holds the zone names. With values, the fields come from a
// reference set, a first pass over all values settles widths, types and decimals, and a second
// fills the rows; the table must be initialised between the two because its layout is fixed before
// rows are added.
void ZONES::create_dbf_for_export_to_shapefile(SHAPEFILE& set, bool with_values) const {
  DBF_FILE& table = set.dbf;
  table.set_date_dbf();
  if (!with_values) {
    std::int32_t width = 1;  // a dBASE field is at least one byte wide
    for (const auto& zone : zones)
      width = std::max(width, static_cast<std::int32_t>(clean_text(zone->name).size()));
    const std::vector<std::string> names = {"data"};
    table.init_character_table(std::vector<std::int32_t>{width}, names, {}, zones.count());
    for (const auto& zone : zones) table.add_record_from_line(clean_text(zone->name));
    return;
  }

  // The first item holding a set is the reference for every zone, even if that set has no values,
  // in which case there are no fields.
  const DYNAMIC_LIST_OF_PARAM* reference = nullptr;
  for (const auto& zone : zones) {
    for (const auto& item : zone->vectors_with_values) {
      if (item && !item->values.empty()) {
        reference = &item->values.front();
        break;
      }
    }
    if (reference) break;
  }
  const ValueFields fields(reference);
  const std::int32_t count = fields.count();
  // The check only reports: an element with a wrong count still takes part in both passes below,
  // as far as its values have a field.
  for (const auto& zone : zones)
    for (const auto& item : zone->vectors_with_values)
      check_sets(item->values.size(),
                 item->values.empty() ? 0 : item->values.front().params().size(), count, 1);

  // A field that never receives a value (the later of two equal names)
  // stays one blank character of type C; a dBASE field is at least one byte
  // wide, also when every value is empty.
  std::vector<std::int32_t> widths(static_cast<std::size_t>(count), 1);
  std::vector<std::string> letters(static_cast<std::size_t>(count), "C");
  std::vector<std::int16_t> decimals(static_cast<std::size_t>(count), 0);
  std::vector<bool> received(static_cast<std::size_t>(count), false);
  for (const auto& zone : zones) {
    for (const auto& item : zone->vectors_with_values) {
      if (const DYNAMIC_LIST_OF_PARAM* values = first_set(item->values)) {
        // The width grows to the longest value, while type and decimals are those of the last
        // value visited. Values "3.5" and "12.25" in one field give a width of 5.
        fields.for_each(*values, [&](std::size_t l, const ONE_PARAM& value) {
          widths[l] =
              std::max(widths[l], static_cast<std::int32_t>(clean_text(value.value).size()));
          letters[l] = std::string(1, value.type_letter);
          decimals[l] = value.attribute_length;
          received[l] = true;
        });
      }
    }
  }
  for (std::size_t l = 0; l < widths.size(); ++l)
    if (!received[l]) widths[l] = 1;
  // In positional mode no names are passed, and the naming is left to init_character_table.
  const std::vector<std::string> names =
      fields.named() ? fields.names() : std::vector<std::string>{};
  table.init_character_table(widths, names, {}, zones.count(), letters, decimals);

  // A zone without values repeats the cells of the zone before it, and when several polylines of a
  // zone carry values the last one visited fills the row.
  std::vector<std::string> cells(static_cast<std::size_t>(count));  // kept from zone to zone
  for (const auto& zone : zones) {
    for (const auto& item : zone->vectors_with_values) {
      if (const DYNAMIC_LIST_OF_PARAM* values = first_set(item->values)) {
        fields.for_each(*values, [&](std::size_t l, const ONE_PARAM& value) {
          cells[l] = std::string(trim_trailing_blanks(value.value));
        });
      }
    }
    table.add_record_from_strings(cells);
  }
}

// Fills the table, settles the one shape type of the file, then makes a record per zone with one
// part per polyline. The set owns the records and is local, so nothing of it remains in memory
// after the files are written.
void ZONES::export_shapefile_zones(std::string_view stem, bool with_values) const {
  SHAPEFILE set;
  create_dbf_for_export_to_shapefile(set, with_values);
  WSMAINFILEHEADER& header = set.main.header;
  set.main.init_records_shapefile();

  // The record type comes from the first exported polyline in zone order.
  bool polygons = false;
  // Kept apart from polygons because an open first polyline settles the type as well. A polyline
  // without vertices also counts here, although it adds no part later.
  bool found = false;
  std::int64_t points = 0;
  for (const auto& zone : zones) {
    for (const VECTOR* v : exported(*zone, with_values)) {
      if (!found) polygons = v->closed();
      found = true;
      points += v->nb_vertices();
    }
  }
  header.shape_type = polygons ? shapefile::kPolygon : shapefile::kPolyline;
  // Without points the header's bounds stay at 0. The call takes both x limits before both y
  // limits, unlike the order of the fields in the file.
  if (points > 0)
    find_minmax_zones(header.x_min, header.x_max, header.y_min, header.y_max, with_values);

  // The extra point that each ring needs to return to its start; it must enter nb_points as well
  // as the points themselves.
  const std::int32_t c = polygons ? 1 : 0;
  set.main.shapes.reserve(static_cast<std::size_t>(zones.count()));
  std::vector<std::array<double, 2>> xy;
  // A zone without points still gets a record, since leaving it out would shift later records
  // against their table rows.
  for (const auto& zone : zones) {
    std::unique_ptr<WSPOLYLINE> record =
        polygons ? std::make_unique<WSPOLYGON>() : std::make_unique<WSPOLYLINE>();
    // A polyline without vertices adds no part.
    const std::vector<const VECTOR*> lines = exported(*zone, with_values);
    // Counting comes first so that both arrays can be reserved at their final size. Closed rings
    // of 3 and 4 vertices give 2 parts and (3 + 1) + (4 + 1) = 9 points.
    for (const VECTOR* v : lines) {
      if (v->nb_vertices() == 0) continue;
      ++record->nb_parts;
      record->nb_points += v->nb_vertices() + c;
    }
    record->parts.reserve(static_cast<std::size_t>(record->nb_parts));
    record->points.reserve(static_cast<std::size_t>(record->nb_points));
    for (const VECTOR* v : lines) {
      if (v->nb_vertices() == 0) continue;
      // The start is the number of points stored so far, counted from 0: after a ring of 3
      // vertices and its closing point, the next part starts at 4.
      record->parts.push_back(static_cast<std::int32_t>(record->points.size()));
      // The rows as the polyline holds them, without making its chain.
      v->get_xy_vector(xy);
      for (const auto& p : xy) record->points.push_back({p[0], p[1]});
      // In a polygon file every ring ends on its first vertex, an open
      // polyline's too.
      if (c == 1)
        record->points.push_back(record->points[static_cast<std::size_t>(record->parts.back())]);
    }
    if (record->nb_points > 0) {
      auto& b = record->box;
      // The box is laid out as x_min, y_min, x_max, y_max while the call wants the x pair and then
      // the y pair, hence the crossed indices.
      zone->find_minmax_zone(b[0], b[2], b[1], b[3], with_values);
    }
    set.main.shapes.push_back(std::move(record));
  }
  // Has to follow the last record, because record numbers, content lengths, counts and index
  // offsets are derived from the finished list.
  set.index_records();
  set.write_shapefile(stem);
}

// ---- Points with values ---------------------------------------------------------

void DYNAMIC_LIST_OF_VERTEX_WITH_VALUES::find_minmax_points(double& x_min, double& x_max,
                                                            double& y_min, double& y_max,
                                                            double& z_min, double& z_max) const {
  // These zeros are the result for an empty list.
  x_min = x_max = y_min = y_max = z_min = z_max = 0.0;
  bool first = true;
  for (const auto& item : *this) {
    const VERTEX& v = *item->vertex;
    // The first vertex replaces the zeros instead of being compared with them; otherwise x values
    // 5 and 8 would give the range 0 to 8 rather than 5 to 8.
    if (first) {
      x_min = x_max = v.x;
      y_min = y_max = v.y;
      z_min = z_max = v.z;
      first = false;
      continue;
    }
    x_min = std::min(v.x, x_min);
    x_max = std::max(v.x, x_max);
    y_min = std::min(v.y, y_min);
    y_max = std::max(v.y, y_max);
    z_min = std::min(v.z, z_min);
    z_max = std::max(v.z, z_max);
  }
}

// Makes one text row per point, in list order. The fields come from the first point alone, and all
// have the same fixed width, so no pass over the values is needed to measure them.
void DYNAMIC_LIST_OF_VERTEX_WITH_VALUES::create_dbf_for_export_points(SHAPEFILE& set) const {
  DBF_FILE& table = set.dbf;
  table.set_date_dbf();
  // If the first point has no set there are no fields, even when later points have values.
  const ValueFields fields(count() > 0 ? first_set((*this)(1)->values) : nullptr);
  const std::int32_t n = fields.count();
  for (const auto& item : *this) {
    const std::size_t v = item->values.empty() ? 0 : item->values.front().params().size();
    // A point without values is not reported. For the others the message is repeated once per
    // value: 3 values against 2 fields give it three times.
    if (v > 0) check_sets(item->values.size(), v, n, v);
  }
  const std::vector<std::int32_t> widths(static_cast<std::size_t>(n), kPointFieldWidth);
  const std::vector<std::string> letters(static_cast<std::size_t>(n), "C");
  const std::vector<std::int16_t> decimals(static_cast<std::size_t>(n), 0);
  const std::vector<std::string> names =
      fields.named() ? fields.names() : std::vector<std::string>{};
  table.init_character_table(widths, names, {}, count(), letters, decimals);
  // A point without values therefore repeats the previous point's row, and a value without a field
  // leaves its cell as it was.
  std::vector<std::string> cells(static_cast<std::size_t>(n));  // kept from point to point
  for (const auto& item : *this) {
    if (const DYNAMIC_LIST_OF_PARAM* values = first_set(item->values)) {
      fields.for_each(*values, [&](std::size_t l, const ONE_PARAM& value) {
        cells[l] = std::string(trim_trailing_blanks(value.value));
      });
    }
    table.add_record_from_texts(cells, kPointFieldWidth);
  }
}

// Same sequence as the zone export: table, header, records, then index_records before the write.
// Each item must have a vertex, as its coordinates are read without a test.
void DYNAMIC_LIST_OF_VERTEX_WITH_VALUES::export_shapefile_points(std::string_view stem) const {
  SHAPEFILE set;
  create_dbf_for_export_points(set);
  WSMAINFILEHEADER& header = set.main.header;
  set.main.init_records_shapefile();
  // Also fills the z range, which a PointZ file carries; the m range is not set here.
  find_minmax_points(header.x_min, header.x_max, header.y_min, header.y_max, header.z_min,
                     header.z_max);
  header.shape_type = shapefile::kPointZ;
  set.main.shapes.reserve(static_cast<std::size_t>(count()));
  // One record per item, in the order used for the rows, keeps record i and row i on the same
  // point.
  for (const auto& item : *this) {
    auto record = std::make_unique<WSPOINTZ>();
    record->x = item->vertex->x;
    record->y = item->vertex->y;
    record->z = item->vertex->z;
    set.main.shapes.push_back(std::move(record));
  }
  set.index_records();
  set.write_shapefile(stem);
}

}  // namespace vorozo
