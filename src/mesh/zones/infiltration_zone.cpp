/*
 * Turns time series into source terms on mesh cells. Linking stores, for each cell of a zone, the
 * address of one mesh variable and a weight; after that the cells are written through these
 * addresses without asking the mesh again. Each step, the update looks the series up at the
 * current time and one step later, and the apply pass clears all linked cells and adds weight
 * times the chosen value. A zone needs its mesh, its defaults and its cell arrays before it is
 * linked, because linking fills only the entries already allocated. Zones whose total is zero end
 * with zero weights and a log entry.
 */
#include "mesh/zones/infiltration_zone.hpp"

#include <algorithm>

#include "core/codes.hpp"
#include "core/grid.hpp"
#include "core/number_text.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "geometry/vertex.hpp"
#include "mesh/mesh_gen.hpp"

namespace vorozo {

// The members are initialised in declaration order, so the size of values is taken from the
// clamped rows and columns. The product is formed in size_t, where a large row count does not
// overflow 32 bits.
CellList::CellList(std::int32_t rows_, std::int32_t columns_)
    : rows(std::max(rows_, 0)),
      columns(std::max(columns_, 0)),
      values(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), 0) {}

// ---- The zone ---------------------------------------------------------------------

void INFILTRATION_ZONE::init_infiltration_zone() {
  init_tabular_values();
  nb_columns = 2;
  nb_cells = 0;
  weight_sum = 0.0;
  kind = kLinear;
  shift = 0.0;
  per_area = true;
  normalise = true;
  number = 0;
  // The holders live on the heap so that value_t and value_t_dt stay valid when the zone is moved,
  // as when its vector grows.
  held_t_ = std::make_unique<double>(0.0);
  held_t_dt_ = std::make_unique<double>(0.0);
  value_t = held_t_.get();
  value_t_dt = held_t_dt_.get();
  // Applying does nothing until the set has picked one of the two values.
  value = nullptr;
}

void INFILTRATION_ZONE::set_infiltration_zone_file(std::string_view name) {
  const bool beside = is_absolute_path(clean_text(name)) || mesh == nullptr ||
                      trim_blanks(mesh->input_directory).empty();
  file_name = beside ? clean_text(name) : concat_path(mesh->input_directory, name);
  if (file_name.find(".hyeto") != std::string::npos) {
    kind = kShifted;
    per_area = false;
  } else if (file_name.find(".evol") != std::string::npos) {
    kind = kShifted;
    normalise = false;
  }
  read_tabular_values();
}

void INFILTRATION_ZONE::name_and_fill_infiltration_zone(const TABULAR_VALUES& series,
                                                        std::optional<std::int32_t> series_kind,
                                                        std::optional<bool> by_total) {
  std::string name(trim_blanks(mesh != nullptr ? mesh->simulation_stem : std::string()));
  name += integer_to_text(number);
  name += ".txt";
  if (name.size() > 255) name.resize(255);
  file_name = name;
  copy_tabular_values(series);
  // Without these arguments the zone keeps the kind and per_area it already had.
  if (series_kind) kind = *series_kind;
  if (by_total) per_area = *by_total;
}

void INFILTRATION_ZONE::allocate_infiltration_zone_cells(std::int32_t n) {
  const auto size = static_cast<std::size_t>(std::max(n, 0));
  cells.assign(size, nullptr);
  weights.assign(size, 0.0);
  // A negative n is stored as given while the arrays are empty, so code that uses nb_cells as a
  // size has to clamp it first.
  nb_cells = n;
}

namespace {

// The rows of list that belong to zone `number`, in order, handed to take
// with their (i, j, k) address.
template <class Take>
void for_zone_rows(const CellList& list, std::int32_t number, Take&& take) {
  if (list.columns != 3 && list.columns != 4) return;
  for (std::int32_t r = 1; r <= list.rows; ++r) {
    if (list.columns == 4 && list(r, 4) != number) continue;
    CellAddress at;
    at.i = list(r, 1);
    at.j = list(r, 2);
    at.k = list(r, 3);
    take(at);
  }
}

}  // namespace

void INFILTRATION_ZONE::link_infiltration_zone_cells_from_list(const CellList& list,
                                                               std::int32_t which) {
  if (list.columns != 3 && list.columns != 4) return;
  const auto n = static_cast<std::size_t>(std::max(nb_cells, 0));
  std::fill(weights.begin(), weights.begin() + static_cast<std::ptrdiff_t>(n), 1.0);
  std::size_t c = 0;
  for_zone_rows(list, number, [&](const CellAddress& at) {
    // Rows beyond the allocated cells are dropped together with their areas.
    if (c >= n) return;
    cells[c++] = mesh->get_pointer_to_unknown(which, at);
    // Adds to whatever weight_sum already holds, so the zone must come here freshly initialised. A
    // cell listed twice counts its area twice.
    if (const double* area = mesh->get_pointer_to_unknown(3, at)) weight_sum += *area;
  });
  if (!per_area || n == 0) return;
  if (weight_sum == 0.0) return refuse_zero_total();
  // Cells of area 2, 2 and 4 each get 1/8, so a value of 16 adds 2 to each source term.
  for (std::size_t k = 0; k < n; ++k) weights[k] /= weight_sum;
}

