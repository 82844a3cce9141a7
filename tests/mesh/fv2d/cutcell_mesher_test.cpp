// Open lengths of borders on an obstacle grid, the two cut-border passes on
// it, and the mesher's numbering, classification and mask file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/selection_mask.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/process.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"
#include "mesh/support/mesh_support.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/grid_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// An axis-aligned obstacle.
struct Box {
  double x0, x1, y0, y1;
};

// The 2-D finite-volume mesh with the cut-cell steps of the model: open
// areas handed in, the border count and lengths on an obstacle grid.
class CutMesh final : public test::Concrete2D<MESH_2D_FV> {
 public:
  std::unique_ptr<QUOR_REAL_2D> areas;      // handed out by read_cutcells_2d_fv
  const QUOR_REAL_2D* obstacles = nullptr;  // the obstacle grid of both border passes
  const ZONES* zones = nullptr;             // contours in its place
  bool assemble = true;                     // run the border assembly
  int completed = 0;                        // calls of the step for kinds 6 and 20

  std::array<bool, 4> merge{};       // neighbours every small cut cell merges with
  std::set<std::int32_t> dry_nodes;  // nodes the dry test answers true for

  bool is_dry_node_2d_fv(NODE_2D_FV& node, std::int8_t selector) override {
    EXPECT_EQ(selector, 1);
    return dry_nodes.contains(node.position_number);
  }
  std::array<bool, 4> choose_merge_neighbour_node_2d_fv(NODE_2D_FV&, std::int32_t,
                                                        std::int32_t) override {
    return merge;
  }
  std::unique_ptr<QUOR_REAL_2D> read_topography_2d_fv() override { return nullptr; }
  std::unique_ptr<QUOR_REAL_2D> read_cutcells_2d_fv() override { return std::move(areas); }
  // The model's order: contours, when there are any, take the length step
  // and leave the count step nothing to do.
  void read_cut_cell_conveyance_2d_fv() override {
    if (zones != nullptr) {
      update_length_borders_cutcell_from_zones(*zones);
    } else if (obstacles != nullptr) {
      update_length_borders_cutcell_from_matrix(*obstacles);
    }
  }
  void read_cut_cell_polygons_2d_fv() override {
    if (zones == nullptr && obstacles != nullptr)
      evaluate_nbr_cutcell_borders_from_matrix(*obstacles);
  }
  void complete_cutcell_borders_2d_fv() override { ++completed; }
  void dispatch_node_2d_fv(NODE_2D_FV&, std::int8_t) override {}
  void late_operation_1_2d_fv() override {}
  void late_operation_2_2d_fv() override {}
  void create_borders_2d_fv() override {
    if (assemble) MESH_2D_FV::create_borders_2d_fv();
  }
};

// A mask given row by row from the top: '.' inactive, '#' 1, a digit its
// value, '-' for -1.
void set_mask(MESH_2D_FV& mesh, const std::vector<std::string>& rows, double dx, double dy) {
  mesh.ny = static_cast<std::int32_t>(rows.size());
  mesh.nx = static_cast<std::int32_t>(rows.front().size());
  mesh.dx = dx;
  mesh.dy = dy;
  mesh.cell_measure = dx * dy;
  mesh.unknown_count = 4;
  mesh.reconstruction = 1;
  mesh.active_mask.allocate(mesh.nx, mesh.ny);
  mesh.active_view_2d.associate(mesh.active_mask);
  for (std::int32_t j = 1; j <= mesh.ny; ++j) {
    for (std::int32_t i = 1; i <= mesh.nx; ++i) {
      const char c = rows[static_cast<std::size_t>(mesh.ny - j)][static_cast<std::size_t>(i - 1)];
      mesh.active_view_2d(i, j) = c == '.'   ? 0
                                  : c == '#' ? 1
                                  : c == '-' ? -1
                                             : static_cast<std::int8_t>(c - '0');
    }
  }
  mesh.allocate_nodes_mesh_2d();
}

// nx x ny cells of size d from the origin, every cell free but those whose
// centre lies in a box.
std::unique_ptr<QUOR_REAL_2D> obstacle_grid(std::int32_t nx, std::int32_t ny, double d,
                                            const std::vector<Box>& boxes = {}) {
  auto g = std::make_unique<QUOR_REAL_2D>();
  g->init_real_2d(test::grid_header({.nbx = nx, .nby = ny, .dx = d, .dy = d}));
  g->init_mask_array();
  for (std::int32_t j = 1; j <= ny; ++j) {
    for (std::int32_t i = 1; i <= nx; ++i) {
      const double x = (i - 0.5) * d;
      const double y = (j - 0.5) * d;
      bool blocked = false;
      for (const Box& b : boxes) blocked |= x > b.x0 && x < b.x1 && y > b.y0 && y < b.y1;
      g->mask->at(i, j) = blocked ? mask_clear : mask_selected;
    }
  }
  return g;
}

// A border of the mesh at (x, y).
std::unique_ptr<BORDER_FV_2D> border_at(MESH_2D_FV& mesh, double x, double y,
                                        std::uint8_t orientation) {
  auto b = std::make_unique<BORDER_FV_2D>();
  b->init_border_2d_fv(orientation, mesh);
  b->set_position({x, y});
  return b;
}

// The four measures of a border, methods 0 to 3.
std::array<float, 4> four_measures(const BORDER_FV_2D& b, const QUOR_REAL_2D& g, double& full) {
  return {b.open_length_mean_local_rows_border_fv_2d(g, full),
          b.open_length_min_local_rows_border_fv_2d(g, full),
          b.open_length_min_semicells_border_fv_2d(g, full),
          b.open_length_min_cells_border_fv_2d(g, full)};
}

TEST(BorderOpenLength2DFV, GridWithoutObstaclesGivesTheFullLength) {
  CutMesh mesh;
  mesh.dx = 2.0;
  mesh.dy = 3.0;
  // Grid cells equal to the mesh's, without a mask: every cell free.
  QUOR_REAL_2D g;
  g.init_real_2d(test::grid_header({.nbx = 4, .nby = 4, .dx = 2.0, .dy = 3.0}));
  for (const auto& [x, y, orientation, full_length] :
       {std::tuple{4.0, 4.5, 1, 3.0}, std::tuple{3.0, 6.0, 2, 2.0}}) {
    SCOPED_TRACE(orientation);
    const auto b = border_at(mesh, x, y, static_cast<std::uint8_t>(orientation));
    double full = 0.0;
    for (const float v : four_measures(*b, g, full)) EXPECT_EQ(v, full_length);
    EXPECT_EQ(full, full_length);
  }
}

