/*
 * Moves bytes between callers and a POSIX descriptor, keeping its own position and passing
 * explicit offsets to the system. One buffer serves both read-ahead and pending writes, but not at
 * the same time: reads first write out what is pending, and writes first drop what was read ahead.
 * Failed transfers become an IoError carrying the path, except in the destructor, so a writer that
 * needs to know its data arrived has to call close(). A moved-from or closed object has descriptor
 * -1, and transfers on it throw.
 */
#include "core/binary_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/path.hpp"

namespace vorozo {

namespace {

std::string os_error(int err) {
  return std::strerror(err);
}

}  // namespace

BinaryFile::BinaryFile(std::string path, Mode mode) : BinaryFile(std::move(path), mode, false) {}

BinaryFile BinaryFile::open_if_exists(std::string path) {
  return BinaryFile(std::move(path), Mode::read, true);
}

BinaryFile::BinaryFile(std::string path, Mode mode, bool missing_allowed) : path_(std::move(path)) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::read:
      flags |= O_RDONLY;
      break;
    case Mode::create:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
    case Mode::update:
      flags |= O_RDWR;
      break;
    case Mode::append:
      // O_APPEND is left out because on Linux it makes pwrite ignore its offset and write at the
      // end; this mode only starts the position there.
      flags |= O_RDWR | O_CREAT;
      break;
  }
  const std::string native = native_path(path_);
  fd_ = ::open(native.c_str(), flags, 0666);
  if (fd_ < 0) {
    const int err = errno;
    if (missing_allowed && err == ENOENT) return;
    throw IoError(path_, std::string(mode == Mode::read ? "cannot open for reading: "
                                                        : "cannot open for writing: ") +
                             os_error(err));
  }
  struct stat st {};
  // Opening a folder read-only succeeds, so it has to be turned away here. The destructor does not
  // run for a constructor that throws, so the descriptor is closed by hand.
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw IoError(path_, "is a folder, not a file");
  }
  if (mode == Mode::append) position_ = static_cast<std::uint64_t>(st.st_size);
  size_at_open_ = static_cast<std::uint64_t>(st.st_size);
}

BinaryFile::~BinaryFile() {
  if (fd_ < 0) return;
  try {
    flush_writes();
  } catch (...) {
    // Nothing can be reported from here; close() reports.
  }
  ::close(fd_);
}

// The source is left closed with nothing buffered, so its destructor neither writes the pending
// bytes a second time nor closes the descriptor now owned here.
BinaryFile::BinaryFile(BinaryFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      size_at_open_(other.size_at_open_),
      position_(other.position_),
      buffer_(std::move(other.buffer_)),
      read_offset_(other.read_offset_),
      read_length_(std::exchange(other.read_length_, 0)),
      write_offset_(other.write_offset_),
      write_length_(std::exchange(other.write_length_, 0)) {}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
  if (this != &other) {
    // Takes over the file held so far; at the end of this block its destructor writes what was
    // pending and closes it, without reporting an error.
    BinaryFile old(std::move(*this));
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    size_at_open_ = other.size_at_open_;
    position_ = other.position_;
    buffer_ = std::move(other.buffer_);
    read_offset_ = other.read_offset_;
    read_length_ = std::exchange(other.read_length_, 0);
    write_offset_ = other.write_offset_;
    write_length_ = std::exchange(other.write_length_, 0);
  }
  return *this;
}

void BinaryFile::close() {
  if (fd_ < 0) return;
  drop_read_buffer();
  try {
    flush_writes();
  } catch (...) {
    ::close(fd_);
    fd_ = -1;
    throw;
  }
  const int rc = ::close(fd_);
  // Cleared even when closing failed, so that the destructor does not close the same number again,
  // which another file may have by then.
  fd_ = -1;
  if (rc != 0) fail("cannot close: " + os_error(errno));
}

void BinaryFile::flush() {
  require_open();
  flush_writes();
}

std::uint64_t BinaryFile::size() {
  require_open();
  struct stat st {};
  if (::fstat(fd_, &st) != 0) fail("cannot read the file size: " + os_error(errno));
  std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  // Pending bytes may reach past the end on disk: a file of 100 bytes with 50 pending at offset 80
  // has size 130.
  if (write_length_ > 0) size = std::max<std::uint64_t>(size, write_offset_ + write_length_);
  return size;
}

void BinaryFile::seek(std::uint64_t offset) {
  require_open();
  if (offset != position_) flush_writes();
  position_ = offset;
}

