// The network's steady state: pseudo-time relaxation of its own explicit
// step on a window of cells that grows upstream from the outlet, with the
// Krylov accelerator, then the run's settings put back; and the interval
// advance of the inflow series that an outside driver calls between two
// exchange times.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "core/binary_file.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/path.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "network1d/border_1d_pure_water.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "network1d/nka.hpp"
#include "network1d/node_1d_pure_water.hpp"
#include "parameters/param_set.hpp"

namespace vorozo {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kIterationCap = 1000;
constexpr std::int32_t kFinalPassCap = 1000000000;
constexpr std::int32_t kStoredVectors = 10;
constexpr double kSkipPrecision = 9999.0;
constexpr double kSmallestArea = 1e-4;
constexpr double kDivergedArea = 1e20;
constexpr std::int32_t kCappedWindows = 10;
constexpr std::int32_t kStallWindows = 30;
constexpr double kStallSlope = -0.2;
constexpr double kLargest = std::numeric_limits<double>::max();
constexpr const char* kCapMessage =
    "[iterate_till_converged] ATTENTION : sortie de boucle de convergence locale car nb iterate "
    "max atteint";

// Scheme selectors of the relaxation, and those the pure-water model
// imposes, which the run leaves behind.
struct Selector {
  std::int32_t position;
  std::int8_t during;
  std::int8_t after;
};
constexpr std::array<Selector, 7> kSelectors{{{kNodeUpdateSelector, 6, 1},
                                              {kContinuitySelector, 6, 2},
                                              {kMomentumSelector, -1, 3},  // 255
                                              {kBorderUpdateSelector, 3, 4},
                                              {kContinuityFluxSelector, 3, 5},
                                              {kMomentumFluxSelector, -1, 6},  // 255
                                              {kFrictionSelector, 3, 1}}};

// Unknowns of a cell.
constexpr std::size_t kBed = 0;
constexpr std::size_t kArea = 1;
constexpr std::size_t kDischarge = 2;
// Flux 3 of a border: its wetted area.
constexpr std::size_t kFluxArea = 2;

double& start_area(NODE_1D_FV& cell) {
  return cell.unknowns()[kArea].previous_value;
}
double& current_area(NODE_1D_FV& cell) {
  return cell.unknowns()[kArea].estimation;
}

double depth_of(const NODE_1D_FV& cell) {
  const std::span<double*> s = cell.section_values();
  if (s.size() < 2 || s[1] == nullptr) {
    throw ArgumentError("steady state: " + cell.describe_cell() + " has no depth");
  }
  return *s[1];
}

// The driver's settings, read once.
struct DriverSettings {
  double downstream_value = 1.0;
  std::int8_t which_bc = 1;
  std::vector<double> zone_discharges;
  std::vector<std::int32_t> zone_numbers;
  double roughness = 0.0;
  double precision_final = 1e-8;
  double precision_partial = 0.01;
  std::int32_t evol_domain = 1;
  std::int32_t accelerator = 1;
  double froude_limit = 1000.0;
  std::int32_t minimum_window = 0;
  double accel_safe_coeff = 0.5;
  double courant = 0.2;
  std::int32_t rk = 1;
  std::int32_t have_to_write = 0;
};

DriverSettings read_settings(DYNAMIC_LIST_OF_GROUP& p) {
  DriverSettings s;
  p.get_double_param_or_default("value", "downstream_bc", s.downstream_value, 1.0);
  p.get_integer1_param_or_default("which_bc", "downstream_bc", s.which_bc, std::int8_t{1});
  std::int32_t groups = 1;
  p.get_integer_param_or_default("nb", "infil_zones", groups, 1);
  const auto g = static_cast<std::size_t>(std::max(groups, 0));
  s.zone_discharges.assign(g, 0.0);
  s.zone_numbers.assign(g, 0);
  for (std::size_t i = 1; i <= g; ++i) {
    const std::string group = "infil_" + std::to_string(i);
    p.get_integer_param_or_default("which", group, s.zone_numbers[i - 1],
                                   static_cast<std::int32_t>(i));
    p.get_double_param_or_default("Q", group, s.zone_discharges[i - 1], 1.0);
  }
  p.get_double_param_or_default("value", "roughness", s.roughness, 0.0);
  p.get_double_param_or_default("prec final", "precision", s.precision_final, 1e-8);
  p.get_double_param_or_default("prec partial", "precision", s.precision_partial, 0.01);
  p.get_integer_param_or_default("evol_domain", "optim_methods", s.evol_domain, 1);
  p.get_integer_param_or_default("accelerator", "optim_methods", s.accelerator, 1);
  p.get_double_param_or_default("Fr_limit", "optim_methods", s.froude_limit, 1000.0);
  p.get_integer_param_or_default("nb_min_nodes_in_list", "optim_methods", s.minimum_window, 0);
  p.get_double_param_or_default("accel_safe_coeff", "optim_methods", s.accel_safe_coeff, 0.5);
  p.get_double_param_or_default("CFL", "temporal scheme", s.courant, 0.2);
  p.get_integer_param_or_default("RK", "temporal scheme", s.rk, 1);
  p.get_integer_param_or_default("have_to_write", "results", s.have_to_write, 0);
  return s;
}

// Both rows of a two-row series moved on by an interval: row 1 := row 2,
// time of row 2 += dt, value of row 2 := value. A series of one row gets a
// copy of it as its second row first.
void shift_series(TABULAR_VALUES& table, double dt, double value, const std::string& what) {
  const std::int32_t columns = table.values.columns();
  if (columns < 2) {
    throw ArgumentError("update_infiltration_for_interval_1d_fv_pw: " + what + " has " +
                        std::to_string(columns) + " columns; a series needs time and value");
  }
  if (table.values.rows() < 2) {
    const std::int32_t had = table.values.rows();
    table.values.resize(2, columns);
    if (had == 1) {
      for (std::int32_t j = 1; j <= columns; ++j) table.values(2, j) = table.values(1, j);
    }
  }
  table.nb_rows = table.values.rows();
  for (std::int32_t j = 1; j <= columns; ++j) table.values(1, j) = table.values(2, j);
  table.values(2, 1) += dt;
  table.values(2, 2) = value;
  table.check_constant_step_tabular();
}

// The smallest and largest abscissa over all rows.
void range_over_rows(TABULAR_VALUES& table) {
  table.abscissa_min = kLargest;
  table.abscissa_max = -kLargest;
  const std::int32_t column = table.abscissa_column;
  if (column < 1 || column > table.values.columns()) return;
  for (std::int32_t i = 1; i <= table.values.rows(); ++i) {
    table.abscissa_min = std::min(table.abscissa_min, table.values(i, column));
    table.abscissa_max = std::max(table.abscissa_max, table.values(i, column));
  }
}

// Outlet kinds whose first boundary value is what the border imposes.
bool reads_first_value(std::uint8_t kind) {
  switch (kind) {
    case kConditionDepth:
    case kConditionDepthAlt:
    case kConditionRating:
    case kConditionLevel:
    case kConditionLevelAlt:
    case kConditionMobileDam:
    case kConditionFroude:
    case kConditionControlled:
      return true;
    default:
      return false;
  }
}

// The files of a run that documents its windows.
class DriverOutputs {
 public:
  DriverOutputs(const std::string& directory)
      : vecz_(concat_path(directory, "network1.vecz")),
        evol_(concat_path(directory, "network1.evol"), BinaryFile::Mode::create) {
    zones_.is_3d = true;
  }
  void window(NETWORK_1D_FV_PW& net, std::int32_t window_index, std::int32_t steps,
              std::span<const double> r1, std::span<const double> r2, std::span<const double> r3) {
    auto zone = std::make_shared<ZONE>();
    zone->name = "step_" + std::to_string(net.window_end);
    VECTOR& polyline = zone->add_new_vector_zone("loc_nb_iterate = " + std::to_string(steps));
    const std::span<NODE_1D_FV* const> cells = net.computed_nodes.in_use();
    for (const NODE_1D_FV* cell : cells) {
      polyline.add_vertex_xyz_vector(cell->position.x, cell->position.y, cell->position.z);
    }
    zones_.zones.add_to_list_of_zone(std::move(zone));
    zones_.write_zones(vecz_);
    for (std::size_t p = 0; p < cells.size(); ++p) {
      const std::array<double, 4> record{static_cast<double>(window_index), r1[p], r2[p], r3[p]};
      evol_.write_array(std::span<const double>(record));
    }
  }
  void close() {
    evol_.close();
    zones_.deallocate_zones();
  }

