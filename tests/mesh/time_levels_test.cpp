// The two numberings of the time levels against the record's fields, and
// the time of a stage's forcing.
#include "mesh/time_levels.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace vorozo {
namespace {

TEST(TimeLevels, SelectorsAndRecordPositionsDesignateTheRecordsFields) {
  UNKNOWNS_NODE u{1.0, 2.0, 3.0};  // accumulated, start, current
  struct Case {
    // The same code is read in both numberings: 1 is the start level as a selector but the
    // accumulated one as a record position, which follows the field order.
    std::int32_t code;
    std::optional<TimeLevel> by_selector;
    std::optional<TimeLevel> by_position;
  };
  const Case cases[] = {
      {0, std::nullopt, std::nullopt},
      {1, TimeLevel::kStart, TimeLevel::kAccumulated},
      {2, TimeLevel::kCurrent, TimeLevel::kStart},
      {3, TimeLevel::kAccumulated, TimeLevel::kCurrent},
      {4, std::nullopt, std::nullopt},
      {-1, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(level_of_selector(c.code), c.by_selector);
    EXPECT_EQ(level_of_record_position(c.code), c.by_position);
    // Only codes that name a level can be turned back; reading an empty optional would be
    // undefined.
    if (c.by_selector) {
      EXPECT_EQ(selector_of(*c.by_selector), c.code);
    }
  }
  // Addresses are compared, not values, to show that the function returns the field itself and
  // that writing through it changes the record.
  EXPECT_EQ(&value_at_level(u, TimeLevel::kAccumulated), &u.next_value);
  EXPECT_EQ(&value_at_level(u, TimeLevel::kStart), &u.previous_value);
  EXPECT_EQ(&value_at_level(u, TimeLevel::kCurrent), &u.estimation);
  const UNKNOWNS_NODE& read_only = u;
  EXPECT_EQ(value_at_level(read_only, TimeLevel::kCurrent), 3.0);
}

TEST(TimeLevels, TheFirstStageTakesItsForcingAtTheStartOfTheStepTheOthersAtItsEnd) {
  // With a step of 0.5 from 10.0, stage 1 gives 10.0, while stages 2 and 3 both give 10.0 + 0.5.
  EXPECT_EQ(stage_forcing_time(1, 10.0, 0.5), 10.0);
  EXPECT_EQ(stage_forcing_time(2, 10.0, 0.5), 10.5);
  EXPECT_EQ(stage_forcing_time(3, 10.0, 0.5), 10.5);
  EXPECT_TRUE(stage_forced_at_start(1));
  EXPECT_FALSE(stage_forced_at_start(2));
}

}  // namespace
}  // namespace vorozo
