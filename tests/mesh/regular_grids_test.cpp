// Regular grids: geometry to and from array headers, active cells and
// border codes in one and two directions, mask bytes from array values,
// blocks placed by their origins, and the exchange points on active cells.
// numpy recomputes codes, counts and point selections on random grids.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "mesh/support/mesh_support.hpp"
#include "support/bounded_memory.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::TempDir;

// Builds arrays with known cell values, gives them to one-, two- and three-dimensional test
// meshes, and compares the masks, border codes, counts and headers that result. A mesh takes its
// geometry from the array first and its cells second, because the cell step refuses an array that
// does not fit the mesh's extents. Small drawn grids carry the hand-worked cases and the refusals.
// The numpy test writes random cases as binary files, lets one script answer them, and compares
// the answers with the mesh's results.
HEADER_QUOR_GENERIC grid_header(std::int32_t nx, std::int32_t ny, double d = 1.0, double ox = 0.0,
                                double oy = 0.0) {
  HEADER_QUOR_GENERIC h;
  h.nbx = nx;
  h.nby = ny;
  h.dx = h.dy = d;
  h.origx = ox;
  h.origy = oy;
  return h;
}

template <class Array, class T>
void fill(Array& array, std::int32_t nx, std::int32_t ny, const std::vector<T>& values) {
  // The header must be in place before the data is allocated, as it gives the size. values may
  // hold at most nx * ny entries; they are copied in storage order, with i running fastest.
  array.init_array(grid_header(nx, ny));
  array.allocate_data_array();
  for (std::size_t c = 0; c < values.size(); ++c) array.values[c] = values[c];
}

// Widens the mask bytes to int, so that negative bytes compare as negative numbers and a failure
// prints numbers rather than characters.
std::vector<int> row_of(const CellMask& mask) {
  std::vector<int> out;
  for (std::size_t c = 0; c < mask.size(); ++c) out.push_back(mask.data()[c]);
  return out;
}

// ---- One direction -----------------------------------------------------------

TEST(RegularGrid1D, BorderCodesAndCounts) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> row;
    std::vector<int> codes;
    std::int32_t active;
    std::int32_t interior;
  };
  // A code adds 1 for an outside left neighbour and 2 for an outside right one, and the two end
  // cells stay at 0. In {1, -1, 5, -3, 2} the middle cell has -1 and -3 beside it, so 3; cells 2
  // and 4 have positive neighbours and are the 2 interior ones.
  const Case cases[] = {
      {"active middle", {0, 1, 1, 1, 0}, {0, 1, 0, 2, 0}, 3, 1},
      {"isolated cell", {0, 1, 0}, {0, 3, 0}, 1, 0},
      {"ends never examined", {1, 1, 1}, {0, 0, 0}, 3, 1},
      // A neighbour of 0 or below is outside; a negative cell is active.
      {"negative bytes", {1, -1, 5, -3, 2}, {0, 0, 3, 0, 0}, 5, 2},
      {"bytes from integers", {512, 1, 257, -256, 0}, {0, 1, 2, 0, 0}, 2, 0},
      {"two cells", {1, 1}, {0, 0}, 2, 0},
      {"no cell", {}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QUOR_INTEGER_2D array;
    const auto n = static_cast<std::int32_t>(c.row.size());
    // A second row that must not count.
    std::vector<std::int32_t> values = c.row;
    // The row of 7s would raise the active count if it were read: only j = 1 belongs to a
    // one-dimensional grid.
    values.insert(values.end(), c.row.size(), 7);
    fill(array, n, 2, values);
    test::TestMesh1D mesh;
    // Geometry before cells: the masks take their length from the extent set here.
    mesh.set_geometry_mesh_1d(array);
    mesh.allocate_grid_mesh_1d(array);
    EXPECT_EQ(row_of(mesh.border_mask), c.codes);
    EXPECT_EQ(mesh.active_cell_count, c.active);
    EXPECT_EQ(mesh.node_count, c.active);
    EXPECT_EQ(mesh.interior_cell_count, c.interior);
    EXPECT_EQ(mesh.active_mask.ny(), 1);
    // A grid with no cell has nothing for the view to point at, so that case is left out.
    EXPECT_TRUE(n == 0 || mesh.active_view.associated());
  }
}

TEST(RegularGrid1D, ArrayKindsAndRebuilding) {
  test::TestMesh1D mesh;
  QUOR_REAL_2D reals;
  // Reals are cut towards zero and then reduced to their low byte: 0.4 gives 0, -1.7 gives -1, 3.9
  // gives 3, and 256 gives 0. Two cells are therefore active.
  fill(reals, 4, 1, std::vector<float>{0.4f, -1.7f, 3.9f, 256.0f});
  mesh.set_geometry_mesh_1d(reals);
  mesh.node_count = 9;  // a kind's own count is kept
  // Preset to 4 so that the 0 expected below can only come from the grid allocation.
  mesh.boundary_condition_count = 4;
  mesh.allocate_grid_mesh_1d(reals);
  EXPECT_EQ(row_of(mesh.active_mask), (std::vector<int>{0, -1, 3, 0}));
  EXPECT_EQ(mesh.node_count, 2);  // the grid allocation starts the counts at 0
  EXPECT_EQ(mesh.boundary_condition_count, 0);

  // Built masks are refused until the grid is released.
  EXPECT_THROW(mesh.allocate_grid_mesh_1d(reals), Error);
  // The refused call must leave the earlier mask as it was.
  EXPECT_EQ(row_of(mesh.active_mask), (std::vector<int>{0, -1, 3, 0}));
  // Releasing the grid is what allows the allocation further down to run on the same mesh.
  mesh.deallocate_mesh_1d();
  QUOR_DOUBLE_2D doubles;  // neither real nor integer: no active cell
  fill(doubles, 4, 1, std::vector<double>{1, 1, 1, 1});
  // Again a preset count, to tell a count set to 0 from one left alone.
  mesh.node_count = 5;
  mesh.allocate_grid_mesh_1d(doubles);
  EXPECT_EQ(mesh.active_cell_count, 0);
  EXPECT_EQ(mesh.node_count, 0);
}

