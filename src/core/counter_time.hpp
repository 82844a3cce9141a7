// Run timer: processor time, wall time, the millisecond tick counter and the
// high-resolution counter read together; a framed speed report on the
// console and a one-line ".count" status file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorozo {

class COUNTER_TIME {
 public:
  // Node updates since the latest speed report; callers add to it.
  std::int64_t count = 0;

  virtual ~COUNTER_TIME() = default;

  // With a name: keeps it and writes the ".count" file's title line
  // (replacing the file). Then starts the timer. IoError on failure.
  virtual void open_count_file(std::optional<std::string_view> name = std::nullopt);
  virtual void start_counter_time();
  // Seconds since the start: processor, wall (0.001 for no difference at
  // all), tick counter, and high-resolution counter (-1 when unreadable).
  virtual float cpu_elapsed_counter_time();
  virtual float wall_elapsed_counter_time();
  virtual float clock_elapsed_counter_time();
  virtual double perf_elapsed_counter_time();
  // Console summary and ".count" line of the speed in millions of node
  // updates per second; resets count to 0.
  virtual void report_speed_counter_time(std::int32_t iterations, std::int32_t size,
                                         double simulated_time, bool count_file = true,
                                         bool console = true);
  // Console times and a ".count" line "-1, times, 0[, text and count]".
  virtual void update_count_file(bool file = true,
                                 std::optional<std::string_view> text = std::nullopt,
                                 bool console = true);
  // The ".count" file is closed after every write; nothing stays open.
  virtual void close_count_file() {}

  const std::string& name() const noexcept { return name_; }

 private:
  std::string count_file_name() const;

  // Wall time is measured on the monotonic counter, so that it never goes
  // back (across midnight or a clock change).
  std::int64_t wall_start_ns_ = 0;
  std::int64_t wall_now_ns_ = 0;
  float cpu_start_ = 0.0f;
  float cpu_now_ = 0.0f;
  std::int64_t clock_start_ = 0;
  std::int64_t clock_now_ = 0;
  std::int64_t clock_rate_ = 1000;
  std::int64_t counter_frequency_ = 1;
  std::int64_t counter_start_ = 0;
  std::string name_;
};

}  // namespace vorozo
