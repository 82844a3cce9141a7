// Reading every series of a station set: 50 stations, each with an hourly
// and a five-minute file over ten years (about 285 MB), against plain
// pread calls of the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/binary_file.hpp"
#include "core/console.hpp"
#include "core/date_time.hpp"
#include "core/process.hpp"
#include "hydrology/stations.hpp"

namespace {

using namespace vorozo;

constexpr int kStations = 50;

// Only the date is set by hand; to_seconds_date_time() must run before the caller reads seconds,
// which the file lengths are computed from.
DATE_TIME midnight(int year) {
  DATE_TIME d;
  d.year = static_cast<std::int16_t>(year);
  d.month = 1;
  d.day = 1;
  d.to_seconds_date_time();
  return d;
}

struct StationFiles {
  TemporaryDirectory dir{"vorozo-bench-stations-"};
  std::vector<std::string> files;
  std::uint64_t bytes = 0;
  // Size of the biggest file, so that one buffer of this length can take any file of the set in a
  // single read.
  std::size_t largest = 0;

  StationFiles() {
    std::filesystem::create_directory(dir.file("5min"));
    std::string specifics;
    const std::int64_t start = midnight(2010).seconds;
    const std::int64_t end = midnight(2020).seconds;
    for (int k = 1; k <= kStations; ++k) {
      const int code = 6000 + k;
      // One row per station, its third field also naming the data files: k = 1 gives "1 s1 6001 t
      // u 1 1 2010 0 0 0" and 6001.bin.
      specifics += std::to_string(k) + " s" + std::to_string(k) + " " + std::to_string(code) +
                   " t u 1 1 2010 0 0 0\n";
      for (const std::int64_t step : {hourly_step, five_minute_step}) {
        STATION_FILE_HEADER h;
        h.step = step;
        h.start = start;
        // The ten years hold 3652 days, so 87648 hourly steps or 1051776 five-minute ones.
        h.step_count = (end - start) / step;
        const auto n = static_cast<std::size_t>(h.step_count);
        // Five bytes a step after the header: first all n floats, then n single bytes that keep
        // the 0x0b fill.
        std::string bytes_of(STATION_FILE_HEADER::size + 5 * n, '\x0b');
        h.to_bytes(reinterpret_cast<unsigned char*>(bytes_of.data()));
        for (std::size_t i = 0; i < n; ++i) {
          binary::store<float>(bytes_of.data() + STATION_FILE_HEADER::size + 4 * i,
                               static_cast<float>(i % 1000) * 0.01f);
        }
        // Both files of a station share one name, so the 5min folder is what keeps them apart.
        const std::string name = (step == hourly_step ? dir.file("") : dir.file("5min/")) +
                                 std::to_string(code) + ".bin";
        write_binary_file(name, bytes_of);
        files.push_back(name);
        bytes += bytes_of.size();
        largest = std::max(largest, bytes_of.size());
      }
    }
    write_binary_file(dir.file("stations.txt"), specifics);
  }
};

// Built once on the first call, which both benchmarks make before their timed loops, so writing
// the files is never measured.
const StationFiles& station_files() {
  static const StationFiles files;
  return files;
}

// Each file into memory of its own, as the series hold them.
void BM_PlainReadOfTheFiles(benchmark::State& state) {
  const StationFiles& f = station_files();
  // Allocated and zeroed ahead of the loop, so the timing leaves out first-touch page costs. Every
  // buffer has the largest size, about 526 MB over the 100 files.
  std::vector<std::vector<char>> buffers(f.files.size(), std::vector<char>(f.largest));
  for (auto _ : state) {
    for (std::size_t k = 0; k < f.files.size(); ++k) {
      const int fd = ::open(f.files[k].c_str(), O_RDONLY);
      const ssize_t n = ::pread(fd, buffers[k].data(), buffers[k].size(), 0);
      benchmark::DoNotOptimize(n);
      benchmark::DoNotOptimize(buffers[k].data());
      ::close(fd);
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.bytes));
}
BENCHMARK(BM_PlainReadOfTheFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAllDataStations(benchmark::State& state) {
  const StationFiles& f = station_files();
  RecordingConsole quiet;
  ScopedConsole use(quiet);
  const std::filesystem::path saved = std::filesystem::current_path();
  // The working directory belongs to the whole process, hence the restore after the loop.
  std::filesystem::current_path(f.dir.path());  // the set's log goes here
  STATIONS set;
  set.read_specifics_stations(f.dir.path(), "stations.txt");
  for (auto _ : state) {
    set.read_all_data_stations(midnight(2010), midnight(2020));
    benchmark::DoNotOptimize(set.five_minute.back().values.data());
    // Keeps recorded messages from piling up over the iterations.
    quiet.clear();
  }
  std::filesystem::current_path(saved);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.bytes));
}
BENCHMARK(BM_ReadAllDataStations)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