 private:
  std::string vecz_;
  BinaryFile evol_;
  ZONES zones_;
};

}  // namespace

// ---- Window lists ---------------------------------------------------------------------

void NETWORK_1D_FV_PW::lay_window_lists_1d_fv_pw() {
  constexpr const char* kOperation = "update_computed_lists_1d_fv";
  BORDER_FV_1D* reference = downstream_bc_border;
  if (reference == nullptr || reference->upstream_node == nullptr) {
    throw ArgumentError(std::string(kOperation) +
                        ": a window needs the outlet border and its cell");
  }
  NODE_1D_FV* first_listed = computed_nodes.count > 0 ? computed_nodes.in_use()[0] : nullptr;
  if (iteration == 0) {
    for (NODE_1D_FV* cell : computed_nodes.in_use()) cell->counted = false;
  }
  computed_nodes.count = 0;
  computed_borders.count = 0;
  NODE_1D_FV* cell =
      window_start <= 1 || first_listed == nullptr ? reference->downstream_node : first_listed;
  if (cell == nullptr) cell = reference->upstream_node;
  const bool upstream_walk =
      cell->upstream_border != nullptr && cell->upstream_border->bc_type == 0;
  // The border the walk crosses next, away from the outlet, and back.
  const auto ahead = [upstream_walk](NODE_1D_FV* c) {
    return upstream_walk ? c->upstream_border : c->downstream_border;
  };
  const auto behind = [upstream_walk](NODE_1D_FV* c) {
    return upstream_walk ? c->downstream_border : c->upstream_border;
  };
  const auto across = [upstream_walk](BORDER_FV_1D* b) {
    return upstream_walk ? b->upstream_node : b->downstream_node;
  };
  const auto back_across = [upstream_walk](BORDER_FV_1D* b) {
    return upstream_walk ? b->downstream_node : b->upstream_node;
  };
  // A window-end border met on the way gives its place back to the border
  // it stands for.
  const auto restored = [this](BORDER_FV_1D* b) {
    if (b != nullptr && b->kind == kBorderActiveSide && b->linked_border_3 != nullptr) {
      b->copy_state_to_linked_border_fv();
      replaced_borders.DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT::add_border_to_list_1d_fv(b);
      return b->linked_border_3;
    }
    return b;
  };
  const auto missing = [&](const char* what) {
    throw ArgumentError(std::string(kOperation) + ": the window " + std::to_string(window_start) +
                        " to " + std::to_string(window_end) + " meets " + what);
  };
  BORDER_FV_1D* first_border = behind(cell);
  if (window_start > 1 && first_listed != nullptr) {
    for (std::int32_t k = 0; k < window_shift; ++k) {
      BORDER_FV_1D* b = restored(ahead(cell));
      if (b == nullptr || across(b) == nullptr) missing("a cell without its border");
      first_border = b;
      cell = across(b);
    }
    for (std::int32_t k = 0; k > window_shift; --k) {
      BORDER_FV_1D* b = behind(cell);
      if (b == nullptr || back_across(b) == nullptr) missing("a cell without its border");
      cell = back_across(b);
    }
    if (window_shift < 0) first_border = behind(cell);
  }
  if (first_border == nullptr) missing("a cell without its border");
  computed_borders.add_border_to_counted_list_1d_fv(first_border);
  BORDER_FV_1D* last_border = first_border;
  for (std::int32_t k = window_start; k <= window_end; ++k) {
    if (cell == nullptr) missing("the end of the reach");
    computed_nodes.add_node_to_counted_list_1d_fv(cell);
    BORDER_FV_1D* b = restored(ahead(cell));
    if (b == nullptr) missing("a cell without its border");
    computed_borders.add_border_to_counted_list_1d_fv(b);
    last_border = b;
    NODE_1D_FV* next = across(b);
    cell = next == cell ? nullptr : next;  // an outer border closes the reach
  }
  if (last_border->kind != kBorderWithCondition) {
    last_border->convert_mobile_structure_border_fv(kBorderActiveSide);
  }
  number_of_cfl_nodes = computed_nodes.count;
  number_of_rhs_nodes = computed_nodes.count;
  computed_nodes_wetted = 0;
  computed_nodes_infiltration = 0;
  computed_borders_inner = computed_borders.count;
  computed_borders_wetted = 0;
  computed_borders_front = 0;
  computed_borders_end = 0;
  release_replaced_borders_1d_fv_pw();
}

