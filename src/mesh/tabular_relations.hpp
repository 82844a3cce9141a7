// Complex tabular relations: the two relations of a border's holder
// combined into one, whose lookups give the mean of both relations' lookups,
// and the mesh-wide list that holds them.
//
// Elements never move: each lives in its own allocation, so a holder's
// active_relation stays valid across every later append and no pass over
// the mesh's border list is needed to repair designations after a growth.
// The counters (count, capacity, growth_step) follow the usual rule of the
// mesh lists, so they read as they would with elements stored by value.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "parameters/tabular_values.hpp"

namespace vorozo {

class BORDER_FV;

// The lock under which list appends run that threads of a parallel team may
// make: the complex relations' appends here, the 1-D network's appends of
// computed nodes in its wet-and-dry step.
std::mutex& list_append_mutex();

class TABULAR_VALUES_COMPLEXE : public TABULAR_VALUES {
 public:
  TABULAR_VALUES* first_relation = nullptr;   // not owned
  TABULAR_VALUES* second_relation = nullptr;  // not owned
  std::int32_t border_position = 0;           // computed_position of the border holding it
  std::int32_t relation_index = 0;            // its holder among the border's relations, from 1

  TABULAR_VALUES_COMPLEXE() = default;
  TABULAR_VALUES_COMPLEXE(const TABULAR_VALUES_COMPLEXE& source) : TABULAR_VALUES() {
    assign_tabular_values_complexe(source);
  }
  TABULAR_VALUES_COMPLEXE& operator=(const TABULAR_VALUES_COMPLEXE& source) {
    assign_tabular_values_complexe(source);
    return *this;
  }

  void interpolate_tabular_values(double x, bool hold_below = false,
                                  bool hold_above = false) override {
    interpolate_tabular_values_complexe(x, hold_below, hold_above);
  }
  void interpolate_quadratic_tabular_values(double x) override {
    interpolate_quadratic_tabular_values_complexe(x);
  }

  // results(j) := the mean of both relations' linear lookups at x (each by
  // TABULAR_VALUES' own lookup, the flags passed on), over the columns all
  // three result vectors hold. A missing relation or relations of
  // different column counts: a console message and nothing changes.
  virtual void interpolate_tabular_values_complexe(double x,
                                                   std::optional<bool> hold_below = std::nullopt,
                                                   std::optional<bool> hold_above = std::nullopt);
  // The same with the three-point lookups.
  virtual void interpolate_quadratic_tabular_values_complexe(double x);
  // The relations and numbers, then the table as copy_tabular_values takes
  // it, with tag and label; the scale factor and enabled flag stay.
  virtual void assign_tabular_values_complexe(const TABULAR_VALUES_COMPLEXE& source);

 private:
  template <class Lookup>
  void combine(Lookup lookup);
};

class DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE {
 public:
  static constexpr std::int32_t kDefaultGrowthStep = 100;

  // Element k is values[k - 1]; its address never changes.
  std::vector<std::unique_ptr<TABULAR_VALUES_COMPLEXE>> values;
  std::int32_t growth_step = kDefaultGrowthStep;
  std::int32_t count = 0;
  std::int32_t capacity = 0;

  DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE() { init_list_of_tabular_values_complexe(); }
  virtual ~DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE() = default;

  TABULAR_VALUES_COMPLEXE& operator()(std::int32_t k) {
    return *values[static_cast<std::size_t>(k - 1)];
  }

  // count += n; past the capacity, capacity += max(n, growth_step) and new
  // default elements fill the new places.
  virtual void grow_list_of_tabular_values_complexe(std::int32_t n);
  // Under list_append_mutex(): a new element combining the relations of
  // holder i of the border (numbered with the border's computed_position
  // and i), its results sized by the first relation's column count, and the
  // holder's active_relation designating it. ArgumentError, before anything
  // changes, when the border has no holder i or the holder lacks a relation.
  virtual void add_tabular_relation_to_list(BORDER_FV& border, std::int32_t i);
  // Step 100, count and capacity 0, every element destroyed, storage for
  // one default element. Holders that designated elements must not be used
  // until appended again.
  virtual void init_list_of_tabular_values_complexe();
};

}  // namespace vorozo
