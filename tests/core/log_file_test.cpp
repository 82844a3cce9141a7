/*
 * Checks the log writer by comparing whole files and console transcripts with expected text. The
 * fixture puts a hand-driven clock and a recording console in place, so time stamps and echoes are
 * the same on each run, and gives every test its own temporary folder. One shared run of messages
 * goes to a text log and to an XML log, which shows how the same calls differ between the two
 * layouts. The other tests cover file names and appending, logs that are not open, long runs,
 * failing opens and writes, and several threads sharing one log. An XML file is complete only once
 * its log is closed, so it is parsed after that point.
 */
#include "core/log_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::read_file;
using test::TempDir;
using ::testing::HasSubstr;

// The order of the members matters: the clock and the console must exist before the scoped objects
// that refer to them, and must outlive them. Members are destroyed in reverse order, which gives
// both.
class LogFileTest : public ::testing::Test {
 protected:
  ManualClock clock_{LocalDateTime{2021, 3, 5, 9, 7, 3, 0}};
  ScopedClock scoped_clock_{clock_};
  RecordingConsole console_;
  ScopedConsole scoped_console_{console_};
  TempDir dir_;

  // The same run written to either kind of log.
  void write_run(LOG_FILE& log) {
    // The trailing blanks are dropped in the file and on the console.
    log.write_to_file("Start   ");
    log.write_to_file("Iter", 5, 3.14159);
    // The last argument turns the console echo off, so this message is in the files but not in the
    // transcript. The argument before it, 0 here and 1 for "Dated", selects the form with date and
    // elapsed time.
    log.write_to_file("quiet", std::nullopt, -2.5, 0, false);
    // From 9:07:03 this leads to 9:07:15, with 12 whole seconds elapsed; the 0.4 is cut off.
    clock_.advance(12.4);
    log.write_to_file("Dated", 7, std::nullopt, 1);
    log.write_warning_log_file("careful");
    log.write_stop_log_file("fatal");
  }
};

// Runs xmllint --noout on the file; an absent tool fails the test.
void expect_well_formed_xml(const std::string& file) {
  const ProgramResult r = test::tool_result({"xmllint", "--noout", file}, "libxml2-utils");
  // ASSERT in a helper leaves only the helper, so the calling test goes on after a missing tool,
  // already marked as failed.
  ASSERT_NE(r.exit_status, -1) << "xmllint could not be started: install Debian's libxml2-utils";
  EXPECT_EQ(r.exit_status, 0) << "xmllint rejects " << file << ":\n" << r.output;
}

TEST_F(LogFileTest, TextLogByteForByte) {
  LOG_FILE log;
  log.open_log_file(dir_ / "run", LOG_FILE::kText);
  EXPECT_EQ(log.file_name(), dir_ / "run.log");
  write_run(log);
  EXPECT_EQ(log.elapsed_seconds(), 12);
  EXPECT_EQ(log.tick_rate(), 1000);
  log.close_log_file();
  log.close_log_file();  // a second close does nothing

  // Undated lines hold the text and two tab-separated values, an integer 12 characters wide and a
  // real 14 wide with 4 decimals; a missing value leaves its field empty. A dated line uses commas
  // instead and ends with one when the second value is missing.
  EXPECT_EQ(read_file(dir_ / "run.log"),
            " fichier_log\n"
            "Start\t\t\n"
            "Iter\t           5\t        3.1416\n"
            "quiet\t\t       -2.5000\n"
            "05/03/2021  at  9: 7:15,      12,Dated,           7,\n"
            ">>>> warning\t\t\n"
            "careful\t\t\n"
            "<<<< warning\t\t\n"
            ">>>> stop\t\t\n"
            "fatal\t\t\n"
            "<<<< stop\t\t\n");
  // The echo starts each line with a blank, leaves out missing values and shows no date even for
  // the dated message.
  EXPECT_EQ(console_.transcript(),
            " Start\n"
            " Iter           5        3.1416\n"
            " Dated           7\n"
            " >>>> warning\n careful\n <<<< warning\n"
            " >>>> stop\n fatal\n <<<< stop\n");
}

