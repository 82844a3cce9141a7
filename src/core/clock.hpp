// The clocks the library reads: local date and time, a monotonic counter,
// a millisecond tick counter, the process's processor time and the C
// library's calendar text. Everything that prints or stores a time reads it
// through current_clock(), so tests install a ManualClock and get the same
// bytes on every run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorozo {

// A local civil date and time, no time zone attached.
struct LocalDateTime {
  int year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

class Clock {
 public:
  // Ticks per second of performance_counter() and tick_ms().
  static constexpr std::int64_t kCounterFrequency = 1'000'000'000;
  static constexpr std::int64_t kTickRate = 1000;

  virtual ~Clock() = default;

  // Seconds since 1970-01-01 00:00:00 UTC.
  virtual double wall_time() const = 0;
  // The local date and time of day, with milliseconds.
  virtual LocalDateTime local_now() const = 0;
  // High-resolution monotonic counter (kCounterFrequency per second);
  // nothing when it cannot be read.
  virtual std::optional<std::int64_t> performance_counter() const = 0;
  // Monotonic tick counter in milliseconds; 64 bits, so it never wraps.
  virtual std::int64_t tick_ms() const = 0;
  // Processor time used by the process, in seconds.
  virtual double cpu_seconds() const = 0;
  // The current local time as the C library's 24-character text,
  // e.g. "Fri Mar  5 09:07:03 2021" (no line end).
  virtual std::string calendar_text() const = 0;
};

// The operating system's clocks.
class SystemClock final : public Clock {
 public:
  double wall_time() const override;
  LocalDateTime local_now() const override;
  std::optional<std::int64_t> performance_counter() const override;
  std::int64_t tick_ms() const override;
  double cpu_seconds() const override;
  std::string calendar_text() const override;
};

// A clock that moves only when told to. Its local time is its own civil time
// (no zone); wall_time() reads that civil time as if it were UTC.
class ManualClock final : public Clock {
 public:
  ManualClock();
  explicit ManualClock(const LocalDateTime& start);

  void set_local(const LocalDateTime& now);
  // Moves the local time, the monotonic counters (and, with cpu, the
  // processor time) forward together; negative values move them back.
  void advance(double seconds, bool cpu = true);
  void set_cpu_seconds(double seconds) { cpu_ = seconds; }
  void set_counter_failing(bool failing) { counter_failing_ = failing; }

  double wall_time() const override;
  LocalDateTime local_now() const override;
  std::optional<std::int64_t> performance_counter() const override;
  std::int64_t tick_ms() const override;
  double cpu_seconds() const override;
  std::string calendar_text() const override;

 private:
  std::int64_t civil_ns_ = 0;      // local civil time, ns since 1970
  std::int64_t monotonic_ns_ = 0;  // counter origin is arbitrary
  double cpu_ = 0.0;
  bool counter_failing_ = false;
};

// The clock the library reads (a SystemClock unless a test replaced it).
Clock& current_clock();

// Installs a clock for the lifetime of this object, then restores the
// previous one. Not meant for use while other threads read the clock.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

}  // namespace vorozo
