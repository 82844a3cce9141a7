/*
 * Reads time from the operating system's clocks or from a clock moved by hand, both through the
 * Clock interface. One process-wide atomic pointer selects the clock current_clock() returns; it
 * starts at the system clock, and ScopedClock swaps it and later puts the old value back. The
 * manual clock keeps its civil time as a single nanosecond count since 1970, so moving it is
 * integer addition and calendar fields are worked out on reading. Both clocks format their
 * calendar text through the same helper.
 */
#include "core/clock.hpp"

#include <atomic>
#include <cmath>
#include <ctime>

#include "core/calendar.hpp"

namespace vorozo {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kNsPerDay = 86400 * kNsPerSecond;

// Fields are summed without a range check, so minute 75 counts as 1 h 15 min. 1970-01-02
// 00:00:01.500 gives 86401 s plus 500 ms, or 86'401'500'000'000 ns.
std::int64_t civil_to_ns(const LocalDateTime& t) {
  const std::int64_t days = calendar::days_from_civil(t.year, t.month, t.day);
  const std::int64_t secs = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  return secs * kNsPerSecond + std::int64_t{t.millisecond} * 1'000'000;
}

LocalDateTime ns_to_civil(std::int64_t ns) {
  LocalDateTime t;
  // Rounding down keeps rest within 0 to one day less 1 ns, even before 1970: ns = -1 is day -1
  // with 23:59:59.999 left, where truncation would give day 0 and a negative time.
  const std::int64_t days = calendar::floor_div(ns, kNsPerDay);
  std::int64_t rest = ns - days * kNsPerDay;
  const calendar::CivilDate date = calendar::civil_from_days(days);
  t.year = static_cast<int>(date.year);
  t.month = date.month;
  t.day = date.day;
  t.hour = static_cast<int>(rest / (3600 * kNsPerSecond));
  rest %= 3600 * kNsPerSecond;
  t.minute = static_cast<int>(rest / (60 * kNsPerSecond));
  rest %= 60 * kNsPerSecond;
  t.second = static_cast<int>(rest / kNsPerSecond);
  rest %= kNsPerSecond;
  t.millisecond = static_cast<int>(rest / 1'000'000);
  return t;
}

std::string asctime_text(const std::tm& tm) {
  char buffer[64];
  // asctime_r needs room for at least 26 characters and ends its text with a newline, which is
  // stripped below; a failure becomes an empty text.
  if (asctime_r(&tm, buffer) == nullptr) return std::string();
  std::string text(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::int64_t read_ns(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return std::int64_t{ts.tv_sec} * kNsPerSecond + ts.tv_nsec;
}

// Built on first use, so the pointer's initializer below can take its address whatever the order
// of static initialization.
SystemClock& system_clock_instance() {
  static SystemClock clock;
  return clock;
}

std::atomic<Clock*>& clock_slot() {
  static std::atomic<Clock*> slot{&system_clock_instance()};
  return slot;
}

}  // namespace

// ---- SystemClock ------------------------------------------------------------

double SystemClock::wall_time() const {
  return static_cast<double>(read_ns(CLOCK_REALTIME)) / static_cast<double>(kNsPerSecond);
}

LocalDateTime SystemClock::local_now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  // Seconds and milliseconds come from the same reading, so they cannot straddle a second
  // boundary.
  const time_t seconds = ts.tv_sec;
  localtime_r(&seconds, &tm);
  LocalDateTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second reads as :59
  t.millisecond = static_cast<int>(ts.tv_nsec / 1'000'000);
  return t;
}

std::optional<std::int64_t> SystemClock::performance_counter() const {
  timespec ts{};
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return std::nullopt;
  return std::int64_t{ts.tv_sec} * kNsPerSecond + ts.tv_nsec;
}

std::int64_t SystemClock::tick_ms() const {
  return read_ns(CLOCK_MONOTONIC) / 1'000'000;
}

double SystemClock::cpu_seconds() const {
  return static_cast<double>(read_ns(CLOCK_PROCESS_CPUTIME_ID)) / static_cast<double>(kNsPerSecond);
}

std::string SystemClock::calendar_text() const {
  const time_t now = time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return asctime_text(tm);
}

// ---- ManualClock ------------------------------------------------------------

ManualClock::ManualClock() : ManualClock(LocalDateTime{2021, 3, 5, 9, 7, 3, 0}) {}

// The monotonic counter starts at 1000 s whatever the date, so tick_ms() first reads 1'000'000.
ManualClock::ManualClock(const LocalDateTime& start) : civil_ns_(civil_to_ns(start)) {
  monotonic_ns_ = 1'000 * kNsPerSecond;
}

// Counters and processor time stay put, so a changed date does not disturb intervals being
// measured.
void ManualClock::set_local(const LocalDateTime& now) {
  civil_ns_ = civil_to_ns(now);
}

void ManualClock::advance(double seconds, bool cpu) {
  // Rounded once and added to both counts, which keeps them in step; 0.0015 s becomes 1'500'000
  // ns.
  const auto ns = static_cast<std::int64_t>(std::llround(seconds * 1e9));
  civil_ns_ += ns;
  monotonic_ns_ += ns;
  if (cpu) cpu_ += seconds;
}

double ManualClock::wall_time() const {
  return static_cast<double>(civil_ns_) / static_cast<double>(kNsPerSecond);
}

LocalDateTime ManualClock::local_now() const {
  return ns_to_civil(civil_ns_);
}

std::optional<std::int64_t> ManualClock::performance_counter() const {
  if (counter_failing_) return std::nullopt;
  return monotonic_ns_;
}

std::int64_t ManualClock::tick_ms() const {
  return calendar::floor_div(monotonic_ns_, 1'000'000);
}

double ManualClock::cpu_seconds() const {
  return cpu_;
}

std::string ManualClock::calendar_text() const {
  const LocalDateTime t = local_now();
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  const std::int64_t days = calendar::days_from_civil(t.year, t.month, t.day);
  // asctime_r prints the weekday it is given and does not derive it from the date, so it must be
  // filled in here.
  tm.tm_wday = calendar::weekday(days);
  tm.tm_yday = static_cast<int>(days - calendar::days_from_civil(t.year, 1, 1));
  return asctime_text(tm);
}

// ---- Current clock ----------------------------------------------------------

Clock& current_clock() {
  return *clock_slot().load(std::memory_order_acquire);
}

// Just the pointer is held, so the clock must outlive this object. Nested scopes must end in
// reverse order, since each restores what it found.
ScopedClock::ScopedClock(Clock& clock)
    : previous_(clock_slot().exchange(&clock, std::memory_order_acq_rel)) {}

ScopedClock::~ScopedClock() {
  clock_slot().store(previous_, std::memory_order_release);
}

}  // namespace vorozo
