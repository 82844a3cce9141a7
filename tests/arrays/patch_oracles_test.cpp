// Patches against outside oracles: scipy.ndimage.label for the regions,
// Python's '%10.3E' for the class names, shapely for the outlines and numpy
// for the statistics over patches.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/fortran_format.hpp"
#include "geometry/zone.hpp"
#include "patch_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::cells_of;
using test::fill_array;

// One script serves the label, names and stats tests, choosing its work by the kind argument; the
// outline test calls a separate script.
const std::string oracles = std::string(VOROZO_TEST_DATA) + "/patch_oracles.py";

// The trailing blank separates this number from the next one on the line, so callers can chain
// calls without handling separators.
void append_number(std::string& text, double x) {
  ftn::append_scientific(text, x, 25, 16);
  text += ' ';
}

// Booleans passed here convert to 0 or 1, which is how the mask flags reach the script.
void append_int(std::string& text, std::int64_t x) {
  ftn::append_integer(text, x, 0);
  text += ' ';
}

// Runs the oracle script on text; its output file's path.
std::string run_oracle(const test::TempDir& dir, const char* kind, const std::string& text) {
  // The kind names both files, so a second run of the same kind in one directory overwrites the
  // first.
  const std::string input = dir / (std::string(kind) + ".in");
  const std::string output = dir / (std::string(kind) + ".out");
  test::write_file(input, text);
  test::run_tool({test::python, oracles, kind, input, output}, "python3-scipy");
  return output;
}

// The blank-separated words of a line.
std::vector<std::string> words_of(const std::string& line) {
  // Extraction skips runs of blanks, so the blank left after the last number yields no empty word.
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A line is stored only when its newline arrives: "a\n\nb\n" gives "a", "" and "b", while text
// after the last newline is not returned. Empty lines are kept, so the line counts checked by the
// tests stay meaningful.
std::vector<std::string> file_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : test::read_file(path)) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return lines;
}

// The settings of one random case, kept because the script runs once for all cases and the patches
// are built only afterwards.
struct LabelCase {
  std::int32_t nx, ny, neighbours, code;
  float threshold;
  bool use_mask;
};

