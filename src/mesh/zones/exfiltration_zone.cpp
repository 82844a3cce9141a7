/*
 * Takes water out of mesh cells by zones, each with a law that turns water levels into an outflow.
 * Reading builds the zones from a list file, then uses an array of zone numbers to give each zone
 * pointers to its cells' values in the mesh. After that, update_exfiltration_values works out one
 * value per zone from the current depths, and apply_exfiltration_to_cells clears the linked cells
 * and subtracts from them, so update has to come first. Laws on the mean level give a finished
 * rate per cell, while laws on the single cell give a factor that the apply step completes with
 * the cell's own head.
 */
#include "mesh/zones/exfiltration_zone.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/log_file.hpp"
#include "core/number_text.hpp"
#include "core/text.hpp"
#include "mesh/mesh_gen.hpp"
#include "mesh/zones/infiltration_zone.hpp"

namespace vorozo {

namespace {

constexpr double kGravity = 9.81;
constexpr double kTwoG = kGravity + kGravity;
// sqrt(19.62), as the cell-by-cell weirs have always used it.
constexpr double kSqrtTwoG = 4.4294469180700204;
constexpr const char* kMaxIndex = "Problem in exfiltration zones : max index > nb zones";

}  // namespace

// ---- The zone ---------------------------------------------------------------------

std::int32_t EXFILTRATION_ZONE::coefficients_needed(std::int32_t law) noexcept {
  // An unknown law needs 0 coefficients, which has_law takes as no law, so such a zone can be read
  // but does nothing. The range test below relies on the weir laws having consecutive numbers.
  if (law == kQuadratic) return 3;
  if (law >= kWeirOnMeanLevel && law <= kWeirOnCellDepth) return 2;
  return 0;
}

void EXFILTRATION_ZONE::read_exfiltration_zone(ftn::ListReader& file) {
  const auto refuse = [&](const std::string& what) {
    throw FileContentError(file.source(), file.line_number(),
                           "exfiltration zone " + integer_to_text(number) + ": " + what);
  };
  if (!file.read(kind)) refuse("the file ends before its law");
  std::int32_t m = 0;
  if (!file.read(m)) refuse("the file ends before its coefficient count");
  // Must come before the count is cast to an unsigned size, where a negative number would become
  // huge.
  if (m < 0) refuse("negative coefficient count " + integer_to_text(m));
  if (m < coefficients_needed(kind)) {
    refuse("law " + integer_to_text(kind) + " needs " + integer_to_text(coefficients_needed(kind)) +
           " coefficients, " + integer_to_text(m) + " given");
  }
  require_records(file, m, "coefficients");
  // Coefficients go to a local vector first, so a failure part way leaves the zone's former ones
  // in place, though kind is already overwritten. More coefficients than the law needs are
  // accepted and kept.
  std::vector<double> read(static_cast<std::size_t>(m), 0.0);
  for (std::size_t c = 0; c < read.size(); ++c) {
    if (!file.read(read[c])) {
      refuse("the file ends before coefficient " +
             integer_to_text(static_cast<std::int32_t>(c + 1)) + " of " + integer_to_text(m));
    }
  }
  coefficients = std::move(read);
  nb_coefficients = m;
}

namespace {

// Cells that every list holds.
std::size_t listed_cells(const EXFILTRATION_ZONE& z) noexcept {
  // The shortest list sets the limit, so the loops can index all of them with the same c.
  return std::min({static_cast<std::size_t>(std::max(z.nb_cells, 0)), z.cells.size(),
                   z.depths.size(), z.bottoms.size(), z.weights.size()});
}

bool has_law(const EXFILTRATION_ZONE& z) noexcept {
  const std::int32_t needed = EXFILTRATION_ZONE::coefficients_needed(z.kind);
  return needed > 0 && static_cast<std::int32_t>(z.coefficients.size()) >= needed;
}

}  // namespace

// Leaves value as it was when the zone has no usable law, no mesh or a zero cell measure, the last
// of which would be a division by zero.
void EXFILTRATION_ZONE::update_exfiltration_zone_value() noexcept {
  if (!has_law(*this) || mesh == nullptr || mesh->cell_measure == 0.0) return;
  const double area = mesh->cell_measure;
  const double c1 = coefficients[0];
  const double c2 = coefficients[1];
  if (kind == kWeirOnCellLevel || kind == kWeirOnCellDepth) {
    // Only the part common to all cells: apply multiplies it by each cell's head to the power 1.5,
    // so no depth is read here.
    value = c1 * mesh->dx * kSqrtTwoG / area;
    return;
  }
  const std::size_t n = listed_cells(*this);
  double sum = 0.0;
  std::int32_t wet = 0;
  for (std::size_t c = 0; c < n; ++c) {
    if (cells[c] == nullptr || depths[c] == nullptr || bottoms[c] == nullptr) continue;
    const double d = *depths[c];
    if (d > 0.0) {
      sum += d + *bottoms[c];
      ++wet;
    }
  }
  // Every cell dry: nothing flows, and the last level still stands.
  if (wet == 0) {
    value = 0.0;
    return;
  }
  // Dry cells count neither in the sum nor in the divisor: depths 1 and 2 over bottoms 10 and 9,
  // beside a dry cell, give a mean level of 11.
  mean_level = sum / wet;
  if (kind == kWeirOnMeanLevel) {
    // The cube under the root gives h to the power 1.5. The root is evaluated only when the level
    // is above the crest c2, so it never gets a negative number.
    const double h = mean_level - c2;
    value = mean_level > c2 ? std::sqrt(kTwoG * (h * h * h)) * c1 : 0.0;
  } else {
    value = mean_level * mean_level * c1 + c2 * mean_level + coefficients[2];
  }
  // Shares the zone's flow equally among its wet cells and turns it into a rate per unit of area.
  // For the quadratic law with coefficients 1, 3, 5 and mean level 2, the flow is 4 + 6 + 5 = 15;
  // with 3 wet cells of area 5 the value is 1.
  value = value / wet / area;
}

// Sets the linked targets to zero, dry cells included, so whatever they held before is lost and
// the subtractions start from nothing.
void EXFILTRATION_ZONE::reset_cells_exfiltration_zone() noexcept {
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(nb_cells, 0)), cells.size());
  for (std::size_t c = 0; c < n; ++c) {
    if (cells[c] != nullptr) *cells[c] = 0.0;
  }
}

