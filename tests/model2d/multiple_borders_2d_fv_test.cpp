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
    BORDER_FV_2D* other = f.run.cell(2, 2).left_border();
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
    BORDER_FV_2D* other = f.run.cell(2, 2).left_border();
    BORDER_FV_2D* before = other;
    link_multiple_border_2d_fv(*f.multiple, &object, other, 1, 27, record_link);
    EXPECT_EQ(links, (std::vector<std::pair<BORDER_FV_2D*, std::int8_t>>{{f.one, 1}}));
    EXPECT_EQ(other, before);
  }
  for (const std::int8_t side : {1, 2, 3}) {
    SCOPED_TRACE(static_cast<int>(side));
    Fixture f;
    BORDER_FV_2D* other = f.run.cell(2, 2).left_border();
    BORDER_FV_2D* before = other;
    link_multiple_border_2d_fv(*f.multiple, &object, other, side, 6, record_link);
    ASSERT_NE(other, before);
    EXPECT_EQ(other->kind, 42);
    EXPECT_EQ(other->bc_type, 99);
    EXPECT_EQ(other->position_number, 0);
    EXPECT_EQ(other->linked_border(), nullptr);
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
    BORDER_FV_2D* closed = f.run.cell(2, 2).left_border();
    closed->kind = 15;
    BORDER_FV_2D* before = closed;
    link_multiple_border_2d_fv(*f.multiple, &object, closed, 2, 20, record_link);
    EXPECT_EQ(closed, before);
    EXPECT_EQ(links.back(), std::make_pair(before, std::int8_t{1}));
  }
}

TEST(MultipleBorders2DFV, TheCopySharesNoStateWithItsOriginal) {
  test::SchemeRun run(3, 3, 1.0, 1.0);
  BORDER_FV_2D& original = *run.cell(2, 2).left_border();
  original.set_own_open_length(0.4);
  original.allocate_aux_values_2_border_fv_2d();
  original.bc_type = 3;
  original.bc_values()[1] = 0.5;
  original.coefficients()[0] = 2.5;
  NODE_2D_FV* left = original.left_node();
  NODE_2D_FV* right = original.right_node();
  BORDER_FV_2D& copy = copy_border_2d_fv(original);
  EXPECT_NE(&copy, &original);
  EXPECT_EQ(copy.kind, 42);
  EXPECT_EQ(copy.orientation, original.orientation);
  EXPECT_EQ(copy.bc_type, 3);
  EXPECT_EQ(std::vector<double>(copy.bc_values().begin(), copy.bc_values().end()),
            (std::vector<double>{0.0, 0.5, 0.0}));
  EXPECT_EQ(copy.coefficients()[0], 2.5);
  EXPECT_EQ(*copy.open_length(), 0.4);
  // Its own length and values: changing the original's leaves it.
  original.set_own_open_length(0.9);
  original.bc_values()[1] = 7.0;
  original.coefficients()[0] = 1.0;
  EXPECT_EQ(*copy.open_length(), 0.4);
  EXPECT_EQ(copy.bc_values()[1], 0.5);
  EXPECT_EQ(copy.coefficients()[0], 2.5);
  EXPECT_NE(copy.unknowns().data(), original.unknowns().data());
  // A kind-42 border on two active cells lies on the first one's side, and
  // both cells keep the original as their side: the copy stands for it in
  // its caller's hands only.
  EXPECT_EQ(copy.left_node(), left);
  EXPECT_EQ(copy.right_node(), left);
  EXPECT_EQ(copy.inner_node, 1);
  EXPECT_EQ(left->right_border(), &original);
  EXPECT_EQ(right->left_border(), &original);
}

TEST(MultipleBorders2DFV, TheImperviousCopyLeavesTheCellsTheirSides) {
  // The copies a link makes across the object, of a border between two
  // cells and of one on the mesh's edge: every cell keeps its sides, so
  // that a dam break steps as it does without them, bit for bit.
  std::vector<std::vector<double>> states;
  for (const bool copies : {false, true}) {
    test::SchemeRun run(4, 3, 1.0, 1.0);
    NODE_2D_FV& middle = run.cell(2, 2);
    NODE_2D_FV& edge = run.cell(1, 2);
    const std::vector<BORDER_FV_2D*> before = {middle.left_border(), middle.right_border(),
                                               middle.down_border(), middle.up_border(),
                                               edge.left_border(),   run.cell(2, 3).down_border()};
    if (copies) {
      for (BORDER_FV_2D* original : {middle.up_border(), edge.left_border()}) {
        BORDER_FV_2D* other = original;
        MULTIPLE_BORDER_2D_FV* multiple =
            as_multiple_border(&run.model.new_border_2d_fv(run.model.multiple_border_code));
        int object = 0;
        link_multiple_border_2d_fv(*multiple, &object, other, 1, 20);
        ASSERT_NE(other, original);
        EXPECT_EQ(other->bc_type, 99);
      }
      run.model.fill_lists_2d_fv();
    }
    EXPECT_EQ((std::vector<BORDER_FV_2D*>{middle.left_border(), middle.right_border(),
                                          middle.down_border(), middle.up_border(),
                                          edge.left_border(), run.cell(2, 3).down_border()}),
              before);
    run.set_all([](double x, double, double& z, double& h) {
      z = 0.0;
      h = x < 2.0 ? 1.0 : 0.5;
    });
    run.model.initialise_firststep_mesh_gen();
    run.model.end_time = 1e30;
    for (int k = 0; k < 20; ++k) {
      run.model.compute_dt();
      run.model.iterate_onlyone_step_2d_fv();
      run.model.current_time += run.model.dt;
    }
    std::vector<double> s;
    for (std::int32_t j = 1; j <= 3; ++j) {
      for (std::int32_t i = 1; i <= 4; ++i) {
        for (const UNKNOWNS_NODE& u : run.cell(i, j).unknowns()) s.push_back(u.previous_value);
      }
    }
    states.push_back(s);
  }
  EXPECT_TRUE(test::same_bits(states[0], states[1]));
}

}  // namespace
}  // namespace vorozo
