/*
 * Checks the binary state that a 2-D finite-volume mesh writes, from its byte layout to its error
 * reporting. The tests fill a mesh, write it to a file in a temporary directory and compare the
 * result with literal bytes, with the text a Python reader extracts, or with a stored reference
 * file. StateFixture supplies the same nodes and borders to the reader test and the byte test. The
 * last test covers refused input and a device that cannot take the data.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"
#include "mesh/support/mesh_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// Ten different values, one per size field, so two fields written in swapped order change the
// bytes. The -7 shows that the sign survives, as the byte f9.
void set_sizes(MESH_2D_FV& mesh) {
  mesh.border_unknown_count = 1;
  mesh.node_value_count = 2;
  mesh.node_array_size_a = 3;
  mesh.border_flux_count = 4;
  mesh.border_extra_count = 5;
  mesh.extra_unknown_count = 6;
  mesh.further_size_setting_1 = -7;
  mesh.node_array_size_b = 8;
  mesh.further_size_setting_2 = 9;
  mesh.unknown_count = 10;
}

std::string write_state(const MESH_2D_FV& mesh, const std::string& path) {
  BinaryFile file(path, BinaryFile::Mode::create);
  mesh.write_binary_state_mesh_2d_fv(file);
  file.close();
  return test::read_file(path);
}

TEST(BinaryState, EmptyMeshIsItsSevenRecords) {
  test::TestMesh2DFV mesh;
  set_sizes(mesh);
  test::TempDir dir;
  const std::string bytes = write_state(mesh, dir / "state");
  // Each record carries its length as a four-byte little-endian number before and after its
  // payload: M1 is 3, then 01 02 03, then 3 again, 11 bytes. The total is 11 + 12 + 11 + 3 * 12 =
  // 70, passed explicitly because a plain C string would end at the first zero byte.
  const std::string want(
      "\x03\0\0\0\x01\x02\x03\x03\0\0\0"      // M1
      "\x04\0\0\0\x04\x05\x06\xf9\x04\0\0\0"  // M2
      "\x03\0\0\0\x08\x09\x0a\x03\0\0\0"      // M3
      "\x04\0\0\0\0\0\0\0\x04\0\0\0"          // M4: no coefficient
      "\x04\0\0\0\0\0\0\0\x04\0\0\0"          // M6: no node
      "\x04\0\0\0\0\0\0\0\x04\0\0\0",         // M7: no border
      70);
  EXPECT_EQ(bytes, want);
}

// Two nodes and three borders, one of each shape the records take: no
// unknowns, empty references, no cell on one side, extra unknowns.
struct StateFixture {
  test::TestMesh2DFV mesh;
  // The fixture owns nodes and borders through pointers; the mesh lists take the raw addresses,
  // which stay valid while these vectors grow.
  std::vector<std::unique_ptr<NODE_2D_FV>> nodes;
  std::vector<std::unique_ptr<BORDER_FV_2D>> borders;
  double shared = 42.0;

  StateFixture() {
    set_sizes(mesh);
    mesh.rk_coefficients = {0.5, 0.25};
    for (int k = 0; k < 2; ++k) nodes.push_back(std::make_unique<NODE_2D_FV>());
    NODE_2D_FV& a = *nodes[0];
    a.index_i = 3;
    a.index_j = 4;
    a.position_number = 7;
    a.list_index = 1;
    a.counted = true;
    a.set_celerity(1.5);
    a.wet = false;
    // The file orders each unknown as estimation, next, previous, so {1, 2, 3} reads back as [3.0,
    // 1.0, 2.0].
    test::set_unknowns(a, {{1.0, 2.0, 3.0}, {-4.0, 5.0, 6.0}});  // next, previous, estimation
    test::set_values(a, FV_NODE_STORE::kAuxiliary, {0.125});
    // The null entry still counts: the reader reports two references.
    a.extras().value_references = {&shared, nullptr};
    NODE_2D_FV& b = *nodes[1];  // no unknowns, no auxiliary values
    b.index_i = 5;
    b.index_j = 4;
    b.list_index = 2;
    b.wet = true;
    for (int k = 0; k < 3; ++k) borders.push_back(std::make_unique<BORDER_FV_2D>());
    borders[0]->computed_position = 1;
    borders[0]->set_left_node(&a);
    borders[0]->set_right_node(&b);
    // The unknowns of a must exist by now, since the address of one is stored here. The file puts
    // the center value first, followed by the values referred to: 9.5, then 3.0 from a's
    // estimation, then b's open_area of 0.0. A null reference reads back as 0.0.
    test::set_unknowns(*borders[0], {{&a.unknowns()[0].estimation, &b.open_area, 9.5},
                                     {nullptr, nullptr, -1.0}});  // empty references
    test::set_values(*borders[0], FV_BORDER_STORE::kCoefficients, {0.75});
    test::set_values(*borders[0], FV_BORDER_STORE::kFluxes, {1.0, -2.0});
    borders[1]->computed_position = 2;
    borders[1]->set_right_node(&a);  // facing outside: no left cell
    // An array that is present but empty; the reader prints it as [], just as it does for the
    // third border, which has none.
    test::set_values(*borders[1], FV_BORDER_STORE::kFluxes, {});
    test::set_unknowns(*borders[1], {{&shared, &shared, 8.0}}, FV_BORDER_STORE::kExtraUnknowns);
    borders[2]->computed_position = 3;  // no arrays at all
    for (auto& n : nodes) mesh.computed_nodes.elements.push_back(n.get());
    // Pushing into elements directly leaves count alone, so it is set by hand.
    mesh.computed_nodes.count = 2;
    for (auto& br : borders) mesh.counted_borders.elements.push_back(br.get());
    mesh.counted_borders.count = 3;
  }
};

TEST(BinaryState, TwoNodesThreeBordersReadBackByStruct) {
  ASSERT_EQ(access(test::python, X_OK), 0) << test::python << " is missing";
  StateFixture f;
  test::TestMesh2DFV& mesh = f.mesh;
  test::TempDir dir;
  write_state(mesh, dir / "state");
  const ProgramResult r =
      test::tool_result({test::python, std::string(VOROZO_TEST_DATA) + "/binary_state_reader.py",
                         dir / "state", dir / "parsed"},
                        "python3");
  ASSERT_EQ(r.exit_status, 0) << r.output;
  EXPECT_EQ(test::read_file(dir / "parsed"),
            "m1: [1, 2, 3]\n"
            "m2: [4, 5, 6, -7]\n"
            "m3: [8, 9, 10]\n"
            "rk: [0.5, 0.25]\n"
            "node 1 cell: [3, 4]\n"
            "node 1 position: 7\n"
            "node 1 list_index: 1\n"
            "node 1 counted: True\n"
            "node 1 celerity: 1.5\n"
            "node 1 wet: False\n"
            "node 1 unknowns: [[3.0, 1.0, 2.0], [6.0, -4.0, 5.0]]\n"
            "node 1 auxiliary: [0.125]\n"
            "node 1 references: 2\n"
            "node 2 cell: [5, 4]\n"
            "node 2 position: 0\n"
            "node 2 list_index: 2\n"
            "node 2 counted: False\n"
            "node 2 celerity: 0.0\n"
            "node 2 wet: True\n"
            "node 2 unknowns: []\n"
            "node 2 auxiliary: []\n"
            "node 2 references: 0\n"
            "border 1 position: 1\n"
            "border 1 cells: [3, 4, 5, 4]\n"
            "border 1 unknowns: [[9.5, 3.0, 0.0], [-1.0, 0.0, 0.0]]\n"
            "border 1 coefficients: [0.75]\n"
            "border 1 fluxes: [1.0, -2.0]\n"
            "border 1 extra: []\n"
            "border 2 position: 2\n"
            "border 2 cells: [0, 0, 3, 4]\n"
            "border 2 unknowns: []\n"
            "border 2 coefficients: []\n"
            "border 2 fluxes: []\n"
            "border 2 extra: [[8.0, 42.0, 42.0]]\n"
            "border 3 position: 3\n"
            "border 3 cells: [0, 0, 0, 0]\n"
            "border 3 unknowns: []\n"
            "border 3 coefficients: []\n"
            "border 3 fluxes: []\n"
            "border 3 extra: []\n");
}

// The bytes of the fixture as the writer wrote them when its framing moved
// to the shared sequential records: they must not change.
TEST(BinaryState, TwoNodesThreeBordersByteForByte) {
  StateFixture f;
  test::TempDir dir;
  EXPECT_EQ(write_state(f.mesh, dir / "state"),
            test::read_file(std::string(VOROZO_TEST_DATA) + "/binary_state_2d_fv.bin"));
}

TEST(BinaryState, FailuresAreErrors) {
  test::TestMesh2DFV mesh;
  // The count decides how far the list is read: with 1 the null node is refused, and with 0
  // further down the same element is passed over.
  mesh.computed_nodes.elements = {nullptr};
  mesh.computed_nodes.count = 1;
  test::TempDir dir;
  {
    BinaryFile file(dir / "state", BinaryFile::Mode::create);
    EXPECT_THROW(mesh.write_binary_state_mesh_2d_fv(file), ArgumentError);
    file.close();
  }
  EXPECT_EQ(test::read_file(dir / "state"), "");  // refused before any write
  mesh.computed_nodes.count = 0;
  // On Linux this device fails writes for lack of space; where it is absent this part is skipped.
  if (access("/dev/full", W_OK) == 0) {
    try {
      BinaryFile full("/dev/full", BinaryFile::Mode::append);
      mesh.write_binary_state_mesh_2d_fv(full);
      // The close belongs inside the try because buffered data may reach the device only here, and
      // the error with it.
      full.close();
      ADD_FAILURE() << "a write to a full device was reported as done";
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find("/dev/full"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace vorozo