// ---- Last cell of the window ------------------------------------------------------------

void NETWORK_1D_FV_PW::update_downstream_condition_1d_fv_pw() {
  constexpr const char* kOperation = "update_downstream_condition_1d_fv_pw";
  if (computed_nodes.count < 1) return;
  NODE_1D_FV& n = *computed_nodes.in_use()[static_cast<std::size_t>(computed_nodes.count - 1)];
  BORDER_FV_1D* reference = downstream_bc_border;
  if (reference == nullptr || reference->upstream_node == nullptr) {
    throw ArgumentError(std::string(kOperation) + ": no outlet border");
  }
  const NODE_1D_FV& outlet_cell = *reference->upstream_node;
  const bool outlet_side_down =
      outlet_cell.upstream_border != nullptr && outlet_cell.upstream_border->bc_type == 0;
  BORDER_FV_1D* b = outlet_side_down ? n.downstream_border : n.upstream_border;
  if (b == nullptr) throw ArgumentError(std::string(kOperation) + ": " + n.describe_cell());
  NODE_1D_FV* m = outlet_side_down ? b->downstream_node : b->upstream_node;
  if (m == nullptr) m = &n;
  if (m == &n) {
    b->dispatch_border_fv(3, border_update_flag);
    b->dispatch_fluxes_border_fv(3);
    start_area(n) = current_area(n) = b->fluxes()[kFluxArea];
  } else {
    start_area(n) = current_area(n) = current_area(*m);
  }
  const std::int8_t friction = scheme_code(kFrictionSelector);
  const std::int8_t node_update = scheme_code(kNodeUpdateSelector);
  const std::int8_t border_update = scheme_code(kBorderUpdateSelector);
  n.compute_section_node_1d_fv(kLevelCurrent);
  n.dispatch_friction_node_1d_pw(friction);
  if (n.source()[1] != 0.0) {
    dt = 1.0;
    const auto residual = [&] {
      for (BORDER_FV_1D* side : {n.upstream_border, n.downstream_border}) {
        if (side == nullptr) continue;
        side->dispatch_border_fv(border_update, border_update_flag);
        side->dispatch_fluxes_border_fv(border_update);
      }
      n.dispatch_friction_node_1d_pw(friction);
      n.dispatch_rhs_node_1d_pw(node_update);
      n.dispatch_update_node_1d_pw(node_update);
      return current_area(n) - start_area(n);
    };
    for (int pass = 0; pass < 20; ++pass) {
      const double old_area = start_area(n);
      const double r0 = residual();
      const double h = 0.001 * old_area + 1e-16;
      current_area(n) = old_area + h;
      n.compute_section_node_1d_fv(kLevelCurrent);
      const double r1 = residual();
      const double d = (r1 - r0) / h;
      if (d == 0.0 || !std::isfinite(d)) {
        // No slope to follow: the area stays where it was.
        current_area(n) = old_area;
        n.compute_section_node_1d_fv(kLevelCurrent);
        break;
      }
      const double s = r0 / d;
      const double area = std::max(old_area / 10.0, old_area - s);
      start_area(n) = current_area(n) = area;
      n.compute_section_node_1d_fv(kLevelCurrent);
      if (std::abs(s) <= 1e-6) break;
    }
  } else {
    const double z_n = n.unknowns()[kBed].previous_value;
    const double z_m = m->unknowns()[kBed].previous_value;
    const double d_m = depth_of(*m);
    const double d = z_n >= z_m ? d_m : d_m + z_m - z_n;
    n.compute_section_for_value_node_1d_fv(2, d, kLevelCurrent);
    n.compute_section_for_value_node_1d_fv(2, d, kLevelStart);
    n.compute_section_node_1d_fv(kLevelCurrent);
  }
}