TEST(RegularGrid1D, GridFromAnArrayFile) {
  TempDir dir;
  QUOR_REAL_2D source;
  // The y origin of 7 and the y translation of 2000 are there to be dropped: a one-dimensional
  // grid keeps only the x parts.
  source.init_array(grid_header(5, 1, 2.5, 100.0, 7.0));
  source.translx = 1000.0;
  source.transly = 2000.0;
  source.allocate_data_array();
  const float row[] = {0, 1, 1, 0, 1};
  for (int i = 0; i < 5; ++i) source.values[static_cast<std::size_t>(i)] = row[i];
  // Written through the library's own writer, so the test covers the file format in both
  // directions.
  source.write_file_array(dir / "row.bin");
  test::TestMesh1D mesh;
  mesh.init_from_array_file_mesh_1d(dir / "row.bin");
  EXPECT_EQ(mesh.nx, 5);
  EXPECT_EQ(mesh.dx, 2.5);
  EXPECT_EQ(mesh.cell_measure, 2.5);
  EXPECT_EQ(mesh.origin.x, 100.0);
  EXPECT_EQ(mesh.origin.y, 0.0);
  EXPECT_EQ(mesh.origin.dimension, 1);
  EXPECT_EQ(mesh.translation.x, 1000.0);
  EXPECT_EQ(mesh.translation.y, 0.0);
  // Cell 2 has an outside cell on its left and cell 3 one on its right. Cell 5 is active and
  // counted, but as an end cell it gets no code.
  EXPECT_EQ(row_of(mesh.border_mask), (std::vector<int>{0, 1, 2, 0, 0}));
  EXPECT_EQ(mesh.active_cell_count, 3);
}

TEST(RegularGrid1D, AnArrayFileWithoutCellsIsRefused) {
  TempDir dir;
  // Either extent at 0 makes the grid empty; the first pair does so with the largest 32-bit column
  // count.
  for (const auto& [nbx, nby] : {std::pair{2147483647, 0}, std::pair{5, 0}, std::pair{0, 1}}) {
    SCOPED_TRACE(std::to_string(nbx) + " x " + std::to_string(nby));
    QUOR_REAL_2D source;
    source.init_array(grid_header(nbx, nby, 1.0, 0.0, 0.0));
    source.write_file_array(dir / "row.bin");
    test::TestMesh1D mesh;
    // A try block rather than EXPECT_THROW, because the message is checked too: it must name the
    // file.
    try {
      mesh.init_from_array_file_mesh_1d(dir / "row.bin");
      ADD_FAILURE() << "accepted";
    } catch (const FileContentError& e) {
      EXPECT_NE(std::string(e.what()).find("row.bin"), std::string::npos) << e.what();
    }
    // The refusal has to come before the masks are allocated.
    EXPECT_FALSE(mesh.active_mask.allocated());
  }
}

// An array file whose grid holds no cell gives no grid, whatever extent its
// header claims (2147483647 columns of no row asked for 4 GB of masks), and
// one whose values fall short gives the reader's error; each names the
// file, within bounded memory. Every row is a seed of mesh_grid_1d_fuzz, in
// the layout of the array-data seeds (form 0, the header's length, the
// header text, the values).
TEST(RegularGrid1D, ArrayFilesWithoutCellsOrValuesGiveNoGrid) {
  TempDir dir;
  QUOR_REAL_2D source;
  // A well-formed file is written first; its header text and bytes are then edited into the
  // malformed cases.
  source.init_array(grid_header(5, 1, 2.5, 100.0, 7.0));
  source.allocate_data_array();
  source.write_file_array(dir / "row.bin");
  const std::string header = test::read_file(dir / "row.bin.txt");
  const std::string values = test::read_file(dir / "row.bin");
  // Each pattern is exactly 11 characters long, label and padded number together. If the writer's
  // layout changed, find would return npos and replace would throw instead of leaving the header
  // unedited.
  const auto with = [&](const std::string& nbx, const std::string& nby) {
    std::string text = header;
    text.replace(text.find("NbX :     5"), 11, "NbX : " + nbx);
    text.replace(text.find("NbY :     1"), 11, "NbY : " + nby);
    return text;
  };
  struct Case {
    const char* name;
    std::string header;
    std::string values;
  };
  // The third case keeps the good header but only 12 of the 20 value bytes, which is 3 of its 5
  // reals.
  const Case cases[] = {
      {"columns without rows", with("2147483647", "    0"), ""},
      {"rows without columns", with("    0", "    4"), ""},
      {"values cut short", header, values.substr(0, 12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(dir / "row.bin.txt", c.header);
    test::write_file(dir / "row.bin", c.values);
    // The header's length in two bytes, low byte first: a length of 300 would be 44 then 1. This
    // holds for headers under 65536 characters.
    const std::string length{static_cast<char>(c.header.size() & 0xFF),
                             static_cast<char>(c.header.size() >> 8)};
    test::expect_seed("mesh_grid_1d_fuzz", c.name,
                      std::string(1, '\0') + length + c.header + c.values);
    // Either error type will do, since an empty grid and missing values fail at different points,
    // but both must report the same file.
    try {
      test::TestMesh1D mesh;
      mesh.init_from_array_file_mesh_1d(dir / "row.bin");
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), dir / "row.bin") << e.what();
    } catch (const IoError& e) {
      EXPECT_EQ(e.file(), dir / "row.bin") << e.what();
    }
    // Reads the file again with a new mesh, this time under the memory limit; the run above looked
    // only at the error.
    EXPECT_REFUSED_WITHIN(test::kMalformedReadBytes, {
      test::TestMesh1D mesh;
      mesh.init_from_array_file_mesh_1d(dir / "row.bin");
    });
  }
}

