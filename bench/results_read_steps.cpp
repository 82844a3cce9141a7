// Reading every step of one 2000 x 2000 block whose cells are half wet:
// the water depth and both unit discharges of each step, as the Python
// module asks for them. The references are a plain positioned read of the
// same bytes (index and three fields) into buffers, and the same read
// followed by a scatter of the values into fresh dense arrays: the step read
// is compared with the latter, which does the same work without checks.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/process.hpp"
#include "results/results_set.hpp"

namespace {

using namespace vorozo;

constexpr std::int32_t kNbx = 2000;
constexpr std::int32_t kNby = 2000;
constexpr int kSteps = 6;

// A set written once for the whole run, removed at exit.
class BenchSet {
 public:
  static BenchSet& get() {
    static BenchSet set;
    return set;
  }

  const std::string& stem() const { return stem_; }
  // Bytes a step reads: index (rows and pointers) and three fields.
  std::int64_t bytes_per_step() const { return bytes_per_step_; }

 private:
  BenchSet() : dir_("vorozo-bench-results-"), stem_(dir_.file("bench")) {
    QUOR_RESULTS set;
    set.init_quor_results(stem_, 1);
    set.allocate_blocks_quor_results(1000, 1000);
    set.block(1).set_geometry_quor_result_block(kNbx, kNby, 1.0f, 1.0f, 0.0f, 0.0f);
    set.write_header_quor_results();
    set.create_result_files_quor_results();
    std::mt19937 random(1);
    std::bernoulli_distribution wet(0.5);
    std::uniform_real_distribution<double> value(0.0, 3.0);
    for (int n = 1; n <= kSteps; ++n) {
      std::vector<std::int32_t> rows, pointers = {1};
      for (std::int32_t j = 1; j <= kNby; ++j) {
        for (std::int32_t i = 1; i <= kNbx; ++i)
          if (wet(random)) rows.push_back(i);
        pointers.push_back(static_cast<std::int32_t>(rows.size()) + 1);
      }
      std::vector<double> h(rows.size()), qx(rows.size()), qy(rows.size());
      for (std::size_t k = 0; k < rows.size(); ++k) {
        h[k] = value(random);
        qx[k] = value(random) - 1.5;
        qy[k] = value(random) - 1.5;
      }
      set.step_record.write_quor_one_result(n, n * 60.0);
      set.block(1).write_step_quor_result_block(rows, pointers, h, qx, qy);
      const auto v = static_cast<std::int64_t>(rows.size());
      bytes_per_step_ = 4 * (v + kNby + 1) + 3 * 4 * v;
    }
  }

