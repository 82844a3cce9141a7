// The three-dimensional grid: masks and border codes from 3-D arrays (codes
// checked against numpy on random masks), nodes, links, value loaders, the
// outside model's pointer and the exchange answers.
#include "mesh/grids/mesh_3d_fd.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "geometry/vector.hpp"
#include "mesh/support/mesh_support.hpp"
#include "mesh/support/passive_grid_support.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using ::testing::HasSubstr;
using Values3D = std::function<float(int, int, int)>;

std::unique_ptr<QUOR_REAL_3D> array_3d(int nx, int ny, int nz, const Values3D& value) {
  auto a = std::make_unique<QUOR_REAL_3D>();
  HEADER_QUOR_GENERIC h;
  h.nbx = nx;
  h.nby = ny;
  h.nbz = nz;
  h.dx = 2.0;
  h.dy = 3.0;
  h.dz = 0.5;
  h.origx = 100.0;
  h.origy = 200.0;
  h.origz = -4.0;
  a->init_real_3d(h);
  for (int k = 1; k <= nz; ++k)
    for (int j = 1; j <= ny; ++j)
      for (int i = 1; i <= nx; ++i) a->value(i, j, k) = value(i, j, k);
  return a;
}

// Geometry and masks from the array, then the nodes.
std::unique_ptr<MESH_3D_FD> grid_from(const QUOR_REAL_3D& a, bool with_nodes = true) {
  auto g = std::make_unique<MESH_3D_FD>();
  g->set_geometry_mesh_3d(a);
  g->nodes_from_array_mesh_3d(a);
  if (with_nodes) g->create_nodes_mesh_3d_fd();
  return g;
}

Values3D cells(std::vector<std::array<int, 3>> active, float value = 1.0f) {
  return [active, value](int i, int j, int k) {
    for (const auto& c : active)
      if (c[0] == i && c[1] == j && c[2] == k) return value;
    return 0.0f;
  };
}

TEST(Mesh3D, MaskBytesFromValues) {
  struct Case {
    float value;
    std::int8_t byte;
  };
  // Any value other than 0 is active, also those without a low byte.
  for (const Case c : {Case{0.4f, 1}, Case{2.7f, 2}, Case{-1.0f, -1}, Case{-0.3f, 1},
                       Case{256.0f, 1}, Case{257.9f, 1}, Case{0.0f, 0}}) {
    SCOPED_TRACE(c.value);
    auto a = array_3d(
        3, 3, 3, [&](int i, int j, int k) { return i == 2 && j == 2 && k == 2 ? c.value : 0.0f; });
    MESH_3D_FD g;
    g.set_geometry_mesh_3d(*a);
    EXPECT_EQ(g.nodes_from_array_mesh_3d(*a), c.byte != 0 ? 1 : 0);
    EXPECT_EQ(g.active_mask(2, 2, 2), c.byte);
    EXPECT_EQ(g.active_cell_count, g.node_count);
  }
}

TEST(Mesh3D, GeometryCodesAndCounts) {
  auto a = array_3d(4, 4, 4, cells({{2, 2, 2}, {3, 2, 2}}));
  auto g = grid_from(*a);
  EXPECT_EQ(g->nx, 4);
  EXPECT_EQ(g->nz, 4);
  EXPECT_EQ(g->dz, 0.5);
  EXPECT_EQ(g->cell_measure, 3.0);
  EXPECT_EQ(g->origin.z, -4.0);
  EXPECT_EQ(g->origin.dimension, 3);
  EXPECT_EQ(g->get_header_mesh().nbz, 4);
  EXPECT_EQ(g->border_mask(2, 2, 2), 61);
  EXPECT_EQ(g->border_mask(3, 2, 2), 62);
  EXPECT_EQ(g->interior_cell_count, 0);
  // Numbers from the back for border cells, the first met holding the last.
  const NODE_3D_FD& first = *g->node(g->node_at_ijk(2, 2, 2));
  const NODE_3D_FD& second = *g->node(g->node_at_ijk(3, 2, 2));
  EXPECT_EQ(first.position_number, 2);
  EXPECT_EQ(second.position_number, 1);
  EXPECT_EQ(first.kind, 1);
  EXPECT_EQ(first.neighbour(MESH_3D_FD::kEast), &second);
  EXPECT_EQ(second.neighbour(MESH_3D_FD::kWest), &first);
  for (int link : {0, 2, 3, 4, 5}) EXPECT_EQ(first.neighbour(link), nullptr) << link;
  // The node sits at its cell centre.
  EXPECT_EQ(second.position.x, 100.0 + 2.5 * 2.0);
  EXPECT_EQ(second.position.y, 200.0 + 1.5 * 3.0);
  EXPECT_EQ(second.position.z, -4.0 + 1.5 * 0.5);
  EXPECT_EQ(second.index_k, 2);

  // A single cell: code 63, the only node, a border node numbered 1.
  auto single = grid_from(*array_3d(3, 3, 3, cells({{2, 2, 2}})));
  EXPECT_EQ(single->border_mask(2, 2, 2), 63);
  ASSERT_EQ(single->nodes.size(), 1u);
  EXPECT_EQ(single->node(1)->kind, 1);
  EXPECT_EQ(single->node_at_ijk(2, 2, 2), 1);

  // nx < 3: no codes, every active cell inner.
  auto flat = grid_from(*array_3d(2, 5, 5, [](int, int, int) { return 1.0f; }));
  EXPECT_EQ(flat->border_mask.count_nonzero(), 0);
  EXPECT_EQ(flat->interior_cell_count, 50);
}

