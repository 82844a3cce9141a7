// Time-area unit hydrographs of every river cell of a sub-basin set: list
// and local histograms from the lags of the hillslope cells, then the
// upstream and own-sub-basin histograms as shifted sums of local ones.
#include "hydrology/sub_basin_hydrographs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/sub_basin.hpp"
#include "mesh/internal_helpers.hpp"

namespace vorozo {

namespace {

using detail::cell_name;

// The longest histogram a unit hydrograph takes; refused before it is
// allocated.
constexpr std::int64_t kLongestHistogram = std::int64_t{1} << 28;

// A number of seconds or steps as a 32-bit integer, refused when it is not
// a finite number in range (a lag across a zero velocity, or the -1e200 of
// a list without cells).
std::int32_t whole_lag(double value, const NODE_2D_FD& cell, const char* what) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) {
    throw ArgumentError("unit hydrographs: the " + std::string(what) + " of the cell " +
                        cell_name(cell) + " is " + std::to_string(value) +
                        ", not a finite number within 32 bits");
  }
  return static_cast<std::int32_t>(value);
}

std::int32_t histogram_length(std::int64_t n, const NODE_2D_FD& cell) {
  if (n > kLongestHistogram) {
    throw ArgumentError("unit hydrographs: the cell " + cell_name(cell) + " would need " +
                        std::to_string(n) + " steps, more than 2^28");
  }
  return static_cast<std::int32_t>(n);
}

std::span<std::int32_t> river_integers(NODE_2D_FD_BASIN& river) {
  const std::span<std::int32_t> v = river.integer_values();
  if (v.size() < 4)
    throw ArgumentError("unit hydrographs: the river cell " + cell_name(river) +
                        " holds fewer than 4 integer values");
  return v;
}

double lag_of_cell(const NODE_2D_FD& cell) {
  const std::span<const double> v = cell.real_values();
  if (v.size() < 7)
    throw ArgumentError("unit hydrographs: the cell " + cell_name(cell) + " has no lag value");
  return v[6];
}

double list_area_sum(const SUB_BASIN_NODE_STATE& s) {
  double sum = 0.0;
  const auto n =
      std::min(static_cast<std::size_t>(std::max(s.nb_upstream_lists, 0)), s.list_areas.size());
  for (std::size_t k = 0; k < n; ++k) sum += s.list_areas[k];
  return sum;
}

// What the combination reads of an upstream river cell.
struct LocalHistogram {
  std::int32_t step_lag = 0;  // integer value 2
  std::int32_t length = 0;    // ordinates of its local hydrograph
  const std::int32_t* counts = nullptr;
  double list_areas = 0.0;
};

LocalHistogram local_histogram_of(const NODE_2D_FD_BASIN& m) {
  LocalHistogram h;
  const std::span<const std::int32_t> iv = m.integer_values();
  h.step_lag = iv.size() >= 2 ? iv[1] : 0;
  const SUB_BASIN_NODE_STATE* s = m.find_sub_basin_state();
  if (s == nullptr) return h;
  h.list_areas = list_area_sum(*s);
  if (const UNIT_HYDROGRAPH* u = s->local_hydrograph.get()) {
    h.length = std::clamp(u->nb_ordinates, 0, static_cast<std::int32_t>(u->area_counts.size()));
    h.counts = u->area_counts.data();
  }
  return h;
}

