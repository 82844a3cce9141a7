// The selection mask: its making and extents, copies from another array,
// cells under points, the selection turned into values, and the release of
// an array's data.
#include "arrays/selection_mask.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays_support.hpp"
#include "geometry/geometry_lists.hpp"

namespace vorozo {
namespace {

using test::picture;
using test::unit_grid;

// A multi-block real array with blocks of the given sizes, values made.
std::unique_ptr<QUOR_REAL_MB_2D> blocks_of(const std::vector<std::pair<int, int>>& sizes) {
  HEADER_QUOR_ARRAY h;
  static_cast<HEADER_QUOR_GENERIC&>(h) = unit_grid(8, 8);
  h.nbblocks = static_cast<std::int32_t>(sizes.size());
  for (const auto& [nx, ny] : sizes) h.block_headers.push_back(unit_grid(nx, ny));
  auto a = std::make_unique<QUOR_REAL_MB_2D>();
  a->init_real_mb_2d(h);
  return a;
}

TEST(SelectionMask, ExtentsAtLeastOneAndKeptWhenTheHeaderGrows) {
  struct Case {
    HEADER_QUOR_GENERIC header;
    std::int32_t nx, ny, nz;
  };
  for (const Case& c : {Case{unit_grid(0, 3), 1, 3, 1}, Case{unit_grid(4, 2, 0), 4, 2, 1},
                        Case{unit_grid(-2, -1, -5), 1, 1, 1}}) {
    QUOR_REAL_2D a;
    a.init_real_2d(c.header);
    a.allocate_mask_array();
    ASSERT_TRUE(a.mask.has_value());
    EXPECT_EQ(a.mask->nx(), c.nx);
    EXPECT_EQ(a.mask->ny(), c.ny);
    EXPECT_EQ(a.mask->nz(), c.nz);
  }
  QUOR_REAL_3D three;
  three.init_real_3d(unit_grid(2, 3, 4));
  three.init_mask_array();
  EXPECT_EQ(three.mask->size(), 24U);

  QUOR_REAL_2D a;
  a.init_real_2d(unit_grid(3, 2));
  a.init_mask_array();
  a.mask->fill(mask_selected);
  a.init_real_2d(unit_grid(5, 4));
  a.allocate_mask_array();  // old extents, cleared
  EXPECT_EQ(a.mask->nx(), 3);
  EXPECT_EQ(a.mask->ny(), 2);
  EXPECT_EQ(picture(*a.mask), "...\n...\n");
}

TEST(SelectionMask, InitFromASourceCopiesOrReleasesOrLeavesAlone) {
  QUOR_REAL_2D with_mask;
  with_mask.init_real_2d(unit_grid(2, 3));
  with_mask.init_mask_array();
  with_mask.mask->at(2, 3) = mask_selected;
  QUOR_INTEGER_2D without_mask;
  without_mask.init_integer_2d(unit_grid(2, 3));

  // Single-block arrays, whatever the source's kind: a copy with the
  // source's extents, or no mask.
  QUOR_DOUBLE_2D a;
  a.init_double_2d(unit_grid(5, 5));
  a.init_mask_array();
  a.init_mask_array(with_mask);
  ASSERT_TRUE(a.mask.has_value());
  EXPECT_EQ(picture(*a.mask), ".#\n..\n..\n");
  a.init_mask_array(without_mask);
  EXPECT_FALSE(a.mask.has_value());
  a.init_mask_array(with_mask);
  a.init_mask_array(a);  // a copy of itself changes nothing
  EXPECT_EQ(picture(*a.mask), ".#\n..\n..\n");

  // A multi-block source lends its own mask to a single-block array.
  auto source = blocks_of({{2, 1}, {1, 2}});
  source->mask.emplace(1, 1, 1);
  source->mask->at(1, 1) = mask_selected;
  source->block(1)->init_mask_array();
  source->block(1)->mask->at(2, 1) = mask_selected;
  a.init_mask_array(*source);
  EXPECT_EQ(picture(*a.mask), "#\n");

  // The same block count: block by block, block 2 released.
  auto target = blocks_of({{3, 3}, {3, 3}});
  target->block(2)->init_mask_array();
  target->init_mask_array(*source);
  EXPECT_FALSE(target->mask.has_value());
  ASSERT_TRUE(target->block(1)->mask.has_value());
  EXPECT_EQ(picture(*target->block(1)->mask), ".#\n");
  EXPECT_FALSE(target->block(2)->mask.has_value());

  // Another block count: nothing changes.
  auto three = blocks_of({{3, 3}, {3, 3}, {1, 1}});
  three->init_mask_array();
  three->init_mask_array(*source);
  for (std::int32_t i = 1; i <= 3; ++i) {
    ASSERT_TRUE(three->block(i)->mask.has_value());
    EXPECT_EQ(three->block(i)->mask->nx(), i < 3 ? 3 : 1);
  }
}

TEST(SelectionMask, CellsUnderPointsAddToTheSelection) {
  QUOR_REAL_2D a;
  HEADER_QUOR_GENERIC h = unit_grid(4, 3);
  h.origx = 10.0;
  h.origy = 20.0;
  h.translx = 1000.0;  // the points are local: the translation plays no part
  a.init_real_2d(h);
  const auto points = [](std::vector<std::pair<double, double>> xy) {
    DYNAMIC_LIST_OF_VERTEX list;
    for (const auto& [x, y] : xy) list.add_to_list_of_vertex(std::make_shared<VERTEX>(x, y));
    list.grow_list_of_vertex(1);  // an empty entry is passed over
    return list;
  };
  a.mask_cells_under_vertices_real_2d(points({{10.5, 20.5}, {13.99, 22.2}}));
  EXPECT_EQ(picture(*a.mask), "...#\n....\n#...\n");
  // Outside the grid on every side: skipped.
  a.mask_cells_under_vertices_real_2d(
      points({{9.9, 21.0}, {14.0, 21.0}, {11.0, 19.9}, {11.0, 23.0}, {12.0, 21.0}}));
  EXPECT_EQ(picture(*a.mask), "...#\n..#.\n#...\n");
}

TEST(SelectionMask, SelectionToValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::optional<float> fill;
    std::vector<float> with_mask;     // values 1..4, cells 2 and 3 selected
    std::vector<float> without_mask;  // every cell selected
  };
  const std::vector<Case> cases = {
      {std::nullopt, {0, 1, 1, 0}, {1, 1, 1, 1}},
      {2.5F, {0, 2.5F, 2.5F, 0}, {2.5F, 2.5F, 2.5F, 2.5F}},
      {-99999.0F, {0, 2, 3, 0}, {1, 2, 3, 4}},
      {-99999.5F, {0, -99999.5F, -99999.5F, 0}, {-99999.5F, -99999.5F, -99999.5F, -99999.5F}},
      {nan, {0, nan, nan, 0}, {nan, nan, nan, nan}},
  };
  const auto same = [](const std::vector<float>& want, const QUOR_REAL_2D& a) {
    for (std::size_t k = 0; k < want.size(); ++k) {
      if (std::isnan(want[k]) ? !std::isnan(a.values[k]) : want[k] != a.values[k]) return false;
    }
    return true;
  };
  for (const Case& c : cases) {
    const std::string what = c.fill ? std::to_string(*c.fill) : "no argument";
    QUOR_REAL_2D a;
    a.init_real_2d(unit_grid(2, 2));
    for (std::size_t k = 0; k < 4; ++k) a.values[k] = static_cast<float>(k + 1);
    a.mask_to_values_real_2d(c.fill);
    EXPECT_TRUE(same(c.without_mask, a)) << what;
    EXPECT_FALSE(a.mask.has_value()) << what;

    for (std::size_t k = 0; k < 4; ++k) a.values[k] = static_cast<float>(k + 1);
    a.init_mask_array();
    a.mask->at(2, 1) = mask_selected;
    a.mask->at(1, 2) = 0x01;  // a reader takes bit 0
    a.mask_to_values_real_2d(c.fill);
    EXPECT_TRUE(same(c.with_mask, a)) << what;
    EXPECT_EQ(a.mask->at(1, 2), 0x01) << what;
  }

