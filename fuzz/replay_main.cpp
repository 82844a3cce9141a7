// Without libFuzzer: feeds fuzz targets their seeds once each, or one target
// the files given, to reproduce a finding with any compiler.
//
//   <area>_fuzz_replay                    every target of the area, its seeds
//   <area>_fuzz_replay <target>           the target's seeds
//   <area>_fuzz_replay <target> <file>... the files
#include <glob.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "replay_table.hpp"

namespace {

using vorozo::fuzz::ReplayTarget;

std::vector<std::string> seed_files(const ReplayTarget& target) {
  std::istringstream globs(target.seeds);
  std::vector<std::string> files;
  for (std::string pattern; globs >> pattern;) {
    glob_t found{};
    const std::string full = std::string(VOROZO_SOURCE_DIR) + "/" + pattern;
    if (glob(full.c_str(), 0, nullptr, &found) == 0) {
      for (std::size_t i = 0; i < found.gl_pathc; ++i) {
        const std::filesystem::path p = found.gl_pathv[i];
        if (std::filesystem::is_directory(p)) {
          for (const auto& entry : std::filesystem::directory_iterator(p))
            if (entry.is_regular_file()) files.push_back(entry.path());
        } else {
          files.push_back(p);
        }
      }
    }
    globfree(&found);
  }
  return files;
}

// 0 when every input went through, 1 otherwise (a finding aborts instead).
int replay(const ReplayTarget& target, std::vector<std::string> files) {
  if (files.empty()) {
    files = seed_files(target);
    if (files.empty()) {
      std::fprintf(stderr, "%s: no seed file matches its \"// seeds:\" line\n", target.name);
      return 1;
    }
    target.entry(nullptr, 0);
  }
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot open\n", file.c_str());
      return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    target.entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("%s: %zu inputs replayed\n", target.name, files.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto targets = vorozo::fuzz::replay_targets();
  if (argc < 2) {
    int status = 0;
    for (const ReplayTarget& target : targets) status |= replay(target, {});
    return status;
  }
  for (const ReplayTarget& target : targets) {
    if (std::strcmp(target.name, argv[1]) == 0)
      return replay(target, std::vector<std::string>(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "%s: no fuzz target %s; this program holds:\n", argv[0], argv[1]);
  for (const ReplayTarget& target : targets) std::fprintf(stderr, "  %s\n", target.name);
  return 2;
}
