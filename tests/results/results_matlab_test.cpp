/*
 * Tests how a results set is found from a loosely given name and how its steps are then handed out
 * as a dense array of four layers. The stem tests need only empty header files, because the search
 * goes by which names exist. The value tests write real one-block sets with write_set and follow
 * the reader's order of calls: find the stem, get the sizes of a step, which also reads it, then
 * fetch the layers.
 */
#include "results/results_matlab.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/process.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

void touch(const std::string& name, std::size_t bytes = 0) {
  test::write_file(name, std::string(bytes, '\0'));
}

// GoogleTest builds a new fixture object for each test, so every test searches a fresh folder and
// no header is left from another.
class StemSearch : public ::testing::Test {
 protected:
  TemporaryDirectory dir{"vorozo-stem-"};
  std::string d(const std::string& name = "") const { return dir.file(name); }
};

TEST_F(StemSearch, FolderHoldingBloc1) {
  touch(d("bloc1.HEAD"));
  EXPECT_EQ(find_results_stem(dir.path()), dir.path() + "/bloc1");  // rule 2
  EXPECT_EQ(find_results_stem(dir.path() + "/"), dir.path() + "/bloc1");
  // Neither name has a header of its own or is a folder, so the search falls back to the folder
  // part of the name.
  EXPECT_EQ(find_results_stem(d("simul.txt")), dir.path() + "/bloc1");  // rule 3
  EXPECT_EQ(find_results_stem(d("missing")), dir.path() + "/bloc1");
}

TEST_F(StemSearch, FolderHoldingOnlySimul) {
  touch(d("simul.HEAD"));
  EXPECT_EQ(find_results_stem(dir.path()), dir.path() + "/simul");  // rule 4
  // rule 4 takes the name as a folder, never its folder part
  EXPECT_EQ(find_results_stem(d("other")), d("other"));
}

TEST_F(StemSearch, OwnHeaderWinsOverEveryFolderRule) {
  touch(d("bloc1.HEAD"));
  touch(d("simul.HEAD"));
  touch(d("run.HEAD"));
  EXPECT_EQ(find_results_stem(d("run")), d("run"));
  // cleaned: quotes and blanks around the name go
  EXPECT_EQ(find_results_stem("  '" + d("run") + "'   "), d("run"));
}

TEST_F(StemSearch, LowerCaseExtensionIsFoundToo) {
  touch(d("bloc1.head"));
  EXPECT_EQ(find_results_stem(dir.path()), dir.path() + "/bloc1");
  touch(d("x.head"));
  EXPECT_EQ(find_results_stem(d("x")), d("x"));
}

TEST_F(StemSearch, BackslashesSeparateToo) {
  touch(d("bloc1.HEAD"));
  std::string windows = d("sub.txt");
  std::replace(windows.begin(), windows.end(), '/', '\\');
  // Keeps the last backslash: the stem found is expected in the caller's own separators, not
  // converted to slashes.
  std::string folder = windows.substr(0, windows.rfind('\\') + 1);
  EXPECT_EQ(find_results_stem(windows), folder + "bloc1");
}

TEST_F(StemSearch, NoRuleLeavesTheNameUnchanged) {
  const std::string name = "  '" + d("nothing") + "'  ";
  EXPECT_EQ(find_results_stem(name), name);
  QUORRESULTS2D_MATLAB opened;
  opened.find_stem_quorresults2d(name);
  EXPECT_EQ(opened.results.stem, "  '" + d("nothing") + "'");  // trailing blanks only
  EXPECT_EQ(opened.results.nb_blocks, 0);
}

// A one-block set through the library's writers.
struct Cell {
  int i, j;
  double h, qx, qy;
};

