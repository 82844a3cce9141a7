// seeds: tests/data/network1d/segments.rough
// Per-segment model files: only the library's errors may leave, the rows
// and values agree in number, and what is read is written and read back
// the same.
#include "fuzz_support.hpp"
#include "network1d/mesh_1d_fv.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "river.rough");
  fuzz::accept_errors([&] {
    fuzz::check_write_read<SegmentValues>(
        path,
        [](const std::string& from, SegmentValues& rows) {
          rows = read_segment_values_file(from);
          fuzz::check(rows.positions.size() == rows.values.size(),
                      "segment rows and values of different counts");
        },
        [](const std::string& to, const SegmentValues& rows) {
          write_segment_values_file(to, rows);
        },
        "per-segment model file");
  });
  return 0;
}
