// The 1-D lists: growth and re-initialisation, the counted lists' numbering
// and swaps, the test and average lists with the five averaging kinds, and
// the lists of meshes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/error.hpp"
#include "network1d/border_fv_1d.hpp"
#include "network1d/lists_1d_fv.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"
#include "network1d/support/network_support.hpp"

namespace vorozo {
namespace {

// A reach of four cells and five borders.
struct Reach {
  test::TestMesh1DFV mesh;
  Reach() { test::make_reach(mesh, 4, 2.0); }
  // Numbers are 1-based as in the lists, so cell(1) is mesh.nodes[0]. Operator [] does no range
  // check: callers must stay within 1..4 for cells and 1..5 for borders.
  NODE_1D_FV* cell(std::int32_t k) { return mesh.nodes[static_cast<std::size_t>(k - 1)]; }
  BORDER_FV_1D* border(std::int32_t k) { return mesh.borders[static_cast<std::size_t>(k - 1)]; }
};

TEST(Lists1D, GrowByTheStepOrTheRequestAndKeepTheirStorageWhenEmptied) {
  Reach r;
  DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT list;
  init_dynamic_list_of_nodes_1d_fv(list);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 0);
  EXPECT_EQ(list.growth_step, 100000);
  // The first addition finds no storage and grows the capacity from 0 by the whole step, to
  // 100000, although one entry is needed.
  list.add_node_to_list_1d_fv(r.cell(2));
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.capacity, 100000);
  EXPECT_EQ(list(1), r.cell(2));
  // A request larger than the step grows by the request.
  list.init_list_of_nodes_1d_fv(4);
  list.reserve_list_of_nodes_1d_fv(5);
  EXPECT_EQ(list.capacity, 100000);  // the storage was kept
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT borders;
  init_dynamic_list_of_borders_1d_fv(borders);
  EXPECT_EQ(borders.growth_step, 300000);
  borders.init_list_of_borders_1d_fv(2);
  // The step is now 2. A request for 5 exceeds it, so the capacity goes from 0 to 5; the request
  // for 1 that follows is smaller than the step, so 2 are added, giving 7, even though the list
  // still holds nothing.
  borders.reserve_list_of_borders_1d_fv(5);
  EXPECT_EQ(borders.capacity, 5);
  borders.reserve_list_of_borders_1d_fv(1);
  EXPECT_EQ(borders.capacity, 7);
  // Re-initialised, it is empty, keeps its storage, and writes entry 1 next.
  borders.init_list_of_borders_1d_fv();
  EXPECT_EQ(borders.count, 0);
  EXPECT_EQ(borders.capacity, 7);
  borders.add_border_to_list_1d_fv(r.border(3));
  EXPECT_EQ(borders(1), r.border(3));
  EXPECT_EQ(borders.capacity, 7);
  // Unlike the initialisation, the release gives the storage back, and the capacity returns to 0
  // with it.
  list.release_list_of_nodes_1d_fv();
  EXPECT_FALSE(list.has_storage());
  EXPECT_EQ(list.capacity, 0);
}

TEST(Lists1D, CountedCellsKnowTheirPlaceAndGetTheirTerms) {
  Reach r;
  DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT& list = r.mesh.computed_nodes;
  init_dynamic_list_of_nodes_1d_fv(list);
  // The cells join in an order other than their own numbers, so a list_index that merely copied
  // the cell number would be caught: cell 3 must get 1, cell 1 must get 2 and cell 4 must get 3.
  for (std::int32_t k : {3, 1, 4}) {
    EXPECT_FALSE(r.cell(k)->sources_allocated());
    list.add_node_to_list_1d_fv(r.cell(k));  // through the counted addition
  }
  EXPECT_EQ(r.mesh.number_of_computed_nodes(), 3);
  for (std::int32_t p = 1; p <= 3; ++p) EXPECT_EQ(list(p)->list_index, p);
  EXPECT_TRUE(r.cell(3)->counted);
  EXPECT_FALSE(r.cell(2)->counted);
  EXPECT_EQ(r.cell(1)->source().size(), 3U);
  EXPECT_EQ(r.cell(1)->rhs().size(), 3U);

  // The order 3, 1, 4 becomes 4, 1, 3. A swap must update list_index in both cells along with the
  // entries, since the swap by cell below has to agree with those places.
  list.swap_positions_in_list_of_nodes_1d_fv(1, 3);
  EXPECT_EQ(list(1), r.cell(4));
  EXPECT_EQ(r.cell(4)->list_index, 1);
  EXPECT_EQ(r.cell(3)->list_index, 3);
  // Here the cells are named instead of their places: 4, 1, 3 becomes 4, 3, 1.
  list.swap_nodes_in_counted_list_1d_fv(r.cell(1), r.cell(3));
  EXPECT_EQ(list(2), r.cell(3));
  EXPECT_EQ(list(3), r.cell(1));
  EXPECT_EQ(r.cell(1)->list_index, 3);
  // With itself: nothing.
  list.swap_positions_in_list_of_nodes_1d_fv(2, 2);
  list.swap_nodes_in_counted_list_1d_fv(r.cell(3), r.cell(3));
  EXPECT_EQ(list(2), r.cell(3));
  EXPECT_EQ(r.cell(3)->list_index, 2);
}

