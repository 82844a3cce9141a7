// Polylines on a real array: imprinted elevations, cells as square polygons
// with their values, and the polygon test on the values of the array's file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays_support.hpp"
#include "core/error.hpp"
#include "core/number_text.hpp"
#include "geometry/vector.hpp"
#include "geometry/vector_with_values.hpp"
#include "geometry/zone.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::unit_grid;

std::shared_ptr<VECTOR> line_of(std::initializer_list<std::array<double, 3>> points) {
  auto v = std::make_shared<VECTOR>();
  for (const auto& p : points) v->add_vertex_xyz_vector(p[0], p[1], p[2]);
  return v;
}

TEST(Imprint, ElevationsAlongTheLine) {
  QUOR_REAL_2D a;
  a.init_real_2d(unit_grid(10, 10));
  std::fill(a.values.begin(), a.values.end(), -1.0F);
  const auto line = line_of({{0.5, 0.5, 10.0}, {9.5, 0.5, 19.0}});
  a.imprint_vector_real_2d(*line);
  for (std::int32_t i = 1; i <= 10; ++i) {
    EXPECT_FLOAT_EQ(a.value(i, 1), 9.0F + static_cast<float>(i)) << "cell " << i;
  }
  EXPECT_EQ(line->nb_vertices(), 2);  // the polyline itself is not changed

  // Centres beyond either end of the line keep their values; the others
  // take the elevation at their foot.
  const auto shifted = line_of({{0.8, 1.5, 10.0}, {9.2, 1.5, 18.4}});
  a.imprint_vector_real_2d(*shifted);
  EXPECT_EQ(a.value(1, 2), -1.0F);
  EXPECT_EQ(a.value(10, 2), -1.0F);
  for (std::int32_t i = 2; i <= 9; ++i) {
    EXPECT_FLOAT_EQ(a.value(i, 2), 9.7F + static_cast<float>(i - 1)) << "cell " << i;
  }

  // A line beyond the grid, an unused vector, an unused zone: nothing.
  const auto far = line_of({{20.5, 0.5, 1.0}, {29.5, 0.5, 2.0}});
  const auto unused = line_of({{0.5, 3.5, 1.0}, {9.5, 3.5, 2.0}});
  unused->used = false;
  auto zone = std::make_shared<ZONE>();
  zone->vectors.add_to_list_of_vector(far);
  zone->vectors.add_to_list_of_vector(unused);
  auto diagonal = std::make_shared<ZONE>();
  diagonal->vectors.add_to_list_of_vector(line_of({{0.5, 9.5, 5.0}, {9.5, 0.5, 5.0}}));
  diagonal->used = false;
  auto slope = std::make_shared<ZONE>();
  slope->vectors.add_to_list_of_vector(line_of({{0.5, 5.0, 0.0}, {9.5, 5.0, 9.0}}));
  ZONES zones;
  zones.zones.add_to_list_of_zone(zone);
  zones.zones.add_to_list_of_zone(diagonal);
  zones.zones.add_to_list_of_zone(slope);
  a.imprint_zones_real_2d(zones);
  EXPECT_EQ(a.value(1, 4), -1.0F);
  EXPECT_EQ(a.value(1, 10), -1.0F);
  // The line y = 5 lies on the boundary between rows 5 and 6: its
  // vertices lie in row 6, which takes its elevations; row 5 is not
  // reached, though its centres lie as near.
  for (std::int32_t i = 1; i <= 10; ++i) {
    EXPECT_EQ(a.value(i, 5), -1.0F) << "cell " << i;
    EXPECT_FLOAT_EQ(a.value(i, 6), static_cast<float>(i) - 1.0F) << "cell " << i;
  }
}

std::vector<std::array<double, 2>> corners(const VECTOR& v) {
  std::vector<std::array<double, 2>> xy;
  v.get_xy_vector(xy);
  return xy;
}

