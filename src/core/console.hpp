// The console the library talks to: whole lines, text without a line end,
// flushing, and rewriting the current line in place (a carriage return, then
// the new text). Everything the library prints goes through console(), so a
// test installs a RecordingConsole and compares the bytes.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vorozo {

// Prompts with their answers and key polling belong to this interface too.
class Console {
 public:
  virtual ~Console() = default;

  // Writes text without ending the line.
  virtual void write(std::string_view text) = 0;
  virtual void flush() = 0;
  // Writes text and ends the line, as one piece.
  virtual void write_line(std::string_view text);
  // Goes back to the start of the current line and writes text over it,
  // without ending the line.
  virtual void rewrite_line(std::string_view text);

  // The next line of input, without its line end, when one is already
  // waiting; nullopt ("no input") otherwise. Never waits for the operator.
  virtual std::optional<std::string> read_answer();
  // Writes the prompt (no line end), flushes, then read_answer(). A pause
  // "until the operator presses Enter" is ask("") after its message.
  std::optional<std::string> ask(std::string_view prompt);

  // The next line of input, waiting for it while input is open; nullopt at
  // the end of input. For dialogs that need the operator's answer. A console
  // with no input of its own answers as read_answer() does.
  virtual std::optional<std::string> wait_for_line();
  // Writes the prompt (no line end), flushes, then wait_for_line().
  std::optional<std::string> ask_and_wait(std::string_view prompt);

  // A key the operator already pressed, consumed; nullopt when none is
  // waiting. Never waits, and changes no terminal mode.
  virtual std::optional<char> poll_key();
};

// Standard output. Thread-safe: a line is never split by another thread's.
class StdConsole final : public Console {
 public:
  void write(std::string_view text) override;
  void flush() override;
  void write_line(std::string_view text) override;
  // A line already typed or piped on standard input; nothing when none is
  // there yet, at end of input, or when the input cannot be polled.
  std::optional<std::string> read_answer() override;
  // Blocks until a whole line (or the last bytes before the end of input)
  // is there; nullopt at once when input is at its end or closed.
  std::optional<std::string> wait_for_line() override;
  // One byte of standard input when it is a terminal and a byte is there;
  // nothing at once when it is not a terminal (a pipe or a file is never
  // taken for keys). The terminal keeps its line mode: a key arrives with
  // its Enter.
  std::optional<char> poll_key() override;

 private:
  std::mutex mutex_;
};

// Keeps everything written, for tests, and answers from a script.
class RecordingConsole final : public Console {
 public:
  void write(std::string_view text) override;
  void flush() override;
  // The scripted answers in order, then "no input".
  std::optional<std::string> read_answer() override;

  void add_answer(std::string answer);
  // The scripted keys in order, then "no key".
  std::optional<char> poll_key() override;
  void add_keys(std::string_view keys);
  // How many keys are scripted and not yet polled.
  std::size_t keys_left() const;
  // How many answers were asked for, scripted or not.
  std::size_t answer_requests() const noexcept { return requests_; }

  // Everything written so far, line ends and carriage returns included.
  const std::string& transcript() const noexcept { return text_; }
  std::size_t flush_count() const noexcept { return flushes_; }
  void clear() {
    text_.clear();
    flushes_ = 0;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
  std::size_t flushes_ = 0;
  std::deque<std::string> answers_;
  std::deque<char> keys_;
  std::size_t requests_ = 0;
};

// The console the library writes to (standard output unless replaced).
Console& console();

// Installs a console for the lifetime of this object, then restores the
// previous one. Not meant for use while other threads print.
class ScopedConsole {
 public:
  explicit ScopedConsole(Console& console);
  ~ScopedConsole();
  ScopedConsole(const ScopedConsole&) = delete;
  ScopedConsole& operator=(const ScopedConsole&) = delete;

 private:
  Console* previous_;
};

}  // namespace vorozo
