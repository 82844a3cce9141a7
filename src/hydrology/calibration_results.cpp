// The calibrated rain turned into discharge at the river nodes, and the
// discharge written reach by reach, with a figure along the reaches.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/log_file.hpp"
#include "core/number_text.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/sub_basin.hpp"
#include "statistics/gnuplot_figure.hpp"

namespace vorozo {

namespace {

// rain in mm/h over km² to m³/s
constexpr double kDischargeFactor = 1.0 / 3.6;
// A label's name is cut here, before escaping, so no escape is split.
constexpr std::size_t kLabelNameLength = 500;
// The label stands this far above its point.
constexpr double kLabelRise = 0.3;

// The discharge of a node at the calibration date from its response
// hydrograph, rebuilt for that date first.
void convolve_node(NODE_2D_FD_BASIN& node, const SUB_BASIN& set, bool with_base) {
  // Must come first: it creates the response hydrograph if there is none, so the pointer below can
  // be dereferenced.
  node.init_unit_hydrograph_node_2d_fd_basin(set.calibration_date, set.measured_series);
  SUB_BASIN_NODE_STATE& s = node.sub_basin_state();
  const UNIT_HYDROGRAPH& r = *s.response_hydrograph;
  const double v = r.value_unit_hydrograph(set.calibration_steps, set.calibrated_rain);
  // 1.8 mm/h over 10 km² gives 1.8 * 10 / 3.6 = 5 m³/s.
  s.convolved_discharge = v * r.area_of_influence * kDischargeFactor;
  // The base discharge is the sum of the values measured at stations upstream, already a
  // discharge, so it takes neither the area nor the factor.
  if (with_base) s.convolved_discharge += r.base_discharge;
}

void log_convolution(const SUB_BASIN& set) {
  if (set.log_file != nullptr)
    set.log_file->write_to_file("Convolution du resultat", {}, {}, 0, true);
}

// Position 0 stands for a missing node or one without state.
std::int32_t position_of(const NODE_2D_FD_BASIN* node) {
  const SUB_BASIN_NODE_STATE* s = node == nullptr ? nullptr : node->find_sub_basin_state();
  return s == nullptr ? 0 : s->reach_position;
}

// The nodes of a reach from its upstream end down: to its last node, a
// node without a downstream one, or the reach's length, whichever comes
// first, and never more than the grid has nodes.
std::vector<NODE_2D_FD_BASIN*> reach_nodes(const REACH& reach, std::int64_t node_bound) {
  std::vector<NODE_2D_FD_BASIN*> nodes;
  // Positions 4 to 9 give 6 nodes. A last node placed before the first gives 0 and an empty walk.
  // The 64-bit arithmetic keeps the difference from overflowing.
  const std::int64_t length = std::max<std::int64_t>(
      std::int64_t{position_of(reach.last_node)} - position_of(reach.first_node) + 1, 0);
  const std::int64_t bound = std::min(length, node_bound);
  for (NODE_2D_FD_BASIN* node = reach.first_node;
       node != nullptr && static_cast<std::int64_t>(nodes.size()) < bound;
       node = node->downstream()) {
    nodes.push_back(node);
    // Tested after the push, so the last node belongs to the walk.
    if (node == reach.last_node) break;
  }
  return nodes;
}

// The value left by the latest convolution, or 0 for a node never convolved. The node itself must
// not be null.
double discharge_of(const NODE_2D_FD_BASIN* node) {
  const SUB_BASIN_NODE_STATE* s = node->find_sub_basin_state();
  return s == nullptr ? 0.0 : s->convolved_discharge;
}

// Zero without a state, a distance the outlet itself does not have, since it stands at 1.
double distance_of(const NODE_2D_FD_BASIN* node) {
  const SUB_BASIN_NODE_STATE* s = node->find_sub_basin_state();
  return s == nullptr ? 0.0 : s->river_distance;
}

// At most `length` bytes of the text, not ending inside a UTF-8 sequence.
std::string_view cut_utf8(std::string_view text, std::size_t length) {
  if (text.size() <= length) return text;
  // text[end] is the first byte dropped; while it continues a character, the cut moves back.
  // Cutting "n\xC3\xA9" at 2 bytes would split the second character, so only "n" is kept.
  std::size_t end = length;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

// Computes the outlet and the river nodes of its own sub-basin, base discharge included. The
// number of steps and the rain are used as they stand, so they must be set beforehand. Without an
// outlet node nothing is computed.
void SUB_BASIN::convolve_all_sub_basin(std::int32_t i) {
  log_convolution(*this);
  NODE_2D_FD_BASIN* node = get_outlet_node_sub_basin(i, 0);
  if (node == nullptr) return;
  convolve_node(*node, *this, true);
  const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN* own =
      node->sub_basin_state().own_sub_basin_river_nodes.get();
  if (own == nullptr) return;
  for (NODE_2D_FD_BASIN* n : own->in_use()) {
    if (n != nullptr) convolve_node(*n, *this, true);
  }
}

// Computes the outlet alone, from rain only, without the base discharge. Unlike
// convolve_all_sub_basin it first derives calibration_hours and calibration_steps from
// useful_rain_max, and both members keep the new values, even when there is no outlet node.
void SUB_BASIN::convolve_one_sub_basin(std::int32_t i) {
  static constexpr const char* op = "convolve_one_sub_basin";
  log_convolution(*this);
  // The step is a divisor below, so zero has to be refused here.
  if (calibration_time_step <= 0) {
    throw ArgumentError(std::string(op) + ": calibration time step " +
                        std::to_string(calibration_time_step) + " s is not positive");
  }
  const double hours = std::ceil(static_cast<double>(useful_rain_max) / 3600.0);
  // 7300 s round up to 3 hours; with a step of 900 s that makes (3 - 1) * 4 + 1 = 9 steps. The
  // steps per hour come from an integer division.
  const double steps = (hours - 1.0) * static_cast<double>(3600 / calibration_time_step) + 1.0;
  constexpr double int32_max = std::numeric_limits<std::int32_t>::max();
  constexpr double int32_min = std::numeric_limits<std::int32_t>::min();
  // Checked while still in double, because converting an out-of-range value to a 32-bit integer is
  // undefined. Written as a negated condition so that a NaN is refused too.
  if (!(hours <= int32_max && hours >= int32_min && steps <= int32_max && steps >= int32_min)) {
    throw ArgumentError(std::string(op) + ": " + std::to_string(useful_rain_max) +
                        " s give more hours or calibration steps than 32 bits hold");
  }
  calibration_hours = static_cast<std::int32_t>(hours);
  calibration_steps = static_cast<std::int32_t>(steps);
  NODE_2D_FD_BASIN* node = get_outlet_node_sub_basin(i, 0);
  if (node != nullptr) convolve_node(*node, *this, false);
}

// Walks each reach once and uses the same walks for the file and the curves, so both show the same
// nodes. The discharges must have been convolved before; nothing is computed here.
void SUB_BASIN::write_results_sub_basin() {
  if (log_file != nullptr) log_file->write_to_file("Ecriture des resultats", {}, {}, 0, echo_log);
  // Without a basin only the reach's own length limits a walk.
  const std::int64_t node_bound = drainage_basin == nullptr
                                      ? std::numeric_limits<std::int64_t>::max()
                                      : std::max<std::int64_t>(drainage_basin->node_count, 0);
  std::vector<std::vector<NODE_2D_FD_BASIN*>> walks;
  walks.reserve(reaches.size());
  for (const REACH& reach : reaches) walks.push_back(reach_nodes(reach, node_bound));

  TextFileWriter file(
      concat_clean_texts(results_stem, "_Q_" + calibration_date.format_date_time(true, '-', true)));
  std::string& out = file.buffer();
  // One line per node with x, y and discharge, reach after reach, without a header or a separator
  // between reaches.
  for (const std::vector<NODE_2D_FD_BASIN*>& walk : walks) {
    for (const NODE_2D_FD_BASIN* node : walk) {
      ftn::append_fixed(out, node->position.x, 15, 6);
      out += '\t';
      ftn::append_fixed(out, node->position.y, 15, 6);
      out += '\t';
      ftn::append_fixed(out, discharge_of(node), 15, 6);
      out += '\n';
      file.flush_if_large();
    }
  }
  file.close();
  // The text file is complete by now, whether or not a figure is wanted.
  if (!plot_calibration) return;

  // One curve per reach, in the order of the walks, and a last one for the station points.
  std::vector<GPF_VECTOR> curves(walks.size() + 1);
  for (std::size_t r = 0; r < walks.size(); ++r) {
    GPF_VECTOR& curve = curves[r];
    for (const NODE_2D_FD_BASIN* node : walks[r]) {
      curve.x.push_back(distance_of(node));
      curve.y.push_back(discharge_of(node));
    }
    curve.line_spec = "title \"bras n\xC3\xA9 " + std::to_string(r + 1) + "\"";
  }
  // The reference stays valid because curves is not resized after this.
  GPF_VECTOR& points = curves.back();
  points.line_spec = "with points pointtype 5";

  GPF figure;
  figure.set_numbered_filename_gpf();
  figure.set_options_gpf("set format x \"%.0f\"");
  figure.set_options_gpf("set format y \"%.0f\"");
  figure.set_title_gpf(
      "D\xC3\xA9"
      "bits en date du " +
      calibration_date.format_date_time(true));
  const auto stations = static_cast<std::size_t>(std::max(stations_kind1.count, 0));
  for (std::size_t g = 0; g < stations && g < stations_kind1.stations.size(); ++g) {
    const LIST_OF_STATIONS& entry = stations_kind1.stations[g];
    // Node numbers count from 1. A station with no node, or a number beyond the basin's nodes, is
    // left off the figure.
    const NODE_2D_FD_BASIN* node =
        drainage_basin == nullptr || entry.node < 1 ||
                static_cast<std::size_t>(entry.node) > drainage_basin->nodes.size()
            ? nullptr
            : as_node_2d_fd_basin(drainage_basin->node(entry.node));
    if (node == nullptr) continue;
    const SUB_BASIN_NODE_STATE* s = node->find_sub_basin_state();
    // Also counted from 1, with 0 for no series: index 2 reads measured_series[1].
    const std::int32_t k = s == nullptr ? 0 : s->discharge_station_index;
    const DISCRETE_VARIABLE* measured =
        k >= 1 && static_cast<std::size_t>(k) <= measured_series.size()
            ? &measured_series[static_cast<std::size_t>(k - 1)]
            : nullptr;
    const bool missing =
        measured == nullptr || measured->is_missing_at_date_discrete_variable(calibration_date);
    const double x = distance_of(node);
    // A station without a measurement at the date is drawn at its computed discharge, and its
    // label then starts with "c ". measured is dereferenced only when missing is false, which
    // rules out null.
    const double y =
        missing ? discharge_of(node) : measured->value_at_date_discrete_variable(calibration_date);
    points.x.push_back(x);
    points.y.push_back(y);
    const std::string_view name =
        cut_utf8(trim_trailing_blanks(entry.station.title_1), kLabelNameLength);
    // Placed in data coordinates: a point at 12.5 gets its label at 12.8. The numbers are trimmed
    // so that no padding surrounds the comma.
    figure.set_options_gpf(std::string(missing ? "set label \"c " : "set label \"") +
                           escape_gnuplot_text(name) + "\" at " +
                           std::string(trim_blanks(double_to_text(x))) + "," +
                           std::string(trim_blanks(double_to_text(y + kLabelRise))) + " center");
  }
  figure.set_persist_gpf("on");
  // Comes last, since the labels and options have to be set before the figure is drawn.
  figure.plot_curves_gpf(curves);
}

}  // namespace vorozo
