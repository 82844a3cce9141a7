// Without libFuzzer: feeds a target its seeds (the globs of the first line of
// its source, relative to the project root) once each, or the files given as
// arguments, to reproduce a finding with any compiler.
#include <glob.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::string> seed_files() {
  std::ifstream source(VOROZO_FUZZ_SOURCE);
  std::string line;
  std::getline(source, line);
  const std::string mark = "// seeds:";
  if (line.rfind(mark, 0) != 0) return {};
  std::istringstream globs(line.substr(mark.size()));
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

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files(argv + 1, argv + argc);
  if (files.empty()) {
    files = seed_files();
    if (files.empty()) {
      std::fprintf(stderr, "%s: no seed file matches its \"// seeds:\" line\n", VOROZO_FUZZ_SOURCE);
      return 1;
    }
    LLVMFuzzerTestOneInput(nullptr, 0);
  }
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot open\n", file.c_str());
      return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("%zu inputs replayed\n", files.size());
  return 0;
}
