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
#include "core/number_text.hpp"
#include "core/path.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "network1d/border_1d_pure_water.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "network1d/nka.hpp"
#include "network1d/node_1d_pure_water.hpp"
#include "numerics/newton_finite_difference.hpp"
#include "parameters/param_set.hpp"

namespace vorozo {

namespace {

using Clock = std::chrono::steady_clock;

// Pseudo steps of one window, and of the final pass over every cell.
constexpr std::int32_t kIterationCap = 1000;
constexpr std::int32_t kFinalPassCap = 1000000000;
constexpr std::int32_t kStoredVectors = 10;  // the accelerator's memory
// A window this loose takes no step; the measure before a window's first.
constexpr double kSkipPrecision = 9999.0;
constexpr double kNoMeasure = 9999.0;
constexpr double kSmallestArea = 1e-4;
constexpr double kDivergedArea = 1e20;
// An accelerated area keeps at least this share of the one before.
constexpr double kAreaFloor = 0.5;
// The cell below the window counts as disturbed beyond P_final over this.
constexpr double kBackStepDivisor = 4.0;
constexpr double kPrecisionFactor = 10.0;
constexpr std::int32_t kDepthStepLimit = 3;
// A window ended by a supercritical upstream cell marks its first start
// area this far from the current one.
constexpr double kSupercriticalMark = 1000000.0;
constexpr double kNoFroude = 1e10;
constexpr std::int32_t kCappedWindows = 10;
constexpr std::int32_t kStallWindows = 30;
constexpr double kStallSlope = -0.2;
// While relaxing: no Froude limiter, and an end the clock never reaches.
constexpr double kRelaxationFroude = 1000000.0;
constexpr double kRelaxationEndTime = 1000000.0;
constexpr double kLargest = std::numeric_limits<double>::max();
constexpr const char* kCapMessage =
    "[iterate_till_converged] ATTENTION : sortie de boucle de convergence locale car nb iterate "
    "max atteint";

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
  // A precision or Courant number that is not a positive number would never
  // converge or would give no pseudo step.
  const auto positive = [](double v, const char* key) {
    if (!(std::isfinite(v) && v > 0.0)) {
      throw ArgumentError(std::string("iterate_till_converged: \"") + key +
                          "\" must be a positive number, not " + shortest_text(v));
    }
  };
  positive(s.precision_final, "prec final");
  positive(s.precision_partial, "prec partial");
  positive(s.courant, "CFL");
  positive(s.froude_limit, "Fr_limit");
  if (!(std::isfinite(s.accel_safe_coeff) && s.accel_safe_coeff >= 0.0)) {
    throw ArgumentError(
        "iterate_till_converged: \"accel_safe_coeff\" must be a number of 0 or "
        "more, not " +
        shortest_text(s.accel_safe_coeff));
  }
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
  const std::int8_t friction = step_code(kFrictionSelector);
  const std::int8_t node_update = step_code(kNodeUpdateSelector);
  const std::int8_t border_update = step_code(kBorderUpdateSelector);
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
    // Each pass takes the residual where the cell stands (start and current
    // at the pass's area), then at the area moved by the difference step;
    // the new area becomes both levels.
    bool at_moved_area = false;
    const auto residual_at = [&](double area) {
      if (at_moved_area) {
        current_area(n) = area;
        n.compute_section_node_1d_fv(kLevelCurrent);
      }
      at_moved_area = !at_moved_area;
      return residual();
    };
    const auto kept_area = [&](double old_area, double next) {
      const double area = std::max(old_area / 10.0, next);
      start_area(n) = current_area(n) = area;
      n.compute_section_node_1d_fv(kLevelCurrent);
      return area;
    };
    constexpr NewtonStops kWindowEndNewton{1e-6, 20, NewtonGuard::kSlope};
    const NewtonResult r = newton_finite_difference(
        start_area(n), 0.0, kWindowEndNewton, residual_at,
        [](double area) { return 0.001 * area + 1e-16; }, kept_area);
    // Its passes spent, the area is taken as it stands: the window's steps
    // relax it. One that is not finite would be stepped on.
    if (!std::isfinite(r.x)) {
      throw Error(std::string(kOperation) + ": the wetted area of " + n.describe_cell() +
                  " is not finite (" + shortest_text(r.x) + ") after " + int_to_text(r.passes) +
                  (r.passes == 1 ? " pass" : " passes") +
                  " of its balance, the residual (new less old area) is " +
                  shortest_text(r.residual));
    }
    if (r.end == NewtonEnd::kNoSlope) {
      // No slope to follow: the area stays where it was.
      current_area(n) = r.x;
      n.compute_section_node_1d_fv(kLevelCurrent);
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

namespace {

// The work vectors of one run: per listed cell p (list order of the
// window), or per window position j (from the outlet, index j - 1).
struct WindowWork {
  explicit WindowWork(std::size_t rows)
      : start_areas(rows),
        increments(rows),
        areas(rows),
        cell_numbers(rows),
        first_rates(rows),
        last_rates(rows),
        position_rates(rows),
        upstream_areas(rows) {}
  std::vector<double> start_areas;     // area when the window started
  std::vector<double> increments;      // last increment of the area
  std::vector<double> areas;           // current area, accelerated or not
  std::vector<double> cell_numbers;    // the cell's number, as written out
  std::vector<double> first_rates;     // increment rate of the window's first pseudo step
  std::vector<double> last_rates;      // and of its last
  std::vector<double> position_rates;  // last increment rate of the cell at position j
  std::vector<double> upstream_areas;  // area of the cell above position j then

  // What the window start .. end of np listed cells leaves for the next
  // windows: its last rates, per cell and per position.
  void keep_window(std::int32_t start, std::int32_t end, std::int32_t nb, std::size_t np,
                   double dt) {
    for (std::size_t p = 0; p < np; ++p) last_rates[p] = increments[p] / dt;
    for (std::int32_t j = start; j <= end && j <= nb; ++j) {
      const auto p = static_cast<std::size_t>(j - start);
      if (p >= np) break;
      position_rates[static_cast<std::size_t>(j - 1)] = increments[p] / dt;
      if (j < end && p + 1 < np) upstream_areas[static_cast<std::size_t>(j - 1)] = areas[p + 1];
    }
  }
};

// The Krylov accelerator's use: in the current window, and from the next.
struct Acceleration {
  bool active = false;
  bool next = false;
  // Off for the rest of the window, on again with the next one.
  void suspend_for_window() {
    if (!active) return;
    next = true;
    active = false;
  }
};

// The model's settings while the relaxation runs, and what it changed put
// back on every exit: restore() on the way out; the destructor after a
// failure, dropping a failure of its own so that the first is reported.
class SteadySettingsGuard {
 public:
  SteadySettingsGuard(NETWORK_1D_FV_PW& net, const DriverSettings& s, bool adaptive)
      : net_(net),
        adaptive_(adaptive),
        nb_(net.number_of_nodes),
        froude_(net.max_froude),
        stages_(net.rk_stages),
        weights_(net.rk_coefficients.begin(),
                 net.rk_coefficients.begin() +
                     std::clamp<std::ptrdiff_t>(
                         stages_, 0, static_cast<std::ptrdiff_t>(net.rk_coefficients.size()))),
        courant_(net.courant_number),
        forced_step_(net.forced_time_step),
        write_time_(net.last_write_time),
        end_time_(net.end_time),
        outlet_(*net.downstream_bc_border),
        outlet_value_(outlet_.bc_values()[0]) {
    if (const FV_BORDER_EXTRAS* e = outlet_.find_extras(); e != nullptr && e->bc_series) {
      outlet_series_ = e->bc_series.get();
    }
    // The window starts at the outlet in both cases: a start left behind
    // by an earlier run that ended early would lay an empty first window.
    net.window_start = 1;
    net.window_end = s.evol_domain == 1 ? 1 : nb_;
    net.window_shift = 0;
    net.step_mode = StepMode::steady_relaxation;
    net.max_froude = kRelaxationFroude;
    if (s.rk == 3) {
      net.rk_stages = 3;
      net.rk_coefficients = {-0.432, 0.82, 1.0 - (-0.432) - 0.82};
    } else if (s.rk == 2) {
      net.rk_stages = 2;
      net.rk_coefficients = {0.3, 1.0 - 0.3};
    } else if (s.rk == 1) {
      net.rk_stages = 1;
      net.rk_coefficients = {1.0};
    } else {
      // Weights for other stage counts are not defined: the scheme stays.
      net.logs[0].write_to_file("iterate_till_converged: RK " + std::to_string(s.rk) +
                                    " is not 1, 2 or 3; the Runge-Kutta stages stay " +
                                    std::to_string(net.rk_stages),
                                std::nullopt, std::nullopt, 1, net.verbose);
    }
    net.courant_number = s.courant;
    // Pseudo-time runs on the Courant step whatever the run forces.
    net.forced_time_step = 0.0;
  }
  SteadySettingsGuard(const SteadySettingsGuard&) = delete;
  SteadySettingsGuard& operator=(const SteadySettingsGuard&) = delete;
  ~SteadySettingsGuard() {
    if (restored_) return;
    try {
      restore();
    } catch (...) {  // NOLINT(bugprone-empty-catch): the first failure is the one to report
    }
  }

  // The outlet's value for the run: a Froude outlet becomes the depth
  // condition of that Froude number, which it keeps afterwards.
  void impose_outlet(const DriverSettings& s) {
    froude_outlet_ = s.which_bc == kConditionFroude;
    if (froude_outlet_) {
      NODE_1D_FV& cell = *outlet_.upstream_node;
      outlet_.bc_type = kConditionFroude;
      double area = 2.0;
      if (cell.section_type == kSectionCircular) {
        const double diameter = *cell.section_values()[3];
        area = std::numbers::pi * diameter * diameter / 4.0 * 0.5;
      }
      current_area(cell) = area;
      outlet_.put_geometry_border_fv_1d(area);
      outlet_.bc_values()[0] = s.downstream_value;
      outlet_.dispatch_border_fv(4, net_.border_update_flag);
      outlet_.bc_type = kConditionDepth;
      outlet_value_ = outlet_.extra_unknowns()[1].center_value;
      outlet_.bc_values()[0] = outlet_value_;
    } else if (outlet_series_ != nullptr) {
      outlet_series_->enabled = false;
      if (outlet_series_->results.size() < 2) outlet_series_->results.resize(2);
      outlet_series_->results[0] = 0.0;
      outlet_series_->results[1] = s.downstream_value;
    } else {
      outlet_.bc_values()[0] = s.downstream_value;
    }
  }

  double elapsed() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }

  void restore() {
    restored_ = true;
    NETWORK_1D_FV_PW& n = net_;
    n.steady_state_seconds = elapsed();
    if (adaptive_) {
      n.window_start = 1;
      n.window_end = nb_;
      n.update_computed_lists_1d_fv();
    }
    n.max_froude = froude_;
    n.window_end = -1;
    n.step_mode = StepMode::time_accurate;
    n.rk_stages = stages_;
    if (n.rk_coefficients.size() < weights_.size()) n.rk_coefficients.resize(weights_.size());
    std::copy(weights_.begin(), weights_.end(), n.rk_coefficients.begin());
    if (static_cast<std::int32_t>(n.rk_coefficients.size()) > stages_ && stages_ >= 0) {
      n.rk_coefficients.resize(static_cast<std::size_t>(stages_));
    }
    n.courant_number = courant_;
    n.forced_time_step = forced_step_;
    if (outlet_series_ != nullptr && !froude_outlet_) {
      outlet_series_->enabled = true;
    } else {
      outlet_.bc_values()[0] = outlet_value_;
    }
    n.last_write_time = write_time_;
    n.end_time = end_time_;
    // A run that ended before its window reached the far end leaves a
    // window-end border in place; the border it stands for comes back.
    for (BORDER_FV_1D* border : n.computed_borders.in_use()) {
      if (border->kind == kBorderActiveSide && border->linked_border_3 != nullptr) {
        border->copy_state_to_linked_border_fv();
        n.replaced_borders.DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT::add_border_to_list_1d_fv(
            border);
      }
    }
    n.release_replaced_borders_1d_fv_pw();
    n.computed_nodes.count = 0;
    n.computed_borders.count = 0;
    n.front_borders.init_list_of_borders_1d_fv();
    n.candidate_borders.init_list_of_borders_1d_fv();
    for (NODE_1D_FV* cell : n.nodes) {
      if (cell != nullptr) {
        cell->counted = false;
        cell->list_index = 0;
      }
    }
    for (BORDER_FV_1D* border : n.borders) {
      if (border != nullptr) border->computed_position = 0;
    }
    n.init_first_state();
    n.find_computed_nodes_and_borders_1d_fv();
    for (INFILTRATION_ZONE& zone : n.infiltration_zones.zones) zone.enabled = true;
  }

 private:
  NETWORK_1D_FV_PW& net_;
  const bool adaptive_;
  const std::int32_t nb_;
  const Clock::time_point started_ = Clock::now();
  const double froude_;
  const std::int32_t stages_;
  const std::vector<double> weights_;
  const double courant_;
  const double forced_step_;
  const double write_time_;
  const double end_time_;
  BORDER_FV_1D& outlet_;
  TABULAR_VALUES* outlet_series_ = nullptr;
  bool froude_outlet_ = false;
  double outlet_value_;  // what the outlet gets back
  bool restored_ = false;
};

// How a window's pseudo steps went.
struct WindowSteps {
  std::int32_t steps = 0;
  double measure = kNoMeasure;  // largest area increment rate of the last step
  bool small_area = false;
};

// Pseudo steps on the listed cells until the largest increment rate falls
// to epsilon, the cap, a supercritical upstream cell before the last
// window, or an area below the smallest.
WindowSteps relax_window(NETWORK_1D_FV_PW& net, std::span<NODE_1D_FV* const> cells,
                         WindowWork& work, Acceleration& accel, NKA& accelerator,
                         const DriverSettings& s, double epsilon, std::int32_t cap,
                         double& froude_last, bool variable_zones) {
  WindowSteps done;
  const std::size_t np = cells.size();
  const std::int32_t nb = net.number_of_nodes;
  if (epsilon >= kSkipPrecision) return done;
  while (done.steps < cap) {
    net.compute_dt();
    net.NETWORK_1D_FV_PW::iterate_onlyone_step_1d_fv();
    net.check_finite_unknowns_1d_fv();
    double froude_max = -1.0;
    double froude_min = kNoFroude;
    for (NODE_1D_FV* cell : cells) {
      double velocity = 0.0;
      double h = 0.0;
      cell->velocity_node_1d_pw(kLevelCurrent, velocity, h);
      const double fr = velocity / std::sqrt(kGravity1d * h);
      froude_max = std::max(froude_max, fr);
      froude_min = std::min(froude_min, fr);
      froude_last = fr;
    }
    if (froude_max > s.froude_limit) accel.suspend_for_window();
    // Sub- and supercritical cells together.
    if ((froude_max - 1.0) * (froude_min - 1.0) < 0.0) accel.suspend_for_window();
    if (froude_last >= 1.0 && net.window_end < nb) {
      // The upstream cell turned supercritical: a window of no step.
      done.steps = 0;
      work.start_areas[0] = kSupercriticalMark * work.areas[0];
      return done;
    }
    if (accel.active) {
      for (std::size_t p = 0; p < np; ++p)
        work.increments[p] = start_area(*cells[p]) - work.areas[p];
      accelerator.accelerated_correction_nka(std::span<double>(work.increments.data(), np));
      bool diverged = false;
      for (std::size_t p = 0; p < np; ++p) {
        double a = work.areas[p] + work.increments[p];
        if (kAreaFloor * work.areas[p] > a) {
          a = kAreaFloor * work.areas[p];
          work.increments[p] = a - work.areas[p];
        }
        start_area(*cells[p]) = current_area(*cells[p]) = a;
        cells[p]->compute_section_node_1d_fv(kLevelStart);
        work.areas[p] = a;
        diverged = diverged || a > kDivergedArea;
      }
      if (diverged) accel.suspend_for_window();
    } else {
      for (std::size_t p = 0; p < np; ++p) {
        const double a = start_area(*cells[p]);
        work.increments[p] = a - work.areas[p];
        work.areas[p] = a;
      }
    }
    double a_min = kLargest;
    if (np == 0) {
      done.measure = -kLargest / net.dt;
    } else {
      done.measure = 0.0;
      for (std::size_t p = 0; p < np; ++p) {
        done.measure = std::max(done.measure, std::abs(work.increments[p]));
        a_min = std::min(a_min, work.areas[p]);
      }
      done.measure /= net.dt;
    }
    if (a_min < kSmallestArea) {
      done.small_area = true;
      return done;
    }
    net.current_time += net.dt;
    net.iteration += 1;
    done.steps += 1;
    if (done.steps == 1) {
      for (std::size_t p = 0; p < np; ++p) {
        work.cell_numbers[p] = static_cast<double>(cells[p]->position_number);
        work.first_rates[p] = work.increments[p] / net.dt;
      }
    }
    if (variable_zones) net.initialise_discharges_1d_fv(true, 1);
    if (done.measure <= epsilon) return done;
  }
  return done;
}

// Where the next window lies and how tightly it converges, from how the
// last one went: the window holds `depth` cells ending one cell further
// upstream, deeper after a hard window, shallower where its leading cells
// had already converged, moved back when the cell below it is disturbed.
class WindowController {
 public:
  WindowController(const DriverSettings& s, bool adaptive, bool variable_zones)
      : adaptive_(adaptive),
        variable_zones_(variable_zones),
        minimum_window_(s.minimum_window),
        precision_final_(s.precision_final),
        precision_read_(s.precision_partial),
        precision_partial_(s.precision_partial),
        epsilon_(s.evol_domain == 1 ? s.precision_partial : s.precision_final),
        depth_(adaptive ? 2 : s.minimum_window) {}

  double epsilon() const { return epsilon_; }
  std::int32_t step_cap() const { return step_cap_; }
  bool final_pass() const { return final_pass_; }
  bool back_step() const { return back_step_; }

  // The window of net (window_start .. window_end) moved on after `done`;
  // the status to end the run with, or -1 to go on.
  std::int32_t next_window(NETWORK_1D_FV_PW& net, std::span<NODE_1D_FV* const> cells,
                           const WindowWork& work, const WindowSteps& done, double froude_last) {
    const std::int32_t old_start = net.window_start;
    stall_test_ = true;
    if (adaptive_) {
      adaptive_update(net, cells, work, done);
    } else {
      fixed_update(net, cells, work, done, froude_last);
    }
    if (capped_ == kCappedWindows) return NETWORK_1D_FV_PW::kSteadyCapped;
    // The final pass ends the run: at its cap it did not converge.
    if (final_pass_ && done.steps == step_cap_) return NETWORK_1D_FV_PW::kSteadyCapped;
    if (adaptive_ && stall_test_ && stall_ > kStallWindows &&
        static_cast<double>(depth_ - depth_ref_) / stall_ > kStallSlope) {
      return NETWORK_1D_FV_PW::kSteadyStalled;
    }
    net.window_shift = net.window_start - old_start;
    return -1;
  }

  // With the fixed-minimum rule the window, once past the last cell, goes
  // over every cell at the final precision with no practical cap.
  void start_final_pass(NETWORK_1D_FV_PW& net) {
    net.window_end = net.number_of_nodes;
    net.window_start = 1;
    net.window_shift = 0;
    epsilon_ = precision_final_;
    final_pass_ = true;
    step_cap_ = kFinalPassCap;
  }

 private:
  double tightened() const {
    return std::max(precision_partial_ / kPrecisionFactor, precision_final_);
  }

  void adaptive_update(NETWORK_1D_FV_PW& net, std::span<NODE_1D_FV* const> cells,
                       const WindowWork& work, const WindowSteps& done) {
    const std::int32_t nb = net.number_of_nodes;
    const std::size_t np = cells.size();
    const double dt = net.dt;
    back_step_ = false;
    const std::int32_t l0 = net.window_start;
    if (net.window_end > nb) return;  // nothing moves
    if (variable_zones_) {
      net.window_start = 1;
      net.window_end += 1;
      stall_ = 0;
      stall_test_ = false;
      return;
    }
    // How far the cell just below the window would be disturbed.
    double a_z = 0.0;
    double a_y = 0.0;
    if (l0 > 1 && np > 0) {
      const double q1 = cells[0]->unknowns()[kDischarge].previous_value;
      const double a1 = work.areas[0];
      const double l1 = cells[0]->length;
      const auto below = static_cast<std::size_t>(l0 - 2);
      a_z = q1 * q1 / (a1 * a1) / l1 * (a1 - work.upstream_areas[below]);
      a_y = work.position_rates[below];
    }
    const double quarter = precision_final_ / kBackStepDivisor;
    if (std::abs(a_z + a_y) > quarter && quarter > std::abs(a_y)) {
      depth_ += 1;
      net.window_start = l0 - 1;
      back_step_ = true;
      if (done.steps == 1 && done.measure > precision_final_) precision_partial_ = tightened();
      stall_ += 1;
      return;
    }
    if (done.steps == step_cap_) {
      console().write_line(kCapMessage);
      depth_ += 2;
      depth_ref_ = depth_;
      capped_ += 1;
      stall_ = 0;
    } else {
      capped_ = 0;
      if (done.steps == 0) {
        depth_ += 1;
        depth_ref_ = depth_;
        stall_ = 0;
      } else if (done.steps == 1 && net.window_end == nb) {
        if (np > 0 && std::abs(work.increments[0]) / dt > precision_final_) {
          precision_partial_ = tightened();
        } else {
          depth_ -= 1;
          stall_ += 1;
        }
      } else if (done.steps == 1) {
        stall_ = 0;
        if (done.measure > precision_final_) {
          precision_partial_ = tightened();
          depth_ += 1;
        } else {
          depth_ -= 1;
        }
        depth_ref_ = depth_;
      } else {
        // The leading cells already converged.
        std::int32_t m = 0;
        while (static_cast<std::size_t>(m) < np &&
               std::abs(work.increments[static_cast<std::size_t>(m)]) / dt <= precision_final_) {
          ++m;
        }
        if (m == 0) {
          depth_ += 2;
          stall_ = 0;
          depth_ref_ = depth_;
        } else {
          const std::int32_t r = std::min(m, kDepthStepLimit);
          depth_ -= r;
          if (net.window_end == nb) {
            depth_ += 1;
            stall_ += 1;
          } else {
            depth_ += 2;
            stall_ = 0;
            depth_ref_ = depth_;
          }
          if (r >= 2 && precision_read_ > precision_partial_)
            precision_partial_ *= kPrecisionFactor;
        }
      }
    }
    depth_ = std::max(depth_, 2);
    depth_ = std::min(depth_, net.window_end + 1);
    epsilon_ = precision_partial_;
    net.window_start = net.window_end - depth_ + 2;
    // A window at the last cell that needed no step has nothing left to
    // converge: it passes the last cell too (it would otherwise deepen
    // forever).
    if (net.window_end < nb || depth_ == 2 || done.steps == 0) net.window_end += 1;
  }

  void fixed_update(NETWORK_1D_FV_PW& net, std::span<NODE_1D_FV* const> cells,
                    const WindowWork& work, const WindowSteps& done, double froude_last) {
    const std::int32_t nb = net.number_of_nodes;
    if (net.window_end >= nb) {
      net.window_end += 1;
      return;
    }
    if (variable_zones_) {
      net.window_start = 1;
      net.window_end += 1;
      return;
    }
    if (done.steps == step_cap_) {
      console().write_line(kCapMessage);
      depth_ += 2;
      capped_ += 1;
    } else {
      capped_ = 0;
      if (froude_last < 1.0) {
        if (!cells.empty() && epsilon_ > std::abs(work.areas[0] - work.start_areas[0])) {
          depth_ -= 1;
        } else {
          depth_ += 2;
        }
      } else {
        depth_ += 1;
      }
    }
    const std::int32_t d = std::max(depth_, minimum_window_);
    net.window_start = std::max(net.window_end - d + 2, 1);
    depth_ = net.window_end - net.window_start + 2;
    net.window_end += 1;
  }

  const bool adaptive_;
  const bool variable_zones_;
  const std::int32_t minimum_window_;
  const double precision_final_;
  const double precision_read_;  // the partial precision as read: no looser than this
  double precision_partial_;
  double epsilon_;              // the precision of the current window
  std::int32_t depth_;          // cells of the next window, before clipping
  std::int32_t depth_ref_ = 0;  // depth when the stall count was last reset
  std::int32_t stall_ = 0;      // updates in a row that did not advance the window
  std::int32_t capped_ = 0;     // windows in a row at the cap
  std::int32_t step_cap_ = kIterationCap;
  bool final_pass_ = false;
  bool back_step_ = false;  // the last update moved the window's start back
  bool stall_test_ = true;
};

}  // namespace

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
  const bool adaptive = s.minimum_window <= 0;
  SteadySettingsGuard guard(*this, s, adaptive);

