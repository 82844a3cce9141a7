/*
 * Checks TextFileWriter by writing to temporary files and reading them back. Text gathers in a
 * buffer and reaches the file when enough has collected, at flush, at close or in the destructor;
 * close reports a failed write, while the destructor keeps quiet.
 */
#include "core/text_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/error.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

TEST(TextFileWriter, CreateReplacesAndAppendKeepsWhatWasThere) {
  TempDir dir;
  const std::string name = dir / "a.txt";
  write_file(name, "old text that is longer\n");
  {
    TextFileWriter w(name);
    w.write_line("first");
    w.close();
  }
  EXPECT_EQ(read_file(name), "first\n");
  {
    TextFileWriter w(name, TextFileWriter::Mode::append);
    w.write("second");
    // Text put straight into the buffer keeps its place after earlier writes.
    w.buffer() += '\n';
    w.close();
  }
  EXPECT_EQ(read_file(name), "first\nsecond\n");
  // Append mode creates a missing file, even when nothing is written.
  TextFileWriter(dir / "new.txt", TextFileWriter::Mode::append).close();
  EXPECT_EQ(read_file(dir / "new.txt"), "");
}

TEST(TextFileWriter, FlushShowsTheTextBeforeCloseAndTheDestructorWritesTheRest) {
  TempDir dir;
  const std::string name = dir / "log.txt";
  {
    TextFileWriter w(name);
    w.write_line("seen at once");
    w.flush();
    EXPECT_EQ(read_file(name), "seen at once\n");
    w.write_line("kept by the destructor");
  }
  EXPECT_EQ(read_file(name), "seen at once\nkept by the destructor\n");
}

TEST(TextFileWriter, LargeTextIsHandedOnInPiecesAndArrivesWhole) {
  TempDir dir;
  const std::string name = dir / "big.txt";
  const std::string line(99, 'x');
  std::string expected;
  TextFileWriter w(name);
  for (int i = 0; i < 30000; ++i) {
    w.write_line(line);
    expected += line + '\n';
    // Checked after each line: the buffer is handed on before it can stay at flush_size, while
    // 3,000,000 bytes pass through.
    EXPECT_LT(w.buffer().size(), TextFileWriter::flush_size);
  }
  w.close();
  EXPECT_EQ(read_file(name), expected);
}

TEST(TextFileWriter, FailuresNameTheFile) {
  TempDir dir;
  const std::string missing_folder = dir / "no/such/folder/a.txt";
  try {
    TextFileWriter w(missing_folder);
    ADD_FAILURE() << "opened";
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), missing_folder);
  }
  // The text waits in the buffer: the full disk is seen at close, once; the
  // destructor of a second writer does not throw.
  TextFileWriter w("/dev/full");
  w.write_line("lost");
  EXPECT_THROW(w.close(), IoError);
  // The failure was already reported, so closing again is silent.
  EXPECT_NO_THROW(w.close());
  EXPECT_NO_THROW({
    TextFileWriter quiet("/dev/full");
    quiet.write_line("lost too");
  });
}

}  // namespace
}  // namespace vorozo
