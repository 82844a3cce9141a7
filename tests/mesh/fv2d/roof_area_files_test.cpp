// The buildings file of the roof areas ("cutcell.vec"), valid and malformed,
// on the mesh of mesh_roof_areas_fuzz (4 x 3 cells of 2 m from (100, 50),
// the lower-left one without node). A malformed file is refused naming it
// within bounded memory; a building whose outline has no length, or whose
// area no 4-byte real holds, shares nothing (they gave the nodes under them
// NaN or infinite roof areas). Every row is a seed of the
// target.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "mesh/nodes.hpp"
#include "mesh/support/mesh_support.hpp"
#include "support/bounded_memory.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// A zone's first polyline is no building; then one building per outline,
// closed and used.
std::string buildings_file(const std::vector<std::vector<std::pair<double, double>>>& outlines) {
  const std::string properties =
      "0,1,0,#TRUE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
      "\"...\",5,0,0,#FALSE#,#FALSE#,\"arial\",10,0,#FALSE#\n#TRUE#\n";
  std::string text = "0 0\n1\nbuildings\n" + std::to_string(outlines.size() + 1) +
                     "\nframe\n3\n100 50\n101 50\n101 51\n" + properties;
  for (const auto& outline : outlines) {
    text += "house\n" + std::to_string(outline.size()) + "\n";
    for (const auto& [x, y] : outline) text += std::to_string(x) + " " + std::to_string(y) + "\n";
    text += properties;
  }
  return text;
}

// The roof areas of the nodes after sharing out the file's buildings; the
// console's lines are kept apart.
std::vector<float> roof_areas(const test::TempDir& dir) {
  RecordingConsole quiet;
  const ScopedConsole scope(quiet);
  test::TestMesh2DFV mesh;
  mesh.origin.init_vertex(100.0, 50.0);
  mesh.dx = mesh.dy = 2.0;
  mesh.cell_measure = 4.0;
  mesh.unknown_count = 2;
  mesh.node_array_size_b = 4;
  mesh.node_array_size_a = 2;
  mesh.input_directory = dir.path();
  test::fill_masked_mesh_2d_fv(mesh, {"####", "####", ".###"});
  mesh.distribute_gutter_infiltration_2D_FV();
  std::vector<float> areas;
  for (const auto& node : mesh.all_nodes) areas.push_back(node->roof_area());
  return areas;
}

TEST(RoofAreaFiles, DegenerateAndMalformedBuildings) {
  test::TempDir dir;
  const std::string path = dir / "cutcell.vec";
  struct Case {
    const char* name;
    std::string text;
    double total;  // shared out; -1: refused
  };
  // A square of 2 m around (103, 53): its four vertices in four cells.
  const std::string square = buildings_file({{{102, 52}, {104, 52}, {104, 54}, {102, 54}}});
  std::string no_count = square;
  no_count.replace(no_count.find("house\n4\n"), 8, "house\nx\n");
  const std::vector<Case> cases{
      {"a square over four cells", square, 4.0},
      {"a building of one point", buildings_file({{{103, 53}, {103, 53}, {103, 53}}}), 0.0},
      {"a point beside a square",
       buildings_file({{{103, 53}, {103, 53}}, {{102, 52}, {104, 52}, {104, 54}, {102, 54}}}), 4.0},
      // Its area (1e45) is beyond a 4-byte roof area: it gave a node an
      // infinite one.
      {"a building larger than a 4-byte real holds",
       buildings_file({{{102, 52}, {104, 52}, {1e45, 54}, {102, 54}}}), 0.0},
      {"cut inside a vertex", square.substr(0, square.rfind("104") + 2), -1.0},
      {"a vertex count that is no number", no_count, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(path, c.text);
    test::expect_seed("mesh_roof_areas_fuzz", c.name, c.text);
    if (c.total < 0.0) {
      try {
        roof_areas(dir);
        ADD_FAILURE() << "no error";
      } catch (const FileContentError& e) {
        EXPECT_EQ(e.file(), path);
      }
      EXPECT_REFUSED_WITHIN(test::kMalformedReadBytes, roof_areas(dir));
      continue;
    }
    double total = 0.0;
    for (const float a : roof_areas(dir)) {
      EXPECT_TRUE(std::isfinite(a));
      total += a;
    }
    EXPECT_NEAR(total, c.total, 1e-5);
  }
}

}  // namespace
}  // namespace vorozo
