// The step's view of the borders that carry a weak condition: which they
// are, their values stage by stage (a series at t, then at t + dt), the
// volume they let in, and what they give the time step.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "mesh/time_levels.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/scheme_work_2d_fv.hpp"

namespace vorozo {

namespace {

// The entry of bc_values a kind's series gives.
std::size_t series_entry(std::uint8_t kind) {
  switch (kind) {
    case 1:
    case 2:
    case 4:
      return 1;
    case 3:
      return 2;
    default:
      // Entry 0 means that the kind takes nothing from a series; collect_boundaries_2d_fv then
      // leaves the boundary's series null even if the border has one.
      return 0;
  }
}

// Evaluates column 2 at t with column 1 as the abscissa. Both calls change the series itself
// (selected column, results), so it cannot be const; fewer than two results give 0.
double value_at(TABULAR_VALUES& series, double t) {
  if (series.abscissa_column != 1) series.select_column_tabular_values(1);
  series.interpolate_tabular_values(t);
  return series.results.size() >= 2 ? series.result(2) : 0.0;
}

// The largest of sign x column 2 of a series over [t0, t1]: at both ends
// and at its own points between them.
double largest_over(TABULAR_VALUES& series, double t0, double t1, double sign) {
  // A sign of -1 turns the search into one for the minimum, which the caller negates again: values
  // 3 and 5 give max(-3, -5) = -3, hence a lowest value of 3.
  double largest = std::max(sign * value_at(series, t0), sign * value_at(series, t1));
  if (series.values.columns() >= 2) {
    for (std::int32_t i = 1; i <= series.values.rows(); ++i) {
      const double at = series.values(i, 1);
      // Strict bounds, since both ends have already been evaluated above.
      if (at > t0 && at < t1) largest = std::max(largest, sign * series.values(i, 2));
    }
  }
  return largest;
}

// Copies the record's present kind and values into the step's own condition. Entries the record
// does not hold count as 0, so a border without values, as kind 5 may have, still gives a complete
// condition.
void take_values(SchemeWork2D::Boundary& b) {
  const std::span<double> v = b.record->bc_values();
  b.condition.kind = b.record->bc_type;
  b.condition.v1 = v.size() >= 1 ? v[0] : 0.0;
  b.condition.v2 = v.size() >= 2 ? v[1] : 0.0;
  b.condition.v3 = v.size() >= 3 ? v[2] : 0.0;
}

scheme2d::CellState current_state(const MODEL_2D_FV& m, std::int32_t row) {
  // Unknowns lie row after row, nu per cell: with nu = 4, row 3 starts at 12. The first four are
  // read, so the width must be at least four.
  const auto nu = static_cast<std::size_t>(m.node_values.unknowns.width());
  const UNKNOWNS_NODE* u = m.node_unknowns().data() + static_cast<std::size_t>(row) * nu;
  return {u[0].estimation, u[1].estimation, u[2].estimation, u[3].estimation};
}

}  // namespace

// Rebuilds the list in border order. The roles in border_rows must be set before this call,
// because only the two ghost roles give an entry.
void collect_boundaries_2d_fv(const MODEL_2D_FV& model, SchemeWork2D& w) {
  w.boundaries.clear();
  for (std::int32_t r = 0; r < w.borders; ++r) {
    const auto k = static_cast<std::size_t>(r);
    const BorderRole role = w.border_rows[k].role;
    if (role != BorderRole::kGhostInnerA && role != BorderRole::kGhostInnerB) continue;
    SchemeWork2D::Boundary b;
    b.border = r;
    b.inner_is_a = role == BorderRole::kGhostInnerA;
    b.cell = b.inner_is_a ? w.border_rows[k].cell_a : w.border_rows[k].cell_b;
    b.record = model.borders[k];
    // The model is const here, but evaluating a series changes it. The pointer kept in b.series
    // does not own the series, which must outlive the boundary list.
    FV_BORDER_EXTRAS* extras = const_cast<FV_BORDER_EXTRAS*>(b.record->find_extras());
    b.entry = series_entry(b.record->bc_type);
    if (extras != nullptr && extras->bc_series && b.entry > 0) b.series = extras->bc_series.get();
    take_values(b);
    w.boundaries.push_back(b);
  }
}

void refresh_boundaries_2d_fv(MODEL_2D_FV& model, SchemeWork2D& w, std::int32_t stage) {
  const double t = stage_forcing_time(stage, model.current_time, model.dt);
  for (SchemeWork2D::Boundary& b : w.boundaries) {
    if (b.series != nullptr) {
      // The series' value goes into the border's own bc_values first; take_values then picks it up
      // along with the entries that no series drives.
      const std::span<double> v = b.record->bc_values();
      if (v.size() >= b.entry) v[b.entry - 1] = value_at(*b.series, t);
    }
    take_values(b);
  }
}

double boundary_inflow_2d_fv(const MODEL_2D_FV& model, const SchemeWork2D& w) {
  const std::span<double> flux = model.border_fluxes();
  const auto nf = static_cast<std::size_t>(model.border_values.fluxes.width());
  double in = 0.0;
  for (const SchemeWork2D::Boundary& b : w.boundaries) {
    // Entry 0 of a flux row is the mass flux, positive from side A to side B. With the inner cell
    // on side A a flux of 2 leaves the domain and counts as -2.
    const double mass = flux[static_cast<std::size_t>(b.border) * nf];
    in += b.inner_is_a ? -mass : mass;
  }
  return in;
}

// Returns the fastest wave the boundaries' ghosts can carry from the current time to span later,
// or 0 without boundaries. Ghosts come from the cells' current unknowns, and only the conditions
// vary over the span.
double boundary_speed_2d_fv(MODEL_2D_FV& model, SchemeWork2D& w, double span) {
  const auto nu = static_cast<std::size_t>(model.node_values.unknowns.width());
  const double t0 = model.current_time;
  const double t1 = model.current_time + span;
  double fastest = 0.0;
  for (SchemeWork2D::Boundary& b : w.boundaries) {
    const scheme2d::CellState inner = current_state(model, b.cell);
    const std::uint8_t orientation = w.border(b.border).orientation;
    const auto speed_of = [&](const scheme2d::WeakCondition& condition) {
      // Bit for bit: a signed zero is an input of its own.
      const auto eq = [](double x, double y) {
        return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
      };
      const auto same = [&eq](const SchemeWork2D::Boundary::Speed& m, const scheme2d::CellState& s,
                              const scheme2d::WeakCondition& c) {
        // A slot with a negative speed never matches, so its ghost is computed afresh.
        return m.speed >= 0.0 && eq(m.inner.z, s.z) && eq(m.inner.h, s.h) && eq(m.inner.qx, s.qx) &&
               eq(m.inner.qy, s.qy) && m.condition.kind == c.kind && eq(m.condition.v1, c.v1) &&
               eq(m.condition.v2, c.v2) && eq(m.condition.v3, c.v3);
      };
      for (const SchemeWork2D::Boundary::Speed& m : b.speeds) {
        if (same(m, inner, condition)) return m.speed;
      }
      const double speed =
          scheme2d::cell_speed(scheme2d::ghost_state(inner, condition, orientation, b.inner_is_a));
      // The two slots are overwritten in turn. A discharge series asks for two conditions per
      // call, its highest and its lowest, and both can thus stay remembered for the next call with
      // the same inner state.
      b.speeds[b.next_speed] = {inner, condition, speed};
      b.next_speed ^= 1;
      return speed;
    };
    scheme2d::WeakCondition condition = b.condition;
    if (b.series == nullptr) {
      fastest = std::max(fastest, speed_of(condition));
    } else if (condition.kind == 1 || condition.kind == 2) {
      condition.v1 = largest_over(*b.series, t0, t1, 1.0);
      fastest = std::max(fastest, speed_of(condition));
    } else if (condition.kind == 3) {
      // The ghost's speed grows with the discharge either way: the series'
      // extremes over the span bound it.
      const double highest = largest_over(*b.series, t0, t1, 1.0);
      const double lowest = -largest_over(*b.series, t0, t1, -1.0);
      for (const double q : {highest, lowest}) {
        condition.v2 = q;
        fastest = std::max(fastest, speed_of(condition));
      }
      // A dry cell fed over the span holds what came in: its waves by then.
      const double into = b.inner_is_a ? -lowest : highest;
      const auto cell = static_cast<std::size_t>(b.cell);
      const double h = model.node_unknowns()[cell * nu + 1].estimation;
      if (into > 0.0 && !(h > scheme2d::kWetDepth) && w.area[cell] > 0.0) {
        // Discharge per unit length times length and time, spread over the cell's area: 0.5 over a
        // length of 10 for 4 s into an area of 100 adds 0.2 of depth.
        const double filled =
            std::max(h, 0.0) + into * w.length_of(w.border(b.border)) * span / w.area[cell];
        fastest = std::max(fastest, std::sqrt(scheme2d::kGravity * filled));
      }
    } else {
      fastest = std::max(fastest, speed_of(condition));
    }
  }
  return fastest;
}

// Adds to fill_rate the depth per unit time that imposed discharges bring to their inner cells, c
// being the time span searched in a series. Rates accumulate, so a cell with several such borders
// gets their sum and the caller must have set the starting values. Returns whether anything was
// added.
bool add_inflow_fill_rates_2d_fv(MODEL_2D_FV& model, SchemeWork2D& w, double c) {
  bool any = false;
  for (SchemeWork2D::Boundary& b : w.boundaries) {
    if (b.condition.kind != 3) continue;
    // Positive into the domain.
    const double into = b.inner_is_a ? -1.0 : 1.0;
    const double q = b.series != nullptr
                         ? largest_over(*b.series, model.current_time, model.current_time + c, into)
                         : into * b.condition.v2;
    const auto cell = static_cast<std::size_t>(b.cell);
    const double area = w.area[cell];
    // Written as negations so that a NaN is skipped too, as are outflow and cells without area.
    if (!(q > 0.0) || !(area > 0.0)) continue;
    w.fill_rate[cell] += q * w.length_of(w.border(b.border)) / area;
    any = true;
  }
  return any;
}

const SchemeWork2D::Boundary* boundary_of_border_2d_fv(const MODEL_2D_FV& model,
                                                       const SchemeWork2D& w,
                                                       const BORDER_FV_2D& border) {
  const std::span<double> flux = model.border_fluxes();
  const auto nf = static_cast<std::ptrdiff_t>(model.border_values.fluxes.width());
  if (nf < 1 || border.fluxes().empty()) return nullptr;
  // The border's row follows from where its fluxes lie in the model's flux array: with nf = 6 an
  // offset of 18 is row 3. An offset outside the array or not on a row start gives null.
  const std::ptrdiff_t at = border.fluxes().data() - flux.data();
  if (at < 0 || at >= static_cast<std::ptrdiff_t>(flux.size()) || at % nf != 0) return nullptr;
  const auto row = static_cast<std::size_t>(at / nf);
  if (row >= w.border_rows.size()) return nullptr;
  return w.boundary_of(static_cast<std::int32_t>(row));
}

scheme2d::CellState ghost_cell_2d_fv(const MODEL_2D_FV& model, const SchemeWork2D& w,
                                     const SchemeWork2D::Boundary& b) {
  const std::uint8_t orientation = w.border(b.border).orientation;
  // The side of the cell the boundary is on, and the one across it.
  const int side = (orientation == 1 ? 0 : 2) + (b.inner_is_a ? 1 : 0);
  scheme2d::CellState c = current_state(model, b.cell);
  const auto across = static_cast<std::size_t>(
      w.side_border[4 * static_cast<std::size_t>(b.cell) + static_cast<std::size_t>(side ^ 1)]);
  const SchemeWork2D::BorderRow& row = w.border_rows[across];
  if (row.role == BorderRole::kFace) {
    const std::int32_t other = row.cell_a == b.cell ? row.cell_b : row.cell_a;
    // Continues the bed's slope linearly past the border: a bed of 2.0 here and 2.5 in the cell
    // behind gives 1.5. Where the opposite side is not a face, the cell's own bed is kept.
    c.z = 2.0 * c.z - current_state(model, other).z;
  }
  // The bed must be set before this call, since a level condition (kind 2) takes its ghost depth
  // as v1 minus that bed.
  return scheme2d::ghost_state(c, b.condition, orientation, b.inner_is_a);
}

}  // namespace vorozo
