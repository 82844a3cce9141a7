/*
 * Error texts join the file, the line and the message with colons, a line of 0 is left out, and an
 * ArgumentError can be caught as Error.
 */
#include "core/error.hpp"

#include <gtest/gtest.h>

namespace vorozo {
namespace {

TEST(Error, MessagesNameTheFileAndLine) {
  EXPECT_STREQ(IoError("a/b.txt", "cannot open").what(), "a/b.txt: cannot open");
  EXPECT_STREQ(FileContentError("x.param", 12, "bad value").what(), "x.param:12: bad value");
  EXPECT_STREQ(FileContentError("x.param", 0, "empty").what(), "x.param: empty");
  const FileContentError e("f", 3, "m");
  EXPECT_EQ(e.file(), "f");
  EXPECT_EQ(e.line(), 3);
  EXPECT_THROW(throw ArgumentError("bad"), Error);
}

}  // namespace
}  // namespace vorozo
