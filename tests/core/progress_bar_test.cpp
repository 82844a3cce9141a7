/*
 * Drives a PROGRESS_BAR through its three displays (marks, a rewritten percent, a drawn bar) and
 * compares the exact characters written. The bar is never handed a console: the fixture puts a
 * RecordingConsole in place, and the tests read its transcript. In each test init_progress_bar
 * comes first, as it sets the range, step and mark the other calls use.
 */
#include "core/progress_bar.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.hpp"

namespace vorozo {
namespace {

class ProgressBarTest : public ::testing::Test {
 protected:
  // Declared before scoped_, which takes it in its constructor: members are built in this order
  // and destroyed in reverse, so the recording console outlives its use.
  RecordingConsole console_;
  ScopedConsole scoped_{console_};
};

TEST_F(ProgressBarTest, Steps) {
  struct Case {
    int first, last;
    double percent;
    int step;
  };
  // The expected step is the number of values times percent / 100, cut to a whole number and held
  // between 1 and the largest int. For 0..99 at 50 percent: 100 * 0.5 = 50; for 1..100 at 1.9
  // percent: 1.9 becomes 1.
  for (const Case& c : std::vector<Case>{{1, 1000, 10.0, 100},
                                         {1, 10, 5.0, 1},   // 0.5
                                         {1, 100, 1.9, 1},  // 1.9: below 2
                                         {1, 100, 2.0, 2},
                                         {0, 99, 50.0, 50},
                                         {1, 1000, -10.0, 1},
                                         {1, 1000, 1e30, 2147483647}}) {
    PROGRESS_BAR bar;
    bar.init_progress_bar(c.first, c.last, c.percent);
    EXPECT_EQ(bar.step, c.step) << c.first << " " << c.last << " " << c.percent;
    EXPECT_EQ(bar.mark, '.');
  }
}

TEST_F(ProgressBarTest, MarksEveryStepAndEndsTheLineAtLast) {
  PROGRESS_BAR bar;
  bar.init_progress_bar(1, 1000, 10.0, '#');
  std::vector<int> marked;
  for (int i = 1; i <= 1000; ++i) {
    const std::size_t before = console_.transcript().size();
    bar.update_progress_bar(i);
    // The last call, at 1000, also adds to the transcript, but a line end; testing the last
    // character keeps it out of the list.
    if (console_.transcript().size() > before && console_.transcript().back() == '#')
      marked.push_back(i);
  }
  EXPECT_THAT(marked, ::testing::ElementsAre(1, 101, 201, 301, 401, 501, 601, 701, 801, 901));
  EXPECT_EQ(console_.transcript(), "##########\n");
  EXPECT_EQ(console_.flush_count(), 10u);
}

TEST_F(ProgressBarTest, PercentRewrittenInPlace) {
  PROGRESS_BAR bar;
  bar.init_progress_bar(1, 200, 10.0);
  // The step is 200 * 10 / 100 = 20, and here the value itself must be a multiple of it: 20
  // prints, 21 does not, though 21 lies one step after the first value.
  bar.show_percent_progress_bar(19);
  EXPECT_EQ(console_.transcript(), "");
  bar.show_percent_progress_bar(20);
  bar.show_percent_progress_bar(21);
  bar.show_percent_progress_bar(200);
  EXPECT_EQ(console_.transcript(), "\r 10%\r100%");
}

std::string bar_line(int filled, const std::string& tail) {
  // The part before the tail is 53 characters long: "\r", two "|" and 50 positions. filled must
  // lie in 0..50, or a string length would turn negative.
  return "\r|" + std::string(filled, '=') + std::string(50 - filled, ' ') + "|" + tail;
}

TEST_F(ProgressBarTest, DrawnBar) {
  PROGRESS_BAR bar;
  bar.init_progress_bar(1, 1000, 1.0);
  bar.draw_progress_bar(1);
  EXPECT_EQ(console_.transcript(), bar_line(0,
                                            "   0% - "
                                            "       1"));
  console_.clear();
  bar.draw_progress_bar(500);
  EXPECT_EQ(console_.transcript(), bar_line(25,
                                            "  50% - "
                                            "     500"));
  console_.clear();
  bar.draw_progress_bar(1000);
  EXPECT_EQ(console_.transcript(), bar_line(50,
                                            " 100% - "
                                            "    1000"));
  // Past last the bar stays within its 50 positions.
  console_.clear();
  // 3000 of 1000 would fill 150 positions; the drawing is capped at 50, but the percent is not.
  bar.draw_progress_bar(3000);
  EXPECT_EQ(console_.transcript(), bar_line(50,
                                            " 300% - "
                                            "    3000"));
}

TEST_F(ProgressBarTest, EachBarStartsEmpty) {
  PROGRESS_BAR first;
  first.init_progress_bar(1, 10, 10.0);
  first.draw_progress_bar(10);
  PROGRESS_BAR second;
  second.init_progress_bar(1, 10, 10.0);
  console_.clear();
  second.draw_progress_bar(1);
  EXPECT_EQ(console_.transcript(), bar_line(5,
                                            "  10% - "
                                            "       1"));
  // A second init on a bar already drawn full must empty it again. One of 100 is half a position,
  // which draws nothing, and the percent shown is 0 as well.
  first.init_progress_bar(1, 100, 10.0);
  console_.clear();
  first.draw_progress_bar(1);
  EXPECT_EQ(console_.transcript(), bar_line(0,
                                            "   0% - "
                                            "       1"));
}

TEST_F(ProgressBarTest, DegenerateRangesDoNotCrash) {
  PROGRESS_BAR bar;
  bar.init_progress_bar(5, 0, 10.0);
  bar.draw_progress_bar(-100);
  bar.show_percent_progress_bar(5);
  bar.update_progress_bar(0);
  // With last 0 there is no range to divide by. Just the first 53 characters, the empty bar, are
  // compared; the text after them is left open.
  EXPECT_EQ(console_.transcript().substr(0, 53), bar_line(0, ""));
}

}  // namespace
}  // namespace vorozo
