// Lag times of a sub-basin set: for every river and hillslope cell, the
// seconds water takes from it to the outlet, accumulated from the outlet up
// along the downstream links; and the console dialogue on the reference
// values the Froude relation scales by.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/runoff_coefficients.hpp"
#include "hydrology/sub_basin.hpp"
#include "mesh/internal_helpers.hpp"

namespace vorozo {

namespace {

using detail::cell_name;

constexpr double kGravity = 9.81;
constexpr std::size_t kLagValue = 6;  // real value 7, from 0

void check_celerity_method(std::int8_t method, const char* op) {
  if (method < 1 || method > 3) {
    throw ArgumentError(std::string(op) + ": celerity method " + std::to_string(method) +
                        " has no velocity (1 Froude relation, 2 and 3 land-use tables)");
  }
}

std::span<double> lag_values(NODE_2D_FD& node, const char* op) {
  const std::span<double> v = node.real_values();
  if (v.size() <= kLagValue)
    throw ArgumentError(std::string(op) + ": the cell " + cell_name(node) +
                        " holds fewer than 7 values");
  return v;
}

// The lag a cell adds to: its downstream node's, 0 without one (a pit).
double downstream_lag(const NODE_2D_FD_BASIN& node) {
  if (node.downstream() == nullptr) return 0.0;
  const std::span<const double> v = node.downstream()->real_values();
  return v.size() > kLagValue ? v[kLagValue] : 0.0;
}

// The length a cell's water travels: the cell size, or the straight line
// to the far end of a forced exchange.
double travel_distance(const NODE_2D_FD_BASIN& node, double dx) {
  if (node.kind != forced_upstream_kind || node.downstream() == nullptr) return dx;
  return node.position.vertex().distance_to_vertex(node.downstream()->position.vertex());
}

// Weight of slope s between the bounds on square roots; equal bounds take
// the lower bound, where the plain ratio would be 0/0.
double root_weight(double s, double s1, double s2) {
  if (s2 == s1) return 0.0;
  return (std::sqrt(s) - std::sqrt(s1)) / (std::sqrt(s2) - std::sqrt(s1));
}

// The cells of a list in the order given (positions from 1), the order
// checked to hold positions of the list only.
template <class Visit>
void in_order(const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list, const std::vector<std::int32_t>& order,
              const char* op, const char* what, Visit visit) {
  if (order.size() != static_cast<std::size_t>(std::max(list.count, 0))) {
    throw ArgumentError(std::string(op) + ": the " + what + " order holds " +
                        std::to_string(order.size()) + " entries for " +
                        std::to_string(list.count) + " cells");
  }
  for (const std::int32_t k : order) {
    if (k < 1 || k > list.count) {
      throw ArgumentError(std::string(op) + ": " + what + " order entry " + std::to_string(k) +
                          " outside 1.." + std::to_string(list.count));
    }
    visit(*list.in_use()[static_cast<std::size_t>(k - 1)]);
  }
}

// One line of the dialogue, free format.
template <class... T>
void show(const T&... items) {
  console().write_line(ftn::list_record(items...));
}

// The operator's free-format answer; nothing at the end of input or for a
// line that does not read as the value asked.
template <class T>
std::optional<T> answer() {
  const std::optional<std::string> typed = console().ask_and_wait("");
  if (!typed) return std::nullopt;
  try {
    ftn::ListReader reader(*typed, "console");
    T value{};
    if (reader.read(value) && !reader.last_item_null()) return value;
  } catch (const FileContentError&) {
    // not a number: as if nothing was typed
  }
  return std::nullopt;
}

bool yes() {
  return answer<std::int32_t>().value_or(0) == 1;
}

void ask_value(std::string_view prompt, double& value) {
  show(prompt, value);
  value = answer<double>().value_or(value);
}

}  // namespace

void SUB_BASIN::compute_lag_times_and_sort_sub_basin(bool interactive, std::int32_t soil_type) {
  compute_lag_times_sub_basin(interactive, soil_type);
  sort_outlets_sub_basin();
}

void SUB_BASIN::compute_lag_times_sub_basin(bool interactive, std::int32_t soil_type) {
  static constexpr const char* op = "compute_lag_times_sub_basin";
  check_celerity_method(celerity_method, op);
  if (drainage_basin == nullptr) throw ArgumentError(std::string(op) + ": no drainage grid");
  log_line("Calcul des temps de dephasage");
  compute_total_area_sub_basin();
  // No velocity reads the soil type yet: it is asked and shown only.
  std::int32_t soil = soil_type;
  bool again = false;
  do {
    if (interactive) edit_reference_values_sub_basin();
    if (node_sort_mode != 3) sort_nodes_by_elevation_sub_basin();
    compute_river_lag_times_sub_basin();
    compute_basin_lag_times_sub_basin();
    drainage_basin->write_real_grid_tif_drainage_basin("time", 7);
    again = false;
    if (interactive) {
      show("Recommencer (1 = OUI, 0 = NON)");
      again = yes();
      show("Changer le type de sol  (1 = OUI, 0 = NON)?", soil);
      if (yes()) {
        show("1 = foret, 2 = prairie, 3 = culture, 4 = pavés, 0 = relation théorique");
        soil = std::clamp(answer<std::int32_t>().value_or(soil), 0, 4);
      }
    }
  } while (again);
}

void SUB_BASIN::compute_river_lag_times_sub_basin() {
  static constexpr const char* op = "compute_river_lag_times_sub_basin";
  check_celerity_method(celerity_method, op);
  if (outlet_node == nullptr) throw ArgumentError(std::string(op) + ": the set has no outlet node");
  log_line("Calcul des temps de dephasage - rivieres");
  const double f1 = river_froude_min;
  const double f2 = river_froude_max;
  const double s1 = river_slope_min;
  const double s2 = river_slope_max;
  const double dx = cell_dx;
  const std::span<const double> out = lag_values(*outlet_node, op);
  // Linear in the slope here, on square roots below; equal bounds take the
  // lower bound, where the ratio would be 0/0.
  const double outlet_weight = s2 == s1 ? 0.0 : (out[1] - s1) / (s2 - s1);
  outlet_froude = f1 + (f2 - f1) * outlet_weight;
  const double scale = std::pow(outlet_froude, 2.0 / 3.0) * downstream_depth / std::cbrt(out[4]);

  if (celerity_method == 1) {
    in_order(river_nodes, river_node_order, op, "river", [&](NODE_2D_FD_BASIN& n) {
      const std::span<double> v = lag_values(n, op);
      const double froude = f1 + (f2 - f1) * root_weight(v[1], s1, s2);
      const double depth = std::cbrt(v[4]) * scale / std::pow(froude, 2.0 / 3.0);
      const double celerity = froude * std::sqrt(kGravity * depth);
      v[kLagValue] = downstream_lag(n) + dx / celerity;
    });
    return;
  }
  in_order(river_nodes, river_node_order, op, "river", [&](NODE_2D_FD_BASIN& n) {
    const std::span<double> v = lag_values(n, op);
    const double below = downstream_lag(n);
    if (below < 0.0) return;  // no lag below: this one keeps its own
    // The river's velocities are those of land-use class 5 by slope class.
    v[kLagValue] = below + travel_distance(n, dx) / overland_velocity(v[1], 5, 3);
  });
}

void SUB_BASIN::compute_basin_lag_times_sub_basin() {
  static constexpr const char* op = "compute_basin_lag_times_sub_basin";
  check_celerity_method(celerity_method, op);
  log_line("Calcul des temps de dephasage - bassin versant");
  const double f1 = basin_froude_min;
  const double f2 = basin_froude_max;
  const double s1 = basin_slope_min;
  const double s2 = basin_slope_max;
  const double dx = cell_dx;
  const double dy = cell_dy;

  if (celerity_method == 1) {
    const double sqrt_g = std::sqrt(kGravity);
    in_order(basin_nodes, basin_node_order, op, "hillslope", [&](NODE_2D_FD_BASIN& n) {
      const std::span<double> v = lag_values(n, op);
      const double g = sqrt_g * (f1 + (f2 - f1) * root_weight(v[1], s1, s2));
      // The square root of the depth of a sheet flow carrying the reference
      // discharge, shared by drained area, across a width of dx.
      const double r = std::cbrt(reference_discharge / total_area * v[4] / (g * dx));
      const double below = downstream_lag(n);
      if (below >= 0.0) v[kLagValue] = below + dx / (g * r);
    });
    return;
  }
  const double cell_area = dx * dy;
  in_order(basin_nodes, basin_node_order, op, "hillslope", [&](NODE_2D_FD_BASIN& n) {
    const std::span<double> v = lag_values(n, op);
    const std::span<const double> areas = std::as_const(n).landuse_areas();
    double sum = 0.0;
    for (std::size_t k = 0; k < areas.size(); ++k) {
      const double a = areas[k];
      if (a > 0.0)
        sum += a * overland_velocity(v[1], static_cast<std::int32_t>(k + 1), celerity_method);
    }
    const double below = downstream_lag(n);
    if (below >= 0.0) v[kLagValue] = below + travel_distance(n, dx) / (sum / cell_area);
  });
}

void SUB_BASIN::edit_reference_values_sub_basin() {
  static constexpr const char* op = "edit_reference_values_sub_basin";
  if (outlet_node == nullptr) throw ArgumentError(std::string(op) + ": the set has no outlet node");
  const double outlet_area = lag_values(*outlet_node, op)[4];
  for (;;) {
    show();
    show("  Surface totale de BV (km2)", total_area);
    show("  Pentes :");
    show("     - min riviere", river_slope_min);
    show("     - max riviere", river_slope_max);
    show();
    show("     - min BV", basin_slope_min);
    show("     - max BV", basin_slope_max);
    show();
    show("  Froude :");
    show("     - min riviere", river_froude_min);
    show("     - max riviere", river_froude_max);
    show();
    show("     - min BV", basin_froude_min);
    show("     - max BV", basin_froude_max);
    show();
    show("  Debit de reference exutoire", reference_discharge);
    show("  Hauteur aval", downstream_depth);
    show();
    show("  Caracteristiques exutoire :");
    show("     - Largeur de riviere", 0.8 * std::sqrt(outlet_area));
    show("     - Froude ", outlet_froude);
    show();
    show("Modifer? (0 - NON      1 - OUI)");
    if (!yes()) return;
    show();
    ask_value("Froude minimum en riviere?", river_froude_min);
    ask_value("Froude maximum en riviere?", river_froude_max);
    ask_value("Hauteur aval?", downstream_depth);
    ask_value("Froude minimum sur le BV?", basin_froude_min);
    ask_value("Froude maximum sur le BV?", basin_froude_max);
    ask_value("Debit a l'exutoire?", reference_discharge);
  }
}

}  // namespace vorozo
