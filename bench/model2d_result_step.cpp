// What a result step of the 2-D model costs: a 1000 x 1000 grid, half of
// its cells wet (below a diagonal), kStepsWritten steps appended to the
// set as a run appends them (4-byte values).
//
// Counters: cells_per_second (grid cells of a step over its time) and
// stored_cells_per_second, beside plain_cells_per_second, the same bytes
// written with one positioned write per file and step from buffers made
// beforehand (the index with its record padding, the three fields as
// floats, the two small header records), each file opened and closed per
// step as the set's writers do; step_to_plain_ratio is the step's time
// over the plain writes'; structure_share_of_step the part of the step
// that gathers the cells and their values, without files. identical_bytes
// is 1 when the plain files equal the set's, byte for byte;
// megabytes_per_step is what one step writes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/process.hpp"
#include "mesh/nodes.hpp"
#include "model2d/support/model_support.hpp"

namespace {

using namespace vorozo;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kSide = 1000;
constexpr std::int32_t kStepsWritten = 5;
constexpr std::int64_t kRecord = 1000;

std::unique_ptr<MODEL_2D_FV> half_wet_grid(const std::string& dir) {
  auto model = test::make_model_2d_fv();
  const auto mask = test::ring_mask(kSide + 2, kSide + 2, 1.0, 1.0);
  test::build_model_2d_fv(*model, *mask);
  model->fill_lists_2d_fv();
  for (NODE_2D_FV* node : model->all_nodes) {
    const std::span<UNKNOWNS_NODE> u = node->unknowns();
    const double x = node->index_i;
    const double y = node->index_j;
    u[0].previous_value = 0.001 * x;
    node->wet = x + y < kSide + 3;
    u[1].previous_value = node->wet ? 1.0 + 1e-4 * y : 0.0;
    u[2].previous_value = node->wet ? 0.1 + 1e-5 * x : 0.0;
    u[3].previous_value = node->wet ? -0.2 + 1e-5 * y : 0.0;
  }
  model->output_directory = dir;
  model->precision = 4;
  return model;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One file opened, written at a place, closed.
void write_at(const std::string& path, const void* data, std::size_t bytes, std::int64_t at) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd < 0) return;
  if (::pwrite(fd, data, bytes, at) != static_cast<ssize_t>(bytes)) benchmark::DoNotOptimize(fd);
  ::close(fd);
}

std::int64_t records_of(std::int64_t bytes) {
  return (bytes + kRecord - 1) / kRecord;
}

void BM_ResultStep2D(benchmark::State& state) {
  for (auto _ : state) {
    TemporaryDirectory tmp("vorozo-bench-");
    const std::string dir = tmp.path() + "/";
    std::unique_ptr<MODEL_2D_FV> model = half_wet_grid(dir);
    model->init_results_2d_fv();

    double step_seconds = 0.0;
    for (std::int32_t k = 0; k < kStepsWritten; ++k) {
      model->iteration = k;
      model->current_time = k;
      const auto t0 = Clock::now();
      model->write_results_step_2d_fv();
      step_seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }

    // The same bytes from buffers made beforehand.
    const CSC_LIST_2D_FV& csc = model->result_columns;
    const std::int64_t stored = static_cast<std::int64_t>(csc.row_indices.size());
    const std::int64_t value_records = records_of(4 * stored);
    std::vector<char> index(
        static_cast<std::size_t>((value_records + records_of(4 * (kSide + 3))) * kRecord), 0);
    std::memcpy(index.data(), csc.row_indices.data(), static_cast<std::size_t>(4 * stored));
    std::memcpy(index.data() + value_records * kRecord, csc.column_starts.data(),
                csc.column_starts.size() * 4);
    const std::size_t index_bytes =
        static_cast<std::size_t>(value_records * kRecord) + csc.column_starts.size() * 4;
    std::vector<std::vector<float>> fields(3, std::vector<float>(static_cast<std::size_t>(stored)));
    std::size_t at = 0;
    for (const auto& column : csc.columns) {
      for (const NODE_2D_FV* node : column.in_use()) {
        const std::span<const UNKNOWNS_NODE> u = node->unknowns();
        for (std::size_t f = 0; f < 3; ++f)
          fields[f][at] = static_cast<float>(u[f + 1].previous_value);
        ++at;
      }
    }
    const std::string plain = tmp.path() + "/plain";
    const char* extensions[3] = {".RH", ".RUH", ".RVH"};
    const std::int64_t index_step = records_of(static_cast<std::int64_t>(index_bytes)) * kRecord;
    const std::int64_t field_step = value_records * kRecord;
    char header_records[12 + 52] = {};
    const auto t0 = Clock::now();
    for (std::int32_t k = 0; k < kStepsWritten; ++k) {
      write_at(plain + ".HEAD", header_records, 12, 40 + 4 * 200 * k);
      write_at(plain + ".RCSR", index.data(), index_bytes, k * index_step);
      write_at(plain + ".RH", fields[0].data(), fields[0].size() * 4, k * field_step);
      write_at(plain + ".HEAD", header_records + 12, 52, 40 + 4 * 200 * k + 224);
      for (std::size_t f = 1; f < 3; ++f) {
        write_at(plain + extensions[f], fields[f].data(), fields[f].size() * 4, k * field_step);
      }
    }
    const double plain_seconds = std::chrono::duration<double>(Clock::now() - t0).count();

    // The cells and their values alone, without the files.
    CSC_LIST_2D_FV& work = model->result_columns;
    const auto s0 = Clock::now();
    for (std::int32_t k = 0; k < kStepsWritten; ++k) {
      work.build_csc_structure_2d_fv(model->computed_nodes, model->ny);
      for (const std::int32_t code : {1, 2, 3}) work.fill_csc_list_2d_fv(code);
      benchmark::DoNotOptimize(work.values.data());
    }
    const double structure_seconds = std::chrono::duration<double>(Clock::now() - s0).count();

    bool same = file_bytes(dir + "bloc1.RCSR") == file_bytes(plain + ".RCSR");
    for (const char* ext : extensions)
      same = same && file_bytes(dir + "bloc1" + ext) == file_bytes(plain + ext);
    const double cells = static_cast<double>(kSide) * kSide * kStepsWritten;
    state.counters["stored_cells"] = static_cast<double>(stored);
    state.counters["cells_per_second"] = cells / step_seconds;
    state.counters["stored_cells_per_second"] =
        static_cast<double>(stored) * kStepsWritten / step_seconds;
    state.counters["plain_cells_per_second"] = cells / plain_seconds;
    state.counters["step_to_plain_ratio"] = step_seconds / plain_seconds;
    state.counters["structure_share_of_step"] = structure_seconds / step_seconds;
    state.counters["identical_bytes"] = same ? 1.0 : 0.0;
    state.counters["megabytes_per_step"] =
        (static_cast<double>(index_bytes) + 12.0 * static_cast<double>(stored)) / 1e6;
  }
}
BENCHMARK(BM_ResultStep2D)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
