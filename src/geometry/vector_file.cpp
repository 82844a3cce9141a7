#include "geometry/vector_file.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"
#include "geometry/zone.hpp"

namespace vorozo {

namespace detail {

struct VectorFileVertices {
  static void append(VECTOR& vector, double x, double y, double z, std::int8_t dimension) {
    vector.append_own_vertex_(x, y, z, dimension);
  }
  static void reserve(VECTOR& vector, std::size_t count, bool three) {
    vector.reserve_own_vertices_(count, three);
  }
  // The points while they are arrays, else nullptr.
  static const auto* points(const VECTOR& vector) { return vector.pending_points_(); }
};

}  // namespace detail

namespace {

constexpr std::string_view true_flag = "#TRUE#";
constexpr std::string_view false_flag = "#FALSE#";
// Widths of the text fields a read fills.
constexpr std::size_t flag_field_length = 7;
constexpr std::size_t font_field_length = 50;
constexpr std::int32_t announced_step_limit = 1 << 20;

// ---- Writing ------------------------------------------------------------------

void append_line_end(std::string& out) {
  out.push_back('\n');
}

// A text between double quotes, quotes inside doubled.
void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

// Whether the list reader gives the name back when it stands alone on its
// line: not for blanks, commas, "/", repeat counts ("3*x", "0*") or quotes.
bool reads_back_bare(const std::string& name) {
  try {
    ftn::ListReader reader(name, std::string());
    std::string token;
    return reader.read(token) && !reader.last_item_null() && token == name;
  } catch (const Error&) {
    return false;
  }
}

// The clean form of a name that cleaning again leaves as it is: a name
// that cleaned starts with an apostrophe loses it too. Reader and writer
// both give names this form, so that a name read is written and read back
// as it is.
std::string settled_name(std::string_view text) {
  std::string name = clean_text(text);
  for (std::string again = clean_text(name); again != name; again = clean_text(name))
    name = std::move(again);
  return name;
}

// A name alone on its line; a name that cleans to nothing is written as an
// empty quoted text, which reads back empty instead of shifting the file.
void append_name_line(std::string& out, std::string_view name) {
  const std::string clean = settled_name(name);
  if (!clean.empty() && reads_back_bare(clean)) {
    out += clean;
  } else {
    append_quoted(out, clean);
  }
  append_line_end(out);
}

void append_flag(std::string& out, bool value) {
  out += vector_file_flag(value);
}

// F15.6, or when the value fills or overflows its field (it would touch the
// field before it, or become asterisks), one blank and the value in full.
void append_coordinate(std::string& out, double value) {
  const std::size_t at = out.size();
  ftn::append_fixed(out, value, 15, 6);
  if (out[at] != ' ') {
    out.resize(at);
    out += ' ';
    ftn::append_fixed(out, value, 0, 6);
  }
}

// A coordinate of the translation line, and the value it reads back as
// (the value itself when it does not read back as a number).
double append_translation(std::string& out, double value) {
  const std::size_t at = out.size();
  append_coordinate(out, value);
  const char* first = out.data() + at;
  const char* last = out.data() + out.size();
  while (first < last && *first == ' ') ++first;
  double written = 0.0;
  const auto [end, failed] = std::from_chars(first, last, written);
  return failed == std::errc() && end == last && std::isfinite(written) ? written : value;
}

// I8, or when the value fills or overflows its field (it would touch the
// field before it, or become asterisks), one blank and the value in full.
void append_count(std::string& out, std::int64_t value) {
  const std::size_t at = out.size();
  ftn::append_integer(out, value, 8);
  if (out[at] != ' ') {
    out.resize(at);
    out += ' ';
    ftn::append_integer(out, value, 0);
  }
}

void append_vertex_lines(const VECTOR& vector, std::string& out, double tx, double ty) {
  const std::int32_t n = vector.nb_vertices();
  if (const auto* p = detail::VectorFileVertices::points(vector)) {
    if (n <= 0 || p->size() == 0) return;
    const bool three = p->dimension_at(0) == 3;
    for (std::size_t i = 0; i < p->size(); ++i) {
      append_coordinate(out, p->x[i] + tx);
      append_coordinate(out, p->y[i] + ty);
      if (three) append_coordinate(out, p->z_at(i));
      append_line_end(out);
    }
    return;
  }
  const SEGMENT_PTR* node = vector.first();
  if (n <= 0 || node == nullptr) return;
  const bool three = node->vertex->dimension == 3;
  for (std::int32_t i = 0; i < n && node != nullptr; ++i) {
    const VERTEX& v = *node->vertex;
    append_coordinate(out, v.x + tx);
    append_coordinate(out, v.y + ty);
    if (three) append_coordinate(out, v.z);
    append_line_end(out);
    node = node->next;
  }
}

// ArgumentError, headed by the operation, for an empty entry in the zone's
// lists.
void check_zone_entries(const ZONE& zone, std::string_view operation) {
  const auto fail = [&](std::string_view what) {
    throw ArgumentError(std::string(operation) + ": " + std::string(what) + " in zone \"" +
                        zone.name + "\"");
  };
  for (const auto& vector : zone.vectors) {
    if (!vector) fail("an empty entry");
  }
  for (const auto& item : zone.vectors_with_values) {
    if (!item || !item->vector) fail("a polyline with values without polyline");
  }
}

void write_vector_body(const VECTOR& vector, std::string& out, double tx, double ty) {
  append_name_line(out, vector.name);
  write_vertices_vector(vector, out, tx, ty);
  vector.write_properties_vector(out);
}

// ---- Reading ------------------------------------------------------------------

// The text cut to a field of `width` characters, trailing blanks dropped.
std::string field_text(std::string_view text, std::size_t width) {
  return std::string(trim_trailing_blanks(text.substr(0, std::min(width, text.size()))));
}

// A name: one token on the line after the previous record, in the settled
// form the writer gives it (a quote or a blank around it would not read
// back). An empty line in its place would make every later record read the
// wrong line.
template <class Describe>
void read_name(ftn::ListReader& reader, std::string& name, const Describe& describe) {
  const long previous_line = reader.line_number();
  std::string token = name;
  read_described_record(reader, describe, token);
  if (reader.line_number() != previous_line + 1) {
    throw FileContentError(reader.source(), previous_line + 1, describe() + ": empty name line");
  }
  name = settled_name(field_text(token, text_field_length));
}

std::string zone_label(std::int32_t zone) {
  return "zone " + std::to_string(zone);
}

std::string polyline_label(std::int32_t zone, std::int32_t polyline) {
  return "polyline " + std::to_string(polyline) + " of " + zone_label(zone);
}

// A vertex's coordinates: what is not finite would reach the sorts and
// crossings of whatever cuts the polyline.
template <class Describe>
void require_finite_vertex(const ftn::ListReader& reader, const Describe& describe, double x,
                           double y, double z) {
  const long line = reader.line_number();
  if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) return;
  require_finite(reader.source(), line, "x of " + describe(), x);
  require_finite(reader.source(), line, "y of " + describe(), y);
  require_finite(reader.source(), line, "z of " + describe(), z);
}

// A vertex line's coordinates, as read_described_record reads them.
template <class Describe>
void read_described_vertex(ftn::ListReader& reader, const Describe& describe,
                           std::span<double> xyz) {
  bool read = false;
  try {
    read = reader.read_reals(xyz);
  } catch (const FileContentError& e) {
    throw FileContentError(e.file(), e.line(), describe() + ": " + located_detail(e));
  }
  if (!read) {
    throw FileContentError(reader.source(), reader.line_number() + 1,
                           "the file ends before " + describe());
  }
}

// Vertex count and vertex lines into the vector.
template <class Describe>
void read_vertices(VECTOR& vector, ftn::ListReader& reader, double tx, double ty, bool three,
                   const Describe& describe) {
  std::int32_t n = 0;
  read_described_record(
      reader, [&] { return "the vertex count of " + describe(); }, n);
  double xyz[3] = {0.0, 0.0, 0.0};
  const std::span<double> values(xyz, three ? 3 : 2);
  // As many as the file can hold: a vertex line takes four characters at
  // least.
  if (n > 0) {
    detail::VectorFileVertices::reserve(
        vector, std::min<std::size_t>(static_cast<std::size_t>(n), reader.characters_left() / 4),
        three);
  }
  for (std::int32_t i = 1; i <= n; ++i) {
    const auto vertex_label = [&] {
      return "vertex " + std::to_string(i) + " of " + std::to_string(n) + " of " + describe();
    };
    read_described_vertex(reader, vertex_label, values);
    require_finite_vertex(reader, vertex_label, xyz[0], xyz[1], xyz[2]);
    detail::VectorFileVertices::append(vector, xyz[0] - tx, xyz[1] - ty, three ? xyz[2] : 0.0,
                                       three ? 3 : 2);
  }
}

template <class Describe>
void read_properties(VECTOR& vector, ftn::ListReader& reader, const Describe& describe) {
  LINE_PROPERTIES& line = vector.line;
  std::int32_t colour = line.colour.packed;
  std::string closed_text;
  std::string flag_texts[4];
  read_described_record(
      reader, [&] { return "the first properties line of " + describe(); }, colour, line.width,
      line.line_int_1, closed_text, flag_texts[0], flag_texts[1], flag_texts[2], line.line_int_2,
      flag_texts[3]);
  line.colour.packed = colour;
  if (read_vector_file_flag(closed_text) && !vector.closed()) vector.close_vector();
  line.line_flag_1 = read_vector_file_flag(flag_texts[0]);
  line.line_flag_2 = read_vector_file_flag(flag_texts[1]);
  line.line_flag_3 = read_vector_file_flag(flag_texts[2]);
  line.line_flag_4 = read_vector_file_flag(flag_texts[3]);

  LEGEND_PROPERTIES& legend = vector.legend;
  std::string text = legend.text;
  std::string font = legend.font;
  std::int32_t legend_colour = legend.colour.packed;
  std::string legend_flags[3];
  read_described_record(
      reader, [&] { return "the second properties line of " + describe(); }, text,
      legend.legend_int, legend.x, legend.y, legend_flags[0], legend_flags[1], font,
      legend.font_size, legend_colour, legend_flags[2]);
  require_finite(reader.source(), reader.line_number(), "the legend's x of " + describe(),
                 legend.x);
  require_finite(reader.source(), reader.line_number(), "the legend's y of " + describe(),
                 legend.y);
  legend.text = field_text(text, text_field_length);
  legend.font = field_text(font, font_field_length);
  legend.colour.packed = legend_colour;
  legend.legend_flag_1 = read_vector_file_flag(legend_flags[0]);
  legend.legend_flag_2 = read_vector_file_flag(legend_flags[1]);
  legend.legend_flag_3 = read_vector_file_flag(legend_flags[2]);

  std::string used_text;
  read_described_record(
      reader, [&] { return "the third properties line of " + describe(); }, used_text);
  vector.used = read_vector_file_flag(used_text);
}

// The body of zone number `zone_number` (for messages).
void read_zone_body(ZONE& zone, ftn::ListReader& reader, double tx, double ty, bool three,
                    std::int32_t zone_number) {
  if (zone.vectors.has_storage()) {
    throw Error("read_zone: the zone \"" + zone.name + "\" already holds a list of polylines");
  }
  zone.vectors.reset_list_of_vector();
  std::int32_t m = 0;
  read_described_record(
      reader, [&] { return "the polyline count of " + zone_label(zone_number); }, m);
  zone.vectors.set_step(announced_list_step(m));
  for (std::int32_t e = 1; e <= m; ++e) {
    const auto label = [&] { return polyline_label(zone_number, e); };
    auto vector = std::make_shared<VECTOR>();
    vector->init_vector();
    vector->parent_zone = &zone;
    vector->index = e;
    VECTOR& v = *vector;
    zone.vectors.add_to_list_of_vector(std::move(vector));
    read_name(reader, v.name, [&] { return "the name of " + label(); });
    read_vertices(v, reader, tx, ty, three, label);
    read_properties(v, reader, label);
  }
  zone.used = true;
}

}  // namespace

