// Scattered points of "x y z" text files onto a regular grid.
//
// A line holding text where a number stands, or fewer than three numbers, is
// refused with the file and line: reading on into the next line, as a plain
// free-format read would, shifts every later point by one value.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/grid.hpp"
#include "core/text.hpp"

namespace vorozo {

namespace {

// The points of one file, in order; blank lines are skipped.
class XyzPoints {
 public:
  explicit XyzPoints(const std::string& path)
      : path_(path), reader_(ftn::ListReader::stream_from_file(path)) {}

  bool next(double& x, double& y, double& z) {
    if (!reader_.begin_statement()) return false;
    const long line = reader_.line_number();
    read_one(x, line);
    read_one(y, line);
    read_one(z, line);
    reader_.end_statement();
    if (!std::isfinite(x) || !std::isfinite(y)) {
      throw FileContentError(path_, line, "a point's x and y are finite numbers");
    }
    return true;
  }

 private:
  void read_one(double& value, long line) {
    reader_.read_item(value);
    if (reader_.last_item_null() || reader_.line_number() != line) {
      throw FileContentError(path_, line, "a point is three numbers on one line: x y z");
    }
  }

  std::string path_;
  ftn::ListReader reader_;
};

constexpr double kNoSpacing = 1e30;

// Cells along one axis for a span of `steps` cell sizes.
std::int32_t axis_cells(const std::string& path, double steps) {
  if (!(steps < 2147483646.0)) {
    throw FileContentError(path, 0,
                           "the points span more than 2147483647 cells of their smallest spacing");
  }
  return int_trunc(steps) + 1;
}
// A derived grid holds at most this many cells per point: a grid far emptier
// than its points comes from a spacing the user did not mean (two points a
// hair apart), and would take memory that nothing in the file backs.
constexpr std::int64_t kCellsPerPoint = 100;
constexpr float kMaximumMarker = -99999.0f;
constexpr float kMinimumMarker = 99999.0f;

}  // namespace

HEADER_QUOR_ARRAY QUOR_ARRAY::header_from_xyz_file(std::string_view name) const {
  const std::string path = clean_text(name);
  XyzPoints points(path);
  double sx = kNoSpacing;
  double sy = kNoSpacing;
  double min_x = 0.0, max_x = 0.0, min_y = 0.0, max_y = 0.0;
  double x = 0.0, y = 0.0, z = 0.0;
  std::int64_t count = 0;
  if (points.next(x, y, z)) {
    // Spacings are measured from the first point, not between neighbours.
    const double x0 = x;
    const double y0 = y;
    min_x = max_x = x0;
    min_y = max_y = y0;
    do {
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
      const double ax = std::fabs(x - x0);
      const double ay = std::fabs(y - y0);
      if (ax > kGridTolerance && ax < sx) sx = ax;
      if (ay > kGridTolerance && ay < sy) sy = ay;
      ++count;
    } while (points.next(x, y, z));
  }
  HEADER_QUOR_ARRAY header;
  header.reset_header();
  header.dx = sx;
  header.dy = sy;
  // Points on a lattice of the found step lie on cell centres.
  header.origx = min_x - 0.5 * sx;
  header.origy = min_y - 0.5 * sy;
  header.nbx = axis_cells(path, (max_x - min_x) / sx);
  header.nby = axis_cells(path, (max_y - min_y) / sy);
  const std::int64_t cells = std::int64_t{header.nbx} * header.nby;
  if (cells > kCellsPerPoint * std::max<std::int64_t>(count, 1)) {
    throw FileContentError(path, 0,
                           "the points' spacing of " + ftn::format_scientific(sx, 0, 6) + " by " +
                               ftn::format_scientific(sy, 0, 6) + " makes " +
                               std::to_string(header.nbx) + " x " + std::to_string(header.nby) +
                               " cells, more than " + std::to_string(kCellsPerPoint) +
                               " for each of the " + std::to_string(count) + " points");
  }
  return header;
}

void QUOR_REAL_2D::import_xyz_real_2d(std::string_view name, std::int32_t operator_code) {
  const std::string path = clean_text(name);
  if (nbx == 0 || nby == 0) init_real_2d(header_from_xyz_file(path));
  if (operator_code != xyz_last_value && operator_code != xyz_average &&
      operator_code != xyz_maximum && operator_code != xyz_minimum) {
    return;
  }
  if (!values.allocated()) allocate_data_real_2d();
  if (values.size() != cell_count()) {
    throw ArgumentError("import_xyz_real_2d: the array holds " + std::to_string(values.size()) +
                        " values for " + std::to_string(cell_count()) + " cells");
  }

  float* const cells = values.data();
  const std::size_t n = values.size();
  // Integer counts: a 4-byte real count stops growing at 2^24 points.
  std::vector<std::uint32_t> counts;
  if (operator_code == xyz_maximum) std::fill(cells, cells + n, kMaximumMarker);
  if (operator_code == xyz_minimum) std::fill(cells, cells + n, kMinimumMarker);
  if (operator_code == xyz_average) counts.assign(n, 0);

  const double x0 = origx + translx;
  const double y0 = origy + transly;
  const std::size_t row = static_cast<std::size_t>(nbx);
  XyzPoints points(path);
  double x = 0.0, y = 0.0, z = 0.0;
  while (points.next(x, y, z)) {
    const std::int32_t i = cell_index(x, x0, dx);
    const std::int32_t j = cell_index(y, y0, dy);
    if (i < 1 || i > nbx || j < 1 || j > nby) continue;
    const std::size_t k = static_cast<std::size_t>(j - 1) * row + static_cast<std::size_t>(i - 1);
    float& cell = cells[k];
    switch (operator_code) {
      case xyz_last_value:
        cell = static_cast<float>(z);
        break;
      case xyz_maximum:
        cell = static_cast<float>(std::max(z, static_cast<double>(cell)));
        break;
      case xyz_minimum:
        cell = static_cast<float>(std::min(z, static_cast<double>(cell)));
        break;
      default:  // average
        cell = static_cast<float>(static_cast<double>(cell) + z);
        ++counts[k];
        break;
    }
  }

  if (operator_code == xyz_maximum || operator_code == xyz_minimum) {
    const float marker = operator_code == xyz_maximum ? kMaximumMarker : kMinimumMarker;
    std::replace(cells, cells + n, marker, 0.0f);
  } else if (operator_code == xyz_average) {
    for (std::size_t k = 0; k < n; ++k) {
      if (counts[k] > 0) cells[k] /= static_cast<float>(counts[k]);
    }
  }
}

}  // namespace vorozo
