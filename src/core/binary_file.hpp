// Binary files: sequential and positioned reads and writes of raw bytes,
// of single values and of whole arrays, little-endian unless big-endian is
// asked for. Reading past the end is an IoError naming the file, never
// garbage. Sequential transfers go through a small buffer; large arrays and
// positioned transfers go straight to pread/pwrite.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vorozo {

enum class Endian { little, big };

namespace binary {

template <class T>
concept Scalar = std::is_arithmetic_v<T> && !std::is_same_v<T, bool> &&
                 (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

inline std::uint16_t swap_bytes(std::uint16_t v) {
  return __builtin_bswap16(v);
}
inline std::uint32_t swap_bytes(std::uint32_t v) {
  return __builtin_bswap32(v);
}
inline std::uint64_t swap_bytes(std::uint64_t v) {
  return __builtin_bswap64(v);
}

constexpr bool needs_swap(Endian e) {
  return (e == Endian::little) != (std::endian::native == std::endian::little);
}

template <Scalar T>
T byte_swapped(T value) {
  if constexpr (sizeof(T) == 1) {
    return value;
  } else {
    using U = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                 std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
    return std::bit_cast<T>(swap_bytes(std::bit_cast<U>(value)));
  }
}

// Swaps every value of an array in place when e is not the host's order.
template <Scalar T>
void to_or_from(Endian e, std::span<T> values) {
  if constexpr (sizeof(T) > 1) {
    if (needs_swap(e))
      for (T& v : values) v = byte_swapped(v);
  }
}

// A value of type T stored at p in byte order e, and the reverse.
template <Scalar T>
T load(const void* p, Endian e = Endian::little) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return needs_swap(e) ? byte_swapped(value) : value;
}

template <Scalar T>
void store(void* p, T value, Endian e = Endian::little) {
  if (needs_swap(e)) value = byte_swapped(value);
  std::memcpy(p, &value, sizeof(T));
}

}  // namespace binary

class BinaryFile {
 public:
  enum class Mode {
    read,    // an existing file, read only
    create,  // a new file, or an existing one emptied; read and write
    update,  // an existing file, read and write, content kept
    append,  // a new file, or an existing one kept with position() at its end
  };

  BinaryFile() = default;
  // Throws IoError naming the file when it cannot be opened.
  BinaryFile(std::string path, Mode mode);
  // The file for reading when it exists; a closed object when nothing of
  // that name exists. Any other failure is an IoError, as above. One system
  // call where a test for the file followed by an open takes two.
  static BinaryFile open_if_exists(std::string path);
  ~BinaryFile();  // writes what is buffered; call close() to see write errors
  BinaryFile(BinaryFile&& other) noexcept;
  BinaryFile& operator=(BinaryFile&& other) noexcept;
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  bool is_open() const noexcept { return fd_ >= 0; }
  const std::string& path() const noexcept { return path_; }
  // Writes what is buffered and closes; IoError on failure. Closing a closed
  // file does nothing.
  void close();
  // Writes what is buffered to the operating system.
  void flush();

  std::uint64_t size();
  // The size the file had when it was opened, without asking again.
  std::uint64_t size_at_open() const noexcept { return size_at_open_; }
  std::uint64_t position() const noexcept { return position_; }
  void seek(std::uint64_t offset);
  void skip(std::uint64_t count) { seek(position_ + count); }

  // ---- Sequential, from position() onwards ----
  void read_bytes(void* data, std::size_t count);
  void write_bytes(const void* data, std::size_t count);

  template <binary::Scalar T>
  T read(Endian e = Endian::little) {
    unsigned char raw[sizeof(T)];
    if (!read_buffered(raw, sizeof(T))) read_bytes(raw, sizeof(T));
    return binary::load<T>(raw, e);
  }
  template <binary::Scalar T>
  void read_array(std::span<T> values, Endian e = Endian::little) {
    read_bytes(values.data(), values.size_bytes());
    binary::to_or_from(e, values);
  }
  template <binary::Scalar T>
  std::vector<T> read_vector(std::size_t count, Endian e = Endian::little) {
    require_values_left(count, sizeof(T));
    std::vector<T> values(count);
    read_array(std::span<T>(values), e);
    return values;
  }
  template <binary::Scalar T>
  void write(T value, Endian e = Endian::little) {
    unsigned char raw[sizeof(T)];
    binary::store<T>(raw, value, e);
    if (!write_buffered(raw, sizeof(T))) write_bytes(raw, sizeof(T));
  }
  template <binary::Scalar T>
  void write_array(std::span<const T> values, Endian e = Endian::little) {
    if (!binary::needs_swap(e)) {
      write_bytes(values.data(), values.size_bytes());
      return;
    }
    swapped_chunks(values, [this](const void* p, std::size_t n) { write_bytes(p, n); });
  }

