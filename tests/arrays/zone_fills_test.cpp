// Fills of arrays from zones: the combine modes on an outer polygon with a
// hole, own values, the box rule at the grid's edge, polygons that are not
// closed, the logical fill against gdal_rasterize, and the weighted
// statistic over a polygon against numpy and shapely.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays_support.hpp"
#include "core/fortran_format.hpp"
#include "geometry/vector.hpp"
#include "geometry/vector_with_values.hpp"
#include "geometry/zone.hpp"
#include "support/gdal_rasterize.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::Ring;
using test::star;
using test::unit_grid;

std::shared_ptr<VECTOR> polygon_of(const Ring& points, bool closed = true, double value = 0.0) {
  auto v = std::make_shared<VECTOR>();
  for (const auto& p : points) v->add_vertex_xyz_vector(p[0], p[1]);
  if (closed) v->close_vector();
  v->value = value;
  return v;
}

Ring rectangle(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// One zone a list of polygons.
std::unique_ptr<ZONES> zones_of(const std::vector<std::vector<std::shared_ptr<VECTOR>>>& list) {
  auto zones = std::make_unique<ZONES>();
  for (const auto& polygons : list) {
    auto zone = std::make_shared<ZONE>();
    for (const auto& p : polygons) {
      zone->vectors.add_to_list_of_vector(p);
      auto valued = std::make_shared<VECTOR_WITH_VALUES>();
      valued->init_vector_with_values(p, true);
      zone->vectors_with_values.add_to_list_of_vector_with_values(valued);
    }
    zones->zones.add_to_list_of_zone(zone);
  }
  return zones;
}

std::unique_ptr<QUOR_REAL_2D> real_array(const HEADER_QUOR_GENERIC& h, float fill) {
  auto a = std::make_unique<QUOR_REAL_2D>();
  a->init_real_2d(h);
  std::fill(a->values.begin(), a->values.end(), fill);
  return a;
}

// The exact coverage of one polygon on the whole grid.
std::unique_ptr<QUOR_REAL_2D> coverage(const HEADER_QUOR_GENERIC& h, VECTOR& p,
                                       std::optional<float> value = std::nullopt) {
  auto a = real_array(h, 0.0F);
  a->cell_fractions_inside_vector_real_2d(p, 0.0, 0.0, value, true, true);
  return a;
}

TEST(FillFromZones, CombineModesOnAnOuterPolygonWithAHole) {
  const HEADER_QUOR_GENERIC h = unit_grid(7, 5);
  // The hole reaches beyond the outer polygon: cells where it covers more
  // end at 0, not below. A lone polygon first in its zone is added.
  const auto outer = polygon_of(rectangle(0.5, 0.5, 4.5, 3.5));
  const auto hole = polygon_of(rectangle(3.5, 1.5, 5.5, 2.5));
  const auto lone = polygon_of(rectangle(5.25, 3.25, 6.75, 4.75));
  const auto co = coverage(h, *outer);
  const auto ch = coverage(h, *hole);
  const auto cl = coverage(h, *lone);
  const float start = 0.25F;
  for (const std::int8_t mode : {0, 1, 2, 3, 4, 5}) {
    for (const bool valued : {false, true}) {
      auto zones = zones_of({{outer, hole}, {lone}});
      auto a = real_array(h, start);
      if (valued) {
        a->fill_from_zones_with_options_real_2d(*zones, 0.0, 0.0, std::nullopt, true, true, mode);
      } else {
        a->fill_from_zones_real_2d(*zones, 0.0, 0.0, std::nullopt, true, true, mode);
      }
      for (std::int32_t j = 1; j <= h.nby; ++j) {
        for (std::int32_t i = 1; i <= h.nbx; ++i) {
          const float o = co->value(i, j), e = ch->value(i, j), l = cl->value(i, j);
          // Cells under each polygon's box (clipped to the grid).
          const bool in_o = i <= 5 && j <= 4, in_e = i >= 4 && i <= 6 && j >= 2 && j <= 3;
          const bool in_l = i >= 6 && j >= 4;
          float expected = start;
          switch (mode) {
            case 0:
              expected = start + o + e + l;
              break;
            case 1:
              expected = start + o + l;
              if (in_e) expected = std::max(expected - e, 0.0F);
              break;
            case 2:
              if (in_o) expected = (expected + 1.0F) - o;
              if (in_e) expected = (expected + 1.0F) - e;
              if (in_l) expected = (expected + 1.0F) - l;
              break;
            case 3:
              if (in_e) expected = (expected + 1.0F) - e;
              break;
            case 4:
              if (o != 0.0F) expected = o;
              if (e != 0.0F) expected = e;
              if (l != 0.0F) expected = l;
              break;
            default:
              break;
          }
          EXPECT_FLOAT_EQ(a->value(i, j), expected)
              << "mode " << int(mode) << (valued ? " valued" : "") << ", cell (" << i << ", " << j
              << ")";
        }
      }
    }
  }
  // Mode 1 in numbers: the outer coverage less the hole's, never below 0.
  auto zones = zones_of({{outer, hole}});
  auto a = real_array(h, 0.0F);
  a->fill_from_zones_real_2d(*zones, 0.0, 0.0, std::nullopt, true, true, 1);
  EXPECT_FLOAT_EQ(a->value(4, 2), 0.75F);
  EXPECT_FLOAT_EQ(a->value(5, 2), 0.0F);
  EXPECT_FLOAT_EQ(a->value(6, 2), 0.0F);
  EXPECT_FLOAT_EQ(a->value(3, 2), 1.0F);
  // A hole first in its zone is added; the outer polygon after it is
  // taken off, down to 0.
  auto swapped = zones_of({{hole, outer}});
  auto b = real_array(h, 0.0F);
  b->fill_from_zones_real_2d(*swapped, 0.0, 0.0, std::nullopt, true, true, 1);
  EXPECT_FLOAT_EQ(b->value(6, 2), 0.25F);
  EXPECT_FLOAT_EQ(b->value(5, 2), 0.0F);
  EXPECT_FLOAT_EQ(b->value(3, 2), 0.0F);
  // The position counts polygons passed over: after one outside the grid,
  // the hole is still taken off.
  auto after_far = zones_of({{polygon_of(rectangle(20.0, 20.0, 21.0, 21.0)), hole}});
  auto c = real_array(h, 1.0F);
  c->fill_from_zones_real_2d(*after_far, 0.0, 0.0, std::nullopt, true, true, 1);
  EXPECT_FLOAT_EQ(c->value(6, 2), 0.75F);
  EXPECT_FLOAT_EQ(c->value(5, 2), 0.5F);
  EXPECT_FLOAT_EQ(c->value(3, 2), 1.0F);
}

TEST(FillFromZones, OwnValuesAndValues) {
  const HEADER_QUOR_GENERIC h = unit_grid(4, 4);
  const auto three = polygon_of(rectangle(0.5, 0.5, 2.0, 2.0), true, 3.0);
  const auto zero = polygon_of(rectangle(1.0, 1.0, 3.0, 3.0), true, 0.0);
  auto zones = zones_of({{three}, {zero}});
  auto a = real_array(h, 1.0F);
  a->fill_from_zones_real_2d(*zones, 0.0, 0.0, 8.0F, true, true, 0, true);
  EXPECT_FLOAT_EQ(a->value(1, 1), 1.0F + 3.0F * 0.25F);
  EXPECT_FLOAT_EQ(a->value(2, 2), 1.0F + 3.0F);
  EXPECT_FLOAT_EQ(a->value(3, 3), 1.0F);  // own value 0 adds nothing
  // Without own values the value given scales the coverage.
  auto b = real_array(h, 0.0F);
  b->fill_from_zones_real_2d(*zones, 0.0, 0.0, 8.0F, true, true, 0);
  EXPECT_FLOAT_EQ(b->value(1, 1), 2.0F);
  EXPECT_FLOAT_EQ(b->value(2, 2), 16.0F);
  // Centre marks take the value; the default value is the cell area.
  HEADER_QUOR_GENERIC h2 = h;
  h2.dx = 2.0;
  auto c = real_array(h2, 0.0F);
  auto big = zones_of({{polygon_of(rectangle(0.0, 0.0, 2.9, 1.0))}});
  c->fill_from_zones_real_2d(*big, 0.0, 0.0, std::nullopt, true, false, 0);
  EXPECT_EQ(c->value(1, 1), 2.0F);
  EXPECT_EQ(c->value(2, 1), 0.0F);  // its centre at x = 3 lies outside
  // Mode 4: a value that is not a number is written too; uncovered cells
  // keep theirs.
  auto d = real_array(h, 6.0F);
  auto nan = zones_of({{polygon_of(rectangle(0.5, 0.5, 2.0, 2.0), true,
                                   std::numeric_limits<double>::quiet_NaN())}});
  d->fill_from_zones_real_2d(*nan, 0.0, 0.0, std::nullopt, true, true, 4, true);
  EXPECT_TRUE(std::isnan(d->value(1, 1)));
  EXPECT_TRUE(std::isnan(d->value(2, 2)));
  EXPECT_EQ(d->value(3, 2), 6.0F);
}

TEST(FillFromZones, BoxesWithinTheToleranceOfTheEdgeAndOpenPolygonsChangeNothing) {
  const HEADER_QUOR_GENERIC h = unit_grid(4, 3);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-2.0F, 2.0F);
  const auto before = real_array(h, 0.0F);
  for (float& v : before->values) v = u(rng);
  QUOR_LOGICAL4_2D flags;
  flags.init_logical4_2d(h);
  for (std::int32_t j = 1; j <= 3; ++j) flags.set_logical(2, j, true);
  const std::vector<std::int32_t> flags_before(flags.values.begin(), flags.values.end());

  const double e = 5e-7;
  const std::vector<std::shared_ptr<VECTOR>> passed_over = {
      // Boxes touching the grid only within 1e-6 of its edges.
      polygon_of(rectangle(-3.0, 0.5, e, 2.5)),
      polygon_of(rectangle(4.0 - e, 0.5, 6.0, 2.5)),
      polygon_of(rectangle(0.5, 3.0 - e, 2.5, 5.0)),
      // Used but open, around cells that hold values.
      polygon_of(rectangle(0.5, 0.5, 3.5, 2.5), false),
  };
  for (const std::int8_t mode : {0, 1}) {
    for (const auto& p : passed_over) {
      // Open first in its zone, then after a closed polygon that adds nothing.
      const auto nothing = polygon_of(rectangle(10.0, 10.0, 11.0, 11.0));
      std::vector<std::unique_ptr<ZONES>> sets;
      sets.push_back(zones_of({{p}}));
      sets.push_back(zones_of({{nothing, p}}));
      for (const auto& zones : sets) {
        auto a = real_array(h, 0.0F);
        std::copy(before->values.begin(), before->values.end(), a->values.begin());
        a->fill_from_zones_real_2d(*zones, 0.0, 0.0, std::nullopt, true, true, mode);
        EXPECT_EQ(std::vector<float>(a->values.begin(), a->values.end()),
                  std::vector<float>(before->values.begin(), before->values.end()))
            << "mode " << int(mode);
        flags.fill_from_zones_logical4_2d(*zones, 0.0, 0.0, mode);
        EXPECT_EQ(std::vector<std::int32_t>(flags.values.begin(), flags.values.end()), flags_before)
            << "mode " << int(mode);
      }
    }
  }
  // A zone set without zones, and other kinds, change nothing.
  ZONES empty;
  auto a = real_array(h, 5.0F);
  a->fill_from_zones_real_2d(empty);
  EXPECT_EQ(a->value(1, 1), 5.0F);
  QUOR_INTEGER_2D other;
  other.init_integer_2d(h);
  QUOR_ARRAY& base = other;
  base.fill_from_zones_array(*zones_of({{polygon_of(rectangle(0.0, 0.0, 4.0, 3.0))}}));
  EXPECT_EQ(other.value(2, 2), 0);
}

