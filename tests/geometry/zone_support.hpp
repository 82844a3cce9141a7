// Helpers of the zone and vector-file tests: fixtures, polylines from
// coordinate lists, vertices read back, and a table of malformed vector files.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "geometry/vector.hpp"
#include "geometry/zone.hpp"

namespace vorozo::test {

// The data directory comes from the build as a macro, and the slash is added here, so callers pass
// just a file name.
inline std::string fixture(const std::string& name) {
  return std::string(VOROZO_TEST_DATA) + "/" + name;
}

using Xyz = std::array<double, 3>;

// A polyline of 2-D points (z ignored) or 3-D ones.
inline std::shared_ptr<VECTOR> polyline(std::initializer_list<std::array<double, 2>> points,
                                        bool closed = false) {
  auto v = std::make_shared<VECTOR>();
  for (const auto& p : points) v->add_vertex_xyz_vector(p[0], p[1]);
  // Closing comes after the last point has been added. The list should not repeat its first point
  // at the end: four corners make a ring of four vertices.
  if (closed) v->close_vector();
  return v;
}

// Vertices once each (a ring once), with their dimension in [3].
struct ReadVertex {
  // The generated comparison is exact, with no tolerance, so the expected numbers must be those
  // that reading the same decimal text gives. It also covers the dimension, so a planar point and
  // a spatial one with z = 0 differ.
  double x, y, z;
  int dimension;
  bool operator==(const ReadVertex&) const = default;
};

inline std::vector<ReadVertex> vertices(const VECTOR& v) {
  std::vector<ReadVertex> out;
  const SEGMENT_PTR* node = v.first();
  // The count ends the walk, since in a ring next leads back to the first node and never becomes
  // null. With no vertices the loop does not run and the node is not touched.
  for (int i = 0; i < v.nb_vertices(); ++i, node = node->next) {
    out.push_back({node->vertex->x, node->vertex->y, node->vertex->z, node->vertex->dimension});
  }
  return out;
}

inline ReadVertex v2(double x, double y) {
  return {x, y, 0.0, 2};
}
inline ReadVertex v3(double x, double y, double z) {
  return {x, y, z, 3};
}

inline void PrintTo(const ReadVertex& v, std::ostream* os) {
  *os << "(" << v.x << ", " << v.y << ", " << v.z << " /" << v.dimension << ")";
}

// A closed chain is a ring with last == first and as many segments as
// vertices; an open one has one segment fewer.
inline void expect_ring_shape(const VECTOR& v) {
  // Without a vertex there is no last node to look at, and the open rule would ask for -1
  // segments.
  if (v.nb_vertices() == 0) return;
  if (v.closed()) {
    EXPECT_EQ(v.last(), v.first());
    EXPECT_EQ(v.nb_segments(), v.nb_vertices());
  } else {
    EXPECT_EQ(v.nb_segments(), v.nb_vertices() - 1);
    EXPECT_EQ(v.last()->next, nullptr);
  }
}

// A valid one-zone, one-polyline vector file cut or spoiled in each place:
// the line and a piece of the message of the error it must give.
struct MalformedVectorFile {
  const char* what;
  std::string text;
  long line;
  const char* message;
};

inline std::vector<MalformedVectorFile> malformed_vector_files() {
  const std::string head = "0 0\n1\nz\n1\nv\n2\n1 2\n3 4\n";
  const std::string line1 = "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n";
  const std::string line2 = "\"...\",5,0,0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n";
  const std::string line3 = "#TRUE#\n";
  return {
      {"empty file", "", 1, "ends before the translation line"},
      {"blank file", "\n\n", 1, "ends before the translation line"},
      {"half a translation", "0\n", 1, "end of input"},
      {"no zone count", "0 0\n", 2, "ends before the number of zones"},
      {"no zone name", "0 0\n1\n", 3, "ends before the name of zone 1"},
      {"no polyline count", "0 0\n1\nz\n", 4, "ends before the polyline count of zone 1"},
      {"no polyline name", "0 0\n1\nz\n1\n", 5, "ends before the name of polyline 1 of zone 1"},
      {"no vertex count", "0 0\n1\nz\n1\nv\n", 6, "ends before the vertex count of polyline 1"},
      {"vertices cut", "0 0\n1\nz\n1\nv\n2\n1 2\n", 8, "ends before vertex 2 of 2 of polyline 1"},
      {"vertex cut inside", "0 0\n1\nz\n1\nv\n2\n1 2\n3", 8, "vertex 2 of 2 of polyline 1"},
      {"no properties", head, 9, "ends before the first properties line"},
      {"properties line 1 cut", head + "0,1,0,#FALSE#\n", 9, "end of input"},
      {"no properties line 2", head + line1, 10, "ends before the second properties line"},
      {"properties line 2 cut", head + line1 + "\"...\",5,0\n", 10, "end of input"},
      {"no properties line 3", head + line1 + line2, 11, "ends before the third properties line"},
      {"text for the translation", "east 0\n0\n", 1, "bad real number \"east\""},
      {"text for the zone count", "0 0\nthree\n", 2, "the number of zones: bad integer"},
      {"real for the zone count", "0 0\n1.5\n", 2, "bad integer \"1.5\""},
      {"text for a vertex", "0 0\n1\nz\n1\nv\n2\n1 2\n3 y\n", 8, "vertex 2 of 2 of polyline 1"},
      {"text for the vertex count", "0 0\n1\nz\n1\nv\nmany\n", 6, "bad integer \"many\""},
      {"oversized vertex count", "0 0\n1\nz\n1\nv\n99999999999\n", 6, "bad integer"},
      {"text for the colour", head + "red" + line1.substr(1) + line2 + line3, 9,
       "the first properties line of polyline 1 of zone 1: bad integer \"red"},
      {"text for the legend x", head + line1 + "\"...\",5,x,0,#F#,#F#,\"a\",10,0,#F#\n" + line3, 10,
       "bad real number \"x\""},
      {"more zones than the file holds", "0 0\n3\nz\n1\nv\n2\n1 2\n3 4\n" + line1 + line2 + line3,
       12, "ends before the name of zone 2"},
      {"more polylines than the file holds",
       "0 0\n1\nz\n4\nv\n2\n1 2\n3 4\n" + line1 + line2 + line3, 12,
       "ends before the name of polyline 2 of zone 1"},
      {"more vertices than the file holds", "0 0\n1\nz\n1\nv\n2000000000\n1 2\n3 4\n", 9,
       "ends before vertex 3 of 2000000000"},
      {"largest zone count", "0 0\n2147483647\nz\n0\n", 5, "ends before the name of zone 2"},
      {"largest polyline count", "0 0\n1\nz\n2147483647\n", 5,
       "ends before the name of polyline 1"},
      {"empty zone name line", "0 0\n1\n\n1\nv\n2\n1 2\n3 4\n" + line1 + line2 + line3, 3,
       "the name of zone 1: empty name line"},
      {"blank zone name line", "0 0\n1\n   \nz\n1\n", 3, "empty name line"},
      {"empty polyline name line", "0 0\n1\nz\n1\n\n2\n1 2\n3 4\n" + line1 + line2 + line3, 5,
       "the name of polyline 1 of zone 1: empty name line"},
  };
}

// Files the same but for a place that is not a finite number (a number past
// the largest real reads as an infinity): refused here, though a Fortran
// list read takes them.
inline std::vector<MalformedVectorFile> non_finite_vector_files() {
  // A valid set of the three properties lines, so that in the cases using it the number under test
  // is the one thing wrong.
  const std::string props =
      "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
      "\"...\",5,0,0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n";
  return {
      {"translation past the largest real", "1e380 0\n1\nz\n1\nv\n2\n1 2\n3 4\n" + props, 1,
       "the x translation is not a finite number: inf"},
      {"NaN translation", "0 nan\n1\nz\n1\nv\n2\n1 2\n3 4\n" + props, 1,
       "the y translation is not a finite number: nan"},
      {"vertex past the largest real", "0 0\n1\nz\n1\nv\n2\n1 2\n1e900 4\n" + props, 8,
       "x of vertex 2 of 2 of polyline 1 of zone 1 is not a finite number: inf"},
      {"infinite vertex", "0 0\n1\nz\n1\nv\n2\n1 -inf\n3 4\n" + props, 7,
       "y of vertex 1 of 2 of polyline 1 of zone 1 is not a finite number: -inf"},
      {"NaN legend position",
       "0 0\n1\nz\n1\nv\n2\n1 2\n3 4\n0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
       "\"...\",5,0,nan,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n",
       10, "the legend's y of polyline 1 of zone 1 is not a finite number: nan"},
  };
}

}  // namespace vorozo::test
