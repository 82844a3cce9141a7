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
#include <mutex>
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

// The busy time of the process's processors: user, nice, system, irq,
// softirq and steal ticks of their lines of /proc/stat.
bool busy_seconds(double& seconds) {
  std::FILE* f = std::fopen("/proc/stat", "r");
  if (f == nullptr) return false;
  const std::vector<int>& cpus = own_cpus();
  static const double tick = [] {
    const long hz = sysconf(_SC_CLK_TCK);
    return hz > 0 ? 1.0 / static_cast<double>(hz) : 0.01;
  }();
  char line[512];
  std::uint64_t ticks = 0;
  std::size_t found = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "cpu", 3) != 0) continue;
    int id = -1;
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0,
                       steal = 0;
    if (std::sscanf(line, "cpu%d %llu %llu %llu %llu %llu %llu %llu %llu", &id, &user, &nice,
                    &system, &idle, &iowait, &irq, &softirq, &steal) < 8) {
      continue;  // the total line, or one cut short
    }
    if (!std::binary_search(cpus.begin(), cpus.end(), id)) continue;
    ticks += user + nice + system + irq + softirq + steal;
    ++found;
  }
  std::fclose(f);
  if (found == 0) return false;
  seconds = static_cast<double>(ticks) * tick;
  return true;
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
