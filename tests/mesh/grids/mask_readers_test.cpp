// A finite-difference grid set up for a simulation: active cells from a
// ".nap" mask (one block or several) or from the contour of "cutcell.vec",
// the latter checked against shapely's cell overlaps on random polygons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/text_file.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

struct Geometry {
  std::int32_t nx, ny;
  double dx, dy, ox, oy, tx, ty;
};

HEADER_QUOR_GENERIC header_of(const Geometry& g) {
  HEADER_QUOR_GENERIC h;
  h.nbx = g.nx;
  h.nby = g.ny;
  h.dx = g.dx;
  h.dy = g.dy;
  h.origx = g.ox;
  h.origy = g.oy;
  h.translx = g.tx;
  h.transly = g.ty;
  return h;
}

void write_nap(const std::string& path, const Geometry& g,
               const std::function<float(std::int32_t, std::int32_t)>& value) {
  QUOR_REAL_2D a;
  a.init_real_2d(header_of(g));
  for (std::int32_t j = 1; j <= g.ny; ++j) {
    for (std::int32_t i = 1; i <= g.nx; ++i) a.value(i, j) = value(i, j);
  }
  a.write_file_array(path);
}

// A multi-block mask of two blocks of ones (block origins from the
// array's), changed by `edit` before it is written.
void write_two_block_nap(
    const std::string& path, const Geometry& g, const Geometry& first, const Geometry& second,
    const std::function<void(QUOR_REAL_MB_2D&)>& edit = [](QUOR_REAL_MB_2D&) {}) {
  HEADER_QUOR_ARRAY h;
  static_cast<HEADER_QUOR_GENERIC&>(h) = header_of(g);
  h.nbblocks = 2;
  h.block_headers = {header_of(first), header_of(second)};
  QUOR_REAL_MB_2D mask;
  mask.init_array(h);
  for (std::int32_t b = 1; b <= 2; ++b) {
    for (float& v : mask.block(b)->values.span()) v = 1.0F;
  }
  edit(mask);
  mask.write_file_array(path);
}

// The file's vertices are world coordinates; `file_tx`, `file_ty` is the
// translation its first line states.
void write_contour(const std::string& path, const std::vector<std::array<double, 2>>& world,
                   double file_tx, double file_ty) {
  ZONES zones;
  auto zone = std::make_shared<ZONE>();
  auto ring = std::make_shared<VECTOR>();
  for (const auto& p : world) {
    ring->add_vertex_vector(std::make_shared<VERTEX>(p[0] - file_tx, p[1] - file_ty));
  }
  ring->close_vector();
  zone->vectors.add(ring);
  zones.zones.add(zone);
  zones.write_zones(path, file_tx, file_ty);
}

// A grid set up from `stem`.nap in dir, with the given cut-cell node method.
std::unique_ptr<MESH_2D_FD> set_up(const test::TempDir& dir, std::int32_t node_method = 0,
                                   const std::string& stem = "sim") {
  auto grid = std::make_unique<MESH_2D_FD>();
  grid->set_simul_names(dir.path(), stem);
  grid->set_cutcell_methods_mesh_2d(std::nullopt, node_method);
  grid->init_simul();
  return grid;
}

// Every active cell has the node at its centre, with the cell's indices.
void expect_nodes_on_active_cells(const MESH_2D_FD& grid) {
  ASSERT_EQ(static_cast<std::int32_t>(grid.nodes.size()), grid.active_cell_count);
  for (std::int32_t i = 1; i <= grid.nx; ++i) {
    for (std::int32_t j = 1; j <= grid.ny; ++j) {
      const std::int32_t k = grid.node_at_ij(i, j);
      if (grid.active_mask(i, j) == 0) {
        EXPECT_EQ(k, 0) << "inactive cell " << i << "," << j;
        continue;
      }
      ASSERT_GE(k, 1) << "active cell " << i << "," << j;
      const NODE_2D_FD& p = *grid.node(k);
      EXPECT_EQ(p.index_i, i);
      EXPECT_EQ(p.index_j, j);
      EXPECT_DOUBLE_EQ(p.position.x, grid.origin.x + (i - 0.5) * grid.dx);
      EXPECT_DOUBLE_EQ(p.position.y, grid.origin.y + (j - 0.5) * grid.dy);
    }
  }
}