// ---- Flags and names ------------------------------------------------------------

std::string_view vector_file_flag(bool value) noexcept {
  return value ? true_flag : false_flag;
}

bool read_vector_file_flag(std::string_view text) noexcept {
  return trim_trailing_blanks(text.substr(0, std::min(flag_field_length, text.size()))) ==
         true_flag;
}

bool is_vecz_file_name(std::string_view file_name) {
  return file_extension(trim_blanks(file_name)) == ".vecz";
}

// ---- Per vector -------------------------------------------------------------------

void write_vertices_vector(const VECTOR& vector, std::string& out, double tx, double ty) {
  append_count(out, std::max<std::int32_t>(vector.nb_vertices(), 0));
  append_line_end(out);
  append_vertex_lines(vector, out, tx, ty);
}

std::string located_detail(const FileContentError& e) {
  std::string head = e.file();
  if (e.line() > 0) head += ":" + std::to_string(e.line());
  head += ": ";
  std::string message = e.what();
  if (message.compare(0, head.size(), head) == 0) message.erase(0, head.size());
  return message;
}

std::int32_t announced_list_step(std::int32_t count) {
  return std::clamp<std::int32_t>(count, 0, announced_step_limit);
}

void VECTOR::write_properties_vector(std::string& out) const {
  const VECTOR& vector = *this;
  const LINE_PROPERTIES& line = vector.line;
  ftn::append_integer(out, line.colour.packed, 12);
  out.push_back(',');
  ftn::append_integer(out, line.width, 12);
  out.push_back(',');
  ftn::append_integer(out, line.line_int_1, 12);
  out.push_back(',');
  for (bool flag : {vector.closed(), line.line_flag_1, line.line_flag_2, line.line_flag_3}) {
    append_flag(out, flag);
    out.push_back(',');
  }
  ftn::append_integer(out, line.line_int_2, 12);
  out.push_back(',');
  append_flag(out, line.line_flag_4);
  append_line_end(out);

  const LEGEND_PROPERTIES& legend = vector.legend;
  append_quoted(out, trim_trailing_blanks(legend.text));
  out.push_back(',');
  ftn::append_integer(out, legend.legend_int, 12);
  out.push_back(',');
  append_coordinate(out, legend.x);
  out.push_back(',');
  append_coordinate(out, legend.y);
  out.push_back(',');
  append_flag(out, legend.legend_flag_1);
  out.push_back(',');
  append_flag(out, legend.legend_flag_2);
  out.push_back(',');
  append_quoted(out, trim_trailing_blanks(legend.font));
  out.push_back(',');
  ftn::append_integer(out, legend.font_size, 12);
  out.push_back(',');
  ftn::append_integer(out, legend.colour.packed, 12);
  out.push_back(',');
  append_flag(out, legend.legend_flag_3);
  append_line_end(out);

  append_flag(out, vector.used);
  append_line_end(out);
}