// The histogram of the river cell's local hydrograph plus those of the
// cells listed, each moved later by its lag in steps less a, into target;
// returns the listed cells' list areas. lookup gives a listed cell's
// LocalHistogram, read once into gathered, whose room is reused from one
// river cell to the next: no allocation per listed cell.
template <class Lookup>
double combine_histograms(const NODE_2D_FD_BASIN& river, const UNIT_HYDROGRAPH& local,
                          std::int32_t a, const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& listed,
                          std::int32_t dt, UNIT_HYDROGRAPH& target, Lookup lookup,
                          std::vector<LocalHistogram>& gathered) {
  const std::int32_t own =
      std::clamp(local.nb_ordinates, 0, static_cast<std::int32_t>(local.area_counts.size()));
  std::int64_t length = own;
  double areas = 0.0;
  gathered.clear();
  for (const NODE_2D_FD_BASIN* m : listed.in_use()) {
    if (m == nullptr) continue;
    const LocalHistogram& h = gathered.emplace_back(lookup(*m));
    const std::int64_t shift = std::int64_t{h.step_lag} - a;
    if (h.length > 0 && shift < 0) {
      throw ArgumentError("unit hydrographs: the river cell " + cell_name(*m) + " above " +
                          cell_name(river) + " lags " + std::to_string(-shift) +
                          " steps less than it");
    }
    length = std::max(length, shift + h.length);
    areas += h.list_areas;
  }
  const std::int32_t c = histogram_length(length, river);
  target.time_step = dt;
  target.uh_type = local.uh_type;
  target.area_counts.assign(static_cast<std::size_t>(c), 0);
  std::int32_t* out = target.area_counts.data();
  std::copy_n(local.area_counts.data(), own, out);
  for (const LocalHistogram& h : gathered) {
    std::int32_t* to = out + (h.step_lag - a);
    for (std::int32_t j = 0; j < h.length; ++j) to[j] += h.counts[j];
  }
  return areas;
}

template <class Lookup>
void combine_upstream(NODE_2D_FD_BASIN& river, std::int32_t dt, Lookup lookup,
                      std::vector<LocalHistogram>& gathered) {
  SUB_BASIN_NODE_STATE& s = river.sub_basin_state();
  const std::int32_t a = river_integers(river)[1];
  if (!s.local_hydrograph) s.local_hydrograph = std::make_unique<UNIT_HYDROGRAPH>();
  const UNIT_HYDROGRAPH& local = *s.local_hydrograph;
  if (!s.upstream_river_nodes) {
    throw ArgumentError("unit hydrographs: the river cell " + cell_name(river) +
                        " has no list of upstream river cells");
  }
  if (!s.upstream_hydrograph) s.upstream_hydrograph = std::make_unique<UNIT_HYDROGRAPH>();
  combine_histograms(river, local, a, *s.upstream_river_nodes, dt, *s.upstream_hydrograph, lookup,
                     gathered);
  s.upstream_hydrograph->area_of_influence = s.upstream_area;
  s.upstream_hydrograph->compute_unit_hydrograph();
  if (s.own_sub_basin_river_nodes) {
    if (!s.own_sub_basin_hydrograph)
      s.own_sub_basin_hydrograph = std::make_unique<UNIT_HYDROGRAPH>();
    const double areas = combine_histograms(river, local, a, *s.own_sub_basin_river_nodes, dt,
                                            *s.own_sub_basin_hydrograph, lookup, gathered);
    s.own_sub_basin_hydrograph->area_of_influence = list_area_sum(s) + areas;
    s.own_sub_basin_hydrograph->compute_unit_hydrograph();
  }
}

// Lag in whole steps of a real number of seconds.
std::int32_t lag_steps(double seconds, double dt, const NODE_2D_FD& cell, const char* what) {
  return whole_lag(std::floor(seconds / dt), cell, what);
}

}  // namespace