TEST(InitSimulFD, SingleBlockMaskGivesGeometryCellsAndNodes) {
  test::TempDir dir;
  const Geometry g{7, 5, 2.0, 3.0, 10.0, 20.0, 1000.0, 2000.0};
  // Values whose lowest integer byte decides: 0.4, 256 and 0 leave a cell
  // out; 2.5, -1 and 257 make it active.
  const std::vector<float> specials = {0.4F, 256.0F, 0.0F, 2.5F, -1.0F, 257.0F, 1.0F};
  const auto value = [&](std::int32_t i, std::int32_t j) {
    return specials[static_cast<std::size_t>((i * 3 + j) % 7)];
  };
  write_nap(dir / "sim.nap", g, value);
  // The stem's trailing blanks are not part of the name.
  auto grid = set_up(dir, 0, "sim   ");
  EXPECT_EQ(grid->nx, 7);
  EXPECT_EQ(grid->ny, 5);
  EXPECT_EQ(grid->dx, 2.0);
  EXPECT_EQ(grid->dy, 3.0);
  EXPECT_EQ(grid->origin.x, 10.0);
  EXPECT_EQ(grid->origin.y, 20.0);
  EXPECT_EQ(grid->translation.x, 1000.0);
  EXPECT_EQ(grid->translation.y, 2000.0);
  EXPECT_EQ(grid->model_dimension, 2);
  std::int32_t active = 0;
  for (std::int32_t i = 1; i <= 7; ++i) {
    for (std::int32_t j = 1; j <= 5; ++j) {
      EXPECT_EQ(grid->active_mask(i, j), mask_byte(value(i, j))) << i << "," << j;
      active += mask_byte(value(i, j)) != 0 ? 1 : 0;
    }
  }
  EXPECT_EQ(grid->active_cell_count, active);
  EXPECT_EQ(grid->node_count, active);
  expect_nodes_on_active_cells(*grid);
  EXPECT_TRUE(std::filesystem::exists(dir / "sim.log"));
}

// Blocks land at their origins; the cell-to-node table keeps the mask's
// blocks, and cells outside every block have no node.
TEST(InitSimulFD, MultiBlockMaskPlacesItsBlocks) {
  test::TempDir dir;
  write_two_block_nap(dir / "sim.nap", {8, 6, 1.0, 1.0, 5.0, 7.0, 0.0, 0.0},
                      {3, 2, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0}, {2, 4, 1.0, 1.0, 5.0, 2.0, 0.0, 0.0},
                      [](QUOR_REAL_MB_2D& mask) { mask.block(2)->value(1, 4) = 0.0F; });

  auto grid = set_up(dir);
  ASSERT_EQ(grid->nx, 8);
  ASSERT_EQ(grid->ny, 6);
  EXPECT_EQ(grid->node_numbers.nb_blocks, 2);
  const auto expected = [](std::int32_t i, std::int32_t j) {
    const bool first = i >= 2 && i <= 4 && j >= 1 && j <= 2;
    const bool second = i >= 6 && i <= 7 && j >= 3 && j <= 6 && !(i == 6 && j == 6);
    return first || second;
  };
  for (std::int32_t i = 1; i <= 8; ++i) {
    for (std::int32_t j = 1; j <= 6; ++j) {
      EXPECT_EQ(grid->active_mask(i, j) != 0, expected(i, j)) << i << "," << j;
    }
  }
  EXPECT_EQ(grid->active_cell_count, 6 + 7);
  expect_nodes_on_active_cells(*grid);
  // Linked within a block, not across the gap between them.
  const NODE_2D_FD& corner = *grid->node(grid->node_at_ij(4, 2));
  EXPECT_EQ(corner.neighbour(NODE_2D_FD::kWest), grid->node(grid->node_at_ij(3, 2)));
  EXPECT_EQ(corner.neighbour(NODE_2D_FD::kEast), nullptr);
}

