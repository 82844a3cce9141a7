/*
 * Grows and refills a list of tables numbered from 1, where count marks the entries in use and
 * capacity the size the storage was last grown to.
 */
#include "parameters/tabular_values_list.hpp"

#include <algorithm>
#include <iterator>
#include <string>

#include "core/error.hpp"
#include "core/list_growth.hpp"

namespace vorozo {

void DYNAMIC_LIST_OF_TABULAR_VALUES::extend_list_of_tabular_values(std::int32_t n) {
  const std::int64_t new_count = std::int64_t{count} + n;
  if (n < 0 || new_count > INT32_MAX) {
    throw ArgumentError("extend_list_of_tabular_values: a list of " + std::to_string(count) +
                        " tables cannot be extended by " + std::to_string(n));
  }
  const std::int32_t old_count = count;
  count = static_cast<std::int32_t>(new_count);
  if (count <= capacity) return;
  // With growth step 1000, capacity 0 and n = 1 the storage goes to 1000 tables, so the next 999
  // appends return above without moving an entry.
  capacity += std::max(n, growth_step);
  regrow_list_storage(entries, static_cast<std::size_t>(old_count),
                      static_cast<std::size_t>(capacity));
}

void DYNAMIC_LIST_OF_TABULAR_VALUES::append_list_of_tabular_values(const TABULAR_VALUES& table) {
  extend_list_of_tabular_values(1);
  TABULAR_VALUES& last = entry(count);
  last.copy_tabular_values(table);
  // The table copy leaves tag and label out, so they are carried over here.
  last.tag = table.tag;
  last.label = table.label;
}

void DYNAMIC_LIST_OF_TABULAR_VALUES::init_list_of_tabular_values(std::int32_t step) {
  growth_step = step;
  count = 0;
  if (entries.empty()) {
    entries.resize(1);
    capacity = 0;
  }
}

}  // namespace vorozo