void VECTOR::read_properties_vector(ftn::ListReader& reader) {
  read_properties(*this, reader, [&] { return "polyline \"" + name + "\""; });
}

void read_from_unit_vector(VECTOR& vector, ftn::ListReader& reader, double tx, double ty) {
  if (vector.parent_zone == nullptr || vector.parent_zone->parent == nullptr) {
    throw ArgumentError("read_from_unit_vector: the polyline \"" + vector.name +
                        "\" is not in a zone of a zone set");
  }
  const bool three = vector.parent_zone->parent->is_3d;
  read_vertices(vector, reader, tx, ty, three, [&] { return "polyline \"" + vector.name + "\""; });
}

void write_file_vector(const VECTOR& vector, std::string_view file_name) {
  const std::string name(trim_blanks(file_name));
  TextFileWriter file(name);
  std::string& out = file.buffer();
  // A ring's first vertex closes it again: the reader takes that repetition
  // as the closing, so the ring reads back with every vertex and closed.
  const std::int32_t n = std::max<std::int32_t>(vector.nb_vertices(), 0);
  const bool ring =
      vector.closed() && n >= 1 &&
      (detail::VectorFileVertices::points(vector) != nullptr || vector.first() != nullptr);
  append_count(out, ring ? std::int64_t{n} + 1 : n);
  append_count(out, vector.id);
  append_line_end(out);
  append_vertex_lines(vector, out, 0.0, 0.0);
  if (ring) {
    const std::size_t first_line = out.find('\n') + 1;
    out += out.substr(first_line, out.find('\n', first_line) + 1 - first_line);
  }
  file.close();
}

