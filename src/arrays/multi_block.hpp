// What the array writer needs of the tiling into blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "arrays/quor_array.hpp"

namespace vorozo {

// Writes array, beyond its limits, as the QUOR_REAL_MB_2D that
// split_into_blocks_real_mb_2d makes of it, under the same name. Only a
// QUOR_REAL_2D under a name that takes the header text file splits: another
// kind, or a name whose header form holds one grid (".flt", ".asc", ".tif",
// ".hdr"), is ArgumentError before anything is written.
void write_file_split_into_blocks(const QUOR_ARRAY& array, std::string_view name, MaskFile mask,
                                  std::int32_t max_nbx, std::int32_t max_nby,
                                  std::optional<bool> world);

}  // namespace vorozo
