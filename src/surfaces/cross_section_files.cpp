// The sections file, the JSON export and the ".lengths" file of a set of
// cross sections.

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"
#include "geometry/vector_file.hpp"
#include "geometry/vertex_operations.hpp"
#include "surfaces/cross_sections.hpp"

namespace vorozo {

namespace {

using Json = nlohmann::ordered_json;

// The value at a dotted path, its nested objects made on the way.
Json& at_path(Json& document, std::string_view path) {
  // Each part between dots becomes one key, so "sect1.x" gives the object "sect1" and the key "x"
  // inside it. The reference returned holds only until another key is added beside it or above it,
  // because an ordered object keeps its members in a vector that may move them.
  Json* node = &document;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = path.find('.', start);
    // On the last part dot is npos, and substr cuts the huge count dot - start back to the end of
    // the path. Asking [] for a missing key adds it as null, and a null turns into an object as
    // soon as a key is asked of it.
    node = &(*node)[std::string(path.substr(start, dot - start))];
    if (dot == std::string_view::npos) return *node;
    start = dot + 1;
  }
}

void append_count_line(std::string& out, std::int32_t count) {
  out += ftn::list_record(count);
  out += '\n';
}

}  // namespace

void CROSS_SECTIONS::read_zones(std::string_view file_name, double tx, double ty,
                                bool /*use_file_translation*/) {
  read_cross_sections(file_name, tx, ty);
}

void CROSS_SECTIONS::write_zones(std::string_view file_name, double tx, double ty,
                                 bool /*use_stored_translation*/) const {
  write_cross_sections(file_name, tx, ty);
}

// ---- Sections file -------------------------------------------------------------------

void CROSS_SECTIONS::read_cross_sections(std::string_view file_name, double dx, double dy) {
  auto reader = ftn::ListReader::from_file(std::string(trim_trailing_blanks(file_name)));
  // Read into a set of its own first, so that a file that fails leaves this
  // one as it was.
  CROSS_SECTIONS staged;
  ZONE& zone = staged.add_new_zone_zones("all_cross_sections");
  zone.vectors.reset_list_of_vector();
  std::int32_t k = 0;
  read_described_record(
      reader, [] { return std::string("the number of sections"); }, k);
  if (k < 0) {
    throw FileContentError(reader.source(), reader.line_number(),
                           "a negative number of sections: " + std::to_string(k));
  }
  zone.vectors.set_step(announced_list_step(k));
  // A count of 0 is accepted: both loops are passed over and the set ends with one zone that holds
  // no sections.
  for (std::int32_t i = 1; i <= k; ++i) {
    auto section = std::make_shared<CROSS_SECTION>();
    section->init_vector();
    section->parent_zone = &zone;
    section->name = "cross_section_" + std::to_string(i);
    zone.vectors.add_to_list_of_vector(section);
    read_from_unit_vector(*section, reader, dx, dy);
    section->length_vector();
  }
  zone.vectors.number_list_of_vector();
  std::int32_t m = 0;
  read_described_record(
      reader, [] { return std::string("the second number of sections"); }, m);
  if (m != k) {
    // Each count addresses the same sections: more properties lines than
    // profiles would fill sections that do not exist.
    throw FileContentError(reader.source(), reader.line_number(),
                           "the second number of sections, " + std::to_string(m) +
                               ", differs from the first, " + std::to_string(k));
  }
  // The properties lines come after all the profiles and in the same order, so line t belongs to
  // the section already at position t.
  for (std::int32_t t = 1; t <= m; ++t) zone.vectors(t)->read_properties_vector(reader);

  // Up to here only the local set has changed, and all that can fail in the file has been read.
  // The support zone sets are not replaced with the sections.
  zones.reset_list_of_zone();
  zones.set_step(1);
  zones.add_to_list_of_zone(staged.zones(1));
  // The zone goes on living in this set after the local one is gone, so its parent has to point
  // here.
  zone.parent = this;
  zone.index = 1;
  translation_x = 0.0;
  translation_y = 0.0;
  is_3d = false;
  nb_sections_kept = m;
}

