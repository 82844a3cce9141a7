// seeds: tests/data/geometry/netcdf/seeds/*.nc fuzz/seeds/geometry_netcdf_fuzz
// netCDF files: the inventory, then every variable of at most 4 dimensions
// and at most 10^6 values described and read whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "core/binary_file.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/process.hpp"
#include "geometry/netcdf/netcdf_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  static const TemporaryDirectory dir("vorozo-fuzz-");
  static RecordingConsole quiet;
  // The console is shared by all inputs, so it is installed for this call only and emptied before
  // use.
  const ScopedConsole use(quiet);
  quiet.clear();
  const std::string file = dir.file("in.nc");
  try {
    write_binary_file(file, std::string_view(reinterpret_cast<const char*>(data), size));
    NETCDF_FILE inventory;
    try {
      inventory.inspect_netcdf(file);
    } catch (const Error&) {
      return 0;
    }
    for (int g = 1; g <= inventory.inventory.group(3).count(); ++g) {
      // Each variable has its own try, so one that is refused does not keep the later ones from
      // being read.
      try {
        NETCDF_DATA d;
        d.inquire_variable_netcdf(inventory.inventory.group(3).param(g).value, file);
        // Entries past the variable's own dimensions stay 1, which leaves the product of the
        // counts unchanged.
        NETCDF_DATA::Slab count{1, 1, 1, 1}, map{1, 1, 1, 1}, ones{1, 1, 1, 1};
        std::int64_t values = 1;
        for (int j = 0; j < d.nb_dims; ++j) {
          // The step in memory for dimension j is the product of the lengths before it, so the
          // first varies fastest. Lengths 3, 4, 5 give map 1, 3, 12 and 60 values.
          map[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(values);
          count[static_cast<std::size_t>(j)] = d.dim_lengths[static_cast<std::size_t>(j)];
          values *= d.dim_lengths[static_cast<std::size_t>(j)];
        }
        // Tested before the slab is set and read, so a small file that declares huge dimensions
        // costs no large read. Exactly 1,000,000 values still pass.
        if (values > 1'000'000) continue;
        d.set_slab_netcdf(ones, count, ones, map);
        d.read_variable_netcdf(file);
      } catch (const Error&) {
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::fprintf(stderr, "fuzz target failed: an exception left the library\n");
    std::abort();
  }
  return 0;
}