// The contour of "cutcell.vec" replaces the mask's values exactly when the
// node method is neither 0 nor -1 and the file exists.
TEST(InitSimulFD, CutcellContourOrMaskValues) {
  const Geometry g{10, 6, 1.0, 1.0, 0.0, 0.0, 500.0, 600.0};
  // Mask: the left half. Contour: a rectangle over cells 7..9 x 2..4.
  const auto left = [](std::int32_t i, std::int32_t) { return i <= 5 ? 1.0F : 0.0F; };
  const std::vector<std::array<double, 2>> rectangle = {
      {506.2, 601.5}, {509.0, 601.5}, {509.0, 604.0}, {506.2, 604.0}};
  struct Case {
    std::int32_t method;
    bool file;
    bool contour;
  };
  for (const Case c : {Case{1, true, true}, Case{2, true, true}, Case{0, true, false},
                       Case{-1, true, false}, Case{1, false, false}}) {
    SCOPED_TRACE(testing::Message()
                 << "method " << c.method << (c.file ? " with" : " without") << " cutcell.vec");
    test::TempDir dir;
    write_nap(dir / "sim.nap", g, left);
    if (c.file) write_contour(dir / "cutcell.vec", rectangle, 500.0, 600.0);
    auto grid = set_up(dir, c.method);
    for (std::int32_t i = 1; i <= 10; ++i) {
      for (std::int32_t j = 1; j <= 6; ++j) {
        const bool in_rectangle = i >= 7 && i <= 9 && j >= 2 && j <= 4;
        EXPECT_EQ(grid->active_mask(i, j) != 0, c.contour ? in_rectangle : i <= 5) << i << "," << j;
      }
    }
    EXPECT_EQ(grid->cut_crossing_count, 0);
    expect_nodes_on_active_cells(*grid);
  }
}

// A contour handed over is used as it is, in the grid's frame.
TEST(InitSimulFD, GivenContourUsedAsItIs) {
  auto grid = std::make_unique<MESH_2D_FD>();
  grid->nx = 5;
  grid->ny = 4;
  grid->dx = grid->dy = 2.0;
  grid->origin.init_vertex(100.0, 0.0);
  grid->translation.init_vertex(1e6, 1e6);
  VECTOR triangle;
  triangle.add_vertex_vector(std::make_shared<VERTEX>(101.0, 1.0));
  triangle.add_vertex_vector(std::make_shared<VERTEX>(103.0, 1.0));
  triangle.add_vertex_vector(std::make_shared<VERTEX>(101.0, 3.0));
  triangle.close_vector();
  grid->read_cutcell_vectors_mesh_2d(&triangle);
  // Cells (1, 1), (2, 1) and (1, 2) share area with it; (2, 2) only
  // touches it at its corner.
  for (std::int32_t i = 1; i <= 5; ++i) {
    for (std::int32_t j = 1; j <= 4; ++j) {
      const bool in = (i == 1 && j == 1) || (i == 2 && j == 1) || (i == 1 && j == 2);
      EXPECT_EQ(grid->active_mask(i, j) != 0, in) << i << "," << j;
    }
  }
  EXPECT_EQ(grid->active_cell_count, 3);
  EXPECT_EQ(grid->node_count, 3);
}

// A type extending the grid reads its parameters once the model parameters
// are imposed and before the mask is read.
TEST(InitSimulFD, ParametersReadBetweenImposingAndTheMask) {
  class Extended final : public MESH_2D_FD {
   public:
    std::int8_t dimension_seen = -1;
    std::int32_t nx_seen = -1;
    void read_parameters_mesh_2d() override {
      dimension_seen = model_dimension;
      nx_seen = nx;
    }
  };
  test::TempDir dir;
  write_nap(dir / "sim.nap", {3, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0}, [](auto, auto) { return 1.0F; });
  Extended grid;
  grid.set_simul_names(dir.path(), "sim");
  grid.init_simul();
  EXPECT_EQ(grid.dimension_seen, 2);
  EXPECT_EQ(grid.nx_seen, 0);
  EXPECT_EQ(grid.nx, 3);
}

