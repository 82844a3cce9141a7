// The records of the 2-D boundary-condition files as read, before any is
// attached: ".cl" (weak conditions, on borders) and ".clf" (strong ones,
// on nodes). Apart from the attachment so that a file can be checked and
// compared on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorozo {

struct WEAK_CONDITION_RECORD {
  std::int32_t i = 0;
  std::int32_t j = 0;
  std::int8_t orientation = 0;  // 1: border between (i - 1, j) and (i, j); other: (i, j - 1)
  std::int8_t kind = 0;
  double value = 0.0;
  long line = 0;  // of the file, for messages
};

struct STRONG_CONDITION_RECORD {
  std::int32_t i = 0;
  std::int32_t j = 0;
  std::int8_t kind = 0;
  double value = 0.0;
  long line = 0;
};

// The n records after the count line (a count below 1 gives none). IoError
// naming the file when it cannot be read; FileContentError (file, line) for
// a short file, a non-number, a count the file cannot hold, or an
// orientation or kind outside -128..127.
std::vector<WEAK_CONDITION_RECORD> read_weak_condition_records(const std::string& path);
std::vector<STRONG_CONDITION_RECORD> read_strong_condition_records(const std::string& path);

// Weak kinds the shallow-water scheme serves through a ghost state (1 to
// 5); the others it knows of act as walls.
inline bool weak_kind_has_ghost(std::uint8_t kind) {
  return kind >= 1 && kind <= 5;
}
inline bool weak_kind_acts_as_wall(std::uint8_t kind) {
  return kind == 7 || kind == 71 || kind == 12 || kind == 61 || kind == 62 || kind == 63;
}

}  // namespace vorozo
