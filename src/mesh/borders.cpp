#include "mesh/borders.hpp"

#include <algorithm>
#include <string>

#include "core/error.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {

// ---- Derivatives --------------------------------------------------------------

void DERIVATIVES_BORDER::init_derivatives_border(std::int8_t n,
                                                 std::optional<std::int32_t> derivative_kind) {
  count = n;
  kind = derivative_kind.value_or(1);
  values.assign(array_size(n), 0.0);
}

void DERIVATIVES_BORDER::reset_derivatives_border() {
  if (count < 1) return;
  std::fill_n(values.begin(), std::min(values.size(), array_size(count)), 0.0);
}

void DERIVATIVES_BORDER::release_derivatives_border() {
  values = {};
  border = nullptr;
}

void DERIVATIVES_NODE::init_derivatives_node(std::int8_t n, std::int32_t derivative_kind) {
  count = n;
  kind = derivative_kind;
  x_values.assign(array_size(n), 0.0);
  y_values.assign(array_size(n), 0.0);
}

void DERIVATIVES_NODE::average_derivatives_node(std::int32_t k) {
  if (node == nullptr) throw ArgumentError("average_derivatives_node: no node");
  const auto gradient = [k](const BORDER_FV_2D* border, const char* side) {
    if (border == nullptr)
      throw ArgumentError(std::string("average_derivatives_node: the node has no ") + side +
                          " border");
    const std::vector<double>& values = border->derivatives.values;
    if (k < 1 || static_cast<std::size_t>(k) > values.size())
      throw ArgumentError("average_derivatives_node: the " + std::string(side) +
                          " border has no gradient " + std::to_string(k));
    return values[static_cast<std::size_t>(k - 1)];
  };
  if (k < 1 || static_cast<std::size_t>(k) > x_values.size() ||
      static_cast<std::size_t>(k) > y_values.size())
    throw ArgumentError("average_derivatives_node: no gradient " + std::to_string(k));
  const std::size_t at = static_cast<std::size_t>(k - 1);
  x_values[at] = (gradient(node->left_border, "left") + gradient(node->right_border, "right")) / 2;
  y_values[at] = (gradient(node->up_border, "up") + gradient(node->down_border, "down")) / 2;
}

void DERIVATIVES_NODE::release_derivatives_node() {
  x_values = {};
  y_values = {};
  node = nullptr;
}

// ---- BORDER_FV ----------------------------------------------------------------

BORDER_FV::BORDER_FV() {
  derivatives.border = this;
}

BORDER_FV::~BORDER_FV() = default;

void BORDER_FV::refuse(std::string_view operation) const {
  throw ArgumentError(std::string(operation) + ": not an operation of a " +
                      std::string(border_kind_name()));
}

void BORDER_FV::dispatch_border_fv(std::int32_t /*selector*/) {
  refuse("dispatch_border_fv");
}
void BORDER_FV::flow_direction_border_fv() {
  refuse("flow_direction_border_fv");
}
void BORDER_FV::dispatch_fluxes_border_fv(std::int32_t /*selector*/) {
  refuse("dispatch_fluxes_border_fv");
}
void BORDER_FV::forward_selector_border_fv(std::int32_t /*selector*/, double /*first*/,
                                           double /*second*/) {
  refuse("forward_selector_border_fv");
}
void BORDER_FV::register_border_in_lists_border_fv() {
  refuse("register_border_in_lists_border_fv");
}
void BORDER_FV::update_mobile_structure_border_fv() {
  refuse("update_mobile_structure_border_fv");
}
void BORDER_FV::convert_mobile_structure_border_fv() {
  refuse("convert_mobile_structure_border_fv");
}
void BORDER_FV::copy_state_to_linked_border_fv() {
  refuse("copy_state_to_linked_border_fv");
}
void BORDER_FV::allocate_tabular_relation_border_fv() {
  refuse("allocate_tabular_relation_border_fv");
}

void BORDER_FV::allocate_tabular_relations_border_fv(std::int8_t n,
                                                     std::optional<std::int8_t> records) {
  if (n >= 1 && tabular_relations.empty()) {
    tabular_relations.resize(static_cast<std::size_t>(n));
    for (TABULAR_RELATION& holder : tabular_relations) {
      holder.first_relation = std::make_unique<TABULAR_VALUES>();
      holder.second_relation = std::make_unique<TABULAR_VALUES>();
    }
  }
  allocate_value_records_border_fv(records);
}

void BORDER_FV::allocate_value_records_border_fv(std::optional<std::int8_t> n) {
  if (!n || *n < 1 || !extra_unknowns.empty()) return;
  extra_unknowns.assign(static_cast<std::size_t>(*n), UNKNOWNS_BORDER{});
}

void BORDER_FV::integrate_fluxes_border_fv(double weight) {
  if (!flux_sums) return;
  std::vector<double>& sums = *flux_sums;
  if (!fluxes || fluxes->size() < sums.size())
    throw ArgumentError("integrate_fluxes_border_fv: fewer fluxes than flux sums");
  const double* flux = fluxes->data();
  for (std::size_t k = 0; k < sums.size(); ++k) sums[k] += weight * flux[k];
}

