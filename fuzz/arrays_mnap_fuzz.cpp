// seeds: tests/data/arrays/mnap/model.* fuzz/seeds/arrays_mnap_fuzz
// A model's block-mask file read with its translation and parameter files.
// The first byte chooses the file the rest of the input becomes (0 the
// translation file, 1 the parameter file, 2 the mask file); the other two
// are a valid pair. What was read is written and read back the same.
#include <algorithm>
#include <cmath>
#include <string>

#include "arrays/array_kinds.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace vorozo;

const char* const translation = "translation\n1000.0\n2000.0\n";
const char* const parameters = "1\n0\n0.5\n1\n2\n0\n1\n2.0\n1.0\n6\n4\n10.0\n20.0\n";
const char* const mask =
    "  1\n 2.0 1.0\n 10.0 16.0\n 20.0 22.0\n 3 2\n1\t1\t1\t\n0\t1\t0\t\n1\n 10.0 20.0\n";

bool same_real(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b)) return a == b || (std::isnan(a) && std::isnan(b));
  return std::fabs(a - b) <= 1e-9 * std::fmax(1.0, std::fmax(std::fabs(a), std::fabs(b)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned which = data[0] % 3;
  const std::string_view input = fuzz::bytes(data + 1, size - 1);
  fuzz::clear_folder();
  fuzz::file_with(which == 0 ? input : translation, "model.trl");
  fuzz::file_with(which == 1 ? input : parameters, "model.par");
  fuzz::file_with(which == 2 ? input : mask, "model.mnap");
  fuzz::file_with(translation, "copy.trl");
  fuzz::accept_errors([&] {
    QUOR_INTEGER_MNAP_2D m;
    m.read_file_array(fuzz::folder().file("model"));
    fuzz::file_with(which == 1 ? input : parameters, "copy.par");
    m.write_file_array(fuzz::folder().file("copy.mnap"));
    QUOR_INTEGER_MNAP_2D again;
    try {
      again.read_file_array(fuzz::folder().file("copy"));
    } catch (const Error& e) {
      fuzz::fail(std::string("a mask file written does not read back: ") + e.what());
    }
    fuzz::check(again.nb_blocks == m.nb_blocks, "the block count reads back differently");
    for (std::int32_t b = 1; b <= m.nb_blocks; ++b) {
      const QUOR_INTEGER_2D& x = *m.block(b);
      const QUOR_INTEGER_2D& y = *again.block(b);
      fuzz::check(x.nbx == y.nbx && x.nby == y.nby && x.dx == y.dx && x.dy == y.dy,
                  "a block's grid reads back differently");
      fuzz::check(same_real(x.origx, y.origx) && same_real(x.origy, y.origy),
                  "a block reads back elsewhere");
      fuzz::check(std::equal(x.values.begin(), x.values.end(), y.values.begin(), y.values.end()),
                  "a block's codes read back differently");
    }
  });
  return 0;
}