TEST(RegularGrids, HeadersOfEachRank) {
  test::TestMesh1D one;
  one.nx = 7;
  one.dx = 2.0;
  one.origin = VERTEX(3.0, 4.0, 5.0);
  one.translation = VERTEX(10.0, 20.0, 30.0);
  // Directions the mesh lacks get one cell each and the x step, so that the header still describes
  // a block. The y and z parts of the origin and translation become 0, although the mesh's
  // vertices hold 4, 5, 20 and 30 there.
  HEADER_QUOR_ARRAY h = one.get_header_mesh();
  EXPECT_EQ(std::make_tuple(h.nbx, h.nby, h.nbz), std::make_tuple(7, 1, 1));
  EXPECT_EQ(std::make_tuple(h.dx, h.dy, h.dz), std::make_tuple(2.0, 2.0, 2.0));
  EXPECT_EQ(std::make_tuple(h.origx, h.origy, h.origz), std::make_tuple(3.0, 0.0, 0.0));
  EXPECT_EQ(std::make_tuple(h.translx, h.transly, h.translz), std::make_tuple(10.0, 0.0, 0.0));
  EXPECT_EQ(h.nbblocks, 0);

  test::TestMesh3D three;
  three.nx = 7;
  three.ny = 8;
  three.nz = 9;
  three.dx = 2.0;
  three.dy = 3.0;
  three.dz = 4.0;
  three.origin = VERTEX(3.0, 4.0, 5.0);
  three.translation = VERTEX(10.0, 20.0, 30.0);
  // The qualified name calls the two-dimensional version on a three-dimensional mesh. It leaves
  // the z extent, step, origin and translation at 0.
  h = three.MESH_2D::get_header_mesh();
  EXPECT_EQ(std::make_tuple(h.nbx, h.nby, h.nbz), std::make_tuple(7, 8, 0));
  EXPECT_EQ(std::make_tuple(h.dx, h.dy, h.dz), std::make_tuple(2.0, 3.0, 0.0));
  EXPECT_EQ(std::make_tuple(h.origx, h.origy, h.origz), std::make_tuple(3.0, 4.0, 0.0));
  EXPECT_EQ(std::make_tuple(h.translx, h.transly, h.translz), std::make_tuple(10.0, 20.0, 0.0));
  // Called normally, the mesh's own version adds the z parts.
  h = three.get_header_mesh();
  EXPECT_EQ(std::make_tuple(h.nbx, h.nby, h.nbz), std::make_tuple(7, 8, 9));
  EXPECT_EQ(std::make_tuple(h.dx, h.dy, h.dz), std::make_tuple(2.0, 3.0, 4.0));
  EXPECT_EQ(std::make_tuple(h.origx, h.origy, h.origz), std::make_tuple(3.0, 4.0, 5.0));
  EXPECT_EQ(std::make_tuple(h.translx, h.transly, h.translz), std::make_tuple(10.0, 20.0, 30.0));
}

// ---- Two directions: geometry and settings ---------------------------------

TEST(RegularGrid2D, GeometryToAndFromArrays) {
  QUOR_INTEGER_2D array;
  // No data is allocated for this array: setting the geometry reads the header only, and the masks
  // stay unallocated.
  array.init_array(grid_header(6, 4, 0.5, 10.0, 20.0));
  array.translx = 1000.0;
  array.transly = 2000.0;
  test::TestMesh2D mesh;
  mesh.set_geometry_mesh_2d(array);
  EXPECT_EQ(std::make_tuple(mesh.nx, mesh.ny, mesh.dx, mesh.dy), std::make_tuple(6, 4, 0.5, 0.5));
  // The cell's area, 0.5 * 0.5.
  EXPECT_EQ(mesh.cell_measure, 0.25);
  EXPECT_EQ(
      std::make_tuple(mesh.origin.x, mesh.origin.y, mesh.origin.z, int{mesh.origin.dimension}),
      std::make_tuple(10.0, 20.0, 0.0, 2));
  EXPECT_EQ(std::make_tuple(mesh.translation.x, mesh.translation.y),
            std::make_tuple(1000.0, 2000.0));
  EXPECT_FALSE(mesh.active_mask.allocated());

  QUOR_REAL_2D target;
  // The z extent, the z step and the type code belong to the target: they are set to odd values
  // here to show that writing the geometry leaves them alone.
  target.nbz = 3;
  target.dz = 9.0;
  target.type_code = 1;
  // The z origin, by contrast, is written, so 5 must arrive in the target.
  mesh.origin.z = 5.0;
  mesh.put_geometry_in_header(target);
  EXPECT_EQ(std::make_tuple(target.nbx, target.nby, target.dx, target.dy),
            std::make_tuple(6, 4, 0.5, 0.5));
  EXPECT_EQ(std::make_tuple(target.origx, target.origy, target.origz),
            std::make_tuple(10.0, 20.0, 5.0));
  EXPECT_EQ(std::make_tuple(target.translx, target.transly), std::make_tuple(1000.0, 2000.0));
  EXPECT_EQ(std::make_tuple(target.nbz, target.dz, target.type_code), std::make_tuple(3, 9.0, 1));
}

