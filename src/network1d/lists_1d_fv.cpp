/*
 * Keeps the number stored in a cell or border equal to its place in the list, and runs the time
 * integrals of the averaged borders. PointerList supplies storage and growth; the additions here
 * number or mark the new member and prepare what it needs. A border joins the average list with a
 * kind, which start_averaging turns into sums; init or reset clears those sums and accumulate adds
 * one weighted contribution per call. The computed and average lists use separate numbers, so a
 * border can be in both.
 */
#include "network1d/lists_1d_fv.hpp"

#include <string>
#include <vector>

#include "core/error.hpp"
#include "mesh/internal_helpers.hpp"
#include "network1d/border_fv_1d.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"

namespace vorozo {

namespace {

using detail::empty_list;
using detail::renumber_border;
using detail::renumber_node;

const MESH_1D_FV& mesh_of(const BORDER_FV_1D& border, const char* operation) {
  if (border.mesh == nullptr) {
    throw ArgumentError(std::string(operation) + ": " + border.describe_border() + " has no mesh");
  }
  return *border.mesh;
}

// The sizes are read from the mesh at this moment: with the counts its constructor sets, 5 fluxes
// and 3 unknowns.
void start_averaging(BORDER_FV_1D& border, std::uint8_t kind, const char* operation) {
  const MESH_1D_FV& m = mesh_of(border, operation);
  border.start_averaging_border_fv(kind, m.border_flux_count, m.unknown_count);
}

// The sums of the kind to 0: kinds 1 to 3 always, 4 and 5 (scalar_sum_1,
// made when absent) when asked.
void zero_averages(BORDER_FV_1D& border, bool scalars) {
  const auto zero = [](std::span<double> sums) { std::fill(sums.begin(), sums.end(), 0.0); };
  switch (border.which_average) {
    case kAverageValues:
      zero(border.value_sums());
      return;
    case kAverageFluxes:
      zero(border.flux_sums());
      return;
    case kAverageFluxesAndValues:
      zero(border.flux_sums());
      zero(border.value_sums());
      return;
    case kAverageScalar:
    case kAverageTwoScalars:
      // A reset passes false and leaves here, so scalar_sum_1 keeps growing across resets until
      // the next init.
      if (!scalars) return;
      if (double* sum = border.scalar_sum_1()) {
        *sum = 0.0;
      } else {
        border.size_values(FV_BORDER_STORE::kScalarSum1, 1);
      }
      return;
    default:
      return;
  }
}

}  // namespace

// ---- Cells ---------------------------------------------------------------------------

void DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT::release_list_of_nodes_1d_fv() noexcept {
  empty_list(*this);
  growth_step = 0;
}

void DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT::add_node_to_counted_list_1d_fv(NODE_1D_FV* node) {
  append(node);
  // append has already raised count, so count is the new cell's own position: the fifth cell gets
  // 5.
  node->list_index = count;
  node->counted = true;
  node->allocate_sources_node_fv();
}

void DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT::swap_nodes_in_counted_list_1d_fv(NODE_1D_FV* a,
                                                                              NODE_1D_FV* b) {
  swap_numbered_items(
      a, b, [](const NODE_1D_FV* node) { return node->list_index; }, renumber_node<NODE_1D_FV>);
}

void DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT::swap_positions_in_list_of_nodes_1d_fv(std::int32_t i,
                                                                                   std::int32_t j) {
  swap_numbered_positions(i, j, renumber_node<NODE_1D_FV>);
}

// ---- Borders -------------------------------------------------------------------------

void DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT::add_border_to_counted_list_1d_fv(
    BORDER_FV_1D* border) {
  append(border);
  // A border has one computed_position, so joining a second counted list overwrites the number
  // that the first list's swaps read.
  border->set_index_border_fv(count);
  border->allocate_flux_values_border_fv_1d();
}

void DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT::set_last_border_in_counted_list_1d_fv(
    BORDER_FV_1D* border) {
  // Needs at least one entry, since positions start at 1. The border replaced here keeps its old
  // computed_position.
  entry(count) = border;
  border->set_index_border_fv(count);
}

std::int32_t DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT::put_border_at_position_1d_fv(
    BORDER_FV_1D* border, std::int32_t k) {
  // With count 5, k from 1 to 5 replaces an entry, 6 uses a new place past the end, and 0 or 7 is
  // refused.
  if (k < 1 || k > count + 1) return 0;
  if (k == count + 1) {
    // Room for one more place, the count left as it was.
    grow(1);
    --count;
  }
  entry(k) = border;
  border->set_index_border_fv(k);
  return k;
}

void DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT::swap_borders_in_counted_list_1d_fv(BORDER_FV_1D* a,
                                                                                  BORDER_FV_1D* b) {
  swap_numbered_items(
      a, b, [](const BORDER_FV_1D* border) { return border->computed_position; },
      renumber_border<BORDER_FV_1D>);
}

void DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT::swap_positions_in_list_of_borders_1d_fv(
    std::int32_t i, std::int32_t j) {
  swap_numbered_positions(i, j, renumber_border<BORDER_FV_1D>);
}

void DYNAMIC_LIST_OF_BORDERS_1D_FV_TEST::add_border_to_test_list_1d_fv(BORDER_FV_1D* border) {
  append(border);
  // The mark is the same for each test list: it tells that the border was added to one, not to
  // which, and holds no position.
  border->test_mark = 255;
}

void DYNAMIC_LIST_OF_AVERAGE_BORDERS_1D_FV::add_border_to_average_list_1d_fv(BORDER_FV_1D* border,
                                                                             std::uint8_t kind) {
  // The kind is not compared: a border listed with kind 1 and added again with kind 3 stays at
  // kind 1.
  if (border->average_index != 0) return;
  // Called only for its check. Throwing before the append leaves the list and average_index as
  // they were.
  mesh_of(*border, "add_border_to_average_list_1d_fv");
  append(border);
  border->average_index = count;
  start_averaging(*border, kind, "add_border_to_average_list_1d_fv");
}

void DYNAMIC_LIST_OF_AVERAGE_BORDERS_1D_FV::init_border_averages_1d_fv() {
  for (BORDER_FV_1D* border : in_use()) {
    // Reserved places count as in use while still null. A listed border that is not computed is
    // passed over and keeps its old sums.
    if (border != nullptr && border->computed_position > 0) zero_averages(*border, true);
  }
}

void DYNAMIC_LIST_OF_AVERAGE_BORDERS_1D_FV::reset_border_averages_1d_fv() {
  for (BORDER_FV_1D* border : in_use()) {
    if (border != nullptr && border->computed_position > 0) zero_averages(*border, false);
  }
}

void DYNAMIC_LIST_OF_AVERAGE_BORDERS_1D_FV::accumulate_border_averages_1d_fv(double w) {
  for (BORDER_FV_1D* border : in_use()) {
    if (border == nullptr || border->computed_position <= 0) continue;
    switch (border->which_average) {
      case kAverageValues:
        border->integrate_values_border_fv(w);
        break;
      case kAverageFluxes:
        border->integrate_fluxes_border_fv(w);
        break;
      case kAverageFluxesAndValues:
        border->integrate_fluxes_border_fv(w);
        border->integrate_values_border_fv(w);
        break;
      case kAverageScalar:
        border->integrate_scalar_border_fv(w);
        break;
      case kAverageTwoScalars:
        border->integrate_scalars_border_fv(w);
        break;
      // A kind outside the five integrates nothing and raises no error.
      default:
        break;
    }
  }
}

void DYNAMIC_LIST_OF_AVERAGE_BORDERS_1D_FV::replace_border_in_average_list_1d_fv(
    BORDER_FV_1D* listed, BORDER_FV_1D* replacement) {
  constexpr const char* kOperation = "replace_border_in_average_list_1d_fv";
  mesh_of(*replacement, kOperation);
  const std::int32_t at = listed->average_index;
  // An average_index of 0 means not listed and fails here, as does a number beyond the present
  // count. Nothing has been changed yet.
  if (at < 1 || at > count) {
    throw ArgumentError(std::string(kOperation) + ": " + listed->describe_border() +
                        " is not in the list (average index " + std::to_string(at) + ")");
  }
  replacement->average_index = at;
  entry(at) = replacement;
  // Only the kind passes over; the sums gathered by the listed border are not copied to the
  // replacement.
  start_averaging(*replacement, listed->which_average, kOperation);
}

// ---- Meshes --------------------------------------------------------------------------

void DYNAMIC_LIST_OF_MESHES_GEN::release_list_of_meshes_gen() noexcept {
  empty_list(*this);
  growth_step = 0;
}

void DYNAMIC_LIST_OF_MESHES_1D_FV::release_list_of_meshes_1d_fv() noexcept {
  empty_list(*this);
  // With a step of 0 later additions grow the storage one place at a time.
  growth_step = 0;
}

}  // namespace vorozo
