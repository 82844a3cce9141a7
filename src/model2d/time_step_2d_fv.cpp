// The largest stable time step of the 2-D model.
//
// With every cell still (no speed), a Courant bound has nothing to say:
// the step is then the time until something can first move, so that a
// forcing rising from 0 (rain on dry ground, a strong depth imposed on a
// dry cell) is not stepped over, and outputs by time are still written on
// time.
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/scheme_work_2d_fv.hpp"

namespace vorozo {

namespace {

// The largest value column 2 of a series takes over [t0, t1]: at both ends
// (lookup) and at the series' own points between them.
template <class Lookup>
double largest_over(TABULAR_VALUES& series, double t0, double t1, Lookup lookup) {
  double largest = -std::numeric_limits<double>::infinity();
  for (const double t : {t0, t1}) {
    lookup(t);
    if (series.results.size() >= 2 && series.status != kTabularRefused) {
      largest = std::max(largest, series.result(2));
    }
  }
  if (series.values.columns() >= 2) {
    for (std::int32_t i = 1; i <= series.values.rows(); ++i) {
      const double at = series.values(i, 1);
      if (at > t0 && at < t1) largest = std::max(largest, series.values(i, 2));
    }
  }
  return largest;
}

}  // namespace

double MODEL_2D_FV::speed_with_strong_cells(double c) {
  double largest = 0.0;
  for (NODE_2D_FV* node : strong_condition_nodes.in_use()) {
    if (node == nullptr) continue;
    const std::uint8_t kind = node->type_of_strong_bc;
    const bool depth = kind == 1 || kind == 11;
    const bool level = kind == 2 || kind == 21;
    if (!depth && !level) continue;
    const std::span<UNKNOWNS_NODE> u = node->unknowns();
    if (u.size() < 4) continue;
    FV_NODE_EXTRAS& bc = node->extras();
    double imposed = bc.strong_bc_value;
    if (bc.strong_bc_follows_series && bc.strong_bc_series) {
      if (bc.strong_bc_series->abscissa_column != 1) {
        bc.strong_bc_series->select_column_tabular_values(1);
      }
      imposed = largest_over(*bc.strong_bc_series, current_time, current_time + c,
                             [&](double t) { bc.strong_bc_series->interpolate_tabular_values(t); });
    }
    if (level) imposed -= u[0].previous_value;
    scheme2d::CellState s{u[0].estimation, std::max(u[1].estimation, imposed), u[2].estimation,
                          u[3].estimation};
    largest = std::max(largest, scheme2d::cell_speed(s));
  }
  return largest;
}

double MODEL_2D_FV::fill_time(double c) {
  SchemeWork2D& w = prepared_work();
  if (!infiltration_zones && w.boundaries.empty()) return std::numeric_limits<double>::infinity();
  const std::span<double> sources = node_sources();
  const std::span<UNKNOWNS_NODE> unknowns = node_unknowns();
  const auto ns = static_cast<std::size_t>(node_values.source.width());
  const auto nu = static_cast<std::size_t>(node_values.unknowns.width());
  if (sources.empty() || ns == 0 || nu < 2) return std::numeric_limits<double>::infinity();
  w.fill_rate.assign(static_cast<std::size_t>(w.nodes), 0.0);
  bool any = add_inflow_fill_rates_2d_fv(*this, w, c);
  std::vector<INFILTRATION_ZONE> no_zones;
  for (INFILTRATION_ZONE& zone : infiltration_zones ? infiltration_zones->zones : no_zones) {
    double rate = 0.0;
    if (zone.kind == INFILTRATION_ZONE::kLinear) {
      rate = largest_over(zone, current_time, current_time + c,
                          [&](double t) { zone.interpolate_tabular_values(t); });
    } else if (zone.kind == INFILTRATION_ZONE::kShifted) {
      rate = largest_over(zone, current_time, current_time + c, [&](double t) {
        zone.interpolate_tabular_values_shifted(t, zone.shift);
      });
    } else if (zone.value_t != nullptr) {
      rate = *zone.value_t;
    }
    if (!(rate > 0.0)) continue;
    const std::size_t n = std::min({static_cast<std::size_t>(std::max(zone.nb_cells, 0)),
                                    zone.cells.size(), zone.weights.size()});
    for (std::size_t k = 0; k < n; ++k) {
      const double* cell = zone.cells[k];
      if (cell == nullptr) continue;
      const std::ptrdiff_t at = cell - sources.data();
      if (at < 0 || at >= static_cast<std::ptrdiff_t>(sources.size()) ||
          static_cast<std::size_t>(at) % ns != 0) {
        continue;
      }
      const double r = zone.weights[k] * rate;
      if (r > 0.0) {
        w.fill_rate[static_cast<std::size_t>(at) / ns] += r;
        any = true;
      }
    }
  }
  double fastest = std::numeric_limits<double>::infinity();
  if (!any) return fastest;
  for (std::size_t r = 0; r < w.fill_rate.size(); ++r) {
    const double rate = w.fill_rate[r];
    if (!(rate > 0.0) || !any_set(w.node_flags[r] & NodeFlags::kComputed)) continue;
    const double h = unknowns[r * nu + 1].estimation;
    fastest = std::min(fastest, std::max(scheme2d::kWetDepth - h, 0.0) / rate);
  }
  return fastest;
}

void MODEL_2D_FV::compute_dt() {
  previous_dt = dt;
  const double to_end = end_time - current_time;
  const bool output_ahead =
      write_type != 1 && last_write_time > current_time && last_write_time - current_time < to_end;
  const double cells = compute_maximum_dt_2d_fv();
  const double reach = std::min(dx, dy) * courant_number;
  SchemeWork2D* w = dt_node_count >= 1 ? &prepared_work() : nullptr;
  const bool boundaries = w != nullptr && !w->boundaries.empty();
  // A cut cell's open area can be small beside its longest open side.
  cut_cell_speed = 0.0;
  for (const NODE_2D_FV* node : cut_cell_nodes.in_use()) {
    if (node == nullptr || !node->counted || !(node->open_area > 0.0)) continue;
    const std::span<UNKNOWNS_NODE> u = node->unknowns();
    const scheme2d::CellState state{u[0].estimation, u[1].estimation, u[2].estimation,
                                    u[3].estimation};
    cut_cell_speed =
        std::max(cut_cell_speed,
                 scheme2d::cell_speed(state) * node->largest_multiple_length() / node->open_area);
  }
  // The stable step when nothing is to happen within c of now.
  const auto stable_step = [&](double c) {
    if (dt_node_count < 1) return 1.0;
    const double s = std::max(cells, speed_with_strong_cells(c));
    // The speed over a step of this length: a border's series counts with
    // the values it takes over the step itself, not over the time left, so
    // that a hydrograph rising from 0 neither pours its first minutes in
    // one step nor makes the steps depend on the end time.
    const auto speed_over = [&](double span) {
      return boundaries ? std::max(s, boundary_speed_2d_fv(*this, *w, span)) : s;
    };
    const double now = speed_over(0.0);
    double step = now > 0.0 ? reach / now : std::min(c, fill_time(c));
    // The longest step within that whose speed over it keeps the bound:
    // speed_over grows with the span.
    if (boundaries && step * speed_over(step) > reach) {
      double hi = step;
      double lo = reach / speed_over(hi);
      for (int k = 0; k < 40 && hi - lo > 1e-3 * lo; ++k) {
        const double mid = 0.5 * (lo + hi);
        if (mid * speed_over(mid) > reach) {
          hi = mid;
        } else {
          lo = mid;
        }
      }
      step = lo;
    }
    if (cut_cell_speed > 0.0) step = std::min(step, courant_number / cut_cell_speed);
    return step;
  };
  dt = stable_step(output_ahead ? last_write_time - current_time : to_end);
  if (round_time > 0.0) {
    double cut = std::trunc(dt / round_time) * round_time;
    if (!(cut > 0.0) && output_ahead) {
      // The next output is nearer than a round time: the step goes one
      // round time, past it, and the output is written at its end.
      cut = std::min(round_time, std::trunc(stable_step(to_end) / round_time) * round_time);
    }
    if (!(cut > 0.0)) {
      throw Error("2-D time step: the round time " + std::to_string(round_time) +
                  " s is longer than the stable time step");
    }
    dt = cut;
  }
  if (current_time + dt > end_time) dt = end_time - current_time;
}

}  // namespace vorozo