// Mesh cells of 1, grid cells of 0.25: the border between mesh cells (2, 2)
// and (3, 2) at x = 2, and the one between (2, 2) and (2, 3) at y = 2.
TEST(BorderOpenLength2DFV, BlockedGridCellsBesideTheBorder) {
  struct Case {
    const char* what;
    Box box;          // blocked grid cells (their centres in it)
    int orientation;  // of the border measured
    std::array<float, 4> expected;
  };
  constexpr float no = cutcell_no_value;
  const Case cases[] = {
      // A whole grid column left of the border: one strip and one line empty.
      {"strip left", {1.75, 2.0, 1.0, 2.0}, 1, {no, no, no, no}},
      {"strip below", {1.0, 2.0, 1.75, 2.0}, 2, {no, no, no, no}},
      // One grid cell of that column: the smallest line 0.75, the mean of
      // the strips 0.875.
      {"one cell left", {1.75, 2.0, 1.0, 1.25}, 1, {0.875F, 0.75F, 0.75F, 0.75F}},
      {"one cell right", {2.0, 2.25, 1.5, 1.75}, 1, {0.875F, 0.75F, 0.75F, 0.75F}},
      {"one cell above", {1.25, 1.5, 2.0, 2.25}, 2, {0.875F, 0.75F, 0.75F, 0.75F}},
      // Two columns off the border: seen by the windows of whole cells only.
      {"second column", {1.5, 1.75, 1.0, 1.25}, 1, {1.0F, 1.0F, 0.75F, 0.75F}},
      // In the cell beyond the half cell: the window of two cells only.
      {"third column", {1.25, 1.5, 1.0, 1.25}, 1, {1.0F, 1.0F, 1.0F, 0.75F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CutMesh mesh;
    mesh.dx = 1.0;
    mesh.dy = 1.0;
    const auto g = obstacle_grid(16, 16, 0.25, {c.box});
    const auto b = c.orientation == 1 ? border_at(mesh, 2.0, 1.5, 1) : border_at(mesh, 1.5, 2.0, 2);
    double full = 0.0;
    const auto v = four_measures(*b, *g, full);
    EXPECT_EQ(full, 1.0);
    for (int m = 0; m < 4; ++m) EXPECT_EQ(v[static_cast<std::size_t>(m)], c.expected[m]) << m;
  }
}

TEST(BorderOpenLength2DFV, WindowBeyondTheGridGivesNoValue) {
  CutMesh mesh;
  mesh.dx = 1.0;
  mesh.dy = 1.0;
  const auto g = obstacle_grid(8, 8, 0.25);  // covers [0, 2] x [0, 2]
  const auto outer = border_at(mesh, 2.0, 1.5, 1);
  RecordingConsole out;
  {
    ScopedConsole scope(out);
    double full = 0.0;
    const auto v = four_measures(*outer, *g, full);
    // The strip inside gives its area; the outer one leaves the grid.
    EXPECT_EQ(v[0], cutcell_no_value);
    EXPECT_EQ(v[1], cutcell_no_value);
    EXPECT_EQ(v[2], cutcell_no_value);
    EXPECT_EQ(v[3], cutcell_no_value);
  }
  EXPECT_NE(out.transcript().find("sous-matrice en dehors de la matrice"), std::string::npos);
  // Within 1e-6 of the edge is on it.
  const auto inner = border_at(mesh, 1.0 + 1e-7, 1.5, 1);
  double full = 0.0;
  EXPECT_EQ(inner->open_length_min_cells_border_fv_2d(*g, full), 1.0F);
}

TEST(BorderOpenLength2DFV, RefusesAnotherMethodOrOrientation) {
  const auto g = obstacle_grid(4, 4, 1.0);
  double full = 0.0;
  EXPECT_THROW(cutcell_open_length_2d_fv(*g, 4, 2.0, 2.0, 1, 1.0, 1.0, full), ArgumentError);
  EXPECT_THROW(cutcell_open_length_2d_fv(*g, -1, 2.0, 2.0, 1, 1.0, 1.0, full), ArgumentError);
  EXPECT_THROW(cutcell_open_length_2d_fv(*g, 0, 2.0, 2.0, 3, 1.0, 1.0, full), ArgumentError);
  BORDER_FV_2D loose;
  loose.orientation = 1;
  EXPECT_THROW(loose.open_length_min_cells_border_fv_2d(*g, full), ArgumentError);
}

// ---- The two passes on an obstacle grid ---------------------------------------------------

// The open length of a border (centre across, along; full length 1) that
// method m measures when the boxes are aligned with the grid (cells of g):
// the length a line of grid cells inside a box keeps, or the full one.
float analytic_open_length(int m, double across, double along, int orientation,
                           const std::vector<Box>& boxes, double g) {
  const auto line = [&](double a0, double a1) {  // one line of cells across [a0, a1]
    double blocked = 0.0;
    for (const Box& b : boxes) {
      const double c0 = orientation == 1 ? b.x0 : b.y0;
      const double c1 = orientation == 1 ? b.x1 : b.y1;
      const double l0 = orientation == 1 ? b.y0 : b.x0;
      const double l1 = orientation == 1 ? b.y1 : b.x1;
      if (std::min(a1, c1) - std::max(a0, c0) > 1e-9) {
        blocked += std::max(0.0, std::min(along + 0.5, l1) - std::max(along - 0.5, l0));
      }
    }
    return 1.0 - blocked;
  };
  if (m == 0) {
    const double a = line(across - g, across);
    const double b = line(across, across + g);
    if (a < 1e-9 || b < 1e-9) return cutcell_no_value;
    return static_cast<float>((a + b) / 2.0);
  }
  const double half = m == 1 ? g / 2 : m == 2 ? 0.5 : 1.0;
  double smallest = 1.0;
  for (double a0 = across - half; a0 < across + half - 1e-9; a0 += g) {
    smallest = std::min(smallest, line(a0, a0 + g));
  }
  return smallest < 1e-9 ? cutcell_no_value : static_cast<float>(smallest);
}

// A mesh of 8 x 8 cells of 1 with an inactive frame, its nodes numbered
// by the mesher, and the obstacle grid of cells 0.1 over it.
struct PassFixture {
  CutMesh mesh;
  std::vector<Box> boxes = {{2.3, 3.6, 2.4, 3.7}, {5.2, 6.0, 4.1, 6.5}};
  std::unique_ptr<QUOR_REAL_2D> grid = obstacle_grid(80, 80, 0.1, boxes);

  explicit PassFixture(std::int32_t method) {
    set_mask(mesh,
             {"........", ".######.", ".######.", ".######.", ".######.", ".######.", ".######.",
              "........"},
             1.0, 1.0);
    mesh.cutcell_border_method = method;
    mesh.obstacles = grid.get();
  }

  // The expected open length of every border that the count pass finds
  // cut, by (node, side).
  std::map<std::pair<int, int>, float> expected_cut() const {
    std::map<std::pair<int, int>, float> cut;
    for (std::size_t n = 0; n < mesh.all_nodes.size(); ++n) {
      const NODE_2D_FV& node = *mesh.all_nodes[n];
      const double x = node.position().x, y = node.position().y;
      const int k = static_cast<int>(n) + 1;
      std::vector<std::tuple<int, double, double, int>> sides = {{1, x - 0.5, y, 1},
                                                                 {3, y - 0.5, x, 2}};
      if (mesh.node_at_ij_2d_fv(node.index_i + 1, node.index_j) < 1)
        sides.emplace_back(2, x + 0.5, y, 1);
      if (mesh.node_at_ij_2d_fv(node.index_i, node.index_j + 1) < 1)
        sides.emplace_back(4, y + 0.5, x, 2);
      for (const auto& [s, across, along, o] : sides) {
        const float v =
            analytic_open_length(mesh.cutcell_border_method, across, along, o, boxes, 0.1);
        if (v != cutcell_no_value && std::abs(1.0 - v) > 5e-7) cut[{k, s}] = v;
      }
    }
    return cut;
  }
};

TEST(CutCellBordersFromGrid, CountAndLengthsOfAxisAlignedObstacles) {
  for (std::int32_t method = 0; method <= 3; ++method) {
    SCOPED_TRACE(method);
    PassFixture f(method);
    f.mesh.minimum_conveyance_porosity = 0.0;
    f.mesh.mesher_2D_FV_nomnap(*obstacle_grid(8, 8, 1.0));
    f.mesh.create_border_objects_2d_fv();
    f.mesh.create_borders_2d_fv();
    f.mesh.nb_cut_borders = 3;  // the count adds to what it finds
    f.mesh.evaluate_nbr_cutcell_borders_from_matrix(*f.grid);
    const auto expected = f.expected_cut();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(f.mesh.nb_cut_borders, 3 + static_cast<int>(expected.size()));
    ASSERT_EQ(f.mesh.cut_cell_indices.count(), static_cast<int>(expected.size()));
    std::set<std::pair<int, int>> found;
    for (const std::int32_t code : f.mesh.cut_cell_indices.values()) {
      const int s = code % 4 == 0 ? 4 : code % 4;
      const int k = (code - s) / 4 + 1;
      EXPECT_EQ(code, 4 * (k - 1) + s);
      EXPECT_TRUE(expected.contains({k, s})) << k << " side " << s;
      found.insert({k, s});
    }
    EXPECT_EQ(found.size(), expected.size());  // each border once

    f.mesh.update_length_borders_cutcell_from_matrix(*f.grid);
    for (const auto& [key, v] : expected) {
      NODE_2D_FV& node = *f.mesh.all_nodes[static_cast<std::size_t>(key.first - 1)];
      const BORDER_FV_2D* side = node.side_border(key.second);
      ASSERT_NE(side, nullptr);
      // The side now holds a multiple border whose member has its length.
      ASSERT_TRUE(side->has_sub_borders);
      const auto* multiple = dynamic_cast<const MULTIPLE_BORDER_2D_FV*>(side);
      ASSERT_NE(multiple, nullptr);
      const BORDER_FV_2D* member = multiple->member_borders(1);
      EXPECT_NEAR(*member->open_length(), v, 1e-6) << key.first << " side " << key.second;
    }
    // The list's count: the multiple borders, at most the codes it held.
    EXPECT_EQ(f.mesh.multiple_borders.count, static_cast<int>(expected.size()));
    EXPECT_EQ(f.mesh.cut_cell_indices.count(), static_cast<int>(expected.size()));
  }
}

TEST(CutCellBordersFromGrid, KnownCodesAndTheClosingOfNarrowBorders) {
  // Method 1 on a single box: the borders it crosses, by hand.
  PassFixture f(1);
  f.boxes = {{2.3, 3.6, 2.4, 3.7}};
  f.grid = obstacle_grid(80, 80, 0.1, f.boxes);
  f.mesh.obstacles = f.grid.get();
  f.mesh.mesher_2D_FV_nomnap(*obstacle_grid(8, 8, 1.0));
  f.mesh.create_border_objects_2d_fv();
  f.mesh.create_borders_2d_fv();
  f.mesh.evaluate_nbr_cutcell_borders_from_matrix(*f.grid);
  // The border x = 3 between cells (3, 3) and (4, 3): from node of (4, 3),
  // its left side; 0.4 open. The border y = 3 between (3, 3) and (3, 4):
  // lower side of the node of (3, 4), 0.4 open.
  const std::int32_t k43 = f.mesh.node_at_ij_2d_fv(4, 3);
  const std::int32_t k34 = f.mesh.node_at_ij_2d_fv(3, 4);
  const auto codes = f.mesh.cut_cell_indices.values();
  EXPECT_NE(std::find(codes.begin(), codes.end(), 4 * (k43 - 1) + 1), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), 4 * (k34 - 1) + 3), codes.end());
  EXPECT_EQ(codes.size(), 4u);  // x = 3 and y = 3, each at two cells

  // A minimum conveyance porosity above every open length closes them all.
  f.mesh.minimum_conveyance_porosity = 0.5;
  f.mesh.update_length_borders_cutcell_from_matrix(*f.grid);
  const NODE_2D_FV& node = *f.mesh.all_nodes[static_cast<std::size_t>(k43 - 1)];
  EXPECT_EQ(node.left_border()->kind, 15);
  EXPECT_EQ(f.mesh.multiple_borders.count, 0);
  EXPECT_EQ(f.mesh.cut_cell_indices.count(), 0);
}

