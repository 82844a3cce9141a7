// seeds: tests/data/geometry/shapefile/seeds/*.shxshp fuzz/seeds/geometry_shapefile_fuzz
// Shapefile sets: the input is an index followed by its main file, split
// where the index header's file length says the index ends; the attribute
// table is an empty one. A set that reads is imported as zones and as
// points; one laid out as writers lay it is written, read and written
// again: the records read back are those first read, and both writings
// are the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "core/process.hpp"
#include "geometry/geometry_lists.hpp"
#include "geometry/shapefile/shape_records.hpp"
#include "geometry/shapefile/shapefile.hpp"
#include "geometry/zone.hpp"

namespace {

using namespace vorozo;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz target failed: %s\n", what);
  std::abort();
}

// The records' contents: types, counts, boxes, points, parts and sections.
// A point Z's measure is written as 0, whatever it held.
bool same_records(const SHAPEFILE& a, const SHAPEFILE& b) {
  if (a.main.nb_records != b.main.nb_records) return false;
  for (std::int32_t i = 1; i <= a.main.nb_records; ++i) {
    const SHAPES& s = a.main.shape(i);
    const SHAPES& t = b.main.shape(i);
    if (s.is_null != t.is_null || s.record_header.record_number != t.record_header.record_number)
      return false;
    // Null records have only their number to compare.
    if (s.is_null) continue;
    if (s.shape_type() != t.shape_type() || s.has_measures != t.has_measures) return false;
    // Tested ahead of the plain point, so a point Z takes this branch and its measure is left out
    // of the comparison.
    if (const auto* p = dynamic_cast<const WSPOINTZ*>(&s)) {
      const auto& q = dynamic_cast<const WSPOINTZ&>(t);
      if (p->x != q.x || p->y != q.y || p->z != q.z) return false;
    } else if (const auto* p = dynamic_cast<const WSPOINT*>(&s)) {
      const auto& q = dynamic_cast<const WSPOINT&>(t);
      if (p->x != q.x || p->y != q.y) return false;
      const auto* pm = dynamic_cast<const WSPOINTM*>(p);
      // Only NaN differs from itself, so a measure first read as NaN accepts whatever came back,
      // while 5.0 must come back as 5.0.
      if (pm != nullptr && pm->has_measures &&
          !(pm->m == dynamic_cast<const WSPOINTM&>(q).m || (pm->m != pm->m)))
        return false;
    } else if (const auto* p = dynamic_cast<const PointSetShape*>(&s)) {
      const auto& q = dynamic_cast<const PointSetShape&>(t);
      if (p->box != q.box || p->nb_points != q.nb_points || p->points.size() != q.points.size())
        return false;
      for (std::size_t k = 0; k < p->points.size(); ++k) {
        if (p->points[k].x != q.points[k].x || p->points[k].y != q.points[k].y) return false;
      }
      // Equal sizes and equal values, with NaN matching NaN, which a plain vector comparison would
      // reject.
      const auto same_reals = [](const std::vector<double>& u, const std::vector<double>& v) {
        if (u.size() != v.size()) return false;
        for (std::size_t k = 0; k < u.size(); ++k) {
          if (!(u[k] == v[k] || (u[k] != u[k] && v[k] != v[k]))) return false;
        }
        return true;
      };
      // These tests are independent, not an else chain, because one shape can match several: its
      // parts, heights and measures are then each compared.
      if (const auto* l = dynamic_cast<const WSPOLYLINE*>(p)) {
        const auto& r = dynamic_cast<const WSPOLYLINE&>(q);
        if (l->nb_parts != r.nb_parts || l->parts != r.parts) return false;
      }
      if (const auto* l = dynamic_cast<const WSMULTIPATCH*>(p)) {
        if (l->part_types != dynamic_cast<const WSMULTIPATCH&>(q).part_types) return false;
      }
      if (const auto* l = dynamic_cast<const WSPOLYLINEZ*>(p)) {
        const auto& r = dynamic_cast<const WSPOLYLINEZ&>(q);
        if (!same_reals(l->z_values, r.z_values) ||
            !same_reals({l->z_min, l->z_max}, {r.z_min, r.z_max}))
          return false;
      }
      if (const auto* l = dynamic_cast<const WSMULTIPOINTZ*>(p)) {
        const auto& r = dynamic_cast<const WSMULTIPOINTZ&>(q);
        if (!same_reals(l->z_values, r.z_values) ||
            !same_reals({l->z_min, l->z_max}, {r.z_min, r.z_max}))
          return false;
      }
      // Both records agree on has_measures by now, so without measures the arrays and their limits
      // are not looked at.
      if (p->has_measures) {
        if (const auto* l = dynamic_cast<const WSPOLYLINEM*>(p)) {
          const auto& r = dynamic_cast<const WSPOLYLINEM&>(q);
          if (!same_reals(l->m_values, r.m_values) ||
              !same_reals({l->m_min, l->m_max}, {r.m_min, r.m_max}))
            return false;
        }
        if (const auto* l = dynamic_cast<const WSMULTIPOINTM*>(p)) {
          const auto& r = dynamic_cast<const WSMULTIPOINTM&>(q);
          if (!same_reals(l->m_values, r.m_values) ||
              !same_reals({l->m_min, l->m_max}, {r.m_min, r.m_max}))
            return false;
        }
      }
    }
  }
  return true;
}

