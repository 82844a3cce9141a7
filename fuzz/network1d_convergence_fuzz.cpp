// seeds: tests/data/network1d/river.cvg tests/data/network1d/river.cvgn
// Convergence designations of cells (the input's first byte odd) or of
// borders: only the library's errors may leave, and what is read is written
// and read back the same.
#include "fuzz_support.hpp"
#include "network1d/convergence_1d.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const bool codes = size > 0 && (data[0] & 1) != 0;
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "river.cvg");
  fuzz::accept_errors([&] {
    fuzz::check_write_read<ConvergenceDesignations>(
        path,
        [&](const std::string& from, ConvergenceDesignations& d) {
          d = read_convergence_file_1d(from, codes);
          fuzz::check(!codes || d.codes.size() == d.places.size(),
                      "designations and codes of different counts");
        },
        [&](const std::string& to, const ConvergenceDesignations& d) {
          write_convergence_file_1d(to, d, codes);
        },
        "convergence designations");
  });
  return 0;
}