void BinaryFile::read_bytes(void* data, std::size_t count) {
  require_open();
  if (count == 0) return;
  flush_writes();
  auto* out = static_cast<unsigned char*>(data);
  const std::uint64_t start = position_;
  std::size_t done = 0;
  // What the read buffer already holds.
  if (read_length_ > 0 && position_ >= read_offset_ && position_ < read_offset_ + read_length_) {
    // With bytes 1000 to 66535 buffered and 10 wanted at 66530, this copies 6 and leaves 4 for the
    // refill below.
    const std::size_t at = static_cast<std::size_t>(position_ - read_offset_);
    const std::size_t n = std::min(count, read_length_ - at);
    std::memcpy(out, buffer_.data() + at, n);
    done = n;
  }
  const std::size_t rest = count - done;
  if (rest >= kBufferSize) {
    const std::size_t got = pread_some(start + done, out + done, rest);
    if (got < rest) short_read(start, count, done + got);
  } else if (rest > 0) {
    // A refill asks for a whole buffer and may get less near the end of the file; only a shortfall
    // in the bytes wanted is an error.
    buffer_.resize(kBufferSize);
    read_offset_ = start + done;
    read_length_ = pread_some(read_offset_, buffer_.data(), kBufferSize);
    if (read_length_ < rest) short_read(start, count, done + read_length_);
    std::memcpy(out + done, buffer_.data(), rest);
  }
  // Reached only on success: a short read leaves the position where it was.
  position_ = start + count;
}

void BinaryFile::write_bytes(const void* data, std::size_t count) {
  require_open();
  if (count == 0) return;
  drop_read_buffer();
  if (write_length_ > 0 && write_offset_ + write_length_ != position_) flush_writes();
  // Also empties the buffer before a block that bypasses it, which keeps writes in the order they
  // were made.
  if (write_length_ + count > kBufferSize) flush_writes();
  if (count >= kBufferSize) {
    pwrite_all(position_, data, count);
  } else {
    if (write_length_ == 0) {
      write_offset_ = position_;
      buffer_.resize(kBufferSize);
    }
    std::memcpy(buffer_.data() + write_length_, data, count);
    write_length_ += count;
  }
  position_ += count;
}

void BinaryFile::read_bytes_at(std::uint64_t offset, void* data, std::size_t count) {
  require_open();
  flush_writes();
  const std::size_t got = pread_some(offset, data, count);
  if (got < count) short_read(offset, count, got);
}

std::size_t BinaryFile::read_some_at(std::uint64_t offset, void* data, std::size_t count) {
  require_open();
  flush_writes();
  return pread_some(offset, data, count);
}

void BinaryFile::write_bytes_at(std::uint64_t offset, const void* data, std::size_t count) {
  require_open();
  // Read-ahead may cover the bytes about to change, and pending writes go out first so that this
  // later one wins where they overlap.
  drop_read_buffer();
  flush_writes();
  pwrite_all(offset, data, count);
}

void BinaryFile::require_open() const {
  if (fd_ < 0) throw IoError(path_, "the file is not open");
}

// A count taken from a damaged file must end in a short read, not in an
// allocation of its size: large counts are checked against what is left.
void BinaryFile::require_values_left(std::size_t count, std::size_t value_size) {
  // Dividing instead of multiplying keeps a huge count from overflowing. Counts of up to 64 KiB of
  // data, 8192 doubles for example, skip the size check and are caught by the read itself if too
  // large.
  if (count <= kBufferSize / value_size) return;
  const std::uint64_t end = size();
  const std::uint64_t left = end > position_ ? end - position_ : 0;
  if (count > left / value_size)
    fail("unexpected end of file: " + std::to_string(count) + " values of " +
         std::to_string(value_size) + " bytes wanted at byte " + std::to_string(position_) + ", " +
         std::to_string(left) + " bytes there");
}

void BinaryFile::fail(const std::string& what) const {
  throw IoError(path_, what);
}

void BinaryFile::short_read(std::uint64_t offset, std::size_t wanted, std::size_t got) {
  fail("unexpected end of file: " + std::to_string(wanted) + " bytes wanted at byte " +
       std::to_string(offset) + ", " + std::to_string(got) + " there");
}

std::size_t BinaryFile::pread_some(std::uint64_t offset, void* data, std::size_t count) {
  auto* out = static_cast<unsigned char*>(data);
  std::size_t done = 0;
  // pread may return fewer bytes than asked before the end of the file, so only 0 counts as the
  // end; an interrupting signal just repeats the call.
  while (done < count) {
    const ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("read error: " + os_error(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void BinaryFile::pwrite_all(std::uint64_t offset, const void* data, std::size_t count) {
  const auto* in = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd_, in + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write error: " + os_error(errno));
    }
    done += static_cast<std::size_t>(n);
  }
}

void BinaryFile::flush_writes() {
  if (write_length_ == 0) return;
  // The length is cleared before writing, so bytes whose write failed are not tried again by the
  // destructor.
  const std::size_t n = std::exchange(write_length_, 0);
  pwrite_all(write_offset_, buffer_.data(), n);
}

std::string read_binary_file(const std::string& path) {
  BinaryFile file(path, BinaryFile::Mode::read);
  std::string bytes(static_cast<std::size_t>(file.size()), '\0');
  const std::size_t got = file.read_some_at(0, bytes.data(), bytes.size());
  bytes.resize(got);
  file.close();
  return bytes;
}

void write_binary_file(const std::string& path, std::string_view bytes) {
  BinaryFile file(path, BinaryFile::Mode::create);
  file.write_bytes_at(0, bytes.data(), bytes.size());
  // Closing here lets a failure reach the caller; the destructor would swallow it.
  file.close();
}

}  // namespace vorozo
