// Prompts and answers: scripted in tests, and taken from standard input
// only when a line is already there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/console.hpp"
#include "support/piped_input.hpp"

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

TEST(ConsoleAnswer, StandardInputNeverWaits) {
  StdConsole std_console;
  test::PipedInput input;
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
  test::NullInput input;
  StdConsole std_console;
  EXPECT_EQ(std_console.read_answer(), std::nullopt);
  input.close_input();
  EXPECT_EQ(std_console.read_answer(), std::nullopt);
}

// A dialog's answers: the whole line however it arrives, then "no input"
// once the writer is gone; never a wait on a closed input.
TEST(ConsoleAnswer, WaitingForALineTakesItWholeAndEndsWithInput) {
  StdConsole std_console;
  test::PipedInput input;
  input.write("fir");
  std::thread writer([&input] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    input.write("st\r\nsecond\nlast");
    input.close_writer();
  });
  EXPECT_EQ(std_console.wait_for_line(), "first");
  writer.join();
  EXPECT_EQ(std_console.wait_for_line(), "second");
  EXPECT_EQ(std_console.wait_for_line(), "last");
  EXPECT_EQ(std_console.wait_for_line(), std::nullopt);

  {
    test::NullInput null_input;
    EXPECT_EQ(std_console.wait_for_line(), std::nullopt);
    null_input.close_input();
    EXPECT_EQ(std_console.wait_for_line(), std::nullopt);
  }

  // Scripted consoles answer from their script; one without input answers nothing.
  RecordingConsole recorder;
  recorder.add_answer("1");
  EXPECT_EQ(recorder.ask_and_wait("Go? "), "1");
  EXPECT_EQ(recorder.ask_and_wait("Again? "), std::nullopt);
  EXPECT_EQ(recorder.transcript(), "Go? Again? ");
}

}  // namespace
}  // namespace vorozo

namespace vorozo {
namespace {

TEST(ConsoleKeys, ScriptedKeysInOrderThenNone) {
  RecordingConsole recorder;
  recorder.add_keys("xW");
  EXPECT_EQ(recorder.keys_left(), 2u);
  EXPECT_EQ(recorder.poll_key(), 'x');
  EXPECT_EQ(recorder.poll_key(), 'W');
  EXPECT_EQ(recorder.poll_key(), std::nullopt);
  EXPECT_EQ(recorder.keys_left(), 0u);
  // A console that reads nothing has no keys either.
  struct Silent final : Console {
    void write(std::string_view) override {}
    void flush() override {}
  } silent;
  EXPECT_EQ(silent.poll_key(), std::nullopt);
}

// A pipe is not a keyboard: its bytes are neither waited for nor taken.
TEST(ConsoleKeys, PipedInputIsNeverPolledForKeys) {
  StdConsole std_console;
  test::PipedInput input;
  EXPECT_EQ(std_console.poll_key(), std::nullopt);  // writer open, nothing there
  input.write("x\n");
  EXPECT_EQ(std_console.poll_key(), std::nullopt);
  EXPECT_EQ(std_console.read_answer(), "x");  // still there for an answer
  input.close_writer();
  EXPECT_EQ(std_console.poll_key(), std::nullopt);
}

}  // namespace
}  // namespace vorozo