// The outer layer keeps code 0 and counts as inner, and is never linked to
// a cell beyond the grid; an interior cell links one way to its six
// neighbours, a negative cell is linked to by no border cell.
TEST(Mesh3D, LinksInsideTheGridOnly) {
  auto g = grid_from(*array_3d(4, 4, 4, [](int i, int j, int k) {
    if (i == 2 && j == 3 && k == 3) return -1.0f;
    return 1.0f;
  }));
  ASSERT_EQ(g->nodes.size(), 64u);
  const auto at = [&](int i, int j, int k) { return g->node(g->node_at_ijk(i, j, k)); };
  const NODE_3D_FD* corner = at(1, 1, 1);
  EXPECT_EQ(corner->kind, 0);
  EXPECT_EQ(corner->neighbour(MESH_3D_FD::kWest), nullptr);
  EXPECT_EQ(corner->neighbour(MESH_3D_FD::kSouth), nullptr);
  EXPECT_EQ(corner->neighbour(MESH_3D_FD::kBelow), nullptr);
  EXPECT_EQ(corner->neighbour(MESH_3D_FD::kEast), at(2, 1, 1));
  EXPECT_EQ(corner->neighbour(MESH_3D_FD::kNorth), at(1, 2, 1));
  EXPECT_EQ(corner->neighbour(MESH_3D_FD::kAbove), at(1, 1, 2));
  const NODE_3D_FD* top = at(4, 4, 4);
  EXPECT_EQ(top->neighbour(MESH_3D_FD::kEast), nullptr);
  EXPECT_EQ(top->neighbour(MESH_3D_FD::kNorth), nullptr);
  EXPECT_EQ(top->neighbour(MESH_3D_FD::kAbove), nullptr);
  // Every cell is active, so codes are 0 and every node inner.
  EXPECT_EQ(g->interior_cell_count, 64);
  EXPECT_EQ(at(2, 2, 2)->neighbour(MESH_3D_FD::kNorth), at(2, 3, 2));
  EXPECT_EQ(at(2, 2, 2)->neighbour(MESH_3D_FD::kSouth), at(2, 1, 2));

  // A negative cell gets a node, but no other cell's linking links to it.
  auto h = grid_from(*array_3d(5, 5, 5, [](int i, int j, int k) {
    if (i == 2 && j == 3 && k == 3) return -1.0f;
    return i >= 2 && i <= 4 && j >= 2 && j <= 4 && k >= 2 && k <= 4 ? 1.0f : 0.0f;
  }));
  const auto hat = [&](int i, int j, int k) { return h->node(h->node_at_ijk(i, j, k)); };
  NODE_3D_FD* next_to_negative = hat(2, 4, 3);
  ASSERT_NE(h->border_mask(2, 4, 3), 0);
  next_to_negative->set_neighbours({});
  h->link_node_mesh_3d_fd(2, 4, 3);
  EXPECT_EQ(next_to_negative->neighbour(MESH_3D_FD::kSouth), nullptr);
  EXPECT_EQ(next_to_negative->neighbour(MESH_3D_FD::kAbove), hat(2, 4, 4));
  // Skips leave their direction alone.
  NODE_3D_FD* p = hat(2, 2, 2);
  p->set_neighbours({});
  h->link_node_mesh_3d_fd(2, 2, 2, false, true, false, false, true, false);
  EXPECT_EQ(p->neighbour(MESH_3D_FD::kEast), nullptr);
  EXPECT_EQ(p->neighbour(MESH_3D_FD::kAbove), nullptr);
  EXPECT_EQ(p->neighbour(MESH_3D_FD::kNorth), hat(2, 3, 2));
}

