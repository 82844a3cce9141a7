// The three time levels an unknown of a finite-volume node holds through a
// step, the two numberings by which operations name them, and the time at
// which a stage of the step takes its forcing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "mesh/nodes.hpp"

namespace vorozo {

// In the order of the unknown's record.
enum class TimeLevel : std::int8_t {
  kAccumulated,  // summed over the stages (next_value)
  kStart,        // at the start of the step (previous_value)
  kCurrent,      // the stage's estimate (estimation)
};

namespace time_levels_detail {
// By TimeLevel, in its order.
inline constexpr double UNKNOWNS_NODE::*kField[] = {
    &UNKNOWNS_NODE::next_value, &UNKNOWNS_NODE::previous_value, &UNKNOWNS_NODE::estimation};
inline constexpr std::int8_t kSelector[] = {3, 1, 2};
// By selector less 1.
inline constexpr TimeLevel kOfSelector[] = {TimeLevel::kStart, TimeLevel::kCurrent,
                                            TimeLevel::kAccumulated};
}  // namespace time_levels_detail

inline double& value_at_level(UNKNOWNS_NODE& u, TimeLevel level) noexcept {
  return u.*time_levels_detail::kField[static_cast<std::size_t>(level)];
}

inline double value_at_level(const UNKNOWNS_NODE& u, TimeLevel level) noexcept {
  return u.*time_levels_detail::kField[static_cast<std::size_t>(level)];
}

// The level selectors of the operations that take one as a code (the 1-D
// node's level selector, the 2-D node's discharge-and-depth and dry-state
// codes): 1 start, 2 current, 3 accumulated; any other code, none.
inline constexpr std::optional<TimeLevel> level_of_selector(std::int32_t code) noexcept {
  if (code < 1 || code > 3) return std::nullopt;
  return time_levels_detail::kOfSelector[code - 1];
}

inline constexpr std::int8_t selector_of(TimeLevel level) noexcept {
  return time_levels_detail::kSelector[static_cast<std::size_t>(level)];
}

// The position in the record, by which the 2-D model's operations number
// the levels: 1 accumulated, 2 start, 3 current; any other number, none.
inline constexpr std::optional<TimeLevel> level_of_record_position(std::int32_t position) noexcept {
  if (position < 1 || position > 3) return std::nullopt;
  return static_cast<TimeLevel>(position - 1);
}

// The first stage of a step takes its forcing (series, zone values) at the
// start of the step, every later stage at its end.
inline constexpr bool stage_forced_at_start(std::int32_t stage) noexcept {
  return stage == 1;
}

inline constexpr double stage_forcing_time(std::int32_t stage, double t, double dt) noexcept {
  return stage_forced_at_start(stage) ? t : t + dt;
}

}  // namespace vorozo
