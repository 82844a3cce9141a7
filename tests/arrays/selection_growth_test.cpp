// Growing and shrinking selections and logical arrays: the rings of the
// 4- and 8-neighbour stencils, the fill modes, the refusals, and random
// sets against scipy.ndimage's binary dilation and erosion.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays_support.hpp"
#include "core/error.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::unit_grid;

// The sign of passes gives the direction: positive grows, negative shrinks, 0 does nothing. A
// neighbour count other than 4 or 8 calls no init here, and the caller then sets the offsets
// itself.
FILTER_HEADER stencil(int neighbours, std::int32_t passes, std::int32_t fill_mode = 0,
                      float fill = 0.0F) {
  FILTER_HEADER f;
  if (neighbours == 4) f.init_filter_4();
  if (neighbours == 8) f.init_filter_8();
  f.int_threshold = passes;
  f.fill_mode = fill_mode;
  f.real_threshold = fill;
  return f;
}

// Rows top first, '#' for a cell in the set; the array is made from the
// same picture.
std::vector<std::string> rows_of(const std::string& picture) {
  // Spaces are dropped, so a picture in a raw string can be indented to line up with the code. The
  // last row needs no newline at its end.
  std::vector<std::string> rows;
  std::string row;
  for (const char c : picture) {
    if (c == '\n') {
      rows.push_back(row);
      row.clear();
    } else if (c != ' ') {
      row += c;
    }
  }
  if (!row.empty()) rows.push_back(row);
  return rows;
}

// Gives the array a fresh grid and mask. The picture needs at least one row and rows of equal
// width, since the width is read from the first. The values start at 0 again, which later checks
// rely on.
void select_picture(QUOR_REAL_2D& a, const std::string& picture) {
  const std::vector<std::string> rows = rows_of(picture);
  const auto ny = static_cast<std::int32_t>(rows.size());
  const auto nx = static_cast<std::int32_t>(rows[0].size());
  a.init_real_2d(unit_grid(nx, ny));
  a.mask.reset();  // a mask keeps its extents: a new one for the new grid
  a.init_mask_array();
  for (std::int32_t j = 1; j <= ny; ++j) {
    for (std::int32_t i = 1; i <= nx; ++i) {
      // Row 1 of the grid is the bottom line of the picture: with ny = 3, j = 1 reads rows[2].
      if (rows[ny - j][i - 1] == '#') a.mask->at(i, j) = mask_selected;
    }
  }
}

// Draws the mask by its own extents, not those of the values, so columns beyond the values show
// too. Each row ends in a newline, the last one included.
std::string picture_of(const QUOR_REAL_2D& a) {
  std::string s;
  for (std::int32_t j = a.mask->ny(); j >= 1; --j) {
    for (std::int32_t i = 1; i <= a.mask->nx(); ++i) s += a.mask->selected(i, j) ? '#' : '.';
    s += '\n';
  }
  return s;
}

// Brings a hand-written picture into the form picture_of returns, without indentation and with a
// closing newline, so the two can be compared as strings.
std::string tidy(const std::string& picture) {
  std::string s;
  for (const std::string& r : rows_of(picture)) s += r + "\n";
  return s;
}