void read_file_vector(VECTOR& vector, std::string_view file_name) {
  const std::string name(trim_blanks(file_name));
  const bool three = is_vecz_file_name(name);
  auto reader = ftn::ListReader::from_file(name);
  std::int32_t n = 0;
  std::int32_t id = vector.id;
  read_described_record(
      reader, [] { return std::string("the vertex count and id line"); }, n, id);
  // Read whole first, so a file that fails leaves the vector as it was.
  std::vector<XYZ> points;
  for (std::int32_t i = 1; i <= n; ++i) {
    const auto label = [&] { return "vertex " + std::to_string(i) + " of " + std::to_string(n); };
    XYZ& p = points.emplace_back(XYZ{0.0, 0.0, 0.0});
    read_described_vertex(reader, label, std::span<double>(p.data(), three ? 3 : 2));
    require_finite_vertex(reader, label, p[0], p[1], p[2]);
  }
  vector.id = id;
  const bool repeats_first = points.size() >= 2 && points.back() == points.front();
  if (repeats_first) points.pop_back();
  for (const XYZ& p : points) {
    if (three) {
      vector.add_vertex_xyz_vector(p[0], p[1], p[2]);
    } else {
      vector.add_vertex_xyz_vector(p[0], p[1]);
    }
  }
  if (repeats_first) vector.close_vector();
}

