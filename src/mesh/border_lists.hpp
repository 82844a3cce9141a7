// Growable lists of the borders of the 2-D finite-volume mesh: all its
// borders, the ones it computes (numbered: each border keeps its position
// as computed_position), the ones it tests, the ones whose fluxes and
// states it averages in time, sections across which it integrates the
// discharge, and its multiple borders. Same storage rule as the node lists
// (pointer_list.hpp); the lists never own the borders.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/dynamic_lists.hpp"
#include "core/stack.hpp"
#include "mesh/node_lists.hpp"
#include "mesh/pointer_list.hpp"

namespace vorozo {

class BORDER_FV_2D;
class MULTIPLE_BORDER_2D_FV;

// One element of a border list (a border it does not own).
struct LIST_OF_BORDERS_2D {
  BORDER_FV_2D* border = nullptr;
};
struct LIST_OF_MULTIPLE_BORDERS {
  MULTIPLE_BORDER_2D_FV* border = nullptr;
};

class DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT : public PointerList<BORDER_FV_2D> {
 public:
  // Makes room for n more entries and counts them as in use.
  void grow_list_of_borders_2d_fv(std::int32_t n) { grow(n); }
  // Appends the border; the border itself is not changed.
  virtual void add_border_to_list_2d_fv(BORDER_FV_2D* border) { append(border); }
  virtual void init_list_of_borders_2d_fv(std::optional<std::int32_t> step = std::nullopt) {
    reset(step.value_or(kBorderListStep));
  }
};

// Its addition marks what it tests (test_mark 255): the border, or for a
// multiple border its member borders and not itself.
class DYNAMIC_LIST_OF_BORDERS_2D_FV_TEST final
    : public DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT {
 public:
  void add_border_to_list_2d_fv(BORDER_FV_2D* border) override {
    add_border_to_test_list_2d_fv(border);
  }
  void add_border_to_test_list_2d_fv(BORDER_FV_2D* border);
};

// The border at position i has i as its computed_position.
class DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT final
    : public DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT {
 public:
  void add_border_to_list_2d_fv(BORDER_FV_2D* border) override {
    add_border_to_counted_list_2d_fv(border);
  }
  // Appends and numbers the border, then lets it allocate its fluxes.
  void add_border_to_counted_list_2d_fv(BORDER_FV_2D* border);
  // Stores the border at position count (no growth) and numbers it count.
  void set_last_border_in_counted_list_2d_fv(BORDER_FV_2D* border);
  // For 1 <= k <= count + 1: stores the border at k and numbers it k; at
  // count + 1 room is made first and count stays. Any other k does nothing.
  void put_border_at_position_2d_fv(BORDER_FV_2D* border, std::int32_t k);
  // Exchanges the places of two listed borders, read from their own
  // computed positions; the same border twice does nothing.
  void swap_borders_in_counted_list_2d_fv(BORDER_FV_2D* a, BORDER_FV_2D* b);
  // Exchanges positions i and j and renumbers both; i = j does nothing.
  void swap_positions_in_list_of_borders_2d_fv(std::int32_t i, std::int32_t j);
};

// The border at position i has i as its average_index; a border is listed
// at most once.
class DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV final
    : public DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT {
 public:
  // A border not listed yet (average_index 0) is appended, numbered and
  // starts averaging of the given kind with its mesh's flux and unknown
  // counts; a listed one is left alone. ArgumentError for a border without
  // a mesh.
  void add_border_to_average_list_2d_fv(BORDER_FV_2D* border, std::uint8_t kind);
  // The new border takes the listed border's place and starts averaging of
  // the listed border's kind; the listed border keeps its average_index.
  void replace_border_in_average_list_2d_fv(BORDER_FV_2D* listed, BORDER_FV_2D* replacement);
};

// A section of borders across the flow, with one orientation sign per
// border and the history of its integrated discharge.
class INTEGRATED_BORDER_NORMAL_DISCHARGE final
    : public DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT {
 public:
  DYNAMIC_LIST_OF_INTEGER signs;
  STACK history;
  std::array<double, 2> history_args{};

  // (monitors_2d_fv.cpp) The border through the list's own addition, then
  // its sign (+1 or -1).
  virtual void add_border_with_sign_integrated_discharge(BORDER_FV_2D* border, std::int32_t sign);
  // integrated_discharge divided by the number of listed borders (0 for
  // none), or not divided, pushed onto history with key time.
  virtual void push_mean_integrated_discharge(double time);
  virtual void push_total_integrated_discharge(double time);
  // Sum of sign x flux_sums(1) over the listed borders that are computed
  // (computed_position > 0); a border without flux sums adds 0.
  // ArgumentError when fewer signs than borders are listed.
  virtual double integrated_discharge() const;
};

class DYNAMIC_LIST_OF_MULTIPLE_BORDER_WITHOUT_COUNT : public PointerList<MULTIPLE_BORDER_2D_FV> {
 public:
  void grow_list_of_multiple_borders_2d_fv(std::int32_t n) { grow(n); }
  // Appends the border and numbers it with its position.
  virtual void add_multiple_border_to_list_2d_fv(MULTIPLE_BORDER_2D_FV* border);
  virtual void init_list_of_multiple_borders(std::optional<std::int32_t> step = std::nullopt) {
    reset(step.value_or(kBorderListStep));
  }
};

// The mesh set-up's initialisers of border lists (the same rule, step
// 300000 unless given).
inline void init_dynamic_list_of_borders_2d_fv_step(
    DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT& list,
    std::optional<std::int32_t> step = std::nullopt) {
  list.DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT::init_list_of_borders_2d_fv(step);
}
inline void init_dynamic_list_of_borders_2d_fv(DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT& list) {
  init_dynamic_list_of_borders_2d_fv_step(list);
}

// n border lists (none when n < 1), each initialised (one null entry) and
// then given the growth step 4: the per-cell lists of the mesh set-up.
std::vector<DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT> allocate_border_lists_2d_fv(
    std::int32_t n);

}  // namespace vorozo