void BORDER_FV::integrate_values_border_fv(double weight) {
  if (!value_sums) return;
  std::vector<double>& sums = *value_sums;
  if (unknowns.size() < sums.size())
    throw ArgumentError("integrate_values_border_fv: fewer unknowns than value sums");
  for (std::size_t k = 0; k < sums.size(); ++k) sums[k] += weight * unknowns[k].center_value;
}

void BORDER_FV::start_averaging_border_fv(std::uint8_t kind, std::int8_t flux_count,
                                          std::int8_t unknown_count) {
  which_average = kind;
  // Created at the given length when absent; an existing array keeps its own.
  const auto zeroed = [](std::optional<std::vector<double>>& sums, std::int8_t length) {
    if (!sums) sums.emplace(array_size(length), 0.0);
    std::fill(sums->begin(), sums->end(), 0.0);
  };
  switch (kind) {
    case kAverageValues:
      zeroed(value_sums, unknown_count);
      break;
    case kAverageFluxes:
      zeroed(flux_sums, flux_count);
      break;
    case kAverageFluxesAndValues:
      zeroed(flux_sums, flux_count);
      zeroed(value_sums, unknown_count);
      break;
    case kAverageTwoScalars:
      scalar_sum_2 = 0.0;
      [[fallthrough]];
    case kAverageScalar:
      scalar_sum_1 = 0.0;
      break;
    default:
      break;
  }
}

// ---- BORDER_FV_2D -------------------------------------------------------------

void BORDER_FV_2D::allocate_fluxes_border_fv_2d() {
  if (mesh == nullptr) throw ArgumentError("allocate_fluxes_border_fv_2d: the border has no mesh");
  if (fluxes) return;
  fluxes.emplace(array_size(mesh->fv_model_sizes().border_flux_count), 0.0);
}

// ---- Border lists -------------------------------------------------------------

void DYNAMIC_LIST_OF_BORDERS_2D_FV_TEST::add_border_to_test_list_2d_fv(BORDER_FV_2D* border) {
  append(border);
  MULTIPLE_BORDER_2D_FV* multiple = as_multiple_border(border);
  if (multiple == nullptr) {
    border->test_mark = 255;
    return;
  }
  for (BORDER_FV_2D* member : multiple->member_borders.in_use()) member->test_mark = 255;
}

void DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT::add_border_to_counted_list_2d_fv(
    BORDER_FV_2D* border) {
  append(border);
  border->set_index_border_fv(count);
  border->allocate_fluxes_border_fv_2d();
}

void DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT::set_last_border_in_counted_list_2d_fv(
    BORDER_FV_2D* border) {
  entry(count) = border;
  border->set_index_border_fv(count);
}

void DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT::put_border_at_position_2d_fv(BORDER_FV_2D* border,
                                                                            std::int32_t k) {
  if (k < 1 || k > count + 1) return;
  if (k == count + 1) {
    // Room for one more place, the count left as it was.
    grow(1);
    --count;
  }
  entry(k) = border;
  border->set_index_border_fv(k);
}

namespace {

void renumber(BORDER_FV_2D* border, std::int32_t position) {
  border->set_index_border_fv(position);
}

}  // namespace

void DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT::swap_borders_in_counted_list_2d_fv(BORDER_FV_2D* a,
                                                                                  BORDER_FV_2D* b) {
  swap_numbered_items(
      a, b, [](const BORDER_FV_2D* border) { return border->computed_position; }, renumber);
}

void DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT::swap_positions_in_list_of_borders_2d_fv(
    std::int32_t i, std::int32_t j) {
  swap_numbered_positions(i, j, renumber);
}

namespace {

void start_mesh_averaging(BORDER_FV_2D& border, std::uint8_t kind, const MESH_2D_FV* mesh) {
  if (mesh == nullptr) throw ArgumentError("averaged border list: the border has no mesh");
  const FV_MODEL_SIZES& sizes = mesh->fv_model_sizes();
  border.start_averaging_border_fv(kind, sizes.border_flux_count, sizes.unknown_count);
}

}  // namespace

void DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV::add_border_to_average_list_2d_fv(BORDER_FV_2D* border,
                                                                             std::uint8_t kind) {
  if (border->average_index != 0) return;
  if (border->mesh == nullptr)
    throw ArgumentError("add_border_to_average_list_2d_fv: the border has no mesh");
  append(border);
  border->average_index = count;
  start_mesh_averaging(*border, kind, border->mesh);
}

void DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV::replace_border_in_average_list_2d_fv(
    BORDER_FV_2D* listed, BORDER_FV_2D* replacement) {
  const std::int32_t p = listed->average_index;
  if (p < 1 || p > count)
    throw ArgumentError("replace_border_in_average_list_2d_fv: the border is not listed");
  replacement->average_index = p;
  entry(p) = replacement;
  start_mesh_averaging(*replacement, listed->which_average, listed->mesh);
}

std::vector<DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT> allocate_border_lists_2d_fv(
    std::int32_t n) {
  std::vector<DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT> lists(
      static_cast<std::size_t>(std::max(n, 0)));
  for (auto& list : lists) {
    list.init_list_of_borders_2d_fv();
    list.growth_step = 4;
  }
  return lists;
}

}  // namespace vorozo
