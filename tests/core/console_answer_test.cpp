// Prompts and answers: scripted in tests, and taken from standard input
// only when a line is already there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/console.hpp"

namespace vorozo {
namespace {

TEST(ConsoleAnswer, ScriptedAnswersThenNoInput) {
  RecordingConsole recorder;
  ScopedConsole scoped(recorder);
  recorder.add_answer("yes");
  recorder.add_answer("");
  EXPECT_EQ(console().ask("Go on? "), "yes");
  EXPECT_EQ(console().ask(""), "");
  EXPECT_EQ(console().ask("Again? "), std::nullopt);
  EXPECT_EQ(recorder.transcript(), "Go on? Again? ");
  EXPECT_EQ(recorder.flush_count(), 3u);
  EXPECT_EQ(recorder.answer_requests(), 3u);
}

// Standard input replaced by a pipe for the life of the object.
class PipedInput {
 public:
  PipedInput() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    read_end_ = fds[0];
    write_end_ = fds[1];
    saved_ = ::dup(STDIN_FILENO);
    ::dup2(read_end_, STDIN_FILENO);
  }
  ~PipedInput() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
    ::close(read_end_);
    close_writer();
  }
  void write(const std::string& text) {
    ASSERT_EQ(::write(write_end_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void close_writer() {
    if (write_end_ >= 0) ::close(write_end_);
    write_end_ = -1;
  }

 private:
  int read_end_ = -1;
  int write_end_ = -1;
  int saved_ = -1;
};

TEST(ConsoleAnswer, StandardInputNeverWaits) {
  StdConsole std_console;
  PipedInput input;
  // Nothing written yet, the writer still open: no input, at once.
  EXPECT_EQ(std_console.read_answer(), std::nullopt);
  input.write("first\r\nsecond\nthird");
  EXPECT_EQ(std_console.read_answer(), "first");
  EXPECT_EQ(std_console.read_answer(), "second");
  EXPECT_EQ(std_console.read_answer(), "third");  // what is there of a line
  EXPECT_EQ(std_console.read_answer(), std::nullopt);
  input.write("\n");
  EXPECT_EQ(std_console.read_answer(), "");
  input.close_writer();
  EXPECT_EQ(std_console.read_answer(), std::nullopt);  // end of input
}

TEST(ConsoleAnswer, ClosedOrEmptyInputAnswersNothing) {
  const int saved = ::dup(STDIN_FILENO);
  const int null = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);
  ::dup2(null, STDIN_FILENO);
  StdConsole std_console;
  EXPECT_EQ(std_console.read_answer(), std::nullopt);
  ::close(STDIN_FILENO);
  EXPECT_EQ(std_console.read_answer(), std::nullopt);
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ::close(null);
}

}  // namespace
}  // namespace vorozo
