// Sections made from 3-D traces, and the river bed lofted between
// consecutive sections into a gridded array.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/number_text.hpp"
#include "core/text.hpp"
#include "surfaces/cross_sections.hpp"
#include "surfaces/triangulated_surface.hpp"

namespace vorozo {

namespace {

constexpr std::size_t name_length = 255;

// A plan copy of the vertex.
std::shared_ptr<VERTEX> plan_vertex(const VERTEX& v) {
  auto out = std::make_shared<VERTEX>();
  out->copy_vertex(v);
  out->dimension = 2;
  return out;
}

}  // namespace

void CROSS_SECTIONS::create_from_traces_cross_sections(const ZONE* traces,
                                                       std::optional<std::string_view> file_name) {
  // Declared outside the block below because traces may point into it until the last section is
  // built.
  ZONES file;
  if (file_name) {
    const std::string name = clean_text(*file_name);
    // A given name replaces the caller's zone. If that file does not exist, traces stays null and
    // the call returns below with the present sections untouched.
    traces = nullptr;
    if (file_exists(name)) {
      file.read_zones(name);
      if (file.zones.count() < 1 || !file.zones(1)) {
        throw FileContentError(name, 0, "the vector file of the traces has no zone");
      }
      traces = file.zones(1).get();
    }
  }
  if (traces == nullptr) {
    console().write_line("Nothing to do ! - Retry !");
    return;
  }
  // Checked for all used traces before the zones are reset, so a trace without a vertex throws
  // while the earlier sections still exist. The loop below relies on it when it dereferences the
  // first and last nodes.
  for (const auto& trace : traces->vectors) {
    if (trace && trace->used && trace->nb_vertices() < 1) {
      throw Error("create_from_traces_cross_sections: the trace \"" + trace->name +
                  "\" has no vertex");
    }
  }

  zones.reset_list_of_zone();
  zones.set_step(1);
  ZONE& zone = add_new_zone_zones();
  zone.vectors.reset_list_of_vector();
  zone.vectors.set_step(std::max<std::int32_t>(traces->vectors.count(), 1));
  // Counts used traces only, so section numbers run 1, 2, 3 without gaps even when traces in
  // between are skipped.
  std::int32_t count = 0;
  for (const auto& trace : traces->vectors) {
    if (!trace || !trace->used) continue;
    ++count;
    auto section = std::make_shared<CROSS_SECTION>(VECTOR::declared_values);
    section->parent_zone = &zone;
    // Profile: plan distance along the trace, and the trace's elevation.
    const SEGMENT_PTR* node = trace->first();
    const VERTEX& first = *node->vertex;
    double s = 0.0;
    for (std::int32_t k = 0; k < trace->nb_vertices(); ++k, node = node->next) {
      // The first vertex has no predecessor and sits at s = 0. Plan points (0, 0), (3, 4), (3, 10)
      // give s = 0, 5, 11; elevation adds nothing to the distance.
      if (k > 0) {
        s += std::hypot(node->vertex->x - node->previous->vertex->x,
                        node->vertex->y - node->previous->vertex->y);
      }
      section->add_vertex_xyz_vector(s, node->vertex->z);
    }
    const VERTEX& last = *trace->last()->vertex;
    PROPERTIES_CROSS_SECTION& p = section->properties;
    p.trace_start = plan_vertex(first);
    p.trace_end = plan_vertex(last);
    // The bed point is the middle of the two end points in plan, not the lowest point of the
    // profile: ends (0, 0) and (10, 4) give (5, 2).
    p.bed_point = plan_vertex((first + last) / 2.0);
    p.trace.init_vector();
    // The stored trace is the straight line between the ends. Bends in between survive only in the
    // cumulated distances of the profile.
    p.trace.add_vertex_vector(p.trace_start);
    p.trace.add_vertex_vector(p.trace_end);
    p.section_number = count;
    zone.vectors.add_to_list_of_vector(std::move(section));
  }
  zone.vectors.number_list_of_vector();
  nb_sections_kept = count;
}

// Rebuilds the sections from the traces, orders them along the axis and cuts the banks at them,
// then lofts one surface per pair of neighbours and interpolates each on the array. The sections
// held before the call are lost.
void CROSS_SECTIONS::triangulate_bed_cross_sections(const ZONE& traces, VECTOR& left,
                                                    std::shared_ptr<VECTOR> axis, VECTOR& right,
                                                    QUOR_REAL_2D& array,
                                                    std::optional<std::string_view> base) {
  constexpr const char* operation = "triangulate_bed_cross_sections";
  if (!axis) throw ArgumentError(std::string(operation) + ": no axis given");
  std::optional<std::string> stem;
  if (base) {
    stem = clean_text(*base);
    if (stem->size() > name_length) stem->resize(name_length);
  }
  const double h = std::min(array.dx, array.dy);
  // Written as a negation so that a NaN h is refused as well as zero or a negative size.
  if (!(h > 0.0)) {
    throw ArgumentError(std::string(operation) + ": the array's cell sizes are not positive");
  }

  create_from_traces_cross_sections(&traces);
  ZONE& support = support_zones.add_new_zone_zones();
  support.vectors.add_to_list_of_vector(axis);
  axis->update_positions_vector(nullptr, nullptr, true);
  find_intersections_cross_sections();
  // The lofting loop pairs section i with i + 1, so the sections must be in order before it runs.
  // Messages and file numbers below use this sorted index.
  sort_cross_sections();
  find_banks_cross_sections(left, right, true);
  // Written before the bank check, so both files are there to look at even when the call then
  // throws.
  if (stem) {
    write_cross_sections(*stem + ".sxy");
    write_json_cross_sections(*stem + ".json", h, array.translx, array.transly);
  }

  const std::int32_t k = nb_sections_kept;
  const auto section = [&](std::int32_t i) -> CROSS_SECTION& {
    return cross_section_at(i, operation);
  };
  // Collects every miss before throwing, so one run reports them all: section 2 without the left
  // bank and 5 without the right give "2 (left), 5 (right)".
  std::string missing;
  for (std::int32_t i = 1; i <= k; ++i) {
    const PROPERTIES_CROSS_SECTION& p = section(i).properties;
    for (const auto& [crossing, side] :
         {std::pair{p.left_bank_crossing.get(), "left"}, {p.right_bank_crossing.get(), "right"}}) {
      if (crossing != nullptr) continue;
      console().write_line("Section " + int_to_text(i) + " does not intersect " + side + " bank");
      missing += (missing.empty() ? "" : ", ") + int_to_text(i) + " (" + side + ")";
    }
  }
  if (!missing.empty()) {
    console().write_line("Problems encountered, please fix and retry !");
    throw Error(std::string(operation) + ": sections that do not meet a bank: " + missing);
  }

  // The bank between sections i and i + 1, both crossings included.
  const auto bank_piece = [&](VECTOR& bank, const std::shared_ptr<VERTEX>& from,
                              const std::shared_ptr<VERTEX>& to, VECTOR& piece, const char* side,
                              std::int32_t i) {
    bank.copy_part_to_vector(from.get(), to.get(), piece);
    // A piece needs two vertices to form an edge of the surface.
    if (piece.nb_vertices() < 2) {
      throw Error(std::string(operation) + ": the " + side + " bank \"" + bank.name +
                  "\" does not run forward from section " + int_to_text(i) + " to section " +
                  int_to_text(i + 1));
    }
  };
  SURFACE surface;
  // k sections give k - 1 surfaces; with none or one the array is left as it is.
  for (std::int32_t i = 1; i < k; ++i) {
    const CROSS_SECTION& s = section(i);
    const CROSS_SECTION& t = section(i + 1);
    VECTOR a;
    VECTOR b;
    VECTOR c;
    VECTOR d;
    s.to_3d_cross_section(a);
    t.to_3d_cross_section(b);
    bank_piece(left, s.properties.left_bank_crossing, t.properties.left_bank_crossing, c, "left",
               i);
    bank_piece(right, s.properties.right_bank_crossing, t.properties.right_bank_crossing, d,
               "right", i);
    // Only the first section and the left bank piece are densified, with the smaller cell size as
    // spacing; b and d are passed as they were built.
    a.densify_vector(h, true);
    c.densify_vector(h, true);
    // A pair that yields no surface is skipped without an error: it adds nothing to the array and
    // writes no .tri file.
    if (!surface.create_from_vectors_surface(a, b, c, d)) continue;
    surface.interpolate_on_array_surface(array);
    // Numbered by the upstream index of the pair in sorted order: stem "bed" and sections 3 and 4
    // give "bed3.tri".
    if (stem) surface.write_tri_surface(*stem + int_to_text(i) + ".tri");
  }
}

}  // namespace vorozo
