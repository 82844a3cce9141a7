// Infiltration of an earlier multiblock run: a ".fil" table of one series per
// zone and a ".inf" map on the run's global grid telling which zone each
// cell belongs to. When the map and the table disagree on the number of
// zones, the map wins and the table is cut or padded with zeros.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/grid_header.hpp"

namespace vorozo {

class PREV_SIMULATION;
class VECTOR;

class PREV_INFILTRATION {
 public:
  PREV_SIMULATION* parent = nullptr;  // not owned
  std::int32_t zone_count = 0;
  std::int32_t step_count = 0;
  // Rows 1..step_count of zone_count + 1 columns (time, then one value per
  // zone), row after row; see value().
  std::vector<double> series;
  std::vector<std::int32_t> zone_block;  // zone h at [h - 1]; 0 for no block
  bool zones_consistent = true;
  std::int32_t zone_count_change = 0;  // +1: the map has fewer zones, -1: more
  QUOR_INTEGER_2D zone_map;            // one patch per zone

  PREV_INFILTRATION() = default;
  PREV_INFILTRATION(const PREV_INFILTRATION&) = delete;
  PREV_INFILTRATION& operator=(const PREV_INFILTRATION&) = delete;

  // Row r (1-based), column c (0 the time, h zone h); no range check.
  double& value(std::int32_t r, std::int32_t c) noexcept {
    return series[static_cast<std::size_t>(r - 1) * columns() + static_cast<std::size_t>(c)];
  }
  double value(std::int32_t r, std::int32_t c) const noexcept {
    return series[static_cast<std::size_t>(r - 1) * columns() + static_cast<std::size_t>(c)];
  }
  std::size_t columns() const noexcept { return static_cast<std::size_t>(zone_count) + 1; }

  // The parent's generic name + ".fil". ArgumentError without a parent.
  void read_prev_infiltration_fil();
  // The table file at path: its zone count, then rows of a time and one
  // value per zone to the end of the file. Without rows the table stays as
  // it was. IoError when it cannot be read; FileContentError (file, line)
  // for a malformed or short row, a negative zone count, or rows the file
  // cannot hold.
  void read_prev_infiltration_fil(const std::string& path);

  // The parent's generic name + ".inf" on the parent's global grid, inside
  // its global contour. ArgumentError without a parent.
  void read_prev_infiltration_inf();
  // The map at path on grid (nbx x nby 4-byte integers); cells whose centre
  // lies inside contour are looked at. Zone h holds, in row order, the cells
  // whose value is h above the smallest value inside the contour; a map
  // with no cell inside defines no zone. The zone count is reconciled with
  // the table and zone_block made, all 0. IoError when the file cannot be
  // read, FileContentError naming it when it is short or its values spread
  // over more zones than can be held.
  void read_prev_infiltration_inf(const std::string& path, const HEADER_QUOR_GENERIC& grid,
                                  VECTOR& contour);
};

}  // namespace vorozo
