// Values extracted from a list of simulations (extracted_values.cpp): for
// each simulation and each closed, used polygon, the mean of one quantity
// over the cells the polygon covers, whatever part of each. Everything sits
// in one working folder:
//
//   "ListOfSim.txt"       free format: the count n on the first line (the
//                         rest of it ignored), then n simulation stems, one
//                         a line (quoted when they hold blanks, commas or
//                         slashes), used as written;
//   "ExtractZones.vec"    the polygons, a vector file read once, in the
//                         local frame of the first simulation's arrays;
//   "ExtractedValues.txt" the output, replaced: one F7.3 line a value,
//                         simulations in list order, then zones and their
//                         polygons in file order; NaN for a polygon that
//                         covers no cell of the arrays.
//
// A simulation of stem s holds s + ".hbin" (water depth), ".qxbin",
// ".qybin" (unit discharges) and ".top" (bed elevation), array files of
// 4-byte reals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorozo {

// Quantity codes: mean depth, mean qx, mean qy, mean depth plus mean bed
// elevation (the water level). Codes below 1 act as 1.
inline constexpr std::int8_t extract_depth = 1;
inline constexpr std::int8_t extract_qx = 2;
inline constexpr std::int8_t extract_qy = 3;
inline constexpr std::int8_t extract_level = 4;

// ArgumentError for a code above 4, before any file is written. IoError or
// FileContentError naming the file for a missing or malformed list or
// polygon file, or a list shorter than its count; Error naming the
// simulation whose translation differs from the first's, or whose second
// array lies on another grid than its depth. A polygon's box is clipped to
// the arrays' extent.
void extract_values_from_simulations(std::string_view directory, std::int8_t quantity);

// The simulation stems of a "ListOfSim.txt" (blanks around each removed).
// FileContentError naming the file and line for a missing or negative
// count, a name missing or null, or fewer names than the count.
std::vector<std::string> read_simulation_list(const std::string& path);

}  // namespace vorozo
