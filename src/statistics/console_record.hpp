// Messages of the statistics and plotting layer: one free-format record on
// the console, so each begins with a blank.
#pragma once

#include <string_view>

#include "core/console.hpp"
#include "core/fortran_format.hpp"

namespace vorozo {

inline void write_console_record(std::string_view text) {
  console().write_line(ftn::list_record(text));
}

}  // namespace vorozo
