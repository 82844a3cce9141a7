// seeds: tests/data/core/packed_set_*.txt fuzz/seeds/core_packed_set_fuzz
// Packed integer sets: read, and what was read written and read again.
#include "core/integer_sets.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "set.txt");
  fuzz::accept_errors([&] {
    PACKED_SET_OF_INTEGERS set;
    read_packed_set_of_integers(set, path);
    const std::string copy = fuzz::folder().file("copy.txt");
    write_packed_set_of_integers(set, copy);
    PACKED_SET_OF_INTEGERS again;
    read_packed_set_of_integers(again, copy);
    fuzz::check(again == set, "a packed set written does not read back");
  });
  return 0;
}
