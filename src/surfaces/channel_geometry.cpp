// Channel geometry of a one-dimensional model from its skeleton and its
// cross sections: support vectors resampled, sections crossed with them,
// sorted reach by reach, cut to their banks and tabulated.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/path.hpp"
#include "core/sorting.hpp"
#include "core/text.hpp"
#include "surfaces/cross_sections.hpp"

namespace vorozo {

// Runs the whole chain on one model. The order matters: the crossings need both the support zones
// and the sections, the sort needs the crossings, the bank cuts need the count the sort leaves in
// nb_sections_kept, and the tables need profiles already cut.
void CROSS_SECTIONS::compute_tabular_values_and_vecz(
    std::string_view output_directory, std::string_view generic_file,
    std::string_view cross_sections, std::string_view skeleton, double curvi_Stepsize,
    double curvi_delta, std::int32_t nb_rel_tv, double dz_min, double vertical_walls) {
  directory = std::string(output_directory);
  simulation_name = std::string(generic_file);
  support_zones.read_zones(trim_trailing_blanks(skeleton));
  derive_support_vectors_cross_sections(curvi_Stepsize, curvi_delta);
  read_cross_sections(trim_trailing_blanks(cross_sections));
  // From here on a section that crosses holds a plain pointer to a vector of support_zones, so
  // those zones must not be reloaded while the sections are in use.
  find_intersections_cross_sections();
  sort_cross_sections();
  place_banks_cross_sections();
  compute_tables_cross_sections(nb_rel_tv, dz_min, vertical_walls);
  export_geometry_cross_sections();
  write_cross_sections(
      concat_path(directory, std::string(trim_trailing_blanks(simulation_name)) + ".sxy"));
}

void CROSS_SECTIONS::derive_support_vectors_cross_sections(double step, double tolerance) {
  for (ZONES* derived : {&support_vecz, &support_lengths}) {
    derived->translation_x = support_zones.translation_x;
    derived->translation_y = support_zones.translation_y;
    derived->is_3d = true;
    derived->zones.reset_list_of_zone();
    derived->zones.set_step(support_zones.zones.count());
  }
  for (const auto& zone : support_zones.zones) {
    if (!zone) continue;
    // The derived zones are created at the first used vector, so a support zone without one gets
    // no counterpart and zone indices can differ between the sets.
    ZONE* polylines = nullptr;
    ZONE* profiles = nullptr;
    for (const auto& vector : zone->vectors) {
      if (!vector || !vector->used) continue;
      std::unique_ptr<VECTOR> a;
      std::unique_ptr<VECTOR> b;
      vector->resample_into_vector(a, b, step, tolerance);
      for (VECTOR* out : {a.get(), b.get()}) {
        out->name = vector->name;
        out->line = vector->line;
        out->legend = vector->legend;
      }
      if (polylines == nullptr) {
        polylines = &support_vecz.add_new_zone_zones(zone->name);
        polylines->vectors.reset_list_of_vector();
        profiles = &support_lengths.add_new_zone_zones(zone->name);
        profiles->vectors.reset_list_of_vector();
      }
      a->parent_zone = polylines;
      b->parent_zone = profiles;
      polylines->vectors.add_to_list_of_vector(std::move(a));
      profiles->vectors.add_to_list_of_vector(std::move(b));
    }
  }
  support_vecz.number_vectors_zones();
  support_lengths.number_vectors_zones();
}

CROSS_SECTION& CROSS_SECTIONS::cross_section_at(std::int32_t i, const char* operation) const {
  CROSS_SECTION* section = get_cross_section(i);
  if (section == nullptr) {
    throw Error(std::string(operation) + ": entry " + std::to_string(i) +
                " of the sections is not a cross section");
  }
  return *section;
}

void CROSS_SECTIONS::find_intersections_cross_sections() {
  const std::int32_t n = sections_zone("find_intersections_cross_sections").vectors.count();
  for (std::int32_t i = 1; i <= n; ++i) {
    cross_section_at(i, "find_intersections_cross_sections")
        .find_intersecting_vector_cross_section(support_zones);
  }
}

void CROSS_SECTIONS::sort_cross_sections() {
  constexpr const char* operation = "sort_cross_sections";
  ZONE& zone = sections_zone(operation);
  const std::int32_t n = zone.vectors.count();
  const auto section = [&](std::int32_t i) -> CROSS_SECTION& {
    return cross_section_at(i, operation);
  };
  const auto support = [&](std::int32_t i) { return section(i).properties.support_vector; };
  for (std::int32_t i = 1; i <= n; ++i) section(i);  // every entry a section, before any change

  // The sections that cross move to the front, exchanged with those that do
  // not from the back.
  std::int32_t i = 1;
  std::int32_t e = n;
  // With no sections the loop is skipped, since support(1) would throw. Example, with Y for a
  // section that crosses: N Y N Y first exchanges 1 and 4 to give Y Y N N, then e steps back over
  // entry 3 to 2, and two sections are kept.
  while (n > 0) {
    while (support(i) != nullptr && i < n) ++i;
    while (support(e) == nullptr && e > 1) {
      section(e).used = false;
      --e;
    }
    if (i < e) {
      // Cleared before the exchange, while the section that crosses nothing is still at i; the
      // tables later skip it by this flag.
      section(i).used = false;
      zone.swap_vectors_zone(i, e);
      ++i;
      --e;
    } else {
      ++i;
    }
    if (e < i) break;
  }
  std::int32_t k = n > 0 ? e : 0;
  // The partition stops at 1 when nothing crosses: nothing is kept then.
  if (k == 1 && support(1) == nullptr) {
    section(1).used = false;
    k = 0;
  }
  nb_sections_kept = k;

  // The sections of one support vector together, in the order met.
  std::int32_t first = 1;
  std::int32_t l = 2;
  while (first < k) {
    // Entries first to l - 1 share the support r, and a later match is exchanged into l. Supports
    // A B A B become A A B B by exchanging 3 and 2, and the next group starts at 3.
    const VECTOR* r = support(first);
    for (std::int32_t j = l; j <= k; ++j) {
      if (r != nullptr && support(j) == r) {
        if (j > l) zone.swap_vectors_zone(j, l);
        ++l;
      }
    }
    first = l;
    l = first + 1;
  }
  number_vectors_zones();

  // Each group ordered by position along its support vector: the sort gives
  // the permutation, applied with one exchange at most per position.
  const auto count = static_cast<std::size_t>(k);
  // One run number per position: supports A A B give 1 1 2. Sorting run by run keeps distances
  // along different support vectors from being compared.
  std::vector<std::int32_t> group(count + 1, 0);
  std::vector<std::int32_t> positions(count);
  std::vector<std::int32_t> inverse(count);
  std::vector<double> keys(count);
  for (std::int32_t j = 1; j <= k; ++j) {
    positions[static_cast<std::size_t>(j - 1)] = j;
    keys[static_cast<std::size_t>(j - 1)] = section(j).properties.support_position;
  }
  if (k > 0) group[0] = 1;
  std::int32_t reference = 1;
  std::int32_t current = 1;
  for (std::int32_t j = 2; j <= k; ++j) {
    if (support(reference) == nullptr || support(reference) != support(j)) {
      reference = j;
      ++current;
    }
    group[static_cast<std::size_t>(j - 1)] = current;
  }
  const auto at = [](std::vector<std::int32_t>& v, std::int32_t p) -> std::int32_t& {
    return v[static_cast<std::size_t>(p - 1)];
  };
  for (std::int32_t run_first = 1; run_first <= k;) {
    std::int32_t run_last = run_first;
    while (run_last < k && at(group, run_last + 1) == at(group, run_first)) ++run_last;
    if (run_last > run_first) {
      quicksort_double_with_int(run_first, run_last, keys, positions);
      // positions(p) now tells where the section due at p stands; inverse is the reverse lookup,
      // where the section standing at p is due.
      for (std::int32_t p = run_first; p <= run_last; ++p) at(inverse, at(positions, p)) = p;
      for (std::int32_t p = run_first; p <= run_last; ++p) {
        // Keys 30 10 20 give positions 2 3 1 and inverse 3 1 2. Exchanging 1 and 2 leaves 10 30
        // 20, exchanging 2 and 3 gives 10 20 30, and p = 3 needs nothing.
        const std::int32_t q = at(positions, p);
        if (q == p) continue;
        zone.swap_vectors_zone(p, q);
        section(p).properties.section_number = p;
        section(q).properties.section_number = q;
        // The section displaced from p now stands at q, so the entry for the place where it is due
        // must name q. inverse(p) is read here and on the next line, so it may be overwritten only
        // after both.
        at(positions, at(inverse, p)) = q;
        at(inverse, q) = at(inverse, p);
        at(inverse, p) = p;
        at(positions, p) = p;
      }
    }
    run_first = run_last + 1;
  }
}

void CROSS_SECTIONS::place_banks_cross_sections() {
  for (std::int32_t i = 1; i <= nb_sections_kept; ++i) {
    cross_section_at(i, "place_banks_cross_sections").place_banks_cross_section();
  }
}

// The two bank lines serve all kept sections and gain a vertex at each crossing found. Without
// place only the bank distances are recorded and the profiles stay whole.
void CROSS_SECTIONS::find_banks_cross_sections(VECTOR& left, VECTOR& right, bool place) {
  left.update_positions_vector(nullptr, nullptr, true);
  right.update_positions_vector(nullptr, nullptr, true);
  for (std::int32_t i = 1; i <= nb_sections_kept; ++i) {
    cross_section_at(i, "find_banks_cross_sections").find_banks_cross_section(left, right);
  }
  if (place) place_banks_cross_sections();
}

void CROSS_SECTIONS::compute_tables_cross_sections(std::int32_t nb_rel_tv, double dz_min,
                                                   double vertical_walls) {
  const std::int32_t n = sections_zone("compute_tables_cross_sections").vectors.count();
  // compute_table_cross_section refuses a step that is not positive, so a dz_min of zero or less
  // is passed as no step at all.
  const std::optional<double> step = dz_min > 0.0 ? std::optional<double>(dz_min) : std::nullopt;
  for (std::int32_t i = 1; i <= n; ++i) {
    CROSS_SECTION& section = cross_section_at(i, "compute_tables_cross_sections");
    if (section.used) section.compute_table_cross_section(nb_rel_tv, step, vertical_walls);
  }
}

}  // namespace vorozo
