/*
 * Keeps the numerical values of finite-volume borders in shared arrays with one row per border,
 * and builds the border operations and lists on top of them. A border reaches its row through a
 * handle: sizing a value goes through store(), while dropping or looking up uses only a store the
 * border already has. The derivatives member holds no values itself and finds its border from its
 * own address. Averaging has to be started before the integrate methods add anything, and both
 * averaging through a list and the allocation of fluxes need the border's mesh to be set first.
 */
#include "mesh/borders.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "core/error.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/internal_helpers.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {

// ---- Border store ---------------------------------------------------------------

FV_BORDER_EXTRAS::FV_BORDER_EXTRAS() = default;
FV_BORDER_EXTRAS::~FV_BORDER_EXTRAS() = default;

namespace {

// Every array of doubles of the store, in Array order (unknowns apart).
template <class Store>
auto double_arrays(Store& s) {
  // add_row and release walk this list, so an array of doubles missing from it would get no new
  // rows and would not be released with the others. A new array also needs its line in create and
  // its case in double_array.
  return std::array{&s.fluxes,     &s.flux_sums,    &s.value_sums,   &s.coefficients,
                    &s.bc_values,  &s.aux_values_3, &s.derivatives,  &s.states,
                    &s.bed_levels, &s.open_length,  &s.scalar_sum_1, &s.scalar_sum_2};
}

}  // namespace

// Earlier contents are released first, so create can be called again. The sums take the width of
// what they accumulate: flux_sums that of the fluxes, value_sums that of the unknowns. The open
// length and the two scalar sums are one value per border.
void FV_BORDER_STORE::create(std::int32_t rows, const FV_BORDER_WIDTHS& widths) {
  release();
  unknowns.create(rows, widths.unknowns);
  extra_unknowns.create(rows, widths.extra_unknowns);
  fluxes.create(rows, widths.fluxes);
  flux_sums.create(rows, widths.fluxes);
  value_sums.create(rows, widths.unknowns);
  coefficients.create(rows, widths.coefficients);
  bc_values.create(rows, widths.bc_values);
  aux_values_3.create(rows, widths.aux_values_3);
  derivatives.create(rows, widths.derivatives);
  states.create(rows, widths.states);
  bed_levels.create(rows, widths.bed_levels);
  open_length.create(rows, 1);
  scalar_sum_1.create(rows, 1);
  scalar_sum_2.create(rows, 1);
}

// Every array gains its row in the same call, so that the single number returned, taken from
// unknowns, is valid for all of them. Adding a row to one array alone would shift its borders
// against the rest.
std::int32_t FV_BORDER_STORE::add_row() {
  const std::int32_t r = unknowns.add_row();
  extra_unknowns.add_row();
  for (ValueArray<double>* a : double_arrays(*this)) a->add_row();
  return r;
}

// The node references are cleared with the values, so a negative reference obtained earlier must
// not be looked up afterwards. node_pool is left as it is.
void FV_BORDER_STORE::release() noexcept {
  unknowns.release();
  extra_unknowns.release();
  for (ValueArray<double>* a : double_arrays(*this)) a->release();
  extras_.clear();
  other_nodes_ = {};
  other_node_references_ = {};
}

// Decodes what reference_to_node gives: 5 is record 4 of the node pool, 0 is no node, and -3 is
// other_nodes_[2]. A positive reference needs node_pool to be set.
NODE_2D_FV* FV_BORDER_STORE::referenced_node(std::int32_t ref) const noexcept {
  if (ref > 0) return &node_pool->record(ref - 1);
  return ref == 0 ? nullptr : other_nodes_[static_cast<std::size_t>(-ref - 1)];
}

// Returns a positive number for a node of the pool, 0 for null and a negative number for a node
// held elsewhere.
std::int32_t FV_BORDER_STORE::reference_to_node(NODE_2D_FV* node) {
  if (node == nullptr) return 0;
  const std::int32_t row = node->store_row();
  // The row alone does not prove that the node belongs to this pool, since a node stored elsewhere
  // may have the same row number. Comparing the addresses settles it.
  if (node_pool != nullptr && row >= 0 && row < node_pool->size() &&
      &node_pool->record(row) == node) {
    return row + 1;
  }
  // The number offered is the next free one: with two other nodes known it is -3, which
  // referenced_node reads back as index 2. A node seen before keeps its first number and is not
  // stored twice.
  const auto [at, made] =
      other_node_references_.try_emplace(node, -static_cast<std::int32_t>(other_nodes_.size()) - 1);
  if (made) other_nodes_.push_back(node);
  return at->second;
}

