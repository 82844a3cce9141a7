// seeds: tests/data/network1d/segments.rough
// Per-segment model files: only the library's errors may leave, the rows
// and values agree in number, and what is written reads back as the rows
// first read (a NaN as a NaN), and is written again the same.
#include <cmath>

#include "fuzz_support.hpp"
#include "network1d/mesh_1d_fv.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "river.rough");
  fuzz::accept_errors([&] {
    fuzz::check_read_back<SegmentValues>(
        path,
        [](const std::string& from, SegmentValues& rows) {
          rows = read_segment_values_file(from);
          fuzz::check(rows.positions.size() == rows.values.size(),
                      "segment rows and values of different counts");
        },
        [](const std::string& to, const SegmentValues& rows) {
          write_segment_values_file(to, rows);
        },
        [](const SegmentValues& a, const SegmentValues& b) {
          if (a.positions != b.positions || a.values.size() != b.values.size()) return false;
          for (std::size_t k = 0; k < a.values.size(); ++k) {
            const double x = a.values[k];
            const double y = b.values[k];
            if (!(x == y || (std::isnan(x) && std::isnan(y)))) return false;
          }
          return true;
        },
        "per-segment model file");
  });
  return 0;
}