// ---- The logical kind --------------------------------------------------------------------

TEST(FillFromZonesLogical, MarksAgreeWithGdalRasterize) {
  std::mt19937_64 rng(41);
  test::TempDir dir;
  HEADER_QUOR_GENERIC g = unit_grid(50, 40);
  g.dx = 0.2;
  g.dy = 0.25;
  g.origx = 3.0;
  g.origy = -1.0;
  const Ring r1 = star(rng, 30, 6.0, 3.0, 1.0, 3.5);
  const Ring r2 = star(rng, 12, 11.5, 7.5, 0.5, 2.5);  // reaching beyond the grid
  const Ring r3 = star(rng, 9, 12.0, 1.0, 0.3, 1.0);
  const auto b1 = test::gdal_rasterized(dir, r1, {}, g);
  const auto b2 = test::gdal_rasterized(dir, r2, {}, g);
  const auto b3 = test::gdal_rasterized(dir, r3, {}, g);
  ASSERT_FALSE(b1.empty() || b2.empty() || b3.empty());

  QUOR_LOGICAL4_2D a;
  a.init_logical4_2d(g);
  a.set_logical(1, 1, true);  // true cells stay true in mode 0
  auto zones = zones_of({{polygon_of(r1), polygon_of(r3)}, {polygon_of(r2)}});
  zones->zones(2)->used = false;  // the logical fill does not read it
  a.fill_from_zones_logical4_2d(*zones, 0.0, 0.0, 0);
  // Mode 1: the second polygon of the first zone clears its cells.
  QUOR_LOGICAL4_2D holes;
  holes.init_logical4_2d(g);
  std::fill(holes.values.begin(), holes.values.end(), logical4_true);
  holes.fill_from_zones_logical4_2d(*zones, 0.0, 0.0, 1);
  for (std::int32_t j = 1; j <= g.nby; ++j) {
    for (std::int32_t i = 1; i <= g.nbx; ++i) {
      const auto k = static_cast<std::size_t>((j - 1) * g.nbx + i - 1);
      const bool inside = b1[k] != 0 || b2[k] != 0 || b3[k] != 0;
      EXPECT_EQ(a.is_true(i, j), inside || (i == 1 && j == 1)) << "cell (" << i << ", " << j << ")";
      EXPECT_EQ(holes.is_true(i, j), b3[k] == 0 || b2[k] != 0) << "cell (" << i << ", " << j << ")";
    }
  }
  // One polygon: false outside, true inside; an open one changes nothing.
  QUOR_LOGICAL4_2D one;
  one.init_logical4_2d(g);
  std::fill(one.values.begin(), one.values.end(), 7);
  auto open = polygon_of(r1, false);
  one.fill_from_vector_logical4_2d(*open);
  EXPECT_EQ(one.value(1, 1), 7);
  auto closed = polygon_of(r1);
  one.fill_from_vector_logical4_2d(*closed);
  for (std::int32_t j = 1; j <= g.nby; ++j) {
    for (std::int32_t i = 1; i <= g.nbx; ++i) {
      const auto k = static_cast<std::size_t>((j - 1) * g.nbx + i - 1);
      EXPECT_EQ(one.value(i, j), b1[k] != 0 ? logical4_true : logical4_false);
    }
  }
}

