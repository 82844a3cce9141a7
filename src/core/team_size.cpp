#include "core/team_size.hpp"

#include <omp.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorozo {
namespace {

using Clock = std::chrono::steady_clock;

// Between two looks at the processors: long enough for their tick counts
// (a hundredth of a second) to say how busy they were, short enough to
// follow a machine whose load changes.
constexpr auto kLookInterval = std::chrono::milliseconds(250);
// The first look: at least this long after the process started.
constexpr auto kFirstInterval = std::chrono::milliseconds(30);

const std::vector<int>& own_cpus() {
  static const std::vector<int> cpus = [] {
    std::vector<int> ids;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
      for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &set)) ids.push_back(c);
      }
    }
    if (ids.empty()) ids.push_back(0);
    return ids;
  }();
  return cpus;
}

struct Sample {
  Clock::time_point at;
  double busy_seconds = 0.0;  // of the process's processors, by every program
  double own_seconds = 0.0;   // of this process
  bool read = false;
};

// The busy time of the process's processors, from /proc/stat.
bool busy_seconds(double& seconds) {
  std::FILE* f = std::fopen("/proc/stat", "r");
  if (f == nullptr) return false;
  // A line a processor, and a few more: a few kilobytes on most machines.
  std::string text;
  char block[8192];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;) {
    text.append(block, got);
    if (text.size() > (std::size_t{1} << 24)) break;
  }
  std::fclose(f);
  static const double tick = [] {
    const long hz = sysconf(_SC_CLK_TCK);
    return hz > 0 ? 1.0 / static_cast<double>(hz) : 0.01;
  }();
  std::uint64_t ticks = 0;
  if (!busy_ticks_in_stat(text, own_cpus(), ticks)) return false;
  seconds = static_cast<double>(ticks) * tick;
  return true;
}

// The fields of a line after its first word, while they are decimal digits
// that fit in 64 bits; how many.
std::size_t stat_fields(std::string_view line, std::uint64_t* out, std::size_t most) {
  std::size_t n = 0;
  std::size_t at = line.find(' ');
  while (at != std::string_view::npos && n < most) {
    while (at < line.size() && line[at] == ' ') ++at;
    if (at >= line.size()) break;
    std::uint64_t v = 0;
    std::size_t k = at;
    for (; k < line.size() && line[k] != ' '; ++k) {
      const char c = line[k];
      if (c < '0' || c > '9') return n;
      const auto digit = static_cast<std::uint64_t>(c - '0');
      if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return n;
      v = v * 10 + digit;
    }
    out[n++] = v;
    at = k;
  }
  return n;
}

Sample take_sample() {
  Sample s;
  s.at = Clock::now();
  timespec own{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
  s.own_seconds = static_cast<double>(own.tv_sec) + 1e-9 * static_cast<double>(own.tv_nsec);
  s.read = busy_seconds(s.busy_seconds);
  return s;
}

struct Looks {
  std::mutex mutex;
  Sample last;
  std::atomic<int> free{0};  // 0: not looked yet
  std::atomic<Clock::rep> next{0};
};

Looks& looks() {
  static Looks l;
  return l;
}

// The first look's start, when the library is loaded.
const bool looked_at_load = [] {
  Looks& l = looks();
  const std::lock_guard<std::mutex> lock(l.mutex);
  l.last = take_sample();
  return true;
}();

int runtime_own_count() {
  static const int count = static_cast<int>(own_cpus().size());
  return count;
}

}  // namespace

int asked_thread_count() {
  static const bool from_environment = [] {
    const char* v = std::getenv("OMP_NUM_THREADS");
    return v != nullptr && *v != '\0';
  }();
  const int max = omp_get_max_threads();
  if (from_environment || max != runtime_own_count()) return std::max(1, max);
  return 0;
}

int free_cores() {
  Looks& l = looks();
  const int cpus = static_cast<int>(own_cpus().size());
  const int known = l.free.load(std::memory_order_relaxed);
  const Clock::time_point now = Clock::now();
  if (known > 0 && now.time_since_epoch().count() < l.next.load(std::memory_order_relaxed)) {
    return known;
  }
  std::unique_lock<std::mutex> lock(l.mutex, std::try_to_lock);
  if (!lock.owns_lock()) return known > 0 ? known : 1;  // another thread is looking
  (void)looked_at_load;
  if (!l.last.read) l.last = take_sample();
  if (known == 0 && now - l.last.at < kFirstInterval) {
    std::this_thread::sleep_for(kFirstInterval - (now - l.last.at));
  }
  const Sample s = take_sample();
  int free = cpus;
  const double span = std::chrono::duration<double>(s.at - l.last.at).count();
  if (s.read && l.last.read && span > 0.0) {
    const double others =
        ((s.busy_seconds - l.last.busy_seconds) - (s.own_seconds - l.last.own_seconds)) / span;
    free = std::clamp(static_cast<int>(std::floor(cpus - std::max(0.0, others) + 0.5)), 1, cpus);
  }
  l.last = s;
  l.free.store(free, std::memory_order_relaxed);
  l.next.store((s.at + kLookInterval).time_since_epoch().count(), std::memory_order_relaxed);
  return free;
}

bool busy_ticks_in_stat(std::string_view text, std::span<const int> cpus, std::uint64_t& ticks) {
  std::vector<bool> seen(cpus.size(), false);
  std::uint64_t sum = 0;
  bool found = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() < 4 || line.substr(0, 3) != "cpu") continue;
    // "cpu<id>": the total line "cpu" and any other word are passed over.
    std::size_t k = 3;
    int id = 0;
    for (; k < line.size() && line[k] >= '0' && line[k] <= '9' && k < 12; ++k) {
      id = id * 10 + (line[k] - '0');
    }
    if (k == 3 || k >= line.size() || line[k] != ' ') continue;
    const auto it = std::lower_bound(cpus.begin(), cpus.end(), id);
    if (it == cpus.end() || *it != id) continue;
    const auto index = static_cast<std::size_t>(it - cpus.begin());
    if (seen[index]) continue;
    std::uint64_t f[8];
    if (stat_fields(line, f, 8) < 8) continue;
    // user nice system idle iowait irq softirq steal; the sum wraps as the
    // kernel's counters would, it is only ever taken as a difference.
    sum += f[0] + f[1] + f[2] + f[5] + f[6] + f[7];
    seen[index] = true;
    found = true;
  }
  if (found) ticks = sum;
  return found;
}

int team_size(std::int64_t items, std::int64_t items_per_thread,
              std::int64_t items_per_busy_thread) {
  const std::int64_t most = std::max<std::int64_t>(1, items);
  if (const int asked = asked_thread_count(); asked > 0) {
    return static_cast<int>(std::min<std::int64_t>(asked, most));
  }
  const std::int64_t by_work =
      std::max<std::int64_t>(1, items / std::max<std::int64_t>(1, items_per_thread));
  if (by_work == 1) return 1;
  const std::int64_t on_busy_cores = items_per_busy_thread > 0 ? items / items_per_busy_thread : 0;
  const auto cpus = static_cast<std::int64_t>(own_cpus().size());
  const std::int64_t cores = on_busy_cores >= 2 ? cpus : std::min<std::int64_t>(cpus, free_cores());
  return static_cast<int>(std::min<std::int64_t>({by_work, most, cores}));
}

}  // namespace vorozo
