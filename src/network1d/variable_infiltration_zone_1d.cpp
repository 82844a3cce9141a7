/*
 * Computes an exchange flow for a group of cells from their own state and books the volume it
 * moves. The constructor rejects null cells and short parameter lists, so the later methods index
 * cells and parameters without checks. In a stage the law must be applied before the volume is
 * pushed, because the push reads back the source term the law has just written. The mesh supplies
 * the time, the step and the stage weight to both. The writer then turns the stored volumes into
 * rates.
 */
#include "network1d/variable_infiltration_zone_1d.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/text_file.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"

namespace vorozo {

namespace {

constexpr double kZoneGravity = 9.81;
constexpr double kSecondsPerDay = 86400.0;
// The spill never takes more than this share of the cell's discharge.
constexpr double kSpillCap = 0.99;

// An unknown law needs 0 parameters, so the constructor accepts it and the apply method leaves its
// cells untouched.
std::size_t parameters_of_law(std::int8_t law) {
  switch (law) {
    case 1:
      return 3;
    case 2:
      return 2;
    case 3:
    case 4:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

VARIABLE_INFILTRATION_ZONE_1D::VARIABLE_INFILTRATION_ZONE_1D(MESH_1D_FV& mesh, std::int32_t id,
                                                             std::vector<NODE_1D_FV*> cells,
                                                             std::int8_t law,
                                                             std::vector<double> parameters,
                                                             double window)
    : zone_mesh(&mesh),
      zone_id(id),
      zone_nodes(std::move(cells)),
      infiltration_law(law),
      law_parameters(std::move(parameters)) {
  const std::string what = "variable infiltration zone " + std::to_string(id);
  for (const NODE_1D_FV* cell : zone_nodes) {
    if (cell == nullptr) throw ArgumentError(what + ": a cell is missing");
  }
  const std::size_t needed = parameters_of_law(law);
  // This check comes before the curve number is tested, so law_parameters[0] exists there.
  if (law_parameters.size() < needed) {
    throw ArgumentError(what + ": law " + std::to_string(law) + " reads " + std::to_string(needed) +
                        " parameters, " + std::to_string(law_parameters.size()) + " given");
  }
  // A curve number of 0 or less divides by 0 or gives a negative
  // retention; above 100 it is no curve number.
  if (law == 4 && !(law_parameters[0] > 0.0 && law_parameters[0] <= 100.0)) {
    throw ArgumentError(what + ": curve number " + std::to_string(law_parameters[0]) +
                        " outside (0, 100]");
  }
  // This first entry supplies the earlier key that the rate of the first real step is measured
  // from.
  exchange_series.init_stack(0.0, 0.0, -1);
  exchange_series.set_span(window);
}

void VARIABLE_INFILTRATION_ZONE_1D::apply_variable_infiltration_zone_1d() {
  const std::vector<double>& p = law_parameters;
  const double dt = zone_mesh->dt;
  for (NODE_1D_FV* cell : zone_nodes) {
    const std::span<UNKNOWNS_NODE> u = cell->unknowns();
    const double zb = u[0].estimation;
    const double h = *cell->section_values()[1];
    double q = 0.0;
    switch (infiltration_law) {
      case 1: {
        // The square makes the law symmetric about p[0]: with p[1] = 0 and p[2] = -0.01, a level 2
        // m above or below gives q = -0.04.
        const double d = zb + h - p[0];
        q = p[1] + p[2] * d * d;
        break;
      }
      case 2: {
        const double level = zb + h;
        // Leaving here keeps q at 0, which is still written below, so a cell that drops under the
        // crest loses its earlier spill.
        if (!cell->counted || !(level > p[0])) break;
        const double rise = level - p[0];
        const double f = -p[1] * std::sqrt(2.0 * kZoneGravity * rise * rise * rise);
        const double per_metre = std::abs(u[2].estimation / cell->length);
        // With a discharge of 2 m3/s over 100 m, per_metre is 0.02; a spill of -0.05 is then cut
        // to -0.0198.
        q = std::abs(f) > per_metre ? -kSpillCap * per_metre : f;
        break;
      }
      case 3:
        q = dt > 0.0 ? -p[0] * h * cell->width / dt : 0.0;
        break;
      case 4: {
        // For curve number 50, s is 0.254 m; a depth of 0.1 m exceeds 0.2 s = 0.0508 m and gives f
        // of about 0.092 m. At 100, s is 0, and the strict comparison sends a dry cell to f = h
        // instead of 0 / 0.
        const double s = (1.0 / p[0] - 0.01) * 25.4;
        const double f = h > 0.2 * s ? h - (h - 0.2 * s) * (h - 0.2 * s) / (h + 0.8 * s) : h;
        q = -(f / kSecondsPerDay) * cell->width;
        break;
      }
      default:
        // A break would go on to write 0 over the source term.
        return;
    }
    cell->source()[2] = q;
  }
}

void VARIABLE_INFILTRATION_ZONE_1D::push_value_variable_infiltration_zone_1d() {
  const MESH_1D_FV& m = *zone_mesh;
  const auto stage = static_cast<std::size_t>(m.current_stage);
  // A stage outside the coefficient list weighs 1, so the push counts the volume of a whole step.
  const double w =
      stage >= 1 && stage <= m.rk_coefficients.size() ? m.rk_coefficients[stage - 1] : 1.0;
  // The key stays the same through the stages of a step, so their volumes add up in one entry. Two
  // stages of weight 0.5 with q = -0.01, dt = 2 and length 100 add -1 m3 each.
  const double key = m.current_time + m.dt;
  for (const NODE_1D_FV* cell : zone_nodes) {
    exchange_series.push_stack(cell->source()[2] * m.dt * w * cell->length, key, 1.0);
  }
}

void VARIABLE_INFILTRATION_ZONE_1D::write_variable_infiltration_zone_1d(
    std::string_view file_name) const {
  std::string text = ftn::list_record(exchange_series.count()) + "\n";
  // The entry after the newest is the oldest, so the walk is bounded by the count as well as by a
  // null pointer.
  const STACK_VALUE* newest = exchange_series.current();
  const STACK_VALUE* e = newest != nullptr ? newest->next : nullptr;
  for (std::int32_t k = 0; k < exchange_series.count() && e != nullptr; ++k, e = e->next) {
    if (k == 0) {
      text += ftn::list_record(e->key, "\t", std::int32_t{0}) + "\n";
    } else {
      // The sign flips because a stored loss is negative: -2 m3 over a 2 s step prints as 1.
      text += ftn::list_record(e->key, "\t", -e->value / (e->key - e->previous->key)) + "\n";
    }
  }
  write_text_file(file_name, text);
}

}  // namespace vorozo
