// A growable list of references to arrays of any kind, each with an
// identifier and an active flag. The list owns none of the arrays.
#pragma once

#include <cstdint>
#include <vector>

namespace vorozo {

class QUOR_ARRAY;

struct QUOR_ARRAY_PTR {
  QUOR_ARRAY* array = nullptr;  // not owned
  bool active = true;           // inactive elements are skipped by merges
  std::int32_t id = -1;
};

class DYNAMIC_LIST_OF_QUOR_ARRAY {
 public:
  std::vector<QUOR_ARRAY_PTR> items;  // element n at [n - 1]; size() is the capacity's
  std::int32_t growth_step = 10;
  std::int32_t count = 0;     // elements in use
  std::int32_t capacity = 0;  // elements reserved by the growth rule

  DYNAMIC_LIST_OF_QUOR_ARRAY() { init_list_of_quor_arrays(); }

  // No element in use, one default element of storage.
  void init_list_of_quor_arrays(std::int32_t growth = 10);
  // count grows by n; when the capacity is passed it grows by the larger of
  // n and the growth step, the elements kept. ArgumentError for n < 0.
  void grow_list_of_quor_arrays(std::int32_t n);
  // Appends a reference to array itself (not a copy).
  void append_to_list_of_quor_arrays(QUOR_ARRAY* array, std::int32_t id = -1, bool active = true);

  // Element i, 1-based within 1..count; ArgumentError outside.
  QUOR_ARRAY_PTR& item(std::int32_t i);
  const QUOR_ARRAY_PTR& item(std::int32_t i) const;
};

}  // namespace vorozo
