// The patch store: making patches, their extents, growing and shrinking
// them, copies, outlines, the selection made of patches and the refill of
// small patches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "geometry/zone.hpp"
#include "patch_support.hpp"

namespace vorozo {
namespace {

using test::all_patches;
using test::CellIJ;
using test::cells_of;
using test::fill_array;

// A zero array of nx x ny with one patch holding the given cells.
void one_patch(QUOR_REAL_2D& a, std::int32_t nx, std::int32_t ny,
               const std::vector<CellIJ>& cells) {
  fill_array(a, nx, ny, [](int, int) { return 0.0; });
  a.init_patches_array();
  for (std::size_t n = 0; n < cells.size(); ++n) {
    if (n == 0) {
      a.add_patch_array(cells[n].first, cells[n].second);
    } else {
      a.add_cell_to_patch_array(cells[n].first, cells[n].second);
    }
  }
}

std::vector<CellIJ> block(std::int32_t i1, std::int32_t i2, std::int32_t j1, std::int32_t j2) {
  std::vector<CellIJ> out;
  for (std::int32_t j = j1; j <= j2; ++j) {
    for (std::int32_t i = i1; i <= i2; ++i) out.emplace_back(i, j);
  }
  return out;
}

TEST(PatchStore, MakingPatchesAndTheirNames) {
  QUOR_REAL_2D a;
  fill_array(a, 4, 3, [](int, int) { return 0.0; });
  EXPECT_EQ(a.patch_count(), 0);
  a.add_patch_array(2, 3, 7);  // a set is made when absent
  ASSERT_NE(a.patches, nullptr);
  EXPECT_EQ(a.patch_count(), 1);
  a.add_cell_to_patch_array(4, 1);
  a.set_patch_name_array("  'a name that runs on well past the fifty characters of a patch'  ");
  const DYNAMIC_LIST_OF_INTEGER& p = a.patch(1);
  EXPECT_EQ(p.row_length(), 4);
  EXPECT_EQ(p.growth_step(), 7);
  EXPECT_EQ(std::vector<std::int32_t>(p.values().begin(), p.values().end()),
            (std::vector<std::int32_t>{10, 4}));
  EXPECT_EQ(p.name(), "a name that runs on well past the fifty characters");
  EXPECT_EQ(a.current_patch, &a.patches->member(1));

  // A later patch becomes current even when the set's storage moves.
  for (int n = 0; n < 25; ++n) a.add_patch_array(1, 1);
  EXPECT_EQ(a.current_patch, &a.patches->member(26));
  EXPECT_EQ(a.current_patch->name(), "");

  // Emptying keeps the set; a reused patch starts without the old name.
  a.init_patches_array();
  EXPECT_EQ(a.patch_count(), 0);
  a.add_patch_array(1, 1);
  EXPECT_EQ(a.patch(1).name(), "");
  EXPECT_EQ(a.patch(1).count(), 1);
}

TEST(PatchStore, RefusesCellsOutsideTheGridAndUnknownPatches) {
  QUOR_REAL_2D a;
  fill_array(a, 4, 3, [](int, int) { return 0.0; });
  EXPECT_THROW(a.add_cell_to_patch_array(1, 1), ArgumentError);  // no current patch
  EXPECT_THROW(a.set_patch_name_array("x"), ArgumentError);
  for (const CellIJ& c : std::vector<CellIJ>{{0, 1}, {5, 1}, {1, 0}, {1, 4}}) {
    EXPECT_THROW(a.add_patch_array(c.first, c.second), ArgumentError) << c.first << "," << c.second;
  }
  a.add_patch_array(1, 1);
  EXPECT_THROW(a.add_cell_to_patch_array(4, 4), ArgumentError);
  std::int32_t v = 0;
  for (const std::int32_t p : {0, 2, -1}) {
    EXPECT_THROW(a.get_patch_extent(p, v, v, v, v), ArgumentError) << p;
    EXPECT_THROW(a.patch_index_bounds_array(p), ArgumentError) << p;
    EXPECT_THROW(a.grow_patch_array(p, 1, false), ArgumentError) << p;
    EXPECT_THROW(a.shrink_patch_array(p, 1), ArgumentError) << p;
    const std::vector<std::int32_t> list{p};
    EXPECT_THROW(a.mask_from_patches_real_2d(list, false), ArgumentError) << p;
  }
  EXPECT_FALSE(a.mask.has_value());  // a refused list changes nothing
}

TEST(PatchStore, ExtentsOfPatches) {
  QUOR_REAL_2D a;
  one_patch(a, 6, 5, {{3, 4}, {5, 2}, {2, 3}});
  a.add_patch_array(1, 1);
  a.current_patch->clear();  // an empty patch
  std::int32_t lo_i = 0, lo_j = 0, hi_i = 0, hi_j = 0;
  a.get_patch_extent(1, lo_i, lo_j, hi_i, hi_j);
  EXPECT_EQ((std::vector<std::int32_t>{lo_i, lo_j, hi_i, hi_j}),
            (std::vector<std::int32_t>{2, 2, 5, 4}));
  EXPECT_EQ(a.patch_index_bounds_array(1), (std::array<std::int32_t, 4>{2, 5, 2, 4}));
  a.get_patch_extent(2, lo_i, lo_j, hi_i, hi_j);
  EXPECT_EQ((std::vector<std::int32_t>{lo_i, lo_j, hi_i, hi_j}),
            (std::vector<std::int32_t>{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1}));
  EXPECT_EQ(a.patch_index_bounds_array(2), (std::array<std::int32_t, 4>{6, 0, 5, 0}));

  // A patch made on a wider grid lists cells past this one: skipped.
  a.patch(1).append_list_integer(6 * 5 + 3);
  a.get_patch_extent(1, lo_i, lo_j, hi_i, hi_j);
  EXPECT_EQ((std::vector<std::int32_t>{lo_i, lo_j, hi_i, hi_j}),
            (std::vector<std::int32_t>{2, 2, 5, 4}));

  // A large patch, taken in parallel, gives the serial answer.
  QUOR_REAL_2D big;
  fill_array(big, 1000, 700, [](int, int) { return 0.0; });
  big.add_patch_array(500, 350, 1 << 20);
  for (std::int32_t j = 20; j <= 690; ++j) {
    for (std::int32_t i = 3; i <= 999; i += 1) big.add_cell_to_patch_array(i, j);
  }
  big.get_patch_extent(1, lo_i, lo_j, hi_i, hi_j);
  EXPECT_EQ((std::vector<std::int32_t>{lo_i, lo_j, hi_i, hi_j}),
            (std::vector<std::int32_t>{3, 20, 999, 690}));
}

TEST(PatchStore, GrowingByRings) {
  struct Case {
    const char* what;
    std::vector<CellIJ> start;
    std::int32_t rings;
    std::vector<CellIJ> masked_out;  // with use_mask, every other cell selected
    std::vector<CellIJ> expected;    // in order
  };
  const std::vector<Case> cases{
      {"the cross, left right lower upper",
       {{4, 4}},
       1,
       {},
       {{4, 4}, {3, 4}, {5, 4}, {4, 3}, {4, 5}}},
      {"the diamond of 13",
       {{4, 4}},
       2,
       {},
       {{4, 4},
        {3, 4},
        {5, 4},
        {4, 3},
        {4, 5},
        {2, 4},
        {3, 3},
        {3, 5},
        {6, 4},
        {5, 3},
        {5, 5},
        {4, 2},
        {4, 6}}},
      {"masked cells never join, even when reachable around",
       {{4, 4}},
       3,
       {{3, 4}, {2, 4}, {1, 4}},
       {{4, 4}, {5, 4}, {4, 3}, {4, 5}, {6, 4}, {5, 3}, {5, 5}, {3, 3}, {4, 2}, {3, 5}, {4, 6},
        {7, 4}, {6, 3}, {6, 5}, {5, 2}, {5, 6}, {2, 3}, {3, 2}, {4, 1}, {2, 5}, {3, 6}, {4, 7}}},
      {"a corner cell stays in the grid", {{1, 1}}, 1, {}, {{1, 1}, {2, 1}, {1, 2}}},
      {"zero rings", {{2, 2}}, 0, {}, {{2, 2}}},
  };
  for (const Case& c : cases) {
    QUOR_REAL_2D a;
    one_patch(a, 7, 7, c.start);
    const bool use_mask = !c.masked_out.empty();
    if (use_mask) {
      a.init_mask_array();
      a.mask->fill(mask_selected);
      for (const auto& [i, j] : c.masked_out) a.mask->at(i, j) = mask_clear;
    }
    a.grow_patch_array(1, c.rings, use_mask);
    EXPECT_EQ(cells_of(a.patch(1)), c.expected) << c.what;
  }
  // Growing without a mask but use_mask true: every cell may join.
  QUOR_REAL_2D a;
  one_patch(a, 5, 5, {{3, 3}});
  a.grow_patch_array(1, 1, true);
  EXPECT_EQ(a.patch(1).count(), 5);
}

TEST(PatchStore, ShrinkingByPasses) {
  struct Case {
    const char* what;
    std::int32_t nx, ny;
    std::vector<CellIJ> cells;
    std::int32_t passes;
    std::vector<CellIJ> expected;
  };
  const std::vector<Case> cases{
      {"a 3 x 3 block keeps its centre", 7, 7, block(3, 5, 3, 5), 1, {{4, 4}}},
      {"two passes empty it", 7, 7, block(3, 5, 3, 5), 2, {}},
      {"the whole grid stays", 4, 3, block(1, 4, 1, 3), 1, block(1, 4, 1, 3)},
      {"a band on the edge keeps the order of its inner cells",
       6,
       4,
       {{6, 1}, {1, 1}, {3, 1}, {2, 1}, {5, 2}, {4, 1}, {5, 1}, {3, 2}, {2, 2}, {4, 2}},
       1,
       {{3, 1}, {2, 1}, {4, 1}, {5, 1}}},
  };
  for (const Case& c : cases) {
    QUOR_REAL_2D a;
    one_patch(a, c.nx, c.ny, c.cells);
    a.shrink_patch_array(1, c.passes);
    EXPECT_EQ(cells_of(a.patch(1)), c.expected) << c.what;
  }
}

TEST(PatchStore, CopiesKeepCellsAndRowLengthsButNotNames) {
  QUOR_REAL_2D a;
  one_patch(a, 5, 4, {{1, 1}, {2, 2}});
  a.set_patch_name_array("first");
  a.add_patch_array(5, 4, 33);
  a.set_patch_name_array("second");
  QUOR_REAL_2D b;
  fill_array(b, 9, 9, [](int, int) { return 0.0; });
  b.add_patch_array(3, 3);
  b.copy_patches_array(a);
  ASSERT_EQ(b.patch_count(), 2);
  EXPECT_EQ(b.patches->growth_step(), a.patches->growth_step());
  EXPECT_EQ(all_patches(b), all_patches(a));
  for (std::int32_t p = 1; p <= 2; ++p) {
    EXPECT_EQ(b.patch(p).name(), "");
    EXPECT_EQ(b.patch(p).row_length(), 5);
    EXPECT_EQ(b.patch(p).count(), a.patch(p).count());
    EXPECT_EQ(b.patch(p).capacity(), a.patch(p).capacity());
    EXPECT_EQ(b.patch(p).growth_step(), a.patch(p).growth_step());
  }
  QUOR_REAL_2D none;
  fill_array(none, 2, 2, [](int, int) { return 0.0; });
  b.copy_patches_array(none);
  ASSERT_NE(b.patches, nullptr);
  EXPECT_EQ(b.patch_count(), 0);
}

// Segments of every closed outline of a zone, and the signed area of each.
struct Outline {
  std::int32_t rings = 0;
  std::int32_t segments = 0;
  std::vector<double> areas;
  std::vector<std::array<double, 2>> corners;
};

Outline outline_of(const ZONE& zone) {
  Outline o;
  for (const auto& v : zone.vectors) {
    ++o.rings;
    EXPECT_TRUE(v->closed());
    std::vector<std::array<double, 2>> pts;
    const SEGMENT_PTR* node = v->first();
    for (int n = 0; n < v->nb_vertices(); ++n, node = node->next) {
      pts.push_back({node->vertex->x, node->vertex->y});
    }
    // A closed polyline does not repeat its first vertex.
    double area = 0.0;
    for (std::size_t n = 0; n < pts.size(); ++n) {
      const auto& q = pts[(n + 1) % pts.size()];
      area += pts[n][0] * q[1] - q[0] * pts[n][1];
    }
    o.areas.push_back(area / 2.0);
    o.segments += static_cast<std::int32_t>(pts.size());
    o.corners.insert(o.corners.end(), pts.begin(), pts.end());
  }
  return o;
}

TEST(PatchStore, OutlinesOfPatches) {
  struct Case {
    const char* what;
    std::vector<CellIJ> cells;
    std::int32_t segments;
    std::vector<double> areas_counter_clockwise;  // sorted, outer positive
  };
  const std::vector<Case> cases{
      {"two cells touching at a corner", {{2, 2}, {3, 3}}, 8, {1.0, 1.0}},
      {"two cells sharing a side", {{2, 2}, {3, 2}}, 6, {2.0}},
      {"a ring around a one-cell hole",
       {{2, 2}, {3, 2}, {4, 2}, {2, 3}, {4, 3}, {2, 4}, {3, 4}, {4, 4}},
       16,
       {-1.0, 9.0}},
      {"a cell listed twice", {{3, 3}, {3, 3}}, 4, {1.0}},
  };
  for (const Case& c : cases) {
    for (const bool orientation : {false, true}) {
      QUOR_REAL_2D a;
      one_patch(a, 5, 5, c.cells);
      a.set_patch_name_array("outline");
      const std::unique_ptr<ZONES> z = a.patches_to_zones_array(false, orientation);
      ASSERT_EQ(z->zones.count(), 1);
      const ZONE& zone = *z->zones(1);
      EXPECT_EQ(zone.name, "outline");
      Outline o = outline_of(zone);
      EXPECT_EQ(o.segments, c.segments) << c.what;
      // orientation true turns the outermost outlines clockwise.
      for (double& s : o.areas) s = orientation ? -s : s;
      std::sort(o.areas.begin(), o.areas.end());
      EXPECT_EQ(o.areas, c.areas_counter_clockwise) << c.what << " orientation " << orientation;
    }
  }
}

TEST(PatchStore, OutlinesTakeTheGridAndTheTranslation) {
  QUOR_REAL_2D a;
  HEADER_QUOR_GENERIC h = test::unit_grid(4, 3);
  h.dx = 2.0;
  h.dy = 0.5;
  h.origx = 10.0;
  h.origy = -1.0;
  h.translx = 1000.0;
  h.transly = 2000.0;
  a.init_real_2d(h);
  a.add_patch_array(4, 3);  // the corner cell: the grid's border is outline
  a.add_patch_array(2, 1);
  a.current_patch->clear();  // an empty patch still gives its zone
  for (const bool translate : {false, true}) {
    const std::unique_ptr<ZONES> z = a.patches_to_zones_array(translate);
    ASSERT_EQ(z->zones.count(), 2);
    EXPECT_EQ(z->zones(2)->vectors.count(), 0);
    Outline o = outline_of(*z->zones(1));
    const double tx = translate ? 1000.0 : 0.0, ty = translate ? 2000.0 : 0.0;
    double lo_x = 1e300, hi_x = -1e300, lo_y = 1e300, hi_y = -1e300;
    for (const auto& [x, y] : o.corners) {
      lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x);
      lo_y = std::min(lo_y, y), hi_y = std::max(hi_y, y);
    }
    EXPECT_EQ(lo_x, 16.0 + tx);
    EXPECT_EQ(hi_x, 18.0 + tx);
    EXPECT_EQ(lo_y, 0.0 + ty);
    EXPECT_EQ(hi_y, 0.5 + ty);
  }
  QUOR_REAL_2D empty;
  fill_array(empty, 2, 2, [](int, int) { return 0.0; });
  EXPECT_EQ(empty.patches_to_zones_array()->zones.count(), 0);
}

TEST(PatchStore, SelectionFromPatches) {
  QUOR_REAL_2D a;
  one_patch(a, 4, 3, {{1, 1}, {4, 3}});
  a.add_patch_array(2, 2);
  a.add_patch_array(3, 1);
  // A patch numbered on a narrower grid decodes with its own row length.
  a.current_patch->set_row_length(2);
  a.current_patch->clear();
  a.current_patch->append_list_integer(4);  // (2, 2) on two columns
  const std::vector<std::int32_t> first_third{1, 3};
  a.mask_from_patches_real_2d(first_third, false);
  EXPECT_EQ(test::picture(*a.mask), "...#\n.#..\n#...\n");
  a.mask_from_patches_real_2d(first_third, true);
  EXPECT_EQ(test::picture(*a.mask), "###.\n#.##\n.###\n");
  a.mask_from_patches_real_2d({}, false);
  EXPECT_EQ(test::picture(*a.mask), "....\n....\n....\n");
  a.mask_from_patches_real_2d({}, true);
  EXPECT_EQ(test::picture(*a.mask), "####\n####\n####\n");
}

TEST(PatchStore, FillingSmallPatches) {
  // A one-cell hole (value 0) in a field of known values, fill mode 1: it
  // takes the mean of its four neighbours and is selected.
  QUOR_REAL_2D a;
  fill_array(a, 5, 5, [](int i, int j) { return i == 3 && j == 3 ? 0.0 : 10.0 * i + j; });
  FILTER_HEADER f = test::condition(3);  // v = 0
  f.real_threshold = 0.0F;
  f.fill_mode = 1;
  a.fill_small_patches_real_2d(f);
  EXPECT_FLOAT_EQ(a.value(3, 3), (23.0F + 43.0F + 32.0F + 34.0F) / 4.0F);
  ASSERT_TRUE(a.mask.has_value());  // made with every cell selected
  EXPECT_EQ(test::picture(*a.mask), "#####\n#####\n#####\n#####\n#####\n");
  EXPECT_EQ(a.patch_count(), 0);

  // A 3 x 3 hole left out by the selection fills ring by ring, over two
  // iterations: the cells a sweep does not reach are left out again.
  const auto in_hole = [](int i, int j) { return std::abs(i - 4) <= 1 && std::abs(j - 4) <= 1; };
  fill_array(a, 7, 7, [&](int i, int j) { return in_hole(i, j) ? 0.0 : 5.0; });
  a.mask.reset();
  a.init_mask_array();
  for (std::int32_t j = 1; j <= 7; ++j) {
    for (std::int32_t i = 1; i <= 7; ++i)
      a.mask->at(i, j) = in_hole(i, j) ? mask_clear : mask_selected;
  }
  FILTER_HEADER left_out = test::condition(14);
  left_out.fill_mode = 1;
  a.fill_small_patches_real_2d(left_out);
  std::string all_selected;
  for (int j = 0; j < 7; ++j) all_selected += "#######\n";
  EXPECT_EQ(test::picture(*a.mask), all_selected);
  for (std::int32_t j = 1; j <= 7; ++j) {
    for (std::int32_t i = 1; i <= 7; ++i) EXPECT_FLOAT_EQ(a.value(i, j), 5.0F) << i << "," << j;
  }

  // Without fill mode 1 the values never change: the filling still ends,
  // and the hole stays selected.
  fill_array(a, 5, 5, [](int i, int j) { return i == 3 && j == 3 ? 0.0 : 1.0; });
  a.mask.reset();
  f.fill_mode = 0;
  a.fill_small_patches_real_2d(f);
  EXPECT_EQ(a.value(3, 3), 0.0F);
  EXPECT_TRUE(a.mask->selected(3, 3));

  // A patch of 10000 or more is left alone.
  HEADER_QUOR_GENERIC h = test::unit_grid(3, 3);
  h.dx = h.dy = 100.0;
  a.init_real_2d(h);
  a.mask.reset();
  a.value(2, 2) = 0.0F;
  for (std::int32_t j = 1; j <= 3; ++j) {
    for (std::int32_t i = 1; i <= 3; ++i) a.value(i, j) = i == 2 && j == 2 ? 0.0F : 7.0F;
  }
  f.fill_mode = 1;
  a.fill_small_patches_real_2d(f);
  EXPECT_EQ(a.value(2, 2), 0.0F);

  // A classification that yields an empty patch (a value class with no
  // cell) still ends.
  fill_array(a, 4, 1, [](int i, int) { return i == 1 ? 0.0 : (i == 2 ? 0.5 : 3.0); });
  a.mask.reset();
  FILTER_HEADER classes;
  classes.operator_code = 10;
  classes.real_threshold = 1.0F;
  classes.fill_mode = 0;
  a.fill_small_patches_real_2d(classes);
  EXPECT_EQ(a.value(4, 1), 3.0F);
}

}  // namespace
}  // namespace vorozo
