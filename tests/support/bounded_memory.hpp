// Reading a malformed file must not take memory that the file cannot back.
// EXPECT_READ_WITHIN(bytes, statement) runs the statement in a child process
// (a death-test child started afresh, so no other thread of the test holds a
// lock) whose address space may grow by at most `bytes` over what it maps
// when the statement starts. The child passes when the statement ends, with
// or without the library's error (EXPECT_REFUSED_WITHIN: only with it); any
// other exception (an out-of-memory among them) or a crash fails it.
//
// Under AddressSanitizer the shadow memory defeats an address-space limit:
// the statement then runs without one, still in a child.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>

#include "core/error.hpp"

namespace vorozo::test {

inline constexpr std::size_t kMalformedReadBytes = std::size_t{64} << 20;

// The bytes the process maps now (its virtual size).
inline std::size_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Exit status 0 when the read ends (or, with `refused`, only when it ends
// with the library's error), 1 for another exception, 2 when the limit
// cannot be set, 3 for a read that should have been refused.
template <class Read>
[[noreturn]] void read_within_then_exit(std::size_t bytes, bool refused, Read read) {
#if !defined(__SANITIZE_ADDRESS__)
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = mapped_bytes() + bytes;
  if (::setrlimit(RLIMIT_AS, &limit) != 0) {
    std::fputs("setrlimit failed\n", stderr);
    std::_Exit(2);
  }
#else
  (void)bytes;
#endif
  try {
    read();
    if (refused) {
      std::fputs("read without the library's error\n", stderr);
      std::_Exit(3);
    }
  } catch (const Error&) {
  } catch (const std::exception& e) {
    std::fprintf(stderr, "an exception other than the library's: %s\n", e.what());
    std::_Exit(1);
  } catch (...) {
    std::fputs("an unknown exception\n", stderr);
    std::_Exit(1);
  }
  std::_Exit(0);
}

}  // namespace vorozo::test

#define VOROZO_EXPECT_READ_WITHIN(bytes, refused, statement)                                   \
  do {                                                                                         \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                            \
    EXPECT_EXIT(::vorozo::test::read_within_then_exit((bytes), (refused), [&] { statement; }), \
                ::testing::ExitedWithCode(0), "");                                             \
  } while (false)

// The statement ends, with or without the library's error.
#define EXPECT_READ_WITHIN(bytes, statement) VOROZO_EXPECT_READ_WITHIN(bytes, false, statement)
// The statement ends with the library's error.
#define EXPECT_REFUSED_WITHIN(bytes, statement) VOROZO_EXPECT_READ_WITHIN(bytes, true, statement)