TEST(CellsToSquares, OneZoneASquareWithTheValueAsText) {
  QUOR_REAL_2D a;
  HEADER_QUOR_GENERIC h = unit_grid(2, 2);
  h.dx = 2.0;
  h.origx = 5.0;
  h.translx = 1000.0;
  h.transly = 10.0;
  a.init_real_2d(h);
  a.value(1, 1) = 3.14159F;
  a.value(2, 1) = 2.0F;
  a.value(1, 2) = -1.5F;
  a.value(2, 2) = 7.0F;
  ZONES zones;
  a.cells_to_square_zones_real_2d(zones, "depth", false, true, false, 2);
  ASSERT_EQ(zones.zones.count(), 4);
  // By columns: (1, 1), (1, 2), (2, 1), (2, 2).
  const std::vector<std::array<std::int32_t, 2>> order = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
  for (std::int32_t k = 1; k <= 4; ++k) {
    const ZONE& zone = *zones.zones(k);
    ASSERT_EQ(zone.vectors_with_values.count(), 1);
    const VECTOR_WITH_VALUES& square = *zone.vectors_with_values(1);
    ASSERT_TRUE(square.vector->closed());
    const auto [i, j] = order[static_cast<std::size_t>(k - 1)];
    const double x0 = 1000.0 + 5.0 + 2.0 * (i - 1);
    const double y0 = 10.0 + (j - 1);
    const std::vector<std::array<double, 2>> expected = {
        {x0, y0}, {x0 + 2.0, y0}, {x0 + 2.0, y0 + 1.0}, {x0, y0 + 1.0}};
    EXPECT_EQ(corners(*square.vector), expected) << "zone " << k;
    const DYNAMIC_LIST_OF_PARAM& values = square.group(1);
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(values.param(1).name, "depth");
    EXPECT_EQ(values.param(1).value, real_to_text(a.value(i, j), 2));
  }
  EXPECT_EQ(zones.zones(1)->vectors_with_values(1)->group(1).param(1).value, "3.14");

  // A second attribute on the same squares; local coordinates elsewhere.
  a.value(2, 2) = 0.5F;
  a.cells_to_square_zones_real_2d(zones, "speed", false, false, true, 1);
  ASSERT_EQ(zones.zones.count(), 4);
  const DYNAMIC_LIST_OF_PARAM& last = zones.zones(4)->vectors_with_values(1)->group(1);
  ASSERT_EQ(last.count(), 2);
  EXPECT_EQ(last.param(2).name, "speed");
  EXPECT_EQ(last.param(2).value, real_to_text(0.5F, 1));

  // The mask asked for on an array without one: every cell.
  ZONES all;
  a.cells_to_square_zones_real_2d(all, "depth", true, false, false, 3);
  EXPECT_EQ(all.zones.count(), 4);
  // Decimals out of range are refused before anything changes.
  EXPECT_THROW(a.cells_to_square_zones_real_2d(all, "bad", false, false, true, -1), ArgumentError);
  EXPECT_EQ(all.zones(1)->vectors_with_values(1)->group(1).count(), 1);

  // With the mask, its selected cells only; local coordinates.
  a.mask.emplace(2, 2, 1);
  a.mask->at(2, 1) = mask_selected;
  ZONES selected;
  a.cells_to_square_zones_real_2d(selected, "depth", true, false, false, 0);
  ASSERT_EQ(selected.zones.count(), 1);
  EXPECT_EQ(corners(*selected.zones(1)->vectors_with_values(1)->vector)[0],
            (std::array<double, 2>{7.0, 0.0}));

  // Reusing fewer zones than cells is refused, and nothing changes.
  EXPECT_THROW(a.cells_to_square_zones_real_2d(selected, "more", false, false, true, 0),
               ArgumentError);
  EXPECT_EQ(selected.zones(1)->vectors_with_values(1)->group(1).count(), 1);
  ZONES bare;
  bare.zones.add_to_list_of_zone(std::make_shared<ZONE>());
  EXPECT_THROW(a.cells_to_square_zones_real_2d(bare, "more", true, false, true, 0), ArgumentError);
}

TEST(OtherValueInPolygon, ReadsTheFileAndLooksAtEveryCoveredCell) {
  test::TempDir dir;
  const std::string name = dir / "values.bin";
  QUOR_REAL_2D a;
  a.init_real_2d(unit_grid(5, 4));
  std::fill(a.values.begin(), a.values.end(), 2.0F);
  a.value(5, 4) = 9.0F;
  a.value(1, 4) = std::numeric_limits<float>::quiet_NaN();
  a.write_file_array(name);
  // Values in memory are replaced by the file's.
  std::fill(a.values.begin(), a.values.end(), 0.0F);

  const auto square = [](double x0, double y0, double x1, double y1) {
    auto v = std::make_shared<VECTOR>();
    v->add_vertex_xyz_vector(x0, y0);
    v->add_vertex_xyz_vector(x1, y0);
    v->add_vertex_xyz_vector(x1, y1);
    v->add_vertex_xyz_vector(x0, y1);
    v->close_vector();
    return v;
  };
  EXPECT_FALSE(a.other_value_in_polygon_real_2d(*square(0.5, 0.5, 3.5, 2.5), 2.0F));
  EXPECT_EQ(a.value(3, 3), 2.0F);
  // A corner of the cell holding 9, its centre outside: covered in part.
  EXPECT_TRUE(a.other_value_in_polygon_real_2d(*square(3.5, 2.5, 4.2, 3.2), 2.0F));
  EXPECT_FALSE(a.other_value_in_polygon_real_2d(*square(3.5, 2.5, 3.9, 3.9), 2.0F));
  EXPECT_TRUE(a.other_value_in_polygon_real_2d(*square(0.2, 3.2, 0.8, 3.8), 2.0F));  // NaN
  EXPECT_FALSE(a.other_value_in_polygon_real_2d(*square(4.2, 3.2, 4.8, 3.8), 9.0F));
}

}  // namespace
}  // namespace vorozo