TEST(RegularGrid2D, CutCellMethodsAndWriteSettings) {
  test::TestMesh2D mesh;
  // Cut cells count as in use when the two method numbers do not add up to 0; here the sum is 2 +
  // 1.
  mesh.set_cutcell_methods_mesh_2d(2, 1);
  EXPECT_TRUE(mesh.cutcell_in_use);
  EXPECT_EQ(std::make_tuple(mesh.cutcell_border_method, mesh.cutcell_node_method),
            std::make_tuple(2, 1));
  mesh.set_cutcell_methods_mesh_2d(1, -1);  // a sum of 0
  EXPECT_FALSE(mesh.cutcell_in_use);
  // A method left out is stored as 0, not kept from the call before, where the border method was
  // 1.
  mesh.set_cutcell_methods_mesh_2d(std::nullopt, 3);
  EXPECT_TRUE(mesh.cutcell_in_use);
  EXPECT_EQ(mesh.cutcell_border_method, 0);
  mesh.set_cutcell_methods_mesh_2d();
  EXPECT_FALSE(mesh.cutcell_in_use);
  EXPECT_EQ(std::make_tuple(mesh.cutcell_border_method, mesh.cutcell_node_method),
            std::make_tuple(0, 0));

  mesh.write_frequency = 60.0;
  mesh.write_type = 2;
  mesh.local_time_stepping = true;
  MODEL_PARAMETERS_FV record;
  record.max_iterations = 77;
  // Copies the write frequency, write type and local time stepping into the record; the record's
  // own iteration limit of 77 must survive.
  mesh.get_write_settings_mesh_2d(record);
  EXPECT_EQ(std::make_tuple(record.write_frequency, record.write_type, record.local_time_stepping,
                            record.max_iterations),
            std::make_tuple(60.0, 2, true, 77));
  record.write_frequency = 5.0;
  record.write_type = 1;
  record.local_time_stepping = false;
  record.max_iterations = 3;
  mesh.max_iterations = 11;
  // The same three settings in the other direction: the mesh keeps its limit of 11 and does not
  // take the record's 3.
  mesh.set_write_settings_mesh_2d(record);
  EXPECT_EQ(std::make_tuple(mesh.write_frequency, mesh.write_type, mesh.local_time_stepping,
                            mesh.max_iterations),
            std::make_tuple(5.0, 1, false, 11));
}

// ---- Two directions: active cells and border codes -------------------------

// Rows from the top (j = ny) down, as a grid is drawn; '#' active.
std::unique_ptr<QUOR_INTEGER_2D> drawn(const std::vector<std::string>& rows) {
  // Needs at least one row, and the first row's length is taken as the width of them all.
  const auto ny = static_cast<std::int32_t>(rows.size());
  const auto nx = static_cast<std::int32_t>(rows.front().size());
  auto array = std::make_unique<QUOR_INTEGER_2D>();
  array->init_array(grid_header(nx, ny));
  array->allocate_data_array();
  for (std::int32_t j = 1; j <= ny; ++j) {
    for (std::int32_t i = 1; i <= nx; ++i) {
      // Row j = ny is the first string: with five strings, j = 5 reads rows[0] and j = 1 reads
      // rows[4]. The comparison stores 1 for '#' and 0 otherwise.
      array->value(i, j) =
          rows[static_cast<std::size_t>(ny - j)][static_cast<std::size_t>(i - 1)] == '#';
    }
  }
  return array;
}

struct Built {
  std::unique_ptr<test::TestMesh2D> mesh = std::make_unique<test::TestMesh2D>();
  // i and j count from 1, with j from the bottom. Returned as int so that a failed check prints
  // the code as a number.
  int code(std::int32_t i, std::int32_t j) const { return mesh->border_mask(i, j); }
};

// Callers pass temporary arrays that are gone when the call's statement ends, so the checks that
// follow rely on the masks the mesh keeps, not on the array.
Built build(const QUOR_ARRAY& array) {
  Built b;
  b.mesh->set_geometry_mesh_2d(array);
  b.mesh->nodes_from_array_mesh_2d(array);
  return b;
}

TEST(RegularGrid2D, BorderCodesFromTheEdgeCases) {
  const Built full = build(*drawn({"#####", "#####", "#####", "#####", "#####"}));
  EXPECT_EQ(full.mesh->active_cell_count, 25);
  EXPECT_EQ(full.mesh->node_count, 25);
  // Only the inner 3 by 3 cells have four neighbours. The 16 frame cells also hold code 0 but do
  // not count as interior.
  EXPECT_EQ(full.mesh->interior_cell_count, 9);
  for (int c : row_of(full.mesh->border_mask)) EXPECT_EQ(c, 0);
  EXPECT_TRUE(full.mesh->active_view_2d.associated() && full.mesh->border_view_2d.associated());
  EXPECT_EQ(full.mesh->active_view_2d(3, 3), 1);

  // Left and upper neighbours outside: 1 + 8; an isolated cell: 15.
  const Built corner = build(*drawn({".....", "...##", "..##.", ".###.", "....."}));
  EXPECT_EQ(corner.code(3, 3), 9);
  EXPECT_EQ(corner.code(4, 3), 2);
  // The left, right, lower and upper neighbours weigh 1, 2, 4 and 8. Cell (2, 2) has only its
  // right neighbour, so 1 + 4 + 8 = 13; cell (4, 2) lacks the right and lower ones, so 2 + 4 = 6.
  EXPECT_EQ(corner.code(2, 2), 13);
  EXPECT_EQ(corner.code(3, 2), 4);
  EXPECT_EQ(corner.code(4, 2), 6);
  EXPECT_EQ(corner.code(4, 4), 9);
  EXPECT_EQ(corner.code(5, 4), 0);  // the frame gets no code
  EXPECT_EQ(corner.mesh->active_cell_count, 7);
  // Each active cell inside the frame has a code, so none is left to count as interior.
  EXPECT_EQ(corner.mesh->interior_cell_count, 0);
  const Built isolated = build(*drawn({"...", ".#.", "..."}));
  EXPECT_EQ(isolated.code(2, 2), 15);
  EXPECT_EQ(isolated.mesh->active_cell_count, 1);

  // Narrow grids: counted, never coded.
  const Built narrow = build(*drawn({"####", "####"}));
  EXPECT_EQ(narrow.mesh->active_cell_count, 8);
  EXPECT_EQ(narrow.mesh->interior_cell_count, 0);
  for (int c : row_of(narrow.mesh->border_mask)) EXPECT_EQ(c, 0);

  // A second node allocation keeps the codes and counts the cells at 0 again.
  corner.mesh->border_mask(3, 3) = 0;
  corner.mesh->border_mask(2, 2) = 5;  // set by someone else: kept
  // Set to 3 in place of the 7 from the build: the second node allocation must not count the nodes
  // afresh.
  corner.mesh->node_count = 3;
  corner.mesh->allocate_nodes_mesh_2d();
  EXPECT_EQ(corner.code(3, 3), 9);
  EXPECT_EQ(corner.code(2, 2), 5);
  EXPECT_EQ(corner.mesh->node_count, 3);
  EXPECT_EQ(corner.mesh->interior_cell_count, 0);
  full.mesh->allocate_nodes_mesh_2d();
  // The nine uncoded inner cells are added to the 9 already counted, since this call does not
  // start the count at 0.
  EXPECT_EQ(full.mesh->interior_cell_count, 18);
}