TEST(Mesh3D, ExistingMasksAreReplaced) {
  MESH_3D_FD g;
  auto first = array_3d(4, 4, 4, [](int, int, int) { return 1.0f; });
  g.set_geometry_mesh_3d(*first);
  g.nodes_from_array_mesh_3d(*first);
  EXPECT_EQ(g.interior_cell_count, 8);
  auto second = array_3d(3, 3, 3, cells({{2, 2, 2}}));
  g.set_geometry_mesh_3d(*second);
  EXPECT_EQ(g.nodes_from_array_mesh_3d(*second), 1);
  EXPECT_EQ(g.active_mask.size(), 27u);
  EXPECT_EQ(g.interior_cell_count, 0);
  EXPECT_EQ(g.border_mask(2, 2, 2), 63);
  g.create_nodes_mesh_3d_fd();
  EXPECT_EQ(g.nodes.size(), 1u);
  // Another kind: every cell inactive.
  QUOR_REAL_2D flat;
  EXPECT_EQ(g.nodes_from_array_mesh_3d(flat), 0);
  EXPECT_EQ(g.active_mask.count_nonzero(), 0);
  // A 3-D array smaller than the grid is refused, the grid unchanged.
  g.nodes_from_array_mesh_3d(*second);
  EXPECT_THROW(g.nodes_from_array_mesh_3d(*array_3d(3, 3, 2, cells({}))), ArgumentError);
  EXPECT_EQ(g.node_count, 1);
  g.node_count = 2;
  EXPECT_THROW(g.create_nodes_mesh_3d_fd(), ArgumentError);
}

TEST(Mesh3D, FirstAndLastActiveIndex) {
  auto g = grid_from(*array_3d(7, 4, 5, [](int i, int j, int k) {
    return (j == 2 && k == 3 && i >= 3 && i <= 5) || (i == 4 && j == 3 && k >= 2 && k <= 4) ? 1.0f
                                                                                            : 0.0f;
  }));
  struct Case {
    int i, j, k, first, last;
  };
  const Case cases[] = {
      {0, 2, 3, 3, 5},  // along i
      {0, 1, 1, 0, 0},  // a line without active cells
      {4, 0, 3, 2, 3},  // along j
      {4, 3, 0, 2, 4},  // along k
      {0, 9, 3, 0, 0},  // off the grid
      {8, 3, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.i << "," << c.j << "," << c.k);
    EXPECT_EQ(g->first_active_index_mesh_3d(c.i, c.j, c.k), c.first);
    EXPECT_EQ(g->last_active_index_mesh_3d(c.i, c.j, c.k), c.last);
  }
}