  // Block by block, each with its own mask; a block without one counts as
  // all selected.
  auto mb = blocks_of({{2, 1}, {1, 2}});
  mb->block(1)->init_mask_array();
  mb->block(1)->mask->at(2, 1) = mask_selected;
  for (std::int32_t i = 1; i <= 2; ++i) {
    for (float& v : mb->block(i)->values) v = 7.0F;
  }
  mb->mask_to_values_real_mb_2d(-99999.0F);
  EXPECT_EQ(mb->block(1)->values[0], 0.0F);
  EXPECT_EQ(mb->block(1)->values[1], 7.0F);
  EXPECT_EQ(mb->block(2)->values[0], 7.0F);
  mb->mask_to_values_real_mb_2d();
  EXPECT_EQ(mb->block(1)->values[1], 1.0F);
  EXPECT_EQ(mb->block(2)->values[1], 1.0F);
}

TEST(SelectionMask, OnlyCellsThatTheMaskAndTheValuesShareAreTouched) {
  // A mask made before the header grew (4 x 1), values of the new grid
  // (3 x 2): the shared cells are the first three of row 1.
  QUOR_REAL_2D a;
  a.init_real_2d(unit_grid(4, 1));
  a.init_mask_array();
  a.mask->fill(mask_selected);
  a.init_real_2d(unit_grid(3, 2));
  for (float& v : a.values) v = 5.0F;
  a.mask_to_values_real_2d(2.0F);
  EXPECT_EQ(std::vector<float>(a.values.begin(), a.values.end()),
            (std::vector<float>{2, 2, 2, 5, 5, 5}));
  // Values released: nothing to write.
  a.values.release();
  a.mask_to_values_real_2d();
  EXPECT_EQ(a.values.size(), 0U);
}

TEST(SelectionMask, PairsOfCrossingsSelectTheCellsWhoseCentresLieBetween) {
  // Centres 0.5, 1.5, ..., 9.5.
  struct Case {
    std::vector<double> crossings;
    std::string row;  // cells 1 to 10
  };
  const std::vector<Case> cases = {
      {{2.5, 5.7}, "..####...."},
      {{2.6, 5.4}, "...##....."},
      {{2.5 + 5e-9, 5.5 - 5e-9}, "..####...."},  // within the 1e-8 tolerance
      {{2.5 + 2e-8, 5.5 - 2e-8}, "...##....."},
      {{3.6, 3.9}, ".........."},
      {{4.5}, "....#....."},  // a lone crossing pairs with itself
      {{4.7}, ".........."},
      {{0.0, 0.0}, ".........."},
      {{0.0, 10.0}, "##########"},
      {{0.2, 1.5, 3.0, 3.2, 7.9, 10.0}, "##......##"},
      {{-5.0, 1.0, 9.0, 25.0}, "#........#"},  // beyond the grid: the edge cells at most
      {{}, ".........."},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> row(10, mask_clear);
    select_between_crossings(c.crossings, 0.0, 1.0, 10, row.data());
    std::string got;
    for (const std::uint8_t b : row) got += b == mask_selected ? '#' : (b == 0 ? '.' : '?');
    EXPECT_EQ(got, c.row) << c.crossings.size() << " crossings from "
                          << (c.crossings.empty() ? 0.0 : c.crossings[0]);
  }
  // Another origin and step: the centres 100.25, 100.75, ...
  std::vector<std::uint8_t> row(4, mask_clear);
  const std::vector<double> pair = {100.25, 100.8};
  select_between_crossings(pair, 100.0, 0.5, 4, row.data());
  EXPECT_EQ(row, (std::vector<std::uint8_t>{0xFF, 0xFF, 0, 0}));
}

TEST(FreeData, ValuesMaskAndPatchesGoAndTheHeaderStays) {
  const auto check = [](QUOR_ARRAY& a, const std::string& kind) {
    a.init_mask_array();
    a.patches = std::make_unique<DYNAMIC_SET_OF_INTEGERS>();
    a.free_data_array();
    EXPECT_FALSE(a.mask.has_value()) << kind;
    EXPECT_EQ(a.patches, nullptr) << kind;
    EXPECT_EQ(a.current_patch, nullptr) << kind;
    EXPECT_EQ(a.nbx, 3) << kind;
  };
  QUOR_REAL_2D real;
  real.init_real_2d(unit_grid(3, 2));
  check(real, "real");
  EXPECT_FALSE(real.values.allocated());
  QUOR_LOGICAL4_2D logical;
  logical.init_logical4_2d(unit_grid(3, 2));
  logical.free_data_logical4_2d();
  EXPECT_FALSE(logical.values.allocated());
  QUOR_SYMMETRIC_2D symmetric;
  symmetric.init_unbound_kind(unit_grid(3, 3));
  check(symmetric, "symmetric");
  EXPECT_FALSE(symmetric.packed_values.allocated());
  EXPECT_TRUE(symmetric.column_starts.empty());

  auto mb = blocks_of({{3, 1}, {1, 1}});
  mb->mask.emplace(1, 1, 1);
  mb->patches = std::make_unique<DYNAMIC_SET_OF_INTEGERS>();
  mb->free_data_real_mb_2d();
  EXPECT_EQ(mb->blocks(1), nullptr);
  EXPECT_FALSE(mb->mask.has_value());
  EXPECT_EQ(mb->patches, nullptr);
  EXPECT_EQ(mb->nb_blocks, 2);
  mb->allocate_data_real_mb_2d();  // nothing left to allocate, no fault
  mb->mask_to_values_real_mb_2d();
}

}  // namespace
}  // namespace vorozo
