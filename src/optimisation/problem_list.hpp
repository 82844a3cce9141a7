// The process-wide list that owns every optimisation problem. A problem's
// position in it (from 1) is its identity for Ipopt's callbacks, which
// receive that position as user data and look the problem up here.
//
// The list keeps its observable count and capacity arithmetic (growth by
// the larger of the request and growth_step), while each problem sits in
// its own allocation: growing the list moves ownership, never the problem,
// so the references that meshes and callbacks hold stay valid. Elements
// are never removed; problems live until the process ends.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "optimisation/ipopt_problem.hpp"

namespace vorozo {

struct LIST_OF_PROBLEM {
  std::unique_ptr<IPOPT_PROBLEM> problem;  // empty when none
};

class DYNAMIC_LIST_OF_PROBLEM {
 public:
  std::vector<LIST_OF_PROBLEM> elements;  // position i (from 1) is elements[i - 1]
  std::int32_t growth_step = 0;
  std::int32_t count = 0;  // positions 1..count in use
  std::int32_t capacity = 0;

  DYNAMIC_LIST_OF_PROBLEM() = default;
  virtual ~DYNAMIC_LIST_OF_PROBLEM() = default;
  DYNAMIC_LIST_OF_PROBLEM(const DYNAMIC_LIST_OF_PROBLEM&) = delete;
  DYNAMIC_LIST_OF_PROBLEM& operator=(const DYNAMIC_LIST_OF_PROBLEM&) = delete;

  // k more positions in use (new ones empty); when the capacity is short it
  // grows by max(k, growth_step). A negative k, or a count past the 32-bit
  // range, is an ArgumentError.
  virtual void grow_dynamic_list_of_problem(std::int32_t k);
  // Appends problem at the new last position and returns it, its
  // list_index set to that position, list_aux to 0, and its definition to
  // the one given (kept when none is).
  virtual IPOPT_PROBLEM& set_problem_dynamic_list_of_problem(
      std::unique_ptr<IPOPT_PROBLEM> problem, PROBLEM_DEFINITION* definition = nullptr);
  // growth_step 2 and count 0 (an array of one empty element and capacity
  // 0 when there was none). On a list that holds problems it is an
  // ArgumentError: their positions, which meshes and handles still use,
  // would go to new problems.
  virtual void init_dynamic_list_of_problem();
  // Solves every problem in order: the time-repeated solve when its
  // repeat_in_time is 1, the single solve otherwise. Errors stop the walk.
  virtual void for_each_problem_dynamic_list_of_problem();

  // The problem at position i (from 1); null outside 1..count or when empty.
  IPOPT_PROBLEM* problem_at(std::int32_t i) const noexcept;
};

// The list of the process; it starts empty (no array, growth_step 0).
DYNAMIC_LIST_OF_PROBLEM& problem_list();

}  // namespace vorozo