void write_set(const std::string& stem, std::int32_t nbx, std::int32_t nby,
               const std::vector<std::vector<Cell>>& steps, std::int32_t precision = 4) {
  QUOR_RESULTS set;
  // The set is built from the outside in: geometry must be known before the header is written, and
  // the files must exist before steps are stored. The step files are then written in a fixed
  // order.
  set.init_quor_results(stem, 1, std::array<double, 2>{1000.0, 2000.0}, precision);
  set.allocate_blocks_quor_results(1000, 1000);
  set.block(1).set_geometry_quor_result_block(nbx, nby, 0.5f, 0.25f, 10.0f, 20.0f);
  set.write_header_quor_results();
  set.create_result_files_quor_results();
  for (std::size_t n = 0; n < steps.size(); ++n) {
    // The sparse index needs the cells line by line with i rising, so a sorted copy is used and
    // callers may list cells in any order.
    std::vector<Cell> cells = steps[n];
    std::sort(cells.begin(), cells.end(),
              [](const Cell& a, const Cell& b) { return a.j != b.j ? a.j < b.j : a.i < b.i; });
    std::vector<std::int32_t> rows, pointers{1};
    std::vector<double> h, qx, qy;
    std::size_t c = 0;
    for (int j = 1; j <= nby; ++j) {
      // c carries on from line to line and never goes back. A cell with j below 1 would stop it
      // for good, and one above nby would not be stored.
      for (; c < cells.size() && cells[c].j == j; ++c) {
        rows.push_back(cells[c].i);
        h.push_back(cells[c].h);
        qx.push_back(cells[c].qx);
        qy.push_back(cells[c].qy);
      }
      // Each pointer is the 1-based start of the next line. Cells (1,1), (3,1), (2,2) give rows
      // {1, 3, 2} and pointers {1, 3, 4}.
      pointers.push_back(static_cast<std::int32_t>(rows.size()) + 1);
    }
    const auto v = static_cast<std::int32_t>(rows.size());
    set.step_record.write_quor_one_result(static_cast<std::int32_t>(n + 1), 1.5 * n);
    QUOR_RESULT_BLOCK& b = set.block(1);
    b.write_sparse_index_quor_result_block(rows, pointers, v, nby + 1);
    b.write_field_quor_result_block(h, v, results::field_depth, false);
    b.write_step_header_quor_result_block();
    b.write_field_quor_result_block(qx, v, results::field_qx, false);
    // Only qy, the last field of the step, passes true.
    b.write_field_quor_result_block(qy, v, results::field_qy, true);
  }
}

class ResultsByName : public ::testing::Test {
 protected:
  TemporaryDirectory dir{"vorozo-r2d-"};
};

TEST_F(ResultsByName, LayersOfTheStepLastRead) {
  write_set(dir.file("bloc1"), 3, 2,
            {{{1, 1, 0.5, 1.0, -1.0}, {3, 1, 0.25, 2.0, -2.0}, {2, 2, 1.0, 3.0, -3.0}},
             {{2, 1, 7.0, 8.0, 9.0}}});
  QUORRESULTS2D_MATLAB r;
  r.find_stem_quorresults2d(dir.path());
  EXPECT_EQ(r.get_nb_steps_quorresults2d(), 2);
  EXPECT_EQ(r.get_sizes_quorresults2d(1), (std::array<std::int32_t, 2>{3, 2}));
  // Filled with -1 so that the zeros expected below must have been written by the call.
  std::vector<double> out(3 * 2 * 4, -1.0);
  r.get_results_quorresults2d(out, 3, 2);
  const std::vector<double> expected = {0,    0, 0,    0, 0,    0,   // layer 1 stays 0
                                        0.5,  0, 0.25, 0, 1.0,  0,   // depth, i fastest
                                        1.0,  0, 2.0,  0, 3.0,  0,   // qx
                                        -1.0, 0, -2.0, 0, -3.0, 0};  // qy
  EXPECT_EQ(out, expected);

  EXPECT_EQ(r.get_sizes_quorresults2d(2), (std::array<std::int32_t, 2>{3, 2}));
  // A part smaller than the block packs its layers by the size asked for, 2 x 1, not by 3 x 2.
  // Cell (2,1) is thus the second value of each layer, and its depth 7 is at index 2 + 1 = 3.
  std::vector<double> part(2 * 1 * 4);
  r.get_results_quorresults2d(part, 2, 1);
  EXPECT_EQ(part, (std::vector<double>{0, 0, 0, 7.0, 0, 8.0, 0, 9.0}));
}

