// The palette update against hand-worked stops and a numpy reference of the
// equalisation rule, and the sorted list of distinct values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/arrays_support.hpp"
#include "core/console.hpp"
#include "core/dynamic_lists.hpp"
#include "core/error.hpp"
#include "statistics/sample.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::unit_grid;

void fill(QUOR_REAL_2D& a, std::int32_t nx, std::int32_t ny, const std::vector<float>& v) {
  a.init_real_2d(unit_grid(nx, ny));
  ASSERT_EQ(a.values.size(), v.size());
  for (std::size_t k = 0; k < v.size(); ++k) a.values[k] = v[k];
}

struct SmallCase {
  const char* name;
  std::int32_t nx, ny;
  std::vector<float> values;
  std::vector<double> stops;
};

TEST(UpdatePalette, StopsOfSmallArrays) {
  const std::vector<SmallCase> cases{
      // Four cells: the four-stop palette, whatever they hold.
      {"four cells", 2, 2, {7, 8, 9, 10}, {1, 2, 3, 4}},
      {"four in a row", 4, 1, {-1, 0, 5, 5}, {1, 2, 3, 4}},
      // All selected values equal: every stop there.
      {"all equal", 5, 2, std::vector<float>(10, 3.5f), std::vector<double>(16, 3.5)},
      // Six cells, q = 1: the (k - 1)-th value's class bound; class width 1,
      // the largest value in class 500, and the stops past the cells there.
      {"fewer than 15",
       3,
       2,
       {101, 1, 201, 501, 301, 401},
       {1, 1, 101, 201, 301, 401, 500, 500, 500, 500, 500, 500, 500, 500, 500, 501}},
  };
  for (const SmallCase& c : cases) {
    SCOPED_TRACE(c.name);
    QUOR_REAL_2D a;
    fill(a, c.nx, c.ny, c.values);
    a.update_palette_real_2d(0.0f);
    ASSERT_EQ(a.palette.values.size(), c.stops.size());
    for (std::size_t k = 0; k < c.stops.size(); ++k) {
      EXPECT_DOUBLE_EQ(a.palette.values[k], c.stops[k]) << "stop " << k + 1;
    }
    EXPECT_EQ(a.palette.colour_above.red, 255);
  }
}

TEST(UpdatePalette, NullValueFilteringAndKeptMask) {
  QUOR_REAL_2D a;
  fill(a, 3, 2, {0, 5, 0, 5, 9, 0});
  // The intersect flag that masks by condition remember: false from here.
  FILTER_HEADER reset;
  a.mask_by_condition_real_2d(reset, false);
  a.mask.reset();
  RecordingConsole lines;
  ScopedConsole scope(lines);
  a.update_palette_real_2d(0.0f);
  ASSERT_TRUE(a.mask.has_value());
  EXPECT_EQ(test::picture(*a.mask), "##.\n.#.\n");
  EXPECT_EQ(lines.transcript(),
            "Update palette\n - filetring null value\n - statistics\n"
            " - distribution of colors\n");
  EXPECT_DOUBLE_EQ(a.palette.values.front(), 5.0);
  EXPECT_DOUBLE_EQ(a.palette.values.back(), 9.0);

  // A second update with another null value keeps the first mask.
  lines.clear();
  a.update_palette_real_2d(5.0f);
  EXPECT_EQ(test::picture(*a.mask), "##.\n.#.\n");
  EXPECT_EQ(lines.transcript(), "Update palette\n - statistics\n - distribution of colors\n");
  EXPECT_DOUBLE_EQ(a.palette.values.front(), 5.0);

  // Forced, the new null value is filtered.
  a.update_palette_real_2d(5.0f, std::nullopt, true);
  EXPECT_EQ(test::picture(*a.mask), ".##\n#.#\n");
  EXPECT_DOUBLE_EQ(a.palette.values.front(), 0.0);
  EXPECT_DOUBLE_EQ(a.palette.values.back(), 9.0);
}

TEST(UpdatePalette, EmptySelectionKeepsZerosAndSampleLifetime) {
  QUOR_REAL_2D a;
  fill(a, 3, 3, std::vector<float>(9, 0.0f));
  a.update_palette_real_2d(0.0f);
  EXPECT_EQ(a.palette.values, std::vector<double>(16, 0.0));
  ASSERT_NE(a.statistics, nullptr);  // kept for the next update
  EXPECT_EQ(a.statistics->n_values, 0);

  QUOR_REAL_2D big;
  big.init_real_2d(unit_grid(1001, 1000));
  for (std::size_t k = 0; k < big.values.size(); ++k) big.values[k] = float(k % 7 + 1);
  big.update_palette_real_2d(0.0f);
  EXPECT_EQ(big.statistics, nullptr);  // given back above a million cells
  EXPECT_DOUBLE_EQ(big.palette.values.front(), 1.0);
  EXPECT_DOUBLE_EQ(big.palette.values.back(), 7.0);
}

