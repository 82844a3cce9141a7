// Every row of a malformed-input table is also a seed of its reader's fuzz
// target, in fuzz/seeds/<target>/: the replay of the seeds runs it under the
// sanitizers, and the fuzzer starts from it. expect_seed fails a row whose
// seed is missing or holds other bytes; with VOROZO_WRITE_SEEDS=1 in the
// environment it writes the seed instead.
//
// The bytes are the target's input, so a target whose first byte chooses a
// form gets that byte in front of the file.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/binary_file.hpp"

namespace vorozo::test {

// The seed's file name: the row's name in lower case, other characters "_".
inline std::string seed_name(std::string_view row) {
  std::string name;
  for (const char c : row) {
    const auto u = static_cast<unsigned char>(c);
    name += std::isalnum(u) ? static_cast<char>(std::tolower(u)) : '_';
  }
  return name;
}

inline void expect_seed(std::string_view target, std::string_view row, std::string_view bytes) {
  const std::filesystem::path folder =
      std::filesystem::path(VOROZO_SOURCE_DIR) / "fuzz" / "seeds" / std::string(target);
  const std::filesystem::path file = folder / seed_name(row);
  const char* write = std::getenv("VOROZO_WRITE_SEEDS");
  if (write != nullptr && std::string_view(write) == "1") {
    std::filesystem::create_directories(folder);
    write_binary_file(file.string(), bytes);
    return;
  }
  if (!std::filesystem::exists(file)) {
    ADD_FAILURE() << "the row \"" << row << "\" has no seed " << file
                  << " (VOROZO_WRITE_SEEDS=1 writes it)";
    return;
  }
  EXPECT_EQ(read_binary_file(file.string()), bytes)
      << "the seed " << file << " differs from its row (VOROZO_WRITE_SEEDS=1 rewrites it)";
}

}  // namespace vorozo::test
