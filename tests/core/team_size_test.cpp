// The models' team size: the user's count kept as set, otherwise no more
// threads than the work gives nor than the cores other programs leave free.
#include "core/team_size.hpp"

#include <gtest/gtest.h>
#include <omp.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/process.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

int cpus_of_process() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}

// omp_set_num_threads(n) while the object lives, then the runtime's own count.
class ScopedThreads {
 public:
  explicit ScopedThreads(int n) : saved_(omp_get_max_threads()) { omp_set_num_threads(n); }
  ~ScopedThreads() { omp_set_num_threads(saved_); }
  ScopedThreads(const ScopedThreads&) = delete;
  ScopedThreads& operator=(const ScopedThreads&) = delete;

 private:
  int saved_;
};

TEST(TeamSize, TheCountTheUserSetIsKeptWhateverTheWork) {
  if (std::getenv("OMP_NUM_THREADS") != nullptr) GTEST_SKIP() << "OMP_NUM_THREADS is set";
  const int cpus = cpus_of_process();
  struct Case {
    int asked;
    std::int64_t items;
    std::int64_t per_thread;
    int team;
  };
  // A count other than the runtime's own (the process's processors).
  const int other = cpus == 3 ? 5 : 3;
  const Case cases[] = {
      {other, 1000000, 4096, other},  // more than the work would give, or fewer
      {other, 10, 4096, other},       // small work: still the count set
      {other, 2, 1, 2},               // never more threads than items
      {other, 0, 1, 1},
  };
  for (const Case& c : cases) {
    const ScopedThreads threads(c.asked);
    EXPECT_EQ(asked_thread_count(), c.asked);
    EXPECT_EQ(team_size(c.items, c.per_thread), c.team) << c.items << " " << c.per_thread;
  }
  // The runtime's own count is no count set.
  const ScopedThreads own(cpus);
  EXPECT_EQ(asked_thread_count(), 0);
}

// This test program again, with OMP_NUM_THREADS=3: the count it sets is the
// team, for little work and for much.
TEST(TeamSize, OmpNumThreadsIsTheTeamAsSet) {
  if (std::getenv("VOROZO_TEAM_SIZE_CHILD") != nullptr) {
    EXPECT_EQ(asked_thread_count(), 3);
    EXPECT_EQ(team_size(10, 4096), 3);
    EXPECT_EQ(team_size(std::int64_t{1} << 30, 4096), 3);
    return;
  }
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  self[length] = '\0';
  const ProgramResult child = run_program(
      {"env", "-u", "GTEST_SHARD_INDEX", "-u", "GTEST_TOTAL_SHARDS", "OMP_NUM_THREADS=3",
       "VOROZO_TEAM_SIZE_CHILD=1", self, "--gtest_filter=TeamSize.OmpNumThreadsIsTheTeamAsSet"});
  EXPECT_EQ(child.exit_status, 0) << child.output;
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test."), std::string::npos) << child.output;
}

TEST(TeamSize, WithoutACountTheWorkAndTheFreeCoresBoundTheTeam) {
  if (std::getenv("OMP_NUM_THREADS") != nullptr) GTEST_SKIP() << "OMP_NUM_THREADS is set";
  const int cpus = cpus_of_process();
  const ScopedThreads own(cpus);
  EXPECT_EQ(team_size(4095, 4096), 1);
  EXPECT_EQ(team_size(0, 4096), 1);
  EXPECT_EQ(team_size(100, 0), std::min(100, free_cores()));
  for (const std::int64_t items : {8192, 3 * 4096, 1 << 30}) {
    const int team = team_size(items, 4096);
    EXPECT_GE(team, 1);
    EXPECT_LE(team, std::min<std::int64_t>(items / 4096, cpus));
  }
  const int free = free_cores();
  EXPECT_GE(free, 1);
  EXPECT_LE(free, cpus);
}

TEST(TeamSize, EveryCoreBusyWithOtherWorkLeavesOneThread) {
  if (std::getenv("OMP_NUM_THREADS") != nullptr) GTEST_SKIP() << "OMP_NUM_THREADS is set";
  const int cpus = cpus_of_process();
  const ScopedThreads own(cpus);
  // A spinning child on each processor of the set, ending by itself after
  // a minute should this process not get to kill it.
  std::vector<pid_t> others;
  for (int c = 0; c < CPU_SETSIZE && static_cast<int>(others.size()) < cpus; ++c) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0 || !CPU_ISSET(c, &set)) continue;
    const pid_t pid = fork();
    if (pid == 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(c, &one);
      sched_setaffinity(0, sizeof one, &one);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      volatile unsigned long n = 0;
      while (std::chrono::steady_clock::now() < end) n = n + 1;
      _exit(0);
    }
    ASSERT_GT(pid, 0);
    others.push_back(pid);
  }
  // Two looks apart: the second sees only the busy cores.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  free_cores();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int free = free_cores();
  const int team = team_size(std::int64_t{1} << 30, 4096);
  // Unless each thread's share is large enough for the waits to matter little.
  const int small_shares = team_size(100000, 4096, 65536);
  const int large_shares = team_size(std::int64_t{1} << 30, 4096, 65536);
  for (const pid_t pid : others) kill(pid, SIGKILL);
  for (const pid_t pid : others) waitpid(pid, nullptr, 0);
  EXPECT_EQ(free, 1);
  EXPECT_EQ(team, 1);
  EXPECT_EQ(small_shares, 1);
  EXPECT_EQ(large_shares, cpus);
}