// Multiple borders made before the passes outnumber the codes: the list
// keeps the codes it holds, and a later append lands right after them.
TEST(CutCellBordersFromGrid, ListCountNeverPassesTheCodesItHolds) {
  PassFixture f(1);
  f.mesh.mesher_2D_FV_nomnap(*obstacle_grid(8, 8, 1.0));
  f.mesh.create_border_objects_2d_fv();
  f.mesh.create_borders_2d_fv();
  // Two borders far from the boxes wrapped beforehand.
  double full = 0.0;
  ASSERT_NE(f.mesh.get_cutcell_border_2d_fv(3, 7, 1, full), nullptr);
  ASSERT_NE(f.mesh.get_cutcell_border_2d_fv(7, 3, 2, full), nullptr);
  f.mesh.evaluate_nbr_cutcell_borders_from_matrix(*f.grid);
  const auto counted = f.mesh.cut_cell_indices.values();
  const std::vector<std::int32_t> codes(counted.begin(), counted.end());
  ASSERT_FALSE(codes.empty());
  f.mesh.update_length_borders_cutcell_from_matrix(*f.grid);
  EXPECT_EQ(f.mesh.multiple_borders.count, static_cast<int>(codes.size()) + 2);
  ASSERT_EQ(f.mesh.cut_cell_indices.count(), static_cast<int>(codes.size()));
  const auto kept = f.mesh.cut_cell_indices.values();
  EXPECT_EQ(std::vector<std::int32_t>(kept.begin(), kept.end()), codes);
  f.mesh.cut_cell_indices.append_list_integer(-7);
  EXPECT_EQ(f.mesh.cut_cell_indices.count(), static_cast<int>(codes.size()) + 1);
  EXPECT_EQ(f.mesh.cut_cell_indices(f.mesh.cut_cell_indices.count()), -7);
}

TEST(CutCellBordersFromGrid, RefusesAMethodOutsideZeroToThree) {
  PassFixture f(4);
  f.mesh.mesher_2D_FV_nomnap(*obstacle_grid(8, 8, 1.0));
  f.mesh.cut_cell_indices.append_list_integer(1);
  EXPECT_THROW(f.mesh.evaluate_nbr_cutcell_borders_from_matrix(*f.grid), ArgumentError);
  EXPECT_EQ(f.mesh.cut_cell_indices.count(), 1);  // untouched
  EXPECT_THROW(f.mesh.update_length_borders_cutcell_from_matrix(*f.grid), ArgumentError);
}

TEST(CutCellBordersFromGrid, LengthPassRefusesACodeNamingNoBorder) {
  PassFixture f(1);
  f.mesh.mesher_2D_FV_nomnap(*obstacle_grid(8, 8, 1.0));
  f.mesh.cut_cell_indices.append_list_integer(4 * 1000 + 1);
  EXPECT_THROW(f.mesh.update_length_borders_cutcell_from_matrix(*f.grid), ArgumentError);
}

// ---- The mesher -------------------------------------------------------------------------

// The open areas: every cell full but those listed.
std::unique_ptr<QUOR_REAL_2D> open_areas(const MESH_2D_FV& mesh,
                                         const std::map<std::pair<int, int>, float>& cells) {
  auto a = std::make_unique<QUOR_REAL_2D>();
  a->init_real_2d(
      test::grid_header({.nbx = mesh.nx, .nby = mesh.ny, .dx = mesh.dx, .dy = mesh.dy}));
  for (std::int32_t j = 1; j <= mesh.ny; ++j) {
    for (std::int32_t i = 1; i <= mesh.nx; ++i) {
      const auto it = cells.find({i, j});
      a->value(i, j) = it != cells.end() ? it->second : static_cast<float>(mesh.cell_measure);
    }
  }
  return a;
}

TEST(CutCellMesher, FullyActiveThreeByThreeNumbersInCellOrder) {
  CutMesh mesh;
  set_mask(mesh, {"###", "###", "###"}, 2.0, 3.0);
  mesh.origin.init_vertex(100.0, 200.0);
  mesh.mesher_2D_FV_nomnap(*open_areas(mesh, {}));
  EXPECT_EQ(mesh.interior_cell_count, 9);
  EXPECT_EQ(mesh.nb_cut_cells, 0);
  EXPECT_EQ(mesh.nb_inner_cut_cells, 0);
  EXPECT_EQ(mesh.cut_cell_nodes.count, 0);
  for (std::int32_t i = 1; i <= 3; ++i) {
    for (std::int32_t j = 1; j <= 3; ++j) {
      const std::int32_t k = 3 * (i - 1) + j;
      EXPECT_EQ(mesh.node_at_ij_2d_fv(i, j), k);
      const NODE_2D_FV& node = *mesh.all_nodes[static_cast<std::size_t>(k - 1)];
      EXPECT_EQ(node.position_number, k);
      EXPECT_EQ(node.index_i, i);
      EXPECT_EQ(node.index_j, j);
      EXPECT_EQ(node.position().x, 100.0 + (i - 0.5) * 2.0);
      EXPECT_EQ(node.position().y, 200.0 + (j - 0.5) * 3.0);
      EXPECT_EQ(node.position().z, 0.0);
      EXPECT_FALSE(node.cut_cell);
    }
  }
}

// 6 x 5 cells, the frame inactive: interior (3, 3) and (4, 3), ten edge cells.
const std::vector<std::string> six_by_five = {"......", ".####.", ".####.", ".####.", "......"};

TEST(CutCellMesher, NumbersPlainInteriorThenCutInteriorThenCutEdgeThenPlainEdge) {
  CutMesh mesh;
  set_mask(mesh, six_by_five, 1.0, 1.0);
  mesh.cutcell_in_use = true;
  mesh.minimum_porosity = 0.1;
  mesh.cutcell_merge = 1;
  mesh.mesher_2D_FV_nomnap(*open_areas(
      mesh,
      {{{3, 3}, 0.5F}, {{2, 2}, 0.3F}, {{5, 4}, 0.05F}, {{2, 3}, -999999.0F}, {{3, 2}, 0.0F}}));
  // Visited i outer, j inner; plain cells from the ends, cut cells between.
  const std::map<std::pair<int, int>, int> numbers = {
      {{4, 3}, 1}, {{3, 3}, 2}, {{5, 4}, 3}, {{2, 2}, 4},  {{5, 3}, 5},  {{5, 2}, 6},
      {{4, 4}, 7}, {{4, 2}, 8}, {{3, 4}, 9}, {{3, 2}, 10}, {{2, 4}, 11}, {{2, 3}, 12}};
  for (const auto& [cell, k] : numbers) {
    EXPECT_EQ(mesh.node_at_ij_2d_fv(cell.first, cell.second), k)
        << cell.first << " " << cell.second;
  }
  EXPECT_EQ(mesh.nb_cut_cells, 3);
  EXPECT_EQ(mesh.nb_inner_cut_cells, 1);
  EXPECT_EQ(mesh.interior_cell_count, 2);
  const auto node = [&](int k) -> NODE_2D_FV& {
    return *mesh.all_nodes[static_cast<std::size_t>(k - 1)];
  };
  struct Expected {
    int k;
    bool cut, active;
    double area;
  };
  for (const Expected& e : {Expected{1, false, true, 1.0}, Expected{2, true, true, 0.5F},
                            Expected{3, true, false, 0.05F}, Expected{4, true, true, 0.3F},
                            Expected{10, false, false, 0.0}, Expected{12, false, false, 0.0},
                            Expected{5, false, true, 1.0}}) {
    SCOPED_TRACE(e.k);
    EXPECT_EQ(node(e.k).cut_cell, e.cut);
    EXPECT_EQ(node(e.k).active, e.active);
    EXPECT_EQ(node(e.k).open_area, e.area);
  }
  // Cut cells in the order met: (2, 2), then (3, 3); the small one apart.
  ASSERT_EQ(mesh.cut_cell_nodes.count, 2);
  EXPECT_EQ(mesh.cut_cell_nodes(1), &node(4));
  EXPECT_EQ(mesh.cut_cell_nodes(2), &node(2));
  ASSERT_EQ(mesh.small_cut_cell_nodes.count, 1);
  EXPECT_EQ(mesh.small_cut_cell_nodes(1), &node(3));
  // The border count ran, and the cut-border count is 0.
  EXPECT_EQ(mesh.border_count, 31);
  EXPECT_EQ(mesh.nb_cut_borders, 0);
}

