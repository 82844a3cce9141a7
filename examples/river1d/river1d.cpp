// A flood routed down a small river through the external driver of the 1-D
// network, as a coupling program would drive it: the model directory made
// from a river axis and surveyed sections, the steady state of the base
// flow, then the network advanced from exchange to exchange through the
// flood, every cell read back at each one.
//
//   river1d <input folder> <output folder>
//
// The inputs (examples/river1d/) are copied into the output folder, where
// the run takes place: a run writes beside its inputs. It prints the outlet
// discharge at each exchange and the checks of the physics (steady outlet
// discharge, attenuation and delay of the peak, volume balance), and writes
// the CSV files the figure script reads. Exit status 1 when a check fails.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "network1d/external_driver_1d.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"
#include "parameters/tabular_values.hpp"

namespace fs = std::filesystem;

namespace {

// What the geometry leaves to the modeller, one value for every segment.
constexpr double kManning = 0.035;        // s/m^(1/3)
constexpr double kFirstGuessDepth = 1.5;  // m, where the steady iteration starts
constexpr double kLakeLevel = 101.0;      // m, the outlet's imposed level (simul.cl)
constexpr double kExchange = 300.0;       // s between two exchanges

// What the checks ask. The run ends back at the base flow, so the
// trapezoid sums of both hydrographs lose nothing at their ends, and the
// volumes balance to round-off; the tolerance leaves room for a coarser
// exchange interval.
constexpr double kSteadyTolerance = 1e-3;   // relative, outlet against base flow
constexpr double kVolumeTolerance = 1e-3;   // relative to the volume in
constexpr double kLeastAttenuation = 0.01;  // of the inflow peak
constexpr double kLeastDelay = 600.0;       // s

const char* const kInputs[] = {"river_axis.vec", "river.sxy",   "create_simul.txt", "simul.cl",
                               "simul.param",    "simul.infil", "simul.inf",        "inflow.txt"};

// One cell of the reach, in flow order.
struct Cell {
  std::int32_t number = 0;  // the driver's row
  double chainage = 0.0;    // m from the upstream end, at the cell's middle
  double length = 0.0;
};

struct Exchange {
  double time = 0.0;
  double inflow = 0.0;
  std::vector<double> results;  // the driver's 4 columns
};

void copy_inputs(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  if (fs::equivalent(from, to)) {
    throw vorozo::ArgumentError("river1d: the output folder is the input folder " + from.string() +
                                "; a run writes beside its inputs");
  }
  for (const char* name : kInputs) {
    fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing);
  }
}

// ".rough", ".hini" and ".qini" at the segments create_simul cut. The
// state an earlier run in this folder saved (".aini", ".zini") would be read
// over the first guess: it goes.
void complete_model(double base_flow) {
  fs::remove("simul.aini");
  fs::remove("simul.zini");
  vorozo::SegmentValues rows = vorozo::read_segment_values_file("simul.lengths");
  for (const auto& [extension, value] :
       {std::pair{".rough", kManning}, std::pair{".hini", kFirstGuessDepth},
        std::pair{".qini", base_flow}}) {
    std::fill(rows.values.begin(), rows.values.end(), value);
    vorozo::write_segment_values_file(std::string("simul") + extension, rows);
  }
}

std::vector<Cell> cells_in_flow_order(const vorozo::NETWORK_1D_FV_PW& net) {
  std::vector<Cell> cells;
  std::vector<const vorozo::NODE_1D_FV*> nodes;
  for (std::int32_t i = 1; i <= net.number_of_nodes; ++i) {
    nodes.push_back(net.nodes[static_cast<std::size_t>(i - 1)]);
  }
  std::vector<std::int32_t> order(nodes.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](std::int32_t a, std::int32_t b) { return nodes[a]->index_k < nodes[b]->index_k; });
  double start = 0.0;
  for (std::int32_t i : order) {
    cells.push_back({i + 1, start + 0.5 * nodes[i]->length, nodes[i]->length});
    start += nodes[i]->length;
  }
  return cells;
}

double column(const Exchange& e, std::size_t c, std::int32_t row) {
  const std::size_t n = e.results.size() / 4;
  return e.results[c * n + static_cast<std::size_t>(row - 1)];
}

