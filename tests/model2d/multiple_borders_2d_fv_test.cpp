// Links handed on through a multiple border, and the impervious copy a
// link makes of the border across the object.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "mesh/borders.hpp"
#include "model2d/multiple_borders_2d_fv.hpp"
#include "model2d/support/scheme_support.hpp"

namespace vorozo {
namespace {

std::vector<std::pair<BORDER_FV_2D*, std::int8_t>> links;

void record_link(BORDER_FV_2D& border, void* /*object*/, std::int8_t side) {
  links.emplace_back(&border, side);
}

struct Fixture {
  test::SchemeRun run{3, 3, 1.0, 1.0};
  std::deque<BORDER_FV_2D> members;
  MULTIPLE_BORDER_2D_FV* multiple = nullptr;
  BORDER_FV_2D* one = nullptr;   // member of kind 1
  BORDER_FV_2D* star = nullptr;  // member of kind 42

  Fixture() {
    multiple = as_multiple_border(&run.model.new_border_2d_fv(run.model.multiple_border_code));
    one = &members.emplace_back();
    star = &members.emplace_back();
    BORDER_FV_2D* closed = &members.emplace_back();
    one->kind = 1;
    star->kind = 42;
    closed->kind = 15;
    for (BORDER_FV_2D* m : {one, star, closed})
      multiple->member_borders.add_border_to_list_2d_fv(m);
    links.clear();
  }
};

TEST(MultipleBorders2DFV, LinksByModelKind) {
  int object = 0;
  {
    Fixture f;
    BORDER_FV_2D* other = f.run.cell(2, 2).left_border;
    BORDER_FV_2D* before = other;
    for (const std::int32_t kind : {4, 5, 7, 201}) {
      link_multiple_border_2d_fv(*f.multiple, &object, other, 1, kind, record_link);
    }
    // A plain border is no multiple one: nothing either.
    link_multiple_border_2d_fv(*before, &object, other, 1, 6, record_link);
    EXPECT_TRUE(links.empty());
    EXPECT_EQ(other, before);
  }
  {
    Fixture f;
    BORDER_FV_2D* other = f.run.cell(2, 2).left_border;
    BORDER_FV_2D* before = other;
    link_multiple_border_2d_fv(*f.multiple, &object, other, 1, 27, record_link);
    EXPECT_EQ(links, (std::vector<std::pair<BORDER_FV_2D*, std::int8_t>>{{f.one, 1}}));
    EXPECT_EQ(other, before);
  }
  for (const std::int8_t side : {1, 2, 3}) {
    SCOPED_TRACE(static_cast<int>(side));
    Fixture f;
    BORDER_FV_2D* other = f.run.cell(2, 2).left_border;
    BORDER_FV_2D* before = other;
    link_multiple_border_2d_fv(*f.multiple, &object, other, side, 6, record_link);
    ASSERT_NE(other, before);
    EXPECT_EQ(other->kind, 42);
    EXPECT_EQ(other->bc_type, 99);
    EXPECT_EQ(other->position_number, 0);
    EXPECT_EQ(other->linked_border, nullptr);
    std::vector<std::pair<BORDER_FV_2D*, std::int8_t>> expected = {{f.one, side}, {f.star, side}};
    if (side != 3) expected.emplace_back(other, side == 1 ? 2 : 1);
    EXPECT_EQ(links, expected);
  }
  {
    // Across a multiple border, or one not of kind 1: no copy.
    Fixture f;
    BORDER_FV_2D* across = f.multiple;
    link_multiple_border_2d_fv(*f.multiple, &object, across, 1, 20, record_link);
    EXPECT_EQ(across, f.multiple);
    EXPECT_EQ(links.size(), 2U);
    links.clear();
    BORDER_FV_2D* closed = f.run.cell(2, 2).left_border;
    closed->kind = 15;
    BORDER_FV_2D* before = closed;
    link_multiple_border_2d_fv(*f.multiple, &object, closed, 2, 20, record_link);
    EXPECT_EQ(closed, before);
    EXPECT_EQ(links.back(), std::make_pair(before, std::int8_t{1}));
  }
}

TEST(MultipleBorders2DFV, TheCopySharesNoStateWithItsOriginal) {
  test::SchemeRun run(3, 3, 1.0, 1.0);
  BORDER_FV_2D& original = *run.cell(2, 2).left_border;
  original.set_own_open_length(0.4);
  original.allocate_aux_values_2_border_fv_2d();
  original.bc_type = 3;
  original.bc_values()[1] = 0.5;
  original.coefficients()[0] = 2.5;
  NODE_2D_FV* left = original.left_node;
  NODE_2D_FV* right = original.right_node;
  BORDER_FV_2D& copy = copy_border_2d_fv(original);
  EXPECT_NE(&copy, &original);
  EXPECT_EQ(copy.kind, 42);
  EXPECT_EQ(copy.orientation, original.orientation);
  EXPECT_EQ(copy.bc_type, 3);
  EXPECT_EQ(std::vector<double>(copy.bc_values().begin(), copy.bc_values().end()),
            (std::vector<double>{0.0, 0.5, 0.0}));
  EXPECT_EQ(copy.coefficients()[0], 2.5);
  EXPECT_EQ(*copy.open_length, 0.4);
  // Its own length and values: changing the original's leaves it.
  original.set_own_open_length(0.9);
  original.bc_values()[1] = 7.0;
  original.coefficients()[0] = 1.0;
  EXPECT_EQ(*copy.open_length, 0.4);
  EXPECT_EQ(copy.bc_values()[1], 0.5);
  EXPECT_EQ(copy.coefficients()[0], 2.5);
  EXPECT_NE(copy.unknowns().data(), original.unknowns().data());
  // A kind-42 border on two active cells takes the first one's side.
  EXPECT_EQ(copy.left_node, left);
  EXPECT_EQ(left->right_border, &copy);
  EXPECT_EQ(right->left_border, &original);
}

}  // namespace
}  // namespace vorozo
