// The files nodes are locked from (polygons, a mask file, an array file),
// valid and malformed, on the mesh of mesh_node_locking_fuzz (4 x 3 cells of
// 2 m from (100, 50), the lower-left one without node): a malformed file is
// refused naming it within bounded memory and locks nothing. Every row is
// a seed of that target: its form (0 polygons, 1 mask, 2 array), then the
// file, an array as its header text's length in two bytes, the header
// text and the values.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "mesh/nodes.hpp"
#include "mesh/support/infiltration_support.hpp"
#include "mesh/support/mesh_support.hpp"
#include "support/bounded_memory.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/grid_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// The nodes locked from the file of the given form, by cell (i, j).
std::vector<std::pair<int, int>> locked_from(char form, const std::string& path) {
  RecordingConsole quiet;
  const ScopedConsole scope(quiet);
  test::TestMesh2DFV mesh;
  mesh.origin.init_vertex(100.0, 50.0);
  mesh.dx = mesh.dy = 2.0;
  mesh.cell_measure = 4.0;
  mesh.unknown_count = 2;
  test::fill_masked_mesh_2d_fv(mesh, {"####", "####", ".###"});
  if (form == 0) {
    mesh.lock_nodes_from_arrays(path);
  } else if (form == 1) {
    mesh.lock_nodes_from_arrays(std::nullopt, path);
  } else {
    mesh.lock_nodes_from_arrays(std::nullopt, std::nullopt, path);
  }
  std::vector<std::pair<int, int>> cells;
  for (const auto& node : mesh.all_nodes) {
    if (node->locked) cells.emplace_back(node->index_i, node->index_j);
  }
  std::sort(cells.begin(), cells.end());
  return cells;
}

TEST(NodeLockingFiles, ValidAndMalformedFiles) {
  test::TempDir dir;
  const std::string polygons = test::write_polygons(
      dir / "lock.vec", {{{{102.2, 50.2}, {105.8, 50.2}, {105.8, 51.8}, {102.2, 51.8}}}});
  const std::string real = test::write_array<QUOR_REAL_2D>(dir, "lock.dat", 4, 3, 2.0, 100.0, 50.0,
                                                           {1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, -1});
  QUOR_LOGICAL4_2D mask;
  mask.init_logical4_2d(
      test::grid_header({.nbx = 4, .nby = 3, .dx = 2.0, .dy = 2.0, .origx = 100.0, .origy = 50.0}));
  mask.set_logical(2, 1, true);
  mask.set_logical(4, 3, true);
  mask.write_file_array(dir / "lock.msk");
  const auto text_of = [](const std::string& path) { return test::read_file(path); };
  const auto array_input = [](const std::string& header, const std::string& values) {
    return std::string{static_cast<char>(header.size() & 0xFF),
                       static_cast<char>(header.size() >> 8)} +
           header + values;
  };
  struct Case {
    const char* name;
    char form;
    std::string header;  // polygons: the file
    std::string values;
    std::vector<std::pair<int, int>> locked;  // refused when empty
  };
  const std::vector<Case> cases{
      {"valid polygons", 0, text_of(polygons), "", {{2, 1}, {3, 1}}},
      {"valid mask", 1, text_of(dir / "lock.msk.txt"), text_of(dir / "lock.msk"), {{2, 1}, {4, 3}}},
      {"valid array", 2, text_of(real + ".txt"), text_of(real), {{4, 1}}},
      {"polygons cut inside a vertex", 0, text_of(polygons).substr(0, 60), "", {}},
      {"mask values cut short", 1, text_of(dir / "lock.msk.txt"), "\x01", {}},
      {"array header of no line", 2, "", text_of(real), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::expect_seed("mesh_node_locking_fuzz", c.name,
                      c.form + (c.form == 0 ? c.header : array_input(c.header, c.values)));
    const std::string path = dir / (c.form == 0 ? "in.vec" : c.form == 1 ? "in.msk" : "in.dat");
    test::write_file(path, c.header);
    if (c.form != 0) {
      test::write_file(path + ".txt", c.header);
      test::write_file(path, c.values);
    }
    if (!c.locked.empty()) {
      EXPECT_EQ(locked_from(c.form, path), c.locked);
      continue;
    }
    try {
      locked_from(c.form, path);
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_REFUSED_WITHIN(test::kMalformedReadBytes, locked_from(c.form, path));
  }
}

}  // namespace
}  // namespace vorozo
