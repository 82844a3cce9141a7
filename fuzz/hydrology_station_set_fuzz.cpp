// seeds: tests/data/hydrology/stations.txt tests/data/hydrology/station_set/*.bin
// The station specifics: the input is the specifics file, then, after a
// first NUL byte, its "_refZ" file. What was read is written back (texts
// quoted, numbers list-directed, reference dates as day, month and year),
// read again and written again: the same bytes.
#include <filesystem>

#include "core/console.hpp"
#include "core/date_time.hpp"
#include "core/fortran_format.hpp"
#include "core/path.hpp"
#include "core/text_file.hpp"
#include "fuzz_support.hpp"
#include "hydrology/stations.hpp"

namespace {

using namespace vorozo;

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string ref_z_path(const std::string& path) {
  return file_directory(path) + ref_z_file_name(file_name_part(path));
}

void read_set(const std::string& path, STATIONS& set) {
  set.read_specifics_stations(file_directory(path), file_name_part(path));
}

void write_set(const std::string& path, const STATIONS& set) {
  std::string specifics;
  std::string ref_z;
  for (const LIST_OF_STATIONS& entry : set.stations) {
    const STATION& s = entry.station;
    specifics +=
        ftn::list_record(s.number) + " " + quoted(s.name) + ftn::list_record(s.code) + " " +
        quoted(s.title_1) + " " + quoted(s.title_2) +
        ftn::list_record(s.start_day, s.start_month, s.start_year, s.x, s.y, s.reference_level) +
        "\n";
    for (const REF_Z_STATION& z : s.ref_z_entries) {
      for (std::size_t k = 0; k < z.dates.size(); ++k) {
        DATE_TIME d;
        d.seconds = z.dates[k];
        d.from_seconds_date_time();
        ref_z += "x" + ftn::list_record(s.code) + " a b" +
                 ftn::list_record(d.day, d.month, d.year, z.values[k]) + "\n";
      }
    }
  }
  write_text_file(path, specifics);
  write_text_file(ref_z_path(path), ref_z);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The set's log goes to the working folder, named after the file.
  static const bool in_folder = [] {
    std::filesystem::current_path(fuzz::folder().path());
    return true;
  }();
  (void)in_folder;
  static RecordingConsole quiet;
  static ScopedConsole use_console(quiet);
  quiet.clear();
  fuzz::clear_folder();
  const std::string_view input = fuzz::bytes(data, size);
  const std::size_t nul = input.find('\0');
  const std::string path = fuzz::file_with(input.substr(0, nul), "input.txt");
  if (nul != std::string_view::npos) fuzz::file_with(input.substr(nul + 1), "input_refZ.txt");
  fuzz::accept_errors([&] {
    fuzz::check_write_read<STATIONS>(path, read_set, write_set, "a station specifics file", ".txt",
                                     true);
  });
  return 0;
}