TEST(RegularGrid2D, MaskBytesFromRealValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The values meet each step of the conversion: 0.5 and -0.7 are cut to 0, 256 and 512.9 have a
  // low byte of 0, 257 leaves 1, -256.5 becomes -256 and leaves 0, and nan gives 0.
  const std::vector<float> values = {0.5f,  256.0f, 512.9f, nan,   -1.0f, 257.0f,
                                     -0.7f, 1e10f,  3.9f,   -2.5f, 1.0f,  -256.5f};
  const std::vector<int> bytes = {0, 0, 0, 0, -1, 1, 0, 0, 3, -2, 1, 0};
  QUOR_REAL_2D array;
  fill(array, 4, 3, values);
  const Built b = build(array);
  EXPECT_EQ(row_of(b.mesh->active_mask), bytes);
  EXPECT_EQ(b.mesh->active_cell_count, 5);
  // The interior cells: (2, 2) holds 257 with -0.7 to its right and 256
  // below it; (3, 2) holds -0.7 and gets no code.
  EXPECT_EQ(b.code(2, 2), 2 | 4);
  EXPECT_EQ(b.code(3, 2), 0);
}

// A multi-block array: each block lands at its origin in cells of the
// array's dx and dy, rounded to the nearest.
TEST(RegularGrid2D, BlocksPlacedByTheirOrigins) {
  for (const bool integers : {false, true}) {
    SCOPED_TRACE(integers ? "integer blocks" : "real blocks");
    HEADER_QUOR_ARRAY h;
    // Assigns only the generic part of the header; the block count and block headers follow
    // separately.
    static_cast<HEADER_QUOR_GENERIC&>(h) = grid_header(6, 5, 2.0);
    h.nbblocks = 2;
    // Origins off the cell edges test the rounding: 4.1 / 2 = 2.05 goes to 2 and 7.2 / 2 = 3.6
    // goes to 4.
    h.block_headers = {grid_header(2, 2, 2.0, 4.1, 2.0), grid_header(3, 1, 2.0, 3.0, 7.2)};
    std::unique_ptr<QUOR_ARRAY> array;
    if (integers) {
      auto a = std::make_unique<QUOR_NODES_MB_2D>();
      a->init_array(h);
      a->block(1)->values[0] = 5;
      // Entry 3 of a 2 by 2 block is its cell (2, 2); with the block's offset (2, 1) that is cell
      // (4, 3) of the mesh.
      a->block(1)->values[3] = -2;
      a->block(2)->values[2] = 300;  // byte 44
      array = std::move(a);
    } else {
      auto a = std::make_unique<QUOR_REAL_MB_2D>();
      a->init_array(h);
      a->block(1)->values[0] = 5.5f;
      a->block(1)->values[3] = -2.5f;
      // The real blocks are cut towards zero before the byte is taken, so 5.5, -2.5 and 300 must
      // give the same mask as the integer blocks.
      a->block(2)->values[2] = 300.0f;
      array = std::move(a);
    }
    test::TestMesh2D mesh;
    mesh.nx = 6;
    mesh.ny = 5;
    mesh.dx = mesh.dy = 2.0;
    mesh.nodes_from_array_mesh_2d(*array);
    // Block 1 at offset (2, 1): cells (3, 2) and (4, 3). Block 2 at offset
    // (2, 4) (3 / 2 = 1.5 rounds away from zero): its third cell is (5, 5).
    std::vector<int> expected(30, 0);
    // The mask is stored row by row, so cell (i, j) is at (j - 1) * 6 + (i - 1); cell (3, 2) is
    // entry 8.
    expected[(2 - 1) * 6 + (3 - 1)] = 5;
    expected[(3 - 1) * 6 + (4 - 1)] = -2;
    expected[(5 - 1) * 6 + (5 - 1)] = 44;
    EXPECT_EQ(row_of(mesh.active_mask), expected);
    EXPECT_EQ(mesh.active_cell_count, 3);
  }
}