TEST(PatchOracles, RegionsAreTheComponentsScipyLabels) {
  // The fixed seed makes a reported case number lead back to the same case when the test is rerun
  // with the same standard library.
  std::mt19937 random(20261217);
  std::uniform_int_distribution<int> size(1, 14);
  std::uniform_int_distribution<int> level(0, 3);
  std::bernoulli_distribution selected(0.8);
  // The 160 arrays go through these 8 codes 20 times. As n also picks the neighbours, codes 1, 3,
  // 5 and 14 run with 4 and codes 2, 4, 6 and 15 with 8.
  const std::vector<std::int32_t> codes{1, 2, 3, 4, 5, 6, 14, 15};
  std::vector<LabelCase> cases;
  std::vector<QUOR_REAL_2D> arrays(160);
  std::string text;
  for (std::size_t n = 0; n < arrays.size(); ++n) {
    // Braces evaluate their entries left to right, so the draws happen in the order nx, ny,
    // threshold. Every third case goes without a mask, except that code 14 always has one: n = 6
    // is a multiple of 3 but picks code 14 and is masked.
    LabelCase c{size(random),
                size(random),
                n % 2 == 0 ? 4 : 8,
                codes[n % codes.size()],
                static_cast<float>(level(random)),
                n % 3 != 0 || codes[n % codes.size()] == 14};
    QUOR_REAL_2D& a = arrays[n];
    // Cell values and threshold both come from the whole numbers 0 to 3, so cells equal to the
    // threshold are common.
    fill_array(a, c.nx, c.ny, [&](int, int) { return level(random); });
    if (c.use_mask) {
      a.init_mask_array();
      for (std::int32_t j = 1; j <= c.ny; ++j) {
        for (std::int32_t i = 1; i <= c.nx; ++i) {
          a.mask->at(i, j) = selected(random) ? mask_selected : mask_clear;
        }
      }
    }
    // Each case takes three lines: the settings, the values, then the mask flags. The script reads
    // them by position, so a change here needs the same change there.
    append_int(text, c.nx);
    append_int(text, c.ny);
    append_int(text, c.neighbours);
    append_int(text, c.code);
    append_number(text, c.threshold);
    text += '\n';
    for (const float v : a.values) append_number(text, v);
    text += '\n';
    // The flags go out with i running fastest, the order of a.values. Without a mask each cell is
    // written as 1, and the short circuit keeps a.mask from being read.
    for (std::int32_t j = 1; j <= c.ny; ++j) {
      for (std::int32_t i = 1; i <= c.nx; ++i)
        append_int(text, !c.use_mask || a.mask->selected(i, j));
    }
    text += '\n';
    cases.push_back(c);
  }
  const test::TempDir dir;
  const std::vector<std::string> lines = file_lines(run_oracle(dir, "label", text));
  ASSERT_EQ(lines.size(), cases.size());

  std::size_t patches = 0;
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const LabelCase& c = cases[n];
    QUOR_REAL_2D& a = arrays[n];
    FILTER_HEADER f = test::condition(c.code, c.neighbours);
    f.real_threshold = c.threshold;
    a.patches_by_condition(f, c.use_mask);

    // The script gives one label per cell in cell-number order, 0 meaning no region. Words "1 1 0
    // 2" become the groups {1, 2} and {4}; the label values themselves are then dropped.
    std::map<std::int64_t, std::set<std::int32_t>> scipy;
    std::int32_t k = 0;
    for (const std::string& word : words_of(lines[n])) {
      ++k;
      const std::int64_t label = std::stoll(word);
      if (label > 0) scipy[label].insert(k);
    }
    // Comparing sets of sets ignores how either side numbers its regions; the order of the patches
    // is checked separately in the loop below.
    std::set<std::set<std::int32_t>> expected;
    for (const auto& [label, cells] : scipy) expected.insert(cells);
    std::set<std::set<std::int32_t>> got;
    // Cell numbers start at 1, so 0 lets the first patch pass the ascending test.
    std::int32_t previous_first = 0;
    for (std::int32_t p = 1; p <= a.patch_count(); ++p) {
      const auto cells = a.patch(p).values();
      ASSERT_FALSE(cells.empty());
      // The scan rule: each patch starts at its lowest cell number, and the
      // patches follow their first cells.
      EXPECT_EQ(cells.front(), *std::min_element(cells.begin(), cells.end())) << "case " << n;
      EXPECT_GT(cells.front(), previous_first) << "case " << n;
      previous_first = cells.front();
      const std::set<std::int32_t> s(cells.begin(), cells.end());
      // Turning the list into a set would hide a repeated cell, hence the comparison of sizes.
      EXPECT_EQ(s.size(), cells.size()) << "case " << n << ": a cell listed twice";
      got.insert(s);
    }
    EXPECT_EQ(got, expected) << "case " << n << ": code " << c.code << ", " << c.nx << " x "
                             << c.ny;
    patches += got.size();
  }
  // Guards against a hollow pass: the cases must average more than one patch each.
  EXPECT_GT(patches, cases.size());
}

TEST(PatchOracles, ClassNamesArePythonsScientificFormat) {
  // A nonzero classes count makes the width follow from the data; with 0 the given width is used
  // as it stands.
  struct Case {
    std::vector<double> values;
    std::int32_t classes;
    float width, origin;
  };
  const std::vector<Case> cases{
      {{0, 8}, 4, 0.0F, 0.0F},       {{0, 10}, 0, 2.5F, 0.0F},       {{0, 1}, 0, 0.5F, 0.0F},
      {{-3, 7}, 0, 0.37F, -1.25F},   {{0, 1e-3}, 3, 0.0F, 0.0F},     {{0, 123456}, 7, 0.0F, 1e-7F},
      {{0, 5e20}, 0, 1e20F, -3e19F}, {{0, 0.999}, 0, 0.0333F, 0.0F},
  };
  std::string text;
  std::vector<std::string> names;
  for (const Case& c : cases) {
    QUOR_REAL_2D a;
    fill_array(a, static_cast<std::int32_t>(c.values.size()), 1,
               [&](int i, int) { return c.values[static_cast<std::size_t>(i - 1)]; });
    FILTER_HEADER f = test::condition(10);
    f.class_integer = c.classes;
    f.real_threshold = c.width;
    f.class_real = c.origin;
    a.patches_by_condition(f, false);
    // Repeats the width calculation in float, because the names depend on its rounding: for {0,
    // 123456} with origin 1e-7 the origin vanishes and w is 123456 / 7. The values must be listed
    // smallest first, as the span is last minus first.
    const float span = static_cast<float>(c.values.back() - c.values.front()) - c.origin;
    const float w = c.classes != 0 ? span / static_cast<float>(c.classes) : c.width;
    ASSERT_GT(a.patch_count(), 1);
    for (std::int32_t k = 1; k <= a.patch_count(); ++k) {
      names.push_back(a.patch(k).name());
      append_int(text, k);
      append_number(text, w);
      append_number(text, c.origin);
      text += '\n';
    }
  }
  const test::TempDir dir;
  // Names from all the cases are compared as one list, so a missing or extra line fails as well as
  // a differing name.
  EXPECT_EQ(file_lines(run_oracle(dir, "names", text)), names);
}