// Small cut cells (below the minimum porosity) by entry, area and merging.
TEST(CutCellMesher, SmallCutCellsAndMerging) {
  struct Case {
    float area;
    std::int32_t merge;
    bool supplied;  // the entry taking the areas from its caller
    bool listed;
  };
  const Case cases[] = {
      {0.05F, 0, true, false},  {0.05F, 1, true, true},  {0.05F, 0, false, false},
      {0.05F, 1, false, true},  {-0.02F, 1, true, true}, {-0.02F, 1, false, false},
      {-0.02F, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.area) + " merge " + std::to_string(c.merge) +
                 (c.supplied ? " supplied" : " read"));
    CutMesh mesh;
    set_mask(mesh, six_by_five, 1.0, 1.0);
    mesh.cutcell_in_use = true;
    mesh.minimum_porosity = 0.1;
    mesh.cutcell_merge = c.merge;
    mesh.assemble = true;
    test::TempDir dir;
    mesh.simulation_stem = dir / "sim";
    auto areas = open_areas(mesh, {{{3, 3}, c.area}});
    if (c.supplied) {
      mesh.mesher_2D_FV_nomnap(*areas);
    } else {
      mesh.areas = std::move(areas);
      mesh.mesher_2D_FV();
    }
    const NODE_2D_FV& node =
        *mesh.all_nodes[static_cast<std::size_t>(mesh.node_at_ij_2d_fv(3, 3) - 1)];
    EXPECT_TRUE(node.cut_cell);
    EXPECT_FALSE(node.active);
    EXPECT_EQ(mesh.cut_cell_nodes.count, 0);
    EXPECT_EQ(mesh.small_cut_cell_nodes.count, c.listed ? 1 : 0);
  }
}

// A whole cell of 0.3 x 0.3 read in single precision is no cut cell for
// the mesher, but is one for the entry taking its remainder in double.
TEST(CutCellMesher, RemainderPrecisionOfTheTwoEntries) {
  for (const bool supplied : {false, true}) {
    SCOPED_TRACE(supplied);
    CutMesh mesh;
    set_mask(mesh, six_by_five, 0.3, 0.3);
    mesh.cutcell_in_use = true;
    mesh.minimum_porosity = 0.1;
    test::TempDir dir;
    mesh.simulation_stem = dir / "sim";
    auto areas = open_areas(mesh, {});
    if (supplied) {
      mesh.mesher_2D_FV_nomnap(*areas);
    } else {
      mesh.areas = std::move(areas);
      mesh.mesher_2D_FV();
    }
    EXPECT_EQ(mesh.nb_cut_cells, supplied ? 12 : 0);
  }
}

// Random buildings: their open areas from shapely handed to the entry,
// its cut cells, numbers and two lists against numpy's classification of
// the same single-precision areas.
TEST(CutCellMesher, RandomBuildingsAgainstShapelyAndNumpy) {
  const std::string oracle = std::string(VOROZO_SOURCE_DIR) + "/tests/data/mesh/cutcell_oracle.py";
  for (const int seed : {3, 11, 29}) {
    SCOPED_TRACE(seed);
    test::TempDir dir;
    test::run_tool({test::python, oracle, dir.path(), std::to_string(seed)}, "python3-shapely");
    std::istringstream mask_text(test::read_file(dir / "mask.txt"));
    std::int32_t nx = 0, ny = 0;
    mask_text >> nx >> ny;
    std::vector<std::string> rows(static_cast<std::size_t>(ny), std::string(nx, '.'));
    for (std::int32_t j = 1; j <= ny; ++j) {
      for (std::int32_t i = 1; i <= nx; ++i) {
        int v = 0;
        mask_text >> v;
        // set_mask takes the rows from the top.
        rows[static_cast<std::size_t>(ny - j)][static_cast<std::size_t>(i - 1)] = v ? '#' : '.';
      }
    }
    CutMesh mesh;
    set_mask(mesh, rows, 0.5, 0.25);
    mesh.cutcell_in_use = true;
    mesh.minimum_porosity = 0.1;
    mesh.cutcell_merge = 1;
    const std::string bytes = test::read_file(dir / "areas.f4");
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(nx * ny) * 4);
    auto areas = open_areas(mesh, {});
    std::memcpy(&areas->value(1, 1), bytes.data(), bytes.size());
    mesh.mesher_2D_FV_nomnap(*areas);

    std::istringstream expected(test::read_file(dir / "expected.txt"));
    const auto line = [&](const char* key) {
      std::string text;
      std::getline(expected, text);
      std::istringstream in(text);
      std::string word;
      in >> word;
      EXPECT_EQ(word, key);
      std::vector<std::int32_t> values;
      for (std::int32_t v = 0; in >> v;) values.push_back(v);
      return values;
    };
    const auto numbers = line("numbers");
    for (std::int32_t j = 1; j <= ny; ++j) {
      for (std::int32_t i = 1; i <= nx; ++i) {
        ASSERT_EQ(mesh.node_at_ij_2d_fv(i, j),
                  numbers[static_cast<std::size_t>((j - 1) * nx + i - 1)])
            << i << " " << j;
      }
    }
    const auto listed = [&](const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list) {
      std::vector<std::int32_t> k;
      for (const NODE_2D_FV* node : list.in_use()) k.push_back(node->position_number);
      return k;
    };
    EXPECT_EQ(listed(mesh.cut_cell_nodes), line("cut_cells"));
    EXPECT_EQ(listed(mesh.small_cut_cell_nodes), line("small_cut_cells"));
    const auto counts = line("counts");
    ASSERT_EQ(counts.size(), 4u);
    EXPECT_GT(counts[3], 0);  // edge cut cells among them
    EXPECT_EQ(mesh.nb_cut_cells, counts[0]);
    EXPECT_EQ(mesh.nb_inner_cut_cells, counts[1]);
    EXPECT_EQ(mesh.interior_cell_count, counts[2]);
    for (const auto& node : mesh.all_nodes) {
      const float a = areas->value(node->index_i, node->index_j);
      EXPECT_EQ(node->open_area, node->cut_cell ? a : std::max(static_cast<double>(a), 0.0));
    }
  }
}

TEST(CutCellMesher, RefusesAMaskThatDoesNotMatchItsCountOrAreasOfAnotherGrid) {
  CutMesh mesh;
  set_mask(mesh, six_by_five, 1.0, 1.0);
  mesh.active_cell_count = 11;
  EXPECT_THROW(mesh.mesher_2D_FV_nomnap(*open_areas(mesh, {})), ArgumentError);
  EXPECT_TRUE(mesh.all_nodes.empty());

  CutMesh other;
  set_mask(other, six_by_five, 1.0, 1.0);
  other.cutcell_in_use = true;
  QUOR_REAL_2D small;
  small.init_real_2d(test::grid_header({.nbx = 5, .nby = 5, .dx = 1.0, .dy = 1.0}));
  EXPECT_THROW(other.mesher_2D_FV_nomnap(small), ArgumentError);
  other.areas = nullptr;  // the reader gives nothing
  EXPECT_THROW(other.mesher_2D_FV(), ArgumentError);
}

// The mask file of a 3 x 2 grid, byte for byte as gfortran writes it: the
// negative code does not fit one digit.
TEST(CutCellMesher, MaskFileOfThreeByTwo) {
  CutMesh mesh;
  set_mask(mesh, {"0-1", "120"}, 2.5, 2.0);
  mesh.origin.init_vertex(10.0, 20.0);
  mesh.assemble = false;  // every cell lies on the frame
  test::TempDir dir;
  mesh.simulation_stem = " " + (dir / "sim") + "  ";
  mesh.mesher_2D_FV();
  EXPECT_EQ(test::read_file(dir / "sim.mnap"),
            "           1\n"
            "   2.5000000000000000        2.0000000000000000     \n"
            "   10.000000000000000        17.500000000000000     \n"
            "   20.000000000000000        24.000000000000000     \n"
            "           3           2\n"
            "0\t*\t1\t\n"
            "1\t2\t0\t\n"
            "           0\n");
  // The negative cell is a node, marked.
  const NODE_2D_FV& negative =
      *mesh.all_nodes[static_cast<std::size_t>(mesh.node_at_ij_2d_fv(2, 2) - 1)];
  EXPECT_TRUE(negative.mask_negative);
  EXPECT_FALSE(mesh.all_nodes[0]->mask_negative);
}

