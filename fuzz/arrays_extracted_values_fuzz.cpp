// seeds: fuzz/seeds/arrays_extracted_values_fuzz
// Values extracted over polygons from one simulation: the first byte says
// which file the rest replaces (the polygons "ExtractZones.vec", or the
// header text or values of the depth, qx or bed arrays); the others are
// those of tests/data/arrays/extraction, and the list names the
// simulation. Each quantity gives one line per closed, used polygon, each
// the mean of covered cells: NaN, asterisks where F7.3 cannot hold it, or
// a value within the range of the array's cells (Inf where the sum
// overflows).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/extracted_values.hpp"
#include "fuzz_support.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"

namespace {

using namespace vorozo;

constexpr std::array<const char*, 7> files = {"ExtractZones.vec", "sim.hbin.txt", "sim.hbin",
                                              "sim.qxbin.txt",    "sim.qxbin",    "sim.top.txt",
                                              "sim.top"};

const std::array<std::string, 7>& valid_files() {
  static const std::array<std::string, 7> bytes = [] {
    std::array<std::string, 7> b;
    for (std::size_t i = 0; i < b.size(); ++i) {
      b[i] = read_binary_file(std::string(VOROZO_SOURCE_DIR) + "/tests/data/arrays/extraction/" +
                              files[i]);
    }
    return b;
  }();
  return bytes;
}

struct Range {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  bool nan = false;
};

Range range_of(const QUOR_REAL_2D& a) {
  Range r;
  for (std::size_t c = 0; c < a.cell_count(); ++c) {
    const double v = a.values[c];
    if (v != v) {
      r.nan = true;
      continue;
    }
    r.low = std::min(r.low, v);
    r.high = std::max(r.high, v);
  }
  return r;
}

// The closed, used polygons the extraction walks, counted as it reads them.
std::size_t closed_used_polygons(const std::string& path, double tx, double ty) {
  ZONES zones;
  zones.read_zones(path, tx, ty);
  std::size_t n = 0;
  for (const auto& zone : zones.zones) {
    for (const auto& polygon : zone->vectors) n += polygon->used && polygon->closed();
  }
  return n;
}

void check_output(const std::string& folder, std::int8_t code) {
  extract_values_from_simulations(folder, code);
  QUOR_REAL_2D depth;
  depth.read_file_array(folder + "/sim.hbin");
  QUOR_REAL_2D second;
  const char* other = code == extract_qx ? "/sim.qxbin" : code == extract_level ? "/sim.top" : "";
  Range range = range_of(depth);
  if (*other != '\0') {
    second.read_file_array(folder + other);
    const Range r = range_of(second);
    if (code == extract_qx) {
      range = r;
    } else {
      range.low += r.low;
      range.high += r.high;
      range.nan = range.nan || r.nan;
    }
  }
  const std::size_t polygons =
      closed_used_polygons(folder + "/ExtractZones.vec", depth.translx, depth.transly);
  std::istringstream out(read_binary_file(folder + "/ExtractedValues.txt"));
  std::size_t lines = 0;
  for (std::string line; std::getline(out, line); ++lines) {
    fuzz::check(line.size() == 7, "an output line that is not F7.3: \"" + line + "\"");
    // No cell covered, a sum beyond single precision, a mean beyond F7.3.
    if (line.find_first_of("NI*") != std::string::npos) continue;
    char* end = nullptr;
    const double v = std::strtod(line.c_str(), &end);
    fuzz::check(end == line.c_str() + line.size(), "an output line that is not a number");
    if (range.nan || !(range.low <= range.high)) continue;
    // The mean is summed in single precision and written to 3 decimals.
    const double slack = 5e-4 + 1e-5 * std::max(std::fabs(range.low), std::fabs(range.high));
    fuzz::check(v >= range.low - slack && v <= range.high + slack,
                "a mean outside the values it is taken over: " + line);
  }
  fuzz::check(lines == polygons, "an output of " + std::to_string(lines) + " lines for " +
                                     std::to_string(polygons) + " closed, used polygons");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::clear_folder();
  const std::size_t replaced = data[0] % files.size();
  for (std::size_t i = 0; i < files.size(); ++i) {
    fuzz::file_with(i == replaced ? fuzz::bytes(data + 1, size - 1) : valid_files()[i], files[i]);
  }
  const std::string folder = fuzz::folder().path();
  fuzz::file_with("1\n'" + folder + "/sim'\n", "ListOfSim.txt");
  for (const std::int8_t code : {extract_depth, extract_qx, extract_level}) {
    fuzz::accept_errors([&] { check_output(folder, code); });
  }
  return 0;
}