// Takes its value through value_ref rather than from value itself, and does nothing while that
// pointer is null.
void EXFILTRATION_ZONE::apply_exfiltration_zone_value() noexcept {
  if (value_ref == nullptr || !has_law(*this)) return;
  const double x = *value_ref;
  const std::size_t n = listed_cells(*this);
  double* const* target = cells.data();
  const double* const* depth = depths.data();
  const double* const* bottom = bottoms.data();
  const auto linked = [&](std::size_t c) {
    return target[c] != nullptr && depth[c] != nullptr && bottom[c] != nullptr;
  };
  if (kind == kWeirOnMeanLevel || kind == kQuadratic) {
    for (std::size_t c = 0; c < n; ++c) {
      // Wetness is judged again here, so the shares add up to the zone's flow only if the depths
      // are still those the update saw.
      if (linked(c) && *depth[c] > 0.0) *target[c] -= weights[c] * x;
    }
    return;
  }
  const double c2 = coefficients[1];
  const bool on_level = kind == kWeirOnCellLevel;
  for (std::size_t c = 0; c < n; ++c) {
    if (!linked(c)) continue;
    // The head is the water level or the bare depth, less c2. On the level, depth 0.5 over bottom
    // 10 with c2 10.25 gives 0.25, whose power 1.5 is 0.125. The weights play no part in these two
    // laws.
    const double h = *depth[c] + (on_level ? *bottom[c] : 0.0) - c2;
    // Besides stopping flow below the crest, the test keeps pow from a negative base, which would
    // give NaN.
    if (h > 0.0) *target[c] -= x * std::pow(h, 1.5);
  }
}