TEST(UpdatePalette, WindowOutsideTheGridIsRefused) {
  QUOR_REAL_2D a;
  fill(a, 3, 3, std::vector<float>(9, 1.0f));
  const INCLUDED_AREA outside{2, 4, 1, 3, 0, 0};
  EXPECT_THROW(a.update_palette_real_2d(0.0f, outside), ArgumentError);
  INCLUDED_AREA empty;
  empty.reset_included_area();
  a.update_palette_real_2d(0.0f, empty);  // nothing sampled
  EXPECT_EQ(a.palette.values, std::vector<double>(16, 0.0));
}

// The rule written again in numpy: 500 classes between the extremes of the
// sampled selected values, cumulated counts, stop k at the lower bound of
// the first class reaching q (k - 1).
constexpr const char* numpy_stops = R"(
import sys, numpy as np
nx, ny, i1, i2, j1, j2, sx, sy = map(int, sys.argv[2:10])
v = np.fromfile(sys.argv[1], dtype='<f4').reshape(ny, nx)
s = v[j1 - 1:j2:sy, i1 - 1:i2:sx].astype(np.float64).ravel()
s = s[s != 0.0]
lo, hi = s.min(), s.max()
h = (hi - lo) / 500
c = np.minimum(np.floor((s - lo) / h).astype(int), 499)
counts = np.bincount(c, minlength=500)
cum = np.cumsum(counts)
q = max(int(counts.sum()) // 15, 1)
stops = [lo]
for k in range(2, 16):
    hit = np.nonzero(cum >= q * (k - 1))[0]
    cls = hit[0] + 1 if hit.size else 500
    stops.append(lo + (cls - 1) * h)
stops.append(hi)
print(' '.join(repr(float(x)) for x in stops))
)";

// Small grids keep their sample; above a million cells the stops come
// straight from the cells, in parallel.
TEST(UpdatePalette, RandomValuesMatchNumpy) {
  test::TempDir dir;
  for (const auto [nx, ny] : {std::pair{70, 50}, std::pair{1100, 1000}}) {
    SCOPED_TRACE(std::to_string(nx) + " x " + std::to_string(ny));
    // Values 0 (the null value), 1000, 1500 (the extremes: class width 1) and
    // others kept a tenth of a class off every class edge.
    std::mt19937 random(37);
    std::uniform_int_distribution<int> whole(1000, 1499);
    std::uniform_real_distribution<float> inside(0.125f, 0.875f);
    std::vector<float> v(static_cast<std::size_t>(nx) * ny);
    for (float& x : v) x = random() % 9 == 0 ? 0.0f : float(whole(random)) + inside(random);
    v[3] = 1000.0f;
    v[17] = 1500.0f;
    v[(ny - 1) * nx + nx - 1] = 1000.0f;
    v[(ny - 2) * nx + nx - 2] = 1500.0f;
    const std::string values_file = dir / "values.f32";
    test::write_file(values_file, test::bytes_of(v));

    struct Case {
      const char* name;
      std::optional<INCLUDED_AREA> window;
      std::int32_t sx, sy;
    };
    const std::vector<Case> cases{
        {"whole array", std::nullopt, 1, 1},
        {"window", INCLUDED_AREA{5, nx - 10, 3, ny - 5, 0, 0}, 1, 1},
        {"window with display steps", INCLUDED_AREA{5, nx - 10, 3, ny - 5, 0, 0}, 3, 2},
        {"whole array with display steps", std::nullopt, 4, 3},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      QUOR_REAL_2D a;
      fill(a, nx, ny, v);
      a.view_step_x = c.sx;
      a.view_step_y = c.sy;
      const bool steps = c.sx > 1 || c.sy > 1;
      a.update_palette_real_2d(0.0f, c.window, false, steps);
      const INCLUDED_AREA w = c.window.value_or(INCLUDED_AREA{1, nx, 1, ny, 0, 0});
      const ProgramResult r = test::run_tool(
          {test::python, "-c", numpy_stops, values_file, std::to_string(nx), std::to_string(ny),
           std::to_string(w.first_i), std::to_string(w.last_i), std::to_string(w.first_j),
           std::to_string(w.last_j), std::to_string(c.sx), std::to_string(c.sy)},
          "python3-numpy");
      std::istringstream in(r.output);
      std::vector<double> expected;
      for (double x; in >> x;) expected.push_back(x);
      ASSERT_EQ(expected.size(), 16u) << r.output;
      for (std::size_t k = 0; k < 16; ++k) {
        EXPECT_DOUBLE_EQ(a.palette.values[k], expected[k]) << "stop " << k + 1;
      }
      EXPECT_EQ(a.statistics != nullptr, nx * ny <= 1000000);
    }
  }
}

