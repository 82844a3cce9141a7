#include "core/console.hpp"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

std::optional<std::string> Console::read_answer() {
  return std::nullopt;
}

std::optional<std::string> Console::ask(std::string_view prompt) {
  if (!prompt.empty()) write(prompt);
  flush();
  return read_answer();
}

std::optional<std::string> Console::wait_for_line() {
  return read_answer();
}

std::optional<std::string> Console::ask_and_wait(std::string_view prompt) {
  if (!prompt.empty()) write(prompt);
  flush();
  return wait_for_line();
}

std::optional<char> Console::poll_key() {
  return std::nullopt;
}

namespace {

// Whether a byte (or the end of input) can be read from the descriptor now.
bool input_ready(int fd) {
  pollfd p{fd, POLLIN, 0};
  int rc = 0;
  do {
    rc = ::poll(&p, 1, 0);
  } while (rc < 0 && errno == EINTR);
  return rc == 1 && (p.revents & (POLLIN | POLLHUP)) != 0 && (p.revents & POLLNVAL) == 0;
}

// Standard input is one for the process; its lock is apart from the output's,
// so that waiting for the operator's line stops no other thread's output.
std::mutex& input_mutex() {
  static std::mutex mutex;
  return mutex;
}

// A line of standard input, byte by byte so that nothing past it is taken.
// With wait, reads block until the line or the end of input is there;
// without, only what is there already is read.
std::optional<std::string> read_standard_input_line(bool wait) {
  std::string line;
  bool got = false;
  while (wait || input_ready(STDIN_FILENO)) {
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of input, or input closed
    got = true;
    if (c == '\n') break;
    line.push_back(c);
  }
  if (!got) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::optional<std::string> StdConsole::read_answer() {
  std::lock_guard lock(input_mutex());
  return read_standard_input_line(false);
}

std::optional<std::string> StdConsole::wait_for_line() {
  std::lock_guard lock(input_mutex());
  return read_standard_input_line(true);
}

std::optional<char> StdConsole::poll_key() {
  if (::isatty(STDIN_FILENO) != 1) return std::nullopt;
  std::lock_guard lock(input_mutex());
  while (input_ready(STDIN_FILENO)) {
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n == 1) return c;
    break;
  }
  return std::nullopt;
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

std::optional<std::string> RecordingConsole::read_answer() {
  std::lock_guard lock(mutex_);
  ++requests_;
  if (answers_.empty()) return std::nullopt;
  std::string answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

void RecordingConsole::add_answer(std::string answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

std::optional<char> RecordingConsole::poll_key() {
  std::lock_guard lock(mutex_);
  if (keys_.empty()) return std::nullopt;
  const char key = keys_.front();
  keys_.pop_front();
  return key;
}

void RecordingConsole::add_keys(std::string_view keys) {
  std::lock_guard lock(mutex_);
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

std::size_t RecordingConsole::keys_left() const {
  std::lock_guard lock(mutex_);
  return keys_.size();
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