// Malformed inputs: the library's error, naming the file.
TEST(InitSimulFD, MalformedInputsAreRefused) {
  const std::string kRestOfHeader =
      "OrigX : 0\nOrigY : 0\ndX : 1\ndY : 1\nTypeEnregistrement : 1\nTranslX : 0\nTranslY : 0\n";
  const std::string two_zones_none_first =
      "0 0\n2\nempty\n0\nfull\n1\nring\n3\n0 0\n1 0\n0 1\n"
      "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
      "\"...\",5,0,0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n";
  struct Case {
    const char* what;
    const char* nap_header;  // null: a good mask; "": none; else a bad one
    const char* cutcell;     // null: no file
    const char* names;       // the file the message names
  };
  const Case cases[] = {
      {"no zone", nullptr, "0 0\n0\n", "cutcell.vec"},
      {"a first zone without polyline", nullptr, two_zones_none_first.c_str(), "cutcell.vec"},
      {"an empty cutcell.vec", nullptr, "", "cutcell.vec"},
      {"text where a count stands", nullptr, "0 0\nmany\n", "cutcell.vec"},
      {"a cutcell.vec ending in a polyline", nullptr, "0 0\n1\nz\n1\nv\n4\n0 0\n1 1\n",
       "cutcell.vec"},
      {"no mask file", "", nullptr, "sim.nap"},
      {"a mask block of finer cells than the grid", "blocks", nullptr, "sim.nap"},
      {"a mask with fewer values than cells", "short", nullptr, "sim.nap"},
      // A mask without cells reads no values, so no size check stops an
      // extent that a loop index cannot pass.
      {"a mask of 2147483647 x 0 cells", "NbX : 2147483647\nNbY : 0\n", nullptr, "sim.nap"},
      {"a mask of 0 x 2147483647 cells", "NbX : 0\nNbY : 2147483647\n", nullptr, "sim.nap"},
      {"a mask of 0 x 0 cells", "NbX : 0\nNbY : 0\n", nullptr, "sim.nap"},
      {"a mask of -3 x 4 cells", "NbX : -3\nNbY : 4\n", nullptr, "sim.nap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string nap = c.nap_header == nullptr ? "" : c.nap_header;
    if (c.nap_header == nullptr || nap == "short") {
      write_nap(dir / "sim.nap", {4, 3, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0},
                [](auto, auto) { return 1.0F; });
      if (nap == "short") std::filesystem::resize_file(dir / "sim.nap", 11 * 4);
    } else if (nap == "blocks") {
      write_two_block_nap(dir / "sim.nap", {4, 4, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0},
                          {2, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0},
                          {2, 2, 0.5, 0.5, 2.0, 2.0, 0.0, 0.0});
    } else if (!nap.empty()) {
      test::write_file(dir / "sim.nap.txt", nap + kRestOfHeader);
      test::write_file(dir / "sim.nap", "");
    }
    if (c.cutcell != nullptr) test::write_file(dir / "cutcell.vec", c.cutcell);
    // The rows seed the targets: a contour alone (its mask is never read),
    // or a mask as a byte, its header's length in two bytes (little
    // endian), the header, then the values.
    if (c.cutcell != nullptr) {
      test::expect_seed("mesh_cutcell_fuzz", c.what, c.cutcell);
    } else {
      const auto bytes_of = [&](const char* name) {
        const std::string file = dir / name;
        return std::filesystem::exists(file) ? test::read_file(file) : std::string();
      };
      const std::string header = bytes_of("sim.nap.txt");
      ASSERT_LT(header.size(), 65536u);
      std::string seed(3, '\0');
      seed[1] = static_cast<char>(header.size() & 0xFF);
      seed[2] = static_cast<char>(header.size() >> 8);
      test::expect_seed("mesh_mask_fuzz", c.what, seed + header + bytes_of("sim.nap"));
    }
    try {
      set_up(dir, 1);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.names), std::string::npos) << e.what();
    }
  }
}

