// seeds: fuzz/seeds/results_1d fuzz/seeds/results_1d_fuzz
// 1-D results: the input is the header and every value file at once; the
// first steps and one past the last are read.
#include <vector>

#include "fuzz_support.hpp"
#include "results/results_1d.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  for (const char* extension : {".HEAD", ".RA", ".RH", ".RQ", ".RS"}) {
    fuzz::file_with(fuzz::bytes(data, size), std::string("river") + extension);
  }
  fuzz::accept_errors([&] {
    QUOR_RESULTS_1D river;
    river.read_header_quor_results_1d(fuzz::folder().file("river"));
    const auto nodes = static_cast<std::size_t>(river.node_count);
    std::vector<double> a(nodes), q(nodes), h(nodes);
    double time = 0.0;
    for (std::int32_t n = 1; n <= std::min(river.step_count, 3); ++n) {
      river.read_step_quor_results_1d(n, time, a, q, h);
    }
    if (river.step_count < INT32_MAX)
      river.read_step_quor_results_1d(river.step_count + 1, time, a, q, h);
  });
  return 0;
}