TEST(CutCellMesher, MaskFileThatCannotBeWrittenIsAnIoError) {
  CutMesh mesh;
  set_mask(mesh, {"11", "11"}, 1.0, 1.0);
  mesh.assemble = false;
  mesh.simulation_stem = "/nonexistent-directory/sim";
  try {
    mesh.mesher_2D_FV();
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent-directory/sim.mnap"), std::string::npos);
  }
}

// The whole mesher with cut cells: the border steps on an obstacle grid,
// the boundary borders' factor, the step of kinds 6 and 20, and a mask file
// that the mask reader takes back.
TEST(CutCellMesher, CutCellRunWritesAMaskFileTheReaderTakesBack) {
  CutMesh mesh;
  set_mask(mesh, {"........", ".######.", ".##3###.", ".######.", ".######.", "........"}, 1.0,
           1.0);
  mesh.origin.init_vertex(10.0, 20.0);
  mesh.cutcell_in_use = true;
  mesh.minimum_porosity = 0.1;
  mesh.cutcell_border_method = 1;
  mesh.impervious_treatment = 0.5;
  mesh.model_kind = 6;
  // One obstacle: cells (3, 3) to (4, 4) partly covered, in grid cells of 0.1
  // (the grid in the mesh's frame: origin 10, 20).
  const Box box{12.3, 13.6, 22.4, 23.7};
  auto grid = std::make_unique<QUOR_REAL_2D>();
  grid->init_real_2d(test::grid_header(
      {.nbx = 80, .nby = 60, .dx = 0.1, .dy = 0.1, .origx = 10.0, .origy = 20.0}));
  grid->init_mask_array();
  for (std::int32_t j = 1; j <= 60; ++j) {
    for (std::int32_t i = 1; i <= 80; ++i) {
      const double x = 10.0 + (i - 0.5) * 0.1, y = 20.0 + (j - 0.5) * 0.1;
      const bool blocked = x > box.x0 && x < box.x1 && y > box.y0 && y < box.y1;
      grid->mask->at(i, j) = blocked ? mask_clear : mask_selected;
    }
  }
  mesh.obstacles = grid.get();
  // Open areas of the covered cells: (3, 3) 1 - 0.7 x 0.6, (4, 3) 1 - 0.6 x 0.6,
  // (3, 4) 1 - 0.7 x 0.7, (4, 4) 1 - 0.6 x 0.7.
  mesh.areas =
      open_areas(mesh, {{{3, 3}, 0.58F}, {{4, 3}, 0.64F}, {{3, 4}, 0.51F}, {{4, 4}, 0.58F}});
  test::TempDir dir;
  const std::string stem = dir / "sim";
  mesh.simulation_stem = stem;
  mesh.mesher_2D_FV();

  EXPECT_EQ(mesh.nb_cut_cells, 4);
  EXPECT_EQ(mesh.nb_inner_cut_cells, 4);
  EXPECT_EQ(mesh.completed, 1);
  // The four borders the box crosses, shortened.
  EXPECT_EQ(mesh.nb_cut_borders, 4);
  EXPECT_EQ(mesh.multiple_borders.count, 4);
  double full = 0.0;
  const BORDER_FV_2D* b = mesh.get_cutcell_border_2d_fv(4, 3, 1, full);
  ASSERT_NE(b, nullptr);
  EXPECT_NEAR(*b->open_length(), 0.4, 1e-6);
  // Boundary borders: half their length, each its own value.
  for (std::int32_t k = mesh.nb_inner_borders + 1; k <= mesh.border_count; ++k) {
    const BORDER_FV_2D& border = *mesh.borders[static_cast<std::size_t>(k - 1)];
    EXPECT_EQ(*border.open_length(), 0.5);
    EXPECT_NE(border.open_length(), &mesh.dx);
    EXPECT_NE(border.open_length(), &mesh.dy);
  }
  EXPECT_EQ(mesh.dx, 1.0);

  // Read back with the mask reader, beside its translation and parameter files.
  test::write_file(stem + ".trl", "translation\n0.0\n0.0\n");
  test::write_file(stem + ".par", "1\n0\n0\n0\n0\n0\n0\n1.0\n1.0\n8\n6\n10.0\n20.0\n");
  QUOR_INTEGER_MNAP_2D back;
  back.read_file_array(stem);
  ASSERT_EQ(back.nb_blocks, 1);
  const QUOR_INTEGER_2D& block = *back.block(1);
  ASSERT_EQ(block.nbx, 8);
  ASSERT_EQ(block.nby, 6);
  EXPECT_EQ(block.dx, 1.0);
  EXPECT_EQ(block.origx, 0.0);
  EXPECT_EQ(block.origy, 0.0);
  for (std::int32_t j = 1; j <= 6; ++j) {
    for (std::int32_t i = 1; i <= 8; ++i) {
      EXPECT_EQ(block.value(i, j), mesh.active_view_2d(i, j)) << i << " " << j;
    }
  }
  EXPECT_EQ(back.block_contours.front()->nb_vertices(), 0);
}

TEST(CutCellMesher, StepOfModelKindsSixAndTwentyOnlyWithCutCells) {
  for (const auto& [kind, cut, calls] : {std::tuple{6, true, 1}, std::tuple{20, true, 1},
                                         std::tuple{5, true, 0}, std::tuple{6, false, 0}}) {
    CutMesh mesh;
    set_mask(mesh, six_by_five, 1.0, 1.0);
    mesh.cutcell_in_use = cut;
    mesh.model_kind = kind;
    mesh.areas = open_areas(mesh, {});
    test::TempDir dir;
    mesh.simulation_stem = dir / "sim";
    mesh.mesher_2D_FV();
    EXPECT_EQ(mesh.completed, calls) << kind;
  }
}

// ---- Roof areas ---------------------------------------------------------------------------

// A polyline through the points, closed or not.
std::shared_ptr<VECTOR> mesher_polyline(const std::vector<std::pair<double, double>>& points,
                                        bool closed = true, bool used = true) {
  auto v = std::make_shared<VECTOR>();
  for (const auto& [x, y] : points) v->add_vertex_xyz_vector(x, y);
  if (closed) v->close_vector();
  v->used = used;
  return v;
}

// A vector file of one zone per entry, its polylines in order.
void write_buildings(const std::string& path,
                     const std::vector<std::vector<std::shared_ptr<VECTOR>>>& zones,
                     double tx = 0.0, double ty = 0.0) {
  ZONES set;
  for (const auto& polylines : zones) {
    auto zone = std::make_shared<ZONE>();
    for (const auto& v : polylines) zone->vectors.add_to_list_of_vector(v);
    set.zones.add_to_list_of_zone(zone);
  }
  set.write_zones(path, tx, ty);
}

// A square of side 10 from (x, y), counter-clockwise.
std::shared_ptr<VECTOR> square(double x, double y, bool closed = true, bool used = true) {
  return mesher_polyline({{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}}, closed, used);
}

// 6 x 6 cells of size d, the frame inactive, numbered without cut cells.
struct RoofFixture {
  CutMesh mesh;
  test::TempDir dir;
  RecordingConsole out;
  ScopedConsole scope{out};

  explicit RoofFixture(double d) {
    set_mask(mesh, {"......", ".####.", ".####.", ".####.", ".####.", "......"}, d, d);
    mesh.input_directory = dir.path();
    mesh.mesher_2D_FV_nomnap(*open_areas(mesh, {}));
  }
  double roof(std::int32_t i, std::int32_t j) {
    return mesh.all_nodes[static_cast<std::size_t>(mesh.node_at_ij_2d_fv(i, j) - 1)]->roof_area();
  }
  double total() {
    double sum = 0.0;
    for (const auto& n : mesh.all_nodes) sum += n->roof_area();
    return sum;
  }
};

TEST(RoofAreas2DFV, BuildingSharedOutToTheNodesUnderItsVertices) {
  // Vertices in four cells of 10: 100 / 40 x (10 + 10) / 2 each. A zone's
  // first polyline is no building, nor is a zone of one polyline.
  RoofFixture f(10.0);
  write_buildings(f.dir / "cutcell.vec", {{square(0, 0), square(15, 15)}, {square(21, 21)}}, 1000,
                  1000);
  f.mesh.translation.init_vertex(1000.0, 1000.0);
  f.mesh.distribute_gutter_infiltration_2D_FV();
  EXPECT_EQ(f.roof(2, 2), 25.0);
  EXPECT_EQ(f.roof(3, 2), 25.0);
  EXPECT_EQ(f.roof(3, 3), 25.0);
  EXPECT_EQ(f.roof(2, 3), 25.0);
  EXPECT_EQ(f.total(), 100.0);
  EXPECT_EQ(f.out.transcript(), "");
  // A second run adds the shares again.
  f.mesh.distribute_gutter_infiltration_2D_FV();
  EXPECT_EQ(f.roof(2, 2), 50.0);
}