// Drops all former links. The new entries are null until linked, and the loops above skip null
// entries.
void EXFILTRATION_ZONE::allocate_exfiltration_zone_cells(std::int32_t n) {
  const auto size = static_cast<std::size_t>(std::max(n, 0));
  cells.assign(size, nullptr);
  depths.assign(size, nullptr);
  bottoms.assign(size, nullptr);
  weights.assign(size, 0.0);
  nb_cells = std::max(n, 0);
}

// Entry c counts from 0, the error message from 1. The mesh must be set beforehand, and since only
// addresses are stored, its values must stay where they are while the zone is in use.
void EXFILTRATION_ZONE::link_exfiltration_zone_cell(std::size_t c, const CellAddress& at,
                                                    double weight) {
  // The lists are sized before linking: an entry past them is a caller's fault.
  if (c >= cells.size() || c >= depths.size() || c >= bottoms.size() || c >= weights.size()) {
    throw ArgumentError("exfiltration zone " + integer_to_text(number) + ": no cell entry " +
                        std::to_string(c + 1));
  }
  // Unknown 1 is what the zone subtracts from; 6 is read as the depth and 7 as the bottom.
  cells[c] = mesh->get_pointer_to_unknown(1, at);
  depths[c] = mesh->get_pointer_to_unknown(6, at);
  bottoms[c] = mesh->get_pointer_to_unknown(7, at);
  weights[c] = weight;
}

// ---- The holder ---------------------------------------------------------------------

std::vector<EXFILTRATION_ZONE> EXFILTRATION_ZONES::read_exfiltration_zone_file(
    std::string_view zone_file, MESH_GEN& mesh) {
  ftn::ListReader file = ftn::ListReader::from_file(clean_text(zone_file));
  std::int32_t n = 0;
  if (!file.read(n)) {
    throw FileContentError(file.source(), file.line_number(),
                           "the file ends before its zone count");
  }
  if (n < 0) {
    throw FileContentError(file.source(), file.line_number(),
                           "negative zone count " + integer_to_text(n));
  }
  // A zone takes two records at least.
  require_records(file, 2 * static_cast<std::int64_t>(n), "records of zones");
  std::vector<EXFILTRATION_ZONE> read(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < read.size(); ++i) {
    read[i].mesh = &mesh;
    // Set before the zone is read because its error messages quote the number. Zones count from 1
    // in file order, which is how the zone-number array refers to them.
    read[i].number = static_cast<std::int32_t>(i + 1);
    read[i].read_exfiltration_zone(file);
  }
  return read;
}