void CROSS_SECTIONS::write_cross_sections(std::string_view file_name, double dx, double dy) const {
  const ZONE& zone = sections_zone("write_cross_sections");
  const std::int32_t k = nb_sections_kept;
  // The kept count is a public field held apart from the list, so it is checked against the list
  // before it is used as an index bound.
  if (k < 0 || k > zone.vectors.count()) {
    throw Error("write_cross_sections: " + std::to_string(k) + " sections kept of " +
                std::to_string(zone.vectors.count()));
  }
  // The whole text first: a section that cannot be written leaves the file
  // untouched.
  std::string out;
  append_count_line(out, k);
  for (std::int32_t i = 1; i <= k; ++i) {
    // This test also covers the properties loop below, which uses the same entries without looking
    // at them again.
    if (get_cross_section(i) == nullptr) {
      throw Error("write_cross_sections: entry " + std::to_string(i) +
                  " of the sections is not a cross section");
    }
    write_vertices_vector(*zone.vectors(i), out, dx, dy);
  }
  append_count_line(out, k);
  // The second pass must run over the same k entries in the same order, since the reader matches
  // properties to profiles by position alone.
  for (std::int32_t i = 1; i <= k; ++i) zone.vectors(i)->write_properties_vector(out);
  write_text_file(trim_trailing_blanks(file_name), out);
}

// ---- JSON export -----------------------------------------------------------------------

void CROSS_SECTIONS::write_json_cross_sections(std::string_view file_name, double step, double tx,
                                               double ty, bool use_own_translation) const {
  if (use_own_translation) {
    tx = translation_x;
    ty = translation_y;
  }
  const ZONE& zone = sections_zone("write_json_cross_sections");
  const std::int32_t k = nb_sections_kept;
  if (k < 0 || k > zone.vectors.count()) {
    throw Error("write_json_cross_sections: " + std::to_string(k) + " sections kept of " +
                std::to_string(zone.vectors.count()));
  }
  // The order of the tests matters: each one makes the next access valid, from the zone count to
  // the zone pointer, the vector count and the vector pointer.
  const bool has_support = support_zones.zones.count() >= 1 && support_zones.zones(1) &&
                           support_zones.zones(1)->vectors.count() >= 1 &&
                           support_zones.zones(1)->vectors(1);
  if (!has_support) {
    throw Error("write_json_cross_sections: the set has no support vector");
  }
  // Written as a negated comparison so that a NaN step is refused too; step <= 0.0 would let it
  // through.
  if (!(step > 0.0)) {
    throw ArgumentError("write_json_cross_sections: the step " + ftn::format_fixed(step, 0, 6) +
                        " is not positive");
  }

  Json document = Json::object();
  // This is the kept count, entries skipped below included. The "sect" numbers are positions in
  // zone 1, so with k = 3 and a skipped entry 2 the keys are "sect1" and "sect3".
  at_path(document, "nbsect") = k;
  for (std::int32_t i = 1; i <= k; ++i) {
    const CROSS_SECTION* section = get_cross_section(i);
    if (section == nullptr) continue;
    const PROPERTIES_CROSS_SECTION& p = section->properties;
    if (!p.bed_point) {
      throw Error("write_json_cross_sections: the section \"" + section->name +
                  "\" has no bed point");
    }
    const std::string prefix = "sect" + std::to_string(i) + ".";
    const auto add = [&](std::string_view key) -> Json& {
      return at_path(document, prefix + std::string(key));
    };
    const auto add_array = [&](std::string_view key, const VECTOR& v, auto value) {
      // The reference stays valid through the loop because only array elements are pushed here and
      // no key is added to the document.
      Json& array = add(key) = Json::array();
      const SEGMENT_PTR* node = v.first();
      for (std::int32_t j = 0; j < v.nb_vertices() && node != nullptr; ++j, node = node->next) {
        array.push_back(value(*node));
      }
    };
    const auto position = [](const SEGMENT_PTR& n) { return n.position; };
    const auto x = [tx](const SEGMENT_PTR& n) { return n.vertex->x + tx; };
    const auto y = [ty](const SEGMENT_PTR& n) { return n.vertex->y + ty; };

    add("curvi") = p.support_position;
    VECTOR chain;
    section->to_3d_cross_section(chain);
    // These positions come from the section's own profile, while the elevation and plan arrays
    // come from its 3-D chain. All four are taken before the chain is densified.
    add_array("fromleftbank", *section, position);
    add_array("elevation", chain, [](const SEGMENT_PTR& n) { return n.vertex->z; });
    add_array("x", chain, x);
    add_array("y", chain, y);
    // Densifying changes the chain in place, so the arrays above must already be filled. The
    // "_raw" arrays below therefore hold the denser chain, not the original points.
    chain.densify_vector(step, true);
    chain.update_positions_vector();  // running 3-D distances
    add_array("x_raw", chain, x);
    add_array("y_raw", chain, y);
    add_array("fromleftbank_raw", chain, position);
    add("bed_s") = distance_between_vertices(*p.trace_start, *p.bed_point, 2);
    add("bed_x") = p.bed_point->x + tx;
    add("bed_y") = p.bed_point->y + ty;
    // The bank values go out as stored, without tx, unlike the plan coordinates of the bed point
    // just above.
    add("left_s") = p.left_bank.x;
    add("right_s") = p.right_bank.x;
  }

  VECTOR skeleton;
  // Works on a copy, so that densifying does not add vertices to the support vector itself.
  skeleton.copy_vector(*support_zones.zones(1)->vectors(1));
  skeleton.densify_vector(step, true);
  skeleton.update_positions_vector(nullptr, nullptr, true);
  // Each array whole before the next key: adding a key to an ordered
  // object moves its earlier values.
  std::vector<double> curvi;
  std::vector<double> xs;
  std::vector<double> ys;
  const SEGMENT_PTR* node = skeleton.first();
  // The three lists are filled in one walk, so equal indices in them belong to the same vertex.
  for (std::int32_t j = 0; j < skeleton.nb_vertices() && node != nullptr; ++j, node = node->next) {
    curvi.push_back(node->position);
    xs.push_back(node->vertex->x + tx);
    ys.push_back(node->vertex->y + ty);
  }
  at_path(document, "skeleton.curvi") = curvi;
  at_path(document, "skeleton.x") = xs;
  at_path(document, "skeleton.y") = ys;
  // The file is written only once the document is complete, so an error thrown above leaves an
  // existing file alone. A NaN or infinite number is dumped as null.
  write_text_file(clean_text(file_name), document.dump() + "\n");
}