// ---- Against shapely ---------------------------------------------------------------

// A simple polygon around (cx, cy): vertices at jittered angles and random
// radii, clockwise or not.
std::vector<std::array<double, 2>> random_star(std::mt19937& rng, double cx, double cy,
                                               double radius, bool clockwise) {
  std::uniform_int_distribution<int> count(3, 40);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int n = count(rng);
  std::vector<std::array<double, 2>> ring;
  for (int k = 0; k < n; ++k) {
    // Gaps below half a turn keep the centre in view of every edge.
    const double a = 2.0 * std::numbers::pi * (k + 0.4 * unit(rng)) / n;
    const double r = radius * (0.2 + 0.8 * unit(rng));
    ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  if (clockwise) std::reverse(ring.begin(), ring.end());
  return ring;
}

TEST(CutcellOracle, ActiveCellsAreThoseSharingAreaWithTheContour) {
  const Geometry g{37, 29, 1.5, 0.8, 3.0, -2.0, 150000.0, 160000.0};
  std::mt19937 rng(20261217);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  test::TempDir dir;
  std::ostringstream requests;
  const int polygons = 24;
  for (int p = 0; p < polygons; ++p) {
    // Centres within the grid, some polygons reaching beyond it.
    const double cx = g.ox + g.nx * g.dx * unit(rng);
    const double cy = g.oy + g.ny * g.dy * unit(rng);
    const double radius = (0.5 + 20.0 * unit(rng)) * g.dx;
    std::vector<std::array<double, 2>> world = random_star(rng, cx, cy, radius, p % 2 == 1);
    for (auto& v : world) {
      v[0] += g.tx;
      v[1] += g.ty;
    }
    // Every third file states a translation other than the grid's.
    const double file_t = p % 3 == 2 ? 12345.0 : 0.0;
    test::TempDir run;
    write_nap(run / "sim.nap", g, [](auto, auto) { return 0.0F; });
    write_contour(run / "cutcell.vec", world, g.tx + file_t, g.ty - file_t);
    auto grid = set_up(run, 1);
    expect_nodes_on_active_cells(*grid);

    // The polygon as the grid read it, in its frame.
    ZONES back;
    back.read_zones(run / "cutcell.vec", g.tx, g.ty);
    const VECTOR& ring = *back.zones(1)->vectors(1);
    requests.precision(17);
    requests << g.nx << ' ' << g.ny << ' ' << g.ox << ' ' << g.oy << ' ' << g.dx << ' ' << g.dy
             << ' ' << ring.nb_vertices();
    const SEGMENT_PTR* node = ring.first();
    for (std::int32_t k = 0; k < ring.nb_vertices(); ++k, node = node->next) {
      requests << ' ' << node->vertex->x << ' ' << node->vertex->y;
    }
    requests << ' ';
    for (std::int32_t j = 1; j <= g.ny; ++j) {
      for (std::int32_t i = 1; i <= g.nx; ++i) requests << (grid->active_mask(i, j) != 0 ? 1 : 0);
    }
    requests << '\n';
  }
  test::write_file(dir / "requests.txt", requests.str());
  test::run_tool({test::python, std::string(VOROZO_TEST_DATA) + "/shapely_cell_overlap.py",
                  dir / "requests.txt", dir / "answers.txt"},
                 "python3-shapely");
  std::istringstream answers(test::read_file(dir / "answers.txt"));
  std::string line;
  int cases = 0;
  while (std::getline(answers, line)) {
    if (line.empty()) continue;
    std::istringstream words(line);
    int checked = 0, excepted = 0;
    words >> checked >> excepted;
    EXPECT_EQ(checked + excepted, g.nx * g.ny) << "polygon " << cases;
    std::string wrong;
    std::getline(words, wrong);
    EXPECT_EQ(wrong.find_first_not_of(' '), std::string::npos)
        << "polygon " << cases << ": cells x,y,overlap/cell,active: " << wrong;
    ++cases;
  }
  EXPECT_EQ(cases, polygons);
}

}  // namespace
}  // namespace vorozo