double stored_volume(const Exchange& e, const std::vector<Cell>& cells) {
  double v = 0.0;
  for (const Cell& c : cells) v += column(e, 0, c.number) * c.length;
  return v;
}

// The time integral by the trapezoid rule: the driver moves every series
// linearly from one exchange value to the next.
double volume(const std::vector<Exchange>& run, auto&& rate) {
  double v = 0.0;
  for (std::size_t k = 1; k < run.size(); ++k) {
    v += 0.5 * (rate(run[k - 1]) + rate(run[k])) * (run[k].time - run[k - 1].time);
  }
  return v;
}

void write_csv(const std::vector<Cell>& cells, const std::vector<Exchange>& run,
               std::int32_t outlet) {
  std::FILE* f = std::fopen("river1d_cells.csv", "w");
  if (f == nullptr) throw vorozo::IoError("river1d_cells.csv", "cannot be written");
  std::fprintf(f, "cell,chainage_m,length_m,bed_m\n");
  for (const Cell& c : cells) {
    const double bed = column(run.front(), 3, c.number) - column(run.front(), 1, c.number);
    std::fprintf(f, "%d,%.3f,%.3f,%.4f\n", c.number, c.chainage, c.length, bed);
  }
  std::fclose(f);
  f = std::fopen("river1d_levels.csv", "w");
  if (f == nullptr) throw vorozo::IoError("river1d_levels.csv", "cannot be written");
  std::fprintf(f, "time_s");
  for (const Cell& c : cells) std::fprintf(f, ",cell_%d", c.number);
  std::fprintf(f, "\n");
  for (const Exchange& e : run) {
    std::fprintf(f, "%.1f", e.time);
    for (const Cell& c : cells) std::fprintf(f, ",%.4f", column(e, 3, c.number));
    std::fprintf(f, "\n");
  }
  std::fclose(f);
  f = std::fopen("river1d_hydrograph.csv", "w");
  if (f == nullptr) throw vorozo::IoError("river1d_hydrograph.csv", "cannot be written");
  std::fprintf(f, "time_s,inflow_m3s,outlet_m3s,outlet_level_m,stored_m3\n");
  for (const Exchange& e : run) {
    std::fprintf(f, "%.1f,%.4f,%.4f,%.4f,%.1f\n", e.time, e.inflow, column(e, 2, outlet),
                 column(e, 3, outlet), stored_volume(e, cells));
  }
  std::fclose(f);
}

bool check(bool ok, const char* what) {
  std::printf("  %-4s %s\n", ok ? "ok" : "FAIL", what);
  return ok;
}

