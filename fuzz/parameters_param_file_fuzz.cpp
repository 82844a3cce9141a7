// seeds: tests/data/parameters/*.param fuzz/seeds/parameters_param_file_fuzz
// Parameter files: read, and what was read written and read back the same.
#include "fuzz_support.hpp"
#include "parameters/param_set.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "input.param");
  fuzz::accept_errors([&] {
    fuzz::check_write_read<DYNAMIC_LIST_OF_GROUP>(
        path, [](const std::string& p, DYNAMIC_LIST_OF_GROUP& g) { g.read_param_file(p); },
        [](const std::string& p, const DYNAMIC_LIST_OF_GROUP& g) { g.write_param_file(p); },
        "a parameter file");
  });
  return 0;
}
