// seeds: tests/data/mesh/*.ini fuzz/seeds/mesh_location_fuzz
// Location files: the values read stay within their fields and come with
// both output values or neither; only the library's errors may leave.
#include "fuzz_support.hpp"
#include "mesh/mesh_gen.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "emplacement.ini");
  fuzz::accept_errors([&] {
    const SimulationLocation location = read_simulation_location(path);
    const auto within_field = [](const std::string& text) { return text.size() <= 255; };
    if (!within_field(location.directory) || !within_field(location.name) ||
        !within_field(location.output_directory.value_or("")) ||
        !within_field(location.output_name.value_or(""))) {
      fuzz::fail("a location value longer than its 255-character field");
    }
    if (location.output_directory.has_value() != location.output_name.has_value()) {
      fuzz::fail("an output directory without an output name, or the reverse");
    }
  });
  return 0;
}
