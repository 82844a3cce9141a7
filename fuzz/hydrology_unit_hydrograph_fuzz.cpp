// seeds: fuzz/seeds/hydrology_unit_hydrograph
// A saved unit hydrograph: the first byte says which files exist (bit 0
// "unit_hydro.hdr", bit 1 "unit_hydro.dat"); the rest is the header's text
// up to the first NUL byte, then the ordinates' bytes. What was read is
// written to a second folder: its ".dat" holds exactly the ordinates read,
// its header reads back as the same four values, and the hydrograph read
// from it is the one an initialisation from those ordinates gives.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "fuzz_support.hpp"
#include "hydrology/unit_hydrograph.hpp"

namespace {

using namespace vorozo;

class QuietUhConsole final : public Console {
 public:
  void write(std::string_view) override {}
  void flush() override {}
};

// The bytes of the first n values (none for an empty array).
std::string bytes_of(const std::vector<double>& v, std::int32_t n) {
  const std::size_t count = std::min(v.size(), static_cast<std::size_t>(std::max(n, 0)));
  if (count == 0) return {};
  return {reinterpret_cast<const char*>(v.data()), count * 8};
}

std::string ordinate_bytes(const UNIT_HYDROGRAPH& uh) {
  return bytes_of(uh.ordinates, uh.nb_ordinates);
}

bool same_bits(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

bool same_hydrograph(const UNIT_HYDROGRAPH& a, const UNIT_HYDROGRAPH& b) {
  if (a.uh_type != b.uh_type || a.nb_ordinates != b.nb_ordinates ||
      !same_bits(a.area_of_influence, b.area_of_influence) || a.time_step != b.time_step) {
    return false;
  }
  return ordinate_bytes(a) == ordinate_bytes(b) &&
         bytes_of(a.reversed_ordinates, a.nb_ordinates) ==
             bytes_of(b.reversed_ordinates, b.nb_ordinates);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  QuietUhConsole quiet;
  ScopedConsole use(quiet);
  const std::string_view rest = fuzz::bytes(data + 1, size - 1);
  const std::size_t nul = rest.find('\0');
  const std::string_view header = rest.substr(0, nul);
  const std::string_view ordinates =
      nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  fuzz::clear_folder();
  const std::string first = fuzz::folder().file("first");
  const std::string second = fuzz::folder().file("second");
  std::filesystem::create_directory(first);
  std::filesystem::create_directory(second);
  if (data[0] & 1) fuzz::file_with(header, "first/unit_hydro.hdr");
  if (data[0] & 2) fuzz::file_with(ordinates, "first/unit_hydro.dat");

  UNIT_HYDROGRAPH read;
  bool ok = false;
  fuzz::accept_errors([&] {
    read.read_unit_hydrograph(first);
    ok = true;
  });
  if (!ok) {
    fuzz::check(same_hydrograph(read, UNIT_HYDROGRAPH()), "a failed read changed the hydrograph");
    return 0;
  }
  fuzz::check(
      read.nb_ordinates >= 0 && static_cast<std::size_t>(read.nb_ordinates) <= ordinates.size() / 8,
      "more ordinates than the file holds");
  fuzz::check(read.nb_ordinates == 0 || read.ordinates[read.ordinates.size() - 1] != 0.0,
              "a trailing zero kept");

  read.write_unit_hydrograph(second);
  fuzz::check(read_binary_file(second + "/unit_hydro.dat") == ordinate_bytes(read),
              "the .dat written is not the ordinates read");
  UNIT_HYDROGRAPH again;
  again.read_unit_hydrograph(second);
  UNIT_HYDROGRAPH expected = read;
  std::vector<double> copy(read.ordinates.begin(), read.ordinates.begin() + read.nb_ordinates);
  expected.init_unit_hydrograph(copy);
  fuzz::check(same_hydrograph(again, expected),
              "written and read back, the header or the ordinates change");
  // Ordinates of one sign normalise again to nearly themselves.
  bool one_sign = true;
  for (int j = 0; j < read.nb_ordinates; ++j) one_sign = one_sign && read.ordinates[j] >= 0.0;
  if (one_sign) {
    for (int j = 0; j < again.nb_ordinates; ++j) {
      const double a = read.ordinates[j];
      const double b = again.ordinates[j];
      fuzz::check(std::fabs(a - b) <= 1e-12 * std::fabs(a) + 1e-300,
                  "a second normalisation moved an ordinate");
    }
    fuzz::check(again.nb_ordinates == read.nb_ordinates || read.nb_ordinates == 0,
                "a second normalisation dropped ordinates");
  }
  return 0;
}
