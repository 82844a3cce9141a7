// Borders: averaging kinds and time integrals, holders of relations and
// value records, derivatives, the operations a kind lacks; and the border
// lists of the 2-D mesh (test marks, numbering, averaging once).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "mesh/support/mesh_support.hpp"

namespace vorozo {
namespace {

// The sums of an array a border holds; {-1} while absent.
std::vector<double> sums_of(const BORDER_FV& border, FV_BORDER_STORE::Array which) {
  if (!border.holds(which)) return {-1.0};
  // Any array other than kFluxSums is answered with the value sums, so callers pass one of these
  // two.
  return test::values(which == FV_BORDER_STORE::kFluxSums ? border.flux_sums()
                                                          : border.value_sums());
}

// Each row starts a border with a flux count of 3 and a value count of 2, then checks which sums
// exist. Kinds 1 and 3 give value sums, 2 and 3 flux sums, 4 the first scalar and 5 both scalars;
// kinds 0 and 7 are just recorded in which_average.
TEST(Border, StartAveragingPreparesTheSumsOfItsKind) {
  struct Case {
    const char* name;
    std::uint8_t kind;
    std::optional<std::vector<double>> values_before;
    std::vector<double> values_after;  // {-1}: absent
    std::vector<double> fluxes_after;
    bool scalar_1;
    bool scalar_2;
  };
  // Two rows begin with value sums in place. Kind 3 asks for two values but finds five, so the
  // array keeps its length and all five become 0. Kind 7 does not use value sums, so the 9 is left
  // as it was.
  const Case cases[] = {
      {"1: values", 1, std::nullopt, {0, 0}, {-1}, false, false},
      {"2: fluxes", 2, std::nullopt, {-1}, {0, 0, 0}, false, false},
      {"3: both", 3, std::nullopt, {0, 0}, {0, 0, 0}, false, false},
      {"3 keeps a longer array",
       3,
       std::vector<double>{1, 2, 3, 4, 5},
       {0, 0, 0, 0, 0},
       {0, 0, 0},
       false,
       false},
      {"4: first scalar", 4, std::nullopt, {-1}, {-1}, true, false},
      {"5: both scalars", 5, std::nullopt, {-1}, {-1}, true, true},
      {"0: kind only", 0, std::nullopt, {-1}, {-1}, false, false},
      {"7: kind only", 7, std::vector<double>{9}, {9}, {-1}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BORDER_FV_2D border;
    if (c.values_before) {
      const std::span<double> before = border.size_values(
          FV_BORDER_STORE::kValueSums, static_cast<std::int32_t>(c.values_before->size()));
      std::copy(c.values_before->begin(), c.values_before->end(), before.begin());
    }
    border.start_averaging_border_fv(c.kind, 3, 2);
    EXPECT_EQ(border.which_average, c.kind);
    EXPECT_EQ(sums_of(border, FV_BORDER_STORE::kValueSums), c.values_after);
    EXPECT_EQ(sums_of(border, FV_BORDER_STORE::kFluxSums), c.fluxes_after);
    EXPECT_EQ(border.scalar_sum_1() != nullptr, c.scalar_1);
    EXPECT_EQ(border.scalar_sum_2() != nullptr, c.scalar_2);
    if (c.scalar_1) {
      EXPECT_EQ(*border.scalar_sum_1(), 0.0);
    }
  }
  // Started again, sums are zeroed, not recreated; negative counts size 0.
  BORDER_FV_2D border;
  border.start_averaging_border_fv(5, -1, -1);
  *border.scalar_sum_1() = 4.0;
  // Kind 3 does not use the scalars, so the 4.0 left from kind 5 stays. A count of -1 still
  // creates both arrays, with no elements; present and empty is a different state from absent.
  border.start_averaging_border_fv(3, -1, -1);
  EXPECT_EQ(*border.scalar_sum_1(), 4.0);
  EXPECT_TRUE(border.has_flux_sums() && border.flux_sums().empty());
  EXPECT_TRUE(border.has_value_sums() && border.value_sums().empty());
}

TEST(Border, IntegralsAddWeightedFluxesAndStates) {
  BORDER_FV_2D border;
  // There are three fluxes but two flux sums: the extra 8.0 is ignored, as a source may be longer
  // than its sums.
  test::set_values(border, FV_BORDER_STORE::kFluxes, {1.0, -3.0, 8.0});
  border.start_averaging_border_fv(kAverageFluxesAndValues, 2, 2);
  // The left and right references are null, so the sums come from the center values 0.5 and -4.0
  // alone; the third unknown has no sum and is ignored.
  test::set_unknowns(border, {{nullptr, nullptr, 0.5}, {nullptr, nullptr, -4.0}, {}});
  border.integrate_fluxes_border_fv(0.0);
  EXPECT_EQ(test::values(border.flux_sums()), (std::vector<double>{0.0, 0.0}));
  border.integrate_fluxes_border_fv(2.0);
  EXPECT_EQ(test::values(border.flux_sums()), (std::vector<double>{2.0, -6.0}));
  // Calls accumulate: weights 3 and 1 add up to 4, so the sums are 4 * 0.5 = 2 and 4 * -4 = -16.
  border.integrate_values_border_fv(3.0);
  border.integrate_values_border_fv(1.0);
  EXPECT_EQ(test::values(border.value_sums()), (std::vector<double>{2.0, -16.0}));
  // The scalar integrals are the 1-D kinds'.
  border.start_averaging_border_fv(kAverageTwoScalars, 2, 2);
  border.integrate_scalar_border_fv(5.0);
  border.integrate_scalars_border_fv(5.0);
  EXPECT_EQ(*border.scalar_sum_1(), 0.0);
  // Sums longer than what they integrate are refused; absent sums are not.
  BORDER_FV_2D short_one;
  // Two sums of each sort are set up but the border holds no fluxes and no unknowns, so both
  // integrals have too little to read.
  short_one.start_averaging_border_fv(kAverageFluxesAndValues, 2, 2);
  EXPECT_THROW(short_one.integrate_fluxes_border_fv(1.0), ArgumentError);
  EXPECT_THROW(short_one.integrate_values_border_fv(1.0), ArgumentError);
  BORDER_FV_2D idle;
  // Without a start there are no sums: the calls return quietly and the flux sums stay absent.
  idle.integrate_fluxes_border_fv(1.0);
  idle.integrate_values_border_fv(1.0);
  EXPECT_FALSE(idle.has_flux_sums());
}

TEST(Border, OperationsByKindAreRefusedByTheBase) {
  MULTIPLE_BORDER_2D_FV border;
  // Gives the text of the ArgumentError, or a phrase that matches no expectation when nothing is
  // thrown, so a silent success fails the comparison. Other exception types pass through and fail
  // the test.
  const auto message = [](auto&& call) {
    try {
      call();
    } catch (const ArgumentError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { border.dispatch_border_fv(3, 1); }),
            "dispatch_border_fv: not an operation of a multiple 2-D finite-volume border");
  EXPECT_EQ(message([&] { border.allocate_tabular_relation_border_fv(); }),
            "allocate_tabular_relation_border_fv: not an operation of a multiple 2-D "
            "finite-volume border");
  BORDER_FV_2D plain;
  // std::function gives the lambdas, each of its own type, one element type for the list. All six
  // calls must be refused with the plain border's description.
  for (auto&& call : std::vector<std::function<void()>>{
           [&] { plain.dispatch_fluxes_border_fv(1); },
           [&] { plain.forward_selector_border_fv(4, 0.0, 0.0); },
           [&] { plain.register_border_in_lists_border_fv(); },
           [&] { (void)plain.update_mobile_structure_border_fv(); },
           [&] { plain.convert_mobile_structure_border_fv(7); },
           [&] { plain.copy_state_to_linked_border_fv(); },
       })
    EXPECT_NE(message(call).find("not an operation of a 2-D finite-volume border"),
              std::string::npos);
}

TEST(Border, RelationHoldersAndValueRecordsAreMadeOnce) {
  BORDER_FV_2D border;
  // Zero counts create nothing and do not use up the one allocation: the next call still makes two
  // holders and three records.
  border.allocate_tabular_relations_border_fv(0, 0);
  EXPECT_TRUE(border.tabular_relations().empty());
  EXPECT_TRUE(border.extra_unknowns().empty());
  border.allocate_tabular_relations_border_fv(2, 3);
  ASSERT_EQ(border.tabular_relations().size(), 2u);
  for (const TABULAR_RELATION& holder : border.tabular_relations()) {
    ASSERT_TRUE(holder.first_relation);
    ASSERT_TRUE(holder.second_relation);
    EXPECT_NE(holder.first_relation.get(), holder.second_relation.get());
    EXPECT_EQ(holder.active_relation, nullptr);
  }
  ASSERT_EQ(border.extra_unknowns().size(), 3u);
  EXPECT_EQ(border.extra_unknowns()[2].left_value, nullptr);
  EXPECT_EQ(border.extra_unknowns()[2].center_value, 0.0);
  // This address and the 9.0 are markers that reveal whether the later call with 5 and 5 rebuilt
  // the holders or the records.
  TABULAR_VALUES* first = border.tabular_relations()[0].first_relation.get();
  border.extra_unknowns()[0].center_value = 9.0;
  border.allocate_tabular_relations_border_fv(5, 5);
  EXPECT_EQ(border.tabular_relations().size(), 2u);
  EXPECT_EQ(border.tabular_relations()[0].first_relation.get(), first);
  EXPECT_EQ(border.extra_unknowns().size(), 3u);
  EXPECT_EQ(border.extra_unknowns()[0].center_value, 9.0);
  // Without a second argument no records are made.
  BORDER_FV_2D other;
  other.allocate_tabular_relations_border_fv(1);
  EXPECT_EQ(other.tabular_relations().size(), 1u);
  EXPECT_TRUE(other.extra_unknowns().empty());
}

TEST(Border, DerivativesOfBordersAndCells) {
  DERIVATIVES_BORDER empty;
  empty.init_derivatives_border(0);
  empty.reset_derivatives_border();
  EXPECT_EQ(empty.kind, 1);
  EXPECT_TRUE(empty.values().empty());
  BORDER_FV_2D left, right, up, down;
  EXPECT_EQ(left.derivatives.border(), &left);
  const double x_left[] = {1.0, 4.0}, x_right[] = {3.0, 8.0};
  const double y_up[] = {-2.0, 0.5}, y_down[] = {6.0, 1.5};
  const auto fill = [](BORDER_FV_2D& b, const double(&v)[2]) {
    b.derivatives.init_derivatives_border(2, 7);
    EXPECT_EQ(b.derivatives.kind, 7);
    b.derivatives.values()[0] = v[0];
    b.derivatives.values()[1] = v[1];
  };
  fill(left, x_left);
  fill(right, x_right);
  fill(up, y_up);
  fill(down, y_down);
  // A copy takes the count and kind, and no border: its values are not
  // the border's.
  DERIVATIVES_BORDER copy = left.derivatives;
  EXPECT_EQ(copy.kind, 7);
  EXPECT_EQ(copy.count, 2);
  EXPECT_EQ(copy.border(), nullptr);
  EXPECT_TRUE(copy.values().empty());
  copy = right.derivatives;
  // Assignment takes over the count but not the border. Emptying right's derivatives does not
  // erase the numbers kept by the border, so assigning copy, which carries count 2, brings 3.0 and
  // 8.0 back into view. The copy must be taken before the emptying, or that count is lost.
  right.derivatives = empty;
  EXPECT_EQ(right.derivatives.border(), &right);
  right.derivatives = copy;
  EXPECT_EQ(test::values(right.derivatives.values()), (std::vector<double>{3.0, 8.0}));
  NODE_2D_FV cell;
  cell.set_side_border(kSideLeft, &left);
  cell.set_side_border(kSideRight, &right);
  cell.set_side_border(kSideUpper, &up);
  cell.set_side_border(kSideLower, &down);
  DERIVATIVES_NODE gradients;
  gradients.init_derivatives_node(2, 3);
  // Averaging reaches the four borders through the node, so it has to be set first.
  gradients.node = &cell;
  // Derivatives are numbered from 1 and stored from 0. Number 2 averages left and right for x, (4
  // + 8) / 2 = 6, and upper and lower for y, (0.5 + 1.5) / 2 = 1. Number 1 gives (1 + 3) / 2 = 2
  // and (-2 + 6) / 2 = 2.
  gradients.average_derivatives_node(2);
  EXPECT_EQ(gradients.x_values[1], 6.0);
  EXPECT_EQ(gradients.y_values[1], 1.0);
  gradients.average_derivatives_node(1);
  EXPECT_EQ(gradients.x_values[0], 2.0);
  EXPECT_EQ(gradients.y_values[0], 2.0);
  EXPECT_THROW(gradients.average_derivatives_node(3), ArgumentError);
  cell.set_side_border(kSideUpper, nullptr);
  EXPECT_THROW(gradients.average_derivatives_node(1), ArgumentError);
  // Reset zeroes the values and keeps their number, while release also cuts the link to the border
  // and leaves values() empty.
  left.derivatives.reset_derivatives_border();
  EXPECT_EQ(test::values(left.derivatives.values()), (std::vector<double>{0.0, 0.0}));
  left.derivatives.release_derivatives_border();
  EXPECT_TRUE(left.derivatives.values().empty());
  EXPECT_EQ(left.derivatives.border(), nullptr);
  gradients.release_derivatives_node();
  EXPECT_EQ(gradients.node, nullptr);
  EXPECT_TRUE(gradients.x_values.empty());
}

// ---- Border lists ---------------------------------------------------------------

struct BorderListFixture : ::testing::Test {
  test::TestMesh2DFV mesh;
  std::vector<std::unique_ptr<BORDER_FV_2D>> borders;
  void SetUp() override {
    // The lists take their array lengths from the mesh: three fluxes or flux sums and two value
    // sums per border.
    mesh.border_flux_count = 3;
    mesh.unknown_count = 2;
    for (int k = 0; k < 6; ++k) {
      borders.push_back(std::make_unique<BORDER_FV_2D>());
      borders.back()->mesh = &mesh;
      borders.back()->position_number = k + 1;
    }
  }
  // Borders are numbered from 1 to 6, like position_number; k is not range-checked.
  BORDER_FV_2D* b(int k) { return borders[static_cast<std::size_t>(k - 1)].get(); }
};

TEST_F(BorderListFixture, TestListMarksWhatItTests) {
  MULTIPLE_BORDER_2D_FV multiple;
  // Both the type and this flag matter: a multiple border with the flag set passes the mark on to
  // its members and stays unmarked itself.
  multiple.has_sub_borders = true;
  multiple.member_borders.init_list_of_borders_2d_fv(4);
  multiple.member_borders.add_border_to_list_2d_fv(b(2));
  multiple.member_borders.add_border_to_list_2d_fv(b(3));
  MULTIPLE_BORDER_2D_FV no_subs;  // a multiple border without sub-borders is marked itself
  BORDER_FV_2D claims_subs;       // not a multiple border: marked itself
  claims_subs.has_sub_borders = true;
  DYNAMIC_LIST_OF_BORDERS_2D_FV_TEST list;
  init_dynamic_list_of_borders_2d_fv(list);
  EXPECT_EQ(list.growth_step, 300000);
  // Adding through the base type checks that the marking add is chosen at run time; a non-virtual
  // call would leave the marks at 0.
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT& as_base = list;
  as_base.add_border_to_list_2d_fv(b(1));
  as_base.add_border_to_list_2d_fv(&multiple);
  as_base.add_border_to_list_2d_fv(&no_subs);
  as_base.add_border_to_list_2d_fv(&claims_subs);
  EXPECT_EQ(list.count, 4);
  EXPECT_EQ(list(2), &multiple);
  EXPECT_EQ(b(1)->test_mark, 255);
  EXPECT_EQ(multiple.test_mark, 0);
  EXPECT_EQ(b(2)->test_mark, 255);
  EXPECT_EQ(b(3)->test_mark, 255);
  EXPECT_EQ(b(4)->test_mark, 0);
  EXPECT_EQ(no_subs.test_mark, 255);
  EXPECT_EQ(claims_subs.test_mark, 255);
}

TEST_F(BorderListFixture, CountedListNumbersAndAllocatesFluxes) {
  DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT list;
  init_dynamic_list_of_borders_2d_fv_step(list, 2);
  test::set_values(*b(2), FV_BORDER_STORE::kFluxes, {7.0});  // kept: present already
  for (int k = 1; k <= 4; ++k) {
    list.add_border_to_counted_list_2d_fv(b(k));
    EXPECT_EQ(b(k)->computed_position, list.count);
  }
  EXPECT_EQ(list.capacity, 4);
  EXPECT_EQ(test::values(b(1)->fluxes()), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(test::values(b(2)->fluxes()), (std::vector<double>{7.0}));
  // set_last stores at count without growing.
  list.set_last_border_in_counted_list_2d_fv(b(5));
  EXPECT_EQ(list.count, 4);
  EXPECT_EQ(list(4), b(5));
  EXPECT_EQ(b(5)->computed_position, 4);
  // put at count + 1 makes room, count stays; 0 and count + 2 do nothing.
  list.put_border_at_position_2d_fv(b(6), 0);
  list.put_border_at_position_2d_fv(b(6), 6);
  EXPECT_EQ(b(6)->computed_position, 0);
  // Slot 5 is one past the count of 4, so b(6) is stored and numbered but lies outside the counted
  // borders.
  list.put_border_at_position_2d_fv(b(6), 5);
  EXPECT_EQ(list.count, 4);
  EXPECT_GE(list.capacity, 5);
  EXPECT_EQ(list(5), b(6));
  EXPECT_EQ(b(6)->computed_position, 5);
  // Here b(4) replaces b(2), so the counted slots now hold borders 1, 4, 3, 5.
  list.put_border_at_position_2d_fv(b(4), 2);
  EXPECT_EQ(list(2), b(4));
  EXPECT_EQ(b(4)->computed_position, 2);
  // Swaps.
  list.swap_positions_in_list_of_borders_2d_fv(3, 3);
  EXPECT_EQ(list(3), b(3));
  // The order becomes 3, 4, 1, 5, and both moved borders get their new positions.
  list.swap_positions_in_list_of_borders_2d_fv(1, 3);
  EXPECT_EQ(list(1), b(3));
  EXPECT_EQ(b(3)->computed_position, 1);
  EXPECT_EQ(b(1)->computed_position, 3);
  // Swapping by border instead of by position gives 5, 4, 1, 3.
  list.swap_borders_in_counted_list_2d_fv(b(3), b(5));
  EXPECT_EQ(list(1), b(5));
  EXPECT_EQ(list(4), b(3));
  EXPECT_EQ(b(5)->computed_position, 1);
  EXPECT_EQ(b(3)->computed_position, 4);
  list.swap_borders_in_counted_list_2d_fv(b(3), b(3));
  EXPECT_EQ(list(4), b(3));
  // The rule behind the operations above: a counted border's computed_position equals its slot.
  for (std::int32_t p = 1; p <= list.count; ++p) EXPECT_EQ(list(p)->computed_position, p);
}

TEST_F(BorderListFixture, AveragedListTakesABorderOnce) {
  DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV list;
  list.init_list_of_borders_2d_fv(1000);
  list.add_border_to_average_list_2d_fv(b(1), kAverageFluxes);
  list.add_border_to_average_list_2d_fv(b(2), kAverageValues);
  // A nonzero mark, so that a second start, which would zero the sums, shows up. The repeated add
  // asks for another kind and is ignored: count, index, kind and sum stay.
  b(1)->flux_sums()[0] = 5.0;
  list.add_border_to_average_list_2d_fv(b(1), kAverageValues);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(b(1)->average_index, 1);
  EXPECT_EQ(b(2)->average_index, 2);
  EXPECT_EQ(b(1)->which_average, kAverageFluxes);
  EXPECT_EQ(b(1)->flux_sums()[0], 5.0);  // not started again
  EXPECT_EQ(b(2)->value_sums().size(), 2u);
  // The replacement takes the place and the kind; the listed border keeps its index.
  list.replace_border_in_average_list_2d_fv(b(1), b(3));
  // The replacement starts with zeroed sums of its own; the 5.0 held by b(1) is not carried over.
  EXPECT_EQ(list(1), b(3));
  EXPECT_EQ(b(3)->average_index, 1);
  EXPECT_EQ(b(1)->average_index, 1);
  EXPECT_EQ(b(3)->which_average, kAverageFluxes);
  EXPECT_EQ(test::values(b(3)->flux_sums()), (std::vector<double>{0, 0, 0}));
  EXPECT_THROW(list.replace_border_in_average_list_2d_fv(b(4), b(5)), ArgumentError);
  // Without a mesh there are no lengths for the sums, so the add is refused and count stays at 2.
  BORDER_FV_2D meshless;
  EXPECT_THROW(list.add_border_to_average_list_2d_fv(&meshless, 1), ArgumentError);
  EXPECT_EQ(list.count, 2);
}

TEST(BorderLists, InitialisersAndPerCellLists) {
  const auto lists = allocate_border_lists_2d_fv(3);
  ASSERT_EQ(lists.size(), 3u);
  for (const auto& list : lists) {
    // The capacity is 0 although elements already has one slot, so list(1) can be read and gives
    // null.
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 0);
    EXPECT_EQ(list.growth_step, 4);
    ASSERT_EQ(list.elements.size(), 1u);
    EXPECT_EQ(list(1), nullptr);
  }
  EXPECT_TRUE(allocate_border_lists_2d_fv(0).empty());
  EXPECT_TRUE(allocate_border_lists_2d_fv(-2).empty());
  DYNAMIC_LIST_OF_MULTIPLE_BORDER_WITHOUT_COUNT multiples;
  multiples.init_list_of_multiple_borders();
  EXPECT_EQ(multiples.growth_step, 300000);
  MULTIPLE_BORDER_2D_FV m;
  multiples.add_multiple_border_to_list_2d_fv(&m);
  // Growing raises count itself, from 1 to 3, and the new slots are null until filled.
  multiples.grow_list_of_multiple_borders_2d_fv(2);
  EXPECT_EQ(multiples.count, 3);
  EXPECT_EQ(multiples(1), &m);
  EXPECT_EQ(multiples(3), nullptr);
  INTEGRATED_BORDER_NORMAL_DISCHARGE section;
  section.init_list_of_borders_2d_fv(50);
  BORDER_FV_2D border;
  // A plain add: no position is assigned and no test mark is set, unlike in the counted and test
  // lists.
  section.add_border_to_list_2d_fv(&border);
  EXPECT_EQ(section.count, 1);
  EXPECT_EQ(border.computed_position, 0);
  EXPECT_EQ(border.test_mark, 0);
}

}  // namespace
}  // namespace vorozo
