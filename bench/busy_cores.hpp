// The thread benchmarks' shared part: other work on every core of the
// process's set, and one case timed on one thread, on the default team and
// (idle) on other team sizes, in the same run.
#pragma once

#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vorozo::bench {

// The processors this process may run on.
inline std::vector<int> own_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  }
  return cpus;
}

// One spinning child process pinned to each processor of this process's set
// while the object lives: every core busy with other work. A child ends by
// itself after most_seconds, should the benchmark not get to kill it.
class BusyCores {
 public:
  explicit BusyCores(double most_seconds = 1200.0) {
    for (const int cpu : own_cpus()) {
      const pid_t pid = fork();
      if (pid == 0) spin(cpu, most_seconds);
      if (pid > 0) children_.push_back(pid);
    }
    // Let them take their cores before anything is timed.
    usleep(200000);
  }
  ~BusyCores() {
    for (const pid_t pid : children_) kill(pid, SIGKILL);
    for (const pid_t pid : children_) waitpid(pid, nullptr, 0);
  }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;
  std::size_t count() const { return children_.size(); }

 private:
  [[noreturn]] static void spin(int cpu, double most_seconds) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(most_seconds));
    volatile std::uint64_t n = 0;
    while (std::chrono::steady_clock::now() < end) {
      for (int i = 0; i < 100000; ++i) n = n + 1;
    }
    _exit(0);
  }
  std::vector<pid_t> children_;
};

// Times run(threads) (0: the default team; the same case, a fixed number of
// steps, each call going on from where the last stopped), in rounds that
// alternate the team sizes, and keeps each size's least time. Busy: one
// thread against the default while BusyCores keeps every core busy
// (counter default_to_one_thread); idle: also 2, 4, 8, ... threads up to
// the set's size (default_to_best, best_threads).
inline void time_teams(benchmark::State& state, bool busy, const std::function<double(int)>& run) {
  const int cpus = static_cast<int>(own_cpus().size());
  std::vector<int> teams{0, 1};
  if (!busy) {
    for (int t = 2; t < cpus; t *= 2) teams.push_back(t);
    if (cpus > 1) teams.push_back(cpus);
  }
  std::vector<double> least(teams.size(), std::numeric_limits<double>::infinity());
  // Busy, a team that waits at every barrier may take minutes a run.
  const int rounds = busy ? 2 : 3;
  for (auto _ : state) {
    std::unique_ptr<BusyCores> others;
    if (busy) others = std::make_unique<BusyCores>();
    run(1);  // warm: first touches of the arrays
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t i = 0; i < teams.size(); ++i) least[i] = std::min(least[i], run(teams[i]));
    }
  }
  state.counters["cpus"] = cpus;
  state.counters["default_s"] = least[0];
  state.counters["one_thread_s"] = least[1];
  state.counters["default_to_one_thread"] = least[0] / least[1];
  if (!busy) {
    std::size_t best = 1;
    for (std::size_t i = 1; i < teams.size(); ++i) {
      state.counters["threads_" + std::to_string(teams[i]) + "_s"] = least[i];
      if (least[i] < least[best]) best = i;
    }
    state.counters["best_threads"] = teams[best];
    state.counters["default_to_best"] = least[0] / std::min(least[0], least[best]);
  }
}

}  // namespace vorozo::bench