TEST(PatchOracles, OutlinesCoverTheCellsOfRandomPatches) {
  ASSERT_EQ(access(test::python, X_OK), 0) << test::python << " is missing";
  std::mt19937 random(17122026);
  std::uniform_int_distribution<int> size(2, 16);
  std::uniform_int_distribution<int> level(0, 2);
  std::string text;
  std::size_t cases = 0;
  std::vector<std::int32_t> ring_counts;
  for (int n = 0; n < 30; ++n) {
    QUOR_REAL_2D a;
    fill_array(a, size(random), size(random), [&](int, int) { return level(random); });
    // The flag has period 2 and the neighbours period 3, so every six arrays cover all four
    // combinations.
    const bool flag = n % 2 == 1;
    FILTER_HEADER f = test::condition(15, n % 3 == 0 ? 8 : 4);
    a.patches_by_condition(f, false);
    const std::unique_ptr<ZONES> zones = a.patches_to_zones_array(false, flag);
    ASSERT_EQ(zones->zones.count(), a.patch_count());
    for (std::int32_t p = 1; p <= a.patch_count(); ++p) {
      const ZONE& zone = *zones->zones(p);
      const std::vector<test::CellIJ> cells = cells_of(a.patch(p));
      // One record per patch: a header with the flag, the number of cells and the number of rings,
      // then the cells, then each ring with its vertices.
      text += "case ";
      append_int(text, flag ? 1 : 0);
      append_int(text, static_cast<std::int64_t>(cells.size()));
      append_int(text, zone.vectors.count());
      text += '\n';
      for (const auto& [i, j] : cells) {
        append_int(text, i);
        append_int(text, j);
        text += '\n';
      }
      for (const auto& v : zone.vectors) {
        EXPECT_TRUE(v->closed());
        text += "ring ";
        append_int(text, v->nb_vertices());
        text += '\n';
        const SEGMENT_PTR* node = v->first();
        // The vertex count, not a null link, ends the walk along the list.
        for (int q = 0; q < v->nb_vertices(); ++q, node = node->next) {
          append_number(text, node->vertex->x);
          append_number(text, node->vertex->y);
          text += '\n';
        }
      }
      // Counts patches rather than arrays, since the script answers with one line per patch.
      ++cases;
    }
  }
  const test::TempDir dir;
  const std::string input = dir / "outlines.in", output = dir / "outlines.out";
  test::write_file(input, text);
  test::run_tool(
      {test::python, std::string(VOROZO_SOURCE_DIR) + "/tests/data/geometry/shapely_outlines.py",
       input, output},
      "python3-shapely");
  const std::vector<std::string> lines = file_lines(output);
  ASSERT_EQ(lines.size(), cases);
  // The largest third word over all patches; it must reach 1, or the random shapes never tested
  // rings inside rings.
  int deepest = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::vector<std::string> words = words_of(lines[k]);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_LT(std::stod(words[0]), 1e-9) << "patch " << k << ": another region";
    EXPECT_EQ(words[1], "0") << "patch " << k << ": rings turning against their nesting";
    deepest = std::max(deepest, std::stoi(words[2]));
  }
  EXPECT_GE(deepest, 1);  // holes were met
}