// Offsets, lengths and numbers as a writer computes them from the records.
bool written_layout(const SHAPEFILE& set) {
  // Offsets and lengths count 16-bit words: the 100-byte file header is 50 words and each record
  // header 4. Two plain points of 10 words each must therefore sit at offsets 50 and 64.
  std::int64_t offset = 50;
  for (std::int32_t i = 1; i <= set.main.nb_records; ++i) {
    const SHAPES& s = set.main.shape(i);
    const std::int32_t length = s.record_header.content_length;
    // A null record may be longer than the 2 words of its type, but another record must have
    // exactly the length its contents need.
    if (s.record_header.record_number != i || set.index.record(i).offset != offset ||
        set.index.record(i).content_length != length ||
        (s.is_null ? length < 2 : length != s.content_length()))
      return false;
    offset += 4 + length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TemporaryDirectory dir("vorozo-fuzz-");
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  // Without a usable length the whole input becomes the index and the main file is empty.
  std::size_t split = size;
  if (size >= 28) {
    // The length is a big-endian count of 16-bit words at bytes 24 to 27, hence the 28 bytes
    // needed. A value of 54, an index of one record, splits at byte 108. Negative values fail the
    // first test, and doubling in 64 bits cannot overflow.
    const auto words = binary::load<std::int32_t>(data + 24, Endian::big);
    if (words >= 50 && 2 * static_cast<std::uint64_t>(words) <= size)
      split = 2 * std::size_t(words);
  }
  const std::string stem = dir.file("set");
  try {
    write_binary_file(stem + ".shx", in.substr(0, split));
    write_binary_file(stem + ".shp", in.substr(split));
    // A minimal dBASE III header: the header length of 33 at byte 8 covers 32 fixed bytes and the
    // 0x0D that ends the field list, and the record length of 1 at byte 10 is the deletion flag
    // alone.
    std::string dbf(34, '\0');  // no fields, no records
    dbf[0] = 3;
    dbf[8] = 33;
    dbf[10] = 1;
    dbf[32] = 0x0D;
    write_binary_file(stem + ".dbf", dbf);

    SHAPEFILE set;
    try {
      set.read_shapefile(stem);
    } catch (const Error&) {
      return 0;
    }
    // What the zones and point lists make of a set that reads.
    const auto consume = [](auto&& read) {
      try {
        read();
      } catch (const Error&) {
      }
    };
    // Each import starts from a fresh temporary, so neither merge setting sees what the other
    // left.
    for (const bool merge : {false, true}) {
      consume([&] { ZONES().import_shapefile_zones(stem, std::nullopt, merge); });
      consume([&] { ZONES().import_shapefile_values_zones(stem, false, merge); });
    }
    consume([&] { ZONES().convert_shapefile_zones(stem, dir.file("converted.vec")); });
    consume([&] { DYNAMIC_LIST_OF_VERTEX().read_shapefile_list_of_vertex(stem); });
    consume([&] { DYNAMIC_LIST_OF_VERTEX_WITH_VALUES().read_shapefile_points_with_values(stem); });
    // A set can read well and still have gaps or other numbering, which writing would not keep, so
    // only sets in the writer's own layout go on to the comparison.
    if (!written_layout(set)) return 0;
    set.main.header.file_length = 0;  // measured
    set.write_shapefile(dir.file("once"));
    SHAPEFILE back;
    back.read_shapefile(dir.file("once"));
    if (!same_records(set, back)) fail("a set written reads back with other records");
    back.write_shapefile(dir.file("twice"));
    // The bytes also cover what same_records leaves out, such as the file headers, the index and
    // the attribute table. The second writing starts from the set read back, so values normalised
    // by the first, like a point Z's measure, must now be stable.
    for (const char* ext : {".shp", ".shx", ".dbf"}) {
      if (read_binary_file(dir.file(std::string("once") + ext)) !=
          read_binary_file(dir.file(std::string("twice") + ext)))
        fail("a set written, read and written again changed");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    fail("an exception left the library");
  }
  return 0;
}
