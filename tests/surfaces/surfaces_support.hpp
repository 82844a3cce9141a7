// Helpers of the cross-section tests: sections from profiles and traces.
#pragma once

#include <array>
#include <initializer_list>
#include <memory>
#include <utility>

#include "surfaces/cross_section.hpp"
#include "surfaces/triangulated_surface.hpp"

namespace vorozo::test {

// A section whose profile holds the (s, z) pairs.
inline std::shared_ptr<CROSS_SECTION> make_section(
    std::initializer_list<std::pair<double, double>> profile) {
  auto section = std::make_shared<CROSS_SECTION>();
  for (const auto& [s, z] : profile) section->add_vertex_xyz_vector(s, z);
  return section;
}

// The trace from (x0, y0) to (x1, y1), and the bed point at its start.
inline void set_trace(CROSS_SECTION& section, double x0, double y0, double x1, double y1) {
  PROPERTIES_CROSS_SECTION& p = section.properties;
  p.trace_start = std::make_shared<VERTEX>(x0, y0);
  p.trace_end = std::make_shared<VERTEX>(x1, y1);
  p.bed_point = std::make_shared<VERTEX>(x0, y0);
  p.trace.init_vector();
  p.trace.add_vertex_vector(p.trace_start);
  p.trace.add_vertex_vector(p.trace_end);
}

// New 3-D vertices (x, y, z) at the end of the surface's vertex list.
inline void add_vertices(SURFACE& surface, std::initializer_list<std::array<double, 3>> points) {
  for (const auto& [x, y, z] : points) {
    surface.vertices.add_to_list_of_vertex(std::make_shared<VERTEX>(x, y, z));
  }
}

}  // namespace vorozo::test
