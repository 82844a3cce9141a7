// The results set of the 1-D cells: the bed file's bytes, the steps the
// set holds, and a stored step read back into the cells at the stored
// (float) precision.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/error.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"
#include "network1d/support/network_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// Builds the bytes a value file is expected to hold. The bits are copied into an integer and taken
// lowest byte first, so 1.5F, with bits 3fc00000, gives 00 00 c0 3f on a host of either byte
// order.
std::string float_bytes(std::initializer_list<float> values) {
  std::string out;
  for (const float v : values) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int k = 0; k < 4; ++k) out += static_cast<char>((bits >> (8 * k)) & 0xff);
  }
  return out;
}

// Fills previous_value alone. The estimation keeps what it had, so the checks after the read can
// tell that reading a step writes both.
void set_state(NODE_1D_FV& cell, double bed, double area, double discharge) {
  cell.unknowns()[0].previous_value = bed;
  cell.unknowns()[1].previous_value = area;
  cell.unknowns()[2].previous_value = discharge;
}

TEST(ResultFiles1D, BedFileStepsAndAStepReadBackAtStoredPrecision) {
  test::TempDir dir;
  test::TestMesh1DFV mesh;
  test::make_cells(mesh, 2);
  for (NODE_1D_FV* cell : mesh.nodes) cell->allocate_sources_node_fv();
  mesh.number_of_nodes = 2;
  mesh.output_directory = dir.path();
  set_state(*mesh.nodes[0], 0.1, 1.0 / 3.0, 2.0 / 3.0);
  set_state(*mesh.nodes[1], -2.5, 7.0, -0.1);
  *mesh.nodes[0]->section_values()[1] = 0.25;
  *mesh.nodes[1]->section_values()[1] = 1.5;
  // The lengths differ so that the stored source shows its factor: 0.5 * 10 = 5 for cell 1 and -2
  // * 4 = -8 for cell 2.
  mesh.nodes[0]->length = 10.0;
  mesh.nodes[1]->length = 4.0;
  ASSERT_FALSE(mesh.nodes[0]->source().empty());
  mesh.nodes[0]->source()[0] = 0.5;
  mesh.nodes[1]->source()[0] = -2.0;
  mesh.create_result_files_1d_fv();
  EXPECT_EQ(test::read_file(dir / "network1.RB"), float_bytes({0.1F, -2.5F}));

  mesh.iteration = 4;
  mesh.current_time = 1.5;
  mesh.write_results_step_1d_fv();
  // Cell 1 changes between the two writes, so the bytes of step 1 cannot be mistaken for those of
  // step 2, and a later read of step 1 has something to replace.
  set_state(*mesh.nodes[0], 99.0, 5.0, 6.0);
  mesh.write_results_step_1d_fv();
  EXPECT_EQ(mesh.results_1d.step_count, 2);
  // Step 1 of each value file: area, depth, discharge, source x length.
  const struct {
    const char* file;
    std::string first_step;
  } columns[] = {
      {"network1.RA", float_bytes({1.0F / 3.0F, 7.0F})},
      {"network1.RH", float_bytes({0.25F, 1.5F})},
      {"network1.RQ", float_bytes({2.0F / 3.0F, -0.1F})},
      {"network1.RS", float_bytes({5.0F, -8.0F})},
  };
  // Two cells of 4 bytes each make 8 bytes a step, so the first 8 bytes are the whole of step 1.
  for (const auto& c : columns)
    EXPECT_EQ(test::read_file(dir / c.file).substr(0, 8), c.first_step) << c.file;

  // Refused steps change nothing.
  for (const std::int32_t step : {0, 3, -1}) {
    // Two steps are stored and counted from 1, so 0, -1 and 3 all lie outside. The area 5 is the
    // one set before the second write and must survive each refusal.
    EXPECT_THROW(mesh.read_results_1d_fv(step), ArgumentError) << step;
    EXPECT_EQ(mesh.nodes[0]->unknowns()[1].previous_value, 5.0) << step;
  }
  mesh.read_results_1d_fv(1);
  const UNKNOWNS_NODE* u = mesh.nodes[0]->unknowns().data();
  // 1/3 has no exact float, so the expected value takes the same way through float and back;
  // comparing with the double 1.0 / 3.0 would fail.
  EXPECT_EQ(u[1].previous_value, static_cast<double>(static_cast<float>(1.0 / 3.0)));
  EXPECT_EQ(u[1].estimation, static_cast<double>(static_cast<float>(1.0 / 3.0)));
  EXPECT_EQ(u[2].previous_value, static_cast<double>(static_cast<float>(2.0 / 3.0)));
  // The section follows the restored area.
  EXPECT_EQ(*mesh.nodes[0]->section_values()[0], static_cast<double>(1.0F / 3.0F));
  EXPECT_EQ(mesh.nodes[1]->unknowns()[2].estimation, static_cast<double>(static_cast<float>(-0.1)));

  // Created again: the bed file replaced, no step left.
  mesh.create_result_files_1d_fv();
  // Cell 1 still has the bed 99 set before step 2: reading step 1 brought back area and discharge
  // but left the bed alone.
  EXPECT_EQ(test::read_file(dir / "network1.RB"), float_bytes({99.0F, -2.5F}));
  EXPECT_EQ(mesh.results_1d.step_count, 0);
  EXPECT_THROW(mesh.read_results_1d_fv(1), ArgumentError);

  // A mesh without cells still gets its bed file, with no bytes in it.
  test::TestMesh1DFV empty;
  empty.output_directory = dir / "none";
  std::filesystem::create_directories(dir / "none");
  empty.create_result_files_1d_fv();
  EXPECT_EQ(test::read_file(dir / "none/network1.RB"), "");
}

}  // namespace
}  // namespace vorozo
