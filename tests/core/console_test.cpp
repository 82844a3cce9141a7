/*
 * Checks which console console() hands out and the exact bytes its calls leave behind. Most tests
 * install a RecordingConsole through a ScopedConsole, write through console() and compare the
 * transcript; the last one writes to a StdConsole directly while gtest captures standard output.
 * Writes must happen inside the scope, because its end brings the former console back.
 */
#include "core/console.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace vorozo {
namespace {

TEST(Console, RecordsLinesPiecesAndRewrites) {
  RecordingConsole recorder;
  {
    ScopedConsole scoped(recorder);
    Console& out = console();
    EXPECT_EQ(&out, &recorder);
    out.write_line(" first");
    out.write("no end");
    out.flush();
    // A rewrite puts a carriage return before its text and no newline after it, so the empty
    // write_line below is what ends the line.
    out.rewrite_line(" 50%");
    out.rewrite_line("100%");
    out.write_line("");
  }
  EXPECT_NE(&console(), &recorder);  // the standard console is back
  EXPECT_EQ(recorder.transcript(), " first\nno end\r 50%\r100%\n");
  EXPECT_EQ(recorder.flush_count(), 1u);
  recorder.clear();
  EXPECT_EQ(recorder.transcript(), "");
}

TEST(Console, ScopedConsolesNest) {
  RecordingConsole outer;
  RecordingConsole inner;
  ScopedConsole a(outer);
  {
    ScopedConsole b(inner);
    console().write("in");
  }
  console().write("out");
  EXPECT_EQ(inner.transcript(), "in");
  EXPECT_EQ(outer.transcript(), "out");
}

TEST(Console, LinesFromSeveralThreadsStayWhole) {
  RecordingConsole recorder;
  ScopedConsole scoped(recorder);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i)
        console().write_line(std::string(20, static_cast<char>('a' + t)));
    });
  // The transcript is read only after the joins, when no thread can still be writing to it.
  for (auto& th : threads) th.join();
  const std::string& text = recorder.transcript();
  // 4 threads times 100 lines, each 20 letters and a newline.
  ASSERT_EQ(text.size(), 400u * 21u);
  for (std::size_t at = 0; at < text.size(); at += 21) {
    EXPECT_EQ(text.substr(at, 20), std::string(20, text[at]));
    EXPECT_EQ(text[at + 20], '\n');
  }
}

TEST(Console, StandardConsoleWritesToStandardOutput) {
  testing::internal::CaptureStdout();
  StdConsole out;
  out.write_line(" line");
  out.write("x");
  out.rewrite_line("y");
  out.flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " line\nx\ry");
}

}  // namespace
}  // namespace vorozo
