/*
 * Checks the timer's elapsed readings and the reports it derives from them, on the console and in
 * the ".count" file. The fixture replaces the clock and the console, so a test moves time by hand
 * and can compare the output byte for byte. A typical run opens the count file or starts the
 * timer, sets count, advances the clock and asks for a report.
 */
#include "core/counter_time.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/clock.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

class CounterTimeTest : public ::testing::Test {
 protected:
  // Half a second before midnight, so that small advances cross into the next day.
  ManualClock clock_{LocalDateTime{2021, 3, 5, 23, 59, 59, 500}};
  // Members are destroyed in reverse order, so each scope ends before the clock or console it
  // refers to; keep each pair in this order.
  ScopedClock scoped_clock_{clock_};
  RecordingConsole console_;
  ScopedConsole scoped_console_{console_};
  TempDir dir_;
};

TEST_F(CounterTimeTest, CountFileAndSpeedReportByteForByte) {
  COUNTER_TIME timer;
  timer.open_count_file(dir_ / "run");
  EXPECT_EQ(read_file(dir_ / "run.count"), " iterate\tcpu_time\treal_time\tspeed_Mn/s\n");

  timer.count = 5'000'000;
  clock_.advance(2.0);  // across local midnight
  timer.report_speed_counter_time(100, 2500, 3600.0);
  EXPECT_EQ(console_.transcript(),
            " Simulation\n"
            " **********\n"
            "          iterate :          100\n"
            "   simul time [s] :     3600.000\n"
            "     size [nodes] :         2500\n"
            " Computation speed\n"
            " *****************\n"
            "     cpu time [s] :        2.000\n"
            "    real time [s] :        2.000\n"
            " speed [Mnodes/s] :        2.500\n"
            "\n");
  // The row has replaced the heading: each report rewrites the file instead of adding to it. The
  // speed is 5,000,000 counts / 2 s = 2.5 million per second, and count starts again from 0.
  EXPECT_EQ(read_file(dir_ / "run.count"), "     100\t     2.0000\t     2.0000\t     2.5000\n");
  EXPECT_EQ(timer.count, 0);

  console_.clear();
  timer.count = 42;
  // With false the CPU time stands still: it stays at 2.0 s while the real time goes on to 2.5 s.
  clock_.advance(0.5, false);
  timer.update_count_file(true, "note  ");
  EXPECT_EQ(console_.transcript(),
            "         cpu time :        2.000\n"
            "        real time :        2.500\n");
  EXPECT_EQ(read_file(dir_ / "run.count"),
            "   -1\t     2.0000\t     2.5000\t     0.0000\tnote      42\n");

  timer.update_count_file(true, std::nullopt, false);
  EXPECT_EQ(read_file(dir_ / "run.count"), "   -1\t     2.0000\t     2.5000\t     0.0000\t\n");
  // Without the file flag the content stays.
  timer.update_count_file(false, "ignored", false);
  EXPECT_EQ(read_file(dir_ / "run.count"), "   -1\t     2.0000\t     2.5000\t     0.0000\t\n");
  timer.close_count_file();
}

TEST_F(CounterTimeTest, CountsBeyond32Bits) {
  COUNTER_TIME timer;
  timer.start_counter_time();
  // Above 2,147,483,647, the largest signed 32-bit value; over 1 s it must still give 3000 million
  // per second.
  timer.count = 3'000'000'000LL;
  clock_.advance(1.0);
  timer.report_speed_counter_time(1, 1, 0.0, false, true);
  EXPECT_THAT(console_.transcript(), ::testing::HasSubstr("speed [Mnodes/s] :     3000.000\n"));
}

TEST_F(CounterTimeTest, ElapsedReadings) {
  COUNTER_TIME timer;
  // The CPU clock starts at 10 s to show that readings are relative to the start of the timer.
  clock_.set_cpu_seconds(10.0);
  timer.start_counter_time();
  // The wall reading has a floor of one millisecond, while the CPU and counter readings may be 0.
  EXPECT_FLOAT_EQ(timer.wall_elapsed_counter_time(), 0.001f);  // no time has passed
  EXPECT_FLOAT_EQ(timer.cpu_elapsed_counter_time(), 0.0f);
  EXPECT_DOUBLE_EQ(timer.perf_elapsed_counter_time(), 0.0);

  clock_.advance(1.5);
  EXPECT_FLOAT_EQ(timer.wall_elapsed_counter_time(), 1.5f);  // across midnight, not negative
  EXPECT_FLOAT_EQ(timer.cpu_elapsed_counter_time(), 1.5f);
  EXPECT_FLOAT_EQ(timer.clock_elapsed_counter_time(), 1.5f);
  EXPECT_DOUBLE_EQ(timer.perf_elapsed_counter_time(), 1.5);

  clock_.set_counter_failing(true);
  // A failing counter is reported as -1, not as an exception.
  EXPECT_DOUBLE_EQ(timer.perf_elapsed_counter_time(), -1.0);
  clock_.advance(0.25);
  // The wall reading falls back on the millisecond ticks.
  EXPECT_FLOAT_EQ(timer.wall_elapsed_counter_time(), 1.75f);
}

// Runs f with the working folder set to dir, then restores it.
template <class F>
void in_folder(const std::string& dir, F f) {
  // The working folder belongs to the whole process, so it has to be put back on both ways out, or
  // later tests would run in the wrong place.
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  try {
    f();
  } catch (...) {
    std::filesystem::current_path(before);
    throw;
  }
  std::filesystem::current_path(before);
}

TEST_F(CounterTimeTest, UnnamedTimer) {
  in_folder(dir_.path(), [this] {
    COUNTER_TIME timer;
    timer.open_count_file();
    timer.count = 7;
    timer.report_speed_counter_time(3, 4, 5.0);
    EXPECT_EQ(timer.count, 0);
    EXPECT_THAT(console_.transcript(), ::testing::HasSubstr(" Simulation\n"));
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));  // no ".count" file
    // update_count_file of an unnamed timer writes ".count" in the working folder.
    timer.update_count_file(true, std::nullopt, false);
    // The clock has not moved, so the real time column shows the 0.001 s floor.
    EXPECT_EQ(read_file(dir_ / ".count"), "   -1\t     0.0000\t     0.0010\t     0.0000\t\n");
  });
}

TEST_F(CounterTimeTest, CountFileFailuresNameTheFile) {
  COUNTER_TIME timer;
  try {
    timer.open_count_file(dir_ / "no/such/run");
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), dir_ / "no/such/run.count");
  }
  // The failed open leaves the name set, so a report that writes the file fails in the same way.
  EXPECT_THROW(timer.report_speed_counter_time(1, 1, 1.0, true, false), IoError);
}

}  // namespace
}  // namespace vorozo
