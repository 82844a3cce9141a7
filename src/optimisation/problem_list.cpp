/*
 * Keeps the problems of the process in numbered positions and runs their solves in that order.
 * Appending grows the list by one position, moves the problem's ownership into it and writes the
 * position back into the problem, so the two agree. Growth replaces the array but moves only
 * pointers, which leaves the problems at their addresses. Count and capacity are tracked apart
 * from the array's own size, so lookups check both.
 */
#include "optimisation/problem_list.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>

#include "core/error.hpp"

namespace vorozo {

void DYNAMIC_LIST_OF_PROBLEM::grow_dynamic_list_of_problem(std::int32_t k) {
  constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
  if (k < 0)
    throw ArgumentError("grow_dynamic_list_of_problem: cannot grow by " + std::to_string(k));
  // The sum is taken in 64 bits, so a count near the 32-bit limit is caught below instead of
  // wrapping.
  const std::int64_t new_count = std::int64_t{count} + k;
  if (new_count > most) {
    throw ArgumentError("grow_dynamic_list_of_problem: more than " + std::to_string(most) +
                        " problems");
  }
  if (capacity >= new_count) {
    count = static_cast<std::int32_t>(new_count);
    return;
  }
  // max(k, growth_step) >= k, so the new capacity holds the new count.
  const std::int64_t new_capacity =
      std::max(new_count, std::int64_t{capacity} + std::max(k, growth_step));
  if (new_capacity > most) {
    throw ArgumentError("grow_dynamic_list_of_problem: a capacity past " + std::to_string(most));
  }
  // The new array is allocated before any member changes, so a failed allocation leaves the list
  // intact.
  std::vector<LIST_OF_PROBLEM> grown(static_cast<std::size_t>(new_capacity));
  // The fields are public and the array may be shorter than count, hence the smaller of the two.
  const std::size_t kept = std::min(elements.size(), static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < kept; ++i) grown[i].problem = std::move(elements[i].problem);
  elements = std::move(grown);
  count = static_cast<std::int32_t>(new_count);
  capacity = static_cast<std::int32_t>(new_capacity);
}

IPOPT_PROBLEM& DYNAMIC_LIST_OF_PROBLEM::set_problem_dynamic_list_of_problem(
    std::unique_ptr<IPOPT_PROBLEM> problem, PROBLEM_DEFINITION* definition) {
  // Checked before growing, so a null problem does not leave an empty position behind.
  if (!problem) throw ArgumentError("set_problem_dynamic_list_of_problem: no problem given");
  grow_dynamic_list_of_problem(1);
  if (elements.size() < static_cast<std::size_t>(count))
    elements.resize(static_cast<std::size_t>(count));
  // The reference is taken before the move, which empties the pointer but does not relocate the
  // problem.
  IPOPT_PROBLEM& stored = *problem;
  elements[static_cast<std::size_t>(count) - 1].problem = std::move(problem);
  stored.list_index = count;
  stored.list_aux = 0;
  if (definition != nullptr) stored.definition = definition;
  return stored;
}

void DYNAMIC_LIST_OF_PROBLEM::init_dynamic_list_of_problem() {
  // The whole array is searched, including elements beyond count.
  const bool holds_problems =
      std::any_of(elements.begin(), elements.end(),
                  [](const LIST_OF_PROBLEM& e) { return e.problem != nullptr; });
  if (holds_problems) {
    throw ArgumentError(
        "init_dynamic_list_of_problem: the list holds problems, whose positions meshes and "
        "solver handles still use");
  }
  growth_step = 2;
  if (elements.empty()) {
    elements.resize(1);
    // Capacity 0 despite one element makes the next growth allocate a new array: with step 2,
    // adding one problem gives capacity 2.
    capacity = 0;
  }
  count = 0;
}

void DYNAMIC_LIST_OF_PROBLEM::for_each_problem_dynamic_list_of_problem() {
  // count is read again on every pass, so a problem appended during a solve is reached too.
  for (std::int32_t i = 1; i <= count; ++i) {
    IPOPT_PROBLEM* problem = problem_at(i);
    // Growing the list directly leaves positions without a problem; these are skipped.
    if (problem == nullptr) continue;
    if (problem->repeat_in_time == 1) {
      problem->solve_in_time_ipopt_problem();
    } else {
      problem->solve_ipopt_problem();
    }
  }
}

IPOPT_PROBLEM* DYNAMIC_LIST_OF_PROBLEM::problem_at(std::int32_t i) const noexcept {
  if (i < 1 || i > count || static_cast<std::size_t>(i) > elements.size()) return nullptr;
  return elements[static_cast<std::size_t>(i) - 1].problem.get();
}

DYNAMIC_LIST_OF_PROBLEM& problem_list() {
  // Built on the first call and destroyed, with its problems, at normal process exit.
  static DYNAMIC_LIST_OF_PROBLEM list;
  return list;
}

}  // namespace vorozo