// ---- The driver -------------------------------------------------------------------------

void NETWORK_1D_FV_PW::iterate_till_converged(DYNAMIC_LIST_OF_GROUP& parameters,
                                              std::int32_t* status_out) {
  constexpr const char* kOperation = "iterate_till_converged";
  if (number_of_reaches > 1) {
    // The window is laid along one chain from the outlet: past the first
    // reach it would never reach the others.
    throw ArgumentError(
        std::string(kOperation) +
        ": the steady-state driver takes a network of one reach, this "
        "one has " +
        std::to_string(number_of_reaches) +
        "; a branched network reaches its steady state through the time loop with stop "
        "criterion 1 (stop_criterion 1 and a stop_tolerance)");
  }
  BORDER_FV_1D* reference = downstream_bc_border;
  if (reference == nullptr || reference->upstream_node == nullptr) {
    throw ArgumentError(std::string(kOperation) + ": the network has no outlet border");
  }
  if (reference->bc_values().empty()) {
    throw ArgumentError(std::string(kOperation) + ": the outlet " + reference->describe_border() +
                        " holds no boundary value");
  }
  const DriverSettings s = read_settings(parameters);
  const std::int32_t zone_count = infiltration_zones.nb_zones;
  for (std::size_t g = 0; g < s.zone_numbers.size(); ++g) {
    const std::int32_t z = s.zone_numbers[g];
    if (z < 1 || z > zone_count || z > static_cast<std::int32_t>(infiltration_zones.zones.size())) {
      throw ArgumentError(std::string(kOperation) + ": group infil_" + std::to_string(g + 1) +
                          " drives zone " + std::to_string(z) + "; the network holds " +
                          std::to_string(zone_count) + " infiltration zones");
    }
  }
  const std::int32_t nb = number_of_nodes;
  for (std::int32_t i = 1; i <= nb; ++i) {
    const NODE_1D_FV* cell = nodes.at(static_cast<std::size_t>(i - 1));
    if (cell == nullptr || cell->unknowns().size() < 3 ||
        (s.roughness != 0.0 && cell->auxiliary_values().empty())) {
      throw ArgumentError(std::string(kOperation) + ": cell " + std::to_string(i) +
                          " is not ready for the steady state");
    }
  }

  if (s.roughness != 0.0) {
    for (std::int32_t i = 1; i <= nb; ++i) {
      nodes[static_cast<std::size_t>(i - 1)]->auxiliary_values()[0] = 1.0 / s.roughness;
    }
  }
  double precision_partial = s.precision_partial;
  const double precision_final = s.precision_final;
  const double precision_read = s.precision_partial;
  const bool adaptive = s.minimum_window <= 0;
  // The window starts at the outlet in both cases: a start left behind by
  // an earlier run that ended early would lay an empty first window.
  window_start = 1;
  window_end = s.evol_domain == 1 ? 1 : nb;
  window_shift = 0;
  for (const Selector& sel : kSelectors) scheme_code(sel.position) = sel.during;
  const double saved_froude = max_froude;
  max_froude = 1000000.0;
  const std::int32_t saved_stages = rk_stages;
  const std::vector<double> saved_weights(
      rk_coefficients.begin(),
      rk_coefficients.begin() +
          std::clamp<std::ptrdiff_t>(saved_stages, 0,
                                     static_cast<std::ptrdiff_t>(rk_coefficients.size())));
  if (s.rk == 3) {
    rk_stages = 3;
    rk_coefficients = {-0.432, 0.82, 1.0 - (-0.432) - 0.82};
  } else if (s.rk == 2) {
    rk_stages = 2;
    rk_coefficients = {0.3, 1.0 - 0.3};
  } else if (s.rk == 1) {
    rk_stages = 1;
    rk_coefficients = {1.0};
  } else {
    // Weights for other stage counts are not defined: the scheme stays.
    logs[0].write_to_file("iterate_till_converged: RK " + std::to_string(s.rk) +
                              " is not 1, 2 or 3; the Runge-Kutta stages stay " +
                              std::to_string(rk_stages),
                          std::nullopt, std::nullopt, 1, verbose);
  }
  const double saved_courant = courant_number;
  courant_number = s.courant;
  // Pseudo-time runs on the Courant step whatever the run forces.
  const double saved_forced_step = forced_time_step;
  forced_time_step = 0.0;

  for (INFILTRATION_ZONE& zone : infiltration_zones.zones) {
    if (zone.results.size() < 2) zone.results.resize(2);
    std::fill(zone.results.begin(), zone.results.end(), 0.0);
    zone.enabled = false;
  }
  for (std::size_t g = 0; g < s.zone_numbers.size(); ++g) {
    INFILTRATION_ZONE& zone =
        infiltration_zones.zones[static_cast<std::size_t>(s.zone_numbers[g] - 1)];
    std::fill(zone.results.begin(), zone.results.end(), s.zone_discharges[g]);
  }
  for (std::int32_t i = 1; i <= nb; ++i) {
    UNKNOWNS_NODE& q = nodes[static_cast<std::size_t>(i - 1)]->unknowns()[kDischarge];
    q.next_value = q.previous_value = q.estimation = 0.0;
  }
  if (zone_count > 0) {
    infiltration_zones.update_infiltration_values();
    infiltration_zones.apply_infiltration_to_cells(1);
  }
  for (auto& zone : variable_infiltration_zones) zone->apply_variable_infiltration_zone_1d();
  initialise_discharges_1d_fv(true, 1);

  TABULAR_VALUES* outlet_series = nullptr;
  if (const FV_BORDER_EXTRAS* e = reference->find_extras(); e != nullptr && e->bc_series) {
    outlet_series = e->bc_series.get();
  }
  double saved_bc_value = reference->bc_values()[0];
  if (s.which_bc == kConditionFroude) {
    NODE_1D_FV& cell = *reference->upstream_node;
    reference->bc_type = kConditionFroude;
    double area = 2.0;
    if (cell.section_type == kSectionCircular) {
      const double diameter = *cell.section_values()[3];
      area = std::numbers::pi * diameter * diameter / 4.0 * 0.5;
    }
    current_area(cell) = area;
    reference->put_geometry_border_fv_1d(area);
    reference->bc_values()[0] = s.downstream_value;
    reference->dispatch_border_fv(4, border_update_flag);
    reference->bc_type = kConditionDepth;
    saved_bc_value = reference->extra_unknowns()[1].center_value;
    reference->bc_values()[0] = saved_bc_value;
  } else if (outlet_series != nullptr) {
    outlet_series->enabled = false;
    if (outlet_series->results.size() < 2) outlet_series->results.resize(2);
    outlet_series->results[0] = 0.0;
    outlet_series->results[1] = s.downstream_value;
  } else {
    reference->bc_values()[0] = s.downstream_value;
  }
  const double saved_write_time = last_write_time;
  const double saved_end_time = end_time;
  iteration = 0;
  last_write_time = 0.0;
  end_time = 1000000.0;
  if (current_time == 0.0) init_first_state();
  double epsilon = s.evol_domain == 1 ? precision_partial : precision_final;

  const auto rows = static_cast<std::size_t>(std::max(nb, 0));
  std::vector<double> w1(rows), w2(rows), w3(rows), r1(rows), r2(rows), r3(rows), v1(rows),
      v2(rows);
  NKA accelerator;
  const Clock::time_point started = Clock::now();
  const auto elapsed = [&] {
    return std::chrono::duration<double>(Clock::now() - started).count();
  };
  std::unique_ptr<DriverOutputs> outputs;
  const bool writing = s.have_to_write == 1;

  std::int32_t status = kSteadyConverged;
  // Whatever the exit, the model leaves with its own settings.
  const auto restore = [&] {
    steady_state_seconds = elapsed();
    if (adaptive) {
      window_start = 1;
      window_end = nb;
      update_computed_lists_1d_fv();
    }
    max_froude = saved_froude;
    window_end = -1;
    for (const Selector& sel : kSelectors) scheme_code(sel.position) = sel.after;
    rk_stages = saved_stages;
    if (rk_coefficients.size() < saved_weights.size()) rk_coefficients.resize(saved_weights.size());
    std::copy(saved_weights.begin(), saved_weights.end(), rk_coefficients.begin());
    if (static_cast<std::int32_t>(rk_coefficients.size()) > saved_stages && saved_stages >= 0) {
      rk_coefficients.resize(static_cast<std::size_t>(saved_stages));
    }
    courant_number = saved_courant;
    forced_time_step = saved_forced_step;
    if (outlet_series != nullptr && s.which_bc != kConditionFroude) {
      outlet_series->enabled = true;
    } else {
      reference->bc_values()[0] = saved_bc_value;
    }
    last_write_time = saved_write_time;
    end_time = saved_end_time;
    // A run that ended before its window reached the far end leaves a
    // window-end border in place; the border it stands for comes back.
    for (BORDER_FV_1D* border : computed_borders.in_use()) {
      if (border->kind == kBorderActiveSide && border->linked_border_3 != nullptr) {
        border->copy_state_to_linked_border_fv();
        replaced_borders.DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT::add_border_to_list_1d_fv(
            border);
      }
    }
    release_replaced_borders_1d_fv_pw();
    computed_nodes.count = 0;
    computed_borders.count = 0;
    front_borders.init_list_of_borders_1d_fv();
    candidate_borders.init_list_of_borders_1d_fv();
    for (NODE_1D_FV* cell : nodes) {
      if (cell != nullptr) {
        cell->counted = false;
        cell->list_index = 0;
      }
    }
    for (BORDER_FV_1D* border : borders) {
      if (border != nullptr) border->computed_position = 0;
    }
    init_first_state();
    find_computed_nodes_and_borders_1d_fv();
    for (INFILTRATION_ZONE& zone : infiltration_zones.zones) zone.enabled = true;
    if (outputs) outputs->close();
    accelerator.delete_nka();
  };

  try {
    if (writing) {
      create_result_files_1d_fv();
      outputs = std::make_unique<DriverOutputs>(output_directory);
    }
    std::int32_t n_cap = kIterationCap;
    bool final_pass = false;
    bool back_step = false;
    bool accel_active = s.accelerator == 1;
    bool accel_next = accel_active;
    std::int32_t depth = adaptive ? 2 : s.minimum_window;
    std::int32_t depth_ref = 0;
    std::int32_t stall = 0;
    std::int32_t capped = 0;
    double froude_last = 0.0;
    const bool variable_zones = !variable_infiltration_zones.empty();

    while (true) {
      if (window_end > nb && !final_pass) break;
      update_computed_lists_1d_fv();
      const std::int32_t n = computed_nodes.count;
      if (n > nb) throw Error(std::string(kOperation) + ": the window lists more cells than exist");
      const std::span<NODE_1D_FV* const> cells = computed_nodes.in_use();
      const auto np = static_cast<std::size_t>(n);
      if (window_end <= nb && !back_step) {
        update_downstream_condition_1d_fv_pw();
        if (window_end > 1 && n >= 2) {
          const double a_n = start_area(*cells[np - 1]);
          const double a_p = start_area(*cells[np - 2]);
          if (std::abs(a_n - a_p) > s.accel_safe_coeff * a_p) {
            accel_next = accel_active;
            accel_active = false;
          }
        }
      }
      for (std::size_t p = 0; p < np; ++p) w1[p] = w3[p] = start_area(*cells[p]);
      if (accel_active) accelerator.init_nka(n, kStoredVectors);
      std::int32_t iter = 0;
      double f = 9999.0;
      bool small_area = false;
      if (epsilon < kSkipPrecision) {
        while (iter < n_cap) {
          compute_dt();
          NETWORK_1D_FV_PW::iterate_onlyone_step_1d_fv();
          check_finite_unknowns_1d_fv();
          double fr_max = -1.0;
          double fr_min = 1e10;
          for (NODE_1D_FV* cell : cells) {
            double velocity = 0.0;
            double h = 0.0;
            cell->velocity_node_1d_pw(kLevelCurrent, velocity, h);
            const double fr = velocity / std::sqrt(kGravity1d * h);
            fr_max = std::max(fr_max, fr);
            fr_min = std::min(fr_min, fr);
            froude_last = fr;
          }
          if (fr_max > s.froude_limit && accel_active) {
            accel_next = true;
            accel_active = false;
          }
          if ((fr_max - 1.0) * (fr_min - 1.0) < 0.0 && accel_active) {
            accel_next = true;
            accel_active = false;
          }
          if (froude_last >= 1.0 && window_end < nb) {
            iter = 0;
            w1[0] = 1000000.0 * w3[0];
            break;
          }
          if (accel_active) {
            for (std::size_t p = 0; p < np; ++p) w2[p] = start_area(*cells[p]) - w3[p];
            accelerator.accelerated_correction_nka(std::span<double>(w2.data(), np));
            bool diverged = false;
            for (std::size_t p = 0; p < np; ++p) {
              double a = w3[p] + w2[p];
              if (0.5 * w3[p] > a) {
                a = 0.5 * w3[p];
                w2[p] = a - w3[p];
              }
              start_area(*cells[p]) = current_area(*cells[p]) = a;
              cells[p]->compute_section_node_1d_fv(kLevelStart);
              w3[p] = a;
              diverged = diverged || a > kDivergedArea;
            }
            if (diverged) {
              accel_next = true;
              accel_active = false;
            }
          } else {
            for (std::size_t p = 0; p < np; ++p) {
              const double a = start_area(*cells[p]);
              w2[p] = a - w3[p];
              w3[p] = a;
            }
          }
          double a_min = kLargest;
          if (np == 0) {
            f = -kLargest / dt;
          } else {
            f = 0.0;
            for (std::size_t p = 0; p < np; ++p) {
              f = std::max(f, std::abs(w2[p]));
              a_min = std::min(a_min, w3[p]);
            }
            f /= dt;
          }
          if (a_min < kSmallestArea) {
            small_area = true;
            break;
          }
          current_time += dt;
          iteration += 1;
          iter += 1;
          if (iter == 1) {
            for (std::size_t p = 0; p < np; ++p) {
              r1[p] = static_cast<double>(cells[p]->position_number);
              r2[p] = w2[p] / dt;
            }
          }
          if (variable_zones) initialise_discharges_1d_fv(true, 1);
          if (f <= epsilon) break;
        }
      }
      if (small_area) {
        status = kSteadySmallArea;
        steady_state_status = kSteadySmallArea;
        break;
      }
      for (std::size_t p = 0; p < np; ++p) r3[p] = w2[p] / dt;
      for (std::int32_t j = window_start; j <= window_end && j <= nb; ++j) {
        const auto p = static_cast<std::size_t>(j - window_start);
        if (p >= np) break;
        v1[static_cast<std::size_t>(j - 1)] = w2[p] / dt;
        if (j < window_end && p + 1 < np) v2[static_cast<std::size_t>(j - 1)] = w3[p + 1];
      }
      if (outputs) {
        write_results();
        outputs->window(*this, final_pass ? nb + 1 : window_end, iter, r1, r2, r3);
      }

      accel_active = accel_next;
      const std::int32_t old_start = window_start;
      bool stall_test = true;
      if (adaptive) {
        back_step = false;
        const std::int32_t l0 = window_start;
        if (window_end > nb) {
          // Nothing moves.
        } else if (variable_zones) {
          window_start = 1;
          window_end += 1;
          stall = 0;
          stall_test = false;
        } else {
          double a_z = 0.0;
          double a_y = 0.0;
          if (l0 > 1 && np > 0) {
            const double q1 = cells[0]->unknowns()[kDischarge].previous_value;
            const double a1 = w3[0];
            const double l1 = cells[0]->length;
            a_z = q1 * q1 / (a1 * a1) / l1 * (a1 - v2[static_cast<std::size_t>(l0 - 2)]);
            a_y = v1[static_cast<std::size_t>(l0 - 2)];
          }
          if (std::abs(a_z + a_y) > precision_final / 4.0 &&
              precision_final / 4.0 > std::abs(a_y)) {
            depth += 1;
            window_start = l0 - 1;
            back_step = true;
            if (iter == 1 && f > precision_final) {
              precision_partial = std::max(precision_partial / 10.0, precision_final);
            }
            stall += 1;
          } else {
            if (iter == n_cap) {
              console().write_line(kCapMessage);
              depth += 2;
              depth_ref = depth;
              capped += 1;
              stall = 0;
            } else {
              capped = 0;
              if (iter == 0) {
                depth += 1;
                depth_ref = depth;
                stall = 0;
              } else if (iter == 1 && window_end == nb) {
                if (np > 0 && std::abs(w2[0]) / dt > precision_final) {
                  precision_partial = std::max(precision_partial / 10.0, precision_final);
                } else {
                  depth -= 1;
                  stall += 1;
                }
              } else if (iter == 1) {
                stall = 0;
                if (f > precision_final) {
                  precision_partial = std::max(precision_partial / 10.0, precision_final);
                  depth += 1;
                } else {
                  depth -= 1;
                }
                depth_ref = depth;
              } else {
                std::int32_t m = 0;
                while (static_cast<std::size_t>(m) < np &&
                       std::abs(w2[static_cast<std::size_t>(m)]) / dt <= precision_final) {
                  ++m;
                }
                if (m == 0) {
                  depth += 2;
                  stall = 0;
                  depth_ref = depth;
                } else {
                  const std::int32_t r = std::min(m, 3);
                  depth -= r;
                  if (window_end == nb) {
                    depth += 1;
                    stall += 1;
                  } else {
                    depth += 2;
                    stall = 0;
                    depth_ref = depth;
                  }
                  if (r >= 2 && precision_read > precision_partial) precision_partial *= 10.0;
                }
              }
            }
            depth = std::max(depth, 2);
            depth = std::min(depth, window_end + 1);
            epsilon = precision_partial;
            window_start = window_end - depth + 2;
            // A window at the last cell that needed no step has nothing
            // left to converge: it passes the last cell too (it would
            // otherwise deepen forever).
            if (window_end < nb || depth == 2 || iter == 0) window_end += 1;
          }
        }
      } else {
        if (window_end >= nb) {
          window_end += 1;
        } else if (variable_zones) {
          window_start = 1;
          window_end += 1;
        } else {
          if (iter == n_cap) {
            console().write_line(kCapMessage);
            depth += 2;
            capped += 1;
          } else {
            capped = 0;
            if (froude_last < 1.0) {
              if (np > 0 && epsilon > std::abs(w3[0] - w1[0])) {
                depth -= 1;
              } else {
                depth += 2;
              }
            } else {
              depth += 1;
            }
          }
          const std::int32_t d = std::max(depth, s.minimum_window);
          window_start = std::max(window_end - d + 2, 1);
          depth = window_end - window_start + 2;
          window_end += 1;
        }
      }
      if (capped == kCappedWindows) {
        status = kSteadyCapped;
        break;
      }
      if (adaptive && stall_test && stall > kStallWindows &&
          static_cast<double>(depth - depth_ref) / stall > kStallSlope) {
        status = kSteadyStalled;
        break;
      }
      window_shift = window_start - old_start;
      if (final_pass) break;
      if (window_end == nb + 1) {
        sweep_seconds = elapsed();
        if (!adaptive) {
          window_end = nb;
          window_start = 1;
          window_shift = 0;
          epsilon = precision_final;
          final_pass = true;
          n_cap = kFinalPassCap;
        }
      }
    }
  } catch (...) {
    try {
      restore();
    } catch (...) {
      // The first failure is the one to report.
    }
    throw;
  }
  restore();
  if (status_out != nullptr) *status_out = status;
}