TEST(Lists1D, CountedBordersArePlacedAndSwappedWithTheirPositions) {
  Reach r;
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT& list = r.mesh.computed_borders;
  init_dynamic_list_of_borders_1d_fv(list);
  for (std::int32_t k : {1, 2, 3}) list.add_border_to_counted_list_1d_fv(r.border(k));
  EXPECT_EQ(r.border(2)->computed_position, 2);
  EXPECT_EQ(r.border(2)->fluxes().size(), 5U);

  // This overwrites the last entry and does not append: borders 1, 2, 3 become 1, 2, 4 and the
  // count stays 3.
  list.set_last_border_in_counted_list_1d_fv(r.border(4));
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list(3), r.border(4));
  EXPECT_EQ(r.border(4)->computed_position, 3);
  // Out of 1..count + 1: refused, nothing changes.
  for (const std::int32_t k : {0, 5}) {
    EXPECT_EQ(list.put_border_at_position_1d_fv(r.border(5), k), 0);
    EXPECT_EQ(r.border(5)->computed_position, 0);
  }
  EXPECT_EQ(list.put_border_at_position_1d_fv(r.border(5), 1), 1);
  EXPECT_EQ(list(1), r.border(5));
  // count + 1 stores past the count, room made first, the count kept.
  DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT tight;
  // A step of 1 makes the list exactly full after two additions, so storing at position 3 has to
  // grow it first, from 2 to 3.
  tight.init_list_of_borders_1d_fv(1);
  for (std::int32_t k : {1, 2}) tight.add_border_to_counted_list_1d_fv(r.border(k));
  EXPECT_EQ(tight.capacity, 2);
  EXPECT_EQ(tight.put_border_at_position_1d_fv(r.border(3), 3), 3);
  EXPECT_EQ(tight.count, 2);
  EXPECT_EQ(tight.capacity, 3);
  // Entry 3 lies past the count of 2, so it is read from the 0-based storage directly, at index 2.
  EXPECT_EQ(tight.elements[2], r.border(3));
  EXPECT_EQ(r.border(3)->computed_position, 3);
  // A border has one computed_position whichever counted list it joined last. Emptying this list
  // and adding borders 1 and 2 again makes their positions refer to it before the swaps are
  // checked.
  list.init_list_of_borders_1d_fv();
  for (std::int32_t k : {1, 2}) list.add_border_to_counted_list_1d_fv(r.border(k));

  list.swap_positions_in_list_of_borders_1d_fv(1, 2);
  EXPECT_EQ(list(1), r.border(2));
  EXPECT_EQ(r.border(2)->computed_position, 1);
  list.swap_borders_in_counted_list_1d_fv(r.border(1), r.border(2));
  EXPECT_EQ(list(1), r.border(1));
  EXPECT_EQ(r.border(1)->computed_position, 1);
  EXPECT_EQ(r.border(2)->computed_position, 2);

  DYNAMIC_LIST_OF_BORDERS_1D_FV_TEST& test = r.mesh.front_borders;
  init_dynamic_list_of_borders_1d_fv(test);
  // Joining a test list also marks the border: test_mark becomes 255.
  test.add_border_to_list_1d_fv(r.border(4));
  EXPECT_EQ(r.border(4)->test_mark, 255);
  EXPECT_EQ(test(1), r.border(4));
}