TEST(RoofAreas2DFV, BuildingWithinOneCellGivesItTheWholeArea) {
  RoofFixture f(20.0);
  // A clockwise outline: the area counts without sign.
  write_buildings(f.dir / "cutcell.vec",
                  {{square(0, 0), mesher_polyline({{22, 22}, {22, 32}, {32, 32}, {32, 22}})}});
  f.mesh.distribute_gutter_infiltration_2D_FV();
  EXPECT_EQ(f.roof(2, 2), 100.0);
  EXPECT_EQ(f.total(), 100.0);
}

TEST(RoofAreas2DFV, ToldAndPassedOver) {
  const double h = std::sqrt(50.0);
  struct Case {
    const char* what;
    std::vector<std::vector<std::shared_ptr<VECTOR>>> zones;  // none: no file
    const char* message;
    double total;
  };
  const Case cases[] = {
      {"no file", {}, "Absence de cutcell.vec\n", 0.0},
      {"open building",
       {{square(0, 0), square(15, 15, false)}},
       "vecteur de batiment non ferme dans distribute_gutter_infiltration_2D_FV\n",
       0.0},
      {"unused building", {{square(0, 0), square(15, 15, true, false)}}, "", 0.0},
      // A square of side 10 on its corner, its left vertex in the inactive
      // frame: that share is lost.
      {"vertex outside",
       {{square(0, 0),
         mesher_polyline({{15, 12}, {15 + h, 12 + h}, {15, 12 + 2 * h}, {15 - h, 12 + h}})}},
       "un noeud de sortie de goutière est hord domaine\n",
       75.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RoofFixture f(10.0);
    if (!c.zones.empty()) write_buildings(f.dir / "cutcell.vec", c.zones);
    f.mesh.distribute_gutter_infiltration_2D_FV();
    EXPECT_EQ(f.out.transcript(), c.message);
    // Each message waits for Enter, and no input answers at once.
    EXPECT_EQ(f.out.answer_requests(), std::string(c.message).empty() ? 0u : 1u);
    EXPECT_NEAR(f.total(), c.total, 1e-4);
  }
}

TEST(RoofAreas2DFV, SmallCutCellPassesItsRoofToItsMergeNeighbours) {
  struct Case {
    std::array<bool, 4> merge;
    std::map<std::pair<int, int>, double> gains;
  };
  const Case cases[] = {
      {{false, true, false, true}, {{{4, 3}, 6.0}, {{3, 4}, 6.0}}},
      {{true, false, true, false}, {{{2, 3}, 6.0}, {{3, 2}, 6.0}}},
      {{true, true, true, true}, {{{2, 3}, 3.0}, {{4, 3}, 3.0}, {{3, 2}, 3.0}, {{3, 4}, 3.0}}},
      {{false, false, false, false}, {}},
  };
  for (const Case& c : cases) {
    RoofFixture f(1.0);
    f.mesh.merge = c.merge;
    NODE_2D_FV& small =
        *f.mesh.all_nodes[static_cast<std::size_t>(f.mesh.node_at_ij_2d_fv(3, 3) - 1)];
    small.set_roof_area(12.0);
    f.mesh.small_cut_cell_nodes.add_node_to_list_2d_fv(&small);
    f.mesh.share_roof_area_small_cut_cells_2d_fv();
    EXPECT_EQ(f.roof(3, 3), 12.0);
    EXPECT_EQ(f.total(), 12.0 * (c.gains.empty() ? 1 : 2));
    for (const auto& [cell, gain] : c.gains) EXPECT_EQ(f.roof(cell.first, cell.second), gain);
  }
  // A small cell without roof area asks for no neighbour.
  RoofFixture f(1.0);
  f.mesh.merge = {true, true, true, true};
  NODE_2D_FV& dry_roof = *f.mesh.all_nodes[0];
  f.mesh.small_cut_cell_nodes.add_node_to_list_2d_fv(&dry_roof);
  f.mesh.share_roof_area_small_cut_cells_2d_fv();
  EXPECT_EQ(f.total(), 0.0);
}

// ---- Infiltration cells -------------------------------------------------------------------

TEST(InfiltrationCells2DFV, FactorsPerCellInTheArrayFiles) {
  CutMesh mesh;
  set_mask(mesh, {"##.", "##."}, 10.0, 5.0);  // cell area 50
  mesh.origin.init_vertex(1.0, 2.0);
  mesh.translation.init_vertex(1000.0, 2000.0);
  mesh.mesher_2D_FV_nomnap(*open_areas(mesh, {}));
  test::TempDir dir;
  mesh.simulation_stem = dir / "sim";
  const auto node = [&](int i, int j) -> NODE_2D_FV& {
    return *mesh.all_nodes[static_cast<std::size_t>(mesh.node_at_ij_2d_fv(i, j) - 1)];
  };
  node(1, 1).open_area = 50.0;
  node(1, 1).set_roof_area(25.0);  // 1.5
  node(2, 1).open_area = 20.0;     // 1
  node(1, 2).open_area = 50.0;
  node(1, 2).set_roof_area(25.0);
  node(1, 2).active = false;       // 0
  node(2, 2).set_roof_area(10.0);  // open area 0: the whole cell, 1.2
  mesh.write_infiltration_cells_infc();

  const std::string data = dir / "sim.infc";
  EXPECT_EQ(test::read_file(data).size(), 24u);
  const ProgramResult r = test::run_tool(
      {test::python, "-c",
       "import sys, numpy\nprint(' '.join(repr(float(v)) for v in numpy.fromfile(sys.argv[1], "
       "dtype='<f4')))\n",
       data},
      "python3-numpy");
  EXPECT_EQ(r.output, "1.5 1.0 0.0 0.0 1.2000000476837158 0.0\n");
  const std::string header = test::read_file(data + ".txt");
  std::size_t at = 0;
  for (const char* key : {"NbX :", "NbY :", "OrigX :", "OrigY :", "dX :", "dY :",
                          "TypeEnregistrement :", "TranslX :", "TranslY :"}) {
    const std::size_t found = header.find(key, at);
    ASSERT_NE(found, std::string::npos) << key;
    at = found;
  }
  QUOR_REAL_2D back;
  back.read_file_array(data);
  EXPECT_EQ(back.nbx, 3);
  EXPECT_EQ(back.nby, 2);
  EXPECT_EQ(back.origx, 1.0);
  EXPECT_EQ(back.origy, 2.0);
  EXPECT_EQ(back.translx, 1000.0);
  EXPECT_EQ(back.dy, 5.0);
  EXPECT_EQ(back.type_code, 1);
}

// 1000 nodes of 4 m2 (V = 4000), open areas summing to 3500 m2.
struct BalanceFixture {
  CutMesh mesh;
  test::TempDir dir;

  BalanceFixture() {
    set_mask(mesh, std::vector<std::string>(25, std::string(40, '#')), 2.0, 2.0);
    mesh.mesher_2D_FV_nomnap(*open_areas(mesh, {}));
    mesh.simulation_stem = dir / "sim";
    mesh.input_directory = dir.path();
    for (const auto& n : mesh.all_nodes) n->open_area = 3.5;
    mesh.write_infiltration_cells_infc();
    write_buildings(dir / "cutcell.vec", {{square(0, 0)}});
  }
  std::string check(double roof_each) {
    for (const auto& n : mesh.all_nodes) n->set_roof_area(roof_each);
    RecordingConsole out;
    ScopedConsole scope(out);
    mesh.check_infiltration_cells_infc();
    return out.transcript();
  }
};

TEST(InfiltrationCells2DFV, SurfaceBalanceMessageBeyondOneThousandth) {
  BalanceFixture f;
  EXPECT_EQ(f.check(0.499), "");  // 3999 of 4000
  EXPECT_EQ(f.check(0.4), "erreur en termes de conservation de surface superieur à 0.1%\n");
  // Inactive nodes count too.
  for (const auto& n : f.mesh.all_nodes) n->active = false;
  EXPECT_EQ(f.check(0.499), "");
}

TEST(InfiltrationCells2DFV, MeshWithoutNodesWritesNoMessage) {
  BalanceFixture f;
  f.mesh.all_nodes.clear();
  f.mesh.active_cell_count = 0;
  EXPECT_EQ(f.check(0.0), "");
}

// What the check reads: the infiltration cells file and the contour file.
TEST(InfiltrationCells2DFV, MalformedInputsAreRefusedNamingTheFile) {
  struct Case {
    const char* what;
    const char* file;     // relative to the folder
    const char* content;  // nullptr: removed
    bool content_error;   // FileContentError rather than IoError
    const char* named;    // in the message
  };
  const Case cases[] = {
      {"no data file", "sim.infc", nullptr, false, "sim.infc"},
      {"no header", "sim.infc.txt", nullptr, false, "sim.infc"},
      {"header of text", "sim.infc.txt", "NbX : many\n", true, "sim.infc"},
      {"header cut short", "sim.infc.txt", "NbX :    40\nNbY :    25\n", true, "sim.infc"},
      {"no contour file", "cutcell.vec", nullptr, false, "cutcell.vec"},
      {"contour file of text", "cutcell.vec", "0 0\nx\n", true, "cutcell.vec"},
      {"contour file cut short", "cutcell.vec", "0 0\n1\nzone\n", true, "cutcell.vec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BalanceFixture f;
    const std::string path = f.dir / c.file;
    if (c.content == nullptr) {
      std::filesystem::remove(path);
    } else {
      test::write_file(path, c.content);
    }
    {
      // The target's input: the header's and the data's lengths (two bytes
      // each, little endian), the header, the data, then the contour.
      const auto bytes_of = [&](const char* name) {
        const std::string file = f.dir / name;
        return std::filesystem::exists(file) ? test::read_file(file) : std::string();
      };
      const std::string header = bytes_of("sim.infc.txt"), data = bytes_of("sim.infc");
      ASSERT_LT(header.size(), 65536u);
      ASSERT_LT(data.size(), 65536u);
      std::string seed(4, '\0');
      seed[0] = static_cast<char>(header.size() & 0xFF);
      seed[1] = static_cast<char>(header.size() >> 8);
      seed[2] = static_cast<char>(data.size() & 0xFF);
      seed[3] = static_cast<char>(data.size() >> 8);
      test::expect_seed("mesh_infiltration_cells_fuzz", c.what,
                        seed + header + data + bytes_of("cutcell.vec"));
    }
    try {
      f.check(0.499);
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_TRUE(c.content_error) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    } catch (const IoError& e) {
      EXPECT_FALSE(c.content_error) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    } catch (const Error& e) {
      ADD_FAILURE() << "another error: " << e.what();
    }
  }
}

// ---- Node locking ---------------------------------------------------------------------------

struct LockFixture {
  CutMesh mesh;
  test::TempDir dir;
  RecordingConsole out;
  ScopedConsole scope{out};

  LockFixture() {
    set_mask(mesh, {"......", ".####.", ".####.", "......"}, 1.0, 1.0);
    mesh.mesher_2D_FV_nomnap(*open_areas(mesh, {}));
  }
  std::unique_ptr<QUOR_REAL_2D> values(std::int32_t nx, std::int32_t ny,
                                       const std::map<std::pair<int, int>, float>& set) {
    auto a = std::make_unique<QUOR_REAL_2D>();
    a->init_real_2d(test::grid_header({.nbx = nx, .nby = ny, .dx = 1.0, .dy = 1.0}));
    for (const auto& [cell, v] : set) a->value(cell.first, cell.second) = v;
    return a;
  }
  std::set<std::pair<int, int>> locked() const {
    std::set<std::pair<int, int>> cells;
    for (const auto& n : mesh.all_nodes) {
      if (n->locked) cells.insert({n->index_i, n->index_j});
    }
    return cells;
  }
  static std::string counts(int n, int w) {
    return ftn::list_record("Total number of locked nodes :", n) + "\n" +
           ftn::list_record("whose ", w, " of wet nodes") + "\n";
  }
};

TEST(NodeLocking2DFV, CountLinesAsListDirectedOutput) {
  // As gfortran writes them, but for the blank it adds between a number
  // and a following text, which the library's list-directed records leave out.
  EXPECT_EQ(LockFixture::counts(3, 2),
            " Total number of locked nodes :           3\n whose            2 of wet nodes\n");
}

TEST(NodeLocking2DFV, PositiveCellsLockedAndTheWetOnesMarked) {
  LockFixture f;
  const std::int32_t dry = f.mesh.node_at_ij_2d_fv(3, 2);
  f.mesh.dry_nodes = {dry};
  // Exactly 0 marks nothing, however small a positive value marks; the
  // frame cell has no node.
  const auto a = f.values(
      6, 4, {{{2, 2}, 1e-30F}, {{3, 2}, 5.0F}, {{4, 2}, 0.0F}, {{2, 3}, -1.0F}, {{1, 1}, 3.0F}});
  f.mesh.lock_nodes_from_arrays({}, {}, {}, nullptr, a.get());
  EXPECT_EQ(f.locked(), (std::set<std::pair<int, int>>{{2, 2}, {3, 2}}));
  EXPECT_EQ(f.out.transcript(), LockFixture::counts(2, 1));
  // The dry node keeps its wet flag as it was.
  const auto& n22 = *f.mesh.all_nodes[static_cast<std::size_t>(f.mesh.node_at_ij_2d_fv(2, 2) - 1)];
  const auto& n32 = *f.mesh.all_nodes[static_cast<std::size_t>(dry - 1)];
  EXPECT_TRUE(n22.wet);
  EXPECT_FALSE(n32.wet);

  // A second call locks the union and counts afresh.
  f.out.clear();
  const auto b = f.values(6, 4, {{{5, 3}, 1.0F}});
  f.mesh.lock_nodes_from_arrays({}, {}, {}, nullptr, b.get());
  EXPECT_EQ(f.locked(), (std::set<std::pair<int, int>>{{2, 2}, {3, 2}, {5, 3}}));
  EXPECT_EQ(f.out.transcript(), LockFixture::counts(1, 1));

  f.mesh.unlock_nodes_2d_fv();
  EXPECT_TRUE(f.locked().empty());
}

TEST(NodeLocking2DFV, EachSourceAndItsPrecedence) {
  LockFixture f;
  // Mask file: (3, 3).
  QUOR_LOGICAL4_2D mask;
  mask.init_logical4_2d(test::grid_header({.nbx = 6, .nby = 4, .dx = 1.0, .dy = 1.0}));
  mask.set_logical(3, 3, true);
  mask.write_file_array(f.dir / "mask.bin");
  // Array file: (4, 2).
  f.values(6, 4, {{{4, 2}, 2.0F}})->write_file_array(f.dir / "values.bin");
  // Vector file: a polygon over the centre of (2, 2).
  write_buildings(f.dir / "locked.vec", {{mesher_polyline({{1.2, 1.2}, {1.8, 1.2}, {1.8, 1.8}})}},
                  100, 100);
  f.mesh.translation.init_vertex(100.0, 100.0);
  // Zones in memory: a polygon over the centre of (5, 3).
  ZONES zones;
  auto zone = std::make_shared<ZONE>();
  zone->vectors.add_to_list_of_vector(mesher_polyline({{4.2, 2.2}, {4.8, 2.2}, {4.8, 2.8}}));
  zones.zones.add_to_list_of_zone(zone);
  const auto array = f.values(6, 4, {{{5, 2}, 1.0F}});

  using Cells = std::set<std::pair<int, int>>;
  struct Case {
    const char* what;
    std::optional<std::string> vector_file, mask_file, array_file;
    bool with_zones, with_array;
    Cells expected;
  };
  const Case cases[] = {
      {"vector file first",
       " " + (f.dir / "locked.vec") + " ",
       f.dir / "mask.bin",
       f.dir / "values.bin",
       true,
       true,
       {{2, 2}}},
      {"mask file", {}, f.dir / "mask.bin", f.dir / "values.bin", true, true, {{3, 3}}},
      {"array file", {}, {}, f.dir / "values.bin", true, true, {{4, 2}}},
      {"zones", {}, {}, {}, true, true, {{5, 3}}},
      {"array", {}, {}, {}, false, true, {{5, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.mesh.unlock_nodes_2d_fv();
    f.out.clear();
    f.mesh.lock_nodes_from_arrays(c.vector_file, c.mask_file, c.array_file,
                                  c.with_zones ? &zones : nullptr,
                                  c.with_array ? array.get() : nullptr);
    EXPECT_EQ(f.locked(), c.expected);
    EXPECT_EQ(f.out.transcript(), LockFixture::counts(1, 1));
  }
  // No source: nothing, not even the counts.
  f.out.clear();
  f.mesh.lock_nodes_from_arrays();
  EXPECT_EQ(f.out.transcript(), "");
}

TEST(NodeLocking2DFV, SizeMismatchLocksNothing) {
  LockFixture f;
  QUOR_LOGICAL4_2D tall;
  tall.init_logical4_2d(test::grid_header({.nbx = 6, .nby = 5, .dx = 1.0, .dy = 1.0}));
  tall.set_logical(2, 2, true);
  tall.write_file_array(f.dir / "tall.bin");
  const auto wide = f.values(7, 4, {{{2, 2}, 1.0F}});
  wide->write_file_array(f.dir / "wide.bin");
  const std::string message = " Bad array dimensions... abort locking operation ! Try again...\n";
  f.mesh.lock_nodes_from_arrays({}, f.dir / "tall.bin");
  EXPECT_EQ(f.out.transcript(), message);
  f.out.clear();
  f.mesh.lock_nodes_from_arrays({}, {}, f.dir / "wide.bin");
  EXPECT_EQ(f.out.transcript(), message);
  f.out.clear();
  f.mesh.lock_nodes_from_arrays({}, {}, {}, nullptr, wide.get());
  EXPECT_EQ(f.out.transcript(), message);
  EXPECT_TRUE(f.locked().empty());
}

// ---- Cut borders from a zone set in the mesher --------------------------------------------

// One building over cells (3, 3) to (6, 5) of 8 x 8 cells of 1 (the frame
// inactive): three vertical and two horizontal lines cross it, each with a
// border covered whole between two partly covered ones.
constexpr Box kBuilding{2.3, 5.6, 2.4, 4.7};

// The building clockwise, as the length passes take an obstacle.
std::shared_ptr<VECTOR> building_outline(const Box& b) {
  return mesher_polyline({{b.x0, b.y0}, {b.x0, b.y1}, {b.x1, b.y1}, {b.x1, b.y0}});
}

double overlap(double a0, double a1, double b0, double b1) {
  return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

// The mesher with cut cells on the building: the open areas from the box,
// the border steps on an obstacle grid drawing it or on a zone set.
struct RouteMesh {
  CutMesh mesh;
  test::TempDir dir;
  std::unique_ptr<QUOR_REAL_2D> grid;
  ZONES set;

  RouteMesh(double minimum_conveyance,
            const std::vector<std::vector<std::shared_ptr<VECTOR>>>& zones = {}) {
    set_mask(mesh,
             {"........", ".######.", ".######.", ".######.", ".######.", ".######.", ".######.",
              "........"},
             1.0, 1.0);
    mesh.cutcell_in_use = true;
    mesh.minimum_porosity = 0.1;
    mesh.minimum_conveyance_porosity = minimum_conveyance;
    mesh.cutcell_border_method = 1;
    std::map<std::pair<int, int>, float> areas;
    for (int j = 1; j <= 8; ++j) {
      for (int i = 1; i <= 8; ++i) {
        const double covered = overlap(i - 1, i, kBuilding.x0, kBuilding.x1) *
                               overlap(j - 1, j, kBuilding.y0, kBuilding.y1);
        if (covered > 0.0) areas[{i, j}] = static_cast<float>(1.0 - covered);
      }
    }
    mesh.areas = open_areas(mesh, areas);
    if (zones.empty()) {
      grid = obstacle_grid(80, 80, 0.1, {kBuilding});
      mesh.obstacles = grid.get();
    } else {
      for (const auto& polylines : zones) {
        auto zone = std::make_shared<ZONE>();
        for (const auto& v : polylines) zone->vectors.add_to_list_of_vector(v);
        set.zones.add_to_list_of_zone(zone);
      }
      mesh.zones = &set;
    }
    mesh.simulation_stem = dir / "sim";
    mesh.mesher_2D_FV();
  }

  // A border as the computation sees it (the member of a multiple border):
  // closed, or its open length.
  std::pair<bool, double> state(std::int32_t i, std::int32_t j, std::int32_t side) {
    NODE_2D_FV& node = *mesh.all_nodes[static_cast<std::size_t>(mesh.node_at_ij_2d_fv(i, j) - 1)];
    BORDER_FV_2D* b = node.side_border(side);
    if (MULTIPLE_BORDER_2D_FV* multiple = as_multiple_border(b)) b = multiple->member_borders(1);
    const bool closed = b->kind == 14 || b->kind == 15;
    return {closed, closed ? 0.0 : *b->open_length()};
  }
};

// Every inner border of RouteMesh, as (i, j, side) of the node right of or
// above it, with the length of it the building covers.
struct InnerBorder {
  std::int32_t i, j, side;
  double covered;
};
std::vector<InnerBorder> inner_borders() {
  std::vector<InnerBorder> all;
  for (std::int32_t i = 2; i <= 7; ++i) {
    for (std::int32_t j = 2; j <= 7; ++j) {
      const double x = i - 1.0, y = j - 1.0;
      if (i >= 3) {
        const bool on = kBuilding.x0 < x && x < kBuilding.x1;
        all.push_back({i, j, kSideLeft, on ? overlap(y, y + 1, kBuilding.y0, kBuilding.y1) : 0.0});
      }
      if (j >= 3) {
        const bool on = kBuilding.y0 < y && y < kBuilding.y1;
        all.push_back({i, j, kSideLower, on ? overlap(x, x + 1, kBuilding.x0, kBuilding.x1) : 0.0});
      }
    }
  }
  return all;
}

// The building as the second polyline of its zone (the first, a loop inside
// a frame cell, meets no grid line) against the obstacle grid drawing it:
// partly covered borders get the same open length (closed alike when it
// falls below the minimum conveyance porosity), untouched ones keep theirs;
// borders covered whole are closed by the contours but, holding no free
// cell, are never measured on the grid.
TEST(CutCellMesherZoneSet, BuildingOutlineAgreesWithTheObstacleGrid) {
  for (const double minimum : {0.0, 0.35}) {
    SCOPED_TRACE(minimum);
    RouteMesh on_grid(minimum);
    const auto site = mesher_polyline({{0.2, 0.2}, {0.2, 0.8}, {0.8, 0.8}, {0.8, 0.2}});
    RouteMesh on_zones(minimum, {{site, building_outline(kBuilding)}});
    int partly = 0, whole = 0;
    for (const InnerBorder& b : inner_borders()) {
      SCOPED_TRACE(testing::Message() << b.i << " " << b.j << " side " << b.side);
      const auto [grid_closed, grid_open] = on_grid.state(b.i, b.j, b.side);
      const auto [zone_closed, zone_open] = on_zones.state(b.i, b.j, b.side);
      if (b.covered == 0.0) {
        EXPECT_FALSE(grid_closed);
        EXPECT_FALSE(zone_closed);
        EXPECT_EQ(grid_open, 1.0);
        EXPECT_EQ(zone_open, 1.0);
      } else if (b.covered < 1.0 - 1e-9) {
        ++partly;
        const bool closes = 1.0 - b.covered < minimum;
        EXPECT_EQ(grid_closed, closes);
        EXPECT_EQ(zone_closed, closes);
        if (!closes) {
          EXPECT_NEAR(grid_open, 1.0 - b.covered, 1e-6);
          EXPECT_NEAR(zone_open, 1.0 - b.covered, 1e-6);
        }
      } else {
        ++whole;
        EXPECT_FALSE(grid_closed);
        EXPECT_EQ(grid_open, 1.0);
        EXPECT_TRUE(zone_closed);
      }
    }
    EXPECT_EQ(partly, 10);
    EXPECT_EQ(whole, 7);
    // The zone-set count: the multiple borders made.
    EXPECT_EQ(on_zones.mesh.nb_cut_borders, on_zones.mesh.multiple_borders.count);
    if (minimum == 0.0) {
      EXPECT_EQ(on_grid.mesh.nb_cut_borders, partly);
      EXPECT_EQ(on_zones.mesh.nb_cut_borders, partly);
      // Counting along the contours records the grid's codes.
      const auto grid_codes = on_grid.mesh.cut_cell_indices.values();
      on_zones.mesh.evaluate_nbr_cutcell_borders_from_zones(on_zones.set);
      const auto zone_codes = on_zones.mesh.cut_cell_indices.values();
      EXPECT_EQ(std::multiset<std::int32_t>(zone_codes.begin(), zone_codes.end()),
                std::multiset<std::int32_t>(grid_codes.begin(), grid_codes.end()));
    }
  }
}

// A zone's first polyline outlines the zone, not a building: the borders
// it covers whole stay open, only those at the ends of its pieces shorten.
TEST(CutCellMesherZoneSet, ZoneWhoseFirstPolylineIsNoBuildingKeepsItsInnerBordersOpen) {
  RouteMesh on_zones(0.0, {{building_outline(kBuilding)}});
  for (const InnerBorder& b : inner_borders()) {
    SCOPED_TRACE(testing::Message() << b.i << " " << b.j << " side " << b.side);
    const auto [closed, open] = on_zones.state(b.i, b.j, b.side);
    EXPECT_FALSE(closed);
    const bool partly = b.covered > 0.0 && b.covered < 1.0 - 1e-9;
    EXPECT_NEAR(open, partly ? 1.0 - b.covered : 1.0, 1e-6);
  }
  EXPECT_EQ(on_zones.mesh.nb_cut_borders, 10);
}

}  // namespace
}  // namespace vorozo
