// The fuzz targets linked into one replay executable: fuzz/CMakeLists.txt
// generates the table of each area from the targets' sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vorozo::fuzz {

struct ReplayTarget {
  const char* name;                                          // "arrays_xyz_fuzz"
  int (*entry)(const std::uint8_t* data, std::size_t size);  // its LLVMFuzzerTestOneInput
  const char* seeds;  // the globs of its "// seeds:" line, relative to the project root
};

std::span<const ReplayTarget> replay_targets();

}  // namespace vorozo::fuzz