// ---- Derivatives --------------------------------------------------------------

BORDER_FV* DERIVATIVES_BORDER::border() const noexcept {
  // Without this test the step back by the offset would give an address where no border lies.
  if (!in_border_) return nullptr;
    // Only a border's own member is in a border, and a border has no
    // virtual base: the member lies at the same place in every border.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  constexpr std::size_t at = offsetof(BORDER_FV, derivatives);
#pragma GCC diagnostic pop
  return reinterpret_cast<BORDER_FV*>(const_cast<char*>(reinterpret_cast<const char*>(this) - at));
}

// The values belong to the border's row in the store; derivatives outside a border give an empty
// span.
std::span<double> DERIVATIVES_BORDER::values() const {
  const BORDER_FV* owner = border();
  return owner == nullptr ? std::span<double>() : owner->derivative_values();
}

// Sizes the values in the owning border's store and records their count, with kind 1 unless
// another is given. The check comes before any change, so a refused call leaves count and kind
// alone. With n below 1, derivatives outside a border are accepted and just get their count and
// kind.
void DERIVATIVES_BORDER::init_derivatives_border(std::int8_t n,
                                                 std::optional<std::int32_t> derivative_kind) {
  BORDER_FV* owner = border();
  if (n >= 1 && owner == nullptr)
    throw ArgumentError("init_derivatives_border: no border holds the derivatives");
  count = n;
  kind = derivative_kind.value_or(1);
  if (owner != nullptr)
    owner->size_values(FV_BORDER_STORE::kDerivatives, static_cast<std::int32_t>(array_size(n)));
}

// The fill stops at the shorter of count and the values present, because count can be set while no
// values are held.
void DERIVATIVES_BORDER::reset_derivatives_border() {
  if (count < 1) return;
  const std::span<double> v = values();
  std::fill_n(v.begin(), std::min(v.size(), array_size(count)), 0.0);
}

// The values are dropped while the border can still be found. Once in_border_ is false, border()
// gives null, values() is empty and an initialisation with n of 1 or more is refused.
void DERIVATIVES_BORDER::release_derivatives_border() {
  if (BORDER_FV* owner = border()) owner->drop_values(FV_BORDER_STORE::kDerivatives);
  in_border_ = false;
}

void DERIVATIVES_NODE::init_derivatives_node(std::int8_t n, std::int32_t derivative_kind) {
  count = n;
  kind = derivative_kind;
  x_values.assign(array_size(n), 0.0);
  y_values.assign(array_size(n), 0.0);
}

// Gradient k, counted from 1, becomes the plain mean of two opposite borders: left and right for
// x, up and down for y. Left 2 and right 4 give x = 3. All four borders must exist and hold at
// least k gradients, and init_derivatives_node must have made room for k.
void DERIVATIVES_NODE::average_derivatives_node(std::int32_t k) {
  if (node == nullptr) throw ArgumentError("average_derivatives_node: no node");
  const auto gradient = [k](const BORDER_FV_2D* border, const char* side) {
    if (border == nullptr)
      throw ArgumentError(std::string("average_derivatives_node: the node has no ") + side +
                          " border");
    const std::span<const double> values = border->derivatives.values();
    if (k < 1 || static_cast<std::size_t>(k) > values.size())
      throw ArgumentError("average_derivatives_node: the " + std::string(side) +
                          " border has no gradient " + std::to_string(k));
    return values[static_cast<std::size_t>(k - 1)];
  };
  if (k < 1 || static_cast<std::size_t>(k) > x_values.size() ||
      static_cast<std::size_t>(k) > y_values.size())
    throw ArgumentError("average_derivatives_node: no gradient " + std::to_string(k));
  const std::size_t at = static_cast<std::size_t>(k - 1);
  x_values[at] =
      (gradient(node->left_border(), "left") + gradient(node->right_border(), "right")) / 2;
  y_values[at] = (gradient(node->up_border(), "up") + gradient(node->down_border(), "down")) / 2;
}

void DERIVATIVES_NODE::release_derivatives_node() {
  x_values = {};
  y_values = {};
  node = nullptr;
}

// ---- BORDER_FV ----------------------------------------------------------------

BORDER_FV::BORDER_FV() {
  attach_derivatives();
}

BORDER_FV::~BORDER_FV() = default;

void BORDER_FV::place_in_store(FV_BORDER_STORE& store, std::int32_t row,
                               std::uint16_t held) noexcept {
  values_.place(store, row, held);
}

FV_BORDER_STORE& BORDER_FV::store() {
  return values_.take(mesh_border_store());
}