// Above a million cells the stops come from the cells, below from the kept
// sample: a window of a large grid and a small grid of the same values give
// the same stops, bit for bit, whatever the values hold: scattered null
// values, NaN and infinite ones, a zero and a negative zero at an extreme
// (the first met kept), display steps.
TEST(UpdatePalette, StopsFromTheCellsAreThoseOfTheKeptSample) {
  constexpr std::int32_t nx = 1100, ny = 1000;
  const INCLUDED_AREA window{101, 1000, 51, 950, 0, 0};  // 900 x 900 cells
  const std::int32_t wx = window.last_i - window.first_i + 1;
  const std::int32_t wy = window.last_j - window.first_j + 1;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float low, high;     // the range of the random values
    bool non_finite;     // NaN and infinite cells among them
    float first, other;  // two cells of the window in reading order, or NaN
    std::int32_t sx, sy;
  };
  const Case cases[] = {
      {"random values", -50.0F, 250.0F, false, nan, nan, 1, 1},
      {"NaN and infinities", -50.0F, 250.0F, true, nan, nan, 1, 1},
      {"a negative zero met first at the top", -50.0F, -1.0F, false, -0.0F, 0.0F, 1, 1},
      {"a zero met first at the top", -50.0F, -1.0F, true, 0.0F, -0.0F, 1, 1},
      {"a negative zero met first at the bottom", 1.0F, 50.0F, false, -0.0F, 0.0F, 1, 1},
      {"display steps", -50.0F, 250.0F, true, nan, nan, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> u(c.low, c.high);
    QUOR_REAL_2D big;
    big.init_real_2d(unit_grid(nx, ny));
    for (float& v : big.values) {
      const unsigned r = random() % 50;
      v = r < 5 ? -9999.0F : u(random);  // the null value
      if (c.non_finite && r == 5) v = nan;
      if (c.non_finite && r == 6) v = random() % 2 ? inf : -inf;
    }
    if (!std::isnan(c.first)) {
      big.value(window.first_i + 5, window.first_j + 2) = c.first;
      big.value(window.first_i + 1, window.first_j + 300) = c.other;
    }
    QUOR_REAL_2D small;
    small.init_real_2d(unit_grid(wx, wy));
    for (std::int32_t j = 1; j <= wy; ++j) {
      for (std::int32_t i = 1; i <= wx; ++i) {
        small.value(i, j) = big.value(window.first_i + i - 1, window.first_j + j - 1);
      }
    }
    const bool steps = c.sx > 1 || c.sy > 1;
    big.view_step_x = small.view_step_x = c.sx;
    big.view_step_y = small.view_step_y = c.sy;
    big.update_palette_real_2d(-9999.0F, window, false, steps);
    small.update_palette_real_2d(-9999.0F, std::nullopt, false, steps);
    ASSERT_EQ(big.statistics, nullptr);    // from the cells
    ASSERT_NE(small.statistics, nullptr);  // from the sample
    ASSERT_EQ(big.palette.values.size(), 16u);
    ASSERT_EQ(small.palette.values.size(), 16u);
    for (std::size_t k = 0; k < 16; ++k) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(big.palette.values[k]),
                std::bit_cast<std::uint64_t>(small.palette.values[k]))
          << "stop " << k + 1 << ": " << big.palette.values[k] << " against "
          << small.palette.values[k];
    }
  }
}

TEST(ValuesToSortedList, DistinctSelectedValuesAscending) {
  QUOR_REAL_2D a;
  fill(a, 4, 3, {2, 1, 2, 1, 1, 2, 2, 1, 1, 1, 2, 2});
  SORTED_LIST_OF_DOUBLE list;
  a.values_to_sorted_list_real_2d(list);
  EXPECT_EQ(std::vector<double>(list.values().begin(), list.values().end()),
            (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(list.growth_step(), 100);

  fill(a, 3, 2, {5, 0.0f, 3, -0.0f, 5, -7});
  a.values_to_sorted_list_real_2d(list);
  const std::vector<double> all(list.values().begin(), list.values().end());
  EXPECT_EQ(all, (std::vector<double>{-7, 0, 3, 5}));
  EXPECT_TRUE(std::signbit(all[1]));  // the first met of 0 and -0: cell (1, 2)

  a.init_mask_array();
  a.mask->at(1, 1) = mask_selected;
  a.mask->at(3, 2) = mask_selected;
  a.values_to_sorted_list_real_2d(list);
  EXPECT_EQ(std::vector<double>(list.values().begin(), list.values().end()),
            (std::vector<double>{-7, 5}));

  QUOR_REAL_2D with_nan;
  fill(with_nan, 2, 2, {NAN, 1, NAN, 1});
  with_nan.values_to_sorted_list_real_2d(list);
  EXPECT_EQ(list.count(), 3);  // a NaN equals nothing
}

}  // namespace
}  // namespace vorozo
