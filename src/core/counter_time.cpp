/*
 * Measures elapsed time as the difference between readings stored by start_counter_time and fresh
 * ones taken from current_clock() at each query, and turns the accumulated count into a speed. The
 * start has to be taken before an elapsed value means anything; open_count_file takes it itself.
 * Both reports lay their figures out in fixed-width columns for console(). When they write a row
 * to the status file it replaces the whole content, title line included, so the file shows the
 * latest state and not a history.
 */
#include "core/counter_time.hpp"

#include "core/clock.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"

namespace vorozo {

namespace {

// The high-resolution counter is used directly as nanoseconds. Where it cannot be read,
// millisecond ticks are scaled to the same unit: 25 ticks become 25,000,000 ns.
std::int64_t monotonic_ns(const Clock& clock) {
  if (const auto counter = clock.performance_counter()) return *counter;
  return clock.tick_ms() * 1'000'000;
}

// Replaces the file's content with text, or with keep_content only makes
// sure the file exists.
void write_count_file(const std::string& file, const std::string& text, bool keep_content = false) {
  // Append mode with an empty text creates a missing file and leaves an existing one as it is.
  TextFileWriter out(file,
                     keep_content ? TextFileWriter::Mode::append : TextFileWriter::Mode::create);
  out.write(text);
  out.close();
}

// The label takes a 20-column field, so the 12-column numbers appended after it line up from row
// to row.
std::string labelled_line(std::string_view label) {
  std::string line;
  ftn::append_text(line, label, 20);
  return line;
}

}  // namespace

void COUNTER_TIME::open_count_file(std::optional<std::string_view> name) {
  // Without a name, the name kept from an earlier call stays in use and no file is touched.
  if (name) name_ = std::string(name->substr(0, text_field_length));
  // The timer starts before the title is written, so later elapsed times include that write.
  start_counter_time();
  if (name)
    write_count_file(count_file_name(),
                     ftn::list_record("iterate\tcpu_time\treal_time\tspeed_Mn/s") + "\n");
}

void COUNTER_TIME::start_counter_time() {
  const Clock& clock = current_clock();
  wall_start_ns_ = wall_now_ns_ = monotonic_ns(clock);
  cpu_start_ = cpu_now_ = static_cast<float>(clock.cpu_seconds());
  clock_start_ = clock_now_ = clock.tick_ms();
  clock_rate_ = Clock::kTickRate;
  counter_frequency_ = Clock::kCounterFrequency;
  counter_start_ = clock.performance_counter().value_or(0);
}

float COUNTER_TIME::cpu_elapsed_counter_time() {
  cpu_now_ = static_cast<float>(current_clock().cpu_seconds());
  return cpu_now_ - cpu_start_;
}

float COUNTER_TIME::wall_elapsed_counter_time() {
  wall_now_ns_ = monotonic_ns(current_clock());
  const std::int64_t ns = wall_now_ns_ - wall_start_ns_;
  // A reading equal to the start gives a small nonzero time, which keeps the division in
  // report_speed_counter_time finite.
  if (ns == 0) return 0.001f;
  return static_cast<float>(static_cast<double>(ns) * 1e-9);
}

float COUNTER_TIME::clock_elapsed_counter_time() {
  clock_now_ = current_clock().tick_ms();
  clock_rate_ = Clock::kTickRate;
  return static_cast<float>(clock_now_ - clock_start_) / static_cast<float>(clock_rate_);
}

double COUNTER_TIME::perf_elapsed_counter_time() {
  const auto counter = current_clock().performance_counter();
  // A negative result cannot be mistaken for a very short time, so callers can test for it.
  if (!counter) return -1.0;
  return static_cast<double>(*counter - counter_start_) / static_cast<double>(counter_frequency_);
}

void COUNTER_TIME::report_speed_counter_time(std::int32_t iterations, std::int32_t size,
                                             double simulated_time, bool count_file,
                                             bool console_flag) {
  const float cpu = cpu_elapsed_counter_time();
  const float wall = wall_elapsed_counter_time();
  // Millions of updates per second: a count of 3,000,000 over 2 s gives 1.5.
  const float speed = static_cast<float>(count) / wall_elapsed_counter_time() / 1.0e6f;

  if (console_flag) {
    Console& out = console();
    const auto integer_line = [&out](std::string_view label, std::int64_t value) {
      std::string line = labelled_line(label);
      ftn::append_integer(line, value, 12);
      out.write_line(line);
    };
    const auto real_line = [&out](std::string_view label, double value) {
      std::string line = labelled_line(label);
      ftn::append_fixed(line, value, 12, 3);
      out.write_line(line);
    };
    out.write_line(ftn::list_record("Simulation"));
    out.write_line(ftn::list_record("**********"));
    integer_line("iterate : ", iterations);
    real_line("simul time [s] : ", simulated_time);
    integer_line("size [nodes] : ", size);
    out.write_line(ftn::list_record("Computation speed"));
    out.write_line(ftn::list_record("*****************"));
    real_line("cpu time [s] : ", cpu);
    real_line("real time [s] : ", wall);
    real_line("speed [Mnodes/s] : ", speed);
    out.write_line("");  // an empty free-format record
  }

  // With a name that is empty after cleaning, the console report still appears but no file is
  // written.
  const std::string stem = clean_text(name_);
  if (count_file && !stem.empty()) {
    std::string line;
    ftn::append_integer(line, iterations, 8);
    line += '\t';
    ftn::append_fixed(line, cpu, 11, 4);
    line += '\t';
    ftn::append_fixed(line, wall, 11, 4);
    line += '\t';
    ftn::append_fixed(line, speed, 11, 4);
    line += '\n';
    write_count_file(stem + ".count", line);
  }
  // The reset happens even when both outputs are switched off, so the next report counts only
  // updates added after this one.
  count = 0;
}

void COUNTER_TIME::update_count_file(bool file, std::optional<std::string_view> text,
                                     bool console_flag) {
  std::string note = text ? std::string(trim_trailing_blanks(*text)) : std::string();
  if (note.size() > text_field_length) note.resize(text_field_length);
  const float cpu = cpu_elapsed_counter_time();
  const float wall = wall_elapsed_counter_time();

  if (console_flag) {
    for (const auto& [label, value] : {std::pair{"cpu time : ", cpu}, {"real time : ", wall}}) {
      std::string line = labelled_line(label);
      ftn::append_fixed(line, value, 12, 3);
      console().write_line(line);
    }
  }

  const std::string name = count_file_name();
  if (!file) {
    // With file false the row is skipped, but the file is still created if it was missing.
    write_count_file(name, std::string(), true);
    return;
  }
  std::string line;
  // The -1 fills the column where report_speed_counter_time puts the iteration number, and the 0.0
  // below fills its speed column.
  ftn::append_integer(line, -1, 5);
  line += '\t';
  ftn::append_fixed(line, cpu, 11, 4);
  line += '\t';
  ftn::append_fixed(line, wall, 11, 4);
  line += '\t';
  ftn::append_fixed(line, 0.0, 11, 4);
  line += '\t';
  // The count follows the note in 8 columns and is not reset here. Without a note the row ends
  // after the last tab.
  if (!note.empty()) {
    line += note;
    ftn::append_integer(line, count, 8);
  }
  line += '\n';
  write_count_file(name, line);
}

std::string COUNTER_TIME::count_file_name() const {
  return std::string(trim_trailing_blanks(name_)) + ".count";
}

}  // namespace vorozo
