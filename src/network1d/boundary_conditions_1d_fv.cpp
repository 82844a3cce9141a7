/*
 * Moves boundary conditions between a text list and the borders at polyline ends. Reading takes a
 * count, then one record per condition: zone, polyline and side pick an end vertex of the
 * skeleton, whose id picks the border in mesh.borders, and the value and kind are stored on that
 * border. Writing walks the skeleton the other way, from borders back to records of the same
 * layout. Input is named after simulation_stem, output after output_stem. Both directions need the
 * vertex ids and the border table in place beforehand.
 */
#include <cmath>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/text_file.hpp"
#include "geometry/tree_zones.hpp"
#include "network1d/border_fv_1d.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo {

namespace {

// Codes as they stand in the fourth number of a record and in bc_type. A code missing from this
// list falls to the default branch of both the reader and the writer, so a new kind has to be
// added to both switches.
constexpr std::int32_t kBcWaterDepth = 1;
constexpr std::int32_t kBcWaterLevel = 2;
constexpr std::int32_t kBcDischarge = 3;
constexpr std::int32_t kBcFroude = 4;
constexpr std::int32_t kBcFree = 5;
constexpr std::int32_t kBcPid = 8;
constexpr std::int32_t kBcDepthSeries = 11;
constexpr std::int32_t kBcLevelSeries = 21;
constexpr std::int32_t kBcDischargeAlias = 31;
constexpr std::int32_t kBcRatingCurve = 51;
constexpr std::int32_t kBcImpervious = 99;
constexpr std::int32_t kBcMobileDam = 127;

// The polyline a record names, or null.
const VECTOR* cl_polyline(const TREE_ZONES& skeleton, std::int32_t zone, std::int32_t polyline) {
  // Zones and polylines are numbered from 1, so 0 and count + 1 are both refused before the lists
  // are indexed.
  if (zone < 1 || zone > skeleton.zones.count()) return nullptr;
  const ZONE& z = *skeleton.zones(zone);
  if (polyline < 1 || polyline > z.vectors.count()) return nullptr;
  return z.vectors(polyline).get();
}

// The border at one end of a polyline (side 1 its first vertex, -1 its
// last), or null when the mesher left none there.
BORDER_FV_1D* cl_end_border(const MESH_1D_FV& mesh, const VECTOR& polyline, std::int32_t side) {
  // A side other than 1 counts as the last vertex here; the reader refuses anything but 1 and -1
  // before it calls.
  const SEGMENT_PTR* end = side == 1 ? polyline.first() : polyline.last();
  if (end == nullptr || end->vertex == nullptr) return nullptr;
  // The end vertex's id is the border's number from 1: id 5 is borders[4]. An id without an entry
  // gives null, which the reader reports and the writer skips.
  const std::int32_t id = end->vertex->id;
  if (id < 1 || id > static_cast<std::int32_t>(mesh.borders.size())) return nullptr;
  return mesh.borders[static_cast<std::size_t>(id - 1)];
}

// bc value k (1-based) of a border, or the file's error naming the line.
double& cl_bc_value(BORDER_FV_1D& border, std::size_t k, const std::string& path, long line) {
  // The returned reference points into the border's own values, not into the local span, so the
  // caller's assignment changes the border.
  const std::span<double> values = border.bc_values();
  if (values.size() < k) {
    throw FileContentError(path, line,
                           border.describe_border() + " holds no boundary value " +
                               std::to_string(k) + " for its condition");
  }
  return values[k - 1];
}

}  // namespace

