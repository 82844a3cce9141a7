// seeds: tests/data/geometry/*.vec tests/data/geometry/*.vecz fuzz/seeds/geometry_polyline_file_fuzz
// Single-polyline files, 2-D or 3-D by the first byte; what was read written
// and read back: the same id and vertices, to the six decimals the file
// keeps, and exactly from then on. An open polyline whose last vertex is its
// first (once rounded) reads back closed without it: the format has no
// closed flag.
#include "fuzz_support.hpp"
#include "geometry/vector_file.hpp"
#include "geometry_vector_check.hpp"

namespace {

using namespace vorozo;

bool same_vertex(const VERTEX& u, const VERTEX& v) {
  return fuzz::six_decimals(u.x, v.x) && fuzz::six_decimals(u.y, v.y) &&
         (u.dimension != 3 || fuzz::six_decimals(u.z, v.z));
}

// b is a as the file keeps it.
bool kept(const VECTOR& a, const VECTOR& b) {
  if (a.id != b.id) return false;
  if (fuzz::same_vertices(a, b, fuzz::six_decimals)) return true;
  // A repeated first vertex became the closing.
  if (a.closed() || !b.closed() || a.nb_vertices() != b.nb_vertices() + 1) return false;
  if (!same_vertex(*a.first()->vertex, *a.last()->vertex)) return false;
  const SEGMENT_PTR* p = a.first();
  const SEGMENT_PTR* q = b.first();
  for (std::int32_t i = 0; i < b.nb_vertices(); ++i, p = p->next, q = q->next) {
    if (!same_vertex(*p->vertex, *q->vertex)) return false;
  }
  return true;
}

bool same(const VECTOR& a, const VECTOR& b) {
  return a.id == b.id && fuzz::same_vertices(a, b, fuzz::exactly);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string extension = data[0] & 1 ? ".vecz" : ".vec";
  const std::string path = fuzz::file_with(fuzz::bytes(data + 1, size - 1), "input" + extension);
  fuzz::accept_errors([&] {
    fuzz::check_read_back_settled<VECTOR>(
        path, [](const std::string& p, VECTOR& v) { read_file_vector(v, p); },
        [](const std::string& p, const VECTOR& v) { write_file_vector(v, p); }, kept, same,
        "a polyline file", extension);
  });
  return 0;
}