TEST_F(ResultsByName, DoublePrecisionSetGivesFourByteValues) {
  write_set(dir.file("simul"), 2, 1, {{{1, 1, 0.1, 0.2, 0.3}}}, 8);
  QUORRESULTS2D_MATLAB r;
  r.find_stem_quorresults2d(dir.path());
  r.get_sizes_quorresults2d(1);
  std::vector<double> out(2 * 4);
  r.get_results_quorresults2d(out, 2, 1);
  // The values are stored as doubles but pass through float on the way out, so 0.1 itself would
  // not match.
  EXPECT_EQ(out[2], static_cast<double>(0.1f));
  EXPECT_EQ(out[4], static_cast<double>(0.2f));
  EXPECT_EQ(out[6], static_cast<double>(0.3f));
  EXPECT_EQ(out[3], 0.0);
}

TEST_F(ResultsByName, StepWithoutStoredCellsGivesZeros) {
  write_set(dir.file("run"), 2, 2, {{{1, 1, 5.0, 5.0, 5.0}}, {}});
  QUORRESULTS2D_MATLAB r;
  r.find_stem_quorresults2d(dir.file("run"));
  r.get_sizes_quorresults2d(2);
  std::vector<double> out(2 * 2 * 4, -1.0);
  r.get_results_quorresults2d(out, 2, 2);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](double v) { return v == 0.0; }));
}

TEST_F(ResultsByName, MissingOrEmptyHeaderKeepsTheSizesHeld) {
  write_set(dir.file("run"), 4, 3, {{{1, 1, 1.0, 0.0, 0.0}}});
  QUORRESULTS2D_MATLAB r;
  r.find_stem_quorresults2d(dir.file("run"));
  EXPECT_EQ(r.get_sizes_quorresults2d(1), (std::array<std::int32_t, 2>{4, 3}));
  r.find_stem_quorresults2d(dir.file("missing"));
  EXPECT_EQ(r.get_nb_steps_quorresults2d(), 0);
  // With no steps known, step 1 is not refused; the 4 x 3 of the set opened before is returned
  // instead.
  EXPECT_EQ(r.get_sizes_quorresults2d(1), (std::array<std::int32_t, 2>{4, 3}));
  touch(dir.file("empty.HEAD"));
  r.find_stem_quorresults2d(dir.file("empty"));
  EXPECT_EQ(r.get_sizes_quorresults2d(1), (std::array<std::int32_t, 2>{4, 3}));
}

TEST_F(ResultsByName, RefusesWhatIsOutOfRange) {
  write_set(dir.file("run"), 2, 2, {{{1, 1, 1.0, 0.0, 0.0}}});
  QUORRESULTS2D_MATLAB r;
  std::vector<double> out(100);
  EXPECT_THROW(r.get_results_quorresults2d(out, 1, 1), ArgumentError);  // no block yet
  r.find_stem_quorresults2d(dir.file("run"));
  EXPECT_THROW(r.get_sizes_quorresults2d(2), ArgumentError);  // one step stored
  r.get_sizes_quorresults2d(1);
  // The buffer of 100 would hold 3 x 2 x 4 = 24 values, so it is the block's size of 2 x 2 that
  // refuses these calls.
  EXPECT_THROW(r.get_results_quorresults2d(out, 3, 2), ArgumentError);
  EXPECT_THROW(r.get_results_quorresults2d(out, 2, 3), ArgumentError);
  // One value short of the 16 needed.
  std::vector<double> small(2 * 2 * 4 - 1);
  EXPECT_THROW(r.get_results_quorresults2d(small, 2, 2), ArgumentError);
}

}  // namespace
}  // namespace vorozo
