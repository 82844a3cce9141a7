/*
 * Checks a square matrix of small codes that relates items numbered from 1. Relations are set one
 * direction at a time, and a row is read back as two parallel lists, the related items and their
 * codes. The matrix has to be given a size before any relation can be set.
 */
#include "core/dependency_array.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "core/error.hpp"

namespace vorozo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(DependencyArray, RowsListTheirCodedNeighbours) {
  DEPENDENCY_ARRAY matrix;
  matrix.init_dependency_array(6);
  EXPECT_EQ(matrix.size(), 6);
  // An outlet of 3 drains into 5: code 2 one way, 1 the other.
  matrix.set_dependency(3, 5, 2);
  // Setting 3 to 5 does not set 5 to 3; each direction holds its own code.
  matrix.set_dependency(5, 3, 1);
  matrix.set_dependency(3, 1, 2);
  matrix.set_dependency(3, 6, -4);

  std::vector<std::int32_t> items;
  std::vector<std::int8_t> codes;
  matrix.get_dependencies(3, items, codes);
  // Neighbours come in ascending order, not in the order they were set, and negative codes count
  // as relations too.
  EXPECT_THAT(items, ElementsAre(1, 5, 6));
  EXPECT_THAT(codes, ElementsAre(2, 2, -4));
  matrix.get_dependencies(5, items, codes);
  EXPECT_THAT(items, ElementsAre(3));
  EXPECT_THAT(codes, ElementsAre(1));
  matrix.get_dependencies(2, items, codes);
  // The lists still held row 5, so an empty row has to clear them.
  EXPECT_THAT(items, IsEmpty());
  EXPECT_THAT(codes, IsEmpty());

  // Code 0 removes a relation.
  matrix.set_dependency(3, 1, 0);
  matrix.get_dependencies(3, items, codes);
  EXPECT_THAT(items, ElementsAre(5, 6));
  EXPECT_EQ(matrix.code(3, 5), 2);
  EXPECT_EQ(matrix.code(5, 3), 1);
  EXPECT_EQ(matrix.code(1, 3), 0);
}

TEST(DependencyArray, InitWithoutItemsKeepsTheMatrix) {
  DEPENDENCY_ARRAY matrix;
  matrix.init_dependency_array(0);
  EXPECT_EQ(matrix.size(), 0);
  matrix.init_dependency_array(3);
  matrix.set_dependency(1, 2, 7);
  // A size of zero or less is ignored, not treated as a request to empty the matrix.
  for (const std::int32_t n : {0, -2}) {
    matrix.init_dependency_array(n);
    EXPECT_EQ(matrix.size(), 3);
    EXPECT_EQ(matrix.code(1, 2), 7);
  }
  // A new size gives a fresh matrix of zeros.
  matrix.init_dependency_array(3);
  EXPECT_EQ(matrix.code(1, 2), 0);
}

TEST(DependencyArray, IndicesOutsideTheMatrixAreRefused) {
  DEPENDENCY_ARRAY matrix;
  std::vector<std::int32_t> items;
  std::vector<std::int8_t> codes;
  // Without a size no index is in range, not even 1.
  EXPECT_THROW(matrix.set_dependency(1, 1, 1), ArgumentError);  // before init
  matrix.init_dependency_array(4);
  EXPECT_THROW(matrix.set_dependency(0, 1, 1), ArgumentError);
  EXPECT_THROW(matrix.set_dependency(1, 5, 1), ArgumentError);
  EXPECT_THROW(matrix.get_dependencies(5, items, codes), ArgumentError);
  EXPECT_THROW(matrix.code(-1, 2), ArgumentError);
}

}  // namespace
}  // namespace vorozo