// The average list with one border of each kind 1 to 5, all computed, and
// a sixth border of kind 5 not computed.
struct Averages {
  test::TestMesh1DFV mesh;
  // The reference binds to a member of mesh, so mesh must stay declared before it: members are
  // constructed in the order of their declaration.
  DYNAMIC_LIST_OF_AVERAGE_BORDERS_1D_FV& list = mesh.averaged_borders;
  Averages() {
    test::make_reach(mesh, 5, 1.0);
    mesh.dt = 2.0;
    init_dynamic_list_of_borders_1d_fv(mesh.computed_borders);
    init_dynamic_list_of_borders_1d_fv(list);
    for (std::int32_t k = 1; k <= 6; ++k) {
      BORDER_FV_1D& b = border(k);
      // Border 6 stays out of the computed list, which is what the integrals test relies on to see
      // it skipped.
      if (k <= 5) mesh.computed_borders.add_border_to_counted_list_1d_fv(&b);
      // The flux array must exist before the two writes below. Border 6 did not go through the
      // counted addition, so it depends on this call for it.
      b.allocate_flux_values_border_fv_1d();
      b.fluxes()[0] = 1.0;
      b.fluxes()[1] = -3.0;
      // The center values are 10, 20 and 30. The third one, 30, is the discharge that kinds 4 and
      // 5 integrate.
      for (std::size_t u = 0; u < 3; ++u) b.unknowns()[u].center_value = 10.0 * (u + 1);
      list.add_border_to_average_list_1d_fv(&b, static_cast<std::uint8_t>(k <= 5 ? k : 5));
    }
  }
  BORDER_FV_1D& border(std::int32_t k) { return *mesh.borders[static_cast<std::size_t>(k - 1)]; }
};

TEST(AverageList1D, AKindStartsItsStoresAndEachBorderIsListedOnce) {
  Averages a;
  EXPECT_EQ(a.list.count, 6);
  for (std::int32_t k = 1; k <= 6; ++k) EXPECT_EQ(a.border(k).average_index, k);
  // Border 2 is already listed, so the second addition changes nothing: the count stays 6 and its
  // kind stays 2, not the 1 asked for here.
  a.list.add_border_to_average_list_1d_fv(&a.border(2), 1);
  EXPECT_EQ(a.list.count, 6);
  EXPECT_EQ(a.border(2).which_average, 2);
  // The kind decides which stores exist: 1 has value sums, 2 flux sums, 3 both, 4 one scalar and 5
  // two scalars.
  EXPECT_EQ(a.border(1).value_sums().size(), 3U);
  EXPECT_FALSE(a.border(1).has_flux_sums());
  EXPECT_EQ(a.border(2).flux_sums().size(), 5U);
  EXPECT_EQ(a.border(3).flux_sums().size(), 5U);
  EXPECT_EQ(a.border(3).value_sums().size(), 3U);
  EXPECT_NE(a.border(4).scalar_sum_1(), nullptr);
  EXPECT_EQ(a.border(4).scalar_sum_2(), nullptr);
  EXPECT_NE(a.border(5).scalar_sum_2(), nullptr);

  // A replacement takes the place and the kind; the listed one keeps its
  // index.
  BORDER_FV_1D& fresh = a.mesh.add_border_1d_fv<test::TestBorder1D>();
  fresh.prepare_border_fv_1d(a.mesh, 99);
  a.list.replace_border_in_average_list_1d_fv(&a.border(3), &fresh);
  EXPECT_EQ(a.list(3), &fresh);
  EXPECT_EQ(fresh.average_index, 3);
  EXPECT_EQ(fresh.which_average, 3);
  EXPECT_EQ(fresh.flux_sums().size(), 5U);
  EXPECT_EQ(a.border(3).average_index, 3);

  // This border was made outside a mesh and was not prepared, so the list refuses it with an
  // ArgumentError.
  test::TestBorder1D alone;
  EXPECT_THROW(a.list.add_border_to_average_list_1d_fv(&alone, 1), ArgumentError);
}

TEST(AverageList1D, ListsMadeAgainLetTheirBordersBeListedAgain) {
  Averages a;
  // Emptying the list is not enough: the borders still carry indices 1 to 6 from their first
  // listing. The mesh's initialisation clears these too, so border 4 can join again, this time
  // with kind 2 in place of 4.
  a.mesh.init_lists_mesh_1d_fv();
  EXPECT_EQ(a.list.count, 0);
  for (std::int32_t k = 1; k <= 6; ++k) EXPECT_EQ(a.border(k).average_index, 0);
  a.list.add_border_to_average_list_1d_fv(&a.border(4), 2);
  a.list.add_border_to_average_list_1d_fv(&a.border(4), 2);
  EXPECT_EQ(a.list.count, 1);
  EXPECT_EQ(a.list(1), &a.border(4));
  EXPECT_EQ(a.border(4).average_index, 1);
  EXPECT_EQ(a.border(4).which_average, 2);
}

