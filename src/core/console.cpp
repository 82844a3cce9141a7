#include "core/console.hpp"

#include <atomic>
#include <cstdio>

namespace vorozo {

namespace {

StdConsole& standard_console() {
  static StdConsole console;
  return console;
}

std::atomic<Console*>& console_slot() {
  static std::atomic<Console*> slot{&standard_console()};
  return slot;
}

}  // namespace

void Console::write_line(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  write(line);
}

void Console::rewrite_line(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.push_back('\r');
  line.append(text);
  write(line);
}

void StdConsole::write(std::string_view text) {
  std::lock_guard lock(mutex_);
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void StdConsole::flush() {
  std::lock_guard lock(mutex_);
  std::fflush(stdout);
}

void StdConsole::write_line(std::string_view text) {
  std::lock_guard lock(mutex_);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

void RecordingConsole::write(std::string_view text) {
  std::lock_guard lock(mutex_);
  text_.append(text);
}

void RecordingConsole::flush() {
  std::lock_guard lock(mutex_);
  ++flushes_;
}

Console& console() {
  return *console_slot().load(std::memory_order_acquire);
}

ScopedConsole::ScopedConsole(Console& console)
    : previous_(console_slot().exchange(&console, std::memory_order_acq_rel)) {}

ScopedConsole::~ScopedConsole() {
  console_slot().store(previous_, std::memory_order_release);
}

}  // namespace vorozo