void INFILTRATION_ZONE::link_infiltration_zone_cells_from_points(
    std::span<const VERTEX> points, QUOR_REAL_2D& coverage,
    const GEOMETRY_INFILTRATION_ZONE& geometry) {
  const HEADER_QUOR_ARRAY h = mesh->get_header_mesh();
  const auto n = std::min(points.size(), static_cast<std::size_t>(std::max(nb_cells, 0)));
  const auto m = static_cast<double>(points.size());
  // The total counts each cell's area once, as its weights do: a cell met
  // twice would otherwise dilute every weight of the zone.
  weight_sum = 0.0;
  if (n == 0) return;
  for (std::size_t k = 0; k < n; ++k) {
    CellAddress at;
    at.x = points[k].x;
    at.y = points[k].y;
    cells[k] = mesh->get_pointer_to_unknown(geometry.which, at);
    std::int32_t i = 0, j = 0;
    // Also sets i and j, which the scaling on the next line needs.
    const double a = take_covered_area(coverage, h, points[k], i, j);
    weights[k] = geometry.scale_at(i, j, a);
    // The total takes the area before scaling, so a factor changes what the zone delivers instead
    // of cancelling out.
    weight_sum += a;
  }
  if (weight_sum == 0.0) return refuse_zero_total();
  // The factor m cancels the cell count that the normalising divides by. Covered areas 2, 1 and 1
  // become 1.5, 0.75 and 0.75; with cell area 2 and per_area set, division by 3 x 2 gives 0.25,
  // 0.125 and 0.125, which times the cell area add up to 1.
  for (std::size_t k = 0; k < n; ++k) weights[k] *= m / weight_sum;
  normalize_infiltration_zone_weights();
}

void INFILTRATION_ZONE::link_infiltration_zone_cells_from_indices(
    std::span<const std::int64_t> indices, std::int32_t row_length,
    const GEOMETRY_INFILTRATION_ZONE& geometry) {
  const std::size_t n = std::min(indices.size(), static_cast<std::size_t>(std::max(nb_cells, 0)));
  if (n == 0) return;
  for (std::size_t c = 0; c < n; ++c) {
    std::int32_t i = 0, j = 0;
    index8_to_ij(indices[c], row_length, i, j);
    CellAddress at;
    // With shifts 10 and -2, array cell (3, 5) is mesh cell (13, 3). The scaling below keeps the
    // unshifted indices.
    at.i = i + geometry.shift_i;
    at.j = j + geometry.shift_j;
    cells[c] = mesh->get_pointer_to_unknown(geometry.which, at);
    weights[c] = geometry.scale_at(i, j, 1.0);
  }
  normalize_infiltration_zone_weights();
}

void INFILTRATION_ZONE::get_cell_pointers_infiltration_zone(const CellList& list,
                                                            std::vector<double*>& pointers,
                                                            std::int32_t which) const {
  if (list.columns != 3 && list.columns != 4) return;
  pointers.clear();
  for_zone_rows(list, number, [&](const CellAddress& at) {
    // Null addresses are kept, so entry k still matches the zone's k-th row.
    pointers.push_back(mesh->get_pointer_to_unknown(which, at));
  });
}

void INFILTRATION_ZONE::normalize_infiltration_zone_weights(bool partial_cover) {
  const auto n = static_cast<std::size_t>(std::max(nb_cells, 0));
  if (n == 0) return;
  if (!normalise) {
    if (!partial_cover)
      std::fill(weights.begin(), weights.begin() + static_cast<std::ptrdiff_t>(n), 1.0);
    return;
  }
  double divisor = 1.0;
  if (partial_cover) {
    divisor = per_area ? weight_sum : 1.0;
  } else {
    const double whole = static_cast<double>(nb_cells) * mesh->cell_measure;
    // With per_area clear, four cells of area 2 and a weight_sum of 8 give divisor 1 and leave the
    // weights unchanged. A zero weight_sum is turned into a zero divisor, refused below, instead
    // of being divided by.
    divisor = per_area ? whole : (weight_sum == 0.0 ? 0.0 : whole / weight_sum);
  }
  if (divisor == 0.0) return refuse_zero_total();
  for (std::size_t k = 0; k < n; ++k) weights[k] /= divisor;
}

void INFILTRATION_ZONE::refuse_zero_total() {
  // Done before the mesh is tested, so the weights are cleared even when there is no log to write
  // to.
  std::fill(weights.begin(), weights.end(), 0.0);
  if (mesh == nullptr) return;
  const std::string_view name = trim_blanks(file_name);
  mesh->logs[0].write_stop_log_file("Infiltration zone " + integer_to_text(number) +
                                    (name.empty() ? "" : " (" + std::string(name) + ")") +
                                    " covers no area: its weights are 0");
}