TEST(Mesh3DFD, ValuesFromArrays) {
  auto g = grid_from(*array_3d(4, 4, 4, cells({{2, 2, 2}, {3, 2, 2}, {2, 3, 3}})));
  g->allocate_node_values_mesh_3d_fd(2);
  for (NODE_3D_FD* p : g->nodes) p->size_values(0, 2, false);
  NODE_3D_FD& a = *g->node(g->node_at_ijk(2, 2, 2));
  NODE_3D_FD& b = *g->node(g->node_at_ijk(3, 2, 2));
  NODE_3D_FD& c = *g->node(g->node_at_ijk(2, 3, 3));
  EXPECT_EQ(test::values(a.real_values()), (std::vector<double>{0.0, 0.0}));

  auto values = array_3d(4, 4, 4, [](int i, int j, int k) { return i + 10 * j + 100 * k + 0.6f; });
  g->values_from_array_mesh_3d_fd(*values, 2, 3);
  EXPECT_EQ(a.real_values()[1], static_cast<double>(222.6f));
  EXPECT_EQ(c.real_values()[1], static_cast<double>(332.6f));
  g->values_from_array_mesh_3d_fd(*values, 1, 4);
  EXPECT_EQ(b.integer_values()[0], 224);  // 223.6 to the nearest

  // d = 1 writes through the value reference and skips nodes without one.
  double driven = -1.0;
  a.set_value_ref(&driven);
  g->values_from_array_mesh_3d_fd(*values, 1, 1);
  EXPECT_EQ(driven, static_cast<double>(222.6f));

  // 2-D arrays by (i, j); halves away from zero.
  QUOR_REAL_2D plane;
  HEADER_QUOR_GENERIC h;
  h.nbx = h.nby = 4;
  h.dx = h.dy = 1.0;
  plane.init_real_2d(h);
  plane.value(2, 2) = -2.5f;
  plane.value(3, 2) = 2.6f;
  g->values_from_array_mesh_3d_fd(plane, 2, 4);
  EXPECT_EQ(a.integer_values()[1], -3);
  EXPECT_EQ(b.integer_values()[1], 3);
  QUOR_INTEGER_2D integers;
  integers.init_integer_2d(h);
  integers.value(2, 3) = 41;
  g->values_from_array_mesh_3d_fd(integers, 1, 3);
  EXPECT_EQ(c.real_values()[0], 41.0);

  // Another d or kind changes nothing; short arrays and missing values are
  // refused before any node changes.
  g->values_from_array_mesh_3d_fd(*values, 1, 2);
  QUOR_DOUBLE_2D doubles;
  g->values_from_array_mesh_3d_fd(doubles, 1, 3);
  EXPECT_EQ(c.real_values()[0], 41.0);
  EXPECT_THROW(g->values_from_array_mesh_3d_fd(*array_3d(4, 4, 3, cells({})), 1, 3), ArgumentError);
  HEADER_QUOR_GENERIC small = h;
  small.nbx = 3;
  QUOR_REAL_2D narrow;
  narrow.init_real_2d(small);
  EXPECT_THROW(g->values_from_array_mesh_3d_fd(narrow, 1, 3), ArgumentError);
  EXPECT_THROW(g->values_from_array_mesh_3d_fd(*values, 3, 3), ArgumentError);
  EXPECT_THROW(g->values_from_array_mesh_3d_fd(*values, 3, 4), ArgumentError);
  EXPECT_EQ(c.real_values()[0], 41.0);
}

// Columns (2, 2) active in layers 1 to 2, (3, 2) in layer 3, (2, 3) empty,
// and the outer column (1, 1) active to the top.
std::unique_ptr<MESH_3D_FD> columns_grid() {
  auto g = grid_from(*array_3d(4, 4, 4, [](int i, int j, int k) {
    if (i == 2 && j == 2 && k <= 2) return 1.0f;
    if (i == 3 && j == 2 && k == 3) return 1.0f;
    if (i == 1 && j == 1) return 1.0f;
    return 0.0f;
  }));
  g->allocate_node_values_mesh_3d_fd(2);
  return g;
}

TEST(Mesh3DFD, PointerToTheTopCellOfAColumn) {
  auto g = columns_grid();
  NODE_3D_FD& top = *g->node(g->node_at_ijk(2, 2, 2));
  CellAddress by_index;
  by_index.i = 2;
  by_index.j = 2;
  double* p = g->get_pointer_to_unknown(1, by_index);
  EXPECT_EQ(p, &top.real_values()[0]);
  EXPECT_EQ(g->get_pointer_to_unknown(1, by_index), p);
  EXPECT_EQ(g->linked_nodes.count, 1);
  EXPECT_TRUE(top.linked());
  // Kind 2 from a point in column (3, 2): x 100 + 2.5 * 2, y 200 + 1.5 * 3.
  CellAddress by_point;
  by_point.x = 105.0;
  by_point.y = 204.5;
  EXPECT_EQ(g->get_pointer_to_unknown(2, by_point),
            &g->node(g->node_at_ijk(3, 2, 3))->real_values()[1]);
  EXPECT_EQ(g->linked_nodes.count, 2);
  // Nulls: kind 2 without a point, an empty column, a column off the grid,
  // another kind, and a node holding too few values.
  EXPECT_EQ(g->get_pointer_to_unknown(2, by_index), nullptr);
  CellAddress empty;
  empty.i = 2;
  empty.j = 3;
  EXPECT_EQ(g->get_pointer_to_unknown(1, empty), nullptr);
  CellAddress outside;
  outside.i = 9;
  outside.j = 2;
  EXPECT_EQ(g->get_pointer_to_unknown(1, outside), nullptr);
  EXPECT_EQ(g->get_pointer_to_unknown(3, by_index), nullptr);
  top.size_values(1, 0, true);
  CellAddress top_point;
  top_point.x = 103.0;
  top_point.y = 204.5;
  EXPECT_EQ(g->get_pointer_to_unknown(2, top_point), nullptr);
  EXPECT_EQ(g->linked_nodes.count, 2);
}

