// Small helpers that several files of the one-dimensional network share.
// Not part of the library's interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "network1d/node_1d_fv.hpp"

namespace vorozo::detail {

// A section kind that reads its geometry from a table.
inline bool tabulated(std::int8_t kind) noexcept {
  return kind == kSectionTable || kind == kSectionTableWithWidth || kind == kSectionTableWithFactor;
}

// A name between apostrophes, an apostrophe in it doubled, as a
// list-directed read takes it back.
inline std::string quoted_name(std::string_view name) {
  std::string q = "'";
  for (const char c : name) {
    q += c;
    if (c == '\'') q += '\'';
  }
  return q + "'";
}

}  // namespace vorozo::detail