TEST(RegularGrid2D, ArraysThatDoNotFitChangeNothing) {
  // The reference state: nine active cells, one of them interior. Four arrays are refused in turn,
  // and the mask and counts are compared only after the last.
  Built b = build(*drawn({"###", "###", "###"}));
  const std::vector<int> before = row_of(b.mesh->active_mask);
  EXPECT_THROW(b.mesh->nodes_from_array_mesh_2d(*drawn({"##", "##"})), ArgumentError);

  HEADER_QUOR_ARRAY h;
  static_cast<HEADER_QUOR_GENERIC&>(h) = grid_header(3, 3);
  h.nbblocks = 2;
  // The second block is 2 cells wide at offset 2, so it would reach column 4 of a grid with 3.
  h.block_headers = {grid_header(1, 1, 1.0, 0.0, 0.0), grid_header(2, 2, 1.0, 2.0, 0.0)};
  QUOR_INTEGER_MB_2D outside;
  outside.init_array(h);
  EXPECT_THROW(b.mesh->nodes_from_array_mesh_2d(outside), ArgumentError);
  // An origin of -1 puts the block's first column before column 1, the opposite side from the case
  // above.
  h.block_headers[1] = grid_header(2, 2, 1.0, -1.0, 0.0);
  QUOR_INTEGER_MB_2D below;
  below.init_array(h);
  EXPECT_THROW(b.mesh->nodes_from_array_mesh_2d(below), ArgumentError);

  QUOR_REAL_2D unfilled;
  unfilled.init_array(grid_header(3, 3));
  // The header fits this time; what is missing is the data to read.
  unfilled.free_data_array();
  EXPECT_THROW(b.mesh->nodes_from_array_mesh_2d(unfilled), ArgumentError);

  EXPECT_EQ(row_of(b.mesh->active_mask), before);
  EXPECT_EQ(b.mesh->active_cell_count, 9);
  EXPECT_EQ(b.mesh->interior_cell_count, 1);

  // A fitting array replaces the grids; another kind leaves every cell out.
  b.mesh->nodes_from_array_mesh_2d(*drawn({"...", ".#.", "..."}));
  EXPECT_EQ(b.mesh->active_cell_count, 1);
  EXPECT_EQ(b.code(2, 2), 15);
  QUOR_DOUBLE_2D doubles;
  fill(doubles, 3, 3, std::vector<double>(9, 1.0));
  b.mesh->nodes_from_array_mesh_2d(doubles);
  EXPECT_EQ(b.mesh->active_cell_count, 0);
  EXPECT_EQ(b.code(2, 2), 0);
}

// ---- numpy -------------------------------------------------------------------

// Each case file: mode (1 codes in one direction, 2 in two, 3 point
// selection), then its data; the answer goes to the file + ".numpy".
constexpr const char* kOracle = R"PY(
import sys

import numpy as np


def nint(w):
    return np.where(w >= 0, np.floor(w + 0.5), -np.floor(-w + 0.5)).astype(np.int64)


def mask_bytes(kind, values):
    if kind == 0:
        whole = values.astype(np.int64)
    else:
        bad = ~np.isfinite(values)
        whole = np.trunc(np.where(bad, 0, values)).astype(np.int64)
    return (whole & 0xFF).astype(np.uint8).view(np.int8)


def codes(mode, buf):
    kind, nx, ny = (int(v) for v in np.frombuffer(buf, "<i4", 3, 4))
    dt = "<i4" if kind == 0 else "<f4"
    v = np.frombuffer(buf, dt, nx * ny, 16).reshape(ny, nx)
    if mode == 1:
        m = mask_bytes(kind, v[0])
        c = np.zeros(nx, np.int8)
        if nx >= 3:
            a = m[1:-1] != 0
            k = (m[:-2] <= 0) * 1 + (m[2:] <= 0) * 2
            c[1:-1] = np.where(a, k, 0)
            inner = int(np.sum(a & (k == 0)))
        else:
            inner = 0
    else:
        m = mask_bytes(kind, v)
        c = np.zeros((ny, nx), np.int8)
        inner = 0
        if nx >= 3 and ny >= 3:
            a = m[1:-1, 1:-1] != 0
            k = ((m[1:-1, :-2] == 0) * 1 + (m[1:-1, 2:] == 0) * 2
                 + (m[:-2, 1:-1] == 0) * 4 + (m[2:, 1:-1] == 0) * 8)
            c[1:-1, 1:-1] = np.where(a, k, 0)
            inner = int(np.sum(a & (k == 0)))
    active = int(np.count_nonzero(m))
    return c.tobytes() + np.array([active, inner], "<i4").tobytes()


def select(buf):
    nx, ny = (int(v) for v in np.frombuffer(buf, "<i4", 2, 4))
    x0, y0, dx, dy, tx, ty = np.frombuffer(buf, "<f8", 6, 12)
    world, n = (int(v) for v in np.frombuffer(buf, "<i4", 2, 60))
    mask = np.frombuffer(buf, np.int8, nx * ny, 68).reshape(ny, nx)
    p = np.frombuffer(buf, "<f8", 2 * n, 68 + nx * ny).reshape(n, 2)
    if world != 1:
        tx = ty = 0.0

    def cell(x, o, d):
        u = x - o
        u = np.where(np.abs(u) < 1e-8, 0.0, u)
        return nint(u / d + 0.5)

    i = cell(p[:, 0] - tx, x0, dx)
    j = cell(p[:, 1] - ty, y0, dy)
    inside = (i >= 1) & (i <= nx) & (j >= 1) & (j <= ny)
    keep = np.zeros(n, bool)
    keep[inside] = mask[j[inside] - 1, i[inside] - 1] != 0
    chosen = np.nonzero(keep)[0] + 1
    return np.array([chosen.size], "<i4").tobytes() + chosen.astype("<i4").tobytes()


for name in sys.argv[1:]:
    with open(name, "rb") as f:
        buf = f.read()
    mode = int(np.frombuffer(buf, "<i4", 1)[0])
    out = codes(mode, buf) if mode in (1, 2) else select(buf)
    with open(name + ".numpy", "wb") as f:
        f.write(out)
)PY";