// Without the file only a warning is logged and the borders keep the conditions they had. Records
// are applied as they are read, so an error in record 3 leaves records 1 and 2 in force, and of
// two records for one end the later decides the kind.
void MESH_1D_FV::read_boundary_conditions_1d_fv() {
  logs[0].write_to_file("Read Boundary condition from file...", std::nullopt, std::nullopt, 0,
                        verbose);
  const std::string path = simulation_stem + ".cl";
  if (!file_exists(path)) {
    logs[0].write_warning_log_file("Missing file : .cl", verbose);
    return;
  }
  ftn::ListReader file = ftn::ListReader::from_file(path);
  std::int32_t n = 0;
  if (!file.read(n)) throw FileContentError(path, 1, "the file ends before its record count");
  // A record takes at least five values and their separators.
  if (n > static_cast<std::int64_t>(file.characters_left() / 10) + 1) {
    // The division rounds down, hence the extra one: 25 characters left allow 25 / 10 + 1 = 3
    // records.
    throw FileContentError(path, file.line_number(),
                           "announces " + std::to_string(n) + " conditions, more than it holds");
  }
  number_of_boundary_conditions = n;
  for (std::int32_t r = 1; r <= n; ++r) {
    std::int32_t zone = 0, polyline = 0, side = 0, kind = 0;
    double value = 0.0;
    if (!file.read(zone, polyline, side, kind, value)) {
      throw FileContentError(
          path, file.line_number() + 1,
          "the file ends before condition " + std::to_string(r) + " of " + std::to_string(n));
    }
    // Taken now because a rating curve reads a further record, which moves the reader's line on.
    const long line = file.line_number();
    require_finite(path, line, "the value of condition " + std::to_string(r), value);
    if (side != 1 && side != -1) {
      throw FileContentError(path, line, "side " + std::to_string(side) + " is neither 1 nor -1");
    }
    // The kind is held to the range of a signed byte: 300 is an error, while an unlisted code
    // within the range, such as 7, is passed over by the default branch.
    if (kind < -128 || kind > 127) {
      throw FileContentError(path, line, "kind " + std::to_string(kind) + " is outside -128..127");
    }
    const VECTOR* reach = cl_polyline(skeleton, zone, polyline);
    if (reach == nullptr) {
      throw FileContentError(
          path, line,
          "zone " + std::to_string(zone) + " has no polyline " + std::to_string(polyline));
    }
    BORDER_FV_1D* border = cl_end_border(*this, *reach, side);
    if (border == nullptr) {
      throw FileContentError(path, line,
                             "no border at that end of polyline " + std::to_string(polyline) +
                                 " of zone " + std::to_string(zone));
    }
    // Slot 1 takes depth, level and Froude values, slot 2 discharges. A break goes on to store the
    // kind below the switch; the default's continue skips that step.
    switch (kind) {
      case kBcWaterDepth:
      case kBcWaterLevel:
      case kBcFroude:
        cl_bc_value(*border, 1, path, line) = value;
        break;
      case kBcDischarge:
      case kBcDischargeAlias:
        cl_bc_value(*border, 2, path, line) = value;
        break;
      case kBcFree:
        break;
      case kBcImpervious:
        // Shares the discharge slot, set to zero whatever value the record carries.
        cl_bc_value(*border, 2, path, line) = 0.0;
        break;
      case kBcMobileDam:
        cl_bc_value(*border, 1, path, line) = 0.0;
        break;
      case kBcDepthSeries:
      case kBcLevelSeries: {
        cl_bc_value(*border, 1, path, line) = value;
        // A table already on the border is loaded again in place. The file name depends on the
        // simulation alone, so each series border loads the same file into its own table and
        // selects column 1.
        std::unique_ptr<TABULAR_VALUES>& series = border->extras().bc_series;
        if (!series) series = std::make_unique<TABULAR_VALUES>();
        series->load_tabular_values(simulation_stem + ".evolcl", 2);
        series->select_column_tabular_values(1, false);
        break;
      }
      case kBcRatingCurve: {
        cl_bc_value(*border, 1, path, line) = 0.0;
        const std::span<double> c = border->bc_coefficients();
        // The smaller of the border's room and the configured count is read, a negative count
        // being taken as zero: room for 6 with a count of 4 reads 4, and the last two keep what
        // they held.
        const std::size_t count = std::min(
            c.size(),
            static_cast<std::size_t>(std::max<std::int32_t>(0, number_of_bc_coefficients)));
        // The coefficients' record is consumed even when it holds none.
        const bool read = count == 0 ? file.read() : file.begin_statement();
        if (!read) {
          throw FileContentError(
              path, file.line_number() + 1,
              "the file ends before the coefficients of condition " + std::to_string(r));
        }
        if (count > 0) {
          // Read into a scratch vector first, so that a non-finite number throws before any of the
          // border's coefficients is overwritten.
          std::vector<double> coefficients(count);
          for (double& x : coefficients) file.read_item(x);
          file.end_statement();
          for (const double x : coefficients) {
            require_finite(path, file.line_number(),
                           "a coefficient of condition " + std::to_string(r), x);
          }
          std::copy(coefficients.begin(), coefficients.end(), c.begin());
        }
        break;
      }
      case kBcPid: {
        // The controller's number is the value truncated toward zero.
        const double t = std::trunc(value);
        // 2147483648 is 2 to the 31st, from which on the cast to a 32-bit integer below would be
        // undefined. The negated comparison refuses NaN as well. A value of 2.9 gives controller
        // 2, and -0.7 gives 0.
        if (!(std::fabs(t) < 2147483648.0)) {
          throw FileContentError(path, line, "no PID controller numbered " + std::to_string(t));
        }
        try {
          border->init_pid_border_fv_1d(static_cast<std::int32_t>(t));
        } catch (const ArgumentError& e) {
          // The controller's error knows nothing of the file, so the path and line are put on it
          // here.
          throw FileContentError(path, line, e.what());
        }
        break;
      }
      default:
        continue;  // junction ends and unknown codes change nothing
    }
    // Set last, so a record that throws leaves the former kind in place. The alias 31 is stored as
    // 3; the kinds that get here lie between 1 and 127 and fit the unsigned byte unchanged.
    border->bc_type = static_cast<std::uint8_t>(kind == kBcDischargeAlias ? kBcDischarge : kind);
  }
}