TEST_F(LogFileTest, XmlLogByteForByteAndWellFormed) {
  {
    LOG_FILE log;
    log.open_log_file(dir_ / "run", LOG_FILE::kXml, ".txt", true);  // extension, append ignored
    EXPECT_EQ(log.file_name(), dir_ / "run.xml");
    write_run(log);
    log.write_to_file("depth < 0 & level > 2 \"quoted\" 'too'", std::nullopt, std::nullopt, 0,
                      false);
    // The closing tag is written when the log closes, so the file is not yet well formed while the
    // log is open.
    EXPECT_THAT(read_file(dir_ / "run.xml"), ::testing::Not(HasSubstr("</fichier_log>")));
  }  // the destructor closes the log
  // Builds the undated form of a message; the dated one has two more lines, the date and the
  // elapsed time, before the text.
  const auto plain = [](const std::string& text, const std::string& v1, const std::string& v2) {
    return " <message>\n <log>" + text + "</log>\n <value1>" + v1 + "</value1>\n <value2>" + v2 +
           "</value2>\n </message>\n";
  };
  // Message texts are escaped, the framing markers too.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      " <fichier_log>\n" +
      plain("Start", "", "") + plain("Iter", "           5", "        3.1416") +
      plain("quiet", "", "       -2.5000") +
      " <message>\n"
      " <date>           5/           3/        2021 at            9:           7:          15"
      "</date>\n"
      " <temps_ecoule>          12</temps_ecoule>\n"
      " <log>Dated</log>\n <value1>           7</value1>\n <value2></value2>\n </message>\n" +
      plain("&gt;&gt;&gt;&gt; warning", "", "") + plain("careful", "", "") +
      plain("&lt;&lt;&lt;&lt; warning", "", "") + plain("&gt;&gt;&gt;&gt; stop", "", "") +
      plain("fatal", "", "") + plain("&lt;&lt;&lt;&lt; stop", "", "") +
      plain("depth &lt; 0 &amp; level &gt; 2 \"quoted\" 'too'", "", "") + " </fichier_log>\n";
  // Quotes and apostrophes stay as they are: only the ampersand and the angle brackets are
  // replaced.
  EXPECT_EQ(read_file(dir_ / "run.xml"), expected);
  expect_well_formed_xml(dir_ / "run.xml");
  // The console shows the message as it was given.
  EXPECT_THAT(console_.transcript(), HasSubstr(" >>>> stop\n"));
}

TEST_F(LogFileTest, ExtensionsAndAppending) {
  LOG_FILE log;
  // The extension is cut to six characters, the point included: ".longextension" becomes ".longe".
  log.open_log_file(dir_ / "a", LOG_FILE::kText, ".longextension");
  EXPECT_EQ(log.file_name(), dir_ / "a.longe");
  log.close_log_file();

  log.open_log_file(dir_ / "b", LOG_FILE::kText, ".txt", true);
  log.write_to_file("one", std::nullopt, std::nullopt, 0, false);
  log.open_log_file(dir_ / "b", LOG_FILE::kText, ".txt", true);  // closes, then appends
  log.write_to_file("two", std::nullopt, std::nullopt, 0, false);
  log.close_log_file();
  // Each opening writes the heading line, so an appended file holds it once per opening. Closing a
  // text log adds nothing.
  EXPECT_EQ(read_file(dir_ / "b.txt"), " fichier_log\none\t\t\n fichier_log\ntwo\t\t\n");

  // Without the append argument the existing file is emptied first, and both earlier messages are
  // gone.
  log.open_log_file(dir_ / "b", LOG_FILE::kText, ".txt");
  log.close_log_file();
  EXPECT_EQ(read_file(dir_ / "b.txt"), " fichier_log\n");
}