namespace {

// Maps an array's name to the array itself. The two arrays of unknowns hold another element type,
// so they end in the default case and are reached through unknowns_array instead.
ValueArray<double>& double_array(FV_BORDER_STORE& s, FV_BORDER_STORE::Array which) {
  switch (which) {
    case FV_BORDER_STORE::kFluxes:
      return s.fluxes;
    case FV_BORDER_STORE::kFluxSums:
      return s.flux_sums;
    case FV_BORDER_STORE::kValueSums:
      return s.value_sums;
    case FV_BORDER_STORE::kCoefficients:
      return s.coefficients;
    case FV_BORDER_STORE::kBcValues:
      return s.bc_values;
    case FV_BORDER_STORE::kAuxValues3:
      return s.aux_values_3;
    case FV_BORDER_STORE::kDerivatives:
      return s.derivatives;
    case FV_BORDER_STORE::kStates:
      return s.states;
    case FV_BORDER_STORE::kBedLevels:
      return s.bed_levels;
    case FV_BORDER_STORE::kOpenLength:
      return s.open_length;
    case FV_BORDER_STORE::kScalarSum1:
      return s.scalar_sum_1;
    case FV_BORDER_STORE::kScalarSum2:
      return s.scalar_sum_2;
    default:
      throw ArgumentError("size_values: not an array of doubles of a border");
  }
}

ValueArray<UNKNOWNS_BORDER>& unknowns_array(FV_BORDER_STORE& s, FV_BORDER_STORE::Array which) {
  if (which == FV_BORDER_STORE::kUnknowns) return s.unknowns;
  if (which == FV_BORDER_STORE::kExtraUnknowns) return s.extra_unknowns;
  throw ArgumentError("size_unknowns: not an array of unknowns of a border");
}

}  // namespace

// The span points into the store's row for this border. When which names an array of unknowns the
// call throws; size_unknowns serves those.
std::span<double> BORDER_FV::size_values(FV_BORDER_STORE::Array which, std::int32_t n, bool keep) {
  return values_.handle.size(double_array(store(), which), which, n, keep);
}

std::span<UNKNOWNS_BORDER> BORDER_FV::size_unknowns(FV_BORDER_STORE::Array which, std::int32_t n) {
  return values_.handle.size(unknowns_array(store(), which), which, n);
}

// Uses the store the border already has and does not ask for one through store(), so dropping from
// a border without a store, or dropping an array it does not hold, does nothing.
void BORDER_FV::drop_values(FV_BORDER_STORE::Array which) {
  FV_BORDER_STORE* s = values_.store();
  if (s == nullptr || !values_.handle.has(which)) return;
  if (which == FV_BORDER_STORE::kUnknowns || which == FV_BORDER_STORE::kExtraUnknowns) {
    values_.handle.drop(unknowns_array(*s, which), which);
  } else {
    values_.handle.drop(double_array(*s, which), which);
  }
}

std::span<double> BORDER_FV::derivative_values() const {
  return view(&FV_BORDER_STORE::derivatives, FV_BORDER_STORE::kDerivatives);
}

// k counts from 0 here. The result is a pointer to the side's value, not a copy, and is null when
// k lies past the unknowns.
double* BORDER_FV::side_value(std::size_t k, bool left) const {
  const std::span<UNKNOWNS_BORDER> u = unknowns();
  if (k >= u.size()) return nullptr;
  return left ? u[k].left_value : u[k].right_value;
}

// store() is evaluated before the row is read, so the row is the one that belongs to the store
// just obtained.
FV_BORDER_EXTRAS& BORDER_FV::extras() {
  return store().extras(values_.handle.row);
}

// The lookup for readers: it obtains no store, and a border without one gives null. Callers must
// test for that.
const FV_BORDER_EXTRAS* BORDER_FV::find_extras() const {
  const FV_BORDER_STORE* s = values_.store();
  return s == nullptr ? nullptr : s->find_extras(values_.handle.row);
}

// The relations stay writable through a const border, hence the cast. A border without extras
// gives an empty span.
std::span<TABULAR_RELATION> BORDER_FV::tabular_relations() const {
  FV_BORDER_EXTRAS* e = const_cast<FV_BORDER_EXTRAS*>(find_extras());
  return e == nullptr ? std::span<TABULAR_RELATION>() : std::span(e->tabular_relations);
}

// Throws on every call, which is why update_mobile_structure_border_fv below needs no return
// value. The message names both the operation and the kind of border, so a call that reached a
// default version can be traced.
void BORDER_FV::refuse(std::string_view operation) const {
  throw ArgumentError(std::string(operation) + ": not an operation of a " +
                      std::string(border_kind_name()));
}

