// The geometry files of a one-dimensional model directory, and the kept
// sections as a vector file.

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/character_table.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/number_text.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"
#include "surfaces/cross_sections.hpp"

namespace vorozo {

namespace {

// A node at most this far beyond a section's position still belongs to the
// stretch that ends there.
constexpr double walk_tolerance = 1e-8;

// The text a bank value without a value is written as.
constexpr std::string_view no_bank_text = "99999";

// Walks the kept sections run by run (a run: consecutive sections on one
// support vector) along the resampled polyline of the run's support vector.
// Nodes before the run's first section are treated at it, nodes after its
// last at that one, and nodes between two consecutive sections between them
// at t in [0, 1] (by key); a node just past a section (key - position below
// the tolerance) belongs to the stretch ending there, at t = 1. The walk never goes past the last
// node it may treat (the last but one when the last starts no stretch), and never before a node it
// already passed.
template <class Key, class At, class Between>
void walk_runs(const CROSS_SECTIONS& set, bool without_last_node, Key key, At at, Between between) {
  const std::int32_t k = set.nb_sections_kept;
  const auto section = [&](std::int32_t i) -> CROSS_SECTION& {
    return set.cross_section_at(i, "export_geometry_cross_sections");
  };
  // The resampled polylines: a support vector's link counts only when it
  // designates one of them.
  std::unordered_set<const VECTOR*> resampled;
  for (const auto& zone : set.support_vecz.zones) {
    if (!zone) continue;
    for (const auto& vector : zone->vectors) resampled.insert(vector.get());
  }
  const auto position = [](const CROSS_SECTION& s) { return s.properties.support_position; };

  std::int32_t i = 1;
  while (i <= k) {
    CROSS_SECTION* cur = &section(i);
    if (!cur->used) {
      ++i;
      continue;
    }
    const VECTOR* v = cur->properties.support_vector;
    if (v == nullptr || v->linked_vector == nullptr || !resampled.contains(v->linked_vector) ||
        v->linked_vector->first() == nullptr) {
      throw Error("export_geometry_cross_sections: the section \"" + cur->name + "\" (" +
                  std::to_string(i) + ") has no resampled support vector to walk");
    }
    const VECTOR& w = *v->linked_vector;
    SEGMENT_PTR* end = without_last_node ? w.last()->previous : w.last();
    // One past the end: null.
    const auto following = [end](SEGMENT_PTR* n) { return n == end ? nullptr : n->next; };
    SEGMENT_PTR* node = end == nullptr ? nullptr : w.first();
    bool first = true;
    while (i < k && section(i + 1).properties.support_vector == v) {
      CROSS_SECTION* next = &section(i + 1);
      while (node != nullptr && node != end && key(*node) - position(*cur) < walk_tolerance) {
        node = node->next;
      }
      if (first) {
        for (SEGMENT_PTR* n = w.first(); node != nullptr && n != node; n = n->next) at(w, *n, *cur);
        first = false;
      }
      while (node != nullptr && key(*node) - position(*next) < walk_tolerance) {
        // A node within the tolerance past next ends this stretch, at next:
        // left alone it would have no bed and no table.
        const double t =
            std::min((key(*node) - position(*cur)) / (position(*next) - position(*cur)), 1.0);
        // A node still before cur (the walk stops at its last node, which may
        // lie before both sections, or at two sections of one position) is
        // treated at cur: dropped, it would have no bed and no table.
        if (t >= 0.0) {
          between(w, *node, *cur, *next, t);
        } else {
          at(w, *node, *cur);
        }
        node = following(node);
      }
      ++i;
      cur = next;
    }
    for (; node != nullptr; node = following(node)) at(w, *node, *cur);
    ++i;
  }
}

void set_bed(SEGMENT_PTR& node, double z) {
  node.vertex->z = z;
  if (node.twin() != nullptr) node.twin()->vertex->z = z;
}

std::string bank_text(double y) {
  return double_to_text(y, 3);
}

std::string blended_bank_text(double a, double b, double t) {
  if (a == bank_not_set || b == bank_not_set) return std::string(no_bank_text);
  return double_to_text((1.0 - t) * a + t * b, 3);
}

}  // namespace

void CROSS_SECTIONS::export_geometry_cross_sections() {
  const std::string d(trim_trailing_blanks(directory));
  const std::string n(trim_trailing_blanks(simulation_name));
  const auto model_file = [&](std::string_view extension) {
    return concat_path(d, n + std::string(extension));
  };

  DYNAMIC_LIST_OF_CHARACTER records;
  const std::int32_t widths[] = {255, 8, 8, 8, 9, 9};
  records.init_character_table(widths);

  walk_runs(
      *this, false, [](const SEGMENT_PTR& node) { return node.position; },
      [](const VECTOR&, SEGMENT_PTR& node, const CROSS_SECTION& cur) { set_bed(node, cur.z_min); },
      [](const VECTOR&, SEGMENT_PTR& node, const CROSS_SECTION& cur, const CROSS_SECTION& next,
         double t) { set_bed(node, (1.0 - t) * cur.z_min + t * next.z_min); });

  support_vecz.write_zones(model_file(".vecz"));
  support_lengths.write_zones(model_file("_lengths.vecz"));
  write_lengths_cross_sections();

  // One table per node, written and released before the next.
  const auto write_node = [&](const VECTOR& w, const SEGMENT_PTR& node, TABULAR_VALUES& table,
                              std::string left, std::string right) {
    const std::string zone = integer_to_text(w.parent_zone != nullptr ? w.parent_zone->index : 0);
    const std::string vector = integer_to_text(w.index);
    const std::string number = integer_to_text(node.index);
    std::string name = d + "tv_" + zone + "_" + vector + "_" + number + ".tv";
    const std::string fields[] = {name, zone, vector, number, std::move(left), std::move(right)};
    records.add_record_from_strings(fields);
    table.write_tabular_values(name);
  };
  walk_runs(
      *this, true, [](const SEGMENT_PTR& node) { return node.position + node.length / 2.0; },
      [&](const VECTOR& w, SEGMENT_PTR& node, const CROSS_SECTION& cur) {
        TABULAR_VALUES table;
        table.init_tabular_values();
        table.copy_tabular_values(cur.table);
        write_node(w, node, table, bank_text(cur.properties.left_bank.y),
                   bank_text(cur.properties.right_bank.y));
      },
      [&](const VECTOR& w, SEGMENT_PTR& node, CROSS_SECTION& cur, CROSS_SECTION& next, double t) {
        TABULAR_VALUES table;
        table.init_tabular_values();
        table.copy_tabular_values(build_table_cross_sections(cur, next, t));
        const PROPERTIES_CROSS_SECTION& a = cur.properties;
        const PROPERTIES_CROSS_SECTION& b = next.properties;
        write_node(w, node, table, blended_bank_text(a.left_bank.y, b.left_bank.y, t),
                   blended_bank_text(a.right_bank.y, b.right_bank.y, t));
      });

  // The index files: each record's table name, its node, and its banks.
  const std::int32_t r = records.record_count();
  const auto integer_field = [&](std::string& out, std::int32_t k, std::int32_t field) {
    ftn::append_integer(out, text_to_integer(records.cell(k, field).text()), 12);
    out += '\t';
  };
  const auto index_file = [&](std::string_view extension, const auto& line) {
    TextFileWriter file(model_file(extension));
    std::string& out = file.buffer();
    out += ftn::list_record(r);
    out += '\n';
    for (std::int32_t k = 1; k <= r; ++k) {
      line(out, k);
      out += '\n';
      file.flush_if_large();
    }
    file.close();
  };
  index_file(".gtv", [&](std::string& out, std::int32_t k) {
    ftn::append_integer(out, k, 12);
    out += '\t';
    out += trim_trailing_blanks(records.cell(k, 1).text());
  });
  index_file(".ptv", [&](std::string& out, std::int32_t k) {
    for (std::int32_t field = 2; field <= 4; ++field) integer_field(out, k, field);
    ftn::append_integer(out, k, 12);
  });
  index_file(".banks", [&](std::string& out, std::int32_t k) {
    for (std::int32_t field = 2; field <= 4; ++field) integer_field(out, k, field);
    ftn::append_integer(out, k, 12);
    out += '\t';
    for (std::int32_t field = 5; field <= 6; ++field) {
      ftn::append_fixed(out, text_to_double(records.cell(k, field).text()), 9, 3);
      out += '\t';
    }
  });
}

void CROSS_SECTIONS::export_vectors_cross_sections(std::string_view file_name) const {
  ZONES set;
  ZONE& zone = set.add_new_zone_zones();
  for (std::int32_t i = 1; i <= nb_sections_kept; ++i) {
    // The bare image: written with its used flag false.
    auto vector = std::make_shared<VECTOR>(VECTOR::declared_values);
    cross_section_at(i, "export_vectors_cross_sections").to_3d_cross_section(*vector);
    vector->parent_zone = &zone;
    zone.vectors.add_to_list_of_vector(std::move(vector));
  }
  zone.vectors.number_list_of_vector();
  set.write_zones(file_name);
}

}  // namespace vorozo
