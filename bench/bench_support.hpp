// Helpers shared by the benchmarks.
#pragma once

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/console.hpp"
#include "core/grid_header.hpp"
#include "core/process.hpp"
#include "core/text_file.hpp"

namespace vorozo::bench {

// side x side cells of size 1 at the origin.
inline HEADER_QUOR_GENERIC square(std::int32_t side) {
  HEADER_QUOR_GENERIC h;
  h.nbx = h.nby = side;
  h.dx = h.dy = 1.0;
  return h;
}

// Resident memory of this process now, in bytes.
inline double resident_bytes() {
  long pages = 0;
  long resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Peak resident memory of this process since the last reset_peak, in bytes.
inline double peak_bytes() {
  double kb = 0.0;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::sscanf(line, "VmHWM: %lf", &kb) == 1) break;
    }
    std::fclose(f);
  }
  return kb * 1024.0;
}

// Hands freed memory back to the system and starts the peak afresh at what
// is resident now, so that a measure counts only what follows. Returns that
// resident memory, the baseline of the measure.
inline double reset_peak() {
  malloc_trim(0);
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
  return resident_bytes();
}

// A console that writes nothing: set-up lines would bury the figures.
class QuietConsole final : public Console {
 public:
  void write(std::string_view) override {}
  void flush() override {}
};

// A console that only counts the lines written to it.
class CountingConsole final : public Console {
 public:
  std::int64_t lines = 0;
  void write(std::string_view text) override {
    lines += std::count(text.begin(), text.end(), '\n');
  }
  void flush() override {}
};

// Processor time of this thread: on a shared machine the wall time of a
// short kernel mostly measures the wait for a core.
inline double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// While it lives, ".tif" copies made through the raster tool go to a
// stand-in converter that writes an empty file: the converter's start, a
// few tenths of a second and noisy, stays out of the figures.
class StandInConverter {
 public:
  StandInConverter() {
    const std::string program = dir_.file("gdal_translate");
    write_text_file(program, "#!/bin/sh\nfor last; do :; done\n: > \"$last\"\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    saved_ = path == nullptr ? "" : path;
    ::setenv("PATH", (dir_.path() + ":" + saved_).c_str(), 1);
  }
  ~StandInConverter() { ::setenv("PATH", saved_.c_str(), 1); }
  StandInConverter(const StandInConverter&) = delete;
  StandInConverter& operator=(const StandInConverter&) = delete;

 private:
  TemporaryDirectory dir_{"vorozo-bench-"};
  std::string saved_;
};

}  // namespace vorozo::bench
