// What a 2-D run holds in memory: a radial dam break on 1000 x 1000 wet
// cells (2 m of water inside a circle of radius 250 m, 1 m around it, a flat
// bed, a ring of inactive cells), set up from its files and run as run2d
// runs it for a few steps, a result step written every 0.1 s.
//
// Counters: peak_bytes_per_cell, the growth of the peak resident memory
// over the set-up and the run per computed cell (the run's own files and
// the process's libraries not counted), beside unknown_bytes_per_cell, the
// 96 bytes of the four unknowns' three levels; <part>_per_cell, the room
// each part of the mesh's record pools, value arrays, pointer tables and
// lists, the step's work and the latest result step's columns takes per
// cell (a mapped array's pages count in the peak only once written),
// <part>_touched_per_cell how much of it is resident at the end (mincore),
// held_bytes_per_cell and held_touched_bytes_per_cell their sums; and the
// size of every record kept per cell or per border.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "bench_support.hpp"
#include "core/process.hpp"
#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/scheme_work_2d_fv.hpp"
#include "model2d/support/model_support.hpp"

namespace {

using namespace vorozo;

constexpr std::int32_t kSide = 1002;  // 1000 computed cells a side and the ring

// Replaces the value of the parameter line starting with key.
void set_parameter(std::string& text, const std::string& key, const std::string& value) {
  const std::size_t at = text.find("\n" + key + "\t");
  if (at == std::string::npos) return;
  const std::size_t start = at + 1 + key.size() + 1;
  const std::size_t end = text.find('\t', start);
  text.replace(start, end - start, value);
}

void write_folder(const TemporaryDirectory& dir) {
  QUOR_REAL_2D a;
  a.init_real_2d(bench::square(kSide));
  const auto write = [&](const char* extension, auto value) {
    for (std::int32_t j = 1; j <= kSide; ++j)
      for (std::int32_t i = 1; i <= kSide; ++i) a.value(i, j) = value(i, j);
    a.write_file_array(dir.file(std::string("sim") + extension));
  };
  const auto inside = [](std::int32_t i, std::int32_t j) {
    return i > 1 && j > 1 && i < kSide && j < kSide;
  };
  write(".nap", [&](std::int32_t i, std::int32_t j) { return inside(i, j) ? 1.0F : 0.0F; });
  write(".top", [](std::int32_t, std::int32_t) { return 0.0F; });
  write(".hbin", [&](std::int32_t i, std::int32_t j) {
    const double x = i - kSide / 2.0;
    const double y = j - kSide / 2.0;
    if (!inside(i, j)) return 0.0F;
    return x * x + y * y < 250.0 * 250.0 ? 2.0F : 1.0F;
  });
  MODEL_2D_FV options;
  options.simulation_stem = dir.file("options");
  options.default_parameters_2d_fv();
  std::ifstream in(dir.file("options.param.default"));
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = "\n" + buffer.str();
  set_parameter(text, "Maximum time", "0.5");
  set_parameter(text, "Write frequency", "0.1");
  set_parameter(text, "Write type", "2");
  set_parameter(text, "Reconstruction", "2");
  std::ofstream(dir.file("sim.param")) << text.substr(1);
}

// A run of memory: where it starts and the bytes it holds room for.
struct Room {
  const void* data = nullptr;
  double bytes = 0.0;
};

// The room an array holds: its pages count in the resident memory only
// once written.
template <class T>
Room array_room(const ValueArray<T>& a) {
  return {a.dense().data(), static_cast<double>(a.rows()) * a.width() * sizeof(T)};
}

template <class T>
Room vector_room(const std::vector<T>& v) {
  return {v.data(), static_cast<double>(v.capacity()) * sizeof(T)};
}

// Records of a pool made in one block, as the mesh makes them: from the
// first to the last.
template <class T>
Room record_room(const std::vector<T*>& records) {
  if (records.empty()) return {};
  return {records.front(), static_cast<double>(records.size()) * sizeof(T)};
}

// The bytes of a run in pages the process has touched (mincore).
double resident_bytes(const Room& room) {
  if (room.data == nullptr || room.bytes <= 0.0) return 0.0;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(room.data);
  const std::uintptr_t begin = first & ~(page - 1);
  const std::uintptr_t end = first + static_cast<std::uintptr_t>(room.bytes);
  std::vector<unsigned char> in_core((end - begin + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(begin), end - begin, in_core.data()) != 0) return room.bytes;
  double resident = 0.0;
  for (const unsigned char c : in_core) resident += (c & 1) != 0 ? static_cast<double>(page) : 0.0;
  return std::min(resident, room.bytes);
}

struct Part {
  std::string name;
  double bytes = 0.0;     // room held
  double resident = 0.0;  // of it, touched
};

// What the mesh's record pools, value arrays and the step's work hold,
// by part, in bytes.
std::vector<Part> held_parts(const MODEL_2D_FV& m) {
  std::vector<Part> parts;
  const auto add = [&](const std::string& name, std::initializer_list<Room> rooms) {
    Part part{name};
    for (const Room& r : rooms) {
      part.bytes += r.bytes;
      part.resident += resident_bytes(r);
    }
    if (part.bytes > 0.0) parts.push_back(part);
  };
  const FV_NODE_STORE& n = m.node_values;
  const FV_BORDER_STORE& b = m.border_values;
  add("node_records", {record_room(m.all_nodes)});
  add("border_records", {record_room(m.borders)});
  add("node_unknowns", {array_room(n.unknowns)});
  add("node_rhs", {array_room(n.rhs)});
  add("node_source", {array_room(n.source), array_room(n.source_apart)});
  add("node_auxiliary_values", {array_room(n.auxiliary_values)});
  add("node_risk_values", {array_room(n.risk_values)});
  add("node_derivative_values",
      {array_room(n.derivative_values_x), array_room(n.derivative_values_y)});
  add("node_additional_values", {array_room(n.additional_values)});
  add("border_unknowns", {array_room(b.unknowns), array_room(b.extra_unknowns)});
  add("border_fluxes", {array_room(b.fluxes)});
  add("border_flux_sums", {array_room(b.flux_sums)});
  add("border_value_sums", {array_room(b.value_sums)});
  add("border_coefficients", {array_room(b.coefficients)});
  add("border_bc_values", {array_room(b.bc_values), array_room(b.aux_values_3)});
  add("border_derivatives", {array_room(b.derivatives)});
  add("border_states", {array_room(b.states)});
  add("border_bed_levels", {array_room(b.bed_levels)});
  add("border_open_length", {array_room(b.open_length)});
  add("border_scalar_sums", {array_room(b.scalar_sum_1), array_room(b.scalar_sum_2)});
  if (const SchemeWork2D* w = m.scheme_work()) {
    add("work_cells", {vector_room(w->node_flags), vector_room(w->side_border),
                       vector_room(w->area), vector_room(w->theta), vector_room(w->cell_state),
                       vector_room(w->settled_bed), vector_room(w->fill_rate)});
    add("work_slopes", {vector_room(w->object_slopes)});
    add("work_cell_looks", {vector_room(w->looks), vector_room(w->look_tags)});
    add("work_border_rows", {vector_room(w->border_rows)});
    add("work_chunk_lists", {vector_room(w->chunk_borders), vector_room(w->chunk_reach)});
    add("work_reach_groups", {vector_room(w->reach_groups), vector_room(w->reach_group_start),
                              vector_room(w->chunk_reach_start)});
    add("work_cell_members",
        {vector_room(w->member_first), vector_room(w->member_border), vector_room(w->member_side)});
  }
  // The mesh's tables and lists of pointers to its records, and the
  // latest result step's columns.
  add("mesh_tables", {vector_room(m.all_nodes), vector_room(m.borders)});
  add("mesh_lists",
      {vector_room(m.computed_nodes.elements), vector_room(m.counted_borders.elements)});
  add("result_columns",
      {vector_room(m.result_columns.row_indices), vector_room(m.result_columns.values)});
  return parts;
}

void BM_Run2DMemory(benchmark::State& state) {
  const TemporaryDirectory dir("vorozo-bench-");
  write_folder(dir);
  for (auto _ : state) {
    auto model = std::make_unique<MODEL_2D_FV>();
    bench::QuietConsole quiet;
    ScopedConsole use(quiet);
    const double baseline = bench::reset_peak();
    model->model_kind = 20;
    // As run2d runs it.
    model->keep_border_derivatives = false;
    model->keep_right_hand_sides = false;
    model->set_simul_names(dir.path(), "sim");
    model->init_simul();
    model->run_simul();
    const double peak = bench::peak_bytes();
    const double cells = model->computed_nodes.count;
    state.counters["cells"] = cells;
    state.counters["steps"] = model->iteration;
    state.counters["peak_bytes_per_cell"] = (peak - baseline) / cells;
    double held = 0.0;
    double resident = 0.0;
    for (const Part& part : held_parts(*model)) {
      state.counters[part.name + "_per_cell"] = part.bytes / cells;
      state.counters[part.name + "_touched_per_cell"] = part.resident / cells;
      held += part.bytes;
      resident += part.resident;
    }
    state.counters["held_bytes_per_cell"] = held / cells;
    state.counters["held_touched_bytes_per_cell"] = resident / cells;
    state.counters["unknown_bytes_per_cell"] = 4.0 * sizeof(UNKNOWNS_NODE);
    model->close_log_files_mesh();
  }
  state.counters["sizeof_NODE_2D_FV"] = sizeof(NODE_2D_FV);
  state.counters["sizeof_BORDER_FV_2D"] = sizeof(BORDER_FV_2D);
  state.counters["sizeof_UNKNOWNS_NODE"] = sizeof(UNKNOWNS_NODE);
  state.counters["sizeof_UNKNOWNS_BORDER"] = sizeof(UNKNOWNS_BORDER);
  state.counters["sizeof_CellSlopes"] = sizeof(SchemeWork2D::CellSlopes);
  state.counters["sizeof_CellLook"] = sizeof(SchemeWork2D::CellLook);
  state.counters["sizeof_BorderRow"] = sizeof(SchemeWork2D::BorderRow);
}
BENCHMARK(BM_Run2DMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