TEST(GrowOrShrink, RingsOfTheStencils) {
  const std::string one = R"(.....
                             .....
                             ..#..
                             .....
                             .....)";
  const std::string block = R"(.....
                               .###.
                               .###.
                               .###.
                               .....)";
  const std::string full = R"(###
                              ###)";
  struct Case {
    std::string what, before;
    int neighbours;
    std::int32_t passes;
    std::string after;
  };
  // Two passes of the 4-neighbour stencil reach the cells at most two steps away, 1 + 3 + 5 + 3 +
  // 1 = 13. The 3 x 3 block loses its outer ring in one shrinking pass and its centre in the next.
  // A full grid does not shrink, because a neighbour beyond the edge does not count as out. The
  // 1000 passes fill the 5 x 5 grid after two, and the rest change nothing.
  const std::vector<Case> cases = {
      {"plus", one, 4, 1, R"(.....
                             ..#..
                             .###.
                             ..#..
                             .....)"},
      {"square", one, 8, 1, block},
      {"diamond of 13", one, 4, 2, R"(..#..
                                      .###.
                                      #####
                                      .###.
                                      ..#..)"},
      {"nothing", one, 8, 0, one},
      {"centre of a block", block, 4, -1, one},
      {"centre of a block, 8", block, 8, -1, one},
      {"block gone", block, 4, -2,
       "....."
       "\n.....\n.....\n.....\n....."},
      {"full stays full", full, 8, -1, full},
      {"the edge is no wall", R"(#..
                                 ...)",
       4, 1, R"(##.
                                                 #..)"},
      {"grown to the whole grid", one, 8, 1000, R"(#####
                                                  #####
                                                  #####
                                                  #####
                                                  #####)"},
  };
  for (const Case& c : cases) {
    QUOR_REAL_2D a;
    select_picture(a, c.before);
    const FILTER_HEADER f = stencil(c.neighbours, c.passes);
    const FILTER_HEADER copy = f;
    a.grow_or_shrink_mask_real_2d(f);
    EXPECT_EQ(picture_of(a), tidy(c.after)) << c.what;
    // The filter is read and not used as scratch space, so one header can serve several calls.
    EXPECT_EQ(f.offsets, copy.offsets);
    // Cells join and leave in these cases, yet with fill mode 0 the values stay at the 0 they were
    // given.
    for (const float v : a.values) EXPECT_EQ(v, 0.0F) << c.what << ": fill mode 0";
  }
}

TEST(GrowOrShrink, FillModesGiveValuesToTheCellsThatJoinOrLeave) {
  // Mode 1 around a single cell of value 7: the four new cells get 7.
  QUOR_REAL_2D a;
  select_picture(a, "...\n.#.\n...");
  for (float& v : a.values) v = -3.0F;
  a.value(2, 2) = 7.0F;
  a.grow_or_shrink_mask_real_2d(stencil(4, 1, 1));
  // The four cells that join each see one selected neighbour, so their mean is its 7. The corners
  // do not join and keep -3.
  EXPECT_EQ(std::vector<float>(a.values.begin(), a.values.end()),
            (std::vector<float>{-3, 7, -3, 7, 7, 7, -3, 7, -3}));

  // Mode 18: new cells get the fill value, the old ones keep theirs.
  select_picture(a, "...\n.#.\n...");
  a.value(2, 2) = 7.0F;
  a.grow_or_shrink_mask_real_2d(stencil(8, 1, 18, -1.0F));
  EXPECT_EQ(std::vector<float>(a.values.begin(), a.values.end()),
            (std::vector<float>{-1, -1, -1, -1, 7, -1, -1, -1, -1}));

  // Mode 17: cells that leave get the fill value.
  select_picture(a, "###\n###\n.##");
  a.grow_or_shrink_mask_real_2d(stencil(4, -1, 17, 9.0F));
  EXPECT_EQ(picture_of(a), "###\n.##\n..#\n");
  // The values start with the bottom row, the picture with the top one. Cells (2, 1) and (1, 2)
  // touch the unselected corner (1, 1), leave and get 9. The corner itself was out from the start,
  // so it keeps 0.
  EXPECT_EQ(std::vector<float>(a.values.begin(), a.values.end()),
            (std::vector<float>{0, 9, 0, 9, 0, 0, 0, 0, 0}));
  // Modes that do not belong to the direction change no value.
  select_picture(a, ".#.");
  a.grow_or_shrink_mask_real_2d(stencil(4, 1, 17, 9.0F));
  EXPECT_EQ(picture_of(a), "###\n");
  select_picture(a, "##.");
  // Cell 2 leaves because cell 3 is out. Cell 1 stays: its right neighbour was still in at the
  // start of the pass, and the other three are clamped onto the cell itself.
  a.grow_or_shrink_mask_real_2d(stencil(4, -1, 18, 9.0F));
  EXPECT_EQ(picture_of(a), "#..\n");
  // Goes on from the picture left by the call before: cell 1 now has an unselected neighbour and
  // leaves too.
  a.grow_or_shrink_mask_real_2d(stencil(4, -1, 1));
  EXPECT_EQ(picture_of(a), "...\n");
  EXPECT_EQ(std::vector<float>(a.values.begin(), a.values.end()), (std::vector<float>(3, 0.0F)));

  // Mode 1 takes the mean over the stencil's clamped neighbours that were
  // selected at the start of the pass: between 2 and 4, 3; at a corner a
  // clamped diagonal counts again (6, 6 and 3 give 5).
  select_picture(a, "#.#");
  a.value(1, 1) = 2.0F;
  a.value(3, 1) = 4.0F;
  a.grow_or_shrink_mask_real_2d(stencil(4, 1, 1));
  EXPECT_EQ(a.value(2, 1), 3.0F);
  select_picture(a, ".#\n.#");
  a.value(2, 1) = 6.0F;
  a.value(2, 2) = 3.0F;
  a.grow_or_shrink_mask_real_2d(stencil(8, 1, 1));
  EXPECT_EQ(a.value(1, 1), 5.0F);
  // Cell (1, 1) joins in this same pass and must not count: with its new 5 taken in twice, the
  // mean would be 22 / 5 = 4.4.
  EXPECT_EQ(a.value(1, 2), 4.0F);  // 3, 6 and the clamped 3 again
}

TEST(GrowOrShrink, NothingWithoutAMaskAndNoThreeDimensionalStencil) {
  QUOR_REAL_2D a;
  a.init_real_2d(unit_grid(3, 3));
  // Fill mode 18 with 5 would show in the values if any cell were treated as joining. The call
  // neither creates a mask nor writes a value.
  a.grow_or_shrink_mask_real_2d(stencil(8, 2, 18, 5.0F));
  EXPECT_FALSE(a.mask.has_value());
  for (const float v : a.values) EXPECT_EQ(v, 0.0F);

  QUOR_LOGICAL4_2D b;
  b.init_logical4_2d(unit_grid(3, 3));
  b.set_logical(2, 2, true);
  select_picture(a, "...\n.#.\n...");
  for (const bool six : {true, false}) {
    // A count of 0 leaves the offsets to the init call on the next line. The other settings would
    // grow the set and write 5, so a refusal that came too late would be seen.
    FILTER_HEADER f = stencil(0, 1, 18, 5.0F);
    six ? f.init_filter_6() : f.init_filter_26();
    EXPECT_THROW(a.grow_or_shrink_mask_real_2d(f), ArgumentError);
    EXPECT_THROW(b.grow_or_shrink_logical4_2d(f), ArgumentError);
    EXPECT_EQ(picture_of(a), "...\n.#.\n...\n");
    for (const float v : a.values) EXPECT_EQ(v, 0.0F);
    // Index 4 is cell (2, 2) of the 3 x 3 grid, (2 - 1) * 3 + (2 - 1), and set_logical stored true
    // there as -1.
    for (std::size_t k = 0; k < 9; ++k) EXPECT_EQ(b.values[k], k == 4 ? -1 : 0);
  }
}

TEST(GrowOrShrink, UnevenStencilsAndMasksWiderThanTheValues) {
  // One offset (1, 0): the set moves right. A joining cell has no selected
  // neighbour in that stencil, and its value stays.
  QUOR_REAL_2D a;
  select_picture(a, "#...");
  a.value(1, 1) = 8.0F;
  a.value(2, 1) = -2.0F;
  FILTER_HEADER f = stencil(0, 1, 1);
  // Growing adds the offset to a selected cell, so (1, 1) brings in (2, 1). The mean for (2, 1)
  // looks along the same offset at (3, 1), which is not selected, and so has nothing to average.
  f.offsets = {{1, 0, 0}};
  a.grow_or_shrink_mask_real_2d(f);
  EXPECT_EQ(picture_of(a), "##..\n");
  EXPECT_EQ(a.value(2, 1), -2.0F);
  // Shrinking with it: a cell leaves when its right neighbour is out.
  f.int_threshold = -1;
  a.grow_or_shrink_mask_real_2d(f);
  // Cell 2 leaves because cell 3 is out. Cell 1 stays since cell 2 was in when the pass began; its
  // unselected surroundings elsewhere are not in the stencil.
  EXPECT_EQ(picture_of(a), "#...\n");

  // A mask made for 4 x 2 cells, values now 3 x 2: the fourth column is
  // neither read nor written.
  select_picture(a, "...#\n#...");
  // Replaces the values but leaves the 4 x 2 mask in place, which is what makes the two differ in
  // width.
  a.init_real_2d(unit_grid(3, 2));
  a.grow_or_shrink_mask_real_2d(stencil(4, 1, 18, 1.0F));
  // The selected cell (4, 2) stays as it was and does not bring in (3, 2), while (1, 1) grows
  // right and up as usual.
  EXPECT_EQ(picture_of(a), "#..#\n##..\n");
  EXPECT_EQ(std::vector<float>(a.values.begin(), a.values.end()),
            (std::vector<float>{0, 1, 0, 1, 0, 0}));
}

TEST(GrowOrShrink, LogicalArraysGrowAndShrinkTheirTrueCells) {
  QUOR_LOGICAL4_2D a;
  a.init_logical4_2d(unit_grid(4, 3));
  // Row 1: a word 1 (true by its lowest bit) and a word 2 (false).
  a.values[0] = 1;
  a.values[1] = 2;
  a.init_mask_array();  // not used
  a.grow_or_shrink_logical4_2d(stencil(4, 1));
  // The word 1 was true already and is kept as it stands. The word 2 was false, so on joining it
  // becomes -1, as does cell (1, 2) at index 4.
  EXPECT_EQ(std::vector<std::int32_t>(a.values.begin(), a.values.end()),
            (std::vector<std::int32_t>{1, -1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0}));
  // The mask exists but is not brought in line with the true cells: (1, 1) is true and still clear
  // in it.
  EXPECT_EQ(a.mask->at(1, 1), mask_clear);
  a.grow_or_shrink_logical4_2d(stencil(4, -1));
  // Cells (2, 1) and (1, 2) each have a false right neighbour and become 0. Cell (1, 1) has true
  // cells to its right and above, and its clamped neighbours are itself, so it stays with its word
  // 1.
  EXPECT_EQ(std::vector<std::int32_t>(a.values.begin(), a.values.end()),
            (std::vector<std::int32_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// ---- Against scipy.ndimage ----------------------------------------------------------

struct RandomCase {
  std::int32_t nx, ny, neighbours, passes;
  std::vector<std::uint8_t> cells;  // 0 or 1, x fastest
};

std::vector<RandomCase> random_cases() {
  // A fixed seed repeats the same cases on each run with a given standard library, so a case
  // number in a failure message can be found again.
  std::mt19937 random(31337);
  std::uniform_int_distribution<int> side(1, 37);
  std::uniform_int_distribution<int> passes(-3, 3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<RandomCase> cases;
  for (int n = 0; n < 400; ++n) {
    // A braced list is evaluated from left to right, which fixes the order of the draws: nx, ny,
    // then passes. Odd cases use 8 neighbours, even ones 4.
    RandomCase c{side(random), side(random), n % 2 ? 8 : 4, passes(random), {}};
    // Drawn anew for each case, so the sets range from nearly empty to nearly full.
    const double density = unit(random);
    for (std::int32_t k = 0; k < c.nx * c.ny; ++k) c.cells.push_back(unit(random) < density);
    cases.push_back(std::move(c));
  }
  return cases;
}

// Runs all the cases through one call of the script. Returns one set of cells per case in the same
// order, or fewer when the script fails or its output is too short, so the caller has to compare
// the counts.
std::vector<std::vector<std::uint8_t>> scipy_results(const std::vector<RandomCase>& cases) {
  const test::TempDir dir;
  std::string input;
  for (const RandomCase& c : cases) {
    // Each case is four 32-bit integers in the machine's byte order followed by one byte per cell,
    // without padding: a 5 x 3 case takes 16 + 15 = 31 bytes.
    const std::int32_t head[4] = {c.nx, c.ny, c.neighbours, c.passes};
    input.append(reinterpret_cast<const char*>(head), sizeof head);
    input.append(c.cells.begin(), c.cells.end());
  }
  test::write_file(dir / "cases.in", input);
  const ProgramResult scipy =
      test::tool_result({test::python, std::string(VOROZO_TEST_DATA) + "/scipy_morphology.py",
                         dir / "cases.in", dir / "cases.out"},
                        "python3-scipy");
  // The fatal ASSERT macros need a function that returns void, so the failure is recorded here and
  // the empty result stops the test in the caller.
  EXPECT_EQ(scipy.exit_status, 0) << "the scipy script failed: " << scipy.output;
  std::vector<std::vector<std::uint8_t>> results;
  if (scipy.exit_status != 0) return results;
  const std::string output = test::read_file(dir / "cases.out");
  // The output has no heads: the length of each result comes from the case it belongs to, so both
  // must be walked in step.
  std::size_t at = 0;
  for (const RandomCase& c : cases) {
    const auto n = static_cast<std::size_t>(c.nx * c.ny);
    if (at + n > output.size()) break;
    results.emplace_back(output.begin() + static_cast<std::ptrdiff_t>(at),
                         output.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  return results;
}

TEST(GrowOrShrink, RandomSetsAgreeWithScipyDilationAndErosion) {
  ASSERT_EQ(access(test::python, X_OK), 0)
      << test::python << " is missing: Debian's python3 with python3-scipy is needed "
      << "(scripts/setup installs them)";
  const std::vector<RandomCase> cases = random_cases();
  const std::vector<std::vector<std::uint8_t>> want = scipy_results(cases);
  // Has to be fatal, as the loop below indexes want by case number.
  ASSERT_EQ(want.size(), cases.size());
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const RandomCase& c = cases[n];
    const std::string what = "case " + std::to_string(n) + ": " + std::to_string(c.nx) + " x " +
                             std::to_string(c.ny) + ", " + std::to_string(c.neighbours) +
                             " neighbours, " + std::to_string(c.passes) + " passes";
    const FILTER_HEADER f = stencil(c.neighbours, c.passes);

    QUOR_REAL_2D real;
    real.init_real_2d(unit_grid(c.nx, c.ny));
    real.init_mask_array();
    QUOR_LOGICAL4_2D logical;
    logical.init_logical4_2d(unit_grid(c.nx, c.ny));
    // The mask, the words and the cells share one order, x fastest, so a single index k serves all
    // three. A true cell gets 1 at every third k and -1 elsewhere; a false one gets 2 at every
    // fifth and 0 elsewhere.
    for (std::size_t k = 0; k < c.cells.size(); ++k) {
      real.mask->data()[k] = c.cells[k] ? mask_selected : mask_clear;
      // True and false words of every pattern the lowest bit reads.
      logical.values[k] = c.cells[k] ? (k % 3 ? -1 : 1) : (k % 5 ? 0 : 2);
    }
    // Copied before the call, which works in place, to tell later whether an unchanged cell kept
    // its exact word.
    const std::vector<std::int32_t> words(logical.values.begin(), logical.values.end());
    real.grow_or_shrink_mask_real_2d(f);
    logical.grow_or_shrink_logical4_2d(f);

    // Counting gives at most one message per array and case, where a check per cell could give 37
    // * 37 = 1369.
    std::size_t wrong_real = 0;
    std::size_t wrong_logical = 0;
    for (std::size_t k = 0; k < c.cells.size(); ++k) {
      const std::uint8_t in = want[n][k];
      wrong_real += real.mask->data()[k] != (in ? mask_selected : mask_clear);
      // A cell that keeps its truth keeps its word; one that changes takes
      // -1 or 0.
      const bool kept = in == c.cells[k];
      // A false cell holding 2 must still hold 2 if it stays false, and -1 if it joins. A true
      // cell holding 1 becomes 0 when it leaves.
      wrong_logical += logical.values[k] != (kept ? words[k] : (in ? -1 : 0));
    }
    EXPECT_EQ(wrong_real, 0U) << what;
    EXPECT_EQ(wrong_logical, 0U) << what;
  }
}

}  // namespace
}  // namespace vorozo
