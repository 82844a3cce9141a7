// A growable list of references to arrays of any kind. Each element says
// whether its array is used (merges skip the others) and whether the list
// owns it: an owned array is handed over and released with the list, one the
// caller keeps is only observed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vorozo {

class QUOR_ARRAY;

struct QUOR_ARRAY_PTR {
  QUOR_ARRAY* array = nullptr;  // owned when held is set
  bool used = false;
  bool owned = false;
  std::int32_t id = -1;
  std::unique_ptr<QUOR_ARRAY> held;  // the array itself when owned

  QUOR_ARRAY_PTR();
  QUOR_ARRAY_PTR(QUOR_ARRAY_PTR&&) noexcept;
  QUOR_ARRAY_PTR& operator=(QUOR_ARRAY_PTR&&) noexcept;
  ~QUOR_ARRAY_PTR();
};

class DYNAMIC_LIST_OF_QUOR_ARRAY {
 public:
  // Element n at [n - 1]; size() is the capacity's (one element after init).
  std::vector<QUOR_ARRAY_PTR> items;
  std::int32_t growth_step = 10;
  std::int32_t count = 0;     // elements in use
  std::int32_t capacity = 0;  // elements reserved by the growth rule

  DYNAMIC_LIST_OF_QUOR_ARRAY() { init_list_of_quor_arrays(); }
  DYNAMIC_LIST_OF_QUOR_ARRAY(const DYNAMIC_LIST_OF_QUOR_ARRAY&) = delete;
  DYNAMIC_LIST_OF_QUOR_ARRAY& operator=(const DYNAMIC_LIST_OF_QUOR_ARRAY&) = delete;
  // Releases the owned arrays.
  ~DYNAMIC_LIST_OF_QUOR_ARRAY();

  // No element in use, one default element of storage; what the list held
  // (and owned) is released first.
  void init_list_of_quor_arrays(std::int32_t growth = 10);
  // count grows by n; when the capacity is passed it grows by the larger of
  // n and the growth step, the elements kept. ArgumentError for n < 0.
  void grow_list_of_quor_arrays(std::int32_t n);
  // Appends an array the list owns from now on; used true when absent.
  void append_to_list_of_quor_arrays(std::unique_ptr<QUOR_ARRAY> array,
                                     std::optional<bool> used = std::nullopt, std::int32_t id = -1);
  // Appends a reference to an array the caller keeps (owned must be false:
  // a list owns only what is handed over, ArgumentError otherwise); used
  // true when absent.
  void append_to_list_of_quor_arrays(QUOR_ARRAY* array, bool owned,
                                     std::optional<bool> used = std::nullopt, std::int32_t id = -1);
  // Releases the owned arrays and the storage; the list is then empty.
  void free_list_of_quor_arrays() noexcept;

  // Element i, 1-based within 1..count; ArgumentError outside.
  QUOR_ARRAY_PTR& item(std::int32_t i);
  const QUOR_ARRAY_PTR& item(std::int32_t i) const;
};

}  // namespace vorozo
