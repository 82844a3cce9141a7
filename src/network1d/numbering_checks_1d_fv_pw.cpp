// The numbering checks of the computed lists: a developer's diagnostic,
// called between steps when the lists are suspected. It reads and never
// changes; a failure is a log line, and the run is paused once at the end.
//
// A list index outside 0..number_of_borders cannot be counted; it is
// reported as a duplicate would be rather than read out of the table. A
// link that is missing fails its coherence test instead of being followed.
// A closed border (one cell on both sides) is held by its cell on one side
// only, so it is tested as an end border is: the two-sided test would fail
// every consistent list with a dry reach.
#include <algorithm>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "network1d/border_1d_pure_water.hpp"
#include "network1d/network_1d_fv_pw.hpp"

namespace vorozo {

namespace {

bool same_cell_on_both_sides(const BORDER_FV_1D* border) {
  return border != nullptr && border->upstream_node != nullptr &&
         border->downstream_node != nullptr && border->upstream_node == border->downstream_node;
}

std::int32_t position_of(const BORDER_FV_1D* border) {
  return border == nullptr ? -1 : border->computed_position;
}

// The accumulators its averaging kind integrates into.
bool averages_allocated(const BORDER_FV_1D& border) {
  switch (border.which_average) {
    case 1:
      return border.has_value_sums();
    case 2:
      return border.has_flux_sums();
    case 3:
      return border.has_value_sums() && border.has_flux_sums();
    case 4:
      return border.scalar_sum_1() != nullptr;
    case 5:
      return border.scalar_sum_1() != nullptr && border.scalar_sum_2() != nullptr;
    default:
      return false;
  }
}

}  // namespace

void NETWORK_1D_FV_PW::check_numbering_1d_fv(std::int32_t stage) {
  if (stage < 1 || stage > 5) {
    throw ArgumentError("check_numbering_1d_fv_pw: stage " + std::to_string(stage) +
                        " outside 1 to 5");
  }
  bool failed = false;
  const auto report = [&](const char* message) {
    logs[0].write_to_file(message, stage, std::nullopt, 0, verbose);
    failed = true;
  };

  std::int32_t expected = computed_borders_inner + computed_borders_wetted;
  if (stage >= 2) expected += computed_borders_front;
  if (stage >= 3) expected += computed_borders_end;
  const std::span<BORDER_FV_1D* const> listed = computed_borders.in_use();
  if (computed_borders.count != expected) report("error in borders numbering");
  const auto table_size = static_cast<std::size_t>(std::max(number_of_borders, 0)) + 1;
  std::vector<std::int32_t> seen(table_size, 0);
  // The entries the counters announce, as far as the list holds them.
  const std::size_t in_list = std::min<std::size_t>(
      listed.size(), static_cast<std::size_t>(std::max<std::int32_t>(expected, 0)));
  // Whether the border's list index is a second occurrence (index 0 only
  // when `zero` counts), or one the table cannot count.
  const auto repeated = [&](const BORDER_FV_1D* border, bool zero) {
    const std::int32_t p = border == nullptr ? -1 : border->computed_position;
    if (p < 0 || static_cast<std::size_t>(p) >= table_size) return true;
    return ++seen[static_cast<std::size_t>(p)] == 2 && (zero || p > 0);
  };
  for (std::size_t k = 0; k < in_list; ++k) {
    if (repeated(listed[k], true))
      report("error - duplicate borders in computed list, position : ");
  }
  std::fill(seen.begin(), seen.end(), 0);
  const std::size_t in_table = std::min<std::size_t>(
      borders.size(), static_cast<std::size_t>(std::max<std::int32_t>(expected, 0)));
  for (std::size_t k = 0; k < in_table; ++k) {
    if (repeated(borders[k], false))
      report("error - duplicate borders in general list, position :");
  }

  struct Segment {
    std::int32_t length;
    bool (*allowed)(std::int8_t);
    const char* bad_kind;
    const char* bad_mark;
  };
  const Segment segments[4] = {
      {computed_borders_inner, [](std::int8_t k) { return k == 1 || k == 7; },
       "error - bad internal status", "error - bad to_test status (internal)"},
      {computed_borders_wetted, [](std::int8_t k) { return k == kBorderWetted; },
       "error - bad open_strip status", "error - bad to_test status (open_strip)"},
      {computed_borders_front,
       [](std::int8_t k) { return k == 3 || k == 4 || k == 5 || k == 13 || k == 41; },
       "error - bad internal_BC status", "error - bad to_test status (internal_BC)"},
      {computed_borders_end, [](std::int8_t k) { return k == kBorderWithCondition; },
       "error - bad external_BC status", "error - bad to_test status (external_BC)"},
  };
  const std::int32_t segments_checked = stage == 1 ? 2 : stage == 2 ? 3 : 4;
  std::size_t at = 0;
  for (std::int32_t s = 0; s < segments_checked; ++s) {
    const Segment& segment = segments[s];
    for (std::int32_t k = 0; k < segment.length && at < listed.size(); ++k, ++at) {
      const BORDER_FV_1D* border = listed[at];
      if (border == nullptr || !segment.allowed(border->kind)) report(segment.bad_kind);
      if (border != nullptr && border->test_mark != 0) report(segment.bad_mark);
    }
  }

  if (stage == 4) {
    constexpr const char* kImpervious =
        "error - bad coherence between neighbors of impervious border";
    const auto cell_border = [](const NODE_1D_FV* cell, bool downstream) {
      if (cell == nullptr) return static_cast<const BORDER_FV_1D*>(nullptr);
      return static_cast<const BORDER_FV_1D*>(downstream ? cell->downstream_border
                                                         : cell->upstream_border);
    };
    for (std::size_t k = 0; k < listed.size(); ++k) {
      const BORDER_FV_1D* border = listed[k];
      if (border == nullptr) continue;
      if (typeid(*border) == typeid(BORDER_1D_IMPERVIOUS_INNER_BC_PURE_WATER)) {
        if (!same_cell_on_both_sides(border)) report(kImpervious);
      } else if (typeid(*border) == typeid(BORDER_1D_COMPLEX_BC_PURE_WATER)) {
        if (border->kind == kBorderComposite) {
          if (!same_cell_on_both_sides(border->linked_border_1)) report(kImpervious);
        } else if (border->kind == kBorderSplit) {
          const BORDER_FV_1D* first = border->linked_border_1;
          const BORDER_FV_1D* second = border->linked_border_2;
          if (first == nullptr || second == nullptr || first->kind != kBorderWithCondition ||
              second->kind != kBorderWithCondition) {
            report("error - bad status special border - mobile dam");
          }
          if (!same_cell_on_both_sides(first)) report(kImpervious);
          if (!same_cell_on_both_sides(second)) report(kImpervious);
        }
      }
      const std::int32_t p = border->computed_position;
      const std::int32_t from_upstream = position_of(cell_border(border->upstream_node, true));
      const std::int32_t from_downstream = position_of(cell_border(border->downstream_node, false));
      // A closed border links its one wet cell on both sides, which holds
      // it on one side only, as an end border's cell does; a border its
      // cells point to without links back has nothing to compare.
      if (border->upstream_node == nullptr && border->downstream_node == nullptr) continue;
      const bool one_side =
          border->kind == kBorderWithCondition || border->upstream_node == border->downstream_node;
      const bool coherent = one_side ? (p == from_upstream || p == from_downstream)
                                     : (p == from_upstream && p == from_downstream);
      if (!coherent) report("error - bad coherence between border and node");
    }
    const std::span<NODE_1D_FV* const> cells = computed_nodes.in_use();
    const auto before_infiltration = static_cast<std::size_t>(
        std::clamp<std::int32_t>(number_of_rhs_nodes, 0, static_cast<std::int32_t>(cells.size())));
    const auto listed_at = [&](const BORDER_FV_1D* border) -> const BORDER_FV_1D* {
      if (border == nullptr) return nullptr;
      const std::int32_t p = border->computed_position;
      if (p < 1 || static_cast<std::size_t>(p) > listed.size()) return nullptr;
      return listed[static_cast<std::size_t>(p - 1)];
    };
    for (std::size_t c = 0; c < before_infiltration; ++c) {
      const NODE_1D_FV* cell = cells[c];
      if (cell == nullptr) continue;
      const auto k = static_cast<std::int32_t>(c + 1);
      if (iteration > 1) {
        const std::span<UNKNOWNS_NODE> u = cell->unknowns();
        bool previous = true;
        bool next = true;
        for (std::size_t v = 0; v < u.size(); ++v) {
          previous = previous && u[v].estimation == u[v].previous_value;
          if (v >= 1) next = next && u[v].next_value == 0.0;
        }
        if (!previous) report("error - bad coherence between unknowns estimation and previous");
        if (!next) report("error - bad coherence between unknowns next_value");
      }
      const BORDER_FV_1D* down = listed_at(cell->downstream_border);
      const BORDER_FV_1D* up = listed_at(cell->upstream_border);
      const bool coherent = down != nullptr && up != nullptr && down->upstream_node != nullptr &&
                            up->downstream_node != nullptr &&
                            down->upstream_node->list_index == k &&
                            up->downstream_node->list_index == k;
      if (!coherent) report("error - bad coherence between node and border");
    }
    for (const BORDER_FV_1D* border : averaged_borders.in_use()) {
      if (border == nullptr) continue;
      if (!averages_allocated(*border)) report("error - bad allocation average border");
      if (border->computed_position <= 0 && border->kind != kBorderOrdinary) {
        report("error - bad border status - mobile dam ");
      }
    }
  }

  if (failed) {
    logs[0].write_warning_log_file("error in mesh", verbose);
    console().ask_and_wait("");
  }
}

}  // namespace vorozo