void INFILTRATION_ZONE::update_infiltration_zone_value() {
  // A linked zone reads its outside variable directly when applied, so there is nothing to look
  // up.
  if (kind != kLinear && kind != kShifted) return;
  const double t = mesh->current_time;
  const auto take = [this](double* into) {
    // A series without rows, or a lookup refused, gives nothing to take.
    if (values.rows() >= 1 && results.size() >= 2 && status != kTabularRefused) *into = result(2);
  };
  for (const auto& [at, into] : {std::pair{t, value_t}, std::pair{t + mesh->dt, value_t_dt}}) {
    if (values.rows() < 1) break;
    if (kind == kLinear) {
      interpolate_tabular_values(at);
    } else {
      interpolate_tabular_values_shifted(at, shift);
    }
    // Both lookups answer through the same results, so the first value must be copied out before
    // the second lookup runs.
    take(into);
  }
}

void INFILTRATION_ZONE::reset_infiltration_zone_cells() noexcept {
  const std::int32_t n = std::min<std::int32_t>(nb_cells, static_cast<std::int32_t>(cells.size()));
  for (std::int32_t c = 0; c < n; ++c) {
    // Overwrites the variable, so anything added to it earlier is lost; other contributions have
    // to come after this.
    if (double* target = cells[static_cast<std::size_t>(c)]) *target = 0.0;
  }
}

void INFILTRATION_ZONE::apply_infiltration_zone_value() noexcept {
  if (value == nullptr) return;
  // Read once, so all cells get the same value even if a linked variable is itself one of the
  // targets.
  const double x = *value;
  const std::int32_t n = std::min<std::int32_t>(
      nb_cells, static_cast<std::int32_t>(std::min(cells.size(), weights.size())));
  double* const* target = cells.data();
  const double* w = weights.data();
  for (std::int32_t c = 0; c < n; ++c) {
    if (target[c] != nullptr) *target[c] += w[c] * x;
  }
}

void INFILTRATION_ZONE::link_value(double& variable) noexcept {
  kind = kLinked;
  // The value being applied must not outlive the holders let go here.
  if (value != nullptr && (value == held_t_.get() || value == held_t_dt_.get())) value = &variable;
  held_t_.reset();
  held_t_dt_.reset();
  // Both times share one address, so modes 1 and 2 apply the same value. The variable is not owned
  // and must outlive the link.
  value_t = &variable;
  value_t_dt = &variable;
}

// ---- The set ------------------------------------------------------------------------

void INFILTRATION_ZONES::allocate_infiltration_zones(std::int32_t n) {
  const std::int32_t wanted = std::max(n, 0);
  if (static_cast<std::int32_t>(zones.size()) != wanted || nb_zones != n) {
    zones.clear();
    zones.resize(static_cast<std::size_t>(wanted));
  }
  for (std::int32_t i = 1; i <= wanted; ++i) {
    INFILTRATION_ZONE& zone = zones[static_cast<std::size_t>(i - 1)];
    // Zones kept from before still hold their old cells, but nb_cells is now 0, so none is written
    // until the zone is allocated and linked again.
    zone.init_infiltration_zone();
    zone.number = i;
    zone.mesh = mesh;
  }
  nb_zones = wanted;
}

void INFILTRATION_ZONES::update_infiltration_values() {
  const auto n =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(nb_zones, 0)), zones.size());
  for (std::size_t k = 0; k < n; ++k) zones[k].update_infiltration_zone_value();
}

void INFILTRATION_ZONES::apply_infiltration_to_cells(std::int8_t mode) noexcept {
  const auto n =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(nb_zones, 0)), zones.size());
  // Every zone clears before any adds: a cell shared by zones gets their sum.
  for (std::size_t k = 0; k < n; ++k) zones[k].reset_infiltration_zone_cells();
  if (mode != 1 && mode != 2) return;
  for (std::size_t k = 0; k < n; ++k) {
    INFILTRATION_ZONE& zone = zones[k];
    // Chosen afresh on each call; the values are those of the last update, which therefore has to
    // run first in a step.
    zone.value = mode == 1 ? zone.value_t : zone.value_t_dt;
    zone.apply_infiltration_zone_value();
  }
}

INFILTRATION_ZONE* INFILTRATION_ZONES::find_infiltration_zone(std::string_view name) noexcept {
  const std::string_view wanted = trim_blanks(name);
  for (INFILTRATION_ZONE& zone : zones) {
    // A blank name matches the first zone whose own file name is blank.
    if (trim_blanks(zone.file_name) == wanted) return &zone;
  }
  return nullptr;
}

void INFILTRATION_ZONES::link_infiltration_zone_value(std::string_view name, double& variable) {
  if (INFILTRATION_ZONE* zone = find_infiltration_zone(name)) zone->link_value(variable);
}

void INFILTRATION_ZONES::set_infiltration_zone_series(std::string_view name,
                                                      const TABULAR_VALUES& table) {
  INFILTRATION_ZONE* zone = find_infiltration_zone(name);
  if (zone == nullptr) return;
  // Sizes the zone's table to match before the copy, which writes without a range check. The kind
  // is not changed, so a linked zone goes on using its variable.
  zone->allocate_tabular_values(table.values.rows(), table.values.columns());
  std::copy(table.values.data().begin(), table.values.data().end(), zone->values.data().begin());
  zone->select_column_tabular_values(1, false);
}

}  // namespace vorozo