TEST(Mesh3DFD, ExchangeAnswers) {
  auto g = columns_grid();
  // Selector 4: the top cells of the interior columns, i outer.
  auto tops = g->get_exchange_coordinates(4, nullptr);
  ASSERT_EQ(tops->count, 2);
  EXPECT_EQ(tops->point(1).z, g->node(g->node_at_ijk(2, 2, 2))->position.z);
  EXPECT_EQ(tops->point(2).x, g->node(g->node_at_ijk(3, 2, 3))->position.x);
  EXPECT_EQ(tops->point(2).dimension, 3);
  // Other selectors: every node, whatever the zone.
  EXPECT_EQ(g->get_exchange_coordinates(0, nullptr)->count, g->active_cell_count);
  EXPECT_EQ(g->get_exchange_coordinates(1, nullptr)->point(3).x, g->node(3)->position.x);
  // A zone without a polyline gives nothing; with one, the interior
  // columns with a top cell that it takes in.
  EXCHANGE_ZONE zone;
  EXPECT_EQ(g->get_exchange_coordinates(4, &zone)->count, 0);
  zone.polyline = std::make_unique<VECTOR>();
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{
           {99.0, 199.0}, {104.0, 199.0}, {104.0, 212.0}, {99.0, 212.0}}) {
    zone.polyline->add_vertex_vector(std::make_shared<VERTEX>(x, y));
  }
  zone.polyline->close_vector();
  auto inside = g->get_exchange_coordinates(4, &zone);
  ASSERT_EQ(inside->count, 1);  // (2, 2); (2, 3) has no active cell, (1, *) is outer
  EXPECT_EQ(inside->point(1).x, 103.0);
  EXPECT_EQ(inside->point(1).y, 204.5);
  EXPECT_EQ(g->get_exchange_coordinates(7, &zone)->count, g->active_cell_count);
  // No interior column at all.
  auto thin = grid_from(*array_3d(2, 4, 3, [](int, int, int) { return 1.0f; }));
  EXPECT_EQ(thin->get_exchange_coordinates(4, nullptr)->count, 0);

  test::expect_passive_answers(*g, *tops, 3);
}

// ---- Reading a mask file ---------------------------------------------------------

TEST(Mesh3DMaskFile, ReadsGeometryAndMask) {
  test::TempDir dir;
  auto a = array_3d(4, 3, 5, cells({{2, 2, 2}, {3, 2, 2}}, 2.7f));
  a->translx = 1000.0;
  a->write_file_array(dir / "mask.bin");
  MESH_3D_FD g;
  g.read_mask_mesh_3d(dir / "mask.bin");
  EXPECT_EQ(g.nx, 4);
  EXPECT_EQ(g.ny, 3);
  EXPECT_EQ(g.nz, 5);
  EXPECT_EQ(g.dz, 0.5);
  EXPECT_EQ(g.origin.z, -4.0);
  EXPECT_EQ(g.translation.x, 1000.0);
  EXPECT_EQ(g.node_count, 2);
  EXPECT_EQ(g.active_mask(3, 2, 2), 2);
  EXPECT_EQ(g.border_mask(2, 2, 2), 61);
}

