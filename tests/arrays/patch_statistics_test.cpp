// Statistics over patches: every code with its sentinels, the mask flag,
// cells outside the grid, keeping the largest patch, and the kinds that
// give no table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "patch_support.hpp"

namespace vorozo {
namespace {

using test::fill_array;

std::optional<PatchTable> summary(QUOR_ARRAY& a, std::int32_t code, bool use_mask) {
  FILTER_HEADER f;
  f.statistics_code = code;
  return a.summarise_patches(f, use_mask);
}

std::vector<double> row(const PatchTable& t, std::int32_t p) {
  std::vector<double> r;
  for (std::int32_t c = 1; c <= t.columns; ++c) r.push_back(t(p, c));
  return r;
}

// Values i + 10 j on 4 x 3 cells; patch 1 holds (1, 1), (2, 1), (3, 2),
// patch 2 is empty, patch 3 holds (4, 3) and a cell numbered on a wider
// grid (outside this one).
void three_patches(QUOR_REAL_2D& a) {
  fill_array(a, 4, 3, [](int i, int j) { return i + 10 * j; });
  a.add_patch_array(1, 1);
  a.add_cell_to_patch_array(2, 1);
  a.add_cell_to_patch_array(3, 2);
  a.add_patch_array(1, 1);
  a.current_patch->clear();
  a.add_patch_array(4, 3);
  a.current_patch->append_list_integer(4 * 3 + 2);
}

TEST(PatchStatistics, EveryCodeWithItsSentinels) {
  QUOR_REAL_2D a;
  three_patches(a);
  const double mean1 = (11.0 + 12.0 + 23.0) / 3.0;
  const double var1 =
      ((11 - mean1) * (11 - mean1) + (12 - mean1) * (12 - mean1) + (23 - mean1) * (23 - mean1)) /
      3.0;
  struct Case {
    std::int32_t code;
    std::vector<std::vector<double>> rows;
  };
  const std::vector<Case> cases{
      {1, {{mean1}, {0.0}, {34.0}}},
      {2, {{46.0}, {0.0}, {34.0}}},
      {3, {{11.0}, {1e300}, {34.0}}},
      {4, {{23.0}, {-1e300}, {34.0}}},
      {5, {{46.0, 3.0}, {0.0, 0.0}, {34.0, 1.0}}},
      {10, {{1.5, (0.5 + 0.5 + 1.5) / 3.0}, {NAN, NAN}, {3.5, 2.5}}},
      {22, {{3, 3, 11, mean1, 23, var1}, {0, 0, 0, 0, 0, 0}, {2, 1, 34, 34, 34, 0}}},
  };
  for (const Case& c : cases) {
    for (const bool use_mask : {false, true}) {  // without a mask the flag selects every cell
      const std::optional<PatchTable> t = summary(a, c.code, use_mask);
      ASSERT_TRUE(t.has_value()) << c.code;
      ASSERT_EQ(t->rows, 3);
      for (std::int32_t p = 1; p <= 3; ++p) {
        const std::vector<double> got = row(*t, p);
        ASSERT_EQ(got.size(), c.rows[p - 1].size());
        for (std::size_t k = 0; k < got.size(); ++k) {
          const double want = c.rows[p - 1][k];
          if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got[k])) << "code " << c.code << " patch " << p;
          } else {
            EXPECT_DOUBLE_EQ(got[k], want)
                << "code " << c.code << " patch " << p << " column " << k + 1;
          }
        }
      }
    }
  }
  // An all-clear mask counts nothing; code 22 still reports n.
  a.init_mask_array();
  EXPECT_EQ(row(*summary(a, 22, true), 1), (std::vector<double>{3, 0, 0, 0, 0, 0}));
  EXPECT_EQ(row(*summary(a, 3, true), 1), (std::vector<double>{1e300}));
  EXPECT_EQ(row(*summary(a, 5, true), 3), (std::vector<double>{0, 0}));
  // The flag off: every listed cell counts.
  EXPECT_EQ(row(*summary(a, 5, false), 1), (std::vector<double>{46, 3}));
  // A cell listed twice counts twice.
  a.patch(3).append_list_integer(12);
  EXPECT_EQ(row(*summary(a, 5, false), 3), (std::vector<double>{68, 2}));
  // Codes outside the table give no table.
  for (const std::int32_t code : {0, 6, 11, 23, -1}) EXPECT_FALSE(summary(a, code, false)) << code;
}

TEST(PatchStatistics, TablesWithoutPatches) {
  QUOR_REAL_2D a;
  fill_array(a, 2, 2, [](int, int) { return 1.0; });
  for (const std::int32_t code : {1, 2, 3, 4, 5, 10, 21, 22}) {
    const std::optional<PatchTable> t = summary(a, code, true);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->rows, 0);
    EXPECT_TRUE(t->values.empty());
  }
  a.init_patches_array();
  EXPECT_EQ(summary(a, 22, false)->rows, 0);
}

TEST(PatchStatistics, KeepingTheLargestPatch) {
  QUOR_REAL_2D a;
  fill_array(a, 4, 2, [](int i, int j) { return i + 10 * j; });
  a.add_patch_array(1, 1);  // a small patch
  a.add_patch_array(2, 1);  // the first of two largest
  a.add_cell_to_patch_array(3, 1);
  a.add_cell_to_patch_array(4, 1);
  a.add_patch_array(1, 2);  // as long, shares (4, 1) with the first
  a.add_cell_to_patch_array(2, 2);
  a.add_cell_to_patch_array(4, 1);
  a.init_mask_array();  // the mask plays no part
  const std::optional<PatchTable> t = summary(a, 21, true);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->values, (std::vector<double>{0, 1, 0}));
  EXPECT_EQ(std::vector<float>(a.values.begin(), a.values.end()),
            (std::vector<float>{0, 12, 13, 0, 0, 0, 23, 24}));
  // Only empty patches: none is the largest.
  QUOR_REAL_2D b;
  fill_array(b, 2, 1, [](int, int) { return 5.0; });
  b.add_patch_array(1, 1);
  b.current_patch->clear();
  EXPECT_EQ(summary(b, 21, false)->values, (std::vector<double>{0}));
  EXPECT_EQ(b.value(1, 1), 5.0F);
}

TEST(PatchStatistics, OtherKindsGiveNoTable) {
  std::vector<std::unique_ptr<QUOR_ARRAY>> kinds;
  kinds.push_back(std::make_unique<QUOR_DOUBLE_2D>());
  kinds.push_back(std::make_unique<QUOR_INTEGER_2D>());
  kinds.push_back(std::make_unique<QUOR_INTEGER8_2D>());
  kinds.push_back(std::make_unique<QUOR_LOGICAL4_2D>());
  kinds.push_back(std::make_unique<QUOR_REAL_3D>());
  kinds.push_back(std::make_unique<QUOR_REAL_MB_2D>());
  kinds.push_back(std::make_unique<QUOR_INTEGER_MB_2D>());
  kinds.push_back(std::make_unique<QUOR_SYMMETRIC_2D>());
  for (auto& a : kinds) {
    a->init_array(test::unit_grid(2, 2));
    if (a->nb_blocks == 0) a->add_patch_array(1, 1);
    for (const std::int32_t code : {1, 22}) EXPECT_FALSE(summary(*a, code, false));
  }
}

}  // namespace
}  // namespace vorozo