// ---- ".lengths" -----------------------------------------------------------------------

void CROSS_SECTIONS::write_lengths_cross_sections() const {
  // The segments of a vector from its first node to the one before its
  // last vertex: a ring's closing segment is not among them.
  const auto segments = [](const VECTOR& v) {
    // A vector of 5 vertices gives 4 segments. One of 0 vertices would give -1 and lower the
    // total, hence the floor at 0.
    return std::max<std::int32_t>(v.nb_vertices() - 1, 0);
  };
  // Summed in 64 bits so that a total beyond the 32-bit range is seen by the check below instead
  // of wrapping round.
  std::int64_t total = 0;
  for (const auto& zone : support_vecz.zones) {
    if (!zone) continue;
    for (const auto& vector : zone->vectors) {
      // The count stands on the first line of the file, so it needs a pass of its own. Its choice
      // of zones and vectors must stay the same as in the writing loop, or the count and the lines
      // disagree.
      if (vector && vector->used) total += segments(*vector);
    }
  }
  const std::string name =
      concat_path(directory, std::string(trim_blanks(simulation_name)) + ".lengths");
  TextFileWriter file(name);
  // A reference to the writer's own buffer: what is appended to it is what goes to the file, with
  // no separate write call for each line.
  std::string& out = file.buffer();
  if (total > std::numeric_limits<std::int32_t>::max()) {
    throw Error("write_lengths_cross_sections: " + std::to_string(total) + " segments");
  }
  append_count_line(out, static_cast<std::int32_t>(total));
  for (const auto& zone : support_vecz.zones) {
    if (!zone) continue;
    for (const auto& vector : zone->vectors) {
      if (!vector || !vector->used) continue;
      const SEGMENT_PTR* node = vector->first();
      // The segment count ends the walk, so the last vertex gets no line; each line takes the
      // length stored on the segment's first node.
      for (std::int32_t j = segments(*vector); j > 0; --j, node = node->next) {
        // The three indices are the ones stored on the zone, vector and node, not loop counters,
        // so skipped vectors can leave gaps. They must be numbered before this call.
        ftn::append_integer(out, zone->index, 12);
        out += '\t';
        ftn::append_integer(out, vector->index, 12);
        out += '\t';
        ftn::append_integer(out, node->index, 12);
        out += '\t';
        ftn::append_fixed_or_full(out, node->length, 15, 8);
        out += '\n';
        file.flush_if_large();
      }
    }
  }
  file.close();
}

}  // namespace vorozo