TEST(TeamSize, ProcStatLinesOfTheProcessorsAreSummedAndMalformedOnesPassedOver) {
  const std::vector<int> cpus{0, 2};
  struct Case {
    const char* what;
    std::string text;
    bool found;
    std::uint64_t ticks;
  };
  // user nice system idle iowait irq softirq steal: 1+2+3 + 6+7+8 = 27 busy.
  const std::string cpu0 = "cpu0 1 2 3 4 5 6 7 8 9 10\n";
  const Case cases[] = {
      {"empty", "", false, 0},
      {"the total line alone", "cpu  1 2 3 4 5 6 7 8 9 10\n", false, 0},
      {"one processor", cpu0, true, 27},
      {"eight fields are enough", "cpu2 1 1 1 100 100 1 1 1", true, 6},
      {"both, other lines between", "intr 5 6\n" + cpu0 + "ctxt 1\ncpu2 1 1 1 9 9 1 1 1\n", true,
       33},
      {"a processor not of the set", "cpu1 1 2 3 4 5 6 7 8\n", false, 0},
      {"a line cut short", "cpu0 1 2 3 4 5 6 7\n", false, 0},
      {"a field not digits", "cpu0 1 2 x 4 5 6 7 8\n", false, 0},
      {"a negative field", "cpu0 1 2 -3 4 5 6 7 8\n", false, 0},
      {"a field over 64 bits", "cpu0 1 2 18446744073709551616 4 5 6 7 8\n", false, 0},
      {"the largest field", "cpu0 18446744073709551615 0 0 0 0 0 0 0\n", true,
       18446744073709551615ULL},
      {"a second line of one processor", cpu0 + "cpu0 100 100 100 0 0 0 0 0\n", true, 27},
      {"carriage returns", "cpu0 1 2 3 4 5 6 7 8\r\n", true, 27},
      {"blanks around", "cpu0   1 2 3 4 5 6 7 8   \n", true, 27},
      {"a tab between", "cpu0 1\t2 3 4 5 6 7 8\n", false, 0},
      {"no blank after the id", "cpu01 2 3 4 5 6 7 8 9\n", false, 0},
      {"an id too long", "cpu0000000000000 1 2 3 4 5 6 7 8\n", false, 0},
      {"a word that starts like it", "cpufreq 1 2 3 4 5 6 7 8\n", false, 0},
      {"bytes that are not text", std::string("cpu0 1 2 3\0 4 5 6 7 8\n", 22), false, 0},
  };
  for (const Case& c : cases) {
    std::uint64_t ticks = 12345;
    EXPECT_EQ(busy_ticks_in_stat(c.text, cpus, ticks), c.found) << c.what;
    EXPECT_EQ(ticks, c.found ? c.ticks : 12345) << c.what;
  }
}

TEST(TeamSize, ProcStatFilesOfTheProject) {
  struct Case {
    const char* file;
    std::vector<int> cpus;
    std::uint64_t ticks;
  };
  const Case cases[] = {
      {"proc_stat_two_cpus.txt", {0, 2}, (4 + 2) + (6 + 3 + 1 + 1 + 2)},
      {"proc_stat_two_cpus.txt", {2}, 6 + 3 + 1 + 1 + 2},
  };
  for (const Case& c : cases) {
    std::uint64_t ticks = 0;
    const std::string text = test::read_file(std::string(VOROZO_TEST_DATA) + "/" + c.file);
    EXPECT_TRUE(busy_ticks_in_stat(text, c.cpus, ticks)) << c.file;
    EXPECT_EQ(ticks, c.ticks) << c.file;
  }
  std::uint64_t ticks = 0;
  const std::string machine =
      test::read_file(std::string(VOROZO_TEST_DATA) + "/proc_stat_15_cpus.txt");
  const std::vector<int> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  EXPECT_TRUE(busy_ticks_in_stat(machine, all, ticks));
  EXPECT_GT(ticks, 0u);
}

}  // namespace
}  // namespace vorozo
