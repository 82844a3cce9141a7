// A growable list of column tables held by value: every entry is a full,
// independent copy with its own arrays.
#pragma once

#include <cstdint>
#include <vector>

#include "parameters/tabular_values.hpp"

namespace vorozo {

class DYNAMIC_LIST_OF_TABULAR_VALUES {
 public:
  DYNAMIC_LIST_OF_TABULAR_VALUES() = default;
  DYNAMIC_LIST_OF_TABULAR_VALUES(const DYNAMIC_LIST_OF_TABULAR_VALUES&) = default;
  DYNAMIC_LIST_OF_TABULAR_VALUES(DYNAMIC_LIST_OF_TABULAR_VALUES&&) noexcept = default;
  DYNAMIC_LIST_OF_TABULAR_VALUES& operator=(const DYNAMIC_LIST_OF_TABULAR_VALUES&) = default;
  DYNAMIC_LIST_OF_TABULAR_VALUES& operator=(DYNAMIC_LIST_OF_TABULAR_VALUES&&) noexcept = default;
  virtual ~DYNAMIC_LIST_OF_TABULAR_VALUES() = default;

  // count += n. Past the capacity, the capacity grows by max(n, growth step)
  // into a storage of exactly that many tables, the new ones in their default
  // state. ArgumentError for a negative n.
  virtual void extend_list_of_tabular_values(std::int32_t n);
  // A copy of table (copy_tabular_values) with its tag and label, but not its
  // file name, becomes the last entry. Extends through
  // extend_list_of_tabular_values, so a derived list's growth is used.
  virtual void append_list_of_tabular_values(const TABULAR_VALUES& table);
  // count := 0 with the given growth step. A list without storage gets one
  // slot (capacity 0); an existing storage and its old entries stay.
  virtual void init_list_of_tabular_values(std::int32_t growth_step = 1000);

  // Entry i, from 1 to the storage size; not range-checked.
  TABULAR_VALUES& entry(std::int32_t i) noexcept {
    return entries[static_cast<std::size_t>(i - 1)];
  }
  const TABULAR_VALUES& entry(std::int32_t i) const noexcept {
    return entries[static_cast<std::size_t>(i - 1)];
  }

  std::vector<TABULAR_VALUES> entries;  // entries 1..count in use
  std::int32_t growth_step = 0;
  std::int32_t count = 0;
  std::int32_t capacity = 0;
};

}  // namespace vorozo
