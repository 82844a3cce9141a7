/*
 * Combines the two relations of a border's holder into one element whose lookup is their mean, and
 * keeps those elements in a growing list. An append takes the shared lock, checks the holder,
 * grows the list and fills the new element with pointers to the holder's relations, which stay
 * owned by the holder. A later lookup runs on both relations, each leaving its answer in its own
 * results, and averages these into the element's. The relations must therefore outlive the
 * element, and two lookups that share a relation write to the same results.
 */
#include "mesh/tabular_relations.hpp"

#include <algorithm>
#include <string>

#include "core/console.hpp"
#include "core/error.hpp"
#include "mesh/borders.hpp"
#include "mesh/pointer_list.hpp"

namespace vorozo {

// The static is built on the first call, which the language makes thread-safe, so all callers
// share one mutex. It is not recursive: a thread already holding it must not call
// add_tabular_relation_to_list.
std::mutex& list_append_mutex() {
  static std::mutex lock;
  return lock;
}

template <class Lookup>
void TABULAR_VALUES_COMPLEXE::combine(Lookup lookup) {
  if (first_relation == nullptr || second_relation == nullptr) {
    console().write_line(
        "Une relation tabulée n est pas disponible pour une interpolation complexe");
    return;
  }
  // Tested before either lookup, so a refused pair keeps the results of its previous lookups.
  if (first_relation->nb_columns != second_relation->nb_columns) {
    console().write_line(
        "Une interpolation complexe linéaire est demandée pour deux rel tab non compatibles");
    return;
  }
  lookup(*first_relation);
  lookup(*second_relation);
  // A relation whose column count changed after the append may hold fewer
  // results than this one: read none beyond either.
  const std::size_t n =
      std::min({results.size(), first_relation->results.size(), second_relation->results.size()});
  // With 2.0 and 4.0 in a column the result is 3.0. Columns from n on keep what they held.
  for (std::size_t j = 0; j < n; ++j)
    results[j] = (first_relation->results[j] + second_relation->results[j]) * 0.5;
}

void TABULAR_VALUES_COMPLEXE::interpolate_tabular_values_complexe(double x,
                                                                  std::optional<bool> hold_below,
                                                                  std::optional<bool> hold_above) {
  combine([&](TABULAR_VALUES& relation) {
    // The qualified name bypasses virtual dispatch: the relation's plain table lookup runs even if
    // its class overrides it.
    relation.TABULAR_VALUES::interpolate_tabular_values(x, hold_below.value_or(false),
                                                        hold_above.value_or(false));
  });
}

void TABULAR_VALUES_COMPLEXE::interpolate_quadratic_tabular_values_complexe(double x) {
  combine([&](TABULAR_VALUES& relation) {
    relation.TABULAR_VALUES::interpolate_quadratic_tabular_values(x);
  });
}

void TABULAR_VALUES_COMPLEXE::assign_tabular_values_complexe(
    const TABULAR_VALUES_COMPLEXE& source) {
  if (&source == this) return;
  // Only the pointers are copied, so both elements then look up in the same two relations.
  first_relation = source.first_relation;
  second_relation = source.second_relation;
  border_position = source.border_position;
  relation_index = source.relation_index;
  // The table as the table's own copy takes it; the scale factor and the
  // enabled flag stay this element's.
  const double* factor = scale_factor;
  const bool was_enabled = enabled;
  TABULAR_VALUES::copy_tabular_values(source);
  tag = source.tag;
  label = source.label;
  scale_factor = factor;
  enabled = was_enabled;
}

void DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE::grow_list_of_tabular_values_complexe(std::int32_t n) {
  // Read before grow_counters raises count. On a fresh list, growing by 1 gives count 1 and
  // capacity 100: nothing is kept and 100 elements are made.
  const std::int32_t before = count;
  if (!grow_counters(count, capacity, n, growth_step)) return;
  // The elements in use keep their places and addresses; the stale one
  // that a fresh list stores is replaced like every new place.
  const auto kept = static_cast<std::size_t>(std::max(before, 0));
  // The min lets this resize only shrink; enlarging here would add null pointers instead of
  // elements.
  values.resize(std::min(values.size(), kept));
  while (values.size() < static_cast<std::size_t>(capacity))
    values.push_back(std::make_unique<TABULAR_VALUES_COMPLEXE>());
}

void DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE::add_tabular_relation_to_list(BORDER_FV& border,
                                                                           std::int32_t i) {
  const std::lock_guard<std::mutex> guard(list_append_mutex());
  if (i < 1 || static_cast<std::size_t>(i) > border.tabular_relations().size())
    throw ArgumentError("add_tabular_relation_to_list: the border has no relation holder " +
                        std::to_string(i));
  TABULAR_RELATION& holder = border.tabular_relations()[static_cast<std::size_t>(i - 1)];
  if (!holder.first_relation || !holder.second_relation)
    throw ArgumentError("add_tabular_relation_to_list: relation holder " + std::to_string(i) +
                        " lacks a relation");
  grow_list_of_tabular_values_complexe(1);
  // Growing has already raised count, so it is the 1-based number of the new element.
  TABULAR_VALUES_COMPLEXE& element = (*this)(count);
  element.border_position = border.computed_position;
  element.relation_index = i;
  element.first_relation = holder.first_relation.get();
  element.nb_columns = holder.first_relation->nb_columns;
  element.second_relation = holder.second_relation.get();
  element.results.assign(static_cast<std::size_t>(std::max(element.nb_columns, 0)), 0.0);
  holder.active_relation = &element;
}

void DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE::init_list_of_tabular_values_complexe() {
  growth_step = kDefaultGrowthStep;
  capacity = 0;
  count = 0;
  values.clear();
  // The list now stores one element while count and capacity are 0; the next growth discards it.
  values.push_back(std::make_unique<TABULAR_VALUES_COMPLEXE>());
}

}  // namespace vorozo
