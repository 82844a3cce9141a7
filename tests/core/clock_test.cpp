/*
 * Checks a clock set by hand, the platform clock, and the exchange of the current one. The manual
 * clock moves local time, ticks, counter and processor time together, so time can pass without
 * waiting. ScopedClock makes another clock current until its block ends, and then the former one
 * returns.
 */
#include "core/clock.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vorozo {
namespace {

std::string text(const LocalDateTime& t) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.millisecond);
  return buffer;
}

TEST(ManualClock, MovesEveryClockTogether) {
  // Half a second before the new year, so that 0.75 s carries through every field up to the year.
  ManualClock clock(LocalDateTime{2021, 12, 31, 23, 59, 59, 500});
  const std::int64_t tick = clock.tick_ms();
  const std::int64_t counter = *clock.performance_counter();
  clock.advance(0.75);
  EXPECT_EQ(text(clock.local_now()), "2022-01-01 00:00:00.250");
  EXPECT_EQ(clock.tick_ms() - tick, 750);
  // The counter runs in nanoseconds, the ticks in milliseconds.
  EXPECT_EQ(*clock.performance_counter() - counter, 750'000'000);
  EXPECT_DOUBLE_EQ(clock.cpu_seconds(), 0.75);
  // With false as second argument time passes but processor time stands still.
  clock.advance(1.0, false);
  EXPECT_DOUBLE_EQ(clock.cpu_seconds(), 0.75);
  clock.set_cpu_seconds(3.5);
  EXPECT_DOUBLE_EQ(clock.cpu_seconds(), 3.5);
  clock.set_counter_failing(true);
  EXPECT_FALSE(clock.performance_counter().has_value());

  clock.set_local(LocalDateTime{1970, 1, 2, 0, 0, 0, 0});
  // One day after the epoch is 86400 s, so the local time is taken without a zone offset.
  EXPECT_DOUBLE_EQ(clock.wall_time(), 86400.0);
}

TEST(ManualClock, CalendarTextAsTheCLibraryWritesIt) {
  const std::vector<std::pair<LocalDateTime, std::string>> cases = {
      {{2021, 3, 5, 9, 7, 3, 0}, "Fri Mar  5 09:07:03 2021"},
      {{1970, 1, 1, 0, 0, 0, 0}, "Thu Jan  1 00:00:00 1970"},
      {{2000, 2, 29, 23, 59, 59, 999}, "Tue Feb 29 23:59:59 2000"},
      {{1969, 12, 31, 12, 0, 0, 0}, "Wed Dec 31 12:00:00 1969"},
      {{2024, 11, 17, 1, 2, 3, 0}, "Sun Nov 17 01:02:03 2024"},
  };
  for (const auto& [when, expected] : cases) EXPECT_EQ(ManualClock(when).calendar_text(), expected);
}

TEST(SystemClock, ReadsThePlatformClocks) {
  SystemClock clock;
  EXPECT_THAT(clock.calendar_text(),
              ::testing::MatchesRegex("[A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 1-3][0-9] "
                                      "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9][0-9][0-9][0-9]"));
  // 24 characters leave out the newline that ctime appends.
  EXPECT_EQ(clock.calendar_text().size(), 24u);
  const LocalDateTime now = clock.local_now();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LT(now.millisecond, 1000);
  const std::int64_t t0 = clock.tick_ms();
  const std::int64_t c0 = *clock.performance_counter();
  const double cpu0 = clock.cpu_seconds();
  // volatile keeps the compiler from removing the loop, which must take long enough for the
  // counter to move.
  volatile double sink = 0;
  for (int i = 0; i < 2'000'000; ++i) sink = sink + i * 1e-9;
  EXPECT_GE(clock.tick_ms(), t0);
  EXPECT_GT(*clock.performance_counter(), c0);
  EXPECT_GE(clock.cpu_seconds(), cpu0);
  EXPECT_GT(clock.wall_time(), 1.6e9);
}

TEST(CurrentClock, ScopedReplacement) {
  Clock& system = current_clock();
  ManualClock manual;
  {
    ScopedClock scoped(manual);
    EXPECT_EQ(&current_clock(), &manual);
  }
  EXPECT_EQ(&current_clock(), &system);
}

}  // namespace
}  // namespace vorozo