  TemporaryDirectory dir_;
  std::string stem_;
  std::int64_t bytes_per_step_ = 0;
};

// The Python module's road: step header, then depth and discharges straight
// into the caller's arrays.
void BM_ReadStepsIntoArrays(benchmark::State& state) {
  BenchSet& data = BenchSet::get();
  QUOR_RESULTS set;
  set.set_stem(data.stem());
  const std::size_t cells = static_cast<std::size_t>(kNbx) * kNby;
  std::vector<float> h(cells), qx(cells), qy(cells);
  for (auto _ : state) {
    const std::int32_t steps = set.get_nb_steps_quor_results();
    for (std::int32_t n = 1; n <= steps; ++n) {
      set.read_step_header_quor_results(n);
      set.read_block_fields(1, results::select_depth, h);
      set.read_block_fields(1, results::select_discharges, qx, qy);
      benchmark::DoNotOptimize(h.data());
      benchmark::DoNotOptimize(qy.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * kSteps * data.bytes_per_step());
}
BENCHMARK(BM_ReadStepsIntoArrays)->Unit(benchmark::kMillisecond);

// The same with the three quantities expanded in one pass over the index.
void BM_ReadStepsDepthAndDischarges(benchmark::State& state) {
  BenchSet& data = BenchSet::get();
  QUOR_RESULTS set;
  set.set_stem(data.stem());
  const std::size_t cells = static_cast<std::size_t>(kNbx) * kNby;
  std::vector<float> h(cells), qx(cells), qy(cells);
  for (auto _ : state) {
    const std::int32_t steps = set.get_nb_steps_quor_results();
    for (std::int32_t n = 1; n <= steps; ++n) {
      set.read_step_header_quor_results(n);
      set.read_depth_and_discharges(1, h, qx, qy);
      benchmark::DoNotOptimize(h.data());
      benchmark::DoNotOptimize(qy.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * kSteps * data.bytes_per_step());
}
BENCHMARK(BM_ReadStepsDepthAndDischarges)->Unit(benchmark::kMillisecond);

// The block's own readers: index into its matrix, then selectors 1 and 2
// into its dense arrays (released with the blocks at every step).
void BM_ReadStepsThroughBlock(benchmark::State& state) {
  BenchSet& data = BenchSet::get();
  QUOR_RESULTS set;
  set.set_stem(data.stem());
  for (auto _ : state) {
    const std::int32_t steps = set.get_nb_steps_quor_results();
    for (std::int32_t n = 1; n <= steps; ++n) {
      set.read_step_header_quor_results(n);
      QUOR_RESULT_BLOCK& b = set.block(1);
      b.read_sparse_index_quor_result_block();
      set.read_selector = results::select_depth;
      b.read_step_quor_result_block();
      set.read_selector = results::select_discharges;
      b.read_step_quor_result_block();
      benchmark::DoNotOptimize(b.field_2.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * kSteps * data.bytes_per_step());
}
BENCHMARK(BM_ReadStepsThroughBlock)->Unit(benchmark::kMillisecond);

// The Python module's call: one step read into fresh arrays, every file
// opened once.
void BM_ReadStepIntoFreshArrays(benchmark::State& state) {
  BenchSet& data = BenchSet::get();
  QUOR_RESULTS set;
  set.set_stem(data.stem());
  const std::size_t cells = static_cast<std::size_t>(kNbx) * kNby;
  for (auto _ : state) {
    for (std::int32_t n = 1; n <= kSteps; ++n) {
      auto h = std::make_unique_for_overwrite<float[]>(cells);
      auto qx = std::make_unique_for_overwrite<float[]>(cells);
      auto qy = std::make_unique_for_overwrite<float[]>(cells);
      set.read_step_depth_and_discharges(n, 1, kNbx, kNby, {h.get(), cells}, {qx.get(), cells},
                                         {qy.get(), cells});
      benchmark::DoNotOptimize(h.get());
      benchmark::DoNotOptimize(qy.get());
    }
  }
  state.SetBytesProcessed(state.iterations() * kSteps * data.bytes_per_step());
}
BENCHMARK(BM_ReadStepIntoFreshArrays)->Unit(benchmark::kMillisecond);

struct Range {
  std::int64_t rows_at, pointers_at, field_at;
  std::int32_t v;
};

std::vector<Range> step_ranges(const std::string& stem) {
  QUOR_RESULTS set;
  set.set_stem(stem);
  set.get_nb_steps_quor_results();
  std::vector<Range> ranges;
  for (std::int32_t n = 1; n <= kSteps; ++n) {
    set.read_step_header_quor_results(n);
    const QUOR_RESULT_BLOCK& b = set.block(1);
    const std::int64_t rows_at = (static_cast<std::int64_t>(b.rcsr_record) - 1) * b.rcsr_recl;
    const std::int64_t records =
        (4 * static_cast<std::int64_t>(b.nb_values) + b.rcsr_recl - 1) / b.rcsr_recl;
    ranges.push_back({rows_at, rows_at + records * b.rcsr_recl,
                      (static_cast<std::int64_t>(b.field_record) - 1) * b.field_recl, b.nb_values});
  }
  return ranges;
}

void read_bytes(const std::string& name, std::int64_t at, void* to, std::size_t n) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::pread(fd, to, n, at) != static_cast<ssize_t>(n)) std::abort();
  ::close(fd);
}

// Reference for the step read: the same bytes read with pread, then each
// field scattered into a fresh zeroed dense array, without any check.
void BM_PlainReadsAndScatter(benchmark::State& state) {
  BenchSet& data = BenchSet::get();
  const std::vector<Range> ranges = step_ranges(data.stem());
  const std::size_t cells = static_cast<std::size_t>(kNbx) * kNby;
  std::vector<std::int32_t> rows(cells), pointers(kNby + 1);
  std::vector<float> fields[3] = {std::vector<float>(cells), std::vector<float>(cells),
                                  std::vector<float>(cells)};
  const char* extensions[3] = {".RH", ".RUH", ".RVH"};
  for (auto _ : state) {
    for (const Range& r : ranges) {
      const std::size_t n = static_cast<std::size_t>(r.v);
      read_bytes(data.stem() + ".RCSR", r.rows_at, rows.data(), 4 * n);
      read_bytes(data.stem() + ".RCSR", r.pointers_at, pointers.data(), 4 * pointers.size());
      for (int q = 0; q < 3; ++q)
        read_bytes(data.stem() + extensions[q], r.field_at, fields[q].data(), 4 * n);
      std::unique_ptr<float[]> dense[3];
      for (int q = 0; q < 3; ++q) {
        dense[q] = std::make_unique<float[]>(cells);  // zeroed
        float* const d = dense[q].get();
        const float* const v = fields[q].data();
        for (std::int32_t j = 0; j < kNby; ++j) {
          float* const column = d + static_cast<std::size_t>(j) * kNbx;
          for (std::int32_t k = pointers[j] - 1; k < pointers[j + 1] - 1; ++k)
            column[rows[k] - 1] = v[k];
        }
      }
      benchmark::DoNotOptimize(dense[2].get());
    }
  }
  state.SetBytesProcessed(state.iterations() * kSteps * data.bytes_per_step());
}
BENCHMARK(BM_PlainReadsAndScatter)->Unit(benchmark::kMillisecond);

// Reference: the same bytes read with pread into buffers, files opened and
// closed per step as the library does.
void BM_PlainReadsOfTheSameBytes(benchmark::State& state) {
  BenchSet& data = BenchSet::get();
  const std::vector<Range> ranges = step_ranges(data.stem());
  std::vector<std::int32_t> rows(static_cast<std::size_t>(kNbx) * kNby), pointers(kNby + 1);
  std::vector<float> h(rows.size()), qx(rows.size()), qy(rows.size());
  for (auto _ : state) {
    for (const Range& r : ranges) {
      const std::size_t n = static_cast<std::size_t>(r.v);
      read_bytes(data.stem() + ".RCSR", r.rows_at, rows.data(), 4 * n);
      read_bytes(data.stem() + ".RCSR", r.pointers_at, pointers.data(), 4 * pointers.size());
      read_bytes(data.stem() + ".RH", r.field_at, h.data(), 4 * n);
      read_bytes(data.stem() + ".RUH", r.field_at, qx.data(), 4 * n);
      read_bytes(data.stem() + ".RVH", r.field_at, qy.data(), 4 * n);
      benchmark::DoNotOptimize(qy.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * kSteps * data.bytes_per_step());
}
BENCHMARK(BM_PlainReadsOfTheSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