void save_as_zones_vector(VECTOR& vector, std::string_view file_name) {
  vector.name = "vector1";
  ZONES set;
  ZONE& zone = set.add_new_zone_zones("zone1");
  // The zone lists the vector without holding it: it stays the caller's.
  zone.vectors.add_to_list_of_vector(std::shared_ptr<VECTOR>(std::shared_ptr<VECTOR>(), &vector));
  set.write_zones(file_name);
}

// ---- Zones ------------------------------------------------------------------------

void ZONE::read_zone(ftn::ListReader& reader, double tx, double ty) {
  const bool three = parent != nullptr && parent->is_3d;
  read_zone_body(*this, reader, tx, ty, three, index);
}

void ZONE::write_zone(std::string& out, double tx, double ty) const {
  check_zone_entries(*this, "write_zone");
  const std::int64_t count =
      static_cast<std::int64_t>(vectors.count()) + vectors_with_values.count();
  append_count(out, count);
  append_line_end(out);
  for (const auto& vector : vectors) write_vector_body(*vector, out, tx, ty);
  for (const auto& item : vectors_with_values) write_vector_body(*item->vector, out, tx, ty);
}

void ZONES::write_zones(std::string_view file_name, double tx, double ty,
                        bool use_stored_translation) const {
  if (use_stored_translation) {
    tx = translation_x;
    ty = translation_y;
  }
  // Checked first, so a set that cannot be written leaves no file behind.
  for (const auto& zone : zones) {
    if (!zone) throw ArgumentError("write_zones: an empty entry in the zone list");
    check_zone_entries(*zone, "write_zones");
  }
  const std::string name(trim_blanks(file_name));
  TextFileWriter file(name);
  std::string& out = file.buffer();
  // The vertices go over the translation as the file keeps it: a reader
  // takes that off again.
  tx = append_translation(out, tx);
  ty = append_translation(out, ty);
  append_line_end(out);
  append_count(out, zones.count());
  append_line_end(out);
  for (const auto& zone : zones) {
    append_name_line(out, zone->name);
    zone->write_zone(out, tx, ty);
    file.flush_if_large();
  }
  file.close();
}

void ZONES::read_zones(std::string_view file_name, double tx, double ty,
                       bool use_file_translation) {
  const std::string name(trim_blanks(file_name));
  const bool three = is_vecz_file_name(name);
  auto reader = ftn::ListReader::from_file(name);
  double file_tx = 0.0;
  double file_ty = 0.0;
  read_described_record(
      reader, [] { return std::string("the translation line"); }, file_tx, file_ty);
  require_finite(name, reader.line_number(), "the x translation", file_tx);
  require_finite(name, reader.line_number(), "the y translation", file_ty);
  if (use_file_translation) {
    tx = file_tx;
    ty = file_ty;
  }
  std::int32_t n = 0;
  read_described_record(
      reader, [] { return std::string("the number of zones"); }, n);
  // Built aside, so a file that fails leaves the set as it was.
  DYNAMIC_LIST_OF_ZONE read;
  read.reset_list_of_zone();
  read.set_step(announced_list_step(n));
  for (std::int32_t i = 1; i <= n; ++i) {
    auto zone = std::make_shared<ZONE>();
    zone->parent = this;
    zone->index = i;
    ZONE& z = *zone;
    read.add_to_list_of_zone(std::move(zone));
    read_name(reader, z.name, [&] { return "the name of " + zone_label(i); });
    read_zone_body(z, reader, tx, ty, three, i);
  }
  for (auto& zone : zones) {
    if (zone && zone->parent == this) zone->parent = nullptr;
  }
  zones = read;
  translation_x = file_tx;
  translation_y = file_ty;
  translation_z = 0.0;
  is_3d = three;
}

}  // namespace vorozo