TEST(Mesh3DMaskFile, MalformedFilesAreRefusedNamingTheFile) {
  test::TempDir dir;
  auto good = array_3d(3, 3, 3, cells({{2, 2, 2}}));
  good->write_file_array(dir / "good.bin");
  const std::string header = test::read_file(dir / "good.bin.txt");
  const std::string data = test::read_file(dir / "good.bin");
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = header;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    const char* name;
    std::optional<std::string> header;
    std::optional<std::string> data;
  };
  const Case cases[] = {
      {"no files", std::nullopt, std::nullopt},
      {"no header", std::nullopt, data},
      {"no data", header, std::nullopt},
      {"short data", header, data.substr(0, data.size() - 4)},
      {"empty header", std::string(), data},
      {"count not a number", replaced("NbX :     3", "NbX :     x"), data},
      {"no layer", replaced("NbZ :     3", "NbZ :     0"), data},
      {"layers beyond the data", replaced("NbZ :     3", "NbZ : 99999"), data},
      {"header cut short", header.substr(0, header.find("NbZ")), data},
      // No cells, so no values to check the extent against.
      {"an axis of 2147483647 cells and one of none",
       replaced("NbY :     3", "NbY :     0").replace(0, header.find('\n'), "NbX : 2147483647"),
       std::string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string stem = c.name;
    for (char& ch : stem) ch = ch == ' ' ? '_' : ch;
    const std::string path = dir / (stem + ".bin");
    if (c.header) test::write_file(path + ".txt", *c.header);
    if (c.data) test::write_file(path, *c.data);
    {
      // The target's input: the header's length (two bytes, little endian),
      // the header, then the data.
      const std::string h = c.header.value_or(""), d = c.data.value_or("");
      ASSERT_LT(h.size(), 65536u);
      const std::string length{static_cast<char>(h.size() & 0xFF),
                               static_cast<char>(h.size() >> 8)};
      test::expect_seed("mesh_mask_3d_fuzz", c.name, length + h + d);
    }
    MESH_3D_FD g;
    try {
      g.read_mask_mesh_3d(path);
      ADD_FAILURE() << "read without error";
    } catch (const Error& e) {
      EXPECT_THAT(e.what(), HasSubstr(stem)) << e.what();
    }
    EXPECT_EQ(g.node_count, 0);
    EXPECT_FALSE(g.active_mask.allocated());
  }
}

// ---- Border codes against numpy ----------------------------------------------------

TEST(Mesh3DOracle, BorderCodesEqualNumpyOnRandomMasks) {
  test::TempDir dir;
  std::mt19937 random(20261217);
  struct Shape {
    int nx, ny, nz;
    double density;
  };
  for (const Shape s : {Shape{9, 7, 6, 0.7}, Shape{12, 5, 8, 0.5}, Shape{3, 3, 3, 0.9},
                        Shape{2, 6, 5, 0.8}, Shape{16, 11, 4, 0.95}}) {
    SCOPED_TRACE(testing::Message() << s.nx << " x " << s.ny << " x " << s.nz);
    std::bernoulli_distribution on(s.density);
    std::uniform_int_distribution<int> pick(0, 5);
    const float kinds[] = {1.0f, 0.4f, -1.0f, 2.7f, 256.0f, -3.2f};
    auto a = array_3d(s.nx, s.ny, s.nz,
                      [&](int, int, int) { return on(random) ? kinds[pick(random)] : 0.0f; });
    const std::string values = dir / "values.f32";
    const std::string out = dir / "codes.i8";
    test::write_file(values, std::string(reinterpret_cast<const char*>(a->values.data()),
                                         a->values.size() * sizeof(float)));
    test::run_tool({test::python, std::string(VOROZO_TEST_DATA) + "/border_codes_3d.py", values,
                    std::to_string(s.nx), std::to_string(s.ny), std::to_string(s.nz), out},
                   "python3-numpy");
    const std::string expected = test::read_file(out);
    auto g = grid_from(*a, false);
    const std::size_t n = g->active_mask.size();
    ASSERT_EQ(expected.size(), 2 * n + 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g->active_mask.data()), n),
              expected.substr(0, n));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g->border_mask.data()), n),
              expected.substr(n, n));
    std::int32_t inner = 0;
    std::memcpy(&inner, expected.data() + 2 * n, 4);
    EXPECT_EQ(g->interior_cell_count, inner);
    // The nodes: kind 1 exactly at the cells with a code.
    g->create_nodes_mesh_3d_fd();
    std::int32_t kind0 = 0;
    for (const auto& p : g->nodes) kind0 += p->kind == 0 ? 1 : 0;
    EXPECT_EQ(kind0, g->active_cell_count - static_cast<std::int32_t>(std::count_if(
                                                g->border_mask.data(), g->border_mask.data() + n,
                                                [](std::int8_t c) { return c != 0; })));
  }
}

}  // namespace
}  // namespace vorozo