  // Every zone delivers a constant discharge: that of the group naming it.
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
  guard.impose_outlet(s);
  iteration = 0;
  last_write_time = 0.0;
  end_time = kRelaxationEndTime;
  if (current_time == 0.0) init_first_state();

  WindowWork work(static_cast<std::size_t>(std::max(nb, 0)));
  NKA accelerator;
  std::unique_ptr<DriverOutputs> outputs;
  if (s.have_to_write == 1) {
    create_result_files_1d_fv();
    outputs = std::make_unique<DriverOutputs>(output_directory);
  }
  Acceleration accel;
  accel.active = accel.next = s.accelerator == 1;
  WindowController windows(s, adaptive, !variable_infiltration_zones.empty());
  double froude_last = 0.0;  // of the window's upstream cell, kept across windows
  std::int32_t status = kSteadyConverged;

  while (window_end <= nb || windows.final_pass()) {
    update_computed_lists_1d_fv();
    const std::int32_t n = computed_nodes.count;
    if (n > nb) throw Error(std::string(kOperation) + ": the window lists more cells than exist");
    const std::span<NODE_1D_FV* const> cells = computed_nodes.in_use();
    const auto np = static_cast<std::size_t>(n);
    if (window_end <= nb && !windows.back_step()) {
      update_downstream_condition_1d_fv_pw();
      if (window_end > 1 && n >= 2) {
        // A jump of area at the window's upstream end: no acceleration
        // in this window, as before it in the next.
        const double a_n = start_area(*cells[np - 1]);
        const double a_p = start_area(*cells[np - 2]);
        if (std::abs(a_n - a_p) > s.accel_safe_coeff * a_p) {
          accel.next = accel.active;
          accel.active = false;
        }
      }
    }
    for (std::size_t p = 0; p < np; ++p) {
      work.start_areas[p] = work.areas[p] = start_area(*cells[p]);
    }
    if (accel.active) accelerator.init_nka(n, kStoredVectors);
    const WindowSteps done =
        relax_window(*this, cells, work, accel, accelerator, s, windows.epsilon(),
                     windows.step_cap(), froude_last, !variable_infiltration_zones.empty());
    if (done.small_area) {
      status = kSteadySmallArea;
      steady_state_status = kSteadySmallArea;
      break;
    }
    work.keep_window(window_start, window_end, nb, np, dt);
    if (outputs) {
      write_results();
      outputs->window(*this, windows.final_pass() ? nb + 1 : window_end, done.steps,
                      work.cell_numbers, work.first_rates, work.last_rates);
    }

    accel.active = accel.next;
    const bool was_final = windows.final_pass();
    const std::int32_t verdict = windows.next_window(*this, cells, work, done, froude_last);
    if (verdict >= 0) {
      status = verdict;
      break;
    }
    if (was_final) break;
    if (window_end == nb + 1) {
      sweep_seconds = guard.elapsed();
      if (!adaptive) windows.start_final_pass(*this);
    }
  }
  guard.restore();
  if (outputs) outputs->close();
  accelerator.delete_nka();
  if (status != kSteadyConverged) {
    logs[0].write_to_file(std::string(kOperation) + ": the steady state ended with status " +
                              std::to_string(status) + " after " + std::to_string(iteration) +
                              " pseudo steps: " + steady_status_text(status),
                          std::nullopt, std::nullopt, 1, verbose);
  }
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