  // ---- Positioned: these leave position() where it was ----
  void read_bytes_at(std::uint64_t offset, void* data, std::size_t count);
  // Reads what the file holds there, up to count bytes; returns the count read.
  std::size_t read_some_at(std::uint64_t offset, void* data, std::size_t count);
  void write_bytes_at(std::uint64_t offset, const void* data, std::size_t count);

  template <binary::Scalar T>
  T read_at(std::uint64_t offset, Endian e = Endian::little) {
    unsigned char raw[sizeof(T)];
    read_bytes_at(offset, raw, sizeof(T));
    return binary::load<T>(raw, e);
  }
  template <binary::Scalar T>
  void read_array_at(std::uint64_t offset, std::span<T> values, Endian e = Endian::little) {
    read_bytes_at(offset, values.data(), values.size_bytes());
    binary::to_or_from(e, values);
  }
  template <binary::Scalar T>
  void write_at(std::uint64_t offset, T value, Endian e = Endian::little) {
    unsigned char raw[sizeof(T)];
    binary::store<T>(raw, value, e);
    write_bytes_at(offset, raw, sizeof(T));
  }
  template <binary::Scalar T>
  void write_array_at(std::uint64_t offset, std::span<const T> values, Endian e = Endian::little) {
    if (!binary::needs_swap(e)) {
      write_bytes_at(offset, values.data(), values.size_bytes());
      return;
    }
    swapped_chunks(values, [this, &offset](const void* p, std::size_t n) {
      write_bytes_at(offset, p, n);
      offset += n;
    });
  }

 private:
  static constexpr std::size_t kBufferSize = 1 << 16;

  template <class T, class Sink>
  // Hands the values to sink byte-swapped, a stack chunk at a time.
  static void swapped_chunks(std::span<const T> values, Sink&& sink) {
    constexpr std::size_t per_chunk = 4096 / sizeof(T) + 1;
    T chunk[per_chunk];
    for (std::size_t i = 0; i < values.size(); i += per_chunk) {
      const std::size_t n = std::min(per_chunk, values.size() - i);
      for (std::size_t k = 0; k < n; ++k) chunk[k] = binary::byte_swapped(values[i + k]);
      sink(chunk, n * sizeof(T));
    }
  }

  // Fast paths for small sequential transfers that the buffer can serve.
  bool read_buffered(void* data, std::size_t count) {
    if (read_length_ == 0 || position_ < read_offset_ ||
        position_ + count > read_offset_ + read_length_)
      return false;
    std::memcpy(data, buffer_.data() + (position_ - read_offset_), count);
    position_ += count;
    return true;
  }
  bool write_buffered(const void* data, std::size_t count) {
    if (write_length_ == 0 || write_offset_ + write_length_ != position_ ||
        write_length_ + count > kBufferSize)
      return false;
    std::memcpy(buffer_.data() + write_length_, data, count);
    write_length_ += count;
    position_ += count;
    return true;
  }

  void require_open() const;
  void require_values_left(std::size_t count, std::size_t value_size);
  [[noreturn]] void fail(const std::string& what) const;
  [[noreturn]] void short_read(std::uint64_t offset, std::size_t wanted, std::size_t got);
  std::size_t pread_some(std::uint64_t offset, void* data, std::size_t count);
  void pwrite_all(std::uint64_t offset, const void* data, std::size_t count);
  void flush_writes();
  void drop_read_buffer() noexcept { read_length_ = 0; }

  BinaryFile(std::string path, Mode mode, bool missing_allowed);

  std::string path_;
  int fd_ = -1;
  std::uint64_t size_at_open_ = 0;
  std::uint64_t position_ = 0;
  std::vector<unsigned char> buffer_;
  // Read buffer: bytes [read_offset_, read_offset_ + read_length_) of the file.
  std::uint64_t read_offset_ = 0;
  std::size_t read_length_ = 0;
  // Write buffer: bytes to write at write_offset_.
  std::uint64_t write_offset_ = 0;
  std::size_t write_length_ = 0;
};

// Whole files as bytes. IoError naming the file on failure.
std::string read_binary_file(const std::string& path);
void write_binary_file(const std::string& path, std::string_view bytes);

}  // namespace vorozo