void compute_unit_hydrograph_node_2d_fd_basin(NODE_2D_FD_BASIN& river, double dt,
                                              std::optional<std::int32_t> fixed_length) {
  const std::span<std::int32_t> iv = river_integers(river);
  if (!(dt >= 1.0 && dt < 2147483648.0)) {
    throw ArgumentError("unit hydrographs: time step " + std::to_string(dt) +
                        " s is not a number of seconds from 1 within 32 bits");
  }
  const auto b = static_cast<std::int32_t>(dt);
  const std::int32_t seconds = whole_lag(std::trunc(lag_of_cell(river)), river, "lag");
  const std::int32_t a = seconds / b;
  iv[2] = seconds;
  iv[1] = a;
  const std::int32_t z =
      lag_steps(river.max_list_value_node_2d_fd_basin(7), dt, river, "largest hillslope lag");
  const std::int64_t n = std::int64_t{z} - a;

  SUB_BASIN_NODE_STATE& s = river.sub_basin_state();
  if (!s.local_hydrograph) s.local_hydrograph = std::make_unique<UNIT_HYDROGRAPH>();
  UNIT_HYDROGRAPH& local = *s.local_hydrograph;
  local.uh_type = 4;
  local.time_step = b;
  local.area_of_influence = list_area_sum(s);
  if (n < 1) {
    local.nb_ordinates = 0;
    return;
  }
  const std::int32_t length = histogram_length(n, river);
  const std::int64_t concentration = std::int64_t{b} * length;
  if (concentration > 2147483647) {
    throw ArgumentError("unit hydrographs: the concentration time of the cell " + cell_name(river) +
                        " passes 32 bits of seconds");
  }
  local.area_counts.assign(static_cast<std::size_t>(length), 0);
  iv[3] = static_cast<std::int32_t>(concentration);

  const auto lists = static_cast<std::size_t>(std::max(s.nb_upstream_lists, 0));
  if (lists > s.upstream_lists.size()) {
    throw ArgumentError("unit hydrographs: the river cell " + cell_name(river) + " counts " +
                        std::to_string(lists) + " lists and holds " +
                        std::to_string(s.upstream_lists.size()));
  }
  // Made once at the count of lists; a later run with more lists adds the
  // places it needs.
  if (s.list_hydrographs.size() < lists) s.list_hydrographs.resize(lists);
  for (std::size_t v = 0; v < lists; ++v) {
    UNIT_HYDROGRAPH& w = s.list_hydrographs[v];
    const auto list_number = static_cast<std::int32_t>(v + 1);
    const std::int32_t top = fixed_length
                                 ? *fixed_length
                                 : lag_steps(river.max_list_value_node_2d_fd_basin(7, list_number),
                                             dt, river, "largest lag of an upstream list");
    const std::int32_t m =
        histogram_length(std::max<std::int64_t>(1, std::int64_t{top} - a), river);
    if (m > length) {
      throw ArgumentError("unit hydrographs: a fixed length of " + std::to_string(top) +
                          " steps outgrows the local histogram of the cell " + cell_name(river));
    }
    w.area_counts.assign(static_cast<std::size_t>(m), 0);
    std::int32_t* counts = w.area_counts.data();
    counts[0] = 1;  // the river cell itself
    for (const NODE_2D_FD_BASIN* c : s.upstream_lists[v].in_use()) {
      const std::int64_t k =
          std::max<std::int64_t>(1, std::int64_t{lag_steps(lag_of_cell(*c), dt, *c, "lag")} - a);
      if (k > m) {
        throw ArgumentError("unit hydrographs: the cell " + cell_name(*c) + " lags past the " +
                            std::to_string(m) + " steps fixed for its list");
      }
      ++counts[k - 1];
    }
    std::int32_t* sum = local.area_counts.data();
    for (std::int32_t j = 0; j < m; ++j) sum[j] += counts[j];
    w.uh_type = 4;
    w.time_step = b;
    w.area_of_influence = v < s.list_areas.size() ? s.list_areas[v] : 0.0;
    w.compute_unit_hydrograph();
  }
  local.compute_unit_hydrograph();
}

void compute_unit_hydrograph_variant_node_2d_fd_basin(NODE_2D_FD_BASIN& river, std::int32_t dt) {
  std::vector<LocalHistogram> gathered;
  combine_upstream(river, dt, local_histogram_of, gathered);
}

