// seeds: tests/data/parameters/*.param fuzz/seeds/parameters_param_file_fuzz
// Parameter files: read, and what was read written and read back the same:
// the same groups, names, values and comments.
#include "fuzz_support.hpp"
#include "parameters/param_set.hpp"

namespace {

using namespace vorozo;

// Groups and parameters are matched by position, so the same entries in another order count as
// different. Both indices run from 1 to count() inclusive.
bool same_groups(const DYNAMIC_LIST_OF_GROUP& a, const DYNAMIC_LIST_OF_GROUP& b) {
  if (a.count() != b.count()) return false;
  for (int g = 1; g <= a.count(); ++g) {
    const DYNAMIC_LIST_OF_PARAM& x = a.group(g);
    const DYNAMIC_LIST_OF_PARAM& y = b.group(g);
    // The counts must agree before the inner loop, which is bounded by x alone and would otherwise
    // index past the end of a shorter y.
    if (x.name() != y.name() || x.count() != y.count()) return false;
    for (int i = 1; i <= x.count(); ++i) {
      const ONE_PARAM& p = x.param(i);
      const ONE_PARAM& q = y.param(i);
      // The json member has to survive the round trip as well, not only the name, value and
      // comment.
      if (p.name != q.name || p.value != q.value || p.comment != q.comment || p.json != q.json)
        return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "input.param");
  fuzz::accept_errors([&] {
    fuzz::check_read_back<DYNAMIC_LIST_OF_GROUP>(
        path, [](const std::string& p, DYNAMIC_LIST_OF_GROUP& g) { g.read_param_file(p); },
        [](const std::string& p, const DYNAMIC_LIST_OF_GROUP& g) { g.write_param_file(p); },
        same_groups, "a parameter file");
  });
  return 0;
}