void MESH_1D_FV::write_boundary_conditions_1d_fv() const {
  std::string records;
  // The count heads the file but is known only after the walk, as unused polylines, ends without a
  // border and unlisted kinds are left out; the records therefore gather in a string first.
  std::int32_t written = 0;
  for (std::int32_t i = 1; i <= skeleton.zones.count(); ++i) {
    const ZONE& zone = *skeleton.zones(i);
    for (std::int32_t j = 1; j <= zone.vectors.count(); ++j) {
      const VECTOR& polyline = *zone.vectors(j);
      if (!polyline.used) continue;
      for (const std::int32_t side : {1, -1}) {
        const BORDER_FV_1D* border = cl_end_border(*this, polyline, side);
        if (border == nullptr) continue;
        const std::int32_t kind = border->bc_type;
        const std::span<double> values = border->bc_values();
        // A slot the border lacks is written as 0, where the reader would throw.
        const auto value = [&](std::size_t k) { return values.size() >= k ? values[k - 1] : 0.0; };
        double v = 0.0;
        std::string extra;
        switch (kind) {
          case kBcWaterDepth:
          case kBcWaterLevel:
          case kBcFroude:
          case kBcDepthSeries:
          case kBcLevelSeries:
            v = value(1);
            break;
          case kBcDischarge:
          case kBcDischargeAlias:
            v = value(2);
            break;
          // v stays 0: the reader ignores the number for a free end and stores 0 for the other
          // two.
          case kBcFree:
          case kBcImpervious:
          case kBcMobileDam:
            break;
          case kBcPid:
            if (!border->pid_controller()) continue;  // nothing that reads back
            v = border->pid_controller()->id;
            break;
          case kBcRatingCurve: {
            const std::span<double> c = border->bc_coefficients();
            for (std::size_t k = 0; k < c.size(); ++k) {
              extra += (k == 0 ? "" : " ") + ftn::list_record(c[k]);
            }
            // Added even when there are no coefficients, because the reader consumes one more
            // record after a rating curve in either case.
            extra += "\n";
            break;
          }
          default:
            continue;  // none, junction ends and codes the reader ignores
        }
        const std::int32_t code = kind == kBcDischargeAlias ? kBcDischarge : kind;
        records += ftn::list_record(i) + " " + ftn::list_record(j) + " " + ftn::list_record(side) +
                   " " + ftn::list_record(code) + " " + ftn::list_record(v) + "\n" + extra;
        // Counts conditions, not lines: a rating curve takes two lines and adds one, as the reader
        // expects.
        ++written;
      }
    }
  }
  write_text_file(output_stem + ".cl", ftn::list_record(written) + "\n" + records);
}

}  // namespace vorozo
