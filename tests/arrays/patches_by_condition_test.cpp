// Patches by condition on every kind: numbering and cell order, the codes
// each kind knows, catchments and pits, seeds, value classes and their
// names, the integer zone classes and the multi-block kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "patch_support.hpp"
#include "support/bounded_memory.hpp"

namespace vorozo {
namespace {

using test::all_patches;
using test::CellIJ;
using test::cells_of;
using test::condition;
using test::fill_array;
using Patches = std::vector<std::vector<CellIJ>>;

// Rows top first; each character a digit value, '.' for 0.
std::vector<std::string> picture_rows(const char* picture) {
  std::vector<std::string> rows;
  std::string row;
  for (const char* c = picture; *c != 0; ++c) {
    if (*c == '\n') {
      if (!row.empty()) rows.push_back(row);
      row.clear();
    } else if (*c != ' ') {
      row += *c;
    }
  }
  if (!row.empty()) rows.push_back(row);
  return rows;
}

template <class Array>
void from_picture(Array& a, const char* picture) {
  const std::vector<std::string> rows = picture_rows(picture);
  const auto ny = static_cast<std::int32_t>(rows.size());
  const auto nx = static_cast<std::int32_t>(rows[0].size());
  fill_array(a, nx, ny, [&](int i, int j) {
    const char c = rows[static_cast<std::size_t>(ny - j)][static_cast<std::size_t>(i - 1)];
    return c == '.' ? 0 : c - '0';
  });
}

// Patches of a fresh array of the kind made from the picture.
template <class Array>
Patches patches_of(const char* picture, FILTER_HEADER f, bool use_mask = false) {
  Array a;
  from_picture(a, picture);
  a.patches_by_condition(f, use_mask);
  return all_patches(a);
}

constexpr const char* kTwoBlocks =
    "..22.\n"
    "..2..\n"
    "1....\n"
    "11...\n";

TEST(PatchesByCondition, ThresholdRegionsAreNumberedAndOrderedByTheScan) {
  FILTER_HEADER f = condition(1);
  const Patches got = patches_of<QUOR_REAL_2D>(kTwoBlocks, f);
  EXPECT_EQ(got, (Patches{{{1, 1}, {2, 1}, {1, 2}}, {{3, 3}, {3, 4}, {4, 4}}}));
  // Touching at a corner: one region with eight neighbours, two with four.
  constexpr const char* corner =
      "..1\n"
      ".1.\n"
      "1..\n";
  EXPECT_EQ(patches_of<QUOR_REAL_2D>(corner, condition(1, 4)).size(), 3u);
  EXPECT_EQ(patches_of<QUOR_REAL_2D>(corner, condition(1, 8)), (Patches{{{1, 1}, {2, 2}, {3, 3}}}));
}

// The codes every kind shares give the same regions on the same values.
TEST(PatchesByCondition, EveryKindGivesTheSameRegionsForTheSharedCodes) {
  constexpr const char* grid =
      "3311.2\n"
      "3.1122\n"
      "..5..2\n"
      "44.5.7\n";
  struct Case {
    std::int32_t code;
    int neighbours;
    std::int32_t threshold;
    std::size_t expected_count;
  };
  const std::vector<Case> cases{{1, 4, 1, 5},  {2, 4, 2, 2}, {3, 8, 2, 1}, {4, 4, 3, 5},
                                {5, 8, 1, 1},  {6, 4, 0, 3}, {7, 4, 0, 6}, {7, 8, 0, 6},
                                {1, 0, 0, 16}, {7, 0, 0, 0}};
  for (const Case& c : cases) {
    FILTER_HEADER f = condition(c.code, c.neighbours);
    f.real_threshold = static_cast<float>(c.threshold);
    f.double_threshold = c.threshold;
    f.int_threshold = c.threshold;
    f.int8_threshold = c.threshold;
    const Patches real = patches_of<QUOR_REAL_2D>(grid, f);
    EXPECT_EQ(real.size(), c.expected_count) << "code " << c.code << " n " << c.neighbours;
    EXPECT_EQ(patches_of<QUOR_DOUBLE_2D>(grid, f), real) << "code " << c.code;
    EXPECT_EQ(patches_of<QUOR_INTEGER_2D>(grid, f), real) << "code " << c.code;
    EXPECT_EQ(patches_of<QUOR_INTEGER8_2D>(grid, f), real) << "code " << c.code;
  }
}

TEST(PatchesByCondition, CodesAKindDoesNotKnowLeaveNoPatch) {
  struct Case {
    const char* kind;
    std::vector<std::int32_t> unknown;
  };
  const auto check = [](QUOR_ARRAY& a, std::int32_t code) {
    a.add_patch_array(1, 1);  // patches of an earlier call do not survive
    FILTER_HEADER f = condition(code);
    a.patches_by_condition(f, false);
    EXPECT_EQ(a.patch_count(), 0) << "code " << code;
  };
  QUOR_REAL_2D r;
  from_picture(r, kTwoBlocks);
  for (const std::int32_t code : {0, 9, 16, -1}) check(r, code);
  QUOR_DOUBLE_2D d;
  from_picture(d, kTwoBlocks);
  QUOR_INTEGER8_2D l;
  from_picture(l, kTwoBlocks);
  for (const std::int32_t code : {0, 9, 10, 11, 12, 13, 14, 15}) {
    check(d, code);
    check(l, code);
  }
  QUOR_INTEGER_2D n;
  from_picture(n, kTwoBlocks);
  for (const std::int32_t code : {0, 9, 10, 11, 12, 14, 15}) check(n, code);

  // Kinds without the operation leave the patches as they are.
  QUOR_LOGICAL4_2D logical;
  fill_array(logical, 3, 3, [](int, int) { return -1; });
  QUOR_REAL_3D space;
  space.init_array(test::unit_grid(3, 3, 2));
  for (QUOR_ARRAY* a : std::vector<QUOR_ARRAY*>{&logical, &space}) {
    a->add_patch_array(2, 2);
    FILTER_HEADER f = condition(1);
    a->patches_by_condition(f, false);
    EXPECT_EQ(a->patch_count(), 1);
  }
}

TEST(PatchesByCondition, PatchCapacity) {
  struct Case {
    std::int32_t nx, ny, capacity;
  };
  for (const Case& c : std::vector<Case>{{50, 50, 25},
                                         {10, 10, 10},
                                         {100, 100, 100},
                                         {20, 40, 10},
                                         {1000, 1000, 10000},
                                         {30, 30, 10}}) {
    QUOR_INTEGER_2D a;
    fill_array(a, c.nx, c.ny, [](int, int) { return 1; });
    FILTER_HEADER f = condition(1);
    a.patches_by_condition(f, false);
    ASSERT_EQ(a.patch_count(), 1);
    EXPECT_EQ(a.patch(1).growth_step(), c.capacity) << c.nx << " x " << c.ny;
    EXPECT_EQ(a.patch(1).row_length(), c.nx);
    EXPECT_EQ(a.current_patch, &a.patch(1));
  }
}

TEST(PatchesByCondition, EqualValueAreasAndTheCellsTheMaskLeavesOut) {
  constexpr const char* grid =
      "1234\n"
      "5678\n"
      "9123\n";
  EXPECT_TRUE(patches_of<QUOR_REAL_2D>(grid, condition(7)).empty());
  EXPECT_EQ(patches_of<QUOR_REAL_2D>(grid, condition(15)).size(), 12u);
  EXPECT_EQ(patches_of<QUOR_REAL_2D>(kTwoBlocks, condition(15)).size(), 3u);

  // A NaN equals nothing: a patch of its own under code 15, none under 7.
  QUOR_REAL_2D a;
  fill_array(a, 3, 1, [](int, int) { return 0.0; });
  a.value(2, 1) = std::numeric_limits<float>::quiet_NaN();
  FILTER_HEADER f = condition(15);
  a.patches_by_condition(f, false);
  EXPECT_EQ(all_patches(a), (Patches{{{1, 1}}, {{2, 1}}, {{3, 1}}}));
  // NaN fails codes 1 to 5 and passes 6.
  for (const std::int32_t code : {1, 2, 3, 4, 5, 6}) {
    f = condition(code);
    a.value(1, 1) = a.value(3, 1) = 5.0F;
    f.real_threshold = 5.0F;
    a.patches_by_condition(f, false);
    const bool nan_in = a.patch_count() > 0 && cells_of(a.patch(1)).front() == CellIJ{2, 1};
    EXPECT_EQ(nan_in, code == 6) << "code " << code;
  }

  // Code 14: the holes of the selection; none without the mask.
  fill_array(a, 5, 4, [](int, int) { return 0.0; });
  EXPECT_EQ(patches_of<QUOR_REAL_2D>(kTwoBlocks, condition(14)).size(), 0u);
  a.init_mask_array();
  a.mask->fill(mask_selected);
  for (const CellIJ& c : std::vector<CellIJ>{{2, 2}, {2, 3}, {5, 4}, {4, 4}}) {
    a.mask->at(c.first, c.second) = mask_clear;
  }
  f = condition(14);
  a.patches_by_condition(f, true);
  EXPECT_EQ(all_patches(a), (Patches{{{2, 2}, {2, 3}}, {{4, 4}, {5, 4}}}));
  EXPECT_TRUE(a.mask->selected(1, 1));  // the mask is never changed
  EXPECT_FALSE(a.mask->selected(2, 2));

  // use_mask with no mask: every cell is a candidate.
  QUOR_REAL_2D b;
  from_picture(b, kTwoBlocks);
  f = condition(1);
  b.patches_by_condition(f, true);
  EXPECT_EQ(b.patch_count(), 2);
  // With a mask, cells outside the selection are in no patch.
  b.init_mask_array();
  b.mask->at(1, 1) = b.mask->at(2, 1) = b.mask->at(1, 2) = mask_selected;
  b.patches_by_condition(f, true);
  EXPECT_EQ(all_patches(b), (Patches{{{1, 1}, {2, 1}, {1, 2}}}));
}

TEST(PatchesByCondition, SeededRegions) {
  constexpr const char* grid =
      "11.9\n"
      "9.99\n"
      "1919\n";
  QUOR_REAL_2D a;
  from_picture(a, grid);
  FILTER_HEADER f = condition(11, 8);
  f.real_threshold = 1.0F;
  f.seed_cells = {{1, 1}, {1, 1}, {0, 5}, {9, 9}, {3, 3}, {4, 3}, {3, 1}};
  a.patches_by_condition(f, false);
  // The repeated seed, those outside the grid and (4, 3), spent by the
  // growth before, do nothing; the growth takes the four side neighbours
  // only, so (2, 2) joins the second region and not the first.
  EXPECT_EQ(all_patches(a), (Patches{{{1, 1}}, {{3, 3}, {2, 3}, {1, 3}, {2, 2}}, {{3, 1}}}));
  EXPECT_EQ(f.offsets.size(), 4u);  // the caller's stencil became the side neighbours
  EXPECT_EQ(f.offsets[3], (NeighbourOffset{0, 1, 0}));
  f.seed_cells.clear();
  a.patches_by_condition(f, false);
  EXPECT_EQ(a.patch_count(), 0);
}

TEST(PatchesByCondition, SteepestDescentCatchments) {
  // A tilted plane v = i: each row drains into its first cell.
  QUOR_REAL_2D a;
  fill_array(a, 6, 4, [](int i, int) { return i; });
  FILTER_HEADER f = condition(8);
  a.patches_by_condition(f, false);
  ASSERT_EQ(a.patch_count(), 4);
  for (std::int32_t j = 1; j <= 4; ++j) {
    std::vector<CellIJ> row;
    for (std::int32_t i = 1; i <= 6; ++i) row.emplace_back(i, j);
    EXPECT_EQ(cells_of(a.patch(j)), row);
  }
  EXPECT_EQ(f.offsets.size(), 4u);

  // Two basins split by a ridge at i = 4; a cell on the ridge with equal
  // descents both ways goes to the first column (left).
  fill_array(a, 7, 1, [](int i, int) { return std::vector<int>{3, 1, 2, 4, 2, 0, 5}[i - 1]; });
  a.patches_by_condition(f, false);
  EXPECT_EQ(all_patches(a), (Patches{{{2, 1}, {3, 1}, {1, 1}, {4, 1}}, {{6, 1}, {7, 1}, {5, 1}}}));
  // A flat bottom: every lowest cell is a sink of its own.
  fill_array(a, 5, 1, [](int i, int) { return std::vector<int>{3, 0, 0, 0, 3}[i - 1]; });
  a.patches_by_condition(f, false);
  EXPECT_EQ(all_patches(a), (Patches{{{2, 1}, {1, 1}}, {{3, 1}}, {{4, 1}, {5, 1}}}));
  // Eight neighbours: the one sink takes every cell.
  fill_array(a, 2, 2, [](int i, int j) { return i + j; });
  f = condition(8, 8);
  a.patches_by_condition(f, false);
  ASSERT_EQ(a.patch_count(), 1);
  // Without a stencil, or with only a column (0, 0), every cell is a sink.
  f.offsets = {{0, 0, 0}};
  a.patches_by_condition(f, false);
  EXPECT_EQ(a.patch_count(), 4);
  f.offsets.clear();
  a.patches_by_condition(f, false);
  EXPECT_EQ(a.patch_count(), 4);
  // NaN: a sink of its own, and nothing drains into it.
  fill_array(a, 3, 1, [](int i, int) { return i; });
  a.value(1, 1) = std::numeric_limits<float>::quiet_NaN();
  f = condition(8);
  a.patches_by_condition(f, false);
  EXPECT_EQ(all_patches(a), (Patches{{{1, 1}}, {{2, 1}, {3, 1}}}));
}

TEST(PatchesByCondition, RegionsUphillFromPits) {
  constexpr const char* bowl =
      "99999\n"
      "97569\n"
      "96369\n"
      "95469\n"
      "99999\n";
  FILTER_HEADER f = condition(8);
  // The pit (3, 3); the growth climbs strictly; edge cells are never pits.
  const Patches want{{{3, 3}, {2, 3}, {4, 3}, {3, 2}, {3, 4}, {1, 3}, {2, 4},
                      {5, 3}, {2, 2}, {4, 2}, {3, 1}, {4, 4}, {3, 5}, {1, 4},
                      {2, 5}, {1, 2}, {2, 1}, {5, 2}, {4, 1}, {5, 4}, {4, 5}}};
  EXPECT_EQ(patches_of<QUOR_INTEGER_2D>(bowl, f), want);
  EXPECT_EQ(patches_of<QUOR_DOUBLE_2D>(bowl, f), want);
  EXPECT_EQ(patches_of<QUOR_INTEGER8_2D>(bowl, f), want);

  // Two equal lowest cells: no pit, so no patch.
  constexpr const char* flat =
      "9999\n"
      "9119\n"
      "9999\n";
  EXPECT_TRUE(patches_of<QUOR_INTEGER_2D>(flat, f).empty());
  // A NaN neighbour keeps a cell from being a pit.
  QUOR_DOUBLE_2D d;
  from_picture(d, bowl);
  d.value(3, 4) = std::numeric_limits<double>::quiet_NaN();
  d.patches_by_condition(f, false);
  EXPECT_EQ(d.patch_count(), 0);
  // A masked-out lower neighbour also does; masked cells are never taken.
  QUOR_INTEGER_2D n;
  from_picture(n, bowl);
  n.init_mask_array();
  n.mask->fill(mask_selected);
  n.mask->at(2, 3) = mask_clear;
  n.patches_by_condition(f, true);
  ASSERT_EQ(n.patch_count(), 1);
  for (const CellIJ& c : cells_of(n.patch(1))) EXPECT_NE(c, (CellIJ{2, 3}));
  n.mask->fill(mask_selected);
  n.mask->at(3, 3) = mask_clear;  // the pit, lower than (3, 2) but not a candidate
  n.patches_by_condition(f, true);
  EXPECT_EQ(n.patch_count(), 0);
  // No stencil: every candidate a patch of its own.
  f.offsets.clear();
  EXPECT_EQ(patches_of<QUOR_INTEGER_2D>(flat, f).size(), 12u);
  // Values beyond 32 bits compare exactly.
  QUOR_INTEGER8_2D big;
  fill_array(big, 2, 1, [](int i, int) { return (std::int64_t{1} << 40) + i - 1; });
  FILTER_HEADER equal = condition(3);
  equal.int8_threshold = std::int64_t{1} << 40;
  big.patches_by_condition(equal, false);
  EXPECT_EQ(all_patches(big), (Patches{{{1, 1}}}));
}

TEST(PatchesByCondition, ValueClassesWithTheirNames) {
  // Values 0 to 8 in four classes: 8 in the top one.
  QUOR_REAL_2D a;
  fill_array(a, 9, 1, [](int i, int) { return i - 1; });
  FILTER_HEADER f;
  f.operator_code = 10;
  f.class_integer = 4;
  a.patches_by_condition(f, false);
  ASSERT_EQ(a.patch_count(), 4);
  const std::vector<std::string> names{"0.000E+00<=x< 2.000E+00", "2.000E+00<=x< 4.000E+00",
                                       "4.000E+00<=x< 6.000E+00", "6.000E+00<=x< 8.000E+00"};
  const Patches classes{
      {{1, 1}, {2, 1}}, {{3, 1}, {4, 1}}, {{5, 1}, {6, 1}}, {{7, 1}, {8, 1}, {9, 1}}};
  for (std::int32_t k = 1; k <= 4; ++k) {
    EXPECT_EQ(a.patch(k).name(), names[k - 1]);
    EXPECT_EQ(cells_of(a.patch(k)), classes[k - 1]);
    EXPECT_EQ(a.patch(k).growth_step(), 0);  // a tenth of 9 cells
  }
  EXPECT_EQ(a.patches->growth_step(), 4);
  EXPECT_EQ(a.current_patch, &a.patch(4));
  f.operator_code = 13;  // the same operation
  QUOR_REAL_2D b;
  fill_array(b, 9, 1, [](int i, int) { return i - 1; });
  b.patches_by_condition(f, false);
  EXPECT_EQ(all_patches(b), classes);

  // Width 2.5 over 0 to 10: five classes, 10 in the fifth; an empty class
  // is kept, named.
  fill_array(a, 4, 1, [](int i, int) { return std::vector<double>{0, 10, 2.4, 9}[i - 1]; });
  f = FILTER_HEADER{};
  f.operator_code = 10;
  f.real_threshold = 2.5F;
  a.patches_by_condition(f, false);
  ASSERT_EQ(a.patch_count(), 5);
  EXPECT_EQ(all_patches(a), (Patches{{{1, 1}, {3, 1}}, {}, {}, {{4, 1}}, {{2, 1}}}));
  EXPECT_EQ(a.patch(2).name(), "2.500E+00<=x< 5.000E+00");
  EXPECT_EQ(a.patch(5).name(), "1.000E+01<=x< 1.250E+01");

  // NaN is in no class; below the first class too (class_real of one width).
  a.value(3, 1) = std::numeric_limits<float>::quiet_NaN();
  f.class_real = 2.5F;
  a.patches_by_condition(f, false);
  // span (10 - 0) - 2.5 gives four classes from 2.5; 0 lies in class 0.
  ASSERT_EQ(a.patch_count(), 4);
  EXPECT_EQ(all_patches(a), (Patches{{}, {}, {{4, 1}}, {{2, 1}}}));
  EXPECT_EQ(a.patch(1).name(), "2.500E+00<=x< 5.000E+00");
}

TEST(PatchesByCondition, ValueClassesThatMakeNoSenseGiveOneClass) {
  struct Case {
    const char* what;
    std::vector<double> values;
    std::int32_t classes;
    float width;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<Case> cases{
      {"equal values in given classes", {2, 2, 2}, 3, 0.0F},
      {"zero width", {1, 2, 3}, 0, 0.0F},
      {"negative width", {1, 2, 3}, 0, -1.0F},
      {"negative class count", {1, 2, 3}, -2, 0.0F},
      {"an infinite value", {1, inf, 3}, 0, 1.0F},
      {"too many classes", {0, 1e30, 3}, 0, 1e-20F},
  };
  for (const Case& c : cases) {
    QUOR_REAL_2D a;
    fill_array(a, static_cast<std::int32_t>(c.values.size()), 1,
               [&](int i, int) { return c.values[static_cast<std::size_t>(i - 1)]; });
    for (const std::int32_t code : {10, 12}) {
      FILTER_HEADER f = condition(code);
      f.class_integer = c.classes;
      f.real_threshold = c.width;
      a.patches_by_condition(f, false);
      ASSERT_EQ(a.patch_count(), 1) << c.what << " code " << code;
      EXPECT_EQ(a.patch(1).count(), 3) << c.what << " code " << code;
    }
  }
  // No candidate: no patch.
  QUOR_REAL_2D a;
  fill_array(a, 3, 1, [](int i, int) { return i; });
  a.init_mask_array();
  FILTER_HEADER f = condition(10);
  f.real_threshold = 1.0F;
  a.patches_by_condition(f, true);
  EXPECT_EQ(a.patch_count(), 0);
}

// One patch per class under codes 10 and 13, also an empty one: a class
// count beyond the cells (and beyond 65536) cannot all hold a cell, and is
// refused before a list is made, within 64 MB.
TEST(PatchesByCondition, ClassCountsThatCannotBeHeldAreRefused) {
  const auto hundred = [](QUOR_REAL_2D& a) {
    fill_array(a, 10, 10, [](int i, int j) { return (j - 1) * 10 + i - 1; });
  };
  struct Case {
    const char* what;
    std::int32_t classes;
    float width;
    std::int32_t code;
    std::int32_t patches;  // -1: refused
  };
  const std::vector<Case> cases{
      {"width 1e-7 on 100 cells", 0, 1e-7F, 10, -1},
      {"width 1e-7 on 100 cells, code 13", 0, 1e-7F, 13, -1},
      {"2^31 - 1 classes given", std::numeric_limits<std::int32_t>::max(), 0.0F, 10, -1},
      {"65536 classes given", 65536, 0.0F, 10, 65536},
      {"width 0.01: 9901 classes", 0, 0.01F, 10, 9901},
      {"width 1e-7, class areas", 0, 1e-7F, 12, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FILTER_HEADER f = condition(c.code);
    f.class_integer = c.classes;
    f.real_threshold = c.width;
    if (c.patches >= 0) {
      QUOR_REAL_2D a;
      hundred(a);
      a.patches_by_condition(f, false);
      EXPECT_EQ(a.patch_count(), c.patches);
      continue;
    }
    EXPECT_REFUSED_WITHIN(test::kMalformedReadBytes, {
      QUOR_REAL_2D a;
      hundred(a);
      a.patches_by_condition(f, false);
    });
    if (::testing::Test::HasFailure()) continue;  // not unbounded
    QUOR_REAL_2D a;
    hundred(a);
    EXPECT_THROW(a.patches_by_condition(f, false), ArgumentError);
  }
  // Integer classes of width 1 from 0 to 2 * 10^9.
  FILTER_HEADER f = condition(13, 0);
  f.int_threshold = 1;
  EXPECT_REFUSED_WITHIN(test::kMalformedReadBytes, {
    QUOR_INTEGER_2D a;
    fill_array(a, 2, 1, [](int i, int) { return i == 1 ? 0 : 2000000000; });
    a.patches_by_condition(f, false);
  });
}

TEST(PatchesByCondition, ClassAreas) {
  // Two areas of one class: two patches of one name under code 12, one
  // patch under code 10.
  constexpr const char* grid =
      "11.11\n"
      "11.11\n";
  FILTER_HEADER f = condition(12);
  f.real_threshold = 1.0F;
  const Patches areas = patches_of<QUOR_REAL_2D>(grid, f);
  EXPECT_EQ(areas, (Patches{{{1, 1}, {2, 1}, {1, 2}, {2, 2}},
                            {{3, 1}, {3, 2}},
                            {{4, 1}, {5, 1}, {4, 2}, {5, 2}}}));
  QUOR_REAL_2D a;
  from_picture(a, grid);
  a.patches_by_condition(f, false);
  EXPECT_EQ(a.patch(1).name(), a.patch(3).name());
  EXPECT_EQ(a.patch(1).name(), "1.000E+00<=x< 2.000E+00");
  EXPECT_EQ(a.patches->growth_step(), 10);
  f.operator_code = 10;
  a.patches_by_condition(f, false);
  EXPECT_EQ(all_patches(a),
            (Patches{{{3, 1}, {3, 2}},
                     {{1, 1}, {2, 1}, {4, 1}, {5, 1}, {1, 2}, {2, 2}, {4, 2}, {5, 2}}}));
  // A checkerboard of two classes: every cell alone with four neighbours,
  // two patches with eight.
  fill_array(a, 4, 4, [](int i, int j) { return (i + j) % 2; });
  f = condition(12, 4);
  f.real_threshold = 1.0F;
  a.patches_by_condition(f, false);
  EXPECT_EQ(a.patch_count(), 16);
  f = condition(12, 8);
  f.real_threshold = 1.0F;
  a.patches_by_condition(f, false);
  EXPECT_EQ(a.patch_count(), 2);
}

TEST(PatchesByCondition, IntegerZoneClasses) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> values;
    std::int32_t width, offset;
    std::vector<std::vector<std::int32_t>> classes;  // values per patch, in scan order
  };
  const std::vector<Case> cases{
      {"zones 1 to 5 around 0, offset 1",
       {0, 3, 1, 0, 5, 2, 4, 1},
       1,
       1,
       {{1, 1}, {2}, {3}, {4}, {5}}},
      {"the same with offset 0",
       {0, 3, 1, 0, 5, 2, 4, 1},
       1,
       0,
       {{0, 0}, {1, 1}, {2}, {3}, {4}, {5}}},
      {"no 0: the cells holding 1 are in no patch", {1, 5, 2, 3, 4}, 1, 1, {{2}, {3}, {4}, {5}}},
      {"0, 1 and 5 only", {5, 0, 1, 0}, 1, 1, {{1}, {}, {}, {}, {5}}},
      {"width 2 from 3", {3, 10, 4, 9, 5, 8, 6, 7}, 2, 0, {{3, 4}, {5, 6}, {8, 7}, {10, 9}}},
      {"width 2, offset 1", {3, 10, 4, 9, 5, 8, 6, 7}, 2, 1, {{4, 5}, {6, 7}, {9, 8}, {10}}},
      {"width 0", {1, 2}, 0, 1, {}},
      {"offset past the range", {1, 2}, 1, 5, {}},
  };
  for (const Case& c : cases) {
    QUOR_INTEGER_2D a;
    fill_array(a, static_cast<std::int32_t>(c.values.size()), 1,
               [&](int i, int) { return c.values[static_cast<std::size_t>(i - 1)]; });
    FILTER_HEADER f = condition(13, 0);
    f.int_threshold = c.width;
    f.class_integer = c.offset;
    a.patches_by_condition(f, false);
    std::vector<std::vector<std::int32_t>> got;
    for (std::int32_t p = 1; p <= a.patch_count(); ++p) {
      std::vector<std::int32_t> vs;
      for (const auto& [i, j] : cells_of(a.patch(p))) vs.push_back(a.value(i, j));
      got.push_back(vs);
      EXPECT_EQ(a.patch(p).name(), "");
      EXPECT_EQ(a.patch(p).growth_step(), 10);
    }
    EXPECT_EQ(got, c.classes) << c.what;
  }
  // A no-data value of -2^31 asks for more classes than 32 bits hold.
  QUOR_INTEGER_2D a;
  fill_array(a, 3, 1,
             [](int i, int) { return i == 1 ? std::numeric_limits<std::int32_t>::min() : i; });
  FILTER_HEADER f = condition(13, 0);
  f.int_threshold = 1;
  f.class_integer = 0;
  EXPECT_THROW(a.patches_by_condition(f, false), ArgumentError);
  EXPECT_EQ(a.patch_count(), 0);
  // With the mask, the range and the classes come from the selected cells.
  fill_array(a, 4, 1, [](int i, int) { return std::vector<int>{7, 2, 3, 9}[i - 1]; });
  a.init_mask_array();
  a.mask->at(2, 1) = a.mask->at(3, 1) = mask_selected;
  f.class_integer = 1;
  a.patches_by_condition(f, true);
  EXPECT_EQ(all_patches(a), (Patches{{{3, 1}}}));
}

TEST(PatchesByCondition, MultiBlockArraysWorkBlockByBlock) {
  HEADER_QUOR_ARRAY h;
  h.nbx = 9;  // a global grid given: no bounding box of the blocks needed
  h.nby = 2;
  h.dx = h.dy = 1.0;
  h.nbblocks = 3;
  for (int b = 0; b < 3; ++b) h.block_headers.push_back(test::unit_grid(2 + b, 2));
  QUOR_REAL_MB_2D r;
  r.init_array(h);
  QUOR_INTEGER_MB_2D n;
  n.init_array(h);
  for (std::int32_t b = 1; b <= 3; ++b) {
    for (std::int32_t j = 1; j <= 2; ++j) {
      for (std::int32_t i = 1; i <= 1 + b; ++i) {
        r.block(b)->value(i, j) = static_cast<float>(i == 1 + b ? 1 : 0);
        n.block(b)->value(i, j) = i == 1 + b ? 1 : 0;
      }
    }
  }
  for (QUOR_ARRAY* a : std::vector<QUOR_ARRAY*>{&r, &n}) {
    FILTER_HEADER f = condition(1);
    a->patches_by_condition(f, false);
    EXPECT_EQ(a->patches, nullptr);  // the array's own patches are not touched
    for (std::int32_t b = 1; b <= 3; ++b) {
      ASSERT_EQ(a->blocks(b)->patch_count(), 1);
      EXPECT_EQ(cells_of(a->blocks(b)->patch(1)), (std::vector<CellIJ>{{1 + b, 1}, {1 + b, 2}}));
    }
  }
}

}  // namespace
}  // namespace vorozo
