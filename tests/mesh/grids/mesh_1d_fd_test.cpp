// The one-dimensional finite-difference grid: array values into its nodes,
// sums and means over them, and the answers of a grid that computes nothing.
#include "mesh/grids/mesh_1d_fd.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "mesh/support/passive_grid_support.hpp"

namespace vorozo {
namespace {

// One node per listed cell of a row of nx cells, each holding two values
// and two integers.
std::unique_ptr<MESH_1D_FD> row_grid_1d(std::int32_t nx, const std::vector<std::int32_t>& cells) {
  auto g = std::make_unique<MESH_1D_FD>();
  g->nx = nx;
  g->dx = 2.0;
  g->cell_node_numbers.assign(static_cast<std::size_t>(nx), 0);
  for (const std::int32_t i : cells) {
    NODE_FD* p = &g->add_node_1d_fd();
    p->index_i = i;
    p->position = {(i - 0.5) * g->dx};
    p->size_values(2, 2, false);
    g->cell_node_numbers[static_cast<std::size_t>(i - 1)] =
        static_cast<std::int32_t>(g->nodes.size());
  }
  g->node_count = g->active_cell_count = static_cast<std::int32_t>(cells.size());
  return g;
}

template <class Array>
void one_row(Array& a, std::int32_t nx) {
  HEADER_QUOR_GENERIC h;
  h.nbx = nx;
  h.nby = 1;
  h.dx = h.dy = 1.0;
  a.init_array(h);
}

TEST(Mesh1DFD, NodeValuesFromArrays) {
  auto g = row_grid_1d(5, {2, 3, 5});
  QUOR_REAL_2D reals;
  one_row(reals, 5);
  reals.value(2, 1) = 2.5f;
  reals.value(3, 1) = -2.5f;
  reals.value(5, 1) = 1.25f;
  g->set_node_values_from_array_1d_fd(reals, 2, 3);
  EXPECT_EQ(g->nodes[0]->real_values()[1], 2.5);
  EXPECT_EQ(g->nodes[2]->real_values()[1], 1.25);
  g->set_node_values_from_array_1d_fd(reals, 1, 4);
  EXPECT_EQ(g->nodes[0]->integer_values()[0], 3);
  EXPECT_EQ(g->nodes[1]->integer_values()[0], -3);
  EXPECT_EQ(g->nodes[2]->integer_values()[0], 1);

  QUOR_INTEGER_2D integers;
  one_row(integers, 5);
  integers.value(3, 1) = -7;
  g->set_node_values_from_array_1d_fd(integers, 2, 4);
  EXPECT_EQ(g->nodes[1]->integer_values()[1], -7);
  g->set_node_values_from_array_1d_fd(integers, 1, 3);
  EXPECT_EQ(g->nodes[1]->real_values()[0], -7.0);

  // Another code or kind changes nothing.
  g->set_node_values_from_array_1d_fd(reals, 1, 1);
  QUOR_DOUBLE_2D doubles;
  one_row(doubles, 5);
  g->set_node_values_from_array_1d_fd(doubles, 1, 3);
  EXPECT_EQ(g->nodes[1]->real_values()[0], -7.0);

  // An array short of the grid, a value the nodes lack: refused, nothing
  // changed.
  QUOR_REAL_2D short_row;
  one_row(short_row, 4);
  EXPECT_THROW(g->set_node_values_from_array_1d_fd(short_row, 1, 3), ArgumentError);
  EXPECT_THROW(g->set_node_values_from_array_1d_fd(reals, 3, 3), ArgumentError);
  EXPECT_THROW(g->set_node_values_from_array_1d_fd(reals, 3, 4), ArgumentError);
  EXPECT_EQ(g->nodes[1]->real_values()[0], -7.0);
  g->node_count = 4;
  EXPECT_THROW(g->set_node_values_from_array_1d_fd(reals, 1, 3), ArgumentError);
}

TEST(Mesh1DFD, SumAndMean) {
  auto g = row_grid_1d(4, {1, 2, 4});
  for (int n = 0; n < 3; ++n) g->nodes[static_cast<std::size_t>(n)]->real_values()[0] = n + 1.0;
  EXPECT_EQ(g->sum_node_values_1d_fd(1, true), 6.0);
  EXPECT_EQ(g->sum_node_values_1d_fd(1, false), 2.0);
  EXPECT_THROW(g->sum_node_values_1d_fd(3, true), ArgumentError);
  // No active cell: a sum and a mean of 0.
  auto empty = row_grid_1d(4, {});
  EXPECT_EQ(empty->sum_node_values_1d_fd(1, true), 0.0);
  EXPECT_EQ(empty->sum_node_values_1d_fd(1, false), 0.0);
}

TEST(Mesh1DFD, AnswersOfAGridThatComputesNothing) {
  auto g = row_grid_1d(4, {1, 3});
  const auto list = g->get_exchange_coordinates(4, nullptr);
  ASSERT_EQ(list->count, 2);
  EXPECT_EQ(list->point(2).x, 5.0);
  EXPECT_EQ(list->point(2).dimension, 1);
  EXPECT_EQ(list->point(2).id, 0);
  EXPECT_EQ(g->get_pointer_to_unknown(1, CellAddress{}), nullptr);
  test::expect_passive_answers(*g, *list, 1);
}

}  // namespace
}  // namespace vorozo
