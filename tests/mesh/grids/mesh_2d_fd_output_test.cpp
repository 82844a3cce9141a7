// The compressed-column layout of a finite-difference grid's active nodes
// (against scipy.sparse) and its results sets (read back by the Python
// module's r2d_getresults).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "geometry/vector.hpp"
#include "mesh/grids/csc_list_2d_fd.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"
#include "mesh/support/fd_grid_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::TestMesh2DFD;

// Fixes cells of 2.0 by 0.5 and the origin (100.25, -40.0) for all tests here. The contour centres
// below repeat these numbers: 100.25 + nx is half of the width 2 * nx, and -40.0 + ny * 0.25 is
// half of the height 0.5 * ny, so a change here must be made there too.
std::unique_ptr<TestMesh2DFD> grid_of(std::int32_t nx, std::int32_t ny,
                                      const std::function<bool(int, int)>& mask) {
  return test::built_grid(nx, ny, 2.0, 0.5, 100.25, -40.0, mask);
}

TEST(CscLayout, ExampleAndEmptyCases) {
  // Each grid row j is one column of the layout. Its entries are the i of its active cells, from
  // starts[j - 1] up to but not including starts[j], counted from 1. In the 3 x 2 case row 1 holds
  // i = 1 and 3 and row 2 holds i = 2, so the starts are 1, 3 and 4, the last being one past the
  // entries. An empty row repeats its start.
  struct Case {
    const char* name;
    std::int32_t nx, ny;
    std::function<bool(int, int)> mask;
    std::vector<std::int32_t> rows;
    std::vector<std::int32_t> starts;
  };
  const Case cases[] = {
      {"3 x 2",
       3,
       2,
       [](int i, int j) { return (i == 1 && j == 1) || (i == 3 && j == 1) || (i == 2 && j == 2); },
       {1, 3, 2},
       {1, 3, 4}},
      {"a row without active cells",
       2,
       3,
       [](int, int j) { return j != 2; },
       {1, 2, 1, 2},
       {1, 3, 3, 5}},
      {"no active cell", 3, 2, [](int, int) { return false; }, {}, {1, 1, 1}},
      {"no row", 3, 0, [](int, int) { return true; }, {}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto grid = grid_of(c.nx, c.ny, c.mask);
    CSC_LIST_2D_FD layout;
    layout.init_csc_list_2d_fd(c.ny, *grid);
    EXPECT_EQ(layout.lists.size(), static_cast<std::size_t>(c.ny));
    EXPECT_EQ(layout.build_csc_list_2d_fd(), static_cast<std::int32_t>(c.rows.size()));
    EXPECT_EQ(layout.row_index, c.rows);
    EXPECT_EQ(layout.column_start, c.starts);
    // A layout that already has its lists refuses a second init. With no rows there are no lists
    // to tell that it was set up, so that case is left out.
    if (c.ny > 0) {
      EXPECT_THROW(layout.init_csc_list_2d_fd(c.ny, *grid), ArgumentError);
    }
  }
}

TEST(CscLayout, GatherInEntryOrder) {
  auto grid = grid_of(3, 2, [](int i, int j) { return !(i == 2 && j == 1); });
  grid->for_all_nodes_mesh_2d_fd(2, 0);
  for (NODE_2D_FD* p : grid->all_nodes.in_use()) {
    // The value spells the cell it belongs to: 10 * i + j gives 31 for cell (3, 1). Index 1 is
    // value number 2, the one gathered below. With (2, 1) inactive, 21 must be absent from the
    // result.
    p->real_values()[1] = 10.0 * p->index_i + p->index_j;
  }
  CSC_LIST_2D_FD layout;
  layout.init_csc_list_2d_fd(2, *grid);
  layout.build_csc_list_2d_fd();
  layout.gather_values_csc_list_2d_fd(2);
  EXPECT_EQ(layout.values, (std::vector<double>{11.0, 31.0, 12.0, 22.0, 32.0}));
  // The nodes hold two values, so number 3 is refused, and the check after it shows that the
  // values gathered earlier survive the failed call.
  EXPECT_THROW(layout.gather_values_csc_list_2d_fd(3), ArgumentError);
  EXPECT_EQ(layout.values, (std::vector<double>{11.0, 31.0, 12.0, 22.0, 32.0}));
}

// Draws a closed outline of 24 vertices, 15 degrees apart, each at a random distance between r0
// and r1 from the centre. Because the angle only grows, the outline is jagged but does not cross
// itself as long as r0 is positive. The result depends on the state of rng, so a fixed seed
// repeats it.
std::unique_ptr<VECTOR> star(std::mt19937& rng, double cx, double cy, double r0, double r1) {
  std::uniform_real_distribution<double> radius(r0, r1);
  auto v = std::make_unique<VECTOR>();
  for (int k = 0; k < 24; ++k) {
    const double a = 6.283185307179586 * k / 24;
    const double r = radius(rng);
    v->add_vertex_xyz_vector(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  v->close_vector();
  return v;
}

// The grid is cut by a contour first: the cells left outside keep their
// nodes and must not be stored.
TEST(CscLayout, ActiveCellsAgainstScipy) {
  test::TempDir dir;
  std::mt19937 rng(3);
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE(trial);
    // With nx from 23 to 25 the half width is at least 23, beyond the largest radius of 20, so
    // cells at both ends fall outside the contour. The half height of 4.25 is below the smallest
    // radius of 8.
    const std::int32_t nx = 23 + trial, ny = 17;
    // The holes lie only in the first four columns of cells: (1, 3) is one, as 5 + 9 = 14 divides
    // by 7.
    auto grid = grid_of(nx, ny, [](int i, int j) { return (i * 5 + j * 3) % 7 != 0 || i > 4; });
    auto contour = star(rng, 100.25 + nx, -40.0 + ny * 0.25, 8.0, 20.0);
    const auto cut = grid->cut_grid_by_contour_mesh_2d_fd(*contour);
    CSC_LIST_2D_FD layout;
    layout.init_csc_list_2d_fd(ny, *grid);
    layout.build_csc_list_2d_fd();
    std::ostringstream out;
    out << nx << ' ' << ny << '\n';
    for (std::int32_t j = 1; j <= ny; ++j) {
      // The mask goes out with i running fastest, and int{} makes each entry print as a number
      // even if its type is a character type.
      for (std::int32_t i = 1; i <= nx; ++i) out << int{grid->active_mask(i, j)} << ' ';
    }
    out << '\n';
    for (const std::int32_t r : layout.row_index) out << r << ' ';
    out << '\n';
    for (const std::int32_t s : layout.column_start) out << s << ' ';
    out << '\n';
    const std::string file = dir.file("layout.txt");
    test::write_file(file, out.str());
    const ProgramResult r =
        test::run_tool({test::python, std::string(VOROZO_TEST_DATA) + "/csc_layout_scipy.py", file},
                       "python3-scipy");
    // The whole output must match, so any further message from the script fails the test.
    EXPECT_EQ(r.output, "ok\n");
  }
}

// The folder of the built Python module: that of the build ctest names,
// else that of the test executable's build (<build>/tests), else the
// project's main build (a sanitizer build makes no module; the module only
// reads the files this build writes). Empty when none holds the module.
std::string python_module_dir() {
  std::vector<std::filesystem::path> candidates;
  // A variable that is set but empty counts as unset; otherwise it would yield the relative path
  // "python".
  if (const char* build = std::getenv("VOROZO_BUILD_DIR"); build != nullptr && *build != 0) {
    candidates.emplace_back(std::filesystem::path(build) / "python");
  }
  candidates.push_back(std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
                       "python");
  candidates.emplace_back(std::filesystem::path(VOROZO_SOURCE_DIR) / "build" / "python");
  for (const std::filesystem::path& dir : candidates) {
    // With an error code, a folder that does not exist gives an empty iteration instead of an
    // exception, so the search moves on to the next candidate.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("vorozo.") && name.ends_with(".so")) return dir.string();
    }
  }
  return {};
}

TEST(GridResults, ThreeStepsReadBackByTheModule) {
  const std::string module = python_module_dir();
  ASSERT_FALSE(module.empty()) << "the vorozo Python module is not built (target vorozo)";
  test::TempDir dir;
  const std::int32_t nx = 14, ny = 11;
  auto grid = grid_of(nx, ny, [](int, int) { return true; });
  std::mt19937 rng(11);
  auto contour = star(rng, 100.25 + nx, -40.0 + ny * 0.25, 5.0, 12.0);
  const auto cut = grid->cut_grid_by_contour_mesh_2d_fd(*contour);
  // Values are allocated after the cut so that the boundary nodes now in the list get them as
  // well. Six are needed because the highest value number used below is 6.
  for (NODE_2D_FD* p : grid->all_nodes.in_use()) p->allocate_values_node_2d_fd(6);
  grid->depth_value = 2;
  grid->discharge_x_value = 5;
  grid->discharge_y_value = 6;
  // The trailing blanks must not end up in the file names: the script and the last check look for
  // plain "run".
  grid->simulation_stem = dir.file("run") + "  ";
  grid->init_results_mesh_2d_fd();
  EXPECT_EQ(grid->results.block(1).nb_values, grid->nb_grid_nodes);

  std::string expected;
  // The factors are multiples of 1/16, so the values are exact in binary, even in single
  // precision. Step, quantity, i and j all enter, so swapped axes or fields change the numbers:
  // step 1, q = 0, cell (1, 1) gives 0.3125.
  const auto value = [](int step, int q, int i, int j) {
    return 0.125 * step + 1.5 * q + 0.25 * i - 0.0625 * j;
  };
  for (int step = 1; step <= 3; ++step) {
    // One step holds three fields of 14 * 11 = 154 numbers, and a cell without a node keeps the
    // zero set here.
    std::vector<double> fields(3 * nx * ny, 0.0);
    for (NODE_2D_FD* p : grid->all_nodes.in_use()) {
      if (p->index_i == 0) continue;  // a boundary node
      for (int q = 0; q < 3; ++q) {
        const int v = std::array{2, 5, 6}[q];
        p->real_values()[v - 1] = value(step, q, p->index_i, p->index_j);
        // Fields follow one another, each with i running fastest: q = 1 at cell (3, 2) lands at
        // 154 + 14 + 2 = 170. A boundary node with i = 0 has no place in this order, hence the
        // skip above.
        fields[q * nx * ny + (p->index_j - 1) * nx + (p->index_i - 1)] = p->real_values()[v - 1];
      }
    }
    // The raw bytes of each step are appended in order, so the file holds 3 * 462 doubles with no
    // header.
    expected.append(reinterpret_cast<const char*>(fields.data()), fields.size() * sizeof(double));
    grid->iteration = 10 * step;
    grid->current_time = 0.5 * step;
    grid->write_results_step_mesh_2d_fd();
  }
  test::write_file(dir.file("expected.f8"), expected);
  const ProgramResult r = test::run_tool(
      {test::python, std::string(VOROZO_TEST_DATA) + "/grid_results_vorozo.py", module,
       dir.file("run"), std::to_string(nx), std::to_string(ny), "3", dir.file("expected.f8")},
      "python3-numpy");
  EXPECT_EQ(r.output, "ok\n");
  EXPECT_TRUE(std::filesystem::exists(dir.file("run.topini.txt")));
}

TEST(GridResults, AValueNumberBeyondTheNodesIsRefusedBeforeTheStep) {
  test::TempDir dir;
  auto grid = grid_of(4, 3, [](int i, int) { return i > 1; });
  grid->for_all_nodes_mesh_2d_fd(3, 0);
  grid->depth_value = 1;
  grid->discharge_x_value = 2;
  // The nodes have three values, so number 4 does not exist. Init lets it pass, and the error
  // comes only when a step is written.
  grid->discharge_y_value = 4;
  grid->simulation_stem = dir.file("run");
  grid->init_results_mesh_2d_fd();
  // Measured after init, which has already written to this file, so that an equal size afterwards
  // shows the refused step added nothing.
  const auto head_size = std::filesystem::file_size(dir.file("run.HEAD"));
  EXPECT_THROW(grid->write_results_step_mesh_2d_fd(), ArgumentError);
  EXPECT_EQ(std::filesystem::file_size(dir.file("run.HEAD")), head_size);
  EXPECT_EQ(std::filesystem::file_size(dir.file("run.RH")), 0u);
  // The same grid can carry on once the number is valid, so the refusal leaves it usable.
  grid->discharge_y_value = 3;
  grid->write_results_step_mesh_2d_fd();
  EXPECT_GT(std::filesystem::file_size(dir.file("run.HEAD")), head_size);
}

}  // namespace
}  // namespace vorozo
