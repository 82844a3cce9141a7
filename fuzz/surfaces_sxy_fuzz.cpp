// seeds: tests/data/surfaces/*.sxy fuzz/seeds/surfaces_sxy_fuzz
// Sections files: a set read is written and read back: the same sections,
// names, profiles and properties, the profiles to the six decimals and the
// properties' reals to the eight the file keeps, and exactly from then on;
// written again it gives the same bytes. Profiles with a coordinate that
// fills the vertex field (F15.6) are left out of the round trip: by the
// vector file's rule it is written as asterisks or runs into its neighbour.
#include <string>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "fuzz_support.hpp"
#include "geometry_vector_check.hpp"
#include "surfaces/cross_sections.hpp"

namespace {

using namespace vorozo;

bool profiles_fit(const CROSS_SECTIONS& set) {
  for (const auto& vector : set.zones(1)->vectors) {
    const SEGMENT_PTR* node = vector->first();
    for (std::int32_t i = 0; i < vector->nb_vertices(); ++i, node = node->next) {
      for (double v : {node->vertex->x, node->vertex->y}) {
        if (ftn::format_fixed(v, 15, 6).front() != ' ') return false;
      }
    }
  }
  return true;
}

template <class Near>
bool same_place(const VERTEX* a, const VERTEX* b, Near near) {
  if (a == nullptr || b == nullptr) return a == b;
  return near(a->x, b->x) && near(a->y, b->y);
}

// The sections kept, by `profile` for their vertices and `real` for the
// reals of their properties.
template <class Profile, class Real>
bool same_sections(const CROSS_SECTIONS& a, const CROSS_SECTIONS& b, Profile profile, Real real) {
  if (a.nb_sections_kept != b.nb_sections_kept) return false;
  for (std::int32_t k = 1; k <= a.nb_sections_kept; ++k) {
    const auto* s = dynamic_cast<const CROSS_SECTION*>(a.zones(1)->vectors(k).get());
    const auto* t = dynamic_cast<const CROSS_SECTION*>(b.zones(1)->vectors(k).get());
    if (s == nullptr || t == nullptr) return s == t;
    if (s->name != t->name || !fuzz::same_vertices(*s, *t, profile)) return false;
    const PROPERTIES_CROSS_SECTION& p = s->properties;
    const PROPERTIES_CROSS_SECTION& q = t->properties;
    if (p.attribute_int_1 != q.attribute_int_1 || p.attribute_int_2 != q.attribute_int_2 ||
        !real(p.attribute_real, q.attribute_real) || p.attribute_flag_1 != q.attribute_flag_1 ||
        p.attribute_flag_2 != q.attribute_flag_2 || p.section_number != q.section_number ||
        p.attribute_flag_3 != q.attribute_flag_3 ||
        !same_place(p.trace_start.get(), q.trace_start.get(), real) ||
        !same_place(p.trace_end.get(), q.trace_end.get(), real) ||
        !same_place(p.bed_point.get(), q.bed_point.get(), real) ||
        !same_place(&p.left_bank, &q.left_bank, real) ||
        !same_place(&p.right_bank, &q.right_bank, real))
      return false;
  }
  return true;
}

bool kept(const CROSS_SECTIONS& a, const CROSS_SECTIONS& b) {
  return same_sections(a, b, fuzz::six_decimals,
                       [](double u, double v) { return fuzz::close_to_decimals(u, v, 8); });
}

bool same(const CROSS_SECTIONS& a, const CROSS_SECTIONS& b) {
  return same_sections(a, b, fuzz::exactly, fuzz::exactly);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string in = fuzz::file_with(fuzz::bytes(data, size), "in.sxy");
  CROSS_SECTIONS set;
  bool read = false;
  fuzz::accept_errors([&] {
    set.read_cross_sections(in);
    read = true;
  });
  if (!read || !profiles_fit(set)) return 0;
  // A set read has what its writer needs: an error is a finding here.
  fuzz::accept_errors([&] {
    try {
      fuzz::check_read_back_settled<CROSS_SECTIONS>(
          in, [](const std::string& p, CROSS_SECTIONS& s) { s.read_cross_sections(p); },
          [](const std::string& p, const CROSS_SECTIONS& s) { s.write_cross_sections(p); }, kept,
          same, "a sections file", ".sxy");
    } catch (const Error& e) {
      fuzz::fail(std::string("a sections file read cannot be written: ") + e.what());
    }
  });
  return 0;
}