void EXFILTRATION_ZONES::read_exfiltration_zones(std::string_view zone_file,
                                                 std::string_view array_file, MESH_GEN& mesh) {
  // Everything is built in this local vector and moved into zones at the end, so an exception on
  // the way leaves the holder's current zones untouched.
  std::vector<EXFILTRATION_ZONE> read = read_exfiltration_zone_file(zone_file, mesh);
  const auto n = static_cast<std::int32_t>(read.size());

  // The zone-number array is read and placed on the mesh's grid as the
  // infiltration zones' arrays are.
  INFILTRATION_ZONES on_mesh;
  on_mesh.mesh = &mesh;
  GEOMETRY_INFILTRATION_ZONE geometry;
  geometry.zones = &on_mesh;
  geometry.kind = GEOMETRY_INFILTRATION_ZONE::kZoneArray;
  geometry.file = std::string(array_file);
  if (trim_blanks(geometry.file).empty()) {
    throw ArgumentError("exfiltration zones: no zone-number array named");
  }
  geometry.read_geometry_infiltration_zone();
  // Refers to the array held by geometry, so geometry may be freed only after the last use of a.
  const QUOR_INTEGER_2D& a = *geometry.zone_array;
  const HEADER_QUOR_ARRAY h = mesh.get_header_mesh();

  if (!geometry.same_grid) {
    // Otherwise the model would silently take no water out.
    mesh.logs[0].write_stop_log_file("Problem in exfiltration zones : zone array " +
                                     clean_text(array_file) +
                                     " does not lie on the mesh's grid, no cell linked");
  } else {
    // Mesh cell (i + shift_i, j + shift_j) for array cell (i, j); array cells
    // beyond the mesh's grid are not cells of the mesh.
    const auto on_grid = [&](std::int32_t i, std::int32_t j) {
      // With shift_i 2 on a mesh 10 cells wide, array column 1 is mesh column 3, and array column
      // 9 would be 11 and is left out.
      const std::int32_t mi = i + geometry.shift_i, mj = j + geometry.shift_j;
      return mi >= 1 && mi <= h.nbx && mj >= 1 && mj <= h.nby;
    };
    // First of two passes: counts the cells of each zone so that its lists can be sized once.
    // Numbers below 1 mean no zone.
    std::vector<std::int32_t> counts(static_cast<std::size_t>(n), 0);
    for (std::int32_t i = 1; i <= a.nbx; ++i) {
      for (std::int32_t j = 1; j <= a.nby; ++j) {
        if (!on_grid(i, j)) continue;
        const std::int32_t z = a.value(i, j);
        if (z > n) {
          mesh.logs[0].write_stop_log_file(kMaxIndex);
        } else if (z >= 1) {
          ++counts[static_cast<std::size_t>(z - 1)];
        }
      }
    }
    for (std::int32_t z = 1; z <= n; ++z) {
      EXFILTRATION_ZONE& zone = read[static_cast<std::size_t>(z - 1)];
      zone.allocate_exfiltration_zone_cells(counts[static_cast<std::size_t>(z - 1)]);
      zone.zone_area = static_cast<double>(zone.nb_cells) * h.dx * h.dy;
    }
    // Holds the next free entry of each zone. The second pass must pick exactly the cells the
    // first one counted: one more would make the link throw, one fewer would leave a null entry.
    std::vector<std::size_t> linked(static_cast<std::size_t>(n), 0);
    for (std::int32_t i = 1; i <= a.nbx; ++i) {
      for (std::int32_t j = 1; j <= a.nby; ++j) {
        const std::int32_t z = a.value(i, j);
        if (z < 1 || z > n || !on_grid(i, j)) continue;
        CellAddress at;
        at.i = i + geometry.shift_i;
        at.j = j + geometry.shift_j;
        read[static_cast<std::size_t>(z - 1)].link_exfiltration_zone_cell(
            linked[static_cast<std::size_t>(z - 1)]++, at, 1.0);
      }
    }
  }
  geometry.free_geometry_infiltration_zones();
  zones = std::move(read);
  number_of_zones = n;
}

void EXFILTRATION_ZONES::update_exfiltration_values() noexcept {
  const std::size_t n =
      std::min(static_cast<std::size_t>(std::max(number_of_zones, 0)), zones.size());
  for (std::size_t k = 0; k < n; ++k) zones[k].update_exfiltration_zone_value();
}

void EXFILTRATION_ZONES::apply_exfiltration_to_cells() noexcept {
  const std::size_t n =
      std::min(static_cast<std::size_t>(std::max(number_of_zones, 0)), zones.size());
  // Every zone clears before any subtracts: a shared cell loses the sum.
  for (std::size_t k = 0; k < n; ++k) zones[k].reset_cells_exfiltration_zone();
  for (std::size_t k = 0; k < n; ++k) {
    // Set anew on each call because value lies inside the zone, whose address changes when the
    // zones are replaced.
    zones[k].value_ref = &zones[k].value;
    zones[k].apply_exfiltration_zone_value();
  }
}

}  // namespace vorozo