TEST(AverageList1D, IntegralsByKindOfTheComputedBordersOnly) {
  Averages a;
  // Each call adds value x weight for kinds 1 to 3, without dt: 10 x 0.5 twice gives 10, and the
  // flux -3 x 0.5 twice gives -3.
  a.list.accumulate_border_averages_1d_fv(0.5);
  a.list.accumulate_border_averages_1d_fv(0.5);
  // Spans have no equality operator, so the values are copied into vectors that can be compared.
  const auto sums = [](std::span<double> v) { return std::vector<double>(v.begin(), v.end()); };
  EXPECT_EQ(sums(a.border(1).value_sums()), (std::vector<double>{10.0, 20.0, 30.0}));
  EXPECT_EQ(sums(a.border(2).flux_sums()), (std::vector<double>{1.0, -3.0, 0.0, 0.0, 0.0}));
  EXPECT_EQ(sums(a.border(3).flux_sums()), (std::vector<double>{1.0, -3.0, 0.0, 0.0, 0.0}));
  EXPECT_EQ(sums(a.border(3).value_sums()), (std::vector<double>{10.0, 20.0, 30.0}));
  // Kinds 4 and 5: discharge x dt x weight, twice: 2 x 30 x 2 x 0.5.
  EXPECT_EQ(*a.border(4).scalar_sum_1(), 60.0);
  EXPECT_EQ(*a.border(5).scalar_sum_1(), 60.0);
  EXPECT_EQ(*a.border(5).scalar_sum_2(), 60.0);
  // The border not computed is skipped.
  EXPECT_EQ(*a.border(6).scalar_sum_1(), 0.0);

  // The reset zeroes kinds 1 to 3; the initialisation kinds 4 and 5 too,
  // but never the total since joining.
  a.list.reset_border_averages_1d_fv();
  EXPECT_EQ(sums(a.border(3).value_sums()), (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_EQ(*a.border(4).scalar_sum_1(), 60.0);
  // The reset left the scalars at 60, so this call brings them to 60 + 30 = 90. The initialisation
  // then clears scalar_sum_1 for kinds 4 and 5, while scalar_sum_2 keeps its 90.
  a.list.accumulate_border_averages_1d_fv(0.5);
  a.list.init_border_averages_1d_fv();
  EXPECT_EQ(sums(a.border(2).flux_sums()), (std::vector<double>(5, 0.0)));
  EXPECT_EQ(*a.border(4).scalar_sum_1(), 0.0);
  EXPECT_EQ(*a.border(5).scalar_sum_1(), 0.0);
  EXPECT_EQ(*a.border(5).scalar_sum_2(), 90.0);
  // The two sums now part: scalar_sum_1 restarts from 0 and reaches 30, while scalar_sum_2 goes on
  // from 90 to 120.
  a.list.accumulate_border_averages_1d_fv(0.5);
  // Since the initialisation, no more than since joining when the
  // discharge keeps its sign.
  EXPECT_EQ(*a.border(5).scalar_sum_1(), 30.0);
  EXPECT_LE(std::abs(*a.border(5).scalar_sum_1()), std::abs(*a.border(5).scalar_sum_2()));
}

TEST(MeshLists, GeneralAndOneDimensionalMeshes) {
  test::TestMesh1DFV a;
  test::TestMesh1DFV b;
  DYNAMIC_LIST_OF_MESHES_GEN general;
  general.init_list_of_meshes_gen();
  EXPECT_EQ(general.growth_step, 1000);
  // The list holds addresses, so the meshes must outlive their use through it; here both are
  // locals declared before the list.
  general.add_mesh_to_list_gen(&a);
  general.add_mesh_to_list_gen(&b);
  EXPECT_EQ(general.count, 2);
  EXPECT_EQ(general.capacity, 1000);
  EXPECT_EQ(general(2), &b);
  general.release_list_of_meshes_gen();
  EXPECT_FALSE(general.has_storage());
  // Without an initialisation the 1-D list grows one entry at a time.
  DYNAMIC_LIST_OF_MESHES_1D_FV one;
  one.add_mesh_to_list_1d_fv(&a);
  one.add_mesh_to_list_1d_fv(&b);
  EXPECT_EQ(one.count, 2);
  EXPECT_EQ(one.capacity, 2);
  EXPECT_EQ(one(1), &a);
  one.release_list_of_meshes_1d_fv();
  EXPECT_EQ(one.count, 0);
}

}  // namespace
}  // namespace vorozo
