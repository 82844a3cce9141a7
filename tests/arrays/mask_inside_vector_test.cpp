// The selection inside a polygon: offsets, intersection, a mask kept from an
// earlier header, blocks, and the cells against gdal_rasterize.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/selection_mask.hpp"
#include "arrays_support.hpp"
#include "geometry/vector.hpp"
#include "support/gdal_rasterize.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::picture;
using test::unit_grid;

std::unique_ptr<VECTOR> ring(const test::Ring& points) {
  auto v = std::make_unique<VECTOR>();
  for (const auto& p : points) v->add_vertex_xyz_vector(p[0], p[1]);
  v->close_vector();
  return v;
}

TEST(MaskInsideVector, Cases) {
  auto square = ring({{1.2, 0.3}, {3.8, 0.3}, {3.8, 2.3}, {1.2, 2.3}});
  QUOR_REAL_2D a;
  a.init_real_2d(unit_grid(5, 3));
  a.mask_inside_vector_array(*square);
  ASSERT_TRUE(a.mask.has_value());
  EXPECT_EQ(picture(*a.mask), ".....\n.###.\n.###.\n");

  // The grid's origin one cell to the right: one column to the left.
  a.mask_inside_vector_array(*square, 1.0, 0.0);
  EXPECT_EQ(picture(*a.mask), ".....\n###..\n###..\n");

  // Intersect with the selection there: only what was selected and inside.
  a.mask->clear();
  a.mask->at(1, 1) = mask_selected;
  a.mask->at(2, 2) = mask_selected;
  a.mask->at(5, 3) = mask_selected;
  a.mask_inside_vector_array(*square, std::nullopt, std::nullopt, true);
  EXPECT_EQ(picture(*a.mask), ".....\n.#...\n.....\n");

  // Intersect without a mask: made clear, and nothing is left.
  QUOR_REAL_2D b;
  b.init_real_2d(unit_grid(5, 3));
  b.mask_inside_vector_array(*square, std::nullopt, std::nullopt, true);
  ASSERT_TRUE(b.mask.has_value());
  EXPECT_EQ(picture(*b.mask), ".....\n.....\n.....\n");

  // A mask made on a smaller grid keeps its extents: the shared cells only.
  QUOR_REAL_2D c;
  c.init_real_2d(unit_grid(2, 2));
  c.init_mask_array();
  c.init_real_2d(unit_grid(5, 3));
  c.mask_inside_vector_array(*square);
  EXPECT_EQ(picture(*c.mask), ".#\n.#\n");
}

// A star-shaped ring around c, counter-clockwise.
test::Ring star(std::mt19937& random, double cx, double cy, double r_min, double r_max, int n) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  test::Ring points;
  for (int k = 0; k < n; ++k) {
    const double a = 2.0 * std::numbers::pi * (k + 0.8 * unit(random)) / n;
    const double r = r_min + (r_max - r_min) * unit(random);
    points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return points;
}

void expect_mask_is(const SelectionMask& mask, const std::vector<std::uint8_t>& burned, int nbx,
                    int nby) {
  ASSERT_EQ(burned.size(), static_cast<std::size_t>(nbx * nby));
  for (int j = 1; j <= nby; ++j) {
    for (int i = 1; i <= nbx; ++i) {
      EXPECT_EQ(mask.selected(i, j), burned[static_cast<std::size_t>((j - 1) * nbx + i - 1)] != 0)
          << "cell (" << i << ", " << j << ")";
    }
  }
}

TEST(MaskInsideVector, AgreesWithGdalRasterize) {
  std::mt19937 random(2828);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  test::TempDir dir;
  HEADER_QUOR_GENERIC h = unit_grid(37, 23);
  h.dx = 0.7;
  h.dy = 1.3;
  h.origx = 500.0;
  h.origy = 800.0;
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE(testing::Message() << "polygon " << k);
    const auto points = star(random, 513.0 + 2.0 * unit(random), 815.0 + 2.0 * unit(random), 3.0,
                             12.0, 5 + static_cast<int>(unit(random) * 80));
    auto polygon = ring(points);
    QUOR_REAL_2D a;
    a.init_real_2d(h);
    a.mask_inside_vector_array(*polygon);
    expect_mask_is(*a.mask, test::gdal_rasterized(dir, points, {}, h), 37, 23);
  }

  // Block by block, each block's origin counted from the array's.
  HEADER_QUOR_ARRAY blocks_header;
  static_cast<HEADER_QUOR_GENERIC&>(blocks_header) = h;
  HEADER_QUOR_GENERIC b1 = unit_grid(20, 15);
  b1.dx = b1.dy = 0.5;
  b1.origx = 4.0;
  b1.origy = 6.0;
  HEADER_QUOR_GENERIC b2 = unit_grid(9, 11);
  b2.dx = 1.5;
  b2.dy = 0.9;
  b2.origx = 12.3;
  b2.origy = 10.1;
  blocks_header.nbblocks = 2;
  blocks_header.block_headers = {b1, b2};
  QUOR_REAL_MB_2D mb;
  mb.init_real_mb_2d(blocks_header);
  const auto points = star(random, 514.0, 816.0, 4.0, 9.0, 60);
  auto polygon = ring(points);
  mb.mask_inside_vector_array(*polygon, 1000.0, 1000.0);  // not passed on to the blocks
  EXPECT_FALSE(mb.mask.has_value());
  for (int i = 1; i <= 2; ++i) {
    SCOPED_TRACE(testing::Message() << "block " << i);
    const HEADER_QUOR_GENERIC& b = i == 1 ? b1 : b2;
    ASSERT_TRUE(mb.block(i)->mask.has_value());
    HEADER_QUOR_GENERIC world = b;
    world.origx += h.origx;
    world.origy += h.origy;
    expect_mask_is(*mb.block(i)->mask, test::gdal_rasterized(dir, points, {}, world), b.nbx, b.nby);
  }
}

}  // namespace
}  // namespace vorozo