TEST_F(LogFileTest, ClosedLogsAndOtherKindsOnlyEcho) {
  LOG_FILE never_opened;
  never_opened.write_to_file("echo only", 3);
  LOG_FILE other;
  // Kind 2 is neither text nor XML: opening it creates no file and leaves the log closed, yet
  // messages still reach the console.
  other.open_log_file(dir_ / "other", 2);
  EXPECT_FALSE(other.is_open());
  other.write_to_file("kind 2");
  other.close_log_file();
  EXPECT_EQ(console_.transcript(), " echo only           3\n kind 2\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "other.log"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "other.xml"));
}

TEST_F(LogFileTest, ElapsedSecondsDoNotWrap) {
  LOG_FILE log;
  log.open_log_file(dir_ / "long", LOG_FILE::kText);
  // 30 days are 2592000000 ms, more than the 2147483647 a signed 32-bit count can hold. The extra
  // 0.999 s must not round the result up to 2592001.
  clock_.advance(30.0 * 86400.0 + 0.999);  // past 2^31 milliseconds
  log.write_to_file("late", std::nullopt, std::nullopt, 1, false);
  EXPECT_EQ(log.elapsed_seconds(), 2592000);
  log.close_log_file();
  EXPECT_THAT(read_file(dir_ / "long.log"), HasSubstr("04/04/2021  at  9: 7: 3, 2592000,late,,\n"));
}

TEST_F(LogFileTest, OpenFailureNamesTheFile) {
  LOG_FILE log;
  try {
    log.open_log_file(dir_ / "no/such/folder/run", LOG_FILE::kText);
    FAIL() << "no error";
  } catch (const IoError& e) {
    // The error carries the full name with the added extension, not the name passed in.
    EXPECT_EQ(e.file(), dir_ / "no/such/folder/run.log");
  }
  EXPECT_FALSE(log.is_open());
}

TEST_F(LogFileTest, WriteFailuresDoNotLeaveTheLogStuckOpen) {
  // Every write to /dev/full fails with "no space left".
  std::filesystem::create_symlink("/dev/full", dir_ / "full.xml");
  // The link names match what the log builds from "full" and the extension of each kind.
  std::filesystem::create_symlink("/dev/full", dir_ / "full.log");
  LOG_FILE log;
  for (const int kind : {LOG_FILE::kXml, LOG_FILE::kText}) {
    SCOPED_TRACE(kind);
    // Opening already writes the heading, so the full device shows up here and not at the first
    // message. The second pass reuses the object that failed in the first.
    EXPECT_THROW(log.open_log_file(dir_ / "full", kind), IoError);
    EXPECT_FALSE(log.is_open());
  }

  log.close_log_file();  // nothing left to close

  // The same object still opens a sound log afterwards.
  log.open_log_file(dir_ / "sound", LOG_FILE::kXml);
  log.write_to_file("fine", std::nullopt, std::nullopt, 0, false);
  log.close_log_file();
  EXPECT_THAT(read_file(dir_ / "sound.xml"), HasSubstr("<log>fine</log>"));
  EXPECT_THAT(read_file(dir_ / "sound.xml"), ::testing::EndsWith(" </fichier_log>\n"));
}

TEST_F(LogFileTest, ConcurrentWritersKeepMessagesWhole) {
  {
    // The inner scope closes the log before the file is read; the threads are joined before that,
    // since they hold a reference to it.
    LOG_FILE log;
    log.open_log_file(dir_ / "threads", LOG_FILE::kXml);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&log, t] {
        // The echo is off, and the 1 asks for the dated form with its seven lines.
        for (int i = 0; i < 50; ++i) log.write_to_file("thread", t, i, 1, false);
      });
    for (auto& th : threads) th.join();
  }
  const std::string text = read_file(dir_ / "threads.xml");
  // Every message is its seven lines in order.
  std::size_t at = 0;
  int messages = 0;
  // Finds each message by its opening line and checks two lines at fixed places after it; lines
  // mixed in from another thread would shift them.
  while ((at = text.find(" <message>\n", at)) != std::string::npos) {
    const std::size_t date = text.find('\n', at) + 1;
    EXPECT_EQ(text.compare(date, 7, " <date>"), 0);
    // Skips the date line and the elapsed-time line to reach the start of the fourth line.
    const std::size_t log_line = text.find('\n', text.find('\n', date) + 1) + 1;
    EXPECT_EQ(text.compare(log_line, 6, " <log>"), 0);
    // Steps past the match just found, or the next search would return it again.
    ++at;
    ++messages;
  }
  // 4 threads with 50 messages each.
  EXPECT_EQ(messages, 200);
  expect_well_formed_xml(dir_ / "threads.xml");
}

}  // namespace
}  // namespace vorozo
