// The values of the cells under a polyline's vertices, for every kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays_support.hpp"
#include "geometry/vector.hpp"

namespace vorozo {
namespace {

using test::unit_grid;

// Vertices on the edges and cell boundaries of 3 x 2 unit cells at (1, 2),
// with the cell each lies in (0 outside).
struct Probe {
  double x;
  double y;
  std::int32_t i;
  std::int32_t j;
};
const std::vector<Probe> probes = {
    {1.0, 2.0, 1, 1},         // the origin: cell 1
    {1.0 - 5e-9, 2.5, 1, 1},  // within 1e-8 of the left edge
    {2.0, 2.5, 2, 1},         // between two cells: the right one
    {2.5, 3.0, 2, 2},         // between two rows: the upper one
    {4.0, 2.5, 0, 0},         // the right edge: outside
    {2.5, 4.0, 0, 0},         // the top edge: outside
    {0.9, 2.5, 0, 0},         // left of the grid
    {3.9, 3.9, 3, 2},
};

std::unique_ptr<VECTOR> probe_line(bool with_z) {
  auto v = std::make_unique<VECTOR>();
  for (const Probe& p : probes) {
    if (with_z) {
      v->add_vertex_xyz_vector(p.x, p.y, -7.0);
    } else {
      v->add_vertex_xyz_vector(p.x, p.y);
    }
  }
  return v;
}

HEADER_QUOR_GENERIC vertex_grid() {
  HEADER_QUOR_GENERIC h = unit_grid(3, 2);
  h.origx = 1.0;
  h.origy = 2.0;
  h.translx = 1000.0;  // not removed: vertices are local
  return h;
}

template <class Kind, class Fill>
void check_filling_kind(Fill cell_value, const char* kind) {
  Kind a;
  a.init_array(vertex_grid());
  for (std::int32_t j = 1; j <= 2; ++j)
    for (std::int32_t i = 1; i <= 3; ++i) a.value(i, j) = cell_value(i, j);
  auto line = probe_line(false);
  a.set_vector_z_from_array(*line);
  const SEGMENT_PTR* node = line->first();
  for (const Probe& p : probes) {
    const VERTEX& v = *node->vertex;
    double expected = 0.0;
    if (p.i != 0) {
      if constexpr (std::is_same_v<Kind, QUOR_LOGICAL4_2D>) {
        expected = (cell_value(p.i, p.j) & 1) != 0 ? 1.0 : 0.0;
      } else {
        expected = static_cast<double>(cell_value(p.i, p.j));
      }
    }
    EXPECT_EQ(v.z, expected) << kind << " at (" << p.x << ", " << p.y << ")";
    EXPECT_EQ(v.dimension, 3) << kind;
    node = node->next;
  }
}

TEST(VertexValues, FillingKindsTakeTheCellUnderEachVertex) {
  check_filling_kind<QUOR_REAL_2D>([](int i, int j) { return 10.25F * i + j; }, "real");
  check_filling_kind<QUOR_DOUBLE_2D>([](int i, int j) { return 0.1 * i + 1e-9 * j; }, "double");
  check_filling_kind<QUOR_INTEGER_2D>([](int i, int j) { return -100 * i + j; }, "integer");
  check_filling_kind<QUOR_INTEGER8_2D>(
      [](int i, int j) { return (std::int64_t{1} << 53) + 1 + i * 10 + j; }, "integer8");
  check_filling_kind<QUOR_LOGICAL4_2D>([](int i, int j) { return (i + j) % 2 == 0 ? -1 : 6; },
                                       "logical");
}

TEST(VertexValues, OtherKindsAndEmptyLinesChangeNothing) {
  QUOR_REAL_MB_2D mb;
  mb.init_array(vertex_grid());
  QUOR_INTEGER_MNAP_2D mnap;
  mnap.init_array(vertex_grid());
  QUOR_REAL_3D cube;
  HEADER_QUOR_GENERIC h3 = vertex_grid();
  h3.nbz = 2;
  cube.init_array(h3);
  std::fill(cube.values.begin(), cube.values.end(), 4.0F);
  QUOR_SYMMETRIC_2D packed;
  packed.init_array(vertex_grid());
  for (QUOR_ARRAY* a : std::vector<QUOR_ARRAY*>{&mb, &mnap, &cube, &packed}) {
    auto line = probe_line(false);
    a->set_vector_z_from_array(*line);
    for (const SEGMENT_PTR* n = line->first(); n != nullptr; n = n->next) {
      EXPECT_EQ(n->vertex->dimension, 2);
      EXPECT_EQ(n->vertex->z, 0.0);
    }
    auto with_z = probe_line(true);
    a->set_vector_z_from_array(*with_z);
    EXPECT_EQ(with_z->first()->vertex->z, -7.0);
  }
  QUOR_REAL_2D a;
  a.init_array(vertex_grid());
  VECTOR empty;
  a.set_vector_z_from_array(empty);
  EXPECT_EQ(empty.nb_vertices(), 0);
}

}  // namespace
}  // namespace vorozo