// ---- Steady-state run ---------------------------------------------------------------------

std::string NETWORK_1D_FV_PW::steady_status_text(std::int32_t status) {
  switch (status) {
    case kSteadyConverged:
      return "it converged";
    case kSteadyStalled:
      return "its window stalled: more than " + std::to_string(kStallWindows) +
             " updates in a row did not advance it";
    case kSteadySmallArea:
      return "a wetted area fell below 1e-4 m2";
    case kSteadyCapped:
      return std::to_string(kCappedWindows) + " windows in a row reached the cap of " +
             std::to_string(kIterationCap) + " pseudo steps";
    default:
      return "its status is not one the driver gives";
  }
}

void NETWORK_1D_FV_PW::update_from_parameters(DYNAMIC_LIST_OF_GROUP* parameter_set,
                                              std::int32_t* result) {
  std::int32_t status = 0;
  if (parameter_set != nullptr) {
    iterate_till_converged(*parameter_set, &status);
  } else {
    BORDER_FV_1D* reference = downstream_bc_border;
    if (reference == nullptr || reference->bc_values().empty()) {
      throw ArgumentError("update_from_parameters: the network has no outlet condition");
    }
    DYNAMIC_LIST_OF_GROUP own;
    own.add_group("downstream_bc");
    own.add_double_param_group(reference->bc_values()[0], "value", "");
    own.add_integer1_param_group(static_cast<std::int8_t>(reference->bc_type), "which_bc", "");
    own.add_group("infil_zones");
    own.add_integer_param_group(infiltration_zones.nb_zones, "nb", "");
    for (std::int32_t i = 1; i <= infiltration_zones.nb_zones; ++i) {
      INFILTRATION_ZONE& zone = infiltration_zones.zones.at(static_cast<std::size_t>(i - 1));
      zone.interpolate_tabular_values(0.0, true, true);
      const double q = zone.results.size() >= 2 ? zone.results[1] : 0.0;
      own.add_group("infil_" + std::to_string(i));
      own.add_integer_param_group(i, "which", "");
      own.add_double_param_group(q, "Q", "");
    }
    iterate_till_converged(own, &status);
  }
  steady_state_status = status;
  steady_state_iterations = iteration;
  if (result != nullptr) *result = status;
  current_time = 0.0;
  iteration = 0;
}

