// seeds: tests/data/core/*.date fuzz/seeds/core_date_fuzz
// Date files: read, and the fields read written and read again.
#include "core/date_time.hpp"
#include "fuzz_support.hpp"

// Saves the input as a date file, reads it, writes the result under a second name and reads that
// into a fresh DATE_TIME, whose fields must all equal the first's. A date refused with the
// library's own error ends the input quietly.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  fuzz::file_with(fuzz::bytes(data, size), "input.date");
  fuzz::accept_errors([&] {
    DATE_TIME date;
    date.read_date_file(fuzz::folder().path(), "input");
    date.write_date_file(fuzz::folder().path(), "copy");
    DATE_TIME again;
    again.read_date_file(fuzz::folder().path(), "copy");
    fuzz::check(again.year == date.year && again.month == date.month && again.day == date.day &&
                    again.hour == date.hour && again.minute == date.minute &&
                    again.second == date.second && again.seconds == date.seconds,
                "a date file written does not read back");
  });
  return 0;
}
