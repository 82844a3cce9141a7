// seeds: fuzz/seeds/hydrology_landuse_mapping
// The land-use mapping file: read from a file; what was read is written
// back as text, which must read again as the same classes and entries.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "hydrology/land_use.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  fuzz::clear_folder();
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "Landuse_index_transform.txt");
  LANDUSE_MAPPING first;
  bool read = false;
  fuzz::accept_errors([&] {
    first = read_landuse_mapping(path);
    read = true;
  });
  if (!read) return 0;
  std::int32_t largest = 0;
  for (const auto& entry : first.entries) {
    fuzz::check(entry.second >= 1 && entry.second <= first.nb_classes,
                "an entry's class outside 1..C was accepted");
    largest = std::max(largest, entry.second);
  }
  fuzz::check(first.nb_classes <= std::max(largest, 6),
              "a class count above the ordinary classes and those named was accepted");
  const std::string again = fuzz::file_with(format_landuse_mapping(first), "again.txt");
  const LANDUSE_MAPPING second = read_landuse_mapping(again);
  fuzz::check(second.nb_classes == first.nb_classes && second.entries == first.entries,
              "written and read back, the mapping changes");
  return 0;
}
