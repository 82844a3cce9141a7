// The binary state records of the finite-volume meshes, as a Fortran
// program reads them from a sequential unformatted file: each record's
// payload framed by its length in bytes (32-bit little-endian) before and
// after it; integers little-endian, flags one byte (0xFF set, 0 clear),
// reals IEEE doubles. An absent array counts 0 and writes no element.
// Every mesh kind writes its nodes and borders with these, so that all
// their state files frame alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/binary_file.hpp"
#include "core/error.hpp"

namespace vorozo {

struct UNKNOWNS_BORDER;

namespace sequential {

// One record assembled in place, then written with its two length words.
class Record {
 public:
  // The longest payload the state records need.
  static constexpr std::size_t kCapacity = 32;

  template <binary::Scalar T>
  Record& operator<<(T value) {
    if (size_ + sizeof(T) > kCapacity) throw Error("sequential record: payload over 32 bytes");
    binary::store<T>(bytes_.data() + size_, value);
    size_ += sizeof(T);
    return *this;
  }
  Record& flag(bool value) { return *this << static_cast<std::uint8_t>(value ? 0xFF : 0); }
  void write(BinaryFile& file) const {
    const auto length = static_cast<std::uint32_t>(size_);
    file.write(length);
    file.write_bytes(bytes_.data(), size_);
    file.write(length);
  }

 private:
  std::array<unsigned char, kCapacity> bytes_{};
  std::size_t size_ = 0;
};

// A record holding one count (int32).
void write_count(BinaryFile& file, std::size_t n);
// The count, then one record per value.
void write_reals(BinaryFile& file, std::span<const double> values);
// The count, then one record per unknown: its own value, then the values
// its two references designate (0 for an empty reference).
void write_border_unknowns(BinaryFile& file, std::span<const UNKNOWNS_BORDER> unknowns);

}  // namespace sequential
}  // namespace vorozo