template <class T>
void put(std::string& out, const T& value) {
  // Copies the raw bytes, so T must be a plain value type. The script reads little-endian numbers,
  // which is what this gives on a little-endian machine.
  out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

template <class T>
T get(const std::string& in, std::size_t& at) {
  T value{};
  // memcpy because the offset need not be aligned for T: the answers start with any number of
  // single bytes. A read past the end gives a zero value instead of touching memory outside the
  // string.
  if (at + sizeof(T) <= in.size()) std::memcpy(&value, in.data() + at, sizeof(T));
  // The offset moves on even after a short read, so successive calls walk through the fields in
  // order.
  at += sizeof(T);
  return value;
}

// Holds one random grid twice: as an array for the mesh and as the bytes of the case file for
// numpy.
struct CodesCase {
  std::int32_t mode = 1;
  std::unique_ptr<QUOR_ARRAY> array;
  std::string file;
};

CodesCase random_codes_case(std::mt19937& random, std::int32_t mode) {
  // Sizes start at 1 so that grids too small to have codes turn up; 0 to 9 indexes the ten-entry
  // value tables below.
  std::uniform_int_distribution<int> size(1, 14), pick(0, 9);
  const std::int32_t nx = size(random);
  // In one direction the array gets 1 to 3 rows, of which only the first may count; a draw of 14,
  // for example, gives 14 % 3 + 1 = 3.
  const std::int32_t ny = mode == 1 ? size(random) % 3 + 1 : size(random);
  const std::int32_t kind = std::bernoulli_distribution(0.5)(random) ? 0 : 1;
  CodesCase c;
  c.mode = mode;
  // The order is fixed by the script: mode, kind, nx and ny fill bytes 0 to 15, and the values
  // start at byte 16.
  put(c.file, mode);
  put(c.file, kind);
  put(c.file, nx);
  put(c.file, ny);
  const std::size_t cells = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  // Mostly active cells, with negative bytes and multiples of 256 among them.
  const std::int32_t integers[] = {0, 0, 1, 1, 1, -1, -130, 256, 257, 4};
  const float reals[] = {0.0f,  0.7f,  1.0f,   1.0f,   2.9f,
                         -1.5f, -0.5f, 256.2f, 513.0f, std::numeric_limits<float>::quiet_NaN()};
  if (kind == 0) {
    auto a = std::make_unique<QUOR_INTEGER_2D>();
    a->init_array(grid_header(nx, ny));
    a->allocate_data_array();
    // The assignment yields the array element, so the file receives the same value in the
    // element's own width.
    for (std::size_t k = 0; k < cells; ++k) put(c.file, a->values[k] = integers[pick(random)]);
    c.array = std::move(a);
  } else {
    auto a = std::make_unique<QUOR_REAL_2D>();
    a->init_array(grid_header(nx, ny));
    a->allocate_data_array();
    for (std::size_t k = 0; k < cells; ++k) put(c.file, a->values[k] = reals[pick(random)]);
    c.array = std::move(a);
  }
  return c;
}

struct SelectionCase {
  std::unique_ptr<test::TestMesh2D> mesh = std::make_unique<test::TestMesh2D>();
  EXCHANGE_LIST_OF_VERTEX points;
  // 1 means that the points include the grid's translation; the other values leave it out.
  std::int8_t world = 0;
  std::string file;
};

SelectionCase random_selection_case(std::mt19937& random) {
  std::uniform_int_distribution<int> size(1, 12);
  SelectionCase c;
  test::TestMesh2D& m = *c.mesh;
  QUOR_INTEGER_2D array;
  HEADER_QUOR_GENERIC h = grid_header(size(random), size(random), 1.5, 100.0, -20.0);
  // The steps differ, 1.5 against 0.75, so that exchanging dx and dy would change which points are
  // chosen.
  h.dy = 0.75;
  array.init_array(h);
  array.translx = 5000.0;
  array.transly = 7000.0;
  array.allocate_data_array();
  std::bernoulli_distribution active(0.6);
  for (std::int32_t& v : array.values) v = active(random) ? 1 : 0;
  m.set_geometry_mesh_2d(array);
  m.nodes_from_array_mesh_2d(array);
  // 0 and -1 are both tried, as only the value 1 may bring in the translation.
  const std::int8_t worlds[] = {1, 0, -1};
  c.world = worlds[std::uniform_int_distribution<int>(0, 2)(random)];
  const double tx = c.world == 1 ? m.translation.x : 0.0;
  const double ty = c.world == 1 ? m.translation.y : 0.0;
  const std::int32_t n = std::uniform_int_distribution<int>(0, 40)(random);
  // Three places more than the count: the selection must stop at the count and not run into the
  // unused ones.
  c.points.allocate_exchange_list_of_vertex(n + 3);
  c.points.count = n;
  // Fractions from -0.2 to 1.2 of the grid's width and height put some points outside on either
  // side.
  std::uniform_real_distribution<double> u(-0.2, 1.2);
  for (std::int32_t k = 1; k <= n; ++k) {
    VERTEX& p = c.points.point(k);
    p = VERTEX(m.origin.x + tx + u(random) * m.nx * m.dx, m.origin.y + ty + u(random) * m.ny * m.dy,
               k * 0.5);
    // The id, use count and z value vary with k, so the comparison at the end shows whether whole
    // points were copied and not just x and y.
    p.id = k;
    p.use_count = k % 3;
    // Edges: the right and upper edges belong to the next cell.
    if (k % 7 == 0) p.x = m.origin.x + tx + m.nx * m.dx;
    // On the upper edge with ny = 4 the distance from the origin is 4 * 0.75 = 3, and 3 / 0.75 +
    // 0.5 = 4.5 rounds to row 5, which is outside the grid.
    if (k % 11 == 0) p.y = m.origin.y + ty + m.ny * m.dy;
  }
  // The layout the script reads by fixed offsets: mode at byte 0, extents at 4, six doubles at 12,
  // world flag and count at 60, mask at 68, then the points. A change here needs the same change
  // in kOracle.
  put(c.file, std::int32_t{3});
  put(c.file, m.nx);
  put(c.file, m.ny);
  for (double v : {m.origin.x, m.origin.y, m.dx, m.dy, m.translation.x, m.translation.y}) {
    put(c.file, v);
  }
  put(c.file, std::int32_t{c.world});
  put(c.file, n);
  // The mesh's own mask is written, so this case tests the choice of points and not the making of
  // the mask.
  c.file.append(reinterpret_cast<const char*>(m.active_mask.data()), m.active_mask.size());
  for (std::int32_t k = 1; k <= n; ++k) {
    put(c.file, c.points.point(k).x);
    put(c.file, c.points.point(k).y);
  }
  return c;
}

TEST(RegularGridsAgainstNumpy, CodesCountsAndPointSelections) {
  ASSERT_TRUE(std::filesystem::exists(test::python))
      << test::python << " is missing: the numpy oracle cannot run (scripts/setup installs it)";
  TempDir dir;
  test::write_file(dir / "oracle.py", kOracle);
  // The fixed seed gives the same sequence of random numbers on each run, so a failing trial
  // number can be found again.
  std::mt19937 random(39);
  std::vector<CodesCase> codes;
  std::vector<SelectionCase> selections;
  // The 70 case files go to one run of the script, which answers each in a file of its own.
  std::vector<std::string> args = {test::python, dir / "oracle.py"};
  for (int trial = 0; trial < 40; ++trial) {
    // Even trials use one direction and odd trials two, 20 of each.
    codes.push_back(random_codes_case(random, trial % 2 + 1));
    args.push_back(dir / ("codes" + std::to_string(trial)));
    test::write_file(args.back(), codes.back().file);
  }
  for (int trial = 0; trial < 30; ++trial) {
    selections.push_back(random_selection_case(random));
    args.push_back(dir / ("points" + std::to_string(trial)));
    test::write_file(args.back(), selections.back().file);
  }
  const ProgramResult run = test::tool_result(args, "python3-numpy");
  // Without a successful run the answer files read below may not exist, so the test stops with the
  // script's output.
  ASSERT_EQ(run.exit_status, 0) << "numpy oracle failed:\n" << run.output;

  for (std::size_t t = 0; t < codes.size(); ++t) {
    SCOPED_TRACE(testing::Message() << "codes trial " << t);
    const CodesCase& c = codes[t];
    const std::string want = test::read_file(dir / ("codes" + std::to_string(t)) + ".numpy");
    std::unique_ptr<MESH_1D> mesh;
    if (c.mode == 1) {
      mesh = std::make_unique<test::TestMesh1D>();
      mesh->set_geometry_mesh_1d(*c.array);
      mesh->allocate_grid_mesh_1d(*c.array);
    } else {
      // Held by its own type for the two-dimensional calls, then moved to the base pointer so that
      // the checks below serve both modes.
      auto two = std::make_unique<test::TestMesh2D>();
      two->set_geometry_mesh_2d(*c.array);
      two->nodes_from_array_mesh_2d(*c.array);
      mesh = std::move(two);
    }
    const std::size_t n = mesh->border_mask.size();
    // An answer is one byte per cell followed by two 32-bit counts, active then interior, which
    // makes n + 8 bytes.
    ASSERT_EQ(want.size(), n + 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mesh->border_mask.data()), n),
              want.substr(0, n));
    std::size_t at = n;
    EXPECT_EQ(mesh->active_cell_count, get<std::int32_t>(want, at));
    EXPECT_EQ(mesh->interior_cell_count, get<std::int32_t>(want, at));
  }
  for (std::size_t t = 0; t < selections.size(); ++t) {
    SCOPED_TRACE(testing::Message() << "selection trial " << t);
    const SelectionCase& c = selections[t];
    const std::string want = test::read_file(dir / ("points" + std::to_string(t)) + ".numpy");
    std::size_t at = 0;
    const auto chosen = get<std::int32_t>(want, at);
    const auto result = c.mesh->active_exchange_points_mesh_2d(c.points, c.world);
    // The count must agree first: the loop below reads that many points from the result and as
    // many numbers from the answer.
    ASSERT_EQ(result->count, chosen);
    // The result is allocated to fit, with none of the spare places of the list given.
    ASSERT_EQ(result->capacity(), chosen);
    for (std::int32_t k = 1; k <= chosen; ++k) {
      // The script lists the chosen points by number from 1 in rising order, so this also checks
      // that the selection keeps the order of the list.
      const VERTEX& given = c.points.point(get<std::int32_t>(want, at));
      const VERTEX& got = result->point(k);
      EXPECT_EQ(
          std::make_tuple(got.x, got.y, got.z, got.id, got.dimension, got.use_count),
          std::make_tuple(given.x, given.y, given.z, given.id, given.dimension, given.use_count));
    }
  }
}

TEST(RegularGrid2D, ExchangePointsNeedAMask) {
  test::TestMesh2D mesh;
  EXCHANGE_LIST_OF_VERTEX points;
  // A mesh whose cells were never set has no mask to test the points against, so the call is
  // refused even for an empty list.
  EXPECT_THROW(mesh.active_exchange_points_mesh_2d(points, 1), ArgumentError);
  const Built b = build(*drawn({"#"}));
  const auto none = b.mesh->active_exchange_points_mesh_2d(points, 1);
  EXPECT_EQ(none->count, 0);
  // With a mask, an empty list gives a result whose point array exists with length 0. The check
  // comes first because the next line looks inside the optional.
  ASSERT_TRUE(none->points.has_value());
  EXPECT_TRUE(none->points->empty());
}

}  // namespace
}  // namespace vorozo
