// Helpers of the zone and vector-file tests: a temporary folder, whole-file
// reads and writes, polylines from coordinate lists, vertices read back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/vector.hpp"
#include "geometry/zone.hpp"

namespace vorozo::zone_testing {

// A new empty folder, removed with its content at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vorozo-zones-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string fixture(const std::string& name) {
  return std::string(VOROZO_TEST_DATA) + "/" + name;
}

using Xyz = std::array<double, 3>;

// A polyline of 2-D points (z ignored) or 3-D ones.
inline std::shared_ptr<VECTOR> polyline(std::initializer_list<std::array<double, 2>> points,
                                        bool closed = false) {
  auto v = std::make_shared<VECTOR>();
  for (const auto& p : points) v->add_vertex_xyz_vector(p[0], p[1]);
  if (closed) v->close_vector();
  return v;
}

// Vertices once each (a ring once), with their dimension in [3].
struct ReadVertex {
  double x, y, z;
  int dimension;
  bool operator==(const ReadVertex&) const = default;
};

inline std::vector<ReadVertex> vertices(const VECTOR& v) {
  std::vector<ReadVertex> out;
  const SEGMENT_PTR* node = v.first();
  for (int i = 0; i < v.nb_vertices(); ++i, node = node->next) {
    out.push_back({node->vertex->x, node->vertex->y, node->vertex->z, node->vertex->dimension});
  }
  return out;
}

inline ReadVertex v2(double x, double y) { return {x, y, 0.0, 2}; }
inline ReadVertex v3(double x, double y, double z) { return {x, y, z, 3}; }

inline void PrintTo(const ReadVertex& v, std::ostream* os) {
  *os << "(" << v.x << ", " << v.y << ", " << v.z << " /" << v.dimension << ")";
}

// A closed chain is a ring with last == first and as many segments as
// vertices; an open one has one segment fewer.
inline void expect_ring_shape(const VECTOR& v) {
  if (v.nb_vertices() == 0) return;
  if (v.closed()) {
    EXPECT_EQ(v.last(), v.first());
    EXPECT_EQ(v.nb_segments(), v.nb_vertices());
  } else {
    EXPECT_EQ(v.nb_segments(), v.nb_vertices() - 1);
    EXPECT_EQ(v.last()->next, nullptr);
  }
}

}  // namespace vorozo::zone_testing
