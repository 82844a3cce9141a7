// Cells and borders in the mesh's storage: their arrays sized by the
// model's counts, a fixed number of allocations whatever the number of
// cells, and addresses that hold while the lists are filled.
//
// Allocations are counted in this program: every operator new, and every
// block the library maps (the test program is linked with --wrap=mmap).
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "network1d/border_fv_1d.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"
#include "network1d/support/network_support.hpp"
#include "support/replaced_allocation.hpp"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

}  // namespace

void* replaced_allocation(std::size_t size, std::size_t alignment) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return vorozo::test::from_malloc(size, alignment);
}

extern "C" void* __real_mmap(void* address, std::size_t length, int protection, int flags, int fd,
                             off_t offset);
extern "C" void* __wrap_mmap(void* address, std::size_t length, int protection, int flags, int fd,
                             off_t offset) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return __real_mmap(address, length, protection, flags, fd, offset);
}

namespace vorozo {
namespace {

TEST(Storage1D, ArraysTakeTheirLengthsFromTheModelCounts) {
  test::TestMesh1DFV mesh;
  mesh.unknown_count = 4;      // number_of_unknowns
  mesh.node_value_count = 2;   // number_of_node_values
  mesh.node_array_size_a = 5;  // number_of_rhs_terms
  mesh.node_array_size_b = 5;
  mesh.border_unknown_count = 2;  // number_of_border_values
  mesh.border_flux_count = 6;     // number_of_fluxes
  mesh.border_extra_count = 7;    // number_of_extra_values
  mesh.number_of_bc_coefficients = 3;
  mesh.number_of_section_values = 5;
  mesh.number_of_tabular_relations = 2;
  test::make_reach(mesh, 3, 2.0);
  init_dynamic_list_of_nodes_1d_fv(mesh.computed_nodes);
  init_dynamic_list_of_borders_1d_fv(mesh.computed_borders);
  for (NODE_1D_FV* cell : mesh.nodes) {
    mesh.computed_nodes.add_node_to_counted_list_1d_fv(cell);
    EXPECT_EQ(cell->unknowns().size(), 4U);
    EXPECT_EQ(cell->auxiliary_values().size(), 2U);
    EXPECT_EQ(cell->rhs().size(), 5U);
    EXPECT_EQ(cell->source().size(), 5U);
    EXPECT_EQ(cell->section_values().size(), 5U);
  }
  for (BORDER_FV_1D* border : mesh.borders) {
    mesh.computed_borders.add_border_to_counted_list_1d_fv(border);
    EXPECT_EQ(border->unknowns().size(), 4U);
    EXPECT_EQ(border->coefficients().size(), 2U);
    EXPECT_EQ(border->fluxes().size(), 6U);
    EXPECT_EQ(border->bc_coefficients().size(), 3U);
    EXPECT_EQ(border->tabular_relations().size(), 2U);
    EXPECT_EQ(border->bc_values().size(), border->kind == kBorderWithCondition ? 7U : 0U);
  }
  // In the mesh's arrays, one row each in table order.
  EXPECT_EQ(mesh.node_values.unknowns.dense().data(), mesh.nodes[0]->unknowns().data());
  EXPECT_EQ(mesh.nodes[2]->unknowns().data(), mesh.nodes[0]->unknowns().data() + 8);
  EXPECT_EQ(mesh.border_values.fluxes.dense().data() + 6, mesh.borders[1]->fluxes().data());
}

// The allocations made by building a reach of n rectangular cells with
// their borders and values. The borders take no tabulated-relation holders:
// those (two tables each, made by the border) are not yet in the mesh's
// arrays.
long allocations_to_build(std::int32_t n) {
  test::TestMesh1DFV mesh;
  mesh.number_of_tabular_relations = 0;
  allocations = 0;
  counting = true;
  test::make_reach(mesh, n, 2.0);
  counting = false;
  return allocations.load();
}

TEST(Storage1D, BuildingTakesAsManyAllocationsForTenTimesTheCells) {
  const long small = allocations_to_build(1000);
  const long large = allocations_to_build(10000);
  EXPECT_EQ(small, large);
  EXPECT_GT(small, 0);
  EXPECT_LT(small, 60);  // a few per array, none per cell
}

TEST(Storage1D, AddressesTakenBeforeTheListsAreFilledStillDesignateTheValues) {
  test::TestMesh1DFV mesh;
  mesh.reconstruction = 2;
  test::make_reach(mesh, 50, 2.0);
  NODE_1D_FV& cell = *mesh.nodes[20];
  double* area = &cell.unknowns()[1].previous_value;
  double* width = cell.section_values()[3];
  double* side = mesh.borders[20]->unknowns()[1].left_value;
  init_dynamic_list_of_nodes_1d_fv(mesh.computed_nodes);
  init_dynamic_list_of_borders_1d_fv(mesh.computed_borders);
  init_dynamic_list_of_borders_1d_fv(mesh.averaged_borders);
  for (NODE_1D_FV* c : mesh.nodes) mesh.computed_nodes.add_node_to_counted_list_1d_fv(c);
  for (BORDER_FV_1D* b : mesh.borders) {
    mesh.computed_borders.add_border_to_counted_list_1d_fv(b);
    mesh.averaged_borders.add_border_to_average_list_1d_fv(b, 3);
  }
  mesh.add_border_1d_fv<test::TestBorder1D>();  // a border made afterwards
  *area = 12.5;
  *width = 2.5;
  *side = -1.0;
  EXPECT_EQ(cell.unknowns()[1].previous_value, 12.5);
  EXPECT_EQ(mesh.node_values.unknowns.dense()[20 * 3 + 1].previous_value, 12.5);
  EXPECT_EQ(*cell.section_values()[3], 2.5);
  EXPECT_EQ(*mesh.borders[20]->unknowns()[1].left_value, -1.0);
  cell.compute_section_node_1d_fv(kLevelStart);
  EXPECT_EQ(*cell.section_values()[1], 5.0);
}

}  // namespace
}  // namespace vorozo