// ---- Statistic over a polygon --------------------------------------------------------

TEST(StatisticInVector, WeightedMeanAgreesWithNumpyOverShapelyAreas) {
  ASSERT_EQ(access(test::python, X_OK), 0) << test::python << " with numpy and shapely is needed";
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<float> u(-10.0F, 30.0F);
  HEADER_QUOR_GENERIC g = unit_grid(16, 12);
  g.dx = 0.5;
  g.dy = 0.75;
  g.origx = 2.0;
  g.origy = 1.0;
  std::string requests;
  std::vector<std::unique_ptr<QUOR_REAL_2D>> arrays;
  std::vector<std::shared_ptr<VECTOR>> polygons;
  for (int rep = 0; rep < 4; ++rep) {
    const Ring ring = star(rng, 10 + 15 * rep, 6.0, 5.5, 0.8, 3.5);
    auto a = real_array(g, 0.0F);
    for (float& v : a->values) v = u(rng);
    if (rep % 2 == 1) {
      a->mask.emplace(g.nbx, g.nby, 1);
      for (std::int32_t j = 1; j <= g.nby; ++j)
        for (std::int32_t i = 1; i <= g.nbx; ++i)
          a->mask->at(i, j) = (i + 2 * j) % 3 == 0 ? mask_clear : mask_selected;
    }
    requests += std::to_string(g.nbx) + " " + std::to_string(g.nby);
    for (double v : {g.origx, g.origy, g.dx, g.dy}) ftn::append_scientific(requests, v, 25, 16);
    requests += " " + std::to_string(ring.size());
    for (const auto& p : ring) {
      ftn::append_scientific(requests, p[0], 25, 16);
      ftn::append_scientific(requests, p[1], 25, 16);
    }
    for (std::int32_t j = 1; j <= g.nby; ++j) {
      for (std::int32_t i = 1; i <= g.nbx; ++i) {
        ftn::append_scientific(requests, a->value(i, j), 25, 16);
        requests += a->mask && !a->mask->selected(i, j) ? " 0" : " 1";
      }
    }
    requests += '\n';
    arrays.push_back(std::move(a));
    polygons.push_back(polygon_of(ring));
  }
  test::TempDir dir;
  const std::string input = dir / "requests.in", output = dir / "answers.out";
  test::write_file(input, requests);
  const ProgramResult numpy = test::tool_result(
      {test::python, std::string(VOROZO_TEST_DATA) + "/numpy_weighted_mean.py", input, output},
      "python3-shapely");
  ASSERT_EQ(numpy.exit_status, 0) << numpy.output;
  ftn::ListReader answers = ftn::ListReader::from_file(output);
  for (std::size_t k = 0; k < arrays.size(); ++k) {
    double mean = 0.0, low = 0.0, high = 0.0;
    ASSERT_TRUE(answers.read(mean));
    ASSERT_TRUE(answers.read(low));
    ASSERT_TRUE(answers.read(high));
    QUOR_REAL_2D& a = *arrays[k];
    const bool had_mask = a.mask.has_value();
    EXPECT_NEAR(a.statistic_in_vector_real_2d(*polygons[k]), mean, 1e-4 * (1.0 + std::fabs(mean)))
        << "polygon " << k;
    EXPECT_EQ(a.statistic_in_vector_real_2d(*polygons[k], 0.0, 0.0, 3), static_cast<float>(low));
    EXPECT_EQ(a.statistic_in_vector_real_2d(*polygons[k], 0.0, 0.0, 4), static_cast<float>(high));
    EXPECT_EQ(a.statistic_in_vector_real_2d(*polygons[k], 0.0, 0.0, 2), 0.0F);
    if (!had_mask) {
      // The mask made selects every cell and stays.
      ASSERT_TRUE(a.mask.has_value());
      EXPECT_TRUE(a.mask->selected(1, 1));
      EXPECT_TRUE(a.mask->selected(g.nbx, g.nby));
    }
  }
}

TEST(StatisticInVector, APolygonOutsideTheArray) {
  auto a = real_array(unit_grid(3, 3), 1.0F);
  auto far = polygon_of(rectangle(10.0, 10.0, 11.0, 11.0));
  EXPECT_TRUE(std::isnan(a->statistic_in_vector_real_2d(*far)));
  EXPECT_EQ(a->statistic_in_vector_real_2d(*far, 0.0, 0.0, 3), std::numeric_limits<float>::max());
  EXPECT_EQ(a->statistic_in_vector_real_2d(*far, 0.0, 0.0, 4), -std::numeric_limits<float>::max());
}

}  // namespace
}  // namespace vorozo