void BORDER_FV::dispatch_border_fv(std::int32_t /*selector*/, std::int8_t /*flag*/) {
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
bool BORDER_FV::update_mobile_structure_border_fv() {
  refuse("update_mobile_structure_border_fv");
}
void BORDER_FV::convert_mobile_structure_border_fv(std::int8_t /*kind*/) {
  refuse("convert_mobile_structure_border_fv");
}
void BORDER_FV::copy_state_to_linked_border_fv() {
  refuse("copy_state_to_linked_border_fv");
}
void BORDER_FV::allocate_tabular_relation_border_fv() {
  refuse("allocate_tabular_relation_border_fv");
}

// The holders are made once: when some exist, a later call with another n leaves their number
// unchanged. Each holder owns two fresh TABULAR_VALUES. The value records are handled afterwards
// in either case, even for n below 1.
void BORDER_FV::allocate_tabular_relations_border_fv(std::int8_t n,
                                                     std::optional<std::int8_t> records) {
  if (n >= 1 && tabular_relations().empty()) {
    std::vector<TABULAR_RELATION>& holders = extras().tabular_relations;
    holders.resize(static_cast<std::size_t>(n));
    for (TABULAR_RELATION& holder : holders) {
      holder.first_relation = std::make_unique<TABULAR_VALUES>();
      holder.second_relation = std::make_unique<TABULAR_VALUES>();
    }
  }
  allocate_value_records_border_fv(records);
}

// No number, a number below 1 or records already present leave the border unchanged, so repeated
// calls keep the first size.
void BORDER_FV::allocate_value_records_border_fv(std::optional<std::int8_t> n) {
  if (!n || *n < 1 || !extra_unknowns().empty()) return;
  size_unknowns(FV_BORDER_STORE::kExtraUnknowns, *n);
}

// Adds weight times each flux to its running sum: a sum of 10, a weight of 0.5 and a flux of 4
// give 12. Without flux sums the call does nothing, so it can be made for borders that are not
// averaged. Surplus fluxes are ignored, while too few raise the error before any sum has changed.
void BORDER_FV::integrate_fluxes_border_fv(double weight) {
  if (!has_flux_sums()) return;
  const std::span<double> sums = flux_sums();
  const std::span<const double> flux = fluxes();
  if (flux.size() < sums.size())
    throw ArgumentError("integrate_fluxes_border_fv: fewer fluxes than flux sums");
  for (std::size_t k = 0; k < sums.size(); ++k) sums[k] += weight * flux[k];
}

// The same accumulation for the unknowns, taken from center_value and not from the left or right
// side.
void BORDER_FV::integrate_values_border_fv(double weight) {
  if (!has_value_sums()) return;
  const std::span<double> sums = value_sums();
  const std::span<const UNKNOWNS_BORDER> u = unknowns();
  if (u.size() < sums.size())
    throw ArgumentError("integrate_values_border_fv: fewer unknowns than value sums");
  for (std::size_t k = 0; k < sums.size(); ++k) sums[k] += weight * u[k].center_value;
}

// Starts or restarts an average: the sums that the kind needs are made if absent and set to 0, so
// whatever had been accumulated in them is lost. Sums of a previous kind that the new one does not
// use are neither cleared nor dropped.
void BORDER_FV::start_averaging_border_fv(std::uint8_t kind, std::int8_t flux_count,
                                          std::int8_t unknown_count) {
  which_average = kind;
  // Made at the given length when absent; an existing array keeps its own.
  const auto zero = [&](FV_BORDER_STORE::Array which, std::int8_t length) {
    const std::span<double> sums =
        holds(which) ? (which == FV_BORDER_STORE::kFluxSums ? flux_sums() : value_sums())
                     : size_values(which, static_cast<std::int32_t>(array_size(length)));
    std::fill(sums.begin(), sums.end(), 0.0);
  };
  const auto zero_scalar = [&](FV_BORDER_STORE::Array which) {
    const std::span<double> sum =
        holds(which) ? view(which == FV_BORDER_STORE::kScalarSum1 ? &FV_BORDER_STORE::scalar_sum_1
                                                                  : &FV_BORDER_STORE::scalar_sum_2,
                            which)
                     : size_values(which, 1);
    sum[0] = 0.0;
  };
  // The two-scalar kind clears the second sum and falls through to clear the first. A kind not
  // listed here is recorded in which_average but gets no sums.
  switch (kind) {
    case kAverageValues:
      zero(FV_BORDER_STORE::kValueSums, unknown_count);
      break;
    case kAverageFluxes:
      zero(FV_BORDER_STORE::kFluxSums, flux_count);
      break;
    case kAverageFluxesAndValues:
      zero(FV_BORDER_STORE::kFluxSums, flux_count);
      zero(FV_BORDER_STORE::kValueSums, unknown_count);
      break;
    case kAverageTwoScalars:
      zero_scalar(FV_BORDER_STORE::kScalarSum2);
      [[fallthrough]];
    case kAverageScalar:
      zero_scalar(FV_BORDER_STORE::kScalarSum1);
      break;
    default:
      break;
  }
}

// ---- BORDER_FV_2D -------------------------------------------------------------

FV_BORDER_STORE* BORDER_FV_2D::mesh_border_store() const {
  // Without a mesh there is no mesh store to offer, and store() then passes null on to
  // values_.take.
  return mesh == nullptr ? nullptr : &mesh->border_values;
}

// Fluxes already present are kept with their values, so a border can go through the counted list's
// addition again without losing them. The length comes from the mesh's border_flux_count, so the
// mesh must be set beforehand.
void BORDER_FV_2D::allocate_fluxes_border_fv_2d() {
  if (mesh == nullptr) throw ArgumentError("allocate_fluxes_border_fv_2d: the border has no mesh");
  if (has_fluxes()) return;
  size_values(FV_BORDER_STORE::kFluxes,
              static_cast<std::int32_t>(array_size(mesh->fv_model_sizes().border_flux_count)));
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
  // Appending raises count, so count is then the new border's position: the eighth border is
  // numbered 8. Numbering before the append would give it the number of its predecessor.
  append(border);
  border->set_index_border_fv(count);
  border->allocate_fluxes_border_fv_2d();
}

void DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT::set_last_border_in_counted_list_2d_fv(
    BORDER_FV_2D* border) {
  // The place must already exist and be counted, as after grow_list_of_borders_2d_fv, so count has
  // to be at least 1.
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
  // With count 5 and k = 6 the border now sits at 6 while count is still 5, so the caller has to
  // raise count before the entry counts as in use. For k up to 5 the border that stood there is
  // overwritten and keeps its old number.
  entry(k) = border;
  border->set_index_border_fv(k);
}

namespace {

using detail::renumber_border;

}  // namespace

void DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT::swap_borders_in_counted_list_2d_fv(BORDER_FV_2D* a,
                                                                                  BORDER_FV_2D* b) {
  // The places come from the borders' own numbers, so each number must match its true place in
  // this list. Both are renumbered with the exchange to keep that so.
  swap_numbered_items(
      a, b, [](const BORDER_FV_2D* border) { return border->computed_position; },
      renumber_border<BORDER_FV_2D>);
}

void DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT::swap_positions_in_list_of_borders_2d_fv(
    std::int32_t i, std::int32_t j) {
  swap_numbered_positions(i, j, renumber_border<BORDER_FV_2D>);
}

namespace {

// The mesh is a separate argument because a replacement is sized by the mesh of the border it
// replaces, not by its own.
void start_mesh_averaging(BORDER_FV_2D& border, std::uint8_t kind, const MESH_2D_FV* mesh) {
  if (mesh == nullptr) throw ArgumentError("averaged border list: the border has no mesh");
  const FV_MODEL_SIZES& sizes = mesh->fv_model_sizes();
  border.start_averaging_border_fv(kind, sizes.border_flux_count, sizes.unknown_count);
}

}  // namespace

void DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV::add_border_to_average_list_2d_fv(BORDER_FV_2D* border,
                                                                             std::uint8_t kind) {
  // An index other than 0 marks a listed border; its sums go on undisturbed and the kind asked for
  // is ignored.
  if (border->average_index != 0) return;
  // Checked before the append, so a refused border is neither listed nor numbered.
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
  // Kind and sizes come from the listed border, but its accumulated sums are not carried over:
  // those of the replacement start from 0.
  start_mesh_averaging(*replacement, listed->which_average, listed->mesh);
}

std::vector<DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT> allocate_border_lists_2d_fv(
    std::int32_t n) {
  // A negative n is raised to 0 first, since its conversion to an unsigned size would ask for an
  // enormous vector.
  std::vector<DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT> lists(
      static_cast<std::size_t>(std::max(n, 0)));
  for (auto& list : lists) {
    list.init_list_of_borders_2d_fv();
    // Set after the initialisation, which resets the list with the far larger kBorderListStep. A
    // list of one cell's few borders would otherwise grow by that step.
    list.growth_step = 4;
  }
  return lists;
}

}  // namespace vorozo
