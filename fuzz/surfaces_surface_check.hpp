// What the surface readers' targets share: a refused file leaves the
// surface as it was, and a surface read is written and read back as the
// same vertices and triangles, and written again to the same bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fuzz_support.hpp"
#include "surfaces/triangulated_surface.hpp"

namespace vorozo::fuzz {

// The corners of every triangle as positions in the vertex list.
inline std::vector<std::int32_t> triangle_corners(const SURFACE& s) {
  std::unordered_map<const VERTEX*, std::int32_t> position;
  std::int32_t k = 0;
  for (const auto& v : s.vertices) position.emplace(v.get(), ++k);
  std::vector<std::int32_t> corners;
  for (const LIST_OF_TRIANGLES& place : s.triangles) {
    for (const VERTEX* v : {place.triangle->vertex1.get(), place.triangle->vertex2.get(),
                            place.triangle->vertex3.get()}) {
      const auto found = position.find(v);
      corners.push_back(found == position.end() ? 0 : found->second);
    }
  }
  return corners;
}

// The same vertices, in order, and the same triangles joining them.
inline bool same_surface(const SURFACE& a, const SURFACE& b) {
  if (a.vertices.count() != b.vertices.count()) return false;
  for (std::int32_t k = 1; k <= a.vertices.count(); ++k) {
    const VERTEX& u = *a.vertices(k);
    const VERTEX& v = *b.vertices(k);
    if (u.x != v.x || u.y != v.y || u.z != v.z) return false;
  }
  return triangle_corners(a) == triangle_corners(b);
}

// read(path, surface) and write(path, surface) as for check_write_read.
template <class Read, class Write>
void check_surface_reader(const std::string& path, Read read, Write write, std::string_view what,
                          std::string_view extension = "") {
  SURFACE s;
  s.vertices.add_to_list_of_vertex(std::make_shared<VERTEX>(99.0, 99.0, 99.0));
  bool read_well = false;
  accept_errors([&] {
    read(path, s);
    read_well = true;
  });
  if (!read_well) {
    check(s.vertices.count() == 1 && s.vertices(1)->x == 99.0,
          "a refused file changed the surface");
    return;
  }
  check_read_back<SURFACE>(path, read, write, same_surface, what, extension);
}

}  // namespace vorozo::fuzz
