// The answers every finite-difference grid gives to an outside party: a
// registration answers list 0 with 0 values per point and keeps the
// caller's value, values never move, and the model parameters set the
// grid's dimension and clear its scheme values.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "mesh/exchange_lists.hpp"

namespace vorozo::test {

template <class Grid>
void expect_passive_answers(Grid& grid, const EXCHANGE_LIST_OF_VERTEX& points,
                            std::int8_t dimension) {
  ExchangeHandle handle{17, 3, 4};
  grid.add_exchange_list(1, -1, points, handle);
  EXPECT_EQ(handle.caller_value, 17);
  EXPECT_EQ(handle.list_number, 0);
  EXPECT_EQ(handle.values_per_point, 0);
  std::vector<double> values{1.0, 2.0};
  grid.get_exchange_values(values, 1, 2, 0);
  EXPECT_EQ(values, (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(grid.get_infiltration_zone(1), nullptr);
  grid.scheme_values = {1.0, 2.0};
  grid.impose_model_parameters();
  EXPECT_EQ(grid.model_dimension, dimension);
  EXPECT_EQ(grid.scheme_values, (std::array<double, 2>{0.0, 0.0}));
}

}  // namespace vorozo::test
