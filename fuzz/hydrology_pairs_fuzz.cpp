// seeds: fuzz/seeds/hydrology_pairs
// The forced-exchange pairs file: read from a file; what was read is
// written back as text, which must read again as the same pairs.
#include <cstring>
#include <string>

#include "core/console.hpp"
#include "fuzz_support.hpp"
#include "hydrology/forced_exchanges.hpp"

namespace {

using namespace vorozo;

// Puts the input through a round trip: parse it from a file, format the result, parse that text
// and compare the two. Input the reader refuses ends the run early. The console that discards its
// output is put in place before any reading starts.
class QuietConsole final : public Console {
 public:
  void write(std::string_view) override {}
  void flush() override {}
};

bool same(const CoupledPairsText& a, const CoupledPairsText& b) {
  if (a.kind != b.kind || a.pairs.size() != b.pairs.size()) return false;
  for (std::size_t k = 0; k < a.pairs.size(); ++k) {
    // Compares bytes, so a value must come back bit for bit, not merely compare equal.
    if (std::memcmp(a.pairs[k].v, b.pairs[k].v, sizeof a.pairs[k].v) != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QuietConsole quiet;
  ScopedConsole use(quiet);
  fuzz::clear_folder();
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "pairs.txt");
  CoupledPairsText first;
  bool read = false;
  fuzz::accept_errors([&] {
    first = read_coupled_pairs_file(path);
    read = true;
  });
  // The flag stays false when the reader throws, leaving nothing to write back.
  if (!read) return 0;
  for (const CoupledPairsText::Pair& p : first.pairs) {
    fuzz::check(p.line >= 2, "a pair before the keyword line");
  }
  const std::string again = fuzz::file_with(format_coupled_pairs(first), "again.txt");
  // Outside accept_errors on purpose: text formatted from accepted pairs has to parse, so an error
  // here escapes.
  const CoupledPairsText second = read_coupled_pairs_file(again);
  fuzz::check(same(first, second), "written and read back, the pairs change");
  return 0;
}