int route_flood(const fs::path& inputs, const fs::path& folder) {
  copy_inputs(inputs, folder);
  fs::current_path(folder);

  // Read before the steady state, which writes the series it ran with in
  // its place.
  vorozo::TABULAR_VALUES hydrograph;
  hydrograph.load_tabular_values("inflow.txt");
  const auto inflow_at = [&](double t) {
    hydrograph.interpolate_tabular_values(t, true, true);
    return hydrograph.result(2);
  };
  const double end = hydrograph.values(hydrograph.nb_rows, 1);
  const double base_flow = inflow_at(0.0);

  vorozo::simulation_handle h;
  vorozo::create_1d_simulation_files(h);
  if (!fs::exists("simul.vecz") || !fs::exists("simul.lengths")) {
    throw vorozo::Error("river1d: create_simul made no model; see " +
                        (folder / "create_simul.log").string());
  }
  complete_model(base_flow);

  const std::vector<std::int32_t> zones{1};
  std::vector<double> q{base_flow};
  vorozo::compute_steady_state_1d_simulation(h, q, zones, 1, kLakeLevel);

  const vorozo::NETWORK_1D_FV_PW& net = *h.network;
  const std::vector<Cell> cells = cells_in_flow_order(net);
  std::int32_t outlet = cells.back().number;
  for (const Cell& c : cells) {
    if (net.nodes[static_cast<std::size_t>(c.number - 1)] ==
        net.downstream_bc_border->upstream_node) {
      outlet = c.number;
    }
  }
  const std::int32_t n = vorozo::get_nb_nodes_1d_simulation(h);
  std::printf("river: %d cells over %.0f m, outlet at cell %d, lake at %.2f m\n", n,
              cells.back().chainage + 0.5 * cells.back().length, outlet, kLakeLevel);

  std::vector<Exchange> run;
  const auto read = [&](double t, double inflow) {
    Exchange e{t, inflow, std::vector<double>(4 * static_cast<std::size_t>(n))};
    vorozo::get_results_1d_simulation(h, e.results, n);
    run.push_back(std::move(e));
  };
  read(0.0, base_flow);
  std::printf("\n  time (h)  inflow  outlet (m3/s)  outlet level (m)\n");
  const auto print = [&](const Exchange& e) {
    std::printf("  %8.2f  %6.2f  %13.3f  %16.3f\n", e.time / 3600.0, e.inflow, column(e, 2, outlet),
                column(e, 3, outlet));
  };
  print(run.back());
  const int exchanges = static_cast<int>(std::ceil(end / kExchange - 1e-9));
  for (int k = 1; k <= exchanges; ++k) {
    const double t = std::min(end, k * kExchange);
    q[0] = inflow_at(t);
    vorozo::step_1d_simulation_to_time(h, t, q, zones, 1, kLakeLevel);
    read(t, q[0]);
    print(run.back());
  }
  write_csv(cells, run, outlet);

  // The checks.
  const auto out = [&](const Exchange& e) { return column(e, 2, outlet); };
  const auto in = [](const Exchange& e) { return e.inflow; };
  const auto peak = [&](auto&& rate) {
    return *std::max_element(run.begin(), run.end(), [&](const Exchange& a, const Exchange& b) {
      return rate(a) < rate(b);
    });
  };
  const Exchange& peak_in = peak(in);
  const Exchange& peak_out = peak(out);
  const double steady = out(run.front());
  const double v_in = volume(run, in);
  const double v_out = volume(run, out);
  const double stored = stored_volume(run.back(), cells) - stored_volume(run.front(), cells);
  const double imbalance = v_in - v_out - stored;
  std::printf("\nsteady state: outlet %.4f m3/s for a base flow of %.4f m3/s\n", steady, base_flow);
  std::printf("peak: inflow %.2f m3/s at %.2f h, outlet %.2f m3/s at %.2f h\n", in(peak_in),
              peak_in.time / 3600.0, out(peak_out), peak_out.time / 3600.0);
  std::printf("      attenuated by %.1f %%, delayed by %.0f min\n",
              100.0 * (1.0 - out(peak_out) / in(peak_in)), (peak_out.time - peak_in.time) / 60.0);
  std::printf(
      "volume over %.1f h: in %.0f m3, out %.0f m3, stored %+.0f m3, "
      "in - out - stored %+.1f m3 (%.2g %% of in)\n",
      end / 3600.0, v_in, v_out, stored, imbalance, 100.0 * imbalance / v_in);
  std::printf("\nchecks:\n");
  bool ok = true;
  ok &= check(std::abs(steady - base_flow) <= kSteadyTolerance * base_flow,
              "steady outlet discharge equals the base flow within 0.1 %");
  ok &= check(out(peak_out) <= (1.0 - kLeastAttenuation) * in(peak_in),
              "the outlet peak is attenuated, by 1 % of the inflow peak or more");
  ok &= check(peak_out.time >= peak_in.time + kLeastDelay,
              "the outlet peak is delayed, by 10 min or more");
  ok &= check(std::abs(v_out - v_in) <= kVolumeTolerance * v_in,
              "volume out equals volume in within 0.1 %");
  ok &= check(std::abs(imbalance) <= kVolumeTolerance * v_in,
              "volume in equals volume out plus the change in storage within 0.1 %");
  std::printf(
      "\nfiles for the figure: river1d_cells.csv, river1d_levels.csv, "
      "river1d_hydrograph.csv in %s\n",
      folder.string().c_str());
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <input folder> <output folder>\n", argv[0]);
    return 2;
  }
  try {
    return route_flood(fs::absolute(argv[1]), fs::absolute(argv[2]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "river1d: %s\n", e.what());
    return 1;
  }
}