TEST(PatchOracles, StatisticsAgreeWithNumpy) {
  std::mt19937 random(4242);
  std::uniform_real_distribution<double> value(-50.0, 50.0);
  std::uniform_int_distribution<int> level(0, 4);
  std::bernoulli_distribution selected(0.7);
  QUOR_REAL_2D a;
  // A shifted origin and unequal cell sizes make swapped axes or a forgotten offset show up in the
  // centres of code 10.
  HEADER_QUOR_GENERIC h = test::unit_grid(23, 17);
  h.origx = 100.0;
  h.origy = -20.0;
  h.dx = 2.5;
  h.dy = 0.75;
  a.init_real_2d(h);
  // Patches are shaped by a coarse array of five levels and then copied, so the random reals in a
  // have no link to the regions they are summarised over.
  QUOR_REAL_2D levels;
  fill_array(levels, 23, 17, [&](int, int) { return level(random); });
  FILTER_HEADER f = test::condition(15);
  levels.patches_by_condition(f, false);
  a.copy_patches_array(levels);
  for (float& v : a.values) v = static_cast<float>(value(random));
  a.init_mask_array();
  for (std::int32_t j = 1; j <= 17; ++j) {
    for (std::int32_t i = 1; i <= 23; ++i)
      a.mask->at(i, j) = selected(random) ? mask_selected : mask_clear;
  }

  std::string text;
  append_int(text, 23);
  append_int(text, 17);
  for (const double x : {h.origx, h.origy, h.dx, h.dy}) append_number(text, x);
  append_int(text, a.patch_count());
  text += '\n';
  // Written after the cast to float, so the script works from the same rounded values as the code
  // under test.
  for (const float v : a.values) append_number(text, v);
  text += '\n';
  for (std::int32_t j = 1; j <= 17; ++j) {
    for (std::int32_t i = 1; i <= 23; ++i) append_int(text, a.mask->selected(i, j));
  }
  text += '\n';
  for (std::int32_t p = 1; p <= a.patch_count(); ++p) {
    // The count comes first because the number of coordinate pairs varies from patch to patch.
    append_int(text, a.patch(p).count());
    for (const auto& [i, j] : cells_of(a.patch(p))) {
      append_int(text, i);
      append_int(text, j);
    }
    text += '\n';
  }
  const test::TempDir dir;
  const std::vector<std::string> lines = file_lines(run_oracle(dir, "stats", text));
  ASSERT_EQ(static_cast<std::int32_t>(lines.size()), a.patch_count());

  std::map<std::int32_t, PatchTable> tables;
  // Code 21 stays out of this list: it zeroes cells of a outside the largest patch, which would
  // spoil the tables computed after it.
  for (const std::int32_t code : {1, 2, 3, 4, 5, 10, 22}) {
    FILTER_HEADER s;
    s.statistics_code = code;
    tables[code] = a.summarise_patches(s, true).value();
  }
  // Relative tolerance above 1 and absolute below: a wanted 500 allows 5e-7, a wanted 0.01 allows
  // 1e-9.
  const auto near = [](double got, double want) {
    return std::abs(got - want) <= 1e-9 * std::max(1.0, std::abs(want));
  };
  for (std::int32_t p = 1; p <= a.patch_count(); ++p) {
    std::vector<double> o;
    for (const std::string& w : words_of(lines[static_cast<std::size_t>(p - 1)])) {
      o.push_back(std::stod(w));
    }
    ASSERT_EQ(o.size(), 8u);
    const double sum = o[0], m = o[1], lo = o[2], hi = o[3], cx = o[4], cy = o[5], mean = o[6],
                 var = o[7];
    // With every cell masked out the tables hold sentinels such as 1e300 or NaN, which have no
    // counterpart to compare here.
    if (m == 0) continue;
    EXPECT_TRUE(near(tables[1](p, 1), mean)) << p;
    EXPECT_TRUE(near(tables[2](p, 1), sum)) << p;
    // Minimum and maximum are stored values picked unchanged, so they must match exactly; sums and
    // means may differ in the last digits with the order of addition.
    EXPECT_EQ(tables[3](p, 1), lo) << p;
    EXPECT_EQ(tables[4](p, 1), hi) << p;
    EXPECT_TRUE(near(tables[5](p, 1), sum)) << p;
    EXPECT_EQ(tables[5](p, 2), m) << p;
    EXPECT_TRUE(near(tables[10](p, 1), cx)) << p;
    EXPECT_TRUE(near(tables[10](p, 2), cy)) << p;
    // Column 1 counts all listed cells, masked or not, while column 2 counts only the selected
    // ones.
    EXPECT_EQ(tables[22](p, 1), a.patch(p).count()) << p;
    EXPECT_EQ(tables[22](p, 2), m) << p;
    EXPECT_EQ(tables[22](p, 3), lo) << p;
    EXPECT_TRUE(near(tables[22](p, 4), mean)) << p;
    EXPECT_EQ(tables[22](p, 5), hi) << p;
    EXPECT_TRUE(near(tables[22](p, 6), var)) << p << ": " << tables[22](p, 6) << " vs " << var;
  }
}

}  // namespace
}  // namespace vorozo
