// seeds: tests/data/mesh/infiltration/zones.list fuzz/seeds/mesh_infiltration_list_fuzz
// Zone files in list form: one zone per name, each named after its series
// file; only the library's errors may leave. Names that could leave the
// process's folder are not tried: they would read whatever the machine holds.
#include <filesystem>

#include "fuzz_support.hpp"
#include "mesh/zones/infiltration_zone.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string_view input = fuzz::bytes(data, size);
  if (input.find_first_of("/\\") != std::string_view::npos) return 0;
  static const bool in_folder = [] {
    std::filesystem::current_path(fuzz::folder().path());
    return true;
  }();
  (void)in_folder;
  fuzz::clear_folder();
  fuzz::file_with("2\n0 1\n60 2\n", "rain.txt");
  const std::string path = fuzz::file_with(input, "zones.list");
  fuzz::accept_errors([&] {
    INFILTRATION_ZONES set;
    if (!set.read_infiltration_zone_file(path)) return;
    fuzz::check(set.nb_zones >= 1 && set.zones.size() == static_cast<std::size_t>(set.nb_zones),
                "a zone count other than the file's");
    for (const INFILTRATION_ZONE& zone : set.zones) {
      fuzz::check(!zone.file_name.empty(), "a zone without its series file's name");
    }
  });
  return 0;
}
