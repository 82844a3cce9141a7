// Histories of monitored points written side by side: one line per entry,
// oldest first, the time (F12.2) of the first ring's entry then each
// ring's value of that entry (F12.6), every field followed by a TAB; a
// value too wide for its field is asterisks. A ring with fewer entries
// writes 0 where it has none; no ring gives an empty file. The rings are
// not changed. IoError naming the file when it cannot be written.
#pragma once

#include <span>
#include <string>

#include "core/stack.hpp"

namespace vorozo {

void write_history_columns(const std::string& file_name, std::span<const STACK> rings);

}  // namespace vorozo