void SUB_BASIN::build_unit_hydrographs_sub_basin() {
  static constexpr const char* op = "build_unit_hydrographs_sub_basin";
  log_line("Construction des hydrogrammes unitaires");
  const std::int32_t dt = calibration_time_step;
  if (dt < 1) {
    throw ArgumentError(std::string(op) + ": calibration time step " + std::to_string(dt) +
                        " s is not positive");
  }
  concentration_time_min = 1000000000;
  concentration_time_max = 0;
  river_lag_min = 1000000000;
  river_lag_max = 0;
  useful_rain_min = 1000000000;
  useful_rain_max = 0;
  const std::span<NODE_2D_FD_BASIN* const> rivers = river_nodes.in_use();
  for (NODE_2D_FD_BASIN* r : rivers) r->compute_list_areas_node_2d_fd_basin();

  // What the sums over the river cells above each one read of those cells,
  // gathered by table entry into flat records: the pairs number about the
  // river cells times their mean depth, and a lookup of each cell's side
  // state per pair would cost most of the run.
  std::vector<LocalHistogram> table;
  std::vector<NODE_2D_FD_BASIN*> tabled;
  std::vector<std::int32_t> slot;
  if (drainage_basin != nullptr && !rivers.empty()) {
    slot.assign(static_cast<std::size_t>(std::max(drainage_basin->node_count, 0)) + 1, -1);
    table.reserve(rivers.size());
    for (NODE_2D_FD_BASIN* r : rivers) {
      const std::int32_t k = r->position_number;
      if (k < 1 || k > drainage_basin->node_count || drainage_basin->node(k) != r) continue;
      slot[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(table.size());
      table.push_back(local_histogram_of(*r));
      tabled.push_back(r);
    }
  }
  const auto lookup = [&](const NODE_2D_FD_BASIN& m) {
    const std::int32_t k = m.position_number;
    if (k >= 1 && static_cast<std::size_t>(k) < slot.size()) {
      const std::int32_t at = slot[static_cast<std::size_t>(k)];
      if (at >= 0 && drainage_basin->node(k) == &m) return table[static_cast<std::size_t>(at)];
    }
    return local_histogram_of(m);
  };

  // The upstream area: the cell's list areas, then those of each river
  // cell above it, added in list order (the node's own sum, read flat).
  for (NODE_2D_FD_BASIN* r : rivers) {
    SUB_BASIN_NODE_STATE& s = r->sub_basin_state();
    if (!s.upstream_river_nodes) {
      throw ArgumentError(std::string(op) + ": the river cell " + cell_name(*r) +
                          " has no list of upstream river cells");
    }
    double sum = list_area_sum(s);
    for (const NODE_2D_FD_BASIN* m : s.upstream_river_nodes->in_use()) {
      if (m != nullptr) sum += lookup(*m).list_areas;
    }
    s.upstream_area = sum;
  }

  for (NODE_2D_FD_BASIN* r : rivers) {
    compute_unit_hydrograph_node_2d_fd_basin(*r, static_cast<double>(dt));
    const std::span<const std::int32_t> iv = r->integer_values();
    const std::int64_t e = iv[3];
    const std::int64_t f = iv[2];
    if (e >= 1) {
      concentration_time_max = std::max(concentration_time_max, e);
      concentration_time_min = std::min(concentration_time_min, e);
      useful_rain_max = std::max(useful_rain_max, e + f);
      useful_rain_min = std::min(useful_rain_min, f);
    }
    river_lag_max = std::max(river_lag_max, f);
    river_lag_min = std::min(river_lag_min, f);
  }
  for (std::size_t k = 0; k < tabled.size(); ++k) table[k] = local_histogram_of(*tabled[k]);
  std::vector<LocalHistogram> gathered;
  for (NODE_2D_FD_BASIN* r : rivers) combine_upstream(*r, dt, lookup, gathered);

  write_concentration_time_map_sub_basin();

  Console& out = console();
  out.write_line(ftn::list_record("Surface totale ", total_area));
  out.write_line(ftn::list_record("Temps de concentration min", concentration_time_min));
  out.write_line(ftn::list_record("Temps de concentration max", concentration_time_max));
  out.write_line(ftn::list_record("Déphasage en rivière min", river_lag_min));
  out.write_line(ftn::list_record("Déphasage en rivière max", river_lag_max));
  out.write_line(ftn::list_record("Pluie utile min", useful_rain_min));
  out.write_line(ftn::list_record("Pluie utile max", useful_rain_max));
}

}  // namespace vorozo