// ---- Interval advance -----------------------------------------------------------------------

void NETWORK_1D_FV_PW::update_infiltration_for_interval_1d_fv_pw(std::span<const double> values,
                                                                 double level, double interval,
                                                                 std::int32_t n) {
  constexpr const char* kOperation = "update_infiltration_for_interval_1d_fv_pw";
  if (n < 0 || n > infiltration_zones.nb_zones ||
      n > static_cast<std::int32_t>(infiltration_zones.zones.size())) {
    throw ArgumentError(std::string(kOperation) + ": " + std::to_string(n) +
                        " zones for a network of " + std::to_string(infiltration_zones.nb_zones));
  }
  if (values.size() < static_cast<std::size_t>(n)) {
    throw ArgumentError(std::string(kOperation) + ": " + std::to_string(values.size()) +
                        " values for " + std::to_string(n) + " zones");
  }
  BORDER_FV_1D* reference = downstream_bc_border;
  if (reference == nullptr || reference->bc_values().empty()) {
    throw ArgumentError(std::string(kOperation) + ": the network has no outlet condition");
  }
  for (std::int32_t i = 1; i <= n; ++i) {
    if (infiltration_zones.zones[static_cast<std::size_t>(i - 1)].values.columns() < 2) {
      throw ArgumentError(std::string(kOperation) + ": zone " + std::to_string(i) +
                          " has no series of time and discharge");
    }
  }
  for (std::int32_t i = 1; i <= n; ++i) {
    INFILTRATION_ZONE& zone = infiltration_zones.zones[static_cast<std::size_t>(i - 1)];
    shift_series(zone, interval, values[static_cast<std::size_t>(i - 1)],
                 "zone " + std::to_string(i));
    range_over_rows(zone);
  }
  if (reference->bc_type == kConditionLevel) {
    const FV_BORDER_EXTRAS* e = reference->find_extras();
    if (e != nullptr && e->bc_series != nullptr && e->bc_series->values.columns() >= 2) {
      TABULAR_VALUES& series = *e->bc_series;
      shift_series(series, interval, level, "the outlet series");
      series.abscissa_min = series.values(1, 1);
      series.abscissa_max = series.values(2, 1);
    } else {
      reference->bc_values()[0] = level;
    }
  } else if (!reads_first_value(reference->bc_type)) {
    // Kinds that impose through this value keep it: zeroed, a Froude
    // outlet would aim at Froude 0 and a controlled one at level 0.
    reference->bc_values()[0] = 0.0;
  }
  end_time += interval;
  max_iterations = 3000000;
  run_simul();
  if (std::abs(end_time - current_time) > kEndTimeTolerance && iteration >= max_iterations) {
    throw Error(std::string(kOperation) + ": the run stopped at time " +
                std::to_string(current_time) + " after " + std::to_string(iteration) +
                " iterations, short of the interval's end at " + std::to_string(end_time));
  }
}

