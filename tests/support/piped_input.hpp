// Standard input replaced by a pipe, for the tests of what reads it
// without waiting.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace vorozo::test {

// Standard input replaced by a pipe for the life of the object.
class PipedInput {
 public:
  PipedInput() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    read_end_ = fds[0];
    write_end_ = fds[1];
    saved_ = ::dup(STDIN_FILENO);
    if (saved_ < 0 || ::dup2(read_end_, STDIN_FILENO) < 0) {
      throw std::runtime_error("standard input cannot be replaced by a pipe");
    }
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

// Standard input replaced by /dev/null, at its end from the start, for the
// life of the object; close_input() leaves it closed instead.
class NullInput {
 public:
  NullInput() {
    saved_ = ::dup(STDIN_FILENO);
    const int null = ::open("/dev/null", O_RDONLY);
    if (saved_ < 0 || null < 0 || ::dup2(null, STDIN_FILENO) < 0) {
      throw std::runtime_error("standard input cannot be replaced by /dev/null");
    }
    ::close(null);
  }
  ~NullInput() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }
  NullInput(const NullInput&) = delete;
  NullInput& operator=(const NullInput&) = delete;
  void close_input() { ::close(STDIN_FILENO); }

 private:
  int saved_ = -1;
};

}  // namespace vorozo::test