void NETWORK_1D_FV_PW::set_infiltration_values_1d_fv_pw(std::span<const double> values, bool apply,
                                                        std::span<const std::int32_t> zones,
                                                        std::int32_t n) {
  constexpr const char* kOperation = "set_infiltration_values_1d_fv_pw";
  if (apply) {
    if (n < 0 || values.size() < static_cast<std::size_t>(n) ||
        zones.size() < static_cast<std::size_t>(n)) {
      throw ArgumentError(std::string(kOperation) + ": " + std::to_string(values.size()) +
                          " values and " + std::to_string(zones.size()) + " zone numbers for " +
                          std::to_string(n) + " zones");
    }
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t z = zones[static_cast<std::size_t>(i)];
      if (z < 1 || z > infiltration_zones.nb_zones ||
          z > static_cast<std::int32_t>(infiltration_zones.zones.size())) {
        throw ArgumentError(std::string(kOperation) + ": zone " + std::to_string(z) +
                            " is not one of the network's " +
                            std::to_string(infiltration_zones.nb_zones));
      }
    }
    for (std::int32_t i = 0; i < n; ++i) {
      INFILTRATION_ZONE& zone =
          infiltration_zones
              .zones[static_cast<std::size_t>(zones[static_cast<std::size_t>(i)] - 1)];
      for (std::int32_t r = 1; r <= zone.values.rows(); ++r) {
        if (zone.values.columns() >= 1) zone.values(r, 1) = 0.0;
        if (zone.values.columns() >= 2) zone.values(r, 2) = values[static_cast<std::size_t>(i)];
      }
    }
  }
  iteration = 0;
  current_time = 0.0;
  end_time = 0.0;
}

}  // namespace vorozo
